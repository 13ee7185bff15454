// Vector layers: a new layer's members, the stroke graph the first ordinary
// stroke builds, guide curves and their conversions, emptiness, attribute
// copies for a part of a stroke, strokes following their curves' deletion,
// the pin migration of older documents, visibility, and the entries other
// parts of the add-in call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/PagesAndComponents.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/DataModel/CloneContext.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epCommonModel::NurbsCurve;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::Image;
using epIllustration::StampPoint;
using epIllustration::VectorLayer;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;
namespace names = epIllustration::vectorNames;

namespace {

// Checks vector layers through their whole life: creation, strokes and guides, the operator graph
// that paints them, undo and redo, saving and reading back, and brush definitions. The function
// below registers the types once per process; LayerPage calls it, connects the stroke services and
// makes one layer in a new document. Strokes are made in a fixed order: curve, attribute unless it
// is a guide, createVectorStroke, then registerStroke, which wires ordinary strokes into the
// rasterizer. Edits sit between start and end, and each such pair is one step for undo.
void registerLayerTypes()
{
    static const bool done = [] {
        vctest::registerStrokeTypes();
        epCommonModel::registerConstraintTypes(dmtest::addIn());
        VectorLayer::registerType(dmtest::addIn());
        vctest::registerLayerOperatorTypes();
        return true;
    }();
    (void)done;
}

struct LayerPage : dmtest::PageDoc {
    // Members are destroyed in reverse order: the layer reference is released first, then the
    // earlier stroke services come back, and the PageDoc base goes last.
    vctest::ConnectedStrokes connected;
    kr::Reference<VectorLayer> layer;
    LayerPage()
    {
        registerLayerTypes();
        epKernel::Transaction* t = start("set up");
        doc->setSize(64, 48);
        // Made directly in the document, not through the root's createVectorLayer. Tests that need
        // an Instance, as for layer order or rasterizing, make a second layer through p.root.
        layer = VectorLayer::create(doc.get(), 1, 2);
        end(t);
    }
    NurbsCurve* curve(double x0, double y0, double x1, double y1)
    {
        return NurbsCurve::create(vctest::segment(x0, y0, x1, y1), layer.get(), 6).get();
    }
    // Takes a curve made beforehand, so a test can keep the curve and look its stroke up by it. A
    // guide gets a null attribute.
    VectorStroke* stroke(NurbsCurve* c, bool guide)
    {
        kr::Reference<VectorStrokeAttributeBase> a;
        if (!guide)
            a = kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(layer.get(), 3).get());
        VectorStroke* s = layer->createVectorStroke(c, a, guide);
        layer->registerStroke(s, false);
        return s;
    }
};

// The pointer comes out of a temporary reference, so it is good only as long as the image keeps
// those pixels. Ask again after an edit, as the tile test does.
ilSmartImage* pixelsOf(Image* image) { return ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()); }

TEST(VectorLayerEntity, NewLayerHasItsImageAndBlendButNoRasterizer)
{
    LayerPage p;
    ASSERT_FALSE(p.layer.isNull());
    EXPECT_TRUE(p.layer->isVectorLayer());
    EXPECT_EQ(VectorLayer::getAsVectorLayer(p.layer.get()), p.layer.get());
    EXPECT_STREQ(VectorLayer::type().getName().asChar(), "VectorLayer");
    EXPECT_STREQ(VectorLayer::type().getBaseType()->getName().asChar(), "ObjectLayer");
    ASSERT_NE(p.layer->getRasterizedImg(), nullptr);
    epDC::DCOperator* blend = p.layer->getCurveBlendOp();
    ASSERT_NE(blend, nullptr);
    // The blend is wired to the layer's image from the start, although it has no inputs yet.
    EXPECT_EQ(blend->getOutputEntity(epDC::Role(names::roleBlendOutput(), 0, true)), p.layer->getRasterizedImg());
    EXPECT_EQ(p.layer->getNumOfInputs(), 0);
    // Rasterizer and stroke image are made on demand: both lookups give null until an ordinary
    // stroke is registered.
    EXPECT_EQ(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    EXPECT_EQ(p.layer->getEntity(epKernel::EntityKey(names::strokeImageName())), nullptr);
    EXPECT_TRUE(p.layer->isEmpty());
    EXPECT_EQ(dmtest::utf8(p.layer->getDisplayBaseName()), "Vector");
    EXPECT_EQ(p.layer->getBrushDefinitionManager()->getGroup(), p.layer.get());

    // The creator's entry: a colour layer in no group.
    kr::Reference<epKernel::Entity> free = VectorLayer::createEntity(p.doc.get(), 2);
    VectorLayer* loose = VectorLayer::getAsVectorLayer(free.get());
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getMembership(), nullptr);
    EXPECT_EQ(loose->getChannelMode(), 1);
}

TEST(VectorLayerStrokes, FirstOrdinaryStrokeBuildsTheGraphAboveTheFills)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("strokes");
    // A fill image blended first.
    kr::Reference<Image> fill = Image::create(p.layer.get(), 6);
    fill->setName(krString::intern_dynamic(dmtest::wide("FilledImage")), -1);
    // Takes blend input 0 before a stroke exists, so the stroke image has to land at input 1,
    // after the fill.
    p.layer->getCurveBlendOp()->pushBackInput(names::roleBlendInput(), fill.get());

    VectorStroke* guide = p.stroke(p.curve(0, 0, 10, 0), true);
    // The helper has already registered this guide. Registering it again, or registering null,
    // returns no image and builds no rasterizer.
    EXPECT_EQ(p.layer->registerStroke(guide, true), nullptr);
    EXPECT_EQ(p.layer->registerStroke(nullptr, true), nullptr);
    EXPECT_EQ(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    EXPECT_TRUE(p.layer->isEmpty() == false);

    NurbsCurve* c1 = p.curve(5, 5, 20, 5);
    // Made without the helper, because the test needs the image that registerStroke returns for
    // the stroke that builds the graph.
    VectorStroke* s1 = p.layer->createVectorStroke(
        c1, kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(p.layer.get(), 3).get()),
        false);
    Image* image = p.layer->registerStroke(s1, true);
    p.end(t);
    ASSERT_NE(image, nullptr);
    epDC::DCOperator* rasterizer = p.layer->getRasterizeVectorStrokesOperator();
    ASSERT_NE(rasterizer, nullptr);
    EXPECT_EQ(image, p.layer->getEntity(epKernel::EntityKey(names::strokeImageName())));
    // The same image is the rasterizer's output and the blend's second input; that link carries
    // the painted strokes into the layer's image.
    EXPECT_EQ(rasterizer->getOutputEntity(epDC::Role(names::roleVectorOutputImage(), 0, true)), image);
    epDC::DCOperator* blend = p.layer->getCurveBlendOp();
    EXPECT_EQ(blend->getInputEntity(epDC::Role(names::roleBlendInput(), 0, true)), fill.get());
    EXPECT_EQ(blend->getInputEntity(epDC::Role(names::roleBlendInput(), 1, true)), image);
    EXPECT_EQ(p.layer->getNumOfInputs(), 2);
    // This is not a count of strokes: it is still 1 below, once a second ordinary stroke is
    // registered.
    EXPECT_EQ(p.layer->getNumOfStroke(), 1);
    EXPECT_EQ(p.layer->getMaxIndexForStroke(), 1);

    // Later strokes reuse the rasterizer and its image.
    t = p.start("second");
    VectorStroke* s2 = p.stroke(p.curve(5, 30, 20, 30), false);
    p.end(t);
    EXPECT_EQ(p.layer->getRasterizeVectorStrokesOperator(), rasterizer);
    // Each ordinary stroke takes two inputs, one for itself and one for its curve. The guide takes
    // neither, so three strokes give 2 and 2.
    EXPECT_EQ(rasterizer->getNumInputs(names::roleVectorInputStroke()), 2);
    EXPECT_EQ(rasterizer->getNumInputs(names::roleVectorInputCurve()), 2);
    EXPECT_EQ(p.layer->getNumOfStroke(), 1);

    kr::vector<epKernel::Entity*> all, guides;
    EXPECT_EQ(p.layer->getAllVectorStrokes(all), 3);
    // Put in beforehand to show that getAllGuideCurves appends: the entry stays at index 0, the
    // guide goes to index 1, and the returned 2 is the size of the whole vector.
    guides.push_back(s2);
    EXPECT_EQ(p.layer->getAllGuideCurves(guides), 2);
    EXPECT_EQ(guides[1], guide);
    EXPECT_TRUE(p.layer->hasGuideCurve());
    EXPECT_EQ(p.layer->find(c1), s1);
    EXPECT_EQ(p.layer->getVectorStroke(c1), s1);
    // A null curve is accepted by the lookup, which finds nothing, and by the attribute setter
    // below, which returns false.
    EXPECT_EQ(p.layer->find(nullptr), nullptr);
    EXPECT_EQ(p.layer->getVectorStrokeAttribute(c1).get(), s1->getStrokeAttribute().get());
    EXPECT_FALSE(p.layer->setVectorStrokeAttribute(nullptr, s1->getStrokeAttribute()));

    // Undo takes the whole graph back.
    ASSERT_TRUE(p.undo());
    // The first undo took back "second"; this one takes back "strokes", the step in which the
    // rasterizer was built.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    EXPECT_FALSE(p.layer->hasVectorStroke());
    ASSERT_TRUE(p.redo());
    EXPECT_NE(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
}

TEST(VectorLayerStrokes, TurningAStrokeIntoAGuideClearsExactlyItsTiles)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("strokes");
    VectorStroke* s = p.stroke(p.curve(10, 10, 20, 10), false);
    p.stroke(p.curve(10, 30, 20, 30), false);
    // Eleven stamp points at 0, 0.1 and so on to 1 along a curve 10 units long, so one for each
    // unit.
    for (int i = 0; i <= 10; ++i) {
        StampPoint sp;
        sp.setParam(i / 10.0);
        sp.setPressure(1.0);
        sp.setSizeFactor(1.0);
        s->getStrokeAttribute()->addStampPoint(sp);
    }
    p.end(t);
    Image* image = p.layer->getRasterizeVectorStrokesOperator()
                       ? Image::getAsImage(p.layer->getEntity(epKernel::EntityKey(names::strokeImageName())))
                       : nullptr;
    ASSERT_NE(image, nullptr);
    // What matters is that the value is not 0, since 0 is what a cleared pixel reads as below.
    const uint32_t ink = 0xFF0000FFu;
    ilSmartImage* pixels = pixelsOf(image);
    ASSERT_NE(pixels, nullptr);
    // Inks the whole 64 by 48 image by hand, so that each pixel the conversion clears stands out,
    // wherever it lies.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            pixels->SetPixelExp(x, y, ink);

    epDC::DCOperator* rasterizer = p.layer->getRasterizeVectorStrokesOperator();
    ASSERT_NE(rasterizer, nullptr);
    // The tiles the stroke paints: on its own curve, not on the other one.
    const auto* r = epIllustration::RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(rasterizer);
    ASSERT_NE(r, nullptr);
    // Taken while the stroke is still an input of the rasterizer, whose cache for the stroke goes
    // into the bound. The conversion below removes that input.
    const ilTileManager bound = epVectorLayerUtility::getStrokeBound(s, r->getVectorStrokeCache(s));
    // Tiles are half open: one with x 8 and nx 8 holds columns 8 to 15, and column 16 belongs to
    // the next.
    auto inBound = [&bound](int x, int y) {
        for (const ilTile& b : bound.getTiles())
            if (x >= b.x && x < b.x + b.nx && y >= b.y && y < b.y + b.ny)
                return true;
        return false;
    };
    // These two checks keep the comparison below meaningful. The curves lie 20 rows apart, and if
    // the bound reached row 30, ink lost from the other stroke would go unnoticed.
    ASSERT_TRUE(inBound(15, 10));
    ASSERT_FALSE(inBound(15, 30));

    t = p.start("guide");
    p.layer->convertOrdinaryCurveToGuideCurve(s);
    p.end(t);
    EXPECT_TRUE(s->isGuideCurve());
    // The stroke and its curve must leave together, so both input lists drop from 2 to 1.
    EXPECT_EQ(rasterizer->getNumInputs(names::roleVectorInputStroke()), 1);
    EXPECT_EQ(rasterizer->getNumInputs(names::roleVectorInputCurve()), 1);
    pixels = pixelsOf(image);
    // Those tiles are cleared; everything else keeps its ink.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(pixels->GetPixel(x, y) == 0, inBound(x, y)) << x << "," << y;

    t = p.start("ordinary");
    p.layer->convertGuideCurveToOrdinaryCurve(s);
    p.end(t);
    EXPECT_FALSE(s->isGuideCurve());
    EXPECT_TRUE(s->getStrokeVisibility());
    // The guide's tiles were cleared, so on its way back the stroke has to be marked for a full
    // repaint.
    EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyAll);
    EXPECT_EQ(rasterizer->getNumInputs(names::roleVectorInputStroke()), 2);
}

TEST(VectorLayerStrokes, DeletingACurveRemovesItsStrokeButNotDuringUndo)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("strokes");
    NurbsCurve* c = p.curve(10, 10, 20, 10);
    p.stroke(c, false);
    NurbsCurve* g = p.curve(0, 40, 60, 40);
    VectorStroke* guide = p.stroke(g, true);
    p.end(t);
    // The two curves answer differently: an ordinary curve may go once the entities depending on
    // it are gone, while a guide curve has to stay.
    EXPECT_FALSE(p.layer->wantKillThisEntityOnAllSuccessorsKilled(g));
    EXPECT_TRUE(p.layer->wantKillThisEntityOnAllSuccessorsKilled(c));

    t = p.start("delete");
    // Only the curve is removed by hand; the stroke is expected to follow.
    EXPECT_TRUE(p.layer->removeCurve(c));
    p.end(t);
    kr::vector<epKernel::Entity*> strokes;
    EXPECT_EQ(p.layer->getAllVectorStrokes(strokes), 1);
    EXPECT_EQ(strokes[0], guide);
    // The rasterizer outlives its last stroke and is left with no stroke inputs.
    EXPECT_EQ(p.layer->getRasterizeVectorStrokesOperator()->getNumInputs(names::roleVectorInputStroke()), 0);
    // Undo brings curve and stroke back from the records, not by a new
    // stroke; redo deletes them again without a second removal.
    ASSERT_TRUE(p.undo());
    // Two again, the guide and the restored stroke. The returned count is that of this call,
    // although the vector still holds the earlier result.
    EXPECT_EQ(p.layer->getAllVectorStrokes(strokes), 2);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.layer->getAllVectorStrokes(strokes), 1);
}

TEST(VectorLayerStrokes, AttributeCopiesForAPartOfAStroke)
{
    LayerPage p;
    kr::Reference<VectorStrokeAttributeBase> source(BuiltInVectorStrokeAttribute::create(p.layer.get(), 3).get());
    // Each point's values follow from its parameter t: pressure t / 2 and size factor 1 + t. The
    // point at 0.5 has pressure 0.25 and size 1.5, so a copied point shows where it came from.
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0})
        source->addStampPoint(StampPoint(t, t / 2, 1.0 + t, 1.0));
    // A null source gives a null reference, not an empty attribute.
    EXPECT_TRUE(p.layer->createVectorStrokeAttribute(kr::Reference<VectorStrokeAttributeBase>(), 0, 1).isNull());

    // Even the full range gives a new attribute that belongs to the layer, not the source itself.
    kr::Reference<VectorStrokeAttributeBase> whole = p.layer->createVectorStrokeAttribute(source, 0.0, 1.0);
    ASSERT_FALSE(whole.isNull());
    EXPECT_NE(whole.get(), source.get());
    EXPECT_EQ(whole->getMembership(), p.layer.get());
    EXPECT_EQ(whole->getNumOfSPs(), 5);

    // Both ends match stamp point 2: two points carrying its values.
    kr::Reference<VectorStrokeAttributeBase> one = p.layer->createVectorStrokeAttribute(source, 0.5, 0.505);
    // The end 0.505 is 0.005 away from the point at 0.5 and counts as that point. The copy still
    // gets two points, at 0 and 1, so that it spans the whole curve.
    ASSERT_EQ(one->getNumOfSPs(), 2);
    EXPECT_EQ(one->getStampPoint(0).getParam(), 0.0);
    EXPECT_EQ(one->getStampPoint(1).getParam(), 1.0);
    EXPECT_EQ(one->getStampPoint(1).getPressure(), 0.25);
    EXPECT_EQ(one->getStampPoint(0).getSizeFactor(), 1.5);

    kr::Reference<VectorStrokeAttributeBase> part = p.layer->createVectorStrokeAttribute(source, 0.25, 0.75);
    // Both ends hit stamp points, so the points at 0.25, 0.5 and 0.75 are copied. The middle one
    // moves to (0.5 - 0.25) / 0.5 = 0.5.
    ASSERT_EQ(part->getNumOfSPs(), 3);
    EXPECT_EQ(part->getStampPoint(1).getParam(), 0.5);
    EXPECT_EQ(part->getStampPoint(1).getPressure(), 0.25);
    EXPECT_EQ(part->getStampPoint(2).getPressure(), 0.375);

    // An end between stamp points: the points of the range only, spread
    // over [0, 1] by their parameters; none inside takes the one nearest
    // the middle at both ends.
    struct Case {
        double start, end;
        std::vector<std::pair<double, double>> expected;  // param, pressure
    };
    // From 0.1 to 0.75 the range is 0.65 long, so the point at 0.25 moves to 0.15 / 0.65, about
    // 0.23. The second row swaps the ends and expects the same. From 0.3 to 0.9 the points do not
    // reach 0 or 1 and none is added. Between 0.6 and 0.7 no point lies; the middle 0.65 is nearer
    // to 0.75 than to 0.5, so pressure 0.375 is used twice.
    const Case cases[] = {
        {0.1, 0.75, {{0.15 / 0.65, 0.125}, {0.4 / 0.65, 0.25}, {1.0, 0.375}}},
        {0.75, 0.1, {{0.15 / 0.65, 0.125}, {0.4 / 0.65, 0.25}, {1.0, 0.375}}},
        {0.3, 0.9, {{0.2 / 0.6, 0.25}, {0.45 / 0.6, 0.375}}},
        {0.6, 0.7, {{0.0, 0.375}, {1.0, 0.375}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        kr::Reference<VectorStrokeAttributeBase> cut = p.layer->createVectorStrokeAttribute(source, c.start, c.end);
        ASSERT_EQ(cut->getNumOfSPs(), int(c.expected.size()));
        for (size_t k = 0; k < c.expected.size(); ++k) {
            // Parameters are recalculated and need a tolerance; pressures are copied unchanged and
            // must match exactly.
            EXPECT_NEAR(cut->getStampPoint(int(k)).getParam(), c.expected[k].first, 1e-12);
            EXPECT_EQ(cut->getStampPoint(int(k)).getPressure(), c.expected[k].second);
        }
    }
    // Cutting parts must leave the source's own stamp points alone.
    EXPECT_EQ(source->getNumOfSPs(), 5);
}

TEST(VectorLayerEntity, OnlyStrokesAndTextsMakeTheLayerNonEmpty)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("fills");
    kr::Reference<Image> fill = Image::create(p.layer.get(), 6);
    fill->setName(krString::intern_dynamic(dmtest::wide("FilledImage")), -1);
    // A curve that no stroke draws. Like the fill image, it does not count as content.
    p.curve(0, 0, 5, 5);
    p.end(t);
    EXPECT_TRUE(p.layer->isEmpty());
    t = p.start("stroke");
    // A guide is enough to make the layer non-empty, although it is not painted through the
    // rasterizer.
    p.stroke(p.curve(1, 1, 5, 1), true);
    p.end(t);
    EXPECT_FALSE(p.layer->isEmpty());
}

TEST(VectorLayerMigration, PinInputsBecomeOutputsOnce)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("old");
    kr::Reference<epCommonModel::KCurveOperator> op = epCommonModel::KCurveOperator::create(p.layer.get(), 6);
    const krString::ConstantCString& pin = epCommonModel::KCurveOperator::s_rolePin;
    kr::Reference<epCommonModel::Point3d> a = epCommonModel::Point3d::create(krLinear::Point(1, 2, 0), p.layer.get(), 6);
    kr::Reference<epCommonModel::Point3d> b = epCommonModel::Point3d::create(krLinear::Point(3, 4, 0), p.layer.get(), 6);
    op->setInput(epDC::Role(pin, 0, true), a.get());
    // Slot 255 lies far from slot 0, so a move that renumbered the pins one after another would
    // show below.
    op->setInput(epDC::Role(pin, 255, true), b.get());
    p.end(t);

    // Without the flag of an older document nothing moves.
    p.layer->moveKCurvePins();
    EXPECT_EQ(op->getNumInputs(pin), 2);

    // Sets the flag by hand, as for an older document; the update after a restore then does the
    // move.
    p.layer->_io_setMoveKCurvePins();
    p.layer->doPostRestoreUpdate();
    EXPECT_EQ(op->getNumInputs(pin), 0);
    // The points keep their slot numbers when they change from inputs to outputs.
    EXPECT_EQ(op->getOutputEntity(epDC::Role(pin, 0, true)), a.get());
    EXPECT_EQ(op->getOutputEntity(epDC::Role(pin, 255, true)), b.get());
    // The flag is gone: a second pass finds nothing to do.
    op->setInput(epDC::Role(pin, 7, true), a.get());
    p.layer->doPostRestoreUpdate();
    // The new pin input is still there. Had the flag survived the first pass, this input would
    // have been moved too and the count would be 0.
    EXPECT_EQ(op->getNumInputs(pin), 1);
}

TEST(VectorLayerEntity, HiddenParentHidesTheCurves)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("strokes");
    NurbsCurve* c = p.curve(1, 1, 9, 1);
    VectorStroke* s = p.stroke(c, false);
    p.end(t);
    (void)s;
    t = p.start("hide");
    p.layer->setVisibility(false);
    p.end(t);
    // The curve was not changed itself: its visibility follows the layer that holds it.
    EXPECT_FALSE(c->isVisible());
    t = p.start("show");
    p.layer->setVisibility(true);
    p.end(t);
    EXPECT_TRUE(c->isVisible());
    t = p.start("lock");
    // With the lock set, hiding and showing the layer does not bring the curve back, unlike the
    // same two calls without it.
    p.layer->setLockState(true);
    p.layer->setVisibility(false);
    p.layer->setVisibility(true);
    p.end(t);
    EXPECT_FALSE(c->isVisible());
}

TEST(VectorLayerEntries, CallsFromOtherParts)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("entries");
    epKernel::Instance* shown = p.root->createVectorLayer(-1, 1);
    ASSERT_NE(shown, nullptr);
    VectorLayer* layer = VectorLayer::getVectorLayer(shown);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(epIllustration::vectorLayerBrushDefinitionManager(layer), layer->getBrushDefinitionManager());
    // The root is a layer group, not a vector layer, so the entry returns null.
    EXPECT_EQ(epIllustration::vectorLayerBrushDefinitionManager(p.root), nullptr);

    // A definition in the layer registers with its manager once.
    kr::Reference<epIllustration::BuiltInBrushDefinition> d = epIllustration::BuiltInBrushDefinition::create(nullptr, 2);
    d->setGuid("abc");
    // The GUID is set before the definition joins the layer, so joining is the moment the manager
    // learns of it. ADefinitionNamedAfterJoiningIsFoundAndShared covers the other order.
    layer->addEntity(kr::Reference<epKernel::Entity>(d.get()), true);
    EXPECT_EQ(layer->getBrushDefinitionManager()->findBrushDefn("abc"), d.get());
    EXPECT_EQ(layer->getBrushDefinitionManager()->size(), 1u);

    // Red, green and blue differ, so swapped channels would show in the checks on b and colour[1].
    const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    kr::vector<krLinear::Point2> polyline;
    // Eight samples at x = 2, 6 and so on to 2 + 4 * 7 = 30, which matches the ends of the segment
    // passed with them.
    for (int i = 0; i < 8; ++i)
        polyline.push_back(krLinear::Point2(2.0 + 4.0 * i, 7.0));
    epKernel::Entity* pen =
        epIllustration::vectorLayerCreatePenStroke(layer, vctest::segment(2, 7, 30, 7), polyline, colour);
    p.end(t);
    ASSERT_NE(pen, nullptr);
    VectorStroke* s = VectorStroke::getAsVectorStroke(pen);
    ASSERT_NE(s->getNurbsCurve(), nullptr);
    EXPECT_EQ(epIllustration::vectorLayerStrokeOfCurve(layer, s->getNurbsCurve()), pen);
    auto* a = dynamic_cast<BuiltInVectorStrokeAttribute*>(s->getStrokeAttribute().get());
    ASSERT_NE(a, nullptr);
    // These values were not passed in: they are what the entry itself gives a pen stroke.
    EXPECT_EQ(a->getTip(), 1);
    EXPECT_EQ(a->getSize(false), 2.0);
    EXPECT_EQ(a->getIntensity(false), 50.0);
    EXPECT_TRUE(a->getUseDefaultStampPoints());
    EXPECT_EQ(a->getColor().b, 1.0f);

    kr::vector<epKernel::Entity*> strokes;
    ASSERT_TRUE(epIllustration::vectorLayerAllStrokes(layer, strokes));
    EXPECT_EQ(strokes.size(), 1u);
    // A failed call for a group that is not a vector layer returns false, in contrast to a layer
    // with no strokes.
    EXPECT_FALSE(epIllustration::vectorLayerAllStrokes(p.root, strokes));
    epIllustration::VectorStrokeFacts facts;
    ASSERT_TRUE(epIllustration::vectorStrokeFacts(layer, pen, facts));
    EXPECT_EQ(facts.curve, s->getNurbsCurve());
    EXPECT_TRUE(facts.hasPolyline);
    EXPECT_EQ(facts.polyline.size(), polyline.size());
    EXPECT_TRUE(facts.hasAttribute);
    EXPECT_EQ(facts.colour[1], 0.5f);
    // The pen stroke belongs to the layer made in this test, not to the fixture's layer, so its
    // facts are refused.
    EXPECT_FALSE(epIllustration::vectorStrokeFacts(p.layer.get(), pen, facts));

    // A pencil stroke of a pen file: the file's samples as stamp points.
    kr::vector<krLinear::Point2> points;
    for (int i = 0; i < 6; ++i)
        points.push_back(krLinear::Point2(3.0 + 5.0 * i, 20.0 + (i % 2)));
    t = p.start("pencil");
    // Three samples with pressures that rise and then fall, so a reversed or shifted order would
    // show. Their number differs from the six points of the path.
    EXPECT_TRUE(epIllustration::vectorLayerAddPencilStroke(shown, points, {0.0f, 0.5f, 1.0f}, {0.2f, 0.9f, 0.4f}));
    EXPECT_FALSE(epIllustration::vectorLayerAddPencilStroke(nullptr, points, {}, {}));
    p.end(t);
    ASSERT_TRUE(epIllustration::vectorLayerAllStrokes(layer, strokes));
    ASSERT_EQ(strokes.size(), 2u);
    // Picks the stroke that is not the pen, so the check does not depend on the order of the list.
    VectorStroke* pencil = VectorStroke::getAsVectorStroke(strokes[0] == pen ? strokes[1] : strokes[0]);
    ASSERT_FALSE(pencil->getStrokeAttribute().isNull());
    EXPECT_FALSE(pencil->getStrokeAttribute()->getUseDefaultStampPoints());
    // Painting it quantized the file's three samples to 21 stamp points.
    ASSERT_EQ(pencil->getStrokeAttribute()->getNumOfSPs(), 21);
    EXPECT_TRUE(pencil->hasQuantized());
    // Points 0, 10 and 20 are the first, middle and last of the 21. They must carry the pressures
    // given at 0, 0.5 and 1, so the samples keep their places along the stroke.
    EXPECT_FLOAT_EQ(float(pencil->getStrokeAttribute()->getStampPoint(0).getPressure()), 0.2f);
    EXPECT_FLOAT_EQ(float(pencil->getStrokeAttribute()->getStampPoint(10).getPressure()), 0.9f);
    EXPECT_FLOAT_EQ(float(pencil->getStrokeAttribute()->getStampPoint(20).getPressure()), 0.4f);
}

}  // namespace

namespace {

TEST(VectorLayerStore, StrokesAndTheirGraphComeBackFromTheFile)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/vector.ils";
    {
        // Lives in its own scope, so this page is gone before the file is read and the results
        // cannot come from its live entities.
        LayerPage p;
        epKernel::Transaction* t = p.start("layer");
        epKernel::Instance* shown = p.root->createVectorLayer(-1, 1);
        VectorLayer* layer = VectorLayer::getVectorLayer(shown);
        ASSERT_NE(layer, nullptr);
        for (int i = 0; i < 3; ++i) {
            NurbsCurve* c = NurbsCurve::create(vctest::segment(2, 4.0 + 8 * i, 40, 4.0 + 8 * i), layer, 6).get();
            kr::Reference<VectorStrokeAttributeBase> a(BuiltInVectorStrokeAttribute::create(layer, 3).get());
            // Red changes with the stroke, while green is 0.5 for each, so the check after reading
            // needs no order.
            a->setColor(PaintColor(0.1f * float(i), 0.5f, 0.5f, 1.0f));
            a->useDefaultStampPoints();
            // The third stroke is a guide, here with an attribute, while the fixture's helper
            // passes null for guides.
            VectorStroke* s = layer->createVectorStroke(c, a, i == 2);
            layer->registerStroke(s, true);
        }
        p.end(t);
        p.doc->setFilename(dmtest::wide(path));
        // The document is marked as changed before saving, both for itself and for what it stores.
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
    }
    // The earlier page put the previous services back when its scope closed, so they have to be
    // connected again before the read.
    LayerPage standIns;  // the stroke services stay installed while reading
    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(dmtest::wide(path));
    ASSERT_FALSE(reader.isNull());
    epKernel::IPFReaderContext context(reader.get());
    // The context is set up before read is called, so that the reading runs as a normal load of a
    // file.
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    kr::vector<epKernel::Entity*> members;
    doc->getAllMembers(members);
    VectorLayer* layer = nullptr;
    for (epKernel::Entity* m : members)
        if (VectorLayer* v = VectorLayer::getAsVectorLayer(m)) {
            // The layer is loaded explicitly before its strokes are asked for.
            doc->load(v);
            layer = v;
        }
    ASSERT_NE(layer, nullptr);
    kr::vector<epKernel::Entity*> strokes, guides;
    EXPECT_EQ(layer->getAllVectorStrokes(strokes), 3);
    EXPECT_EQ(layer->getAllGuideCurves(guides), 1);
    epDC::DCOperator* rasterizer = layer->getRasterizeVectorStrokesOperator();
    ASSERT_NE(rasterizer, nullptr);
    // The wiring comes back as it was saved: two ordinary strokes as inputs, the guide left out.
    EXPECT_EQ(rasterizer->getNumInputs(names::roleVectorInputStroke()), 2);
    EXPECT_EQ(layer->getNumOfStroke(), 1);
    for (epKernel::Entity* e : strokes) {
        VectorStroke* s = VectorStroke::getAsVectorStroke(e);
        ASSERT_NE(s->getNurbsCurve(), nullptr);
        EXPECT_EQ(layer->find(s->getNurbsCurve()), s);
        // The quantized state is there after reading, but the stroke is also fully dirty, so it is
        // due to be painted again.
        EXPECT_TRUE(s->hasQuantized());
        EXPECT_EQ(s->getDirty(), VectorStroke::eDirtyAll);
        if (!s->isGuideCurve()) {
            ASSERT_FALSE(s->getStrokeAttribute().isNull());
            EXPECT_TRUE(s->getStrokeAttribute()->getUseDefaultStampPoints());
            EXPECT_EQ(s->getStrokeAttribute()->getColor().g, 0.5f);
        }
    }
}

}  // namespace

namespace {

TEST(VectorLayerDefinitions, CopiesReuseTheTargetLayersDefinitionOrCopyIt)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("layers");
    kr::Reference<VectorLayer> other = VectorLayer::create(p.doc.get(), 1, 2);
    kr::Reference<VectorLayer> empty = VectorLayer::create(p.doc.get(), 1, 2);
    // Gives a layer its own definition with a fixed GUID. Two layers then hold distinct objects
    // that share one GUID, which is what lets a copy find its match.
    auto definition = [](VectorLayer* layer) {
        kr::Reference<epIllustration::BuiltInBrushDefinition> d = epIllustration::BuiltInBrushDefinition::create(nullptr, 2);
        d->setGuid("same-guid");
        d->setBrushType(2);
        layer->addEntity(kr::Reference<epKernel::Entity>(d.get()), true);
        return d;
    };
    kr::Reference<epIllustration::BuiltInBrushDefinition> mine = definition(p.layer.get());
    kr::Reference<epIllustration::BuiltInBrushDefinition> theirs = definition(other.get());
    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(p.layer.get(), 3);
    a->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(mine.get()));

    // The target layer already has a definition with this GUID, so the copied attribute should
    // switch to that one instead of bringing another along.
    epKernel::CloneContext intoOther = epKernel::CloneContext::cloneEntity(a.get(), other.get());
    kr::Reference<epKernel::Entity> copy = a->clone(intoOther);
    // This target has no such definition, so the definition has to be copied together with the
    // attribute.
    epKernel::CloneContext intoEmpty = epKernel::CloneContext::cloneEntity(a.get(), empty.get());
    kr::Reference<epKernel::Entity> fresh = a->clone(intoEmpty);
    p.end(t);
    auto* shared = VectorStrokeAttributeBase::getAsVectorStrokeAttributeBase(copy.get());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getBrushDefn(), theirs.get());
    auto* copied = VectorStrokeAttributeBase::getAsVectorStrokeAttributeBase(fresh.get());
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied->getBrushDefn(), nullptr);
    // A new object with the same GUID. Keeping a pointer to the first layer's definition would tie
    // the copy to another layer.
    EXPECT_NE(copied->getBrushDefn(), mine.get());
    EXPECT_STREQ(copied->getBrushDefn()->getGuid().asChar(), "same-guid");

    // The undo records outlive the definitions and attributes they name.
    EXPECT_TRUE(p.undo());
}

}  // namespace

namespace {

TEST(VectorLayerEntries, NewPageWithAVectorLayerAndRasterizingOne)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("page");
    epKernel::Instance* made = epIllustration::createPage(p.root, nullptr, true, true);
    p.end(t);
    ASSERT_NE(made, nullptr);
    // createPage returns an Instance, and it must lead to a vector layer rather than to the page
    // or a paint layer.
    EXPECT_NE(VectorLayer::getVectorLayer(made), nullptr);

    t = p.start("layers");
    // The vector layer goes between two paint layers, so a result put at the top or bottom of the
    // stack would have a different order value.
    p.root->createPaintLayer(-1, 1);
    epKernel::Instance* shown = p.root->createVectorLayer(-1, 1);
    p.root->createPaintLayer(-1, 1);
    VectorLayer* v = VectorLayer::getVectorLayer(shown);
    v->setBlendMode(3);
    // Read before the conversion, so the paint layer can be held to the place the vector layer
    // had.
    const int order = p.root->getOrderValue(shown);
    p.end(t);
    t = p.start("rasterize");
    epKernel::Instance* paint = p.root->rasterizeLayer(shown, true);
    p.end(t);
    ASSERT_NE(paint, nullptr);
    epIllustration::PaintLayer* raster = epIllustration::PaintLayer::getPaintLayer(paint);
    ASSERT_NE(raster, nullptr);
    // The blend mode must move to the paint layer, or the page would look different after
    // rasterizing.
    EXPECT_EQ(raster->getBlendMode(), 3);
    EXPECT_EQ(p.root->getOrderValue(paint), order);
}

}  // namespace

namespace {

// Counts the brush definitions among the layer's members. The manager finds definitions by GUID,
// while this also shows a second copy with the same GUID.
int definitionsIn(VectorLayer* layer)
{
    kr::vector<epKernel::Entity*> all;
    layer->getAllMembers(all);
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](epKernel::Entity* e) {
        return epIllustration::BrushDefinition::getAsBrushDefinition(e) != nullptr;
    }));
}

TEST(VectorLayerDefinitions, ADefinitionNamedAfterJoiningIsFoundAndShared)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("definition");
    kr::Reference<epIllustration::BuiltInBrushDefinition> d =
        epIllustration::BuiltInBrushDefinition::create(p.layer.get(), 2);
    d->setBrushType(2);
    d->setGuid("named-late");
    kr::Reference<VectorStrokeAttributeBase> source(BuiltInVectorStrokeAttribute::create(p.layer.get(), 3).get());
    source->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(d.get()));
    source->addStampPoint(StampPoint(0, 1, 1, 1));
    source->addStampPoint(StampPoint(1, 1, 1, 1));
    // The piece is made in the layer that already holds the definition, so it has to share it: the
    // count of definitions stays at 1.
    kr::Reference<VectorStrokeAttributeBase> piece = p.layer->createVectorStrokeAttribute(source, 0.0, 0.5);
    p.end(t);
    EXPECT_EQ(p.layer->getBrushDefinitionManager()->findBrushDefn("named-late"), d.get());
    ASSERT_FALSE(piece.isNull());
    EXPECT_EQ(piece->getBrushDefn(), d.get());
    EXPECT_EQ(definitionsIn(p.layer.get()), 1);
    // The GUID a definition gave up no longer finds it.
    EXPECT_EQ(p.layer->getBrushDefinitionManager()->findBrushDefn(""), nullptr);
}

TEST(VectorLayerStrokes, StrokesComeInPaintingOrderGuidesLast)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("strokes");
    kr::vector<VectorStroke*> made;
    // Made first, yet expected last in the list: the order is painting order with guides at the
    // end, not order of creation.
    VectorStroke* guide = p.stroke(p.curve(0, 0, 5, 5), true);
    // Twelve strokes bring the index to 11; an order by text rather than by number would put 10
    // ahead of 2.
    for (int i = 0; i < 12; ++i)
        made.push_back(p.stroke(p.curve(i, 0, i + 10, 20), false));
    p.end(t);
    kr::vector<epKernel::Entity*> strokes;
    ASSERT_EQ(p.layer->getAllVectorStrokes(strokes), 13);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(strokes[i], made[i]) << i;
    EXPECT_EQ(strokes[12], guide);
    // Asking again gives the same order.
    kr::vector<epKernel::Entity*> again;
    p.layer->getAllVectorStrokes(again);
    EXPECT_TRUE(std::equal(strokes.begin(), strokes.end(), again.begin()));
}

// The list of strokes is kept between calls: every edit of the strokes,
// their curves or their painting order, undone and redone too, gives the
// list as it now stands and moves the layer's count of changes; a call
// with nothing changed walks no member.
TEST(VectorLayerStrokes, TheKeptListFollowsEveryEditAndAnUnchangedLayerIsNotWalked)
{
    LayerPage p;
    epKernel::Transaction* t = p.start("strokes");
    VectorStroke* a = p.stroke(p.curve(0, 0, 10, 10), false);
    VectorStroke* b = p.stroke(p.curve(0, 5, 10, 15), false);
    VectorStroke* g = p.stroke(p.curve(0, 20, 30, 20), true);
    p.end(t);
    // Filled by the first case below. The lambdas capture it by reference and read it when they
    // are called.
    VectorStroke* c = nullptr;
    using List = std::vector<epKernel::Entity*>;
    auto listed = [&p] {
        kr::vector<epKernel::Entity*> strokes;
        p.layer->getAllVectorStrokes(strokes);
        return List(strokes.begin(), strokes.end());
    };
    auto guides = [&p] {
        kr::vector<epKernel::Entity*> out;
        p.layer->getAllGuideCurves(out);
        return List(out.begin(), out.end());
    };
    // Wraps an edit in one transaction, so that a single undo or redo in the table covers exactly
    // that edit.
    auto step = [&p](const char* name, auto edit) {
        epKernel::Transaction* s = p.start(name);
        edit();
        p.end(s);
    };
    struct Case {
        // Used for the trace alone, so a failure names the edit that caused it.
        const char* what;
        std::function<void()> edit;
        // Functions rather than finished lists, because c is still null while the table is built.
        std::function<List()> strokes, guides;
    };
    // The cases run in order, and each starts from the state the one before left, so a row cannot
    // be moved or dropped alone. Made a guide, a goes from the front to behind c: {a, c, g}
    // becomes {c, a, g}. Made a stroke, g stays last, now as the newest ordinary stroke, and the
    // guide list becomes empty.
    const Case cases[] = {
        {"a stroke added", [&] { step("add", [&] { c = p.stroke(p.curve(5, 0, 5, 30), false); }); },
         [&] { return List{a, b, c, g}; }, [&] { return List{g}; }},
        {"a stroke removed", [&] { step("remove", [&] { p.layer->removeVectorStroke(b); }); },
         [&] { return List{a, c, g}; }, [&] { return List{g}; }},
        {"the removal undone", [&] { ASSERT_TRUE(p.undo()); }, [&] { return List{a, b, c, g}; },
         [&] { return List{g}; }},
        {"the removal redone", [&] { ASSERT_TRUE(p.redo()); }, [&] { return List{a, c, g}; },
         [&] { return List{g}; }},
        {"a stroke made a guide", [&] { step("guide", [&] { p.layer->convertOrdinaryCurveToGuideCurve(a); }); },
         [&] { return List{c, a, g}; }, [&] { return List{a, g}; }},
        {"that undone", [&] { ASSERT_TRUE(p.undo()); }, [&] { return List{a, c, g}; }, [&] { return List{g}; }},
        {"a guide made a stroke", [&] { step("stroke", [&] { p.layer->convertGuideCurveToOrdinaryCurve(g); }); },
         [&] { return List{a, c, g}; }, [&] { return List{}; }},
        {"that undone", [&] { ASSERT_TRUE(p.undo()); }, [&] { return List{a, c, g}; }, [&] { return List{g}; }},
        {"that redone", [&] { ASSERT_TRUE(p.redo()); }, [&] { return List{a, c, g}; }, [&] { return List{}; }},
    };
    EXPECT_EQ(listed(), (List{a, b, g}));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Taken before the edit. The test asks only that the count differs afterwards, not by how
        // much.
        const uint64_t before = p.layer->strokeChanges();
        k.edit();
        EXPECT_NE(p.layer->strokeChanges(), before);
        EXPECT_EQ(listed(), k.strokes());
        EXPECT_EQ(guides(), k.guides());
        // Sampled after the lists were asked for once, since that first call after an edit may
        // walk the members. The repeated calls below must then be answered from the kept list.
        const uint64_t walks = VectorLayer::strokeWalks(), now = p.layer->strokeChanges();
        EXPECT_EQ(listed(), k.strokes());
        EXPECT_EQ(guides(), k.guides());
        // This question has to be answered without a walk as well.
        EXPECT_TRUE(p.layer->hasVectorStroke());
        EXPECT_EQ(VectorLayer::strokeWalks(), walks) << "a layer left as it was walked its members again";
        EXPECT_EQ(p.layer->strokeChanges(), now);
    }

    // A curve's new shape or flags change no list but move the count: what
    // is made of the curves is made again.
    for (const char* what : {"shape", "visibility", "selectability"}) {
        SCOPED_TRACE(what);
        const uint64_t before = p.layer->strokeChanges();
        // The stroke c was added in the first case and is still in the layer after the last one.
        NurbsCurve* curve = c->getNurbsCurve();
        step(what, [&] {
            if (std::string(what) == "shape") {
                krLinear::AffineMatrix moved(1.0);
                // Moves the curve by (3, 2): the same curve and stroke in a new place, so the list
                // stays as it is.
                curve->transform(moved.translate(3, 2, 0));
            } else if (std::string(what) == "visibility") {
                // Flips the flag instead of setting a fixed value, so it is a real change whatever
                // the curve starts with.
                curve->setVisible(!curve->isVisible());
            } else {
                curve->setSelectable(!curve->isSelectable());
            }
        });
        EXPECT_NE(p.layer->strokeChanges(), before);
        // Taken after the edit, because undo has to move the count again: whoever noted this value
        // must see that the curve has changed since.
        const uint64_t done = p.layer->strokeChanges();
        ASSERT_TRUE(p.undo());
        EXPECT_NE(p.layer->strokeChanges(), done) << "undone";
    }
    // Two layers never share a count.
    LayerPage other;
    // The counts are compared across layers, so a value noted for one layer is not mistaken for
    // the state of the other.
    EXPECT_NE(other.layer->strokeChanges(), p.layer->strokeChanges());
}

}  // namespace
