// Bulletins as objects record them: one per object and transaction, chains
// across transactions, the fate of released objects, snapshots swapped by
// undo and redo, merges, entity flags and entity collections.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Transactions/tests/TxnTestUtil.h"

using namespace epKernel;
using txntest::ValueEntity;
using txntest::View;

namespace {

// Adds up the numbers returned by each group bulletin of the transaction. The list is declared
// inside the loop, so every group starts with an empty one and nothing carries over from the group
// before.
int countBulletins(Transaction* t)
{
    int n = 0;
    for (const kr::Reference<GroupBulletin>& g : t->getGroupBulletins()) {
        kr::vector<kr::Reference<Bulletin>> list;
        n += g->getBullletins(list);
    }
    return n;
}

// Keeps the types of the announced modifications in the order they arrive. Tests clear `heard`
// after their setup, so a later comparison covers just the announcements of one undo or redo.
struct ModificationRecorder : krRTB::SignalClient {
    std::vector<Entity::EModificationType> heard;
    void onModified(EntityModification& m) { heard.push_back(m.getType()); }
};

}  // namespace

TEST(TxnRecording, RestoreRuleOnlySkipsUndoneCreationAndDoneDeletion)
{
    // Two pairs expect false: status 0 with kind 0, and status 1 with kind 2. The rows with status
    // 7 show that kinds 0 and 2 are not skipped by themselves, only together with their one
    // status.
    struct Case {
        int status, kind;
        bool expected;
    } cases[] = {{0, 0, false}, {0, 1, true}, {0, 2, true}, {1, 0, true},
                 {1, 1, true},  {1, 2, false}, {7, 0, true}, {7, 2, true}};
    for (const Case& c : cases)
        EXPECT_EQ(needRestoreTxnState(static_cast<ITxnState::ETxnStateStatus>(c.status),
                                      static_cast<ITxnState::ETxnStateType>(c.kind)),
                  c.expected)
            << c.status << "," << c.kind;
    EXPECT_FALSE(needSaveTxnState(ITxnState::eDeletion));
    EXPECT_TRUE(needSaveTxnState(ITxnState::eModification));
}

TEST(TxnRecording, OneBulletinPerTransactionHoldingTheFirstState)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(1));
    Transaction* t = v.start("first");
    // The bulletin is taken before the value changes, so its snapshot holds 1 while the entity
    // already holds 2.
    e->setValue(2);
    Bulletin* first = e->getLastBulletin();
    ASSERT_NE(first, nullptr);
    // The second change must reuse the bulletin. Were the snapshot taken again here it would hold
    // 2, and an undo could no longer get back to the 1 from before the transaction.
    e->setValue(3);
    EXPECT_EQ(e->getLastBulletin(), first);
    EXPECT_EQ(countBulletins(t), 1);
    EXPECT_EQ(e->lastState()->value, 1);
    EXPECT_EQ(first->getStatus(), Bulletin::eMade);
    v.end(t);
    EXPECT_EQ(first->getStatus(), Bulletin::eDone);
    // Ending the transaction makes the entity ask for a bulletin again. This is what lets the next
    // transaction take its own snapshot instead of adding to a finished one.
    EXPECT_TRUE(e->getNeedsBulletin());

    // A change in the next transaction chains a second bulletin.
    Transaction* t2 = v.start("second");
    e->setValue(4);
    Bulletin* second = e->getLastBulletin();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getPrevBulletin(), first);
    EXPECT_EQ(first->getNextBulletin(), second);
    // The second snapshot holds 3, the value the first transaction left behind, so each bulletin
    // on the chain leads back exactly one transaction.
    EXPECT_EQ(e->lastState()->value, 3);
    v.end(t2);
}

TEST(TxnRecording, NothingRecordedWithoutManagerFactoryOrWhileSuppressed)
{
    kr::Reference<ValueEntity> e(new ValueEntity(1));
    e->setValue(2);  // no view active
    EXPECT_EQ(e->getLastBulletin(), nullptr);

    View v;
    Transaction* t = v.start();
    TxnHelper::instance().suppress();
    e->setValue(3);
    TxnHelper::instance().unsuppress();
    EXPECT_EQ(e->getLastBulletin(), nullptr);
    // The transaction is open and recording is no longer suppressed, so the entity's own flag is
    // the one thing that keeps this change out.
    e->setTransactable(false);
    e->setValue(4);
    EXPECT_EQ(e->getLastBulletin(), nullptr);
    e->setTransactable(true);
    // Recording resumes with the first change after the flag is back, within the same transaction.
    // The changes to 3 and 4 were not noted anywhere.
    e->setValue(5);
    EXPECT_NE(e->getLastBulletin(), nullptr);
    v.end(t);
}

// An object that begins and ends inside one open transaction needs no history. It is deleted on
// its last release, its bulletin goes with it, and the transaction, now empty, is not kept as a
// committed step.
TEST(TxnRecording, MadeAndReleasedInOneTransactionLeavesNoTrace)
{
    View v;
    int deletions = 0;
    Transaction* t = v.start();
    {
        kr::Reference<ValueEntity> e(new ValueEntity(1, &deletions));
        e->created();
        // The creation already has a bulletin in this transaction, so the change joins it and the
        // count stays at 1.
        e->setValue(5);
        EXPECT_EQ(countBulletins(t), 1);
    }
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(countBulletins(t), 0);
    EXPECT_FALSE(t->hasBulletins());
    v.end(t);
    EXPECT_EQ(v.manager->getNumCommittedTxn(), 0);
}

// While the manager replays, the last release must not delete an object, since bulletins still
// point to it. The object is told through its hook and stays alive with a reference count of zero.
TEST(TxnRecording, ReleasedDuringReplayIsKeptAndToldSo)
{
    View v;
    int deletions = 0;
    // The plain pointer is needed because the test goes on reading the object after the counted
    // reference is gone. That is valid only as long as `deletions` is still 0.
    ValueEntity* raw = new ValueEntity(1, &deletions);
    kr::Reference<ValueEntity> e(raw);
    v.commitValue(*e, 2);
    // Hold the manager in a replay state while the last reference goes.
    for (TransactionManager::ETxnMgrState state :
         {TransactionManager::Undoing, TransactionManager::Redoing, TransactionManager::Aborting}) {
        v.manager->onPreUndo(v.root.get());
        v.manager->setOpState(state);
        const int hooks = raw->destroyHooks;
        // The extra reference moves the final release to the explicit `unref` below: the count
        // goes from 2 to 1 when `e` is cleared, then to 0.
        raw->ref();
        e = kr::Reference<ValueEntity>();
        raw->unref();
        EXPECT_EQ(deletions, 0) << state;
        EXPECT_EQ(raw->destroyHooks, hooks + 1) << state;
        // A count of zero although a committed bulletin for the object exists: the history does
        // not hold the object through a counted reference.
        EXPECT_EQ(raw->refs(), 0);
        // Wrapping the object again brings the count from 0 back to 1, so the next state in the
        // loop starts from the same position.
        e = kr::Reference<ValueEntity>(raw);
    }
    // With simulated deletion the object is neither deleted nor handled.
    TxnHelper::instance().simulateDelete(true);
    const int hooks = raw->destroyHooks;
    e = kr::Reference<ValueEntity>();
    EXPECT_EQ(raw->destroyHooks, hooks);
    EXPECT_EQ(deletions, 0);
    TxnHelper::instance().simulateDelete(false);
    // Outside a replay and a transaction the last release deletes it.
    v.manager->setOpState(TransactionManager::Inactive);
    // The object has to be taken up once more, because only a count falling from 1 to 0 triggers
    // the decision about deleting it.
    e = kr::Reference<ValueEntity>(raw);
    e = kr::Reference<ValueEntity>();
    EXPECT_EQ(deletions, 1);
}

TEST(TxnRecording, TransientAndDummyObjectsGoAtOnce)
{
    View v;
    int deletions = 0;
    Transaction* t = v.start();
    {
        kr::Reference<ValueEntity> e(new ValueEntity(1, &deletions));
        // A transient object is deleted on its last release even though a transaction is open.
        e->TransactedObject::setTransient(true);
    }
    EXPECT_EQ(deletions, 1);
    t->setDummy(true);
    {
        kr::Reference<ValueEntity> e(new ValueEntity(1, &deletions));
        e->setValue(2);  // a dummy transaction takes no bulletin
        EXPECT_EQ(e->getLastBulletin(), nullptr);
    }
    EXPECT_EQ(deletions, 2);
    t->setDummy(false);
    v.end(t);
}

// This object was changed in an earlier committed transaction, so that step may still have to be
// undone. Its last release inside a new transaction therefore records a deletion and keeps the
// object, unlike one made and released within the same transaction.
TEST(TxnRecording, ReleasedInsideATransactionRecordsItsDeletion)
{
    View v;
    int deletions = 0;
    ValueEntity* raw = new ValueEntity(7, &deletions);
    kr::Reference<ValueEntity> e(raw);
    v.commitValue(*e, 8);
    Transaction* t = v.start();
    e = kr::Reference<ValueEntity>();
    EXPECT_EQ(deletions, 0);
    // Reading through `raw` is valid here because the recorded deletion keeps the object alive
    // without any reference from the test.
    ASSERT_NE(raw->getLastBulletin(), nullptr);
    EXPECT_EQ(raw->getLastBulletin()->getType(), Bulletin::eDeletion);
    v.end(t);
    // Dropping the history deletes the kept object through its bulletin.
    v.manager->reset();
    EXPECT_EQ(deletions, 1);
}

TEST(TxnRecording, ReleasedInsideAnUndoneTransactionGoesWithTheHistory)
{
    View v;
    int deletions = 0;
    ValueEntity* raw = new ValueEntity(7, &deletions);
    kr::Reference<ValueEntity> e(raw);
    v.commitValue(*e, 8);
    Transaction* t = v.start();
    e = kr::Reference<ValueEntity>();
    v.end(t);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(deletions, 0);
    // Only the release was undone, so the value is the 8 from the committed step and not the
    // initial 7.
    EXPECT_EQ(raw->value(), 8);
    // After the undo no reference in the test holds the object, so it is left to the history to
    // delete it, once, when that is dropped.
    v.manager->reset();
    EXPECT_EQ(deletions, 1);
}

// An undone creation that goes while something still holds its object
// leaves the object alive; its next change is recorded afresh.
TEST(TxnRecording, AnObjectOutlivingItsUndoneCreationRecordsAgain)
{
    // The smallest object that can record: it uses the base class's own state creator and switches
    // itself transactable. The loop runs the same steps on it and on an entity.
    struct Plain : TransactedObject {
        Plain()
        {
            defineTxnStateCreator(&TransactedObjectTxnState::create);
            setTransactable(true);
        }
    };
    for (const bool entity : {false, true}) {
        SCOPED_TRACE(entity ? "entity" : "plain");
        View v;
        kr::Reference<TransactedObject> o(entity ? static_cast<TransactedObject*>(new ValueEntity(1)) : new Plain());
        Transaction* made = v.start("Made");
        // Kind 0 records the creation, which the undo below takes back while `o` still holds the
        // object.
        o->transact(0);
        v.end(made);
        ASSERT_TRUE(v.undo());
        // A new step drops the undone one.
        kr::Reference<ValueEntity> other(new ValueEntity(1));
        v.commitValue(*other, 2);
        // The object outlives the dropped bulletin, so it must not go on pointing to it.
        EXPECT_EQ(o->getLastBulletin(), nullptr);
        Transaction* t = v.start("Again");
        o->transact(1);
        ASSERT_NE(o->getLastBulletin(), nullptr);
        // The new bulletin has to belong to the open transaction. One filed under the dropped step
        // would be missed by the undo and redo that follow.
        EXPECT_EQ(o->getLastBulletin()->getTransaction(), t);
        v.end(t);
        ASSERT_TRUE(v.undo());
        EXPECT_TRUE(v.redo());
        v.manager->reset();
    }
}

TEST(TxnRecording, UndoAndRedoSwapSnapshotAndState)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(1));
    Transaction* t = v.start();
    e->setValue(2);
    e->setValue(2);
    v.end(t);
    // Fetched before the undo, because afterwards the entity reports no last bulletin and the test
    // could not reach this one.
    Bulletin* b = e->getLastBulletin();
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(e->value(), 1);
    EXPECT_EQ(e->getLastBulletin(), nullptr);
    EXPECT_TRUE(e->getRestored());
    // A second undo of the same bulletin restores nothing.
    EXPECT_TRUE(b->undo());
    // The undo exchanged the two sides: the entity holds 1 and the snapshot 2. A second exchange
    // would bring back 2, so the repeated call succeeds but changes nothing.
    EXPECT_EQ(e->value(), 1);
    ASSERT_TRUE(v.redo());
    EXPECT_EQ(e->value(), 2);
    EXPECT_EQ(e->getLastBulletin(), b);
    EXPECT_TRUE(b->redo());
    EXPECT_EQ(e->value(), 2);
    // Redo exchanges them again, leaving 2 in the entity and 1 in the snapshot, ready for another
    // undo.
    EXPECT_EQ(static_cast<ValueEntity::ValueTxnState*>(b->getTxnState())->value, 1);
}

TEST(TxnRecording, NestedStepsMergeIntoTheOlderSnapshot)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(1));
    Transaction* outer = v.start("outer");
    Transaction* a = v.start("a");
    e->setValue(2);
    v.end(a);
    Transaction* b = v.start("b");
    e->setValue(3);
    v.end(b);
    // Steps `a` and `b` have ended but still count as active along with `outer`. They are merged
    // only when the outermost transaction ends.
    EXPECT_EQ(v.manager->getNumActiveTxn(), 3);
    v.end(outer);
    ASSERT_EQ(v.manager->getNumCommittedTxn(), 1);
    Transaction* committed = v.manager->getCommittedTxnAt(0);
    EXPECT_EQ(committed, outer);
    EXPECT_EQ(countBulletins(committed), 1);
    // Step `a` saved 1 and step `b` saved 2. The merge keeps the older snapshot, so one undo goes
    // from 3 straight to 1 and one redo returns to 3.
    EXPECT_EQ(e->lastState()->value, 1);
    EXPECT_EQ(e->getLastBulletin()->getPrevBulletin(), nullptr);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(e->value(), 1);
    ASSERT_TRUE(v.redo());
    EXPECT_EQ(e->value(), 3);
}

// Creation and deletion sit in two different nested steps, so the release alone cannot delete the
// object. When `outer` ends the two bulletins meet, cancel each other out, and the object goes.
TEST(TxnRecording, DeletionMergedIntoCreationDeletesTheObject)
{
    View v;
    int deletions = 0;
    Transaction* outer = v.start("outer");
    Transaction* a = v.start("make");
    kr::Reference<ValueEntity> e(new ValueEntity(1, &deletions));
    e->created();
    v.end(a);
    Transaction* b = v.start("drop");
    e = kr::Reference<ValueEntity>();
    EXPECT_EQ(deletions, 0);
    v.end(b);
    v.end(outer);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(countBulletins(outer), 0);
}

TEST(TxnRecording, ModificationIntoDeletionLeavesOneDeletion)
{
    View v;
    int deletions = 0;
    ValueEntity* raw = new ValueEntity(1, &deletions);
    kr::Reference<ValueEntity> e(raw);
    v.commitValue(*e, 2);
    Transaction* outer = v.start("outer");
    Transaction* a = v.start("change");
    e->setValue(3);
    v.end(a);
    Transaction* b = v.start("drop");
    e = kr::Reference<ValueEntity>();
    v.end(b);
    v.end(outer);
    ASSERT_EQ(countBulletins(outer), 1);
    ASSERT_NE(raw->getLastBulletin(), nullptr);
    EXPECT_EQ(raw->getLastBulletin()->getType(), Bulletin::eDeletion);
    // The merged deletion carries the snapshot of the change before it. It holds 2, the value from
    // before `outer`, and not the 3 set inside it.
    EXPECT_EQ(raw->lastState()->value, 2);
    EXPECT_EQ(deletions, 0);
    v.manager->reset();
    EXPECT_EQ(deletions, 1);
}

// An inner step that lets an object go merges into the outer step's change
// of it; the undone steps still after them on the object's chain must stay
// there, or they outlive the object.
TEST(TxnRecording, AMergedDeletionKeepsTheUndoneStepsAfterIt)
{
    View v;
    int deletions = 0;
    ValueEntity* raw = new ValueEntity(1, &deletions);
    kr::Reference<ValueEntity> e(raw);
    Transaction* made = v.start("Made");
    raw->created();
    v.end(made);
    // The chain now has two steps, the creation and the change from 1 to 2. Both are undone next
    // and stay on the chain as redo steps.
    v.commitValue(*raw, 2, "Changed");
    ASSERT_TRUE(v.undo());
    ASSERT_TRUE(v.undo());

    Transaction* outer = v.start("Outer");
    raw->setValue(3);
    Transaction* inner = v.start("Inner");
    e = kr::Reference<ValueEntity>();
    v.end(inner);
    // The inner step has ended but not yet merged, so the object must still be there.
    EXPECT_EQ(deletions, 0);
    // The merge, then the undone steps dropped by the commit.
    v.end(outer);
    EXPECT_EQ(deletions, 1);
    v.manager->reset();
    // The object is already gone, so dropping the remaining history must not reach it again; a
    // second deletion would raise the count to 2.
    EXPECT_EQ(deletions, 1);
}

TEST(TxnRecording, BulletinsOfOneGroupShareAGroupBulletin)
{
    View v;
    kr::Reference<txntest::PlainGroup> g(new txntest::PlainGroup());
    kr::Reference<ValueEntity> a(new ValueEntity(1));
    kr::Reference<ValueEntity> b(new ValueEntity(1));
    kr::Reference<ValueEntity> loose(new ValueEntity(1));
    a->setOwner(g.get());
    b->setOwner(g.get());
    Transaction* t = v.start();
    // A transaction starts with two group bulletins before anything has changed. The first change
    // in `g` adds the third, while `loose`, having no group, is filed in one already present.
    EXPECT_EQ(t->getGroupBulletins().size(), 2);
    a->setValue(2);
    b->setValue(2);
    loose->setValue(2);
    ASSERT_EQ(t->getGroupBulletins().size(), 3);
    kr::Reference<GroupBulletin> gb = t->getGroupBulletin(g.get(), 0);
    ASSERT_FALSE(gb.isNull());
    kr::vector<kr::Reference<Bulletin>> list;
    EXPECT_EQ(gb->getBullletins(list), 2);
    EXPECT_EQ(t->getGroupBulletin(nullptr, 0)->getBulletin(loose.get()), loose->getLastBulletin());
    v.end(t);
}

TEST(TxnRecording, ClearedTransactionKeepsItsDefaultGroupBulletins)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(1));
    kr::Reference<ValueEntity> later(new ValueEntity(1));
    Transaction* t = v.start();
    e->setValue(2);
    // Holding references to the old group bulletins keeps them alive. Without that, a new one
    // could be placed at the same address and the pointer comparison below would prove nothing.
    kr::vector<kr::Reference<GroupBulletin>> handed(t->getGroupBulletins());
    t->clearGroupBulletins();
    ASSERT_EQ(t->getGroupBulletins().size(), 2);
    EXPECT_FALSE(t->hasBulletins());
    EXPECT_NE(t->getGroupBulletins()[0].get(), handed[0].get());
    // A later object without a group is filed where the replay finds it.
    later->setValue(5);
    EXPECT_TRUE(t->hasBulletins());
    v.end(t);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(later->value(), 1);
}

TEST(TxnEntitySnapshot, UndoneHideAnnouncesVisibility)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(1));
    ModificationRecorder heard;
    e->getSignal().connect(&heard, &ModificationRecorder::onModified);
    Transaction* t = v.start();
    e->setVisible(false);
    v.end(t);
    // Drops what the hide itself announced, so the comparison sees only what the undo sends.
    heard.heard.clear();
    ASSERT_TRUE(v.undo());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(heard.heard, std::vector<Entity::EModificationType>{Entity::eVisibility});
    heard.heard.clear();
    ASSERT_TRUE(v.redo());
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(heard.heard, std::vector<Entity::EModificationType>{Entity::eVisibility});
}

TEST(TxnEntitySnapshot, UndoRestoresOnlyTheFlagsThatChanged)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(1));
    // The entity is hidden before the transaction starts, so the undo has to leave it hidden and
    // must not announce visibility.
    e->setVisible(false);  // outside any transaction
    ModificationRecorder heard;
    e->getSignal().connect(&heard, &ModificationRecorder::onModified);
    Transaction* t = v.start();
    e->setSelectable(false);
    v.end(t);
    heard.heard.clear();
    ASSERT_TRUE(v.undo());
    EXPECT_TRUE(e->isSelectable());
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(heard.heard, std::vector<Entity::EModificationType>{Entity::eSelectability});

    // A change of none of the four flags announces nothing on undo.
    v.commitValue(*e, 9);
    heard.heard.clear();
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(e->value(), 1);
    EXPECT_TRUE(heard.heard.empty());
}

TEST(TxnEntityCollection, RefusesASecondEntityOfOneIdentifier)
{
    View v;
    // The second argument decides whether the collection takes part in transactions: 2 makes it
    // transactable, 0 does not.
    kr::Reference<EntityCollection> c = EntityCollection::create(nullptr, 2);
    ASSERT_FALSE(c.isNull());
    EXPECT_TRUE(c->getIsTransactable());
    EXPECT_FALSE(EntityCollection::create(nullptr, 0)->getIsTransactable());
    kr::Reference<ValueEntity> a(new ValueEntity(1));
    kr::Reference<ValueEntity> b(new ValueEntity(2));
    a->setId(5);
    b->setId(5);
    EXPECT_TRUE(c->addEntity(kr::Reference<Entity>(a.get())));
    // The identifier 5 is taken, so the second entity is refused and the first one keeps its
    // place.
    EXPECT_FALSE(c->addEntity(kr::Reference<Entity>(b.get())));
    EXPECT_EQ(c->getEntity(5), a.get());
    EXPECT_EQ(c->getNumEntities(), 1);
    // Being in the collection does not make it the owner of the entity.
    EXPECT_EQ(a->getOwner(), nullptr);
    kr::Reference<ValueEntity> stranger(new ValueEntity(3));
    stranger->setId(9);
    EXPECT_FALSE(c->removeEntity(stranger.get()));
    EXPECT_TRUE(c->removeEntity(a.get()));
    EXPECT_EQ(c->getNumEntities(), 0);
    EXPECT_EQ(std::string(c->getType().getNameText()), "EntityCollection");
}

TEST(TxnEntityCollection, UndoAndRedoOfAnAddition)
{
    int deletions = 0;  // outlives the collection, which counts into it as it goes
    View v;
    kr::Reference<EntityCollection> c = EntityCollection::create(nullptr, 2);
    kr::Reference<ValueEntity> kept(new ValueEntity(1));
    kept->setId(3);
    // Added before the transaction starts, so undoing the addition of 7 must leave this entity in
    // place.
    c->addEntity(kr::Reference<Entity>(kept.get()));
    Transaction* t = v.start();
    {
        // The test gives up its reference at the end of this block, so afterwards the entity lives
        // only through the collection and its snapshots.
        kr::Reference<ValueEntity> added(new ValueEntity(2, &deletions));
        added->setId(7);
        EXPECT_TRUE(c->addEntity(kr::Reference<Entity>(added.get())));
    }
    v.end(t);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(c->getEntity(7), nullptr);
    EXPECT_EQ(c->getEntity(3), kept.get());
    // The undone entity stays alive in the snapshot for the redo.
    EXPECT_EQ(deletions, 0);
    ASSERT_TRUE(v.redo());
    ASSERT_NE(c->getEntity(7), nullptr);
    EXPECT_EQ(static_cast<ValueEntity*>(c->getEntity(7))->value(), 2);
    EXPECT_EQ(c->getNumEntities(), 2);
    kr::vector<Entity*> all;
    EXPECT_EQ(c->getAllEntities(all), 2);
}

TEST(TxnEntityCollection, RemappedIdentifiersFindTheirEntities)
{
    kr::Reference<EntityCollection> c = EntityCollection::create(nullptr, 0);
    kr::Reference<ValueEntity> a(new ValueEntity(1));
    kr::Reference<ValueEntity> b(new ValueEntity(2));
    a->setId(3);
    b->setId(5);
    c->addEntity(kr::Reference<Entity>(a.get()));
    c->addEntity(kr::Reference<Entity>(b.get()));
    CloneContext context;
    context.setEntryId(3, 11);
    context.setEntryId(5, 13);
    EntityIdResetter resetter(context);
    resetter.preVisit();
    // Changing the identifiers of the members must also change how the collection finds them: 3
    // becomes 11 and 5 becomes 13, and a lookup of 3 then finds nothing.
    resetter.apply(static_cast<Entity*>(c.get()));
    resetter.postVisit();
    EXPECT_EQ(c->getEntity(11), a.get());
    EXPECT_EQ(c->getEntity(13), b.get());
    EXPECT_EQ(c->getEntity(3), nullptr);
    EXPECT_EQ(c->getNumEntities(), 2);

    // The changer moves one identifier and nothing else.
    CloneContext change = CloneContext::changeEntityId(3, 21);
    kr::Reference<ValueEntity> d(new ValueEntity(4));
    d->setId(3);
    EntityIdChanger changer(change);
    // An entity is skipped when the context has no entry for it: `change` maps 3, which `d` has,
    // while the empty context further down leaves nothing to do.
    EXPECT_FALSE(changer.skipMe(d.get()));
    changer.apply(static_cast<Entity*>(d.get()));
    changer.postVisit();
    EXPECT_EQ(d->getId(), 21u);
    CloneContext none;
    EntityIdResetter skipping(none);
    EXPECT_TRUE(skipping.skipMe(d.get()));
}
