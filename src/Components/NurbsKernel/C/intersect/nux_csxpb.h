/* Curve-piece/patch intersection within a tolerance: one polynomial piece
 * of a curve against one bi-polynomial patch of a surface. Crossings with
 * the patch's boundary curves, end points on the patch and interior
 * crossings (a joint descent of the piece's capsule tree and the patch's
 * slab tree) become curve/surface records with side marks; the clean-up
 * drops records their neighbours make redundant. C-compatible header. */
#ifndef NUX_CSXPB_H
#define NUX_CSXPB_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/queries/nux_ptsply.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_ply;
struct nux_biply;

/* One polynomial piece of a curve against one bi-polynomial patch within
 * eps: the records found go into the ring at head. */
typedef struct nux_ply_biply {
    double eps;
    struct nux_ply *piece;
    struct nux_biply *patch;
    NUX_CSXD_EPS *head;
} NUX_PLY_BIPLY;

/* 1 when a, b, c run monotone without b's side of zero leaving theirs. */
NUXKERNEL_API int nux_q_monotone3(double a, double b, double c);
/* 1 when none of x's knot, minimum-distance and tangency flags exceeds
 * y's. */
NUXKERNEL_API int nux_csxd_flags_le(const NUX_CSXD_EPS *x, const NUX_CSXD_EPS *y);
/* Removes records of *ring made redundant by their neighbours; piece is
 * the curve's span (its range and points), srf the surface or patch. */
NUXKERNEL_API void nux_ply_biply_clean(NUX_SPLINE *piece, NUX_SURFACE *srf, NUX_CSXD_EPS **ring, double eps);

/* The whole piece/patch job: edge lists, end points, interior, sides and
 * clean-up into work->head. status nonzero on failure (records found so
 * far stay): 1 preparation, 2 an edge intersection, 3 the interior or
 * analytic search, 5836 aborted. Side marks may keep the working values
 * 99, 3, -3, 4 and -4. */
NUXKERNEL_API void nux_x_ply_biply_eps(NUX_PLY_BIPLY *work, int *status);
/* The same with precomputed end results (null: the end is not on the
 * patch) and edge lists (records with s on the piece and t on edge k:
 * 0 v = vmin, 1 u = umax, 2 v = vmax, 3 u = umin; null: none). analytic 1
 * seeks interior records by the patch's implicit equation when it is a
 * plane, cylinder, cone, sphere or torus (none otherwise). */
NUXKERNEL_API void nux_x_ply_biply_eps_ge(NUX_PLY_BIPLY *work, const NUX_PT_ON_SRF_DATA *start,
                                          const NUX_PT_ON_SRF_DATA *end, NUX_CCXD_EPS *e0, NUX_CCXD_EPS *e1,
                                          NUX_CCXD_EPS *e2, NUX_CCXD_EPS *e3, int analytic, int *status);
/* The piece against the patch's boundary curve k; null when the edge is
 * skipped (boxes apart, an edge degenerate against its patch, a straight
 * piece beside it) or nothing was found. status 1 on failure. */
NUXKERNEL_API NUX_CCXD_EPS *nux_x_ply_biply_edge(NUX_PLY_BIPLY *work, int k, int *status);
/* Records of the four edge lists into the work ring. */
NUXKERNEL_API void nux_x_ply_biply_edge_recs(NUX_PLY_BIPLY *work, NUX_CCXD_EPS *const *lists);
/* Records at t0 / t1 for end results that lie on the patch. */
NUXKERNEL_API void nux_x_ply_biply_end_rec(NUX_PLY_BIPLY *work, const NUX_PT_ON_SRF_DATA *start,
                                           const NUX_PT_ON_SRF_DATA *end);
/* from / to of every record: the piece's end knot (-4), above or below
 * from a sample beyond an outer record (3, -3), undecided (4), and
 * within (0), above (1) or below (-1) between groups of records. */
NUXKERNEL_API void nux_x_ply_biply_sides(NUX_PLY_BIPLY *work);
/* The record after the group starting at first (records whose t lie
 * within NUX_tol_knot of first's); head when the group runs to the end. */
NUXKERNEL_API NUX_CSXD_EPS *nux_csxd_group_end(NUX_CSXD_EPS *first, NUX_CSXD_EPS *head);
/* Writes value into from (to_side 0) or to (1) of the records from first
 * up to, not including, end. */
NUXKERNEL_API void nux_csxd_set_run_side(NUX_CSXD_EPS *first, NUX_CSXD_EPS *end, int to_side, int value);
/* A record of one piece/patch point (ends and patch edges snapped, flags
 * set, marks 99), a ring of one; null when nothing can be evaluated. */
NUXKERNEL_API NUX_CSXD_EPS *nux_bld_csxd_pb(NUX_PLY_BIPLY *work, double t, double u, double v);
/* Links rec into the work ring by t (1) or merges it into a record at the
 * same (t, u, v) (0; the caller frees rec). */
NUXKERNEL_API int nux_csxd_ins_pb(NUX_CSXD_EPS *rec, NUX_PLY_BIPLY *work);

/* Interior crossings of the piece and the patch into the work ring.
 * status 1 a tree could not be built, 2 a closest-point search or split
 * failed, 5836 aborted. */
NUXKERNEL_API void nux_x_ply_biply_gen(NUX_PLY_BIPLY *work, int *status);
/* 1 when the piece stays within 2 eps of the patch between every two
 * consecutive records of the work ring (the last with the first). */
NUXKERNEL_API int nux_q_ply_on_biply(NUX_PLY_BIPLY *work, int *status);
/* One node pair of the descent: 0 to go on, 1 to end the search (a pair
 * still undecided at the deepest level). */
NUXKERNEL_API int nux_x_ply_biply_tree(NUX_PLY_BIPLY *work, NUX_SS_TR *pn, NUX_SUB_PAT *sn, int depth,
                                       int *status);
/* Class of a slab/capsule pair within eps: 0 apart or collapsed, 1 split,
 * 2 transversal, 3 flat. */
NUXKERNEL_API int nux_ply_biply_cake_test(const NUX_CAKE *cake, const NUX_CAP *cap, double eps);
/* Newton from the middle start (restarted from the ranges' centres). */
NUXKERNEL_API void nux_x_ply_biply_it1(NUX_PLY_BIPLY *work, NUX_SS_TR *pn, NUX_SUB_PAT *sn);
/* Iterations from three starts for nearly flat, nearly parallel pairs. */
NUXKERNEL_API void nux_x_ply_biply_it3(NUX_SUB_PAT *sn, NUX_PLY_BIPLY *work, NUX_SS_TR *pn);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSXPB_H */
