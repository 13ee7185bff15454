// Layer tests and list operations on a real page: editability, locks,
// filters over nested folders, stacking order, and the copy of the
// selected area into the clipboard image.
#include <gtest/gtest.h>

#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace layerutiltest {

using namespace epIllustration;

// Root: layer A, folder F holding f1 and f2, layer B (top).
struct Tree : dmtest::PageDoc {
    // The pointers stay null until the constructor has built the tree. The struct only borrows
    // them and never deletes them.
    epKernel::Instance *a = nullptr, *f = nullptr, *f1 = nullptr, *f2 = nullptr, *b = nullptr;
    // The whole tree is built inside one transaction. The folder instance is first turned into its
    // LayerGroup, because f1 and f2 have to be created on the folder and not on the root.
    Tree()
    {
        epKernel::Transaction* t = start("set up");
        doc->setSize(64, 64);
        a = root->createDefaultLayers(true, false);
        f = root->createLayerFolder(-1);
        LayerGroup* folder = LayerGroup::getLayerGroup(f);
        f1 = folder->createPaintLayer(-1, eChannelModeColor);
        f2 = folder->createPaintLayer(-1, eChannelModeColor);
        b = root->createPaintLayer(-1, eChannelModeColor);
        end(t);
    }
    LayerGroupItem* item(epKernel::Instance* i) { return LayerGroupItem::getLayerGroupItem(i); }
    // Each call replaces the previous layer selection, so a test can call it repeatedly without
    // clearing. The area selection in the root's mask is separate and stays in place.
    void select(LayerInstanceList list) { root->setSelectedLayer(list, false, eSetReplace, LayerGroup::eBuildNow); }
    void dab(epKernel::Instance* layer, int x, int y, uint32_t v)
    {
        // Painted in a transaction: its end brings the layer's output up
        // to date.
        epKernel::Transaction* t = start("paint");
        Image* paint = PaintLayer::getPaintLayer(layer)->getPaintImg();
        paint->transactWQMImage();
        ilSmartImage::As_ilSmartImage(paint->getWQMImage(false).get())->SetPixelExp(x, y, v);
        // SetPixelExp writes straight into the image, so the change is reported separately, as a
        // tile of one pixel at (x, y).
        paint->addDamageTile(ilTileManager(ilTile(x, y, 0, 1, 1, 1)));
        end(t);
    }
    // Straight into the layer's output, as its chain would leave it.
    void shown(epKernel::Instance* layer, int x, int y, uint32_t v)
    {
        // Only the output image is touched: no transaction, no damage, and the layer's own paint
        // image keeps its old content.
        Image* out = item(layer)->getOutputImage();
        out->getWQMImage(false);
        ilSmartImage::As_ilSmartImage(out->getWQMImage(false).get())->SetPixelExp(x, y, v);
    }
    // The upper bounds are exclusive: (8, 8, 16, 16) selects x and y from 8 to 15, which is 64
    // pixels. Each call builds a new mask image, so areas do not add up over several calls.
    void selectArea(int x0, int y0, int x1, int y1)
    {
        kr::TempReference<ilSmartImage> m(new ilSmartImage(NullMaskPixel));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                m->SetPixelExp(x, y, 255);
        root->getMask()->setWQMImage(kr::TempReference<ilWQMImage>(m.get()), false);
    }
};

TEST(LayerEditability, EmptyLayersNeedASelection)
{
    Tree t;
    t.select({t.b});
    EXPECT_FALSE(isSelectedLayersEditable(t.doc.get())) << "empty, nothing selected";
    t.selectArea(0, 0, 8, 8);
    EXPECT_TRUE(hasSelection(t.doc.get()));
    EXPECT_TRUE(isSelectedLayersEditable(t.doc.get()));
    // The area selection is still there, so the lock alone turns the answer to false.
    t.item(t.b)->setLockState(true);
    EXPECT_FALSE(isSelectedLayersEditable(t.doc.get()));
    // Layer b is still locked here. Layer a is as empty as b was and counts as editable only
    // through the area selected above.
    t.select({t.b, t.a});
    EXPECT_TRUE(isSelectedLayersEditable(t.doc.get())) << "any editable layer will do";
    t.select({t.root->getBackgroundInstance()});
    EXPECT_FALSE(isSelectedLayersEditable(t.doc.get()));
    EXPECT_TRUE(filterBackgroundLayer(t.root->getBackgroundInstance()));
    EXPECT_TRUE(filterUneditableLayer(t.b));
    EXPECT_FALSE(filterUneditableLayer(t.a));
    EXPECT_FALSE(filterUneditableLayer(t.f)) << "folders are never filtered";
    EXPECT_FALSE(isSelectedLayersEditable(nullptr));
    // The mask still holds the 8 by 8 area, so an ordinary selection does not count as a frisket
    // mask.
    EXPECT_FALSE(hasValidFrisketMask(t.doc.get()));
}

TEST(LayerLists, LocksInsideFoldersAndLevels)
{
    Tree t;
    EXPECT_FALSE(hasLockedLayerItem({t.f}));
    // Only the child is locked, not the folder, so the next check passes only if the search goes
    // down into the folder.
    t.item(t.f2)->setLockState(true);
    EXPECT_TRUE(hasLockedLayerItem({t.f}));
    EXPECT_TRUE(isSameLevel({t.a, t.f, t.b}));
    EXPECT_FALSE(isSameLevel({t.a, t.f1}));
    EXPECT_FALSE(isSameLevel({}));
    EXPECT_EQ(findLayerInList({t.a, t.b}, t.b), 1);
    EXPECT_EQ(findLayerInList({t.a, t.b}, t.f), -1);
    // Filled in by getLayerOrder with the group that holds the layer, here F and not the root.
    LayerGroup* folder = nullptr;
    EXPECT_GE(getLayerOrder(t.f1, folder), 0);
    EXPECT_EQ(folder, LayerGroup::getLayerGroup(t.f));
    EXPECT_TRUE(hasLeafLayer({t.f}));
    setPreserveLayerAttributesState(true);
    EXPECT_TRUE(getPreserveLayerAttributesState());
    // The setter takes no document, so the state is not tied to this Tree. It is put back to false
    // to keep it from leaking into tests that run later.
    setPreserveLayerAttributesState(false);
}

TEST(LayerLists, FilterExpandAndSort)
{
    Tree t;
    LayerInstanceList out;
    filterInstances({t.f, t.f1}, out, nullptr);
    EXPECT_EQ(out, LayerInstanceList({t.f})) << "a folder and its layer: the folder";
    out.clear();
    filterInstances({t.f1, t.f2}, out, nullptr);
    EXPECT_EQ(out, LayerInstanceList({t.f1, t.f2}));
    // Emptied by hand before each call, so that the comparison sees the results of that call
    // alone.
    out.clear();
    // The predicate returns true for what is to be rejected. It rejects F but not f1, which is a
    // plain layer. f1 is still dropped because its folder is in the input list.
    filterInstances({t.f, t.f1, t.b}, out, [](epKernel::Instance* i) { return LayerGroup::getLayerGroup(i) != nullptr; });
    EXPECT_EQ(out, LayerInstanceList({t.b})) << "a rejected folder still hides its layer";

    LayerInstanceList list{t.a, t.f, t.b};
    expandFolders(list);
    // The expected order of the children is read from the folder itself, so the test does not
    // depend on whether f1 or f2 comes first. The list is changed in place: F disappears and its
    // two children go to the end, after b.
    const LayerInstanceList children = LayerGroup::getLayerGroup(t.f)->getChildren(true, false);
    // Stops the test here on a wrong size, since the lines below index up to 3.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], t.a);
    EXPECT_EQ(list[1], t.b);
    EXPECT_EQ(list[2], children[0]);
    EXPECT_EQ(list[3], children[1]);

    const LayerInstanceList all = gatherAllChildren(t.root);
    EXPECT_EQ(all.back(), t.root->getBackgroundInstance());
    // f2 lies inside the folder, so the sort has to order layers from different levels against
    // each other.
    LayerInstanceList shuffled{t.root->getBackgroundInstance(), t.a, t.f2, t.b};
    sortLayerInstancesWithOrder(shuffled);
    EXPECT_EQ(shuffled.back(), t.root->getBackgroundInstance());
    // The full walk of the tree is the reference: the position of each sorted layer in it must be
    // greater than that of the one before.
    for (int i = 1; i < int(shuffled.size()); ++i)
        EXPECT_LT(findLayerInList(all, shuffled[size_t(i - 1)]), findLayerInList(all, shuffled[size_t(i)]));
    EXPECT_TRUE(gatherAllChildren(nullptr).empty());
}

TEST(LayerLists, BoundOfTheItems)
{
    Tree t;
    t.dab(t.a, 3, 4, 0xFF0000FFu);
    t.dab(t.f1, 40, 50, 0xFF00FF00u);
    // The second dab is on f1 but only F is passed, so the bound has to take in the folder's
    // content.
    const ilTile bound = getMinBound({t.a, t.f}, false);
    EXPECT_LE(bound.x, 3);
    EXPECT_LE(bound.y, 4);
    // The pixel at x = 40 ends at 41. The checks are inequalities because the bound may be larger
    // than the two dabs.
    EXPECT_GE(bound.x + bound.nx, 41);
    EXPECT_GE(bound.y + bound.ny, 51);
    EXPECT_EQ(getMinBound({}, false).nx, 0);
}

TEST(ClipboardCopy, SelectedPixelsUnderTheMask)
{
    Tree t;
    t.shown(t.b, 10, 10, 0xFF0000FFu);
    t.shown(t.b, 30, 30, 0xFF00FF00u);
    t.selectArea(8, 8, 16, 16);
    t.select({t.b});
    copySelectedLayersMaskedArea(t.doc.get());
    kr::TempReference<ilWQMImage> clip = t.root->getClipBoardImage();
    ASSERT_FALSE(clip.isNull());
    ilSmartImage* s = ilSmartImage::As_ilSmartImage(clip.get());
    ASSERT_NE(s, nullptr);
    // The mask's content starts at (8, 8): that corner moves to the origin.
    EXPECT_EQ(s->GetPixel(2, 2), 0xFF0000FFu);
    // Clipboard (3, 3) comes from (11, 11), which is selected but was never painted.
    EXPECT_EQ(s->GetPixel(3, 3), 0u);
    // Clipboard (22, 22) corresponds to (30, 30) on the page.
    EXPECT_EQ(s->GetPixel(22, 22), 0u) << "painted, but outside the selection";

    // Only the background selected: the mask's own pixels.
    t.select({t.root->getBackgroundInstance()});
    copySelectedLayersMaskedArea(t.doc.get());
    ilSmartImage* bare = ilSmartImage::As_ilSmartImage(t.root->getClipBoardImage().get());
    ASSERT_NE(bare, nullptr);
    // This pixel held the painted value after the first copy, so zero shows that the second copy
    // replaced the clipboard content.
    EXPECT_EQ(bare->GetPixel(2, 2), 0u);
}

}  // namespace layerutiltest
