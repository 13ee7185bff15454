#include "NurbsKernel/C/surfaces/nux_planarface.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

// Columns c0, c1 of the inverse of the matrix with rows X, Y, N; false
// when the frame is singular.
bool planarface_frame(const double *N, const double *X, const double *Y, double *c0, double *c1)
{
    double a[3][3], b[3][3];
    double *A[3] = {a[0], a[1], a[2]}, *B[3] = {b[0], b[1], b[2]};
    for (int k = 0; k < 3; ++k) {
        a[0][k] = X[k];
        a[1][k] = Y[k];
        a[2][k] = N[k];
    }
    // The inverse's own pivot test is absolute; a triple product relative
    // to the axis lengths also catches nearly parallel axes of any size.
    const double lx = nux_v_len(X, 3), ly = nux_v_len(Y, 3), ln = nux_v_len(N, 3);
    const double triple = X[0] * (Y[1] * N[2] - Y[2] * N[1]) - X[1] * (Y[0] * N[2] - Y[2] * N[0]) +
                          X[2] * (Y[0] * N[1] - Y[1] * N[0]);
    if (!(lx > 0.0 && ly > 0.0 && ln > 0.0) || std::fabs(triple) <= NUX_tol_machsqrt * lx * ly * ln)
        return false;
    double det = 0.0;
    if (nux_M_inv(A, 3, B, &det) != 0 || det == 0.0)
        return false;
    for (int k = 0; k < 3; ++k) {
        c0[k] = b[k][0];
        c1[k] = b[k][1];
    }
    return true;
}

NUX_SPLINE *planarface_last_bs(NUX_CURVE *crv)
{
    return crv->bs0 ? crv->bs0->prev : nullptr;
}

// Unlinks the last B-spline of crv's ring and returns it as a ring of one.
NUX_SPLINE *planarface_pop_last(NUX_CURVE *crv)
{
    NUX_SPLINE *s = planarface_last_bs(crv);
    if (!s || s == crv->bs0)
        return nullptr;
    s->prev->next = s->next;
    s->next->prev = s->prev;
    s->next = s->prev = s;
    --crv->nbs;
    crv->bs = crv->bs0;
    return s;
}

} // namespace

extern "C" {

NUX_CURVE *nux_crv_proj_pln(NUX_CURVE *crv, const double *O, const double *N, const double *X, const double *Y)
{
    if (!crv || crv->dim != 3 || !O || !N || !X || !Y)
        return nullptr;
    double c0[3], c1[3];
    if (!planarface_frame(N, X, Y, c0, c1))
        return nullptr;
    if (!crv->bs0)
        return nullptr;
    const double ox = nux_v_dot(O, c0, 3), oy = nux_v_dot(O, c1, 3);
    NUX_CURVE *out = nux_bld_crv(2);
    NUX_SPLINE *first = nullptr, *last = nullptr;
    int count = 0;
    NUX_SPLINE *s = crv->bs0;
    do {
        NUX_SPLINE *d = nux_bld_bskn(s, 2, nullptr, last, s->ctype == 1 ? 1 : 0, s->rat, s->form, 0.0);
        if (!d)
            break;
        if (!first)
            first = d;
        last = d;
        ++count;
        const int sd = s->dim;
        NUX_CNODE *p = s->node0, *q = d->node0;
        for (; p && q; p = p->next, q = q->next) {
            if (!p->Pw || !q->Pw)
                continue;
            const double w = s->rat ? p->Pw[sd] : 1.0;
            // Homogeneous points hold w P: the affine map needs the real P.
            const double h = (s->rat == -1 && w != 0.0) ? w : 1.0;
            const double P[3] = {p->Pw[0] / h, p->Pw[1] / h, p->Pw[2] / h};
            q->Pw[0] = (nux_v_dot(P, c0, 3) - ox) * h;
            q->Pw[1] = (nux_v_dot(P, c1, 3) - oy) * h;
            if (s->rat)
                q->Pw[2] = w;
        }
        s = s->next;
    } while (s && s != crv->bs0);
    if (!first) {
        nux_db_crv(&out);
        return nullptr;
    }
    out->bs0 = out->bs = first;
    out->nbs = count;
    int form = nux_get_form_crv(crv);
    if (form == 0) {
        double dom[2], a[2], b[2];
        if (nux_domain(out, dom) == 0 && nux_eval1_0(dom[0], out, a) >= 0 && nux_eval1_0(dom[1], out, b) >= 0 &&
            nux_q_V_equal(a, b, 2))
            form = 1;
    }
    out->form = form;
    return out;
}

NUX_BOUNDARY *nux_bnd_planar_crv(NUX_CURVE **pcrv, const double *O, const double *N, const double *X,
                                 const double *Y)
{
    if (!pcrv || !*pcrv)
        return nullptr;
    NUX_CURVE *c3 = *pcrv;
    NUX_CURVE *c2 = nux_crv_proj_pln(c3, O, N, X, Y);
    if (!c2)
        return nullptr;
    *pcrv = nullptr;
    if (c3->nbs > 1) {
        c3->form = 0;
        c2->form = 0;
    }
    nux_boxdel(c3);
    nux_boxdel(c2);
    // Peel pairs off the ends; the first pair keeps the curve records.
    const int form3 = c3->form, form2 = c2->form;
    NUX_TEDGE *next_te = nullptr;
    for (;;) {
        NUX_SPLINE *s3 = planarface_pop_last(c3);
        NUX_SPLINE *s2 = planarface_pop_last(c2);
        NUX_CURVE *e3 = c3, *e2 = c2;
        if (s3 && s2) {
            e3 = nux_crv_bs(s3);
            e2 = nux_crv_bs(s2);
        }
        const int mono = (e2->bs0 && e2->bs0->ctype == 1) ? 1 : 0;
        nux_box(e3);
        nux_box(e2);
        // A box change marks the form unknown; the curve's own form stays.
        if (e3 == c3) {
            e3->form = form3;
            e2->form = form2;
        } else {
            e3->form = e2->form = 0;
        }
        // Linked before the edge built before it, so the ring runs in the
        // curve's order from the edge of its first B-spline.
        next_te = nux_bld_te(next_te, nullptr, nullptr, e3, 0.0, 0, -1, mono, e2, 0.0, nullptr);
        if (!(s3 && s2))
            break;
    }
    NUX_BOUNDARY *bnd = nux_bld_bnd(nullptr, nullptr, nullptr, 0, next_te);
    nux_box(bnd);
    return bnd;
}

NUX_FACE *nux_face_planar_crv(NUX_CURVE **pcrv, const double *O, const double *N, const double *X,
                              const double *Y)
{
    if (!pcrv || !*pcrv || !O || !N || !X || !Y)
        return nullptr;
    const double ln = nux_v_len(N, 3), lx = nux_v_len(X, 3), ly = nux_v_len(Y, 3);
    if (!(ln > 0.0) || !(lx > 0.0) || !(ly > 0.0))
        return nullptr;
    // Unit axes: the surface's (u, v) are then the boundary's coordinates
    // whatever lengths the caller's axes had.
    double n[3], x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        n[k] = N[k] / ln;
        x[k] = X[k] / lx;
        y[k] = Y[k] / ly;
    }
    double c0[3], c1[3];
    if ((*pcrv)->dim != 3 || !(*pcrv)->bs0 || !planarface_frame(n, x, y, c0, c1))
        return nullptr;
    if (nux_get_3D_planar_crv_dir(*pcrv, n) < 0)
        nux_crv_rev_dir(*pcrv);
    NUX_BOUNDARY *bnd = nux_bnd_planar_crv(pcrv, O, n, x, y);
    if (!bnd)
        return nullptr;
    double mn[2], mx[2];
    if (nux_box_get(bnd, mn, mx) != 0) {
        nux_delete(&bnd);
        return nullptr;
    }
    const double box[4] = {mn[0], mn[1], mx[0], mx[1]};
    NUX_SURFACE *pl = nux_pln_from_axes_and_box(O, x, y, box);
    if (!pl) {
        nux_delete(&bnd);
        return nullptr;
    }
    NUX_FACE *face = nux_bld_face(nullptr, nullptr, nullptr, pl, 0, 1, bnd);
    if (!face) {
        nux_delete(&pl);
        nux_delete(&bnd);
        return nullptr;
    }
    int err = 0;
    nux_set_face_mono(face, &err);
    if (err) {
        nux_delete(&face);
        return nullptr;
    }
    return face;
}

NUX_FACE *nux_face_planer_crv(NUX_CURVE **crv, const double *O, const double *N, const double *X, const double *Y)
{
    return nux_face_planar_crv(crv, O, N, X, Y);
}

} // extern "C"
