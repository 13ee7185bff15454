/*
 * Measures a mesh's longest edge, its area and its bounding box. Edge lengths are found in one
 * serial pass, while areas and boxes go through a small threaded algorithm: its constructor takes
 * raw pointers from the mesh, initialize allocates one result slot per block or per thread,
 * execute fills the slots without locks, and the calling thread combines them after the pool is
 * done. The arrangement versions loop over the placements and call the single-mesh ones, then
 * scale or join the parts.
 */
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <memory>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

double measureSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// N is both the stride of coords and the number of components compared. Squared lengths are
// compared and a single root is taken at the end, so an edge (3, 4) is held as 25 and returned as
// 5. An edge shared by two triangles is measured twice, which does not affect a maximum.
template <int N>
double longestEdge(const int32_t* tris, int32_t numTris, const float* coords)
{
    float longest = 0.0f;
    for (int32_t t = 0; t < numTris; ++t) {
        const int32_t* c = tris + 3 * size_t(t);
        for (int e = 0; e < 3; ++e) {
            const float* p = coords + N * size_t(c[e]);
            const float* q = coords + N * size_t(c[(e + 1) % 3]);
            float s = 0.0f;
            for (int a = 0; a < N; ++a) {
                const float d = q[a] - p[a];
                s += d * d;
            }
            if (s > longest)
                longest = s;
        }
    }
    return double(std::sqrt(longest));
}

// The size is part of the result: another value groups the floating-point additions differently
// and can change the last digits of an area.
constexpr int32_t kAreaBlock = 4096;

class MeshAreaAlg : public krUtil::ThreadedAlg {
public:
    // The mesh is dereferenced unchecked, so callers must first rule out a null mesh and a missing
    // channel. For positions m_coords stays null and twiceArea reads m_vertices instead.
    MeshAreaAlg(const MeshPlacement& placement, MeshChannel channel)
        : m_matrix(placement.transform),
          m_channel(channel),
          m_tris(placement.mesh->getTrianglesRaw()),
          m_vertices(placement.mesh->getVerticesRaw()),
          m_coords(channel == kUVsChannel   ? placement.mesh->getUVsRaw()
                   : channel == kSTsChannel ? placement.mesh->getSTsRaw()
                                            : nullptr),
          m_numTris(placement.mesh->getNumTriangles())
    {
    }

    // The sums are kept per fixed block of triangles and added in block
    // order, so the area does not depend on the number of threads.
    void initialize(int) override
    {
        // Rounded up so that a partial block counts: 10000 triangles give 14095 / 4096 = 3 blocks,
        // the last holding 1808.
        m_numBlocks = (m_numTris + kAreaBlock - 1) / kAreaBlock;
        m_sums.reset(new double[size_t(m_numBlocks) + 1]());
    }

    // Threads share out whole blocks, not triangles, so each element of m_sums has one writer and
    // needs no lock.
    void execute(int index, int threads) override
    {
        const int end = getEndIndex(index, threads, m_numBlocks);
        for (int b = getBeginIndex(index, threads, m_numBlocks); b < end; ++b) {
            double sum = 0.0;
            const int32_t last = std::min(m_numTris, (b + 1) * kAreaBlock);
            for (int32_t t = b * kAreaBlock; t < last; ++t)
                sum += twiceArea(m_tris + 3 * size_t(t));
            // twiceArea gives the parallelogram of two edges; the halving is done once per block.
            m_sums[b] = sum * 0.5;
        }
    }

    // For positions this is the length of the cross product of two placed edges, for texture
    // channels the absolute 2D cross product. Either way the winding does not matter, so mirrored
    // texture triangles add area instead of cancelling it.
    double twiceArea(const int32_t* c) const
    {
        if (m_channel == kVerticesChannel) {
            const double* m = m_matrix;
            const float* p0 = m_vertices + 3 * size_t(c[0]);
            const float* p1 = m_vertices + 3 * size_t(c[1]);
            const float* p2 = m_vertices + 3 * size_t(c[2]);
            double e1[3], e2[3], a[3], b[3];
            for (int k = 0; k < 3; ++k) {
                // Edges are formed in double before the matrix is applied, so short edges far from
                // the origin keep their precision. The translation cannot change an edge and is
                // left out below.
                e1[k] = double(p1[k]) - double(p0[k]);
                e2[k] = double(p2[k]) - double(p0[k]);
            }
            // Vectors by the linear part only (row vectors).
            for (int k = 0; k < 3; ++k) {
                a[k] = e1[0] * m[k] + e1[1] * m[3 + k] + e1[2] * m[6 + k];
                b[k] = e2[0] * m[k] + e2[1] * m[3 + k] + e2[2] * m[6 + k];
            }
            const double x = a[1] * b[2] - a[2] * b[1];
            const double y = a[2] * b[0] - a[0] * b[2];
            const double z = a[0] * b[1] - a[1] * b[0];
            return std::sqrt(x * x + y * y + z * z);
        }
        const float* u0 = m_coords + 2 * size_t(c[0]);
        const float* u1 = m_coords + 2 * size_t(c[1]);
        const float* u2 = m_coords + 2 * size_t(c[2]);
        const double cross =
            (double(u1[0]) - u0[0]) * (double(u2[1]) - u0[1]) - (double(u1[1]) - u0[1]) * (double(u2[0]) - u0[0]);
        // Each texture triangle is rounded to float before it is summed; removing the cast would
        // slightly change the areas returned. The corners (0, 0), (1, 0), (0, 1) give 1 here and
        // 0.5 after halving.
        return double(float(std::fabs(cross)));
    }

    // Valid only after the pool has run every block; without triangles there are no blocks and the
    // sum is 0.
    double total() const
    {
        double s = 0.0;
        for (int b = 0; b < m_numBlocks; ++b)
            s += m_sums[b];
        return s;
    }

private:
    krLinear::AffineMatrix m_matrix;
    MeshChannel m_channel;
    // Borrowed from the mesh, like the two pointers below, so the mesh must stay alive and
    // unchanged while the algorithm runs.
    const int32_t* m_tris;
    const float* m_vertices;
    const float* m_coords;
    int32_t m_numTris;
    int32_t m_numBlocks = 0;
    std::unique_ptr<double[]> m_sums;
};

// Each thread builds the box of its own range of vertices, and result joins them afterwards.
class BoundingBoxAlg : public krUtil::ThreadedAlg {
public:
    BoundingBoxAlg(const PointMesh& mesh, const BitVector* selection)
        : m_selection(selection), m_vertices(mesh.getVerticesRaw()), m_numVertices(mesh.getNumVertices())
    {
    }

    void initialize(int numThreads) override
    {
        m_boxes.reset(new BoundingBox[size_t(numThreads)]);
        m_numThreads = numThreads;
    }

    void execute(int index, int threads) override
    {
        // Inverted limits let the first vertex replace both ends. A range with no selected vertex
        // stores them unchanged.
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        const int end = getEndIndex(index, threads, m_numVertices);
        for (int i = getBeginIndex(index, threads, m_numVertices); i < end; ++i) {
            if (m_selection && !m_selection->isBitSet(i))
                continue;
            const float* p = m_vertices + 3 * size_t(i);
            for (int a = 0; a < 3; ++a) {
                // Two separate tests, not an else, because the first vertex has to set both
                // limits. A NaN coordinate fails both and is ignored.
                if (lo[a] > p[a])
                    lo[a] = p[a];
                if (hi[a] < p[a])
                    hi[a] = p[a];
            }
        }
        m_boxes[index] = BoundingBox(lo, hi);
    }

    // Starts from the first thread's box, so at least one thread must have run.
    BoundingBox result() const
    {
        BoundingBox box = m_boxes[0];
        for (int i = 1; i < m_numThreads; ++i)
            box.extend(m_boxes[i]);
        return box;
    }

private:
    const BitVector* m_selection;
    const float* m_vertices;
    int32_t m_numVertices;
    int m_numThreads = 0;
    std::unique_ptr<BoundingBox[]> m_boxes;
};

bool hasArea(MeshChannel channel)
{
    return channel == kVerticesChannel || channel == kUVsChannel || channel == kSTsChannel;
}

}  // namespace

double meshLongestEdge(const CompactMesh& mesh)
{
    return longestEdge<3>(mesh.getTrianglesRaw(), mesh.getNumTriangles(), mesh.getVerticesRaw());
}

double meshLongestEdge2D(const CompactMesh& mesh, const float* coordinates)
{
    return longestEdge<2>(mesh.getTrianglesRaw(), mesh.getNumTriangles(), coordinates);
}

// The early return also protects the constructor of MeshAreaAlg, which reads the mesh and its
// channel without checking.
float meshArea(const MeshPlacement& placement, MeshChannel channel)
{
    const CompactMesh* mesh = placement.mesh;
    if (!mesh || !hasArea(channel) || (channel == kUVsChannel && !mesh->getUVsRaw()) ||
        (channel == kSTsChannel && !mesh->getSTsRaw()))
        return 0.0f;
    MeshAreaAlg alg(placement, channel);
    krUtil::ThreadPool::get().execute(alg);
    return float(alg.total());
}

float meshArea(const kr::list<MeshPlacement>& arrangement, MeshChannel channel, kr::vector<float>& shares)
{
    // Cleared before the channel test, so an unsupported channel leaves the list empty rather than
    // holding old values.
    shares.clear();
    if (!hasArea(channel))
        return 0.0f;
    shares.setSize(arrangement.size());
    float total = 0.0f;
    int i = 0;
    // A placement without a mesh gets area 0 but keeps its place, so shares[i] always belongs to
    // the i-th placement.
    for (const MeshPlacement& p : arrangement) {
        shares[i] = meshArea(p, channel);
        total += shares[i++];
    }
    if (std::fabs(total) < krLinear::epsilonTolFlt)
        return 0.0f;
    // Areas 1 and 3 give a total of 4 and shares of 0.25 and 0.75. The test above keeps a
    // vanishing total from being a divisor.
    const float inverse = 1.0f / total;
    for (int k = 0; k < shares.size(); ++k)
        shares[k] *= inverse;
    return total;
}

void meshBoundingBox(const PointMesh& mesh, BoundingBox& box) { meshBoundingBox(mesh, nullptr, box); }

void meshBoundingBox(const PointMesh& mesh, const BitVector* selection, BoundingBox& box)
{
    const auto started = std::chrono::steady_clock::now();
    BoundingBoxAlg alg(mesh, selection);
    krUtil::ThreadPool::get().execute(alg);
    box = alg.result();
    debugChannel().print("meshBoundingBox: %d vertices  %f s\n", mesh.getNumVertices(),
                         measureSecondsSince(started));
}

void meshBoundingBox(const PointMesh& mesh, double min[3], double max[3])
{
    BoundingBox box;
    meshBoundingBox(mesh, box);
    for (int a = 0; a < 3; ++a) {
        min[a] = box.min()[a];
        max[a] = box.max()[a];
    }
}

void arrangementBoundingBox(const kr::list<MeshPlacement>& arrangement, BoundingBox& box)
{
    const auto started = std::chrono::steady_clock::now();
    // The caller's box is reset first, so its earlier contents do not enter the result.
    box.setInvalid();
    for (const MeshPlacement& p : arrangement) {
        if (!p.mesh)
            continue;
        BoundingBox part;
        part.zero();
        meshBoundingBox(*p.mesh, part);
        // Moving the inverted box of an empty mesh would make a real box of
        // its huge corners.
        if (!part.isValid())
            continue;
        // The finished box is moved, not the vertices, so under a rotation the result can be
        // looser than a box of the placed vertices.
        part.transform(p.transform);
        box.extend(part);
    }
    debugChannel().print("arrangementBoundingBox: %d meshes  %f s\n", arrangement.size(),
                         measureSecondsSince(started));
}

}  // namespace krGeom
