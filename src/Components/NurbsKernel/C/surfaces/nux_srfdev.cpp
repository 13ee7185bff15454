/* Surface refinement by deviation. */
#include "NurbsKernel/C/surfaces/nux_srfdev.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

namespace {

inline void srfdev_set(int *status, int v)
{
    if (status)
        *status = v;
}

double srfdev_d2(const double *a, const double *b)
{
    double s = 0.0;
    for (int c = 0; c < 3; ++c)
        s += (a[c] - b[c]) * (a[c] - b[c]);
    return s;
}

double srfdev_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double srfdev_clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

/* Distinct knots of one direction from node0 to the domain end. */
std::vector<double> srfdev_breaks(const NUX_SURFACE *srf, int dir)
{
    std::vector<double> b;
    const NUX_SNODE *nd = srf->node0;
    const NUX_SNODE *end = srf->noden;
    const double last = dir == 0 ? *end->u : *end->v;
    while (nd) {
        const double x = dir == 0 ? *nd->u : *nd->v;
        const NUX_SNODE *nx = dir == 0 ? nd->unext : nd->vnext;
        // Stops at the domain end, so knots beyond it are left out; last itself is appended once
        // after the loop.
        if (x >= last)
            break;
        const double y = nx ? (dir == 0 ? *nx->u : *nx->v) : last;
        // A knot is kept only where the next one differs, so the last node of a repeated run
        // stands for it: 0, 1, 1, 2 gives 0, 1, 2.
        if (x != y)
            b.push_back(x);
        nd = nx;
    }
    b.push_back(last);
    return b;
}

int srfdev_refine_dir(NUX_SURFACE *srf, const double *dev, double *const *uv, int n, int lim,
                      int dir)
{
    const std::vector<double> brk = srfdev_breaks(srf, dir);
    const int c = (int)brk.size();
    const int nsp = c - 1;
    if (nsp < 1)
        return 0;
    int limit = lim;
    // A negative limit is a percentage of the number of distinct knots, at least 1: -25 with 9
    // knots gives 2.25, cut to 2.
    if (lim < 0) {
        limit = (int)(c * 0.01 * -lim);
        if (limit < 1)
            limit = 1;
    }
    std::vector<double> G((size_t)nsp, 0.0), X((size_t)nsp, 0.0);
    for (int i = 0; i < n; ++i) {
        if (!uv[i])
            continue;
        const double x = uv[i][dir];
        int j = 0;
        // Points whose parameter falls in no span do not contribute.
        if (nux_V_find_span(&j, x, brk.data(), nsp) != 0)
            continue;
        const double x0 = brk[(size_t)j], x1 = brk[(size_t)j + 1], h = x1 - x0;
        if (!(h > 0.0))
            continue;
        // The weight is 0 at both knots and largest in the middle, where it is sqrt(h) / 4: 0.25
        // for a span of length 1, 0.5 for length 4. Equal deviations therefore count more in long
        // spans and near their middle.
        const double g = dev[i] * (x - x0) * (x1 - x) / (h * std::sqrt(h));
        G[(size_t)j] += g;
        X[(size_t)j] += g * x;
    }
    std::vector<int> order((size_t)nsp);
    for (int j = 0; j < nsp; ++j)
        order[(size_t)j] = j;
    // G is read through order afterwards, so it has to stay in span order; the loop below starts
    // at the end to take the largest sums first.
    nux_heap_sort_dk(G.data(), order.data(), nsp);
    int done = 0;
    for (int q = nsp - 1; q >= 0 && done < limit; --q) {
        const int j = order[(size_t)q];
        if (!(G[(size_t)j] > NUX_tol_dist))
            break;
        const double x0 = brk[(size_t)j], x1 = brk[(size_t)j + 1], h = x1 - x0;
        // The new knot goes to the weighted mean parameter of the span's points, held in the
        // middle 60 percent so that no sliver span arises: for [0, 1] between 0.2 and 0.8.
        const double x = srfdev_clamp(X[(size_t)j] / G[(size_t)j], x0 + 0.2 * h, x1 - 0.2 * h);
        const int ins = dir == 0 ? nux_srf_add_knu(x, 1, srf, NUX_tol_knot)
                                 : nux_srf_add_knv(x, 1, srf, NUX_tol_knot);
        // An insertion that adds nothing does not use up the limit. Each original span gets at
        // most one knot per call, so brk stays usable although the surface changes.
        if (ins > 0)
            ++done;
    }
    return done;
}

} // namespace

int nux_srf_up_mu_mv(NUX_SURFACE *srf, int a, int b)
{
    if (!srf)
        return 0;
    int r = 0;
    // Raises the degree until it reaches a; a surface already at or above it is left alone.
    while (srf->mu < a) {
        const int before = srf->mu;
        r = nux_srf_deg_up(srf, 0);
        // If a call did not raise the degree, further ones would loop forever, so its result is
        // returned and v is not tried.
        if (srf->mu <= before)
            return r;
    }
    while (srf->mv < b) {
        const int before = srf->mv;
        r = nux_srf_deg_up(srf, 1);
        if (srf->mv <= before)
            return r;
    }
    return r;
}

// With k <= 0 the distance is taken at the given parameters. Otherwise up to k Gauss-Newton steps
// move towards the closest point and the smallest distance met is reported. The improved
// parameters are not written back to uv, and each uv[i] must be non-null.
void nux_dev_srf_pts(NUX_SURFACE *srf, const double *P, double *const *uv, int n, int k,
                     double *dev, int *status)
{
    srfdev_set(status, 0);
    if (!srf || !P || !uv || !dev || n < 0 || srf->dim != 3) {
        srfdev_set(status, 1);
        return;
    }
    double dom_u[2], dom_v[2];
    nux_dom_def_srf(srf, dom_u, dom_v);
    for (int i = 0; i < n; ++i) {
        const double *Pi = P + (size_t)i * 3;
        double u = uv[i][0], v = uv[i][1];
        double S[3];
        if (k <= 0) {
            nux_eval2_0(u, v, srf, S);
            dev[i] = std::sqrt(srfdev_d2(S, Pi));
            continue;
        }
        double best = -1.0;
        for (int it = 0; it < k; ++it) {
            double Su[3], Sv[3], D[3];
            nux_eval2_1(u, v, srf, S, Su, Sv);
            for (int c = 0; c < 3; ++c)
                D[c] = S[c] - Pi[c];
            const double d2 = srfdev_dot(D, D);
            if (best < 0.0 || d2 < best)
                best = d2;
            const double a = srfdev_dot(Su, Su), b = srfdev_dot(Su, Sv), e = srfdev_dot(Sv, Sv);
            double X[2];
            // Solves the 2x2 normal equations for the step that minimises |D + Su * du + Sv * dv|.
            // If they are singular, *status becomes 1, but this point still gets its best distance
            // and the remaining points are processed.
            if (!nux_slv_2x2(X, a, b, -srfdev_dot(D, Su), b, e, -srfdev_dot(D, Sv))) {
                srfdev_set(status, 1);
                break;
            }
            u = srfdev_clamp(u + X[0], dom_u[0], dom_u[1]);
            v = srfdev_clamp(v + X[1], dom_v[0], dom_v[1]);
        }
        // The loop measures before it steps, so the position after the last step is still to be
        // measured: k = 1 compares two positions.
        nux_eval2_0(u, v, srf, S);
        const double d2 = srfdev_d2(S, Pi);
        if (best < 0.0 || d2 < best)
            best = d2;
        dev[i] = std::sqrt(best);
    }
}

void nux_dev_match_srf(NUX_SURFACE *A, double u, double v, NUX_SURFACE *B, double *dpt,
                       double *dnrm, int *status)
{
    srfdev_set(status, 0);
    if (!A || !B || A->dim != 3 || B->dim != 3) {
        srfdev_set(status, 1);
        return;
    }
    double P[3], NA[3] = {0, 0, 0};
    if (dnrm)
        nux_eval2_0normal(u, v, A, 1, P, NA);
    else
        nux_eval2_0(u, v, A, P);
    double fuv[2] = {0.0, 0.0};
    int err = 0;
    double du[2], dv[2];
    nux_dom_def_srf(B, du, dv);
    // Without a closest point inside B's domain the function returns here and leaves *dpt and
    // *dnrm untouched.
    if (nux_cls_pt_srf(B, P, fuv, &err) != 1 || fuv[0] < du[0] || fuv[0] > du[1] ||
        fuv[1] < dv[0] || fuv[1] > dv[1]) {
        srfdev_set(status, 1);
        return;
    }
    double F[3], NB[3];
    nux_eval2_0normal(fuv[0], fuv[1], B, 1, F, NB);
    /* a foot when P lies within the distance tolerance of the normal line */
    double D[3];
    for (int c = 0; c < 3; ++c)
        D[c] = P[c] - F[c];
    // Splits D into its part along NB and the rest; off2 is the squared distance of P from the
    // normal line. For D = (0, 0.1, 5) and NB = (0, 0, 1), along is 5 and off2 is 0.01.
    const double along = srfdev_dot(D, NB);
    double off2 = 0.0;
    for (int c = 0; c < 3; ++c)
        off2 += (D[c] - along * NB[c]) * (D[c] - along * NB[c]);
    // Unlike the earlier failures this one does not return: both deviations are still filled in.
    if (off2 > NUX_tol_dist2)
        srfdev_set(status, 1);
    if (dpt)
        *dpt = std::sqrt(srfdev_d2(F, P));
    // The length of the difference of the normals, not an angle: 0 for equal unit normals, about
    // 1.414 for perpendicular and 2 for opposite ones.
    if (dnrm)
        *dnrm = std::sqrt(srfdev_d2(NA, NB));
}

int nux_refine_srf_dev(NUX_SURFACE *srf, const double *dev, double *const *uv, int n, int a,
                       int b, int *count)
{
    int total = 0;
    if (srf && dev && uv && n > 0) {
        // A limit of 0 skips its direction. The deviations are not measured again between the two
        // passes, so both work from the same input values.
        if (a != 0)
            total += srfdev_refine_dir(srf, dev, uv, n, a, 0);
        if (b != 0)
            total += srfdev_refine_dir(srf, dev, uv, n, b, 1);
    }
    if (count)
        *count = total;
    return total;
}
