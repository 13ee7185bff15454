/* Closest point of a curve (a chain of splines) or of one Bezier span to a
 * point q, from a start parameter: a walk along the curve span by span that
 * brackets the minimum of the squared distance inside a span, shrinks the
 * bracket by cubic interpolation, and at knots and joints probes both sides.
 * C-compatible header. */
#ifndef NUX_CLSPCRV_H
#define NUX_CLSPCRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Largest dimension the search holds. */
enum { AS_CLSP_MAX_DIM = 24 };

/* State of one search. state: -1 outside the range, 0 inside a span, 1 at
 * a span's start knot inside a spline, 2 at the start of a spline that is
 * not the first, 3 at the curve's start, 4 at a span's end knot inside a
 * spline, 5 at the end of a spline that is not the last, 6 at the curve's
 * end. Left-end and interior states evaluate from the right, right-end
 * states from the left. */
typedef struct as_clsp_crv_pt {
    double q[AS_CLSP_MAX_DIM];
    double t;
    double d2; /* squared distance at t */
    double g;  /* derivative of d2 in t */
    double t0, t1; /* the current span */
    int state;
    int eval_rc;
    NUX_CNODE *span; /* node starting the span (last of its run) */
    NUX_SPLINE *bs;
    struct NUX_CURVE *crv;
    int dim;
    double start; /* the search's start parameter */
} as_clsp_crv_pt;

/* Closest point of the curve from *t (clamped into the curve's range):
 * 1 with t and dist written; -1 when a span search did not converge or an
 * evaluation failed (t and dist from the last state), -2 for a curve
 * above AS_CLSP_MAX_DIM dimensions or bad arguments (nothing written). */
NUXKERNEL_API int as_clsp_crv_it(const double *q, struct NUX_CURVE *crv, double *t, double *dist);

/* The search inside the current span of a located, evaluated state: 1 the
 * minimum of the span (or its end) is in the record, 0 after 40 refinement
 * passes, -1 a failed evaluation. */
NUXKERNEL_API int as_clsp_span_it(as_clsp_crv_pt *state);

/* Closest point of a one-span spline: t and dist written; 1 found, 0 not
 * converged, -1 failed (nothing written for bad arguments). */
NUXKERNEL_API int as_clsp_Bez(const double *q, NUX_SPLINE *bs, double *t, double *dist);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CLSPCRV_H */
