/*
 * Checks the basic behaviour of entities: flags, identifiers, announcements of change, ownership,
 * creation from a reader and deep copies. A change raises the entity's revision, then tells its
 * group, then its listeners, and setting a value it already has does nothing. The creators take
 * identity from a scripted reader through a context, which reads it once and keeps it. Test
 * classes stand in for group and reader and record the calls they get, so the tests can check
 * order and number as well as results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelTestUtil.h"

using namespace epKernel;
using kerneltest::kernelAddIn;
using kerneltest::ScriptedReader;
using kerneltest::TestEntity;
using kerneltest::TestGroup;

namespace {

// Keeps one entry per announcement in three parallel lists. The revision is read while the
// announcement runs, because reading it afterwards would not show whether it was raised in time.
// The causes are kept as plain pointers and are good for comparing only.
struct Listener : krRTB::SignalClient {
    std::vector<Entity::EModificationType> kinds;
    std::vector<uint64_t> revisions;
    std::vector<EntityModification*> causes;
    void onModified(EntityModification& m)
    {
        kinds.push_back(m.getType());
        revisions.push_back(m.getEntity()->getRevisionIndex());
        causes.push_back(m.getCause());
    }
};

}  // namespace

TEST(Entity, FreshAndReadFlags)
{
    kernelAddIn();
    kr::Reference<TestEntity> fresh(new TestEntity());
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_TRUE(fresh->isSelectable());
    EXPECT_TRUE(fresh->isDrawnSymmetric());
    EXPECT_TRUE(fresh->isOwnedByGroup());
    EXPECT_FALSE(fresh->isSuppressed());
    EXPECT_FALSE(fresh->isVolatile());
    EXPECT_EQ(fresh->getId(), 0u);
    EXPECT_EQ(fresh->getUnique(), -1);
    EXPECT_EQ(fresh->getPrevSavedRevId(), -1);
    EXPECT_FALSE(fresh->validPrevSavedRevId());
    EXPECT_TRUE(fresh->getKey().isNull());
    EXPECT_EQ(fresh->getDocument(), nullptr);

    IPFContext context;
    // The constructor that takes a context is the one used for reading. Its flags differ from a
    // fresh entity's in one place here: it does not start as drawn symmetric.
    kr::Reference<TestEntity> read(new TestEntity(context));
    EXPECT_TRUE(read->isVisible());
    EXPECT_TRUE(read->isSelectable());
    EXPECT_FALSE(read->isDrawnSymmetric());
    EXPECT_TRUE(read->isOwnedByGroup());
}

TEST(Entity, IdentifiersAreOddAndSetOnce)
{
    kr::Reference<TestEntity> e(new TestEntity());
    // Even numbers are refused. A refusal does not use up the one chance to set the identifier, so
    // 5 still succeeds; after that even the same value is refused.
    EXPECT_FALSE(e->setId(4));
    EXPECT_TRUE(e->setId(5));
    EXPECT_FALSE(e->setId(7));
    EXPECT_FALSE(e->setId(5));
    EXPECT_EQ(e->getId(), 5u);
}

TEST(Entity, GroupHearsFirstThenListenersWithTheRevisionRaised)
{
    kernelAddIn();
    kr::Reference<TestGroup> group(new TestGroup());
    kr::Reference<TestEntity> e(new TestEntity());
    // The entity must belong to the group before the first change, or the group would not hear of
    // it.
    e->setMembership(group.get());
    EXPECT_EQ(e->getMembership(), group.get());
    Listener l;
    e->getSignal().connect(&l, &Listener::onModified);

    // The group records the revision it saw; the listener must see the same.
    e->setDrawnSymmetric(false);
    ASSERT_EQ(group->heard.size(), 1u);
    ASSERT_EQ(l.kinds.size(), 1u);
    EXPECT_EQ(group->heard[0].type, Entity::eAppearance);
    // The revision is already 1 when the group is told, so a group that stores it agrees with what
    // the listener sees later.
    EXPECT_EQ(group->heard[0].revision, 1u);
    EXPECT_EQ(l.revisions[0], 1u);
    e->setDrawnSymmetric(false);  // unchanged: nothing
    EXPECT_EQ(l.kinds.size(), 1u);

    e->setSelectable(false);
    e->setVolatile(true);
    e->setVisible(true);  // already visible
    e->setTransient(true);
    // Four kinds for five calls: the call that makes a visible entity visible is not announced.
    // Volatile and transient both count as a change of value.
    const std::vector<Entity::EModificationType> expected = {Entity::eAppearance, Entity::eSelectability,
                                                             Entity::eValue, Entity::eValue};
    EXPECT_EQ(l.kinds, expected);
    // One step for each of the four changes announced, which means the calls without effect did
    // not raise it.
    EXPECT_EQ(e->getRevisionIndex(), 4u);

    // The group announces a member's suppression and visibility on its own
    // signal, but not their clearing.
    Listener onGroup;
    group->getSignal().connect(&onGroup, &Listener::onModified);
    // Four changes follow, and the group passes on two of them: becoming suppressed and becoming
    // invisible.
    e->setSuppressed(true);
    e->setSuppressed(false);
    e->setVisible(false);
    e->setVisible(true);
    const std::vector<Entity::EModificationType> groupKinds = {Entity::eSuppressionOfGroupMember,
                                                               Entity::eVisibilityOfGroupMember};
    EXPECT_EQ(onGroup.kinds, groupKinds);
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->isSuppressed());
}

TEST(Entity, ResendForwardsWithoutRaisingTheRevision)
{
    kr::Reference<TestEntity> e(new TestEntity());
    kr::Reference<TestEntity> member(new TestEntity());
    Listener l;
    e->getSignal().connect(&l, &Listener::onModified);
    // The direct way: raises the revision to 1 and announces the given kind with no cause,
    // although another entity is passed along.
    e->modified(Entity::eShape, member.get());
    EXPECT_EQ(e->getRevisionIndex(), 1u);
    EntityModification inner(member.get(), Entity::eTransform);
    // The forwarded way: listeners get eChildValue whatever the inner kind was, and reach the
    // original change through the cause. The revision stays at 1.
    e->resend(inner);
    EXPECT_EQ(e->getRevisionIndex(), 1u);
    ASSERT_EQ(l.kinds.size(), 2u);
    EXPECT_EQ(l.kinds[1], Entity::eChildValue);
    EXPECT_EQ(l.causes[1], &inner);
    EXPECT_EQ(l.causes[0], nullptr);
}

TEST(Entity, OwnedByAnEntityStaysPut)
{
    kr::Reference<TestEntity> owner(new TestEntity());
    kr::Reference<TestEntity> e(new TestEntity());
    kr::Reference<TestGroup> group(new TestGroup());
    // Order matters: once the entity has an owner, the call to setMembership has no effect.
    e->setOwner(owner.get());
    e->setMembership(group.get());
    EXPECT_EQ(e->getOwner(), owner.get());
    EXPECT_EQ(e->getMembership(), nullptr);
}

// An owner keeps the objects naming it in a list through them: objects
// leaving it from the head, the middle and the tail, moving to another owner
// and going before it must leave each of them naming exactly its owner, and
// an owner that goes first must be named by none.
TEST(Entity, AnOwnerGoingFirstIsNamedByNoneOfItsObjects)
{
    kr::Reference<TestEntity> a(new TestEntity());
    kr::Reference<TestEntity> b(new TestEntity());
    std::vector<kr::Reference<TestEntity>> objects;
    // Each newcomer goes to the front of the owner's list, so object 11 ends up at its head and
    // object 0 at its tail.
    for (int i = 0; i < 12; ++i) {
        objects.emplace_back(new TestEntity());
        objects.back()->setOwner(a.get());
    }
    // Last named first in the list, first named last: both ends and the
    // middle move to b or go.
    for (int i : {0, 5, 11})
        objects[static_cast<size_t>(i)]->setOwner(b.get());
    // The vector holds the sole reference, so releasing it destroys the object while a still lists
    // it. a must forget it, or its own end would touch freed memory.
    for (int i : {1, 6, 10})
        objects[static_cast<size_t>(i)].release();
    objects[3]->setOwner(nullptr);
    objects[4]->setOwner(a.get());  // the same owner again: nothing moves
    // a goes while 2, 4, 7, 8 and 9 still name it. Objects 0, 5 and 11 belong to b and must not be
    // touched.
    a.release();
    for (size_t i = 0; i < objects.size(); ++i) {
        // The slots of the three destroyed objects are empty.
        if (objects[i].isNull())
            continue;
        const bool toB = i == 0 || i == 5 || i == 11;
        EXPECT_EQ(objects[i]->getOwner(), toB ? b.get() : nullptr) << i;
    }
    // The moved ones go after b: b's list is cut loose from them, theirs
    // from b.
    objects[5]->setOwner(nullptr);
    // Object 5 has left, so b goes with two objects in its list, 0 and 11.
    b.release();
    EXPECT_EQ(objects[0]->getOwner(), nullptr);
    EXPECT_EQ(objects[11]->getOwner(), nullptr);
    // Any entity can be an owner, also one that had an owner itself until a moment ago.
    objects[0]->setOwner(objects[11].get());
    objects[11].release();
    EXPECT_EQ(objects[0]->getOwner(), nullptr);
}

TEST(Entity, DestroyedByTransactionClearsItsFlags)
{
    kr::Reference<TestEntity> e(new TestEntity());
    // Set first so that the check below can tell clearing from never having been set.
    e->setVolatile(true);
    e->txnDestroy();
    // The object itself is still alive, held by the reference, so its flags can be read. Being
    // drawn symmetric is not among the flags cleared.
    EXPECT_FALSE(e->isVisible());
    EXPECT_FALSE(e->isSelectable());
    EXPECT_FALSE(e->isVolatile());
    EXPECT_TRUE(e->isDrawnSymmetric());
}

TEST(Entity, NamesAndLabels)
{
    EXPECT_STREQ(enumName(Entity::eChildValue), "Entity::eChildValue");
    EXPECT_STREQ(enumName(Entity::eSelectability), "Entity::eSelectability");
    // Values outside the enumeration, above and below, give a fixed text and not a null pointer,
    // so the result can be printed as it is.
    EXPECT_STREQ(enumName(static_cast<Entity::EModificationType>(18)), "<implementation error>");
    EXPECT_STREQ(enumName(static_cast<Entity::EModificationType>(-1)), "<implementation error>");
    kernelAddIn();
    kr::Reference<TestEntity> e(new TestEntity());
    krString::CString label;
    e->dotLabel(label);
    // The graph language's line break, two characters, then the address.
    const std::string text = label.asChar();
    EXPECT_EQ(text.rfind("Entity\\n(", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')');
    // The opening part has 9 characters and the closing bracket is one more, so over 12 leaves at
    // least three for the address.
    EXPECT_GT(text.size(), 12u);
}

TEST(Creators, IdentityIsReadOnce)
{
    ScriptedReader r;
    r.storedId = 9;
    r.storedName = krString::intern_dynamic(u"Stored");
    r.storedUnique = 4;
    IPFContext c(nullptr, &r);
    // Making a context on a reader also makes it the reader's current one.
    EXPECT_EQ(r.current, &c);
    uint64_t id = 0;
    krString::DynamicIString name;
    int unique = -1;
    EXPECT_TRUE(c.getEntityIdAndName(id, name, unique));
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(unique, 4);
    int again = -1;
    uint64_t id2 = 0;
    krString::DynamicIString name2;
    c.getEntityIdAndName(id2, name2, again);
    // The second call was answered from what the context kept. A second read from the reader would
    // take data that belongs to whatever comes next.
    EXPECT_EQ(r.idReads, 1);
    EXPECT_EQ(id2, 9u);
    EXPECT_EQ(again, -1);  // the number is written only by the first read
    EXPECT_TRUE(name2 == name);
    EXPECT_EQ(c.getEntityId(), 9u);
    EXPECT_EQ(r.idReads, 1);
}

namespace {

// Makes _initEntity public so that the test can call it directly on an entity that already has an
// identity.
class OpenCreator : public Creator<TestEntity> {
public:
    using ICreator::_initEntity;
};

}  // namespace

TEST(Creators, InitKeepsIdentityAlreadyThere)
{
    kernelAddIn();
    ScriptedReader r;
    r.storedId = 11;
    r.storedUnique = 2;
    kr::Reference<TestGroup> group(new TestGroup());
    // This is the group being read, to which _initEntity adds the entity.
    r.context.setGroup(group.get());
    OpenCreator creator;

    kr::Reference<TestEntity> named(new TestEntity());
    named->setId(7);
    named->setKey(EntityKey(krString::intern_dynamic(u"Kept")));
    IPFContext c(nullptr, &r);
    creator._initEntity(c, named.get(), nullptr);
    // The stored 11 gives way to the identifier already there, and the key stays too. The number
    // was not set, so the stored 2 is taken.
    EXPECT_EQ(named->getId(), 7u);
    EXPECT_TRUE(named->getKey().getName() == krString::intern_dynamic(u"Kept"));
    EXPECT_EQ(named->getUnique(), 2);
    ASSERT_EQ(group->added.size(), 1u);  // added to the group being read
    EXPECT_EQ(group->added[0], named.get());

    // A fresh one from a creator takes the stored identifier.
    ScriptedReader r2;
    r2.storedId = 13;
    IPFContext c2(nullptr, &r2);
    kr::Reference<Entity> made;
    creator.create(made, c2);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->getId(), 13u);
    // Shows that the creator went through the reading constructor, whose entities do not start as
    // drawn symmetric.
    EXPECT_FALSE(made->isDrawnSymmetric());
    EXPECT_TRUE(made->getIsTransactable());
}

TEST(Creators, SummaryCreatorFindsTheSummaryObjectAgain)
{
    kernelAddIn();
    SummaryCreator<TestEntity> creator;
    ScriptedReader summary;
    // In summary mode the creator makes a new object and gives it the stored identifier 21.
    summary.summary = true;
    summary.storedId = 21;
    IPFContext c(nullptr, &summary);
    kr::Reference<Entity> first;
    creator.create(first, c);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->getId(), 21u);

    ScriptedReader detail;
    detail.storedId = 21;
    // In the detailed pass the object comes from the reader's lookup, so the caller gets the one
    // made from the summary and no second object with identifier 21.
    detail.found = first.get();
    IPFContext d(nullptr, &detail);
    kr::Reference<Entity> again;
    creator.create(again, d);
    EXPECT_EQ(again.get(), first.get());

    ScriptedReader missing;
    missing.storedId = 23;
    IPFContext m(nullptr, &missing);
    kr::Reference<Entity> none;
    creator.create(none, m);
    // Without a summary object for 23 the creator leaves the result null and makes nothing, so
    // callers must test it.
    EXPECT_TRUE(none.isNull());
}

TEST(Entity, DeepCopyTakesFlagsKeyAndIdentifierOfItsSource)
{
    kernelAddIn();
    kr::Reference<TestEntity> source(new TestEntity());
    source->setId(15);
    source->setSuppressed(true);
    source->setVolatile(true);
    source->setSelectable(false);
    source->setDrawnSymmetric(false);
    source->setKey(EntityKey(krString::intern_dynamic(u"Src")));
    // Each value set on the source differs from a fresh entity's, so finding it on the copy proves
    // it was carried over.
    source->setUnique(3, false);

    IPFContext read;
    kr::Reference<TestEntity> copy(new TestEntity(read));  // not drawn symmetric
    copy->setDrawnSymmetric(true);
    CloneContext ctx;
    ctx.setSource(source.get());
    // The key of an entity outside a group is copied because this is asked for.
    ctx.setCloneNonGroupEntityKey(true);
    copy->deepCopy(ctx);
    EXPECT_TRUE(copy->isSuppressed());
    EXPECT_TRUE(copy->isVolatile());
    EXPECT_FALSE(copy->isSelectable());
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(copy->isDrawnSymmetric());  // its own bit stays
    EXPECT_TRUE(copy->getKey().getName() == krString::intern_dynamic(u"Src"));
    EXPECT_EQ(copy->getUnique(), 3);
    // Without setCloneEntity the copy has the same identifier as its source.
    EXPECT_EQ(copy->getId(), 15u);
    EXPECT_FALSE(ctx.isEntityCloned(15));  // no owner: done

    // Into a group, as an entity clone with fresh identifiers.
    kr::Reference<TestGroup> group(new TestGroup());
    kr::Reference<TestEntity> second(new TestEntity());
    CloneContext into;
    into.setSource(source.get());
    into.setOwner(group.get());
    // As an entity clone it must not share the source's 15. New identifiers come from a document,
    // and this group has none, so it stays at 0.
    into.setCloneEntity(true);
    second->deepCopy(into);
    EXPECT_EQ(second->getId(), 0u);  // no document to give one yet
    ASSERT_EQ(group->entityAdded.size(), 1u);
    EXPECT_EQ(group->entityAdded[0], second.get());
    ASSERT_EQ(group->cloned.size(), 1u);
    // The context maps the source's identifier to the clone, which lets later steps of the same
    // copy find the new object for an old number.
    EXPECT_EQ(into.getClonedEntity(15), second.get());
}
