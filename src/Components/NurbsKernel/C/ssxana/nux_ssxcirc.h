/* Analytic surface pairs whose intersections are circles, straight lines or
 * polygons: sphere with cylinder, plane or sphere, cylinder with cylinder,
 * plane with plane (planes and planar quads); and the circle services they
 * share with the trimming edges on spheres. Each builder answers 1 when it
 * handled the pair (possibly with no result), 0 to leave it to the general
 * intersection. C-compatible header. */
#ifndef NUX_SSXCIRC_H
#define NUX_SSXCIRC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CP_LIST;
struct NUX_CURVE;

/* reversed = 1 when srfA is the cylinder (the plane for nux_x_sph_pln). */
NUXKERNEL_API int nux_x_sph_cyl(NUX_XSS_3D_HEADER *h, int reversed, int *err);
NUXKERNEL_API int nux_x_sph_pln(NUX_XSS_3D_HEADER *h, int reversed, int *err);
NUXKERNEL_API int nux_x_sph_sph(NUX_XSS_3D_HEADER *h, int *err);
NUXKERNEL_API int nux_x_cyl_cyl(NUX_XSS_3D_HEADER *h, int *err);
/* Coplanar quads overlapping in a polygon give its chained edges in
 * x_crvs_ov; one common segment goes to x_crvs, a single touching point
 * to x_pts. */
NUXKERNEL_API int nux_x_pl_pl(NUX_XSS_3D_HEADER *h);

/* Appends to the list (dimension 4) the points where the circle (C, unit
 * normal n, radius R) crosses the surface's knot lines. *err on a failed
 * projection. */
NUXKERNEL_API void nux_x_cirsrf_knpl(NUX_SURFACE *srf, const double *C, const double *n, double R, double partol,
                                     struct NUX_CP_LIST *list, int *err);
/* The plane of the knot line u = knot (dir 0) or v = knot (dir 1): a point
 * and the unit normal; 1, or 0 when it cannot be formed. */
NUXKERNEL_API int nux_srf_uv_pln(NUX_SURFACE *srf, int dir, double knot, double *P, double *N);
/* 0, 1 or 2 points (into pts, 3 doubles each) where the circle meets the
 * plane (Pp, unit Np). */
NUXKERNEL_API int nux_x_circ_ipl(const double *C, const double *n, double R, const double *Pp, const double *Np,
                                 double partol, double chordtol, double *pts);
/* A new curve of one circle spline from S over the sweep angle with knots
 * at the list's points (their angles stored as fourth coordinates, the
 * list sorted by them), or null. */
NUXKERNEL_API struct NUX_CURVE *nux_cir_kn_at_pts(const double *C, const double *n, double R, const double *S,
                                                  double sweep, struct NUX_CP_LIST *list);
/* Appends to x_crvs the runs of spans of bs lying on both surfaces, and to
 * x_pts its isolated touching points. bs stays the caller's. */
NUXKERNEL_API void nux_xss_bs_trim(NUX_XSS_3D_HEADER *h, NUX_SPLINE *bs, int *err);
/* Radial projections onto a sphere and a cylinder: 1, or 0 when the point
 * lies within NUX_tol_dist of the centre (axis). */
NUXKERNEL_API int nux_pt_to_sph(const double *P, const NUX_PRO_SPH *sph, double *out);
NUXKERNEL_API int nux_pt_to_cyl(const double *P, const NUX_PRO_CYL *cyl, double *out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXCIRC_H */
