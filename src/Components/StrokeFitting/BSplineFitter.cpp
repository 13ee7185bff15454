/*
 * Fits cubic splines to stroke points and recognises or builds lines, circles and ellipses. The
 * core is a loop in fit(): solve a constrained least-squares system, measure the deviation at the
 * points, split the spans and solve again, with the point parameters shared between solver and
 * loop. segmentedFitting() first cuts a stroke at its straight runs, fits each piece with fit()
 * and passes directions across the cuts so that the pieces meet smoothly. The distance functions
 * walk along the points and start each local search from the parameters found before, so they
 * expect points in stroke order. Kernel splines are raw pointers held by a NUXShared holder, which
 * has to outlive their use.
 */
#include "StrokeFitting/BSplineFitter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Utility/Pair.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "StrokeFitting/CubicPointEval.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;
using krLinear::Vector2;
using krNUX::nuxCompactSpline;

namespace TolvaneCM {

namespace {

using KernelHolder = kr::Reference<krNUX::NUXShared>;

double bsfKnotTolerance()
{
    double tol = 1e-10;
    // The preset 1e-10 stands if the kernel call leaves tol untouched.
    NUXI_getKnotTolerance(&tol);
    return tol;
}

// One evaluation workspace for many evaluations of one spline: the
// workspace a plain eval takes from the pool and gives back each time.
// Positions of polynomial cubics, what the fitter asks for most, skip the
// workspace and come out the same.
class BsfEval {
public:
    // Keeps a reference to s, so the spline must outlive this object and stay unchanged while it
    // is in use.
    explicit BsfEval(const nuxCompactSpline& s)
        : m_s(s), m_ctx(krNUX::getSplineEvalCtx(&s)), m_cubic(CubicPointEval::applies(s)), m_points(s)
    {
    }
    ~BsfEval() { krNUX::returnSplineEvalCtx(m_ctx); }
    // A copy would hand the same workspace back twice.
    BsfEval(const BsfEval&) = delete;
    BsfEval& operator=(const BsfEval&) = delete;

    Point operator()(double t) const
    {
        if (m_cubic)
            return m_points(t);
        double P[4] = {0, 0, 0, 0};
        m_s.eval(m_ctx, t, P);
        return Point(P[0], P[1], P[2]);
    }
    void eval(double t, double* P, double* D1) const { m_s.eval(m_ctx, t, P, D1); }
    void eval(double t, double* P, double* D1, double* D2) const { m_s.eval(m_ctx, t, P, D1, D2); }

private:
    const nuxCompactSpline& m_s;
    krNUX::nuxCompactSplineEval* m_ctx;
    bool m_cubic;
    CubicPointEval m_points;
};

// Direction of the difference of two stroke points rounded to single
// precision, as a unit 3D vector.
Vector bsfTangent(const Point2& to, const Point2& from)
{
    // The rounding to single precision comes before the scaling, so the result is a unit vector
    // whose direction carries float accuracy.
    const krLinear::Vector2Flt d(to - from);
    Vector v(d[0], d[1], 0.0);
    v.normalize();
    return v;
}

// The kernel's whole-spline searches of many points on one spline, with
// the span work made once.
class BsfGlobalSearch {
public:
    // The spline k is not owned and must outlive the search. pntsCurveDist2() declares its holder
    // first, so the search context is freed before the spline.
    explicit BsfGlobalSearch(NUX_SPLINE* k) : m_k(k) {}
    ~BsfGlobalSearch() { nux_cls_bs_ctx_free(&m_ctx); }
    BsfGlobalSearch(const BsfGlobalSearch&) = delete;
    BsfGlobalSearch& operator=(const BsfGlobalSearch&) = delete;
    // As the kernel's closest point without a guess: 0 with t set, else not 0.
    int operator()(const double* P, double* t)
    {
        // Made at the first search, so a run of points that gets by with local searches never pays
        // for the span work.
        if (!m_ctx)
            m_ctx = nux_cls_bs_ctx_make(m_k);
        int err = 0;
        double x = 0.0;
        // On this path *t keeps the caller's value.
        if (nux_cls_pt_bs_at(m_ctx, P, &x, &err) != 1)
            return -5;
        *t = x;
        return err;
    }

private:
    NUX_SPLINE* m_k;
    NUX_CLS_BS_CTX* m_ctx = nullptr;
};

// Closest parameter of a spline point: with a guess a local Newton search
// from it, else the kernel's search over the whole spline.
double bsfClosestParam(const nuxCompactSpline& s, const BsfEval& ev, NUX_SPLINE* k, const Point& q, bool useGuess,
                       double guess, BsfGlobalSearch* global = nullptr)
{
    double lo = 0.0, hi = 1.0;
    s.getDomain(lo, hi);
    if (!useGuess) {
        double t = lo;
        double P[3] = {q[0], q[1], q[2]};
        // The shared search context is used when the caller gives one, else the kernel's single
        // query. A failed search yields the domain start, which the caller cannot tell from a real
        // hit there.
        if ((global ? (*global)(P, &t) : rma_clspt_crv(k, P, 0, &t)) == 0)
            return t;
        return lo;
    }
    double t = std::min(std::max(guess, lo), hi);
    for (int it = 0; it < 30; ++it) {
        double P[4] = {0, 0, 0, 0}, D1[4] = {0, 0, 0, 0}, D2[4] = {0, 0, 0, 0};
        ev.eval(t, P, D1, D2);
        const Vector r(P[0] - q[0], P[1] - q[1], P[2] - q[2]);
        const Vector d1(D1[0], D1[1], D1[2]), d2(D2[0], D2[1], D2[2]);
        const double g = dot(r, d1);
        // Second derivative of half the squared distance. Where it is not positive a Newton step
        // would head for a maximum, so the squared speed alone replaces it and the step goes
        // downhill again. The negated test also catches NaN.
        double h = d1.length2() + dot(r, d2);
        if (!(h > 0.0))
            h = d1.length2();
        // The curve stands still at t, so there is no direction to move in and the current
        // parameter is returned.
        if (!(h > 0.0))
            break;
        // Clamping keeps the search inside the domain. A foot beyond an end settles on that end,
        // because the next clamped step is then zero.
        double nt = std::min(std::max(t - g / h, lo), hi);
        if (std::fabs(nt - t) <= 1e-14 * (hi - lo + 1.0)) {
            t = nt;
            break;
        }
        t = nt;
    }
    return t;
}

// What one solve needs. The pointers are borrowed and must stay valid during the call. params is
// writable because bsfSolve() may replace the parameters, while hard holds indices into pnts.
struct BsfSolveInput {
    const kr::vector<Point>* pnts;
    kr::vector<double>* params;
    const kr::set<int>* hard;
    bool useTangents;
    Vector startTangent;
    Vector endTangent;
};

// Solves once for the control points of bs over its present knots and writes them into bs. Returns
// false if any kernel call reports an error.
bool bsfSolve(NUX_SPLINE* bs, const BsfSolveInput& in, bool correct)
{
    const kr::vector<Point>& p = *in.pnts;
    kr::vector<double>& u = *in.params;
    const int n = p.size();
    // Moves each inner parameter towards the foot of its point on the curve bs holds from the
    // round before, which is why this runs ahead of the new solve. The upper bound 1.0 fits the
    // [0, 1] domain of fit(); fitIndexParameterised(), whose domain ends at n - 1, passes correct
    // = false.
    if (correct) {
        const nuxCompactSpline cs(bs);
        const BsfEval ev(cs);
        kr::vector<double> nu = u;
        bool ok = true;
        for (int i = 1; i + 1 < n && ok; ++i) {
            double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
            ev.eval(u[i], P, D);
            const Vector d(D[0], D[1], D[2]);
            const double l2 = d.length2();
            // Dividing by a speed near zero would throw the parameter far away, so such a point
            // keeps its old one.
            if (l2 < krLinear::epsilonTol)
                continue;
            const double c = u[i] + dot(p[i] - Point(P[0], P[1], P[2]), d) / l2;
            // A single candidate at or below the old parameter of its predecessor, or not below 1,
            // rejects the correction for all points. The new values are gathered in nu so that u
            // is still intact then.
            if (!(c > u[i - 1] && c < 1.0))
                ok = false;
            nu[i] = c;
        }
        if (ok)
            u = nu;
    }
    int st = 0;
    // Direction rows couple the coordinates and need per-coordinate
    // unknowns; without them (no tangents, or only zero ones, which add no
    // row) whole points are cheaper to assemble.
    const bool startRow = in.useTangents && in.startTangent.length2() > 0.0;
    const bool endRow = in.useTangents && bs->m > 1 && bs->form != 2 && in.endTangent.length2() > 0.0;
    NUX_MVLS* s = nux_mvls_ob(bs, startRow || endRow ? 0 : 1, &st);
    if (!s || st != 0) {
        if (s)
            nux_mvls_db(&s, &st);
        return false;
    }
    bool good = true;
    // Remembers a failure in good and clears st, so that a later call that succeeds cannot hide an
    // earlier error.
    auto check = [&good, &st]() {
        if (st != 0)
            good = false;
        st = 0;
    };
    const int k = nux_mvls_aob_index(s, bs);
    nux_mvls_fix(s, &st);
    check();
    double t0 = u[0], t1 = u[n - 1];
    double lo[2] = {0, 1};
    // The first and last point are held at the ends of the knot domain, which is [0, 1] from fit()
    // and [0, n - 1] from fitIndexParameterised().
    nux_domain(bs, lo);
    t0 = lo[0];
    t1 = lo[1];
    double P[3];
    p[0].get(P);
    nux_mvls_at_pt_h(s, P, k, &t0, &st);
    check();
    for (int i = 1; i + 1 < n; ++i) {
        // Hard points get an exact row in the next loop instead of a weighted one here.
        if (in.hard->contains(i))
            continue;
        p[i].get(P);
        nux_mvls_at_pt_s(s, P, k, &u[i], 1.0, &st);
        check();
    }
    for (int h : *in.hard) {
        // The end points already have their exact rows, and a second one for the same point would
        // be redundant. Indices outside the stroke are dropped as well.
        if (h <= 0 || h >= n - 1)
            continue;
        p[h].get(P);
        nux_mvls_at_pt_h(s, P, k, &u[h], &st);
        check();
    }
    if (n > 1) {
        p[n - 1].get(P);
        nux_mvls_at_pt_h(s, P, k, &t1, &st);
        check();
    }
    if (in.useTangents) {
        const int ord = 1;
        // A zero direction asks for nothing: no row is added for it.
        if (startRow) {
            double V[3];
            in.startTangent.get(V);
            nux_mvls_parallel_h(s, k, &t0, &ord, V, &st);
            check();
        }
        if (endRow) {
            double V[3];
            in.endTangent.get(V);
            nux_mvls_parallel_h(s, k, &t1, &ord, V, &st);
            check();
        }
    }
    // Adds rows with a zero target and a weight of 1e-6 times the step, tiny against the 1.0 of a
    // point. They steer what the points leave undetermined, such as a span without points after a
    // split, and hardly disturb the fit elsewhere.
    NUX_HAZE1 it;
    nux_haze_bs_init(bs, bs->m, &it, 1);
    const double zero[3] = {0, 0, 0};
    const int ord1 = 1;
    while (nux_haze_bs(&it) != 0) {
        double t = it.t;
        nux_mvls_sc_dp(s, 1.0, zero, k, &t, &ord1, 1e-6 * it.step, &st);
        check();
    }
    if (good) {
        nux_mvls_solve(s, &st);
        check();
    }
    // The system is released whether or not the solve worked. Its status goes into a separate
    // variable, so an error on release also fails the call.
    int st2 = 0;
    nux_mvls_db(&s, &st2);
    return good && st2 == 0;
}

// Area between the spline and the reference samples of the points.
double bsfAreaError(const nuxCompactSpline& s, const kr::vector<Point>& ref)
{
    double lo = 0, hi = 1;
    s.getDomain(lo, hi);
    kr::vector<Point> S;
    S.reserve(256);
    const double step = (hi - lo) / 255.0;
    const BsfEval ev(s);
    // The last sample takes hi itself, because lo + 255 * step may miss it by rounding.
    for (int i = 0; i < 256; ++i)
        S.append(ev(i == 255 ? hi : lo + i * step));
    kr::vector<Point> Q;
    ParamPolyline(S, false).quasi(Q, 0);
    const int m = std::min(Q.size(), ref.size());
    double err = 0.0;
    for (int k = 1; k < m; ++k) {
        // The four-sided patch between neighbouring samples is cut along the diagonal from Q[k -
        // 1] to ref[k]. With Q going from (0, 0) to (1, 0) and ref from (0, 1) to (1, 1), each
        // triangle gives 0.5 and the patch 1. Absolute areas are summed, so crossings do not
        // cancel out.
        err += 0.5 * cross(Q[k] - Q[k - 1], ref[k] - Q[k - 1]).length();
        err += 0.5 * cross(ref[k] - Q[k - 1], ref[k - 1] - Q[k - 1]).length();
    }
    return err;
}

} // namespace

// Refines from a coarse spline in rounds until no splittable span has a point beyond the
// tolerance, the area error grows too much or bs->n reaches the number of points.
bool BSplineFitter::fit(const kr::vector<Point>& pnts, nuxCompactSpline& spline) const
{
    const int n = pnts.size();
    if (n < 2)
        return false;
    const bool useTangents = m_startTangent.length2() > 0.0 || m_endTangent.length2() > 0.0;
    kr::vector<double> u(n);
    u[0] = 0.0;
    // The parameter grows with the square root of the chord, which evens out long and short steps.
    // Chords of 1 and 4 give steps of 1 and 2, hence parameters 0, 1/3 and 1 after scaling.
    // Repeated points share a parameter.
    for (int i = 1; i < n; ++i)
        u[i] = u[i - 1] + std::sqrt((pnts[i] - pnts[i - 1]).length());
    const double total = u[n - 1];
    // With all points practically in one place the scaling below would divide by about zero. The
    // result is a single cubic span with four knots at 0, four at 1 and all four control points on
    // the first point.
    if (total < 1e-8) {
        spline.initialize(1, 3, 0, 3, false);
        for (int i = -3; i <= 4; ++i)
            spline.knot(i) = i <= 0 ? 0.0 : 1.0;
        for (int j = 0; j < 4; ++j)
            pnts[0].get(spline.CV(j));
        spline.modified();
        return true;
    }
    for (int i = 1; i < n; ++i)
        u[i] /= total;
    u[n - 1] = 1.0;

    // Hard points are exact conditions, so the first solve starts with as many spans as there are
    // hard points to have the freedom to meet them.
    const int spans0 = m_hardPoints.empty() ? 2 : m_hardPoints.size();
    KernelHolder holder(new krNUX::NUXShared(nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, spans0, 0, 0, 0)));
    NUX_SPLINE* bs = static_cast<NUX_SPLINE*>(holder->get());
    if (!bs)
        return false;
    nux_set_bs_unif_kn(0.0, 1.0, bs);

    kr::vector<Point> ref;
    ParamPolyline(pnts, false).quasi(ref, 256);
    const double ktol = bsfKnotTolerance();
    double best = DBL_MAX;
    bool haveKept = false;
    bool ok = true;
    nuxCompactSpline kept;
    // The struct points at u, so parameters corrected inside bsfSolve() are the ones the deviation
    // test below evaluates at.
    BsfSolveInput in{&pnts, &u, &m_hardPoints, useTangents, m_startTangent, m_endTangent};
    for (int i = 1;; ++i) {
        // The first three solves use the chord-based parameters. Correction starts with the
        // fourth, when the curve is close enough to the points for projections to mean something.
        if (!bsfSolve(bs, in, i >= 4)) {
            ok = false;
            if (i == 1) {
                // The chord stands in for the fit, yet the call still returns false. If the end
                // points coincide no line is built, and the caller's spline stays untouched.
                createBsLine(Point2(pnts[0][0], pnts[0][1]), Point2(pnts[n - 1][0], pnts[n - 1][1]), kept, 1.0);
                haveKept = kept.numSpans > 0;
            }
            break;
        }
        const nuxCompactSpline cur(bs);
        const BsfEval ev(cur);
        // Every span is split once any splittable span has a point beyond
        // the tolerance, so the first such point decides: the rest of the
        // points need no evaluation.
        const int spans = cur.numSpans;
        bool beyond = false;
        int sp = 0;
        for (int j = 0; j < n && !beyond; ++j) {
            // The span index moves forward along with the points instead of being searched anew
            // for each one. A point whose parameter falls behind the current span is passed over,
            // as is one in a span too narrow to split.
            while (sp < spans && u[j] > cur.knot(sp + 1) + ktol)
                ++sp;
            if (sp >= spans)
                break;
            if (u[j] < cur.knot(sp) - ktol || !(cur.knot(sp + 1) - cur.knot(sp) > 2.0 * ktol))
                continue;
            beyond = (pnts[j] - ev(u[j])).length() > m_tolerance;
        }
        bool refined = false;
        if (beyond) {
            // Spans are read from cur while the knots go into bs, so the insertions do not shift
            // the index j. Knots 0, 0.5, 1 gain 0.25 and 0.75, which turns 2 spans into 4. Spans
            // of at most twice the knot tolerance stay whole, since their halves could not be told
            // apart.
            for (int j = 0; j < spans; ++j) {
                const double a = cur.knot(j), b = cur.knot(j + 1);
                if (b - a > 2.0 * ktol) {
                    nux_bs_add_kn(0.5 * (a + b), 1, bs);
                    refined = true;
                }
            }
        }
        const double err = bsfAreaError(cur, ref);
        // A jump in the area means the finer spline has begun to swing between the points, so the
        // spline of the round before is kept. With a best area of 1.0, an error of 2.5 is still
        // accepted and best stays 1.0, while 3.5 ends the loop.
        if (haveKept && err > 3.0 * best)
            break;
        best = std::min(best, err);
        kept = cur;
        haveKept = true;
        // The second test ends the rounds while points may still lie beyond the tolerance, so a
        // true result does not promise that the tolerance is met.
        if (!refined || bs->n >= n)
            break;
    }
    if (haveKept)
        spline = kept;
    return ok;
}

// The domain follows the point indices, so that the spline at parameter i belongs to point i. The
// output is written after a successful solve and is otherwise left alone.
bool BSplineFitter::fitIndexParameterised(const kr::vector<Point>& pnts, int spans, const Vector& startTangent,
                                          const Vector& endTangent, nuxCompactSpline& spline)
{
    const int n = pnts.size();
    if (n < 2 || spans < 1)
        return false;
    KernelHolder holder(new krNUX::NUXShared(nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, spans, 0, 0, 0)));
    NUX_SPLINE* bs = static_cast<NUX_SPLINE*>(holder->get());
    if (!bs)
        return false;
    nux_set_bs_unif_kn(0.0, n - 1.0, bs);
    kr::vector<double> u(n);
    for (int i = 0; i < n; ++i)
        u[i] = i;
    const kr::set<int> noHard;
    const BsfSolveInput in{&pnts, &u, &noHard, true, startTangent, endTangent};
    if (!bsfSolve(bs, in, false))
        return false;
    spline = nuxCompactSpline(bs);
    return true;
}

// Finds stretches of at least five points that are straight to within rounding, as ruled or
// snapped input gives, and not merely nearly straight ones. An inner point counts as flat when the
// stroke passes it without turning.
void BSplineFitter::lineExtraction(const kr::vector<Point2>& p, kr::map<int, int>& lines)
{
    lines.clear();
    const int n = p.size();
    if (n <= 3)
        return;
    kr::vector<double> L(n);
    L[0] = 0.0;
    for (int i = 1; i < n; ++i)
        L[i] = L[i - 1] + (p[i] - p[i - 1]).length();
    kr::vector<char> flat(n, 0);
    for (int i = 1; i + 1 < n; ++i) {
        const krLinear::Vector2Flt a(p[i] - p[i - 1]);
        const krLinear::Vector2Flt b(p[i + 1] - p[i]);
        const double ax = a[0], ay = a[1], bx = b[0], by = b[1];
        const double d = ax * bx + ay * by;
        const double den = (L[i] - L[i - 1]) * (L[i + 1] - L[i]);
        // The cross product over both lengths is the sine of the turn. Repeated points make den
        // zero and get 1.0, which marks the point as not flat.
        const double turn = den > 0.0 ? (bx * ay - by * ax) / den : 1.0;
        // The dot product must be positive, as a full reversal also has a sine of zero. Its
        // absolute floor also rules out very short steps: two of 5e-5 give 2.5e-9 and fail.
        flat[i] = d >= 1e-8 && turn > -1e-8 && turn < 1e-8;
    }
    kr::vector<kr::pair<double, kr::pair<int, int>>> runs;
    for (int i = 1; i + 1 < n;) {
        if (!flat[i]) {
            ++i;
            continue;
        }
        int g = i;
        while (g + 1 < n - 1 && flat[g + 1])
            ++g;
        // The run reaches one point past its flat points on each side. Flat points 3, 4, 5 give
        // the run 2 to 6, which is accepted; flat points 3 and 4 give 2 to 5, which is too short.
        // Two runs may share an end point but never overlap further.
        const int s = i - 1, e = g + 1;
        if (e - s > 3)
            runs.append(kr::pair<double, kr::pair<int, int>>(L[e] - L[s], kr::pair<int, int>(s, e)));
        i = g + 1;
    }
    // Longest first, so that the limit of six drops the shortest runs and the length test below
    // may stop at its first failure. Equal lengths keep stroke order.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const double minLen = 0.05 * L[n - 1];
    for (int k = 0; k < runs.size() && k < 6; ++k) {
        if (runs[k].first < minLen)
            break;
        lines[runs[k].second.first] = runs[k].second.second;
    }
}

// Neighbouring pieces share their break point. If one piece fails the call returns false at once,
// and the pieces fitted so far remain in the outputs.
bool BSplineFitter::segmentedFitting(const kr::vector<Point2>& p, const kr::set<int>* hardPoints, bool lengthsWanted,
                                     double tolerance, const Vector* startTangent, const Vector* endTangent,
                                     kr::vector<nuxCompactSpline>& splines, kr::vector<double>& lengths)
{
    splines.clear();
    lengths.clear();
    const int n = p.size();
    if (n < 2)
        return false;
    kr::map<int, int> lines;
    lineExtraction(p, lines);
    kr::set<int> breaks;
    breaks.insert(0);
    breaks.insert(n - 1);
    for (const auto& e : lines) {
        breaks.insert(e.first);
        breaks.insert(e.second);
    }
    kr::vector<int> br;
    for (int b : breaks)
        br.append(b);
    splines.reserve(br.size() - 1);
    const bool recordLengths = br.size() > 2 || lengthsWanted;
    for (int k = 1; k < br.size(); ++k) {
        const int s = br[k - 1], e = br[k];
        kr::vector<Point> piece;
        piece.reserve(e - s + 1);
        for (int i = s; i <= e; ++i)
            piece.append(Point(p[i][0], p[i][1], 0.0));
        kr::set<int> hard;
        if (hardPoints)
            for (int h : *hardPoints)
                if (h >= s && h <= e)
                    hard.insert(h - s);
        BSplineFitter f(tolerance);
        f.setHardPointIndices(hard);
        // A piece that begins at the start of a run is the run itself, because runs do not overlap
        // and both their ends are breaks. A curved piece therefore has straight neighbours at its
        // inner breaks and borrows their directions.
        if (!lines.contains(s)) {
            if (s > 0)
                f.setStartTangent(bsfTangent(p[s], p[s - 1]));
            else if (startTangent)
                f.setStartTangent(*startTangent);
            if (e < n - 1)
                f.setEndTangent(bsfTangent(p[e + 1], p[e]));
            else if (endTangent)
                f.setEndTangent(*endTangent);
        } else {
            // The run uses its own first and last step, the same ones its curved neighbours
            // borrow. At the outer ends of the stroke it gets no direction, so the caller's
            // tangents have no effect on a straight piece there.
            if (s > 0)
                f.setStartTangent(bsfTangent(p[s + 1], p[s]));
            if (e < n - 1)
                f.setEndTangent(bsfTangent(p[e], p[e - 1]));
        }
        nuxCompactSpline sp;
        if (!f.fit(piece, sp))
            return false;
        if (!recordLengths) {
            splines.append(sp);
            continue;
        }
        const double len = strokeLength(piece, 0, piece.size());
        // Keeps pieces of almost no length out of the result. The first piece is taken whatever
        // its length and gives way to a longer successor; later short ones are dropped. Lengths of
        // 0, 5 and 1e-7 leave one spline, with length 5.
        if (lengths.empty()) {
            splines.append(sp);
            lengths.append(len);
        } else if (lengths.back() < 1e-6 && len > lengths.back()) {
            splines.back() = sp;
            lengths.back() = len;
        } else if (len >= 1e-6) {
            splines.append(sp);
            lengths.append(len);
        }
    }
    return true;
}

// ---- shape tests and builders ----

bool BSplineFitter::defCircleBy3Pnts2D(const Point2& a, const Point2& b, const Point2& c, Point2& centre,
                                       double& radius)
{
    const Vector2 u = b - a, v = c - b;
    const Vector2 du(-u[1], u[0]), dv(-v[1], v[0]);
    const double cr = du[0] * dv[1] - du[1] * dv[0];
    // cr is twice the signed area of the triangle, so points nearly in line or very close together
    // are refused here.
    if (std::fabs(cr) < 1e-6)
        return false;
    const Point2 ma = a + u * 0.5, mb = b + v * 0.5;
    // ma + t du = mb + s dv
    const Vector2 w = mb - ma;
    const double t = (w[0] * dv[1] - w[1] * dv[0]) / cr;
    centre = ma + du * t;
    radius = ((centre - a).length() + (centre - b).length() + (centre - c).length()) / 3.0;
    return true;
}

// Takes the circle through three points spread over the stroke and tests the others against it.
// The centre and radius may have been written even when the answer is false.
bool BSplineFitter::isCircle2D(const kr::vector<Point2>& p, double tol, Point2& centre, double& radius,
                               bool allowOpen)
{
    const int n = p.size();
    if (n <= 3)
        return false;
    if (!allowOpen && !(std::fabs(p[0][0] - p[n - 1][0]) < 1e-6 && std::fabs(p[0][1] - p[n - 1][1]) < 1e-6))
        return false;
    if (!defCircleBy3Pnts2D(p[0], p[n / 3], p[2 * n / 3], centre, radius))
        return false;
    const double lo = (radius - tol) * (radius - tol), hi = (radius + tol) * (radius + tol);
    // Squared length of the chord that dips by tol below the circle. With radius 10 and tol 0.1 it
    // is 7.96, a chord of about 2.82. Longer steps would cut the circle by more than tol although
    // both their ends lie on it.
    const double chord2 = 4.0 * (2.0 * radius * tol - tol * tol);
    for (int i = 1; i < n; ++i) {
        const double d = (p[i] - centre).length2();
        if (d < lo || d > hi)
            return false;
        if ((p[i] - p[i - 1]).length2() > chord2)
            return false;
    }
    return true;
}

bool BSplineFitter::toConic(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                            double& A, double& B, double& C, double& D, double& E, double& F)
{
    const double* q[5] = {p1, p2, p3, p4, p5};
    double m[5][6];
    for (int r = 0; r < 5; ++r) {
        const double x = q[r][0], y = q[r][1], w = q[r][2];
        const double row[6] = {x * x, x * y, y * y, x * w, y * w, w * w};
        for (int c = 0; c < 6; ++c)
            m[r][c] = row[c];
    }
    // The null space of a 5 x 6 matrix of rank 5: signed 5 x 5 minors.
    double coef[6];
    for (int skip = 0; skip < 6; ++skip) {
        // Elimination destroys the matrix, so each minor starts from a fresh copy of m without the
        // skipped column.
        double a[5][5];
        for (int r = 0; r < 5; ++r)
            for (int c = 0, cc = 0; c < 6; ++c)
                if (c != skip)
                    a[r][cc++] = m[r][c];
        double det = 1.0;
        for (int col = 0; col < 5; ++col) {
            int piv = col;
            for (int r = col + 1; r < 5; ++r)
                if (std::fabs(a[r][col]) > std::fabs(a[piv][col]))
                    piv = r;
            // The minor is exactly zero when no pivot is left. If this holds for the first five
            // minors, the points do not fix a conic and the function returns false below.
            if (a[piv][col] == 0.0) {
                det = 0.0;
                break;
            }
            if (piv != col) {
                for (int c = 0; c < 5; ++c)
                    std::swap(a[col][c], a[piv][c]);
                det = -det;
            }
            det *= a[col][col];
            for (int r = col + 1; r < 5; ++r) {
                const double f = a[r][col] / a[col][col];
                for (int c = col; c < 5; ++c)
                    a[r][c] -= f * a[col][c];
            }
        }
        coef[skip] = (skip % 2 ? -1.0 : 1.0) * det;
    }
    int lead = -1;
    for (int i = 0; i < 5 && lead < 0; ++i)
        if (coef[i] != 0.0)
            lead = i;
    if (lead < 0)
        return false;
    const double s = coef[lead];
    A = coef[0] / s;
    B = coef[1] / s;
    C = coef[2] / s;
    D = coef[3] / s;
    E = coef[4] / s;
    F = coef[5] / s;
    return true;
}

// Reads centre, half axes and angle from the conic. For x*x + 4*y*y - 4 = 0, g is -4, s is 9 and N
// is 32, so a2 = 32 / 8 = 4 and c2 = 32 / 32 = 1, the half axes being 2 and 1 at angle 0. The
// outputs may be partly written when the result is false.
bool BSplineFitter::defEllipseBy5Pnts2D(const Point2& p1, const Point2& p2, const Point2& p3, const Point2& p4,
                                        const Point2& p5, double coeffs[6], Point2& centre, Vector2& axis1,
                                        Vector2& axis2)
{
    const double h[5][3] = {{p1[0], p1[1], 1}, {p2[0], p2[1], 1}, {p3[0], p3[1], 1}, {p4[0], p4[1], 1},
                            {p5[0], p5[1], 1}};
    double A, B, C, D, E, F;
    if (!toConic(h[0], h[1], h[2], h[3], h[4], A, B, C, D, E, F))
        return false;
    coeffs[0] = A;
    coeffs[1] = B;
    coeffs[2] = C;
    coeffs[3] = D;
    coeffs[4] = E;
    coeffs[5] = F;
    const double b = B / 2, d = D / 2, e = E / 2;
    const double g = b * b - A * C;
    const double s = B * B + (A - C) * (A - C);
    // A circle's conic has s = 0 exactly, but rounding leaves it tiny, not 0.
    if (s <= 1e-12 * (A * A + B * B + C * C) || g == 0.0)
        return false;
    centre = Point2((C * d - b * e) / g, (A * e - b * d) / g);
    const double N = 2.0 * (A * e * e + C * d * d + F * b * b - 2.0 * b * d * e - A * C * F);
    const double rs = std::sqrt(s);
    double a2 = N / ((rs - (A + C)) * g);
    double c2 = N / ((-rs - (A + C)) * g);
    // Other conics, such as hyperbolas, lack two positive squared half axes and stop here before
    // the square roots.
    if (!(a2 > 0.0) || !(c2 > 0.0))
        return false;
    double a = std::sqrt(a2), c = std::sqrt(c2);
    double th;
    if (std::fabs(B) <= 1e-8)
        th = A < C ? 0.0 : M_PI / 2;
    else
        th = std::atan(B / (A - C)) / 2 + (A >= C ? M_PI / 2 : 0.0);
    if (a < c) {
        std::swap(a, c);
        th -= M_PI / 2;
    }
    const Vector2 dir(std::cos(th), std::sin(th));
    // The long axis has two possible directions. This picks the one whose end is nearer to p1, so
    // that an ellipse built from the axes starts on the stroke's first side.
    if ((centre - dir * a - p1).length2() < (centre + dir * a - p1).length2())
        th += M_PI;
    const double ct = std::cos(th), st = std::sin(th);
    axis1 = Vector2(a * ct, a * st);
    const Vector2 w1 = p1 - centre, w2 = p2 - centre;
    // The sign of the cross product tells which way the stroke turns from p1 to p2. axis2 goes to
    // that side, so a sweep from axis1 to axis2 follows the drawing direction.
    if (w1[0] * w2[1] - w1[1] * w2[0] >= 0.0)
        axis2 = Vector2(-c * st, c * ct);
    else
        axis2 = Vector2(c * st, -c * ct);
    return true;
}

namespace {

// Compares q with an ellipse point on the line through the centre and q, not with the nearest one.
// The result is thus never below the true squared distance, which makes the test err on the strict
// side.
double bsfEllipseDist2(const Point2& q, const Point2& m, const Vector2& a1, const Vector2& a2)
{
    const Vector2 d = q - m;
    const double th = std::atan2(a1[0] * d[1] - a1[1] * d[0], d[0] * a2[1] - d[1] * a2[0]);
    double c = std::cos(th), s = std::sin(th);
    if (c * d[0] + s * d[1] < 0.0) {
        c = -c;
        s = -s;
    }
    return ((m + a1 * c + a2 * s) - q).length2();
}

} // namespace

bool BSplineFitter::isEllipse2D(const kr::vector<Point2>& p, double tol, Point2& centre, Vector2& axis1,
                                Vector2& axis2, bool testMidpoints, bool allowOpen)
{
    const int n = p.size();
    // With six points or more the five sample indices differ; n = 6 gives 0, 1, 2, 3, 4.
    if (n <= 5)
        return false;
    if (!allowOpen && !(std::fabs(p[0][0] - p[n - 1][0]) < 1e-6 && std::fabs(p[0][1] - p[n - 1][1]) < 1e-6))
        return false;
    double c[6];
    if (!defEllipseBy5Pnts2D(p[0], p[n / 5], p[2 * n / 5], p[3 * n / 5], p[4 * n / 5], c, centre, axis1, axis2))
        return false;
    // The conic's value alone says little about distance (its scale is
    // arbitrary): it accepts a point only when value / gradient is within tol.
    auto passes = [&](const Point2& q) {
        const double x = q[0], y = q[1];
        const double F = c[0] * x * x + c[1] * x * y + c[2] * y * y + c[3] * x + c[4] * y + c[5];
        const double gx = 2 * c[0] * x + c[1] * y + c[3], gy = c[1] * x + 2 * c[2] * y + c[4];
        const double g = std::sqrt(gx * gx + gy * gy);
        // Value over gradient approximates the distance close to the conic. A point that fails
        // this quick test is not yet rejected but goes on to the comparison with the ellipse
        // itself.
        if (std::fabs(F) <= tol && g > 0.0 && std::fabs(F) / g <= tol)
            return true;
        return bsfEllipseDist2(q, centre, axis1, axis2) <= tol * tol;
    };
    for (int i = 1; i < n; ++i) {
        if (!passes(p[i]))
            return false;
        // Midpoints catch long steps that cut across the ellipse while both their ends lie on it.
        if (testMidpoints && !passes(Point2((p[i - 1][0] + p[i][0]) / 2, (p[i - 1][1] + p[i][1]) / 2)))
            return false;
    }
    return true;
}

namespace {

// Takes over k, which the caller must not free or use afterwards. The result is rescaled to the
// domain [0, 1].
bool bsfTakeKernelSpline(NUX_SPLINE* k, nuxCompactSpline& out)
{
    if (!k)
        return false;
    KernelHolder holder(new krNUX::NUXShared(k));
    if (k->form == -2)
        k->form = 2;
    out = k;
    krNUX::reparameterise(out, 0.0, 1.0);
    return true;
}

} // namespace

bool BSplineFitter::createBsCircle(const Point2& centre, double radius, bool reverse, nuxCompactSpline& out,
                                   const Point2* start)
{
    double C[3] = {centre[0], centre[1], 0.0};
    double N[3] = {0.0, 0.0, 1.0};
    int err = 0;
    NUX_SPLINE* k = nux_bs_cir_CrN(C, radius, N, 3, &err);
    if (err != 0) {
        // Even after an error the kernel may have handed back a spline, and the holder releases
        // it.
        KernelHolder drop(k ? new krNUX::NUXShared(k) : nullptr);
        return false;
    }
    if (!bsfTakeKernelSpline(k, out))
        return false;
    if (start) {
        // Turns the control points so that the seam faces start. With v = (1, 0) the offset (0, 1)
        // moves to (1, 0) and (1, 0) moves to (0, -1). If start coincides with the centre there is
        // no direction, and the circle stays as built.
        Vector2 v = *start - centre;
        if (v.normalize()) {
            // Takes (0, 1) to v about the centre; weights stay.
            for (int j = 0; j < out.getNumCVs(); ++j) {
                double* cv = out.CV(j);
                const double x = cv[0] - centre[0], y = cv[1] - centre[1];
                cv[0] = x * v[1] + y * v[0] + centre[0];
                cv[1] = -x * v[0] + y * v[1] + centre[1];
            }
            out.modified();
        }
    }
    // Reversing comes last because it leaves the seam of a closed curve where the turn has put it.
    if (reverse)
        krNUX::reverse(out);
    return true;
}

bool BSplineFitter::createBsEllipse(const Point2& centre, const Vector2& axis1, const Vector2& axis2,
                                    nuxCompactSpline& out)
{
    const double C[3] = {centre[0], centre[1], 0.0};
    const double A1[3] = {axis1[0], axis1[1], 0.0};
    const double A2[3] = {axis2[0], axis2[1], 0.0};
    int err = 0;
    // The sweep runs a full turn from axis1 towards axis2, so the signs of the axes set both the
    // start point and the direction of travel.
    NUX_SPLINE* k = nux_bs_ell(C, A1, A2, 0.0, 2.0 * M_PI, 3, &err);
    if (err != 0) {
        KernelHolder drop(k ? new krNUX::NUXShared(k) : nullptr);
        return false;
    }
    return bsfTakeKernelSpline(k, out);
}

bool BSplineFitter::createBsLine(const Point2& a, const Point2& b, nuxCompactSpline& out, double paramLength)
{
    if (std::fabs(a[0] - b[0]) < 1e-6 && std::fabs(a[1] - b[1]) < 1e-6)
        return false;
    const double A[3] = {a[0], a[1], 0.0}, B[3] = {b[0], b[1], 0.0};
    NUX_SPLINE* k = nux_bs_line_t2pt(0.0, paramLength, A, B, 3);
    if (!k)
        return false;
    KernelHolder holder(new krNUX::NUXShared(k));
    out = k;
    // Raised to cubic so that a line can stand wherever a fitted spline is expected, as in the
    // fallback of fit().
    krNUX::raiseDegree(out, 3);
    return true;
}

// Fills the parameter and squared distance for each point and returns whether all lie within tol.
// Distances are measured in x and y. A spline without spans succeeds just for an empty point list.
bool BSplineFitter::pntsCurveDist2(const kr::vector<Point2>& pnts, const nuxCompactSpline& spline,
                                   kr::vector<double>& params, kr::vector<double>& dist2, double& maxDist2,
                                   double tol)
{
    const int n = pnts.size();
    params.resize(n);
    dist2.resize(n);
    maxDist2 = 0.0;
    bool ok = true;
    if (spline.numSpans < 1)
        return n == 0;
    KernelHolder holder(new krNUX::NUXShared(spline.toNUX()));
    NUX_SPLINE* k = static_cast<NUX_SPLINE*>(holder->get());
    const BsfEval ev(spline);
    BsfGlobalSearch global(k);
    double prevT = 0.0, prevStep = 0.0;
    bool prevWithin = true;
    const double tol2 = tol * tol;
    for (int i = 0; i < n; ++i) {
        const Point q(pnts[i][0], pnts[i][1], 0.0);
        // The last parameter is a good guess while the points follow the curve. After a point
        // beyond tol it may belong to the wrong branch, so the next point is searched over the
        // whole spline. The first point starts locally from 0.
        double t = bsfClosestParam(spline, ev, k, q, prevWithin, prevT, &global);
        // The search has stuck at the previous parameter, so it is repeated from half a step
        // ahead: with prevT 0.40 and prevStep 0.10 it starts at 0.45. The second result replaces
        // the first without a comparison.
        if (i > 0 && std::fabs(t - prevT) < 1e-6)
            t = bsfClosestParam(spline, ev, k, q, true, prevT + prevStep / 2);
        const Point c = ev(t);
        const double d = (c[0] - q[0]) * (c[0] - q[0]) + (c[1] - q[1]) * (c[1] - q[1]);
        dist2[i] = d;
        params[i] = t;
        if (d > tol2)
            ok = false;
        maxDist2 = std::max(maxDist2, d);
        prevWithin = d <= tol2;
        if (i > 0)
            prevStep = t - prevT;
        prevT = t;
    }
    return ok;
}

// Splits the points into alternating runs, stored as start index and whether the run is within
// tol. The flags beyond, beyond, within, beyond, beyond, within, within, within give 0: false and
// 5: true, since the lone within point at 2 is absorbed.
void BSplineFitter::distSegment(const kr::vector<double>& d2, kr::map<int, bool>& runs, double tol)
{
    runs.clear();
    const int n = d2.size();
    if (n <= 2) {
        runs[0] = false;
        return;
    }
    const double tol2 = tol * tol;
    // The first run counts as within only if both its first points are, so a lone within point at
    // the start is absorbed too.
    bool state = d2[0] <= tol2 && d2[1] <= tol2;
    int start = 0;
    bool runWithin = state;
    runs[0] = state;
    for (int i = 2; i < n; ++i) {
        const bool s = d2[i] <= tol2;
        if (s == state)
            continue;
        if (runWithin && start >= i - 1 && start > 0) {
            // A within run shorter than 2 points: the beyond run before it goes on.
            runs.erase(start);
            // start is above 0 here, so the entry at 0 still exists and stepping back finds the
            // earlier run.
            auto it = runs.lower_bound(start);
            --it;
            start = it->first;
            // A change at the last point opens no run of its own; that point joins the run before
            // it.
            runWithin = it->second;
        } else if (i != n - 1) {
            runs[i] = s;
            start = i;
            runWithin = s;
        }
        state = s;
    }
}

// Moves the points farther than tol from the curve onto it, leaves the others in place and returns
// whether any moved.
bool BSplineFitter::projPntsOnCurve(kr::vector<Point2>& pnts, const nuxCompactSpline& spline, double tol)
{
    if (spline.numSpans < 1)
        return false;
    KernelHolder holder(new krNUX::NUXShared(spline.toNUX()));
    NUX_SPLINE* k = static_cast<NUX_SPLINE*>(holder->get());
    const BsfEval ev(spline);
    bool moved = false;
    double t1 = 0.0, t2 = 0.0;
    const double tol2 = tol * tol;
    for (int i = 0; i < pnts.size(); ++i) {
        // From the third point on the guess extends the last step: parameters 0.2 and 0.3 give
        // 0.4. There is no search over the whole spline here, so the points should run along the
        // curve from its start.
        const double guess = i == 0 ? 0.0 : i == 1 ? t1 : 2 * t1 - t2;
        const Point q(pnts[i][0], pnts[i][1], 0.0);
        const double t = bsfClosestParam(spline, ev, k, q, true, guess);
        const Point c = ev(t);
        if ((c[0] - q[0]) * (c[0] - q[0]) + (c[1] - q[1]) * (c[1] - q[1]) > tol2) {
            pnts[i] = Point2(c[0], c[1]);
            moved = true;
        }
        t2 = t1;
        t1 = t;
    }
    return moved;
}

} // namespace TolvaneCM
