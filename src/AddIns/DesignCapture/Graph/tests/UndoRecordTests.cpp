// What one undo step of a large group records and gives back: only the
// nodes and frame entries the step changed, and undo and redo through many
// steps return each state of the graph exactly.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDO_RECORD_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDO_RECORD_ASAN 1
#endif
#ifdef UNDO_RECORD_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace epDC;
using namespace dctest;

namespace {

// Members recorded by undo, so that one taken out comes back.
template <class T>
T* undoRecordKept(T* e)
{
    e->setTransactable(true);
    return e;
}

std::string undoRecordRoleText(const Role& r)
{
    return std::string(r.getName().asChar()) + std::to_string(r.getIndex()) + (r.getCompute() ? "" : "~");
}

// Everything a node and a frame entry hold but the dirty flag (which undo
// sets on every node), in a fixed order; the defaults and frames as well.
std::map<std::string, std::string> undoRecordGraphText(const DCGroup& g)
{
    std::map<std::string, std::string> out;
    for (const auto& n : g.getNodes()) {
        const DCNodeInfo& node = n.second;
        std::string text = std::to_string(node.getEntityId());
        text += node.isOperator() ? " op" : " data";
        text += node.isSimultaneous() ? " sim" : "";
        text += node.hasGroupDependancy() ? " dep" : "";
        text += node.getGroup() == &g ? "" : " foreign";
        for (const DCEdge& e : *node.getPredecessors())
            text += " <" + undoRecordRoleText(e.first) + ":" + std::to_string(e.second);
        for (const DCEdge& e : *node.getSuccessors())
            text += " >" + undoRecordRoleText(e.first) + ":" + std::to_string(e.second);
        for (const auto& e : node.getPredMap())
            text += " p" + undoRecordRoleText(e.first) + ":" + std::to_string(e.second);
        for (const auto& e : node.getSuccMap())
            text += " s" + undoRecordRoleText(e.first) + ":" + std::to_string(e.second);
        out["n" + std::to_string(n.first)] = text;
    }
    for (const auto& e : g.getEnt2Frames()) {
        std::string text;
        for (uint64_t f : e.second)
            text += " " + std::to_string(f);
        out["f" + std::to_string(e.first)] = text;
    }
    if (auto* frame = dynamic_cast<DCFrame*>(g.getEntity(epKernel::EntityKey(g.getDefaultFrameId())))) {
        std::string ids;
        for (uint64_t id : frame->getIds())
            ids += " " + std::to_string(id);
        out["frame"] = ids;
    }
    out["active"] = std::to_string(g.getActiveFrameId());
    out["default"] = std::to_string(g.getDefaultFrameId());
    return out;
}

}  // namespace

TEST(DCGroupUndoRecord, StepsThatChangeAFewNodesOfALargeGroupKeepOnlyThoseAndUndoAndRedoReturnEachState)
{
    DCUndoDoc d;
    constexpr int kChain = 400;
    std::vector<TestData*> data;
    std::vector<TestOp*> ops;
    epKernel::Transaction* t = d.start("chain");
    data.push_back(undoRecordKept(d.data()));
    for (int i = 0; i < kChain; ++i) {
        TestOp* op = undoRecordKept(d.op());
        TestData* out = undoRecordKept(d.data());
        op->pushBackInput(dcName("In"), data.back());
        op->pushBackOutput(dcName("Out"), out);
        ops.push_back(op);
        data.push_back(out);
    }
    d.end(t);
    ASSERT_GT(d.group->evaluate(nullptr), 0);

    std::vector<std::map<std::string, std::string>> states{undoRecordGraphText(*d.group)};
    // Each step: what it does, and how many nodes it may keep at most.
    struct Step {
        const char* what;
        void (*run)(DCUndoDoc&, std::vector<TestData*>&, std::vector<TestOp*>&);
        int maxKept;
    };
    const Step steps[] = {
        {"a second input in the middle",
         [](DCUndoDoc&, std::vector<TestData*>& dt, std::vector<TestOp*>& op) {
             op[200]->pushBackInput(dcName("In"), dt[10]);
         },
         2},
        {"an input taken out",
         [](DCUndoDoc&, std::vector<TestData*>& dt, std::vector<TestOp*>& op) {
             op[300]->removeInput(Role("In", 0, true));
             (void)dt;
         },
         2},
        {"a new operator reading two members",
         [](DCUndoDoc& doc, std::vector<TestData*>& dt, std::vector<TestOp*>& op) {
             TestOp* made = undoRecordKept(doc.op());
             TestData* out = undoRecordKept(doc.data());
             made->pushBackInput(dcName("In"), dt[5]);
             made->pushBackInput(dcName("In"), dt[350]);
             made->pushBackOutput(dcName("Out"), out);
             op.push_back(made);
             dt.push_back(out);
         },
         5},
        {"a member with its edges removed",
         [](DCUndoDoc& doc, std::vector<TestData*>& dt, std::vector<TestOp*>&) {
             doc.group->removeEntity(dt[100]);
         },
         3},
        {"an edge renumbered by a shift",
         [](DCUndoDoc& doc, std::vector<TestData*>&, std::vector<TestOp*>& op) {
             doc.group->shiftPredRoleIndexUp(op[200], dcName("In"), 0);
         },
         3},
    };
    for (const Step& s : steps) {
        t = d.start(s.what);
        s.run(d, data, ops);
        const DCGroup::DCGroupTxnState* record = d.group->openTxnRecord();
        ASSERT_NE(record, nullptr) << s.what;
        EXPECT_FALSE(record->keepsWholeTables()) << s.what;
        EXPECT_LE(record->keptNodes(), s.maxKept) << s.what;
        // One entry per member that joined or left a frame, not the group's.
        EXPECT_LE(record->keptFrameEntries(), 3) << s.what;
        kr::Reference<DCFrame> frame = d.group->getDefaultFrame();
        ASSERT_FALSE(frame.isNull());
        if (const DCFrame::DCFrameTxnState* kept = frame->openTxnRecord()) {
            EXPECT_FALSE(kept->keepsWholeSet()) << s.what;
            EXPECT_LE(kept->keptIds(), 3) << s.what;
        }
        d.end(t);
        d.group->evaluate(nullptr);
        states.push_back(undoRecordGraphText(*d.group));
        ASSERT_NE(states.back(), states[states.size() - 2]) << s.what;
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(undoRecordGraphText(*d.group), states[i - 1]) << "undo of " << steps[i - 1].what;
        EXPECT_TRUE(d.group->checkNodeIntegrity());
    }
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(d.redo());
        EXPECT_EQ(undoRecordGraphText(*d.group), states[i]) << "redo of " << steps[i - 1].what;
        EXPECT_TRUE(d.group->checkNodeIntegrity());
    }
    // Back and forth again: the records hold the way back after a redo.
    for (size_t i = states.size() - 1; i > 0; --i)
        ASSERT_TRUE(d.undo());
    EXPECT_EQ(undoRecordGraphText(*d.group), states[0]);
    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_TRUE(d.redo());
    EXPECT_EQ(undoRecordGraphText(*d.group), states.back());
    runLog().clear();
    EXPECT_GT(d.group->evaluate(nullptr), 0);
}

// A step that copies whole tables into the group (a copy's deep copy) keeps
// the state from before the step, also of nodes it changed earlier.
TEST(DCGroupUndoRecord, AStepThatRewritesTheWholeTableAfterEditingANodeUndoesBoth)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    TestData* x = undoRecordKept(d.data());
    TestOp* op = undoRecordKept(d.op());
    TestData* y = undoRecordKept(d.data());
    op->pushBackInput(dcName("In"), x);
    d.end(t);
    const auto before = undoRecordGraphText(*d.group);
    t = d.start("edit then destroy");
    op->pushBackInput(dcName("In"), y);
    DCGroup::DCGroupTxnState* record = d.group->openTxnRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->keepsWholeTables());
    d.group->keepAllForUndo();
    EXPECT_TRUE(record->keepsWholeTables());
    op->removeInput(Role("In", 0, true));
    d.end(t);
    const auto after = undoRecordGraphText(*d.group);
    ASSERT_NE(after, before);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(undoRecordGraphText(*d.group), before);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(undoRecordGraphText(*d.group), after);
}

namespace {

// Bytes the allocator holds for the program now.
size_t undoRecordHeldBytes()
{
#ifdef UNDO_RECORD_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

// What each step keeps for undo beyond the kernel group's own record does
// not grow with the group: steps that each add an operator and its output
// to a chain of thousands of nodes hold, over what the same steps hold in a
// plain kernel group of as many members, about nothing more.
TEST(DCGroupUndoRecord, TheMemoryAStepKeepsBeyondTheKernelGroupsDoesNotGrowWithTheGroup)
{
    // Every step stays on the undo list while measured.
    struct Depth {
        int saved = epKernel::getTransactionMaxNum();
        Depth() { epKernel::setTransactionMaxNum(1000); }
        ~Depth() { epKernel::setTransactionMaxNum(saved); }
    } depth;
    DCUndoDoc d;
    kr::Reference<epKernel::Group> plain = epKernel::Group::create(d.doc.get(), 2);
    ASSERT_FALSE(plain.isNull());
    auto addPlain = [&] {
        kr::Reference<TestData> e(new TestData());
        e->setGroupOwns(true);
        plain->addEntity(kr::Reference<epKernel::Entity>(e.get()), true);
        e->setTransactable(true);
    };
    std::vector<TestData*> data;
    epKernel::Transaction* t = d.start("chain");
    data.push_back(undoRecordKept(d.data()));
    auto extend = [&] {
        TestOp* op = undoRecordKept(d.op());
        TestData* out = undoRecordKept(d.data());
        op->pushBackInput(dcName("In"), data.back());
        op->pushBackOutput(dcName("Out"), out);
        data.push_back(out);
    };
    d.end(t);
    // Held per step.
    constexpr int kSteps = 20;
    auto perStep = [&](auto&& step) {
        const size_t before = undoRecordHeldBytes();
        for (int s = 0; s < kSteps; ++s) {
            epKernel::Transaction* one = d.start("step");
            step();
            d.end(one);
        }
        return static_cast<long long>(undoRecordHeldBytes() - before) / kSteps;
    };
    struct Size {
        int links;
        long long graph = 0, kernel = 0;
    } sizes[] = {{100}, {4000}};
    for (Size& size : sizes) {
        t = d.start("grow");
        while (static_cast<int>(data.size()) <= size.links) {
            extend();
            addPlain();
            addPlain();
        }
        d.end(t);
        size.graph = perStep(extend);
        size.kernel = perStep([&] {
            addPlain();
            addPlain();
        });
    }
    // A copy of the long chain's node table alone is over 500 KB.
    for (const Size& size : sizes)
        EXPECT_LT(size.graph - size.kernel, 16 * 1024)
            << size.links << " links: graph " << size.graph << ", kernel group " << size.kernel;
}

// A tool's step is often made of nested transactions whose records the
// kernel folds into the outermost one; the nodes and frame entries only an
// inner transaction changed (edited, linked, taken out) must come back with
// the undo of the folded step, several steps in a row.
TEST(DCGroupUndoRecord, NestedTransactionsFoldedIntoOneStepUndoWhatEachChanged)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    std::vector<TestData*> data{undoRecordKept(d.data())};
    std::vector<TestOp*> ops;
    for (int i = 0; i < 8; ++i) {
        TestOp* op = undoRecordKept(d.op());
        TestData* out = undoRecordKept(d.data());
        op->pushBackInput(dcName("In"), data.back());
        op->pushBackOutput(dcName("Out"), out);
        ops.push_back(op);
        data.push_back(out);
    }
    d.end(t);
    d.group->evaluate(nullptr);
    const auto first = undoRecordGraphText(*d.group);

    // Which transaction of a step does what: the outer one before the
    // inner (makes an operator, edits a node), the inner one (links, edits
    // and takes out members the outer one did not touch), the outer one
    // after the inner.
    struct Case {
        const char* what;
        bool outerBefore, outerAfter;
        int edited, removed;
    };
    const Case cases[] = {
        {"inner only", false, false, 3, 6},
        {"outer then inner", true, false, 2, 8},
        {"inner then outer", false, true, 0, 5},
        {"outer, inner, outer", true, true, 4, 7},
    };
    std::vector<std::map<std::string, std::string>> states{first};
    for (const Case& c : cases) {
        epKernel::Transaction* outer = d.start(c.what);
        TestOp* made = nullptr;
        if (c.outerBefore) {
            // Made in the outer one: a member made in an inner transaction
            // leaks from the kernel group when undone.
            made = undoRecordKept(d.op());
            ops[c.edited + 1]->pushBackInput(dcName("In"), data[0]);
        }
        epKernel::Transaction* inner = d.start("inner");
        if (made) {
            made->pushBackInput(dcName("In"), data[1]);
            made->pushBackInput(dcName("In"), data[2]);
        }
        // A node edited, one linked and then taken out with its edges.
        ops[c.edited]->pushBackInput(dcName("In"), data[1]);
        ops[c.edited + 1]->pushBackInput(dcName("In"), data[c.removed]);
        d.group->removeEntity(data[c.removed]);
        d.end(inner);
        if (c.outerAfter)
            ops[3]->removeInput(Role("In", 0, true));
        d.end(outer);
        d.group->evaluate(nullptr);
        states.push_back(undoRecordGraphText(*d.group));
        ASSERT_NE(states.back(), states[states.size() - 2]) << c.what;
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(undoRecordGraphText(*d.group), states[i - 1]) << "undo of " << cases[i - 1].what;
        EXPECT_TRUE(d.group->checkNodeIntegrity());
    }
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(d.redo());
        EXPECT_EQ(undoRecordGraphText(*d.group), states[i]) << "redo of " << cases[i - 1].what;
    }
    for (size_t i = states.size() - 1; i > 0; --i)
        ASSERT_TRUE(d.undo());
    EXPECT_EQ(undoRecordGraphText(*d.group), first);
}

// Members made and taken out where no step records them (between
// transactions, as a tool's preview does) leave nothing in the tables, so
// that undoing the steps before gives the tables as they were.
TEST(DCGroupUndoRecord, AMemberMadeAndTakenOutBetweenStepsLeavesNothingTheUndoMisses)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    TestData* x = undoRecordKept(d.data());
    TestOp* op = undoRecordKept(d.op());
    op->pushBackInput(dcName("In"), x);
    d.end(t);
    const auto first = undoRecordGraphText(*d.group);
    t = d.start("edit");
    TestData* y = undoRecordKept(d.data());
    op->pushBackInput(dcName("In"), y);
    d.end(t);
    // Unrecorded: made, linked and taken out again.
    TestData* passing = d.data();
    const std::string entry = "f" + std::to_string(passing->getId());
    op->pushBackInput(dcName("In"), passing);
    d.group->removeEntity(passing);
    const auto between = undoRecordGraphText(*d.group);
    EXPECT_EQ(between.count(entry), 0u);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(undoRecordGraphText(*d.group), first);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(undoRecordGraphText(*d.group), between);
}
