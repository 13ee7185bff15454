// Activity of parameter points in trimmed faces by upward-ray parity.
#include "NurbsKernel/C/topology/nux_ptface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_bndray.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/topology/nux_edgeit.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tefxpred.h"

namespace {

// Decides whether parameter points are active in trimmed faces and finds the nearest points of
// faces and shells. Activity comes from counting the crossings of an upward ray with one loop,
// then combining the outer loop with the holes. The nearest-point search on a face keeps the
// surface foot when that test accepts it and otherwise turns to the 3D edges; the shell search
// runs it face by face, pruned by boxes. The side test works the other way round: it measures
// against nearby edges first and falls back on ray parity when none is near. A last search shoots
// whole lines across the outer loop's box to find a point well inside.
bool ptface_in(double u, double v, const double *mn, const double *mx)
{
    return u >= mn[0] && u <= mx[0] && v >= mn[1] && v <= mx[1];
}

// Dyadic sequence 1/2, 1/4, 3/4, 1/8, 3/8 ... for i >= 2.
double ptface_dyadic(int i)
{
    int c = 1;
    while (c < i)
        c *= 2;
    const int b = c / 2;
    // c is the smallest power of two not below i, and b is half of it. For i = 3, c = 4 and b = 2
    // give (6 - 4 - 1) / 4 = 1/4; i = 4 gives 3/4 and i = 5 gives 1/8.
    return (double)(2 * i - 2 * b - 1) / c;
}

// Global closest point on a 3D curve or spline: 1 with t.
bool ptface_cls_crv(void *c, const double *P, double *t)
{
    // The error code stays local: anything but a result of 1 simply makes the caller skip this
    // edge.
    int err = 0;
    const int id = nux_id_object(c);
    if (id == NUX_CURVE_ID)
        return nux_cls_pt_crv(static_cast<NUX_CURVE *>(c), P, t, &err) == 1;
    if (id == NUX_SPLINE_ID)
        return nux_cls_pt_bs(static_cast<NUX_SPLINE *>(c), P, t, &err) == 1;
    return false;
}

// Whether the box of a 3D edge curve bounds the curve: it does from the
// control points, not for a procedural piece, whose box is sampled.
bool ptface_box_bounds(void *E)
{
    const int id = nux_id_object(E);
    if (id == NUX_SPLINE_ID)
        return !nux_q_bs_prc(static_cast<NUX_SPLINE *>(E));
    if (id != NUX_CURVE_ID)
        return false;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(E);
    NUX_SPLINE *s = c->bs0;
    // Ends on the piece count, a null link or the return to bs0, whichever comes first. One
    // procedural piece is enough to distrust the box of the whole curve.
    for (int i = 0; s && i < c->nbs; ++i, s = s->next) {
        if (nux_q_bs_prc(s))
            return false;
        if (s->next == c->bs0)
            break;
    }
    return c->bs0 != nullptr;
}

// An edge waiting for the closest-point search: box_d2 is a lower bound of its squared distance to
// P, or 0 when no bound is known, and order is its position in loop order, used to break ties.
struct PtfaceEdgeCand {
    NUX_TEDGE *te;
    void *E;
    double box_d2;
    int order;
};

// Squared distance from P to a 3D box; 0 inside.
double ptface_box_d2(void *obj, const double *P, bool *ok)
{
    nux_mmbox *bx = obj ? nux_box(obj) : nullptr;
    *ok = bx && bx->min && bx->max && bx->min[0] <= bx->max[0];
    // Without a usable box the distance is 0 with ok false, so callers must look at ok before
    // reading 0 as "inside".
    if (!*ok)
        return 0.0;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Along one axis with a box from 2 to 5, P = 0 gives 2, P = 6 gives 1 and P = 3 gives 0.
        const double e = P[i] < bx->min[i] ? bx->min[i] - P[i] : (P[i] > bx->max[i] ? P[i] - bx->max[i] : 0.0);
        d2 += e * e;
    }
    return d2;
}

// The foot of the face point on one trimming edge: Q is the point on the edge, e_t and pe_t are
// its parameters on the 3D curve and on the pedge, and d is the distance to Q, negative on the
// outer side.
struct PtfaceCand {
    NUX_TEDGE *te;
    double e_t, pe_t, Q[3], d;
};

// One candidate of the side test: false drops it (fail set on failure).
bool ptface_candidate(NUX_FACE *face, NUX_SURFACE *srf, const double *uv, const double *P, double tol,
                      NUX_TEDGE *te, PtfaceCand *c, bool *fail)
{
    void *E = nux_edge_of_te(te);
    NUX_TEDGE *owner = te->edge ? te : te->twin;
    // The search radius adds up the slack of the 3D edge, the pedge, the caller and the system.
    // The edge tolerance is taken from whichever twin holds the 3D curve.
    const double x = (owner ? owner->e_tol : 0.0) + tol + te->pe_tol + NUX_tol_dist;
    NUX_PT_ON_BS_DATA rec;
    int hit = 0;
    if (nux_id_object(E) == NUX_CURVE_ID)
        hit = nux_pt_on_crv_eps(P, static_cast<NUX_CURVE *>(E), nullptr, x, &rec);
    else if (nux_id_object(E) == NUX_SPLINE_ID)
        hit = nux_pt_on_bs_eps(P, static_cast<NUX_SPLINE *>(E), x, &rec);
    if (!hit || (!rec.end_hit && !rec.in_flag))
        return false;
    const bool both = rec.end_hit && rec.in_flag;
    // An end hit wins over an interior hit when it is at least as close, so a foot at a vertex
    // keeps the exact end parameter.
    const bool use_end = rec.end_hit && (!rec.in_flag || rec.end_d <= rec.in_d);
    double t = use_end ? rec.end_t : rec.in_t;
    double dom[2];
    if (nux_domain(E, dom) != 0) {
        *fail = true;
        return false;
    }
    // A reversed edge has its pedge parametrised by the negated value: t = 2 on the edge is -2 on
    // the pedge.
    double T[3], Q[3], pe_t = te->revedge ? -t : t;
    const bool at_end = std::fabs(t - dom[0]) <= NUX_tol_knot || std::fabs(t - dom[1]) <= NUX_tol_knot;
    if (both && at_end) {
        bool closed = false;
        if (nux_id_object(E) == NUX_CURVE_ID)
            closed = nux_get_form_crv(static_cast<NUX_CURVE *>(E)) > 0;
        else
            closed = nux_get_form_bs(static_cast<NUX_SPLINE *>(E)) > 0;
        nux_mmbox *pb = te->pedge ? nux_box(te->pedge) : nullptr;
        double q[2];
        // Both ends of a closed edge are the same point in space but may lie far apart in (u, v).
        // If the pedge point is more than a fifth of its box's summed side lengths away from uv,
        // the other end is taken.
        if (closed && pb && te->pedge && nux_eval1_0(pe_t, te->pedge, q) >= 0) {
            const double diag = std::fabs(pb->max[0] - pb->min[0]) + std::fabs(pb->max[1] - pb->min[1]);
            if (std::fabs(q[0] - uv[0]) + std::fabs(q[1] - uv[1]) > 0.2 * diag) {
                t = std::fabs(t - dom[0]) <= NUX_tol_knot ? dom[1] : dom[0];
                pe_t = te->revedge ? -t : t;
            }
        }
        // The end point and the chord of the end's control points.
        double D[3];
        if (nux_eval1_1(t, E, Q, D) < 0) {
            *fail = true;
            return false;
        }
        // The tangent is turned to run with the loop; the sign of d at the end depends on this.
        for (int i = 0; i < 3; ++i)
            T[i] = te->revedge ? -D[i] : D[i];
    } else {
        // How the edge is defined decides where Q and T come from, so that the distance is
        // measured to the defining geometry and not just to the stored 3D curve.
        const int kind = nux_def_tedge(te);
        double D[3];
        if (nux_eval1_1(t, E, Q, D) < 0) {
            *fail = true;
            return false;
        }
        if (kind == 2 || kind == 3) {
            // The pedge mapped onto its surface defines the edge.
            NUX_TEDGE *x2 = kind == 2 ? te : te->twin;
            NUX_FACE *f2 = nux_face_of_te(x2);
            double s2 = x2->revedge ? -t : t, q[2], q1[2], S[3], Su[3], Sv[3];
            if (!f2 || !f2->srf || !nux_md_pebs_pt_it(P, x2, &s2, q, 1) ||
                nux_eval1_1(s2, x2->pedge, q, q1) < 0 ||
                nux_eval2_1(q[0], q[1], f2->srf, S, Su, Sv) < 0) {
                *fail = true;
                return false;
            }
            for (int i = 0; i < 3; ++i) {
                Q[i] = S[i];
                // Chain rule: the pedge derivative (u', v') gives the space tangent u' Su + v' Sv.
                T[i] = q1[0] * Su[i] + q1[1] * Sv[i];
                // The twin's pedge runs against ours.
                if (kind == 3)
                    T[i] = -T[i];
            }
            // For kind 3 the refined s2 belongs to the twin's pedge, so it must not replace our
            // own parameter.
            if (kind == 2)
                pe_t = s2;
        } else if (kind == 6) {
            // The crease: along the two faces' normals' cross product,
            // turned to run with the pedge.
            NUX_FACE *f2 = nux_face_of_te(te->twin);
            double sa = 0.0, sb = 0.0, qa[2], qb[2], Na[3], Nb[3], Sa[3], Sb[3];
            const bool ok = f2 && rma_pedge_t_at_edge_t(te, t, &sa) == 0 &&
                            rma_pedge_t_at_edge_t(te->twin, t, &sb) == 0 &&
                            nux_eval1_0(sa, te->pedge, qa) >= 0 && nux_eval1_0(sb, te->twin->pedge, qb) >= 0 &&
                            nux_eval2_0normal(qa[0], qa[1], srf, 1, Sa, Na) >= 0 &&
                            nux_eval2_0normal(qb[0], qb[1], f2->srf, 1, Sb, Nb) >= 0;
            // Unlike the other kinds, a failure here does not drop the candidate; the edge's own
            // tangent serves instead.
            if (ok) {
                nux_V_AxB(Na, Nb, T);
                const double dir = nux_v_dot(T, D, 3);
                // Flips T unless its direction already fits: afterwards T runs with the 3D curve
                // for an unreversed edge and against it for a reversed one. A reversed edge with
                // dir = 0.5 is flipped, one with dir = -0.5 is kept.
                if ((dir < 0.0) != (te->revedge != 0))
                    for (double &v : T)
                        v = -v;
            } else {
                for (int i = 0; i < 3; ++i)
                    T[i] = te->revedge ? -D[i] : D[i];
            }
        } else if (kind == 4 || kind == 5) {
            // The 3D point projected onto the own (4) or the twin's (5)
            // face's surface; the tangent stays the edge's.
            NUX_TEDGE *x2 = kind == 4 ? te : te->twin;
            NUX_FACE *f2 = x2 ? nux_face_of_te(x2) : nullptr;
            double q[2];
            // The pedge point at t serves as the start value in q, which the closest-point call
            // then overwrites. Q is evaluated last, so it lies on that surface.
            if (!f2 || !f2->srf || nux_id_object(f2->srf) != NUX_SURFACE_ID || !x2->pedge ||
                nux_eval1_0(x2->revedge ? -t : t, x2->pedge, q) < 0 ||
                rma_clspt_srf(static_cast<NUX_SURFACE *>(f2->srf), Q, 40, q) < 0 ||
                nux_eval2_0(q[0], q[1], f2->srf, Q) < 0) {
                *fail = true;
                return false;
            }
            for (int i = 0; i < 3; ++i)
                T[i] = te->revedge ? -D[i] : D[i];
        } else {
            for (int i = 0; i < 3; ++i)
                T[i] = te->revedge ? -D[i] : D[i];
        }
    }
    const double tl = nux_v_len(T, 3);
    // An edge without a tangent direction cannot tell the sides apart, so it is dropped without
    // being counted as a failure. Written this way, the test also rejects a NaN length.
    if (!(tl > 0.0))
        return false;
    for (double &v : T)
        v /= tl;
    // A pedge point away from (u, v): its parameter refined against P.
    double q[2];
    if (te->pedge && nux_eval1_0(pe_t, te->pedge, q) >= 0 &&
        (std::fabs(q[0] - uv[0]) > NUX_tol_knot || std::fabs(q[1] - uv[1]) > NUX_tol_knot)) {
        double s2 = pe_t;
        // Only the pedge parameter is refined; if this fails, the unrefined value stands and the
        // candidate is kept.
        if (nux_md_pebs_pt_it(P, te, &s2, q, 1))
            pe_t = s2;
    }
    double S[3], N[3];
    if (nux_eval2_0normal(uv[0], uv[1], srf, 1, S, N) < 0) {
        int st = 0;
        nux_error(4336, 2, NUX_ERR_DEGENERATE, 2, &st);
        *fail = true;
        return false;
    }
    double w[3], NT[3];
    nux_V_AmB(P, Q, w, 3);
    // N x T points to the left of the edge within the surface, the side the face lies on. With N =
    // (0,0,1) and T = (1,0,0) it is (0,1,0), so P half a unit above Q in y gets d = 0.5 and half a
    // unit below gets -0.5. A point level with the edge keeps the positive sign.
    nux_V_AxB(N, T, NT);
    double d = nux_v_dist(P, Q, 3);
    if (nux_v_dot(w, NT, 3) < 0.0)
        d = -d;
    c->te = te;
    c->e_t = t;
    c->pe_t = pe_t;
    c->Q[0] = Q[0], c->Q[1] = Q[1], c->Q[2] = Q[2];
    c->d = d;
    (void)face;
    return true;
}

} // namespace

extern "C" {

// Counts crossings of the ray going up from (u, v). For a hole the parity is inverted, so 1 means
// "allowed by this loop" in both cases.
int nux_q_uv_bnd(double u, double v, NUX_TEDGE *te0, int outer, int *doubt)
{
    // A missing loop encloses nothing: no point is inside it as an outer loop, and each point is
    // outside it as a hole. The same answer holds for a point off the loop's box.
    if (!te0)
        return outer ? 0 : 1;
    double mn[2], mx[2];
    if (!nux_bnd_uv_box(te0->owner, te0, mn, mx) || !ptface_in(u, v, mn, mx))
        return outer ? 0 : 1;
    // The slack in u grows with the size of the coordinates: a box from 0 to 1 gives 1.5 knot
    // tolerances, one from 100 to 102 gives 103.
    const double w = NUX_tol_knot * std::fmax(1.0, std::fabs(mn[0] + mx[0]) * 0.5 + (mx[0] - mn[0]));
    int sum = 0;
    for (NUX_TEDGE *te = te0; te;) {
        double a[2], b[2];
        // An upward ray can only meet edges that reach up to v or higher and whose u range holds
        // u. The slack keeps edges that end exactly at u for the ray test to judge.
        if (nux_uv_box_of(te->pedge, a, b) && b[1] >= v && a[0] - w <= u && u <= b[0] + w) {
            int err = 0;
            const int n = nux_x_bnd_ray(u, v, te, &err);
            if (err && doubt)
                *doubt = 1;
            // A negative count means the point is on the boundary; it ends the walk, as parity no
            // longer applies.
            if (n < 0)
                return n;
            sum += n;
        }
        te = te->next;
        if (te == te0)
            break;
    }
    // With one crossing the outer loop gives 1 and a hole gives 0; with two crossings it is 0 and
    // 1.
    return (sum + (1 - (outer ? 1 : 0))) % 2;
}

int nux_bnd_active(double u, double v, NUX_BOUNDARY *bnd, int *doubt)
{
    if (!bnd)
        return 1;
    double mn[2], mx[2];
    if (!nux_bnd_uv_box(bnd, bnd->te0, mn, mx) || !ptface_in(u, v, mn, mx))
        return 0;
    int r = nux_q_uv_bnd(u, v, bnd->te0, 1, doubt);
    // Goes on only while the point is still active, so the first hole that contains it, or has it
    // on its border, fixes the result. A hole whose box misses the point cannot contain it and is
    // skipped.
    for (NUX_BOUNDARY *b = bnd->next; r > 0 && b && b != bnd; b = b->next)
        if (nux_bnd_uv_box(b, b->te0, mn, mx) && ptface_in(u, v, mn, mx))
            r = nux_q_uv_bnd(u, v, b->te0, 0, doubt);
    return r;
}

int nux_q_f_uv_act(NUX_FACE *face, double u, double v, int *doubt)
{
    // A null face gives 0, but a face without loops gives 1, because it is untrimmed.
    return face ? nux_bnd_active(u, v, face->ob, doubt) : 0;
}

int nux_cls_pt_face(NUX_FACE *face, const double *P, double *uv)
{
    if (!face || !P || !uv || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return 0;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(face->srf);
    int err = 0;
    if (nux_cls_pt_srf(srf, P, uv, &err) != 1)
        return 0;
    int doubt = 0;
    // Negative results count as on the face, so a foot on a trimming edge is accepted. Doubt
    // matters only when the answer was 0: then neither the foot nor the edge search can be relied
    // on. uv is the output of the surface search and may have changed even when 0 is returned.
    if (nux_q_f_uv_act(face, uv[0], uv[1], &doubt) != 0)
        return 1;
    if (doubt)
        return 0;
    // The foot lies outside: the nearest point of the face's 3D edges (the
    // first in loop order among equals). Edges are searched nearest box
    // first; one whose box lies clearly beyond the best point cannot win.
    std::vector<PtfaceEdgeCand> cand;
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            void *E = nux_edge_of_te(te);
            if (E && nux_dim(E) == 3) {
                bool ok = false;
                const double bd = ptface_box_d2(E, P, &ok);
                // An edge whose box does not bound it gets 0, so it sorts to the front and is
                // always searched.
                cand.push_back({te, E, ok && ptface_box_bounds(E) ? bd : 0.0, static_cast<int>(cand.size())});
            }
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    std::stable_sort(cand.begin(), cand.end(),
                     [](const PtfaceEdgeCand &x, const PtfaceEdgeCand &y) { return x.box_d2 < y.box_d2; });
    NUX_TEDGE *best = nullptr;
    int bidx = 0;
    double bt = 0.0, bd2 = 0.0;
    const double scale = 1.0 + std::fmax(std::fabs(P[0]), std::fmax(std::fabs(P[1]), std::fabs(P[2])));
    for (const PtfaceEdgeCand &c : cand) {
        // The list is sorted by box distance, so once one box lies beyond the best point all later
        // ones do too. The margin absorbs rounding: with P = (0, 0, 3) scale is 4, and bd2 = 1
        // gives a margin of 1.7e-8.
        if (best && c.box_d2 > bd2 + 1e-9 * (bd2 + scale * scale))
            break;
        double t = 0.0, C[3];
        if (!ptface_cls_crv(c.E, P, &t) || nux_eval1_0(t, c.E, C) < 0)
            continue;
        const double d2 =
            (C[0] - P[0]) * (C[0] - P[0]) + (C[1] - P[1]) * (C[1] - P[1]) + (C[2] - P[2]) * (C[2] - P[2]);
        // Sorting has broken up the loop order, so exact ties are settled by the stored position.
        if (!best || d2 < bd2 || (d2 == bd2 && c.order < bidx)) {
            best = c.te;
            bidx = c.order;
            bt = t;
            bd2 = d2;
        }
    }
    if (!best)
        return 0;
    // The edge point placed on this face: its pedge point at the matching
    // parameter, refined onto the surface.
    double s = 0.0, C[3], q[2];
    if (rma_pedge_t_at_edge_t(best, bt, &s) != 0 || nux_eval1_0(s, best->pedge, q) < 0 ||
        nux_eval1_0(bt, nux_edge_of_te(best), C) < 0)
        return 0;
    // The foot is sought for the edge point C, not for P, starting from the pedge point, so the
    // result stays at the trimming edge.
    if (rma_clspt_srf(srf, C, 40, q) < 0)
        return 0;
    uv[0] = q[0];
    uv[1] = q[1];
    return 1;
}

// Looks for the nearest edge within tolerance and derives the code from the signed distance to it.
// Q, te, e_t and pe_t are written only when such an edge exists, so callers must check for codes
// 1, 2, -1 or -2 before reading them.
void nux_act_pt_face(NUX_FACE *face, const double *uv, double tol, int *code, double *Q, NUX_TEDGE **te,
                     double *e_t, double *pe_t, double *side, int *flag)
{
    int lc = 0, lf = 0;
    code = code ? code : &lc;
    flag = flag ? flag : &lf;
    *flag = 0;
    double P[3];
    if (!face || !uv || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID ||
        static_cast<NUX_SURFACE *>(face->srf)->dim != 3 || nux_eval2_0(uv[0], uv[1], face->srf, P) < 0) {
        *code = -4;
        return;
    }
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(face->srf);
    double dom[4];
    nux_domain(srf, dom);
    // The start distance is larger than any accepted one, so the first real candidate replaces it;
    // the later test against 1.0e10 depends on this.
    PtfaceCand best{nullptr, 0.0, 0.0, {0, 0, 0}, 1.0e11};
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *e = b->te0; e;) {
            void *E = nux_edge_of_te(e);
            if (E) {
                NUX_TEDGE *owner = e->edge ? e : e->twin;
                // The box is widened by the same tolerances the candidate search uses, so the
                // quick test does not reject an edge that the search could still hit. An edge
                // without a valid box is always tried.
                const double m = NUX_tol_dist + tol + (owner ? owner->e_tol : 0.0) + (e->pedge ? e->pe_tol : 0.0);
                bool near = true;
                nux_mmbox *bx = nux_box(E);
                if (bx && bx->min && bx->max && bx->min[0] <= bx->max[0])
                    for (int i = 0; i < 3; ++i)
                        near = near && P[i] >= bx->min[i] - m && P[i] <= bx->max[i] + m;
                PtfaceCand c;
                bool fail = false;
                if (near && ptface_candidate(face, srf, uv, P, tol, e, &c, &fail)) {
                    bool keep = true;
                    double q[2];
                    // On a closed surface an edge can be close in space yet lie across the seam.
                    // Its pedge point must be within a fifth of the domain of uv in both
                    // directions: for a u range of 0 to 10, at most 2 away.
                    if ((srf->formu || srf->formv) && e->pedge && nux_eval1_0(c.pe_t, e->pedge, q) >= 0)
                        keep = std::fabs(q[0] - uv[0]) <= 0.2 * (dom[2] - dom[0]) &&
                               std::fabs(q[1] - uv[1]) <= 0.2 * (dom[3] - dom[1]);
                    const double ad = std::fabs(c.d), ab = std::fabs(best.d);
                    // At a corner two edges can be equally near with opposite signs. The outer
                    // side then wins: a candidate at -0.3 replaces a best of 0.3, but not the
                    // reverse.
                    if (keep && (ad < ab || (std::fabs(ad - ab) <= NUX_tol_machsqrt && best.d > 0.0 && c.d < 0.0)))
                        best = c;
                } else if (fail) {
                    *flag = 2;
                }
            }
            e = e->next;
            if (e == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    if (best.te && std::fabs(best.d) < 1.0e10) {
        if (te)
            *te = best.te;
        if (e_t)
            *e_t = best.e_t;
        if (pe_t)
            *pe_t = best.pe_t;
        if (Q)
            Q[0] = best.Q[0], Q[1] = best.Q[1], Q[2] = best.Q[2];
        double s = 0.0;
        nux_mmbox *fb = nux_box(face);
        if (fb && fb->min && fb->max)
            for (int i = 0; i < 3; ++i)
                s += std::fabs(fb->min[i]) + std::fabs(fb->max[i] - fb->min[i]);
        // Rounding allowance taken from the size and position of the face's box; a distance this
        // slightly below zero still counts as inside.
        s *= NUX_tol_mach;
        const double d = best.d;
        // With tol = 0.01 and negligible s, d = -0.02 gives -2, -0.005 gives -1, 0.005 gives 1 and
        // 0.02 gives 2.
        if (d < -s)
            *code = d >= -tol ? -1 : -2;
        else
            *code = d <= tol ? 1 : 2;
        if (side)
            *side = d < -tol ? -1.0 : (d > tol ? 1.0 : d);
        return;
    }
    // No edge is near, so the ray parity in (u, v) decides. Doubt replaces an earlier flag of 2,
    // and a point on a loop sets the flag to 1 over both.
    int doubt = 0;
    const int a = nux_bnd_active(uv[0], uv[1], face->ob, &doubt);
    if (doubt)
        *flag = 3;
    if (a > 0) {
        *code = 3;
        if (side)
            *side = 1.0;
    } else if (a == 0) {
        *code = -3;
        if (side)
            *side = -1.0;
    } else {
        *code = 4;
        if (side)
            *side = 0.0;
        *flag = 1;
    }
}

int nux_cls_pt_sh(NUX_SHELL *shell, const double *P, NUX_FACE **face, double *uv, double *Q,
                  double *dist)
{
    // Set before any check, so each failing return leaves -1 behind.
    if (dist)
        *dist = -1.0;
    if (!shell || !shell->face0 || !P)
        return 0;
    NUX_FACE *f0 = shell->face0, *start = nullptr;
    // The guess is used only if it is found in this shell's ring; a face from elsewhere is ignored
    // and a start is chosen here.
    if (face && *face)
        for (NUX_FACE *f = f0; f;) {
            if (f == *face)
                start = f;
            f = f->next;
            if (f == f0 || start)
                break;
        }
    // Starts with the face whose box centre is nearest P. This is a guess, but a good first
    // distance lets the box test below rule out more faces.
    if (!start && f0->next && f0->next != f0) {
        double best = 0.0;
        for (NUX_FACE *f = f0; f;) {
            nux_mmbox *bx = nux_box(f);
            if (bx && bx->min && bx->max && bx->min[0] <= bx->max[0]) {
                double d2 = 0.0;
                for (int i = 0; i < 3; ++i) {
                    const double c = 0.5 * (bx->min[i] + bx->max[i]) - P[i];
                    d2 += c * c;
                }
                if (!start || d2 < best) {
                    start = f;
                    best = d2;
                }
            }
            f = f->next;
            if (f == f0)
                break;
        }
    }
    if (!start)
        start = f0;
    NUX_FACE *found = nullptr;
    double bd = 0.0, buv[2] = {0, 0}, bq[3] = {0, 0, 0};
    for (NUX_FACE *f = start; f;) {
        bool ok = false;
        const double bd2 = ptface_box_d2(f, P, &ok);
        double fuv[2], S[3];
        // A face whose box is farther away than the best point is skipped: with bd = 2, any
        // squared box distance above 4. A face without a valid box has no such bound and is
        // searched.
        if ((!found || !ok || bd2 <= bd * bd) && nux_cls_pt_face(f, P, fuv) &&
            nux_eval2_0(fuv[0], fuv[1], f->srf, S) >= 0) {
            const double d = nux_v_dist(S, P, 3);
            if (!found || d < bd) {
                found = f;
                bd = d;
                buv[0] = fuv[0], buv[1] = fuv[1];
                bq[0] = S[0], bq[1] = S[1], bq[2] = S[2];
                // Within the distance tolerance no better face is sought, so where P lies on an
                // edge shared by two faces the start face influences which one is returned.
                if (d < NUX_tol_dist)
                    break;
            }
        }
        f = f->next;
        if (f == start)
            break;
    }
    if (!found)
        return 0;
    if (face)
        *face = found;
    if (uv)
        uv[0] = buv[0], uv[1] = buv[1];
    if (Q)
        Q[0] = bq[0], Q[1] = bq[1], Q[2] = bq[2];
    if (dist)
        *dist = bd;
    return 1;
}

int nux_uv_f_act(NUX_FACE *face, double *u, double *v, double min2, int *doubt)
{
    if (!face || !face->ob || !u || !v)
        return 0;
    double mn[2], mx[2];
    if (!nux_bnd_uv_box(face->ob, face->ob->te0, mn, mx))
        return 0;
    for (int dir = 0; dir < 2; ++dir) {
        // Tries 15 lines of constant u first, then up to 127 of constant v, ending at the first
        // usable stretch.
        const int last = dir == 0 ? 16 : 128;
        for (int i = 2; i <= last; ++i) {
            // The first seven u lines are pulled slightly towards the low side: 1/2 of the width
            // becomes 0.49. Later lines use the plain fractions.
            const double f = (dir == 1 || i > 8) ? 1.0 : 0.98;
            const double d = mn[dir] + ptface_dyadic(i) * (mx[dir] - mn[dir]) * f;
            NUX_CP_LIST *xl = nullptr;
            int err = 0;
            if (dir == 0)
                nux_x_bnd_rayu(d, face->ob, &xl, nullptr, &err);
            else
                nux_x_bnd_rayv(d, face->ob, &xl, nullptr, &err);
            // An error only raises the doubt flag; whatever crossings were found are still used.
            if (err && doubt)
                *doubt = 1;
            double *a = nullptr, *b = nullptr;
            const int ok = xl ? nux_cpl_max_rng(xl, &a, &b, min2) : 0;
            double p = 0.0;
            // Slightly past the middle of the stretch: a = 2 and b = 4 give 0.96 + 2.08 = 3.04.
            // The values a and b come from xl, so p has to be computed before the list is given up
            // on the next line, which runs for hits and misses alike.
            if (ok)
                p = 0.48 * a[0] + 0.52 * b[0];
            nux_db_cpl(&xl);
            if (ok) {
                if (dir == 0) {
                    *u = d;
                    *v = p;
                } else {
                    *v = d;
                    *u = p;
                }
                return 1;
            }
        }
    }
    return 0;
}

} // extern "C"
