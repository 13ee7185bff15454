// The sequential operator (computes nothing, orders through its edges) and
// the holder through which operators read entities of other groups.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epDC;
using namespace dctest;


// Checks two graph entities that compute nothing themselves. The sequential operator takes part in
// evaluation so that what hangs on its outputs runs after its inputs. The holder stands as an
// input in one group but makes the operator read an entity of another. The tests follow the
// holder's reference through setting, undo and redo, and a save and reopen, checking each time
// both the entity it yields and that the reference still names the holder as its client.
TEST(DCSequentialOperator, CreationFollowsTheFlagsAndTheOperatorOrdersItsSuccessors)
{
    DCDoc d;
    // A null group is allowed and gives an operator without membership. The second argument
    // decides whether it is transactable: here 2 makes it so, and 0 further down does not.
    kr::Reference<DCSequentialOperator> loose = DCSequentialOperator::create(nullptr, 2);
    EXPECT_TRUE(loose->getIsTransactable());
    EXPECT_EQ(loose->getMembership(), nullptr);
    EXPECT_FALSE(loose->isSimultaneous());

    kr::Reference<DCSequentialOperator> seq = DCSequentialOperator::create(d.group.get(), 0);
    EXPECT_FALSE(seq->getIsTransactable());
    EXPECT_EQ(seq->getDCGroup(), d.group.get());
    EXPECT_TRUE(seq->getType().isA(*DCOperator::type()));
    EXPECT_EQ(DCSequentialOperator::getAsDCSequentialOperator(seq.get()), seq.get());
    TestData* in = d.data();
    TestData* out = d.data();
    TestOp* after = d.op();
    seq->pushBackInput(dcName("In"), in);
    seq->pushBackOutput(dcName("Out"), out);
    after->pushBackInput(dcName("In"), out);
    // The chain is in, seq, out, after, and the count covers all four.
    EXPECT_EQ(d.group->evaluate(nullptr), 4);
    EXPECT_EQ(after->runs, 1);
    // Although it has nothing to compute, the operator must end up clean, or it would still be
    // pending after the evaluation.
    EXPECT_FALSE(d.node(seq.get())->isDirty());
}

TEST(DCSequentialOperator, ACopyIsRefusedByAnOwnerThatTakesNoOperators)
{
    DCDoc d;
    kr::Reference<DCSequentialOperator> seq = DCSequentialOperator::create(d.group.get(), 2);
    epKernel::CloneContext refused(seq.get());
    // The document itself is the owner here and not a DCGroup, so no copy is made and the
    // reference is null.
    refused.setOwner(d.doc.get());
    EXPECT_TRUE(seq->clone(refused).isNull());
    epKernel::CloneContext free(seq.get());
    // With no owner at all the copy succeeds and simply belongs to no group.
    free.setOwner(nullptr);
    kr::Reference<epKernel::Entity> copy = seq->clone(free);
    ASSERT_NE(DCSequentialOperator::getAsDCSequentialOperator(copy.get()), nullptr);
    EXPECT_EQ(copy->getMembership(), nullptr);
}

TEST(DCXGroupHolder, OperatorsReadTheEntityTheHolderRefersTo)
{
    DCDoc d;
    // A second document supplies an entity that is certain to lie outside the holder's group.
    DCDoc other;
    TestData* far = other.data();
    kr::Reference<DCXGroupHolder> h = DCXGroupHolder::create(d.group.get(), 2);
    // A new holder refers to nothing until set is called.
    EXPECT_EQ(h->get(), nullptr);
    h->set(nullptr, nullptr, far);
    EXPECT_EQ(h->get(), far);
    EXPECT_EQ(h->getReference().getClient(), h.get());
    EXPECT_EQ(h->getDCGroup(), d.group.get());

    TestOp* op = d.op();
    TestData* plain = d.data();
    const Role viaHolder = op->pushBackInput(dcName("In"), h.get());
    const Role direct = op->pushBackInput(dcName("In"), plain);
    EXPECT_TRUE(d.node(h.get())->isXGroupHolder());
    EXPECT_FALSE(d.node(plain)->isXGroupHolder());
    // Reading an input looks through the holder: the edge leads to h, but the operator gets far.
    // Ordinary data comes back as it is.
    EXPECT_EQ(op->getInputEntity(viaHolder), far);
    EXPECT_EQ(op->getInputEntity(direct), plain);
    // As an output the holder is itself.
    TestOp* writer = d.op();
    const Role out = writer->pushBackOutput(dcName("Out"), h.get());
    EXPECT_EQ(writer->getOutputEntity(out), h.get());
}

TEST(DCXGroupHolder, UndoOfASetGivesBackThePreviousReference)
{
    DCUndoDoc d;
    DCDoc other;
    TestData* first = other.data();
    TestData* second = other.data();
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCXGroupHolder> h = DCXGroupHolder::create(d.group.get(), 2);
    h->set(nullptr, nullptr, first);
    d.end(t);
    // A second transaction, so that one undo takes back the new target alone and not the creation
    // of the holder.
    t = d.start("retarget");
    // This form of set takes a reference built elsewhere with no client, so the holder has to
    // enter itself as the client; the check below would fail otherwise.
    h->set(epKernel::XGroupBase(second, nullptr));
    d.end(t);
    EXPECT_EQ(h->get(), second);
    EXPECT_EQ(h->getReference().getClient(), h.get());
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(h->get(), first);
    // Undo must bring back the target and the client together.
    EXPECT_EQ(h->getReference().getClient(), h.get());
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(h->get(), second);
}

TEST(DCXGroupHolder, AHolderAndItsReferenceSurviveSavingAndReading)
{
    DCTempFolder dir;
    const std::string path = dir.path + "/holder.ils";
    // Declared outside the block because the first document ends with it. Ids are the only link to
    // the entities in the reopened one.
    uint64_t groupId = 0, otherId = 0, holderId = 0, farId = 0;
    {
        DCDoc d(0, true);
        kr::Reference<epKernel::Group> other = epKernel::Group::create(d.doc.get(), 0);
        kr::Reference<TestData> far(new TestData());
        far->setGroupOwns(true);
        other->addEntity(kr::Reference<epKernel::Entity>(far.get()), true);
        // The reference reaches the other group through an instance of it.
        kr::Reference<epKernel::Instance> shown = epKernel::Instance::create(d.group.get(), 0);
        // The instance lies in the holder's group and shows the other group, which gives the
        // reference a path from one to the other.
        ASSERT_TRUE(shown->setGroup(other.get()));
        kr::Reference<DCXGroupHolder> h = DCXGroupHolder::create(d.group.get(), 2);
        h->set(epKernel::XGroupBase(shown.get(), far.get(), nullptr));
        ASSERT_EQ(h->get(), far.get());
        groupId = d.group->getId();
        otherId = other->getId();
        holderId = h->getId();
        farId = far->getId();
        ASSERT_TRUE(dcSaveAs(d, path));
    }
    DCOpened o = dcOpen(path);
    ASSERT_FALSE(o.doc.isNull());
    epKernel::Group* g = o.doc->getGroup(epKernel::EntityKey(groupId));
    epKernel::Group* other = o.doc->getGroup(epKernel::EntityKey(otherId));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(other, nullptr);
    // Both groups are loaded before any entity is looked up, as the holder is in one and its
    // target in the other.
    ASSERT_TRUE(o.doc->load(other));
    ASSERT_TRUE(o.doc->load(g));
    DCXGroupHolder* h = DCXGroupHolder::getAsDCXGroupHolder(g->getEntity(epKernel::EntityKey(holderId)));
    ASSERT_NE(h, nullptr);
    epKernel::Entity* far = other->getEntity(epKernel::EntityKey(farId));
    ASSERT_NE(far, nullptr);
    // Comparing pointers proves that the reference resolves to the very object in the reopened
    // group, not to a second copy of it.
    EXPECT_EQ(h->get(), far);
    EXPECT_EQ(h->getReference().getClient(), h);
}
