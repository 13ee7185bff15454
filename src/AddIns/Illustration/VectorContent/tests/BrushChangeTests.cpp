// Changing the brush of existing strokes: switching brush kinds with the
// size and opacity carried over, brush presets on strokes and guides, and
// saving a stroke's brush as a preset; each change undoes as one step.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"

using epCommonModel::NurbsCurve;
using epIllustration::Brush;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::CustomVectorStrokeAttribute;
using epIllustration::VectorLayer;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;

namespace {

void registerBrushChangeTypes() { vctest::registerContentTypes(); }

// The run-time brushes outlive the document and its undo records, as in
// the program.
struct BrushList {
    kr::Reference<epIllustration::Brushes> list;
    BrushList()
    {
        registerBrushChangeTypes();
        list = epIllustration::Brushes::create();
        epIllustration::createBuiltInBrushes();
    }
    // The list is shut down while the reference still holds it; the member itself is released
    // after this body.
    ~BrushList() { list->shutdown(false); }
};

// The order of the bases matters: BrushList is built before PageDoc and destroyed after it, which
// gives the lifetime described above. The members, the layer among them, go before either base.
struct BrushPage : BrushList, dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    kr::Reference<VectorLayer> layer;
    BrushPage()
    {
        // The current colour differs from the red that stroke() gives its attributes, so a test
        // can tell a colour carried over from one taken from the list.
        list->setColor(PaintColor(0.2f, 0.4f, 0.6f, 1.0f));
        epKernel::Transaction* t = start("set up");
        doc->setSize(64, 48);
        layer = VectorLayer::create(doc.get(), 1, 2);
        end(t);
    }
    // A stroke with the layer's attribute of the brush type.
    VectorStroke* stroke(int32_t type, bool guide = false)
    {
        NurbsCurve* c = NurbsCurve::create(vctest::segment(2, 2, 40, 30), layer.get(), 6).get();
        kr::Reference<VectorStrokeAttributeBase> a;
        // A guide is created with a null attribute, and type is then not used. Callers open a
        // transaction around this method, as it starts none itself.
        if (!guide) {
            a = layer->createVectorStrokeAttribute(static_cast<Brush::EBrushType>(type),
                                                   VectorStrokeAttributeBase::EStrokeStyle(1));
            a->setColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
            // Two explicit points give the tests a count to compare after a switch replaces the
            // attribute.
            a->addStampPoint(epIllustration::StampPoint(0, 0.5, 1, 1));
            a->addStampPoint(epIllustration::StampPoint(1, 0.75, 1, 1));
        }
        VectorStroke* s = layer->createVectorStroke(c, a, guide);
        layer->registerStroke(s, false);
        return s;
    }
};

TEST(BrushSwitch, OwnTypeAndUnhandledTypesChangeNothing)
{
    BrushPage p;
    epKernel::Transaction* t = p.start("stroke");
    VectorStroke* s = p.stroke(Brush::ePencil);
    p.end(t);
    VectorStrokeAttributeBase* before = s->getStrokeAttribute().get();
    epIllustration::BrushDefinition* definition = before->getBrushDefn();
    t = p.start("switch");
    // The pencil is the stroke's own type and the other four are ones a switch ignores. With the
    // pencil first, a later type that did replace the brush would not be switched back before the
    // checks.
    for (int32_t type : {int32_t(Brush::ePencil), int32_t(Brush::eSharpenBrush), int32_t(Brush::eEraser), 0, 99})
        s->setStrokeAttribute(type);
    p.end(t);
    EXPECT_EQ(s->getStrokeAttribute().get(), before);
    EXPECT_EQ(before->getBrushDefn(), definition);
    EXPECT_EQ(before->getBrushType(), Brush::ePencil);
}

TEST(BrushSwitch, AStrokeOutsideAVectorLayerIsLeftAlone)
{
    BrushPage p;
    // Created without an owner, so there is no layer to make an attribute in. Both the switch and
    // the preset must return with the attribute still null.
    kr::Reference<VectorStroke> loose = VectorStroke::create(nullptr, 0);
    loose->setStrokeAttribute(int32_t(Brush::eMarker));
    EXPECT_TRUE(loose->getStrokeAttribute().isNull());
    kr::Reference<epIllustration::BuiltInBrushPreset> preset = epIllustration::BuiltInBrushPreset::create(nullptr, 0);
    loose->applyBrushPreset(preset.get());
    EXPECT_TRUE(loose->getStrokeAttribute().isNull());
}

// Between two built-in kinds the attribute object stays and only its brush changes. That is why
// the pointer taken before the switch is still the one to read after it, and after the undo.
TEST(BrushSwitch, BuiltInToBuiltInKeepsTheAttributeTipSizeAndIntensity)
{
    BrushPage p;
    epKernel::Transaction* t = p.start("stroke");
    VectorStroke* s = p.stroke(Brush::ePencil);
    auto* a = BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(s->getStrokeAttribute().get());
    a->setSize(7.5);
    a->setIntensity(40);
    a->setTip(1);
    p.end(t);
    t = p.start("to marker");
    s->setStrokeAttribute(int32_t(Brush::eMarker));
    p.end(t);
    EXPECT_EQ(s->getStrokeAttribute().get(), a);
    EXPECT_EQ(a->getBrushType(), Brush::eMarker);
    EXPECT_EQ(a->getSize(false), 7.5);
    EXPECT_EQ(a->getIntensity(false), 40.0);
    EXPECT_EQ(a->getTip(), 1);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(a->getBrushType(), Brush::ePencil);
}

// Built-in brushes hold one size and an intensity in percent, custom ones a radius range and an
// opacity range from 0 to 1. Size 6 and intensity 30 become radius 6 to 6 and opacity 0.3 to 0.3;
// the way back is checked with a widened range.
TEST(BrushSwitch, CustomAndBackCarryRadiusAndOpacityIntoTheRanges)
{
    BrushPage p;
    epKernel::Transaction* t = p.start("strokes");
    VectorStroke* s = p.stroke(Brush::ePencil);
    VectorStroke* other = p.stroke(Brush::eMarker);
    auto* pencil = BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(s->getStrokeAttribute().get());
    pencil->setSize(6);
    pencil->setIntensity(30);
    p.end(t);
    // Read before the switch, since the pencil's attribute is replaced by a custom one and the
    // count must survive both replacements.
    const int points = pencil->getNumOfSPs();

    t = p.start("to custom");
    s->setStrokeAttribute(int32_t(Brush::eCustomBrush));
    other->setStrokeAttribute(int32_t(Brush::eCustomBrush));
    p.end(t);
    auto* custom = CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(s->getStrokeAttribute().get());
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->getMinRadius(), 6.0);
    EXPECT_EQ(custom->getMaxRadius(), 6.0);
    EXPECT_DOUBLE_EQ(custom->getMinOpacity(), 0.3);
    EXPECT_DOUBLE_EQ(custom->getMaxOpacity(), 0.3);
    EXPECT_TRUE(custom->getColor() == PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(custom->getNumOfSPs(), points);
    EXPECT_EQ(custom->getMembership(), p.layer.get());
    // One custom definition for every switch of this run.
    ASSERT_NE(custom->getBrushDefn(), nullptr);
    EXPECT_EQ(other->getStrokeAttribute()->getBrushDefn(), custom->getBrushDefn());
    EXPECT_TRUE(custom->getBrushDefn()->getStampImage().isNull());

    t = p.start("wide");
    // Only the maxima are raised, so the switch back shows which end it reads: opacity 0.5 gives
    // intensity 50, where the minimum would give 30, and radius 40 is cut to the pencil's limit.
    custom->setMaxRadius(40);
    custom->setMaxOpacity(0.5);
    p.end(t);
    t = p.start("to pencil");
    s->setStrokeAttribute(int32_t(Brush::ePencil));
    p.end(t);
    auto* back = BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(s->getStrokeAttribute().get());
    ASSERT_NE(back, nullptr);
    // The pencil's sizes end at 12; intensities run 1 to 100.
    EXPECT_EQ(back->getSize(false), 12.0);
    EXPECT_EQ(back->getIntensity(false), 50.0);
    EXPECT_EQ(back->getNumOfSPs(), points);
    // Widening was a step of its own, so this undo takes back only the switch to the pencil. The
    // stroke gets the same custom attribute object again, not an equal copy.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(s->getStrokeAttribute().get(), custom);
}

// A guide serves as the stroke without an attribute. With nothing to carry over, the new attribute
// takes its colour from the brush list and uses default stamp points.
TEST(BrushSwitch, AStrokeWithoutAttributeGetsTheCurrentColourAndDefaultPoints)
{
    BrushPage p;
    epKernel::Transaction* t = p.start("stroke");
    VectorStroke* s = p.stroke(Brush::ePencil, true);
    ASSERT_TRUE(s->getStrokeAttribute().isNull());
    s->setStrokeAttribute(int32_t(Brush::eAirbrush));
    p.end(t);
    ASSERT_FALSE(s->getStrokeAttribute().isNull());
    EXPECT_EQ(s->getStrokeAttribute()->getBrushType(), Brush::eAirbrush);
    EXPECT_TRUE(s->getStrokeAttribute()->getColor() == PaintColor(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_TRUE(s->getStrokeAttribute()->getUseDefaultStampPoints());
}

TEST(BrushPresets, ABuiltInPresetOnAGuideMakesAnOrdinaryStroke)
{
    BrushPage p;
    epKernel::Transaction* t = p.start("guide");
    VectorStroke* guide = p.stroke(Brush::ePencil, true);
    p.end(t);
    ASSERT_TRUE(guide->isGuideCurve());
    // A guide has no attribute to save, so no preset is made and the call returns false.
    EXPECT_FALSE(guide->createBrushPreset(1, krString::IString("nope", krString::UTF8Encoding), false));
    kr::Reference<epIllustration::BuiltInBrushPreset> preset = epIllustration::BuiltInBrushPreset::create(nullptr, 0);
    preset->setBrushType(2);  // the marker preset type
    kr::Reference<epIllustration::BuiltInBrushAttribute> settings = epIllustration::BuiltInBrushAttribute::create(nullptr);
    settings->setSize(3);
    preset->setBrushAttribute(kr::Reference<epIllustration::BrushAttribute>(settings.get()));
    t = p.start("preset");
    guide->applyBrushPreset(preset.get());
    // A null preset straight after the real one, in the same step, must leave the brush just
    // applied as it is.
    guide->applyBrushPreset(nullptr);
    p.end(t);
    EXPECT_FALSE(guide->isGuideCurve());
    auto* a = BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(guide->getStrokeAttribute().get());
    ASSERT_NE(a, nullptr);
    // Preset types and brush types are numbered separately, so the expected value goes through the
    // mapping instead of comparing with 2.
    EXPECT_EQ(a->getBrushType(), epIllustration::getBrushTypeFromBrushPresetType(2));
    EXPECT_EQ(a->getSize(false), 3.0);
    // The stroke must hold its own copy of the settings; with a shared object, a later change of
    // the stroke's size would change the preset too.
    EXPECT_NE(a->getBrushAttribute(), settings.get());
    EXPECT_TRUE(a->getColor() == PaintColor(0.2f, 0.4f, 0.6f, 1.0f));
    // One undo restores both the guide flag and the missing attribute, so the two must be recorded
    // in the same step.
    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(guide->isGuideCurve());
    EXPECT_TRUE(guide->getStrokeAttribute().isNull());
}

// Unlike the guide, this stroke already has a built-in attribute, so the preset changes its type
// and size in place. The colour stays the stroke's red, because the preset does not replace it
// with the current one.
TEST(BrushPresets, ABuiltInPresetOnABuiltInStrokeEditsItsAttribute)
{
    BrushPage p;
    epKernel::Transaction* t = p.start("stroke");
    VectorStroke* s = p.stroke(Brush::ePencil);
    p.end(t);
    VectorStrokeAttributeBase* before = s->getStrokeAttribute().get();
    kr::Reference<epIllustration::BuiltInBrushPreset> preset = epIllustration::BuiltInBrushPreset::create(nullptr, 0);
    preset->setBrushType(2);
    preset->setBrushAttribute(kr::Reference<epIllustration::BrushAttribute>(
        epIllustration::BuiltInBrushAttribute::create(nullptr).get()));
    // Here the size is set through the preset, where the guide test sets it on the settings
    // object; either way it must reach the stroke.
    preset->setSize(9);
    t = p.start("preset");
    // Through the entry the curve tools call; nothing for what is no stroke.
    EXPECT_FALSE(epIllustration::vectorStrokeApplyBrushPreset(nullptr, preset.get()));
    EXPECT_TRUE(epIllustration::vectorStrokeApplyBrushPreset(s, preset.get()));
    p.end(t);
    EXPECT_EQ(s->getStrokeAttribute().get(), before);
    EXPECT_EQ(before->getBrushType(), epIllustration::getBrushTypeFromBrushPresetType(2));
    EXPECT_EQ(BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(before)->getSize(false), 9.0);
    EXPECT_TRUE(before->getColor() == PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    // The counterpart of the refusal for a guide: a stroke with a brush can be saved as a preset.
    EXPECT_TRUE(s->createBrushPreset(7, krString::IString("saved", krString::UTF8Encoding), false));
}

}  // namespace
