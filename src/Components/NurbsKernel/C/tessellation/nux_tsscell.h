/* Cell subdivision of the tessellator: cutting polygons along isolines of
 * direction d (0: u = x, 1: v = x) by bisection of isoparameter index
 * ranges, then cutting each grid cell until the subdivision criteria hold;
 * boundary edges refined along their trimming curves. C-compatible header. */
#ifndef NUX_TSSCELL_H
#define NUX_TSSCELL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A cutting value inside [u0, u1] and one inside [v0, v1]: the first of
 * 0.5, 0.45, 0.55, 0.475, 0.525 of the range whose line neither grazes a
 * vertex of the polygon, nor touches its boundary without crossing it, nor
 * passes beside a turn of the face's trimming curves (see
 * nux_tss_turns_begin); the middle when none does. */
NUXKERNEL_API void nux_tss_split_values(const NUX_TSS_POLY *poly, double u0, double u1, double v0, double v1,
                                        double *su, double *sv);

/* The values of u (d 0) and v (d 1) where the trimming curves of the face
 * being cut turn back along that direction, for the split values on this
 * thread until the matching end (the arrays stay the caller's): a line
 * there touches the boundary between vertices without crossing it. The
 * previous values, for the end. */
NUXKERNEL_API const void *nux_tss_turns_begin(const double *u, int nu, const double *v, int nv);
NUXKERNEL_API void nux_tss_turns_end(const void *prev);

/* Subdivides poly over [i0, i1] x [j0, j1] of the isoparameters u and v
 * (grid: their surface points, or null). 0; 1 when a cut leaves nothing
 * or a cell too small to be cut comes back over and over uncut.
 * check_int_bnd 1 first cuts cells round the face's holes. */
NUXKERNEL_API int nux_tss_cell_subdivide(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                                         NUX_TSS_POLY *poly, int check_int_bnd, const double *u, int i0, int i1,
                                         const double *v, int j0, int j1, double ***grid,
                                         nux_tss_point_cb point_cb, nux_tss_normal_cb normal_cb, void *data);
/* Cuts *poly along isoline isos[k] of direction d into a low and a high
 * part (either null when nothing lies on its side); 0. */
NUXKERNEL_API int nux_tss_poly_cut_iso(const double *isos, NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup,
                                       NUX_TSS_MESH *mesh, NUX_TSS_POLY **poly, int d, int k, NUX_TSS_POLY **low,
                                       NUX_TSS_POLY **high, double ***grid, nux_tss_point_cb point_cb, void *data);
/* Splits the edge where the isoline at x (index k) crosses it; the split's
 * result, 0 when the line misses. */
NUXKERNEL_API int nux_tss_edge_cut_iso(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                                       NUX_TSS_POLY *poly, NUX_TSS_EDGE *edge, int d, int k, double x,
                                       double ***grid, nux_tss_point_cb point_cb, void *data);
/* Splits a boundary edge along the B-splines first .. last of its
 * trimming edge's pedge until it covers them piecewise; pieces handled. */
NUXKERNEL_API int nux_tss_bnd_edge_refine(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                                          NUX_TSS_POLY *poly, void *te, NUX_TSS_EDGE *edge, NUX_SPLINE *first,
                                          NUX_SPLINE *last);
/* Splits the boundary edges of a loop (count edges of poly's ring from
 * first) at their pedge parameter midpoints, the longest first, until it
 * has three: a loop of one or two edges (a hole far smaller than the
 * tolerance) encloses nothing and was contracted away. The splits made. */
NUXKERNEL_API int nux_tss_bnd_loop_split(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                                         NUX_TSS_POLY *poly, NUX_TSS_EDGE *first, int count);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSCELL_H */
