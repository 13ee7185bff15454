/* Tessellation polygons in the surface's parameter space: centroid,
 * extents, convexity and point containment; connecting a polygon's edges
 * into chains, splitting polygons and edges (with their twins); the mesh
 * as flat arrays and as curves. An edge's segment runs from its end-0 uv
 * to its end-1 uv. C-compatible header. */
#ifndef NUX_TSSPOLY_H
#define NUX_TSSPOLY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CRVS_LIST;

/* Area centroid; the mean of the corners for a clockwise or tiny polygon;
 * gaps between edges count as edges. (0, 0) without edges. */
NUXKERNEL_API void nux_tss_poly_get_uv_centroid(const NUX_TSS_POLY *poly, double *u, double *v);
NUXKERNEL_API void nux_tss_poly_get_u_min(const NUX_TSS_POLY *poly, double *u);
NUXKERNEL_API void nux_tss_poly_get_v_min(const NUX_TSS_POLY *poly, double *v);
NUXKERNEL_API void nux_tss_poly_get_uv_maxmin(const NUX_TSS_POLY *poly, double *umin, double *umax, double *vmin,
                                              double *vmax);
/* The extent widened by the span starts of the trimming curves under the
 * polygon's boundary edges; the polygon's edge count. */
NUXKERNEL_API int nux_tss_poly_get_uv_maxmin_with_tedges(const NUX_TSS_POLY *poly, double *umin, double *umax,
                                                         double *vmin, double *vmax);
/* Of all polygon corners of the mesh, the u (dir 0) or v (dir 1) nearest
 * to x; 0 without polygons. */
NUXKERNEL_API double nux_tss_mesh_get_near_knot(int dir, double x, const NUX_TSS_MESH *mesh);
NUXKERNEL_API int nux_tss_q_poly_uv_convex(const NUX_TSS_POLY *poly);
NUXKERNEL_API int nux_tss_q_uv_in_poly(const NUX_TSS_POLY *poly, double u, double v);
/* 1 when the polygon is star-shaped round (u, v) in parameter space and in
 * model space, (u, v) lying inside the face off its trimming edges; P
 * receives the surface point at (u, v). */
NUXKERNEL_API int nux_tss_q_poly_star_shaped(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly, double u, double v,
                                             double *P);

/* Reorders the loop into connected chains: their number, 0 without edges,
 * -1 when the first chain does not close; *last = the first chain's last
 * edge. */
NUXKERNEL_API int nux_tss_poly_connect_edges(NUX_TSS_POLY *poly, NUX_TSS_EDGE **last);
/* Moves the run of edges from first to last into a new polygon of the
 * mesh; both get the old level plus one. The new polygon. */
NUXKERNEL_API NUX_TSS_POLY *nux_tss_poly_split_in_two(NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                                                      NUX_TSS_EDGE *first, NUX_TSS_EDGE *last);

/* Splits edge (and its twin) at a new vertex at uv, on trimming edge te
 * (pedge parameter s, 3D parameter t) or inside the face when te is null.
 * 0; 1 when the twin's parameters cannot be found (the edge itself is
 * split, its twin not); -1 when the new vertex cannot be evaluated (the
 * mesh is unchanged). */
NUXKERNEL_API int nux_tss_edge_split_srf_cb(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                                            NUX_TSS_POLY *poly, NUX_TSS_EDGE *edge, void *te, const double *uv,
                                            double s, double t, nux_tss_point_cb point_cb, void *data);
NUXKERNEL_API int nux_tss_edge_split(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                                     NUX_TSS_POLY *poly, NUX_TSS_EDGE *edge, void *te, const double *uv, double s,
                                     double t);
/* The same at grid point grid[i][j], with the edge's grid bookkeeping; 0. */
NUXKERNEL_API int nux_tss_edge_split_ij(void *obj, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                                        NUX_TSS_EDGE *edge, const double *uv, int i, int j, double ***grid);
/* A parameter point on a seam of a closed surface moved to the opposite
 * side (corners stay). */
NUXKERNEL_API void nux_tss_uv_across_seam(const NUX_SURFACE *srf, double *uv);

/* The mesh as arrays: vertices (renumbered 0..nv-1), per polygon its first
 * corner and corner count, per corner its end record (vpar only), vertex
 * number and (u, v), normalised to [0, 1] over obj's domain when asked and
 * the domain has extent. Freed with the matching dealloc. 0, -1 for a null
 * mesh. */
NUXKERNEL_API int nux_tss_vlist_vpar(void *obj, NUX_TSS_MESH *mesh, int *nv, NUX_TSS_VERT ***verts,
                                     NUX_TSS_END ***ends, int *np, int **first, int **count, int *nc,
                                     int **corner_vert, double **cu, double **cv, int normalize);
NUXKERNEL_API int nux_tss_vlist(void *obj, NUX_TSS_MESH *mesh, int *nv, NUX_TSS_VERT ***verts, int *np,
                                int **first, int **count, int *nc, int **corner_vert, double **cu, double **cv,
                                int normalize);
NUXKERNEL_API void nux_tss_vlist_vpar_dealloc(int nv, NUX_TSS_VERT ***verts, NUX_TSS_END ***ends, int np,
                                              int **first, int **count, int nc, int **corner_vert, double **cu,
                                              double **cv);
NUXKERNEL_API void nux_tss_vlist_dealloc(int nv, NUX_TSS_VERT ***verts, int np, int **first, int **count, int nc,
                                         int **corner_vert, double **cu, double **cv);
/* The B-splines of a trimming edge's pedge, a curve or a lone spline:
 * the first one and their number (0 for anything else). */
NUXKERNEL_API int nux_tss_pedge_splines(void *pedge, NUX_SPLINE **first);

/* One piecewise-linear curve per polygon, in model space, or in parameter
 * space for mode 2. */
NUXKERNEL_API struct NUX_CRVS_LIST *nux_tss_mesh_crvL_linear(int mode, NUX_TSS_MESH *mesh);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSPOLY_H */
