// Command definitions, command instances with their per-document states,
// command groups and compiled menus.
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "UICommands/Expression.h"
#include "UICommands/ScalarValues.h"

using namespace krUI;
using namespace krUITest;

namespace {

// Overrides no handler, so the tests using it see the base class's default behaviour.
class PlainTool : public ContinuousCommandDefn {
public:
    explicit PlainTool(const char* name) : ContinuousCommandDefn(krString::CString(name)) {}
};

class PlainAction : public MomentaryCommandDefn {
public:
    explicit PlainAction(const char* name) : MomentaryCommandDefn(krString::CString(name)) {}
};

// Counts the calls that reach the state, which shows that attaching it runs init and that the
// command's default start handler passes on to it.
class CountingState : public ContinuousCommandState {
public:
    explicit CountingState(const CallInfo& call) : ContinuousCommandState(call) {}
    void init() override { inits++; }
    void start(CallInfo&) override { starts++; }
    int inits = 0;
    int starts = 0;
};

// evaluate only reads the flag. Tests call update after changing it so that the new result takes
// effect and observers are told.
class FlagCondition : public Condition {
public:
    bool evaluate() override { return flag; }
    bool flag = true;
};

class ConditionTool : public ContinuousCommandDefn {
public:
    ConditionTool() : ContinuousCommandDefn(krString::CString("conditional")) {}
    // Keeps hold of the condition handed to the definition, so the test can flip its flag later.
    kr::Reference<FlagCondition> made;

protected:
    // Called through setCommandEnabledCondition. The condition is updated before it is returned,
    // so it already has a result when the definition first reads it.
    kr::Reference<NumericValue> createCondition() override
    {
        made = new FlagCondition;
        made->update();
        return kr::Reference<NumericValue>(made.get());
    }
};

kr::Reference<CommandInstance> instanceOf(CommandDefn* d)
{
    return kr::Reference<CommandInstance>(new CommandInstance(d));
}

}  // namespace

TEST(CommandDefinitions, DefaultsNamesAndFlags)
{
    kr::Reference<PlainAction> action(new PlainAction("undo"));
    EXPECT_TRUE(action->getDoesStateChange());
    EXPECT_EQ(action->getForceCommand(), nullptr);
    EXPECT_TRUE(action->isMomentary());
    EXPECT_FALSE(action->isTool());
    kr::Reference<PlainTool> tool(new PlainTool("pen"));
    EXPECT_TRUE(tool->getCompressMotionEvents());
    EXPECT_FALSE(tool->getAllMotionEvents());
    EXPECT_FALSE(tool->actsLikeMomentary());
    EXPECT_TRUE(tool->isTool());
    // A name is required in every form: an empty string, an empty Name object and a null pointer
    // are all refused with the same error.
    EXPECT_THROW(PlainTool(""), NullError);
    kr::Reference<Name> empty(new Name());
    // Gives access to the constructor that takes a Name, which the plain classes above do not pass
    // on.
    struct Named : MomentaryCommandDefn {
        explicit Named(Name* n) : MomentaryCommandDefn(n) {}
    };
    EXPECT_THROW(Named(empty.get()), NullError);
    EXPECT_THROW(Named(nullptr), NullError);

    kr::Reference<CommandInstance> toolInstance = instanceOf(tool.get());
    action->setForceCommand(toolInstance.get());
    EXPECT_EQ(action->getForceCommand(), toolInstance.get());
    // Null is refused, so a force command cannot be removed this way.
    EXPECT_THROW(action->setForceCommand(nullptr), NullError);
    kr::Reference<PlainTool> peek(new PlainTool("peek"));
    peek->setActsLikeMomentary(true);
    kr::Reference<CommandInstance> peekInstance = instanceOf(peek.get());
    // A tool that acts like a momentary command does not stay selected and so cannot serve as the
    // command to force. The earlier choice survives the failed call.
    EXPECT_THROW(action->setForceCommand(peekInstance.get()), ImplError);
    EXPECT_EQ(action->getForceCommand(), toolInstance.get());
}

TEST(CommandDefinitions, EnabledFollowsItsExpression)
{
    kr::Reference<ConditionTool> tool(new ConditionTool);
    // Without a condition a definition counts as enabled.
    EXPECT_TRUE(tool->getEnabled());
    tool->setCommandEnabledCondition();
    ASSERT_TRUE(tool->made);
    // Attached after the condition is installed, so the single message counted below comes from
    // the flag change alone.
    Recorder r(tool.get());
    tool->made->flag = false;
    tool->made->update();
    EXPECT_FALSE(tool->getEnabled());
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.seen[0].type, Message::Appearance);
    kr::Reference<CommandInstance> instance = instanceOf(tool.get());
    EXPECT_FALSE(instance->getEnabled()) << "a disabled definition disables its instances";
}

// An instance answers with its definition's name and label until it is given its own.
TEST(CommandInstances, FallBackOnTheirDefinition)
{
    kr::Reference<PlainTool> tool(new PlainTool("pen"));
    kr::Reference<Label> label(new Label(wide("Pen")));
    tool->setLabel(label.get());
    kr::Reference<CommandInstance> a = instanceOf(tool.get()), b = instanceOf(tool.get());
    EXPECT_STREQ(a->nameAsChar(), "pen");
    EXPECT_EQ(a->getLabel(), label.get());
    kr::Reference<Label> own(new Label(wide("Fine pen")));
    a->setLabel(own.get());
    EXPECT_EQ(a->getLabel(), own.get());
    // The label set on one instance stays with it; its sibling still shows the definition's.
    EXPECT_EQ(b->getLabel(), label.get());
    EXPECT_TRUE(a->getChecked());
    EXPECT_THROW(CommandInstance(nullptr), NullError);

    Recorder r(a.get());
    a->setSelected(true);
    // Repeating the same state sends nothing, so the two calls make one message.
    a->setSelected(true);
    EXPECT_EQ(r.count(Message::Appearance), 1u);
    r.clear();
    a->setVisible(false);
    // Kept to show that later changes go into the same expression object. Code that holds on to
    // the pointer therefore sees the new visibility without asking for it again.
    NumericValue* visibility = a->getVisibilityExpression();
    ASSERT_NE(visibility, nullptr);
    EXPECT_FALSE(visibility->evalBool());
    a->setVisible(true);
    EXPECT_EQ(a->getVisibilityExpression(), visibility) << "the same flag changes";
    EXPECT_TRUE(visibility->evalBool());
    // One message for hiding and one for showing.
    EXPECT_EQ(r.count(Message::Appearance), 2u);

    kr::Reference<BoolValue> exclusive(new BoolValue(true));
    a->setGroupExclusiveExpression(exclusive.get());
    // Exclusiveness means something only within a named group, so the expression is held back
    // until a group name is set.
    EXPECT_EQ(a->getGroupExclusiveExpression(), nullptr);
    a->setGroupedName(krString::CString("brushes"));
    EXPECT_EQ(a->getGroupExclusiveExpression(), exclusive.get());
}

// Values are keyed by name. A second value called "size" is a duplicate even though it is another
// object.
TEST(CommandInstances, Values)
{
    kr::Reference<PlainTool> tool(new PlainTool("pen"));
    kr::Reference<CommandInstance> a = instanceOf(tool.get());
    kr::Reference<IntValue> size(new IntValue(3)), otherSize(new IntValue(4));
    size->setName(krString::CString("size"));
    otherSize->setName(krString::CString("size"));
    a->addValue(size.get());
    EXPECT_THROW(a->addValue(otherSize.get()), DuplicateError);
    EXPECT_EQ(a->getValue(krString::CString("size")), size.get());
    int n = 0;
    for (CommandInstanceValueIterator it(a.get()); it.valid(); it.next())
        n += it.get() == size.get();
    EXPECT_EQ(n, 1);
    // The object passed was never added, but its name matches, so the stored one is removed.
    EXPECT_TRUE(a->removeValue(otherSize.get())) << "by name";
    EXPECT_EQ(a->getNumValues(), 0);
    // A null value is simply not found, while an iterator over a null instance throws.
    EXPECT_FALSE(a->removeValue(nullptr));
    EXPECT_THROW(CommandInstanceValueIterator(nullptr), NullError);
}

TEST(CommandInstances, StatesPerDocumentInstance)
{
    Host host;
    kr::Reference<PlainTool> tool(new PlainTool("pen"));
    kr::Reference<CommandInstance> pen = instanceOf(tool.get());
    // The state takes both its document instance and its command instance from this call.
    CallInfo call(nullptr, nullptr, host.instance.get(), pen.get());
    kr::Reference<CommandInstanceState> plain(new CommandInstanceState(call));
    // A continuous command needs a ContinuousCommandState; the plain base class is turned down.
    EXPECT_THROW(pen->setInstanceState(plain.get()), ImplError);
    kr::Reference<CountingState> state(new CountingState(call));
    pen->setInstanceState(state.get());
    // Attaching runs init once and ties the state to the command instance.
    EXPECT_EQ(state->inits, 1);
    EXPECT_EQ(state->getCommandInstance(), pen.get());
    EXPECT_EQ(pen->getInstanceState(host.instance.get()), state.get());
    EXPECT_EQ(state->getContinuousCommand(), tool.get());

    // The default handlers go to the state of the call's instance, and the
    // started flag lives there.
    host.controller().select(host.window, pen.get());
    EXPECT_EQ(state->starts, 1);
    // The tool is deselected before its state is taken away.
    host.controller().select(host.window, nullptr);

    pen->clearInstanceState(host.instance.get());
    EXPECT_EQ(pen->getInstanceState(host.instance.get()), nullptr);
    // The test's own reference keeps the state alive, but it is detached: it has no command
    // instance, and asking for its continuous command throws.
    EXPECT_EQ(state->getCommandInstance(), nullptr);
    EXPECT_THROW(state->getContinuousCommand(), ImplError);
    EXPECT_EQ(pen->getNumStateItems(), 1) << "an emptied item stays";
    EXPECT_THROW(pen->clearInstanceState(nullptr), NullError);
    // A state belongs to one document instance, so a call without any cannot create one.
    EXPECT_THROW(CommandInstanceState(CallInfo(nullptr, nullptr, nullptr, nullptr)), NullError);
}

TEST(CommandInstances, StateOfADeadInstanceIsDropped)
{
    // Built by hand and not with Host, because here the document instance has to die while the
    // document lives on.
    kr::Reference<Application> app(new Application);
    kr::Reference<Document> doc(new Document(app.get()));
    kr::Reference<PlainTool> tool(new PlainTool("pen"));
    kr::Reference<CommandInstance> pen = instanceOf(tool.get());
    // Declared outside the block so that the state outlives the document instance and can be
    // examined afterwards.
    kr::Reference<CountingState> state;
    {
        kr::Reference<DocumentInstance> first(new DocumentInstance(doc.get()));
        state = new CountingState(CallInfo(nullptr, nullptr, first.get(), pen.get()));
        pen->setInstanceState(state.get());
        // Takes the instance out of the document. The local reference goes at the end of the
        // block.
        doc->removeInstance(first.get());
    }
    // Here the whole item disappears, whereas clearInstanceState leaves an emptied one behind.
    EXPECT_EQ(pen->getNumStateItems(), 0);
    EXPECT_EQ(state->getCommandInstance(), nullptr);
    // A new instance, possibly at the freed address, starts without state.
    kr::Reference<DocumentInstance> second(new DocumentInstance(doc.get()));
    EXPECT_EQ(pen->getInstanceState(second.get()), nullptr);
}

TEST(CommandGroups, SearchByNameAndDefinition)
{
    kr::Reference<PlainTool> pen(new PlainTool("pen")), brush(new PlainTool("brush"));
    kr::Reference<CommandInstance> penInstance = instanceOf(pen.get()), brushInstance = instanceOf(brush.get());
    kr::Reference<CommandGroup> top(new CommandGroup), tools(new CommandGroup);
    kr::Reference<Separator> sep(new Separator);
    // A separator comes first, so the search has to pass over an item that is no command and no
    // group.
    top->appendItem(sep.get());
    top->appendItem(tools.get());
    tools->appendItem(penInstance.get());
    tools->appendItem(brushInstance.get());
    // The command sits one level down, so this also shows that nested groups are searched.
    EXPECT_EQ(top->findFirstInstance(krString::CString("brush")), brushInstance.get());
    EXPECT_EQ(top->findFirstInstance(krString::CString("nothing")), nullptr);
    kr::vector<Element*> path;
    EXPECT_TRUE(top->findFirst(brush.get(), path));
    // The path runs from the searched group to the instance found: top, tools, brush instance.
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[1], tools.get());
    kr::Reference<PlainTool> stranger(new PlainTool("stranger"));
    EXPECT_FALSE(top->findFirst(stranger.get(), path));
    // A failed search empties the path, so entries from the earlier success cannot be mistaken for
    // a result.
    EXPECT_EQ(path.size(), 0);

    kr::Reference<CommandItem> item(new CommandItem);
    kr::Reference<Label> label(new Label(wide("Brush")));
    brushInstance->setLabel(label.get());
    // An item without a command has no label to fall back on; once it has one, it shows the
    // command's.
    EXPECT_EQ(item->getLabel(), nullptr);
    item->setCommand(brushInstance.get());
    EXPECT_EQ(item->getLabel(), label.get());
}

TEST(CompiledMenus, SeparatorsEmbeddingAndEmptyGroups)
{
    kr::Reference<PlainAction> a(new PlainAction("a")), b(new PlainAction("b")), c(new PlainAction("c"));
    kr::Reference<CommandInstance> ia = instanceOf(a.get()), ib = instanceOf(b.get()), ic = instanceOf(c.get());
    // Makes a new separator on each call, so no two positions share one object.
    auto sep = [] { return kr::Reference<Separator>(new Separator); };

    // sep, cmd, sep, sep, cmd, sep -> cmd, sep, cmd
    kr::Reference<CommandGroup> flat(new CommandGroup);
    flat->appendItem(sep().get());
    flat->appendItem(ia.get());
    flat->appendItem(sep().get());
    flat->appendItem(sep().get());
    flat->appendItem(ib.get());
    flat->appendItem(sep().get());
    // Leading and trailing separators go and neighbouring ones merge, which leaves three of the
    // six items.
    kr::Reference<CompiledCommandGroup> compiled = compileCommandGroup(flat.get());
    ASSERT_EQ(compiled->getNumItems(), 3);
    EXPECT_EQ(compiled->getItem(0)->getElement(), ia.get());
    EXPECT_TRUE(compiled->getItem(1)->isSeparator());
    EXPECT_EQ(compiled->getItem(2)->getElement(), ib.get());

    // An embedded group is flattened before pruning, so separators meeting
    // across its border merge; all-separator and empty groups vanish.
    kr::Reference<CommandGroup> top(new CommandGroup), embedded(new CommandGroup), seps(new CommandGroup),
        empty(new CommandGroup), holder(new CommandGroup);
    // Marks the group to be merged into its parent, where its items stand in line with the others
    // and not in a submenu.
    embedded->setLayoutPreference(Group::EmbeddedInParent);
    embedded->appendItem(sep().get());
    embedded->appendItem(ic.get());
    seps->appendItem(sep().get());
    seps->appendItem(sep().get());
    // The holder's only item is an empty group. It vanishes too, so emptiness has to be judged
    // after the inner groups have been dropped.
    holder->appendItem(empty.get());
    top->appendItem(ia.get());
    top->appendItem(sep().get());
    top->appendItem(embedded.get());
    top->appendItem(seps.get());
    top->appendItem(holder.get());
    compiled = compileCommandGroup(top.get());
    // Flattening gives a, sep, sep, c, followed by two groups with nothing to show. The separators
    // merge and the groups disappear, leaving a, sep, c.
    ASSERT_EQ(compiled->getNumItems(), 3);
    EXPECT_EQ(compiled->getItem(0)->getElement(), ia.get());
    EXPECT_TRUE(compiled->getItem(1)->isSeparator());
    EXPECT_EQ(compiled->getItem(2)->getElement(), ic.get());
    // With three items the last valid index is 2.
    EXPECT_THROW(compiled->getItem(3), IndexError);
    EXPECT_THROW(CompiledCommandNode(nullptr), NullError);
    // Only run to see that it gets through a compiled menu; its output is not checked.
    compiled->debugui(1);
}
