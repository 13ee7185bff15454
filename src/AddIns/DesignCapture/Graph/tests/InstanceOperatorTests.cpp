// The instance operator: evaluating a nested group with the operator's own
// edges in place of the nested group's exposed roles, its undo, copies and
// stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/GraphVisitor.h"

using namespace epDC;
using namespace dctest;

namespace {

// An operator that records what its group's exposed roles give it.
class InstanceOpTestReader : public TestOp {
public:
    using TestOp::TestOp;
    // Looks both roles up before handing over to the base class, so the results are recorded even
    // when the run then fails. They change only when the operator runs; otherwise they keep what
    // the previous run saw.
    bool evaluate(epKernel::EvaluationContext* context) override
    {
        seenIn = getPredecessorByRole(Role("Src", 0, true));
        seenOut = getSuccessorByRole(Role("Dst", 0, true));
        return TestOp::evaluate(context);
    }
    // Plain pointers, null until the first run. They are only compared with the entities a test
    // made and own nothing.
    epKernel::Entity* seenIn = nullptr;
    epKernel::Entity* seenOut = nullptr;
};

// A design-capture group of the document that another group shows through
// an instance.
struct InstanceOpTestNested {
    // Holds the nested group for the length of a test. The reader beside it is a plain pointer
    // that stays good through its membership in this group.
    kr::Reference<DCGroup> group;
    InstanceOpTestReader* reader = nullptr;

    explicit InstanceOpTestNested(epKernel::Document* doc, int flags = 0)
        : group(DCGroup::create(doc, false, flags))
    {
        group->getDefaultFrame();
        kr::Reference<InstanceOpTestReader> r(new InstanceOpTestReader());
        // The local reference ends with the constructor, so from then on the group has to keep the
        // reader alive for the plain pointer taken below.
        r->setGroupOwns(true);
        group->addEntity(kr::Reference<epKernel::Entity>(r.get()), true);
        reader = r.get();
        // The reader takes its input from the group's exposed role and
        // writes to its exposed output.
        reader->pushBackInput(dcName("Src"), group.get());
        // Both links name the group itself as their other end. That is what makes Src and Dst
        // exposed roles, for an enclosing operator or a default to answer.
        reader->pushBackOutput(dcName("Dst"), group.get());
        // The first evaluation happens here and its run is wiped from the counter, so a test
        // counts only runs it causes itself. The recorded entities are not reset.
        group->evaluate(nullptr);
        reader->runs = 0;
    }
};

// An instance of `shown` in `owner`.
epKernel::Instance* instanceOpTestShow(epKernel::Group* owner, epKernel::Group* shown)
{
    kr::Reference<epKernel::Instance> i = epKernel::Instance::create(owner, 0);
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a pointer.
    EXPECT_TRUE(i->setGroup(shown));
    // The local reference goes away on return, so the caller relies on the owner group to keep the
    // instance alive.
    return i.get();
}

}  // namespace

TEST(DCInstanceOperator, CreationStoresTheInstanceAndMarksTheNode)
{
    DCDoc d;
    InstanceOpTestNested inner(d.doc.get());
    epKernel::Instance* shown = instanceOpTestShow(d.group.get(), inner.group.get());

    // Given an instance, create puts the operator into the group that holds the instance. The
    // flags value 2 gives a transactable operator, while the 0 used further down does not.
    kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(shown, 2);
    EXPECT_EQ(op->getMembership(), d.group.get());
    EXPECT_TRUE(op->getIsTransactable());
    EXPECT_EQ(op->getInstanceId(), shown->getId());
    EXPECT_EQ(op->getInstance(), shown);
    EXPECT_EQ(DCInstanceOperator::getAsDCInstanceOperator(op.get()), op.get());
    // The conversion answers null for an entity of another kind, so its result can double as a
    // type test.
    EXPECT_EQ(DCInstanceOperator::getAsDCInstanceOperator(shown), nullptr);
    EXPECT_TRUE(op->getType().isA(DCSequentialOperator::type()));
    EXPECT_EQ(std::string(op->getType().getName().asChar()), "epDC::DCInstanceOperator");

    // Given a group instead of an instance, the operator joins that group and its stored
    // identifier is 0, which stands for no instance.
    kr::Reference<DCInstanceOperator> idle = DCInstanceOperator::create(d.group.get(), 0);
    EXPECT_FALSE(idle->getIsTransactable());
    EXPECT_EQ(idle->getInstanceId(), 0u);
    EXPECT_EQ(idle->getInstance(), nullptr);
    // The cast chooses the overload that takes a group. A bare nullptr would fit the instance
    // overload just as well and the call would be ambiguous.
    kr::Reference<DCInstanceOperator> loose =
        DCInstanceOperator::create(static_cast<epKernel::Group*>(nullptr), 0);
    EXPECT_EQ(loose->getMembership(), nullptr);

    TestData* in = d.data();
    op->pushBackInput(dcName("Src"), in);
    ASSERT_NE(d.node(op.get()), nullptr);
    EXPECT_TRUE(d.node(op.get())->isInstanceOperator());
    EXPECT_TRUE(d.node(op.get())->isOperator());
    // The plain operator gets the same input as the instance operator, so the kind of operator is
    // the only thing that can tell the two nodes apart.
    TestOp* plain = d.op();
    plain->pushBackInput(dcName("Src"), in);
    EXPECT_FALSE(d.node(plain)->isInstanceOperator());
}

TEST(DCInstanceOperator, TheNestedGroupReadsTheOperatorsEdgesInPlaceOfItsExposedRoles)
{
    DCDoc d;
    InstanceOpTestNested inner(d.doc.get());
    // Without an instance operator the nested group's defaults answer.
    kr::Reference<TestData> defIn(new TestData());
    kr::Reference<TestData> defOut(new TestData());
    inner.group->addEntity(kr::Reference<epKernel::Entity>(defIn.get()), true);
    inner.group->addEntity(kr::Reference<epKernel::Entity>(defOut.get()), true);
    inner.group->setPredDefault(Role("Src", 0, true), defIn.get());
    inner.group->setSuccDefault(Role("Dst", 0, true), defOut.get());
    // The fixture has already evaluated this group, so its exposed operators are marked to make
    // the reader run again and pick up the new defaults.
    inner.group->markExposedOperators();
    EXPECT_GE(inner.group->evaluate(nullptr), 1);
    EXPECT_EQ(inner.reader->seenIn, defIn.get());
    EXPECT_EQ(inner.reader->seenOut, defOut.get());

    epKernel::Instance* shown = instanceOpTestShow(d.group.get(), inner.group.get());
    kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(shown, 0);
    TestData* x = d.data();
    TestData* y = d.data();
    op->pushBackInput(dcName("Src"), x);
    op->pushBackOutput(dcName("Dst"), y);
    // The direct evaluation above counted as a run. From here only the outer group is evaluated,
    // so a run of the reader must come through the instance operator.
    inner.reader->runs = 0;
    const int outer = d.group->evaluate(nullptr);
    EXPECT_GT(outer, 0);
    EXPECT_EQ(inner.reader->runs, 1);
    // The defaults are still set on the nested group, so seeing x and y shows that the operator's
    // edges take precedence over them.
    EXPECT_EQ(inner.reader->seenIn, x);
    EXPECT_EQ(inner.reader->seenOut, y);
    EXPECT_FALSE(d.node(op.get())->isDirty());
    EXPECT_EQ(op->getResolver().predecessors.size(), 1);
    EXPECT_EQ(op->getResolver().successors.size(), 1);

    // Outside the run the nested group answers its own defaults again.
    inner.group->markExposedOperators();
    // The reader has to run once more for this check: without a run seenIn would still hold x from
    // the outer evaluation.
    inner.group->evaluate(nullptr);
    EXPECT_EQ(inner.reader->seenIn, defIn.get());
}

TEST(DCInstanceOperator, TheResolverKeysEveryRoleAndANullEntryFallsBackToTheDefault)
{
    DCDoc d;
    InstanceOpTestNested inner(d.doc.get());
    kr::Reference<TestData> defOut(new TestData());
    inner.group->addEntity(kr::Reference<epKernel::Entity>(defOut.get()), true);
    inner.group->setSuccDefault(Role("Dst", 0, true), defOut.get());
    epKernel::Instance* shown = instanceOpTestShow(d.group.get(), inner.group.get());
    kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(shown, 0);
    TestData* a = d.data();
    TestData* b = d.data();
    // pushBackInput returns the role it stored the edge under. Two pushes of the same name give
    // Src 0 for a and Src 1 for b, and these returned roles are the keys looked up in the resolver
    // below.
    const Role first = op->pushBackInput(dcName("Src"), a);
    const Role second = op->pushBackInput(dcName("Src"), b);
    EXPECT_EQ(second.getIndex(), 1);
    // An output to the outer group itself, which has nothing for it: the
    // entry is null and the nested group takes its own default.
    op->pushBackOutput(dcName("Dst"), d.group.get());
    ASSERT_GT(d.group->evaluate(nullptr), 0);

    const DCOutOfGroupResolver& r = op->getResolver();
    ASSERT_EQ(r.predecessors.size(), 2);
    EXPECT_EQ(r.predecessors.find(first)->second, a);
    EXPECT_EQ(r.predecessors.find(second)->second, b);
    ASSERT_EQ(r.successors.size(), 1);
    // The role keeps its entry although nothing was found for it, so the size is 1 and a lookup
    // has to tell a null entry from a real answer.
    EXPECT_EQ(r.successors.begin()->second, nullptr);
    // The reader asks for Src 0 and gets a. The entry for b under Src 1 is visible only in the
    // resolver.
    EXPECT_EQ(inner.reader->seenIn, a);
    EXPECT_EQ(inner.reader->seenOut, defOut.get());
}

// The lookup passes through two resolvers. The outer operator maps Src 0 to x for the middle
// group. The inner operator's edge points at the middle group, so gathering it asks that exposed
// role and stores x, which the deepest reader then receives.
TEST(DCInstanceOperator, AnOperatorTwoLevelsDownSeesTheOutermostEntity)
{
    DCDoc d;
    InstanceOpTestNested deepest(d.doc.get());
    kr::Reference<DCGroup> middle = DCGroup::create(d.doc.get(), false, 0);
    middle->getDefaultFrame();
    epKernel::Instance* middleShows = instanceOpTestShow(middle.get(), deepest.group.get());
    kr::Reference<DCInstanceOperator> inner = DCInstanceOperator::create(middleShows, 0);
    // The middle operator's input is the middle group's own exposed role.
    inner->pushBackInput(dcName("Src"), middle.get());
    middle->evaluate(nullptr);

    epKernel::Instance* outerShows = instanceOpTestShow(d.group.get(), middle.get());
    kr::Reference<DCInstanceOperator> outer = DCInstanceOperator::create(outerShows, 0);
    TestData* x = d.data();
    outer->pushBackInput(dcName("Src"), x);
    // Evaluating the middle group on its own may already have run the reader, so the counter
    // starts again before the outer evaluation.
    deepest.reader->runs = 0;
    ASSERT_GT(d.group->evaluate(nullptr), 0);
    EXPECT_EQ(deepest.reader->runs, 1);
    EXPECT_EQ(deepest.reader->seenIn, x);
    // The inner resolver holds the entity already resolved, x, and not the middle group that its
    // edge names.
    EXPECT_EQ(inner->getResolver().predecessors.begin()->second, x);
}

TEST(DCInstanceOperator, TheContextsResolverIsBackAfterwardsAndANestedFailureFailsTheOperator)
{
    DCDoc d;
    InstanceOpTestNested inner(d.doc.get());
    epKernel::Instance* shown = instanceOpTestShow(d.group.get(), inner.group.get());
    kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(shown, 0);
    TestData* x = d.data();
    op->pushBackInput(dcName("Src"), x);

    // The context keeps a pointer to this resolver. It is declared first and so outlives the local
    // reference to the context.
    DCOutOfGroupResolver callers;
    kr::Reference<epKernel::EvaluationContext> context =
        epKernel::EvaluationContext::create(nullptr, &callers);
    ASSERT_GT(d.group->evaluate(context.get()), 0);
    EXPECT_EQ(context->getResolver(), &callers);
    EXPECT_EQ(inner.reader->seenIn, x);

    inner.reader->fail = true;
    // The node and its group are both marked, since a clean group runs nothing whatever its nodes
    // say.
    d.node(op.get())->setDirty();
    d.group->setDirty();
    // The nested failure comes out of the outer evaluation as -2, a negative result in place of a
    // count of nodes run.
    EXPECT_EQ(d.group->evaluate(context.get()), -2);
    // The operator has to put the caller's resolver back on the failing path too, or later lookups
    // through this context would go to the wrong one.
    EXPECT_EQ(context->getResolver(), &callers);
    // Both stay dirty: the next evaluation runs them again.
    EXPECT_TRUE(d.node(op.get())->isDirty());
    EXPECT_TRUE(inner.group->isDirty());
    inner.reader->fail = false;
    inner.reader->runs = 0;
    // Nothing is marked dirty by hand this time. The retry depends wholly on the state the failure
    // left behind.
    EXPECT_GT(d.group->evaluate(context.get()), 0);
    EXPECT_EQ(inner.reader->runs, 1);
    EXPECT_FALSE(d.node(op.get())->isDirty());
    // The nested group keeps no resolver of a finished run.
    EXPECT_EQ(inner.group->resolveGroupEntityPred(Role("Src", 0, true)), nullptr);
}

TEST(DCInstanceOperator, WithoutANestedDesignCaptureGroupTheOperatorSucceedsWithoutARun)
{
    DCDoc d;
    InstanceOpTestNested inner(d.doc.get());
    kr::Reference<epKernel::Group> plain = epKernel::Group::create(d.doc.get(), 0);
    ASSERT_FALSE(plain.isNull());
    struct Case {
        const char* what;
        epKernel::Instance* instance;
    };
    // Neither case shows the inner group, so its reader serves as a control whose counter must
    // stay at 0.
    const Case cases[] = {
        {"no instance", nullptr},
        {"an instance of a plain group", instanceOpTestShow(d.group.get(), plain.get())},
    };
    for (const Case& c : cases) {
        kr::Reference<DCInstanceOperator> op = c.instance ? DCInstanceOperator::create(c.instance, 0)
                                                          : DCInstanceOperator::create(d.group.get(), 0);
        // Fresh data for each case, so a match in the resolver can only come from this operator's
        // own edge.
        TestData* x = d.data();
        op->pushBackInput(dcName("Src"), x);
        EXPECT_GT(d.group->evaluate(nullptr), 0) << c.what;
        EXPECT_FALSE(d.node(op.get())->isDirty()) << c.what;
        EXPECT_EQ(inner.reader->runs, 0) << c.what;
        // Its edges were still gathered.
        EXPECT_EQ(op->getResolver().predecessors.begin()->second, x) << c.what;
    }
}

TEST(DCInstanceOperator, SetInstanceIsUndoneAndTheSameInstanceRecordsNothing)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCGroup> shownGroup = DCGroup::create(d.doc.get(), false, 2);
    epKernel::Instance* first = instanceOpTestShow(d.group.get(), shownGroup.get());
    epKernel::Instance* second = instanceOpTestShow(d.group.get(), shownGroup.get());
    kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(d.group.get(), 2);
    // Set within the first transaction, so undoing the second one returns to the first instance
    // and not to the empty identifier 0.
    op->setInstance(first);
    d.end(t);
    EXPECT_EQ(op->getInstanceId(), first->getId());

    // The last bulletin serves as a marker: the same pointer after a call means that nothing was
    // recorded, a different one that a change was.
    epKernel::Bulletin* before = op->getLastBulletin();
    t = d.start("same");
    op->setInstance(first);
    EXPECT_EQ(op->getLastBulletin(), before);
    op->setInstance(second);
    EXPECT_NE(op->getLastBulletin(), before);
    d.end(t);
    EXPECT_EQ(op->getInstanceId(), second->getId());
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(op->getInstanceId(), first->getId());
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(op->getInstanceId(), second->getId());
}

TEST(DCInstanceOperator, ALocalUpdateDirtiesTheOperatorOnlyWhenItsInstanceChanged)
{
    DCDoc d;
    InstanceOpTestNested inner(d.doc.get());
    epKernel::Instance* shown = instanceOpTestShow(d.group.get(), inner.group.get());
    kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(shown, 0);
    // An operator without an instance goes through the same updates as a control.
    kr::Reference<DCInstanceOperator> idle = DCInstanceOperator::create(d.group.get(), 0);
    TestData* x = d.data();
    op->pushBackInput(dcName("Src"), x);
    idle->pushBackInput(dcName("Src"), x);
    ASSERT_GT(d.group->evaluate(nullptr), 0);

    // Binding left news at the instance; an update takes it in.
    EXPECT_TRUE(shown->anyModified());
    d.group->update(epKernel::UpdateContext(0.0, 0, true));
    // The next checks need an instance without pending changes, so the test stops here if the
    // update left any.
    ASSERT_FALSE(shown->anyModified());
    // No instance under the identifier: nothing to hear.
    idle->respondToLocalUpdate();
    EXPECT_FALSE(d.node(idle.get())->isDirty());
    // Called by hand with the instance unmodified, so neither the operator's node nor the group
    // may become dirty.
    op->respondToLocalUpdate();
    EXPECT_FALSE(d.node(op.get())->isDirty());
    EXPECT_FALSE(d.group->isDirty());

    // A change inside the shown group reaches the instance on the outer
    // group's update, and the operator evaluates the nested group again.
    kr::Reference<TestData> member(new TestData());
    inner.group->addEntity(kr::Reference<epKernel::Entity>(member.get()), true);
    member->touch(epKernel::Entity::eShape);
    inner.reader->runs = 0;
    d.group->update(epKernel::UpdateContext(0.0, 0, true));
    EXPECT_FALSE(d.node(op.get())->isDirty());
    EXPECT_FALSE(d.node(idle.get())->isDirty());
    // The test never calls evaluate after the change, so this run comes from the update itself.
    // The count is the real evidence, because the clean nodes above would look the same if nothing
    // had happened.
    EXPECT_EQ(inner.reader->runs, 1);
}

TEST(DCInstanceOperator, CopiesAndStoredDocumentsKeepTheInstance)
{
    DCTempFolder folder;
    const std::string path = folder.path + "/instance.qxd";
    // Identifiers are carried out of the inner scope because the pointers belong to a document
    // that is gone by the time the file is opened.
    uint64_t opId = 0;
    uint64_t instanceId = 0;
    uint64_t groupId = 0;
    {
        DCDoc d(0, true);
        kr::Reference<DCGroup> shownGroup = DCGroup::create(d.doc.get(), false, 0);
        epKernel::Instance* shown = instanceOpTestShow(d.group.get(), shownGroup.get());
        kr::Reference<DCInstanceOperator> op = DCInstanceOperator::create(shown, 0);
        op->pushBackInput(dcName("Src"), d.data());
        opId = op->getId();
        instanceId = shown->getId();
        groupId = d.group->getId();

        epKernel::CloneContext context(op.get());
        // The copy is made without an owner, yet it must still carry the identifier of the
        // original's instance.
        context.setOwner(nullptr);
        kr::Reference<epKernel::Entity> copy = op->clone(context);
        ASSERT_NE(DCInstanceOperator::getAsDCInstanceOperator(copy.get()), nullptr);
        EXPECT_EQ(DCInstanceOperator::getAsDCInstanceOperator(copy.get())->getInstanceId(), instanceId);
        ASSERT_TRUE(dcSaveAs(d, path));
    }
    DCOpened o = dcOpen(path);
    ASSERT_FALSE(o.doc.isNull());
    kr::Reference<epKernel::Document>& doc = o.doc;
    epKernel::Group* root = doc->getGroup(epKernel::EntityKey(groupId));
    ASSERT_NE(root, nullptr);
    // The group is loaded before its members are looked up by identifier.
    ASSERT_TRUE(doc->load(root));
    auto* op = DCInstanceOperator::getAsDCInstanceOperator(root->getEntity(epKernel::EntityKey(opId)));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getInstanceId(), instanceId);
    // The stored identifier must also lead to an instance in the reopened document. That is a new
    // object, so only its presence is checked.
    EXPECT_NE(op->getInstance(), nullptr);
}

TEST(DCInstanceOperator, RemovalForgetsTheInstanceAndUndoBringsItBack)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCGroup> shownGroup = DCGroup::create(d.doc.get(), false, 2);
    epKernel::Instance* shown = instanceOpTestShow(d.group.get(), shownGroup.get());
    // Only the group holds the operator, so the removal destroys it into
    // the transaction.
    DCInstanceOperator* op = DCInstanceOperator::create(shown, 2).get();
    // Taken before the removal, because after the undo the operator is looked up by identifier and
    // not through the old pointer.
    const uint64_t opId = op->getId();
    d.end(t);
    t = d.start("remove");
    d.group->removeEntity(op);
    d.end(t);
    EXPECT_EQ(op->getInstanceId(), 0u);
    ASSERT_TRUE(d.undo());
    auto* back = DCInstanceOperator::getAsDCInstanceOperator(d.group->getEntity(epKernel::EntityKey(opId)));
    ASSERT_NE(back, nullptr);
    // The instance itself was never removed, so its identifier is still the one the restored
    // operator must hold.
    EXPECT_EQ(back->getInstanceId(), shown->getId());
}
