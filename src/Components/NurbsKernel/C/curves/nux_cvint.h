/* Internal helpers of the curve constructions (lines, circles, conics,
 * cubic fits, arc length): node stepping, span walks and evaluation at a
 * parameter. Not part of the exported interface. */
#ifndef NUX_CVINT_H
#define NUX_CVINT_H

#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_types.h"

namespace nuxcv {

/* Allocator over the kernel's memory hooks: the scratch arrays of these
 * routines are allocated where every other block of the kernel is. A size
 * beyond int reaches the hook as -1, which it refuses. */
template <class T> struct HookAlloc {
    using value_type = T;
    HookAlloc() noexcept = default;
    template <class U> HookAlloc(const HookAlloc<U> &) noexcept {}
    static int bytes(std::size_t n) noexcept
    {
        return n > (std::size_t)INT_MAX / sizeof(T) ? -1 : (int)(n * sizeof(T));
    }
    T *allocate(std::size_t n) { return static_cast<T *>(nux_al_mem(bytes(n))); }
    void deallocate(T *p, std::size_t n) noexcept
    {
        void *q = p;
        nux_dal_mem(&q, bytes(n));
    }
    template <class U> bool operator==(const HookAlloc<U> &) const noexcept { return true; }
    template <class U> bool operator!=(const HookAlloc<U> &) const noexcept { return false; }
};

template <class T> using vec = std::vector<T, HookAlloc<T>>;

using nuxsp::step;

inline double t0_of(const NUX_SPLINE *bs)
{
    return *bs->node0->t;
}

inline double t1_of(const NUX_SPLINE *bs)
{
    return *bs->noden->t;
}

/* True when nd starts a non-empty knot interval of bs. */
inline bool is_span(const NUX_SPLINE *bs, const NUX_CNODE *nd)
{
    return nd && nd->t && nd->next && nd->next->t && nd->t != nd->next->t &&
           *nd->t < *nd->next->t && nd != bs->noden;
}

/* First span node from node0 (the last node of node0's run). */
inline NUX_CNODE *first_span(const NUX_SPLINE *bs)
{
    NUX_CNODE *nd = bs->node0;
    while (nd && nd != bs->noden && nd->next && nd->next->t == nd->t)
        nd = nd->next;
    return nd == bs->noden ? nullptr : nd;
}

/* Span node of the next non-empty span after the span node nd, or null. */
inline NUX_CNODE *next_span(const NUX_SPLINE *bs, NUX_CNODE *nd)
{
    if (!nd || nd == bs->noden)
        return nullptr;
    nd = nd->next;
    while (nd && nd != bs->noden && nd->next && nd->next->t == nd->t)
        nd = nd->next;
    return (nd && nd != bs->noden) ? nd : nullptr;
}

/* Span node of the previous non-empty span, or null at the first. */
inline NUX_CNODE *prev_span(const NUX_SPLINE *bs, NUX_CNODE *nd)
{
    if (!nd)
        return nullptr;
    NUX_CNODE *p = nd;
    do {
        if (p == bs->node0)
            return nullptr;
        p = p->prev;
    } while (p && p->t == nd->t);
    return p;
}

/* Span node of the last non-empty span. */
inline NUX_CNODE *last_span(const NUX_SPLINE *bs)
{
    NUX_CNODE *nd = bs->noden ? bs->noden->prev : nullptr;
    while (nd && nd != bs->node0 && nd->t == bs->noden->t)
        nd = nd->prev;
    return nd;
}

/* Point (and derivatives up to K) of bs at t; moves the cursor. */
inline int eval_at(NUX_SPLINE *bs, double t, int K, double **out)
{
    nux_find_cnode(t, bs);
    return nux_eval_span_n(t, K, bs, out);
}

inline double dist(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

inline double dist2(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

/* 3-vector copy of a dim-vector (z = 0 in 2D). */
inline void to3(const double *P, int dim, double *Q)
{
    Q[0] = P[0];
    Q[1] = dim > 1 ? P[1] : 0.0;
    Q[2] = dim > 2 ? P[2] : 0.0;
}

inline double dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross3(const double *a, const double *b, double *c)
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    c[0] = x;
    c[1] = y;
    c[2] = z;
}

/* Normalises v in place; false (v untouched) when its length does not
 * exceed eps. */
inline bool unit_n(double *v, int n, double eps)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    s = std::sqrt(s);
    if (!(s > eps) || !std::isfinite(s))
        return false;
    for (int i = 0; i < n; ++i)
        v[i] /= s;
    return true;
}

} // namespace nuxcv

#endif /* NUX_CVINT_H */
