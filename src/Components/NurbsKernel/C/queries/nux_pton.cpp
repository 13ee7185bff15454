/* Point-on-curve tests. */
#include "NurbsKernel/C/queries/nux_pton.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"

namespace {

// Tests a point against a curve by narrowing down: a curve walks its ring of splines, a spline
// walks its knot spans, and a span becomes a temporary Bezier piece that is solved by degree as a
// line, a conic or a chord-plane polynomial. Bounding boxes discard far candidates before the
// costlier steps. The plain tests stop at the first hit, while the _eps tests go on through a
// spline's remaining spans and record the nearest end and interior candidates. Span conversion
// works on the spline's current node, so the spline loops move that node and put it back before
// they return.
int pton_dim(const NUX_SPLINE *s)
{
    return s->dim < 3 ? s->dim : 3;
}


double pton_d2(const double *a, const double *b, int d)
{
    double s = 0.0;
    for (int i = 0; i < d; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

/* Squared distance from P to the box of the span's m + 1 control points
 * starting at nd. */
double pton_cp_box_d2(const NUX_SPLINE *s, const NUX_CNODE *nd, const double *P)
{
    // With positive weights the span stays inside the box of these control points, so a distance
    // above the tolerance rules it out. The result is a lower bound and never proves a hit.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    const int d = pton_dim(s);
    for (int i = 0; i <= s->m && nd; ++i, nd = nd->next) {
        double Q[3], w;
        nux_cnode_real(s, nd, Q, &w);
        for (int k = 0; k < d; ++k) {
            lo[k] = std::fmin(lo[k], Q[k]);
            hi[k] = std::fmax(hi[k], Q[k]);
        }
    }
    double s2 = 0.0;
    for (int k = 0; k < d; ++k) {
        const double e = P[k] < lo[k] ? lo[k] - P[k] : (P[k] > hi[k] ? P[k] - hi[k] : 0.0);
        s2 += e * e;
    }
    return s2;
}

double pton_box_d2(void *obj, const double *P, int dim)
{
    // An object without a box yields 0, which no caller's tolerance rejects, so the work falls
    // through to the exact test.
    nux_mmbox *b = nux_box(obj);
    return b ? nux_box_Vld2(b, P, dim) : 0.0;
}

/* De Casteljau value at x of Bezier coefficients c[0..n] on [a, b]. */
double pton_casteljau(const double *c, int n, double a, double b, double x)
{
    // The buffer limits n to 32. An empty interval gives u = 0 and so returns c[0]. For c = {1, 3}
    // on [0, 2] at x = 0.5, u is 0.25 and the value 1.5.
    double w[33];
    std::memcpy(w, c, sizeof(double) * (size_t)(n + 1));
    const double u = b > a ? (x - a) / (b - a) : 0.0;
    for (int r = 1; r <= n; ++r)
        for (int i = 0; i <= n - r; ++i)
            w[i] = (1 - u) * w[i] + u * w[i + 1];
    return w[0];
}

// Carries one row of the difference table through nux_zeroin's untyped argument; c points into the
// caller's table, which must outlive the search.
struct PtonLevel {
    const double *c;
    int n;
    double a, b;
};
double pton_level_f(double x, void *p)
{
    const PtonLevel *L = static_cast<const PtonLevel *>(p);
    return pton_casteljau(L->c, L->n, L->a, L->b, x);
}

} // namespace

extern "C" {

// Climbs from the linear derivative to the polynomial itself. The roots of one level split [a, b]
// into pieces where the next level is monotone, so a piece holds at most one root. For c = {1, -1,
// 1} on [0, 1] the differences {-2, 2} vanish at 0.5, and level 0 is then 0 at that breakpoint:
// the double root is found although the sign never changes. roots needs room for n + 2 values.
int nux_Bez_zero(const double *c, int n, double a, int reportA, double b, int reportB,
                 double *roots)
{
    if (n < 0 || n > 32 || !c || !roots)
        return 0;
    /* Difference table: level k holds the n + 1 - k differences of level
     * k - 1, the Bezier coefficients of the k-th derivative up to a
     * factor. */
    double table[33][33];
    std::memcpy(table[0], c, sizeof(double) * (size_t)(n + 1));
    for (int k = 1; k <= n; ++k)
        for (int i = 0; i <= n - k; ++i)
            table[k][i] = table[k - 1][i + 1] - table[k - 1][i];
    const double band = NUX_tol_mach10;
    double brk[34], found[34];
    int nbrk = 0, nfound = 0;
    int sa0 = 0, sb0 = 0;
    for (int k = n - 1 >= 0 ? n - 1 : 0; k >= 0; --k) {
        PtonLevel L{table[k], n - k, a, b};
        nfound = 0;
        double prev = a;
        int sp = nux_sign_tol(pton_level_f(a, &L), band);
        if (k == 0)
            sa0 = sp;
        for (int i = 0; i <= nbrk; ++i) {
            const double x = i < nbrk ? brk[i] : b;
            // A breakpoint that does not advance would make an empty piece. b is still evaluated,
            // because sb0 is taken there.
            if (!(x > prev) && i < nbrk)
                continue;
            const int sx = nux_sign_tol(pton_level_f(x, &L), band);
            // A zero at prev was recorded when the piece before it ended, or is a itself, so it
            // must not start a second root here.
            if (sp != 0) {
                if (sx == 0)
                    found[nfound++] = x;
                else if (sx != sp)
                    found[nfound++] = nux_zeroin(prev, x, 0.0, pton_level_f, &L);
            }
            if (i == nbrk && k == 0)
                sb0 = sx;
            sp = sx;
            prev = x;
        }
        // b closes the last piece of each level anyway, so it is not kept as a breakpoint; at
        // level 0 a root there is reported through sb0.
        nbrk = 0;
        for (int i = 0; i < nfound; ++i)
            if (found[i] != b)
                brk[nbrk++] = found[i];
        if (n == 0)
            break;
    }
    // A constant has no isolated roots: it can report only the ends, and only when it is zero.
    if (n == 0) {
        sa0 = sb0 = nux_sign_tol(c[0], band);
        nbrk = 0;
    }
    int out = 0;
    if (reportA && sa0 == 0)
        roots[out++] = a;
    for (int i = 0; i < nbrk; ++i)
        if (brk[i] != a || !reportA || sa0 != 0)
            roots[out++] = brk[i];
    if (reportB && sb0 == 0)
        roots[out++] = b;
    return out;
}

int nux_pt_on_line(NUX_SPLINE *span, const double *P, double *t, double x)
{
    if (!span || !span->node0 || !span->node0->next)
        return 0;
    double P0[3], P1[3], w0, w1;
    nux_cnode_real(span, span->node0, P0, &w0);
    nux_cnode_real(span, span->node0->next, P1, &w1);
    const int d = pton_dim(span);
    // The ratio of distances is P's fraction of the length when P is on the line; a point off the
    // line is rejected by the evaluation below.
    double a = std::sqrt(pton_d2(P, P0, d) / pton_d2(P1, P0, d));
    // Turns the fraction of length into a fraction of the parameter, which differ when the weights
    // do. With w0 = 1, w1 = 3 and a = 0.75 this gives 0.75 / (0.75 + 0.75) = 0.5.
    if (span->rat)
        a = a * w0 / (a * w0 + (1 - a) * w1);
    a = a < 0 ? 0 : (a > 1 ? 1 : a);
    const double t0 = *span->node0->t, t1 = *span->noden->t;
    *t = (1 - a) * t0 + a * t1;
    double C[3] = {0, 0, 0};
    if (nux_eval_bs_0(*t, span, C) < 0)
        return 0;
    return pton_d2(C, P, d) <= x * x;
}

// (P - C(t)) . D, with D the chord, becomes a polynomial in Bezier form once multiplied by the
// weights. Its roots are where the plane through P across the chord cuts the span, so they are
// candidates and not nearest points; the distance check decides. *t is overwritten by each
// candidate and has a meaning only after a 1.
int nux_pt_on_Bez(NUX_SPLINE *span, const double *P, double *t, double x2)
{
    if (!span || !span->node0 || span->m > 32)
        return 0;
    const int d = pton_dim(span), m = span->m;
    double S[3] = {0, 0, 0}, E[3] = {0, 0, 0}, D[3];
    nux_set_pt_soe_bs(span, 0, S);
    nux_set_pt_soe_bs(span, 1, E);
    for (int i = 0; i < 3; ++i)
        D[i] = E[i] - S[i];
    double c[33];
    const NUX_CNODE *nd = span->node0;
    for (int i = 0; i <= m && nd; ++i, nd = nd->next) {
        double Q[3], w;
        nux_cnode_real(span, nd, Q, &w);
        double v = 0.0;
        for (int k = 0; k < d; ++k)
            v += (P[k] - Q[k]) * D[k];
        c[i] = span->rat ? v * w : v;
    }
    double roots[34];
    // Roots at the two ends are not requested; nux_pt_on_bs tests the end points itself.
    const int n = nux_Bez_zero(c, m, *span->node0->t, 0, *span->noden->t, 0, roots);
    for (int i = 0; i < n; ++i) {
        *t = roots[i];
        double C[3] = {0, 0, 0};
        if (nux_eval_bs_0(*t, span, C) >= 0 && pton_d2(C, P, d) <= x2)
            return 1;
    }
    return 0;
}

// Writes P as F P0 + J P1 + H P2 with F + H + J = 1, solved from the legs c and d at the middle
// control point. The conic satisfies F H = K J^2, and requiring non-negative coordinates keeps P
// on this arc and off the rest of the conic.
int nux_pt_on_conic(NUX_SPLINE *bs, void *recp, const double *P, double *t, double x, int *refused)
{
    if (!bs || bs->m != 2 || !P || !t) {
        if (refused)
            *refused = 1;
        return 0;
    }
    if (refused)
        *refused = 0;
    NUX_SPAN_PRO local;
    std::memset(&local, 0, sizeof local);
    auto *rec = static_cast<NUX_SPAN_PRO *>(recp);
    // A caller's record is refilled when it names another spline or node, or is blank. Clearing
    // type first sends a record that stays unfilled down the chord-plane route.
    if (!rec || rec->bs != bs || rec->node != bs->node || rec->type == 0) {
        if (!rec)
            rec = &local;
        rec->type = rec->dim = 0;
        rec->bs = nullptr;
        rec->node = nullptr;
        nux_q_sp_pro(bs, rec);
    }
    // v is minus the squared length of c x d. It vanishes as the three control points line up, and
    // it is the divisor for F and H.
    const double v = rec->cd * rec->cd - rec->cc * rec->dd;
    const double cd2 = rec->cc * rec->dd;
    if (rec->type == 0 || std::fabs(v) < NUX_tol_machsqrt * cd2 || std::fabs(v) < NUX_tol_mach10) {
        /* Degenerate or nearly straight: the span's chord-plane test. */
        if (bs->n == 1 && nux_q_Bez(bs))
            return nux_pt_on_Bez(bs, P, t, x * x);
        NUX_SPLINE *b = nux_bs_sp_to_Bez(bs, nullptr);
        if (!b)
            return 0;
        const int hit = nux_pt_on_Bez(b, P, t, x * x);
        nux_Bez_ret(&b);
        return hit;
    }
    const int d = bs->dim;
    double q[3] = {0, 0, 0};
    for (int i = 0; i < d && i < 3; ++i)
        q[i] = P[i] - rec->P1[i];
    if (d == 3 && std::fabs(q[0] * rec->N[0] + q[1] * rec->N[1] + q[2] * rec->N[2]) > x)
        return 0;
    const double qc = q[0] * rec->c[0] + q[1] * rec->c[1] + q[2] * rec->c[2];
    const double qd = q[0] * rec->d[0] + q[1] * rec->d[1] + q[2] * rec->d[2];
    double F = (qd * rec->cd - qc * rec->dd) / v;
    double H = (qc * rec->cd - qd * rec->cc) / v;
    double J = 1.0 - F - H;
    double *bary[3] = {&F, &H, &J};
    // Rounding can make a coordinate slightly negative at the arc's ends, which would lose those
    // points.
    for (double *b : bary)
        if (*b < 0.0 && *b > -NUX_tol_mach10)
            *b = 0.0;
    if (F < 0.0 || H < 0.0 || J < 0.0)
        return 0;
    const double K = rec->w0 * rec->w2 / (4.0 * rec->w1 * rec->w1);
    if (std::fabs(F * H - J * J * K) > x)
        return 0;
    double u;
    // On the arc F = (1 - u)^2 w0 / W and H = u^2 w2 / W, so the square roots give u directly.
    // With unit weights F = 0.5625 and H = 0.0625 give 0.25 / (0.75 + 0.25) = 0.25.
    if (F >= 0.5)
        u = H == 0.0 ? 0.0 : std::sqrt(H * rec->w0) / (std::sqrt(F * rec->w2) + std::sqrt(H * rec->w0));
    else
        u = F == 0.0 ? 1.0 : 1.0 - std::sqrt(F * rec->w2) / (std::sqrt(H * rec->w0) + std::sqrt(F * rec->w2));
    const double t0 = rec->t0, t1 = rec->t1;
    double r = t0 + u * (t1 - t0);
    if (std::fabs(r - t0) < NUX_tol_knot)
        r = t0;
    else if (std::fabs(r - t1) < NUX_tol_knot)
        r = t1;
    *t = r;
    return 1;
}

int nux_pt_on_bs(NUX_SPLINE *bs, const double *P, double *t, double x, int *err)
{
    if (err)
        *err = 0;
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    const int d = pton_dim(bs);
    if (pton_box_d2(bs, P, d) > x * x)
        return 0;
    NUX_CNODE *keep = bs->node;
    double S[3] = {0, 0, 0};
    nux_set_pt_soe_bs(bs, 0, S);
    // Each span below tests its own end, so only the spline's start needs a test of its own.
    if (pton_d2(S, P, d) <= x * x) {
        *t = *bs->node0->t;
        return 1;
    }
    int hit = 0;
    for (NUX_CNODE *nd = bs->node0; nd != bs->noden && nd->next && !hit; nd = nd->next) {
        // This compares the knot pointers, not the values: two nodes sharing one knot bound an
        // empty span.
        if (nd->t == nd->next->t)
            continue;
        if (pton_cp_box_d2(bs, nd, P) > x * x)
            continue;
        // The conversion takes the current span, so node must be set first; keep is restored after
        // the loop on hit and miss alike.
        bs->node = nd;
        NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs, nullptr);
        if (!bez)
            continue;
        double E[3] = {0, 0, 0};
        nux_set_pt_soe_bs(bez, 1, E);
        // The first span within tolerance wins, even if a later one passes nearer to P.
        if (pton_d2(E, P, d) <= x * x) {
            *t = *nd->next->t;
            hit = 1;
        } else if (pton_box_d2(bez, P, d) <= x * x) {
            if (bez->m == 1) {
                hit = nux_pt_on_line(bez, P, t, x);
            } else if (bez->m == 2) {
                int refused = 0;
                hit = nux_pt_on_conic(bez, nullptr, P, t, x, &refused);
                if (refused && err)
                    *err = 1;
            } else {
                hit = nux_pt_on_Bez(bez, P, t, x * x);
            }
        }
        nux_Bez_ret(&bez);
    }
    bs->node = keep;
    return hit;
}

int nux_pt_on_crv(NUX_CURVE *crv, const double *P, double *t, double x, int *err)
{
    if (err)
        *err = 0;
    if (!crv || !crv->bs0)
        return 0;
    if (pton_box_d2(crv, P, crv->dim < 3 ? crv->dim : 3) > x * x)
        return 0;
    NUX_SPLINE *s = crv->bs0;
    do {
        if (nux_pt_on_bs(s, P, t, x, err))
            return 1;
        s = s->next;
    } while (s && s != crv->bs0);
    return 0;
}

int nux_pt_on_Bez_eps(const double *P, NUX_SPLINE *span, double x, NUX_PT_ON_BS_DATA *rec)
{
    std::memset(rec, 0, sizeof *rec);
    if (!span || !span->node0)
        return 0;
    const double e = std::fmax(NUX_tol_dist, x);
    NUX_CLS_BEZ c;
    nux_cls_pt_on_Bez_eps(P, span, &c);
    rec->end_t = c.end_t;
    std::memcpy(rec->end_P, c.end_P, sizeof c.end_P);
    rec->end_d = c.end_d;
    rec->end_hit = c.end_d < e;
    // in_flag says that an interior candidate exists, not that it is within tolerance; only the
    // return value tells that.
    if (c.found) {
        rec->in_flag = 1;
        rec->in_t = c.t;
        std::memcpy(rec->in_P, c.P, sizeof c.P);
        rec->in_d = c.d;
    }
    return rec->end_hit || (rec->in_flag && rec->in_d < e);
}

int nux_pt_on_bs_eps(const double *P, NUX_SPLINE *bs, double x, NUX_PT_ON_BS_DATA *rec)
{
    // Only the flags are reset. The other fields may be stale until their flag is set, so the
    // merges below check the flag before comparing distances.
    rec->end_hit = rec->in_flag = 0;
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    const double e = std::fmax(x, NUX_tol_dist);
    const int d = pton_dim(bs);
    if (pton_box_d2(bs, P, d) > e * e)
        return 0;
    NUX_CNODE *keep = bs->node;
    int any = 0;
    for (NUX_CNODE *nd = bs->node0; nd != bs->noden && nd->next; nd = nd->next) {
        if (nd->t == nd->next->t || pton_cp_box_d2(bs, nd, P) > e * e)
            continue;
        bs->node = nd;
        NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs, nullptr);
        if (!bez)
            continue;
        if (pton_box_d2(bez, P, d) <= e * e) {
            NUX_PT_ON_BS_DATA loc;
            if (nux_pt_on_Bez_eps(P, bez, x, &loc))
                any = 1;
            if (loc.end_hit && (!rec->end_hit || loc.end_d < rec->end_d)) {
                rec->end_hit = 1;
                rec->end_t = loc.end_t;
                std::memcpy(rec->end_P, loc.end_P, sizeof loc.end_P);
                rec->end_d = loc.end_d;
            }
            if (loc.in_flag && (!rec->in_flag || loc.in_d < rec->in_d)) {
                rec->in_flag = 1;
                rec->in_t = loc.in_t;
                std::memcpy(rec->in_P, loc.in_P, sizeof loc.in_P);
                rec->in_d = loc.in_d;
            }
        }
        nux_Bez_ret(&bez);
    }
    bs->node = keep;
    return any;
}

int nux_pt_on_crv_eps(const double *P, NUX_CURVE *crv, const double *hint, double x,
                      NUX_PT_ON_BS_DATA *rec)
{
    rec->end_hit = rec->in_flag = 0;
    if (!crv || !crv->bs0)
        return 0;
    const double e = std::fmax(x, NUX_tol_dist);
    if (pton_box_d2(crv, P, crv->dim < 3 ? crv->dim : 3) > e * e)
        return 0;
    // A miss here is not final: the loop starts again from bs0. Each call clears the flags, so
    // after a hit rec describes just the spline that returned it.
    if (hint && nux_find_bs(*hint, crv) && crv->bs && nux_pt_on_bs_eps(P, crv->bs, x, rec))
        return 1;
    NUX_SPLINE *s = crv->bs0;
    do {
        if (nux_pt_on_bs_eps(P, s, x, rec))
            return 1;
        s = s->next;
    } while (s && s != crv->bs0);
    return 0;
}

int nux_q_crv_soe(NUX_CURVE *crv, int which, double *P)
{
    if (!crv || !crv->bs0)
        return 0;
    // The splines form a ring, so the one before bs0 is the last.
    nux_set_pt_soe_bs(which ? crv->bs0->prev : crv->bs0, which ? 1 : 0, P);
    return 0;
}

int nux_q_pt_on_crv_soe(const double *P, NUX_CURVE *crv, double x, double *t)
{
    if (!crv || !crv->bs0)
        return 0;
    const int d = crv->dim < 3 ? crv->dim : 3;
    double Q[3] = {0, 0, 0};
    // The start is tested first, so on a closed curve the shared point reports -1.
    nux_q_crv_soe(crv, 0, Q);
    if (pton_d2(Q, P, d) <= x * x) {
        *t = *crv->bs0->node0->t;
        return -1;
    }
    nux_q_crv_soe(crv, 1, Q);
    if (pton_d2(Q, P, d) <= x * x) {
        *t = *crv->bs0->prev->noden->t;
        return 1;
    }
    return 0;
}

int nux_q_pt_on_crv(const double *P, NUX_CURVE *crv, double x, double *t, int *err)
{
    if (err)
        *err = 0;
    if (!crv)
        return 0;
    // Both -1 and 1 count as a hit here. The classifier then receives the tolerance squared.
    if (nux_q_pt_on_crv_soe(P, crv, x, t))
        return 1;
    double d2 = x * x;
    int e = 0;
    const int r = nux_cls_crv(crv, nux_cls_pt_cb, nullptr, P, &d2, t, &e);
    if (err)
        *err = e;
    return r;
}

} // extern "C"
