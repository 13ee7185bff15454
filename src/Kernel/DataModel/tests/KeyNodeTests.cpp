// Key nodes and cross-group references: paths through instances, targets
// followed through renames and deletions, and the news their holders get
// at a group's update.
#include <gtest/gtest.h>

#include <string>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"

using namespace epKernel;
using kerneltest::TestEntity;

namespace keynodetest {

// Checks what key nodes and the cross-group references built on them resolve to as entities are
// named, renamed and removed. A Fixture gives each test its own document and group, and its
// member() fills that group. A key node answers at once after a change, while a Client gets its
// news when changeAndUpdate runs the group's update. The client's counter is not reset between
// steps, so the expected numbers are running totals.
krString::DynamicIString text(const char16_t* s)
{
    return krString::intern_dynamic(s);
}

// An entity that counts what its cross-group references tell it.
class Client : public TestEntity {
public:
    int told = 0;
    Entity* lastTarget = nullptr;
    bool lastForce = false;
    // Counts the call even when target is null, which is how news of a lost target arrives.
    void xGroupRefModified(XGroupBase*, Entity* target, bool force, bool, const krUtil::BitField256&) override
    {
        ++told;
        lastTarget = target;
        lastForce = force;
    }
};

// A group whose updates the tests run.
class UpdatedGroup : public Group {
public:
    // Announces a change on the group, then updates it. The announcement alone tells a client
    // nothing: the first call in the test below, with an unmodified target, leaves told at 0.
    void changeAndUpdate()
    {
        broadcastModification(eNotification6);
        update(UpdateContext());
    }
};

struct Fixture {
    Fixture()
    {
        kerneltest::kernelAddIn();
        document = Document::create(0);
        group = new UpdatedGroup();
        document->addEntity(kr::Reference<Entity>(group.get()), true);
    }
    // Names the entity after it has joined, so the group already holds it when the name arrives.
    // With a null name it stays keyed by its id. The returned reference keeps the entity alive
    // after its removal from the group.
    kr::Reference<TestEntity> member(const char16_t* name = nullptr)
    {
        kr::Reference<TestEntity> e(new TestEntity());
        group->addEntity(kr::Reference<Entity>(e.get()), true);
        if (name)
            e->setName(text(name), -1);
        return e;
    }
    kr::Reference<Document> document;
    // Declared after document, so this reference is released before the document's.
    kr::Reference<UpdatedGroup> group;
};

}  // namespace keynodetest

using namespace keynodetest;

TEST(KeyNodes, NameKeyedNodesWaitForTheNameIdKeyedOnesTakeNames)
{
    Fixture f;
    kr::Reference<TestEntity> a = f.member(u"A");
    kr::Reference<EntityKeyNode> byName = f.group->getLocalEntityKeyNode(a.get());
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->getEntity(), a.get());
    EXPECT_EQ(f.group->getLocalEntityKeyNode(a.get()).get(), byName.get());  // made once

    a->setName(text(u"B"), -1);
    // The node stays with the name, not with the entity: a is now B, so the node for A is empty
    // until another member takes that name.
    EXPECT_EQ(byName->getEntity(), nullptr);
    EXPECT_TRUE(byName->getWasOnceActive());
    kr::Reference<TestEntity> other = f.member(u"C");
    EXPECT_EQ(byName->getEntity(), nullptr);
    other->setName(text(u"A"), -1);  // the group announces the new name
    EXPECT_EQ(byName->getEntity(), other.get());
    EXPECT_FALSE(byName->getWasOnceActive());

    kr::Reference<TestEntity> unnamed = f.member();
    kr::Reference<EntityKeyNode> byId = f.group->getLocalEntityKeyNode(unnamed.get());
    EXPECT_TRUE(byId->getKey().isId());
    unnamed->setName(text(u"D"), -1);
    // An id key goes the other way: when the entity gets a name, the node keeps the entity and
    // changes its own key to D.
    EXPECT_EQ(byId->getEntity(), unnamed.get());
    EXPECT_TRUE(byId->getKey() == EntityKey(text(u"D")));

    // Members of other groups have no local node.
    Fixture elsewhere;
    kr::Reference<TestEntity> stranger = elsewhere.member();
    EXPECT_FALSE(f.group->getLocalEntityKeyNode(stranger.get()));
}

TEST(KeyNodes, PathsPrintTheirKeys)
{
    Fixture f;
    kr::Reference<Group> shown = Group::create(f.document.get(), 0);
    kr::Reference<Instance> inst = Instance::create(f.group.get(), 0);
    inst->setName(text(u"Inst"), -1);
    ASSERT_TRUE(inst->setGroup(shown.get()));
    kr::Reference<TestEntity> target(new TestEntity());
    target->setId(7);
    shown->addEntity(kr::Reference<Entity>(target.get()), true);
    ASSERT_NE(inst->getKeyNode(), nullptr);
    EXPECT_EQ(inst->getKeyNode()->getParent(), f.group->getInstanceKeyNode());
    EXPECT_EQ(inst->getKeyNode()->getRootGroup(), f.group.get());
    kr::Reference<EntityKeyNode> leaf = inst->getKeyNode()->getEntityKeyNode(target.get());
    testing::internal::CaptureStdout();
    leaf->print();
    // Three nodes, three segments: the group's root node as 0, the instance by its name, the
    // unnamed target by the id set before it joined.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "/0/Inst/7");
}

TEST(CrossGroupReferences, HoldersHearOfChangesAtTheGroupsUpdate)
{
    Fixture f;
    kr::Reference<TestEntity> target = f.member();
    kr::Reference<Client> client(new Client());
    XGroupBase ref(target.get(), client.get());
    ASSERT_NE(ref.getKey(), nullptr);
    EXPECT_EQ(ref.getKey()->getNumRefHolders(), 1);
    {
        XGroupBase copy(ref);
        // Both references hold the same key node; the count falls back to 1 when copy's scope
        // ends.
        EXPECT_EQ(ref.getKey()->getNumRefHolders(), 2);
    }
    EXPECT_EQ(ref.getKey()->getNumRefHolders(), 1);

    // A modified target is told once.
    f.group->changeAndUpdate();
    EXPECT_EQ(client->told, 0);
    target->modified(Entity::eValue);
    f.group->changeAndUpdate();
    EXPECT_EQ(client->told, 1);
    EXPECT_EQ(client->lastTarget, target.get());
    f.group->changeAndUpdate();
    EXPECT_EQ(client->told, 1);

    // A deleted target is told at every update until it is found again.
    Entity* gone = target.get();
    f.group->removeEntity(gone);
    target = nullptr;
    f.group->changeAndUpdate();
    f.group->changeAndUpdate();
    // 1 from before, plus one for each of the two updates without a target.
    EXPECT_EQ(client->told, 3);
    EXPECT_EQ(client->lastTarget, nullptr);

    // After clear nothing arrives.
    ref.clear();
    f.group->changeAndUpdate();
    // The target is still missing, so without the clear this update would have made it 4.
    EXPECT_EQ(client->told, 3);
}

TEST(CrossGroupReferences, AssignmentTellsTheClientOnlyWhenItBinds)
{
    Fixture f;
    kr::Reference<TestEntity> target = f.member();
    kr::Reference<Client> client(new Client());
    struct Count : krRTB::SignalClient {
        int references = 0;
        void on(EntityModification& m) { references += m.getType() == Entity::eReference; }
    } heard;
    client->getSignal().connect(&heard, &Count::on);

    XGroupBase bound(target.get(), client.get());
    EXPECT_EQ(heard.references, 0);  // constructors send nothing
    XGroupBase empty;
    empty = bound;
    EXPECT_EQ(heard.references, 1);
    EXPECT_EQ(bound.getKey()->getNumRefHolders(), 2);
    // Assigning a bound reference took over its client, which heard of it; assigning an empty one
    // gives up a holder and sends nothing, so the count stays at 1.
    empty = XGroupBase();
    EXPECT_EQ(heard.references, 1);
    EXPECT_EQ(bound.getKey()->getNumRefHolders(), 1);

    // From an instance without a key node: empty.
    kr::Reference<Instance> loose = Instance::create(nullptr, 0);
    XGroupBase none(loose.get(), target.get(), client.get());
    EXPECT_EQ(none.getKey(), nullptr);
}

TEST(CrossGroupReferences, TypedReferencesGiveTheirTargetOnlyWhileItIsOfTheirClass)
{
    Fixture f;
    kr::Reference<TestEntity> target = f.member();
    kr::Reference<Client> client(new Client());
    XGroupRef<TestEntity> ref(target.get(), client.get());
    EXPECT_EQ(ref.get(), target.get());
    EXPECT_TRUE(static_cast<bool>(ref));
    // Copies and conversions from the untyped form share the key node.
    XGroupRef<TestEntity> copy(ref);
    // Braces are needed: with parentheses this line would declare a function with a parameter
    // named ref.
    XGroupRef<TestEntity> fromBase{XGroupBase(ref)};
    EXPECT_EQ(ref.getKey()->getNumRefHolders(), 3);
    EXPECT_EQ(fromBase.get(), target.get());
    // A target of another class is not handed out as a Client.
    XGroupRef<Client> wrongClass{XGroupBase(target.get(), client.get())};
    EXPECT_NE(wrongClass.getKey(), nullptr);
    // The mismatch shows when the target is asked for; the key node is held all the same.
    EXPECT_EQ(wrongClass.get(), nullptr);

    f.group->removeEntity(target.get());
    target = nullptr;
    // No group update is run here: the references see the removal at once.
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_FALSE(static_cast<bool>(copy));
    EXPECT_EQ(XGroupRef<TestEntity>().get(), nullptr);
}
