// The stored NURBS curve: weights on replacing, what replacing, reversing,
// undo and redo report, shaders, incidence and the length queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Line.h"
#include "Kernel/DataModel/CloneContext.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

namespace {

// A quadratic through (0, 0, 0), (1, 1, 1), (2, 0, 2) on [0, 1]; rational
// with the given middle weight when asked.
krNUX::nuxCompactSpline arc(bool rational = false, double middleWeight = 1.0)
{
    // The arguments are spans, degree, form, dimension and rational. The three points are control
    // points: the curve starts at the first and ends at the last, and without weights it passes
    // (1, 0.5, 1) at the parameter 0.5.
    krNUX::nuxCompactSpline s(1, 2, 0, 3, rational);
    const double knots[] = {0, 0, 0, 1, 1, 1};
    // Knot indices start below zero, at minus the degree, so the array is read with a shift of 2:
    // knot(-2) takes knots[0] and knot(3) takes knots[5].
    for (int i = -2; i <= 3; ++i)
        s.knot(i) = knots[i + 2];
    const double cvs[3][3] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}};
    for (int j = 0; j < 3; ++j) {
        for (int q = 0; q < 3; ++q)
            s.CV(j)[q] = cvs[j][q];
        if (rational)
            s.CV(j)[3] = j == 1 ? middleWeight : 1.0;
    }
    // Knots and control points were written straight into the spline, so it has to be told of the
    // change before it is used.
    s.modified();
    return s;
}

// Counts the calls of a signal. The connection is made with the counter's address, so the tests
// disconnect before the counter goes out of scope.
struct SignalCount {
    int fired = 0;
    void on() { ++fired; }
};

class NurbsCurveTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so both calls are repeated many times in one process
    // and have to allow that.
    void SetUp() override
    {
        nux_init();
        cmAddIn();
    }
};

}  // namespace

TEST_F(NurbsCurveTest, ReplacingDropsWeightsThatAreAllEqual)
{
    // The outer weights are 1, so the middle one alone decides. The rows close in on the limit
    // from both sides: a difference of 5e-9 still counts as equal and drops the weights, 2e-8
    // keeps them.
    struct Case {
        bool rational;
        double weight;
        bool staysRational;
    } cases[] = {
        {true, 1.0, false},
        {true, 1.0 + 2e-8, true},
        {true, 1.0 + 5e-9, false},
        {true, 0.5, true},
        {false, 1.0, false},
    };
    for (const Case& c : cases) {
        // The spline reaches the curve in two ways, by replacing it on an empty curve and by
        // creating the curve from it. Both must treat the weights alike.
        kr::Reference<NurbsCurve> curve = NurbsCurve::create(nullptr, 0);
        curve->replaceSpline(arc(c.rational, c.weight));
        EXPECT_EQ(curve->getSpline().rational, c.staysRational) << c.weight;
        EXPECT_EQ(NurbsCurve::create(arc(c.rational, c.weight), nullptr, 0)->getSpline().rational, c.staysRational)
            << c.weight;
    }
}

TEST_F(NurbsCurveTest, ReplacingFiresTheSplineSignalOnceAndReportsTheShape)
{
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(d.group.get(), 6);
    EXPECT_FALSE(curve->isValid());
    SignalCount signal;
    krRTB::Connection* c = curve->getSplineModSignal()->connect(&signal, &SignalCount::on);
    // The log is attached after the curve is created, so it holds only what the replacement
    // reports and can be compared as a whole.
    ModLog log(curve.get());
    epKernel::Transaction* t = d.start();
    curve->replaceSpline(arc());
    d.end(t);
    EXPECT_TRUE(curve->isValid());
    EXPECT_EQ(signal.fired, 1);
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eShape});

    // Undo of the first spline gives the empty curve back and reports its
    // visibility only; redo reports the shape again. Both replace the
    // spline, so both fire the signal.
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(curve->isValid());
    // An empty curve is one that holds a default spline, so the count is taken from such a spline
    // and not written as a number.
    EXPECT_EQ(curve->getSpline().getNumCVs(), krNUX::nuxCompactSpline().getNumCVs());
    EXPECT_EQ(log.count(Entity::eShape), 0);
    EXPECT_GE(log.count(Entity::eVisibility), 1);
    // The counter is never reset, unlike the log, so the expected numbers are running totals: 1
    // after replacing, 2 after undo, 3 after redo.
    EXPECT_EQ(signal.fired, 2);
    log.kinds.clear();
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(curve->isValid());
    EXPECT_EQ(curve->getSpline().getNumCVs(), 3);
    EXPECT_GE(log.count(Entity::eShape), 1);
    EXPECT_GE(log.count(Entity::eVisibility), 1);
    EXPECT_EQ(signal.fired, 3);

    // Undo and redo of another member bring back the same spline: no signal.
    t = d.start();
    curve->setPierce(true);
    d.end(t);
    ASSERT_TRUE(d.undo());
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(signal.fired, 3);
    EXPECT_EQ(curve->getSpline().getNumCVs(), 3);
    curve->getSplineModSignal()->disconnect(c);
}

TEST_F(NurbsCurveTest, SplinesWithNonFiniteNumbersAreRefused)
{
    struct Case {
        const char* name;
        int cv, coord;  // coord 3: the weight; cv -1: a knot
        double value;
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Each row spoils a single number, and together they reach a coordinate, a weight and a knot,
    // so a check that skips one of these kinds is noticed.
    const std::vector<Case> cases = {{"NaN x", 0, 0, nan},       {"infinite y", 1, 1, inf},
                                     {"-infinite z", 2, 2, -inf}, {"NaN weight", 1, 3, nan},
                                     {"infinite knot", -1, 0, inf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A weight exists only in a rational spline, as the fourth number of a control point, so
        // the spline is made rational just for the row with coord 3. The other rows would have no
        // place to store it.
        krNUX::nuxCompactSpline bad = arc(c.coord == 3, 2.0);
        if (c.cv < 0)
            bad.knot(3) = c.value;
        else
            bad.CV(c.cv)[c.coord] = c.value;
        EXPECT_FALSE(NurbsCurve::isFiniteSpline(bad));
        CMDoc d;
        // Creating from such a spline gives a null reference, not a curve without a spline.
        EXPECT_FALSE(NurbsCurve::create(bad, d.group.get(), 6));

        kr::Reference<NurbsCurve> curve = NurbsCurve::create(arc(), d.group.get(), 6);
        SignalCount signal;
        krRTB::Connection* conn = curve->getSplineModSignal()->connect(&signal, &SignalCount::on);
        ModLog log(curve.get());
        const krUtil::Error e = curve->replaceSpline(bad);
        // The error converts to true when the call failed and to false when it succeeded, which is
        // why success is written as EXPECT_FALSE further down.
        EXPECT_TRUE(e);
        EXPECT_NE(std::string(e.message()), "");
        // The curve keeps its spline and reports nothing.
        EXPECT_EQ(signal.fired, 0);
        EXPECT_TRUE(log.kinds.empty());
        EXPECT_EQ(curve->getSpline().CV(1)[0], 1.0);
        EXPECT_EQ(curve->getSpline().CV(1)[1], 1.0);
        EXPECT_FALSE(curve->getSpline().rational);
        // The refusal leaves the curve usable: a finite spline is accepted afterwards, and the
        // count of 1 comes from this call alone.
        EXPECT_FALSE(curve->replaceSpline(arc(true, 2.0)));
        EXPECT_EQ(signal.fired, 1);
        curve->getSplineModSignal()->disconnect(conn);
    }
}

TEST_F(NurbsCurveTest, ReverseIsUndoableAndReportsNothing)
{
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(arc(), d.group.get(), 6);
    SignalCount signal;
    krRTB::Connection* c = curve->getSplineModSignal()->connect(&signal, &SignalCount::on);
    ModLog log(curve.get());
    epKernel::Transaction* t = d.start();
    curve->reverse();
    d.end(t);
    krLinear::Point start;
    curve->evalPoint(0.0, start);
    // The parameter 0 now gives what was the end of the arc, (2, 0, 2), while the range of
    // parameters stays the same.
    EXPECT_EQ(start, krLinear::Point(2, 0, 2));
    // Reversing differs from replacing here: neither the log nor the signal hears of it, although
    // it is recorded for undo. Code that depends on the direction can't wait for a signal from
    // reverse itself.
    EXPECT_TRUE(log.kinds.empty());
    EXPECT_EQ(signal.fired, 0);
    // Undo runs the spline the other way again: what was cut from the
    // reversed one no longer holds.
    ASSERT_TRUE(d.undo());
    curve->evalPoint(0.0, start);
    EXPECT_EQ(start, krLinear::Point(0, 0, 0));
    EXPECT_EQ(signal.fired, 1);
    curve->getSplineModSignal()->disconnect(c);

    // With no spline there is nothing to turn round; the call must simply leave the curve empty.
    kr::Reference<NurbsCurve> empty = NurbsCurve::create(nullptr, 0);
    empty->reverse();
    EXPECT_FALSE(empty->isValid());
}

TEST_F(NurbsCurveTest, NewCurvesAreGreyAndCopiesKeepTheSpline)
{
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(arc(), d.group.get(), 6);
    ASSERT_NE(curve->getShader(), nullptr);
    krUtil::Color colour;
    curve->getShader()->getColor(colour);
    EXPECT_EQ(colour, krUtil::Color(0.5f, 0.5f, 0.5f, 1.0f));
    // The type follows the chain from NurbsCurve through BoundedCurve to Curve. The point type is
    // the counterexample that shows isA does not accept just any type.
    EXPECT_TRUE(curve->getType().isA(BoundedCurve::type()));
    EXPECT_TRUE(curve->getType().isA(Curve::type()));
    EXPECT_FALSE(Point3d::type().isA(Curve::type()));

    // The copy is made through the Entity interface and then cast back, so this also checks that
    // clone yields a NurbsCurve and not a more general type.
    epKernel::CloneContext context(curve.get());
    kr::Reference<Entity> copy = curve->clone(context);
    NurbsCurve* c = NurbsCurve::getAsNurbsCurve(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isValid());
    EXPECT_EQ(c->getSpline().getNumCVs(), 3);
    ASSERT_NE(c->getShader(), nullptr);
    c->getShader()->getColor(colour);
    EXPECT_EQ(colour, krUtil::Color(0.5f, 0.5f, 0.5f, 1.0f));
    // The qualified call bypasses virtual dispatch and runs the version of BoundedCurve, which
    // makes no copy and returns null. A curve type that is to be copied therefore needs its own
    // clone.
    EXPECT_TRUE(static_cast<BoundedCurve*>(curve.get())->BoundedCurve::clone(context).isNull());
}

TEST_F(NurbsCurveTest, MirrorAndTransformGoThroughReplaceSpline)
{
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(arc(), nullptr, 0);
    SignalCount signal;
    krRTB::Connection* c = curve->getSplineModSignal()->connect(&signal, &SignalCount::on);
    ASSERT_TRUE(curve->supportsMirror());
    // The mirror plane is z = 0, so only z changes sign: the end (2, 0, 2) goes to (2, 0, -2). The
    // single signal shows that the new spline went in by one replacement.
    curve->mirror(krLinear::Plane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1)));
    krLinear::Point p;
    curve->evalPoint(1.0, p);
    EXPECT_NEAR(p[0], 2.0, 1e-12);
    EXPECT_NEAR(p[2], -2.0, 1e-12);
    EXPECT_EQ(signal.fired, 1);
    // Support depends on the state of the curve and not only on its type: without a spline there
    // is nothing to mirror.
    EXPECT_FALSE(NurbsCurve::create(nullptr, 0)->supportsMirror());
    curve->getSplineModSignal()->disconnect(c);
}

TEST_F(NurbsCurveTest, IncidenceIsStrictlyWithinTheTolerance)
{
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(xLine(), nullptr, 0);
    ParametricDomain domain;
    curve->getDomain(domain);
    EXPECT_FALSE(domain.isClosed());
    EXPECT_EQ(domain.min(), 0.0);
    EXPECT_EQ(domain.max(), 1.0);
    EXPECT_TRUE(curve->isIncident(krLinear::Point(2, 0.25, 0), 0.5));
    // The point is exactly 0.5 from the line and the tolerance is 0.5, so this is the limit
    // itself, and it is outside. The value 0.5 is exact in binary, so rounding of the inputs
    // doesn't blur the case.
    EXPECT_FALSE(curve->isIncident(krLinear::Point(2, 0.5, 0), 0.5));
    EXPECT_FALSE(curve->isIncident(krLinear::Point(2, 0.75, 0), 0.5));
    // The point projects onto x = 1 of a line that is 4 long with parameters from 0 to 1, hence
    // 0.25. The distance of 3 plays no part, as project takes no tolerance.
    EXPECT_NEAR(curve->project(krLinear::Point(1, 3, 0)), 0.25, 1e-9);
}

TEST_F(NurbsCurveTest, AnEmptyCurveHasAnEmptyDomainAndMeetsNoPoint)
{
    kr::Reference<NurbsCurve> empty = NurbsCurve::create(nullptr, 0);
    ParametricDomain domain;
    // Filled with other values first, so the checks show that getDomain overwrites the minimum,
    // the maximum and the closed state even for an empty curve, and doesn't leave the caller's old
    // ones.
    domain.set(3.0, 5.0, true);
    empty->getDomain(domain);
    EXPECT_EQ(domain.min(), 0.0);
    EXPECT_EQ(domain.max(), 0.0);
    EXPECT_FALSE(domain.isClosed());
    // The point is the origin and the tolerance is wide, so an empty curve treated as a point at
    // zero would be caught.
    EXPECT_FALSE(empty->isIncident(krLinear::Point(0, 0, 0), 1.0));
}

TEST_F(NurbsCurveTest, LengthQueriesAnswerAnInvalidCurveWithoutTheKernel)
{
    kr::Reference<NurbsCurve> empty = NurbsCurve::create(nullptr, 0);
    // The point and the parameter get values that no answer would give, so that a write by a
    // failing call can be seen.
    krLinear::Point p(9, 9, 9);
    double t = 7.0;
    EXPECT_EQ(empty->getCurveLength(1e-6), 0.0);
    // The result is a status and not a truth value: 1 means that nothing was evaluated and t was
    // left alone, 0 means success, as for the straight line below.
    EXPECT_EQ(empty->evalByLength(0.5, 1e-6, p, t), 1);
    EXPECT_EQ(t, 7.0);
    krLinear::Plane plane;
    EXPECT_FALSE(empty->isPlanar(plane, 1e-6));

    kr::Reference<NurbsCurve> straight = NurbsCurve::create(xLine(), nullptr, 0);
    EXPECT_NEAR(straight->getCurveLength(1e-8), 4.0, 1e-6);
    // The first argument is a fraction of the whole length: 0.25 of 4 is x = 1. The line is run
    // through evenly, so the parameter found is 0.25 as well.
    ASSERT_EQ(straight->evalByLength(0.25, 1e-8, p, t), 0);
    EXPECT_NEAR(p[0], 1.0, 1e-6);
    EXPECT_NEAR(t, 0.25, 1e-6);

    kr::Reference<NurbsCurve> bent = NurbsCurve::create(arc(), nullptr, 0);
    // All three control points have x equal to z, so the bent curve lies in a plane although it is
    // not straight. The plane found is then reused for the checks that follow.
    EXPECT_TRUE(bent->isPlanar(plane, 1e-9));
    EXPECT_NEAR(std::fabs(plane.eval(krLinear::Point(1, 1, 1))), 0.0, 1e-9);
    EXPECT_TRUE(bent->isOnPlane(plane, 1e-9));
    // The end of the arc is at z = 2, well beyond the tolerance of 0.5 from the plane z = 0. Being
    // planar is not enough; it must be this plane.
    EXPECT_FALSE(bent->isOnPlane(krLinear::Plane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1)), 0.5));
}

namespace {

// Comparing bits is stricter than comparing doubles: 0.0 and -0.0 are equal as numbers but differ
// here, and a NaN equals one with the same bits. Copying with memcpy reads the bits without
// breaking the aliasing rules.
uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A random spline of the kinds a curve holds: degree 1 to 5, open, closed
// or periodic, rational or not, knots with runs up to the degree and now
// and then beyond it or closer than the kernel keeps apart.
krNUX::nuxCompactSpline randomSpline(std::mt19937& rng)
{
    // Every draw comes from the caller's generator in a fixed order, so adding, removing or moving
    // one changes all splines after it. The distributions are not fixed by the C++ standard, so
    // another standard library may give other splines for the same seed.
    std::uniform_int_distribution<int> degreeOf(1, 5), spansOf(1, 14), formOf(0, 2), pick(0, 9);
    const int degree = degreeOf(rng), spans = spansOf(rng), form = formOf(rng), dim = pick(rng) < 3 ? 3 : 2;
    const bool rational = pick(rng) < 4;
    krNUX::nuxCompactSpline s(spans, degree, form, dim, rational);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Three in ten splines start their knots at up to 10000 instead of 0, and two in ten have very
    // short spans, so that lengths are also compared where the knots lose digits.
    const double start = pick(rng) < 3 ? 1e4 * unit(rng) : 0.0, scale = pick(rng) < 2 ? 1e-3 : 1.0 + 9 * unit(rng);
    double t = start;
    int run = 0;
    for (int i = -degree; i <= spans + degree; ++i) {
        s.knot(i) = t;
        const int r = pick(rng);
        // An open spline repeats its knots at both ends. Closed and periodic ones get repeats only
        // by chance.
        const bool clamp = form == 0 && (i < 0 || i >= spans);
        // run counts the repeats after the first knot, so a value appears run + 1 times. At degree
        // 3 the limit is three equal knots, as 2 + 1 < 3 fails; when r is 0 the limit is one
        // higher and a fourth is let through.
        if ((clamp || r < 2) && run + 1 < degree + (r == 0 ? 1 : 0)) {
            ++run;  // the same knot again
        } else {
            run = 0;
            // Mostly the step is 0.05 to 1.05 times the scale. When r is 9, three in ten steps are
            // about 1e-12 of the knot's size, which gives nearly equal knots that are not the same
            // number.
            t += r == 9 && pick(rng) < 3 ? 1e-12 * (1.0 + std::fabs(t)) : scale * (0.05 + unit(rng));
        }
    }
    // The number of control points is asked of the spline, since it depends on the form as well as
    // on the spans and degree. The weights lie between 0.25 and 2.25, so dividing by them is
    // always possible.
    for (int j = 0; j < s.getNumCVs(); ++j) {
        for (int q = 0; q < dim; ++q)
            s.CV(j)[q] = 200.0 * unit(rng) - 100.0;
        if (rational)
            s.CV(j)[dim] = 0.25 + 2.0 * unit(rng);
    }
    s.modified();
    return s;
}

}  // namespace

// The curve's length measured span by span, without the kernel's chain of
// the whole: bit for bit the kernel's whole-spline length, and the same
// count of spans that did not settle. KR_CURVE_LENGTH_CASES asks for more.
TEST_F(NurbsCurveTest, TheLengthIsTheKernelsWholeSplineLengthBitForBit)
{
    // The variable replaces the count of 400 and need not be larger. A text that atoi can't read
    // as a number gives 0, and then no case runs.
    const char* deep = std::getenv("KR_CURVE_LENGTH_CASES");
    const int cases = deep ? std::atoi(deep) : 400;
    // One generator with a fixed seed runs through all cases, so a failing case number comes back
    // on the next run, and asking for more cases keeps the earlier ones as they were.
    std::mt19937 rng(20270104);
    const double tolerances[] = {1e-9, 1e-6, 1e-3, 0.1, 1.0, 0.0};
    for (int c = 0; c < cases; ++c) {
        const krNUX::nuxCompactSpline made = randomSpline(rng);
        kr::Reference<NurbsCurve> curve = NurbsCurve::create(made, nullptr, 0);
        ASSERT_FALSE(curve.isNull());
        // The tolerances take turns: case 0 uses 1e-9, case 7 uses 1e-6, and each sixth case uses
        // 0.0.
        const double tol = tolerances[c % 6];
        // The kernel measures the spline the curve has stored, not the one that was made, because
        // storing may drop equal weights. Both lengths then come from the same numbers.
        nux_spline* k = curve->getSpline().toNUX();
        ASSERT_NE(k, nullptr);
        // Both start at -1, so if only one of the two calls wrote its count, the comparison below
        // would show it.
        int kernelFlags = -1, flags = -1;
        const double expected = nux_len_bs(k, tol, &kernelFlags);
        // The kernel spline is a separate object that the test must free. It is deleted as soon as
        // its length is known, before any check.
        nux_delete(&k);
        const double length = curve->getCurveLength(tol, &flags);
        EXPECT_EQ(bitsOf(length), bitsOf(expected))
            << "case " << c << ": degree " << made.degree << ", " << made.numSpans << " spans, form " << made.form
            << (made.rational ? ", rational" : "") << ", tolerance " << tol << ": " << length << " against "
            << expected;
        EXPECT_EQ(flags, kernelFlags) << "case " << c;
    }
}

namespace {

// Every field and stored number of the two splines, bit for bit.
void expectSameBits(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    EXPECT_EQ(a.numSpans, b.numSpans);
    EXPECT_EQ(a.degree, b.degree);
    EXPECT_EQ(a.form, b.form);
    EXPECT_EQ(a.dim, b.dim);
    EXPECT_EQ(a.dimh, b.dimh);
    EXPECT_EQ(a.rational, b.rational);
    EXPECT_EQ(a.reallyRational, b.reallyRational);
    EXPECT_EQ(a.reallyRationalKnown, b.reallyRationalKnown);
    EXPECT_EQ(a.boxValid, b.boxValid);
    EXPECT_EQ(a.lastSpan, b.lastSpan);
    EXPECT_EQ(a.numCVs, b.numCVs);
    EXPECT_EQ(a.numCVs2, b.numCVs2);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.firstKnotIndex, b.firstKnotIndex);
    // The rest follows the pointers, so a difference here has to end the function. ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(a.block == nullptr, b.block == nullptr);
    if (!a.block)
        return;
    // The knots and, for each control point, dimh numbers, which include the weight of a rational
    // spline. memcmp then also tells apart values that compare equal, such as 0.0 and -0.0.
    const size_t doubles = size_t(a.getNumKnots() + a.getNumCVs() * a.dimh);
    EXPECT_EQ(std::memcmp(a.block, b.block, doubles * sizeof(double)), 0);
    // The box is read only while it is valid.
    if (a.boxValid)
        EXPECT_EQ(std::memcmp(a.boxMin, b.boxMin, 2 * size_t(a.dim) * sizeof(double)), 0);
    // Each spline has a block of its own, so the pointers themselves can't agree. Their distances
    // from the start of the block can, and they show that both are laid out alike.
    EXPECT_EQ(a.knotBase - a.block, b.knotBase - b.block);
    EXPECT_EQ(a.cvs - a.block, b.cvs - b.block);
    EXPECT_EQ(a.boxMin - a.block, b.boxMin - b.block);
    EXPECT_EQ(a.boxMax - a.block, b.boxMax - b.block);
}

// A seeded cubic of many spans in the plane, rational when asked, open or
// periodic; its box found and an evaluation's span hint left set, as a
// spline that was worked on has them.
krNUX::nuxCompactSpline longCubic(int spans, bool rational, int form, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> at(-100.0, 100.0), weight(0.5, 2.0);
    krNUX::nuxCompactSpline s(spans, 3, form, 2, rational);
    // The knots are evenly spaced and not repeated at the ends: with 40 spans they run from -0.075
    // to 1.075, and the curve's own range is 0 to 1.
    for (int i = -3; i <= spans + 3; ++i)
        s.knot(i) = double(i) / spans;
    for (int j = 0; j < s.getNumCVs(); ++j) {
        s.CV(j)[0] = at(rng);
        s.CV(j)[1] = at(rng);
        if (rational)
            s.CV(j)[2] = weight(rng);
    }
    s.modified();
    // The results are thrown away; the calls are made for what they leave behind in the spline.
    // Three places are enough for two coordinates and a weight.
    double lo[3], hi[3], P[3];
    s.getBoundingBox(lo, hi);
    s.eval(0.7, P);
    return s;
}

}  // namespace

// A curve that takes a spline stores what replacing with it stores, bit for
// bit, leaves the given spline empty, and reports, refuses and undoes alike.
TEST_F(NurbsCurveTest, TakingASplineStoresWhatReplacingStores)
{
    // Each case owns its spline, so the same one can be given to both curves and its span count is
    // still there after the undo and redo.
    struct Case {
        const char* name;
        krNUX::nuxCompactSpline spline;
    };
    std::vector<Case> cases;
    cases.push_back({"quadratic", arc()});
    cases.push_back({"equal weights", arc(true, 1.0)});
    cases.push_back({"weighted", arc(true, 0.5)});
    cases.push_back({"long cubic", longCubic(3000, false, 0, 7)});
    cases.push_back({"long rational cubic", longCubic(3000, true, 0, 8)});
    cases.push_back({"periodic cubic", longCubic(40, false, 2, 9)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMDoc d;
        // Both curves begin with the same weighted arc, so undo has a real spline to go back to
        // and not an empty curve.
        kr::Reference<NurbsCurve> replaced = NurbsCurve::create(arc(true, 3.0), d.group.get(), 6);
        kr::Reference<NurbsCurve> taken = NurbsCurve::create(arc(true, 3.0), d.group.get(), 6);
        SignalCount signal;
        krRTB::Connection* conn = taken->getSplineModSignal()->connect(&signal, &SignalCount::on);
        ModLog log(taken.get());
        epKernel::Transaction* t = d.start();
        EXPECT_FALSE(replaced->replaceSpline(c.spline));
        // takeSpline empties what it is given, so it gets a copy, and the copy is what the checks
        // for an empty spline look at.
        krNUX::nuxCompactSpline given(c.spline);
        EXPECT_FALSE(taken->takeSpline(given));
        // Both changes are made in one transaction, so each undo or redo below moves the two
        // curves together and they can be compared at every stage.
        d.end(t);
        expectSameBits(taken->getSpline(), replaced->getSpline());
        EXPECT_EQ(given.numSpans, 0);
        EXPECT_EQ(given.block, nullptr);
        EXPECT_EQ(signal.fired, 1);
        EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eShape});
        // Undo gives the curve's spline before back, redo the taken one.
        ASSERT_TRUE(d.undo());
        expectSameBits(taken->getSpline(), replaced->getSpline());
        // Comparing the curves with each other would also pass if neither had been undone. The
        // span count ties them to a known state: 1 for the arc they began with, and 3000 for a
        // long cubic once it is redone.
        EXPECT_EQ(taken->getSpline().numSpans, 1);
        ASSERT_TRUE(d.redo());
        expectSameBits(taken->getSpline(), replaced->getSpline());
        EXPECT_EQ(taken->getSpline().numSpans, c.spline.numSpans);
        taken->getSplineModSignal()->disconnect(conn);
    }

    // A spline that is not finite is refused: the curve keeps its own and
    // the given spline is left as it was.
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(arc(), nullptr, 0);
    // Twenty spans against the curve's one, so the checks can tell which spline each side holds
    // after the refusal.
    krNUX::nuxCompactSpline bad = longCubic(20, false, 0, 10);
    bad.CV(5)[1] = std::nan("");
    const krUtil::Error e = curve->takeSpline(bad);
    EXPECT_TRUE(e);
    EXPECT_NE(std::string(e.message()), "");
    EXPECT_EQ(curve->getSpline().numSpans, 1);
    EXPECT_EQ(bad.numSpans, 20);
    // Tested with isnan because a NaN is not equal even to itself. It shows that the refused
    // spline keeps its contents, the bad number included, and not only its span count.
    EXPECT_TRUE(std::isnan(bad.CV(5)[1]));
}
