/*
 * Cuts faces along curves by turning the curves into a ring of trimming-edge data and passing it
 * to nux_f_split_tedl_t. FspCut does this for nux_f_split_t: it owns copies of the curves, divides
 * them at corners and gathers the pieces in curve order. The list functions project their curves
 * into pairs, nux_f_split_2crvl puts the face in a ring of its own, and nux_flist_split cuts the
 * faces of that ring in turn. The remaining functions find a closed curve's orientation by
 * splitting a helper plane, turn a seam away from a curve, and match a face to a curve.
 */
#include "NurbsKernel/C/faceops/nux_fsplitc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/faceops/nux_crvtedl.h"
#include "NurbsKernel/C/faceops/nux_fsptedl.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

namespace {

// cos 5 degrees: a sharper turn at a knot is a corner.
const double kFspCornerCos = std::cos(0.08726646259971647);

// Accepts the address of a null curve, so the error paths can release a pair of which just one
// curve exists.
void fsp_del(NUX_CURVE** c)
{
    if (c && *c)
        nux_delete(c);
}

NUX_CURVE* fsp_copy(NUX_CURVE* c)
{
    return c ? nux_crv_copy(c, nullptr) : nullptr;
}

// Ring b joined behind ring a.
NUX_TEDL* fsp_splice(NUX_TEDL* a, NUX_TEDL* b)
{
    // A null pointer stands for the empty ring, so the first piece spliced onto an empty list
    // simply becomes the list.
    if (!a)
        return b;
    if (!b)
        return a;
    // Both tails are read before a link changes, because a->prev and b->prev are overwritten
    // below. Rings a1, a2 and b1 become a1, a2, b1 and back to a1; a single record works too,
    // being its own tail.
    NUX_TEDL *at = a->prev, *bt = b->prev;
    at->next = b;
    b->prev = at;
    bt->next = a;
    a->prev = bt;
    return a;
}

// The unit tangent of the 3D curve, or of the parameter curve mapped into
// space through srf, from the left (side -1) or the right at t. The
// evaluator's answer: 0 smooth there, 1 one-sided, negative failed.
int fsp_tangent(NUX_CURVE* c, bool planar, NUX_SURFACE* srf, double t, int side, double* T)
{
    double D[4] = {0, 0, 0, 0};
    // The side matters at a knot, where the left and the right derivative can differ; fsp_corner
    // asks for both and compares them.
    const int r = side < 0 ? nux_evalb1_t(t, c, D) : nux_eval1_t(t, c, D);
    if (r < 0)
        return r;
    // A parameter-plane tangent says nothing about the angle in space, so it is carried over by
    // the chain rule: u' times Su plus v' times Sv.
    if (planar) {
        double uv[4] = {0, 0, 0, 0}, S[3], Su[3], Sv[3];
        if (nux_eval1_0(t, c, uv) < 0 || nux_eval_srf_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
            return -1;
        const double X[3] = {Su[0] * D[0] + Sv[0] * D[1], Su[1] * D[0] + Sv[1] * D[1],
                             Su[2] * D[0] + Sv[2] * D[1]};
        // Su and Sv have no fixed length, so the mapped vector must be made unit before its dot
        // product can be read as a cosine. A vector too short for that counts as a failed
        // evaluation.
        if (nux_V_unit_eps(X, T, 3, NUX_tol_mach10) != 1)
            return -1;
        // The evaluator's code for the parameter curve is passed on, so a smooth parameter curve
        // is reported smooth without regard to the surface.
        return r;
    }
    for (int i = 0; i < 3; ++i)
        T[i] = D[i];
    return r;
}

// The first knot where the curve turns by more than 5 degrees (a failed
// evaluation counts); false when there is none.
bool fsp_corner(NUX_CURVE* c, bool planar, NUX_SURFACE* srf, double* at)
{
    NUX_SPLINE* bs = c->bs0;
    // Walks the splines of the curve in order and tests the end knot of each one but the last,
    // since two neighbouring splines may meet at an angle. The curve's own start is not tested.
    for (int k = 0; bs && k < c->nbs; ++k, bs = bs->next) {
        const bool last = k + 1 == c->nbs;
        double prev = *bs->node0->t;
        for (NUX_CNODE* nd = bs->node0->next; nd && nd->t; nd = nd->next) {
            const double t = *nd->t;
            const bool end = nd == bs->noden;
            // A repeated knot is tested once: of the values 1, 1 the second is not greater than
            // prev. The closing node of the last spline is left out, as nothing follows it to turn
            // towards.
            if (t > prev && !(end && last)) {
                double L[3], R[3];
                const int a = fsp_tangent(c, planar, srf, t, -1, L), b = fsp_tangent(c, planar, srf, t, 1, R);
                // The angle is looked at when at least one side reports a one-sided tangent. The
                // limit is about 0.9962: a turn of 3 degrees gives 0.9986 and passes, a right
                // angle gives 0 and is a corner.
                if (a < 0 || b < 0 ||
                    ((a == 1 || b == 1) && L[0] * R[0] + L[1] * R[1] + L[2] * R[2] < kFspCornerCos)) {
                    *at = t;
                    return true;
                }
            }
            prev = t;
            if (end)
                break;
        }
    }
    return false;
}

// c cut at t: *before the part up to t over [start, t], c itself the rest
// over [t, end]. False for a failed or an end division.
bool fsp_divide(NUX_CURVE* c, double t, NUX_CURVE** before)
{
    // The domain has to be read before the cut, because nux_divide1 leaves c as the part after t.
    double d[2];
    if (nux_domain(c, d) != 0)
        return false;
    void* b = nux_divide1(c, t);
    // A result that is null or c itself means that no division took place; *before then stays as
    // the caller set it.
    if (!b || b == c)
        return false;
    *before = static_cast<NUX_CURVE*>(b);
    // Both parts get back their share of the old parameter range. A curve over [0, 10] cut at 4
    // ends as [0, 4] and [4, 10], so later knots keep their values.
    nux_crv_chv_ln(*before, d[0], t);
    nux_crv_chv_ln(c, t, d[1]);
    return true;
}

// Turns one curve, or a matching space and parameter curve, into trimming-edge data for F. The
// list grows over several calls of run and belongs to whoever made the record, who must free it.
struct FspCut {
    NUX_FACE* F;
    double tol;
    int project;
    // Shared with the caller and with the recursive calls. The first nonzero value stops further
    // cutting, so it has to be zero before run is called.
    int* status;
    NUX_TEDL* list = nullptr;

    // Takes the curves over. Pieces between corners go to the list.
    void run(NUX_CURVE* C, NUX_CURVE* P)
    {
        NUX_SURFACE* srf = static_cast<NUX_SURFACE*>(F->srf);
        // The parameter curve may come with extra coordinates; they are dropped one at a time
        // until u and v remain.
        while (P && P->dim > 2)
            nux_crv_dim_down(P, P->dim - 1);
        double t = 0.0;
        // When both curves are given the space curve decides where the corners are; the parameter
        // curve is judged, through the surface, when it stands alone.
        const bool corner = C ? fsp_corner(C, false, srf, &t) : fsp_corner(P, true, srf, &t);
        if (!corner) {
            // A local status is used so that a value already in *status is not overwritten by this
            // piece.
            int st = 0;
            NUX_TEDL* r = nux_pcrv_or_crv_to_tedls(F, P, C, tol, project, &st);
            if (st && !*status)
                *status = st;
            list = fsp_splice(list, r);
            fsp_del(&C);
            fsp_del(&P);
            return;
        }
        // The two curves need not share a parametrisation, so t belongs to C alone. The corner
        // point is taken to the surface for its uv, and the nearest parameter on P to that uv is
        // where P is cut.
        double t2 = t;
        if (P && C) {
            double X[4], uv[3] = {0, 0, 0};
            if (nux_eval1_0(t, C, X) < 0 || rma_clspt_srf(srf, X, 0, uv) < 0 ||
                rma_clspt_crv(P, uv, 20, &t2) != 0) {
                *status = 1;
                fsp_del(&C);
                fsp_del(&P);
                return;
            }
        }
        NUX_CURVE *P1 = nullptr, *C1 = nullptr;
        // Both curves must be cut or neither piece is usable. P goes first, so if C then fails P1
        // already exists and is released along with the rest.
        if ((P && !fsp_divide(P, t2, &P1)) || (C && !fsp_divide(C, t, &C1))) {
            *status = 1;
            fsp_del(&P1);
            fsp_del(&C1);
            fsp_del(&C);
            fsp_del(&P);
            return;
        }
        // The part before the corner is handled first, which keeps the list in curve order.
        // Corners at 2 and 5 on [0, 10] give [0, 2], then [2, 5], then [5, 10].
        run(C1, P1);
        // The first call has consumed C1 and P1 even if it failed; the rest of the two curves is
        // still owned here.
        if (*status) {
            fsp_del(&C);
            fsp_del(&P);
            return;
        }
        run(C, P);
    }
};

// Spline k of c as a curve of its own.
NUX_CURVE* fsp_spline(NUX_CURVE* c, int k)
{
    NUX_SPLINE* bs = c->bs0;
    for (int i = 0; i < k && bs; ++i)
        bs = bs->next;
    // The spline is copied before it is wrapped as a curve, so c keeps its own. An index past the
    // last spline gives null.
    return bs ? nux_crv_bs(static_cast<NUX_SPLINE*>(nux_copy(bs))) : nullptr;
}

// The least u over the outer loop's pedges (sampled); false without one.
bool fsp_loop_umin(NUX_FACE* f, double* u)
{
    NUX_TEDGE* te0 = f && f->ob ? f->ob->te0 : nullptr;
    bool any = false;
    for (NUX_TEDGE* te = te0; te;) {
        double d[2];
        // Nine points per pedge are looked at, both ends included: over [0, 4] they lie at 0, 0.5,
        // 1 and so on up to 4. A minimum between two samples is missed by a little, which is
        // enough for comparing two loops.
        if (te->pedge && nux_domain(te->pedge, d) == 0)
            for (int i = 0; i <= 8; ++i) {
                double uv[4];
                if (nux_eval1_0(d[0] + (d[1] - d[0]) * i / 8.0, te->pedge, uv) >= 0 && (!any || uv[0] < *u)) {
                    *u = uv[0];
                    any = true;
                }
            }
        // The loop is a ring, so coming back to te0 ends the walk.
        te = te->next == te0 ? nullptr : te->next;
    }
    return any;
}

// A curve list projected onto F's surface (3D or parameter-plane curves)
// and the pairs cut into F.
int fsp_split_list(NUX_FACE* F, NUX_CRVS_LIST* curves, double tol, int project, bool space, int* nnew,
                   int* status)
{
    int dn = 0, dst = 0;
    // Callers may pass null for results they do not want; the locals take their place so that the
    // code below can write without tests.
    nnew = nnew ? nnew : &dn;
    status = status ? status : &dst;
    *nnew = *status = 0;
    if (!F || !curves)
        return -1;
    NUX_SURFACE* srf = static_cast<NUX_SURFACE*>(F->srf);
    NUX_2CRVL* pairs = nullptr;
    const int r = space ? nux_3d_crvlist_and_srf_to_2crvl(curves, srf, project, tol, &pairs)
                        : nux_2d_crvlist_and_srf_to_2crvl(curves, srf, tol, &pairs);
    if (r) {
        *status = r;
        // The projection may have left pairs behind when it failed, so they are released on this
        // path as well.
        nux_db_2crvl(&pairs, 1);
        return -2;
    }
    if (!pairs)
        return -1;
    // The pairs are read by the split but not taken over, so they are freed afterwards whatever
    // the result.
    const int out = nux_f_split_2crvl(F, pairs, tol, nnew, status);
    nux_db_2crvl(&pairs, 1);
    return out;
}

} // namespace

extern "C" {

int nux_f_split_t(NUX_FACE* F, void* crv, void* pcrv, int trim, double tol, int project, int* nnew,
                  int* nslit, int* status)
{
    int dn = 0, ds = 0, dst = 0;
    nnew = nnew ? nnew : &dn;
    nslit = nslit ? nslit : &ds;
    status = status ? status : &dst;
    *nnew = *nslit = *status = 0;
    NUX_CURVE *C = static_cast<NUX_CURVE*>(crv), *P = static_cast<NUX_CURVE*>(pcrv);
    if (!F || !F->srf || (!C && !P))
        return -1;
    FspCut cut{F, tol, project, status};
    // Form -1 marks a curve whose splines do not join up. Taking it as one piece would bridge the
    // gaps, so its splines are run separately.
    const bool by_spline = (C && nux_get_form_crv(C) == -1) || (P && nux_get_form_crv(P) == -1);
    if (by_spline) {
        // Splines are paired by index, so unequal counts leave some of them without a partner.
        if (C && P && C->nbs != P->nbs)
            return -1;
        const int n = C ? C->nbs : P->nbs;
        for (int k = 0; k < n && !*status; ++k)
            cut.run(C ? fsp_spline(C, k) : nullptr, P ? fsp_spline(P, k) : nullptr);
    } else {
        // run cuts and deletes what it is given, hence the copies; the caller's curves stay as
        // they were.
        cut.run(fsp_copy(C), fsp_copy(P));
    }
    if (!cut.list)
        return -1;
    // The whole ring goes to the split in one call, not piece by piece. The split does not take
    // the ring over; it is freed right after.
    const int r = nux_f_split_tedl_t(F, tol, cut.list, trim, nnew, nslit, status);
    nux_db_tedl(&cut.list);
    return r;
}

int nux_f_split(NUX_FACE* F, void* crv, void* pcrv, double tol, int project, int* nnew, int* nslit, int* status)
{
    return nux_f_split_t(F, crv, pcrv, 1, tol, project, nnew, nslit, status);
}

int nux_flist_split(NUX_FACE* F, NUX_CURVE* crv, NUX_CURVE* pcrv, double tol, int project, int* nnew,
                    int* nslit, int* status)
{
    int dn = 0, ds = 0, dst = 0;
    nnew = nnew ? nnew : &dn;
    nslit = nslit ? nslit : &ds;
    status = status ? status : &dst;
    *nnew = *nslit = *status = 0;
    if (!F)
        return -1;
    // The faces as they are now: the pieces made join the ring behind them.
    std::vector<NUX_FACE*> faces;
    for (NUX_FACE* f = F; f;) {
        faces.push_back(f);
        f = f->next == F ? nullptr : f->next;
    }
    // nux_f_split_t sets its counters to zero on entry, so each face is counted in locals and then
    // added. Its -1 for an uncut face is ignored, since a curve may well miss some of the faces.
    for (NUX_FACE* f : faces) {
        int n = 0, s = 0;
        nux_f_split_t(f, crv, pcrv, 0, tol, project, &n, &s, status);
        // Faces cut before the failing one stay cut, and the two totals cover just those.
        if (*status)
            return -2;
        *nnew += n;
        *nslit += s;
    }
    // A cut that gives slits but no new face returns 0, which differs from the -1 for no change.
    return *nnew || *nslit ? *nnew : -1;
}

int nux_f_split_2crvl(NUX_FACE* F, NUX_2CRVL* pairs, double tol, int* nnew, int* status)
{
    int dn = 0, dst = 0;
    nnew = nnew ? nnew : &dn;
    status = status ? status : &dst;
    *nnew = *status = 0;
    if (!F || !pairs)
        return -1;
    // F alone in its ring while the pairs cut it and its pieces.
    NUX_FACE *before = F->prev != F ? F->prev : nullptr, *after = F->next != F ? F->next : nullptr;
    // before and after are both null or both set, because F stands alone or has neighbours on both
    // sides. With two faces they are the same face, which the two assignments then close into a
    // ring of one.
    if (before) {
        before->next = after;
        after->prev = before;
        F->next = F->prev = F;
    }
    int slits = 0;
    for (NUX_2CRVL* p = pairs; p && !*status;) {
        int n = 0, s = 0;
        // Pieces made by earlier pairs sit in F's ring by now, so a later pair cuts them too.
        nux_flist_split(F, p->crv, p->pcrv, tol, 1, &n, &s, status);
        *nnew += n;
        slits += s;
        p = p->next == pairs ? nullptr : p->next;
    }
    // The shell's ring must be closed again before the status is looked at, or a failure would
    // leave F and its pieces cut off from it. With neighbours A and B and pieces n1 and n2 the
    // order becomes A, F, n1, n2, B.
    if (before) {
        NUX_FACE* last = F->prev;
        before->next = F;
        F->prev = before;
        last->next = after;
        after->prev = last;
    }
    if (*status)
        return -2;
    return *nnew || slits ? *nnew : -1;
}

int nux_f_split_3dcrvl(NUX_FACE* F, NUX_CRVS_LIST* curves, double tol, int project, int* nnew, int* status)
{
    return fsp_split_list(F, curves, tol, project, true, nnew, status);
}

int nux_f_split_2dcrvl(NUX_FACE* F, NUX_CRVS_LIST* curves, double tol, int* nnew, int* status)
{
    // The project value has no effect here, as the parameter-plane branch does not pass it on.
    return fsp_split_list(F, curves, tol, 1, false, nnew, status);
}

int nux_f_2Dsplit(NUX_FACE* F, NUX_CURVE* pcrv, int trim, double tol, int* nnew, int* nslit, int* status)
{
    int dn = 0, ds = 0, dst = 0;
    nnew = nnew ? nnew : &dn;
    nslit = nslit ? nslit : &ds;
    status = status ? status : &dst;
    *nnew = *nslit = *status = 0;
    if (!F || !pcrv)
        return -1;
    int fail = 0;
    // The curve goes to the converter whole, without the corner search of FspCut and without a
    // copy being made here.
    NUX_TEDL* list = nux_pcrv_to_2Dtedls(F, pcrv, tol, &fail);
    if (!list)
        return -1;
    const int r = nux_f_split_tedl_t(F, tol, list, trim, nnew, nslit, status);
    nux_db_tedl(&list);
    return r;
}

// Splits a plane around the curve along the curve itself and sees which of the two faces lies
// outside.
int nux_crv_pt_and_ori(NUX_CURVE* crv, double* pt)
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (!crv || !pt || crv->dim < 2 || crv->dim > 3 || nux_box_get(crv, lo, hi) != 0)
        return 2;
    // The margin is half the longer side. A curve with the box (0, 0) to (4, 2) gets a = 2 and a
    // frame from (-2, -2) to (6, 4), so the curve stays clear of the frame's border.
    const double w = hi[0] - lo[0], h = hi[1] - lo[1], a = 0.5 * std::max(w, h);
    pt[0] = 0.5 * (lo[0] + hi[0]);
    pt[1] = 0.5 * (lo[1] + hi[1]);
    // A box without width or height encloses no area and so has no orientation. Written as a
    // negation, the test also turns away a NaN. pt already holds the box centre here and keeps it
    // on failure.
    if (!(std::min(w, h) > 0.0))
        return 2;
    // A frame around the curve with (u, v) = (x, y), cut along the curve:
    // the first face keeps the side on the curve's left.
    const double P0[3] = {lo[0] - a, lo[1] - a, 0}, P1[3] = {hi[0] + a, lo[1] - a, 0},
                 P2[3] = {lo[0] - a, hi[1] + a, 0};
    NUX_SURFACE* pl = nux_srf_pln(P0, P1, P2);
    if (!pl)
        return 2;
    // With the parameters set to the x and y ranges, the curve's first two coordinates serve
    // directly as its parameter curve, and a uv found later is a point in the plane.
    nux_srf_chv_lnu(pl, lo[0] - a, hi[0] + a);
    nux_srf_chv_lnv(pl, lo[1] - a, hi[1] + a);
    NUX_FACE* F = nux_face_srf(pl);
    if (!F) {
        nux_delete(&pl);
        return 2;
    }
    // The split wants a space curve and a parameter curve, so one copy is raised to three
    // coordinates with z = 0 if needed and the other lowered to two.
    NUX_CURVE *c3 = nux_crv_copy(crv, nullptr), *c2 = nux_crv_copy(crv, nullptr);
    while (c2 && c2->dim > 2)
        nux_crv_dim_down(c2, c2->dim - 1);
    while (c3 && c3->dim < 3)
        nux_crv_dim_up(c3, 0.0);
    int nnew = 0, nslit = 0, st = 0;
    const int r = nux_f_split_t(F, c3, c2, 1, std::min(w, h) / 1000.0, 1, &nnew, &nslit, &st);
    fsp_del(&c3);
    fsp_del(&c2);
    int ori = 2;
    // Exactly one new face is expected from a closed curve inside the frame; another outcome
    // leaves the answer at 2.
    if (r == 1 && nnew == 1 && F->next != F) {
        double f0 = 0.0, n0 = 0.0;
        if (fsp_loop_umin(F, &f0) && fsp_loop_umin(F->next, &n0)) {
            // The outside face reaches the frame's left border. In the example a counter-clockwise
            // curve leaves F inside with its least u near 0 while the new face has -2, so o is 1;
            // a clockwise one swaps the two.
            const int o = n0 <= f0 ? 1 : 0;
            const double least = (o ? std::max(w, h) : std::min(w, h)) / 5.0;
            double u = pt[0], v = pt[1];
            int doubt = 0;
            // The search starts from the box centre, and both pt and the orientation are set just
            // when it succeeds.
            if (nux_uv_f_act(F, &u, &v, least * least, &doubt) == 1) {
                pt[0] = u;
                pt[1] = v;
                ori = o;
            }
        }
    }
    // The frame and its pieces go.
    while (F) {
        // The next face is remembered and F taken out of the ring first, so the faces still to be
        // deleted never point to a freed one.
        NUX_FACE* n = F->next != F ? F->next : nullptr;
        if (n) {
            F->prev->next = F->next;
            F->next->prev = F->prev;
            F->next = F->prev = F;
        }
        nux_delete(&F);
        F = n;
    }
    return ori;
}

int nux_srf_check_seam(NUX_SURFACE* srf, int dir, NUX_CURVE* crv, double tol)
{
    if (!srf || !crv)
        return 0;
    NUX_CURVE* side = nux_crv_srf_e(srf, dir == 0 ? 3 : 0);
    if (!side)
        return 0;
    NUX_XCC_HEADER* h = nux_bld_ccxh_eps(crv, side, tol, nullptr);
    int found = 0;
    if (h) {
        int st = 0;
        nux_x_crv_crv_eps(h, &st);
        for (NUX_CCXD_EPS* x = h->ccxd0; x;) {
            // Being near is not enough: the crossing must also be marked as a mutual one, from the
            // curve to the side and back.
            if (x->dist < tol && x->md_A_to_B && x->md_B_to_A)
                found = 1;
            x = x->next == h->ccxd0 ? nullptr : x->next;
        }
        nux_db_ccxh_eps(&h);
    }
    fsp_del(&side);
    return found;
}

int nux_srf_shift_seam(NUX_SURFACE* srf, NUX_CURVE* crv, double tol)
{
    if (!srf || !crv || (srf->formu == 0 && srf->formv == 0))
        return 0;
    // A direction that is not closed has no seam, so its side is not tested.
    const bool on_u = srf->formu != 0 && nux_srf_check_seam(srf, 0, crv, tol);
    const bool on_v = srf->formv != 0 && nux_srf_check_seam(srf, 1, crv, tol);
    if (!on_u && !on_v)
        return 0;
    const int type = nux_get_srf_type(srf);
    if (type == 1)
        return 0;
    if (type == 5)
        return -1;
    if (type < 2 || type > 4)
        return -2;
    NUX_SRF_PRO rec{};
    if (!nux_pro_srf(srf, &rec))
        return -1;
    // The record holds different data per kind of surface, so the type must be known before one of
    // its parts is read.
    const double* A = type == 2 ? rec.pro.cyl.cen0 : type == 3 ? rec.pro.cne.cen0 : rec.pro.sph.centre;
    const double* Dax = type == 2 ? rec.pro.cyl.axis : type == 3 ? rec.pro.cne.axis : rec.pro.sph.axis;
    double D[3];
    if (nux_V_unit_eps(Dax, D, 3, NUX_tol_mach10) != 1)
        return -1;
    // The curve's mean point, reflected through the axis: where the seam
    // goes.
    double dom[2], m[3] = {0, 0, 0};
    if (nux_domain(crv, dom) != 0)
        return -1;
    // Twenty points evenly spaced in the parameter, both ends included, hence the division by 19.
    // The mean follows the parametrisation, not the arc length.
    for (int i = 0; i < 20; ++i) {
        double P[4];
        if (nux_eval1_0(dom[0] + (dom[1] - dom[0]) * i / 19.0, crv, P) < 0)
            return -1;
        for (int k = 0; k < 3; ++k)
            m[k] += P[k] / 20.0;
    }
    // dm is the mean's height along the unit axis, s the axis point at that height and mr the mean
    // mirrored through s. With the z axis through the origin, a mean of (3, 0, 5) gives s = (0, 0,
    // 5) and mr = (-3, 0, 5).
    double dm = 0.0, s[3], mr[3];
    for (int k = 0; k < 3; ++k)
        dm += (m[k] - A[k]) * D[k];
    for (int k = 0; k < 3; ++k) {
        s[k] = A[k] + dm * D[k];
        mr[k] = s[k] - (m[k] - s[k]);
    }
    const double r[3] = {mr[0] - s[0], mr[1] - s[1], mr[2] - s[2]};
    double u1[3];
    // A mean on the axis has no opposite side, so there is no direction to turn the seam to.
    if (std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) < NUX_tol_dist ||
        nux_V_unit_eps(r, u1, 3, NUX_tol_mach10) != 1)
        return -1;
    double sd[2], Q[3];
    const NUX_SNODE *n0 = srf->node0, *n1 = srf->noden;
    // One point stands for the seam: the low end of the seam's parameter and the middle of the
    // other one.
    sd[0] = on_u ? *n0->u : 0.5 * (*n0->u + *n1->u);
    sd[1] = on_u ? 0.5 * (*n0->v + *n1->v) : *n0->v;
    if (nux_eval_srf_0(sd[0], sd[1], srf, Q) < 0)
        return -1;
    // w is the axis crossed with u1. The two span the plane square to the axis, so the atan2 of
    // the seam point's parts along them is its angle from the wanted direction; its height along
    // the axis drops out.
    const double w[3] = {D[1] * u1[2] - D[2] * u1[1], D[2] * u1[0] - D[0] * u1[2],
                         D[0] * u1[1] - D[1] * u1[0]};
    const double d[3] = {Q[0] - A[0], Q[1] - A[1], Q[2] - A[2]};
    const double dw = d[0] * w[0] + d[1] * w[1] + d[2] * w[2],
                 du = d[0] * u1[0] + d[1] * u1[1] + d[2] * u1[2];
    const double Apt[3] = {A[0], A[1], A[2]};
    if (nux_rotate(srf, Apt, D, std::atan2(dw, du) * 180.0 / M_PI) != 0)
        return -1;
    // Success is judged by testing the seam again after the turn, not by the angle.
    return nux_srf_check_seam(srf, on_v ? 1 : 0, crv, tol) ? -1 : 1;
}

// Keeps the best face so far and lowers the limit to its distance, so a later face must do at
// least as well.
NUX_FACE* nux_f_match_ob_to_crv(NUX_FACE* F, NUX_CURVE* crv)
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (!F || !crv || crv->dim > 3 || nux_box_get(crv, lo, hi) != 0)
        return nullptr;
    double diag = 0.0;
    for (int i = 0; i < crv->dim; ++i)
        diag += (hi[i] - lo[i]) * (hi[i] - lo[i]);
    // The starting limit grows with the curve: a box of 3 by 4 by 0 has the diagonal 5 and allows
    // 5000. Faces farther away than that are not matched at all.
    double limit = 1000.0 * std::sqrt(diag);
    NUX_FACE* best = nullptr;
    for (NUX_FACE* f = F; f;) {
        double worst = -1.0;
        bool rejected = false;
        NUX_TEDGE* te0 = f->ob ? f->ob->te0 : nullptr;
        for (NUX_TEDGE* te = te0; te && !rejected;) {
            double P[4] = {0, 0, 0, 0}, d[2], s = 0.0, Q[4];
            // With a 3D edge its middle is measured; without one the point is the start of the
            // pedge mapped through the surface.
            void* E = nux_edge_of_te(te);
            bool ok;
            if (E) {
                ok = nux_domain(E, d) == 0 && nux_eval1_0(0.5 * (d[0] + d[1]), E, P) >= 0;
            } else {
                double uv[4];
                ok = te->pedge && nux_domain(te->pedge, d) == 0 && nux_eval1_0(d[0], te->pedge, uv) >= 0 &&
                     nux_eval_srf_0(uv[0], uv[1], static_cast<NUX_SURFACE*>(f->srf), P) >= 0;
            }
            double dist = -1.0;
            if (ok && rma_clspt_crv(crv, P, 0, &s) == 0 && nux_eval1_0(s, crv, Q) >= 0)
                dist = std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
                                 (P[2] - Q[2]) * (P[2] - Q[2]));
            if (dist > worst)
                worst = dist;
            // worst can only grow along the loop, so a face over the limit is dropped without
            // looking at its other edges.
            if (worst > limit)
                rejected = true;
            te = te->next == te0 ? nullptr : te->next;
        }
        if (!rejected) {
            // With largest distances of 8, 3 and 5 the limit falls from 8 to 3 and the third face
            // is turned away, so the second wins.
            best = f;
            limit = worst;
        }
        f = f->next == F ? nullptr : f->next;
    }
    return best;
}

} // extern "C"
