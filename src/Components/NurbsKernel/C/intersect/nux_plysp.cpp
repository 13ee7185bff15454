/* Special pairs of Bezier spans, tangential increments and plane sides. */
#include "NurbsKernel/C/intersect/nux_plysp.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_deriv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

/* Appends a record for (t on C, u on the other span) to the ring. */
void plysp_append(NUX_PLY_XREC *rec, double t, double u, const double *P, const double *Q,
                  double d, int swap)
{
    /* A crossing is a root of both the distance and its derivative: one
     * record per place, the closer pair kept. */
    if (NUX_CCXD_EPS *e = rec->head)
        do {
            // With swap set, C is the pair's second span, so its point P is compared with the
            // record's B side and Q with its A side.
            const double *eA = swap ? e->B : e->A, *eB = swap ? e->A : e->B;
            if (nux_v_dist2(eA, P, 3) <= NUX_tol_dist2 && nux_v_dist2(eB, Q, 3) <= NUX_tol_dist2) {
                if (d < e->dist) {
                    // The temporary record lets the builder apply swap to parameters and points
                    // alike. Only those values are copied, so e keeps its place and links in the
                    // ring, and n, never linked, is freed on its own.
                    NUX_CCXD_EPS *n = nux_bld_ccxd_eps(nullptr, nullptr, t, u, P, Q, d, swap, 3);
                    e->s = n->s;
                    e->t = n->t;
                    std::memcpy(e->A, n->A, sizeof e->A);
                    std::memcpy(e->B, n->B, sizeof e->B);
                    e->dist = d;
                    nux_db_ccxd_eps(&n);
                }
                return;
            }
            e = e->next;
        } while (e != rec->head);
    // A lone record becomes the ring as it stands, and the loop above ends only on coming back to
    // the head, so the builder has to deliver it linked to itself.
    NUX_CCXD_EPS *r = nux_bld_ccxd_eps(nullptr, nullptr, t, u, P, Q, d, swap, 3);
    if (!rec->head) {
        rec->head = r;
    } else {
        r->next = rec->head;
        r->prev = rec->head->prev;
        rec->head->prev->next = r;
        rec->head->prev = r;
    }
}

/* C at each candidate parameter, its closest point on the other span,
 * kept within the tolerance. */
void plysp_feet(NUX_SPLINE *C, NUX_SPLINE *other, const double *ts, int n, NUX_PLY_XREC *rec,
                int swap)
{
    for (int i = 0; i < n; ++i) {
        double P[3] = {0, 0, 0};
        if (nux_eval_bs_0(ts[i], C, P) < 0)
            continue;
        NUX_CLS_BEZ res;
        nux_cls_pt_on_Bez_eps(P, other, &res);
        // The interior foot wins a tie with the span's end. Without one, the nearer end stands in,
        // so a candidate slightly past the other span can still count within eps.
        const bool in = res.found && res.d <= res.end_d;
        const double u = in ? res.t : res.end_t, d = in ? res.d : res.end_d;
        if (d <= rec->eps)
            plysp_append(rec, ts[i], u, P, in ? res.P : res.end_P, d, swap);
    }
}


/* Polynomial of degree n in (x - x0) given by Taylor data v (derivatives
 * at x0) as power coefficients in x. */
void plysp_shift(const double *v, int n, double x0, double *out)
{
    // Room for degree 4 at most, the limit nux_md_inc_cxc puts on n.
    double a[5];
    nux_der1_to_pow_1(v, a, n);
    for (int k = 0; k <= n; ++k) {
        double s = 0.0, binom = 1.0, pw = 1.0;
        for (int j = k; j <= n; ++j) {
            // Expands a[j] * (x - x0)^j and collects the terms in x^k, with binom running through
            // C(j, k) and pw through (-x0)^(j - k). Value 1 and slope 2 at x0 = 3 give out = {1 -
            // 6, 2} = {-5, 2}, which is 2x - 5.
            s += a[j] * binom * pw;
            binom = binom * (j + 1) / (j + 1 - k);
            pw *= -x0;
        }
        out[k] = s;
    }
}

} // namespace

extern "C" {

int nux_Bez_kind(const NUX_SPLINE *b)
{
    if (!b)
        return 0;
    if (b->m == 1 && !b->rat && !nux_q_bs_prc(b))
        return 1;
    return b->ctype;
}

int nux_q_Bez_Bez_spec(const NUX_SPLINE *A, const NUX_SPLINE *B, int *kindA, int *kindB)
{
    const int a = nux_Bez_kind(A), b = nux_Bez_kind(B);
    if (kindA)
        *kindA = a;
    if (kindB)
        *kindB = b;
    return a == 1 || b == 1 || a == 3 || b == 3;
}

int nux_x_Bez_line_eps_noend(NUX_SPLINE *C, NUX_SPLINE *L, NUX_PLY_XREC *rec, int swap)
{
    // A nonzero return makes the dispatcher below report the pair as declined, and
    // nux_x_ply_ply_ge then goes on to its general search.
    if (!C || !L || C->dim != L->dim)
        return 1;
    double O[3], E[3], V[3];
    nux_cnode_real(L, L->node0, O, nullptr);
    NUX_CNODE *last = L->node0;
    for (int i = 0; i < L->m && last->next; ++i)
        last = last->next;
    nux_cnode_real(L, last, E, nullptr);
    for (int i = 0; i < 3; ++i)
        V[i] = E[i] - O[i];
    NuxXbezRoots r(C->m);
    const int n = nux_x_Bez_line_eps1(C, O, V, r.v);
    if (n > 0)
        plysp_feet(C, L, r.v, n, rec, swap);
    return 0;
}

int nux_x_Bez_carc_eps_noend(NUX_SPLINE *C, NUX_SPLINE *K, NUX_PLY_XREC *rec, int swap)
{
    if (!C || !K || C->dim != K->dim)
        return 1;
    double Cc[3] = {0, 0, 0}, N[3] = {0, 0, 1}, rad = 0.0;
    if (!nux_pro_cir(K, nullptr, Cc, &rad, N))
        return 2;
    // In the plane the centre has no height and the normal is fixed to +z, whatever direction
    // nux_pro_cir reported.
    if (K->dim == 2) {
        Cc[2] = 0.0;
        N[0] = N[1] = 0.0;
        N[2] = 1.0;
    }
    NuxXbezRoots r(C->m);
    int n = nux_x_Bez_carc_eps1(C, Cc, N, rad, r.v);
    if (n <= 0)
        return 0;
    const double k0 = *C->node0->t, k1 = *C->noden->t;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        double u = r.v[i];
        // The correction may carry a root past the ends of C. Such a root is dropped, not clamped;
        // the caller pairs up the span ends separately. Compacting in place works because kept
        // never exceeds i: with the second of three roots out, the third moves to slot 1 and kept
        // is 2.
        nux_x_Bez_carc_corr(&u, C, Cc, rad, N, NUX_tol_machsqrt, 6);
        if (u >= k0 && u <= k1)
            r.v[kept++] = u;
    }
    plysp_feet(C, K, r.v, kept, rec, swap);
    return 0;
}

int nux_x_Bez_Bez_spec_eps_noend(NUX_SPLINE *A, NUX_SPLINE *B, int kindA, int kindB, double eps,
                                 NUX_CCXD_EPS **head, int *err)
{
    if (err)
        *err = 0;
    if (head)
        *head = nullptr;
    NUX_PLY_XREC rec{eps, nullptr};
    // Stays 1, declined, when neither kind is 1 or 3.
    int r = 1;
    // The segment test comes before the arc test, so a segment with an arc is solved as a curve
    // against a line. When A is the special span it goes second with swap 1, which keeps the first
    // parameter of the records on A.
    if (kindA == 1)
        r = nux_x_Bez_line_eps_noend(B, A, &rec, 1);
    else if (kindB == 1)
        r = nux_x_Bez_line_eps_noend(A, B, &rec, 0);
    else if (kindA == 3)
        r = nux_x_Bez_carc_eps_noend(B, A, &rec, 1);
    else if (kindB == 3)
        r = nux_x_Bez_carc_eps_noend(A, B, &rec, 0);
    if (r != 0) {
        nux_db_ccxdl_eps(&rec.head);
        return 0;
    }
    if (rec.head) {
        /* Flags through stand-in curves holding one span each. */
        NUX_CURVE ca{}, cb{};
        ca.id = cb.id = NUX_CURVE_ID;
        ca.dim = A->dim;
        cb.dim = B->dim;
        ca.nbs = cb.nbs = 1;
        ca.bs0 = ca.bs = A;
        cb.bs0 = cb.bs = B;
        NUX_XCC_HEADER h{};
        h.id = NUX_XCC_HEADER_ID;
        h.eps = eps;
        h.crvA = &ca;
        h.crvB = &cb;
        h.ccxd0 = rec.head;
        int st = 0;
        // A failure here only sets *err: the ring is still handed over and the pair counts as
        // handled.
        nux_ccxd_prop(&h, &st);
        if (st && err)
            *err = 1;
        // The head is read back from the header in case the call changed it.
        rec.head = h.ccxd0;
    }
    if (head)
        *head = rec.head;
    else
        nux_db_ccxdl_eps(&rec.head);
    return 1;
}

// Writes both curves as heights over a shared axis c, the mean tangent through the midpoint M, and
// looks for the x where the height difference g is zero or smallest. Each curve's own t(x) series
// then turns that x into a parameter increment.
void nux_md_inc_cxc(NUX_CPOINT *Pd, NUX_CPOINT *Qd, int dim, int n, double lo, double hi,
                    double *incP, double *incQ, int *err)
{
    if (err)
        *err = 0;
    *incP = *incQ = 0.0;
    // Each chain must hold at least the point and its first derivative.
    if (!Pd || !Qd || !Pd->next || !Qd->next || dim < 2 || dim > 3) {
        if (err)
            *err = 1;
        return;
    }
    // The coefficient arrays below hold five entries, enough for degree 4.
    if (n > 4)
        n = 4;
    if (n < 1)
        n = 1;
    double P[3] = {0, 0, 0}, Q[3] = {0, 0, 0}, uP[3] = {0, 0, 0}, uQ[3] = {0, 0, 0};
    for (int i = 0; i < dim; ++i) {
        P[i] = Pd->P[i];
        Q[i] = Qd->P[i];
        uP[i] = Pd->next->P[i];
        uQ[i] = Qd->next->P[i];
    }
    if (!nux_V_unit_eps(uP, uP, 3, 0.0) || !nux_V_unit_eps(uQ, uQ, 3, 0.0)) {
        if (err)
            *err = 1;
        return;
    }
    // Curves running in opposite directions would cancel in the sum: (1,0,0) and (-1,0,0) add up
    // to nothing. After the flip the sum cannot vanish through opposition.
    if (nux_v_dot(uP, uQ, 3) < 0)
        for (int i = 0; i < 3; ++i)
            uQ[i] = -uQ[i];
    double c[3] = {uP[0] + uQ[0], uP[1] + uQ[1], uP[2] + uQ[2]}, M[3], d[3];
    if (!nux_V_unit_eps(c, c, 3, 0.0)) {
        if (err)
            *err = 1;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        M[i] = 0.5 * (P[i] + Q[i]);
        d[i] = P[i] - Q[i];
    }
    // Points this close give no usable direction, and both increments stay 0 without an error.
    const double d1 = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
    if (d1 <= NUX_tol_dist * NUX_tol_mach)
        return;
    double p[3] = {0, 0, 0};
    if (dim == 2) {
        p[0] = -c[1];
        p[1] = c[0];
        if (nux_v_dot(p, d, 2) < 0) {
            p[0] = -p[0];
            p[1] = -p[1];
        }
    } else {
        double dn[3] = {d[0] / d1, d[1] / d1, d[2] / d1}, t[3];
        // (c x dn) x c is the part of the separation perpendicular to the unit vector c. It
        // vanishes when the separation runs along c, and then a perpendicular from a basis around
        // c takes its place.
        nux_V_AxB(c, dn, t);
        nux_V_AxB(t, c, p);
        if (std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]) <= NUX_tol_mach) {
            double u[3], w[3];
            if (!nux_V_basis_3d(c, u, p, w)) {
                if (err)
                    *err = 1;
                return;
            }
        } else if (!nux_V_unit_eps(p, p, 3, 0.0)) {
            if (err)
                *err = 1;
            return;
        }
    }
    /* y(x) and t(x) of both curves, each about its own x, shifted to x = 0
     * at M. */
    double yP[5] = {0}, yQ[5] = {0}, tP[5] = {0}, tQ[5] = {0};
    nux_der1_crv_xy(Pd, n, M, c, p, yP, tP, dim);
    nux_der1_crv_xy(Qd, n, M, c, p, yQ, tQ, dim);
    // With the constant term cleared, the series yields a change of parameter instead of the
    // parameter itself.
    tP[0] = tQ[0] = 0.0;
    double xP = 0.0, xQ = 0.0;
    for (int i = 0; i < dim; ++i) {
        xP += (P[i] - M[i]) * c[i];
        xQ += (Q[i] - M[i]) * c[i];
    }
    double gP[5], gQ[5], g[5], dg[4];
    // Each series is centred on its own point, at xP and xQ. Their coefficients can be subtracted
    // only once both are powers of the same x.
    plysp_shift(yP, n, xP, gP);
    plysp_shift(yQ, n, xQ, gQ);
    for (int k = 0; k <= n; ++k)
        g[k] = gP[k] - gQ[k];
    double roots[8];
    const int nr = nux_ply_zero(g, n, lo, 0, hi, 0, roots);
    double x0 = 0.0;
    if (nr > 0) {
        // Of several zeros the one nearest x = 0, the midpoint, is taken, so the step stays local.
        x0 = roots[0];
        for (int i = 1; i < nr; ++i)
            if (std::fabs(roots[i]) < std::fabs(x0))
                x0 = roots[i];
    } else {
        // No zero in the window: the candidates are x = 0 and the nearest stationary point on each
        // side, or the window's end where a side has none. For g = x^2 - 2x + 2 on [-2, 2], dg =
        // {-2, 2} has the root 1; |g| is 2 at 0, 1 at 1 and 10 at -2, so x0 = 1.
        for (int k = 1; k <= n; ++k)
            dg[k - 1] = k * g[k];
        int ns = nux_ply_zero(dg, n - 1, lo, 0, hi, 0, roots);
        if (ns < 0) {
            roots[0] = lo;
            roots[1] = hi;
            ns = 2;
        }
        double above = hi, below = lo;
        for (int i = 0; i < ns; ++i) {
            if (roots[i] > 0 && roots[i] < above)
                above = roots[i];
            if (roots[i] < 0 && roots[i] > below)
                below = roots[i];
        }
        const double g0 = std::fabs(g[0]);
        const double ga = std::fabs(nux_horner1(g, n, above));
        const double gb = std::fabs(nux_horner1(g, n, below));
        x0 = 0.0;
        double best = g0;
        if (ga < best) {
            best = ga;
            x0 = above;
        }
        if (gb < best)
            x0 = below;
    }
    *incP = nux_eval_taylor_fn_0(x0 - xP, tP, n);
    *incQ = nux_eval_taylor_fn_0(x0 - xQ, tQ, n);
}

int nux_q_bs_pl(const double *point, const double *normal, NUX_SPLINE *bs, int end)
{
    if (!bs || !bs->node0)
        return -2;
    if (nux_q_bs_prc(bs))
        return nux_q_prc_bs_pl(point, normal, bs, end);
    if (end != -1 && end != 1)
        return -2;
    const int d = bs->dim < 3 ? bs->dim : 3;
    int count = 0;
    for (NUX_CNODE *nd = bs->node0; nd && nd->Pw; nd = nd->next)
        ++count;
    int pos = 0, neg = 0, seen = 0;
    int i = 0;
    for (NUX_CNODE *nd = bs->node0; nd && nd->Pw; nd = nd->next, ++i) {
        // The skipped end point is normally the plane's own point, as in plyx_contact_analysis;
        // its zero distance would otherwise force the answer 0.
        if ((end == -1 && i == 0) || (end == 1 && i == count - 1))
            continue;
        double P[3];
        nux_cnode_real(bs, nd, P, nullptr);
        double s = 0.0;
        // Only the sign of s is used, so the normal need not have unit length. There is no
        // tolerance: a single point with s exactly 0 settles the result as 0.
        for (int k = 0; k < d; ++k)
            s += (P[k] - point[k]) * normal[k];
        ++seen;
        if (s > 0)
            ++pos;
        else if (s < 0)
            ++neg;
        else
            return 0;
    }
    // A spline with a single control point has nothing left after the skip.
    if (!seen)
        return -2;
    // Distances 0, 0.2 and 0.5 with end -1 leave seen = 2 and pos = 2, giving 1.
    if (pos == seen)
        return 1;
    if (neg == seen)
        return -1;
    return 0;
}

} // extern "C"
