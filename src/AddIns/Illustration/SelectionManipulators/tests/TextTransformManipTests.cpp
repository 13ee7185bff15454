// The transform handles of a committed text: they follow its box, hide
// what a drag does not use, move the text by a drag on empty canvas, and a
// click on the text goes back to typing there.
#include "AddIns/Illustration/SelectionManipulators/tests/TextSessionBench.h"

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;
using texttest::TextBench;

namespace {

struct Handle : epCommonModel::Manipulator {
    int kind;
    int corner;
    explicit Handle(int k, int c = -1) : kind(k), corner(c) {}
};

// Makes plain handles that remember what they are.
struct Factory : TextHandleFactory {
    // Names are added in the order the create calls arrive, so this list shows both which handles
    // were asked for and in what sequence.
    std::vector<std::string> made;
    // Counts the calls only; the handle passed in is not recorded.
    int dirty = 0;
    kr::Reference<epCommonModel::Manipulator> createRotateHandle(TextTransformManip*) override
    {
        made.push_back("rotate");
        return kr::Reference<epCommonModel::Manipulator>(new Handle(TextTransformManip::eRotateHandle));
    }
    kr::Reference<epCommonModel::Manipulator> createFontScaleHandle(TextTransformManip*) override
    {
        made.push_back("font");
        return kr::Reference<epCommonModel::Manipulator>(new Handle(TextTransformManip::eFontScaleHandle));
    }
    kr::Reference<epCommonModel::Manipulator> createCornerHandle(TextTransformTool*, int corner,
                                                                 TextTransformManip*) override
    {
        made.push_back("corner" + std::to_string(corner));
        return kr::Reference<epCommonModel::Manipulator>(new Handle(TextTransformManip::eCornerHandle, corner));
    }
    void setDirty(epCommonModel::Manipulator*) override { ++dirty; }
};

// A transform session of "ab" with the bench's factory installed.
struct TransformBench : TextBench {
    // Declared before old, and destroyed before the TextBench base. The session must therefore be
    // over by the end of the derived destructor, while the factory still exists.
    Factory factory;
    TextHandleFactory* old;
    // Install returns the factory that was in place, which is kept for the destructor. It has to
    // run before the commit below, because that is when the transform session asks for its
    // handles.
    TransformBench() : old(TextHandleFactory::install(&factory))
    {
        startTyping(QStringLiteral("ab"));
        // The release on the check mark is enough to commit the text and switch to the transform
        // session.
        manip->getCheckMarkManip()->sendClicked(false);
        // Typing and committing may have logged steps of their own. Clearing them lets a test
        // compare the whole list with just what it did itself.
        tool.steps.clear();
    }
    ~TransformBench() override
    {
        // The base destructor has the same check, but it runs after the factory member is gone.
        // Ending the session here, before the old factory goes back, means the handles are let go
        // while their own factory is installed; the base then finds eNoSession and does nothing.
        if (tool.mode != TextTool::eNoSession)
            tool.setOperationMode(TextTool::eNoSession);
        TextHandleFactory::install(old);
    }
    // Null outside a transform session, so a test that needs the handles after ending one must
    // fetch the pointer first.
    TextTransformManip* handles() const { return manip->transformManip(); }
    // Reads the box of the text in the document, not the tool's copy of the corner points, so the
    // two can be compared.
    Point2 corner(int k) const { return tool.text->getCorner(static_cast<VectorText::ETextCorner>(k)); }
    // A pointer event: pane point for the text test, view point for the drag.
    krUI::MouseEvent at(const Point2& panePoint, const Point2& viewPoint, int newButton, int buttons) const
    {
        // This event is built for its screen position alone, which Pane::mouse derives from the
        // widget. The returned event pairs that with the view point, so the text test and the drag
        // distance can be set independently.
        krUI::MouseEvent e = pane.mouse(panePoint, newButton, buttons);
        return krUI::MouseEvent(viewPoint, viewPoint, e.getScreenXY(), newButton, buttons, 0, 0);
    }
};

} // namespace

TEST(TextTransform, HandlesAreMadeInOrderOnTheBoxAndEndingPutsTheCornersAtTheOrigin)
{
    TransformBench b;
    ASSERT_NE(b.handles(), nullptr);
    // Corner 3 is made before corner 2, so creation order is not corner order. The loop below
    // checks that cornerHandle(k) still finds the handle by its corner number.
    EXPECT_EQ(b.factory.made, (std::vector<std::string>{"rotate", "font", "corner0", "corner1", "corner3", "corner2"}));
    for (int k = 0; k < 4; ++k) {
        // Nothing in the bench fills these points by itself; they arrive through setCornerPoint,
        // so a match shows that the handles wrote the box into the tool.
        EXPECT_EQ(b.tool.transform.corners[k], Point(b.corner(k)[0], b.corner(k)[1], 0)) << k;
        ASSERT_NE(b.handles()->cornerHandle(k), nullptr);
        EXPECT_EQ(static_cast<Handle*>(b.handles()->cornerHandle(k))->corner, k);
    }
    // The pivot is the box's centre: box (100, 300) 200 x 60.
    EXPECT_EQ(b.tool.transform.pivot, Point(200, 330, 0));
    // Only asks that the handles were marked dirty at some point; the number of calls is left
    // open.
    EXPECT_GT(b.factory.dirty, 0);

    // The tool starting again keeps one set of handles.
    const int children = b.handles()->getNumChildren();
    b.handles()->start(b.tool.shownView.get());
    EXPECT_EQ(b.handles()->getNumChildren(), children);
    // Six is the count from the first start: rotate, font and four corners. A second set would
    // make it twelve.
    EXPECT_EQ(b.factory.made.size(), 6u);

    // A moved text carries its handles and the check mark along.
    const Point check = b.manip->getCheckMarkManip()->getPosition();
    // The bench's translate changes only the text's box and then emits modifiedSignal. The new
    // pivot, corner points and check mark position must come from whoever listens: the pivot goes
    // from (200, 330) to (210, 325).
    b.tool.transform.translate(10, -5);
    EXPECT_EQ(b.tool.transform.pivot, Point(210, 325, 0));
    EXPECT_EQ(b.manip->getCheckMarkManip()->getPosition(), check + krLinear::Vector(10, -5, 0));
    EXPECT_EQ(b.tool.transform.corners[2], Point(b.corner(2)[0], b.corner(2)[1], 0));

    // Taken before the session ends, since the manipulator gives no transform handles afterwards.
    // The reference below keeps the object alive so that its getters can still be called.
    TextTransformManip* h = b.handles();
    kr::Reference<epKernel::ManipulatorBase> keep(h);
    b.tool.setOperationMode(TextTool::eNoSession);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(b.tool.transform.corners[k], Point(0, 0, 0)) << k;
    EXPECT_EQ(h->rotateHandle(), nullptr);
    EXPECT_EQ(h->cornerHandle(0), nullptr);
    // Moving the text now reaches no handles.
    b.tool.transform.translate(1, 1);
    // translate still emits modifiedSignal here. A listener left connected would write the moved
    // box's corners over the origin.
    EXPECT_EQ(b.tool.transform.corners[0], Point(0, 0, 0));
}

TEST(TextTransform, ADragFromEmptyCanvasMovesTheTextAndRecordsOneStep)
{
    TransformBench b;
    const Point2 before = b.corner(0);
    // With zoom 1 and the origin at pane (0, 600), this is canvas (700, 50), well outside the box
    // that starts at (100, 300) and is 200 x 60.
    const Point2 off(700, 550);
    // View points of the drag. The whole way is (20, 15) from v0 to v2, and v1 is sent twice so
    // that an event without movement is covered too.
    const Point2 v0(10, 10), v1(14, 13), v2(30, 25);
    krUI::MouseEvent press = b.at(off, v0, krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton);
    EXPECT_TRUE(b.manip->nonManipEvent(b.view, press));
    EXPECT_EQ(b.handles()->getTransformState(), TextTransformManip::eTranslating);
    for (const Point2& v : {v1, v1, v2}) {
        // The pane point stays at off for every event, so the movement can come only from the view
        // point.
        krUI::MouseEvent drag = b.at(off, v, 0, krUI::MouseEvent::LeftButton);
        b.manip->nonManipEvent(b.view, drag);
    }
    krUI::MouseEvent release = b.at(off, v2, krUI::MouseEvent::LeftButton, 0);
    b.manip->nonManipEvent(b.view, release);
    EXPECT_EQ(b.handles()->getTransformState(), TextTransformManip::eNoDrag);
    // Three drag events give one step, so a single undo takes back the whole drag.
    ASSERT_EQ(b.tool.steps, (std::vector<std::string>{"Translate Text"}));

    // The text moves in world units while the drag is given in view units, so the expected shift
    // is the difference of the two converted ends.
    const Point w0 = epCommonModel::getWorldPosition(&b.view.getCamera(), v0);
    const Point w2 = epCommonModel::getWorldPosition(&b.view.getCamera(), v2);
    // Guards the checks below: with a shift near zero they would pass even if the text had not
    // moved.
    ASSERT_GT(std::abs(w2[0] - w0[0]), 1.0);
    EXPECT_NEAR(b.corner(0)[0], before[0] + (w2[0] - w0[0]), 1e-4);
    EXPECT_NEAR(b.corner(0)[1], before[1] + (w2[1] - w0[1]), 1e-4);
    // The step is the move: undoing it puts the text back.
    EXPECT_TRUE(b.tool.undo());
    EXPECT_NEAR(b.corner(0)[0], before[0], 1e-9);
    EXPECT_NEAR(b.corner(0)[1], before[1], 1e-9);
}

TEST(TextTransform, AClickOnTheTextStartsTypingAtTheClickedCharacter)
{
    struct Case {
        double x;
        unsigned cursor;
    };
    // The width is measured with the bench's font, so the second case follows the font actually in
    // use. Pane x equals canvas x here, and pane y 270 is canvas 600 - 270 = 330, half way up the
    // box from 300 to 360.
    int w = 0, h = 0;
    measureText(QStringLiteral("ab"), texttest::benchFont(), w, h);
    // Pane y 270 lies on the text's line; x just inside its start and end.
    const Case cases[] = {{101, 0}, {100.0 + w - 1, 2}};
    for (const Case& c : cases) {
        TransformBench b;
        const Point2 before = b.corner(0);
        krUI::MouseEvent press = b.at(Point2(c.x, 270), Point2(5, 5), krUI::MouseEvent::LeftButton,
                                      krUI::MouseEvent::LeftButton);
        b.manip->nonManipEvent(b.view, press);
        // The transform handles are still there after the press, which only notes that it hit the
        // text. The change to typing is checked after the release.
        EXPECT_TRUE(b.handles()->isPressedOnText());
        // A drag after a press on the text moves nothing.
        krUI::MouseEvent drag = b.at(Point2(c.x, 270), Point2(40, 40), 0, krUI::MouseEvent::LeftButton);
        b.manip->nonManipEvent(b.view, drag);
        EXPECT_EQ(b.corner(0), before);
        krUI::MouseEvent release = b.at(Point2(c.x, 270), Point2(40, 40), krUI::MouseEvent::LeftButton, 0);
        b.manip->nonManipEvent(b.view, release);

        EXPECT_EQ(b.tool.mode, TextTool::eInput);
        // Going back to typing ends the transform session, and its handles go with it.
        EXPECT_EQ(b.manip->transformManip(), nullptr);
        ASSERT_TRUE(b.manip->isInputWindowVisible());
        // The click reopens the same text rather than making a new one.
        EXPECT_EQ(b.tool.text, b.tool.made.get());
        EXPECT_EQ(b.edit()->getTextCursorPos(), c.cursor) << c.x;
        EXPECT_EQ(b.tool.steps, (std::vector<std::string>{"Text operation mode changed"}));
        EXPECT_TRUE(b.tool.shownView->getSelectionSet()->isEmpty());
    }
}

// The text tool makes a text at its seed point and fits the box below the
// seed as the text grows; a press inside that box is on the text.
TEST(TextTransform, APressOnATextTheTextToolMadeTypesAtTheClickedCharacter)
{
    struct Case {
        int prefix; // characters left of the press
        unsigned cursor;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const Case& c : cases) {
        // Installed by hand because TransformBench would commit the bench's own text, while this
        // test needs one made by VectorTextContext. The inner block destroys the bench before the
        // old factory returns and before this one goes out of scope.
        Factory factory;
        TextHandleFactory* old = TextHandleFactory::install(&factory);
        {
            TextBench b;
            kr::Reference<VectorTextContext> maker = VectorTextContext::create(b.tool.layer.get(), nullptr);
            maker->setFont(krString::IString("DejaVu Sans", krString::UTF8Encoding));
            maker->setFontPixelSize(30);
            VectorText* made = maker->createText(Point2(100, 400));
            ASSERT_NE(made, nullptr);
            // setString works on the text set just before it. The maker then lets go of the text,
            // so that only the bench's tool edits it from here on.
            maker->setVectorText(made);
            maker->setString(krString::IString("ab", krString::UTF8Encoding));
            maker->setVectorText(nullptr);
            // Both members are replaced together: text is what the tool edits, while made holds
            // the reference and is what stored() reads.
            b.tool.made = kr::Reference<VectorText>(made);
            b.tool.text = made;
            b.startTyping(QStringLiteral("ab"));
            b.manip->getCheckMarkManip()->sendClicked(false);
            ASSERT_NE(b.manip->transformManip(), nullptr);
            b.tool.steps.clear();

            // The seed, corner 3, stays the upper left corner of the fitted box.
            const Point2 c0 = made->getCorner(VectorText::eCorner0), c3 = made->getCorner(VectorText::eCorner3);
            // The point given to createText was (100, 400), so the upper edge lies 10 units above
            // it.
            EXPECT_EQ(c3, Point2(100, 410));
            ASSERT_LT(c0[1], c3[1]);
            int w = 0, h = 0, wPrefix = 0;
            measureText(QStringLiteral("ab"), texttest::benchFont(), w, h);
            // The prefix width places the press: 0 characters give x = 100 + 0 + 1 = 101, and 1
            // character gives one unit past the "a". For 2 characters one unit is subtracted
            // instead, since adding it would leave the box on the right.
            measureText(QStringLiteral("ab").left(c.prefix), texttest::benchFont(), wPrefix, h);
            // A pane point on the line, just right of the prefix (inside the box).
            const double x = c3[0] + wPrefix + (c.prefix == 2 ? -1.0 : 1.0);
            // Half way between the lower and upper edge, so the press hits the line whatever
            // height the font gives the box. toPane turns the upward canvas y into the pane's
            // downward one.
            const Point2 at = b.pane.toPane(Point(x, (c0[1] + c3[1]) / 2, 0));
            krUI::MouseEvent press = b.pane.mouse(at, krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton);
            b.manip->nonManipEvent(b.view, press);
            EXPECT_TRUE(b.manip->transformManip()->isPressedOnText()) << c.prefix;
            krUI::MouseEvent release = b.pane.mouse(at, krUI::MouseEvent::LeftButton, 0);
            b.manip->nonManipEvent(b.view, release);
            EXPECT_EQ(b.tool.mode, TextTool::eInput);
            ASSERT_TRUE(b.manip->isInputWindowVisible());
            EXPECT_EQ(b.edit()->getTextCursorPos(), c.cursor) << c.prefix;
            EXPECT_EQ(b.tool.steps, (std::vector<std::string>{"Text operation mode changed"}));
            // Ends the typing session while the local factory is still installed.
            b.tool.setOperationMode(TextTool::eNoSession);
        }
        TextHandleFactory::install(old);
    }
}

TEST(TextTransform, ADragHidesTheHandlesItDoesNotUseAndShowsAllAfter)
{
    // The flags say what stays visible during a drag in the given state.
    struct Case {
        int state;
        bool rotate, font, corners, outline;
    };
    // Corner scaling is the one drag that keeps the outline, and moving the text hides every
    // handle. The eNoDrag row checks that an interaction without a drag state hides none of them.
    const Case cases[] = {
        {TextTransformManip::eRotating, true, false, false, false},
        {TextTransformManip::eFontScaling, false, true, false, false},
        {TextTransformManip::eCornerScaling, false, false, true, true},
        {TextTransformManip::eTranslating, false, false, false, false},
        {TextTransformManip::eNoDrag, true, true, true, true},
    };
    for (const Case& c : cases) {
        TransformBench b;
        TextTransformManip* h = b.handles();
        // The outline items are looked up only after an update has been handled.
        epCommonModel::UpdateContext update(b.view);
        h->handleUpdate(update);
        ASSERT_NE(h->outlineItem(0), nullptr);
        // startInteraction takes no argument, so the state has to be set first for it to know
        // which handles to keep.
        h->setTransformState(c.state);
        h->startInteraction();
        EXPECT_EQ(h->rotateHandle()->isVisible(), c.rotate) << c.state;
        EXPECT_EQ(h->fontScaleHandle()->isVisible(), c.font) << c.state;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(h->cornerHandle(k)->isVisible(), c.corners) << c.state << " " << k;
        for (int e = 0; e < 4; ++e)
            EXPECT_EQ(h->outlineItem(e)->visible(), c.outline) << c.state;
        // Holds for every row, eNoDrag included: the check mark is hidden during an interaction
        // even when all the handles stay.
        EXPECT_FALSE(b.manip->getCheckMarkManip()->isVisible());
        // The test does not reset the state itself, yet everything must be visible again after
        // this call.
        h->endInteraction();
        EXPECT_TRUE(h->rotateHandle()->isVisible());
        EXPECT_TRUE(h->fontScaleHandle()->isVisible());
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(h->cornerHandle(k)->isVisible());
        for (int e = 0; e < 4; ++e)
            EXPECT_TRUE(h->outlineItem(e)->visible());
        EXPECT_TRUE(b.manip->getCheckMarkManip()->isVisible());
    }
}

TEST(TextTransform, TheOutlineRunsThroughTheFourCornersInTheNormalColour)
{
    TransformBench b;
    TextTransformManip* h = b.handles();
    epCommonModel::UpdateContext update(b.view);
    h->handleUpdate(update);
    const krUtil::Color normal(h->getStandardColors().normal);
    for (int e = 0; e < 4; ++e) {
        const epCommonModel::DrawItem* item = h->outlineItem(e);
        ASSERT_NE(item, nullptr);
        // Each outline item is a single line with two ends, one item for each side of the box.
        ASSERT_EQ(item->mesh()->getNumVertices(), 2);
        const krGeom::MeshVertex* v = item->mesh()->getVertices();
        // Mesh points are local to the item. Its transform brings them to where the text's corners
        // are, with the point on the left of the product.
        const Point a = Point(v[0].x, v[0].y, v[0].z) * item->transform();
        const Point z = Point(v[1].x, v[1].y, v[1].z) * item->transform();
        // Side e runs from corner e to the next one, and the modulo closes the loop: side 3 goes
        // from corner 3 back to corner 0.
        const Point2 from = b.corner(e), to = b.corner((e + 1) % 4);
        EXPECT_NEAR(a[0], from[0], 1e-4) << e;
        EXPECT_NEAR(a[1], from[1], 1e-4) << e;
        EXPECT_NEAR(z[0], to[0], 1e-4) << e;
        EXPECT_NEAR(z[1], to[1], 1e-4) << e;
        EXPECT_EQ(item->color().r(), normal.r());
        EXPECT_EQ(item->color().a(), normal.a());
        EXPECT_EQ(item->color().g(), normal.g());
    }
}

} // namespace epIllustration
