/* Generic span refinement and rail blends: a set of span objects, each
 * answering requests through its own callback, halved in lockstep until
 * every span passes its test; the rail blend runs a bicubic surface between
 * two parameter-space rails on two surfaces, one Bezier segment per final
 * interval. C-compatible header. */
#ifndef NUX_SRFRAIL_H
#define NUX_SRFRAIL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Requests a span answers. */
enum {
    NUX_SPAN_EMIT = 0,    /* the set is final: contribute the output; 1 */
    NUX_SPAN_PREPARE = 1, /* compute the mid-parameter data; 1 */
    NUX_SPAN_TEST = 2,    /* nonzero when accurate enough */
    NUX_SPAN_FREE = 3,    /* release the span; 1 */
    NUX_SPAN_SPLIT = 4    /* the two halves into the out pointers; 1 */
};

/* Deepest level at which spans are still tested: a set ends in at most
 * 2^(NUX_SPAN_MAX_DEPTH + 1) intervals per starting span. */
#define NUX_SPAN_MAX_DEPTH 8

struct nux_span_set;
typedef int (*nux_span_fn)(int request, struct nux_span_set *set, int index, void **first,
                           void **second);

/* Every span record starts with its callback. */
typedef struct nux_gspan {
    nux_span_fn fn;
} NUX_GSPAN;

/* Span set: the count and the spans (stored in the same block). */
typedef struct nux_span_set {
    int n;
    NUX_GSPAN **span;
} NUX_SPAN_SET;

NUXKERNEL_API NUX_SPAN_SET *nux_bld_generic_span(int n);
/* 0 stored; 1 for an index outside 0..n-1 or a null set (nothing stored). */
NUXKERNEL_API int nux_set_span(NUX_SPAN_SET *set, int index, void *span);
NUXKERNEL_API void nux_generic_span_span(NUX_SPAN_SET *set);
NUXKERNEL_API void nux_generic_refine_span(int depth, NUX_SPAN_SET *set);
NUXKERNEL_API void nux_generic_cleanup(NUX_SPAN_SET *set);

/* Rail span over [t0, t1] of a parameter-space rail on a surface. Its end
 * data are pointers: into the caller's block for the first span, into the
 * parent's middle values after a split (the driver frees halves before
 * their parents). For (u, v), (u', v') at t the 3D tangent is
 * X = u' Su + v' Sv and the cross direction Y = v' Su - u' Sv. */
typedef struct nux_rail_span {
    nux_span_fn fn;
    double t0, tm, t1;
    const double *P0, *P1; /* 3D points */
    const double *X0, *X1; /* 3D tangents */
    const double *Y0, *Y1; /* cross directions */
    const double *uv0, *uv1;
    const double *duv0, *duv1;
    void *srf;
    void *rail;
    double tol;
    int ok; /* the middle values could be evaluated */
    double uvm[2], duvm[2], Pm[3], Xm[3], Ym[3];
} NUX_RAIL_SPAN;

/* Doubles of a rail's start data block: P(t0), P(t1), X(t0), X(t1),
 * Y(t0), Y(t1) (3 each), uv(t0), uv(t1), uv'(t0), uv'(t1) (2 each). */
#define NUX_RAIL_BLOCK 26

/* Fills block (NUX_RAIL_BLOCK doubles) with the rail's data at the ends
 * of its domain and answers a rail span pointing into it; null when the
 * rail or surface cannot be evaluated. Freed by the free request. */
NUXKERNEL_API NUX_RAIL_SPAN *nux_srf_rail_blend_data(double *block, void *rail, void *srf, double tol);

/* The span callbacks of a rail and of the blend between two rails (the
 * blend's spans emit rows of four cubic Bezier points from the first rail
 * to the second). Both answer 1, but the rail's test answers whether the
 * Hermite midpoint of its end data lies within its tolerance of the
 * middle point, and an unknown request 0. */
NUXKERNEL_API int nux_rail_span_cb(int request, NUX_SPAN_SET *set, int index, void **first, void **second);
NUXKERNEL_API int nux_rail_blend_span_cb(int request, NUX_SPAN_SET *set, int index, void **first,
                                         void **second);

/* The blend between two rails (2D curves in the parameters of srf1 and
 * srf2): one Bezier segment along the rails per final interval; null when
 * it cannot be built. */
NUXKERNEL_API NUX_SURFACE *nux_srf_rail_blend(NUX_SURFACE *srf1, NUX_SURFACE *srf2, void *rail1,
                                              void *rail2, int flip1, int flip2, double tol,
                                              double param);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFRAIL_H */
