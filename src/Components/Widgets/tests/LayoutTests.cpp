// The layout manager: anchors, margins, snapping, docking into chains and
// re-fitting when the document window changes.
#include <gtest/gtest.h>

#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "Widgets/LayoutManager.h"
#include "WidgetTestSupport.h"

namespace layoutTest {

using namespace krUI;

// The host is declared before the manager and is therefore built first, which the manager needs
// since it is given the host's window. They are destroyed the other way round. The parent frame is
// set at once, so margins and snapping apply from the first window on.
struct Layout {
    explicit Layout(double w = 800, double h = 600) : manager(new LayoutManager(host.window))
    {
        manager->setParentFrame(Rectangle(krLinear::Point2(0, 0), krLinear::Tuple2(w, h)));
    }
    // The window and the layout item carry the same name, which ties them together. The names list
    // holds a reference, so the returned pointer stays valid as long as the fixture. The windows
    // list follows the order of the calls: windows[1] is the second window added.
    const Name* add(const char* name, double w, double h, int options = 0,
                    krLinear::Tuple4 offsets = krLinear::Tuple4(0, 0, 0, 0))
    {
        auto* window = new krUITest::TestUtilityWindow(host.window);
        window->setName(krString::CString(name));
        windows.push_back(window);
        kr::Reference<Name> n(new Name(krString::CString(name)));
        names.push_back(n);
        manager->addLayoutWithOffset(n.get(), krLinear::Tuple2(w, h), options, offsets, true);
        return n.get();
    }
    Rectangle frame(const Name* n) const
    {
        Rectangle r;
        // An ASSERT would not compile here, because it returns without a value. If the name is
        // unknown the test is marked as failed and goes on with a default rectangle.
        EXPECT_TRUE(manager->getFrame(n, r));
        return r;
    }
    // This asks for a position and does not force it. setFrame applies margins and snapping, so
    // the window may end up elsewhere, and tests read the frame back.
    void move(const Name* n, double x, double y)
    {
        Rectangle f = frame(n);
        manager->setFrame(n, Rectangle(krLinear::Point2(x, y), f.getSize()));
    }
    const LayoutItem* item(const Name* n) const { return manager->getLayoutItem(n->asString()); }

    krUITest::Host host;
    kr::Reference<LayoutManager> manager;
    std::vector<krUITest::TestUtilityWindow*> windows;
    std::vector<kr::Reference<Name>> names;
};

TEST(Layout, NewWindowsKeepTheMarginInsideTheParent)
{
    Layout l;
    const Name* a = l.add("a", 50, 40);
    EXPECT_EQ(l.frame(a).x(), 6);
    EXPECT_EQ(l.frame(a).y(), 6);
    // Both directions are out of range. On the right the window is held at 800 - 6 - 50 = 744, and
    // at the top it comes back to the margin of 6.
    l.move(a, 900, -50);
    EXPECT_EQ(l.frame(a).x(), 800 - 6 - 50);
    EXPECT_EQ(l.frame(a).y(), 6);
}

TEST(Layout, AMoveSnapsOnlyWithinTheSnapDistance)
{
    struct Case {
        double gap;
        double y;
    } cases[] = {{9.9, 156}, {10.0, 160}, {7.0, 156}, {12.0, 162}};
    for (const Case& c : cases) {
        Layout l;
        const Name* a = l.add("a", 50, 50);
        const Name* b = l.add("b", 50, 50);
        l.move(a, 100, 100);
        // b is taken well clear of a first, so the final move alone decides whether it snaps.
        l.move(b, 300, 300);
        // a ends at 150, so b is asked for at 150 plus the gap. A snap leaves 6 between them,
        // giving 156 for gaps of 7.0 and 9.9. A gap of exactly 10.0 is already too far and stays
        // at 160.
        l.move(b, 103, 150 + c.gap);
        EXPECT_DOUBLE_EQ(l.frame(b).y(), c.y) << c.gap;
        // Aligned with the edge it came near.
        if (c.y == 156) {
            EXPECT_EQ(l.frame(b).x(), 100);
        }
    }
}

TEST(Layout, CreationSnapsAtAGapOfExactlyTen)
{
    Layout l;
    const Name* a = l.add("a", 50, 50);
    l.move(a, 6, 76);
    const Name* b = l.add("b", 50, 60);  // 6..66: exactly 10 above a
    // b would start at the margin and end at 66, a gap of 10 to a at 76. Creation counts that as
    // near enough and shifts b to 10, whereas a move with the same gap would not snap.
    EXPECT_EQ(l.frame(b).y(), 76 - 6 - 60);
}

TEST(Layout, WindowsSixApartChainWhenDroppedAndMoveTogether)
{
    Layout l;
    const Name* a = l.add("a", 50, 50);
    const Name* b = l.add("b", 50, 50);
    l.move(a, 100, 100);
    l.move(b, 100, 156);
    // Standing exactly 6 apart is not yet a link. The anchor is made when the window is dropped,
    // so windows merely dragged past each other are not chained.
    EXPECT_TRUE(l.item(b)->anchors().empty());
    l.windows[1]->dropWindow();
    ASSERT_EQ(l.item(b)->anchors().size(), 1u);
    EXPECT_EQ(l.item(b)->anchors()[0].side, LayoutItem::Below);
    l.move(a, 200, 120);
    EXPECT_EQ(l.frame(b).x(), 200);
    // b is carried along below a: 120 + 50 + 6 = 176.
    EXPECT_EQ(l.frame(b).y(), 176);
    // Moving the lower one away breaks the link.
    l.move(b, 400, 400);
    EXPECT_TRUE(l.item(b)->anchors().empty());
    l.move(a, 220, 120);
    EXPECT_EQ(l.frame(b).x(), 400);
}

TEST(Layout, TargetsMarkedNoSnapAreNeverSnappedOnto)
{
    Layout l;
    const Name* a = l.add("a", 50, 50, LayoutManager::NoSnapOnto);
    const Name* b = l.add("b", 50, 50);
    l.move(a, 100, 100);
    l.move(b, 100, 158);
    // The gap is 8, which would normally snap to 156. The option protects a as a target only, as
    // the second half shows: a asked for at 242 lands on 300 - 6 - 50 = 244.
    EXPECT_EQ(l.frame(b).y(), 158);
    // a itself still snaps onto b.
    l.move(a, 100, 100);
    l.move(b, 300, 300);
    l.move(a, 300, 242);
    EXPECT_EQ(l.frame(a).y(), 244);
}

TEST(Layout, AGroupKeptAtTheRightEdgeFollowsItWhenTheWindowGrows)
{
    Layout l;
    const Name* a = l.add("a", 50, 50);
    const Name* b = l.add("b", 50, 50);
    // 744 is 800 - 6 - 50, right at the margin, and this is what makes the group follow the edge.
    // b is chained below at 200 + 50 + 6 = 256, and both move to 1000 - 6 - 50 = 944.
    l.move(a, 744, 200);
    l.move(b, 744, 256);
    l.windows[1]->dropWindow();
    l.manager->setParentFrame(Rectangle(krLinear::Point2(0, 0), krLinear::Tuple2(1000, 600)));
    EXPECT_EQ(l.frame(a).x(), 944);
    EXPECT_EQ(l.frame(b).x(), 944);
    EXPECT_EQ(l.frame(a).y(), 200);
}

TEST(Layout, AWindowInTheMiddleStaysWhenTheParentGrows)
{
    Layout m;
    const Name* c = m.add("c", 50, 50);
    // At 300 the window touches neither side margin, so a wider parent gives it no edge to follow.
    m.move(c, 300, 200);
    m.manager->setParentFrame(Rectangle(krLinear::Point2(0, 0), krLinear::Tuple2(1000, 600)));
    EXPECT_EQ(m.frame(c).x(), 300);
}

TEST(Layout, TheParentFrameMovesEveryWindowWithIt)
{
    Layout l;
    const Name* a = l.add("a", 50, 50);
    l.move(a, 300, 200);
    // The size stays the same and only the origin changes. Window frames share the parent's
    // coordinates, so they take the full shift of (100, 40).
    l.manager->setParentFrame(Rectangle(krLinear::Point2(100, 40), krLinear::Tuple2(800, 600)));
    EXPECT_EQ(l.frame(a).x(), 400);
    EXPECT_EQ(l.frame(a).y(), 240);
}

TEST(Layout, AnchorsCentreOrStretch)
{
    Layout l(800, 600);
    int band = LayoutManager::AnchorTop | LayoutManager::AnchorBottom;
    const Name* centred = l.add("centred", 40, 100, band, krLinear::Tuple4(0, 20, 0, 80));
    // The second offset is the top and the fourth the bottom. 600 - 20 - 80 leaves 500, the window
    // takes 100, and half of the remaining 400 puts it at 220. With StretchVertical it fills all
    // 500 instead.
    EXPECT_DOUBLE_EQ(l.frame(centred).y(), 20 + (600 - 20 - 80 - 100) * 0.5);
    EXPECT_EQ(l.frame(centred).height(), 100);
    const Name* stretched =
        l.add("stretched", 40, 100, band | LayoutManager::StretchVertical, krLinear::Tuple4(0, 20, 0, 80));
    EXPECT_EQ(l.frame(stretched).y(), 20);
    EXPECT_EQ(l.frame(stretched).height(), 500);
    const Name* right = l.add("right", 40, 30, LayoutManager::AnchorRight, krLinear::Tuple4(0, 0, 10, 0));
    EXPECT_EQ(l.frame(right).x(), 800 - 10 - 40);
    int options = 0;
    EXPECT_TRUE(l.manager->getLayoutOptions(right, options));
    EXPECT_EQ(options, LayoutManager::AnchorRight);
}

TEST(Layout, WithoutAParentFrameNothingSnapsUntilTheFirstReport)
{
    krUITest::Host host;
    kr::Reference<LayoutManager> manager(new LayoutManager(host.window));
    kr::Reference<Name> a(new Name(krString::CString("a")));
    manager->addLayout(a.get(), krLinear::Tuple2(50, 40), 0, true);
    EXPECT_TRUE(manager->parentFrame().isEmpty());
    // The first report places the waiting window at the margin inside the new frame, 200 + 6 and
    // 100 + 6.
    manager->setParentFrame(Rectangle(krLinear::Point2(200, 100), krLinear::Tuple2(800, 600)));
    Rectangle r;
    ASSERT_TRUE(manager->getFrame(a.get(), r));
    EXPECT_EQ(r.x(), 206);
    EXPECT_EQ(r.y(), 106);
}

TEST(Layout, NamesLookupsAndErrors)
{
    Layout l;
    const Name* a = l.add("a", 50, 50);
    EXPECT_THROW(l.manager->addLayout(nullptr, krLinear::Tuple2(1, 1), 0, true), NullError);
    EXPECT_THROW(l.manager->addLayout(a, krLinear::Tuple2(1, 1), 0, true), DuplicateError);
    kr::Reference<Name> unknown(new Name(krString::CString("unknown")));
    // Setting the frame of an unknown name throws, but asking for it below only returns false. A
    // null name throws in both, while contains simply answers false for it.
    EXPECT_THROW(l.manager->setFrame(unknown.get(), Rectangle()), NullError);
    EXPECT_THROW(l.manager->setFrame(nullptr, Rectangle()), NullError);
    Rectangle r;
    EXPECT_FALSE(l.manager->getFrame(unknown.get(), r));
    EXPECT_THROW(l.manager->getFrame(nullptr, r), NullError);
    EXPECT_FALSE(l.manager->contains(nullptr));
    EXPECT_TRUE(l.manager->contains(a));
    EXPECT_EQ(l.manager->getLayout(krLinear::Point2(10, 10)), a);
    EXPECT_EQ(l.manager->getLayout(krLinear::Point2(500, 500)), nullptr);
    l.manager->hideLayout(a);
    EXPECT_EQ(l.manager->getLayout(krLinear::Point2(10, 10)), nullptr);
    l.manager->showLayout(unknown.get());  // ignored
}

TEST(Layout, HidingBreaksLinksAndShowingDocksAgain)
{
    Layout l;
    const Name* a = l.add("a", 50, 50);
    const Name* b = l.add("b", 50, 50);
    l.move(a, 100, 100);
    l.move(b, 100, 156);
    l.windows[1]->dropWindow();
    ASSERT_EQ(l.item(a)->dependents().size(), 1u);
    l.windows[1]->hideWindow();  // the hidden signal hides the item
    EXPECT_FALSE(l.item(b)->isVisible());
    EXPECT_TRUE(l.item(a)->dependents().empty());
    // b still stands 6 below a, so showing it restores the link without a drop.
    l.manager->showLayout(b);
    EXPECT_EQ(l.item(a)->dependents().size(), 1u);
}

TEST(Layout, AGrowingWindowThatNoLongerFitsAsksTheColumnToCollapse)
{
    struct Collapsing : krUITest::TestUtilityWindow {
        Collapsing(DocumentWindow* owner, LayoutManager* m, double collapsed)
            : krUITest::TestUtilityWindow(owner), manager(m), to(collapsed)
        {
        }
        void expandWindow(bool expand) override
        {
            if (expand)
                return;
            ++collapses;
            Rectangle r;
            manager->getFrame(getName(), r);
            // This calls back into the manager while its own setFrame for the other window is
            // still running, so the manager must cope with frames changing under it. Width and
            // origin are kept and only the height shrinks.
            manager->setFrame(getName(), Rectangle(r.getOrigin(), krLinear::Tuple2(r.width(), to)));
        }
        LayoutManager* manager;
        double to;
        int collapses = 0;
    };
    Layout l(400, 300);
    auto* top = new Collapsing(l.host.window, l.manager.get(), 20);
    top->setName(krString::CString("top"));
    kr::Reference<Name> topName(new Name(krString::CString("top")));
    l.manager->addLayout(topName.get(), krLinear::Tuple2(50, 100), 0, true);
    const Name* low = l.add("low", 50, 100);
    l.move(low, 6, 112);
    // windows[0] is low, since top was created by hand and is not in the fixture's list. low sits
    // at 6 + 100 + 6 = 112, so the drop links it to top.
    l.windows[0]->dropWindow();
    ASSERT_EQ(l.item(low)->anchors().size(), 1u);
    // 6 + 100 + 6 + 200 > 300 - 6: the column must give room.
    l.manager->setFrame(low, Rectangle(l.frame(low).getOrigin(), krLinear::Tuple2(50, 200)));
    EXPECT_EQ(top->collapses, 1);
    EXPECT_EQ(l.frame(topName.get()).height(), 20);
    EXPECT_EQ(l.frame(low).height(), 200);
    // With top collapsed to 20 the column needs 6 + 20 + 6 + 200 = 232, well within 294, so low
    // can have the full height it asked for.
    EXPECT_LE(l.frame(low).bottom(), 300 - 6);
}

}  // namespace layoutTest
