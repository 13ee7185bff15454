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

uint32_t word(int x, int y)
{
    return editedpage::rgba(40 * x, 30 * y, 200, 255);
}

// The warp's type, as the add-in registers it, written and read by name.
void registerWarpType()
{
    static const bool done = epIllustration::WarpEngineType::registerType(dmtest::addIn()) &&
                             TransformWarpOperator::registerType(dmtest::addIn());
    (void)done;
}

// The layer's warp evaluated over the page; its output image.
Image* evaluated(PaintLayer* layer)
{
    TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    Image* in = layer->getPaintImg();
    Image* out = op ? epIllustration::warpOperatorOutputImage(op) : nullptr;
    if (!in || !out)
        return nullptr;
    const ilTileManager all(ilTile(0, 0, 0, 16, 8, 1));
    in->addDamageTile(all, all);
    layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr));
    return out;
}

// Pixels that differ from the 3 x 2 block at (1, 1) moved by (dx, dy).
int wrongPixels(Image* image, int dx, int dy)
{
    ilSmartImage* pixels = editedpage::smart(image);
    if (!pixels)
        return -1;
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int sx = x - dx, sy = y - dy;
            const bool inside = sx >= 1 && sx < 4 && sy >= 1 && sy < 3;
            wrong += pixels->GetPixel(x, y) != (inside ? word(sx, sy) : 0u);
        }
    return wrong;
}

} // namespace transformstore

TEST(TransformStore, AnUnbakedMoveOfAPaintLayerReopensMoved)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/moved.ils";
    uint64_t layerId = 0;
    transformstore::registerWarpType();
    {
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
            engine->setSampleRect(::Rect8f(1.f, 1.f, 3.f, 2.f));
            engine->initSplinesWithSampleRect(0, 0);
            TransformWarpOperator* op = layer->startTransformation(engine.get(), false);
            ASSERT_NE(op, nullptr);
            op->init();
            ASSERT_TRUE(epIllustration::warpOperatorTranslate(op, 5, 1));
        });
        ASSERT_EQ(transformstore::wrongPixels(transformstore::evaluated(layer), 5, 1), 0);
        layerId = layer->getId();
        p.doc->setFilename(dmtest::wide(path));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
    }
    dmtest::addIn();
    dmtest::Opened opened = dmtest::open(path, layerId);
    PaintLayer* layer = dynamic_cast<PaintLayer*>(opened.group);
    ASSERT_NE(layer, nullptr);
    TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->getWarpEngine(), nullptr);
    // The page shows the moved pixels again; the layer's own stay put.
    EXPECT_EQ(transformstore::wrongPixels(transformstore::evaluated(layer), 5, 1), 0);
    EXPECT_EQ(transformstore::wrongPixels(layer->getPaintImg(), 0, 0), 0);
}

namespace transformstore {

// A component holding a 4 x 3 block of distinct words at (1, 2).
uint32_t componentWord(int x, int y) { return editedpage::rgba(10 + x, 20 + y, 3, 255); }

int wrongComponentPixels(Image* image, int dx, int dy)
{
    ilSmartImage* pixels = editedpage::smart(image);
    if (!pixels)
        return -1;
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int sx = x - dx, sy = y - dy;
            const bool inside = sx >= 1 && sx < 5 && sy >= 2 && sy < 5;
            wrong += pixels->GetPixel(x, y) != (inside ? componentWord(sx, sy) : 0u);
        }
    return wrong;
}

// The component layer's chain evaluated over the component's pixels; the
// warp's output image.
Image* evaluatedPlacement(epIllustration::ComponentLayer* layer)
{
    TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    Image* in = layer->getRasterizedImg();
    Image* out = op ? epIllustration::warpOperatorOutputImage(op) : nullptr;
    if (!in || !out)
        return nullptr;
    const ilTileManager all(ilTile(0, 0, 0, 16, 8, 1));
    in->addDamageTile(all, all);
    layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr));
    return out;
}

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
            p.doc->setDefaultGroup(p.root->getId());
        });
        epIllustration::ComponentLayer* layer = nullptr;
        p.edit([&] {
            layer = epIllustration::ComponentLayer::getComponentLayer(p.root->createComponentLayer(component.get(), -1));
            ASSERT_NE(layer, nullptr);
            Image* shared = component->getOutputImage();
            shared->transactWQMImage();
            for (int y = 2; y < 5; ++y)
                for (int x = 1; x < 5; ++x)
                    editedpage::smart(shared)->SetPixelExp(x, y, transformstore::componentWord(x, y));
        });
        ASSERT_NE(layer, nullptr);
        p.edit([&] {
            TransformWarpOperator* op = epIllustration::componentLayerStartWarp(layer, nullptr, layer->getBoundaryTile(false));
            ASSERT_NE(op, nullptr);
            op->init();
            ASSERT_TRUE(epIllustration::warpOperatorTranslate(op, 3, 2));
        });
        ASSERT_EQ(transformstore::wrongComponentPixels(transformstore::evaluatedPlacement(layer), 3, 2), 0);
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
    ASSERT_TRUE(opened.doc->load(component));
    TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->getWarpEngine(), nullptr);
    // Shown where it was placed; the pixels it reads stay put.
    EXPECT_EQ(transformstore::wrongComponentPixels(transformstore::evaluatedPlacement(layer), 3, 2), 0);
    EXPECT_EQ(transformstore::wrongComponentPixels(layer->getRasterizedImg(), 0, 0), 0);
    // A later move goes on from the placement that was read.
    layer->translate(-2, 1);
    EXPECT_EQ(transformstore::wrongComponentPixels(transformstore::evaluatedPlacement(layer), 1, 3), 0);
}
