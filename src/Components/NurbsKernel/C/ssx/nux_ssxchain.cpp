// Point operations of surface/surface chaining.
#include "NurbsKernel/C/ssx/nux_ssxchain.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

namespace {

// Turns loose start and end points on the intersection of two surfaces into point segments. Points
// live in circular rings linked by next and prev; a run is cut out with nux_xssd_extract and
// passed to nux_xssdl_add_to_xss_segs, which chains it to the segments under the header or makes a
// new one. The pairing rules (nux_xssd_pair2, nux_xssd_match_se, nux_xss_inact_edge_seg) choose
// which start goes with which end from tangent/chord cosines and an iso-line test, both read from
// data stored in the points. A point must therefore be adjusted to its patches before it is
// tested, and cut from its old ring before it is added.
double ssxchain_dist(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return nux_v_len(d, 3);
}

NUX_XSS_PTDAT *ssxchain_side(NUX_XSSD *x, int srf) { return srf ? &x->B : &x->A; }

// Join test of a start s that would continue an end e: 1 same point, 2 a
// near one, 0 none.
int ssxchain_join(const NUX_XSSD *s, const NUX_XSSD *e)
{
    // Only the plain senses -1 and 1 can be joined; ends marked -2, -3, 2 or 3 and tangential
    // points never are. Null is accepted for either point.
    if (!s || !e || s->s_e_i != -1 || e->s_e_i != 1 || s->ss_tan || e->ss_tan)
        return 0;
    if (s->V_id == e->V_id)
        return 1;
    // The dot product is compared as a cosine, so both dV must be unit vectors here. The test
    // demands the same heading as well as nearness: two curves that touch at an angle stay apart.
    return ssxchain_dist(s->V, e->V) < NUX_tol_dist && nux_v_dot(s->dV, e->dV, 3) > NUX_tol_parall ? 2 : 0;
}

// Whether O has a point within NUX_tol_dist of P, by Gauss-Newton steps
// from uv kept inside the domain: any such point answers it, since the
// nearest point is no farther. false says nothing.
bool ssxchain_near_on(NUX_SURFACE *O, const double *P, double *uv)
{
    double dom[4];
    if (nux_domain(O, dom) != 0)
        return false;
    for (int it = 0; it < 6; ++it) {
        // Clamped before each evaluation, so a step that overshoots the domain restarts from its
        // border. dom holds u low, v low, u high, v high.
        uv[0] = std::fmin(std::fmax(uv[0], dom[0]), dom[2]);
        uv[1] = std::fmin(std::fmax(uv[1], dom[1]), dom[3]);
        double Q[3], Su[3], Sv[3];
        if (nux_eval_srf_1(uv[0], uv[1], O, Q, Su, Sv) < 0)
            return false;
        if (ssxchain_dist(P, Q) < NUX_tol_dist)
            return true;
        const double D[3] = {P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]};
        const double a11 = nux_v_dot(Su, Su, 3), a12 = nux_v_dot(Su, Sv, 3), a22 = nux_v_dot(Sv, Sv, 3);
        const double det = a11 * a22 - a12 * a12;
        // det / (a11 * a22) is the squared sine of the angle between Su and Sv, so this rejects
        // parallel or vanishing derivatives whatever their scale. The negated form also stops on
        // NaN.
        if (!(det > NUX_tol_mach * a11 * a22))
            return false;
        const double b1 = nux_v_dot(D, Su, 3), b2 = nux_v_dot(D, Sv, 3);
        // Cramer's rule on the 2x2 normal equations for the parameter step that best reduces D.
        // The step of the last round is not evaluated any more.
        uv[0] += (a22 * b1 - a12 * b2) / det;
        uv[1] += (a11 * b2 - a12 * b1) / det;
    }
    return false;
}

// Iso-line test on one surface along coordinate c (0 u, 1 v): +-1, or 0.
int ssxchain_iso1(NUX_SURFACE *S, NUX_SURFACE *O, int srf, int c, NUX_XSSD *p0, NUX_XSSD *p1, int *status)
{
    const NUX_XSS_PTDAT *a = ssxchain_side(p0, srf), *b = ssxchain_side(p1, srf);
    const int y = 1 - c;
    const double X0 = a->pV[c], X1 = b->pV[c], Y0 = a->pV[y], Y1 = b->pV[y];
    // Coordinate c must stay constant to a thousandth of the run along y: c going from 0.5000 to
    // 0.5003 while y goes from 0 to 1 passes, 0.5000 to 0.5020 does not. Equal Y0 and Y1 fail the
    // strict comparison, so past this line they differ.
    if (!(std::fabs(X0 - X1) < 0.001 * std::fabs(Y0 - Y1)))
        return 0;
    auto near = [](double v, double w) { return std::fabs(v - w) < 0.001; };
    // Both parameter directions must point along y, the same way, within 0.001 of a unit
    // component.
    const bool up = near(a->dpV[y], 1.0) && near(b->dpV[y], 1.0);
    const bool down = near(a->dpV[y], -1.0) && near(b->dpV[y], -1.0);
    int d = 0;
    // d is 1 when the directions lead from p0 to p1 and -1 when they lead back. With Y0 0.2 and Y1
    // 0.8, directions of +1 give 1; with the two values exchanged they give -1.
    if (Y0 < Y1)
        d = up ? 1 : (down ? -1 : 0);
    else if (Y0 > Y1)
        d = up ? -1 : (down ? 1 : 0);
    // The ends alone do not show that the iso-line between them is on the intersection, so its
    // middle point is also tested for lying on O.
    double uv[2], P[3], Q[3];
    uv[c] = X0;
    uv[y] = 0.5 * (Y0 + Y1);
    if (nux_eval_srf_0(uv[0], uv[1], S, P) < 0)
        return 0;
    // The two points lie on O too: from between them a few steps usually
    // settle it without the global search.
    const NUX_XSS_PTDAT *oa = ssxchain_side(p0, 1 - srf), *ob = ssxchain_side(p1, 1 - srf);
    double guv[2] = {0.5 * (oa->pV[0] + ob->pV[0]), 0.5 * (oa->pV[1] + ob->pV[1])};
    if (ssxchain_near_on(O, P, guv))
        return d == 1 ? 1 : -1;
    int err = 0;
    double ouv[2] = {0.0, 0.0};
    // Reached also when the short search merely gave up, so only this global search may reject the
    // middle point. An error is passed on through status; a success leaves status as it was.
    if (!nux_cls_pt_srf(O, P, ouv, &err) || err) {
        if (err && status)
            *status = err;
        return 0;
    }
    if (nux_eval_srf_0(ouv[0], ouv[1], O, Q) < 0)
        return 0;
    if (ssxchain_dist(P, Q) >= NUX_tol_dist)
        return 0;
    return d == 1 ? 1 : -1;
}

// Compares with the corners held by the patch's first and last nodes, widened by NUX_tol_knot, so
// a point on a shared border counts as inside both neighbours. The patch must use the parameters
// of the surface it was taken from.
bool ssxchain_in_patch(const NUX_SURFACE *p, const double *uv)
{
    const double t = NUX_tol_knot;
    return uv[0] >= *p->node0->u - t && uv[0] <= *p->noden->u + t && uv[1] >= *p->node0->v - t &&
           uv[1] <= *p->noden->v + t;
}

// Brings one side of x into its patch: 1 inside or moved there, 0 not.
// sing_a: the side is A's.
int ssxchain_adj_side(NUX_XSSD *x, int sing_a, NUX_SURFACE *S, NUX_SURFACE *patch, NUX_SURFACE *O,
                      NUX_SURFACE *opatch, double tol, int *moved, int *status)
{
    NUX_XSS_PTDAT *own = sing_a ? &x->A : &x->B, *oth = sing_a ? &x->B : &x->A;
    if (ssxchain_in_patch(patch, own->pV))
        return 1;
    // On a singular edge many parameter pairs share one 3D point, so a closest-point search could
    // not choose between them. The tangent of x chooses instead.
    if (own->sing) {
        int flags[4] = {0, 0, 0, 0};
        if (!nux_q_srf_singular_pt(S, own->pV[0], own->pV[1], flags))
            return 0;
        int edge = -1;
        for (int k = 0; k < 4; ++k)
            if (flags[k])
                edge = k;
        // The return value is ignored: the call is made for the span it leaves current in O, as
        // nux_xss_inact_edge_seg shows by reading node after it. The middle of opatch lies off the
        // borders where two spans meet.
        nux_find_snode(0.5 * (*opatch->node0->u + *opatch->noden->u), 0.5 * (*opatch->node0->v + *opatch->noden->v), O);
        int code = -1;
        NUX_XSS_SING_PT *list = nux_xss_at_singA(patch, edge, O, oth->pV[0], oth->pV[1], &code);
        if (!list)
            return 0;
        // A start leaves along +sense on A's side, along -sense on B's.
        const int want = sing_a ? 1 : -1;
        // Anything that is not a start, sense 0 included, is handled like an end below.
        const bool start = nux_q_xssd_soe(x) < 0;
        NUX_XSS_SING_PT *best = nullptr;
        double bv = 0.0;
        for (NUX_XSS_SING_PT *b = list; b; b = b->next) {
            if (start != (b->sense == want))
                continue;
            // For an end the direction is reversed, so v measures agreement with dV in both cases
            // and the largest v is the best branch. On B's side a start takes entries of sense -1
            // unreversed, an end the others reversed.
            const double v = (b->sense == want ? 1.0 : -1.0) * nux_v_dot(b->dir, x->dV, 3);
            if (!best || v > bv)
                best = b, bv = v;
        }
        int ok = 0;
        // The best branch is still refused when it is not nearly parallel to the tangent; the
        // point then keeps its parameters.
        if (best && bv > NUX_tol_parall) {
            // uvA belongs to the patch passed first to nux_xss_at_singA, which is this side's
            // patch even when the side is B's.
            own->pV[0] = best->uvA[0];
            own->pV[1] = best->uvA[1];
            *moved = 1;
            ok = 1;
        }
        void *l = list;
        // best points into this list, so its parameters have to be copied out before the list
        // goes.
        nux_db_xss_sing_pt_lst(&l);
        return ok;
    }
    double uv[2] = {own->pV[0], own->pV[1]}, P[3];
    int err = 0;
    if (!nux_cls_pt_srf(patch, x->V, uv, &err) || err) {
        if (err && status)
            *status = err;
        return 0;
    }
    // The search returns the nearest point of the patch however far it is; beyond tol the point
    // belongs elsewhere and is left unchanged. On success only the parameters move, x->V stays.
    if (nux_eval_srf_0(uv[0], uv[1], patch, P) < 0 || ssxchain_dist(P, x->V) > tol)
        return 0;
    own->pV[0] = uv[0];
    own->pV[1] = uv[1];
    *moved = 1;
    return 1;
}

// Frees segment q, emptied first; when it headed the list, keep heads it.
void ssxchain_free_seg(NUX_XSS_HEADER *h, NUX_XSS_PSEG *q, NUX_XSS_PSEG *keep)
{
    if (reinterpret_cast<NUX_XSS_PSEG *>(h->pseg0) == q)
        h->pseg0 = reinterpret_cast<NUX_PSEG *>(keep);
    // The points have already been spliced into keep's ring, so the segment must let go of them
    // before it is deleted.
    q->ssxd0 = q->ssxd1 = nullptr;
    nux_db_xss_ptseg(&q);
}

// The members of a ring, so that the ring can change while they are walked.
std::vector<NUX_XSSD *> ssxchain_vec(NUX_XSSD *ring)
{
    std::vector<NUX_XSSD *> v;
    if (NUX_XSSD *x = ring)
        do {
            v.push_back(x);
            x = x->next;
        } while (x != ring);
    return v;
}

// Per edge of one patch: the inactive points counted on it, the first and
// the last along the edge.
struct SsxchainEdgeCensus {
    // Arrays are indexed by edge: 0 and 2 run along u, 1 and 3 along v.
    int count[4] = {0, 0, 0, 0};
    const NUX_XSS_INACT *first[4] = {}, *last[4] = {};
    // Stays true while the edge was reached only through corners or a neighbouring singular edge.
    bool only_corner[4] = {true, true, true, true};
};

SsxchainEdgeCensus ssxchain_census(NUX_XSS_INACT *ring, int srf)
{
    SsxchainEdgeCensus c;
    auto put = [&](const NUX_XSS_INACT *q, int e, bool weak) {
        // The coordinate that varies along edge e, by which first and last are ordered.
        const int coord = e == 0 || e == 2 ? 0 : 1;
        const double t = nux_get_uorv_srfno_inact(q, srf, coord);
        ++c.count[e];
        c.only_corner[e] = c.only_corner[e] && weak;
        if (!c.first[e] || t < nux_get_uorv_srfno_inact(c.first[e], srf, coord))
            c.first[e] = q;
        if (!c.last[e] || t > nux_get_uorv_srfno_inact(c.last[e], srf, coord))
            c.last[e] = q;
    };
    if (NUX_XSS_INACT *q = ring)
        do {
            const int corner = srf ? q->cornerB : q->cornerA, edge = srf ? q->edgeB : q->edgeA;
            const int sing = srf ? q->singB : q->singA;
            // Corner k is shared by edges k and (k + 3) % 4: corner 0 by edges 0 and 3, corner 2
            // by edges 2 and 1.
            if (corner >= 0 && corner < 4) {
                put(q, corner, true);
                put(q, (corner + 3) % 4, true);
            } else if (edge >= 0 && edge < 4) {
                // A point on a singular edge counts for the two edges beside it, as a corner
                // would: edge 1 gives edges 2 and 0.
                if (sing) {
                    put(q, (edge + 1) % 4, true);
                    put(q, (edge + 3) % 4, true);
                } else {
                    put(q, edge, false);
                }
            }
            q = q->next;
        } while (q && q != ring);
    // A single corner point says nothing about its edge. Points at corners 0 and 1 count twice on
    // edge 0 and once each on edges 3 and 1; dropping the single ones leaves edge 0 alone, which
    // ssxchain_census_edge can then report.
    for (int e = 0; e < 4; ++e)
        if (c.count[e] == 1 && c.only_corner[e])
            c.count[e] = 0;
    return c;
}

// The one edge holding every counted point, with at least min_count; -1.
int ssxchain_census_edge(const SsxchainEdgeCensus &c, int min_count)
{
    int edge = -1;
    for (int e = 0; e < 4; ++e)
        if (c.count[e]) {
            // Points on two edges lie on no common one, so the answer is none rather than the
            // fuller edge.
            if (edge >= 0)
                return -1;
            edge = e;
        }
    return edge >= 0 && c.count[edge] >= min_count ? edge : -1;
}

// Takes the points with V_id out of *ring into a ring of their own.
NUX_XSSD *ssxchain_take_id(NUX_XSSD **ring, int id)
{
    NUX_XSSD *out = nullptr;
    while (*ring) {
        // Searched again from the head after every hit, since extracting a point may move the
        // head. The ring shrinks each time, so the loop ends.
        NUX_XSSD *hit = nullptr, *x = *ring;
        do {
            if (x->V_id == id) {
                hit = x;
                break;
            }
            x = x->next;
        } while (x != *ring);
        if (!hit)
            break;
        out = nux_xssd_insert(out, nux_xssd_extract(ring, hit, hit));
    }
    return out;
}

} // namespace

extern "C" {

int nux_q_xssd_soe(const NUX_XSSD *x)
{
    if (!x)
        return 0;
    if (x->s_e_i >= -3 && x->s_e_i <= -1)
        return -1;
    if (x->s_e_i >= 1 && x->s_e_i <= 3)
        return 1;
    return 0;
}

double nux_xssd_get_uorv(int what, int coord, int srf, const NUX_XSSD *x)
{
    if (!x)
        return 0.0;
    if ((what != 0 && what != 1) || (coord != 0 && coord != 1) || (srf != 0 && srf != 1))
        return x->B.pV[1];
    // Unlike the parameters, dpV holds the direction of the curve in the parameter plane.
    const NUX_XSS_PTDAT *d = srf ? &x->B : &x->A;
    return what ? d->dpV[coord] : d->pV[coord];
}

double nux_get_uorv_srfno_inact(const NUX_XSS_INACT *q, int srf, int coord)
{
    if (!q || coord < 0 || coord > 1)
        return 0.0;
    return srf ? q->pVb[coord] : q->pVa[coord];
}

NUX_XSSD *nux_xssd_extract(NUX_XSSD **ring, NUX_XSSD *first, NUX_XSSD *last)
{
    if (!first || !last)
        return first;
    // last must be reachable from first along next, or the walk below never ends. When the run is
    // the whole ring, last->next is first and there is nothing to close up behind it.
    NUX_XSSD *before = first->prev, *after = last->next;
    bool head_in = false, whole = after == first;
    for (NUX_XSSD *x = first;; x = x->next) {
        // Checked for every member, because the head may lie inside the run and not only at its
        // ends. ring may be null when no head needs care.
        head_in = head_in || (ring && x == *ring);
        if (x == last)
            break;
    }
    if (!whole) {
        before->next = after;
        after->prev = before;
    }
    first->prev = last;
    last->next = first;
    if (ring && head_in)
        *ring = whole ? nullptr : after;
    return first;
}

int nux_xssd2_cos(NUX_XSSD *p0, NUX_XSSD *p1, double *c0, double *c1, double *c01)
{
    // The tangents are normalised in the points themselves, and p0 stays normalised even when p1
    // fails. On a nonzero return none of the cosines is written.
    NUX_XSSD *p[2] = {p0, p1};
    for (int k = 0; k < 2; ++k) {
        const double l = nux_v_len(p[k]->dV, 3);
        if (l < NUX_tol_mach10)
            return k + 1;
        for (double &v : p[k]->dV)
            v /= l;
    }
    // The chord leads from p0 to p1, so callers pass the start first. Start (0,0,0) with tangent
    // (2,0,0) and end (1,0,0) with tangent (1,1,0) give c0 1, and c1 and c01 about 0.71.
    double ch[3] = {p1->V[0] - p0->V[0], p1->V[1] - p0->V[1], p1->V[2] - p0->V[2]};
    const double l = nux_v_len(ch, 3);
    if (l < NUX_tol_mach10)
        return 3;
    for (double &v : ch)
        v /= l;
    *c0 = nux_v_dot(p0->dV, ch, 3);
    *c1 = nux_v_dot(p1->dV, ch, 3);
    *c01 = nux_v_dot(p0->dV, p1->dV, 3);
    return 0;
}

int nux_xssd_set_pcons(NUX_XSSD *x, int srf, int flag)
{
    if (!x || !flag)
        return 0;
    NUX_XSS_PTDAT *d = ssxchain_side(x, srf);
    const double du = d->dpV[0], dv = d->dpV[1];
    // The larger component decides and its sign is kept: (-0.9, 0.1) gives -1, (0.1, 0.9) gives 2.
    // A tie goes to v.
    d->pc_on_s = std::fabs(dv) < std::fabs(du) ? (du < 0.0 ? -1 : 1) : (dv < 0.0 ? -2 : 2);
    return d->pc_on_s;
}

NUX_XSSD *nux_find_xssd_mate(NUX_XSSD *p, NUX_XSSD *ring)
{
    const int sp = nux_q_xssd_soe(p);
    if (!sp || !ring)
        return nullptr;
    NUX_XSSD *best = nullptr;
    double bd = 0.0;
    NUX_XSSD *r = ring;
    do {
        if (r != p && nux_q_xssd_soe(r) == -sp) {
            // The chord has to be taken from start to end whichever of the two p is. Both cosines
            // positive means the curve leaves the start towards the end and arrives there still
            // going forward.
            NUX_XSSD *s = sp < 0 ? p : r, *e = sp < 0 ? r : p;
            double c0, c1, c01;
            if (nux_xssd2_cos(s, e, &c0, &c1, &c01) == 0 && c0 > 0.0 && c1 > 0.0) {
                const double w[3] = {r->V[0] - p->V[0], r->V[1] - p->V[1], r->V[2] - p->V[2]};
                // A start looks for points in front of its tangent, an end for points behind it.
                const double ahead = sp < 0 ? nux_v_dot(w, p->dV, 3) : -nux_v_dot(w, p->dV, 3);
                const double d2 = nux_v_dot(w, w, 3);
                if (ahead > 0.0 && (!best || d2 < bd))
                    best = r, bd = d2;
            }
        }
        r = r->next;
    } while (r && r != ring);
    return best;
}

int nux_xssd_const_pc(NUX_SURFACE *A, NUX_SURFACE *B, NUX_XSSD *p0, NUX_XSSD *p1, int *resA, int *resB, int *status)
{
    if (status)
        *status = 0;
    int res[2] = {0, 0};
    if (A && B && p0 && p1) {
        NUX_SURFACE *S[2] = {A, B};
        for (int s = 0; s < 2; ++s) {
            // The test with u held comes first; v is held only when that gives 0. The factor 2
            // tells the two apart and leaves the sign as the sense.
            res[s] = ssxchain_iso1(S[s], S[1 - s], s, 0, p0, p1, status);
            if (!res[s])
                res[s] = 2 * ssxchain_iso1(S[s], S[1 - s], s, 1, p0, p1, status);
        }
    }
    if (resA)
        *resA = res[0];
    if (resB)
        *resB = res[1];
    // The surfaces must not contradict each other, but one may be silent: -1 and 2 give 0, 0 and
    // -2 give -1, 1 and 0 give 1.
    const int a = res[0], b = res[1];
    if (a < 0)
        return b <= 0 ? -1 : 0;
    if (a > 0)
        return b >= 0 ? 1 : 0;
    return (b > 0) - (b < 0);
}

int nux_xssd_adj_to_spsp(NUX_SURFACE *A, NUX_SURFACE *B, NUX_SURFACE *patchA, NUX_SURFACE *patchB, NUX_XSSD *x,
                         NUX_XSS_SPASPB *sp, double tol, int *status)
{
    if (status)
        *status = 0;
    if (!x || !patchA || !patchB || !A || !B)
        return 0;
    // Set before anything can fail, so a return of 0 still leaves sp in the point. A null sp
    // clears the old value.
    x->spsp = sp;
    int moved = 0;
    // A's side is done first and stays moved when B's side then fails.
    if (!ssxchain_adj_side(x, 1, A, patchA, B, patchB, tol, &moved, status))
        return 0;
    if (!ssxchain_adj_side(x, 0, B, patchB, A, patchA, tol, &moved, status))
        return 0;
    // The tangent below comes from the cross product of the normals, which vanishes where the
    // surfaces touch and has no sound normal at a singular point. Such points keep the tangent
    // they have.
    if (x->A.sing || x->B.sing || x->ss_tan)
        return status && *status ? 0 : 1;
    double P[3], Su[2][3], Sv[2][3], NA[3], NB[3];
    // When derivatives or normals cannot be had, the moved parameters still count as success and
    // the old directions stay.
    if (nux_eval_srf_1(x->A.pV[0], x->A.pV[1], A, P, Su[0], Sv[0]) < 0 ||
        nux_eval_srf_1(x->B.pV[0], x->B.pV[1], B, P, Su[1], Sv[1]) < 0 ||
        nux_eval_srf_n(x->A.pV[0], x->A.pV[1], A, NA) < 0 || nux_eval_srf_n(x->B.pV[0], x->B.pV[1], B, NB) < 0)
        return 1;
    double T[3];
    // The order NB x NA fixes the running direction of the curve; exchanging the two would turn
    // every start into an end.
    nux_V_AxB(NB, NA, T);
    const double l = nux_v_len(T, 3);
    // Nearly parallel normals give a cross product too short to trust as a direction, so dV and
    // both dpV are left alone.
    if (l > NUX_tol_machsqrt) {
        for (int k = 0; k < 3; ++k)
            x->dV[k] = T[k] / l;
        int err = 0;
        // The parameter directions must follow the new dV, because the iso-line test reads dpV.
        nux_set_ssx_pdir(x->dV, Su[0], Sv[0], x->A.dpV, &err);
        if (!err)
            nux_set_ssx_pdir(x->dV, Su[1], Sv[1], x->B.dpV, &err);
        if (err && status)
            *status = err;
    }
    return status && *status ? 0 : 1;
}

void nux_xss_pseg_f_xd0_xd1(NUX_XSS_HEADER *h, int id0, int id1, NUX_XSS_PSEG **seg, NUX_XSSD **x0, NUX_XSSD **x1)
{
    if (seg)
        *seg = nullptr;
    NUX_XSS_PSEG *first = h ? reinterpret_cast<NUX_XSS_PSEG *>(h->pseg0) : nullptr;
    if (NUX_XSS_PSEG *s = first)
        do {
            if (NUX_XSSD *r = s->ssxd0)
                do {
                    if (r->V_id == id0 && nux_q_xssd_soe(r) < 0)
                        for (NUX_XSSD *e = r->next; e != s->ssxd0; e = e->next)
                            if (e->V_id == id1 && nux_q_xssd_soe(e) > 0) {
                                if (seg)
                                    *seg = s;
                                if (x0)
                                    *x0 = r;
                                if (x1)
                                    *x1 = e;
                                return;
                            }
                    r = r->next;
                } while (r != s->ssxd0);
            s = s->next;
        } while (s && s != first);
}

void nux_xssdl_add_to_xss_segs(NUX_XSS_HEADER *h, NUX_XSSD *r)
{
    if (!h || !r)
        return;
    // r heads a ring holding just the run, so the point before it is the run's last.
    NUX_XSSD *e = r->prev;
    NUX_XSS_PSEG *first = reinterpret_cast<NUX_XSS_PSEG *>(h->pseg0);
    NUX_XSS_PSEG *P = nullptr, *Q = nullptr;
    // A closed run, or one whose two ends are both marked beyond plain start and end, has nothing
    // to join and skips the search.
    const bool alone = r->V_id == e->V_id || (r->s_e_i <= -2 && e->s_e_i >= 2);
    if (!alone && first) {
        int kp = 0, kq = 0;
        double dp = 0.0, dq = 0.0;
        NUX_XSS_PSEG *s = first;
        do {
            // P is the segment whose end the run continues, Q the one whose start it leads into. A
            // match by V_id is final; among near matches the closest is kept until such a match
            // replaces it. The search stops early only when both are final.
            if (kp != 1) {
                const int j = ssxchain_join(r, s->ssxd1);
                const double d = j ? ssxchain_dist(r->V, s->ssxd1->V) : 0.0;
                if (j == 1 || (j == 2 && (!P || d < dp)))
                    P = s, kp = j, dp = d;
            }
            if (kq != 1) {
                const int j = ssxchain_join(s->ssxd0, e);
                const double d = j ? ssxchain_dist(e->V, s->ssxd0->V) : 0.0;
                if (j == 1 || (j == 2 && (!Q || d < dq)))
                    Q = s, kq = j, dq = d;
            }
            s = s->next;
        } while (s && s != first && !(kp == 1 && kq == 1));
    }
    if (P) {
        // The run goes behind P's points, then Q's behind the run, so ring order stays curve
        // order. The points on both sides of a joint are kept.
        P->ssxd0 = nux_xssd_insert(P->ssxd0, r);
        P->ssxd1 = e;
        // P and Q are the same segment when the run closes it into a loop; splicing it into itself
        // would break the ring.
        if (Q && Q != P) {
            P->ssxd0 = nux_xssd_insert(P->ssxd0, Q->ssxd0);
            P->ssxd1 = Q->ssxd1;
            ssxchain_free_seg(h, Q, P);
        }
        return;
    }
    if (Q) {
        // Here the run comes first and Q's points follow, so only Q's start changes and its end
        // stays valid.
        nux_xssd_insert(r, Q->ssxd0);
        Q->ssxd0 = r;
        return;
    }
    // The side labels of a new segment come from its first point that is not a tangential end; if
    // every point is one, they stay 0.
    int lab[4] = {0, 0, 0, 0};
    NUX_XSSD *x = r;
    do {
        if (!x->ss_tan || x->s_e_i == 0) {
            lab[0] = x->A.lhs, lab[1] = x->A.rhs, lab[2] = x->B.lhs, lab[3] = x->B.rhs;
            break;
        }
        x = x->next;
    } while (x != r);
    NUX_XSS_PSEG *n = nux_bld_xss_ptseg(first, r, e, lab[0], lab[1], lab[2], lab[3]);
    // With segments present the new one joins their ring and the header keeps its head.
    if (!first)
        h->pseg0 = reinterpret_cast<NUX_PSEG *>(n);
}

int nux_new_seg(NUX_XSSD **ring, NUX_XSSD *first, NUX_XSSD *last, NUX_XSS_HEADER *h)
{
    nux_xssdl_add_to_xss_segs(h, nux_xssd_extract(ring, first, last));
    return 1;
}

int nux_xssd_pair2(NUX_SURFACE *A, NUX_SURFACE *B, NUX_XSSD **ring, int check, NUX_XSS_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    // Two points at least are needed. In a longer ring only the head and the next point are looked
    // at.
    if (!ring || !*ring || (*ring)->next == *ring)
        return 0;
    NUX_XSSD *s = *ring, *t = s->next;
    const int ss = nux_q_xssd_soe(s), st = nux_q_xssd_soe(t);
    // The product is -1 only for one start and one end; equal senses give 1, a point without sense
    // 0.
    if (ss * st != -1)
        return 0;
    NUX_XSSD *start = ss < 0 ? s : t, *end = ss < 0 ? t : s;
    // Points this close give a chord of unreliable direction, so the likeness of the tangents
    // decides instead of the cosines.
    if (ssxchain_dist(s->V, t->V) < 10.0 * NUX_tol_dist && nux_v_dot(s->dV, t->dV, 3) > 0.99999)
        return nux_new_seg(ring, start, end, h);
    int ra = 0, rb = 0;
    const int c = nux_xssd_const_pc(A, B, s, t, &ra, &rb, status);
    if (status && *status)
        return 0;
    // c is the sense from s to t. It fits when s is the start and c is 1, or s is the end and c is
    // -1.
    if ((c == -1 && ss > 0) || (c == 1 && ss < 0))
        return nux_new_seg(ring, start, end, h);
    double c0, c1, c01;
    if (nux_xssd2_cos(start, end, &c0, &c1, &c01) != 0)
        return 0;
    // Without check every pair whose cosines can be formed is accepted, even one whose tangents
    // run against the chord.
    if (check && !(c0 > 0.25 && c1 > 0.25))
        return 0;
    return nux_new_seg(ring, start, end, h);
}

int nux_xssd_match_se(NUX_SURFACE *A, NUX_SURFACE *B, NUX_SURFACE *patchA, NUX_SURFACE *patchB, NUX_XSSD **ring,
                      int n, int tangential, NUX_XSS_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    if (!ring || !*ring || (n != 2 && n != 4))
        return 0;
    NUX_XSSD *S[4], *E[4];
    int ns = 0, ne = 0;
    NUX_XSSD *x = *ring;
    do {
        const int k = nux_q_xssd_soe(x);
        if (k < 0 && ns < 4)
            S[ns] = x;
        if (k > 0 && ne < 4)
            E[ne] = x;
        // Counting goes on past four while storing stops, so surplus points show up as a wrong
        // count below. Points of sense 0 are passed over and remain in the ring.
        ns += k < 0;
        ne += k > 0;
        x = x->next;
    } while (x != *ring);
    if (ns != n || ne != n)
        return 0;
    const double thr = tangential ? 0.25 : 0.71;
    // About 0.015, the lead in cosine that counts as a clear difference.
    const double margin = 1.0 - std::sqrt(0.9695382580213291);
    bool cand[4][4] = {};
    double cs[4][4][3] = {};
    for (int k = 0; k < n; ++k)
        for (int m = 0; m < n; ++m) {
            // Exactly one of the two must be tangential: both or neither is no candidate.
            if (tangential && (S[k]->ss_tan != 0) == (E[m]->ss_tan != 0))
                continue;
            double *c = cs[k][m];
            cand[k][m] = nux_xssd2_cos(S[k], E[m], &c[0], &c[1], &c[2]) == 0 && c[0] > thr && c[1] > thr;
        }
    // Of two candidates of one point only a clear winner in all three
    // cosines stays.
    auto prune = [&](bool rows) {
        for (int k = 0; k < n; ++k)
            for (int m = 0; m < n; ++m)
                for (int l = m + 1; l < n; ++l) {
                    bool &cm = rows ? cand[k][m] : cand[m][k], &cl = rows ? cand[k][l] : cand[l][k];
                    if (!cm || !cl)
                        continue;
                    const double *tm = rows ? cs[k][m] : cs[m][k], *tl = rows ? cs[k][l] : cs[l][k];
                    bool smaller = true, larger = true;
                    // The lead must hold in all three cosines. 0.95 three times beats 0.90 three
                    // times; against 0.94 three times neither leads by the margin and both are
                    // dropped.
                    for (int i = 0; i < 3; ++i) {
                        smaller = smaller && tl[i] - tm[i] > margin;
                        larger = larger && tm[i] - tl[i] > margin;
                    }
                    if (smaller) {
                        cm = false;
                    } else {
                        if (!larger)
                            cm = false;
                        cl = false;
                    }
                }
    };
    // First the ends of each start are compared, then the starts of each end among what is left.
    // After the second pass no end has two starts, so one end per start makes the matching one to
    // one.
    prune(true);
    prune(false);
    int to[4];
    for (int k = 0; k < n; ++k) {
        int c = 0;
        for (int m = 0; m < n; ++m)
            if (cand[k][m])
                to[k] = m, ++c;
        if (c != 1)
            return 0;
    }
    // Chords that cross or nearly touch mean that the pairing is in doubt. Two chords of length 4
    // have to be at least 1 apart.
    if (!tangential) {
        double U[4][3], len[4], L = 0.0;
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < 3; ++i)
                U[k][i] = E[to[k]]->V[i] - S[k]->V[i];
            len[k] = nux_v_len(U[k], 3);
            if (len[k] < NUX_tol_dist)
                return 0;
            for (double &v : U[k])
                v /= len[k];
            L += len[k] / n;
        }
        double dmin = -1.0;
        for (int k = 0; k < n; ++k)
            for (int j = k + 1; j < n; ++j) {
                double s1, t1, s2, t2;
                int par = 0, single = 0;
                // nux_d2_linlin gives a squared distance, hence the root before it is compared
                // with lengths.
                const double d =
                    std::sqrt(nux_d2_linlin(S[k]->V, U[k], len[k], S[j]->V, U[j], len[j], &s1, &t1, &s2, &t2, &par, &single, 3));
                if (dmin < 0.0 || d < dmin)
                    dmin = d;
            }
        if (dmin >= 0.0 && L / 4.0 > dmin)
            return 0;
    }
    // Read before the first pair is cut out, since the head itself may leave the ring.
    NUX_XSS_SPASPB *home = (*ring)->spsp;
    for (int k = 0; k < n; ++k) {
        NUX_XSSD *s = S[k], *e = E[to[k]];
        for (NUX_XSSD *p : {s, e})
            if (!p->spsp) {
                nux_xssd_adj_to_spsp(A, B, patchA, patchB, p, home, NUX_tol_dist, status);
                // An error here returns 1 with *status set, and pairs cut out earlier stay
                // segments; a caller has to look at the status as well as the result.
                if (status && *status)
                    return 1;
            }
        nux_xssd_extract(ring, s, s);
        nux_xssd_extract(ring, e, e);
        nux_xssdl_add_to_xss_segs(h, nux_xssd_insert(s, e));
    }
    return 1;
}

int nux_xss_inact_edge_seg(NUX_XSS_HSPSP *h, NUX_XSS_SPASPB *sp, NUX_SURFACE *patchA, NUX_SURFACE *patchB,
                           NUX_XSS_HEADER *Hsegs, int *status)
{
    if (status)
        *status = 0;
    if (!h || !sp || !patchA || !patchB)
        return 0;
    SsxchainEdgeCensus cen[2] = {ssxchain_census(sp->inact0, 0), ssxchain_census(sp->inact0, 1)};
    int srf = 0, edge = ssxchain_census_edge(cen[0], 2);
    if (edge < 0) {
        srf = 1;
        edge = ssxchain_census_edge(cen[1], 1);
    }
    if (edge < 0)
        return 0;
    const NUX_XSS_INACT *qf = cen[srf].first[edge], *ql = cen[srf].last[edge];
    // These points leave the header ring for the time of the search, so every way out from here
    // has to put back those not used.
    NUX_XSSD *F = ssxchain_take_id(&h->undist0, qf->V_id);
    NUX_XSSD *L = ssxchain_take_id(&h->undist0, ql->V_id);
    NUX_XSSD *fs = nullptr, *ls = nullptr;
    int st = 0;
    for (NUX_XSSD *f : ssxchain_vec(F)) {
        if (ls)
            break;
        // The span pair is passed as null because the right one is known only once both ends are;
        // it is filled in after the match.
        if (!nux_xssd_adj_to_spsp(h->srfA, h->srfB, patchA, patchB, f, nullptr, NUX_tol_dist, &st) || st)
            continue;
        for (NUX_XSSD *l : ssxchain_vec(L)) {
            if (nux_q_xssd_soe(f) * nux_q_xssd_soe(l) != -1 ||
                !nux_xssd_adj_to_spsp(h->srfA, h->srfB, patchA, patchB, l, nullptr, NUX_tol_dist, &st) || st)
                continue;
            int ra = 0, rb = 0;
            const int c = nux_xssd_const_pc(h->srfA, h->srfB, f, l, &ra, &rb, &st);
            const int sf = nux_q_xssd_soe(f);
            if ((c == -1 && sf > 0) || (c == 1 && sf < 0)) {
                fs = f;
                ls = l;
                NUX_XSSD *start = sf < 0 ? f : l;
                // Only the start carries the iso-line mark. The check for an existing segment at
                // the end relies on it.
                nux_xssd_set_pcons(start, 0, ra);
                nux_xssd_set_pcons(start, 1, rb);
                break;
            }
        }
    }
    if (st && status)
        *status = st;
    if (fs) {
        nux_xssd_extract(&F, fs, fs);
        nux_xssd_extract(&L, ls, ls);
        NUX_XSSD *start = nux_q_xssd_soe(fs) < 0 ? fs : ls, *end = start == fs ? ls : fs;
        NUX_XSSD *pair = nux_xssd_insert(start, end);
        // The ends may lie on span borders, where the span is ambiguous; the middle of the pair
        // names the spans the segment runs through.
        const double ua = 0.5 * (fs->A.pV[0] + ls->A.pV[0]), va = 0.5 * (fs->A.pV[1] + ls->A.pV[1]);
        const double ub = 0.5 * (fs->B.pV[0] + ls->B.pV[0]), vb = 0.5 * (fs->B.pV[1] + ls->B.pV[1]);
        nux_find_snode(ua, va, h->srfA);
        nux_find_snode(ub, vb, h->srfB);
        NUX_XSS_SPASPB *owner = nux_xss_find_AB(h, h->srfA->node, h->srfB->node, nullptr);
        start->spsp = end->spsp = owner;
        nux_new_seg(&pair, start, end, Hsegs);
        // The other inactive points of that edge have nothing left to join.
        if (NUX_XSS_INACT *q = sp->inact0)
            do {
                const int c = srf ? q->cornerB : q->cornerA, e = srf ? q->edgeB : q->edgeA;
                // A corner point counts when either of its two edges is this one, as in
                // ssxchain_census. Points still held in F and L are out of the header ring and so
                // cannot be deleted here.
                if (q != qf && q != ql && (e == edge || c == edge || (c >= 0 && (c + 3) % 4 == edge))) {
                    NUX_XSSD *gone = ssxchain_take_id(&h->undist0, q->V_id);
                    nux_db_xssdl(&gone);
                }
                q = q->next;
            } while (q && q != sp->inact0);
        // Points with the chosen ids that were not used for the pair go back to the header ring.
        h->undist0 = nux_xssd_insert(nux_xssd_insert(h->undist0, F), L);
        return 1;
    }
    h->undist0 = nux_xssd_insert(nux_xssd_insert(h->undist0, F), L);
    // Both running directions are tried, first to last and then last to first. A segment counts as
    // already there only when the two points are neighbours in it and its start bears an iso-line
    // mark.
    for (int k = 0; k < 2; ++k) {
        NUX_XSS_PSEG *seg = nullptr;
        NUX_XSSD *x0 = nullptr, *x1 = nullptr;
        nux_xss_pseg_f_xd0_xd1(Hsegs, k ? ql->V_id : qf->V_id, k ? qf->V_id : ql->V_id, &seg, &x0, &x1);
        if (seg && x0->next == x1 && (x0->A.pc_on_s || x0->B.pc_on_s))
            return -1;
    }
    return 0;
}

} // extern "C"
