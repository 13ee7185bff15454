// Slab (cake) and capsule (cap) bounds of Bezier pieces, their proximity
// tests, and the principal axes of a moment record. The tests run on every
// candidate pair of tree nodes, so they use closed-form distances and stop
// at the first one that decides.
#include "NurbsKernel/C/queries/nux_bound.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace nux_bound_impl {

inline double bd_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool bd_unit(double *v)
{
    const double l = std::sqrt(bd_dot(v, v));
    // The negated test also rejects a NaN length, and v stays unchanged on failure, so nothing is
    // ever divided by zero.
    if (!(l > 0.0))
        return false;
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
    return true;
}

/* Real coordinates (3, zero-padded) of a surface control point. */
void bd_pt(const NUX_SURFACE *s, const double *Pw, double *P)
{
    const int d = s->dim < 3 ? s->dim : 3;
    // A surface rational in either direction carries its weight right after the dim coordinates.
    // That weight must be non-zero, because it is the divisor below.
    const bool hom = s->ratu == -1 || s->ratv == -1;
    const double w = hom ? Pw[s->dim] : 1.0;
    for (int c = 0; c < 3; ++c)
        P[c] = c < d ? Pw[c] / w : 0.0;
}

/* de Casteljau split of n + 1 homogeneous points (k doubles each) at s:
 * left part into L (may alias nothing), right part in place. */
void bd_split(double *Q, int n, int k, double s, double *L)
{
    for (int c = 0; c < k; ++c)
        L[c] = Q[c];
    for (int r = 1; r <= n; ++r) {
        // Ascending i lets each point read its right neighbour before that neighbour is
        // overwritten. After round r, Q[0] is left point r, and the entries no longer touched are
        // the right part. Scalars 0, 1, 4 at s = 0.5 give left 0, 0.5, 1.5 and right 1.5, 2.5, 4.
        for (int i = 0; i <= n - r; ++i)
            for (int c = 0; c < k; ++c)
                Q[i * k + c] = (1.0 - s) * Q[i * k + c] + s * Q[(i + 1) * k + c];
        for (int c = 0; c < k; ++c)
            L[r * k + c] = Q[c];
    }
}

/* Cap of the Euclidean control points Q0..Qn (3 doubles each). */
void bd_cap_of(const double *Q, int n, NUX_CAP *cap)
{
    double axis[3];
    for (int c = 0; c < 3; ++c)
        axis[c] = Q[n * 3 + c] - Q[c];
    const double len = std::sqrt(bd_dot(axis, axis));
    std::memcpy(cap->origin, Q, sizeof cap->origin);
    if (len < NUX_tol_mach10) {
        cap->axis[0] = 1.0;
        cap->axis[1] = cap->axis[2] = 0.0;
        cap->length = cap->radius = cap->spread = 0.0;
        return;
    }
    for (int c = 0; c < 3; ++c)
        cap->axis[c] = axis[c] / len;
    cap->length = len;
    cap->radius = cap->spread = 0.0;
    // With two points the chord is the piece itself, so origin Q0 and radius 0 are exact.
    if (n == 1)
        return;
    // The axis keeps the chord's direction but is moved sideways through the mean of the control
    // points, which usually shrinks the radius. For (0,0), (1,3), (2,0) the mean is (1,1) and the
    // origin becomes (0,1): the radius is 2, where the chord itself would need 3.
    double G[3] = {0, 0, 0};
    for (int i = 0; i <= n; ++i)
        for (int c = 0; c < 3; ++c)
            G[c] += Q[i * 3 + c] / (n + 1);
    double g[3] = {G[0] - Q[0], G[1] - Q[1], G[2] - Q[2]};
    const double gd = bd_dot(g, cap->axis);
    // Subtracting the part of g along the axis leaves Q0 projecting to 0 and Qn to len, which the
    // range tests below rely on.
    for (int c = 0; c < 3; ++c)
        cap->origin[c] = Q[c] + g[c] - gd * cap->axis[c];
    double r2 = 0.0, c2 = 1.0, lo = 0.0, hi = len, prev = 0.0;
    bool mono = true;
    for (int i = 0; i <= n; ++i) {
        double w[3];
        for (int c = 0; c < 3; ++c)
            w[c] = Q[i * 3 + c] - cap->origin[c];
        const double pr = bd_dot(w, cap->axis);
        // Pythagoras gives the squared distance from the axis line. Rounding can push it slightly
        // below zero, hence the guard before the square root.
        const double perp2 = bd_dot(w, w) - pr * pr;
        if (perp2 > r2)
            r2 = perp2;
        if (pr < lo)
            lo = pr;
        if (pr > hi)
            hi = pr;
        // The end points are left out because they project to 0 and len by construction, and
        // rounding alone could put them just outside.
        if (i > 0 && i < n && (pr < 0.0 || pr > len))
            mono = false;
        if (i > 0) {
            if (pr - prev <= -NUX_tol_mach10)
                mono = false;
            double leg[3];
            for (int c = 0; c < 3; ++c)
                leg[c] = Q[i * 3 + c] - Q[(i - 1) * 3 + c];
            const double l2 = bd_dot(leg, leg);
            // Coincident neighbours have no direction, so they don't affect the spread.
            if (l2 > 0.0) {
                const double cl = bd_dot(leg, cap->axis);
                // Squared cosine of the leg against the axis. Squaring loses the sign, so a leg
                // running backwards is caught by the projection test above, not here. The smallest
                // value kept gives the largest squared sine.
                const double cc = cl * cl / l2;
                if (cc < c2)
                    c2 = cc;
            }
        }
        prev = pr;
    }
    cap->radius = std::sqrt(r2 > 0.0 ? r2 : 0.0);
    if (mono) {
        cap->spread = 1.0 - c2;
    } else {
        // No squared sine exceeds 1, so 3.0 can't be mistaken for a measured spread. Some control
        // points may project beyond the chord, so the segment is stretched to cover them:
        // projections 0, -1, 5, 4 move the origin back by 1 and make the length 6.
        cap->spread = 3.0;
        for (int c = 0; c < 3; ++c)
            cap->origin[c] += lo * cap->axis[c];
        cap->length = hi - lo;
    }
}

} // namespace nux_bound_impl

using nux_bound_impl::bd_dot;

extern "C" {

NUX_CAKE *nux_bld_cake(void)
{
    NUX_CAKE *c = static_cast<NUX_CAKE *>(nux_al_mem(static_cast<int>(sizeof(NUX_CAKE))));
    std::memset(c, 0, sizeof *c);
    // All else is zero, frame included, so the record describes no usable slab until it is filled.
    c->nbound = 1.0;
    return c;
}

void nux_db_cake(NUX_CAKE **cake)
{
    if (cake && *cake)
        nux_dal_mem(reinterpret_cast<void **>(cake), static_cast<int>(sizeof(NUX_CAKE)));
    if (cake)
        *cake = nullptr;
}

int nux_cake_Bez(NUX_SURFACE *srf, NUX_CAKE *cake)
{
    using namespace nux_bound_impl;
    if (!srf || !cake || !srf->node0 || !srf->noden)
        return 1;
    if (nux_q_srf_prc(srf))
        return nux_cake_prc_Bez(srf, cake);
    const double eps = 0.001 * NUX_tol_dist;
    const double u0 = *srf->node0->u, v0 = *srf->node0->v, u1 = *srf->noden->u, v1 = *srf->noden->v;
    double S[3] = {0, 0, 0}, Su[3] = {0, 0, 0}, Sv[3] = {0, 0, 0};
    {
        const int d = srf->dim;
        double s4[4], su4[4], sv4[4];
        // The buffers hold four doubles, so a larger dimension is refused before the evaluation at
        // the middle of the parameter range.
        if (d > 4 || nux_eval2_1(0.5 * (u0 + u1), 0.5 * (v0 + v1), srf, s4, su4, sv4) < 0)
            return 1;
        for (int c = 0; c < 3 && c < d; ++c) {
            S[c] = s4[c];
            Su[c] = su4[c];
            Sv[c] = sv4[c];
        }
    }
    double t[3], u[3], p[3];
    const double lu = std::sqrt(bd_dot(Su, Su)), lv = std::sqrt(bd_dot(Sv, Sv));
    bool framed = false;
    if (lu >= eps && lv >= eps) {
        for (int c = 0; c < 3; ++c) {
            t[c] = Su[c] / lu;
            u[c] = Sv[c] / lv;
        }
        nux_V_AxB(t, u, p);
        // t and u are unit vectors here, so the length of p is the sine of the angle between them.
        // Nearly parallel tangents would give an unreliable normal and go to the fallback below.
        if (std::sqrt(bd_dot(p, p)) >= eps) {
            bd_unit(p);
            framed = true;
        }
    }
    // The frame is built from whichever tangent is long enough, or from the coordinate axes if
    // neither is. In the v case the outputs are passed in cyclic order, which keeps the handedness
    // of the frame.
    if (!framed) {
        if (lu > eps) {
            nux_V_basis_3d(Su, t, u, p);
        } else if (lv > eps) {
            nux_V_basis_3d(Sv, u, p, t);
        } else {
            const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
            std::memcpy(t, X, sizeof t);
            std::memcpy(u, Y, sizeof u);
            std::memcpy(p, Z, sizeof p);
        }
    }
    // ts and us are the dual vectors of the possibly oblique t and u: ts is perpendicular to u
    // with ts.t = 1, and us likewise. A dot product then reads off an oblique coordinate. With t =
    // (1,0,0), u = (0.6,0.8,0), ts is (1,-0.75,0) and us is (0,1.25,0), so D = (1.6,0.8,0) gives a
    // = 1, b = 1.
    double pu[3], pt[3], ts[3], us[3];
    nux_V_AxB(p, u, pu);
    nux_V_AxB(p, t, pt);
    const double dt = bd_dot(pu, t), du = bd_dot(pt, u);
    for (int c = 0; c < 3; ++c) {
        ts[c] = pu[c] / dt;
        us[c] = pt[c] / du;
    }
    const int ncu = srf->nu + srf->mu, ncv = srf->nv + srf->mv;
    // The ranges start at 0, the offset of S itself, so the slab contains the surface's midpoint
    // as well as the control points.
    double amin = 0, amax = 0, bmin = 0, bmax = 0, cmin = 0, cmax = 0, w = 0.0;
    bool mono = true;
    // b of the previous row, one entry per u index (31 on the stack).
    double fixed[31];
    double *prev_b = ncu > 31 ? nux_al_dbl(ncu) : fixed;
    NUX_SNODE *row = srf->node0;
    for (int j = 0; j < ncv && row; ++j, row = row->vnext) {
        NUX_SNODE *n = row;
        double last_a = 0.0;
        for (int i = 0; i < ncu && n; ++i, n = n->unext) {
            if (!n->Pw)
                continue;
            double P[3], D[3];
            bd_pt(srf, n->Pw, P);
            for (int c = 0; c < 3; ++c)
                D[c] = P[c] - S[c];
            const double a = bd_dot(ts, D), b = bd_dot(us, D), cc = bd_dot(p, D);
            amin = a < amin ? a : amin;
            amax = a > amax ? a : amax;
            bmin = b < bmin ? b : bmin;
            bmax = b > bmax ? b : bmax;
            cmin = cc < cmin ? cc : cmin;
            cmax = cc > cmax ? cc : cmax;
            // Along u the coordinate a must not fall, and from row to row b must not fall; equal
            // values pass. A net that folds back gets no useful normal bound.
            if (i > 0 && a < last_a)
                mono = false;
            if (j > 0 && b < prev_b[i])
                mono = false;
            last_a = a;
            prev_b[i] = b;
            // Looking only at the next neighbour in u and in v visits each edge of the net once.
            for (NUX_SNODE *m : {i + 1 < ncu ? n->unext : nullptr, j + 1 < ncv ? n->vnext : nullptr}) {
                if (!m || !m->Pw)
                    continue;
                double M[3], leg[3];
                bd_pt(srf, m->Pw, M);
                for (int c = 0; c < 3; ++c)
                    leg[c] = M[c] - P[c];
                const double l2 = bd_dot(leg, leg);
                // Very short legs are skipped, as their direction is mostly rounding.
                if (l2 >= eps * eps) {
                    const double h = bd_dot(leg, p);
                    // Squared sine of the leg's angle to the plane of t and u; w keeps the
                    // largest, and stays 0 for a flat net.
                    const double x = h * h / l2;
                    w = x > w ? x : w;
                }
            }
        }
    }
    if (prev_b != fixed)
        nux_dal_dbl(&prev_b, ncu);
    // O moves from the midpoint to the low corner of the parallelogram and to the middle of the
    // thickness. With cmin = -0.1 and cmax = 0.3 it shifts 0.1 along p, and half_thick is 0.2.
    for (int c = 0; c < 3; ++c) {
        cake->O[c] = S[c] + amin * t[c] + bmin * u[c] + 0.5 * (cmin + cmax) * p[c];
        cake->t[c] = t[c];
        cake->u[c] = u[c];
        cake->p[c] = p[c];
    }
    cake->ext_t = amax - amin;
    cake->ext_u = bmax - bmin;
    cake->half_thick = 0.5 * (cmax - cmin);
    // k is the cosine between t and u. For perpendicular tangents and w = 0.1, M = 0.2 and Q =
    // 1.1, so nbound is about 0.18. A slab with almost no extent, or a zero Q, falls back to 1.
    const double k = bd_dot(t, u);
    const double M = 2.0 * w * (1.0 + k);
    const double Q = M + (1.0 - k * k) * (1.0 - w);
    if (cake->ext_t < 10.0 * eps || cake->ext_u < 10.0 * eps || Q == 0.0 || !mono)
        cake->nbound = 1.0;
    else
        cake->nbound = M / Q;
    return 0;
}

int nux_q_pt_on_cake(const NUX_CAKE *cake, const double *P, double tol, double *out)
{
    if (!cake || !P)
        return 0;
    double st[2] = {0.0, 0.0};
    const double d2 = nux_d2_prl_pt(cake->O, cake->t, cake->u, cake->p, cake->ext_t, cake->ext_u, P, st);
    // The closest point is written whether or not P turns out to lie within the slab.
    if (out)
        for (int c = 0; c < 3; ++c)
            out[c] = cake->O[c] + st[0] * cake->t[c] + st[1] * cake->u[c];
    const double r = cake->half_thick + tol;
    return d2 <= r * r ? 1 : 0;
}

int nux_q_cake_cake(const NUX_CAKE *a, const NUX_CAKE *b, double tol)
{
    // Answering "near" keeps the pair in the search; 0 would discard it without a test.
    if (!a || !b)
        return 1;
    double r = a->half_thick + tol + b->half_thick;
    if (r < NUX_tol_dist)
        r = NUX_tol_dist;
    // Slabs exactly r apart touch: they count as near.
    if (nux_v_dist(a->O, b->O, 3) <= r)
        return 1;
    // Both passes are needed: a small slab above the middle of a large one may be far from all the
    // large one's edges, and only its own edges show that the two are near.
    for (int pass = 0; pass < 2; ++pass) {
        const NUX_CAKE *A = pass ? b : a, *B = pass ? a : b;
        double S1[3], S2[3];
        for (int c = 0; c < 3; ++c) {
            S1[c] = A->O[c] + A->ext_t * A->t[c];
            S2[c] = A->O[c] + A->ext_u * A->u[c];
        }
        // The four edges: from O along t, from S1 along u, from S2 along t, and from O along u.
        const double *start[4] = {A->O, S1, S2, A->O};
        const double *dir[4] = {A->t, A->u, A->t, A->u};
        const double len[4] = {A->ext_t, A->ext_u, A->ext_t, A->ext_u};
        for (int e = 0; e < 4; ++e)
            if (nux_d_prl_ln(B->O, B->p, B->t, B->u, B->ext_t, B->ext_u, start[e], dir[e], len[e]) <= r)
                return 1;
    }
    return 0;
}

double nux_d_cap_cake(const NUX_CAP *cap, const NUX_CAKE *cake)
{
    const double d = nux_d_prl_ln(cake->O, cake->p, cake->t, cake->u, cake->ext_t, cake->ext_u,
                                  cap->origin, cap->axis, cap->length) -
                     (cake->half_thick + cap->radius);
    return d > 0.0 ? d : 0.0;
}

NUX_CAP *nux_bld_cap(void)
{
    NUX_CAP *c = static_cast<NUX_CAP *>(nux_al_mem(static_cast<int>(sizeof(NUX_CAP))));
    std::memset(c, 0, sizeof *c);
    c->axis[0] = 1.0;
    return c;
}

void nux_db_cap(NUX_CAP **cap)
{
    if (cap && *cap)
        nux_dal_mem(reinterpret_cast<void **>(cap), static_cast<int>(sizeof(NUX_CAP)));
}

NUX_CAP *nux_cap_copy(const NUX_CAP *cap, NUX_CAP *target, int dim)
{
    // With no source the target comes back unchanged, null included.
    if (!cap)
        return target;
    if (!target)
        target = nux_bld_cap();
    target->length = cap->length;
    target->radius = cap->radius;
    target->spread = cap->spread;
    // Coordinates from dim on keep what the target held. A cap created here belongs to the caller.
    for (int c = 0; c < dim && c < 3; ++c) {
        target->origin[c] = cap->origin[c];
        target->axis[c] = cap->axis[c];
    }
    return target;
}

int nux_q_pt_on_cap(const NUX_CAP *cap, const double *P, double tol, int dim)
{
    double w[3] = {0, 0, 0};
    for (int c = 0; c < dim && c < 3; ++c)
        w[c] = P[c] - cap->origin[c];
    double s = bd_dot(w, cap->axis);
    // Clamping to the segment gives the cap round ends: on a length of 4, a point projecting to 6
    // is measured from the end at 4.
    s = s < 0.0 ? 0.0 : (s > cap->length ? cap->length : s);
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double e = w[c] - s * cap->axis[c];
        d2 += e * e;
    }
    const double r = cap->radius + tol;
    return d2 <= r * r ? 1 : 0;
}

double nux_d_cap2(const NUX_CAP *a, const NUX_CAP *b, int dim)
{
    double s1, t1, s2, t2;
    int par, single;
    const double d2 = nux_d2_linlin(a->origin, a->axis, a->length, b->origin, b->axis, b->length, &s1,
                                    &t1, &s2, &t2, &par, &single, dim < 3 ? dim : 3);
    // For a segment distance of 5 and radii 1 and 0.5 the result is 3.5; overlapping caps give 0.
    const double d = std::sqrt(d2 > 0.0 ? d2 : 0.0) - a->radius - b->radius;
    return d > 0.0 ? d : 0.0;
}

void nux_Bez_caps(NUX_SPLINE *bs, int count, const double *params, NUX_CAP *caps, int *status)
{
    using namespace nux_bound_impl;
    if (status)
        *status = 0;
    // Such input leaves the caps unwritten while status stays 0.
    if (!bs || !bs->node0 || !bs->noden || count < 1 || !params || !caps)
        return;
    if (nux_q_bs_prc(bs)) {
        // Each piece is built on its own; a failure stops the loop, and caps already filled stay
        // valid.
        for (int i = 0; i < count; ++i)
            if (nux_Bez_caps_prc(bs, params[i], params[i + 1], &caps[i]) != 0) {
                int st = 0;
                nux_error(1146, 1, NUX_ERR_DEGENERATE, 1, &st);
                if (status)
                    *status = 1;
                return;
            }
        return;
    }
    const int n = bs->m, d = bs->dim < 3 ? bs->dim : 3;
    const bool rat = bs->rat != 0;
    const int k = rat ? 4 : 3;
    const double a = *bs->node0->t, b = *bs->noden->t;
    // Parameters become fractions of the span: x = 3 on [2, 6] gives 0.25. For ctype 104 or a span
    // of zero length they are used as they are.
    auto map = [&](double x) { return bs->ctype == 104 || b == a ? x : (x - a) / (b - a); };
    const int size = (n + 1) * k;
    double fixed[2 * 4 * 16];
    // One block serves both halves, Q first and L behind it, so only Q is released, with the full
    // size.
    double *Q = size * 2 > 2 * 4 * 16 ? nux_al_dbl(2 * size) : fixed;
    double *L = Q + size;
    NUX_CNODE *p = bs->node0;
    for (int i = 0; i <= n; ++i, p = p ? p->next : nullptr) {
        for (int c = 0; c < k; ++c)
            Q[i * k + c] = 0.0;
        if (!p || !p->Pw)
            continue;
        const double w = rat ? p->Pw[bs->dim] : 1.0;
        // Splitting needs coordinates multiplied by their weight. With rat equal to 1 they are
        // stored plain and are multiplied here; otherwise they are taken as stored.
        for (int c = 0; c < d; ++c)
            Q[i * k + c] = bs->rat == 1 ? w * p->Pw[c] : p->Pw[c];
        if (rat)
            Q[i * k + 3] = w;
    }
    // Cuts off what lies before the first parameter; the left part in L is simply overwritten
    // later.
    double s_prev = map(params[0]);
    if (s_prev > 0.0)
        bd_split(Q, n, k, s_prev, L);
    // On entry Q holds the curve from s_prev to its end, so the parameters must ascend.
    for (int piece = 0; piece < count; ++piece) {
        const double s = map(params[piece + 1]);
        double *piece_pts = Q;
        if (s < 1.0) {
            // The cut is rescaled to the remaining curve: after a cut at 0.25, s = 0.5 lies at
            // 0.25 / 0.75 = 1/3 of it. From s = 1 on, the remainder itself is the last piece.
            bd_split(Q, n, k, (s - s_prev) / (1.0 - s_prev), L);
            piece_pts = L;
        }
        double E[3 * 32], *Ep = n + 1 > 32 ? nux_al_dbl(3 * (n + 1)) : E;
        bool bad = false;
        for (int i = 0; i <= n; ++i) {
            const double w = rat ? piece_pts[i * k + 3] : 1.0;
            // This also rejects negative weights, with which a curve can leave the hull of its
            // control points.
            if (rat && w < NUX_tol_mach10) {
                bad = true;
                break;
            }
            for (int c = 0; c < 3; ++c)
                Ep[i * 3 + c] = piece_pts[i * k + c] / w;
        }
        if (!bad)
            bd_cap_of(Ep, n, &caps[piece]);
        if (Ep != E)
            nux_dal_dbl(&Ep, 3 * (n + 1));
        if (bad) {
            int st = 0;
            nux_error(1146, 2, NUX_ERR_DEGENERATE, 1, &st);
            if (status)
                *status = 2;
            // Leaving the loop instead of returning lets the shared block be released below.
            // Earlier caps stay filled, this one and later ones are not written.
            break;
        }
        s_prev = s;
    }
    if (Q != fixed)
        nux_dal_dbl(&Q, 2 * size);
}

int nux_mmt_prax3_std(const double *mmt, const double *P, const double *C, double tol,
                      double *axis1, double *axis2, double *axis3, double *m1, double *m2,
                      double *m3, int *status)
{
    const double m = mmt[0];
    const double dx = C[0] - P[0], dy = C[1] - P[1], dz = C[2] - P[2];
    const double Sx = mmt[1], Sy = mmt[2], Sz = mmt[3];
    // Moves the second moments from P to C, which need not be the centroid. A mass of 2 at x = 3
    // has Sx = 6 and Sxx = 18; with dx = 3 this gives 18 - 36 + 18 = 0.
    const double Sxx = mmt[4] - 2.0 * dx * Sx + dx * dx * m;
    const double Syy = mmt[5] - 2.0 * dy * Sy + dy * dy * m;
    const double Szz = mmt[6] - 2.0 * dz * Sz + dz * dz * m;
    const double Syz = mmt[7] - dy * Sz - dz * Sy + dy * dz * m;
    const double Sxz = mmt[8] - dx * Sz - dz * Sx + dx * dz * m;
    const double Sxy = mmt[9] - dx * Sy - dy * Sx + dx * dy * m;
    // The inertia tensor: each diagonal entry sums the second moments of the other two axes, and
    // the products enter negated.
    double a[3][3] = {{Syy + Szz, -Sxy, -Sxz}, {-Sxy, Sxx + Szz, -Syz}, {-Sxz, -Syz, Sxx + Syy}};
    double v[3][3], f[3][3];
    double *A[3] = {a[0], a[1], a[2]}, *V[3] = {v[0], v[1], v[2]}, *F[3] = {f[0], f[1], f[2]};
    int flag = 0;
    // The solver works on a in place: its diagonal is read below as the moments. The transpose
    // turns the eigenvectors from columns of V into rows of F.
    nux_M_eigen_jacobi(A, V, 3, 100, tol, &flag);
    nux_M_trp(V, 3, 3, F);
    int perm[3], signs[3];
    nux_M_axis_rot_min(F, perm, signs);
    double *axes[3] = {axis1, axis2, axis3};
    double *mom[3] = {m1, m2, m3};
    // The same permutation picks the axis and its moment, so they stay paired; reversing an axis
    // doesn't change its moment. Results are written whatever flag the solver returned.
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c)
            axes[i][c] = signs[i] * F[perm[i]][c];
        *mom[i] = a[perm[i]][perm[i]];
    }
    if (status)
        *status = flag;
    return perm[2];
}

} // extern "C"
