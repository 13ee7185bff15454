// Draw items report each real change once, through their view's refresh,
// to the host's world; the refresh keeps the redraw flag and the bounds of
// the items of no scene leaf.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Display/Material.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Kernel/DataModel/SelectionSet.h"

using namespace epCommonModel;
using namespace epCommonModel::test;

namespace {

using Log = std::vector<std::string>;

// Checks which changes to draw items, materials and owners reach the world, and what the refresh
// records about them. A test makes items in a scene, changes them and compares the world's log
// with the calls expected, clearing it between steps so that earlier entries do not count. Items
// and materials report through the refresh, which also holds the redraw flag and the joint bounds.
// Several tests depend on when the last reference to an item goes, since that is what triggers the
// removal.
struct Scene {
    // Must stay ahead of world, which takes a reference to it on construction and is destroyed
    // before it.
    WorldRefresh refresh{nullptr};
    RecordingWorld world{refresh};

    // The caller holds the reference; the item has no intersection handler and logs "added" as it
    // is made.
    kr::Reference<DrawItem> item() { return kr::Reference<DrawItem>(new DrawItem(world, nullptr, DrawItem::eNoEffect, DrawItem::eSlab3)); }
};

krLinear::AffineMatrix translation(double x, double y, double z)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(x, y, z);
    return m;
}

}  // namespace

TEST(DrawItem, SettersReportOnlyRealChanges)
{
    Scene s;
    kr::Reference<DrawItem> item = s.item();
    EXPECT_EQ(s.world.log, Log{"added"});
    s.world.log.clear();

    const krUtil::Color red(1.0f, 0.0f, 0.0f, 1.0f);
    item->color(red, DrawItem::eActive);
    item->color(red, DrawItem::eActive);
    // Within the single-precision tolerance is the same colour.
    item->color(krUtil::Color(1.0f, 0.0f, 0.0f, 1.0f - 1e-7f), DrawItem::eActive);
    EXPECT_EQ(s.world.log, Log{"color"});
    // The colour is the same but the state differs, and that alone is a change to report.
    item->color(red, DrawItem::eRollover);
    EXPECT_EQ(s.world.log, (Log{"color", "color"}));
    EXPECT_EQ(item->state(), DrawItem::eRollover);
    s.world.log.clear();

    // Black emissive and white specular are what the item starts with, as are a solid line of
    // width 0 and being visible, so those calls log nothing. Emissive and specular share the
    // "color" entry, and a repeated dash or visibility adds none.
    item->emissive(krUtil::Color(0.0f, 0.0f, 0.0f, 1.0f));
    item->specular(krUtil::Color(1.0f, 1.0f, 1.0f, 1.0f));
    item->emissive(red);
    item->specular(red);
    item->lineStyle(DrawItem::eSolid, 0.0f);
    item->lineStyle(DrawItem::eDashed, 0.0f);
    item->lineStyle(DrawItem::eDashed, 2.0f);
    item->lineStyle(DrawItem::eDashed, 2.0f);
    item->visible(true);
    item->visible(false);
    item->visible(false);
    EXPECT_EQ(s.world.log, (Log{"color", "color", "lineStyle", "lineStyle", "visible"}));
    s.world.log.clear();

    // The mesh is announced on every call, equal or not.
    item->mesh(nullptr);
    item->mesh(nullptr);
    item->imageDamage(1, 2, 3, 4);
    EXPECT_EQ(s.world.log, (Log{"mesh", "mesh", "damage 1 2 3 4"}));
}

TEST(DrawItem, TransformWithinToleranceIsStoredUnreported)
{
    Scene s;
    kr::Reference<DrawItem> item = s.item();
    item->mesh(squareMesh().get());
    const krGeom::BoundingBox before = item->nonSceneWorldSpaceBound();
    s.world.log.clear();

    const krLinear::AffineMatrix nearly = translation(krLinear::epsilonTol / 4, 0, 0);
    item->transform(nearly);
    EXPECT_TRUE(s.world.log.empty());
    // Element 9 is the x translation; the tiny shift is kept although nobody is told.
    EXPECT_EQ(item->transform()[9], nearly[9]);
    // The bounds stay as they were, since they are brought up to date with a reported change.
    EXPECT_EQ(item->nonSceneWorldSpaceBound().min()[0], before.min()[0]);

    item->transform(translation(5, 0, 0));
    EXPECT_EQ(s.world.log, Log{"transform"});
    EXPECT_FLOAT_EQ(item->nonSceneWorldSpaceBound().min()[0], 5.0f);
    // The unit square moved by 5 spans 5 to 6 in x, and the refresh's joint box follows the item.
    EXPECT_FLOAT_EQ(s.refresh.nonSceneBoundingBox().max()[0], 6.0f);
}

TEST(DrawItem, ImageNullOverNoneIsSilentButKeepsFilters)
{
    Scene s;
    kr::Reference<DrawItem> item = s.item();
    s.world.log.clear();
    // There is no image to lose, so no report is due, yet the two filter values must still be
    // stored.
    item->image(nullptr, static_cast<DrawItem::Minification>(2), static_cast<DrawItem::Magnification>(3));
    EXPECT_TRUE(s.world.log.empty());
    DrawItem::Minification min;
    DrawItem::Magnification mag;
    item->imageFilters(min, mag);
    EXPECT_EQ(min, 2);
    EXPECT_EQ(mag, 3);

    kr::Reference<krImage::Image> image = alphaImage(1, 1, {255});
    item->image(image.get(), DrawItem::eMinification1, DrawItem::eMagnification1);
    // Setting the same image again is reported, unlike an equal colour; clearing it afterwards
    // gives the third entry.
    item->image(image.get(), DrawItem::eMinification1, DrawItem::eMagnification1);
    item->image(nullptr, DrawItem::eMinification1, DrawItem::eMagnification1);
    EXPECT_EQ(s.world.log, (Log{"image", "image", "image"}));
    EXPECT_EQ(item->image(), nullptr);
}

TEST(DrawItem, RedrawFlagAnswersOncePerBatch)
{
    Scene s;
    EXPECT_FALSE(s.refresh.scheduleRedraw());
    kr::Reference<DrawItem> item = s.item();
    item->visible(false);
    item->color(krUtil::Color(0.5f, 0.5f, 0.5f, 1.0f), DrawItem::eDefaultState);
    // Asking also clears the flag, so several changes before the question lead to one redraw and
    // the second call answers false.
    EXPECT_TRUE(s.refresh.scheduleRedraw());
    EXPECT_FALSE(s.refresh.scheduleRedraw());
    // An unchanged value raises nothing.
    item->visible(false);
    EXPECT_FALSE(s.refresh.scheduleRedraw());
    BasicMaterial material;
    // Until it is given a refresh, a material has nowhere to raise the flag.
    material.setWorldRefresh(&s.refresh);
    material.setDiffuse(krUtil::Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(s.refresh.scheduleRedraw());
}

TEST(DrawItem, ItemsOfAWorldKeepTheNonSceneBounds)
{
    Scene s;
    kr::Reference<DrawItem> a = s.item();
    kr::Reference<DrawItem> b = s.item();
    EXPECT_TRUE(s.refresh.isNonSceneItem(a.get()));
    // Items without a mesh add nothing, so the joint box is still invalid.
    EXPECT_FALSE(s.refresh.nonSceneBoundingBox().isValid());
    a->mesh(squareMesh(0, 0).get());
    b->mesh(squareMesh(10, 0).get());
    // The squares span 0 to 1 and 10 to 11 in x, so the joint maximum is 11.
    EXPECT_FLOAT_EQ(s.refresh.nonSceneBoundingBox().max()[0], 11.0f);

    // The world sees the box already gone when it hears of the removal.
    float maxXAtRemoval = -1.0f;
    s.world.onRemoved = [&](DrawItem&) { maxXAtRemoval = s.refresh.nonSceneBoundingBox().max()[0]; };
    s.world.log.clear();
    // This drops the last reference, so the item is destroyed here and the callback runs during
    // the assignment; with b gone the maximum falls back to 1.
    b = kr::Reference<DrawItem>();
    EXPECT_EQ(s.world.log, Log{"removed"});
    // The callback writes to a local that is destroyed before a is, so it must be cleared before
    // the release of a can call it again.
    s.world.onRemoved = nullptr;
    EXPECT_FLOAT_EQ(maxXAtRemoval, 1.0f);
    EXPECT_FALSE(s.refresh.isNonSceneItem(nullptr));
}

TEST(DrawItem, ItemsOutlivingTheirViewDetach)
{
    // Declared outside the block so that the item outlives its scene.
    kr::Reference<DrawItem> survivor;
    {
        Scene s;
        survivor = s.item();
        survivor->mesh(squareMesh().get());
        EXPECT_EQ(survivor->refresh(), &s.refresh);
    }
    // The refresh is gone: changes and the last release report to nobody.
    EXPECT_EQ(survivor->refresh(), nullptr);
    survivor->color(krUtil::Color(1.0f, 1.0f, 1.0f, 1.0f), DrawItem::eActive);
    survivor->mesh(squareMesh(3, 3).get());
    survivor->transform(translation(1, 2, 3));
    // The item works out its own bounds from its mesh and transform, without a refresh.
    EXPECT_TRUE(survivor->nonSceneWorldSpaceBound().isValid());
    survivor = kr::Reference<DrawItem>();
}

TEST(DrawItem, SelectionAndHandlerAreBorrowed)
{
    Scene s;
    kr::Reference<DrawItem> item = s.item();
    EXPECT_FALSE(item->createSelectionItem());
    EXPECT_FALSE(item->selectionSubItemEntity().isValid());
    EXPECT_EQ(item->intersectionHandler(), nullptr);
    EXPECT_EQ(item->leaf(), nullptr);
    EXPECT_EQ(item->slab(), DrawItem::eSlab3);
}

TEST(WorldBinding, FollowsItsItem)
{
    Scene s;
    kr::Reference<DrawItem> a = s.item();
    kr::Reference<DrawItem> b = s.item();
    WorldBinding bindA(*a);
    WorldBinding copy(bindA);
    WorldBinding bindB(*b);
    EXPECT_EQ(copy.item(), a.get());
    // Assignment moves the copy to the other item; it does not stay tied to the binding it was
    // first copied from.
    copy = bindB;
    EXPECT_EQ(copy.item(), b.get());
    // With the last reference gone, the bindings to b turn null, the copy included, while bindA
    // keeps its item.
    b = kr::Reference<DrawItem>();
    EXPECT_EQ(copy.item(), nullptr);
    EXPECT_EQ(bindB.item(), nullptr);
    EXPECT_EQ(bindA.item(), a.get());
}

namespace {

class CountingOwner : public DrawItemOwner {
public:
    using DrawItemOwner::DrawItemOwner;
    std::vector<bool> changes;
    const CallInfo* seen = nullptr;
    void updateDrawItems(World&) override
    {
        // Keeps the address alone, to check that the owner is given the very context passed to
        // update.
        seen = &callInfo();
        changes.push_back(cameraChangedSinceLastUpdate());
    }
};

}  // namespace

TEST(DrawItemOwner, UpdatesWithEachSynchronisation)
{
    Scene s;
    CountingOwner owner(s.world);
    TestCall call;
    s.world.update(call);
    s.world.update(call);
    // The flag compares with the previous update: the moved camera gives true once, and the next
    // update with the same camera gives false.
    call.camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 5), krLinear::Normal(0, 1, 0));
    s.world.update(call);
    s.world.update(call);
    // A default camera is no change on the first update.
    EXPECT_EQ(owner.changes, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(owner.seen, &call);
}

TEST(BasicMaterial, ReportsEveryColourSet)
{
    Scene s;
    BasicMaterial m;
    EXPECT_EQ(m.getDiffuse(), krUtil::Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m.getSpecular(), krUtil::Color(1.0f, 1.0f, 1.0f, 1.0f));
    m.setDiffuse(krUtil::Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(s.world.log.empty());
    m.setWorldRefresh(&s.refresh);
    // The copy takes over the refresh along with the colours, so its change is logged too.
    BasicMaterial copy(m);
    copy.setSpecular(krUtil::Color(0.0f, 0.0f, 0.0f, 1.0f));
    // Setting the present colour still reports: materials do not compare old and new as draw items
    // do.
    m.setDiffuse(m.getDiffuse());
    EXPECT_EQ(s.world.log, (Log{"material", "material"}));
}
