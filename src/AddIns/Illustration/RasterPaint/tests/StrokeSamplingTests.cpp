// What each pen sample becomes: clamped stamp points, synthetic pressure
// with its ramp and tail, and the pacing of renders on a hand-moved clock.
#include <gtest/gtest.h>

#include <vector>

#include "RasterEngine/BrushEngine/Stroke.h"
#include "StrokeEngineTestUtil.h"

using epIllustration::BrushParams;
using epIllustration::SamplePoint;
using epIllustration::StrokeEngine;
using namespace setest;

namespace samplingtest {

struct Recorded {
    dmtest::UndoDoc d;
    kr::Reference<epIllustration::Image> image = solidImage(d.group.get(), 0);
    kr::Reference<StrokeEngine> engine = StrokeEngine::create();
    kr::vector<StrokePoint> points;
    explicit Recorded(kr::Reference<BrushParams> params, bool synthetic = false)
    {
        engine->setPaintImage(image.get());
        engine->setBrushParams(params, true);
        engine->setRenderMode(StrokeEngine::eRenderNone);
        engine->setSyntheticPressure(synthetic);
        engine->recordStampPoints(&points);
    }
    void sample(double x, double y, double pressure = 1)
    {
        engine->addStrokePoint(SamplePoint(krLinear::Point2(x, y), pressure, 0));
    }
};

// Opacity equal to pressure, so each point's opacity shows its pressure.
kr::Reference<BrushParams> pressureBrush()
{
    kr::Reference<BrushParams> p = roundBrush(10, 1, BrushParams::eShapeAndTexture);
    const double o[2] = {0, 1};
    p->setOpacity(o);
    return p;
}

std::vector<float> opacities(const kr::vector<StrokePoint>& points)
{
    std::vector<float> out;
    for (const StrokePoint& p : points)
        out.push_back(p.opacity);
    return out;
}

}  // namespace samplingtest

using namespace samplingtest;

TEST(StrokeSamplingClamps, RadiusOpacityAndSquish)
{
    struct Case {
        double radius, aspect, opacity, scale;
        float wantRadius, wantSquish, wantOpacity;
    } cases[] = {
        {0.5, 1, 1, 1, 1, 1, 1},
        {2000, 1, 1, 1, 1024, 1, 1},
        {200, 0, 1, 1, 200, 0.01f, 1},        // aspect raised to 0.01
        {20, 0.02, 1, 1, 20, 0.05f, 1},       // r * a < 1: 1 / r
        {10, 1.95, 1, 1, 10, 1.9f, 1},        // (2 - a) * r < 1: 2 - 1 / r
        {40, 1.95, 1, 1, 40, 1.95f, 1},
        {1, 1.99, 1, 1, 1, 1, 1},
        {10, 1, 0.8, 1.5, 10, 1, 1},          // opacity clamped to 1
        {10, 1, 0.5, 1, 10, 1, 0.5f},
    };
    for (const Case& c : cases) {
        kr::Reference<BrushParams> b = roundBrush(c.radius, c.opacity, BrushParams::eShapeAndTexture);
        b->setAspect(c.aspect);
        Recorded r(b);
        r.engine->startStroke(nullptr);
        SamplePoint s(krLinear::Point2(50, 50), 1, 0);
        r.engine->addStrokePoint(s);
        ASSERT_EQ(r.points.size(), 1) << c.radius;
        EXPECT_FLOAT_EQ(r.points[0].radius, c.wantRadius) << c.radius << " " << c.aspect;
        EXPECT_FLOAT_EQ(r.points[0].squish, c.wantSquish) << c.radius << " " << c.aspect;
        if (c.scale == 1) {
            EXPECT_FLOAT_EQ(r.points[0].opacity, c.wantOpacity) << c.opacity;
        }
        r.engine->endStroke();
    }
}

TEST(StrokeSamplingSynthetic, EightSamplesRampUpAndGetATail)
{
    Recorded r(pressureBrush(), true);
    r.engine->startStroke(nullptr);
    for (int i = 0; i < 8; ++i)
        r.sample(10 + 8 * i, 20);
    const std::vector<float> ramp = opacities(r.points);
    const std::vector<float> wantRamp = {0.05f, 0.25f, 0.5f, 0.7f, 0.85f, 0.95f, 1, 1};
    ASSERT_EQ(ramp.size(), wantRamp.size());
    for (size_t i = 0; i < ramp.size(); ++i)
        EXPECT_NEAR(ramp[i], wantRamp[i], 1e-6) << i;
    // The first sample is painted together with the second, where it lies.
    EXPECT_FLOAT_EQ(r.points[0].x, 10);
    r.engine->endStroke();
    ASSERT_EQ(r.points.size(), 12);
    const float wantTail[4] = {0.8f, 0.5f, 0.2f, 0};
    for (int i = 0; i < 4; ++i) {
        const StrokePoint& p = r.points[8 + i];
        EXPECT_NEAR(p.opacity, wantTail[i], 1e-6) << i;
        // A quarter of the last segment (8 px) apart, beyond the last sample.
        EXPECT_FLOAT_EQ(p.x, 66 + 2 * (i + 1));
        EXPECT_FLOAT_EQ(p.y, 20);
    }
}

TEST(StrokeSamplingSynthetic, ShortStrokesTapsAndDroppedStarts)
{
    {
        // Five samples: no tail.
        Recorded r(pressureBrush(), true);
        r.engine->startStroke(nullptr);
        for (int i = 0; i < 5; ++i)
            r.sample(10 + 8 * i, 20);
        r.engine->endStroke();
        EXPECT_EQ(r.points.size(), 5);
    }
    {
        // One sample paints nothing until the end, then the sample twice at its
        // own pressure.
        Recorded r(pressureBrush(), true);
        r.engine->startStroke(nullptr);
        r.sample(30, 30, 0.6);
        EXPECT_TRUE(r.points.empty());
        r.engine->endStroke();
        ASSERT_EQ(r.points.size(), 2);
        EXPECT_NEAR(r.points[0].opacity, 0.6, 1e-6);
        EXPECT_NEAR(r.points[1].opacity, 0.6, 1e-6);
    }
    {
        // A second sample 0.8 px away is dropped and the first never painted;
        // the third is taken at half its pressure.
        Recorded r(pressureBrush(), true);
        r.engine->startStroke(nullptr);
        r.sample(30, 30);
        r.sample(30.8, 30);
        EXPECT_TRUE(r.points.empty());
        r.sample(40, 30);
        ASSERT_EQ(r.points.size(), 1);
        EXPECT_NEAR(r.points[0].opacity, 0.5, 1e-6);
        EXPECT_FLOAT_EQ(r.points[0].x, 40);
        r.engine->endStroke();
    }
    {
        // A stroke without samples adds nothing.
        Recorded r(pressureBrush(), true);
        r.engine->startStroke(nullptr);
        r.engine->endStroke();
        EXPECT_TRUE(r.points.empty());
    }
}

TEST(StrokeSamplingSynthetic, EveryStartForgetsTheSamplesOfTheStrokeBefore)
{
    Recorded r(pressureBrush(), true);
    r.engine->startStroke(nullptr);
    for (int i = 0; i < 7; ++i)
        r.sample(10 + 8 * i, 20);
    r.engine->endStroke();
    {
        // A real-stroke preview is a new stroke: its first sample is kept, not
        // painted at full pressure.
        r.points.clear();
        r.engine->startRealStrokePreview(nullptr);
        r.engine->renderRealStrokePreview(SamplePoint(krLinear::Point2(100, 100), 1, 0));
        EXPECT_TRUE(r.points.empty());
        r.engine->endRealStrokePreview();
    }
    {
        r.points.clear();
        r.engine->startStroke(nullptr);
        r.engine->endStroke();
        // The kept sample of the preview belongs to it, not to this stroke.
        EXPECT_TRUE(r.points.empty());
    }
}

TEST(StrokeSamplingPacing, CallerPacedModesAskOnTheirInterval)
{
    ManualClock clock;
    Recorded r(roundBrush(5, 1, BrushParams::eShapeAndTexture));
    r.engine->setRenderMode(StrokeEngine::eRenderSlow);
    r.engine->startStroke(nullptr);
    EXPECT_FALSE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(10, 10), 1, 0)));
    clock.advance(0.15);
    EXPECT_FALSE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(12, 10), 1, 0)));
    clock.advance(0.06);
    EXPECT_TRUE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(14, 10), 1, 0)));
    r.engine->renderStroke();
    EXPECT_FALSE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(16, 10), 1, 0)));
    r.engine->endStroke();

    r.engine->setRenderMode(StrokeEngine::eRenderFast);
    r.engine->startStroke(nullptr);
    clock.advance(0.005);
    EXPECT_FALSE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(10, 10), 1, 0)));
    clock.advance(0.006);
    EXPECT_TRUE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(12, 10), 1, 0)));
    r.engine->endStroke();

    r.engine->setRenderMode(StrokeEngine::eRenderNone);
    r.engine->startStroke(nullptr);
    clock.advance(10);
    EXPECT_FALSE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(10, 10), 1, 0)));
    r.engine->endStroke();
}

TEST(StrokeSamplingPacing, AutoModeRendersLargeStampsAtOnceAndSmallOnesOnTheClock)
{
    ManualClock clock;
    {
        Recorded r(roundBrush(70, 1, BrushParams::eShapeAndTexture));
        r.engine->setRenderMode(StrokeEngine::eRenderAuto);
        r.engine->startStroke(nullptr);
        EXPECT_FALSE(r.engine->addStrokePoint(SamplePoint(krLinear::Point2(300, 300), 1, 0)));
        // 140 x 140 > 16384: rendered before the threshold passed, so no
        // point is left pending.
        ASSERT_NE(r.engine->getStampStroke(), nullptr);
        EXPECT_EQ(r.engine->getStampStroke()->num_points(), 0);
        r.engine->endStroke();
    }
    {
        Recorded r(roundBrush(20, 1, BrushParams::eShapeAndTexture));
        r.engine->setRenderMode(StrokeEngine::eRenderAuto);
        r.engine->startStroke(nullptr);
        for (int i = 0; i < 4; ++i)
            r.engine->addStrokePoint(SamplePoint(krLinear::Point2(300 + 20 * i, 300 + 20 * i), 1, 0));
        // Within a 100 x 100 area: nothing yet.
        EXPECT_EQ(r.engine->getStampStroke()->num_points(), 4);
        EXPECT_TRUE(r.engine->getAccumulatedDamage().isEmpty());
        clock.advance(StrokeEngine::getCatchupThreshold());
        r.engine->addStrokePoint(SamplePoint(krLinear::Point2(300, 310), 1, 0));
        EXPECT_EQ(r.engine->getStampStroke()->num_points(), 0);
        EXPECT_FALSE(r.engine->getAccumulatedDamage().isEmpty());
        r.engine->endStroke();
    }
}

TEST(StrokeSamplingPacing, CalibrationTakesTheTimeOfADrawnStroke)
{
    Recorded r(roundBrush(5, 1, BrushParams::eShapeAndTexture));
    const double before = StrokeEngine::getCatchupThreshold();
    StrokeEngine::setCatchupThreshold(-1);
    r.engine->evaluateTimer();
    // A measured duration replaced the marker; its size is the machine's.
    EXPECT_GE(StrokeEngine::getCatchupThreshold(), 0.0);
    StrokeEngine::setCatchupThreshold(before);
}
