/* Interference test of two surfaces: whether they intersect or touch,
 * found by point iterations first and by the stages of the general road
 * only as far as needed; the full form also gives a representative pair
 * of parameters. C-compatible header. */
#ifndef NUX_SSXINTF_H
#define NUX_SSXINTF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 the surfaces meet, 0 they do not, -1 failure (a stage's status, or no
 * trees). uvA, uvB: a meeting point's parameters; in the full form tA, tB
 * get a common normal or the nearest pair and *found is 1 when they mean
 * something (never together with -1). tol is not used for the geometry,
 * which works at the kernel's distance tolerance. */
NUXKERNEL_API int nux_xss_intf_chk(NUX_SURFACE *a, NUX_SURFACE *b, double tol, int full, int *found, double *uvA,
                                   double *uvB, double *tA, double *tB, int *status);
/* The nearest pair reached from A's parameter midpoint by n alternating
 * projections (odd steps A onto B, even B onto A), stopping when the
 * distance falls below tol or no longer improves on the first step's by
 * tol / 2; the last distance, or -1 when an evaluation failed. */
NUXKERNEL_API double nux_xss_intf_near_pt(NUX_SURFACE *a, NUX_SURFACE *b, double tol, int n, double *uvA,
                                          double *uvB);
/* A transversal intersection point reached from the start parameters
 * (updated): 1 when the normals differ by more than the angle tolerance
 * there and the two points lie within tol, else 0. */
NUXKERNEL_API int nux_xss_intf_mid_pt(NUX_SURFACE *a, NUX_SURFACE *b, double tol, double *uvA, double *uvB);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXINTF_H */
