/*
 * Finds, copies and files the brush definitions of one layer through two maps of plain pointers,
 * one keyed by GUID and one by brush type. A request by type starts from the run-time brush list,
 * reuses a filed definition with the same GUID if there is one, and otherwise clones the run-time
 * one into the group and registers it. Registering connects the definition's destruction signal,
 * which is how an entry leaves the maps when its definition dies. setGroup() has to come before a
 * request that needs a copy, since cloning gives null without a group.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"

#include <memory>
#include <utility>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epIllustration {

namespace {

// Registering and unregistering do nothing while this is true; the maps' undo state goes through
// cache() and restore() instead.
bool undoingOrRedoing() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

}  // namespace

// m_self keeps this manager's address in shared storage and does not own the manager; it exists so
// that lifetime() handles can expire.
BrushDefinitionManager::BrushDefinitionManager() : m_self(std::make_shared<BrushDefinitionManager* const>(this))
{
    m_receiver.owner = this;
}

BrushDefinitionManager::~BrushDefinitionManager()
{
    // Handles expire before the definitions are touched, and with owner null a late destruction
    // notice does nothing.
    m_self.reset();
    m_receiver.owner = nullptr;
    // A listed definition may name another manager, because cache() copies entries without
    // following them; only back pointers to this one are cleared.
    for (auto& entry : m_byGuid)
        if (entry.second->getBrushDefnMgr() == this)
            entry.second->setBrushDefnMgr(nullptr);
}

krString::CString BrushDefinitionManager::createGUID() { return BrushDefinition::createGuid(); }

BrushDefinition* BrushDefinitionManager::findBrushDefn(const krString::CString& guid) const
{
    auto it = m_byGuid.find(guid);
    return it == m_byGuid.end() ? nullptr : it->second;
}

BrushDefinition* BrushDefinitionManager::getBrushDefnOfType(int32_t type) const
{
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

void BrushDefinitionManager::follow(BrushDefinition* definition)
{
    definition->setBrushDefnMgr(this);
    // Disconnecting first keeps a definition that is already followed from being connected twice.
    definition->destructionSignal.disconnect(&m_receiver);
    definition->destructionSignal.connect(&m_receiver, &Receiver::onDestroyed);
}

void BrushDefinitionManager::registerBrushDefn(BrushDefinition* definition)
{
    if (!definition || !m_enabled || undoingOrRedoing())
        return;
    // The first holder of a GUID wins: a second definition with the same one is neither filed nor
    // followed.
    auto it = m_byGuid.find(definition->getGuid());
    if (it != m_byGuid.end())
        return;
    // Drops an entry under an earlier GUID, so the definition is filed under one key. This also
    // drops its type entry.
    removeBrushDefn(definition);
    m_byGuid[definition->getGuid()] = definition;
    follow(definition);
}

void BrushDefinitionManager::guidChanged(BrushDefinition* definition)
{
    if (!definition)
        return;
    bool filed = false;
    // The definition already carries its new GUID, so the old entry can only be found by pointer.
    for (auto it = m_byGuid.begin(); it != m_byGuid.end();)
        if (it->second == definition) {
            it = m_byGuid.erase(it);
            filed = true;
        } else {
            ++it;
        }
    if (!filed)
        return;
    // If A holds g1 and B changes from g2 to g1, the emplace fails: A keeps g1, and B is dropped
    // and no longer followed.
    if (m_byGuid.emplace(definition->getGuid(), definition).second)
        return;
    // The GUID entry is already gone here; this call clears the type entry.
    removeBrushDefn(definition);
    if (definition->getBrushDefnMgr() == this)
        definition->setBrushDefnMgr(nullptr);
    definition->destructionSignal.disconnect(&m_receiver);
}

void BrushDefinitionManager::addBrushDefn(BrushDefinition* definition) { registerBrushDefn(definition); }

void BrushDefinitionManager::unregisterBrushDefn(BrushDefinition* definition)
{
    if (!definition || !m_enabled || undoingOrRedoing())
        return;
    if (!removeBrushDefn(definition))
        return;
    if (definition->getBrushDefnMgr() == this)
        definition->setBrushDefnMgr(nullptr);
    definition->destructionSignal.disconnect(&m_receiver);
}

// Returns whether a GUID entry was removed; a type entry alone does not count.
bool BrushDefinitionManager::removeBrushDefn(BrushDefinition* definition)
{
    std::vector<krString::CString> keys;
    for (const auto& entry : m_byGuid)
        if (entry.second == definition)
            keys.push_back(entry.first);
    for (const krString::CString& k : keys)
        m_byGuid.erase(k);
    for (auto it = m_byType.begin(); it != m_byType.end(); ++it)
        if (it->second == definition) {
            m_byType.erase(it);
            break;
        }
    return !keys.empty();
}

// Unlike unregisterBrushDefn, this runs even while registration is off or an undo is running,
// since a pointer left in a map would dangle.
void BrushDefinitionManager::onBrushDefnDestory(const epSupport::ReferenceCount* object)
{
    // The definition is being destroyed: only its address is compared.
    std::vector<krString::CString> keys;
    for (const auto& entry : m_byGuid)
        if (static_cast<const epSupport::ReferenceCount*>(entry.second) == object)
            keys.push_back(entry.first);
    for (const krString::CString& k : keys)
        m_byGuid.erase(k);
    for (auto it = m_byType.begin(); it != m_byType.end();)
        it = static_cast<const epSupport::ReferenceCount*>(it->second) == object ? m_byType.erase(it) : std::next(it);
}

kr::Reference<BrushDefinition> BrushDefinitionManager::cloneBrushDefn(BrushDefinition* definition)
{
    if (!definition || !m_group)
        return kr::Reference<BrushDefinition>();
    // With registration off, a registerBrushDefn call reached during cloning is ignored, so the
    // copy is not filed before its caller has settled its GUID.
    disable();
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(definition, m_group);
    kr::Reference<BrushDefinition> copy(BrushDefinition::getAsBrushDefinition(definition->clone(context).get()));
    enable();
    // Added only if cloning has not already placed the copy in a group.
    if (!copy.isNull() && !copy->getMembership())
        m_group->addEntity(kr::Reference<epKernel::Entity>(copy.get()), true);
    return copy;
}

namespace {

BrushDefinition* runTimeDefinition(int32_t type)
{
    Brushes* list = Brushes::get();
    Brush* brush = list ? list->getBrush(type) : nullptr;
    return brush ? brush->getBrushDefn() : nullptr;
}

}  // namespace

kr::Reference<BrushDefinition> BrushDefinitionManager::getBrushDefn(int32_t type)
{
    BrushDefinition* source = runTimeDefinition(type);
    if (!source)
        return kr::Reference<BrushDefinition>();
    auto byType = m_byType.find(type);
    // The type entry counts only while its GUID matches the run-time definition's; after that GUID
    // changes, the lookup goes on by GUID and then to a new clone.
    if (byType != m_byType.end() && byType->second->getGuid() == source->getGuid())
        return kr::Reference<BrushDefinition>(byType->second);
    kr::Reference<BrushDefinition> found(findBrushDefn(source->getGuid()));
    if (found.isNull()) {
        found = cloneBrushDefn(source);
        if (found.isNull())
            return found;
        if (found->getGuid().isEmpty())
            found->setGuid(createGUID());
        registerBrushDefn(found.get());
    }
    // Written after registering, because registerBrushDefn removes the definition's type entry.
    m_byType[type] = found.get();
    return found;
}

kr::Reference<BrushDefinition> BrushDefinitionManager::createBrushDefn(int32_t type, const krString::CString& guid)
{
    if (findBrushDefn(guid))
        return kr::Reference<BrushDefinition>();
    kr::Reference<BrushDefinition> copy = cloneBrushDefn(runTimeDefinition(type));
    if (copy.isNull())
        return copy;
    // The GUID must be set before registering, which files the copy under whatever getGuid()
    // returns.
    copy->setGuid(guid);
    registerBrushDefn(copy.get());
    return copy;
}

kr::Reference<BrushDefinition> BrushDefinitionManager::cloneBrushDefn(const krString::CString& guid)
{
    BrushDefinition* found = findBrushDefn(guid);
    if (!found)
        return kr::Reference<BrushDefinition>();
    kr::Reference<BrushDefinition> copy = cloneBrushDefn(found);
    if (copy.isNull())
        return copy;
    copy->setGuid(createGUID());
    registerBrushDefn(copy.get());
    return copy;
}

// Copies plain pointers only: the definitions are not followed and gain no reference.
void BrushDefinitionManager::cache(const BrushDefinitionManager& other)
{
    m_group = other.m_group;
    m_byGuid = other.m_byGuid;
    m_byType = other.m_byType;
}

// The contents trade places, so other then holds the state just left and can bring it back in
// turn.
void BrushDefinitionManager::restore(BrushDefinitionManager& other)
{
    std::swap(m_group, other.m_group);
    m_byGuid.swap(other.m_byGuid);
    m_byType.swap(other.m_byType);
    for (BrushDefinitionManager* m : {this, &other}) {
        BrushDefinitionManager* peer = m == this ? &other : this;
        for (auto& entry : m->m_byGuid) {
            entry.second->destructionSignal.disconnect(&peer->m_receiver);
            m->follow(entry.second);
        }
    }
}

void BrushDefinitionManager::clear()
{
    m_byGuid.clear();
    m_byType.clear();
}

}  // namespace epIllustration
