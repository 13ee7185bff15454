#include "Kernel/DataModel/KeyNode.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Transformation.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

// ---- leaves -------------------------------------------------------------------------------------

EntityKeyNode::EntityKeyNode(const EntityKey& key, InstanceKeyNode* parent) : m_parent(parent), m_key(key)
{
    m_watch.node = this;
}

EntityKeyNode::EntityKeyNode(Entity* entity, InstanceKeyNode* parent) : m_parent(parent)
{
    m_watch.node = this;
    if (entity) {
        m_key = entity->getKey();
        setEntity(entity);
    }
}

EntityKeyNode::~EntityKeyNode()
{
    setEntity(nullptr);
    if (m_waitingForLoad)
        m_waitingForLoad->removeWaitingKeyNode(this);
    if (m_waitingOn)
        m_waitingOn->getSignal().disconnect(&m_watch);
    if (m_parent)
        m_parent->removeChild(this);
}

Group* EntityKeyNode::getRootGroup() const
{
    return m_parent ? m_parent->getRootGroup() : nullptr;
}

EntityKey EntityKeyNode::getKey() const
{
    if (m_key.isNull() && m_parent)
        return m_parent->getKey();
    return m_key;
}

void EntityKeyNode::handleEntityId(TransactedObjectVisitor& visitor)
{
    if (m_key.isId())
        m_key.handleEntityId(visitor);
}

void EntityKeyNode::deactivate()
{
    setEntity(nullptr);
}

void EntityKeyNode::deactivateEntity(Entity* entity)
{
    if (entity && entity == m_entity)
        setEntity(nullptr);
}

void EntityKeyNode::addRefHolder(XGroupBase* holder)
{
    m_holders.append(holder);
}

void EntityKeyNode::removeRefHolder(XGroupBase* holder)
{
    auto it = std::find(m_holders.begin(), m_holders.end(), holder);
    if (it != m_holders.end())
        m_holders.erase(it);
}

void EntityKeyNode::setEntity(Entity* entity)
{
    if (!entity) {
        if (m_entity) {
            m_revisionSeen = 0;
            m_wasOnceActive = true;
            m_entity->getSignal().disconnect(&m_watch);
            static_cast<const epSupport::ReferenceCount*>(m_entity)->destructionSignal.disconnect(&m_watch);
        }
        m_entity = nullptr;
        return;
    }
    if (m_entity && m_entity != entity)
        setEntity(nullptr);
    if (m_entity != entity) {
        m_entity = entity;
        entity->getSignal().connect(&m_watch, &Watch::onTargetModified);
        static_cast<const epSupport::ReferenceCount*>(entity)->destructionSignal.connect(&m_watch,
                                                                                         &Watch::onTargetDeleted);
    }
    m_revisionSeen = entity->getRevisionIndex();
    m_wasOnceActive = false;
    if (m_waitingForLoad) {
        m_waitingForLoad->removeWaitingKeyNode(this);
        m_waitingForLoad = nullptr;
    }
    if (m_waitingOn) {
        m_waitingOn->getSignal().disconnect(&m_watch);
        m_waitingOn = nullptr;
    }
}

bool EntityKeyNode::revIndexChanged() const
{
    return m_entity && m_entity->getRevisionIndex() != m_revisionSeen;
}

void EntityKeyNode::targetModified(EntityModification& modification)
{
    if (modification.getType() != Entity::eIdentity || !m_entity || modification.getEntity() != m_entity)
        return;
    if (m_key.isName() && !m_entity->is(m_key)) {
        // Renamed away: wait in the group for a member of the name.
        Group* group = m_entity->getMembership();
        setEntity(nullptr);
        if (group && group != m_waitingOn) {
            if (m_waitingOn)
                m_waitingOn->getSignal().disconnect(&m_watch);
            m_waitingOn = group;
            group->getSignal().connect(&m_watch, &Watch::onGroupModified);
        }
        return;
    }
    m_key = m_entity->getKey();
}

void EntityKeyNode::targetDeleted(const epSupport::ReferenceCount*)
{
    setEntity(nullptr);
}

void EntityKeyNode::groupModified(EntityModification& modification)
{
    const Entity::EModificationType kind = modification.getType();
    if (kind != Entity::eMembership && kind != Entity::eMemberName)
        return;
    Entity* announcer = modification.getEntity();
    if (!announcer || !announcer->isGroup())
        return;
    if (Entity* found = static_cast<Group*>(announcer)->getEntity(m_key))
        setEntity(found);
}

void EntityKeyNode::checkEntityState(bool force, const krUtil::BitField256& changes)
{
    const bool revisionChanged = revIndexChanged();
    const bool lost = m_wasOnceActive && !m_entity;
    if (!force && !revisionChanged && !changes.anySet() && !lost)
        return;
    kr::vector<XGroupBase*> holders = m_holders;
    for (XGroupBase* h : holders)
        h->possibleModification(force, revisionChanged, changes);
    if (revisionChanged && m_entity)
        m_revisionSeen = m_entity->getRevisionIndex();
}

void EntityKeyNode::printPath() const
{
    if (m_parent)
        m_parent->printPath();
    if (m_key.isName())
        std::printf("/%s", m_key.getName().str().asUTF8());
    else
        std::printf("/%" PRIu64, m_key.getId());
}

void EntityKeyNode::print() const
{
    printPath();
    std::fflush(stdout);
}

// ---- interior nodes -----------------------------------------------------------------------------

InstanceKeyNode::InstanceKeyNode(Group* group) : EntityKeyNode(EntityKey(), nullptr), m_transform(new Transformation())
{
    // The group is the root's target without being watched.
    m_entity = group;
    m_transform->setIdentity();
}

InstanceKeyNode::InstanceKeyNode(const EntityKey& key, InstanceKeyNode* parent)
    : EntityKeyNode(key, parent), m_transform(new Transformation())
{
    m_transform->setIdentity();
}

InstanceKeyNode::InstanceKeyNode(Instance* instance, InstanceKeyNode* parent)
    : EntityKeyNode(instance, parent), m_transform(new Transformation())
{
    m_transform->setIdentity();
}

InstanceKeyNode::~InstanceKeyNode()
{
    // Children count their parent, so none is left; the root's group was
    // never watched and is not let go of.
    if (!m_parent)
        m_entity = nullptr;
}

Instance* InstanceKeyNode::getInstance() const
{
    return m_entity && m_entity->isInstance() ? static_cast<Instance*>(m_entity) : nullptr;
}

Group* InstanceKeyNode::getRootGroup() const
{
    if (m_parent)
        return m_parent->getRootGroup();
    return m_entity && m_entity->isGroup() ? static_cast<Group*>(m_entity) : nullptr;
}

EntityKeyNode* InstanceKeyNode::findChild(const EntityKey& key) const
{
    for (EntityKeyNode* c : m_children)
        if (c->getKey() == key)
            return c;
    return nullptr;
}

bool EntityKeyNode::mayDesignate(const Entity* entity) const
{
    if (!entity)
        return false;
    if (m_entity)
        return m_entity == entity;
    return entity->is(getKey()) && (!m_storedId || m_storedId == entity->getId());
}

EntityKeyNode* InstanceKeyNode::findChild(const Entity* entity) const
{
    if (!entity)
        return nullptr;
    // Several members may share a name: a node bound to one of them is
    // that one's, never another's of the name.
    for (EntityKeyNode* c : m_children)
        if (c->m_entity == entity)
            return c;
    for (EntityKeyNode* c : m_children)
        if (c->mayDesignate(entity))
            return c;
    return nullptr;
}

InstanceKeyNode* InstanceKeyNode::hasPathTo(const Instance* instance) const
{
    EntityKeyNode* c = findChild(instance);
    return c && !c->isLeaf() ? static_cast<InstanceKeyNode*>(c) : nullptr;
}

InstanceKeyNode* InstanceKeyNode::hasPathTo(const EntityKey& key) const
{
    EntityKeyNode* c = findChild(key);
    return c && !c->isLeaf() ? static_cast<InstanceKeyNode*>(c) : nullptr;
}

EntityKeyNode* InstanceKeyNode::hasEntityKeyNode(const EntityKey& key) const
{
    EntityKeyNode* c = findChild(key);
    return c && c->isLeaf() ? c : nullptr;
}

kr::Reference<InstanceKeyNode> InstanceKeyNode::getPathTo(Instance* instance)
{
    if (EntityKeyNode* c = findChild(instance))
        return c->isLeaf() ? nullptr : kr::Reference<InstanceKeyNode>(static_cast<InstanceKeyNode*>(c));
    kr::Reference<InstanceKeyNode> node(new InstanceKeyNode(instance, this));
    m_children.append(node.get());
    node->updateTransform(false);
    return node;
}

kr::Reference<EntityKeyNode> InstanceKeyNode::getEntityKeyNode(Entity* entity)
{
    const EntityKey key = entity ? entity->getKey() : EntityKey();
    // By the entity: of members of one name, each has its own node.
    if (EntityKeyNode* c = entity ? findChild(entity) : findChild(key))
        return kr::Reference<EntityKeyNode>(c);
    kr::Reference<EntityKeyNode> leaf(entity ? new EntityKeyNode(entity, this) : new EntityKeyNode(key, this));
    m_children.append(leaf.get());
    leaf->updateTransform(false);
    return leaf;
}

void InstanceKeyNode::removeChild(EntityKeyNode* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
}

void InstanceKeyNode::getParentTransform(Transformation& out) const
{
    if (m_parent)
        out = m_parent->getTransform();
    else
        out.setIdentity();
}

void InstanceKeyNode::updateTransform(bool recursive)
{
    getParentTransform(*m_transform);
    if (Instance* i = getInstance())
        if (i->isTransformed()) {
            const Transformation parent(*m_transform);
            i->applyTransform(&parent, m_transform.get());
        }
    if (recursive)
        for (EntityKeyNode* c : m_children)
            c->updateTransform(true);
}

bool InstanceKeyNode::isTransformDirty() const
{
    const Instance* i = getInstance();
    return i && !(static_cast<const krOS::Uuid&>(i->getTransformState()) == static_cast<const krOS::Uuid&>(m_transformSeen));
}

bool InstanceKeyNode::checkTransformNF()
{
    if (!isTransformDirty())
        return false;
    static_cast<krOS::Uuid&>(m_transformSeen) = getInstance()->getTransformState();
    return true;
}

void InstanceKeyNode::watch(int type, bool on)
{
    if (type < 0 || type >= 8)
        return;
    if (on) {
        m_watchedTypes |= uint8_t(1u << type);
        if (Instance* i = getInstance())
            m_watched.set(type, i->getState().get(type));
    } else {
        m_watchedTypes &= uint8_t(~(1u << type));
        m_watched.unSet(type);
    }
}

bool InstanceKeyNode::compareAndSync(krUtil::BitField256& changes)
{
    Instance* i = getInstance();
    if (!i)
        return false;
    bool changed = false;
    for (int type = 0; type < 8; ++type) {
        if (!(m_watchedTypes & (1u << type)))
            continue;
        const NotificationField& now = i->getState().get(type);
        if (static_cast<const krOS::Uuid&>(now) == static_cast<const krOS::Uuid&>(m_watched.get(type)))
            continue;
        changes.setBit(type, true);
        m_watched.set(type, now);
        changed = true;
    }
    return changed;
}

void InstanceKeyNode::handleEntityId(TransactedObjectVisitor& visitor)
{
    kr::vector<EntityKeyNode*> children = m_children;
    for (EntityKeyNode* c : children)
        c->handleEntityId(visitor);
    EntityKeyNode::handleEntityId(visitor);
}

void InstanceKeyNode::deactivate()
{
    kr::vector<EntityKeyNode*> children = m_children;
    for (EntityKeyNode* c : children)
        c->deactivate();
}

void InstanceKeyNode::deactivateEntity(Entity* entity)
{
    kr::vector<EntityKeyNode*> children = m_children;
    for (EntityKeyNode* c : children)
        c->deactivateEntity(entity);
}

void InstanceKeyNode::dumpTree() const
{
    for (EntityKeyNode* c : m_children) {
        if (c->isLeaf()) {
            c->print();
            std::printf("\n");
        } else {
            static_cast<InstanceKeyNode*>(c)->dumpTree();
        }
    }
    std::fflush(stdout);
}

Group* EntityKeyNode::pathGroup() const
{
    if (!m_parent)
        return nullptr;
    if (Instance* instance = m_parent->getInstance())
        return instance->getGroupIfBound();
    return m_parent->m_parent ? nullptr : m_parent->getRootGroup();
}

Entity* EntityKeyNode::findInPath(Group* group) const
{
    if (!group || m_key.isNull())
        return nullptr;
    if (m_storedId)
        if (Entity* byId = group->getEntity(EntityKey(m_storedId)); byId && byId->is(m_key))
            return byId;
    return group->getEntity(m_key);
}

Entity* EntityKeyNode::resolve()
{
    if (!m_entity && m_parent && !m_key.isNull()) {
        if (m_parent->m_parent && !m_parent->m_entity)
            m_parent->resolve();
        if (Entity* found = findInPath(pathGroup()))
            setEntity(found);
    }
    return m_entity;
}

void EntityKeyNode::_io_resolve()
{
    if (!m_entity && !m_key.isNull() && m_parent) {
        Group* group = pathGroup();
        if (Entity* found = findInPath(group))
            setEntity(found);
        else if (group && group->getLoadStatus() == Group::eSummaryOnly)
            waitForLoad(group);
    }
    // What lies below an instance found now is found in its group.
    if (!isLeaf() && m_entity) {
        kr::vector<EntityKeyNode*> children = static_cast<InstanceKeyNode*>(this)->m_children;
        for (EntityKeyNode* c : children)
            c->_io_resolve();
    }
}

void EntityKeyNode::waitForLoad(Group* group)
{
    if (group == m_waitingForLoad)
        return;
    if (m_waitingForLoad)
        m_waitingForLoad->removeWaitingKeyNode(this);
    m_waitingForLoad = group;
    if (group)
        group->addWaitingKeyNode(this);
}

InstanceKeyNode* InstanceKeyNode::_io_find(void* object, IPFReadInterface* reader)
{
    IPFReaderContext* context = reader ? reader->getReaderContext() : nullptr;
    EntityKeyNode* node = context ? context->findKeyNode(object) : nullptr;
    return node && !node->isLeaf() ? static_cast<InstanceKeyNode*>(node) : nullptr;
}

void InstanceKeyNode::_io_adopt(InstanceKeyNode* other)
{
    if (!other || other == this)
        return;
    kr::Reference<InstanceKeyNode> keep(other);
    kr::vector<EntityKeyNode*> children = other->m_children;
    for (EntityKeyNode* c : children) {
        kr::Reference<EntityKeyNode> held(c);
        EntityKeyNode* mine = nullptr;
        for (EntityKeyNode* m : m_children) {
            const bool sameEntity = m->m_entity && m->m_entity == c->m_entity;
            // Nodes of one key stand for different members of one name when
            // they are bound, or named by the file, to different ones.
            const bool sameKey = !c->m_key.isNull() && m->m_key == c->m_key &&
                                 (!m->m_entity || !c->m_entity) &&
                                 (!m->m_entity || c->mayDesignate(m->m_entity)) &&
                                 (!c->m_entity || m->mayDesignate(c->m_entity)) &&
                                 (!m->m_storedId || !c->m_storedId || m->m_storedId == c->m_storedId);
            if (m->isLeaf() == c->isLeaf() && (sameEntity || sameKey)) {
                mine = m;
                break;
            }
        }
        if (!mine) {
            other->removeChild(c);
            c->m_parent = this;
            m_children.append(c);
            c->updateTransform(false);
            continue;
        }
        if (!mine->m_entity && c->m_entity)
            mine->setEntity(c->m_entity);
        if (!mine->isLeaf()) {
            static_cast<InstanceKeyNode*>(mine)->_io_adopt(static_cast<InstanceKeyNode*>(c));
            continue;
        }
        kr::vector<XGroupBase*> holders = c->m_holders;
        kr::Reference<EntityKeyNode> target(mine);
        for (XGroupBase* h : holders) {
            c->removeRefHolder(h);
            h->m_key = target;
            mine->addRefHolder(h);
        }
    }
}

// ---- cross-group references ---------------------------------------------------------------------

XGroupBase::XGroupBase(const XGroupBase& other) : m_key(other.m_key), m_client(other.m_client)
{
    if (m_key)
        m_key->addRefHolder(this);
}

XGroupBase::XGroupBase(Instance* instance, Entity* target, Entity* client) : m_client(client)
{
    if (InstanceKeyNode* node = instance ? instance->getKeyNode() : nullptr)
        m_key = node->getEntityKeyNode(target);
    if (m_key)
        m_key->addRefHolder(this);
}

XGroupBase::XGroupBase(Occurrence* occurrence, Occurrence* occurrence2, Entity* target, Entity* client)
    : m_client(client)
{
    constructKeyNode(occurrence, occurrence2, target);
}

XGroupBase::XGroupBase(Occurrence* occurrence, Entity* target, Entity* client) : m_client(client)
{
    constructKeyNode(occurrence, occurrence, target);
}

XGroupBase::XGroupBase(Entity* target, Entity* client) : m_client(client)
{
    constructKeyNode(nullptr, nullptr, target);
}

XGroupBase::~XGroupBase()
{
    clear();
}

void XGroupBase::constructKeyNode(Occurrence* occurrence, Occurrence* occurrence2, Entity* target)
{
    if (occurrence) {
        if (Group* g = occurrence->getGroup())
            m_key = g->getEntityKeyNode(occurrence, occurrence2, target);
    } else if (target) {
        if (Group* g = target->getMembership())
            m_key = g->getLocalEntityKeyNode(target);
    }
    if (m_key)
        m_key->addRefHolder(this);
}

XGroupBase& XGroupBase::operator=(const XGroupBase& other)
{
    if (&other == this)
        return *this;
    if (m_key)
        m_key->removeRefHolder(this);
    m_key = other.m_key;
    m_client = other.m_client;
    if (!m_key)
        return *this;
    m_key->addRefHolder(this);
    if (m_client)
        m_client->modified(Entity::eReference, nullptr);
    return *this;
}

void XGroupBase::clear()
{
    if (m_key) {
        m_key->removeRefHolder(this);
        m_key = nullptr;
    }
}

void XGroupBase::watch(int type, bool on)
{
    if (m_key && m_key->getParent())
        m_key->getParent()->watch(type, on);
}

void XGroupBase::possibleModification(bool force, bool revisionChanged, const krUtil::BitField256& changes)
{
    if (!m_client || !m_key)
        return;
    m_client->xGroupRefModified(this, m_key->getEntity(), force, revisionChanged, changes);
}

}  // namespace epKernel
