/* Nearest points with start guesses: the cubic Bezier toolkit of the curve
 * fitter, the guessed local search on curves and trimming edges with its
 * global fall-back, and the surface search with seam and singular-edge
 * handling. No function here calls the error hook: failures are
 * negative results. C-compatible header. */
#ifndef NUX_RMA_H
#define NUX_RMA_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Cubic Bezier segments (B0..B3, n doubles each, t in [0, 1]) ---- */
/* Point and/or first derivative at t; either output may be null. */
NUXKERNEL_API void rma_ev_bez3(int n, const double *B0, const double *B1, const double *B2,
                               const double *B3, double t, double *P, double *D);
/* Nearest point of P on the segment within [t0, t1] from the guess *t.
 * dtol < 0: no distance test. -1 bad interval, dimension or guess (t not
 * written); -2 zero derivative with no better middle; 0 converged; 1 within
 * dtol or iterations out; 2 the bracketed minimiser ran out. */
NUXKERNEL_API int rma_clspt_bez3_it(int n, const double *B0, const double *B1, const double *B2,
                                    const double *B3, double t0, double t1, const double *P,
                                    double dtol, double ptol, int maxit, double *t);
/* Inner control points from end points and end tangent directions: 0
 * built, 1 degenerate chord (B1 = P0, B2 = P3), -1 n not positive. */
NUXKERNEL_API int rma_cr_bez3_from_end_cond(int n, const double *P0, const double *T0,
                                            const double *P3, const double *T3, double *B1,
                                            double *B2);
/* The same, pulled through the neighbourhood of M: 0 built, -1 degenerate
 * chord or failed search, -2 n not positive. */
NUXKERNEL_API int rma_cr_bez3_fit(int n, const double *P0, const double *T0, const double *P3,
                                  const double *T3, const double *M, double *B1, double *B2);

/* ---- Curves ---- */
/* Parameter of the point of a spline, curve or trimming edge nearest P.
 * maxit 0: no guess (*t not read); otherwise *t is the guess and maxit the
 * iteration limit (at least 5). A trimming edge answers in its own (pedge)
 * parameter. 0 found; -1 null object or an edge without 3D curve; -2/-5
 * spline, -3/-6 curve or edge, -4/-6 other class: nothing found with /
 * without a guess. */
NUXKERNEL_API int rma_clspt_crv(void *obj, const double *P, int maxit, double *t);
/* The guessed local search of rma_clspt_crv alone, on a spline or a curve:
 * no global fall-back and no seam adjustment, so its work does not grow
 * with the number of spans (on a spline it walks the knots from the
 * cursor). 0 found (*t the answer); 1 nothing bracketed, negative a failed
 * evaluation or a bad object (*t not written). maxit as rma_clspt_crv's. */
NUXKERNEL_API int rma_clspt_crv_local(void *obj, const double *P, int maxit, double *t);

/* ---- Surfaces ---- */
struct rma_clspt_srf_ctx;
/* Local search from uv (nowrap nonzero: never across a seam) and global
 * search (uv not read); nonzero on success, uv the answer. */
typedef int (*rma_clspt_srf_local_fn)(struct rma_clspt_srf_ctx *ctx, const double *P, double *uv,
                                      int nowrap);
typedef int (*rma_clspt_srf_global_fn)(struct rma_clspt_srf_ctx *ctx, const double *P,
                                       double *uv);
typedef struct rma_clspt_srf_ctx {
    rma_clspt_srf_local_fn local_fn;
    rma_clspt_srf_global_fn global_fn;
    NUX_SURFACE *srf;
} rma_clspt_srf_ctx;

/* (u, v) of the surface point nearest the 3D point P; guess >= 1: uv holds
 * a start guess. -1 failed, 0 found, 1-4 found on the singular umin, vmax,
 * umax or vmin edge. The surface is only read (and its cursor moved). */
NUXKERNEL_API int rma_clspt_srf(NUX_SURFACE *srf, const double *P, int guess, double *uv);
NUXKERNEL_API int rma_clspt_srf_guts(rma_clspt_srf_ctx *ctx, const double *P, int guess,
                                     double *uv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RMA_H */
