/*
 * Finds the place on a triangle mesh nearest to a point in two ways, and the nearest vertex by a
 * third search. The reusable object builds a box tree over the triangles once; compute then walks
 * it depth first, nearer child first, with its changing state in local variables. The one-shot
 * functions instead take octree leaves from near to far, and for triangles they test those around
 * each leaf's vertices. All of them hold a squared best distance that only falls and skip what
 * lies beyond it, and both triangle searches measure through the same helper.
 */
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"

#include <cfloat>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

// A bounding-box tree fitted to the triangles, built once per query
// object: every triangle sits in one leaf, and boxes split along their
// longest side follow flat and thin meshes, where the vertex octree's cells
// stack up in layers that all reach the query.
class ClosestPointContext : public kr::ImplBase {
public:
    // While the tree is being built, a waiting node holds 0 in first and its run length in count;
    // both take their final meaning once the node is taken up.
    struct Node {
        float box[6];  // min xyz, max xyz
        // Inner node: first child (the second follows it), count 0. Leaf:
        // first entry of `order`, count > 0.
        int32_t first;
        int32_t count;
    };

    // The mesh arrays are read only during construction; what is kept refers to triangles by
    // number. Corner numbers are used unchecked, so each must name an existing vertex.
    ClosestPointContext(const float* vertices, const int32_t* corners, int32_t numTriangles);

    // The root is entry 0; the vector is empty when the mesh has no triangles.
    std::vector<Node> nodes;
    // Holds each triangle number once, arranged so that the triangles below any node lie side by
    // side.
    std::vector<int32_t> order;
};

namespace {

// Rounding of box bounds against the triangle distances.
const double kClosestBoundSlack = 1.0 + 1e-9;
// Runs of up to this many triangles are not split further; a leaf can be larger when its
// triangles' centres coincide.
const int32_t kClosestLeafTris = 4;
// Halving splits keep the tree below 32 levels; the search holds at most one
// entry more than the depth.
const int32_t kClosestStackSize = 128;

// Zero inside the box, else the squared distance to its surface, summed per axis: for the box from
// 0 to 1 and the point (3, 0.5, -2) the axes give 2, 0 and 2, so the result is 8.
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

// Inverted bounds, minimum above maximum, so that the first box grown into it replaces every
// bound.
void closestEmptyBox(float* box)
{
    box[0] = box[1] = box[2] = FLT_MAX;
    box[3] = box[4] = box[5] = -FLT_MAX;
}

void closestGrowBox(float* box, const float* other)
{
    for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], other[a]);
        box[3 + a] = std::max(box[3 + a], other[3 + a]);
    }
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
    // With no best yet the product overflows to infinity, so nothing is passed over. The
    // comparison is strict and slackened so that a triangle at exactly the best distance still
    // gets measured, which the lowest-index rule in compute depends on.
    if (closestBoxDistance2(box, p) > best * kClosestBoundSlack)
        return DBL_MAX;
    double w[3];
    const double d2 = meshTriClosestWeights(a, b, e, p, w);
    // Written even when d2 is negative, while the early return above leaves coord alone; callers
    // must look at the distance before using it.
    coord = MeshCoord(t, w[0], w[1], w[2]);
    return d2;
}

}  // namespace

ClosestPointContext::ClosestPointContext(const float* vertices, const int32_t* corners, int32_t numTriangles)
{
    // A negative count is treated like zero and leaves the tree empty, which compute checks for.
    const size_t n = size_t(numTriangles > 0 ? numTriangles : 0);
    if (n == 0)
        return;
    std::vector<float> boxes(6 * n);
    std::vector<float> centres(3 * n);
    for (size_t t = 0; t < n; ++t) {
        float* box = boxes.data() + 6 * t;
        closestEmptyBox(box);
        for (int c = 0; c < 3; ++c) {
            const float* q = vertices + 3 * size_t(corners[3 * t + size_t(c)]);
            // A point passes as a box whose two corners coincide, so one routine grows by points
            // and by boxes.
            const float point[6] = {q[0], q[1], q[2], q[0], q[1], q[2]};
            closestGrowBox(box, point);
        }
        for (int a = 0; a < 3; ++a)
            centres[3 * t + size_t(a)] = 0.5f * (box[a] + box[3 + a]);
    }
    order.resize(n);
    for (size_t t = 0; t < n; ++t)
        order[t] = int32_t(t);
    // Only a starting capacity: 10 triangles reserve 6 nodes, while splitting 10 into 5 and 5, and
    // each 5 into 2 and 3, makes 7. A push_back may therefore move the nodes, so the loop below
    // reaches them by index and holds no reference across it.
    nodes.reserve(2 * (n / size_t(kClosestLeafTris) + 1));
    nodes.push_back(Node{{}, 0, int32_t(n)});
    // Nodes are split in place: a node's triangles are a run of `order`.
    std::vector<std::pair<int32_t, int32_t>> pending;  // node, first
    pending.push_back({0, 0});
    while (!pending.empty()) {
        const int32_t index = pending.back().first;
        const int32_t first = pending.back().second;
        pending.pop_back();
        const int32_t count = nodes[size_t(index)].count;
        // The box bounds whole triangles and is what the search tests. The spread bounds only
        // their centres, because the split orders by centre, and a large box does not tell whether
        // the centres differ.
        float box[6], spread[6];
        closestEmptyBox(box);
        closestEmptyBox(spread);
        for (int32_t i = first; i < first + count; ++i) {
            const size_t t = size_t(order[size_t(i)]);
            closestGrowBox(box, boxes.data() + 6 * t);
            const float* c = centres.data() + 3 * t;
            const float point[6] = {c[0], c[1], c[2], c[0], c[1], c[2]};
            closestGrowBox(spread, point);
        }
        std::copy(box, box + 6, nodes[size_t(index)].box);
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (spread[3 + a] - spread[a] > spread[3 + axis] - spread[axis])
                axis = a;
        // When all centres coincide even the widest axis has no spread and halving would separate
        // nothing, so the run becomes a leaf whatever its length.
        if (count <= kClosestLeafTris || !(spread[3 + axis] > spread[axis])) {
            nodes[size_t(index)].first = first;
            continue;
        }
        const int32_t half = count / 2;
        int32_t* runBegin = order.data() + first;
        // A partial sort is enough, as only the division into a lower and an upper half matters.
        // Equal centres are ordered by triangle number, which makes the order strict and fixes
        // which triangles fall in each half.
        std::nth_element(runBegin, runBegin + half, runBegin + count, [&](int32_t a, int32_t b) {
            const float ca = centres[3 * size_t(a) + size_t(axis)];
            const float cb = centres[3 * size_t(b) + size_t(axis)];
            return ca < cb || (ca == cb && a < b);
        });
        const int32_t child = int32_t(nodes.size());
        // A count of 0 turns this node into an inner one. The children are appended as a pair, so
        // that one index finds both.
        nodes[size_t(index)].first = child;
        nodes[size_t(index)].count = 0;
        nodes.push_back(Node{{}, 0, half});
        nodes.push_back(Node{{}, 0, count - half});
        pending.push_back({child, first});
        pending.push_back({child + 1, first + half});
    }
    // Ascending within a leaf, as the tie rule meets them.
    for (const Node& node : nodes)
        if (node.count > 0)
            std::sort(order.begin() + node.first, order.begin() + node.first + node.count);
}

// The tree is built straight away from the mesh's present coordinates and corners; later changes
// to them would not reach its boxes.
MeshClosestPoint::MeshClosestPoint(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris)
    : m_mesh(mesh), m_octree(octree), m_tris(tris),
      m_context(new ClosestPointContext(mesh.getVerticesRaw(), mesh.getTrianglesRaw(), mesh.getNumTriangles())),
      m_ownsContext(true)
{
}

MeshClosestPoint::MeshClosestPoint(const MeshClosestPoint& other)
    : m_mesh(other.m_mesh), m_octree(other.m_octree), m_tris(other.m_tris), m_context(other.m_context),
      m_ownsContext(false)
{
}

MeshClosestPoint::~MeshClosestPoint()
{
    // Copies, and copies of copies, carry a false flag, so the tree is freed once, by the object
    // that built it.
    if (m_ownsContext)
        delete m_context;
}

double MeshClosestPoint::compute(const krLinear::Point& point, MeshCoord* coord)
{
    ClosestPointContext& ctx = *m_context;
    double best = DBL_MAX;
    // Guards the use of nodes[0] below. The answer is then the square root of the largest double,
    // about 1.34e154, the same as when every triangle is degenerate.
    if (ctx.nodes.empty())
        return std::sqrt(best);
    const float* vertices = m_mesh.getVerticesRaw();
    const int32_t* tris = m_mesh.getTrianglesRaw();
    const double pd[3] = {point[0], point[1], point[2]};
    const ClosestPointContext::Node* nodes = ctx.nodes.data();
    const int32_t* order = ctx.order.data();
    int32_t bestTriangle = -1;
    MeshCoord found;
    // On the caller's stack, so that copies may search at once.
    std::pair<int32_t, double> stack[kClosestStackSize];
    int32_t top = 0;
    stack[top++] = {0, closestBoxDistance2(nodes[0].box, pd)};
    while (top > 0) {
        // The box distance dates from when the entry was pushed. Best may have dropped since, so
        // the test waits until the entry comes off the stack.
        const auto [index, boxD2] = stack[--top];
        // Boxes at exactly the best distance may still hold a lower index.
        if (boxD2 > best * kClosestBoundSlack)
            continue;
        const ClosestPointContext::Node& node = nodes[index];
        if (node.count == 0) {
            // Both children go on the stack untested, a net gain of one entry per level. Searching
            // the nearer one first tends to lower best early, so that the farther one is often
            // dropped when its turn comes.
            const double d0 = closestBoxDistance2(nodes[node.first].box, pd);
            const double d1 = closestBoxDistance2(nodes[node.first + 1].box, pd);
            // The nearer child on top.
            if (d0 <= d1) {
                stack[top++] = {node.first + 1, d1};
                stack[top++] = {node.first, d0};
            } else {
                stack[top++] = {node.first, d0};
                stack[top++] = {node.first + 1, d1};
            }
            continue;
        }
        for (int32_t i = node.first; i < node.first + node.count; ++i) {
            const int32_t t = order[i];
            MeshCoord c;
            const double d2 = closestTriangleCandidate(vertices, tris, t, pd, best, c);
            // A degenerate triangle's -1 would otherwise beat every real distance.
            if (d2 < 0.0)
                continue;
            // Of equally close triangles the lowest index keeps the answer.
            if (d2 < best || (d2 == best && t < bestTriangle)) {
                best = d2;
                bestTriangle = t;
                found = c;
            }
        }
    }
    if (coord && bestTriangle >= 0)
        *coord = found;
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

// Starts from maxDistance2 as if a triangle had been found there, so only strictly nearer ones
// count. When there is none, the square root of the limit comes back, and an untouched coord is
// the sign that nothing was found.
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
    // The distances are added before squaring: a best squared distance of 4 and a reach of 1 give
    // a cutoff of (2 + 1) * (2 + 1) = 9, not 5.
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
        // Leaving the loop, rather than skipping one leaf, relies on the iterator handing out
        // leaves from near to far.
        if (!(double(leaf.getBox().distance2(pf)) < cutoff))
            break;
        int first = 0, end = 0;
        leaf.getVertexRange(first, end);
        for (int i = first; i < end; ++i) {
            const int32_t v = remap[i];
            if (v < 0 || v >= numVerts || vertexSeen[size_t(v)])
                continue;
            // Marked before the bound is tested: best only falls, so a vertex ruled out once could
            // not qualify later. The same holds for triSeen below, which also keeps a triangle
            // reached from several corners from being measured again.
            vertexSeen[size_t(v)] = 1;
            const int32_t n = adjTris.numTris(v);
            const int32_t* around = adjTris.triIndices(v);
            double bound;
            // Either branch bounds all the triangles around v, not v itself; a box supplied by the
            // caller saves the walk over their corners.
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
                // Strict, so of equal distances the first met stays, unlike compute, where the
                // lowest triangle number wins.
                if (d2 < best) {
                    if (coord)
                        *coord = c;
                    best = d2;
                    cutoff = cutoffFor(best);
                    // The iterator's limit follows the cutoff and not best itself, which could
                    // drop leaves whose vertices lie farther than best but whose triangles come
                    // nearer.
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
    // The longest edge is measured anew on each call; many queries on one unchanged mesh can
    // measure it once and use the longer overload.
    return meshClosestPoint(mesh, octree, adjTris, point, meshLongestEdge(mesh), DBL_MAX, nullptr, coord);
}

// No edge reach is needed here: only the vertices themselves count, so a leaf's box distance is
// compared with best directly, and the first leaf that is not nearer ends the search. The result
// stays squared, whereas the triangle searches answer its root.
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
