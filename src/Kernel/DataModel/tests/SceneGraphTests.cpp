// The scene graph of a view: nodes that turn entity changes into dirty
// kinds and pass them up or down, views that build their leaves and visit
// only what is dirty at an update, scene instances for child occurrences,
// iteration, and the scene indexes of purposes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

using namespace epKernel;

namespace scenetest {

// Drives a view's scene graph by changing entities, instances and groups, then checks dirty flags,
// status bits and node lists before and after update(). The test node classes append a word to one
// shared log in preUpdate, so the log shows which nodes an update visited and in what order.
// TestView supplies the nodes through its allocate methods, and SceneFixture builds the small
// scene the tests start from. The log is static and outlives a test, so it has to be cleared
// before an update is measured.
std::vector<std::string>& updateLog()
{
    static std::vector<std::string> log;
    return log;
}

class TestLeaf : public SceneLeaf {
public:
    TestLeaf(Entity* e, SceneView* view, SceneView* root) : SceneLeaf(e, view, root) {}
    void preUpdate() override { updateLog().push_back("leaf"); }
    using SceneNode::modified;
};

class TestInstance : public SceneInstance {
public:
    TestInstance(Instance* i, SceneView* view, SceneView* root) : SceneInstance(i, view, root) {}
    void preUpdate() override { updateLog().push_back("instance"); }
};

// A view that makes the test classes for everything below it. Each node it allocates is handed
// getRootView(), so nested views and their leaves share the topmost view as root.
class TestView : public SceneView {
public:
    TestView(Occurrence* o, SceneInstance* parent, SceneView* root) : SceneView(o, parent, root) {}
    // Makes a topmost view: it has no parent instance and no root passed in, and getRootView()
    // then gives the view itself. Adding it to the occurrence also brings the views of child
    // occurrences into being, so nested() works before the first update.
    static kr::Reference<TestView> make(Occurrence* o, int index)
    {
        kr::Reference<TestView> v(new TestView(o, nullptr, nullptr));
        o->addSceneView(index, v.get());
        return v;
    }
    kr::Reference<SceneInstance> allocateInstance(Instance* i, SceneView* view) override
    {
        return kr::Reference<SceneInstance>(new TestInstance(i, view, getRootView()));
    }
    kr::Reference<SceneLeaf> allocateLeaf(Entity* e, SceneView* view) override
    {
        // An empty reference means no leaf for this entity; the update goes on with the other
        // members.
        if (refuse == e)
            return kr::Reference<SceneLeaf>();
        return kr::Reference<SceneLeaf>(new TestLeaf(e, view, getRootView()));
    }
    kr::Reference<SceneView> allocateView(Occurrence* o, SceneInstance* parent) override
    {
        kr::Reference<TestView> v(new TestView(o, parent, getRootView()));
        // Copied when the nested view is made. Setting refuse on the top view later does not reach
        // nested views that already exist.
        v->refuse = refuse;
        return kr::Reference<SceneView>(v.get());
    }
    void preUpdate() override { updateLog().push_back("view"); }
    void transactionStarted(int code) override { started.push_back(code); }
    using SceneNode::modified;
    using SceneView::fullReset;
    // Compared by address and not owned; null refuses nothing.
    Entity* refuse = nullptr;
    std::vector<int> started;
};

kr::Reference<kerneltest::TestEntity> member(Group* g)
{
    kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
    EXPECT_TRUE(g->addEntity(kr::Reference<Entity>(e.get()), true));
    return e;
}

// top holds a and c with an instance i of inner (which holds b) between.
struct SceneFixture {
    // The order matters. The members of top are added as a, i, c, and the tests rely on that
    // order. The view comes last, when the whole occurrence tree stands, and the log is cleared
    // after that so set-up leaves no entries.
    SceneFixture()
    {
        kerneltest::kernelAddIn();
        document = Document::create(0);
        top = Group::create(document.get(), 0);
        inner = Group::create(document.get(), 0);
        document->setDefaultGroup(top->getId());
        a = member(top.get());
        i = Instance::create(top.get(), 0);
        EXPECT_TRUE(i->setGroup(inner.get()));
        c = member(top.get());
        b = member(inner.get());
        root = Application::instance().createOccurrenceRoot(top.get());
        view = TestView::make(root.get(), 0);
        updateLog().clear();
    }
    // Runs before the members are released, so the active root is reset while root and view are
    // still held.
    ~SceneFixture() { resetActiveOccurrenceRoot(nullptr); }
    // Null when the instance has no occurrence under the root. Index 0 is the one the fixture's
    // view was added at, and nested views sit at the same index.
    SceneView* nested() const
    {
        Occurrence* o = root->getChild(i.get());
        return o ? o->getSceneView(0) : nullptr;
    }
    // Finds scene instances as well as leaves, since both give their entity; -1 if no node stands
    // for it. Callers check the result before passing it to getNode.
    int leafIndexOf(SceneView* v, Entity* e) const
    {
        for (int k = 0; k < v->getNumNodes(); ++k)
            if (v->getNode(k)->getEntityPtr() == e)
                return k;
        return -1;
    }

    kr::Reference<Document> document;
    kr::Reference<Group> top, inner;
    kr::Reference<kerneltest::TestEntity> a, b, c;
    kr::Reference<Instance> i;
    kr::Reference<OccurrenceRoot> root;
    // Declared last, so released first, ahead of the occurrence root, the groups and the document.
    kr::Reference<TestView> view;
};

// Lists all the flags that are set, so comparing the whole string also proves that no other flag
// is.
std::string names(SceneNode* n) { return dirtyFlagNames(n).asChar(); }

// A kind is a bit position, not a mask: a kind with value 3 gives 8.
int bitOf(SceneNode::EModification kind) { return 1 << kind; }

}  // namespace scenetest

using namespace scenetest;

TEST(SceneGraph, AFreshNodeIsNewAndCreatedAndNothingElse)
{
    SceneFixture f;
    EXPECT_EQ(names(f.view.get()), "ISDIRTY;eNewNode;eCreate;");
    EXPECT_EQ(f.view->getRootView(), f.view.get());
    SceneView* nested = f.nested();
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->getRootView(), f.view.get());
    EXPECT_EQ(nested->getSceneIndex(), 0);
    EXPECT_EQ(names(nested), "ISDIRTY;eNewNode;eCreate;");
}

TEST(SceneGraph, TheFirstUpdateBuildsLeavesInTheGroupsOrderAndCleansEverything)
{
    SceneFixture f;
    f.view->refuse = f.c.get();
    ASSERT_TRUE(f.view->update());
    // The scene instance was enrolled when the view was placed; leaves for
    // a (c refused) follow.
    ASSERT_EQ(f.view->getNumNodes(), 2);
    // The group's order is a, i, c, yet the instance comes first because it was enrolled before
    // any leaf was built.
    EXPECT_TRUE(f.view->getNode(0)->isSceneInstance());
    EXPECT_EQ(f.view->getNode(1)->getEntityPtr(), f.a.get());
    SceneView* nested = f.nested();
    ASSERT_EQ(nested->getNumNodes(), 1);
    EXPECT_EQ(nested->getNode(0)->getEntityPtr(), f.b.get());
    for (SceneNodeIterator it(f.view.get()); it.isValid(); it.next())
        EXPECT_FALSE(it.getSceneNode()->isDirty()) << names(it.getSceneNode());
    // A clean graph is not visited again.
    updateLog().clear();
    // Having nothing to do still counts as success: the result is true and the log stays empty.
    ASSERT_TRUE(f.view->update());
    EXPECT_TRUE(updateLog().empty());
}

TEST(SceneGraph, ChangesEnrolOnceAndClimbOnlyToTheFirstMarkedNode)
{
    SceneFixture f;
    f.view->update();
    SceneView* nested = f.nested();
    SceneNode* leafB = nested->getNode(0);
    SceneNode* sceneInstance = f.view->getNode(0);
    struct Sig : krRTB::SignalClient {
        int count = 0;
        void on(SceneView*) { ++count; }
    } sig;
    f.view->sigModified.connect(&sig, &Sig::on);
    f.b->modified(Entity::eShape);
    f.b->modified(Entity::eShape);
    // The leaf carries the change itself, while the nodes above it carry the matching kind for a
    // child, up to the top view.
    EXPECT_EQ(names(leafB), "ISDIRTY;eShape;");
    EXPECT_EQ(names(nested), "ISDIRTY;eShapeOfChild;");
    EXPECT_EQ(names(sceneInstance), "ISDIRTY;eShapeOfChild;");
    EXPECT_EQ(names(f.view.get()), "ISDIRTY;eShapeOfChild;");
    // The second change finds its path already marked and stops, so the view signals once for the
    // two.
    EXPECT_EQ(sig.count, 1);
    updateLog().clear();
    // The log reads top view, scene instance of i, nested view, leaf of b.
    f.view->update();
    // Only the dirty path is visited; the leaf of a is not.
    EXPECT_EQ(updateLog(), (std::vector<std::string>{"view", "instance", "view", "leaf"}));
    // Kinds that change nothing.
    f.b->modified(Entity::eChildValue);
    // The update has just cleaned the leaf, so a flag here could come only from this call.
    EXPECT_FALSE(leafB->isDirty());
}

TEST(SceneGraph, TransformsGoDownEverywhereAndParentTransformsNeverClimb)
{
    SceneFixture f;
    f.view->update();
    SceneView* nested = f.nested();
    f.top->announce(Entity::eTransform);
    EXPECT_TRUE(f.view->areDirtyFlagsSet(bitOf(SceneNode::eTransform)));
    for (int k = 0; k < f.view->getNumNodes(); ++k)
        EXPECT_TRUE(f.view->getNode(k)->areDirtyFlagsSet(bitOf(SceneNode::eTransformOfParent)));
    // The change passes through the scene instance into the nested view and on to its leaf.
    EXPECT_TRUE(nested->areDirtyFlagsSet(bitOf(SceneNode::eTransformOfParent)));
    EXPECT_TRUE(nested->getNode(0)->areDirtyFlagsSet(bitOf(SceneNode::eTransformOfParent)));
    // Cleans the graph, so that the exact flag strings below hold nothing left over from the first
    // transform.
    f.view->update();

    // The shown group moving inside its own view climbs as a child transform.
    f.inner->announce(Entity::eTransform);
    EXPECT_EQ(names(nested), "ISDIRTY;eTransform;");
    EXPECT_EQ(names(f.view->getNode(0)), "ISDIRTY;eTransformOfChild;");
    EXPECT_EQ(names(f.view.get()), "ISDIRTY;eTransformOfChild;");
    f.view->update();
    // A parent transform received below stops there.
    static_cast<TestView*>(nested)->modified(SceneNode::eTransformOfParent);
    // The nested view passes this kind down to its leaf, but the scene instance above it stays
    // clean.
    EXPECT_FALSE(f.view->getNode(0)->isDirty());
    EXPECT_TRUE(nested->getNode(0)->areDirtyFlagsSet(bitOf(SceneNode::eTransformOfParent)));
}

TEST(SceneGraph, VisibilityAndSuppressionReachTheStatusBitsAndTheView)
{
    SceneFixture f;
    // Set before the first update, so the check below does not rest on the entity's default.
    f.a->setVisible(true);
    f.view->update();
    const int ia = f.leafIndexOf(f.view.get(), f.a.get());
    ASSERT_GE(ia, 0);
    SceneNode* leafA = f.view->getNode(ia);
    EXPECT_TRUE(leafA->isVisible());
    f.a->setVisible(false);
    // The status bit follows at once, with no update between; the dirty flags record that the view
    // still has work to do.
    EXPECT_FALSE(leafA->isVisible());
    EXPECT_TRUE(leafA->areDirtyFlagsSet(bitOf(SceneNode::eVisibility)));
    EXPECT_TRUE(f.view->areDirtyFlagsSet(bitOf(SceneNode::eVisibilityOfGroupMember)));
    f.view->update();

    // An instance's suppression reaches the whole subgraph below it.
    SceneNode* leafB = f.nested()->getNode(0);
    // A single call on the instance marks three levels: its scene instance, the view below it and
    // that view's leaf.
    f.i->setSuppressed(true);
    EXPECT_TRUE(f.view->getNode(0)->isSuppressed());
    EXPECT_TRUE(f.nested()->isSuppressed());
    EXPECT_TRUE(leafB->isSuppressed());
}

TEST(SceneGraph, AnUnboundInstanceMarksItsSceneInstanceDeleted)
{
    SceneFixture f;
    f.view->update();
    SceneNode* sceneInstance = f.view->getNode(0);
    f.i->unbind();
    // The node is marked and still readable here; the update further down takes it out of the
    // list, and the pointer is not used after that.
    EXPECT_TRUE(sceneInstance->isDeleted());
    EXPECT_TRUE(f.view->areDirtyFlagsSet(bitOf(SceneNode::eDeleteOfChild)));
    EXPECT_TRUE(f.view->areDirtyFlagsSet(bitOf(SceneNode::eMembershipOfChild)));
    // A deleted node ignores its entity from now on.
    const std::string before = names(sceneInstance);
    // The entity still sends its modification, but the set of flags stays exactly as it was.
    f.i->modified(Entity::eAppearance);
    EXPECT_EQ(names(sceneInstance), before);
    f.view->update();
    EXPECT_EQ(f.leafIndexOf(f.view.get(), f.i.get()), -1);
}

TEST(SceneGraph, MembersComeAndGoAtTheNextUpdateKeepingTheOrder)
{
    SceneFixture f;
    f.view->update();
    ASSERT_EQ(f.view->getNumNodes(), 3);
    // A new member gets one leaf at the next update, not a second one.
    kr::Reference<kerneltest::TestEntity> d = member(f.top.get());
    // member() has already added d, so this is a second announcement of the same arrival: 4 nodes
    // are expected, not 5.
    f.top->announce(Entity::eMembership, d.get());
    f.view->update();
    ASSERT_EQ(f.view->getNumNodes(), 4);
    // The nodes were i, a, c; the newcomer goes to the end.
    EXPECT_EQ(f.view->getNode(3)->getEntityPtr(), d.get());

    // A removed member stays reachable until the update.
    const int ia = f.leafIndexOf(f.view.get(), f.a.get());
    SceneNode* leafA = f.view->getNode(ia);
    EXPECT_TRUE(f.top->removeEntity(f.a.get()));
    EXPECT_TRUE(leafA->isDeleted());
    EXPECT_EQ(f.view->getNumNodes(), 4);
    // Records the order without a, here i, c, d, to show that the update closes the gap and moves
    // nothing else.
    std::vector<Entity*> before;
    for (int k = 0; k < f.view->getNumNodes(); ++k)
        if (k != ia)
            before.push_back(f.view->getNode(k)->getEntityPtr());
    f.view->update();
    ASSERT_EQ(f.view->getNumNodes(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(f.view->getNode(k)->getEntityPtr(), before[k]);

    // Made and removed between two updates: never among the nodes.
    kr::Reference<kerneltest::TestEntity> e = member(f.top.get());
    // e joins and leaves with no update between, so the next update must not give it a leaf. The
    // reference e keeps the entity alive for the lookup below.
    EXPECT_TRUE(f.top->removeEntity(e.get()));
    f.view->update();
    EXPECT_EQ(f.leafIndexOf(f.view.get(), e.get()), -1);
    EXPECT_EQ(f.view->getNumNodes(), 3);
}

TEST(SceneGraph, AnUpdateUnderAnUpdateLockTouchesNothingAndANestedViewUpdatesFromTheRoot)
{
    SceneFixture f;
    {
        // Held to the end of this block. Meanwhile update() returns false and builds no leaves.
        UpdateLock lock;
        EXPECT_FALSE(f.view->update());
        EXPECT_EQ(f.view->getNumNodes(), 0);
        EXPECT_TRUE(updateLog().empty());
    }
    // Called on the nested view, yet the top view gets its three nodes and ends up clean.
    EXPECT_TRUE(f.nested()->update());
    EXPECT_EQ(f.view->getNumNodes(), 3);
    EXPECT_FALSE(f.view->isDirty());
}

TEST(SceneGraph, InstancesArrivingAndLeavingFollowTheOccurrenceTree)
{
    SceneFixture f;
    f.view->update();
    kr::Reference<Instance> j = Instance::create(f.top.get(), 0);
    EXPECT_TRUE(j->setGroup(f.inner.get()));
    // The occurrence and its view exist as soon as the instance shows a group; the node in the top
    // view is looked up after an update.
    Occurrence* oj = f.root->getChild(j.get());
    ASSERT_TRUE(oj);
    SceneView* second = oj->getSceneView(0);
    ASSERT_TRUE(second);
    f.view->update();
    const int ij = f.leafIndexOf(f.view.get(), j.get());
    ASSERT_GE(ij, 0);
    ASSERT_TRUE(f.view->getNode(ij)->isSceneInstance());
    // inner is now shown twice, and each instance has a view of its own: this one leads to the
    // view found through j's occurrence.
    EXPECT_EQ(static_cast<SceneInstance*>(f.view->getNode(ij))->getTarget(), second);
    EXPECT_EQ(second->getNumNodes(), 1);

    EXPECT_TRUE(f.top->removeEntity(j.get()));
    // The occurrence goes with the removal itself, while the node is checked after the next
    // update.
    EXPECT_EQ(f.root->getChild(j.get()), nullptr);
    f.view->update();
    EXPECT_EQ(f.leafIndexOf(f.view.get(), j.get()), -1);
}

TEST(SceneGraph, IterationIsDepthFirstAndPruneSkipsBelow)
{
    SceneFixture f;
    f.view->update();
    // Nodes of the top view are [i, a, c]; i's view holds b.
    SceneNode* si = f.view->getNode(0);
    SceneView* w = f.nested();
    std::vector<SceneNode*> all, pruned;
    for (SceneNodeIterator it(f.view.get()); it.isValid(); it.next())
        all.push_back(it.getSceneNode());
    // A node comes before what lies below it: view, instance, nested view, leaf of b, then the
    // leaves of a and c.
    const std::vector<SceneNode*> expected = {f.view.get(), si, w, w->getNode(0), f.view->getNode(1), f.view->getNode(2)};
    EXPECT_EQ(all, expected);
    for (SceneNodeIterator it(f.view.get()); it.isValid(); it.next()) {
        pruned.push_back(it.getSceneNode());
        // Pruned before next() is called: the nested view and the leaf of b are skipped, leaving 4
        // of the 6 nodes.
        if (it.getSceneNode() == si)
            it.prune();
    }
    EXPECT_EQ(pruned, (std::vector<SceneNode*>{f.view.get(), si, f.view->getNode(1), f.view->getNode(2)}));

    std::vector<SceneNode*> leaves;
    for (SceneLeafIterator it(f.view.get()); it.isValid(); it.next())
        leaves.push_back(it.getSceneLeaf());
    // Views and the scene instance are passed over, but the walk still goes through them to reach
    // b first.
    EXPECT_EQ(leaves, (std::vector<SceneNode*>{w->getNode(0), f.view->getNode(1), f.view->getNode(2)}));
    EXPECT_FALSE(SceneNodeIterator(nullptr).isValid());
}

TEST(SceneGraph, SceneIndexesByPurpose)
{
    SceneViewManager& m = SceneViewManager::getInstance();
    const int first = m.allocateIndex("scenetest first");
    const int second = m.allocateIndex("scenetest second");
    // The manager is shared by the whole process, so the indexes are compared with each other and
    // not with fixed numbers.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(m.allocateIndex("scenetest first"), first);
    EXPECT_EQ(m.findIndex("scenetest never"), -1);
    EXPECT_STREQ(m.getPurpose(second), "scenetest second");
    // second was the last index given out, so the one after it has no purpose; neither has a
    // negative index.
    EXPECT_EQ(m.getPurpose(second + 1), nullptr);
    EXPECT_EQ(m.getPurpose(-1), nullptr);
}

TEST(SceneGraph, OccurrencesHoldViewsByIndexAndTellThemOfResetsAndTransactions)
{
    SceneFixture f;
    kr::Reference<TestView> only(new TestView(f.root.get(), nullptr, nullptr));
    kr::Reference<OccurrenceRoot> other = Application::instance().createOccurrenceRoot(f.inner.get());
    other->addSceneView(3, only.get());
    kr::vector<SceneView*> views;
    // Adding at index 3 makes the list 4 long, with empty places below it. Asking past the end
    // gives null.
    EXPECT_EQ(other->getSceneViews(views), 4);
    EXPECT_EQ(views[0], nullptr);
    EXPECT_EQ(views[2], nullptr);
    EXPECT_EQ(other->getSceneView(3), only.get());
    EXPECT_EQ(other->getSceneView(4), nullptr);
    testing::internal::CaptureStdout();
    other->fullReset();
    // The view sits at index 3 but the message says 1, so that number is not the scene index.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Occurrence: fullReset on view 1\n");

    // A view of the root hears the manager's transactions.
    Transaction* t = startTransaction(f.root.get(), krString::intern_dynamic(krString::IString("t", krString::UTF8Encoding)));
    EXPECT_FALSE(f.view->started.empty());
    // Closes the transaction opened above, so that none is left open when the fixture is torn
    // down.
    endTransaction(f.root.get(), t);
}

TEST(SceneGraph, AResetViewDropsItsNodesAndARestartBuildsThemAnew)
{
    SceneFixture f;
    f.view->update();
    ASSERT_EQ(f.view->getNumNodes(), 3);
    testing::internal::CaptureStdout();
    f.root->fullReset();
    // The text is thrown away, but the call is needed: gtest allows one capture of stdout at a
    // time, and another starts below.
    testing::internal::GetCapturedStdout();
    // The reset marks the nodes and leaves them in the list, so all three can still be read by
    // index.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(f.view->getNode(k)->isDeleted());
    testing::internal::CaptureStdout();
    f.root->fullRestart();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Occurrence: fullRestart on view 1\n");
    // The restart makes the view count as created again, and the update after it rebuilds the
    // leaves.
    EXPECT_TRUE(f.view->isCreated());
    f.view->update();
    // The leaves of a and c again (the scene instance came from the tree).
    EXPECT_GE(f.leafIndexOf(f.view.get(), f.a.get()), 0);
    // Presence is checked, not position.
    EXPECT_GE(f.leafIndexOf(f.view.get(), f.c.get()), 0);
}
