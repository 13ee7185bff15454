/*
 * Projects curves, point lists and B-splines onto a surface and fits the projected samples by
 * least squares. A point list is interpolated first and then handed to crv_on_srf_from_crv, which
 * samples the curve span by span, gives the samples chord-length parameters and makes a single
 * cubic fit. nux_bs_project_srf_match_par instead keeps the parameters of its input spline: it
 * prepares a starting fit, then nuxcos_match_run repeats projecting, solving and splitting spans
 * until the tolerance or the span budget is met. Sampling a curve moves the current node of the
 * caller's spline, which is put back afterwards.
 */
#include "NurbsKernel/C/interface/nux_nuxcos.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/patches/nux_spatr.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"

namespace {

struct NuxcosPoint {
    double P[3];
    double t; // chord parameter
};

double nuxcos_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The surface point for P: a normal step from the previous (u, v) first,
// then the closest point, accepted when P lies on its normal.
bool nuxcos_project(NUX_SURFACE *srf, const double *P, bool have_prev, double *uv, double *S)
{
    if (have_prev) {
        double u = uv[0], v = uv[1];
        // Neighbouring samples lie close together, so a step from the last (u, v) is usually
        // enough and keeps the projection on the same part of the surface. It counts only if the
        // error is within the distance tolerance; otherwise the closest-point search below
        // decides.
        if (nux_pt_nrm_srf_it2(srf, P, &u, &v, S) >= 0 && nux_pt_to_srf_error(P, srf, u, v, S, nullptr) < NUX_tol_dist) {
            uv[0] = u;
            uv[1] = v;
            return true;
        }
    }
    double w[2] = {uv[0], uv[1]};
    int err = 0;
    if (nux_cls_pt_srf(srf, P, w, &err) != 1 || err)
        return false;
    if (nux_pt_to_srf_error(P, srf, w[0], w[1], S, nullptr) >= NUX_tol_dist)
        return false;
    uv[0] = w[0];
    uv[1] = w[1];
    return true;
}

} // namespace

extern "C" {

// Constraints must come in ascending order of params, because one index, next_c, moves through
// them along with the samples. Each constraint point is put among the samples in curve order, and
// its chord parameter is noted in cpar for the fit.
int crv_on_srf_from_crv(NUX_SURFACE *srf, NUX_CURVE *crv, int count, double **points, double **dirs,
                        const int *kinds, const double *params, double tol, double smooth, NUX_CURVE **out)
{
    if (!out)
        return 1;
    *out = nullptr;
    if (count < 0)
        count = 0;
    if (!srf || !crv || crv->dim != 3 || crv->nbs != 1 || !crv->bs0 || (count > 0 && (!points || !params)))
        return 1;
    for (int i = 0; i < count; ++i)
        if (!points[i])
            return 2;
    // The working tolerance sets both the sampling density and the tolerance of the fit.
    const double wtol = tol < NUX_tol_dist ? 1000.0 * NUX_tol_dist : tol;
    NUX_SPLINE *bs = crv->bs0;
    const int m = bs->m;
    std::vector<NuxcosPoint> pts;
    std::vector<double> knots; // span ends, as chord parameters
    std::vector<double> cpar(count > 0 ? count : 1, 0.0);
    // Parameters grow by the straight distance from the previous point: (0,0,0), (3,4,0) and
    // (3,4,12) get 0, 5 and 17. A repeated point gets the same parameter as the one before it.
    auto add = [&](const double *P) {
        NuxcosPoint q{{P[0], P[1], P[2]}, 0.0};
        if (!pts.empty())
            q.t = pts.back().t + nuxcos_dist(pts.back().P, P);
        pts.push_back(q);
    };
    double dom[2];
    if (nux_domain(bs, dom) != 0)
        return 1;
    int next_c = 0;
    double uv[2] = {0.0, 0.0};
    bool have_prev = false;
    // The start: a constraint there, else the projected curve start.
    {
        double P[4], S[3];
        if (nux_eval1_0(dom[0], bs, P) < 0)
            return 1;
        // A constraint at the curve start replaces the projected start. have_prev then stays
        // false, so the next sample begins with a full closest-point search. If the start cannot
        // be projected, the curve point itself is used, since the chord parameters need a first
        // point.
        if (count > 0 && params[0] < dom[0] + NUX_tol_knot) {
            add(points[0]);
            cpar[0] = 0.0;
            next_c = 1;
        } else if ((have_prev = nuxcos_project(srf, P, false, uv, S))) {
            add(S);
        } else {
            add(P);
        }
    }
    // nux_len_sp measures the span at the spline's current node, so the loop moves bs->node. The
    // old node is restored after the loop; a return added inside it would have to restore it as
    // well.
    NUX_CNODE *saved = bs->node;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
        const double a = *nd->t, b = *nd->next->t;
        // Zero-length spans at multiple knots hold no samples and would only repeat a knot of the
        // fit.
        if (!(b > a))
            continue;
        bs->node = nd;
        int flag = 0;
        double L = nux_len_sp(bs, 0.1, &flag);
        if (flag || !std::isfinite(L))
            L = 1.0;
        // The sample spacing is about the square root of the working tolerance: length 10 with
        // wtol 0.25 gives 10 / 0.5 = 20 samples. Short spans still get at least as many as the
        // degree, and never fewer than 2. A length that could not be measured counts as 1.
        int ns = (int)(L / std::sqrt(wtol));
        if (ns < m)
            ns = m;
        if (ns < 2)
            ns = 2;
        for (int j = 1; j <= ns; ++j) {
            const double t = j == ns ? b : a + (b - a) * j / ns;
            bool drop = false;
            // Constraints up to this sample go in first, which keeps the points in curve order. If
            // one falls on the sample's own parameter, it takes the sample's place instead of
            // adding a near-duplicate.
            while (next_c < count && params[next_c] < t + NUX_tol_knot) {
                add(points[next_c]);
                cpar[next_c] = pts.back().t;
                if (std::fabs(params[next_c] - t) <= NUX_tol_knot)
                    drop = true;
                ++next_c;
            }
            if (drop)
                continue;
            double P[4], S[3];
            if (nux_eval1_0(t, bs, P) < 0)
                continue;
            // An inner sample that does not project is left out, but at a span end the curve point
            // is added in its place, so that the knot taken below belongs to the end of the span.
            have_prev = nuxcos_project(srf, P, have_prev, uv, S);
            if (have_prev)
                add(S);
            else if (j == ns)
                add(P);
        }
        // The last point added gives this span end its chord parameter, which becomes a knot of
        // the fit. The fit thus keeps the span division of the curve.
        knots.push_back(pts.back().t);
    }
    bs->node = saved;
    while (next_c < count) {
        add(points[next_c]);
        cpar[next_c++] = pts.back().t;
    }
    // No usable span, or points that all coincide, leave nothing to parametrise.
    const int n = (int)knots.size();
    if (n < 1 || !(pts.back().t > 0.0))
        return 3;
    // Knots of a cubic over the span ends: clamped, or continued
    // periodically for a periodic curve.
    std::vector<double> kv;
    // A cubic over n spans takes n + 5 knots and n + 3 control points. With span ends 4 and 10,
    // the clamped sequence is 0, 0, 0, 4, 10, 10, 10.
    const double T = pts.back().t;
    for (int i = 2; i >= 1; --i)
        kv.push_back(bs->form == 2 && n >= i ? knots[n - 1 - i] - T : 0.0);
    kv.push_back(0.0);
    for (double k : knots)
        kv.push_back(k);
    for (int i = 0; i < 2; ++i)
        kv.push_back(bs->form == 2 && i < n - 1 ? T + knots[i] : T);
    for (size_t i = 1; i < kv.size(); ++i)
        if (kv[i] < kv[i - 1])
            return 3;
    // The control points start at zero because the least-squares fit works them out; only degree,
    // knots and form matter here.
    std::vector<double> zeros(3 * (size_t)(n + 3), 0.0);
    int err = 0;
    NUX_SPLINE *fit = nux_bs_array(3, n, kv.data(), 0, zeros.data(), 3, 0, &err);
    if (!fit)
        return 3;
    fit->form = bs->form;
    // pp points into pts, so pts must not grow from here until the fit is done.
    std::vector<const double *> pp, fp, fd, fn;
    std::vector<double> pt;
    for (const NuxcosPoint &q : pts) {
        pp.push_back(q.P);
        pt.push_back(q.t);
    }
    for (int i = 0; i < count; ++i) {
        fp.push_back(points[i]);
        const int kind = kinds ? kinds[i] : 0;
        // The kind decides whether a direction is passed as tangent or as normal; the other slot
        // stays null, and for kind 0 both are null. Without kinds every constraint is a plain
        // point.
        fd.push_back(kind == 1 && dirs ? dirs[i] : nullptr);
        fn.push_back(kind == 2 && dirs ? dirs[i] : nullptr);
    }
    const int r = nux_bs_fit_lsq_pts_dirs_nmls(fit, (int)pp.size(), pp.data(), nullptr, nullptr, pt.data(), count,
                                               count ? fp.data() : nullptr, count ? fd.data() : nullptr,
                                               count ? fn.data() : nullptr, count ? cpar.data() : nullptr, wtol, 0.1,
                                               0.1, smooth < 0.0 ? 1.0 : smooth);
    if (r != 0) {
        nux_delete(&fit);
        return 3;
    }
    // The curve takes over the fitted spline, so fit is not deleted on this path.
    NUX_CURVE *c = nux_crv_bs(fit);
    c->form = crv->form;
    *out = c;
    return 0;
}

// Constraints must be given in the order of the list points they lie on, since both are walked
// once, side by side. A null out is not caught here but comes back from crv_on_srf_from_crv and
// gives 4.
int crv_on_srf_from_pts(NUX_SURFACE *srf, NUX_CP_LIST *pts, int closed, int count, double **points, double **dirs,
                        const int *kinds, double tol, double smooth, NUX_CURVE **out)
{
    if (out)
        *out = nullptr;
    if (count < 0)
        count = 0;
    if (!pts || (count > 0 && !points))
        return 1;
    for (int i = 0; i < count; ++i)
        if (!points[i])
            return 1;
    int err = 0;
    NUX_CURVE *intp = nullptr;
    // The closed flag alone is not enough: the list needs more than two points, and its first and
    // last must coincide within the distance tolerance. Otherwise the points are interpolated as
    // an open curve.
    const bool periodic = closed && pts->cp1 && pts->cpn && pts->n > 2 &&
                          nuxcos_dist(pts->cp1->P, pts->cpn->P) <= NUX_tol_dist;
    if (periodic) {
        intp = nux_crvp_cub_intp_cpl(pts, 0, &err);
        if (!intp || err) {
            if (intp)
                nux_delete(&intp);
            return 2;
        }
    } else {
        intp = nux_crv_cub_intp_cpl(pts, nullptr, 3, nullptr, 3, 0, &err);
        if (!intp || err) {
            if (intp)
                nux_delete(&intp);
            return 3;
        }
    }
    // Constraint parameters: the knot of the list point each one is.
    std::vector<double> cpar(count > 0 ? count : 1, 0.0);
    int next_c = 0;
    std::vector<double> ks; // the distinct knots of the domain, one per point
    double dom[2];
    if (intp->bs0 && nux_domain(intp->bs0, dom) == 0) {
        // Multiple knots at the ends count once, so that ks[i] is the parameter of the i-th list
        // point. Nodes beyond the domain end are left out.
        for (NUX_CNODE *nd = intp->bs0->node0; nd && nd->t; nd = nd->next) {
            if (*nd->t > dom[1] + NUX_tol_knot)
                break;
            if (ks.empty() || *nd->t > ks.back())
                ks.push_back(*nd->t);
        }
    }
    size_t i = 0;
    // With list points A, B, C, D and constraints at B and D, the constraints take ks[1] and
    // ks[3]. A point is used up by one match, so a repeated constraint or one out of order stays
    // unmatched and gives 1.
    for (NUX_CPOINT *p = pts->cp1; p && i < ks.size() && next_c < count; p = p->next, ++i)
        if (nuxcos_dist(p->P, points[next_c]) <= NUX_tol_dist)
            cpar[next_c++] = ks[i];
    if (next_c < count) {
        nux_delete(&intp);
        return 1;
    }
    const int r = crv_on_srf_from_crv(srf, intp, count, points, dirs, kinds, cpar.data(), tol, smooth, out);
    nux_delete(&intp);
    return r == 0 ? 0 : 4;
}

} // extern "C"

namespace {

// Samples keep their projection between rounds, because surface and spline do not change while the
// fit is refined. dev is measured anew after each solve; span is an index into the current spans
// of the fit and goes stale when knots are added.
struct NuxcosSample {
    double t;
    double Q[3]; // projected point
    double dev;
    int span;
    int active; // 1 to project, 0 done
};

// Knots 0 .. n of a spline (the span ends, zero-length spans included).
std::vector<double> nuxcos_span_ends(NUX_SPLINE *bs)
{
    std::vector<double> t;
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i <= bs->n && nd && nd->t; ++i, nd = nd->next)
        t.push_back(*nd->t);
    return t;
}

// All n + 2m - 1 knots, from index 1 - m on.
bool nuxcos_all_knots(NUX_SPLINE *bs, std::vector<double> &kv)
{
    NUX_CNODE *nd = bs->node0;
    for (int i = 1; i < bs->m && nd; ++i)
        nd = nd->prev;
    for (int i = 0; i < bs->n + 2 * bs->m - 1; ++i, nd = nd ? nd->next : nullptr) {
        if (!nd || !nd->t)
            return false;
        kv.push_back(*nd->t);
    }
    return true;
}

// A non-rational 3D start over the knots kv, control points at zero.
NUX_SPLINE *nuxcos_blank_fit(int m, int n, const std::vector<double> &kv, int form)
{
    std::vector<double> zeros(3 * (size_t)(n + m), 0.0);
    int err = 0;
    NUX_SPLINE *f = nux_bs_array(m, n, kv.data(), 0, zeros.data(), 3, 0, &err);
    if (f)
        f->form = form;
    return f;
}

// One span of degree m over [a, b]; a periodic one continues its knots.
NUX_SPLINE *nuxcos_one_span(int m, double a, double b, int periodic)
{
    std::vector<double> kv;
    const double L = b - a;
    for (int i = m - 1; i >= 1; --i)
        kv.push_back(periodic ? a - i * L : a);
    kv.push_back(a);
    kv.push_back(b);
    for (int i = 1; i < m; ++i)
        kv.push_back(periodic ? b + i * L : b);
    return nuxcos_blank_fit(m, 1, kv, periodic ? 2 : 0);
}

// At a knot the span to its right is chosen, and zero-length spans are passed over: with ends 0,
// 1, 1, 2 the value 1 gives span 2. The domain end belongs to the last span.
int nuxcos_span_of(const std::vector<double> &ends, double t)
{
    const int n = (int)ends.size() - 1;
    int k = 0;
    while (k + 1 < n && t >= ends[(size_t)k + 1])
        ++k;
    return k;
}

// Holds the search tree and line that nux_x_ray_srf_eps fills through their addresses, so that
// they serve all rays of one run. The destructor frees them on every return; pass it by reference,
// since a copy would free them twice.
struct NuxcosRay {
    nux_spa_tr *tree = nullptr;
    NUX_CURVE *line = nullptr;
    ~NuxcosRay()
    {
        if (tree)
            nux_spa_tr_del(&tree);
        if (line) {
            void *lp = line;
            nux_delete(&lp);
        }
    }
};

// The surface point for P: along the normal the closest point when P lies
// on its normal, along D the nearest ray hit.
bool nuxcos_project_one(NUX_SURFACE *srf, int kind, const double *D, NuxcosRay &ray, const double *P, double *Q)
{
    if (kind == 1) {
        double uv[2] = {0, 0}, Su[3], Sv[3];
        int err = 0;
        if (nux_cls_pt_srf(srf, P, uv, &err) != 1 || err || nux_eval_srf_1(uv[0], uv[1], srf, Q, Su, Sv) < 0)
            return false;
        double N[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2], Su[0] * Sv[1] - Su[1] * Sv[0]};
        const double nl = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        if (!(nl > 0.0))
            return false;
        const double d[3] = {P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]};
        // The cross product divided by the normal's length is the distance of P from the normal
        // line through Q. With P - Q = (0.3, 0, 5) and N = (0, 0, 2) it is 0.6 / 2 = 0.3, so the
        // height of 5 plays no part. A foot on the surface's edge, where P is off the normal, is
        // thereby refused.
        const double c[3] = {d[1] * N[2] - d[2] * N[1], d[2] * N[0] - d[0] * N[2], d[0] * N[1] - d[1] * N[0]};
        return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / nl < NUX_tol_dist;
    }
    NUX_CSXD_EPS *ring = nullptr;
    const int r = nux_x_ray_srf_eps(P, D, srf, 0, NUX_tol_dist, &ray.tree, &ray.line, &ring);
    bool found = false;
    double best = 0.0;
    if (r == 0 && ring) {
        NUX_CSXD_EPS *x = ring;
        do {
            // Hits are ranked by distance from P plus the hit's own dist, so a hit further off can
            // lose to a near one or to a more exact one. On a tie the first in the ring stays.
            const double score = nuxcos_dist(P, x->S) + x->dist;
            if (!found || score < best) {
                found = true;
                best = score;
                for (int i = 0; i < 3; ++i)
                    Q[i] = x->S[i];
            }
            x = x->next;
        } while (x && x != ring);
    }
    if (ring)
        nux_db_csxdl_eps(&ring);
    return found;
}

// Least squares over the fit's control points: the samples softly, the
// open ends hard, a closed fit's wrapped control points equal.
bool nuxcos_solve(NUX_SPLINE *fit, const std::vector<NuxcosSample> &smp)
{
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(fit, 1, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return false;
    }
    if (fit->form == 1 || fit->form == 2)
        nux_mvls_eq_wrap_bnd(s, 0, 0, fit->form, &st);
    nux_mvls_fix(s, &st);
    // An open fit is held at both ends. A closed one is held only at its start, as the wrap
    // condition already ties the end to it, and a periodic one at neither.
    if (fit->form == 0 || fit->form == 1) {
        const double t0[1] = {smp.front().t};
        nux_mvls_at_pt_h(s, smp.front().Q, 0, t0, &st);
    }
    if (fit->form == 0) {
        const double t1[1] = {smp.back().t};
        nux_mvls_at_pt_h(s, smp.back().Q, 0, t1, &st);
    }
    for (const NuxcosSample &q : smp) {
        const double tq[1] = {q.t};
        nux_mvls_at_pt_s(s, q.Q, 0, tq, 1.0, &st);
    }
    nux_mvls_solve(s, &st);
    nux_mvls_db(&s, nullptr);
    // The solve moves the control points, so the box and derived data kept with the spline are
    // marked as changed before anyone evaluates it.
    nux_bs_changed(fit, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return st == 0;
}

// status 0 done; 2 projection failed; 3 solve failed.
int nuxcos_match_run(NUX_SURFACE *srf, NUX_SPLINE *bs, int kind, const double *D, double tol, int budget,
                     NUX_SPLINE *fit, double *maxdev)
{
    // Samples per span are the smallest power of two above the degree: 4 for degree 3, 8 for
    // degree 4. Being even, it puts a sample exactly in the middle of the span, where a split
    // cuts.
    int per = 2;
    while (per <= fit->m)
        per *= 2;
    std::vector<double> ends = nuxcos_span_ends(fit);
    if ((int)ends.size() != fit->n + 1)
        return 1;
    std::vector<NuxcosSample> smp;
    for (int k = 0; k < fit->n; ++k)
        for (int j = 0; j < per; ++j)
            smp.push_back({ends[(size_t)k] + j * (ends[(size_t)k + 1] - ends[(size_t)k]) / per, {0, 0, 0}, 0.0, k, 1});
    // Each span contributes its start but not its end, so the domain end is added once: 2 spans of
    // 4 samples make 9.
    smp.push_back({ends.back(), {0, 0, 0}, 0.0, fit->n - 1, 1});
    NuxcosRay ray;
    for (;;) {
        for (NuxcosSample &q : smp) {
            if (!q.active)
                continue;
            double P[4];
            if (nux_eval1_0(q.t, bs, P) < 0 || !nuxcos_project_one(srf, kind, D, ray, P, q.Q))
                return 2;
            q.active = 0;
        }
        if (!nuxcos_solve(fit, smp))
            return 3;
        double worst_all = 0.0;
        std::vector<double> span_dev((size_t)fit->n, 0.0);
        for (NuxcosSample &q : smp) {
            double F[4];
            if (nux_eval1_0(q.t, fit, F) < 0)
                return 3;
            // Fit and projection are compared at the same parameter, so a fit with the right shape
            // but shifted parameters still shows a deviation.
            q.dev = nuxcos_dist(F, q.Q);
            worst_all = std::max(worst_all, q.dev);
            span_dev[(size_t)q.span] = std::max(span_dev[(size_t)q.span], q.dev);
        }
        *maxdev = worst_all;
        // Stopping on the budget is success too; maxdev then tells the caller how far the fit is
        // off.
        if (tol >= worst_all || fit->n >= budget)
            return 0;
        std::vector<int> order((size_t)fit->n);
        for (int k = 0; k < fit->n; ++k)
            order[(size_t)k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return span_dev[(size_t)a] > span_dev[(size_t)b]; });
        const double worst = span_dev[(size_t)order[0]];
        std::vector<char> blocked((size_t)fit->n, 0), split((size_t)fit->n, 0);
        int spent = fit->n;
        // Spans are taken worst first, so the loop may end at the first one within tol or at no
        // more than a tenth of the worst. A split blocks the neighbours up to degree - 1 away, as
        // the new knot affects them as well: for degree 3, splitting span 5 blocks 3 to 7 this
        // round.
        for (int k : order) {
            if (spent >= budget)
                break;
            const double d = span_dev[(size_t)k];
            if (!(d > tol && d > 0.1 * worst))
                break;
            if (blocked[(size_t)k])
                continue;
            split[(size_t)k] = 1;
            ++spent;
            for (int j = std::max(0, k - (fit->m - 1)); j <= std::min(fit->n - 1, k + fit->m - 1); ++j)
                blocked[(size_t)j] = 1;
        }
        std::vector<NuxcosSample> next;
        std::vector<double> cuts;
        for (size_t i = 0; i < smp.size(); ++i) {
            const NuxcosSample &q = smp[i];
            next.push_back(q);
            if (i + 1 == smp.size() || !split[(size_t)q.span])
                continue;
            // Middle sample of the span: where it is cut.
            const double a = ends[(size_t)q.span], b = ends[(size_t)q.span + 1];
            // The middle sample is found by its parameter, with a quarter of the sample step
            // allowed for rounding.
            const double h = (b - a) / per;
            if (std::fabs(q.t - (a + (per / 2) * h)) <= 0.25 * h)
                cuts.push_back(q.t);
            // A new sample goes halfway to the next one, or to the span end after the last.
            // Samples at 0, 0.25, 0.5, 0.75 of [0, 1] gain 0.125, 0.375, 0.625, 0.875, so after
            // the cut at 0.5 each half again has 4 evenly spaced samples.
            const double t2 = smp[i + 1].span == q.span ? smp[i + 1].t : b;
            next.push_back({0.5 * (q.t + t2), {0, 0, 0}, 0.0, q.span, 1});
        }
        if (cuts.empty())
            return 0;
        for (double x : cuts)
            if (nux_bs_add_kn(x, 1, fit) < 0)
                return 3;
        // Added knots shift the numbers of later spans: cutting span 0 of two turns the old span 1
        // into span 2. All samples are therefore numbered again before the next round uses them as
        // indices.
        ends = nuxcos_span_ends(fit);
        for (NuxcosSample &q : next)
            q.span = nuxcos_span_of(ends, q.t);
        smp.swap(next);
    }
}

} // namespace

extern "C" {

void nux_bs_project_srf_match_par(NUX_SURFACE *srf, NUX_SPLINE *bs, int kind, const double *dir, double tol,
                                  int budget, NUX_SPLINE **fit, int degree, int match, double *maxdev, int *status)
{
    int dummy = 0;
    int &st = status ? *status : dummy;
    // Bad arguments are the preset status, so the early returns below need not set it.
    st = 1;
    if (!srf || !bs || !fit || !maxdev || budget <= 0 || (kind != 0 && kind != 1))
        return;
    double D[3] = {0, 0, 0};
    if (kind == 0) {
        if (!dir)
            return;
        const double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        if (!(l > 0.0))
            return;
        for (int i = 0; i < 3; ++i)
            D[i] = dir[i] / l;
    }
    double dom[2];
    if (nux_domain(bs, dom) != 0)
        return;
    NUX_SPLINE *made = nullptr;
    if (!*fit) {
        // With match set, a spline of 8 spans and a budget of 20 starts from its own knots with
        // the budget lowered to 8, so one solve ends the run. A budget of 5 starts from one span
        // and, with tolerance 0, refines towards 5 spans. When *fit is given, match has no effect.
        if (match) {
            std::vector<double> kv;
            if (budget < bs->n)
                made = nuxcos_one_span(bs->m, dom[0], dom[1], bs->form == 2);
            else if (nuxcos_all_knots(bs, kv))
                made = nuxcos_blank_fit(bs->m, bs->n, kv, bs->form == 2 ? 2 : bs->form == 1 ? 1 : 0);
            if (budget >= bs->n)
                budget = bs->n;
            tol = 0.0;
        } else if (degree >= 1) {
            made = nuxcos_one_span(degree, dom[0], dom[1], 0);
        }
        if (!made)
            return;
    }
    NUX_SPLINE *f = made ? made : *fit;
    double fdom[2];
    const double e = std::max(dom[1] - dom[0], 1.0) * NUX_tol_knot;
    // The spline is evaluated at the parameters of the fit, so the fit may cover a part of its
    // domain but not reach beyond it, apart from a small allowance.
    if (nux_domain(f, fdom) != 0 || fdom[0] < dom[0] - e || fdom[1] > dom[1] + e) {
        if (made)
            nux_db_bs(&made);
        return;
    }
    // A given start that already exceeds the budget is not refused; it is solved once and not
    // split.
    budget = std::max(budget, f->n);
    double dev = 0.0;
    st = nuxcos_match_run(srf, bs, kind, D, tol, budget, f, &dev);
    // Only a fit made here is deleted. One given by the caller stays theirs, though its knots and
    // control points may have changed by then.
    if (st != 0) {
        if (made)
            nux_db_bs(&made);
        return;
    }
    *fit = f;
    *maxdev = dev;
}

} // extern "C"
