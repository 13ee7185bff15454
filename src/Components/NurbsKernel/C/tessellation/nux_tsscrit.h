/* Subdivision criteria of the tessellator: whether a polygon or an edge
 * is still too far from the surface and where to cut it, and where to cut
 * a polygon that encloses a hole of the face. Split codes: 0 none, 1 at a
 * u value, 2 at a v value, 3 both. C-compatible header. */
#ifndef NUX_TSSCRIT_H
#define NUX_TSSCRIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Face tolerance, chord-height ratio and normal deviation of the polygon
 * whose cell is [umin, umax] x [vmin, vmax]; su, sv = the cell's middle. */
NUXKERNEL_API int nux_tss_poly_check_subd_crit_srf_cb(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly,
                                                      const NUX_TSS_SETUP *setup, double umin, double umax,
                                                      double vmin, double vmax, double *su, double *sv,
                                                      nux_tss_normal_cb normal_cb, void *data);
NUXKERNEL_API int nux_tss_poly_check_subd_crit(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly,
                                               const NUX_TSS_SETUP *setup, double umin, double umax, double vmin,
                                               double vmax, double *su, double *sv);
/* 0 when the edge passes; 1 (2) to split it at u (v) = *split. */
NUXKERNEL_API int nux_tss_edge_check_subd_crit_srf_cb(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *edge,
                                                      const NUX_TSS_SETUP *setup, double *split,
                                                      nux_tss_point_cb point_cb, nux_tss_normal_cb normal_cb,
                                                      void *data);
NUXKERNEL_API int nux_tss_edge_check_subd_crit(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *edge,
                                               const NUX_TSS_SETUP *setup, double *split);
/* Surface points of the last edge's two ends, kept while a polygon's edges
 * are checked in turn: each vertex ends one edge and starts the next. */
typedef struct nux_tss_pt_cache {
    int n;
    double uv[2][2];
    double P[2][3];
} NUX_TSS_PT_CACHE;
/* The edge check above reusing and refilling cache (without callbacks and
 * normals; otherwise as without it). Inside the library only. */
int nux_tss_edge_check_subd_crit_cached(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *edge, const NUX_TSS_SETUP *setup,
                                        double *split, nux_tss_point_cb point_cb, nux_tss_normal_cb normal_cb,
                                        void *data, NUX_TSS_PT_CACHE *cache);
/* From begin to end (one face tessellation on this thread) the cached edge
 * checks of obj keep every surface point they evaluate; begin answers what
 * end restores. Inside the library only. */
void *nux_tss_pt_memo_begin(const void *obj);
void nux_tss_pt_memo_end(void *prev);
/* The distance tolerance of the tessellation on this thread: the kernel's
 * distance tolerance, taken in proportion for a shell or face whose box
 * diagonal is under 1 from begin(diagonal) to end (an inner begin keeps
 * the outer one's, so the faces of a shell share it); begin answers what
 * end restores. Inside the library only. */
double nux_tss_dist_tol(void);
double nux_tss_dist_begin(double diagonal);
void nux_tss_dist_end(double prev);
/* The most polygons a face mesh may reach on this thread from begin(limit)
 * to end (0: no limit; an inner begin keeps the outer one's): the cells
 * stop dividing past it, spend() marks it spent (until the outer end) and
 * the face fails. Inside the library only. */
int nux_tss_poly_budget(void);
int nux_tss_poly_budget_begin(int limit);
void nux_tss_poly_budget_end(int prev);
void nux_tss_poly_budget_spend(void);
int nux_tss_poly_budget_spent(void);
/* 1 and P the surface point at uv the memo of obj holds, else 0. Inside
 * the library only. */
int nux_tss_pt_memo_find(const void *obj, const double *uv, double *P);
/* 3 and a split point inside a hole the polygon encloses, else 0 with
 * su = sv = 0. Reorders the polygon's loop into chains. */
NUXKERNEL_API int nux_tss_poly_check_int_bnd(void *obj, NUX_TSS_POLY *poly, double umin, double umax, double vmin,
                                             double vmax, double *su, double *sv);

/* Splits the polygon's edges, each at most ten levels deep, until they meet
 * the face tolerance and chord-height ratio; the number of splits. */
NUXKERNEL_API int nux_tss_poly_subd_edges(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh,
                                          NUX_TSS_POLY *poly);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSCRIT_H */
