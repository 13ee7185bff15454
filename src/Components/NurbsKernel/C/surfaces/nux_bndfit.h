/* Boundary curves with common knots: point sequences fitted at once by
 * B-splines that share one knot vector, through their end points and in
 * the tangent planes given by normals, with knots inserted into all of them
 * where the error is largest; and the four boundary curves of a region
 * fitted side pair by side pair from their segment samples.
 * C-compatible header. */
#ifndef NUX_BNDFIT_H
#define NUX_BNDFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sequence s has npts[s] points (pts[s], 3 doubles each, packed), a normal
 * pointer per point (nrm[s][i], null where the point has none; nrm null for
 * no normals at all) and a mark 0 or 1 per point (marks[s]). The B-splines
 * bs[s] (dimension 3, one knot vector on [0, 1]) are fitted in place; with
 * d > 0 each slot first receives a new Bezier spline of degree d from the
 * kernel's store. a position tolerance, b angle tolerance, c span limit.
 * Returns 0 when both tolerances are met, 1 when only the position one is,
 * 2 otherwise; 3 for bad input (a mark other than 0 or 1, reported through
 * the print hook, or a sequence whose points all coincide), nothing fitted. */
NUXKERNEL_API int nux_bs_fit_common_knots(int nseq, const int *npts, const double *const *pts,
                                          double **const *nrm, const int *const *marks, double a,
                                          double b, int c, int d, NUX_SPLINE **bs);

/* Region boundary: side k has nseg[k] segments, segment j with cnt[k][j]
 * points pts[k][j] (packed) and normals nrm[k][j] (packed, or null). The
 * u sides 0 and 2, then the v sides 3 and 1, are fitted with common knots;
 * their end normals are the corner normals cn. bs holds the four B-splines
 * in side order. Returns 0, or 1 when a side cannot be assembled or its
 * points cannot be fitted at all. */
NUXKERNEL_API int nux_srf_bnd_fit_common_knots(const double *const *cn, const int *nseg,
                                               const int *const *cnt, const double *const *const *pts,
                                               const double *const *const *nrm, double tol,
                                               double ang, int maxu, int maxv, NUX_SPLINE **bs);

/* The same sides fitted pair by pair through the compatible fit of point
 * sequences with normals and marks (angle tolerances 0.1); 0, or 1 when a
 * side cannot be assembled or a pair cannot be fitted. */
NUXKERNEL_API int nux_srf_bnd_fit_psets_nmls(const double *const *cn, const int *nseg,
                                             const int *const *cnt,
                                             const double *const *const *pts,
                                             const double *const *const *nrm, double tol,
                                             NUX_SPLINE **bs);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BNDFIT_H */
