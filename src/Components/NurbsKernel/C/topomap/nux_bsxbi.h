/* Parameter images of 3D B-splines lying on a surface, built span by span
 * over a grid of the surface's bispans: the curve is cut where it crosses
 * the knot lines and each piece is pulled back on its own bi-Bezier patch.
 * C-compatible header. */
#ifndef NUX_BSXBI_H
#define NUX_BSXBI_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One distinct bispan. Edges: 0 v-min, 1 u-max, 2 v-max, 3 u-min; each
 * edge's curve runs with the surface parameter along it. Edge state 0 not
 * computed, 1 ring owned here, 2 ring borrowed from the neighbour across. */
typedef struct nux_bsxbi {
    struct nux_bsxbi *unext;
    struct nux_bsxbi *vnext;
    struct nux_bsxbi *uprev;
    struct nux_bsxbi *vprev;
    NUX_SNODE *node;
    NUX_SURFACE *patch;  /* from the patch store on first use */
    NUX_SURFACE *patch2; /* spare slot */
    int est[4];
    NUX_CCXD_EPS *ring[4];
    NUX_SURFACE *srf;
    double u0, u1, v0, v1;
} NUX_BSXBI;

/* The grid's u-min, v-min record, or null without a u span. */
NUXKERNEL_API NUX_BSXBI *nux_bld_bsxbi(NUX_SURFACE *srf);
/* mode 0 frees all (holder nulled), 1 clears rings and states only, 2
 * returns the patches only. */
NUXKERNEL_API void nux_db_bsxbi(int mode, NUX_BSXBI **grid);
/* The record whose span holds (u, v), walking from rec; null for null. */
NUXKERNEL_API NUX_BSXBI *nux_bsxbi_find(NUX_BSXBI *rec, double u, double v);
/* Crossings of crv (3D curve or spline) with every edge not yet computed;
 * each ring is shared with the neighbour across the edge. */
NUXKERNEL_API void nux_bsxbi_x_edges(NUX_BSXBI *rec, void *crv, double tol_a, int *status);
/* mode 0 a crossing at t, 1 the next one after t: 1 found (t_out, the
 * edge's parameter and number), 0 none. */
NUXKERNEL_API int nux_bsxbi_next_x(NUX_BSXBI *rec, double *t_out, double t, int mode, double *edge_param,
                                   int *edge);
/* The one of a and b the curve runs on in after t; flag 1 when it runs on
 * their shared knot. */
NUXKERNEL_API NUX_BSXBI *nux_bsxbi_pick(NUX_BSXBI *a, NUX_BSXBI *b, NUX_SURFACE *srf, void *crv, double tol_a,
                                        double t, int *flag, int *status);
/* The record the curve continues in from (u, v) at t, or null; flag 1 when
 * the curve cannot leave rec there. */
NUXKERNEL_API NUX_BSXBI *nux_bsxbi_next_span(NUX_BSXBI *rec, NUX_SURFACE *srf, void *crv, double tol_a, double t,
                                             double u, double v, int *flag, int *status);
/* nux_bsxbi_next_span retried across a seam of a closed surface; u, v
 * take the other end knot when that is used. */
NUXKERNEL_API NUX_BSXBI *nux_bsxbi_next_span_seam(NUX_BSXBI *rec, NUX_SURFACE *srf, void *crv, double tol_a,
                                                  double t, double *u, double *v, int *flag, int *status);

/* Parameter-space spline of ebs over grid: result -1 failed, 0 the plane
 * shortcut, 1 pieces pulled back. Null on failure or status. */
NUXKERNEL_API NUX_SPLINE *nux_pebs_ebs_srf_fit(NUX_SPLINE *ebs, NUX_SURFACE *srf, NUX_BSXBI *grid, double tol_a,
                                               double tol_b, int *result, int *status);
/* Builds the grid, fits, frees the grid; null whenever status is nonzero. */
NUXKERNEL_API NUX_SPLINE *nux_ebs_to_pebs(NUX_SPLINE *ebs, NUX_SURFACE *srf, double tol_a, double tol_b,
                                          int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BSXBI_H */
