/* Coons and boundary surfaces: the bilinear patch through four corners,
 * the bilinearly blended Coons patch of four boundary curves (a tolerant
 * front end that sorts, orients and repairs the curves, and a strict one
 * for curves already in place), the Coons patch that also matches
 * cross-boundary derivatives, and a bicubic through four points with
 * normals. Boundary arrangement: B0 at v = vmin and B2 at v = vmax run in
 * u, B3 at u = umin and B1 at u = umax run in v. C-compatible header. */
#ifndef NUX_SRFCOONS_H
#define NUX_SRFCOONS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bilinear Bezier patch on [0, 1]^2 with Pij at (u, v) = (i, j). */
NUXKERNEL_API NUX_SURFACE *nux_srf_bilin(const double *P00, const double *P01, const double *P10,
                                         const double *P11);
/* Coons patch of four curves in any order and orientation (one may be
 * null: the missing side collapses to a point); copies are worked on. */
NUXKERNEL_API NUX_SURFACE *nux_srf_4bs(NUX_SPLINE *c1, NUX_SPLINE *c2, NUX_SPLINE *c3,
                                       NUX_SPLINE *c4);
/* Coons patch of compatible pairs (B0, B2) and (B3, B1) already in place;
 * null when a pair is missing or incompatible, a curve is not 3D, or the
 * corners are more than NUX_tol_dist apart in the 1-norm. */
NUXKERNEL_API NUX_SURFACE *nux_srf_2bsu_2bsv(NUX_SPLINE *B0, NUX_SPLINE *B2, NUX_SPLINE *B3,
                                             NUX_SPLINE *B1);
/* Coons patch matching the cross derivatives given by tip curves D (edge
 * curve plus derivative): B = {B0, B1, B2, B3}, D likewise. *mismatch
 * receives the total disagreement of the twist estimates. Null for
 * missing, non-cubic, rational or incompatible curves. */
NUXKERNEL_API NUX_SURFACE *nux_srf_4bs_4dbs(NUX_SPLINE **B, NUX_SPLINE **D, double *mismatch);
/* Bicubic through Q0 (umin, vmin), Q1 (umax, vmin), Q2 (umax, vmax), Q3
 * (umin, vmax) with unit normals N. status 0; 1 when an edge cannot be
 * built; 2 when the patch cannot be assembled from the edges. */
NUXKERNEL_API NUX_SURFACE *nux_srf_cub_4p4n(const double *const *Q, const double *const *N,
                                            int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFCOONS_H */
