// Fitting a KCurve's stroke points: tolerances, degenerate and straight
// strokes, keeping and partly refitting the current curve, circles and
// ellipses against hinges, and what a failing segmented fit leaves.
// Every result is checked against the stroke by dense evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveFit.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "StrokeFitting/BSplineFitter.h"

using namespace epCommonModel;
using namespace cmtest;
using krLinear::Point2;
using krNUX::nuxCompactSpline;

namespace {

constexpr double kPi = 3.14159265358979323846;

double domainLo(const nuxCompactSpline& s)
{
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    return lo;
}

Point2 at(const nuxCompactSpline& s, double t)
{
    double P[4] = {0, 0, 0, 0};
    s.eval(t, P);
    return Point2(P[0], P[1]);
}

// Puts every point on its closest point of the curve.
void moveOnto(const nuxCompactSpline& s, kr::vector<Point2>& pts)
{
    kr::vector<double> params, dist2;
    double maxDist2 = 0;
    TolvaneCM::BSplineFitter::pntsCurveDist2(pts, s, params, dist2, maxDist2, 1e-6);
    for (int i = 0; i < pts.size(); ++i)
        pts[i] = at(s, params[i]);
}

constexpr int kSamples = 2000;

std::vector<Point2> sampled(const nuxCompactSpline& s)
{
    std::vector<Point2> out;
    for (int i = 0; i <= kSamples; ++i)
        out.push_back(at(s, static_cast<double>(i) / kSamples));
    return out;
}

// Distance from p to the spline: the nearest of dense samples, refined by
// a section search between its neighbours.
double distanceTo(const nuxCompactSpline& s, const std::vector<Point2>& samples, const Point2& p)
{
    size_t best = 0;
    double bestD = 1e300;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double d = std::hypot(p[0] - samples[i][0], p[1] - samples[i][1]);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    auto d = [&](double t) {
        const Point2 q = at(s, t);
        return std::hypot(p[0] - q[0], p[1] - q[1]);
    };
    double lo = (best > 0 ? best - 1.0 : 0.0) / kSamples, hi = (best + 1.0 < samples.size() ? best + 1.0 : best) / kSamples;
    for (int k = 0; k < 80; ++k) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (d(a) < d(b))
            hi = b;
        else
            lo = a;
    }
    return std::min(bestD, d((lo + hi) / 2));
}

// Every KCurve result runs on [0, 1] and passes every stroke point within
// the tolerance and every hinge exactly.
void expectFits(const nuxCompactSpline& s, const kr::vector<Point2>& pts, double tol, const kr::set<int>* hinges,
                const std::string& what)
{
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0.0) << what;
    EXPECT_DOUBLE_EQ(hi, 1.0) << what;
    const std::vector<Point2> samples = sampled(s);
    double worst = 0;
    for (const Point2& p : pts)
        worst = std::max(worst, distanceTo(s, samples, p));
    EXPECT_LE(worst, tol * (1 + 1e-6)) << what;
    if (hinges) {
        for (int h : *hinges)
            EXPECT_LT(distanceTo(s, samples, pts[h]), 1e-6) << what << " hinge " << h;
    }
}

kr::vector<Point2> shape(const std::function<Point2(double)>& f, int n, double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    kr::vector<Point2> out;
    for (int i = 0; i < n; ++i) {
        const Point2 p = f(static_cast<double>(i) / (n - 1));
        // Drawn one statement at a time: the order a call evaluates its
        // arguments in is the compiler's, and the strokes must not be.
        const double jx = jitter(rng);
        const double jy = jitter(rng);
        out.append(Point2(p[0] + jx, p[1] + jy));
    }
    return out;
}

kr::vector<Point2> sCurve(int n = 120)
{
    return shape([](double t) { return Point2(100 * t, 20 * std::sin(2 * kPi * t)); }, n, 0.05, 7);
}

kr::vector<Point2> circle(int n, double r, double phase = 0.0)
{
    kr::vector<Point2> out;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * kPi * i / (n - 1);
        out.append(Point2(r * std::cos(a), r * std::sin(a)));
    }
    out[n - 1] = out[0];
    return out;
}

// Counts the segmented fits it is asked for and fails those `fail` picks,
// leaving the pieces of a fit of the first half behind as the library
// does when a piece cannot be solved.
class ScriptedFit : public KCurveFit {
public:
    std::function<bool(int count)> fail = [](int) { return false; };
    mutable std::vector<int> counts;

protected:
    bool segmentedFitting(const kr::vector<Point2>& points, const kr::set<int>* hinges, bool lengthsWanted,
                          double tolerance, const krLinear::Vector* startTangent, const krLinear::Vector* endTangent,
                          kr::vector<nuxCompactSpline>& pieces, kr::vector<double>& lengths) const override
    {
        counts.push_back(points.size());
        if (!fail(points.size()))
            return KCurveFit::segmentedFitting(points, hinges, lengthsWanted, tolerance, startTangent, endTangent,
                                               pieces, lengths);
        kr::vector<Point2> half;
        for (int i = 0; i <= points.size() / 2; ++i)
            half.append(points[i]);
        KCurveFit::segmentedFitting(half, nullptr, true, tolerance, nullptr, nullptr, pieces, lengths);
        return false;
    }
};

}  // namespace

class KCurveFitTest : public ::testing::Test {
protected:
    void SetUp() override { cmAddIn(); }
    kr::Reference<NurbsCurve> newCurve() { return NurbsCurve::create(nullptr, 0); }
};

TEST(KCurveFitTolerance, AHundredthOfTheDiagonalWithinItsBounds)
{
    struct Case {
        kr::vector<Point2> pts;
        double expected;
    } cases[] = {
        {{Point2(10, 10), Point2(40, 50), Point2(20, 30)}, 0.5},  // diagonal 50
        {{Point2(0, 0), Point2(0.03, 0.04)}, 0.001},               // 0.05: raised
        {{Point2(0, 0), Point2(600, 800)}, 2.0},                   // 1000: lowered
        {{Point2(5, 5)}, 2.0},
        {{}, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(KCurveFit::getFitTolerance(c.pts), c.expected) << c.pts.size();
}

TEST_F(KCurveFitTest, AStrokeWithoutExtentGivesTheZeroLengthLine)
{
    const kr::vector<Point2> cases[] = {
        {Point2(3, 4)},
        {Point2(3, 4), Point2(3 + 1e-7, 4), Point2(3, 4 - 5e-7), Point2(3, 4)},
    };
    for (const kr::vector<Point2>& pts : cases) {
        kr::Reference<NurbsCurve> curve = newCurve();
        nuxCompactSpline out;
        ASSERT_TRUE(KCurveFit().fitSpline(pts, nullptr, 0.5, curve.get(), out, true, true, true));
        EXPECT_EQ(out.degree, 1);
        ASSERT_EQ(out.getNumCVs(), 2);
        EXPECT_EQ(at(out, 0.0), Point2(3, 4));
        EXPECT_EQ(at(out, 1.0), Point2(3, 4));
        EXPECT_DOUBLE_EQ(domainLo(out), 0.0);
        EXPECT_TRUE(curve->isValid());
        EXPECT_EQ(curve->getSpline().getNumCVs(), 2);
    }
}

TEST_F(KCurveFitTest, NoPointsIsRefusedAndLeavesTheCurve)
{
    kr::Reference<NurbsCurve> curve = newCurve();
    nuxCompactSpline out;
    EXPECT_FALSE(KCurveFit().fitSpline(kr::vector<Point2>(), nullptr, 0.5, curve.get(), out, true, true, true));
    EXPECT_FALSE(curve->isValid());
}

TEST_F(KCurveFitTest, AStraightStrokeBecomesOneLineOnTheUnitDomain)
{
    const kr::vector<Point2> pts = shape([](double t) { return Point2(2 + 30 * t, 1 + 40 * t); }, 50, 0.0002, 3);
    kr::Reference<NurbsCurve> curve = newCurve();
    nuxCompactSpline out;
    ScriptedFit fit;
    ASSERT_TRUE(fit.fitSpline(pts, nullptr, 0.5, curve.get(), out, true, true, true));
    EXPECT_TRUE(fit.counts.empty());
    EXPECT_EQ(at(out, 0.0), pts[0]);
    EXPECT_EQ(at(out, 1.0), pts[pts.size() - 1]);
    expectFits(out, pts, 0.5, nullptr, "line");
    EXPECT_EQ(curve->getSpline().getNumCVs(), out.getNumCVs());
}

TEST_F(KCurveFitTest, EveryStrokePointLiesWithinTheTolerance)
{
    struct Case {
        const char* name;
        kr::vector<Point2> pts;
        std::vector<int> hinges;
    } cases[] = {
        {"s-curve", sCurve(), {0, 119}},
        {"s-curve with a middle hinge", sCurve(), {0, 60, 119}},
        {"zig-zag", shape([](double t) { return Point2(80 * t, std::fabs(std::fmod(8 * t, 2.0) - 1) * 15); }, 200, 0.02, 5),
         {0, 199}},
        {"open arc", shape([](double t) { return Point2(30 * std::cos(4 * t), 30 * std::sin(4 * t)); }, 64, 0.05, 9),
         {0, 63}},
        {"spiral", shape([](double t) { return Point2((5 + 20 * t) * std::cos(9 * t), (5 + 20 * t) * std::sin(9 * t)); },
                         800, 0.01, 11),
         {0, 400, 799}},
    };
    for (const Case& c : cases) {
        kr::set<int> hinges;
        for (int h : c.hinges)
            hinges.insert(h);
        const double tol = KCurveFit::getFitTolerance(c.pts);
        kr::Reference<NurbsCurve> curve = newCurve();
        nuxCompactSpline out;
        ASSERT_TRUE(KCurveFit().fitSpline(c.pts, &hinges, tol, curve.get(), out, true, true, true)) << c.name;
        expectFits(out, c.pts, tol, &hinges, c.name);
        EXPECT_EQ(curve->getSpline().getNumCVs(), out.getNumCVs()) << c.name;
        EXPECT_EQ(at(curve->getSpline(), 0.61), at(out, 0.61)) << c.name;
    }
}

TEST_F(KCurveFitTest, AStrokeTheCurveStillFitsLeavesItUntouchedWhenAskedToKeep)
{
    const kr::vector<Point2> pts = sCurve();
    kr::set<int> hinges;
    hinges.insert(0);
    hinges.insert(119);
    kr::Reference<NurbsCurve> curve = newCurve();
    nuxCompactSpline first;
    ASSERT_TRUE(KCurveFit().fitSpline(pts, &hinges, 0.5, curve.get(), first, false, false, false));

    int replaced = 0;
    struct Count {
        int* n;
        void on() { ++*n; }
    } count{&replaced};
    krRTB::Connection* c = curve->getSplineModSignal()->connect(&count, &Count::on);
    ScriptedFit fit;
    nuxCompactSpline out;
    ASSERT_TRUE(fit.fitSpline(pts, &hinges, 0.5, curve.get(), out, true, true, true));
    EXPECT_EQ(replaced, 0);
    EXPECT_TRUE(fit.counts.empty());
    EXPECT_EQ(out.getNumCVs(), first.getNumCVs());
    EXPECT_EQ(at(out, 0.37), at(first, 0.37));

    // Without the keep flag the same stroke is fitted again.
    ASSERT_TRUE(fit.fitSpline(pts, &hinges, 0.5, curve.get(), out, false, false, false));
    EXPECT_EQ(replaced, 1);
    curve->getSplineModSignal()->disconnect(c);
}

TEST_F(KCurveFitTest, APartlyMovedStrokeRefitsOnlyTheMovedRun)
{
    kr::vector<Point2> pts = sCurve();
    const int n = pts.size();
    kr::set<int> hinges;
    hinges.insert(0);
    hinges.insert(n - 1);
    kr::Reference<NurbsCurve> curve = newCurve();
    nuxCompactSpline old;
    ASSERT_TRUE(KCurveFit().fitSpline(pts, &hinges, 0.5, curve.get(), old, false, false, false));
    // Points on the old curve, then a bump over 50 .. 59.
    moveOnto(old, pts);
    for (int i = 50; i < 60; ++i)
        pts[i] = Point2(pts[i][0], pts[i][1] + 3.0 * std::sin(kPi * (i - 49) / 11.0));

    ScriptedFit fit;
    nuxCompactSpline out;
    ASSERT_TRUE(fit.fitSpline(pts, &hinges, 0.5, curve.get(), out, true, false, false));
    ASSERT_EQ(fit.counts.size(), 1u);
    EXPECT_LT(fit.counts[0], 20);
    EXPECT_GE(fit.counts[0], 12);
    expectFits(out, pts, 0.5, &hinges, "partial");
    // The kept runs follow the old curve.
    const std::vector<Point2> samples = sampled(out);
    for (int i : {5, 20, 40, 70, 100, 115})
        EXPECT_LT(distanceTo(out, samples, pts[i]), 1e-3) << i;
}

TEST_F(KCurveFitTest, AFailedRunOfThePartialRefitFallsBackToTheFullFit)
{
    kr::vector<Point2> pts = sCurve();
    const int n = pts.size();
    kr::Reference<NurbsCurve> curve = newCurve();
    nuxCompactSpline old;
    ASSERT_TRUE(KCurveFit().fitSpline(pts, nullptr, 0.5, curve.get(), old, false, false, false));
    moveOnto(old, pts);
    for (int i = 80; i < 95; ++i)
        pts[i] = Point2(pts[i][0], pts[i][1] - 4.0);

    ScriptedFit fit;
    fit.fail = [n](int count) { return count < n; };
    nuxCompactSpline out;
    ASSERT_TRUE(fit.fitSpline(pts, nullptr, 0.5, curve.get(), out, true, false, false));
    ASSERT_EQ(fit.counts.size(), 2u);
    EXPECT_EQ(fit.counts[1], n);
    expectFits(out, pts, 0.5, nullptr, "fallback");
}

TEST_F(KCurveFitTest, AFailedFullFitGivesALineThroughEveryPoint)
{
    const kr::vector<Point2> pts = sCurve(40);
    kr::set<int> hinges;
    hinges.insert(0);
    hinges.insert(17);
    hinges.insert(39);
    ScriptedFit fit;
    fit.fail = [](int) { return true; };
    kr::Reference<NurbsCurve> curve = newCurve();
    nuxCompactSpline out;
    ASSERT_TRUE(fit.fitSpline(pts, &hinges, 0.5, curve.get(), out, true, true, true));
    EXPECT_EQ(out.degree, 1);
    ASSERT_EQ(out.getNumCVs(), pts.size());
    for (int j = 0; j < pts.size(); ++j)
        EXPECT_EQ(Point2(out.CV(j)[0], out.CV(j)[1]), pts[j]) << j;
    expectFits(out, pts, 1e-9, &hinges, "through all");
    EXPECT_EQ(curve->getSpline().getNumCVs(), pts.size());
}

TEST_F(KCurveFitTest, AClosedCircularStrokeIsACircleOnlyWhenEveryHingeLiesOnIt)
{
    const int n = 64;
    const kr::vector<Point2> round = circle(n, 10.0);
    kr::vector<Point2> dented = round;
    dented[20] = Point2(dented[20][0] * 1.003, dented[20][1] * 1.003);
    kr::set<int> ends;
    ends.insert(0);
    ends.insert(n - 1);
    kr::set<int> offCircle = ends;
    offCircle.insert(20);
    struct Case {
        const char* name;
        const kr::vector<Point2>* pts;
        kr::set<int>* hinges;
        bool circle;
    } cases[] = {
        {"pinned ends", &round, &ends, true},
        {"no hinges", &round, nullptr, true},
        {"dent unpinned", &dented, &ends, true},
        {"dent pinned", &dented, &offCircle, false},
    };
    for (const Case& c : cases) {
        const double tol = KCurveFit::getFitTolerance(*c.pts);
        nuxCompactSpline out;
        ASSERT_TRUE(KCurveFit().fitSpline(*c.pts, c.hinges, tol, nullptr, out, false, false, true)) << c.name;
        double worst = 0;
        for (int i = 0; i <= 200; ++i) {
            const Point2 p = at(out, i / 200.0);
            worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 10.0));
        }
        EXPECT_EQ(worst < 1e-9, c.circle) << c.name << " " << worst;
        expectFits(out, *c.pts, tol, c.hinges, c.name);
    }
}

TEST_F(KCurveFitTest, AnOpenCircularStrokeIsFreeForm)
{
    kr::vector<Point2> arc;
    const kr::vector<Point2> full = circle(64, 10.0);
    for (int i = 0; i < 48; ++i)
        arc.append(full[i]);
    ScriptedFit fit;
    nuxCompactSpline out;
    ASSERT_TRUE(fit.fitSpline(arc, nullptr, 0.2, nullptr, out, false, false, true));
    EXPECT_EQ(fit.counts.size(), 1u);
    expectFits(out, arc, 0.2, nullptr, "open arc");
}

TEST_F(KCurveFitTest, AClosedEllipticalStrokeIsAnEllipseOnlyWhenEveryHingeLiesOnIt)
{
    const int n = 80;
    kr::vector<Point2> oval;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / (n - 1);
        oval.append(Point2(20 * std::cos(a), 8 * std::sin(a)));
    }
    oval[n - 1] = oval[0];
    kr::set<int> ends;
    ends.insert(0);
    ends.insert(n - 1);
    kr::vector<Point2> dented = oval;
    dented[30] = Point2(dented[30][0], dented[30][1] * 1.004);
    kr::set<int> off = ends;
    off.insert(30);
    struct Case {
        const char* name;
        const kr::vector<Point2>* pts;
        kr::set<int>* hinges;
        bool ellipse;
    } cases[] = {{"pinned ends", &oval, &ends, true}, {"dent pinned", &dented, &off, false}};
    for (const Case& c : cases) {
        const double tol = KCurveFit::getFitTolerance(*c.pts);
        ScriptedFit fit;
        nuxCompactSpline out;
        ASSERT_TRUE(fit.fitSpline(*c.pts, c.hinges, tol, nullptr, out, false, false, true)) << c.name;
        EXPECT_EQ(fit.counts.empty(), c.ellipse) << c.name;
        expectFits(out, *c.pts, tol, c.hinges, c.name);
    }
}

namespace {

// A stroke fitted, then edited as a drag edits it; the refit of the edited
// stroke against the fitted curve is what is compared.
struct RefitCase {
    const char* what;
    kr::vector<Point2> (*stroke)();
    bool hinged;
    // Moves the points (already on the fitted curve) as the drag does.
    void (*edit)(kr::vector<Point2>& pts);
    // The refit, sampled at nine parameters, as the search of each point
    // alone gave it (x0, y0, x1, y1, ...).
    double expected[18];
};

kr::vector<Point2> openStroke() { return sCurve(); }
kr::vector<Point2> closedStroke()
{
    kr::vector<Point2> pts = circle(160, 40.0);
    for (int i = 0; i < pts.size(); ++i)
        pts[i] = Point2(pts[i][0] * (1.0 + 0.1 * std::sin(3.0 * i / 160.0 * 2 * kPi)), pts[i][1]);
    pts[pts.size() - 1] = pts[0];
    return pts;
}
void bump(kr::vector<Point2>& pts)
{
    for (int i = 50; i < 60; ++i)
        pts[i] = Point2(pts[i][0], pts[i][1] + 3.0 * std::sin(kPi * (i - 49) / 11.0));
}
void lift(kr::vector<Point2>& pts)
{
    for (int i = 0; i < pts.size(); ++i)
        pts[i] = Point2(pts[i][0] + 0.3 * std::cos(i / 7.0), pts[i][1] + 1.5 + std::sin(i / 9.0));
}
void dent(kr::vector<Point2>& pts)
{
    for (int i = 30; i < 70; ++i)
        pts[i] = Point2(pts[i][0] * 0.92, pts[i][1] * 0.92);
}

}  // namespace

// The closest points of the stroke to the current curve are searched with
// the span work made once per curve; the refits must be those the search
// of each point alone gave.
TEST_F(KCurveFitTest, RefitsAgainstTheCurrentCurveAreThoseOfPointByPointSearches)
{
    const RefitCase cases[] = {
        {"open, a bump refitted in part", openStroke, false, bump,
         {-0.027266092503535511, -0.018102777218915289, 12.021484856465062, 13.832706029873709, 26.222302017408143, 19.722433214021102,
          39.369644816990757, 12.383601556676274, 49.74583136024075, 0.60524119528517828, 61.659908712816332, -13.356837565847064,
          74.531408488468102, -19.751963049507079, 88.348864069474402, -13.527902473934423, 100.00689491672975, 0.048576412984597916}},
        {"open with hinges, a bump", openStroke, true, bump,
         {-0.027266092503528919, -0.018102777218916389, 11.808046517863284, 13.595733731148687, 25.646738723071905, 20.006340417396199,
          39.388283965295301, 12.418709597377442, 49.739230050709594, 0.63051612746313623, 61.351243933503319, -13.03876368715977,
          74.753782116456435, -20.017992762481686, 88.392887243772975, -13.400892564404007, 100.00689491672975, 0.048576412984597937}},
        {"open, every point off the curve", openStroke, false, lift,
         {0.2727339074964672, 1.4818972227810894, 11.166104098944416, 15.779707173141407, 24.900714891835911, 21.082227795937115,
          38.52572412390753, 14.023216165597116, 50.079573828394786, 1.5119331285102597, 61.899409670066987, -11.249835504729321,
          75.447066605400479, -18.716225915701962, 88.692880454731736, -12.331476861475158, 99.924345915314277, 2.1584108011916463}},
        {"closed, a dent", closedStroke, false, dent,
         {40, 2.7200464103316335e-15, 30.720775019981257, 27.987475248522966, 2.3935617210284694, 36.649389613438046,
          -25.755393550766748, 27.448292684974664, -41.035889216636569, 2.8678983030573058, -27.463636916922049, -26.528030542544251,
          -1.9739001021637173, -39.901448677513308, 26.594456861735036, -28.259133840264404, 40, 2.7200464103316335e-15}},
    };
    for (const RefitCase& c : cases) {
        SCOPED_TRACE(c.what);
        kr::vector<Point2> pts = c.stroke();
        const int n = pts.size();
        kr::set<int> hinges;
        if (c.hinged)
            for (int h : {0, 25, 70, n - 1})
                hinges.insert(h);
        kr::set<int>* hs = c.hinged ? &hinges : nullptr;
        kr::Reference<NurbsCurve> curve = newCurve();
        nuxCompactSpline old;
        ASSERT_TRUE(KCurveFit().fitSpline(pts, hs, 0.5, curve.get(), old, false, false, false));
        moveOnto(old, pts);
        c.edit(pts);
        nuxCompactSpline out;
        ASSERT_TRUE(KCurveFit().fitSpline(pts, hs, 0.5, curve.get(), out, true, false, false));
        for (int k = 0; k < 9; ++k) {
            const Point2 p = at(out, k / 8.0);
            EXPECT_NEAR(p[0], c.expected[2 * k], 1e-9) << k;
            EXPECT_NEAR(p[1], c.expected[2 * k + 1], 1e-9) << k;
        }
    }
}

// Drags as the curve's grip makes them: the points outside the moved run
// lie on the fitted curve (or near it, as a stroke's own points do). The
// distances the fit decides on are found near the last foot where that
// lands within the tolerance; the decisions must be those of the search of
// each point over the whole curve, and where a run is kept, the local
// refit lies within the tolerance of a refit of the whole stroke.
void wideBump(kr::vector<Point2>& pts)
{
    for (int i = 30; i < 80; ++i)
        pts[i] = Point2(pts[i][0], pts[i][1] + 4.0 * std::sin(kPi * (i - 29) / 51.0));
}

void still(kr::vector<Point2>&) {}

// Out along y = 0, round a turn of radius 2.5 and back along y = 5.
kr::vector<Point2> hairpin()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    kr::vector<Point2> out;
    for (int i = 0; i < 160; ++i) {
        Point2 p(0, 0);
        if (i < 70) {
            p = Point2(100.0 * i / 69, 0);
        } else if (i < 90) {
            const double a = kPi * (i - 70 + 0.5) / 20;
            p = Point2(100 + 2.5 * std::sin(a), 2.5 - 2.5 * std::cos(a));
        } else {
            p = Point2(100.0 * (159 - i) / 69, 5);
        }
        const double jx = jitter(rng);
        const double jy = jitter(rng);
        out.append(Point2(p[0] + jx, p[1] + jy));
    }
    return out;
}

TEST_F(KCurveFitTest, ADragIsRefittedLocallyAndDecidedAsByWholeCurveSearches)
{
    struct DragCase {
        const char* what;
        kr::vector<Point2> (*stroke)();
        bool onCurve;  // the points put on the fitted curve first
        void (*edit)(kr::vector<Point2>& pts);
        // Points jumpAt .. jumpAt + 5 then put on the curve at the feet of
        // the points from jumpFrom on, in the direction jumpStep (0: none).
        int jumpAt, jumpFrom, jumpStep;
        bool local;  // a run is kept and the rest refitted
        bool compare;  // against the refit of the whole stroke
    };
    const DragCase cases[] = {
        {"open, a bump", openStroke, true, bump, 0, 0, 0, true, true},
        {"open, a wide bump", openStroke, true, wideBump, 0, 0, 0, true, true},
        {"closed, a dent", closedStroke, true, dent, 0, 0, 0, true, false},
        {"open, the stroke's own points, a wide bump", openStroke, false, wideBump, 0, 0, 0, false, false},
        {"open, every point lifted", openStroke, true, lift, 0, 0, 0, false, false},
        // Near the curve, then on it across a hairpin: the foot found from
        // the last one is on the near branch, five units off, and not taken.
        {"hairpin, the stroke's own points, a run across", hairpin, false, still, 30, 129, -1, true, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        kr::vector<Point2> pts = c.stroke();
        const int n = pts.size();
        kr::set<int> hinges;
        for (int h : {0, 25, n - 1})
            hinges.insert(h);
        kr::Reference<NurbsCurve> curve = newCurve();
        nuxCompactSpline old;
        ASSERT_TRUE(KCurveFit().fitSpline(pts, &hinges, 0.5, curve.get(), old, false, false, false));
        if (c.onCurve)
            moveOnto(old, pts);
        c.edit(pts);
        if (c.jumpStep != 0) {
            kr::vector<double> feet, d2;
            double worst2 = 0;
            TolvaneCM::BSplineFitter::pntsCurveDist2(pts, old, feet, d2, worst2, 1e-6);
            for (int k = 0; k < 6; ++k)
                pts[c.jumpAt + k] = at(old, feet[c.jumpFrom + c.jumpStep * k]);
        }

        // The decisions: on the curve or not, point by point; the keep test.
        kr::vector<double> params, dist2, wantParams, wantDist2;
        double maxDist2 = 0, wantMax = 0;
        KCurveFit::curveDistances(pts, &hinges, old, 0.5, params, dist2, maxDist2);
        TolvaneCM::BSplineFitter::pntsCurveDist2(pts, old, wantParams, wantDist2, wantMax, 1e-6);
        ASSERT_EQ(params.size(), n);
        ASSERT_EQ(dist2.size(), n);
        EXPECT_EQ(maxDist2 <= 0.25, wantMax <= 0.25);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(dist2[i] <= 1e-8, wantDist2[i] <= 1e-8) << i;
            // Feet on the curve, where the partial refit cuts, are the very
            // parameters: the refits keep their bytes.
            if (wantDist2[i] <= 1e-8) {
                EXPECT_EQ(params[i], wantParams[i]) << i;
                EXPECT_EQ(dist2[i], wantDist2[i]) << i;
            }
            // Never farther than the whole search's foot but by rounding
            // where both are beyond the tolerance.
            EXPECT_LE(dist2[i], std::max(wantDist2[i], 0.25) * (1 + 1e-9) + 1e-24) << i;
            if (hinges.contains(i)) {
                EXPECT_EQ(dist2[i] <= 1e-12, wantDist2[i] <= 1e-12) << i;
                EXPECT_NEAR(dist2[i], wantDist2[i], 1e-9 * (1 + wantDist2[i])) << i;
            }
        }

        ScriptedFit local;
        nuxCompactSpline part, whole;
        ASSERT_TRUE(local.fitSpline(pts, &hinges, 0.5, curve.get(), part, true, false, false));
        ASSERT_FALSE(local.counts.empty());
        EXPECT_EQ(local.counts[0] < n, c.local);
        if (!c.compare)
            continue;
        ASSERT_TRUE(KCurveFit().fitSpline(pts, &hinges, 0.5, curve.get(), whole, false, false, false));
        expectFits(part, pts, 0.5, &hinges, "local");
        expectFits(whole, pts, 0.5, &hinges, "whole");
        // Both pass every stroke point within the tolerance, so where the
        // local refit passes the stroke the whole one is within twice it
        // (0.54 for the wide bump: each meets the moved points on its own
        // side).
        const std::vector<Point2> wholeSamples = sampled(whole);
        kr::vector<double> feet, d2;
        double worst2 = 0;
        TolvaneCM::BSplineFitter::pntsCurveDist2(pts, part, feet, d2, worst2, 1e-6);
        double apart = 0;
        for (int i = 0; i < n; ++i)
            apart = std::max(apart, distanceTo(whole, wholeSamples, at(part, feet[i])));
        EXPECT_LE(apart, 2 * 0.5);
        // The runs kept stay on the old curve.
        const std::vector<Point2> oldSamples = sampled(old);
        for (int i : {5, 15, 100, 115})
            EXPECT_LT(distanceTo(old, oldSamples, at(part, feet[i])), 1e-3) << i;
    }
}
