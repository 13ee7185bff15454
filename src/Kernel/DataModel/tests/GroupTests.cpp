// Groups and documents: members by identifier and name, root entities,
// identity and flags, undo of membership, change records and their
// propagation, root groups, identifiers and revisions of documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GROUP_UNDO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GROUP_UNDO_ASAN 1
#endif
#ifdef GROUP_UNDO_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using namespace epKernel;
using kerneltest::TestEntity;

// Named, so that the helpers share compile batches with other tests.
namespace grouptest {

krString::DynamicIString name(const char16_t* s)
{
    return krString::intern_dynamic(s);
}

std::string shown(const Entity& e)
{
    return e.getDisplayName().asUTF8();
}

// A group that records the hooks of membership and its announcements.
class RecGroup : public Group {
public:
    RecGroup() = default;
    std::vector<Entity*> added, removed;
    std::vector<std::string> order;
    int addedDuringReplay = 0;

    void onEntityAdded(Entity* e) override
    {
        added.push_back(e);
        // Held back while the replay restores snapshots.
        if (TransactionManager* m = getActiveTxnMgr(); m && m->getHelper()->isNotificationSuppressed())
            ++addedDuringReplay;
        Group::onEntityAdded(e);
    }
    void onEntityRemoved(Entity* e) override
    {
        removed.push_back(e);
        Group::onEntityRemoved(e);
    }
    void onEntityModified(const Entity* e, EntityModification& m) override
    {
        order.push_back("group " + std::to_string(e->getRevisionIndex()));
        Group::onEntityModified(e, m);
    }
    using Group::broadcastModification;
    using Group::recordModification;
    using Group::setGalleryGroup;
};

struct Heard : krRTB::SignalClient {
    std::vector<Entity::EModificationType> kinds;
    std::vector<std::string>* order = nullptr;
    void onModified(EntityModification& m)
    {
        kinds.push_back(m.getType());
        if (order)
            order->push_back("listener " + std::to_string(m.getEntity()->getRevisionIndex()));
    }
    int count(Entity::EModificationType k) const
    {
        int n = 0;
        for (auto x : kinds)
            n += x == k;
        return n;
    }
};

struct CountingTracker : ImodificationTracker {
    std::vector<Group*> modified;
    void groupModified(Group* g) override { modified.push_back(g); }
    void groupInstanceLevelChanged(Group*, int) override {}
};

struct TrackerScope {
    explicit TrackerScope(ImodificationTracker* t) : previous(Group::getModificationTracker())
    {
        Group::setModificationTracker(t);
    }
    ~TrackerScope() { Group::setModificationTracker(previous); }
    ImodificationTracker* previous;
};

// A view whose transactions the tests run.
struct View {
    View()
    {
        kerneltest::kernelAddIn();
        root = OccurrenceRoot::create(nullptr);
    }
    ~View() { resetActiveOccurrenceRoot(nullptr); }
    Transaction* start() { return startTransaction(root.get(), grouptest::name(u"step")); }
    void end(Transaction* t) { endTransaction(root.get(), t); }
    bool undo() { return undoTransaction(root.get(), nullptr); }
    bool redo() { return redoTransaction(root.get(), nullptr); }
    kr::Reference<OccurrenceRoot> root;
};

kr::Reference<TestEntity> member(Group& g, uint64_t id = 0)
{
    kr::Reference<TestEntity> e(new TestEntity());
    if (id)
        e->setId(id);
    e->setTransactable(true);
    EXPECT_TRUE(g.addEntity(kr::Reference<Entity>(e.get()), true));
    return e;
}

FieldState stateOf(const Group& g, int type)
{
    return g.getState().get(type);
}

}  // namespace grouptest

using namespace grouptest;

// ---- naming inside a group ----------------------------------------------------------

TEST(GroupNaming, KeysUniquesAndShownNames)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    kr::Reference<TestEntity> a = member(*g, 7);
    EXPECT_TRUE(a->getKey().isId());
    EXPECT_EQ(a->getKey().getId(), 7u);
    a->setName(grouptest::name(u"A"), -1);
    EXPECT_TRUE(a->getKey().isName());
    kr::Reference<TestEntity> b = member(*g, 9);
    b->setName(grouptest::name(u"A"), -1);
    EXPECT_EQ(a->getUnique(), 0);
    EXPECT_EQ(b->getUnique(), 1);
    EXPECT_EQ(grouptest::shown(*a), "A");
    EXPECT_EQ(grouptest::shown(*b), "A 1");

    // Two bearers: the plain name is ambiguous, the list has both.
    EXPECT_EQ(g->getEntity(grouptest::name(u"A")), nullptr);
    kr::vector<Entity*> both;
    EXPECT_EQ(g->getEntities(grouptest::name(u"A"), both), 2);
    EXPECT_TRUE((both[0] == a.get() && both[1] == b.get()) || (both[0] == b.get() && both[1] == a.get()));
    EXPECT_EQ(g->getEntity(EntityKeyName(grouptest::name(u"A"), g.get(), &b->getType(), 1)), b.get());

    // An unnamed entity shows its type name and its number above 0.
    kr::Reference<TestEntity> c = member(*g, 11);
    EXPECT_EQ(c->getUnique(), -1);
    EntityKeyName k = c->getKeyName(nullptr);
    EXPECT_EQ(k.getUnique(), 0);
    EXPECT_EQ(grouptest::shown(*c), "Entity");
    c->setUnique(3, true);
    EXPECT_EQ(grouptest::shown(*c), "Entity 3");
}

TEST(GroupNaming, ShowingANameRegistersIt)
{
    // Kept as specified: asking for the shown name changes state.
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    kr::Reference<TestEntity> a = member(*g, 3);
    kr::Reference<TestEntity> b = member(*g, 5);
    EXPECT_EQ(grouptest::shown(*a), "Entity");
    EXPECT_EQ(a->getUnique(), 0);
    EXPECT_EQ(g->getEntity(EntityKeyName(krString::DynamicIString(), g.get(), &a->getType(), 0)), a.get());
    // The second unnamed entity of the type is numbered past the first.
    EXPECT_EQ(grouptest::shown(*b), "Entity 1");
    EXPECT_EQ(b->getUnique(), 1);
}

TEST(GroupNaming, RenamingMovesTheNameEntry)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    Heard heard;
    g->getSignal().connect(&heard, &Heard::onModified);
    kr::Reference<TestEntity> a = member(*g, 3);
    a->setName(grouptest::name(u"A"), -1);
    a->setName(grouptest::name(u"B"), -1);
    EXPECT_EQ(g->getEntity(grouptest::name(u"A")), nullptr);
    EXPECT_EQ(g->getEntity(grouptest::name(u"B")), a.get());
    EXPECT_EQ(heard.count(Entity::eMemberName), 2);
    // A name that is taken is never replaced.
    kr::Reference<TestEntity> b = member(*g, 5);
    EXPECT_FALSE(g->addMemberByNameKey(EntityKeyName(grouptest::name(u"B"), g.get(), &a->getType(), 0), b.get()));
    EXPECT_EQ(g->getEntity(grouptest::name(u"B")), a.get());
}

// ---- announcements ---------------------------------------------------------------------------

TEST(GroupAnnouncements, GroupHearsBeforeListenersWithTheRaisedRevision)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    kr::Reference<TestEntity> e = member(*g, 3);
    Heard listener;
    listener.order = &g->order;
    e->getSignal().connect(&listener, &Heard::onModified);
    g->order.clear();
    const uint64_t before = e->getRevisionIndex();
    e->modified(Entity::eShape);
    const std::string r = std::to_string(before + 1);
    EXPECT_EQ(g->order, (std::vector<std::string>{"group " + r, "listener " + r}));
}

TEST(GroupAnnouncements, SuppressionAndVisibilityOfMembers)
{
    View v;
    kr::Reference<RecGroup> g(new RecGroup());
    g->setTransactable(true);
    kr::Reference<TestEntity> e = member(*g, 3);
    Heard heard;
    g->getSignal().connect(&heard, &Heard::onModified);

    e->setSuppressed(true);
    EXPECT_EQ(heard.count(Entity::eSuppressionOfGroupMember), 1);
    e->setSuppressed(false);
    EXPECT_EQ(heard.count(Entity::eSuppressionOfGroupMember), 1);

    Transaction* t = v.start();
    e->setVisible(false);
    v.end(t);
    heard.kinds.clear();
    ASSERT_TRUE(v.undo());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(heard.count(Entity::eVisibilityOfGroupMember), 1);
    heard.kinds.clear();
    ASSERT_TRUE(v.redo());
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(heard.count(Entity::eVisibilityOfGroupMember), 0);
}

// ---- the group itself ---------------------------------------------------------------------------

TEST(Groups, NewGroupIdentityAndState)
{
    kerneltest::kernelAddIn();
    kr::Reference<Group> g = Group::create(nullptr, 0);
    ASSERT_FALSE(g.isNull());
    EXPECT_TRUE(g->getCreationGUID().valid());
    EXPECT_TRUE(g->getCreationGUID() == g->getRevisionGUID());
    EXPECT_EQ(g->getCreationTime(), 0);
    EXPECT_EQ(g->getRevisionTime(), 0);
    EXPECT_EQ(g->getLoadStatus(), Group::eMadeInMemory);
    EXPECT_TRUE(g->getDirtyPersistence());
    EXPECT_TRUE(g->isTheSame(g.get()));
    EXPECT_EQ(g->getPendingChangeIndex(), -1);
    EXPECT_STREQ(g->getType().getNameText(), "Group");

    const krOS::Uuid before = g->getRevisionGUID();
    g->updateRevisionGUID(krOS::Uuid());
    EXPECT_TRUE(g->getRevisionGUID().valid());
    EXPECT_TRUE(g->getRevisionGUID() != before);
    kr::Reference<Group> other = Group::create(nullptr, 0);
    other->_io_setCreationId(g->getCreationGUID());
    other->_io_setRevisionId(before);
    EXPECT_TRUE(g->fromSameBase(other.get()));
    EXPECT_FALSE(g->isTheSame(other.get()));
}

TEST(Groups, PlainGroupsOwnNoGroupsDocumentsOnlyGroups)
{
    kerneltest::kernelAddIn();
    kr::Reference<Group> g = Group::create(nullptr, 0);
    EXPECT_FALSE(g->isAllowed(*Group::type()));
    EXPECT_FALSE(g->isAllowed(*Document::type()));
    EXPECT_TRUE(g->isAllowed(*Entity::type()));
    kr::Reference<Document> d = Document::create(0);
    EXPECT_TRUE(d->isAllowed(*Group::type()));
    EXPECT_FALSE(d->isAllowed(*Entity::type()));
    // The factory refuses a group for an owner that refuses groups.
    EXPECT_TRUE(Group::createEntity(g.get(), 0).isNull());
    kr::Reference<Entity> inDoc = Group::createEntity(d.get(), 0);
    ASSERT_FALSE(inDoc.isNull());
    EXPECT_EQ(inDoc->getMembership(), d.get());
    EXPECT_EQ(inDoc->getId(), 3u);
}

TEST(Groups, DirtyPersistenceRules)
{
    View v;
    kr::Reference<Document> d = Document::create(2);
    kr::Reference<Group> g = Group::create(d.get(), 2);
    g->setDirtyPersistence(false, true);
    d->setDirtyPersistence(false, true);
    EXPECT_FALSE(g->getDirtyPersistence());

    // While nodes update nothing changes unless forced.
    g->setUpdatingNodes(true);
    g->setDirtyPersistence(true, false);
    EXPECT_FALSE(g->getDirtyPersistence());
    g->setUpdatingNodes(false);

    // Summary-only, status 2 and proxy loading ignore even the forced form.
    for (Group::ELoadStatus s : {Group::eSummaryOnly, Group::eStatus2, Group::eLoadingProxy}) {
        g->setLoadStatus(s);
        g->setDirtyPersistence(true, true);
        EXPECT_FALSE(g->getDirtyPersistence()) << s;
    }
    g->setLoadStatus(Group::eMadeInMemory);

    // Dirty makes the document dirty and forgets the written proxies.
    g->addObjectProxyId(krString::IString(u"thumb"));
    g->addObjectProxyId(krString::IString(u"thumb"));
    EXPECT_EQ(g->getObjectProxyIds().size(), 1);
    g->setDirtyPersistence(true, false);
    EXPECT_TRUE(g->getDirtyPersistence());
    EXPECT_TRUE(d->getDirtyPersistence());
    EXPECT_TRUE(g->getObjectProxyIds().empty());
    // Clean does neither.
    g->addObjectProxyId(krString::IString(u"thumb"));
    g->setDirtyPersistence(false, false);
    EXPECT_TRUE(d->getDirtyPersistence());
    EXPECT_EQ(g->getObjectProxyIds().size(), 1);

    // During an undo only the forced form applies.
    Transaction* t = v.start();
    g->setLocked(true);
    v.end(t);
    struct DirtyDuringUndo : krRTB::SignalClient {
        Group* g;
        bool tried = false;
        void onModified(EntityModification&) {}
    };
    g->setDirtyPersistence(false, true);
    ASSERT_TRUE(v.undo());
    // The restore itself marks the group dirty, even during undo.
    EXPECT_TRUE(g->getDirtyPersistence());
    EXPECT_FALSE(g->isLocked());
}

TEST(Groups, ComponentFlagSortsTheDocumentsRootsOnlyOnChange)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> a(Group::create(nullptr, 0));
    kr::Reference<Group> b(Group::create(nullptr, 0));
    a->setIsRootGroup(true);
    b->setIsRootGroup(true);
    d->addEntity(kr::Reference<Entity>(a.get()), true);
    d->addEntity(kr::Reference<Entity>(b.get()), true);
    ASSERT_EQ(d->getRootGroups().get().size(), 2);
    EXPECT_EQ(d->getRootGroups().get()[0], a.get());
    a->setIsComponent(true);
    EXPECT_EQ(d->getRootGroups().get()[0], b.get());
    EXPECT_EQ(d->getRootGroups().numComponents(), 1);
    EXPECT_TRUE(d->getRootGroups().valid());
}

TEST(Groups, SummaryCreatorMakesInTheSummaryPassAndFindsInTheDetailPass)
{
    kerneltest::kernelAddIn();
    ICreator* creator = Group::type()->getCreator();
    ASSERT_NE(creator, nullptr);
    kerneltest::ScriptedReader reader;
    reader.summary = true;
    reader.storedId = 5;
    IPFContext summary(Group::type(), &reader);
    kr::Reference<Entity> made;
    creator->create(made, summary);
    ASSERT_FALSE(made.isNull());
    ASSERT_TRUE(made->isGroup());
    Group* g = static_cast<Group*>(made.get());
    EXPECT_EQ(g->getLoadStatus(), Group::eSummaryOnly);
    EXPECT_FALSE(g->getCreationGUID().valid());
    EXPECT_FALSE(g->getDirtyPersistence());

    reader.summary = false;
    reader.found = g;
    IPFContext detail(Group::type(), &reader);
    kr::Reference<Entity> again;
    creator->create(again, detail);
    EXPECT_EQ(again.get(), g);
}

// ---- membership ------------------------------------------------------------------------------

TEST(GroupMembership, IdentifiersRootsAndOneDestructionConnection)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> g = Group::create(d.get(), 0);
    EXPECT_EQ(g->getId(), 3u);
    kr::Reference<TestEntity> e(new TestEntity());
    ASSERT_TRUE(g->addEntity(kr::Reference<Entity>(e.get()), true));
    EXPECT_EQ(e->getId(), 5u);
    EXPECT_EQ(g->getEntity(EntityKey(5)), e.get());
    EXPECT_EQ(g->getRootEntity(5), e.get());
    EXPECT_EQ(g->getNumMembers(), 1);
    EXPECT_EQ(e->destructionSignal.numConnections(), 1);
    // Added again: already a member, refused by the root entities.
    EXPECT_FALSE(g->addEntity(kr::Reference<Entity>(e.get()), true));
    EXPECT_EQ(g->getNumMembers(), 1);

    kr::Reference<TestEntity> s(new TestEntity());
    ASSERT_TRUE(g->addEntitySilent(kr::Reference<Entity>(s.get()), true));
    EXPECT_EQ(s->destructionSignal.numConnections(), 1);
    // A taken identifier is refused.
    kr::Reference<TestEntity> dup(new TestEntity());
    dup->setId(5);
    EXPECT_FALSE(g->addMember(kr::Reference<Entity>(dup.get()), false));

    kr::vector<Entity*> all;
    EXPECT_EQ(g->getAllMembers(all), 2);
    EXPECT_EQ(g->getAllEntityKeys().size(), 2u);
}

TEST(GroupMembership, DocumentRootsAndGalleryGroups)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<RecGroup> root(new RecGroup());
    root->setIsRootGroup(true);
    kr::Reference<RecGroup> gallery(new RecGroup());
    gallery->setIsRootGroup(true);
    gallery->setGalleryGroup(true);
    kr::Reference<RecGroup> plain(new RecGroup());
    ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(root.get()), true));
    ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(gallery.get()), true));
    ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(plain.get()), true));
    kr::vector<Group*> roots;
    EXPECT_EQ(d->getRoots(Document::ePlainRoot, roots), 1);
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots[0], root.get());
    // Root entities of a document are its groups marked root.
    EXPECT_EQ(d->getRootEntity(root->getId()), root.get());
    EXPECT_EQ(d->getRootEntity(plain->getId()), nullptr);
    // Leaving the document unregisters the root.
    EXPECT_TRUE(d->removeMember(root.get()));
    EXPECT_EQ(d->getRootGroups().get().size(), 0);
}

// A document files the names of its plain groups under its default group;
// a second group of a name is numbered past the first.
TEST(GroupNaming, DocumentGroupsOfOneNameGetNumbersOfTheirOwn)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> main = Group::create(d.get(), 0);
    d->setDefaultGroup(main->getId());
    std::vector<kr::Reference<Group>> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(Group::create(d.get(), 0));
        made.back()->setName(grouptest::name(u"Layer"), -1);
    }
    EXPECT_EQ(made[0]->getUnique(), 0);
    EXPECT_EQ(made[1]->getUnique(), 1);
    EXPECT_EQ(made[2]->getUnique(), 2);
    EXPECT_EQ(grouptest::shown(*made[2]), "Layer 2");
    EXPECT_EQ(d->getEntity(EntityKeyName(grouptest::name(u"Layer"), main.get(), &made[1]->getType(), 1)),
              made[1].get());
    // A root group keeps the document's own scope.
    kr::Reference<Group> root = Group::create(nullptr, 0);
    root->setIsRootGroup(true);
    ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(root.get()), true));
    root->setName(grouptest::name(u"Layer"), -1);
    EXPECT_EQ(root->getUnique(), 0);
}

TEST(GroupMembership, DestroyedMemberLeavesBothMaps)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    Entity* raw;
    {
        kr::Reference<TestEntity> e = member(*g, 3);
        e->setName(grouptest::name(u"Gone"), -1);
        raw = e.get();
    }
    ASSERT_EQ(g->getNumMembers(), 1);
    ASSERT_EQ(g->getEntity(grouptest::name(u"Gone")), raw);
    // Only the root entities hold it: leaving them destroys it.
    EXPECT_TRUE(g->removeEntity(raw));
    EXPECT_EQ(g->getNumMembers(), 0);
    EXPECT_EQ(g->getEntity(EntityKey(3)), nullptr);
    EXPECT_EQ(g->getEntity(grouptest::name(u"Gone")), nullptr);
}

TEST(GroupMembership, TransferStaysInsideTheDocument)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d1 = Document::create(0);
    kr::Reference<Document> d2 = Document::create(0);
    kr::Reference<Group> a = Group::create(d1.get(), 0);
    kr::Reference<Group> b = Group::create(d1.get(), 0);
    kr::Reference<Group> elsewhere = Group::create(d2.get(), 0);
    kr::Reference<TestEntity> e(new TestEntity());
    a->addEntity(kr::Reference<Entity>(e.get()), true);
    e->setName(grouptest::name(u"M"), -1);

    EXPECT_FALSE(a->transferEntity(e.get(), elsewhere.get()));
    EXPECT_EQ(e->getMembership(), a.get());
    EXPECT_FALSE(a->transferEntity(e.get(), a.get()));
    EXPECT_FALSE(b->transferEntity(e.get(), a.get()));  // not b's member

    EXPECT_TRUE(a->transferEntity(e.get(), b.get()));
    EXPECT_EQ(e->getMembership(), b.get());
    EXPECT_EQ(a->getEntity(EntityKey(e->getId())), nullptr);
    EXPECT_EQ(b->getEntity(EntityKey(e->getId())), e.get());
    EXPECT_EQ(b->getEntity(grouptest::name(u"M")), e.get());
    EXPECT_EQ(a->getEntity(grouptest::name(u"M")), nullptr);
}

TEST(GroupMembership, LookupsFollowRewrittenIdentifiers)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    kr::Reference<TestEntity> a = member(*g, 3);
    kr::Reference<TestEntity> b = member(*g, 5);

    struct Shift : TransactedObjectVisitor {
        std::vector<uint64_t*> ids;
        void apply(const void* id) override { ids.push_back(static_cast<uint64_t*>(const_cast<void*>(id))); }
        void apply(Instance*) override {}
        void apply(Group*) override {}
        void apply(Entity*) override {}
        void apply(IOwner*) override {}
        void apply(TransactedObject*) override {}
        bool skipMe(Entity*) override { return true; }
    } shift;
    g->handleEntityId(shift);
    for (uint64_t* id : shift.ids)
        if (*id == 3 || *id == 5)
            *id += 100;
    shift.getSignal().emit();
    EXPECT_EQ(g->getEntity(EntityKey(103)), a.get());
    EXPECT_EQ(g->getEntity(EntityKey(105)), b.get());
    EXPECT_EQ(g->getEntity(EntityKey(3)), nullptr);
    EXPECT_EQ(g->getRootEntity(103), a.get());
}

// ---- members of a kind ----------------------------------------------------------------------

namespace grouptest {

struct KindEntity : TestEntity {};

bool isKindEntity(const Entity* e)
{
    return dynamic_cast<const KindEntity*>(e) != nullptr;
}

kr::Reference<KindEntity> kindMember(Group& g, uint64_t id)
{
    kr::Reference<KindEntity> e(new KindEntity());
    e->setId(id);
    e->setTransactable(true);
    EXPECT_TRUE(g.addEntity(kr::Reference<Entity>(e.get()), true));
    return e;
}

// The kept list, and whether it is the members walked whole.
std::vector<uint64_t> keptKind(const Group& g)
{
    kr::vector<Entity*> kept, all;
    g.getMembersOfKind(&isKindEntity, kept);
    g.getAllMembers(all);
    std::vector<uint64_t> ids, walked;
    for (Entity* e : kept)
        ids.push_back(e->getId());
    for (Entity* e : all)
        if (isKindEntity(e))
            walked.push_back(e->getId());
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(ids, walked) << "the kept list is not the members walked whole";
    return ids;
}

}  // namespace grouptest

TEST(GroupMembership, MembersOfAKindFollowEveryWayMembersComeAndGo)
{
    View v;
    // The group holds entities put in by remap without a reference: they
    // outlive it.
    kr::Reference<KindEntity> stand(new KindEntity());
    kr::Reference<TestEntity> other(new TestEntity());
    kr::Reference<RecGroup> g(new RecGroup());
    g->setTransactable(true);
    kr::Reference<TestEntity> plain = member(*g, 3);
    kr::Reference<KindEntity> k5 = kindMember(*g, 5);
    using Ids = std::vector<uint64_t>;
    // The first ask walks; from here on the list is kept.
    EXPECT_EQ(keptKind(*g), (Ids{5}));

    Transaction* t = v.start();
    kr::Reference<KindEntity> k7 = kindMember(*g, 7);
    member(*g, 9);
    v.end(t);
    EXPECT_EQ(keptKind(*g), (Ids{5, 7}));
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(keptKind(*g), (Ids{5}));
    ASSERT_TRUE(v.redo());
    EXPECT_EQ(keptKind(*g), (Ids{5, 7}));

    // Removed, and back through undo.
    t = v.start();
    ASSERT_TRUE(g->removeEntity(k5.get()));
    ASSERT_TRUE(g->removeMember(k5.get()));
    v.end(t);
    EXPECT_EQ(keptKind(*g), (Ids{7}));
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(keptKind(*g), (Ids{5, 7}));

    // Another entity takes a member's place under its identifier.
    stand->setId(3);
    ASSERT_TRUE(g->remap(plain.get(), stand.get(), false));
    EXPECT_EQ(keptKind(*g), (Ids{3, 5, 7}));
    other->setId(7);
    ASSERT_TRUE(g->remap(k7.get(), other.get(), false));
    EXPECT_EQ(keptKind(*g), (Ids{3, 5}));

    // Keys rewritten by an identifier visitor: the table is made again.
    struct Shift : TransactedObjectVisitor {
        std::vector<uint64_t*> ids;
        void apply(const void* id) override { ids.push_back(static_cast<uint64_t*>(const_cast<void*>(id))); }
        void apply(Instance*) override {}
        void apply(Group*) override {}
        void apply(Entity*) override {}
        void apply(IOwner*) override {}
        void apply(TransactedObject*) override {}
        bool skipMe(Entity*) override { return true; }
    } shift;
    g->handleEntityId(shift);
    for (uint64_t* id : shift.ids)
        if (*id == 5 || *id == 9)
            *id += 100;
    shift.getSignal().emit();
    ASSERT_EQ(g->getEntity(EntityKey(105)), k5.get());
    kr::vector<Entity*> kept;
    g->getMembersOfKind(&isKindEntity, kept);
    EXPECT_EQ(std::vector<Entity*>(kept.begin(), kept.end()), (std::vector<Entity*>{stand.get(), k5.get()}));
    keptKind(*g);
}

// Members usually join with identifiers above the others, but a read or a
// renumbered member may come below them: the kept list stays in order.
TEST(GroupMembership, MembersOfAKindJoiningInAnyOrderAreKeptInOrder)
{
    kr::Reference<RecGroup> g(new RecGroup());
    using Ids = std::vector<uint64_t>;
    std::vector<kr::Reference<KindEntity>> held;
    held.push_back(kindMember(*g, 41));
    EXPECT_EQ(keptKind(*g), (Ids{41}));
    for (uint64_t id : {61, 11, 71, 31, 51, 5, 81})
        held.push_back(kindMember(*g, id));
    EXPECT_EQ(keptKind(*g), (Ids{5, 11, 31, 41, 51, 61, 71, 81}));
}

// ---- undo of membership --------------------------------------------------------------------

TEST(GroupUndo, UndoAndRedoOfAnAddition)
{
    View v;
    CountingTracker tracker;
    TrackerScope scope(&tracker);
    kr::Reference<RecGroup> g(new RecGroup());
    g->setTransactable(true);
    Heard heard;
    g->getSignal().connect(&heard, &Heard::onModified);

    Transaction* t = v.start();
    kr::Reference<TestEntity> e(new TestEntity());
    e->setId(3);
    e->setTransactable(true);
    ASSERT_TRUE(g->addEntity(kr::Reference<Entity>(e.get()), true));
    e->setName(grouptest::name(u"N"), -1);
    v.end(t);
    g->setDirtyPersistence(false, true);
    const int refs = e->refs();
    int destructions = 0;
    struct Dead : krRTB::SignalClient {
        int* n;
        void onDead(const epSupport::ReferenceCount*) { ++*n; }
    } dead;
    dead.n = &destructions;
    e->destructionSignal.connect(&dead, &Dead::onDead);

    heard.kinds.clear();
    g->removed.clear();
    const FieldState before = stateOf(*g, 4);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(g->getEntity(EntityKey(3)), nullptr);
    EXPECT_EQ(g->getEntity(grouptest::name(u"N")), nullptr);
    EXPECT_EQ(g->getNumMembers(), 0);
    EXPECT_EQ(g->removed, std::vector<Entity*>{e.get()});
    EXPECT_TRUE(stateOf(*g, 4) != before);
    EXPECT_GE(heard.count(Entity::eMembership), 1);
    EXPECT_TRUE(g->getDirtyPersistence());
    // Its listeners heard a destruction; the object lives on for redo.
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(e->refs(), refs - 1);  // only the root entities let go

    g->added.clear();
    g->addedDuringReplay = 0;
    g->setDirtyPersistence(false, true);
    ASSERT_TRUE(v.redo());
    EXPECT_EQ(g->getEntity(EntityKey(3)), e.get());
    EXPECT_EQ(g->getNumMembers(), 1);
    EXPECT_EQ(g->added, std::vector<Entity*>{e.get()});
    EXPECT_EQ(g->addedDuringReplay, 0);
    EXPECT_TRUE(g->getDirtyPersistence());
    // The group follows the member's destruction again.
    e->destructionSignal.disconnect(&dead);
    Entity* raw = e.get();
    e = kr::Reference<TestEntity>();
    EXPECT_TRUE(g->removeEntity(raw));
    EXPECT_EQ(g->getNumMembers(), 0);
    EXPECT_EQ(g->getEntity(EntityKey(3)), nullptr);
}

// ---- change records and propagation -----------------------------------------------------------

TEST(GroupChanges, CumulativeChangesInOneCycle)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    g->recordModification(0);
    const FieldState first = stateOf(*g, 0);
    EXPECT_TRUE(first == g->getRecord().get(0));
    g->recordModification(0);
    // The state holds the newest own stamp only: the first was taken out.
    EXPECT_TRUE(stateOf(*g, 0) == g->getRecord().get(0));
    EXPECT_TRUE(stateOf(*g, 0) != first);
    EXPECT_EQ(g->getNeedsUpdate(), 1);
    // A non-cumulative type draws a fresh stamp in the state itself.
    g->recordModification(6);
    EXPECT_TRUE(g->getState().get(6).isValid());
    EXPECT_FALSE(g->getRecord().isSet(6));
    EXPECT_EQ(g->getNeedsUpdate(), 1);
}

TEST(GroupChanges, MemberModificationsMapToBroadcasts)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    kr::Reference<TestEntity> e = member(*g, 3);
    struct Case {
        Entity::EModificationType kind;
        int type;  // -1: nothing broadcast
    } cases[] = {{Entity::eIdentity, 4},        {Entity::eShape, 0},         {Entity::eTransform, 5},
                 {Entity::eAppearance, 2},      {Entity::eVisibility, 2},    {Entity::eVisibilityOfGroupMember, 2},
                 {Entity::eValue, 6},           {Entity::eChildValue, 6},    {Entity::eReference, 6},
                 {Entity::eSuppression, 6},     {Entity::eSuppressionOfGroupMember, 6},
                 {Entity::eNone, -1},           {Entity::eMembership, -1},   {Entity::eMemberName, -1},
                 {Entity::eInstanceBind, -1},   {Entity::eInstanceUnbind, -1}, {Entity::eThumbnail, -1},
                 {Entity::eSelectability, -1}};
    for (const Case& c : cases) {
        const NotificationRecord before = g->getState();
        g->setDirtyPersistence(false, true);
        e->modified(c.kind);
        kr::unordered_set<int> changed;
        const int n = before.diff(g->getState(), changed);
        if (c.type < 0) {
            EXPECT_EQ(n, 0) << enumName(c.kind);
        } else {
            EXPECT_EQ(n, 1) << enumName(c.kind);
            EXPECT_TRUE(changed.contains(c.type)) << enumName(c.kind);
        }
        // Whatever the kind, the group becomes dirty.
        EXPECT_TRUE(g->getDirtyPersistence()) << enumName(c.kind);
    }
}

TEST(GroupChanges, QueuedGroupsDoNotCallTheTrackerAgain)
{
    kerneltest::kernelAddIn();
    kr::Reference<RecGroup> g(new RecGroup());
    {
        // Without a tracker changes are recorded and go nowhere.
        TrackerScope none(nullptr);
        g->broadcastModification(0);
        EXPECT_EQ(g->getNeedsUpdate(), 1);
    }
    CountingTracker tracker;
    TrackerScope scope(&tracker);
    g->broadcastModification(0);
    EXPECT_EQ(tracker.modified, std::vector<Group*>{g.get()});
    g->setPendingChangeIndex(0);
    g->broadcastModification(2);
    EXPECT_EQ(tracker.modified.size(), 1u);
    g->setPendingChangeIndex(-1);
    g->broadcastModification(2);
    EXPECT_EQ(tracker.modified.size(), 2u);
}

// A member's arrival is announced once, with one fresh membership stamp,
// whether the group's hook passes it on to the base or keeps it to itself.
TEST(GroupChanges, AnAddedMemberIsAnnouncedOnceWhateverTheHookDoes)
{
    kerneltest::kernelAddIn();
    struct QuietGroup : Group {
        int heard = 0;
        void onEntityAdded(Entity*) override { ++heard; }
    };
    kr::Reference<RecGroup> passing(new RecGroup());
    kr::Reference<QuietGroup> quiet(new QuietGroup());
    for (Group* g : {static_cast<Group*>(passing.get()), static_cast<Group*>(quiet.get())}) {
        CountingTracker tracker;
        TrackerScope scope(&tracker);
        const FieldState before = stateOf(*g, 4);
        member(*g, 3);
        EXPECT_EQ(tracker.modified, std::vector<Group*>{g});
        EXPECT_TRUE(g->getRecord().get(4).isValid());
        EXPECT_TRUE(stateOf(*g, 4) != before);
        EXPECT_EQ(g->getNeedsUpdate(), 1);
        // The next member draws a stamp of its own.
        const FieldState afterFirst = stateOf(*g, 4);
        member(*g, 5);
        EXPECT_EQ(tracker.modified.size(), 2u);
        EXPECT_TRUE(stateOf(*g, 4) != afterFirst);
    }
    EXPECT_EQ(passing->added.size(), 2u);
    EXPECT_EQ(quiet->heard, 2);
}

// ---- documents -----------------------------------------------------------------------------------

TEST(Documents, IdentifiersAndTranscripts)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    EXPECT_EQ(d->getId(), 1u);
    EXPECT_EQ(d->getNewEntityId(), 3u);
    EXPECT_EQ(d->getNewEntityId(), 5u);
    EXPECT_EQ(d->getNewEntityId(), 7u);
    EXPECT_EQ(d->getMaxId(), 7u);
    kr::Reference<Document> next = Document::create(0);
    EXPECT_EQ(next->getTranscriptId(), d->getTranscriptId() + 1);
    EXPECT_EQ(d->getDocument(), d.get());
    EXPECT_STREQ(d->getType().getNameText(), "Document");
}

TEST(Documents, RootGroupList)
{
    kerneltest::kernelAddIn();
    kr::Reference<Group> plain = Group::create(nullptr, 0);
    kr::Reference<Group> r1 = Group::create(nullptr, 0);
    kr::Reference<Group> r2 = Group::create(nullptr, 0);
    kr::Reference<Group> c1 = Group::create(nullptr, 0);
    r1->setIsRootGroup(true);
    r2->setIsRootGroup(true);
    c1->setIsRootGroup(true);
    c1->setIsComponent(true);
    Document::RootGroups roots;
    EXPECT_TRUE(roots.add(plain.get()));  // not marked root: nothing listed
    EXPECT_TRUE(roots.get().empty());
    EXPECT_TRUE(roots.add(c1.get()));
    EXPECT_TRUE(roots.add(r1.get()));
    EXPECT_FALSE(roots.add(r1.get()));
    EXPECT_TRUE(roots.add(r2.get()));
    ASSERT_EQ(roots.get().size(), 3);
    EXPECT_EQ(roots.get()[0], r1.get());
    EXPECT_EQ(roots.get()[1], r2.get());
    EXPECT_EQ(roots.get()[2], c1.get());  // components after plain roots
    int b = -1, e = -1;
    EXPECT_EQ(roots.getRange(b, e, Document::eComponent), 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(roots.getRange(b, e, static_cast<Document::ERootGroupType>(2)), 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(e, 0);
    EXPECT_FALSE(roots.remove(plain.get()));

    // The given groups come first within their kind.
    roots.syncRootsOrder(Document::ePlainRoot, kr::vector<Group*>{r2.get()});
    EXPECT_EQ(roots.get()[0], r2.get());
    EXPECT_EQ(roots.get()[1], r1.get());
    roots.syncRootsOrder(Document::ePlainRoot, kr::vector<Group*>{});
    EXPECT_EQ(roots.get()[0], r2.get());

    // A group without a kind is dropped at the next sort.
    c1->setIsComponent(false);
    c1->setIsRootGroup(false);
    roots.sort();
    EXPECT_EQ(roots.get().size(), 2);
    EXPECT_TRUE(roots.valid());
    EXPECT_FALSE(roots.insertEx(Document::ePlainRoot, kr::vector<Group*>{}));
}

// Adding a root keeps plain roots, then components, each in the order of
// adding, as a full sort of the list would; a group whose kind changed
// since it was listed is moved by the next add.
TEST(Documents, AddedRootsTakeTheOrderOfAFullSort)
{
    kerneltest::kernelAddIn();
    // 'p' a plain root, 'c' a component.
    for (const std::string kinds : {"pppp", "cccc", "pcpc", "ccpp", "cpcpp", "p", "c"}) {
        std::vector<kr::Reference<Group>> groups;
        Document::RootGroups roots;
        for (char k : kinds) {
            kr::Reference<Group> g = Group::create(nullptr, 0);
            g->setIsRootGroup(true);
            g->setIsComponent(k == 'c');
            groups.push_back(g);
            ASSERT_TRUE(roots.add(g.get()));
        }
        std::vector<Group*> expected;
        for (char want : {'p', 'c'})
            for (size_t i = 0; i < kinds.size(); ++i)
                if (kinds[i] == want)
                    expected.push_back(groups[i].get());
        EXPECT_EQ(std::vector<Group*>(roots.get().begin(), roots.get().end()), expected) << kinds;
        EXPECT_EQ(roots.numPlain(), static_cast<int>(std::count(kinds.begin(), kinds.end(), 'p'))) << kinds;
        EXPECT_TRUE(roots.valid()) << kinds;
    }

    kr::Reference<Group> r1 = Group::create(nullptr, 0), c1 = Group::create(nullptr, 0),
                         r2 = Group::create(nullptr, 0);
    for (Group* g : {r1.get(), c1.get(), r2.get()})
        g->setIsRootGroup(true);
    c1->setIsComponent(true);
    Document::RootGroups roots;
    ASSERT_TRUE(roots.add(r1.get()));
    ASSERT_TRUE(roots.add(c1.get()));
    r1->setIsComponent(true);
    ASSERT_TRUE(roots.add(r2.get()));
    EXPECT_EQ(std::vector<Group*>(roots.get().begin(), roots.get().end()),
              (std::vector<Group*>{r2.get(), r1.get(), c1.get()}));
    EXPECT_EQ(roots.numPlain(), 1);
    EXPECT_EQ(roots.numComponents(), 2);
}

// What a full sort of the list with one more group gives: plain roots,
// then components, in list order; groups without a kind dropped.
std::vector<Group*> fullSortWith(const Document::RootGroups& roots, Group* added)
{
    std::vector<Group*> all(roots.get().begin(), roots.get().end());
    all.push_back(added);
    std::vector<Group*> sorted;
    for (int pass = 0; pass < 2; ++pass)
        for (Group* g : all)
            if (pass == 0 ? (!g->isComponent() && g->isRootGroup()) : g->isComponent())
                sorted.push_back(g);
    return sorted;
}

// A listed group may change its kind by every setter, by undo and while a
// copy of the list is kept: the next add orders the list as a full sort.
TEST(Documents, RootKindChangesReachTheNextAdd)
{
    View v;
    struct Case {
        const char* name;
        void (*change)(View&, Group& p1, Group& c1);
    };
    const Case cases[] = {
        {"plain root unmarked", [](View&, Group& p1, Group&) { p1.setIsRootGroup(false); }},
        {"plain root made component", [](View&, Group& p1, Group&) { p1.setIsComponent(true); }},
        {"component made plain", [](View&, Group&, Group& c1) { c1.setIsComponent(false); }},
        {"component unmarked, still a component", [](View&, Group&, Group& c1) { c1.setIsRootGroup(false); }},
        {"undo of making a component",
         [](View& view, Group& p1, Group&) {
             Transaction* t = view.start();
             p1.setIsComponent(true);
             view.end(t);
             ASSERT_TRUE(view.undo());  // the flag returns, the list stays
         }},
    };
    for (const Case& c : cases) {
        kr::Reference<Document> d = Document::create(2);
        kr::Reference<Group> p1 = Group::create(nullptr, 2), p2 = Group::create(nullptr, 2),
                             c1 = Group::create(nullptr, 2), added = Group::create(nullptr, 2);
        for (Group* g : {p1.get(), p2.get(), c1.get(), added.get()})
            g->setIsRootGroup(true);
        c1->setIsComponent(true);
        for (Group* g : {c1.get(), p1.get(), p2.get()})
            ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(g), true)) << c.name;
        c.change(v, *p1, *c1);
        // A copy kept from now on must not trust the order it was made in.
        Document::RootGroups kept = d->getRootGroups();
        const std::vector<Group*> expected = fullSortWith(d->getRootGroups(), added.get());
        ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(added.get()), true)) << c.name;
        const Document::RootGroups& roots = d->getRootGroups();
        EXPECT_EQ(std::vector<Group*>(roots.get().begin(), roots.get().end()), expected) << c.name;
        EXPECT_TRUE(roots.valid()) << c.name;

        p2->setIsComponent(true);
        const std::vector<Group*> keptExpected = fullSortWith(kept, added.get());
        ASSERT_TRUE(kept.add(added.get())) << c.name;
        EXPECT_EQ(std::vector<Group*>(kept.get().begin(), kept.get().end()), keptExpected) << c.name;
        EXPECT_FALSE(kept.add(p2.get())) << c.name;  // listed once, whatever path the add takes
        EXPECT_FALSE(kept.add(added.get())) << c.name;
    }
}

TEST(Documents, AGroupUnmarkedWhileListedLeavesTheRootsWhenItGoes)
{
    struct Case {
        const char* name;
        bool component;
    };
    const Case cases[] = {{"plain root unmarked", false}, {"component unmarked, still a component", true}};
    for (const Case& c : cases) {
        kr::Reference<Document> d = Document::create(2);
        kr::Reference<Group> g = Group::create(nullptr, 2), other = Group::create(nullptr, 2);
        g->setIsRootGroup(true);
        g->setIsComponent(c.component);
        other->setIsRootGroup(true);
        ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(g.get()), true)) << c.name;
        g->setIsRootGroup(false);
        Group* gone = g.get();
        ASSERT_TRUE(d->removeMember(gone)) << c.name;
        const kr::vector<Group*>& listed = d->getRootGroups().get();
        EXPECT_EQ(std::find(listed.begin(), listed.end(), gone), listed.end()) << c.name;
        // Released and gone, it must not come back when the list sorts again.
        g = nullptr;
        ASSERT_TRUE(d->addEntity(kr::Reference<Entity>(other.get()), true)) << c.name;
        d->sortRoots();
        EXPECT_EQ(std::vector<Group*>(listed.begin(), listed.end()), std::vector<Group*>{other.get()}) << c.name;
    }
}

TEST(Documents, DefaultGroupAndUndoOfRoots)
{
    View v;
    kr::Reference<Document> d = Document::create(2);
    kr::Reference<Group> g = Group::create(d.get(), 2);
    Transaction* t = v.start();
    d->setDefaultGroup(0);
    EXPECT_EQ(d->getLastBulletin(), nullptr);  // recorded nothing
    d->setDefaultGroup(g->getId());
    EXPECT_EQ(d->getDefaultGroup(), g.get());
    EXPECT_EQ(g->getOwningVariationId(), g->getId());
    v.end(t);
    d->setDefaultGroup(999);
    EXPECT_EQ(d->getDefaultGroup(), nullptr);
    d->setDefaultGroup(g->getId());

    t = v.start();
    kr::Reference<Group> root = Group::create(nullptr, 2);
    root->setIsRootGroup(true);
    d->addEntity(kr::Reference<Entity>(root.get()), true);
    v.end(t);
    ASSERT_EQ(d->getRootGroups().get().size(), 1);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(d->getRootGroups().get().size(), 0);
    EXPECT_EQ(d->getRootGroups().numPlain(), 0);
    ASSERT_TRUE(v.redo());
    EXPECT_EQ(d->getRootGroups().get().size(), 1);
}

TEST(Documents, RevisionsAndUnsavedChanges)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    EXPECT_EQ(d->getCurrentRevision(false), nullptr);
    d->_refreshCurrentRevision(true);
    ASSERT_EQ(d->getHistory().size(), 1);
    DocumentRevision* r = d->getCurrentRevision(false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getSoftwareRev(), 8);
    EXPECT_EQ(r->getHiObjectId(), 1u);
    // Identifiers handed out since raise the high identifier; no new entry.
    d->getNewEntityId();
    d->_refreshCurrentRevision(true);
    EXPECT_EQ(d->getHistory().size(), 1);
    EXPECT_EQ(d->getCurrentRevision(false)->getHiObjectId(), 3u);
    // A failed save takes its revision out of the history again.
    d->_clearCurrentRevision(true);
    EXPECT_EQ(d->getHistory().size(), 0);
    EXPECT_EQ(d->getCurrentRevision(false), nullptr);

    struct Saves : krRTB::SignalClient {
        std::vector<bool> values;
        void on(bool b) { values.push_back(b); }
    } saves;
    d->getNeedSaveSignal().connect(&saves, &Saves::on);
    d->setNeedSave(true);
    d->setNeedSave(true);
    d->setNeedSave(false);
    EXPECT_EQ(saves.values, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(d->doesNeedSave());
}

TEST(Documents, GroupsAreWrittenRootsFirstWithoutTransientOnes)
{
    kerneltest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> a = Group::create(d.get(), 0);
    kr::Reference<Group> temp = Group::create(d.get(), 0);
    temp->setTransient(true);
    kr::Reference<Group> component = Group::create(nullptr, 0);
    component->setIsRootGroup(true);
    component->setIsComponent(true);
    d->addEntity(kr::Reference<Entity>(component.get()), true);
    kr::Reference<Group> root = Group::create(nullptr, 0);
    root->setIsRootGroup(true);
    d->addEntity(kr::Reference<Entity>(root.get()), true);

    struct Writer : kerneltest::RecordingWriter {
        std::vector<const Entity*> packets;
        void startPacket(const Entity* e) override { packets.push_back(e); }
    } writer;
    kr::Reference<DocumentType> kind = DocumentType::create(krString::intern("test.Doc"), kerneltest::kernelAddIn());
    EXPECT_TRUE(kind->writeGroupsAndInstances(&writer, d.get()));
    ASSERT_EQ(writer.packets.size(), 3u);
    EXPECT_EQ(writer.packets[0], root.get());
    EXPECT_EQ(writer.packets[1], component.get());
    EXPECT_EQ(writer.packets[2], a.get());
}

// ---- members deleted while undo or redo replays ------------------------------------

namespace grouptest {

kr::Reference<Group>* g_groupReplayVictim = nullptr;

// Lets go of the victim while its own bulletin is replayed, as a member
// whose last holder goes with an undone change would.
class GroupReplayDropState : public Entity::EntityTxnState {
public:
    static kr::Reference<ITxnState> create() { return kr::Reference<ITxnState>(new GroupReplayDropState()); }
    bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override
    {
        if (g_groupReplayVictim && TxnHelper::instance().isUndoingRedoing())
            *g_groupReplayVictim = nullptr;
        return EntityTxnState::restore(object, status, type);
    }
};

class GroupReplayDropper : public TestEntity {
public:
    GroupReplayDropper() { defineTxnStateCreator(&GroupReplayDropState::create); }
};

}  // namespace grouptest

TEST(GroupUndo, AGroupDeletedWhileUndoReplaysLeavesTheDocumentAndItsSnapshots)
{
    View view;
    kr::Reference<Document> d = Document::create(2);
    kr::Reference<Group> other = Group::create(d.get(), 2);
    // Not transactable: it is deleted as soon as its last holder goes.
    kr::Reference<Group> victim = Group::create(d.get(), 0);
    const uint64_t victimId = victim->getId();
    kr::Reference<GroupReplayDropper> dropper(new GroupReplayDropper());
    dropper->setTransactable(true);
    ASSERT_TRUE(other->addEntity(kr::Reference<Entity>(dropper.get()), true));

    Transaction* t = view.start();
    d->setDefaultGroup(victimId);
    view.end(t);
    // The document's snapshot of this step records the victim as default.
    t = view.start();
    d->setDefaultGroup(other->getId());
    dropper->transact(1);
    view.end(t);

    g_groupReplayVictim = &victim;
    ASSERT_TRUE(view.undo());
    g_groupReplayVictim = nullptr;
    ASSERT_TRUE(victim.isNull());
    // Neither the document's tables nor the default group the undo gave
    // back name the freed group.
    EXPECT_EQ(d->getEntity(EntityKey(victimId)), nullptr);
    EXPECT_EQ(d->getDefaultGroup(), nullptr);
    kr::vector<Entity*> members;
    d->getAllMembers(members);
    for (Entity* e : members)
        EXPECT_NE(e->getId(), victimId);

    // Replaying the history again reaches no freed group either.
    ASSERT_TRUE(view.redo());
    EXPECT_EQ(d->getDefaultGroup(), other.get());
    ASSERT_TRUE(view.undo());
    EXPECT_EQ(d->getDefaultGroup(), nullptr);
    ASSERT_TRUE(view.undo());
    EXPECT_EQ(d->getEntity(EntityKey(victimId)), nullptr);
}

// ---- the name table under renames and undo ----------------------------------------------------

namespace grouptest {

// What the members say of their names, against what the group answers:
// each is found under its own key name, each name lists exactly its
// bearers, and no two bearers of a name share a number.
void expectNamesAgree(Group& g, const std::vector<kr::Reference<TestEntity>>& members,
                      const std::vector<const char16_t*>& names)
{
    for (const auto& e : members) {
        if (!e->getKey().isName() || e->getMembership() != &g)
            continue;
        EntityKeyName key = e->getKeyName(nullptr);
        EXPECT_EQ(g.getEntity(key), e.get()) << grouptest::shown(*e);
    }
    for (const char16_t* text : names) {
        std::vector<Entity*> bearers;
        std::vector<int> numbers;
        for (const auto& e : members)
            if (e->getMembership() == &g && e->getKey().isName() && e->getName() == grouptest::name(text)) {
                bearers.push_back(e.get());
                numbers.push_back(e->getUnique());
            }
        kr::vector<Entity*> listed;
        g.getEntities(grouptest::name(text), listed);
        std::vector<Entity*> found(listed.begin(), listed.end());
        std::sort(bearers.begin(), bearers.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, bearers);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    }
}

}  // namespace grouptest

TEST(GroupNaming, NamesakesStayFoundThroughRenamesRemovalsUndoAndRedo)
{
    View v;
    kr::Reference<RecGroup> g(new RecGroup());
    g->setTransactable(true);
    const std::vector<const char16_t*> names = {u"S", u"T"};
    std::vector<kr::Reference<TestEntity>> members;

    Transaction* t = v.start();
    for (int i = 0; i < 40; ++i) {
        members.push_back(member(*g, 2 * i + 3));
        members.back()->setUniqueName(krString::IString(u"S"));
        // Each namesake is numbered past the highest.
        EXPECT_EQ(members.back()->getUnique(), i);
    }
    v.end(t);
    expectNamesAgree(*g, members, names);

    // Every third to another name, every fifth out of the group, and one
    // back: it is numbered past the highest namesake left.
    t = v.start();
    for (int i = 0; i < 40; i += 3)
        members[i]->setUniqueName(krString::IString(u"T"));
    for (int i = 1; i < 40; i += 5) {
        g->removeEntity(members[i].get());
        g->removeMember(members[i].get());
    }
    members[0]->setUniqueName(krString::IString(u"S"));
    EXPECT_EQ(members[0]->getUnique(), 39);
    EXPECT_EQ(grouptest::shown(*members[0]), "S 39");
    v.end(t);
    expectNamesAgree(*g, members, names);
    EXPECT_EQ(g->getEntity(EntityKeyName(grouptest::name(u"T"), g.get(), &members[3]->getType(), 1)), members[3].get());

    ASSERT_TRUE(v.undo());
    expectNamesAgree(*g, members, names);
    kr::vector<Entity*> listed;
    EXPECT_EQ(g->getEntities(grouptest::name(u"S"), listed), 40);
    EXPECT_EQ(g->getEntity(EntityKeyName(grouptest::name(u"T"), g.get(), &members[3]->getType(), 1)), nullptr);

    ASSERT_TRUE(v.redo());
    expectNamesAgree(*g, members, names);
    EXPECT_EQ(g->getEntity(EntityKeyName(grouptest::name(u"S"), g.get(), &members[0]->getType(), 39)), members[0].get());

    // A newcomer after the replay is numbered from the table the replay left.
    t = v.start();
    members.push_back(member(*g, 201));
    members.back()->setUniqueName(krString::IString(u"S"));
    EXPECT_EQ(members.back()->getUnique(), 40);
    members.push_back(member(*g, 203));
    members.back()->setUniqueName(krString::IString(u"T"));
    v.end(t);
    expectNamesAgree(*g, members, names);
    ASSERT_TRUE(v.undo());
    expectNamesAgree(*g, members, names);
}

// ---- what an undo step keeps ----------------------------------------------------------------

namespace grouptest {

struct MemberOrder : TransactedObjectVisitor {
    std::vector<uint64_t> ids;
    void apply(Instance* i) override { ids.push_back(i->getId()); }
    void apply(Group* g) override { ids.push_back(g->getId()); }
    void apply(Entity* e) override { ids.push_back(e->getId()); }
    void apply(IOwner*) override {}
    void apply(TransactedObject*) override {}
    bool skipMe(Entity*) override { return false; }
};

// The member table's order, then the root entities' (the order the group
// writes its members in).
std::vector<uint64_t> memberOrder(Group& g)
{
    MemberOrder order;
    g.handleEntities(order);
    order.ids.push_back(0);
    kr::vector<Entity*> roots;
    g.getAllEntities(roots);
    for (Entity* e : roots)
        order.ids.push_back(e->getId());
    return order.ids;
}

struct UndoDepth {
    int saved = getTransactionMaxNum();
    explicit UndoDepth(int n) { setTransactionMaxNum(n); }
    ~UndoDepth() { setTransactionMaxNum(saved); }
};

}  // namespace grouptest

// Single additions (the table growing now and then), removals and renames,
// each a step: every undo and redo gives back the members,
// their names and the order they are walked and saved in.
TEST(GroupUndo, UndoAndRedoGiveBackTheMembersInTheirOrder)
{
    UndoDepth depth(200);
    View v;
    kr::Reference<RecGroup> g(new RecGroup());
    g->setTransactable(true);
    std::vector<kr::Reference<TestEntity>> members;
    std::vector<std::vector<uint64_t>> orders{memberOrder(*g)};
    std::vector<int> counts{0};
    auto step = [&](const std::function<void()>& change) {
        Transaction* t = v.start();
        change();
        v.end(t);
        orders.push_back(memberOrder(*g));
        counts.push_back(g->getNumMembers());
    };
    for (int i = 0; i < 60; ++i)
        step([&] {
            members.push_back(member(*g, 14 * i + 5));
            members.back()->setUniqueName(krString::IString(i % 2 ? u"S" : u"T"));
        });
    step([&] {
        for (int i = 3; i < 60; i += 11) {
            g->removeEntity(members[i].get());
            g->removeMember(members[i].get());
        }
    });
    step([&] {
        for (int i = 0; i < 60; i += 7)
            members[i]->setUniqueName(krString::IString(u"R"));
    });
    for (int i = 60; i < 70; ++i)
        step([&] { members.push_back(member(*g, 14 * i + 5)); });

    const std::vector<const char16_t*> names = {u"S", u"T", u"R"};
    for (size_t k = orders.size() - 1; k > 0; --k) {
        ASSERT_TRUE(v.undo()) << k;
        EXPECT_EQ(memberOrder(*g), orders[k - 1]) << "undo to step " << k - 1;
        EXPECT_EQ(g->getNumMembers(), counts[k - 1]) << k - 1;
        expectNamesAgree(*g, members, names);
    }
    for (size_t k = 1; k < orders.size(); ++k) {
        ASSERT_TRUE(v.redo()) << k;
        EXPECT_EQ(memberOrder(*g), orders[k]) << "redo to step " << k;
        EXPECT_EQ(g->getNumMembers(), counts[k]) << k;
        expectNamesAgree(*g, members, names);
    }
}

// The count an undo or redo leaves is counted when asked: members that
// join or leave in the next step, before anyone asked, count once.
TEST(GroupUndo, TheMemberCountHoldsThroughChangesMadeBeforeItIsAsked)
{
    UndoDepth depth(50);
    View v;
    kr::Reference<RecGroup> g(new RecGroup());
    g->setTransactable(true);
    std::vector<kr::Reference<TestEntity>> members;
    auto step = [&](int joins, std::vector<int> leaves) {
        Transaction* t = v.start();
        for (int i = 0; i < joins; ++i)
        {
            kr::Reference<TestEntity> e(new TestEntity());
            e->setId(9001 + 2 * members.size());
            e->setTransactable(true);
            EXPECT_TRUE(g->addMember(kr::Reference<Entity>(e.get()), true));
            members.push_back(e);
        }
        for (int k : leaves)
            EXPECT_TRUE(g->removeMember(members[k].get()));
        v.end(t);
    };
    step(20, {});
    step(5, {2});
    ASSERT_EQ(g->getNumMembers(), 24);
    ASSERT_TRUE(v.undo());
    step(1, {});
    EXPECT_EQ(g->getNumMembers(), 21);
    ASSERT_TRUE(v.undo());
    ASSERT_TRUE(v.undo());
    ASSERT_TRUE(v.redo());
    ASSERT_TRUE(v.redo());
    step(0, {4, 7});
    EXPECT_EQ(g->getNumMembers(), 19);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(g->getNumMembers(), 21);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(g->getNumMembers(), 20);
}

namespace grouptest {

size_t groupUndoHeld()
{
#ifdef GROUP_UNDO_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace grouptest

// A step that adds one named member keeps about the same memory whether
// the group holds a hundred members or thousands: its record holds what it
// changed, not copies of the group's tables. Every step stays in the undo
// list; the median step is taken, so that one that grows the table (and
// keeps it whole) does not count.
TEST(GroupUndo, AStepKeepsAboutTheSameMemoryWhateverTheGroupsSize)
{
    UndoDepth depth(400);
    View v;
    kr::Reference<RecGroup> g(new RecGroup());
    g->setTransactable(true);
    uint64_t next = 3;
    auto addOne = [&] {
        kr::Reference<TestEntity> e = member(*g, next);
        next += 2;
        e->setUniqueName(krString::IString(u"Stroke"));
    };
    auto medianStep = [&](int steps) {
        std::vector<long long> bytes;
        for (int i = 0; i < steps; ++i) {
            const size_t before = groupUndoHeld();
            Transaction* t = v.start();
            addOne();
            v.end(t);
            bytes.push_back(static_cast<long long>(groupUndoHeld()) - static_cast<long long>(before));
        }
        std::sort(bytes.begin(), bytes.end());
        return bytes[bytes.size() / 2];
    };
    for (int i = 0; i < 100; ++i)
        addOne();
    const long long small = medianStep(41);
    Transaction* t = v.start();
    for (int i = 0; i < 3000; ++i)
        addOne();
    v.end(t);
    const long long large = medianStep(41);
    // Copies of the tables were about 58 bytes a member: 170 KB a step here.
    EXPECT_LT(large, small + 1024) << "small " << small << ", large " << large;
    EXPECT_LT(large, 16 * 1024) << "small " << small << ", large " << large;
}

// An object that outlives the group it names as its owner (held by the
// history alone, out of the group's tables) names no owner once the group
// goes: its release must not walk into the freed group.
TEST(GroupMembership, AnObjectNamingAGroupThatGoesNamesNoOwner)
{
    struct Case {
        const char* name;
        std::function<void(TestEntity&, RecGroup&)> give;
    } cases[] = {
        {"named by a change of membership", [](TestEntity& e, RecGroup& g) { e.setMembership(&g); }},
        {"named, then named again", [](TestEntity& e, RecGroup& g) {
             e.setMembership(&g);
             e.setMembership(nullptr);
             e.setMembership(&g);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kr::Reference<TestEntity> e(new TestEntity());
        kr::Reference<RecGroup> g(new RecGroup());
        c.give(*e, *g);
        ASSERT_EQ(e->getOwner(), g.get());
        g = kr::Reference<RecGroup>();
        EXPECT_EQ(e->getOwner(), nullptr);
        EXPECT_EQ(e->getMembership(), nullptr);
    }
    // An owner that goes after the objects that named it is left alone by them.
    kr::Reference<RecGroup> g(new RecGroup());
    {
        kr::Reference<TestEntity> e(new TestEntity());
        e->setMembership(g.get());
    }
    g = kr::Reference<RecGroup>();
}

namespace grouptest {

// A member that counts the live ones of its kind.
class CountedMember : public TestEntity {
public:
    CountedMember() { ++alive; }
    static int alive;

protected:
    ~CountedMember() override { --alive; }
};

int CountedMember::alive = 0;

}  // namespace grouptest

// A member made transactable only after it joined, in the step that made
// it or in the next: the undo of its joining lets go of it, a redo brings
// it back, and it is freed once, whichever goes last (the history or the
// group), whether the group holds it among its roots or only its maker
// holds it.
TEST(GroupUndo, AMemberMadeTransactableAfterItJoinedIsFreedOnceWhateverTheReplays)
{
    struct Case {
        const char* name;
        bool owned;          // the group holds it among its root entities
        bool nextStep;       // made transactable in the step after its joining
        const char* replays; // u undo, r redo, from the end of the steps
        bool groupFirst;     // the group goes before the history
    } cases[] = {
        {"owned, undone", true, false, "u", false},
        {"owned, undone and redone", true, false, "ur", false},
        {"owned, undone, redone and undone", true, false, "uru", false},
        {"owned, undone, the group going first", true, false, "u", true},
        {"owned, undone, redone and undone, the group going first", true, false, "uru", true},
        {"owned, redone, the group going first", true, false, "ur", true},
        {"owned, tracked a step later, both undone", true, true, "uu", false},
        {"owned, tracked a step later, undone, redone and undone", true, true, "uurru", true},
        {"owned, tracked a step later, its tracking undone", true, true, "u", false},
        {"held by its maker, undone", false, false, "u", false},
        {"held by its maker, undone, redone and undone", false, false, "uru", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CountedMember::alive, 0);
        {
            auto v = std::make_unique<View>();
            kr::Reference<RecGroup> g(new RecGroup());
            g->setTransactable(true);
            kr::Reference<CountedMember> held;
            Transaction* t = v->start();
            {
                kr::Reference<CountedMember> e(new CountedMember());
                e->setId(41);
                e->setGroupOwns(c.owned);
                ASSERT_TRUE(g->addEntity(kr::Reference<Entity>(e.get()), true));
                if (c.nextStep) {
                    v->end(t);
                    t = v->start();
                }
                e->setTransactable(true);
                if (!c.owned)
                    held = e;
            }
            v->end(t);
            ASSERT_NE(g->getEntity(EntityKey(41)), nullptr);
            // The steps done; the member is in from the first.
            int done = c.nextStep ? 2 : 1;
            for (const char* op = c.replays; *op; ++op) {
                const bool undo = *op == 'u';
                ASSERT_TRUE(undo ? v->undo() : v->redo()) << op - c.replays;
                done += undo ? -1 : 1;
                // Nothing is lost: a redo gives the member back.
                EXPECT_EQ(g->getEntity(EntityKey(41)) != nullptr, done > 0) << op - c.replays;
                EXPECT_EQ(CountedMember::alive, 1) << op - c.replays;
            }
            held = kr::Reference<CountedMember>();
            if (c.groupFirst) {
                g = kr::Reference<RecGroup>();
                v.reset();
            } else {
                v.reset();
                g = kr::Reference<RecGroup>();
            }
        }
        EXPECT_EQ(CountedMember::alive, 0);
        CountedMember::alive = 0;
    }
}
