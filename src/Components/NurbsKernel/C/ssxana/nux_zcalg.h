/* Exact algebra of bi-Bezier patches behind planar contours, silhouettes
 * and draft curves: dot products with a vector, difference patches,
 * Bernstein products, the polynomial normal patch, and the scalar patches
 * whose zero sets are the silhouette and the draft curves. Rational
 * patches are read in homogeneous form (w x, w y, w z, w); a coordinate
 * index at or beyond a patch's coordinate count (its dimension, plus one
 * when rational) stands for the constant 1. Derived patches are new
 * polynomial patches on [0, 1]^2. C-compatible header. */
#ifndef NUX_ZCALG_H
#define NUX_ZCALG_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Scalar patch of the same degrees: each control point dotted with v over
 * the coordinate count. Null for a null patch or vector. */
NUXKERNEL_API NUX_SURFACE *nux_bez_dot(NUX_SURFACE *patch, const double *v);
/* The same over four coordinates, or null when every control value lies
 * above NUX_tol_dist or every one below -NUX_tol_dist (no zero). */
NUXKERNEL_API NUX_SURFACE *nux_bez_dot_fast(NUX_SURFACE *patch, const double *v);
/* Every control point set to v over the coordinate count; the current node
 * reset. */
NUXKERNEL_API void nux_srf_const(NUX_SURFACE *patch, const double *v);
/* Difference patches X[i+1] - X[i] across u (v), one degree lower (a
 * linear direction keeps degree 1 with two equal rows); the degree factor
 * is left out. Same rational flags. */
NUXKERNEL_API NUX_SURFACE *nux_bez_u_der(NUX_SURFACE *patch);
NUXKERNEL_API NUX_SURFACE *nux_bez_v_der(NUX_SURFACE *patch);
/* Adds x A[a] B[b] to coordinate c of C as a product of Bernstein
 * polynomials; C's degrees must be the sums of A's and B's. 0, or -1 for
 * missing patches, mismatched degrees or c outside C. */
NUXKERNEL_API int nux_bez_product(NUX_SURFACE *A, int a, NUX_SURFACE *B, int b, double x, NUX_SURFACE *C, int c);
/* Polynomial normal patch (dimension 3): Su x Sv, or for a rational patch
 * the cross product of the numerators of the Euclidean partials. */
NUXKERNEL_API NUX_SURFACE *nux_normal_surface(NUX_SURFACE *patch);
/* Silhouette function for eye data (e0, e1, e2, e3): an eye point with
 * e3 = 1 or a view direction with e3 = 0. */
NUXKERNEL_API NUX_SURFACE *nux_bez_normal(NUX_SURFACE *patch, double *eye);
/* Draft function for draft data (d0, d1, d2, cos a): zero where the normal
 * makes the angle a or 180 - a with the direction, which is normalised in
 * place. Null for a zero direction. */
NUXKERNEL_API NUX_SURFACE *nux_bez_draft(NUX_SURFACE *patch, double *draft);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ZCALG_H */
