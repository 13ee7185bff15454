// Resolution of surface/surface intersection points into point segments.
#include "NurbsKernel/C/ssx/nux_ssxres.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxchain.h"
#include "NurbsKernel/C/ssx/nux_ssxcnorm.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssx/nux_ssxeval.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

namespace {

// Calls of the recursion on this thread; every 50th polls the abort hook.
thread_local unsigned ssxres_calls = 0;

// The patch's parameter box: lo u, lo v, hi u, hi v.
void ssxres_dom(const NUX_SURFACE *p, double r[4])
{
    // Both end nodes are dereferenced unchecked, so p must have node0 and noden. The order puts
    // the low bound of direction k at r[k] and the high bound at r[k + 2], which the split code
    // relies on when it indexes by direction.
    r[0] = *p->node0->u, r[1] = *p->node0->v;
    r[2] = *p->noden->u, r[3] = *p->noden->v;
}

bool ssxres_plane(NUX_SURFACE *s)
{
    // A null surface gets type 0 and so counts as no plane.
    const int t = s ? nux_get_srf_type(s) : 0;
    return t == 1 || t == 21;
}

int ssxres_count(const NUX_XSSD *ring)
{
    // The walk stops at the head or at a null link, so a null ring gives 0 and a linear list is
    // counted as well.
    int n = 0;
    if (const NUX_XSSD *x = ring)
        do {
            ++n;
            x = x->next;
        } while (x && x != ring);
    return n;
}

bool ssxres_touching(NUX_CNORMD *c, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B)
{
    // dist carries a sign, hence the absolute value. An overlap result below 3 does not count as
    // lying on both nodes.
    return std::fabs(c->dist) < NUX_tol_dist && nux_q_cnorm_nodes_overlap(c, A->node, B->node) >= 3;
}

template <class F> void ssxres_each_cn(NUX_CNORMD *ring, F f)
{
    if (NUX_CNORMD *c = ring)
        do {
            // f returns true to stop the walk early; the searches below use that to keep the first
            // match.
            NUX_CNORMD *nx = c->next;
            if (f(c))
                return;
            c = nx;
        } while (c && c != ring);
}

template <class F> void ssxres_each_pt(const NUX_XSSD *ring, F f)
{
    if (const NUX_XSSD *x = ring)
        do {
            // The link is read after f has run, so f must leave the links of x alone. Callers that
            // want to move a point only remember it here and relink it once the walk is over.
            f(x);
            x = x->next;
        } while (x && x != ring);
}


// ---- Newton search between two patches ----

struct SsxresPt {
    // Point, first and second partials at one parameter pair. For the second surface of a pair, Su
    // and Sv play the part of the s and t partials.
    double S[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
    bool at(NUX_SURFACE *p, double u, double v)
    {
        return nux_eval_srf_2(u, v, p, S, Su, Sv, Suu, Suv, Svv) != 0;
    }
};

double ssxres_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One Newton matrix and right-hand side of system type (0 common normal,
// 1 parallel normals, 2 intersection point) at (P, Q); false when a
// direction degenerates.
bool ssxres_system(int type, const SsxresPt &P, const SsxresPt &Q, double M[4][4], double rhs[4])
{
    // d is the gap P - Q, the residual that the systems drive to zero or make perpendicular to the
    // tangents. The unknowns are the steps in (u, v, s, t), in that order.
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = P.S[k] - Q.S[k];
    // Three rows ask the linearised surfaces to meet: P + Su du + Sv dv = Q + Qs ds + Qt dt. That
    // leaves one freedom, sliding along the intersection curve, which the fourth row removes.
    if (type == 2) {
        double NP[3], NQ[3], T[3], nP[3], nQ[3];
        nux_V_AxB(P.Su, P.Sv, NP);
        nux_V_AxB(Q.Su, Q.Sv, NQ);
        const double lp = nux_v_len(NP, 3), lq = nux_v_len(NQ, 3);
        if (lp < NUX_tol_machsqrt || lq < NUX_tol_machsqrt)
            return false;
        for (int k = 0; k < 3; ++k)
            nP[k] = NP[k] / lp, nQ[k] = NQ[k] / lq;
        nux_V_AxB(nP, nQ, T);
        // The length of T is the sine of the angle between the unit normals, so this system gives
        // up where the surfaces are tangent or nearly so: no curve direction exists there.
        const double lt = nux_v_len(T, 3);
        if (lt < NUX_tol_machsqrt)
            return false;
        for (int k = 0; k < 3; ++k) {
            T[k] /= lt;
            M[k][0] = P.Su[k], M[k][1] = P.Sv[k], M[k][2] = -Q.Su[k], M[k][3] = -Q.Sv[k];
            rhs[k] = -d[k];
        }
        // The two points' moves along T must add up to zero. This keeps the pair from drifting
        // along the curve and makes the matrix square.
        M[3][0] = ssxres_dot(P.Su, T), M[3][1] = ssxres_dot(P.Sv, T);
        M[3][2] = ssxres_dot(Q.Su, T), M[3][3] = ssxres_dot(Q.Sv, T);
        rhs[3] = 0.0;
        return true;
    }
    // Rows on Q's partials: (P - Q) . Qs and (P - Q) . Qt.
    auto q_rows = [&](int r) {
        // These are the derivatives of (P - Q) . Qs and (P - Q) . Qt. The s and t columns have two
        // terms, because a move on Q changes both the gap and the tangent it is measured against.
        // The right-hand side is the negated residual.
        const double *Qs = Q.Su, *Qt = Q.Sv;
        M[r][0] = ssxres_dot(P.Su, Qs), M[r][1] = ssxres_dot(P.Sv, Qs);
        M[r][2] = -ssxres_dot(Qs, Qs) + ssxres_dot(d, Q.Suu);
        M[r][3] = -ssxres_dot(Qt, Qs) + ssxres_dot(d, Q.Suv);
        rhs[r] = -ssxres_dot(d, Qs);
        M[r + 1][0] = ssxres_dot(P.Su, Qt), M[r + 1][1] = ssxres_dot(P.Sv, Qt);
        M[r + 1][2] = -ssxres_dot(Qs, Qt) + ssxres_dot(d, Q.Suv);
        M[r + 1][3] = -ssxres_dot(Qt, Qt) + ssxres_dot(d, Q.Svv);
        rhs[r + 1] = -ssxres_dot(d, Qt);
    };
    if (type == 0) {
        // The same two conditions on P's partials: the gap must also be perpendicular to Su and
        // Sv. Where d is zero, all four rows are products with the same 3 by 4 Jacobian, so the
        // matrix has rank 3 at most and the solve may fail at a true intersection.
        M[0][0] = ssxres_dot(P.Su, P.Su) + ssxres_dot(d, P.Suu);
        M[0][1] = ssxres_dot(P.Sv, P.Su) + ssxres_dot(d, P.Suv);
        M[0][2] = -ssxres_dot(Q.Su, P.Su), M[0][3] = -ssxres_dot(Q.Sv, P.Su);
        rhs[0] = -ssxres_dot(d, P.Su);
        M[1][0] = ssxres_dot(P.Su, P.Sv) + ssxres_dot(d, P.Suv);
        M[1][1] = ssxres_dot(P.Sv, P.Sv) + ssxres_dot(d, P.Svv);
        M[1][2] = -ssxres_dot(Q.Su, P.Sv), M[1][3] = -ssxres_dot(Q.Sv, P.Sv);
        rhs[1] = -ssxres_dot(d, P.Sv);
        q_rows(2);
        return true;
    }
    // Q's foot conditions fill rows 0 and 1. Rows 2 and 3 ask P's normal to be perpendicular to Qs
    // and Qt, that is, parallel to Q's normal; they do not involve the gap.
    q_rows(0);
    double N[3], a[3], b[3], Nu[3], Nv[3];
    nux_V_AxB(P.Su, P.Sv, N);
    nux_V_AxB(P.Suu, P.Sv, a);
    nux_V_AxB(P.Su, P.Suv, b);
    // Product rule for N = Su x Sv: Nu = Suu x Sv + Su x Suv, and below Nv = Suv x Sv + Su x Svv.
    // N is left unnormalised, so no derivative of its length is needed.
    for (int k = 0; k < 3; ++k)
        Nu[k] = a[k] + b[k];
    nux_V_AxB(P.Suv, P.Sv, a);
    nux_V_AxB(P.Su, P.Svv, b);
    for (int k = 0; k < 3; ++k)
        Nv[k] = a[k] + b[k];
    M[2][0] = ssxres_dot(Nu, Q.Su), M[2][1] = ssxres_dot(Nv, Q.Su);
    M[2][2] = ssxres_dot(N, Q.Suu), M[2][3] = ssxres_dot(N, Q.Suv);
    rhs[2] = -ssxres_dot(N, Q.Su);
    M[3][0] = ssxres_dot(Nu, Q.Sv), M[3][1] = ssxres_dot(Nv, Q.Sv);
    M[3][2] = ssxres_dot(N, Q.Suv), M[3][3] = ssxres_dot(N, Q.Svv);
    rhs[3] = -ssxres_dot(N, Q.Sv);
    return true;
}

// Newton iteration of one system type from x (u, v, s, t), best pair into
// best: -1 solve failed, 0 converged, 1 left the patches, 2 out of steps.
int ssxres_newton_it(int type, NUX_SURFACE *pA, NUX_SURFACE *pB, const double rA[4], const double rB[4],
                     double x[4], int maxit, double tol, double best[4], double *bestd)
{
    // The bounds of both patches are merged in the order of x, so one loop can damp and clamp all
    // four unknowns.
    const double lo[4] = {rA[0], rA[1], rB[0], rB[1]}, hi[4] = {rA[2], rA[3], rB[2], rB[3]};
    SsxresPt P, Q;
    double lastP[3] = {0, 0, 0}, lastQ[3] = {0, 0, 0}, prev_sa = -1.0, prev_sb = -1.0;
    int clamped_run = 0;
    for (int it = 0; it <= maxit; ++it) {
        if (!P.at(pA, x[0], x[1]) || !Q.at(pB, x[2], x[3]))
            return -1;
        double dd[3] = {P.S[0] - Q.S[0], P.S[1] - Q.S[1], P.S[2] - Q.S[2]};
        const double dist = nux_v_len(dd, 3);
        // The best pair is recorded before the step is tried, so a failed solve or a run that
        // leaves the patches still hands back its closest pair. The caller must set bestd first,
        // to HUGE_VAL for a fresh search.
        if (dist < *bestd) {
            *bestd = dist;
            std::memcpy(best, x, 4 * sizeof(double));
        }
        double M[4][4], rhs[4], step[4];
        if (!ssxres_system(type, P, Q, M, rhs))
            return -1;
        // The solver takes an array of row pointers, not a 4 by 4 block.
        double *rows[4] = {M[0], M[1], M[2], M[3]};
        if (!nux_slv_nxn(rows, rhs, step, 4))
            return -1;
        // Early steps are capped at a share of each parameter range, since a poor start can throw
        // the first Newton steps far off. On a range of 2 the first step is at most 0.3, the
        // second 0.5, the third 1, and later ones the whole range.
        const double damp = it == 0 ? 0.15 : it == 1 ? 0.25 : it == 2 ? 0.5 : 1.0;
        bool clamped = false;
        for (int k = 0; k < 4; ++k) {
            const double lim = damp * (hi[k] - lo[k]);
            step[k] = std::clamp(step[k], -lim, lim);
            const double nx = x[k] + step[k];
            const double cx = std::clamp(nx, lo[k], hi[k]);
            if (cx != nx)
                clamped = true;
            // The step becomes the move really made after clamping, so the convergence test below
            // measures true movement and not the solver's wish.
            step[k] = cx - x[k];
            x[k] = cx;
        }
        // One clamped step is tolerated, as the next may turn back inside. Two in a row mean that
        // the solution lies outside the patches.
        clamped_run = clamped ? clamped_run + 1 : 0;
        if (clamped_run >= 2)
            return 1;
        const double sa = std::fabs(step[0]) + std::fabs(step[1]), sb = std::fabs(step[2]) + std::fabs(step[3]);
        // Converged once the steps sit at their floor: tiny and no longer
        // shrinking.
        if (it >= 4 && nux_q_dist1(lastP, P.S, tol, 3) && nux_q_dist1(lastQ, Q.S, tol, 3) && sa <= 1e-7 &&
            sb <= 1e-7 && sa >= 0.5 * prev_sa && sb >= 0.5 * prev_sb) {
            // P and Q belong to the parameters before the last step, so the pair is evaluated
            // again. On equal distance the later pair wins.
            if (P.at(pA, x[0], x[1]) && Q.at(pB, x[2], x[3])) {
                for (int k = 0; k < 3; ++k)
                    dd[k] = P.S[k] - Q.S[k];
                if (nux_v_len(dd, 3) <= *bestd) {
                    *bestd = nux_v_len(dd, 3);
                    std::memcpy(best, x, 4 * sizeof(double));
                }
            }
            // The closest pair seen is returned, which need not be the last iterate.
            std::memcpy(x, best, 4 * sizeof(double));
            return 0;
        }
        // The next pass compares its points and step sizes with these. A step that still halves
        // keeps the loop going: after 4e-8, a step of 1e-8 is below 2e-8 and does not yet count as
        // settled.
        std::memcpy(lastP, P.S, sizeof lastP);
        std::memcpy(lastQ, Q.S, sizeof lastQ);
        prev_sa = sa, prev_sb = sb;
    }
    return 2;
}

// ---- Split choice helpers ----

// o(p): 0 at the middle of [lo, hi], 1 at its ends.
double ssxres_off(double p, double lo, double hi)
{
    // For [0, 4] and p = 3 this gives |3 - 2| * 2 / 4 = 0.5. An empty range counts as an end and
    // gives 1.
    return hi > lo ? std::fabs(p - 0.5 * (lo + hi)) * 2.0 / (hi - lo) : 1.0;
}

bool ssxres_on_edge(double p, double lo, double hi)
{
    return std::fabs(p - lo) <= NUX_tol_knot || std::fabs(p - hi) <= NUX_tol_knot;
}

// One sample for the gap search: t along the split direction, s along the other.
struct SsxresTS {
    double t, s;
};

// Unlinks x from *ring (a ring of one point then).
NUX_XSSD *ssxres_take(NUX_XSSD **ring, NUX_XSSD *x) { return nux_xssd_extract(ring, x, x); }

void ssxres_put(NUX_XSSD **ring, NUX_XSSD *x)
{
    // A null x is accepted, so the give-back paths need not test what they extracted. x may also
    // be a whole ring, which is spliced in as it is.
    if (x)
        *ring = nux_xssd_insert(*ring, x);
}

// The mate of s in the header ring through a touching common normal of
// the span pair (its V_id shared with the mate).
NUX_XSSD *ssxres_cn_mate(NUX_XSSD *s, NUX_XSS_HSPSP *h, NUX_XSS_SPASPB *sp, const NUX_XSS_PATCH *A,
                         const NUX_XSS_PATCH *B)
{
    // The mate stays linked in undist0; the caller must take it out before putting it into another
    // ring. The walk ends at the first common normal that carries the mate's V_id and overlaps
    // both nodes.
    NUX_XSSD *m = nux_find_xssd_mate(s, h->undist0);
    if (!m)
        return nullptr;
    bool ok = false;
    ssxres_each_cn(sp->cnormd0, [&](NUX_CNORMD *c) {
        ok = c->V_id == m->V_id && nux_q_cnorm_nodes_overlap(c, A->node, B->node) >= 3;
        return ok;
    });
    return ok ? m : nullptr;
}

// The only inactive point of the span pair inside the patch pair.
NUX_XSS_INACT *ssxres_inact_in(NUX_XSS_SPASPB *sp, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B)
{
    // The first match is returned, so the answer is unambiguous only where the caller has already
    // counted a single inactive point.
    NUX_XSS_INACT *found = nullptr;
    if (NUX_XSS_INACT *q = sp->inact0)
        do {
            if (nux_q_inact_in_spsp(q, sp, A->bez, B->bez)) {
                found = q;
                break;
            }
            q = q->next;
        } while (q && q != sp->inact0);
    return found;
}

} // namespace

extern "C" {

// ---- Newton search ----

int nux_ss_find_int_pt(NUX_SURFACE *pA, NUX_SURFACE *pB, double *uvA, double *uvB, int maxit, double tol)
{
    // Returns 1 for an intersection point, 2 for parallel normals, 3 for a common normal or merely
    // the closest pair found, and 0 for nothing usable. uvA and uvB hold the start on entry and
    // are overwritten only when the result is not 0.
    if (!pA || !pB || !uvA || !uvB || !pA->node0 || !pB->node0)
        return 0;
    double rA[4], rB[4];
    ssxres_dom(pA, rA);
    ssxres_dom(pB, rB);
    double x[4] = {uvA[0], uvA[1], uvB[0], uvB[1]}, best[4], bestd = HUGE_VAL;
    std::memcpy(best, x, sizeof best);
    static const int result_of[3] = {3, 2, 1};
    int result = 0, outside = 0;
    for (int type = 0; type < 3 && !result; ++type) {
        double y[4];
        // Each system starts from the best pair of the ones before it, and the first that
        // converges ends the search. Type 2, the true intersection, is therefore tried only after
        // types 0 and 1 have failed.
        std::memcpy(y, best, sizeof y);
        double tb[4], tbd = HUGE_VAL;
        std::memcpy(tb, y, sizeof tb);
        const int r = ssxres_newton_it(type, pA, pB, rA, rB, y, maxit, tol, tb, &tbd);
        // A converged pair replaces the earlier best even when it lies farther apart; an
        // unconverged one must be closer.
        if (tbd < bestd || r == 0) {
            bestd = tbd;
            std::memcpy(best, r == 0 ? y : tb, sizeof best);
        }
        if (r == 0)
            result = result_of[type];
        else if (r == 1)
            ++outside;
    }
    if (!result) {
        // Without convergence the closest pair still counts as result 3, unless all three runs
        // left the patches or no pair could be evaluated at all.
        if (outside == 3 || bestd == HUGE_VAL)
            return 0;
        result = 3;
    }
    const double lo[4] = {rA[0], rA[1], rB[0], rB[1]}, hi[4] = {rA[2], rA[3], rB[2], rB[3]};
    for (int k = 0; k < 4; ++k)
        if (best[k] - lo[k] <= 0.00001 || hi[k] - best[k] <= 0.00001)
            return 0;
    uvA[0] = best[0], uvA[1] = best[1], uvB[0] = best[2], uvB[1] = best[3];
    return result;
}

// ---- Interior common normals ----

double nux_cnorm_split_score(const NUX_CNORMD *c, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B,
                             const NUX_XSS_SPASPB *sp, const NUX_XSSD *ring, int *srf, int *dir)
{
    // A return of 0 means no proposal; srf and dir are then 0 as well and must not be read as a
    // choice. Normals of nearly zero length are skipped, since they mark contact points and not
    // gaps to cut through.
    if (srf)
        *srf = 0;
    if (dir)
        *dir = 0;
    if (!c || !A || !B || !A->bez || !B->bez || std::fabs(c->dist) < NUX_tol_dist)
        return 0.0;
    double ra[4], rb[4];
    ssxres_dom(A->bez, ra);
    ssxres_dom(B->bez, rb);
    const double *p[2] = {c->pVa, c->pVb};
    const double *r[2] = {ra, rb};
    // Both foot points must lie in their patches, with the knot tolerance allowed at the bounds.
    // One foot outside rules the normal out.
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k)
            if (p[s][k] < r[s][k] - NUX_tol_knot || p[s][k] > r[s][k + 2] + NUX_tol_knot)
                return 0.0;
    const bool planeA = ssxres_plane(A->srf), planeB = ssxres_plane(B->srf);
    // One score per possible cut, indexed 2 * surface + direction, so that besti / 2 and besti % 2
    // recover the choice further down.
    double cand[4] = {0, 0, 0, 0}; // A-u, A-v, B-u, B-v
    for (int s = 0; s < 2; ++s) {
        // A plane is split only against a plane.
        if ((s == 0 && planeA && !planeB) || (s == 1 && planeB && !planeA))
            continue;
        const bool eu = ssxres_on_edge(p[s][0], r[s][0], r[s][2]), ev = ssxres_on_edge(p[s][1], r[s][1], r[s][3]);
        const double ou = ssxres_off(p[s][0], r[s][0], r[s][2]), ov = ssxres_off(p[s][1], r[s][1], r[s][3]);
        double *cu = &cand[2 * s], *cv = &cand[2 * s + 1];
        // At a corner neither direction can be cut without an empty half. For B that drops only
        // B's two candidates.
        if (eu && ev) {
            if (s == 0)
                return 0.0; // a corner of A: no proposal at all
            continue;
        }
        // A foot on a u bound can be cut only in v, and the reverse. The extra 1 ranks such a cut
        // above the cuts through interior feet: with ov = 0.4 it scores 1.6, against 0.6 for an
        // interior foot.
        if (eu)
            *cv = 2.0 - ov;
        else if (ev)
            *cu = 2.0 - ou;
        else
            *cu = 1.0 - ou, *cv = 1.0 - ov;
    }
    int besti = -1;
    double bests = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int s = i / 2, d = i % 2;
        // A cut that would be bad for the points of the pair is struck out here. The strict
        // comparison below lets the earlier candidate win a tie, in the order A-u, A-v, B-u, B-v.
        if (cand[i] > 0.0 && !nux_q_uv_split_ok(s, d, p[s][d], sp, ring, A->bez, B->bez))
            cand[i] = 0.0;
        if (cand[i] > bests)
            bests = cand[i], besti = i;
    }
    if (besti < 0)
        return 0.0;
    if (srf)
        *srf = besti / 2;
    if (dir)
        *dir = besti % 2;
    // The edge bonus served only to rank the candidates and is taken off again, so callers can
    // compare scores of different normals on one scale: 1.6 becomes 0.6.
    return bests > 1.0 ? bests - 1.0 : bests;
}

int nux_q_cnorm_loop(const NUX_CNORMD *c, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B)
{
    if (!c || !A || !B || !A->srf || !B->srf || !A->bez || !B->bez)
        return 0;
    // Returns 1 when the gap between the surfaces, taken to second order around the normal, closes
    // in every direction within reach of the patches. The intersection may then run round the
    // normal as a loop that no boundary point would reveal.
    NuxSsxEval2 ea, eb;
    if (!ea.at(A->srf, c->pVa) || !eb.at(B->srf, c->pVb))
        return 0;
    double NA[3], n[3], t1[3], t2[3];
    // P[0] is the point, P[1] and P[2] the first partials. A degenerate normal on A leaves no
    // frame to compare in, hence the early exit.
    nux_V_AxB(ea.P[1], ea.P[2], NA);
    if (nux_v_len(NA, 3) < NUX_tol_mach || !nux_V_basis_3d(NA, n, t1, t2))
        return 0;
    double ha[6], hb[6];
    // Each form is a triangle of 3 + 2 + 1 numbers in one array of six. The second-order terms are
    // row0[2], row1[1] and row2[0]. Both surfaces are expressed in A's frame, so their difference
    // describes how the gap changes.
    NUX_HFORM fa{ha, ha + 3, ha + 5}, fb{hb, hb + 3, hb + 5};
    if (nux_der2_srf_tan_fr(ea.grid, t1, t2, n, &fa) != 0 || nux_der2_srf_tan_fr(eb.grid, t1, t2, n, &fb) != 0)
        return 0;
    double L = fa.row0[2] - fb.row0[2], M = fa.row1[1] - fb.row1[1], N = fa.row2[0] - fb.row2[0];
    double U[2], W[2];
    // Real directions in which the difference form vanishes mean that the gap does not change the
    // same way all round, so no loop is claimed.
    const int roots = nux_slv_quad_hom(L, 2.0 * M, N, U, W);
    if (roots == 1 || roots == 2 || roots == -1)
        return 0;
    const double d[3] = {ea.P[0][0] - eb.P[0][0], ea.P[0][1] - eb.P[0][1], ea.P[0][2] - eb.P[0][2]};
    // h is the signed gap along n. When it is positive the form is negated, so that from here on a
    // positive form means that the gap closes, whichever surface lies on top.
    double h = ssxres_dot(d, n);
    if (h > 0.0)
        L = -L, M = -M, N = -N;
    h = std::fabs(h);
    const nux_mmbox *ba = nux_box(A->bez), *bb = nux_box(B->bez);
    if (!ba || !bb)
        return 0;
    // D adds up all box sides of both patches and serves as their size. With K = 100 D * D, the
    // limit on the distance from the normal is ten times that size.
    double D = 0.0;
    for (int k = 0; k < 3; ++k)
        D += (ba->max[k] - ba->min[k]) + (bb->max[k] - bb->min[k]);
    const double K = 100.0 * D * D;
    // Eigenvalues of the symmetric form, the smallest and largest curvature of the gap. L = 3, N =
    // 1, M = 0 gives root 2 and eigenvalues 1 and 3.
    const double root = std::sqrt((L - N) * (L - N) + 4.0 * M * M);
    const double lmin = 0.5 * ((L + N) - root), lmax = 0.5 * ((L + N) + root);
    // The gap closes at r * r = 2h / lambda, so lambda * K >= 2h asks for r within ten sizes. With
    // h = 1 and lambda = 0.5, r is 2: D = 0.3 gives K = 9 and passes, D = 0.1 gives K = 1 and
    // fails.
    return 0.5 * (L + N) > NUX_tol_mach && lmin >= NUX_tol_mach && lmin * K >= 2.0 * h && lmax * K >= 2.0 * h ? 1
                                                                                                           : 0;
}

NUX_CNORMD *nux_get_cnorm_spsp_interior(const NUX_XSS_SPASPB *sp, const NUX_XSSD *ring, const NUX_XSS_PATCH *A,
                                        const NUX_XSS_PATCH *B, int *srf, int *dir, double *score)
{
    // Without a match only score is reset; srf and dir keep what the caller had in them, so test
    // the returned pointer or the score first.
    if (score)
        *score = 0.0;
    if (!sp)
        return nullptr;
    NUX_CNORMD *best = nullptr;
    double bests = 0.0;
    int bsrf = 0, bdir = 0;
    ssxres_each_cn(sp->cnormd0, [&](NUX_CNORMD *c) {
        int s = 0, d = 0;
        const double sc = nux_cnorm_split_score(c, A, B, sp, ring, &s, &d);
        // The loop test evaluates both surfaces, so it runs only for a normal that beats the best
        // score so far. On equal scores the earlier normal stays.
        if (sc > bests && nux_q_cnorm_loop(c, A, B))
            best = c, bests = sc, bsrf = s, bdir = d;
        return false;
    });
    if (best) {
        if (srf)
            *srf = bsrf;
        if (dir)
            *dir = bdir;
        if (score)
            *score = bests;
    }
    return best;
}

// ---- Split choice ----

double nux_xss_split_gap(int srf, int dir, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B, const NUX_XSSD *ring,
                         const NUX_XSS_SPASPB *sp, double *w)
{
    // Looks along one direction of one surface for the widest, best balanced gap between the known
    // points and proposes a cut in it. w is written on every path, also with a score of 0, where
    // it is just a fallback position.
    const NUX_XSS_PATCH *P = srf ? B : A;
    double r[4];
    ssxres_dom(P->bez, r);
    const double a = r[dir], b = r[dir + 2], wid = b - a;
    const int other = 1 - dir;
    std::vector<SsxresTS> v;
    int npts = 0, ncn = 0, nin = 0;
    double inact_t = 0.0;
    // The ring's points go in first and unfiltered. The special case below depends on v[0] and
    // v[1] being those points.
    ssxres_each_pt(ring, [&](const NUX_XSSD *x) {
        v.push_back({nux_xssd_get_uorv(0, dir, srf, x), nux_xssd_get_uorv(0, other, srf, x)});
        ++npts;
    });
    // Common normals and inactive points come from the whole span pair, so those outside this
    // patch's range in the split direction are left out.
    auto inside = [&](double t) { return t > a - NUX_tol_knot && t < b + NUX_tol_knot; };
    if (sp) {
        ssxres_each_cn(sp->cnormd0, [&](NUX_CNORMD *c) {
            const double t = nux_cnorm_get_uorv(srf, c, dir);
            if (ssxres_touching(c, A, B) && inside(t)) {
                v.push_back({t, nux_cnorm_get_uorv(srf, c, other)});
                ++ncn;
            }
            return false;
        });
        if (const NUX_XSS_INACT *q = sp->inact0)
            do {
                const double t = nux_get_uorv_srfno_inact(q, srf, dir);
                if (inside(t)) {
                    v.push_back({t, nux_get_uorv_srfno_inact(q, srf, other)});
                    // Holds the last inactive point in range, so it is meaningful only while nin
                    // is 1.
                    inact_t = t;
                    ++nin;
                }
                q = q->next;
            } while (q && q != sp->inact0);
    }
    *w = 0.5 * (a + b);
    if (v.empty())
        return 0.0;
    // Two curve points and one inactive point: the cut goes between the inactive point and the
    // nearer curve point, to separate them. On [0, 1] with points at 0.5 and 0.7 and the inactive
    // one at 0.1, w is 0.3 and the score 0.4. This must run before the sort, which mixes the
    // kinds.
    if (npts == 2 && ncn == 0 && nin == 1) {
        const double p0 = std::min(v[0].t, v[1].t), p1 = std::max(v[0].t, v[1].t);
        if (inact_t < p0 - 0.01 * wid) {
            *w = 0.5 * (inact_t + p0);
            return (p0 - inact_t) / wid;
        }
        if (inact_t > p1 + 0.01 * wid) {
            *w = 0.5 * (p1 + inact_t);
            return (inact_t - p1) / wid;
        }
    }
    std::stable_sort(v.begin(), v.end(), [](const SsxresTS &x, const SsxresTS &y) { return x.t < y.t; });
    const double t0 = v.front().t, t1 = v.back().t, spread = t1 - t0;
    // The samples are bunched together and cannot be separated in this direction. The cut then
    // halves the larger empty side: with all of them at 0.8 on [0, 1], the room above is 0.2 and
    // below 0.8, so w is 0.4.
    if (spread < 0.0001 * wid || spread < 10.0 * NUX_tol_dist || spread < 100.0 * NUX_tol_knot) {
        *w = b - t1 < t0 - a ? 0.5 * (a + t0) : 0.5 * (b + t1);
        return 0.0;
    }
    double smin = v[0].s, smax = v[0].s;
    for (const SsxresTS &x : v)
        smin = std::min(smin, x.s), smax = std::max(smax, x.s);
    // The spread across the split direction enlarges the divisor, so a gap counts for less when
    // the samples are scattered widely the other way.
    const double S = (smax - smin) + wid;
    const int m = static_cast<int>(v.size());
    int bk = -1;
    double bs = -1.0;
    for (int k = 0; k + 1 < m; ++k) {
        const double gap = v[k + 1].t - v[k].t;
        if (gap <= 0.001 * wid || gap <= NUX_tol_knot)
            continue;
        // Relative gap plus balance. For samples 0.1, 0.2, 0.8, 0.9 with S = 1.5, the middle gap
        // scores 0.6 / 1.5 + 2 / 4 = 0.9, while the first scores about 0.07 + 1 / 4 = 0.32.
        const double sc = gap / S + static_cast<double>(std::min(k + 1, m - 1 - k)) / m;
        if (sc > bs)
            bs = sc, bk = k;
    }
    // The samples are spread out but each gap is tiny. The cut falls just above the middle of the
    // spread, and the score 0 tells the caller that nothing is really separated by it.
    if (bk < 0) {
        *w = 0.499 * t0 + 0.501 * t1;
        return 0.0;
    }
    *w = 0.499 * v[bk].t + 0.501 * v[bk + 1].t;
    return bs;
}

void nux_xss_split_prop(int srf, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B, const NUX_XSSD *ring,
                        const NUX_XSS_SPASPB *sp, int *dir, double *w, double *score)
{
    // dir, w and score are set on every path. The branch depends on counts that are the same for
    // both surfaces, so the two proposals the caller compares come from the same scale.
    const NUX_XSS_PATCH *P = srf ? B : A;
    double r[4];
    ssxres_dom(P->bez, r);
    const double wu = r[2] - r[0], wv = r[3] - r[1];
    int n = 0, c = 0, i = 0;
    nux_num_xssd_cnorm_inact(A, B, ring, sp, &n, &c, &i);
    // Nothing to separate: halve the longer side, with the side ratio as score. A box of 4 by 1 is
    // cut in u at the middle with score 4; a square is cut in v with score 1.
    if (n == 0 && c == 0 && i == 0) {
        if (wv < wu)
            *dir = 0, *w = 0.5 * (r[0] + r[2]), *score = wv > 0.0 ? wu / wv : wu;
        else
            *dir = 1, *w = 0.5 * (r[1] + r[3]), *score = wu > 0.0 ? wv / wu : wv;
        return;
    }
    if (n == 1 && c == 0 && i == 0) {
        // An end point's tangent leads out of the curve, so it is reversed to point along the part
        // still to be found.
        const double sg = nux_q_xssd_soe(ring) == 1 ? -1.0 : 1.0;
        const double p[2] = {nux_xssd_get_uorv(0, 0, srf, ring), nux_xssd_get_uorv(0, 1, srf, ring)};
        const double d[2] = {sg * nux_xssd_get_uorv(1, 0, srf, ring), sg * nux_xssd_get_uorv(1, 1, srf, ring)};
        const int k = std::fabs(d[0]) > std::fabs(d[1]) ? 0 : 1;
        // The cut lies halfway between the point and the bound it heads for, in its faster
        // direction. From 0.2 heading up in [0, 1], w is 0.6 and the score 1 + 0.8 = 1.8.
        const double bound = d[k] > 0.0 ? r[k + 2] : r[k], range = r[k + 2] - r[k];
        *dir = k;
        *w = 0.5 * (p[k] + bound);
        *score = 1.0 + (range > 0.0 ? std::fabs(bound - p[k]) / range : 0.0);
        return;
    }
    if (n == 2 && c == 0 && i == 0) {
        // s is the start and o the other point, whichever comes first in the ring, so both
        // tangents run the same way along the curve.
        const NUX_XSSD *s = nux_q_xssd_soe(ring) == 1 ? ring->next : ring;
        const NUX_XSSD *o = s == ring ? ring->next : ring;
        double ps[2], po[2], ds[2], dn[2], ch[2];
        for (int k = 0; k < 2; ++k) {
            ps[k] = nux_xssd_get_uorv(0, k, srf, s), po[k] = nux_xssd_get_uorv(0, k, srf, o);
            ds[k] = nux_xssd_get_uorv(1, k, srf, s), dn[k] = nux_xssd_get_uorv(1, k, srf, o);
            ch[k] = po[k] - ps[k];
        }
        const double len = std::hypot(ch[0], ch[1]);
        // The two points coincide here, so the chord has no direction to choose by. Score 0 marks
        // the proposal as worthless.
        if (len < NUX_tol_knot) {
            *dir = 0, *w = 0.499 * po[0] + 0.501 * ps[0], *score = 0.0;
            return;
        }
        // The middle of a cubic through both points with their tangents.
        const double f = 0.1745942669596414 * len;
        // The cut goes across the longer component of the chord. Equal tangents cancel in the
        // formula below: from 0.2 to 0.6 the cut is then at 0.4. The result is not clamped to the
        // patch; nux_xss_split_patch refuses one that falls outside.
        const int k = std::fabs(ch[1]) < std::fabs(ch[0]) ? 0 : 1;
        *dir = k;
        *w = 0.5 * (ps[k] + po[k]) + f * ds[k] - f * dn[k];
        *score = 0.5;
        return;
    }
    double pu = 0.0, pv = 0.0;
    const double su = nux_xss_split_gap(srf, 0, A, B, ring, sp, &pu);
    const double sv = nux_xss_split_gap(srf, 1, A, B, ring, sp, &pv);
    bool use_u;
    // A patch with nsplit set leans to the direction it was not cut in last. After a cut in v, u
    // wins with any score above 0.001 even if v scores higher; after a cut in u, v has that
    // advantage. This keeps patches from growing long and thin.
    if (P->nsplit) {
        if (P->lastdir == 1)
            use_u = su > 0.001 || sv < su;
        else
            use_u = !(sv > 0.001) && su >= sv;
    } else {
        use_u = su > sv;
    }
    *dir = use_u ? 0 : 1;
    *w = use_u ? pu : pv;
    *score = use_u ? su : sv;
}

int nux_xss_choose_split(const NUX_XSS_SPASPB *sp, const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B,
                         const NUX_XSSD *ring, int *srf, int *dir, double *w)
{
    if (!A || !B || !A->bez || !B->bez)
        return 0;
    // Returns 0 for no cut, 1 for an ordinary cut and 2 for a cut through an interior common
    // normal. The normal comes first because it may hide a loop, and the recursion grants an extra
    // level for it.
    int cs = 0, cd = 0;
    double score = 0.0;
    if (const NUX_CNORMD *c = nux_get_cnorm_spsp_interior(sp, ring, A, B, &cs, &cd, &score))
        if (score > 0.001) {
            *srf = cs, *dir = cd;
            *w = cs ? c->pVb[cd] : c->pVa[cd];
            return 2;
        }
    int n = 0, c = 0, i = 0;
    nux_num_xssd_cnorm_inact(A, B, ring, sp, &n, &c, &i);
    // With no known point at all and a surface of type 0, a Newton search from both patch centres
    // looks for something to cut through before the plain halving is used.
    if ((nux_get_srf_type(A->srf) == 0 || nux_get_srf_type(B->srf) == 0) && n == 0 && c == 0 && i == 0) {
        double ra[4], rb[4];
        ssxres_dom(A->bez, ra);
        ssxres_dom(B->bez, rb);
        double uvA[2] = {0.5 * (ra[0] + ra[2]), 0.5 * (ra[1] + ra[3])};
        double uvB[2] = {0.5 * (rb[0] + rb[2]), 0.5 * (rb[1] + rb[3])};
        const int r = nux_ss_find_int_pt(A->bez, B->bez, uvA, uvB, 20, NUX_tol_dist);
        // A true intersection point: cut A there, across the direction in which the curve advances
        // faster, so that the cut line crosses the curve. If no curve direction can be found,
        // control falls through to the proposals below.
        if (r == 1) {
            double S[3], Su[3], Sv[3], Q[3], Qs[3], Qt[3];
            if (nux_eval_srf_1(uvA[0], uvA[1], A->bez, S, Su, Sv) && nux_eval_srf_1(uvB[0], uvB[1], B->bez, Q, Qs, Qt)) {
                double NA[3], NB[3], T[3], duv[2] = {0, 0};
                nux_V_AxB(Su, Sv, NA);
                nux_V_AxB(Qs, Qt, NB);
                int err = 0;
                if (nux_set_ssx_dir(NA, NB, T) == 0)
                    nux_set_ssx_pdir(T, Su, Sv, duv, &err);
                if (!err) {
                    *srf = 0;
                    *dir = std::fabs(duv[1]) < std::fabs(duv[0]) ? 0 : 1;
                    *w = uvA[*dir];
                    return 1;
                }
            }
        } else if (r == 2 || r == 3) {
            *srf = 0, *dir = 0, *w = uvA[0];
            return 1;
        }
    }
    int da = 0, db = 0;
    double wa = 0.0, wb = 0.0, sa = 0.0, sb = 0.0;
    nux_xss_split_prop(0, A, B, ring, sp, &da, &wa, &sa);
    nux_xss_split_prop(1, A, B, ring, sp, &db, &wb, &sb);
    // Neither surface offers a cut that separates anything; the recursion then reports result 2
    // and stops here.
    if (sa == 0.0 && sb == 0.0)
        return 0;
    // When just one surface is a plane, the other is cut, provided its own score is positive.
    // Setting its score to the plane's plus 1 ensures that: 4 against 0.5 becomes 4 against 5.
    const bool pa = ssxres_plane(A->srf), pb = ssxres_plane(B->srf);
    if (pa && !pb && sb > 0.0)
        sb = sa + 1.0;
    else if (pb && !pa && sa > 0.0)
        sa = sb + 1.0;
    // On equal scores B is cut, as happens with two points and nothing else, where both proposals
    // score 0.5 unless the points coincide in one of the parameter planes.
    if (sa > sb)
        *srf = 0, *dir = da, *w = wa;
    else
        *srf = 1, *dir = db, *w = wb;
    return 1;
}

// ---- Splitting ----

void nux_xss_split_patch(const NUX_XSS_PATCH *rec, int dir, double w, NUX_XSS_PATCH *lo, NUX_XSS_PATCH *hi,
                         int *status)
{
    if (status)
        *status = 0;
    // lo and hi need not be initialised on entry. After a failure they may be untouched, so a
    // caller must not free them when status is set.
    if (!rec || !rec->bez || !lo || !hi || dir < 0 || dir > 1) {
        if (status)
            *status = 1;
        return;
    }
    NUX_SURFACE *p = rec->bez;
    double r[4];
    ssxres_dom(p, r);
    // The halves must both keep some width: the patch's own range is the
    // bound (at the top level it is the bispan's).
    if (!(w > r[dir] + NUX_tol_knot && w < r[dir + 2] - NUX_tol_knot)) {
        // If the error call leaves st at 0, the number itself is used, so the failure cannot pass
        // for success.
        int st = 0;
        nux_error(5880, 1, 904, 2, &st);
        if (status)
            *status = st ? st : 5880;
        return;
    }
    // Both halves keep the node of the whole patch, so overlap tests against bispan nodes still
    // work at any depth.
    nux_xss_patch_init(lo, rec->srf, rec->node);
    nux_xss_patch_init(hi, rec->srf, rec->node);
    NUX_SURFACE *lower = nux_get_bi_Bez(p->mu, p->mv, p->ratu, p->ratv, p->dim);
    NUX_SURFACE *upper = nux_get_bi_Bez(p->mu, p->mv, p->ratu, p->ratv, p->dim);
    if (!lower || !upper) {
        // One of the two allocations may have succeeded, so both are given back.
        nux_ret_bi_Bez(&lower);
        nux_ret_bi_Bez(&upper);
        if (status)
            *status = 1;
        return;
    }
    // The split works in place: upper starts as a copy of the whole patch and ends as the high
    // part, while lower receives the low part. rec->bez stays as it was. lower has had no copy, so
    // its type is set by hand.
    nux_srf_copy(p, upper);
    lower->stype = upper->stype;
    // The kernel's split works in homogeneous form for rational patches.
    if (dir == 0)
        nux_Bezs_spl_u(upper, w, lower);
    else
        nux_Bezs_spl_v(upper, w, lower);
    // Collapsed sides: the lower half keeps the low one, the upper the high.
    int *fl = dir ? &lower->polev : &lower->poleu, *fu = dir ? &upper->polev : &upper->poleu;
    // Bit 1 stands for the low side and bit 2 for the high one. A flag of 3 becomes 1 below and 2
    // above; a flag of 2 becomes 0 and 2. The flag of the uncut direction holds for both halves.
    const int f = dir ? p->polev : p->poleu;
    *fl = f & 1;
    *fu = f & 2;
    (dir ? lower->poleu : lower->polev) = dir ? p->poleu : p->polev;
    (dir ? upper->poleu : upper->polev) = dir ? p->poleu : p->polev;
    lo->bez = lower;
    hi->bez = upper;
    lo->nsplit = 1;
    lo->lastdir = dir;
}

void nux_xssdl_split(NUX_XSSD **ring, int srf, int dir, double w, NUX_XSSD **lo, NUX_XSSD **hi, int *status)
{
    if (status)
        *status = 0;
    if (srf < 0 || srf > 1 || dir < 0 || dir > 1) {
        int st = 0;
        nux_error(5878, srf < 0 || srf > 1 ? 1 : 2, 904, 2, &st);
        if (status)
            *status = st ? st : 5878;
        return;
    }
    if (!ring || !lo || !hi)
        return;
    // The head is taken each time until the ring is empty, so afterwards every point belongs to lo
    // or hi. Points already in those rings stay there.
    while (*ring) {
        NUX_XSSD *x = ssxres_take(ring, *ring);
        const double c = nux_xssd_get_uorv(0, dir, srf, x);
        if (c < w - NUX_tol_knot) {
            ssxres_put(lo, x);
        } else if (c > w + NUX_tol_knot) {
            ssxres_put(hi, x);
        } else {
            // A point on the cut, within the knot tolerance, bounds both halves and must be known
            // to each. The copy goes up and the original down, so pointers held elsewhere refer to
            // the lower half's point.
            ssxres_put(hi, nux_xssd_copy(x));
            ssxres_put(lo, x);
        }
    }
}

// ---- Chaining decision of one patch pair ----

int nux_find_segs(int depth, int limit, NUX_XSS_HSPSP *h, NUX_XSS_PATCH *A, NUX_XSS_PATCH *B, NUX_XSSD **ring,
                  double x, NUX_XSS_SPASPB *sp, NUX_XSS_HEADER *Hsegs, int *status)
{
    if (status)
        *status = 0;
    // Returns 1 when the patch pair is finished and 0 when it must be split. A 0 also comes with
    // each error, so the caller has to look at status too.
    if (!h || !A || !B || !A->bez || !B->bez || !ring || !sp || !Hsegs)
        return 0;
    int st = 0;
    auto fail = [&](int s) {
        if (status)
            *status = s;
        return 0;
    };
    const int n = ssxres_count(*ring);
    int isrf = 0, idir = 0;
    double iscore = 0.0;
    // An interior common normal with a real score forces a split before any pairing: a hidden loop
    // might otherwise be missed, or its points joined wrongly.
    if (n > 0) {
        nux_get_cnorm_spsp_interior(sp, *ring, A, B, &isrf, &idir, &iscore);
        if (iscore > 0.001)
            return 0;
    }
    int np = 0, c = 0, i = 0;
    nux_num_xssd_cnorm_inact(A, B, *ring, sp, &np, &c, &i);
    NUX_SURFACE *sA = h->srfA, *sB = h->srfB;
    // False only at the last permitted level, where no further split could follow a refusal.
    const bool check = depth < limit;
    switch (n) {
    case 0: {
        // With no points and no overlap within x, nothing can be left in this pair.
        if (!nux_xss_q_srf2_ov(A->bez, B->bez, x))
            return 1;
        // First level with nothing known: the stored leaf patches decide whether a common normal
        // is possible at all. If not, no loop can hide inside and the pair is finished.
        if (c == 0 && i == 0 && depth == 1) {
            NUX_XSS_TNODE *la = nullptr, *lb = nullptr;
            nux_xss_tree_find_Anode(h->treeA, A->node, &la);
            nux_xss_tree_find_Anode(h->treeB, B->node, &lb);
            if (la && lb && la->patch && lb->patch) {
                const int q = nux_xss_q_cnorm(la->patch, lb->patch, &st);
                if (st)
                    return fail(st);
                return q ? 0 : 1;
            }
        }
        // Too few special points to carry a segment. At the first level any common normal of the
        // span pair is reason enough to split; deeper down only one that earns a real score is.
        // The earlier search was skipped because the ring is empty.
        if (c + i < 2) {
            if (depth == 1 && sp->cnormd0)
                return 0;
            nux_get_cnorm_spsp_interior(sp, nullptr, A, B, &isrf, &idir, &iscore);
            return iscore > 0.001 ? 0 : 1;
        }
        // Two or more special points without a curve point may bound a segment along an edge. That
        // is tried once, at the first level; deeper pairs are split on.
        if (depth != 1)
            return 0;
        const int r = nux_xss_inact_edge_seg(h, sp, A->bez, B->bez, Hsegs, &st);
        if (st)
            return fail(st);
        return r != 0 ? 1 : 0;
    }
    case 1: {
        // A lone point needs a partner from the points left over elsewhere, found through the
        // single special point in the pair.
        NUX_XSSD *s = *ring, *mate = nullptr;
        if (i == 1 && c == 0) {
            NUX_XSS_INACT *q = ssxres_inact_in(sp, A, B);
            int count = 0;
            ssxres_each_pt(h->undist0, [&](const NUX_XSSD *p) {
                // The partner must sit at the inactive point and be of the opposite kind: for a
                // start (-1) an end (1). A point that is neither start nor end finds none.
                if (q && p->V_id == q->V_id && nux_q_xssd_soe(p) == -nux_q_xssd_soe(s) && nux_q_xssd_soe(s)) {
                    ++count;
                    mate = const_cast<NUX_XSSD *>(p);
                }
            });
            // Several candidates would be a guess, so the pair is split instead.
            if (count != 1)
                mate = nullptr;
        } else if (c == 1 && i == 0) {
            mate = ssxres_cn_mate(s, h, sp, A, B);
        }
        if (!mate)
            return 0;
        // The pairing works on one ring, so the mate is moved in first. If the pairing fails it
        // goes back to undist0, and the ring is again what the split expects.
        ssxres_put(ring, ssxres_take(&h->undist0, mate));
        if (nux_xssd_pair2(sA, sB, ring, check ? 1 : 0, Hsegs, &st)) {
            nux_xssd_adj_to_spsp(sA, sB, A->bez, B->bez, mate, s->spsp, NUX_tol_dist, &st);
            return st ? fail(st) : 1;
        }
        ssxres_put(&h->undist0, ssxres_take(ring, mate));
        return st ? fail(st) : 0;
    }
    case 2: {
        if (i != 0)
            return 0;
        if (c == 0) {
            const int r = nux_xssd_pair2(sA, sB, ring, check ? 1 : 0, Hsegs, &st);
            return st ? fail(st) : r;
        }
        if (c != 1)
            return 0;
        // Two points with one contact between them: each is to be joined to its own mate at the
        // contact, which gives two segments that meet there.
        NUX_XSSD *p0 = *ring, *p1 = (*ring)->next;
        NUX_XSSD *m0 = ssxres_cn_mate(p0, h, sp, A, B), *m1 = ssxres_cn_mate(p1, h, sp, A, B);
        // Both points claiming the same mate, or one without any, cannot give two segments.
        if (!m0 || !m1 || m0 == m1)
            return 0;
        ssxres_put(ring, ssxres_take(&h->undist0, m0));
        ssxres_put(ring, ssxres_take(&h->undist0, m1));
        const int r = nux_xssd_match_se(sA, sB, A->bez, B->bez, ring, 2, 1, Hsegs, &st);
        if (!r) {
            // The mates return to undist0 so that the ring again holds just its own two points and
            // other pairs can still use them.
            ssxres_put(&h->undist0, ssxres_take(ring, m0));
            ssxres_put(&h->undist0, ssxres_take(ring, m1));
        }
        return st ? fail(st) : r;
    }
    case 3: {
        // Three points, one contact and one inactive point: the fourth branch ends at the inactive
        // point. With its point and the four at the contact, the ring gets 3 + 1 + 4 = 8 points,
        // or four segments.
        if (c != 1 || i != 1)
            return 0;
        double ra[4], rb[4];
        ssxres_dom(A->bez, ra);
        ssxres_dom(B->bez, rb);
        // The contact must lie off all bounds by the knot tolerance; on a bound, some of its four
        // branches could lie outside the patches.
        auto strictly = [](const double *p, const double *r) {
            return p[0] > r[0] + NUX_tol_knot && p[0] < r[2] - NUX_tol_knot && p[1] > r[1] + NUX_tol_knot &&
                   p[1] < r[3] - NUX_tol_knot;
        };
        NUX_CNORMD *cn = nullptr;
        ssxres_each_cn(sp->cnormd0, [&](NUX_CNORMD *k) {
            if (std::fabs(k->dist) < NUX_tol_dist && strictly(k->pVa, ra) && strictly(k->pVb, rb))
                cn = k;
            return cn != nullptr;
        });
        if (!cn)
            return 0;
        NUX_XSSD *four = nullptr;
        // The extraction has already unlinked the points, so any count other than four must be
        // undone by putting them back.
        if (nux_extract_xssds_Vid(cn->V_id, 1, &h->undist0, &four) != 4) {
            ssxres_put(&h->undist0, four);
            return 0;
        }
        int starts = 0, ends = 0;
        ssxres_each_pt(*ring, [&](const NUX_XSSD *p) {
            const int e = nux_q_xssd_soe(p);
            starts += e == -1, ends += e == 1;
        });
        // The three points must be two starts and an end, or one start and two ends. Only then
        // does one more point complete two of each.
        if (starts < 1 || starts > 2 || starts + ends != 3) {
            ssxres_put(&h->undist0, four);
            return 0;
        }
        NUX_XSS_INACT *q = ssxres_inact_in(sp, A, B);
        NUX_XSSD *at_q = nullptr, *picked = nullptr;
        if (q)
            nux_extract_xssds_Vid(q->V_id, 1, &h->undist0, &at_q);
        // The kind that is short: with two starts an end is wanted, otherwise a start.
        const int want = starts == 2 ? 1 : -1;
        ssxres_each_pt(at_q, [&](const NUX_XSSD *p) {
            if (!picked && nux_q_xssd_soe(p) == want)
                picked = const_cast<NUX_XSSD *>(p);
        });
        // The chosen point is unlinked first, so that the rest of at_q can go back to undist0
        // without it.
        if (picked)
            ssxres_take(&at_q, picked);
        ssxres_put(&h->undist0, at_q);
        if (!picked) {
            // The four contact points are already out of undist0 at this stage and have to go back
            // as well.
            ssxres_put(&h->undist0, four);
            return 0;
        }
        ssxres_put(ring, picked);
        ssxres_put(ring, four);
        const int r = nux_xssd_match_se(sA, sB, A->bez, B->bez, ring, 4, 1, Hsegs, &st);
        if (!r)
            nux_transfer_orphan_xssds(ring, &h->undist0);
        return st ? fail(st) : r;
    }
    case 4: {
        if (c > 0) {
            // Four points round one contact: each is joined to one of the four points at the
            // contact, again four segments.
            if (i != 0 || c != 1)
                return 0;
            NUX_CNORMD *cn = nullptr;
            ssxres_each_cn(sp->cnormd0, [&](NUX_CNORMD *k) {
                if (ssxres_touching(k, A, B))
                    cn = k;
                return cn != nullptr;
            });
            NUX_XSSD *four = nullptr;
            if (!cn || nux_extract_xssds_Vid(cn->V_id, 1, &h->undist0, &four) != 4) {
                // four may be empty, when no contact was found, or hold the wrong number of
                // points; both cases are covered by the one call.
                ssxres_put(&h->undist0, four);
                return 0;
            }
            ssxres_put(ring, four);
            const int r = nux_xssd_match_se(sA, sB, A->bez, B->bez, ring, 4, 1, Hsegs, &st);
            if (!r)
                nux_transfer_orphan_xssds(ring, &h->undist0);
            return st ? fail(st) : r;
        }
        if (i != 0)
            return 0;
        // In the first two levels a normal of the span pair shorter than ten times ftol sends the
        // pair to a split, since two branches that almost touch are easily joined crosswise. From
        // the third level on, the points are matched regardless.
        if (depth < 3) {
            bool near = false;
            ssxres_each_cn(sp->cnormd0, [&](NUX_CNORMD *k) {
                near = std::fabs(k->dist) < 10.0 * h->ftol;
                return near;
            });
            if (near)
                return 0;
        }
        const int r = nux_xssd_match_se(sA, sB, A->bez, B->bez, ring, 2, 0, Hsegs, &st);
        return st ? fail(st) : r;
    }
    default:
        // Five or more points are left to the split, which brings the count down.
        return 0;
    }
}

// ---- Recursion ----

void nux_xss_resolve_spsp(int depth, int limit, NUX_XSS_HSPSP *h, NUX_XSS_HEADER *Hsegs, NUX_XSS_PATCH *A,
                          NUX_XSS_PATCH *B, NUX_XSSD **ring, double x, NUX_CNORMD *cnl, int *counter,
                          NUX_XSS_SPASPB *sp, int *result, int *status)
{
    if (status)
        *status = 0;
    if (result)
        *result = 0;
    int st = 0, res = 0;
    auto done = [&]() {
        if (result)
            *result = res;
        if (status && st)
            *status = st;
    };
    // Polling on every 50th call keeps the hook cheap. The counter is per thread and runs on from
    // one intersection to the next.
    if (++ssxres_calls % 50 == 0 && nux_check_abort()) {
        st = 5875;
        return done();
    }
    // The top level passes 0, so the chaining code sees depth 1 first. The fixed 16 is needed
    // because limit can grow on the way down. Result 6 tells the parent that points may be left.
    ++depth;
    if (depth > limit || depth > 16) {
        res = 6;
        return done();
    }
    const int fin = nux_find_segs(depth, limit, h, A, B, ring, x, sp, Hsegs, &st);
    // Finished pairs leave result at 0. Chaining runs before the split choice, so a pair is cut
    // only when its points could not be joined as they are.
    if (st || fin)
        return done();
    int srf = 0, dir = 0;
    double w = 0.0;
    const int how = nux_xss_choose_split(sp, A, B, *ring, &srf, &dir, &w);
    if (how == 0) {
        res = 2;
        return done();
    }
    // A cut through an interior common normal does not use up the budget: the limit moves on with
    // the depth.
    const int child_limit = how == 2 ? limit + 1 : limit;
    NUX_XSS_PATCH lo, hi;
    nux_xss_split_patch(srf ? B : A, dir, w, &lo, &hi, &st);
    // Leaving without a free is right here: a failed split gives lo and hi no patch, and the ring
    // has not been divided yet.
    if (st)
        return done();
    NUX_XSSD *rlo = nullptr, *rhi = nullptr;
    // From here on the points belong to rlo and rhi, and the caller's ring is empty.
    nux_xssdl_split(ring, srf, dir, w, &rlo, &rhi, &st);
    if (!st)
        nux_xss_split_line_x(h, Hsegs, srf, dir, w, A, B, lo.bez, hi.bez, &rlo, &rhi, cnl, sp, counter,
                             std::fmax(NUX_tol_dist, h->eps), &st);
    int r0 = 0, r1 = 0;
    // Only the cut surface is replaced by its half; the other patch goes to both children whole.
    // The lower half runs first, so the upper one sees the segments and leftover points it
    // produced.
    if (!st)
        nux_xss_resolve_spsp(depth, child_limit, h, Hsegs, srf ? A : &lo, srf ? &lo : B, &rlo, x, cnl, counter, sp,
                             &r0, &st);
    if (!st)
        nux_xss_resolve_spsp(depth, child_limit, h, Hsegs, srf ? A : &hi, srf ? &hi : B, &rhi, x, cnl, counter, sp,
                             &r1, &st);
    if (!st) {
        // Points a child could not join wait in undist0 for a later pair or the leftover pass. The
        // exchange empties rlo, so the clean-up below cannot destroy points that have moved.
        // Points left under a result of 0 are destroyed.
        if (r0 && rlo)
            ssxres_put(&h->undist0, std::exchange(rlo, nullptr));
        if (r1 && rhi)
            ssxres_put(&h->undist0, std::exchange(rhi, nullptr));
        res = r0 || r1 ? 1 : 0;
    }
    // Reached on success and on error alike once the split has worked, so halves and rings are
    // released on both ways out.
    nux_xss_patch_free(&lo);
    nux_xss_patch_free(&hi);
    nux_db_xssdl(&rlo);
    nux_db_xssdl(&rhi);
    done();
}

// ---- Leftover pass ----

int nux_q_xssd_start_out(const NUX_XSSD *x, const NUX_SURFACE *srf, int which)
{
    // Only starts (s_e_i below 0) are judged. A start on an edge whose tangent leads outwards has
    // no curve inside the patch.
    if (!x || !srf || x->s_e_i >= 0 || !srf->node0 || !srf->noden)
        return 0;
    double r[4];
    ssxres_dom(srf, r);
    const NUX_XSS_PTDAT &d = which ? x->B : x->A;
    // The tangent must lean out by more than c; one that runs nearly along the edge is not
    // counted. On the low u edge du = -0.5 gives 1 and du = -0.05 gives 0.
    const double u = d.pV[0], v = d.pV[1], du = d.dpV[0], dv = d.dpV[1], t = NUX_tol_knot, c = 0.08725;
    return (std::fabs(v - r[1]) <= t && dv < -c) || (std::fabs(u - r[2]) <= t && du > c) ||
                   (std::fabs(v - r[3]) <= t && dv > c) || (std::fabs(u - r[0]) <= t && du < -c)
               ? 1
               : 0;
}

int nux_q_xssd_end_out(const NUX_XSSD *x, const NUX_SURFACE *srf, int which)
{
    // The counterpart for ends, with the signs turned round: an end whose tangent points inwards
    // was reached from outside. On the low u edge du = 0.5 gives 1. Any s_e_i above 0 is judged,
    // not just 1 and 2.
    if (!x || !srf || x->s_e_i <= 0 || !srf->node0 || !srf->noden)
        return 0;
    double r[4];
    ssxres_dom(srf, r);
    const NUX_XSS_PTDAT &d = which ? x->B : x->A;
    const double u = d.pV[0], v = d.pV[1], du = d.dpV[0], dv = d.dpV[1], t = NUX_tol_knot, c = 0.08725;
    return (std::fabs(v - r[1]) <= t && dv > c) || (std::fabs(u - r[2]) <= t && du < -c) ||
                   (std::fabs(v - r[3]) <= t && dv < -c) || (std::fabs(u - r[0]) <= t && du > c)
               ? 1
               : 0;
}

void nux_xss_resolve_left(NUX_XSS_HSPSP *h, NUX_XSS_HEADER *Hsegs, int *status)
{
    if (status)
        *status = 0;
    // A segment takes two points, so fewer leave nothing to do.
    if (!h || !Hsegs || ssxres_count(h->undist0) < 2)
        return;
    NUX_SURFACE *sA = h->srfA, *sB = h->srfB;
    NUX_XSSD *starts = nullptr;
    {
        // Points are unlinked during the walk, the head included, so coming back to the head is no
        // usable end test. The tail is fixed beforehand, and the link is read before x moves.
        NUX_XSSD *x = h->undist0, *stop = x->prev;
        for (bool last = false; !last && h->undist0;) {
            last = x == stop;
            NUX_XSSD *nx = x->next;
            if (nux_q_xssd_soe(x) == -1 && !nux_q_xssd_start_out(x, sA, 0) && !nux_q_xssd_start_out(x, sB, 1))
                ssxres_put(&starts, ssxres_take(&h->undist0, x));
            x = nx;
        }
    }
    std::vector<NUX_XSSD *> order;
    // A copy of the pointers, because each pairing below takes its start out of the ring.
    ssxres_each_pt(starts, [&](const NUX_XSSD *p) { order.push_back(const_cast<NUX_XSSD *>(p)); });
    int st = 0;
    for (NUX_XSSD *b : order) {
        if (!h->undist0 || st)
            break;
        // b stays in starts and d in undist0 when they do not fit, so d can still serve another
        // start.
        NUX_XSSD *d = nux_find_xssd_mate(b, h->undist0);
        if (!d || nux_q_xssd_end_out(d, sA, 0) || nux_q_xssd_end_out(d, sB, 1))
            continue;
        int resA = 0, resB = 0;
        const int sense = nux_xssd_const_pc(sA, sB, b, d, &resA, &resB, &st);
        if (st)
            break;
        // The curve keeps a constant parameter on both surfaces and runs the right way, so the two
        // points alone describe it.
        if (sense == 1 && resA && resB) {
            NUX_XSSD *pair = nux_xssd_pair_ring(&h->undist0, b, d, &starts);
            // The parameter midpoint tells which spans the segment crosses: 0.2 and 0.6 give 0.4.
            // The end points could lie on a knot between two spans.
            const double ua = 0.5 * (b->A.pV[0] + d->A.pV[0]), va = 0.5 * (b->A.pV[1] + d->A.pV[1]);
            const double ub = 0.5 * (b->B.pV[0] + d->B.pV[0]), vb = 0.5 * (b->B.pV[1] + d->B.pV[1]);
            // The searches leave the node they find in the surface, where the next call reads it.
            nux_find_snode(ua, va, sA);
            nux_find_snode(ub, vb, sB);
            NUX_XSS_SPASPB *sp = nux_xss_find_AB(h, sA->node, sB->node, nullptr);
            b->spsp = d->spsp = sp;
            nux_new_seg(&pair, b, d, Hsegs);
            continue;
        }
        double c0 = 0.0, c1 = 0.0, c01 = 0.0;
        // Both cosines above 0.5 mean that each tangent is within 60 degrees of its reference
        // direction. Such a gap is bridged; a wider turn leaves both points unpaired.
        if (nux_xssd2_cos(b, d, &c0, &c1, &c01) == 0 && c0 > 0.5 && c1 > 0.5) {
            NUX_XSSD *pair = nux_xssd_pair_ring(&h->undist0, b, d, &starts);
            nux_xssd_bridge(h, b, d, &st);
            nux_new_seg(&pair, b, d, Hsegs);
        }
    }
    // Starts without a partner go back to undist0, also after an error, so the header still owns
    // every leftover point.
    ssxres_put(&h->undist0, starts);
    if (status)
        *status = st;
}

// ---- Ordering by edges ----

void nux_pseg_join_bucket(NUX_XSS_PSEG *seg, NUX_XSS_PSEG **bucket)
{
    if (!seg || !bucket)
        return;
    // Each join moves an end of seg and destroys q, so the search starts again from the bucket's
    // head until a full round finds nothing. seg itself should already be out of the bucket.
    for (bool joined = true; joined && *bucket;) {
        joined = false;
        NUX_XSS_PSEG *q = *bucket;
        do {
            NUX_XSS_PSEG *nx = q->next;
            const int j = q != seg ? nux_pseg_q_join(seg, q) : 0;
            if (j == 1 || j == 2) {
                nux_pseg_extract(q, bucket);
                NUX_XSSD *pts = q->ssxd0;
                if (j == 1) {
                    // q continues seg: its points follow seg's last point.
                    seg->ssxd0 = nux_xssd_insert(seg->ssxd0, pts);
                    seg->ssxd1 = q->ssxd1;
                } else {
                    // q precedes seg: its points come first.
                    NUX_XSSD *first = pts;
                    seg->ssxd0 = nux_xssd_insert(pts, seg->ssxd0);
                    seg->ssxd0 = first;
                }
                // The points now belong to seg. Clearing both pointers first keeps the destroyer
                // from freeing them with q.
                q->ssxd0 = q->ssxd1 = nullptr;
                nux_db_xss_ptseg(&q);
                joined = true;
                break;
            }
            q = nx;
        } while (*bucket && q != *bucket);
    }
}

void nux_psegs_to_edge(NUX_XSS_HSPSP *h, NUX_XSS_HEADER *Hsegs, int *status)
{
    if (status)
        *status = 0;
    if (!h || !Hsegs)
        return;
    // One bucket for each pair of edge numbers -1 to 3, where -1 is no edge.
    NUX_XSS_PSEG *buckets[25] = {};
    // The header declares another segment type; the cast relies on the two sharing their first
    // fields.
    NUX_XSS_PSEG **all = reinterpret_cast<NUX_XSS_PSEG **>(&Hsegs->pseg0);
    int st = 0;
    while (*all) {
        NUX_XSS_PSEG *g = nux_pseg_extract(*all, all);
        int eA = -1, eB = -1;
        nux_ptseg_on_edge(h->srfA, h->srfB, g, &eA, &eB, &st);
        if (st) {
            // This segment is in no ring at the moment, so nobody else would free it. Those
            // already sorted are freed after the loop.
            nux_db_xss_ptseg(&g);
            break;
        }
        if ((eA == 3 && h->srfA->formu > 0) || (eA == 0 && h->srfA->formv > 0))
            nux_pseg_to_e_no(h, g, 0, eA);
        if ((eB == 3 && h->srfB->formu > 0) || (eB == 0 && h->srfB->formv > 0))
            nux_pseg_to_e_no(h, g, 1, eB);
        // Edge -1 maps to slot 4: edges 3 on A and -1 on B give 3 * 5 + 4 = 19.
        nux_pseg_insert(g, &buckets[((eA + 5) % 5) * 5 + (eB + 5) % 5]);
    }
    if (st) {
        for (NUX_XSS_PSEG *&b : buckets)
            nux_db_xss_ptsegl(&b);
        if (status)
            *status = st;
        return;
    }
    for (NUX_XSS_PSEG *&b : buckets)
        while (b) {
            // Only segments with the same edges on both surfaces are joined. Each is taken out
            // before the join, so the bucket holds just its possible partners, and then returns to
            // the header.
            NUX_XSS_PSEG *g = nux_pseg_extract(b, &b);
            nux_pseg_join_bucket(g, &b);
            nux_pseg_insert(g, all);
        }
}

// ---- Top level ----

int nux_xss_resolve_limit(const NUX_SURFACE *sA, const NUX_SURFACE *sB)
{
    if (!sA || !sB)
        return 0;
    int d = std::max(std::max(sA->mu, sA->mv), std::max(sB->mu, sB->mv));
    // A surface that passes this test counts as 5, whatever mu and mv say.
    if (nux_q_srf_prc(sA) || nux_q_srf_prc(sB))
        d = 5;
    const int r = sA->ratu || sA->ratv || sB->ratu || sB->ratv ? 1 : 0;
    // With a largest value of 4 the limit is 8, or 9 if either surface is rational. Values above
    // 16 have no effect, as the recursion stops there anyway.
    return 2 * d + r;
}

void nux_xss_resolve(NUX_XSS_HSPSP *h, NUX_XSS_HEADER *Hsegs, double x, int *counter, int *status)
{
    // status is also an input: a value other than 0 skips the recursion and goes straight to
    // dropping the segments. Without a place to report to, nothing is done.
    if (!status)
        return;
    if (!h || !Hsegs || !h->srfA || !h->srfB) {
        *status = 1;
        return;
    }
    NUX_SURFACE *sA = h->srfA, *sB = h->srfB;
    const int limit = nux_xss_resolve_limit(sA, sB);
    if (*status == 0) {
        for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(h->treeA); l; l = nux_xss_tree_next_leaf(l)) {
            if (!l->pairs)
                continue;
            if (nux_check_abort()) {
                *status = -1;
                return;
            }
            for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next) {
                if (!l->patch || !p->leaf || !p->leaf->patch)
                    continue;
                // Finds the record of the two nodes or makes an empty one, so a pair that the
                // boundary stage left without points is still searched for loops.
                NUX_XSS_SPASPB *sp = nux_xss_find_AB(h, l->node, p->leaf->node, nullptr);
                NUX_XSS_PATCH pa, pb;
                nux_xss_patch_init(&pa, sA, l->node);
                nux_xss_patch_init(&pb, sB, p->leaf->node);
                // The two patches are borrowed from the leaves. Setting bez to null after the run
                // keeps nux_xss_patch_free from releasing what the trees still own.
                pa.bez = nux_Bez_biply(l->patch);
                pb.bez = nux_Bez_biply(p->leaf->patch);
                int res = 0, st = 0;
                if (sp && pa.bez && pb.bez)
                    nux_xss_resolve_spsp(0, limit, h, Hsegs, &pa, &pb, &sp->xssd0, x, sp->cnormd0, counter, sp,
                                         &res, &st);
                pa.bez = pb.bez = nullptr;
                nux_xss_patch_free(&pa);
                nux_xss_patch_free(&pb);
                if (st) {
                    *status = st;
                    return;
                }
            }
        }
    }
    if (*status) {
        // After an earlier failure the segments found so far are incomplete and are dropped.
        nux_db_xss_ptsegl(reinterpret_cast<NUX_XSS_PSEG **>(&Hsegs->pseg0));
        return;
    }
    // The leftover pass has to wait until every pair is done, because each of them may add to
    // undist0 or take from it. Joining comes last, so that it sees these segments too.
    nux_xss_resolve_left(h, Hsegs, status);
    if (*status)
        return;
    nux_psegs_to_edge(h, Hsegs, status);
}

} // extern "C"
