/* Rational fits of curves given by points and tangents: conic segments
 * (as rational cubics or rational quadratics) refined by splitting at
 * their interior points. */
#include "NurbsKernel/C/fitting/nux_ratfit.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/queries/nux_xpln.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

namespace {

/* Splits deeper than this fail: the halving must end even when the
 * callback never settles within the knot tolerance. */
constexpr int RATFIT_MAX_DEPTH = 16;

// Read only in rf_eval. Both drivers set it from e < s on entry and nux_crv_rev sets it directly;
// it keeps its value after a fit, and separately for each thread.
thread_local int ratfit_reverse = 0;

double rf_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double rf_len(const double *a)
{
    return std::sqrt(rf_dot(a, a));
}
double rf_dist(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return rf_len(d);
}
// The products go to locals first, so c may be the same array as a or b.
void rf_cross(const double *a, const double *b, double *c)
{
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2],
                 z = a[0] * b[1] - a[1] * b[0];
    c[0] = x;
    c[1] = y;
    c[2] = z;
}
// The negated test also turns away a NaN length. On failure the vector is left as it was and 0 is
// returned.
int rf_unit(double *a)
{
    const double l = rf_len(a);
    if (!(l > 0.0))
        return 0;
    for (int i = 0; i < 3; ++i)
        a[i] /= l;
    return 1;
}
void rf_copy(double *d, const double *s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

/* Callback evaluation with the tangent oriented by the reverse flag. */
void rf_eval(nux_pcrv_fn f, void *data, double t, double *P, double *T)
{
    // Clearing first means a callback that writes only x and y still gives a point and tangent
    // with z = 0.
    P[0] = P[1] = P[2] = 0.0;
    if (T)
        T[0] = T[1] = T[2] = 0.0;
    f(t, data, P, T);
    if (T && ratfit_reverse)
        for (int i = 0; i < 3; ++i)
            T[i] = -T[i];
}

// Carries the callback and the plane through the root finder's single void pointer. It borrows its
// pointers, so they must outlive the nux_zeroin2 call.
struct RfPlaneCtx {
    nux_pcrv_fn f;
    void *data;
    const double *Q, *N;
};
// Signed height of the curve point over the plane, in units of the length of N; its zero is the
// wanted parameter.
double rf_plane_g(double t, void *p)
{
    const RfPlaneCtx *c = static_cast<const RfPlaneCtx *>(p);
    double P[3] = {0, 0, 0};
    // The tangent pointer is null here, so a callback has to accept calls that ask for the point
    // alone.
    c->f(t, c->data, P, nullptr);
    return (P[0] - c->Q[0]) * c->N[0] + (P[1] - c->Q[1]) * c->N[1] + (P[2] - c->Q[2]) * c->N[2];
}

/* Interior point of the callback's curve on the plane (Q, N) over the
 * bracket [a, b]: 1 with Pm, Tm and the source parameter. The cubic fit
 * (strict) refuses a point at a bracket end and needs a unit tangent. */
int rf_plane_point(double a, double b, nux_pcrv_fn f, void *data, const double *Q, const double *N,
                   bool strict, double *Pm, double *Tm, double *src)
{
    RfPlaneCtx ctx{f, data, Q, N};
    const double ga = rf_plane_g(a, &ctx);
    double t;
    // A bracket end already on the plane is taken as the root before any sign test, so ga and gb
    // are clearly nonzero when their signs are compared. With ga = -2 and gb = 3 the root finder
    // runs; with 1 and 4 the plane counts as missed, even if the curve crosses it twice in
    // between.
    if (std::fabs(ga) < NUX_tol_mach) {
        t = a;
    } else {
        const double gb = rf_plane_g(b, &ctx);
        if (std::fabs(gb) < NUX_tol_mach)
            t = b;
        else if ((ga > 0.0) == (gb > 0.0))
            return 0;
        else
            t = nux_zeroin2(a, b, ga, gb, 0.0, rf_plane_g, &ctx);
    }
    rf_eval(f, data, t, Pm, Tm);
    if (strict) {
        // A point at a bracket end would give one half an empty source range, and the recursion
        // could not divide it further.
        if (std::fabs(t - a) < NUX_tol_mach || std::fabs(t - b) < NUX_tol_mach)
            return 0;
        if (!rf_unit(Tm))
            return 0;
    }
    *src = t;
    return 1;
}

/* Storage of one segment record and what its fit derived. */
struct RfSeg {
    // Backing store for the interior slots of rec. Since rec then points into its own RfSeg, a
    // plain copy of the struct would still refer to the old one.
    double Pm[3], Tm[3], tm;
    double uvm[2][2], duvm[2][2];
    NUX_QD_SPSP rec;
    // The quadratic fit uses S0 and w1 alone, for its middle control point and weight.
    double S0[3], S1[3]; /* shoulders, then the cubic's inner control points */
    double w1, w2;
    // From nux_quad_rayray. The plane code reads S0 alone for kind 1, both shoulders for kind 2,
    // and the chord for other values.
    int kind;
    double src; /* source parameter of Pm */
};

/* A half of rec: from its start to its interior point (first) or from its
 * interior point to its end, with fresh interior slots. */
void rf_half(const NUX_QD_SPSP *rec, bool first, RfSeg *h)
{
    // Clearing comes first because the slot pointers set next live inside the same struct.
    std::memset(h, 0, sizeof *h);
    NUX_QD_SPSP *r = &h->rec;
    r->Pm = h->Pm;
    r->Tm = h->Tm;
    r->tm = &h->tm;
    for (int k = 0; k < 2; ++k) {
        r->uvm[k] = h->uvm[k];
        r->duvm[k] = h->duvm[k];
    }
    if (first) {
        // Pointers are shared, not values: the half's end is the parent's interior point. The
        // parent's storage must therefore outlive the half, and a later change to its tm shows up
        // here.
        r->P0 = rec->P0, r->T0 = rec->T0, r->t0 = rec->t0;
        r->P1 = rec->Pm, r->T1 = rec->Tm, r->t1 = rec->tm;
        // For callback fits the outer uv pointers are null and are merely passed along; that path
        // does not read them.
        for (int k = 0; k < 2; ++k) {
            r->uv0[k] = rec->uv0[k], r->duv0[k] = rec->duv0[k];
            r->uv1[k] = rec->uvm[k], r->duv1[k] = rec->duvm[k];
        }
    } else {
        r->P0 = rec->Pm, r->T0 = rec->Tm, r->t0 = rec->tm;
        r->P1 = rec->P1, r->T1 = rec->T1, r->t1 = rec->t1;
        for (int k = 0; k < 2; ++k) {
            r->uv0[k] = rec->uvm[k], r->duv0[k] = rec->duvm[k];
            r->uv1[k] = rec->uv1[k], r->duv1[k] = rec->duv1[k];
        }
    }
    // Needs the parent's t0, tm and t1 to be set already. With 0, 2 and 4 the first half gets 1
    // and the second 3.
    h->tm = 0.5 * (*r->t0 + *r->t1);
}

/* Conic shape of the segment: rho and shoulder parameter; 1 when found. */
int rf_shape(const NUX_QD_SPSP *rec, const double *S0, const double *S1, int kind,
             const double *M, double e, double *rho, double *tsh)
{
    *rho = 0.5;
    *tsh = 0.5;
    int flag = 0;
    if (kind == 1) {
        flag = nux_set_rho_sh3d(rec->P0, S0, rec->P1, rec->Pm, rho);
        *tsh = 0.5;
    }
    // Reached for kinds other than 1, and for kind 1 when the single-shoulder solve found nothing.
    if (!flag)
        flag = nux_set_rho_rs(S0, S1, kind, M, rec->Pm, e, rho, tsh);
    return flag;
}

/* Inner control points and weights of the rational cubic of the segment
 * from its shoulders (in h->S0, h->S1, overwritten). */
void rf_inner(RfSeg *h, double rho, double tsh)
{
    // Run this once per segment and after rf_shape: the call reads S0 and S1 as shoulders and
    // leaves control points in them, so a second run would start from the wrong data.
    nux_set_Pw12_rBez(rho, tsh, h->rec.P0, h->S0, h->S1, h->rec.P1, &h->w1, &h->w2);
}

// The node comes back with room for k doubles but no knot. The callers then either build one with
// nux_cnode_bld_t or point t at a neighbour's knot, which makes a multiple knot.
NUX_CNODE *rf_new_node(NUX_CNODE *next, NUX_CNODE *prev, int k)
{
    NUX_CNODE *nd = nux_bld_cnd(next, prev, nullptr, nullptr);
    nux_cnode_bld_Pw(nd, k, nullptr);
    return nd;
}

// Stores P as given, with no multiplication by w, and puts w in slot dim. The node needs room for
// dim + 1 doubles; in 2D the z of P is ignored.
void rf_set_Pw(NUX_CNODE *nd, const double *P, double w, int dim)
{
    std::memcpy(nd->Pw, P, sizeof(double) * (size_t)dim);
    nd->Pw[dim] = w;
}

/* Replaces the rational cubic segment at cursor c by its two halves:
 * the segment's inner nodes take the second half's, three nodes sharing
 * one new knot (the first half's end) follow c. Returns the node of Pm. */
NUX_CNODE *rf_split_cubic(NUX_SPLINE *bs, NUX_CNODE *c, const RfSeg *h1, const RfSeg *h2, double tm)
{
    const int d = bs->dim;
    // The old inner nodes carry the segment's end knot, which is also the second half's end.
    // Reusing them there keeps that knot, and any pointer such as noden, valid.
    rf_set_Pw(c->next, h2->S0, h2->w1, d);
    rf_set_Pw(c->next->next, h2->S1, h2->w2, d);
    // The order becomes c, a, b, p, then the two old inner nodes and the old end. If c has knot 0
    // and the next three nodes 4, a split at 2 gives 0, 2, 2, 2, 4, 4, 4, so the spans start at c
    // and p.
    NUX_CNODE *a = rf_new_node(c->next, c, d + 1);
    nux_cnode_bld_t(a, tm);
    NUX_CNODE *b = rf_new_node(a->next, a, d + 1);
    b->t = a->t;
    NUX_CNODE *p = rf_new_node(b->next, b, d + 1);
    p->t = a->t;
    rf_set_Pw(a, h1->S0, h1->w1, d);
    rf_set_Pw(b, h1->S1, h1->w2, d);
    rf_set_Pw(p, h1->rec.P1, 1.0, d);
    bs->n += 3;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return p;
}

/* Inner control points at thirds along the end tangents, weights 1. */
void rf_straight_cubic(NUX_SPLINE *bs, NUX_CNODE *c, const NUX_QD_SPSP *rec)
{
    // Relies on unit end tangents. From (0,0,0) to (3,0,0) with both tangents (1,0,0) the inner
    // points land at about x = 1 and x = 2. End nodes and knots stay untouched.
    const double d = rf_dist(rec->P0, rec->P1) * 0.3333333333;
    double A[3], B[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = rec->P0[i] + d * rec->T0[i];
        B[i] = rec->P1[i] - d * rec->T1[i];
    }
    rf_set_Pw(c->next, A, 1.0, bs->dim);
    rf_set_Pw(c->next->next, B, 1.0, bs->dim);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
}

/* ---------------------------------------------------- span-pair fits */

/* Interior point on both surfaces and on the plane (M, N). */
int rf_spsp_interior(NUX_SRFDAT *b1, NUX_SRFDAT *b2, NUX_QD_SPSP *rec, const double *M,
                     const double *N, int *status)
{
    // Start fractions run from the middle outwards, so an even split is preferred and the lopsided
    // ones are tried when the iteration fails nearer the centre.
    static const double W[9] = {0.5, 0.45, 0.55, 0.4, 0.6, 0.25, 0.75, 0.125, 0.875};
    for (double w : W) {
        // The guess is written straight into the uv of b1 and b2, from which the iteration starts.
        nux_qm_init_uv(w, rec->uv0[0], rec->duv0[0], rec->uv1[0], rec->duv1[0], b1->uv);
        nux_qm_init_uv(w, rec->uv0[1], rec->duv0[1], rec->uv1[1], rec->duv1[1], b2->uv);
        double X[3];
        if (nux_x_sspl_it(b1, b2, M, N, X, NUX_tol_dist * 0.01) <= 0)
            continue;
        // From here on a failure ends the search instead of moving to the next fraction.
        if (!nux_eval_srfd_spsp(b1)) {
            nux_error(5289, 1, NUX_ERR_DEGENERATE, 2, status);
            return 0;
        }
        if (!nux_eval_srfd_spsp(b2)) {
            nux_error(5289, 2, NUX_ERR_DEGENERATE, 2, status);
            return 0;
        }
        // The two surface points can differ by the iteration's residual; their mean favours
        // neither surface.
        for (int i = 0; i < 3; ++i)
            rec->Pm[i] = 0.5 * (b1->P[i] + b2->P[i]);
        if (nux_set_ssx_dir(b2->N, b1->N, rec->Tm) != 0) {
            nux_error(5289, 3, NUX_ERR_DEGENERATE, 2, status);
            return 0;
        }
        NUX_SRFDAT *b[2] = {b1, b2};
        for (int k = 0; k < 2; ++k) {
            // The solution is copied out because b1 and b2 are shared work areas that the next
            // segment overwrites.
            rec->uvm[k][0] = b[k]->uv[0];
            rec->uvm[k][1] = b[k]->uv[1];
            int err = 0;
            nux_set_ssx_pdir(rec->Tm, b[k]->Su, b[k]->Sv, rec->duvm[k], &err);
            if (err) {
                if (status)
                    *status = err;
                return 0;
            }
        }
        *rec->tm = *rec->t0 + (*rec->t1 - *rec->t0) * w;
        return 1;
    }
    // No start fraction converged. Status is not written here, so callers go by the return value.
    return 0;
}

/* Shoulders, plane, interior point, shape and type of a span-pair
 * segment, with the cubic's inner points and weights in h. */
int rf_spsp_segment(NUX_SRFDAT *b1, NUX_SRFDAT *b2, RfSeg *h, double e, bool set_params,
                    int *status)
{
    NUX_QD_SPSP *r = &h->rec;
    h->kind = nux_quad_rayray(r->P0, r->T0, r->P1, r->T1, h->S0, h->S1);
    double M[3], N[3];
    if (!nux_pln_quad_midchd(r->P0, h->S0, h->S1, r->P1, h->kind, M, N))
        return 0;
    if (!rf_spsp_interior(b1, b2, r, M, N, status))
        return 0;
    // A first or appended segment takes its parameters from chord lengths. Refinement passes
    // false, because its knots must stay inside the range the parent already has in the spline.
    if (set_params)
        nux_qd_plxsp_t(r);
    double rho, tsh;
    const int flag = rf_shape(r, h->S0, h->S1, h->kind, M, e, &rho, &tsh);
    nux_qd_qtype_set(h->kind, flag, r, e);
    // Comes last since it overwrites the shoulders that rf_shape reads.
    rf_inner(h, rho, tsh);
    return 1;
}

/* A working copy of a caller's record whose interior slots stay the
 * caller's. */
void rf_wrap(NUX_QD_SPSP *rec, RfSeg *h)
{
    std::memset(h, 0, sizeof *h);
    // The copy shares the caller's slots, so points, tangents and parameters written through it
    // reach the caller. qtype is held by value, which is why the callers copy it back.
    h->rec = *rec;
}

/* ------------------------------------------------ callback cubic fit */

/* Shoulders, bisecting plane and interior point of a callback segment over
 * the source bracket [a, b] (the chord's perpendicular bisector when the
 * bisecting plane misses the curve); status 1 coincident ends, 2 none. */
int rf_pcrv_segment(double a, double b, nux_pcrv_fn f, void *data, RfSeg *h, double *M,
                    int *status)
{
    NUX_QD_SPSP *r = &h->rec;
    h->kind = nux_quad_rayray(r->P0, r->T0, r->P1, r->T1, h->S0, h->S1);
    double N[3];
    // Both steps must succeed: a plane may exist and still give no usable interior point within
    // the bracket.
    if (nux_pln_quad_midchd(r->P0, h->S0, h->S1, r->P1, h->kind, M, N) &&
        rf_plane_point(a, b, f, data, M, N, true, r->Pm, r->Tm, &h->src))
        return 1;
    double c[3];
    for (int i = 0; i < 3; ++i) {
        M[i] = 0.5 * (r->P0[i] + r->P1[i]);
        c[i] = r->P1[i] - r->P0[i];
    }
    if (rf_len(c) < NUX_tol_mach || !rf_unit(c)) {
        *status = 1;
        return 0;
    }
    // Kind 0 with both shoulders at the chord midpoint discards the ray result. The type can then
    // only become 1 (line) or 0 (general), so such a segment is not tested as a conic.
    h->kind = 0;
    rf_copy(h->S0, M);
    rf_copy(h->S1, M);
    if (rf_plane_point(a, b, f, data, M, c, true, r->Pm, r->Tm, &h->src))
        return 1;
    *status = 2;
    return 0;
}

// Sets the type before rf_inner replaces the shoulders. Unlike the span-pair path, it checks for a
// line only when no conic shape was found.
int rf_pcrv_shape(RfSeg *h, const double *M, double e)
{
    double rho, tsh;
    const int flag = rf_shape(&h->rec, h->S0, h->S1, h->kind, M, e, &rho, &tsh);
    nux_qd_spsp_qtype_set(h->kind, flag, &h->rec, e);
    rf_inner(h, rho, tsh);
    return flag;
}

/* Intersection of the segment at bs's cursor with the plane through the
 * half's interior point along its tangent: -1 failed, 1 within e, 0 not. */
int rf_check_half(NUX_SPLINE *bs, const NUX_QD_SPSP *half, double e, bool whole)
{
    // The cursor is put back after the intersection because the second check and the split both
    // start from the same segment.
    NUX_CNODE *keep = bs->node;
    // The half's middle parameter is the start guess, so tm has to lie within the half's knot
    // range.
    double t = *half->tm, X[3] = {0, 0, 0};
    const int it = whole ? nux_x_ebs_pln_it(bs, &t, half->Pm, half->Tm, X, 0.01 * NUX_tol_dist)
                         : nux_x_esp_pln_it(bs, &t, half->Pm, half->Tm, X, 0.01 * NUX_tol_dist);
    bs->node = keep;
    if (it <= 0)
        return -1;
    return nux_q_dist(X, half->Pm, e, bs->dim);
}

/* Cubic recursion on the segment at bs's cursor: 1 success, 0 failure
 * (status 1 step status, 2 first half, 3 second half, 4 too deep). */
int rf_pcrv_rec(int depth, double s, double e, nux_pcrv_fn f, void *data, double tol, double m,
                NUX_QD_SPSP *rec, NUX_SPLINE *bs, int *status)
{
    // m is the source parameter of the segment's interior point. Once it sits on a bracket end
    // there is nothing left to halve, and the segment is accepted as it stands. The absolute
    // values make this work for e < s too.
    if (std::fabs(m - s) < NUX_tol_knot || std::fabs(m - e) < NUX_tol_knot)
        return 1;
    if (depth >= RATFIT_MAX_DEPTH) {
        *status = 4;
        return 0;
    }
    // Deeper records point into h1 and h2, which stay alive on this frame until both recursions
    // return.
    RfSeg h1, h2;
    rf_half(rec, true, &h1);
    rf_half(rec, false, &h2);
    NUX_CNODE *c = bs->node;
    double m1 = 0.0, m2 = 0.0;
    int st = 0;
    const int kept = nux_pcrv_ref(s, e, f, data, tol, m, &m1, &m2, rec->qtype, &h1.rec, &h2.rec,
                                  bs, &st);
    // Status is tested before kept, because a failed intersection can come back together with a
    // return value of 1.
    if (st) {
        *status = 1;
        return 0;
    }
    if (kept)
        return 1;
    // The split put three nodes after c, the third holding Pm. It must be looked up now, since
    // refining the first half inserts more nodes between c and pm.
    NUX_CNODE *pm = c->next->next->next;
    int sub = 0;
    bs->node = c;
    if (!rf_pcrv_rec(depth + 1, s, m, f, data, tol, m1, &h1.rec, bs, &sub)) {
        *status = 2;
        return 0;
    }
    bs->node = pm;
    if (!rf_pcrv_rec(depth + 1, m, e, f, data, tol, m2, &h2.rec, bs, &sub)) {
        *status = 3;
        return 0;
    }
    return 1;
}

/* ------------------------------------------------ callback conic fit */

/* Interior point on the chord's perpendicular bisector and the segment's
 * type (0 general, 1 straight, 2 convex arc). */
int rf_conic_interior(double a, double b, nux_pcrv_fn f, void *data, const double *N, double e,
                      RfSeg *h, int *status)
{
    NUX_QD_SPSP *r = &h->rec;
    double M[3], c[3];
    for (int i = 0; i < 3; ++i) {
        M[i] = 0.5 * (r->P0[i] + r->P1[i]);
        c[i] = r->P1[i] - r->P0[i];
    }
    if (rf_len(c) < NUX_tol_dist) {
        *status = 1;
        return 0;
    }
    // The length test above rules out a zero chord, so the result need not be checked.
    rf_unit(c);
    if (!rf_plane_point(a, b, f, data, M, c, false, r->Pm, r->Tm, &h->src)) {
        *status = 2;
        return 0;
    }
    *r->tm = 0.5 * (*r->t0 + *r->t1);
    // Unit direction of the bisector within the curve's plane: the chord turned left by 90
    // degrees. With N = (0,0,1) the cross product gives the same vector as the 2D form.
    double D[3] = {-c[1], c[0], 0.0};
    if (N)
        rf_cross(N, c, D);
    const double *P[2] = {r->P0, r->P1}, *T[2] = {r->T0, r->T1};
    double sv[2];
    int type = -1;
    for (int i = 0; i < 2; ++i) {
        const double ci = rf_dot(D, T[i]);
        // An end tangent parallel to the bisector, as on a half circle, does not cross it and
        // would make the divisor below vanish. The segment becomes general and gets split.
        if (std::fabs(1.0 - ci * ci) <= NUX_tol_machsqrt) {
            type = 0;
            break;
        }
        double q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = M[k] - P[i][k];
        // Height over the chord midpoint at which the end's tangent line meets the bisector, or
        // comes closest to it in 3D. For ends (0,0) and (2,0) and a start tangent at 45 degrees,
        // ci and q.T are both 0.7071, giving 0.5 / 0.5 = 1.
        sv[i] = (rf_dot(q, T[i]) * ci - rf_dot(q, D)) / (1.0 - ci * ci);
    }
    if (type < 0) {
        double q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = r->Pm[k] - M[k];
        const double hgt = rf_dot(q, D), tl = NUX_tol_dist;
        // Straight needs all three heights under e. A convex arc needs Pm between the chord and
        // the lower tangent crossing, on the same side: crossings at 1 and 1 with Pm at 0.414 give
        // type 2. Crossings on opposite sides, as in an S shape, give type 0.
        if (std::fabs(sv[0]) < e && std::fabs(sv[1]) < e && std::fabs(hgt) < e)
            type = 1;
        else if (sv[0] > 10 * tl && sv[1] > 10 * tl && hgt > tl &&
                 hgt < std::fmin(sv[0], sv[1]) - tl)
            type = 2;
        else if (sv[0] < -10 * tl && sv[1] < -10 * tl && hgt < -tl &&
                 hgt > std::fmax(sv[0], sv[1]) + tl)
            type = 2;
        else
            type = 0;
    }
    r->qtype = type;
    return 1;
}

/* Middle control point (in h->S0) and weight (h->w1) of the rational
 * quadratic of a segment: the conic through Pm for a convex arc, else Pm. */
int rf_conic_mid(RfSeg *h, const double *N)
{
    NUX_QD_SPSP *r = &h->rec;
    h->w1 = 1.0;
    // Default for types 0 and 1, and also what remains when the conic solve fails, so the caller
    // still has a finite control point to store.
    rf_copy(h->S0, r->Pm);
    if (r->qtype != 2)
        return 1;
    int st = 0;
    double Q[3] = {0, 0, 0}, w = 1.0;
    if (N)
        nux_set_Pw1_sh3d(r->P0, r->T0, r->Pm, r->P1, r->T1, N, Q, &w, &st);
    else
        nux_set_Pw1_sh2d(r->P0, r->T0, r->Pm, r->P1, r->T1, Q, &w, &st);
    if (st || !std::isfinite(w))
        return 0;
    rf_copy(h->S0, Q);
    h->w1 = w;
    return 1;
}

/* Conic refinement step on the segment at bs's cursor: 1 kept, 0 split. */
int rf_conic_ref(double s, double e, nux_pcrv_fn f, void *data, const double *N, double tol,
                 RfSeg *seg, RfSeg *h1, RfSeg *h2, NUX_SPLINE *bs, int *status)
{
    NUX_QD_SPSP *rec = &seg->rec;
    const int d = bs->dim;
    // Each call also records the half's own source parameter, at which the next recursion level
    // divides its bracket.
    if (!rf_conic_interior(s, seg->src, f, data, N, tol, h1, status) ||
        !rf_conic_interior(seg->src, e, f, data, N, tol, h2, status)) {
        *status = 1;
        return 0;
    }
    NUX_CNODE *c = bs->node;
    // The straight case becomes one quadratic piece with a single inner knot, spaced to follow
    // length. With t0 = 0, tm = 2 and t1 = 4 the halves' middles are 1 and 3, so q1 lies 1 past P0
    // and q2 lies 1 before P1.
    if (rec->qtype == 1 && h1->rec.qtype == 1 && h2->rec.qtype == 1) {
        double q1[3], q2[3];
        const NUX_QD_SPSP *a = &h1->rec, *b = &h2->rec;
        for (int i = 0; i < 3; ++i) {
            q2[i] = b->P1[i] - (*b->t1 - *b->tm) * b->T1[i];
            q1[i] = a->P0[i] + (*a->tm - *a->t0) * a->T0[i];
        }
        rf_set_Pw(c->next, q2, 1.0, d);
        NUX_CNODE *nd = rf_new_node(c->next, c, d + 1);
        nux_cnode_bld_t(nd, *a->t1);
        rf_set_Pw(nd, q1, 1.0, d);
        bs->n += 1;
        nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
        // The cursor is left on the second span; the recursion or the driver sets it again before
        // further use.
        bs->node = nd;
        return 1;
    }
    // Only a convex arc was built as a conic through Pm, so only it is worth testing. A miss in
    // the first half skips the second test and goes to the split.
    if (rec->qtype == 2) {
        const int r1 = rf_check_half(bs, &h1->rec, tol, false);
        if (r1 < 0)
            *status = 2;
        if (r1 != 0) {
            const int r2 = rf_check_half(bs, &h2->rec, tol, false);
            if (r2 < 0)
                *status = 2;
            if (r2 != 0)
                return 1;
        }
    }
    // A failed half keeps Pm with weight 1, and the split is still carried out. Node list and n
    // thus agree when the caller stops on the status.
    if (!rf_conic_mid(h1, N) || !rf_conic_mid(h2, N))
        *status = 3;
    rf_set_Pw(c->next, h2->S0, h2->w1, d);
    NUX_CNODE *a = rf_new_node(c->next, c, d + 1);
    // a and p share this knot, the double knot at which two quadratic pieces meet in Pm. The old
    // middle node keeps the end knot and serves the second half.
    nux_cnode_bld_t(a, *rec->tm);
    NUX_CNODE *p = rf_new_node(a->next, a, d + 1);
    p->t = a->t;
    rf_set_Pw(a, h1->S0, h1->w1, d);
    rf_set_Pw(p, rec->Pm, 1.0, d);
    bs->n += 2;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 0;
}

/* Conic recursion: 1 success, 0 failure (status 1 step, 2 a half, 5 too
 * deep). */
int rf_conic_rec(int depth, double s, double e, nux_pcrv_fn f, void *data, const double *N,
                 double tol, RfSeg *seg, NUX_SPLINE *bs, int *status)
{
    if (depth >= RATFIT_MAX_DEPTH) {
        *status = 5;
        return 0;
    }
    RfSeg h1, h2;
    rf_half(&seg->rec, true, &h1);
    rf_half(&seg->rec, false, &h2);
    NUX_CNODE *c = bs->node;
    int st = 0;
    const int kept = rf_conic_ref(s, e, f, data, N, tol, seg, &h1, &h2, bs, &st);
    if (st) {
        *status = 1;
        return 0;
    }
    if (kept)
        return 1;
    // A quadratic split adds two nodes after c, so Pm is two steps on, not three as in the cubic
    // fit. It is fetched before the first recursion inserts nodes in between.
    NUX_CNODE *pm = c->next->next;
    int sub = 0;
    bs->node = c;
    const double m = seg->src;
    if (!rf_conic_rec(depth + 1, s, m, f, data, N, tol, &h1, bs, &sub)) {
        *status = 2;
        return 0;
    }
    bs->node = pm;
    if (!rf_conic_rec(depth + 1, m, e, f, data, N, tol, &h2, bs, &sub)) {
        *status = 2;
        return 0;
    }
    return 1;
}

/* The closed curve from its two fitted halves (the second consumed); a
 * missing first half gives null. */
NUX_SPLINE *rf_join_halves(NUX_SPLINE *a, NUX_SPLINE *b)
{
    // b is consumed on every path. With b null, a comes back alone and its form is unchanged.
    if (!a) {
        nux_db_bs(&b);
        return nullptr;
    }
    if (b) {
        nux_bs_merge_no_form(a, &b);
        nux_db_bs(&b);
        a->form = 1;
    }
    return a;
}

/* Record over caller storage for a driver's first segment. */
void rf_driver_rec(RfSeg *h, double *P0, double *T0, double *P1, double *T1, double *t0,
                   double *t1)
{
    // The uv pointers stay null, as callback fits have no surfaces. P0 to t1 remain the driver's
    // locals, so the record must not outlive the driver's call.
    std::memset(h, 0, sizeof *h);
    NUX_QD_SPSP *r = &h->rec;
    r->P0 = P0, r->T0 = T0, r->P1 = P1, r->T1 = T1;
    r->Pm = h->Pm, r->Tm = h->Tm;
    r->t0 = t0, r->tm = &h->tm, r->t1 = t1;
}

} // namespace

extern "C" {

/* ---------------------------------------------------------- records */

void nux_qd_spsp_init(double *Pm, double *Tm, double *uvm1, double *duvm1, double *uvm2,
                      double *duvm2, double *t0, double *tm, double *t1, NUX_QD_SPSP *rec)
{
    if (!rec)
        return;
    // Only pointers are stored; nothing is copied. End points, end tangents, end uv and the type
    // are left for the caller to fill in.
    nux_qd_spsp_Qm_add(Pm, Tm, uvm1, duvm1, uvm2, duvm2, tm, rec);
    rec->t0 = t0;
    rec->t1 = t1;
}

// Swaps the interior slots alone, so a record can be given new ones while its ends and end
// parameters stay.
void nux_qd_spsp_Qm_add(double *Pm, double *Tm, double *uvm1, double *duvm1, double *uvm2,
                        double *duvm2, double *tm, NUX_QD_SPSP *rec)
{
    if (!rec)
        return;
    rec->Pm = Pm;
    rec->Tm = Tm;
    rec->uvm[0] = uvm1;
    rec->duvm[0] = duvm1;
    rec->uvm[1] = uvm2;
    rec->duvm[1] = duvm2;
    rec->tm = tm;
}

// Needs Pm to be set. The middle parameter is half the total, not the first chord: chords of 3 and
// 5 give 0, 4 and 8.
void nux_qd_plxsp_t(NUX_QD_SPSP *rec)
{
    *rec->t0 = 0.0;
    *rec->t1 = rf_dist(rec->P0, rec->Pm) + rf_dist(rec->Pm, rec->P1);
    *rec->tm = 0.5 * *rec->t1;
}

// Guesses uv at fraction w on a cubic whose inner points lie a third of the uv distance along the
// end directions. For a = (0,0), b = (3,0), da = (0,1), db = (0,-1) and w = 0.5 the inner points
// are (0,1) and (3,1), and the result is (1.5, 0.75).
void nux_qm_init_uv(double w, const double *a, const double *da, const double *b,
                    const double *db, double *out)
{
    const double d = std::hypot(b[0] - a[0], b[1] - a[1]) / 3.0;
    // Ends this close would give inner points that add nothing, so plain interpolation is used.
    if (d < NUX_tol_dist) {
        for (int i = 0; i < 2; ++i)
            out[i] = (1.0 - w) * a[i] + w * b[i];
        return;
    }
    const double v = 1.0 - w;
    for (int i = 0; i < 2; ++i) {
        const double c1 = a[i] + d * da[i], c2 = b[i] - d * db[i];
        out[i] = v * v * v * a[i] + 3.0 * v * v * w * c1 + 3.0 * v * w * w * c2 + w * w * w * b[i];
    }
}

// Gives a plane through the chord midpoint M with unit normal N. Returns 0 for coincident ends,
// when M is already written but N is not.
int nux_pln_quad_midchd(const double *P0, const double *S0, const double *S1, const double *P1,
                        int kind, double *M, double *N)
{
    double ch[3], c[3];
    for (int i = 0; i < 3; ++i) {
        ch[i] = P1[i] - P0[i];
        M[i] = 0.5 * (P0[i] + P1[i]);
    }
    const double len = rf_len(ch);
    if (len < NUX_tol_mach)
        return 0;
    for (int i = 0; i < 3; ++i)
        c[i] = ch[i] / len;
    bool use_chord = true;
    if (kind == 1 || kind == 2) {
        double a[3], b[3], x[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = S0[i] - M[i];
            b[i] = S1[i] - M[i];
        }
        if (kind == 1) {
            // N is the part of the chord square to the line from M to the shoulder, so the plane
            // holds that line and stands upright on the plane of chord and shoulder.
            rf_cross(ch, a, x);
            rf_cross(a, x, N);
        } else {
            // The plane then passes through M and both shoulders.
            rf_cross(b, a, N);
        }
        const double l = rf_len(N);
        if (l >= NUX_tol_mach) {
            for (int i = 0; i < 3; ++i)
                N[i] /= l;
            // A normal more than about 75 degrees off the chord means a plane running almost along
            // it, which divides the segment badly. A cosine of 0.2 falls back to the chord; 0.5
            // keeps N.
            use_chord = std::fabs(rf_dot(N, c)) < 0.25;
        }
    }
    if (use_chord)
        rf_copy(N, c);
    return 1;
}

// Tests both ways, Pm against the end tangents and the ends against the middle tangent. Three
// points in line with Tm turned by 45 degrees therefore do not count as a line.
int nux_q_line_qd(const NUX_QD_SPSP *r, double e)
{
    return nux_dist_pt_to_ray(r->Pm, r->P0, r->T0, 3) <= e &&
           nux_dist_pt_to_ray(r->Pm, r->P1, r->T1, 3) <= e &&
           nux_dist_pt_to_ray(r->P0, r->Pm, r->Tm, 3) <= e &&
           nux_dist_pt_to_ray(r->P1, r->Pm, r->Tm, 3) <= e;
}

// Besides closeness, this asks that Pm lie ahead of P0, behind P1 and inside the chord, so a curve
// doubling back is not called flat. It needs unit end tangents and does not read Tm.
int nux_q_qd_flat(const NUX_QD_SPSP *r, double e)
{
    if (nux_q_dist(r->P0, r->Pm, NUX_tol_dist, 3) && nux_q_dist(r->P1, r->Pm, NUX_tol_dist, 3))
        return 1;
    double v0[3], v1[3], c[3], X[3];
    for (int i = 0; i < 3; ++i) {
        v0[i] = r->Pm[i] - r->P0[i];
        v1[i] = r->Pm[i] - r->P1[i];
        c[i] = r->P1[i] - r->P0[i];
    }
    const double d0 = rf_dot(v0, r->T0);
    if (d0 < NUX_tol_dist)
        return 0;
    for (int i = 0; i < 3; ++i)
        X[i] = r->P0[i] + d0 * r->T0[i];
    if (!nux_q_dist(X, r->Pm, e, 3))
        return 0;
    const double d1 = rf_dot(v1, r->T1);
    // v1 runs from P1 back to Pm, so the product with T1 has to be negative.
    if (d1 > -NUX_tol_dist)
        return 0;
    for (int i = 0; i < 3; ++i)
        X[i] = r->P1[i] + d1 * r->T1[i];
    if (!nux_q_dist(X, r->Pm, e, 3))
        return 0;
    const double cc = rf_dot(c, c);
    // The ends nearly coincide and there is no chord direction to test against; the tangent tests
    // already passed decide.
    if (cc < NUX_tol_dist2)
        return 1;
    const double len = std::sqrt(cc);
    for (int i = 0; i < 3; ++i)
        c[i] /= len;
    const double d = rf_dot(v0, c);
    if (d < NUX_tol_dist || d > len - NUX_tol_dist)
        return 0;
    for (int i = 0; i < 3; ++i)
        X[i] = r->P0[i] + d * c[i];
    return nux_q_dist(X, r->Pm, e, 3);
}

// Kinds 1 and 2 with a shape found become types 2 and 3, the ones the refinement steps check
// against the curve before splitting.
int nux_qd_spsp_qtype_set(int kind, int flag, NUX_QD_SPSP *rec, double e)
{
    if (kind > 0 && flag)
        rec->qtype = kind + 1;
    else
        rec->qtype = nux_q_line_qd(rec, e) ? 1 : 0;
    return rec->qtype;
}

// Flatness comes first here, so a nearly straight arc gets type 1 even when a conic was found.
int nux_qd_qtype_set(int kind, int flag, NUX_QD_SPSP *rec, double e)
{
    if (nux_q_qd_flat(rec, e))
        rec->qtype = 1;
    else if (kind > 0 && flag)
        rec->qtype = kind + 1;
    else
        rec->qtype = 0;
    return rec->qtype;
}

/* ------------------------------------------------------ span pairs */

NUX_SPLINE *nux_bs_spsp_init(NUX_SRFDAT *b1, NUX_SRFDAT *b2, NUX_QD_SPSP *rec, double e,
                             int *status)
{
    if (!b1 || !b2 || !rec)
        return nullptr;
    RfSeg h;
    rf_wrap(rec, &h);
    if (!rf_spsp_segment(b1, b2, &h, e, true, status))
        return nullptr;
    rec->qtype = h.rec.qtype;
    return nux_bs_cub_rB(rec->P0, h.S0, h.S1, rec->P1, h.w1, h.w2, *rec->t0, *rec->t1, 3);
}

// Appends a cubic piece to a rational 3D cubic. rec->P0 is taken to be the curve's present end; it
// shapes the new piece but is not stored or compared.
int nux_bs_spsp_ext(NUX_SPLINE *bs, NUX_SRFDAT *b1, NUX_SRFDAT *b2, NUX_QD_SPSP *rec, double e,
                    int *status)
{
    if (!bs || !b1 || !b2 || !rec || bs->m != 3 || bs->rat != 1 || bs->dim != 3 || !bs->noden)
        return 0;
    RfSeg h;
    rf_wrap(rec, &h);
    if (!rf_spsp_segment(b1, b2, &h, e, true, status))
        return 0;
    rec->qtype = h.rec.qtype;
    // The segment was just parametrized from 0, so its t1 is its length. The values are then
    // shifted behind the curve: an end knot of 10 and a length of 4 give 10, 12 and 14.
    const double T = *bs->noden->t, L = *rec->t1;
    *rec->t0 = T;
    *rec->tm = T + 0.5 * L;
    *rec->t1 = T + L;
    // noden is the first node with the end knot, not the tail of the list, so new nodes go after
    // the true last one.
    NUX_CNODE *last = bs->noden;
    while (last->next)
        last = last->next;
    NUX_CNODE *a = rf_new_node(nullptr, last, 4);
    nux_cnode_bld_t(a, *rec->t1);
    NUX_CNODE *b = rf_new_node(nullptr, a, 4);
    b->t = a->t;
    NUX_CNODE *c = rf_new_node(nullptr, b, 4);
    c->t = a->t;
    rf_set_Pw(a, h.S0, h.w1, 3);
    rf_set_Pw(b, h.S1, h.w2, 3);
    rf_set_Pw(c, rec->P1, 1.0, 3);
    // Moves the end of the domain to the first node that carries the new end knot.
    bs->noden = a;
    bs->n += 3;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    return 1;
}

// Refines the segment at the cursor, whose record must hold the interior point, parameters and
// type from nux_bs_spsp_init or nux_bs_spsp_ext. Segments past the depth limit return 0 without a
// status.
int nux_bs_spsp_fit(int depth, NUX_SPLINE *bs, NUX_SRFDAT *b1, NUX_SRFDAT *b2, double e,
                    NUX_QD_SPSP *rec, int *status)
{
    if (depth > RATFIT_MAX_DEPTH || !bs || !bs->node || !rec)
        return 0;
    RfSeg h1, h2;
    rf_half(rec, true, &h1);
    rf_half(rec, false, &h2);
    if (!rf_spsp_segment(b1, b2, &h1, e, false, status) ||
        !rf_spsp_segment(b1, b2, &h2, e, false, status))
        return 0;
    NUX_CNODE *c = bs->node;
    if (rec->qtype == 1 && h1.rec.qtype == 1 && h2.rec.qtype == 1) {
        rf_straight_cubic(bs, c, rec);
        return 1;
    }
    // Only a clear 1 keeps the segment. A failed intersection (-1) leads to a split here, whereas
    // the callback fits report it through status.
    if ((rec->qtype == 2 || rec->qtype == 3) && rf_check_half(bs, &h1.rec, 0.8 * e, true) == 1 &&
        rf_check_half(bs, &h2.rec, 0.8 * e, true) == 1)
        return 1;
    NUX_CNODE *pm = rf_split_cubic(bs, c, &h1, &h2, *rec->tm);
    // The second half is refined even if the first fails, so the curve is as good as it can be
    // when 0 is returned.
    bs->node = c;
    const int r1 = nux_bs_spsp_fit(depth + 1, bs, b1, b2, e, &h1.rec, status);
    bs->node = pm;
    const int r2 = nux_bs_spsp_fit(depth + 1, bs, b1, b2, e, &h2.rec, status);
    return r1 && r2;
}

/* -------------------------------------------------------- callbacks */

int nux_crv_rev(int flag)
{
    // Matters to code calling nux_bs_pcrv_init or nux_pcrv_ref directly, as the drivers overwrite
    // it. Nonzero flips the callback's tangents; the returned value is the new flag, not the
    // former one.
    ratfit_reverse = flag;
    return flag;
}

// Builds the first cubic from a record whose ends are filled in. The source range [s, e] and the
// spline's own range, 0 to the chord sum, are separate; m links them by giving the source
// parameter of Pm.
NUX_SPLINE *nux_bs_pcrv_init(double s, double e, nux_pcrv_fn f, void *data, double tol, double *m,
                             NUX_QD_SPSP *rec, int *status)
{
    if (!f || !rec)
        return nullptr;
    RfSeg h;
    rf_wrap(rec, &h);
    double M[3];
    int st = 0;
    if (!rf_pcrv_segment(s, e, f, data, &h, M, &st)) {
        if (status)
            *status = st;
        return nullptr;
    }
    // Has to follow rf_pcrv_segment, since the chord lengths need the interior point.
    nux_qd_plxsp_t(rec);
    rf_pcrv_shape(&h, M, tol);
    rec->qtype = h.rec.qtype;
    if (m)
        *m = h.src;
    return nux_bs_cub_rB(rec->P0, h.S0, h.S1, rec->P1, h.w1, h.w2, 0.0, *rec->t1, 3);
}

// One refinement step: 1 keeps the segment at the cursor, 0 has split it. r1 and r2 must be its
// halves with shared ends, and status, m1 and m2 must not be null.
int nux_pcrv_ref(double s, double e, nux_pcrv_fn f, void *data, double tol, double m, double *m1,
                 double *m2, int qtype, NUX_QD_SPSP *r1, NUX_QD_SPSP *r2, NUX_SPLINE *bs,
                 int *status)
{
    RfSeg h1, h2;
    rf_wrap(r1, &h1);
    rf_wrap(r2, &h2);
    double M1[3], M2[3];
    int st = 0;
    if (!rf_pcrv_segment(s, m, f, data, &h1, M1, &st)) {
        *status = 1;
        return 0;
    }
    if (!rf_pcrv_segment(m, e, f, data, &h2, M2, &st)) {
        *status = 2;
        return 0;
    }
    rf_pcrv_shape(&h1, M1, tol);
    rf_pcrv_shape(&h2, M2, tol);
    r1->qtype = h1.rec.qtype;
    r2->qtype = h2.rec.qtype;
    *m1 = h1.src;
    *m2 = h2.src;
    NUX_CNODE *c = bs->node;
    if (qtype == 1 && r1->qtype == 1 && r2->qtype == 1) {
        // Rebuilds the undivided record from the first half's start and the second half's end, so
        // one straight cubic replaces both.
        NUX_QD_SPSP whole = *r1;
        whole.P1 = r2->P1;
        whole.T1 = r2->T1;
        rf_straight_cubic(bs, c, &whole);
        return 1;
    }
    if (qtype == 2 || qtype == 3) {
        const int a = rf_check_half(bs, r1, 0.8 * tol, false);
        if (a < 0)
            *status = 3;
        if (a != 0) {
            const int b = rf_check_half(bs, r2, 0.8 * tol, false);
            if (b < 0)
                *status = 3;
            if (b != 0)
                return 1;
        }
    }
    // The first half's end parameter is the parent's middle one, as both records share that slot.
    rf_split_cubic(bs, c, &h1, &h2, *r1->t1);
    return 0;
}

// Fits a rational cubic spline to the callback's curve from s to e. Ends apart start as one
// segment refined by rf_pcrv_rec; coincident ends are divided at the middle and joined afterwards.
NUX_SPLINE *nux_bs_fit_pcrv(double s, double e, nux_pcrv_fn f, void *data, double tol, int *status)
{
    int dummy = 0;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!f)
        return nullptr;
    // With e < s the curve is walked backwards, so its tangents are flipped to point along the
    // walk.
    ratfit_reverse = e < s;
    double P0[3], T0[3], P1[3], T1[3];
    rf_eval(f, data, s, P0, T0);
    rf_eval(f, data, e, P1, T1);
    // A zero end tangent is recorded, but the fit still goes ahead.
    if (!rf_unit(T0))
        *status = 1;
    if (!rf_unit(T1))
        *status = 2;
    if (!nux_q_dist(P0, P1, NUX_tol_dist, 3)) {
        const double t0 = 0.0;
        double tt0 = t0, tt1 = 0.0, m = 0.0;
        RfSeg h;
        rf_driver_rec(&h, P0, T0, P1, T1, &tt0, &tt1);
        // Leaves room below the caller's tolerance. With tol = 0.01 this gives 0.0075, and the 0.8
        // in nux_pcrv_ref accepts a half within 0.006.
        const double tl = 0.75 * tol;
        int st = 0;
        NUX_SPLINE *bs = nux_bs_pcrv_init(s, e, f, data, tl, &m, &h.rec, &st);
        if (st)
            *status = 5;
        if (bs) {
            bs->node = bs->node0;
            st = 0;
            if (!rf_pcrv_rec(0, s, e, f, data, tl, m, &h.rec, bs, &st) || st)
                *status = 6;
            bs->node = bs->node0;
        }
        // The spline is returned even when refinement failed, so the caller must look at status as
        // well as the pointer.
        return bs;
    }
    const double mid = 0.5 * (s + e);
    double Pm[3], Tm[3];
    rf_eval(f, data, mid, Pm, Tm);
    if (!rf_unit(Tm))
        *status = 7;
    // Ends and middle all coincide, so halving gives the fit nothing to work with.
    if (nux_q_dist(Pm, P0, NUX_tol_dist, 3) && nux_q_dist(Pm, P1, NUX_tol_dist, 3)) {
        *status = 8;
        return nullptr;
    }
    int st1 = 0, st2 = 0;
    // The halves get the full tol because each call applies its own reduction. mid lies between s
    // and e, so the reverse flag comes out the same for both.
    NUX_SPLINE *a = nux_bs_fit_pcrv(s, mid, f, data, tol, &st1);
    if (st1)
        *status = 3;
    NUX_SPLINE *b = nux_bs_fit_pcrv(mid, e, f, data, tol, &st2);
    if (st2)
        *status = 4;
    if (!a)
        *status = 6;
    return rf_join_halves(a, b);
}

// Fits with rational quadratics. A null N means a plane curve in x and y; otherwise the curve is
// 3D and N orients its plane. Here a zero end tangent ends the fit at once.
NUX_SPLINE *nux_bs_fit_conic_pcrv(double s, double e, nux_pcrv_fn f, void *data, const double *N,
                                  double tol, int *status)
{
    int dummy = 0;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!f)
        return nullptr;
    const int dim = N ? 3 : 2;
    ratfit_reverse = e < s;
    double P0[3], T0[3], P1[3], T1[3];
    rf_eval(f, data, s, P0, T0);
    rf_eval(f, data, e, P1, T1);
    if (!rf_unit(T0) || !rf_unit(T1)) {
        *status = 1;
        return nullptr;
    }
    if (rf_dist(P0, P1) >= NUX_tol_dist) {
        double t0 = 0.0, t1 = 0.0;
        RfSeg seg;
        rf_driver_rec(&seg, P0, T0, P1, T1, &t0, &t1);
        const double tl = 0.75 * tol;
        int st = 0;
        if (!rf_conic_interior(s, e, f, data, N, tl, &seg, &st)) {
            *status = 3;
            return nullptr;
        }
        t0 = 0.0;
        // Replaces the average from rf_conic_interior by the first chord: chords of 3 and 5 give
        // 0, 3 and 8. The quadratic is built on these values, and the first split uses tm as its
        // knot.
        seg.tm = rf_dist(P0, seg.Pm);
        t1 = seg.tm + rf_dist(seg.Pm, P1);
        if (!rf_conic_mid(&seg, N)) {
            *status = 3;
            return nullptr;
        }
        NUX_SPLINE *bs = nux_bs_conic_w1(P0, seg.S0, P1, seg.w1, &t0, &t1, dim, 0);
        if (!bs) {
            *status = 3;
            return nullptr;
        }
        bs->node = bs->node0;
        st = 0;
        if (!rf_conic_rec(0, s, e, f, data, N, tl, &seg, bs, &st) || st)
            *status = 4;
        bs->node = bs->node0;
        return bs;
    }
    const double mid = 0.5 * (s + e);
    double Pm[3], Tm[3];
    rf_eval(f, data, mid, Pm, Tm);
    if (rf_dist(P0, Pm) + rf_dist(Pm, P1) < NUX_tol_dist)
        return nullptr;
    int st1 = 0, st2 = 0;
    NUX_SPLINE *a = nux_bs_fit_conic_pcrv(s, mid, f, data, N, tol, &st1);
    NUX_SPLINE *b = nux_bs_fit_conic_pcrv(mid, e, f, data, N, tol, &st2);
    if (!a || !b || st1 || st2)
        *status = 2;
    return rf_join_halves(a, b);
}

} // extern "C"
