/* Span and node lookup along splines, curves and surfaces. Lookups start
 * from the stored cursor, so sampling in order moves it a node or two. */
#include "NurbsKernel/C/curves/nux_knot.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"

namespace {

// Finds the span of a spline, the spline of a curve or the cell of a surface that holds a
// parameter, naming a span by its left node. The nux_find functions walk from the stored cursor
// (bs->node, crv->bs, srf->node), leave it where they stop even when they return 0, and differ in
// who owns a shared knot. nux_cnd_bs_t_mod and nux_snd_srf_uv_mod use the cursor only as a
// starting guess and return a node, clamping to the border spans. Nodes of a multiple knot share
// one double, so comparing knot pointers, not values, is how empty spans are recognised. The last
// functions count spans and nodes.
enum Variant { PLAIN, LEFT, RIGHT };

/* Brings x into [a, b] by whole periods (periodic splines only); b stays b. */
double wrap_period(const NUX_SPLINE *bs, double x)
{
    double a = *bs->node0->t, b = *bs->noden->t, P = b - a;
    // An empty domain would divide by zero, and an infinite x would never leave the loops below.
    if (!(P > 0.0) || !std::isfinite(x))
        return x;
    if (x < a) {
        // With [0, 1] and x = -2.25, k = ceil(2.25) = 3 gives 0.75; the loop after it only makes
        // up for rounding.
        double k = std::ceil((a - x) / P);
        x += k * P;
        while (x < a)
            x += P;
    } else if (x > b) {
        // Rounding up lands x in (a, b]: on [0, 1], 2.25 takes k = 2 and gives 0.25, while 2 takes
        // k = 1 and gives 1, the end itself.
        double k = std::ceil((x - b) / P);
        x -= k * P;
        while (x > b)
            x -= P;
        if (x < a)
            x += P;
    }
    return x;
}

/* Wrapping by remainder: every nonzero form, x = b becomes a. */
double wrap_mod(double a, double b, double x)
{
    double P = b - a;
    if (!(P > 0.0))
        return x;
    if (x < a || x >= b) {
        // fmod keeps the sign of x - a, so on [0, 1] x = -0.25 gives r = -0.25, which one period
        // turns into 0.75.
        double r = std::fmod(x - a, P);
        if (r < 0.0)
            r += P;
        x = a + r;
        // a + r can round up to b, which would break the half-open range [a, b).
        if (x >= b)
            x = a;
    }
    return x;
}

// PLAIN takes the closed span, LEFT (lo, hi] and RIGHT [lo, hi). An empty span thus holds nothing
// for LEFT and RIGHT, but PLAIN accepts x == lo == hi.
bool kept(Variant v, double x, double lo, double hi)
{
    switch (v) {
    case LEFT:
        return lo < x && x <= hi;
    case RIGHT:
        return lo <= x && x < hi;
    default:
        return lo <= x && x <= hi;
    }
}

// Asked only after kept has failed, so false means the walk goes back; that includes LEFT with x
// exactly on lo.
bool forward(Variant v, double x, double hi)
{
    return v == RIGHT ? x >= hi : x > hi;
}

// Stop test of a forward walk, where t is the right end of a candidate span; btest is its mirror
// for the left end going back.
bool ftest(Variant v, double x, double t)
{
    return v == RIGHT ? x < t : x <= t;
}

bool btest(Variant v, double x, double t)
{
    return v == LEFT ? t < x : t <= x;
}

int find_cnode(double x, NUX_SPLINE *bs, Variant v)
{
    if (!bs || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return 0;
    NUX_CNODE *S = bs->node ? bs->node : bs->node0;
    // noden ends the last span and starts none, so the cursor steps back to the node before it.
    if (S == bs->noden) {
        S = bs->noden->prev;
        bs->node = S;
    }
    if (bs->form == 2 || (bs->form == -2 && nux_get_form_bs(bs) == 2))
        x = wrap_period(bs, x);
    // A cursor on an empty span or on a node at the end of the chain is no use as a start; the
    // walk begins at node0 instead.
    if (!S || !S->next || !S->prev || !S->t || S->t == S->next->t)
        S = bs->node0;
    /* A cursor at or beyond noden cannot start a span. */
    if (S == bs->noden || !S->next)
        S = bs->node0;
    double lo = *S->t, hi = *S->next->t;
    if (kept(v, x, lo, hi)) {
        bs->node = S;
        return 1;
    }
    int res;
    if (forward(v, x, hi)) {
        NUX_CNODE *N = S->next;
        // Stops at the first node whose knot reaches x, so the span before it is not empty. With
        // knots 0, 1, 1, 2 and RIGHT, x = 1 passes both nodes at 1 and the cursor lands on the
        // second.
        while (!ftest(v, x, *N->t) && N != bs->noden)
            N = N->next;
        res = ftest(v, x, *N->t) ? 1 : 0;
        bs->node = N->prev;
    } else {
        NUX_CNODE *N = S;
        for (;;) {
            // node0 is the last candidate; if its knot fails as well, x lies before the domain and
            // the cursor stays on node0 with result 0.
            if (N == bs->node0) {
                res = btest(v, x, *N->t) ? 1 : 0;
                break;
            }
            N = N->prev;
            if (btest(v, x, *N->t)) {
                res = 1;
                break;
            }
        }
        /* Equal knots: the first node from the right holding them. */
        bs->node = N;
    }
    return res;
}

double bs_start(const NUX_SPLINE *s)
{
    return *s->node0->t;
}

double bs_end(const NUX_SPLINE *s)
{
    return *s->noden->t;
}

// Selects the spline only; the span inside it still needs a node lookup. The wrapping follows the
// form of the spline at the cursor, not that of the curve.
int find_bs(double x, NUX_CURVE *crv, Variant v)
{
    if (!crv || !crv->bs0)
        return 0;
    NUX_SPLINE *c = crv->bs ? crv->bs : crv->bs0;
    if (!c->node0 || !c->noden)
        return 0;
    if (c->form == 2 || (c->form == -2 && nux_get_form_bs(c) == 2))
        x = wrap_period(c, x);
    double a = bs_start(c), b = bs_end(c);
    if (kept(v, x, a, b)) {
        crv->bs = c;
        return 1;
    }
    NUX_SPLINE *bs0 = crv->bs0;
    if (forward(v, x, b)) {
        NUX_SPLINE *B = c;
        for (;;) {
            // The list may be a ring or end in null; either way the last spline has been tried
            // here. PLAIN then leaves the cursor on that last spline, LEFT and RIGHT send it back
            // to bs0.
            NUX_SPLINE *nxt = B->next;
            if (!nxt || nxt == bs0) {
                crv->bs = v == PLAIN ? B : bs0;
                return 0;
            }
            B = nxt;
            // Only the end is compared, since x is already past the spline before; an x in a gap
            // between two splines therefore counts as found in the later one.
            if (ftest(v, x, bs_end(B))) {
                crv->bs = B;
                return 1;
            }
        }
    }
    NUX_SPLINE *B = c;
    for (;;) {
        if (B == bs0) {
            crv->bs = bs0;
            return btest(v, x, bs_start(bs0)) ? 1 : 0;
        }
        B = B->prev;
        if (!B) {
            crv->bs = bs0;
            return 0;
        }
        if (btest(v, x, bs_start(B))) {
            crv->bs = B;
            return 1;
        }
    }
}

/* u or v knot of a surface node. */
inline double *kn(const NUX_SNODE *s, int dir)
{
    // Returns the pointer, not the value, because callers compare it for identity as well.
    return dir == 0 ? s->u : s->v;
}
inline NUX_SNODE *nx(const NUX_SNODE *s, int dir)
{
    return dir == 0 ? s->unext : s->vnext;
}
inline NUX_SNODE *pv(const NUX_SNODE *s, int dir)
{
    return dir == 0 ? s->uprev : s->vprev;
}

/* One direction of the surface walk of nux_find_snode. */
NUX_SNODE *snode_walk(NUX_SNODE *S, double x, int dir, double lo, double hi, int *found)
{
    NUX_SNODE *N = nx(S, dir);
    if (N && x > *kn(N, dir)) {
        // The next knot already closes the domain, so x lies beyond it and S stays as the border
        // cell.
        if (*kn(N, dir) >= hi) {
            *found = 0;
            return S;
        }
        for (;;) {
            // x equal to a knot stops here and stays in the cell to its left, as a forward walk in
            // PLAIN does.
            if (x <= *kn(N, dir)) {
                *found = 1;
                break;
            }
            if (*kn(N, dir) >= hi || !nx(N, dir)) {
                *found = 0;
                break;
            }
            N = nx(N, dir);
        }
        return pv(N, dir);
    }
    if (x < *kn(S, dir)) {
        for (;;) {
            // No cell lies further left; x is found only if it is not below this knot.
            if (*kn(S, dir) <= lo || !pv(S, dir)) {
                *found = *kn(S, dir) <= x;
                break;
            }
            S = pv(S, dir);
            if (*kn(S, dir) <= x) {
                *found = 1;
                break;
            }
        }
        return S;
    }
    *found = 1;
    return S;
}

} // namespace

extern "C" {

// On a knot between two spans the cursor's span wins if it touches t, so the answer can depend on
// the lookup before.
int nux_find_cnode(double t, NUX_SPLINE *bs)
{
    return find_cnode(t, bs, PLAIN);
}

// Gives the span that ends at t, so the very start of the domain returns 0 with the cursor on
// node0.
int nux_find_cnode_l(double t, NUX_SPLINE *bs)
{
    return find_cnode(t, bs, LEFT);
}

// Gives the span that starts at t, so the very end of the domain returns 0 with the cursor on the
// last span.
int nux_find_cnode_r(double t, NUX_SPLINE *bs)
{
    return find_cnode(t, bs, RIGHT);
}

int nux_find_bs(double t, NUX_CURVE *crv)
{
    return find_bs(t, crv, PLAIN);
}

int nux_find_bs_l(double t, NUX_CURVE *crv)
{
    return find_bs(t, crv, LEFT);
}

int nux_find_bs_r(double t, NUX_CURVE *crv)
{
    return find_bs(t, crv, RIGHT);
}

// Writes the wrapped parameter back through t for splines of nonzero form. Other values outside
// the domain are kept and get the first or last span; t = b gets the last span too.
NUX_CNODE *nux_cnd_bs_t_mod(NUX_SPLINE *bs, double *t)
{
    if (!bs || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t || !t)
        return nullptr;
    NUX_CNODE *n0 = bs->node0, *L = bs->noden->prev;
    double a = *n0->t, b = *bs->noden->t;
    if (bs->form != 0 && nux_get_form_bs(bs) != 0) {
        *t = wrap_mod(a, b, *t);
    }
    double x = *t;
    if (bs->n <= 1 || !n0->next || x < *n0->next->t)
        return n0;
    if (x >= *L->t)
        return L;
    NUX_CNODE *S = bs->node;
    if (S && S->t) {
        // The cursor may stand on a node outside node0..noden; it is first brought back to the
        // knot of node0 or of L.
        if (*S->t < a) {
            while (S->t != n0->t && S->next)
                S = S->next;
        } else if (*S->t > *L->t && S->t != L->t) {
            while (S->t != L->t && S->prev)
                S = S->prev;
        }
        /* The first node sharing L's knot. */
        if (S->t == L->t)
            while (S->prev && S->prev->t == S->t && S != n0)
                S = S->prev;
        // A node without a control point is not accepted as a start.
        if (!S->Pw)
            S = n0;
    } else {
        // With no cursor the walk starts from the nearer end of the domain.
        S = 2.0 * x <= a + b ? n0 : L;
    }
    // Back first, then forward: afterwards S->t <= x < S->next->t holds, whichever side the walk
    // started on.
    while (S != n0 && x < *S->t)
        S = S->prev;
    while (S != L && x >= *S->next->t)
        S = S->next;
    while (S != L && S->t == S->next->t)
        S = S->next;
    return S;
}

// The wrapped parameter stays in the local copy; a caller that goes on to evaluate at it needs
// nux_cnd_bs_t_mod.
NUX_CNODE *nux_cnd_bs_t(NUX_SPLINE *bs, double t)
{
    return nux_cnd_bs_t_mod(bs, &t);
}

int nux_find_snode(double u, double v, NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden)
        return 0;
    if (!srf->node)
        srf->node = srf->node0;
    NUX_SNODE *S = srf->node;
    NUX_SNODE *n0 = srf->node0, *nn = srf->noden;
    // A cursor on the far border or on an empty cell cannot start a walk, so it falls back to
    // node0.
    if (!(S->unext && S->vnext && S->u != nn->u && S->v != nn->v && S->u != S->unext->u &&
          S->v != S->vnext->v))
        S = n0;
    int fu = 0, fv = 0;
    S = snode_walk(S, u, 0, *n0->u, *nn->u, &fu);
    // The v walk continues from the node the u walk reached and runs even if u was not found, so
    // the cursor ends in the border cell nearest the point. Nothing is wrapped here.
    S = snode_walk(S, v, 1, *n0->v, *nn->v, &fv);
    srf->node = S;
    return fu && fv;
}

// Settles which cell a point on a knot line belongs to by the direction (du, dv). With u knots 0,
// 1, 2 and u = 1, du = -1 selects [0, 1] and du = 1 selects [1, 2]. Components within tol of zero
// change nothing.
int nux_find_snode_dir(double u, double v, double du, double dv, NUX_SURFACE *srf)
{
    int R = nux_find_snode(u, v, srf);
    if (!srf || !srf->node)
        return R;
    NUX_SNODE *S = srf->node;
    const double tol = NUX_tol_knot;
    for (int dir = 0; dir < 2; ++dir) {
        double x = dir == 0 ? u : v;
        double d = dir == 0 ? du : dv;
        double *first = kn(srf->node0, dir), *last = kn(srf->noden, dir);
        if (x < *kn(S, dir) + tol && d < -tol) {
            // The direction leaves the surface across its first knot line: the result becomes 0,
            // but for u the v direction is still handled.
            if (kn(S, dir) == first) {
                R = 0;
                if (dir == 1) {
                    srf->node = S;
                    return 0;
                }
            } else {
                /* Past the nodes of S's own knot run: the node reached is the
                   last of the previous run, which starts the non-empty span
                   ending at S's knot. */
                double *own = kn(S, dir);
                S = pv(S, dir);
                while (pv(S, dir) && kn(S, dir) == own)
                    S = pv(S, dir);
            }
        } else if (nx(S, dir) && x > *kn(nx(S, dir), dir) - tol && d > tol) {
            if (kn(nx(S, dir), dir) == last) {
                R = 0;
                if (dir == 1) {
                    srf->node = S;
                    return 0;
                }
            } else {
                S = nx(S, dir);
                // Goes on to the last node of a multiple knot, the one that starts a non-empty
                // span.
                while (nx(S, dir) && kn(nx(S, dir), dir) == kn(S, dir))
                    S = nx(S, dir);
            }
        }
    }
    srf->node = S;
    return R;
}

NUX_SNODE *nux_snd_srf_uv_mod(NUX_SURFACE *srf, double *u, double *v)
{
    if (!srf || !srf->node0 || !srf->noden || !srf->node0->u || !srf->node0->v ||
        !srf->noden->u || !srf->noden->v || !u || !v)
        return nullptr;
    NUX_SNODE *n0 = srf->node0, *nn = srf->noden;
    double u0 = *n0->u, u1 = *nn->u, v0 = *n0->v, v1 = *nn->v;
    if (srf->formu != 0)
        *u = wrap_mod(u0, u1, *u);
    if (srf->formv != 0)
        *v = wrap_mod(v0, v1, *v);
    double x[2] = {*u, *v};
    /* Last span starts of each direction. */
    double *lastu = nn->uprev ? nn->uprev->u : n0->u;
    double *lastv = nn->vprev ? nn->vprev->v : n0->v;
    double *lasts[2] = {lastu, lastv};
    double *firsts[2] = {n0->u, n0->v};
    NUX_SNODE *S = srf->node;
    if (S && S->u && S->v) {
        for (int dir = 0; dir < 2; ++dir) {
            // Brings a cursor from outside the domain back between the first and last span starts.
            while (*kn(S, dir) > *lasts[dir] && kn(S, dir) != lasts[dir] && pv(S, dir))
                S = pv(S, dir);
            while (*kn(S, dir) < *firsts[dir] && nx(S, dir))
                S = nx(S, dir);
        }
    } else {
        // Without a cursor, the direction with more spans decides which corner to start from, as
        // it has the longer walk to save.
        int dir = srf->nu < srf->nv ? 1 : 0;
        double lo = dir ? v0 : u0, hi = dir ? v1 : u1;
        if (2.0 * x[dir] <= lo + hi)
            S = n0;
        else
            S = nn->uprev && nn->uprev->vprev ? nn->uprev->vprev : n0;
    }
    for (int dir = 0; dir < 2; ++dir) {
        double xx = x[dir];
        NUX_SNODE *f1 = nx(n0, dir);
        // x limited to the span starts, so that points outside the domain, or on its far edge, end
        // in a border cell.
        double target;
        if (!f1 || xx < *kn(f1, dir))
            target = *firsts[dir];
        else if (xx >= *lasts[dir])
            target = *lasts[dir];
        else
            target = xx;
        while (pv(S, dir) && target < *kn(S, dir))
            S = pv(S, dir);
        // Stops at the first node holding the last span's knot; the loop after it moves to the end
        // of that run, past the empty spans.
        while (nx(S, dir) && kn(S, dir) != lasts[dir] && target >= *kn(nx(S, dir), dir))
            S = nx(S, dir);
        while (nx(S, dir) && kn(S, dir) == kn(nx(S, dir), dir))
            S = nx(S, dir);
    }
    return S;
}

// Counts non-empty spans: knots 0, 1, 1, 2 have n = 3 but give 2.
int nux_n_sp_in_bs(const NUX_SPLINE *bs)
{
    if (!bs)
        return 0;
    if (bs->n <= 1)
        return bs->n;
    int count = 0;
    for (const NUX_CNODE *nd = bs->node0; nd && nd != bs->noden; nd = nd->next)
        if (nd->next && nd->t != nd->next->t)
            ++count;
    return count;
}

int nux_n_sp_in_crv(const NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return 0;
    int count = 0;
    const NUX_SPLINE *s = crv->bs0;
    // Tested at the end because a closed list returns to bs0, which would stop a leading test at
    // once.
    do {
        count += nux_n_sp_in_bs(s);
        s = s->next;
    } while (s && s != crv->bs0);
    return count;
}

// The rightmost node of the whole chain, which can lie beyond noden.
NUX_CNODE *nux_f_bs_cnd_k(const NUX_SPLINE *bs)
{
    if (!bs || !bs->noden)
        return nullptr;
    NUX_CNODE *nd = bs->noden;
    while (nd->next)
        nd = nd->next;
    return nd;
}

// A spline has n + m control points counted from node0, so the last is m - 1 nodes past noden; for
// degree 1 it is noden's own. The pointer is into the spline's storage, not a copy.
double *nux_Pw_bsk(const NUX_SPLINE *bs)
{
    if (!bs || !bs->noden)
        return nullptr;
    NUX_CNODE *nd = bs->noden;
    for (int i = 0; i < bs->m - 1 && nd->next; ++i)
        nd = nd->next;
    return nd->Pw;
}

// Steps over k runs of equal knots and adds the nodes passed to base. From the first node of 0, 1,
// 1, 2 with k = 2 and base 0 it gives 3. A null node gives 0, not base.
int nux_n_node_sp(const NUX_CNODE *node, int k, int base)
{
    if (!node)
        return 0;
    int count = 0;
    for (int s = 0; s < k && node; ++s) {
        const double *t0 = node->t;
        do {
            node = node->next;
            ++count;
        } while (node && node->t == t0);
    }
    return base + count;
}

} // extern "C"
