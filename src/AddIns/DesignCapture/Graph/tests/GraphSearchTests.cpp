// The depth-first search over the abstract graph interface: numbering,
// arc kinds, hooks and stopping, on a small adjacency-list graph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"

using namespace epDC;

namespace {

// Feeds hand-built graphs to the depth-first search and compares the order of its hook calls, its
// arc kinds and its numbers with traced results. Nodes list their successors as raw pointers, and
// an iterator core walks that list by position, so the nodes must outlive the search and the
// iterators. RecordingSearch turns each hook call into a line of text and lets the search enter
// only nodes not yet seen.
struct SearchTestNode : DCAGNode {
    std::string name;
    std::vector<SearchTestNode*> out;
    explicit SearchTestNode(const char* n) : name(n) {}
    // The node's own address is its identity, so two nodes with the same name would still be
    // distinct.
    void* getNodeHandle() const override { return const_cast<SearchTestNode*>(this); }
    DCAGIterator beginIterator() override;
    DCAGIterator endIterator() override;
};

// A place in a node's successor list; pos equal to out.size() is the end. The list is read live,
// so changing it during a walk would shift what the core points at.
struct SearchTestCore : DCAGIteratorCore {
    SearchTestNode* node;
    size_t pos;
    SearchTestCore(SearchTestNode* n, size_t p) : node(n), pos(p) {}
    bool isEqual(DCAGIteratorCore* other) override
    {
        // A null pointer or a core of another type fails the cast and counts as unequal.
        auto* o = dynamic_cast<SearchTestCore*>(other);
        return o && o->node == node && o->pos == pos;
    }
    DCAGIteratorCore* getCopy() override { return new SearchTestCore(node, pos); }
    void advance() override
    {
        // Stays put at the end, so one advance too many still compares equal to endIterator().
        if (pos < node->out.size())
            ++pos;
    }
    DCAGNode* operator*() override { return pos < node->out.size() ? node->out[pos] : nullptr; }
    // The first star dereferences this, the second calls operator* above, so the end gives null
    // here too.
    DCAGNode* operator->() override { return **this; }
    krString::CString edgeName() override { return krString::CString(pos < node->out.size() ? "arc" : ""); }
};

// Defined out here because it needs SearchTestCore complete, which in turn uses the node's list.
DCAGIterator SearchTestNode::beginIterator()
{
    return DCAGIterator(new SearchTestCore(this, 0));
}

DCAGIterator SearchTestNode::endIterator()
{
    return DCAGIterator(new SearchTestCore(this, out.size()));
}

// Visits each node once and records every hook with its arc.
struct RecordingSearch : DCAbstractGraphDepthFirstSearch {
    std::vector<std::string> log;
    bool stopAtBack = false;
    std::string label(DCAGNode* n) const { return n ? static_cast<SearchTestNode*>(n)->name : "-"; }
    std::string arc() const
    {
        // Indexed by the arc type, so these names must keep the order of the search's enum.
        static const char* kinds[] = {"tree", "back", "down", "cross", "none"};
        return label(getCurrentNode()) + ">" + label(getTargetNode()) + ":" + kinds[getType()];
    }
    bool onPreVisit(bool& stop) override
    {
        // Logged before the stop decision, so the arc that ends a walk is the last entry.
        log.push_back("pre " + arc());
        stop = stopAtBack && getType() == eBackArc;
        return true;
    }
    bool onPostVisit(bool& stop) override
    {
        log.push_back("post " + label(getCurrentNode()));
        stop = false;
        return true;
    }
    void onPostArc() override { log.push_back("postarc " + arc()); }
    // False for a target already discovered. All four arc hooks share this answer, so a node is
    // entered once, whatever kind of arc leads to it.
    bool gate() { return !hasSeen(getTargetNode()); }
    bool onVisitBack() override { return gate(); }
    bool onVisitTree() override { return gate(); }
    bool onVisitCross() override { return gate(); }
    bool onVisitDown() override { return gate(); }
};

}  // namespace

TEST(GraphSearch, AChainIsNumberedInDiscoveryAndFinishOrder)
{
    SearchTestNode a("A"), b("B"), c("C");
    a.out = {&b};
    b.out = {&c};
    RecordingSearch s;
    // False means the walk ran to its end; a stopped walk returns true.
    EXPECT_FALSE(s.walk(&a));
    EXPECT_EQ(s.discoveryNumber(&a), 0);
    EXPECT_EQ(s.discoveryNumber(&b), 1);
    EXPECT_EQ(s.discoveryNumber(&c), 2);
    EXPECT_EQ(s.finishNumber(&c), 0);
    EXPECT_EQ(s.finishNumber(&b), 1);
    EXPECT_EQ(s.finishNumber(&a), 2);
    // The pre hook runs for each arc and once more, without a target, when a node's arcs are used
    // up. After the return from C the arc B>C is classified again: C is finished and was found
    // later than B, so "tree" has become "down".
    const std::vector<std::string> expected = {
        "pre A>B:tree", "pre B>C:tree", "pre C>-:none", "post C",       "postarc B>C:down",
        "pre B>-:none", "post B",       "postarc A>B:down", "pre A>-:none", "post A",
    };
    EXPECT_EQ(s.log, expected);
}

TEST(GraphSearch, ALoneNodeHasOneVisitAndNumbersZero)
{
    SearchTestNode a("A");
    RecordingSearch s;
    EXPECT_FALSE(s.walk(&a));
    EXPECT_EQ(s.log, (std::vector<std::string>{"pre A>-:none", "post A"}));
    EXPECT_EQ(s.discoveryNumber(&a), 0);
    EXPECT_EQ(s.finishNumber(&a), 0);
}

TEST(GraphSearch, AnArcBackOnThePathIsABackArcAndStopsWithTheHooksAnswer)
{
    SearchTestNode a("A"), b("B");
    a.out = {&b};
    // A is still unfinished when B's arc reaches it, which is what makes the arc a back arc.
    b.out = {&a};
    RecordingSearch s;
    s.stopAtBack = true;
    EXPECT_TRUE(s.walk(&a));
    EXPECT_EQ(s.log.back(), "pre B>A:back");
    EXPECT_EQ(s.getType(), DCAbstractGraphDepthFirstSearch::eBackArc);
    // Stopped: nothing was finished.
    EXPECT_EQ(s.finishNumber(&a), -1);
}

TEST(GraphSearch, ASecondArcToAFinishedNodeIsDownOrCrossByDiscoveryOrder)
{
    SearchTestNode a("A"), b("B");
    a.out = {&b, &b};
    {
        RecordingSearch s;
        s.walk(&a);
        // Entries 0 to 3 are the tree arc, B's empty visit, B's post and the postarc; entry 4 is
        // the second arc, to a B found after A and already finished.
        EXPECT_EQ(s.log[4], "pre A>B:down") << s.log[4];
    }
    {
        // B is found first, by a walk of its own.
        RecordingSearch s;
        s.walk(&b);
        s.walk(&a);
        // B's own walk left entries 0 and 1 and gave it number 0; A gets 1. An arc to a finished
        // node with a lower number is a cross arc. The gate refuses it, so no postarc stands
        // between the two entries.
        EXPECT_EQ(s.log[2], "pre A>B:cross");
        EXPECT_EQ(s.log[3], "pre A>B:cross");
    }
}

TEST(GraphSearch, LaterWalksGoOnCountingUntilCleared)
{
    SearchTestNode a("A"), b("B");
    RecordingSearch s;
    s.walk(&a);
    s.walk(&b);
    // The counters carry over from A's walk, which used number 0 in both orders.
    EXPECT_EQ(s.discoveryNumber(&b), 1);
    EXPECT_EQ(s.finishNumber(&b), 1);
    EXPECT_TRUE(s.hasSeen(&a));
    s.clear();
    EXPECT_FALSE(s.hasSeen(&a));
    s.walk(&b);
    // Clearing forgets B as well, so it is found anew as the first node.
    EXPECT_EQ(s.discoveryNumber(&b), 0);
}

TEST(GraphSearch, NodesAreEqualOnlyToThemselvesAndIteratorsCopyTheirPosition)
{
    SearchTestNode a("A"), b("B");
    a.out = {&b};
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a != a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    DCAGIterator it = a.beginIterator();
    DCAGIterator copy(it);
    ++it;
    // The copy holds a core of its own, so moving the original leaves it on B.
    EXPECT_EQ(*copy, &b);
    EXPECT_EQ(*it, nullptr);
    EXPECT_TRUE(it == a.endIterator());
    DCAGIterator& same = it;
    it = same;  // self-assignment keeps the position
    EXPECT_TRUE(it == a.endIterator());
    copy = it;
    EXPECT_TRUE(copy == a.endIterator());
}
