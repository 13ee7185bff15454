// Materials: the process-wide list adds in a group and activates the new
// entry, removes the active one, answers null outside the list and forgets
// entities their group deleted.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Materials.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Kernel/Support/OSInfo.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

// The manager is shared by the whole process, so a shutdown at both ends of the fixture keeps the
// materials of one test out of the next.
struct MaterialFixture {
    CMDoc d;
    MaterialManager* m = nullptr;
    MaterialFixture()
    {
        MaterialEntity::registerType(cmAddIn());
        BasicMaterialEntity::registerType(cmAddIn());
        // A fresh manager for each test.
        epSupport::sendProcessShutdown(false);
        // Fetched after the shutdown, because a pointer taken earlier could belong to the previous
        // manager. For the same reason, a test that sends its own unforced shutdown must ask for
        // the instance again.
        m = MaterialManager::getInstance();
        m->setGroup(epKernel::EntityOccurrence<epDC::DCGroup>(d.view.get(), d.group.get()));
    }
    ~MaterialFixture() { epSupport::sendProcessShutdown(false); }
};

struct Count {
    int n = 0;
    void on() { ++n; }
};

}  // namespace

TEST(MaterialManager, TheLastAddedIsActiveAndRemovingKeepsTheIndex)
{
    MaterialFixture f;
    EXPECT_EQ(f.m->numMaterials(), 0);
    EXPECT_EQ(f.m->getActiveMaterial(), nullptr);
    Count added, removed;
    f.m->materialAddedSignal().connect(&added, &Count::on);
    f.m->materialRemovedSignal().connect(&removed, &Count::on);
    f.m->addMaterial();
    f.m->addMaterial();
    EXPECT_EQ(f.m->numMaterials(), 2);
    EXPECT_EQ(added.n, 2);
    ASSERT_NE(f.m->getActiveMaterial(), nullptr);
    // Two additions give the indices 0 and 1, and the active one is the later, at index 1.
    EXPECT_EQ(f.m->getActiveMaterial(), f.m->getMaterial(1));
    EXPECT_NE(f.m->getMaterial(0), f.m->getMaterial(1));
    EXPECT_EQ(f.m->getMaterial(1)->getMembership(), f.d.group.get());
    EXPECT_TRUE(f.m->getMaterial(1)->getIsTransactable());
    EXPECT_EQ(&f.m->getMaterial(0)->getType(), &BasicMaterialEntity::type());

    MaterialEntity* first = f.m->getMaterial(0);
    // Takes out the active material at index 1. The one at index 0 does not become active in its
    // place.
    f.m->removeMaterial();
    EXPECT_EQ(removed.n, 1);
    EXPECT_EQ(f.m->numMaterials(), 1);
    EXPECT_EQ(f.m->getActiveMaterial(), nullptr);
    // With nothing active there is nothing to remove: the list keeps its entry and the removed
    // signal stays at 1.
    f.m->removeMaterial();
    EXPECT_EQ(removed.n, 1);
    EXPECT_EQ(f.m->getMaterial(0), first);
    f.m->setActiveMaterial(0);
    EXPECT_EQ(f.m->getActiveMaterial(), first);
    // With one material in the list, 5 is out of range. It clears the active material instead of
    // leaving the earlier choice.
    f.m->setActiveMaterial(5);
    EXPECT_EQ(f.m->getActiveMaterial(), nullptr);
    EXPECT_EQ(f.m->getMaterial(-1), nullptr);
}

// The group owns the materials: one it deletes must not leave the list
// pointing at freed memory.
TEST(MaterialManager, AMaterialItsGroupDeletedReadsAsNull)
{
    MaterialFixture f;
    f.m->addMaterial();
    MaterialEntity* made = f.m->getMaterial(0);
    ASSERT_NE(made, nullptr);
    f.d.group->removeEntity(made);
    // The slot is kept, so later indices would not shift, but it reads as null, and so does the
    // active material that pointed to it.
    EXPECT_EQ(f.m->numMaterials(), 1);
    EXPECT_EQ(f.m->getMaterial(0), nullptr);
    EXPECT_EQ(f.m->getActiveMaterial(), nullptr);
}

TEST(MaterialManager, OnlyAnUnforcedShutdownMakesTheNextManagerFresh)
{
    MaterialFixture f;
    f.m->addMaterial();
    // A forced shutdown leaves the manager and its single material as they were.
    epSupport::sendProcessShutdown(true);
    EXPECT_EQ(MaterialManager::getInstance()->numMaterials(), 1);
    epSupport::sendProcessShutdown(false);
    // The instance is asked for anew, since f.m was fetched before the shutdown. The new manager
    // has no group yet, as only the fixture's constructor sets one.
    EXPECT_EQ(MaterialManager::getInstance()->numMaterials(), 0);
    // Without a group nothing is made.
    MaterialManager::getInstance()->addMaterial();
    EXPECT_EQ(MaterialManager::getInstance()->numMaterials(), 0);
}

TEST(BasicMaterialEntity, IsMadeInAGroupThatTakesItAndTransactableByFlag)
{
    MaterialFixture f;
    // Without a group the reference alone holds the material. The flags are 0, so it is not
    // transactable, unlike those the manager makes.
    kr::Reference<BasicMaterialEntity> loose = BasicMaterialEntity::create(nullptr, 0);
    EXPECT_FALSE(loose->getIsTransactable());
    EXPECT_STREQ(BasicMaterialEntity::type().getName().asChar(), "epCommonModel::BasicMaterialEntity");
    EXPECT_STREQ(MaterialEntity::type().getName().asChar(), "epCommonModel::MaterialEntity");
    EXPECT_TRUE(BasicMaterialEntity::type().isA(MaterialEntity::type()));
}
