// Brush parameter blocks: the normalised rotation, the spacing floor, the
// pressure ranges, the radial profile made of drawn points and what clone
// shares.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"

using epIllustration::BrushParams;

namespace {

// A new block marks a range as unset with -1 at both ends. Interpolating between two equal ends
// gives -1 whatever the pressure, so callers can recognise the marker without looking at the
// range.
TEST(BrushParamsDefaults, NewBlockHoldsTheUnsetMarkers)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    EXPECT_EQ(p->radiusRange()[0], -1);
    EXPECT_EQ(p->radiusRange()[1], -1);
    EXPECT_EQ(p->opacityRange()[0], -1);
    EXPECT_EQ(p->getWetness(), -1);
    EXPECT_EQ(int(p->getProfileType()), 2);
    EXPECT_EQ(p->getBrushMode(), BrushParams::eCommon);
    EXPECT_TRUE(p->getProfilePoints().empty());
    // An unset range gives -1 at every pressure.
    for (double pressure : {0.0, 0.3, 1.0})
        EXPECT_EQ(p->getRadius(pressure), -1);
}

TEST(BrushParamsRotation, KeptWithinOneTurn)
{
    // Whole turns are added or removed: -30 + 360 = 330, 725 - 720 = 5 and 1080.5 - 1080 = 0.5.
    // Exactly 360 stays 360 and does not become 0, while -720 does become 0, so both ends of the
    // turn can occur.
    const struct {
        double in, out;
    } cases[] = {{-30, 330}, {725, 5}, {360, 360}, {0, 0}, {-720, 0}, {1080.5, 0.5}};
    kr::Reference<BrushParams> p = BrushParams::create();
    for (const auto& c : cases) {
        p->setRotation(c.in);
        EXPECT_DOUBLE_EQ(p->getRotation(), c.out) << c.in;
    }
}

TEST(BrushParamsSpacing, SmallBiasReadsAsSinglePrecisionTenth)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    // The floor is the float 0.1 widened to double, hence the long decimal; the exact comparison
    // would fail with a double 0.1. The stored value itself is kept, so 0.05 or -3 can still be
    // read back through getStoredSpacingBias.
    const struct {
        double stored, read;
    } cases[] = {{0, 0.10000000149011612}, {0.05, 0.10000000149011612}, {0.5, 0.5}, {-3, 0.10000000149011612}};
    for (const auto& c : cases) {
        p->setSpacingBias(c.stored);
        EXPECT_EQ(p->getSpacingBias(), c.read) << c.stored;
        EXPECT_EQ(p->getStoredSpacingBias(), c.stored);
    }
}

TEST(BrushParamsRanges, PressureInterpolatesWithoutClamping)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    const double radius[2] = {2, 10};
    const double opacity[2] = {0.2, 0.6};
    p->setRadius(radius);
    p->setOpacity(opacity);
    // The value is low + pressure * (high - low): 2 + 0.5 * 8 = 6. A pressure of 2 goes past the
    // end to 2 + 2 * 8 = 18, so callers that need a bound must limit the pressure themselves.
    EXPECT_DOUBLE_EQ(p->getRadius(0.5), 6);
    EXPECT_DOUBLE_EQ(p->getRadius(0), 2);
    EXPECT_DOUBLE_EQ(p->getRadius(2), 18);
    EXPECT_DOUBLE_EQ(p->getOpacity(1), 0.6);
    EXPECT_DOUBLE_EQ(p->getOpacity(0.5), 0.4);
    // radiusRange gives direct access to the stored pair, so writing through it takes effect at
    // once: the range becomes 2..4.
    p->radiusRange()[1] = 4;
    EXPECT_DOUBLE_EQ(p->getRadius(1), 4);
}

// Eight points drawn across the diameter, symmetric about 0.5.
kr::vector<double> drawnProfile()
{
    // The list is flat, x and y in turn, so sixteen values make eight points. Their x values pair
    // up around the middle, as in 0.225 + 0.775 = 1, with equal heights.
    const double v[] = {0,        0,        0.225, 0.245763, 0.366667, 0.737288, 0.491667, 1,
                        0.508333, 1,        0.633333, 0.737288, 0.775, 0.245763, 1,        0};
    kr::vector<double> points;
    for (double d : v)
        points.push_back(d);
    return points;
}

TEST(BrushParamsProfile, DrawnPointsBecomeTheRadialHalf)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    p->setProfileType(BrushProfile::OwnFunction);
    p->setProfilePoints(drawnProfile());
    kr::Reference<LinearProfile> prof = p->getOverrideProfile();
    ASSERT_TRUE(prof);
    // The drawn middle becomes radius 0 and distances from it are doubled: 0.633333 turns into 2 *
    // 0.133333 = 0.266666 and 0.775 into 0.55. The four points of one half and a starting point at
    // 0 make five.
    ASSERT_EQ(prof->count(), 5);
    // The profile interpolates linearly through its points: sampling at the
    // expected x values gives the expected y values.
    const struct {
        float x, y;
    } expected[] = {{0, 1}, {0.016666f, 1}, {0.266666f, 0.737288f}, {0.55f, 0.245763f}, {1, 0}};
    for (const auto& e : expected)
        EXPECT_NEAR((*prof)(e.x), e.y, 1e-5) << e.x;
    // This x lies halfway between 0.266666 and 0.55, so linear interpolation must give the mean of
    // their two heights.
    EXPECT_NEAR((*prof)(0.408333f), (0.737288f + 0.245763f) / 2, 1e-4);
    // Cached until the points change.
    EXPECT_EQ(p->getOverrideProfile().get(), prof.get());
    // For this profile type getBrushProfile returns the cached override object itself. The cast to
    // the base class lets the two pointers be compared.
    EXPECT_EQ(p->getBrushProfile(0.5).get(), static_cast<GenericFunction*>(prof.get()));
}

TEST(BrushParamsProfile, NewPointsDropTheBuiltAndTheInstalledProfile)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    p->setProfileType(BrushProfile::OwnFunction);
    // A flat profile of two points at height 0.5, easily told apart from the five points built out
    // of the drawn list. An installed profile is returned as it is until new points arrive.
    const float xy[] = {0, 0.5f, 1, 0.5f};
    kr::Reference<LinearProfile> installed(new LinearProfile(2, xy));
    p->overrideProfile(installed);
    EXPECT_EQ(p->getOverrideProfile().get(), installed.get());
    p->setProfilePoints(drawnProfile());
    kr::Reference<LinearProfile> rebuilt = p->getOverrideProfile();
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt.get(), installed.get());
    EXPECT_EQ(rebuilt->count(), 5);
}

TEST(BrushParamsProfile, OtherTypesAskTheBuiltInProfile)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    p->setProfilePoints(drawnProfile());
    const double radius[2] = {4, 4};
    p->setRadius(radius);
    // The type is still the default 2, so the drawn points are stored but give no override. The
    // profile comes from MakeProfile with type 2 and the radius at this pressure, 4; it is
    // compared by value because each call may make its own object.
    EXPECT_FALSE(p->getOverrideProfile());
    kr::Reference<GenericFunction> f = p->getBrushProfile(0.5);
    ASSERT_TRUE(f);
    kr::Reference<GenericFunction> builtIn(MakeProfile(2, 4.0f));
    EXPECT_TRUE(*f == *builtIn);
}

// Lists with no clean middle, too short or longer than a profile holds
// give no override profile rather than a cut or skewed falloff.
TEST(BrushParamsProfile, MalformedListsGiveNone)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    p->setProfileType(BrushProfile::OwnFunction);
    // Builds a flat list with x rising evenly from 0 and every y at 1. For 16 values there are 8
    // points, so x steps by 1/7. With fewer than two points the divisor becomes 1, which avoids
    // dividing by zero.
    auto listOf = [](size_t values) {
        kr::vector<double> v;
        for (size_t i = 0; i < values; ++i)
            v.push_back(i % 2 ? 1.0 : double(i / 2) / double(values / 2 > 1 ? values / 2 - 1 : 1));
        return v;
    };
    // A usable list has an even number of points, that is, a multiple of four values. Six values
    // are three points and fifteen leave one x without its y, so both give none. The last two
    // cases lie on either side of kMaxPoints.
    const struct {
        size_t values;
        bool made;
    } cases[] = {{0, false}, {2, false}, {4, true}, {6, false}, {15, false}, {16, true},
                 {2 * 2 * (LinearProfile::kMaxPoints - 1), true}, {2 * 2 * LinearProfile::kMaxPoints, false}};
    for (const auto& c : cases) {
        p->setProfilePoints(listOf(c.values));
        kr::Reference<LinearProfile> prof = p->getOverrideProfile();
        EXPECT_EQ(bool(prof), c.made) << c.values;
        if (prof) {
            // Half of the points plus the one at radius 0: 16 values are 8 points, giving 4 + 1 =
            // 5.
            EXPECT_EQ(size_t(prof->count()), c.values / 4 + 1);
        }
    }
}

TEST(BrushParamsClone, CopiesValuesAndSharesImages)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    p->setStrength(0.25);
    p->setRotation(45);
    p->setMask(krString::IString("frisket", krString::UTF8Encoding));
    p->setProfilePoints(drawnProfile());
    p->setRotateToStrokeFlag(true);
    kr::Reference<ilImage> img(new ilMemoryImg(ilSize(4, 4, 1, 4), ilTypeUChar, ilOrderInterleaved));
    kr::Reference<ImagePaintObj> tex(new ImagePaintObj(img));
    p->setBrushTextureObj(tex);
    kr::Reference<BrushParams> c = p->clone();
    EXPECT_NE(c.get(), p.get());
    // The texture object is shared between block and clone, not duplicated, so a change to the
    // texture itself would show in both. The plain values are separate.
    EXPECT_EQ(c->getBrushTextureObj().get(), tex.get());
    EXPECT_EQ(c->getStrength(), 0.25);
    EXPECT_EQ(c->getRotation(), 45);
    EXPECT_EQ(c->getMask(), p->getMask());
    EXPECT_TRUE(c->getRotateToStrokeFlag());
    EXPECT_EQ(c->getProfilePoints().size(), 16u);
    // The copy is independent afterwards.
    c->setStrength(1);
    EXPECT_EQ(p->getStrength(), 0.25);
}

TEST(BrushParamsStampXform, RoundStampScalesByTheRadiusAlone)
{
    kr::Reference<BrushParams> p = BrushParams::create();
    const double radius[2] = {8, 8};
    p->setRadius(radius);
    p->setAspect(1);
    krLinear::AffineMatrix xf = p->getStampXform(0.5);
    // The lambda refers to xf itself, so after xf is assigned again below it reads the new matrix.
    // Elements lie in rows of three, so m(1, 0) is element 3.
    auto m = [&xf](int i, int j) { return static_cast<const double*>(xf)[3 * i + j]; };
    // An unturned round stamp: its own matrix is diag(r, r), so the
    // transform in image space is the identity.
    EXPECT_NEAR(m(0, 0), 1, 1e-6);
    EXPECT_NEAR(m(1, 1), 1, 1e-6);
    EXPECT_NEAR(m(0, 1), 0, 1e-6);
    EXPECT_NEAR(m(1, 0), 0, 1e-6);
    EXPECT_NEAR(m(2, 2), 1, 1e-12);
    // A half-squished stamp keeps its major axis and halves the other.
    p->setAspect(0.5);
    xf = p->getStampXform(0.5);
    // The determinant is the factor by which the area changes: 1 along the major axis times 0.5
    // along the other. It holds whichever axis is squeezed, so the check does not depend on the
    // stamp's orientation.
    const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    EXPECT_NEAR(std::fabs(det), 0.5, 1e-5);
}

}  // namespace
