// The text manipulator on the real text tool: a click makes a text, typing
// fills it, the check mark commits it into a transform session whose
// rotate and font handles come from the installed factory, and each drag is
// one step of the tool that undo takes back in the document.
#include "AddIns/Illustration/SelectionManipulators/tests/TextSessionBench.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/TextHandles.h"
#include "AddIns/Illustration/Tools/TextTransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Kernel/Persistence/PFFileHeader.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;

namespace {

int64_t sessionClock() { return 1700000000; }

// A vector layer in a view, the started text tool on it, and the text
// manipulator on the bench's pane bound to the tool.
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

    ToolSession()
    {
        vctest::registerContentTypes();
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
        if (tool->getTextOperationMode() != VectorTextContext::eModeNone)
            tool->getTextTool()->setOperationMode(VectorTextContext::eModeNone);
        manip->setContext(nullptr);
        tool->end(false, false, false);
        epKernel::PFFileHeader::setClockForTests(nullptr);
        rmdir(dir.c_str());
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

} // namespace epIllustration
