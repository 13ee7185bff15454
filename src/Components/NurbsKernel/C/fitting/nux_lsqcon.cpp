/* Row builders of the least-squares systems: geometric conditions on the
 * objects of a system turned into hard or soft rows. */
#include <cmath>

#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"

using namespace nuxfit;

namespace {

// Callers may pass a null status, so code that must test a result keeps it in a local int and
// copies it out through here.
inline void set(int *status, int v)
{
    if (status)
        *status = v;
}

// Folds the statuses of several rows into the largest: 0, 2, 1 gives 2. Starting from 0, a
// negative status never replaces the accumulated value.
inline void keep_max(int &acc, int st)
{
    if (st > acc)
        acc = st;
}

// Gate for the direct uses of s->mvs[k] and s->lseq in the builders: it needs an allocated
// equation record and k in 0 .. nob - 1. It looks at neither the parameters nor the vectors.
bool valid(const NUX_MVLS *s, int k) { return s && s->lseq && k >= 0 && k < s->nob; }

int odim(const NUX_MVLS *s, int k) { return s->mvs[k]->dim; }
int npar(const NUX_MVLS *s, int k) { return s->mvs[k]->npar; }

// The weight travels as a pointer so that null can mean a hard row. A pointer to 0.0 is still a
// soft submission, not a hard one. The right side and all coefficients must be in place before
// this call.
void submit(NUX_MVLS *s, const double *w, int *st)
{
    if (w)
        nux_mvls_submit_sc(s, *w, st);
    else
        nux_mvls_submit_hc(s, st);
}

/* One derivative value row family (hard when w is null). */
void dp(NUX_MVLS *s, double x, const double *V, int k, const double *t, const int *ord,
        const double *w, int *status)
{
    set(status, 0);
    // The object index is checked before the basis helpers run, since everything below assumes an
    // existing map.
    if (!valid(s, k)) {
        set(status, 1);
        return;
    }
    /* The coordinate rows of a curve share one span and basis. */
    double N[lsq_basis_max];
    // t and ord are tested here because t[0] and ord[0] are read at once. A negative sp means
    // there is no curve basis to share, and the row then goes through the surface shortcut or the
    // general nux_mvls_peq_dPi.
    const int sp = t && ord ? lsq_curve_basis(s, k, t[0], ord[0], N) : -1;
    /* and so do those of a surface soft row */
    LsqSrfBasis sb;
    // The surface basis is tried just for soft rows that are not curve rows. A hard surface row is
    // assembled by nux_mvls_peq_dPi instead.
    const bool srf = sp < 0 && w && lsq_srf_basis(s, k, t, ord, &sb);
    // In model 1 an unknown is a whole control point, so one set of coefficients serves every
    // coordinate. The right side is then a vector of vdim values and a single submission covers
    // the condition.
    if (s->model == 1) {
        for (int c = 0; c < s->lseq->vdim; ++c)
            s->lseq->crhs[c] = V ? V[c] : 0.0;
        int st = 0;
        // The shortcut helpers return true when they have dealt with the row themselves. On false
        // the row is still to be built, so control falls through to the ordinary assembly and
        // submit below; doing both would count the condition twice.
        if ((sp >= 0 && w && lsq_soft_curve_row(s, x, k, sp, N, 0, *w, &st)) ||
            (srf && lsq_soft_srf_row(s, x, k, sb, 0, *w, &st))) {
            set(status, st);
            return;
        }
        if (sp >= 0)
            lsq_add_curve_basis(s, x, k, sp, N, 0);
        else
            nux_mvls_peq_dPi(s, x, k, t, ord, 0, &st);
        submit(s, w, &st);
        set(status, st);
        return;
    }
    // Tries all coordinates of a soft curve row in one go. When it declines, the loop below treats
    // them one by one and may still use the single-row shortcut.
    if (sp >= 0 && w && !srf && lsq_soft_curve_rows(s, x, k, sp, N, V, *w, status))
        return;
    int acc = 0;
    // Model 0 needs one scalar row per coordinate, each with its own right side in crhs[0]. A
    // failing coordinate does not stop the others, and the largest status is reported.
    for (int c = 0; c < odim(s, k); ++c) {
        int st = 0;
        s->lseq->crhs[0] = V ? V[c] : 0.0;
        if (srf && lsq_soft_srf_row(s, x, k, sb, c, *w, &st)) {
            keep_max(acc, st);
            continue;
        }
        if (sp < 0 || !w || !lsq_soft_curve_row(s, x, k, sp, N, c, *w, &st)) {
            if (sp >= 0)
                lsq_add_curve_basis(s, x, k, sp, N, c);
            else
                nux_mvls_peq_dPi(s, x, k, t, ord, c, &st);
            submit(s, w, &st);
        }
        keep_max(acc, st);
    }
    set(status, acc);
}

// Like dp, but for the single coordinate c and a scalar right side. It always uses the general
// assembly.
void dpi(NUX_MVLS *s, double x, double value, int k, const double *t, const int *ord, int c,
         const double *w, int *status)
{
    set(status, 0);
    if (!valid(s, k)) {
        set(status, 1);
        return;
    }
    int st = 0;
    s->lseq->crhs[0] = value;
    nux_mvls_peq_dPi(s, x, k, t, ord, c, &st);
    // If assembly fails, the pending row is dropped rather than submitted. Terms left in it would
    // otherwise mix with the next row built on the same system.
    if (st == 0)
        submit(s, w, &st);
    else
        nux_lseq_clear_cond(s->lseq, nullptr);
    set(status, st);
}

// Builds the linear relation: the sum over i of scales[i] times derivative ords[i] of object
// objs[i] at params[i] equals V. All n terms go into one pending row before it is submitted, which
// is how several objects become coupled. V is required here; a homogeneous relation passes zeros.
void deq(NUX_MVLS *s, int n, const double *scales, const int *objs, const double *const *params,
         const int *const *ords, const double *V, const double *w, int *status)
{
    set(status, 0);
    // The order of the tests matters: n < 1 is ruled out before objs[0] is read.
    if (!s || !s->lseq || n < 1 || !V || !valid(s, objs[0])) {
        set(status, 1);
        return;
    }
    if (s->model == 1) {
        for (int c = 0; c < s->lseq->vdim; ++c)
            s->lseq->crhs[c] = V[c];
        int st = 0;
        for (int i = 0; i < n; ++i)
            nux_mvls_peq_dPi(s, scales[i], objs[i], params[i], ords[i], 0, &st);
        submit(s, w, &st);
        set(status, st);
        return;
    }
    int acc = 0;
    // The coordinate count comes from the first object, so the objects of one relation are
    // expected to share its dimension, and V must hold that many values.
    for (int c = 0; c < odim(s, objs[0]); ++c) {
        int st = 0;
        s->lseq->crhs[0] = V[c];
        for (int i = 0; i < n; ++i)
            nux_mvls_peq_dPi(s, scales[i], objs[i], params[i], ords[i], c, &st);
        submit(s, w, &st);
        keep_max(acc, st);
        // Status 911 from a soft row ends the remaining coordinates, while for hard rows the loop
        // carries on and just records it.
        if (w && st == 911)
            break;
    }
    set(status, acc);
}

// Same shape as deq, but the terms are control points named by index instead of derivatives at
// parameters. The relation is the sum of c[q] times control point idx[q] of object objs[q], equal
// to V, or to zero per coordinate in model 0 when V is null.
void mx_eqn(NUX_MVLS *s, int n, const double *c, const int *objs, const int *const *idx,
            const double *V, const double *w, int *status)
{
    set(status, 0);
    if (!s || !s->lseq || n < 1 || !valid(s, objs[0])) {
        set(status, 1);
        return;
    }
    // Room for up to 16 parameter indices followed by the coordinate, the layout nux_mvls_peq_mxi
    // is given. For a surface point (3, 5) and coordinate 2 the array starts 3, 5, 2.
    int ic[17];
    auto term = [&](int q, int coord) {
        const int p = npar(s, objs[q]);
        if (p > 16)
            return;
        for (int i = 0; i < p; ++i)
            ic[i] = idx[q][i];
        ic[p] = coord;
        int st = 0;
        nux_mvls_peq_mxi(s, c[q], objs[q], ic, &st);
    };
    if (s->model == 1) {
        if (V)
            for (int i = 0; i < s->lseq->vdim; ++i)
                s->lseq->crhs[i] = V[i];
        for (int q = 0; q < n; ++q)
            term(q, 0);
        int st = 0;
        submit(s, w, &st);
        set(status, st);
        return;
    }
    int acc = 0;
    for (int i = 0; i < odim(s, objs[0]); ++i) {
        s->lseq->crhs[0] = V ? V[i] : 0.0;
        for (int q = 0; q < n; ++q)
            term(q, i);
        int st = 0;
        submit(s, w, &st);
        keep_max(acc, st);
        if (w && st == 911)
            break;
    }
    set(status, acc);
}

// Derivative orders of the first partial in parameter i: p = 3 and i = 1 give 0, 1, 0.
void unit_orders(int p, int i, int *ord)
{
    for (int d = 0; d < p; ++d)
        ord[d] = d == i ? 1 : 0;
}

/* One row x * V . D submitted (hard when w is null). */
void dot_row(NUX_MVLS *s, const double *V, int k, const double *t, const int *ord, double rhs,
             const double *w, int *st)
{
    // Sets the right side, adds the V-weighted coordinates of the derivative to the pending row,
    // then submits. The result is one scalar equation across all coordinates of the object.
    s->lseq->crhs[0] = rhs;
    nux_mvls_peq_V_dot_D(s, 1.0, V, k, t, ord, st);
    submit(s, w, st);
}

/* Status 0 and true when object k of s takes a geometric constraint; else
 * status 1 (bad arguments) or -1 (model 1 has no such rows). */
bool can_constrain(NUX_MVLS *s, int k, int *status)
{
    set(status, 0);
    if (!valid(s, k)) {
        set(status, 1);
        return false;
    }
    // A geometric row gives each coordinate its own factor V[c]. With whole points as unknowns
    // there is one coefficient for all coordinates together, so such a row cannot be expressed.
    if (s->model == 1) {
        set(status, -1);
        return false;
    }
    return true;
}

// Makes the derivative of orders ord perpendicular to V through a single homogeneous row. With all
// orders zero it is the point itself that is held perpendicular to V.
void orth(NUX_MVLS *s, int k, const double *t, const int *ord, const double *V, const double *w,
          int *status)
{
    if (!can_constrain(s, k, status))
        return;
    int st = 0;
    dot_row(s, V, k, t, ord, 0.0, w, &st);
    set(status, st);
}

// Asks every first partial to be perpendicular to N, one row per parameter. This fixes the tangent
// directions up to the sign of the normal: N and -N give the same conditions.
void normal(NUX_MVLS *s, int k, const double *t, const double *N, const double *w, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    int ord[16];
    int acc = 0;
    const int p = npar(s, k) < 16 ? npar(s, k) : 16;
    for (int i = 0; i < p; ++i) {
        unit_orders(p, i, ord);
        int st = 0;
        dot_row(s, N, k, t, ord, 0.0, w, &st);
        keep_max(acc, st);
    }
    set(status, acc);
}

// The two-parameter form of normal, with the orders (1,0) and (0,1) written out, so object k must
// be a surface map and uv must hold two values.
void srf_N(NUX_MVLS *s, int k, const double *uv, const double *N, const double *w, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    const int o1[2] = {1, 0}, o2[2] = {0, 1};
    int st = 0;
    dot_row(s, N, k, uv, o1, 0.0, w, &st);
    dot_row(s, N, k, uv, o2, 0.0, w, &st);
    set(status, st);
}

void on_plane(NUX_MVLS *s, int k, const double *t, const double *Q, const double *N,
              const double *w, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    int ord[16] = {0};
    int st = 0;
    // The plane is N . X = N . Q, so Q may be any point on it and N need not be a unit vector.
    // With N = (0,0,2) and Q at height 5 the row reads 2z = 10. In a soft row a longer N acts as a
    // larger weight.
    dot_row(s, N, k, t, ord, nux_v_dot(N, Q, odim(s, k)), w, &st);
    set(status, st);
}

// Row i states V[i] (V . D) - |V|^2 D[i] = 0, where D is the derivative of orders ord. Together
// the rows say that the part of D perpendicular to V vanishes, so D may have any length and either
// sign. The soft residual grows with |V|^2, so the length of V affects the effective weight.
void parallel(NUX_MVLS *s, int k, const double *t, const int *ord, const double *V,
              const double *w, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    const int dim = odim(s, k);
    const double v2 = nux_v_len2(V, dim);
    int skip = -1;
    // The dim rows are dependent: multiplied by V[i] and summed they cancel. A hard system should
    // not receive the redundant one, so the row of the largest |V[i]| is left out, which is
    // certain to lose nothing because that component is nonzero. For V = (0,0,2) row 2 is empty
    // and the others read -4 D[0] = 0 and -4 D[1] = 0. Soft rows may be dependent, so they all
    // stay.
    if (!w) {
        // A zero V gives no direction, so the hard form adds nothing and leaves status 0.
        if (v2 == 0.0)
            return;
        skip = 0;
        for (int c = 1; c < dim; ++c)
            if (std::fabs(V[c]) > std::fabs(V[skip]))
                skip = c;
    }
    int acc = 0;
    for (int i = 0; i < dim; ++i) {
        if (i == skip)
            continue;
        int st = 0;
        s->lseq->crhs[0] = 0.0;
        for (int j = 0; j < dim; ++j)
            nux_mvls_peq_dPi(s, V[i] * V[j] - (i == j ? v2 : 0.0), k, t, ord, j, &st);
        submit(s, w, &st);
        keep_max(acc, st);
    }
    set(status, acc);
}

/* Two unit vectors perpendicular to D (3D). */
bool frame(const double *D, double *e2, double *e3)
{
    // e1 is required by the call but dropped; just the two perpendicular vectors are handed back.
    double e1[3];
    return nux_V_basis_3d(D, e1, e2, e3) != nullptr;
}

/* The rows n . D_ord X = n . Q (0 when Q is null) for the normals n of the
 * direction D: one in 2D, two in 3D; status 1 when D has no frame, -3 in
 * other dimensions. */
void perp_rows(NUX_MVLS *s, int k, const double *t, const int *ord, const double *D,
               const double *Q, int dim, const double *w, int *status)
{
    int st = 0;
    if (dim == 2) {
        // D turned by a quarter turn, not normalised. For D = (3,4), n = (-4,3); with Q = (1,1)
        // the right side is -1, and the line point (4,5) also gives -16 + 15 = -1. In 2D the
        // length of D therefore scales a soft row.
        const double n[2] = {-D[1], D[0]};
        dot_row(s, n, k, t, ord, Q ? nux_v_dot(n, Q, 2) : 0.0, w, &st);
    } else if (dim == 3) {
        double e2[3], e3[3];
        // The frame is tested before either row is submitted, so a direction without one leaves
        // the system untouched.
        if (!frame(D, e2, e3)) {
            set(status, 1);
            return;
        }
        dot_row(s, e2, k, t, ord, Q ? nux_v_dot(e2, Q, 3) : 0.0, w, &st);
        dot_row(s, e3, k, t, ord, Q ? nux_v_dot(e3, Q, 3) : 0.0, w, &st);
    } else {
        st = -3;
    }
    set(status, st);
}

// A line is held as the meeting of planes through Q whose normals are perpendicular to L: one row
// in 2D, two in 3D. The position along the line stays free.
void on_line(NUX_MVLS *s, int k, const double *t, const double *Q, const double *L,
             const double *w, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    const int dim = odim(s, k);
    int ord[16] = {0};
    perp_rows(s, k, t, ord, L, Q, dim, w, status);
}

// Holds the first derivative of a curve perpendicular to the normals of T, which fixes its line
// but not its length or its sense along T. Null Q makes the right sides zero.
void bs_T(NUX_MVLS *s, int k, const double *t, const double *T, const double *w, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    void *ob = s->mvs[k]->ob;
    // A free-standing map has a null ob, so that is tested before the type is asked for. Only a
    // curve passes, which is also why one derivative order is enough below.
    if (!ob || nux_id_object(ob) != NUX_SPLINE_ID) {
        set(status, -2);
        return;
    }
    const int dim = odim(s, k);
    const int ord[1] = {1};
    perp_rows(s, k, t, ord, T, nullptr, dim, w, status);
}

/* The two hard rows of the modify constraints, for the frame e2, e3 of F:
 * e . D1_G (frame_first) or G . D1_e. Status 1 for bad arguments or no frame. */
void modify_frame(NUX_MVLS *s, int k, const double *t, const double *F, const double *G,
                  bool frame_first, int *status)
{
    set(status, 0);
    if (!valid(s, k)) {
        set(status, 1);
        return;
    }
    double e2[3], e3[3];
    if (!frame(F, e2, e3)) {
        set(status, 1);
        return;
    }
    // Both forms pair G with the two vectors perpendicular to F. With frame_first, the derivative
    // along G has no part perpendicular to F, so it becomes parallel to F. Otherwise the
    // derivatives along directions perpendicular to F become perpendicular to G. The frame vectors
    // have three components, so when they serve as directions object k may have at most three
    // parameters.
    const double *es[2] = {e2, e3};
    int st = 0;
    for (const double *e : es) {
        if (frame_first)
            nux_mvls_peq_V_dot_D1_dir(s, 1.0, e, G, k, t, &st);
        else
            nux_mvls_peq_V_dot_D1_dir(s, 1.0, G, e, k, t, &st);
        nux_mvls_submit_hc(s, &st);
    }
    set(status, st);
}

/* Foot of Q on the reference surface S: the closest point's (u, v), which
 * must lie in S's domain (ends included), with F and the unit normal N
 * there. perp: Q lies within NUX_tol_dist of the normal line through F. */
bool srf_foot(NUX_SURFACE *S, const double *Q, double *uv, double *F, double *N, bool *perp)
{
    // The end nodes carry the domain limits and are dereferenced below, so a surface lacking
    // either one is refused here.
    if (!S || !Q || !S->node0 || !S->noden)
        return false;
    uv[0] = *S->node0->u;
    uv[1] = *S->node0->v;
    int err = 0;
    if (nux_cls_pt_srf(S, Q, uv, &err) != 1)
        return false;
    // A hit outside the domain is refused, not clamped to the border.
    if (uv[0] < *S->node0->u || uv[0] > *S->noden->u || uv[1] < *S->node0->v ||
        uv[1] > *S->noden->v)
        return false;
    if (nux_eval2_0normal(uv[0], uv[1], S, 1, F, N) < 0)
        return false;
    // N is a unit vector, so |R x N| is the distance of Q from the normal line through F. With F
    // at the origin, N = (0,0,1) and Q = (0.3,0,5), the squared length is 0.09, whatever the
    // height. The closest point on a border need not be a perpendicular foot, so perp is returned
    // apart from success.
    double R[3], X[3];
    nux_V_AmB(Q, F, R, 3);
    nux_V_AxB(R, N, X);
    *perp = nux_v_len2(X, 3) <= NUX_tol_dist2;
    return true;
}

/* x * N . (first partial in parameter i of object k at uv) = 0. */
void scaled_normal_row(NUX_MVLS *s, int k, const double *uv, int i, double x, const double *N,
                       const double *w, int *st)
{
    const int ord[2] = {i == 0 ? 1 : 0, i == 0 ? 0 : 1};
    s->lseq->crhs[0] = 0.0;
    nux_mvls_peq_V_dot_D(s, x, N, k, uv, ord, st);
    submit(s, w, st);
}

/* The two normal rows, each scaled by 1 / (|partial| + NUX_tol_dist) of
 * the partials D1, D2 given; the largest status. */
int scaled_normal_rows(NUX_MVLS *s, int k, const double *uv, const double *D1, const double *D2,
                       const double *N, const double *w)
{
    // Dividing by the length of the partial makes a soft residual measure the tilt against N
    // rather than the parameter speed: a partial of length 200 gets a factor of about 1/200. The
    // added tolerance keeps the factor finite when a partial vanishes.
    int acc = 0, st = 0;
    scaled_normal_row(s, k, uv, 0, 1.0 / (nux_v_len(D1, 3) + NUX_tol_dist), N, w, &st);
    keep_max(acc, st);
    st = 0;
    scaled_normal_row(s, k, uv, 1, 1.0 / (nux_v_len(D2, 3) + NUX_tol_dist), N, w, &st);
    keep_max(acc, st);
    return acc;
}

// The foot's (u, v) on S is used as the parameter on object k, so this fits an object whose
// parametrisation corresponds to that of S. The target of the row is Q itself, not the foot F.
void fit_psrf_P(NUX_MVLS *s, int k, const double *Q, NUX_SURFACE *S, const double *w, int *status)
{
    set(status, 0);
    double uv[2], F[3], N[3];
    bool perp = false;
    if (!valid(s, k) || !srf_foot(S, Q, uv, F, N, &perp) || !perp) {
        set(status, 1);
        return;
    }
    const int ord[2] = {0, 0};
    int st = 0;
    dp(s, 1.0, Q, k, uv, ord, w, &st);
    set(status, st != 0 ? 1 : 0);
}

/* The point row (when asked) and the two normal rows scaled by the
 * reference surface's partials at the foot of Q. */
void fit_srf_N(NUX_MVLS *s, int k, const double *Q, const double *N, NUX_SURFACE *S,
               const double *wn, const double *wp, bool point, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    double uv[2], F[3], M[3];
    bool perp = false;
    if (!N || !srf_foot(S, Q, uv, F, M, &perp) || !perp) {
        set(status, 1);
        return;
    }
    // The point row goes first, and its failure ends the call before any normal row is added. Rows
    // already submitted are not withdrawn.
    if (point) {
        const int ord[2] = {0, 0};
        int st = 0;
        dp(s, 1.0, Q, k, uv, ord, wp, &st);
        if (st != 0) {
            set(status, 1);
            return;
        }
    }
    // The scale comes from S, not from object k, so it does not depend on the current shape being
    // fitted. F is simply evaluated again along with the partials.
    double Su[3], Sv[3];
    if (nux_eval2_1(uv[0], uv[1], S, F, Su, Sv) < 0) {
        set(status, 1);
        return;
    }
    set(status, scaled_normal_rows(s, k, uv, Su, Sv, N, wn));
}

// The reverse of fit_psrf_P: the parameter uv belongs to object k, whose present point there is
// projected onto S, and the foot F becomes the target. The foot is worked out from the shape at
// the time of the call, so it does not follow later movement.
void match_srf_P(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S, const double *w,
                 int *status)
{
    set(status, 0);
    double P0[4] = {0}, fuv[2], F[3], N[3];
    bool perp = false;
    // Any closest point inside the domain will do here, including one on a border; perp is filled
    // in but not required.
    if (!valid(s, k) || !uv || nux_eval2_0(uv[0], uv[1], nux_mvls_aob(s, k), P0) < 0 ||
        !srf_foot(S, P0, fuv, F, N, &perp)) {
        set(status, 1);
        return;
    }
    const int ord[2] = {0, 0};
    int st = 0;
    dp(s, 1.0, F, k, uv, ord, w, &st);
    set(status, st != 0 ? 1 : 0);
}

} // namespace

void nux_mvls_hc_dp(NUX_MVLS *s, double x, const double *V, int k, const double *t,
                    const int *ord, int *status)
{
    dp(s, x, V, k, t, ord, nullptr, status);
}

// The weight is taken by value and passed on by address, so the soft twins stay soft for any
// value, zero included.
void nux_mvls_sc_dp(NUX_MVLS *s, double x, const double *V, int k, const double *t,
                    const int *ord, double w, int *status)
{
    dp(s, x, V, k, t, ord, &w, status);
}

void nux_mvls_hc_dpi(NUX_MVLS *s, double x, double value, int k, const double *t, const int *ord,
                     int c, int *status)
{
    dpi(s, x, value, k, t, ord, c, nullptr, status);
}

void nux_mvls_sc_dpi(NUX_MVLS *s, double x, double value, int k, const double *t, const int *ord,
                     int c, double w, int *status)
{
    dpi(s, x, value, k, t, ord, c, &w, status);
}

void nux_mvls_at_pt_h(NUX_MVLS *s, const double *P, int k, const double *t, int *status)
{
    // All-zero orders select the point rather than a derivative; sixteen entries cover maps of up
    // to sixteen parameters.
    const int ord[16] = {0};
    dp(s, 1.0, P, k, t, ord, nullptr, status);
}

void nux_mvls_at_pt_s(NUX_MVLS *s, const double *P, int k, const double *t, double w,
                      int *status)
{
    const int ord[16] = {0};
    dp(s, 1.0, P, k, t, ord, &w, status);
}

void nux_mvls_hc_deq(NUX_MVLS *s, int n, const double *scales, const int *objs,
                     const double *const *params, const int *const *ords, const double *V,
                     int *status)
{
    deq(s, n, scales, objs, params, ords, V, nullptr, status);
}

void nux_mvls_sc_deq(NUX_MVLS *s, int n, const double *scales, const int *objs,
                     const double *const *params, const int *const *ords, const double *V,
                     double w, int *status)
{
    deq(s, n, scales, objs, params, ords, V, &w, status);
}

void nux_mvls_hc_mx_eqn(NUX_MVLS *s, int n, const double *c, const int *objs,
                        const int *const *idx, const double *V, int *status)
{
    mx_eqn(s, n, c, objs, idx, V, nullptr, status);
}

void nux_mvls_sc_mx_eqn(NUX_MVLS *s, int n, const double *c, const int *objs,
                        const int *const *idx, const double *V, double w, int *status)
{
    mx_eqn(s, n, c, objs, idx, V, &w, status);
}

// Adds x times V . D to the pending row without submitting it, so several calls can build one
// equation. The caller sets crhs and submits afterwards.
void nux_mvls_peq_V_dot_D(NUX_MVLS *s, double x, const double *V, int k, const double *t,
                          const int *ord, int *status)
{
    set(status, 0);
    if (!valid(s, k) || !V) {
        set(status, 1);
        return;
    }
    for (int c = 0; c < odim(s, k); ++c) {
        int st = 0;
        nux_mvls_peq_dPi(s, x * V[c], k, t, ord, c, &st);
        if (st)
            set(status, st);
    }
}

// Expands the derivative along d as the sum of d[i] times the partial in parameter i. For d =
// (2,-1) the row receives 2x V . Xu - x V . Xv. Nothing is submitted here either.
void nux_mvls_peq_V_dot_D1_dir(NUX_MVLS *s, double x, const double *V, const double *d, int k,
                               const double *t, int *status)
{
    set(status, 0);
    if (!valid(s, k) || !V || !d) {
        set(status, 1);
        return;
    }
    int ord[16];
    const int p = npar(s, k) < 16 ? npar(s, k) : 16;
    for (int i = 0; i < p; ++i) {
        unit_orders(p, i, ord);
        nux_mvls_peq_V_dot_D(s, x * d[i], V, k, t, ord, status);
    }
}

void nux_mvls_orth_h(NUX_MVLS *s, int k, const double *t, const int *ord, const double *V,
                     int *status)
{
    orth(s, k, t, ord, V, nullptr, status);
}

void nux_mvls_orth_s(NUX_MVLS *s, int k, const double *t, const int *ord, const double *V,
                     double w, int *status)
{
    orth(s, k, t, ord, V, &w, status);
}

void nux_mvls_normal_h(NUX_MVLS *s, int k, const double *t, const double *N, int *status)
{
    normal(s, k, t, N, nullptr, status);
}

void nux_mvls_normal_s(NUX_MVLS *s, int k, const double *t, const double *N, double w,
                       int *status)
{
    normal(s, k, t, N, &w, status);
}

void nux_mvls_srf_N_h(NUX_MVLS *s, int k, const double *uv, const double *N, int *status)
{
    srf_N(s, k, uv, N, nullptr, status);
}

void nux_mvls_srf_N_s(NUX_MVLS *s, int k, const double *uv, const double *N, double w,
                      int *status)
{
    srf_N(s, k, uv, N, &w, status);
}

void nux_mvls_on_plane_h(NUX_MVLS *s, int k, const double *t, const double *Q, const double *N,
                         int *status)
{
    on_plane(s, k, t, Q, N, nullptr, status);
}

void nux_mvls_on_plane_s(NUX_MVLS *s, int k, const double *t, const double *Q, const double *N,
                         double w, int *status)
{
    on_plane(s, k, t, Q, N, &w, status);
}

void nux_mvls_parallel_h(NUX_MVLS *s, int k, const double *t, const int *ord, const double *V,
                         int *status)
{
    parallel(s, k, t, ord, V, nullptr, status);
}

void nux_mvls_parallel_s(NUX_MVLS *s, int k, const double *t, const int *ord, const double *V,
                         double w, int *status)
{
    parallel(s, k, t, ord, V, &w, status);
}

void nux_mvls_on_line_h(NUX_MVLS *s, int k, const double *t, const double *Q, const double *L,
                        int *status)
{
    on_line(s, k, t, Q, L, nullptr, status);
}

void nux_mvls_on_line_s(NUX_MVLS *s, int k, const double *t, const double *Q, const double *L,
                        double w, int *status)
{
    on_line(s, k, t, Q, L, &w, status);
}

void nux_mvls_bs_T_h(NUX_MVLS *s, int k, const double *t, const double *T, int *status)
{
    bs_T(s, k, t, T, nullptr, status);
}

void nux_mvls_bs_T_s(NUX_MVLS *s, int k, const double *t, const double *T, double w,
                     int *status)
{
    bs_T(s, k, t, T, &w, status);
}

// Asks the derivative of object k along the parameter direction d to become parallel to V. Its
// length and sense remain free.
void nux_mvs3_modify_direction_h(NUX_MVLS *s, int k, const double *t, const double *d,
                                 const double *V, int *status)
{
    modify_frame(s, k, t, V, d, true, status);
}

// Directions perpendicular to N are asked to map to vectors perpendicular to V, so a surface
// element with normal N in the parameter space ends up with normal V.
void nux_mvs3_modify_normal_h(NUX_MVLS *s, int k, const double *t, const double *N,
                              const double *V, int *status)
{
    modify_frame(s, k, t, N, V, false, status);
}

void nux_mvls_link_bs_srf_pt(NUX_MVLS *s, int kb, double t, int ks, const double *uv,
                             const double *wp, int *status)
{
    set(status, 0);
    if (!valid(s, kb) || !valid(s, ks) || s->nob < 2 || !uv) {
        set(status, 1);
        return;
    }
    // The arrays start at zero so that all three components used for the offset are defined even
    // if an evaluation fills fewer.
    double C[4] = {0}, S[4] = {0}, V[4];
    if (nux_eval1_0(t, nux_mvls_aob(s, kb), C) < 0 ||
        nux_eval2_0(uv[0], uv[1], nux_mvls_aob(s, ks), S) < 0) {
        set(status, 1);
        return;
    }
    nux_V_AmB(C, S, V, 3);
    const double scales[2] = {1.0, -1.0};
    const int objs[2] = {0, 1};
    const double tb[1] = {t};
    const double *params[2] = {tb, uv};
    const int o1[1] = {0}, o2[2] = {0, 0};
    const int *ords[2] = {o1, o2};
    deq(s, 2, scales, objs, params, ords, V, wp, status);
}

void nux_mvls_link_bs_srf_pt_cen(NUX_MVLS *s, int kb, int n, double t, int ks,
                                 const double *const *uv, const double *wp, int *status)
{
    set(status, 0);
    if (!valid(s, kb) || !valid(s, ks) || s->nob < 2 || n < 1 || !uv || n > 1000) {
        set(status, 1);
        return;
    }
    /* The curve point (coefficient 1) against the centroid of the n surface
     * points (each -1/n) keeps its current offset R. */
    double C[4] = {0}, R[4];
    if (nux_eval1_0(t, nux_mvls_aob(s, kb), C) < 0) {
        set(status, 1);
        return;
    }
    // R starts as the curve point and loses a share 1/n of each surface point. With n = 2, C =
    // (5,0,0) and surface points (1,0,0) and (3,0,0), R becomes 5 - 0.5 - 1.5 = 3 in x.
    nux_V_copy(C, R, 3);
    for (int i = 0; i < n; ++i) {
        double S[4] = {0};
        if (nux_eval2_0(uv[i][0], uv[i][1], nux_mvls_aob(s, ks), S) < 0) {
            set(status, 1);
            return;
        }
        nux_V_peq(-1.0 / n, S, R, 3);
    }
    Buf<double, 16> scales((size_t)n + 1);
    Buf<int, 16> objs((size_t)n + 1);
    Buf<const double *, 16> params((size_t)n + 1);
    Buf<const int *, 16> ords((size_t)n + 1);
    const double tb[1] = {t};
    const int o1[1] = {0}, o2[2] = {0, 0};
    scales[0] = 1.0;
    objs[0] = 0;
    params[0] = tb;
    ords[0] = o1;
    for (int i = 0; i < n; ++i) {
        scales[(size_t)i + 1] = -1.0 / n;
        objs[(size_t)i + 1] = 1;
        params[(size_t)i + 1] = uv[i];
        ords[(size_t)i + 1] = o2;
    }
    deq(s, n + 1, scales.p, objs.p, params.p, ords.p, R, wp, status);
}

// Adds one soft row per unknown of the object, asking it to keep the value it has now. It gives a
// solution something to hold on to where no other condition reaches. A zero weight adds nothing
// and is not an error.
void nux_mvls_haze_same(NUX_MVLS *s, int k, double w, int *status)
{
    set(status, 0);
    if (!valid(s, k) || w == 0.0)
        return;
    int acc = 0;
    for (int r = s->rx0_ob[k]; r < s->rx0_ob[k] + s->nrx_ob[k]; ++r) {
        // Entries with a negative rmap have no column to solve for and get no row.
        if (s->rmap[r] < 0)
            continue;
        const double *v = lsq_raw_value(s, r);
        for (int c = 0; c < s->lseq->vdim; ++c)
            s->lseq->crhs[c] = v[c];
        lsq_add_raw(s, 1.0, r);
        int st = 0;
        nux_mvls_submit_sc(s, w, &st);
        keep_max(acc, st);
        if (st == 911)
            break;
    }
    set(status, acc);
}

// Smooths the control polygon by asking differences of order o over o + 1 neighbouring control
// points to be zero. The coefficients are either fixed binomials or, with chord,
// divided-difference weights that respect the present spacing. Each window becomes one soft
// equation.
void nux_mvls_haze_pgon(NUX_MVLS *s, int k, double w, int o, int chord, int *status)
{
    set(status, 0);
    if (!valid(s, k) || w == 0.0 || o < 0)
        return;
    const NUX_MVS *map = s->mvs[k];
    const int p = map->npar;
    if (p != 1 && p != 2) {
        set(status, 1);
        return;
    }
    const int dim = map->dim;
    Buf<double, 32> c((size_t)o + 1), tau((size_t)o + 1);
    Buf<int, 32> idxb(2 * ((size_t)o + 1));
    Buf<const int *, 32> idx((size_t)o + 1);
    Buf<int, 32> objs((size_t)o + 1);
    for (int i = 0; i <= o; ++i) {
        // Each idx entry points at a fixed pair inside idxb, so window only rewrites idxb and both
        // pointer tables stay valid for every call.
        idx[(size_t)i] = idxb.p + 2 * i;
        objs[(size_t)i] = k;
    }
    // Unit length keeps the strength of a row comparable between orders and spacings, so the
    // weight alone controls it.
    auto normalise = [&]() {
        double n2 = 0.0;
        for (int i = 0; i <= o; ++i)
            n2 += c[(size_t)i] * c[(size_t)i];
        const double n = std::sqrt(n2);
        if (n > 0.0)
            for (int i = 0; i <= o; ++i)
                c[(size_t)i] /= n;
    };
    if (!chord) {
        // Alternating binomials, the same for every window and so computed once. For o = 2 they
        // are 1, -2, 1, which normalise to about 0.408, -0.816, 0.408.
        for (int i = 0; i <= o; ++i)
            c[(size_t)i] = ((i & 1) ? -1.0 : 1.0) * nux_binom(o, i);
        normalise();
    }
    int st = 0;
    /* one window: points (iu + i*du, iv + i*dv) */
    auto window = [&](int iu, int iv, int du, int dv, double wt) {
        for (int i = 0; i <= o; ++i) {
            idxb[2 * (size_t)i] = iu + i * du;
            idxb[2 * (size_t)i + 1] = iv + i * dv;
        }
        if (chord) {
            tau[0] = 0.0;
            for (int i = 0; i < o; ++i) {
                const double *a = nux_mvs_Pw(map, idx[(size_t)i]);
                const double *b = nux_mvs_Pw(map, idx[(size_t)i + 1]);
                // The added tolerance keeps the tau strictly increasing even when neighbouring
                // control points coincide; otherwise the product below could be zero.
                tau[(size_t)i + 1] = tau[(size_t)i] + nux_v_dist(a, b, dim) + NUX_tol_dist;
            }
            for (int i = 0; i <= o; ++i) {
                // Divided-difference weight of point i. For tau = 0, 1, 3 the weights are 1/3,
                // -1/2 and 1/6 before normalising; they sum to zero, and points placed evenly with
                // respect to tau on a line give no residual.
                double prod = 1.0;
                for (int j = 0; j <= o; ++j)
                    if (j != i)
                        prod *= tau[(size_t)i] - tau[(size_t)j];
                c[(size_t)i] = 1.0 / prod;
            }
            normalise();
        }
        nux_mvls_sc_mx_eqn(s, o + 1, c.p, objs.p, idx.p, nullptr, wt, &st);
    };
    if (p == 1) {
        const int ncp = map->ncp[0];
        // Just windows that fit entirely are used, so o >= ncp adds no rows. The weight is divided
        // by the number of control points, not of windows: 10 points and o = 2 give 8 rows of w /
        // 10 each.
        for (int j = 0; j + o < ncp; ++j)
            window(j, 0, 1, 0, w / ncp);
    } else {
        const int nu = map->ncp[0], nv = map->ncp[1];
        const double wt = w / ((double)nu * nv);
        // Three passes over the control net: along the second index, along the diagonal where both
        // indices advance, and along the first index. Each has its own loop limits so that no
        // window runs off the net.
        for (int iu = 0; iu < nu; ++iu)
            for (int iv = 0; iv + o < nv; ++iv)
                window(iu, iv, 0, 1, wt);
        for (int iu = 0; iu + o < nu; ++iu)
            for (int iv = 0; iv + o < nv; ++iv)
                window(iu, iv, 1, 1, wt);
        for (int iu = 0; iu + o < nu; ++iu)
            for (int iv = 0; iv < nv; ++iv)
                window(iu, iv, 1, 0, wt);
    }
    set(status, st);
}

void nux_mvls_fit_psrf_P_h(NUX_MVLS *s, int k, const double *Q, NUX_SURFACE *S, int *status)
{
    fit_psrf_P(s, k, Q, S, nullptr, status);
}

void nux_mvls_fit_psrf_P_s(NUX_MVLS *s, int k, const double *Q, NUX_SURFACE *S, double w,
                           int *status)
{
    fit_psrf_P(s, k, Q, S, &w, status);
}

void nux_mvls_fit_srf_N_h(NUX_MVLS *s, int k, const double *Q, const double *N, NUX_SURFACE *S,
                          int *status)
{
    fit_srf_N(s, k, Q, N, S, nullptr, nullptr, Q != nullptr, status);
}

void nux_mvls_fit_srf_N_s(NUX_MVLS *s, int k, const double *Q, const double *N, NUX_SURFACE *S,
                          double w_normal, double w_point, int *status)
{
    fit_srf_N(s, k, Q, N, S, &w_normal, &w_point, true, status);
}

void nux_mvls_match_srf_P_h(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S, int *status)
{
    match_srf_P(s, k, uv, S, nullptr, status);
}

void nux_mvls_match_srf_P_s(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S, double w,
                            int *status)
{
    match_srf_P(s, k, uv, S, &w, status);
}

// The projection uses the present point of object k at uv and, unlike the point-only match,
// demands a perpendicular foot. A nonzero a also pins the point to that foot; otherwise the normal
// alone is imposed.
void nux_mvls_match_srf_N_h(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S, int a,
                            int *status)
{
    if (!can_constrain(s, k, status))
        return;
    double P0[4] = {0}, fuv[2], F[3], N[3];
    bool perp = false;
    if (!uv || nux_eval2_0(uv[0], uv[1], nux_mvls_aob(s, k), P0) < 0 ||
        !srf_foot(S, P0, fuv, F, N, &perp) || !perp) {
        set(status, 1);
        return;
    }
    int st = 0;
    if (a) {
        // The point comes before the normal, and its failure ends the call without normal rows.
        nux_mvls_at_pt_h(s, F, k, uv, &st);
        if (st != 0) {
            set(status, 1);
            return;
        }
    }
    nux_mvls_normal_h(s, k, uv, N, &st);
    set(status, st != 0 ? 1 : 0);
}

void nux_mvls_match_srf_N_s(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S,
                            double w_point, double w_normal, int *status)
{
    if (!can_constrain(s, k, status))
        return;
    double P0[4] = {0}, Pu0[4] = {0}, Pv0[4] = {0}, fuv[2], F[3], N[3];
    bool perp = false;
    // The partials of object k are evaluated with the point because they scale the normal rows
    // below. They are values of the present shape and stay constant in the rows, which keeps the
    // conditions linear.
    if (!uv || nux_eval2_1(uv[0], uv[1], nux_mvls_aob(s, k), P0, Pu0, Pv0) < 0 ||
        !srf_foot(S, P0, fuv, F, N, &perp) || !perp) {
        set(status, 1);
        return;
    }
    const int ord[2] = {0, 0};
    int st = 0;
    dp(s, 1.0, F, k, uv, ord, &w_point, &st);
    if (st != 0) {
        set(status, 1);
        return;
    }
    set(status, scaled_normal_rows(s, k, uv, Pu0, Pv0, N, &w_normal));
}
