/*
 * Keeps each connection as a pair of items, one in the child's parent list and one in the parent's
 * child list, and pushes changes down while pulling results up. A change enters through
 * setAltered, which flags the node and tells its children. A later resetCheck reaches
 * resetCheckAltered, which brings the inputs up to date in calcDepth, runs the node's own reset
 * and clears the flags. Lookups through getParent pass over disabled nodes. Related children are
 * found by type and are let go with their parent or, if so marked, when it resets. The callback,
 * its default mask and the registry are shared process-wide.
 */
#include "RasterEngine/ImageGraph/ilLink.h"

#include <mutex>

// constinit guarantees initialisation before any dynamic initialiser runs, so static objects in
// other files can already refer to this record.
constinit const ilClassList ilLink::classList("ilLink", nullptr);

namespace {

// Stands in when no callback is set, so that g_callback is never null and can be called without a
// test.
void noCallback(ilLink*, int, void*) {}

ilResetCallback g_callback = &noCallback;
void* g_callbackArg = nullptr;
int g_defaultMask = 0;

// Notifications and pass-through lookups follow disabled nodes without the
// bits that stop enabled ones; a cycle of disabled nodes is cut here.
constexpr int kMaxPassThrough = 2048;
// Counts nested setAltered calls on this thread; the count has to return to zero once the
// outermost call ends.
thread_local int t_alterDepth = 0;

}  // namespace

// The registry of live nodes, in creation order. Painters and compositing
// bands make and drop images on their own threads, so it is locked.
struct ilLinkRegistry {
    static ilLink* head;
    static ilLink* tail;
    static std::mutex& lock()
    {
        // A function-local static is built on first use, so the lock is ready even for nodes
        // created while other files' statics are being initialised.
        static std::mutex m;
        return m;
    }

    static void add(ilLink* l)
    {
        std::lock_guard<std::mutex> g(lock());
        l->m_regPrev = tail;
        l->m_regNext = nullptr;
        if (tail)
            tail->m_regNext = l;
        else
            head = l;
        tail = l;
    }
    static void remove(ilLink* l)
    {
        std::lock_guard<std::mutex> g(lock());
        // The head and tail comparisons make removal harmless for a node that is not in the list.
        if (l->m_regPrev)
            l->m_regPrev->m_regNext = l->m_regNext;
        else if (head == l)
            head = l->m_regNext;
        if (l->m_regNext)
            l->m_regNext->m_regPrev = l->m_regPrev;
        else if (tail == l)
            tail = l->m_regPrev;
        l->m_regNext = l->m_regPrev = nullptr;
    }
};
ilLink* ilLinkRegistry::head = nullptr;
ilLink* ilLinkRegistry::tail = nullptr;

ilLink::ilLink() : m_callbackMask(g_defaultMask) { ilLinkRegistry::add(this); }

ilLink::~ilLink()
{
    // Related children go first, whatever their delete flag says; the loops below then only detach
    // what is left, without deleting any node.
    deleteRelated(true);
    while (ilLinkListItem* item = static_cast<ilLinkListItem*>(m_children.head())) {
        if (item->link) {
            item->link->removeParent(this);
            // removeParent of the child took the item out of our list.
            if (m_children.head() == item) {
                // Reached when the child had no matching parent item. Dropping the item here
                // guarantees that the loop advances.
                m_children.unlink(item);
                delete item;
            }
        } else {
            m_children.unlink(item);
            delete item;
        }
    }
    while (ilLinkListItem* item = static_cast<ilLinkListItem*>(m_parents.head())) {
        if (item->link) {
            // The child list is empty by now, so the alteration raised by removeParent reaches no
            // other node, and alterAction resolves to the base version inside this destructor.
            removeParent(item->link);
        } else {
            m_parents.unlink(item);
            delete item;
        }
    }
    // Sent after both lists are emptied but while the node is still registered, so the callback
    // sees a node without parents or children.
    if ((m_callbackMask & 1) && isResetCallbackEnabled(1))
        g_callback(this, ilLinkEventDeleted, g_callbackArg);
    ilLinkRegistry::remove(this);
}

void ilLink::reset() { deleteRelated(false); }

// ---------------------------------------------------------------- structure

ilLinkListItem* ilLink::findParentItem(int32_t i)
{
    // Searches by slot number, not list position: parents in slots 0 and 5 sit at positions 0 and
    // 1. The first match wins when a number occurs twice.
    const int32_t n = m_parents.length();
    for (int32_t k = 0; k < n; ++k) {
        ilLinkListItem* item = static_cast<ilLinkListItem*>(m_parents.findLink(k));
        if (item->inputIndex == i)
            return item;
    }
    return nullptr;
}

ilStatus ilLink::setParent(ilLink* p, int32_t i)
{
    ilLinkListItem* item = findParentItem(i);
    if (item) {
        // Setting the same parent again is no change, so nothing downstream is recomputed.
        if (item->link == p)
            return ilStatusOk;
        ilLink* old = item->link;
        item->link = p;
        // The parent holds one child item per connection, so if the old parent also feeds another
        // slot, that connection stays.
        if (old)
            old->removeChild(this);
    } else {
        // A null parent still gets an item, which keeps the slot number in use for getMinIndex and
        // getMaxIndex.
        m_parents.append(new ilLinkListItem(p, i));
    }
    if (p)
        p->m_children.append(new ilLinkListItem(this, 0));
    return setAltered(ilAlteredGeneral);
}

ilStatus ilLink::addParent(ilLink* p)
{
    // Appends without looking for an existing slot 0, so repeated calls collect several parents
    // there, and getDirectParent(0) returns the first.
    m_parents.append(new ilLinkListItem(p, 0));
    if (p)
        p->m_children.append(new ilLinkListItem(this, 0));
    return setAltered(ilAlteredGeneral);
}

ilStatus ilLink::removeParent(int32_t i)
{
    ilLinkListItem* item = findParentItem(i);
    if (!item)
        return ilStatusBadIndex;
    // The parent's side is undone first, while the item still names the parent.
    if (item->link)
        item->link->removeChild(this);
    m_parents.unlink(item);
    delete item;
    return setAltered(ilAlteredGeneral);
}

ilStatus ilLink::removeParent(ilLink* p)
{
    const int32_t n = m_parents.length();
    for (int32_t k = 0; k < n; ++k) {
        ilLinkListItem* item = static_cast<ilLinkListItem*>(m_parents.findLink(k));
        // Only the first connection to p is removed; a node connected twice needs two calls.
        if (item->link == p) {
            if (p)
                p->removeChild(this);
            m_parents.unlink(item);
            delete item;
            return setAltered(ilAlteredGeneral);
        }
    }
    return ilStatusBadIndex;
}

void ilLink::removeChild(ilLink* c)
{
    // Removes one item from this side only. The caller looks after its own parent list and raises
    // the alteration.
    const int32_t n = m_children.length();
    for (int32_t k = 0; k < n; ++k) {
        ilLinkListItem* item = static_cast<ilLinkListItem*>(m_children.findLink(k));
        if (item->link == c) {
            m_children.unlink(item);
            delete item;
            return;
        }
    }
}

ilLink* ilLink::getDirectParent(int32_t i)
{
    ilLinkListItem* item = findParentItem(i);
    return item ? item->link : nullptr;
}

ilLink* ilLink::skipDisabled(ilLink* p)
{
    if (m_relatedSeesDisabled)
        return p;
    // Each disabled node is replaced by the parent in its own disabled slot, until an enabled node
    // or an empty slot is found. Direct parents are used so that the hop count covers the whole
    // walk.
    for (int hops = 0; p && !p->m_enabled; ++hops) {
        if (hops >= kMaxPassThrough)
            return nullptr;  // a cycle of disabled nodes passes nothing through
        p = p->getDirectParent(p->m_disabledIndex);
    }
    return p;
}

ilLink* ilLink::getParent(int32_t i) { return skipDisabled(getDirectParent(i)); }

ilLink* ilLink::getChild(int32_t i)
{
    ilLinkListItem* item = static_cast<ilLinkListItem*>(m_children.findLink(i));
    return item ? item->link : nullptr;
}

int32_t ilLink::getMinIndex()
{
    const int32_t n = m_parents.length();
    // -1 means that there are no parents. With slots 2 and 5 in use this returns 2, and
    // getMaxIndex returns 5.
    int32_t r = -1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t idx = static_cast<ilLinkListItem*>(m_parents.findLink(k))->inputIndex;
        if (r < 0 || idx < r)
            r = idx;
    }
    return r;
}

int32_t ilLink::getMaxIndex()
{
    const int32_t n = m_parents.length();
    int32_t r = -1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t idx = static_cast<ilLinkListItem*>(m_parents.findLink(k))->inputIndex;
        if (idx > r)
            r = idx;
    }
    return r;
}

// ---------------------------------------------------------------- alteration

ilStatus ilLink::setAltered(uint32_t kinds)
{
    if (kinds == 0)
        return ilStatusOk;
    const bool local = (kinds & ilAlteredLocal) != 0;
    const bool quiet = (kinds & ilAlteredQuiet) != 0;
    if (local || quiet) {
        // Local and quiet only modify the call and are not recorded as kinds. A call with nothing
        // else, such as the quiet one from setDisabledIndex, counts as a general alteration.
        kinds &= ~(uint32_t(ilAlteredLocal) | uint32_t(ilAlteredQuiet));
        if (kinds == 0)
            kinds = ilAlteredGeneral;
    }
    // One kind that is not allowed rejects the whole call before anything is recorded. The top two
    // bits are state bits and are left out of the test.
    if (kinds & ~m_allowedFlags & 0x3fffffffu)
        return ilStatusNotAllowed;
    m_setFlags |= kinds;
    if (!quiet) {
        // Runs only on the step from clean to altered, before the flags are stored, so a burst of
        // changes triggers it once until the next reset.
        if (m_alteredFlags == 0)
            alterAction();
        m_alteredFlags |= kinds;
    } else if ((m_callbackMask & 2) && isResetCallbackEnabled(2) && m_alteredFlags == 0) {
        // A quiet change leaves no flag behind and so no later reset to report it; the callback is
        // told at once.
        g_callback(this, ilLinkEventAltered, g_callbackArg);
    }
    // Stops if a reset is under way or the children have already been told. A disabled node
    // ignores the second mark: its children read past it, so their resets do not clear its flags,
    // and stopping here would hide later changes from them.
    if (local || (m_alteredFlags & 0x80000000u) || ((m_alteredFlags & 0x40000000u) && m_enabled))
        return ilStatusOk;
    if (m_alteredFlags != 0)
        m_alteredFlags |= 0x40000000u;
    if (t_alterDepth >= kMaxPassThrough)
        return ilStatusOk;
    ++t_alterDepth;
    const int32_t n = m_children.length();
    // The length is tested again on each turn because telling a child may shorten this list.
    for (int32_t k = 0; k < n && k < m_children.length(); ++k) {
        ilLinkListItem* item = static_cast<ilLinkListItem*>(m_children.findLink(k));
        ilLink* c = item ? item->link : nullptr;
        if (!c)
            continue;
        // A child that sees disabled nodes keeps the same parent whether it is enabled or not, so
        // the switch alone does not concern it.
        if (kinds == ilAlteredEnable && c->m_relatedSeesDisabled)
            continue;
        // Children get a plain general alteration even if this one was quiet, because their own
        // results are out of date.
        c->setAltered(ilAlteredGeneral);
    }
    --t_alterDepth;
    return ilStatusOk;
}

void ilLink::calcDepth()
{
    int32_t d = 0;
    const int32_t n = m_parents.length();
    for (int32_t k = 0; k < n && k < m_parents.length(); ++k) {
        ilLinkListItem* item = static_cast<ilLinkListItem*>(m_parents.findLink(k));
        ilLink* p = skipDisabled(item->link);
        if (!p)
            continue;
        // Resets the input before reading its depth, which recurses up the graph. Inputs of depth
        // 0 and 2 give this node depth 3; without inputs it is 0.
        p->resetCheck();
        if (p->m_depth + 1 > d)
            d = p->m_depth + 1;
    }
    m_depth = d;
}

ilStatus ilLink::resetCheckAltered()
{
    // Marks the reset as under way, so that a resetCheck made from within it, or arriving round a
    // cycle, returns the status instead of recursing.
    m_alteredFlags |= 0x80000000u;
    calcDepth();
    reset();
    // Also drops alterations raised by reset itself, which would otherwise cause another reset,
    // and the mark that the children were told, so the next change reaches them again.
    m_alteredFlags = 0;
    if ((m_callbackMask & 3) && isResetCallbackEnabled(m_callbackMask & 3)) {
        // The top allowed bit is still set on the first reset only, and is cleared after the
        // callback. With mask 1 the first reset is reported and later ones are silent.
        if (m_allowedFlags & 0x80000000u)
            g_callback(this, ilLinkEventInitialized, g_callbackArg);
        else if (m_callbackMask & 2)
            g_callback(this, ilLinkEventAltered, g_callbackArg);
    }
    m_allowedFlags &= ~0x80000000u;
    return m_status;
}

// ---------------------------------------------------------------- enabling

void ilLink::setEnabled(bool on)
{
    if (on == m_enabled || !(m_allowedFlags & ilAlteredEnable))
        return;
    m_enabled = on;
    // Clears flags left from the disabled time. With the children-told mark still set, setAltered
    // would stop at the now enabled node and the children would not learn of the switch.
    if (on)
        resetCheck();
    setAltered(ilAlteredQuiet | ilAlteredEnable);
}

void ilLink::setDisabledIndex(int32_t i)
{
    if (i == m_disabledIndex)
        return;
    m_disabledIndex = i;
    // The slot matters only while the node is passed over, so an enabled node just stores it.
    if (!m_enabled)
        setAltered(ilAlteredQuiet);
}

// ---------------------------------------------------------------- related

void ilLink::setRelatedType(int32_t type, bool seesDisabled)
{
    m_relatedType = type;
    m_relatedSeesDisabled = seesDisabled;
    // The parent is looked up in slot 0, so it must be connected before this call for a former
    // child of the same type to be replaced.
    ilLink* parent = getDirectParent(0);
    if (!parent || type == -1)
        return;
    // One related child per type: the former one is let go.
    for (int32_t k = 0; k < parent->m_children.length();) {
        ilLink* c = static_cast<ilLinkListItem*>(parent->m_children.findLink(k))->link;
        if (c && c != this && c->m_relatedType == type) {
            c->removeParent(parent);
            c->m_relatedType = -1;
            // This may delete the child, so it comes after the last access to it.
            c->releaseRelated();
            continue;  // the list moved down
        }
        ++k;
    }
}

ilLink* ilLink::getRelatedChild(int32_t type)
{
    const int32_t n = m_children.length();
    for (int32_t k = 0; k < n; ++k) {
        ilLink* c = static_cast<ilLinkListItem*>(m_children.findLink(k))->link;
        // Plain nodes carry type -1, so asking for -1 finds the first unrelated child.
        if (c && c->m_relatedType == type)
            return c;
    }
    return nullptr;
}

void ilLink::deleteRelated(bool all)
{
    for (int32_t k = 0; k < m_children.length();) {
        ilLink* c = static_cast<ilLinkListItem*>(m_children.findLink(k))->link;
        // On a reset, a child in the middle of its own reset is spared: it may be the one that
        // asked this parent to come up to date, and deleting it would pull the object out from
        // under its running call.
        if (c && c->m_relatedType != -1 &&
            (all || (c->m_relatedDelete && !(c->m_alteredFlags & 0x80000000u)))) {
            // Detach first, so that a node somebody still holds survives
            // as a plain node without this parent.
            c->removeParent(this);
            c->m_relatedType = -1;
            c->releaseRelated();
            continue;
        }
        ++k;
    }
}

// ---------------------------------------------------------------- callback

void ilLink::setResetCallback(ilResetCallback fn, void* arg)
{
    g_callback = fn ? fn : &noCallback;
    g_callbackArg = arg;
}

ilResetCallback ilLink::getResetCallback() { return g_callback == &noCallback ? nullptr : g_callback; }
void* ilLink::getResetCallbackArg() { return g_callbackArg; }

void ilLink::setResetCallbackDefaultEnabled(int mask, bool all)
{
    g_defaultMask = mask;
    if (all) {
        // The lock is held for the whole walk, so that nodes created or destroyed on other threads
        // cannot change the list under it.
        std::lock_guard<std::mutex> g(ilLinkRegistry::lock());
        for (ilLink* l = ilLinkRegistry::head; l; l = l->m_regNext)
            l->m_callbackMask = mask;
    }
}

int ilLink::getResetCallbackDefaultEnabled() { return g_defaultMask; }

bool ilLink::isResetCallbackEnabled(int mask) const
{
    return (m_callbackMask & mask) != 0 && g_callback != &noCallback;
}
