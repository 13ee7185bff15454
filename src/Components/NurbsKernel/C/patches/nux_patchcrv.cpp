// Boundary Beziers and power iso-curves of patches, the parameter
// rectangle's edges, and de Boor on dense point arrays.
#include "NurbsKernel/C/patches/nux_patchcrv.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

// Yields null when the chain ends before k steps, which the callers use to detect a patch with too
// few nodes; k = 0 returns n itself.
NUX_SNODE *patchcrv_step(NUX_SNODE *n, bool along_u, int k)
{
    for (int i = 0; n && i < k; ++i)
        n = along_u ? n->unext : n->vnext;
    return n;
}

// A caller's spline must match what is written into it.
bool patchcrv_fits(const NUX_SPLINE *bs, int degree, int rat, int dim)
{
    // The flags are compared only as zero or non-zero, so a curve marked 1 fits a patch marked -1.
    return bs->m == degree && bs->dim == dim && (bs->rat != 0) == (rat != 0) && bs->node0 && bs->noden;
}

void patchcrv_domain(NUX_SPLINE *bs, double a, double b)
{
    if (bs->node0->t)
        *bs->node0->t = a;
    // On a one-node curve both ends are the same node, which must keep the start value a.
    if (bs->noden != bs->node0 && bs->noden->t)
        *bs->noden->t = b;
}

// Boundary of a Bezier patch: the column (u end, rows along vnext) or row.
NUX_SPLINE *patchcrv_Bez_side(int which, NUX_SURFACE *S, NUX_SPLINE *b, bool column)
{
    if (!S || !S->node0)
        return nullptr;
    // These surfaces do not go through the node walk below; the curve is requested at the
    // parameter of the chosen end, with selector 0 for fixed u and 1 for fixed v.
    if (nux_q_srf_prc(S)) {
        const NUX_SNODE *end = which ? S->noden : S->node0;
        return nux_srf_prc_bs(S, b, column ? 0 : 1, column ? *end->u : *end->v);
    }
    // A column has u fixed and runs in v, so it takes its degree and weight flag from the v
    // direction, and a row from u.
    const int deg = column ? S->mv : S->mu;
    const int rat = column ? S->ratv : S->ratu;
    const bool weighted = S->ratu || S->ratv;
    if (b && !patchcrv_fits(b, deg, rat, S->dim))
        return nullptr;
    // Walks across the patch to the chosen side. For a column with which set and mu = 3 this is
    // the node three unext steps from node0.
    NUX_SNODE *start = patchcrv_step(S->node0, column, which ? (column ? S->mu : S->mv) : 0);
    // The whole side is checked before a curve is taken from the store or written, so this failure
    // leaves nothing to undo.
    if (!start || !patchcrv_step(start, !column, deg))
        return nullptr;
    const bool from_store = !b;
    if (!b)
        b = nux_Bez_get(deg, rat, 0, S->dim);
    if (!b)
        return nullptr;
    const NUX_SNODE *next = column ? S->node0->vnext : S->node0->unext;
    if (next)
        patchcrv_domain(b, column ? *S->node0->v : *S->node0->u, column ? *next->v : *next->u);
    // The weight is copied only if the curve itself is rational; a weight that belongs to the
    // other direction alone is dropped here.
    const int len = S->dim + (rat ? 1 : 0);
    NUX_CNODE *c = b->node0;
    NUX_SNODE *n = start;
    for (int k = 0; k <= deg && c && n; ++k, c = c->next, n = column ? n->vnext : n->unext) {
        for (int d = 0; d < len; ++d)
            c->Pw[d] = n->Pw[d];
        // Rational only across this side: a homogeneous point carries the
        // side's constant weight, which the plain curve must not keep.
        if (!rat && weighted && (column ? S->ratu : S->ratv) < 0 && n->Pw[S->dim] != 0.0)
            for (int d = 0; d < S->dim; ++d)
                c->Pw[d] /= n->Pw[S->dim];
    }
    // Only a curve from the store gets its current node set; a caller's curve keeps its own.
    if (from_store)
        b->node = b->node0;
    return b;
}

// Iso-curve of a power patch: along_u means u = x (curve in v).
NUX_SPLINE *patchcrv_pow_iso(double x, NUX_SURFACE *S, NUX_SPLINE *c, bool at_u)
{
    if (!S || !S->node0 || !S->noden)
        return nullptr;
    const double lo = at_u ? *S->node0->u : *S->node0->v;
    const double hi = at_u ? *S->noden->u : *S->noden->v;
    const int ctype = S->stype == NUX_POWER01 ? NUX_POWER01 : NUX_POWER;
    if (nux_q_srf_prc(S)) {
        double p = x;
        // For this type x runs over 0..1 and has to be mapped to the real parameter. The clamp
        // keeps rounding or an x outside 0..1 from leaving the domain.
        if (S->stype == NUX_POWER01) {
            p = (1.0 - x) * lo + x * hi;
            p = p < lo ? lo : (p > hi ? hi : p);
        }
        NUX_SPLINE *r = nux_srf_prc_bs(S, c, at_u ? 0 : 1, p);
        if (r)
            r->ctype = ctype;
        return r;
    }
    // The coefficients belong to the local variable 0..1, so a real parameter is scaled first: on
    // the domain 2..4, x = 3 becomes 0.5. An empty domain gives 0 instead of a division by zero.
    // NUX_POWER01 callers pass the local value already.
    if (ctype == NUX_POWER)
        x = hi != lo ? (x - lo) / (hi - lo) : 0.0;
    const int deg = at_u ? S->mv : S->mu;        // the curve's degree
    const int across = at_u ? S->mu : S->mv;     // Horner's degree
    const int rat = at_u ? S->ratv : S->ratu;    // the curve's weight
    const int other = at_u ? S->ratu : S->ratv;  // weight across the curve only
    if (c && !patchcrv_fits(c, deg, rat, S->dim))
        return nullptr;
    // The weight is evaluated if either direction is rational, even when the curve will not keep
    // it, because the division below needs it.
    const int len = S->dim + ((S->ratu || S->ratv) ? 1 : 0);
    // Horner from the far end of each row (column) back to the constant term.
    auto horner = [&](NUX_SNODE *first, double *out) -> bool {
        // The highest power sits at the far end. For across = 2 the loop forms (c2 * x + c1) * x +
        // c0 by following the backward links to the constant term.
        NUX_SNODE *n = patchcrv_step(first, at_u, across);
        if (!n)
            return false;
        for (int d = 0; d < len; ++d)
            out[d] = 0.0;
        for (int i = across; i >= 0 && n; --i, n = at_u ? n->uprev : n->vprev)
            for (int d = 0; d < len; ++d)
                out[d] = out[d] * x + n->Pw[d];
        return true;
    };
    double val[8];
    double *row = len <= 8 ? val : nux_al_dbl(len);
    double r = 1.0;
    // With weights only across the curve, the weight at x is the same for all its coefficients. It
    // is therefore evaluated once, from the first row, and divided out to give a plain curve.
    const bool divide = other != 0 && rat == 0;
    bool ok = true;
    if (divide) {
        ok = horner(S->node0, row);
        // A zero weight leaves the coordinates undivided.
        r = ok && row[S->dim] != 0.0 ? 1.0 / row[S->dim] : 1.0;
    }
    NUX_SPLINE *out = nullptr;
    if (ok) {
        // The caller's curve passed patchcrv_fits above; otherwise one comes from the store, and
        // null from there ends in a null result.
        out = c ? c : nux_Bez_get(deg, rat, ctype, S->dim);
        if (out) {
            out->ctype = ctype;
            NUX_SNODE *first = S->node0;
            NUX_CNODE *cn = out->node0;
            for (int j = 0; j <= deg && ok && cn; ++j, cn = cn->next) {
                ok = first && horner(first, row);
                if (!ok)
                    break;
                if (divide)
                    for (int d = 0; d < S->dim; ++d)
                        cn->Pw[d] = row[d] * r;
                else
                    for (int d = 0; d < S->dim + (rat ? 1 : 0); ++d)
                        cn->Pw[d] = row[d];
                first = at_u ? first->vnext : first->unext;
            }
            patchcrv_domain(out, at_u ? *S->node0->v : *S->node0->u, at_u ? *S->noden->v : *S->noden->u);
            out->node = out->node0;
            // After a failed row a curve taken from the store goes back to it. A caller's curve
            // stays with the caller, possibly partly written, and the null result reports the
            // failure.
            if (!ok && !c)
                nux_Bez_ret(&out);
            else if (!ok)
                out = nullptr;
        }
    }
    // Only rows longer than the stack buffer were allocated; they are released with the same
    // length.
    if (row != val)
        nux_dal_dbl(&row, len);
    return out;
}

} // namespace

extern "C" {

// Curve in v along a u end of the patch: which 0 takes the side at node0, any other value the
// opposite one.
NUX_SPLINE *nux_bs_Bez_ukn(int which, NUX_SURFACE *srf, NUX_SPLINE *bez)
{
    return patchcrv_Bez_side(which, srf, bez, true);
}

NUX_SPLINE *nux_bs_Bez_vkn(int which, NUX_SURFACE *srf, NUX_SPLINE *bez)
{
    return patchcrv_Bez_side(which, srf, bez, false);
}

// x is the fixed u: a value in the patch's domain, or 0..1 if the patch is of type NUX_POWER01. A
// null bs takes the curve from the store.
NUX_SPLINE *nux_bs_pow_u(double x, NUX_SURFACE *srf, NUX_SPLINE *bs) { return patchcrv_pow_iso(x, srf, bs, true); }

NUX_SPLINE *nux_bs_pow_v(double x, NUX_SURFACE *srf, NUX_SPLINE *bs) { return patchcrv_pow_iso(x, srf, bs, false); }

NUX_SPLINE *nux_bs_srf_uv_e(NUX_SURFACE *srf, int e)
{
    if (!srf || !srf->node0 || !srf->noden)
        return nullptr;
    const double u0 = *srf->node0->u, v0 = *srf->node0->v, u1 = *srf->noden->u, v1 = *srf->noden->v;
    double A[2], B[2], t0, t1;
    // The four edges form a closed loop, each starting where the one before ends: v0 side, u1
    // side, v1 side, u0 side. Any e other than 0, 1 or 2 gives the last.
    switch (e) {
    case 0:
        A[0] = u0, A[1] = v0, B[0] = u1, B[1] = v0, t0 = u0, t1 = u1;
        break;
    case 1:
        A[0] = u1, A[1] = v0, B[0] = u1, B[1] = v1, t0 = v0, t1 = v1;
        break;
    case 2:
        // The loop runs backwards along this edge while the parameter still rises. On a u range
        // 0..2, t = 0.5 lies at u = 1.5. The last edge does the same in v.
        A[0] = u1, A[1] = v1, B[0] = u0, B[1] = v1, t0 = u0, t1 = u1;
        break;
    default:
        A[0] = u0, A[1] = v1, B[0] = u0, B[1] = v0, t0 = v0, t1 = v1;
        break;
    }
    NUX_SPLINE *l = nux_bs_line_t2pt(t0, t1, A, B, 2);
    if (l)
        nux_box(l);
    return l;
}

int nux_ld_uv_coef(int n, const NUX_SNODE *N, int forward, int rational, int along_u, double *out, int dim)
{
    // A point and its weight must fit into one stride, or neighbouring slots of out would
    // overwrite each other.
    if (n < 0 || dim < 1 || dim + (rational ? 1 : 0) > NUX_PATCH_STRIDE || !out)
        return -1;
    // The whole run must exist before anything is written.
    const NUX_SNODE *end = N;
    for (int i = 0; i <= n; ++i, end = along_u ? end->unext : end->vnext)
        if (!end || !end->Pw)
            return -1;
    for (int i = 0; i <= n; ++i, N = along_u ? N->unext : N->vnext) {
        // Backward order mirrors the slots: for n = 3 the first node goes to slot 3 and the last
        // to slot 0. The caller needs n + 1 strides in out.
        double *o = out + NUX_PATCH_STRIDE * (forward ? i : n - i);
        // The sign of rational tells how the points are stored. With rational 1, (2, 4, 6) of
        // weight 0.5 is written as (1, 2, 3, 0.5); with a negative value the coordinates stay
        // unchanged.
        const double w = rational ? N->Pw[dim] : 1.0;
        // A plain rational point (x, w) becomes (w x, w); a homogeneous one
        // is stored as it is.
        const double f = rational > 0 ? w : 1.0;
        for (int d = 0; d < dim; ++d)
            o[d] = N->Pw[d] * f;
        if (rational)
            o[dim] = w;
    }
    return 0;
}

// t points at the left knot of the span inside a longer knot array, since entries 1 - k to k are
// read. s is the multiplicity of x at that knot, 0 for an x inside the span, and saves that many
// rounds. P is used as the work array and is overwritten.
int nux_eval_sp_ary(double x, int s, const double *t, double *P, int k, int rational, double *out, int dim)
{
    const int len = dim + (rational ? 1 : 0);
    if (k < 0 || dim < 1 || len > NUX_PATCH_STRIDE || !t || !P || !out)
        return -1;
    // Each round needs one point fewer. Slot i reads only itself and slot i + 1, which still holds
    // the previous round's value, so ascending i works in place and the result ends in slot 0.
    for (int l = 1; l <= k - s; ++l)
        for (int i = 0; i <= k - l; ++i) {
            const double r = t[-k + l + i], q = t[1 + i];
            // A zero-length knot interval takes the upper point instead of dividing by zero. For k
            // = 1 with knots 2 and 4, x = 3 gives c = 0.5, the midpoint.
            const double c = q == r ? 1.0 : (x - r) / (q - r);
            double *a = P + NUX_PATCH_STRIDE * i;
            const double *b = a + NUX_PATCH_STRIDE;
            for (int d = 0; d < len; ++d)
                a[d] = c * b[d] + (1.0 - c) * a[d];
        }
    if (rational) {
        const double w = P[dim];
        for (int d = 0; d < dim; ++d)
            out[d] = w != 0.0 ? P[d] / w : P[d];
        // The weight is handed back after the divided coordinates, so out needs dim + 1 places
        // when rational.
        out[dim] = w;
    } else {
        for (int d = 0; d < dim; ++d)
            out[d] = P[d];
    }
    return 0;
}

} // extern "C"
