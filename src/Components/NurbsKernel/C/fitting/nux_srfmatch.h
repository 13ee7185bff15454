/* Bringing surfaces into agreement with other geometry: a curve's knots
 * into a surface, snapping a parameter to a near knot, orienting a surface
 * by two corner points, and the side of a tangency between two surfaces.
 * C-compatible header. */
#ifndef NUX_SRFMATCH_H
#define NUX_SRFMATCH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Inserts bs's interior knots with their multiplicities into srf, in u for
 * dir 0, else in v; 0 for null arguments, else 1. */
NUXKERNEL_API int nux_srf_crv_knots(NUX_SURFACE *srf, NUX_SPLINE *bs, int dir);
/* Makes *pa and *pb compatible: equal degrees, rational form, domains
 * (pb mapped onto pa's) and knot vectors; the surfaces may be replaced.
 * 0 done (also for null), -1 failed with *which 1 (degrees or form) or 2
 * (knots). */
NUXKERNEL_API int nux_srf_compat(NUX_SURFACE **pa, NUX_SURFACE **pb, int *which);
/* The knot nearest u when nearer than frac times the domain length, else u. */
NUXKERNEL_API double nux_srf_adjust_u_param(NUX_SURFACE *srf, double u, double frac);
NUXKERNEL_API double nux_srf_adjust_v_param(NUX_SURFACE *srf, double v, double frac);
/* Reorients srf so that P lies at (umin, vmin) and Q at (umax, vmin), both
 * domains starting at 0: 0, or -1 (unchanged) when the points are not at
 * suitable corners. */
NUXKERNEL_API int nux_srf_match_corners(NUX_SURFACE *srf, const double *P, const double *Q);
/* Relative position of two surfaces touching at uvA, uvB across dir:
 * side1 and side2 (at knots, from the other side) are 3 / -3 equal
 * curvature, -2 / 2 by the sign of the curvature difference; err 1 or 2
 * when srfA's or srfB's curvature failed. */
NUXKERNEL_API void nux_side_srfA_srfB_tan(const double *dir, int sense, int orientA,
                                          const double *uvA, NUX_SURFACE *srfA, int orientB,
                                          const double *uvB, NUX_SURFACE *srfB, int *side1,
                                          int *side2, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFMATCH_H */
