// Evaluation order and counts on random DAGs, against a plain model of the
// rules: a node runs once all its compute predecessors ran, nodes freed
// together run data first, then by descending priority, then by ascending
// identifier, and a dirty node makes its successors dirty. The group keeps
// its own tables between evaluations, so the rounds edit the graph, the
// priorities and the members in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

using namespace epDC;
using namespace dctest;

namespace {

struct OrderEdge {
    int from;
    int to;
    Role role;
};

class OrderModel {
public:
    OrderModel(DCDoc& d, unsigned seed) : m_doc(d), m_random(seed) {}

    void addNode(bool op, bool simultaneous = false)
    {
        Node n;
        if (op) {
            n.op = m_doc.op(simultaneous);
            n.entity = n.op;
        } else {
            n.entity = m_doc.data();
        }
        m_nodes.push_back(n);
    }
    void addEdge(int from, int to, bool compute)
    {
        const Role role("E", m_nextRole++, compute);
        DCGroup::createDependency(role, m_nodes[to].entity, role, m_nodes[from].entity);
        m_edges.push_back({from, to, role});
    }
    void removeEdge(size_t k)
    {
        const OrderEdge e = m_edges[k];
        DCGroup::removeDependency(e.role, m_nodes[e.to].entity, e.role, m_nodes[e.from].entity);
        m_edges.erase(m_edges.begin() + static_cast<long>(k));
    }
    void removeNode(int i)
    {
        m_doc.group->removeEntity(m_nodes[i].entity);
        m_nodes[i].alive = false;
        std::vector<OrderEdge> kept;
        for (const OrderEdge& e : m_edges)
            if (e.from != i && e.to != i)
                kept.push_back(e);
        m_edges.swap(kept);
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    int size() const { return static_cast<int>(m_nodes.size()); }
    bool alive(int i) const { return m_nodes[i].alive; }
    TestOp* op(int i) const { return m_nodes[i].op; }
    epKernel::Entity* ent(int i) const { return m_nodes[i].entity; }
    size_t edgeCount() const { return m_edges.size(); }

    void touch(int i)
    {
        if (m_nodes[i].op)
            m_nodes[i].op->forceModification();
        else
            static_cast<TestData*>(m_nodes[i].entity)->touch(epKernel::Entity::eShape);
    }

    // What the rules give for the dirty nodes: the operators in run order,
    // the number of node evaluations and the flags left.
    struct Outcome {
        std::vector<uint64_t> log;
        int count = 0;
        // Nodes made dirty after they ran keep the flag.
        std::vector<bool> left;
    };
    Outcome expected(std::vector<bool> dirty) const
    {
        const int n = size();
        std::vector<int> blockers(static_cast<size_t>(n), 0);
        for (const OrderEdge& e : m_edges)
            if (e.role.getCompute())
                ++blockers[e.to];
        auto key = [&](int i) {
            const TestOp* o = m_nodes[i].op;
            return std::make_tuple(o ? 1 : 0, o ? -static_cast<int>(o->getPriority()) : 0, m_nodes[i].entity->getId());
        };
        auto before = [&](int a, int b) { return key(a) < key(b); };
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            if (m_nodes[i].alive && blockers[i] == 0)
                order.push_back(i);
        std::sort(order.begin(), order.end(), before);
        std::vector<uint64_t> log;
        int count = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const int i = order[k];
            if (dirty[i]) {
                for (const OrderEdge& e : m_edges)
                    if (e.from == i)
                        dirty[e.to] = true;
                if (m_nodes[i].op)
                    log.push_back(m_nodes[i].entity->getId());
                ++count;
                dirty[i] = false;
            }
            const size_t from = order.size();
            for (const OrderEdge& e : m_edges)
                if (e.from == i && e.role.getCompute() && --blockers[e.to] == 0)
                    order.push_back(e.to);
            std::sort(order.begin() + static_cast<long>(from), order.end(), before);
        }
        return {log, count, dirty};
    }

    // What a change of node `start` reaches: successors along every edge
    // and the simultaneous producers of what is reached, through entities
    // the filter takes.
    std::set<epKernel::Entity*> reached(int start, bool operatorsOnly) const
    {
        std::set<epKernel::Entity*> out;
        auto takes = [&](int i) { return !operatorsOnly || m_nodes[i].op != nullptr; };
        if (!takes(start))
            return out;
        std::vector<int> work{start};
        out.insert(m_nodes[start].entity);
        for (size_t k = 0; k < work.size(); ++k) {
            const int x = work[k];
            for (const OrderEdge& e : m_edges) {
                int next = -1;
                if (e.from == x)
                    next = e.to;
                else if (e.to == x && m_nodes[e.from].op && m_nodes[e.from].op->isSimultaneous())
                    next = e.from;
                if (next >= 0 && takes(next) && out.insert(m_nodes[next].entity).second)
                    work.push_back(next);
            }
        }
        return out;
    }

private:
    struct Node {
        epKernel::Entity* entity = nullptr;
        TestOp* op = nullptr;
        bool alive = true;
    };
    DCDoc& m_doc;
    std::mt19937 m_random;
    std::vector<Node> m_nodes;
    std::vector<OrderEdge> m_edges;
    int m_nextRole = 0;
};

// Layers of data and operators; edges only from earlier to later nodes, so
// the graph has no cycle. Some edges do not compute.
void buildRandomDag(OrderModel& m, int n)
{
    for (int i = 0; i < n; ++i) {
        m.addNode(m.chance(0.6));
        if (m.op(i) && m.chance(0.3))
            m.op(i)->setPriority(m.pick(3) - 1);
    }
    for (int i = 1; i < n; ++i) {
        const int inputs = m.pick(3);
        for (int k = 0; k < inputs; ++k)
            m.addEdge(m.pick(i), i, !m.chance(0.15));
    }
}

// Evaluations checked against the model: every node forced, or a random
// few touched; the flags each leaves are carried to the next.
class OrderCheck {
public:
    OrderCheck(DCDoc& d, OrderModel& m) : m_doc(d), m_model(m) {}

    void forced(const char* step)
    {
        std::vector<bool> all(static_cast<size_t>(m_model.size()), true);
        const auto want = m_model.expected(all);
        runLog().clear();
        const int result = m_doc.group->forceEvaluate(nullptr);
        EXPECT_EQ(runLog(), want.log) << step;
        checkLeft(want.left, step);
        // Every node ran, the group's own frame included.
        EXPECT_EQ(result, m_doc.group->numNodeInfo()) << step;
        EXPECT_FALSE(m_doc.group->isDirty()) << step;
    }
    // Nodes `also` are touched besides the random ones.
    void touched(const char* step, double chance = 0.15, std::initializer_list<int> also = {})
    {
        std::vector<bool> dirty = m_left;
        dirty.resize(static_cast<size_t>(m_model.size()), false);
        for (int i = 0; i < m_model.size(); ++i)
            if (m_model.alive(i) && (m_model.chance(chance) || std::find(also.begin(), also.end(), i) != also.end())) {
                dirty[i] = true;
                m_model.touch(i);
            }
        const auto want = m_model.expected(dirty);
        runLog().clear();
        EXPECT_EQ(m_doc.group->evaluate(nullptr), want.count) << step;
        EXPECT_EQ(runLog(), want.log) << step;
        checkLeft(want.left, step);
        EXPECT_FALSE(m_doc.group->isDirty()) << step;
    }

private:
    void checkLeft(const std::vector<bool>& want, const char* step)
    {
        m_left = want;
        for (int i = 0; i < m_model.size(); ++i)
            if (m_model.alive(i)) {
                EXPECT_EQ(m_doc.group->getInfo(m_model.ent(i))->isDirty(), want[i]) << step << ", node " << i;
            }
    }
    DCDoc& m_doc;
    OrderModel& m_model;
    std::vector<bool> m_left;
};

}  // namespace

class DCEvaluationOrder : public ::testing::TestWithParam<unsigned> {};

TEST_P(DCEvaluationOrder, RandomDagsRunInTheOrderOfTheRulesAcrossEdits)
{
    DCDoc d;
    OrderModel m(d, GetParam());
    buildRandomDag(m, 40 + static_cast<int>(GetParam() % 5) * 10);
    d.group->evaluate(nullptr);

    OrderCheck check(d, m);
    auto forced = [&](const char* step) { check.forced(step); };
    auto touched = [&](const char* step) { check.touched(step); };

    forced("built");
    for (int round = 0; round < 12; ++round) {
        touched("touch");
        touched("touch again");
        switch (round % 5) {
        case 0:
            for (int k = 0; k < 3; ++k) {
                const int to = 1 + m.pick(m.size() - 1);
                const int from = m.pick(to);
                if (m.alive(to) && m.alive(from))
                    m.addEdge(from, to, m.chance(0.8));
            }
            forced("edges added");
            break;
        case 1:
            for (int k = 0; k < 3 && m.edgeCount() > 0; ++k)
                m.removeEdge(static_cast<size_t>(m.pick(static_cast<int>(m.edgeCount()))));
            forced("edges removed");
            break;
        case 2:
            // Priorities change without any graph edit.
            for (int i = 0; i < m.size(); ++i)
                if (m.alive(i) && m.op(i) && m.chance(0.3))
                    m.op(i)->setPriority(m.pick(5) - 2);
            touched("priorities changed");
            forced("priorities changed, forced");
            break;
        case 3: {
            m.addNode(m.chance(0.5));
            const int added = m.size() - 1;
            for (int k = 0; k < 2; ++k) {
                const int from = m.pick(added);
                if (m.alive(from))
                    m.addEdge(from, added, true);
            }
            forced("member added");
            break;
        }
        case 4: {
            const int doomed = m.pick(m.size());
            if (m.alive(doomed))
                m.removeNode(doomed);
            forced("member removed");
            break;
        }
        }
    }
}

// Two sources, each feeding most of 200 nodes (some through both, some
// edges not computing): a source frees far more nodes at once than the
// random DAGs do.
TEST_P(DCEvaluationOrder, WideFanOutsRunInTheOrderOfTheRulesAsPrioritiesChange)
{
    DCDoc d;
    OrderModel m(d, GetParam());
    m.addNode(true);
    m.addNode(true);
    for (int i = 2; i < 202; ++i) {
        m.addNode(m.chance(0.8));
        if (m.op(i) && m.chance(0.2))
            m.op(i)->setPriority(m.pick(3) - 1);
        const bool first = m.chance(0.8);
        if (first)
            m.addEdge(0, i, !m.chance(0.05));
        if (!first || m.chance(0.4))
            m.addEdge(1, i, !m.chance(0.05));
    }
    OrderCheck check(d, m);
    check.forced("built");
    for (int round = 0; round < 6; ++round) {
        check.touched("touch", 0.05);
        check.touched("source touched", 0.0, {round % 2});
        if (round % 2 == 0)
            for (int i = 2; i < m.size(); ++i)
                if (m.op(i) && m.chance(0.1))
                    m.op(i)->setPriority(m.pick(5) - 2);
        check.touched("both sources touched", 0.0, {0, 1});
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DCEvaluationOrder, ::testing::Values(1u, 2u, 3u, 7u, 11u, 23u, 42u, 99u));

namespace {

bool orderTakesOperators(const epKernel::Entity* e)
{
    return DCOperator::getAsDCOperator(const_cast<epKernel::Entity*>(e)) != nullptr;
}

// The recursive walk over the group's own edge lists: the entity, then each
// successor, then each simultaneous producer, entering each before looking
// at the next; entities `set` held before end a branch.
void orderRecursiveWalk(const DCGroup& g, epKernel::Entity* e, const kr::unordered_set<epKernel::Entity*>& held,
                        bool (*accept)(const epKernel::Entity*), std::vector<epKernel::Entity*>& order)
{
    if (!e || (accept && !accept(e)) || held.contains(e) ||
        std::find(order.begin(), order.end(), e) != order.end())
        return;
    order.push_back(e);
    const DCEdge* begin = nullptr;
    const DCEdge* end = nullptr;
    g.getSuccessorIterators(e, begin, end);
    for (const DCEdge* it = begin; it != end; ++it)
        orderRecursiveWalk(g, g.getEntity(epKernel::EntityKey(it->second)), held, accept, order);
    g.getPredecessorIterators(e, begin, end);
    for (const DCEdge* it = begin; it != end; ++it) {
        epKernel::Entity* p = g.getEntity(epKernel::EntityKey(it->second));
        const DCNodeInfo* node = p ? g.getInfo(p) : nullptr;
        if (node && node->isSimultaneous())
            orderRecursiveWalk(g, p, held, accept, order);
    }
}

// The entries of a set in its iteration order.
std::vector<epKernel::Entity*> orderOfSet(const kr::unordered_set<epKernel::Entity*>& set)
{
    return std::vector<epKernel::Entity*>(set.begin(), set.end());
}

}  // namespace

// The group walks its kept tables for affected sets; the sets must be those
// of the edges as they are, also right after an edit.
TEST_P(DCEvaluationOrder, AffectedSetsAreTheClosureOfSuccessorsAndSimultaneousProducers)
{
    DCDoc d;
    OrderModel m(d, GetParam());
    for (int i = 0; i < 60; ++i)
        m.addNode(m.chance(0.6), m.chance(0.2));
    for (int i = 1; i < m.size(); ++i)
        for (int k = m.pick(3); k > 0; --k)
            m.addEdge(m.pick(i), i, !m.chance(0.15));
    auto check = [&](const char* step) {
        for (bool operatorsOnly : {false, true})
            for (int k = 0; k < 8; ++k) {
                const int start = m.pick(m.size());
                if (!m.alive(start))
                    continue;
                kr::unordered_set<epKernel::Entity*> got;
                d.group->getAffectedSet(m.ent(start), got, operatorsOnly ? &orderTakesOperators : nullptr);
                std::set<epKernel::Entity*> gotSorted(got.begin(), got.end());
                EXPECT_EQ(gotSorted, m.reached(start, operatorsOnly)) << step << ", from node " << start;
                // A set that held entries before: they end their branches,
                // and the new ones are laid out as a set sized once for all
                // of them and filled in the walk's order would hold them.
                const int held = m.pick(m.size());
                if (!operatorsOnly && m.alive(held)) {
                    kr::unordered_set<epKernel::Entity*> into;
                    into.insert(m.ent(held));
                    kr::unordered_set<epKernel::Entity*> expect = into;
                    d.group->getAffectedSet(m.ent(start), into, nullptr);
                    std::vector<epKernel::Entity*> walk;
                    orderRecursiveWalk(*d.group, m.ent(start), expect, nullptr, walk);
                    expect.rehash(expect.size() + static_cast<int>(walk.size()));
                    for (epKernel::Entity* e : walk)
                        expect.insert(e);
                    EXPECT_EQ(orderOfSet(into), orderOfSet(expect))
                        << step << ", from node " << start << " into a set holding " << held;
                }
                const int other = m.pick(m.size());
                if (m.alive(other) && !operatorsOnly) {
                    EXPECT_EQ(d.group->isAffectedBy(m.ent(other), m.ent(start), nullptr),
                              m.reached(start, false).count(m.ent(other)) == 1)
                        << step << ", " << other << " from " << start;
                }
            }
    };
    check("built");
    d.group->evaluate(nullptr);
    check("evaluated");
    for (int round = 0; round < 4; ++round) {
        const int to = 1 + m.pick(m.size() - 1);
        const int from = m.pick(to);
        if (m.alive(from) && m.alive(to))
            m.addEdge(from, to, true);
        check("edge added");
        if (m.edgeCount() > 0)
            m.removeEdge(static_cast<size_t>(m.pick(static_cast<int>(m.edgeCount()))));
        check("edge removed");
        const int doomed = m.pick(m.size());
        if (m.alive(doomed))
            m.removeNode(doomed);
        check("member removed");
    }
}

namespace {

struct OrderDuringRun {
    TestData* from = nullptr;
    TestData* to = nullptr;
    bool reached = false;
    DCGroup* group = nullptr;
};
OrderDuringRun orderDuringRun;

// Links two data entities while the operator runs, then asks what the
// first one affects: the kept tables are stale by then.
void orderLinksAndAsks(TestOp*)
{
    OrderDuringRun& r = orderDuringRun;
    const Role role("Late", 0, true);
    DCGroup::createDependency(role, r.to, role, r.from);
    kr::unordered_set<epKernel::Entity*> set;
    r.group->getAffectedSet(r.from, set, nullptr);
    r.reached = set.contains(r.to);
}

}  // namespace

TEST(DCAffectedSet, AnEdgeMadeWhileAnOperatorRunsIsFollowed)
{
    DCDoc d;
    TestOp* op = d.op();
    orderDuringRun = OrderDuringRun{d.data(), d.data(), false, d.group.get()};
    op->onRun = &orderLinksAndAsks;
    d.group->forceEvaluate(nullptr);
    EXPECT_TRUE(orderDuringRun.reached);
    // After the run the kept tables know the edge too.
    kr::unordered_set<epKernel::Entity*> set;
    d.group->getAffectedSet(orderDuringRun.from, set, nullptr);
    EXPECT_TRUE(set.contains(orderDuringRun.to));
    op->onRun = nullptr;
}

// A drag moves an output from one role to another on every motion: the
// same ends, so the group keeps its plan, and an edit that changes what
// waits for what is followed in the kept plan, not by one built anew.
TEST(DCEvaluationPlan, RelinkingTheSameEndsKeepsThePlanAndOtherEdgeEditsAreFollowed)
{
    DCDoc d;
    OrderModel m(d, 7);
    buildRandomDag(m, 30);
    m.addNode(true);
    const int a = m.size() - 1;
    m.addNode(true);
    const int b = m.size() - 1;
    m.addNode(true);
    const int c = m.size() - 1;
    m.addEdge(a, b, true);
    OrderCheck check(d, m);
    check.forced("linked");
    const uint64_t built = d.group->evalPlansBuilt();
    for (int k = 0; k < 3; ++k) {
        m.removeEdge(m.edgeCount() - 1);
        m.addEdge(a, b, true);
        check.touched("relinked", 0.15, {a});
    }
    EXPECT_EQ(d.group->evalPlansBuilt(), built);

    struct Relink {
        const char* step;
        int to;
        bool compute;
    };
    for (const Relink& r : {Relink{"no longer computing", b, false}, Relink{"computing again", b, true},
                            Relink{"to another node", c, true}}) {
        const uint64_t before = d.group->evalPlansKept();
        m.removeEdge(m.edgeCount() - 1);
        m.addEdge(a, r.to, r.compute);
        // An operator that loses an input turns dirty.
        check.touched(r.step, 0.15, {a, b});
        EXPECT_GT(d.group->evalPlansKept(), before) << r.step;
    }
    // An edge added beside the others changes the shape too.
    const uint64_t before = d.group->evalPlansKept();
    m.addEdge(b, c, true);
    check.touched("edge added", 0.15, {a, b});
    EXPECT_GT(d.group->evalPlansKept(), before);
    EXPECT_EQ(d.group->evalPlansBuilt(), built);
}
