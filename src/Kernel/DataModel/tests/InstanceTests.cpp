// Groups shown through instances: binding and its refusals, instance
// levels, the update pass, and the application's propagation of changes
// up the levels.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/DocumentGroup.h"

using namespace epKernel;

namespace instancetest {

// Forwards changes to the application, as the kernel's own tracker does.
struct ForwardingTracker : ImodificationTracker {
    void groupModified(Group* g) override { Application::instance().groupModified(g); }
    void groupInstanceLevelChanged(Group* g, int old) override
    {
        Application::instance().groupInstanceLevelChanged(g, old);
    }
};

// A group whose changes the tests make directly.
class TestedGroup : public Group {
public:
    using Group::broadcastModification;
};

struct Propagation {
    Propagation()
    {
        kerneltest::kernelAddIn();
        previous = Group::getModificationTracker();
        Group::setModificationTracker(&tracker);
        document = Document::create(0);
    }
    ~Propagation()
    {
        Application::instance().enablePropagation(true);
        Group::setModificationTracker(previous);
    }
    kr::Reference<TestedGroup> group()
    {
        kr::Reference<TestedGroup> g(new TestedGroup());
        document->addEntity(kr::Reference<Entity>(g.get()), true);
        return g;
    }
    // A member instance of the owner showing the target.
    Instance* show(Group* owner, Group* target)
    {
        kr::Reference<Instance> i = Instance::create(owner, 0);
        EXPECT_TRUE(i);
        EXPECT_TRUE(i->setGroup(target));
        return i.get();
    }
    ForwardingTracker tracker;
    ImodificationTracker* previous = nullptr;
    kr::Reference<Document> document;
};

// A group that reports a further showing instance, whatever its level.
class AlsoShownBy : public TestedGroup {
public:
    Instance* extra = nullptr;
    int getAllInstancedBy(kr::vector<Instance*>& instances) const override
    {
        Group::getAllInstancedBy(instances);
        if (extra)
            instances.append(extra);
        return static_cast<int>(instances.size());
    }
};

std::vector<int> levels(const Group& g)
{
    kr::vector<Instance*> instances;
    g.getAllInstances(instances);
    std::vector<int> out;
    for (Instance* i : instances)
        out.push_back(i->getInstanceLevel());
    return out;
}

}  // namespace instancetest

using namespace instancetest;

TEST(Instances, BindingRegistersOnceAndRefusesCycles)
{
    Propagation p;
    kr::Reference<TestedGroup> a = p.group(), b = p.group(), c = p.group();
    kr::Reference<Instance> inA = Instance::create(a.get(), 0);
    EXPECT_FALSE(inA->isBound());
    EXPECT_TRUE(inA->setGroup(b.get()));
    EXPECT_TRUE(inA->setGroup(b.get()));  // already bound: nothing changes
    EXPECT_TRUE(b->isInstancedBy(inA.get()));
    kr::vector<Instance*> showing;
    EXPECT_EQ(b->getAllInstancedBy(showing), 1);
    EXPECT_TRUE(inA->isFullBound());
    EXPECT_EQ(a->getInstanceLevel(), 1);

    // b showing a would close a cycle: refused, b's instance keeps c.
    kr::Reference<Instance> inB = Instance::create(b.get(), 0);
    EXPECT_TRUE(inB->setGroup(c.get()));
    EXPECT_FALSE(inB->setGroup(a.get()));
    EXPECT_EQ(inB->getGroupIfBound(), c.get());
    EXPECT_TRUE(c->isInstancedBy(inB.get()));
    EXPECT_FALSE(a->isInstancedBy(inB.get()));
    // A group cannot show itself.
    kr::Reference<Instance> self = Instance::create(c.get(), 0);
    EXPECT_FALSE(self->setGroup(c.get()));
    EXPECT_FALSE(self->isBound());

    inA->unbind();
    EXPECT_FALSE(b->isInstancedBy(inA.get()));
    EXPECT_FALSE(inA->isFullBound());

    // Details not loaded: bound but not fully.
    kr::Reference<TestedGroup> summary = p.group();
    summary->setLoadStatus(Group::eSummaryOnly);
    EXPECT_TRUE(inA->setGroup(summary.get()));
    EXPECT_FALSE(inA->isFullBound());
}

TEST(Instances, LevelsOrderTheMemberInstances)
{
    Propagation p;
    kr::Reference<TestedGroup> l0 = p.group(), l1 = p.group(), l2 = p.group(), top = p.group();
    p.show(l1.get(), l0.get());
    p.show(l2.get(), l1.get());
    ASSERT_EQ(l1->getInstanceLevel(), 1);
    ASSERT_EQ(l2->getInstanceLevel(), 2);
    p.show(top.get(), l0.get());
    p.show(top.get(), l2.get());
    p.show(top.get(), l1.get());
    EXPECT_EQ(top->getInstanceLevel(), 3);
    EXPECT_EQ(levels(*top), (std::vector<int>{0, 1, 2}));

    // An unbound instance changes no level.
    kr::Reference<Instance> loose = Instance::create(top.get(), 0);
    EXPECT_EQ(top->getInstanceLevel(), 3);
    // Raising a shown group's level raises the levels above it.
    kr::Reference<TestedGroup> d0 = p.group(), d1 = p.group(), d2 = p.group(), d3 = p.group();
    p.show(d1.get(), d0.get());
    p.show(d2.get(), d1.get());
    p.show(d3.get(), d2.get());
    p.show(l0.get(), d3.get());  // l0 now shows a level-3 group
    EXPECT_EQ(l0->getInstanceLevel(), 4);
    EXPECT_EQ(l1->getInstanceLevel(), 5);
    EXPECT_EQ(top->getInstanceLevel(), 7);
}

TEST(Instances, UpdatePassTakesOverTheShownGroupsChanges)
{
    Propagation p;
    Application::instance().enablePropagation(false);
    kr::Reference<TestedGroup> shown = p.group(), owner = p.group();
    Instance* inst = p.show(owner.get(), shown.get());
    owner->update(UpdateContext());
    ASSERT_EQ(owner->getNeedsUpdate(), 0);

    kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
    shown->addEntity(kr::Reference<Entity>(e.get()), true);  // membership: type 4
    owner->syncNotificationRecord();
    EXPECT_TRUE(inst->wasModified(4));
    EXPECT_FALSE(inst->wasModified(0));
    EXPECT_EQ(owner->getNeedsUpdate(), 1);
    EXPECT_EQ(owner->getPendingChangeIndex(), -1);
    EXPECT_TRUE(static_cast<const krOS::Uuid&>(owner->getState().get(4)) ==
                static_cast<const krOS::Uuid&>(shown->getState().get(4) + owner->getRecord().get(4)));

    // The update clears the marks and the counts.
    owner->update(UpdateContext());
    EXPECT_FALSE(inst->anyModified());
    EXPECT_EQ(owner->getNeedsUpdate(), 0);
    EXPECT_FALSE(owner->isUpdating());

    // The application updates nothing while an update lock lives.
    shown->broadcastModification(0);
    owner->syncNotificationRecord();
    ASSERT_EQ(owner->getNeedsUpdate(), 1);
    {
        UpdateLock lock;
        Application::instance().updateGroup(owner.get());
        EXPECT_EQ(owner->getNeedsUpdate(), 1);
    }
    Application::instance().updateGroup(owner.get());
    EXPECT_EQ(owner->getNeedsUpdate(), 0);
}

TEST(Propagation, ChangesClimbTheLevelsWhenPropagationIsOn)
{
    Propagation p;
    Application& app = Application::instance();
    kr::Reference<TestedGroup> leaf = p.group(), left = p.group(), right = p.group(), top = p.group();
    Instance* viaLeft = p.show(left.get(), leaf.get());
    p.show(right.get(), leaf.get());
    Instance* viaTop = p.show(top.get(), left.get());
    top->update(UpdateContext());
    left->update(UpdateContext());
    right->update(UpdateContext());

    EXPECT_TRUE(app.enablePropagation(false));
    leaf->broadcastModification(0);
    std::vector<Group*> queued;
    EXPECT_EQ(app.getPendingGroups(1, queued), 2);
    EXPECT_EQ(queued, (std::vector<Group*>{left.get(), right.get()}));
    EXPECT_EQ(left->getPendingChangeIndex(), 0);
    EXPECT_EQ(right->getPendingChangeIndex(), 1);
    EXPECT_EQ(top->getNeedsUpdate(), 0);  // nothing moved

    EXPECT_FALSE(app.enablePropagation(true));
    EXPECT_EQ(app.getPendingGroups(1, queued), 0);
    EXPECT_EQ(left->getPendingChangeIndex(), -1);
    EXPECT_TRUE(viaLeft->wasModified(0));
    EXPECT_TRUE(viaTop->wasModified(0));  // reached the top through left
    EXPECT_EQ(top->getNeedsUpdate(), 1);
    EXPECT_EQ(right->getNeedsUpdate(), 1);
}

TEST(Propagation, QueuedGroupsFollowLevelChangesAndLeaveWithTheirLife)
{
    Propagation p;
    Application& app = Application::instance();
    kr::Reference<TestedGroup> leaf = p.group(), owner = p.group(), deeper = p.group(), other = p.group();
    p.show(owner.get(), leaf.get());
    p.show(deeper.get(), other.get());
    p.show(other.get(), p.group().get());  // deeper is at level 2
    app.enablePropagation(false);
    leaf->broadcastModification(0);
    std::vector<Group*> queued;
    ASSERT_EQ(app.getPendingGroups(1, queued), 1);

    // owner climbs to level 3 while queued: its entry moves along.
    p.show(owner.get(), deeper.get());
    ASSERT_EQ(owner->getInstanceLevel(), 3);
    EXPECT_EQ(app.getPendingGroups(1, queued), 1);
    EXPECT_EQ(queued[0], nullptr);
    EXPECT_EQ(app.getPendingGroups(3, queued), 1);
    EXPECT_EQ(queued[0], owner.get());

    // A queued group that goes leaves an empty slot, never a dangling one.
    kr::Reference<TestedGroup> doomed(new TestedGroup());
    kr::Reference<Instance> inDoomed = Instance::create(doomed.get(), 0);
    inDoomed->setGroup(leaf.get());
    leaf->broadcastModification(2);
    ASSERT_EQ(app.getPendingGroups(1, queued), 2);
    inDoomed = nullptr;
    doomed = nullptr;
    app.getPendingGroups(1, queued);
    EXPECT_EQ(queued[1], nullptr);
    EXPECT_FALSE(app.enablePropagation(true));
    EXPECT_EQ(owner->getPendingChangeIndex(), -1);
}

TEST(Propagation, AGroupQueuedBelowTheWorkedLevelIsNotLeftPending)
{
    Propagation p;
    Application& app = Application::instance();
    kr::Reference<TestedGroup> leaf = p.group();
    kr::Reference<AlsoShownBy> high(new AlsoShownBy());
    p.document->addEntity(kr::Reference<Entity>(high.get()), true);
    kr::Reference<TestedGroup> mid = p.group();
    p.show(mid.get(), leaf.get());
    p.show(high.get(), mid.get());  // level 2
    kr::Reference<TestedGroup> low = p.group();  // level 0
    kr::Reference<Instance> odd = Instance::create(low.get(), 0);
    high->extra = odd.get();  // high also reports being shown in low
    mid->update(UpdateContext());
    high->update(UpdateContext());

    leaf->broadcastModification(0);
    EXPECT_EQ(low->getPendingChangeIndex(), -1);
    std::vector<Group*> queued;
    EXPECT_EQ(app.getPendingGroups(0, queued), 0);
    high->extra = nullptr;
}
