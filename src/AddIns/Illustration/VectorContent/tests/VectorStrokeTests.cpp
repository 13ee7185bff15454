// Vector strokes: creation and type, repaint levels, stamp points quantized
// by curve length, safe radii, guide and visibility flags with undo, curve
// display schemes, the mask test, copies, and the stored attribute content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/tests/ValueTypeTestUtil.h"
#include "AddIns/Illustration/VectorContent/VectorStrokeAttribute.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/CloneContext.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epCommonModel::NurbsCurve;
using epIllustration::BrushAttribute;
using epIllustration::BrushDefinition;
using epIllustration::BuiltInBrushAttribute;
using epIllustration::BuiltInBrushDefinition;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::CustomBrushAttribute;
using epIllustration::CustomBrushDefinition;
using epIllustration::CustomVectorStrokeAttribute;
using epIllustration::StampPoint;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;

namespace {

// The curve is one straight segment, so a test knows its length beforehand: from (0, 0) to (500,
// 0) it is 500. The quantize tests choose their bands that way, and the mask test its pixels.
kr::Reference<NurbsCurve> curveIn(epKernel::Group* group, double x0, double y0, double x1, double y1)
{
    return NurbsCurve::create(vctest::segment(x0, y0, x1, y1), group, 6);
}

// The size range of 1 to 11 matters to the safe-radius test, which sets a size of 40 and expects
// the radius for 11. The guid is what the document test looks up after loading, to see that the
// attribute still finds its definition.
kr::Reference<BuiltInBrushDefinition> pencilDefinition(epKernel::Group* group)
{
    kr::Reference<BuiltInBrushDefinition> d = BuiltInBrushDefinition::create(group, 2);
    d->setBrushType(2);
    d->setGuid("pencil-guid");
    // The range and the radius curve are filled in place through the pointers the definition hands
    // out; there is no setter call that takes them whole.
    d->getSizeRange()[0] = 1;
    d->getSizeRange()[1] = 11;
    const double curve[3] = {1, 5, 10};
    std::copy(curve, curve + 3, d->getRadiusMaxCurve());
    vctest::addTwoTips(d.get());
    return d;
}

// Returns the attribute through its base type, as the stroke takes it. A null definition leaves
// the attribute without one, which is enough for tests that look only at stamp points, colour or
// flags.
kr::Reference<VectorStrokeAttributeBase> builtIn(epKernel::Group* group, BuiltInBrushDefinition* d)
{
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(group, 2);
    if (d)
        a->setBrushDefn(kr::Reference<BrushDefinition>(d));
    return kr::Reference<VectorStrokeAttributeBase>(a.get());
}

TEST(VectorStrokeType, NewStrokeAndRegisteredName)
{
    // Each test makes this call first, so that it can run alone or in any order without leaning on
    // another test having registered the types.
    vctest::registerStrokeTypes();
    EXPECT_STREQ(VectorStroke::type().getName().asChar(), "epIllustration::Vector");
    // Fatal on null, because the next line goes through the pointer.
    ASSERT_NE(VectorStroke::type().getBaseType(), nullptr);
    EXPECT_STREQ(VectorStroke::type().getBaseType()->getName().asChar(), "Entity");

    dmtest::UndoDoc d;
    kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
    ASSERT_FALSE(s.isNull());
    EXPECT_EQ(s->getMembership(), d.group.get());
    EXPECT_TRUE(s->getIsTransactable());
    // A search from the end that may start no later than position 0 can only match at the very
    // beginning, so this is a prefix test: the name may carry more text after "VectorStroke".
    EXPECT_EQ(dmtest::utf8(krString::IString(s->getName())).rfind("VectorStroke", 0), 0u);
    EXPECT_FALSE(s->hasQuantized());
    EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyNone);
    EXPECT_TRUE(s->getStrokeVisibility());
    EXPECT_FALSE(s->isGuideCurve());
    EXPECT_EQ(s->getNurbsCurve(), nullptr);
    EXPECT_EQ(s->getCurveLength(), 0.0);
    EXPECT_EQ(VectorStroke::getAsVectorStroke(s.get()), s.get());
    // An entity of another type gives null rather than a wrongly typed pointer. The document test
    // relies on this to pick the strokes out of a group's entities.
    EXPECT_EQ(VectorStroke::getAsVectorStroke(d.group.get()), nullptr);
    // Operations that need the curve return quietly without it.
    s->setCurveVisibility(false);
    s->updateCurvePointsColor(true);
    EXPECT_FALSE(s->intersectWithMask(kr::TempReference<ilWQMImage>()));

    // With flags of 0 the stroke stays outside the group passed in and takes no part in
    // transactions, in contrast to the stroke above, made with 6 in the same group.
    kr::Reference<epKernel::Entity> free = VectorStroke::createEntity(d.group.get(), 0);
    EXPECT_EQ(free->getMembership(), nullptr);
    EXPECT_FALSE(free->getIsTransactable());
}

// The levels are ordered, and setting one keeps the higher of the old and the new: all followed by
// stamp points stays all, and stamp points followed by none stays stamp points. A smaller change
// therefore can't cancel a pending full repaint; resetDirty is what brings the level down.
TEST(VectorStrokeDirty, LevelOnlyRisesUntilReset)
{
    vctest::registerStrokeTypes();
    struct Case {
        VectorStroke::EDirty first, second, expected;
    };
    const Case cases[] = {
        {VectorStroke::eDirtyAll, VectorStroke::eDirtyStampPoints, VectorStroke::eDirtyAll},
        {VectorStroke::eDirtyStampPoints, VectorStroke::eDirtyNone, VectorStroke::eDirtyStampPoints},
        {VectorStroke::eDirtyStampPoints, VectorStroke::eDirtyAll, VectorStroke::eDirtyAll},
        {VectorStroke::eDirtyNone, VectorStroke::eDirtyStampPoints, VectorStroke::eDirtyStampPoints},
    };
    for (const Case& c : cases) {
        // A new stroke for each case, so that the first level is set on a clean one.
        kr::Reference<VectorStroke> s = VectorStroke::create(nullptr, 0);
        s->setDirty(c.first, false);
        s->setDirty(c.second, false);
        EXPECT_EQ(s->getDirty(), c.expected) << c.first << " then " << c.second;
        s->resetDirty();
        EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyNone);
    }

    // Reset also clears the attribute's stamp-point flags.
    kr::Reference<VectorStroke> s = VectorStroke::create(nullptr, 0);
    kr::Reference<VectorStrokeAttributeBase> a = builtIn(nullptr, nullptr);
    // The third argument sets the pre-size factor along with the size factor, so it reads back as
    // 2.0 below. That check shows that the reset touches the point's flag and leaves its values
    // alone.
    a->addStampPoint(StampPoint(0.5, 0.5, 2.0, 1.0));
    a->getStampPoint(0).setDirty(true);
    s->setStrokeAttribute(a);
    s->resetDirty();
    EXPECT_FALSE(a->getStampPoint(0).getDirty());
    EXPECT_EQ(a->getStampPoint(0).getPreSizeFactor(), 2.0);
}

TEST(VectorStrokeQuantize, PointCountFollowsCurveLength)
{
    vctest::registerStrokeTypes();
    dmtest::UndoDoc d;
    // Below 21 the attribute takes 21 all the same.
    const struct {
        double length;
        int points;
    } cases[] = {{0.5, 21}, {1.0, 21}, {399.9, 21}, {400.0, 41}, {1999.0, 41}, {2000.0, 81}, {5000.0, 81}};
    // The limits belong to the longer band: 399.9 gives 21 points and 400.0 gives 41, 1999.0 gives
    // 41 and 2000.0 gives 81.
    for (const auto& c : cases) {
        kr::Reference<NurbsCurve> curve = curveIn(d.group.get(), 0, 0, c.length, 0);
        kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
        kr::Reference<VectorStrokeAttributeBase> a = builtIn(d.group.get(), nullptr);
        a->useDefaultStampPoints();
        s->setStrokeAttribute(a);
        s->setNurbsCurve(curve.get());
        EXPECT_NEAR(s->getCurveLength(), c.length, 1e-9);
        // Setting the curve doesn't place the points by itself; the flag stays down until
        // quantizeStampPoints is called.
        EXPECT_FALSE(s->hasQuantized());
        s->quantizeStampPoints();
        EXPECT_TRUE(s->hasQuantized());
        EXPECT_EQ(a->getNumOfSPs(), c.points) << c.length;
    }

    // Quantized once per curve: a second call leaves the points; a new
    // curve or attribute clears the flag.
    kr::Reference<NurbsCurve> curve = curveIn(d.group.get(), 0, 0, 500, 0);
    kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
    kr::Reference<VectorStrokeAttributeBase> a = builtIn(d.group.get(), nullptr);
    a->useDefaultStampPoints();
    s->setStrokeAttribute(a);
    s->setNurbsCurve(curve.get());
    s->quantizeStampPoints();
    // The extra point is the witness. A second call that did its work again would bring the count
    // back to the 41 that a length of 500 takes, and the point would be gone.
    a->addStampPoint(StampPoint(0.333, 0.2));
    const int count = a->getNumOfSPs();
    s->quantizeStampPoints();
    EXPECT_EQ(a->getNumOfSPs(), count);
    // A length of 3000 lies in the top band, so the count must move to 81. This shows that the
    // points are really placed anew and the flag isn't merely cleared.
    s->setNurbsCurve(curveIn(d.group.get(), 0, 0, 3000, 0).get());
    EXPECT_FALSE(s->hasQuantized());
    s->quantizeStampPoints();
    EXPECT_EQ(a->getNumOfSPs(), 81);
    // The flag describes the pair of curve and attribute, so replacing the attribute clears it
    // even though the curve stays the same.
    s->setStrokeAttribute(builtIn(d.group.get(), nullptr));
    EXPECT_FALSE(s->hasQuantized());
}

// A curve's chords may say it is longer than the longest step without its
// length being measured: the count is that of its measured length all the
// same, for zigzags whose chords fall short of their length and straight
// strokes whose chords are it, either side of the step.
TEST(VectorStrokeQuantize, ACurveKnownLongByItsChordsTakesTheCountOfItsLength)
{
    vctest::registerStrokeTypes();
    dmtest::UndoDoc d;
    // Builds a line through points dx apart whose height alternates between 0 and h. Its length is
    // spans times the root of dx² + h²: 1000 spans of 0.5 by 1.93546 are about 1.999 each, so 1999
    // in all, although the ends lie only 500 apart.
    auto zigzag = [](int spans, double dx, double h) {
        krNUX::nuxCompactSpline z(spans, 1, 0, 3, false);
        // The knots run from -1 to spans + 1, with the first and the last value doubled, so the
        // curve starts on the first control point and ends on the last.
        z.knot(-1) = 0;
        for (int i = 0; i <= spans; ++i)
            z.knot(i) = i;
        z.knot(spans + 1) = spans;
        for (int i = 0; i <= spans; ++i) {
            z.CV(i)[0] = i * dx;
            z.CV(i)[1] = (i % 2) * h;
            z.CV(i)[2] = 0;
        }
        z.modified();
        return z;
    };
    // The expected count, worked out apart from the stroke: 21 below 400, 41 below 2000, and 81
    // from there on.
    auto count = [](double length) { return length <= 1.0 ? 21 : length < 400.0 ? 21 : length < 2000.0 ? 41 : 81; };
    const struct {
        int spans;
        double dx, h;
    } cases[] = {
        {1, 1999.0, 0.0}, {1, 2001.9, 0.0}, {1, 2002.0, 0.0}, {1, 2002.1, 0.0},  // straight
        {1000, 0.5, 1.93546}, {1000, 0.5, 1.93752}, {1000, 0.5, 1.93959},  // 1,999 to 2,003 long
        {1000, 2.1, 0.5}, {64, 31.3, 0.8}, {200, 9.99, 0.3},
    };
    // The cases crowd around 2000, where a wrong estimate would change the count. 200 spans of
    // 9.99 by 0.3 measure about 1998.9 and take 41 points, while 64 spans of 31.3 by 0.8 measure
    // about 2003.9 and take 81.
    for (const auto& c : cases) {
        kr::Reference<NurbsCurve> curve = NurbsCurve::create(zigzag(c.spans, c.dx, c.h), d.group.get(), 6);
        kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
        kr::Reference<VectorStrokeAttributeBase> a = builtIn(d.group.get(), nullptr);
        a->useDefaultStampPoints();
        s->setStrokeAttribute(a);
        s->setNurbsCurve(curve.get());
        // The expectation comes from the measured length and not from the case's nominal numbers,
        // so rounding near a limit can't set the two apart.
        const double length = s->getCurveLength();
        s->quantizeStampPoints();
        EXPECT_EQ(a->getNumOfSPs(), count(length)) << c.spans << " spans " << c.dx << " x " << c.h << ": " << length;
    }
}

// The stroke and its attribute each hold a quantized flag, and the attribute holds the points. One
// undo step has to take all three back together, or the stroke would claim points its attribute no
// longer has.
TEST(VectorStrokeQuantize, UndoRestoresFlagAndPoints)
{
    vctest::registerStrokeTypes();
    dmtest::UndoDoc d;
    kr::Reference<NurbsCurve> curve = curveIn(d.group.get(), 0, 0, 1000, 0);
    kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
    kr::Reference<VectorStrokeAttributeBase> a = builtIn(d.group.get(), nullptr);
    a->useDefaultStampPoints();
    s->setStrokeAttribute(a);
    s->setNurbsCurve(curve.get());
    // Attribute and curve are set before the transaction starts, so the undo below covers the
    // quantizing alone and must return to this count.
    const int before = a->getNumOfSPs();
    epKernel::Transaction* t = d.start("quantize");
    s->quantizeStampPoints();
    d.end(t);
    EXPECT_EQ(a->getNumOfSPs(), 41);
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(s->hasQuantized());
    EXPECT_FALSE(a->hasQuantized());
    EXPECT_EQ(a->getNumOfSPs(), before);
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(s->hasQuantized());
    EXPECT_EQ(a->getNumOfSPs(), 41);
}

TEST(VectorStrokeSafeRadius, LargestFactorAndRange)
{
    vctest::registerStrokeTypes();
    kr::Reference<VectorStroke> s = VectorStroke::create(nullptr, 0);
    // Without an attribute there is no radius to work from, and the answer is 0 for any caller
    // that asks too early.
    EXPECT_EQ(s->getSafeRadius(0), 0.0);

    kr::Reference<CustomVectorStrokeAttribute> c = CustomVectorStrokeAttribute::create(nullptr, 0);
    c->setMaxRadius(5.0);
    // The count is read before the point is added, so the points land at 0, 0.25, 0.5 and 0.75
    // with factors 1, 3, 0.5 and 2.
    for (double f : {1.0, 3.0, 0.5, 2.0})
        c->addStampPoint(StampPoint(0.25 * double(c->getNumOfSPs()), 1.0, f, 1.0));
    // A pre-size factor above the size factor wins.
    c->getStampPoint(2).setPreSizeFactor(4.0);
    s->setStrokeAttribute(kr::Reference<VectorStrokeAttributeBase>(c.get()));
    // One index gives the maximum radius times that point's larger factor: 5 × 1 = 5, 5 × 3 = 15,
    // and for point 2 the raised pre-size factor, 5 × 4 = 20.
    EXPECT_DOUBLE_EQ(s->getSafeRadius(0), 5.0);
    EXPECT_DOUBLE_EQ(s->getSafeRadius(1), 15.0);
    EXPECT_DOUBLE_EQ(s->getSafeRadius(2), 20.0);
    // The two-argument form takes the largest factor it covers and adds one. (0, 1) covers points
    // 0 and 1, so 5 × 3 + 1 = 16, and (0, 3) reaches point 2, so 21. (3, 2) still counts point 3,
    // but not the larger point 2, which gives 11.
    EXPECT_DOUBLE_EQ(s->getSafeRadius(3, 2), 10.0 + 1.0);
    EXPECT_DOUBLE_EQ(s->getSafeRadius(0, 3), 20.0 + 1.0);
    EXPECT_DOUBLE_EQ(s->getSafeRadius(0, 1), 15.0 + 1.0);

    // Built in: the definition's radius for the clamped size times the factor.
    kr::Reference<BuiltInBrushDefinition> def = pencilDefinition(nullptr);
    kr::Reference<BuiltInVectorStrokeAttribute> b = BuiltInVectorStrokeAttribute::create(nullptr, 0);
    b->setBrushDefn(kr::Reference<BrushDefinition>(def.get()));
    // Well above the definition's largest size of 11. The radius must be computed from 11 and not
    // from 40.
    b->setSize(40.0);
    b->addStampPoint(StampPoint(0.0, 1.0, 2.0, 1.0));
    s->setStrokeAttribute(kr::Reference<VectorStrokeAttributeBase>(b.get()));
    double range[2] = {0, 0};
    // The expected radius is asked of the definition itself, at the clamped size times the point's
    // factor, 11 × 2 = 22. The larger end of the range is the one a safe radius has to cover.
    ASSERT_TRUE(def->computeMinMaxRadius(11.0 * 2.0, b->getTip(), range, false));
    // Keeps the comparisons below from passing just because both sides are zero.
    EXPECT_GT(range[1], 0.0);
    EXPECT_DOUBLE_EQ(s->getSafeRadius(0), range[1]);
    EXPECT_DOUBLE_EQ(s->getSafeRadius(0, 0), range[1] + 1.0);
}

TEST(VectorStrokeFlags, ChangesAreUndoneAndSameValuesRecordNothing)
{
    vctest::registerStrokeTypes();
    dmtest::UndoDoc d;
    kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
    int notices = 0;
    // Counts the notices the stroke sends, so the test can tell a setter that did nothing from one
    // that set the same value again and announced it.
    struct Counter {
        int* n;
        void on(epKernel::EntityModification&) { ++*n; }
    } counter{&notices};
    s->getSignal().connect(&counter, &Counter::on);

    // A new stroke is visible and no guide, so both setters get the value already held. They must
    // send no notice and leave the repaint level alone.
    epKernel::Transaction* t = d.start("same");
    s->setGuideCurveState(false);
    s->setStrokeVisibility(true);
    d.end(t);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyNone);
    // Whether there is anything to undo is left open here; what counts is that an undo doesn't
    // turn the stroke into a guide.
    EXPECT_FALSE(d.undo() && s->isGuideCurve());

    t = d.start("guide");
    s->setGuideCurveState(true);
    s->setStrokeVisibility(false);
    d.end(t);
    EXPECT_TRUE(s->isGuideCurve());
    EXPECT_FALSE(s->getStrokeVisibility());
    EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyAll);
    // A lower bound, since each of the two changes has to be announced but further notices do no
    // harm.
    EXPECT_GE(notices, 2);
    // Clears the level the setters left, so that the one seen after the undo can only come from
    // the undo.
    s->resetDirty();
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(s->isGuideCurve());
    EXPECT_TRUE(s->getStrokeVisibility());
    // Undo repaints the whole stroke.
    EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyAll);
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(s->isGuideCurve());
    // The counter is a local object and goes out of scope with the test, so it is taken off the
    // signal while both still exist.
    s->getSignal().disconnect(&counter);
}

TEST(VectorStrokeCurve, DisplaySchemesAndGuideTest)
{
    vctest::registerStrokeTypes();
    dmtest::UndoDoc d;
    kr::Reference<NurbsCurve> curve = curveIn(d.group.get(), 0, 0, 10, 0);
    kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
    // The static test accepts a null curve and answers false, so callers need not check first.
    EXPECT_FALSE(VectorStroke::isGuideCurve(nullptr));
    // Attaching the curve already gives its shader the stroke's colour scheme; no call to
    // updateCurvePointsColor is needed for the first check.
    s->setNurbsCurve(curve.get());
    epCommonModel::Shader* shader = curve->getShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->getColorScheme().asChar(), "ui|epIllustration|VectorStrokeCurveDraw");
    EXPECT_FALSE(VectorStroke::isGuideCurve(curve.get()));
    s->setGuideCurveState(true);
    // The argument selects the shader's state, 3 for false and 0 for true, while the scheme
    // follows the guide flag.
    s->updateCurvePointsColor(false);
    EXPECT_STREQ(shader->getColorScheme().asChar(), "ui|epIllustration|GuideCurveStrokerDraw");
    EXPECT_EQ(int(shader->getState()), 3);
    // The static test gets only the curve, so it must find the way back to the stroke. Its answer
    // changes with the stroke's flag although the curve itself is the same one as before.
    EXPECT_TRUE(VectorStroke::isGuideCurve(curve.get()));
    s->updateCurvePointsColor(true);
    EXPECT_EQ(int(shader->getState()), 0);

    // The second argument overrides the first: the curve is hidden although the first is true, and
    // comes back once the second is false.
    s->setVisibilityAndLockState(true, true);
    EXPECT_FALSE(curve->isVisible());
    s->setVisibilityAndLockState(true, false);
    EXPECT_TRUE(curve->isVisible());
    EXPECT_EQ(s->getNurbsCurveKey(), curve->getKey());
}

TEST(VectorStrokeMask, SampledAtMostAPixelApart)
{
    vctest::registerStrokeTypes();
    dmtest::UndoDoc d;
    const unsigned char zero = 0;
    // The bounds are inclusive, hence the + 1: (155, 0, 155, 100) fills a tile 1 wide and 101 high
    // with 255, and the rest of the mask stays 0.
    auto maskWith = [&](int x0, int y0, int x1, int y1) {
        auto* smart = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
        // The reference takes hold of the image before it is filled; the plain pointer stays
        // usable because the reference keeps the image alive.
        kr::TempReference<ilWQMImage> mask(smart);
        const unsigned char set = 255;
        smart->fillTile(x0, y0, x1 - x0 + 1, y1 - y0 + 1, &set);
        return mask;
    };
    // The half offsets put the curve through pixel centres, in row 50 from column 0 to column
    // 1000. Sampling it in a hundred steps would land 10 apart, at 150.5 and then 160.5, and step
    // right over column 155.
    kr::Reference<NurbsCurve> curve = curveIn(d.group.get(), 0.5, 50.5, 1000.5, 50.5);
    kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
    s->setNurbsCurve(curve.get());
    // One column between two hundredths of the curve.
    EXPECT_TRUE(s->intersectWithMask(maskWith(155, 0, 155, 100)));
    // Single pixels at the two ends: the first and the last point of the curve must be sampled
    // too, not only the ones between.
    EXPECT_TRUE(s->intersectWithMask(maskWith(0, 50, 0, 50)));
    EXPECT_TRUE(s->intersectWithMask(maskWith(1000, 50, 1000, 50)));
    // The right column but rows 60 to 100, which the curve in row 50 never enters. Together with
    // the mask beyond the curve's end, this shows that a hit needs both coordinates.
    EXPECT_FALSE(s->intersectWithMask(maskWith(155, 60, 155, 100)));
    EXPECT_FALSE(s->intersectWithMask(maskWith(2000, 0, 2010, 100)));
    // A mask that is not a smart image answers false.
    EXPECT_FALSE(s->intersectWithMask(kr::TempReference<ilWQMImage>()));
}

TEST(VectorStrokeCopy, AttributeClonedFlagsCopiedVisibilityNot)
{
    vctest::registerStrokeTypes();
    dmtest::UndoDoc d;
    kr::Reference<VectorStroke> s = VectorStroke::create(d.group.get(), 6);
    kr::Reference<VectorStrokeAttributeBase> a = builtIn(d.group.get(), nullptr);
    a->setColor(PaintColor(0.25f, 0.5f, 0.75f, 1.0f));
    s->setStrokeAttribute(a);
    s->setGuideCurveState(true);
    s->setStrokeVisibility(false);
    s->setDirty(VectorStroke::eDirtyStampPoints, false);
    // Puts something into the bound, so that equality further down proves a copy and not merely
    // two empty bounds.
    s->getLastStrokeBound().appendTile(ilTile(1, 2, 3, 4));

    // A second group, so that the test can see where the clone's own attribute ends up.
    kr::Reference<epKernel::Group> other = epKernel::Group::create(d.doc.get(), 2);
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(s.get(), other.get());
    kr::Reference<VectorStroke> copy(VectorStroke::getAsVectorStroke(s->clone(context).get()));
    ASSERT_FALSE(copy.isNull());
    // The source is hidden and the copy is visible: this flag starts afresh, while the guide flag
    // comes along.
    EXPECT_TRUE(copy->getStrokeVisibility());
    EXPECT_TRUE(copy->isGuideCurve());
    EXPECT_EQ(copy->getDirty(), VectorStroke::eDirtyAll);
    EXPECT_TRUE(copy->getLastStrokeBound().isEqual(s->getLastStrokeBound()));
    ASSERT_FALSE(copy->getStrokeAttribute().isNull());
    // The attribute must be an object of its own. If it were shared, a change of colour on the
    // copy would show on the source as well.
    EXPECT_NE(copy->getStrokeAttribute().get(), a.get());
    EXPECT_EQ(copy->getStrokeAttribute()->getColor(), a->getColor());
    EXPECT_EQ(copy->getStrokeAttribute()->getMembership(), other.get());
    // Alone, the copy has no curve.
    EXPECT_EQ(copy->getNurbsCurve(), nullptr);
}

// ---- the stored attribute ------------------------------------------------------------

// The field widths of one attribute's content, in written order.
std::vector<int> fieldWidths(const VectorStrokeAttributeBase& a)
{
    // The sub-packet's mark and length, then the fields.
    std::vector<int> w{1, 4};
    // The flag that says whether brush fields follow. The widths below take them as present, as
    // they are in both samples.
    w.push_back(1);
    if (a.isBuiltIn()) {
        // The tip as an integer, then three doubles.
        w.insert(w.end(), {4, 8, 8, 8});
    } else {
        // Nine doubles, a flag and two integers, the second being the number of profile values
        // that come next.
        w.insert(w.end(), {8, 8, 8, 8, 8, 8, 8, 8, 8, 1, 4, 4});
        auto* c = dynamic_cast<const CustomBrushAttribute*>(a.getBrushAttribute());
        // Adds one entry of 8 for each profile value, so four values give four entries.
        w.insert(w.end(), c->getProfilePoints().size(), 8);
        w.insert(w.end(), {4, 4});
    }
    // Four colour floats, a flag and the number of stamp points, each of which then takes four
    // doubles.
    w.insert(w.end(), {4, 4, 4, 4, 1, 4});
    for (int i = 0; i < a.getNumOfSPs(); ++i)
        w.insert(w.end(), {8, 8, 8, 8});
    w.insert(w.end(), {1, 8});
    return w;
}

// The nine numeric settings all differ, so two fields exchanged between writer and reader would
// show up. The attribute belongs to no group until a test adds it to one.
kr::Reference<VectorStrokeAttributeBase> sampleCustom()
{
    kr::Reference<CustomVectorStrokeAttribute> c = CustomVectorStrokeAttribute::create(nullptr, 0);
    c->setMinRadius(1.5);
    c->setMaxRadius(7.25);
    c->setMinOpacity(0.125);
    c->setMaxOpacity(0.875);
    c->setAspect(0.5);
    c->setRotation(33.0);
    c->setSpacingBias(0.3);
    c->setSpacingNoise(0.05);
    c->setRotationJitter(2.5);
    c->setRotateToStrokeFlag(true);
    c->setProfilePoints({0.0, 0.25, 1.0, 0.75});
    c->setStampMode(BrushAttribute::eTexture);
    c->setColor(PaintColor(0.1f, 0.2f, 0.3f, 0.4f));
    c->useDefaultStampPoints();
    // Leaves 21 points and the quantized flag set; the document test expects to find both after
    // loading.
    c->quantizeStampPoints(21);
    return kr::Reference<VectorStrokeAttributeBase>(c.get());
}

// Two points set by hand and never quantized, so this sample covers the case where the stored
// points are not the defaults.
kr::Reference<VectorStrokeAttributeBase> sampleBuiltIn()
{
    kr::Reference<BuiltInVectorStrokeAttribute> b = BuiltInVectorStrokeAttribute::create(nullptr, 0);
    b->setTip(1);
    b->setSize(6.5);
    b->setIntensity(42.0);
    b->setRotation(12.0);
    b->setColor(PaintColor(1.0f, 0.5f, 0.0f, 1.0f));
    b->addStampPoint(StampPoint(0.0, 0.2, 1.5, 0.5));
    b->addStampPoint(StampPoint(0.6, 0.9, 1.0, 1.0));
    b->setDeltaT(0.025);
    return kr::Reference<VectorStrokeAttributeBase>(b.get());
}

// The reader is told the kind and fills an attribute that already exists, so the target must be of
// the same kind as the source.
kr::Reference<VectorStrokeAttributeBase> emptyOfKind(const VectorStrokeAttributeBase& like)
{
    if (like.isBuiltIn())
        return kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(nullptr, 0).get());
    return kr::Reference<VectorStrokeAttributeBase>(CustomVectorStrokeAttribute::create(nullptr, 0).get());
}

TEST(VectorStrokeStoredAttribute, FieldsRoundTripByteForByteInBothOrders)
{
    vctest::registerStrokeTypes();
    for (const kr::Reference<VectorStrokeAttributeBase>& a : {sampleBuiltIn(), sampleCustom()}) {
        // The kind is passed beside the fields: 1 for built-in, 2 for custom.
        const int32_t kind = a->isBuiltIn() ? 1 : 2;
        vttest::ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            w.startSubPacket();
            VectorStroke::writeAttributeFields(*w.getPacketContext(), *a);
            w.endSubPacket();
        });
        // Taken before the file is swapped in place further down, since these bytes are what both
        // copies are compared with at the end.
        const std::string native = vttest::readBytes(f.path);
        kr::Reference<VectorStrokeAttributeBase> fromNative = emptyOfKind(*a);
        ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            ASSERT_TRUE(r.openSubPacket());
            EXPECT_TRUE(VectorStroke::readAttributeFields(*r.getPacketContext(), kind, *fromNative));
            r.closeSubPacket();
        }));
        ASSERT_TRUE(vttest::swapByteOrder(f.path, fieldWidths(*a))) << kind;
        kr::Reference<VectorStrokeAttributeBase> fromSwapped = emptyOfKind(*a);
        ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            // Makes sure the swapped path was really taken; otherwise the second half would only
            // repeat the first.
            EXPECT_EQ(r.getPacketContext()->getReadMethod(), ioReadBinarySwapped);
            ASSERT_TRUE(r.openSubPacket());
            EXPECT_TRUE(VectorStroke::readAttributeFields(*r.getPacketContext(), kind, *fromSwapped));
            r.closeSubPacket();
        }));
        // Both read copies write the very bytes of the original.
        for (const kr::Reference<VectorStrokeAttributeBase>& back : {fromNative, fromSwapped}) {
            vttest::ProbeFile again;
            again.write([&](epKernel::PFBinWriteInterface& w) {
                w.startSubPacket();
                VectorStroke::writeAttributeFields(*w.getPacketContext(), *back);
                w.endSubPacket();
            });
            EXPECT_EQ(vttest::readBytes(again.path), native) << kind;
        }
        EXPECT_EQ(fromSwapped->getNumOfSPs(), a->getNumOfSPs());
        EXPECT_EQ(fromSwapped->hasQuantized(), a->hasQuantized());
        EXPECT_EQ(fromSwapped->getDeltaT(), a->getDeltaT());
        EXPECT_EQ(fromSwapped->getColor(), a->getColor());
    }
}

// Writes the fields through the callback into one sub-packet and reads
// them back as the kind; whether the reader accepted them.
bool readCrafted(int32_t kind, const std::function<void(ioWriteContext&)>& fields,
                 kr::Reference<VectorStrokeAttributeBase>& into)
{
    vttest::ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) {
        w.startSubPacket();
        fields(*w.getPacketContext());
        w.endSubPacket();
    });
    // Starts out false, so a file that can't be read or has no sub-packet counts as refused as
    // well. The callers look at the attribute afterwards to see what the reader left in it.
    bool accepted = false;
    f.read([&](epKernel::PFBinReadInterface& r) {
        if (r.openSubPacket()) {
            accepted = VectorStroke::readAttributeFields(*r.getPacketContext(), kind, *into);
            // Closed whether or not the fields were accepted, as a refusal can leave part of the
            // packet unread.
            r.closeSubPacket();
        }
    });
    return accepted;
}

TEST(VectorStrokeStoredAttribute, CountsTipsAndKindsAreChecked)
{
    vctest::registerStrokeTypes();
    // The part after the brush: the colour, a flag and the number of stamp points. Each colour
    // channel is 0.5, which differs from a new attribute's black, so a colour stored before a
    // refusal would be noticed.
    auto tail = [](ioWriteContext& c, int32_t points) {
        for (int i = 0; i < 4; ++i)
            c.writeFloat(0.5f);
        c.writeBool(false);
        c.writeInt(points);
    };
    const PaintColor untouched(0.0f, 0.0f, 0.0f, 1.0f);
    {
        // A stamp-point count beyond the bytes left is refused before any
        // allocation; the attribute keeps what it had.
        kr::Reference<VectorStrokeAttributeBase> a(BuiltInVectorStrokeAttribute::create(nullptr, 0).get());
        // False leaves out the brush fields. At 32 bytes a point, this count would need nearly 64
        // GiB, and the packet ends right behind it.
        EXPECT_FALSE(readCrafted(
            1, [&](ioWriteContext& c) { c.writeBool(false), tail(c, 0x7FFFFFFF); }, a));
        EXPECT_EQ(a->getColor(), untouched);
        EXPECT_EQ(a->getNumOfSPs(), 0);
        // A negative count is refused as well, and must not pass as merely smaller than the bytes
        // left.
        EXPECT_FALSE(readCrafted(
            1, [&](ioWriteContext& c) { c.writeBool(false), tail(c, -3); }, a));
    }
    {
        kr::Reference<VectorStrokeAttributeBase> a(BuiltInVectorStrokeAttribute::create(nullptr, 0).get());
        // The same object has to be there after the refusal, so the reader may not put a new brush
        // in place before the rest has been checked.
        BrushAttribute* before = a->getBrushAttribute();
        EXPECT_FALSE(readCrafted(
            1,
            [&](ioWriteContext& c) {
                c.writeBool(true);
                // The tip of -1 is the one bad value. The remaining fields are complete and the
                // number of points is zero, so the refusal can't come from anything else.
                c.writeInt(-1);
                c.writeDouble(1), c.writeDouble(1), c.writeDouble(1);
                tail(c, 0);
                c.writeBool(false), c.writeDouble(0.05);
            },
            a));
        EXPECT_EQ(a->getBrushAttribute(), before);
    }
    {
        kr::Reference<VectorStrokeAttributeBase> a(CustomVectorStrokeAttribute::create(nullptr, 0).get());
        EXPECT_FALSE(readCrafted(
            2,
            [&](ioWriteContext& c) {
                c.writeBool(true);
                for (int i = 0; i < 9; ++i)
                    c.writeDouble(1);
                c.writeBool(false);
                c.writeInt(0);
                // The number of profile values: 2^30 doubles would be 8 GiB, with nothing behind
                // them. The profile comes before the colour, which therefore stays as it was.
                c.writeInt(1 << 30);
            },
            a));
        EXPECT_EQ(a->getColor(), untouched);
    }
    {
        // A kind the reader does not know reads nothing.
        kr::Reference<VectorStrokeAttributeBase> a(BuiltInVectorStrokeAttribute::create(nullptr, 0).get());
        // The content would be valid as kind 1 without a brush, so the unknown kind alone causes
        // the refusal.
        EXPECT_FALSE(readCrafted(
            3, [&](ioWriteContext& c) { c.writeBool(false), tail(c, 0); }, a));
        EXPECT_EQ(a->getColor(), untouched);
    }
    {
        // Colours come back clamped to 0..1.
        kr::Reference<VectorStrokeAttributeBase> a(BuiltInVectorStrokeAttribute::create(nullptr, 0).get());
        EXPECT_TRUE(readCrafted(
            1,
            [&](ioWriteContext& c) {
                c.writeBool(false);
                // 2.0 comes back as 1 and -1.0 as 0, while 0.5 and 1.0 pass unchanged. A channel
                // out of range is corrected and doesn't make the reader refuse the content.
                c.writeFloat(2.0f), c.writeFloat(-1.0f), c.writeFloat(0.5f), c.writeFloat(1.0f);
                c.writeBool(true);
                c.writeInt(0);
                c.writeBool(true), c.writeDouble(0.05);
            },
            a));
        EXPECT_EQ(a->getColor(), PaintColor(1.0f, 0.0f, 0.5f, 1.0f));
        EXPECT_TRUE(a->getUseDefaultStampPoints());
    }
}

TEST(VectorStrokeStoredAttribute, DocumentRoundTrip)
{
    vctest::registerStrokeTypes();
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/strokes.qxd";
    // Kept outside the block, because the group is looked up by this id once the first document
    // has been closed.
    uint64_t groupId = 0;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<BuiltInBrushDefinition> def = pencilDefinition(d.group.get());
        kr::Reference<NurbsCurve> c1 = curveIn(d.group.get(), 0, 0, 100, 0);
        kr::Reference<NurbsCurve> c2 = curveIn(d.group.get(), 0, 10, 100, 10);
        kr::Reference<VectorStrokeAttributeBase> a = sampleBuiltIn();
        // The sample was created outside any group, so it is added here to be part of the document
        // along with the stroke that refers to it.
        d.group->addEntity(kr::Reference<epKernel::Entity>(a.get()), true);
        a->setBrushDefn(kr::Reference<BrushDefinition>(def.get()));
        kr::Reference<VectorStroke> s1 = VectorStroke::create(d.group.get(), 6);
        s1->setStrokeAttribute(a);
        s1->setNurbsCurve(c1.get());
        s1->setStrokeVisibility(false);
        kr::Reference<VectorStroke> s2 = VectorStroke::create(d.group.get(), 6);
        kr::Reference<VectorStrokeAttributeBase> b = sampleCustom();
        d.group->addEntity(kr::Reference<epKernel::Entity>(b.get()), true);
        s2->setStrokeAttribute(b);
        s2->setGuideCurveState(true);
        s2->setNurbsCurve(c2.get());
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    ASSERT_NE(o.group, nullptr);
    kr::vector<epKernel::Entity*> all;
    o.group->getAllEntities(all);
    std::vector<VectorStroke*> strokes;
    for (epKernel::Entity* e : all)
        if (VectorStroke* s = VectorStroke::getAsVectorStroke(e))
            strokes.push_back(s);
    ASSERT_EQ(strokes.size(), 2u);
    // The order in which the group lists its entities is not relied on; the guide flag tells the
    // two strokes apart, and the guide goes second.
    if (strokes[0]->isGuideCurve())
        std::swap(strokes[0], strokes[1]);
    VectorStroke* s1 = strokes[0];
    VectorStroke* s2 = strokes[1];
    for (VectorStroke* s : strokes) {
        // A loaded stroke counts as quantized, so its stored points stay. Otherwise the first
        // stroke, 100 long, would be given 21 points in place of its own two.
        EXPECT_TRUE(s->hasQuantized());
        EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyAll);
        ASSERT_NE(s->getNurbsCurve(), nullptr);
        EXPECT_NEAR(s->getCurveLength(), 100.0, 1e-9);
        ASSERT_FALSE(s->getStrokeAttribute().isNull());
    }
    EXPECT_FALSE(s1->getStrokeVisibility());
    EXPECT_FALSE(s1->isGuideCurve());
    EXPECT_TRUE(s2->getStrokeVisibility());
    EXPECT_TRUE(s2->isGuideCurve());

    auto* a = dynamic_cast<BuiltInVectorStrokeAttribute*>(s1->getStrokeAttribute().get());
    ASSERT_NE(a, nullptr);
    // Exact comparison is right here: the doubles are stored in full, so no digits are lost on the
    // way.
    EXPECT_EQ(a->getSize(false), 6.5);
    EXPECT_EQ(a->getIntensity(false), 42.0);
    EXPECT_EQ(a->getRotation(), 12.0);
    EXPECT_EQ(a->getTip(), 1);
    EXPECT_EQ(a->getNumOfSPs(), 2);
    EXPECT_EQ(a->getStampPoint(1).getPressure(), 0.9);
    EXPECT_EQ(a->getDeltaT(), 0.025);
    ASSERT_NE(a->getBrushDefn(), nullptr);
    EXPECT_STREQ(a->getBrushDefn()->getGuid().asChar(), "pencil-guid");

    auto* b = dynamic_cast<CustomVectorStrokeAttribute*>(s2->getStrokeAttribute().get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getMaxRadius(), 7.25);
    EXPECT_TRUE(b->getRotateToStrokeFlag());
    EXPECT_EQ(b->getProfilePoints().size(), 4u);
    EXPECT_EQ(b->getStampMode(), BrushAttribute::eTexture);
    EXPECT_TRUE(b->getUseDefaultStampPoints());
    EXPECT_TRUE(b->hasQuantized());
    EXPECT_EQ(b->getNumOfSPs(), 21);
    EXPECT_EQ(b->getColor(), PaintColor(0.1f, 0.2f, 0.3f, 0.4f));
}

}  // namespace

namespace {

// The first stroke revision's attribute value: written from the plain
// value, read back as a built-in attribute entity.
TEST(VectorStrokeLegacyAttribute, ValueReadsIntoABuiltInAttribute)
{
    vctest::registerStrokeTypes();
    // The old type is found by its registered name and used through the general value interface,
    // the way stored data would reach it.
    const epKernel::ValueType* type =
        static_cast<const epKernel::ValueType*>(epKernel::TypeRegistry::get()->getType("VectorStrokeAttribute"));
    ASSERT_NE(type, nullptr);
    epIllustration::VectorStrokeAttribute old;
    old.setColor(PaintColor(0.25f, 0.5f, 0.75f, 1.0f));
    old.setTip(1);
    old.setSize(3.5);
    old.setIntensity(40.0);
    old.setRotation(15.0);
    old.addStampPoint(StampPoint(0.0, 0.3, 1.0, 1.0));
    old.addStampPoint(StampPoint(1.0, 0.8, 2.0, 0.5));
    vttest::ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) { type->writeData(&w, &old); });
    // Writing and reading take different objects: writeData gets the plain value, while readData
    // fills a slot that holds the attribute entity made from it.
    epIllustration::VectorStrokeAttributeType::Slot slot;
    // Fatal on failure, since the checks that follow go through the slot's attribute.
    ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &slot); }));
    auto* a = dynamic_cast<BuiltInVectorStrokeAttribute*>(slot.attribute.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getColor(), old.getColor());
    EXPECT_EQ(a->getTip(), 1);
    EXPECT_EQ(a->getSize(false), 3.5);
    EXPECT_EQ(a->getIntensity(false), 40.0);
    EXPECT_EQ(a->getRotation(), 15.0);
    ASSERT_EQ(a->getNumOfSPs(), 2);
    EXPECT_EQ(a->getStampPoint(1).getPressure(), 0.8);
    EXPECT_EQ(a->getStampPoint(1).getSizeFactor(), 2.0);
    EXPECT_TRUE(a->getIsTransactable());
    // The old value was given no brush definition, and reading it doesn't supply one.
    EXPECT_EQ(a->getBrushDefn(), nullptr);

    // A point count beyond the bytes left gives no attribute.
    vttest::ProbeFile bad;
    // The old layout by hand: four colour floats, two integers, three doubles and then the number
    // of points. Unlike the current layout, it has no flag before the brush values.
    bad.write([&](epKernel::PFBinWriteInterface& w) {
        w.startSubPacket();
        ioWriteContext* c = w.getPacketContext();
        for (int i = 0; i < 4; ++i)
            c->writeFloat(1.0f);
        c->writeInt(2), c->writeInt(1);
        c->writeDouble(1), c->writeDouble(1), c->writeDouble(0);
        // The packet ends right after this count, so none of the points it promises are there.
        c->writeInt(1 << 28);
        w.endSubPacket();
    });
    epIllustration::VectorStrokeAttributeType::Slot none;
    bad.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &none); });
    // The slot stays empty, with no half-filled attribute in it, so a caller can recognise the
    // failure by the null reference.
    EXPECT_TRUE(none.attribute.isNull());
}

}  // namespace
