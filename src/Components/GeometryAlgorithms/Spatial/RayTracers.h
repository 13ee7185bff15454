// Ray casting against triangle meshes through the mesh's vertex octree and
// its per-leaf triangle lists: single rays and four-ray packets. A tracer
// serves one thread; visit stamps test each triangle once per cast.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "GeometryAlgorithms/Spatial/Rays.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

namespace detail {
// Marks the triangles tested during one cast.
class MESHSMITH_API VisitStamps {
public:
    explicit VisitStamps(int triangles) : m_marks(static_cast<size_t>(triangles > 0 ? triangles : 0), 0u) {}
    // True the first time in this cast.
    bool visit(int triangle)
    {
        uint32_t& m = m_marks[static_cast<size_t>(triangle)];
        if (m == m_stamp)
            return false;
        m = m_stamp;
        return true;
    }
    // Next cast; the marks are cleared only when the stamp wraps.
    void advance();
    uint32_t stamp() const { return m_stamp; }
    void setStampForTest(uint32_t s) { m_stamp = s; }

private:
    std::vector<uint32_t> m_marks;
    uint32_t m_stamp = 1;
};
}  // namespace detail

class MESHSMITH_API RayTracer {
public:
    RayTracer(const Octree& octree, const OctreeTris& leafTris, const CompactMesh* mesh);

    // Without it the first hit found (in leaf order) ends the cast.
    void setFindNearestHit(bool on) { m_findNearest = on; }
    bool intersect(const krLinear::PointFlt& origin, const krLinear::Vector& direction);
    // The nearest hit's ray parameter when finding the nearest.
    double intersectionDist() const { return m_nearest; }

    detail::VisitStamps& stamps() { return m_stamps; }

private:
    OctreeRayIntersectIt m_leaves;
    const OctreeTris* m_leafTris;
    const MeshVertex* m_vertices;
    const MeshTriangle* m_triangles;
    detail::VisitStamps m_stamps;
    double m_nearest;
    bool m_findNearest;
};

// Leaves of an octree reached by any ray of a packet, with the rays that
// reach each.
class MESHSMITH_API OctreeQuadRayIntersectIt {
public:
    explicit OctreeQuadRayIntersectIt(const Octree& octree);
    OctreeQuadRayIntersectIt(const Octree& octree, QuadRay& packet);

    void reset(QuadRay& packet, bool reorder);
    bool valid() const { return !m_stack.empty(); }
    OctreeIterator get() const { return m_stack.empty() ? OctreeIterator() : m_stack.back().node; }
    uint32_t getMask() const { return m_stack.empty() ? 0u : m_stack.back().mask; }
    void next();

private:
    struct Entry {
        OctreeIterator node;
        uint32_t mask;
    };
    void push(const OctreeIterator& node);

    int m_order[8];
    const Octree* m_octree;
    QuadRay* m_packet = nullptr;
    std::vector<Entry> m_stack;
};

class MESHSMITH_API QuadRayTracer {
public:
    QuadRayTracer(const Octree& octree, const OctreeTris& leafTris, const CompactMesh* mesh);
    bool intersect(QuadRay& packet);

    detail::VisitStamps& stamps() { return m_stamps; }

private:
    OctreeQuadRayIntersectIt m_leaves;
    const OctreeTris* m_leafTris;
    const MeshVertex* m_vertices;
    const MeshTriangle* m_triangles;
    detail::VisitStamps m_stamps;
};

}  // namespace krGeom
