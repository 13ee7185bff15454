// Face-face pieces: boundary data merged into traced segments, then cut
// where the curves enter and leave both faces.
#include "NurbsKernel/C/ffx/nux_xffseg.h"

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/ssx/nux_ssxchain.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxsplit.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_ptface.h"

#include <cmath>

namespace {

double xffseg_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double xffseg_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

NUX_XSS_PSEG *xffseg_first(NUX_XSS_HEADER *h) { return reinterpret_cast<NUX_XSS_PSEG *>(h->pseg0); }

// Calls f(seg, point) for every point of every segment until f is true.
template <class F> bool xffseg_each(NUX_XSS_HEADER *h, F f)
{
    // Segments and points may form a ring or end in null, and both loops stop on either. The next
    // link is read after f returns, so f must not unlink or free the point it is given. The
    // callbacks here only read points and record a match.
    NUX_XSS_PSEG *s0 = xffseg_first(h), *s = s0;
    if (s)
        do {
            NUX_XSSD *x = s->ssxd0;
            if (x)
                do {
                    if (f(s, x))
                        return true;
                    x = x->next;
                } while (x && x != s->ssxd0);
            s = s->next;
        } while (s && s != s0);
    return false;
}

// Points that coincide but run in opposite directions do not match, because the dot product keeps
// its sign. With unit tangents, a limit of 0.99999 allows about 0.26 degrees.
bool xffseg_close(const NUX_XSSD *a, const NUX_XSSD *b, double dot)
{
    return xffseg_dot(a->dV, b->dV) > dot && xffseg_dist(a->V, b->V) <= NUX_tol_dist;
}

// Point a takes b's place data (not its links or span pair).
void xffseg_take(NUX_XSSD *a, const NUX_XSSD *b, int kind)
{
    a->s_e_i = kind;
    // The id travels with the place data because nux_xff_psegs later looks up the datum at a
    // piece's start by V_id.
    a->V_id = b->V_id;
    for (int i = 0; i < 3; ++i)
        a->V[i] = b->V[i], a->dV[i] = b->dV[i];
    for (int i = 0; i < 2; ++i) {
        a->A.pV[i] = b->A.pV[i], a->A.dpV[i] = b->A.dpV[i];
        a->B.pV[i] = b->B.pV[i], a->B.dpV[i] = b->B.dpV[i];
    }
}

// Links pt (a ring of one) after a.
void xffseg_link_after(NUX_XSSD *a, NUX_XSSD *pt)
{
    // The old successor is reached through a->next, so that link is overwritten last. The order
    // also holds when a is a ring of one, where a is its own successor.
    pt->prev = a;
    pt->next = a->next;
    a->next->prev = pt;
    a->next = pt;
}

// The crossing parameters in [0, 1] of the cubic Bezier with control
// values d[0..3] (signed distances), by sign changes then bisection.
int xffseg_bez_roots(const double *d, double *r, int max)
{
    auto f = [d](double t) {
        const double s = 1.0 - t;
        return s * s * s * d[0] + 3 * s * s * t * d[1] + 3 * s * t * t * d[2] + t * t * t * d[3];
    };
    int n = 0;
    // Crossings are told apart when they fall in different steps of 1/32. For d = {-1, -1/3, 1/3,
    // 1} the function is 2t - 1, which is zero at t = 0.5, the end of step 16; step 17 then
    // records it as its left end.
    const int steps = 32;
    double a = 0.0, fa = f(0.0);
    for (int k = 1; k <= steps && n < max; ++k) {
        double b = double(k) / steps, fb = f(b);
        // An exact zero is recorded only as the left end of a step. The product test is strict, so
        // a zero at the right end is left to the next step and counted once; t = 1 has no next
        // step and is handled after the loop.
        if (fa == 0.0) {
            r[n++] = a;
        } else if (fa * fb < 0.0) {
            double lo = a, hi = b, flo = fa;
            // The sign change stays inside [lo, hi] throughout. Sixty halvings of a 1/32 step go
            // below double resolution, so no tolerance is needed.
            for (int it = 0; it < 60; ++it) {
                const double m = 0.5 * (lo + hi), fm = f(m);
                if (flo * fm <= 0.0)
                    hi = m;
                else
                    lo = m, flo = fm;
            }
            r[n++] = 0.5 * (lo + hi);
        }
        a = b, fa = fb;
    }
    if (n < max && fa == 0.0)
        r[n++] = 1.0;
    return n;
}

// Only the classification code decides, with NUX_tol_dist as the tolerance; the other results of
// the call are dropped.
bool xffseg_inside(NUX_FACE *f, const double *uv)
{
    int code = 0, flag = 0;
    double Q[3], e_t = 0, pe_t = 0, side = 0;
    NUX_TEDGE *te = nullptr;
    nux_act_pt_face(f, uv, NUX_tol_dist, &code, Q, &te, &e_t, &pe_t, &side, &flag);
    return code >= 2;
}

bool xffseg_inside_both(NUX_FACE *fA, NUX_FACE *fB, const NUX_XSSD *x)
{
    return xffseg_inside(fA, x->A.pV) && xffseg_inside(fB, x->B.pV);
}

// The intersection point near the middle of the span b..c: refined from
// the middle parameters. False when the refinement fails.
bool xffseg_span_mid(NUX_XSS_HSPSP *spans, const NUX_XSSD *b, const NUX_XSSD *c, double *uvA, double *uvB,
                     double *P)
{
    // The averaged parameters and the chord's midpoint are only starting guesses for the
    // iteration. The point returned is the mean of the two surface points it finds, and P is left
    // unset on failure.
    const double ua[2] = {0.5 * (b->A.pV[0] + c->A.pV[0]), 0.5 * (b->A.pV[1] + c->A.pV[1])};
    const double ub[2] = {0.5 * (b->B.pV[0] + c->B.pV[0]), 0.5 * (b->B.pV[1] + c->B.pV[1])};
    const double M[3] = {0.5 * (b->V[0] + c->V[0]), 0.5 * (b->V[1] + c->V[1]), 0.5 * (b->V[2] + c->V[2])};
    double PA[3], PB[3], dist = 0.0;
    if (nux_uvuv_to_ss_it(spans->srfA, spans->srfB, ua, ub, M, M, uvA, uvB, PA, PB, &dist) <= 0)
        return false;
    for (int i = 0; i < 3; ++i)
        P[i] = 0.5 * (PA[i] + PB[i]);
    return true;
}

} // namespace

extern "C" {

NUX_XSSD *nux_xff_ff_to_ss(NUX_FACE *fA, NUX_FACE *fB, const NUX_FFXD *d)
{
    if (!fA || !fB || !d)
        return nullptr;
    NUX_SURFACE *sA = nux_ffx_face_srf(fA), *sB = nux_ffx_face_srf(fB);
    if (!sA || !sB)
        return nullptr;
    NUX_XSSD *x = nux_bld_xssd(nullptr);
    // Differing normal flips reverse the direction of the intersection curve. The tangent, both
    // parameter directions and the start/end sense therefore change sign together, while the
    // position and parameters stay as they are.
    const double sg = fA->flipnorm != fB->flipnorm ? -1.0 : 1.0;
    x->V_id = nux_ffxd_vid(d, 0);
    x->ss_tan = d->i1;
    x->s_e_i = sg < 0 ? -d->i0 : d->i0;
    for (int i = 0; i < 3; ++i)
        x->V[i] = d->P1[i], x->dV[i] = sg * d->P2[i];
    for (int i = 0; i < 2; ++i) {
        x->A.pV[i] = d->uv[0][i], x->B.pV[i] = d->uv[1][i];
        x->A.dpV[i] = sg * d->uv[2][i], x->B.dpV[i] = sg * d->uv[3][i];
    }
    // The span is read back from the surface's node field right after the search, and only when
    // the search succeeds.
    if (nux_find_snode(x->A.pV[0], x->A.pV[1], sA) >= 0)
        x->A.node = sA->node;
    if (nux_find_snode(x->B.pV[0], x->B.pV[1], sB) >= 0)
        x->B.node = sB->node;
    return x;
}

int nux_xff_f_eq_xssd(NUX_XSS_HEADER *segments, const NUX_XSSD *pt, NUX_XSS_PSEG **seg, NUX_XSSD **node)
{
    if (seg)
        *seg = nullptr;
    if (node)
        *node = nullptr;
    if (!segments || !pt)
        return 0;
    const int role = nux_q_xssd_soe(pt);
    // The first pass covers the whole list before the second begins, so a traced end of the same
    // role wins over a crossing of the other role, even one that comes earlier in the list.
    for (int pass = 0; pass < 2; ++pass) {
        NUX_XSS_PSEG *hs = nullptr;
        NUX_XSSD *hx = nullptr;
        const bool found = xffseg_each(segments, [&](NUX_XSS_PSEG *s, NUX_XSSD *x) {
            const bool kind = pass == 0 ? std::abs(x->s_e_i) <= 2 && nux_q_xssd_soe(x) == role
                                        : std::abs(x->s_e_i) == 3 && nux_q_xssd_soe(x) == -role;
            if (!kind || !xffseg_close(x, pt, 0.99999))
                return false;
            hs = s, hx = x;
            return true;
        });
        if (found) {
            if (seg)
                *seg = hs;
            if (node)
                *node = hx;
            return pass == 0 ? 1 : -1;
        }
    }
    return 0;
}

// The cases are tried from strictest to loosest: an equal point, a meeting of two pieces, a cut
// span, then the nearest end. pt belongs to this function from the call on; it is either linked
// into a segment or freed, so the caller must not touch it afterwards.
int nux_xff_mrg_xssd(NUX_XSS_HSPSP *spans, NUX_XSS_HEADER *segments, NUX_XSSD *pt, double eps, int *status)
{
    if (!pt)
        return 0;
    if (!spans || !segments) {
        nux_db_xssdl(&pt);
        return 0;
    }
    const int role = nux_q_xssd_soe(pt);
    const int kind = role < 0 ? -3 : 3;
    NUX_XSS_PSEG *seg = nullptr;
    NUX_XSSD *node = nullptr;
    const int eq = role ? nux_xff_f_eq_xssd(segments, pt, &seg, &node) : 0;
    if (eq == 1) {
        // The traced point keeps its own position and parameters. It gains only the boundary kind,
        // which nux_xff_find_pseg looks for, and the datum's id.
        node->s_e_i = nux_q_xssd_soe(node) < 0 ? -3 : 3;
        node->V_id = pt->V_id;
        nux_db_xssdl(&pt);
        return 1;
    }
    if (eq == -1) {
        // Two pieces meet here: an end just before the found start, or a
        // start just after the found end.
        const bool before = nux_q_xssd_soe(node) < 0;
        pt->s_e_i = before ? 3 : -3;
        if (before) {
            // The new point takes the span pair of the neighbour on its own side, since its piece
            // lies there and not beyond the found point. For example, points of kind 0, -3 become
            // 0, 3, -3: one piece ends at the new point and the next starts at the old one.
            pt->spsp = node->prev != node ? node->prev->spsp : node->spsp;
            xffseg_link_after(node->prev, pt);
            if (seg->ssxd0 == node)
                seg->ssxd0 = pt;
        } else {
            pt->spsp = node->next != node ? node->next->spsp : node->spsp;
            xffseg_link_after(node, pt);
            if (seg->ssxd1 == node)
                seg->ssxd1 = pt;
        }
        return 1;
    }
    // A span of some segment that the plane through pt normal to its
    // tangent cuts near pt.
    NUX_XSSD *best_b = nullptr;
    double best = 999.0;
    NUX_XSS_PSEG *s0 = xffseg_first(segments), *s = s0;
    if (s)
        do {
            NUX_XSSD *x0 = s->ssxd0, *b = x0;
            // The loop stops before the link from the last point back to the first, which is not
            // treated as a span of the curve.
            while (b && b->next && b->next != x0) {
                NUX_XSSD *c = b->next;
                const double L = xffseg_dist(b->V, c->V);
                // Very short spans are skipped. For the others, the end points and tangents give a
                // cubic whose inner control points lie a third of the chord length along the
                // tangents. Ends at x = 0 and x = 3 with tangents along x give controls at 0, 1, 2
                // and 3.
                if (L >= 0.01 * NUX_tol_dist) {
                    double Q[4][3], d[4];
                    for (int i = 0; i < 3; ++i) {
                        Q[0][i] = b->V[i];
                        Q[1][i] = b->V[i] + L / 3.0 * b->dV[i];
                        Q[2][i] = c->V[i] - L / 3.0 * c->dV[i];
                        Q[3][i] = c->V[i];
                    }
                    // Distance to the plane is linear in position, so the control points'
                    // distances are the Bezier coefficients of the distance along the cubic. With
                    // controls at x = 0, 1, 2, 3 and pt at 1.5 with its tangent along x, they are
                    // -1.5, -0.5, 0.5 and 1.5, and the root is t = 0.5.
                    for (int k = 0; k < 4; ++k) {
                        const double D[3] = {Q[k][0] - pt->V[0], Q[k][1] - pt->V[1], Q[k][2] - pt->V[2]};
                        d[k] = xffseg_dot(D, pt->dV);
                    }
                    double r[3];
                    const int n = xffseg_bez_roots(d, r, 3);
                    if (n > 0) {
                        // The accepted distance follows how well the cubic models the real curve:
                        // twice its error at the middle, but at least eps. With eps 0.001, an
                        // error of 0.002 gives 0.004 and an error of 0.0002 gives 0.001. If no
                        // middle point can be refined, the chord length is the limit.
                        double bound = L, uvA[2], uvB[2], P[3];
                        if (xffseg_span_mid(spans, b, c, uvA, uvB, P)) {
                            double Bm[3];
                            for (int i = 0; i < 3; ++i)
                                Bm[i] = 0.125 * (Q[0][i] + 3 * Q[1][i] + 3 * Q[2][i] + Q[3][i]);
                            bound = std::fmax(2.0 * xffseg_dist(Bm, P), eps);
                        }
                        for (int k = 0; k < n; ++k) {
                            const double t = r[k], u = 1.0 - t;
                            double R[3];
                            for (int i = 0; i < 3; ++i)
                                R[i] = u * u * u * Q[0][i] + 3 * u * u * t * Q[1][i] + 3 * u * t * t * Q[2][i] +
                                       t * t * t * Q[3][i];
                            const double e = xffseg_dist(R, pt->V);
                            // The best hit is kept over all segments, and seg is updated with it
                            // so that the end pointer fixed up below belongs to the right segment.
                            if (e <= bound && e < best) {
                                best = e;
                                best_b = b;
                                seg = s;
                            }
                        }
                    }
                }
                b = c;
            }
            s = s->next;
        } while (s && s != s0);
    if (best_b) {
        pt->s_e_i = kind;
        pt->spsp = best_b->spsp;
        xffseg_link_after(best_b, pt);
        if (seg->ssxd1 == best_b)
            seg->ssxd1 = pt;
        // The patches are looked up from the span's start point, whose span pair pt has just
        // inherited. Without both patches, pt keeps the datum's position. When the adjustment
        // reports a status, the result is 0 although pt stays linked in the segment.
        NUX_XSS_TNODE *leafA = nullptr, *leafB = nullptr;
        nux_xss_run_leaves(spans, best_b, &leafA, &leafB);
        NUX_SURFACE *pA = leafA ? nux_Bez_biply(leafA->patch) : nullptr;
        NUX_SURFACE *pB = leafB ? nux_Bez_biply(leafB->patch) : nullptr;
        int st = 0;
        if (pA && pB)
            nux_xssd_adj_to_spsp(spans->srfA, spans->srfB, pA, pB, pt, best_b->spsp, eps, &st);
        if (st && status)
            *status = st;
        return st ? 0 : 1;
    }
    // The nearest end of pt's role takes its data.
    NUX_XSSD *near = nullptr;
    // The last resort accepts a looser tangent match (0.999, about 2.6 degrees for unit vectors)
    // but only ends closer than 1.0. Points already of kind 3 or -3 are passed over, so an earlier
    // merge is not overwritten.
    double nd = 1.0;
    xffseg_each(segments, [&](NUX_XSS_PSEG *, NUX_XSSD *x) {
        if (std::abs(x->s_e_i) <= 2 && role && nux_q_xssd_soe(x) == role && xffseg_dot(x->dV, pt->dV) > 0.999) {
            const double e = xffseg_dist(x->V, pt->V);
            if (e < nd)
                nd = e, near = x;
        }
        return false;
    });
    if (near)
        xffseg_take(near, pt, kind);
    nux_db_xssdl(&pt);
    return near ? 1 : 0;
}

int nux_xff_find_pseg(NUX_FACE *fA, NUX_FACE *fB, NUX_XSS_PSEG *seg, NUX_XSSD *from, NUX_XSSD **start,
                      NUX_XSSD **end)
{
    *start = *end = nullptr;
    if (!seg || !seg->ssxd0 || !from)
        return 0;
    NUX_XSSD *x0 = seg->ssxd0, *x = from;
    // A kind of -3 comes from boundary data and is accepted as it stands. A traced start of kind
    // -2 must be tangent and is tested against both faces.
    auto opens = [&](NUX_XSSD *p) {
        return p->s_e_i == -3 || (p->s_e_i == -2 && p->ss_tan && xffseg_inside_both(fA, fB, p));
    };
    auto closes = [&](NUX_XSSD *p) {
        return p->s_e_i == 3 || (p->s_e_i == 2 && p->ss_tan && xffseg_inside_both(fA, fB, p));
    };
    for (;;) {
        if (opens(x))
            break;
        x = x->next;
        if (!x || x == x0)
            return 0;
    }
    // The first end after the start closes the piece, and further starts in between are passed
    // over. Kinds -3, 0, -3, 0, 3 give one piece of all five points.
    for (NUX_XSSD *y = x->next; y && y != x0; y = y->next)
        if (closes(y)) {
            *start = x;
            *end = y;
            return 1;
        }
    return 0;
}

int nux_xff_psegs_cut(NUX_FACE *fA, NUX_FACE *fB, NUX_XSS_HSPSP *spans, NUX_XSS_HEADER *segments, int *status)
{
    if (!segments || !spans)
        return 0;
    NUX_XSS_HEADER pieces{};
    pieces.srfA = segments->srfA;
    pieces.srfB = segments->srfB;
    pieces.eps = segments->eps;
    pieces.ftol = segments->ftol;
    NUX_XSS_PSEG *s0 = xffseg_first(segments), *s = s0;
    if (s)
        do {
            NUX_XSSD *x0 = s->ssxd0;
            NUX_XSSD *xl = s->ssxd1 ? s->ssxd1 : (x0 ? x0->prev : nullptr);
            // The search does not pass the first point, so a piece running through the seam of a
            // closed curve would be missed. Kinds -1, 3, 0, -3, 1 yield nothing from the -1, but
            // starting at the -3 the order is -3, 1, -1, 3, 0 and the first four points form a
            // piece.
            if (x0 && xl && x0->s_e_i == -1 && xl->s_e_i == 1 && !x0->ss_tan && !xl->ss_tan &&
                x0->V_id == xl->V_id) {
                // A closed segment starts at its first entry into both faces.
                NUX_XSSD *e = x0;
                do {
                    if (e->s_e_i == -3) {
                        s->ssxd0 = e;
                        s->ssxd1 = e->prev;
                        break;
                    }
                    e = e->next;
                } while (e && e != x0);
            }
            int made = 0;
            // Crossings are noted before extraction changes the ring. A segment that has a
            // crossing but yields no piece is then not mistaken for one that never meets a
            // boundary.
            bool inner3 = false;
            for (NUX_XSSD *p = s->ssxd0; p; p = p->next == s->ssxd0 ? nullptr : p->next)
                if (std::abs(p->s_e_i) == 3)
                    inner3 = true;
            NUX_XSSD *a = nullptr, *b = nullptr;
            NUX_XSSD *from = s->ssxd0;
            while (from && nux_xff_find_pseg(fA, fB, s, from, &a, &b)) {
                // The point to continue from is taken while b still has its old links. It is null
                // when b closes the ring, which ends the search.
                NUX_XSSD *after = b->next == s->ssxd0 || b->next == a ? nullptr : b->next;
                NUX_XSSD *ring = s->ssxd0;
                nux_xssd_extract(&ring, a, b);
                // The segment must point at what remains, since extracted points now belong to the
                // pieces and the old segments are freed at the end.
                s->ssxd0 = ring;
                s->ssxd1 = ring ? ring->prev : nullptr;
                nux_xssdl_add_to_xss_segs(&pieces, a);
                ++made;
                from = ring ? after : nullptr;
            }
            if (!made && !inner3 && s->ssxd0) {
                // No boundary crossing: kept whole when inside both faces.
                NUX_XSSD *f = s->ssxd0, *l = f->prev;
                int n = 0;
                for (NUX_XSSD *p = f; p; p = p->next == f ? nullptr : p->next)
                    ++n;
                bool in = false;
                // One interior point speaks for the whole segment, as no boundary was crossed:
                // with five points it is the third. Two points have no interior one, so a point is
                // refined between them. A single point is dropped.
                if (n > 2) {
                    NUX_XSSD *m = f;
                    for (int k = 0; k < n / 2; ++k)
                        m = m->next;
                    in = xffseg_inside_both(fA, fB, m);
                } else if (n == 2) {
                    NUX_XSSD mid{};
                    double P[3];
                    if (xffseg_span_mid(spans, f, l, mid.A.pV, mid.B.pV, P))
                        in = xffseg_inside_both(fA, fB, &mid);
                }
                if (in) {
                    NUX_XSSD *ring = s->ssxd0;
                    // The ring is detached first, so that freeing the old segments does not free
                    // the points just handed over.
                    s->ssxd0 = s->ssxd1 = nullptr;
                    nux_xssdl_add_to_xss_segs(&pieces, ring);
                }
            }
            s = s->next;
        } while (s && s != s0);
    nux_db_xss_ptsegl(reinterpret_cast<NUX_XSS_PSEG **>(&segments->pseg0));
    segments->pseg0 = pieces.pseg0;
    (void)status;
    return 1;
}

int nux_xff_psegs(NUX_FAFBXD *pair, NUX_XSS_HEADER *segments, NUX_XSS_HSPSP *spans, double eps, int *status)
{
    if (!pair || !segments || !spans)
        return 3;
    NUX_FACE *fA = static_cast<NUX_FACE *>(pair->fA), *fB = static_cast<NUX_FACE *>(pair->fB);
    int st = 0;
    if (NUX_FFXD *d = pair->ffxd0)
        do {
            NUX_XSSD *x = nux_xff_ff_to_ss(fA, fB, d);
            if (!x)
                return 1;
            // The merge result is ignored, so a datum that fits nowhere is simply dropped. Only a
            // status stops the run.
            nux_xff_mrg_xssd(spans, segments, x, eps, &st);
            if (st) {
                if (status)
                    *status = st;
                return 3;
            }
            d = d->next;
        } while (d && d != pair->ffxd0);
    if (!nux_xff_psegs_cut(fA, fB, spans, segments, &st) || st) {
        if (status && st)
            *status = st;
        return 3;
    }
    // Pieces along a natural edge: the datum at the start picks the side
    // (a closed direction's seam is reported as its first edge).
    const bool flip = fA->flipnorm != fB->flipnorm;
    // The list head is read again because the cut has replaced the segments with the pieces.
    NUX_XSS_PSEG *s0 = xffseg_first(segments), *s = s0;
    if (s)
        do {
            int e[2] = {-1, -1};
            // The status is reset for each piece. If the edge test fails, that piece is left as it
            // is and the loop goes on.
            st = 0;
            nux_ptseg_on_edge(spans->srfA, spans->srfB, s, &e[0], &e[1], &st);
            NUX_XSSD *x = s->ssxd0;
            for (int k = 0; k < 2 && x && !st; ++k) {
                if (e[k] < 0)
                    continue;
                // The piece's tangents were reversed where the normal flips differ, so the
                // reversal is undone before comparing with the datum; the sense asked for is
                // switched in the same way.
                const double T[3] = {flip ? -x->dV[0] : x->dV[0], flip ? -x->dV[1] : x->dV[1],
                                     flip ? -x->dV[2] : x->dV[2]};
                NUX_FFXD *d = nux_ffxd_find_dV(x->V_id, flip ? 1 : -1, T, pair->ffxd0, NUX_tol_ortho);
                if (!d)
                    continue;
                NUX_SURFACE *srf = k ? spans->srfB : spans->srfA;
                double u[2], v[2];
                nux_dom_def_srf(srf, u, v);
                const double *uv = d->uv[k], *duv = d->uv[2 + k];
                // A datum running mainly in u lies on a v edge, numbered 0 at the low and 2 at the
                // high end; otherwise it lies on a u edge, 3 at the low and 1 at the high end. On
                // the unit square, uv (0.4, 1) with direction (1, 0) gives 2.
                const int side = std::fabs(duv[0]) > 0.5
                                     ? (std::fabs(uv[1] - v[0]) <= std::fabs(uv[1] - v[1]) ? 0 : 2)
                                     : (std::fabs(uv[0] - u[0]) <= std::fabs(uv[0] - u[1]) ? 3 : 1);
                // Equal parity means the same or the opposite edge, so a piece can move across a
                // seam from 0 to 2 or from 3 to 1, but not onto an adjacent edge.
                if ((side & 1) == (e[k] & 1))
                    nux_pseg_to_e_no(spans, s, k, side);
            }
            s = s->next;
        } while (s && s != s0);
    return 0;
}

} // extern "C"
