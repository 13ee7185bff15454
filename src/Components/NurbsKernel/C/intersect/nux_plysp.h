/* Special pairs of Bezier spans (one of them a straight segment or a
 * circular arc) intersected directly, the tangential increment that moves
 * two nearly tangent curve points towards their closest approach, and the
 * side of a spline's control points with respect to a plane.
 * C-compatible header. */
#ifndef NUX_PLYSP_H
#define NUX_PLYSP_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPOINT;

/* Tolerance and result ring of one special pair. */
typedef struct nux_ply_xrec {
    double eps;
    NUX_CCXD_EPS *head;
} NUX_PLY_XREC;

/* Kind of a Bezier span: 1 a plain straight segment, else its type tag
 * (3 a circular arc). */
NUXKERNEL_API int nux_Bez_kind(const NUX_SPLINE *bez);
/* 1 when either span is a segment or an arc; the kinds are returned. */
NUXKERNEL_API int nux_q_Bez_Bez_spec(const NUX_SPLINE *A, const NUX_SPLINE *B, int *kindA,
                                     int *kindB);
/* 1 when the pair was handled (*head the ring, possibly empty, with the
 * first parameter on A), 0 when declined; *err 1 when the records'
 * properties could not be computed. */
NUXKERNEL_API int nux_x_Bez_Bez_spec_eps_noend(NUX_SPLINE *A, NUX_SPLINE *B, int kindA, int kindB,
                                               double eps, NUX_CCXD_EPS **head, int *err);
/* Span C against the straight span L: 0 handled, 1 declined (dimensions
 * differ). swap: C is the pair's second span. */
NUXKERNEL_API int nux_x_Bez_line_eps_noend(NUX_SPLINE *C, NUX_SPLINE *L, NUX_PLY_XREC *rec,
                                           int swap);
/* Span C against the arc span K: 0 handled, 1 declined (dimensions
 * differ), 2 declined (K is not a circular arc). */
NUXKERNEL_API int nux_x_Bez_carc_eps_noend(NUX_SPLINE *C, NUX_SPLINE *K, NUX_PLY_XREC *rec,
                                           int swap);
/* Increments of the parameters of two nearly tangent curves towards their
 * closest approach, with n derivatives (at most 4) over the window
 * [lo, hi] along their common direction; *err 1 for a vanishing tangent. */
NUXKERNEL_API void nux_md_inc_cxc(struct NUX_CPOINT *P, struct NUX_CPOINT *Q, int dim, int n,
                                  double lo, double hi, double *incP, double *incQ, int *err);
/* Side of the control points (all but the first for end -1, all but the
 * last for end 1) of the plane through point with normal: 1 all above, -1
 * all below, 0 mixed or touching, -2 none examined. */
NUXKERNEL_API int nux_q_bs_pl(const double *point, const double *normal, NUX_SPLINE *bs, int end);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PLYSP_H */
