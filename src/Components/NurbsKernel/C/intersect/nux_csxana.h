/* Curve spans against planes, cylinders, cones, spheres and tori within a
 * tolerance: each Bezier span is put into the surface's implicit equation,
 * whose roots are crossings and whose stationary points are touches; the
 * span's crossings with the surface's knot lines and its ends within eps
 * are added, every record gets its side marks from samples between the
 * candidates, and the span's records go into the caller's ring.
 * C-compatible header. */
#ifndef NUX_CSXANA_H
#define NUX_CSXANA_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

/* Kinds of the derived data on a surface kept for the curve/surface
 * road: the planes of its knot lines (the knot-line step), and a
 * cylinder's or sphere's bispans as Bezier patches (the records' points
 * and derivatives). */
enum { NUX_SUB_STR_KNOT_PLANES = 39, NUX_SUB_STR_SPAN_PATCHES = 40 };

#ifdef __cplusplus
extern "C" {
#endif

/* Every span of bs against the header's surface; *status 1 when a span
 * failed (the others still ran). */
NUXKERNEL_API void nux_x_bs_srf_spec_eps(NUX_SPLINE *bs, NUX_XCS_HEADER *h, int *status);
/* One Bezier span; *status nonzero on a failure (1 type routine, 2 knot
 * lines, 3 span ends, 4 side marks). Nothing for a surface that is not a
 * plane, cylinder, cone, sphere or torus. */
NUXKERNEL_API void nux_x_Bez_srf_spec_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status);
/* Per type: both candidate lists (room for nux_xbez_roots_cap(B->m)
 * values each; counts -1 when the polynomial vanishes) and their records
 * in the header's ring. *status 1 without a properties record, 2 when a
 * candidate's record failed. */
NUXKERNEL_API void nux_x_Bez_pln_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2,
                                     int *n2, int *status);
NUXKERNEL_API void nux_x_Bez_cyl_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2,
                                     int *n2, int *status);
NUXKERNEL_API void nux_x_Bez_cne_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2,
                                     int *n2, int *status);
NUXKERNEL_API void nux_x_Bez_sph_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2,
                                     int *n2, int *status);
NUXKERNEL_API void nux_x_Bez_tor_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2,
                                     int *n2, int *status);
/* Records of the candidates of both lists that lie within eps. */
NUXKERNEL_API void nux_Bez_iconic_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int n1, const double *l1, int n2,
                                      const double *l2, int *status);
/* Records where the span crosses the surface's knot lines (collapsed
 * edges skipped); *status 1 intersection failed, 2 a record failed. */
NUXKERNEL_API void nux_x_Bez_knt_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status);
/* Records at the span's ends when they lie within eps. */
NUXKERNEL_API void nux_Bez_srf_ends_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status);
/* A record at (t, u, v) with its flags, marks -2; null when (u, v) lies in
 * no bispan or t outside the span. *status 1 when the signed distance
 * could not be measured (the record is still made). */
NUXKERNEL_API NUX_CSXD_EPS *nux_bld_csxd_spec(double t, double u, double v, NUX_SPLINE *B, NUX_SURFACE *srf,
                                              int *status);
/* Side marks of a span's records (ascending t) from samples between the
 * sorted candidates. */
NUXKERNEL_API void nux_csxd_set_sides_spec(NUX_CSXD_EPS *ring, double eps, NUX_SPLINE *B, NUX_SURFACE *srf,
                                           const double *l1, int n1, const double *l2, int n2, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSXANA_H */
