// Entity naming outside a group: keys, key names, renaming and the name
// shown to the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/DataModel/tests/KernelTestUtil.h"

using namespace epKernel;

namespace {

// Checks the keys, unique numbers and shown names of single entities that are never put in a
// group. Each test calls kernelAddIn before it makes its entity. NamingListener, connected to the
// entity's signal, records the types of the modifications in order, so a test can tell a silent
// call from an announced one.
struct NamingListener : krRTB::SignalClient {
    std::vector<Entity::EModificationType> heard;
    void onModified(EntityModification& m) { heard.push_back(m.getType()); }
};

std::string namingShown(const Entity& e)
{
    return e.getDisplayName().asUTF8();
}

}  // namespace

TEST(EntityNaming, KeysFollowTheName)
{
    kerneltest::kernelAddIn();
    kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
    e->setId(7);
    EXPECT_TRUE(e->getKey().isId());
    EXPECT_EQ(e->getKey().getId(), 7u);
    EXPECT_TRUE(e->is(EntityKey(7)));
    const krString::DynamicIString a = krString::intern_dynamic(u"A");
    e->setName(a, -1);
    EXPECT_TRUE(e->getKey().isName());
    // The entity was given id 7, but a key made from a name reports 0.
    EXPECT_EQ(e->getKey().getId(), 0u);
    EXPECT_TRUE(e->is(EntityKey(a)));
    EXPECT_TRUE(e->getName() == a);
}

TEST(EntityNaming, KeyNamesNeverCarryMinusOne)
{
    kerneltest::kernelAddIn();
    kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
    EXPECT_EQ(e->getUnique(), -1);
    EntityKeyName k = e->getKeyName(nullptr);
    EXPECT_EQ(k.getUnique(), 0);
    // Asking for the key name also changes the entity: its own -1 has become 0.
    EXPECT_EQ(e->getUnique(), 0);
    EXPECT_EQ(k.getType(), &e->getType());
}

TEST(EntityNaming, RenamingToTheSameNameAnnouncesNothing)
{
    kerneltest::kernelAddIn();
    kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
    NamingListener listener;
    e->getSignal().connect(&listener, &NamingListener::onModified);
    const krString::DynamicIString a = krString::intern_dynamic(u"A");
    e->setName(a, -1);
    EXPECT_EQ(listener.heard, std::vector<Entity::EModificationType>{Entity::eIdentity});
    e->setName(a, 5);
    // The same name with another number, 5, is still no announcement.
    EXPECT_EQ(listener.heard.size(), 1u);
    e->setUniqueName(krString::IString(u"B"));
    EXPECT_EQ(listener.heard.size(), 2u);
    EXPECT_STREQ(e->getName().str().asUTF8(), "B");
}

TEST(EntityNaming, ShownNamesWithoutAGroup)
{
    kerneltest::kernelAddIn();
    kr::Reference<kerneltest::TestEntity> e(new kerneltest::TestEntity());
    EXPECT_EQ(namingShown(*e), "Entity");
    e->setUnique(3, true);  // no group: only the number changes
    // A number other than 0 is appended after a space; 0 shows the bare name, as with Curve below.
    EXPECT_EQ(namingShown(*e), "Entity 3");
    e->setName(krString::intern_dynamic(u"Curve"), -1);
    // Set explicitly, so the shown text does not depend on the number setName leaves.
    e->setUnique(0, false);
    EXPECT_EQ(namingShown(*e), "Curve");
    e->setUnique(2, false);
    EXPECT_EQ(namingShown(*e), "Curve 2");
    EXPECT_EQ(e->createKeyName().getUnique(), 2);
}
