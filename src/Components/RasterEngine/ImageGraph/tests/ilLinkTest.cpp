/*
 * Links small nodes into graphs, changes one and reads another to check how changes travel. A
 * change is pushed down to the children as a pending mark, while the work is pulled: a read such
 * as getStatus or getDepth runs the outstanding resets through the chain of parents. Several tests
 * therefore read a node first to clear what is pending, make one change, and then look at marks or
 * counters. The callback test also sets state kept by the class itself and puts it back at its
 * end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RasterEngine/ImageGraph/ilLink.h"
#include "TestImages.h"

namespace {

// Counts its resets and notices, so a test can tell pending work from work done; with alterInReset
// set it alters itself in the middle of its own reset.
class Node : public ilLink {
public:
    explicit Node(int* deaths = nullptr) : m_deaths(deaths) {}
    ~Node() override
    {
        if (m_deaths)
            ++*m_deaths;
    }
    void reset() override
    {
        ++resets;
        if (alterInReset)
            setAltered(ilAlteredGeneral);
        ilLink::reset();
    }
    void alterAction() override { ++alterActions; }
    using ilLink::setAltered;
    int resets = 0;
    int alterActions = 0;
    bool alterInReset = false;

private:
    // Borrowed, so the counter has to outlive the node; with null the death is not counted.
    int* m_deaths;
};

struct Event {
    ilLink* node;
    int code;
};
// Holds raw node pointers that dangle once the nodes are gone, so only the codes may be looked at
// afterwards.
std::vector<Event> g_events;
void record(ilLink* node, int code, void*) { g_events.push_back({node, code}); }

}  // namespace

TEST(ilLinkReset, RunsOnceAfterEachChangeAndOnlyWhenRead)
{
    Node a, b, c;
    b.setParent(&a, 0);
    c.setParent(&b, 0);
    EXPECT_EQ(0, c.resets);
    // The read, not setParent, runs the three resets; c is two links below a, which makes its
    // depth 2.
    EXPECT_EQ(2, c.getDepth());
    EXPECT_EQ(1, a.resets);
    EXPECT_EQ(1, b.resets);
    EXPECT_EQ(1, c.resets);
    c.getStatus();
    EXPECT_EQ(1, c.resets);

    a.setAltered(ilAlteredGeneral);
    a.setAltered(ilAlteredGeneral);
    EXPECT_EQ(1, b.alterActions);  // told once, not again while pending
    EXPECT_EQ(1, c.alterActions);
    c.getStatus();
    EXPECT_EQ(2, a.resets);
    EXPECT_EQ(2, b.resets);
    EXPECT_EQ(2, c.resets);

    // The parent it already has: nothing altered.
    EXPECT_EQ(ilStatusOk, c.setParent(&b, 0));
    EXPECT_FALSE(c.anyAltered());
}

TEST(ilLinkReset, AlterationsInsideResetAreAbsorbed)
{
    Node a, b;
    b.setParent(&a, 0);
    b.getStatus();
    a.alterInReset = true;
    a.setAltered(ilAlteredGeneral);
    b.getStatus();
    EXPECT_FALSE(a.anyAltered());
    EXPECT_FALSE(b.anyAltered());
    const int before = b.resets;
    b.getStatus();
    EXPECT_EQ(before, b.resets);
}

TEST(ilLinkStructure, InputsAndIndices)
{
    Node p0, p1, n;
    n.setParent(&p0, 0);
    n.setParent(&p1, 1);
    EXPECT_EQ(ilStatusBadIndex, n.removeParent(5));
    EXPECT_EQ(0, n.getMinIndex());
    EXPECT_EQ(1, n.getMaxIndex());
    EXPECT_EQ(&p1, n.getDirectParent(1));
    EXPECT_EQ(&n, p0.getChild(0));
    EXPECT_EQ(ilStatusOk, n.removeParent(&p0));
    EXPECT_EQ(0, p0.getNumChildren());
    EXPECT_EQ(ilStatusBadIndex, n.removeParent(&p0));
    // Emptying index 0 does not shift p1 down: it stays at index 1, now the lowest in use.
    EXPECT_EQ(1, n.getMinIndex());

    // Replacing an input tells the former parent.
    n.setParent(&p0, 1);
    EXPECT_EQ(0, p1.getNumChildren());
    EXPECT_EQ(1, p0.getNumChildren());
}

TEST(ilLinkStructure, DestroyingAParentLeavesChildrenWithoutInput)
{
    Node child;
    {
        Node parent;
        child.setParent(&parent, 0);
        // Clears the child, so the alteration seen below can only come from the parent's
        // destructor.
        child.getStatus();
    }
    EXPECT_EQ(nullptr, child.getParent(0));
    EXPECT_TRUE(child.anyAltered());
    EXPECT_EQ(0, child.getNumParents());
}

TEST(ilLinkEnable, DisabledNodesPassAnInputThrough)
{
    // Declared parents first, so destruction runs from related back to in0; a parent still holding
    // a related node would delete it, which must not happen to one on the stack.
    Node in0, in1, gate, child, related;
    gate.setParent(&in0, 0);
    gate.setParent(&in1, 1);
    child.setParent(&gate, 0);
    related.setParent(&gate, 0);
    related.setRelatedType(7, true);
    child.getStatus();
    related.getStatus();

    // Picks the input that stands in for the disabled gate: index 1, hence in1 rather than in0.
    gate.setDisabledIndex(1);
    gate.setEnabled(false);
    EXPECT_EQ(&in1, child.getParent(0));
    EXPECT_EQ(&gate, related.getParent(0));  // sees the node as it is
    EXPECT_TRUE(child.anyAltered());
    EXPECT_FALSE(related.anyAltered());

    child.getStatus();
    gate.setEnabled(true);
    EXPECT_EQ(&gate, child.getParent(0));
    EXPECT_TRUE(child.anyAltered());
    EXPECT_FALSE(related.anyAltered());
    EXPECT_FALSE(gate.anyAltered());  // the node itself stays up to date
}

TEST(ilLinkEnable, ACycleOfDisabledNodesEndsAtTheGuard)
{
    Node a, b;
    a.setParent(&b, 0);
    b.setParent(&a, 0);
    a.setEnabled(false);
    b.setEnabled(false);
    // With both nodes disabled, each lookup passes on to the other one; these calls have to return
    // all the same.
    EXPECT_EQ(ilStatusOk, a.setAltered(ilAlteredGeneral));
    EXPECT_EQ(nullptr, a.getParent(0));
    a.getStatus();
    // Takes the cycle apart before the destructors run.
    a.removeParent(0);
}

TEST(ilLinkRelated, HeldSiblingsAreDetachedNotDeleted)
{
    TestMemImage::destroyed = 0;
    TestMemImage parent(4, 4, 1);
    parent.setNumInputs(0);
    kr::TempReference<TestMemImage> held(new TestMemImage(2, 2, 1));
    held->setNumInputs(1);
    held->setInput(&parent, 0);
    held->setRelatedType(3, false);
    TestMemImage* loose = new TestMemImage(2, 2, 1);
    loose->setNumInputs(1);
    loose->setInput(&parent, 0);
    loose->setRelatedType(4, false);

    TestMemImage* next = new TestMemImage(2, 2, 1);
    next->setNumInputs(1);
    next->setInput(&parent, 0);
    next->setRelatedType(3, false);  // takes type 3 over from held
    EXPECT_EQ(0, TestMemImage::destroyed);
    EXPECT_EQ(nullptr, held->getInput(0));
    EXPECT_EQ(-1, held->getRelatedType());
    EXPECT_EQ(next, parent.getRelatedChild(3));

    next->setRelatedDelete(true);
    // The parent has to be altered for the read to reset it, and that reset lets next go; loose
    // lacks the delete mark and stays.
    parent.setAltered(ilAlteredGeneral);
    parent.getStatus();  // the reset lets go of next, nobody holds it
    EXPECT_EQ(1, TestMemImage::destroyed);
    EXPECT_EQ(loose, parent.getRelatedChild(4));
    held = nullptr;
    EXPECT_EQ(2, TestMemImage::destroyed);
    // loose dies with its parent.
}

TEST(ilLinkRelated, PlainRelatedNodesDieWithTheirParent)
{
    int deaths = 0;
    {
        Node parent;
        Node* r = new Node(&deaths);
        r->setParent(&parent, 0);
        r->setRelatedType(1, false);
    }
    EXPECT_EQ(1, deaths);
}

TEST(ilLinkCallback, LifeCycleEvents)
{
    g_events.clear();
    ilLink::setResetCallback(&record, nullptr);
    ilLink::setResetCallbackDefaultEnabled(3, false);
    {
        Node n;
        n.getStatus();
        n.setAltered(ilAlteredGeneral);
        // A second reset of n adds no event, which is why the third entry belongs to quiet.
        n.getStatus();
        Node quiet;
        quiet.getStatus();
        quiet.enableResetCallback(0);
    }
    // These settings belong to the class and would carry over into later tests.
    ilLink::setResetCallbackDefaultEnabled(0, false);
    ilLink::setResetCallback(nullptr, nullptr);
    ASSERT_GE(g_events.size(), 4u);
    EXPECT_EQ(105, g_events[0].code);
    EXPECT_EQ(97, g_events[1].code);
    EXPECT_EQ(105, g_events[2].code);  // the second node's first reset
    EXPECT_EQ(100, g_events[3].code);  // only the first node reports its end
    EXPECT_EQ(4u, g_events.size());
    EXPECT_EQ(nullptr, ilLink::getResetCallback());
}

TEST(ilLinkFlags, NotAllowedKindsAreRefused)
{
    Node n;
    EXPECT_EQ(ilStatusNotAllowed, n.setAltered(0x4000));
    EXPECT_TRUE(n.unalterable(0x4000));
    n.setAllowed(0x4000);
    EXPECT_EQ(ilStatusOk, n.setAltered(0x4000));
    EXPECT_TRUE(n.isSet(0x4000));
    n.getStatus();
    n.delayResetCheck();
    n.setAltered(ilAlteredGeneral);
    n.getStatus();
    EXPECT_EQ(1, n.resets);  // held
    // Runs the held reset at once, without another read.
    n.resumeResetCheck();
    EXPECT_EQ(2, n.resets);
}
