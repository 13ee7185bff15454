// Generic lockstep span refinement and the rail blend built on it.
#include "NurbsKernel/C/surfaces/nux_srfrail.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"

namespace {

// Header and pointer table share one block, so a single release with the same size computation
// returns both. A negative n gives null; n = 0 gives a valid set with an empty table.
NUX_SPAN_SET *srfrail_set_alloc(int n)
{
    if (n < 0)
        return nullptr;
    const int bytes = (int)sizeof(NUX_SPAN_SET) + n * (int)sizeof(NUX_GSPAN *);
    auto *set = static_cast<NUX_SPAN_SET *>(nux_al_mem(bytes));
    set->n = n;
    set->span = reinterpret_cast<NUX_GSPAN **>(set + 1);
    for (int i = 0; i < n; ++i)
        set->span[i] = nullptr;
    return set;
}

// Releases the set's own block only. The spans must have been freed through their callbacks first,
// and set must not be null because n is read for the block size.
void srfrail_set_free(NUX_SPAN_SET *set)
{
    void *p = set;
    nux_dal_mem(&p, (int)sizeof(NUX_SPAN_SET) + set->n * (int)sizeof(NUX_GSPAN *));
}

// An empty slot, or a span without a callback, answers 0. The refinement reads that 0 as a failed
// test when the request is NUX_SPAN_TEST.
int srfrail_send(int request, NUX_SPAN_SET *set, int i, void **a, void **b)
{
    NUX_GSPAN *s = set->span[i];
    if (!s || !s->fn)
        return 0;
    return s->fn(request, set, i, a, b);
}

// ---- Rail spans ----

// Rail and surface at t: (u, v), (u', v'), the point, tangent and cross
// direction.
int srfrail_eval(void *rail, void *srf, double t, double *uv, double *duv, double *P, double *X, double *Y)
{
    double c[3] = {0, 0, 0}, dc[3] = {0, 0, 0};
    if (nux_eval1_1(t, rail, c, dc) < 0)
        return 0;
    double S[4] = {0, 0, 0, 0}, Su[4] = {0, 0, 0, 0}, Sv[4] = {0, 0, 0, 0};
    if (nux_eval2_1(c[0], c[1], srf, S, Su, Sv) < 0)
        return 0;
    uv[0] = c[0];
    uv[1] = c[1];
    duv[0] = dc[0];
    duv[1] = dc[1];
    for (int k = 0; k < 3; ++k) {
        P[k] = S[k];
        X[k] = dc[0] * Su[k] + dc[1] * Sv[k];
        // Y lies in the tangent plane, turned a quarter in parameter space from the rail's
        // direction. For (u', v') = (1, 0) this gives X = Su and Y = -Sv. Y is not normalised, so
        // srfrail_emit divides by its length.
        Y[k] = dc[1] * Su[k] - dc[0] * Sv[k];
    }
    return 1;
}

// Shallow copy: the end data pointers in the new record still point at storage owned by someone
// else, which has to outlive it.
NUX_RAIL_SPAN *srfrail_rail_new(const NUX_RAIL_SPAN *from)
{
    auto *r = static_cast<NUX_RAIL_SPAN *>(nux_al_mem((int)sizeof(NUX_RAIL_SPAN)));
    std::memcpy(r, from, sizeof(NUX_RAIL_SPAN));
    return r;
}

// ---- Blend spans ----

struct srfrail_store {
    double *rows;  // 12 doubles a row
    double *knots; // two leading knots, then one a row
    int count;
    int cap;
};

// Reached through NUX_GSPAN pointers, so fn has to stay where that type expects it. rail1 and
// rail2 are slot indices rather than pointers, so after a split each half finds its rails in its
// own set.
struct srfrail_blend {
    nux_span_fn fn;
    srfrail_store *store;
    int rail1, rail2;
    int owner;
    int flip1, flip2;
    double param;
};

void srfrail_store_grow(srfrail_store *st)
{
    const int cap = st->cap * 2;
    double *rows = nux_al_dbl(12 * cap);
    double *knots = nux_al_dbl(cap + 2);
    std::memcpy(rows, st->rows, sizeof(double) * 12 * (size_t)st->count);
    std::memcpy(knots, st->knots, sizeof(double) * (size_t)(st->count + 2));
    nux_dal_dbl(&st->rows, 12 * st->cap);
    nux_dal_dbl(&st->knots, st->cap + 2);
    st->rows = rows;
    st->knots = knots;
    st->cap = cap;
}

// Appends row [a, b, c, d] with its knot.
void srfrail_row(srfrail_store *st, const double *a, const double *b, const double *c,
                 const double *d, double knot)
{
    // Growing while fewer than four rows are free keeps the write below in bounds: with cap 256,
    // the call at count 253 doubles it to 512. Growing frees the old arrays, so a, b, c and d must
    // not point into the store.
    if (st->cap - st->count < 4)
        srfrail_store_grow(st);
    double *r = st->rows + 12 * st->count;
    for (int k = 0; k < 3; ++k) {
        r[k] = a[k];
        r[3 + k] = b[k];
        r[6 + k] = c[k];
        r[9 + k] = d[k];
    }
    // Shifted by the two leading knots, so a store of n rows holds n + 2 knots, the number a cubic
    // needs when the outermost knot at each end is omitted.
    st->knots[st->count + 2] = knot;
    ++st->count;
}

// |Y| at both ends, a vanishing one replaced by the other, both by 1.
void srfrail_ylen(const NUX_RAIL_SPAN *s, double *l0, double *l1)
{
    *l0 = nux_v_len(s->Y0, 3);
    *l1 = nux_v_len(s->Y1, 3);
    const bool z0 = *l0 < NUX_tol_dist, z1 = *l1 < NUX_tol_dist;
    if (z0 && z1)
        *l0 = *l1 = 1.0;
    else if (z0)
        *l0 = *l1;
    else if (z1)
        *l1 = *l0;
}

// Appends one cubic piece between two rail spans. Across the blend a row holds rail point, two
// offset points, rail point; along the rails the rows are Bezier rows. Pieces must arrive in
// ascending t, because each later piece reuses the previous piece's last row as its first.
void srfrail_emit(srfrail_blend *bl, const NUX_RAIL_SPAN *D, const NUX_RAIL_SPAN *A)
{
    srfrail_store *st = bl->store;
    const double r0 = nux_v_dist(D->P0, A->P0, 3);
    const double r1 = nux_v_dist(D->P1, A->P1, 3);
    // Equals the knot interval of this piece, since the knots are averages of the two rails'
    // parameters. Rails over [0, 1] and [0, 3] give knots from 0 to 2, so h is 2 for the whole
    // length and 1 after one split.
    const double h = 0.5 * ((D->t1 - D->t0) + (A->t1 - A->t0));
    const double s = bl->flip1 ? -1.0 : 1.0, s2 = bl->flip2 ? -1.0 : 1.0;
    double yd0, yd1, ya0, ya1;
    srfrail_ylen(D, &yd0, &yd1);
    srfrail_ylen(A, &ya0, &ya1);
    // Dividing by |Y| makes the offset a third of the gap between the rails: with r0 = 6 and |Y0|
    // = 2, o0 is 1 and the point moves 1 * 2 = 2. Unflipped, the first rail moves along +Y and the
    // second along -Y.
    const double o0 = s * r0 / (3 * yd0), o1 = s * r1 / (3 * yd1);
    const double l0 = -s2 * r0 / (3 * ya0), l1 = -s2 * r1 / (3 * ya1);
    double a[3], b[3], c[3], d[3];
    if (st->count == 0) {
        nux_V_ApbB(D->P0, o0, D->Y0, b, 3);
        nux_V_ApbB(A->P0, l0, A->Y0, c, 3);
        srfrail_row(st, D->P0, b, c, A->P0, 0.5 * (D->t0 + A->t0));
    }
    const double k1 = 0.5 * (D->t1 + A->t1);
    // A cubic over an interval h has end derivative 3 / h times its first control leg, so legs of
    // h / 3 times X reproduce the rail tangent X.
    const double g = h / 3.0;
    for (int k = 0; k < 3; ++k) {
        a[k] = D->P0[k] + g * D->X0[k];
        b[k] = D->P0[k] + o0 * D->Y0[k] + g * D->X0[k];
        c[k] = A->P0[k] + l0 * A->Y0[k] + g * A->X0[k];
        d[k] = A->P0[k] + g * A->X0[k];
    }
    srfrail_row(st, a, b, c, d, k1);
    for (int k = 0; k < 3; ++k) {
        a[k] = D->P1[k] - g * D->X1[k];
        b[k] = D->P1[k] + o1 * D->Y1[k] - g * D->X1[k];
        c[k] = A->P1[k] + l1 * A->Y1[k] - g * A->X1[k];
        d[k] = A->P1[k] - g * A->X1[k];
    }
    // This row and the next carry the same knot k1 as the one before. Two pieces ending at 1 and 2
    // therefore give 0 0 0 1 1 1 2 2 2 for seven rows.
    srfrail_row(st, a, b, c, d, k1);
    nux_V_ApbB(D->P1, o1, D->Y1, b, 3);
    nux_V_ApbB(A->P1, l1, A->Y1, c, 3);
    srfrail_row(st, D->P1, b, c, A->P1, k1);
}

} // namespace

extern "C" {

// Answers the refinement for one rail. PREPARE must run before TEST or SPLIT, since both use the
// midpoint data it evaluates.
int nux_rail_span_cb(int request, NUX_SPAN_SET *set, int index, void **first, void **second)
{
    auto *r = reinterpret_cast<NUX_RAIL_SPAN *>(set->span[index]);
    switch (request) {
    case NUX_SPAN_PREPARE:
        r->tm = 0.5 * (r->t0 + r->t1);
        r->ok = srfrail_eval(r->rail, r->srf, r->tm, r->uvm, r->duvm, r->Pm, r->Xm, r->Ym);
        return 1;
    case NUX_SPAN_EMIT:
        return 1;
    case NUX_SPAN_TEST: {
        if (!r->ok)
            return 1; // nothing to refine against; splitting would not help
        // Midpoint of the cubic Hermite segment through the end data: the
        // tangents are per unit of t, so they enter with (t1 - t0) / 8.
        const double h = r->t1 - r->t0;
        double H[3];
        for (int k = 0; k < 3; ++k)
            H[k] = 0.5 * (r->P0[k] + r->P1[k]) + (h / 8.0) * (r->X0[k] - r->X1[k]);
        return nux_v_dist(H, r->Pm, 3) <= r->tol ? 1 : 0;
    }
    case NUX_SPAN_FREE: {
        void *p = r;
        nux_dal_mem(&p, (int)sizeof(NUX_RAIL_SPAN));
        set->span[index] = nullptr;
        return 1;
    }
    // The halves point into this record's own midpoint arrays instead of copying them, so this
    // span must stay allocated until both halves and their descendants are freed. The midpoints
    // copied into the halves are the parent's until PREPARE recomputes them.
    case NUX_SPAN_SPLIT: {
        NUX_RAIL_SPAN *a = srfrail_rail_new(r), *b = srfrail_rail_new(r);
        a->t1 = b->t0 = r->tm;
        a->P1 = b->P0 = r->Pm;
        a->X1 = b->X0 = r->Xm;
        a->Y1 = b->Y0 = r->Ym;
        a->uv1 = b->uv0 = r->uvm;
        a->duv1 = b->duv0 = r->duvm;
        *first = a;
        *second = b;
        return 1;
    }
    default:
        return 0;
    }
}

// Leaves the choice of depth to the rails by passing its own test, and writes geometry only on
// EMIT.
int nux_rail_blend_span_cb(int request, NUX_SPAN_SET *set, int index, void **first, void **second)
{
    auto *bl = reinterpret_cast<srfrail_blend *>(set->span[index]);
    switch (request) {
    case NUX_SPAN_EMIT: {
        auto *D = reinterpret_cast<NUX_RAIL_SPAN *>(set->span[bl->rail1]);
        auto *A = reinterpret_cast<NUX_RAIL_SPAN *>(set->span[bl->rail2]);
        if (D && A)
            srfrail_emit(bl, D, A);
        return 1;
    }
    case NUX_SPAN_PREPARE:
    case NUX_SPAN_TEST:
        return 1;
    case NUX_SPAN_FREE: {
        // Split copies share the store, so only the owning root may release it. The arrays go
        // before the store record because their sizes come from its cap.
        if (bl->owner && bl->store) {
            nux_dal_dbl(&bl->store->rows, 12 * bl->store->cap);
            nux_dal_dbl(&bl->store->knots, bl->store->cap + 2);
            void *p = bl->store;
            nux_dal_mem(&p, (int)sizeof(srfrail_store));
        }
        void *p = bl;
        nux_dal_mem(&p, (int)sizeof(srfrail_blend));
        set->span[index] = nullptr;
        return 1;
    }
    case NUX_SPAN_SPLIT:
        for (void **out : {first, second}) {
            auto *h = static_cast<srfrail_blend *>(nux_al_mem((int)sizeof(srfrail_blend)));
            *h = *bl;
            h->owner = 0;
            *out = h;
        }
        return 1;
    default:
        return 0;
    }
}

NUX_SPAN_SET *nux_bld_generic_span(int n) { return srfrail_set_alloc(n); }

// Answers 0 on success and 1 on a null set or bad index, the reverse of the callbacks. An occupied
// slot is overwritten without freeing its span.
int nux_set_span(NUX_SPAN_SET *set, int index, void *span)
{
    if (!set || index < 0 || index >= set->n)
        return 1;
    set->span[index] = static_cast<NUX_GSPAN *>(span);
    return 0;
}

void nux_generic_span_span(NUX_SPAN_SET *set)
{
    if (!set)
        return;
    // The root spans need their midpoints before the first split hands them to the halves. The
    // roots themselves are not tested or emitted, so a result has at least two pieces.
    for (int i = 0; i < set->n; ++i)
        srfrail_send(NUX_SPAN_PREPARE, set, i, nullptr, nullptr);
    nux_generic_refine_span(0, set);
}

// Halves all spans together and tests the halves. One failure sends both halves of the whole set
// deeper, which keeps slots matched across the set even where the other spans already fit.
void nux_generic_refine_span(int depth, NUX_SPAN_SET *set)
{
    if (!set)
        return;
    NUX_SPAN_SET *A = srfrail_set_alloc(set->n), *B = srfrail_set_alloc(set->n);
    bool failed = false;
    for (int i = 0; i < set->n; ++i) {
        void *a = nullptr, *b = nullptr;
        srfrail_send(NUX_SPAN_SPLIT, set, i, &a, &b);
        A->span[i] = static_cast<NUX_GSPAN *>(a);
        B->span[i] = static_cast<NUX_GSPAN *>(b);
        srfrail_send(NUX_SPAN_PREPARE, A, i, nullptr, nullptr);
        srfrail_send(NUX_SPAN_PREPARE, B, i, nullptr, nullptr);
        // After a failure the loop still splits and prepares the remaining slots, because the
        // recursion needs complete sets. At the maximum depth nothing is tested, so the halves are
        // emitted as they are and the recursion ends.
        if (!failed && depth < NUX_SPAN_MAX_DEPTH) {
            if (!srfrail_send(NUX_SPAN_TEST, A, i, nullptr, nullptr) ||
                !srfrail_send(NUX_SPAN_TEST, B, i, nullptr, nullptr))
                failed = true;
        }
    }
    if (failed) {
        // A goes before B so that pieces are emitted in ascending t, the order the blend store
        // relies on.
        nux_generic_refine_span(depth + 1, A);
        nux_generic_refine_span(depth + 1, B);
    } else {
        for (int i = 0; i < set->n; ++i) {
            srfrail_send(NUX_SPAN_EMIT, A, i, nullptr, nullptr);
            srfrail_send(NUX_SPAN_EMIT, B, i, nullptr, nullptr);
        }
    }
    // Freed only after the recursion returns, since deeper spans point into the midpoint data of
    // these.
    for (int i = 0; i < set->n; ++i) {
        srfrail_send(NUX_SPAN_FREE, A, i, nullptr, nullptr);
        srfrail_send(NUX_SPAN_FREE, B, i, nullptr, nullptr);
    }
    srfrail_set_free(A);
    srfrail_set_free(B);
}

// Also ends the life of the spans placed in the set, so callers must not free those themselves.
void nux_generic_cleanup(NUX_SPAN_SET *set)
{
    if (!set)
        return;
    for (int i = 0; i < set->n; ++i)
        srfrail_send(NUX_SPAN_FREE, set, i, nullptr, nullptr);
    srfrail_set_free(set);
}

// Evaluates both rail ends into block and returns a record pointing there. The block needs 26
// doubles and must outlive the record and its splits. Null arguments or a failed evaluation return
// null before anything is allocated.
NUX_RAIL_SPAN *nux_srf_rail_blend_data(double *block, void *rail, void *srf, double tol)
{
    if (!block || !rail || !srf)
        return nullptr;
    double dom[2];
    if (nux_domain(rail, dom) < 0)
        return nullptr;
    double *P0 = block, *P1 = block + 3, *X0 = block + 6, *X1 = block + 9, *Y0 = block + 12, *Y1 = block + 15;
    double *uv0 = block + 18, *uv1 = block + 20, *duv0 = block + 22, *duv1 = block + 24;
    if (!srfrail_eval(rail, srf, dom[0], uv0, duv0, P0, X0, Y0) ||
        !srfrail_eval(rail, srf, dom[1], uv1, duv1, P1, X1, Y1))
        return nullptr;
    NUX_RAIL_SPAN r;
    std::memset(&r, 0, sizeof r);
    r.fn = nux_rail_span_cb;
    r.t0 = dom[0];
    r.t1 = dom[1];
    r.tm = 0.5 * (dom[0] + dom[1]);
    r.P0 = P0, r.P1 = P1, r.X0 = X0, r.X1 = X1, r.Y0 = Y0, r.Y1 = Y1;
    r.uv0 = uv0, r.uv1 = uv1, r.duv0 = duv0, r.duv1 = duv1;
    r.srf = srf;
    r.rail = rail;
    r.tol = tol;
    return srfrail_rail_new(&r);
}

NUX_SURFACE *nux_srf_rail_blend(NUX_SURFACE *srf1, NUX_SURFACE *srf2, void *rail1, void *rail2,
                                int flip1, int flip2, double tol, double param)
{
    double block1[NUX_RAIL_BLOCK], block2[NUX_RAIL_BLOCK];
    NUX_RAIL_SPAN *d = nux_srf_rail_blend_data(block1, rail1, srf1, tol);
    NUX_RAIL_SPAN *a = d ? nux_srf_rail_blend_data(block2, rail2, srf2, tol) : nullptr;
    if (!a) {
        // No set exists yet to free the first record, so it is released by hand when the second
        // one fails.
        if (d) {
            void *p = d;
            nux_dal_mem(&p, (int)sizeof(NUX_RAIL_SPAN));
        }
        return nullptr;
    }
    auto *st = static_cast<srfrail_store *>(nux_al_mem((int)sizeof(srfrail_store)));
    st->cap = 256;
    st->count = 0;
    st->rows = nux_al_dbl(12 * st->cap);
    st->knots = nux_al_dbl(st->cap + 2);
    st->knots[0] = st->knots[1] = 0.5 * (d->t0 + a->t0);
    auto *bl = static_cast<srfrail_blend *>(nux_al_mem((int)sizeof(srfrail_blend)));
    bl->fn = nux_rail_blend_span_cb;
    bl->store = st;
    bl->rail1 = 0;
    bl->rail2 = 1;
    bl->owner = 1;
    bl->flip1 = flip1;
    bl->flip2 = flip2;
    bl->param = param;

    NUX_SPAN_SET *set = nux_bld_generic_span(3);
    nux_set_span(set, 0, d);
    nux_set_span(set, 1, a);
    nux_set_span(set, 2, bl);
    nux_generic_span_span(set);

    NUX_SURFACE *out = nullptr;
    // Four rows are the least a cubic can use. Two emitted pieces give 4 + 3 = 7 rows and 9 knots,
    // hence 7 - 3 = 4 spans counting those of zero length.
    if (st->count >= 4) {
        int err = 0;
        out = nux_srf_array(3, 1, nullptr, 3, st->count - 3, st->knots, 3, 12, st->rows, 3, 0,
                            &err);
    }
    // Frees the rows and knots along with the spans, so it has to follow the surface construction
    // that reads them.
    nux_generic_cleanup(set);
    return out;
}

} // extern "C"
