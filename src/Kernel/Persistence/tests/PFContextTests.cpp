// The state of one read or write pass: the reader or writer's begin and
// end, entities by identifier through the group and document in hand,
// add-in and document-key tables, instances bound at the end of a summary,
// late references and duplicated identifiers.
#include <map>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace pfctxtest {

// Stands in for a file reader and opens no file: each call appends a line to a log that belongs to
// the test. The log must outlive the reader, since the end of a context still writes to it.
class FakeReader : public IPFReader {
public:
    // The path is only a name here. A later test expects to read it back as the document's
    // filename.
    explicit FakeReader(std::vector<std::string>* log) : IPFReader(krString::IString("/tmp/a.ils", krString::UTF8Encoding)), m_log(log) {}
    bool begin() override
    {
        m_log->push_back("begin");
        return true;
    }
    bool end() override
    {
        m_log->push_back("end");
        return true;
    }
    // The name is logged before the answer is given, so a refused read leaves the same trace as a
    // successful one.
    bool read(const krString::DynamicIString& name) override
    {
        m_log->push_back(std::string("read ") + name.str().asUTF8());
        return revisionReadable;
    }
    // The answer that read gives for any name. Set it before asking the context about
    // compatibility.
    bool revisionReadable = true;

private:
    std::vector<std::string>* m_log;
};

// The user data behind a late reference. The context keeps only a pointer to it until the
// reference is resolved, so it has to outlive the context.
struct Resolved {
    std::vector<std::string>* log;
    std::string name;
};

// The entity arrives as a plain pointer and is cast straight back to Entity, so it is only right
// for references that resolve to entities. Logging the identifier as well as the name shows which
// entity was delivered.
void pfctxResolvedCallback(void* found, void* data, void*)
{
    auto* r = static_cast<Resolved*>(data);
    r->log->push_back("resolved " + r->name + " " + std::to_string(static_cast<Entity*>(found)->getId()));
}

}  // namespace pfctxtest

using namespace pfctxtest;

TEST(PFContexts, AReaderContextBeginsAndEndsItsReaderAndResolvesFirst)
{
    pftest::kernelAddIn();
    std::vector<std::string> log;
    kr::Reference<FakeReader> reader(new FakeReader(&log));
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> g = Group::create(d.get(), 0);
    kr::Reference<Entity> e = kerneltest::TestEntity::createEntity(nullptr, 0);
    e->setId(d->getNewEntityId());
    g->addEntity(e, true);
    // Declared outside the inner scope because the callback runs while the context is ending.
    Resolved late{&log, "late"}, missing{&log, "missing"};
    {
        // The inner scope makes the context end before the log is compared. The expected log has
        // the resolved reference between begin and end, so references are settled while the reader
        // is still open.
        IPFReaderContext context(reader.get());
        EXPECT_EQ(reader->getContext(), &context);
        context.setNormallyLoadingFile(true);
        context.setDocument(d.get());
        EXPECT_EQ(reader->getDocument(), d.get());
        // Handing over the document also gives it the path of the reader.
        EXPECT_EQ(std::string(d->getFilename().asUTF8()), "/tmp/a.ils");
        context.setGroup(g.get());
        context.pushUnresolvedRefs(e->getId(), &late, &pfctxResolvedCallback);
        // No entity of the document has identifier 999, so this callback is never called, and the
        // log has no line for it.
        context.pushUnresolvedRefs(999, &missing, &pfctxResolvedCallback);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "resolved late " + std::to_string(e->getId()), "end"}));
    // The context detaches itself from the reader, which outlives it and would otherwise keep a
    // dangling pointer.
    EXPECT_EQ(reader->getContext(), nullptr);
}

// A file gives entities in any order, may repeat one or mix owners: each is
// found under its owner, a repeated identifier holds the later entity, a
// removed one can come again, and enough of them to grow the table stay.
TEST(PFContexts, EntitiesPushedInAnyOrderAreFoundUnderTheirOwner)
{
    pftest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> first = Group::create(d.get(), 0);
    kr::Reference<Group> second = Group::create(d.get(), 0);
    // A context works without a reader, so the tables can be tested on their own.
    IPFReaderContext context(nullptr);
    auto make = [] { return kerneltest::TestEntity::createEntity(nullptr, 0); };
    // The identifier must be set before the push, because pushEntity is given only the owner and
    // the entity. The reference is taken by value since pushEntity empties the one it receives,
    // and the caller's own has to survive.
    auto push = [&](Group* owner, uint64_t id, kr::Reference<Entity> e) {
        e->setId(id);
        context.pushEntity(owner, e);
    };
    // Assigning to an existing key replaces the entity, which is the same rule the context has to
    // follow for repeats. The references also keep every expected entity alive for comparison by
    // address.
    std::map<std::pair<Group*, uint64_t>, kr::Reference<Entity>> expected;
    // Under the first group 11, 21 and 31 come in rising order, while 15 and 3 fall below what is
    // already there. Then 21 and 15 are repeated, once for each kind of arrival.
    const std::pair<Group*, uint64_t> order[] = {
        {first.get(), 11}, {first.get(), 21}, {second.get(), 5}, {first.get(), 15}, {first.get(), 31},
        {first.get(), 3},  {second.get(), 1}, {first.get(), 21}, {first.get(), 15}, {second.get(), 9},
    };
    // 7919 leaves 419 modulo 500, which shares no factor with 500, so the 500 identifiers are all
    // different: k = 0 gives 101 and k = 1 gives 101 + 2 * 419 = 939. They run from 101 to 1099,
    // clear of the hand-written ones.
    std::vector<std::pair<Group*, uint64_t>> all(std::begin(order), std::end(order));
    // Scrambled odd identifiers above those, alternating owners.
    for (uint64_t k = 0; k < 500; ++k)
        all.emplace_back(k % 2 ? first.get() : second.get(), 101 + 2 * ((k * 7919) % 500));
    for (const auto& [owner, id] : all) {
        kr::Reference<Entity> e = make();
        expected[{owner, id}] = e;
        push(owner, id, e);
    }
    // Checked only after all 510 pushes, so an entry lost while the table grew would show. The two
    // repeats leave 508 keys.
    for (const auto& [key, e] : expected)
        EXPECT_EQ(context.getEntity(key.first, key.second), e.get()) << key.second;
    // Identifiers 5 and 11 exist, but under the other group. 13 falls between two recorded
    // identifiers and 99 in the gap below 101, so a search that settles for a neighbour would
    // fail.
    EXPECT_EQ(context.getEntity(first.get(), 5), nullptr);
    EXPECT_EQ(context.getEntity(second.get(), 11), nullptr);
    EXPECT_EQ(context.getEntity(first.get(), 13), nullptr);
    EXPECT_EQ(context.getEntity(first.get(), 99), nullptr);

    // One appended in order and one from the tree taken out, then read again.
    context.removeEntity(first.get(), 31);
    // 15 was pushed twice. One removal must leave nothing, not bring the earlier entity back.
    context.removeEntity(first.get(), 15);
    EXPECT_EQ(context.getEntity(first.get(), 31), nullptr);
    EXPECT_EQ(context.getEntity(first.get(), 15), nullptr);
    Entity* kept = expected[{first.get(), 21}].get();
    EXPECT_EQ(context.getEntity(first.get(), 21), kept);
    kr::Reference<Entity> again = make();
    push(first.get(), 15, again);
    EXPECT_EQ(context.getEntity(first.get(), 15), again.get());
}

TEST(PFContexts, EntitiesAreFoundThroughTheGroupAndDocumentInHandFirst)
{
    pftest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> current = Group::create(d.get(), 0);
    kr::Reference<Group> other = Group::create(d.get(), 0);
    // This entity belongs to the current group and is never pushed, so the context can find it
    // only through the group. The recorded one below is the reverse: it is in no group and is
    // known only by its push.
    kr::Reference<Entity> member = kerneltest::TestEntity::createEntity(nullptr, 0);
    member->setId(d->getNewEntityId());
    current->addEntity(member, true);
    kr::Reference<Entity> recorded = kerneltest::TestEntity::createEntity(nullptr, 0);
    recorded->setId(d->getNewEntityId());
    const uint64_t recordedId = recorded->getId();

    IPFReaderContext context(nullptr);
    context.setDocument(d.get());
    context.setGroup(current.get());
    // A copy is pushed because pushEntity takes the reference over and leaves it null, while the
    // test still needs its own.
    kr::Reference<Entity> pushed = recorded;
    context.pushEntity(other.get(), pushed);
    EXPECT_TRUE(pushed.isNull());

    struct Case {
        const char* what;
        Group* owner;
        uint64_t id;
        Entity* expected;
    };
    const Case cases[] = {
        {"current group by its id, whatever the owner", other.get(), current->getId(), current.get()},
        {"document by its id", nullptr, d->getId(), d.get()},
        {"identifier 0", current.get(), 0, nullptr},
        {"no owner", nullptr, member->getId(), nullptr},
        {"member of the current group", current.get(), member->getId(), member.get()},
        {"recorded under another owner", other.get(), recordedId, recorded.get()},
        {"recorded, asked under the wrong owner", current.get(), recordedId, nullptr},
    };
    // The first row passes the other group as owner and still gets the current one, so the group
    // in hand is matched by identifier before the owner counts. The last row finds nothing,
    // although the same identifier is recorded under the other group.
    for (const Case& k : cases)
        EXPECT_EQ(context.getEntity(k.owner, k.id), k.expected) << k.what;
    context.removeEntity(other.get(), recordedId);
    EXPECT_EQ(context.getEntity(other.get(), recordedId), nullptr);

    // The group in hand stays until another or none is set.
    context.setGroup(current.get());
    EXPECT_EQ(context.getGroup(), current.get());
    context.setGroup(nullptr);
    EXPECT_EQ(context.getGroup(), nullptr);
    // With no group in hand the document is the answer, whether the document or a group is asked
    // about.
    EXPECT_EQ(context.getMembership(d.get()), d.get());
    EXPECT_EQ(context.getMembership(other.get()), d.get());
}

TEST(PFContexts, AddInAndDocumentKeyTablesByIndex)
{
    AddIn* a = pftest::kernelAddIn();
    IPFReaderContext reader(nullptr);
    // Pushing at index 5 into an empty table makes six slots, and slots 0 to 4 stay null. Index 6
    // is past the end and also gives null.
    reader.pushAddIn(a, 5);
    EXPECT_EQ(reader.getNumAddInSlots(), 6);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(reader.getAddIn(k), nullptr);
    EXPECT_EQ(reader.getAddIn(5), a);
    EXPECT_EQ(reader.getAddIn(6), nullptr);
    // A negative index is ignored and the table keeps its size.
    reader.pushAddIn(a, -1);
    EXPECT_EQ(reader.getNumAddInSlots(), 6);
    EXPECT_EQ(reader.getDocumentKey(0), nullptr);

    AddIn second("QuendrixQXD:PFContextSecond", nullptr, nullptr);
    IPFWriterContext writer(nullptr);
    // The writer numbers add-ins by first push: the kernel add-in gets 0 and the second gets 1.
    // Pushing the first again adds no entry and keeps its index, and an add-in that was not pushed
    // gives -1.
    writer.pushAddIn(a);
    writer.pushAddIn(&second);
    writer.pushAddIn(a);
    EXPECT_EQ(writer.getAddInIndex(a), 0);
    EXPECT_EQ(writer.getAddInIndex(&second), 1);
    EXPECT_EQ(writer.getAddInIndex(nullptr), -1);
    EXPECT_EQ(writer.getAddInMap().size(), 2u);
}

TEST(PFContexts, CompatibilityByTheStatusOfAFailedRevisionRead)
{
    struct Case {
        bool readable;
        EPFileStatus status;
        bool compatible;
    };
    // A readable revision is compatible whatever the status says. When the read fails the status
    // decides, and a corrupt file still counts as compatible.
    const Case cases[] = {{true, ePFNewerSoftware, true},
                          {false, ePFNewerSoftware, false},
                          {false, ePFPreReleaseSoftware, false},
                          {false, ePFUnknownDocumentType, false},
                          {false, ePFCorruptFile, true}};
    for (const Case& k : cases) {
        std::vector<std::string> log;
        kr::Reference<FakeReader> reader(new FakeReader(&log));
        reader->revisionReadable = k.readable;
        IPFReaderContext context(reader.get());
        context.setStatus(k.status);
        EXPECT_EQ(context.isCompatible(), k.compatible) << k.status;
        // Entry 0 is the begin from the context's construction, so entry 1 is what the
        // compatibility question itself read. This holds because each case has a fresh log.
        EXPECT_EQ(log[1], "read DocumentRevision");
    }
}

TEST(PFContexts, InstancesRecordedAsBoundAreBoundAtTheEndOfASummary)
{
    pftest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> top = Group::create(d.get(), 0);
    kr::Reference<Group> shown = Group::create(d.get(), 0);
    d->setDefaultGroup(top->getId());
    // Unbinding after setGroup leaves an instance that still names its target but is not bound to
    // it, as the binding step needs.
    const auto unboundInstance = [&] {
        kr::Reference<Instance> i = Instance::create(top.get(), 0);
        i->setGroup(shown.get());
        i->unbind();
        return i;
    };
    kr::Reference<Instance> bound = unboundInstance(), later = unboundInstance();
    ASSERT_FALSE(bound->isBound());
    IPFReaderContext context(nullptr);
    context.pushInstances(bound.get(), false);
    // The record made by pushInstances is changed afterwards, so the push has to come first. The
    // null instance passed further down is accepted and changes neither record.
    context.updateInstanceBounded(bound.get(), true);
    context.pushInstances(later.get(), false);
    context.updateInstanceBounded(nullptr, true);
    // With false only the instance recorded as bound is bound. The later call with true also binds
    // the one recorded as not bound.
    context.bindTargetGroups(false);
    EXPECT_TRUE(bound->isBound());
    EXPECT_FALSE(later->isBound());
    context.bindTargetGroups(true);
    EXPECT_TRUE(later->isBound());
}

TEST(PFContexts, DuplicatedIdentifiersAreRewrittenInTheGroupInHand)
{
    pftest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> current = Group::create(d.get(), 0);
    kr::Reference<Group> read = Group::create(d.get(), 0);
    kr::Reference<Group> kept = Group::create(d.get(), 0);
    // An instance naming the read identifier through its key, not bound:
    // only the reference is rewritten.
    kr::Reference<Instance> i = Instance::create(current.get(), 0);
    // These assertions fix the starting point: if the key did not hold the read identifier after
    // unbinding, the final check would say nothing about rewriting.
    ASSERT_TRUE(i->setGroup(read.get()));
    i->unbind();
    ASSERT_EQ(i->getGroupKey().getGroupId(), read->getId());
    const uint64_t readId = read->getId();
    {
        IPFReaderContext context(nullptr);
        // The group in hand is where references are rewritten, so it is set before the duplicate
        // is reported. The result is checked once the context is gone.
        context.setGroup(current.get());
        context.pushDuplicatedEntity(read->getId(), kept->getId());
    }
    EXPECT_EQ(i->getGroupKey().getGroupId(), kept->getId());
    // The group that was read keeps its own identifier; only the reference to it moves to the kept
    // one.
    EXPECT_EQ(read->getId(), readId);
}

TEST(PFContexts, PropertyObjectsNobodyClaimedAreReleasedAtTheEnd)
{
    pftest::kernelAddIn();
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> g = Group::create(d.get(), 0);
    kr::Reference<Entity> claimed = kerneltest::TestEntity::createEntity(nullptr, 0);
    kr::Reference<Entity> unclaimed = kerneltest::TestEntity::createEntity(nullptr, 0);
    // The count with only the test's own reference, to compare with during and after the context's
    // life.
    const int32_t before = unclaimed->refs();
    {
        IPFReaderContext context(nullptr);
        // Slot 2 is filled before slot 0, so order does not matter. Slot 1 is left as a hole and 7
        // is past the end, and both give null.
        context.setPropertyObject(g.get(), 2, kr::Reference<epSupport::ReferenceCount>(claimed.get()));
        context.setPropertyObject(g.get(), 0, kr::Reference<epSupport::ReferenceCount>(unclaimed.get()));
        EXPECT_EQ(context.getPropertyObject(g.get(), 2), static_cast<epSupport::ReferenceCount*>(claimed.get()));
        EXPECT_EQ(context.getPropertyObject(g.get(), 1), nullptr);
        EXPECT_EQ(context.getPropertyObject(g.get(), 7), nullptr);
        // The temporary reference passed above is already gone, so the extra count is the
        // context's own.
        EXPECT_GT(unclaimed->refs(), before);
    }
    EXPECT_EQ(unclaimed->refs(), before);

    IPFWriterContext writer(nullptr);
    writer.addPropertyObject(g.get(), kr::Reference<epSupport::ReferenceCount>(claimed.get()));
    // The writer answers with the position of the object within its group, 0 for the first one
    // added. A null object or a null group gives -1.
    EXPECT_EQ(writer.getPropertyObjectIndex(g.get(), static_cast<epSupport::ReferenceCount*>(claimed.get())), 0);
    EXPECT_EQ(writer.getPropertyObjectIndex(g.get(), nullptr), -1);
    EXPECT_EQ(writer.getPropertyObjectIndex(nullptr, nullptr), -1);
}

// An entity counts as written once per group, whatever order the groups
// come in, and the older questions see what the marks recorded.
TEST(PFContexts, EntitiesAreMarkedWrittenOncePerGroup)
{
    // Only the addresses count: nothing is reached through them.
    alignas(16) static char places[4][16];
    // No object was ever constructed at these addresses, so any access through the pointers would
    // be undefined. Only calls that compare or store them belong in this test.
    Group* first = reinterpret_cast<Group*>(places[0]);
    Group* second = reinterpret_cast<Group*>(places[1]);
    Entity* a = reinterpret_cast<Entity*>(places[2]);
    Entity* b = reinterpret_cast<Entity*>(places[3]);
    IPFWriterContext writer(nullptr);
    struct Step {
        Group* group;
        Entity* entity;
        bool first;
    };
    // The same entity is new again in the second group. Coming back to a group after marking in
    // the other still gives false, so the marks of both groups are kept side by side.
    const Step steps[] = {{first, a, true},  {first, a, false}, {second, a, true}, {first, b, true},
                          {second, a, false}, {first, a, false}, {second, b, true}, {second, b, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(writer.markEntityWritten(s.group, s.entity), s.first);
        EXPECT_TRUE(writer.isEntityWritten(s.group, s.entity));
    }
    // Pushing an entity counts as marking it, and a null group has its own marks like any other.
    writer.pushEntity(nullptr, a);
    EXPECT_FALSE(writer.markEntityWritten(nullptr, a));
}

TEST(PFContexts, TheLoadingMarkerCountsNesting)
{
    // Only the address is used, to identify what is being loaded.
    int object = 0;
    EXPECT_FALSE(ioState::isPersisting());
    ioState::lock(&object);
    ioState::lock(&object);
    // Two locks and one unlock leave one level open, so the object still counts as being loaded.
    // The second unlock clears it.
    ioState::unlock();
    EXPECT_TRUE(ioState::isPersisting(&object));
    ioState::unlock();
    EXPECT_FALSE(ioState::isPersisting());
    // An unlock with no lock outstanding is harmless to the answer. The state is reached without a
    // context, so each test must leave it unlocked for the next.
    ioState::unlock();
    EXPECT_FALSE(ioState::isPersisting());
}
