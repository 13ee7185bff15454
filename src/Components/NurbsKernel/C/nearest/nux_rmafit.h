/* The curve fitter: a curve known only through an evaluator (point and
 * unit tangent at a parameter) becomes a C1 cubic B-spline within a
 * tolerance, by cubic Bezier segments halved where a sample fails. Several
 * components sharing one parameterisation are fitted at once: points and
 * tangents are the concatenation of the components' coordinates, every
 * parameter an array of one value per component. C-compatible header. */
#ifndef NUX_RMAFIT_H
#define NUX_RMAFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct rma_fitter_ctx;

/* Sample evaluator: ts arrives as the middle of the neighbours' parameters
 * (the evaluator may move it); Ps and Ts get the sample's point and unit
 * tangent. Negative aborts the fit. */
typedef int (*rma_fitter_eval_fn)(struct rma_fitter_ctx *ctx, int depth, int max_depth, void *data,
                                  int n, const int *dims, const double *tl, const double *Pl,
                                  const double *Tl, const double *tr, const double *Pr,
                                  const double *Tr, double *ts, double *Ps, double *Ts);
/* Tolerance test of a sample point against the segment's point: nonzero
 * when out of tolerance. */
typedef int (*rma_fitter_test_fn)(struct rma_fitter_ctx *ctx, int depth, int max_depth, void *data,
                                  int n, const int *dims, const double *Ps, const double *Pb);

/* Callers may extend the record after the two slots. */
typedef struct rma_fitter_ctx {
    rma_fitter_eval_fn evaluate;
    rma_fitter_test_fn test;
} rma_fitter_ctx;

/* The same callbacks without the context. */
typedef int (*rma_fitter_plain_eval_fn)(int depth, int max_depth, void *data, int n, const int *dims,
                                        const double *tl, const double *Pl, const double *Tl,
                                        const double *tr, const double *Pr, const double *Tr,
                                        double *ts, double *Ps, double *Ts);
typedef int (*rma_fitter_plain_test_fn)(int depth, int max_depth, void *data, int n, const int *dims,
                                        const double *Ps, const double *Pb);

/* State of one top-level fit: the accepted segments so far. */
typedef struct rma_fitter_state {
    int mode;     /* 1: intersection mode (3D curve and two 2D images) */
    int total;    /* sum of the components' dimensions */
    int count;    /* stored points */
    int capacity; /* points the arrays hold */
    double *pts;  /* count * total doubles */
    double *knots;
    int nknots;
} rma_fitter_state;

/* Clears the segment count and capacity (the arrays are not owned yet). 0. */
NUXKERNEL_API int rma_fitter_record_init(rma_fitter_state *state);

/* Fits n components (dims) between t0 and t1 through the middle tm, with
 * points P and unit tangents T there; lo and hi (may be null) bound the
 * inner control points. depth 0 for an ordinary fit, -3 for the
 * intersection mode (n 3, dims 3, 2, 2). out receives n splines, owned by
 * the caller. 0 within tolerance; 1-10 some segment stayed out (splines
 * still built; 1 a half failed, 1-7 the sample that failed, 8/9 no cubic
 * segment, 10 the evaluator failed); -1 aborted or nothing stored (out
 * null). */
NUXKERNEL_API int rma_fitter(rma_fitter_plain_test_fn test, rma_fitter_plain_eval_fn evaluate,
                             void *data, int n, const int *dims, const double *lo,
                             const double *hi, const double *t0, const double *P0,
                             const double *T0, const double *tm, const double *Pm,
                             const double *Tm, const double *t1, const double *P1,
                             const double *T1, int max_depth, int depth, NUX_SPLINE **out);
/* The recursive worker over a context record; at depth 0 or -3 it owns
 * state for the whole fit and builds the splines. */
NUXKERNEL_API int rma_fitter_guts(rma_fitter_ctx *ctx, void *data, int n, const int *dims,
                                  const double *lo, const double *hi, const double *t0,
                                  const double *P0, const double *T0, const double *tm,
                                  const double *Pm, const double *Tm, const double *t1,
                                  const double *P1, const double *T1, int max_depth, int depth,
                                  NUX_SPLINE **out, rma_fitter_state *state);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RMAFIT_H */
