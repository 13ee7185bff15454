// The text manipulator on the real text tool: a click makes a text, typing
// fills it, the check mark commits it into a transform session whose
// rotate and font handles come from the installed factory, and each drag is
// one step of the tool that undo takes back in the document. Then the
// colour-replace widget recolours a paint layer through its tool.
#include "AddIns/Illustration/SelectionManipulators/tests/TextSessionBench.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"
#include "AddIns/Illustration/Manipulators/TextHandles.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "AddIns/Illustration/Tools/TextTransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "UICommands/UIFunctions.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;

namespace {

int64_t sessionClock() { return 1700000000; }

// A 64 by 64 paint layer of one opaque colour, made as one step.
epKernel::Instance* paintedLayer(tooltest::Page& page, uint32_t rgba)
{
    epKernel::Transaction* t = page.start("paint");
    epKernel::Instance* layer = page.root->createPaintLayer(-1, eChannelModeColor);
    page.end(t);
    page.fill(layer, 64, 64, nullptr, rgba);
    return layer;
}

// The layer with its effects, as the page shows it, at a pixel.
uint32_t shownPixel(epKernel::Instance* layer, int x, int y)
{
    kr::TempReference<ilSmartImage> shown(new ilSmartImage(NullPixel));
    LayerGroupItem::getLayerGroupItem(layer)->forceImmediateFullResolutionRender(
        kr::TempReference<ilWQMImage>(shown.get()));
    return shown->GetPixel(x, y);
}

int channel(uint32_t rgba, int c) { return int((rgba >> (8 * c)) & 0xFFu); }

// A vector layer in a view, the started text tool on it, and the text
// manipulator on the bench's pane bound to the tool; below the vector
// layer, a painted layer when given a colour.
struct ToolSession {
    vctest::ConnectedStrokes connected;
    tooltest::Page page;
    VectorLayer* layer = nullptr;
    texttest::Pane pane;
    double now = 100.0;
    kr::Reference<VectorTextContext> tool;
    kr::Reference<TextManipulator> manip;
    handletest::View view;
    std::string dir;
    epKernel::Instance* paint = nullptr;

    explicit ToolSession(uint32_t paintRgba = 0)
    {
        vctest::registerContentTypes();
        if (paintRgba)
            paint = paintedLayer(page, paintRgba);
        epKernel::Transaction* t = page.start("layer");
        layer = VectorLayer::getVectorLayer(page.root->createVectorLayer(-1, 1));
        page.end(t);
        tool = VectorTextContext::create(layer, nullptr);
        EXPECT_TRUE(tool->start(page.view.get()));
        tool->setFont(krString::IString("DejaVu Sans", krString::UTF8Encoding));
        tool->setFontPixelSize(30);
        EXPECT_EQ(tool->apply(tool->getOperationName()), 1);
        manip = kr::Reference<TextManipulator>(new TextManipulator(&pane, [this] { return now; }));
        manip->setContext(tool->getTextTool());
        char pattern[] = "/tmp/textsessionXXXXXX";
        dir = mkdtemp(pattern);
        epKernel::PFFileHeader::setClockForTests(&sessionClock);
    }
    ~ToolSession()
    {
        endTool();
        epKernel::PFFileHeader::setClockForTests(nullptr);
        rmdir(dir.c_str());
    }
    // What the host does on a change of tool.
    void endTool()
    {
        if (!tool->isActive())
            return;
        if (tool->getTextOperationMode() != VectorTextContext::eModeNone)
            tool->getTextTool()->setOperationMode(VectorTextContext::eModeNone);
        manip->setContext(nullptr);
        tool->end(false, false, false);
    }
    // The document's bytes as saved now.
    std::string saved(const char* name) { return texttest::savedBytes(page.doc.get(), dir + "/" + name + ".bin"); }
    int texts() const
    {
        kr::vector<epKernel::Entity*> all;
        VectorTextUtil::getAllVectorTexts(layer, all);
        return int(all.size());
    }
    // What the host does on a click of the text tool on empty canvas: a
    // new text at the canvas point, edited in an input session.
    VectorText* click(const Point2& canvas)
    {
        VectorText* made = tool->createText(canvas);
        tool->getTextTool()->setVectorText(made);
        tool->getTextTool()->setOperationMode(VectorTextContext::eModeInput);
        return made;
    }
    void typeAndCommit(const QString& s)
    {
        texttest::type(manip->getTransparentTextEditWidget(), s);
        manip->getCheckMarkManip()->sendClicked(true);
        manip->getCheckMarkManip()->sendClicked(false);
    }
    // The view point the handles read as the world point w.
    Point2 viewPointOf(const Point2& w) const
    {
        const Point o = epCommonModel::getWorldPosition(&view.getCamera(), Point2(0, 0));
        const Point ex = epCommonModel::getWorldPosition(&view.getCamera(), Point2(1, 0));
        const Point ey = epCommonModel::getWorldPosition(&view.getCamera(), Point2(0, 1));
        const double a = ex[0] - o[0], b = ey[0] - o[0], c = ex[1] - o[1], d = ey[1] - o[1];
        const double det = a * d - b * c, x = w[0] - o[0], y = w[1] - o[1];
        return Point2((d * x - b * y) / det, (a * y - c * x) / det);
    }
    // A press at a, one drag to b and a release there, on a handle.
    void drag(epCommonModel::Manipulator* handle, const Point2& a, const Point2& b)
    {
        const Point2 va = viewPointOf(a), vb = viewPointOf(b);
        krUI::MouseEvent press(va, va, va, krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton, 1, 0);
        krUI::MouseEvent move(vb, vb, vb, 0, krUI::MouseEvent::LeftButton, 0, 0);
        krUI::MouseEvent release(vb, vb, vb, krUI::MouseEvent::LeftButton, 0, 0, 0);
        handle->manipEvent(view, press, krLinear::AffineMatrix(1.0));
        handle->manipEvent(view, move, krLinear::AffineMatrix(1.0));
        handle->manipEvent(view, release, krLinear::AffineMatrix(1.0));
    }
    TextTransformManip* handles() const { return manip->transformManip(); }
    void rotateBy(double degrees)
    {
        const Point2 p = tool->getTransformContext()->getPivot();
        const double r = degrees * M_PI / 180.0;
        drag(handles()->rotateHandle(), p + krLinear::Vector2(40, 0),
             p + krLinear::Vector2(40 * std::cos(r), 40 * std::sin(r)));
    }
    void scaleUp()
    {
        const Point2 p = tool->getTransformContext()->getPivot();
        drag(handles()->fontScaleHandle(), p, p + krLinear::Vector2(0, 10));
    }
};

std::vector<Point2> cornersOf(VectorText* t)
{
    std::vector<Point2> c;
    for (int k = 0; k < 4; ++k)
        c.push_back(t->getCorner(static_cast<VectorText::ETextCorner>(k)));
    return c;
}


// The colour-replace tool on a layer with its widget under the view's root;
// pointer events go the host's way, hit test then root.
struct ReplaceSession {
    ToolSession& s;
    kr::Reference<ColorReplaceContext> tool;
    kr::Reference<ColorReplaceManip> widget{new ColorReplaceManip()};
    epCommonModel::test::ItemHitTest hits;
    ReplaceSession(ToolSession& session, epKernel::Instance* layer) : s(session)
    {
        tool = ColorReplaceContext::create(LayerGroupItem::getLayerGroupItem(layer), false, nullptr);
        EXPECT_TRUE(tool->start(s.page.view.get()));
        tool->setEnabled(true);
        tool->setColorReplaceMode(1);
        widget->setContext(tool.get());
        widget->start(s.page.view.get());
        s.view.root->addChild(widget.get());
        hits.setWorld(&s.view.world);
        s.view.update();
    }
    ~ReplaceSession()
    {
        widget->end(s.page.view.get());
        s.view.root->removeChild(widget.get());
    }
    void send(krUI::MouseEvent e, epCommonModel::DrawItem* hit)
    {
        hits.item = hit;
        hits.event(s.view, e);
        s.view.root->event(s.view, e);
    }
    // The view point on the target wheel at a hue.
    Point2 atHue(double hue) const
    {
        const double a = krUI::getAngleFromHue(hue);
        const Point2 c = widget->getPosition2();
        return s.viewPointOf(Point2(c[0] + 40 * std::cos(a), c[1] + 40 * std::sin(a)));
    }
    // Press on the target wheel at one hue, drag to another, release.
    void dragTargetWheel(double from, double to)
    {
        HueWheelManip* wheel = nullptr;
        for (int i = 0; i < widget->getNumChildren(); ++i)
            if (auto* w = dynamic_cast<HueWheelManip*>(widget->getChild(i)))
                if (w->getSourceTarget() == eColorReplaceTarget)
                    wheel = w;
        ASSERT_NE(wheel, nullptr);
        const Point2 a = atHue(from), b = atHue(to);
        send(krUI::MouseEvent(a, a, a, krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton, 1, 0),
             wheel->item(HueWheelManip::eFill));
        send(krUI::MouseEvent(b, b, b, 0, krUI::MouseEvent::LeftButton, 0, 0), nullptr);
        send(krUI::MouseEvent(b, b, b, krUI::MouseEvent::LeftButton, 0, 0, 0), nullptr);
    }
};

Point2 turned(const Point2& q, const Point2& about, double degrees)
{
    const double r = degrees * M_PI / 180.0, x = q[0] - about[0], y = q[1] - about[1];
    return Point2(about[0] + x * std::cos(r) - y * std::sin(r), about[1] + x * std::sin(r) + y * std::cos(r));
}

} // namespace

TEST(TextOnTheTools, TheInstalledHandlesTurnAndScaleTheTextOneUndoableStepEach)
{
    ToolSession s;
    VectorText* text = s.click(Point2(100, 300));
    s.typeAndCommit(QStringLiteral("Hi"));
    ASSERT_EQ(s.tool->getTextOperationMode(), VectorTextContext::eModeTransform);
    TextTransformManip* h = s.handles();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(dynamic_cast<RotateTextManip*>(h->rotateHandle()), nullptr);
    ASSERT_NE(dynamic_cast<ScaleTextFontManip*>(h->fontScaleHandle()), nullptr);
    const std::vector<Point2> box = cornersOf(text);
    const Point2 pivot = s.tool->getTransformContext()->getPivot();
    EXPECT_NEAR(pivot[0], (box[0][0] + box[2][0]) / 2, 1e-4);
    EXPECT_NEAR(pivot[1], (box[0][1] + box[2][1]) / 2, 1e-4);

    // Turn by 30 degrees about the box's centre.
    s.rotateBy(30);
    EXPECT_NEAR(s.tool->getTransformContext()->getRotation(), 30, 1e-6);
    EXPECT_EQ(h->getTransformState(), TextTransformManip::eNoDrag);
    for (int k = 0; k < 4; ++k) {
        const Point2 want = turned(box[k], pivot, 30);
        EXPECT_NEAR(cornersOf(text)[k][0], want[0], 1e-3) << k;
        EXPECT_NEAR(cornersOf(text)[k][1], want[1], 1e-3) << k;
        // The corner handles' points follow the turned box.
        const Point c = h->getContext()->getCornerPoint(k);
        EXPECT_NEAR(c[0], want[0], 1e-3) << k;
        EXPECT_NEAR(c[1], want[1], 1e-3) << k;
    }
    EXPECT_NEAR(text->getXformRotate(), 30, 1e-6);
    ASSERT_TRUE(s.tool->undo());
    EXPECT_NEAR(s.tool->getTransformContext()->getRotation(), 0, 1e-9);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(cornersOf(text)[k][0], box[k][0], 1e-4) << k;
        EXPECT_NEAR(cornersOf(text)[k][1], box[k][1], 1e-4) << k;
    }

    // A font drag upwards grows the text, sized in pixels, and its box.
    const int pixels = text->getFontInfo()->getPixelSize();
    const double points = text->getFontInfo()->getPointSize();
    ASSERT_EQ(pixels, 30);
    const double width = text->getWidth();
    s.scaleUp();
    EXPECT_GT(text->getFontInfo()->getPixelSize(), pixels);
    EXPECT_GT(text->getWidth(), width);
    ASSERT_TRUE(s.tool->undo());
    EXPECT_EQ(text->getFontInfo()->getPixelSize(), pixels);
    EXPECT_DOUBLE_EQ(text->getFontInfo()->getPointSize(), points);
    EXPECT_NEAR(text->getWidth(), width, 1e-4);
    EXPECT_EQ(s.tool->getTextOperationMode(), VectorTextContext::eModeTransform);
}

TEST(TextOnTheTools, ClickTypeCommitTurnAndScaleAllUndoToThePageBefore)
{
    ToolSession s;
    const std::string before = s.saved("before");
    ASSERT_NE(before, "save failed");
    const uint64_t ids = s.page.doc->getMaxId();
    ASSERT_EQ(s.texts(), 0);

    VectorText* text = s.click(Point2(100, 300));
    s.typeAndCommit(QStringLiteral("Hi"));
    EXPECT_EQ(krUI::IStringToQString(text->getString()), QStringLiteral("Hi"));
    // The seed is the text's upper left corner, the box fits "Hi" below it.
    EXPECT_EQ(text->getCorner(VectorText::eCorner3), Point2(100, 310));
    EXPECT_GT(text->getWidth(), 10);
    ASSERT_NE(s.handles(), nullptr);
    s.rotateBy(30);
    s.scaleUp();
    EXPECT_NEAR(s.tool->getTransformContext()->getRotation(), 30, 1e-6);
    EXPECT_FALSE(s.saved("after") == before);

    // Scale, turn, mode change, commit: four steps back to the empty page.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(s.tool->undo()) << i;
    EXPECT_EQ(s.texts(), 0);
    // The identifiers the text drew stay drawn (the stored counter keeps
    // them); otherwise the page is as before.
    const std::string undone = s.saved("undone");
    if (s.page.doc->getMaxId() == ids) {
        EXPECT_TRUE(undone == before);
    } else {
        EXPECT_EQ(undone.size(), before.size());
    }
}

TEST(TextOnTheTools, AfterTheTextAColourReplaceDragRecoloursThePaintAndUndoGivesThePageBack)
{
    // Orange: hue 20, full saturation, lightness one half.
    const uint32_t orange = 0xFF0055FFu;
    ToolSession s(orange);
    EXPECT_EQ(shownPixel(s.paint, 10, 10), orange);
    s.click(Point2(100, 300));
    s.typeAndCommit(QStringLiteral("Hi"));
    s.rotateBy(30);
    s.scaleUp();
    // The host ends the text tool when the colour-replace tool is picked.
    s.endTool();
    const std::string before = s.saved("beforecolour");
    const uint64_t ids = s.page.doc->getMaxId();
    {
        // The target wheel takes the orange hues [0, 40] to the range it is
        // dragged to, one step of the colour-replace tool.
        ReplaceSession r(s, s.paint);
        r.tool->setSourceRangeH(0, 40);
        r.tool->setTargetRangeH(10, 30);
        r.dragTargetWheel(100, 200);
        float lo = 0, hi = 0;
        r.tool->getTargetRangeH(lo, hi);
        EXPECT_NEAR(lo, 190, 1e-3);
        EXPECT_NEAR(hi, 210, 1e-3);
        EXPECT_EQ(r.tool->apply(r.tool->getOperationName()), 1);
        // The page shows each pixel as the filter maps its colour.
        float rgb[3] = {1.f, 85.f / 255.f, 0.f};
        ASSERT_TRUE(r.tool->getColorReplaceFilter()->replace(rgb[0], rgb[1], rgb[2]));
        const uint32_t replaced = shownPixel(s.paint, 10, 10);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(channel(replaced, c), rgb[c] * 255.f, 1.5) << c;
        EXPECT_EQ(channel(replaced, 3), 255);
        EXPECT_GT(channel(replaced, 2), channel(replaced, 0));
        r.tool->end(false, true, false);
    }
    const std::string coloured = s.saved("colour");
    EXPECT_FALSE(coloured == before);
    ASSERT_TRUE(s.page.undo());
    EXPECT_EQ(shownPixel(s.paint, 10, 10), orange);
    // The step draws no identifiers. Undo puts the document's groups back
    // in another order, which the summary and the package's directory (in
    // its last packet) show; every other packet is as before.
    EXPECT_EQ(s.page.doc->getMaxId(), ids);
    const std::string undone = s.saved("undonecolour");
    ASSERT_GT(texttest::savedPackets(before).size(), 3u);
    // The recoloured layer's packet differs.
    EXPECT_FALSE(texttest::differingPackets(before, coloured).empty());
    const std::vector<std::string> differ = texttest::differingPackets(before, undone);
    const std::string last = texttest::savedPackets(before).empty() ? "" : texttest::savedPackets(before).back().first;
    for (const std::string& name : differ)
        EXPECT_TRUE(name == "DocumentSummary" || name == last) << name;
    EXPECT_EQ(texttest::savedPackets(undone).size(), texttest::savedPackets(before).size());
    // One more undo takes the text session back.
    ASSERT_TRUE(s.page.undo());
    EXPECT_EQ(s.texts(), 0);
}

} // namespace epIllustration
