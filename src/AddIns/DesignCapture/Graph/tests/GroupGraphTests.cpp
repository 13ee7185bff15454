// The group's dependency graph: linking results, push-back numbering, what
// leaving members take along, defaults by role and the behaviour object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

using namespace epDC;
using namespace dctest;

namespace {

// Edits the edges of small groups through operators, group methods and static calls, then checks
// what each end recorded. An edge is stored twice, among the successor's predecessors and the
// predecessor's successors, and much of the checking is that both lists agree. GroupTestBehavior
// notes which notifications arrive, in order. In the static calls the successor and its role come
// before the predecessor and its role.
struct GroupTestBehavior : Behavior {
    std::vector<std::string> heard;
    void addedEntity(epKernel::Entity*) override { heard.push_back("added"); }
    void createDependancy(Role, epKernel::Entity*, Role, epKernel::Entity*) override { heard.push_back("create"); }
    void removeDependancy(Role, epKernel::Entity*, Role, epKernel::Entity*) override { heard.push_back("remove"); }
    void pushBackDependencyByRoleName(epKernel::Entity*, krString::ConstantCString, epKernel::Entity*) override
    {
        heard.push_back("pushBack");
    }
};

}  // namespace

TEST(DCGroupGraph, CreateDependencyReportsWhichEndsTookTheEdge)
{
    DCDoc d;
    TestData* a = d.data();
    TestData* b = d.data();
    TestData* c = d.data();
    // Belongs to no group, so it has no node that could record an edge.
    kr::Reference<TestData> loose(new TestData());
    const Role r("N", 0, true);
    // The result adds 1 if the predecessor's node took the edge and 2 if the successor's did. A
    // loose successor of c gives 1, a loose predecessor of c gives 2, and both ends together give
    // 3. An entity linked to itself is refused, even inside a group.
    struct Case {
        const char* what;
        epKernel::Entity* succ;
        epKernel::Entity* pred;
        int result;
    } cases[] = {
        {"both new", b, a, 3},
        {"successor outside any design-capture group", loose.get(), c, 1},
        {"predecessor outside", c, loose.get(), 2},
        {"outside and refused", loose.get(), loose.get(), 0},
        {"self", a, a, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DCGroup::createDependency(r, k.succ, r, k.pred), k.result) << k.what;
    // Removal reports in the same way: both ends lose the edge made by the first case, and a
    // second try finds nothing.
    EXPECT_EQ(DCGroup::removeDependency(r, b, r, a), 3);
    EXPECT_EQ(DCGroup::removeDependency(r, b, r, a), 0);
}

TEST(DCGroupGraph, PushBackTakesTheNextIndexOfTheOperatorEnd)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* x = d.data();
    TestData* y = d.data();
    EXPECT_EQ(d.group->pushBackDependencyByRoleName(op, dcName("N"), x).getIndex(), 0);
    // The operator already has an N at index 0, so the count goes on although y is new to it.
    EXPECT_EQ(d.group->pushBackDependencyByRoleName(op, dcName("N"), y).getIndex(), 1);
    // A data successor: the operator predecessor's outputs decide.
    d.group->pushBackDependencyByRoleName(x, dcName("O"), op);
    // y has no O edge yet; index 1 can only come from counting the operator's outputs.
    EXPECT_EQ(d.group->pushBackDependencyByRoleName(y, dcName("O"), op).getIndex(), 1);
    // Only the end that has a node records the edge.
    kr::Reference<TestData> loose(new TestData());
    d.group->pushBackDependencyByRoleName(loose.get(), dcName("P"), x);
    // One edge to op under N and one to the loose entity under P; the loose end itself stored
    // nothing.
    EXPECT_EQ(d.node(x)->getSuccessors()->size(), 2);
    EXPECT_EQ(DCGroup::pushBackDependency(dcName("S"), op, dcName("T"), y), 3);
    // Each end files the edge under its own role name: S in the operator's predecessors, T in y's
    // successors.
    EXPECT_EQ(d.node(op)->getPredecessors()->back().first.getName(), dcName("S"));
    EXPECT_EQ(d.node(y)->getSuccessors()->back().first.getName(), dcName("T"));
}

TEST(DCGroupGraph, ALeavingMemberLeavesNoEdgeAndDirtiesItsReaders)
{
    DCDoc d;
    TestData* e = d.data();
    TestOp* reader = d.op();
    TestOp* writer = d.op();
    TestData* other = d.data();
    reader->pushBackInput(dcName("In"), e);
    reader->pushBackInput(dcName("In"), other);
    writer->pushBackOutput(dcName("Out"), e);
    // Cleaned after linking, so that a dirty node below can only be due to the removal. getNodes()
    // gives read-only access, hence the cast.
    for (auto& n : d.group->getNodes())
        const_cast<DCNodeInfo&>(n.second).setClean();
    // Taken before the removal, so that the checks need not touch the entity once it has left.
    const uint64_t id = e->getId();
    d.group->removeEntity(e);
    EXPECT_EQ(d.group->getInfoById(id), nullptr);
    for (auto& n : d.group->getNodes()) {
        for (const DCEdge& edge : *n.second.getPredecessors())
            EXPECT_NE(edge.second, id);
        for (const DCEdge& edge : *n.second.getSuccessors())
            EXPECT_NE(edge.second, id);
    }
    // The reader lost an input and has to run again; the writer's inputs are unchanged.
    EXPECT_TRUE(d.node(reader)->isDirty());
    EXPECT_FALSE(d.node(writer)->isDirty());  // not simultaneous
    // Only the edge to the removed entity goes; the input from other stays.
    EXPECT_EQ(reader->getNumInputs(dcName("In")), 1);
    EXPECT_TRUE(d.group->checkNodeIntegrity());
}

TEST(DCGroupGraph, RemovingASimultaneousOperatorsOutputDirtiesIt)
{
    DCDoc d;
    TestOp* plain = d.op();
    // The argument makes the operator simultaneous, the one difference between the two.
    TestOp* simultaneous = d.op(true);
    TestData* x = d.data();
    TestData* y = d.data();
    const Role r("Out", 0, true);
    // The data is the successor here, so the operators are writers and each removal below takes
    // away an output.
    DCGroup::createDependency(r, x, r, plain);
    DCGroup::createDependency(r, y, r, simultaneous);
    // Both start clean, so the dirty flags below reflect the removals alone.
    d.node(plain)->setClean();
    d.node(simultaneous)->setClean();
    DCGroup::removeDependency(r, x, r, plain);
    DCGroup::removeDependency(r, y, r, simultaneous);
    EXPECT_FALSE(d.node(plain)->isDirty());
    EXPECT_TRUE(d.node(simultaneous)->isDirty());
}

TEST(DCGroupGraph, ErasingAndClearingByRole)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* a = d.data();
    TestData* b = d.data();
    TestData* c = d.data();
    op->pushBackInput(dcName("N"), a);
    op->pushBackInput(dcName("N"), b);
    op->pushBackInput(dcName("M"), c);
    // Only indices 0 and 1 exist under N, so this must leave all three edges in place and not fall
    // back to the name.
    d.group->erasePredecessorByRole(op, Role("N", 5, true));  // nothing under it
    EXPECT_EQ(d.node(op)->getPredecessors()->size(), 3);
    // Counts the edges removed, N[0] and N[1], and takes them from the data ends too; M is
    // untouched.
    EXPECT_EQ(d.group->clearAllPredecessorsByRoleName(op, dcName("N")), 2);
    EXPECT_TRUE(d.node(a)->getSuccessors()->empty());
    EXPECT_TRUE(d.node(b)->getSuccessors()->empty());
    EXPECT_EQ(op->getInputEntity(Role("M", 0, true)), c);
    // A data node keeps no role map: its own edges go, the operator's end
    // is left to the operator.
    EXPECT_EQ(d.group->clearAllSuccessorsByRoleName(c, dcName("M")), 1);
    EXPECT_TRUE(d.node(c)->getSuccessors()->empty());
    // The M edge is still in the operator's list, so after this call the two ends differ.
    EXPECT_EQ(d.node(op)->getPredecessors()->size(), 1);
    // M is an input of op and not an output, so there is no successor to clear.
    EXPECT_EQ(d.group->clearAllSuccessorsByRoleName(op, dcName("M")), 0);
}

TEST(DCGroupGraph, DefaultsIteratorsAndTypeTests)
{
    DCDoc d;
    TestData* x = d.data();
    const Role r("Default", 0, true);
    // The two defaults are separate settings and each needs its own call.
    d.group->setPredDefault(r, x);
    d.group->setSuccDefault(r, x);
    EXPECT_EQ(d.group->getPredDefault(r), x);
    EXPECT_EQ(d.group->resolveGroupEntitySucc(r), x);
    // The compute flag is part of the role, so the same name and index with another flag finds
    // nothing.
    EXPECT_EQ(d.group->getPredDefault(Role("Default", 0, false)), nullptr);
    d.group->removeEntity(x);
    // A default must not outlive its member, so removing the entity clears it.
    EXPECT_EQ(d.group->getPredDefault(r), nullptr);

    kr::Reference<TestData> loose(new TestData());
    // Deliberately not null, so that the null checks below show the call wrote both pointers; the
    // values are never dereferenced.
    const DCEdge* b = reinterpret_cast<const DCEdge*>(1);
    const DCEdge* e = reinterpret_cast<const DCEdge*>(1);
    d.group->getPredecessorIterators(loose.get(), b, e);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(e, nullptr);
    kr::Reference<epKernel::Group> plain = epKernel::Group::create(d.doc.get(), 0);
    // A plain kernel group is not converted, and null is accepted and gives null back.
    EXPECT_EQ(DCGroup::getAsDCGroup(plain.get()), nullptr);
    EXPECT_EQ(DCGroup::getAsDCGroup(nullptr), nullptr);
    EXPECT_TRUE(DCGroup::isDCGroup(d.group.get()));
}

TEST(DCGroupGraph, TheBehaviourHearsEditsOnlyWhileActive)
{
    DCDoc d;
    kr::Reference<GroupTestBehavior> b(new GroupTestBehavior());
    // Set before the members are made, which is why both of them are heard as "added".
    d.group->setBehavior(b.get());
    TestData* x = d.data();
    TestOp* op = d.op();
    op->pushBackInput(dcName("N"), x);
    DCGroup::createDependency(Role("M", 0, true), op, Role("M", 0, true), x);
    DCGroup::removeDependency(Role("M", 0, true), op, Role("M", 0, true), x);
    // An input pushed through the operator arrives as a single "pushBack", with no "create" beside
    // it; the static calls give "create" and "remove".
    EXPECT_EQ(b->heard, (std::vector<std::string>{"added", "added", "pushBack", "create", "remove"}));
    // The group is still edited while the behaviour is inactive. The count stays at five after
    // reactivation, so what was missed is not replayed.
    b->setActive(false);
    d.data();
    DCGroup::createDependency(Role("M", 0, true), op, Role("M", 0, true), x);
    b->setActive(true);
    EXPECT_EQ(b->heard.size(), 5u);
    d.group->setBehavior(nullptr);
    EXPECT_TRUE(d.group->getBehavior().isNull());
}

TEST(DCGroupGraph, CycleChecksFollowSuccessorsOrPredecessors)
{
    DCDoc d;
    TestData* a = d.data();
    TestData* b = d.data();
    TestData* c = d.data();
    // The compute flag is true because edges without it take no part in ordering and would not
    // count as a cycle.
    const Role r("N", 0, true);
    // Builds the chain a, b, c, with each later entity a successor of the one before.
    DCGroup::createDependency(r, b, r, a);
    DCGroup::createDependency(r, c, r, b);
    EXPECT_FALSE(d.group->checkForCycles());
    EXPECT_FALSE(d.group->check4PredecessorCycles());
    // Makes a the successor of c and closes the loop. Both ends store the edge, so the loop must
    // be found in either direction.
    DCGroup::createDependency(r, a, r, c);
    EXPECT_TRUE(d.group->check4SuccessorCycles());
    EXPECT_TRUE(d.group->check4PredecessorCycles());
}
