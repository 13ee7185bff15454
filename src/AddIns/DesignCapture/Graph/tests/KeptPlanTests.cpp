// The evaluation plan a group keeps across edits, against one built from
// nothing: seeded random histories of the steps a graph goes through
// (members and links added and removed, kills, members leaving and
// joining again, priorities, undo and redo) compare the two after every
// step, and each evaluation against the rules read off the group's own
// edges. A history that parts prints its seed and step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/EntityKey.h"

using namespace epDC;
using namespace dctest;

namespace {

// Solves a pool by running its operators in the order given.
struct InOrderSolver : DCSolver {
    void registerOperators(SolverManager* manager, DCSolver* self) override
    {
        manager->registerOperator(TestOp::type(), self);
    }
    bool evaluate(epKernel::EvaluationContext* context, DCOperator** first, DCOperator** last) override
    {
        for (DCOperator** op = first; op != last; ++op)
            if (!(*op)->evaluate(context))
                return false;
        return true;
    }
};

// What an evaluation of the group as it stands gives by the rules: a
// node runs once its compute predecessors ran, nodes freed together run
// data first, then by descending priority, then by identifier, and a
// dirty node makes its successors dirty. Read off the group's nodes and
// edges, so it knows nothing of the plan. Simultaneous nodes are not
// modelled.
struct RuleRun {
    std::vector<uint64_t> log;
    int count = 0;
    std::map<uint64_t, bool> left;
};
RuleRun ruleRun(DCGroup& g)
{
    struct Node {
        const DCNodeInfo* node;
        TestOp* op;
        int blockers = 0;
        bool dirty;
    };
    std::map<uint64_t, Node> nodes;
    for (const auto& e : g.getNodes()) {
        auto* op = dynamic_cast<TestOp*>(e.second.getEntityOfInterest());
        nodes[e.first] = Node{&e.second, op, 0, e.second.isDirty()};
    }
    for (auto& n : nodes)
        for (const DCEdge& in : *n.second.node->getPredecessors())
            if (in.first.getCompute() && in.second != g.getId() && nodes.count(in.second))
                ++n.second.blockers;
    auto key = [&](uint64_t id) {
        const Node& n = nodes.at(id);
        const DCOperator* op =
            n.node->isOperator() ? DCOperator::getAsDCOperator(n.node->getEntityOfInterest()) : nullptr;
        return std::make_tuple(n.node->isOperator() ? 1 : 0, op ? -static_cast<int>(op->getPriority()) : 0,
                               id);
    };
    auto before = [&](uint64_t a, uint64_t b) { return key(a) < key(b); };
    std::vector<uint64_t> order;
    for (auto& n : nodes)
        if (n.second.blockers == 0)
            order.push_back(n.first);
    std::sort(order.begin(), order.end(), before);
    RuleRun out;
    for (size_t k = 0; k < order.size(); ++k) {
        Node& n = nodes.at(order[k]);
        if (n.dirty) {
            for (const DCEdge& e : *n.node->getSuccessors())
                if (nodes.count(e.second))
                    nodes.at(e.second).dirty = true;
            if (n.op)
                out.log.push_back(order[k]);
            ++out.count;
            n.dirty = false;
        }
        const size_t from = order.size();
        for (const DCEdge& e : *n.node->getSuccessors())
            if (e.first.getCompute() && nodes.count(e.second) && --nodes.at(e.second).blockers == 0)
                order.push_back(e.second);
        std::sort(order.begin() + static_cast<long>(from), order.end(), before);
    }
    if (order.size() != nodes.size())
        out.count = -1;
    for (auto& n : nodes)
        out.left[n.first] = n.second.dirty;
    return out;
}

// A member that undo records from its start: made transactable before it
// joins.
template <class T>
T* joined(DCDoc& d, T* made)
{
    kr::Reference<T> e(made);
    e->setTransactable(true);
    return d.add(e);
}

// A random history on a transacted group: each step one transaction or
// an undo or redo, the plan checked after it.
class History {
public:
    History(unsigned seed, bool simultaneous) : m_random(seed), m_simultaneous(simultaneous) {}

    DCUndoDoc d;
    // A second group of the document that members move to and back from.
    kr::Reference<DCGroup> other = DCGroup::create(d.doc.get(), false, 2);

    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // The members of the test's own kinds, by identifier (made in that
    // order, so links from lower to higher make no cycle).
    std::vector<epKernel::Entity*> members()
    {
        std::vector<std::pair<uint64_t, epKernel::Entity*>> ids;
        for (const auto& e : d.group->getNodes()) {
            epKernel::Entity* x = e.second.getEntityOfInterest();
            if (dynamic_cast<TestOp*>(x) || dynamic_cast<TestData*>(x))
                ids.push_back({e.first, x});
        }
        std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<epKernel::Entity*> out;
        for (const auto& p : ids)
            out.push_back(p.second);
        return out;
    }

    void link(epKernel::Entity* from, epKernel::Entity* to)
    {
        const Role role("E", m_nextRole++, !chance(0.15));
        DCGroup::createDependency(role, to, role, from);
    }

    epKernel::Entity* add()
    {
        if (chance(0.4))
            return joined(d, new TestData());
        TestOp* op = joined(d, new TestOp(m_simultaneous && chance(0.3)));
        if (chance(0.3))
            op->setPriority(pick(3) - 1);
        return op;
    }

    // One step; its name for the message when the plans part.
    std::string step()
    {
        std::vector<epKernel::Entity*> m = members();
        const int kind = m.size() < 4 ? 0 : pick(10);
        if (kind == 8)
            return d.undo() ? "undo" : "undo (none)";
        if (kind == 9)
            return d.redo() ? "redo" : "redo (none)";
        epKernel::Transaction* t = d.start("step");
        std::string what;
        switch (kind) {
        case 0:
        case 1: {
            epKernel::Entity* e = add();
            for (int k = pick(4); k > 0 && !m.empty(); --k)
                link(m[static_cast<size_t>(pick(static_cast<int>(m.size())))], e);
            // Now and then an operator that reads its own group.
            if (chance(0.1) && dynamic_cast<TestOp*>(e))
                link(d.group.get(), e);
            what = "member added";
            break;
        }
        case 2: {
            const int a = pick(static_cast<int>(m.size()) - 1);
            const int b = a + 1 + pick(static_cast<int>(m.size()) - a - 1);
            link(m[static_cast<size_t>(a)], m[static_cast<size_t>(b)]);
            what = "link added";
            break;
        }
        case 3: {
            epKernel::Entity* to = m[static_cast<size_t>(pick(static_cast<int>(m.size())))];
            const DCNodeInfo::EdgeList preds = *d.node(to)->getPredecessors();
            if (!preds.empty()) {
                const DCEdge e = preds[pick(preds.size())];
                epKernel::Entity* from = e.second == d.group->getId()
                                             ? d.group.get()
                                             : d.group->getEntity(epKernel::EntityKey(e.second));
                DCGroup::removeDependency(e.first, to, e.first, from);
            }
            what = "link removed";
            break;
        }
        case 4:
            d.group->removeEntity(m[static_cast<size_t>(pick(static_cast<int>(m.size())))]);
            what = "member removed";
            break;
        case 5:
            DCGroup::deepEntityDelete(m[static_cast<size_t>(pick(static_cast<int>(m.size())))]);
            what = "member killed";
            break;
        case 6: {
            // The member leaves the group and joins it again, or the other
            // group, without its edges: its node is a new one. Or one of
            // the other group's members comes back.
            const int way = pick(3);
            std::vector<epKernel::Entity*> away;
            for (const auto& e : other->getNodes())
                away.push_back(e.second.getEntityOfInterest());
            if (way == 2 && !away.empty()) {
                kr::Reference<epKernel::Entity> e(away[static_cast<size_t>(pick(static_cast<int>(away.size())))]);
                other->removeEntity(e.get());
                d.group->addEntity(e, true);
                what = "member came back from the other group";
                break;
            }
            kr::Reference<epKernel::Entity> e(m[static_cast<size_t>(pick(static_cast<int>(m.size())))]);
            d.group->removeEntity(e.get());
            (way == 0 ? d.group : other)->addEntity(e, true);
            what = way == 0 ? "member left and joined again" : "member moved to the other group";
            break;
        }
        default:
            for (epKernel::Entity* e : m)
                if (auto* op = dynamic_cast<TestOp*>(e))
                    if (chance(0.2))
                        op->setPriority(pick(5) - 2);
            what = "priorities changed";
            break;
        }
        d.end(t);
        return what;
    }

    void touchSome()
    {
        for (epKernel::Entity* e : members())
            if (chance(0.15)) {
                if (auto* op = dynamic_cast<TestOp*>(e))
                    op->forceModification();
                else
                    static_cast<TestData*>(e)->touch(epKernel::Entity::eShape);
            }
    }

private:
    std::mt19937 m_random;
    bool m_simultaneous;
    int m_nextRole = 0;
};

}  // namespace

class DCKeptPlan : public ::testing::TestWithParam<unsigned> {};

TEST_P(DCKeptPlan, RandomHistoriesKeepThePlanOfAGraphBuiltFromNothing)
{
    const unsigned seed = GetParam();
    History h(seed, false);
    for (int k = 0; k < 20; ++k)
        h.step();
    h.d.group->forceEvaluate(nullptr);
    const uint64_t built = h.d.group->evalPlansBuilt();
    for (int k = 0; k < 120; ++k) {
        const std::string what = h.step();
        std::string why;
        ASSERT_TRUE(h.d.group->checkEvalPlan(why))
            << "seed " << seed << ", step " << k << " (" << what << "): " << why;
        ASSERT_TRUE(h.other->checkEvalPlan(why))
            << "seed " << seed << ", step " << k << " (" << what << "), the other group: " << why;
        h.other->evaluate(nullptr);
        h.touchSome();
        // A clean group runs nothing, whatever its nodes say.
        const bool dirty = h.d.group->isDirty();
        RuleRun want = ruleRun(*h.d.group);
        if (!dirty) {
            want.log.clear();
            want.count = 0;
            for (auto& left : want.left)
                left.second = h.d.group->getInfoById(left.first)->isDirty();
        }
        runLog().clear();
        const int got = h.d.group->evaluate(nullptr);
        ASSERT_EQ(got, want.count) << "seed " << seed << ", step " << k << " (" << what << ")";
        ASSERT_EQ(runLog(), want.log) << "seed " << seed << ", step " << k << " (" << what << ")";
        for (const auto& left : want.left)
            ASSERT_EQ(h.d.group->getInfoById(left.first)->isDirty(), left.second)
                << "seed " << seed << ", step " << k << " (" << what << "), node " << left.first;
    }
    // The edits were followed in place, not by plans built anew.
    EXPECT_GT(h.d.group->evalPlansKept(), 60u) << "seed " << seed;
    EXPECT_LT(h.d.group->evalPlansBuilt() - built, 30u) << "seed " << seed;
}

// Simultaneous operators gather into pools that the plan keeps while no
// edit reaches them; each run still solves through them.
TEST_P(DCKeptPlan, RandomHistoriesWithPoolsKeepThePoolsOfAGraphBuiltFromNothing)
{
    const unsigned seed = GetParam();
    SolverManager::shutdown();
    SolverManager::startup();
    SolverManager::getSolverManager()->registerSolver(new InOrderSolver());
    History h(seed, true);
    for (int k = 0; k < 20; ++k)
        h.step();
    for (int k = 0; k < 120; ++k) {
        const std::string what = h.step();
        h.touchSome();
        // Evaluated first, so that the pools are gathered and then kept
        // through the next step. A pool that waits for what it feeds
        // leaves nodes blocked (-1); the solver never fails.
        EXPECT_GE(h.d.group->evaluate(nullptr), -1)
            << "seed " << seed << ", step " << k << " (" << what << ")";
        std::string why;
        ASSERT_TRUE(h.d.group->checkEvalPlan(why))
            << "seed " << seed << ", step " << k << " (" << what << "): " << why;
    }
    SolverManager::shutdown();
    SolverManager::startup();
}

INSTANTIATE_TEST_SUITE_P(Seeds, DCKeptPlan, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

// A stroke's step on a large graph: one operator with its curve joins and
// feeds the one that reads every curve. The plan lays again the entries of
// the nodes the step touched, not the graph's, and so does its undo.
TEST(DCKeptPlanWork, AStepOnALargeGraphLaysAgainOnlyWhatItTouched)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    TestOp* reader = joined(d, new TestOp());
    for (int i = 0; i < 1500; ++i) {
        TestData* in = joined(d, new TestData());
        TestOp* op = joined(d, new TestOp());
        DCGroup::createDependency(Role("In", 0, true), op, Role("In", 0, true), in);
        DCGroup::createDependency(Role("Curve", i, true), reader, Role("Curve", i, true), op);
    }
    d.end(t);
    d.group->forceEvaluate(nullptr);
    const uint64_t built = d.group->evalPlansBuilt();
    const uint64_t relaid = d.group->evalPlanNodesRelaid();

    t = d.start("stroke");
    TestData* in = joined(d, new TestData());
    TestOp* op = joined(d, new TestOp());
    DCGroup::createDependency(Role("In", 0, true), op, Role("In", 0, true), in);
    DCGroup::createDependency(Role("Curve", 1500, true), reader, Role("Curve", 1500, true), op);
    d.end(t);
    runLog().clear();
    d.group->evaluate(nullptr);
    EXPECT_EQ(runLog(), (std::vector<uint64_t>{op->getId(), reader->getId()}));
    EXPECT_EQ(d.group->evalPlansBuilt(), built);
    EXPECT_LE(d.group->evalPlanNodesRelaid() - relaid, 8u);

    const uint64_t relaidBeforeUndo = d.group->evalPlanNodesRelaid();
    ASSERT_TRUE(d.undo());
    runLog().clear();
    d.group->evaluate(nullptr);
    EXPECT_EQ(d.group->evalPlansBuilt(), built);
    EXPECT_LE(d.group->evalPlanNodesRelaid() - relaidBeforeUndo, 8u);
    std::string why;
    EXPECT_TRUE(d.group->checkEvalPlan(why)) << why;
}
