/* Closest point of a 3D surface to a point Q inside a parameter box: the
 * closest-point sample, the search along a parameter-space ray, and the
 * Newton / steepest-descent / axis iteration with its grid start.
 *
 * Boxes are (umin, vmin, umax, vmax), the layout of nux_domain.
 * C-compatible header. */
#ifndef NUX_CLSPSRF_H
#define NUX_CLSPSRF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One evaluation of the surface against Q: point, partials, unit normal,
 * the gradient of the squared distance in (u, v) and the squared distance.
 * Fifteen doubles, copied whole. */
typedef struct as_clsp_srf_pt {
    double pt[3];
    double su[3];
    double sv[3];
    double nrm[3];
    double grad[2];
    double d2;
} as_clsp_srf_pt;

/* Evaluates the sample at (u, v); the evaluator's status, negative on
 * failure (the sample is then not filled). */
NUXKERNEL_API int as_clsp_eval_1(double u, double v, const double *Q, NUX_SURFACE *srf,
                                 as_clsp_srf_pt *sample);

/* Minimum of the squared distance along the ray (u, v) + t dir, t >= 0,
 * within box; step is the first trial step in ray units and sample holds
 * the evaluation at (u, v). A component of dir below machsqrt is set to 0
 * in the caller's array. 3 the surface passes through Q, 2 stopped at the
 * box side, 1 converged; -1 ascending direction, no progress or a failed
 * evaluation while bracketing; -2 a failed evaluation while refining.
 * u, v and sample always describe the same point. */
NUXKERNEL_API int as_clsp_pspace_ray(double *u, double *v, double *dir, const double *Q,
                                     NUX_SURFACE *srf, const double *box, double step,
                                     as_clsp_srf_pt *sample);

/* Iteration from (u, v) towards the nearest point in box: 1 converged with
 * dist, 0 after 40 steps (u, v the last iterate, dist not written), -1 the
 * first evaluation failed or the surface is not 3D. nsteps < 0 sizes the
 * first ray steps from the knot spans, otherwise from box / (nsteps + 1). */
NUXKERNEL_API int as_clsp_bisp_it(NUX_SURFACE *srf, const double *box, const double *Q, double *u,
                                  double *v, int nsteps, double *dist);

/* Grid of (nu + 2) x (nv + 2) samples over box, then the iteration from the
 * best one: -1 a grid evaluation failed, 1 a sample within machsqrt of Q,
 * else the iteration's result (dist keeps the grid's distance on 0). */
NUXKERNEL_API int as_clsp_bisp(NUX_SURFACE *srf, const double *box, const double *Q, int nu,
                               int nv, double *u, double *v, double *dist);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CLSPSRF_H */
