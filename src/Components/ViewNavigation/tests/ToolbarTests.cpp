// The toolbar: fitting items into the viewport, the press cycle, docking by
// the grip, opacity from the pointer, items by tag, observers and textures.
#include "NavTestSupport.h"

#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/Toolbar.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace Orbwell;

namespace {

// Turns toolbar callbacks into strings in a shared vector, so a test can compare the whole order
// of events in one expectation. The answer and choose fields let a test steer what the callbacks
// report back and whether a flyout choice is made from inside the callback.
struct ToolbarRecorder : ToolbarObserver {
    explicit ToolbarRecorder(Toolbar* t, std::vector<std::string>* out, std::string n = "")
        : ToolbarObserver(t), events(out), name(std::move(n))
    {
    }
    void Log(const std::string& what, const ToolbarItem& item)
    {
        // The name goes in front without a space. The fixture's unnamed recorder gives "click 1",
        // while one named "a" gives "aclick 1".
        events->push_back(name + what + " " + std::to_string(item.GetTag()));
    }
    void OnItemClicked(const ToolbarItem& item) override { Log("click", item); }
    // The event is logged before the answer is returned, so a refused press leaves the same trace
    // as a taken one. With several observers, a true answer keeps the later ones from being asked.
    bool OnItemMouseDown(const ToolbarItem& item) override
    {
        Log("down", item);
        return answer;
    }
    void OnItemMouseEnter(const ToolbarItem& item) override { Log("enter", item); }
    void OnItemMouseExit(const ToolbarItem& item) override { Log("exit", item); }
    // This one calls back into the toolbar. The log entry comes first because the choice changes
    // the tag on the button and raises its own click. The order is therefore "flyout 20" and then
    // "click 21".
    bool OnItemFlyoutOpened(ToolbarItem& item) override
    {
        Log("flyout", item);
        if (choose)
            GetToolbar()->ChooseFlyoutItem(choose);
        return answer;
    }
    bool OnItemContextMenu(const ToolbarItem& item) override
    {
        Log("context", item);
        return answer;
    }
    void OnItemVisibilityChanged(const ToolbarItem& item) override
    {
        // Relies on the item already holding its new state when the notice arrives. The word
        // written is the state after the change.
        Log(item.IsHidden() ? "hidden" : "shown", item);
    }
    void OnPositionChanged() override { events->push_back(name + "position"); }
    void OnToolbarDragged() override { events->push_back(name + "dragged"); }

    std::vector<std::string>* events;
    std::string name;
    bool answer = false;
    // Tag for the flyout callback to choose. 0 means make no choice, so tag 0 itself can't be
    // picked this way.
    int choose = 0;
};

// The default 28 x 28 size is the base of the layout sums in these tests: a single column of n
// buttons makes a panel 36 wide and n x 28 + 8 high. The tooltip carries the tag, which lets a
// test tell whose contents a button shows after a flyout choice.
ToolbarItem MakeItem(int tag, ToolbarItem::Type type = ToolbarItem::Button, int w = 28, int h = 28)
{
    ToolbarItem item;
    item.SetTag(tag);
    item.SetType(type);
    item.SetSize(w, h);
    item.SetTooltip(L"item " + std::to_wstring(tag));
    return item;
}

// The member order matters. The recorder takes the addresses of bar and events, so both must be
// built before it. Destruction runs backwards, so the recorder goes first and the renderer
// outlives the bar that points to it.
struct ToolbarFixture : NavTest::HostFixture {
    NavHost::RecordingRenderer renderer;
    Toolbar bar;
    std::vector<std::string> events;
    ToolbarRecorder recorder{&bar, &events};

    ToolbarFixture()
    {
        bar.SetOrbwell(&host);
        bar.SetRenderer(&renderer);
        bar.AddObserver(&recorder);
    }
    // Call it after appending the items and setting the options the first layout should use. When
    // it returns, the items have been fitted to the given size, so bounds can be read and any
    // "hidden" events are already in the log.
    void Start(int w, int h)
    {
        ASSERT_TRUE(bar.Create());
        bar.SetVisible(true);
        bar.SetViewportSize(w, h);
    }
    // Looks through the top-level items only, not into flyout lists. Once a flyout button has
    // taken over another choice's tag, its former tag is no longer found here.
    int IndexOf(int tag)
    {
        for (unsigned i = 0; i < bar.GetItems().GetCount(); ++i)
            if (bar.GetItems().GetAt(i).GetTag() == tag)
                return int(i);
        return -1;
    }
    // A missing tag gives -1, which becomes a huge unsigned index, and GetAt then throws
    // std::out_of_range. A mistyped tag thus ends the test instead of reading another item.
    const ToolbarItem& Item(int tag) { return bar.GetItems().GetAt(unsigned(IndexOf(tag))); }
    Vector2 CenterOf(int tag) { return Item(tag).GetBounds().center; }
    // Floor turns a fractional centre into the pixel that contains it. A plain int cast would
    // round towards zero, so -0.5 would become 0 here instead of -1.
    static int X(const Vector2& p) { return int(std::floor(p.x)); }
    static int Y(const Vector2& p) { return int(std::floor(p.y)); }
    // Swapping hands over the log and leaves it empty, so each expectation covers just the events
    // since the last call. Tests also call it and drop the result to discard setup events.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
};

using Strings = std::vector<std::string>;

} // namespace

// ---------------------------------------------------------------------------
// Fitting the viewport

TEST_F(ToolbarFixture, ShortViewportHidesButtonsFromTheEndAndShowsMoreControls)
{
    for (int tag = 1; tag <= 5; ++tag)
        bar.GetItems().Append(MakeItem(tag));
    bar.GetItems().Append(MakeItem(6, ToolbarItem::MoreControls));
    // 5 x 28 + border and padding 8 = 148 does not fit 120; the more-controls
    // item costs 28, so two buttons go.
    Start(400, 120);
    // With the more-controls item, all five buttons would need 176. Dropping 5 gives 148 and
    // dropping 4 gives 120, which fits exactly, so a panel as high as the viewport is allowed.
    // Half of 120 is the 60 checked below.
    EXPECT_EQ(Take(), (Strings{"hidden 4", "hidden 5"}));
    EXPECT_FALSE(bar.IsItemHidden(3));
    EXPECT_TRUE(bar.IsItemHidden(4));
    EXPECT_FALSE(bar.IsItemHidden(6));
    EXPECT_EQ(bar.GetToolbarBounds().halfSize.y.GetValue(), 60.0);

    // The same size again reports nothing new.
    bar.SetViewportSize(400, 120);
    EXPECT_TRUE(Take().empty());

    bar.SetViewportSize(400, 300);
    // At 300 the 148 high panel fits whole, so the more-controls item has nothing to stand for and
    // hides. The buttons are reported first, in item order.
    EXPECT_EQ(Take(), (Strings{"shown 4", "shown 5", "hidden 6"}));
    EXPECT_EQ(bar.GetToolbarBounds().halfSize.y.GetValue(), 74.0);
    // Docked to the right edge, centred, items stacked downwards.
    EXPECT_EQ(bar.GetToolbarBounds().center.x.GetValue(), 400 - 18.0);
    EXPECT_EQ(bar.GetToolbarBounds().center.y.GetValue(), 150.0);
    // The y axis points up, so an item further down the panel has the smaller y.
    EXPECT_GT(CenterOf(1).y, CenterOf(2).y);
    EXPECT_GT(CenterOf(4).y, CenterOf(5).y);
}

TEST_F(ToolbarFixture, SizeLimitAndExclusionShapeTheFit)
{
    for (int tag = 1; tag <= 4; ++tag)
        bar.GetItems().Append(MakeItem(tag));
    bar.GetItems().Append(MakeItem(9, ToolbarItem::MoreControls));
    bar.GetItems().Append(MakeItem(10, ToolbarItem::MoreControls));
    Start(400, 400);
    // A second more-controls item is left out for good.
    EXPECT_TRUE(bar.IsItemExcluded(10));
    // The viewport height of 400 would hold everything, so here the limit of 100 decides. Four
    // buttons need 4 x 28 + 8 = 120. With 28 for the more-controls item, two buttons come to 92
    // and three to 120, so 3 and 4 go.
    bar.SetSizeLimits(-1, 100);
    bar.Refresh();
    EXPECT_TRUE(bar.IsItemHidden(3));
    EXPECT_FALSE(bar.IsItemHidden(2));

    // Excluding an item posts one refresh; the same value changes nothing.
    bar.Refresh();
    const int redraws = host.redraws;
    // The return value says whether anything changed, and only a real change asks for a redraw and
    // a size animation.
    EXPECT_TRUE(bar.SetItemExcluded(1, true));
    EXPECT_TRUE(bar.GetWantSizeAnimation());
    EXPECT_EQ(host.redraws, redraws + 1);
    EXPECT_FALSE(bar.SetItemExcluded(1, true));
    EXPECT_EQ(host.redraws, redraws + 1);
}

TEST_F(ToolbarFixture, PositionsPlaceThePanelAndEightIsRefused)
{
    bar.GetItems().Append(MakeItem(1));
    Start(400, 300);
    bar.Refresh();
    Take();
    const int redraws = host.redraws;
    // A value outside the known positions must leave no trace: the position stays Right, and there
    // is neither a notice nor a redraw.
    bar.SetPosition(Toolbar::Position(8));
    EXPECT_EQ(bar.GetPosition(), Toolbar::Right);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(host.redraws, redraws);

    struct Case {
        Toolbar::Position position;
        Toolbar::Orientation orientation;
        double cx, cy;
    };
    // One 28 px button: the panel is 36 x 36.
    const Case cases[] = {
        {Toolbar::Left, Toolbar::Vertical, 18, 150},
        {Toolbar::Top, Toolbar::Horizontal, 200, 300 - 18},
        {Toolbar::Bottom, Toolbar::Horizontal, 200, 18},
        {Toolbar::TopLeftCorner, Toolbar::Vertical, 18 + 3, 300 - 18 - 7},
        {Toolbar::BottomRightCorner, Toolbar::Vertical, 400 - 18 - 3, 18 + 7},
    };
    // Set once for all cases, which also shows that edge positions ignore it: Left still expects x
    // = 18. In a corner the offset moves the panel inwards, so top left gives (18 + 3, 300 - 18 -
    // 7) = (21, 275).
    bar.SetCornerOffset(Vector2(3, 7));
    for (const Case& c : cases) {
        // Each case differs from the position before it, starting from Right, so each call is a
        // real change and gives exactly one notice. The bounds are read after Refresh, which
        // applies the new place.
        bar.SetPosition(c.position);
        EXPECT_EQ(Take(), Strings{"position"});
        EXPECT_EQ(bar.GetOrientation(), c.orientation);
        bar.Refresh();
        EXPECT_EQ(bar.GetToolbarBounds().center.x.GetValue(), c.cx) << c.position;
        EXPECT_EQ(bar.GetToolbarBounds().center.y.GetValue(), c.cy) << c.position;
    }
}

TEST_F(ToolbarFixture, CornerPanelConvertedToAnEdgeStaysInPlace)
{
    bar.GetItems().Append(MakeItem(1));
    bar.GetItems().Append(MakeItem(2));
    bar.SetCornerOffset(Vector2(5, 20));
    for (Toolbar::Position corner : {Toolbar::TopLeftCorner, Toolbar::TopRightCorner,
                                     Toolbar::BottomRightCorner, Toolbar::BottomLeftCorner}) {
        // All four rounds share one bar, so the edge offset is put back to zero. Otherwise a round
        // could start from what the conversion before it left behind.
        bar.SetEdgeOffset(Vector2());
        bar.SetPosition(corner);
        // The bar is not destroyed between rounds, so from the second round on this also requires
        // Create to succeed on a bar that already exists.
        if (!bar.Create())
            FAIL();
        bar.SetVisible(true);
        bar.SetViewportSize(400, 300);
        const Box2 before(bar.GetToolbarBounds());
        // Two buttons make a 36 x 64 panel. In the top left corner with offset (5, 20) its centre
        // is (23, 248). After the conversion and a refresh, the edge position must give that same
        // centre.
        EXPECT_TRUE(bar.ConvertToEdgePosition());
        EXPECT_TRUE(bar.GetPosition() == Toolbar::Left || bar.GetPosition() == Toolbar::Right);
        bar.Refresh();
        const Box2 after(bar.GetToolbarBounds());
        EXPECT_EQ(after.center.x, before.center.x) << corner;
        EXPECT_EQ(after.center.y, before.center.y) << corner;
    }
    // The last round left the bar at an edge, so there is no corner to convert and the call
    // reports false.
    EXPECT_FALSE(bar.ConvertToEdgePosition());
}

// ---------------------------------------------------------------------------
// Press cycle

TEST_F(ToolbarFixture, ReleaseOutsideGivesNoClickAndComingBackDoes)
{
    bar.GetItems().Append(MakeItem(1));
    bar.GetItems().Append(MakeItem(2));
    Start(400, 300);
    const Vector2 c = CenterOf(1);
    // Hovering changes the item's state and tooltip, yet the move is not claimed. While a press is
    // held, the same call returns true, even far outside the panel.
    EXPECT_FALSE(bar.OnMouseMove(X(c), Y(c)));
    EXPECT_EQ(Take(), Strings{"enter 1"});
    EXPECT_EQ(Item(1).GetState(), ToolbarItem::MouseOver);
    EXPECT_EQ(bar.GetTooltip(), L"item 1");

    EXPECT_TRUE(bar.OnLeftMouseDown(X(c), Y(c)));
    EXPECT_EQ(Item(1).GetState(), ToolbarItem::MouseDown);
    EXPECT_TRUE(bar.IsMouseDownOnItem());
    // A press takes the tooltip away while the pointer is still on the item.
    EXPECT_EQ(bar.GetTooltip(), L"");
    // Out of the item (far away): still pressed, shown as hovered.
    EXPECT_TRUE(bar.OnMouseMove(10, 10));
    EXPECT_EQ(Item(1).GetState(), ToolbarItem::MouseOver);
    EXPECT_TRUE(bar.OnLeftMouseUp(10, 10));
    EXPECT_FALSE(bar.IsMouseDownOnItem());
    // Only pointer moves tell of leaving and entering.
    EXPECT_EQ(Take(), Strings{"down 1"});

    bar.OnMouseMove(X(c), Y(c));
    bar.OnLeftMouseDown(X(c), Y(c));
    bar.OnMouseMove(10, 10);
    // Leaving and coming back during a press switches the item between MouseOver and MouseDown but
    // reports no exit or enter. That is why the list below has a single "enter 1", from the move
    // before the press.
    bar.OnMouseMove(X(c), Y(c));
    EXPECT_EQ(Item(1).GetState(), ToolbarItem::MouseDown);
    EXPECT_TRUE(bar.OnLeftMouseUp(X(c), Y(c)));
    EXPECT_EQ(Take(), (Strings{"enter 1", "down 1", "click 1"}));
    EXPECT_EQ(Item(1).GetState(), ToolbarItem::MouseOver);

    // A press outside every item is not the toolbar's.
    EXPECT_FALSE(bar.OnLeftMouseDown(10, 10));
    EXPECT_TRUE(bar.OnRightMouseUp(10, 10) == false);
    bar.OnLeftMouseUp(10, 10);
}

TEST_F(ToolbarFixture, DisabledItemsAndSeparatorsStayInactiveAndReEnabledItemsWork)
{
    bar.GetItems().Append(MakeItem(1));
    bar.GetItems().Append(MakeItem(2, ToolbarItem::Separator, 28, 6));
    bar.GetItems().Append(MakeItem(3));
    Start(400, 300);
    for (int tag : {2}) {
        const Vector2 c = CenterOf(tag);
        bar.OnMouseMove(X(c), Y(c));
        EXPECT_EQ(Item(tag).GetState(), ToolbarItem::Inactive);
        // What must not happen is that the separator becomes the pressed item. The panel may still
        // claim the press itself, so the return value alone is not tested.
        EXPECT_FALSE(bar.OnLeftMouseDown(X(c), Y(c)) && bar.IsMouseDownOnItem());
        bar.OnLeftMouseUp(X(c), Y(c));
    }
    EXPECT_TRUE(bar.SetItemEnabled(3, false));
    EXPECT_FALSE(bar.SetItemEnabled(3, false));
    bar.Refresh();
    const Vector2 c = CenterOf(3);
    bar.OnMouseMove(X(c), Y(c));
    EXPECT_EQ(Item(3).GetState(), ToolbarItem::Inactive);
    EXPECT_FALSE(bar.IsItemEnabled(3));
    Take();
    EXPECT_TRUE(bar.SetItemEnabled(3, true));
    bar.Refresh();
    // No pointer move comes between enabling and this check. Refresh applies the hover again from
    // the last known pointer position, and it does so without an enter event, as the list below
    // shows.
    EXPECT_EQ(Item(3).GetState(), ToolbarItem::MouseOver);
    bar.OnLeftMouseDown(X(c), Y(c));
    bar.OnLeftMouseUp(X(c), Y(c));
    EXPECT_EQ(Take(), (Strings{"down 3", "click 3"}));
}

TEST_F(ToolbarFixture, FlyoutArrowOpensTheChoiceAndClicksWhatWasChosen)
{
    ToolbarItem fly = MakeItem(20, ToolbarItem::FlyoutButton);
    fly.SetFlyoutIconSize(10);
    // The first choice has the button's own tag, so the button starts out showing choice 20.
    fly.GetFlyoutItems().Append(MakeItem(20));
    fly.GetFlyoutItems().Append(MakeItem(21));
    bar.GetItems().Append(fly);
    Start(400, 300);
    const Box2 arrow = Item(20).GetFlyoutIconBounds();
    // The arrow adds its size of 10 to the button's height: 28 + 10 = 38, half of which is the 19
    // checked next. The arrow's own half height is 5.
    EXPECT_EQ(arrow.halfSize.y, 5.0);
    EXPECT_EQ(Item(20).GetBounds().halfSize.y, 19.0);
    recorder.answer = true;
    recorder.choose = 21;
    bar.OnMouseMove(X(arrow.center), Y(arrow.center));
    EXPECT_EQ(Item(20).GetState(), ToolbarItem::MouseOverFlyout);
    EXPECT_TRUE(bar.OnLeftMouseDown(X(arrow.center), Y(arrow.center)));
    // A press on the arrow raises "flyout" instead of "down", and the click for the chosen item
    // comes during the press, before the button is released. The recorder makes the choice from
    // inside the callback.
    EXPECT_EQ(Take(), (Strings{"enter 20", "flyout 20", "click 21"}));
    // Read by index because the button has taken over tag 21 along with the tooltip, so a lookup
    // of tag 20 would fail.
    EXPECT_EQ(bar.GetItems().GetAt(0).GetTag(), 21);
    EXPECT_EQ(bar.GetItems().GetAt(0).GetTooltip(), L"item 21");
    bar.OnLeftMouseUp(X(arrow.center), Y(arrow.center));
}

TEST_F(ToolbarFixture, RightButtonAsksForTheHoveredItemsMenu)
{
    bar.GetItems().Append(MakeItem(1));
    Start(400, 300);
    const Vector2 c = CenterOf(1);
    EXPECT_FALSE(bar.OnRightMouseDown(10, 10));
    // The recorder answers false here, yet the press and release are both claimed. The return
    // value therefore says that an item was hit, not what the observer answered.
    EXPECT_TRUE(bar.OnRightMouseDown(X(c), Y(c)));
    EXPECT_TRUE(bar.OnRightMouseUp(X(c), Y(c)));
    bar.OnLeftMouseDown(X(c), Y(c));
    // While the left button holds an item, the right button is refused, so one press cycle can't
    // start inside another.
    EXPECT_FALSE(bar.OnRightMouseDown(X(c), Y(c)));
    EXPECT_FALSE(bar.OnRightMouseUp(X(c), Y(c)));
    bar.OnLeftMouseUp(X(c), Y(c));
    // Disabled, the toolbar takes no pointer input at all.
    bar.SetDisabled(true);
    EXPECT_FALSE(bar.OnLeftMouseDown(X(c), Y(c)));
    EXPECT_FALSE(bar.OnRightMouseDown(X(c), Y(c)));
    EXPECT_FALSE(bar.OnMouseMove(X(c), Y(c)));
    const Strings seen = Take();
    // One list covers the whole test, so it also proves that the refused right press and the
    // disabled toolbar raised nothing. There is no "enter 1" because no move was made while the
    // toolbar was enabled.
    EXPECT_EQ(seen, (Strings{"context 1", "down 1", "click 1"}));
}

// ---------------------------------------------------------------------------
// Docking by the grip

TEST_F(ToolbarFixture, DropEquallyFarFromLeftAndTopKeepsTheTopOnlyIfItWasThere)
{
    struct Case {
        Toolbar::Position start;
        int ribbonWidth, ribbonHeight;
        Toolbar::Position expected;
    };
    const Case cases[] = {
        {Toolbar::Top, 0, 0, Toolbar::Top},
        {Toolbar::Left, 0, 0, Toolbar::Left},
        {Toolbar::Right, 0, 0, Toolbar::Left},
        // The top distance counts from the ribbon's lower edge.
        {Toolbar::Left, 150, 50, Toolbar::Top},
    };
    for (const Case& c : cases) {
        // A new toolbar for each case keeps the result of one drop out of the next. The watcher is
        // declared after the toolbar and the vector it uses, so it is destroyed before both.
        Toolbar t;
        std::vector<std::string> seen;
        ToolbarRecorder watcher(&t, &seen);
        t.AddObserver(&watcher);
        t.SetOrbwell(&host);
        t.SetRenderer(&renderer);
        t.GetItems().Append(MakeItem(5, ToolbarItem::GripHandle, 28, 10));
        t.GetItems().Append(MakeItem(1));
        t.SetPosition(c.start);
        ASSERT_TRUE(t.Create());
        t.SetVisible(true);
        t.SetViewportSize(400, 400);
        const Box2 grip = t.GetItems().GetAt(0).GetBounds();
        const Box2 panel(t.GetToolbarBounds());
        // Press on the grip, drag the panel's centre to (100, 300).
        const int gx = int(std::floor(grip.center.x)), gy = int(std::floor(grip.center.y));
        EXPECT_TRUE(t.OnLeftMouseDown(gx, gy));
        EXPECT_TRUE(t.IsMouseDownOnGripHandle());
        // The panel moves by the same whole pixels as the pointer. From Right its centre is (382,
        // 200), so the pointer moves by (-282, 100). The exact comparisons below depend on these
        // differences being whole numbers.
        const int dx = int(100 - panel.center.x), dy = int(300 - panel.center.y);
        EXPECT_TRUE(t.OnMouseMove(gx + dx, gy + dy));
        const Box2 moved(t.GetToolbarBounds());
        ASSERT_EQ(moved.center.x, 100.0) << c.start;
        ASSERT_EQ(moved.center.y, 300.0) << c.start;
        // Set after the drag, so the ribbon affects the choice of edge at the drop but not the
        // starting place or the drag.
        t.SetRibbonSize(c.ribbonWidth, c.ribbonHeight);
        seen.clear();
        EXPECT_TRUE(t.OnLeftMouseUp(gx + dx, gy + dy));
        EXPECT_FALSE(t.IsMouseDownOnGripHandle());
        EXPECT_EQ(t.GetPosition(), c.expected) << c.start;
        // Docking is no click and no position notice.
        EXPECT_EQ(seen, Strings{"dragged"}) << c.start;
        EXPECT_EQ(renderer.GetCursorID(), CursorID(26));
    }
}

// ---------------------------------------------------------------------------
// Opacity and fading

TEST_F(ToolbarFixture, OpacityIsActiveWithinOneThicknessAndInactiveAtFive)
{
    bar.GetItems().Append(MakeItem(1));
    bar.GetItems().Append(MakeItem(2));
    bar.SetPosition(Toolbar::Left);
    Start(1000, 400);
    // The panel: 36 wide (thickness t = 36) at the left edge, 64 high.
    const Box2 panel(bar.GetToolbarBounds());
    // The distances below are multiples of this width, so a different panel would make every case
    // meaningless. The test stops here if it is not 36.
    ASSERT_EQ(panel.halfSize.x, 18.0);
    const double right = panel.Max().x, t = 36.0;
    struct Case {
        double beyond;
        double opacity;
    };
    // Between t and 5t the opacity falls in a straight line. At 3t, which is 108 pixels from the
    // edge, it is halfway: 0.3 + 0.5 x 0.7 = 0.65. The lower value is written as double(0.3f)
    // because the float differs from 0.3 by about 1e-8, far more than the tolerance of 1e-12.
    const Case cases[] = {{-10, 1.0},
                          {t, 1.0},
                          {3 * t, double(0.3f) + 0.5 * (1 - double(0.3f))},
                          {5 * t, double(0.3f)},
                          {8 * t, double(0.3f)}};
    for (const Case& c : cases) {
        bar.OnMouseMove(int(right + c.beyond), int(panel.center.y));
        EXPECT_NEAR(bar.GetOpacity(), c.opacity, 1e-12) << c.beyond;
    }
    // A navigating widget elsewhere dims the panel even under the pointer.
    Settings().mouseNavigationActive = true;
    bar.OnMouseMove(int(panel.center.x), int(panel.center.y));
    EXPECT_EQ(bar.GetOpacity(), double(0.3f));
}

TEST_F(ToolbarFixture, HidingFadesOutAndKeepsDrawingUntilTheFadeEnds)
{
    bar.GetItems().Append(MakeItem(1));
    bar.SetWantAnimation(true);
    Start(400, 300);
    // Lets the fade-in from Start run out, so the opacity read next depends on the pointer alone.
    // At (0, 0) the pointer is 364 from the panel, beyond 5 x 36 = 180, which gives the inactive
    // value.
    clock.Advance(1.0);
    bar.OnMouseMove(0, 0);
    ASSERT_NEAR(bar.GetOpacity(), double(0.3f), 1e-12);
    bar.SetVisible(false);
    EXPECT_TRUE(bar.IsOpacityAnimationInProgress());
    clock.Advance(0.25);
    renderer.log.clear();
    bar.Draw();
    EXPECT_EQ(renderer.CountOf("begin render 0"), 1);
    // A quarter of a second brings the opacity from 0.3 to 0.15. The fade starts from the opacity
    // the panel had when it was hidden, not from 1.
    EXPECT_NEAR(bar.GetOpacity(), double(0.3f) / 2, 1e-9);
    // Showing again during the fade starts from 0.
    bar.SetVisible(true);
    EXPECT_NEAR(bar.GetOpacity(), 0.0, 1e-12);
    bar.SetVisible(false);
    clock.Advance(0.6);
    // 0.6 seconds is past the end of the fade. This draw lets the toolbar notice that, and its
    // output is thrown away. The next draw must then produce nothing.
    bar.Draw();
    renderer.log.clear();
    bar.Draw();
    EXPECT_EQ(renderer.CountOf("begin render 0"), 0);
}

// ---------------------------------------------------------------------------
// Items by tag, observers, textures

TEST_F(ToolbarFixture, FlyoutChoiceAndSelectionByTag)
{
    ToolbarItem fly = MakeItem(30, ToolbarItem::FlyoutButton);
    fly.GetFlyoutItems().Append(MakeItem(30));
    fly.GetFlyoutItems().Append(MakeItem(31));
    fly.GetFlyoutItems().Append(MakeItem(32));
    bar.GetItems().Append(fly);
    bar.GetItems().Append(MakeItem(1));
    Start(400, 300);
    // False means nothing changed, since the button already shows choice 30.
    EXPECT_FALSE(bar.ChooseFlyoutItem(30));
    EXPECT_TRUE(bar.IsFlyoutItemChosen(30));
    // The tag is found inside the flyout list. Selecting it also makes it the button's shown
    // choice, which is why the button's tag is 31 afterwards.
    EXPECT_TRUE(bar.SetItemSelected(31, true));
    EXPECT_EQ(bar.GetItems().GetAt(0).GetTag(), 31);
    EXPECT_TRUE(bar.IsItemSelected(31));
    EXPECT_FALSE(bar.IsFlyoutItemChosen(30));
    // Deselecting another choice of the same button still clears it.
    EXPECT_TRUE(bar.SetItemSelected(32, false));
    EXPECT_FALSE(bar.IsItemSelected(31));
    EXPECT_FALSE(bar.SetItemSelected(32, false));
    EXPECT_TRUE(bar.SetItemSelected(1, true));
    EXPECT_FALSE(bar.SetItemSelected(1, true));
    // An unknown tag gives false from setters and queries alike. A false result therefore doesn't
    // tell a missing item from one that was already in the wanted state.
    EXPECT_FALSE(bar.SetItemSelected(99, true));
    EXPECT_FALSE(bar.IsItemEnabled(99));
}

TEST_F(ToolbarFixture, ObserversAreHeldOnceAndQueriesStopAtTheFirstTaker)
{
    // The fixture's recorder writes to the same vector, so it would add a third, unnamed entry to
    // each event.
    bar.RemoveObserver(&recorder);
    ToolbarRecorder a(&bar, &events, "a"), b(&bar, &events, "b");
    // Observers are called in address order, not in the order they were added. Which of the two
    // locals has the lower address is up to the compiler, so the test finds out and gives the true
    // answer to that one.
    ToolbarRecorder* first = &a < &b ? &a : &b;
    first->answer = true;
    EXPECT_FALSE(bar.AddObserver(nullptr));
    EXPECT_TRUE(bar.AddObserver(&a));
    EXPECT_TRUE(bar.AddObserver(&a));
    EXPECT_TRUE(bar.AddObserver(&b));
    bar.GetItems().Append(MakeItem(1));
    Start(400, 300);
    Take();
    const Vector2 c = CenterOf(1);
    bar.OnMouseMove(X(c), Y(c));
    // Two entries, not three, show that adding "a" twice registered it once, although both calls
    // returned true. An enter is a plain notice, so it reaches both observers whatever they
    // answer.
    EXPECT_EQ(Take().size(), 2u);
    bar.OnLeftMouseDown(X(c), Y(c));
    EXPECT_EQ(Take(), Strings{first->name + "down 1"});
}

TEST_F(ToolbarFixture, TexturesAreHeldWhileCreated)
{
    ToolbarItem item = MakeItem(1);
    item.SetIcon(TextureID(7), 24, 24);
    bar.GetItems().Append(item);
    bar.SetCornerIcons(TextureID(40), TextureID(41), TextureID(42), TextureID(43), 4, 4);
    Start(400, 300);
    // The textures are loaded by the time Start returns, before the first draw, and once each.
    EXPECT_EQ(renderer.CountOf("load 7"), 1);
    EXPECT_EQ(renderer.CountOf("load 43"), 1);
    bar.Draw();
    EXPECT_EQ(renderer.CountOf("resource 7"), 1);
    EXPECT_TRUE(bar.Destroy());
    EXPECT_EQ(renderer.CountOf("unload 7"), 1);
    // The second call finds nothing to destroy and says so with false, without an error.
    EXPECT_FALSE(bar.Destroy());

    // With neither a host nor a renderer set, both calls fail by returning false.
    Toolbar bare;
    EXPECT_FALSE(bare.UpdateTextures(true));
    EXPECT_FALSE(bare.Create());
}

TEST(ToolbarItemList, IndexesAreCheckedAndCopiesAreDeep)
{
    ToolbarItem::List list;
    EXPECT_THROW(list.GetAt(0), std::out_of_range);
    EXPECT_THROW(list.RemoveAt(0), std::out_of_range);
    list.Append(MakeItem(1));
    list.InsertAt(0, MakeItem(0));
    // An index equal to the count is allowed and appends, so with two items 2 is valid. With three
    // items 3 would be the last valid index, and 4 throws and leaves the count at 3.
    list.InsertAt(2, MakeItem(2));
    EXPECT_THROW(list.InsertAt(4, MakeItem(9)), std::out_of_range);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetAt(2).GetTag(), 2);
    ToolbarItem withSubs = MakeItem(5, ToolbarItem::FlyoutButton);
    withSubs.GetFlyoutItems().Append(MakeItem(6));
    ToolbarItem copy = withSubs;
    // Changing the flyout entry of the copy must not show in the original. If copies shared their
    // lists, the 6 below would read 7.
    copy.GetFlyoutItems().GetAt(0).SetTag(7);
    EXPECT_EQ(withSubs.GetFlyoutItems().GetAt(0).GetTag(), 6);
    const ToolbarItem fresh;
    EXPECT_TRUE(fresh.IsEnabled());
    EXPECT_EQ(fresh.GetState(), ToolbarItem::Normal);
    EXPECT_EQ(fresh.GetIcon().GetTextureResourceID(), TextureNone);
}

// ---------------------------------------------------------------------------
// Drawing and the glide after a drop

TEST_F(ToolbarFixture, BandedPanelDrawsGripBandBackgroundAndHoverOutline)
{
    bar.GetItems().Append(MakeItem(1, ToolbarItem::TopCornerButton, 10, 10));
    bar.GetItems().Append(MakeItem(3, ToolbarItem::GripHandle, 24, 12));
    bar.GetItems().Append(MakeItem(7));
    bar.GetItems().Append(MakeItem(8));
    bar.SetCornerIcons(TextureID(171), TextureID(172), TextureID(173), TextureID(174), 8, 8);
    bar.SetCornerHighlightedIcons(TextureID(175), TextureID(176), TextureID(177), TextureID(178), 8, 8);
    bar.SetPosition(Toolbar::Left);
    Start(400, 300);
    const Vector2 c = CenterOf(7);
    bar.OnMouseMove(X(c), Y(c));
    // At full opacity the colours reach the renderer with their own alpha. Any fading would change
    // it and make the exact colour comparisons below fail.
    ASSERT_EQ(bar.GetOpacity(), 1.0);
    // Clears what setup and hovering recorded, so the counts belong to the single draw that
    // follows.
    renderer.geometry.clear();
    renderer.placed.clear();
    bar.Draw();

    // The toolbar colours are narrowed to float before comparing because the material stores
    // floats. Narrowed in the same way, equal colours match exactly and need no tolerance.
    const auto sameColour = [](const Renderer::MaterialParams& m, const ColorRGBA& c) {
        return m.red == float(c.red) && m.green == float(c.green) && m.blue == float(c.blue) &&
               m.alpha == float(c.alpha);
    };
    int band = 0, background = 0, separators = 0, outlines = 0, hoverFills = 0;
    for (const auto& g : renderer.geometry) {
        const Renderer::MaterialParams& m = g.material;
        if (g.vertices.size() == 12 && m.mode == 0 && sameColour(m, Toolbar::DEFAULT_GRIP_COLOR))
            ++band;
        if (g.vertices.size() == 12 && m.mode == 5 && sameColour(m, Toolbar::DEFAULT_BACKGROUND_COLOR))
            ++background;
        if (g.vertices.size() == 6 && m.mode == 3 && sameColour(m, Toolbar::DEFAULT_SEPARATOR_COLOR))
            ++separators;
        if (g.vertices.size() == 6 && m.mode == 3 && sameColour(m, Toolbar::DEFAULT_OUTLINE_COLOR))
            ++outlines;
        if (g.vertices.size() == 12 && m.mode == 0 && sameColour(m, Toolbar::DEFAULT_MOUSE_OVER_COLOR))
            ++hoverFills;
    }
    // Banded: the grip-coloured top strip and the band; the centre and the
    // bottom strip in the background colour.
    EXPECT_EQ(band, 2);
    EXPECT_EQ(background, 2);
    EXPECT_EQ(separators, 1);
    // One piece for each side of the hovered button's outline. Button 8 is not hovered and adds
    // none.
    EXPECT_EQ(outlines, 4);
    EXPECT_EQ(hoverFills, 1);
    // The highlighted top-left corner sits inside the floored panel's corner.
    const Box2 panel(bar.GetToolbarBounds());
    ASSERT_FALSE(renderer.placed.empty());
    EXPECT_EQ(renderer.placed[0].texture, 175);
    // The icon is placed by its centre. Being 8 x 8, it sits 4 to the right of the panel's left
    // side and 4 below its top.
    EXPECT_EQ(renderer.placed[0].position.x, std::floor(panel.center.x) - panel.halfSize.x + 4);
    EXPECT_EQ(renderer.placed[0].position.y, std::floor(panel.center.y) + panel.halfSize.y - 4);
}

TEST_F(ToolbarFixture, DroppedPanelGlidesToItsEdge)
{
    bar.GetItems().Append(MakeItem(5, ToolbarItem::GripHandle, 28, 10));
    bar.GetItems().Append(MakeItem(1));
    bar.SetWantAnimation(true);
    bar.SetPosition(Toolbar::Right);
    Start(400, 400);
    const Box2 grip = bar.GetItems().GetAt(0).GetBounds();
    const int gx = X(grip.center), gy = Y(grip.center);
    bar.OnLeftMouseDown(gx, gy);
    // Drag left by 100: still nearest the right edge.
    bar.OnMouseMove(gx - 100, gy);
    const Box2 dropped(bar.GetToolbarBounds());
    bar.OnLeftMouseUp(gx - 100, gy);
    EXPECT_EQ(bar.GetPosition(), Toolbar::Right);
    // The drop itself doesn't move the panel; the glide starts from where it was let go.
    EXPECT_EQ(bar.GetToolbarBounds().center.x.GetValue(), dropped.center.x);
    clock.Advance(0.1);
    bar.Draw();
    EXPECT_TRUE(bar.IsPositionAnimationInProgress());
    // The glide is timed from the drop, not from the first draw. After 0.1 seconds the panel has
    // covered 50 of the 100 pixels, from 282 to 332.
    EXPECT_NEAR(bar.GetToolbarBounds().center.x.GetValue(), dropped.center.x + 50, 1e-6);
    clock.Advance(0.15);
    bar.Draw();
    bar.Draw();
    EXPECT_FALSE(bar.IsPositionAnimationInProgress());
    // The wish for a glide is used up when it ends, so later layout changes don't inherit it.
    EXPECT_FALSE(bar.GetWantPositionAnimation());
    EXPECT_EQ(bar.GetToolbarBounds().center.x.GetValue(), 400 - dropped.halfSize.x);
}
