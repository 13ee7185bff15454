// A paint layer under a transform that is not baked yet: saved and
// reopened, its warp keeps the engine's move and draws the pixels moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "EditedPage.h"

using epIllustration::Image;
using epIllustration::PaintLayer;
using epIllustration::TransformWarpOperator;
using epIllustration::WarpEngine;

namespace transformstore {

// Each position in the small block gets its own colour, (3, 2) giving 120, 60, 200 for instance,
// so a block drawn at a wrong offset cannot match by chance.
uint32_t word(int x, int y)
{
    return editedpage::rgba(40 * x, 30 * y, 200, 255);
}

// The warp's type, as the add-in registers it, written and read by name.
void registerWarpType()
{
    // The function-local static makes the registration run once per process although both tests
    // call this. The warp operator is registered only after its engine type succeeded.
    static const bool done = epIllustration::WarpEngineType::registerType(dmtest::addIn()) &&
                             TransformWarpOperator::registerType(dmtest::addIn());
    (void)done;
}

// The layer's warp evaluated over the page from its input image; the
// warp's output image.
template <class L> Image* evaluated(L* layer, Image* in)
{
    TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    Image* out = op ? epIllustration::warpOperatorOutputImage(op) : nullptr;
    if (!in || !out)
        return nullptr;
    // Damages the whole 16 x 8 page, the same area wrongPixels reads, so the evaluation is not
    // limited to what the last edit touched. The damage has to be in place before evaluate runs.
    const ilTileManager all(ilTile(0, 0, 0, 16, 8, 1));
    in->addDamageTile(all, all);
    layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr));
    return out;
}

// Pixels that differ from the block (x0, y0)-(x1, y1) of words moved by
// (dx, dy), clear elsewhere.
struct Block {
    // Half-open ranges: x1 and y1 are the first column and row outside the block. {1, 1, 4, 3} is
    // thus 3 wide and 2 high.
    int x0, y0, x1, y1;
    uint32_t (*word)(int, int);
};

// Walks the output and looks back to the source. With a move of (5, 1), output (6, 2) comes from
// (1, 1) and must hold word(1, 1), while output (5, 2) comes from (0, 1), outside the block, and
// must be 0. The count therefore catches missing pixels as well as stray ones.
int wrongPixels(Image* image, int dx, int dy, const Block& block)
{
    ilSmartImage* pixels = editedpage::smart(image);
    // A value no count can take, so an image without pixels of this kind fails the comparison with
    // 0.
    if (!pixels)
        return -1;
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int sx = x - dx, sy = y - dy;
            const bool inside = sx >= block.x0 && sx < block.x1 && sy >= block.y0 && sy < block.y1;
            wrong += pixels->GetPixel(x, y) != (inside ? block.word(sx, sy) : 0u);
        }
    return wrong;
}

// The paint layer's 3 x 2 block at (1, 1).
const Block moved{1, 1, 4, 3, word};

} // namespace transformstore

TEST(TransformStore, AnUnbakedMoveOfAPaintLayerReopensMoved)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/moved.ils";
    uint64_t layerId = 0;
    transformstore::registerWarpType();
    {
        // The page lives in this inner scope and is gone before the file is opened, so what is
        // checked afterwards comes from the file.
        editedpage::Page p;
        epKernel::Instance* made = p.paint(p.root, "moved",
                                           {{1, 1, transformstore::word(1, 1)},
                                            {2, 1, transformstore::word(2, 1)},
                                            {3, 1, transformstore::word(3, 1)},
                                            {1, 2, transformstore::word(1, 2)},
                                            {2, 2, transformstore::word(2, 2)},
                                            {3, 2, transformstore::word(3, 2)}});
        PaintLayer* layer = PaintLayer::getPaintLayer(made);
        ASSERT_NE(layer, nullptr);
        p.edit([&] {
            // As the move tool does: an engine over the sample, moved.
            kr::Reference<WarpEngine> engine(new WarpEngine);
            // The sample covers exactly the painted block, 3 x 2 at (1, 1).
            engine->setSampleRect(::Rect8f(1.f, 1.f, 3.f, 2.f));
            engine->initSplinesWithSampleRect(0, 0);
            TransformWarpOperator* op = layer->startTransformation(engine.get(), false);
            // Inside a lambda a failed ASSERT leaves the lambda, not the test.
            ASSERT_NE(op, nullptr);
            op->init();
            ASSERT_TRUE(epIllustration::warpOperatorTranslate(op, 5, 1));
        });
        // Proves the move works before saving, so a failure of the same check after reopening
        // points at storing or reading the warp.
        ASSERT_EQ(transformstore::wrongPixels(transformstore::evaluated(layer, layer->getPaintImg()), 5, 1,
                                              transformstore::moved),
                  0);
        layerId = layer->getId();
        p.doc->setFilename(dmtest::wide(path));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
    }
    dmtest::addIn();
    dmtest::Opened opened = dmtest::open(path, layerId);
    // The object was looked up by the layer's id, so what the helper returns as the group is the
    // paint layer itself.
    PaintLayer* layer = dynamic_cast<PaintLayer*>(opened.group);
    ASSERT_NE(layer, nullptr);
    TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->getWarpEngine(), nullptr);
    // The page shows the moved pixels again; the layer's own stay put.
    EXPECT_EQ(transformstore::wrongPixels(transformstore::evaluated(layer, layer->getPaintImg()), 5, 1,
                                          transformstore::moved),
              0);
    // With no offset the block must still be at (1, 1): the move lives in the warp and was not
    // baked into the layer's pixels.
    EXPECT_EQ(transformstore::wrongPixels(layer->getPaintImg(), 0, 0, transformstore::moved), 0);
}

namespace transformstore {

// A component's 4 x 3 block of distinct words at (1, 2).
uint32_t componentWord(int x, int y)
{
    // Distinct within the block, as (4, 4) gives 14, 24, 3, so a swapped row or column is noticed.
    return editedpage::rgba(10 + x, 20 + y, 3, 255);
}

// The same ranges as the loops that paint the component below: x from 1 to 4, y from 2 to 4.
const Block placed{1, 2, 5, 5, componentWord};

} // namespace transformstore

TEST(TransformStore, APlacedComponentReopensWhereItWasPlaced)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/placed.ils";
    uint64_t layerId = 0;
    transformstore::registerWarpType();
    {
        editedpage::Page p;
        kr::Reference<epIllustration::RootLayerGroup> component;
        p.edit([&] {
            component = epIllustration::RootLayerGroup::create(p.doc.get(), 6);
            component->setIsComponent(true);
            // The page's root, not the component just created, is left as the document's default
            // group.
            p.doc->setDefaultGroup(p.root->getId());
        });
        epIllustration::ComponentLayer* layer = nullptr;
        p.edit([&] {
            layer = epIllustration::ComponentLayer::getComponentLayer(
                p.root->createComponentLayer(component.get(), -1));
            ASSERT_NE(layer, nullptr);
            Image* shared = component->getOutputImage();
            // The transaction record is taken before the pixels change.
            shared->transactWQMImage();
            for (int y = 2; y < 5; ++y)
                for (int x = 1; x < 5; ++x)
                    editedpage::smart(shared)->SetPixelExp(x, y, transformstore::componentWord(x, y));
        });
        // Repeats the check made in the lambda, because a failure there returns from the lambda
        // alone and the test would go on with a null layer.
        ASSERT_NE(layer, nullptr);
        // A separate edit after the painting, so the boundary tile handed to the warp is asked for
        // once the component has its pixels.
        p.edit([&] {
            TransformWarpOperator* op =
                epIllustration::componentLayerStartWarp(layer, nullptr, layer->getBoundaryTile(false));
            ASSERT_NE(op, nullptr);
            op->init();
            ASSERT_TRUE(epIllustration::warpOperatorTranslate(op, 3, 2));
        });
        // A move of (3, 2) takes the block's first pixel from (1, 2) to (4, 4).
        ASSERT_EQ(transformstore::wrongPixels(transformstore::evaluated(layer, layer->getRasterizedImg()), 3,
                                              2, transformstore::placed),
                  0);
        layerId = layer->getId();
        p.doc->setFilename(dmtest::wide(path));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
    }
    dmtest::addIn();
    dmtest::Opened opened = dmtest::open(path, layerId);
    auto* layer = dynamic_cast<epIllustration::ComponentLayer*>(opened.group);
    ASSERT_NE(layer, nullptr);
    epIllustration::RootLayerGroup* component = layer->getComponent();
    ASSERT_NE(component, nullptr);
    // The component is an entity of its own beside the layer; it is loaded before the evaluation,
    // which needs its pixels.
    ASSERT_TRUE(opened.doc->load(component));
    TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->getWarpEngine(), nullptr);
    // Shown where it was placed; the pixels it reads stay put.
    EXPECT_EQ(transformstore::wrongPixels(transformstore::evaluated(layer, layer->getRasterizedImg()), 3, 2,
                                          transformstore::placed),
              0);
    EXPECT_EQ(transformstore::wrongPixels(layer->getRasterizedImg(), 0, 0, transformstore::placed), 0);
    // A later move goes on from the placement that was read.
    layer->translate(-2, 1);
    // The offsets add up: (3, 2) and then (-2, 1) make (1, 3). The block now covers rows 5 to 7,
    // the last rows of the page, so it is still compared whole. Had translate started afresh, the
    // block would be found at (-2, 1).
    EXPECT_EQ(transformstore::wrongPixels(transformstore::evaluated(layer, layer->getRasterizedImg()), 1, 3,
                                          transformstore::placed),
              0);
}
