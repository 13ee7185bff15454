// Damage and rendering of layer-tree items: forced evaluation once per
// folder, the full-resolution render in tiles, damage records, dirty nodes
// and the folders that show an item.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "DocumentModelTestUtil.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

// The size sits in function statics because testCanvas is installed as a plain function pointer
// and can carry no state of its own. TestCanvasSize writes both values through the returned
// references.
int& canvasW()
{
    static int w = 0;
    return w;
}
int& canvasH()
{
    static int h = 0;
    return h;
}
// Ignores the entity, so each document gets the same size while this is installed. It answers true
// even for a width of 0, which lets a test present an empty canvas as a known size.
bool testCanvas(epKernel::Entity&, int& w, int& h)
{
    w = canvasW();
    h = canvasH();
    return true;
}

// Scoped override: the constructor keeps the resolver that was replaced, and the destructor puts
// it back even when a failed ASSERT leaves the test early. The two stored sizes are not restored,
// only overwritten by the next use.
struct TestCanvasSize {
    CanvasSizeResolver saved;
    TestCanvasSize(int w, int h) : saved(setCanvasSizeResolver(&testCanvas))
    {
        canvasW() = w;
        canvasH() = h;
    }
    ~TestCanvasSize() { setCanvasSizeResolver(saved); }
};

// A folder that records each evaluation of its own graph.
class CountingFolder : public LayerGroup {
public:
    // The tests call this between start and end of a transaction. A folder's chain is built
    // without a source image, whereas RenderLeaf::make passes one.
    static kr::Reference<CountingFolder> make(epKernel::Document* doc)
    {
        kr::Reference<CountingFolder> made(new CountingFolder());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        made->createOperatorChain(nullptr);
        return made;
    }
    int evaluations = 0;
    // Output rectangle at the time of each evaluation, in order, so its length equals evaluations.
    std::vector<IntRect> areas;
    int referrers() const
    {
        kr::vector<LayerGroup*> out;
        return getAllReferrers(out);
    }

protected:
    // Does not call the base version, so nothing is composed here. A nested folder's count
    // therefore rises only when the render code reaches that folder by itself. The last operator's
    // rectangle is read at this moment because a tiled render changes it from tile to tile.
    void evaluateNow() override
    {
        ++evaluations;
        areas.push_back(getLastOperatorInChain()->getOutputImageRect());
    }
};

class RenderLeaf : public Layer {
public:
    static kr::Reference<RenderLeaf> make(epKernel::Document* doc)
    {
        kr::Reference<RenderLeaf> made(new RenderLeaf());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        kr::Reference<Image> source = Image::create(made.get(), 6);
        made->createOperatorChain(source.get());
        return made;
    }
    int damaged = 0;
    // Counts the call instead of passing it to the base, so a test can tell this route from
    // damageEntireTile, which must leave the counter alone.
    void damageCurrentTile(bool) override { ++damaged; }
    int referrers() const
    {
        kr::vector<LayerGroup*> out;
        return getAllReferrers(out);
    }
};

// Pixels over 64 by 64, so that whole-image damage is not empty.
void sized(Image* image)
{
    // The four channel bytes of the pixel are read from this one 32-bit zero.
    uint32_t zero = 0;
    kr::TempReference<ilWQMImage> pixels(new ilSmartImage(ilPixel(ilTypeUChar, 4, &zero)));
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
    // No pixel is written to the image, so its 64 by 64 extent comes from the forced bounds alone.
    smart->EnableForcedBounds(1);
    smart->SetForcedBounds(ilTile(0, 0, 0, 64, 64, 1));
    image->setWQMImage(pixels, false);
}

void sizeAll(LayerGroupItem* item)
{
    kr::vector<epKernel::Entity*> images;
    item->getAllMembersOfType(Image::type(), images);
    for (epKernel::Entity* e : images)
        sized(Image::getAsImage(e));
}

struct RenderDoc : dmtest::UndoDoc {
    // Owns what the tests use through raw pointers: keep stores a reference and returns the bare
    // pointer, which stays valid until the RenderDoc dies. As a derived member, this list is
    // released before the UndoDoc base is destroyed.
    std::vector<kr::Reference<epKernel::Entity>> held;
    template <class T>
    T* keep(kr::Reference<T> e)
    {
        held.push_back(kr::Reference<epKernel::Entity>(e.get()));
        return e.get();
    }
};

}  // namespace

TEST(LayerRendering, NestedFoldersRenderOnceEach)
{
    RenderDoc d;
    std::vector<CountingFolder*> chain;
    epKernel::Transaction* t = d.start("tree");
    chain.push_back(d.keep(CountingFolder::make(d.doc.get())));
    // Builds a single line of eight folders, each the child of the one before. If each level
    // rendered its child twice, the deepest would be evaluated 2^7 = 128 times instead of once.
    for (int depth = 1; depth < 8; ++depth) {
        chain.push_back(d.keep(CountingFolder::make(d.doc.get())));
        chain[depth - 1]->createStandardChainForLayerGroupItem(chain[depth], -1);
    }
    d.end(t);
    chain[0]->forceImmediateRender(true, false);
    for (int depth = 0; depth < 8; ++depth)
        EXPECT_EQ(chain[depth]->evaluations, 1) << depth;
    // With the first argument false only the called folder runs again: the root goes from 1 to 2
    // while the deepest stays at 1.
    chain[0]->forceImmediateRender(false, false);
    EXPECT_EQ(chain[0]->evaluations, 2);
    EXPECT_EQ(chain[7]->evaluations, 1);
}

TEST(LayerRendering, HiddenItemsRenderOnlyWhenAsked)
{
    RenderDoc d;
    epKernel::Transaction* t = d.start("folder");
    CountingFolder* f = d.keep(CountingFolder::make(d.doc.get()));
    f->setVisibility(false);
    d.end(t);
    // The second argument decides about hidden items. False leaves the count at 0, so the 1
    // expected further down can only come from the call that passes true.
    f->forceImmediateRender(false, false);
    EXPECT_EQ(f->evaluations, 0);
    f->forceImmediateRender(false, true);
    EXPECT_EQ(f->evaluations, 1);
}

TEST(LayerRendering, FullResolutionRenderGoesTileByTile)
{
    struct Case {
        int w, h;
        std::vector<IntRect> tiles;
    } cases[] = {
        {2500, 1100,
         {{0, 0, 1024, 1024}, {1024, 0, 1024, 1024}, {2048, 0, 452, 1024}, {0, 1024, 1024, 76},
          {1024, 1024, 1024, 76}, {2048, 1024, 452, 76}}},
        {0, 600, {}},
    };
    for (const Case& c : cases) {
        // Declared before the document, so the resolver is still in place while the document is
        // torn down.
        TestCanvasSize canvas(c.w, c.h);
        RenderDoc d;
        epKernel::Transaction* t = d.start("folder");
        CountingFolder* f = d.keep(CountingFolder::make(d.doc.get()));
        d.end(t);
        // Matches none of the tiles, so finding it again after the render shows that the chain's
        // own rectangle was restored, not left at the last tile. The zoom of 0.25 is exact in
        // binary and can be compared with EXPECT_EQ.
        const IntRect before{3, 4, 50, 60};
        f->getLastOperatorInChain()->setOutputImageRectAndZoomFactor(before, 0.25);
        kr::TempReference<ilWQMImage> target(new ilSmartImage(ilPixel(ilTypeUChar, 4, nullptr)));
        f->forceImmediateFullResolutionRender(target);
        // Must stop the test on a mismatch, because the loop below indexes areas by the expected
        // tile number.
        ASSERT_EQ(f->areas.size(), c.tiles.size()) << c.w;
        for (size_t i = 0; i < c.tiles.size(); ++i)
            EXPECT_TRUE(sameImageRect(f->areas[i], c.tiles[i])) << i;
        EXPECT_TRUE(sameImageRect(f->getLastOperatorInChain()->getOutputImageRect(), before));
        EXPECT_EQ(f->getLastOperatorInChain()->getOutputImageZoomFactor(), 0.25);
        if (c.w > 0) {
            EXPECT_EQ(target->getSize().x, c.w);
            EXPECT_EQ(target->getSize().y, c.h);
        }
    }
}

TEST(LayerRendering, DamageRecordsFollowTheOutputImage)
{
    RenderDoc d;
    epKernel::Transaction* t = d.start("leaf");
    RenderLeaf* leaf = d.keep(RenderLeaf::make(d.doc.get()));
    d.end(t);
    sizeAll(leaf);
    // Images inside the chain pass their damage on when their reader
    // computes; the output image keeps it for the folder.
    leaf->damageEntireTile();
    EXPECT_TRUE(leaf->getOutputImage()->isDamaged());
    leaf->clearInvalidRegion();
    EXPECT_FALSE(leaf->getOutputImage()->isDamaged());

    // The composite tree's call damages the source only.
    EXPECT_TRUE(layerGroupItemInvalidate(leaf));
    // Exactly 1 also shows that the earlier damageEntireTile did not go through damageCurrentTile.
    EXPECT_EQ(leaf->damaged, 1);
    EXPECT_FALSE(layerGroupItemInvalidate(d.group.get()));
}

TEST(LayerRendering, FolderDamageReachesItsChildren)
{
    RenderDoc d;
    epKernel::Transaction* t = d.start("tree");
    CountingFolder* f = d.keep(CountingFolder::make(d.doc.get()));
    RenderLeaf* leaf = d.keep(RenderLeaf::make(d.doc.get()));
    f->createStandardChainForLayerGroupItem(leaf, -1);
    d.end(t);
    sizeAll(f);
    // The leaf needs an extent of its own as well, or the damage passed down to it would be empty
    // and the last check could not hold.
    sizeAll(leaf);
    f->damageEntireTile();
    EXPECT_TRUE(f->getLayerGroupImg()->isDamaged());
    EXPECT_TRUE(leaf->getOutputImage()->isDamaged());
}

TEST(LayerRendering, DirtyNodesAreKeptOnceAndForgottenAfterUse)
{
    RenderDoc d;
    epKernel::Transaction* t = d.start("leaf");
    RenderLeaf* leaf = d.keep(RenderLeaf::make(d.doc.get()));
    d.end(t);
    epDC::DCNodeInfo* node = leaf->getInfo(leaf->getOutputImage());
    ASSERT_NE(node, nullptr);
    // The same node is recorded through the free function and again through the method, then a
    // null is passed. The count must stay at 1, so duplicates and null add nothing.
    EXPECT_TRUE(layerGroupItemSetDirtyNode(leaf, node));
    leaf->setDirtyNode(node);
    leaf->setDirtyNode(nullptr);
    EXPECT_EQ(leaf->numDirtyNodes(), 1);
    leaf->evaluate(nullptr);
    // Marks the recorded node dirty and empties the list, so a node has to be recorded again
    // before a later call can affect it.
    leaf->makeNodesDirty();
    EXPECT_TRUE(node->isDirty());
    EXPECT_EQ(leaf->numDirtyNodes(), 0);
}

TEST(LayerRendering, FoldersShowingAnItemCountOnce)
{
    RenderDoc d;
    epKernel::Transaction* t = d.start("tree");
    CountingFolder* f = d.keep(CountingFolder::make(d.doc.get()));
    RenderLeaf* leaf = d.keep(RenderLeaf::make(d.doc.get()));
    f->createStandardChainForLayerGroupItem(leaf, -1);
    // Adds the same leaf to the same folder a second time; referrers must still answer 1, since it
    // counts folders and not appearances.
    f->createStandardChainForLayerGroupItem(leaf, -1);
    kr::Reference<LayerGroupItemInstance> top = LayerGroupItemInstance::create(d.group.get(), 2);
    // The folder is shown only through an instance placed in d.group, which does not count as a
    // referring folder, hence the 0 below.
    top->setGroup(f);
    d.end(t);
    kr::Reference<epKernel::OccurrenceRoot> root = epKernel::Application::instance().createOccurrenceRoot(d.group.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(leaf->referrers(), 1);
    EXPECT_EQ(f->referrers(), 0);
}
