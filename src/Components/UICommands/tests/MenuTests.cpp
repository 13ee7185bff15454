// Menu trees: ordering, insertion by name, cycles, searches and forwarding.
#include <gtest/gtest.h>

#include <vector>

#include "UICommands/Errors.h"
#include "UICommands/Keybinding.h"
#include "UICommands/Menu.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;

namespace {

// Without a name the item stays unnamed and can be found by pointer but not by name.
kr::Reference<Item> menuItem(double order, const char* name = nullptr)
{
    kr::Reference<Item> i(new Item);
    i->setOrderValue(order);
    if (name)
        i->setName(krString::CString(name));
    return i;
}

// Collects the children's addresses in group order, so one comparison checks count, identity and
// order together. The pointers are borrowed and count on the test's own references.
std::vector<const Element*> menuElements(const Group& g)
{
    std::vector<const Element*> out;
    for (int i = 0; i < g.getNumElements(); ++i)
        out.push_back(g.getElement(i));
    return out;
}

}  // namespace

TEST(Menus, SortedInsertion)
{
    kr::Reference<Group> g(new Group);
    kr::Reference<Item> a = menuItem(30), b = menuItem(10), c = menuItem(20);
    // The orders arrive as 30, 10, 20 and must end up as 10, 20, 30, which is b, c, a.
    g->insertItemSorted(a.get());
    g->insertItemSorted(b.get());
    g->insertItemSorted(c.get());
    EXPECT_EQ(menuElements(*g), (std::vector<const Element*>{b.get(), c.get(), a.get()}));
    // Both new items tie with c at 20. insertItemSorted goes in front of its equals and
    // appendItemSorted goes behind them, which gives before, c, after.
    kr::Reference<Item> before = menuItem(20), after = menuItem(20);
    g->insertItemSorted(before.get());
    g->appendItemSorted(after.get());
    EXPECT_EQ(menuElements(*g),
              (std::vector<const Element*>{b.get(), before.get(), c.get(), after.get(), a.get()}));
    EXPECT_EQ(c->getParent(), g.get());
    EXPECT_THROW(g->insertItemSorted(nullptr), NullError);
}

TEST(Menus, InsertionByNameAdjustsOrder)
{
    kr::Reference<Group> g(new Group);
    kr::Reference<Item> ten = menuItem(10, "ten"), seventy = menuItem(70, "seventy");
    g->appendItem(ten.get());
    g->appendItem(seventy.get());
    kr::Reference<Item> fifty = menuItem(50);
    // The item lands in front of "ten", and its order of 50 is lowered to 10 so that it does not
    // exceed the element it now precedes.
    g->insertItem(krString::CString("ten"), fifty.get());
    EXPECT_EQ(g->getElement(0), fifty.get());
    EXPECT_EQ(fifty->getOrderValue(), 10.0);
    kr::Reference<Item> last = menuItem(50);
    // Without a name the item goes to the end, and its order of 50 is raised to the 70 of the
    // element before it.
    g->appendItem(last.get());
    EXPECT_EQ(last->getOrderValue(), 70.0);
    kr::Reference<Item> afterTen = menuItem(5);
    // The item goes right behind "ten", at index 2 after fifty and ten. Its order of 5 is already
    // below the 70 that follows, so it is kept although ten has 10: inserting by name does not
    // guarantee ascending orders.
    g->appendItem(krString::CString("ten"), afterTen.get());
    EXPECT_EQ(g->getElement(2), afterTen.get());
    EXPECT_EQ(afterTen->getOrderValue(), 5.0) << "lowered only to the element it precedes";

    // An empty name and an unknown one both fail as a position that does not exist, while a null
    // item is reported as such even when the name is found. Valid indexes run from 0 to the count
    // less one, so the count itself is refused.
    kr::Reference<Item> spare = menuItem(1);
    EXPECT_THROW(g->insertItem(krString::CString(""), spare.get()), IndexError);
    EXPECT_THROW(g->insertItem(krString::CString("missing"), spare.get()), IndexError);
    EXPECT_THROW(g->insertItem(krString::CString("ten"), nullptr), NullError);
    EXPECT_THROW(g->removeItem(g->getNumElements()), IndexError);
    EXPECT_THROW(g->getElement(-1), IndexError);
}

// The tree is top, then sub, then leaf and a. The check covers more than true cycles: a is no
// group, yet top refuses it because it already sits below top, inside sub.
TEST(Menus, CyclesAreRefusedAndChangeNothing)
{
    kr::Reference<Group> top(new Group), sub(new Group), leaf(new Group);
    kr::Reference<Item> a = menuItem(1);
    top->appendItem(sub.get());
    sub->appendItem(leaf.get());
    sub->appendItem(a.get());
    // Attached after the tree is built, so a count above zero could only come from one of the
    // refused calls.
    Recorder r(top.get());
    EXPECT_THROW(top->appendItem(top.get()), CycleError);
    EXPECT_THROW(top->appendItem(a.get()), CycleError);
    EXPECT_THROW(leaf->appendItem(top.get()), CycleError);
    EXPECT_THROW(sub->appendItem(sub.get()), CycleError);
    EXPECT_EQ(top->getNumElements(), 1);
    EXPECT_EQ(leaf->getNumElements(), 0);
    EXPECT_EQ(r.count(), 0u);
}

// The path runs from the searched group down to the element, both included. The same vector is
// reused on purpose: each search must replace the earlier result, and a failed one must leave it
// empty instead of keeping old entries.
TEST(Menus, FindReturnsThePath)
{
    kr::Reference<Group> top(new Group), sub(new Group);
    kr::Reference<Item> a = menuItem(1, "a"), b = menuItem(2, "b");
    top->appendItem(a.get());
    top->appendItem(sub.get());
    sub->appendItem(b.get());
    kr::vector<Element*> path;
    top->find(b.get(), path);
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[0], top.get());
    EXPECT_EQ(path[1], sub.get());
    EXPECT_EQ(path[2], b.get());
    top->find(krString::CString("a"), path);
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(path[1], a.get());
    kr::Reference<Item> stranger = menuItem(3);
    top->find(stranger.get(), path);
    EXPECT_EQ(path.size(), 0);
    top->find(krString::CString("nobody"), path);
    EXPECT_EQ(path.size(), 0);
}

// A group takes its state from its children: an empty one is disabled, a lone separator is enough
// to enable it, and a group holding nothing but an empty subgroup is still disabled.
TEST(Menus, EnabledStates)
{
    kr::Reference<Group> g(new Group);
    EXPECT_FALSE(g->getEnabled());
    kr::Reference<Separator> s(new Separator);
    g->appendItem(s.get());
    EXPECT_TRUE(g->getEnabled());
    kr::Reference<Group> emptySub(new Group), holder(new Group);
    holder->appendItem(emptySub.get());
    EXPECT_FALSE(holder->getEnabled());
    EXPECT_TRUE(s->isSeparator());
    EXPECT_FALSE(s->isCommand());
    EXPECT_TRUE(menuItem(1)->isCommand());
}

TEST(Menus, MessagesReachTheTopGroup)
{
    kr::Reference<Group> top(new Group), sub(new Group);
    kr::Reference<Item> a = menuItem(1);
    kr::Reference<MutableLabel> label(new MutableLabel(krUITest::wide("Open")));
    a->setLabel(label.get());
    top->appendItem(sub.get());
    // Listens once sub is in place, so the first message recorded comes from adding a. That
    // happens one level down and reaches top as a Forward whose root is the Content change.
    Recorder r(top.get());
    sub->appendItem(a.get());
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.seen[0].type, Message::Forward);
    EXPECT_EQ(r.seen[0].rootType, Message::Content);

    r.clear();
    // The edit travels from the label through a and sub to top and must arrive once. The cause is
    // the direct child that passed it on, sub, while the root is the label where it began.
    label->set(krUITest::wide("Open..."));
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.seen[0].causeEntity, sub.get());
    EXPECT_EQ(r.seen[0].rootEntity, label.get());
    EXPECT_EQ(r.seen[0].rootType, Message::Label);

    // A binding's change comes through as well; setting it always sends.
    r.clear();
    // The three messages are the two setKeybinding calls, the second with the same key, and the
    // one setKey. A single connection on the key shows that setting it again did not add a second
    // listener, which would have doubled the last message.
    kr::Reference<Keybinding> key(new Keybinding(krString::CString("Ctrl+O")));
    a->setKeybinding(key.get());
    a->setKeybinding(key.get());
    key->setKey(krString::CString("Ctrl+Shift+O"));
    EXPECT_EQ(r.count(), 3u);
    EXPECT_EQ(key->messageSignal.numConnections(), 1);

    r.clear();
    // Removal sends one message and cuts the link from a to sub, so the label edit that follows no
    // longer gets through.
    sub->removeItem(0);
    EXPECT_EQ(a->getParent(), nullptr);
    label->set(krUITest::wide("gone"));
    EXPECT_EQ(r.count(), 1u) << "only the removal itself";
}

// The item outlives the group through the test's own reference, so the dying group has to clear
// the parent pointer or it would dangle.
TEST(Menus, DeadGroupLeavesNoParent)
{
    kr::Reference<Item> a = menuItem(1);
    {
        kr::Reference<Group> g(new Group);
        g->appendItem(a.get());
        EXPECT_EQ(a->getParent(), g.get());
    }
    EXPECT_EQ(a->getParent(), nullptr);
    kr::Reference<Group> first(new Group), second(new Group);
    // An item may sit in two separate groups but has one parent. When first dies it must clear the
    // pointer only if it still names first; here it names second and has to survive.
    first->appendItem(a.get());
    second->appendItem(a.get());
    first = nullptr;
    EXPECT_EQ(a->getParent(), second.get()) << "the last group to insert it is its parent";
    EXPECT_STREQ(enumName(Group::EmbeddedInParent), "EmbeddedInParent");
    // A number outside the enum throws instead of yielding some string.
    EXPECT_THROW(enumName(static_cast<Group::ELayoutPreference>(5)), ImplError);
}
