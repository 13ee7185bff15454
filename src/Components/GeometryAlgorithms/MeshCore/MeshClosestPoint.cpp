#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"

#include <cfloat>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

// Per-triangle marks of the last query that tested each triangle; cleared
// only when the stamp wraps, so a query costs nothing in the mesh size.
class ClosestPointContext : public kr::ImplBase {
public:
    explicit ClosestPointContext(int32_t numTriangles)
        : numTriangles(numTriangles), stamp(1), stamps(size_t(numTriangles > 0 ? numTriangles : 0), 0u)
    {
    }

    void advance()
    {
        ++stamp;
        // 0 marks "never tested" and 0xffffffff is the old -1: neither may
        // serve as a stamp.
        if (stamp == 0xffffffffu) {
            std::fill(stamps.begin(), stamps.end(), 0u);
            stamp = 1;
        }
    }

    int32_t numTriangles;
    uint32_t stamp;
    std::vector<uint32_t> stamps;
    OctreeClosestIt leaves;
    // The box of each leaf's triangles (min xyz, max xyz): much tighter
    // than the leaf's cell on a curved surface, so whole leaves are passed
    // over when the query is far.
    std::vector<float> leafBoxes;
};

namespace {

// Rounding of box bounds against the triangle distances.
const double kClosestBoundSlack = 1.0 + 1e-9;

double closestBoxDistance2(const float* box, const double p[3])
{
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        double d = 0.0;
        if (p[k] < double(box[k]))
            d = double(box[k]) - p[k];
        else if (p[k] > double(box[3 + k]))
            d = p[k] - double(box[3 + k]);
        d2 += d * d;
    }
    return d2;
}

// The squared distance of triangle t's nearest place with its place in
// coord; -1 when degenerate, the largest double when its box is already
// farther than best.
double closestTriangleCandidate(const float* vertices, const int32_t* tris, int32_t t, const double p[3],
                                double best, MeshCoord& coord)
{
    const int32_t* c = tris + 3 * size_t(t);
    const float* a = vertices + 3 * size_t(c[0]);
    const float* b = vertices + 3 * size_t(c[1]);
    const float* e = vertices + 3 * size_t(c[2]);
    // Most triangles of a visited leaf are passed over by their box alone.
    const float box[6] = {std::min({a[0], b[0], e[0]}), std::min({a[1], b[1], e[1]}), std::min({a[2], b[2], e[2]}),
                          std::max({a[0], b[0], e[0]}), std::max({a[1], b[1], e[1]}), std::max({a[2], b[2], e[2]})};
    if (closestBoxDistance2(box, p) > best * kClosestBoundSlack)
        return DBL_MAX;
    double w[3];
    const double d2 = meshTriClosestWeights(a, b, e, p, w);
    coord = MeshCoord(t, w[0], w[1], w[2]);
    return d2;
}

}  // namespace

MeshClosestPoint::MeshClosestPoint(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris)
    : m_mesh(mesh), m_octree(octree), m_tris(tris), m_context(new ClosestPointContext(mesh.getNumTriangles())),
      m_ownsContext(true)
{
    const int32_t numLeaves = tris.numVoxels();
    const float* vertices = mesh.getVerticesRaw();
    const int32_t* corners = mesh.getTrianglesRaw();
    std::vector<float>& boxes = m_context->leafBoxes;
    boxes.assign(6 * size_t(numLeaves > 0 ? numLeaves : 0), 0.0f);
    for (int32_t leaf = 0; leaf < numLeaves; ++leaf) {
        float* box = boxes.data() + 6 * size_t(leaf);
        box[0] = box[1] = box[2] = FLT_MAX;
        box[3] = box[4] = box[5] = -FLT_MAX;
        const int32_t n = tris.numTris(leaf);
        const int32_t* list = tris.firstTri(leaf);
        for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < 3; ++c) {
                const float* q = vertices + 3 * size_t(corners[3 * size_t(list[k]) + c]);
                for (int a = 0; a < 3; ++a) {
                    box[a] = std::min(box[a], q[a]);
                    box[3 + a] = std::max(box[3 + a], q[a]);
                }
            }
    }
}

MeshClosestPoint::MeshClosestPoint(const MeshClosestPoint& other)
    : m_mesh(other.m_mesh), m_octree(other.m_octree), m_tris(other.m_tris), m_context(other.m_context),
      m_ownsContext(false)
{
}

MeshClosestPoint::~MeshClosestPoint()
{
    if (m_ownsContext)
        delete m_context;
}

void MeshClosestPoint::setStamp(uint32_t stamp)
{
    m_context->stamp = stamp == 0 || stamp == 0xffffffffu ? 1u : stamp;
}

double MeshClosestPoint::compute(const krLinear::Point& point, MeshCoord* coord)
{
    ClosestPointContext& ctx = *m_context;
    const float* vertices = m_mesh.getVerticesRaw();
    const int32_t* tris = m_mesh.getTrianglesRaw();
    double best = DBL_MAX;
    const double pd[3] = {point[0], point[1], point[2]};
    const uint32_t stamp = ctx.stamp;
    uint32_t* stamps = ctx.stamps.data();
    const int32_t numLeaves = m_tris.numVoxels();
    for (ctx.leaves.reset(m_octree, point); ctx.leaves.valid(); ctx.leaves.next()) {
        if (!(ctx.leaves.getDistance2() < best))
            break;
        const int32_t leaf = ctx.leaves.get().getLeafNum();
        if (leaf < 0 || leaf >= numLeaves)
            continue;
        const int32_t n = m_tris.numTris(leaf);
        if (n == 0 || closestBoxDistance2(ctx.leafBoxes.data() + 6 * size_t(leaf), pd) > best * kClosestBoundSlack)
            continue;
        const int32_t* list = m_tris.firstTri(leaf);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t t = list[k];
            if (stamps[t] == stamp)
                continue;
            stamps[t] = stamp;
            MeshCoord c;
            const double d2 = closestTriangleCandidate(vertices, tris, t, pd, best, c);
            if (d2 < 0.0)
                continue;
            if (d2 < best) {
                best = d2;
                ctx.leaves.setLimit(best);
                if (coord)
                    *coord = c;
            }
        }
    }
    ctx.advance();
    return std::sqrt(best);
}

namespace {

float closestPointBoxDistance2(const float lo[3], const float hi[3], const krLinear::PointFlt& p)
{
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
        float d = 0.0f;
        if (p[k] < lo[k])
            d = lo[k] - p[k];
        else if (p[k] > hi[k])
            d = p[k] - hi[k];
        d2 += d * d;
    }
    return d2;
}

}  // namespace

double meshClosestPoint(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
                        const krLinear::Point& point, double longestEdge, double maxDistance2,
                        const BoundingBox* vertexBoxes, MeshCoord* coord)
{
    const int32_t numVerts = mesh.getNumVertices();
    const int32_t numTris = mesh.getNumTriangles();
    const float* vertices = mesh.getVerticesRaw();
    const int32_t* tris = mesh.getTrianglesRaw();
    std::vector<uint8_t> vertexSeen(size_t(numVerts > 0 ? numVerts : 0), 0);
    std::vector<uint8_t> triSeen(size_t(numTris > 0 ? numTris : 0), 0);
    // A triangle nearer than best has its nearest point within sqrt(best)
    // of the query, and that point within longestEdge / sqrt(3) of one of
    // the triangle's corners: leaves beyond that reach hold nothing nearer.
    const double reach = std::fabs(longestEdge) / 1.7320508075688772;
    auto cutoffFor = [reach](double best2) {
        const double r = std::sqrt(best2) + reach;
        return r * r;
    };
    double best = maxDistance2;
    double cutoff = cutoffFor(best);
    const double pd[3] = {point[0], point[1], point[2]};
    const krLinear::PointFlt pf(point);
    const int32_t* remap = octree.getRemap();
    OctreeClosestIt it(octree, point);
    for (; it.valid(); it.next()) {
        const OctreeIterator leaf = it.get();
        if (!(double(leaf.getBox().distance2(pf)) < cutoff))
            break;
        int first = 0, end = 0;
        leaf.getVertexRange(first, end);
        for (int i = first; i < end; ++i) {
            const int32_t v = remap[i];
            if (v < 0 || v >= numVerts || vertexSeen[size_t(v)])
                continue;
            vertexSeen[size_t(v)] = 1;
            const int32_t n = adjTris.numTris(v);
            const int32_t* around = adjTris.triIndices(v);
            double bound;
            if (vertexBoxes) {
                bound = vertexBoxes[v].distance2(pf);
            } else {
                float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
                for (int32_t k = 0; k < n; ++k)
                    for (int c = 0; c < 3; ++c) {
                        const float* q = vertices + 3 * size_t(tris[3 * size_t(around[k]) + c]);
                        for (int a = 0; a < 3; ++a) {
                            lo[a] = std::min(lo[a], q[a]);
                            hi[a] = std::max(hi[a], q[a]);
                        }
                    }
                bound = n > 0 ? closestPointBoxDistance2(lo, hi, pf) : DBL_MAX;
            }
            if (!(bound < best))
                continue;
            for (int32_t k = 0; k < n; ++k) {
                const int32_t t = around[k];
                if (triSeen[size_t(t)])
                    continue;
                triSeen[size_t(t)] = 1;
                MeshCoord c;
                const double d2 = closestTriangleCandidate(vertices, tris, t, pd, best, c);
                if (d2 < 0.0)
                    continue;
                if (d2 < best) {
                    if (coord)
                        *coord = c;
                    best = d2;
                    cutoff = cutoffFor(best);
                    it.setLimit(cutoff);
                }
            }
        }
    }
    return std::sqrt(best);
}

double meshClosestPoint(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
                        const krLinear::Point& point, MeshCoord* coord)
{
    return meshClosestPoint(mesh, octree, adjTris, point, meshLongestEdge(mesh), DBL_MAX, nullptr, coord);
}

double meshClosestVertex2(const CompactMesh& mesh, const Octree& octree, const krLinear::Point& point)
{
    const auto started = std::chrono::steady_clock::now();
    double best = DBL_MAX;
    const int32_t numVerts = mesh.getNumVertices();
    const float* vertices = mesh.getVerticesRaw();
    const int32_t* remap = octree.getRemap();
    BitVector visited(numVerts);
    const krLinear::PointFlt pf(point);
    OctreeClosestIt it(octree, point);
    for (; it.valid(); it.next()) {
        const OctreeIterator leaf = it.get();
        if (!(double(leaf.getBox().distance2(pf)) < best))
            break;
        int first = 0, end = 0;
        leaf.getVertexRange(first, end);
        for (int i = first; i < end; ++i) {
            const int32_t v = remap[i];
            if (v < 0 || v >= numVerts || visited.isBitSet(v))
                continue;
            visited.setBit(v);
            const float* q = vertices + 3 * size_t(v);
            const double d2 = krLinear::distance2(point, krLinear::Point(double(q[0]), double(q[1]), double(q[2])));
            if (d2 < best) {
                best = d2;
                it.setLimit(best);
            }
        }
    }
    debugChannel().print("   meshClosestVertex: %f s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return best;
}

}  // namespace krGeom
