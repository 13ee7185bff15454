/*
 * Checks the two kinds of key by which entities are looked up. EntityKey holds an identifier, a
 * name or nothing, and keys of different kinds are unequal. EntityKeyName joins name, group, type
 * and number for use in a hash table, where a key without type and number works as a probe that
 * walks through the members sharing a name. Its hash must therefore depend on the name and the
 * group alone when there is a name, and the later tests pin the exact text that is hashed.
 */
#include <gtest/gtest.h>

#include <set>

#include "Base/Utility/UnorderedMap.h"
#include "Kernel/DataModel/EntityKey.h"
#include "KernelTestUtil.h"

using namespace epKernel;
using kerneltest::kernelAddIn;

namespace {

// Interning gives equal texts one shared entry, so keys made by separate calls with the same text
// compare equal.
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
    // Identifiers are ordered by value, and the result is exactly -1, 0 or 1.
    EXPECT_EQ(EntityKey::compare(EntityKey(uint64_t(3)), EntityKey(uint64_t(9))), -1);
    EXPECT_EQ(EntityKey::compare(EntityKey(uint64_t(9)), EntityKey(uint64_t(3))), 1);
    // The hash of an identifier key is the identifier itself.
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
    // Three members share the name A in one group and differ by number. The entry for B is there
    // to show that the probe does not stray to another name.
    table[EntityKeyName(name(u"A"), group.get(), type, 0)] = 1;
    table[EntityKeyName(name(u"A"), group.get(), type, 1)] = 2;
    table[EntityKeyName(name(u"A"), group.get(), type, 2)] = 3;
    table[EntityKeyName(name(u"B"), group.get(), type, 0)] = 4;
    ASSERT_EQ(table.size(), 4);

    // A null type with the number -1 makes a probe: it fits any type and number under this name
    // and group.
    EntityKeyName probe(name(u"A"), group.get(), nullptr, -1);
    // A set, because the order in which the probe meets the members is not fixed.
    std::set<int> values;
    for (int i = 0; i < 3; ++i) {
        // The same probe object has to be used for each call. It carries the progress of the walk,
        // so a new probe would start again from the beginning.
        auto it = table.find(probe);
        ASSERT_TRUE(it != table.end()) << i;
        values.insert(it->second);
    }
    EXPECT_EQ(values, (std::set<int>{1, 2, 3}));
    // Once the three members have been given, the probe finds nothing more, which is how a
    // caller's loop ends.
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
    // Type and number are left out of a named key's hash. If they counted, a probe with neither
    // would look in the wrong bucket and miss the members.
    EXPECT_EQ(EntityKeyName::getHashcode(EntityKeyName(name(u"N"), group.get(), b, 5)), h);
    EXPECT_EQ(EntityKeyName::getHashcode(EntityKeyName(name(u"N"), group.get(), nullptr, -1)), h);
    // The hashed text is the name followed by the group's identifier: N and 9 give N9.
    EXPECT_EQ(h, krString::hashfunction(krString::IString(u"N9")));

    // Unnamed: type name, the number when above 0, the group.
    const uint64_t u0 = EntityKeyName::getHashcode(EntityKeyName(krString::DynamicIString(), group.get(), a, 0));
    const uint64_t u2 = EntityKeyName::getHashcode(EntityKeyName(krString::DynamicIString(), group.get(), a, 2));
    EXPECT_EQ(u0, krString::hashfunction(krString::IString(u"Entity9")));
    // The number stands between type name and group: Entity, 2, 9. A number of 0 is not written,
    // which gives Entity9 above.
    EXPECT_EQ(u2, krString::hashfunction(krString::IString(u"Entity29")));
    EXPECT_NE(u0, u2);
    EXPECT_EQ(EntityKeyName::getHashcode(EntityKeyName(krString::DynamicIString(), nullptr, a, 0)),
              krString::hashfunction(krString::IString(u"Entity")));
}

namespace {

// The key-name text as it was once built, through formatted strings; the
// hashes of stored name tables must not move.
uint32_t keyNameHashByFormatting(const krString::DynamicIString& name, const EntityType* type, int unique,
                                 const Group* group)
{
    krString::IString text;
    krString::IString number;
    if (!name.isNull()) {
        text = name.str();
    } else {
        if (type)
            text = krString::IString(type->getNameText(), krString::MultibyteEncoding);
        if (unique > 0) {
            number.format(u"%d", unique);
            text.append(number);
        }
    }
    if (group) {
        // The cast makes the argument match %llu on platforms where uint64_t is another type.
        number.format(u"%llu", static_cast<unsigned long long>(group->getId()));
        text.append(number);
    }
    return krString::hashfunction(text);
}

}  // namespace

TEST(EntityKeyName, HashesMatchTheFormattedText)
{
    kernelAddIn();
    // Static, so the registered type outlives the test. Its name holds characters of two and three
    // bytes in UTF-8, where the byte count and the length of the hashed text differ.
    static kr::Reference<EntityType> wide =
        EntityType::create("test.Größe\xe2\x82\xac", kernelAddIn(), "Entity", nullptr);
    static kr::Reference<EntityType> longName =
        EntityType::create(("test." + std::string(200, 'L')).c_str(), kernelAddIn(), "Entity", nullptr);
    ASSERT_TRUE(wide && longName);

    kr::Reference<kerneltest::TestGroup> small(new kerneltest::TestGroup());
    small->setId(3);
    kr::Reference<kerneltest::TestGroup> huge(new kerneltest::TestGroup());
    // The largest identifier, 20 decimal digits long. It is odd, so setId accepts it, and the
    // check below makes sure of that.
    huge->setId(UINT64_C(0xFFFFFFFFFFFFFFFF));
    ASSERT_EQ(huge->getId(), UINT64_C(0xFFFFFFFFFFFFFFFF));

    const krString::IString plain(u"A");
    // Holds a character that takes two UTF-16 units, besides accented ones.
    const krString::IString accented(u"Ärger \u20ac\U0001F600");
    const krString::IString longText(std::u16string(300, u'x').c_str());
    const krString::IString empty(u"");
    // A null name stands for an unnamed key; the other null pointers leave that part out of the
    // text.
    struct Case {
        const krString::IString* name;
        const EntityType* type;
        int unique;
        const Group* group;
    };
    // The cases cover both sides of each branch in the reference function. For example, no name,
    // no type, number 5 and the group with identifier 3 hash the text 53, and 2147483647 is the
    // largest int.
    const Case cases[] = {
        {&plain, nullptr, -1, nullptr},
        {&plain, Entity::type(), 4, small.get()},
        {&accented, nullptr, 0, huge.get()},
        {&longText, nullptr, 0, small.get()},
        {&empty, nullptr, 0, small.get()},
        {nullptr, Entity::type(), 0, nullptr},
        {nullptr, Entity::type(), -1, small.get()},
        {nullptr, Entity::type(), 1, small.get()},
        {nullptr, Entity::type(), 10, huge.get()},
        {nullptr, Entity::type(), 2147483647, small.get()},
        {nullptr, wide.get(), 0, small.get()},
        {nullptr, wide.get(), 7, huge.get()},
        {nullptr, longName.get(), 123456, huge.get()},
        {nullptr, nullptr, 5, small.get()},
        {nullptr, nullptr, 0, nullptr},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        const krString::DynamicIString interned =
            c.name ? krString::intern_dynamic(*c.name) : krString::DynamicIString();
        // The key's constructor wants a group that is not const, while the table holds const
        // pointers.
        const EntityKeyName key(interned, const_cast<Group*>(c.group), c.type, c.unique);
        EXPECT_EQ(EntityKeyName::getHashcode(key), keyNameHashByFormatting(interned, c.type, c.unique, c.group))
            << "case " << i;
    }
}

TEST(EntityKeyName, AKeptHashFollowsItsGroupsIdentifier)
{
    kernelAddIn();
    kr::Reference<kerneltest::TestGroup> group(new kerneltest::TestGroup());
    const EntityKeyName key(krString::DynamicIString(), group.get(), Entity::type(), 2);
    const uint64_t before = EntityKeyName::getHashcode(key);
    EXPECT_EQ(EntityKeyName::getHashcode(key), before);
    // The key has been hashed twice by now, so a result kept inside it would be out of date from
    // here on. The text to hash becomes Entity211.
    group->setId(11);
    const EntityKeyName fresh(krString::DynamicIString(), group.get(), Entity::type(), 2);
    // A key made after the change knows no earlier identifier, so it shows what the old key must
    // now return.
    EXPECT_EQ(EntityKeyName::getHashcode(key), EntityKeyName::getHashcode(fresh));
    EXPECT_NE(EntityKeyName::getHashcode(key), before);
}
