/* Adaptive bicubic approximation of a surface known through functions (its
 * point, its first partials and its twist at any (u, v)): a grid of u and
 * v lines is sampled, interpolated exactly and refined line by line where
 * the interpolant misses check points between the lines. The bicubic
 * grid interpolation and its list helpers are usable on their own.
 * C-compatible header. */
#ifndef NUX_SRFADAPT_H
#define NUX_SRFADAPT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CP_LIST;
struct NUX_CPOINT;

/* Sampling function: 3 doubles into out; nonzero is a failure (read only
 * from the twist function). */
typedef int (*nux_srf_fn)(double u, double v, void *data, double *out);

/* Cubic through count points (chain), with optional end derivatives D0 /
 * D1 (a natural end without); knots from the chain of 1D values (count of
 * them) or uniform integers. *bs null: a new spline. 0, or the solver's
 * nonzero status (the spline stays). */
NUXKERNEL_API int nux_bs_cub_intp_kn(NUX_SPLINE **bs, struct NUX_CPOINT *knots, int count,
                                     struct NUX_CPOINT *points, const double *D0, const double *D1,
                                     int dim, int *status);
/* Bicubic through the grid whose first point is rows (points linked along
 * u by unext, rows by vnext), with the u-partials at the start and end of
 * every row, the v-partials at the start and end of every column, the
 * four corner twists and the knot chains (one value per column / row). */
NUXKERNEL_API NUX_SURFACE *nux_srf_bcub_intp_kn(NUX_SRFPT *rows, struct NUX_CPOINT *Ru0,
                                                struct NUX_CPOINT *Ru1, struct NUX_CPOINT *Cv0,
                                                struct NUX_CPOINT *Cv1, const double *T00,
                                                const double *T10, const double *T01,
                                                const double *T11, struct NUX_CPOINT *uknots,
                                                struct NUX_CPOINT *vknots, int dim, int *status);
/* Up to count points along unext from chain into list (a new list of count
 * entries when null). */
NUXKERNEL_API struct NUX_CP_LIST *nux_cpt_spt_row(NUX_SRFPT *chain, struct NUX_CP_LIST *list,
                                                  int count, int dim);
/* The control point at the current node of each spline of the ring (up to
 * count, following next) into list (a new one of the first's dim when
 * null). */
NUXKERNEL_API struct NUX_CP_LIST *nux_cpt_bsl_col(NUX_SPLINE *ring, struct NUX_CP_LIST *list,
                                                  int count);
/* The spline's control points into the surface nodes from node along
 * vnext. */
NUXKERNEL_API void nux_snd_bs(NUX_SPLINE *bs, NUX_SNODE *node);

/* The adaptive approximation from initial knot lists (1D, ascending, at
 * least two each) within tol, with at most maxit refinements; *iters the
 * interpolations made; *status 0 or the twist function's or a solver's
 * nonzero status (null then). */
NUXKERNEL_API NUX_SURFACE *nux_srf_proc(nux_srf_fn P, nux_srf_fn Pu, nux_srf_fn Pv, nux_srf_fn Puv,
                                        struct NUX_CP_LIST *uknots, struct NUX_CP_LIST *vknots,
                                        void *data, double tol, int maxit, int *iters,
                                        int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFADAPT_H */
