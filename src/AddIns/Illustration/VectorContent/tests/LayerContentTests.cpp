// A vector layer's content as a whole: the paste count, clearing all or
// inside the selection, moving everything into another vector layer (and
// merging vector layers through it), each as one undoable step.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epCommonModel::KCurveOperator;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::Image;
using epIllustration::VectorLayer;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;
namespace names = epIllustration::vectorNames;

namespace {

void registerContentTypes() { vctest::registerContentTypes(); }

// Gives 21 evenly spaced points on a horizontal line, both ends included. From 10 to 60 the step
// is 2.5. The constant y lets a test recognise a stroke later by the height of one vertex.
kr::vector<krLinear::Point2> line(double x0, double x1, double y)
{
    kr::vector<krLinear::Point2> points;
    for (int i = 0; i <= 20; ++i)
        points.push_back(krLinear::Point2(x0 + (x1 - x0) * i / 20.0, y));
    return points;
}

// A 128 by 96 page with one vector layer placed in the root group. shown is the instance in the
// layer stack and layer is the content behind it; merging works on the first, the other tests on
// the second.
struct ContentPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    VectorLayer* layer = nullptr;
    epKernel::Instance* shown = nullptr;
    ContentPage()
    {
        registerContentTypes();
        epKernel::Transaction* t = start("set up");
        doc->setSize(128, 96);
        shown = root->createVectorLayer(-1, 1);
        layer = VectorLayer::getVectorLayer(shown);
        end(t);
    }
    // Adds a layer to the document, so it has to be called inside an open transaction, as the
    // tests do.
    VectorLayer* another()
    {
        return VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
    }
    kr::Reference<VectorStrokeAttributeBase> attribute(VectorLayer* in, epIllustration::BrushDefinition* d)
    {
        kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(in, 3);
        // Without a definition the attribute keeps what it was created with. When one is given it
        // is set before the default stamp points are requested.
        if (d)
            a->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(d));
        a->useDefaultStampPoints();
        return kr::Reference<VectorStrokeAttributeBase>(a.get());
    }
    KCurveOperator* stroke(VectorLayer* in, double x0, double x1, double y, epIllustration::BrushDefinition* d = nullptr)
    {
        // The curve, its operator and the stroke all end up in the layer passed as in, and the
        // attribute must be created in that same layer.
        return epIllustration::KCurveUtil::createKCurveStroke(in, line(x0, x1, y), attribute(in, d).get(), false);
    }
    // Counts what the layer draws. Strokes share one input through the rasterizer, so this number
    // does not grow with each stroke.
    int blendInputs(VectorLayer* in) const { return in->getCurveBlendOp()->getNumInputs(names::roleBlendInput()); }
};

TEST(LayerPasteCount, EveryPasteCountsAndTheEntriesReadAndResetIt)
{
    ContentPage p;
    int count = -1;
    ASSERT_TRUE(epIllustration::vectorLayerPasteCount(p.layer, count));
    EXPECT_EQ(count, 0);
    epIllustration::ItemCopiedData nothing;
    epKernel::Transaction* t = p.start("paste");
    // Nothing was copied and the second call even has no layer to paste from, yet both calls
    // count. The counter follows the calls and not the entities that arrive.
    p.layer->onPasting(nothing, p.layer, {}, p.view.get());
    p.layer->onPasting(nothing, nullptr, {}, p.view.get());
    p.end(t);
    ASSERT_TRUE(epIllustration::vectorLayerPasteCount(p.layer, count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(epIllustration::vectorLayerResetPasteCount(p.layer));
    EXPECT_EQ(p.layer->getPasteCount(), 0u);
    // Other layers answer no.
    EXPECT_FALSE(epIllustration::vectorLayerPasteCount(nullptr, count));
}

TEST(LayerClear, AnEmptyLayerOrAnEmptySelectionChangesNothing)
{
    ContentPage p;
    epKernel::Transaction* t = p.start("clear empty");
    // A null image asks for the whole layer to be cleared. Having nothing to clear is still a
    // success.
    EXPECT_TRUE(p.layer->clear(kr::TempReference<ilWQMImage>()));
    p.end(t);
    EXPECT_EQ(p.blendInputs(p.layer), 0);

    t = p.start("stroke");
    p.stroke(p.layer, 10, 60, 20);
    p.end(t);
    const int before = p.layer->getNumKCurveOpers();
    const int inputs = p.blendInputs(p.layer);
    t = p.start("clear in nothing");
    // A non-null image asks for clearing inside the selection. Nothing has been selected on this
    // page, so the call succeeds and must leave the stroke, its operator and the blend as they
    // were.
    kr::TempReference<ilWQMImage> any(new ilSmartImage(NullMaskPixel));
    EXPECT_TRUE(p.layer->clear(any));
    p.end(t);
    EXPECT_EQ(p.layer->getNumKCurveOpers(), before);
    EXPECT_EQ(p.blendInputs(p.layer), inputs);
    EXPECT_TRUE(p.layer->hasVectorStroke());
}

TEST(LayerClear, ClearingEverythingRemovesStrokesFillsAndTheBlendAndUndoesAsOne)
{
    ContentPage p;
    epKernel::Transaction* t = p.start("content");
    p.stroke(p.layer, 10, 60, 20);
    p.stroke(p.layer, 10, 60, 40);
    // An image in the blend that belongs to no stroke. It shows that a full clear empties the
    // whole blend and not just the input the strokes are drawn through.
    kr::Reference<Image> extra = Image::create(p.layer, 6);
    p.layer->getCurveBlendOp()->pushBackInput(names::roleBlendInput(), extra.get());
    p.end(t);
    ASSERT_EQ(p.layer->getNumKCurveOpers(), 2);
    t = p.start("clear");
    EXPECT_TRUE(p.layer->clear(kr::TempReference<ilWQMImage>()));
    p.end(t);
    EXPECT_FALSE(p.layer->hasVectorStroke());
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 0);
    // The rasterizer goes together with the last stroke, so code that runs after a clear must
    // expect null here.
    EXPECT_EQ(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    EXPECT_EQ(p.blendInputs(p.layer), 0);
    // One undo brings back the strokes, their operators and the rasterizer together, which holds
    // only if the clear stays within the caller's transaction.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 2);
    kr::vector<epKernel::Entity*> strokes;
    EXPECT_EQ(p.layer->getAllVectorStrokes(strokes), 2);
    EXPECT_NE(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    ASSERT_TRUE(p.redo());
    EXPECT_FALSE(p.layer->hasVectorStroke());
}

TEST(LayerClear, ATextOnlyLayerEmptiesItsBlend)
{
    ContentPage p;
    epKernel::Transaction* t = p.start("text");
    kr::Reference<epIllustration::VectorText> text = epIllustration::VectorText::create(p.layer, 6);
    kr::Reference<Image> textImage = Image::create(p.layer, 6);
    // The image is put into the blend by hand and is not linked to the text item. The layer has no
    // strokes, so this covers a clear that has no stroke to start from.
    p.layer->getCurveBlendOp()->pushBackInput(names::roleBlendInput(), textImage.get());
    p.end(t);
    EXPECT_TRUE(p.layer->hasVectorText());
    t = p.start("clear");
    EXPECT_TRUE(p.layer->clear(kr::TempReference<ilWQMImage>()));
    p.end(t);
    EXPECT_EQ(p.blendInputs(p.layer), 0);
    // The text item stays; only its drawing leaves the layer.
    EXPECT_TRUE(p.layer->hasVectorText());
}

TEST(LayerClear, InsideTheSelectionOnlyThePartsOutsideStay)
{
    ContentPage p;
    epKernel::Transaction* t = p.start("strokes");
    p.stroke(p.layer, 10, 110, 20);  // crosses the selection
    p.stroke(p.layer, 30, 50, 60);   // wholly inside
    p.stroke(p.layer, 10, 110, 90);  // wholly outside
    p.end(t);
    epIllustration::MaskImage* mask = p.root->getMask();
    ASSERT_NE(mask, nullptr);
    t = p.start("select");
    // The selection is painted into the root group's mask. The image given to clear below is the
    // same kind as in the empty selection test, so the different result comes from this mask.
    vctest::selectCanvasRect(mask, 20, 10, 70, 70);
    p.end(t);
    t = p.start("clear inside");
    EXPECT_TRUE(p.layer->clear(kr::TempReference<ilWQMImage>(new ilSmartImage(NullMaskPixel))));
    p.end(t);
    kr::vector<KCurveOperator*> ops;
    p.layer->getAllKOpers(ops);
    // Two outside pieces of the crossing stroke and the outside stroke.
    double left = 1e9, right = -1e9;
    int at20 = 0, at60 = 0, at90 = 0;
    for (KCurveOperator* op : ops) {
        kr::vector<krLinear::Point2> v;
        op->getTess()->getVertices(v);
        if (v.empty())
            continue;
        // The strokes are horizontal, so one vertex is enough to sort a piece: below 30 it comes
        // from the stroke at 20, below 75 from the one at 60, otherwise from the one at 90.
        const double y = v.front()[1];
        (y < 30 ? at20 : y < 75 ? at60 : at90)++;
        if (y < 30)
            for (const krLinear::Point2& q : v) {
                if (q[0] > 21 && q[0] < 68)  // ends lie on the mask edge
                    ADD_FAILURE() << "a piece inside the selection stayed at x " << q[0];
                left = std::min(left, q[0]);
                right = std::max(right, q[0]);
            }
    }
    // The crossing stroke is cut into a left and a right piece, the inner stroke is gone and the
    // outer one is still whole.
    EXPECT_EQ(at20, 2);
    EXPECT_EQ(at60, 0);
    EXPECT_EQ(at90, 1);
    // The far ends of the two pieces must still be the original ends, 10 and 110: cutting may
    // shorten a stroke at the selection but not elsewhere.
    EXPECT_NEAR(left, 10, 1e-6);
    EXPECT_NEAR(right, 110, 1e-6);
}

TEST(LayerMove, ContentMovesAfterTheTargetsFillsAndSharesItsDefinitions)
{
    ContentPage p;
    epKernel::Transaction* t = p.start("layers");
    VectorLayer* target = p.another();
    auto definition = [](VectorLayer* layer) {
        kr::Reference<epIllustration::BuiltInBrushDefinition> d =
            epIllustration::BuiltInBrushDefinition::create(layer, 2);
        d->setBrushType(2);
        // Both layers get a definition with the same identifier. This is how the move finds that
        // the target already has the brush and can use its own copy.
        d->setGuid("shared-guid");
        vctest::addTwoTips(d.get());
        return d;
    };
    kr::Reference<epIllustration::BuiltInBrushDefinition> mine = definition(p.layer);
    kr::Reference<epIllustration::BuiltInBrushDefinition> theirs = definition(target);
    p.stroke(p.layer, 10, 60, 20, mine.get());
    p.stroke(p.layer, 10, 60, 40, mine.get());
    p.stroke(target, 10, 60, 60, theirs.get());
    // A fill image of the target's own, drawn below its strokes.
    kr::Reference<epIllustration::VectorFillRegion> region = epIllustration::VectorFillRegion::create(target, 6);
    p.end(t);
    const int targetInputs = p.blendInputs(target);

    t = p.start("move");
    // Two strokes come from the source and one is already in the target, so the checks below
    // expect three there and none here.
    ASSERT_TRUE(epIllustration::vectorLayerMoveToVectorLayer(p.layer, target));
    p.end(t);
    EXPECT_FALSE(p.layer->hasVectorStroke());
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 0);
    kr::vector<epKernel::Entity*> strokes;
    ASSERT_EQ(target->getAllVectorStrokes(strokes), 3);
    EXPECT_EQ(target->getNumKCurveOpers(), 3);
    for (epKernel::Entity* e : strokes) {
        VectorStroke* s = VectorStroke::getAsVectorStroke(e);
        ASSERT_NE(s->getNurbsCurve(), nullptr);
        // A stroke is spread over several entities. The curve and its operator must both change
        // layer, or the target would depend on parts owned by the source.
        EXPECT_EQ(s->getNurbsCurve()->getMembership(), target);
        EXPECT_EQ(target->getKCurveOper(s->getNurbsCurve())->getMembership(), target);
        EXPECT_EQ(s->getStrokeAttribute()->getBrushDefn(), theirs.get());
        // The way back from curve to stroke has to work in the target too, so its lookup must know
        // the curves that arrived.
        EXPECT_EQ(target->find(s->getNurbsCurve()), s);
    }
    // The strokes paint through the target's one rasterizer.
    EXPECT_EQ(target->getRasterizeVectorStrokesOperator()->getNumInputs(names::roleVectorInputStroke()), 3);
    // Unchanged, because the moved strokes join the rasterizer that already feeds the target's
    // blend and bring no input of their own.
    EXPECT_EQ(p.blendInputs(target), targetInputs);
    // The source's definition stays behind.
    EXPECT_EQ(mine->getMembership(), p.layer);
    EXPECT_EQ(region->getMembership(), target);

    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 2);
    EXPECT_EQ(target->getNumKCurveOpers(), 1);
    kr::vector<epKernel::Entity*> back;
    ASSERT_EQ(p.layer->getAllVectorStrokes(back), 2);
    // Undo must restore the references as well as the memberships: the strokes point to the
    // source's own definition again and not to the target's.
    EXPECT_EQ(VectorStroke::getAsVectorStroke(back[0])->getStrokeAttribute()->getBrushDefn(), mine.get());
}

TEST(LayerMove, MovedFillsKeepTheirOrderRightAfterTheTargetsFills)
{
    ContentPage p;
    epKernel::Transaction* t = p.start("layers");
    VectorLayer* target = p.another();
    p.stroke(target, 10, 60, 60);  // the target's stroke image comes first
    // Builds just enough of a fill for the layer to follow it from region to image by roles. The
    // entities are held by the layer passed in, which is why returning a bare pointer works.
    auto fill = [](VectorLayer* layer) {
        auto* region = epIllustration::VectorFillRegion::create(layer, 6).get();
        kr::Reference<Image> filled = Image::create(layer, 6);
        filled->setUniqueName(krString::IString("FilledImage", krString::UTF8Encoding));
        // The fill graph's last step alone: region -> mask op -> mask ->
        // warp -> image, built from blend operators standing in.
        epDC::DCOperator* mask = epIllustration::SimpleBlendOperator::create(layer, 6).get();
        mask->pushBackInput(names::roleVectorInputFillRegion(), region);
        kr::Reference<Image> maskImage = Image::create(layer, 6);
        mask->setOutput(epDC::Role(names::roleVectorOutput(), 0, true), maskImage.get());
        epDC::DCOperator* warp = epIllustration::SimpleBlendOperator::create(layer, 6).get();
        warp->pushBackInput(names::roleFillWarpTransientMask(), maskImage.get());
        warp->setOutput(epDC::Role(names::roleOutputImage(), 0, true), filled.get());
        layer->registerFilledImage(filled.get(), -1);
        return filled.get();
    };
    Image* theirs = fill(target);
    // The fill was appended behind the stroke image. Index 0 moves it in front, so the target's
    // blend is [fill, stroke image] before the move.
    target->registerFilledImage(theirs, 0);
    Image* first = fill(p.layer);
    Image* second = fill(p.layer);
    p.end(t);
    t = p.start("move");
    ASSERT_TRUE(p.layer->moveToVectorLayer(target));
    p.end(t);
    epDC::DCOperator* blend = target->getCurveBlendOp();
    auto at = [&](int i) { return blend->getInputEntity(epDC::Role(names::roleBlendInput(), i, true)); };
    // The source's fills must go in after the last fill, at 1 and 2, and not at the end, which
    // would draw them over the target's strokes. The stroke image is the fourth input.
    ASSERT_EQ(p.blendInputs(target), 4);
    EXPECT_EQ(at(0), theirs);
    EXPECT_EQ(at(1), first);
    EXPECT_EQ(at(2), second);
    // The image object itself has changed layer; the fill was not copied.
    EXPECT_EQ(first->getMembership(), target);
}

TEST(LayerMerge, MergingVectorLayersKeepsTheLastOneVisibleWithAllContent)
{
    ContentPage p;
    epKernel::Transaction* t = p.start("layers");
    epKernel::Instance* a = p.shown;
    epKernel::Instance* b = p.root->createVectorLayer(-1, 1);
    VectorLayer* last = VectorLayer::getVectorLayer(b);
    p.stroke(p.layer, 10, 60, 20);
    p.stroke(last, 10, 60, 40);
    // Hidden beforehand, so that the visible result below can come only from the merge.
    last->setVisibility(false);
    p.end(t);
    t = p.start("merge");
    epKernel::Instance* merged = p.root->mergeToVectorLayer({a, b}, true, nullptr);
    p.end(t);
    // The last instance in the list receives the content and is returned; no new layer is created
    // for the result.
    ASSERT_EQ(merged, b);
    EXPECT_TRUE(last->getVisibility());
    kr::vector<epKernel::Entity*> strokes;
    EXPECT_EQ(last->getAllVectorStrokes(strokes), 2);
    ASSERT_TRUE(p.undo());
    // The stroke taken from the other layer has gone back, which leaves this layer with the one it
    // started with.
    EXPECT_EQ(last->getAllVectorStrokes(strokes), 1);
}

}  // namespace
