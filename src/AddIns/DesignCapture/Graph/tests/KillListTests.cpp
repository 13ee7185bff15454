// Deleting in depth (what exists only through an entity goes with it) and
// the sets of entities a change reaches.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

using namespace epDC;
using namespace dctest;

namespace {

// Builds small graphs of data and operators, then checks two opposite walks over them. Deleting
// goes upstream: an entity takes with it the producer left without outputs and the inputs that fed
// only that producer, while readers stay. The affected sets go downstream from a start entity,
// with a filter that can refuse entities. Ids of entities about to be deleted are read beforehand,
// because existence is later asked of the group by id. The chain helpers at the end serve the
// tests of repeated and nested walks.
bool killTestHas(epKernel::Group* g, uint64_t id)
{
    return g->getEntity(epKernel::EntityKey(id)) != nullptr;
}

// in1, shared -> op -> out;  shared -> other -> out2
struct KillTestFixture {
    // Declared first because the constructor body obtains every other member from it.
    DCDoc d;
    TestData* in1;
    TestData* shared;
    TestOp* op;
    TestData* out;
    TestOp* other;
    TestData* out2;
    KillTestFixture()
    {
        in1 = d.data();
        shared = d.data();
        op = d.op();
        out = d.data();
        other = d.op();
        out2 = d.data();
        // Both inputs share the name In, so in1 takes index 0 and shared index 1.
        op->pushBackInput(dcName("In"), in1);
        op->pushBackInput(dcName("In"), shared);
        op->pushBackOutput(dcName("Out"), out);
        other->pushBackInput(dcName("In"), shared);
        other->pushBackOutput(dcName("Out"), out2);
    }
};

// A filter that answers true for operators and false for data. The cast is needed because
// getAsDCOperator takes a non-const pointer; nothing is changed through it.
bool killTestRefuseData(const epKernel::Entity* e)
{
    return DCOperator::getAsDCOperator(const_cast<epKernel::Entity*>(e)) != nullptr;
}

}  // namespace

TEST(DCKillList, DeletingAnOperatorsOnlyOutputTakesTheOperatorAndWhatFedOnlyIt)
{
    KillTestFixture f;
    // Read now, since the pointers to deleted entities must not be followed after the call below.
    const uint64_t in1 = f.in1->getId(), shared = f.shared->getId(), op = f.op->getId(), out = f.out->getId();
    // The three are out, op and in1: op has no other output, and in1 feeds nothing but op. The
    // input shared survives because other still reads it.
    EXPECT_EQ(DCGroup::deepEntityDelete(f.out), 3);
    epKernel::Group* g = f.d.group.get();
    EXPECT_FALSE(killTestHas(g, out));
    EXPECT_FALSE(killTestHas(g, op));
    EXPECT_FALSE(killTestHas(g, in1));
    EXPECT_TRUE(killTestHas(g, shared));
    EXPECT_TRUE(killTestHas(g, f.other->getId()));
    EXPECT_TRUE(f.d.group->checkNodeIntegrity());
}

TEST(DCKillList, KillingNeverSpreadsDownstream)
{
    KillTestFixture f;
    // The shared input feeds two operators: only it goes.
    const kr::vector<epKernel::Entity*> list = f.d.group->getKillList(f.shared);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0], f.shared);
    // Asking for the kill list above deleted nothing, so the fixture is still complete here. Only
    // in1 is counted; op loses an input but keeps its place and its output.
    EXPECT_EQ(DCGroup::deepEntityDelete(f.in1), 1);
    EXPECT_TRUE(killTestHas(f.d.group.get(), f.op->getId()));
    EXPECT_TRUE(killTestHas(f.d.group.get(), f.out->getId()));
}

TEST(DCKillList, OverlappingListsDeleteEachEntityOnce)
{
    KillTestFixture f;
    // Naming out twice and adding op, which the list of out already holds, must not raise the
    // count above out, op and in1.
    epKernel::Entity* both[] = {f.out, f.op, f.out};
    EXPECT_EQ(DCGroup::deepEntityDelete(both, both + 3), 3);
    EXPECT_TRUE(killTestHas(f.d.group.get(), f.shared->getId()));
}

TEST(DCKillList, EntitiesOfPlainGroupsAreLeftAlone)
{
    DCDoc d;
    kr::Reference<epKernel::Group> plain = epKernel::Group::create(d.doc.get(), 0);
    kr::Reference<TestData> x(new TestData());
    x->setGroupOwns(true);
    plain->addEntity(kr::Reference<epKernel::Entity>(x.get()), true);
    // A plain group is no DCGroup, so the call deletes nothing, answers 0 and leaves x in its
    // group. A null entity gives 0 as well.
    EXPECT_EQ(DCGroup::deepEntityDelete(x.get()), 0);
    EXPECT_TRUE(killTestHas(plain.get(), x->getId()));
    EXPECT_EQ(DCGroup::deepEntityDelete(nullptr), 0);
}

TEST(DCAffectedSet, AChangeReachesDownstreamAndTheSimultaneousProducers)
{
    DCDoc d;
    TestData* a = d.data();
    TestOp* reader = d.op();
    TestData* b = d.data();
    TestOp* sim = d.op(true);
    TestData* c = d.data();
    TestData* unrelated = d.data();
    reader->pushBackInput(dcName("In"), a);
    reader->pushBackOutput(dcName("Out"), b);
    // The walk gets from a to reader to b, then back to sim because sim is a simultaneous producer
    // of b, and from there to c.
    sim->pushBackOutput(dcName("Out"), b);
    sim->pushBackOutput(dcName("Out"), c);
    kr::unordered_set<epKernel::Entity*> set;
    d.group->getAffectedSet(a, set, nullptr);
    for (epKernel::Entity* e : {static_cast<epKernel::Entity*>(a), static_cast<epKernel::Entity*>(reader),
                                static_cast<epKernel::Entity*>(b), static_cast<epKernel::Entity*>(sim),
                                static_cast<epKernel::Entity*>(c)})
        EXPECT_TRUE(set.contains(e));
    EXPECT_FALSE(set.contains(unrelated));
    // The start entity counts too: a, reader, b, sim and c.
    EXPECT_EQ(set.size(), 5);

    // The first argument is the entity asked about, the second the source of the change. An entity
    // is affected by itself.
    EXPECT_TRUE(d.group->isAffectedBy(a, a, nullptr));
    EXPECT_TRUE(d.group->isAffectedBy(c, a, nullptr));
    // Going back from c to sim leads only to b and c. The producer reader is not simultaneous, so
    // the walk never returns through it to a.
    EXPECT_FALSE(d.group->isAffectedBy(a, c, nullptr));
    // Refused entities are neither added nor walked through.
    kr::unordered_set<epKernel::Entity*> none;
    // The start itself is data and is refused, so the walk ends before it begins.
    d.group->getAffectedSet(a, none, killTestRefuseData);
    EXPECT_EQ(none.size(), 0);
    EXPECT_FALSE(d.group->isAffectedBy(b, reader, killTestRefuseData));
}

TEST(DCAffectedSet, TheDirectSetOfAnInputHoldsItsReadersAndTheirOutputs)
{
    DCDoc d;
    TestData* a = d.data();
    TestOp* op = d.op();
    TestData* out = d.data();
    TestOp* next = d.op();
    TestData* far = d.data();
    op->pushBackInput(dcName("In"), a);
    op->pushBackOutput(dcName("Out"), out);
    next->pushBackInput(dcName("In"), out);
    next->pushBackOutput(dcName("Out"), far);
    kr::unordered_set<epKernel::Entity*> set;
    d.group->getDirectlyAffectedEntitySet(a, set, nullptr);
    // Unlike the full set, the direct set leaves out the start. It stops at out, so next and far
    // are absent.
    EXPECT_EQ(set.size(), 2);
    EXPECT_TRUE(set.contains(op));
    EXPECT_TRUE(set.contains(out));
    kr::unordered_set<epKernel::Entity*> refused;
    // This filter is asked about operators only. Refusing op shrinks the result from two entities
    // to one.
    d.group->getDirectlyAffectedEntitySet(a, refused, [](const DCOperator*) { return false; });
    EXPECT_EQ(refused.size(), 1);
}

// A long chain must not exhaust the stack.
TEST(DCAffectedSet, ALongChainIsWalkedWithoutRecursion)
{
    DCDoc d;
    const int n = 100000;
    TestData* first = d.data();
    TestData* prev = first;
    for (int i = 0; i < n; ++i) {
        TestData* next = d.data();
        // The second entity depends on the last one, so each new entity hangs directly on the
        // previous one with no operator between.
        DCGroup::createDependency(Role("N", 0, true), next, Role("N", 0, true), prev);
        prev = next;
    }
    kr::unordered_set<epKernel::Entity*> set;
    d.group->getAffectedSet(first, set, nullptr);
    // The n dependent entities plus first, which makes 100001.
    EXPECT_EQ(set.size(), n + 1);
    EXPECT_TRUE(d.group->isAffectedBy(prev, first, nullptr));
}

namespace {

// a -> b -> c -> d through data edges.
struct KillTestChain {
    DCDoc d;
    // Entities in chain order: n[0] is a and n[3] is d.
    std::vector<TestData*> n;
    KillTestChain()
    {
        for (int i = 0; i < 4; ++i)
            n.push_back(d.data());
        for (int i = 1; i < 4; ++i)
            DCGroup::createDependency(Role("N", 0, true), n[i], Role("N", 0, true), n[i - 1]);
    }
};

// The filter receives nothing but an entity, so the chain reaches it through this pointer. It
// points at a local of the test and must be null again before that local goes.
KillTestChain* killTestNestedChain = nullptr;
// No walk can yield -1, so a later value of 4 proves that the inner walk ran.
int killTestNestedSize = -1;

// A filter that asks the same group for another affected set while the
// outer walk is under way.
bool killTestAcceptAndWalk(const epKernel::Entity* e)
{
    if (killTestNestedChain && e == killTestNestedChain->n[1]) {
        kr::unordered_set<epKernel::Entity*> inner;
        // The inner walk has no filter of its own, so it cannot call back into this function.
        killTestNestedChain->d.group->getAffectedSet(killTestNestedChain->n[0], inner, nullptr);
        killTestNestedSize = inner.size();
    }
    return true;
}

}  // namespace

// What the set held before is kept and not walked through again; walks
// one after another, and one inside another's filter, each see the graph
// whole.
TEST(DCAffectedSet, AnEntityAlreadyInTheSetEndsThatBranch)
{
    KillTestChain c;
    kr::unordered_set<epKernel::Entity*> set;
    set.insert(c.n[2]);
    c.d.group->getAffectedSet(c.n[0], set, nullptr);
    // The walk adds n[0] and n[1] and halts at the preset n[2], so n[3] is never reached.
    EXPECT_EQ(set.size(), 3);
    EXPECT_TRUE(set.contains(c.n[1]));
    EXPECT_FALSE(set.contains(c.n[3]));
    // Each round starts with an empty set; fewer than 4 would mean that an earlier walk had left
    // marks behind.
    for (int round = 0; round < 3; ++round) {
        kr::unordered_set<epKernel::Entity*> again;
        c.d.group->getAffectedSet(c.n[0], again, nullptr);
        EXPECT_EQ(again.size(), 4) << "round " << round;
    }
}

TEST(DCAffectedSet, AWalkInsideAnotherWalksFilterLeavesBothWhole)
{
    KillTestChain c;
    killTestNestedChain = &c;
    kr::unordered_set<epKernel::Entity*> outer;
    // The inner walk starts when the filter is asked about n[1], with n[2] and n[3] still ahead of
    // the outer one.
    c.d.group->getAffectedSet(c.n[0], outer, killTestAcceptAndWalk);
    killTestNestedChain = nullptr;
    EXPECT_EQ(killTestNestedSize, 4);
    EXPECT_EQ(outer.size(), 4);
}
