/*
 * Looks up command instances in nested menu groups, lets an item borrow its appearance from a
 * command, and turns a group into a compiled menu. Compilation runs in three passes over one tree:
 * build copies the structure into nodes, embed splices embedded groups into their parents, and
 * prune removes empty groups and surplus separators. The order matters, because splicing can empty
 * a place or bring separators together, and only the last pass tidies that up. The nodes hold
 * references to the menu elements, while the groups they came from stay as they were.
 */
#include "UICommands/CommandGroup.h"

#include "Base/OS/AppOutput.h"
#include "UICommands/Commands.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"

namespace krUI {

// ---- command groups ---------------------------------------------------------

CommandGroup::CommandGroup() = default;
CommandGroup::~CommandGroup() = default;

// Elements without a name are passed over. The search descends into nested CommandGroup objects
// only, so a command inside a plain Group is not found, although build does enter such groups.
CommandInstance* CommandGroup::findFirstInstance(const krString::CString& name)
{
    for (int i = 0; i < getNumElements(); ++i) {
        Element* element = getElement(i);
        if (element->isCommand()) {
            const Name* n = element->getName();
            if (n && *n == name)
                if (CommandInstance* command = dynamic_cast<CommandInstance*>(element))
                    return command;
        }
        if (CommandGroup* group = dynamic_cast<CommandGroup*>(element))
            if (CommandInstance* found = group->findFirstInstance(name))
                return found;
    }
    return nullptr;
}

bool CommandGroup::findFirst(const CommandDefn* definition, kr::vector<Element*>& path)
{
    path.clear();
    return findItem(definition, path);
}

// Keeps path equal to the chain of groups being searched: each call appends its own group and
// takes it off again if the search fails. With A holding B and C, and the instance c inside C,
// path goes [A], [A, B], [A], [A, C], [A, C, c]. Definitions are compared by address, not by name.
bool CommandGroup::findItem(const CommandDefn* definition, kr::vector<Element*>& path)
{
    path.append(this);
    for (int i = 0; i < getNumElements(); ++i) {
        Element* element = getElement(i);
        if (CommandInstance* command = dynamic_cast<CommandInstance*>(element)) {
            if (command->getCommand() == definition) {
                path.append(command);
                return true;
            }
        } else if (CommandGroup* group = dynamic_cast<CommandGroup*>(element)) {
            if (group->findItem(definition, path))
                return true;
        }
    }
    path.eraseBack();
    return false;
}

bool CommandGroup::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Group::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "group size = %d\n", getNumElements());
    for (int i = 0; i < getNumElements(); ++i)
        getElement(i)->dump(file, indent + 2, "group element");
    return true;
}

// ---- command items ----------------------------------------------------------

CommandItem::CommandItem() = default;
CommandItem::~CommandItem() = default;

// The item's own label wins; without one, and without a command, the result is null. The tool tip
// and both icon getters follow the same rule.
const Label* CommandItem::getLabel() const
{
    const Label* own = Item::getLabel();
    if (own || !m_command)
        return own;
    return m_command->getLabel();
}

const Label* CommandItem::getToolTip() const
{
    const Label* own = Item::getToolTip();
    if (own || !m_command)
        return own;
    return m_command->getToolTip();
}

ImageFile* CommandItem::getIcon(IconState::EState state, IconMode::EMode mode)
{
    ImageFile* own = Item::getIcon(state, mode);
    if (own || !m_command)
        return own;
    return m_command->getIcon(state, mode);
}

const ImageFile* CommandItem::getIcon(IconState::EState state, IconMode::EMode mode) const
{
    const ImageFile* own = Item::getIcon(state, mode);
    if (own || !m_command)
        return own;
    // The reference yields a non-const pointer, so the cast is needed to choose the const overload
    // of getIcon.
    return static_cast<const CommandInstance*>(m_command.get())->getIcon(state, mode);
}

// ---- compiled menus ---------------------------------------------------------

CompiledCommandNode::CompiledCommandNode(Element* element) : m_element(element)
{
    // isGroup, isCommand and isSeparator use the element unchecked, so a node must never exist
    // without one.
    if (!element)
        throw NullError();
}

CompiledCommandNode::~CompiledCommandNode() = default;

void CompiledCommandNode::debugui(int level)
{
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().debug;
    if (isCommand()) {
        const Label* label = m_element->getLabel();
        out(level, "Menu item: %s\n", label ? label->asMultibyte() : "");
    } else if (isSeparator()) {
        out(level, "Menu item: ------------\n");
    }
}

CompiledCommandGroup::CompiledCommandGroup(Element* element) : CompiledCommandNode(element) {}
CompiledCommandGroup::~CompiledCommandGroup() = default;

CompiledCommandNode* CompiledCommandGroup::getItem(int index)
{
    if (index < 0 || index >= m_items.size())
        throw IndexError();
    return m_items[index].get();
}

const CompiledCommandNode* CompiledCommandGroup::getItem(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw IndexError();
    return m_items[index].get();
}

void CompiledCommandGroup::addItem(CompiledCommandNode* node)
{
    if (!node)
        throw NullError();
    m_items.append(kr::Reference<CompiledCommandNode>(node));
}

void CompiledCommandGroup::eraseItem(int index)
{
    if (index < 0 || index >= m_items.size())
        throw IndexError();
    m_items.erase(m_items.begin() + index);
}

// Inserts the inner items in front of the group and then erases the group, which has moved right
// by their number. For [A, G, B] with G = [x, y] and index 1, the list becomes [A, x, G, B], then
// [A, x, y, G, B], and erasing position 1 + 2 = 3 leaves [A, x, y, B]. An empty group simply
// disappears. A node that is no group raises ImplError.
void CompiledCommandGroup::embedGroup(int index)
{
    kr::Reference<CompiledCommandGroup> inner(dynamic_cast<CompiledCommandGroup*>(getItem(index)));
    if (!inner)
        throw ImplError();
    for (int i = 0; i < inner->m_items.size(); ++i)
        m_items.insert(m_items.begin() + index + i, inner->m_items[i]);
    m_items.erase(m_items.begin() + index + inner->m_items.size());
}

// The two indent steps taken here are both undone at the end, so nested groups move further right
// and the caller's indent is restored.
void CompiledCommandGroup::debugui(int level)
{
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().debug;
    out.increaseIndentLevel();
    const Label* label = getElement()->getLabel();
    out(1, "Menu implementation with %d items: %s\n", static_cast<int>(m_items.size()),
        label ? label->asMultibyte() : "");
    out.increaseIndentLevel();
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->debugui(level);
    out.decreaseIndentLevel();
    out.decreaseIndentLevel();
}

namespace {

// Elements that are neither group, command nor separator get no node. The nested result is a
// temporary that lives until addItem has taken its own reference.
kr::Reference<CompiledCommandGroup> build(Group* group)
{
    kr::Reference<CompiledCommandGroup> compiled(new CompiledCommandGroup(group));
    for (int i = 0; i < group->getNumElements(); ++i) {
        Element* element = group->getElement(i);
        if (element->isGroup()) {
            if (Group* inner = dynamic_cast<Group*>(element))
                compiled->addItem(build(inner).get());
        } else if (element->isCommand() || element->isSeparator()) {
            kr::Reference<CompiledCommandNode> node(new CompiledCommandNode(element));
            compiled->addItem(node.get());
        }
    }
    return compiled;
}

void embed(CompiledCommandGroup* compiled)
{
    // Running backwards keeps the positions still to be visited valid, since a splice at i shifts
    // only entries after it. Inner groups are flattened first, so a chain of embedded groups
    // collapses fully into the outermost one.
    for (int i = compiled->getNumItems() - 1; i >= 0; --i) {
        CompiledCommandGroup* inner = dynamic_cast<CompiledCommandGroup*>(compiled->getItem(i));
        if (!inner)
            continue;
        embed(inner);
        const Group* element = dynamic_cast<const Group*>(inner->getElement());
        if (element && element->getLayoutPreference() == Group::EmbeddedInParent)
            compiled->embedGroup(i);
    }
}

// Inner groups are pruned before their size is tested, so a group left empty by its own pruning
// goes too. For [S, a, S, S, E], with S a separator and E an empty group, E goes first, then the
// leading S; the double S shrinks to one and that one is dropped from the end, leaving [a].
void prune(CompiledCommandGroup* compiled)
{
    for (int i = compiled->getNumItems() - 1; i >= 0; --i) {
        if (CompiledCommandGroup* inner = dynamic_cast<CompiledCommandGroup*>(compiled->getItem(i))) {
            prune(inner);
            if (inner->getNumItems() == 0)
                compiled->eraseItem(i);
        }
    }
    while (compiled->getNumItems() > 0 && compiled->getItem(0)->isSeparator())
        compiled->eraseItem(0);
    for (int i = compiled->getNumItems() - 2; i >= 0; --i)
        if (compiled->getItem(i)->isSeparator() && compiled->getItem(i + 1)->isSeparator())
            compiled->eraseItem(i + 1);
    while (compiled->getNumItems() > 0 && compiled->getItem(compiled->getNumItems() - 1)->isSeparator())
        compiled->eraseItem(compiled->getNumItems() - 1);
}

}  // namespace

// The result is a snapshot: elements added to the group later appear only after compiling again.
kr::Reference<CompiledCommandGroup> compileCommandGroup(CommandGroup* group)
{
    if (!group)
        throw NullError();
    kr::Reference<CompiledCommandGroup> compiled = build(group);
    embed(compiled.get());
    prune(compiled.get());
    return compiled;
}

}  // namespace krUI
