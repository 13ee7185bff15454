// The evaluation context: drag state, tracked changes and solver state.
#include <gtest/gtest.h>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

using namespace epDC;
using namespace dctest;

namespace {

// Counts its own destruction in the test's variable, which therefore has to outlive the state.
struct EvalContextTestState : DCSolverState {
    explicit EvalContextTestState(int* deletions) : deletions(deletions) {}
    ~EvalContextTestState() override { ++*deletions; }
    int* deletions;
};

// `get` is a pointer to one of the context's range getters, which sets `b` and `e`; the entries
// are counted by walking between them, so one helper serves the changed, created and deleted
// lists.
int evalContextCount(const DCEvaluationContext& c,
                     void (DCEvaluationContext::*get)(DCEvaluationContext::EntitySet::const_iterator&,
                                                      DCEvaluationContext::EntitySet::const_iterator&) const)
{
    DCEvaluationContext::EntitySet::const_iterator b, e;
    (c.*get)(b, e);
    int n = 0;
    for (; b != e; ++b)
        ++n;
    return n;
}

}  // namespace

TEST(DCEvaluationContext, ANewContextHasNothingWhateverItWasGiven)
{
    int marker = 0;
    // Only a non-null address that must not be dereferenced. With it, the null from
    // getOccurrence() below shows that the context did not take over what create() was given.
    auto* fakeOccurrence = reinterpret_cast<epKernel::Occurrence*>(&marker);
    kr::Reference<DCEvaluationContext> c = DCEvaluationContext::create(fakeOccurrence, nullptr);
    EXPECT_FALSE(c->isDrag());
    EXPECT_EQ(c->getDraggedEnt(), nullptr);
    EXPECT_FALSE(c->tracking());
    EXPECT_EQ(c->getError(), DCEvaluationContext::eNoError);
    EXPECT_EQ(c->getSolverState(), nullptr);
    EXPECT_EQ(c->getSolveCount(), 0);
    EXPECT_FALSE(c->isNoRegionRepair());
    EXPECT_FALSE(c->getAllFit());
    EXPECT_EQ(c->getOccurrence(), nullptr);
    EXPECT_EQ(c->getResolver(), nullptr);
}

TEST(DCEvaluationContext, DeletedEntitiesLeaveTheChangeLists)
{
    DCDoc d;
    TestData* x = d.data();
    TestData* y = d.data();
    kr::Reference<DCEvaluationContext> c = DCEvaluationContext::create(nullptr, nullptr);
    c->addToChangeList(x);
    // A null entity is ignored: it does not show up in the count of total changes below.
    c->addToChangeList(nullptr);
    c->addToCreateList(x);
    c->addToChangeList(y);
    // Before this call x and y are changed and x is created. Deleting x leaves y as the single
    // change and puts x among the deleted, while the created list still counts 1.
    c->addToDeleteList(x);
    EXPECT_FALSE(c->isInEvalChangeSet(x));
    EXPECT_TRUE(c->isInEvalChangeSet(y));
    EXPECT_EQ(evalContextCount(*c, &DCEvaluationContext::getTotalChanges), 1);
    EXPECT_EQ(evalContextCount(*c, &DCEvaluationContext::getNewlyDeleted), 1);
    EXPECT_EQ(evalContextCount(*c, &DCEvaluationContext::getNewlyCreated), 1);
    // Empties the totals and the deleted list, but not the evaluation's own change set, which
    // still has y.
    c->clearTotalChanges();
    EXPECT_TRUE(c->isInEvalChangeSet(y));
    EXPECT_EQ(evalContextCount(*c, &DCEvaluationContext::getNewlyDeleted), 0);
    c->addToChangeList(x);
    // The reverse case: the evaluation's changes go and the totals stay. The count is 1 for x
    // alone, since y left the totals above.
    c->clearEvalChanges();
    EXPECT_EQ(evalContextCount(*c, &DCEvaluationContext::getTotalChanges), 1);
}

TEST(DCEvaluationContext, SettingTheSolverStateRestartsTheCountAndKeepsTheSameState)
{
    // Declared before the context, so it still exists if the context releases the state on
    // destruction.
    int deletions = 0;
    kr::Reference<DCEvaluationContext> c = DCEvaluationContext::create(nullptr, nullptr);
    DCSolverState* s = new EvalContextTestState(&deletions);
    c->setSolverState(s);
    for (int i = 0; i < 3; ++i)
        c->incrementSolvesCount();
    EXPECT_EQ(c->getSolveCount(), 3);
    // Setting the state already held takes the count from 3 to 0 without deleting that state.
    c->setSolverState(s);
    EXPECT_EQ(c->getSolveCount(), 0);
    EXPECT_EQ(deletions, 0);
    {
        // The copy shares the state pointer, and its end at the brace must leave the state usable
        // by `c`. The state is deleted once, when `c` lets go of it.
        kr::Reference<DCEvaluationContext> copy(new DCEvaluationContext(*c));
        EXPECT_EQ(copy->getSolverState(), s);
    }
    c->setSolverState(nullptr);
    EXPECT_EQ(deletions, 1);
}

TEST(DCEvaluationContext, DragFlagsAndDraggedEntities)
{
    DCDoc d;
    TestData* x = d.data();
    TestData* y = d.data();
    kr::Reference<DCEvaluationContext> c = DCEvaluationContext::create(nullptr, nullptr);
    c->setDraggedEnt(x);
    EXPECT_TRUE(c->isDrag());
    EXPECT_TRUE(c->isDragged(x));
    // Ends the dragging but not the single dragged entity: x still counts as dragged until
    // setDraggedEnt(nullptr).
    c->clearDraggedEntities();
    EXPECT_FALSE(c->isDragging());
    EXPECT_TRUE(c->isDragged(x));
    c->setDraggedEnt(nullptr);
    EXPECT_FALSE(c->isDragged(x));

    kr::vector<epKernel::Entity*> startsNull;
    // A list that begins with null starts no drag, and the y behind it is not taken either.
    startsNull.push_back(nullptr);
    startsNull.push_back(y);
    c->setDraggedEntities(startsNull);
    EXPECT_FALSE(c->isDrag());
    EXPECT_FALSE(c->isDragged(y));

    c->addDraggedEnt(y);
    c->addDraggedEnt(x);
    kr::vector<epKernel::Entity*> out;
    // The null already in `out` is counted, so two dragged entities give 3, and it ends up last.
    // The two come in address order, whichever was added first; they are compared as integers
    // because `<` on unrelated pointers has no specified result.
    out.push_back(nullptr);
    EXPECT_EQ(c->getDraggedEntities(out), 3);
    EXPECT_EQ(out[2], nullptr);
    EXPECT_LT(reinterpret_cast<uintptr_t>(out[0]), reinterpret_cast<uintptr_t>(out[1]));
}
