// The ready-made handles: a drop-down list chosen by a drag over its
// entries, image buttons, the arrow on a curve at a constant pixel size and
// its drag along the curve, the point-on-curve square and the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Contexts/ListSelectionContext.h"
#include "AddIns/CommonModel/Contexts/PointOnCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/BasicHandles.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using namespace epCommonModel;
using handletest::cs;
using handletest::View;
using krLinear::Point;

namespace {

// Passed as the matrix of the direct manipEvent calls below, so that no parent transform enters
// the expected coordinates.
const krLinear::AffineMatrix kId(1.0);

// Entries "first", "second", "third" of a group of their own, 8, 9 and 10
// pixels high.
struct Entries {
    // Declares three images per action, one for each button state. The static flag is shared by
    // all objects of this type, so tests can build their own Entries and the images are still
    // declared once per process.
    Entries()
    {
        static bool declared = false;
        if (declared)
            return;
        declared = true;
        // Grows after the inner loop, so the three images of one action share a height: 8 for
        // "first", 9 for "second", 10 for "third". The different heights let a test tell from a
        // position which entries lie above it.
        int h = 8;
        for (const char* action : {"first", "second", "third"}) {
            for (const char* suffix : {"_passive", "_hover", "_active"})
                handletest::declareImage("DropTest", (std::string(action) + suffix).c_str(), 20, h);
            ++h;
        }
    }
    // Builds the first n entries, each with its index as value. n may be at most 3, the length of
    // the table of actions.
    static kr::vector<ListSelectionItem> items(int n)
    {
        kr::vector<ListSelectionItem> out;
        const char* actions[3] = {"first", "second", "third"};
        for (int i = 0; i < n; ++i) {
            ListSelectionItem item;
            item.value = i;
            item.resourceName = cs("ui|epCommonModel|DropTest");
            item.action = cs(actions[i]);
            out.push_back(item);
        }
        return out;
    }
};
struct Chosen {
    std::vector<std::string> actions;
    // Copies the text, so the log does not depend on the string that the signal passed.
    void on(CallInfo&, const krString::CString& action) { actions.push_back(action.asChar()); }
};

// A drop-down over a context of three entries, in a view whose hits the
// test names, its choices logged.
struct ListInView {
    // Members are built in the order of declaration, so the images exist before the constructor
    // body creates the buttons that show them.
    Entries entries;
    View view;
    test::ItemHitTest test;
    kr::Reference<ListSelectionContext> context = ListSelectionContext::create(nullptr);
    kr::Reference<DropDownManip> list;
    Chosen chosen;
    ListInView()
    {
        test.setWorld(&view.world);
        view.setIntersectionTest(&test);
        // The items are in the context before the list is made from it, and the list is in the
        // view before the update that gives its buttons their draw items.
        context->setItems(Entries::items(3));
        list = new DropDownManip(context.get());
        view.root->addChild(list.get());
        view.update();
        list->entrySelected.connect(&chosen, &Chosen::on);
    }
    // The hit test is declared after the view and so is destroyed before it. Taking it out here
    // keeps the view from holding a pointer to a dead object.
    ~ListInView() { view.setIntersectionTest(nullptr); }
};

}  // namespace

// One press, drag and release: the press opens the list, the drag makes the hit entry active, and
// the release reports it and closes the list around it. The raw button pointers taken at the start
// are compared later to show that the choice kept the same buttons.
TEST(DropDown, ADragOverTheThirdEntryChoosesItAtTheReleaseWithoutRebuilding)
{
    ListInView f;
    View& view = f.view;
    test::ItemHitTest& test = f.test;
    kr::Reference<ListSelectionContext>& context = f.context;
    kr::Reference<DropDownManip>& list = f.list;
    Chosen& chosen = f.chosen;
    std::vector<ButtonManip*> buttons = {list->getButton(0), list->getButton(1), list->getButton(2)};
    ASSERT_NE(buttons[2], nullptr);
    EXPECT_EQ(list->getActiveEntry(), 0);
    EXPECT_TRUE(buttons[0]->isVisible());
    EXPECT_FALSE(buttons[1]->isVisible());
    EXPECT_EQ(buttons[0]->getState(), ButtonManip::ePressed);

    // The last two arguments tell the events apart throughout these tests: 1, 1 is a press, 0, 1 a
    // drag with the button held, and 1, 0 a release.
    krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
    EXPECT_FALSE(list->manipEvent(view, press, kId));
    for (ButtonManip* b : buttons)
        EXPECT_TRUE(b->isVisible());
    view.update();  // the opened entries get their items
    // The entry is chosen by the item that is hit, not by the pointer's coordinates: the same drag
    // event is used again below with another item and then chooses no entry.
    test.item = buttons[2]->affordance()->getDrawItem();
    krUI::MouseEvent drag = view.at(Point(0, -20, 0), 0, 1);
    test.event(view, drag);
    EXPECT_FALSE(list->manipEvent(view, drag, kId));
    EXPECT_EQ(list->getActiveEntry(), 2);
    EXPECT_EQ(buttons[2]->getState(), ButtonManip::ePressed);
    EXPECT_EQ(buttons[0]->getState(), ButtonManip::eNormal);
    EXPECT_EQ(buttons[1]->getState(), ButtonManip::eNormal);

    krUI::MouseEvent release = view.at(Point(0, -20, 0), 1, 0);
    EXPECT_FALSE(list->manipEvent(view, release, kId));
    // The log holds one action after the whole gesture, so neither the press nor the drag reported
    // a choice.
    EXPECT_EQ(chosen.actions, std::vector<std::string>{"third"});
    // The release also writes the index into the context that the list was built from. That change
    // must not be taken for new items, or the buttons would be replaced.
    EXPECT_EQ(context->getSelectedItemIndex(), 2);
    EXPECT_EQ(list->getButton(2), buttons[2]);  // not rebuilt
    EXPECT_TRUE(buttons[2]->isVisible());
    EXPECT_FALSE(buttons[0]->isVisible());
    // The chosen entry hangs first from the list's place (500, 500).
    view.update();
    // Each button is placed one image height below the previous edge, the chosen one first and the
    // others in their own order: 500 - 10 = 490 for the third, 490 - 8 = 482 for the first, 482 -
    // 9 = 473 for the second.
    EXPECT_NEAR(buttons[2]->affordance()->getTransformation().getTranslate()[1], 500 - 10, 1e-9);
    EXPECT_NEAR(buttons[0]->affordance()->getTransformation().getTranslate()[1], 500 - 10 - 8, 1e-9);
    EXPECT_NEAR(buttons[1]->affordance()->getTransformation().getTranslate()[1], 500 - 10 - 8 - 9, 1e-9);

    // Items changed from outside: rebuilt, with the first entry chosen.
    context->setItems(Entries::items(2));
    // Two items leave the indices 0 and 1, and asking for button 2 gives null. The earlier choice
    // of index 2 is not carried over to the new items.
    ASSERT_NE(list->getButton(1), nullptr);
    EXPECT_EQ(list->getButton(2), nullptr);
    EXPECT_EQ(list->getActiveEntry(), 0);
    EXPECT_EQ(list->getButton(0)->getState(), ButtonManip::ePressed);
    // A hit on a stranger's button leaves every state normal and the choice as it was.
    kr::Reference<ButtonManip> stranger(new ButtonManip(cs("ui|epCommonModel|DropTest"), cs("first"), false));
    // The button has to be in the view and updated before it has a draw item that can be named as
    // the hit.
    view.root->addChild(stranger.get());
    view.update();
    test.item = stranger->affordance()->getDrawItem();
    test.event(view, drag);
    list->manipEvent(view, drag, kId);
    EXPECT_EQ(list->getActiveEntry(), 0);
    EXPECT_EQ(list->getButton(0)->getState(), ButtonManip::eNormal);
}

// Covers both ways of having no entries: a list without a context and a list over a context that
// has no items. Press and release must pass without a choice or a change of the context's index.
TEST(DropDown, AListWithoutEntriesChoosesNothing)
{
    View view;
    Chosen chosen;
    kr::Reference<ListSelectionContext> empty = ListSelectionContext::create(nullptr);
    kr::Reference<DropDownManip> lists[2] = {kr::Reference<DropDownManip>(new DropDownManip()),
                                             kr::Reference<DropDownManip>(new DropDownManip(empty.get()))};
    for (const kr::Reference<DropDownManip>& list : lists) {
        list->entrySelected.connect(&chosen, &Chosen::on);
        krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
        krUI::MouseEvent release = view.at(Point(0, 0, 0), 1, 0);
        list->manipEvent(view, press, kId);
        list->manipEvent(view, release, kId);
    }
    EXPECT_TRUE(chosen.actions.empty());
    EXPECT_EQ(empty->getSelectedItemIndex(), -1);
    // The first entry added becomes the chosen one.
    Entries entries;
    // This list has no context, so the choice can be seen in the signal alone.
    lists[0]->addEntry(cs("ui|epCommonModel|DropTest"), cs("second"));
    EXPECT_EQ(lists[0]->getActiveEntry(), 0);
    // A release without a press before it is enough: it reports the active entry, here index 0
    // with the action "second".
    krUI::MouseEvent release = view.at(Point(0, 0, 0), 1, 0);
    lists[0]->manipEvent(view, release, kId);
    EXPECT_EQ(chosen.actions, std::vector<std::string>{"second"});
}

// Entries taken away by the list's owner after the drag chose one: the
// release chooses the last entry left, at the chosen index's count and above it.
TEST(DropDown, AChoiceBeyondTheEntriesLeftFallsOnTheLastOne)
{
    // The active index is 2 in both cases. With one entry removed two are left, the index equals
    // the count, and the choice falls to index 1, "second". With two removed one is left, the
    // index is above the count, and the choice falls to index 0, "first".
    struct Case {
        int removed;
        const char* chosen;
    } cases[] = {{1, "second"}, {2, "first"}};
    for (const Case& c : cases) {
        // Built anew for each case, since the removed buttons and the choice would otherwise carry
        // over into the next one.
        ListInView f;
        View& view = f.view;
        DropDownManip* list = f.list.get();
        krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
        list->manipEvent(view, press, kId);
        view.update();
        f.test.item = list->getButton(2)->affordance()->getDrawItem();
        krUI::MouseEvent drag = view.at(Point(0, -20, 0), 0, 1);
        f.test.event(view, drag);
        list->manipEvent(view, drag, kId);
        // Checked before the removal: if the drag had not chosen the last entry, the release would
        // have no index beyond the end to bring back.
        ASSERT_EQ(list->getActiveEntry(), 2) << c.removed;
        // Takes buttons off the end of the list's children and leaves the context's items alone.
        // The count is read again in each pass, so two removals take button 2 and then button 1.
        for (int i = 0; i < c.removed; ++i)
            list->removeChild(list->getButton(list->getNumChildren() - 1));
        ASSERT_EQ(list->getNumChildren(), 3 - c.removed);

        krUI::MouseEvent release = view.at(Point(0, -20, 0), 1, 0);
        list->manipEvent(view, release, kId);
        EXPECT_EQ(f.chosen.actions, std::vector<std::string>{c.chosen}) << c.removed;
        EXPECT_EQ(list->getActiveEntry(), 2 - c.removed) << c.removed;
        // The context gets the corrected index too, 2 - 1 = 1 or 2 - 2 = 0, and not the one the
        // drag had set.
        EXPECT_EQ(f.context->getSelectedItemIndex(), 2 - c.removed) << c.removed;
    }
}

TEST(Button, AnAutomaticButtonShowsPressedFromPressToReleaseAndReports)
{
    Entries entries;
    View view;
    kr::Reference<ButtonManip> button(new ButtonManip(cs("ui|epCommonModel|DropTest"), cs("third"), true));
    view.root->addChild(button.get());
    struct Log {
        std::vector<bool> events;
        void on(ButtonManip*, CallInfo&, bool pressed) { events.push_back(pressed); }
    } log;
    button->buttonEvent.connect(&log, &Log::on);
    view.update();
    // The affordance gives its state as a number: 0 before the press and 3 while the button is
    // held.
    EXPECT_EQ(button->affordance()->getState(), 0);
    // Routed as a hit: the press starts its interaction.
    test::ItemHitTest test;
    test.setWorld(&view.world);
    view.setIntersectionTest(&test);
    test.item = button->affordance()->getDrawItem();
    krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
    test.event(view, press);
    view.root->event(view, press);
    view.update();
    EXPECT_EQ(button->affordance()->getState(), 3);
    krUI::MouseEvent release = view.at(Point(0, 0, 0), 1, 0);
    // The release goes to the root without a new hit lookup; it reaches the button through the
    // interaction that the press started.
    view.root->event(view, release);
    view.update();
    // Leaves open which state follows, since the pointer is still at the same place; what counts
    // is that the button no longer shows as pressed.
    EXPECT_NE(button->affordance()->getState(), 3);
    EXPECT_EQ(log.events, (std::vector<bool>{true, false}));
    // Its size is the image's over the view's scale.
    EXPECT_DOUBLE_EQ(button->getHeight(), 10.0);
    // The affordance moves at once, without an update of the view in between.
    button->setPosition(30, 40);
    EXPECT_EQ(button->affordance()->getTransformation().getTranslate(), Point(30, 40, 0));
    // The hit test is destroyed before the view here as well, so the view has to let go of it
    // first.
    view.setIntersectionTest(nullptr);
}

namespace {

// The straight spline from (0, 0, 0) to (10, 0, 0) on [lo, hi].
krNUX::NUXSharedHandle<nux_spline> xSpline(double lo = 0.0, double hi = 1.0)
{
    krNUX::nuxCompactSpline s = cmtest::xLine();
    // Doubled knots at both ends make the curve run over exactly [lo, hi], with x = 10 * (t - lo)
    // / (hi - lo). On [2, 6] the parameter 5 gives x = 7.5.
    s.knot(-1) = s.knot(0) = lo;
    s.knot(1) = s.knot(2) = hi;
    s.CV(1)[0] = 10;
    // The knots and the control point were written in place, so the spline is told of the change
    // before it is converted.
    s.modified();
    return krNUX::NUXSharedHandle<nux_spline>(s.toNUX());
}

// Takes a point from the item's own coordinates, in which its mesh is built, through the item's
// transform, so that tests can measure where parts of the mesh end up.
Point mapped(const DrawItem* item, const Point& p)
{
    Point out;
    item->transform().preMult(out, p);
    return out;
}

}  // namespace

TEST(ArrowOnCurve, ItsPartsKeepTheirPixelSizesAtEveryZoom)
{
    // One pixel is 1, 0.25 and 4 world units at these zooms, so an apex 30 pixels away lies 30,
    // 7.5 and 120 units from the point on the curve.
    for (double zoom : {1.0, 4.0, 0.25}) {
        View view(zoom);
        kr::Reference<ArrowOnCurveManip> arrow(new ArrowOnCurveManip(3));
        view.root->addChild(arrow.get());
        arrow->setCurve(xSpline());
        arrow->setParam(0.5);
        arrow->setEnabled(true);
        EXPECT_TRUE(arrow->isVisible());
        view.update();
        const double px = 1.0 / zoom;  // world units of one pixel
        const Point at(5, 0, 0);
        // The cones (built along +X: base radius 1 at 0, apex at 1): 15
        // pixels long, base radius 4.5, from 15 to 30 pixels each way.
        const Point fBase = mapped(arrow->drawItem(0), Point(0, 1, 0));
        const Point fApex = mapped(arrow->drawItem(0), Point(1, 0, 0));
        EXPECT_NEAR(fApex[0] - at[0], 30 * px, 1e-9) << zoom;
        // The point mapped into fBase lies on the rim of the cone's base. Its distance from the
        // curve is taken over y and z together, so the check holds however the cone is turned
        // about its axis.
        EXPECT_NEAR(std::hypot(fBase[1], fBase[2]), 4.5 * px, 1e-9) << zoom;
        EXPECT_NEAR(fBase[0] - at[0], 15 * px, 1e-9) << zoom;
        EXPECT_NEAR(mapped(arrow->drawItem(1), Point(1, 0, 0))[0] - at[0], -30 * px, 1e-9) << zoom;
        // Item 2 is built along +Z from 0 to 1 and reaches from -15 to 15 pixels, which fills the
        // gap between the bases of the two cones.
        EXPECT_NEAR(mapped(arrow->drawItem(2), Point(0, 0, 1))[0] - at[0], 15 * px, 1e-9) << zoom;
        EXPECT_NEAR(mapped(arrow->drawItem(2), Point(0, 0, 0))[0] - at[0], -15 * px, 1e-9) << zoom;
        EXPECT_NEAR(mapped(arrow->drawItem(3), Point(0, 0, 1))[0] - at[0], 7.5 * px, 1e-9) << zoom;
        EXPECT_EQ(arrow->drawItem(0)->color(), krUtil::Color(1, 0, 0, 1));
        EXPECT_GT(arrow->drawItem(4)->mesh()->getNumVertices(), 1);
    }
}

TEST(ArrowOnCurve, ItsOwnCurveStartsAtItsDomainAndADragFollowsThePointer)
{
    View view(10.0);
    kr::Reference<ArrowOnCurveManip> arrow(new ArrowOnCurveManip());
    // Without a curve the handle is hidden and has no location to give.
    EXPECT_FALSE(arrow->isVisible());
    Point at;
    EXPECT_FALSE(arrow->getManipLocation(at));
    arrow->setCurve(xSpline(2, 6));
    // Setting a curve puts the parameter at the start of its domain, here 2, which is the fraction
    // 0.
    EXPECT_EQ(arrow->getParam(), 2.0);
    EXPECT_EQ(arrow->getParamFraction(), 0.0);
    arrow->setParam(5);
    // The fraction is measured over the domain: (5 - 2) / (6 - 2) = 0.75, which on this straight
    // curve is x = 7.5.
    EXPECT_DOUBLE_EQ(arrow->getParamFraction(), 0.75);
    ASSERT_TRUE(arrow->getManipLocation(at));
    EXPECT_NEAR(at[0], 7.5, 1e-9);

    // Through a context: the nearest curve point in the view, bracketed.
    kr::Reference<PointOnCurveContext> context = PointOnCurveContext::create(nullptr);
    context->setCurve(xSpline());
    struct Log {
        std::vector<std::string> calls;
        void start(PointOnCurveContext*) { calls.push_back("start"); }
        void end(PointOnCurveContext*) { calls.push_back("end"); }
    } log;
    context->startInteractionSignal.connect(&log, &Log::start);
    context->endInteractionSignal.connect(&log, &Log::end);
    kr::Reference<ArrowOnCurveManip> onContext(new ArrowOnCurveManip(context.get()));
    // The press is 0.4 units off the curve, 4 pixels at this zoom. The nearest curve point is x =
    // 3, so the parameter becomes 3 / 10 = 0.3. The drag that follows is 20 pixels off and still
    // moves the point.
    krUI::MouseEvent press = view.at(Point(3, 0.4, 0), 1, 1);
    onContext->manipEvent(view, press, kId);
    EXPECT_NEAR(context->getParam(), 0.3, 1e-6);
    krUI::MouseEvent drag = view.at(Point(7, -2, 0), 0, 1);
    onContext->manipEvent(view, drag, kId);
    EXPECT_NEAR(context->getParam(), 0.7, 1e-6);
    krUI::MouseEvent release = view.at(Point(8, 1, 0), 1, 0);
    onContext->manipEvent(view, release, kId);
    // The release has a position of its own and moves the point once more, from x = 7 to x = 8.
    EXPECT_NEAR(onContext->getLocation()[0], 8.0, 1e-5);
    // The three events make up one interaction: the press starts it, the release ends it, and the
    // drag between them signals neither.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"start", "end"}));
}

TEST(PointOnCurveSquare, ADragMovesThePointInTheCanvasPlane)
{
    cmtest::CMDoc d;
    kr::Reference<Point3d> p = Point3d::create(Point(1, 1, 0), d.group.get(), 6);
    View view(2.0);
    kr::Reference<PointOnCurveManip> square(new PointOnCurveManip(p.get()));
    view.root->addChild(square.get());
    // Pressed away from the point at (1, 1): the press is taken but must not move the point.
    krUI::MouseEvent press = view.at(Point(4, 4, 0), 1, 1);
    EXPECT_TRUE(square->manipEvent(view, press, kId));
    EXPECT_EQ(p->evalPoint(), Point(1, 1, 0));
    krUI::MouseEvent drag = view.at(Point(4, -3, 0), 0, 1);
    EXPECT_TRUE(square->manipEvent(view, drag, kId));
    // The point goes to the pointer itself. Had the drag added the pointer's movement since the
    // press, (0, -7), the point would be at (1, -6) instead of (4, -3).
    EXPECT_NEAR(p->evalPoint()[0], 4, 1e-9);
    EXPECT_NEAR(p->evalPoint()[1], -3, 1e-9);
    view.update();
    // 10 pixels across at 2 per unit.
    EXPECT_NEAR(handletest::meshWidth(square->drawItem()->mesh()), 5.0, 1e-6);
    EXPECT_EQ(square->drawItem()->transform().getTranslate()[0], p->evalPoint()[0]);
}

TEST(SampleHandles, TheColourChangesOnlyWhenTheStatesColourDiffers)
{
    View view;
    kr::Reference<SampleColorManip> sample(new SampleColorManip());
    kr::Reference<SampleManip> cube(new SampleManip());
    view.root->addChild(sample.get());
    view.root->addChild(cube.get());
    view.update();
    ASSERT_NE(sample->drawItem(), nullptr);
    ASSERT_NE(cube->drawItem(), nullptr);
    // Counted after the first update, which creates the items and may set their colours. Two more
    // updates without a change of state must add nothing to it.
    const int colours = view.count("color");
    view.update();
    view.update();
    EXPECT_EQ(view.count("color"), colours);
    EXPECT_NEAR(handletest::meshWidth(sample->drawItem()->mesh()), 200.0, 1e-6);
    EXPECT_NEAR(handletest::meshWidth(cube->drawItem()->mesh()), 0.2, 1e-6);
}

TEST(Button, AFollowingButtonSitsAtTheFollowedLocationPlusItsOffset)
{
    Entries entries;
    View view(2.0);
    kr::Reference<KCurveGripManip> grip(new KCurveGripManip());
    kr::Reference<ButtonManip> button(new ButtonManip(cs("ui|epCommonModel|DropTest"), cs("first"), false));
    view.root->addChild(grip.get());
    view.root->addChild(button.get());
    view.update();
    button->follow(view, grip.get(), krLinear::Vector2(5, -7));
    grip->setPosition(Point(10, 20, 0));
    // This notice is what moves the button: its new place is read below without an update of the
    // view.
    grip->modified();
    Point projected;
    // The expected place comes from the view's own camera, and the offset is then added to the
    // projected point, so it does not scale with the zoom.
    view.camera.project(Point(10, 20, 0), projected);
    EXPECT_NEAR(button->affordance()->getTransformation().getTranslate()[0], projected[0] + 5, 1e-9);
    EXPECT_NEAR(button->affordance()->getTransformation().getTranslate()[1], projected[1] - 7, 1e-9);
    // The followed handle may go first; following another is then safe.
    {
        kr::Reference<KCurveGripManip> lone(new KCurveGripManip());
        button->follow(view, lone.get(), krLinear::Vector2(0, 0));
    }
    // Following again replaces the target and the offset: the button ends up 1 from the projected
    // point, with nothing left of the earlier 5.
    button->follow(view, grip.get(), krLinear::Vector2(1, 1));
    grip->setPosition(Point(12, 20, 0));
    view.update();
    grip->modified();
    view.camera.project(Point(12, 20, 0), projected);
    EXPECT_NEAR(button->affordance()->getTransformation().getTranslate()[0], projected[0] + 1, 1e-9);
    // A group that does not exist: no images, and presses are still reported.
    kr::Reference<ButtonManip> bare(new ButtonManip(cs("nowhere|at|all"), cs("first"), false));
    EXPECT_EQ(bare->affordance()->image(), nullptr);
    EXPECT_EQ(bare->onCursorQuery(view), nullptr);
    struct Log {
        int presses = 0;
        // Adds 1 for a press and 0 for a release, so the count is of presses alone.
        void on(ButtonManip*, CallInfo&, bool pressed) { presses += pressed; }
    } log;
    bare->buttonEvent.connect(&log, &Log::on);
    krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
    EXPECT_TRUE(bare->manipEvent(view, press, kId));
    EXPECT_EQ(log.presses, 1);
}

TEST(ArrowOnCurve, AClickTogglesEnabledAndEnablingShowsIt)
{
    View view(10.0);
    kr::Reference<ArrowOnCurveManip> arrow(new ArrowOnCurveManip());
    arrow->setCurve(xSpline());
    krUI::MouseEvent click = view.at(Point(4, 0, 0), 1, 0);
    // Marks the release as a click, which the handle takes as a toggle. The same event is sent
    // twice below to switch it on and off again.
    click.setClickEventInfo(true, true);
    arrow->manipEvent(view, click, kId);
    EXPECT_TRUE(arrow->getEnabled());
    EXPECT_TRUE(arrow->isVisible());
    arrow->manipEvent(view, click, kId);
    EXPECT_FALSE(arrow->getEnabled());
    EXPECT_TRUE(arrow->isVisible());  // disabling leaves it shown
    // The click also places the point on the curve: x = 4 of 10 gives the parameter 0.4.
    EXPECT_NEAR(arrow->getParam(), 0.4, 1e-6);
}
