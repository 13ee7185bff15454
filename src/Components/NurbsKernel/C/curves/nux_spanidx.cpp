/* Span search: a short walk from the cursor, then bisection over a table of
 * the span starts kept as derived data of the spline. */
#include "NurbsKernel/C/curves/nux_spanidx.h"

#include <climits>
#include <cmath>
#include <cstddef>

#include "NurbsKernel/C/objects/nux_env.h"

namespace {

/* One block from the allocation hook: this header, then the span starts
 * (increasing knots), each knot beside its node so that one cache line
 * answers both. The default release of the sub-structure list frees it by
 * its recorded size. count 0: the chain did not allow a table (knots out
 * of order), so nothing is searched. */
struct SpanStart {
    double k;
    NUX_CNODE *nd;
    const double *kp; /* nd's knot double, only ever prefetched */
};

struct SpanTable {
    NUX_CNODE *node0;
    NUX_CNODE *noden;
    int n;
    int count;
    double scale; /* (count - 1) / (last knot - first knot), 0 if none */
};

constexpr size_t kKnotsAt = (sizeof(SpanTable) + 7) / 8 * 8;

inline SpanStart *table_starts(SpanTable *tb)
{
    return reinterpret_cast<SpanStart *>(reinterpret_cast<char *>(tb) + kKnotsAt);
}

/* Walk steps tried before the table: sweeps move a span at a time. */
constexpr int kWalkSteps = 1;
/* Splines with fewer spans are only walked. */
constexpr int kMinSpans = 8;

SpanTable *build(NUX_SPLINE *bs)
{
    NUX_CNODE *n0 = bs->node0, *L = bs->noden->prev;
    int count = 0;
    bool ordered = true;
    for (NUX_CNODE *p = n0;; p = p->next) {
        if (!p || !p->t || !p->next || !p->next->t)
            return nullptr;
        if (*p->next->t < *p->t)
            ordered = false;
        if (p == L || p->t != p->next->t)
            ++count;
        if (p == L)
            break;
    }
    const size_t per = sizeof(SpanStart);
    if (!ordered || (size_t)count > ((size_t)INT_MAX - kKnotsAt) / per)
        count = 0;
    const size_t bytes = kKnotsAt + (size_t)count * per;
    SpanTable *tb = static_cast<SpanTable *>(nux_al_mem((int)bytes));
    tb->node0 = n0;
    tb->noden = bs->noden;
    tb->n = bs->n;
    tb->count = count;
    tb->scale = 0.0;
    SpanStart *e = table_starts(tb);
    int i = 0;
    for (NUX_CNODE *p = n0; count && i < count; p = p->next) {
        if (p == L || p->t != p->next->t) {
            e[i].k = *p->t;
            e[i].nd = p;
            e[i].kp = p->t;
            ++i;
        }
    }
    if (count > 1 && e[count - 1].k > e[0].k)
        tb->scale = (double)(count - 1) / (e[count - 1].k - e[0].k);
    nux_sub_str_add(&bs->sub_str, tb, NUX_SUB_STR_SPANS, (int)bytes, 2);
    return tb;
}

SpanTable *table_of(NUX_SPLINE *bs)
{
    SpanTable *tb = static_cast<SpanTable *>(nux_sub_str_get(&bs->sub_str, NUX_SUB_STR_SPANS));
    if (tb && (tb->node0 != bs->node0 || tb->noden != bs->noden || tb->n != bs->n)) {
        /* A change that forgot to say so: never trust it. */
        nux_bs_drop_spans(bs);
        tb = nullptr;
    }
    return tb ? tb : build(bs);
}

/* Index of the last knot at or below t (0 when there is none): a guess
 * from the knots' spread, which is right or next to right for evenly
 * spaced knots, then bisection of the side it left open. */
int search(SpanTable *tb, double t)
{
    const SpanStart *k = table_starts(tb);
    const int last = tb->count - 1;
    const double f = (t - k[0].k) * tb->scale;
    int g = f > 0.0 ? (f < (double)last ? (int)f : last) : 0;
    int lo, len;
    if (k[g].k <= t) {
        if (g == last || t < k[g + 1].k)
            return g;
        if (g + 1 == last || t < k[g + 2].k)
            return g + 1;
        lo = g + 2;
        len = tb->count - lo;
    } else {
        if (g == 0 || k[g - 1].k <= t)
            return g > 0 ? g - 1 : 0;
        lo = 0;
        len = g - 1;
        if (len == 0)
            return 0;
    }
    while (len > 1) {
        const int half = len / 2;
        lo = k[lo + half].k <= t ? lo + half : lo;
        len -= half;
    }
    return lo;
}

/* The table's span start for t (see search). */
inline NUX_CNODE *lookup(SpanTable *tb, double t)
{
    const int i = search(tb, t);
    const SpanStart *e = table_starts(tb) + i;
#if defined(__GNUC__)
    /* The evaluation reads the nodes around the span and their knots next:
     * ask for them side by side rather than one pointer after the other.
     * A prefetch never faults, so the knots' addresses as the table was
     * made serve even if they have changed since. */
    __builtin_prefetch(e->kp);
    if (i >= 2 && i + 3 < tb->count) {
        __builtin_prefetch(e[-2].nd);
        __builtin_prefetch(e[-1].nd);
        __builtin_prefetch(e[1].nd);
        __builtin_prefetch(e[2].nd);
        __builtin_prefetch(e[3].nd);
        __builtin_prefetch(e[-2].kp);
        __builtin_prefetch(e[3].kp);
    }
#endif
    return e->nd;
}

/* The span start whose span holds t, from the table; null when the table has
 * none or the live knots disagree with it even once it is made afresh
 * (knot values may be moved in place without a change of the chain). */
NUX_CNODE *bisect(NUX_SPLINE *bs, double t)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        SpanTable *tb = table_of(bs);
        if (!tb || tb->count == 0)
            return nullptr;
        NUX_CNODE *s = lookup(tb, t);
        if (*s->t <= t && s->next && t < *s->next->t)
            return s;
        if (!(t == t) || attempt > 0)
            return nullptr;
        nux_bs_drop_spans(bs);
    }
    return nullptr;
}

} // namespace

extern "C" {

NUX_CNODE *nux_bs_span_seek(NUX_SPLINE *bs, NUX_CNODE *S, double t)
{
    NUX_CNODE *n0 = bs->node0, *L = bs->noden->prev;
    if (bs->n >= kMinSpans) {
        /* A step from the start for sweeps, the table for anything further. */
        NUX_CNODE *W = S;
        int steps = kWalkSteps;
        if (t < *W->t) {
            while (W != n0 && t < *W->t && steps-- > 0)
                W = W->prev;
            if (W == n0 || !(t < *W->t))
                return W;
        } else {
            while (W != L && t >= *W->next->t && steps-- > 0)
                W = W->next;
            if (W == L || !(t >= *W->next->t))
                return W;
        }
        if (NUX_CNODE *s = bisect(bs, t))
            return s;
    }
    /* Walk from the nearest of the start and the two ends. */
    const double dc = std::fabs(t - *S->t);
    if (t - *n0->t < dc && t - *n0->t <= *L->t - t)
        S = n0;
    else if (*L->t - t < dc)
        S = L;
    if (t < *S->t) {
        while (S != n0 && t < *S->t)
            S = S->prev;
    } else {
        while (S != L && t >= *S->next->t)
            S = S->next;
    }
    return S;
}

NUX_CNODE *nux_bs_span_inner(NUX_SPLINE *bs, double t, double e)
{
    /* One look at the derived data: a procedural definition takes the slot's
     * road, and the table is used only as it stands. */
    SpanTable *tb = nullptr;
    for (const NUX_SUB_STR *x = bs->sub_str; x; x = x->next) {
        if (x->kind == NUX_SUB_STR_PRC_BS)
            return nullptr;
        if (x->kind == NUX_SUB_STR_SPANS && !tb)
            tb = static_cast<SpanTable *>(x->data);
    }
    if (!tb || tb->count == 0 || tb->node0 != bs->node0 || tb->noden != bs->noden || tb->n != bs->n)
        return nullptr;
    NUX_CNODE *s = lookup(tb, t);
    /* The negations of the slot's tests for t at either knot of its span. */
    const double a = *s->t;
    if (!s->next || !(a <= t) || !(t - a > e))
        return nullptr;
    const double b = *s->next->t;
    if (!(t < b) || !(b - t > e))
        return nullptr;
    return s;
}

void nux_bs_drop_spans(NUX_SPLINE *bs)
{
    if (!bs || !bs->sub_str)
        return;
    void *data = nux_sub_str_rem(&bs->sub_str, NUX_SUB_STR_SPANS);
    if (data) {
        SpanTable *tb = static_cast<SpanTable *>(data);
        const int bytes = (int)(kKnotsAt + (size_t)tb->count * sizeof(SpanStart));
        nux_dal_mem(&data, bytes);
    }
}

int nux_bs_has_spans(const NUX_SPLINE *bs)
{
    return bs && nux_sub_str_get(const_cast<NUX_SUB_STR **>(&bs->sub_str), NUX_SUB_STR_SPANS) ? 1 : 0;
}

} // extern "C"
