#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Owner.h"
#include "Kernel/KernelVisitors.h"

namespace epKernel {

TransactedObjectVisitor::~TransactedObjectVisitor() = default;

void EntityIdResetter::apply(const void* id)
{
    const uint64_t value = *static_cast<const uint64_t*>(id);
    if (CloneContext::isValidId(value))
        m_context->addEntryUsage(value, static_cast<uint64_t*>(const_cast<void*>(id)));
}

void EntityIdResetter::apply(Entity* entity)
{
    if (!entity)
        return;
    if (!m_context->hasEntry(entity->getId())) {
        Document* d = m_context->getTempDocument();
        if (!d)
            d = m_context->getDocument();
        if (d)
            m_context->setEntryId(entity->getId(), d->getNewEntityId());
    }
    entity->transact(1);
    entity->handleEntityId(*this);
}

void EntityIdResetter::apply(Group* group)
{
    if (!group)
        return;
    apply(dynamic_cast<IOwner*>(static_cast<Entity*>(group)));
    apply(static_cast<Entity*>(group));
}

void EntityIdResetter::apply(Instance* instance)
{
    if (!instance)
        return;
    apply(static_cast<Entity*>(instance));
    // A group of another document keeps its identifiers: renumbering it
    // would lose it from its own document's tables.
    Group* shown = instance->getGroupIfBound();
    if (shown && shown->getGroupDocument() == instance->getDocument())
        apply(shown);
}

void EntityIdResetter::apply(IOwner* owner)
{
    if (owner)
        owner->handleEntities(*this);
}

bool EntityIdResetter::skipMe(Entity* entity)
{
    if (entity && entity->isGroup())
        return !m_context->isCloneGroupKey();
    return !m_context->isCloneNonGroupEntityKey();
}

void EntityIdResetter::postVisit()
{
    m_context->resolveEntries();
    getSignal().emit();
}

void EntityIdChanger::apply(const void* id)
{
    const uint64_t value = *static_cast<const uint64_t*>(id);
    if (CloneContext::isValidId(value) && value == m_context->getSrcEntityId()) {
        m_context->addEntryUsage(value, static_cast<uint64_t*>(const_cast<void*>(id)));
        m_context->setEntryId(value, m_context->getDstEntityId());
    }
}

void EntityIdChanger::apply(Entity* entity)
{
    if (entity)
        entity->handleEntityId(*this);
}

void EntityIdChanger::postVisit()
{
    m_context->resolveEntries();
}

}  // namespace epKernel
