/*
 * Checks the boundary point record and the chunked index built over a list of such points. The
 * record tests cover a fresh point's defaults, flag passing, two-way twin and mate links, and
 * snapping to a parameter box. The group tests build chunks over a point list, then compare their
 * index ranges and boxes, and classify points against a closed loop through them. The list has to
 * outlive its group, since chunk positions are read again after the list has changed.
 */
#include <gtest/gtest.h>

#include "Tessellation/BoundaryUVPoint.h"
#include "Tessellation/TessPredicates.h"

using namespace krTess;
using krLinear::Point2;

namespace {

// The same u and v go into both the 3D vertex, at height 0, and the UV vertex, so a test can
// reason about one pair of coordinates.
kr::Reference<BoundaryUVPoint> boundaryPointAt(double u, double v)
{
    kr::Reference<BoundaryUVPoint> p(new BoundaryUVPoint(nullptr));
    p->setVertex(kr::Reference<tessMeshVertex>(new tessMeshVertex(0, krLinear::Point(u, v, 0.0), 2)));
    p->setVertexUV(kr::Reference<tessMeshVertexUV>(new tessMeshVertexUV(u, v)));
    return p;
}

}  // namespace

TEST(BoundaryUVPointRecord, freshPointAndFlags)
{
    kr::Reference<BoundaryUVPoint> p(new BoundaryUVPoint(nullptr));
    EXPECT_EQ(p->getParameter(), -99999.0);
    EXPECT_EQ(p->getIndex(), -1);
    EXPECT_FALSE(p->isPole() || p->isSeam() || p->isImprint() || p->isRefine() || p->isOnMeshEdge() ||
                 p->isSnapped());
    EXPECT_EQ(p->getTwin(), nullptr);
    EXPECT_EQ(p->getMate(), nullptr);

    // A point between a pole point and an ordinary one is no pole point.
    kr::Reference<BoundaryUVPoint> pole(new BoundaryUVPoint(nullptr));
    kr::Reference<BoundaryUVPoint> plain(new BoundaryUVPoint(nullptr));
    pole->setPole(true);
    pole->setSeam(true);
    plain->setSeam(true);
    // Only one neighbour is a pole but both are seam points, so the point between them gains the
    // seam flag alone. copyFlags below has a single source and takes over its pole flag.
    p->inheritFlags(pole, plain);
    EXPECT_FALSE(p->isPole());
    EXPECT_TRUE(p->isSeam());
    p->copyFlags(pole);
    EXPECT_TRUE(p->isPole());
}

TEST(BoundaryUVPointRecord, twinAndMateLinksAreMutual)
{
    kr::Reference<BoundaryUVPoint> a(new BoundaryUVPoint(nullptr));
    kr::Reference<BoundaryUVPoint> b(new BoundaryUVPoint(nullptr));
    kr::Reference<BoundaryUVPoint> c(new BoundaryUVPoint(nullptr));
    a->setTwin(b);
    EXPECT_EQ(b->getTwin(), a.get());
    a->setTwin(nullptr);
    EXPECT_EQ(a->getTwin(), nullptr);
    EXPECT_EQ(b->getTwin(), nullptr);

    // Relinking leaves no one-sided link behind.
    a->setTwin(b);
    // Twins are strictly pairs: when c takes b, a must lose its link, or it would still point at a
    // partner that no longer points back.
    c->setTwin(b);
    EXPECT_EQ(b->getTwin(), c.get());
    EXPECT_EQ(a->getTwin(), nullptr);

    a->setMate(c);
    EXPECT_EQ(c->getMate(), a.get());
    // The link was set from a and is cleared from c, so either end can undo it.
    c->setMate(nullptr);
    EXPECT_EQ(a->getMate(), nullptr);

    // A point that goes away takes its links with it.
    a->setTwin(c);
    // This drops the only counted reference to a. The link held by c must not keep a alive, and
    // must be null afterwards rather than dangling.
    a = nullptr;
    EXPECT_EQ(c->getTwin(), nullptr);
}

TEST(BoundaryUVPointRecord, snapToBoxMovesOnlyNearCoordinates)
{
    const krLinear::Range2d box(Point2(0.0, 0.0), Point2(1.0, 2.0));
    kr::Reference<BoundaryUVPoint> near = boundaryPointAt(0.999, 0.5);
    // Each coordinate is tested by itself: u = 0.999 is 0.001 from the side at 1 and moves, while
    // v = 0.5 is farther than 0.01 from both 0 and 2 and stays.
    near->snapToBox(box, 0.01);
    EXPECT_EQ(near->getUV(), Point2(1.0, 0.5));
    EXPECT_TRUE(near->isSnapped());
    kr::Reference<BoundaryUVPoint> inside = boundaryPointAt(0.5, 0.5);
    inside->snapToBox(box, 0.01);
    EXPECT_EQ(inside->getUV(), Point2(0.5, 0.5));
    EXPECT_FALSE(inside->isSnapped());
    inside->setPosition(krLinear::Point(1.0, 2.0, 3.0));
    EXPECT_EQ(inside->getPoint(), krLinear::Point(1.0, 2.0, 3.0));
}

TEST(BoundaryUVPointGroupChunks, chunksShareEndsAndFollowInsertions)
{
    BoundaryUVPointGroup::PointList points;
    // Both coordinates grow with i, so a chunk's box is spanned by its first and last points:
    // points 7 and 14 give (7, 0.7) to (14, 1.4).
    for (int i = 0; i < 17; ++i)
        points.append(boundaryPointAt(i, 0.1 * i));
    BoundaryUVPointGroup group(8);
    group.build(points);
    ASSERT_EQ(group.getNumChunks(), 3);
    const int expected[3][2] = {{0, 7}, {7, 14}, {14, 16}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(group.getChunkStart(c), expected[c][0]);
        EXPECT_EQ(group.getChunkEnd(c), expected[c][1]);
    }
    EXPECT_DOUBLE_EQ(group.getChunkBox(1).min()[0], 7.0);
    EXPECT_DOUBLE_EQ(group.getChunkBox(1).min()[1], 0.7);
    EXPECT_DOUBLE_EQ(group.getChunkBox(1).max()[0], 14.0);
    EXPECT_DOUBLE_EQ(group.getChunkBox(1).max()[1], 1.4);

    // No rebuild follows. The new point falls inside chunk 0, which grows to indices 0 to 8, and
    // the later chunks shift by one with their points unchanged.
    points.insert(points.begin() + 3, boundaryPointAt(2.5, 0.25));
    EXPECT_EQ(group.getChunkStart(0), 0);
    EXPECT_EQ(group.getChunkEnd(0), 8);
    EXPECT_EQ(group.getChunkStart(1), 8);
    EXPECT_EQ(group.getChunkEnd(1), 15);
    EXPECT_EQ(group.getChunkStart(2), 15);
    EXPECT_EQ(group.getChunkEnd(2), 17);
    EXPECT_EQ(group.getChunkFirstPoint(2), points[15].get());
}

TEST(BoundaryUVPointGroupChunks, pointInLoopUsesTheChunks)
{
    // The unit square, counter-clockwise, closed, with points along its sides.
    BoundaryUVPointGroup::PointList points;
    const Point2 corners[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k) {
            // t stops at 0.75, leaving each corner to the next side, so no point is doubled.
            // Sixteen points plus the closing one make 17, enough for several chunks.
            const double t = k / 4.0;
            points.append(boundaryPointAt(corners[s][0] + t * (corners[s + 1][0] - corners[s][0]),
                                          corners[s][1] + t * (corners[s + 1][1] - corners[s][1])));
        }
    points.append(boundaryPointAt(0.0, 0.0));
    BoundaryUVPointGroup group(8);
    group.build(points);
    // The point at v = 1.0000001 is 1e-7 beyond the top side, within the 1e-6 tolerance, and so
    // counts as on the polygon.
    struct Case {
        Point2 p;
        krGeom::pointPolygonRelation expected;
    } cases[] = {
        {{0.5, 0.5}, krGeom::kPointInsidePolygon},   {{1.5, 0.5}, krGeom::kPointOutsidePolygon},
        {{-0.5, 0.5}, krGeom::kPointOutsidePolygon}, {{0.5, 1.0000001}, krGeom::kPointOnPolygon},
        {{1.0, 0.3}, krGeom::kPointOnPolygon},       {{0.2, -0.2}, krGeom::kPointOutsidePolygon},
    };
    for (const Case& c : cases) {
        krGeom::pointPolygonRelation rel;
        isPointInPolygon(c.p, group, 1e-6, rel);
        EXPECT_EQ(rel, c.expected) << c.p[0] << " " << c.p[1];
    }
    // Without the "on" pass a point on a vertical side is decided by the
    // crossing within the tolerance.
    krGeom::pointPolygonRelation rel;
    isPointInButNotOnPolygon(Point2(1.0, 0.3), group, 1e-6, rel);
    EXPECT_EQ(rel, krGeom::kPointOnPolygon);
}
