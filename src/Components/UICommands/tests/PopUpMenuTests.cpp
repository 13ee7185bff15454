// Command groups shown as marking menus.
#include <gtest/gtest.h>

#include "MarkTestToolkit.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/Names.h"
#include "UICommands/PopUpMenu.h"
#include "UICommands/ScalarValues.h"
#include "UITestSupport.h"

using namespace krUI;
using krMarkTest::ToolkitScope;
using krUITest::wide;

namespace {

// The name serves as both command name and label. In a radial group the order also picks the
// compass place, where 1 is North.
kr::Reference<CommandInstance> popUpCommand(const char* name, double order)
{
    kr::Reference<CommandInstance> c(new CommandInstance(new MomentaryCommandDefn(krString::CString(name))));
    c->setLabel(new Label(wide(name)));
    c->setOrderValue(order);
    return c;
}

}  // namespace

TEST(PopUpMenu, RadialGroupsUseCompassOrders)
{
    ToolkitScope scope;
    kr::Reference<CommandGroup> group(new CommandGroup);
    group->setLayoutPreference(Group::Radial);
    kr::vector<kr::Reference<CommandInstance>> commands;
    for (int order = 1; order <= 8; ++order) {
        char name[16];
        std::snprintf(name, sizeof name, "c%d", order);
        commands.push_back(popUpCommand(name, order));
        group->appendItem(commands.back().get());
    }
    // Order 50 is no compass place, so this command gets no entry: nine are appended and eight are
    // shown.
    kr::Reference<CommandInstance> unplaced = popUpCommand("unplaced", 50.0);
    group->appendItem(unplaced.get());

    kr::Reference<PopUpMenu> popUp(new PopUpMenu(group.get()));
    EXPECT_TRUE(popUp->isRadial());
    krMarkMenu* menu = popUp->getMarkMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->itemRadius(), 35.0f);
    ASSERT_EQ(menu->itemCount(), 8);
    // The eight places go clockwise from North, while directions count sixteen steps the other way
    // from East at 0. Order n therefore maps to 6 - 2n, modulo 16: 1 gives 4, 3 gives 0, and 4
    // gives -2, which wraps to 14.
    const int directions[8] = {4, 2, 0, 14, 12, 10, 8, 6};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(menu->itemAt(i)->position().direction, directions[i]) << i;
        // The id is the entry's index, and the data pointer leads back to the command, so a chosen
        // entry can be traced to what it stands for.
        EXPECT_EQ(menu->itemAt(i)->id(), i);
        EXPECT_EQ(menu->itemAt(i)->data(), commands[i].get());
    }
    EXPECT_GT(popUp->getSize()[0], 0.0);
    EXPECT_GT(popUp->getSize()[1], 0.0);

    // The chosen entry's command comes back; nothing chosen is null.
    krMarkTest::settings().choose = 2;
    EXPECT_EQ(popUp->show(100.0, 100.0), commands[2].get());
    krMarkTest::settings().choose = -1;
    EXPECT_EQ(popUp->show(krLinear::Point2(1.0, 2.0)), nullptr);
    EXPECT_EQ(krMarkTest::settings().popups, 2);
}

TEST(PopUpMenu, SubgroupsCutRadialMenusAndCascadeInLists)
{
    ToolkitScope scope;
    kr::Reference<CommandInstance> a = popUpCommand("a", 1.0), b = popUpCommand("b", 3.0),
                                   c = popUpCommand("c", 5.0);
    kr::Reference<CommandGroup> sub(new CommandGroup);
    sub->setLabel(new Label(wide("More")));
    sub->appendItem(c.get());

    kr::Reference<CommandGroup> radial(new CommandGroup);
    radial->setLayoutPreference(Group::Radial);
    radial->appendItem(a.get());
    radial->appendItem(sub.get());
    radial->appendItem(b.get());
    kr::Reference<PopUpMenu> radialPopUp(new PopUpMenu(radial.get()));
    // Only a is left: the radial menu ends at the first subgroup, so b is missing too, although
    // its order 3 is a valid place.
    EXPECT_EQ(radialPopUp->getMarkMenu()->itemCount(), 1);

    kr::Reference<CommandGroup> list(new CommandGroup);
    // Four children give three entries, because the separator becomes a flag on the entry above
    // it. The subgroup turns into the entry "More" at index 1 with a submenu of its own.
    list->appendItem(a.get());
    list->appendItem(new Separator);
    list->appendItem(sub.get());
    list->appendItem(b.get());
    kr::Reference<PopUpMenu> listPopUp(new PopUpMenu(list.get()));
    EXPECT_FALSE(listPopUp->isRadial());
    krMarkMenu* menu = listPopUp->getMarkMenu();
    ASSERT_TRUE(menu->isLinear());
    ASSERT_EQ(menu->itemCount(), 3);
    krMarkMenuItem* first = static_cast<krMarkMenuItem*>(menu->itemAt(0));
    EXPECT_TRUE(first->separatorBelow());
    krMarkMenuItem* cascade = static_cast<krMarkMenuItem*>(menu->itemAt(1));
    EXPECT_TRUE(cascade->label() == wide("More"));
    ASSERT_NE(cascade->submenu(), nullptr);
    // The subgroup never asked for a layout, and its submenu comes out as a list as well.
    EXPECT_TRUE(cascade->submenu()->isLinear());
    EXPECT_EQ(cascade->submenu()->itemCount(), 1);
    EXPECT_EQ(cascade->submenu()->itemAt(0)->data(), c.get());

    // Without a group there is no menu to build, and show and getSize must cope with that: null
    // for the choice and 0 for the width.
    kr::Reference<PopUpMenu> empty(new PopUpMenu(nullptr));
    EXPECT_EQ(empty->getMarkMenu(), nullptr);
    EXPECT_EQ(empty->show(0.0, 0.0), nullptr);
    EXPECT_EQ(empty->getSize()[0], 0.0);
}

TEST(PopUpMenu, ContentRebuildsAndExpressionsUpdateInPlace)
{
    ToolkitScope scope;
    kr::Reference<CommandInstance> a = popUpCommand("a", 1.0);
    kr::Reference<BoolValue> checked(new BoolValue(true)), enabled(new BoolValue(false));
    a->setCheckedExpression(checked.get());
    a->setEnabledExpression(enabled.get());
    kr::Reference<CommandGroup> group(new CommandGroup);
    group->setLayoutPreference(Group::Radial);
    group->appendItem(a.get());
    // Counted once the command holds its expressions but before the pop-up exists, so the later
    // differences are the pop-up's own connections.
    const int checkedBefore = checked->messageSignal.numConnections();
    const int enabledBefore = enabled->messageSignal.numConnections();

    kr::Reference<PopUpMenu> popUp(new PopUpMenu(group.get()));
    // This raw pointer belongs to the current menu. It may be used while that menu is kept, but
    // not after the content changes below, which build a new one.
    krMarkMenuItem* entry = static_cast<krMarkMenuItem*>(popUp->getMarkMenu()->itemAt(0));
    EXPECT_TRUE(entry->checkable());
    EXPECT_TRUE(entry->checked());
    EXPECT_EQ(entry->state(), krMarkItem::Disabled);
    // The tag marks this particular menu. A rebuilt one starts at 0, so reading 77 later proves
    // that the entries were updated in place.
    popUp->getMarkMenu()->setTag(77);

    // The same entry must follow both expressions, going from checked and disabled to unchecked
    // and normal, without a new menu.
    checked->setValue(false);
    enabled->setValue(true);
    EXPECT_EQ(popUp->getMarkMenu()->getTag(), 77);
    EXPECT_FALSE(entry->checked());
    EXPECT_EQ(entry->state(), krMarkItem::Normal);

    // A new label is not new content.
    a->setLabel(new Label(wide("renamed")));
    EXPECT_EQ(popUp->getMarkMenu()->getTag(), 77);

    // New content rebuilds, and every rebuild listens once per expression.
    for (int i = 0; i < 3; ++i) {
        kr::Reference<CommandInstance> extra = popUpCommand("extra", 3.0);
        group->appendItem(extra.get());
        group->removeItem(group->getNumElements() - 1);
    }
    EXPECT_EQ(popUp->getMarkMenu()->getTag(), 0);
    EXPECT_EQ(popUp->getMarkMenu()->itemCount(), 1);
    // Still one connection more than before the pop-up, after all the rebuilds. If a rebuild kept
    // its old connections, the number would grow with each pass.
    EXPECT_EQ(checked->messageSignal.numConnections(), checkedBefore + 1);
    EXPECT_EQ(enabled->messageSignal.numConnections(), enabledBefore + 1);
    // Dropping the last reference must also drop the connection, or the expression would go on
    // calling a dead pop-up.
    popUp = nullptr;
    EXPECT_EQ(checked->messageSignal.numConnections(), checkedBefore);
}

TEST(PopUpMenu, IconsBecomeImageEntries)
{
    ToolkitScope scope;
    kr::Reference<CommandInstance> a = popUpCommand("a", 1.0);
    a->setIcon(new ImageFile(new Filename(wide("img:20x20"))), IconState::Normal);
    // The suffix makes this path differ from the normal one, while the test toolkit still loads it
    // as a 20 by 20 image.
    a->setIcon(new ImageFile(new Filename(wide("img:20x20?disabled"))), IconState::Disabled);
    kr::Reference<CommandGroup> group(new CommandGroup);
    group->setLayoutPreference(Group::Radial);
    group->appendItem(a.get());
    kr::Reference<PopUpMenu> popUp(new PopUpMenu(group.get()));
    // The entry's type is what is being tested, so the cast is checked: an entry of another kind
    // gives null and stops the test here.
    krMarkImageItem* entry = dynamic_cast<krMarkImageItem*>(popUp->getMarkMenu()->itemAt(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->path(1) == wide("img:20x20"));
    EXPECT_TRUE(entry->path(2) == wide("img:20x20?disabled"));
    EXPECT_EQ(entry->data(), a.get());
}

TEST(PopUpMenu, CompassNames)
{
    // Full names and abbreviations are both known and case matters: "north" is not found. Places
    // start at 1, which leaves 0 free to mean no match.
    EXPECT_EQ(PopUpMenu::getCompassPosition(wide("North")), 1.0);
    EXPECT_EQ(PopUpMenu::getCompassPosition(wide("NW")), 8.0);
    EXPECT_EQ(PopUpMenu::getCompassPosition(wide("north")), 0.0);
    EXPECT_EQ(PopUpMenu::getCompassPosition(wide("")), 0.0);
    // Starts with text in it, so a position without a name has to clear the string, not just leave
    // it alone.
    krString::IString name(wide("stale"));
    PopUpMenu::getCompassPositionName(3.0, name);
    EXPECT_TRUE(name == wide("East"));
    // 2.5 lies between two places and is not rounded to either, while 4 + 1e-13 is close enough to
    // count as 4.
    PopUpMenu::getCompassPositionName(2.5, name);
    EXPECT_TRUE(name.isEmpty());
    PopUpMenu::getCompassPositionName(4.0 + 1e-13, name);
    EXPECT_TRUE(name == wide("Southeast"));
}
