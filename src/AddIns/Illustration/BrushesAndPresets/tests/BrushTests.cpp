// Run-time brushes over their definitions: type names, attributes, the
// change protocol and its cached parameter blocks, the response curves of
// built-in definitions, custom definitions and stamp capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

using epIllustration::Brush;
using epIllustration::BrushAttribute;
using epIllustration::BrushParams;
using epIllustration::BrushTipDefinition;
using epIllustration::BuiltInBrush;
using epIllustration::BuiltInBrushAttribute;
using epIllustration::BuiltInBrushDefinition;
using epIllustration::CustomBrush;
using epIllustration::CustomBrushAttribute;
using epIllustration::CustomBrushDefinition;

namespace {

// A built-in definition with two tips and simple curves.
kr::Reference<BuiltInBrushDefinition> builtIn(int32_t type, epKernel::Group* group = nullptr)
{
    // Registration is done here so that tests using this helper need no set-up of their own.
    brushtest::registerBrushTypes();
    kr::Reference<BuiltInBrushDefinition> d = BuiltInBrushDefinition::create(group, 2);
    d->setBrushType(type);
    d->setBrushName(Brush::toBrushName(type));
    d->setSizeDefault(6);
    d->setIntensityDefault(70);
    d->setTipDefault(0);
    d->setSelectionTypeDefault(3);
    // With a range of 1 to 11 the default size 6 lies exactly halfway: (6 - 1) / (11 - 1) = 0.5.
    d->getSizeRange()[0] = 1;
    d->getSizeRange()[1] = 11;
    // The first row feeds the minimum curve and the second the maximum; the three columns are the
    // values at the start, middle and end of the range.
    const double radius[2][3] = {{1, 2, 5}, {2, 6, 12}};
    const double opacity[2][3] = {{80, 80, 80}, {100, 100, 100}};
    for (int c = 0; c < 3; ++c) {
        d->getRadiusMinCurve()[c] = radius[0][c];
        d->getRadiusMaxCurve()[c] = radius[1][c];
        d->getOpacityMinCurve()[c] = opacity[0][c];
        d->getOpacityMaxCurve()[c] = opacity[1][c];
        // Sharpness becomes 10, 20, 30 and strength 0.1, 0.2, 0.3. Evenly spaced points make the
        // curve a straight line, which keeps the expected values easy to check by hand.
        d->getSharpnessCurve()[c] = 10 * (c + 1);
        d->getStrengthCurve()[c] = 0.1 * (c + 1);
    }
    for (const char* name : {"Sharp", "Medium"}) {
        kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(nullptr, 2);
        tip->setTipName(name);
        tip->setLabel(dmtest::wide(name));
        // Factors of 1 leave the curve values unscaled, so the tests can expect the curves' own
        // numbers.
        tip->getRadiusMinMaxFactors()[0] = tip->getRadiusMinMaxFactors()[1] = 1;
        tip->getOpacityMinMaxFactors()[0] = tip->getOpacityMinMaxFactors()[1] = 1;
        // The loop's reference ends with each pass, and the tip lives on through the definition.
        // Order matters to the tests: "Sharp" is index 0 and "Medium" index 1.
        d->addTipDefn(tip.get());
    }
    return d;
}

// Gives a four-channel byte image with every byte zero. The tests paint over it where they need
// content, because an all-zero area counts as an empty capture.
kr::TempReference<ilZTMemoryImg> canvas(int w, int h)
{
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, 4), ilTypeUChar, ilOrderInterleaved));
    std::memset(m->getDataPtr(), 0, size_t(w) * h * 4);
    return m;
}

}  // namespace

// ---- types ---------------------------------------------------------------------------

TEST(BrushTypes, NamesAreExactAndUnknownsAreNone)
{
    // The lookup is case-sensitive, and a name it does not know gives 0 instead of an error.
    EXPECT_EQ(Brush::toBrushType("Pencil"), 2);
    EXPECT_EQ(Brush::toBrushType("pencil"), 0);
    EXPECT_EQ(Brush::toBrushType(""), 0);
    EXPECT_EQ(std::string(Brush::toBrushName(19).asChar()), "CustomBrush");
    for (int t : {0, 9, 17, 42})
        EXPECT_EQ(std::string(Brush::toBrushName(t).asChar()), "NONE") << t;
    // Each listed type must survive the trip to its name and back, so two types sharing a name
    // would show up here.
    for (int t : {2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 19, 20})
        EXPECT_EQ(Brush::toBrushType(Brush::toBrushName(t)), t);
}

// The mapping loses information: brush types 2, 13, 20 and 0 all give preset type 1, and preset
// type 1 leads back only to 2. Preset types outside the table, such as 42 and -1, also fall back
// to 2.
TEST(BrushTypes, PresetTypesMapBothWays)
{
    const int presetOf[][2] = {{4, 0}, {2, 1}, {3, 2}, {5, 3}, {7, 4}, {6, 5}, {8, 6}, {19, 7},
                               {13, 1}, {20, 1}, {0, 1}};
    for (const auto& p : presetOf)
        EXPECT_EQ(epIllustration::getBrushPresetTypeFromBrushType(p[0]), p[1]) << p[0];
    EXPECT_EQ(epIllustration::getBrushTypeFromBrushPresetType(1), 2);
    EXPECT_EQ(epIllustration::getBrushTypeFromBrushPresetType(7), 19);
    EXPECT_EQ(epIllustration::getBrushTypeFromBrushPresetType(42), 2);
    EXPECT_EQ(epIllustration::getBrushTypeFromBrushPresetType(-1), 2);
}

TEST(BrushTypes, MediaAndEffectRanges)
{
    // The list takes both ends of the two ranges, 2 and 9, 12 and 17, and adds 11, 19 and 20,
    // which belong to neither.
    for (int t : {2, 5, 9, 12, 17, 19, 20, 11}) {
        kr::Reference<BuiltInBrushDefinition> d = builtIn(t);
        kr::Reference<BuiltInBrush> b = BuiltInBrush::create(d.get());
        EXPECT_EQ(b->isMediaBrush(), t >= 2 && t <= 9) << t;
        EXPECT_EQ(b->isEffectBrush(), t >= 12 && t <= 17) << t;
    }
}

// ---- attributes ----------------------------------------------------------------------

TEST(BrushAttributes, BuiltInStartsFromItsDefinition)
{
    // Without a definition the attribute starts from fixed values of its own, so a null argument
    // is a valid input here.
    kr::Reference<BuiltInBrushAttribute> none = BuiltInBrushAttribute::create(nullptr);
    EXPECT_EQ(none->getTip(), 1);
    EXPECT_EQ(none->getSize(), 2.0);
    EXPECT_EQ(none->getIntensity(), 50.0);
    EXPECT_EQ(none->getRotation(), 0);
    kr::Reference<BuiltInBrushAttribute> marker = BuiltInBrushAttribute::create(builtIn(3).get());
    // The helper sets no rotation. The 45 degrees follow from brush type 3 alone, as the last
    // check shows with type 2, which starts at 0.
    EXPECT_EQ(marker->getRotation(), 45.0);
    EXPECT_EQ(marker->getSize(), 6);
    EXPECT_EQ(marker->getIntensity(), 70);
    EXPECT_EQ(BuiltInBrushAttribute::create(builtIn(2).get())->getRotation(), 0);
}

TEST(BrushAttributes, CustomStartsFromTheDefinitionsBlock)
{
    brushtest::registerBrushTypes();
    kr::Reference<CustomBrushAttribute> none = CustomBrushAttribute::create(nullptr);
    // These are the values used when there is no definition; with one, the definition's parameter
    // block supplies them instead.
    EXPECT_EQ(none->getRadiusRange(), std::make_pair(1.0, 32.0));
    EXPECT_EQ(none->getOpacityRange(), std::make_pair(0.1, 1.0));
    EXPECT_EQ(none->getStampMode(), BrushAttribute::eShape);
    EXPECT_EQ(none->getBrushMode(), BrushParams::eShapeAndTexture);

    kr::Reference<CustomBrushDefinition> d = CustomBrushDefinition::create(nullptr, 2);
    d->getBrushParams()->setSpacingBias(0.05);
    d->getBrushParams()->setAspect(0.5);
    d->setStampMode(epIllustration::BrushDefinition::eTexture);
    kr::Reference<CustomBrushAttribute> a = CustomBrushAttribute::create(d.get());
    // The 0.05 stored above lies below the floor that the bias getter applies. The floor is the
    // single-precision 0.1 widened to double, so an exact comparison with plain 0.1 would fail.
    EXPECT_EQ(a->getSpacingBias(), 0.10000000149011612);
    EXPECT_EQ(a->getAspect(), 0.5);
    EXPECT_EQ(a->getStampMode(), BrushAttribute::eTexture);
    EXPECT_EQ(a->getBrushMode(), BrushParams::eShapeAndTexture);

    a->setMinRadius(50);
    // The minimum is taken as given and does not drag the maximum along: the maximum reads -1
    // here, not the 32 of an attribute made without a definition.
    EXPECT_EQ(a->getRadiusRange(), std::make_pair(50.0, -1.0));
    a->setProfilePoints({1, 2});
    // The clone must own its profile points. Giving the copy a single point leaves the two points
    // of the original in place.
    kr::Reference<BrushAttribute> copy = a->clone();
    static_cast<CustomBrushAttribute*>(copy.get())->setProfilePoints({3});
    EXPECT_EQ(a->getProfilePoints().size(), 2);
    kr::Reference<BrushAttribute> plain = BrushAttribute::create()->clone();
    EXPECT_FALSE(plain->isBuiltIn());
    EXPECT_FALSE(plain->isCustom());
}

// ---- built-in brush ------------------------------------------------------------------

TEST(BuiltInBrushChanges, TinyChangesKeepTheBlockRealOnesMakeANewOne)
{
    kr::Reference<BuiltInBrushDefinition> d = builtIn(2);
    kr::Reference<BuiltInBrush> b = BuiltInBrush::create(d.get());
    EXPECT_EQ(b->getSelectionType(), 3);
    // Holding this reference keeps the first block alive, so a later block cannot reuse its
    // address and the pointer comparisons below mean something.
    kr::Reference<BrushParams> first = b->getParameters();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(b->getParameters().get(), first.get());
    // Doubles near 6 are spaced about 1e-15 apart, so adding 1e-13 does produce a different
    // number. The brush treats it as no change, which shows that a tolerance is applied, not plain
    // equality.
    b->setSize(b->getSize() + 1e-13);
    EXPECT_FALSE(b->isDirty());
    EXPECT_EQ(b->getParameters().get(), first.get());
    // A step of 1e-11 is beyond the tolerance: it marks the brush dirty, and the next request for
    // parameters builds a new block.
    b->setSize(b->getSize() + 1e-11);
    EXPECT_TRUE(b->isDirty());
    EXPECT_NE(b->getParameters().get(), first.get());
    // Not held to the range.
    b->setSize(500);
    EXPECT_EQ(b->getSize(), 500);
    // Two calls must hand out the same attribute object, not a fresh copy each time.
    EXPECT_EQ(b->getBrushAttribute().get(), b->getBrushAttribute().get());
}

TEST(BuiltInBrushChanges, TipFollowsIntoTheDefinitionAndCopiesShareTheBlock)
{
    kr::Reference<BuiltInBrushDefinition> d = builtIn(5);
    kr::Reference<BuiltInBrush> b = BuiltInBrush::create(d.get());
    // The tip index is written through to the definition, so brushes built over one definition
    // also share its current tip.
    b->setTip(1);
    EXPECT_EQ(d->getCurrentTip(), 1);
    EXPECT_EQ(dmtest::utf8(b->getTipLabel(1)), "Medium");
    // The flag is cleared by hand so that the next check sees only the effect of setting the same
    // tip again.
    b->setDirty(false);
    b->setTip(1);
    EXPECT_FALSE(b->isDirty());

    kr::Reference<BrushParams> shared = b->getParameters();
    // A clone gets an attribute object of its own but starts with the same cached block. Changing
    // the copy's intensity then replaces the block for the copy only, and the original keeps the
    // shared one.
    kr::Reference<BuiltInBrush> copy = b->clone();
    EXPECT_EQ(copy->getParameters().get(), shared.get());
    EXPECT_NE(copy->getBrushAttribute().get(), b->getBrushAttribute().get());
    copy->setIntensity(10);
    EXPECT_NE(copy->getParameters().get(), shared.get());
    EXPECT_EQ(b->getParameters().get(), shared.get());
    // The cast tells the brush kinds apart and gives nullptr for a custom brush.
    EXPECT_EQ(BuiltInBrush::getAsBuiltInBrush(CustomBrush::create(nullptr).get()), nullptr);
}

// ---- built-in definition -------------------------------------------------------------

TEST(BuiltInDefinitionParameters, AdjustmentsByBrushType)
{
    // Each row names a brush type, the brush mode it must produce and the fields that type fills
    // in. Only type 3 turns intensity into wetness, 40 / 100 = 0.4; the others leave it at -1.
    struct Case {
        int type;
        int mode;
        double wetness, sharpness, strength;
        int selection;
    } cases[] = {
        // Intensity 40 everywhere; unset fields keep the tip block's values.
        {3, 3, 0.4, 0, 0, 0},
        {2, 1, -1, 0, 0, 0},
        {8, 2, -1, 0, 0, 0},
        {12, 4, -1, 0, 0, 0},
        {14, 6, -1, 0, 0, 2},
        {16, 8, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        kr::Reference<BuiltInBrushDefinition> d = builtIn(c.type);
        kr::Reference<BuiltInBrush> b = BuiltInBrush::create(d.get());
        // The settings are made before the block is requested, so a single block carries all
        // three.
        b->setIntensity(40);
        // Every case sets selection type 2, yet of these types only 14 passes it on; the rest end
        // with 0.
        b->setSelectionType(2);
        b->setRotation(30);
        kr::Reference<BrushParams> p = b->getParameters();
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p->getBrushMode(), c.mode);
        EXPECT_DOUBLE_EQ(p->getWetness(), c.wetness);
        // Intensity 1 to 100 is mapped to 0 to 1, so 40 gives 39 / 99, about 0.394. On the
        // straight curves that is 10 + 20 × 0.394, about 17.88, for sharpness and about 0.179 for
        // strength.
        const double t = (40.0 - 1) / 99;
        const double sharp = (1 - t) * (1 - t) * 10 + 2 * t * (1 - t) * 20 + t * t * 30;
        const double strength = (1 - t) * (1 - t) * 0.1 + 2 * t * (1 - t) * 0.2 + t * t * 0.3;
        // Sharpness is filled in for type 12 alone, while strength is filled in for both 12 and 14
        // among these cases.
        EXPECT_DOUBLE_EQ(p->getSharpness(), c.type == 12 ? sharp : 0);
        EXPECT_DOUBLE_EQ(p->getStrength(), c.type >= 12 && c.type <= 15 ? strength : 0);
        EXPECT_EQ(p->getSelectionType(), c.selection);
        EXPECT_EQ(p->getRotation(), 30);
        // Opacity curves of 80 and 100 with factors 1 give 0.8 and 1.0.
        EXPECT_DOUBLE_EQ(p->opacityRange()[0], 0.8);
        EXPECT_DOUBLE_EQ(p->opacityRange()[1], 1.0);
    }
}

TEST(BuiltInDefinitionParameters, RadiusFollowsTheThreePointCurveUnclamped)
{
    kr::Reference<BuiltInBrushDefinition> d = builtIn(2);
    double out[2] = {};
    // Size 6 is halfway through the range, t = 0.5, so the result is the middle value of each
    // curve, 2 and 6. The curve passes through its middle point and is not merely pulled towards
    // it.
    ASSERT_TRUE(d->computeMinMaxRadius(6, 0, out, false));
    EXPECT_DOUBLE_EQ(out[0], 2);
    EXPECT_DOUBLE_EQ(out[1], 6);
    // Size 21 lies outside the range of 1 to 11 and is extrapolated: t = 20 / 10 = 2, and 4t² + 1
    // gives 17.
    ASSERT_TRUE(d->computeMinMaxRadius(21, 0, out, false));
    // t = 2 on the quadratic through (0, 1), (0.5, 2), (1, 5).
    EXPECT_DOUBLE_EQ(out[0], 17);
    // The -7 entries are markers: with only tips 0 and 1 present, tip 2 must return false and
    // leave the output array as it was.
    double untouched[2] = {-7, -7};
    EXPECT_FALSE(d->computeMinMaxRadius(6, 2, untouched, false));
    EXPECT_EQ(untouched[0], -7);
}

TEST(BuiltInDefinitionParameters, ARangeOfOneSizeGivesTheCurvesStart)
{
    kr::Reference<BuiltInBrushDefinition> d = builtIn(2);
    // With equal ends the usual (size - low) / (high - low) would be 0 / 0. The start of each
    // curve, 1 and 2, is expected instead, whichever way the last argument is set.
    d->getSizeRange()[0] = d->getSizeRange()[1] = 6;
    for (bool mapped : {false, true}) {
        SCOPED_TRACE(mapped);
        double out[2] = {};
        ASSERT_TRUE(d->computeMinMaxRadius(6, 0, out, mapped));
        EXPECT_DOUBLE_EQ(out[0], 1);
        EXPECT_DOUBLE_EQ(out[1], 2);
    }
}

TEST(BuiltInDefinitionTips, IndicesOutsideTheListGiveNothing)
{
    kr::Reference<BuiltInBrushDefinition> d = builtIn(2);
    // The helper adds two tips, so -1 and 2 are the first indices beyond either end of the list.
    EXPECT_EQ(d->getTipDefn(-1), nullptr);
    EXPECT_EQ(d->getTipDefn(2), nullptr);
    EXPECT_TRUE(d->getStampImage(7).isNull());
    EXPECT_TRUE(d->getStampTexture(-3).isEmpty());
    // There is no result to compare. The call only has to return normally for an index that has no
    // tip.
    d->setStampTexture(9, krString::IString(u"x.png"), true);
    kr::Reference<BuiltInBrush> b = BuiltInBrush::create(d.get());
    // The brush accepts the index as given. The missing tip shows only when parameters are
    // requested and come back null, while the definition still reports 5 as current.
    b->setTip(5);
    EXPECT_TRUE(b->getParameters().isNull());
    EXPECT_EQ(d->getCurrentTip(), 5);
    // A brush of the other kind is refused with a null block.
    EXPECT_TRUE(d->generateBrushParameters(CustomBrush::create(nullptr).get()).isNull());
}

TEST(BuiltInDefinitionTips, AddingATipIsUndone)
{
    brushtest::registerBrushTypes();
    dmtest::UndoDoc doc;
    // The two tips of the helper are added before the transaction opens, so they are not part of
    // the step that is undone.
    kr::Reference<BuiltInBrushDefinition> d = builtIn(2, doc.group.get());
    kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(nullptr, 2);
    {
        // The transaction encloses the one call, which makes the added tip a single undo step: 3
        // tips, 2 after undo, 3 after redo.
        epKernel::Transaction* t = doc.start("tip");
        d->addTipDefn(tip.get());
        doc.end(t);
    }
    ASSERT_EQ(d->getNumOfTipDefn(), 3);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(d->getNumOfTipDefn(), 2);
    ASSERT_TRUE(doc.redo());
    ASSERT_EQ(d->getNumOfTipDefn(), 3);
    // Redo must bring back the same tip object, not an equal copy.
    EXPECT_EQ(d->getTipDefn(2), tip.get());
}

TEST(BuiltInDefinitionStore, SavedDefinitionKeepsTipsCurvesAndCurrentTip)
{
    brushtest::registerBrushTypes();
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/builtin.ils";
    dmtest::UndoDoc doc;
    kr::Reference<BuiltInBrushDefinition> d = builtIn(3);
    d->setGroupOwns(true);
    doc.group->addEntity(kr::Reference<epKernel::Entity>(d.get()), true);
    d->setCurrentTip(1);
    d->setGuid("abc");
    // The id is noted here because it is the key for finding the definition in the reopened
    // document.
    const uint64_t id = d->getId();
    ASSERT_TRUE(doc.saveAs(path));
    dmtest::Opened o = dmtest::open(path, doc.group->getId());
    ASSERT_NE(o.group, nullptr);
    // This is a raw pointer into the reopened document, so the Opened object has to stay in scope
    // while it is used.
    auto* read = BuiltInBrushDefinition::getAsBuiltInBrushDefinition(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getBrushType(), 3);
    EXPECT_EQ(std::string(read->getGuid().asChar()), "abc");
    EXPECT_EQ(read->getSizeDefault(), 6);
    EXPECT_EQ(read->getSelectionTypeDefault(), 3);
    EXPECT_EQ(read->getSizeRange()[1], 11);
    EXPECT_EQ(read->getRadiusMaxCurve()[2], 12);
    EXPECT_EQ(read->getOpacityMinCurve()[1], 80);
    EXPECT_DOUBLE_EQ(read->getStrengthCurve()[2], 0.3);
    EXPECT_EQ(read->getCurrentTip(), 1);
    ASSERT_EQ(read->getNumOfTipDefn(), 2);
    EXPECT_EQ(std::string(read->getTipDefn(1)->getTipName().asChar()), "Medium");
    // The stamp mode was never set, so this checks the value a built-in definition has without any
    // setting.
    EXPECT_EQ(read->getStampMode(), epIllustration::BrushDefinition::eShape);
}

// ---- custom definition and brush -----------------------------------------------------

TEST(CustomDefinitionParameters, BrushSettingsLayOverTheStoredBlock)
{
    brushtest::registerBrushTypes();
    kr::Reference<CustomBrushDefinition> d = CustomBrushDefinition::create(nullptr, 2);
    // No brush setter below touches wetness, so this value can reach the generated block only from
    // the stored one.
    d->getBrushParams()->setWetness(0.25);
    const double stored[2] = {2, 40};
    d->getBrushParams()->setRadius(stored);
    kr::Reference<CustomBrush> b = CustomBrush::create(d.get());
    b->setMaxOpacity(0.7);
    // Only the minimum is overridden. The stored range of 2 to 40 becomes 3 to 40, with the
    // maximum still coming from the definition.
    b->setMinRadius(3);
    b->setAspect(0.5);
    kr::Reference<BrushParams> p = b->getParameters();
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p->getBrushMode(), BrushParams::eShapeAndTexture);
    EXPECT_EQ(p->getWetness(), 0.25);
    EXPECT_EQ(p->radiusRange()[0], 3);
    EXPECT_EQ(p->radiusRange()[1], 40);
    EXPECT_EQ(p->opacityRange()[1], 0.7);
    EXPECT_EQ(p->getAspect(), 0.5);
    b->setBrushMode(BrushParams::eMarker);
    p = b->getParameters();
    EXPECT_EQ(p->getBrushMode(), BrushParams::eMarker);
    // In marker mode the wetness is the brush's maximum opacity, 0.7, and the stored 0.25 no
    // longer shows.
    EXPECT_EQ(p->getWetness(), 0.7);
    EXPECT_TRUE(d->generateBrushParameters(BuiltInBrush::create(builtIn(2).get()).get()).isNull());
}

TEST(CustomBrushChanges, ModesAndProfilePoints)
{
    brushtest::registerBrushTypes();
    kr::Reference<CustomBrushDefinition> d = CustomBrushDefinition::create(nullptr, 2);
    kr::Reference<CustomBrush> b = CustomBrush::create(d.get());
    // Each block is kept in a named reference, so that blocks compared by address exist at the
    // same time.
    kr::Reference<BrushParams> first = b->getParameters();
    // Setting the same stamp mode again is ignored. The brush mode setter below differs: it marks
    // the brush dirty even when the value does not change, and a new block follows.
    b->setStampMode(b->getStampMode());
    EXPECT_FALSE(b->isDirty());
    EXPECT_EQ(b->getParameters().get(), first.get());
    b->setBrushMode(b->getBrushMode());
    EXPECT_TRUE(b->isDirty());
    kr::Reference<BrushParams> second = b->getParameters();
    EXPECT_NE(second.get(), first.get());

    b->setProfilePoints({0, 1, 1, 0});
    kr::Reference<BrushParams> third = b->getParameters();
    // Profile points are compared by value, so an equal list keeps the cached block.
    b->setProfilePoints({0, 1, 1, 0});
    EXPECT_EQ(b->getParameters().get(), third.get());
    // NaN is not equal to itself, so a list holding one counts as changed every time it is set.
    // The same list set twice therefore gives two different blocks.
    b->setProfilePoints({0, 1, 1, std::numeric_limits<double>::quiet_NaN()});
    kr::Reference<BrushParams> fourth = b->getParameters();
    EXPECT_NE(fourth.get(), third.get());
    b->setProfilePoints({0, 1, 1, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_NE(b->getParameters().get(), fourth.get());
    b->setStampMode(BrushAttribute::eTexture);
    b->getParameters();
    // The brush's stamp mode ends up in the definition, where other brushes over it will see it
    // too. The test requests a block first and looks afterwards.
    EXPECT_EQ(d->getStampMode(), epIllustration::BrushDefinition::eTexture);
}

TEST(CustomBrushCapture, SquareAroundThePointBecomesTheStamp)
{
    brushtest::registerBrushTypes();
    kr::Reference<CustomBrushDefinition> d = CustomBrushDefinition::create(nullptr, 2);
    d->setGuid("before");
    kr::Reference<CustomBrush> b = CustomBrush::create(d.get());
    // The fraction does not widen the capture: a radius of 10.2 gives a square of 2 × 10 = 20
    // pixels a side.
    b->setMaxRadius(10.2);
    kr::TempReference<ilZTMemoryImg> source = canvas(64, 64);
    auto* px = static_cast<uint8_t*>(source->getDataPtr());
    // Only the top left 12 by 12 pixels are painted. Each gets its own value, from 10 up to 10 +
    // 11 + 176 = 197, so a shifted capture would be noticed and no value overflows a byte.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            for (int k = 0; k < 4; ++k)
                px[(size_t(y) * 64 + x) * 4 + k] = uint8_t(10 + x + 16 * y);

    // A null source fails before anything is touched, so the guid stays as it was.
    EXPECT_FALSE(b->captureStamp(nullptr, krLinear::Point2(5, 5)));
    EXPECT_EQ(std::string(d->getGuid().asChar()), "before");

    // The square starts at 5 - 10 + 1 = -4 in both directions, so it hangs over the top left edge
    // of the source and is still captured at full size.
    ASSERT_TRUE(b->captureStamp(source.get(), krLinear::Point2(5.0, 5.0)));
    ASSERT_FALSE(d->getStampImage().isNull());
    kr::TempReference<ilWQMImage> stamp = d->getStampImage()->getWQMImage(false);
    const ilTile bounds = stamp->getBounds();
    EXPECT_EQ(bounds.nx, 20);
    EXPECT_EQ(bounds.ny, 20);
    // The capture's (4, 4) is the source's (0, 0): its corner is (-4, -4).
    ilPixel p;
    // Stamp pixel (7, 6) is source pixel (3, 2), whose painted value is 10 + 3 + 16 × 2 = 45.
    stamp->getPixel(4 + 3, 4 + 2, p);
    EXPECT_EQ(int(p.getElem(0)), 10 + 3 + 32);
    const std::string guid = d->getGuid().asChar();
    EXPECT_NE(guid, "before");

    // Around (50, 50) the square covers 41 to 60, where the source is all zero. Such a capture
    // returns false but is not without effect: the old stamp is dropped and the guid changes
    // again.
    EXPECT_FALSE(b->captureStamp(source.get(), krLinear::Point2(50, 50)));
    EXPECT_TRUE(d->getStampImage().isNull());
    EXPECT_NE(std::string(d->getGuid().asChar()), guid);
}

TEST(CustomBrushCapture, RadiusIsHeldToTheLargestCapture)
{
    brushtest::registerBrushTypes();
    kr::Reference<CustomBrushDefinition> d = CustomBrushDefinition::create(nullptr, 2);
    kr::Reference<CustomBrush> b = CustomBrush::create(d.get());
    // Without a limit the square would be two billion pixels on a side. The side is held to 2048,
    // which corresponds to a radius of 1024.
    b->setMaxRadius(1e9);
    kr::TempReference<ilZTMemoryImg> source = canvas(16, 16);
    // The source must not be blank, since a capture of zero pixels alone would return false.
    std::memset(source->getDataPtr(), 200, 16 * 16 * 4);
    ASSERT_TRUE(b->captureStamp(source.get(), krLinear::Point2(8, 8)));
    const ilTile bounds = d->getStampImage()->getWQMImage(false)->getBounds();
    EXPECT_EQ(bounds.nx, 2048);
    EXPECT_EQ(bounds.ny, 2048);
}

TEST(CustomDefinitionStore, SavedBlockAndStampComeBack)
{
    brushtest::registerBrushTypes();
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/custom.ils";
    dmtest::UndoDoc doc;
    kr::Reference<CustomBrushDefinition> d = CustomBrushDefinition::create(nullptr, 2);
    d->setGroupOwns(true);
    doc.group->addEntity(kr::Reference<epKernel::Entity>(d.get()), true);
    // The texture name is set on the parameter block and read back below through the definition,
    // so both must refer to the same stored value.
    d->getBrushParams()->setStampTexture(krString::IString(u"leaf.png"));
    d->getBrushParams()->setSpacingNoise(0.75);
    kr::TempReference<ilZTMemoryImg> raster = canvas(4, 3);
    // Non-zero bytes give the raster visible content, and its 4 by 3 size lets the reopened image
    // be recognised by its width.
    std::memset(raster->getDataPtr(), 9, 4 * 3 * 4);
    d->setStampImage(kr::TempReference<ilWQMImage>(raster.get()));
    ASSERT_FALSE(d->getStampImage().isNull());
    const uint64_t id = d->getId();
    ASSERT_TRUE(doc.saveAs(path));
    dmtest::Opened o = dmtest::open(path, doc.group->getId());
    ASSERT_NE(o.group, nullptr);
    auto* read = CustomBrushDefinition::getAsCustomBrushDefinition(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(dmtest::utf8(read->getStampTexture()), "leaf.png");
    EXPECT_EQ(read->getBrushParams()->getSpacingNoise(), 0.75);
    EXPECT_EQ(read->getBrushParams()->getBrushMode(), BrushParams::eShapeAndTexture);
    ASSERT_FALSE(read->getStampImage().isNull());
    EXPECT_EQ(read->getStampImage()->getWQMImage(false)->getBounds().nx, 4);
}

TEST(CustomDefinitionUndo, StampImageComesBackOnUndo)
{
    brushtest::registerBrushTypes();
    dmtest::UndoDoc doc;
    kr::Reference<CustomBrushDefinition> d = CustomBrushDefinition::create(nullptr, 2);
    kr::TempReference<ilZTMemoryImg> first = canvas(4, 4);
    std::memset(first->getDataPtr(), 40, 4 * 4 * 4);
    // The first image is set outside the transaction, so undo stops at it and does not go back to
    // no image.
    d->setStampImage(kr::TempReference<ilWQMImage>(first.get()));
    // The address is compared after undo, so the same image object has to return. It must
    // therefore stay alive while the second image is in its place.
    epIllustration::Image* before = d->getStampImage().get();
    ASSERT_NE(before, nullptr);
    {
        epKernel::Transaction* t = doc.start("capture");
        kr::TempReference<ilZTMemoryImg> second = canvas(6, 6);
        d->setStampImage(kr::TempReference<ilWQMImage>(second.get()));
        doc.end(t);
    }
    EXPECT_NE(d->getStampImage().get(), before);
    ASSERT_TRUE(doc.undo());
    ASSERT_EQ(d->getStampImage().get(), before);
    ilPixel px;
    d->getStampImage()->getWQMImage(true)->getPixel(1, 1, px);
    // The first image is filled with 40 and the second with 0, so this value proves that the
    // pixels came back along with the object.
    EXPECT_EQ(int(px.getElem(0)), 40);
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(d->getStampImage()->getWQMImage(true)->getBounds().nx, 6);
}
