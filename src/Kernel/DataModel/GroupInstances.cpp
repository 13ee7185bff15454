// Groups shown through instances: the member instances and the instances
// that show a group, instance levels, binding, and the update pass that
// takes over what changed in the shown groups.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstddef>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/GroupSync.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Transformation.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnDump.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

// ---- instances ----------------------------------------------------------------------------

Instance::Instance()
{
    defineTxnStateCreator(&InstanceTxnState::create);
}

Instance::Instance(IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&InstanceTxnState::create);
}

namespace {
// A function-local static is built on first use, so the type slot is ready even if registration
// runs while other static objects are still being set up.
kr::Reference<EntityType>& groupInstancesType()
{
    static kr::Reference<EntityType> t;
    return t;
}
}  // namespace

// A refused registration keeps the type already held, if there is one. With none held, the new
// type object is still stored and described so that type() has something to return, and the result
// is false.
bool Instance::registerType(AddIn* addIn)
{
    static SummaryCreator<Instance>* creator = new SummaryCreator<Instance>();
    kr::Reference<EntityType> made(InstanceType::create("Instance", addIn, "Entity", creator).get());
    const bool registered = TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
    if (!registered && !groupInstancesType().isNull())
        return false;
    groupInstancesType() = made;
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, made.get(), true);
    r1->addMember(new AccessorMemberDesc(
        "m_myKeyNode", TypeRegistry::get()->getType("InstanceKeyNode"),
        [](Entity* e) -> const void* { return static_cast<const EntityKeyNode*>(static_cast<Instance*>(e)->getKeyNode()); },
        [](Entity* e, void* object, IPFReadInterface* reader) {
            // When no node is found for the stored object, the instance keeps the key node it has.
            if (InstanceKeyNode* node = InstanceKeyNode::_io_find(object, reader))
                static_cast<Instance*>(e)->_io_setKeyNode(node);
        },
        kMemberPersistent | kMemberTransacted));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // This member is reached by its byte offset in Instance, unlike m_myKeyNode above, which goes
    // through accessor functions.
    r1->addExplicitMemDesc("m_isDerived", "Bool", static_cast<int64_t>(offsetof(Instance, m_isDerived)), -1,
                           kMemberPersistent | kMemberTransacted);
#pragma GCC diagnostic pop
    return registered;
}

EntityType* Instance::type()
{
    return groupInstancesType().get();
}

// Until registerType has stored a type, an instance answers with the type of Entity instead of
// dereferencing a null reference.
const EntityType& Instance::getType() const
{
    return groupInstancesType().isNull() ? Entity::getType() : *groupInstancesType();
}

kr::Reference<Entity> Instance::createEntity(Group* owner, int flags)
{
    return kr::Reference<Entity>(create(owner, flags).get());
}

Instance::~Instance()
{
    // The shown group lists its instances as plain pointers, so this one has to leave the list
    // before its memory goes. The key is unbound last.
    if (Group* g = m_group.get()) {
        g->removeInstancedBy(this);
        m_group = nullptr;
        m_groupKey.unbindInstance(this);
    }
}

// Returns a null reference when the owner does not allow instances. Without an owner the instance
// is created alone and acts as a root instance. The bit of value 2 in flags makes it transactable:
// flags 3 does, flags 1 does not.
kr::Reference<Instance> Instance::create(Group* owner, int flags)
{
    kr::Reference<Instance> instance(new Instance());
    if (owner && !owner->isAllowed(instance->getType()))
        return kr::Reference<Instance>();
    if (owner)
        owner->addEntity(kr::Reference<Entity>(instance.get()), true);
    instance->setTransactable((flags & 2) != 0);
    instance->notifyEntityCreated();
    return instance;
}

// Transform changes alone are passed on to the occurrences, before the base class hears of them.
// The occurrences are copied out of the linked list first, so a callback that changes the links
// does not disturb the walk.
void Instance::modified(EModificationType kind, Entity* member)
{
    if (kind == eTransform)
        m_transformState.touch();
    if (kind == eTransform && m_firstOccurrence) {
        EntityModification record(this, kind, member);
        kr::vector<Occurrence*> occurrences;
        getOccurrences(occurrences);
        for (Occurrence* o : occurrences)
            o->instanceModified(record);
    }
    Entity::modified(kind, member);
}

// Looks only at the document id in the key. An instance can be valid while no group is bound to
// it.
bool Instance::isValid() const
{
    return m_groupKey.getDocumentId() != DocumentId();
}

// Asks for both sides of the binding: m_group is set, and the group lists this instance.
// bindInstanceToGroup alone sets just the first side, so it is not enough for a full bind.
bool Instance::isFullBound() const
{
    const Group* g = m_group.get();
    if (!g || !g->isInstancedBy(this))
        return false;
    return g->getLoadStatus() == Group::eLoaded || g->getLoadStatus() == Group::eMadeInMemory;
}

int Instance::getInstanceLevel() const
{
    return m_group ? m_group->getInstanceLevel() : 0;
}

// Null and the group already shown pass without a graph walk, since neither adds a link that could
// close a cycle.
bool Instance::checkGroup(Group* group) const
{
    if (!group || group == m_group.get())
        return true;
    return GraphCycleVisitor::create()->doConnectionCheck(const_cast<Instance*>(this), group);
}

// Finds the group through the key and sets m_group, but does not enter the instance in the group's
// list or tell the owner; getGroup does that. A group that would close a cycle is released from
// the key again and the result is null.
Group* Instance::bindInstanceToGroup()
{
    if (m_group)
        return m_group.get();
    Group* found = m_groupKey.bindInstance(this);
    if (found && !GraphCycleVisitor::create()->doConnectionCheck(this, found)) {
        m_groupKey.unbindInstance(this);
        found = nullptr;
    }
    transact(1);
    m_group = found;
    return found;
}

Group* Instance::getGroup()
{
    Group* g = bindInstanceToGroup();
    if (!g)
        return nullptr;
    // Being in the group's list marks a binding that was already announced. Later calls stop here
    // and send no second round of notifications.
    if (g->isInstancedBy(this))
        return g;
    g->addInstancedBy(this);
    if (Group* owner = getMembership())
        owner->notifyGroupBound(this);
    ownShownGroup(g);
    modified(eInstanceBind);
    return g;
}

// A member instance reports to its owning group, which tells the instances showing that group. A
// root instance has no owner, so it restarts its own occurrences and binds the tree below. The
// caller must have set m_group and called addInstancedBy before.
void Instance::announceBound()
{
    if (Group* owner = getMembership())
        owner->notifyGroupBound(this);
    else
        rebindRootInstance();
    ownShownGroup(m_group.get());
}

// Hands the group to all occurrences of this instance; null makes them give up the group they own.
void Instance::ownShownGroup(Group* group)
{
    kr::vector<Occurrence*> occurrences;
    getOccurrences(occurrences);
    for (Occurrence* o : occurrences)
        o->ownGroup(group);
}

// The instance contributes nothing of its own here: the result is the given transform, or identity
// when there is none.
void Instance::applyTransform(const Transformation* transform, Transformation* out) const
{
    if (!out)
        return;
    if (transform)
        *out = *transform;
    else
        out->setIdentity();
}

// Like the three forwarding methods after it, this works on a copy of the occurrence list, so that
// the list may change during the calls.
void Instance::onEntityAdded(Entity* entity)
{
    kr::vector<Occurrence*> occurrences;
    getOccurrences(occurrences);
    for (Occurrence* o : occurrences)
        o->onEntityAdded(entity);
}

void Instance::onEntityRemoved(Entity* entity)
{
    kr::vector<Occurrence*> occurrences;
    getOccurrences(occurrences);
    for (Occurrence* o : occurrences)
        o->onEntityRemoved(entity);
}

void Instance::onInstanceAdded(Instance* instance)
{
    kr::vector<Occurrence*> occurrences;
    getOccurrences(occurrences);
    for (Occurrence* o : occurrences)
        o->onInstanceAdded(instance);
}

void Instance::onInstanceRemoved(Instance* instance, Group* group)
{
    kr::vector<Occurrence*> occurrences;
    getOccurrences(occurrences);
    for (Occurrence* o : occurrences)
        o->onInstanceRemoved(instance, group);
}

int Instance::getOccurrences(kr::vector<Occurrence*>& occurrences) const
{
    occurrences.clear();
    for (Occurrence* o = m_firstOccurrence; o; o = o->m_nextOfInstance)
        occurrences.append(o);
    return static_cast<int>(occurrences.size());
}

bool Instance::addOccurrence(Occurrence* occurrence)
{
    // The flag lives in the occurrence itself, so one that is listed by any instance is refused.
    // It must be removed there before it can be added here.
    if (!occurrence || occurrence->m_listedByInstance)
        return false;
    occurrence->m_previousOfInstance = m_lastOccurrence;
    occurrence->m_nextOfInstance = nullptr;
    if (m_lastOccurrence)
        m_lastOccurrence->m_nextOfInstance = occurrence;
    else
        m_firstOccurrence = occurrence;
    m_lastOccurrence = occurrence;
    occurrence->m_listedByInstance = true;
    return true;
}

bool Instance::removeOccurrence(Occurrence* occurrence)
{
    if (!hasOccurrence(occurrence))
        return false;
    // A missing neighbour means the end of the list, and then the head or tail pointer takes the
    // new value. Removing the sole occurrence finds both neighbours null and leaves both
    // m_firstOccurrence and m_lastOccurrence null.
    Occurrence* before = occurrence->m_previousOfInstance;
    Occurrence* after = occurrence->m_nextOfInstance;
    (before ? before->m_nextOfInstance : m_firstOccurrence) = after;
    (after ? after->m_previousOfInstance : m_lastOccurrence) = before;
    occurrence->m_previousOfInstance = occurrence->m_nextOfInstance = nullptr;
    occurrence->m_listedByInstance = false;
    return true;
}

bool Instance::hasOccurrence(const Occurrence* occurrence) const
{
    // Tells membership from the flag and the back pointer without walking the list, so the cost
    // does not grow with the number of occurrences.
    return occurrence && occurrence->m_listedByInstance && occurrence->getInstance() == this;
}

// The roots signal the coming unbind first, while the tree is still whole. Then the members of the
// group are reported as removed, and the occurrences are reset last.
void Instance::unbindRootInstance(Group* group)
{
    kr::vector<Occurrence*> occurrences;
    getOccurrences(occurrences);
    for (Occurrence* o : occurrences)
        if (OccurrenceRoot* root = dynamic_cast<OccurrenceRoot*>(o))
            root->sendRootGroupBindSignal(false);
    if (group)
        group->unbindInstances(this);
    for (Occurrence* o : occurrences)
        o->fullReset();
}

// The reverse order of unbindRootInstance: occurrences restart, take over the group and get the
// members reported to them. The bind signal goes out at the very end, when listeners can find the
// whole tree bound.
void Instance::rebindRootInstance()
{
    kr::vector<Occurrence*> occurrences;
    getOccurrences(occurrences);
    kr::vector<OccurrenceRoot*> roots;
    for (Occurrence* o : occurrences) {
        o->fullRestart();
        if (OccurrenceRoot* root = dynamic_cast<OccurrenceRoot*>(o))
            roots.append(root);
    }
    ownShownGroup(m_group.get());
    if (m_group)
        m_group->rebindInstances(this);
    for (OccurrenceRoot* root : roots)
        root->sendRootGroupBindSignal(true);
}

// Null takes the present binding away. The result is false only when the new link would close a
// cycle, and then nothing has changed.
bool Instance::setGroup(Group* group)
{
    if (group == m_group.get())
        return true;
    // Checked before the present binding goes: a refused link keeps it.
    if (group && !checkGroup(group))
        return false;
    transact(1);
    unbind();
    Document* target = group ? group->getDocument() : nullptr;
    Document* mine = getDocument();
    // A key that can be resolved needs both documents: the key is looked up in the instance's
    // document and names the group's document. If either is missing, the else branch links by
    // pointer and keeps just the group id.
    if (group && target && mine) {
        m_groupKey.setKey(mine->getDocumentKey(target), group->getId());
        m_group = group;
        m_groupKey.bindInstance(this);
        // A group with owning variation 0 takes over the variation of the group that holds this
        // instance. A value already set stays.
        if (group->getOwningVariationId() == 0)
            if (Group* owner = getMembership())
                group->m_owningVariation = owner->getOwningVariationId();
    } else {
        m_groupKey.setKey(kr::Reference<DocumentKey>(), group ? group->getId() : 0);
        m_group = group;
    }
    if (m_group) {
        m_group->addInstancedBy(this);
        announceBound();
    }
    modified(eInstanceBind);
    return true;
}

// Binds through the key, so the group shown is whatever the key resolves to. There is no return
// value: when the key finds nothing or the link is refused, the instance is left unbound, and the
// modification is still reported.
void Instance::setGroup(Document* target, Document* referrer, Group* group)
{
    transact(1);
    unbind();
    kr::Reference<DocumentKey> key = referrer && target ? referrer->getDocumentKey(target) : nullptr;
    m_groupKey.setKey(key, group ? group->getId() : 0);
    m_group = m_groupKey.bindInstance(this);
    // A root instance closes no cycle; one inside a group could.
    if (m_group && getMembership() && !GraphCycleVisitor::create()->doConnectionCheck(this, m_group.get())) {
        m_groupKey.unbindInstance(this);
        m_group = nullptr;
    }
    if (m_group) {
        m_group->addInstancedBy(this);
        announceBound();
    }
    modified(eInstanceBind);
}

// Names a target without binding it; the next getGroup call resolves the key. The same document
// and group as before is no change, so an existing binding survives.
void Instance::setGroup(const DocumentId& documentId, uint64_t groupId)
{
    if (m_groupKey.getDocumentId() == documentId && m_groupKey.getGroupId() == groupId)
        return;
    transact(1);
    unbind();
    Document* mine = getDocument();
    m_groupKey.setKey(mine ? mine->getDocumentKey(documentId) : kr::Reference<DocumentKey>(), groupId);
}

// Switches to another group of the same document. An instance that shows no group is refused,
// because the present group supplies the document to compare with.
bool Instance::setVariant(Group* variant)
{
    if (!variant || !m_group || m_group->getDocument() != variant->getDocument())
        return false;
    // Checked before the present binding goes.
    if (!checkGroup(variant))
        return false;
    UpdateLock lock;
    if (variant != m_group.get()) {
        transact(1);
        // Leaves the key bound, since the document stays the same and only the group id in the key
        // is about to change.
        unbindGroupOnly();
    }
    // A key with group id 0 names no group and is left alone. Otherwise the document part is kept
    // and the id replaced, even when the variant is the group already shown.
    if (m_groupKey.getGroupId() != 0) {
        transact(1);
        m_groupKey.setKey(kr::Reference<DocumentKey>(m_groupKey.getDocumentKey()), variant->getId());
    }
    if (variant == m_group.get())
        return true;
    transact(1);
    m_group = variant;
    // The load status is read before the variant is announced and made the default group, and the
    // answer is used only after both steps.
    const bool resolve = variant->isRootGroup() &&
                         (variant->getLoadStatus() == Group::eSummaryOnly || variant->getLoadStatus() == Group::eMadeInMemory);
    variant->addInstancedBy(this);
    announceBound();
    updateTargetGroup();
    if (Document* d = variant->getDocument())
        d->resolveNameMap(!resolve);
    modified(eInstanceBind);
    return true;
}

// Makes the shown group the default group of its document, skipping the call when it already is.
void Instance::updateTargetGroup()
{
    Group* g = m_group.get();
    if (!g)
        return;
    if (Document* d = g->getDocument())
        if (d->getDefaultGroup() != g)
            d->setDefaultGroup(g->getId());
    g->postRestoreUpdateAllDerivedGroup();
}

// Brings the group id in the key back in line with the id of the shown group. Unbound instances
// and keys with group id 0 are skipped.
void Instance::updateGroupKey()
{
    if (m_group && m_groupKey.getGroupId() != 0) {
        transact(1);
        m_groupKey.setKey(kr::Reference<DocumentKey>(m_groupKey.getDocumentKey()), m_group->getId());
    }
}

void Instance::notifyDocumentKeyModified(Document* document)
{
    // An instance that belongs to a document is left out, as is one whose key names no document.
    if (!getDocument() && isValid())
        m_groupKey.modifyDocumentKey(document);
}

// Ends the link to the group but leaves the key as it is, which setVariant and the undo of root
// instances depend on.
void Instance::unbindGroupOnly()
{
    if (!m_group)
        return;
    // This reference keeps the group alive after m_group is cleared, for the calls below that
    // still take it as the former group.
    kr::Reference<Group> held = m_group;
    // The views stop owning the group while it is still shown here.
    ownShownGroup(nullptr);
    held->removeInstancedBy(this);
    transact(1);
    // A member clears m_group before telling its owner, because the owner recomputes its level at
    // once and must count this instance as level 0. A root clears it only after its occurrences
    // were taken down.
    if (Group* owner = getMembership()) {
        m_group = nullptr;
        owner->notifyGroupUnbound(this, held.get());
    } else {
        unbindRootInstance(held.get());
        m_group = nullptr;
    }
}

void Instance::unbind()
{
    if (!m_group)
        return;
    unbindGroupOnly();
    m_groupKey.unbindInstance(this);
    modified(eInstanceUnbind);
}

void Instance::txnDestroy()
{
    // The binding goes first, while the key can still name the target to unbind from; only then is
    // the key emptied.
    unbind();
    m_groupKey.setKey(kr::Reference<DocumentKey>(), uint64_t(0));
    Entity::txnDestroy();
}

void Instance::txnNotify(Bulletin*)
{
    if (!m_group)
        return;
    if (!getMembership()) {
        // addInstancedBy refuses an instance that is already listed, so a repeated notification
        // makes no second entry.
        m_group->addInstancedBy(this);
        rebindRootInstance();
        if (Document* d = m_group->getDocument()) {
            d->postRestoreUpdate();
            d->clearNameResolvedGroups();
        }
        modified(eInstanceBind);
        return;
    }
    // Bound again through the key, so that the group and the owner hear it.
    kr::Reference<Group> held = m_group;
    // With m_group still set, bindInstanceToGroup would return at once and the key would not be
    // consulted. The reference above keeps the group alive meanwhile. If the key finds nothing,
    // the instance stays unbound and its occurrences are given null.
    m_group = nullptr;
    getGroup();
    // Restored in place, the binding may name another group than the views
    // own.
    ownShownGroup(m_group.get());
}

void Instance::handleEntityId(TransactedObjectVisitor& visitor)
{
    if (m_myKeyNode)
        m_myKeyNode->handleEntityId(visitor);
    // A key into the instance's own document follows renumbered groups.
    Document* mine = getDocument();
    if (mine && m_groupKey.getDocumentKey() && m_groupKey.getDocumentKey() == mine->getSelfKey())
        m_groupKey.handleEntityId(visitor);
    Entity::handleEntityId(visitor);
}

bool Instance::dump(DumpFile& file, int indent, const char* tag)
{
    const bool result = Entity::dump(file, indent, tag);
    file.printf(indent, "<Instance m_group=\"%" PRIu64 "\" />\n", m_group ? m_group->getId() : uint64_t(0));
    return result;
}

bool Instance::wasModified(int type) const
{
    if (type < 0 || type >= 256)
        return false;
    // The 256 types are spread over four 64-bit words. Type 70 gives word 1 (70 / 64) and bit 6
    // (70 % 64).
    return (m_modifications[type / 64] >> (type % 64)) & 1u;
}

bool Instance::anyModified() const
{
    return (m_modifications[0] | m_modifications[1] | m_modifications[2] | m_modifications[3]) != 0;
}

// A type outside 0 to 255 is dropped silently, which keeps the index within the four words.
void Instance::setModification(int type)
{
    if (type >= 0 && type < 256)
        m_modifications[type / 64] |= uint64_t(1) << (type % 64);
}

void Instance::clearModifications()
{
    m_modifications[0] = m_modifications[1] = m_modifications[2] = m_modifications[3] = 0;
}

// ---- copies -----------------------------------------------------------------------------------

kr::Reference<Entity> Instance::clone(CloneContext& context)
{
    Group* owner = dynamic_cast<Group*>(context.getOwner());
    kr::Reference<Instance> copy(new Instance());
    if (owner && !owner->isAllowed(copy->getType()))
        return nullptr;
    // The copy becomes transactable only once deepCopy has filled it.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<Entity>(copy.get());
}

// Reads the source from the context rather than from a parameter, so the caller must have set it.
// A source that is not an instance leaves just what Entity copied.
void Instance::deepCopy(CloneContext& context)
{
    Entity::deepCopy(context);
    Instance* source = dynamic_cast<Instance*>(context.getSource());
    if (!source)
        return;
    m_isDerived = source->m_isDerived;
    Group* shown = source->getGroupIfBound();
    if (!shown) {
        // Unbound: the same target, named without binding.
        setGroup(source->m_groupKey.getDocumentId(), source->m_groupKey.getGroupId());
        return;
    }
    Group* target = shown;
    kr::Reference<Entity> made;
    if (context.isCloneTarget()) {
        // A copy of the shown group comes with group copying (variants
        // and duplicates); until then the copy shows the same group.
        if (context.isCloneInstance()) {
            // The new context is given the present one as its parent. If no group comes out of the
            // clone, target stays the group shown by the source.
            CloneContext groupCopy = CloneContext::cloneGroup(shown, source->getMembership(), &context);
            made = shown->clone(groupCopy);
            if (made && made->isGroup())
                target = static_cast<Group*>(made.get());
        }
    }
    if (!context.isCloneVariant()) {
        setGroup(target);
        return;
    }
    Document* targetDocument = target->getDocument();
    // For a duplicated group the key and m_group are set directly. The group's list is not touched
    // and nobody is notified here, as setGroup would do.
    if (context.isDuplicateGroup()) {
        Group* owner = context.getTargetOwner();
        Document* ownerDocument = owner ? owner->getDocument() : nullptr;
        m_groupKey.setKey(kr::Reference<DocumentKey>(ownerDocument ? ownerDocument->getSelfKey() : nullptr),
                          target->getId());
        m_group = target;
        return;
    }
    // setGroup writes the key anew when it accepts the group. If it refuses the link, this key
    // remains and names the target without a binding.
    m_groupKey.setKey(kr::Reference<DocumentKey>(targetDocument ? targetDocument->getSelfKey() : nullptr),
                      target->getId());
    setGroup(target);
}

kr::Reference<Instance> Instance::cloneForVariant(CloneContext& context)
{
    // An instance met a second time in one cloning pass yields the copy made before, so references
    // to it stay shared.
    if (Entity* done = context.getClonedEntity(getId()))
        return done->isInstance() ? kr::Reference<Instance>(static_cast<Instance*>(done)) : nullptr;
    Group* group = context.getGroup();
    // This throwaway instance serves only to ask the group whether it allows the type, before any
    // copying starts.
    kr::Reference<Instance> probe(new Instance());
    if (group && !group->isAllowed(probe->getType()))
        return nullptr;
    // clone reads its source from the context, so this instance is put there for the call. The
    // earlier source is put back at once, as the caller may still be working on it.
    TransactedObject* previous = context.getSource();
    context.setSource(this);
    kr::Reference<Entity> copy = clone(context);
    context.setSource(previous);
    if (!copy || !copy->isInstance())
        return nullptr;
    Instance* made = static_cast<Instance*>(copy.get());
    if (Group* owner = made->getMembership())
        owner->onInstanceAdded(made);
    return kr::Reference<Instance>(made);
}

// ---- undo of bindings ---------------------------------------------------------------------

kr::Reference<ITxnState> Instance::InstanceTxnState::create()
{
    return kr::Reference<ITxnState>(new InstanceTxnState());
}

Instance::InstanceTxnState::~InstanceTxnState() = default;

bool Instance::InstanceTxnState::cache(void* object, ETxnStateType type)
{
    if (!EntityTxnState::cache(object, type))
        return false;
    Instance* i = static_cast<Instance*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    m_groupKey.cache(i->m_groupKey);
    m_group = i->m_group.get();
    // The counted reference keeps the recorded group alive after the instance lets go of it, so
    // that a later restore still has a group to return to.
    m_held = i->m_group;
    return true;
}

// Works as a swap: the instance gets the recorded key and group, and this record takes what the
// instance had. Restoring the same record again therefore goes the other way, which serves undo
// and redo alike.
bool Instance::InstanceTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    Instance* i = static_cast<Instance*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    kr::Reference<Group> recorded = m_held;
    kr::Reference<Group> current = i->m_group;
    // The present group is released through the normal unbind path, so that its list and the
    // occurrences follow. Nothing is released when the recorded group is the one already shown.
    if (current && current != recorded) {
        if (i->getMembership())
            i->unbind();
        else
            i->unbindGroupOnly();
    }
    m_group = current.get();
    m_held = current;
    // The third key makes the exchange possible: live keeps the instance's key while the recorded
    // one is written over it.
    GroupKey live(i->m_groupKey);
    i->m_groupKey.cache(m_groupKey);
    m_groupKey.cache(live);
    if (recorded && recorded != current) {
        // Only the pointer is put back here. Entering the instance in the group's list and telling
        // the views is the work of txnNotify, so the instance is queued for notification.
        i->m_group = recorded;
        if (TransactionManager* m = getActiveTxnMgr())
            if (TxnManagerHelper* h = m->getHelper())
                h->pushNotificationInstance(i);
    }
    return true;
}

// ---- member instances and the instances showing a group ------------------------------------

int Group::getAllInstances(kr::vector<Instance*>& instances) const
{
    // Hands out a copy, so the caller may add or remove members while going through it.
    instances = m_instances;
    return static_cast<int>(instances.size());
}

int Group::getAllInstancedBy(kr::vector<Instance*>& instances) const
{
    instances = m_instancedBy;
    return static_cast<int>(instances.size());
}

bool Group::isInstancedBy(const Instance* instance) const
{
    return std::find(m_instancedBy.begin(), m_instancedBy.end(), instance) != m_instancedBy.end();
}

bool Group::addInstancedBy(Instance* instance)
{
    // An instance is listed once at most. removeInstancedBy relies on this, since it erases a
    // single entry.
    if (!instance || isInstancedBy(instance))
        return false;
    m_instancedBy.append(instance);
    ownershipChanged();
    return true;
}

bool Group::removeInstancedBy(Instance* instance)
{
    auto it = std::find(m_instancedBy.begin(), m_instancedBy.end(), instance);
    if (it == m_instancedBy.end())
        return false;
    m_instancedBy.erase(it);
    ownershipChanged();
    return true;
}

// Returns the number of owners and points the argument at storage inside this group, so the
// pointer holds only until the list is rebuilt. The list is rebuilt when the ownership epoch has
// moved on since the last call.
int Group::collectShowingOwners(Group* const*& owners) const
{
    if (m_showingOwnersEpoch != getOwnershipEpoch()) {
        m_showingOwners.clear();
        // Instances of one group usually follow one another: the group is
        // listed once for them, since it is queued once whatever the count.
        for (Instance* instance : m_instancedBy)
            if (Group* owner = instance ? instance->getMembership() : nullptr)
                if (m_showingOwners.empty() || m_showingOwners.back() != owner)
                    m_showingOwners.push_back(owner);
        m_soleShowingOwner = m_showingOwners.size() == 1 ? m_showingOwners[0] : nullptr;
        m_showingOwnersEpoch = getOwnershipEpoch();
    }
    if (m_soleShowingOwner) {
        owners = &m_soleShowingOwner;
        return 1;
    }
    owners = m_showingOwners.empty() ? nullptr : &m_showingOwners[0];
    return m_showingOwners.size();
}

void Group::onInstanceAdded(Entity* entity)
{
    if (!entity || !entity->isInstance())
        return;
    Instance* instance = static_cast<Instance*>(entity);
    m_instances.append(instance);
    // The key node is set for an unbound instance too. Levels and the showing instances have to
    // wait until it is bound, when notifyGroupBound catches up.
    instance->setKeyNode(getInstancePathRoot()->getPathTo(instance));
    if (!instance->isBound())
        return;
    updateInstanceLevel();
    kr::vector<Instance*> showing = m_instancedBy;
    for (Instance* s : showing)
        s->onInstanceAdded(instance);
}

void Group::onInstanceRemoved(Entity* entity)
{
    auto it = std::find(m_instances.begin(), m_instances.end(), entity);
    if (it == m_instances.end())
        return;
    // Being found in m_instances proves that the entity is an instance, which makes the cast below
    // valid.
    m_instances.erase(it);
    Instance* instance = static_cast<Instance*>(entity);
    instance->setKeyNode(kr::Reference<InstanceKeyNode>());
    if (!instance->isBound())
        return;
    // The instance is still bound here, so its group can be passed along for the occurrences to
    // take down. The level is worked out afterwards, without it.
    kr::vector<Instance*> showing = m_instancedBy;
    for (Instance* s : showing)
        s->onInstanceRemoved(instance, instance->getGroupIfBound());
    updateInstanceLevel();
}

void Group::notifyGroupBound(Instance* instance)
{
    updateInstanceLevel();
    kr::vector<Instance*> showing = m_instancedBy;
    for (Instance* s : showing)
        s->onInstanceAdded(instance);
    // The change is recorded before the sync and the broadcast, so both already include it.
    recordModification(eNotification4);
    syncNotificationRecord();
    doBroadcast();
}

void Group::notifyGroupUnbound(Instance* instance, Group* formerGroup)
{
    updateInstanceLevel();
    kr::vector<Instance*> showing = m_instancedBy;
    for (Instance* s : showing)
        s->onInstanceRemoved(instance, formerGroup);
}

// Binds the tree depth first: the groups below a member are bound before the root instance hears
// of that member. The nested calls pass null, so just the direct members are reported to the root.
// The recursion ends because links that close a cycle are refused.
void Group::rebindInstances(Instance* rootInstance)
{
    kr::vector<Instance*> instances = m_instances;
    for (Instance* i : instances) {
        Group* g = i->getGroup();
        if (!g)
            continue;
        g->rebindInstances(nullptr);
        if (rootInstance)
            rootInstance->onInstanceAdded(i);
    }
}

// Undoes no binding. It only tells the root instance that the bound members are going, together
// with the group each one shows.
void Group::unbindInstances(Instance* rootInstance)
{
    if (!rootInstance)
        return;
    kr::vector<Instance*> instances = m_instances;
    for (Instance* i : instances)
        if (i->isBound())
            rootInstance->onInstanceRemoved(i, i->getGroupIfBound());
}

void Group::addOwner(OccurrenceRoot* root)
{
    // A single root has no other root to be related to, so the loop starts with the second one.
    if (!m_ownerRoots.add(root) || m_ownerRoots.size() < 2)
        return;
    kr::vector<OccurrenceRootCounter*> owners;
    m_ownerRoots.getOccRootCounters(owners);
    for (OccurrenceRootCounter* c : owners)
        c->getOccRoot()->addRelated(root);
}

void Group::removeOwner(OccurrenceRoot* root)
{
    if (!m_ownerRoots.remove(root) || m_ownerRoots.size() == 0)
        return;
    kr::vector<OccurrenceRootCounter*> owners;
    m_ownerRoots.getOccRootCounters(owners);
    for (OccurrenceRootCounter* c : owners)
        c->getOccRoot()->removeRelated(root);
}

// A group stands one level above the highest of its members. Members of levels 2, 0, 1 are sorted
// to 0, 1, 2, the last entry gives 2, and the group gets level 3.
void Group::updateInstanceLevel()
{
    if (m_instances.empty())
        return;
    // Insertion sort: instances of one level keep their order.
    for (int i = 1; i < m_instances.size(); ++i) {
        Instance* moving = m_instances[i];
        const int level = moving->getInstanceLevel();
        int j = i;
        // The strict comparison stops at an equal level, which is what keeps instances of one
        // level in their order.
        while (j > 0 && m_instances[j - 1]->getInstanceLevel() > level) {
            m_instances[j] = m_instances[j - 1];
            --j;
        }
        m_instances[j] = moving;
    }
    const int level = m_instances[m_instances.size() - 1]->getInstanceLevel() + 1;
    // An unchanged level ends the climb here, so the groups showing this one are not visited for
    // nothing.
    if (level == m_instanceLevel)
        return;
    const int previous = m_instanceLevel;
    m_instanceLevel = level;
    updateParentLevels();
    // A group waiting in the tracker was filed under its former level, so the tracker is told that
    // level as well.
    if (m_pendingChangeIndex >= 0)
        if (ImodificationTracker* t = getModificationTracker())
            t->groupInstanceLevelChanged(this, previous);
}

// Climbs to the groups holding an instance of this one; each of them may change its own level and
// climb further. Root instances have no owner and end the climb.
void Group::updateParentLevels()
{
    kr::vector<Instance*> showing = m_instancedBy;
    for (Instance* instance : showing)
        if (Group* owner = instance->getMembership())
            owner->updateInstanceLevel();
}

// ---- the update pass --------------------------------------------------------------------------

void Group::update(const UpdateContext& context)
{
    // Also stops repeated work: a group shown by several instances resets its counters in the
    // first update, and the later calls return here.
    if (m_needsUpdate == 0 && (m_derivedNeedsUpdate == 0 || !context.updatesDerived()))
        return;
    setFlag(kUpdating, true);
    // The order matters: shown groups come first, then the key nodes that compare against them,
    // then the group's own update. The modification bits and counters are cleared only after these
    // steps, which may still need them.
    updateInstances(context);
    scanEntityKeyNodes(m_instancePaths.get(), false, context);
    doLocalUpdate(context);
    cleanInstances();
    setFlag(kChanged, false);
    m_needsUpdate = 0;
    m_derivedNeedsUpdate = 0;
    doBroadcast();
    setFlag(kUpdating, false);
}

void Group::updateInstances(const UpdateContext& context)
{
    kr::vector<Instance*> instances = m_instances;
    // Runs from the end of a list that updateInstanceLevel sorts upwards, so groups of higher
    // level are updated first. The test before the decrement lets an empty list pass without
    // wrapping the unsigned index.
    for (size_t i = instances.size(); i-- > 0;) {
        Instance* instance = instances[i];
        Group* shown = instance->getGroupIfBound();
        if (!shown)
            continue;
        // Derived instances are passed over unless this group asks for them, or it has derived
        // changes pending and the context updates those too.
        if (!instance->isDerived() || getUpdateDerivedInstances() ||
            (m_derivedNeedsUpdate != 0 && context.updatesDerived()))
            shown->update(context);
    }
    // The tally starts from the group's own counters. Syncing waits for a second loop, so that all
    // the shown groups are up to date before any instance is compared.
    SyncTally tally{0, m_needsUpdate, m_derivedNeedsUpdate};
    for (Instance* instance : instances)
        syncInstance(instance, tally);
    finishSync(tally);
}

void Group::syncNotificationRecord()
{
    syncForPropagation();
}

// A changed transform affects everything below it: once a node reports one, the flag goes down
// with the recursion and the nodes underneath are updated even if they did not change themselves.
void Group::scanEntityKeyNodes(InstanceKeyNode* node, bool transformChanged, const UpdateContext& context)
{
    if (!node)
        return;
    if (node->checkTransformNF()) {
        node->updateTransform(false);
        transformChanged = true;
    } else if (transformChanged) {
        node->updateTransform(false);
    }
    // Each node gathers its own changes and gives them to its leaf children. Nested nodes start
    // from an empty set and do not inherit these.
    krUtil::BitField256 changes;
    node->compareAndSync(changes);
    kr::vector<EntityKeyNode*> children = node->getChildren();
    for (EntityKeyNode* child : children) {
        if (child->isLeaf())
            child->checkEntityState(transformChanged, changes);
        else
            scanEntityKeyNodes(static_cast<InstanceKeyNode*>(child), transformChanged, context);
    }
}

// ---- key paths ------------------------------------------------------------------------------------

InstanceKeyNode* Group::getInstancePathRoot()
{
    // The root node is made on first use, so a group whose paths are not asked for has none.
    if (!m_instancePaths)
        m_instancePaths = new InstanceKeyNode(this);
    return m_instancePaths.get();
}

void Group::_io_setInstanceKeyNode(InstanceKeyNode* node)
{
    // Only a root names a group.
    if (!node || node->getParent() || node == m_instancePaths.get())
        return;
    if (m_instancePaths) {
        // The summary's instances made paths already: the stored nodes join
        // them, so that each instance keeps one node.
        m_instancePaths->_io_adopt(node);
        return;
    }
    m_instancePaths = node;
    node->m_entity = this;
}

// Climbs from the target occurrence to the starting one, then builds the path on the way back. For
// R with child A and grandchild B, the climb from B ends at R with the root node, then getPathTo
// adds A and then B. Null comes back when the start is not above the target.
kr::Reference<InstanceKeyNode> Group::createInstancePath(Occurrence* from, Occurrence* to)
{
    if (!to)
        return nullptr;
    if (from == to)
        return kr::Reference<InstanceKeyNode>(getInstancePathRoot());
    Occurrence* parent = to->getParent();
    if (!parent)
        return nullptr;
    kr::Reference<InstanceKeyNode> above = createInstancePath(from, parent);
    return above ? above->getPathTo(to->getInstance()) : nullptr;
}

kr::Reference<EntityKeyNode> Group::getEntityKeyNode(Occurrence* from, Occurrence* to, Entity* entity)
{
    kr::Reference<InstanceKeyNode> path = createInstancePath(from, to);
    return path ? path->getEntityKeyNode(entity) : nullptr;
}

kr::Reference<EntityKeyNode> Group::getLocalEntityKeyNode(Entity* entity)
{
    // Members of other groups are refused, because they need a path through instances rather than
    // the root node.
    if (!entity || entity->getMembership() != this)
        return nullptr;
    return getInstancePathRoot()->getEntityKeyNode(entity);
}

void Instance::_io_setKeyNode(InstanceKeyNode* node)
{
    // A stored node for the same entity does not replace the present one, so pointers to that node
    // stay good. A null node does clear the field.
    if (m_myKeyNode && node && m_myKeyNode->getEntity() == node->getEntity())
        return;
    m_myKeyNode = node;
}

void Group::cleanInstances()
{
    for (Instance* instance : m_instances)
        instance->clearModifications();
}

}  // namespace epKernel
