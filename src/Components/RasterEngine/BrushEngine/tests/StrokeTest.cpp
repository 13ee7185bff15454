/*
 * Checks the stroke classes, the symmetry maths and the pressure filter by feeding in a few points
 * or raw readings and comparing the results with fixed values. Strokes are observed through small
 * subclasses: one records what a compound stroke hands down to it, one leaves its queue undrained
 * so that the order can be seen, and one makes recognisable points for the fan-out. Several tests
 * keep changing settings on one object, so their statements depend on the ones before them and
 * can't be reordered freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "RasterEngine/BrushEngine/PressureFilter.h"
#include "RasterEngine/BrushEngine/Stroke.h"
#include "RasterEngine/BrushEngine/Symmetry.h"

namespace {

// Records the points it receives; answers a fixed value.
class RecordingStroke : public Stroke {
public:
    // A nonzero answer lets a test see where a compound stroke stops. The counter belongs to the
    // caller and must outlive the stroke; null means that deaths aren't counted.
    RecordingStroke(int answer, int* deaths) : answer_(answer), deaths_(deaths) {}
    ~RecordingStroke() override
    {
        if (deaths_)
            ++*deaths_;
    }
    int add_point(float x, float y, float r, float o, float s, float a) override
    {
        points.push_back(StrokePoint(x, y, r, o, s, a));
        return answer_;
    }
    int update() override
    {
        ++updates;
        return answer_;
    }
    kr::vector<StrokePoint> points;
    int updates = 0;

private:
    int answer_;
    int* deaths_;
};

// The queue alone: nothing drains it on update.
class QueueStroke : public SimpleStroke {
public:
    int update() override { return 0; }
};

// Turns one point into three at x, x + 1 and x + 2, so that the x a child receives tells which of
// the points it was given.
class DoublingStroke : public CompoundStroke {
protected:
    kr::vector<StrokePoint> generatePoints(const StrokePoint& p) override
    {
        kr::vector<StrokePoint> out;
        for (int i = 0; i < 3; ++i) {
            StrokePoint q = p;
            q.x += float(i);
            out.push_back(q);
        }
        return out;
    }
};

}  // namespace

TEST(Strokes, PointsQueueFirstInFirstOut)
{
    const StrokePoint def;
    EXPECT_EQ(0, def.x);
    EXPECT_EQ(1, def.radius);
    EXPECT_EQ(1, def.angle);

    QueueStroke s;
    StrokePoint p(7, 7, 7, 7, 7, 7);
    // Peeking at or taking from an empty queue returns false and leaves the caller's point as it
    // was, which is why x is still 7.
    EXPECT_FALSE(s.peek_point(p));
    EXPECT_FALSE(s.get_point(p));
    EXPECT_EQ(7, p.x);
    EXPECT_EQ(0, s.add_point(1, 2, 3, 0.5f, 1, 0));
    s.add_point(4, 5, 6, 0.25f, 1, 0);
    s.add_point(7, 8, 9, 1, 1, 0);
    EXPECT_EQ(3, s.peek_points().size());
    EXPECT_EQ(3, s.num_points());
    ASSERT_TRUE(s.peek_point(p));
    EXPECT_EQ(1, p.x);
    ASSERT_TRUE(s.get_point(p));
    EXPECT_EQ(1, p.x);
    ASSERT_TRUE(s.get_point(p));
    EXPECT_EQ(4, p.x);
    // Long runs keep their order while taken points are dropped.
    for (int i = 0; i < 100; ++i) {
        // The point with x 7 is still queued here, so each turn takes the point added one turn
        // earlier: 7 at i = 0, then 10 at i = 1.
        s.add_point(float(10 + i), 0, 1, 1, 1, 0);
        ASSERT_TRUE(s.get_point(p));
        EXPECT_EQ(i == 0 ? 7.0f : float(9 + i), p.x);
    }
    EXPECT_EQ(1, s.num_points());
    QueueStroke copy(s);
    EXPECT_EQ(1, copy.num_points());
}

TEST(Strokes, CompoundStrokesFanOutAndStopAtAnAnswer)
{
    // Without children nothing can answer, so both calls give 0.
    DoublingStroke empty;
    EXPECT_EQ(0, empty.add_point(1, 1, 1, 1, 1, 1));
    EXPECT_EQ(0, empty.update());

    int deaths = 0;
    {
        DoublingStroke c;
        auto* a = new RecordingStroke(0, &deaths);
        auto* b = new RecordingStroke(5, &deaths);
        auto* d = new RecordingStroke(0, &deaths);
        kr::list<Stroke*> children{a, b, d};
        c.set_strokes(children);
        // Child a gets the first point and answers 0, so b gets the second and answers 5. That
        // ends the round before d is reached, and 5 becomes the result; update stops in the same
        // way.
        EXPECT_EQ(5, c.add_point(10, 0, 1, 1, 1, 1));
        ASSERT_EQ(1, a->points.size());
        EXPECT_EQ(10, a->points[0].x);
        ASSERT_EQ(1, b->points.size());
        EXPECT_EQ(11, b->points[0].x);
        EXPECT_EQ(0, d->points.size());
        EXPECT_EQ(5, c.update());
        EXPECT_EQ(1, a->updates);
        EXPECT_EQ(0, d->updates);
    }
    // The compound stroke owns its children: leaving the scope deletes all three, including d,
    // which never got a point.
    EXPECT_EQ(3, deaths);
}

TEST(Strokes, SymmetryImages)
{
    Symmetry mirror;
    mirror.mirror = 1;
    // The axis is the vertical line x = 0, so (3, 5) lands on (-3, 5). The original point stays
    // first in the result and the image follows it.
    mirror.x1 = 0, mirror.y1 = 0, mirror.x2 = 0, mirror.y2 = 10;
    mirror.count = 0;
    mirror.enabled = true;
    kr::vector<StrokePoint> m = mirror.apply(StrokePoint(3, 5, 2, 0.5f, 1, 40));
    ASSERT_EQ(2, m.size());
    EXPECT_FLOAT_EQ(-3, m[1].x);
    EXPECT_FLOAT_EQ(5, m[1].y);
    EXPECT_EQ(40, m[1].angle);
    EXPECT_EQ(2, mirror.numImages());

    // A slanted axis: y = x maps (3, 1) to (1, 3).
    mirror.x2 = 5, mirror.y2 = 5;
    m = mirror.apply(StrokePoint(3, 1, 1, 1, 1, 0));
    EXPECT_NEAR(1, m[1].x, 1e-5);
    EXPECT_NEAR(3, m[1].y, 1e-5);

    Symmetry rot;
    rot.mirror = 0;
    // With mirroring off, (x1, y1) is the centre of rotation. Four images are 90 degrees apart,
    // and the brush angle turns with the position: 30, 120, 210, 300.
    rot.x1 = 10, rot.y1 = 10, rot.x2 = 0, rot.y2 = 0;
    rot.count = 4;
    rot.enabled = true;
    const kr::vector<StrokePoint> r = rot.apply(StrokePoint(20, 10, 3, 1, 1, 30));
    ASSERT_EQ(4, r.size());
    const float angles[4] = {30, 120, 210, 300};
    const float xs[4] = {20, 10, 0, 10}, ys[4] = {10, 20, 10, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(xs[i], r[i].x, 1e-4);
        EXPECT_NEAR(ys[i], r[i].y, 1e-4);
        EXPECT_FLOAT_EQ(angles[i], r[i].angle);
        EXPECT_EQ(3, r[i].radius);
    }
    rot.count = 1;
    EXPECT_EQ(1, rot.apply(StrokePoint()).size());
    rot.count = 0;
    EXPECT_EQ(0, rot.apply(StrokePoint()).size());
    rot.enabled = false;
    rot.count = 4;
    // The enabled flag counts for numImages but not for apply, which still makes four points.
    EXPECT_EQ(1, rot.numImages());
    EXPECT_EQ(4, rot.apply(StrokePoint()).size());
    rot.translate(5, -2);
    EXPECT_EQ(15, rot.x1);
    EXPECT_EQ(8, rot.y1);
    EXPECT_EQ(5, rot.x2);
    EXPECT_EQ(-2, rot.y2);

    // A mirror axis of no direction reflects about its point instead of
    // producing NaN.
    mirror.x1 = mirror.x2 = 1;
    mirror.y1 = mirror.y2 = 1;
    // Reflection about the point (1, 1) gives 2 * 1 - 3 = -1 and 2 * 1 - 5 = -3.
    m = mirror.apply(StrokePoint(3, 5, 1, 1, 1, 0));
    EXPECT_FLOAT_EQ(-1, m[1].x);
    EXPECT_FLOAT_EQ(-3, m[1].y);

    // The symmetry stroke hands each child its image.
    SymmetryStroke ss(rot);
    auto* a = new RecordingStroke(0, nullptr);
    auto* b = new RecordingStroke(0, nullptr);
    kr::list<Stroke*> kids{a, b};
    ss.set_strokes(kids);
    // The centre was moved to (15, 8) above. The second child gets the image turned by 90 degrees,
    // so the offset (10, 0) becomes (0, 10) and the point (15, 18).
    ss.add_point(25, 8, 1, 1, 1, 0);
    ASSERT_EQ(1, b->points.size());
    EXPECT_NEAR(15, b->points[0].x, 1e-4);
    EXPECT_NEAR(18, b->points[0].y, 1e-4);
}

TEST(PressureFilter, DefaultsShapeAndSmoothReadings)
{
    TpressureFilter f(0, 1024);
    // Each reading closes 80 percent of the remaining gap to full pressure: 0.8, then 0.8 + 0.8 *
    // 0.2 = 0.96, then 0.992.
    const float first = f.getFilteredValue(1024), second = f.getFilteredValue(1024), third = f.getFilteredValue(1024);
    EXPECT_NEAR(0.8f, first, 1e-6);
    EXPECT_NEAR(0.96f, second, 1e-6);
    EXPECT_NEAR(0.992f, third, 1e-6);
    f.initialCachedValue();
    // A linear curve would give 0.8 * 0.5 = 0.4 here, so the expected 0.124 shows that the default
    // curve holds middle readings down.
    EXPECT_NEAR(0.124f, f.getFilteredValue(512), 0.002);
    EXPECT_EQ(0.0f, f.getFilteredValue(0));
    // Readings outside the range are clamped.
    EXPECT_NEAR(0.8f, f.getFilteredValue(5000), 1e-6);
    f.initialCachedValue();
    EXPECT_EQ(0.0f, f.getFilteredValue(-20));

    // An empty range can't be scaled, so the filter falls back to a maximum of 1024.
    TpressureFilter same(300, 300);
    EXPECT_NEAR(0.8f, same.getFilteredValue(1024), 1e-6);
    EXPECT_EQ(1024, same.maxRaw());
}

TEST(PressureFilter, SettingsAreBoundedAndRangesChecked)
{
    TpressureFilter f(0, 1024);
    // A threshold of 2 yields 0.15, whereas 1 and 0 are pulled in to the nearest permitted value.
    f.setThreshold(2);
    EXPECT_FLOAT_EQ(0.15f, f.threshold());
    f.setThreshold(1);
    EXPECT_FLOAT_EQ(1.0f - 1.0f / 1024, f.threshold());
    f.setThreshold(0);
    EXPECT_FLOAT_EQ(3.0f / 1024, f.threshold());
    f.setResponsiveness(1);
    EXPECT_FLOAT_EQ(0.95f, f.responsiveness());
    f.setResponsiveness(-1);
    EXPECT_FLOAT_EQ(0.0f, f.responsiveness());
    // NaN ends up at the upper bound instead of spreading into later readings.
    f.setResponsiveness(std::nanf(""));
    EXPECT_FLOAT_EQ(0.95f, f.responsiveness());

    // A two-level device reaches full pressure; a reversed range is read the
    // other way round; copies keep their own curve.
    TpressureFilter two(0, 1);
    // Responsiveness 0 turns smoothing off, so the very first reading shows the curve's own value.
    two.setResponsiveness(0);
    EXPECT_FLOAT_EQ(1.0f, two.getFilteredValue(1));
    EXPECT_FLOAT_EQ(0.0f, two.getFilteredValue(0));
    TpressureFilter reversed(1024, 0);
    reversed.setResponsiveness(0);
    EXPECT_FLOAT_EQ(1.0f, reversed.getFilteredValue(1024));
    TpressureFilter copy(reversed);
    EXPECT_FLOAT_EQ(1.0f, copy.getFilteredValue(1024));
    copy = two;
    EXPECT_FLOAT_EQ(1.0f, copy.getFilteredValue(1));
}
