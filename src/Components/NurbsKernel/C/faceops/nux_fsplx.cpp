// Faces split by a space curve through its crossings with the face's
// trimming edges.
#include "NurbsKernel/C/faceops/nux_fsplx.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/faceops/nux_segcomb.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topomap/nux_tedit.h"

#include <cmath>
#include <vector>

namespace {

// Calls fn for the trimming edges of f, loop by loop over the ring of boundaries. The next link is
// read after fn returns, so fn must not unlink or free the edge it is given.
template <class Fn> void fsplx_each_te(NUX_FACE *f, Fn fn)
{
    for (NUX_BOUNDARY *b = f->ob; b; b = b->next == f->ob ? nullptr : b->next)
        for (NUX_TEDGE *e = b->te0; e; e = e->next == b->te0 ? nullptr : e->next)
            fn(b, e);
}

// n is 2 for points in the parameter plane and 3 for points in space.
double fsplx_dist(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

// Distance of P from curve c (nearest point); a large value on failure.
double fsplx_off(void *c, const double *P)
{
    double t = 0.0, Q[4];
    // A missing curve or a failed step counts as far away, so the callers' tolerance tests fail
    // without a check of their own.
    if (!c || nux_close_point(c, P, &t) < 0 || nux_eval1_0(t, c, Q) < 0)
        return 1e300;
    return fsplx_dist(P, Q, 3);
}

// Point of c at its start (k 0) or its end (k 1), in the curve's own direction and not the loop's.
// The end is evaluated from the left, since no span follows it.
bool fsplx_end(void *c, int k, double *P, double *t = nullptr)
{
    double d[2];
    if (!c || nux_domain(c, d) != 0)
        return false;
    if (t)
        *t = d[k];
    return (k ? nux_evalb1_0(d[1], c, P) : nux_eval1_0(d[0], c, P)) >= 0;
}

// Merges the crossing p of C with edge te into the ring from *pos on.
void fsplx_merge(NUX_CVXBND *ring, NUX_CVXBND **pos, NUX_CURVE *C, const NUX_CCXD_EPS *p, NUX_TEDGE *te, double tol)
{
    // The ring is sorted by t with C's start at its head. *pos remembers where the last crossing
    // of the same edge went, so neighbouring crossings are placed in a few steps, whichever way
    // they run.
    const double s = p->s, kt = NUX_tol_knot;
    NUX_CVXBND *r = *pos;
    while (r != ring && s < r->t - kt)
        r = r->prev;
    while (r->next != ring && s > r->next->t + kt)
        r = r->next;
    *pos = r;
    // A crossing within the knot tolerance of an existing record shares that record, so no stretch
    // of zero length arises. With records at 0 and 10 a crossing at 4 makes 0, 4, 10, and a second
    // one at 4 changes just the middle record.
    NUX_CVXBND *hit = std::fabs(s - r->t) <= kt ? r : (r->next != ring && std::fabs(s - r->next->t) <= kt ? r->next : nullptr);
    if (hit) {
        // The record goes over to the new crossing in three cases: the crossing has to 0 and the
        // record is not yet marked for that, the record has no edge yet and the crossing is near
        // enough, or the crossing is closer than what is stored.
        if ((hit->seg == 0 && p->to == 0) || (!hit->te && p->dist < NUX_tol_dist + tol) || p->dist < hit->dist) {
            hit->t = s;
            hit->te = te;
            hit->te_t = p->t;
            hit->dist = p->dist;
            hit->seg = p->to == 0 ? 1 : 0;
        }
        return;
    }
    if (r->next == ring && s > r->t)
        return; // past C's end
    double P[4], Tm[4], Tp[4];
    // C counts as smooth at s when its tangents from both sides are parallel. At a corner of C a
    // crossing is kept without the mutual test below.
    const bool smooth = nux_eval1_0tk(s, C, -1, P, Tm, nullptr) >= 0 && nux_eval1_0tk(s, C, 1, P, Tp, nullptr) >= 0 &&
                        nux_q_V_parallel(Tm, Tp, 3);
    // At a smooth point a crossing that is not mutual is dropped. One at a vertex of the edge
    // still counts if the flag from the edge back to C is set and the distance is within
    // tolerance.
    if (smooth && (!p->md_A_to_B || !p->md_B_to_A) &&
        !(nux_at_V_tedge(p->t, te) != 0 && p->md_B_to_A && p->dist < NUX_tol_dist + tol))
        return;
    nux_bld_cvxbnd(r->next, r, s, p->t, te, p->dist, p->to == 0 ? 1 : 0);
}

// Class of the stretch from r to its next record.
int fsplx_classify(NUX_FACE *F, NUX_CURVE *C, NUX_CVXBND *r, double tol, int *status)
{
    // Returns 0 for a stretch inside the face, 1 for one running along a trimming edge and 2 for
    // one outside or not evaluated. The stretch is judged by its middle, which relies on the
    // crossings having been found: between two of them it does not change sides.
    NUX_CVXBND *n = r->next;
    double M[4];
    if (nux_eval1_0(0.5 * (r->t + n->t), C, M) < 0)
        return 2;
    const double s = std::fmax(tol, NUX_tol_dist);
    void *Er = r->te ? nux_edge_of_te(r->te) : nullptr, *En = n->te ? nux_edge_of_te(n->te) : nullptr;
    // Both ends on one edge does not yet mean that C follows it, since a chord also leaves and
    // meets the same edge. The middle of the edge's part must lie near C and the middle of C's
    // stretch near the edge.
    if (Er && Er == En) {
        double Q[4];
        if (nux_eval1_0(0.5 * (r->te_t + n->te_t), Er, Q) >= 0 && fsplx_off(C, Q) <= r->te->e_tol + s &&
            fsplx_off(Er, M) <= s)
            return 1;
    } else {
        // With different edges at the ends the stretch may still follow some edge of the face, so
        // the middle is measured against them one after another until one is near. An edge without
        // a 3D curve counts as far.
        bool along = false;
        fsplx_each_te(F, [&](NUX_BOUNDARY *, NUX_TEDGE *e) {
            if (!along)
                along = fsplx_off(nux_edge_of_te(e), M) <= s;
        });
        if (along)
            return 1;
    }
    double uv[2] = {0.0, 0.0};
    int err = 0, doubt = 0;
    const int found = nux_cls_pt_srf(static_cast<NUX_SURFACE *>(F->srf), M, uv, &err);
    // An error while finding the point on the surface is handed to the caller through status,
    // which ends the classification there.
    if (err && status)
        *status = err;
    return found == 1 && nux_bnd_active(uv[0], uv[1], F->ob, &doubt) == 1 ? 0 : 2;
}

// C bent through X at t, keeping its own direction there.
void fsplx_bend(NUX_CURVE *C, double t, const double *X)
{
    double P[4], D[4];
    // A failed evaluation or a zero tangent leaves the curve as it is, because there is no
    // direction to keep.
    if (nux_eval1_1(t, C, P, D) < 0)
        return;
    // The size comes from the curve, so the same code bends pcurves as well as space curves.
    const int n = C->dim < 3 ? C->dim : 3;
    double l = 0.0;
    for (int i = 0; i < n; ++i)
        l += D[i] * D[i];
    l = std::sqrt(l);
    if (!(l > 0.0))
        return;
    for (int i = 0; i < n; ++i)
        D[i] /= l;
    nux_crv_mod_ptdir(C, &t, X, D, D);
}

// The crossed edge bent through the segment end: its pcurve through uv
// and its 3D curve through P at the crossing.
void fsplx_bend_edge(NUX_FACE *F, NUX_CVXBND *r, NUX_TEDGE *g, int k)
{
    NUX_TEDGE *te = r->te;
    double uv[3], P[4];
    if (!te || !g || !fsplx_end(g->pedge, k, uv) || !fsplx_end(g->edge, k, P))
        return;
    // The pcurve of a reversed edge runs over the negated parameter: a crossing at 3 on the 3D
    // edge is at -3 on the pcurve.
    const double tp = te->revedge ? -r->te_t : r->te_t;
    // An edge whose twin bounds the same face is a seam with two pcurves. The one nearer to the
    // segment's end is bent: with the sides at u = 0 and u = 1 an end at u = 0.99 belongs to the
    // side at 1.
    if (NUX_TEDGE *tw = te->twin; tw && tw->owner && tw->owner->owner == F) {
        double a[3], b[3];
        if (nux_eval1_0(tp, te->pedge, a) >= 0 && nux_eval1_0(tw->revedge ? -r->te_t : r->te_t, tw->pedge, b) >= 0 &&
            std::fabs(b[0] - uv[0]) + std::fabs(b[1] - uv[1]) < std::fabs(a[0] - uv[0]) + std::fabs(a[1] - uv[1]))
            te = tw;
    }
    // Computed anew, since te may be the twin by now and the twin can run the other way.
    const double tq = te->revedge ? -r->te_t : r->te_t;
    // The object id is tested before the cast, as the edge's geometry is held by an untyped
    // pointer. The 3D edge below takes te_t without the sign change.
    if (te->pedge && nux_id_object(te->pedge) == NUX_CURVE_ID)
        fsplx_bend(static_cast<NUX_CURVE *>(te->pedge), tq, uv);
    void *E = nux_edge_of_te(te);
    if (E && nux_id_object(E) == NUX_CURVE_ID)
        fsplx_bend(static_cast<NUX_CURVE *>(E), r->te_t, P);
}

// Whether segment edge g at its end k runs into the corner of the face
// after p (p ends at the vertex), judged in space.
bool fsplx_angle_ok(NUX_TEDGE *p, NUX_TEDGE *g, int k)
{
    int st = 0;
    // Where the loop turns straight back from p onto its twin, with connection code -2, the corner
    // is the tip of a slit; it takes in the full turn, so every direction fits.
    if (p->twin && p->twin == p->next && nux_gcon_of_te(p, &st) == -2)
        return true;
    double uv[3], S[3], N[3], dp[2], dn[2], dg[2];
    void *Ep = nux_edge_of_te(p), *En = nux_edge_of_te(p->next), *Eg = g->edge;
    NUX_SURFACE *srf = p->owner && p->owner->owner ? static_cast<NUX_SURFACE *>(p->owner->owner->srf) : nullptr;
    // Whatever is missing or fails here gives false, so the candidate is passed over.
    if (!srf || !Ep || !En || !Eg || !fsplx_end(p->pedge, 1, uv) || nux_eval_srf_0_n(uv[0], uv[1], srf, S, N) < 0 ||
        nux_domain(Ep, dp) != 0 || nux_domain(En, dn) != 0 || nux_domain(Eg, dg) != 0)
        return false;
    // Ends in loop direction: a reversed edge's loop end is its curve's start.
    const double tp = p->revedge ? dp[0] : dp[1], tn = p->next->revedge ? dn[1] : dn[0];
    // k counts along the segment, dg along the curve. For an edge that is not reversed end 0 is
    // dg[0]; for a reversed one it is dg[1].
    const double tg = k == g->revedge ? dg[0] : dg[1];
    int on0 = 0, on1 = 0, code = 0;
    // The surface normal fixes the turning sense for asking whether g lies between the edge coming
    // in and the edge going out.
    return nux_eA_betw_eB0_eB1(0, N, k, tg, Eg, p->revedge ? 0 : 1, tp, Ep, p->next->revedge, tn, En, &on0, &on1,
                               &code) == 1;
}

// The trimming edge of f ending at the segment end (uv of g's pcurve at
// end k), with the angle test among several candidates.
NUX_TEDGE *fsplx_end_search(NUX_FACE *f, NUX_TEDGE *g, int k, bool angle)
{
    double P[3];
    if (!fsplx_end(g->pedge, k, P))
        return nullptr;
    std::vector<NUX_TEDGE *> hits;
    // Ends are compared in the parameter plane, which tells the two sides of a seam apart where
    // the points in space coincide. Matching the end of e gives the edge behind which the segment
    // will be linked.
    fsplx_each_te(f, [&](NUX_BOUNDARY *, NUX_TEDGE *e) {
        double Q[3];
        if (fsplx_end(e->pedge, 1, Q) && fsplx_dist(P, Q, 2) <= NUX_tol_dist)
            hits.push_back(e);
    });
    // Several edges can end at one vertex, for instance where slits meet. A single hit is taken
    // without the angle test; among several the first that passes is used.
    if (hits.size() <= 1)
        return hits.empty() ? nullptr : hits[0];
    for (NUX_TEDGE *e : hits)
        if (!angle || fsplx_angle_ok(e, g, k))
            return e;
    return nullptr;
}

NUX_TEDGE *fsplx_last(NUX_BOUNDARY *c) { return c->te0 ? c->te0->prev : nullptr; }

// The face among F and the faces split from it that holds segment c.
NUX_FACE *fsplx_find_face(NUX_FACE *F, int nnew, NUX_BOUNDARY *c, int *r)
{
    // Nothing has been split yet, so F is the sole candidate and no test is made.
    if (nnew == 0) {
        *r = 1;
        return F;
    }
    // Takes nnew + 1 faces from F on, so the new faces have to stand directly behind F in the
    // ring.
    std::vector<NUX_FACE *> faces;
    NUX_FACE *f = F;
    for (int i = 0; i <= nnew && f; ++i, f = f->next)
        faces.push_back(f);
    double d[2], P[3];
    // The segment's first edge stands for the whole segment through the middle of its pcurve.
    if (nux_domain(c->te0->pedge, d) != 0 || nux_eval1_0(0.5 * (d[0] + d[1]), c->te0->pedge, P) < 0)
        return nullptr;
    for (NUX_FACE *g : faces) {
        int doubt = 0;
        const int a = nux_bnd_active(P[0], P[1], g->ob, &doubt);
        if (a != 0) {
            *r = a;
            return g;
        }
    }
    // Second try for a middle that no face claimed, for instance on a slit: a face qualifies when
    // points a little to both sides in u are active. Over a u range of 2 the step is 0.002.
    for (NUX_FACE *g : faces) {
        double u[2], v[2];
        nux_dom_def_srf(static_cast<NUX_SURFACE *>(g->srf), u, v);
        const double du = 0.001 * (u[1] - u[0]);
        int doubt = 0;
        if (nux_bnd_active(P[0] + du, P[1], g->ob, &doubt) && nux_bnd_active(P[0] - du, P[1], g->ob, &doubt)) {
            *r = 1;
            return g;
        }
    }
    // Last try, by the segment's start in space. The hit must be on an edge whose connection code
    // is not -2, in a boundary with a type of 0 or more; r = -1 tells the caller that the face was
    // found this way.
    double S[4];
    if (fsplx_end(c->te0->edge, 0, S))
        for (NUX_FACE *g : faces) {
            NUX_PT_ON_TE res{};
            int err = 0;
            if (nux_q_pt_on_e_of_f(S, g, &res, &err) && res.te && res.te->gcon != -2 && res.te->owner &&
                res.te->owner->btype >= 0) {
                *r = -1;
                return g;
            }
        }
    return nullptr;
}

} // namespace

extern "C" {

NUX_CVXBND *nux_crv_x_bnds(NUX_FACE *F, NUX_CURVE *C, double tol, int *status)
{
    if (status)
        *status = 0;
    double dom[2];
    if (!F || !C || !F->srf || nux_domain(C, dom) != 0) {
        if (status)
            *status = 1;
        return nullptr;
    }
    // The ring begins with two records that have no edge, one for either end of C, so a curve
    // without crossings still forms one stretch.
    NUX_CVXBND *ring = nux_bld_cvxbnd(nullptr, nullptr, dom[0], 0.0, nullptr, 0.0, 0);
    nux_bld_cvxbnd(ring, ring, dom[1], 0.0, nullptr, 0.0, 0);
    int st = 0;
    fsplx_each_te(F, [&](NUX_BOUNDARY *, NUX_TEDGE *e) {
        // The walk cannot be left from inside the lambda, so after an error the remaining edges
        // are skipped here.
        void *E = nux_edge_of_te(e);
        if (st || !E)
            return;
        // The edge's own tolerance widens the search: 0.002 on the edge and 0.001 asked for give
        // 0.003, with NUX_tol_dist as the lower bound.
        NUX_XCC_HEADER *h = nux_bld_ccxh_eps(C, E, std::fmax(e->e_tol + tol, NUX_tol_dist), nullptr);
        nux_x_crv_crv_eps(h, &st);
        // Each edge starts again at the head of the ring, as its crossings can lie anywhere on C.
        NUX_CVXBND *pos = ring;
        if (!st)
            for (NUX_CCXD_EPS *p = h->ccxd0; p; p = p->next == h->ccxd0 ? nullptr : p->next)
                fsplx_merge(ring, &pos, C, p, e, tol);
        nux_db_ccxh_eps(&h);
    });
    if (st) {
        nux_dbl_cvxbnd(&ring);
        if (status)
            *status = st;
        return nullptr;
    }
    // The last record has no stretch behind it and is left out. The class replaces the seg value
    // that fsplx_merge used as its mark. On an error the ring is still returned with the status
    // set, and the caller has to free it.
    for (NUX_CVXBND *r = ring; r->next != ring && !st; r = r->next)
        r->seg = fsplx_classify(F, C, r, tol, &st);
    if (st && status)
        *status = st;
    return ring;
}

// Pulls the end of the 3D edge onto the surface point and the tangent direction that its pcurve
// gives there.
int nux_refit_e_endpt(NUX_TEDGE *te, int end)
{
    if (!te || !te->edge || !te->pedge || nux_id_object(te->edge) != NUX_CURVE_ID || !te->owner ||
        !te->owner->owner)
        return 2;
    double d[2], uv[3], T[3];
    // The tangent is taken from inside the curve, from the left at the end and from the right at
    // the start.
    if (nux_domain(te->pedge, d) != 0 || nux_eval1_0tk(d[end], te->pedge, end ? -1 : 1, uv, T, nullptr) < 0)
        return 2;
    double P[3], D[3];
    auto *srf = static_cast<NUX_SURFACE *>(te->owner->owner->srf);
    if (!nux_srf_duv_map_dV(srf, uv[0], uv[1], T, P, D))
        return 2;
    // The pcurve's parameter is used on the 3D edge unchanged, so both must share one
    // parametrisation; a reversed edge, whose pcurve runs over negated values, would not fit.
    double x = d[end];
    return nux_crv_mod_ptdir(static_cast<NUX_CURVE *>(te->edge), &x, P, D, D);
}

// Returns C's crossing records with a boundary segment on those stretches that lie inside F. With
// refine, C itself and the crossed edges are bent to meet, so a caller that needs them unchanged
// must pass 0.
NUX_CVXBND *nux_crv_on_face(NUX_FACE *F, NUX_CURVE *C, double tol, double btol, int refine, int *status)
{
    if (status)
        *status = 0;
    // A curve with a negative form is refused with null and no status, which nux_f_spl_jn_bnds
    // reads as nothing to do.
    if (!F || !C || nux_get_form_crv(C) < 0)
        return nullptr;
    int st = 0;
    NUX_CVXBND *ring = nux_crv_x_bnds(F, C, tol, &st);
    if (!ring || st) {
        nux_dbl_cvxbnd(&ring);
        nux_error(6189, 1, NUX_ERR_DEGENERATE, 2, status);
        return nullptr;
    }
    double dom[2];
    nux_domain(C, dom);
    if (refine) {
        for (NUX_CVXBND *r = ring;; r = r->next) {
            const bool first = r == ring, last = r->next == ring;
            // Inner crossings are refined as they are. At C's two ends it is done just when the
            // neighbouring stretch is inside the face, since no segment would use the point
            // otherwise.
            if (r->te && (!first || r->seg == 0) && (!last || r->prev->seg == 0)) {
                double X[4], t = r->t;
                void *E = nux_edge_of_te(r->te);
                if (!E || nux_eval1_0(r->te_t, E, X) < 0) {
                    nux_error(7449, 1, NUX_ERR_DEGENERATE, 2, &st);
                    nux_dbl_cvxbnd(&ring);
                    nux_error(6189, 2, NUX_ERR_DEGENERATE, 2, status);
                    return nullptr;
                }
                if (nux_close_point(C, X, &t) >= 0) {
                    const double L = dom[1] - dom[0];
                    // On a closed C the nearest point may jump across its joint. Over [0, 10] a
                    // record at 0.2 with a nearest parameter of 9.9 is such a jump; moving it
                    // would break the order of the ring, so it stays.
                    const bool seam = (r->t - dom[0] < 0.1 * L && dom[1] - t < 0.1 * L) ||
                                      (dom[1] - r->t < 0.1 * L && t - dom[0] < 0.1 * L);
                    if (std::fabs(t - r->t) > 1000.0 * NUX_tol_knot && !seam)
                        r->t = t;
                }
                double Q[4];
                // C is bent just for gaps within tolerance; a larger one would distort it visibly.
                if (nux_eval1_0(r->t, C, Q) >= 0 && fsplx_dist(Q, X, 3) <= NUX_tol_dist + tol)
                    fsplx_bend(C, r->t, X);
            }
            if (last)
                break;
        }
        // Moving the records may have brought two of them together. One of such a pair is taken
        // out, as long as more than the two end records remain.
        NUX_CVXBND *r = ring->next;
        while (ring->next->next != ring && r != ring) {
            NUX_CVXBND *n = r->next;
            if (std::fabs(r->t - r->prev->t) <= NUX_tol_knot) {
                // If r is the last record its predecessor goes instead, which keeps C's end in the
                // ring; the head is not removed either.
                NUX_CVXBND *gone = n == ring ? r->prev : r;
                if (gone == ring)
                    break;
                gone->prev->next = gone->next;
                gone->next->prev = gone->prev;
                // The record is made a ring of its own first, because nux_dbl_cvxbnd deletes a
                // whole ring.
                gone->next = gone->prev = gone;
                nux_dbl_cvxbnd(&gone);
            }
            r = n;
        }
    }
    for (NUX_CVXBND *r = ring; r->next != ring; r = r->next) {
        if (r->seg != 0)
            continue;
        NUX_CVXBND *n = r->next;
        // An untrimmed curve is used directly and must not be freed below, unlike a trimmed piece.
        const bool whole = std::fabs(r->t - dom[0]) <= NUX_tol_knot && std::fabs(n->t - dom[1]) <= NUX_tol_knot;
        NUX_CURVE *piece = whole ? C : nux_crv_trim(C, r->t, n->t);
        int err = 0;
        r->bnd = piece ? nux_bnd_bseg_cof(piece, F, tol, btol, &err) : nullptr;
        if (piece && piece != C)
            nux_db_crv(&piece);
        if (err) {
            nux_dbl_cvxbnd(&ring);
            nux_error(6189, 3, NUX_ERR_DEGENERATE, 2, status);
            return nullptr;
        }
        if (!r->bnd || !r->bnd->te0)
            continue;
        // The segment's two ends are fitted to the surface first, because the crossed edges are
        // then bent through these very points.
        NUX_TEDGE *g0 = r->bnd->te0, *g1 = fsplx_last(r->bnd);
        nux_refit_e_endpt(g0, 0);
        nux_refit_e_endpt(g1, 1);
        if (refine) {
            // The start belongs to the crossing at r and the end to the one at n; a record without
            // an edge is skipped inside.
            fsplx_bend_edge(F, r, g0, 0);
            fsplx_bend_edge(F, n, g1, 1);
        }
    }
    return ring;
}

// Links the segments into the face one after another. Where a segment's ends fall decides the
// result: two on one loop split the face, on two loops join them, one end makes a slit, and none
// gives a new loop or a free slit. The curve's segments stay in the ring unless they are used up.
int nux_f_spl_bsegs(NUX_FACE *F, NUX_CVXBND *ring, int *nnew, int *njoin, int *nslit, int *status)
{
    int a = 0, b = 0, c = 0;
    int *pn = nnew ? nnew : &a, *pj = njoin ? njoin : &b, *ps = nslit ? nslit : &c;
    *pn = *pj = *ps = 0;
    if (status)
        *status = 0;
    if (!F || !ring)
        return -1;
    int st = 0;
    for (NUX_CVXBND *x = ring;; x = x->next) {
        NUX_BOUNDARY *seg = x->bnd;
        if (seg && seg->te0) {
            NUX_TEDGE *g0 = seg->te0, *g1 = fsplx_last(seg);
            double S[4], E[4];
            // Closed means that the ends meet in space; the segment then gets a real loop type,
            // while an open one is marked -1.
            const bool closed = fsplx_end(g0->edge, 0, S) && fsplx_end(g1->edge, 1, E) && fsplx_dist(S, E, 3) <= NUX_tol_dist;
            seg->btype = closed ? nux_q_bnd_type(seg) : -1;
            int r = 1;
            // The count so far is passed in, since an earlier segment may have split F and this
            // one may lie in a new piece.
            NUX_FACE *f = fsplx_find_face(F, *pn, seg, &r);
            if (f) {
                // A cut has two sides, so the segment is paired with a reversed copy, one for
                // either direction of travel.
                NUX_BOUNDARY *R = nux_cpy_rev_bnd_bseg(seg);
                NUX_PT_ON_TE on0{}, on1{};
                int err = 0;
                const bool s_on = !closed && nux_q_pt_on_e_of_f(S, f, &on0, &err) && on0.te;
                const bool e_on = !closed && nux_q_pt_on_e_of_f(E, f, &on1, &err) && on1.te;
                const bool angle = r == 1;
                bool taken = false;
                if (s_on && e_on) {
                    // Both ends may lie on one edge, and dividing it at S makes the record for E
                    // out of date; the update below moves that record to the proper part before
                    // the second division.
                    NUX_TEXV vs_rec{on0.te, on0.t}, ve_rec{on1.te, on1.t};
                    NUX_TEDGE *d0 = nux_te_div_at_pt(vs_rec.t, vs_rec.te, S, &st);
                    if (d0)
                        nux_texV_te_div_upd(vs_rec.te, &ve_rec);
                    NUX_TEDGE *d1 = !st ? nux_te_div_at_pt(ve_rec.t, ve_rec.te, E, &st) : nullptr;
                    if (st || !d0 || !d1)
                        return 0;
                    // Searched after both divisions, when the ends have become vertices at which
                    // trimming edges end.
                    NUX_TEDGE *vs = fsplx_end_search(f, g0, 0, angle), *ve = fsplx_end_search(f, g1, 1, angle);
                    // A face found by its boundary alone should not offer a corner for the
                    // segment, so a hit is reported as status -1.
                    if (r == -1 && (vs || ve)) {
                        if (status)
                            *status = -1;
                        return 0;
                    }
                    if (vs && ve && vs->owner == ve->owner)
                        *pn += nux_f_spl_bnd(r == -1, seg, R, vs, ve, &st);
                    else if (vs && ve)
                        *pj += nux_f_jn_bnds(seg, R, vs, ve);
                    else if (vs)
                        *ps += nux_f_add_bnd_slot(seg, R, vs);
                    else if (ve)
                        *ps += nux_f_add_bnd_slot(R, seg, ve);
                    else
                        *ps += nux_f_add_slot_loop(f, seg, R), taken = true;
                } else if (e_on) {
                    if (!nux_te_div_at_pt(on1.t, on1.te, E, &st) || st)
                        return 0;
                    // R comes first here: entering at the segment's end, the loop runs back along
                    // the reversed copy and returns along the segment.
                    if (NUX_TEDGE *ws = fsplx_end_search(f, g1, 1, true))
                        *ps += nux_f_add_bnd_slot(R, seg, ws);
                    else
                        *ps += nux_f_add_slot_loop(f, seg, R), taken = true;
                } else if (s_on) {
                    // Mirror case with the start on an edge, so the segment leads into the face
                    // and R leads back.
                    if (!nux_te_div_at_pt(on0.t, on0.te, S, &st) || st)
                        return 0;
                    if (NUX_TEDGE *vs = fsplx_end_search(f, g0, 0, true))
                        *ps += nux_f_add_bnd_slot(seg, R, vs);
                    else
                        *ps += nux_f_add_slot_loop(f, seg, R), taken = true;
                } else if (seg->btype == 1) {
                    *pn += nux_f_spl_new_loop(f, seg, R, &st), taken = true;
                } else if (seg->btype == 0) {
                    *pn += nux_f_spl_new_loop(f, R, seg, &st), taken = true;
                } else {
                    *ps += nux_f_add_slot_loop(f, seg, R), taken = true;
                }
                if (st) {
                    if (status)
                        *status = st;
                    return 0;
                }
                // taken means that the face now holds the boundary records themselves. Otherwise
                // the linking has used their edges at most, and the record of R is released here.
                if (R && !R->te0)
                    nux_db_bnd(&R);
                else if (R && !taken)
                    nux_db_bnd(&R);
                // The segment now belongs to the face, or its edges do.
                if (taken || !seg->te0)
                    x->bnd = nullptr;
                // The emptied segment record is no longer reachable through x->bnd, so it has to
                // go now.
                if (!seg->te0 && !taken)
                    nux_db_bnd(&seg);
            }
        }
        if (x->next == ring)
            break;
    }
    return *pn + *pj + *ps != 0 ? *pn : -1;
}

// Runs the two steps above with refinement on, so C and the crossed edges of F may change shape.
int nux_f_spl_jn_bnds(NUX_FACE *F, NUX_CURVE *C, double tol, double btol, int *status)
{
    if (status)
        *status = 0;
    int st = 0;
    NUX_CVXBND *ring = nux_crv_on_face(F, C, tol, btol, 1, &st);
    if (st) {
        if (status)
            *status = st;
        return 0;
    }
    if (!ring)
        return -1;
    int nnew = 0, njoin = 0, nslit = 0;
    nux_f_spl_bsegs(F, ring, &nnew, &njoin, &nslit, &st);
    // Segments that went into the face were cleared from their records, so freeing the ring does
    // not touch them.
    nux_dbl_cvxbnd(&ring);
    if (st) {
        if (status)
            *status = st;
        return 0;
    }
    // Loops joined or slits added without a new face give 0; -1 is left for a face that did not
    // change.
    return nnew + njoin + nslit != 0 ? nnew : -1;
}

} // extern "C"
