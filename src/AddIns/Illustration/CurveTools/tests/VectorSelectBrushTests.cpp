// The brush settings of selected strokes: defaults and the paint tools'
// brush with nothing suitable selected, each family reaching only its own
// kind of stroke, guide curves made and turned back, and the undo.
#include <gtest/gtest.h>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "Kernel/DataModel/SelectionSet.h"

using cttest::Point2;
using epCommonModel::KCurveOperator;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::CustomVectorStrokeAttribute;
using epIllustration::KCurveILStrokeContext;
using epIllustration::VectorSelectContext;
using epIllustration::VectorStroke;

namespace {

// Holds strokes drawn with named brushes and the selection tool that edits their settings. Tests
// first draw, then call begin, then put strokes into the view's selection set, from which the tool
// takes its targets. Each stroke is drawn by a short-lived pen tool that has ended before the
// selection tool starts, so undoing a brush change does not touch the drawing.
struct SelectBrushPage : cttest::VectorPage {
    kr::Reference<VectorSelectContext> tool;
    ~SelectBrushPage()
    {
        // The tool is null until begin has run. The selection is cleared in either case, so no
        // item is left pointing at the page's curves.
        if (!tool.isNull())
            tool->end(false, false, false);
        view->getSelectionSet()->clear();
    }
    VectorStroke* draw(const char* brush, double y)
    {
        // The brush is made current before the pen is created, so the stroke is drawn with it.
        list->setCurrentBrush(krString::CString(brush));
        kr::Reference<KCurveILStrokeContext> pen = KCurveILStrokeContext::create(nullptr, layer);
        EXPECT_TRUE(pen->start(view.get()));
        cttest::penStroke(*pen, 40, [y](double t) { return Point2(20 + 100 * t, y); });
        // The active stroke is asked for while the pen is still running; the pointer is then used
        // after the pen has ended.
        VectorStroke* s = pen->getActiveVectorStroke();
        pen->end(false, false, false);
        return s;
    }
    void begin()
    {
        tool = VectorSelectContext::create(nullptr, layer);
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(tool->start(view.get()));
    }
    void select(VectorStroke* s)
    {
        kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(view.get(), s->getNurbsCurve()),
            kr::Reference<epKernel::SelectionSubItem>()));
        view->getSelectionSet()->insert(item.get());
    }
    // A guide curve without any attribute.
    void makeBareGuide(VectorStroke* s)
    {
        // Conversion and removal of the attribute share one transaction. As it is opened here and
        // not by the tool, the tests call this only while the selection tool is not running.
        epKernel::Transaction* t = start("guide");
        layer->convertOrdinaryCurveToGuideCurve(s);
        s->setStrokeAttribute(kr::Reference<epIllustration::VectorStrokeAttributeBase>());
        end(t);
    }
    static BuiltInVectorStrokeAttribute* builtIn(VectorStroke* s)
    {
        // The tests use the result as a check of the stroke's kind before they read values from
        // it.
        return BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(s->getStrokeAttribute().get());
    }
    static CustomVectorStrokeAttribute* custom(VectorStroke* s)
    {
        return CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(s->getStrokeAttribute().get());
    }
};

}  // namespace

// Nothing selected: every getter answers its default, the brush name and
// colour are the paint tools', and the setters change nothing.
TEST(VectorSelectBrush, NothingSelectedAnswersDefaultsAndTheCurrentBrush)
{
    SelectBrushPage p;
    // The layer holds a stroke that is not selected, so the defaults below show that the getters
    // go by the selection and not by what has been drawn.
    p.draw("Pencil", 50);
    p.begin();
    // Differs from the brush that drew the stroke, so the answer can only come from the current
    // brush.
    p.list->setCurrentBrush(krString::CString("CustomBrush"));
    const std::string before = p.digest();
    VectorSelectContext& t = *p.tool;
    EXPECT_EQ(t.getBrushSize(), 0.0);
    EXPECT_EQ(t.getBrushSizeRange(), nullptr);
    EXPECT_EQ(t.getBrushIntensityRange(), nullptr);
    EXPECT_EQ(t.getMinOpacity(), 0.0);
    EXPECT_EQ(t.getBrushTip(), 0);
    EXPECT_FALSE(t.getRotateToStrokeFlag());
    EXPECT_EQ(static_cast<int>(t.getBrushMode()), 1);
    EXPECT_TRUE(t.getEnableRasterize());
    EXPECT_EQ(t.getCurrentBrush(), krString::CString("CustomBrush"));
    EXPECT_TRUE(t.getBrushColor() == p.list->getColor());
    EXPECT_FALSE(t.createBrushPreset(7, krString::IString("none", krString::UTF8Encoding), false));
    EXPECT_TRUE(t.getStampTexturePreview(16, 16).isNull());
    t.setBrushSize(9);
    t.setMinRadius(4);
    t.setBrushColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    t.setCurrentBrush(krString::CString("GuideBrush"));
    t.setEnableRasterize(false);
    // One digest taken before all the setters covers them together, the conversion to a guide
    // curve and the rasterize switch included.
    EXPECT_EQ(p.digest(), before);
}

// A built-in and a custom stroke selected together: each family reaches
// its own kind only; the getters read the first selected stroke.
TEST(VectorSelectBrush, EachFamilyReachesItsOwnKindAndTheStepUndoes)
{
    SelectBrushPage p;
    VectorStroke* pencil = p.draw("Pencil", 50);
    VectorStroke* customStroke = p.draw("CustomBrush", 90);
    ASSERT_TRUE(SelectBrushPage::builtIn(pencil));
    ASSERT_TRUE(SelectBrushPage::custom(customStroke));
    p.begin();
    p.select(pencil);
    p.select(customStroke);
    // The starting values are kept for the undo check; the new size and radius are set relative to
    // them, so both are sure to change.
    const double size = SelectBrushPage::builtIn(pencil)->getSize(false);
    const double radius = SelectBrushPage::custom(customStroke)->getMinRadius();
    const double opacity = SelectBrushPage::custom(customStroke)->getMinOpacity();
    p.tool->setBrushSize(size + 3);
    p.tool->setMinRadius(radius + 2);
    p.tool->setMinOpacity(40);
    EXPECT_DOUBLE_EQ(SelectBrushPage::builtIn(pencil)->getSize(false), size + 3);
    EXPECT_DOUBLE_EQ(SelectBrushPage::custom(customStroke)->getMinRadius(), radius + 2);
    EXPECT_DOUBLE_EQ(SelectBrushPage::custom(customStroke)->getMinOpacity(), 0.4) << "percent at the tool";
    auto* first = VectorStroke::getAsVectorStroke(
        epIllustration::KCurveContextUtil::getBaseVectorStroke(p.view->getSelectionSet()));
    // Which stroke counts as first is left to the selection set, so the test asks and follows.
    // Getters of the other family then answer 0 although a stroke of that kind is selected too.
    if (first == pencil) {
        EXPECT_DOUBLE_EQ(p.tool->getBrushSize(), size + 3);
        EXPECT_EQ(p.tool->getMinOpacity(), 0.0);
        EXPECT_EQ(p.tool->getCurrentBrush(), krString::CString("Pencil"));
    } else {
        ASSERT_EQ(first, customStroke);
        EXPECT_EQ(p.tool->getBrushSize(), 0.0);
        EXPECT_DOUBLE_EQ(p.tool->getMinOpacity(), 40.0);
        EXPECT_EQ(p.tool->getCurrentBrush(), krString::CString("CustomBrush"));
    }
    // Colour belongs to both kinds of attribute, so unlike size or radius it reaches both strokes.
    p.tool->setBrushColor(PaintColor(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(pencil->getStrokeAttribute()->getColor() == PaintColor(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(customStroke->getStrokeAttribute()->getColor() == PaintColor(0.0f, 1.0f, 0.0f, 1.0f));
    // The four setters have gathered into one open step. Applying it lets a single undo bring back
    // size, radius and opacity together.
    ASSERT_EQ(p.tool->apply(krString::intern_dynamic(u"Brush")), 1);
    ASSERT_TRUE(p.tool->undo());
    EXPECT_DOUBLE_EQ(SelectBrushPage::builtIn(pencil)->getSize(false), size);
    EXPECT_DOUBLE_EQ(SelectBrushPage::custom(customStroke)->getMinRadius(), radius);
    EXPECT_DOUBLE_EQ(SelectBrushPage::custom(customStroke)->getMinOpacity(), opacity);
}

// A guide curve selected: the getters answer defaults and "GuideBrush";
// colour skips it, rasterising reaches it.
TEST(VectorSelectBrush, AGuideCurveAnswersDefaultsAndOnlyRasterisingReachesIt)
{
    SelectBrushPage p;
    VectorStroke* s = p.draw("Pencil", 50);
    // Done before begin, as the conversion runs in its own transaction.
    p.makeBareGuide(s);
    p.begin();
    p.select(s);
    EXPECT_EQ(p.tool->getCurrentBrush(), krString::CString("GuideBrush"));
    EXPECT_EQ(p.tool->getBrushSize(), 0.0);
    EXPECT_FALSE(p.tool->createBrushPreset(7, krString::IString("guide", krString::UTF8Encoding), false));
    p.tool->setBrushColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    // Setting a colour must not give the guide curve an attribute it did not have.
    EXPECT_TRUE(s->getStrokeAttribute().isNull());
    // Visibility is checked first so that the false below is a real change.
    ASSERT_TRUE(s->getStrokeVisibility());
    p.tool->setEnableRasterize(false);
    EXPECT_FALSE(s->getStrokeVisibility());
    EXPECT_FALSE(p.tool->getEnableRasterize());
}

// "GuideBrush" makes guide curves of ordinary ones; a built-in brush makes
// a bare guide curve ordinary again, at the brush's smallest size.
TEST(VectorSelectBrush, TheGuideBrushConvertsAndABareGuideGetsTheSmallestSize)
{
    SelectBrushPage p;
    VectorStroke* a = p.draw("Pencil", 50);
    VectorStroke* b = p.draw("CustomBrush", 90);
    p.begin();
    // Taken before the strokes are selected, so the undo must restore both conversions while the
    // selection itself leaves no trace in the digest.
    const std::string before = p.digest();
    p.select(a);
    p.select(b);
    p.tool->setCurrentBrush(krString::CString("GuideBrush"));
    EXPECT_TRUE(a->isGuideCurve());
    EXPECT_TRUE(b->isGuideCurve());
    ASSERT_EQ(p.tool->apply(krString::intern_dynamic(u"Guide")), 1);
    ASSERT_TRUE(p.tool->undo());
    EXPECT_EQ(p.digest(), before);
    EXPECT_FALSE(a->isGuideCurve());

    // The tool is ended first because makeBareGuide opens its own transaction. Clearing the
    // selection drops both strokes, so the next brush change reaches only the one selected again.
    p.tool->end(false, false, false);
    p.view->getSelectionSet()->clear();
    p.makeBareGuide(a);
    ASSERT_TRUE(p.tool->start(p.view.get()));
    p.select(a);
    p.tool->setCurrentBrush(krString::CString("Pencil"));
    EXPECT_FALSE(a->isGuideCurve());
    BuiltInVectorStrokeAttribute* made = SelectBrushPage::builtIn(a);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->getBuiltInBrushDefn());
    // A bare guide has no attribute to take a size from, so the new one starts at the lower bound
    // of its brush's range, entry 0.
    EXPECT_DOUBLE_EQ(made->getSize(false), made->getBuiltInBrushDefn()->getSizeRange()[0]);
    EXPECT_EQ(p.tool->getCurrentBrush(), krString::CString("Pencil"));
}
