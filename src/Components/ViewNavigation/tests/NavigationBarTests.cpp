// The navigation bar: its items and their order, location and linking, the
// cube button and section separators, the wheel selection and the tags its
// observers are given.
#include "NavTestSupport.h"

#include "ViewNavigation/NavigationBar.h"
#include "ViewNavigation/RecordingRenderer.h"

#include <string>
#include <vector>

using namespace Orbwell;

namespace {

// Writes the bar's events as strings and answers its questions from plain fields, so a test can
// script an observer by setting those fields.
struct BarRecorder : NavigationBarObserver {
    // The prefix tells observers apart when several write into the same vector.
    BarRecorder(NavigationBar* bar, std::vector<std::string>* out, std::string n = "")
        : NavigationBarObserver(bar), events(out), name(std::move(n))
    {
    }
    void Log(const std::string& s) { events->push_back(name + s); }
    void OnItemClicked(int tag) override { Log("click " + std::to_string(tag)); }
    bool OnItemContextMenu(int tag, int x, int y) override
    {
        Log("context " + std::to_string(tag) + " at " + std::to_string(x) + "," + std::to_string(y));
        return answer;
    }
    // The tag is passed by reference, so a choice is made by overwriting it. The return value is
    // separate: an observer may answer true and still leave the tag unchanged.
    bool OnFlyoutPressed(int& tag, int, int) override
    {
        Log("flyout " + std::to_string(tag));
        // 0 stands for no choice and leaves the tag as it came in.
        if (flyoutChoice)
            tag = flyoutChoice;
        return answer;
    }
    bool OnCornerButtonPressed(int x, int y) override
    {
        Log("corner at " + std::to_string(x) + "," + std::to_string(y));
        return answer;
    }
    void OnItemsPopulated() override { Log("populated"); }
    int OnMoreControlsPressed(int, int) override
    {
        Log("more");
        return moreChoice;
    }
    void OnMoreControlsVisibilityChanged(bool visible) override
    {
        Log(visible ? "more shown" : "more hidden");
    }
    void OnPopulateApplicationItems(ToolbarItem::List& items) override
    {
        Log("populate");
        // Items are appended in the order of hostTags, which is the order the item test expects
        // between the separators.
        for (int tag : hostTags) {
            ToolbarItem item;
            item.SetTag(tag);
            item.SetSize(28, 28);
            items.Append(item);
        }
    }
    void OnPositionChanged(bool dragged) override { Log(dragged ? "dragged" : "moved"); }

    // Not owned; the vector has to outlive the recorder.
    std::vector<std::string>* events;
    std::string name;
    bool answer = false;
    int flyoutChoice = 0;
    int moreChoice = 0;
    std::vector<int> hostTags;
};

// Opens the protected item events to the tests.
struct OpenBar : NavigationBar {
    using NavigationBar::OnItemContextMenu;
    using NavigationBar::OnItemFlyoutPressed;
    using NavigationBar::OnItemPressed;
};

struct BarFixture : NavTest::HostFixture {
    NavHost::RecordingRenderer renderer;
    OpenBar bar;
    std::vector<std::string> events;
    BarRecorder recorder{&bar, &events};

    BarFixture()
    {
        bar.SetOrbwell(&host);
        bar.SetRenderer(&renderer);
        bar.AddObserver(&recorder);
    }
    // Kept apart from the constructor because the bar asks for host items during Create, so
    // hostTags must be filled before this. A failed assertion here leaves only this function, not
    // the calling test.
    void Start()
    {
        ASSERT_TRUE(bar.Create());
        bar.SetViewportSize(800, 600);
    }
    // Returns the tags in list order, with excluded and hidden items included.
    std::vector<int> Tags()
    {
        std::vector<int> out;
        const ToolbarItem::List& items = bar.GetToolbar()->GetItems();
        for (unsigned i = 0; i < items.GetCount(); ++i)
            out.push_back(items.GetAt(i).GetTag());
        return out;
    }
    // Returns a reference to the bar's own item, so the tests see its current state. A tag that is
    // not in the list throws, which ends the test as a failure.
    ToolbarItem& Item(int tag)
    {
        ToolbarItem::List& items = bar.GetToolbar()->GetItems();
        for (unsigned i = 0; i < items.GetCount(); ++i)
            if (items.GetAt(i).GetTag() == tag)
                return items.GetAt(i);
        throw std::out_of_range("no such item");
    }
    // Hands over the events and empties the log in one step, so each comparison covers only what
    // happened since the previous call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(BarFixture, BeforeCreateTheStoredSettingsAnswer)
{
    EXPECT_TRUE(bar.IsVisible());
    bar.SetVisible(false);
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_EQ(bar.GetTooltip(), L"");
    EXPECT_FALSE(bar.ChooseFlyoutItem(7));
    EXPECT_FALSE(bar.OnLeftMouseDown(1, 1));
    // Nothing has been created, so there is nothing to tear down and the answer is false.
    EXPECT_FALSE(bar.Destroy());
    // Linking again changes nothing; unlinking without a toolbar docks right.
    bar.SetLinkedToOrientrix(true);
    EXPECT_EQ(bar.GetLocation(), NavigationBar::LinkedToOrientrix);
    bar.SetLinkedToOrientrix(false);
    EXPECT_EQ(bar.GetLocation(), NavigationBar::RightEdge);
    EXPECT_EQ(bar.GetLocationOffset(), Vector2(0, 0));

    // A bar without a host refuses to be created.
    OpenBar lonely;
    EXPECT_FALSE(lonely.Create());
}

TEST_F(BarFixture, ItemsAreBuiltInOrderWithTheHostsBetweenTheSeparators)
{
    recorder.hostTags = {100, 101};
    Start();
    // Tags 44 and 45 are the separators; the two host items sit between them in the order given.
    EXPECT_EQ(Tags(), (std::vector<int>{5, 1, 2, 3, 6, 44, 100, 101, 45, 13, 4}));
    EXPECT_EQ(Take(), (Strings{"populate", "populated"}));
    // A second Create is refused while the toolbar exists.
    EXPECT_FALSE(bar.Create());
    // Linked to the cube: the grip is out; the more-controls item waits.
    EXPECT_TRUE(bar.IsItemExcluded(3));
    EXPECT_TRUE(Item(4).IsHidden());
    EXPECT_EQ(Item(6).GetFlyoutItems().GetCount(), 7u);
    EXPECT_EQ(Item(6).GetFlyoutIconSize(), 10);
    EXPECT_EQ(Item(6).GetIcon().GetTextureResourceID(), TextureID(155));
    EXPECT_EQ(Item(13).GetIcon().GetTextureResourceID(), TextureID(170));
    EXPECT_TRUE(bar.GetToolbar()->GetWantAnimation());
    // Load and unload are counted as a pair: one load here and one unload after Destroy show that
    // the texture is released.
    EXPECT_EQ(renderer.CountOf("load 178"), 1);
    EXPECT_TRUE(bar.Destroy());
    EXPECT_EQ(bar.GetToolbar(), nullptr);
    EXPECT_EQ(renderer.CountOf("unload 178"), 1);
}

TEST_F(BarFixture, CubeButtonStaysOutWhileTheCubeShows)
{
    recorder.hostTags = {100};
    Start();
    bar.SetOrientrixIsVisible(true);
    EXPECT_TRUE(bar.GetToolbar()->IsItemExcluded(5));
    // The request changes nothing because the item was not excluded by the host; the cube keeps it
    // out.
    EXPECT_FALSE(bar.SetItemExcluded(5, false));
    EXPECT_TRUE(bar.GetToolbar()->IsItemExcluded(5));
    // The two answers differ on purpose: the toolbar tells what is really left out, the bar only
    // what the host asked for.
    EXPECT_FALSE(bar.IsItemExcluded(5));
    bar.SetOrientrixIsVisible(false);
    EXPECT_FALSE(bar.GetToolbar()->IsItemExcluded(5));

    // The host's own exclusion holds whatever the cube does.
    EXPECT_TRUE(bar.SetItemExcluded(5, true));
    EXPECT_TRUE(bar.IsItemExcluded(5));
    EXPECT_FALSE(bar.IsItemHidden(5));
    bar.SetOrientrixIsVisible(true);
    bar.SetOrientrixIsVisible(false);
    // The cube has come and gone, which alone would bring the button back, but the host's
    // exclusion is still in force.
    EXPECT_TRUE(bar.GetToolbar()->IsItemExcluded(5));
}

TEST_F(BarFixture, SeparatorsFrameOnlyAFilledSection)
{
    Start();
    // No host items: the first change excludes both separators.
    EXPECT_FALSE(bar.IsItemExcluded(44));
    EXPECT_TRUE(bar.SetItemExcluded(13, true));
    EXPECT_TRUE(bar.IsItemExcluded(44));
    EXPECT_TRUE(bar.IsItemExcluded(45));
    // Asking for the state the item is already in returns false, since nothing changes.
    EXPECT_FALSE(bar.SetItemExcluded(13, true));

    OpenBar filled;
    BarRecorder host2(&filled, &events);
    host2.hostTags = {100};
    // Added before Create, otherwise the bar would be built without item 100 and the section would
    // be empty.
    filled.AddObserver(&host2);
    filled.SetOrbwell(&host);
    filled.SetRenderer(&renderer);
    ASSERT_TRUE(filled.Create());
    EXPECT_TRUE(filled.SetItemExcluded(13, true));
    EXPECT_FALSE(filled.IsItemExcluded(44));
    // With 13 out, nothing is left for the second separator to divide from the host section, while
    // the first still has items before it.
    EXPECT_TRUE(filled.IsItemExcluded(45));
    // Cube button and wheels both out: the first separator goes too.
    EXPECT_TRUE(filled.SetItemExcluded(5, true));
    EXPECT_FALSE(filled.IsItemExcluded(44));
    // Tag 9 is an entry of the wheel flyout and not the tag shown in the toolbar, yet it takes out
    // the wheel item as a whole.
    EXPECT_TRUE(filled.SetItemExcluded(9, true));
    EXPECT_TRUE(filled.IsItemExcluded(44));
    EXPECT_TRUE(filled.SetItemExcluded(100, true));
    EXPECT_TRUE(filled.SetItemExcluded(13, false));
    // Item 13 is back, but item 100 is gone. With the host section empty, the separator stays out.
    EXPECT_TRUE(filled.IsItemExcluded(45));
}

TEST_F(BarFixture, ActiveWheelSelectsItsFlyoutEntry)
{
    Start();
    // Taken before the calls, so the check below shows that values which select no flyout entry
    // ask for no redraw.
    const int redraws = host.redraws;
    bar.SetActiveHelmdial(Helmdial::WheelType(8));
    bar.SetActiveHelmdial(Helmdial::WheelType(7));
    EXPECT_EQ(bar.GetActiveHelmdial(), Helmdial::WheelType(7));
    EXPECT_EQ(host.redraws, redraws);
    struct Case {
        int wheel, tag;
    };
    // The tags do not follow the wheel types in order: type 2 is tag 6 and type 6 is tag 7, so the
    // pairs are written out one by one.
    for (const Case& c :
         {Case{0, 10}, Case{1, 11}, Case{2, 6}, Case{3, 12}, Case{4, 8}, Case{5, 9}, Case{6, 7}}) {
        bar.SetActiveHelmdial(Helmdial::WheelType(c.wheel));
        EXPECT_TRUE(bar.IsFlyoutItemChosen(c.tag)) << c.wheel;
        EXPECT_TRUE(bar.IsItemSelected(c.tag)) << c.wheel;
    }
    // Value 8 ends the selection but not the choice: tag 7, from the last case, stays on the
    // toolbar unselected.
    bar.SetActiveHelmdial(Helmdial::WheelType(8));
    EXPECT_TRUE(bar.IsFlyoutItemChosen(7));
    EXPECT_FALSE(bar.IsItemSelected(7));
}

TEST_F(BarFixture, LocationDocksTheToolbarAndMovesTheGrip)
{
    Start();
    // Discards the events of the start, so the single "moved" below comes from SetLocation.
    Take();
    bar.SetLocation(NavigationBar::TopEdge, Vector2(5, 0));
    EXPECT_EQ(bar.GetToolbar()->GetPosition(), Toolbar::Top);
    // Docked at an edge, the bar can be dragged, so the grip is no longer excluded.
    EXPECT_FALSE(bar.IsItemExcluded(3));
    EXPECT_EQ(Take(), Strings{"moved"});
    EXPECT_EQ(bar.GetLocation(), NavigationBar::TopEdge);
    bar.SetLinkedToOrientrix(true);
    EXPECT_TRUE(bar.IsLinkedToOrientrix());
    EXPECT_TRUE(bar.IsItemExcluded(3));
    // A corner placement becomes an edge in the same place on unlinking.
    bar.GetToolbar()->SetPosition(Toolbar::BottomLeftCorner);
    bar.SetLinkedToOrientrix(false);
    EXPECT_EQ(bar.GetLocation(), NavigationBar::LeftEdge);
    EXPECT_FALSE(bar.IsItemExcluded(3));
}

TEST_F(BarFixture, PressesAskTheObserversForTagsAndAnchors)
{
    Start();
    Take();
    // Only the corner button and the more-controls item are pressed at once.
    EXPECT_FALSE(bar.OnItemPressed(Item(1)));
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(bar.OnItemPressed(Item(4)));
    // moreChoice is still 0, so the observer is asked but no click follows and the press is not
    // consumed.
    EXPECT_EQ(Take(), Strings{"more"});
    recorder.moreChoice = 9;
    EXPECT_TRUE(bar.OnItemPressed(Item(4)));
    // The returned tag is treated like a click on that item: it is reported and also becomes the
    // chosen flyout entry.
    EXPECT_EQ(Take(), (Strings{"more", "click 9"}));
    EXPECT_TRUE(bar.IsFlyoutItemChosen(9));

    // The menu anchor is the right edge and the lower y of the item's bounds, cut to whole numbers
    // in the same way as the expected string.
    const Box2 corner = Item(2).GetBounds();
    EXPECT_FALSE(bar.OnItemPressed(Item(2)));
    EXPECT_EQ(Take(), Strings{"corner at " + std::to_string(int(corner.Max().x)) + "," +
                              std::to_string(int(corner.Min().y))});

    // The grip and the separators have no context menu, so the observers are not even asked.
    EXPECT_FALSE(bar.OnItemContextMenu(Item(3)));
    EXPECT_FALSE(bar.OnItemContextMenu(Item(44)));
    EXPECT_TRUE(Take().empty());
    // Item(9) is found only because choosing 9 above gave the toolbar's wheel item that tag in
    // place of 6.
    const Box2 main = Item(9).GetNonFlyoutIconBounds();
    bar.OnItemContextMenu(Item(9));
    // The anchor mixes two boxes: x comes from the whole item, flyout part included, and y from
    // the main icon alone.
    EXPECT_EQ(Take(), Strings{"context 9 at " + std::to_string(int(Item(9).GetBounds().Max().x)) + "," +
                              std::to_string(int(main.Min().y))});
}

TEST_F(BarFixture, FlyoutAskingGoesOnUntilAnObserverChoosesAnotherWheel)
{
    bar.RemoveObserver(&recorder);
    BarRecorder a(&bar, &events, "a"), b(&bar, &events, "b");
    // The observers are expected to be asked in the order of their addresses, so the pointers are
    // sorted before the roles are given out.
    BarRecorder* first = &a < &b ? &a : &b;
    BarRecorder* second = first == &a ? &b : &a;
    bar.AddObserver(&a);
    // A repeated registration must have no effect; the count of two events at the end would
    // otherwise be three.
    bar.AddObserver(&a);
    bar.AddObserver(&b);
    Start();
    Take();
    first->answer = true; // but keeps the tag
    second->answer = true;
    second->flyoutChoice = 11;
    EXPECT_TRUE(bar.OnItemFlyoutPressed(Item(6)));
    // The first observer answers true but leaves tag 6, so the asking goes on to the second, whose
    // 11 is taken.
    EXPECT_EQ(Take(), (Strings{first->name + "flyout 6", second->name + "flyout 6"}));
    EXPECT_TRUE(bar.IsFlyoutItemChosen(11));
    second->flyoutChoice = 0;
    second->answer = false;
    // The wheel item now carries tag 11. Neither observer changes it this time, so the press is
    // not consumed.
    EXPECT_FALSE(bar.OnItemFlyoutPressed(Item(11)));
    Take();

    // A click through the pointer reaches each observer once.
    const Box2 cube = Item(13).GetBounds();
    const int x = int(cube.center.x), y = int(cube.center.y);
    // The pointer moves onto the item first, then presses and releases at the same point, which
    // makes it a click.
    bar.OnMouseMove(x, y);
    bar.OnLeftMouseDown(x, y);
    bar.OnLeftMouseUp(x, y);
    EXPECT_EQ(Take().size(), 2u);
}
