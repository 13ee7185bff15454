/* Common steps of the closed-form face pairs (planes, cylinders, cones,
 * spheres): fitting a piece known by evaluators into a 3D spline and two
 * parameter-space splines, the end tangency and side classes of a piece,
 * seam fixes of end uvs, ordering and sorting of points, removal of
 * repeated parameters, and normals with an optional flip.
 * C-compatible header. */
#ifndef NUX_FFXANA_H
#define NUX_FFXANA_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* Parameter-space evaluator: uv and uv tangent at t; may set *status. */
typedef void (*nux_ffx_uv_fn)(double t, void *data, double *uv, double *duv, int *status);

/* Point record of the ordering and sorting operations. */
typedef struct nux_xffpt {
    struct nux_xffpt *next;
    double P[3];
    double D[3];
} NUX_XFFPT;

/* Key of a point for nux_xff_sort_pts. */
typedef double (*nux_xff_key_fn)(void *data, const double *P);

/* Fits the piece over [a, b] (backwards when a > b): *bs the 3D spline
 * within tol, *bsA, *bsB straight or conic splines in the uvs of fA and fB
 * whose images lie within tol of the 3D curve. status: 0; that of an
 * evaluator; 6754 a failed plane test (also reported through nux_error);
 * 6755 the 3D fit failed; 6756 refinement deeper than 16 levels. */
NUXKERNEL_API void nux_ff_fit_peab(double a, double b, nux_ffx_eval_fn f3d, void *d3d, nux_ffx_uv_fn fa, void *da,
                                   nux_ffx_uv_fn fb, void *db, NUX_SPLINE **bs, NUX_SPLINE **bsA, NUX_SPLINE **bsB,
                                   struct nux_face *fA, struct nux_face *fB, double tol, int *status);
/* Largest squared deviations from the 3D curve that the last fit accepted
 * on faces A and B (this thread). */
NUXKERNEL_API void nux_ff_fit_peab_dev(double *devA2, double *devB2);

/* End tangency (tan0, tan1: 1 normals equal, -1 opposite, 0 neither) and,
 * for a transversal piece, side classes (lhs 1 rhs -1 when (nA x nB) . T > 0
 * at the middle, else the reverse): 1. 0 when the faces are tangent along
 * the piece (*tangent 1) or a point is not on a surface. */
NUXKERNEL_API int nux_xff_spx_data(NUX_SPLINE *bs, struct nux_face *fA, struct nux_face *fB, int *tan0, int *tan1,
                                   int *lhs, int *rhs, int *tangent, int *status);
NUXKERNEL_API int nux_xff_edge_data(double a, double b, nux_ffx_eval_fn f3d, void *d3d, struct nux_face *fA,
                                    struct nux_face *fB, int *tan0, int *tan1, int *lhs, int *rhs, int *tangent,
                                    int *status);

/* Moves an end uv lying exactly on a domain bound to the opposite bound
 * when its tangent says the piece lies beyond the seam. */
NUXKERNEL_API void nux_srf_uv_fix(NUX_SURFACE *srf, double *uv0, const double *duv0, double *uv1,
                                  const double *duv1);
/* (a, b) when b lies ahead of a along a's direction (behind, when forward
 * is 0), else (b, a). */
NUXKERNEL_API void nux_xff_dir_chk(int forward, NUX_XFFPT *a, NUX_XFFPT *b, NUX_XFFPT **first, NUX_XFFPT **second);
/* Drops values of an ascending array within 1e-7 of the last kept one. */
NUXKERNEL_API void nux_rem_dup_reals(double *values, int *count);
/* Sorts the pointers by ascending key(data, P); equal keys keep their
 * order. */
NUXKERNEL_API void nux_xff_sort_pts(NUX_XFFPT **pts, nux_xff_key_fn key, void *data, int count);
/* Unit normal at (u, v), negated when flip is set; the evaluation's
 * status (negative on failure). */
NUXKERNEL_API int nux_eval_srf_flipn(double u, double v, NUX_SURFACE *srf, int flip, double *N);

/* Growable list of points met on knot lines, with their uvs on both
 * surfaces. */
typedef struct nux_ffxknpts {
    int n, cap;
    double *P;   /* 3 per slot */
    double *uvA; /* 2 per slot */
    double *uvB; /* 2 per slot */
} NUX_FFXKNPTS;

NUXKERNEL_API void nux_ffxknpts_init(NUX_FFXKNPTS *pts);
NUXKERNEL_API void nux_ffxknpts_free(NUX_FFXKNPTS *pts);

/* Collects the points of one knot curve's intersection with surface sA
 * (which 0) or sB (1): each point with its uv there and its uv located on
 * the other surface; it counts when that uv lies inside the intersected
 * surface's face and no earlier point has the same point and uvs. Data of
 * another surface are skipped; the ring of h is freed. status: a failed
 * location. */
NUXKERNEL_API void nux_x_ss_knot_crvs_pts(NUX_XCS_HEADER *h, struct nux_face *fA, struct nux_face *fB,
                                          NUX_SURFACE *sA, NUX_SURFACE *sB, int which, NUX_FFXKNPTS *pts,
                                          int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FFXANA_H */
