// HSL conversions, the colour wheel, rectangles and animations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "UICommands/Animation.h"
#include "UICommands/Errors.h"
#include "UICommands/Rectangle.h"
#include "UICommands/UIFunctions.h"

using namespace krUI;

namespace {

const double kPi = 3.14159265358979323846;

struct Rgb {
    float r, g, b;
};

// The channels start at -1, outside the valid 0 to 255, so an output that the conversion fails to
// write shows up as a negative value in the checks.
Rgb rgbOf(float h, float s, float l)
{
    Rgb c{-1, -1, -1};
    getRGBFromHSL(h, s, l, c.r, c.g, c.b);
    return c;
}

}  // namespace

// Hue is in degrees, saturation and lightness are percentages, and the RGB inputs run from 0 to
// 255. The variables h, s and l are deliberately reused between calls, because the grey check
// depends on the hue left by the blue one.
TEST(ColorConversions, RgbToHsl)
{
    float h, s, l;
    getHSLFromRGB(255, 0, 0, h, s, l);
    EXPECT_FLOAT_EQ(h, 0.0f);
    EXPECT_FLOAT_EQ(s, 100.0f);
    EXPECT_FLOAT_EQ(l, 50.0f);
    getHSLFromRGB(0, 0, 255, h, s, l);
    EXPECT_FLOAT_EQ(h, 240.0f);
    // A grey keeps the hue of the previous coloured conversion.
    getHSLFromRGB(128, 128, 128, h, s, l);
    EXPECT_FLOAT_EQ(h, 240.0f);
    EXPECT_EQ(s, 0.0f);
    // 128 / 255 is 0.50196, which is 50.196 percent.
    EXPECT_NEAR(l, 50.196f, 1e-3);
    getHSLFromRGB(255, 128, 0, h, s, l);
    // Between red and yellow the hue grows with green: 60 * 128 / 255 is about 30.12 degrees.
    EXPECT_NEAR(h, 30.12f, 1e-2);
}

TEST(ColorConversions, HslToRgb)
{
    const Rgb green = rgbOf(120, 100, 50);
    EXPECT_FLOAT_EQ(green.r, 0.0f);
    EXPECT_FLOAT_EQ(green.g, 255.0f);
    EXPECT_FLOAT_EQ(green.b, 0.0f);
    // With zero saturation the hue of 300 has no effect, and each channel is 40 percent of 255,
    // which is 102.
    const Rgb grey = rgbOf(300, 0, 40);
    EXPECT_FLOAT_EQ(grey.r, 102.0f);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    // Zero lightness gives black whatever the hue and saturation are.
    const Rgb black = rgbOf(200, 80, 0);
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);
}

TEST(ColorConversions, HueOutsideOneTurnWraps)
{
    // Every output is set, and a hue a turn away is the same colour.
    const float hues[] = {360.0f, 480.0f, -120.0f, 359.99997f, 1e9f};
    for (float h : hues) {
        const Rgb c = rgbOf(h, 100, 50);
        // fmod keeps the sign of its first argument, so -120 stays -120. Adding 360 gives 240, and
        // the outer fmod brings sums past one turn back, as 480 gives 120, then 480, then 120.
        const float wrapped = std::fmod(std::fmod(h, 360.0f) + 360.0f, 360.0f);
        const Rgb ref = rgbOf(wrapped >= 360.0f ? 0.0f : wrapped, 100, 50);
        EXPECT_GE(c.r, 0.0f) << h;
        // The sum with 360 is rounded to float, so the reference for a hue just below 360 can land
        // on 0. The colour difference that causes is far smaller than this tolerance.
        EXPECT_NEAR(c.r, ref.r, 1e-2) << h;
        EXPECT_NEAR(c.g, ref.g, 1e-2) << h;
        EXPECT_NEAR(c.b, ref.b, 1e-2) << h;
    }
    EXPECT_FLOAT_EQ(rgbOf(480, 100, 50).g, 255.0f);
    // Starting at 1 makes it visible that the outputs are already zeroed when the exception for a
    // non-finite hue is thrown.
    Rgb c{1, 1, 1};
    EXPECT_THROW(getRGBFromHSL(NAN, 50, 50, c.r, c.g, c.b), ImplError);
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_THROW(getRGBFromHSL(INFINITY, 50, 50, c.r, c.g, c.b), ImplError);
}

// The standard library's colorsys computes the same conversion in doubles.
TEST(ColorConversions, MatchesColorsysOracle)
{
    // hls_to_rgb takes lightness before saturation and works in fractions of 1, hence the argument
    // order and the divisions. Error output is discarded, so a failing interpreter is noticed only
    // by its exit status and the absence of rows.
    const char* cmd =
        "python3 -c \"import colorsys\n"
        "for h in range(0, 360, 7):\n"
        "  for s in (0, 15, 50, 100):\n"
        "    for l in (0, 10, 35, 50, 75, 100):\n"
        "      r, g, b = colorsys.hls_to_rgb(h / 360.0, l / 100.0, s / 100.0)\n"
        "      print(h, s, l, r * 255, g * 255, b * 255)\" 2>/dev/null";
    // popen starts a shell, so it can succeed even when python3 is missing. That case is caught
    // after the loop.
    FILE* pipe = popen(cmd, "r");
    if (!pipe)
        GTEST_SKIP() << "python3 is not available";
    int rows = 0;
    int h, s, l;
    double r, g, b;
    // Reading stops at the end of the output or at the first row that does not yield all six
    // numbers.
    while (std::fscanf(pipe, "%d %d %d %lf %lf %lf", &h, &s, &l, &r, &g, &b) == 6) {
        const Rgb c = rgbOf(static_cast<float>(h), static_cast<float>(s), static_cast<float>(l));
        EXPECT_NEAR(c.r, r, 1e-3) << h << " " << s << " " << l;
        EXPECT_NEAR(c.g, g, 1e-3) << h << " " << s << " " << l;
        EXPECT_NEAR(c.b, b, 1e-3) << h << " " << s << " " << l;
        float hh, ss, ll;
        // Greys, black and white have no hue of their own, and black and white no definite
        // saturation, so the way back is checked only for real colours.
        if (s > 0 && l > 0 && l < 100) {
            getHSLFromRGB(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), hh, ss, ll);
            EXPECT_NEAR(ss, s, 1e-2) << h << " " << s << " " << l;
            EXPECT_NEAR(ll, l, 1e-2) << h << " " << s << " " << l;
            // A hue returned as 360 counts as 0.
            EXPECT_NEAR(std::fmod(hh, 360.0f), h, 1e-2) << h << " " << s << " " << l;
        }
        ++rows;
    }
    // Closing comes before the skip, which returns from the test and would otherwise leave the
    // pipe open. The status also tells a command that failed from one that ran but printed
    // nothing.
    const int status = pclose(pipe);
    if (rows == 0 && status != 0)
        GTEST_SKIP() << "python3 colorsys is not available";
    // Hues 0 to 357 in steps of 7 are 52 values, times 4 saturations and 6 lightnesses. A
    // truncated run therefore fails even if every row it printed was right.
    EXPECT_EQ(rows, 52 * 4 * 6);
}

// The wheel does not spread hues evenly: a quarter turn is hue 47 and a half turn is 117, not 90
// and 180. Whole turns add 360 and signs are kept, so five half turns give 720 + 117 = 837.
TEST(ColorWheel, AnglesToHuesAndBack)
{
    const struct {
        double angle;
        double hue;
    } cases[] = {
        {kPi / 2, 47},       {2 * kPi / 3, 60},         {kPi, 117},          {-kPi / 6, -37},
        {2 * kPi + kPi / 2, 407}, {0.0, 0.0},          {2 * kPi, 360},      {kPi / 12, 11.5},
        {-2 * kPi, -360},    {4 * kPi + kPi, 837},
    };
    for (const auto& c : cases) {
        // Each pair is checked in both directions, so the two functions must be inverses and not
        // merely right modulo one turn.
        EXPECT_NEAR(getHueFromAngle(c.angle), c.hue, 1e-9) << c.angle;
        EXPECT_NEAR(getAngleFromHue(c.hue), c.angle, 1e-9) << c.hue;
    }
    EXPECT_NEAR(getAngleFromHue(117), kPi, 1e-12);
}

TEST(ColorWheel, LargeAndNonFiniteInput)
{
    // Reduced in one step, whole turns kept.
    const double turns = 159154943.0;
    // This is about 1e9 radians, where neighbouring doubles are some 1.2e-7 apart. That is why the
    // check below allows 1e-3 and not the 1e-9 used for small angles.
    const double angle = turns * 2 * kPi + kPi / 2;
    EXPECT_NEAR(getHueFromAngle(angle) - 360.0 * turns, 47.0, 1e-3);
    // 1e12 + 117 is 37 degrees past 2777777778 whole turns.
    EXPECT_NEAR(getAngleFromHue(1e12 + 117.0), getAngleFromHue(37.0) + 2 * kPi * 2777777778.0, 1e-3);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(getHueFromAngle(inf), ImplError);
    EXPECT_THROW(getHueFromAngle(-inf), ImplError);
    EXPECT_THROW(getHueFromAngle(NAN), ImplError);
    EXPECT_THROW(getAngleFromHue(-inf), ImplError);
    EXPECT_THROW(getAngleFromHue(NAN), ImplError);
}

TEST(Rectangles, EdgesContainmentAndEmptiness)
{
    Rectangle r(krLinear::Point2(10, 20), krLinear::Tuple2(30, 40));
    EXPECT_EQ(r.right(), 40.0);
    EXPECT_EQ(r.bottom(), 60.0);
    // The right and bottom edges belong to the rectangle, so both corners are contained and 40.5
    // is the first tested x outside.
    EXPECT_TRUE(r.contains(krLinear::Point2(40, 60)));
    EXPECT_TRUE(r.contains(krLinear::Point2(10, 20)));
    EXPECT_FALSE(r.contains(krLinear::Point2(40.5, 60)));
    EXPECT_EQ(r.getLowerRight(), krLinear::Point2(40, 60));
    EXPECT_EQ(r.getRange().min(), krLinear::Point2(10, 20));
    EXPECT_EQ(r.getRange().max(), krLinear::Point2(40, 60));

    // A zero width does not make a rectangle empty, whereas a default-constructed one is.
    EXPECT_FALSE(Rectangle(krLinear::Point2(0, 0), krLinear::Tuple2(0, 10)).isEmpty());
    EXPECT_TRUE(Rectangle().isEmpty());
    Rectangle moved = r;
    moved.move(krLinear::Point2(10 + 1e-12, 20));
    EXPECT_NE(moved, r);

    krLinear::Range2d empty;
    empty.setUnbounded();
    Rectangle fromEmpty(empty);
    // A range without bounds has no usable extent, and the rectangle built from it reports -1 for
    // both sizes.
    EXPECT_EQ(fromEmpty.getSize(), krLinear::Tuple2(-1, -1));
}

// Pixels 0 to size - 1 map onto -1 to 1, so in a width of 100 pixel 99 gives 2 * 99 / 99 - 1 = 1.
// The rectangle's position at 5, 5 does not enter into it. The point is both input and output and
// has to be set again before each call.
TEST(Rectangles, NormalizePoint)
{
    Rectangle r;
    r.set(5, 5, 100, 50);
    krLinear::Point2 p(99, 49);
    r.normalizePoint(p, true);
    EXPECT_EQ(p, krLinear::Point2(1, 1));
    p.set(99, 49);
    r.normalizePoint(p, false);
    EXPECT_EQ(p, krLinear::Point2(1, 1));
    p.set(0, 0);
    r.normalizePoint(p, false);
    EXPECT_EQ(p, krLinear::Point2(-1, -1));
    // One pixel wide has no span to normalise against.
    Rectangle thin;
    thin.set(0, 0, 1, 50);
    p.set(0, 10);
    EXPECT_THROW(thin.normalizePoint(p, true), ImplError);
    // The point keeps its old value when the call throws, including the y that could have been
    // converted.
    EXPECT_EQ(p, krLinear::Point2(0, 10));
}

namespace {

// setClock takes a plain function, which cannot carry state, so the simulated time lives in a
// global that tests advance by hand.
double g_now = 0.0;
double testClock()
{
    return g_now;
}

// The clock is shared by all animations, so it is installed before each test and taken out again
// afterwards.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An animation counts from its construction, so the time must be set and the clock
        // installed before a test creates one.
        g_now = 100.0;
        AnimationBase::setClock(&testClock);
    }
    void TearDown() override { AnimationBase::setClock(nullptr); }
};

}  // namespace

// The default duration is one second: 0.5 s gives half of 10, and 1.1 s is past the end and stays
// at exactly 10.
TEST_F(AnimationTest, RunsOnceToItsEnd)
{
    kr::Reference<DoubleAnimation> a(new DoubleAnimation(0, 10));
    g_now += 0.5;
    EXPECT_NEAR(a->eval(), 5.0, 1e-12);
    EXPECT_FALSE(a->isFinished());
    g_now += 0.6;
    EXPECT_EQ(a->eval(), 10.0);
    EXPECT_TRUE(a->isFinished());
    g_now += 0.25;
    EXPECT_EQ(a->eval(), 10.0);
}

TEST_F(AnimationTest, AutoReverseAndRepeat)
{
    kr::Reference<DoubleAnimation> back(new DoubleAnimation(0, 10));
    // The way there and back share the one second, so each leg takes 0.5 s. The value is 5 at 0.25
    // s, 10 at 0.5 s and 5 again at 0.75 s.
    back->setAutoReverse(true);
    g_now += 0.25;
    EXPECT_NEAR(back->eval(), 5.0, 1e-12);
    g_now += 0.25;
    EXPECT_EQ(back->eval(), 10.0);
    g_now += 0.25;
    EXPECT_NEAR(back->eval(), 5.0, 1e-12);
    g_now += 0.5;
    EXPECT_EQ(back->eval(), 0.0);
    EXPECT_TRUE(back->isFinished());

    kr::Reference<DoubleAnimation> loop(new DoubleAnimation(0, 10));
    loop->setRepeat(true);
    g_now += 1.5;
    EXPECT_EQ(loop->eval(), 10.0) << "the wrapping call gives the end value";
    g_now += 0.1;
    // The loop restarts at the moment of the call that wrapped, not at the 1.0 s mark. 0.1 s later
    // the value is therefore 1 and not 6.
    EXPECT_NEAR(loop->eval(), 1.0, 1e-9);
    EXPECT_FALSE(loop->isFinished());

    kr::Reference<DoubleAnimation> both(new DoubleAnimation(0, 10));
    both->setRepeat(true);
    both->setAutoReverse(true);
    g_now += 3.0;
    // With auto reverse a round ends where it began, so the wrapping call gives 0 and not 10.
    EXPECT_EQ(both->eval(), 0.0);
    EXPECT_FALSE(both->isFinished());
}

TEST_F(AnimationTest, FinishDurationAndPoints)
{
    kr::Reference<DoubleAnimation> a(new DoubleAnimation(2, 4));
    a->setAutoReverse(true);
    g_now += 0.1;
    a->finished();
    // finished jumps to the end of the whole run, which for a reversing animation is the start
    // value 2.
    EXPECT_EQ(a->eval(), 2.0);

    kr::Reference<DoubleAnimation> slow(new DoubleAnimation(0, 10));
    g_now += 0.5;
    // The 0.5 s already elapsed is measured against the new duration: 0.5 / 2.0 of 10 is 2.5.
    slow->setDuration(2.0);
    EXPECT_NEAR(slow->eval(), 2.5, 1e-12) << "the clock keeps running";

    // No time to run in: finished at the end value, no division by zero.
    kr::Reference<DoubleAnimation> instant(new DoubleAnimation(1, 3));
    instant->setDuration(0.0);
    EXPECT_EQ(instant->eval(), 3.0);
    EXPECT_TRUE(instant->isFinished());
    kr::Reference<DoubleAnimation> instantBack(new DoubleAnimation(1, 3));
    instantBack->setDuration(0.0);
    instantBack->setAutoReverse(true);
    // Zero duration and auto reverse together end at the start value, 1.
    EXPECT_EQ(instantBack->eval(), 1.0);

    kr::Reference<PointAnimation> p(
        new PointAnimation(krLinear::Point(0, 0, 0), krLinear::Point(2, 4, -8)));
    g_now += 0.25;
    // A quarter of the way along, each coordinate is interpolated on its own.
    EXPECT_EQ(p->eval(), krLinear::Point(0.5, 1, -2));
}
