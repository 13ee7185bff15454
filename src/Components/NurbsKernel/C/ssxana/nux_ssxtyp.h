/* Analytic surface pairs: relative position of two quadrics (typing codes
 * with the points, lines and circles each code needs), coincidence tests,
 * the root finder of the one-parameter equations of the quadric pairs,
 * knot-line crossings of a surface pair and the surface/surface result
 * header. C-compatible header. */
#ifndef NUX_SSXTYP_H
#define NUX_SSXTYP_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Plane/plane: 2 coincident, 1 a line (point P, unit direction D), 0 apart
 * or parallel, -1 on a degenerate direction or a properties status. */
NUXKERNEL_API int nux_xss_plpl_typ(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *P, double *D,
                                   double *measure, int *status);
/* Cylinder/cylinder: 0 apart or nested, 1 general crossing, 2 touching at
 * pt, 3/4 tangent along line 1 (by orientation), 5 two lines, 6 coincident;
 * -1 when a properties record cannot be read. */
NUXKERNEL_API int nux_xss_cycy_typ(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *l1s, double *l1e,
                                   double *l1d, double *l2s, double *l2e, double *l2d, double *pt,
                                   double *measure);
/* Plane/cylinder: 0 apart, 1 ellipse, 2 circle (about centre), 3/4 tangent
 * line p1-p2, 5 two lines p1-p2 and p3-p4; -1 on failure. */
NUXKERNEL_API int nux_xss_plcy_typ(NUX_SURFACE *pln, NUX_SURFACE *cyl, double x, double *p1, double *p2,
                                   double *d1, double *p3, double *p4, double *d2, double *centre);
/* Plane/cone: 0 no contact, 1 ellipse, 2 circle, 3 parabola, 4 hyperbola,
 * 5/6 one generator p1-p2, 7 two generators, 8 the apex point, 9 a
 * touching point (pt); -1 when undecided. */
NUXKERNEL_API int nux_xss_plcn_typ(NUX_SURFACE *pln, NUX_SURFACE *cne, double x, double *p1, double *p2,
                                   double *d1, double *p3, double *p4, double *d2, double *pt);
/* A circle (centre C, radius r, unit normal D) against the plane (O, n):
 * parallel planes 1 above, 2 below, 0 in it; otherwise 5 two crossings,
 * 4/6 touching from above/below, 3 above, 7 below, -1 undecided. */
NUXKERNEL_API int nux_plcn_circ_typ(const double *C, double r, const double *D, const double *O,
                                    const double *n, double x, double *P1, double *P2);
/* Cylinder/sphere: 0 apart, 1 general, 2 touching at pt, 3/4 tangent circle
 * about c1, 5 circle about c1, 6 about c2, 7 both; -1 on failure. */
NUXKERNEL_API int nux_xss_cysp_typ(NUX_SURFACE *cyl, NUX_SURFACE *sph, double x, double *c1, double *c2,
                                   double *pt);
/* Sphere/sphere: 4 coincident, 0 concentric, nested or apart, 2/3 touching
 * at pt, 5 a circle (pt, unit D, radius) with its types on A and B; -1 on
 * failure. */
NUXKERNEL_API int nux_xss_spsp_typ(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *measure, double *pt,
                                   double *D, double *radius, int *typeA, int *typeB);
/* Plane/sphere: 0 apart, 4 touching at centre, else the circle (centre,
 * radius) typed by nux_circ_sph_typ; -1 on failure. */
NUXKERNEL_API int nux_xss_plsp_typ(NUX_SURFACE *pln, NUX_SURFACE *sph, double x, double *centre,
                                   double *radius);
/* A circle (centre Q, unit normal m) on a sphere: 2 a latitude, 3 a
 * meridian, 1 otherwise; -1 on failure. */
NUXKERNEL_API int nux_circ_sph_typ(NUX_SURFACE *sph, const double *Q, const double *m, double x, double e);

/* 1 when the like analytic surfaces coincide within x, 0 when not, -1 for
 * a pair that is not of like analytic surfaces. */
NUXKERNEL_API int nux_xss_q_spec_ov(NUX_SURFACE *A, NUX_SURFACE *B, double x, double *measure, int *status);
/* Number of tangent directions of the intersection at a touching point
 * pair (evaluated to second order): -1 when the curvature forms agree or
 * on a status, 0 isolated touching, 1 or 2. */
NUXKERNEL_API int nux_xss_n_ov_pt(const double *uvA, NUX_SURFACE *A, const double *uvB, NUX_SURFACE *B,
                                  int *status);
/* 1 when the surfaces coincide near the point pair, a negative value when
 * the pair touches (within x) and the surfaces agree to second order
 * there, 0 otherwise. */
NUXKERNEL_API int nux_xss_q_ov_pt(const double *uvA, void *A, const double *uvB, void *B, double x,
                                  int *status);

/* Angles theta in [0, 2 pi) with P(cos t) + sin t Q(cos t) = 0 or its
 * mirror: the number written (sorted), -1 when the squared equation
 * vanishes identically. angles holds 2 max(2 dp, 2 dq + 2) doubles. */
NUXKERNEL_API int nux_ssx_rooter(const double *P, int dp, const double *Q, int dq, double *angles);
/* Angles brought into [0, 2 pi], sorted, each within 1e-7 of the last
 * kept merged into it, the turn closed by the first + 2 pi (an empty list
 * starts at 0): the count written to out, which holds n + 2. */
NUXKERNEL_API int nux_ssx_merge_angles(const double *ang, int n, double *out);
/* 1 when point n of the 3D array lies farther than NUX_tol_dist from each
 * of points 0 .. n - 1. */
NUXKERNEL_API int nux_q_new_pt_in_array(const double *pts, int n);
/* Points where the knot lines of each surface cross the other: the number
 * found; the first cap of them are written to pts (3 doubles each), so a
 * result above cap asks for a larger array. 0 on a status. */
NUXKERNEL_API int nux_srf_srf_knt_crvs(NUX_SURFACE *A, NUX_SURFACE *B, double *pts, int cap, int *status);

/* The distinct knots of direction dir (0 u, 1 v) within the domain,
 * increasing: the number found, the first cap of them written. */
NUXKERNEL_API int nux_srf_dom_knots(const NUX_SURFACE *srf, int dir, double *out, int cap);

/* A new surface/surface result header owning the three lists (empty ones
 * made for null arguments); nux_db_ssxh deletes it with them. */
NUXKERNEL_API NUX_XSS_3D_HEADER *nux_bld_ssxh(NUX_SURFACE *A, NUX_SURFACE *B, void *crvs, void *pts,
                                              void *crvs_ov, double ftol);
NUXKERNEL_API int nux_db_ssxh(NUX_XSS_3D_HEADER **h);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXTYP_H */
