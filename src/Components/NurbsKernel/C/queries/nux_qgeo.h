/* Small geometric constructions and local iterations: least-squares planes
 * through points, the corner of two rays (conic and cubic control
 * polygons), the corner ratio of a three-point arc, a sorted list of
 * values in a control-point list, spheres through one to four points, and
 * the Newton iterations to the foot of a perpendicular or a tangent point
 * on a spline and to the foot of a normal on a surface.
 * C-compatible header. */
#ifndef NUX_QGEO_H
#define NUX_QGEO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CP_LIST;
struct NUX_CPOINT;

/* ---- Planes through points ----
 * Centroid and unit normal of the least-squares plane of n points; the
 * result is the root-mean-square distance from it. status 0, 1 when the
 * normal is not well determined (points nearly collinear or spread evenly),
 * -1 for too short lists, lists of another dimension or a failed axes
 * computation (result 0). */
NUXKERNEL_API double nux_plane_pts(int n, const double *const *pts, double *centroid, double *normal,
                                   int *status);
NUXKERNEL_API double nux_plane_cpts(int n, const struct NUX_CPOINT *first, double *centroid,
                                    double *normal, int *status);
NUXKERNEL_API double nux_plane_cpl(const struct NUX_CP_LIST *list, double *centroid, double *normal,
                                   int *status);

/* ---- Rays ----
 * Corner of the ray leaving P0 along T0 and the ray reaching P1 along T1:
 * 1 with Q there when both ray parameters exceed NUX_tol_dist10, else 0
 * with Q the midpoint of P0 and P1. */
NUXKERNEL_API int nux_tri_rayray(const double *P0, const double *T0, const double *P1,
                                 const double *T1, double *Q, int dim);
/* Inner points X1 = P + s D1 and X2 = Q - t D2 of a cubic's control polygon
 * (3D, unit directions): 1 when they coincide within NUX_tol_dist, 2 when
 * not, 0 (both the midpoint) when the rays do not meet ahead of both ends
 * with a balance s / (s + t) strictly between 0.1 and 0.9. */
NUXKERNEL_API int nux_quad_rayray(const double *P, const double *D1, const double *Q,
                                  const double *D2, double *X1, double *X2);
/* Vertex V and corner ratio w of the arc from A to B with corner C; err 1
 * (w = 1, error 1141 reported) when V falls on C; V, w untouched when a
 * direction vanishes. */
NUXKERNEL_API void nux_pt_elp_vtx_3d(const double *A, const double *B, const double *C, double *V,
                                     double *w, int *err);

/* ---- Sorted values ----
 * Inserts x into an ascending one-dimensional list (duplicates kept). */
NUXKERNEL_API void nux_cpl_ins(double x, struct NUX_CP_LIST *list);
/* The same, creating an empty list of dimension 1 first when *list holds
 * none; nothing for a null pointer. */
NUXKERNEL_API void nux_cpl_bld_ins(double x, struct NUX_CP_LIST **list);

/* ---- Spheres ----
 * Centre and radius of a sphere through one to four points; centre is the
 * hint on entry (modes 2, 4, 6, 7), radius the wanted radius (modes 2, 4,
 * 6). Modes: 1 P0 and the centre, 2 P0 and r, 3 P0 P1, 4 P0 P1 and r, 5
 * P0 P1 P2, 6 P0 P1 P2 and r, 7 P0 P1 P2 and the hint, 8 four points.
 * 0 success, 1 failure (mode 5: the circle routine's result). */
NUXKERNEL_API int nux_cen_rad_sph_thru_pts(const double *const *points, double *centre,
                                           double *radius, int mode);

/* ---- Iterations ----
 * Foot of the perpendicular from Q on the spline, from *t: 0 converged, 1
 * not, -1 failed; the spline's cursor is restored. */
NUXKERNEL_API int nux_pt_nrm_bs_it(NUX_SPLINE *bs, const double *Q, double *t);
/* Point whose tangent line, seen along N, passes through Q (3D). */
NUXKERNEL_API int nux_pt_tan_bs_it(NUX_SPLINE *bs, const double *Q, const double *N, double *t);
/* Foot of the normal from Q on the surface from (*u, *v) (3D): -1 failed,
 * else 0 converged or 1 not; the surface point there in S. */
NUXKERNEL_API int nux_pt_nrm_srf_it(NUX_SURFACE *srf, const double *Q, double *u, double *v,
                                    double *S);
/* The same within the bounds lo / hi ((u, v) pairs; the domain when null):
 * uv_out receives the end, S (may be null) the point, N the unit normal,
 * dev |(S - Q) x N|. 0 on the normal, 1 not on it, -1 no convergence. */
NUXKERNEL_API int nux_pt_nrm_srf_it3(NUX_SURFACE *srf, const double *Q, const double *uv,
                                     const double *lo, const double *hi, double *uv_out,
                                     double *S, double *N, double *dev);
NUXKERNEL_API int nux_pt_nrm_srf_it2(NUX_SURFACE *srf, const double *Q, double *u, double *v,
                                     double *S);

#ifdef __cplusplus
}
#endif

#endif /* NUX_QGEO_H */
