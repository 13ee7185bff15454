// Bicubic blends between two surfaces along rails on them.
#include "NurbsKernel/C/surfaces/nux_srfblend.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

namespace {

using srfblend_pts = std::vector<double>; // samples, dim each

// Second control point of the C2 cubic through X (k = 0..s, dim each) at
// t: Bessel end from the parabola through the first three samples, or the
// chord's third with one span.
void srfblend_bessel(const double *t, const double *X, int s, int dim, double *out)
{
    // A single span has no third sample for a parabola, so the tangent is the chord itself: X
    // going from 0 to 3 gives 1.
    if (s == 1) {
        for (int c = 0; c < dim; ++c)
            out[c] = X[c] + (X[dim + c] - X[c]) / 3.0;
        return;
    }
    // The parabola is a quadratic Bezier over [t[0], t[2]] in which t[1] sits at local parameter
    // e. Both e and c must be non-zero, so the first three parameters have to be strictly
    // increasing.
    const double c = (t[2] - t[1]) / (t[2] - t[0]), e = 1.0 - c;
    for (int q = 0; q < dim; ++q) {
        // Fm is that parabola's middle Bezier point, solved from X[1] = c^2 X[0] + 2ec Fm + e^2
        // X[2]. The next line cuts the parabola at t[1] and raises the first piece to a cubic.
        // With t = 0, 1, 2 and X = 0, 1, 0: c = e = 0.5, Fm = 2 and out = 2/3, a third of the
        // start slope 2.
        const double Fm = (X[dim + q] - c * c * X[q] - e * e * X[2 * dim + q]) / (2 * e * c);
        out[q] = (2.0 / 3.0) * (e * Fm + c * X[q]) + X[q] / 3.0;
    }
}

// Both inner end control points: the start one, and the end one from the
// reversed samples.
void srfblend_ends(const std::vector<double> &t, const srfblend_pts &X, int dim, double *first,
                   double *last)
{
    const int s = (int)t.size() - 1;
    srfblend_bessel(t.data(), X.data(), s, dim, first);
    // The Bessel end reads three samples at most, so no more are copied, although the full s is
    // still passed to select the one-span case.
    const int k = s < 2 ? s : 2;
    std::vector<double> rt, rX;
    for (int i = 0; i <= k; ++i) {
        // Negating the parameters keeps them increasing after the reversal: 0, 1, 3 becomes -3,
        // -1, 0.
        rt.push_back(-t[(size_t)(s - i)]);
        rX.insert(rX.end(), &X[(size_t)(s - i) * dim], &X[(size_t)(s - i) * dim] + dim);
    }
    srfblend_bessel(rt.data(), rX.data(), s, dim, last);
}

// Cubic through the samples at t with the given inner end control points.
NUX_SPLINE *srfblend_interp(const std::vector<double> &t, srfblend_pts &X, int dim,
                            const double *first, const double *last)
{
    const int s = (int)t.size() - 1;
    NUX_SPLINE *bs = nux_bld_bs_kn(dim, nullptr, nullptr, 0, 3, s, 0, 0, 1);
    if (!bs)
        return nullptr;
    NUX_CNODE *nd = bs->node0;
    for (int k = 0; k <= s; ++k, nd = nd->next)
        *nd->t = t[(size_t)k];
    // A clamped cubic with s spans has s + 3 control points. The first two and last two are fixed
    // here, and the solver supplies the rest: with s = 4, points 0, 1, 5 and 6 are set and 2 to 4
    // are solved.
    std::vector<NUX_CNODE *> cp;
    for (NUX_CNODE *p = bs->node0; p; p = p->next)
        cp.push_back(p);
    for (int c = 0; c < dim; ++c) {
        cp[0]->Pw[c] = X[(size_t)c];
        cp[1]->Pw[c] = first[c];
        cp[(size_t)s + 1]->Pw[c] = last[c];
        cp[(size_t)s + 2]->Pw[c] = X[(size_t)s * dim + c];
    }
    // With one span the four fixed points are the whole curve and there is nothing to solve.
    if (s >= 2) {
        // The chain holds the s - 1 interior samples only. Its entries point into X and at each
        // other, so the vector is sized once up front and X must stay alive through the solve.
        std::vector<NUX_CPOINT> ch((size_t)s - 1);
        for (int k = 1; k < s; ++k) {
            ch[(size_t)k - 1].P = &X[(size_t)k * dim];
            ch[(size_t)k - 1].next = k + 1 < s ? &ch[(size_t)k] : nullptr;
            ch[(size_t)k - 1].prev = k > 1 ? &ch[(size_t)k - 2] : nullptr;
        }
        int err = 0;
        bs->node = bs->node0;
        nux_set_cub_int_coef_soe(bs, s - 1, &ch[0], 1, 1, &err);
        bs->node = bs->node0;
    }
    // Knots and points were written straight through the nodes, so the curve has to be told that
    // data derived from them is stale.
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    return bs;
}

// Periodic cubic through the samples (first and last one point).
NUX_SPLINE *srfblend_periodic(const std::vector<double> &t, srfblend_pts &X, int dim)
{
    const int s = (int)t.size() - 1;
    // Fewer than three spans are refused, which makes the whole blend return null for a closed
    // rail with too few distinct knots.
    if (s < 3)
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs_kn(dim, nullptr, nullptr, 0, 3, s, 0, 2, 1);
    if (!bs)
        return nullptr;
    NUX_CNODE *nd = bs->node0;
    for (int k = 0; k <= s; ++k, nd = nd->next)
        *nd->t = t[(size_t)k];
    nux_bsp_end_kn(bs);
    std::vector<NUX_CPOINT> ch((size_t)s + 1);
    // Unlike the open case, the chain includes the first and last samples, because no end control
    // points are prescribed.
    for (int k = 0; k <= s; ++k) {
        ch[(size_t)k].P = &X[(size_t)k * dim];
        ch[(size_t)k].next = k < s ? &ch[(size_t)k + 1] : nullptr;
        ch[(size_t)k].prev = k > 0 ? &ch[(size_t)k - 1] : nullptr;
    }
    int err = 0;
    nux_bsp_cub_coef(bs, &ch[0], &err);
    bs->form = 2;
    bs->node = bs->node0;
    if (err)
        nux_delete(&bs);
    return bs;
}

// Inner end control point of the rail on a surface: along the surface
// tangent of the parameter-space leg d at uv0, reaching as far as the
// surface point at the leg's end does along the chord L.
bool srfblend_leg(NUX_SURFACE *srf, const double *uv0, const double *uv1, const double *A0,
                  const double *A1, double *out)
{
    double S[3], Su[3], Sv[3], W[3], T[3], L[3];
    if (nux_eval2_1(uv0[0], uv0[1], srf, S, Su, Sv) < 0 || nux_eval2_0(uv1[0], uv1[1], srf, W) < 0)
        return false;
    const double du = uv1[0] - uv0[0], dv = uv1[1] - uv0[1];
    for (int c = 0; c < 3; ++c) {
        T[c] = du * Su[c] + dv * Sv[c];
        L[c] = A1[c] - A0[c];
        // W becomes the offset from A0, so that it can be compared with the chord L.
        W[c] -= A0[c];
    }
    // A leg tangent nearly perpendicular to the chord would make the division blow up, so the
    // divisor is kept at least 1e-6 in size with its sign. A zero-length leg gives W = 0 and T =
    // 0, hence out = A0.
    double tl = nux_v_dot(T, L, 3);
    if (std::fabs(tl) < 1e-6)
        tl = tl < 0 ? -1e-6 : 1e-6;
    // f makes f T advance along L exactly as far as W does: W.L = 1 and T.L = 2 give f = 0.5.
    const double f = nux_v_dot(W, L, 3) / tl;
    for (int c = 0; c < 3; ++c)
        out[c] = A0[c] + f * T[c];
    return true;
}

// Rail on a surface: the 2D rail's Bessel legs carried onto the surface.
NUX_SPLINE *srfblend_edge_rail(NUX_SURFACE *srf, const std::vector<double> &t, srfblend_pts &uv,
                               srfblend_pts &A)
{
    const int s = (int)t.size() - 1;
    double f2[2], l2[2], f3[3], l3[3];
    srfblend_ends(t, uv, 2, f2, l2);
    // The second leg starts at the last sample and its chord points back to the one before,
    // matching the reversed direction in which l2 was found.
    if (!srfblend_leg(srf, &uv[0], f2, &A[0], &A[3], f3) ||
        !srfblend_leg(srf, &uv[(size_t)s * 2], l2, &A[(size_t)s * 3], &A[(size_t)(s - 1) * 3], l3))
        return nullptr;
    // Only the samples are interpolated on the surface; the curve between them is not forced onto
    // it.
    return srfblend_interp(t, A, 3, f3, l3);
}

// Closed here means closed smoothly: the form must be positive and the end tangents must point
// roughly the same way, so a loop that reverses at its seam counts as open. A failed evaluation
// also counts as open.
bool srfblend_closed(NUX_SPLINE *c)
{
    if (nux_get_form_bs(c) <= 0)
        return false;
    double P[3], T0[3], T1[3];
    if (nux_eval_bs_0_t(*c->node0->t, c, P, T0) < 0 || nux_eval_bs_0_t(*c->noden->t, c, P, T1) < 0)
        return false;
    return nux_v_dot(T0, T1, 3) > NUX_tol_parall;
}

// The rails are evaluated at the same parameters, so their ranges must agree. The tolerance grows
// with the range: for [0, 100] it is about 1.01e-7.
bool srfblend_same_domain(const NUX_SPLINE *a, const NUX_SPLINE *b)
{
    const double ta = *a->node0->t, tb = *a->noden->t;
    const double tol = 1e-9 * (1.0 + std::fabs(ta) + std::fabs(tb));
    return std::fabs(*b->node0->t - ta) <= tol && std::fabs(*b->noden->t - tb) <= tol;
}

// Mean chord length of four u iso-curves at interior v values.
double srfblend_width(NUX_SURFACE *srf)
{
    const double v0 = *srf->node0->v, v1 = *srf->noden->v, h = (v1 - v0) / 5.0;
    double sum = 0;
    NUX_SPLINE *c = nullptr;
    for (int k = 1; k <= 4; ++k) {
        // The previous curve is handed back for refilling, so one deletion at the end suffices.
        // When a section fails, the last good one is measured again.
        NUX_SPLINE *n = nux_bs_srf_v(v0 + k * h, srf, c);
        if (n)
            c = n;
        if (c)
            sum += nux_d_chd_bs(c);
    }
    if (c)
        nux_delete(&c);
    return sum / 4.0;
}

} // namespace

extern "C" {

// Samples both rails at P's distinct knots, builds five control points across the blend at each
// sample, then interpolates each of the five rows along the rails. The resulting curves are the
// columns of the surface's control grid, with u across and v along the rails.
NUX_SURFACE *nux_srf_blend(NUX_SURFACE *S1, NUX_SURFACE *S2, NUX_SPLINE *P, NUX_SPLINE *Q,
                           NUX_SPLINE *R, NUX_SPLINE *S)
{
    if (!S1 || !S2 || !P || !Q || !R || !S || !P->node0 || !P->noden || !R->node0 || !S->node0 ||
        !Q->node0 || P->dim != 3 || Q->dim != 3 || R->dim != 2 || S->dim != 2 || S1->dim != 3 ||
        S2->dim != 3 || !srfblend_same_domain(P, R) || !srfblend_same_domain(P, S))
        return nullptr;
    std::vector<double> t;
    for (NUX_CNODE *nd = P->node0;; nd = nd->next) {
        // Repeated knots are taken once, so 0, 0, 0, 0, 1, 2, 2, 2, 2 gives samples at 0, 1, 2.
        // The end-tangent formulas divide by the gaps between them.
        if (t.empty() || *nd->t > t.back())
            t.push_back(*nd->t);
        if (nd == P->noden)
            break;
    }
    const int s = (int)t.size() - 1;
    if (s < 1)
        return nullptr;
    srfblend_pts uv1, uv2, rail[5];
    for (double x : t) {
        double a[2], b[2], A1[3], N1[3], A2[3], N2[3];
        if (nux_eval1_0(x, R, a) < 0 || nux_eval1_0(x, S, b) < 0 ||
            nux_eval_srf_0_n(a[0], a[1], S1, A1, N1) < 0 || nux_eval_srf_0_n(b[0], b[1], S2, A2, N2) < 0)
            return nullptr;
        uv1.insert(uv1.end(), a, a + 2);
        uv2.insert(uv2.end(), b, b + 2);
        double M[3], E[3], F[3];
        nux_V_mid(A1, A2, M, 3);
        double h1 = 0, h2 = 0;
        for (int c = 0; c < 3; ++c) {
            // h1 and h2 are signed distances of the chord midpoint from the two tangent planes; E
            // and F are its projections onto them. Flipping a normal changes nothing, since h
            // flips too.
            h1 += (M[c] - A1[c]) * N1[c];
            h2 += (M[c] - A2[c]) * N2[c];
        }
        for (int c = 0; c < 3; ++c) {
            E[c] = M[c] - h1 * N1[c];
            F[c] = M[c] - h2 * N2[c];
        }
        double r1[3], r2[3], r3[3];
        // r1 lies in the tangent plane at A1 and r3 in the one at A2, which gives the tangential
        // departure. With A1 = (0,0,0), N1 = (0,0,1), A2 = (2,0,2), N2 = (1,0,0): E = (1,0,0), F =
        // (2,0,1), r1 = (0.5,0,0), r2 = (1.5,0,0.5), r3 = (2,0,1.5).
        nux_V_mid(A1, E, r1, 3);
        nux_V_mid(E, F, r2, 3);
        nux_V_mid(F, A2, r3, 3);
        rail[0].insert(rail[0].end(), A1, A1 + 3);
        rail[1].insert(rail[1].end(), r1, r1 + 3);
        rail[2].insert(rail[2].end(), r2, r2 + 3);
        rail[3].insert(rail[3].end(), r3, r3 + 3);
        rail[4].insert(rail[4].end(), A2, A2 + 3);
    }
    const bool closed = srfblend_closed(P) && srfblend_closed(Q);
    NUX_SPLINE *col[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    bool ok = true;
    for (int i = 0; i < 5 && ok; ++i) {
        // All five columns must be of the same kind to share one grid, so closure is decided once
        // for the whole blend.
        if (closed) {
            col[i] = srfblend_periodic(t, rail[i], 3);
        } else if (i == 0) {
            col[i] = srfblend_edge_rail(S1, t, uv1, rail[0]);
        } else if (i == 4) {
            col[i] = srfblend_edge_rail(S2, t, uv2, rail[4]);
        } else {
            double f[3], l[3];
            srfblend_ends(t, rail[i], 3, f, l);
            col[i] = srfblend_interp(t, rail[i], 3, f, l);
        }
        ok = col[i] != nullptr;
    }
    NUX_SURFACE *out = nullptr;
    // A cubic with two spans has five control points, one for each column.
    NUX_SPLINE *across = ok ? nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 2, 0, 0, 1) : nullptr;
    if (across)
        out = nux_bld_srf_uv_bs(3, across, col[0]);
    if (out) {
        NUX_SNODE *c = out->node0;
        // The grid was built from col[0], whose knots every column shares, so only the control
        // points need copying.
        for (int i = 0; i < 5 && c; ++i, c = c->unext) {
            NUX_SNODE *n = c;
            for (NUX_CNODE *p = col[i]->node0; p && n; p = p->next, n = n->vnext)
                nux_V_copy(p->Pw, n->Pw, 3);
        }
        out->stype = 0;
        out->formv = closed ? 2 : -2;
        // Dropping derived data and finding the poles must follow the copy, because both depend on
        // the final control points.
        nux_srf_drop_derived(out);
        nux_set_poleuv(out);
        const double L = srfblend_width(out);
        // The u domain becomes [0, mean width], so u runs roughly at arc length. A blend of
        // vanishing width keeps its domain, as this one would be empty.
        if (L > NUX_tol_knot)
            nux_srf_chv_lnu(out, 0.0, L);
    }
    if (across)
        nux_delete(&across);
    for (NUX_SPLINE *&c : col)
        if (c)
            nux_delete(&c);
    return out;
}

} // extern "C"
