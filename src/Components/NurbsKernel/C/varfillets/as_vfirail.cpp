// Rails of the variable fillet (its long boundaries cut into the pieces
// that lie on the side faces, each with its curve in the face's parameter
// space) and the fillet face trimmed to the u range the rails cover.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/faceops/nux_crvtedl.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

namespace {

// 1 when the left side of the piece's parameter curve faces away from the
// fillet, 0 when toward it, -1 when the piece is not on the surface.
int vfirail_orient(void *c, void *p, NUX_SURFACE *P, NUX_SURFACE *F, int side, double tol)
{
    double d[2], fd[4];
    if (nux_domain(c, d) != 0 || nux_domain(F, fd) != 0)
        return -1;
    // The piece is judged at its middle only. It counts as lying on P when that point is within
    // five times tol of its closest point there.
    const double tm = 0.5 * (d[0] + d[1]);
    double X[4], uv[2], Y[4];
    if (nux_eval1_0(tm, c, X) < 0 || rma_clspt_srf(P, X, 0, uv) < 0 || nux_eval2_0(uv[0], uv[1], P, Y) < 0 ||
        nux_v_dist(X, Y, 3) > 5.0 * tol)
        return -1;
    double Q[4], Fu[4], Fv[4];
    if (nux_eval2_1(tm, side == 0 ? fd[1] : fd[3], F, Q, Fu, Fv) < 0)
        return -1;
    // Fv points into the fillet on the low v boundary and out of it on the high one; negating it
    // for side 0 makes it point outward for both.
    if (side == 0)
        nux_V_neg(Fv, Fv, 3);
    double q[2], dq[2], Pu[4], Pv[4];
    if (nux_eval1_1(tm, p, q, dq) < 0 || nux_eval2_1(q[0], q[1], P, Y, Pu, Pv) < 0)
        return -1;
    double L[3];
    // The left of direction (du, dv) in the parameter plane is (-dv, du), carried into space by Pu
    // and Pv. For dq = (1, 0) this gives L = Pv.
    nux_V_aApbB(-dq[1], Pu, dq[0], Pv, L, 3);
    return nux_v_dot(L, Fv, 3) > 0.0 ? 1 : 0;
}

// Fillet u of the closest point to c(t); if that cannot be found, t itself is returned.
double vfirail_fillet_u(NUX_SURFACE *F, void *c, double t)
{
    double X[4], uv[2];
    if (nux_eval1_0(t, c, X) < 0 || rma_clspt_srf(F, X, 0, uv) < 0)
        return t;
    return uv[0];
}

NUX_CURVE *vfirail_iso(NUX_SURFACE *F, double v, double a, double b, const double *fd)
{
    NUX_CURVE *c = nux_crv_srf_v(v, F, nullptr);
    // Trimming happens only when a..b is really shorter than the domain. The trimmed curve is a
    // new object, so the full one is deleted, and a failed trim leaves null.
    if (c && (a > fd[0] + NUX_tol_knot || b < fd[2] - NUX_tol_knot)) {
        NUX_CURVE *t = nux_crv_trim(c, a, b);
        nux_delete(&c);
        c = t;
    }
    return c;
}

NUX_CURVE *vfirail_line(double t0, double t1, double u0, double v0, double u1, double v1)
{
    const double A[2] = {u0, v0}, B[2] = {u1, v1};
    return nux_crv_line_t2pt(t0, t1, A, B, 2);
}

// The image of a parameter-space line across the fillet.
NUX_CURVE *vfirail_push(NUX_CURVE *pline, NUX_SURFACE *F, double t0, double t1, double tol)
{
    NUX_SPLINE *bs = nullptr;
    if (rma_pushforward(pline, F, t0, nullptr, nullptr, t1, nullptr, nullptr, tol, 20, &bs) < 0 || !bs)
        return nullptr;
    return nux_crv_bs(bs);
}

} // namespace

extern "C" {

// Returns the first of the linked rail records, or null when no piece was found. status is 0 on
// every path, so an empty result shows only in the null.
as_vfi_rail_rec *as_vfi_rail(int side, NUX_SURFACE *fillet, as_vfi_ve *ring, double tol, int *status)
{
    *status = 0;
    double fd[4];
    if (!fillet || !ring || nux_domain(fillet, fd) != 0)
        return nullptr;
    NUX_CURVE *B = nux_crv_srf_v(side == 0 ? fd[1] : fd[3], fillet, nullptr);
    if (!B)
        return nullptr;
    const bool closed = B->form > 0;
    as_vfi_rail_rec *head = nullptr, *last = nullptr;
    void *prev = nullptr;
    as_vfi_ve *v = ring;
    do {
        void *obj = side == 0 ? v->obj1 : v->obj2;
        // Advancing before the tests lets each continue below move on to the next segment instead
        // of repeating this one.
        v = v->next;
        // Neighbouring segments on the same object are handled once, since the whole boundary B is
        // cut against it anyway.
        if (!obj || obj == prev)
            continue;
        prev = obj;
        NUX_FACE *face;
        NUX_SURFACE *srf;
        if (!as_vfi_obj_get_fsrf(obj, 1, &face, &srf))
            continue;
        // A bare surface is cut on a face of its own copy, so the caller's
        // surface keeps its knots.
        NUX_FACE *tmp = face ? nullptr : nux_face_srf(nux_copy(srf));
        NUX_FACE *cut = face ? face : tmp;
        if (!cut)
            continue;
        // Taken from the face that is cut, because the pieces' parameter curves belong to that
        // surface, which is the copy for a bare surface.
        NUX_SURFACE *cs = static_cast<NUX_SURFACE *>(cut->srf);
        int st = 0;
        NUX_TEDL *pieces = nux_pcrv_or_crv_to_tedls(cut, nullptr, B, tol, 1, &st);
        if (NUX_TEDL *p = pieces) {
            do {
                NUX_TEDGE *te = p->te;
                p = p->next;
                if (!te || !te->edge || !te->pedge)
                    continue;
                const int orient = vfirail_orient(te->edge, te->pedge, cs, fillet, side, tol);
                if (orient < 0)
                    continue;
                double pd[2];
                // Copied because the list of pieces is freed below, while the rail record keeps
                // its parameter curve.
                NUX_CURVE *pc = static_cast<NUX_CURVE *>(nux_copy(te->pedge));
                if (!pc || nux_domain(pc, pd) != 0) {
                    if (pc)
                        nux_delete(&pc);
                    continue;
                }
                if (nux_id_object(pc) == NUX_SPLINE_ID)
                    pc = nux_crv_bs(reinterpret_cast<NUX_SPLINE *>(pc));
                // Ends that fall on the fillet's own ends, and ends on a closed boundary, keep
                // their parameter exactly; other ends are projected back onto the fillet to get
                // its u.
                double s = pd[0], e = pd[1];
                if (!closed && pd[0] > fd[0] + NUX_tol_knot)
                    s = vfirail_fillet_u(fillet, te->edge, pd[0]);
                if (!closed && pd[1] < fd[2] - NUX_tol_knot)
                    e = vfirail_fillet_u(fillet, te->edge, pd[1]);
                // The rail is cut from B rather than taken from the piece, so it stays a part of
                // the fillet's boundary.
                NUX_CURVE *rc = nux_crv_trim(B, s, e);
                if (!rc) {
                    nux_delete(&pc);
                    continue;
                }
                // Gives both curves the same range s..e, so the space curve and the parameter
                // curve run over one common interval.
                nux_crv_chv_ln(rc, s, e);
                nux_crv_chv_ln(pc, s, e);
                last = as_vfi_rail_bld(last, obj, rc, pc, orient);
                if (!head)
                    head = last;
            } while (p != pieces);
            nux_db_tedl(&pieces);
        }
        if (tmp)
            nux_delete(&tmp);
    } while (v != ring);
    nux_delete(&B);
    return head;
}

NUX_FACE *as_vfi_trim(NUX_SURFACE *F, as_vfi_rail_rec *rails1, as_vfi_rail_rec *rails2, double tol, int *status)
{
    *status = -1;
    double fd[4];
    if (!F || !rails1 || !rails2 || nux_domain(F, fd) != 0)
        return nullptr;
    // Starts as a reversed, empty range that each rail widens. With a domain of 0..10, rails over
    // 2..5 and 5..8 give 2..8; gaps between rails are not noticed. If no rail has a usable curve
    // the range stays reversed and the trim gives up.
    double a[2] = {fd[2], fd[0]}, b[2] = {fd[2], fd[0]};
    for (int k = 0; k < 2; ++k) {
        as_vfi_rail_rec *r = k == 0 ? rails1 : rails2;
        double *x = k == 0 ? a : b;
        do {
            double d[2];
            if (r->crv && nux_domain(r->crv, d) == 0) {
                x[0] = std::fmin(x[0], d[0]);
                x[1] = std::fmax(x[1], d[1]);
            }
            r = r->next;
        } while (r != (k == 0 ? rails1 : rails2));
        if (x[0] > x[1])
            return nullptr;
    }
    // The four sides run in a closed loop, low v first. With a = 2..8, b = 1..9 and v = 0..1 the
    // corners are (2,0), (8,0), (9,1), (1,1) and back to (2,0).
    NUX_CURVE *e1 = vfirail_iso(F, fd[1], a[0], a[1], fd);
    NUX_CURVE *p1 = vfirail_line(a[0], a[1], a[0], fd[1], a[1], fd[1]);
    NUX_CURVE *p2 = vfirail_line(fd[1], fd[3], a[1], fd[1], b[1], fd[3]);
    // The cross edges may be slanted when the two sides cover different u ranges, so they are
    // approximated to tol instead of extracted as isocurves. That is why their trimming edges
    // carry tol below and the other two carry 0.
    NUX_CURVE *e2 = p2 ? vfirail_push(p2, F, fd[1], fd[3], tol) : nullptr;
    NUX_CURVE *e3 = vfirail_iso(F, fd[3], b[0], b[1], fd);
    // The loop passes the high v side from b[1] down to b[0]. The domain is read after the
    // reversal so that p3 shares the parameters of the reversed curve.
    if (e3)
        nux_crv_rev_dir(e3);
    double d3[2] = {0.0, 0.0};
    NUX_CURVE *p3 = e3 && nux_domain(e3, d3) == 0 ? vfirail_line(d3[0], d3[1], b[1], fd[3], b[0], fd[3]) : nullptr;
    NUX_CURVE *p4 = vfirail_line(fd[1], fd[3], b[0], fd[3], a[0], fd[1]);
    NUX_CURVE *e4 = p4 ? vfirail_push(p4, F, fd[1], fd[3], tol) : nullptr;
    // The loop needs all eight curves; if one is absent, the others are deleted and status stays
    // -1.
    if (!e1 || !p1 || !p2 || !e2 || !e3 || !p3 || !p4 || !e4) {
        for (NUX_CURVE *c : {e1, p1, p2, e2, e3, p3, p4, e4})
            if (c)
                nux_delete(&c);
        return nullptr;
    }
    NUX_TEDGE *t1 = nux_bld_te(nullptr, nullptr, nullptr, e1, 0.0, 0, -1, 1, p1, 0.0, nullptr);
    NUX_TEDGE *t2 = nux_bld_te(nullptr, t1, nullptr, e2, tol, 0, -1, 1, p2, tol, nullptr);
    NUX_TEDGE *t3 = nux_bld_te(nullptr, t2, nullptr, e3, 0.0, 0, -1, 1, p3, 0.0, nullptr);
    nux_bld_te(nullptr, t3, nullptr, e4, tol, 0, -1, 1, p4, tol, nullptr);
    NUX_BOUNDARY *bnd = nux_bld_bnd(nullptr, nullptr, nullptr, 0, t1);
    NUX_FACE *face = nux_bld_face(nullptr, nullptr, nullptr, F, 0, 0, bnd);
    if (!face)
        return nullptr;
    // Drops the face's box and computes it again now that the boundary is in place.
    nux_boxdel(face);
    nux_box(face);
    *status = 0;
    return face;
}

} // extern "C"
