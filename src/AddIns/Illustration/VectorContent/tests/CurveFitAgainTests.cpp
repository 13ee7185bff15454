// A layer evaluated again from scratch (as an export or a render does)
// leaves its fitted curves and its pixels as they were: fitting the same
// points again gives the curve the first fit gave, not a refit of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

using epCommonModel::KCurveOperator;
using epIllustration::VectorLayer;

namespace {

// The curve model's solvers fit the strokes' curves.
void fitAgainRegister()
{
    // The static initialiser runs once per process, so the registration and the solver start-up
    // happen for the first page only. Later calls find done already set and return.
    static const bool done = [] {
        vctest::registerContentTypes();
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        ::testing::internal::CaptureStdout();
        // Whatever the registration writes to standard output is captured and dropped, because the
        // captured string is not used. The capture has to be ended again, or the output of the
        // tests after it would be swallowed too.
        epCommonModel::registerCurveModelSolvers();
        ::testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)done;
}

// A hard round brush at full opacity and pressure along the stroke.
class FitAgainRound : public epIllustration::CustomVectorStrokeAttribute {
public:
    explicit FitAgainRound(double radius) : m_radius(radius)
    {
        kr::Reference<epIllustration::CustomBrushAttribute> brush = epIllustration::CustomBrushAttribute::create(nullptr);
        brush->setRadiusRange(radius, radius);
        brush->setOpacityRange(1.0, 1.0);
        setBrushAttribute(kr::Reference<epIllustration::BrushAttribute>(brush.get()));
        setColor(PaintColor(0.6f, 0.4f, 0.8f, 1.0f));
        // Dividing by 49 rather than 50 spreads the 50 stamp points over the whole stroke: the
        // parameters run 0, 1/49, 2/49 and so on, and the last one is exactly 1.
        for (int i = 0; i < 50; ++i) {
            epIllustration::StampPoint p;
            p.setParam(i / 49.0);
            p.setPressure(1.0);
            p.setSizeFactor(1.0);
            p.setIntensityFactor(1.0);
            getStampPoints().addStampPoint(p, false);
        }
    }
    kr::Reference<epIllustration::BrushParams> getBrushParams() override
    {
        kr::Reference<epIllustration::BrushParams> p = epIllustration::BrushParams::create();
        // Both ends of each range are equal, so the range itself leaves no room for the radius or
        // the opacity to vary. The radius must agree with the one given to the brush attribute in
        // the constructor, which is why both come from the same value.
        const double r[2] = {m_radius, m_radius}, o[2] = {1.0, 1.0};
        p->setRadius(r);
        p->setOpacity(o);
        p->setSpacingBias(0.2);
        p->setBrushMode(epIllustration::BrushParams::eShapeAndTexture);
        return p;
    }

private:
    double m_radius;
};

struct FitAgainPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    VectorLayer* layer = nullptr;
    FitAgainPage()
    {
        // This comes before the layer is created and before stroke() asks for a curve, since both
        // rely on the registered types and solvers.
        fitAgainRegister();
        epKernel::Transaction* t = start("set up");
        doc->setSize(96, 72);
        layer = VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
        end(t);
    }
    // The size is the full width of the stroke, and the brush takes half of it: 5.7 gives a radius
    // of 2.85. The transaction is ended before the layer is evaluated, so the evaluation sees the
    // finished step.
    KCurveOperator* stroke(const kr::vector<krLinear::Point2>& points, double size)
    {
        epKernel::Transaction* t = start("stroke");
        kr::Reference<FitAgainRound> a(new FitAgainRound(size / 2));
        KCurveOperator* op = epIllustration::KCurveUtil::createKCurveStroke(layer, points, a.get(), false);
        end(t);
        // What a step leaves: the layer evaluated as the page shows it.
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        return op;
    }
    // Copies the layer's 96 by 72 pixels, 6912 values, into a buffer that starts at zero. Without
    // a rasterized image the buffer stays all zero, which the test's check for a painted stroke
    // then catches.
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> out(96 * 72, 0);
        epIllustration::Image* image = layer->getRasterizedImg();
        kr::TempReference<ilWQMImage> w = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        if (w.get())
            w->getTile(0, 0, 96, 72, out.data());
        return out;
    }
};

// Flattens a spline into one list so that two fits can be compared with a single equality. An
// empty spline gives an empty list.
std::vector<double> fitAgainSplineData(const krNUX::nuxCompactSpline& s)
{
    if (!s.block || s.numSpans <= 0)
        return {};
    // The first term is the knot count of a B-spline and the second its control values. A cubic
    // with 4 spans and dimh 2 has 4 + 6 + 1 = 11 knots and 7 * 2 = 14 control values, so 25
    // doubles are copied.
    const size_t n = size_t(s.numSpans + 2 * s.degree + 1) + size_t(s.numSpans + s.degree) * size_t(s.dimh);
    return std::vector<double>(s.block, s.block + n);
}

kr::vector<krLinear::Point2> fitAgainPoints(const std::vector<double>& xy)
{
    kr::vector<krLinear::Point2> points;
    // The list holds x and y in turn. Testing i + 1 keeps the loop from reading past the end: an
    // odd last value is dropped, and an empty list gives no points.
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        points.push_back(krLinear::Point2(xy[i], xy[i + 1]));
    return points;
}

TEST(CurveFitAgain, AForcedEvaluationKeepsTheFittedCurveAndTheLayersPixels)
{
    struct Case {
        const char* name;
        std::vector<double> xy;
        double size;
    };
    const Case cases[] = {
        // A pen's doubling back: its first fit strays from the points more
        // than a refit's tolerance allows.
        {"doubling back",
         {37.13, 38.53, 39.08, 36.17, 41.02, 33.81, 42.97, 31.44, 44.92, 29.08, 46.87, 26.72, 48.82, 24.36, 47.08,
          23.35, 45.34, 22.35, 43.60, 21.35, 41.86, 20.35, 40.12, 19.35, 42.55, 21.04, 44.98, 22.73, 43.92, 25.19,
          42.87, 27.65, 41.81, 30.11, 40.76, 32.57, 39.70, 35.02, 38.65, 37.48, 37.60, 39.94, 36.54, 42.40, 35.49,
          44.86, 34.43, 47.32},
         5.7},
        {"zigzag", {10, 10, 20, 40, 30, 12, 40, 44, 50, 14, 60, 46, 70, 16, 80, 48}, 3.0},
        {"smooth arc", {10, 36, 20, 50, 35, 58, 50, 60, 65, 58, 80, 50, 88, 38}, 4.0},
    };
    for (const Case& c : cases) {
        // The trace adds the case's name to a failure message, since all cases share the same
        // checks.
        SCOPED_TRACE(c.name);
        // A new page for each case keeps one stroke's pixels and curves out of the next.
        FitAgainPage p;
        KCurveOperator* op = p.stroke(fitAgainPoints(c.xy), c.size);
        ASSERT_NE(op, nullptr);
        epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
        ASSERT_NE(curve, nullptr);
        ASSERT_TRUE(curve->isValid());
        // These are copies of the values, not references, so they still hold the first fit after
        // the evaluation below has worked on the same curve.
        const std::vector<double> fitted = fitAgainSplineData(curve->getSpline());
        const std::vector<uint32_t> drawn = p.pixels();
        ASSERT_NE(drawn, std::vector<uint32_t>(drawn.size(), 0u)) << "the stroke paints something";
        // Everything in the layer's graph evaluated again from scratch.
        p.layer->forceImmediateRender(false, true);
        // The comparison is exact, with no tolerance, because a refit that lands very close to the
        // first curve must fail as well.
        EXPECT_EQ(fitAgainSplineData(curve->getSpline()), fitted) << "the curve was fitted again";
        const std::vector<uint32_t> again = p.pixels();
        size_t differ = 0;
        // Each differing pixel adds one, so a failure reports how many changed instead of printing
        // two lists of 6912 values.
        for (size_t i = 0; i < drawn.size(); ++i)
            differ += drawn[i] != again[i];
        EXPECT_EQ(differ, 0u) << "pixels of the layer changed";
        // A second forced evaluation changes nothing either.
        p.layer->forceImmediateRender(false, true);
        // The comparison is again with the first fit and not with the result of the previous
        // evaluation, so a small drift per evaluation could not pass.
        EXPECT_EQ(fitAgainSplineData(curve->getSpline()), fitted);
    }
}

}  // namespace
