/* Analytic surfaces built as exact rational B-spline surfaces tagged with
 * their type: planes (from corners, axes and a box, or through a point and
 * normal around a box), bilinear quadrilaterals, cones, cylinders and
 * spheres (full turns of a profile: u turns about the axis, v follows the
 * profile), or non-rational cubic approximations within a tolerance.
 * Points and vectors are 3 doubles; status is set to 0 on entry.
 * C-compatible header. */
#ifndef NUX_SRFANA_H
#define NUX_SRFANA_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PLANE patch with corner P0, u towards P1 and v towards P2 (domains the
 * edge lengths). */
NUXKERNEL_API NUX_SURFACE *nux_srf_pln(const double *P0, const double *P1, const double *P2);
/* PLANE over box = (umin, vmin, umax, vmax) of O + u U + v V; null for a
 * vanishing axis or an empty or reversed box. */
NUXKERNEL_API NUX_SURFACE *nux_pln_from_axes_and_box(const double *O, const double *U, const double *V,
                                                     const double *box);
/* Square PLANE through O with normal N around the box (min, max): side 1.5
 * times the box's 1-norm diagonal, centred on the box's centre moved onto
 * the plane; null for a zero normal or an empty or reversed box. */
NUXKERNEL_API NUX_SURFACE *nux_srf_ipl(const double *O, const double *N, const nux_mmbox *box);
/* Bilinear patch A, B, C, D (in order round the boundary): PLNQUAD when
 * flat (and then convex, else null), else general. */
NUXKERNEL_API NUX_SURFACE *nux_srf_4pt(const double *A, const double *B, const double *C, const double *D);
/* Cone or cylinder about P0 -> P1 with radii r0 at P0 and r1 at P1 (tol >
 * 0: a cubic approximation); null when the axis points coincide, or the
 * slant line is a point. *status 1 no circle, 2 a failed approximation. */
NUXKERNEL_API NUX_SURFACE *nux_srf_cne_fit(const double *P0, const double *P1, double r0, double r1, double tol,
                                           int *status);
NUXKERNEL_API NUX_SURFACE *nux_srf_cne(const double *P0, const double *P1, double r0, double r1, int *status);
NUXKERNEL_API NUX_SURFACE *nux_srf_cyl(const double *P0, const double *P1, double r, int *status);
/* Sphere about C with poles on the x axis (v from C - r x to C + r x).
 * *status 1 radius too small, 2 no profile, 3 a failed approximation, or
 * the turn's status. */
NUXKERNEL_API NUX_SURFACE *nux_srf_sph_fit(const double *C, double r, double tol, int *status);
NUXKERNEL_API NUX_SURFACE *nux_srf_sph(const double *C, double r, int *status);
/* Spherical patch about C, axis D, between polar angles a0, a1 (from D
 * towards the reference point R) and turning angles b0, b1. *status 1
 * radius too small, 2 no axis, 3 no meridian arc, 4 a failed
 * approximation, 5 the turn failed. */
NUXKERNEL_API NUX_SURFACE *nux_srf_sph_seg_fit(const double *C, double r, const double *D, const double *R, double a0,
                                               double a1, double b0, double b1, double tol, int *status);
NUXKERNEL_API NUX_SURFACE *nux_srf_sph_seg(const double *C, double r, const double *D, const double *R, double a0,
                                           double a1, double b0, double b1, int *status);
/* Torus about C with axis D (normalised in place): u turns about the axis,
 * v about the tube. *status 1 a radius too small, 2 no axis, 3 no tube
 * circle, 4 a failed approximation, 5 the turn failed. */
NUXKERNEL_API NUX_SURFACE *nux_srf_tor_fit(const double *C, double *D, double major, double minor, double tol,
                                           int *status);
NUXKERNEL_API NUX_SURFACE *nux_srf_tor(const double *C, double *D, double major, double minor, int *status);
/* Torus patch: turning angles b0, b1 from the half-plane through R, tube
 * angles c0, c1. *status 1 a radius too small, 2 no axis, 3 R on the
 * axis, 4 no tube arc, 5 a failed approximation, 6 the turn failed. */
NUXKERNEL_API NUX_SURFACE *nux_srf_tor_seg_fit(const double *C, const double *D, double major, double minor,
                                               const double *R, double b0, double b1, double c0, double c1, double tol,
                                               int *status);
NUXKERNEL_API NUX_SURFACE *nux_srf_tor_seg(const double *C, const double *D, double major, double minor,
                                           const double *R, double b0, double b1, double c0, double c1, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFANA_H */
