// Vector layers with the real stroke rasteriser, simple blend and KCurve
// utilities: a registered stroke paints the layer, and cutting
// or copying a stroke's KCurve gives the pieces strokes of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using epIllustration::Image;
using epIllustration::KCurveUtil;
using epIllustration::RasterizeVectorStrokesOperator;
using epIllustration::VectorLayer;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;
using krLinear::Point2;

namespace connectedtest {

void registerTypes()
{
    static const bool done = [] {
        epKernel::AddIn* a = dmtest::addIn();
        vctest::registerStrokeTypes();
        epCommonModel::registerConstraintTypes(a);
        epCommonModel::registerKCurveTypes(a);
        VectorLayer::registerType(a);
        vctest::registerLayerOperatorTypes();
        return true;
    }();
    (void)done;
}

// 50 stamp points along the stroke at full pressure.
void addFullPressureStamps(VectorStrokeAttributeBase& a)
{
    for (int i = 0; i < 50; ++i) {
        epIllustration::StampPoint p;
        p.setParam(i / 49.0);
        p.setPressure(1.0);
        p.setSizeFactor(1.0);
        p.setIntensityFactor(1.0);
        a.getStampPoints().addStampPoint(p, false);
    }
}

// A hard round brush of radius 4 at full opacity.
class RoundAttribute : public epIllustration::CustomVectorStrokeAttribute {
public:
    kr::Reference<epIllustration::BrushParams> getBrushParams() override
    {
        kr::Reference<epIllustration::BrushParams> p = epIllustration::BrushParams::create();
        const double r[2] = {4.0, 4.0}, o[2] = {1.0, 1.0};
        p->setRadius(r);
        p->setOpacity(o);
        p->setSpacingBias(0.2);
        p->setBrushMode(epIllustration::BrushParams::eShapeAndTexture);
        return p;
    }
};

kr::Reference<VectorStrokeAttributeBase> roundAttribute()
{
    kr::Reference<RoundAttribute> a(new RoundAttribute());
    kr::Reference<epIllustration::CustomBrushAttribute> brush = epIllustration::CustomBrushAttribute::create(nullptr);
    brush->setRadiusRange(4.0, 4.0);
    brush->setOpacityRange(1.0, 1.0);
    a->setBrushAttribute(kr::Reference<epIllustration::BrushAttribute>(brush.get()));
    a->setColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    addFullPressureStamps(*a);
    return kr::Reference<VectorStrokeAttributeBase>(a.get());
}

struct Page : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    kr::Reference<VectorLayer> layer;
    Page()
    {
        registerTypes();
        epKernel::Transaction* t = start("set up");
        doc->setSize(128, 96);
        layer = VectorLayer::create(doc.get(), 1, 2);
        end(t);
    }
    // The layer's strokes, and how many of them its rasteriser reads.
    int strokes() const
    {
        kr::vector<epKernel::Entity*> all;
        return layer->getAllVectorStrokes(all);
    }
    int registered() const
    {
        epDC::DCOperator* r = layer->getRasterizeVectorStrokesOperator();
        return r ? r->getNumInputs(epIllustration::vectorNames::roleVectorInputStroke()) : 0;
    }
    RasterizeVectorStrokesOperator* rasterizer() const
    {
        return RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
            layer->getRasterizeVectorStrokesOperator());
    }
};

uint32_t alphaAt(Image* image, int x, int y)
{
    ilSmartImage* pixels = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
    return pixels ? pixels->GetPixel(x, y) >> 24 : 0u;
}

kr::vector<Point2> line(double x0, double x1, double y, int n)
{
    kr::vector<Point2> p;
    for (int i = 0; i < n; ++i)
        p.push_back(Point2(x0 + (x1 - x0) * i / (n - 1), y));
    return p;
}

}  // namespace connectedtest

using namespace connectedtest;

TEST(ConnectedVectorLayer, ARegisteredStrokePaintsWhereItRuns)
{
    Page d;
    epKernel::Transaction* t = d.start("draw");
    NurbsCurve* curve = NurbsCurve::create(vctest::segment(10, 40, 110, 40), d.layer.get(), 6).get();
    VectorStroke* stroke = d.layer->createVectorStroke(curve, roundAttribute(), false);
    ASSERT_NE(stroke, nullptr);
    Image* image = d.layer->registerStroke(stroke, true);
    d.end(t);
    ASSERT_NE(image, nullptr);
    RasterizeVectorStrokesOperator* r = d.rasterizer();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getOutputImage(), image);
    // The stroke's own services answer through the real stroke.
    EXPECT_EQ(epIllustration::vectorStrokeServices().findStroke(d.layer.get(), curve), stroke);
    // Painted along the stroke, nothing away from it.
    for (int x : {20, 60, 100})
        EXPECT_EQ(alphaAt(image, x, 40), 0xFFu) << x;
    EXPECT_EQ(alphaAt(image, 60, 10), 0u);
    EXPECT_EQ(alphaAt(image, 60, 80), 0u);
    // The layer's blend puts the stroke image on the layer's own image.
    ASSERT_NE(d.layer->getCurveBlendOp(), nullptr);
    ASSERT_TRUE(d.layer->getCurveBlendOp()->evaluate(nullptr));
    EXPECT_EQ(alphaAt(d.layer->getRasterizedImg(), 60, 40), 0xFFu);
    EXPECT_EQ(alphaAt(d.layer->getRasterizedImg(), 60, 10), 0u);
}

// A built-in brush whose one tip is a hard round shape of radius 4: pieces
// of a stroke must paint with it too.
kr::Reference<VectorStrokeAttributeBase> builtInRound()
{
    kr::Reference<epIllustration::BuiltInBrushDefinition> d = epIllustration::BuiltInBrushDefinition::create(nullptr, 2);
    d->setBrushType(2);
    d->setGuid("round-guid");
    d->getSizeRange()[0] = 0;
    d->getSizeRange()[1] = 8;
    for (double* c : {d->getRadiusMinCurve(), d->getRadiusMaxCurve()})
        std::fill(c, c + 3, 4.0);
    // Opacity curves are in percent.
    for (double* c : {d->getOpacityMinCurve(), d->getOpacityMaxCurve()})
        std::fill(c, c + 3, 100.0);
    kr::Reference<epIllustration::BrushTipDefinition> tip = epIllustration::BrushTipDefinition::create(nullptr, 2);
    tip->getRadiusMinMaxFactors()[0] = tip->getRadiusMinMaxFactors()[1] = 1;
    tip->getOpacityMinMaxFactors()[0] = tip->getOpacityMinMaxFactors()[1] = 1;
    tip->getBrushParams()->setSpacingBias(0.2);
    d->addTipDefn(tip.get());
    kr::Reference<epIllustration::BuiltInVectorStrokeAttribute> a =
        epIllustration::BuiltInVectorStrokeAttribute::create(nullptr, 2);
    a->setBrushDefn(kr::Reference<epIllustration::BrushDefinition>(d.get()));
    a->setTip(0);
    a->setSize(4);
    a->setColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    addFullPressureStamps(*a);
    return kr::Reference<VectorStrokeAttributeBase>(a.get());
}

TEST(ConnectedVectorLayer, CuttingAndCopyingAStrokesCurveMakeStrokes)
{
    Page d;
    epKernel::Transaction* t = d.start("draw");
    kr::Reference<VectorStrokeAttributeBase> attribute = builtInRound();
    KCurveOperator* op = KCurveUtil::createKCurveStroke(d.layer.get(), line(10, 110, 40, 40), attribute.get(), false);
    d.end(t);
    ASSERT_NE(op, nullptr);
    VectorStroke* original = d.layer->getVectorStroke(op->getFirstNurbs());
    ASSERT_NE(original, nullptr);
    kr::Reference<epIllustration::BrushParams> params = original->getStrokeAttribute()->getBrushParams();
    ASSERT_NE(params.get(), nullptr);
    EXPECT_EQ(params->radiusRange()[1], 4.0);
    EXPECT_NEAR(params->opacityRange()[1], 1.0, 1e-9);
    EXPECT_EQ(d.strokes(), 1);
    EXPECT_EQ(d.registered(), 1);

    t = d.start("cut");
    kr::vector<KCurveOperator*> inside, outside;
    const int result = KCurveUtil::cut(op, ilTile(40, 20, 30, 40), inside, outside);
    d.end(t);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(inside.size(), 1u);
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(d.strokes(), 3);
    EXPECT_EQ(d.registered(), 3);

    t = d.start("copy");
    KCurveOperator* copy = KCurveUtil::copyCurve(inside[0], d.layer.get());
    d.end(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(d.strokes(), 4);
    EXPECT_EQ(d.registered(), 4);
    // Every new piece, the copy too, carries a copy of the original's
    // attribute: the same kind, the same brush definition, its colour and
    // stamp points.
    for (KCurveOperator* piece : {inside[0], outside[1], copy}) {
        VectorStroke* s = d.layer->getVectorStroke(piece->getFirstNurbs());
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s, original);
        EXPECT_FALSE(s->isGuideCurve());
        kr::Reference<VectorStrokeAttributeBase> a = s->getStrokeAttribute();
        ASSERT_FALSE(a.isNull());
        EXPECT_NE(a.get(), original->getStrokeAttribute().get());
        ASSERT_NE(epIllustration::BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(a.get()), nullptr);
        ASSERT_NE(a->getBrushDefn(), nullptr);
        EXPECT_STREQ(a->getBrushDefn()->getGuid().asChar(), "round-guid");
        // One layer, one definition for the brush.
        EXPECT_EQ(a->getBrushDefn(), original->getStrokeAttribute()->getBrushDefn());
        EXPECT_NE(a->getBrushParams().get(), nullptr);
        EXPECT_EQ(a->getColor().r, 1.0f);
        EXPECT_GT(a->getStampPoints().getNumOfSPs(), 0);
    }
    // The curves are refitted first, as the layer's evaluation does; then
    // every piece paints where it runs: left of, inside and right of the box.
    kr::vector<KCurveOperator*> all;
    ASSERT_EQ(d.layer->getAllKOpers(all), 4);
    for (KCurveOperator* o : all)
        o->evaluate(nullptr);
    RasterizeVectorStrokesOperator* r = d.rasterizer();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->evaluate(nullptr));
    for (int x : {20, 55, 100})
        EXPECT_EQ(alphaAt(r->getOutputImage(), x, 40), 0xFFu) << x;
    EXPECT_EQ(alphaAt(r->getOutputImage(), 55, 60), 0u);
    EXPECT_EQ(alphaAt(r->getOutputImage(), 20, 60), 0u);

    t = d.start("copy to another layer");
    kr::Reference<VectorLayer> other = VectorLayer::create(d.doc.get(), 1, 2);
    KCurveOperator* moved = KCurveUtil::copyCurve(inside[0], other.get());
    d.end(t);
    ASSERT_NE(moved, nullptr);
    VectorStroke* ms = other->getVectorStroke(moved->getFirstNurbs());
    ASSERT_NE(ms, nullptr);
    kr::Reference<VectorStrokeAttributeBase> ma = ms->getStrokeAttribute();
    ASSERT_FALSE(ma.isNull());
    // A copy into another layer keeps the brush, with a definition of that
    // layer's own.
    ASSERT_NE(epIllustration::BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(ma.get()), nullptr);
    EXPECT_EQ(ma->getMembership(), other.get());
    ASSERT_NE(ma->getBrushDefn(), nullptr);
    EXPECT_EQ(ma->getBrushDefn()->getMembership(), other.get());
    EXPECT_STREQ(ma->getBrushDefn()->getGuid().asChar(), "round-guid");
    EXPECT_NE(ma->getBrushParams().get(), nullptr);
}

namespace connectedtest {

// The stroke image's pixels over the page, row by row.
std::vector<uint32_t> layerStrokePixels(Page& d)
{
    std::vector<uint32_t> out;
    RasterizeVectorStrokesOperator* r = d.rasterizer();
    Image* image = r ? r->getOutputImage() : nullptr;
    ilSmartImage* pixels = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            out.push_back(pixels ? pixels->GetPixel(x, y) : 0u);
    return out;
}

// A registered stroke of the brush from (x0, y) to (x1, y + rise), in the
// caller's step; null, with a failure, when the layer refused it.
VectorStroke* addStroke(Page& d, double x0, double y, double x1, double rise,
                        kr::Reference<VectorStrokeAttributeBase> attribute, NurbsCurve** curve = nullptr)
{
    NurbsCurve* c = NurbsCurve::create(vctest::segment(x0, y, x1, y + rise), d.layer.get(), 6).get();
    VectorStroke* s = d.layer->createVectorStroke(c, attribute, false);
    EXPECT_NE(d.layer->registerStroke(s, true), nullptr);
    if (curve)
        *curve = c;
    return s;
}

// What a repaint of the whole page gives.
std::vector<uint32_t> wholeRepaint(Page& d)
{
    RasterizeVectorStrokesOperator* r = d.rasterizer();
    r->getOutputImage()->addDamageTile(ilTileManager(ilTile(0, 0, 0, 128, 96, 1)));
    EXPECT_TRUE(r->evaluate(nullptr));
    return layerStrokePixels(d);
}

}  // namespace connectedtest

// Edits reach the rasteriser through the layer's own evaluation, which
// looks only at the strokes the graph says changed: a curve moved across
// others, a stroke hidden and shown, one added; each time what a whole
// repaint gives.
TEST(ConnectedVectorLayer, EditsThroughTheLayersEvaluationPaintWhatAWholeRepaintPaints)
{
    Page d;
    epKernel::Transaction* t = d.start("draw");
    std::vector<NurbsCurve*> curves;
    std::vector<VectorStroke*> strokes;
    for (int i = 0; i < 6; ++i) {
        NurbsCurve* c = nullptr;
        strokes.push_back(addStroke(d, 10, 15 + 12 * i, 118, 4, roundAttribute(), &c));
        curves.push_back(c);
    }
    d.end(t);
    d.layer->evaluate(nullptr);
    const std::vector<uint32_t> drawn = layerStrokePixels(d);
    EXPECT_EQ(drawn, wholeRepaint(d));

    const std::vector<std::function<void()>> edits = {
        [&] { curves[2]->replaceSpline(vctest::segment(60, 5, 70, 90)); },
        [&] { curves[2]->replaceSpline(vctest::segment(20, 90, 110, 8)); },
        [&] { strokes[4]->setStrokeVisibility(false); },
        [&] { strokes[4]->setStrokeVisibility(true); },
        [&] {
            NurbsCurve* c = NurbsCurve::create(vctest::segment(30, 10, 40, 85), d.layer.get(), 6).get();
            d.layer->registerStroke(d.layer->createVectorStroke(c, roundAttribute(), false), true);
        },
        [&] { curves[0]->replaceSpline(vctest::segment(10, 60, 118, 64)); },
    };
    std::vector<uint32_t> before = drawn;
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        t = d.start("edit");
        edits[i]();
        d.end(t);
        d.layer->evaluate(nullptr);
        const std::vector<uint32_t> got = layerStrokePixels(d);
        EXPECT_NE(got, before);
        EXPECT_EQ(got, wholeRepaint(d));
        before = got;
    }
}

namespace connectedtest {

// The stroke's stamp points as (param, size) pairs.
std::vector<std::pair<double, double>> stampsOf(VectorStroke* s)
{
    std::vector<std::pair<double, double>> out;
    VectorStrokeAttributeBase* a = s->getStrokeAttribute().get();
    for (int i = 0; a && i < a->getNumOfSPs(); ++i)
        out.emplace_back(a->getStampPoint(i).getParam(), a->getStampPoint(i).getSizeFactor());
    return out;
}

}  // namespace connectedtest

// A stroke changed earlier in the step that appends another, with no run of
// the layer's graph between them (a break keeps one piece and registers the
// others): the registration paints it too, inside the step, so the page
// equals a whole repaint and its undo gives the page back.
TEST(ConnectedVectorLayer, AStrokeChangedEarlierInTheStepOfAnAppendIsPaintedAndUndoneWithIt)
{
    struct Case {
        const char* name;
        bool moveCurve, freshAttribute;
    };
    const Case cases[] = {
        {"curve moved", true, false},
        {"attribute replaced", false, true},
        {"a break's kept piece", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page d;
        // Attributes outside the layer's tables: the kernel keeps only those
        // for an undo to bring back, so the test keeps these.
        std::vector<kr::Reference<VectorStrokeAttributeBase>> held;
        epKernel::Transaction* t = d.start("draw");
        std::vector<NurbsCurve*> curves;
        std::vector<VectorStroke*> strokes;
        for (int i = 0; i < 3; ++i) {
            NurbsCurve* curve = nullptr;
            held.push_back(roundAttribute());
            strokes.push_back(addStroke(d, 10, 20 + 25 * i, 118, 4, held.back(), &curve));
            curves.push_back(curve);
        }
        d.end(t);
        d.layer->evaluate(nullptr);
        const std::vector<uint32_t> first = layerStrokePixels(d);
        const auto firstStamps = stampsOf(strokes[1]);
        ASSERT_TRUE(strokes[1]->hasQuantized());

        t = d.start("edit and append");
        if (c.moveCurve)
            curves[1]->replaceSpline(vctest::segment(10, 45, 70, 60));
        if (c.freshAttribute) {
            held.push_back(roundAttribute());
            held.back()->useDefaultStampPoints();
            strokes[1]->setStrokeAttribute(held.back());
        }
        addStroke(d, 60, 5, 64, 85, roundAttribute());
        d.end(t);
        // Quantized within the step, not by a later paint outside it.
        EXPECT_TRUE(strokes[1]->hasQuantized());
        const std::vector<uint32_t> edited = layerStrokePixels(d);
        EXPECT_NE(edited, first);
        EXPECT_EQ(edited, wholeRepaint(d));

        ASSERT_TRUE(d.undo());
        d.layer->evaluate(nullptr);
        EXPECT_EQ(layerStrokePixels(d), first);
        EXPECT_EQ(stampsOf(strokes[1]), firstStamps);
        EXPECT_EQ(d.registered(), 3);
    }
}

// A stroke dragged across others, below some and above others, one move a
// step with the layer's evaluation after each: every move paints what a
// whole repaint paints, also once the strokes below it come from the image
// of them kept for the drag, and when the drag leaves the area it covers.
TEST(ConnectedVectorLayer, AStrokeDraggedAcrossOthersPaintsWhatAWholeRepaintPaintsAtEveryMove)
{
    auto build = [](Page& d, std::vector<NurbsCurve*>& curves) {
        epKernel::Transaction* t = d.start("draw");
        for (int i = 0; i < 7; ++i) {
            NurbsCurve* c = nullptr;
            addStroke(d, 8, 10 + 12 * i, 120, 6, roundAttribute(), &c);
            curves.push_back(c);
        }
        d.end(t);
        d.layer->evaluate(nullptr);
    };
    Page dragged, truth;
    std::vector<NurbsCurve*> a, b;
    build(dragged, a);
    build(truth, b);
    ASSERT_EQ(layerStrokePixels(dragged), layerStrokePixels(truth));
    // Stroke 3 of 7 turned upright and walked left to right, then far down.
    std::vector<std::pair<double, double>> moves;
    for (int i = 0; i < 10; ++i)
        moves.emplace_back(20.0 + 9.0 * i, 0.0);
    moves.emplace_back(100.0, 30.0);
    moves.emplace_back(30.0, 30.0);
    std::vector<uint32_t> before = layerStrokePixels(dragged);
    for (size_t i = 0; i < moves.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [x, dy] = moves[i];
        for (auto [d, curve] : {std::pair<Page*, NurbsCurve*>(&dragged, a[3]), std::pair<Page*, NurbsCurve*>(&truth, b[3])}) {
            epKernel::Transaction* t = d->start("move");
            curve->replaceSpline(vctest::segment(x, 4 + dy, x + 6, 60 + dy));
            d->end(t);
            d->layer->evaluate(nullptr);
        }
        const std::vector<uint32_t> got = layerStrokePixels(dragged);
        EXPECT_NE(got, before);
        EXPECT_EQ(got, wholeRepaint(truth));
        before = got;
    }
    // Undo of the last move gives the page of the move before it.
    const std::vector<uint32_t> last = layerStrokePixels(dragged);
    ASSERT_TRUE(dragged.undo());
    dragged.layer->evaluate(nullptr);
    ASSERT_TRUE(truth.undo());
    truth.layer->evaluate(nullptr);
    EXPECT_NE(layerStrokePixels(dragged), last);
    EXPECT_EQ(layerStrokePixels(dragged), wholeRepaint(truth));
}
