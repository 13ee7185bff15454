#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelTestUtil.h"

using namespace epKernel;
using kerneltest::kernelAddIn;
using kerneltest::RecordingWriter;
using kerneltest::ScriptedReader;
using kerneltest::TestEntity;

namespace {

int64_t offsetOf(TestEntity& e, int32_t& member)
{
    return reinterpret_cast<char*>(&member) - reinterpret_cast<char*>(&e);
}

// A type with schemas of the given revisions; each adds "m_value", and the
// first an obsolete "m_old" besides.
kr::Reference<EntityType> makeType(const char* name, std::vector<int> revisions, int readOnlyRevision = 0)
{
    kernelAddIn();
    kr::Reference<EntityType> t = EntityType::create(name, kernelAddIn());
    kr::Reference<TestEntity> probe(new TestEntity());
    const int64_t valueAt = offsetOf(*probe, probe->value);
    const int64_t oldAt = offsetOf(*probe, probe->oldValue);
    for (int rev : revisions) {
        kr::Reference<MemberDescHelper> h = MemberDescHelper::registerEntitySchema(
            rev, eSchemaVersion1, rev == readOnlyRevision ? eSchemaReadOnly : eSchemaWritten, t.get(), false);
        if (rev == revisions.front())
            h->addExplicitMemDesc("m_old", "Int", oldAt, -1, kMemberPersistent | kMemberObsolete);
        h->addExplicitMemDesc("m_value", "Int", valueAt, -1, kMemberPersistent | kMemberTransacted);
    }
    return t;
}

}  // namespace

TEST(EntitySchemas, WritesRevisionSchemasAndOneTrailer)
{
    kr::Reference<EntityType> t = makeType("test.Write12", {1, 2});
    kr::Reference<TestEntity> e(new TestEntity());
    e->m_type = t.get();
    e->value = 42;
    RecordingWriter w;
    t->writeData(&w, e.get());
    const std::vector<std::string> expected = {"int 2",  "start", "int 1", "int 1", "int 1", "data Int 42", "end",
                                               "start",  "int 2", "int 1", "int 1", "data Int 42", "end",
                                               "start", "end"};
    EXPECT_EQ(w.log, expected);

    // Written as a packet: identity first, then the data.
    w.log.clear();
    e->write(&w, false);
    ASSERT_GE(w.log.size(), 3u);
    EXPECT_EQ(w.log[0], "packet");
    EXPECT_EQ(w.log[1], "idname");
    EXPECT_EQ(w.log.back(), "endpacket");
}

TEST(EntitySchemas, ReadOnlySchemaCountsButIsNeverWritten)
{
    kr::Reference<EntityType> t = makeType("test.ReadOnly", {1, 2}, 2);
    EXPECT_EQ(t->getRevID(), 2);
    kr::Reference<TestEntity> e(new TestEntity());
    e->m_type = t.get();
    RecordingWriter w;
    t->writeData(&w, e.get());
    const std::vector<std::string> expected = {"int 2", "start", "int 1", "int 1", "int 1", "data Int 0", "end",
                                               "start", "end"};
    EXPECT_EQ(w.log, expected);
}

TEST(EntitySchemas, DuplicateSchemaRefused)
{
    kr::Reference<EntityType> t = makeType("test.Dup", {1});
    kr::Reference<EntitySchema> same(new EntitySchema(1, eSchemaVersion1, eSchemaWritten));
    EXPECT_FALSE(t->addSchema(same.get()));
    EXPECT_EQ(t->getSchemas().size(), 1);
    kr::Reference<EntitySchema> other(new EntitySchema(1, eSchemaVersion2, eSchemaWritten));
    EXPECT_TRUE(t->addSchema(other.get()));
}

TEST(EntitySchemas, OlderDataIsReadAndMigrated)
{
    kr::Reference<EntityType> t = makeType("test.Read12", {1, 2});
    kr::Reference<TestEntity> e(new TestEntity());
    e->m_type = t.get();
    ScriptedReader r;
    // Stored revision 1: one schema sub-packet (its old and current member).
    r.ints = {1, 1, 1, 1, 7, 9};
    t->readData(&r, e.get());
    EXPECT_EQ(e->oldValue, 7);  // obsolete, read because revision 1 is the stored one
    EXPECT_EQ(e->value, 9);
    const std::vector<std::string> expected = {"open", "data Int", "data Int", "close", "open", "close"};
    EXPECT_EQ(r.log, expected);
    EXPECT_EQ(e->migrations, std::vector<int>{1});
    EXPECT_EQ(r.context.getStatus(), 0);
}

TEST(EntitySchemas, ObsoleteMembersOnlyForTheStoredRevision)
{
    kr::Reference<EntityType> t = makeType("test.Obsolete", {1, 2});
    kr::Reference<TestEntity> e(new TestEntity());
    e->m_type = t.get();
    ScriptedReader r;
    // Stored revision 2: schema 1 (not the last: obsolete skipped), schema 2.
    r.ints = {2, 1, 1, 1, 5, 2, 1, 1, 6};
    t->readData(&r, e.get());
    EXPECT_EQ(e->oldValue, 0);
    EXPECT_EQ(e->value, 6);
    EXPECT_TRUE(e->migrations.empty());
}

// Data newer than the program stops with status 13 and one error, and the
// rest of the object is not read: no partial read that the next save would
// make permanent.
TEST(EntitySchemas, NewerRevisionsGiveStatus13)
{
    struct Case {
        const char* name;
        std::vector<int> typeRevisions;
        std::vector<int32_t> stored;
    };
    const Case cases[] = {
        // Revisions 1, 2, 3 stored; the type knows 1 and 2.
        {"test.R123", {1, 2}, {3, 1, 1, 1, 5, 2, 1, 1, 6, 3, 1, 1, 7}},
        // Revisions 1 and 3 stored.
        {"test.R13", {1, 2}, {3, 1, 1, 1, 5, 3, 1, 1, 7}},
        // Revision 2 stored; the type has 1 and 3 only.
        {"test.R2", {1, 3}, {2, 2, 1, 1, 6}},
    };
    for (const Case& c : cases) {
        kr::Reference<EntityType> t = makeType(c.name, c.typeRevisions);
        kr::Reference<TestEntity> e(new TestEntity());
        e->m_type = t.get();
        ScriptedReader r;
        r.ints = c.stored;
        t->readData(&r, e.get());
        EXPECT_EQ(r.context.getStatus(), 13) << c.name;
        EXPECT_EQ(r.context.getNumErrs(), 1) << c.name;
        EXPECT_EQ(r.context.lastErrorStatus(), 13) << c.name;
        EXPECT_TRUE(e->migrations.empty()) << c.name;
        EXPECT_NE(e->value, 7) << c.name;
    }
}

TEST(EntitySchemas, RealTypeIds)
{
    kernelAddIn();
    kr::Reference<ValueType> five(new BuiltInValueType("test.Five", 4, 5, kernelAddIn()));
    EXPECT_EQ(getRealTypeId(five.get(), -1), 5);
    EXPECT_EQ(getRealTypeId(five.get(), 0x2000), 0x2000);
    EXPECT_EQ(getRealTypeId(Entity::type(), -1), 0);
    EXPECT_EQ(getRealTypeId(nullptr, -1), 0);
    EXPECT_EQ(getRealTypeId(TypeRegistry::get()->getType("Vector<Double>"), -1), 11);
    EXPECT_EQ(getRealTypeId(TypeRegistry::get()->getType("Reference"), -1), 0x2000);
    EXPECT_EQ(getRealTypeId(five.get(), 0x300), 5);  // low byte only
}

TEST(EntitySchemas, EntityTypeHierarchy)
{
    kernelAddIn();
    bool ok = false;
    kr::Reference<EntityType> base = EntityType::create(krString::intern("test.Base"), kernelAddIn(),
                                                        krString::intern("Entity"), ok, nullptr);
    ASSERT_TRUE(ok);
    kr::Reference<EntityType> mid = EntityType::create(krString::intern("test.Mid"), kernelAddIn(),
                                                       krString::intern("test.Base"), ok, nullptr);
    kr::Reference<EntityType> sibling = EntityType::create(krString::intern("test.Sibling"), kernelAddIn(),
                                                           krString::intern("test.Base"), ok, nullptr);
    kr::Reference<EntityType> orphan =
        EntityType::create("test.Orphan", kernelAddIn(), "test.unregistered", nullptr);
    EXPECT_TRUE(mid->isA(*mid));
    EXPECT_TRUE(mid->isA(*Entity::type()));
    EXPECT_FALSE(mid->isA(*sibling));
    EXPECT_EQ(orphan->getBaseType(), nullptr);
    EXPECT_TRUE(orphan->isAbstract());
    EXPECT_TRUE(orphan->createInstance(nullptr, 0).isNull());
    IPFContext none;
    EXPECT_TRUE(orphan->createInstance(none).isNull());
    EXPECT_EQ(orphan->size(), 0);
}

TEST(EntitySchemas, EntityTypeOfTheKernel)
{
    kernelAddIn();
    const EntityType* t = Entity::type();
    ASSERT_EQ(t->getSchemas().size(), 2);
    EXPECT_EQ(t->getRevID(), 2);
    const auto& m1 = t->getSchemas()[0]->getMembers();
    ASSERT_EQ(m1.size(), 1);
    EXPECT_STREQ(m1[0]->getName().asChar(), "m_entityFlags");
    EXPECT_EQ(m1[0]->getType(), TypeRegistry::get()->getType("Int"));
    const auto& m2 = t->getSchemas()[1]->getMembers();
    ASSERT_EQ(m2.size(), 1);
    EXPECT_TRUE(m2[0]->isObsolete());

    // A plain entity's flags go out as its one stored value: visible,
    // selectable, drawn symmetric, owned by group.
    kr::Reference<TestEntity> e(new TestEntity());
    RecordingWriter w;
    t->writeData(&w, e.get());
    const std::vector<std::string> expected = {"int 2", "start", "int 1", "int 1", "int 1", "data Int 86", "end",
                                               "start", "int 2", "int 2", "int 1", "end", "start", "end"};
    EXPECT_EQ(w.log, expected);
}
