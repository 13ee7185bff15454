// Relations of a new stroke to an old one: endpoint mapping, zone entry and
// exit, direction and major strokes.
#include <gtest/gtest.h>

#include "StrokeFitting/StrokeRelation.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;

namespace {

// An old stroke along the x axis from 0 to 100 (11 points, 2D and 3D).
kr::Reference<Stroke> relOldLine()
{
    kr::Reference<Stroke> s(new Stroke());
    kr::vector<Point2> v;
    kr::vector<Point> v3;
    for (int i = 0; i <= 10; ++i) {
        v.append(Point2(10.0 * i, 0));
        v3.append(Point(10.0 * i, 0, 0));
    }
    s->setRawStroke(v, true);
    s->setStroke3D(v3);
    return s;
}

// Lifts the raw points to z = 0, so the 2D and 3D forms have the same number of points and
// matching indices.
kr::Reference<Stroke> relNew(const kr::vector<Point2>& raw)
{
    kr::Reference<Stroke> s(new Stroke());
    s->setRawStroke(raw, true);
    kr::vector<Point> v3;
    for (const Point2& p : raw)
        v3.append(Point(p[0], p[1], 0));
    s->setStroke3D(v3);
    return s;
}

TEST(StrokeRelations, ZoneEntryAndExitAroundTheOldEnds)
{
    kr::Reference<Stroke> old = relOldLine();
    // The first point is 5 away from the old start and so within the radius of 10; the second is
    // already about 21 away. The last point is still about 40 from the old end.
    kr::Reference<Stroke> nw = relNew(stroketest::pts2({{3, 4}, {20, 6}, {40, 6}, {60, 6}}));
    StrokeRelation rel(old, nw, 10.0);
    ASSERT_TRUE(rel.compute());
    const EndpointStrokeRelation *os = nullptr, *oe = nullptr;
    rel.getOldEndpointRelations(os, oe);
    EXPECT_EQ(os->enterID(), -1) << "starts inside the zone round the old start";
    EXPECT_TRUE(os->enteryPntInsideZone());
    EXPECT_EQ(oe->enterID(), -2);
    EXPECT_EQ(oe->exitID(), -2) << "never within r of the old end";
    EXPECT_TRUE(rel.startZoneVisited());
    EXPECT_FALSE(rel.endZoneVisited());
}

TEST(StrokeRelations, WithoutZonesTheDirectionFollowsTheMappedEnds)
{
    kr::Reference<Stroke> old = relOldLine();
    // Both ends stay about 30 from the nearer old end, outside the radius of 10, so no zone can
    // decide the direction. They map to old vertices 7 and then 3, a falling order, which means
    // reversed.
    kr::Reference<Stroke> back = relNew(stroketest::pts2({{70, 5}, {50, 5}, {30, 5}}));
    StrokeRelation rel(old, back, 10.0);
    ASSERT_TRUE(rel.compute());
    EXPECT_FALSE(rel.passStartZone());
    EXPECT_FALSE(rel.passEndZone());
    EXPECT_TRUE(rel.reversed());
    EXPECT_EQ(back->getRawStroke()[0], Point2(30, 5)) << "the new stroke itself was reversed";
    const EndpointStrokeRelation *ns = nullptr, *ne = nullptr;
    rel.getNewEndpointRelations(ns, ne);
    // Old vertices are 10 apart, so after the reversal the start at x = 30 maps to vertex 3 and
    // the end at x = 70 to vertex 7.
    EXPECT_EQ(ns->vertID(), 3);
    EXPECT_EQ(ne->vertID(), 7);

    kr::Reference<Stroke> fwd = relNew(stroketest::pts2({{30, 5}, {50, 5}, {70, 5}}));
    StrokeRelation same(old, fwd, 10.0);
    ASSERT_TRUE(same.compute());
    EXPECT_FALSE(same.reversed());
    EXPECT_FALSE(same.extendStart());
    EXPECT_FALSE(same.extendEnd());
}

TEST(StrokeRelations, ExtendingBeyondTheOldEnd)
{
    kr::Reference<Stroke> old = relOldLine();
    // Only (100, 3) lies within 10 of the old end; its neighbours at x = 80 and x = 120 are about
    // 20 away. The stroke thus crosses the zone boundary once inwards and once outwards.
    kr::Reference<Stroke> ext = relNew(stroketest::pts2({{60, 3}, {80, 3}, {100, 3}, {120, 3}, {140, 3}}));
    StrokeRelation rel(old, ext, 10.0);
    ASSERT_TRUE(rel.compute());
    EXPECT_FALSE(rel.reversed());
    EXPECT_TRUE(rel.endZoneVisited());
    const EndpointStrokeRelation *os = nullptr, *oe = nullptr;
    rel.getOldEndpointRelations(os, oe);
    EXPECT_TRUE(oe->pierceEnterBoundary());
    EXPECT_TRUE(oe->pierceExitBoundary(ext->getRawStroke().size()));
    // The x difference of 40 is that between the two outer neighbours, 120 - 80.
    EXPECT_NEAR(oe->pierceDir()[0], 40.0, 1e-12);
}

TEST(StrokeRelations, NearestVertexAndMajorStrokes)
{
    EndpointStrokeRelation r;
    r.m_vertID = 4;
    r.m_paramOnSegment = 0.5;
    EXPECT_EQ(r.nearestVertID(), 4) << "exactly half-way: the earlier vertex";
    r.m_paramOnSegment = 0.51;
    EXPECT_EQ(r.nearestVertID(), 5);
    // On the same vertex the parameter decides, and equal positions do not count as after.
    EXPECT_TRUE(StrokeRelation::isAfter(3, 0.2, 3, 0.1));
    EXPECT_FALSE(StrokeRelation::isAfter(3, 0.1, 3, 0.1));

    kr::Reference<Stroke> old = relOldLine();
    // The new stroke is 50 long and the old one 100, so the two factors below put the length limit
    // at 60 and at 40.
    kr::Reference<Stroke> shortNew = relNew(stroketest::pts2({{10, 50}, {60, 50}}));
    StrokeRelation rel(old, shortNew, 10.0);
    ASSERT_TRUE(rel.compute());
    EXPECT_FALSE(rel.isMajorStroke(0.6)) << "50 is below 0.6 x 100";
    EXPECT_TRUE(rel.isMajorStroke(0.4)) << "its end lies far from the old stroke";

    const auto poly = stroketest::pts2({{0, 0}, {10, 0}, {20, 0}});
    // The result is 1 near the first point, 2 near the last, 0 near the polyline between them, and
    // -1 when the point is too far away or the polyline is empty.
    EXPECT_EQ(StrokeRelation::locationFlag(Point2(0.5, 0), poly, 1.0, 1.0), 1);
    EXPECT_EQ(StrokeRelation::locationFlag(Point2(19.5, 0), poly, 1.0, 1.0), 2);
    EXPECT_EQ(StrokeRelation::locationFlag(Point2(10, 0.5), poly, 1.0, 1.0), 0);
    EXPECT_EQ(StrokeRelation::locationFlag(Point2(10, 5), poly, 1.0, 1.0), -1);
    EXPECT_EQ(StrokeRelation::locationFlag(Point2(10, 5), kr::vector<Point2>(), 1.0, 1.0), -1);
}

} // namespace
