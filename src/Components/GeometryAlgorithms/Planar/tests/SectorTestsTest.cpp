/*
 * Checks how points and polygons are classified against a sector, given by an apex and two
 * directions and swept counter-clockwise from the first to the second. The point test runs a table
 * of cases around an apex at the origin. The polygon tests compare the reported kind of contact
 * and, where there is a common region, its vertices. They also check that the region passed in
 * stays as it was when the sector and polygon share no area.
 */
#include <gtest/gtest.h>

#include "GeometryAlgorithms/Planar/SectorTests.h"
#include "PlanarTestUtil.h"

using namespace krGeom;
using krLinear::Point2;
using krLinear::Vector2;

TEST(SectorPointTests, Classification)
{
    struct Case {
        Vector2 d1, d2;
        Point2 p;
        EPointSectorIntersection expected;
    };
    const Case cases[] = {
        {{1, 0}, {0, 1}, {1, 1}, kPointSectorInside},
        {{1, 0}, {0, 1}, {-1, 1}, kPointSectorOutside},
        {{1, 0}, {0, 1}, {2, 0}, kPointSectorOnBoundary},
        {{1, 0}, {0, 1}, {-2, 0}, kPointSectorOutside},     // behind the apex on the ray's line
        {{1, 0}, {0, 1}, {0, 0}, kPointSectorOnBoundary},   // the apex
        {{0, 0}, {0, 1}, {1, 1}, kPointSectorDegenerate},
        {{1, 0}, {0, 0}, {1, 1}, kPointSectorDegenerate},
        // Equal directions: only the ray counts.
        {{1, 0}, {2, 0}, {3, 0}, kPointSectorOnBoundary},
        {{1, 0}, {2, 0}, {3, 1}, kPointSectorOutside},
        // Opposite directions: the half plane left of d1.
        {{1, 0}, {-1, 0}, {0, 1}, kPointSectorInside},
        {{1, 0}, {-1, 0}, {0, -1}, kPointSectorOutside},
        {{1, 0}, {-1, 0}, {-3, 0}, kPointSectorOnBoundary},
        // Wider than a half turn: all but the quarter clockwise of d1 and
        // counter-clockwise of d2.
        {{0, 1}, {1, 0}, {-1, -1}, kPointSectorInside},
        {{0, 1}, {1, 0}, {1, 1}, kPointSectorOutside},
        {{0, 1}, {1, 0}, {-1, 1}, kPointSectorInside},
    };
    for (const Case& c : cases) {
        EPointSectorIntersection r;
        // The apex is fixed at the origin, so each p in the table can be read as an offset from
        // it.
        isPointInsideSector(c.p, Point2(0, 0), c.d1, c.d2, r, 1e-9);
        EXPECT_EQ(r, c.expected) << c.p[0] << "," << c.p[1] << " d1 " << c.d1[0] << "," << c.d1[1];
    }
}

TEST(SectorPolygonTests, ApexInsideASquareGathersCornersContactsAndApex)
{
    krGeom::Polyline2d sq = planartest::box(0, 0, 4, 4);
    ESectorPolygonIntersection r;
    krGeom::Polyline2d region;
    isSectorPolygonIntersect(Point2(2, 2), Vector2(1, 0), Vector2(0, 1), sq, r, region, 0.0);
    ASSERT_EQ(r, kSectorPolygonRegion);
    // The region starts where the d1 ray leaves the square, goes counter-clockwise over the corner
    // (4, 4) to the d2 contact (2, 4), then through the apex. The first point is repeated to close
    // the ring.
    const Point2 expected[] = {{4, 2}, {4, 4}, {2, 4}, {2, 2}, {4, 2}};
    ASSERT_EQ(region.getNumVertices(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(region.getVertex(i).point[0], expected[i][0], 1e-12) << i;
        EXPECT_NEAR(region.getVertex(i).point[1], expected[i][1], 1e-12) << i;
        // Parameters of the result count up from 1, not 0.
        EXPECT_EQ(region.getVertex(i).t, double(i + 1));
    }
}

TEST(SectorPolygonTests, WhollyInsideOutsideTouchingAndInvalid)
{
    krGeom::Polyline2d sq = planartest::box(1, 1, 2, 2);
    // This box lies far from all results below, so finding (7, 7) as the first vertex later proves
    // that region was not written.
    krGeom::Polyline2d keep = planartest::box(7, 7, 9, 9);
    ESectorPolygonIntersection r;
    krGeom::Polyline2d region = keep;

    isSectorPolygonIntersect(Point2(0, 0), Vector2(1, 0), Vector2(0, 1), sq, r, region, 0.0);
    EXPECT_EQ(r, kSectorPolygonRegion);
    // The square lies wholly in the sector and comes back whole: four corners plus the closing
    // point.
    ASSERT_EQ(region.getNumVertices(), 5);
    EXPECT_EQ(region.getVertex(0).point, Point2(1, 1));
    EXPECT_EQ(region.getVertex(2).point, Point2(2, 2));

    region = keep;
    // These directions span the quarter where x and y are both negative, away from the square.
    isSectorPolygonIntersect(Point2(0, 0), Vector2(-1, 0), Vector2(0, -1), sq, r, region, 0.0);
    EXPECT_EQ(r, kSectorPolygonNone);
    EXPECT_EQ(region.getVertex(0).point, Point2(7, 7));

    // A sector of no width along the diagonal meets the square at two
    // corners only.
    isSectorPolygonIntersect(Point2(0, 0), Vector2(1, 1), Vector2(1, 1), sq, r, region, 0.0);
    EXPECT_EQ(r, kSectorPolygonTouching);
    EXPECT_EQ(region.getVertex(0).point, Point2(7, 7));

    // One zero direction is enough to make the sector degenerate.
    isSectorPolygonIntersect(Point2(0, 0), Vector2(0, 0), Vector2(1, 1), sq, r, region, 0.0);
    EXPECT_EQ(r, kSectorPolygonDegenerateSector);
    // All three points lie on one line, so the ring encloses no area and is rejected as a polygon.
    krGeom::Polyline2d flat = planartest::ring({{0, 0}, {1, 0}, {2, 0}});
    isSectorPolygonIntersect(Point2(0, 0), Vector2(1, 0), Vector2(0, 1), flat, r, region, 0.0);
    EXPECT_EQ(r, kSectorPolygonInvalidPolygon);
}
