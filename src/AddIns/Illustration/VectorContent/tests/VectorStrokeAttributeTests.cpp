// The first revision's stroke attribute value: defaults, change thresholds
// and the signal, copies sharing the brush parameters, clamping by the
// built-in definition and the parameters built on demand.
#include <gtest/gtest.h>

#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/tests/BrushTestUtil.h"
#include "AddIns/Illustration/VectorContent/VectorStrokeAttribute.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"

using epIllustration::BrushParams;
using epIllustration::BuiltInBrushDefinition;
using epIllustration::VectorStrokeAttribute;

namespace {

// A file-level counter because the listener connected below is a plain function with no state of
// its own. The tests share it, so a count means something only after a reset.
int g_changes = 0;
void countChange() { ++g_changes; }

// Sizes 1 .. 11; the radius follows the size through simple curves.
kr::Reference<BuiltInBrushDefinition> pencil()
{
    brushtest::registerBrushTypes();
    kr::Reference<BuiltInBrushDefinition> d = BuiltInBrushDefinition::create(nullptr, 2);
    d->setBrushType(2);
    d->setBrushName("Pencil");
    d->getSizeRange()[0] = 1;
    d->getSizeRange()[1] = 11;
    const double radius[2][3] = {{1, 2, 5}, {2, 6, 12}};
    for (int c = 0; c < 3; ++c) {
        d->getRadiusMinCurve()[c] = radius[0][c];
        d->getRadiusMaxCurve()[c] = radius[1][c];
        d->getOpacityMinCurve()[c] = 80;
        d->getOpacityMaxCurve()[c] = 100;
    }
    vctest::addTwoTips(d.get());
    return d;
}

// An attribute wired to the counter. Constructing one zeroes g_changes, so a second instance in
// the same test would wipe the count gathered by the first.
struct Counted {
    VectorStrokeAttribute a;
    Counted()
    {
        g_changes = 0;
        a.changed.connect(&countChange);
    }
};

TEST(LegacyStrokeAttribute, Defaults)
{
    VectorStrokeAttribute a;
    EXPECT_EQ(a.getColor().r, 0.0f);
    EXPECT_EQ(a.getColor().a, 1.0f);
    EXPECT_EQ(a.getBrushType(), 2);
    EXPECT_EQ(a.getTip(), 1);
    EXPECT_EQ(a.getSize(false), 2.0);
    EXPECT_EQ(a.getIntensity(false), 50.0);
    EXPECT_EQ(a.getRotation(), 0.0);
    EXPECT_EQ(a.getNumOfSPs(), 0);
    EXPECT_EQ(a.getBrushDefn(), nullptr);
    EXPECT_EQ(a.getSizeRange(), nullptr);
}

TEST(LegacyStrokeAttribute, ChangesBelowTheirThresholdsAreIgnored)
{
    // Each row is one step away from a default: size starts at 2, so 2.05 (a difference of 0.05)
    // is ignored while 2.1 counts. Intensity starts at 50, so 50.5 is ignored and 51 counts.
    struct Case {
        const char* what;
        void (*apply)(VectorStrokeAttribute&);
        int changes;
    };
    const Case cases[] = {
        {"size 2.05", [](VectorStrokeAttribute& a) { a.setSize(2.05); }, 0},
        {"size 2.1", [](VectorStrokeAttribute& a) { a.setSize(2.1); }, 1},
        {"intensity 50.5", [](VectorStrokeAttribute& a) { a.setIntensity(50.5); }, 0},
        {"intensity 51", [](VectorStrokeAttribute& a) { a.setIntensity(51); }, 1},
        {"rotation 0.5", [](VectorStrokeAttribute& a) { a.setRotation(0.5); }, 0},
        {"rotation 30", [](VectorStrokeAttribute& a) { a.setRotation(30); }, 1},
        {"same colour", [](VectorStrokeAttribute& a) { a.setColor(PaintColor(0.f, 0.f, 0.f, 1.f)); }, 0},
        {"other colour", [](VectorStrokeAttribute& a) { a.setColor(PaintColor(0.f, 0.5f, 0.f, 1.f)); }, 1},
        {"same type", [](VectorStrokeAttribute& a) { a.setBrushType(2); }, 0},
        {"other tip", [](VectorStrokeAttribute& a) { a.setTip(0); }, 1},
    };
    for (const Case& c : cases) {
        // A fresh attribute per row restores the defaults and the zero count, so the rows don't
        // depend on their order.
        Counted k;
        // Fetched before the change so that there is a cached object to lose. Holding the
        // reference also keeps that object alive, so a rebuilt one cannot reuse its address and
        // pass for the old one.
        kr::Reference<BrushParams> before = k.a.getBrushParams();
        c.apply(k.a);
        EXPECT_EQ(g_changes, c.changes) << c.what;
        // A change that counts drops the cached parameters, except a colour.
        const bool dropped = k.a.getBrushParams().get() != before.get();
        // The exception is matched by the row's label, so renaming "other colour" in the table
        // makes this check fail.
        EXPECT_EQ(dropped, c.changes == 1 && std::string(c.what) != "other colour") << c.what;
    }
    Counted k;
    k.a.setSize(2.1);
    EXPECT_EQ(k.a.getSize(false), 2.1);
}

TEST(LegacyStrokeAttribute, CopiesShareParametersButNotListeners)
{
    Counted k;
    // The size is set before the parameters are fetched, because a counted size change drops the
    // cached object and the pointer comparison below needs the current one.
    k.a.setSize(5);
    k.a.useDefaultStampPoints();
    kr::Reference<BrushParams> params = k.a.getBrushParams();
    // Going from size 2 to 5 has already signalled, so the count restarts here to cover only what
    // the copy does.
    g_changes = 0;
    VectorStrokeAttribute copy(k.a);
    EXPECT_EQ(copy.getBrushParams().get(), params.get());
    EXPECT_EQ(copy.getSize(false), 5.0);
    EXPECT_EQ(copy.getNumOfSPs(), 12);
    // 5 to 9 is well over the threshold and would signal, so a count of zero shows the listener
    // stayed with the original.
    copy.setSize(9);
    EXPECT_EQ(g_changes, 0);
    VectorStrokeAttribute assigned;
    assigned = copy;
    // Self-assignment goes through a reference; the size of 9 has to survive it.
    VectorStrokeAttribute& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.getSize(false), 9.0);
}

TEST(LegacyStrokeAttribute, SizeClampsToTheBuiltInDefinition)
{
    kr::Reference<BuiltInBrushDefinition> d = pencil();
    VectorStrokeAttribute a;
    a.setSize(20);
    EXPECT_EQ(a.getSize(true), 20.0);
    a.setBrushDefn(d.get());
    // Clamping happens on reading: the stored 20 is cut to the range's upper end, 11, only when
    // true is passed. The stored value stays intact, so 20 comes back once a definition without
    // ranges is set.
    EXPECT_EQ(a.getSize(true), 11.0);
    EXPECT_EQ(a.getSize(false), 20.0);
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(a.getSizeRange(), nullptr);
    EXPECT_EQ(a.getSizeRange()[0], 1.0);
    ASSERT_NE(a.getIntensityRange(), nullptr);
    // A custom definition has no ranges.
    kr::Reference<epIllustration::CustomBrushDefinition> custom = epIllustration::CustomBrushDefinition::create(nullptr, 2);
    a.setBrushDefn(custom.get());
    EXPECT_EQ(a.getSizeRange(), nullptr);
    EXPECT_EQ(a.getSize(true), 20.0);
}

TEST(LegacyStrokeAttribute, ParametersFollowTheBrush)
{
    kr::Reference<BuiltInBrushDefinition> d = pencil();
    VectorStrokeAttribute a;
    a.setBrushDefn(d.get());
    // Both 3 and 10 lie inside the pencil's 1 to 11, so clamping plays no part and the radius
    // difference comes from the size curves.
    a.setSize(3);
    const double small = a.getMaxRadius();
    a.setSize(10);
    EXPECT_GT(a.getMaxRadius(), small);

    // The custom brush: mode 1, its rotation lives in the parameters.
    VectorStrokeAttribute custom;
    custom.setBrushType(19);
    EXPECT_EQ(custom.getBrushParams()->getBrushMode(), BrushParams::eShapeAndTexture);
    custom.setRotation(45);
    EXPECT_DOUBLE_EQ(custom.getRotation(), custom.getBrushParams()->getRotation());
    // The 45 set under type 19 is not carried over: type 2 still reports the default rotation, 0.
    custom.setBrushType(2);
    EXPECT_EQ(custom.getRotation(), 0.0);
}

TEST(LegacyStrokeAttribute, RangeAndParameterSettersWriteThrough)
{
    Counted k;
    k.a.setMinRadius(2);
    k.a.setMaxRadius(7);
    EXPECT_EQ(k.a.getMinRadius(), 2.0);
    EXPECT_EQ(k.a.getMaxRadius(), 7.0);
    EXPECT_EQ(g_changes, 2);
    // Writing the value already held must not signal, so the count stays at 2.
    k.a.setMaxRadius(7);
    EXPECT_EQ(g_changes, 2);
    k.a.setMinOpacity(10);
    k.a.setMaxOpacity(90);
    EXPECT_EQ(k.a.getOpacityRange()[0], 10.0);
    EXPECT_EQ(k.a.getMaxOpacity(), 90.0);
    k.a.setAspect(0.5);
    k.a.setSpacingNoise(0.25);
    k.a.setRotateToStrokeFlag(true);
    k.a.setProfilePoints({0.0, 0.5, 1.0});
    EXPECT_EQ(k.a.getAspect(), 0.5);
    EXPECT_EQ(k.a.getSpacingNoise(), 0.25);
    EXPECT_TRUE(k.a.getRotateToStrokeFlag());
    EXPECT_EQ(k.a.getBrushParams()->getProfilePoints().size(), 3u);
    // The two radius changes plus the six setters since then, one signal each, give 8.
    EXPECT_EQ(g_changes, 8);
}

TEST(LegacyStrokeAttribute, StampPointsForwardAndResetDirty)
{
    VectorStrokeAttribute a;
    a.useDefaultStampPoints();
    EXPECT_EQ(a.getStampPointIndex(0.2), 4);
    // getStampPoint gives access to the stored point itself, so these edits are visible to
    // resetDirty, which clears the flag and takes the current size factor, 2.0, as the previous
    // one.
    a.getStampPoint(3).setSizeFactor(2.0);
    a.getStampPoint(3).setDirty(true);
    a.resetDirty();
    EXPECT_FALSE(a.getStampPoint(3).getDirty());
    EXPECT_EQ(a.getStampPoint(3).getPreSizeFactor(), 2.0);
    a.quantizeStampPoints(41);
    EXPECT_EQ(a.getNumOfSPs(), 41);
    // 41 points bound 40 equal intervals, so the step is 1 / 40 = 0.025.
    EXPECT_DOUBLE_EQ(a.getDeltaT(), 0.025);
    VectorStrokeAttribute b;
    // Only the points are handed over, yet the receiving attribute must report the matching step
    // as well as the count.
    b.setStampPoints(a.getStampPoints());
    EXPECT_EQ(b.getNumOfSPs(), 41);
    EXPECT_DOUBLE_EQ(b.getDeltaT(), 0.025);
}

}  // namespace
