// The group as a stored, undoable and copyable entity: saving into a native
// document and opening it again, undo of edge edits, renumbering.
#include <gtest/gtest.h>

#include <initializer_list>

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epDC;
using namespace dctest;

namespace {

// Every edge of every node as text, in a fixed order.
std::map<uint64_t, std::string> groupTypeGraphText(const DCGroup& g)
{
    std::map<uint64_t, std::string> out;
    for (const auto& n : g.getNodes()) {
        std::string text = n.second.isOperator() ? "op" : "data";
        for (const DCEdge& e : *n.second.getPredecessors())
            text += " <" + std::string(e.first.getName().asChar()) + std::to_string(e.first.getIndex()) +
                    (e.first.getCompute() ? "" : "~") + ":" + std::to_string(e.second);
        for (const DCEdge& e : *n.second.getSuccessors())
            text += " >" + std::string(e.first.getName().asChar()) + std::to_string(e.first.getIndex()) +
                    (e.first.getCompute() ? "" : "~") + ":" + std::to_string(e.second);
        out[n.first] = text;
    }
    return out;
}

// Moves every identifier it is shown by a fixed offset.
struct GroupTypeShiftVisitor : epKernel::TransactedObjectVisitor {
    uint64_t offset;
    explicit GroupTypeShiftVisitor(uint64_t o) : offset(o) {}
    void apply(const void* id) override
    {
        uint64_t* place = const_cast<uint64_t*>(static_cast<const uint64_t*>(id));
        if (*place)
            *place += offset;
    }
    void apply(epKernel::Instance*) override {}
    void apply(epKernel::Group*) override {}
    void apply(epKernel::Entity*) override {}
    void apply(epKernel::IOwner*) override {}
    void apply(epKernel::TransactedObject*) override {}
    bool skipMe(epKernel::Entity*) override { return false; }
};


}  // namespace

TEST(DCGroupType, AGroupReadBackHasItsGraphAndEveryOperatorDirty)
{
    DCTempFolder dir;
    const std::string path = dir.path + "/graph.ils";
    std::map<uint64_t, std::string> before;
    uint64_t groupId = 0, sourceId = 0, aId = 0, bId = 0;
    {
        DCDoc d(0, true);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(d.doc.get(), 0);
        d.doc->setDefaultGroup(main->getId());
        TestData* source = d.data();
        TestOp* a = d.op();
        TestData* mid = d.data();
        TestOp* b = d.op();
        a->pushBackInput(dcName("In"), source);
        a->pushBackOutput(dcName("Out"), mid);
        b->pushBackInput(dcName("In"), mid);
        // A back edge that takes no part in ordering: stored as such, the
        // reopened group must not see a cycle.
        DCGroup::createDependency(Role("Feedback", 0, false), a, Role("Feedback", 0, false), b);
        d.group->setPredDefault(Role("Default", 2, true), source);
        d.group->setSuccDefault(Role("Default", 3, true), mid);
        ASSERT_EQ(d.group->evaluate(nullptr), 4);
        before = groupTypeGraphText(*d.group);
        groupId = d.group->getId();
        sourceId = source->getId();
        aId = a->getId();
        bId = b->getId();
        ASSERT_TRUE(dcSaveAs(d, path));
    }
    DCOpened o = dcOpen(path);
    ASSERT_FALSE(o.doc.isNull());
    auto* g = dynamic_cast<DCGroup*>(o.doc->getGroup(epKernel::EntityKey(groupId)));
    ASSERT_NE(g, nullptr);
    // The detail is read on first use; the view that shows the group then
    // brings it up to date.
    ASSERT_EQ(g->getLoadStatus(), epKernel::Group::eSummaryOnly);
    ASSERT_TRUE(o.doc->load(g));
    g->postRestoreUpdateAllDerivedGroup();
    EXPECT_EQ(groupTypeGraphText(*g), before);
    EXPECT_EQ(g->getPredDefault(Role("Default", 2, true)), g->getEntity(epKernel::EntityKey(sourceId)));
    EXPECT_NE(g->getSuccDefault(Role("Default", 3, true)), nullptr);
    EXPECT_TRUE(g->getInfoById(aId)->isDirty());
    EXPECT_TRUE(g->getInfoById(bId)->isDirty());
    EXPECT_TRUE(g->checkNodeIntegrity());
    runLog().clear();
    // Both operators and the data between them; no cycle through the
    // non-computing edge.
    EXPECT_EQ(g->evaluate(nullptr), 3);
    EXPECT_EQ(runLog(), (std::vector<uint64_t>{aId, bId}));
}

TEST(DCGroupType, UndoingAnEdgeEditRestoresItAndDirtiesWhatTheStepTouched)
{
    // A pair the step links and a linked pair it leaves alone: undo and
    // redo give the edges back and mark the touched pair only, so that the
    // next run evaluates what the step changed and nothing else.
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    TestData* x = d.data();
    TestOp* op = d.op();
    TestData* y = d.data();
    TestOp* other = d.op();
    for (epKernel::Entity* e : std::initializer_list<epKernel::Entity*>{x, op, y, other})
        e->setTransactable(true);
    other->pushBackInput(dcName("In"), y);
    d.end(t);
    d.group->evaluate(nullptr);
    const auto before = groupTypeGraphText(*d.group);

    t = d.start("link");
    op->pushBackInput(dcName("In"), x);
    d.end(t);
    d.group->evaluate(nullptr);
    const auto linked = groupTypeGraphText(*d.group);
    ASSERT_NE(linked, before);

    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        ASSERT_TRUE(undo ? d.undo() : d.redo());
        EXPECT_EQ(groupTypeGraphText(*d.group), undo ? before : linked);
        EXPECT_TRUE(d.group->isDirty());
        EXPECT_TRUE(d.node(op)->isDirty());
        EXPECT_TRUE(d.node(x)->isDirty());
        EXPECT_FALSE(d.node(other)->isDirty()) << "an operator the step never touched was marked";
        EXPECT_FALSE(d.node(y)->isDirty());
        runLog().clear();
        d.group->evaluate(nullptr);
        EXPECT_EQ(runLog(), (std::vector<uint64_t>{op->getId()}));
    }
}

// The static link operations record the group too: undo must take the
// edges back with the transaction.
TEST(DCGroupType, UndoTakesBackEdgesMadeByTheStaticLinkOperations)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    TestData* x = d.data();
    TestOp* op = d.op();
    d.end(t);
    const auto before = groupTypeGraphText(*d.group);
    struct Case {
        const char* what;
        int kind;
    } cases[] = {{"createDependency", 0}, {"pushBackDependency", 1}};
    for (const Case& c : cases) {
        t = d.start(c.what);
        if (c.kind == 0)
            DCGroup::createDependency(Role("In", 0, true), op, Role("In", 0, true), x);
        else
            DCGroup::pushBackDependency(dcName("In"), op, dcName("In"), x);
        d.end(t);
        ASSERT_NE(groupTypeGraphText(*d.group), before) << c.what;
        ASSERT_TRUE(d.undo()) << c.what;
        EXPECT_EQ(groupTypeGraphText(*d.group), before) << c.what;
    }
}

TEST(DCGroupType, ACopyRenumberedByAVisitorMapsEveryStoredIdentifier)
{
    DCDoc d;
    TestData* x = d.data();
    TestOp* op = d.op();
    op->pushBackInput(dcName("In"), x);
    d.group->setPredDefault(Role("D", 0, true), x);
    x->touch(epKernel::Entity::eShape);
    // A free-standing copy: the kernel's placing of copies is not at stake.
    epKernel::CloneContext ctx(d.group.get());
    ctx.setOwner(nullptr);
    ctx.setDocument(nullptr);
    ctx.setTargetOwner(nullptr);
    ctx.setGroup(nullptr);
    kr::Reference<epKernel::Entity> made = d.group->clone(ctx);
    auto* copy = dynamic_cast<DCGroup*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(groupTypeGraphText(*copy), groupTypeGraphText(*d.group));
    for (const auto& n : copy->getNodes())
        EXPECT_EQ(n.second.getGroup(), copy);

    const uint64_t offset = 1000;
    GroupTypeShiftVisitor visitor(offset);
    copy->handleEntityId(visitor);
    visitor.getSignal().emit();
    // The two members' nodes and the default frame's.
    ASSERT_EQ(copy->getNodes().size(), 3);
    const DCNodeInfo* opNode = copy->getInfoById(op->getId() + offset);
    ASSERT_NE(opNode, nullptr);
    EXPECT_EQ(opNode->getEntityId(), op->getId() + offset);
    EXPECT_EQ(opNode->getPredecessors()->front().second, x->getId() + offset);
    EXPECT_EQ(opNode->getPredMap().begin()->second, x->getId() + offset);
    EXPECT_NE(copy->getInfoById(x->getId() + offset), nullptr);
    EXPECT_EQ(copy->getDefaultPreds().begin()->second, x->getId() + offset);
    EXPECT_EQ(copy->getModForcedEval().back(), x->getId() + offset);
    EXPECT_EQ(DCGroup::createEntity(d.group.get(), 0)->getMembership(), nullptr);
}
