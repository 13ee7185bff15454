// Fills on a vector layer: a region's fill graph as the layer finds it,
// the order of filled images in the layer's blend, region bounds, clean-up
// after a fill lost its region, removal, and the preset texture map.
#include <gtest/gtest.h>

#include <set>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/Type.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

using epIllustration::Image;
using epIllustration::VectorFillRegion;
using epIllustration::VectorLayer;
namespace names = epIllustration::vectorNames;

namespace {

// Stands in for the fill operators of the graph (fill-to-mask and fill
// warp): the layer reads them only through their roles.
class FillStepOp : public epDC::DCOperator {
public:
    FillStepOp() = default;
    explicit FillStepOp(epKernel::IPFContext& c) : DCOperator(c) {}
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int) { return new FillStepOp(); }
    bool evaluate(epKernel::EvaluationContext*) override { return true; }
};

class MaskStepOp : public FillStepOp {
public:
    MaskStepOp() = default;
    explicit MaskStepOp(epKernel::IPFContext& c) : FillStepOp(c) {}
    static kr::Reference<epKernel::EntityType>& slot()
    {
        static kr::Reference<epKernel::EntityType> s;
        return s;
    }
    const epKernel::EntityType& getType() const override { return *slot(); }
};

class WarpStepOp : public FillStepOp {
public:
    WarpStepOp() = default;
    explicit WarpStepOp(epKernel::IPFContext& c) : FillStepOp(c) {}
    static kr::Reference<epKernel::EntityType>& slot()
    {
        static kr::Reference<epKernel::EntityType> s;
        return s;
    }
    const epKernel::EntityType& getType() const override { return *slot(); }
};

void registerFillTypes()
{
    static const bool done = [] {
        vctest::registerContentTypes();
        epKernel::AddIn* a = dmtest::addIn();
        static epKernel::Creator<MaskStepOp> maskCreator;
        static epKernel::Creator<WarpStepOp> warpCreator;
        // The mask step carries the fill-to-mask operator's stored name,
        // by which the layer's clean-up knows it.
        epDC::dcRegisterEntityType(MaskStepOp::slot(), "epIllustration::VectorFillToMaskOperator", a, "Entity",
                                   &maskCreator);
        epDC::dcRegisterEntityType(WarpStepOp::slot(), "vctest::FillWarpStep", a, "Entity", &warpCreator);
        return true;
    }();
    (void)done;
}

template <class Op>
Op* makeOp(VectorLayer* layer)
{
    kr::Reference<Op> op(new Op());
    layer->addEntity(kr::Reference<epKernel::Entity>(op.get()), true);
    op->setTransactable(true);
    op->notifyEntityCreated();
    return op.get();
}

struct Fill {
    VectorFillRegion* region = nullptr;
    MaskStepOp* mask = nullptr;
    Image* maskImage = nullptr;
    WarpStepOp* warp = nullptr;
    Image* filled = nullptr;
    Image* outMask = nullptr;
};

struct FillPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    kr::Reference<VectorLayer> layer;
    FillPage()
    {
        registerFillTypes();
        epKernel::Transaction* t = start("set up");
        doc->setSize(64, 48);
        layer = VectorLayer::create(doc.get(), 1, 2);
        end(t);
    }
    // A region's whole fill graph, its filled image painted at (x, y) and
    // registered at the end of the blend.
    Fill fill(int x, int y)
    {
        Fill f;
        f.region = VectorFillRegion::create(layer.get(), 6).get();
        f.mask = makeOp<MaskStepOp>(layer.get());
        f.mask->pushBackInput(names::roleVectorInputFillRegion(), f.region);
        f.maskImage = Image::create(layer.get(), 6).get();
        f.mask->setOutput(epDC::Role(names::roleVectorOutput(), 0, true), f.maskImage);
        f.warp = makeOp<WarpStepOp>(layer.get());
        f.warp->pushBackInput(names::roleFillWarpTransientMask(), f.maskImage);
        f.filled = Image::create(layer.get(), 6).get();
        f.filled->setUniqueName(krString::IString("FilledImage", krString::UTF8Encoding));
        f.warp->setOutput(epDC::Role(names::roleOutputImage(), 0, true), f.filled);
        f.outMask = Image::create(layer.get(), 6).get();
        f.warp->pushBackOutput(names::roleFillWarpOutputMask(), f.outMask);
        ilPixel red(ilTypeUChar, 4);
        red.setElem(255, 0);
        red.setElem(255, 3);
        f.filled->getWQMImage(false)->setPixel(x, y, red);
        layer->registerFilledImage(f.filled, -1);
        return f;
    }
    kr::vector<epKernel::Entity*> blend() const
    {
        kr::vector<epKernel::Entity*> out;
        epDC::DCOperator* b = layer->getCurveBlendOp();
        for (int i = 0; i < b->getNumInputs(names::roleBlendInput()); ++i)
            out.push_back(b->getInputEntity(epDC::Role(names::roleBlendInput(), i, true)));
        return out;
    }
};

TEST(FillGraph, EveryStepIsFoundAndAMissingStepGivesNull)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    Fill f = p.fill(5, 5);
    VectorFillRegion* bare = VectorFillRegion::create(p.layer.get(), 6).get();
    p.end(t);
    EXPECT_EQ(p.layer->getVectorFillToMaskOperator(f.region), f.mask);
    EXPECT_EQ(p.layer->getFillMaskImage(f.region), f.maskImage);
    EXPECT_EQ(p.layer->getFillWarpOperator(f.region), f.warp);
    EXPECT_EQ(p.layer->getFillWarpOpForMaskOp(f.mask), f.warp);
    EXPECT_EQ(p.layer->getFilledImage(f.region), f.filled);
    EXPECT_EQ(p.layer->getFilledImage(static_cast<epDC::DCOperator*>(f.warp)), f.filled);
    EXPECT_EQ(p.layer->getFillWarpOutputMaskImage(f.region), f.outMask);
    EXPECT_EQ(p.layer->getFillWarpOperator(bare), nullptr);
    EXPECT_EQ(p.layer->getFilledImage(bare), nullptr);
    EXPECT_EQ(p.layer->getVectorFillRegionDisplayIndex(bare), -1);
    EXPECT_EQ(p.layer->getFilledImage(static_cast<VectorFillRegion*>(nullptr)), nullptr);

    // One entry per region, the one without a fill null.
    kr::vector<epKernel::Entity*> filled;
    EXPECT_EQ(p.layer->getAllFilledImage(filled), 2);
    ASSERT_EQ(filled.size(), 2);
    EXPECT_EQ(filled[0], f.filled);
    EXPECT_EQ(filled[1], nullptr);

    kr::vector<epKernel::Entity*> related;
    ASSERT_TRUE(p.layer->getVectorFillRelatedEntities(related));
    for (epKernel::Entity* e : {static_cast<epKernel::Entity*>(f.mask), static_cast<epKernel::Entity*>(f.warp),
                                static_cast<epKernel::Entity*>(f.maskImage), static_cast<epKernel::Entity*>(f.filled),
                                static_cast<epKernel::Entity*>(f.outMask)})
        EXPECT_NE(std::find(related.begin(), related.end(), e), related.end());
}

TEST(FillGraph, TheUtilitiesReachTheLayersRegionsAndTheirFillWarps)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    Fill a = p.fill(5, 5);
    Fill b = p.fill(9, 9);
    VectorFillRegion* bare = VectorFillRegion::create(p.layer.get(), 6).get();
    p.end(t);
    const epIllustration::FillWarpServices& s = epIllustration::fillWarpServices();
    ASSERT_TRUE(s.fillRegions && s.fillWarpOperator);
    kr::vector<epCommonModel::Region*> regions;
    ASSERT_TRUE(s.fillRegions(p.layer.get(), regions));
    kr::vector<epKernel::Entity*> own;
    p.layer->getAllVectorFillRegion(own);
    ASSERT_EQ(regions.size(), own.size());
    for (int i = 0; i < own.size(); ++i)
        EXPECT_EQ(static_cast<epKernel::Entity*>(regions[i]), own[i]) << i;
    EXPECT_EQ(s.fillWarpOperator(p.layer.get(), a.region), a.warp);
    EXPECT_EQ(s.fillWarpOperator(p.layer.get(), b.region), b.warp);
    EXPECT_EQ(s.fillWarpOperator(p.layer.get(), bare), nullptr);
    // Not a vector layer: nothing to answer.
    kr::vector<epCommonModel::Region*> none;
    EXPECT_FALSE(s.fillRegions(nullptr, none));
    EXPECT_EQ(s.fillWarpOperator(nullptr, a.region), nullptr);
}

TEST(FillBlend, RegisteringAppendsInsertsAndKeepsAnImageOnce)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fills");
    Fill a = p.fill(2, 2);
    Fill b = p.fill(3, 3);
    p.end(t);
    ASSERT_EQ(p.blend().size(), 2);
    EXPECT_EQ(p.blend()[0], a.filled);
    EXPECT_EQ(p.blend()[1], b.filled);
    EXPECT_EQ(p.layer->getVectorFillRegionDisplayIndex(b.region), 1);

    t = p.start("again");
    p.layer->getRasterizedImg()->resetDamageTile();
    EXPECT_TRUE(p.layer->registerFilledImage(a.filled, -1));
    EXPECT_TRUE(p.layer->getRasterizedImg()->getExpandedDamageTile().isIncluded(2, 2));
    EXPECT_TRUE(p.layer->registerFilledImage(a.filled, -1));
    p.end(t);
    ASSERT_EQ(p.blend().size(), 2);
    EXPECT_EQ(p.blend()[0], b.filled);
    EXPECT_EQ(p.blend()[1], a.filled);
    EXPECT_EQ(p.layer->getVectorFillRegionDisplayIndex(a.region), 1);

    t = p.start("front");
    p.layer->registerFilledImage(a.filled, 0);
    p.layer->registerFilledImage(b.filled, 99);
    p.end(t);
    EXPECT_EQ(p.blend()[0], a.filled);
    EXPECT_EQ(p.blend()[1], b.filled);
    EXPECT_EQ(p.layer->lastFillRegionIndex(), 1);
    EXPECT_EQ(p.layer->getMaxIndexForFill(), 1);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.blend()[0], b.filled);
    EXPECT_FALSE(p.layer->registerFilledImage(nullptr, 0));
}

TEST(FillBlend, FillIndicesSkipOtherInputs)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fills");
    EXPECT_EQ(p.layer->lastFillRegionIndex(), -1);
    EXPECT_EQ(p.layer->getMaxIndexForFill(), -1);
    Fill a = p.fill(2, 2);
    kr::Reference<Image> other = Image::create(p.layer.get(), 6);
    p.layer->getCurveBlendOp()->pushBackInput(names::roleBlendInput(), other.get());
    // A filled image whose region is gone still counts by its name.
    kr::Reference<Image> orphan = Image::create(p.layer.get(), 6);
    orphan->setUniqueName(krString::IString("FilledImage", krString::UTF8Encoding));
    p.layer->getCurveBlendOp()->pushBackInput(names::roleBlendInput(), orphan.get());
    p.end(t);
    EXPECT_EQ(p.layer->lastFillRegionIndex(), 0);
    EXPECT_EQ(p.layer->getMaxIndexForFill(), 2);
    (void)a;
}

TEST(FillBlend, SubRegionFillsAboveTheFirstDominantOneEndBelowIt)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fills");
    Fill low = p.fill(1, 1);    // a sub-region already below: stays
    Fill dom = p.fill(2, 2);    // the dominant fill
    Fill subA = p.fill(3, 3);
    Fill other = p.fill(4, 4);  // neither
    Fill subB = p.fill(5, 5);
    p.end(t);
    t = p.start("dominance");
    p.layer->orderSubRegionFillsBelow({dom.region}, {low.region, subA.region, subB.region});
    p.end(t);
    const kr::vector<epKernel::Entity*> order = p.blend();
    ASSERT_EQ(order.size(), 5);
    EXPECT_EQ(order[0], low.filled);
    // Both moved fills sit at the dominant fill's former index, in either order.
    const std::set<epKernel::Entity*> moved{order[1], order[2]};
    EXPECT_EQ(moved, (std::set<epKernel::Entity*>{subA.filled, subB.filled}));
    EXPECT_EQ(order[3], dom.filled);
    EXPECT_EQ(order[4], other.filled);

    // One step: undo puts the dominant fill back at index 1.
    ASSERT_TRUE(p.undo());
    ASSERT_EQ(p.blend().size(), 5);
    EXPECT_EQ(p.blend()[1], dom.filled);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.blend(), order);

    // No dominant region: nothing moves.
    t = p.start("none");
    p.layer->orderSubRegionFillsBelow({}, {dom.region});
    p.end(t);
    EXPECT_EQ(p.blend(), order);
}

TEST(FillBounds, ASinglePointBoundsATwoByTwoTileBelowAndLeft)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    Fill f = p.fill(5, 5);
    ilTile tile;
    EXPECT_FALSE(p.layer->getRegionBoundTile(f.region, tile));
    kr::Reference<epCommonModel::Point3d> anchor =
        epCommonModel::Point3d::create(krLinear::Point(5.7, 3.2, 0), p.layer.get(), 6);
    f.warp->pushBackInput(names::roleFillWarpAnchorPoint(), anchor.get());
    p.end(t);
    std::set<epCommonModel::Point3d*> points;
    p.layer->getRegionDefPnts(f.region, points);
    EXPECT_EQ(points.size(), 1u);
    ASSERT_TRUE(p.layer->getRegionBoundTile(f.region, tile));
    EXPECT_EQ(tile.x, 4);
    EXPECT_EQ(tile.y, 2);
    EXPECT_EQ(tile.z, 0);
    EXPECT_EQ(tile.nx, 2);
    EXPECT_EQ(tile.ny, 2);
    EXPECT_EQ(tile.nz, 1);
}

TEST(FillCleanup, AFillWhoseMaskLostItsRegionIsRemovedWhereItWas)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fills");
    Fill kept = p.fill(2, 2);
    Fill lost = p.fill(30, 20);
    p.end(t);
    t = p.start("lose");
    lost.mask->removeInput(epDC::Role(names::roleVectorInputFillRegion(), 0, true));
    p.end(t);
    p.layer->getRasterizedImg()->resetDamageTile();
    const uint64_t warpId = lost.warp->getId(), filledId = lost.filled->getId();
    t = p.start("clean");
    p.layer->cleanupDataModel();
    p.end(t);
    ASSERT_EQ(p.blend().size(), 1);
    EXPECT_EQ(p.blend()[0], kept.filled);
    EXPECT_EQ(p.layer->getEntity(epKernel::EntityKey(warpId)), nullptr);
    EXPECT_EQ(p.layer->getEntity(epKernel::EntityKey(filledId)), nullptr);
    const ilTileManager& damage = p.layer->getRasterizedImg()->getExpandedDamageTile();
    EXPECT_TRUE(damage.isIncluded(30, 20));
    EXPECT_FALSE(damage.isIncluded(2, 2));
    // Undo gives the fill back.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.blend().size(), 2);
}

TEST(FillCleanup, TheToolsCleanUpAVectorLayerThroughEitherEntry)
{
    using Entry = bool (*)(epIllustration::VectorLayer*);
    const struct {
        const char* name;
        Entry clean;
    } cases[] = {
        {"layer item", [](VectorLayer* l) { return epIllustration::vectorLayerCleanupDataModel(
                                                static_cast<epIllustration::LayerGroupItem*>(l)); }},
        {"group", [](VectorLayer* l) { return epIllustration::vectorLayerCleanupDataModel(
                                           static_cast<epKernel::Group*>(l)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillPage p;
        epKernel::Transaction* t = p.start("fills");
        Fill kept = p.fill(2, 2);
        Fill lost = p.fill(30, 20);
        lost.mask->removeInput(epDC::Role(names::roleVectorInputFillRegion(), 0, true));
        p.end(t);
        t = p.start("clean");
        EXPECT_TRUE(c.clean(p.layer.get()));
        p.end(t);
        EXPECT_EQ(p.blend(), kr::vector<epKernel::Entity*>{kept.filled});
        EXPECT_FALSE(epIllustration::vectorLayerCleanupDataModel(p.root));
        EXPECT_FALSE(epIllustration::vectorLayerCleanupDataModel(static_cast<epKernel::Group*>(nullptr)));
    }
}

TEST(FillEntityKinds, OnlyAVectorFillRegionIsOne)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    Fill f = p.fill(5, 5);
    kr::Reference<epCommonModel::Region> plain = epCommonModel::Region::create(p.layer.get(), 6);
    p.end(t);
    EXPECT_TRUE(epIllustration::isVectorFillRegion(f.region));
    EXPECT_FALSE(epIllustration::isVectorFillRegion(plain.get()));
    EXPECT_FALSE(epIllustration::isVectorFillRegion(f.mask));
    EXPECT_FALSE(epIllustration::isVectorFillRegion(nullptr));
}

TEST(FillRemoval, AllFilledImagesGoAndAnEmptyLayerSaysSo)
{
    FillPage p;
    EXPECT_FALSE(p.layer->removeAllFilledImage());
    EXPECT_FALSE(p.layer->removeFilledImage(static_cast<epDC::DCOperator*>(nullptr)));
    EXPECT_FALSE(p.layer->removeFilledRegion(nullptr));
    epKernel::Transaction* t = p.start("fills");
    Fill a = p.fill(2, 2);
    Fill b = p.fill(3, 3);
    p.end(t);
    t = p.start("remove");
    EXPECT_TRUE(p.layer->removeAllFilledImage());
    p.end(t);
    EXPECT_TRUE(p.blend().empty());
    EXPECT_EQ(p.layer->getFilledImage(a.region), nullptr);
    EXPECT_EQ(p.layer->getFilledImage(b.region), nullptr);
    // A region without region operator cannot be removed as a region.
    EXPECT_FALSE(p.layer->removeFilledRegion(a.region));
}

TEST(FillTextures, APresetsTextureIsMadeOnceAndAgainWhenGone)
{
    FillPage p;
    epKernel::Transaction* t = p.start("texture");
    kr::Reference<epIllustration::FillPreset> preset = epIllustration::FillPreset::create(nullptr, 0);
    Image* first = p.layer->getTextureImageByPreset(preset.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p.layer->getTextureImageByPreset(preset.get()), first);
    EXPECT_STREQ(krString::IString(first->getName()).asUTF8(), "TextureInPresetTextureMap");
    const uint64_t firstId = first->getId();
    epDC::DCGroup::deepEntityDelete(first);
    Image* second = p.layer->getTextureImageByPreset(preset.get());
    p.end(t);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getId(), firstId);
    // Unused textures leave the map; the next request makes a new one.
    p.layer->refreshPresetTextureImageMap();
    EXPECT_FALSE(p.layer->removeFromPresetTextureImageMap(preset->getId()));
}

}  // namespace

TEST(FillWarp, BakingATransformMovesTheRegionsDefiningPoints)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    Fill f = p.fill(5, 5);
    Fill bare = p.fill(9, 9);
    kr::Reference<epCommonModel::Point3d> anchor =
        epCommonModel::Point3d::create(krLinear::Point(5.5, 3.25, 0), p.layer.get(), 6);
    f.warp->pushBackInput(names::roleFillWarpAnchorPoint(), anchor.get());
    p.end(t);
    ::Rect8f sample;
    const float v[8] = {0, 0, 64, 0, 64, 48, 0, 48};
    for (int i = 0; i < 8; ++i)
        sample.p[i] = v[i];
    kr::Reference<epIllustration::WarpEngine> engine(new epIllustration::WarpEngine);
    engine->setSampleRect(sample);
    engine->initSplinesWithSampleRect(0, 0);
    t = p.start("start");
    epIllustration::TransformWarpOperator* op = p.layer->startTransformation(engine.get(), false);
    p.end(t);
    ASSERT_NE(op, nullptr);
    // Both regions are among the sources; only the anchored one has points.
    EXPECT_EQ(op->getNumInputs(names::roleWarpOriginalCurve()), 2);
    EXPECT_TRUE(p.layer->warpRegion(engine.get(), bare.region));
    engine->update();
    engine->translate(4, 2);
    engine->update();
    EXPECT_NEAR(anchor->evalPoint()[0], 5.5, 1e-9);  // not before the bake
    t = p.start("bake");
    p.layer->bakeTransform();
    p.end(t);
    EXPECT_NEAR(anchor->evalPoint()[0], 9.5, 1e-3);
    EXPECT_NEAR(anchor->evalPoint()[1], 5.25, 1e-3);
    ASSERT_TRUE(p.undo());
    EXPECT_NEAR(anchor->evalPoint()[0], 5.5, 1e-9);
}
