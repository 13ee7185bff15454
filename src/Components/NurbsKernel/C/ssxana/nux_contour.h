/* Characteristic curves of a surface over the zero-contour engine: plane
 * contours, silhouettes for a view direction or an eye point, and draft
 * curves where the normal makes a given angle with a direction.
 * C-compatible header. */
#ifndef NUX_CONTOUR_H
#define NUX_CONTOUR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new 3D header (the caller's) whose x_crvs hold the section of the
 * surface with the plane through P0 with normal V, fitted to tol. Null
 * with *status 1 for a null surface or point. */
NUXKERNEL_API NUX_XSS_3D_HEADER *nux_srf_contour(NUX_SURFACE *srf, const double *P0, const double *V, double tol,
                                                 int *status);
/* The same for the silhouette: E is the eye point when perspective is
 * nonzero, else the view direction. */
NUXKERNEL_API NUX_XSS_3D_HEADER *nux_srf_horizon(NUX_SURFACE *srf, const double *E, int perspective, double tol,
                                                 int *status);
/* Runs on a header built by the caller (srfB the surface, ftol the
 * tolerance), curves appended to x_crvs: plane data (a, b, c, d) with the
 * zero set a x + b y + c z + d = 0; eye data (E, 1) or (D, 0). The
 * header's surface. */
NUXKERNEL_API NUX_SURFACE *nux_contour(double *plane, NUX_XSS_3D_HEADER *header, int fit, int *status);
NUXKERNEL_API NUX_SURFACE *nux_horizon(double *eye, NUX_XSS_3D_HEADER *header, int fit, int *status);
/* A new segment header (the caller's: srfB the surface, both tolerances
 * tol) whose curve segments hold each section curve in 3D and in the
 * surface's (u, v) (pcrvA). Null with *status 1 for a null surface or
 * point. */
NUXKERNEL_API NUX_XSS_HEADER *nux_srf_contour_2crv(NUX_SURFACE *srf, const double *P0, const double *V, double tol,
                                                   int *status);
/* Sections and silhouettes into a segment header built by the caller. */
NUXKERNEL_API void nux_contour_2crv(double *plane, NUX_XSS_HEADER *Hsegs, int fit, int *status);
NUXKERNEL_API void nux_horizon_2crv(double *eye, NUX_XSS_HEADER *Hsegs, int fit, int *status);
/* Draft curves: where the normal makes the angle (radians) or its
 * supplement with dir. A zero direction is error 904 through the error
 * hook, nothing run. */
NUXKERNEL_API NUX_SURFACE *nux_draft(const double *dir, double angle, NUX_XSS_3D_HEADER *header, int fit,
                                     int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CONTOUR_H */
