// Roles and graph nodes: ordering of roles, edges at one node, role maps of
// operator nodes, renumbering and the group-dependency flag.
#include <gtest/gtest.h>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

using namespace epDC;
using namespace dctest;

// Checks how roles compare and how a single graph node stores, finds, shifts and removes its
// edges. Most tests call the node directly, so that its edge list, its role map and its flags can
// be watched apart from the operator methods built on them. Operator nodes keep a role map beside
// the list and data nodes do not, which makes lookups differ between the two. Dirty flags and
// change notices are reset with setClean before the step under test, so that earlier steps cannot
// hide its effect.
TEST(Role, OrderByNameThenIndexWhileEqualityAlsoWeighsTheComputeFlag)
{
    // Each row holds the expected a < b, b < a and a == b. In the third row only the compute flag
    // differs: neither role sorts before the other, yet they are unequal, so an ordered container
    // treats them as one key. Indices compare as signed numbers, with -1 before 0.
    struct Case {
        Role a, b;
        bool less, greater, equal;
    } cases[] = {
        {Role("A", 5, true), Role("B", 0, true), true, false, false},
        {Role("A", -1, true), Role("A", 0, true), true, false, false},
        {Role("A", 0, true), Role("A", 0, false), false, false, false},
        {Role("A", 3, false), Role("A", 3, false), false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.b < c.a, c.greater);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    EXPECT_EQ(Role().getName(), dcName(""));
    EXPECT_TRUE(Role().getCompute());
    // The hash leaves out the compute flag, so both roles hash alike and only the comparison tells
    // them apart.
    EXPECT_EQ(RoleHash()(Role("N", 2, true)), RoleHash()(Role("N", 2, false)));
}

TEST(DCNodeInfo, AnEdgeToTheNodesOwnEntityIsRefused)
{
    DCDoc d;
    TestOp* op = d.op();
    DCNodeInfo* n = d.node(op);
    ASSERT_NE(n, nullptr);
    // The refusal must come before anything is stored, since the list and the map are both
    // expected to be empty afterwards.
    EXPECT_FALSE(n->addPredecessor(Role("N", 0, true), op));
    EXPECT_FALSE(n->addSuccessor(Role("N", 0, true), op));
    EXPECT_TRUE(n->getPredecessors()->empty());
    EXPECT_TRUE(n->getSuccessors()->empty());
    EXPECT_TRUE(n->getPredMap().empty());
}

TEST(DCNodeInfo, OperatorNodesLookUpTheLastEdgeOfARoleAndDataNodesTheFirst)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* holder = d.data();
    TestData* a = d.data();
    TestData* b = d.data();
    const Role n0("N", 0, true);
    DCNodeInfo* on = d.node(op);
    DCNodeInfo* dn = d.node(holder);
    // Both nodes get the same two edges under one role, and both lists keep them. Duplicate roles
    // are therefore possible at this level.
    for (DCNodeInfo* n : {on, dn}) {
        ASSERT_TRUE(n->addPredecessor(n0, a));
        ASSERT_TRUE(n->addPredecessor(n0, b));
        EXPECT_EQ(n->getPredecessors()->size(), 2);
    }
    // The map holds one entry per role, so b has overwritten a. The data node searches its list
    // from the front and finds a.
    EXPECT_EQ(on->getPredMap().size(), 1);
    EXPECT_EQ(on->getPredecessorEntityByRole(n0), b);
    EXPECT_EQ(dn->getPredecessorEntityByRole(n0), a);
    // The map ignores the compute flag, the list does not.
    EXPECT_EQ(on->getPredecessorEntityByRole(Role("N", 0, false)), b);
    EXPECT_EQ(dn->getPredecessorEntityByRole(Role("N", 0, false)), nullptr);
    // Without a map the data node compares whole roles, which is why the role that does not
    // compute found nothing there.
    EXPECT_TRUE(dn->getPredMap().empty());
}

TEST(DCNodeInfo, LastIndexAndCountsByName)
{
    DCDoc d;
    TestOp* op = d.op();
    DCNodeInfo* n = d.node(op);
    EXPECT_EQ(n->getLastPredecessorIndexByRoleName(dcName("N")), -1);
    EXPECT_EQ(n->getNumPredecessorsByRoleName(dcName("N")), 0);
    n->addPredecessor(Role("M", 7, true), d.data());
    n->addPredecessor(Role("N", 2, true), d.data());
    // Added last but with the lowest index: the last index means the highest number, 2, not the
    // latest edge. M with its 7 and O are neighbours in name order that must not leak into the
    // answer for N.
    n->addPredecessor(Role("N", -3, true), d.data());
    n->addPredecessor(Role("O", 0, true), d.data());
    EXPECT_EQ(n->getLastPredecessorIndexByRoleName(dcName("N")), 2);
    EXPECT_EQ(n->getNumPredecessorsByRoleName(dcName("N")), 2);
    // P sorts after every stored name and L before them all, so both ends of the ordered search
    // are covered.
    EXPECT_EQ(n->getLastPredecessorIndexByRoleName(dcName("P")), -1);
    EXPECT_EQ(n->getLastPredecessorIndexByRoleName(dcName("L")), -1);
}

TEST(DCNodeInfo, ShiftingUpMovesListAndMapAndReportsTheOldEdges)
{
    DCDoc d;
    TestOp* op = d.op();
    DCNodeInfo* n = d.node(op);
    TestData* e[3] = {d.data(), d.data(), d.data()};
    for (int i = 0; i < 3; ++i)
        n->addPredecessor(Role("N", i, true), e[i]);
    kr::vector<DCEdge> moved;
    // Indices from 1 upwards rise by one: 1 becomes 2, 2 becomes 3, and 0 stays. This opens a gap
    // at 1.
    n->shiftPredRoleIndexUp(dcName("N"), 1, moved);
    ASSERT_EQ(moved.size(), 2);
    // The reported edges carry the indices from before the shift, with entity ids instead of
    // pointers.
    EXPECT_EQ(moved[0].first.getIndex(), 1);
    EXPECT_EQ(moved[0].second, e[1]->getId());
    EXPECT_EQ(moved[1].first.getIndex(), 2);
    EXPECT_EQ(moved[1].second, e[2]->getId());
    const int expected[3] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        // The list keeps its order while the numbers change, and the map must find each entity
        // under its new index.
        EXPECT_EQ((*n->getPredecessors())[i].first.getIndex(), expected[i]);
        EXPECT_EQ(n->getPredecessorEntityByRole(Role("N", expected[i], true)), e[i]);
    }
    EXPECT_EQ(n->getPredecessorEntityByRole(Role("N", 1, true)), nullptr);
}

TEST(DCNodeInfo, RemovalsDirtyOperatorsAndKeepTheGroupDependencyFlagTrue)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* out = d.data();
    DCNodeInfo* n = d.node(op);
    // A successor removal dirties only a simultaneous operator.
    n->addSuccessor(Role("R", 0, true), out);
    // Clears what adding the edge may have marked, so that the next check sees the removal alone.
    n->setClean();
    EXPECT_TRUE(n->removeSuccessor(Role("R", 0, true), out));
    EXPECT_FALSE(n->isDirty());
    n->addPredecessor(Role("I", 0, true), out);
    n->setClean();
    EXPECT_TRUE(n->removePredecessor(Role("I", 0, true), out));
    // Losing an input dirties any operator, as its result may depend on it.
    EXPECT_TRUE(n->isDirty());

    // Two edges to the own group: removing one keeps the flag.
    n->addPredecessor(Role("G", 0, true), d.group.get());
    n->addPredecessor(Role("G", 1, true), d.group.get());
    EXPECT_TRUE(n->hasGroupDependancy());
    EXPECT_TRUE(n->removePredecessor(Role("G", 0, true), d.group.get()));
    EXPECT_TRUE(n->hasGroupDependancy());
    // The return value is the number of edges removed. This was the last edge to the group, so the
    // flag falls.
    EXPECT_EQ(n->removePredecessorsByRoleName(dcName("G")), 1);
    EXPECT_FALSE(n->hasGroupDependancy());
    // Removal by entity leaves the flag as it was.
    n->addPredecessor(Role("G", 0, true), d.group.get());
    n->removeFromPredecessorList(d.group.get());
    EXPECT_TRUE(n->hasGroupDependancy());
    EXPECT_TRUE(n->getPredecessors()->empty());
}

TEST(DCNodeInfo, TheOperatorHearsOfEdgesAndComputingEdgesChangeItsGraph)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* in = d.data();
    DCNodeInfo* n = d.node(op);
    n->setClean();
    ASSERT_FALSE(op->getGraphChanged());
    n->addPredecessor(Role("N", 0, false), in);
    // An edge that does not compute leaves the operator's graph unchanged, although the operator
    // is still told of it.
    EXPECT_FALSE(op->getGraphChanged());
    n->addPredecessor(Role("N", 1, true), in);
    EXPECT_TRUE(op->getGraphChanged());
    n->removePredecessor(Role("N", 0, false), in);
    // Two additions and one removal, in that order, so entry 2 is the removal of the edge at index
    // 0.
    ASSERT_EQ(op->roleChanges.size(), 3u);
    EXPECT_EQ(op->roleChanges[2].second, DCOperator::eRoleRemoved);
    EXPECT_EQ(op->roleChanges[2].first.getIndex(), 0);
    // Cleaning the node also resets the operator's own mark of a changed graph.
    n->setClean();
    EXPECT_FALSE(op->getGraphChanged());
}

TEST(DCNodeInfo, MarkNextDirtySpreadsOnlyFromADirtyNode)
{
    DCDoc d;
    TestData* a = d.data();
    TestData* b = d.data();
    DCGroup::createDependency(Role("N", 0, true), b, Role("N", 0, true), a);
    d.node(a)->setClean();
    d.node(b)->setClean();
    // Here a is clean, so nothing passes to its dependent b.
    d.node(a)->markNextDirty();
    EXPECT_FALSE(d.node(b)->isDirty());
    d.node(a)->setDirty();
    d.node(a)->markNextDirty();
    EXPECT_TRUE(d.node(b)->isDirty());
}
