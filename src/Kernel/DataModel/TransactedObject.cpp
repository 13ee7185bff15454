/*
 * Records changes to objects for undo and redo, and decides whether an object that lost its last
 * reference is freed or kept for the history. A change goes through transact, whose guards lead to
 * _createBulletinToTxn: it snapshots the object, files the bulletin in the active transaction and
 * links it into the object's own chain. Since the snapshot reads the present state, transact has
 * to be called before the change is made. The needs-bulletin flag is shared by these paths and
 * drops once a bulletin is recorded. unref hands the last release to _shouldDelete, which may
 * record a deletion instead of freeing. Owner links pass through nameOwner, so that a dying owner
 * can find and clear the objects naming it.
 */
#include "Kernel/DataModel/TransactedObject.h"

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

bool needSaveTxnState(ITxnState::ETxnStateType type)
{
    return type != ITxnState::eDeletion;
}

// An undone creation and a done deletion both leave the object absent, so there is no state to put
// back. A modification answers true in either direction.
bool needRestoreTxnState(ITxnState::ETxnStateStatus status, ITxnState::ETxnStateType type)
{
    if (status == ITxnState::eUndone)
        return type != ITxnState::eCreation;
    if (status == ITxnState::eDone)
        return type != ITxnState::eDeletion;
    return true;
}

kr::Reference<ITxnState> TransactedObject::TransactedObjectTxnState::create()
{
    return kr::Reference<ITxnState>(new TransactedObjectTxnState());
}

// The void pointer must have been made from a TransactedObject pointer, as the callers here do by
// passing this; the cast back cannot adjust for another base. The owner is noted as a plain
// pointer and is not kept alive by the snapshot.
bool TransactedObject::TransactedObjectTxnState::cache(void* object, ETxnStateType)
{
    m_owner = static_cast<TransactedObject*>(object)->getOwner();
    return true;
}

bool TransactedObject::TransactedObjectTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (needRestoreTxnState(status, type)) {
        TransactedObject* o = static_cast<TransactedObject*>(object);
        // Swaps instead of copying, so one snapshot serves both directions: with A saved and B
        // live, undo leaves A live and B saved, and redo brings B back. nameOwner is used because
        // setOwner would record the replay as a new change.
        Entity* live = o->m_owner;
        o->nameOwner(m_owner);
        m_owner = live;
        ownershipChanged();
    }
    return true;
}

namespace {

// Built on first use, so registration does not depend on the order of static initialisation. The
// reference is null until registerType has run.
kr::Reference<TransactedObjectType>& transactedObjectType()
{
    static kr::Reference<TransactedObjectType> t;
    return t;
}

}  // namespace

bool TransactedObject::registerType(AddIn* addIn)
{
    bool registered = false;
    kr::Reference<TransactedObjectType> made =
        TransactedObjectType::create(krString::intern("TransactedObject"), addIn, registered);
    // A repeated registration keeps the type already held, so the borrowed pointers that type()
    // handed out stay good.
    if (registered || transactedObjectType().isNull())
        transactedObjectType() = made;
    return registered;
}

TransactedObjectType* TransactedObject::type()
{
    return transactedObjectType().get();
}

TransactedObject::TransactedObject() : m_flags(0), m_factory(nullptr), m_lastBulletin(nullptr), m_owner(nullptr)
{
    defineTxnStateCreator(&TransactedObjectTxnState::create);
    // defineTxnStateCreator has just raised kNeedsBulletin; this takes it down again. A new object
    // therefore records nothing until it is made transactable and asked for a bulletin.
    m_flags = 0;
}

TransactedObject::TransactedObject(IPFContext&) : TransactedObject() {}

// The copy takes the factory and the owner but not the flags, the bulletins or the list of objects
// naming the source, so it starts untracked and without history. m_owner has to start null, or
// nameOwner would see no change and leave the copy out of the owner's list.
TransactedObject::TransactedObject(const TransactedObject& other)
    : epSupport::ReferenceCount(other), m_flags(0), m_factory(other.m_factory), m_lastBulletin(nullptr),
      m_owner(nullptr)
{
    nameOwner(other.m_owner);
}

// Moves the object between owners' lists in constant time by relinking its neighbours. New entries
// go in front: if A and then B name L, the list of L reads B, A. It neither records the change nor
// raises the ownership epoch; that is left to the callers.
void TransactedObject::nameOwner(Entity* owner)
{
    if (owner == m_owner)
        return;
    if (m_owner) {
        TransactedObject* old = m_owner;
        if (m_namedPrev)
            m_namedPrev->m_namedNext = m_namedNext;
        else
            old->m_namedFirst = m_namedNext;
        if (m_namedNext)
            m_namedNext->m_namedPrev = m_namedPrev;
        m_namedPrev = m_namedNext = nullptr;
    }
    m_owner = owner;
    if (owner) {
        TransactedObject* now = owner;
        now->setFlag(kEverNamed, true);
        m_namedNext = now->m_namedFirst;
        if (m_namedNext)
            m_namedNext->m_namedPrev = this;
        now->m_namedFirst = this;
    }
}

TransactedObject::~TransactedObject()
{
    // Leaves the owner's list first, or the owner would keep a pointer to freed memory.
    nameOwner(nullptr);
    // The flag stays up after the list has emptied, so a former owner still raises the epoch,
    // while an object that was never named skips both steps.
    if (m_flags & kEverNamed) {
        for (TransactedObject* o = m_namedFirst; o;) {
            // Read before the links are cleared, or the walk would stop after the first object.
            TransactedObject* next = o->m_namedNext;
            o->m_owner = nullptr;
            o->m_namedPrev = o->m_namedNext = nullptr;
            o = next;
        }
        m_namedFirst = nullptr;
        ownershipChanged();
    }
    // No bulletin of the chain may keep pointing at the object, in either
    // direction: later bulletins left by an undo outlive it too.
    Bulletin* any = m_lastBulletin ? m_lastBulletin : m_chain;
    if (any) {
        // The forward walk starts one past the entry bulletin and the backward walk at the entry
        // itself, so it is visited once.
        for (Bulletin* b = any->getNextBulletin(); b; b = b->getNextBulletin())
            if (b->getObject() == this)
                b->forgetObject();
        for (Bulletin* b = any; b; b = b->getPrevBulletin())
            if (b->getObject() == this)
                b->forgetObject();
    }
    m_lastBulletin = nullptr;
    m_chain = nullptr;
}

void TransactedObject::defineTxnStateCreator(TxnStateFactory factory)
{
    m_factory = factory;
    setNeedsBulletin(true);
}

void TransactedObject::setTransactable(bool on)
{
    // A member that joined its group untracked has no bulletin of its own:
    // the undo of its joining would let go of it with nothing left to free
    // it or to bring it back by. Its history starts in the open step, the
    // first time it is tracked only (tracking is turned off and on again
    // around work that is not to be recorded; a copy names its source's
    // owner without being a member of it).
    bool joinedUntracked = false;
    if (on && !(m_flags & kEverTracked) && isEntity() && !isGroup())
        if (Group* g = getMembership())
            joinedUntracked = g->getEntity(EntityKey(static_cast<Entity*>(this)->getId())) == this;
    setFlag(kTransactable, on);
    if (on)
        setFlag(kEverTracked, true);
    // The order matters: the membership test above had to run before kEverTracked went up, and
    // transact returns at once unless kTransactable is already set.
    if (joinedUntracked)
        if (TransactionManager* m = getActiveTxnMgr(); m && m->isTransacting())
            transact(Bulletin::eCreation);
}

void TransactedObject::setTransient(bool on)
{
    setFlag(kTransient, on);
}

kr::Reference<Bulletin> TransactedObject::createBulletin(int kind)
{
    return TransactedObjectBulletin::create(this, kind);
}

// Without a factory the result is null, and _createBulletinToTxn then records a bulletin with no
// snapshot.
kr::Reference<ITxnState> TransactedObject::createTxnState(Bulletin*)
{
    return m_factory ? m_factory() : kr::Reference<ITxnState>();
}

TransactionManager* TransactedObject::getActiveTxnMgr()
{
    return TxnHelper::getActiveTxnMgr(nullptr);
}

Transaction* TransactedObject::getActiveTxn()
{
    return TxnHelper::getActiveTxn(nullptr);
}

ITxnState* TransactedObject::getTxnState() const
{
    return m_lastBulletin && m_lastBulletin->inCurrentTxn() ? m_lastBulletin->getTxnState() : nullptr;
}

// Asks the helper for this object's bulletin, whereas getTxnState looks at m_lastBulletin alone.
// Null when there is no manager or helper.
Bulletin* TransactedObject::getBulletinInCurrentTxn() const
{
    TransactionManager* m = getActiveTxnMgr();
    TxnManagerHelper* h = m ? m->getHelper() : nullptr;
    return h ? h->getBulletinInTxn(this) : nullptr;
}

ITxnState* TransactedObject::getTxnStateInCurrentTxn() const
{
    Bulletin* b = getBulletinInCurrentTxn();
    return b ? b->getTxnState() : nullptr;
}

void TransactedObject::transact(int kind)
{
    if (!getIsTransactable() || !m_factory || TxnHelper::instance().isSuppressed())
        return;
    TransactionManager* m = getActiveTxnMgr();
    if (!m)
        return;
    if (m->isTransacting()) {
        // One bulletin covers a run of changes: of three setOwner calls in a step, the first
        // snapshots and drops the flag, and the next two record nothing while it stays down. Undo
        // thus returns to the owner before the first call.
        if (getNeedsBulletin())
            _createBulletinToTxn(kind);
    } else if (m->doesFailToStartTxn()) {
        // No step is open to record into, but the change still has to mark the document as needing
        // a save.
        _setDocumentDirty();
    }
}

void TransactedObject::_createBulletinToTxn(int kind)
{
    Transaction* t = getActiveTxn();
    if (!t || t->isDummy())
        return;
    TransactionManager* m = getActiveTxnMgr();
    kr::Reference<Bulletin> b = createBulletin(kind);
    if (b.isNull())
        return;
    kr::Reference<ITxnState> state = createTxnState(b.get());
    b->setTxnState(state);
    if (!state.isNull())
        state->cache(this, static_cast<ITxnState::ETxnStateType>(kind));
    Group* group = getTxnGroup();
    TxnManagerHelper* h = m ? m->getHelper() : nullptr;
    // unref notes the group before it emits the destruction signal, so an object that has lost its
    // membership by now is still filed under the group it came from.
    if (!group && h && !isTransactableProxy())
        group = h->getClearedTxnGroup();
    t->addBulletin(group, b);
    Bulletin* last = m_lastBulletin;
    Bulletin* first = nullptr;
    if (!last && m_chain) {
        // No done bulletin is named (an undo stepped back past the oldest):
        // the chain still holds undone ones a redo may bring back, and the
        // new one must join it, after the done ones and before those.
        first = m_chain;
        while (first->getPrevBulletin())
            first = first->getPrevBulletin();
        for (Bulletin* x = first; x; x = x->getNextBulletin())
            if (x->getStatus() != Bulletin::eUndone)
                last = x;
    }
    // Inserts after the bulletin found, keeping whatever followed it: with 1 done and 2 undone,
    // the new N gives 1, N, 2. If the whole chain is undone, N goes in front of it.
    if (last) {
        Bulletin* oldNext = last->getNextBulletin();
        b->setNextBulletin(oldNext);
        if (oldNext)
            oldNext->setPrevBulletin(b.get());
        last->setNextBulletin(b.get());
        b->setPrevBulletin(last);
    } else if (first) {
        b->setNextBulletin(first);
        first->setPrevBulletin(b.get());
    }
    // Both are uncounted pointers, and the local reference b ends with this call, so the
    // transaction's hold has to keep the bulletin alive.
    m_lastBulletin = b.get();
    m_chain = b.get();
    setNeedsBulletin(false);
    if (h)
        h->setClearedTxnGroup(nullptr);
    _setDocumentDirty();
}

void TransactedObject::_removeBulletinFromTxn(Bulletin* bulletin)
{
    if (!bulletin)
        return;
    if (Transaction* t = bulletin->getTransaction())
        t->removeBulletin(getTxnGroup(), kr::Reference<Bulletin>(bulletin));
}

// The document is reached through the nearest group, so an object outside a group marks nothing.
void TransactedObject::_setDocumentDirty()
{
    Group* g = getMembership();
    Document* d = g ? g->getGroupDocument() : nullptr;
    if (d)
        d->setNeedSave(true);
}

// Reaching a count of zero does not always free the object: it may survive at zero for the
// history, so callers must not assume its destructor has run.
void TransactedObject::unref() const
{
    if (!dropOneCount())
        return;
    TransactedObject* self = const_cast<TransactedObject*>(this);
    TransactionManager* m = getActiveTxnMgr();
    TxnManagerHelper* h = m && !m->isNotReady() ? m->getHelper() : nullptr;
    if (h)
        h->setClearedTxnGroup(getTxnGroup());
    destructionSignal.emit(this);
    // The count is read again because a listener of the signal may have taken a new reference. A
    // simulated deletion ends after the signal.
    if (refs() == 0 && !TxnHelper::instance().isSimulateDelete()) {
        if (self->_shouldDelete()) {
            if (h)
                h->setClearedTxnGroup(nullptr);
            // Told before the delete, while the virtual calls still reach the full object and its
            // owner can still be followed to the group.
            if (isEntity())
                if (Group* g = getMembership())
                    g->memberDeleted(static_cast<Entity*>(self));
            delete this;
            return;
        }
        // From here the object lives on with no holder. Its snapshot is refreshed before
        // txnDestroy, so that the hook cannot alter what gets saved.
        self->m_kept = true;
        self->handleCreationOrDeletionState();
        self->txnDestroy();
    }
    if (h)
        h->setClearedTxnGroup(nullptr);
}

// More than a query: on the way to its answer it may record a deletion, retype the last bulletin
// or withdraw it, so call it only when the object is really being let go. True means free it now.
bool TransactedObject::_shouldDelete()
{
    if (isShouldDelete() || TxnHelper::instance().isSuppressed())
        return true;
    if (isTransient() && !hasTxnBulletins())
        return true;
    TransactionManager* m = getActiveTxnMgr();
    if (!getIsTransactable() || !m)
        return true;
    if (m->isTransacting()) {
        Transaction* t = getActiveTxn();
        if (t && t->isDummy())
            return true;
        // Not yet recorded in this step: the deletion gets its own bulletin, and the object stays
        // so that undo can bring it back.
        if (getNeedsBulletin()) {
            _createBulletinToTxn(Bulletin::eDeletion);
            setShouldDelete(false);
            return false;
        }
        if (m_lastBulletin && m_lastBulletin->getType() == Bulletin::eCreation) {
            // Made and dropped inside one transaction: no trace.
            Bulletin* b = m_lastBulletin;
            _removeBulletinFromTxn(b);
            return true;
        }
        // Already changed in this step: the bulletin is retyped and no second snapshot is taken,
        // so undo goes back to the state before the first change.
        if (m_lastBulletin)
            m_lastBulletin->setType(Bulletin::eDeletion);
        setShouldDelete(false);
        return false;
    }
    // During a replay or an abort the history may still need the object, so it is kept.
    if (m->isUndoing() || m->isRedoing() || m->isAborting())
        return false;
    return true;
}

// Covers the cases restore passes over. Undoing the creation of an object owned by A gives eUndone
// with eCreation, for which needRestoreTxnState is false, so A is saved here for a later redo. An
// abort is left out.
void TransactedObject::handleCreationOrDeletionState()
{
    TransactionManager* m = getActiveTxnMgr();
    if (!m || !(m->isUndoing() || m->isRedoing()) || !m_lastBulletin)
        return;
    Bulletin* b = m_lastBulletin;
    if (needRestoreTxnState(b->getTxnStateStatus(), b->getTxnStateType()))
        return;
    if (getIsTransactable() && m_factory && !TxnHelper::instance().isSuppressed() && b->getTxnState())
        b->getTxnState()->cache(this, b->getTxnStateType());
}

// A last bulletin of a type other than from is left alone. With no bulletin the change is recorded
// afresh, subject to the guards of transact.
void TransactedObject::updateBulletinType(int from, int to)
{
    if (m_lastBulletin) {
        if (m_lastBulletin->getType() == from)
            m_lastBulletin->setType(to);
    } else {
        transact(to);
    }
}

bool TransactedObject::canDoModification(bool replayOnly)
{
    TransactionManager* m = getActiveTxnMgr();
    // Tested before the queueing below, so a caller refused here leaves nothing in the
    // notification queue.
    if (replayOnly && (!m || !(m->isUndoing() || m->isRedoing() || m->isAborting())))
        return false;
    TxnManagerHelper* h = m ? m->getHelper() : nullptr;
    if (h && h->isNotificationSuppressed()) {
        h->pushNotificationObject(this, true);
        return false;
    }
    return true;
}

bool TransactedObject::shouldDoXOR() const
{
    if (!m_lastBulletin || m_lastBulletin->getType() != Bulletin::eModification)
        return false;
    Transaction* t = m_lastBulletin->getTransaction();
    return t && t->getStatus() != Transaction::eActive;
}

// Suppression counts as being outside, even with a step open; while the manager is opening, the
// answer is false even without one.
bool TransactedObject::_isCreatedOutofTxn() const
{
    TransactionManager* m = getActiveTxnMgr();
    if (m && m->isOpening())
        return false;
    if (!TxnHelper::instance().isSuppressed() && m && m->isTransacting())
        return false;
    return true;
}

bool TransactedObject::_canCreateBulletin() const
{
    TransactionManager* m = getActiveTxnMgr();
    Transaction* active = getActiveTxn();
    if (!m || !m->isTransacting() || !active)
        return false;
    // With no history, a factory is enough. Otherwise the last bulletin must lie outside the
    // active transaction, in one that is closed or no longer held by the manager.
    if (!m_lastBulletin)
        return m_factory != nullptr;
    Transaction* t = m_lastBulletin->getTransaction();
    if (t == active)
        return false;
    return !m->hasTransaction(t, true) || (t && t->getStatus() != Transaction::eActive);
}

// Starting at 1 leaves 0 free to mark a table that has not been built yet.
uint64_t TransactedObject::s_ownershipEpoch = 1;

void TransactedObject::setOwner(Entity* owner)
{
    // Must come first: the snapshot reads m_owner, and after nameOwner it would save the new owner
    // as the old one.
    transact(1);
    nameOwner(owner);
    ownershipChanged();
}

Group* TransactedObject::getMembership() const
{
    // Starts at the owner, so a group is not its own membership: for an entity in a layer in group
    // G the walk passes the layer and returns G. The chain must not loop, or the walk would not
    // end.
    for (TransactedObject* o = m_owner; o; o = o->m_owner)
        if (o->isGroup())
            return static_cast<Group*>(static_cast<Entity*>(o));
    return nullptr;
}

// Copies nothing itself. An override should call it before changing fields, since the snapshot is
// taken here.
void TransactedObject::deepCopy(CloneContext&)
{
    transact(1);
}

}  // namespace epKernel
