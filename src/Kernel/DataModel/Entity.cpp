#include "Kernel/DataModel/Entity.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

kr::Reference<EntityType>& entityType()
{
    static kr::Reference<EntityType> t;
    return t;
}

}  // namespace

const char* enumName(Entity::EModificationType type)
{
    static const char* const names[] = {"Entity::eNone",
                                        "Entity::eIdentity",
                                        "Entity::eShape",
                                        "Entity::eTransform",
                                        "Entity::eAppearance",
                                        "Entity::eVisibility",
                                        "Entity::eVisibilityOfGroupMember",
                                        "Entity::eValue",
                                        "Entity::eChildValue",
                                        "Entity::eMembership",
                                        "Entity::eMemberName",
                                        "Entity::eInstanceBind",
                                        "Entity::eInstanceUnbind",
                                        "Entity::eReference",
                                        "Entity::eSuppression",
                                        "Entity::eSuppressionOfGroupMember",
                                        "Entity::eThumbnail",
                                        "Entity::eSelectability"};
    const int i = static_cast<int>(type);
    return (i >= 0 && i < 18) ? names[i] : "<implementation error>";
}

Entity::Entity()
    : m_id(0), m_attributes(nullptr), m_revisionIndex(0), m_prevSavedRevId(-1), m_unique(-1),
      m_flags(kVisible | kSelectable | kDrawnSymmetric | kOwnedByGroup)
{
    defineTxnStateCreator(&EntityTxnState::create);
}

Entity::Entity(IPFContext& context)
    : TransactedObject(context), m_id(0), m_attributes(nullptr), m_revisionIndex(0), m_prevSavedRevId(-1),
      m_unique(-1), m_flags(kVisible | kSelectable | kOwnedByGroup)
{
    defineTxnStateCreator(&EntityTxnState::create);
}

// ---- undo snapshot -------------------------------------------------------------

kr::Reference<ITxnState> Entity::EntityTxnState::create()
{
    return kr::Reference<ITxnState>(new EntityTxnState());
}

bool Entity::EntityTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    Entity* e = static_cast<Entity*>(static_cast<TransactedObject*>(object));
    m_group = e->getMembership();
    if (!m_group) {
        // A released entity stays filed under its former group.
        TransactionManager* m = getActiveTxnMgr();
        if (TxnManagerHelper* h = m ? m->getHelper() : nullptr)
            m_group = h->getClearedTxnGroup();
    }
    m_id = e->m_id;
    m_key = e->m_key;
    m_flags = e->m_flags & kTxnFlags;
    m_unique = e->m_unique;
    return true;
}

bool Entity::EntityTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    Entity* e = static_cast<Entity*>(static_cast<TransactedObject*>(object));
    std::swap(m_id, e->m_id);
    EntityKey key = e->m_key;
    e->m_key = m_key;
    m_key = key;
    const uint32_t target = m_flags;
    m_flags = e->m_flags & kTxnFlags;
    std::swap(m_unique, e->m_unique);
    bool changed = false;
    struct FlagMark {
        uint32_t bit;
        bool EntityTxnState::*mark;
    };
    static const FlagMark marks[] = {{kSuppressed, &EntityTxnState::m_suppressionChanged},
                                     {kVisible, &EntityTxnState::m_visibilityChanged},
                                     {kSelectable, &EntityTxnState::m_selectabilityChanged},
                                     {kVolatile, &EntityTxnState::m_volatilityChanged}};
    for (const FlagMark& f : marks) {
        if ((e->m_flags & f.bit) != (target & f.bit)) {
            e->setBit(f.bit, (target & f.bit) != 0);
            this->*f.mark = true;
            changed = true;
        }
    }
    if (changed)
        e->txnModify();
    return true;
}

void Entity::EntityTxnState::setEntityOwner(Entity* entity, Group* group)
{
    if (entity)
        entity->setOwnerSilently(group);
}

kr::Reference<Bulletin> Entity::createBulletin(int kind)
{
    return EntityBulletin::create(this, kind);
}

kr::Reference<ITxnState> Entity::createTxnState(Bulletin* bulletin)
{
    kr::Reference<ITxnState> state = TransactedObject::createTxnState(bulletin);
    if (EntityTxnState* s = dynamic_cast<EntityTxnState*>(state.get()))
        if (bulletin && bulletin->isEntityBulletin())
            s->setOwnerBulletin(static_cast<EntityBulletin*>(bulletin));
    return state;
}

void Entity::txnModify()
{
    if (!canDoModification(true))
        return;
    if (const EntityTxnState* s = dynamic_cast<const EntityTxnState*>(getTxnStateInCurrentTxn())) {
        if (s->visibilityChanged()) {
            modified(eVisibility);
            if (Group* g = getMembership(); g && isVisible())
                g->announce(eVisibilityOfGroupMember, this);
        }
        if (s->suppressionChanged()) {
            modified(eSuppression);
            if (Group* g = getMembership(); g && isSuppressed())
                g->announce(eSuppressionOfGroupMember, this);
        }
        if (s->selectabilityChanged())
            modified(eSelectability);
        if (s->volatilityChanged())
            modified(eValue);
    }
    TransactedObject::txnModify();
}

// ---- attributes ------------------------------------------------------------------------------

EntityAttribute::~EntityAttribute() = default;

int32_t EntityAttribute::modificationType() const
{
    return Entity::eValue;
}

struct Entity::AttributeTable {
    struct Entry {
        kr::vector<uint64_t> path;
        kr::Reference<EntityAttribute> attribute;
    };
    std::map<krString::ConstantCString, std::vector<Entry>> byName;
};

namespace {

kr::vector<uint64_t> attributePathOf(Occurrence* occurrence)
{
    kr::vector<uint64_t> path;
    if (occurrence)
        occurrence->getInstancePath(path);
    return path;
}

bool attributePathStartsWith(const kr::vector<uint64_t>& path, const kr::vector<uint64_t>& prefix)
{
    if (prefix.size() > path.size())
        return false;
    for (int i = 0; i < prefix.size(); ++i)
        if (path[i] != prefix[i])
            return false;
    return true;
}

}  // namespace

EntityAttribute* Entity::getAttribute(const krString::ConstantCString& name, Occurrence* occurrence) const
{
    if (!m_attributes)
        return nullptr;
    auto list = m_attributes->byName.find(name);
    if (list == m_attributes->byName.end())
        return nullptr;
    const kr::vector<uint64_t> path = attributePathOf(occurrence);
    int best = -1;
    EntityAttribute* found = nullptr;
    for (const AttributeTable::Entry& e : list->second) {
        const int n = static_cast<int>(e.path.size());
        if (e.path.size() == path.size()) {
            if (attributePathStartsWith(path, e.path))
                return e.attribute.get();
        } else if (e.path.size() < path.size() && n > best && attributePathStartsWith(path, e.path)) {
            best = n;
            found = e.attribute.get();
        }
    }
    return found;
}

void Entity::setAttribute(const krString::ConstantCString& name, EntityAttribute& attribute, Occurrence* occurrence)
{
    const kr::vector<uint64_t> path = attributePathOf(occurrence);
    if (!m_attributes)
        m_attributes.reset(new AttributeTable());
    std::vector<AttributeTable::Entry>& list = m_attributes->byName[name];
    for (AttributeTable::Entry& e : list)
        if (e.path.size() == path.size() && attributePathStartsWith(path, e.path)) {
            e.attribute = &attribute;
            return;
        }
    list.push_back({path, kr::Reference<EntityAttribute>(&attribute)});
    modified(static_cast<EModificationType>(attribute.modificationType()));
}

void Entity::removeAttribute(const krString::ConstantCString& name, Occurrence* occurrence)
{
    if (!m_attributes)
        return;
    auto list = m_attributes->byName.find(name);
    if (list == m_attributes->byName.end())
        return;
    const kr::vector<uint64_t> path = attributePathOf(occurrence);
    for (size_t i = 0; i < list->second.size(); ++i) {
        AttributeTable::Entry& e = list->second[i];
        if (e.path.size() != path.size() || !attributePathStartsWith(path, e.path))
            continue;
        const int32_t kind = e.attribute->modificationType();
        list->second.erase(list->second.begin() + static_cast<std::ptrdiff_t>(i));
        if (list->second.empty())
            m_attributes->byName.erase(list);
        modified(static_cast<EModificationType>(kind));
        return;
    }
}

Entity::~Entity() = default;

bool Entity::registerType(AddIn* addIn)
{
    kr::Reference<EntityType> made = EntityType::create("Entity", addIn);
    const bool registered = TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
    // A repeated registration is refused; the type in use stays the
    // registered one, with its schemas.
    if (!registered && !entityType().isNull())
        return false;
    entityType() = made;
    EntityType* t = made.get();
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t, false);
    // The flags word's place in the object; the class is not standard-layout,
    // which the compiler accepts for this single, non-virtual-base member.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    r1->addExplicitMemDesc("m_entityFlags", "Int", static_cast<int64_t>(offsetof(Entity, m_flags)), -1,
                           kMemberPersistent | kMemberTransacted);
#pragma GCC diagnostic pop
    kr::Reference<MemberDescHelper> r2 =
        MemberDescHelper::registerEntitySchema(2, eSchemaVersion2, eSchemaWritten, t, false);
    const krString::ConstantCString mapName = krString::intern("Map<Int,Int>");
    r2->addMember(new UnstoredMemberDesc("m_mapOperationDisplayCounter", TypeRegistry::get()->getType(mapName),
                                         kMemberPersistent | kMemberTransacted | kMemberObsolete));
    return registered;
}

EntityType* Entity::type()
{
    return entityType().get();
}

const EntityType& Entity::getType() const
{
    return *entityType();
}

Document* Entity::getDocument() const
{
    Group* g = getMembership();
    return g ? g->getGroupDocument() : nullptr;
}

int Entity::getCurrentRevID() const
{
    return getType().getRevID();
}

void Entity::setUnique(int unique, bool rekey)
{
    if (unique == m_unique)
        return;
    transact(1);
    Group* g = rekey ? getMembership() : nullptr;
    if (!g) {
        // Without a group there is nothing to register again.
        m_unique = unique;
        return;
    }
    g->removeMember(this);
    m_unique = unique;
    g->addMember(this, true);
    EntityKeyName keyName = getKeyName(nullptr);
    g->addMemberByNameKey(keyName, this);
}

// ---- naming ------------------------------------------------------------------------

bool Entity::is(const EntityKey& key) const
{
    if (key.isName())
        return key == m_key;
    return key == EntityKey(m_id);
}

EntityKeyName Entity::getKeyName(Group* group)
{
    if (m_unique == -1) {
        transact(1);
        m_unique = 0;
    }
    if (!group) {
        group = getMembership();
        if (isGroup() && !static_cast<Group*>(this)->isRootGroup())
            if (Document* d = getDocument())
                if (Group* byDefault = d->getDefaultGroup())
                    group = byDefault;
    }
    return EntityKeyName(m_key.getName(), group, &getType(), m_unique);
}

EntityKeyName Entity::setName(const krString::DynamicIString& name, int unique)
{
    if (name == m_key.getName())
        return getKeyName(nullptr);
    transact(1);
    const int old = m_unique;
    if ((unique > 0 && unique > old) || !m_key.isNull()) {
        transact(1);
        m_unique = unique;
    }
    if (Group* g = getMembership()) {
        const bool ok = m_key.isName() ? g->renameEntity(this, m_key, name, old) : g->nameEntity(this, m_key, name);
        if (!ok)
            return getKeyName(nullptr);
    } else {
        m_key = EntityKey(name);
    }
    modified(eIdentity);
    return getKeyName(nullptr);
}

void Entity::setUniqueName(const krString::IString& name)
{
    setName(krString::intern_dynamic(name), -1);
}

EntityKeyName Entity::createKeyName()
{
    Group* g = getMembership();
    EntityKeyName name = getKeyName(nullptr);
    if (!g)
        return name;
    if (TxnHelper::instance().isResolveName()) {
        EntityKeyName probe = name;
        if (!g->getEntity(probe))
            return name;
    }
    if (m_key.isName()) {
        // Namesakes are sought where the key is filed: a document files its
        // plain groups under its default group.
        // The table keeps each name's bearers by number, so the highest is
        // found without walking them (a layer gives thousands one name).
        const EntityKeyName probe(m_key.getName(), name.getGroup(), nullptr, -1);
        const int highest = g->getHighestUniqueOfName(probe);
        if (highest >= m_unique) {
            transact(1);
            m_unique = highest + 1;
        }
    } else {
        return nextFreeUnnamedKeyName(*g, getKeyName(nullptr), false);
    }
    return getKeyName(nullptr);
}

EntityKeyName Entity::nextFreeUnnamedKeyName(Group& g, EntityKeyName probe, bool taken)
{
    // Numbers below the group's hint are taken: the search starts there.
    const int hint = g.getUnnamedHint(probe.getGroup(), probe.getType());
    if (m_unique < hint && (taken || g.getEntity(probe))) {
        transact(1);
        m_unique = hint;
        probe = getKeyName(nullptr);
        taken = false;
    }
    // The free probe is the answer, its hash already computed.
    while (taken || g.getEntity(probe)) {
        transact(1);
        ++m_unique;
        probe = getKeyName(nullptr);
        taken = false;
    }
    return probe;
}

namespace {

// Type names are ASCII as a rule: those are widened directly.
krString::IString entityDisplayTypeName(const char* name)
{
    krwchar local[64];
    int n = 0;
    for (const char* c = name; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80 || n == 64)
            return krString::IString(name, krString::UTF8Encoding);
        local[n++] = static_cast<krwchar>(*c);
    }
    return krString::IString(local, n);
}

}  // namespace

krString::IString Entity::getDisplayName() const
{
    Entity* self = const_cast<Entity*>(this);
    EntityKeyName keyName = self->getKeyName(nullptr);
    // Without a group there is no table to register in.
    if (Group* g = getMembership()) {
        EntityKeyName::getHashcode(keyName);  // computed once, copied with the probe
        EntityKeyName probe = keyName;
        Entity* found = g->getEntity(probe);
        if (found != this) {
            if (found && !m_key.isName() && !TxnHelper::instance().isResolveName())
                keyName = self->nextFreeUnnamedKeyName(*g, keyName, true);
            else if (found)
                keyName = self->createKeyName();
            g->addMemberByNameKey(keyName, self);
        }
    }
    krString::IString shown;
    if (m_key.isName())
        shown = m_key.getName().str();
    if (shown.length() == 0)
        shown = entityDisplayTypeName(getType().getNameText());
    if (m_unique > 0) {
        // " " and the decimal number, appended in one step.
        krwchar number[16];
        int n = 0;
        number[n++] = u' ';
        krwchar digits[12];
        int d = 0;
        for (uint32_t v = static_cast<uint32_t>(m_unique); v; v /= 10)
            digits[d++] = static_cast<krwchar>(u'0' + v % 10);
        while (d)
            number[n++] = digits[--d];
        shown.append(krString::IString(number, n));
    }
    return shown;
}

void Entity::resetKey(Group* group)
{
    transact(1);
    m_id = 0;
    m_key = EntityKey();
    setMembership(nullptr);
    if (group)
        group->addEntitySilent(kr::Reference<Entity>(this), true);
}

void Entity::announce(EntityModification& record) const
{
    if (Group* g = getMembership())
        g->onEntityModified(this, record);
    m_signal.emit(record);
}

void Entity::modified(EModificationType kind, Entity* member)
{
    ++m_revisionIndex;
    EntityModification record(this, kind, member);
    announce(record);
}

void Entity::resend(EntityModification& modification) const
{
    EntityModification record(const_cast<Entity*>(this), eChildValue, modification);
    announce(record);
}

void Entity::setSuppressed(bool on)
{
    if (isSuppressed() == on)
        return;
    transact(1);
    setBit(kSuppressed, on);
    modified(eSuppression);
    if (on)
        if (Group* g = getMembership())
            g->announce(eSuppressionOfGroupMember, this);
}

void Entity::setVisible(bool on)
{
    if (isVisible() == on && !TxnHelper::instance().isUndoingRedoing())
        return;
    transact(1);
    setBit(kVisible, on);
    modified(eVisibility);
    if (on)
        if (Group* g = getMembership())
            g->announce(eVisibilityOfGroupMember, this);
}

void Entity::setSelectable(bool on)
{
    if (isSelectable() == on)
        return;
    transact(1);
    setBit(kSelectable, on);
    modified(eSelectability);
}

void Entity::setVolatile(bool on)
{
    if (isVolatile() == on)
        return;
    transact(1);
    setBit(kVolatile, on);
    modified(eValue);
}

void Entity::setDrawnSymmetric(bool on)
{
    if (isDrawnSymmetric() == on)
        return;
    transact(1);
    setBit(kDrawnSymmetric, on);
    modified(eAppearance);
}

void Entity::setTransient(bool on)
{
    if (isTransient() == on)
        return;
    TransactedObject::setTransient(on);
    modified(eValue);
}

void Entity::txnDestroy()
{
    m_flags &= ~(kSuppressed | kVisible | kSelectable | kVolatile);
    TransactedObject::txnDestroy();
}

bool Entity::setId(uint64_t id)
{
    if ((id & 1) == 0 || id == m_id || m_id != 0)
        return false;
    Group* g = getMembership();
    if (g)
        transact(1);
    const uint64_t old = m_id;
    m_id = id;
    if (g)
        g->entityIdChanged(old, id);
    return true;
}

void Entity::setMembership(Group* group)
{
    Entity* owner = getOwner();
    if (owner && !owner->isGroup())
        return;
    if (owner) {
        Group* current = static_cast<Group*>(owner);
        if (group && group != current)
            current->removeEntity(this);
    } else if (!isGroup() && group && getLastBulletin()) {
        // File the bulletin of an open transaction under the new group.
        Transaction* txn = getLastBulletin()->getTransaction();
        if (txn && txn->getStatus() == Transaction::eActive) {
            kr::Reference<Bulletin> b(getLastBulletin());
            txn->removeBulletin(nullptr, b);
            txn->addBulletin(group, b);
        }
    }
    setOwner(group);
}

void Entity::notifyEntityAdded()
{
    if (Group* g = getMembership())
        g->onEntityAdded(this);
}

void Entity::handleEntityId(TransactedObjectVisitor& visitor)
{
    if (!visitor.skipMe(this))
        visitor.apply(static_cast<const void*>(&m_id));
}

void Entity::write(IPFWriteInterface* writer, bool skipIfDefined)
{
    if (!writer)
        return;
    if (skipIfDefined && writer->isReferenceDefined(this))
        return;
    writer->startPacket(this);
    writer->writeEntityIdAndName(this);
    writeData(writer);
    writer->endPacket();
}

void Entity::writeData(IPFWriteInterface* writer)
{
    getType().writeData(writer, this);
}

void Entity::readData(IPFReadInterface* reader)
{
    const char* name = m_key.isName() ? m_key.getName().str().asUTF8() : "none";
    IPFPrintf("Entity::readData -  %s:  %" PRIu64 " \n", name, m_id);
    getType().readData(reader, this);
}

void Entity::dotLabel(krString::CString& label) const
{
    label.format("%s\\n(%p)", getType().getNameText(), static_cast<const void*>(this));
}

void Entity::xGroupRefModified(XGroupBase*, Entity*, bool, bool, const krUtil::BitField256&)
{
    modified(eReference);
}

void Entity::deepCopy(CloneContext& context)
{
    TransactedObject::deepCopy(context);
    Entity* source = dynamic_cast<Entity*>(context.getSource());
    if (!source)
        return;
    Group* owner = dynamic_cast<Group*>(context.getOwner());

    const uint32_t copied = kSuppressed | kVisible | kSelectable | kVolatile | kOwnedByGroup;
    m_flags = (m_flags & ~copied) | (source->m_flags & copied);
    m_key = source->m_key.isName() ? EntityKey(source->m_key.getName()) : EntityKey();
    m_unique = source->m_unique;

    if (isGroup() ? context.isCloneGroupKey() : context.isCloneNonGroupEntityKey()) {
        m_id = source->m_id;
    } else if (m_id == 0) {
        if (Document* doc = context.getDocument())
            setId(doc->getNewEntityId());
    }
    if (!owner)
        return;

    if (context.isCloneVariant() && isGroup()) {
        if (!context.isDuplicateGroup()) {
            setMembership(context.getGroup());
            if (Document* doc = context.getDocument())
                doc->remap(source, this, true);
            source->resetKey(context.getDocument());
        }
    } else if (!context.isCloneGroup()) {
        owner->addEntitySilent(kr::Reference<Entity>(this), true);
        if (context.isCloneInstance() || context.isCloneEntity()) {
            if (isInstance())
                owner->onInstanceAdded(this);
            else
                owner->onEntityAdded(this);
        }
    }
    owner->onEntityCloned(context, this);
    context.pushClonedEntity(source->m_id, this);

    if (!isGroup() && getMembership() && m_key.isName()) {
        EntityKeyName keyName = createKeyName();
        getMembership()->addMemberByNameKey(keyName, this);
    }
}

void Entity::_io_setName(const krString::DynamicIString& name)
{
    setName(name, -1);
}

}  // namespace epKernel
