// Newton iterations between trimming edges and points.
#include "NurbsKernel/C/topology/nux_edgeit.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/topology/nux_evalte.h"

namespace {

// The edge at t of its 3D curve through its defining geometry, with two
// derivatives by that parameter.
bool edgeit_eval(NUX_TEDGE *te, double t, double *P, double *D1, double *D2)
{
    // Callers iterate on 3D distances, so an edge whose 3D curve is absent or not
    // three-dimensional is refused before any evaluation.
    void *E = nux_edge_of_te(te);
    if (!E || nux_dim(E) != 3)
        return false;
    double store[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    NUX_CPOINT node[3];
    nux_set_cpn(node, &store[0][0], 2, 3);
    int st = 0, err = 0;
    // Definition 0 selects the negated default of the edge. A nonzero status counts as failure
    // even when the call itself succeeds, so Newton steps are not built on derivatives whose
    // conversion reported trouble.
    if (nux_eval_te(t, 2, te, 0, node, nullptr, nullptr, nullptr, nullptr, &st, &err) < 0 || st || err)
        return false;
    for (int i = 0; i < 3; ++i)
        P[i] = store[0][i], D1[i] = store[1][i], D2[i] = store[2][i];
    return true;
}

// Clamps t into w: -1 low, 1 high, 0 inside.
int edgeit_clamp(double *t, const double *w)
{
    // A value equal to a bound counts as inside and gives 0. Callers compare the returned side
    // between iterations to tell a parameter held at a bound from one that touched it once.
    if (*t < w[0]) {
        *t = w[0];
        return -1;
    }
    if (*t > w[1]) {
        *t = w[1];
        return 1;
    }
    return 0;
}

double edgeit_d2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// Context handed through nux_zeroin2 to edgeit_pebs_fn. The callback can only return a double, so
// ok carries evaluation failure beside it. The pointers are borrowed for the duration of the
// search.
struct EdgeitPebs {
    const double *P;
    void *pedge;
    NUX_SURFACE *srf;
    bool ok;
};

// The Newton increment ((P - S(c(s))) . T) / |T|^2 along the mapped pedge.
double edgeit_pebs_fn(double s, void *data)
{
    EdgeitPebs *d = static_cast<EdgeitPebs *>(data);
    double c[2], c1[2], S[3], Su[3], Sv[3];
    // The 0.0 returned on failure looks just like a root, so ok has to be tested before the value
    // is used.
    if (nux_eval1_1(s, d->pedge, c, c1) < 0 || nux_eval2_1(c[0], c[1], d->srf, S, Su, Sv) < 0) {
        d->ok = false;
        return 0.0;
    }
    double T[3], w[3];
    // Chain rule: the tangent of the mapped curve is u' Su + v' Sv.
    for (int i = 0; i < 3; ++i)
        T[i] = c1[0] * Su[i] + c1[1] * Sv[i];
    const double t2 = nux_v_dot(T, T, 3);
    if (t2 == 0.0)
        return 0.0;
    nux_V_AmB(d->P, S, w, 3);
    // On the plane S = (u, v, 0) with c(s) = (2s, 0), P = (6, 1, 0) and s = 1, T is (2, 0, 0) and
    // w is (4, 1, 0). The increment is 8 / 4 = 2, and s = 3 maps to (6, 0, 0), the foot of P.
    return nux_v_dot(w, T, 3) / t2;
}

// A root of the increment near s: its span, then the neighbours.
bool edgeit_pebs_root(EdgeitPebs &d, const double *sv, int K, double *s)
{
    const double tol = NUX_tol_knot;
    if (*s < sv[0] || *s > sv[K])
        return false;
    const double f = edgeit_pebs_fn(*s, &d);
    if (!d.ok)
        return false;
    if (std::fabs(f) <= tol)
        return true;
    int i = 0;
    // Needs sv strictly increasing. With sv = {0, 1, 2, 3} and K = 3, s = 1 gives span 1, and s =
    // 3 stays in span 2 because i stops at K - 1, which keeps sv[i + 1] within the array.
    while (i < K - 1 && *s >= sv[i + 1])
        ++i;
    auto bracket = [&](double a, double b, double fa, double fb) {
        // Two ends of the same sign give no bracket. An end that is exactly zero is accepted,
        // since it is a root itself. *s changes only once a bracket has been found.
        if ((fa > 0.0) == (fb > 0.0) && fa != 0.0 && fb != 0.0)
            return false;
        *s = nux_zeroin2(a, b, fa, fb, tol, edgeit_pebs_fn, &d);
        return d.ok;
    };
    const double fa = edgeit_pebs_fn(sv[i], &d), fb = edgeit_pebs_fn(sv[i + 1], &d);
    if (!d.ok)
        return false;
    // The start splits its own span in two, so a root on either side of it is found before the
    // neighbouring spans are tried. The values fa, f and fb are reused, not evaluated again.
    if (bracket(sv[i], *s, fa, f) || bracket(*s, sv[i + 1], f, fb))
        return true;
    if (i > 0) {
        // Nothing here resets ok, so a failure in the lower neighbour also rules out the upper
        // one. The caller restores the flag before it searches again.
        const double fp = edgeit_pebs_fn(sv[i - 1], &d);
        if (d.ok && bracket(sv[i - 1], sv[i], fp, fa))
            return true;
    }
    if (i + 2 <= K) {
        const double fn = edgeit_pebs_fn(sv[i + 2], &d);
        if (d.ok && bracket(sv[i + 1], sv[i + 2], fb, fn))
            return true;
    }
    return false;
}

double edgeit_trip(const double *a, const double *b, const double *c)
{
    return nux_v_trip(a, b, c);
}

// Shared loop of the edge/surface iterations; extremum selects the system.
int edgeit_te_srf(bool extremum, NUX_TEDGE *te, NUX_SURFACE *S, int nmax, const double *tw_in,
                  const double *uw_in, const double *vw_in, double *t, double *u, double *v, double *E,
                  double *Q, int *err)
{
    if (err)
        *err = 0;
    void *C = nux_edge_of_te(te);
    double tw[2], uw[2], vw[2], dom[4];
    if (!C || !S || !t || !u || !v || S->dim != 3 || nux_domain(S, dom) != 0 ||
        (!tw_in && nux_domain(C, tw) != 0)) {
        if (err)
            *err = 1;
        return 0;
    }
    if (tw_in)
        tw[0] = tw_in[0], tw[1] = tw_in[1];
    // The surface domain holds both lows first, then both highs: {0, 0, 2, 5} gives the u window
    // [0, 2] and the v window [0, 5].
    uw[0] = uw_in ? uw_in[0] : dom[0], uw[1] = uw_in ? uw_in[1] : dom[2];
    vw[0] = vw_in ? vw_in[0] : dom[1], vw[1] = vw_in ? vw_in[1] : dom[3];
    // These seeds keep the step test from passing early. After the first update step_prev is 1000,
    // so stopping at it == 1 would take a step of at least 250. An exact start has zero steps and
    // is accepted at it == 2, which needs nmax of 3 or more.
    double pe[3] = {0, 0, 0}, pq[3] = {0, 0, 0}, step_prev = 5000.0, step = 1000.0;
    int sides_prev[3] = {0, 0, 0};
    bool clamped_prev = false;
    for (int it = 0; it < nmax; ++it) {
        double e[3], e1[3], e2[3], q[3], su[3], sv[3], suu[3], suv[3], svv[3];
        if (!edgeit_eval(te, *t, e, e1, e2) || nux_eval2_2(*u, *v, S, q, su, sv, suu, suv, svv) < 0) {
            if (err)
                *err = 1;
            return 0;
        }
        // E and Q belong to the parameters at the top of the iteration. When the loop runs out, t,
        // u and v have already taken one more step.
        if (E)
            E[0] = e[0], E[1] = e[1], E[2] = e[2];
        if (Q)
            Q[0] = q[0], Q[1] = q[1], Q[2] = q[2];
        // Both points must have stopped moving, and the step must no longer shrink by more than a
        // factor of four, so an iteration that still converges fast goes on. After a clamped
        // update small movement proves nothing, hence the clamped_prev test.
        if (it >= 1 && !clamped_prev && edgeit_d2(e, pe) <= NUX_tol_dist2 &&
            edgeit_d2(q, pq) <= NUX_tol_dist2 && step >= 0.25 * step_prev)
            return 1;
        for (int i = 0; i < 3; ++i)
            pe[i] = e[i], pq[i] = q[i];
        double d[3];
        nux_V_AmB(e, q, d, 3);
        // Rows of the Newton system; the solver takes columns.
        double r0[4], r1[4], r2[4];
        // With d = e - q, the minimum system asks that d . e1 be zero, and this row is its
        // derivative by t, u and v. The extremum system asks instead that the triple product of
        // e1, su and sv vanish, meaning the edge tangent lies in the tangent plane.
        if (!extremum) {
            r0[0] = nux_v_dot(e1, e1, 3) + nux_v_dot(d, e2, 3);
            r0[1] = -nux_v_dot(e1, su, 3);
            r0[2] = -nux_v_dot(e1, sv, 3);
            r0[3] = -nux_v_dot(d, e1, 3);
        } else {
            r0[0] = edgeit_trip(e2, su, sv);
            r0[1] = edgeit_trip(e1, suu, sv) + edgeit_trip(e1, su, suv);
            r0[2] = edgeit_trip(e1, suv, sv) + edgeit_trip(e1, su, svv);
            r0[3] = -edgeit_trip(e1, su, sv);
        }
        // Shared by both systems: d . su = 0 and d . sv = 0, so the line between the two points is
        // normal to the surface.
        r1[0] = nux_v_dot(e1, su, 3);
        r1[1] = nux_v_dot(d, suu, 3) - nux_v_dot(su, su, 3);
        r1[2] = nux_v_dot(d, suv, 3) - nux_v_dot(su, sv, 3);
        r1[3] = -nux_v_dot(d, su, 3);
        r2[0] = nux_v_dot(e1, sv, 3);
        r2[1] = nux_v_dot(d, suv, 3) - nux_v_dot(su, sv, 3);
        r2[2] = nux_v_dot(d, svv, 3) - nux_v_dot(sv, sv, 3);
        r2[3] = -nux_v_dot(d, sv, 3);
        const double c0[3] = {r0[0], r1[0], r2[0]}, c1[3] = {r0[1], r1[1], r2[1]},
                     c2[3] = {r0[2], r1[2], r2[2]};
        const double rhs[3] = {r0[3], r1[3], r2[3]};
        double x[3], det = 0.0;
        // A singular system ends the search with 0 but leaves *err at 0. The parameters stay those
        // at which E and Q were taken.
        if (nux_slv_eqn3(c0, c1, c2, rhs, x, &det) != 0)
            return 0;
        const double ot = *t, ou = *u, ov = *v;
        *t += x[0];
        *u += x[1];
        *v += x[2];
        const int sides[3] = {edgeit_clamp(t, tw), edgeit_clamp(u, uw), edgeit_clamp(v, vw)};
        step_prev = step;
        // Measured after clamping, so a parameter pushed against its bound adds nothing. With t
        // already at 1 in [0, 1] and an increment of 0.3, its share of the step is 0.
        step = std::fabs(*t - ot) + std::fabs(*u - ou) + std::fabs(*v - ov);
        const bool clamped = sides[0] || sides[1] || sides[2];
        // A single clamp may be an overshoot that the next step undoes. Only the same sides held
        // twice in a row, with almost no movement left, end the iteration.
        if (it >= 1 && clamped && step < 100.0 * NUX_tol_knot && sides[0] == sides_prev[0] &&
            sides[1] == sides_prev[1] && sides[2] == sides_prev[2]) {
            // Held at a window boundary: the free side follows the held one.
            double ee[3], d1[3], d2[3];
            edgeit_eval(te, *t, ee, d1, d2);
            // With t held, the edge point is fixed and projected onto the surface. Otherwise u or
            // v is held, and the surface point is projected onto the edge within tw. The surface
            // projection is given no windows, so its result is clamped, and Q is evaluated from
            // the clamped values.
            if (sides[0]) {
                double qq[3];
                nux_pt_nrm_srf_it2(S, ee, u, v, qq);
                edgeit_clamp(u, uw);
                edgeit_clamp(v, vw);
            } else {
                double qq[3];
                nux_eval2_0(*u, *v, S, qq);
                nux_md_pt_te_it(qq, te, 10, tw, t, nullptr, nullptr);
                edgeit_eval(te, *t, ee, d1, d2);
            }
            if (E)
                E[0] = ee[0], E[1] = ee[1], E[2] = ee[2];
            if (Q)
                nux_eval2_0(*u, *v, S, Q);
            return -1;
        }
        for (int i = 0; i < 3; ++i)
            sides_prev[i] = sides[i];
        clamped_prev = clamped;
    }
    return 0;
}

} // namespace

extern "C" {

// Newton's method on half the squared distance, updating *tA and *tB in place. *err 0 says only
// that the edges could be evaluated: a singular system or ten spent iterations also end with
// points in PA and PB. On an error inside the loop they are not written.
void nux_md_te_te_it(NUX_TEDGE *teA, NUX_TEDGE *teB, double *tA, double *tB, double *PA, double *PB, int *err)
{
    if (err)
        *err = 0;
    void *A = nux_edge_of_te(teA), *B = nux_edge_of_te(teB);
    double wa[2], wb[2];
    if (!A || !B || !tA || !tB || nux_domain(A, wa) != 0 || nux_domain(B, wb) != 0) {
        if (err)
            *err = 1;
        return;
    }
    // The comparison is between squared distances, so the factor 0.25 halves the allowed movement.
    const double tol2 = 0.25 * NUX_tol_dist2;
    double step_prev = 5000.0, step = 1000.0;
    double pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
    for (int it = 0; it < 10; ++it) {
        double a[3], a1[3], a2[3], b[3], b1[3], b2[3];
        if (!edgeit_eval(teA, *tA, a, a1, a2) || !edgeit_eval(teB, *tB, b, b1, b2)) {
            if (err)
                *err = 1;
            return;
        }
        if (it >= 1 && edgeit_d2(a, pa) <= tol2 && edgeit_d2(b, pb) <= tol2 && step >= 0.25 * step_prev)
            break;
        for (int i = 0; i < 3; ++i)
            pa[i] = a[i], pb[i] = b[i];
        double d[3];
        nux_V_AmB(a, b, d, 3);
        // Second derivatives h and gradient g of half |a - b|^2. The signs differ between the
        // edges because d falls as b grows.
        const double h11 = nux_v_dot(a1, a1, 3) + nux_v_dot(d, a2, 3);
        const double h12 = -nux_v_dot(a1, b1, 3);
        const double h22 = nux_v_dot(b1, b1, 3) - nux_v_dot(d, b2, 3);
        const double g1 = nux_v_dot(d, a1, 3), g2 = -nux_v_dot(d, b1, 3);
        const double det = h11 * h22 - h12 * h12;
        // The determinant must stand out from the rounding noise of its two products. Parallel
        // straight lines with unit tangents give h11 = h22 = 1 and h12 = -1, so det is 0 and the
        // current parameters stand. The negated form also stops on a NaN.
        if (!((std::fabs(h11 * h22) + h12 * h12) * NUX_tol_mach < std::fabs(det)))
            break;
        // For A = (t, 0, 0) at 3 and B = (0, s, 1) at 2, g1 = 3, g2 = 2, h11 = h22 = 1 and h12 =
        // 0. The steps are -3 and -2, which reach the closest pair at once.
        const double da = (-g1 * h22 + g2 * h12) / det, db = (-g2 * h11 + g1 * h12) / det;
        const double oa = *tA, ob = *tB;
        *tA += da;
        *tB += db;
        edgeit_clamp(tA, wa);
        edgeit_clamp(tB, wb);
        step_prev = step;
        step = std::fabs(*tA - oa) + std::fabs(*tB - ob);
    }
    double d1[3], d2[3];
    // Evaluated afresh because the loop can end right after an update, when a and b are one step
    // behind.
    if (PA)
        edgeit_eval(teA, *tA, PA, d1, d2);
    if (PB)
        edgeit_eval(teB, *tB, PB, d1, d2);
}

int nux_md_pt_te_it(const double *P, NUX_TEDGE *te, int nmax, const double *tw, double *t, double *E,
                    int *err)
{
    if (err)
        *err = 0;
    void *C = nux_edge_of_te(te);
    double w[2];
    // The comma expression copies tw and yields false, so w is filled on either branch and only a
    // failed domain query counts as an error.
    if (!P || !t || !C || (tw ? (w[0] = tw[0], w[1] = tw[1], false) : nux_domain(C, w) != 0)) {
        if (err)
            *err = 1;
        return 0;
    }
    const double tol2 = NUX_tol_dist2;
    double step_prev = 5000.0, step = 1000.0, prev[3] = {0, 0, 0};
    int side_prev = 0;
    for (int it = 0; it < nmax; ++it) {
        double e[3], e1[3], e2[3];
        if (!edgeit_eval(te, *t, e, e1, e2)) {
            if (err)
                *err = 1;
            return 0;
        }
        if (E)
            E[0] = e[0], E[1] = e[1], E[2] = e[2];
        if (it >= 1 && side_prev == 0 && edgeit_d2(e, prev) <= tol2 && step >= 0.25 * step_prev)
            return 1;
        prev[0] = e[0], prev[1] = e[1], prev[2] = e[2];
        double d[3];
        nux_V_AmB(e, P, d, 3);
        // The Newton denominator is |E'|^2: with |E'| alone the step is off
        // by the tangent's length and swings about the foot once |E'| >= 2.
        const double len2 = nux_v_dot(e1, e1, 3);
        double b = nux_v_dot(d, e2, 3) + len2;
        // The floor keeps b positive, so the step always goes downhill. On the unit circle with P
        // = (3, 0) and t near pi, d . e2 is about -4 and b would be -3, steering to the farthest
        // point. The floor makes it 0.5.
        if (b < 0.5 * len2)
            b = 0.5 * len2;
        // Given the floor, b can be zero only where the tangent vanishes.
        if (b == 0.0)
            return 0;
        const double old = *t;
        *t -= nux_v_dot(d, e1, 3) / b;
        const int side = edgeit_clamp(t, w);
        step_prev = step;
        step = std::fabs(*t - old);
        // Held at a window end: that end is the answer.
        if (it >= 1 && side != 0 && side == side_prev && step < 100.0 * NUX_tol_knot) {
            if (E)
                edgeit_eval(te, *t, E, e1, e2);
            return 1;
        }
        side_prev = side;
    }
    return 0;
}

int nux_md_pebs_pt_it(const double *P, NUX_TEDGE *te, double *t, double *uv, int flag)
{
    NUX_FACE *f = nux_face_of_te(te);
    if (!P || !t || !f || !te->pedge || !f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID ||
        static_cast<NUX_SURFACE *>(f->srf)->dim != 3)
        return 0;
    const int ns = nux_span_count(te->pedge);
    if (ns < 1)
        return 0;
    void *scratch = nullptr;
    double local[65];
    double *sv =
        ns + 1 <= 65 ? local : static_cast<double *>(nux_alloca(&scratch, (ns + 1) * (int)sizeof(double)));
    int ok = 0;
    if (nux_span_vector(te->pedge, sv) >= 0) {
        int K = 0;
        // Compacts the knots in place to strictly increasing values, as the span search requires:
        // {0, 0, 1, 1, 2} becomes {0, 1, 2} with K = 2.
        for (int i = 1; i <= ns; ++i)
            if (sv[i] > sv[K])
                sv[++K] = sv[i];
        EdgeitPebs d{P, te->pedge, static_cast<NUX_SURFACE *>(f->srf), true};
        // A reversed edge runs against its pedge, so t = 0.3 starts at s = -0.3. On success *t
        // receives the pedge parameter itself, not negated back.
        double s = (te->revedge && !flag) ? -*t : *t;
        bool closed = false;
        if (nux_id_object(te->pedge) == NUX_CURVE_ID)
            closed = nux_get_form_crv(static_cast<NUX_CURVE *>(te->pedge)) > 0;
        else if (nux_id_object(te->pedge) == NUX_SPLINE_ID)
            closed = nux_get_form_bs(static_cast<NUX_SPLINE *>(te->pedge)) > 0;
        bool found = K >= 1 && edgeit_pebs_root(d, sv, K, &s);
        if (!found && K >= 1) {
            // Fixed-point steps toward the foot, then one more search.
            const double L = sv[K] - sv[0];
            for (int k = 0; k < 10 && d.ok; ++k) {
                s += edgeit_pebs_fn(s, &d);
                // The inner fmod may be negative, so L is added and the remainder taken again.
                // From sv[0] = 0 with L = 4, s = -1 gives -1, then 3. An open pedge is held at its
                // ends instead.
                if (closed && L > 0.0)
                    s = sv[0] + std::fmod(std::fmod(s - sv[0], L) + L, L);
                else
                    s = std::fmin(std::fmax(s, sv[0]), sv[K]);
            }
            // A failed evaluation ends the stepping but leaves ok false, which would make the
            // second search give up at once.
            d.ok = true;
            found = edgeit_pebs_root(d, sv, K, &s);
        }
        double c[2];
        // *t and uv are written only here, so a failed call leaves the caller's values alone.
        if (found && nux_eval1_0(s, te->pedge, c) >= 0) {
            *t = s;
            if (uv)
                uv[0] = c[0], uv[1] = c[1];
            ok = 1;
        }
    }
    // scratch stays null while the local array is used, which holds up to 64 spans.
    if (scratch)
        nux_alloca_end(&scratch);
    return ok;
}

int nux_md_te_srf_it(NUX_TEDGE *te, NUX_SURFACE *S, int nmax, const double *tw, const double *uw,
                     const double *vw, double *t, double *u, double *v, double *E, double *Q, int *err)
{
    return edgeit_te_srf(false, te, S, nmax, tw, uw, vw, t, u, v, E, Q, err);
}

int nux_ext_te_srf_it(NUX_TEDGE *te, NUX_SURFACE *S, int nmax, const double *tw, const double *uw,
                      const double *vw, double *t, double *u, double *v, double *E, double *Q, int *err)
{
    return edgeit_te_srf(true, te, S, nmax, tw, uw, vw, t, u, v, E, Q, err);
}

} // extern "C"
