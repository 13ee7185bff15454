#include <gtest/gtest.h>

#include "GeometryDefinitions/Polyline.h"

using namespace krGeom;
using krLinear::Point;
using krLinear::Point2;

namespace {

Polyline2d square(bool anticlockwise)
{
    Point2 p[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    if (!anticlockwise)
        std::swap(p[1], p[3]);
    Polyline2d s;
    s.initializeUniform(5, p);
    return s;
}

}  // namespace

TEST(Polyline, ArcLengthEvaluationAndLengths)
{
    const Point pts[3] = {{0, 0, 0}, {3, 4, 0}, {3, 10, 0}};
    Polyline p;
    p.initializeArcLength(3, pts);
    EXPECT_EQ(p.getVertex(0).t, 0.0);
    EXPECT_EQ(p.getVertex(1).t, 5.0);
    EXPECT_EQ(p.getVertex(2).t, 11.0);
    const Point at8 = p.eval(8.0);
    EXPECT_DOUBLE_EQ(at8[0], 3.0);
    EXPECT_DOUBLE_EQ(at8[1], 7.0);
    EXPECT_DOUBLE_EQ(p.getLength(2.5, 8.0), 5.5);
    EXPECT_DOUBLE_EQ(p.getLength(), 11.0);
    EXPECT_DOUBLE_EQ(p.getLength(1, 2), 6.0);
    EXPECT_EQ(p.getLength(2, 1), 0.0);
    EXPECT_EQ(p.getDomain().min(), 0.0);
    EXPECT_EQ(p.getDomain().max(), 11.0);
    // Outside the domain evaluation clamps to the ends.
    EXPECT_EQ(p.eval(-1.0), pts[0]);
    EXPECT_EQ(p.eval(20.0), pts[2]);
    // The same in 2D.
    const Point2 q[3] = {{0, 0}, {3, 4}, {3, 10}};
    Polyline2d p2;
    p2.initializeArcLength(3, q);
    EXPECT_DOUBLE_EQ(p2.eval(8.0)[1], 7.0);
    EXPECT_DOUBLE_EQ(p2.getLength(2.5, 8.0), 5.5);
    EXPECT_DOUBLE_EQ(p2.getLength(0.0, 11.0), 11.0);
}

TEST(Polyline, SpansAndInterpolants)
{
    const Point pts[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    Polyline p;
    p.initializeUniform(4, pts);
    struct Case {
        double t;
        int span;
    } cases[] = {{-5.0, 0}, {0.0, 0}, {0.5, 0}, {1.0, 1}, {1.99, 1}, {2.0, 2}, {2.5, 2}, {3.0, 2}, {7.0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(p.findSpan(c.t), c.span) << c.t;
    int span = -1;
    double a = 0, b = 0;
    p.getInterpolants(4.0, span, a, b);
    EXPECT_EQ(span, 2);
    EXPECT_DOUBLE_EQ(b, 2.0);
    EXPECT_DOUBLE_EQ(a, -1.0);
    p.getInterpolants(1.25, span, a, b);
    EXPECT_EQ(span, 1);
    EXPECT_DOUBLE_EQ(b, 0.25);
    EXPECT_DOUBLE_EQ(a, 0.75);
}

TEST(Polyline, ExplicitParametersAndInitializers)
{
    const Point pts[3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    const double params[3] = {10, 12, 20};
    Polyline p(3, pts, params);
    EXPECT_EQ(p.getDomain().min(), 10.0);
    EXPECT_DOUBLE_EQ(p.eval(16.0)[1], 1.0);
    kr::vector<Point> vp{pts[0], pts[1], pts[2]};
    kr::vector<double> vt{10, 12, 20};
    Polyline q(vp, vt);
    EXPECT_EQ(q.getNumVertices(), 3);
    EXPECT_EQ(q.getVertex(2).t, 20.0);
    Polyline::vertex vs[2] = {{Point(1, 1, 1), 0.0}, {Point(2, 2, 2), 1.0}};
    q.initialize(2, vs);
    EXPECT_EQ(q.getNumVertices(), 2);
    EXPECT_EQ(q.getVertex(1).point, Point(2, 2, 2));
    // Every initializer drops the caches, even with no points.
    EXPECT_FALSE(q.getBoundingBox().isUnbounded());
    q.initializeArcLength(0, nullptr);
    EXPECT_EQ(q.getNumVertices(), 0);
    EXPECT_TRUE(q.getBoundingBox().isUnbounded());
    EXPECT_FALSE(q.getClosed());
}

TEST(Polyline, BoxAndClosedAreCachedUntilModified)
{
    const Point one[1] = {{1, 2, 3}};
    Polyline single;
    single.initializeUniform(1, one);
    EXPECT_TRUE(single.getClosed());  // one vertex is its own end

    const Point pts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    Polyline p;
    p.initializeUniform(3, pts);
    EXPECT_TRUE(p.getClosed());
    EXPECT_EQ(p.getBoundingBox().max()[0], 1.0);
    // A write through getVertex does not drop the caches by itself.
    p.getVertex(2).point = Point(5, 0, 0);
    EXPECT_TRUE(p.getClosed());
    EXPECT_EQ(p.getBoundingBox().max()[0], 1.0);
    p.modified();
    EXPECT_FALSE(p.getClosed());
    EXPECT_EQ(p.getBoundingBox().max()[0], 5.0);
}

TEST(Polyline, CopyAssignAndSwap)
{
    const Point a[2] = {{0, 0, 0}, {1, 0, 0}};
    const Point b[3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    Polyline p, q;
    p.initializeUniform(2, a);
    q.initializeUniform(3, b);
    p.getBoundingBox();
    Polyline c(p);
    EXPECT_EQ(c.getNumVertices(), 2);
    EXPECT_EQ(c.refs(), 0);
    c = q;
    EXPECT_EQ(c.getNumVertices(), 3);
    p.swap(q);
    EXPECT_EQ(p.getNumVertices(), 3);
    EXPECT_EQ(q.getNumVertices(), 2);
    EXPECT_EQ(p.getBoundingBox().max()[1], 2.0);
    p.swap(p);
    EXPECT_EQ(p.getNumVertices(), 3);
}

TEST(Polyline2d, TurningOrderAndConvexity)
{
    Polyline2d ccw = square(true);
    EXPECT_EQ(ccw.getOrder(), Polyline2d::kOrderNone);  // nothing computed yet
    EXPECT_TRUE(ccw.getClosed());
    EXPECT_TRUE(ccw.isCounterClockwise());
    EXPECT_TRUE(ccw.isConvex());

    Polyline2d cw = square(false);
    EXPECT_TRUE(cw.getClosed());
    EXPECT_TRUE(cw.isClockwise());
    EXPECT_TRUE(cw.isConvex());

    // Open and clockwise: not convex.
    const Point2 open[3] = {{0, 0}, {0, 1}, {1, 1}};
    Polyline2d right;
    right.initializeUniform(3, open);
    EXPECT_FALSE(right.getClosed());
    EXPECT_TRUE(right.isClockwise());
    EXPECT_FALSE(right.isConvex());

    // Left then right: mixed.
    const Point2 l[4] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    Polyline2d mixed;
    mixed.initializeUniform(4, l);
    mixed.getClosed();
    EXPECT_EQ(mixed.getOrder(), Polyline2d::kOrderMixed);
    EXPECT_FALSE(mixed.isConvex());

    // Collinear corners do not count.
    const Point2 line[3] = {{0, 0}, {1, 0}, {2, 0}};
    Polyline2d straight;
    straight.initializeUniform(3, line);
    straight.getClosed();
    EXPECT_EQ(straight.getOrder(), Polyline2d::kOrderNone);
}

TEST(Polyline2d, ClosedNeedsThreeVertices)
{
    const Point2 two[2] = {{1, 1}, {1, 1}};
    Polyline2d p;
    p.initializeUniform(2, two);
    EXPECT_FALSE(p.getClosed());
    const Point2 three[3] = {{1, 1}, {2, 1}, {1, 1}};
    p.initializeUniform(3, three);
    EXPECT_TRUE(p.getClosed());
}

TEST(Polyline2d, CopyStartsWithoutOrder)
{
    Polyline2d s = square(true);
    s.getClosed();
    ASSERT_EQ(s.getOrder(), Polyline2d::kCounterClockwise);
    Polyline2d copy(s);
    EXPECT_EQ(copy.getOrder(), Polyline2d::kOrderNone);
    copy.getBoundingBox();  // the box came with the copy: no rebuild
    EXPECT_EQ(copy.getOrder(), Polyline2d::kOrderNone);
    EXPECT_TRUE(copy.getClosed());
    EXPECT_EQ(copy.getOrder(), Polyline2d::kCounterClockwise);
    // Assignment copies the order.
    Polyline2d assigned;
    assigned = s;
    EXPECT_EQ(assigned.getOrder(), Polyline2d::kCounterClockwise);
    assigned = *&assigned;  // self-assignment, on purpose
    EXPECT_EQ(assigned.getNumVertices(), 5);
}

TEST(Polyline2d, AppendVertex)
{
    Polyline2d p;
    const Point2 pts[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Point2& q : pts)
        p.appendVertex(q);
    ASSERT_EQ(p.getNumVertices(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.getVertex(i).t, double(i));
    p.appendVertex(Point2(1, 1));  // equal to vertex 2
    EXPECT_EQ(p.getNumVertices(), 4);
    p.appendVertex(Point2(0, 1));  // equal to the last vertex
    EXPECT_EQ(p.getNumVertices(), 4);
    p.appendVertex(Point2(0, 0));  // back to the start closes the outline
    EXPECT_EQ(p.getNumVertices(), 5);
    EXPECT_EQ(p.getLastVertex().t, 4.0);
    EXPECT_TRUE(p.getClosed());

    Polyline2d single;
    single.appendVertex(Point2(3, 3));
    single.appendVertex(Point2(3, 3));  // vertex 0 is also the last
    EXPECT_EQ(single.getNumVertices(), 1);
    EXPECT_EQ(single.getFirstVertex().t, 0.0);
}

TEST(Polyline2d, MakeUniformKeepsPoints)
{
    const Point2 pts[3] = {{0, 0}, {3, 4}, {3, 10}};
    Polyline2d p;
    p.initializeArcLength(3, pts);
    p.makeUniform();
    EXPECT_EQ(p.getVertex(2).t, 2.0);
    EXPECT_EQ(p.getVertex(1).point, pts[1]);
}

TEST(LineStrips, OffsetsAddAndSize)
{
    LineStrips a;
    a.points.resize(5);
    a.lengths.resize(2);
    a.lengths[0] = 2;
    a.lengths[1] = 3;
    a.computeOffsets();
    ASSERT_EQ(a.offsets.size(), 2);
    EXPECT_EQ(a.offsets[0], 0);
    EXPECT_EQ(a.offsets[1], 2);

    LineStrips b;
    b.points.resize(4);
    b.lengths.resize(1);
    b.lengths[0] = 4;
    b.computeOffsets();
    a.add(b);
    EXPECT_EQ(a.points.size(), 9);
    ASSERT_EQ(a.offsets.size(), 3);
    EXPECT_EQ(a.offsets[2], 0);  // still counted from b's first point
    a.computeOffsets();
    EXPECT_EQ(a.offsets[2], 5);
    EXPECT_EQ(a.getSizeInBytes(), 9 * 12 + 3 * 4 + 3 * 4 + int32_t(sizeof(LineStrips)));

    a.add(a);
    EXPECT_EQ(a.points.size(), 18);
    EXPECT_EQ(a.lengths.size(), 6);

    LineStrips c(b);
    EXPECT_EQ(c.points.size(), 4);
    c.swap(a);
    EXPECT_EQ(c.points.size(), 18);
    EXPECT_EQ(a.points.size(), 4);
}
