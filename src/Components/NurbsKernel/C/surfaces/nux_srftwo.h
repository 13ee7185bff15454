/* Tensor-product surfaces from two curves: the affine product of two
 * control polygons through a point map, surfaces of revolution, ruled,
 * sum and extruded surfaces and cubic Hermite surfaces between boundary
 * curves; and the insertion of one surface's knots into another.
 * C-compatible header. */
#ifndef NUX_SRFTWO_H
#define NUX_SRFTWO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Point map of the affine product: out (3 doubles) from a control point of
 * P and one of Q (both with plain coordinates). */
typedef int (*nux_aff_fn)(void *data, const double *p, const double *q, double *out);

/* Surface with P's u structure and Q's v structure whose control point
 * (i, j) is f(P(i), Q(j)), weights the product of the curves' weights;
 * null when a curve is missing. */
NUXKERNEL_API NUX_SURFACE *nux_srf_aff(NUX_SPLINE *P, NUX_SPLINE *Q, nux_aff_fn f, void *data);
/* Inserts A's interior u (v) knots with their multiplicities into B; the
 * number of knots inserted. */
NUXKERNEL_API int nux_refine_srf_u(NUX_SURFACE *A, NUX_SURFACE *B, double tol);
NUXKERNEL_API int nux_refine_srf_v(NUX_SURFACE *A, NUX_SURFACE *B, double tol);

/* Axis of a revolution: a point and a unit direction (not owned). */
typedef struct nux_rev_axis {
    const double *A, *D;
} NUX_REV_AXIS;
/* The revolution's point map (data a NUX_REV_AXIS): the profile point P
 * turned about the axis by the unit-circle point q, (0, 1) leaving it and
 * (1, 0) turning it a quarter turn in the positive sense. */
NUXKERNEL_API int nux_fn_srf_rev(void *axis, const double *P, const double *q, double *out);

/* Surfaces of revolution of a 3D profile about the axis through A with
 * unit direction D: the profile runs in u and the turn in v (flag nonzero
 * transposes, keeping the normal's sense); tol > 0 makes the circle one
 * cubic within tol. *status 0, 1 no circle, 2 a failed fit or surface. */
NUXKERNEL_API NUX_SURFACE *nux_srf_rev_fit(NUX_SPLINE *profile, const double *A, const double *D, int flag,
                                           double tol, int *status);
/* Between the turning angles a and b. */
NUXKERNEL_API NUX_SURFACE *nux_srf_rev_seg_fit(NUX_SPLINE *profile, const double *A, const double *D, double a,
                                               double b, int flag, double tol, int *status);
/* A full turn from the given angle with an arc-length circle. */
NUXKERNEL_API NUX_SURFACE *nux_srf_arclen_rev_fit(NUX_SPLINE *profile, const double *A, const double *D,
                                                  double angle, int flag, int *status);

/* Ruled surface between P and Q (3D): dir 1 the curves run in u and the
 * ruling in v over [a, b], dir 0 transposed; a = b rules over [0, mean
 * width]. Null for missing or non-3D curves or another dir. */
NUXKERNEL_API NUX_SURFACE *nux_srf_rule(NUX_SPLINE *P, NUX_SPLINE *Q, double a, double b, int dir);
/* Ribbon between the 3D spline P (in u, over [0, 1]) and its parallel at
 * distance x (v over [0, 1]), the side direction carried along P from its
 * start: with mode nonzero towards point, else the plane normal of a
 * planar P, else P'' x P'. Null for a missing or non-3D spline. */
NUXKERNEL_API NUX_SURFACE *nux_srf_parallel_ruled_srf(NUX_SPLINE *P, double x, int mode, const double *point);
/* S(u, v) = P(u) + Q(v) - Q0, Q0 the first control point of Q. */
NUXKERNEL_API NUX_SURFACE *nux_srf_sum(NUX_SPLINE *P, NUX_SPLINE *Q);
NUXKERNEL_API int nux_fn_srf_sum(void *Q0, const double *p, const double *q, double *out);
/* P extruded by s V, the extrusion parameter over [min(b, c), max(b, c)]. */
NUXKERNEL_API NUX_SURFACE *nux_srf_extr_bs(NUX_SPLINE *P, const double *V, double s, double b, double c);
/* Cubic Hermite surface from B0 (v = a) to B1 (v = b) with cross
 * derivatives T0 - B0 and T1 - B1 (tip curves T); the four curves
 * compatible and not rational, else null. flag 0 transposes. */
NUXKERNEL_API NUX_SURFACE *nux_srf_2bs_2dbs(NUX_SPLINE *B0, NUX_SPLINE *T0, NUX_SPLINE *B1, NUX_SPLINE *T1,
                                            double a, double b, int flag);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFTWO_H */
