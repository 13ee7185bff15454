/*
 * Records changes to transacted objects as bulletins and replays them for undo and redo. A
 * bulletin sits in two structures: the list of a GroupBulletin, which holds it by reference, and a
 * chain through m_prev and m_next that links it to older and newer bulletins of its object. The
 * object points back with m_lastBulletin, the bulletin of its current state, and with m_chain, its
 * way into the chain. Both pointers must be moved or cleared whenever a bulletin is merged or
 * destroyed. GroupBulletin passes undo, redo, commit and abort to its bulletins and can absorb a
 * newer group. Objects out of use are deleted along with their bulletins.
 */
#include <cinttypes>

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnDump.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

// ---- bulletin ------------------------------------------------------------------

Bulletin::Bulletin(int kind, TransactedObject* object)
    : m_owner(nullptr), m_kind(kind), m_status(eMade), m_object(object), m_prev(nullptr), m_next(nullptr),
      m_defunct(false)
{
}

// Destructors of derived classes run first and may already have called destroyObject. That leaves
// m_object null, and the steps below that concern the object then do nothing.
Bulletin::~Bulletin()
{
    // Must come before the unlinking, because it picks the next holder from m_prev and m_next.
    releaseChainHold();
    // A neighbour is rewired only while it still points here. Destroying B in the chain A, B, C
    // leaves A and C linked to each other.
    if (m_prev && m_prev->m_next == this)
        m_prev->m_next = m_next;
    if (m_next && m_next->m_prev == this)
        m_next->m_prev = m_prev;
    m_prev = m_next = nullptr;
    // A defunct bulletin has been merged away, so the object's state is no longer its concern.
    if (!m_defunct && m_object && m_object->m_lastBulletin == this) {
        m_object->m_lastBulletin = nullptr;
        m_object->setNeedsBulletin(true);
    }
    // A kept object that an undo brought back without a holder (no group
    // took it again) has only its bulletins: the last of them takes it along.
    if (!m_defunct && m_object && m_object->m_kept && !m_object->m_chain && !m_object->m_lastBulletin)
        deleteKeptObject(m_object);
}

// Accepts null, and leaves an object alone while anything still references it.
void Bulletin::deleteKeptObject(TransactedObject* object)
{
    // Its destructor forgets it in every bulletin of its chain.
    if (object && object->refs() == 0)
        delete object;
}

// A bulletin knows its transaction only through the owning group, so without an owner the answer
// is null.
Transaction* Bulletin::getTransaction() const
{
    return m_owner ? m_owner->getTransaction() : nullptr;
}

// Passes the object's m_chain on when it names this bulletin. The newer neighbour is preferred,
// then the older one, and null is left when neither names the object. In a chain A, B, C held by
// B, the hold goes to C, and to A once C goes as well.
void Bulletin::releaseChainHold()
{
    if (!m_object || m_object->m_chain != this)
        return;
    Bulletin* other = nullptr;
    if (m_next && m_next->m_object == m_object)
        other = m_next;
    else if (m_prev && m_prev->m_object == m_object)
        other = m_prev;
    m_object->m_chain = other;
}

void Bulletin::forgetObject()
{
    // Needs m_object still set, since the hold is passed on by comparing the neighbours' objects
    // with it.
    releaseChainHold();
    // An object that outlives the bulletin (still held when an undone
    // creation goes) must not name it as its current state.
    if (m_object && !m_defunct && m_object->m_lastBulletin == this) {
        m_object->m_lastBulletin = nullptr;
        m_object->setNeedsBulletin(true);
    }
    m_object = nullptr;
}

// Clears this bulletin and the older ones. Newer bulletins keep their pointer, so a caller about
// to delete the object has to deal with those separately.
void Bulletin::clearObject()
{
    for (Bulletin* b = this; b; b = b->m_prev)
        b->forgetObject();
}

// A bulletin that has lost its object counts as transient, so a merge with dropTransient discards
// it.
bool Bulletin::isTransientBulletin() const
{
    return !m_object || m_object->isTransient();
}

bool Bulletin::inCurrentTxn() const
{
    Transaction* t = TransactedObject::getActiveTxn();
    // Without the first test, a bulletin with no owner would match when no transaction is active,
    // as both pointers are null.
    return t && t == getTransaction();
}

namespace {

// A replayed change is a change since the last save, whichever way it goes:
// the group it was made in is written afresh by the next save.
void bulletinMarkUnsaved(TransactedObject* object)
{
    Group* g = object ? object->getMembership() : nullptr;
    if (!g)
        return;
    g->setDirtyPersistence(true, true);
    // Names and flags of groups are in the document's summary: it is
    // written afresh only for a document that needs saving.
    if (Document* d = g->getGroupDocument())
        d->setNeedSave(true);
}

}  // namespace

// Takes the object back to the state before this bulletin; a second call returns at once. After a
// creation and one modification, undoing the modification moves m_lastBulletin back to the
// creation. Undoing the creation leaves it there, so the object still names the bulletin that a
// redo starts from.
bool Bulletin::undo()
{
    if (m_status == eUndone)
        return true;
    m_status = eUndone;
    if (m_kind == eCreation) {
        if (m_object) {
            // The state was cached when the object was made; redo must bring
            // it back as its transaction left it, also when something still
            // holds it after the undo (then its count never reaches zero,
            // where the state is cached again).
            if (ITxnState* s = m_state.get(); s && m_object->getIsTransactable() &&
                                              !TxnHelper::instance().isSuppressed())
                s->cache(m_object, ITxnState::eCreation);
            if (ITxnState* s = m_state.get())
                s->restore(m_object, ITxnState::eUndone, ITxnState::eCreation);
            onUndo();
            m_object->m_lastBulletin = this;
        }
        return true;
    }
    if (m_kind == eModification || m_kind == eDeletion) {
        if (m_object) {
            if (ITxnState* s = m_state.get())
                s->restore(m_object, ITxnState::eUndone, getTxnStateType());
            onUndo();
            // The older bulletin now describes the object's state; this is null if the chain has
            // none.
            m_object->m_lastBulletin = m_prev;
            m_object->setRestored(true);
            bulletinMarkUnsaved(m_object);
        }
        return true;
    }
    return true;
}

// The counterpart of undo, skipped if the bulletin is already done. Without an object only the
// status changes.
bool Bulletin::redo()
{
    if (m_status == eDone)
        return true;
    m_status = eDone;
    if (!m_object)
        return true;
    if (m_kind == eCreation || m_kind == eModification) {
        // The object names this bulletin again before the state and the onRedo hook are applied.
        m_object->m_lastBulletin = this;
        if (ITxnState* s = m_state.get())
            s->restore(m_object, ITxnState::eDone, getTxnStateType());
        onRedo();
        m_object->setRestored(true);
        bulletinMarkUnsaved(m_object);
    } else if (m_kind == eDeletion) {
        m_object->m_lastBulletin = this;
        if (ITxnState* s = m_state.get())
            s->restore(m_object, ITxnState::eDone, ITxnState::eDeletion);
        onRedo();
    }
    return true;
}

// eCommitting is the status while onCommit runs, so the hook can tell a commit in progress from a
// finished one. A bulletin that is already done is not committed again.
bool Bulletin::commit()
{
    if (m_status != eDone) {
        m_status = eCommitting;
        if (m_object)
            m_object->setNeedsBulletin(true);
        onCommit();
        m_status = eDone;
    }
    return true;
}

// Folds the next newer bulletin of the same object into this one. A newer modification leaves the
// kind as it is, so creation plus modification stays a creation. Modification plus deletion
// becomes a deletion. Creation plus deletion cancels out and returns false, which tells the group
// to drop this bulletin as well.
bool Bulletin::combineWith(Bulletin* newer)
{
    bool answer = true;
    if (!newer)
        return true;
    if (newer->m_kind == eModification) {
        // Takes the newer bulletin out of the chain: A, B, C becomes A, C. B's own links are
        // cleared so that its destructor leaves the neighbours alone.
        m_next = newer->m_next;
        if (m_next)
            m_next->m_prev = this;
        newer->m_next = newer->m_prev = nullptr;
        // The group marks the merged bulletin defunct, and a defunct one does not clear
        // m_lastBulletin when it dies. The pointer would dangle if it were not moved here.
        if (m_object && m_object->m_lastBulletin == newer)
            m_object->m_lastBulletin = this;
        // With its links cut, the newer bulletin would find no neighbour to pass the hold to and
        // would set m_chain to null.
        if (m_object && m_object->m_chain == newer)
            m_object->m_chain = this;
    } else if (newer->m_kind == eDeletion) {
        if (m_kind == eCreation) {
            // Made and removed within the merged span.
            if (m_object)
                m_object->m_lastBulletin = nullptr;
            // An object that is still referenced survives destroyObject. The clearObject call then
            // removes it from the newer bulletin and those before it, so none of them names it any
            // more.
            destroyObject();
            newer->clearObject();
            answer = false;
        } else {
            m_kind = eDeletion;
            // Undone bulletins an undo left after the newer one stay on the
            // chain: cut off, they would outlive the object they name.
            m_next = newer->m_next;
            if (m_next)
                m_next->m_prev = this;
            newer->m_next = newer->m_prev = nullptr;
            if (m_object && m_object->m_lastBulletin == newer)
                m_object->m_lastBulletin = this;
            if (m_object && m_object->m_chain == newer)
                m_object->m_chain = this;
        }
    }
    onCombine(newer);
    return answer;
}

bool Bulletin::onDump(DumpFile& file, int indent, const char*)
{
    static const char* const kinds[] = {"Creation", "Modification", "Deletion"};
    // The range test keeps an unexpected kind from reading past the table of three names.
    file.printf(indent, "<Properties type = \"%s\" />\n", m_kind >= 0 && m_kind < 3 ? kinds[m_kind] : "");
    return true;
}

bool Bulletin::dump(DumpFile& file, int indent, const char* tag)
{
    onDump(file, indent, tag);
    if (m_object) {
        TransactionManager* m = TransactedObject::getActiveTxnMgr();
        // The object is left out only if a helper asks for that; with no manager or no helper it
        // is printed.
        TxnManagerHelper* h = m ? m->getHelper() : nullptr;
        if (!h || !h->isDumpTransactedObjectSuppressed())
            file.summary(indent, "CurrentObject", m_object);
    }
    if (m_state.get())
        file.summary(indent, "CurrentState", m_state.get());
    return true;
}

// ---- bulletin classes ------------------------------------------------------------

EntityBulletin::EntityBulletin(Entity* entity, int kind) : Bulletin(kind, entity) {}

kr::Reference<Bulletin> EntityBulletin::create(Entity* entity, int kind)
{
    return kr::Reference<Bulletin>(new EntityBulletin(entity, kind));
}

// A finished deletion and an undone creation are the two cases where the object is out of use, so
// its memory goes with the bulletin. In other states it lives on. A defunct bulletin has handed
// this duty over and does nothing.
EntityBulletin::~EntityBulletin()
{
    if (IsDefunct())
        return;
    TransactedObject* o = getObject();
    if (o && o->getLastBulletin() == this)
        o->setLastBulletin(nullptr);
    if ((getType() == eDeletion && getStatus() == eDone) || (getType() == eCreation && getStatus() == eUndone))
        destroyObject();
}

void EntityBulletin::destroyObject()
{
    TransactedObject* o = getObject();
    if (!o)
        return;
    // Newer bulletins have to forget the object only if it really goes; one that is still
    // referenced stays valid for them. Together with clearObject, which covers this bulletin and
    // the older ones, the whole chain has let go before the delete.
    const bool going = o->refs() == 0;
    if (going)
        for (Bulletin* b = getNextBulletin(); b; b = b->getNextBulletin())
            if (b->getObject() == o)
                b->forgetObject();
    clearObject();
    if (going)
        deleteKeptObject(o);
}

TransactedObjectBulletin::TransactedObjectBulletin(TransactedObject* object, int kind) : Bulletin(kind, object) {}

kr::Reference<Bulletin> TransactedObjectBulletin::create(TransactedObject* object, int kind)
{
    return kr::Reference<Bulletin>(new TransactedObjectBulletin(object, kind));
}

TransactedObjectBulletin::~TransactedObjectBulletin()
{
    if (IsDefunct())
        return;
    if ((getType() == eDeletion && getStatus() == eDone) || (getType() == eCreation && getStatus() == eUndone))
        destroyObject();
}

void TransactedObjectBulletin::destroyObject()
{
    // Kept in a local variable because forgetObject sets m_object to null. Unlike the entity
    // version, this one clears its own bulletin only.
    TransactedObject* o = getObject();
    forgetObject();
    deleteKeptObject(o);
}

TransactableProxyBulletin::TransactableProxyBulletin(ITransactableObjectProxy* proxy, int kind)
    : Bulletin(kind, proxy)
{
}

kr::Reference<Bulletin> TransactableProxyBulletin::create(ITransactableObjectProxy* proxy, int kind)
{
    return kr::Reference<Bulletin>(new TransactableProxyBulletin(proxy, kind));
}

// ---- group bulletin ----------------------------------------------------------------

GroupBulletin::GroupBulletin(Group* group, Transaction* transaction, int collectionType)
    : m_group(group), m_transaction(transaction), m_collectionType(collectionType)
{
}

GroupBulletin::~GroupBulletin()
{
    // Bulletins go newest first, so that a later bulletin of an object never
    // outlives the object that an earlier one deletes.
    while (!m_bulletins.empty())
        m_bulletins.eraseBack();
}

kr::Reference<GroupBulletin> GroupBulletin::create(Group* group, Transaction* transaction, int collectionType)
{
    return kr::Reference<GroupBulletin>(new GroupBulletin(group, transaction, collectionType));
}

namespace {

// Calls fn on each bulletin from front to back. A false does not stop the walk: the result is that
// of the last bulletin, and true for an empty list.
template <class Fn>
bool replayGroupBulletins(kr::vector<kr::Reference<Bulletin>>& list, Fn fn)
{
    bool result = true;
    // Replay may drop bulletins from the list: walk a copy.
    kr::vector<kr::Reference<Bulletin>> copy(list);
    for (kr::Reference<Bulletin>& b : copy)
        result = fn(b.get());
    return result;
}

}  // namespace

bool GroupBulletin::undo()
{
    return replayGroupBulletins(m_bulletins, [](Bulletin* b) { return b->undo(); });
}

bool GroupBulletin::redo()
{
    return replayGroupBulletins(m_bulletins, [](Bulletin* b) { return b->redo(); });
}

bool GroupBulletin::commit()
{
    return replayGroupBulletins(m_bulletins, [](Bulletin* b) { return b->commit(); });
}

bool GroupBulletin::abort()
{
    return replayGroupBulletins(m_bulletins, [](Bulletin* b) { return b->abort(); });
}

// Taken by value, so the caller's bulletin stays alive through the erase. One that is not in the
// list is ignored.
void GroupBulletin::removeBulletin(kr::Reference<Bulletin> bulletin)
{
    for (int i = 0; i < m_bulletins.size(); ++i) {
        if (m_bulletins[i].get() == bulletin.get()) {
            m_bulletins.erase(m_bulletins.begin() + i);
            return;
        }
    }
}

// Returns the first match in list order as a plain pointer; the group keeps the ownership.
Bulletin* GroupBulletin::getBulletin(const TransactedObject* object) const
{
    for (const kr::Reference<Bulletin>& b : m_bulletins)
        if (b->getObject() == object)
            return b.get();
    return nullptr;
}

int GroupBulletin::getBullletins(kr::vector<kr::Reference<Bulletin>>& out) const
{
    // Replaces what the caller had in the vector. The copied references stay valid if the group
    // changes later.
    out = m_bulletins;
    return out.size();
}

// Absorbs a newer group. If this group holds A1 and B1, and the newer one A2 and C2, where A2
// modifies the object of A1, then A2 is folded into A1 and the list becomes A1, B1, C2. The result
// is the answer of the last merged pair, or true if no pair was merged.
bool GroupBulletin::combineWith(GroupBulletin* newer, bool dropTransient)
{
    if (!newer || newer == this)
        return true;
    bool answer = true;
    bool rebuild = false;
    // Hold the newer list while bulletins change hands.
    kr::vector<kr::Reference<Bulletin>> newerList(newer->m_bulletins);
    for (int i = 0; i < m_bulletins.size(); ++i) {
        Bulletin* b = m_bulletins[i].get();
        if (dropTransient && b->isTransientBulletin()) {
            rebuild = true;
            continue;
        }
        Bulletin* next = b->getNextBulletin();
        // The next bulletin in the chain may belong to another group, and then it must not be
        // merged here.
        if (next && next->getOwner() == newer) {
            answer = b->combineWith(next);
            if (!answer)
                b->setDefunct(true);
            // The newer bulletin is used up either way; the older one goes only if the two
            // cancelled out.
            next->setDefunct(true);
            rebuild = true;
        }
    }
    // The list is rebuilt after the loop, so that the indices and plain pointers used there stay
    // valid.
    if (rebuild) {
        kr::vector<kr::Reference<Bulletin>> kept;
        for (kr::Reference<Bulletin>& b : m_bulletins)
            if (!b->IsDefunct() && !(dropTransient && b->isTransientBulletin()))
                kept.push_back(b);
        m_bulletins = kept;
    }
    for (kr::Reference<Bulletin>& b : newerList) {
        if (b->IsDefunct() || (dropTransient && b->isTransientBulletin()))
            continue;
        // The new owner must be set, because getTransaction and later merges go through it.
        b->setOwner(this);
        m_bulletins.push_back(b);
    }
    newer->m_bulletins.clear();
    return answer;
}

bool GroupBulletin::_dumpBulletinStack(DumpFile& file, int indent, const char* tag)
{
    if (m_bulletins.empty())
        return true;
    file.printf(indent, "<%s size=\"%d\">\n", tag, static_cast<int>(m_bulletins.size()));
    for (kr::Reference<Bulletin>& b : m_bulletins)
        file.summary(indent + 2, "Bulletin", b.get());
    file.printf(indent, "</%s>\n", tag);
    return true;
}

bool GroupBulletin::dump(DumpFile& file, int indent, const char*)
{
    if (m_group)
        file.printf(indent, "<Properties m_group = \"%" PRIu64 "\" />\n", m_group->getId());
    return _dumpBulletinStack(file, indent, "BulletinStack");
}

}  // namespace epKernel
