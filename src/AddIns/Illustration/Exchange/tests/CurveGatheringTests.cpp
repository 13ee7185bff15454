// Gathering for export: the shapes recognised from a stroke's input polyline
// and curve, the colinear runs, and the walk over a real page.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/Exchange/CurveGathering.h"

using namespace epIllustration;
using krLinear::Normal;
using krLinear::Point;
using krLinear::Point2;
using V = ExportCurvesVisitor;

namespace {

constexpr double kGatherPi = 3.141592653589793;

kr::vector<Point2> arcPoints(double cx, double cy, double r, double from, double to, int n, double ratio = 1.0,
                             double tilt = 0.0)
{
    kr::vector<Point2> pts;
    for (int i = 0; i < n; ++i) {
        const double t = from + (to - from) * i / double(n - 1);
        const double x = r * std::cos(t), y = ratio * r * std::sin(t);
        pts.push_back(Point2(cx + x * std::cos(tilt) - y * std::sin(tilt), cy + x * std::sin(tilt) + y * std::cos(tilt)));
    }
    return pts;
}

krNUX::nuxCompactSpline splineOf(IAnalyticCurveData* d)
{
    krNUX::nuxCompactSpline s;
    EXPECT_TRUE(d->generateSpline(s));
    return s;
}

}  // namespace

TEST(CurveGathering, ColinearRunsAndTheirSegments)
{
    struct Case {
        kr::vector<Point2> pts;
        int start, last;
    } cases[] = {
        {{Point2(0, 0), Point2(1, 1), Point2(2, 2), Point2(3, 2)}, 0, 2},
        // Repeated points are passed over; a reversal along the line counts as colinear.
        {{Point2(0, 0), Point2(0, 0), Point2(2, 0), Point2(2, 0), Point2(1, 0), Point2(5, 0)}, 0, 5},
        {{Point2(0, 0), Point2(1, 0), Point2(1, 1), Point2(1, 3)}, 1, 3},
        {{Point2(0, 0), Point2(0, 0)}, 0, 1},
        {{Point2(0, 0), Point2(1, 0)}, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(V::getLastColinearPoint(c.pts, c.start), c.last) << c.pts.size();

    // Drawn leftwards, the segment still runs from the smaller x.
    kr::vector<Point2> left = {Point2(10, 5), Point2(7, 6), Point2(4, 7), Point2(1, 8)};
    Point2 a, b;
    V::getLineSegment(left, 0, 3, a, b);
    EXPECT_EQ(a, Point2(1, 8));
    EXPECT_EQ(b, Point2(10, 5));
    kr::vector<Point2> up = {Point2(5, 1), Point2(3, 0), Point2(1, -1)};
    V::getLineSegment(up, 0, 2, a, b);
    EXPECT_EQ(a, Point2(1, -1));
    EXPECT_EQ(b, Point2(5, 1));
}

TEST(CurveGathering, RecognisedShapes)
{
    // A straight stroke drawn leftwards: a line from the lower-x corner.
    kr::vector<Point2> left = {Point2(10, 5), Point2(7, 6), Point2(4, 7), Point2(1, 8)};
    kr::Reference<LineData> drawn = LineData::create(Point(10, 5, 0), Point(1, 8, 0));
    kr::Reference<IAnalyticCurveData> d = V::recogniseShape(left, splineOf(drawn.get()));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->getCurveType(), IAnalyticCurveData::eLine);
    auto* line = static_cast<LineData*>(d.get());
    EXPECT_EQ(line->startPoint(), Point(1, 8, 0));
    EXPECT_EQ(line->endPoint(), Point(10, 5, 0));

    // A closed circle whose ends meet exactly.
    kr::Reference<CircleData> circle = CircleData::create(Point(50, 40, 0), Normal(0, 0, 1), 20);
    krNUX::nuxCompactSpline closed = splineOf(circle.get());
    d = V::recogniseShape(arcPoints(50, 40, 20, 0, 2 * kGatherPi, 64), closed);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->getCurveType(), IAnalyticCurveData::eCircle);
    EXPECT_NEAR(static_cast<CircleData*>(d.get())->radius(), 20, 0.05);

    // An open arc drawn clockwise from 90 to 0 degrees: counter-clockwise from +x.
    kr::Reference<ArcData> quarter = ArcData::create(Point(50, 40, 0), Normal(0, 0, 1), 20, 0, kGatherPi / 2,
                                                     Point(70, 40, 0));
    krNUX::nuxCompactSpline cw = splineOf(quarter.get());
    krNUX::reverse(cw);
    d = V::recogniseShape(arcPoints(50, 40, 20, kGatherPi / 2, 0, 40), cw);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->getCurveType(), IAnalyticCurveData::eArc);
    auto* arc = static_cast<ArcData*>(d.get());
    EXPECT_NEAR(arc->startAngle(), 0, 1e-3);
    EXPECT_NEAR(arc->endAngle(), kGatherPi / 2, 1e-3);
    EXPECT_NEAR(arc->referencePoint()[0], arc->center()[0] + arc->radius(), 1e-12);

    // A closed ellipse spans 0 to 2pi, its major axis the longer one.
    kr::Reference<EllipseData> ell =
        EllipseData::create(Point(60, 50, 0), Normal(0, 0, 1), krLinear::Vector(0, 30, 0), 0.5, 0, 2 * kGatherPi);
    d = V::recogniseShape(arcPoints(60, 50, 30, 0, 2 * kGatherPi, 90, 0.5, kGatherPi / 2), splineOf(ell.get()));
    if (d && d->getCurveType() == IAnalyticCurveData::eEllipse) {
        auto* e = static_cast<EllipseData*>(d.get());
        EXPECT_NEAR(e->startAngle(), 0, 1e-12);
        EXPECT_NEAR(e->endAngle(), 2 * kGatherPi, 1e-12);
        EXPECT_NEAR(e->majorAxis().length(), 30, 0.3);
        EXPECT_NEAR(std::fabs(e->majorAxis()[1]), 30, 0.3);
        EXPECT_NEAR(e->radiusRatio(), 0.5, 0.02);
    } else {
        ADD_FAILURE() << "no ellipse recognised";
    }

    // A straight stretch as long as the fit tolerance: no shape.
    kr::vector<Point2> hook = {Point2(0, 0), Point2(10, 0), Point2(20, 0), Point2(30, 0), Point2(30, 10),
                               Point2(25, 18)};
    EXPECT_FALSE(V::recogniseShape(hook, splineOf(LineData::create(Point(0, 0, 0), Point(25, 18, 0)).get())));
    EXPECT_FALSE(V::recogniseShape({Point2(1, 1)}, closed));
}

TEST(CurveGathering, WalkOfARealPage)
{
    dmtest::PageDoc d;
    epKernel::Transaction* t = d.start("gather");
    d.root->createDefaultLayers(true, false);
    PageInfoList pages;
    EXPECT_EQ(gatherAllStrokeCurves(static_cast<epKernel::Group*>(nullptr), pages), -1);
    EXPECT_EQ(gatherSelectedLayers(nullptr, pages), -1);
    ASSERT_EQ(gatherAllStrokeCurves(d.root, pages), 1);
    EXPECT_EQ(pages[0]->getNativeObject(), static_cast<epKernel::TransactedObject*>(d.root));
    EXPECT_TRUE(pages[0]->isExport());
    // Paint layers are no vector layers: nothing of them is gathered.
    EXPECT_EQ(pages[0]->getLayerInfoNum(), 0);
    int w = -1, h = -1;
    pages[0]->getCanvasSize(w, h);
    EXPECT_EQ(w + h, 0);
    // The document form gathers nothing and empties the list.
    EXPECT_EQ(gatherAllStrokeCurves(static_cast<epKernel::Document*>(d.doc.get()), pages), 0);
    EXPECT_TRUE(pages.empty());
    // Nothing selected: nothing gathered.
    EXPECT_EQ(gatherSelectedStrokeCurves(d.doc.get(), d.view.get(), pages), 0);
    EXPECT_TRUE(pages.empty());
    d.end(t);
}
