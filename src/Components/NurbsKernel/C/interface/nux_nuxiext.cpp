// Procedural interface: curve extension, extraction, sub-copies,
// extrusion and trimming at objects.
#include "NurbsKernel/C/interface/nux_nuxiext.h"

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxicrv.h"
#include "NurbsKernel/C/interface/nux_nuxijoin.h"
#include "NurbsKernel/C/faceops/nux_crvtedl.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_tefx.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace {

const double nuxiext_two_pi = 6.283185307179586;

// Dereferences bs without a null test, so callers put their pointer check ahead of it in the same
// || chain.
bool nuxiext_form_ok(const NUX_SPLINE *bs)
{
    return bs->form == 0 || bs->form == 1;
}

// On failure the outputs stay unwritten, so t0 and t1 may be read only after a true result. A null
// spline counts as failure, which lets callers pass unchecked pointers.
bool nuxiext_domain(NUX_SPLINE *bs, double *t0, double *t1)
{
    double d[2];
    if (!bs || nux_domain(bs, d) != 0)
        return false;
    *t0 = d[0];
    *t1 = d[1];
    return true;
}

// The line from P - d T to P (at the start) or P to P + d T, on the
// parameter range continuing the spline's.
NUX_SPLINE *nuxiext_line(const double *P, const double *T, double d, bool atStart, double t0, double t1,
                         int dim)
{
    // A to B runs in the direction of increasing parameter at either end. At the start, P is
    // therefore B and the line arrives at it.
    double A[3], B[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = atStart ? P[i] - d * T[i] : P[i];
        B[i] = atStart ? P[i] : P[i] + d * T[i];
    }
    NUX_SPLINE *l = nux_bs_line_2pt(A, B, dim);
    // The length d is also used as the parameter length, so with a unit T the line runs at unit
    // speed. With t0 = 2 and d = 0.5 at the start, the piece covers [1.5, 2] and meets the spline
    // at 2.
    if (l)
        nux_bs_chv_ln(l, atStart ? t0 - d : t1, atStart ? t0 : t1 + d);
    return l;
}

double nuxiext_norm(const double *v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Intersection parameters on the spline, in curve order, with the object
// (a spline within 2 x the object tolerance, a surface within it).
bool nuxiext_cuts(NUX_SPLINE *bs, void *object, std::vector<double> &ts)
{
    double otol = 0.001;
    NUXI_getObjectTolerance(&otol);
    const int id = nux_id_object(object);
    if (id == NUX_SPLINE_ID) {
        // Both curves are built on copies, so deleting a and b below leaves the caller's spline
        // and object intact.
        NUX_CURVE *a = nux_crv_bs(nux_bs_copy(bs, nullptr, nullptr));
        NUX_CURVE *b = nux_crv_bs(nux_bs_copy(static_cast<NUX_SPLINE *>(object), nullptr, nullptr));
        bool ok = false;
        if (a && b) {
            NUX_XCC_HEADER *h = nux_bld_ccxh_eps(a, b, 2.0 * otol, nullptr);
            int st = 0;
            if (h)
                nux_x_crv_crv_eps(h, &st);
            if (h && st == 0 && h->ccxd0) {
                // The records may form a ring: the walk ends on a null link or on returning to the
                // head. The value s is the parameter on the first curve, which here is the spline.
                NUX_CCXD_EPS *r = h->ccxd0;
                do {
                    ts.push_back(r->s);
                    r = r->next;
                } while (r && r != h->ccxd0);
                ok = true;
            }
            if (h)
                nux_db_ccxh_eps(&h);
        }
        if (a)
            nux_delete(&a);
        if (b)
            nux_delete(&b);
        return ok;
    }
    if (id == NUX_SURFACE_ID) {
        // No copy is made here: w is built on the caller's spline itself. That is why it is
        // released with NUXI_deleteCurveNotBs and not with nux_delete, as the copies above are.
        NUX_CURVE *w = nullptr;
        if (NUXI_convertToCurve(bs, &w) != 0)
            return false;
        NUX_XCS_HEADER *h = nux_bld_csxh_eps(w, object, otol, nullptr);
        int st = 0;
        if (h)
            nux_x_crv_srf_eps(h, &st);
        bool ok = false;
        if (h && st == 0 && h->csxd0) {
            NUX_CSXD_EPS *r = h->csxd0;
            do {
                // In these records the curve parameter is t, not s as in the curve-curve records.
                ts.push_back(r->t);
                r = r->next;
            } while (r && r != h->csxd0);
            ok = true;
        }
        if (h)
            nux_db_csxh_eps(&h);
        NUXI_deleteCurveNotBs(&w);
        return ok;
    }
    if (id == NUX_FACE_ID) {
        // A loose trimming edge over a copy of the spline: the edge owns the
        // copy, and its 3D parameter is the spline's own.
        NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nux_bs_copy(bs, nullptr, nullptr), 0.0, 0, -1, 1,
                                   nullptr, 0.0, nullptr);
        if (!te || !te->edge) {
            if (te)
                nux_db_te(&te);
            return false;
        }
        NUX_TEFXDP *ring = nullptr;
        int flag = 0, st = 0;
        nux_x_te_face_eps(te, static_cast<NUX_FACE *>(object), otol, &ring, &flag, &st);
        const bool ok = flag == 0 && st == 0 && ring;
        for (NUX_TEFXDP *p = ok ? ring : nullptr; p;) {
            ts.push_back(p->a);
            p = p->next;
            if (p == ring)
                break;
        }
        // The ring is released whether or not the result was usable. The values in ts are plain
        // numbers and outlive both the ring and the edge.
        nux_db_tefxdpl(&ring);
        nux_db_te(&te);
        return ok;
    }
    // Any other object type counts as no intersection, which NUXI_trimCurveToObject reports as -1.
    return false;
}

// Largest separation of two boxes: enough to reach any point of either.
double nuxiext_reach(void *a, void *b)
{
    // nux_box_Xgd2 yields a squared length, hence the root. A missing box gives 0, which
    // NUXI_extendCurveByDistance then refuses as too small a distance.
    nux_mmbox *A = nux_box(a), *B = nux_box(b);
    if (!A || !B)
        return 0.0;
    return std::sqrt(nux_box_Xgd2(A, B, 3));
}

} // namespace

extern "C" {

int NUXI_extendCurveLinear(NUX_SPLINE *spline, double d, int atStart, NUX_SPLINE **out)
{
    double t0, t1;
    if (!spline || !out || !nuxiext_domain(spline, &t0, &t1))
        return -1;
    double P[4] = {0, 0, 0, 0}, T[4] = {0, 0, 0, 0}, K[4] = {0, 0, 0, 0};
    // The third argument differs per end, 1 at the start and -1 at the end, so the evaluation is
    // taken towards the inside of the domain. K is not needed for a straight piece.
    if (nux_eval1_0tk(atStart ? t0 : t1, spline, atStart ? 1 : -1, P, T, K) < 0)
        return -1;
    *out = nuxiext_line(P, T, d, atStart != 0, t0, t1, spline->dim);
    return 0;
}

int NUXI_extendCurveCircular(NUX_SPLINE *spline, double d, int atStart, NUX_SPLINE **out)
{
    double t0, t1;
    if (!spline || !out || !nuxiext_domain(spline, &t0, &t1))
        return -1;
    *out = nullptr;
    double P[4] = {0, 0, 0, 0}, T[4] = {0, 0, 0, 0}, K[4] = {0, 0, 0, 0};
    if (nux_eval1_0tk(atStart ? t0 : t1, spline, atStart ? 1 : -1, P, T, K) < 0)
        return -1;
    // K is used as the curvature vector: its length k is the inverse of the radius, and it points
    // from P towards the centre of the osculating circle.
    const double k = nuxiext_norm(K);
    double dtol = 1e-6;
    NUXI_getDistanceTolerance(&dtol);
    NUX_SPLINE *piece = nullptr;
    // An almost straight end gets the linear piece, since the divisions by k and k * k below would
    // blow up. With a tolerance of 1e-6, this applies to radii of a million units or more.
    if (k <= dtol) {
        piece = nuxiext_line(P, T, d, atStart != 0, t0, t1, spline->dim);
    } else {
        // A full turn, allowing for the rounding of the curvature.
        if (k * d >= nuxiext_two_pi * (1.0 - 1e-12))
            return atStart ? -6 : -8;
        // The arc length d turns the tangent by k * d; going backwards from the start makes the
        // angle negative. With k = 0.5 and d = 2 the radius is 2 and the angle is 1 radian.
        const double th = atStart ? -k * d : k * d;
        double Tp[3], Kp[3], M[3], Q[3];
        for (int i = 0; i < 3; ++i) {
            // Kp is the vector from P to the centre, of length 1 / k. Tp is the unit tangent
            // scaled to the same radius, so the two span the circle's plane.
            Kp[i] = K[i] / (k * k);
            Tp[i] = T[i] / k;
        }
        for (int i = 0; i < 3; ++i) {
            // A point at angle th is P + sin(th) Tp + (1 - cos(th)) Kp, which gives P itself at th
            // = 0. M lies at half the angle and Q at the full one, so M is the arc's midpoint and
            // tells the three-point construction which way round to go.
            M[i] = P[i] + std::sin(th / 2) * Tp[i] + (1 - std::cos(th / 2)) * Kp[i];
            Q[i] = P[i] + std::sin(th) * Tp[i] + (1 - std::cos(th)) * Kp[i];
        }
        int err = 0;
        // The point order follows the increasing parameter: at the start the arc runs from Q into
        // P, at the end from P out to Q.
        piece = atStart ? nux_bs_carc_3pt(Q, M, P, spline->dim, &err) : nux_bs_carc_3pt(P, M, Q, spline->dim, &err);
        if (piece)
            nux_bs_chv_ln(piece, atStart ? t0 - d : t1, atStart ? t0 : t1 + d);
    }
    if (!piece)
        return -2;
    *out = piece;
    return 0;
}

int NUXI_extendCurveExtrapolate(NUX_SPLINE *spline, double d, int atStart, NUX_SPLINE **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    // The interface's check goes off for this call only.
    const int was = Nux_get_check_status();
    Nux_disable_check();
    void *piece = nullptr;
    // The kernel call numbers the ends the other way round from atStart: 0 is the start and 1 the
    // end.
    const int r = Nux_extend_crv_cubic(spline, d, atStart ? 0 : 1, &piece);
    // The check is restored before the result is looked at, so the failure return below also
    // leaves it as it was found. It is not switched on if it was off before.
    if (was)
        Nux_enable_check();
    if (r != 0 || !piece)
        return -1;
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(piece);
    // The links are cleared so that the piece is handed over as a single spline, not as a member
    // of a list.
    bs->next = bs->prev = nullptr;
    *out = bs;
    return 0;
}

int NUXI_extendCurveByDistance(NUX_SPLINE *spline, int type, double d, int atStart, int join, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    // Written as a negated comparison so that a NaN distance is refused along with zero, negative
    // and tiny ones.
    if (!(d > NUX_tol_knot))
        return -1;
    if (!spline || !out || !nuxiext_form_ok(spline))
        return -2;
    NUX_SPLINE *piece = nullptr;
    if (type == 0)
        NUXI_extendCurveLinear(spline, d, atStart, &piece);
    else if (type == 1)
        NUXI_extendCurveCircular(spline, d, atStart, &piece);
    else if (type == 2)
        NUXI_extendCurveExtrapolate(spline, d, atStart, &piece);
    // Success is judged by the piece and not by the return codes of the three entries. An unknown
    // type leaves piece null and so ends here as well.
    if (!piece)
        return -3;
    if (!join) {
        *out = piece;
        return 0;
    }
    NUX_SPLINE *res = nullptr;
    // The part with the lower parameters goes first, so the joined curve keeps the spline's
    // direction. The join delivers a separate result, and the piece is deleted whether or not it
    // succeeded.
    if (atStart)
        NUXI_joinCurves(piece, spline, 1, 0, &res);
    else
        NUXI_joinCurves(spline, piece, 1, 0, &res);
    nux_delete(&piece);
    *out = res;
    return res ? 0 : -3;
}

int NUXI_extendCurveToPoint(NUX_SPLINE *spline, double *point, int atStart, int keepWhole, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!spline || !point || !out || !nuxiext_form_ok(spline))
        return -1;
    double t0, t1;
    if (!nuxiext_domain(spline, &t0, &t1))
        return -2;
    double E[4] = {0, 0, 0, 0};
    nux_set_pt_soe_bs(spline, atStart ? 0 : 1, E);
    double dtol = 1e-6;
    NUXI_getDistanceTolerance(&dtol);
    if (nux_q_dist(E, point, dtol, spline->dim))
        return -3;
    // The extension alters the spline it is given, so it is applied to a copy, which also becomes
    // the result when keepWhole is set.
    NUX_SPLINE *cp = nux_bs_copy(spline, nullptr, nullptr);
    if (!cp || !nux_bs_xtd_to_pt(cp, point, atStart ? 0 : 1)) {
        if (cp)
            nux_delete(&cp);
        return -2;
    }
    if (keepWhole) {
        *out = cp;
        return 0;
    }
    // The new piece alone: what lies beyond the old end.
    const double cut = atStart ? t0 : t1;
    // The division hands back the part before the cut while cp keeps the part after it. The new
    // piece is therefore front when extending at the start and cp when extending at the end. A
    // null front or one equal to cp means no split took place, and the call fails with -2.
    NUX_SPLINE *front = nux_bs_div(cp, cut);
    if (atStart) {
        if (front && front != cp) {
            nux_delete(&cp);
            *out = front;
            return 0;
        }
    } else if (front && front != cp) {
        nux_delete(&front);
        *out = cp;
        return 0;
    }
    nux_delete(&cp);
    return -2;
}

int NUXI_extendCurveToObject(NUX_SPLINE *spline, void *target, int type, int atStart, int join, double *direction,
                             NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!spline || !out || !nuxiext_form_ok(spline))
        return -1;
    if (!target)
        return -2;
    // The extension is made long enough to span both boxes and is then cut back at the target.
    const double d = nuxiext_reach(spline, target);
    NUX_SPLINE *ext = nullptr;
    if (NUXI_extendCurveByDistance(spline, type, d, atStart, join, &ext) != 0 || !ext)
        return -2;
    // atStart serves as the end flag: after extending backwards, the part from the cut to the end
    // is kept, and otherwise the part from the start to the cut.
    int r = NUXI_trimCurveToObject(ext, target, atStart, out);
    // A spline target may be missed in space. If a direction is given, the target is swept along
    // it into a surface and the trim is repeated against that. The sweep needs a 3D target; if it
    // fails, the first trim's failure stands and gives -4.
    if ((r != 0 || !*out) && direction && nux_id_object(target) == NUX_SPLINE_ID) {
        NUX_SURFACE *wall = nullptr;
        if (NUXI_extrudeCurve(static_cast<NUX_SPLINE *>(target), direction, d, &wall) == 0 && wall) {
            r = NUXI_trimCurveToObject(ext, wall, atStart, out);
            nux_delete(&wall);
        }
    }
    nux_delete(&ext);
    return (r != 0 || !*out) ? -4 : 0;
}

int NUXI_extendCoSToBoundary(NUX_SPLINE *uvCurve, void *surfaceOrFace, int type, int atStart, int join,
                             NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!uvCurve || !surfaceOrFace || !out || !nuxiext_form_ok(uvCurve))
        return -1;
    NUX_FACE *face = nullptr, *ownFace = nullptr;
    const int id = nux_id_object(surfaceOrFace);
    if (id == NUX_SURFACE_ID) {
        // The face takes its surface over: it gets a copy.
        void *cp = nux_copy(surfaceOrFace);
        ownFace = cp ? nux_face_srf(cp) : nullptr;
        if (!ownFace) {
            if (cp)
                nux_delete(&cp);
            return -1;
        }
        face = ownFace;
    } else if (id == NUX_FACE_ID) {
        // A face passed in is only borrowed. ownFace stays null in that case, so the cleanup below
        // deletes nothing of the caller's.
        face = static_cast<NUX_FACE *>(surfaceOrFace);
    }
    NUX_SURFACE *srf = face ? static_cast<NUX_SURFACE *>(face->srf) : nullptr;
    double t[2];
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID || !nuxiext_domain(uvCurve, &t[0], &t[1])) {
        if (ownFace)
            nux_delete(&ownFace);
        return -1;
    }
    // The model-space ends and unit tangents pin the push-forward.
    double P[2][4] = {}, T[2][4] = {};
    bool ends = true;
    for (int k = 0; k < 2 && ends; ++k) {
        double uv[4] = {}, duv[4] = {}, Su[4] = {}, Sv[4] = {};
        // Chain rule: the space tangent is u' Su + v' Sv. For a curve running along u with duv =
        // (1, 0), this is simply Su.
        ends = nux_eval1_1(t[k], uvCurve, uv, duv) >= 0 && nux_eval2_1(uv[0], uv[1], srf, P[k], Su, Sv) >= 0;
        for (int c = 0; c < 3; ++c)
            T[k][c] = duv[0] * Su[c] + duv[1] * Sv[c];
        // The tangent is scaled to unit length; a zero one is left at zero to avoid dividing by
        // it.
        const double n = nuxiext_norm(T[k]);
        if (n > 0.0)
            for (int c = 0; c < 3; ++c)
                T[k][c] /= n;
    }
    double ftol = 0.0;
    NUXI_getFittingTolerance(&ftol);
    NUX_SPLINE *model = nullptr;
    if (ends)
        rma_pushforward(uvCurve, srf, t[0], P[0], T[0], t[1], P[1], T[1], ftol, 10, &model);
    // The code tracks how far the work got: -2 until an extended curve exists in space, -3 until a
    // (u, v) curve has been taken from the face, then 0.
    int r = -2;
    NUX_SPLINE *ext = nullptr;
    if (model && NUXI_extendCurveByDistance(model, type, nuxiext_reach(model, surfaceOrFace), atStart, join,
                                            &ext) == 0 && ext) {
        r = -3;
        // From here w owns ext, so deleting w releases both. Only when the wrapping fails must ext
        // be deleted by itself.
        NUX_CURVE *w = nux_crv_bs(ext);
        if (!w)
            nux_delete(&ext);
        int st = 0;
        NUX_TEDL *tedl = w ? nux_pcrv_or_crv_to_tedls(face, nullptr, w, ftol, 1, &st) : nullptr;
        // Only the first edge of the list is used. Its parameter curve belongs to the edge, so a
        // spline is copied out before the list is deleted.
        void *pe = tedl && tedl->te ? tedl->te->pedge : nullptr;
        if (pe && nux_id_object(pe) == NUX_SPLINE_ID)
            *out = nux_bs_copy(static_cast<NUX_SPLINE *>(pe), nullptr, nullptr);
        else if (pe && nux_id_object(pe) == NUX_CURVE_ID)
            *out = nux_bs_crv(static_cast<NUX_CURVE *>(pe));
        if (tedl)
            nux_db_tedl(&tedl);
        if (w)
            nux_delete(&w);
        if (*out)
            r = 0;
    }
    if (model)
        nux_delete(&model);
    if (ownFace)
        nux_delete(&ownFace);
    return r;
}

int NUXI_extractPartOfCurve(NUX_SPLINE *spline, double *pointA, double *pointB, double tA, double tB,
                            NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!spline || !out)
        return -1;
    // Equal parameters are the signal to use the points instead: passing 0 and 0 with two points
    // makes each parameter that of the closest point on the spline.
    if (tA == tB) {
        if (!pointA || !pointB)
            return -1;
        int err = 0;
        nux_cls_pt_bs(spline, pointA, &tA, &err);
        nux_cls_pt_bs(spline, pointB, &tB, &err);
        if (tA == tB)
            return -2;
    }
    const bool closed = nux_q_bs_clsd(spline) != 0;
    // On an open spline the order of the parameters does not matter, but on a closed one it picks
    // the side. On [0, 10] with tA = 8 and tB = 2, an open spline gives [2, 8], while a closed one
    // gives 8 to 10 followed by 0 to 2.
    if (!closed && tB < tA) {
        const double x = tA;
        tA = tB;
        tB = x;
    }
    double a, b;
    if (!nuxiext_domain(spline, &a, &b) || tA < a || tA > b || tB < a || tB > b)
        return -3;
    NUX_SPLINE *rest = nux_bs_copy(spline, nullptr, nullptr);
    if (!rest)
        return -3;
    NUX_SPLINE *head = nux_bs_div(rest, tA); // [a, tA]; rest keeps [tA, b]
    // Getting the input back is taken to mean that everything lies before the cut. The pointer
    // then moves to head and rest is cleared, so that one spline is never held, and deleted, under
    // two names.
    if (head == rest) {
        head = rest;
        rest = nullptr;
    }
    if (tB > tA) {
        NUX_SPLINE *piece = rest ? nux_bs_div(rest, tB) : nullptr;
        // The same case for the second cut, for instance with tB at the domain end: piece is the
        // whole of rest, which must not be deleted below.
        if (piece == rest) {
            rest = nullptr;
        }
        if (rest)
            nux_delete(&rest);
        if (head)
            nux_delete(&head);
        *out = piece;
        return piece ? 0 : -3;
    }
    // Closed, tB < tA: from tA over the closing point to tB.
    NUX_SPLINE *start = head ? nux_bs_div(head, tB) : nullptr; // [a, tB]; head keeps [tB, tA]
    if (start == head)
        head = nullptr;
    if (head)
        nux_delete(&head);
    if (rest && start) {
        // The pieces were cut from a closed spline, so their form is set anew before they are
        // joined. Passing rest first makes the result run from tA through the closing point to tB.
        nux_set_form_bs(rest);
        nux_set_form_bs(start);
        NUX_SPLINE *j = nullptr;
        NUXI_joinCurves(rest, start, 1, 0, &j);
        nux_delete(&rest);
        nux_delete(&start);
        *out = j;
    } else {
        *out = rest ? rest : start;
    }
    return *out ? 0 : -3;
}

NUX_SPLINE *NUXI_curveSubCopy(int spans, NUX_SPLINE *spline)
{
    if (!spline || spans < 1 || !spline->node)
        return nullptr;
    // The copy begins at the spline's current node, not at its domain start, so the caller chooses
    // the first span by setting spline->node.
    const int m = spline->m;
    NUX_SPLINE *bs = nux_bld_bs(spline->dim, nullptr, nullptr, 0, m, spans, spline->rat, 0);
    if (!bs || !bs->node0)
        return bs;
    // Both lists are wound back by up to m - 1 nodes, to take in the knots and control points that
    // lead into the first span.
    NUX_CNODE *src = spline->node;
    for (int i = 0; i < m - 1 && src && src->prev; ++i)
        src = src->prev;
    NUX_CNODE *dst = bs->node0;
    for (int i = 0; i < m - 1 && dst && dst->prev; ++i)
        dst = dst->prev;
    // A rational spline carries its weight as one more coordinate per control point.
    const int k = spline->dim + (spline->rat ? 1 : 0);
    NUX_CNODE *prevSrc = nullptr;
    // There are spans + 1 nodes bounding the spans and m - 1 more on each side, together spans +
    // 2m - 1. For m = 4 and two spans that is 9.
    for (int i = 0; i < spans + 2 * m - 1 && src && dst; ++i) {
        if (dst->Pw && src->Pw)
            for (int c = 0; c < k; ++c)
                dst->Pw[c] = src->Pw[c];
        if (src->t) {
            // Nodes of a multiple knot share one knot value through the same pointer, and the copy
            // must reproduce that sharing. A value dst already has of its own is freed before dst
            // is pointed at its predecessor's.
            if (i > 0 && prevSrc && src->t == prevSrc->t && dst->prev && dst->prev->t) {
                if (dst->t && dst->t != dst->prev->t)
                    nux_dal_dbl(&dst->t, 1);
                dst->t = dst->prev->t;
            } else {
                // The opposite case: the source knot is separate, so dst needs a value of its own.
                // Writing through a pointer shared with the predecessor would change that knot
                // too.
                if (!dst->t || (dst->prev && dst->t == dst->prev->t))
                    dst->t = nux_al_dbl(1);
                *dst->t = *src->t;
            }
        }
        prevSrc = src;
        src = src->next;
        dst = dst->next;
    }
    // Knots and control points were written directly into the nodes, so the spline has to be told
    // that they changed.
    nux_bs_changed(bs, NUX_CHG_NODES);
    return bs;
}

int NUXI_extrudeCurve(NUX_SPLINE *spline, double *direction, double length, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!spline || !direction || !out)
        return -1;
    if (spline->dim != 3)
        return -2;
    // Only the size of the length is tested, so a negative length is accepted and passed on with
    // its sign.
    if (std::fabs(length) <= NUX_tol_dist)
        return -3;
    if (!(nuxiext_norm(direction) > 0.0))
        return -4;
    NUX_SURFACE *s = nux_srf_extr_bs(spline, direction, length, 0.0, 1.0);
    if (!s)
        return -5;
    *out = s;
    return 0;
}

int NUXI_trimCurveToObject(NUX_SPLINE *spline, void *object, int endFlag, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!spline || !object || !out)
        return -1;
    std::vector<double> ts;
    if (!nuxiext_cuts(spline, object, ts) || ts.empty())
        return -1;
    double a, b;
    if (!nuxiext_domain(spline, &a, &b))
        return -1;
    double t;
    // The cuts come in curve order, so the last one serves the end part and the first one the
    // start part. A cut exactly on the domain end concerned is skipped, as it would leave nothing.
    // On [0, 10] with cuts 0, 4 and 10, both settings choose 4 and give [4, 10] or [0, 4].
    if (endFlag) {
        size_t i = ts.size() - 1;
        if (ts[i] == b) {
            if (i == 0)
                return -2;
            --i;
        }
        t = ts[i];
    } else {
        size_t i = 0;
        if (ts[0] == a) {
            if (ts.size() < 2)
                return -2;
            i = 1;
        }
        t = ts[i];
    }
    // Both ends are cut from a copy: the caller's spline never changes.
    NUX_SPLINE *cp = nux_bs_copy(spline, nullptr, nullptr);
    if (!cp)
        return -2;
    NUX_SPLINE *front = nux_bs_div(cp, t);
    if (endFlag) {
        // Here the whole curve lies before the cut, so no end part is left. A null front is
        // accepted in this branch, since cp then still holds everything after the cut.
        if (front == cp) {
            nux_delete(&cp);
            return -2;
        }
        if (front)
            nux_delete(&front);
        *out = cp;
    } else {
        if (!front || front == cp) {
            nux_delete(&cp);
            return -2;
        }
        nux_delete(&cp);
        *out = front;
    }
    return 0;
}

} // extern "C"
