/*
 * Checks how StampStroke turns pen points into dabs: their spacing, radius ramps, rotation,
 * snapping, smear, jitter, feedback batches and the bleeding of a resting pen. A typical test
 * queues points with add_point, calls update and reads the dabs that StrokeTestPainter recorded
 * instead of painting. The stroke changes the stamp it was given as it goes, so the painter copies
 * the stamp's state for each dab. Some tests close the stroke's scope before their last checks,
 * because ending a stroke has effects of its own. The last test paints real pixels through
 * PaintOps and compares a checksum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BrushTestImages.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/StampImpl.h"
#include "RasterEngine/BrushEngine/StampStroke.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

// Records every stamp the painter is asked for, with the stamp's state.
class StrokeTestPainter : public PaintOps {
public:
    StrokeTestPainter() : PaintOps(brushTestRgba(4, 4), 0) {}
    int set_stamp(kr::Reference<Stamp> s) override
    {
        // Must happen before any drawing: both draw_stamps overloads read the stamp through this
        // reference.
        stamp = s;
        return 1;
    }
    int draw_stamps(XYStream& pts, float (*)()) override
    {
        ilXYobj p;
        // The stamp is read after next() has delivered a point, because its radius can differ from
        // dab to dab; one reading before the loop would miss the ramp inside a segment.
        while (pts.next(p)) {
            int ox = 0, oy = 0;
            stamp->get_source_offset(ox, oy);
            dabs.push_back({p.x, p.y, stamp->get_radius(), stamp->get_angle(), float(ox), float(oy)});
        }
        return answer;
    }
    int draw_stamps(const ilXYobj* p, int n, float (*)()) override
    {
        // This overload records a source offset of 0, so a nonzero srcX shows that the dab came
        // through the stream overload.
        for (int i = 0; i < n; ++i)
            dabs.push_back({p[i].x, p[i].y, stamp->get_radius(), stamp->get_angle(), 0, 0});
        return answer;
    }
    struct Dab {
        float x, y, radius, angle, srcX, srcY;
    };
    kr::Reference<Stamp> stamp;
    std::vector<Dab> dabs;
    // Returned by both overloads: 0 lets the stroke go on, a negative value makes update stop and
    // return it.
    int answer = 0;
};

kr::Reference<Stamp> strokeTestStamp(float radius, float squish = 1)
{
    kr::Reference<Stamp> s(new Stamp);
    s->set_radius(radius);
    s->set_squish(squish);
    return s;
}

// The feedback callback is a plain function pointer without a context argument, so the batch sizes
// are collected in a global, which a test must clear before use.
std::vector<int> g_strokeFeedbackCalls;
void strokeTestFeedback(int n, StrokeFeedbackPoint*) { g_strokeFeedbackCalls.push_back(n); }

// Replaces the host's timers with two logs. The callback passed to start is never called, so a
// test has to fire the timeout and the bleed steps by hand.
struct StrokeTestTimers {
    static std::vector<int>& started()
    {
        static std::vector<int> v;
        return v;
    }
    static std::vector<int>& stopped()
    {
        static std::vector<int> v;
        return v;
    }
    static int start(int interval, void (*)(void*), void*)
    {
        started().push_back(interval);
        // The id is the number of timers started since the last clear, so the first is 1 and 0 is
        // never handed out.
        return int(started().size());
    }
    static void stop(int id) { stopped().push_back(id); }
};

// FNV-1a hash over the area's pixels, four bytes each from the low one up. Every byte is mixed in
// before the next multiplication, so the result depends on the order of the pixels as well as on
// their values.
uint32_t strokeTestChecksum(ilImage* img, const ilTile& area)
{
    std::vector<uint32_t> px(size_t(area.nx) * size_t(area.ny));
    EXPECT_EQ(img->getTile(area.x, area.y, area.nx, area.ny, px.data()), ilStatusOk);
    uint32_t h = 2166136261u;
    for (uint32_t v : px)
        for (int b = 0; b < 4; ++b) {
            h ^= (v >> (8 * b)) & 0xFF;
            h *= 16777619u;
        }
    return h;
}

}  // namespace

TEST(StampStroke, SpacingFollowsTheStampSize)
{
    StrokeTestPainter painter;
    StampStroke::Parms parms;
    // Radius 10 gives 10 * 53.75 * 0.6875 * 0.01, about 3.7 pixels, and radius 40 gives 12. Radius
    // 0.5 gives 0.39; with the multiplier at 0.1 that would be 0.039, so the third case meets the
    // lower limit of 0.125.
    struct Case {
        float radius, squish;
        double multiplier;
        float spacing;
    } cases[] = {
        {10, 1, 1, 10 * (75 - 8.95f * 2.37467f) * (0.5f + 6 * 0.03125f) * 0.01f},
        {0.5f, 1, 1, 1.05f * 75 * 0.5f * 0.01f},
        {0.5f, 1, 0.1, 0.125f},
        {40, 1, 1, 40 * 30 * 0.01f},
        // Squish 1.5 counts like 0.5: a quarter of the radius.
        {40, 1.5f, 1, 10 * (75 - 8.95f * 2.37467f) * (0.5f + 6 * 0.03125f) * 0.01f},
    };
    for (const Case& c : cases) {
        parms.spacing = c.multiplier;
        kr::Reference<Stamp> s = strokeTestStamp(c.radius, c.squish);
        StampStroke stroke(&painter, s.get(), parms, nullptr);
        EXPECT_NEAR(stroke.spacingDistance(), c.spacing, 1e-3) << c.radius;
    }
    // Compares the table's own formulas with plain numbers, so that a slip in a formula does not
    // go unnoticed.
    EXPECT_NEAR(cases[0].spacing, 3.7f, 0.05f);
    EXPECT_NEAR(cases[1].spacing, 0.39f, 0.01f);
}

TEST(StampStroke, FirstPointPlacesLaterPointsDrawWithRamps)
{
    StrokeTestPainter painter;
    kr::Reference<Stamp> s = strokeTestStamp(10);
    StampStroke stroke(&painter, s.get(), StampStroke::Parms(), nullptr);
    // The third argument is the radius and the last one the base angle. A single point has no
    // segment to draw along, so the first dabs appear with the second point.
    stroke.add_point(0, 0, 10, 1, 1, 0);
    EXPECT_EQ(stroke.update(), 0);
    EXPECT_TRUE(painter.dabs.empty());
    stroke.add_point(40, 0, 20, 1, 1, 0);
    EXPECT_EQ(stroke.update(), 0);
    ASSERT_GT(painter.dabs.size(), 4u);
    for (size_t i = 1; i < painter.dabs.size(); ++i) {
        // Halfway, at x = 20, the radius should be 15. Rounding to eighths shifts it by at most
        // 0.0625, well inside the tolerance.
        const auto& d = painter.dabs[i];
        // Radius grows with the fraction of the segment, to within the
        // stamp's eighth-pixel steps.
        EXPECT_NEAR(d.radius, 10 + 10 * d.x / 40, 0.2f) << i;
        EXPECT_GT(d.x, painter.dabs[i - 1].x);
    }
    // The stamp keeps the radius of the last dab instead of going back to 10, so code that reuses
    // a stamp after a stroke has to set its radius again.
    EXPECT_EQ(s->get_radius(), painter.dabs.back().radius);
}

TEST(StampStroke, WithoutPainterPointsAreConsumed)
{
    kr::Reference<Stamp> s = strokeTestStamp(4);
    StampStroke stroke(nullptr, s.get(), StampStroke::Parms(), nullptr);
    stroke.add_point(0, 0, 4, 1, 1, 0);
    stroke.add_point(10, 0, 4, 1, 1, 0);
    // A null painter is no error: update still returns 0 and empties the queue, so points do not
    // pile up.
    EXPECT_EQ(stroke.update(), 0);
    EXPECT_EQ(stroke.num_points(), 0);
}

TEST(StampStroke, PainterFailureStopsTheUpdate)
{
    StrokeTestPainter painter;
    painter.answer = -1;
    kr::Reference<Stamp> s = strokeTestStamp(4);
    StampStroke stroke(&painter, s.get(), StampStroke::Parms(), nullptr);
    stroke.add_point(0, 0, 4, 1, 1, 0);
    stroke.add_point(10, 0, 4, 1, 1, 0);
    stroke.add_point(20, 0, 4, 1, 1, 0);
    EXPECT_EQ(stroke.update(), -1);
    // The segment that failed has used up its end point too; only the point at x = 20 is still
    // queued.
    EXPECT_EQ(stroke.num_points(), 1);
}

TEST(StampStroke, RotationSnapAndSmear)
{
    StrokeTestPainter painter;
    kr::Reference<Stamp> s = strokeTestStamp(4);
    StampStroke::Parms parms;
    parms.rotateToStroke = true;
    parms.snapOffset = 1;
    parms.smear = true;
    {
        // The inner scope ends the stroke before the stamp's angle is read. The stamp began at
        // angle 0, so the 30 found afterwards is the base angle of the points.
        StampStroke stroke(&painter, s.get(), parms, nullptr);
        stroke.add_point(0, 0, 4, 1, 1, 30);
        stroke.add_point(20, 0, 4, 1, 1, 30);
        stroke.update();
        ASSERT_FALSE(painter.dabs.empty());
        for (const auto& d : painter.dabs) {
            EXPECT_FLOAT_EQ(d.angle, 300.0f);  // 30 + 270
            EXPECT_FLOAT_EQ(d.y, 4.0f);        // a radius along the normal (0, 1)
            // The source offset points backwards, against the stroke's +x direction.
            EXPECT_EQ(d.srcX, -1.0f);
            EXPECT_EQ(d.srcY, 0.0f);
        }
    }
    // The stamp's angle is given back at the end.
    EXPECT_FLOAT_EQ(s->get_angle(), 30.0f);

    // Along +y the angle wraps to the base angle.
    painter.dabs.clear();
    parms.snapOffset = 0;
    StampStroke up(&painter, s.get(), parms, nullptr);
    up.add_point(0, 0, 4, 1, 1, 30);
    up.add_point(0, 20, 4, 1, 1, 30);
    up.update();
    ASSERT_FALSE(painter.dabs.empty());
    // Along +x the added turn was 270 degrees; a direction of +y adds another 90, and 30 + 360
    // wraps to 30.
    EXPECT_FLOAT_EQ(painter.dabs[1].angle, 30.0f);
}

TEST(StampStroke, SnapOffsetMeetsTheEllipseEdge)
{
    struct Case {
        float vx, vy, offset, radius, squish, angle, ex, ey;
    } cases[] = {
        {0, 1, 1, 4, 1, 0, 0, 4},
        {1, 0, 0.5f, 4, 1, 0, 2, 0},
        {0, 1, 1, 4, 0.5f, 0, 0, 2},
        {1, 0, 1, 4, 0.5f, 0, 4, 0},
        {0, 1, 1, 4, 0.5f, 90, 0, 4},
        {0, 0, 1, 4, 0.5f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float x = c.vx, y = c.vy;
        // x and y go in as a direction and come back as the offset. With squish 0.5 at angle 0 the
        // ellipse reaches 4 along x but 2 along y; turned by 90 degrees it reaches 4 along y. A
        // zero direction has to give a zero offset, not a NaN.
        StampStroke::GetSnapOffsetVector(x, y, c.offset, c.radius, c.squish, c.angle);
        EXPECT_NEAR(x, c.ex, 1e-3) << c.vx << "," << c.vy << " squish " << c.squish;
        EXPECT_NEAR(y, c.ey, 1e-3) << c.vx << "," << c.vy << " squish " << c.squish;
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    }
}

TEST(StampStroke, GeneratorAndJitter)
{
    // The Windows runtime's sequence for seed 1.
    plantSeedRand(1);
    EXPECT_EQ(strokeRand(), 41);
    EXPECT_EQ(strokeRand(), 18467);
    EXPECT_EQ(strokeRand(), 6334);

    plantSeedRand(7);
    StrokeTestPainter painter;
    kr::Reference<Stamp> s = strokeTestStamp(2);
    StampStroke::Parms parms;
    parms.rotationJitter = 10;
    StampStroke stroke(&painter, s.get(), parms, nullptr);
    stroke.add_point(0, 0, 2, 1, 1, 100);
    stroke.add_point(30, 0, 2, 1, 1, 100);
    stroke.update();
    ASSERT_GT(painter.dabs.size(), 3u);
    for (const auto& d : painter.dabs) {
        const float off = d.angle - 100;
        EXPECT_LE(std::fabs(off), 10.0f);
        // With a jitter of 10 the angles can only be 90, 95, 100, 105 or 110. These are whole
        // numbers that a float holds exactly, so the remainder can be compared with 0 without a
        // tolerance.
        EXPECT_EQ(std::fmod(std::fabs(off), 5.0f), 0.0f);
    }
}

TEST(StampStroke, FeedbackArrivesInBatches)
{
    g_strokeFeedbackCalls.clear();
    StrokeTestPainter painter;
    kr::Reference<Stamp> s = strokeTestStamp(0.5f);
    StampStroke::Parms parms;
    parms.spacing = 0.1;  // 0.125 pixel steps
    int total = 0;
    {
        StampStroke stroke(&painter, s.get(), parms, nullptr);
        stroke.SetFeedbackFcn(&strokeTestFeedback);
        stroke.add_point(0, 0, 0.5f, 1, 1, 0);
        stroke.add_point(512, 0, 0.5f, 1, 1, 0);
        stroke.update();
        total = int(painter.dabs.size());
        // 512 / 0.125 makes 4096 steps, and the dab at the start brings the total to 4097, one
        // more than a full batch.
        ASSERT_EQ(total, 4097);
        EXPECT_EQ(g_strokeFeedbackCalls, std::vector<int>{4096});
    }
    // The one dab left over is reported when the stroke is destroyed, which is why this check
    // stands outside the block.
    EXPECT_EQ(g_strokeFeedbackCalls, (std::vector<int>{4096, 1}));
}

TEST(StampStroke, RestingPenBleeds)
{
    // The callbacks are shared state, so the whole set is saved here and put back at the end for
    // the tests that follow.
    ImageCoreCallbacks saved = ImageCoreCB();
    ImageCoreCB().startTimer = &StrokeTestTimers::start;
    ImageCoreCB().stopTimer = &StrokeTestTimers::stop;
    StrokeTestTimers::started().clear();
    StrokeTestTimers::stopped().clear();
    StrokeTestPainter painter;
    kr::Reference<Stamp> s = strokeTestStamp(10);
    {
        TimerStampStroke stroke(&painter, s.get(), StampStroke::Parms(), nullptr);
        stroke.add_point(50, 50, 10, 1, 1, 0);
        stroke.update();
        EXPECT_TRUE(stroke.watching());
        EXPECT_EQ(StrokeTestTimers::started(), std::vector<int>{int(TimerStampStroke::DefaultTimeout)});
        // Takes the place of the watchdog firing: the pen has rested long enough, so watching
        // gives way to bleeding.
        stroke.doTimeout();
        EXPECT_TRUE(stroke.bleeding());
        EXPECT_FALSE(stroke.watching());
        // Each step adds one dab. The first lies on the pen position, and the spread has grown to
        // the full radius of 10 by the last.
        for (int i = 0; i < 1001; ++i)
            stroke.doBleed();
        EXPECT_EQ(stroke.bleedCount(), 1001u);
        ASSERT_EQ(painter.dabs.size(), 1001u);
        EXPECT_EQ(painter.dabs[0].x, 50.0f);  // no spread yet
        const auto& last = painter.dabs.back();
        EXPECT_NEAR(std::hypot(last.x - 50, last.y - 50), 10.0f, 0.01f);
        // The pen moves: bleeding stops and the watchdog starts again.
        stroke.add_point(60, 50, 10, 1, 1, 0);
        stroke.update();
        EXPECT_FALSE(stroke.bleeding());
        EXPECT_TRUE(stroke.watching());
    }
    // Counted after the block, so that timers stopped by the stroke's destruction are included.
    EXPECT_GE(StrokeTestTimers::stopped().size(), 3u);
    ImageCoreCB() = saved;
}

TEST(StampStroke, SeededPenStrokeGivesTheSamePixels)
{
    const uint32_t none = 0;
    kr::TempReference<ilSmartImage> layer(new ilSmartImage(ilPixel(ilTypeUChar, 4, &none)));
    layer->SetForcedBounds(ilTile(0, 0, 0, 2048, 2048, 1));
    layer->EnableForcedBounds(1);
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(layer.get()), 1));
    painter->blend_func(BlendState::BlendSrcAlpha, BlendState::BlendOneMinusSrcAlpha);
    kr::Reference<Stamp> stamp(new Stamp);
    stamp->set_color(0.8f, 0.2f, 0.1f, 1);
    // Must come before the loop, which draws its wobble and pressure from this generator; another
    // seed would give other pixels.
    plantSeedRand(2024);
    StampStroke::Parms parms;
    parms.rotationJitter = 15;
    parms.spacingNoise = 0.2;
    painter->BeginOperation();
    {
        StampStroke stroke(painter.get(), stamp.get(), parms,
                           kr::Reference<Interpolate2D>(new SmoothInterpolate2D(0.9f, 0.921f, 6)));
        for (int i = 0; i < 200; ++i) {
            const float t = float(i) / 199.0f;
            // The three random draws stand in separate statements, which fixes their order; inside
            // one argument list the order would be unspecified. Pressure runs from 0.3 to 1, so
            // the radius runs from 10 to 24.
            const float x = 200 + 1500 * t + float(strokeRand() % 7) - 3;
            const float y = 1000 + 600 * std::sin(t * 6.0f) + float(strokeRand() % 7) - 3;
            const float pressure = 0.3f + 0.7f * float(strokeRand()) / 32767.0f;
            stroke.add_point(x, y, 4 + 20 * pressure, pressure, 1, 0);
            ASSERT_EQ(stroke.update(), 0);
        }
    }
    painter->EndOperation();
    // Damage comes out oldest first: the first tile holds the start.
    ilTile first;
    ASSERT_TRUE(painter->getNextDamagedTile(first));
    // The stroke starts at x between 197 and 203 with a radius of at most 24, so a margin of 30
    // covers it.
    EXPECT_LE(first.x, 200 + 30);
    EXPECT_GE(first.x + first.nx, 200 - 30);
    int tiles = 1;
    ilTile t;
    while (painter->getNextDamagedTile(t))
        ++tiles;
    EXPECT_GT(tiles, 1);
    const uint32_t sum = strokeTestChecksum(layer.get(), ilTile(0, 0, 0, 2048, 2048, 1));
    // Shows that the start of the stroke was really painted, so the checksum below is not that of
    // an empty layer.
    EXPECT_NE(layer->GetPixel(200, 1000), 0u);
    EXPECT_EQ(sum, 1089399798u);
}
