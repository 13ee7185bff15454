/*
 * Compares the normals of neighbouring triangles to measure how sharply a mesh folds. Neighbours
 * come from the vertex adjacency: the triangles around one end of an edge are searched for those
 * that also hold the other end. One function scans in a single thread for the largest fold, while
 * another collects sharp edges in parallel into a result object, which can then list the triangles
 * along them. The adjacency must belong to the mesh passed with it.
 */
#include "GeometryAlgorithms/MeshCore/MeshDihedral.h"

#include <chrono>
#include <vector>

#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

// Thread pool job that gathers edges whose triangle normals differ by at least m_threshold
// radians. Each thread writes to its own list, so the search needs no lock, and finalize joins the
// lists.
class MeshFindAnglesLessThan : public krUtil::ThreadedAlg {
public:
    MeshFindAnglesLessThan(const CompactMesh& mesh, const MeshAdjTris& adjacency, double threshold,
                           kr::vector<MeshEdgePair>& out)
        : m_tris(mesh.getTrianglesRaw()), m_numTris(mesh.getNumTriangles()), m_positions(mesh.getVerticesRaw()),
          m_adjacency(adjacency), m_out(out), m_threshold(threshold)
    {
    }

    void initialize(int numThreads) override { m_lists.assign(size_t(numThreads), {}); }

    void execute(int thread, int numThreads) override
    {
        const int begin = getBeginIndex(thread, numThreads, m_numTris);
        const int end = getEndIndex(thread, numThreads, m_numTris);
        std::vector<MeshEdgePair>& list = m_lists[size_t(thread)];
        list.reserve(3 * size_t(end - begin));
        for (int i = begin; i < end; ++i) {
            const int32_t* ci = m_tris + 3 * size_t(i);
            const krLinear::Normal ni = meshTriNormal(m_positions, ci);
            for (int k = 0; k < 3; ++k) {
                const int32_t v = ci[k], w = ci[(k + 1) % 3];
                const int32_t n = m_adjacency.numTris(v);
                const int32_t* around = m_adjacency.triIndices(v);
                for (int32_t a = 0; a < n; ++a) {
                    const int32_t j = around[a];
                    // A pair is handled from its lower-numbered triangle, so it is not listed
                    // again from j.
                    if (j <= i)
                        continue;
                    const int32_t* cj = m_tris + 3 * size_t(j);
                    // The corner before v in j's winding.
                    int32_t before = -1;
                    for (int m = 0; m < 3; ++m)
                        if (cj[m] == v)
                            before = cj[(m + 2) % 3];
                    // Consistent winding runs a shared edge in opposite directions, v to w in i
                    // and w to v in j. With i = (0,1,2), v = 0 and w = 1, triangle (1,0,3) has 1
                    // before 0 and passes, while (0,1,3) has 3 there and is skipped.
                    if (before != w)
                        continue;
                    const double angle = krLinear::angle(ni, meshTriNormal(m_positions, cj));
                    if (angle >= m_threshold)
                        list.push_back({v, w});
                }
            }
        }
    }

    void finalize() override
    {
        size_t total = 0;
        for (const auto& l : m_lists)
            total += l.size();
        m_out.clear();
        m_out.reserve(int(total));
        // Joining by thread number keeps the result independent of which thread finishes first.
        for (const auto& l : m_lists)
            for (const MeshEdgePair& e : l)
                m_out.push_back(e);
    }

private:
    const int32_t* m_tris;
    int32_t m_numTris;
    const float* m_positions;
    const MeshAdjTris& m_adjacency;
    kr::vector<MeshEdgePair>& m_out;
    std::vector<std::vector<MeshEdgePair>> m_lists;
    double m_threshold;
};

}  // namespace

double meshMaxDihedralAngle(const CompactMesh& mesh, const MeshAdjTris& adjacency)
{
    const int32_t numTris = mesh.getNumTriangles();
    const int32_t* tris = mesh.getTrianglesRaw();
    const float* positions = mesh.getVerticesRaw();
    double largest = 0.0;
    for (int32_t i = 0; i < numTris; ++i) {
        const int32_t* ci = tris + 3 * size_t(i);
        const krLinear::Normal ni = meshTriNormal(positions, ci);
        for (int k = 0; k < 3; ++k) {
            const int32_t v = ci[k], o1 = ci[(k + 1) % 3], o2 = ci[(k + 2) % 3];
            const int32_t n = adjacency.numTris(v);
            const int32_t* around = adjacency.triIndices(v);
            for (int32_t a = 0; a < n; ++a) {
                const int32_t j = around[a];
                if (j <= i)
                    continue;
                const int32_t* cj = tris + 3 * size_t(j);
                bool shares = false;
                // Winding is ignored here, so coplanar triangles (0,1,2) and (0,1,3) on either
                // side of their edge have opposite normals and give pi. The test against v matters
                // when triangle i repeats an index: without it, v alone could pass for the second
                // shared corner.
                for (int m = 0; m < 3; ++m)
                    shares = shares || (cj[m] != v && (cj[m] == o1 || cj[m] == o2));
                if (!shares)
                    continue;
                const double angle = krLinear::angle(ni, meshTriNormal(positions, cj));
                if (angle > largest)
                    largest = angle;
            }
        }
    }
    return largest;
}

void meshFindAnglesLessThan(const CompactMesh& mesh, const MeshAdjTris& adjacency, double degrees,
                            MeshDihedralAnglesResult& result)
{
    const auto started = std::chrono::steady_clock::now();
    result.edges.clear();
    const double pi = 3.14159265358979323846;
    // The search compares normals, so the limit is turned round: 120 degrees becomes pi - 2pi/3,
    // about 1.047. An edge of a cube, with normals 1.571 apart, is listed; a flat one at 0 is not.
    MeshFindAnglesLessThan search(mesh, adjacency, pi - (degrees / 180.0) * pi, result.edges);
    krUtil::ThreadPool::get().execute(search);
    debugChannel().print("   meshFindAnglesLessThan: %f s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void MeshDihedralAnglesResult::getAdjacentTriangles(const CompactMesh& mesh, const MeshAdjTris& adjacency,
                                                    kr::vector<int>& out) const
{
    const int32_t numTris = mesh.getNumTriangles();
    const int32_t* tris = mesh.getTrianglesRaw();
    BitVector marked(numTris);
    for (int32_t e = 0; e < edges.size(); ++e) {
        const int32_t a = edges[e].first, b = edges[e].second;
        const int32_t n = adjacency.numTris(a);
        const int32_t* around = adjacency.triIndices(a);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t* c = tris + 3 * size_t(around[k]);
            // The triangle comes from the list around a, so finding b is enough, in either
            // winding. The bits absorb triangles met through several edges.
            if (c[0] == b || c[1] == b || c[2] == b)
                marked.setBit(around[k]);
        }
    }
    out.clear();
    out.reserve(marked.numSet());
    for (int32_t t = 0; t < numTris; ++t)
        if (marked.isBitSet(t))
            out.push_back(t);
}

}  // namespace krGeom
