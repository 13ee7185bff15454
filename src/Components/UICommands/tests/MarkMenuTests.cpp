// The marking-menu model: placement, selection by rectangle and angle, the
// linear column, list menus and items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MarkTestToolkit.h"
#include "UICommands/MarkMenu.h"

using krMarkTest::RecordingRender;
using krMarkTest::TestLinearMenu;
using krMarkTest::TestMenu;
using krMarkTest::ToolkitScope;
using krMarkTest::ws;

namespace {

// Adds a text item with the settings the tests do not care about filled in. The result is null
// when the menu refuses the direction, so check it before use wherever that can happen. Ids need
// not be unique.
krMarkMenuItem* markAddText(krMarkMenu& menu, const char* label, int direction, int id = 1)
{
    return menu.addTextItem(ws(label), ws(""), id, direction, krMarkFontSpec(), nullptr);
}

}  // namespace

// Directions count counterclockwise from east, so going clockwise from north means counting down:
// 4, 3, 2, 1, 0, and then round to 15.
TEST(MarkMenuModel, AutomaticDirectionsRunClockwiseFromNorth)
{
    // Declared before the menus, here and in the other tests, so that it is destroyed after them.
    ToolkitScope scope;
    TestMenu menu;
    const int expected[6] = {4, 3, 2, 1, 0, 15};
    for (int d : expected) {
        krMarkMenuItem* item = markAddText(menu, "x", krMarkPosition::Free);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->position().direction, d);
    }
    // A taken explicit direction makes nothing and leaves the counter.
    EXPECT_EQ(markAddText(menu, "x", 4), nullptr);
    // The compass directions end at 15, and 16 is refused like a taken one.
    EXPECT_EQ(markAddText(menu, "x", 16), nullptr);
    // The counter stood at 14 after the six items, and the two refused calls did not move it.
    EXPECT_EQ(markAddText(menu, "x", krMarkPosition::Free)->position().direction, 14);
    // Six from the loop and the one above. Refused items are not counted.
    EXPECT_EQ(menu.itemCount(), 7);

    // An automatic place that is taken gives null, and the counter moves on.
    TestMenu other;
    // An explicit direction does not advance the counter, so the first automatic item still tries
    // 4 and finds it taken.
    ASSERT_NE(markAddText(other, "n", 4), nullptr);
    EXPECT_EQ(markAddText(other, "x", krMarkPosition::Free), nullptr);
    EXPECT_EQ(markAddText(other, "x", krMarkPosition::Free)->position().direction, 3);
}

// Sixteen directions share the full turn, so each step is a sixteenth: 4 is a quarter turn, or
// pi/2. Values that are no compass direction are accepted as input, and all but the column's give
// angle 0.
TEST(MarkMenuModel, PositionsAndAngles)
{
    EXPECT_EQ(krMarkPosition::directionAngle(0), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(krMarkPosition::directionAngle(4)), 1.5707964f);
    // Past pi the angle wraps to negative; the column takes south's angle.
    EXPECT_LT(krMarkPosition::directionAngle(12), 0.0);
    EXPECT_EQ(krMarkPosition::directionAngle(17), krMarkPosition::directionAngle(12));
    EXPECT_EQ(krMarkPosition::directionAngle(16), 0.0);
    EXPECT_EQ(krMarkPosition::directionAngle(18), 0.0);

    krMarkPosition p;
    EXPECT_FALSE(p.isSet());
    // This setter takes compass directions only and leaves the position Free for 17, while
    // setDirection below accepts 17 as the column.
    p.setCompassDirection(17, 10.0f);
    EXPECT_EQ(p.direction, krMarkPosition::Free);
    p.setDirection(8, 10.0f);
    // Direction 8 is west, so a radius of 10 gives x = -10.
    EXPECT_FLOAT_EQ(p.x, -10.0f);
    EXPECT_TRUE(p.isSet());
    EXPECT_FALSE(p.isOffAxis());
    p.setDirection(17, 62.0f);
    EXPECT_TRUE(p.isOffAxis());
    // The column lies straight below the centre, at the given distance.
    EXPECT_FLOAT_EQ(p.y, -62.0f);
}

// Both limits are exclusive. At 25.0 nothing is chosen and at 25.5 the angle decides; at 250.0 the
// item is already lost, but only 251.0 counts as beyond.
TEST(MarkMenuModel, RadiiAreStrictAndBeyondOuterIsTracked)
{
    ToolkitScope scope;
    // The mode is set through the class and not through one menu, so the test sets it itself and
    // does not rely on what an earlier one left.
    krMarkMenu::setGestureMode(false);
    TestMenu menu;
    krMarkMenuItem* east = markAddText(menu, "East", 0);
    struct Case {
        float x;
        bool selects;
        bool beyond;
    };
    // The east item's rectangle spans x 30 to 100: these points miss it.
    const Case cases[] = {{25.0f, false, false}, {25.5f, true, false}, {250.0f, false, false}, {251.0f, false, true},
                          {249.0f, true, false}};
    // The order of the rows matters: the last point lies inside again after one beyond the outer
    // radius, which shows that the flag is cleared.
    for (const Case& c : cases) {
        menu.track(c.x, 0.0f, false);
        EXPECT_EQ(menu.hoveredItem() == east, c.selects) << c.x;
        EXPECT_EQ(menu.beyondOuterRadius(), c.beyond) << c.x;
    }
}

// The point (100, 100) lies at 45 degrees, exactly between east and north. The order in which the
// items were added breaks the tie, so it is tested both ways round.
TEST(MarkMenuModel, EqualAngularDistanceKeepsTheEarlierItem)
{
    ToolkitScope scope;
    krMarkMenu::setGestureMode(true);
    TestMenu eastFirst;
    krMarkMenuItem* e1 = markAddText(eastFirst, "E", 0);
    markAddText(eastFirst, "N", 4);
    // The result is the item's index in the menu, not its direction.
    EXPECT_EQ(eastFirst.closestItemByAngle(100.0f, 100.0f), 0);
    eastFirst.track(100.0f, 100.0f, false);
    EXPECT_EQ(eastFirst.hoveredItem(), e1);

    TestMenu northFirst;
    krMarkMenuItem* n2 = markAddText(northFirst, "N", 4);
    markAddText(northFirst, "E", 0);
    northFirst.track(100.0f, 100.0f, false);
    EXPECT_EQ(northFirst.hoveredItem(), n2);

    // Beyond the angle tolerance nothing is chosen.
    TestMenu narrow;
    markAddText(narrow, "E", 0);
    narrow.setAngleTolerance(10.0f);
    // The only item is 45 degrees away, and -1 stands for no item.
    EXPECT_EQ(narrow.closestItemByAngle(100.0f, 100.0f), -1);
}

// Rectangles are tried before the angle, so a point less than 25 units from the centre can still
// hit an item. The angle alone would choose nothing there.
TEST(MarkMenuModel, RectanglesSelectInsideTheDeadZoneButNeverWhenDisabled)
{
    ToolkitScope scope;
    krMarkMenu::setGestureMode(false);
    TestMenu menu;
    krMarkMenuItem* north = markAddText(menu, "N", 4);
    krMarkMenuItem* east = markAddText(menu, "E", 0);
    // North sits at radius 40 with its top edge there: y 20 to 40.
    menu.track(0.0f, 22.0f, false);
    EXPECT_EQ(menu.hoveredItem(), north);
    EXPECT_EQ(menu.currentItem(), north);
    EXPECT_EQ(north->state(), krMarkItem::Highlighted);

    // The state is put back and the pointer moved to the centre, so the next call starts with
    // nothing hovered.
    north->setState(krMarkItem::Normal);
    menu.track(0.0f, 0.0f, false);
    north->setState(krMarkItem::Disabled);
    menu.track(0.0f, 22.0f, false);
    // The rectangle of a disabled item is passed over, and at distance 22 the angle is not used
    // either.
    EXPECT_EQ(menu.hoveredItem(), nullptr);

    // A disabled item found by angle is hovered but not current.
    east->setState(krMarkItem::Disabled);
    // Far to the right of east's rectangle, so only the angle can find it.
    menu.track(200.0f, 5.0f, false);
    EXPECT_EQ(menu.hoveredItem(), east);
    EXPECT_EQ(east->state(), krMarkItem::Disabled);
    // hoveredItem tells where the pointer is, currentItem what could be chosen. The two differ
    // only for a disabled item here.
    EXPECT_EQ(menu.currentItem(), nullptr);
    EXPECT_TRUE(menu.changed());
    menu.track(200.0f, 6.0f, false);
    // The pointer moved but the hovered item is the same, and changed speaks of the item.
    EXPECT_FALSE(menu.changed());
}

// Compact placement belongs to the menu as a whole, so adding an item can move those that are
// already there.
TEST(MarkMenuModel, CompactItemsWhileAllRadialItemsAreCardinal)
{
    ToolkitScope scope;
    TestMenu menu;
    krMarkMenuItem* east =
        menu.addImageItem(ws("img:20x20"), ws("img:20x20"), ws(""), ws("tip"), 7, 0, nullptr);
    ASSERT_NE(east, nullptr);
    EXPECT_TRUE(east->compact());
    krMarkPosition c;
    east->center(c);
    // The image item is 25 wide and starts at x 30. Compact puts its centre a fifth of the width
    // in, at 35; the usual half gives 42.5 further down.
    EXPECT_FLOAT_EQ(c.x, 30.0f + 25.0f * 0.2f);
    // Direction 2 lies between east and north and is therefore not cardinal. The cardinal ones are
    // 0, 4, 8 and 12.
    menu.addImageItem(ws("img:20x20"), ws("img:20x20"), ws(""), ws("tip"), 8, 2, nullptr);
    EXPECT_FALSE(menu.cardinalOnly());
    east->center(c);
    EXPECT_FLOAT_EQ(c.x, 30.0f + 25.0f * 0.5f);

    // A linear item also ends the compact placement.
    TestMenu other;
    krMarkMenuItem* west = other.addImageItem(ws("img:20x20"), ws("img:20x20"), ws(""), ws(""), 1, 8, nullptr);
    other.addLinearItem(ws("row"), ws(""), 2, krMarkFontSpec(), nullptr);
    EXPECT_FALSE(west->compact());
}

// Covers where the rows go, the width they share and the latch that holds the selection in the
// column once the pointer has been there.
TEST(MarkMenuModel, LinearColumnPlacementAndLatch)
{
    ToolkitScope scope;
    krMarkMenu::setGestureMode(false);
    TestMenu menu;
    krMarkMenuItem* east = markAddText(menu, "E", 0);
    krMarkMenuItem* first = menu.addLinearItem(ws("Alpha"), ws(""), 2, krMarkFontSpec(), nullptr);
    krMarkMenuItem* second = menu.addLinearItem(ws("B"), ws(""), 3, krMarkFontSpec(), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->position().direction, krMarkPosition::Linear);
    EXPECT_FLOAT_EQ(first->position().y, -62.0f);
    // Rows follow each other downwards at steps of 22.
    EXPECT_FLOAT_EQ(second->position().y, -62.0f - 22.0f);
    // The index of the first linear item. East has index 0.
    EXPECT_EQ(menu.linearStart(), 1);

    // Width of the widest item, fixed on every item, computed once.
    EXPECT_FLOAT_EQ(menu.linearColumnWidth(), 98.0f);
    // Alpha sets the width with 50 for its five letters plus 40 plus 8, and the narrower second
    // row takes it over.
    EXPECT_FLOAT_EQ(second->width(), 98.0f);
    menu.addLinearItem(ws("A much longer row"), ws(""), 4, krMarkFontSpec(), nullptr);
    // The longer row arrives after the width was first asked for, so it does not widen the column.
    // Add all rows before reading the width or tracking.
    EXPECT_FLOAT_EQ(menu.linearColumnWidth(), 98.0f);
    float top, left, bottom, right;
    menu.linearColumnRect(top, left, bottom, right);
    // The column is centred under the menu, so its left edge is at -98 / 2.
    EXPECT_FLOAT_EQ(left, -49.0f);
    EXPECT_FLOAT_EQ(top, -62.0f);

    menu.track(0.0f, -70.0f, false);
    EXPECT_EQ(menu.hoveredItem(), first);
    // Sideways out of the column: no angular choice while latched.
    menu.track(150.0f, -70.0f, false);
    // The latch was set by the step before, which hit a row. Without it, this point could be
    // matched to an item by its angle.
    EXPECT_TRUE(menu.inColumnLatch());
    EXPECT_EQ(menu.hoveredItem(), nullptr);
    // Above the column's top the latch lets go.
    menu.track(150.0f, -50.0f, false);
    EXPECT_FALSE(menu.inColumnLatch());
    // About 158 units from the centre and outside east's rectangle, so with the latch gone the
    // choice by angle works again.
    EXPECT_EQ(menu.hoveredItem(), east);
}

// Tracks the point that hits the first row in the test above. With the items hidden it finds
// nothing.
TEST(MarkMenuModel, HiddenItemsIgnoreTheColumn)
{
    ToolkitScope scope;
    TestMenu menu;
    menu.addLinearItem(ws("Alpha"), ws(""), 2, krMarkFontSpec(), nullptr);
    menu.setItemsVisible(false);
    menu.track(0.0f, -70.0f, false);
    EXPECT_EQ(menu.hoveredItem(), nullptr);
    // A null hovered item does not imply that nothing changed, so callers have to ask for both.
    EXPECT_TRUE(menu.changed());
}

TEST(MarkMenuModel, OptionBoxesAndSeparators)
{
    ToolkitScope scope;
    TestMenu menu;
    // An option box belongs to the item added last, so an empty menu has nothing to attach it to.
    EXPECT_EQ(menu.addOptionBox(1, ws(""), nullptr), nullptr);
    // Indexes outside the menu give null at either end.
    EXPECT_EQ(menu.itemAt(0), nullptr);
    EXPECT_EQ(menu.itemAt(-1), nullptr);
    krMarkMenuItem* east = markAddText(menu, "East", 0);
    krMarkOptionBoxItem* box = menu.addOptionBox(9, ws("options"), nullptr);
    ASSERT_EQ(east->optionBox(), box);
    // The box takes its width from its parent's height.
    EXPECT_FLOAT_EQ(box->width(), east->height());

    // The box follows into and out of disabled, never into highlight.
    east->setState(krMarkItem::Highlighted);
    EXPECT_EQ(box->state(), krMarkItem::Normal);
    east->setState(krMarkItem::Disabled);
    EXPECT_EQ(box->state(), krMarkItem::Disabled);
    east->setState(krMarkItem::Normal);
    EXPECT_EQ(box->state(), krMarkItem::Normal);
    // 5 is not a state, so the call is ignored and the item stays Normal.
    east->setState(5);
    EXPECT_EQ(east->state(), krMarkItem::Normal);

    // Placed at the right end of its parent when first drawn, then kept.
    RecordingRender render;
    box->draw(render);
    krMarkPosition c;
    east->center(c);
    // Half the item's width to the right of its centre, then half the box's width back, so that
    // both right edges meet.
    const float expectedX = c.x + east->width() / 2.0f - box->width() / 2.0f;
    EXPECT_FLOAT_EQ(box->position().x, expectedX);
    east->setPosition(krMarkPosition(100.0f, 0.0f, 0));
    box->draw(render);
    EXPECT_FLOAT_EQ(box->position().x, expectedX);

    // A visible menu hits the box before its item.
    EXPECT_EQ(menu.hitItem(expectedX, 0.0f), box);

    // Separators mark linear items only.
    menu.addSeparator();
    EXPECT_FALSE(east->separatorBelow());
}

// Which edge sits on the position depends on the side of the centre, so items grow away from the
// middle of the menu. Only the position decides here, as the items are in no menu.
TEST(MarkMenuModel, TextItemAnchors)
{
    ToolkitScope scope;
    struct Case {
        float x, y;
        // With x = 1.5 the left edge is at 1.5 and the centre 34 further right, at 35.5. With y =
        // 5 the top edge is at 5 and the centre 10 lower, at -5.
        float cx, cy;
    };
    // A 68 by 20 item: edges are anchored beyond +-1, centred within.
    const Case cases[] = {{1.0f, 0.0f, 1.0f, 0.0f},
                          {1.5f, 0.0f, 35.5f, 0.0f},
                          {-1.5f, 0.0f, -35.5f, 0.0f},
                          {0.0f, 5.0f, 0.0f, -5.0f},
                          {0.0f, -5.0f, 0.0f, 5.0f}};
    for (const Case& c : cases) {
        krMarkTextItem item(ws("ab"), ws(""), 1, krMarkPosition(c.x, c.y, 18), krMarkFontSpec(), nullptr);
        krMarkPosition out;
        item.center(out);
        EXPECT_FLOAT_EQ(out.x, c.cx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(out.y, c.cy) << c.x << "," << c.y;
    }
}

// The width is the text plus 36 plus 8, with 60 as the least. A fixed width replaces all of this.
TEST(MarkMenuModel, TextItemSizes)
{
    ToolkitScope scope;
    // Gives the height of 18 checked below, and the 36 in the sums is twice that.
    krMarkTest::settings().textHeight = 16.0f;
    struct Case {
        const char* label;
        // Zero means not fixed, and 0.98 is ignored in the same way. 0.995 is taken as it stands
        // and is not raised to 60, so the limit lies between those two.
        float fixed;
        float width;
    };
    // Text 10 wide: 10 + 36 + 8 = 54, raised to 60; 40 wide: 84.
    const Case cases[] = {{"a", 0.0f, 60.0f}, {"abcd", 0.0f, 84.0f}, {"a", 0.995f, 0.995f}, {"a", 0.98f, 60.0f}};
    for (const Case& c : cases) {
        krMarkTextItem item(ws(c.label), ws(""), 1, krMarkPosition(), krMarkFontSpec(), nullptr);
        item.setFixedWidth(c.fixed);
        EXPECT_FLOAT_EQ(item.height(), 18.0f);
        EXPECT_FLOAT_EQ(item.width(), c.width) << c.label << " " << c.fixed;
    }
}

// The three rows are a highlighted image of another size, a missing highlighted image and a
// missing disabled one.
TEST(MarkMenuModel, ImageItemsLoadOrThrow)
{
    ToolkitScope scope;
    TestMenu menu;
    struct Case {
        const char* highlighted;
        const char* disabled;
        const char* message;
    };
    const Case cases[] = {
        {"img:20x21", "", "Error - marking menu image items should have the same dimensions for all its images"},
        {"missing", "", "Error loading image for Marking Menu item"},
        {"img:20x20", "missing", "Error loading image for Marking Menu item"},
    };
    for (const Case& c : cases) {
        // The message is checked as well as the type, which a plain EXPECT_THROW would not do.
        try {
            menu.addImageItem(ws("img:20x20"), ws(c.highlighted), ws(c.disabled), ws(""), 1, 0, nullptr);
            ADD_FAILURE() << "no exception for " << c.highlighted;
        } catch (const krMarkBadImageException& e) {
            EXPECT_STREQ(e.message(), c.message);
        }
        // A failed item is not entered, which also keeps direction 0 free for the next row.
        EXPECT_EQ(menu.itemCount(), 0);
    }

    // Without a disabled image a disabled item measures and draws nothing.
    krMarkMenuItem* item = menu.addImageItem(ws("img:20x20"), ws("img:20x20"), ws(""), ws(""), 1, 0, nullptr);
    ASSERT_NE(item, nullptr);
    // The image's 20 plus 5.
    EXPECT_FLOAT_EQ(item->width(), 25.0f);
    item->setState(krMarkItem::Disabled);
    EXPECT_FLOAT_EQ(item->width(), 0.0f);
    EXPECT_FLOAT_EQ(item->height(), 0.0f);
    RecordingRender render;
    item->draw(render);
    ASSERT_EQ(render.log.size(), 1u);
    // Finding the prefix at position 0 means that the log line starts with it. The rest of the
    // line is not compared.
    EXPECT_EQ(render.log[0].rfind("noimage", 0), 0u);
}

// Checks the order of drawing calls for a submenu whose parent's items are hidden, then the way
// back from the child to the parent.
TEST(MarkMenuModel, DrawingFollowsVisibilityAndParents)
{
    ToolkitScope scope;
    krMarkMenu::setGestureMode(false);
    TestMenu parent;
    markAddText(parent, "P", 0);
    TestMenu* child = new TestMenu;
    markAddText(*child, "C", 4);
    parent.itemAt(0);
    // The cast is valid because the item at 0 was made by addTextItem, which creates a
    // krMarkMenuItem.
    static_cast<krMarkMenuItem*>(parent.itemAt(0))->setSubmenu(child);
    EXPECT_EQ(child->parentItem(), parent.itemAt(0));
    // setSubmenu only sets the parent item, so the parent menu and its offset are given
    // separately.
    child->setParentMenu(&parent);
    child->setParentOffset(-40.0f, 10.0f);
    parent.setItemsVisible(false);

    RecordingRender render;
    child->draw(render, true);
    // The parent is drawn first (its centre dot only), then the line to it.
    ASSERT_GE(render.log.size(), 5u);
    EXPECT_EQ(render.log[0], "translate -40 10 0 0");
    EXPECT_EQ(render.log[1], "dot");
    // Undoes the first translation, so the line and the child's own items are drawn in the child's
    // coordinates.
    EXPECT_EQ(render.log[2], "translate 40 -10 0 0");
    // Runs from the child's centre to the parent's, which is the offset set above.
    EXPECT_EQ(render.log[3], "line 0 0 -40 10");
    EXPECT_EQ(render.log.back().rfind("text C", 0), 0u);

    // In marking mode hidden items draw nothing at all.
    krMarkMenu::setGestureMode(true);
    RecordingRender hidden;
    parent.draw(hidden, true);
    EXPECT_TRUE(hidden.log.empty());

    // Points are in the child's coordinates, where the parent's centre is at (-40, 10). Being
    // exactly 25 away from it still counts as back, 25.5 does not.
    EXPECT_TRUE(child->isBackInParent(-40.0f, 10.0f + 25.0f));
    EXPECT_FALSE(child->isBackInParent(-40.0f, 10.0f + 25.5f));
}

// A list menu has no radial items: its rows start at the centre and run down and to the right.
TEST(MarkLinearMenu, ListsStackTheirItems)
{
    ToolkitScope scope;
    TestLinearMenu list;
    EXPECT_TRUE(list.isLinear());
    // With no inner radius there is no dead zone, so the first row can be hit right at the centre.
    EXPECT_EQ(list.innerRadius(), 0.0f);
    krMarkMenuItem* a = list.addListItem(ws("a"), ws(""), 1, krMarkFontSpec(), nullptr);
    // Marks the item added last, here a, so it must be called between the two items it separates.
    list.addSeparator();
    krMarkMenuItem* b = list.addListItem(ws("A longer one"), ws(""), 2, krMarkFontSpec(), nullptr);
    krMarkMenuItem* c = list.addListItem(ws("c"), ws(""), 3, krMarkFontSpec(), nullptr);
    EXPECT_TRUE(a->separatorBelow());
    EXPECT_FLOAT_EQ(a->position().y, 0.0f);
    // A step of 22 plus 2 for the separator. The next row has none and is 22 lower, at -46, and
    // another 22 give the height of 68.
    EXPECT_FLOAT_EQ(b->position().y, -24.0f);
    EXPECT_FLOAT_EQ(c->position().y, -46.0f);
    EXPECT_FLOAT_EQ(list.listHeight(), 68.0f);
    const float w = list.listWidth();
    // The widest row has twelve characters of 10 each, and the short rows are widened to match.
    EXPECT_FLOAT_EQ(w, 120.0f + 40.0f + 8.0f);
    EXPECT_FLOAT_EQ(a->width(), w);
    // A list refuses images, and the count on the next line shows that nothing was added.
    EXPECT_EQ(list.addListImageItem(ws("img:1x1"), ws("img:1x1"), ws(""), ws(""), 4, nullptr), nullptr);
    EXPECT_EQ(list.itemCount(), 3);

    // Selection is by rectangle only, top-left anchored at the centre.
    list.track(5.0f, -5.0f, false);
    EXPECT_EQ(list.hoveredItem(), a);
    list.track(5.0f, -30.0f, false);
    EXPECT_EQ(list.hoveredItem(), b);
    // Moving to another row puts the one left behind back to Normal.
    EXPECT_EQ(a->state(), krMarkItem::Normal);
    list.track(500.0f, -30.0f, false);
    // A radial menu would turn to the angle here. A list chooses nothing beside its rows.
    EXPECT_EQ(list.hoveredItem(), nullptr);
}

// First checks the distance from the list alone, with the parent out of reach, then the case where
// the parent's own items decide.
TEST(MarkLinearMenu, BackInParentAfterTenUnits)
{
    ToolkitScope scope;
    TestMenu parent;
    TestLinearMenu* list = new TestLinearMenu;
    krMarkMenuItem* opener = parent.addTextSubmenu(ws("Open"), ws(""), list, 0, krMarkFontSpec(), nullptr);
    ASSERT_NE(opener, nullptr);
    // A submenu's opener is added without an id and gets 0.
    EXPECT_EQ(opener->id(), 0);
    list->addListItem(ws("a"), ws(""), 1, krMarkFontSpec(), nullptr);
    list->addListItem(ws("b"), ws(""), 2, krMarkFontSpec(), nullptr);
    const float w = list->listWidth();
    // Without a parent menu there is nothing to go back to, whatever the distance. The same point
    // is tried again once there is one.
    EXPECT_FALSE(list->isBackInParent(w + 10.0f, -5.0f));

    list->setParentMenu(&parent);
    // The parent's centre far away: its items are nowhere near.
    list->setParentOffset(-1000.0f, 1000.0f);
    EXPECT_FALSE(list->isBackInParent(w + 10.0f, -5.0f));
    EXPECT_FALSE(list->isBackInParent(5.0f, 10.0f));
    // The margin of ten is exclusive, to the right of the list here and above its top on the next
    // line.
    EXPECT_TRUE(list->isBackInParent(w + 10.5f, -5.0f));
    EXPECT_TRUE(list->isBackInParent(5.0f, 10.5f));

    // Opened at the opener's top-right corner: resting on the opener
    // keeps the list, moving onto another parent item leaves it.
    krMarkMenuItem* north = parent.addTextItem(ws("N"), ws(""), 5, 4, krMarkFontSpec(), nullptr);
    float top, left, bottom, right;
    opener->bounds(top, left, bottom, right);
    // The offset is the parent's centre as seen from the list. A parent point (x, y) is therefore
    // (x - right, y - top) in the list's coordinates, the form used below.
    list->setParentOffset(-right, -top);
    EXPECT_FALSE(list->isBackInParent(40.0f - right, 0.0f - top));
    // isBackInParent also tracks the parent with the converted point, so the call changes which
    // item the parent has hovered.
    EXPECT_EQ(parent.hoveredItem(), opener);
    // This is the parent point (0, 30), inside north's rectangle, which spans y 20 to 40.
    EXPECT_TRUE(list->isBackInParent(0.0f - right, 30.0f - top));
    EXPECT_EQ(parent.hoveredItem(), north);
}
