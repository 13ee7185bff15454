// Overlap segments: boundary pieces of one surface lying on the other,
// each a two-point segment with its 3D piece and curves on both surfaces,
// and the offset/offset chains of the fillet code on the base surfaces.
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssxana/nux_ssxovl.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topomap/nux_bsxbi.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Builds point and curve segments for the boundary pieces that two surfaces share, and gathers the
// fillet code's segments from its two offset surfaces. ovlseg_loops holds both cut boundaries;
// ovlseg_walk copies the pieces worth testing and offers each to a visitor, which classifies it,
// fills in a missing parameter curve and passes it to ovlseg_make. Point numbers come from a
// shared counter and are reused when a new end falls on an existing segment end. ovlseg_corners
// runs after the walk, because it leaves out meeting points that such ends already cover.
bool ovlseg_dom(NUX_CURVE *c, double *d) { return c && nux_dom_def_crv(c, d) == 0; }

// Point and unit tangent of a curve at t.
bool ovlseg_at(NUX_CURVE *c, double t, double *P, double *T)
{
    double D[4] = {0, 0, 0, 0}, Q[4] = {0, 0, 0, 0};
    if (!c || nux_eval_crv_1(t, c, Q, D) < 0)
        return false;
    // Only c->dim values are copied, two for a parameter curve and three for a 3D one, so P and T
    // need room for that many. T is normalised in the curve's own space, which makes a parameter
    // curve's direction unit length in (u, v).
    std::memcpy(P, Q, static_cast<size_t>(c->dim) * sizeof(double));
    if (T) {
        std::memcpy(T, D, static_cast<size_t>(c->dim) * sizeof(double));
        nux_V_norm(T, c->dim);
    }
    return true;
}

bool ovlseg_mid_on(NUX_CURVE *c, NUX_SURFACE *s, double x, int *err)
{
    double d[2], P[4];
    return ovlseg_dom(c, d) && ovlseg_at(c, 0.5 * (d[0] + d[1]), P, nullptr) && nux_xss_ovl_q_on(s, P, x, err);
}

// Reads the same pole bits as ssxovl_edges, low end 1 and high end 2. An edge number outside 0 to
// 3, such as -1 for a piece that is on no edge of this surface, gives 0.
int ovlseg_edge_sing(const NUX_SURFACE *s, int e)
{
    switch (e) {
    case 0: return (s->polev & 1) ? 1 : 0;
    case 1: return (s->poleu & 2) ? 1 : 0;
    case 2: return (s->polev & 2) ? 1 : 0;
    case 3: return (s->poleu & 1) ? 1 : 0;
    default: return 0;
    }
}

NUX_CURVE *ovlseg_copy(NUX_CURVE *c) { return c ? nux_crv_copy(c, nullptr) : nullptr; }

void ovlseg_del(NUX_CURVE **a, NUX_CURVE **b, NUX_CURVE **c)
{
    for (NUX_CURVE **p : {a, b, c})
        if (*p)
            nux_delete(p);
}

// The V_id of the first point-segment end within eps of P, else 0.
int ovlseg_known_vid(const NUX_XSS_HEADER *H, const double *P)
{
    auto *s0 = reinterpret_cast<const NUX_XSS_PSEG *>(H->pseg0);
    const NUX_XSS_PSEG *s = s0;
    if (s)
        do {
            // Both ends of each point segment are candidates, and the first within eps gives its
            // number. The answer 0 can mean none because the callers raise the counter before
            // using it, so numbers start at 1.
            for (const NUX_XSSD *x : {s->ssxd0, s->ssxd1})
                if (x && nux_q_dist(P, x->V, H->eps, 3))
                    return x->V_id;
            s = s->next;
        } while (s && s != s0);
    return 0;
}

bool ovlseg_near_pseg_end(const NUX_XSS_HEADER *H, const double *P) { return ovlseg_known_vid(H, P) != 0; }

// One end of an overlap or boundary segment (end 0 start, 1 end).
NUX_XSSD *ovlseg_point(NUX_XSS_HEADER *H, NUX_CURVE *crv, NUX_CURVE *pc[2], const int edge[2], int end,
                       int *counter, int ss_tan, bool sides)
{
    NUX_SURFACE *S[2] = {static_cast<NUX_SURFACE *>(H->srfA), static_cast<NUX_SURFACE *>(H->srfB)};
    double d[2];
    NUX_XSSD *x = nux_bld_xssd(nullptr);
    if (!ovlseg_dom(crv, d) || !ovlseg_at(crv, d[end], x->V, x->dV))
        return x;
    const int known = ovlseg_known_vid(H, x->V);
    // An end that meets an existing segment end takes over its number, which is what links
    // neighbouring pieces to each other. The counter moves only for a point not met before.
    x->V_id = known ? known : ++*counter;
    // Negative marks a start and positive an end, the convention nux_xood_q_join relies on.
    x->s_e_i = end ? 2 : -2;
    x->ss_tan = ss_tan;
    NUX_XSS_PTDAT *pd[2] = {&x->A, &x->B};
    for (int k = 0; k < 2; ++k) {
        double pdom[2];
        NUX_XSS_PTDAT &p = *pd[k];
        // A missing parameter curve leaves that side's data as nux_bld_xssd made it; the 3D point
        // and the other side are still filled.
        if (!ovlseg_dom(pc[k], pdom) || !ovlseg_at(pc[k], pdom[end], p.pV, p.dpV))
            continue;
        p.sing = edge[k] >= 0 ? ovlseg_edge_sing(S[k], edge[k]) : 0;
        p.udir = (edge[k] == 0 || edge[k] == 2) ? 1 : 0;
        p.vdir = (edge[k] == 1 || edge[k] == 3) ? 1 : 0;
        p.pc_on_s = edge[k] >= 0 ? 1 : 0;
        // The lookup comes first, since the node stored in the point is read from the surface
        // afterwards.
        nux_find_snode(p.pV[0], p.pV[1], S[k]);
        p.node = S[k]->node;
    }
    // This follows the loop because each call needs the parameters on both surfaces. The second
    // call swaps the roles, so each side is labelled from its own edge.
    if (sides) {
        nux_xss_ovl_sides(S[0], x->A.pV, edge[0], S[1], x->B.pV, x->dV, &x->A.lhs, &x->A.rhs);
        nux_xss_ovl_sides(S[1], x->B.pV, edge[1], S[0], x->A.pV, x->dV, &x->B.lhs, &x->B.rhs);
    }
    return x;
}

NUX_CSEG *ovlseg_make(NUX_XSS_HEADER *H, NUX_CURVE *crv, NUX_CURVE *pcrvA, NUX_CURVE *pcrvB, int edgeA, int edgeB,
                      int *counter, int ss_tan, bool sides)
{
    if (!H || !crv || !counter)
        return nullptr;
    NUX_CURVE *pc[2] = {pcrvA, pcrvB};
    const int edge[2] = {edgeA, edgeB};
    NUX_XSSD *s = ovlseg_point(H, crv, pc, edge, 0, counter, ss_tan, sides);
    NUX_XSSD *e = ovlseg_point(H, crv, pc, edge, 1, counter, ss_tan, sides);
    // The two single points become one start-to-end ring before the point segment is laid over
    // them. The segment's side labels are taken from the start point alone.
    nux_xssd_insert(s, e);
    auto *ring = reinterpret_cast<NUX_XSS_PSEG *>(H->pseg0);
    NUX_XSS_PSEG *ps = nux_bld_xss_ptseg(ring, s, e, s->A.lhs, s->A.rhs, s->B.lhs, s->B.rhs);
    if (!ring)
        H->pseg0 = reinterpret_cast<NUX_PSEG *>(ps);
    // The curves themselves are handed to the curve segment, not copies of them, so a visitor that
    // gets this far answers 1 to keep ovlseg_walk from deleting them.
    NUX_CSEG *cs = nux_bld_xss_crvseg(H->cseg0, s->V_id, e->V_id, crv, pcrvA, pcrvB, s->ss_tan, e->ss_tan, ps->lhsA,
                                      ps->rhsA, ps->lhsB, ps->rhsB);
    if (!H->cseg0)
        H->cseg0 = cs;
    return cs;
}

// The parameter curve of a 3D piece on a surface, fitted from its image.
NUX_CURVE *ovlseg_pull(NUX_CURVE *piece, NUX_SURFACE *s, double ftol, int *status)
{
    NUX_SPLINE *bs = nux_ebs_to_pebs(piece->bs0, s, ftol, ftol, status);
    return bs ? nux_crv_bs(bs) : nullptr;
}

// The missing parameter curve of a piece (on Y) pulled back from its 3D
// image: 1, 0 when none results, -1 on a status (in *st).
int ovlseg_fill(NUX_CURVE *c, NUX_CURVE *&pA, NUX_CURVE *&pB, int own, NUX_SURFACE *Y, double ftol, int *st)
{
    // A reference to the caller's pointer, so a fitted curve reaches the walk's variables and is
    // deleted there if the piece is turned down. With own 1 the piece came from B and the curve on
    // A is the missing one.
    NUX_CURVE *&missing = own ? pA : pB;
    if (missing)
        return 1;
    int s = 0;
    missing = ovlseg_pull(c, Y, ftol, &s);
    if (s) {
        *st = s;
        return -1;
    }
    return missing ? 1 : 0;
}

// Both surfaces' boundary loops and their edge-equality ring, freed with
// the record.
struct ovlseg_loops {
    NUX_OVL_LOOP LA, LB;
    NUX_SRF_EXE *ring = nullptr;
    int orient = 0;
    ovlseg_loops(NUX_SURFACE *A, NUX_SURFACE *B, double x)
    {
        int st = 0;
        ring = nux_xss_ovl_exe(A, B, &LA, &LB, x, &orient, &st);
    }
    ~ovlseg_loops()
    {
        // The ring goes first, as its records refer to spans owned by the two loops.
        nux_db_srf_exel(&ring);
        nux_db_ovl_loop(&LA);
        nux_db_ovl_loop(&LB);
    }
    // A copied record would release the same ring and loops a second time in its destructor.
    ovlseg_loops(const ovlseg_loops &) = delete;
    ovlseg_loops &operator=(const ovlseg_loops &) = delete;
};

// A's span ends meeting B's boundary away from every point-segment end
// become reference points.
void ovlseg_corners(NUX_XSS_HEADER *H, const ovlseg_loops &L, int *counter)
{
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < L.LA.n[i]; ++a) {
            double d[2], E[4], pE[4], F[3], uvF[2];
            NUX_CURVE *s = L.LA.span[i][a], *ps = L.LA.pspan[i][a];
            if (!ovlseg_dom(s, d) || !ovlseg_at(s, d[1], E, nullptr))
                continue;
            double pd[2];
            if (!ovlseg_dom(ps, pd) || !ovlseg_at(ps, pd[1], pE, nullptr))
                continue;
            // Skipping ends that already carry a point segment is why this has to run after the
            // walk. What remains are places where the boundaries meet without a shared piece
            // ending there.
            if (!nux_q_pt_cvs_bse(E, H->eps, &L.LB, F, uvF) || ovlseg_near_pseg_end(H, E))
                continue;
            // The reference point records both positions, E on A's boundary and F on B's, together
            // with the gap between them, which the search above limits to eps.
            const double D[3] = {E[0] - F[0], E[1] - F[1], E[2] - F[2]};
            NUX_REFPT *r = nux_bld_xss_seg_refpt(H->refpt0, ++*counter, E, F, pE, uvF,
                                                 std::sqrt(nux_v_dot(D, D, 3)), L.orient);
            if (!H->refpt0)
                H->refpt0 = r;
        }
}

// The pieces of both loops lying on the other surface, in the order the
// overlap and boundary builders share: A's pieces held by the ring in the
// same, then the opposite direction, then the rest by their middle point;
// then B's pieces the ring does not hold. visit(crv, pA, pB, edgeA,
// edgeB, own) gets the copies and the surface whose parameter curve was
// copied (0 A, 1 B); it answers -1 to stop, 1 when it kept the curves,
// 0 when they are to be deleted; 2 finishes the current edge and stops.
template <class Visit>
int ovlseg_walk(NUX_XSS_HEADER *H, const ovlseg_loops &L, bool mid_A, Visit visit, int *status)
{
    NUX_SURFACE *A = static_cast<NUX_SURFACE *>(H->srfA), *B = static_cast<NUX_SURFACE *>(H->srfB);
    const double x = H->eps;
    bool stop = false;
    // The copies are held by value here, while the visitors take pA and pB by reference. A curve
    // fitted during the visit is therefore seen by the deletion below, also when the visitor
    // fails.
    auto hand = [&](NUX_CURVE *c, NUX_CURVE *pA, NUX_CURVE *pB, int eA, int eB, int own) {
        const int r = visit(c, pA, pB, eA, eB, own);
        if (r <= 0 || r == 2)
            ovlseg_del(&c, &pA, &pB);
        return r;
    };
    for (int i = 0; i < 4 && !stop; ++i) {
        for (int a = 0; a < L.LA.n[i]; ++a) {
            NUX_CURVE *s = L.LA.span[i][a], *ps = L.LA.pspan[i][a];
            double d[2];
            if (!ovlseg_dom(s, d))
                continue;
            NUX_SRF_EXE *same = nux_exe_f_bs(L.ring, s, 0, 1), *opp = same ? nullptr : nux_exe_f_bs(L.ring, s, 0, -1);
            int r = 0;
            // An opposite match counts only if B's span has no match in the same direction.
            // Otherwise that span is already handed out with another piece of A and would yield
            // two segments.
            if (same || (opp && !nux_exe_f_bs(L.ring, opp->spanB, 1, 1))) {
                NUX_SRF_EXE *rec = same ? same : opp;
                NUX_CURVE *pB = ovlseg_copy(rec->pspanB);
                // B's parameter curve runs in B's direction over B's interval. It is turned for an
                // opposite match and then brought onto [d[0], d[1]], so that the same parameter
                // means the same place on all three curves, as nux_xss_bnd_seg assumes at the
                // middle.
                if (pB && !same)
                    nux_crv_dir_rev(pB);
                if (pB)
                    nux_crv_chv_ln(pB, d[0], d[1]);
                r = hand(ovlseg_copy(s), ovlseg_copy(ps), pB, i, rec->edgeB, 0);
            } else if (!opp && mid_A) {
                int err = 0;
                const bool on = ovlseg_mid_on(s, B, x, &err);
                if (err) {
                    *status = err;
                    return -1;
                }
                // A piece found by its middle point has no partner curve on B, so null and edge -1
                // are passed and the visitor has to fit the missing curve.
                if (on)
                    r = hand(ovlseg_copy(s), ovlseg_copy(ps), nullptr, i, -1, 0);
            }
            if (r < 0)
                return -1;
            if (r == 2)
                stop = true;
        }
    }
    for (int j = 0; j < 4 && !stop; ++j)
        for (int b = 0; b < L.LB.n[j]; ++b) {
            NUX_CURVE *s = L.LB.span[j][b];
            // Matched spans of B were dealt with in the loop over A, in either direction; taking
            // them here would double the segments.
            if (nux_exe_f_bs(L.ring, s, 1, 1) || nux_exe_f_bs(L.ring, s, 1, -1))
                continue;
            int err = 0;
            const bool on = ovlseg_mid_on(s, A, x, &err);
            if (err) {
                *status = err;
                return -1;
            }
            if (!on)
                continue;
            const int r = hand(ovlseg_copy(s), nullptr, ovlseg_copy(L.LB.pspan[j][b]), -1, j, 1);
            if (r < 0)
                return -1;
            if (r == 2)
                stop = true;
        }
    return 0;
}

} // namespace

extern "C" {

int nux_xss_q_pcrv_on_srf(NUX_CURVE *pcrv, int n, NUX_SURFACE *srfX, NUX_SURFACE *srfY, double eps)
{
    return nux_xss_pcrv_on_srf_typ(pcrv, n, srfX, srfY, eps) == 2 ? 1 : 0;
}

int nux_xss_pcrv_on_srf_typ(NUX_CURVE *pcrv, int n, NUX_SURFACE *srfX, NUX_SURFACE *srfY, double eps)
{
    double d[2];
    if (!pcrv || !srfX || !srfY || n < 2 || !ovlseg_dom(pcrv, d))
        return 0;
    bool parallel = true;
    for (int i = 0; i < n; ++i) {
        // Samples are spread evenly with both ends included: n = 5 over [0, 2] gives 0, 0.5, 1,
        // 1.5 and 2. The check on n above keeps the divisor from being zero.
        const double t = ((n - 1 - i) * d[0] + i * d[1]) / (n - 1);
        double uv[4], PX[3], NX[3], PY[3], NY[3], uvY[2] = {0, 0};
        int err = 0;
        // One sample that cannot be evaluated, has no closest point on srfY or lies farther than
        // eps from it settles the answer as 0.
        if (!ovlseg_at(pcrv, t, uv, nullptr) || nux_eval2_0normal(uv[0], uv[1], srfX, 1, PX, NX) < 0 ||
            nux_cls_pt_srf(srfY, PX, uvY, &err) != 1 || err ||
            nux_eval2_0normal(uvY[0], uvY[1], srfY, 1, PY, NY) < 0 || !nux_q_dist(PX, PY, eps, 3))
            return 0;
        // The absolute value lets opposite normals count as parallel. A single sample with
        // crossing normals lowers the result from 2, surfaces running together, to 1, surfaces
        // merely meeting along the curve.
        if (!(std::fabs(nux_v_dot(NX, NY, 3)) > NUX_tol_parall))
            parallel = false;
    }
    return parallel ? 2 : 1;
}

void nux_xss_ovl_sides(NUX_SURFACE *srfX, const double *uvX, int edge, NUX_SURFACE *srfY, const double *uvY,
                       const double *dV, int *lhs, int *rhs)
{
    *lhs = *rhs = 0;
    double PX[3], Su[3], Sv[3], NX[3], PY[3], NY[3];
    if (!srfX || !srfY || nux_eval2_1normal(uvX[0], uvX[1], srfX, 1, PX, Su, Sv, NX) < 0 ||
        nux_eval2_0normal(uvY[0], uvY[1], srfY, 1, PY, NY) < 0)
        return;
    // The sign tells whether the normals agree: 10 when they do, -10 when they oppose. Off any
    // edge of srfX the overlap extends to both sides of the curve, so both labels get it.
    const int s = nux_v_dot(NX, NY, 3) < 0.0 ? -10 : 10;
    if (edge < 0 || edge > 3) {
        *lhs = *rhs = s;
        return;
    }
    double w[3];
    // w points to the left of the curve as seen along srfY's normal, and sign * in points from the
    // edge into srfX. With both normals (0, 0, 1), dV (1, 0, 0), edge 0 and Sv (0, 1, 0), w is (0,
    // 1, 0), the product is 1, and lhs becomes 10 while rhs stays 0.
    nux_V_AxB(NY, dV, w);
    const double *in = (edge == 0 || edge == 2) ? Sv : Su;
    const double sign = (edge == 0 || edge == 3) ? 1.0 : -1.0;
    if (sign * nux_v_dot(w, in, 3) >= 0.0)
        *lhs = s;
    else
        *rhs = s;
}

NUX_CSEG *nux_xss_ovl_seg(NUX_XSS_HEADER *Hsegs, NUX_CURVE *crv3d, NUX_CURVE *pcrvA, NUX_CURVE *pcrvB, int edgeA,
                          int edgeB, int *counter, int type)
{
    return ovlseg_make(Hsegs, crv3d, pcrvA, pcrvB, edgeA, edgeB, counter, type == 1 ? 2 : -2, true);
}

NUX_CSEG *nux_xss_bnd_seg(NUX_XSS_HEADER *Hsegs, NUX_CURVE *crv3d, NUX_CURVE *pcrvA, NUX_CURVE *pcrvB, int edgeA,
                          int edgeB, int *counter, int /*type*/)
{
    if (!Hsegs || !crv3d || !pcrvA || !pcrvB)
        return nullptr;
    double d[2], dc[2], uvA[4], uvB[4], PA[3], NA[3], PB[3], NB[3], P[4], T[4];
    if (ovlseg_dom(pcrvA, d) && ovlseg_dom(crv3d, dc) && ovlseg_at(pcrvA, 0.5 * (d[0] + d[1]), uvA, nullptr) &&
        ovlseg_at(pcrvB, 0.5 * (d[0] + d[1]), uvB, nullptr) &&
        nux_eval2_0normal(uvA[0], uvA[1], Hsegs->srfA, 1, PA, NA) >= 0 &&
        nux_eval2_0normal(uvB[0], uvB[1], Hsegs->srfB, 1, PB, NB) >= 0 &&
        ovlseg_at(crv3d, 0.5 * (dc[0] + dc[1]), P, T)) {
        double W[3];
        // The curve is made to run along the cross product of B's normal with A's. All three
        // curves turn together to stay in step, and before ovlseg_make, which takes start and end
        // from their direction. If an evaluation fails they keep the direction they came with.
        nux_V_AxB(NB, NA, W);
        if (nux_v_dot(T, W, 3) < 0.0)
            for (NUX_CURVE *c : {crv3d, pcrvA, pcrvB})
                nux_crv_dir_rev(c);
    }
    return ovlseg_make(Hsegs, crv3d, pcrvA, pcrvB, edgeA, edgeB, counter, 0, false);
}

int nux_xss_3cvs_bibez_e(NUX_XSS_HEADER *Hsegs)
{
    if (!Hsegs || !Hsegs->srfA || !Hsegs->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(Hsegs->srfA), *B = static_cast<NUX_SURFACE *>(Hsegs->srfB);
    // Boxes farther apart than eps rule out contact, and 0 is returned before the costly cutting
    // of the boundaries.
    nux_mmbox *ba = nux_box(A), *bb = nux_box(B);
    if (!ba || !bb || !nux_box_Xover(ba, bb, Hsegs->eps, 3))
        return 0;
    ovlseg_loops L(A, B, Hsegs->eps);
    int counter = 0, bnd = 0, ovl = 0, st = 0;
    const int r = ovlseg_walk(
        Hsegs, L, true,
        [&](NUX_CURVE *c, NUX_CURVE *&pA, NUX_CURVE *&pB, int eA, int eB, int own) {
            NUX_SURFACE *X = own ? B : A, *Y = own ? A : B;
            const int typ = nux_xss_pcrv_on_srf_typ(own ? pB : pA, 5, X, Y, Hsegs->eps);
            if (typ == 2) {
                // One overlapping piece already rules out the answer 1, so the walk is told to
                // stop after the current edge and the piece's curves are dropped.
                ++ovl;
                return 2;
            }
            if (typ != 1)
                return 0;
            const int got = ovlseg_fill(c, pA, pB, own, Y, Hsegs->ftol, &st);
            if (got <= 0)
                return got;
            nux_xss_bnd_seg(Hsegs, c, pA, pB, eA, eB, &counter, 0);
            ++bnd;
            return 1;
        },
        &st);
    if (r < 0 || st)
        return -1;
    ovlseg_corners(Hsegs, L, &counter);
    // Exactly one boundary piece and no overlap is the case where the segments stay in Hsegs. The
    // other outcomes reaching this point, including no piece at all, empty it and answer 2.
    if (bnd == 1 && ovl == 0)
        return 1;
    nux_db_Hsegs_contents(Hsegs);
    return 2;
}

int nux_xss_ovl_3cvs(NUX_SURFACE *a, NUX_SURFACE *b, double tol, NUX_LIST **curves, int *status)
{
    if (status)
        *status = 0;
    if (!a || !b || !curves)
        return 0;
    NUX_XSS_HEADER H{};
    H.srfA = a;
    H.srfB = b;
    // The distance tolerance is kept from falling below NUX_tol_dist, while the fitting tolerance
    // is used as given.
    H.eps = std::fmax(tol, NUX_tol_dist);
    H.ftol = tol;
    int st = 0;
    nux_xss_ovl_3cvs(&H, 0, &st);
    int n = 0;
    for (NUX_CSEG *c = H.cseg0; c && !st;) {
        if (c->crv) {
            if (!*curves)
                *curves = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
            nux_add_link(*curves, c->crv, 1);
            // The list has taken the curve, so the segment lets go of it; otherwise the cleanup of
            // H below would free a curve the caller now holds.
            c->crv = nullptr;
            ++n;
        }
        c = c->next;
        if (c == H.cseg0)
            break;
    }
    nux_db_Hsegs_contents(&H);
    if (st) {
        if (status)
            *status = st;
        return 0;
    }
    return n;
}

} // extern "C"

// The overload working on a header stands outside the extern "C" block, because only one function
// of a given name can have C linkage.
void nux_xss_ovl_3cvs(NUX_XSS_HEADER *Hsegs, int no_mid_test, int *status)
{
    if (status)
        *status = 0;
    if (!Hsegs || !Hsegs->srfA || !Hsegs->srfB)
        return;
    auto *A = static_cast<NUX_SURFACE *>(Hsegs->srfA), *B = static_cast<NUX_SURFACE *>(Hsegs->srfB);
    ovlseg_loops L(A, B, Hsegs->eps);
    int counter = 0, st = 0;
    const int r = ovlseg_walk(
        Hsegs, L, no_mid_test == 0,
        [&](NUX_CURVE *c, NUX_CURVE *&pA, NUX_CURVE *&pB, int eA, int eB, int own) {
            NUX_SURFACE *X = own ? B : A, *Y = own ? A : B;
            // Unlike nux_xss_3cvs_bibez_e, this visitor takes only pieces whose normals are
            // parallel at all five samples; pieces where the surfaces merely cross are deleted.
            if (!nux_xss_q_pcrv_on_srf(own ? pB : pA, 5, X, Y, Hsegs->eps))
                return 0;
            const int got = ovlseg_fill(c, pA, pB, own, Y, Hsegs->ftol, &st);
            if (got <= 0)
                return got;
            nux_xss_ovl_seg(Hsegs, c, pA, pB, eA, eB, &counter, L.orient);
            return 1;
        },
        &st);
    if (r < 0 || st) {
        if (status)
            *status = st ? st : 1;
        return;
    }
    ovlseg_corners(Hsegs, L, &counter);
}

void nux_xoo_segs(nux_fil_h *fil, int *counter, NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int *status)
{
    if (status)
        *status = 0;
    if (!fil || !counter || !Hspsp || !Hsegs || !fil->off1 || !fil->off2)
        return;
    NUX_XSS_3D_HEADER x3{};
    x3.srfA = fil->off1;
    x3.srfB = fil->off2;
    x3.ftol = fil->fit_tol;
    const double eps = std::fmax(fil->xtol, NUX_tol_dist);
    nux_init_Hspsp_Hsegs(&x3, eps, Hspsp, Hsegs);
    int st = 0;
    // If the surfaces cannot overlap, the stages are skipped altogether. Within them each one uses
    // what the earlier ones left in Hspsp and Hsegs, so a status from one holds back those after
    // it.
    if (nux_xss_q_srf2_ov(fil->off1, fil->off2, eps)) {
        nux_xss_tree_prep(fil->off1, fil->off2, 0, eps, &Hspsp->treeA, &Hspsp->treeB, &st);
        if (!st && Hspsp->treeA && Hspsp->treeB) {
            nux_xss_g_exbi_all(Hspsp, eps, &st);
            nux_xss_db_ve(&Hspsp->ve);
            if (!st)
                nux_xss_dstrb_cnorm(Hspsp, Hsegs, eps, counter, &st);
            if (!st)
                nux_xss_dstrb_exbi(Hspsp, counter, &st);
            if (!st)
                nux_xss_resolve(Hspsp, Hsegs, eps, counter, &st);
        }
    }
    if (st) {
        if (status)
            *status = st;
        return;
    }
    auto *s0 = reinterpret_cast<NUX_XSS_PSEG *>(Hsegs->pseg0);
    const NUX_XSS_PSEG *s = s0;
    if (s)
        do {
            // The chains were found on the offset surfaces but are evaluated on srf1 and srf2,
            // which works because base and offset share their parameters.
            if (NUX_OSEG *o = nux_pseg_to_oseg(fil->srf1, fil->srf2, s)) {
                if (!fil->segs)
                    fil->segs = o;
                else {
                    // o may be a ring of several segments when its chain was cut, so its own tail
                    // has to be linked back to the head. With a, b present and c, d new, the ring
                    // becomes a, b, c, d.
                    NUX_OSEG *tail = fil->segs->prev, *otail = o->prev;
                    tail->next = o;
                    o->prev = tail;
                    otail->next = fil->segs;
                    fil->segs->prev = otail;
                }
            }
            s = s->next;
        } while (s && s != s0);
}
