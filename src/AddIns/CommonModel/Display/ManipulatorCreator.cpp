/*
 * Keeps one entry per selected entity, with a count of its selection items and the manipulator the
 * factory made for it. A selection change or a direct request goes through considerItem, which
 * records new items and calls makeManipulator for the first item of an entity. Removal runs the
 * other way, from destruction signals: a dying item gives up its count through dropUse, and a
 * dying manipulator takes its entry with it. Tokens and creator point at each other, so whichever
 * goes first has to detach from the other.
 */
#include "AddIns/CommonModel/Display/ManipulatorCreator.h"

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/Manipulator.h"

namespace epCommonModel {

ManipulatorCreator::ManipulatorCreator(epKernel::SelectionSet* set, epKernel::ManipulatorBase* parent)
    : m_set(set), m_parent(parent)
{
    // The watch handlers dereference owner unchecked, so it is set before anything can connect to
    // them.
    m_itemWatch.owner = this;
    m_manipWatch.owner = this;
    if (set)
        set->sigChanged.connect(this, &ManipulatorCreator::selectionSetChanged);
}

ManipulatorCreator::~ManipulatorCreator()
{
    // Tokens can still be held elsewhere; with a null creator their destructors return early
    // instead of calling into this object.
    for (DontManipThis* token : m_tokens)
        token->m_creator = nullptr;
    m_tokens.clear();
    // Clearing comes before the disconnects below, so an item destroyed by it still reaches
    // selectionItemDeleted and its manipulator leaves the parent.
    if (m_set && !m_set->isEmpty() && !m_uses.empty())
        m_set->clear();
    for (auto& entry : m_items) {
        const epSupport::ReferenceCount* counted = entry.first;
        counted->destructionSignal.disconnect(&m_itemWatch);
    }
    for (auto& entry : m_uses)
        if (const epSupport::ReferenceCount* counted = entry.second.manipulator)
            counted->destructionSignal.disconnect(&m_manipWatch);
}

// The base factory makes nothing, so a creator that does not override it records items and counts
// but adds no handles.
kr::Reference<epKernel::ManipulatorBase> ManipulatorCreator::createManipulator(
    const epKernel::EntityOccurrence<epKernel::Entity>&)
{
    return kr::Reference<epKernel::ManipulatorBase>();
}

void ManipulatorCreator::selectionSetChanged(const epKernel::SelectionItems&, const epKernel::SelectionItems&)
{
    bool added = false;
    // Walks the whole set, not just the added items; considerItem turns away those already in
    // m_items. It is called before the || so that an earlier success cannot short-circuit the
    // rest. The signal then goes out once per change.
    for (epKernel::SelectionSet::Iterator it = m_set->getIterator(); it.valid(); it.next())
        added = considerItem(*it) || added;
    if (added)
        manipulatorsChanged.emit();
}

bool ManipulatorCreator::considerItem(epKernel::SelectionItem* item)
{
    if (m_items.contains(item))
        return false;
    const epKernel::EntityOccurrence<epKernel::Entity> occurrence = item->getEntityOcc();
    epKernel::Entity* entity = occurrence.getEntityPointer();
    // The entity is stored because selectionItemDeleted receives only the ReferenceCount part of a
    // dying item and can no longer ask it for its occurrence.
    m_items.insert(item, entity);
    const epSupport::ReferenceCount* counted = item;
    counted->destructionSignal.connect(&m_itemWatch, &ItemWatch::onDestroyed);
    auto it = m_uses.find(entity);
    if (it != m_uses.end()) {
        ++it->second.count;
        return false;
    }
    ManipUse& use = m_uses[entity];
    use.count = 1;
    makeManipulator(occurrence, use);
    // True reports a new entity entry, even when makeManipulator left its manipulator null.
    return true;
}

void ManipulatorCreator::makeManipulator(const epKernel::EntityOccurrence<epKernel::Entity>& occurrence,
                                         ManipUse& use)
{
    epKernel::Entity* entity = occurrence.getEntityPointer();
    // An entity that fails here keeps its entry with a null manipulator, so further items of it
    // only raise the count and do not try again.
    if (!dynamic_cast<IDrawable*>(entity) || isIgnored(entity) || !m_parent)
        return;
    kr::Reference<epKernel::ManipulatorBase> made = createManipulator(occurrence);
    if (!made)
        return;
    m_parent->addChild(made);
    // The entry holds a bare pointer that does not keep the manipulator alive; the destruction
    // signal connected below is what stops it from dangling.
    use.manipulator = made.get();
    const epSupport::ReferenceCount* counted = made.get();
    counted->destructionSignal.connect(&m_manipWatch, &ManipWatch::onDestroyed);
}

Manipulator* ManipulatorCreator::createManipulator(epKernel::SelectionItem* item)
{
    if (!item)
        return nullptr;
    if (considerItem(item))
        manipulatorsChanged.emit();
    // Null when the entity has no manipulator, and also when the factory made a ManipulatorBase
    // that is not a Manipulator.
    return getManipulator(item->getEntityOcc().getEntityPointer());
}

Manipulator* ManipulatorCreator::getManipulator(epKernel::Entity* entity) const
{
    auto it = m_uses.find(entity);
    return it == m_uses.end() ? nullptr : dynamic_cast<Manipulator*>(it->second.manipulator);
}

void ManipulatorCreator::dropUse(epKernel::Entity* entity)
{
    auto it = m_uses.find(entity);
    // The entry may already be gone while items of the entity remain, since manipDeleted erases it
    // whatever its count.
    if (it == m_uses.end())
        return;
    // With two items on one entity the count is 2: the first to go leaves 1 and the manipulator
    // stays, the second reaches 0 and removes it.
    if (--it->second.count > 0)
        return;
    epKernel::ManipulatorBase* manipulator = it->second.manipulator;
    m_uses.erase(entity);
    if (!manipulator)
        return;
    const epSupport::ReferenceCount* counted = manipulator;
    // Disconnected before removeChild, which may release the last reference; otherwise
    // manipDeleted would run in the middle of this removal.
    counted->destructionSignal.disconnect(&m_manipWatch);
    if (m_parent)
        m_parent->removeChild(manipulator);
}

void ManipulatorCreator::selectionItemDeleted(const epSupport::ReferenceCount* object)
{
    // The destroyed object is one of our items: find it by address.
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        const epSupport::ReferenceCount* counted = it->first;
        if (counted != object)
            continue;
        epKernel::Entity* entity = it->second;
        m_items.erase(it->first);
        dropUse(entity);
        return;
    }
}

void ManipulatorCreator::manipDeleted(const epSupport::ReferenceCount* object)
{
    for (auto it = m_uses.begin(); it != m_uses.end(); ++it) {
        // Entries without a manipulator give null here and never match the destroyed object.
        const epSupport::ReferenceCount* counted = it->second.manipulator;
        if (counted == object) {
            m_uses.erase(it->first);
            return;
        }
    }
}

kr::Reference<DontManipThis> ManipulatorCreator::ignoreThisEnt(epKernel::Entity* entity)
{
    m_ignored.insert(entity);
    kr::Reference<DontManipThis> token = DontManipThis::create(this, entity);
    dropUse(entity);
    return token;
}

void ManipulatorCreator::removeFromIgnoreList(epKernel::Entity* entity)
{
    m_ignored.erase(entity);
}

bool ManipulatorCreator::isIgnored(epKernel::Entity* entity) const
{
    return m_ignored.count(entity) != 0;
}

void ManipulatorCreator::setCanCreatePointManips(bool on)
{
    // Setting the current value again emits nothing, so listeners hear only real changes.
    if (on == m_canCreatePointManips)
        return;
    m_canCreatePointManips = on;
    canCreatePointManipsChanged.emit();
}

// ---- token ---------------------------------------------------------------------

kr::Reference<DontManipThis> DontManipThis::create(ManipulatorCreator* creator, epKernel::Entity* entity)
{
    return kr::Reference<DontManipThis>(new DontManipThis(creator, entity));
}

DontManipThis::DontManipThis(ManipulatorCreator* creator, epKernel::Entity* entity)
    : m_creator(creator), m_entity(entity)
{
    if (creator)
        creator->m_tokens.insert(this);
}

// The copy registers as a token of its own, so the creator's destructor clears its pointer as
// well.
DontManipThis::DontManipThis(const DontManipThis& other)
    : epSupport::ReferenceCount(other), m_creator(other.m_creator), m_entity(other.m_entity)
{
    if (m_creator)
        m_creator->m_tokens.insert(this);
}

DontManipThis& DontManipThis::operator=(const DontManipThis& other)
{
    if (m_creator)
        m_creator->m_tokens.erase(this);
    m_creator = other.m_creator;
    m_entity = other.m_entity;
    if (m_creator)
        m_creator->m_tokens.insert(this);
    return *this;
}

DontManipThis::~DontManipThis()
{
    if (!m_creator)
        return;
    m_creator->m_tokens.erase(this);
    m_creator->removeFromIgnoreList(m_entity);
}

}  // namespace epCommonModel
