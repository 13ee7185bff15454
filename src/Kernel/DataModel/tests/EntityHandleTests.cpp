// Attributes of entities by path of instances, and handles of entities
// seen through occurrences.
#include <gtest/gtest.h>

#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epKernel;
using kerneltest::TestEntity;

namespace handletest {

class Tag : public EntityAttribute {
public:
    explicit Tag(int v) : value(v) {}
    int value;
};

// Counts announcements only. A test compares the count before and after a call to tell whether
// that call was announced.
struct Announced : krRTB::SignalClient {
    int count = 0;
    void on(EntityModification&) { ++count; }
};

// Instances with fixed identifiers 3, 5, 7, 9 in a chain a -> b -> c -> d,
// a second branch a -> 7 -> ..., and a root over a.
struct Paths {
    // The order matters: the groups must exist before the instances that link them, and the
    // instances before the occurrences made from them. top is the path (3) and shows b; side is a
    // path starting with 7 and shows c.
    Paths()
    {
        kerneltest::kernelAddIn();
        a = Group::create(nullptr, 0);
        b = Group::create(nullptr, 0);
        c = Group::create(nullptr, 0);
        d = Group::create(nullptr, 0);
        i3 = instance(a.get(), b.get(), 3);
        i5 = instance(b.get(), c.get(), 5);
        i9 = instance(c.get(), d.get(), 9);
        i7 = instance(a.get(), c.get(), 7);
        root = OccurrenceRoot::create(nullptr);
        top = Occurrence::create(i3, root.get());
        side = Occurrence::create(i7, root.get());
    }
    // Leaves no active occurrence root behind for the tests that follow.
    ~Paths() { resetActiveOccurrenceRoot(nullptr); }
    static Instance* instance(Group* owner, Group* shown, uint64_t id)
    {
        kr::Reference<Instance> i(new Instance());
        // The identifier is set before the group takes the instance, so the paths in the tests can
        // be written with known numbers.
        i->setId(id);
        owner->addEntity(kr::Reference<Entity>(i.get()), true);
        EXPECT_TRUE(i->setGroup(shown));
        // The local reference ends here. The raw pointer stays good because the owning group holds
        // the instance, so it must not be used after that group is gone.
        return i.get();
    }
    // The path (3,5): from b, shown by top, through instance 5 to c. at359 goes one step further,
    // through instance 9 to d.
    Occurrence* at35() { return top->getChild(i5); }
    Occurrence* at359() { return at35()->getChild(i9); }
    kr::Reference<Group> a, b, c, d;
    Instance *i3, *i5, *i7, *i9;
    kr::Reference<OccurrenceRoot> root;
    kr::Reference<Occurrence> top, side;
};

}  // namespace handletest

using namespace handletest;

TEST(EntityAttributes, ExactPathThenLongestPrefixThenTheWhole)
{
    Paths p;
    ASSERT_NE(p.at35(), nullptr);
    ASSERT_NE(p.at359(), nullptr);
    kr::Reference<TestEntity> e(new TestEntity());
    Announced heard;
    e->getSignal().connect(&heard, &Announced::on);
    const krString::ConstantCString name = krString::intern("test.tag");
    kr::Reference<Tag> whole(new Tag(0)), deep(new Tag(35)), deeper(new Tag(359));

    // With no entry under the name, the lookup gives null and not some default.
    EXPECT_EQ(e->getAttribute(name, nullptr), nullptr);
    // A null occurrence stands for the entity as a whole, the entry that lookups fall back to when
    // no path fits.
    e->setAttribute(name, *whole, nullptr);
    e->setAttribute(name, *deep, p.at35());
    EXPECT_EQ(heard.count, 2);
    EXPECT_EQ(e->getAttribute(name, p.at359()), deep.get());  // (3,5) for (3,5,9)
    EXPECT_EQ(e->getAttribute(name, p.side.get()), whole.get());  // (3,7): the whole
    EXPECT_EQ(e->getAttribute(name, p.at35()), deep.get());
    e->setAttribute(name, *deeper, p.at359());
    EXPECT_EQ(e->getAttribute(name, p.at35()), deep.get());  // never a longer path

    // Replacing announces nothing.
    kr::Reference<Tag> again(new Tag(1));
    e->setAttribute(name, *again, p.at35());
    // The third announcement came from the new entry for (3,5,9). Putting another tag on (3,5),
    // which had one, added none.
    EXPECT_EQ(heard.count, 3);
    EXPECT_EQ(e->getAttribute(name, p.at35()), again.get());

    // Only exact paths are removed; the last entry takes the name along.
    e->removeAttribute(name, p.side.get());
    // A lookup through side finds the whole's tag, but side has no entry of its own, so there is
    // nothing to remove or announce.
    EXPECT_EQ(heard.count, 3);
    e->removeAttribute(name, p.at359());
    e->removeAttribute(name, p.at35());
    e->removeAttribute(name, nullptr);
    // Three entries were removed, each with one announcement: 3 + 3 = 6.
    EXPECT_EQ(heard.count, 6);
    EXPECT_EQ(e->getAttribute(name, p.at359()), nullptr);
}

TEST(EntityHandles, KeyedByIdentifierAndInvalidWithTheirOccurrence)
{
    Paths p;
    kr::Reference<TestEntity> e(new TestEntity());
    e->setId(21);
    // The entity goes into c because that is the group the occurrence (3,5) shows.
    p.c->addEntity(kr::Reference<Entity>(e.get()), true);
    e->setName(krString::intern_dynamic(u"Named"), -1);
    kr::Reference<Occurrence> held(p.at35());
    EntityOccurrence<Entity> handle = held->getEntity(e.get());
    EXPECT_TRUE(handle.isValid());
    EXPECT_TRUE(handle.isEntity());
    // The entity has a name as well, yet the handle is keyed by its identifier.
    EXPECT_TRUE(handle.getKey().isId());
    EXPECT_EQ(handle.getKey().getId(), 21u);
    EXPECT_EQ(handle.getEntityOccurrence(EntityKey(uint64_t(21))).getEntity(), e.get());

    EntityOccurrence<Entity> missing = held->getEntity(EntityKey(uint64_t(99)));
    // A key that matches nothing still gives a handle, one that is not valid, so callers have to
    // ask isValid before using it.
    EXPECT_EQ(missing.getKind(), 1);
    EXPECT_FALSE(missing.isValid());

    // Starting from b seen through top, following instance 5 lands on c and on the very occurrence
    // that getChild gives for (3,5).
    EntityOccurrence<Group> shown = EntityOccurrence<Group>(p.top.get(), p.b.get()).followInstance(p.i5);
    EXPECT_EQ(shown.getEntity(), p.c.get());
    EXPECT_TRUE(shown.isGroup());
    EXPECT_EQ(shown.getOccurrence(), p.at35());

    // Every handle through the occurrence goes invalid with it.
    EntityOccurrence<Entity> copy = handle;
    // The test's own reference must go first, or it would keep the occurrence alive after the tree
    // lets go. The handles do not keep it alive.
    held = nullptr;
    p.i5->unbind();  // the tree drops the occurrence
    EXPECT_FALSE(handle.isValid());
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(handle.getOccurrence(), nullptr);
    // Just the occurrence is lost. The entity pointer in the handle is unchanged.
    EXPECT_EQ(handle.getEntity(), e.get());

    kr::Reference<EntityOverride> o = EntityOverride::create(e.get());
    EXPECT_EQ(o->getTargetEntity(), e.get());
    EXPECT_EQ(o->getOverrides(), nullptr);
}
