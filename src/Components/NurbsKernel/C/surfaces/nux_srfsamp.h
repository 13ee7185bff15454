/* Samples of surfaces for least-squares refits: boundary curves, per-span
 * sample counts by arc length, grids of a surface or of its offset with the
 * density limited to about 5000 points, samples along one edge with the
 * normals there, and the interior points of a row of point sets.
 * C-compatible header.
 *
 * Sample output: count points of 3 doubles behind an array of count
 * pointers; the points share one block of 3 * count doubles that starts at
 * the first pointer, and (u, v) pairs and normals are stored the same way.
 * Both allocations come from nux_al_mem; the caller releases the block and
 * the pointer array with nux_dal_mem. */
#ifndef NUX_SRFSAMP_H
#define NUX_SRFSAMP_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Boundary curve k of the surface: 0 at v min (running in u), 1 at u max
 * (in v), 2 at v max (in u), 3 at u min (in v); a new spline, null for k
 * outside 0 to 3. */
NUXKERNEL_API NUX_SPLINE *nux_srf_samp_bnd_crv(NUX_SURFACE *srf, int k);
/* One sample count per span of nonzero length, in order; returns how many
 * were written (counts holds room for bs->n). */
NUXKERNEL_API int nux_srf_samp_span_counts(int *counts, NUX_SPLINE *bs, double density);
/* Densities for u and v from the control polygons of the four boundary
 * curves, limited to a grid of about 5000 points. */
NUXKERNEL_API void nux_srf_samp_densities(NUX_SPLINE *const *crv, double density, double *du,
                                          double *dv);
/* Grid samples; crv the four boundary curves or null (then extracted and
 * deleted again). Interior only leaves out the domain's boundary. Returns 0
 * when every point was written, 1 for bad input, 2 when an evaluation
 * failed (nothing is returned then). */
NUXKERNEL_API int nux_srf_samp_grid(NUX_SURFACE *srf, NUX_SPLINE *const *crv, double density,
                                    int interior, int *count, double ***pts, double ***uv);
/* The same grid on S + f N, f the first coordinate of the scale surface at
 * (u, v); a null scale surface samples S itself. */
NUXKERNEL_API int nux_srf_samp_off_grid(NUX_SURFACE *srf, NUX_SURFACE *scale, double density,
                                        int interior, int *count, double ***pts, double ***uv);
/* Samples along edge k (numbered as the boundary curves), both ends
 * included, with the unit normals (side 1) and (u, v) where asked for. 0,
 * or 1 for bad input and 2 when an evaluation failed. The scaled variant
 * adds f N to each point. */
NUXKERNEL_API int nux_srf_samp_edge(NUX_SURFACE *srf, double density, int k, int *count,
                                    double ***pts, double ***nrm, double ***uv);
NUXKERNEL_API int nux_srf_samp_edge_scaled(NUX_SURFACE *srf, NUX_SURFACE *scale, double density,
                                           int k, int *count, double ***pts, double ***nrm,
                                           double ***uv);
/* Points 1 .. n - 2 of the sets 1 .. nset - 2, in order, as one new array
 * of pointers into the sets (no point is copied). */
NUXKERNEL_API void nux_srf_samp_interior(int nset, const int *npts, double **const *sets,
                                         int *count, double ***out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFSAMP_H */
