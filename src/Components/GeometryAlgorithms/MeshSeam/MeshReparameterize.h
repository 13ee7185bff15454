// New texture coordinates for a triangle mesh by flattening it onto a plane
// with a conformal (least-squares) map, written as UVs scaled into the unit
// square. Closed and higher-genus meshes may first be cut open into a disk.
#pragma once

#include <cstdint>

#include "Base/Utility/Progress.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Remap.h"
#include "meshsmith_export.h"

namespace krOS {
class AppOutput;
}

namespace krGeom {

struct boundaryEdge {
    int32_t from;
    int32_t to;
};

struct unsortedEdge {
    int32_t from;
    int32_t to;
    int32_t triangle;
    int8_t edge;
    bool used;
};

// One filling triangle of a hole: three vertices, then their free indices.
struct triIndices {
    int32_t v[6];
};

// The target is borrowed and must outlive the object; only its UVs change.
class MESHSMITH_API reparameterizeMesh {
public:
    explicit reparameterizeMesh(CompactMesh& mesh);
    ~reparameterizeMesh();
    reparameterizeMesh(const reparameterizeMesh&) = delete;
    reparameterizeMesh& operator=(const reparameterizeMesh&) = delete;

    // Off: a compaction that changes the number of boundary loops is undone.
    void enableMeshCompact(bool on) { m_compact = on; }
    // Whether a mesh that is not a disk may be cut open.
    void enableMeshCutSurface(bool on) { m_cut = on; }

    // True when new UVs were written: only when the solver converged or its
    // relative residual fell below 1e-6. The target is untouched otherwise.
    bool flatten(krUtil::Progress& progress);
    bool flatten();

    // The last solve, for diagnostics and benchmarks.
    struct SolveInfo {
        int iterations = 0;
        int code = 0;
        double relativeResidual = 0;
        double setupSeconds = 0;
        double solveSeconds = 0;
    };
    const SolveInfo& getSolveInfo() const { return m_solveInfo; }

private:
    using Loops = kr::vector<kr::vector<boundaryEdge>>;

    void prepareMesh(krUtil::Progress& progress);
    int getMeshGenus(Loops& loops);
    int getExtremeVerts(const Loops& loops, int& fixed1, int& fixed2);
    void rotateAndProject(const Loops& loops, int outer, int fixed1, int fixed2);
    void buildFreeToCompleteMapping(int fixed1, int fixed2);
    void fillHoles(const Loops& loops, int outer, kr::vector<triIndices>& filling);
    bool doCG(const kr::vector<triIndices>& filling, krUtil::Progress& progress, kr::vector<double>& uv);
    void applyUvsToMesh(const kr::vector<double>& uv);

    bool compareTriangles(int e, int t, int s, int neighbours[3]);
    int findBoundaryEdges(int triangleCount, kr::vector<unsortedEdge>& edges, krUtil::Progress& progress);
    int orderBoundaries(kr::vector<unsortedEdge>& edges, Loops& loops);

    CompactMesh& m_target;
    CompactMesh m_working;
    SimpleMeshCache m_cache;
    krOS::AppOutput& m_output;
    bool m_compact;
    bool m_cut;
    Remap m_map;
    kr::vector<double> m_projected;  // three per working vertex
    kr::vector<int32_t> m_free;      // free index per working vertex, -1 fixed
    int m_fixed1 = -1, m_fixed2 = -1;
    SolveInfo m_solveInfo;
};

}  // namespace krGeom
