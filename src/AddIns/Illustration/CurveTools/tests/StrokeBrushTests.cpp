// The stroke tool's brush settings: the current brush and the stroke just
// drawn both take a setting of their kind, opacities are percent at the
// tool, edge types map to profile types, a setting of the other kind
// leaves the brush alone, and the guide brush turns the stroke into a
// guide curve and back; each stroke change is undone with its step.
#include <gtest/gtest.h>

#include "AddIns/Illustration/BrushesAndPresets/BrushPreviewRender.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"

using epIllustration::KCurveILStrokeContext;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;
using epIllustration::CustomVectorStrokeAttribute;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::CustomBrush;
using epIllustration::BuiltInBrush;

namespace {

// Fixture for a started stroke tool with the named brush. The brush is chosen before the tool
// starts, so the first stroke is drawn with it. Tests draw first and then change settings,
// checking the catalogue's brush and the stroke separately.
struct BrushPage : cttest::VectorPage {
    kr::Reference<KCurveILStrokeContext> tool;
    explicit BrushPage(const char* brush)
    {
        tool = KCurveILStrokeContext::create(nullptr, layer);
        tool->setCurrentBrush(krString::CString(brush));
        EXPECT_TRUE(tool->start(view.get()));
    }
    ~BrushPage()
    {
        if (tool->isActive())
            tool->end(false, false, false);
    }
    // Returns a borrowed pointer, or null when no stroke was made. Tests assert on it before they
    // go on, because the two accessors below use the active stroke without checking it.
    VectorStrokeAttributeBase* draw()
    {
        EXPECT_EQ(cttest::penStroke(*tool, 40, [](double t) { return cttest::line(t); }), 1);
        VectorStroke* s = tool->getActiveVectorStroke();
        return s ? s->getStrokeAttribute().get() : nullptr;
    }
    // Looks the attribute up afresh on every call, so it follows the active stroke even after its
    // attribute has been replaced.
    CustomVectorStrokeAttribute* custom() const
    {
        return CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(
            tool->getActiveVectorStroke()->getStrokeAttribute().get());
    }
    BuiltInVectorStrokeAttribute* builtIn() const
    {
        return BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(
            tool->getActiveVectorStroke()->getStrokeAttribute().get());
    }
};

}  // namespace

TEST(StrokeBrushSettings, OpacitiesArePercentAtTheToolAndFractionsInBrushAndStroke)
{
    BrushPage p("CustomBrush");
    auto* brush = CustomBrush::getAsCustomBrush(KCurveILStrokeContext::getCurrentBrush());
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(p.draw(), nullptr);
    ASSERT_NE(p.custom(), nullptr);
    // Percent goes in and a fraction is stored: 40 becomes 0.4 in both the brush and the stroke,
    // and reading it back through the tool gives 40 again.
    p.tool->setBrushMinOpacity(40);
    p.tool->setBrushMaxOpacity(90);
    EXPECT_DOUBLE_EQ(brush->getMinOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(p.custom()->getMinOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(p.custom()->getMaxOpacity(), 0.9);
    EXPECT_DOUBLE_EQ(p.tool->getBrushMinOpacity(), 40);
    EXPECT_DOUBLE_EQ(p.tool->getBrushMaxOpacity(), 90);
}

TEST(StrokeBrushSettings, EdgeTypesMapToProfileTypes)
{
    BrushPage p("CustomBrush");
    ASSERT_NE(p.draw(), nullptr);
    auto* brush = CustomBrush::getAsCustomBrush(KCurveILStrokeContext::getCurrentBrush());
    // Edge types 0 to 3 map to profiles 0, 2, 4 and 5. Other values, here 7 and -1, fall back to
    // profile 4, so they read back as edge type 2 and not as the number that was set.
    const struct {
        int edge;
        int profile;
        int readBack;
    } cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 4, 2}, {3, 5, 3}, {7, 4, 2}, {-1, 4, 2}};
    for (const auto& c : cases) {
        p.tool->setBrushEdgeType(c.edge);
        EXPECT_EQ(static_cast<int>(brush->getProfileType()), c.profile) << c.edge;
        EXPECT_EQ(static_cast<int>(p.custom()->getProfileType()), c.profile) << c.edge;
        EXPECT_EQ(p.tool->getBrushEdgeType(), c.readBack) << c.edge;
    }
}

TEST(StrokeBrushSettings, ASettingOfTheOtherKindLeavesTheBrushButReachesAMatchingStroke)
{
    // A pencil stroke, then the custom brush current.
    BrushPage p("Pencil");
    ASSERT_NE(p.draw(), nullptr);
    ASSERT_NE(p.builtIn(), nullptr);
    auto* pencil = BuiltInBrush::getAsBuiltInBrush(p.list->getBrush(krString::CString("Pencil")));
    const double pencilSize = pencil->getSize();
    // Changing the brush through the list alters only the current brush. The drawn stroke keeps
    // its pencil attribute, which sets up the mismatch this test needs. Going through the tool
    // would change the stroke too.
    p.list->setCurrentBrush(krString::CString("CustomBrush"));
    p.tool->setBrushSize(7.5);
    // The pencil is no longer current, so its own size stays, while the stroke drawn with it still
    // takes 7.5.
    EXPECT_EQ(pencil->getSize(), pencilSize);
    EXPECT_DOUBLE_EQ(p.builtIn()->getSize(false), 7.5);
    // Stamp and brush modes reach nothing while the brush is no custom one.
    p.list->setCurrentBrush(krString::CString("Pencil"));
    // Without a custom brush the getters return fixed defaults instead of failing: brush mode 1,
    // stamp mode 0, opacity 0 and no slant. The stamp calls report failure with false or a null
    // image.
    EXPECT_EQ(p.tool->getBrushMode(), 1);
    EXPECT_EQ(p.tool->getStampMode(), 0);
    EXPECT_EQ(p.tool->getBrushMinOpacity(), 0.0);
    EXPECT_FALSE(p.tool->getBrushSlantToStroke());
    EXPECT_FALSE(p.tool->captureStamp(krLinear::Point2(5, 5)));
    EXPECT_TRUE(p.tool->getStampTexturePreview(16, 16).isNull());
}

TEST(StrokeBrushSettings, StampModeOfABuiltInBrushChangesNoCustomStroke)
{
    BrushPage p("CustomBrush");
    ASSERT_NE(p.draw(), nullptr);
    ASSERT_NE(p.custom(), nullptr);
    const int mode = static_cast<int>(p.custom()->getStampMode());
    p.list->setCurrentBrush(krString::CString("Pencil"));
    // Picks a mode different from the present one, so a change that got through would show.
    p.tool->setStampMode(mode == 1 ? 2 : 1);
    // The stroke is custom and could hold the mode, but the current brush decides here. This
    // differs from the size, which reaches a matching stroke whatever brush is current.
    EXPECT_EQ(static_cast<int>(p.custom()->getStampMode()), mode);
    p.list->setCurrentBrush(krString::CString("CustomBrush"));
    p.tool->setStampMode(mode == 1 ? 2 : 1);
    // With a custom brush current again, the same call reaches the stroke.
    EXPECT_EQ(static_cast<int>(p.custom()->getStampMode()), mode == 1 ? 2 : 1);
}

TEST(StrokeBrushSettings, TheGuideBrushMakesAGuideCurveAndBackAndTheStepUndoes)
{
    BrushPage p("Pencil");
    ASSERT_NE(p.draw(), nullptr);
    VectorStroke* s = p.tool->getActiveVectorStroke();
    ASSERT_FALSE(s->isGuideCurve());
    const std::string ordinary = p.digest();
    // Set through the tool, so the stroke just drawn changes with the current brush. A guide has
    // no brush to show, and the preview's brush becomes null.
    p.tool->setCurrentBrush(krString::CString("GuideBrush"));
    EXPECT_TRUE(s->isGuideCurve());
    EXPECT_EQ(p.tool->getBrushPreviewRender()->getBrush(), nullptr);
    p.tool->setCurrentBrush(krString::CString("Marker"));
    EXPECT_FALSE(s->isGuideCurve());
    EXPECT_NE(p.tool->getBrushPreviewRender()->getBrush(), nullptr);
    EXPECT_EQ(s->getStrokeAttribute()->getBrushType(), 3);
    const std::string marker = p.digest();
    // The changes after a stroke are the open step, committed when the tool
    // ends; undo gives the stroke as drawn, then no stroke.
    p.tool->end(false, false, false);
    // The changes to guide and to marker share one open step, so a single undo skips the guide
    // state and returns to the pencil stroke, brush type 2.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.digest(), ordinary);
    EXPECT_EQ(s->getStrokeAttribute()->getBrushType(), 2);
    // The second undo removes the stroke itself, so s is not read from here on.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.strokes(), 0);
    ASSERT_TRUE(p.redo());
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.digest(), marker);
}

TEST(StrokeBrushSettings, ColourGoesToCatalogueStrokeAndPreviewButNotToAGuideCurve)
{
    BrushPage p("Pencil");
    ASSERT_NE(p.draw(), nullptr);
    const PaintColor red(1.0f, 0.0f, 0.0f, 1.0f);
    p.tool->setBrushColor(red);
    // One call has to reach three places: the catalogue's colour, the stroke's attribute and the
    // preview.
    EXPECT_EQ(p.list->getColor().r, 1.0f);
    EXPECT_EQ(p.builtIn()->getColor().r, 1.0f);
    EXPECT_EQ(p.tool->getBrushPreviewRender()->getBrushColor().r, 1.0f);
    // Affects strokes drawn from now on. The next one is shifted by 50 in y to keep it apart from
    // the first.
    p.tool->setGuideCurveRendering(true);
    ASSERT_EQ(cttest::penStroke(*p.tool, 40, [](double t) { return cttest::line(t) + krLinear::Vector2(0, 50); }), 1);
    ASSERT_TRUE(p.tool->getActiveVectorStroke()->isGuideCurve());
    p.tool->setBrushColor(PaintColor(0.0f, 1.0f, 0.0f, 1.0f));
    p.tool->setBrushSize(3);
    // A guide curve has no attribute, so colour and size have nothing to write to. Neither call
    // may create one.
    EXPECT_TRUE(p.tool->getActiveVectorStroke()->getStrokeAttribute().isNull());
}
