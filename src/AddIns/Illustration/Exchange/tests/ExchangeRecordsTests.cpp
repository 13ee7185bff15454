// The drawing-exchange records: their lists and counted children, the angle
// helpers against ezdxf's, and the splines the analytic shapes make, checked
// to lie on ezdxf's arcs and ellipses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "ExchangeOracle.h"

using namespace epIllustration;
using krLinear::Normal;
using krLinear::Point;
using krLinear::Vector;

namespace {

constexpr double kPi = 3.141592653589793;

Point startOf(const krNUX::nuxCompactSpline& s)
{
    double lo, hi;
    s.getDomain(lo, hi);
    return xtest::splinePoint(s, lo);
}

Point endOf(const krNUX::nuxCompactSpline& s)
{
    double lo, hi;
    s.getDomain(lo, hi);
    return xtest::splinePoint(s, hi);
}

void expectNear(const Point& a, const Point& b, double tol = 1e-9)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
    EXPECT_NEAR(a[2], b[2], tol);
}

}  // namespace

TEST(ExchangeAngles, AngleToCountsCounterClockwiseAboutTheReference)
{
    const Vector z(0, 0, 1);
    struct Case {
        Vector to;
        double expected;
    } cases[] = {
        {Vector(0, 1, 0), kPi / 2}, {Vector(0, -1, 0), 3 * kPi / 2}, {Vector(1, 0, 0), 0.0},
        {Vector(-1, 0, 0), kPi},    {Vector(1, -1, 0), 7 * kPi / 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(angleTo(Vector(1, 0, 0), c.to, z), c.expected, 1e-12);
    // About -z the same turn reads the other way round.
    EXPECT_NEAR(angleTo(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)), 3 * kPi / 2, 1e-12);
}

TEST(ExchangeAngles, ConvertAngleMatchesEzdxfAngleToParam)
{
    if (!xtest::haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    std::vector<std::pair<double, double>> cases;   // ratio b / a, polar angle
    for (double ratio : {0.25, 0.5, 0.8, 1.0})
        for (int k = -8; k <= 40; ++k)
            cases.push_back({ratio, k * kPi / 16 + 0.01 * (k % 3)});
    std::ostringstream in;
    in.precision(17);
    for (auto& c : cases)
        in << c.first << ' ' << c.second << '\n';
    std::vector<double> ref = xtest::oracleNumbers("params", in.str());
    ASSERT_EQ(ref.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const double a = 10.0, b = a * cases[i].first;
        double ours = convertAngle(cases[i].second, a, b, true);
        double theirs = std::fmod(ref[i], 2 * kPi);
        if (theirs < 0)
            theirs += 2 * kPi;
        double d = std::fabs(ours - theirs);
        d = std::min(d, 2 * kPi - d);   // 0 and 2pi are the same angle
        EXPECT_LT(d, 1e-12) << "ratio " << cases[i].first << " angle " << cases[i].second;
        EXPECT_GE(ours, 0.0);
        EXPECT_LE(ours, 2 * kPi);
        // Back to the polar angle.
        double back = convertAngle(ours, a, b, false);
        double polar = std::fmod(cases[i].second + 8 * kPi, 2 * kPi);
        d = std::fabs(back - polar);
        EXPECT_LT(std::min(d, 2 * kPi - d), 1e-9);
    }
    EXPECT_DOUBLE_EQ(convertAngle(kPi / 2, 4, 1, true), kPi / 2);
    EXPECT_DOUBLE_EQ(convertAngle(3 * kPi / 2, 4, 1, true), 3 * kPi / 2);
}

TEST(ExchangeShapes, LineCircleAndEllipseSplinesOnTheUnitDomain)
{
    EXPECT_FALSE(LineData::create(Point(1, 1, 0), Point(1, 1 + 5e-7, 0)));
    kr::Reference<LineData> line = LineData::create(Point(1, 2, 0), Point(4, 6, 0));
    ASSERT_TRUE(line);
    krNUX::nuxCompactSpline s;
    ASSERT_TRUE(line->generateSpline(s));
    double lo, hi;
    s.getDomain(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    expectNear(startOf(s), Point(1, 2, 0));
    expectNear(endOf(s), Point(4, 6, 0));

    kr::Reference<CircleData> circle = CircleData::create(Point(5, 5, 0), Normal(0, 0, 1), 3);
    ASSERT_TRUE(circle->generateSpline(s));
    s.getDomain(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    EXPECT_EQ(s.form, 2);
    for (double u = 0; u <= 1.0; u += 0.05)
        EXPECT_NEAR(krLinear::distance(xtest::splinePoint(s, u), Point(5, 5, 0)), 3.0, 1e-9);

    // A full sweep is periodic, one just short of it is open.
    kr::Reference<EllipseData> full =
        EllipseData::create(Point(0, 0, 0), Normal(0, 0, 1), Vector(4, 0, 0), 0.5, 0.0, 2 * kPi);
    ASSERT_TRUE(full->generateSpline(s));
    EXPECT_EQ(s.form, 2);
    kr::Reference<EllipseData> shy =
        EllipseData::create(Point(0, 0, 0), Normal(0, 0, 1), Vector(4, 0, 0), 0.5, 0.0, 2 * kPi - 2e-6);
    ASSERT_TRUE(shy->generateSpline(s));
    EXPECT_EQ(s.form, 0);
    // The minor axis is normal x major, scaled by the ratio.
    Vector minor = full->minorAxis();
    EXPECT_NEAR(minor[0], 0.0, 1e-15);
    EXPECT_NEAR(minor[1], 2.0, 1e-15);
}

TEST(ExchangeShapes, ArcAndEllipseSplinesLieOnEzdxfShapes)
{
    if (!xtest::haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    struct ArcCase {
        double cx, cy, r, startDeg, endDeg;
    } arcs[] = {{0, 0, 5, 0, 90}, {10, -3, 2.5, 350, 10}, {-4, 7, 40, 30, 300}, {1, 1, 1, 200, 190}};
    struct EllCase {
        double mx, my, ratio, start, end;
    } ells[] = {{6, 0, 0.5, 0, 2 * kPi}, {3, 4, 0.3, 0.5, 2.5}, {0, -2, 0.9, 5.0, 1.0}, {-5, 5, 0.2, 1, 6}};
    // One run of the oracle for every shape.
    std::ostringstream in;
    in.precision(17);
    for (const ArcCase& c : arcs) {
        const Point centre(c.cx, c.cy, 0);
        kr::Reference<ArcData> arc = ArcData::create(centre, Normal(0, 0, 1), c.r, c.startDeg * kPi / 180,
                                                     c.endDeg * kPi / 180, Point(c.cx + c.r, c.cy, 0));
        krNUX::nuxCompactSpline s;
        ASSERT_TRUE(arc->generateSpline(s)) << c.startDeg << ".." << c.endDeg;
        in << "arc " << c.cx << ' ' << c.cy << " 0 " << c.r << ' ' << c.startDeg << ' ' << c.endDeg << '\n';
        double lo, hi;
        s.getDomain(lo, hi);
        for (int i = 0; i <= 200; ++i) {
            Point p = xtest::splinePoint(s, lo + (hi - lo) * i / 200.0);
            in << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
    }
    for (const EllCase& c : ells) {
        kr::Reference<EllipseData> e =
            EllipseData::create(Point(2, 3, 0), Normal(0, 0, 1), Vector(c.mx, c.my, 0), c.ratio, c.start, c.end);
        krNUX::nuxCompactSpline s;
        ASSERT_TRUE(e->generateSpline(s)) << c.start << ".." << c.end;
        in << "ellipse 2 3 0 " << c.mx << ' ' << c.my << " 0 " << c.ratio << ' ' << c.start << ' ' << c.end << '\n';
        for (int i = 0; i <= 200; ++i) {
            Point p = xtest::splinePoint(s, i / 200.0);
            in << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        }
    }
    std::vector<double> r = xtest::oracleNumbers("onshape", in.str());
    ASSERT_EQ(r.size(), 3 * (std::size(arcs) + std::size(ells)));
    size_t k = 0;
    for (const ArcCase& c : arcs) {
        for (int j = 0; j < 3; ++j)
            EXPECT_LT(r[k + size_t(j)], 1e-9 * c.r) << "arc " << c.startDeg << ".." << c.endDeg << " value " << j;
        k += 3;
    }
    for (const EllCase& c : ells) {
        for (int j = 0; j < 3; ++j)
            EXPECT_LT(r[k + size_t(j)], 1e-8) << "ellipse " << c.start << ".." << c.end << " value " << j;
        k += 3;
    }
}

// An arc's end below its start turns on by whole turns: in one step, whatever
// the angles a drawing gives (a fuzzed drawing's 1e96 degrees once kept this
// turning for ever); non-finite angles make no spline.
TEST(ExchangeShapes, ArcsAndEllipsesOfAnyAnglesMakeTheirSplineAtOnce)
{
    const double big = 6.666e96 * kPi / 180.0;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double start, end;
        bool made;
    } cases[] = {{0, -big, true}, {big, 0, true}, {-big, big, true}, {5 * kPi, -2.5 * kPi, true}, {5 * kPi, -3 * kPi, false},
                 {0, inf, false}, {-inf, 0, false}, {0, std::numeric_limits<double>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        kr::Reference<ArcData> arc = ArcData::create(Point(0, 0, 0), Normal(0, 0, 1), 3, c.start, c.end, Point(3, 0, 0));
        krNUX::nuxCompactSpline s;
        const bool made = arc->generateSpline(s);
        EXPECT_EQ(made, c.made) << c.start << ".." << c.end;
        if (made) {
            double lo, hi;
            s.getDomain(lo, hi);
            for (int i = 0; i <= 8; ++i) {
                const Point p = xtest::splinePoint(s, lo + (hi - lo) * i / 8.0);
                EXPECT_NEAR(std::hypot(p[0], p[1]), 3.0, 1e-9) << c.start << ".." << c.end;
            }
        }
        kr::Reference<EllipseData> e =
            EllipseData::create(Point(0, 0, 0), Normal(0, 0, 1), Vector(4, 0, 0), 0.5, c.start, c.end);
        krNUX::nuxCompactSpline es;
        EXPECT_EQ(e->generateSpline(es), c.made) << "ellipse " << c.start << ".." << c.end;
    }
}

TEST(ExchangeShapes, PolylineIsADegreeOneSplineThroughItsPoints)
{
    krNUX::nuxCompactSpline s;
    EXPECT_FALSE(PolylineData::create({Point(0, 0, 0)})->generateSpline(s));
    // A repeated vertex does not lose the polyline.
    kr::vector<Point> pts = {Point(0, 0, 0), Point(3, 0, 0), Point(3, 0, 0), Point(3, 4, 0), Point(-1, 4, 2)};
    ASSERT_TRUE(PolylineData::create(pts)->generateSpline(s));
    EXPECT_EQ(s.degree, 1);
    EXPECT_EQ(s.getNumCVs(), 4);
    expectNear(startOf(s), pts[0]);
    expectNear(endOf(s), pts[4]);
    for (int i = 0; i < s.getNumCVs(); ++i)
        expectNear(Point(s.CV(i)[0], s.CV(i)[1], s.CV(i)[2]), pts[size_t(i < 2 ? i : i + 1)]);
}

TEST(ExchangeShapes, MergedChainsPiecesEndToEnd)
{
    auto line = [](double x0, double y0, double x1, double y1) {
        return kr::Reference<IAnalyticCurveData>(LineData::create(Point(x0, y0, 0), Point(x1, y1, 0)).get());
    };
    krNUX::nuxCompactSpline s;
    EXPECT_FALSE(MergedData::create()->generateSpline(s));

    // One piece: that piece's spline.
    kr::Reference<MergedData> one = MergedData::create();
    one->add(line(0, 0, 5, 0));
    ASSERT_TRUE(one->generateSpline(s));
    expectNear(startOf(s), Point(0, 0, 0));
    expectNear(endOf(s), Point(5, 0, 0));

    struct Case {
        const char* what;
        std::vector<kr::Reference<IAnalyticCurveData>> pieces;
        Point start, end;
    };
    std::vector<Case> cases;
    cases.push_back({"end meets start", {line(0, 0, 5, 0), line(5, 0, 5, 5)}, Point(0, 0, 0), Point(5, 5, 0)});
    cases.push_back({"end meets end", {line(0, 0, 5, 0), line(5, 5, 5, 0)}, Point(0, 0, 0), Point(5, 5, 0)});
    // The second meets the first's start: the first is reversed.
    cases.push_back({"start meets start", {line(0, 0, 5, 0), line(0, 0, 0, 5)}, Point(5, 0, 0), Point(0, 5, 0)});
    cases.push_back({"start meets end", {line(0, 0, 5, 0), line(0, 5, 0, 0)}, Point(5, 0, 0), Point(0, 5, 0)});
    // A gap stops the chain; what was joined stays.
    cases.push_back({"gap", {line(0, 0, 5, 0), line(5, 0, 5, 5), line(9, 9, 10, 10)}, Point(0, 0, 0),
                     Point(5, 5, 0)});
    // Later pieces do not reverse what is joined.
    cases.push_back({"third at the start", {line(0, 0, 5, 0), line(5, 0, 5, 5), line(0, 0, -3, 0)},
                     Point(0, 0, 0), Point(5, 5, 0)});
    // A periodic piece cannot be joined.
    cases.push_back({"periodic",
                     {line(0, 0, 5, 0), kr::Reference<IAnalyticCurveData>(
                                            CircleData::create(Point(8, 0, 0), Normal(0, 0, 1), 3).get()),
                      line(5, 0, 5, 5)},
                     Point(0, 0, 0), Point(5, 0, 0)});
    for (Case& c : cases) {
        kr::Reference<MergedData> m = MergedData::create();
        for (auto& p : c.pieces)
            m->add(p);
        krNUX::nuxCompactSpline out;
        ASSERT_TRUE(m->generateSpline(out)) << c.what;
        EXPECT_EQ(m->size(), int(c.pieces.size()));
        expectNear(startOf(out), c.start);
        expectNear(endOf(out), c.end);
        EXPECT_EQ(out.form, 0) << c.what;
    }
    // A piece that cannot be made fails the chain.
    kr::Reference<MergedData> bad = MergedData::create();
    bad->add(line(0, 0, 5, 0));
    bad->add(kr::Reference<IAnalyticCurveData>(PolylineData::create({Point(5, 0, 0)}).get()));
    EXPECT_FALSE(bad->generateSpline(s));
}

// Polylines of bulges as the drawing reader makes them: each arc from its
// centre, sweep and start vertex, each straight run from its vertices. An
// arc's far end is its vertex only to the rounding of the arc's size, and
// the chain still runs through every vertex to the last: bulges ten
// thousand units out (a plan in millimetres), and slight bulges whose
// centres lie far out, of spans from a few hundred units out to vertices
// near the origin.
TEST(ExchangeShapes, MergedChainsArcsThatMeetTheirVerticesToTheirRounding)
{
    struct Case {
        const char* what;
        std::vector<Point> vertices;
        double bulge;
        // Apart by more than this, an end missed its vertex before.
        double (*missedBefore)(const Point& vertex);
    };
    std::vector<Case> cases(2);
    cases[0] = {"far out", {}, 0.6, [](const Point&) { return 1e-12; }};
    cases[1] = {"slight, to the origin", {}, 2e-6, [](const Point& v) {
                    return 1e-9 * std::max({1.0, std::fabs(v[0]), std::fabs(v[1])});
                }};
    for (int k = 0; k <= 24; ++k) {
        cases[0].vertices.push_back(Point(10000 + 373 * k, -8000 + 517 * std::sin(1.3 * k), 0));
        const double far = k % 2 ? 300.0 : 3.0;
        cases[1].vertices.push_back(Point(far * std::cos(2.1 * k), far * std::sin(2.1 * k), 0));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Point>& vertices = c.vertices;
        kr::Reference<MergedData> chain = MergedData::create();
        int rounded = 0;
        for (size_t k = 0; k + 1 < vertices.size(); ++k) {
            const Point a = vertices[k], b = vertices[k + 1];
            if (k % 2 == 0 && c.bulge > 0.1) {
                chain->add(kr::Reference<IAnalyticCurveData>(PolylineData::create({a, b}).get()));
                continue;
            }
            // The bulge, or its negative drawn from the far end: the centre
            // on the chord's normal, the sweep 4 atan(bulge).
            const bool back = k % 4 == 3;
            const Point s = back ? b : a, e = back ? a : b;
            const double theta = 4 * std::atan(c.bulge);
            const Vector chord = e - s;
            const double l = chord.length(), r = 0.5 * l / std::sin(theta / 2);
            const double h = std::sqrt(std::max(0.0, r * r - l * l / 4));
            const Vector n = Vector(-chord[1] / l, chord[0] / l, 0);
            const Point centre = s + chord * 0.5 + n * h;
            kr::Reference<ArcData> arc = ArcData::create(centre, Normal(0, 0, 1), r, 0, theta, s);
            krNUX::nuxCompactSpline piece;
            ASSERT_TRUE(arc->generateSpline(piece));
            const Point end = endOf(piece);
            for (int i = 0; i < 3; ++i)
                if (std::fabs(end[i] - e[i]) > c.missedBefore(e))
                    ++rounded;
            chain->add(kr::Reference<IAnalyticCurveData>(arc.get()));
        }
        // The chain holds arcs whose ends are a rounding off their vertices.
        ASSERT_GT(rounded, 0);
        krNUX::nuxCompactSpline out;
        ASSERT_TRUE(chain->generateSpline(out));
        expectNear(startOf(out), vertices.front(), 1e-8);
        expectNear(endOf(out), vertices.back(), 1e-8);
        // Every vertex is where two pieces meet.
        for (const Point& v : vertices) {
            double nearest = 1e300;
            for (int i = 0; i <= out.numSpans; ++i)
                nearest = std::min(nearest, krLinear::distance(xtest::splinePoint(out, out.knot(i)), v));
            EXPECT_LT(nearest, 1e-7) << v[0] << ", " << v[1];
        }
    }
}

TEST(ExchangeRecords, ListsKeepValidRecordsAndAnswerNullOutside)
{
    kr::Reference<PageInfo> page = PageInfo::create(uint64_t(0x2A), krString::IString(u"Model"));
    int w = -1, h = -1;
    page->getCanvasSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(page->isImport());
    EXPECT_FALSE(page->pop());
    kr::Reference<LayerInfo> a = LayerInfo::create(uint64_t(7), krString::IString(u"A"));
    kr::Reference<LayerInfo> b = LayerInfo::create(uint64_t(8), krString::IString(u"B"));
    page->push(a);
    page->push(nullptr);
    page->push(b);
    ASSERT_EQ(page->getLayerInfoNum(), 2);
    EXPECT_EQ(page->getLayerInfo(-1), nullptr);
    EXPECT_EQ(page->getLayerInfo(2), nullptr);
    EXPECT_EQ(page->find(uint64_t(8)), b.get());
    EXPECT_EQ(page->find(uint64_t(9)), nullptr);
    EXPECT_TRUE(a->getVisibility());
    EXPECT_FALSE(a->getLockStatus());
    EXPECT_EQ(a->getLayerType(), 0);

    // An import curve without analytic data is refused.
    a->push(CurveInfo::create(uint64_t(1), nullptr, {}));
    EXPECT_EQ(a->getCurveInfoNum(), 0);
    kr::Reference<CircleData> circle = CircleData::create(Point(0, 0, 0), Normal(0, 0, 1), 1);
    kr::Reference<CurveInfo> c = CurveInfo::create(uint64_t(3), circle.get(), {uint64_t(10), uint64_t(11)});
    EXPECT_EQ(circle->refs(), 2);
    a->push(c);
    ASSERT_EQ(a->getCurveInfoNum(), 1);
    EXPECT_EQ(a->find(uint64_t(3)), c.get());
    EXPECT_EQ(c->getCurveType(), IAnalyticCurveData::eCircle);
    EXPECT_EQ(c->getParents().size(), 2u);
    float r, g, bl, al;
    c->getColor(r, g, bl, al);
    EXPECT_EQ(r + g + bl, 0.0f);
    EXPECT_EQ(al, 1.0f);

    // Export records need a valid curve entity.
    kr::Reference<LayerInfo> ex = LayerInfo::create(static_cast<epKernel::TransactedObject*>(nullptr),
                                                    krString::IString(u"E"));
    EXPECT_TRUE(ex->isExport());
    EXPECT_EQ(ex->getObjectHandle(), IDataInfo::kNoHandle);
    ex->push(CurveInfo::create(static_cast<epKernel::TransactedObject*>(nullptr), nullptr, circle.get()));
    EXPECT_EQ(ex->getCurveInfoNum(), 0);

    kr::Reference<CurveInfo> bare = CurveInfo::create(uint64_t(4), nullptr, {});
    krNUX::nuxCompactSpline s;
    EXPECT_FALSE(bare->generateSpline(s));
    EXPECT_EQ(bare->getCurveType(), 0);

    EXPECT_EQ(a->pop().get(), c.get());
    EXPECT_EQ(page->pop().get(), b.get());
    EXPECT_EQ(page->getLayerInfoNum(), 1);
    page->reset();
    EXPECT_EQ(page->getLayerInfoNum(), 0);

    // The page holds its viewport; a new one releases the old.
    kr::Reference<PageViewPortInfo> v1 = PageViewPortInfo::create();
    page->setViewPort(v1.get());
    EXPECT_EQ(v1->refs(), 2);
    page->setViewPort(nullptr);
    EXPECT_EQ(v1->refs(), 1);
    EXPECT_EQ(page->getViewPort(), nullptr);
}

TEST(ExchangeRecords, CompositedViewMatrixGoesIntoThePlaneThenTwistsThenViews)
{
    kr::Reference<PageViewPortInfo> v = PageViewPortInfo::create();
    krLinear::AffineMatrix m;
    ASSERT_TRUE(v->generateCompositedMatrix(m));
    EXPECT_TRUE(m == krLinear::AffineMatrix(1.0));

    v->setTwist(kPi / 2);
    krLinear::AffineMatrix view(1.0);
    view.translate(100, 0, 0);
    v->setMatrix(view);
    v->setProjectPlane(Point(0, 0, 5), Normal(0, 0, 1));
    v->generateCompositedMatrix(m);
    // (1, 0, 5): into the plane (1, 0, 0), turned to (0, 1, 0), then moved.
    expectNear(Point(1, 0, 5) * m, Point(100, 1, 0), 1e-12);

    // A plane seen from +x: its up is +z, its x is up x normal = +y.
    kr::Reference<PageViewPortInfo> side = PageViewPortInfo::create();
    side->setProjectPlane(Point(0, 0, 0), Normal(1, 0, 0));
    side->setUpVector(Vector(0, 0, 1));
    side->generateCompositedMatrix(m);
    expectNear(Point(3, 2, 7) * m, Point(2, 7, 3), 1e-12);
}
