// Groups shown through instances: binding and its refusals, instance
// levels, the update pass, and the application's propagation of changes
// up the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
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

// Every change draws a stamp: each one is valid, new (no repeats across
// draws or threads) and keeps the layout of a random identifier.
TEST(Instances, StampsAreFreshRandomIdentifiers)
{
    auto draw = [](std::vector<krOS::Uuid>& out, int count) {
        for (int k = 0; k < count; ++k) {
            NotificationField f;
            f.touch();
            out.push_back(f);
        }
    };
    std::vector<krOS::Uuid> here, there;
    draw(here, 2000);
    std::thread other([&] { draw(there, 2000); });
    other.join();
    std::set<krOS::Uuid> all(here.begin(), here.end());
    all.insert(there.begin(), there.end());
    EXPECT_EQ(all.size(), here.size() + there.size());
    for (const krOS::Uuid& u : all) {
        ASSERT_TRUE(u.valid());
        EXPECT_EQ((u.get()[1] >> 28) & 0xFu, 4u);  // version 4
        EXPECT_EQ((u.get()[2] >> 6) & 0x3u, 2u);  // the standard variant
    }
}

// A forked child seeds its own stamps: it must not hand out the stamps its
// parent draws next.
TEST(Instances, AForkedChildDrawsStampsOfItsOwn)
{
    NotificationField first;
    first.touch();  // the generator is seeded
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsigned int words[16] = {};
        for (int k = 0; k < 4; ++k) {
            NotificationField f;
            f.touch();
            f.get(words + 4 * k);
        }
        const ssize_t n = ::write(fds[1], words, sizeof words);
        ::_exit(n == static_cast<ssize_t>(sizeof words) ? 0 : 1);
    }
    ::close(fds[1]);
    unsigned int childWords[16] = {};
    ASSERT_EQ(::read(fds[0], childWords, sizeof childWords), static_cast<ssize_t>(sizeof childWords));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<krOS::Uuid> parent;
    for (int k = 0; k < 4; ++k) {
        NotificationField f;
        f.touch();
        parent.insert(f);
    }
    for (int k = 0; k < 4; ++k) {
        krOS::Uuid child;
        ASSERT_TRUE(child.set(childWords + 4 * k));
        EXPECT_TRUE(child.valid());
        EXPECT_EQ(parent.count(child), 0u) << k;
    }
}

// Synchronising looks only at the types a record lists as set, so that
// list must follow every edit of the record.
TEST(Instances, RecordsListTheirSetTypesThroughEveryEdit)
{
    auto listed = [](const NotificationRecord& r) {
        unsigned int bits = 0;
        for (int t = 0; t < 8; ++t)
            if (r.isSet(t))
                bits |= 1u << t;
        return std::make_pair(r.setTypes(), bits);
    };
    NotificationRecord r;
    EXPECT_EQ(r.setTypes(), 0u);
    r.touch(3);
    r.touch(0);
    r.touch(7);
    r.unSet(3);
    EXPECT_EQ(r.setTypes(), 0x81u);
    EXPECT_EQ(listed(r).first, listed(r).second);
    NotificationRecord copy(r);
    EXPECT_EQ(copy.setTypes(), 0x81u);
    NotificationRecord assigned;
    assigned.touch(5);
    assigned = r;
    EXPECT_EQ(assigned.setTypes(), 0x81u);
    EXPECT_TRUE(assigned == r);
    r.clear();
    EXPECT_EQ(r.setTypes(), 0u);
    r.set(9, NotificationField());  // no such type: nothing listed
    EXPECT_EQ(r.setTypes(), 0u);
    // A type made again starts all zero, whatever stamp it held before it
    // was unset, cleared or assigned away.
    EXPECT_FALSE(r[0].isValid());
    EXPECT_FALSE(assigned[5].isValid());
    copy.touch(3);
    copy.unSet(3);
    EXPECT_FALSE(copy[3].isValid());
    EXPECT_EQ(copy.setTypes(), 0x89u);

    // A type the instance saw that its group no longer has is a change too.
    Propagation p;
    Application::instance().enablePropagation(false);
    kr::Reference<TestedGroup> shown = p.group(), owner = p.group();
    Instance* inst = p.show(owner.get(), shown.get());
    owner->update(UpdateContext());
    ASSERT_FALSE(shown->getState().isSet(6));
    inst->getState().touch(6);
    owner->syncNotificationRecord();
    EXPECT_TRUE(inst->wasModified(6));
    EXPECT_FALSE(inst->getState().get(6).isValid());
    EXPECT_EQ(owner->getNeedsUpdate(), 1);
}

// A synchronisation skips an instance whose records are as it left them:
// every edit of the instance's own record must still be taken back.
TEST(Instances, EveryEditOfTheSeenRecordIsTakenBackAtTheNextSynchronisation)
{
    const std::vector<std::pair<const char*, std::function<void(NotificationRecord&)>>> edits = {
        {"touch", [](NotificationRecord& r) { r.touch(6); }},
        {"set",
         [](NotificationRecord& r) {
             NotificationField f;
             f.touch();
             r.set(0, f);
         }},
        {"unSet", [](NotificationRecord& r) { r.unSet(2); }},
        {"clear", [](NotificationRecord& r) { r.clear(); }},
        {"assign",
         [](NotificationRecord& r) {
             NotificationRecord other;
             other.touch(1);
             r = other;
         }},
        {"field", [](NotificationRecord& r) { r[2].touch(); }},
    };
    Propagation p;
    Application::instance().enablePropagation(false);
    for (const auto& [name, edit] : edits) {
        kr::Reference<TestedGroup> shown = p.group(), owner = p.group();
        Instance* inst = p.show(owner.get(), shown.get());
        shown->broadcastModification(0);
        shown->broadcastModification(2);
        owner->update(UpdateContext());
        owner->syncNotificationRecord();  // nothing changed since: skipped
        ASSERT_TRUE(inst->getState() == shown->getState()) << name;
        ASSERT_FALSE(inst->anyModified()) << name;

        edit(inst->getState());
        ASSERT_FALSE(inst->getState() == shown->getState()) << name;
        owner->syncNotificationRecord();
        EXPECT_TRUE(inst->getState() == shown->getState()) << name;
        EXPECT_TRUE(inst->anyModified()) << name;
    }
    Application::instance().enablePropagation(true);
}

// A cumulative type of a group is its own record plus one contribution per
// showing instance; a change replaces the old contribution, so the sums
// stay right when a stamp is taken over a second time.
TEST(Propagation, SumsCountEachInstanceOnceAfterRepeatedChanges)
{
    Propagation p;
    kr::Reference<TestedGroup> leaf = p.group(), mid = p.group(), top = p.group();
    std::vector<Instance*> instances;
    for (int i = 0; i < 2; ++i)
        instances.push_back(p.show(mid.get(), leaf.get()));
    for (int i = 0; i < 3; ++i)
        instances.push_back(p.show(top.get(), mid.get()));
    const auto words = [](const FieldState& f) { return static_cast<const krOS::Uuid&>(f); };
    const auto times = [](const FieldState& f, int n) {
        FieldState sum;
        for (int i = 0; i < n; ++i)
            sum += f;
        return sum;
    };
    for (int round = 0; round < 2; ++round) {
        for (int type : {0, 3, 6})
            leaf->broadcastModification(type);
        for (const auto& [group, shown, count] :
             {std::tuple{mid.get(), leaf.get(), 2}, std::tuple{top.get(), mid.get(), 3}})
            for (int type = 0; type < 6; ++type)
                EXPECT_TRUE(words(group->getState().get(type)) ==
                            words(group->getRecord().get(type) + times(shown->getState().get(type), count)))
                    << "round " << round << " type " << type << " count " << count;
        for (Instance* inst : instances)
            EXPECT_TRUE(inst->getState() == inst->getGroupIfBound()->getState()) << "round " << round;
    }
    EXPECT_TRUE(leaf->getState().get(6).isValid());
    EXPECT_TRUE(words(instances.back()->getState().get(6)) == words(mid->getState().get(6)));
}

// A group that changed once since its showing instance last took it over
// is compared only on the types of that change: a synchronisation that
// changes several sums must list them all, and more than one change since
// must still compare every type.
TEST(Propagation, TheGroupsAboveTakeOverEveryTypeOfTheChangesSince)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changes;  // (0 leaf a, 1 leaf b, 2 mid; type)
        std::vector<int> modified;
    };
    const std::vector<Case> cases = {
        {"two sums in one synchronisation", {{0, 0}, {1, 3}}, {0, 3}},
        {"a sum and the group's own change", {{0, 0}, {2, 1}}, {0, 1}},
        {"the group's own change alone", {{2, 6}}, {6}},
        {"one leaf twice", {{0, 2}, {0, 2}}, {2}},
    };
    Propagation p;
    Application& app = Application::instance();
    for (const Case& c : cases) {
        kr::Reference<TestedGroup> a = p.group(), b = p.group(), mid = p.group(), top = p.group();
        p.show(mid.get(), a.get());
        p.show(mid.get(), b.get());
        Instance* viaTop = p.show(top.get(), mid.get());
        a->broadcastModification(4);
        top->update(UpdateContext());
        ASSERT_TRUE(viaTop->getState() == mid->getState()) << c.name;
        ASSERT_FALSE(viaTop->anyModified()) << c.name;

        app.enablePropagation(false);
        TestedGroup* groups[] = {a.get(), b.get(), mid.get()};
        for (const auto& [group, type] : c.changes)
            groups[group]->broadcastModification(type);
        app.enablePropagation(true);
        EXPECT_TRUE(viaTop->getState() == mid->getState()) << c.name;
        for (int type = 0; type < 8; ++type)
            EXPECT_EQ(viaTop->wasModified(type),
                      std::find(c.modified.begin(), c.modified.end(), type) != c.modified.end())
                << c.name << " type " << type;
    }
}

// Every group above a change takes it over, whether it sits alone on a
// chain, where chains fork, or where chains of unequal length join: each
// instance ends with its shown group's record, each sum with one
// contribution per instance, and no level keeps a group.
TEST(Propagation, AChangeReachesEveryGroupAboveThroughChainsForksAndJoins)
{
    struct Shape {
        const char* name;
        int groups;
        std::vector<std::pair<int, int>> shows;  // owner, shown; group 0 changes
    };
    const Shape shapes[] = {
        {"chain", 7, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {"fork and join", 7, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {6, 5}}},
        {"uneven join", 6, {{1, 0}, {2, 0}, {3, 2}, {4, 3}, {5, 1}, {5, 4}}},
        {"shown twice on a chain", 4, {{1, 0}, {2, 1}, {2, 1}, {3, 2}}},
        {"short chain beside a long one", 7, {{1, 0}, {2, 0}, {3, 2}, {4, 3}, {5, 4}, {6, 1}}},
    };
    const auto words = [](const FieldState& f) { return static_cast<const krOS::Uuid&>(f); };
    for (const Shape& shape : shapes) {
        Propagation p;
        Application& app = Application::instance();
        std::vector<kr::Reference<TestedGroup>> groups;
        for (int g = 0; g < shape.groups; ++g)
            groups.push_back(p.group());
        std::vector<std::pair<Instance*, int>> instances;  // instance, owner
        for (const auto& [owner, shown] : shape.shows)
            instances.emplace_back(p.show(groups[owner].get(), groups[shown].get()), owner);
        for (int type : {0, 3}) {
            groups[0]->broadcastModification(type);
            for (const auto& [instance, owner] : instances) {
                EXPECT_TRUE(instance->getState() == instance->getGroupIfBound()->getState())
                    << shape.name << " type " << type << " owner " << owner;
                EXPECT_TRUE(instance->wasModified(type)) << shape.name << " type " << type << " owner " << owner;
            }
            for (int g = 1; g < shape.groups; ++g) {
                FieldState sum = groups[g]->getRecord().get(type);
                for (const auto& [instance, owner] : instances)
                    if (owner == g)
                        sum += instance->getGroupIfBound()->getState().get(type);
                EXPECT_TRUE(words(groups[g]->getState().get(type)) == words(sum))
                    << shape.name << " type " << type << " group " << g;
                EXPECT_EQ(groups[g]->getPendingChangeIndex(), -1) << shape.name << " group " << g;
            }
            std::vector<Group*> queued;
            for (int level = 0; level <= shape.groups; ++level)
                EXPECT_EQ(app.getPendingGroups(level, queued), 0) << shape.name << " level " << level;
        }
    }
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

TEST(Propagation, LevelListsOfAnEarlierPropagationStartEmptyAgain)
{
    Propagation p;
    Application& app = Application::instance();
    kr::Reference<TestedGroup> leaf = p.group(), left = p.group(), right = p.group(), top = p.group();
    p.show(left.get(), leaf.get());
    p.show(right.get(), leaf.get());
    Instance* viaTop = p.show(top.get(), left.get());
    top->update(UpdateContext());
    left->update(UpdateContext());
    right->update(UpdateContext());
    std::vector<Group*> queued;
    // The second round reuses the lists the first one worked off.
    for (int type : {0, 2}) {
        app.enablePropagation(false);
        leaf->broadcastModification(type);
        EXPECT_EQ(app.getPendingGroups(1, queued), 2) << type;
        EXPECT_EQ(queued, (std::vector<Group*>{left.get(), right.get()})) << type;
        EXPECT_EQ(left->getPendingChangeIndex(), 0) << type;
        EXPECT_EQ(right->getPendingChangeIndex(), 1) << type;
        EXPECT_EQ(app.getPendingGroups(2, queued), 0) << type;
        EXPECT_FALSE(app.enablePropagation(true)) << type;
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(app.getPendingGroups(level, queued), 0) << type << " " << level;
        EXPECT_TRUE(viaTop->wasModified(type)) << type;
        EXPECT_EQ(top->getPendingChangeIndex(), -1) << type;
        top->update(UpdateContext());
        left->update(UpdateContext());
        right->update(UpdateContext());
    }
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

TEST(Propagation, AGroupShownSeveralTimesIsQueuedOnce)
{
    Propagation p;
    Application& app = Application::instance();
    // Each level shows the one below three times: queueing an owner per
    // showing instance would triple the queue at every level.
    std::vector<kr::Reference<TestedGroup>> levels{p.group()};
    for (int k = 1; k <= 6; ++k) {
        levels.push_back(p.group());
        for (int f = 0; f < 3; ++f)
            p.show(levels[k].get(), levels[k - 1].get());
    }
    app.enablePropagation(false);
    levels[0]->broadcastModification(0);
    std::vector<Group*> queued;
    EXPECT_EQ(app.getPendingGroups(1, queued), 1);
    EXPECT_FALSE(app.enablePropagation(true));
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(levels[k]->getPendingChangeIndex(), -1) << k;
        EXPECT_EQ(app.getPendingGroups(k, queued), 0) << k;
    }
    kr::vector<Instance*> instances;
    levels[6]->getAllInstances(instances);
    EXPECT_TRUE(instances[0]->wasModified(0));
}

TEST(Propagation, TheGroupsQueuedFollowWhoShowsTheChangedGroup)
{
    Propagation p;
    Application& app = Application::instance();
    kr::Reference<TestedGroup> leaf = p.group(), a = p.group(), b = p.group();
    Instance* inA = p.show(a.get(), leaf.get());
    auto queuedFor = [&](int type) {
        app.enablePropagation(false);
        leaf->broadcastModification(type);
        std::vector<Group*> queued;
        app.getPendingGroups(1, queued);
        EXPECT_FALSE(app.enablePropagation(true));
        return queued;
    };
    // One owner (kept in place), two, back to one, none, one again.
    EXPECT_EQ(queuedFor(0), (std::vector<Group*>{a.get()}));
    Instance* inB = p.show(b.get(), leaf.get());
    EXPECT_EQ(queuedFor(2), (std::vector<Group*>{a.get(), b.get()}));
    inA->unbind();
    EXPECT_EQ(queuedFor(0), (std::vector<Group*>{b.get()}));
    inB->unbind();
    EXPECT_EQ(queuedFor(2), std::vector<Group*>{});
    EXPECT_TRUE(inA->setGroup(leaf.get()));
    EXPECT_EQ(queuedFor(0), (std::vector<Group*>{a.get()}));
    EXPECT_TRUE(inA->wasModified(0));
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

namespace instancetest {

// Forwards changes but leaves queued groups where they are when their
// level changes, so that a queue can hold a group above its level.
struct LevelBlindTracker : ForwardingTracker {
    void groupInstanceLevelChanged(Group*, int) override {}
};

}  // namespace instancetest

TEST(Propagation, AGroupQueuedAtTheWorkedLevelWaitsForTheNextPass)
{
    Propagation p;
    LevelBlindTracker blind;
    Group::setModificationTracker(&blind);
    Application& app = Application::instance();
    kr::Reference<TestedGroup> base = p.group(), mid = p.group(), x = p.group(), y = p.group();
    p.show(mid.get(), base.get());
    Instance* xShowsMid = p.show(x.get(), mid.get());
    p.show(x.get(), base.get());
    Instance* yShows = p.show(y.get(), x.get());
    for (TestedGroup* g : {mid.get(), x.get(), y.get()})
        g->update(UpdateContext());
    ASSERT_EQ(x->getInstanceLevel(), 2);

    app.enablePropagation(false);
    base->broadcastModification(0);
    std::vector<Group*> queued;
    ASSERT_EQ(app.getPendingGroups(2, queued), 1);
    // x drops to level 1 but stays queued at 2; y follows it to level 2,
    // so x's step queues y at the level being worked off.
    xShowsMid->unbind();
    ASSERT_EQ(x->getInstanceLevel(), 1);
    ASSERT_EQ(y->getInstanceLevel(), 2);
    ASSERT_EQ(app.getPendingGroups(2, queued), 1);
    ASSERT_EQ(y->getPendingChangeIndex(), -1);

    EXPECT_FALSE(app.enablePropagation(true));
    EXPECT_EQ(y->getPendingChangeIndex(), -1);
    EXPECT_EQ(app.getPendingGroups(2, queued), 0);
    EXPECT_TRUE(yShows->wasModified(0));
    EXPECT_EQ(y->getNeedsUpdate(), 1);
    Group::setModificationTracker(&p.tracker);
}

// ---- group keys and binding through documents ------------------------------------------------

namespace instancetest {

krString::DynamicIString named(const char16_t* s)
{
    return krString::intern_dynamic(s);
}

DocumentId someOtherId()
{
    krOS::Uuid u;
    u.generate();
    return DocumentId(u, krString::IString(u"elsewhere.ils"));
}

// Counts the announcements of one kind.
struct Announcements : krRTB::SignalClient {
    int binds = 0;
    void onModified(EntityModification& m)
    {
        binds += m.getType() == Entity::eInstanceBind;
    }
};

// A document the application has open while this lives.
struct OpenDocument {
    OpenDocument()
    {
        kerneltest::kernelAddIn();
        document = Document::create(2);
        key = Application::instance().getDocumentGroup()->getDocumentKey(document.get());
    }
    kr::Reference<Document> document;
    kr::Reference<DocumentKey> key;
};

// Transactions of one view.
struct TxnView {
    TxnView() : root(OccurrenceRoot::create(nullptr)) {}
    ~TxnView() { resetActiveOccurrenceRoot(nullptr); }
    void step(const std::function<void()>& change)
    {
        Transaction* t = startTransaction(root.get(), named(u"step"));
        change();
        endTransaction(root.get(), t);
    }
    kr::Reference<OccurrenceRoot> root;
};

}  // namespace instancetest

TEST(GroupKeys, FindTheirGroupByNameIdentifierOrDefault)
{
    OpenDocument open;
    Document* d = open.document.get();
    kr::Reference<Group> first = Group::create(d, 0), second = Group::create(d, 0);
    second->setName(named(u"Second"), -1);
    d->setDefaultGroup(first->getId());

    GroupKey key;
    EXPECT_FALSE(key.getDocumentId().valid());
    EXPECT_EQ(key.getGroupIfBound(), nullptr);
    key.setKey(kr::Reference<DocumentKey>(d->getSelfKey()), uint64_t(0));
    EXPECT_EQ(key.getGroupIfBound(), first.get());  // the default group
    key.setKey(kr::Reference<DocumentKey>(d->getSelfKey()), second->getId());
    EXPECT_EQ(key.getGroupIfBound(), second.get());
    key.setKey(kr::Reference<DocumentKey>(d->getSelfKey()), first->getId());
    key.setKey(kr::Reference<DocumentKey>(d->getSelfKey()), named(u"Second"));
    EXPECT_EQ(key.getGroupId(), first->getId());  // kept
    EXPECT_EQ(key.getGroupIfBound(), second.get());  // the name wins

    GroupKey copy;
    copy.cache(key);
    EXPECT_TRUE(copy == key);
    GroupKey byIdOnly;
    byIdOnly.setKey(kr::Reference<DocumentKey>(d->getSelfKey()), first->getId());
    EXPECT_TRUE(byIdOnly == key);  // names are not compared

    // One group identifier in two documents: two keys.
    OpenDocument other;
    GroupKey elsewhere;
    elsewhere.setKey(kr::Reference<DocumentKey>(other.document->getSelfKey()), first->getId());
    EXPECT_TRUE(elsewhere != byIdOnly);

    // A key into a document that is not open finds nothing.
    GroupKey closed;
    closed.setKey(d->getDocumentKey(someOtherId()), uint64_t(0));
    EXPECT_EQ(closed.getGroupIfBound(), nullptr);
    EXPECT_EQ(closed.isDocumentBound(), nullptr);

    // An override holds its group.
    const int32_t refs = second->refs();
    {
        kr::Reference<GroupOverride> o = GroupOverride::create(second.get());
        EXPECT_EQ(second->refs(), refs + 1);
        EXPECT_EQ(o->getEntityOverride(first.get()), nullptr);
        EXPECT_EQ(o->getTargetGroup(), second.get());
    }
    EXPECT_EQ(second->refs(), refs);
}

TEST(Instances, BindThroughTheKeyOnceAndOnlyToOpenDocuments)
{
    OpenDocument target;
    kr::Reference<Group> shown = Group::create(target.document.get(), 0);
    target.document->setDefaultGroup(shown->getId());
    kr::Reference<Document> source = Document::create(0);
    kr::Reference<Group> holder = Group::create(source.get(), 0);
    kr::Reference<Instance> i = Instance::create(holder.get(), 0);
    Announcements heard;
    i->getSignal().connect(&heard, &Announcements::onModified);

    i->setGroup(target.document->getDocumentId(), 0);
    EXPECT_FALSE(i->isBound());
    EXPECT_TRUE(i->isValid());
    EXPECT_EQ(i->getGroup(), shown.get());
    EXPECT_EQ(i->getGroup(), shown.get());
    EXPECT_EQ(heard.binds, 1);
    kr::vector<Instance*> showing;
    EXPECT_EQ(shown->getAllInstancedBy(showing), 1);
    EXPECT_EQ(i->getGroupKey().getDocumentKey()->getBindCount(), 1);
    EXPECT_EQ(holder->getInstanceLevel(), 1);

    // Another document's group is no variation of this one.
    kr::Reference<Group> foreign = Group::create(source.get(), 0);
    EXPECT_FALSE(i->setVariant(foreign.get()));
    EXPECT_EQ(i->getGroupIfBound(), shown.get());
    EXPECT_TRUE(i->setVariant(shown.get()));

    // Unbinding releases the document's bind.
    i->unbind();
    EXPECT_EQ(i->getGroupKey().getDocumentKey()->getBindCount(), 0);
    EXPECT_EQ(shown->getAllInstancedBy(showing), 0);

    // A document that is not open binds nothing.
    kr::Reference<Instance> lost = Instance::create(holder.get(), 0);
    lost->setGroup(someOtherId(), 7);
    EXPECT_EQ(lost->getGroup(), nullptr);
    EXPECT_FALSE(lost->isBound());
}

TEST(Instances, UndoOfSetGroupRebindsThePreviousGroup)
{
    kerneltest::kernelAddIn();
    TxnView view;
    kr::Reference<Document> d = Document::create(2);
    kr::Reference<Group> owner = Group::create(d.get(), 2), before = Group::create(d.get(), 2),
                         after = Group::create(d.get(), 2);
    kr::Reference<Instance> i;
    view.step([&] {
        i = Instance::create(owner.get(), 2);
        i->setGroup(before.get());
    });
    view.step([&] { i->setGroup(after.get()); });
    ASSERT_TRUE(after->isInstancedBy(i.get()));

    ASSERT_TRUE(undoTransaction(view.root.get(), nullptr));
    EXPECT_EQ(i->getGroupIfBound(), before.get());
    EXPECT_TRUE(before->isInstancedBy(i.get()));
    EXPECT_FALSE(after->isInstancedBy(i.get()));
    EXPECT_TRUE(i->getGroupKey().getGroupId() == before->getId());

    ASSERT_TRUE(redoTransaction(view.root.get(), nullptr));
    EXPECT_EQ(i->getGroupIfBound(), after.get());
    EXPECT_TRUE(after->isInstancedBy(i.get()));
    EXPECT_FALSE(before->isInstancedBy(i.get()));
}

TEST(ApplicationDocuments, RootsShowDocumentsInCreationOrder)
{
    kerneltest::kernelAddIn();
    Application& app = Application::instance();
    kr::Reference<OccurrenceRoot> first = app.createDocument(krString::intern("Document"));
    ASSERT_TRUE(first);
    Document* shown = first->getInstance()->getGroupKey().isDocumentBound();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(app.getDocument(shown->getDocumentId()), shown);
    EXPECT_EQ(app.createDocument(krString::intern("Group")).get(), nullptr);  // no document type

    // A second view of the same document, showing a group of it.
    kr::Reference<Group> g = Group::create(shown, 0);
    shown->setDefaultGroup(g->getId());
    kr::Reference<OccurrenceRoot> second = app.createOccurrenceRoot(g.get());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getInstance()->getGroupIfBound(), g.get());
    std::vector<OccurrenceRoot*> roots;
    EXPECT_EQ(app.getOccurrenceRoots(shown->getDocumentId(), roots), 2);
    EXPECT_EQ(roots, (std::vector<OccurrenceRoot*>{first.get(), second.get()}));
    EXPECT_EQ(app.getOccurrenceRoot(shown->getDocumentId()), first.get());

    first = nullptr;
    EXPECT_EQ(app.getOccurrenceRoots(shown->getDocumentId(), roots), 1);
    EXPECT_EQ(roots[0], second.get());
    second = nullptr;
    EXPECT_EQ(app.getOccurrenceRoots(DocumentId(), roots), 0);
}

TEST(Instances, CycleChecksVisitEachGroupOnce)
{
    // Thirty levels, each showing the one below twice: 2^30 paths, 31 groups.
    Propagation p;
    std::vector<kr::Reference<TestedGroup>> levels{p.group()};
    for (int k = 1; k <= 30; ++k) {
        levels.push_back(p.group());
        p.show(levels[k].get(), levels[k - 1].get());
        p.show(levels[k].get(), levels[k - 1].get());
    }
    EXPECT_EQ(levels[30]->getInstanceLevel(), 30);
    kr::Reference<Instance> back = Instance::create(levels[0].get(), 0);
    EXPECT_FALSE(back->setGroup(levels[30].get()));
    EXPECT_TRUE(back->setGroup(p.group().get()));
}

// Queuing reads kept lists of the showing instances' groups: after every
// move, undo or unbinding of an instance they must name what the
// instances say now.
TEST(Propagation, QueuedGroupsFollowInstancesThatMoveOrLeave)
{
    Propagation p;
    TxnView view;
    Application& app = Application::instance();
    kr::Reference<Document> d = Document::create(2);
    kr::Reference<Group> leaf = Group::create(d.get(), 2), first = Group::create(d.get(), 2),
                         second = Group::create(d.get(), 2);
    kr::Reference<Instance> i;
    view.step([&] {
        i = Instance::create(first.get(), 2);
        i->setGroup(leaf.get());
    });
    auto showingGroups = [&] {
        kr::vector<Instance*> showing;
        leaf->getAllInstancedBy(showing);
        std::vector<Group*> out;
        for (Instance* s : showing)
            if (Group* g = s->getMembership())
                out.push_back(g);
        return out;
    };
    auto queuedByAChange = [&] {
        app.enablePropagation(false);
        kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
        leaf->addEntity(kr::Reference<Entity>(e.get()), true);
        std::vector<Group*> all;
        for (int level = 0; level < 4; ++level) {
            std::vector<Group*> queued;
            app.getPendingGroups(level, queued);
            all.insert(all.end(), queued.begin(), queued.end());
        }
        app.enablePropagation(true);
        return all;
    };
    EXPECT_EQ(queuedByAChange(), std::vector<Group*>{first.get()});

    view.step([&] {
        first->removeEntity(i.get());
        second->addEntity(kr::Reference<Entity>(i.get()), true);
    });
    EXPECT_EQ(i->getMembership(), second.get());
    EXPECT_EQ(showingGroups(), std::vector<Group*>{second.get()});
    EXPECT_EQ(queuedByAChange(), showingGroups());

    ASSERT_TRUE(undoTransaction(view.root.get(), nullptr));
    EXPECT_EQ(i->getMembership(), first.get());
    EXPECT_EQ(showingGroups(), std::vector<Group*>{first.get()});
    EXPECT_EQ(queuedByAChange(), showingGroups());

    view.step([&] { i->setGroup(nullptr); });
    EXPECT_EQ(queuedByAChange(), showingGroups());
    EXPECT_TRUE(showingGroups().empty());
}
