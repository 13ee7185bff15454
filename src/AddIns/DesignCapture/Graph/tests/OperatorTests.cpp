// Operators' inputs and outputs: pushing back, inserting, removing and
// setting by role, both ends of each edge, and refused links.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"

using namespace epDC;
using namespace dctest;

namespace {

// Checks that operators keep their edges consistent at both ends while inputs and outputs are
// added, moved, replaced and refused. Edits go through the operator, and the results are read back
// from the graph nodes of the operator and of the data, so an edge present at one end only would
// show. The helper here walks the iterator range of one input name and resolves each role to its
// entity, which gives the inputs in index order for comparison with an expected list.
std::vector<epKernel::Entity*> opInputsOf(DCOperator* op, const char* name)
{
    std::vector<epKernel::Entity*> out;
    for (auto it = op->getBeginInputs(dcName(name)); it != op->getEndInputs(dcName(name)); ++it)
        out.push_back(op->getInputEntity(it->first));
    return out;
}

}  // namespace

TEST(DCOperator, PushInsertAndRemoveKeepBothEndsNumbered)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* a = d.data();
    TestData* b = d.data();
    TestData* c = d.data();
    const Role ra = op->pushBackInput(dcName("N"), a);
    const Role rb = op->pushBackInput(dcName("N"), b);
    EXPECT_EQ(ra.getIndex(), 0);
    EXPECT_EQ(rb.getIndex(), 1);
    EXPECT_EQ(op->getNumInputs(dcName("N")), 2);
    EXPECT_EQ(opInputsOf(op, "N"), (std::vector<epKernel::Entity*>{a, b}));

    // Inserting at 0 pushes the others up: a goes from 0 to 1 and b from 1 to 2.
    op->insertInput(Role("N", 0, true), c);
    EXPECT_EQ(opInputsOf(op, "N"), (std::vector<epKernel::Entity*>{c, a, b}));
    // The data ends carry the new indices.
    EXPECT_EQ(d.node(a)->getSuccessors()->front().first.getIndex(), 1);
    EXPECT_EQ(d.node(b)->getSuccessors()->front().first.getIndex(), 2);
    EXPECT_EQ(d.node(c)->getSuccessors()->front().first.getIndex(), 0);

    // Index 1 is now a. Removing it closes the gap, so b drops from 2 to 1 and a loses its edge to
    // the operator.
    op->removeInput(Role("N", 1, true));
    EXPECT_EQ(opInputsOf(op, "N"), (std::vector<epKernel::Entity*>{c, b}));
    EXPECT_TRUE(d.node(a)->getSuccessors()->empty());
    EXPECT_EQ(d.node(b)->getSuccessors()->front().first.getIndex(), 1);
    EXPECT_EQ(d.node(op)->getPredecessors()->size(), 2);
}

TEST(DCOperator, PushBackOutputNumbersAfterTheHighestOutput)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* x = d.data();
    TestData* y = d.data();
    // The first output of a name gets index 0, the next one more than the highest in use.
    EXPECT_EQ(op->pushBackOutput(dcName("Out"), x).getIndex(), 0);
    EXPECT_EQ(op->pushBackOutput(dcName("Out"), y).getIndex(), 1);
    EXPECT_EQ(op->getOutputEntity(Role("Out", 1, true)), y);
    EXPECT_EQ(op->getNumOutputs(dcName("Out")), 2);
}

TEST(DCOperator, SetInputReplacesRemovesAndRefuses)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* x = d.data();
    TestData* y = d.data();
    const Role r("N", 0, true);
    // Nothing there: clearing answers true and changes nothing.
    EXPECT_TRUE(op->setInput(r, nullptr));
    EXPECT_TRUE(d.node(op)->getPredecessors()->empty());
    EXPECT_TRUE(op->setInput(r, y));
    // The role is already taken by y. Setting it again must drop the old edge at both ends, so y
    // ends without successors and the operator still has one predecessor.
    EXPECT_TRUE(op->setInput(r, x));
    EXPECT_EQ(op->getInputEntity(r), x);
    EXPECT_TRUE(d.node(y)->getSuccessors()->empty());
    EXPECT_EQ(d.node(op)->getPredecessors()->size(), 1);
    // The operator itself is no input of its own.
    EXPECT_FALSE(op->setInput(Role("M", 0, true), op));
    // The refused link under M added nothing; the one edge is still x under N.
    EXPECT_EQ(d.node(op)->getPredecessors()->size(), 1);
}

TEST(DCOperator, ARefusedLinkLeavesNoHalfEdgeOnTheOperator)
{
    DCDoc d;
    TestOp* op = d.op();
    // An entity of a plain group has no graph node to take the other end.
    kr::Reference<epKernel::Group> plain = epKernel::Group::create(d.doc.get(), 0);
    kr::Reference<TestData> outside(new TestData());
    plain->addEntity(kr::Reference<epKernel::Entity>(outside.get()), true);
    // The link fails at the far end, so whatever was entered on the operator must be gone again.
    // Both the edge list and the role map are checked, as they are separate stores.
    EXPECT_FALSE(op->setInput(Role("N", 0, true), outside.get()));
    EXPECT_TRUE(d.node(op)->getPredecessors()->empty());
    EXPECT_TRUE(d.node(op)->getPredMap().empty());
    EXPECT_FALSE(op->setOutput(Role("N", 0, true), outside.get()));
    EXPECT_TRUE(d.node(op)->getSuccessors()->empty());
}

TEST(DCOperator, RoleNameLookupsFindIndexZeroComputingOnly)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* x = d.data();
    // Neither edge qualifies: N has the compute flag but index 1, while M has index 0 but does not
    // compute.
    op->setInput(Role("N", 1, true), x);
    op->setInput(Role("M", 0, false), x);
    EXPECT_EQ(op->getPredecessorByRoleName(dcName("N")), nullptr);
    EXPECT_EQ(op->getPredecessorByRoleName(dcName("M")), nullptr);
    // Now N also has a computing edge at index 0. The same entity may stand under several roles of
    // one operator.
    op->setInput(Role("N", 0, true), x);
    EXPECT_EQ(op->getPredecessorByRoleName(dcName("N")), x);
}

TEST(DCOperator, OperatorsOfAnEntityReadersThenProducers)
{
    DCDoc d;
    TestOp* reader = d.op();
    TestOp* producer = d.op();
    TestOp* solver = d.op(true);
    TestData* x = d.data();
    reader->pushBackInput(dcName("In"), x);
    producer->pushBackOutput(dcName("Out"), x);
    solver->pushBackOutput(dcName("Out"), x);
    kr::vector<DCOperator*> all, simultaneous;
    // With true as the last argument every operator at x is listed, the reader ahead of the two
    // producers.
    EXPECT_EQ(DCOperator::getDCOperatorsForEnt(x, all, true), 3);
    EXPECT_EQ(all[0], reader);
    // With false the ordinary producer is left out, so the list is reader, then solver.
    EXPECT_EQ(DCOperator::getDCOperatorsForEnt(x, simultaneous, false), 2);
    EXPECT_EQ(simultaneous[1], solver);
    kr::Reference<TestData> loose(new TestData());
    // Data that was never put into a group has no operators to list.
    EXPECT_EQ(DCOperator::getDCOperatorsForEnt(loose.get(), all, true), 0);
}

TEST(DCOperator, KillListsClonesAndHiddenInputs)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* x = d.data();
    op->pushBackInput(dcName("In"), x);
    kr::set<uint64_t> ids;
    op->getKillListForEntity(x, ids);
    // A null entity is accepted and adds nothing, so the one id is that of op, entered for x.
    op->getKillListForEntity(nullptr, ids);
    EXPECT_EQ(ids.size(), 1);
    EXPECT_TRUE(ids.contains(op->getId()));
    epKernel::CloneContext ctx(op);
    // This operator gives back a null reference instead of a copy, so callers must test the
    // result.
    EXPECT_TRUE(op->clone(ctx).isNull());
    // Hiding acts on the entities read under the name, not on the operator; showing the same name
    // reverses it.
    op->hideInputs(dcName("In"));
    EXPECT_FALSE(x->isVisible());
    op->showInputs(dcName("In"));
    EXPECT_TRUE(x->isVisible());
}
