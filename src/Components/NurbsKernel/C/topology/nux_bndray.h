/* Axis-parallel parameter lines against the monotone parameter-space
 * curves (pedges) of a face's trimming edges: the crossing of one spline,
 * sorted crossing and touch lists over all loops of a face, the lowest
 * crossing on one loop, and the parity count of the upward ray from a
 * point. Each service exists for the line u = c (answers in v) and for the
 * line v = c (answers in u); the upward ray only for u.
 *
 * Lists are one-dimensional point lists created on first insertion (a null
 * list pointer records nothing) and freed by the caller. Flags of the
 * lowest crossing: 0 inside a spline, 1 at a knot or through an end vertex,
 * 2 a spline lying along the line (its lower end). C-compatible header. */
#ifndef NUX_BNDRAY_H
#define NUX_BNDRAY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Crossing of the line with one monotone spline: 1 with the other
 * coordinate and the spline parameter; 0 when it misses or fails (status 1
 * no room before the span, 2 a degenerate segment or no single root, 3 the
 * span search turned more than twice). The u-line form reports failures
 * through the error hook. */
NUXKERNEL_API int nux_x_bs_rayu_v(double c, NUX_SPLINE *bs, double *v, double *t, int *status);
NUXKERNEL_API int nux_x_bs_rayv_u(double c, NUX_SPLINE *bs, double *u, double *t, int *status);

/* The crossing inserted into *list; 1 when it lies within b of r. */
NUXKERNEL_API int nux_x_bs_rayu(double c, NUX_SPLINE *bs, NUX_CP_LIST **list, double b, double r,
                                int *err);
NUXKERNEL_API int nux_x_bs_rayv(double c, NUX_SPLINE *bs, NUX_CP_LIST **list, double b, double r,
                                int *err);
/* The line through the end of the spline's end box at x: the vertex rule
 * (crossing, turn or touch); 1 when an inserted value lies within b of r. */
NUXKERNEL_API int nux_x_bs_rayu_e(double x, NUX_SPLINE *bs, NUX_TEDGE *te, NUX_CP_LIST **xlist,
                                  NUX_CP_LIST **tlist, double b, double r);
NUXKERNEL_API int nux_x_bs_rayv_e(double x, NUX_SPLINE *bs, NUX_TEDGE *te, NUX_CP_LIST **xlist,
                                  NUX_CP_LIST **tlist, double b, double r);
NUXKERNEL_API int nux_x_te_rayu_eps(double c, NUX_TEDGE *te, NUX_CP_LIST **xlist,
                                    NUX_CP_LIST **tlist, double b, double r, int *err);
NUXKERNEL_API int nux_x_te_rayv_eps(double c, NUX_TEDGE *te, NUX_CP_LIST **xlist,
                                    NUX_CP_LIST **tlist, double b, double r, int *err);
/* All loops from bnd; 1 on an early stop, else 0 with both lists clamped
 * into the surface's range along the line. */
NUXKERNEL_API int nux_x_bnd_rayu_eps(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist,
                                     NUX_CP_LIST **tlist, double b, double r, int *err);
NUXKERNEL_API int nux_x_bnd_rayv_eps(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist,
                                     NUX_CP_LIST **tlist, double b, double r, int *err);
NUXKERNEL_API int nux_x_bnd_rayu(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist,
                                 NUX_CP_LIST **tlist, int *err);
NUXKERNEL_API int nux_x_bnd_rayv(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist,
                                 NUX_CP_LIST **tlist, int *err);
/* Clamps every value of the list into the domain of the boundary's face
 * surface in parameter k (0 u, 1 v); the number changed. */
NUXKERNEL_API int nux_cpl_clip_dom(NUX_BOUNDARY *bnd, int k, NUX_CP_LIST *list);

/* ---- Lowest crossing ---- */
NUXKERNEL_API int nux_x_bs_rayu_vmin(double c, NUX_SPLINE *bs, double ktol, double *best,
                                     double *t, int *flag, int *err);
NUXKERNEL_API int nux_x_bs_rayv_umin(double c, NUX_SPLINE *bs, double ktol, double *best,
                                     double *t, int *flag, int *err);
NUXKERNEL_API int nux_x_bs_rayu_vmin_e(double x, NUX_SPLINE *bs, double *best, double *t,
                                       int *flag);
NUXKERNEL_API int nux_x_bs_rayv_umin_e(double x, NUX_SPLINE *bs, double *best, double *t,
                                       int *flag);
NUXKERNEL_API int nux_x_te_rayu_vmin(double c, NUX_TEDGE *te, double ktol, double *best,
                                     double *t, int *flag, int *err);
NUXKERNEL_API int nux_x_te_rayv_umin(double c, NUX_TEDGE *te, double ktol, double *best,
                                     double *t, int *flag, int *err);
/* 1 found (best, edge, parameter, flag), -1 nothing below the initial best. */
NUXKERNEL_API int nux_x_bnd_rayu_vmin(double c, NUX_BOUNDARY *bnd, double tol, double *best,
                                      NUX_TEDGE **te, double *t, int *flag, int *err);
NUXKERNEL_API int nux_x_bnd_rayv_umin(double c, NUX_BOUNDARY *bnd, double tol, double *best,
                                      NUX_TEDGE **te, double *t, int *flag, int *err);

/* ---- Upward ray ---- */
/* Crossings of {u = uP, v > vP} with the edge's pedge; -1 when (uP, vP)
 * lies on it. */
NUXKERNEL_API int nux_x_bnd_ray(double u, double v, NUX_TEDGE *te, int *err);

/* The 2D box of a pedge (or any object) when its cached box is valid; the
 * box of a loop: its own when valid, else the join of its pedges' boxes
 * (te0 the loop's first edge when bnd is null). 1, or 0 without one. */
NUXKERNEL_API int nux_uv_box_of(void *obj, double *mn, double *mx);
NUXKERNEL_API int nux_bnd_uv_box(NUX_BOUNDARY *bnd, NUX_TEDGE *te0, double *mn, double *mx);

/* 1 when the edge's twin lies in its own loop and its continuity code is
 * -2 (a slot). */
NUXKERNEL_API int nux_q_te_slot(NUX_TEDGE *te);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BNDRAY_H */
