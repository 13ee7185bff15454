/* Small geometric primitives of the intersection code: lines against
 * planes and spheres, two planes, Bezier and power-form spans against a
 * plane or a sphere, and a Bezier span's coefficient rows in Bernstein and
 * power form. C-compatible header. */
#ifndef NUX_XPRIM_H
#define NUX_XPRIM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Line O + x V against the plane (Q, N): 1 with the point X, 0 parallel
 * and apart, -1 the line lies in the plane. */
NUXKERNEL_API int nux_x_ray_pln(const double *O, const double *V, const double *Q, const double *N, double *X,
                                int dim);
/* Parameter *x of the line's crossing with the plane: 0 found, 1 exactly
 * parallel. */
NUXKERNEL_API int nux_x_ln_pln(const double *O, const double *V, const double *Q, const double *N, double *x,
                               int dim);
/* Line common to the planes (P1, N1) and (P2, N2): 1 with a point X and
 * the direction D = N1 x N2, 0 when the planes are parallel. 3D. */
NUXKERNEL_API int nux_x_pln_pln(const double *P1, const double *N1, const double *P2, const double *N2, double *X,
                                double *D);
/* Points of the line O + x V on the sphere (C, r): 0, 1 or 2 (the larger
 * root first). */
NUXKERNEL_API int nux_x_ray_sph(const double *O, const double *V, const double *C, double r, double *X1,
                                double *X2, int dim);
/* Parameters of a Bezier span where it crosses the plane (Q, N), in its
 * knot interval with its ends; at most m of them; -1 when the span lies in
 * the plane. */
NUXKERNEL_API int nux_x_Bez_ipl(NUX_SPLINE *span, const double *Q, const double *N, double *params);
/* Parameters of a Bezier span on the sphere (C, r): count, -1 when the
 * span lies on the sphere. params: nux_xbez_roots_cap(m) doubles. */
NUXKERNEL_API int nux_x_Bez_isph(NUX_SPLINE *span, const double *C, double r, double *params);
/* Parameters of a power-form span (homogeneous coefficients when
 * rational) where it crosses the plane (Q, N); at most m; 0 also when the
 * span lies in the plane. */
NUXKERNEL_API int nux_x_pow_ipl(NUX_SPLINE *span, const double *Q, const double *N, double *params);
/* One row per control point: its real coordinates (z 0 in 2D), then its
 * weight (1 when not rational). */
NUXKERNEL_API void nux_get_coef_Bez(NUX_SPLINE *span, double (*rows)[4]);
/* Bernstein coefficients c[0..n] of one coordinate become its power-basis
 * coefficients in place. */
NUXKERNEL_API void nux_get_pow_Bez(double *c, int n);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XPRIM_H */
