/* Numerical integration: one-dimensional Romberg, Romberg over a box in
 * one to five dimensions for scalar and vector integrands, the tolerance
 * tests of summed results, and integrals over a parameter rectangle of a
 * surface taken bispan by bispan so that every piece is smooth.
 *
 * Results: 0 converged, 1 not converged (the last estimate is handed
 * back), 2 aborted through the kernel's abort hook. The work of one
 * integration is bounded: the level stops where the next one would pass
 * about two million integrand calls (level 20 in one dimension, 10 in
 * two), which reports 1 like the caller's maximum level.
 * C-compatible header. */
#ifndef NUX_INTEG_H
#define NUX_INTEG_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Scalar integrand of one variable. */
typedef double (*nux_integ1_fn)(double x, void *data);
/* Scalar integrand at a point of as many doubles as there are dimensions. */
typedef double (*nux_integ_fn_t)(const double *x, void *data);
/* Vector integrand: writes its components into out; non-zero refuses. */
typedef int (*nux_vinteg_fn)(const double *x, void *data, double *out);

/* Romberg integral of f over [a, b]: 0 with the value when two successive
 * extrapolations agree within tol (from level 2 on), 1 with the last
 * extrapolated estimate after level 19. */
NUXKERNEL_API int nux_integ_fn(nux_integ1_fn f, void *data, double a, double b, double tol,
                               double *value);

/* Romberg over the box lo..hi in d dimensions (1 to 5), levels up to
 * maxlev (2 to 20): 0 converged, 1 not, 2 aborted; value and err receive
 * the last extrapolation and its error estimate. -1 for a bad d. */
NUXKERNEL_API int nux_integ_fn3(nux_integ_fn_t f, void *data, const double *lo, const double *hi,
                                int d, double abstol, double reltol, int maxlev, double *value,
                                double *err);

/* The vector form over k dimensions (1 to 5) and n components (n >= 1):
 * 0 when every component converged, 1 not, 2 aborted, -1 bad arguments or
 * a refusing integrand; value and err receive n doubles. */
NUXKERNEL_API int nux_vsum_Romberg3(nux_vinteg_fn f, void *data, const double *lo, const double *hi,
                                    int k, int n, const double *abstol, const double *reltol,
                                    int maxlev, double *value, double *err);

/* 1 when err > abstol and err > |value| reltol. */
NUXKERNEL_API int nux_integ_not_converged(double value, double err, double abstol, double reltol);
/* 1 when some component fails both tolerances. */
NUXKERNEL_API int nux_vinteg_bad_tol(const double *value, const double *err, const double *abstol,
                                     const double *reltol, int n);

/* Surface rectangle rect = (umin, vmin, umax, vmax), bispan by bispan. The
 * integrand sees the surface's current bispan set to the one it is in.
 * 0 done, 1 a bispan did not converge (the totals include its estimate),
 * 2 aborted (partial totals). */
NUXKERNEL_API int nux_intgr_srf_rect(NUX_SURFACE *srf, const double *rect, nux_integ_fn_t f,
                                     void *data, double abstol, double reltol, double *value,
                                     double *err);
NUXKERNEL_API int nux_intgr_srf(NUX_SURFACE *srf, nux_integ_fn_t f, void *data, double abstol,
                                double *value);
NUXKERNEL_API int nux_vintgr_srf_rect(NUX_SURFACE *srf, const double *rect, nux_vinteg_fn f,
                                      void *data, const double *abstol, const double *reltol,
                                      double *sum, double *err, int n);
NUXKERNEL_API int nux_vintgr_srf(NUX_SURFACE *srf, nux_vinteg_fn f, void *data,
                                 const double *abstol, const double *reltol, double *sum,
                                 double *err, int n);

#ifdef __cplusplus
}
#endif

#endif /* NUX_INTEG_H */
