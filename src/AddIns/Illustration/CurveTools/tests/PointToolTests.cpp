// The point tool: a new tool's state, shape switches, the five shapes'
// curves against numpy (tests/shape_oracle.py prints the tables), the
// ellipse's axis constraint, deletion of every curve of a shape, brush
// settings reaching the shape's stroke, and undo of each placed point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/Illustration/CurveTools/KCurvePointContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"

using epIllustration::KCurvePointContext;
using epIllustration::VectorStroke;
using cttest::Point2;

namespace {

// Fixture with a started point tool on the page's layer. Its two signals are counted, so a test
// can tell one notification from two. The destructor ends the tool only while it is active, which
// lets a test end it early.
struct PointPage : cttest::VectorPage {
    kr::Reference<KCurvePointContext> tool;
    int pinSignals = 0;
    int undoSignals = 0;
    // Holds a pointer back to the page because the slots count there. The pointer is null until
    // the page's constructor sets it, so it has to be set before the signals are connected.
    struct Listener : krRTB::SignalClient {
        PointPage* page = nullptr;
        void pins() { ++page->pinSignals; }
        void undone() { ++page->undoSignals; }
    } listener;
    PointPage()
    {
        tool = KCurvePointContext::create(nullptr, layer);
        listener.page = this;
        tool->pinNumChangedSignal.connect(&listener, &Listener::pins);
        tool->undoRedoSignal.connect(&listener, &Listener::undone);
        EXPECT_TRUE(tool->start(view.get()));
    }
    ~PointPage()
    {
        if (tool->isActive())
            tool->end(false, false, false);
    }
    // Commits the change made since the last call as one undo step. The result 1 is the success
    // value these tests expect.
    void step() { EXPECT_EQ(tool->apply(krString::intern_dynamic(u"EditKCurve")), 1); }
    // Copies the tessellated vertices out, so the result can still be compared after the operator
    // changes.
    static kr::vector<Point2> tessOf(const epCommonModel::KCurveOperator* op)
    {
        kr::vector<Point2> v;
        op->getTess()->getVertices(v);
        return v;
    }
    // The tool holds the first curve apart from the others. Joining them in this order lets curve
    // i of a polyline or rectangle be checked against row i of its table. A shape without a first
    // curve adds no null entry.
    kr::vector<epCommonModel::KCurveOperator*> curves() const
    {
        kr::vector<epCommonModel::KCurveOperator*> out;
        if (tool->getOperator())
            out.append(tool->getOperator());
        for (epCommonModel::KCurveOperator* op : tool->getExtraOperators())
            out.append(op);
        return out;
    }
};

// Sums and two samples of a polyline, as the oracle prints them.
struct Table {
    // Vertex count, the sums of x and y, then vertex 1 and vertex n / 2. The sums catch a wrong
    // vertex anywhere, and the two samples catch wrong spacing or direction.
    int n;
    double sx, sy, x1, y1, xm, ym;
};

void expectTable(const kr::vector<Point2>& v, const Table& t, const char* what)
{
    // A failed ASSERT leaves only this helper, not the calling test. It has to come first, because
    // the lines below index vertex 1 and vertex n / 2.
    ASSERT_EQ(v.size(), t.n) << what;
    double sx = 0, sy = 0;
    for (const Point2& p : v) {
        sx += p[0];
        sy += p[1];
    }
    // The sums get a looser tolerance than the samples because rounding adds up over as many as
    // 512 vertices.
    EXPECT_NEAR(sx, t.sx, 1e-6) << what;
    EXPECT_NEAR(sy, t.sy, 1e-6) << what;
    EXPECT_NEAR(v[1][0], t.x1, 1e-9) << what;
    EXPECT_NEAR(v[1][1], t.y1, 1e-9) << what;
    EXPECT_NEAR(v[t.n / 2][0], t.xm, 1e-9) << what;
    EXPECT_NEAR(v[t.n / 2][1], t.ym, 1e-9) << what;
}

}  // namespace

TEST(PointTool, ANewToolIsAnEmptyFreeCurve)
{
    PointPage p;
    EXPECT_EQ(std::u16string(p.tool->getOperationName().asWChar()), u"KCurve Point mode");
    EXPECT_EQ(p.tool->getShapeType(), KCurvePointContext::eFreeCurve);
    EXPECT_TRUE(p.tool->getDefinitionPoints().empty());
    EXPECT_TRUE(p.tool->getEnableRasterize());
    EXPECT_FALSE(p.tool->isGuideCurveRendering());
    EXPECT_NE(p.tool->getFreeCurveImpl(), nullptr);
    // The accessors of the shapes that are not current give null, so callers must pick the
    // accessor that fits the current shape type.
    EXPECT_EQ(p.tool->getPolylineImpl(), nullptr);
    EXPECT_EQ(p.tool->getCircleImpl(), nullptr);
    EXPECT_EQ(p.tool->getEllipseImpl(), nullptr);
    EXPECT_EQ(p.tool->getRectangleImpl(), nullptr);
    // With nothing placed there is nothing to delete, and the call reports that by returning
    // false.
    EXPECT_FALSE(p.tool->deleteActiveEntity());
    p.tool->setShapeType(KCurvePointContext::eEllipse);
    // An ellipse answers to the circle accessor too. The centre and first radius point can
    // therefore be set through either one, which the switch test below relies on.
    EXPECT_NE(p.tool->getCircleImpl(), nullptr);
    EXPECT_NE(p.tool->getEllipseImpl(), nullptr);
}

TEST(PointTool, AShapeSwitchKeepsTheFirstPointAndSignalsOnce)
{
    PointPage p;
    p.tool->getFreeCurveImpl()->addPoint(Point2(10, 10));
    p.tool->getFreeCurveImpl()->addPoint(Point2(60, 40));
    p.tool->getFreeCurveImpl()->addPoint(Point2(110, 10));
    // Read after the points are placed, so that only signals sent by the switches are counted
    // below.
    const int before = p.pinSignals;
    p.tool->setShapeType(KCurvePointContext::ePolyline);
    // Going from three points to one is a single change of the pin count, so one signal is sent
    // although two points go.
    EXPECT_EQ(p.pinSignals, before + 1);
    ASSERT_EQ(p.tool->getDefinitionPoints().size(), 1);
    EXPECT_EQ(p.tool->getDefinitionPoints()[0], Point2(10, 10));
    // Choosing the shape that is already current does nothing and stays silent.
    p.tool->setShapeType(KCurvePointContext::ePolyline);
    EXPECT_EQ(p.pinSignals, before + 1);
    p.tool->setShapeType(KCurvePointContext::eCircle);
    EXPECT_EQ(p.pinSignals, before + 1) << "one point stays without a signal";
    EXPECT_EQ(p.tool->getDefinitionPoints().size(), 1);
}

TEST(PointToolShapes, AFreeCurveOfTwoPointsHasTwoPinsAndAThirdAddsOne)
{
    PointPage p;
    p.tool->getFreeCurveImpl()->addPoint(Point2(20, 20));
    // One point is kept as a definition point, but a curve needs two.
    EXPECT_EQ(p.tool->getOperator(), nullptr);
    EXPECT_TRUE(p.tool->getFreeCurveImpl()->addPoint(Point2(220, 20)));
    epCommonModel::KCurveOperator* op = p.tool->getOperator();
    ASSERT_NE(op, nullptr);
    kr::map<int, epCommonModel::Point3d*> pins;
    op->getPins(pins);
    EXPECT_EQ(pins.size(), 2);
    ASSERT_NE(p.tool->getActiveVectorStroke(), nullptr);
    EXPECT_TRUE(p.tool->getActiveCurve()->isValid());
    EXPECT_TRUE(p.tool->getFreeCurveImpl()->addPoint(Point2(320, 120)));
    // The third point reshapes the existing curve instead of replacing it, so the operator pointer
    // stays valid.
    EXPECT_EQ(p.tool->getOperator(), op);
    pins.clear();
    op->getPins(pins);
    ASSERT_EQ(pins.size(), 3);
    // Pins are keyed by the index of the tessellation vertex they sit on, which is why the key can
    // be used to look up v.
    const kr::vector<Point2> v = PointPage::tessOf(op);
    // The middle pin sits on the re-spaced polyline next to the point.
    auto middle = std::next(pins.begin());
    // The vertices are evenly spaced again after the edit, so none need fall exactly on (220, 20).
    // The pin takes a nearby vertex, hence the tolerance of 2 units.
    EXPECT_LT(std::hypot(v[middle->first][0] - 220, v[middle->first][1] - 20), 2.0);
    EXPECT_GT(middle->first, 0);
    EXPECT_LT(middle->first, v.size() - 1);
    // Index 9 lies far beyond the three points, and the insertion is refused rather than clamped
    // to the end.
    EXPECT_FALSE(p.tool->getFreeCurveImpl()->insertPoint(Point2(0, 0), 9));
    EXPECT_TRUE(p.tool->getFreeCurveImpl()->insertPoint(Point2(120, 0), 1));
    EXPECT_EQ(p.tool->getDefinitionPoints()[1], Point2(120, 0));
}

TEST(PointToolShapes, FourPolylinePointsMakeThreeSegmentsAsTheOracleHasThem)
{
    PointPage p;
    p.tool->setShapeType(KCurvePointContext::ePolyline);
    for (const Point2& q : {Point2(0, 0), Point2(30, 0), Point2(30, 40), Point2(0, 40)})
        EXPECT_TRUE(p.tool->getPolylineImpl()->addPoint(q));
    const kr::vector<epCommonModel::KCurveOperator*> segments = p.curves();
    ASSERT_EQ(segments.size(), 3);
    // Vertices are evenly spaced with both ends included, so 128 of them leave 127 gaps. In the
    // first segment vertex 1 is at 30 / 127 = 0.2362, vertex 64 at 64 * 30 / 127 = 15.118, and the
    // x sum is 128 * 15 = 1920.
    const Table tables[] = {
        {128, 1919.999999999997, 0.0, 0.236220472441, 0.0, 15.118110236220, 0.0},
        {128, 3840.0, 2559.999999999996, 30.0, 0.314960629921, 30.0, 20.157480314961},
        {128, 1920.000000000003, 5120.0, 29.763779527559, 40.0, 14.881889763780, 40.0},
    };
    for (int i = 0; i < 3; ++i)
        expectTable(PointPage::tessOf(segments[i]), tables[i], "segment");
    EXPECT_EQ(p.strokes(), 3);
    // Taking the last point off deletes the third curve.
    EXPECT_TRUE(p.tool->getPolylineImpl()->removeIndexedPoint(3));
    // Index 3 is the last of four points. Three points remain, and they bound two segments.
    EXPECT_EQ(p.curves().size(), 2);
    EXPECT_EQ(p.strokes(), 2);
}

TEST(PointToolShapes, ACircleIsAClosedRingOf512PointsThatMovesWithItsCentre)
{
    PointPage p;
    p.tool->setShapeType(KCurvePointContext::eCircle);
    p.tool->getCircleImpl()->setCenter(Point2(50, 40));
    p.tool->getCircleImpl()->setRadiusPoint(Point2(75, 40));
    ASSERT_NE(p.tool->getOperator(), nullptr);
    const kr::vector<Point2> v = PointPage::tessOf(p.tool->getOperator());
    // The radius is 25 and the first vertex is repeated at the end, leaving 511 steps round the
    // ring. The repeat adds one radius to the x sum: 512 * 50 + 25 = 25625. Vertex 256 lies just
    // past the half turn, so its y is slightly below 40.
    expectTable(v, {512, 25625.000000000044, 20479.999999999931, 74.998110171136, 40.307388795717, 25.000472461680,
                    39.846302697498},
                "circle");
    // Compared exactly, because the ring has to close without even a rounding gap.
    EXPECT_EQ(v[0], v[511]);
    p.tool->getCircleImpl()->setCenter(Point2(55, 40));
    // Moving the centre by 5 carries the radius point from 75 to 80, so the radius stays 25.
    EXPECT_EQ(p.tool->getCircleImpl()->getRadiusPoint(), Point2(80, 40));
}

TEST(PointToolShapes, TheEllipsesSecondAxisStaysPerpendicular)
{
    PointPage p;
    p.tool->setShapeType(KCurvePointContext::eEllipse);
    auto* e = p.tool->getEllipseImpl();
    e->setCenter(Point2(100, 100));
    // A radius point only 1e-7 from the centre gives the axis no usable direction and is refused.
    EXPECT_FALSE(e->setRadiusPoint(Point2(100, 100.0000001)));
    EXPECT_TRUE(e->setRadiusPoint(Point2(110, 100)));
    // Until it is set, the second axis is half the first, turned a quarter: (10, 0) gives (0, 5),
    // hence (100, 105).
    EXPECT_EQ(e->getDefault2ndRadiusPoint(), Point2(100, 105));
    ASSERT_NE(p.tool->getOperator(), nullptr);
    kr::vector<Point2> v = PointPage::tessOf(p.tool->getOperator());
    ASSERT_GE(v.size(), 2);
    EXPECT_EQ(v[0], v[v.size() - 1]);
    EXPECT_TRUE(e->set2ndRadiusPoint(Point2(103, 107)));
    // Only the part perpendicular to the first axis is kept. The offset (3, 7) against an axis
    // along x becomes (0, 7).
    EXPECT_EQ(e->get2ndRadiusPoint(), Point2(100, 107));
    // A quarter turn of the first axis turns the second with it.
    EXPECT_TRUE(e->setRadiusPoint(Point2(100, 120)));
    // The second offset turns from (0, 7) to (-7, 0). Its length stays 7 although the first axis
    // grew from 10 to 20, so the two lengths are independent.
    EXPECT_NEAR(e->get2ndRadiusPoint()[0], 93, 1e-12);
    EXPECT_NEAR(e->get2ndRadiusPoint()[1], 100, 1e-12);
}

TEST(PointToolShapes, ARectangleHasItsFourSidesInOrderAsTheOracleHasThem)
{
    PointPage p;
    p.tool->setShapeType(KCurvePointContext::eRectangle);
    // The corners are given with the larger one first. The sides still start at the smallest x and
    // y and run (0, 0), (10, 0), (10, 20), (0, 20) and back, so the order of the corners must not
    // affect them.
    p.tool->getRectangleImpl()->setCorner1(Point2(10, 20));
    p.tool->getRectangleImpl()->setCorner2(Point2(0, 0));
    const kr::vector<epCommonModel::KCurveOperator*> sides = p.curves();
    ASSERT_EQ(sides.size(), 4);
    // Each side has 256 vertices and 255 gaps: vertex 1 of the first side is at 10 / 255 = 0.0392.
    // The last side runs downwards, so its vertex 1 is at 20 - 20 / 255 = 19.9216.
    const Table tables[] = {
        {256, 1279.999999999997, 0.0, 0.039215686275, 0.0, 5.019607843137, 0.0},
        {256, 2560.0, 2559.999999999993, 10.0, 0.078431372549, 10.0, 10.039215686274},
        {256, 1280.000000000004, 5120.0, 9.960784313725, 20.0, 4.980392156863, 20.0},
        {256, 0.0, 2560.000000000007, 0.0, 19.921568627451, 0.0, 9.960784313726},
    };
    for (int i = 0; i < 4; ++i)
        expectTable(PointPage::tessOf(sides[i]), tables[i], "side");
}

// Every switch between two shapes with a curve built keeps the curves it
// had and builds the new shape apart from them, without reading past the
// extra list.
TEST(PointToolShapes, EverySwitchBetweenTwoBuiltShapesStartsAfresh)
{
    // Indexed by shape type number, so the entries must follow the order of the enum. The polyline
    // counts two because build gives it three points, and the rectangle has four sides.
    const int expectedCurves[5] = {1, 2, 1, 1, 4};
    // Places what the shape still lacks; a switch leaves its first point.
    auto build = [](KCurvePointContext& t) {
        // Read before anything is placed, since the first added point would change the answer.
        const bool first = t.getDefinitionPoints().empty();
        switch (t.getShapeType()) {
        case KCurvePointContext::eFreeCurve:
            if (first)
                t.getFreeCurveImpl()->addPoint(Point2(150, 120));
            t.getFreeCurveImpl()->addPoint(Point2(190, 150));
            break;
        case KCurvePointContext::ePolyline:
            if (first)
                t.getPolylineImpl()->addPoint(Point2(150, 120));
            t.getPolylineImpl()->addPoint(Point2(190, 150));
            t.getPolylineImpl()->addPoint(Point2(230, 120));
            break;
        // Both shapes are built through the circle accessor, which leaves the ellipse with its
        // default second axis.
        case KCurvePointContext::eCircle:
        case KCurvePointContext::eEllipse:
            if (first)
                t.getCircleImpl()->setCenter(Point2(150, 120));
            t.getCircleImpl()->setRadiusPoint(Point2(190, 150));
            break;
        case KCurvePointContext::eRectangle:
            if (first)
                t.getRectangleImpl()->setCorner1(Point2(150, 120));
            t.getRectangleImpl()->setCorner2(Point2(190, 150));
            break;
        }
    };
    for (int from = 0; from < 5; ++from)
        for (int to = 0; to < 5; ++to) {
            if (from == to)
                continue;
            // A new page for each pair keeps the operator and stroke counts free of curves from
            // earlier pairs.
            PointPage p;
            p.tool->setShapeType(from);
            build(*p.tool);
            ASSERT_EQ(p.operators().size(), expectedCurves[from]) << from;
            p.tool->setShapeType(to);
            EXPECT_EQ(p.tool->getDefinitionPoints().size(), 1) << from << " to " << to;
            build(*p.tool);
            // The tool must list only the new shape's curves, while the page holds both sets. From
            // polyline to rectangle that is 4 in the tool and 2 + 4 = 6 on the page.
            EXPECT_EQ(p.curves().size(), expectedCurves[to]) << from << " to " << to;
            EXPECT_EQ(p.operators().size(), expectedCurves[from] + expectedCurves[to]) << from << " to " << to;
            EXPECT_EQ(p.strokes(), expectedCurves[from] + expectedCurves[to]) << from << " to " << to;
        }
}

TEST(PointTool, DeletingTheShapeTakesEveryCurveItBuilt)
{
    PointPage p;
    p.tool->setShapeType(KCurvePointContext::eRectangle);
    p.tool->getRectangleImpl()->setCorner1(Point2(10, 10));
    p.tool->getRectangleImpl()->setCorner2(Point2(60, 40));
    ASSERT_EQ(p.operators().size(), 4);
    // Unlike on an empty tool, the call returns true here, and it clears the definition points
    // along with the curves and strokes.
    EXPECT_TRUE(p.tool->deleteActiveEntity());
    EXPECT_TRUE(p.operators().empty());
    EXPECT_EQ(p.strokes(), 0);
    EXPECT_TRUE(p.tool->getDefinitionPoints().empty());
    EXPECT_EQ(p.tool->getOperator(), nullptr);
}

TEST(PointTool, GuideRenderingAndBrushSettingsReachTheShapesStroke)
{
    PointPage p;
    // Set before the points are placed, so that the stroke is created with a custom attribute and
    // has a minimum opacity to receive.
    p.tool->setCurrentBrush(krString::CString("CustomBrush"));
    p.tool->getFreeCurveImpl()->addPoint(Point2(20, 20));
    p.tool->getFreeCurveImpl()->addPoint(Point2(120, 60));
    VectorStroke* s = p.tool->getActiveVectorStroke();
    ASSERT_NE(s, nullptr);
    p.tool->setBrushMinOpacity(50);
    EXPECT_EQ(p.tool->getBrushMinOpacity(), 50);
    auto* custom = epIllustration::CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(
        s->getStrokeAttribute().get());
    ASSERT_NE(custom, nullptr);
    // The tool takes percent and the stroke stores a fraction: 50 becomes 0.5.
    EXPECT_DOUBLE_EQ(custom->getMinOpacity(), 0.5);
    p.tool->end(false, false, false);

    PointPage g;
    // Switched on before the second point creates the stroke, so the stroke starts out as a guide.
    // It is then hidden, and the layer gets no rasterize operator.
    g.tool->setGuideCurveRendering(true);
    g.tool->getFreeCurveImpl()->addPoint(Point2(20, 20));
    g.tool->getFreeCurveImpl()->addPoint(Point2(120, 60));
    VectorStroke* guide = g.tool->getActiveVectorStroke();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isGuideCurve());
    EXPECT_FALSE(guide->getStrokeVisibility());
    EXPECT_EQ(g.layer->getRasterizeVectorStrokesOperator(), nullptr);
}

TEST(PointToolEndToEnd, FourClicksMakeARectangleAndEachStepUndoes)
{
    PointPage p;
    const std::string empty = p.digest();
    p.tool->setShapeType(KCurvePointContext::eRectangle);
    p.tool->getRectangleImpl()->setCorner1(Point2(20, 20));
    // The first corner alone builds no curve, yet it is a step of its own. That is why four undos
    // are needed at the end.
    p.step();
    p.tool->getRectangleImpl()->setCorner2(Point2(80, 60));
    p.step();
    const std::string first = p.digest();
    p.tool->getRectangleImpl()->setCorner2(Point2(120, 90));
    p.step();
    p.tool->getRectangleImpl()->setCorner1(Point2(10, 10));
    p.step();
    const std::string last = p.digest();
    // Moving a corner reshapes the four sides already there, so the count does not grow with later
    // steps.
    EXPECT_EQ(p.operators().size(), 4);
    const int undone = p.undoSignals;
    // Takes back steps four and three, which leads to the page as it was after the second corner
    // was first placed.
    ASSERT_TRUE(p.tool->undo());
    ASSERT_TRUE(p.tool->undo());
    EXPECT_EQ(p.digest(), first);
    EXPECT_GT(p.undoSignals, undone);
    // Undo has to restore the definition points as well as the curves, otherwise the next edit
    // would start from (120, 90).
    EXPECT_EQ(p.tool->getDefinitionPoints()[1], Point2(80, 60));
    ASSERT_TRUE(p.tool->redo());
    ASSERT_TRUE(p.tool->redo());
    EXPECT_EQ(p.digest(), last);
    ASSERT_TRUE(p.tool->undo());
    ASSERT_TRUE(p.tool->undo());
    ASSERT_TRUE(p.tool->undo());
    ASSERT_TRUE(p.tool->undo());
    EXPECT_EQ(p.digest(), empty);
}
