#include <gtest/gtest.h>

#include <set>

#include "Base/Utility/UnorderedMap.h"
#include "Kernel/DataModel/EntityKey.h"
#include "KernelTestUtil.h"

using namespace epKernel;
using kerneltest::kernelAddIn;

namespace {

krString::DynamicIString name(const char16_t* s)
{
    return krString::intern_dynamic(s);
}

}  // namespace

TEST(EntityKey, IdAndNameKeysNeverMeet)
{
    const EntityKey null;
    const EntityKey byId(uint64_t(5));
    const EntityKey byName(name(u"A"));
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(byId.isId());
    EXPECT_TRUE(byName.isName());
    EXPECT_FALSE(byName.isId());
    EXPECT_TRUE(null == EntityKey());
    EXPECT_FALSE(byId == byName);
    EXPECT_FALSE(byId == null);
    EXPECT_TRUE(byName == EntityKey(name(u"A")));  // one interned text
    EXPECT_EQ(EntityKey::compare(byId, byId), 0);
    EXPECT_EQ(EntityKey::compare(EntityKey(uint64_t(3)), EntityKey(uint64_t(9))), -1);
    EXPECT_EQ(EntityKey::compare(EntityKey(uint64_t(9)), EntityKey(uint64_t(3))), 1);
    EXPECT_EQ(EntityKey::getHashcode(byId), 5u);
    EntityKey copy;
    copy = byName;
    EXPECT_TRUE(copy == byName);
}

TEST(EntityKeyName, NameProbeYieldsEachMemberOnceThenNothing)
{
    kernelAddIn();
    kr::Reference<kerneltest::TestGroup> group(new kerneltest::TestGroup());
    group->setId(7);
    const EntityType* type = Entity::type();
    kr::unordered_map<EntityKeyName, int, EntityKeyNameHash> table;
    table[EntityKeyName(name(u"A"), group.get(), type, 0)] = 1;
    table[EntityKeyName(name(u"A"), group.get(), type, 1)] = 2;
    table[EntityKeyName(name(u"A"), group.get(), type, 2)] = 3;
    table[EntityKeyName(name(u"B"), group.get(), type, 0)] = 4;
    ASSERT_EQ(table.size(), 4);

    EntityKeyName probe(name(u"A"), group.get(), nullptr, -1);
    std::set<int> values;
    for (int i = 0; i < 3; ++i) {
        auto it = table.find(probe);
        ASSERT_TRUE(it != table.end()) << i;
        values.insert(it->second);
    }
    EXPECT_EQ(values, (std::set<int>{1, 2, 3}));
    EXPECT_TRUE(table.find(probe) == table.end());

    // A full key finds exactly its entry.
    EXPECT_EQ(table.find(EntityKeyName(name(u"A"), group.get(), type, 1))->second, 2);
    // Another group's probe finds nothing.
    kr::Reference<kerneltest::TestGroup> other(new kerneltest::TestGroup());
    EXPECT_TRUE(table.find(EntityKeyName(name(u"A"), other.get(), nullptr, -1)) == table.end());
}

TEST(EntityKeyName, Hashes)
{
    kernelAddIn();
    kr::Reference<kerneltest::TestGroup> group(new kerneltest::TestGroup());
    group->setId(9);
    const EntityType* a = Entity::type();
    const EntityType* b = lookupEntityType(krString::intern("test.Concrete"));
    const uint64_t h = EntityKeyName::getHashcode(EntityKeyName(name(u"N"), group.get(), a, 0));
    EXPECT_EQ(EntityKeyName::getHashcode(EntityKeyName(name(u"N"), group.get(), b, 5)), h);
    EXPECT_EQ(EntityKeyName::getHashcode(EntityKeyName(name(u"N"), group.get(), nullptr, -1)), h);
    EXPECT_EQ(h, krString::hashfunction(krString::IString(u"N9")));

    // Unnamed: type name, the number when above 0, the group.
    const uint64_t u0 = EntityKeyName::getHashcode(EntityKeyName(krString::DynamicIString(), group.get(), a, 0));
    const uint64_t u2 = EntityKeyName::getHashcode(EntityKeyName(krString::DynamicIString(), group.get(), a, 2));
    EXPECT_EQ(u0, krString::hashfunction(krString::IString(u"Entity9")));
    EXPECT_EQ(u2, krString::hashfunction(krString::IString(u"Entity29")));
    EXPECT_NE(u0, u2);
    EXPECT_EQ(EntityKeyName::getHashcode(EntityKeyName(krString::DynamicIString(), nullptr, a, 0)),
              krString::hashfunction(krString::IString(u"Entity")));
}
