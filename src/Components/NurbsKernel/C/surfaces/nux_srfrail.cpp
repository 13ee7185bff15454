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

void srfrail_set_free(NUX_SPAN_SET *set)
{
    void *p = set;
    nux_dal_mem(&p, (int)sizeof(NUX_SPAN_SET) + set->n * (int)sizeof(NUX_GSPAN *));
}

int srfrail_send(int request, NUX_SPAN_SET *set, int i, void **a, void **b)
{
    NUX_GSPAN *s = set->span[i];
    if (!s || !s->fn)
        return 0;
    return s->fn(request, set, i, a, b);
}

// ---- Rail spans ----

// Rail data at t: rail point and derivative, surface point and partials.
int srfrail_eval(NUX_RAIL_SPAN *r, double t, NUX_RAIL_PT *p)
{
    double uv[3] = {0, 0, 0}, duv[3] = {0, 0, 0};
    p->t = t;
    if (nux_eval1_1(t, r->rail, uv, duv) < 0)
        return 0;
    double S[4] = {0, 0, 0, 0}, Su[4] = {0, 0, 0, 0}, Sv[4] = {0, 0, 0, 0};
    if (nux_eval2_1(uv[0], uv[1], r->srf, S, Su, Sv) < 0)
        return 0;
    p->uv[0] = uv[0];
    p->uv[1] = uv[1];
    p->duv[0] = duv[0];
    p->duv[1] = duv[1];
    for (int k = 0; k < 3; ++k) {
        p->P[k] = S[k];
        p->X[k] = duv[0] * Su[k] + duv[1] * Sv[k];
        p->Y[k] = duv[1] * Su[k] - duv[0] * Sv[k];
    }
    return 1;
}

NUX_RAIL_SPAN *srfrail_rail_new(const NUX_RAIL_SPAN *from)
{
    auto *r = static_cast<NUX_RAIL_SPAN *>(nux_al_mem((int)sizeof(NUX_RAIL_SPAN)));
    std::memcpy(r, from, sizeof(NUX_RAIL_SPAN));
    return r;
}

int srfrail_rail_cb(int request, NUX_SPAN_SET *set, int index, void **first, void **second)
{
    auto *r = reinterpret_cast<NUX_RAIL_SPAN *>(set->span[index]);
    switch (request) {
    case NUX_SPAN_EMIT:
        return 1;
    case NUX_SPAN_PREPARE:
        if (r->ok)
            r->ok = srfrail_eval(r, 0.5 * (r->p0.t + r->p1.t), &r->pm);
        return 1;
    case NUX_SPAN_TEST: {
        if (!r->ok)
            return 1; // nothing to refine against; splitting would not help
        // Midpoint of the cubic Hermite segment through the end data.
        const double h = r->p1.t - r->p0.t;
        double H[3];
        for (int k = 0; k < 3; ++k)
            H[k] = 0.5 * (r->p0.P[k] + r->p1.P[k]) + (h / 8.0) * (r->p0.X[k] - r->p1.X[k]);
        return nux_v_dist(H, r->pm.P, 3) <= r->tol ? 1 : 0;
    }
    case NUX_SPAN_FREE: {
        void *p = r;
        nux_dal_mem(&p, (int)sizeof(NUX_RAIL_SPAN));
        set->span[index] = nullptr;
        return 1;
    }
    case NUX_SPAN_SPLIT: {
        NUX_RAIL_SPAN *a = srfrail_rail_new(r), *b = srfrail_rail_new(r);
        a->p1 = r->pm;
        b->p0 = r->pm;
        *first = a;
        *second = b;
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Blend spans ----

struct srfrail_store {
    double *rows;  // 12 doubles a row
    double *knots; // two leading knots, then one a row
    int count;
    int cap;
};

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
    if (st->cap - st->count < 4)
        srfrail_store_grow(st);
    double *r = st->rows + 12 * st->count;
    for (int k = 0; k < 3; ++k) {
        r[k] = a[k];
        r[3 + k] = b[k];
        r[6 + k] = c[k];
        r[9 + k] = d[k];
    }
    st->knots[st->count + 2] = knot;
    ++st->count;
}

// |Y| at both ends, a vanishing one replaced by the other, both by 1.
void srfrail_ylen(const NUX_RAIL_SPAN *s, double *l0, double *l1)
{
    *l0 = nux_v_len(s->p0.Y, 3);
    *l1 = nux_v_len(s->p1.Y, 3);
    const bool z0 = *l0 < NUX_tol_dist, z1 = *l1 < NUX_tol_dist;
    if (z0 && z1)
        *l0 = *l1 = 1.0;
    else if (z0)
        *l0 = *l1;
    else if (z1)
        *l1 = *l0;
}

void srfrail_emit(srfrail_blend *bl, const NUX_RAIL_SPAN *D, const NUX_RAIL_SPAN *A)
{
    srfrail_store *st = bl->store;
    const double r0 = nux_v_dist(D->p0.P, A->p0.P, 3);
    const double r1 = nux_v_dist(D->p1.P, A->p1.P, 3);
    const double h = 0.5 * ((D->p1.t - D->p0.t) + (A->p1.t - A->p0.t));
    const double s = bl->flip1 ? -1.0 : 1.0, s2 = bl->flip2 ? -1.0 : 1.0;
    double yd0, yd1, ya0, ya1;
    srfrail_ylen(D, &yd0, &yd1);
    srfrail_ylen(A, &ya0, &ya1);
    const double o0 = s * r0 / (3 * yd0), o1 = s * r1 / (3 * yd1);
    const double l0 = -s2 * r0 / (3 * ya0), l1 = -s2 * r1 / (3 * ya1);
    double a[3], b[3], c[3], d[3];
    if (st->count == 0) {
        nux_V_ApbB(D->p0.P, o0, D->p0.Y, b, 3);
        nux_V_ApbB(A->p0.P, l0, A->p0.Y, c, 3);
        srfrail_row(st, D->p0.P, b, c, A->p0.P, 0.5 * (D->p0.t + A->p0.t));
    }
    const double k1 = 0.5 * (D->p1.t + A->p1.t);
    const double g = h / 3.0;
    for (int k = 0; k < 3; ++k) {
        a[k] = D->p0.P[k] + g * D->p0.X[k];
        b[k] = D->p0.P[k] + o0 * D->p0.Y[k] + g * D->p0.X[k];
        c[k] = A->p0.P[k] + l0 * A->p0.Y[k] + g * A->p0.X[k];
        d[k] = A->p0.P[k] + g * A->p0.X[k];
    }
    srfrail_row(st, a, b, c, d, k1);
    for (int k = 0; k < 3; ++k) {
        a[k] = D->p1.P[k] - g * D->p1.X[k];
        b[k] = D->p1.P[k] + o1 * D->p1.Y[k] - g * D->p1.X[k];
        c[k] = A->p1.P[k] + l1 * A->p1.Y[k] - g * A->p1.X[k];
        d[k] = A->p1.P[k] - g * A->p1.X[k];
    }
    srfrail_row(st, a, b, c, d, k1);
    nux_V_ApbB(D->p1.P, o1, D->p1.Y, b, 3);
    nux_V_ApbB(A->p1.P, l1, A->p1.Y, c, 3);
    srfrail_row(st, D->p1.P, b, c, A->p1.P, k1);
}

int srfrail_blend_cb(int request, NUX_SPAN_SET *set, int index, void **first, void **second)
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

} // namespace

extern "C" {

NUX_SPAN_SET *nux_bld_generic_span(int n) { return srfrail_set_alloc(n); }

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
    for (int i = 0; i < set->n; ++i)
        srfrail_send(NUX_SPAN_PREPARE, set, i, nullptr, nullptr);
    nux_generic_refine_span(0, set);
}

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
        if (!failed && depth < NUX_SPAN_MAX_DEPTH) {
            if (!srfrail_send(NUX_SPAN_TEST, A, i, nullptr, nullptr) ||
                !srfrail_send(NUX_SPAN_TEST, B, i, nullptr, nullptr))
                failed = true;
        }
    }
    if (failed) {
        nux_generic_refine_span(depth + 1, A);
        nux_generic_refine_span(depth + 1, B);
    } else {
        for (int i = 0; i < set->n; ++i) {
            srfrail_send(NUX_SPAN_EMIT, A, i, nullptr, nullptr);
            srfrail_send(NUX_SPAN_EMIT, B, i, nullptr, nullptr);
        }
    }
    for (int i = 0; i < set->n; ++i) {
        srfrail_send(NUX_SPAN_FREE, A, i, nullptr, nullptr);
        srfrail_send(NUX_SPAN_FREE, B, i, nullptr, nullptr);
    }
    srfrail_set_free(A);
    srfrail_set_free(B);
}

void nux_generic_cleanup(NUX_SPAN_SET *set)
{
    if (!set)
        return;
    for (int i = 0; i < set->n; ++i)
        srfrail_send(NUX_SPAN_FREE, set, i, nullptr, nullptr);
    srfrail_set_free(set);
}

NUX_RAIL_SPAN *nux_srf_rail_blend_data(void *rail, void *srf, double tol)
{
    if (!rail || !srf)
        return nullptr;
    double dom[2];
    if (nux_domain(rail, dom) < 0)
        return nullptr;
    NUX_RAIL_SPAN r;
    std::memset(&r, 0, sizeof r);
    r.fn = srfrail_rail_cb;
    r.rail = rail;
    r.srf = srf;
    r.tol = tol;
    if (!srfrail_eval(&r, dom[0], &r.p0) || !srfrail_eval(&r, dom[1], &r.p1))
        return nullptr;
    r.ok = 1;
    return srfrail_rail_new(&r);
}

NUX_SURFACE *nux_srf_rail_blend(NUX_SURFACE *srf1, NUX_SURFACE *srf2, void *rail1, void *rail2,
                                int flip1, int flip2, double tol, double param)
{
    NUX_RAIL_SPAN *d = nux_srf_rail_blend_data(rail1, srf1, tol);
    NUX_RAIL_SPAN *a = d ? nux_srf_rail_blend_data(rail2, srf2, tol) : nullptr;
    if (!a) {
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
    st->knots[0] = st->knots[1] = 0.5 * (d->p0.t + a->p0.t);
    auto *bl = static_cast<srfrail_blend *>(nux_al_mem((int)sizeof(srfrail_blend)));
    bl->fn = srfrail_blend_cb;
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
    if (st->count >= 4) {
        int err = 0;
        out = nux_srf_array(3, 1, nullptr, 3, st->count - 3, st->knots, 3, 12, st->rows, 3, 0,
                            &err);
    }
    nux_generic_cleanup(set);
    return out;
}

} // extern "C"
