// Fills on a vector layer: a region's fill graph as the layer finds it,
// the order of filled images in the layer's blend, region bounds, clean-up
// after a fill lost its region, removal, the preset texture map, and a
// region's mask pixels against PIL's coverage of the same polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/Type.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::Image;
using epIllustration::VectorFillRegion;
using epIllustration::VectorLayer;
namespace names = epIllustration::vectorNames;

namespace {

// Stands in for the fill warp operator: the layer reads it only through
// its roles.
class FillStepOp : public epDC::DCOperator {
public:
    FillStepOp() = default;
    explicit FillStepOp(epKernel::IPFContext& c) : DCOperator(c) {}
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int) { return new FillStepOp(); }
    // Reports success without reading inputs or writing outputs, so evaluating the graph leaves
    // the pixels that FillPage::fill painted by hand as they are.
    bool evaluate(epKernel::EvaluationContext*) override { return true; }
};

// Gives the fill step a registered entity type of its own. getType dereferences the shared slot,
// so registerFillTypes has to fill that slot before an instance is asked for its type.
class WarpStepOp : public FillStepOp {
public:
    WarpStepOp() = default;
    explicit WarpStepOp(epKernel::IPFContext& c) : FillStepOp(c) {}
    // The function-local static is built on first call and starts out null. dcRegisterEntityType
    // receives this same reference and getType reads it, so both work on one type object for the
    // whole process.
    static kr::Reference<epKernel::EntityType>& slot()
    {
        static kr::Reference<epKernel::EntityType> s;
        return s;
    }
    const epKernel::EntityType& getType() const override { return *slot(); }
};

// The work sits in the initializer of a static local, so it runs once however many pages the tests
// build. The shared content types are registered first, then the mask operator and the warp step.
void registerFillTypes()
{
    static const bool done = [] {
        vctest::registerContentTypes();
        epKernel::AddIn* a = dmtest::addIn();
        // Static because its address is handed to the type registration, which can outlive this
        // call; a local creator would leave that pointer dangling.
        static epKernel::Creator<WarpStepOp> warpCreator;
        epIllustration::VectorFillToMaskOperator::registerType(a);
        epDC::dcRegisterEntityType(WarpStepOp::slot(), "vctest::FillWarpStep", a, "Entity", &warpCreator);
        return true;
    }();
    (void)done;
}

template <class Op>
Op* makeOp(VectorLayer* layer)
{
    // The local reference keeps the operator alive while it is added. After the return the callers
    // hold a bare pointer, so from then on the operator lives through the layer it was added to.
    kr::Reference<Op> op(new Op());
    layer->addEntity(kr::Reference<epKernel::Entity>(op.get()), true);
    op->setTransactable(true);
    op->notifyEntityCreated();
    return op.get();
}

// Bare, non-owning pointers to the parts of one fill in data order: region, mask operator, mask
// image, warp, then the warp's two outputs, the filled image and the output mask. They are usable
// while the layer holds the entities, so a test that deletes one must save its id first.
struct Fill {
    VectorFillRegion* region = nullptr;
    epIllustration::VectorFillToMaskOperator* mask = nullptr;
    Image* maskImage = nullptr;
    WarpStepOp* warp = nullptr;
    Image* filled = nullptr;
    Image* outMask = nullptr;
};

// One document with one vector layer, built in a transaction of its own so that a later undo() in
// a test reverts the test's step and not the set-up.
struct FillPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    kr::Reference<VectorLayer> layer;
    FillPage()
    {
        // Has to come before the first entity is created, since the fill graph is built from the
        // types registered here.
        registerFillTypes();
        epKernel::Transaction* t = start("set up");
        // The mask pixel test depends on this size: its oracle array has 48 rows of 64 columns.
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
        f.mask = epIllustration::VectorFillToMaskOperator::create(layer.get(), 6).get();
        // This input is the link from a region to its mask operator. The clean-up tests remove
        // exactly this input to make a fill that has lost its region.
        f.mask->pushBackInput(names::roleVectorInputFillRegion(), f.region);
        f.maskImage = Image::create(layer.get(), 6).get();
        f.mask->setOutput(epDC::Role(names::roleVectorOutput(), 0, true), f.maskImage);
        f.warp = makeOp<WarpStepOp>(layer.get());
        // The mask image is the output of one operator and the input of the next. This shared
        // image is what ties the warp to its region, as the warp has no direct input from the
        // region.
        f.warp->pushBackInput(names::roleFillWarpTransientMask(), f.maskImage);
        f.filled = Image::create(layer.get(), 6).get();
        // The name matters as well as the graph: getMaxIndexForFill recognises a filled image by
        // it even when no region leads to the image.
        f.filled->setUniqueName(krString::IString("FilledImage", krString::UTF8Encoding));
        f.warp->setOutput(epDC::Role(names::roleOutputImage(), 0, true), f.filled);
        f.outMask = Image::create(layer.get(), 6).get();
        f.warp->pushBackOutput(names::roleFillWarpOutputMask(), f.outMask);
        // One opaque pixel gives the image a known place, so a damage check can ask about exactly
        // (x, y). Fills in one test use different points to keep their damage apart.
        ilPixel red(ilTypeUChar, 4);
        red.setElem(255, 0);
        red.setElem(255, 3);
        f.filled->getWQMImage(false)->setPixel(x, y, red);
        // An index of -1 appends, so successive calls to fill() give blend inputs in call order:
        // the first fill at 0, the second at 1.
        layer->registerFilledImage(f.filled, -1);
        return f;
    }
    // Snapshots the blend's inputs in index order, with index 0 first. The result is a copy, so it
    // can be kept and compared with the order after a later undo or redo.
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
    // A region with no operator attached, in the same layer as a complete one. Lookups for it must
    // come back null and not fall through to the other region's fill.
    VectorFillRegion* bare = VectorFillRegion::create(p.layer.get(), 6).get();
    p.end(t);
    EXPECT_EQ(p.layer->getVectorFillToMaskOperator(f.region), f.mask);
    EXPECT_EQ(p.layer->getFillMaskImage(f.region), f.maskImage);
    EXPECT_EQ(p.layer->getFillWarpOperator(f.region), f.warp);
    EXPECT_EQ(p.layer->getFillWarpOpForMaskOp(f.mask), f.warp);
    EXPECT_EQ(p.layer->getFilledImage(f.region), f.filled);
    // The cast picks the overload that takes an operator. It enters the graph at the warp and must
    // reach the same image as the walk that starts at the region.
    EXPECT_EQ(p.layer->getFilledImage(static_cast<epDC::DCOperator*>(f.warp)), f.filled);
    EXPECT_EQ(p.layer->getFillWarpOutputMaskImage(f.region), f.outMask);
    EXPECT_EQ(p.layer->getFillWarpOperator(bare), nullptr);
    EXPECT_EQ(p.layer->getFilledImage(bare), nullptr);
    EXPECT_EQ(p.layer->getVectorFillRegionDisplayIndex(bare), -1);
    // A bare nullptr would fit both the region and the operator overload, so the cast is needed
    // for this to compile.
    EXPECT_EQ(p.layer->getFilledImage(static_cast<VectorFillRegion*>(nullptr)), nullptr);

    // One entry per region, the one without a fill null.
    kr::vector<epKernel::Entity*> filled;
    EXPECT_EQ(p.layer->getAllFilledImage(filled), 2);
    ASSERT_EQ(filled.size(), 2);
    EXPECT_EQ(filled[0], f.filled);
    EXPECT_EQ(filled[1], nullptr);

    kr::vector<epKernel::Entity*> related;
    // The check is for membership alone: the five graph parts must be in the list, while its order
    // and further entries are left open.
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
    // The services are a table of callable entries. Both are asserted before use, since calling an
    // unset one would end the whole test run instead of failing this test.
    ASSERT_TRUE(s.fillRegions && s.fillWarpOperator);
    kr::vector<epCommonModel::Region*> regions;
    ASSERT_TRUE(s.fillRegions(p.layer.get(), regions));
    kr::vector<epKernel::Entity*> own;
    p.layer->getAllVectorFillRegion(own);
    ASSERT_EQ(regions.size(), own.size());
    // Compared slot by slot, so the utility must report the regions in the layer's own order and
    // not just the same set.
    for (int i = 0; i < own.size(); ++i)
        EXPECT_EQ(static_cast<epKernel::Entity*>(regions[i]), own[i]) << i;
    // With two complete fills in the layer, a lookup that just took the first warp it met would
    // pass for one region and fail for the other.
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
    // Setting up the fills left damage behind. Clearing it first means that the check below sees
    // just what registering the image again marks.
    p.layer->getRasterizedImg()->resetDamageTile();
    // The image is already in the blend at index 0, so -1 moves it to the end: [a, b] becomes [b,
    // a]. The move must also damage the image's painted pixel at (2, 2), or the old stacking would
    // stay on screen.
    EXPECT_TRUE(p.layer->registerFilledImage(a.filled, -1));
    EXPECT_TRUE(p.layer->getRasterizedImg()->getExpandedDamageTile().isIncluded(2, 2));
    // Now the image is already last. The call still answers true and must leave neither a second
    // input nor a changed order.
    EXPECT_TRUE(p.layer->registerFilledImage(a.filled, -1));
    p.end(t);
    ASSERT_EQ(p.blend().size(), 2);
    EXPECT_EQ(p.blend()[0], b.filled);
    EXPECT_EQ(p.blend()[1], a.filled);
    EXPECT_EQ(p.layer->getVectorFillRegionDisplayIndex(a.region), 1);

    t = p.start("front");
    // Starting from [b, a], index 0 brings a to the front. The next call asks for 99, far past the
    // end, and b is expected to land last, giving [a, b].
    p.layer->registerFilledImage(a.filled, 0);
    p.layer->registerFilledImage(b.filled, 99);
    p.end(t);
    EXPECT_EQ(p.blend()[0], a.filled);
    EXPECT_EQ(p.blend()[1], b.filled);
    EXPECT_EQ(p.layer->lastFillRegionIndex(), 1);
    EXPECT_EQ(p.layer->getMaxIndexForFill(), 1);
    ASSERT_TRUE(p.undo());
    // Undo reverts both calls of the "front" transaction together, which leads back to [b, a].
    EXPECT_EQ(p.blend()[0], b.filled);
    EXPECT_FALSE(p.layer->registerFilledImage(nullptr, 0));
}

TEST(FillBlend, FillIndicesSkipOtherInputs)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fills");
    // On an empty blend both queries answer -1, the value that registerFilledImage takes as
    // "append".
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
    // The inputs are now a's filled image at 0, an unrelated image at 1 and the orphan at 2. The
    // first query needs a region behind the image and stops at 0; the second goes by name and
    // reaches 2.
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
    // The blend starts as [low, dom, subA, other, subB]. low is passed as a sub-region too, to
    // show that one already below the dominant fill is left in place. The expected result is [low,
    // subA and subB in either order, dom, other].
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
    // Compared with the full list recorded after the step, so redo must also reproduce the order
    // of the two moved fills, which the checks above left open.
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
    // The filled image already has a pixel at (5, 5), yet there is no bound: the tile comes from
    // the warp's defining points, and none is attached so far.
    EXPECT_FALSE(p.layer->getRegionBoundTile(f.region, tile));
    kr::Reference<epCommonModel::Point3d> anchor =
        epCommonModel::Point3d::create(krLinear::Point(5.7, 3.2, 0), p.layer.get(), 6);
    f.warp->pushBackInput(names::roleFillWarpAnchorPoint(), anchor.get());
    p.end(t);
    std::set<epCommonModel::Point3d*> points;
    p.layer->getRegionDefPnts(f.region, points);
    EXPECT_EQ(points.size(), 1u);
    ASSERT_TRUE(p.layer->getRegionBoundTile(f.region, tile));
    // For the point (5.7, 3.2) the tile starts at (4, 2) and is two pixels wide and high. It
    // covers x 4 to 5 and y 2 to 3, so the pixel holding the point, (5, 3), is its last in both
    // directions.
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
    // Done in its own transaction, apart from the clean-up, so that the undo at the end reverts
    // the clean-up alone.
    lost.mask->removeInput(epDC::Role(names::roleVectorInputFillRegion(), 0, true));
    p.end(t);
    p.layer->getRasterizedImg()->resetDamageTile();
    // The ids are read while the entities still exist. After the clean-up the pointers in lost may
    // be dangling, so the lookups go by id.
    const uint64_t warpId = lost.warp->getId(), filledId = lost.filled->getId();
    t = p.start("clean");
    p.layer->cleanupDataModel();
    p.end(t);
    ASSERT_EQ(p.blend().size(), 1);
    EXPECT_EQ(p.blend()[0], kept.filled);
    EXPECT_EQ(p.layer->getEntity(epKernel::EntityKey(warpId)), nullptr);
    EXPECT_EQ(p.layer->getEntity(epKernel::EntityKey(filledId)), nullptr);
    const ilTileManager& damage = p.layer->getRasterizedImg()->getExpandedDamageTile();
    // The removed fill's pixel must be repainted, while the pixel of the fill that stays must not
    // be: damage is limited to where the lost fill was.
    EXPECT_TRUE(damage.isIncluded(30, 20));
    EXPECT_FALSE(damage.isIncluded(2, 2));
    // Undo gives the fill back.
    ASSERT_TRUE(p.undo());
    // The fill is back in the blend although its mask still has no region, since the "lose" step
    // stays applied.
    EXPECT_EQ(p.blend().size(), 2);
}

TEST(FillCleanup, TheToolsCleanUpAVectorLayerThroughEitherEntry)
{
    using Entry = bool (*)(epIllustration::VectorLayer*);
    // The function has two overloads, one for a layer item and one for a group. The casts inside
    // the lambdas choose between them, so the same layer goes through both.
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
        // The root is a group but no vector layer, so the answer is false. The same holds for
        // null, where the cast is needed to choose an overload.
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
    // A plain region shares the base type with a fill region, so the test has to look at the
    // actual kind of the entity and not just at whether it is a region.
    EXPECT_FALSE(epIllustration::isVectorFillRegion(plain.get()));
    EXPECT_FALSE(epIllustration::isVectorFillRegion(f.mask));
    EXPECT_FALSE(epIllustration::isVectorFillRegion(nullptr));
}

// PIL's coverage of the pentagon below (tests/fill_mask_oracle.py).
static const int kPentagonInside[][3] = {{9, 10, 21}, {10, 10, 32}, {11, 10, 43}, {12, 10, 53}, {13, 10, 51},
    {14, 10, 50}, {15, 10, 49}, {16, 10, 48}, {17, 10, 47}, {18, 10, 46}, {19, 10, 44}, {20, 10, 43}, {21, 9, 42},
    {22, 9, 41}, {23, 9, 40}, {24, 9, 40}, {25, 9, 40}, {26, 9, 41}, {27, 9, 42}, {28, 9, 42}, {29, 9, 43}, {30, 9,
    43}, {31, 9, 44}, {32, 9, 45}, {33, 9, 45}, {34, 15, 46}, {35, 22, 47}, {36, 29, 47}, {37, 36, 48}, {38, 43,
    48}};
// Each entry is {x, y, coverage}, column first, unlike the inside table, whose entries start with
// the row. The entry {10, 8, 227} sets row 8, column 10 of the oracle to 255 - 227 = 28.
static const int kPentagonEdge[][3] = {{9, 8, 4}, {10, 8, 227}, {11, 8, 207}, {12, 8, 187}, {13, 8, 159}, {14,
    8, 135}, {15, 8, 116}, {16, 8, 96}, {17, 8, 64}, {18, 8, 44}, {19, 8, 24}, {9, 9, 32}, {21, 9, 227}, {22, 9,
    207}, {23, 9, 187}, {24, 9, 159}, {25, 9, 135}, {26, 9, 116}, {27, 9, 96}, {28, 9, 64}, {29, 9, 44}, {30, 9,
    24}, {9, 10, 48}, {32, 10, 227}, {33, 10, 207}, {34, 10, 187}, {35, 10, 159}, {36, 10, 135}, {37, 10, 116},
    {38, 10, 96}, {39, 10, 64}, {40, 10, 44}, {41, 10, 24}, {9, 11, 64}, {43, 11, 227}, {44, 11, 207}, {45, 11,
    187}, {46, 11, 159}, {47, 11, 135}, {48, 11, 116}, {49, 11, 96}, {50, 11, 64}, {51, 11, 44}, {52, 11, 24}, {9,
    12, 92}, {53, 12, 151}, {54, 12, 4}, {9, 13, 104}, {51, 13, 251}, {52, 13, 116}, {9, 14, 128}, {50, 14, 243},
    {51, 14, 80}, {9, 15, 147}, {49, 15, 231}, {50, 15, 52}, {9, 16, 159}, {48, 16, 211}, {49, 16, 28}, {9, 17,
    191}, {47, 17, 183}, {48, 17, 12}, {9, 18, 203}, {46, 18, 151}, {47, 18, 4}, {9, 19, 223}, {44, 19, 251}, {45,
    19, 116}, {9, 20, 247}, {43, 20, 243}, {44, 20, 80}, {8, 21, 4}, {42, 21, 231}, {43, 21, 52}, {8, 22, 32}, {41,
    22, 211}, {42, 22, 28}, {8, 23, 48}, {40, 23, 183}, {41, 23, 12}, {8, 24, 64}, {40, 24, 100}, {8, 25, 92}, {40,
    25, 239}, {41, 25, 20}, {8, 26, 104}, {41, 26, 163}, {8, 27, 128}, {42, 27, 68}, {8, 28, 147}, {42, 28, 219},
    {43, 28, 8}, {8, 29, 159}, {43, 29, 131}, {8, 30, 191}, {43, 30, 251}, {44, 30, 40}, {8, 31, 203}, {44, 31,
    195}, {8, 32, 223}, {45, 32, 100}, {8, 33, 247}, {45, 33, 239}, {46, 33, 20}, {8, 34, 36}, {9, 34, 72}, {10,
    34, 108}, {11, 34, 143}, {12, 34, 179}, {13, 34, 215}, {14, 34, 251}, {46, 34, 163}, {15, 35, 36}, {16, 35,
    72}, {17, 35, 108}, {18, 35, 143}, {19, 35, 179}, {20, 35, 215}, {21, 35, 251}, {47, 35, 68}, {22, 36, 36},
    {23, 36, 72}, {24, 36, 108}, {25, 36, 143}, {26, 36, 179}, {27, 36, 215}, {28, 36, 251}, {47, 36, 219}, {48,
    36, 8}, {29, 37, 36}, {30, 37, 72}, {31, 37, 108}, {32, 37, 143}, {33, 37, 179}, {34, 37, 215}, {35, 37, 251},
    {48, 37, 131}, {36, 38, 36}, {37, 38, 72}, {38, 38, 108}, {39, 38, 143}, {40, 38, 179}, {41, 38, 215}, {42, 38,
    251}, {48, 38, 251}, {49, 38, 40}, {43, 39, 36}, {44, 39, 72}, {45, 39, 108}, {46, 39, 143}, {47, 39, 179},
    {48, 39, 215}, {49, 39, 191}, {50, 40, 4}};

TEST(FillMaskPixels, ARegionOnTheLayerIsClearWherePILFillsItsOutline)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    VectorFillRegion* region = VectorFillRegion::create(p.layer.get(), 6).get();
    const double c[5][2] = {{10, 8}, {54, 12}, {40, 24}, {50, 40}, {8, 34}};
    // The index (k + 1) % 5 joins the last corner (8, 34) back to the first (10, 8), so the five
    // segments close the outline.
    for (int k = 0; k < 5; ++k)
        region->addToOuterBounds(vctest::segment(c[k][0], c[k][1], c[(k + 1) % 5][0], c[(k + 1) % 5][1]));
    auto* mask = epIllustration::VectorFillToMaskOperator::create(p.layer.get(), 6).get();
    mask->pushBackInput(names::roleVectorInputFillRegion(), region);
    Image* out = Image::create(p.layer.get(), 6).get();
    // The mask has one value per pixel. It is compared further down by the low byte of each pixel.
    out->setNumChannel(1);
    // Blank, it reads as all inside: only the operator makes the outside.
    const uint8_t blank = 0;
    out->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 1, &blank))), false);
    mask->setOutput(epDC::Role(names::roleVectorOutput(), 0, true), out);
    // These two roles live in epIllustration::names, while the alias names in this file means
    // vectorNames, so they are spelled out in full. Both bound points start at the origin and are
    // attached before the evaluation.
    for (const krString::ConstantCString* role :
         {&epIllustration::names::roleVectorOutputFillBoundLL(), &epIllustration::names::roleVectorOutputFillBoundUR()})
        mask->pushBackOutput(*role, epCommonModel::Point3d::create(krLinear::Point(0, 0, 0), p.layer.get(), 6).get());
    p.end(t);
    // Evaluated after the transaction has closed and the graph is complete. The pixels compared
    // below come from this call.
    p.layer->evaluate(p.layer->getEvaluationContext(nullptr, nullptr));
    ASSERT_EQ(p.layer->getFillMaskImage(region), out);

    // The oracle's mask: 255 less the coverage.
    int oracle[48][64];
    for (auto& row : oracle)
        for (int& v : row)
            v = 255;
    // Each entry is {y, first x, one past the last x}. For example {9, 10, 21} clears columns 10
    // to 20 of row 9; pixels in neither table keep the 255 that stands for outside.
    for (const auto& s : kPentagonInside)
        for (int x = s[1]; x < s[2]; ++x)
            oracle[s[0]][x] = 0;
    for (const auto& e : kPentagonEdge)
        oracle[e[1]][e[0]] = 255 - e[2];
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(out->getWQMImage(false).get());
    ASSERT_NE(pixels, nullptr);
    // Equal where the oracle is even over a pixel's neighbours; at an edge
    // within the range of those neighbours. The operator's tile holds the
    // whole outline; beyond it the image is not the operator's.
    const ilTile tile = mask->getMaskTiles().getUnionTile();
    int inside = 0, outside = 0, wrong = 0;
    // The outermost row and column on each side are skipped, because the neighbour loops reach one
    // pixel further and would leave the array. That leaves 62 by 46, or 2852 pixels.
    for (int y = 1; y < 47; ++y)
        for (int x = 1; x < 63; ++x) {
            // The range of the oracle over the 3 by 3 block around the pixel. Deep inside it is 0
            // to 0 and far outside 255 to 255, so the match must be exact there. At the left edge
            // pixel (9, 12) it is 0 to 255, so any value passes.
            int lo = 255, hi = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    lo = std::min(lo, oracle[y + dy][x + dx]);
                    hi = std::max(hi, oracle[y + dy][x + dx]);
                }
            if (!(x >= tile.x && x < tile.x + tile.nx && y >= tile.y && y < tile.y + tile.ny)) {
                // A pixel beyond the tile must have no coverage in its neighbourhood. If it has,
                // the tile has cut off part of the outline, and that counts as an error.
                wrong += lo != 255;
                continue;
            }
            const int got = static_cast<int>(pixels->GetPixel(x, y) & 0xFF);
            inside += hi == 0;
            outside += lo == 255;
            wrong += got < lo || got > hi;
        }
    EXPECT_EQ(wrong, 0);
    // The two lower limits keep the test from passing for want of pixels to compare exactly. Both
    // counts take in just the pixels within the operator's tile.
    EXPECT_GT(inside, 700) << inside;
    EXPECT_GT(outside, 900) << outside;
}

TEST(FillRemoval, AllFilledImagesGoAndAnEmptyLayerSaysSo)
{
    FillPage p;
    // With nothing to remove, the three removal entries answer false and need no transaction. The
    // cast on the next line selects the operator overload.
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
    // The regions outlive their fills: the pointers stay valid, and the lookup answers null
    // because the image is gone.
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
    // The second request must return the very same image, so the map is consulted before a texture
    // is made.
    EXPECT_EQ(p.layer->getTextureImageByPreset(preset.get()), first);
    EXPECT_STREQ(krString::IString(first->getName()).asUTF8(), "TextureInPresetTextureMap");
    const uint64_t firstId = first->getId();
    // Deletes the image without telling the map, which is left with an entry whose image no longer
    // exists. The next request has to notice that and not hand out the dead entry.
    epDC::DCGroup::deepEntityDelete(first);
    Image* second = p.layer->getTextureImageByPreset(preset.get());
    p.end(t);
    ASSERT_NE(second, nullptr);
    // Compared by id because a new image could be allocated at the deleted one's address, which
    // would make a pointer comparison unreliable.
    EXPECT_NE(second->getId(), firstId);
    // Unused textures leave the map; the next request makes a new one.
    p.layer->refreshPresetTextureImageMap();
    // False means there was no entry left to remove: no fill uses the texture, so the refresh
    // above had already dropped it.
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
    // The rectangle's corners as x, y pairs, going round the 64 by 48 page: (0, 0), (64, 0), (64,
    // 48), (0, 48).
    const float v[8] = {0, 0, 64, 0, 64, 48, 0, 48};
    for (int i = 0; i < 8; ++i)
        sample.p[i] = v[i];
    kr::Reference<epIllustration::WarpEngine> engine(new epIllustration::WarpEngine);
    // The sample rectangle has to be set before the next call, which builds the splines from it.
    engine->setSampleRect(sample);
    engine->initSplinesWithSampleRect(0, 0);
    t = p.start("start");
    epIllustration::TransformWarpOperator* op = p.layer->startTransformation(engine.get(), false);
    p.end(t);
    ASSERT_NE(op, nullptr);
    // Both regions are among the sources; only the anchored one has points.
    EXPECT_EQ(op->getNumInputs(names::roleWarpOriginalCurve()), 2);
    // A region without defining points has nothing to move, and that counts as success, not as
    // failure.
    EXPECT_TRUE(p.layer->warpRegion(engine.get(), bare.region));
    engine->update();
    engine->translate(4, 2);
    engine->update();
    EXPECT_NEAR(anchor->evalPoint()[0], 5.5, 1e-9);  // not before the bake
    t = p.start("bake");
    p.layer->bakeTransform();
    p.end(t);
    // The shift by (4, 2) takes the anchor from (5.5, 3.25) to (9.5, 5.25). The tolerance is wider
    // than for the untouched point because the value has passed through the warp's arithmetic.
    EXPECT_NEAR(anchor->evalPoint()[0], 9.5, 1e-3);
    EXPECT_NEAR(anchor->evalPoint()[1], 5.25, 1e-3);
    ASSERT_TRUE(p.undo());
    // The bake moves the existing point in place, so the same anchor object shows its old position
    // again after the undo.
    EXPECT_NEAR(anchor->evalPoint()[0], 5.5, 1e-9);
}
