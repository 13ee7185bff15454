/*
 * Keeps an ordered set of selected items, tells listeners what was added and removed, and drops
 * items whose entity is destroyed. Order and equality go by occurrence, entity and sub-item, and
 * lookup, merging and comparison of sets all rely on that order. m_watched counts the items per
 * entity so that one destruction connection serves them all. Bulk changes follow a fixed sequence:
 * removeSignals, exchange the items, connectSignals, then send the differences.
 */
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/DataModel/Occurrence.h"

#include <functional>

namespace epKernel {

// ---- items ------------------------------------------------------------------------------

int SelectionItem::compareSubItems(const SelectionItem& other) const
{
    if (m_subItem && other.m_subItem)
        return m_subItem->compare(*other.m_subItem);
    if (m_subItem)
        return 1;
    return other.m_subItem ? -1 : 0;
}

bool SelectionItem::operator==(const SelectionItem& other) const
{
    return m_occurrence == other.m_occurrence && m_entity.getEntityPointer() == other.m_entity.getEntityPointer() &&
           compareSubItems(other) == 0;
}

bool SelectionItem::operator<(const SelectionItem& other) const
{
    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise. The order follows addresses, so it can differ from run to run.
    std::less<const void*> less;
    if (m_occurrence != other.m_occurrence)
        return less(m_occurrence, other.m_occurrence);
    const void* mine = m_entity.getEntityPointer();
    const void* theirs = other.m_entity.getEntityPointer();
    if (mine != theirs)
        return less(mine, theirs);
    return compareSubItems(other) < 0;
}

// ---- the set ----------------------------------------------------------------------------

namespace {

const epSupport::ReferenceCount* selectionEntityOf(const SelectionItem& item)
{
    return item.getEntityOcc().getEntityPointer();
}

// Items of `now` missing from `before`.
SelectionItems selectionItemsMissing(const SelectionItems& now, const SelectionItems& before)
{
    SelectionItems out;
    for (const kr::Reference<SelectionItem>& item : now)
        if (!before.contains(item))
            out.insert(item);
    return out;
}

}  // namespace

SelectionSet::SelectionSet()
{
    m_watch.owner = this;
}

SelectionSet::~SelectionSet()
{
    // Entities may outlive the set and must not signal a destroyed m_watch.
    removeSignals();
}

bool SelectionSet::needsSendChanged() const
{
    return !m_suppressed && sigChanged.numConnections() > 0;
}

void SelectionSet::sendChanged(const SelectionItems& added, const SelectionItems& removed)
{
    if (needsSendChanged())
        sigChanged.emit(added, removed);
}

void SelectionSet::watchEntity(const SelectionItem& item)
{
    const epSupport::ReferenceCount* entity = selectionEntityOf(item);
    // The map starts a new entity at 0, so just its first item connects. Two sub-items of one
    // entity give count 2 and one connection; unwatchEntity disconnects when the second of them
    // goes.
    if (entity && ++m_watched[entity] == 1)
        entity->destructionSignal.connect(&m_watch, &Watch::onDestroyed);
}

void SelectionSet::unwatchEntity(const SelectionItem& item)
{
    const epSupport::ReferenceCount* entity = selectionEntityOf(item);
    auto it = entity ? m_watched.find(entity) : m_watched.end();
    if (it == m_watched.end() || --it->second > 0)
        return;
    entity->destructionSignal.disconnect(&m_watch);
    m_watched.erase(it);
}

// Expects an empty m_watched: call removeSignals first, or the counts come out too high and
// unwatchEntity never reaches 0.
void SelectionSet::connectSignals()
{
    for (const kr::Reference<SelectionItem>& item : m_items)
        watchEntity(*item);
}

void SelectionSet::removeSignals()
{
    for (auto& [entity, count] : m_watched)
        entity->destructionSignal.disconnect(&m_watch);
    m_watched.clear();
}

void SelectionSet::insert(SelectionItem* item)
{
    if (!item)
        return;
    // Takes a reference at once, so a new item that nobody else holds is freed on return if an
    // equal one is already in the set.
    kr::Reference<SelectionItem> ref(item);
    if (!m_items.insert(ref).second)
        return;
    SelectionItems added;
    added.insert(ref);
    sendChanged(added, SelectionItems());
    watchEntity(*item);
}

void SelectionSet::remove(SelectionItem* item)
{
    if (!item)
        return;
    kr::Reference<SelectionItem> ref(item);
    auto it = m_items.find(ref);
    if (it == m_items.end())
        return;
    // The caller's item need only be equal to the one in the set; this reference keeps the stored
    // object alive after the erase.
    kr::Reference<SelectionItem> stored = *it;
    m_items.erase(it);
    SelectionItems removed;
    removed.insert(ref);
    sendChanged(SelectionItems(), removed);
    unwatchEntity(*stored);
}

void SelectionSet::clear()
{
    removeSignals();
    // The items are moved out first, so listeners already find the set empty when they hear of the
    // removal.
    SelectionItems former;
    former.swap(m_items);
    if (!former.empty())
        sendChanged(SelectionItems(), former);
    // Reset after the signal: clearing a suppressed set is silent, but later changes are announced
    // again.
    m_suppressed = false;
}

SelectionItem* SelectionSet::findItem(const EntityOccurrence<Entity>& entity) const
{
    return findItem(entity, nullptr);
}

SelectionItem* SelectionSet::findItem(const EntityOccurrence<Entity>& entity, SelectionSubItem* subItem) const
{
    if (!entity.getEntityPointer())
        return nullptr;
    // The probe carries no sub-item: counting the caller's would free one
    // that nobody holds. The entity's items follow its whole-entity place.
    kr::Reference<SelectionItem> probe(new SelectionItem(entity, kr::Reference<SelectionSubItem>()));
    // The probe has no sub-item, so lower_bound lands at the start of the entity's run; the scan
    // ends at the first item of another occurrence or entity. With a null subItem only the
    // whole-entity item matches.
    for (auto it = m_items.lower_bound(probe); it != m_items.end(); ++it) {
        const SelectionItem& item = **it;
        if (item.m_occurrence != probe->m_occurrence ||
            item.getEntityOcc().getEntityPointer() != entity.getEntityPointer())
            return nullptr;
        SelectionSubItem* mine = item.m_subItem.get();
        if (subItem ? mine && mine->compare(*subItem) == 0 : !mine)
            return (*it).get();
    }
    return nullptr;
}

bool SelectionSet::itemExisted(const SelectionItem* item) const
{
    if (!item)
        return false;
    // A probe, so that asking never counts (and so never frees) the caller's item.
    kr::Reference<SelectionItem> probe(new SelectionItem(item->getEntityOcc(), item->getSubItem()));
    return m_items.contains(probe);
}

// True only for the entity selected as a whole; a selected sub-item of it does not count.
bool SelectionSet::itemExisted(const EntityOccurrence<Entity>& entity) const
{
    return entity.isValid() && findItem(entity) != nullptr;
}

// Both sets share one order, so equal contents stand at equal positions. The size test also keeps
// b from running past its end.
bool SelectionSet::equivalent(const SelectionSet& other) const
{
    if (getNumItems() != other.getNumItems())
        return false;
    auto b = other.m_items.begin();
    for (auto a = m_items.begin(); a != m_items.end(); ++a, ++b)
        if (!(**a == **b))
            return false;
    return true;
}

// Removes the items of a dying entity one by one, each with its own signal. The watch record goes
// first, so unwatchEntity is not needed for them.
void SelectionSet::itemDestroyed(const epSupport::ReferenceCount* object)
{
    auto watched = m_watched.find(object);
    if (watched != m_watched.end()) {
        object->destructionSignal.disconnect(&m_watch);
        m_watched.erase(watched);
    }
    for (;;) {
        // The search restarts from the beginning after each signal, because a listener may change
        // the set and invalidate the iterator. It ends when no item of the entity is left.
        auto it = m_items.begin();
        while (it != m_items.end() && selectionEntityOf(**it) != object)
            ++it;
        if (it == m_items.end())
            return;
        kr::Reference<SelectionItem> item = *it;
        m_items.erase(it);
        SelectionItems removed;
        removed.insert(item);
        sendChanged(SelectionItems(), removed);
    }
}

// Shares the items with the other set rather than cloning them, and takes over its suppression,
// which then decides whether this change is announced.
SelectionSet& SelectionSet::operator=(const SelectionSet& other)
{
    if (this == &other)
        return *this;
    const bool wasEmpty = m_items.empty();
    removeSignals();
    m_suppressed = other.m_suppressed;
    SelectionItems before;
    before.swap(m_items);
    m_items = other.m_items;
    connectSignals();
    // Nothing is sent when both sets were empty; otherwise the signal goes out even if both
    // differences are empty.
    if (!wasEmpty || !m_items.empty())
        sendChanged(selectionItemsMissing(m_items, before), selectionItemsMissing(before, m_items));
    return *this;
}

// Exchanges items but not suppression. If this holds {A, B} and other {B, C}, other reports A
// added and C removed, and this reports C added and A removed.
void SelectionSet::swap(SelectionSet& other)
{
    if (this == &other)
        return;
    removeSignals();
    other.removeSignals();
    m_items.swap(other.m_items);
    connectSignals();
    other.connectSignals();
    // Without listeners on either side the differences need not be worked out.
    if (sigChanged.numConnections() == 0 && other.sigChanged.numConnections() == 0)
        return;
    bool same = m_items.size() == other.m_items.size();
    for (auto a = m_items.begin(), b = other.m_items.begin(); same && a != m_items.end(); ++a, ++b)
        same = (*a).get() == (*b).get();
    if (same)
        return;
    // Each side now holds what the other held before.
    SelectionItems otherAdded = selectionItemsMissing(other.m_items, m_items);
    SelectionItems otherRemoved = selectionItemsMissing(m_items, other.m_items);
    if (!otherAdded.empty() || !otherRemoved.empty())
        other.sendChanged(otherAdded, otherRemoved);
    SelectionItems added = selectionItemsMissing(m_items, other.m_items);
    SelectionItems removed = selectionItemsMissing(other.m_items, m_items);
    if (!added.empty() || !removed.empty())
        sendChanged(added, removed);
}

// The caller must have run removeSignals before. The new items are taken by swap, which leaves the
// caller's set empty.
void SelectionSet::replaceItems(SelectionItems& items)
{
    SelectionItems before;
    before.swap(m_items);
    m_items.swap(items);
    connectSignals();
    sendChanged(selectionItemsMissing(m_items, before), selectionItemsMissing(before, m_items));
}

// Walks both ordered sets side by side, always advancing past the smaller item. For {A, B} and {B,
// C}, the union is {A, B, C}, the intersection {B} and the difference {A, C}: items found in
// exactly one set, from either side.
void SelectionSet::mergeOf(const SelectionSet& a, const SelectionSet& b, EMergeKind kind)
{
    removeSignals();
    SelectionItemLess less;
    // Built apart from m_items, so a or b may be this very set.
    SelectionItems merged;
    auto i = a.m_items.begin();
    auto j = b.m_items.begin();
    while (i != a.m_items.end() || j != b.m_items.end()) {
        if (j == b.m_items.end() || (i != a.m_items.end() && less(*i, *j))) {
            if (kind != eIntersection)
                merged.insert(*i);
            ++i;
        } else if (i == a.m_items.end() || less(*j, *i)) {
            if (kind != eIntersection)
                merged.insert(*j);
            ++j;
        } else {
            // Equivalent items: the one of a is kept.
            if (kind != eDifference)
                merged.insert(*i);
            ++i;
            ++j;
        }
    }
    replaceItems(merged);
}

void SelectionSet::unionOf(const SelectionSet& a, const SelectionSet& b)
{
    mergeOf(a, b, eUnion);
}

void SelectionSet::intersectionOf(const SelectionSet& a, const SelectionSet& b)
{
    mergeOf(a, b, eIntersection);
}

void SelectionSet::differenceOf(const SelectionSet& a, const SelectionSet& b)
{
    mergeOf(a, b, eDifference);
}

}  // namespace epKernel
