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

/* End data of a rail at one parameter: t, (u, v), (u', v'), the surface
 * point P, the 3D tangent X = u' Su + v' Sv and the cross direction
 * Y = v' Su - u' Sv. */
typedef struct nux_rail_pt {
    double t;
    double uv[2];
    double duv[2];
    double P[3];
    double X[3];
    double Y[3];
} NUX_RAIL_PT;

/* Rail span over [t0, t1] of a parameter-space rail on a surface. */
typedef struct nux_rail_span {
    nux_span_fn fn;
    void *rail;
    void *srf;
    double tol;
    int ok;         /* the end and mid data could be evaluated */
    NUX_RAIL_PT p0; /* start */
    NUX_RAIL_PT p1; /* end */
    NUX_RAIL_PT pm; /* middle, after the prepare request */
} NUX_RAIL_SPAN;

/* A rail span over the rail's whole domain; null when the rail or surface
 * cannot be evaluated. Freed by the free request. */
NUXKERNEL_API NUX_RAIL_SPAN *nux_srf_rail_blend_data(void *rail, void *srf, double tol);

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
