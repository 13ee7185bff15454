// Arguments, argument lists and groups.
#include <gtest/gtest.h>

#include <vector>

#include "UICommands/Arguments.h"
#include "UICommands/Errors.h"
#include "UICommands/Expression.h"
#include "UICommands/ScalarValues.h"
#include "UICommands/UIFunctions.h"
#include "UITestSupport.h"

using namespace krUI;
using krUITest::Recorder;

namespace {

// Makes an argument with the given order value, which is what addArgumentSorted compares.
kr::Reference<ArgumentItem> item(double order)
{
    kr::Reference<ArgumentItem> a(new ArgumentItem);
    a->setOrderValue(order);
    return a;
}

struct EnabledLog {
    void on(bool enabled) { seen.push_back(enabled); }
    std::vector<bool> seen;
    krRTB::SignalClient client;
};

}  // namespace

TEST(Arguments, NewArgumentDefaults)
{
    kr::Reference<ArgumentItem> a(new ArgumentItem);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(a->getState(), EArgumentState::ValidDefault);
    EXPECT_STREQ(enumName(a->getState()), "ValidDefault");
    EXPECT_EQ(a->getArgumentControlHint(), EArgumentControlHint::Default);
    EXPECT_EQ(a->getOrderValue(), 0.0);

    Recorder r(a.get());
    a->reset();
    EXPECT_EQ(a->getState(), EArgumentState::ValidDefault);
    // reset sends a Value message even though this argument has no value and its state does not
    // change.
    EXPECT_EQ(r.count(Message::Value), 1u);
    // The default state is the state that reset restores; it takes effect with the next reset.
    a->setDefaultState(EArgumentState::ValidPreset);
    a->reset();
    EXPECT_EQ(a->getState(), EArgumentState::ValidPreset);

    r.clear();
    a->setArgumentControlHint(EArgumentControlHint::Default);
    a->setArgumentControlHint(EArgumentControlHint::Slider);
    // Repeating the current hint is silent, so only the change to Slider counts.
    EXPECT_EQ(r.count(Message::State), 1u);
}

TEST(Arguments, EnabledExpressionDrivesStateAndSignal)
{
    kr::Reference<ArgumentItem> a(new ArgumentItem);
    kr::Reference<BoolValue> flag(new BoolValue(false));
    EnabledLog log;
    a->enabledSignal.connect(&log, &EnabledLog::on, log.client);
    Recorder r(a.get());
    // The false flag disables the argument as soon as it is attached. That sends one State message
    // and none for the repeated call, and enabledSignal stays silent: the signal reports changes
    // of the expression, not its attachment.
    a->setEnabledExpression(flag.get());
    a->setEnabledExpression(flag.get());
    EXPECT_EQ(r.count(Message::State), 1u);
    EXPECT_TRUE(log.seen.empty());
    EXPECT_FALSE(a->isEnabled());
    // Inverting turns the false flag into enabled. It is set back so that the change below goes
    // from disabled to enabled.
    a->setInvertEnabled(true);
    EXPECT_TRUE(a->isEnabled());
    a->setInvertEnabled(false);

    r.clear();
    flag->setValue(true);
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.seen[0].type, Message::State);
    // The single State message names the flag as its cause, so a listener can tell which
    // expression changed the argument.
    EXPECT_EQ(r.seen[0].causeEntity, flag.get());
    EXPECT_EQ(log.seen, (std::vector<bool>{true}));

    // A replaced expression is no longer heard.
    a->setEnabledExpression(nullptr);
    flag->setValue(false);
    EXPECT_EQ(log.seen.size(), 1u);
    // Without an expression an argument is enabled, even though the flag is now false.
    EXPECT_TRUE(a->isEnabled());
}

TEST(Arguments, SortedInsertionKeepsEqualOrders)
{
    kr::Reference<Arguments> list(new Arguments);
    kr::Reference<ArgumentItem> a = item(2), b = item(1), c = item(2);
    // The list grows as a(2); a, separator; b(1) goes in front; c(2) goes to the end. An equal
    // order goes behind the ones already there, so a stays ahead of c.
    list->addArgumentSorted(a.get());
    list->addSeparator();
    list->addArgumentSorted(b.get());
    list->addArgumentSorted(c.get());
    ASSERT_EQ(list->getNumArguments(), 4);
    EXPECT_EQ(list->getArgument(0), b.get());
    EXPECT_EQ(list->getArgument(1), a.get());
    // A separator takes an index of its own and reads as null, so code that walks the list must
    // test each entry.
    EXPECT_EQ(list->getArgument(2), nullptr);
    EXPECT_EQ(list->getArgument(3), c.get());
    EXPECT_THROW(list->getArgument(4), IndexError);
    EXPECT_THROW(list->addArgumentSorted(nullptr), NullError);
}

TEST(Arguments, ListsRefuseCycles)
{
    kr::Reference<Arguments> outer(new Arguments), inner(new Arguments);
    kr::Reference<GroupOfArguments> group(new GroupOfArguments(inner.get()));
    kr::Reference<ArgumentItem> a = item(0);
    inner->addArgument(a.get());
    outer->addArgument(group.get());
    Recorder r(outer.get());
    // a is already reachable through group and inner. An argument may appear only once in the
    // whole tree, so even this harmless-looking repeat is refused as a cycle.
    EXPECT_THROW(outer->addArgument(a.get()), CycleError);
    EXPECT_THROW(outer->addArgument(group.get()), CycleError);
    // A group placed inside its own list would make every walk endless.
    EXPECT_THROW(inner->addArgument(group.get()), CycleError);
    // outer already contains group, which holds inner. Putting a group of outer into inner would
    // close the loop outer, inner, outer, so the check has to look through nested lists and not
    // only at direct members.
    kr::Reference<GroupOfArguments> outerGroup(new GroupOfArguments(outer.get()));
    EXPECT_THROW(inner->addArgument(outerGroup.get()), CycleError);
    EXPECT_EQ(outer->getNumArguments(), 1);
    EXPECT_EQ(inner->getNumArguments(), 1);
    // The recorder was attached after the tree was built, so zero means that no refusal sent a
    // message or changed a list.
    EXPECT_EQ(r.count(), 0u);
    EXPECT_THROW(GroupOfArguments(nullptr), NullError);
}

TEST(Arguments, StatesResetAndForwarding)
{
    kr::Reference<Arguments> list(new Arguments);
    EXPECT_EQ(list->getState(), EArgumentState::Invalid);
    list->addSeparator();
    // Separators do not count as arguments: a list with nothing else in it is as Invalid as an
    // empty one.
    EXPECT_EQ(list->getState(), EArgumentState::Invalid);

    kr::Reference<ArgumentItem> a = item(0), b = item(0);
    kr::Reference<IntValue> v(new IntValue(3));
    a->setValue(v.get());
    // The default state takes hold only through reset, so the pair of calls puts b into ValidSet.
    b->setDefaultState(EArgumentState::ValidSet);
    b->reset();
    Recorder r(list.get());
    list->addArgument(a.get());
    list->addArgument(b.get());
    EXPECT_EQ(r.count(Message::Structure), 2u);
    // a is ValidDefault and b is ValidSet, and the list as a whole reports ValidDefault.
    EXPECT_EQ(list->getState(), EArgumentState::ValidDefault);

    r.clear();
    v->setValue(8);
    ASSERT_EQ(r.count(), 1u);
    // The change travels from the value through its argument to the list, and the message still
    // names the value as its root.
    EXPECT_EQ(r.seen[0].rootEntity, v.get());
    list->reset();
    EXPECT_EQ(v->getValue(), 3);

    r.clear();
    list->removeArgument(b.get());
    // Removing an argument that is not in the list is silently ignored, while a null one throws.
    // The separator and a remain, which makes 2.
    list->removeArgument(b.get());
    EXPECT_EQ(r.count(Message::Structure), 1u);
    EXPECT_EQ(list->getNumArguments(), 2);
    EXPECT_THROW(list->removeArgument(nullptr), NullError);
}

TEST(Arguments, GroupsAndTheirSettings)
{
    kr::Reference<Arguments> list(new Arguments);
    kr::Reference<GroupOfArguments> group(new GroupOfArguments(list.get()));
    Recorder r(group.get());
    group->setGroupOfArgumentsKind(EGroupOfArgumentsKind::Group);
    group->setGroupOfArgumentsKind(EGroupOfArgumentsKind::Page);
    group->setArgumentsControlHint(EGroupOfArgumentsControlHint::ColorWell);
    group->setNumColumns(3);
    // Four setter calls send just two messages, both Appearance, so not every setting call is
    // announced.
    EXPECT_EQ(r.count(Message::Appearance), 2u);
    EXPECT_EQ(r.count(), 2u);
    kr::Reference<ArgumentItem> a = item(0);
    list->addArgument(a.get());
    // The list sends Structure for its own change; the group's listeners receive it as Forward.
    EXPECT_EQ(r.count(Message::Forward), 1u);
    group->reset();
    EXPECT_EQ(r.count(Message::Forward), 2u) << "only the list resets, through its argument";
}

TEST(Arguments, EnumerationNames)
{
    EXPECT_STREQ(enumName(EArgumentControlHint::Switch), "Switch");
    EXPECT_STREQ(enumName(EGroupOfArgumentsKind::Collapsible), "Collapsible");
    EXPECT_STREQ(enumName(EGroupOfArgumentsControlHint::BrushControl), "BrushControl");
    EXPECT_STREQ(enumName(EEnumArgumentKind::MarkingMenu), "MarkingMenu");
    EXPECT_STREQ(enumName(EArgumentItemEvent::ItemDoubleClicked), "ItemDoubleClicked");
    EXPECT_STREQ(enumName(ValueArgument::Natural), "Natural");
    EXPECT_STREQ(enumName(ValueArgument::String), "String");
    // Casts make numbers that match no enumerator. For Format 0 is one of them, so a zeroed field
    // has no name, and enumName throws instead of returning a placeholder.
    EXPECT_THROW(enumName(static_cast<ValueArgument::Format>(0)), ImplError);
    EXPECT_THROW(enumName(static_cast<ValueArgument::Format>(6)), ImplError);
    EXPECT_THROW(enumName(static_cast<EArgumentState>(4)), ImplError);
    EXPECT_THROW(enumName(static_cast<EArgumentControlHint>(-1)), ImplError);
    EXPECT_THROW(enumName(static_cast<EEnumArgumentKind>(10)), ImplError);
}

TEST(Arguments, ValueArgumentFormats)
{
    EXPECT_THROW(ValueArgument(nullptr), NullError);
    kr::Reference<RealValue> v(new RealValue(1.0));
    kr::Reference<ValueArgument> a(new ValueArgument(v.get()));
    EXPECT_EQ(a->getDisplayFormat(), ValueArgument::Natural);
    a->setFormatReal(3);
    EXPECT_EQ(a->getDisplayFormat(), ValueArgument::Real);
    EXPECT_EQ(a->getDisplayPrecision(), 3);
    a->setFormatInt();
    EXPECT_EQ(a->getDisplayPrecision(), 0);
    kr::Reference<MutableLabel> unit(new MutableLabel(krUITest::wide("mm")));
    // Set before the recorder is attached, so that only the repeated call and the change of text
    // are measured.
    a->setUnitLabel(unit.get());
    Recorder r(a.get());
    a->setUnitLabel(unit.get());
    EXPECT_EQ(r.count(), 0u);
    unit->set(krUITest::wide("cm"));
    EXPECT_EQ(r.count(Message::Forward), 1u);
}

TEST(Arguments, FindArgumentOfValue)
{
    kr::Reference<Arguments> outer(new Arguments), inner(new Arguments);
    kr::Reference<GroupOfArguments> top(new GroupOfArguments(outer.get()));
    kr::Reference<GroupOfArguments> nested(new GroupOfArguments(inner.get()));
    kr::Reference<IntValue> v1(new IntValue(1)), v2(new IntValue(2)), other(new IntValue(3));
    kr::Reference<ArgumentItem> a1 = item(0), a2 = item(0);
    a1->setValue(v1.get());
    a2->setValue(v2.get());
    outer->addArgument(a1.get());
    outer->addSeparator();
    outer->addArgument(nested.get());
    // Added after the nested group was already in outer: the search reads the lists as they are
    // now. a2 also lies behind the separator, so the search has to step over a null entry to reach
    // it.
    inner->addArgument(a2.get());
    EXPECT_EQ(findArgumentOfValue(top.get(), v1.get()), a1.get());
    EXPECT_EQ(findArgumentOfValue(top.get(), v2.get()), a2.get());
    // A value that no argument holds gives null, and so does a null group or a null value; none of
    // them throws.
    EXPECT_EQ(findArgumentOfValue(top.get(), other.get()), nullptr);
    EXPECT_EQ(findArgumentOfValue(nullptr, v1.get()), nullptr);
    EXPECT_EQ(findArgumentOfValue(top.get(), nullptr), nullptr);
}
