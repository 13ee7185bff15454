// Surfaces from two curves: affine products, revolutions, ruled, sum,
// extruded and Hermite surfaces; knot refinement between surfaces.
#include "NurbsKernel/C/surfaces/nux_srftwo.h"

#include <algorithm>
#include <cmath>

#include "NurbsKernel/C/curves/nux_arith.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

namespace {

// Builds tensor-product surfaces by having a grid laid out from the knots of two splines and then
// writing its control points. Revolutions, sums and extrusions pass through nux_srf_aff with a
// point map, while ruled and Hermite surfaces fill their rows directly. The revolution entries
// make a unit circle and hand it to srftwo_revolve, which frees it and finishes the surface. The
// parallel ribbon samples a side direction along its curve, makes a second curve from it and ends
// in nux_srf_rule. Knots are reached through pointers that neighbouring nodes share, so code here
// tells knots apart by address.
const double srftwo_2pi = 6.283185307179586;

// Number of control points, which bounds the walks over a spline's nodes. A cubic of 4 spans has 4
// + 3 = 7.
int srftwo_count(const NUX_SPLINE *c) { return c->n + c->m; }

// Plain coordinates of a stored control point (homogeneous ones divided).
void srftwo_plain(const NUX_SPLINE *c, const double *Pw, double *out)
{
    // A negative rat marks coordinates stored multiplied by the weight: (2, 4, 6, 2) gives (1, 2,
    // 3). With a positive rat they are already plain, and a zero weight leaves them undivided.
    // Just dim entries of out are written, so a caller that reads three must clear the rest first.
    const double w = c->rat < 0 && Pw[c->dim] != 0.0 ? Pw[c->dim] : 1.0;
    for (int k = 0; k < c->dim; ++k)
        out[k] = Pw[k] / w;
}

// The turn's parameter speed close to arc length at the profile's radius.
void srftwo_rescale_v(NUX_SURFACE *S, NUX_SPLINE *profile, const double *A, const double *D)
{
    double P0[3], P1[3];
    nux_set_pt_soe_bs(profile, 0, P0);
    nux_set_pt_soe_bs(profile, 1, P1);
    // Mean distance of the profile's two ends from the axis. Ends at 2 and 4 give r = 3, and v
    // knots 0 and 2 become 0 and 6.
    double r = 0.5 * (nux_dist_pt_to_ray(P0, A, D, 3) + nux_dist_pt_to_ray(P1, A, D, 3));
    const double t0 = *profile->node0->t, t1 = *profile->noden->t;
    if (r < NUX_tol_knot) {
        // Both ends on the axis: a point in the middle of the profile.
        double M[4];
        nux_eval1_0(0.5 * (t0 + t1), profile, M);
        r = nux_dist_pt_to_ray(M, A, D, 3);
        // The middle lies on the axis too, so no radius is at hand. This factor makes a turn of
        // parameter length 2 pi as long as the profile's own range.
        if (r < NUX_tol_knot)
            r = (t1 - t0) / srftwo_2pi;
    }
    if (r == 1.0)
        return;
    // Knots before node0 must be scaled as well, or the knot vector would no longer rise evenly
    // into the domain; hence the walk back to the first node.
    NUX_SNODE *n = S->node0;
    while (n->vprev)
        n = n->vprev;
    for (const double *prev = nullptr; n; n = n->vnext) {
        // Nodes of a multiple knot point to one shared value, which may be scaled once. With r = 3
        // a double knot at 2 must become 6, not 18.
        if (n->v != prev)
            *n->v *= r;
        prev = n->v;
    }
}

// A 2D circle in the kernel's sense reversed so that it starts at its
// former start parameter.
void srftwo_reverse(NUX_SPLINE *c)
{
    const double t0 = *c->node0->t;
    nux_bs_rev_dir(c);
    nux_bs_re_par(t0, c);
}

// Takes over the circle and frees it even when no surface results; the profile stays the caller's.
// The status is written on failure alone, so it must have been set to 0 before, as srftwo_begin
// does.
NUX_SURFACE *srftwo_revolve(NUX_SPLINE *profile, NUX_SPLINE *circle, const double *A, const double *D, bool exact,
                            int flag, int *status)
{
    NUX_REV_AXIS ax{A, D};
    NUX_SURFACE *S = nux_srf_aff(profile, circle, nux_fn_srf_rev, &ax);
    nux_delete(&circle);
    if (!S) {
        *status = 2;
        return nullptr;
    }
    // Set for a true circle; a surface over the cubic fit is merely close to a revolution and does
    // not get the type.
    if (exact)
        S->stype = 6;
    // Must precede the transposition, since it scales the v knots and the turn runs in v just
    // until then.
    srftwo_rescale_v(S, profile, A, D);
    if (flag)
        nux_srf_trns(S);
    nux_srf_drop_derived(S);
    return S;
}

// Replaces the circle by its cubic fit within tol; false (circle freed)
// when the fit fails.
bool srftwo_cubic(NUX_SPLINE **circle, double tol, int *err)
{
    *err = 0;
    // Written as a negation so that a tolerance that is not a number also keeps the exact circle.
    if (!(tol > 0.0))
        return true;
    NUX_SPLINE *fit = nux_cub_bs_fit(*circle, tol, err);
    if (*err) {
        if (fit)
            nux_delete(&fit);
        nux_delete(circle);
        return false;
    }
    // No error and no fit leaves the original circle in place, and the call still succeeds.
    if (fit) {
        nux_delete(circle);
        *circle = fit;
    }
    return true;
}

// Walks the knots of A from node0 to noden along one row, in v when d is 1 and in u when it is 0.
// The end knots are left out, and B is the surface that changes.
int srftwo_refine(NUX_SURFACE *A, NUX_SURFACE *B, double tol, int d)
{
    if (!A || !B || !A->node0 || !A->noden)
        return 0;
    auto kn = [d](NUX_SNODE *n) { return d ? n->v : n->u; };
    auto nx = [d](NUX_SNODE *n) { return d ? n->vnext : n->unext; };
    int inserted = 0;
    NUX_SNODE *n = nx(A->node0);
    while (n && kn(n) != kn(A->noden)) {
        int r = 0;
        const double *k = kn(n);
        const double t = *k;
        // Counts the nodes that share this knot's address, which is its multiplicity. Interior
        // knots 0.3, 0.3, 0.7 lead to two insertions calls, 0.3 with r = 2 and 0.7 with r = 1.
        while (n && kn(n) == k) {
            ++r;
            n = nx(n);
        }
        const int got = d ? nux_srf_add_knv(t, r, B, tol) : nux_srf_add_knu(t, r, B, tol);
        // A negative result adds nothing to the count, and the walk goes on with the next knot.
        if (got > 0)
            inserted += got;
    }
    return inserted;
}

// Mean distance of the two rulings' ends over four interior parameters.
double srftwo_width(NUX_SURFACE *S, int dir)
{
    // t runs along the two curves and s across the ruling, so s0 and s1 are the curves themselves.
    // The ruling's knots must already differ when this is called.
    const double t0 = dir ? *S->node0->u : *S->node0->v, t1 = dir ? *S->noden->u : *S->noden->v;
    const double s0 = dir ? *S->node0->v : *S->node0->u, s1 = dir ? *S->noden->v : *S->noden->u;
    double sum = 0.0;
    for (int k = 1; k <= 4; ++k) {
        // Samples lie at 0.2, 0.4, 0.6 and 0.8 of the range, so curves that meet at their ends
        // still yield a width.
        const double t = t0 + (t1 - t0) * k / 5.0;
        double P[3], Q[3];
        nux_eval_srf_0(dir ? t : s0, dir ? s0 : t, S, P);
        nux_eval_srf_0(dir ? t : s1, dir ? s1 : t, S, Q);
        sum += std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
    }
    return sum / 4.0;
}

void srftwo_set_bez_knots(NUX_SPLINE *c, double a, double b)
{
    *c->node0->t = a;
    *c->noden->t = b;
}

// Sets the caller's status (a local one when null) to 0; false when an
// input is missing.
bool srftwo_begin(const NUX_SPLINE *profile, const double *A, const double *D, int **status, int *local)
{
    // The pointer itself is replaced, so the callers can write *status without testing it. The
    // local int must live in the caller for that reason.
    if (!*status)
        *status = local;
    **status = 0;
    // A missing input leaves the status at 0, so the returned surface has to be tested as well.
    return profile && A && D;
}

// Normal of the plane of a planar spline's control points; false when
// they are collinear or leave the plane by more than NUX_tol_dist.
bool srftwo_plane_normal(NUX_SPLINE *P, double *N)
{
    const int count = srftwo_count(P);
    double *pts = nux_al_dbl(3 * count);
    const double **rows = static_cast<const double **>(nux_al_mem(static_cast<int>(sizeof(double *)) * count));
    int i = 0;
    for (NUX_CNODE *n = P->node0; n && n->Pw && i < count; n = n->next, ++i) {
        srftwo_plain(P, n->Pw, pts + 3 * i);
        rows[i] = pts + 3 * i;
    }
    int st = -1;
    double C[3];
    bool ok = false;
    // Fewer than three points fix no plane, and the answer stays false.
    if (i >= 3) {
        nux_plane_pts(i, rows, C, N, &st);
        ok = st == 0;
        // The first point too far from the plane ends the loop. N has been written by then, so its
        // content means something just when the result is true.
        for (int k = 0; ok && k < i; ++k) {
            const double *Q = rows[k];
            ok = std::fabs((Q[0] - C[0]) * N[0] + (Q[1] - C[1]) * N[1] + (Q[2] - C[2]) * N[2]) <= NUX_tol_dist;
        }
    }
    void *r = rows;
    // Sizes given back must match those allocated, hence count and not the number i of points
    // actually read.
    nux_dal_mem(&r, static_cast<int>(sizeof(double *)) * count);
    nux_dal_dbl(&pts, 3 * count);
    return ok;
}

} // namespace

extern "C" {

int nux_fn_srf_rev(void *axis, const double *P, const double *q, double *out)
{
    const auto *ax = static_cast<const NUX_REV_AXIS *>(axis);
    const double *A = ax->A, *D = ax->D;
    // Height of P along the axis, which holds for a unit D. With the z axis through the origin and
    // P = (2, 0, 5), F is (0, 0, 5), W is (2, 0, 0) and DW is (0, 2, 0); q = (1, 0) then gives (0,
    // 2, 5).
    const double h = (P[0] - A[0]) * D[0] + (P[1] - A[1]) * D[1] + (P[2] - A[2]) * D[2];
    double F[3], W[3], DW[3];
    for (int k = 0; k < 3; ++k) {
        F[k] = A[k] + h * D[k];
        W[k] = P[k] - F[k];
    }
    nux_V_AxB(D, W, DW);
    // Affine in q, so it may be applied to the circle's control points, which need not lie on the
    // circle, and the resulting surface still follows the circle.
    for (int k = 0; k < 3; ++k)
        out[k] = F[k] + q[0] * DW[k] + q[1] * W[k];
    return 0;
}

NUX_SURFACE *nux_srf_aff(NUX_SPLINE *P, NUX_SPLINE *Q, nux_aff_fn f, void *data)
{
    if (!P || !Q || !f || !P->node0 || !Q->node0 || P->dim > 3 || Q->dim > 3)
        return nullptr;
    NUX_SURFACE *S = nux_bld_srf_uv_bs(3, P, Q);
    if (!S)
        return nullptr;
    // Positive flags mark points stored plain with the weight beside them, which is how the loop
    // below writes them.
    S->ratu = P->rat ? 1 : 0;
    S->ratv = Q->rat ? 1 : 0;
    const bool rat = S->ratu || S->ratv;
    NUX_SNODE *row = S->node0;
    const NUX_CNODE *q = Q->node0;
    for (int j = 0; j < srftwo_count(Q) && q && row; ++j, q = q->next, row = row->vnext) {
        // A 2D curve fills two entries; the zero keeps the third defined for f.
        double qp[3] = {0, 0, 0};
        srftwo_plain(Q, q->Pw, qp);
        const NUX_CNODE *p = P->node0;
        NUX_SNODE *s = row;
        for (int i = 0; i < srftwo_count(P) && p && s; ++i, p = p->next, s = s->unext) {
            double pp[3] = {0, 0, 0};
            srftwo_plain(P, p->Pw, pp);
            f(data, pp, qp, s->Pw);
            if (rat)
                s->Pw[3] = (P->rat ? p->Pw[P->dim] : 1.0) * (Q->rat ? q->Pw[Q->dim] : 1.0);
        }
    }
    // Poles and closedness depend on the control points, so they are determined after the grid is
    // filled.
    nux_set_poleuv(S);
    nux_set_formuv(S);
    return S;
}

int nux_refine_srf_u(NUX_SURFACE *A, NUX_SURFACE *B, double tol) { return srftwo_refine(A, B, tol, 0); }
int nux_refine_srf_v(NUX_SURFACE *A, NUX_SURFACE *B, double tol) { return srftwo_refine(A, B, tol, 1); }

NUX_SURFACE *nux_srf_rev_fit(NUX_SPLINE *profile, const double *A, const double *D, int flag, double tol,
                             int *status)
{
    int dummy;
    if (!srftwo_begin(profile, A, D, &status, &dummy))
        return nullptr;
    const double P0[2] = {1, 0}, P1[2] = {0, 1}, P2[2] = {0, -1};
    int err = 0;
    // Exchanging the last two points makes the circle run the other way, which offsets the flip of
    // the normal when srftwo_revolve transposes.
    NUX_SPLINE *c = flag ? nux_bs_cir_3pt(P0, P2, P1, 2, &err) : nux_bs_cir_3pt(P0, P1, P2, 2, &err);
    if (!c) {
        *status = 1;
        return nullptr;
    }
    if (!srftwo_cubic(&c, tol, &err)) {
        *status = 2;
        return nullptr;
    }
    return srftwo_revolve(profile, c, A, D, !(tol > 0.0), flag, status);
}

NUX_SURFACE *nux_srf_rev_seg_fit(NUX_SPLINE *profile, const double *A, const double *D, double a, double b,
                                 int flag, double tol, int *status)
{
    int dummy;
    if (!srftwo_begin(profile, A, D, &status, &dummy))
        return nullptr;
    // nux_fn_srf_rev maps (0, 1) to the profile point itself, so with this reference the angles a
    // and b count from the profile.
    const double C[2] = {0, 0}, ref[2] = {0, 1};
    NUX_SPLINE *c = nux_bs_carc_ang_2d(C, 1.0, ref, a, b);
    if (!c) {
        *status = 1;
        return nullptr;
    }
    int err = 0;
    if (!srftwo_cubic(&c, tol, &err)) {
        *status = err;
        return nullptr;
    }
    if (flag)
        srftwo_reverse(c);
    return srftwo_revolve(profile, c, A, D, !(tol > 0.0), flag, status);
}

NUX_SURFACE *nux_srf_arclen_rev_fit(NUX_SPLINE *profile, const double *A, const double *D, double angle, int flag,
                                    int *status)
{
    int dummy;
    if (!srftwo_begin(profile, A, D, &status, &dummy))
        return nullptr;
    double p[3][2];
    for (int i = 0; i < 3; ++i) {
        // Three points 120 degrees apart, starting at (0, 1) turned by the angle. For angle 0 they
        // are (0, 1), (-0.866, -0.5) and (0.866, -0.5), so the turn begins at the profile.
        const double th = angle + i * 2.0943951023931953;
        p[i][0] = -std::sin(th);
        p[i][1] = std::cos(th);
    }
    int err = 0;
    NUX_SPLINE *c = flag ? nux_bs_arclen_cir_3pt(p[0], p[2], p[1], 2, &err)
                         : nux_bs_arclen_cir_3pt(p[0], p[1], p[2], 2, &err);
    if (!c) {
        *status = 1;
        return nullptr;
    }
    // The unit circle's arc length is 2 pi: its parameter runs that long, so
    // that the turn's length becomes the circumference at the radius.
    const double t0 = *c->node0->t;
    nux_bs_chv_ln(c, t0, t0 + srftwo_2pi);
    if (flag)
        srftwo_reverse(c);
    return srftwo_revolve(profile, c, A, D, true, flag, status);
}

NUX_SURFACE *nux_srf_rule(NUX_SPLINE *P, NUX_SPLINE *Q, double a, double b, int dir)
{
    if (!P || !Q || P->dim != 3 || Q->dim != 3 || (dir != 0 && dir != 1))
        return nullptr;
    // Lends the surface its degree 1 across the ruling; its control points are not used.
    NUX_SPLINE *lin = nux_Bez_get(1, P->rat, 0, 3);
    if (!lin)
        return nullptr;
    NUX_SURFACE *S = dir ? nux_bld_srf_uv_bs(3, P, lin) : nux_bld_srf_uv_bs(3, lin, P);
    if (!S) {
        nux_Bez_ret(&lin);
        return nullptr;
    }
    // Points are paired by index and Q's knots are not read. For the second edge to follow Q, both
    // curves need the same degree and knots, as nux_srf_parallel_ruled_srf arranges beforehand.
    const int k = srftwo_count(P) < srftwo_count(Q) ? srftwo_count(P) : srftwo_count(Q);
    const int len = 3 + (P->rat ? 1 : 0);
    NUX_SNODE *first = S->node0, *second = dir ? S->node0->vnext : S->node0->unext;
    const NUX_CNODE *p = P->node0, *q = Q->node0;
    for (int i = 0; i < k && p && q && first && second; ++i, p = p->next, q = q->next) {
        for (int c = 0; c < len; ++c)
            first->Pw[c] = p->Pw[c];
        // Q's weights where it has them; a plain Q beside a rational P
        // weighs 1.
        for (int c = 0; c < 3; ++c)
            second->Pw[c] = q->Pw[c];
        if (len == 4)
            second->Pw[3] = Q->rat ? q->Pw[3] : 1.0;
        first = dir ? first->unext : first->vnext;
        second = dir ? second->unext : second->vnext;
    }
    NUX_SNODE *r0 = S->node0, *r1 = dir ? S->node0->vnext : S->node0->unext;
    double lo = a, hi = b;
    if (a == b) {
        *(dir ? r0->v : r0->u) = 0.0;
        *(dir ? r1->v : r1->u) = 1.0;
        lo = 0.0;
        hi = srftwo_width(S, dir);
    }
    *(dir ? r0->v : r0->u) = lo;
    *(dir ? r1->v : r1->u) = hi;
    nux_Bez_ret(&lin);
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    return S;
}

int nux_fn_srf_sum(void *Q0, const double *p, const double *q, double *out)
{
    const auto *o = static_cast<const double *>(Q0);
    // The factors 1, 1 and -1 add up to 1, so the map may act on control points. Where q equals
    // the origin point the result is p, which makes the first row P itself.
    for (int k = 0; k < 3; ++k)
        out[k] = p[k] + q[k] - o[k];
    return 0;
}

NUX_SURFACE *nux_srf_sum(NUX_SPLINE *P, NUX_SPLINE *Q)
{
    if (!P || !Q || !Q->node0 || !Q->node0->Pw || Q->dim != 3)
        return nullptr;
    double Q0[3];
    srftwo_plain(Q, Q->node0->Pw, Q0);
    // Q0 is a local array handed over as data; the map reads it during this call.
    return nux_srf_aff(P, Q, nux_fn_srf_sum, Q0);
}

NUX_SURFACE *nux_srf_extr_bs(NUX_SPLINE *P, const double *V, double s, double b, double c)
{
    if (!P || !V || P->dim != 3)
        return nullptr;
    NUX_SPLINE *lin = nux_Bez_get(1, 0, 0, 3);
    if (!lin)
        return nullptr;
    // A segment from the origin to s V. Its first point is zero, so nux_srf_sum subtracts nothing
    // and the surface starts on P.
    for (int k = 0; k < 3; ++k) {
        lin->node0->Pw[k] = 0.0;
        lin->noden->Pw[k] = s * V[k];
    }
    // With b = 5 and c = 2 the range is [2, 5], and P still lies at the lower end, v = 2.
    srftwo_set_bez_knots(lin, b < c ? b : c, b < c ? c : b);
    NUX_SURFACE *S = nux_srf_sum(P, lin);
    nux_Bez_ret(&lin);
    return S;
}

NUX_SURFACE *nux_srf_2bs_2dbs(NUX_SPLINE *B0, NUX_SPLINE *T0, NUX_SPLINE *B1, NUX_SPLINE *T1, double a, double b,
                              int flag)
{
    NUX_SPLINE *c4[4] = {B0, T0, B1, T1};
    // Compares degree, size and dimension but not knots; the surface takes those of B0, so the
    // four curves must share them.
    for (NUX_SPLINE *c : c4)
        if (!c || !c->node0 || c->n != B0->n || c->m != B0->m || c->dim != B0->dim || c->rat != 0)
            return nullptr;
    const int dim = B0->dim;
    NUX_SPLINE *cub = nux_Bez_get(3, 0, 0, dim);
    if (!cub)
        return nullptr;
    srftwo_set_bez_knots(cub, a, b);
    NUX_SURFACE *S = nux_bld_srf_uv_bs(dim, B0, cub);
    nux_Bez_ret(&cub);
    if (!S)
        return nullptr;
    // A cubic Bezier's end derivative is 3 / (b - a) times the step between its first two points.
    // A step of l (T0 - B0) therefore gives exactly T0 - B0: over [0, 1], with values 0 and 3, the
    // second point is 1 and the derivative 3.
    const double l = (b - a) / 3.0;
    const NUX_CNODE *b0 = B0->node0, *t0 = T0->node0, *b1 = B1->node0, *t1 = T1->node0;
    NUX_SNODE *col = S->node0;
    for (int i = 0; i < srftwo_count(B0) && col; ++i, col = col->unext, b0 = b0->next, t0 = t0->next,
             b1 = b1->next, t1 = t1->next) {
        NUX_SNODE *r1 = col->vnext, *r2 = r1->vnext, *r3 = r2->vnext;
        for (int k = 0; k < dim; ++k) {
            col->Pw[k] = b0->Pw[k];
            r1->Pw[k] = (1.0 - l) * b0->Pw[k] + l * t0->Pw[k];
            r2->Pw[k] = (1.0 + l) * b1->Pw[k] - l * t1->Pw[k];
            r3->Pw[k] = b1->Pw[k];
        }
    }
    // Done after filling, since the loop relies on the curves running in u and the cubic in v.
    if (flag == 0)
        nux_srf_trns(S);
    nux_srf_drop_derived(S);
    nux_set_box_srf(S);
    nux_set_poleuv(S);
    return S;
}

NUX_SURFACE *nux_srf_parallel_ruled_srf(NUX_SPLINE *P, double x, int mode, const double *point)
{
    if (!P || !P->node0 || !P->noden || P->dim != 3 || (mode && !point))
        return nullptr;
    const double t0 = *P->node0->t, t1 = *P->noden->t;
    double P0[4], D1[4], D2[4], T[3], d[3];
    nux_eval1_2(t0, P, P0, D1, D2);
    if (!nux_V_unit_eps(D1, T, 3, NUX_tol_mach10))
        return nullptr;
    if (mode) {
        double w[3];
        for (int k = 0; k < 3; ++k)
            w[k] = point[k] - P0[k];
        const double h = w[0] * T[0] + w[1] * T[1] + w[2] * T[2];
        // Removes the part along the tangent. A point on the start tangent leaves nothing, and the
        // function then returns null.
        for (int k = 0; k < 3; ++k)
            d[k] = w[k] - h * T[k];
    } else if (!srftwo_plane_normal(P, d)) {
        nux_V_AxB(D2, D1, d);
        if (nux_v_len(d, 3) < NUX_tol_dist) {
            // A straight start: a side from a coordinate axis.
            double e[3] = {0, 0, 0}, Te[3];
            // The axis picked is never the one along T, so the cross product cannot vanish. For T
            // = (1, 0, 0) it is z, and the two products give d = (0, 0, 1).
            if (std::fabs(T[0]) > std::fabs(T[2]))
                e[2] = 1.0;
            else if (std::fabs(T[1]) < std::fabs(T[0]))
                e[1] = 1.0;
            else
                e[0] = 1.0;
            nux_V_AxB(T, e, Te);
            nux_V_AxB(Te, T, d);
        }
    }
    if (!nux_V_unit_eps(d, d, 3, NUX_tol_mach10))
        return nullptr;
    // The side direction carried along P, kept perpendicular to it.
    const int N = 100;
    // One block holds 3 N coordinates followed by N parameters, so freeing pts releases both.
    double *pts = nux_al_dbl(4 * N), *par = pts + 3 * N;
    double dprev[3] = {d[0], d[1], d[2]}, jump = 0.0;
    for (int k = 0; k < 3; ++k)
        pts[k] = P0[k] + x * d[k];
    par[0] = t0;
    for (int i = 1; i < N; ++i) {
        const double f = static_cast<double>(i) / (N - 1);
        // The last parameter is set to t1 itself, as rounding could otherwise step past the end.
        const double t = i == N - 1 ? t1 : (1.0 - f) * t0 + f * t1;
        double Q[4], D[4], Ti[3], di[3];
        nux_eval1_1(t, P, Q, D);
        // Where the derivative vanishes, the tangent of the sample before stands in.
        if (!nux_V_unit_eps(D, Ti, 3, NUX_tol_mach10))
            for (int k = 0; k < 3; ++k)
                Ti[k] = T[k];
        const double c = dprev[0] * Ti[0] + dprev[1] * Ti[1] + dprev[2] * Ti[2];
        // Length of the previous side after its tangent part c is taken off, as it is a unit
        // vector: c = 0.6 leaves 0.8. The absolute value guards against a c rounded above 1.
        const double r = std::sqrt(std::fabs(1.0 - c * c));
        for (int k = 0; k < 3; ++k) {
            di[k] = r > 0.0 ? (dprev[k] - c * Ti[k]) / r : dprev[k];
            pts[3 * i + k] = Q[k] + x * di[k];
        }
        par[i] = t;
        const double step = std::sqrt((di[0] - dprev[0]) * (di[0] - dprev[0]) + (di[1] - dprev[1]) * (di[1] - dprev[1]) +
                                      (di[2] - dprev[2]) * (di[2] - dprev[2]));
        jump = std::fmax(jump, step);
        for (int k = 0; k < 3; ++k) {
            dprev[k] = di[k];
            T[k] = Ti[k];
        }
    }
    NUX_SPLINE *par_bs = nullptr;
    // A side that hardly turns between samples means the parallel is P shifted, and no fit is
    // needed. This is the case for a planar P with its plane normal.
    if (jump < NUX_tol_dist) {
        const double shift[3] = {x * d[0], x * d[1], x * d[2]};
        par_bs = nux_bs_plus_C(P, shift);
    } else {
        // A cubic least-squares fit of the carried points.
        const int spans = std::max(4, std::min(50, nux_span_count(P)));
        const int nk = spans + 5;
        double *knots = nux_al_dbl(nk + 3 * (spans + 3));
        double *zero = knots + nk;
        for (int i = 0; i < nk; ++i) {
            // Triples the end knots. With 4 spans the indices j are 0, 0, 0, 1, 2, 3, 4, 4, 4.
            const int j = std::min(std::max(i - 2, 0), spans);
            knots[i] = j == spans ? t1 : t0 + (t1 - t0) * j / spans;
        }
        // Placeholder control points; the fit below supplies the real ones.
        for (int i = 0; i < 3 * (spans + 3); ++i)
            zero[i] = 0.0;
        int err = 0;
        par_bs = nux_bs_array(3, spans, knots, 3, zero, 3, 0, &err);
        nux_dal_dbl(&knots, nk + 3 * (spans + 3));
        if (par_bs && nux_bs_lsq_fit_1(par_bs, N, pts, par, nullptr, nullptr, nullptr, nullptr, 0.02, 0.0) != 0)
            nux_delete(&par_bs);
    }
    nux_dal_dbl(&pts, 4 * N);
    if (!par_bs)
        return nullptr;
    // Reparametrizing and matching change both curves, so they are applied to a copy and the
    // caller's P stays as it was.
    NUX_SPLINE *copy = nux_bs_copy(P, nullptr, nullptr);
    if (!copy) {
        nux_delete(&par_bs);
        return nullptr;
    }
    // Both ranges must agree before the knots are matched; after that the control points pair up
    // one to one in nux_srf_rule.
    nux_bs_chv_ln01(copy);
    nux_bs_chv_ln01(par_bs);
    nux_bs_compat_eps(copy, NUX_tol_knot, par_bs, NUX_tol_knot);
    nux_bs_chv_ln01(copy);
    nux_bs_chv_ln01(par_bs);
    NUX_SURFACE *S = nux_srf_rule(copy, par_bs, 0.0, 1.0, 1);
    nux_delete(&copy);
    nux_delete(&par_bs);
    return S;
}

} // extern "C"
