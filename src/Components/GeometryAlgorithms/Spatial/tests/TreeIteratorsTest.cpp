/*
 * Checks the iterators that walk the leaves of an octree or quadtree. The plain leaf iterator is
 * verified first, and later tests use its leaves as the reference for the distance-ordered and
 * shape-filtered iterators. Leaves are compared by their boxes, gathered in multisets so that
 * order is ignored but a repeated visit still shows. Tests on order look at distances or
 * coordinates while stepping. The iterators share one protocol: test valid(), read get(), then
 * call next().
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <set>
#include <vector>

#include "Base/Linear/Matrix.h"
#include "GeometryAlgorithms/Spatial/BoxTests.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"

using namespace krGeom;
using krLinear::Point;

namespace {

// Random points with a fixed seed, so that failures repeat. The box is the whole cube and not the
// tight bounds of the points, which puts the middle of the root at x = 0; the ray order test
// relies on that.
struct Cloud {
    std::vector<float> xyz;
    BoundingBox box;
    explicit Cloud(int n, int seed = 1)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 3 * n; ++i)
            xyz.push_back(u(rng));
        const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
        box = BoundingBox(lo, hi);
    }
};

// A key for a leaf: its box's minimum corner and size.
std::vector<float> key(const BoundingBox& b)
{
    // The six floats are the minimum corner followed by the maximum corner. They are compared
    // exactly, which works because both sides read them from the same tree.
    return {b.min()[0], b.min()[1], b.min()[2], b.max()[0], b.max()[1], b.max()[2]};
}

std::vector<std::vector<float>> allLeaves(const Octree& tree)
{
    std::vector<std::vector<float>> out;
    for (OctreeLeafIterator it(tree); it.valid(); it.next())
        out.push_back(key(it.get().getBox()));
    return out;
}

// Takes the iterator by reference and runs it to its end, so it can be used only once per
// iterator.
template <class It>
std::multiset<std::vector<float>> visit(It& it)
{
    std::multiset<std::vector<float>> out;
    for (; it.valid(); it.next()) {
        EXPECT_TRUE(it.get().isLeaf());
        out.insert(key(it.get().getBox()));
    }
    return out;
}

}  // namespace

TEST(OctreeLeafIterator, EveryLeafOnceWithAllVertices)
{
    Cloud c(2000);
    Octree tree(2000, c.xyz.data(), c.box, false, 16);
    int leaves = 0, vertices = 0;
    std::set<std::vector<float>> seen;
    for (OctreeLeafIterator it(tree); it.valid(); it.next()) {
        ASSERT_TRUE(it.get().isLeaf());
        // insert() reports false in second when the key was there already, which would mean a leaf
        // visited twice.
        EXPECT_TRUE(seen.insert(key(it.get().getBox())).second);
        int first, end;
        // The range is half open, so end - first is the leaf's vertex count. The sum of 2000 shows
        // that no vertex is lost or shared.
        it.get().getVertexRange(first, end);
        vertices += end - first;
        ++leaves;
    }
    EXPECT_EQ(leaves, tree.numLeafNodes());
    EXPECT_EQ(vertices, 2000);

    // A single leaf: the root once.
    Octree small(3, c.xyz.data(), c.box, false, 16);
    OctreeLeafIterator one(small);
    ASSERT_TRUE(one.valid());
    one.next();
    EXPECT_FALSE(one.valid());
}

TEST(OctreeClosestIt, EveryLeafOnceByDistance)
{
    Cloud c(3000, 2);
    Octree tree(3000, c.xyz.data(), c.box, false, 8);
    const Point q(0.3, -0.2, 0.9);
    OctreeClosestIt it;
    EXPECT_FALSE(it.valid());
    it.reset(tree, q);
    double last = -1.0;
    std::multiset<std::vector<float>> seen;
    bool first = true;
    for (; it.valid(); it.next()) {
        // Ties are allowed, since several leaves can be equally far from the point. Starting last
        // at -1 lets the first distance of 0 pass.
        EXPECT_GE(it.getDistance2(), last);
        last = it.getDistance2();
        if (first) {
            EXPECT_EQ(it.getDistance2(), 0.0);  // the leaf holding the point
            EXPECT_TRUE(contains(it.get().getBox(), krLinear::PointFlt(0.3f, -0.2f, 0.9f)));
            first = false;
        }
        seen.insert(key(it.get().getBox()));
    }
    const auto all = allLeaves(tree);
    EXPECT_EQ(seen.size(), all.size());
    EXPECT_EQ(seen, std::multiset<std::vector<float>>(all.begin(), all.end()));
    // A reset reuses the iterator.
    it.reset(tree, Point(5, 5, 5));
    ASSERT_TRUE(it.valid());
    EXPECT_GT(it.getDistance2(), 0.0);
}

TEST(OctreeClosestIt, ALimitEndsTheSameSequenceEarly)
{
    Cloud c(2000, 4);
    Octree tree(2000, c.xyz.data(), c.box, true, 8);
    const Point q(0.7, 0.1, -0.4);
    std::vector<std::pair<double, std::vector<float>>> full;
    for (OctreeClosestIt it(tree, q); it.valid(); it.next())
        full.push_back({it.getDistance2(), key(it.get().getBox())});
    ASSERT_GT(full.size(), 20u);
    // Lowered while a leaf is current, as a closest-point search does.
    const double limit = full[full.size() / 3].first;
    std::vector<std::pair<double, std::vector<float>>> limited;
    OctreeClosestIt it(tree, q);
    for (int n = 0; it.valid(); it.next(), ++n) {
        limited.push_back({it.getDistance2(), key(it.get().getBox())});
        if (n == 3)
            it.setLimit(limit);
    }
    size_t expected = 0;
    // Indices 0 to 3 were already delivered when the limit was set, so they count whatever their
    // distance. After that a leaf must be strictly nearer. With 60 leaves the limit is the
    // distance of leaf 20, and that leaf and those tied with it are left out.
    while (expected < full.size() && (expected <= 3 || full[expected].first < limit))
        ++expected;
    ASSERT_EQ(limited.size(), expected);
    // Only distances are compared, so leaves at equal distance may change places.
    for (size_t i = 0; i < limited.size(); ++i)
        EXPECT_EQ(limited[i].first, full[i].first) << i;
    // Stepping past the end must leave the iterator invalid.
    it.next();
    EXPECT_FALSE(it.valid());
}

TEST(OctreeShapeIterators, ExactlyTheLeavesThatPassTheirTests)
{
    Cloud c(3000, 3);
    Octree tree(3000, c.xyz.data(), c.box, false, 8);
    std::vector<BoundingBox> leaves;
    for (OctreeLeafIterator it(tree); it.valid(); it.next())
        leaves.push_back(it.get().getBox());
    // Brute force: applies the test to each leaf without using the hierarchy. A subtree wrongly
    // skipped by an iterator then shows as a missing key, and a leaf wrongly accepted as an extra
    // one.
    auto expected = [&](auto test) {
        std::multiset<std::vector<float>> out;
        for (const BoundingBox& b : leaves)
            if (test(b))
                out.insert(key(b));
        return out;
    };

    // Reaches down to z = -1.5, below the root box, so a query that is partly outside is covered
    // too.
    const float qlo[3] = {-0.2f, 0.1f, -1.5f}, qhi[3] = {0.3f, 0.6f, 0.0f};
    const BoundingBox query(qlo, qhi);
    OctreeBBoxIntersectIt byBox(tree, query);
    EXPECT_EQ(visit(byBox), expected([&](const BoundingBox& b) { return b.intersects(query); }));

    const Sphere sphere(Point(0.5, -0.5, 0.2), 0.35);
    OctreeSphereIntersectIt bySphere(tree, sphere);
    EXPECT_EQ(visit(bySphere), expected([&](const BoundingBox& b) { return intersects(b, sphere); }));

    // Starts outside the root and enters it at x = -1 with t = 2, at about (-1, 0.25, -0.08). The
    // origin is a named variable because the ray keeps a reference to it.
    const krLinear::PointFlt origin(-3.0f, 0.05f, 0.02f);
    const krLinear::Vector dir(1, 0.1, -0.05);
    const Ray ray(origin, dir);
    OctreeRayIntersectIt byRay(tree, ray);
    EXPECT_EQ(visit(byRay), expected([&](const BoundingBox& b) { return ray.intersects(b, 0.0f, FLT_MAX); }));

    Frustum frustum(-0.2, 0.2, -0.2, 0.2, 1.0, 3.0, true);
    krLinear::AffineMatrix m(1.0);
    m.translate(0, 0, 2);
    frustum.transform(m);
    OctreeIntersectIt byFrustum(tree, frustum);
    const auto f = visit(byFrustum);
    EXPECT_EQ(f, expected([&](const BoundingBox& b) { return intersects(b, frustum); }));
    // Two empty sets would also be equal, so this makes sure that the frustum reaches the tree.
    EXPECT_FALSE(f.empty());

    // Nothing of the root: empty at once.
    const float flo[3] = {5, 5, 5}, fhi[3] = {6, 6, 6};
    const BoundingBox far(flo, fhi);
    OctreeBBoxIntersectIt none(tree, far);
    EXPECT_FALSE(none.valid());
    // Without a shape there is nothing to visit, so the iterator starts out invalid.
    OctreeBBoxIntersectIt unset(tree);
    EXPECT_FALSE(unset.valid());
}

TEST(OctreeShapeIterators, RayAlongXVisitsTheNegativeHalfFirst)
{
    Cloud c(4000, 4);
    Octree tree(4000, c.xyz.data(), c.box, false, 8);
    // The small y and z offsets keep the ray off the planes through the middle of the tree, where
    // leaves on both sides would touch it.
    const krLinear::PointFlt origin(-5.0f, 0.01f, 0.02f);
    const krLinear::Vector dir(1, 0, 0);
    const Ray ray(origin, dir);
    OctreeRayIntersectIt it(tree, ray);
    ASSERT_TRUE(it.valid());
    float lastMin = -FLT_MAX;
    bool crossedHalf = false;
    for (; it.valid(); it.next()) {
        const float lo = it.get().getBox().min()[0];
        if (lo >= 0.0f)
            crossedHalf = true;
        else
            EXPECT_FALSE(crossedHalf) << "a -x leaf after the +x half";
        EXPECT_GE(lo, lastMin);  // front to back along the ray
        lastMin = lo;
    }
    // Without this, a walk that stopped in the first half would pass.
    EXPECT_TRUE(crossedHalf);
}

TEST(QuadtreeIntersectIt, LeavesMeetingABoxInThePlane)
{
    Cloud c(2000, 5);
    Quadtree tree(2000, c.xyz.data(), c.box);
    const float qlo[3] = {-0.1f, -0.7f, 0}, qhi[3] = {0.4f, -0.2f, 0};
    const BoundingBox query(qlo, qhi);
    // Every leaf through an everything box.
    const float alo[3] = {-2, -2, -2}, ahi[3] = {2, 2, 2};
    const BoundingBox all(alo, ahi);
    std::vector<BoundingBox> leaves;
    for (QuadtreeIntersectIt it(tree, all); it.valid(); it.next())
        leaves.push_back(it.get().getBox());
    // More than four leaves means the tree is split deeper than one level, so the query has
    // subtrees to reject.
    ASSERT_GT(leaves.size(), 4u);
    std::multiset<std::vector<float>> expected, got;
    // The reference test ignores z, so the flat query at z = 0 can meet leaves whatever their
    // height.
    for (const BoundingBox& b : leaves)
        if (b.intersects2D(query))
            expected.insert(key(b));
    QuadtreeIntersectIt it(tree, query);
    EXPECT_EQ(visit(it), expected);
    const float flo[3] = {5, 5, 0}, fhi[3] = {6, 6, 0};
    const BoundingBox far(flo, fhi);
    QuadtreeIntersectIt none(tree, far);
    EXPECT_FALSE(none.valid());
    QuadtreeIntersectIt empty;
    EXPECT_FALSE(empty.valid());
}
