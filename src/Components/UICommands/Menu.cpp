/*
 * Builds and searches a tree of menu elements: a group holds its children by counted reference,
 * and a child points back with a plain pointer. Every way of adding ends in insertItem(int), which
 * refuses cycles, adjusts the order value, links parent and signal, then sends Content. Searches
 * and the enabled state recurse through nested groups. Each dump override lets its base write
 * first and stops if that returns false.
 */
#include "UICommands/Menu.h"

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Keybinding.h"
#include "UICommands/Names.h"

namespace krUI {

// ---- element ----------------------------------------------------------------

Element::Element() : m_parent(nullptr), m_orderValue(50.0) {}
Element::~Element() = default;

bool Element::isItem() const
{
    return false;
}

bool Element::isSeparator() const
{
    return false;
}

bool Element::isGroup() const
{
    return false;
}

bool Element::isCommand() const
{
    // Asks the virtual isItem, so an Item counts as a command without overriding this.
    return isItem();
}

void Element::setKeybinding(Keybinding* binding)
{
    assignSubscribed(m_keybinding, binding, static_cast<Entity*>(this), &Entity::forwardMessage);
    Message m(this, Message::Binding);
    sendMessage(m);
}

void Element::orderItemAfter(const Element* reference, Element* element)
{
    if (element->m_orderValue < reference->m_orderValue)
        element->m_orderValue = reference->m_orderValue;
}

void Element::orderItemBefore(const Element* reference, Element* element)
{
    if (element->m_orderValue > reference->m_orderValue)
        element->m_orderValue = reference->m_orderValue;
}

bool Element::dump(DumpFile& file, int indent, const char* label) const
{
    if (!DecoratedEntity::dump(file, indent, label))
        return false;
    if (m_keybinding)
        m_keybinding->dump(file, indent + 1, "keybinding");
    file.printf(indent + 1, "order = %f\n", m_orderValue);
    return true;
}

// ---- item and separator -----------------------------------------------------

Item::Item() : m_priority(50.0) {}
Item::~Item() = default;

bool Item::isItem() const
{
    return true;
}

bool Item::getEnabled() const
{
    return true;
}

bool Item::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Element::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "priority = %f\n", m_priority);
    return true;
}

Separator::Separator() = default;
Separator::~Separator() = default;

bool Separator::isSeparator() const
{
    return true;
}

// A group whose single element is a separator therefore counts as enabled.
bool Separator::getEnabled() const
{
    return true;
}

bool Separator::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Element::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "separator ------------------------------\n");
    return true;
}

// ---- group ------------------------------------------------------------------

const char* enumName(Group::ELayoutPreference layout)
{
    switch (layout) {
    case Group::NoPreference: return "NoPreference";
    case Group::List: return "List";
    case Group::Matrix: return "Matrix";
    case Group::EmbeddedInParent: return "EmbeddedInParent";
    case Group::Radial: return "Radial";
    }
    // Reached when the value matches no enumerator, for example 7 cast to the enum.
    throw ImplError();
}

Group::Group() : m_layout(NoPreference) {}

// The parent is compared first because a later insertion into another group may have replaced it,
// and that link must stay.
Group::~Group()
{
    // An element that outlives its group must not point back at it.
    for (int i = 0; i < m_elements.size(); ++i)
        if (m_elements[i]->getParent() == this)
            m_elements[i]->setParent(nullptr);
}

bool Group::isGroup() const
{
    return true;
}

bool Group::getEnabled() const
{
    for (int i = 0; i < m_elements.size(); ++i)
        if (m_elements[i]->getEnabled())
            return true;
    return false;
}

Element* Group::getElement(int index)
{
    if (index < 0 || index >= m_elements.size())
        throw IndexError();
    return m_elements[index].get();
}

const Element* Group::getElement(int index) const
{
    if (index < 0 || index >= m_elements.size())
        throw IndexError();
    return m_elements[index].get();
}

void Group::appendItem(Element* element)
{
    if (!element)
        throw NullError();
    insertItem(m_elements.size(), element);
}

// Stops at the first element whose order is not lower, or at the end. With orders 10, 50, 50, 90,
// a new 50 goes to index 1. The neighbour found this way already fits, so insertItem leaves the
// element's order unchanged.
void Group::insertItemSorted(Element* element)
{
    if (!element)
        throw NullError();
    int index = m_elements.size();
    for (int i = 0; i < m_elements.size(); ++i)
        if (m_elements[i]->getOrderValue() >= element->getOrderValue()) {
            index = i;
            break;
        }
    insertItem(index, element);
}

// The comparison is strict here: with orders 10, 50, 50, 90, a new 50 goes to index 3, so repeated
// calls keep equal orders in the sequence they were added.
void Group::appendItemSorted(Element* element)
{
    if (!element)
        throw NullError();
    int index = m_elements.size();
    for (int i = 0; i < m_elements.size(); ++i)
        if (m_elements[i]->getOrderValue() > element->getOrderValue()) {
            index = i;
            break;
        }
    insertItem(index, element);
}

// Looks at direct elements, not nested ones, and skips those without a name. It throws instead of
// returning -1, so callers can use the result as a position unchecked.
int Group::indexOfName(const krString::CString& name) const
{
    if (name.isEmpty())
        throw IndexError();
    for (int i = 0; i < m_elements.size(); ++i) {
        const Name* n = m_elements[i]->getName();
        if (n && *n == name)
            return i;
    }
    throw IndexError();
}

void Group::insertItem(const krString::CString& name, Element* element)
{
    if (!element)
        throw NullError();
    insertItem(indexOfName(name), element);
}

void Group::appendItem(const krString::CString& name, Element* element)
{
    if (!element)
        throw NullError();
    // After the last element the sum equals the element count, which insertItem(int) treats as an
    // append.
    insertItem(indexOfName(name) + 1, element);
}

// The caller must keep index in range, as those in this class do. The refusals come before the
// first change, so a refused element and the group stay as they were.
void Group::insertItem(int index, Element* element)
{
    if (!element)
        throw NullError();
    // Also refused: a group placed into itself or into one of its own
    // descendants, which would make every walk of the tree endless.
    if (element == this || contains(element))
        throw CycleError();
    // contains() searches downward, so an ancestor is caught from its own side: if A holds B,
    // inserting A into B fails because A contains B.
    if (const Group* group = dynamic_cast<const Group*>(element))
        if (group->contains(this))
            throw CycleError();
    kr::Reference<Element> entry(element);
    if (index < m_elements.size()) {
        // Must precede the insert, while index still names the element that will follow. An order
        // of 70 placed ahead of 50 becomes 50.
        orderItemBefore(m_elements[index].get(), element);
        m_elements.insert(m_elements.begin() + index, entry);
    } else {
        // In an empty group the element keeps its order; otherwise an order of 20 appended behind
        // 50 becomes 50.
        if (m_elements.size() > 0)
            orderItemAfter(m_elements[m_elements.size() - 1].get(), element);
        m_elements.append(entry);
    }
    element->setParent(this);
    connectSignal(element);
    // Sent last, so that receivers find the element listed and its parent set.
    Message m(this, Message::Content);
    sendMessage(m);
}

void Group::removeItem(int index)
{
    if (index < 0 || index >= m_elements.size())
        throw IndexError();
    // Keeps the element alive until the function ends, even if the list held the last other
    // reference.
    kr::Reference<Element> element = m_elements[index];
    element->setParent(nullptr);
    removeSignal(element.get());
    m_elements.erase(m_elements.begin() + index);
    Message m(this, Message::Content);
    sendMessage(m);
}

// Does not test the group itself, which is why insertItem compares with this separately.
bool Group::contains(const Element* element) const
{
    for (int i = 0; i < m_elements.size(); ++i) {
        const Element* e = m_elements[i].get();
        if (e == element)
            return true;
        if (const Group* g = dynamic_cast<const Group*>(e))
            if (g->contains(element))
                return true;
    }
    return false;
}

void Group::find(const Element* element, kr::vector<Element*>& path)
{
    path.clear();
    findItem(element, path);
}

void Group::find(const krString::CString& name, kr::vector<Element*>& path)
{
    path.clear();
    findItem(name, path);
}

// Each group adds itself on entry and takes itself off again when its subtree has no match. For a
// root holding A and B, with y inside B, the path grows to root, A, drops A, and ends as root, B,
// y. Searching for the starting group itself leaves the path empty.
bool Group::findItem(const Element* element, kr::vector<Element*>& path)
{
    path.append(this);
    for (int i = 0; i < m_elements.size(); ++i) {
        Element* e = m_elements[i].get();
        if (e == element) {
            path.append(e);
            return true;
        }
        if (Group* g = dynamic_cast<Group*>(e))
            if (g->findItem(element, path))
                return true;
    }
    path.eraseBack();
    return false;
}

// An element is tested before its children, so a group with this name ends the path even if
// something inside shares the name.
bool Group::findItem(const krString::CString& name, kr::vector<Element*>& path)
{
    path.append(this);
    for (int i = 0; i < m_elements.size(); ++i) {
        Element* e = m_elements[i].get();
        const Name* n = e->getName();
        if (n && *n == name) {
            path.append(e);
            return true;
        }
        if (Group* g = dynamic_cast<Group*>(e))
            if (g->findItem(name, path))
                return true;
    }
    path.eraseBack();
    return false;
}

bool Group::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Element::dump(file, indent, label))
        return false;
    if (m_layout != NoPreference)
        file.printf(indent + 1, "layout = %s\n", enumName(m_layout));
    file.printf(indent + 1, "group size = %d\n", static_cast<int>(m_elements.size()));
    for (int i = 0; i < m_elements.size(); ++i)
        m_elements[i]->dump(file, indent + 2, "group element");
    return true;
}

}  // namespace krUI
