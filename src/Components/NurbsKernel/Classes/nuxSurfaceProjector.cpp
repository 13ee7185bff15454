// Surface point projector and the Newton / simplex projection iterations.
#include "NurbsKernel/Classes/nuxSurfaceProjector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/patches/nux_patchcrv.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

namespace krNUX {

namespace {

double srfproj_d2(const double* a, const double* b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

double srfproj_dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void srfproj_domain(const nuxCompactSurface& s, double& u0, double& u1, double& v0, double& v1)
{
    s.getUDomain(u0, u1);
    s.getVDomain(v0, v1);
}

// Surface point at (u, v) in 3 coordinates (others zero).
void srfproj_point(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v, double* P)
{
    double S[4] = {0, 0, 0, 0};
    if (ctx)
        s.eval(ctx, u, v, S);
    else
        s.eval(u, v, S);
    P[0] = S[0];
    P[1] = s.dim > 1 ? S[1] : 0.0;
    P[2] = s.dim > 2 ? S[2] : 0.0;
}

// Brings (u, v) back into the domain, wrapping before clamping. In a periodic direction on [0, 10]
// a value of 10.5 wraps to 0.5, the same place on the surface; clamping first would pin it to the
// seam at 10.
void srfproj_wrap_clamp(const nuxCompactSurface& s, double& u, double& v)
{
    double u0, u1, v0, v1;
    srfproj_domain(s, u0, u1, v0, v1);
    if (s.formU > 0)
        periodicWrap(u, u0, u1);
    if (s.formV > 0)
        periodicWrap(v, v0, v1);
    u = std::clamp(u, u0, u1);
    v = std::clamp(v, v0, v1);
}

} // namespace

// ---- Free iterations ----

double evalSurfaceProjection(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, const krLinear::Point& p,
                             double u, double v)
{
    double P[3];
    srfproj_point(s, ctx, u, v, P);
    return srfproj_d2(P, p);
}

// Each pass projects p onto the tangent plane at S and solves for the parameter step that reaches
// that foot point. u and v are updated in place, also on the failing returns, so a caller that may
// need its start values has to save them. Status 2 returns before the clamp, which leaves the pair
// outside the domain.
int newtonIterationSrfProjection(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, const krLinear::Point& p,
                                 double& u, double& v)
{
    double u0, u1, v0, v1;
    srfproj_domain(s, u0, u1, v0, v1);
    const double wu = 0.1 * (u1 - u0), wv = 0.1 * (v1 - v0);
    const double tol2 = NUX_tol_dist * NUX_tol_dist;
    double prev = 1e10;
    int outside = 0;
    bool failed = false;
    for (int it = 0; it < 17; ++it) {
        if (failed)
            return 1;
        double S[4] = {0, 0, 0, 0}, Su[4] = {0, 0, 0, 0}, Sv[4] = {0, 0, 0, 0}, N[4] = {0, 0, 0, 0};
        const int st = ctx ? s.evalNormal(ctx, u, v, S, Su, Sv, N) : s.evalNormal(u, v, S, Su, Sv, N);
        if (st < 0) {
            failed = true;
            continue;
        }
        // Q: p projected onto the tangent plane at S.
        double D[3] = {p[0] - S[0], p[1] - S[1], p[2] - S[2]};
        // dn is the offset along the normal only if N has unit length. Removing it leaves QS, the
        // tangential error, whose square e goes to zero as S nears the foot of p, however far p is
        // from the surface.
        const double dn = srfproj_dot(D, N);
        const double QS[3] = {D[0] - dn * N[0], D[1] - dn * N[1], D[2] - dn * N[2]};
        const double e = srfproj_dot(QS, QS);
        const double a = srfproj_dot(Su, Su), b = srfproj_dot(Su, Sv), c = srfproj_dot(Sv, Sv);
        const double ru = srfproj_dot(Su, QS), rv = srfproj_dot(Sv, QS);
        // Normal equations for QS = du Su + dv Sv, solved by Cramer's rule. With Su = (2,0,0), Sv
        // = (0,1,0) and QS = (1,3,0): a = 4, b = 0, c = 1, ru = 2, rv = 3 and det = 4, so du = 0.5
        // and dv = 3.
        const double det = a * c - b * b;
        double du = 0.0, dv = 0.0;
        bool stepped = true;
        // The determinant is judged relative to a * c because it shrinks with the tangents'
        // lengths as well as with the angle between them. Near-parallel tangents fall through to a
        // step along the longer one; when both vanish there is no direction to move in and the run
        // fails.
        if (std::fabs(det) > NUX_tol_mach10 * std::fmax(a * c, NUX_tol_mach10)) {
            du = (ru * c - rv * b) / det;
            dv = (rv * a - ru * b) / det;
        } else if (a <= NUX_tol_mach10 && c <= NUX_tol_mach10) {
            stepped = false;
            failed = true;
        } else if (a > c) {
            du = ru / a;
        } else {
            dv = rv / c;
        }
        bool finish = false;
        if (stepped) {
            u += du;
            v += dv;
            if (s.formU > 0)
                periodicWrap(u, u0, u1);
            if (s.formV > 0)
                periodicWrap(v, v0, v1);
            // Periodic directions were wrapped above and so do not count as outside. A pass that
            // stays inside does not reset the count: three excursions in total end the run.
            if (u < u0 - wu || u > u1 + wu || v < v0 - wv || v > v1 + wv) {
                if (++outside == 3)
                    return 2;
            }
            u = std::clamp(u, u0, u1);
            v = std::clamp(v, v0, v1);
            // e was measured before this step, so the step just taken is kept as a last
            // improvement. Between this bound and tol2 the run ends once a pass no longer cuts e
            // below a quarter: from prev = 2 tol2, e = 0.6 tol2 stops and 0.4 tol2 goes on.
            if (e < tol2 * 1e-5)
                return 0;
            if (e < tol2 && e >= 0.25 * prev)
                finish = true;
        }
        if (finish)
            return 0;
        if (e > 0.95 * prev) {
            if (e >= tol2)
                return 3;
            return 0;
        }
        prev = e;
    }
    return 1;
}

// Derivative-free, so it can still move where the tangents vanish and Newton has no step. It runs
// n rounds without a convergence test. Trial points are evaluated unclamped; only the best vertex
// is wrapped and clamped into the domain at the end.
void simplexIterationSrfProjection(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, const krLinear::Point& p,
                                   double& u, double& v, int n)
{
    double u0, u1, v0, v1;
    srfproj_domain(s, u0, u1, v0, v1);
    const double hu = 0.05 * (u1 - u0), hv = 0.05 * (v1 - v0);
    struct Vx {
        double u, v, f;
    };
    auto f = [&](double a, double b) { return evalSurfaceProjection(s, ctx, p, a, b); };
    const double uu = u + hu > u1 ? u - hu : u + hu;
    const double vv = v + hv > v1 ? v - hv : v + hv;
    Vx x[3] = {{u, v, f(u, v)}, {uu, v, f(uu, v)}, {u, vv, f(u, vv)}};
    auto order = [&]() {
        std::stable_sort(x, x + 3, [](const Vx& a, const Vx& b) { return a.f < b.f; });
    };
    order();
    for (int i = 0; i < n; ++i) {
        Vx& best = x[0];
        Vx& mid = x[1];
        Vx& worst = x[2];
        const double mu = 0.5 * (best.u + mid.u), mv = 0.5 * (best.v + mid.v);
        // Reflection of the worst vertex through the midpoint of the other two. In one coordinate
        // with worst 0 and midpoint 1, the reflected point is 2, the expanded one 3 and the
        // contracted one 0.5.
        Vx R{mu + (mu - worst.u), mv + (mv - worst.v), 0.0};
        R.f = f(R.u, R.v);
        if (R.f < worst.f) {
            if (R.f < best.f) {
                Vx E{R.u + (mu - worst.u), R.v + (mv - worst.v), 0.0};
                E.f = f(E.u, E.v);
                if (E.f < best.f)
                    R = E;
            }
            worst = R;
        } else {
            Vx C{0.5 * (worst.u + mu), 0.5 * (worst.v + mv), 0.0};
            C.f = f(C.u, C.v);
            if (C.f < worst.f) {
                worst = C;
            } else {
                // Neither reflection nor contraction beat the worst vertex: halve the triangle
                // towards the best one, which stays put.
                worst = {0.5 * (worst.u + best.u), 0.5 * (worst.v + best.v), 0.0};
                worst.f = f(worst.u, worst.v);
                mid = {0.5 * (mid.u + best.u), 0.5 * (mid.v + best.v), 0.0};
                mid.f = f(mid.u, mid.v);
            }
        }
        order();
    }
    u = x[0].u;
    v = x[0].v;
    srfproj_wrap_clamp(s, u, v);
}

int srfProjectionIteration(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, const krLinear::Point& p,
                           double& u, double& v)
{
    // A failed Newton run may have moved u and v far off, so the simplex starts again from the
    // caller's values.
    const double us = u, vs = v;
    if (newtonIterationSrfProjection(s, ctx, p, u, v) == 0)
        return 0;
    double su = us, sv = vs;
    simplexIterationSrfProjection(s, ctx, p, su, sv, 20);
    double nu = su, nv = sv;
    const int st = newtonIterationSrfProjection(s, ctx, p, nu, nv);
    const double dn = evalSurfaceProjection(s, ctx, p, nu, nv);
    // The second Newton result counts only when strictly closer than the simplex point. The
    // returned status is that of the second run even when the simplex point is kept.
    if (dn < evalSurfaceProjection(s, ctx, p, su, sv)) {
        nux_prstrf("  Newton improved the iteration: %f %f eval: %f\n", nu, nv, dn);
        u = nu;
        v = nv;
    } else {
        u = su;
        v = sv;
    }
    return st;
}

// ---- Spans ----

nuxCompactSurfacePointProjectorSpan::nuxCompactSurfacePointProjectorSpan(
    nuxCompactSurfacePointProjectorSpan&& o) noexcept
    : uIndex(o.uIndex), vIndex(o.vIndex), box(o.box), boxSet(o.boxSet), nearPoleU(o.nearPoleU),
      nearPoleV(o.nearPoleV), patch(o.patch), patchCtx(o.patchCtx), conversionTried(o.conversionTried),
      m_null(o.m_null), m_power(o.m_power), m_iso(std::move(o.m_iso)), m_grid(std::move(o.m_grid))
{
    // The context, power patch and iso curves now belong to the new span. Clearing them here keeps
    // the destructor of the moved-from span from releasing them a second time.
    o.patchCtx = nullptr;
    o.m_power = nullptr;
    o.m_iso.clear();
}

nuxCompactSurfacePointProjectorSpan::~nuxCompactSurfacePointProjectorSpan()
{
    release();
}

void nuxCompactSurfacePointProjectorSpan::release()
{
    if (patchCtx)
        returnSurfaceEvalCtx(patchCtx);
    patchCtx = nullptr;
    if (m_power)
        nux_ret_bi_Bez(&m_power);
    for (nux_spline*& c : m_iso)
        if (c)
            nux_Bez_ret(&c);
    m_iso.clear();
}

void nuxCompactSurfacePointProjectorSpan::setSpanIndex(int u, int v)
{
    uIndex = u;
    vIndex = v;
}

void nuxCompactSurfacePointProjectorSpan::setBBox(const nuxCompactSurface& s)
{
    if (boxSet)
        return;
    double lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
    extractSpanBBox(s, uIndex, vIndex, lo, hi);
    box = krLinear::Range3d(lo, hi);
    boxSet = true;
}

double nuxCompactSurfacePointProjectorSpan::getDistance(const krLinear::Point& p) const
{
    return krLinear::distance(p, box);
}

// One attempt per span: a second call returns false whether the first succeeded or not, and
// nullSpan() tells which. Success replaces box by the patch's own box, creates the evaluation
// context and sets the pole flags. scratch is a work surface that the caller lends and reuses from
// span to span.
bool nuxCompactSurfacePointProjectorSpan::setBez(const nuxCompactSurface& s, nuxCompactSurface& scratch)
{
    if (conversionTried)
        return false;
    conversionTried = true;
    extractSpan(s, uIndex, vIndex, scratch);
    double a, b, c, d;
    scratch.getUDomain(a, b);
    scratch.getVDomain(c, d);
    if (!(b > a) || !(d > c)) {
        m_null = true;
        return false;
    }
    nux_surface* k = scratch.toNUX();
    if (!k) {
        m_null = true;
        return false;
    }
    k->node = k->node0;
    int err = 0;
    NUX_SURFACE* bez = nux_srf_sp_to_Bez(k, nullptr, &err);
    if (!bez || err) {
        if (bez)
            nux_ret_bi_Bez(&bez);
        nux_delete(&k);
        m_null = true;
        return false;
    }
    patch.fromNUX(bez);
    nux_ret_bi_Bez(&bez);
    nux_delete(&k);
    patchCtx = getSurfaceEvalCtx(&patch);
    double lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
    patch.getBoundingBox(lo, hi);
    box = krLinear::Range3d(lo, hi);
    const double diag = std::sqrt(srfproj_d2(lo, hi));
    int pu = 0, pv = 0;
    // The tolerance scales with the patch, 5 % of its box diagonal. A flag is dropped in a
    // direction where the surface is periodic; one that stays makes project() start from the iso
    // curves instead of the grid.
    isSrfEdgeAlmostPole(patch, 0.05 * diag, true, pu, pv);
    nearPoleU = pu != 0 && s.formU <= 0;
    nearPoleV = pv != 0 && s.formV <= 0;
    return true;
}

// Built on first use from the Bezier patch and then kept. Null for a null span or when building
// fails, so callers test the result before they use m_power.
nux_surface* nuxCompactSurfacePointProjectorSpan::getPowerBasis()
{
    if (!m_power && !m_null) {
        nux_surface* k = patch.toNUX();
        if (k) {
            m_power = nux_get_bi_Bez(patch.uDegree, patch.vDegree, k->ratu, k->ratv, patch.dim);
            if (m_power && nux_srf_copy(k, m_power)) {
                nux_srf_Bez_to_pow(m_power);
                m_power->stype = NUX_POWER01;
            } else if (m_power) {
                nux_ret_bi_Bez(&m_power);
            }
            nux_delete(&k);
        }
    }
    return m_power;
}

// Stores uDegree curves at constant u, then vDegree curves at constant v, spread evenly over [0,
// 1]; degree 3 gives 0, 0.5 and 1. projectSpanPower() derives a curve's parameter from its
// position, so null entries stay in the list and both copies of the at lambda must agree.
void nuxCompactSurfacePointProjectorSpan::initSpanPower()
{
    if (!m_iso.empty() || !getPowerBasis())
        return;
    const int mu = patch.uDegree, mv = patch.vDegree;
    auto at = [](int i, int m) { return m <= 1 ? 0.0 : (i == m - 1 ? 1.0 : double(i) / double(m - 1)); };
    for (int i = 0; i < mu; ++i)
        m_iso.push_back(nux_bs_pow_u(at(i, mu), m_power, nullptr));
    for (int j = 0; j < mv; ++j)
        m_iso.push_back(nux_bs_pow_v(at(j, mv), m_power, nullptr));
}

void nuxCompactSurfacePointProjectorSpan::projectSpanPower(const krLinear::Point& p, double& u, double& v)
{
    initSpanPower();
    double a, b, c, d;
    patch.getUDomain(a, b);
    patch.getVDomain(c, d);
    const int mu = patch.uDegree, mv = patch.vDegree;
    auto at = [](int i, int m) { return m <= 1 ? 0.0 : (i == m - 1 ? 1.0 : double(i) / double(m - 1)); };
    double best = -1.0, bs = 0.0, bt = 0.0;
    for (size_t k = 0; k < m_iso.size(); ++k) {
        if (!m_iso[k])
            continue;
        double t = 0.0;
        if (!nux_cls_pt_pow(m_iso[k], p, &t))
            continue;
        // A curve at constant u runs along v, so its closest parameter t is the v value, and the
        // reverse. With uDegree 3, entry 1 stands for u = 0.5 and entry 4 for the second curve at
        // constant v.
        const bool isU = static_cast<int>(k) < mu;
        const double s01 = isU ? at(static_cast<int>(k), mu) : t;
        const double t01 = isU ? t : at(static_cast<int>(k) - mu, mv);
        const double d2 = evalSurfaceProjection(patch, patchCtx, p, a + s01 * (b - a), c + t01 * (d - c));
        if (best < 0.0 || d2 < best) {
            best = d2;
            bs = s01;
            bt = t01;
        }
    }
    // With no usable curve u and v keep the caller's values, which then serve as the Newton start.
    if (best >= 0.0) {
        u = a + bs * (b - a);
        v = c + bt * (d - c);
    }
}

// Samples (uDegree + 2) by (vDegree + 2) points once per span, 5 by 5 on a bicubic patch. u runs
// fastest in storage, and projectSpanGrid() recomputes the parameters with the same formula, so
// the two have to change together. The last row and column use the exact domain end, free of
// rounding.
void nuxCompactSurfacePointProjectorSpan::initSpanGrid()
{
    if (!m_grid.empty())
        return;
    double a, b, c, d;
    patch.getUDomain(a, b);
    patch.getVDomain(c, d);
    const int nu = patch.uDegree + 2, nv = patch.vDegree + 2;
    m_grid.resize(static_cast<size_t>(nu * nv));
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double uu = i == nu - 1 ? b : a + i * (b - a) / (nu - 1);
            const double vv = j == nv - 1 ? d : c + j * (d - c) / (nv - 1);
            double P[3];
            srfproj_point(patch, patchCtx, uu, vv, P);
            m_grid[static_cast<size_t>(j * nu + i)] = krLinear::Point(P);
        }
}

void nuxCompactSurfacePointProjectorSpan::projectSpanGrid(const krLinear::Point& p, double& u, double& v)
{
    initSpanGrid();
    double a, b, c, d;
    patch.getUDomain(a, b);
    patch.getVDomain(c, d);
    const int nu = patch.uDegree + 2, nv = patch.vDegree + 2;
    double best = -1.0;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double d2 = srfproj_d2(m_grid[static_cast<size_t>(j * nu + i)], p);
            if (best < 0.0 || d2 < best) {
                best = d2;
                u = i == nu - 1 ? b : a + i * (b - a) / (nu - 1);
                v = j == nv - 1 ? d : c + j * (d - c) / (nv - 1);
            }
        }
}

// Needs a span that setBez() converted and that is not null. Finds a start, refines it by Newton
// on the patch, and gives a true distance rather than a square, since srfProjection() compares it
// with box distances.
void nuxCompactSurfacePointProjectorSpan::project(const krLinear::Point& p, double& u, double& v, double& distance,
                                                  bool power)
{
    const bool fromPower = power || nearPoleU || nearPoleV;
    if (fromPower)
        projectSpanPower(p, u, v);
    else
        projectSpanGrid(p, u, v);
    const int st = newtonIterationSrfProjection(patch, patchCtx, p, u, v);
    // A stalled run is retried on the power basis if there is one; other failures only when the
    // start came from the iso curves. That iteration works on [0, 1], so the pair is scaled in and
    // out: on a patch domain [2, 4], u = 3 goes in as 0.5.
    if ((st == 3 || (st != 0 && fromPower)) && getPowerBasis()) {
        double a, b, c, d;
        patch.getUDomain(a, b);
        patch.getVDomain(c, d);
        double st01[2] = {b > a ? (u - a) / (b - a) : 0.0, d > c ? (v - c) / (d - c) : 0.0};
        double d2 = 0.0;
        nux_dm_pows_pt_it(m_power, p, NUX_tol_dist, 16, st01, &d2);
        u = std::clamp(a + st01[0] * (b - a), a, b);
        v = std::clamp(c + st01[1] * (d - c), c, d);
    }
    distance = std::sqrt(evalSurfaceProjection(patch, patchCtx, p, u, v));
}

// ---- Projector ----

nuxCompactSurfacePointProjector::nuxCompactSurfacePointProjector(const nuxCompactSurface& s)
    : m_surface(&s), m_ctx(getSurfaceEvalCtx(&s))
{
    srfproj_domain(s, m_u0, m_u1, m_v0, m_v1);
    // Snap limits: ten machine epsilons of the end spans' widths.
    auto ends = [](const double* k, int n, double lo, double hi, double& first, double& last) {
        // Finds the widths of the first and last non-empty spans. Repeated end knots and knots
        // beyond the domain are skipped: for 0 0 0 0 2 5 5 5 5 on [0, 5], first becomes 2 and last
        // 3. Without inner knots both are the full domain width.
        first = last = hi - lo;
        for (int i = 0; i < n; ++i) {
            if (k[i] > lo && k[i] <= hi && k[i] - lo < first)
                first = k[i] - lo;
            if (k[i] < hi && k[i] >= lo && hi - k[i] < last)
                last = hi - k[i];
        }
    };
    double wuf, wul, wvf, wvl;
    ends(s.knotsU(-s.uDegree), s.getNumUKnots(), m_u0, m_u1, wuf, wul);
    ends(s.knotsV(-s.vDegree), s.getNumVKnots(), m_v0, m_v1, wvf, wvl);
    m_snapU0 = m_u0 + wuf * NUX_tol_mach10;
    m_snapU1 = m_u1 - wul * NUX_tol_mach10;
    m_snapV0 = m_v0 + wvf * NUX_tol_mach10;
    m_snapV1 = m_v1 - wvl * NUX_tol_mach10;
}

nuxCompactSurfacePointProjector::~nuxCompactSurfacePointProjector()
{
    if (m_ctx)
        returnSurfaceEvalCtx(m_ctx);
}

void nuxCompactSurfacePointProjector::initProjection()
{
    if (m_initialised)
        return;
    m_initialised = true;
    const int nu = m_surface->numUSpans, nv = m_surface->numVSpans;
    // Room for every span at once, so emplace_back does not move the spans already built.
    m_spans.reserve(static_cast<size_t>(nu * nv));
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            m_spans.emplace_back();
            m_spans.back().setSpanIndex(i, j);
            m_spans.back().setBBox(*m_surface);
        }
    m_distances.resize(m_spans.size());
    m_candidates.resize(m_spans.size());
}

// One step of a selection sort: the smallest distance in [first, count) goes to slot first, and
// the candidate index moves along with it. srfProjection() calls this once per visited span, which
// spares sorting the far ones. count is the end of the range, not a length.
int nuxCompactSurfacePointProjector::bestDistance(int first, int count)
{
    int best = first;
    for (int i = first + 1; i < count; ++i)
        if (m_distances[static_cast<size_t>(i)] < m_distances[static_cast<size_t>(best)])
            best = i;
    std::swap(m_distances[static_cast<size_t>(first)], m_distances[static_cast<size_t>(best)]);
    std::swap(m_candidates[static_cast<size_t>(first)], m_candidates[static_cast<size_t>(best)]);
    return first;
}

void nuxCompactSurfacePointProjector::snap(double& u, double& v) const
{
    if (u < m_snapU0)
        u = m_u0;
    else if (u > m_snapU1)
        u = m_u1;
    if (v < m_snapV0)
        v = m_v0;
    else if (v > m_snapV1)
        v = m_v1;
}

// Needs initProjection() first; without spans it returns false. On false u and v are unchanged.
// The maximum distance filters spans by box distance only; the point found is not tested against
// it.
bool nuxCompactSurfacePointProjector::srfProjection(const krLinear::Point& p, double& u, double& v)
{
    int count = 0;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        const double d = m_spans[i].getDistance(p);
        if (m_maxDistance < 0.0 || d < m_maxDistance) {
            m_distances[static_cast<size_t>(count)] = d;
            m_candidates[static_cast<size_t>(count)] = static_cast<int>(i);
            ++count;
        }
    }
    bool found = false;
    double best = 0.0;
    for (int k = 0; k < count; ++k) {
        bestDistance(k, count);
        const double boxDistance = m_distances[static_cast<size_t>(k)];
        // The remaining boxes are at least this far, and a box distance is a lower bound for what
        // lies inside. With box distances 1, 2 and 5, and 3 found in the first span, the second
        // span is searched and the third ends the loop.
        if (found && boxDistance > best)
            break;
        nuxCompactSurfacePointProjectorSpan& span = m_spans[static_cast<size_t>(m_candidates[static_cast<size_t>(k)])];
        const bool fresh = span.setBez(*m_surface, m_scratch);
        if (span.nullSpan() || !span.conversionTried)
            continue;
        // Conversion has just replaced the box, so the test is repeated with the new one. It skips
        // this span only: the boxes still waiting may be closer than the new distance.
        if (fresh && found && span.getDistance(p) > best)
            continue;
        double su = u, sv = v, d = 0.0;
        span.project(p, su, sv, d, m_doNUXProjection);
        if (!found || d < best) {
            found = true;
            best = d;
            u = su;
            v = sv;
        }
    }
    return found;
}

bool nuxCompactSurfacePointProjector::project(const krLinear::Point& p, double& u, double& v)
{
    initProjection();
    double su = u, sv = v;
    if (!srfProjection(p, su, sv))
        return false;
    double nu = su, nv = sv;
    int st = newtonIterationSrfProjection(*m_surface, m_ctx, p, nu, nv);
    // Newton left the domain, so the whole search is repeated once from iso curve starts. The flag
    // is on during the inner call, which stops a second recursion; the branch is entered only with
    // the flag off, so switching it off again restores it.
    if (st == 2 && !m_doNUXProjection) {
        m_doNUXProjection = true;
        double ru = u, rv = v;
        const bool again = project(p, ru, rv);
        m_doNUXProjection = false;
        st = again ? 1 : 0;
        nu = ru;
        nv = rv;
    }
    if (st == 0 || st == 1) {
        // The whole-surface result replaces the span result only when strictly closer, as a Newton
        // run can also settle at a worse foot point.
        if (evalSurfaceProjection(*m_surface, m_ctx, p, nu, nv) < evalSurfaceProjection(*m_surface, m_ctx, p, su, sv)) {
            su = nu;
            sv = nv;
        }
    }
    snap(su, sv);
    u = su;
    v = sv;
    return true;
}

} // namespace krNUX
