// Which line segments of a mesh pass within a distance of a vertex without
// touching it: all segment ends at once, or one vertex at a time from
// several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/ArrayOfSets.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

class OctreeBBoxIntersectIt;

// The mesh, octree (over the vertices) and segments per leaf are kept by
// reference and must stay unchanged while they are used.
class MESHSMITH_API MeshLineProximity {
public:
    MeshLineProximity(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines);
    MeshLineProximity(const MeshLineProximity& other) = default;
    MeshLineProximity& operator=(const MeshLineProximity&) = delete;
    ~MeshLineProximity() = default;

    // For every vertex that ends a segment, the segments (not ending there)
    // that pass nearer than r, in the order found.
    void compute(double r);
    // compute must have run; vertex indices within the mesh.
    int numLines(int vertex) const { return m_result.getSetSize(vertex); }
    const int* lineIndices(int vertex) const { return m_result.getSet(vertex); }
    // Each strip's vertices all have a close segment starting on the other.
    bool checkLineStripsClose(int a, int b) const;

private:
    bool checkClose(int a, int b) const;

    const CompactMesh& m_mesh;
    const Octree& m_octree;
    const OctreeLines& m_lines;
    ArrayOfSets m_result;
};

class MESHSMITH_API MeshLineProximity2 {
public:
    class Alg;

    // Scratch data and the result buffer of one querying thread.
    class MESHSMITH_API Context : public kr::ReferenceCount {
    public:
        Context(int numSegments, const Octree& octree);
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;
        ~Context() override;

    private:
        friend class Alg;
        [[maybe_unused]] int32_t m_numSegments;  // kept with the stamps it sizes
        uint32_t m_stamp;
        std::vector<uint32_t> m_stamps;
        std::vector<int> m_result;
        OctreeBBoxIntersectIt* m_boxes;
    };

    // Read-only after compute: threads query at once, each with its own
    // context.
    class MESHSMITH_API Alg {
    public:
        Alg(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines);
        Alg(const Alg& other) = default;
        Alg& operator=(const Alg&) = delete;
        ~Alg() = default;

        void compute(float r);
        kr::Reference<Context> allocContext() const;
        // The segments near the vertex (not ending there); *lines points
        // into the context's buffer until its next query.
        int getCloseLines(Context& context, int vertex, const int** lines) const;

    private:
        struct Sphere {
            float centre[3];
            float radius;
        };

        [[maybe_unused]] const CompactMesh& m_mesh;  // read only while computing
        const Octree& m_octree;
        const OctreeLines& m_lines;
        std::vector<Sphere> m_spheres;
        const float* m_positions;
        const MeshLine* m_segments;
        int32_t m_numSegments;
        float m_r;
        double m_r2;
    };
};

}  // namespace krGeom
