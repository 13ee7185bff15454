// The paint tool and the command base: switches, the tool lookup, the input
// filter and its settings from the environment, the preview stroke, the
// edge types, and a stroke that paints its layer as one undoable step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/Tools/CommandContext.h"
#include "AddIns/Illustration/Tools/StrokeContext.h"
#include "AddIns/Illustration/Tools/StrokeFilterEnvironment.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Range.h"
#include "../../DocumentModel/tests/DocumentModelTestUtil.h"
#include "../../RasterPaint/tests/StrokeEngineTestUtil.h"

using namespace epIllustration;

namespace sctest {

// A concrete command whose execute does nothing. Its defaulted copy operations call those of the
// base, which is what the copy test exercises.
struct Command : CommandContext {
    bool execute() override { return true; }
    static kr::Reference<Command> make() { return kr::Reference<Command>(new Command()); }
    Command() = default;
    Command(const Command& o) = default;
    Command& operator=(const Command& o) = default;
};

// The test decides through startOk whether a start succeeds, and the counter shows whether a retry
// got as far as doStart.
struct OtherTool : epKernel::OperationContext {
    bool startOk = false;
    int starts = 0;
    krString::DynamicIString getOperationName() const override { return krString::intern_dynamic(u"Other"); }
    bool doStart() override
    {
        ++starts;
        return startOk;
    }
};

// Sets or clears a variable for one scope.
struct Env {
    std::string name;
    Env(const char* n, const char* v) : name(n)
    {
        if (v)
            ::setenv(n, v, 1);
        else
            ::unsetenv(n);
    }
    // Leaving the scope unsets the variable whatever it held before; an earlier value is not put
    // back.
    ~Env() { ::unsetenv(name.c_str()); }
};

// A tool painting on a fresh paint layer of a page.
struct Painting : dmtest::PageDoc {
    PaintLayer* layer = nullptr;
    kr::Reference<StrokeContext> tool;
    Painting()
    {
        // The layer is made inside a finished transaction, so it exists before the tool is
        // initialized with it and is not part of the stroke's own step.
        epKernel::Transaction* t = start("layer");
        layer = PaintLayer::getPaintLayer(root->createPaintLayer(-1, eChannelModeColor));
        end(t);
        tool = StrokeContext::create(nullptr);
        tool->initialize(doc.get(), layer);
        // No brush list here: the engine gets its brush directly.
        tool->getStrokeEngine()->setBrushParams(setest::roundBrush(4, 1, BrushParams::eShapeAndTexture), true);
    }
};

}  // namespace sctest

using namespace sctest;

TEST(CommandBase, DefaultsAndCopiesCarryTheFourSwitches)
{
    kr::Reference<Command> c = Command::make();
    EXPECT_TRUE(c->getTransact());
    EXPECT_TRUE(c->getTransactApply());
    EXPECT_FALSE(c->getReplayingTranscript());
    EXPECT_FALSE(c->getTranscriptIgnoreApply());
    EXPECT_EQ(c->getTxnGroup(), nullptr);
    // One switch is turned off and another on, so a copy that fell back to the defaults would show
    // up either way.
    c->setTransact(false);
    c->setTranscriptIgnoreApply(true);
    kr::Reference<Command> copy(new Command(*c));
    EXPECT_FALSE(copy->getTransact());
    EXPECT_TRUE(copy->getTransactApply());
    EXPECT_TRUE(copy->getTranscriptIgnoreApply());
    // The target starts with default values, so the changed ones can only have come through the
    // assignment.
    kr::Reference<Command> assigned = Command::make();
    *assigned = *c;
    EXPECT_FALSE(assigned->getTransact());
    EXPECT_TRUE(assigned->getTranscriptIgnoreApply());
}

TEST(ToolPattern, LookupOfAnotherToolIsNullAndAFailedStartCanBeRetried)
{
    dmtest::PageDoc p;
    kr::Reference<OtherTool> other(new OtherTool());
    EXPECT_EQ(StrokeContext::getAsStrokeContext(other.get()), nullptr);
    kr::Reference<StrokeContext> tool = StrokeContext::create(nullptr);
    EXPECT_EQ(StrokeContext::getAsStrokeContext(tool.get()), tool.get());
    EXPECT_EQ(std::u16string(tool->getOperationName().asWChar()), u"Stroke Operation");

    // After a failed start the tool is inactive and needs no end call before the next attempt. The
    // final count of 2 proves that both attempts reached doStart.
    EXPECT_FALSE(other->start(p.view.get()));
    EXPECT_FALSE(other->isActive());
    other->startOk = true;
    EXPECT_TRUE(other->start(p.view.get()));
    EXPECT_TRUE(other->isActive());
    EXPECT_EQ(other->starts, 2);
    other->end(false, false, false);
}

TEST(StrokeFilter, PassesAndDropsSamplesByDistanceAndSpeed)
{
    // The variable is set before the tool is made, because the tool takes its filter switch from
    // the environment when it is created.
    Env on("ZOVIRERURER_USE_EVENSPACINGFILTER", "1");
    Painting p;
    ASSERT_TRUE(p.tool->usesEvenSpacingFilter());
    p.tool->setRenderMode(StrokeEngine::eRenderNone);
    // The engine counts the samples it takes only while it makes up pressure.
    p.tool->setSyntheticPressure(true);
    p.tool->startStroke();
    // The rows form one running stroke, so their order matters. A sample that passed becomes the
    // reference for later ones: 19.5 is 6.0 away from 13.5, which passed without a time stamp.
    struct Case {
        double x, t;
        bool reaches;
    } cases[] = {
        {10, 1.0, true},    // the first sample of a stroke
        {13, 1.1, false},   // 3.0 away, 0.1 later: speed 30
        {13.5, -1, true},   // no time stamp
        {19.5, 1.2, true},  // 6.0 away
        {19.5, 1.2, false}, // no distance in no time
        {20.5, 1.2, true},  // some distance in no time: infinitely fast
    };
    for (const Case& c : cases) {
        // The count is compared before and after each point, so a row depends only on whether its
        // own sample got through.
        const int was = p.tool->getStrokeEngine()->getSampleCount();
        p.tool->addStrokePoint(krLinear::Point2(c.x, 10), 1, 0, c.t);
        const int now = p.tool->getStrokeEngine()->getSampleCount();
        EXPECT_EQ(now > was, c.reaches) << c.x << " at " << c.t;
    }
    p.tool->endStroke();
}

TEST(StrokeFilter, OffUnlessTheSwitchIsOne)
{
    // Only the exact text "1" turns the filter on, so even "1.0" leaves it off. The cast gives the
    // null entry the same type as the strings, which the braced list needs.
    for (const char* value : {"2", "0", "yes", "1.0", static_cast<const char*>(nullptr)}) {
        Env e("ZOVIRERURER_USE_EVENSPACINGFILTER", value);
        testing::internal::CaptureStderr();
        kr::Reference<StrokeContext> tool = StrokeContext::create(nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(tool->usesEvenSpacingFilter()) << (value ? value : "unset");
    }
}

TEST(StrokeFilter, EveryFilteredSampleStillReachesTheEngineWhenOff)
{
    Painting p;
    ASSERT_FALSE(p.tool->usesEvenSpacingFilter());
    p.tool->setRenderMode(StrokeEngine::eRenderNone);
    // The engine counts the samples it takes only while it makes up pressure.
    p.tool->setSyntheticPressure(true);
    p.tool->startStroke();
    const int before = p.tool->getStrokeEngine()->getSampleCount();
    // These samples are 0.5 apart and one second apart, closer and slower than the one dropped in
    // the filter test, yet all five must arrive.
    for (int i = 0; i < 5; ++i)
        p.tool->addStrokePoint(krLinear::Point2(10 + 0.5 * i, 10), 1, 0, 1.0 + i);
    EXPECT_EQ(p.tool->getStrokeEngine()->getSampleCount() - before, 5);
    p.tool->endStroke();
}

TEST(StrokeFilterSettingsFromEnvironment, ValidNumbersReplaceAndOthersKeepWithOneWarning)
{
    {
        // The settings are static and outlive the tool, which is discarded at once. The speed
        // threshold follows the distance at about 30 times its value: 40 gives 1200 and 20 gives
        // about 600.
        Env e("ZOVIRERURER_STROKE_SAFE_DISTANCE", "40");
        StrokeContext::create(nullptr);
        EXPECT_NEAR(StrokeContext::filterSettings().speedThreshold, 1200.0, 1e-3);
    }
    for (const char* bad : {"0", "-3", "inf", "nan", "abc", "40x", "", "1e999", "4,5"}) {
        Env e("ZOVIRERURER_STROKE_SAFE_DISTANCE", bad);
        testing::internal::CaptureStderr();
        StrokeContext::create(nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        const StrokeFilterSettings s = StrokeContext::filterSettings();
        // The 40 was set by the block above and survives although its variable is gone, so a
        // rejected value must leave the earlier setting in place.
        EXPECT_EQ(s.safeDistance, 40.0) << bad;
        EXPECT_TRUE(std::isfinite(s.speedThreshold)) << bad;
        EXPECT_NE(err.find("ZOVIRERURER_STROKE_SAFE_DISTANCE"), std::string::npos) << bad;
        // The first line break being the last character means exactly one line was written. For an
        // empty text both sides would be equal as well, so the search for the name above is
        // needed.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << bad;
    }
    {
        Env e("ZOVIRERURER_STROKE_SAFE_DISTANCE", "20");
        StrokeContext::create(nullptr);
        EXPECT_NEAR(StrokeContext::filterSettings().speedThreshold, 599.99997, 1e-4);
    }
}

TEST(StrokeFilterSettingsFromEnvironment, DecimalsReadInTheCLocale)
{
    Env e("ZOVIRERURER_TEST_VALUE", "2.5");
    double v = 1;
    EXPECT_TRUE(readPositiveSetting("ZOVIRERURER_TEST_VALUE", v));
    EXPECT_EQ(v, 2.5);
    // When the variable is missing, the call returns false and leaves the caller's value alone, so
    // a default can be passed in.
    double untouched = 7;
    EXPECT_FALSE(readPositiveSetting("ZOVIRERURER_UNSET_VALUE", untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(StrokePreview, OnePeriodOfASineAcrossTheArea)
{
    Painting p;
    krLinear::AffineMatrix shift;
    shift.identity();
    shift.translate(100, 200, 0);
    p.tool->startStrokePreview(krLinear::Range2d(krLinear::Point2(0, 0), krLinear::Point2(100, 60)), shift);
    // This refers to the tool's own list, so the samples are read before the preview is ended.
    const kr::vector<SamplePoint>& pts = p.tool->getStrokePreviewSamples();
    ASSERT_EQ(pts.size(), 11);
    // The wave is 42 long and centred in the width of 100, so it starts at 29. Steps of 4 give
    // offsets 0 to 40, which makes 11 samples and stops short of the full period.
    const double L = 42, A = 3.9, x0 = 50 - 21;
    for (int i = 0; i < pts.size(); ++i) {
        const double t = 4.0 * i;
        EXPECT_NEAR(pts[i].x, 100 + x0 + t, 1e-9);
        EXPECT_NEAR(pts[i].y, 200 + 30 - A * std::sin(2 * M_PI * t / L), 1e-9);
        const double q = L / 4;
        // Pressure rises over the first quarter, holds at 1 and falls over the last. With a
        // quarter of 10.5, offset 4 gives about 0.38, offset 12 gives 1 and offset 40 gives about
        // 0.19.
        const double pressure = t < q ? t / q : t > 3 * q ? 1 - (t - 3 * q) / q : 1;
        EXPECT_NEAR(pts[i].pressure, pressure, 1e-12) << t;
    }
    EXPECT_EQ(pts[0].pressure, 0);
    EXPECT_NEAR(p.tool->getStrokePreviewCenterPts()[0], 100 + x0 + 21, 1e-9);
    p.tool->endStrokePreview();
}

TEST(BrushSettings, EdgeTypesMapToProfilesAndNeutralValuesWithoutABrush)
{
    // Edge types outside 0 to 3 fall back to profile 4, and unknown profiles fall back to edge
    // type 0. The four valid types survive a round trip, for example 3 to 5 and back to 3.
    const int edges[][2] = {{0, 0}, {1, 2}, {2, 4}, {3, 5}, {7, 4}, {-1, 4}};
    for (const auto& e : edges)
        EXPECT_EQ(StrokeContext::profileOfEdgeType(e[0]), e[1]) << e[0];
    const int profiles[][2] = {{2, 1}, {4, 2}, {5, 3}, {0, 0}, {9, 0}};
    for (const auto& e : profiles)
        EXPECT_EQ(StrokeContext::edgeTypeOfProfile(e[0]), e[1]) << e[0];
    kr::Reference<StrokeContext> tool = StrokeContext::create(nullptr);
    // Without a brush the new spacing is dropped, so the getter returns its neutral 0 and not 3.
    tool->setBrushSpacing(3);
    EXPECT_EQ(tool->getBrushSpacing(), 0);
    EXPECT_EQ(tool->getBrushMode(), BrushParams::eShapeAndTexture);
    EXPECT_EQ(tool->getBrushEdgeType(), 0);
    EXPECT_FALSE(tool->captureStamp(krLinear::Point2(1, 1)));
}

TEST(StrokePainting, WithoutATargetNothingReachesTheEngine)
{
    Painting p;
    // Initializing again with a null layer takes away the target set by the fixture. Starting and
    // ending a stroke must still work, but adding a point reports false.
    p.tool->initialize(p.doc.get(), nullptr);
    EXPECT_FALSE(p.tool->hasPaintTarget());
    p.tool->startStroke();
    EXPECT_FALSE(p.tool->addStrokePoint(krLinear::Point2(5, 5), 1, 0, 0));
    EXPECT_EQ(p.tool->getStrokeEngine()->getSampleCount(), 0);
    p.tool->endStroke();
}

TEST(StrokePainting, AStrokeIsOneUndoableStepOfItsLayer)
{
    Painting p;
    p.tool->setRenderMode(StrokeEngine::eRenderNone);
    ASSERT_TRUE(p.tool->start(p.view.get()));
    // The raster is fetched on each call, so the value read reflects the layer after the stroke,
    // the undo and the redo.
    auto pixel = [&]() {
        kr::TempReference<ilWQMImage> raster = p.layer->getPaintImg()->getWQMImage(false);
        return setest::pixelOf(raster.get(), 20, 10);
    };
    const uint32_t before = pixel();
    p.tool->startStroke();
    // The points run from x 10 to 30 along row 10, so the stroke passes over the pixel at (20, 10)
    // that is read back.
    for (int i = 0; i <= 20; ++i)
        p.tool->addStrokePoint(krLinear::Point2(10 + i, 10), 1, 0, 0.01 * i);
    // The order matters: the stroke is applied to the layer and ended, then the operation is
    // applied as one named step, and only then is the tool ended.
    p.tool->applyStroke(false);
    p.tool->endStroke();
    EXPECT_EQ(p.tool->apply(p.tool->getOperationName()), 1);
    p.tool->end(false, true, false);
    const uint32_t after = pixel();
    // The test stops here if the stroke changed nothing, since the undo and redo comparisons would
    // then prove nothing.
    ASSERT_NE(after, before);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(pixel(), before);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(pixel(), after);
}
