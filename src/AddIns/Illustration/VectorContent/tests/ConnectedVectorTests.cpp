// Vector layers with the real stroke rasteriser, simple blend and KCurve
// utilities: a registered stroke paints the layer, and cutting
// or copying a stroke's KCurve gives the pieces strokes of their own.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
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
    for (int i = 0; i < 50; ++i) {
        epIllustration::StampPoint p;
        p.setParam(i / 49.0);
        p.setPressure(1.0);
        p.setSizeFactor(1.0);
        p.setIntensityFactor(1.0);
        a->getStampPoints().addStampPoint(p, false);
    }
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

TEST(ConnectedVectorLayer, CuttingAndCopyingAStrokesCurveMakeStrokes)
{
    Page d;
    epKernel::Transaction* t = d.start("draw");
    KCurveOperator* op = KCurveUtil::createKCurveStroke(d.layer.get(), line(10, 110, 40, 40),
                                                        roundAttribute().get(), false);
    d.end(t);
    ASSERT_NE(op, nullptr);
    VectorStroke* original = d.layer->getVectorStroke(op->getFirstNurbs());
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(d.strokes(), 1);
    EXPECT_EQ(d.registered(), 1);

    t = d.start("cut");
    kr::vector<KCurveOperator*> inside, outside;
    const int result = KCurveUtil::cut(op, ilTile(40, 20, 30, 40), inside, outside);
    d.end(t);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(inside.size(), 1u);
    ASSERT_EQ(outside.size(), 2u);
    for (KCurveOperator* piece : {inside[0], outside[1]}) {
        VectorStroke* s = d.layer->getVectorStroke(piece->getFirstNurbs());
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s, original);
        EXPECT_FALSE(s->isGuideCurve());
        // The piece's attribute is a copy of the original's.
        ASSERT_FALSE(s->getStrokeAttribute().isNull());
        EXPECT_NE(s->getStrokeAttribute().get(), original->getStrokeAttribute().get());
        EXPECT_EQ(s->getStrokeAttribute()->getColor().r, 1.0f);
        EXPECT_GT(s->getStrokeAttribute()->getStampPoints().getNumOfSPs(), 0);
    }
    EXPECT_EQ(d.strokes(), 3);
    EXPECT_EQ(d.registered(), 3);

    t = d.start("copy");
    KCurveOperator* copy = KCurveUtil::copyCurve(inside[0], d.layer.get());
    d.end(t);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(d.layer->getVectorStroke(copy->getFirstNurbs()), nullptr);
    EXPECT_EQ(d.strokes(), 4);
    EXPECT_EQ(d.registered(), 4);
    // The rasteriser paints the original's remaining piece. The copies'
    // attributes are plain custom ones without a brush definition of their
    // own, so they carry no brush to paint with here.
    // The curves are refitted first, as the layer's evaluation does.
    kr::vector<KCurveOperator*> all;
    ASSERT_EQ(d.layer->getAllKOpers(all), 4);
    for (KCurveOperator* o : all)
        o->evaluate(nullptr);
    RasterizeVectorStrokesOperator* r = d.rasterizer();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->evaluate(nullptr));
    EXPECT_EQ(alphaAt(r->getOutputImage(), 20, 40), 0xFFu);
    EXPECT_EQ(alphaAt(r->getOutputImage(), 20, 60), 0u);
}
