/*
 * Checks triangulatePolygon through the index triples it writes, three per triangle, using small
 * polygons whose results can be worked out by hand. The helpers in the unnamed namespace turn
 * those triples into normals, a summed area and a table of directed edges. Together they show that
 * the triangles cover the polygon once, with one orientation and no folds. The last test covers
 * the outcomes with an empty result: cancellation, a table size beyond the limit, and input with
 * fewer than three points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "GeometryAlgorithms/Planar/PolygonTriangulation.h"

using namespace krGeom;
using krLinear::Point;
using krLinear::Vector;

namespace {

// The result is not normalised: its length is twice the area of triangle k, which is why totalArea
// halves it.
Vector normalOf(const kr::vector<Point>& p, const kr::vector<int>& t, int k)
{
    return krLinear::cross(p[t[3 * k + 1]] - p[t[3 * k]], p[t[3 * k + 2]] - p[t[3 * k]]);
}

// Areas are added without sign, so a flipped or overlapping triangle raises the sum instead of
// cancelling out. Matching the polygon's known area therefore also speaks against overlaps.
double totalArea(const kr::vector<Point>& p, const kr::vector<int>& t)
{
    double a = 0.0;
    for (int k = 0; k < t.size() / 3; ++k)
        a += 0.5 * normalOf(p, t, k).length();
    return a;
}

// Each interior edge is shared by exactly two triangles, used once in each
// direction; every polygon edge once.
void expectManifoldCover(int n, const kr::vector<int>& t)
{
    // The key is a directed edge, so two neighbours with the same orientation give (a, b) and (b,
    // a), each counted once. A count of 2 would mean that two triangles run along an edge the same
    // way.
    std::map<std::pair<int, int>, int> edges;
    for (int k = 0; k < t.size() / 3; ++k)
        for (int e = 0; e < 3; ++e)
            ++edges[{t[3 * k + e], t[3 * k + (e + 1) % 3]}];
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        auto count = [&edges](int a, int b) {
            const auto it = edges.find(std::make_pair(a, b));
            return it == edges.end() ? 0 : it->second;
        };
        // Either direction is accepted here, so the check does not depend on which way the
        // triangles wind.
        const int uses = count(i, j) + count(j, i);
        EXPECT_EQ(uses, 1) << "boundary " << i;
    }
    for (const auto& e : edges) {
        // The modulo makes the closing edge count as boundary: with n = 6, edge 5 to 0 gives (0 -
        // 5 + 6) % 6 = 1.
        const bool boundary = (e.first.second - e.first.first + n) % n == 1 || (e.first.first - e.first.second + n) % n == 1;
        EXPECT_EQ(e.second, 1);
        if (!boundary)
            EXPECT_EQ(edges.count(std::make_pair(e.first.second, e.first.first)), 1u)
                << e.first.first << "-" << e.first.second;
    }
}

}  // namespace

TEST(TriangulatePolygon, TriangleAndQuadrilateral)
{
    kr::vector<Point> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The stale entries show that the output is replaced, not appended to.
    kr::vector<int> t = {7, 7};
    // The set holds n * n bits, 9 for three points. Even with every bit set the triangle must
    // succeed, because it needs no diagonal.
    BitVector all(9);
    all.setAllBits();
    ASSERT_TRUE(triangulatePolygon(tri, t, &all, nullptr));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 2);

    kr::vector<Point> quad = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    ASSERT_TRUE(triangulatePolygon(quad, t, nullptr, nullptr));
    EXPECT_EQ(t.size(), 6);
    EXPECT_NEAR(totalArea(quad, t), 2.0, 1e-12);

    // Bit from * n + to forbids a diagonal. Setting only 0-2 or only 2-0 must have the same
    // effect, leaving diagonal 1-3 and the triangles 0 1 3 and 1 2 3.
    for (int dir = 0; dir < 2; ++dir) {
        BitVector forbid(16);
        forbid.setBit(dir == 0 ? 0 * 4 + 2 : 2 * 4 + 0);
        ASSERT_TRUE(triangulatePolygon(quad, t, &forbid, nullptr));
        ASSERT_EQ(t.size(), 6);
        const int expected[6] = {0, 1, 3, 1, 2, 3};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(t[k], expected[k]) << "dir " << dir << " at " << k;
    }
}

TEST(TriangulatePolygon, LShapedHexagonHasConsistentOrientationAndCoversIt)
{
    kr::vector<Point> l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    kr::vector<int> t;
    ASSERT_TRUE(triangulatePolygon(l, t, nullptr, nullptr));
    // A polygon of n points gives n - 2 triangles, so 6 points give 4 triangles and 12 indices.
    ASSERT_EQ(t.size(), 12);
    for (int k = 0; k < 4; ++k) {
        // The outline runs counter-clockwise seen from +z, so a positive z means the triangle kept
        // that orientation.
        EXPECT_GT(normalOf(l, t, k)[2], 0.0) << k;
        EXPECT_LT(t[3 * k], t[3 * k + 1]);
        EXPECT_LT(t[3 * k + 1], t[3 * k + 2]);
    }
    // The L is a 2 by 1 slab plus a unit square, hence 3. A triangle across the notch would break
    // this sum or the orientation check.
    EXPECT_NEAR(totalArea(l, t), 3.0, 1e-12);
    expectManifoldCover(6, t);
}

TEST(TriangulatePolygon, NonPlanarHoleHasNoFoldedNeighbours)
{
    // A saddle-shaped ring of 12 points.
    kr::vector<Point> ring;
    for (int i = 0; i < 12; ++i) {
        const double a = 2.0 * M_PI * i / 12.0;
        ring.push_back(Point(std::cos(a), std::sin(a), 0.3 * std::cos(2.0 * a)));
    }
    kr::vector<int> t;
    ASSERT_TRUE(triangulatePolygon(ring, t, nullptr, nullptr));
    ASSERT_EQ(t.size(), 30);
    expectManifoldCover(12, t);
    // Triangles sharing an edge face the same side.
    for (int a = 0; a < t.size() / 3; ++a)
        for (int b = a + 1; b < t.size() / 3; ++b) {
            int shared = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    shared += t[3 * a + i] == t[3 * b + j];
            if (shared == 2) {
                const Vector na = normalOf(ring, t, a), nb = normalOf(ring, t, b);
                // A positive dot product means that the two normals are less than 90 degrees
                // apart.
                EXPECT_GT(krLinear::dot(na, nb), 0.0) << a << " " << b;
            }
        }
}

TEST(TriangulatePolygon, CancellationAndOversizeGiveNothing)
{
    kr::vector<Point> ring;
    for (int i = 0; i < 60; ++i) {
        const double a = 2.0 * M_PI * i / 60.0;
        ring.push_back(Point(std::cos(a), std::sin(a), 0.0));
    }
    krUtil::Progress progress;
    // Cancelled before the call, so the outcome does not depend on timing.
    progress.cancel();
    kr::vector<int> t = {1, 2, 3};
    EXPECT_FALSE(triangulatePolygon(ring, t, nullptr, &progress));
    EXPECT_EQ(t.size(), 0);

    // Progress is reported while it runs.
    krUtil::Progress live;
    ASSERT_TRUE(triangulatePolygon(ring, t, nullptr, &live));
    EXPECT_EQ(t.size(), 3 * 58);
    EXPECT_GT(live.get(), 0.5);

    // Tables beyond the limit are refused before anything is allocated.
    int n = 1000;
    while (triangulatePolygonTableBytes(n) <= triangulatePolygonTableLimit())
        n += 1000;
    kr::vector<Point> huge;
    for (int i = 0; i < n; ++i)
        huge.push_back(Point(std::cos(i * 1e-3), std::sin(i * 1e-3), 0.0));
    t = {1, 2, 3};
    EXPECT_FALSE(triangulatePolygon(huge, t, nullptr, nullptr));
    EXPECT_EQ(t.size(), 0);

    kr::vector<Point> two = {{0, 0, 0}, {1, 0, 0}};
    // Fewer than three points counts as success with no triangles, unlike the refusals above.
    EXPECT_TRUE(triangulatePolygon(two, t, nullptr, nullptr));
    EXPECT_EQ(t.size(), 0);
}
