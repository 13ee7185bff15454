// Occurrence trees of views: one occurrence per path of instances, the
// placement accumulated along each path, the tree following instances
// that come and go, and views related through the groups they share.
#include <gtest/gtest.h>

#include <vector>

#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Transformation.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

using namespace epKernel;

namespace occurrencetest {

// An instance placed by a translation of its own.
class PlacedInstance : public Instance {
public:
    explicit PlacedInstance(double dx, double dy) : m_dx(dx), m_dy(dy) {}
    bool isTransformed() const override { return true; }
    void applyTransform(const Transformation* parent, Transformation* out) const override
    {
        krLinear::AffineMatrix m(1.0);
        if (parent)
            m = parent->getTransform();
        double* p = m;
        p[9] += m_dx;
        p[10] += m_dy;
        out->setTransform(m);
    }
    void moveTo(double dx, double dy)
    {
        m_dx = dx;
        m_dy = dy;
        modified(eTransform);
    }

private:
    double m_dx, m_dy;
};

PlacedInstance* place(Group* owner, Group* shown, double dx, double dy)
{
    kr::Reference<PlacedInstance> i(new PlacedInstance(dx, dy));
    EXPECT_TRUE(owner->addEntity(kr::Reference<Entity>(i.get()), true));
    EXPECT_TRUE(i->setGroup(shown));
    return i.get();
}

Instance* show(Group* owner, Group* shown)
{
    kr::Reference<Instance> i = Instance::create(owner, 0);
    EXPECT_TRUE(i->setGroup(shown));
    return i.get();
}

std::pair<double, double> offset(Occurrence* o)
{
    const double* p = o->getTransformation().getTransform();
    return {p[9], p[10]};
}

// top shows shared twice (at 1 and 10 along x); shared shows leaf at 100
// along y.
struct Scene {
    Scene()
    {
        kerneltest::kernelAddIn();
        document = Document::create(0);
        top = Group::create(document.get(), 0);
        shared = Group::create(document.get(), 0);
        leaf = Group::create(document.get(), 0);
        document->setDefaultGroup(top->getId());
        first = place(top.get(), shared.get(), 1, 0);
        second = place(top.get(), shared.get(), 10, 0);
        inner = place(shared.get(), leaf.get(), 0, 100);
    }
    kr::Reference<Document> document;
    kr::Reference<Group> top, shared, leaf;
    PlacedInstance* first;
    PlacedInstance* second;
    PlacedInstance* inner;
};

class TestEntityForPath : public kerneltest::TestEntity {};

int childCount(Occurrence* o)
{
    kr::vector<Occurrence*> children;
    return o->getChildren(children);
}

}  // namespace occurrencetest

using namespace occurrencetest;

TEST(Occurrences, OneGroupShownTwiceGivesTwoSubtreesWithTheirOwnPlacements)
{
    Scene s;
    kr::Reference<OccurrenceRoot> root = Application::instance().createOccurrenceRoot(s.top.get());
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getGroup(), s.top.get());
    ASSERT_EQ(childCount(root.get()), 2);
    Occurrence* viaFirst = root->getChild(s.first);
    Occurrence* viaSecond = root->getChild(s.second);
    ASSERT_TRUE(viaFirst && viaSecond);
    Occurrence* leafOne = viaFirst->getChild(s.inner);
    Occurrence* leafTwo = viaSecond->getChild(s.inner);
    ASSERT_TRUE(leafOne && leafTwo && leafOne != leafTwo);
    EXPECT_EQ(offset(leafOne), std::make_pair(1.0, 100.0));
    EXPECT_EQ(offset(leafTwo), std::make_pair(10.0, 100.0));
    EXPECT_EQ(root->findDescendant(s.inner), leafOne);  // depth first
    EXPECT_EQ(leafTwo->getOccurrenceRoot(), root.get());

    kr::vector<uint64_t> path;
    EXPECT_EQ(leafTwo->getInstancePath(path), 3);
    EXPECT_EQ(path[1], s.second->getId());
    EXPECT_EQ(root->getOccurrence(path), leafTwo);
    path[1] = 12345;
    EXPECT_EQ(root->getOccurrence(path), nullptr);

    // A new instance in the shared group appears under both paths.
    Instance* added = show(s.shared.get(), Group::create(s.document.get(), 0).get());
    EXPECT_NE(viaFirst->getChild(added), nullptr);
    EXPECT_NE(viaSecond->getChild(added), nullptr);

    // Removing one instance removes exactly its subtree.
    kr::Reference<Instance> keep(s.first);
    ASSERT_TRUE(s.top->removeEntity(s.first));
    EXPECT_EQ(childCount(root.get()), 1);
    EXPECT_EQ(root->getChild(s.first), nullptr);
    EXPECT_EQ(root->getChild(s.second), viaSecond);
    EXPECT_EQ(viaSecond->getChild(s.inner), leafTwo);
}

TEST(Occurrences, PlacementsFollowChangesAlongThePath)
{
    Scene s;
    // An unplaced level between two placed ones shares its parent's
    // placement; a change above must still reach the placed one below.
    kr::Reference<Group> middle = Group::create(s.document.get(), 0);
    PlacedInstance* toLeaf = place(middle.get(), s.leaf.get(), 0, 7);
    Instance* toMiddle = show(s.shared.get(), middle.get());
    kr::Reference<OccurrenceRoot> root = Application::instance().createOccurrenceRoot(s.top.get());
    Occurrence* viaFirst = root->getChild(s.first);
    Occurrence* mid = viaFirst->getChild(toMiddle);
    ASSERT_NE(mid, nullptr);
    Occurrence* below = mid->getChild(toLeaf);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(offset(mid), std::make_pair(1.0, 0.0));
    EXPECT_EQ(offset(below), std::make_pair(1.0, 7.0));
    EXPECT_EQ(offset(viaFirst->getChild(s.inner)), std::make_pair(1.0, 100.0));

    s.first->moveTo(5, 0);
    EXPECT_EQ(offset(below), std::make_pair(5.0, 7.0));
    EXPECT_EQ(offset(mid), std::make_pair(5.0, 0.0));
    EXPECT_EQ(offset(viaFirst->getChild(s.inner)), std::make_pair(5.0, 100.0));
    toLeaf->moveTo(0, 9);
    EXPECT_EQ(offset(below), std::make_pair(5.0, 9.0));
    // The other path is untouched.
    EXPECT_EQ(offset(root->getChild(s.second)->getChild(toMiddle)->getChild(toLeaf)), std::make_pair(10.0, 9.0));
}

TEST(Occurrences, ViewsSharingGroupsAreRelatedWhileTheyShareOne)
{
    Scene s;
    Application& app = Application::instance();
    kr::Reference<OccurrenceRoot> a = app.createOccurrenceRoot(s.top.get());
    kr::Reference<OccurrenceRoot> b = app.createOccurrenceRoot(s.shared.get());
    OccurrenceRoot* lower = std::less<OccurrenceRoot*>()(a.get(), b.get()) ? a.get() : b.get();
    OccurrenceRoot* higher = lower == a.get() ? b.get() : a.get();
    kr::vector<OccurrenceRootCounter*> related;
    ASSERT_EQ(lower->getRelatedOccRootCounters().getOccRootCounters(related), 1);
    EXPECT_EQ(related[0]->getOccRoot(), higher);
    EXPECT_EQ(related[0]->getRefCount(), 2);  // shared and leaf
    EXPECT_EQ(higher->getRelatedOccRootCounters().size(), 0);

    b = nullptr;
    EXPECT_EQ(a->getRelatedOccRootCounters().size(), 0);
}

TEST(Occurrences, RootCountersKeepDescendingAddressesOneCounterPerRoot)
{
    kerneltest::kernelAddIn();
    std::vector<kr::Reference<OccurrenceRoot>> roots;
    for (int i = 0; i < 3; ++i)
        roots.push_back(OccurrenceRoot::create(nullptr));
    OccurrenceRootCounters counters;
    for (auto& r : roots)
        EXPECT_TRUE(counters.add(r.get()));
    EXPECT_FALSE(counters.add(roots[1].get()));
    kr::vector<OccurrenceRootCounter*> list;
    ASSERT_EQ(counters.getOccRootCounters(list), 3);
    EXPECT_TRUE(std::less<OccurrenceRoot*>()(list[1]->getOccRoot(), list[0]->getOccRoot()));
    EXPECT_TRUE(std::less<OccurrenceRoot*>()(list[2]->getOccRoot(), list[1]->getOccRoot()));
    EXPECT_FALSE(counters.remove(roots[1].get()));  // counted twice
    EXPECT_TRUE(counters.remove(roots[1].get()));
    EXPECT_EQ(counters.size(), 2);
    kr::Reference<OccurrenceRoot> stranger = OccurrenceRoot::create(nullptr);
    EXPECT_FALSE(counters.remove(stranger.get()));
    resetActiveOccurrenceRoot(nullptr);
}

TEST(Occurrences, ReferencesAlongAPathFollowTheViewsTree)
{
    Scene s;
    kr::Reference<TestEntityForPath> target(new TestEntityForPath());
    s.leaf->addEntity(kr::Reference<Entity>(target.get()), true);
    kr::Reference<OccurrenceRoot> root = Application::instance().createOccurrenceRoot(s.top.get());
    Occurrence* viaFirst = root->getChild(s.first);
    Occurrence* leafOcc = viaFirst->getChild(s.inner);
    ASSERT_TRUE(viaFirst && leafOcc);

    // From the top group's occurrence down to the leaf group's.
    XGroupBase ref(root.get(), leafOcc, target.get(), nullptr);
    ASSERT_NE(ref.getKey(), nullptr);
    EXPECT_EQ(ref.getKey()->getEntity(), target.get());
    EXPECT_EQ(ref.getKey()->getRootGroup(), s.top.get());
    EXPECT_EQ(ref.getKey()->getParent()->getInstance(), s.inner);
    kr::Reference<InstanceKeyNode> path = s.top->createInstancePath(root.get(), root.get());
    EXPECT_EQ(path.get(), s.top->getInstanceKeyNode());

    // The path's instance leaves the tree: the reference loses its target.
    kr::Reference<Instance> keep(s.first);
    s.top->removeEntity(s.first);
    EXPECT_EQ(ref.getKey()->getEntity(), nullptr);
    EXPECT_TRUE(ref.getKey()->getWasOnceActive());
}

TEST(Occurrences, TheActiveOccurrenceAndTheRootsSignals)
{
    Scene s;
    kr::Reference<OccurrenceRoot> root = Application::instance().createOccurrenceRoot(s.top.get());
    struct Heard : krRTB::SignalClient {
        int changes = 0;
        std::vector<bool> binds;
        void onActive(Occurrence*, Occurrence*) { ++changes; }
        void onBind(OccurrenceRoot*, bool bound) { binds.push_back(bound); }
    } heard;
    root->sigActiveOccurrenceChanged.connect(&heard, &Heard::onActive);
    root->sigRootGroupBind.connect(&heard, &Heard::onBind);

    Occurrence* viaSecond = root->getChild(s.second);
    root->setActiveOccurrence(viaSecond);
    root->setActiveOccurrence(viaSecond);  // already active: no signal
    EXPECT_EQ(heard.changes, 1);
    kr::Reference<OccurrenceRoot> other = Application::instance().createOccurrenceRoot(s.top.get());
    root->setActiveOccurrence(other->getChild(s.first));  // another view's
    EXPECT_EQ(root->getActiveOccurrence(), viaSecond);
    EXPECT_EQ(root->getDocument().getEntity(), s.document.get());
    EXPECT_TRUE(root->getDocument().isDocument());

    // The active occurrence goes with its instance; the view keeps no
    // dangling pointer to it.
    kr::Reference<Instance> keep(s.second);
    s.top->removeEntity(s.second);
    EXPECT_EQ(root->getActiveOccurrence(), nullptr);

    // Rebinding the root's instance tells the view: unbound, then bound.
    ASSERT_TRUE(root->getInstance()->setGroup(s.shared.get()));
    EXPECT_EQ(heard.binds, (std::vector<bool>{false, true}));
    EXPECT_NE(root->getChild(s.inner), nullptr);  // the tree follows the new group
}

namespace occurrencetest {

// The views related to the root, on either side of the address order.
int relatedCount(OccurrenceRoot* root, OccurrenceRoot* other)
{
    OccurrenceRoot* lower = std::less<OccurrenceRoot*>()(root, other) ? root : other;
    OccurrenceRoot* higher = lower == root ? other : root;
    kr::vector<OccurrenceRootCounter*> related;
    lower->getRelatedOccRootCounters().getOccRootCounters(related);
    for (OccurrenceRootCounter* c : related)
        if (c->getOccRoot() == higher)
            return c->getRefCount();
    return 0;
}

}  // namespace occurrencetest

// A view that goes leaves no group naming it, however its tree came apart
// before: the groups a later view shares with it name only live views (a
// dead one read there is a use after free).
TEST(Occurrences, AViewThatGoesLeavesNoGroupNamingIt)
{
    struct Case {
        const char* what;
        // Takes the first view apart before it goes; returns what it holds.
        kr::Reference<Occurrence> (*before)(Scene&, OccurrenceRoot*);
    };
    const Case cases[] = {
        {"an occurrence held past its view",
         [](Scene& s, OccurrenceRoot* root) { return kr::Reference<Occurrence>(root->getChild(s.first)); }},
        {"the view's instance shown another group",
         [](Scene& s, OccurrenceRoot* root) {
             EXPECT_TRUE(root->getInstance()->setGroup(s.leaf.get()));
             return kr::Reference<Occurrence>();
         }},
        {"an instance in the tree shown another group",
         [](Scene& s, OccurrenceRoot*) {
             EXPECT_TRUE(s.first->setGroup(s.leaf.get()));
             return kr::Reference<Occurrence>();
         }},
        {"an instance in the tree unbound",
         [](Scene& s, OccurrenceRoot*) {
             EXPECT_TRUE(s.inner->setGroup(nullptr));
             return kr::Reference<Occurrence>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        Application& app = Application::instance();
        kr::Reference<OccurrenceRoot> first = app.createOccurrenceRoot(s.top.get());
        kr::Reference<Occurrence> held = c.before(s, first.get());
        first = nullptr;
        for (Group* g : {s.top.get(), s.shared.get(), s.leaf.get()}) {
            kr::Reference<OccurrenceRoot> a = app.createOccurrenceRoot(g);
            kr::Reference<OccurrenceRoot> b = app.createOccurrenceRoot(g);
            EXPECT_GE(relatedCount(a.get(), b.get()), 1);
        }
        held = nullptr;
        resetActiveOccurrenceRoot(nullptr);
    }
}

// A view whose instance comes to show another group shares that group with
// the other views of it, and no longer the one it showed.
TEST(Occurrences, AViewShownAnotherGroupIsRelatedThroughTheNewOne)
{
    Scene s;
    Application& app = Application::instance();
    kr::Reference<OccurrenceRoot> view = app.createOccurrenceRoot(s.top.get());
    kr::Reference<OccurrenceRoot> onLeaf = app.createOccurrenceRoot(s.leaf.get());
    kr::Reference<OccurrenceRoot> onTop = app.createOccurrenceRoot(s.top.get());
    ASSERT_EQ(relatedCount(view.get(), onTop.get()), 3);  // top, shared, leaf
    ASSERT_EQ(relatedCount(view.get(), onLeaf.get()), 1);

    ASSERT_TRUE(view->getInstance()->setGroup(s.leaf.get()));
    EXPECT_EQ(relatedCount(view.get(), onLeaf.get()), 1);
    EXPECT_EQ(relatedCount(view.get(), onTop.get()), 1);  // leaf alone now
    onLeaf = nullptr;
    onTop = nullptr;
    view = nullptr;
    resetActiveOccurrenceRoot(nullptr);
}
