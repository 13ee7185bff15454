/* Closed-form distances and parameter steps of the curve/surface
 * intersection: a surface parameter step that wraps periodic parameters
 * and clamps to a box or the domain, the signed distance of a point from
 * a plane, cylinder, cone, sphere or torus, distances from a circle, a
 * line and between two lines, and the clipping of a ray to a box.
 * C-compatible header. */
#ifndef NUX_CSXDIST_H
#define NUX_CSXDIST_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

struct NUX_SRFDAT;

#ifdef __cplusplus
extern "C" {
#endif

/* A point of a surface carried from call to call: (u, v), the point and
 * its derivatives, the normal, a slot for an evaluation workspace (the
 * kernel's evaluators keep none) and an optional parameter box (umin,
 * vmin, umax, vmax). */
typedef struct nux_srf_pt_state {
    NUX_SURFACE *srf;
    double uv[2];
    double S[3];
    double Su[3], Sv[3];
    double N[3];
    void *work;
    const double *box;
} NUX_SRF_PT_STATE;

/* uv += duv; a periodic direction wraps into the domain; then clamped to
 * box (umin, vmin, umax, vmax) or, without one, to the domain widened by
 * NUX_tol_knot. */
NUXKERNEL_API void nux_set_duv(double *uv, const double *duv, const double *box, NUX_SURFACE *srf);
/* Foot of P on the state's surface by tangent-plane steps from the
 * state's (u, v): the iteration count (> 0) with the state evaluated at
 * the foot and X the last projection of P on the tangent plane, or 0.
 * tol > 0 is raised to NUX_tol_dist; tol <= 0 iterates while the distance
 * still shrinks fast, down to machine accuracy. */
NUXKERNEL_API int nux_d_pt_srf_it(const double *P, NUX_SRF_PT_STATE *state, double *X, double tol);
/* The point of the curve where the state's surface meets the plane through
 * Q with normal D that lies nearest P: iterations (> 0) with the state at
 * that point, or 0; *status 1 when a normal could not be evaluated. tol
 * <= 0 iterates adaptively from NUX_tol_dist. */
NUXKERNEL_API int nux_d_pt_s_ipl_it2(const double *P, NUX_SRF_PT_STATE *state, const double *Q, const double *D,
                                     double tol, int *status);
/* The point X of the intersection curve of two surfaces nearest P, both
 * states moved onto it: iterations (> 0) or 0. */
NUXKERNEL_API int nux_d_pt_ss_it(const double *P, NUX_SRF_PT_STATE *A, NUX_SRF_PT_STATE *B, double *X, double tol);
/* The point where the curve common to two surfaces crosses the plane
 * through Q with normal D, both records' (u, v) stepped towards it: the
 * iteration count when both points come within x of it; 0 for a
 * degenerate normal or direction or no convergence in 17; -1 a step
 * across A parallel to B's tangent plane, -2 the curve parallel to the
 * plane, -3 no parameter step. X gets the last target point. */
NUXKERNEL_API int nux_x_sspl_it(struct NUX_SRFDAT *A, struct NUX_SRFDAT *B, const double *Q, const double *D,
                                double *X, double x);
/* A common point of two surfaces refined from parameter pairs and points
 * on each towards their midpoint: the iteration's count (> 0) with the
 * refined parameters, the surface points and the distance of the point on
 * A from the start midpoint, or 0. */
NUXKERNEL_API int nux_uvuv_to_ss_it(NUX_SURFACE *A, NUX_SURFACE *B, const double *uvA, const double *uvB,
                                    const double *PA, const double *PB, double *uvA_out, double *uvB_out,
                                    double *PA_out, double *PB_out, double *dist);
/* Signed distance of P from an analytic surface, positive on the side its
 * normal points to; *status 1 and result 0 for other surfaces. */
NUXKERNEL_API double nux_d_pt_srf_spec(const double *P, NUX_SURFACE *srf, int *status);
/* Distance of P from the circle of centre C, unit axis A and radius R
 * (dim 2: the circle in the plane). */
NUXKERNEL_API double nux_d_pt_circle(const double *P, const double *C, const double *A, double R, int dim);
/* Closest points X, Y of the lines P + s U and Q + t V (unit directions);
 * 1 when parallel (the feet then split the offsets in half). */
NUXKERNEL_API int nux_dist_ray_ray(const double *P, const double *U, const double *Q, const double *V,
                                   double *dist, double *X, double *Y, int dim);
/* Distance from P to the line through Q with unit direction U. */
NUXKERNEL_API double nux_dist_pt_to_ray(const double *P, const double *Q, const double *U, int dim);
/* The parameter interval [*tlo, *thi] of the ray P + t D inside the box
 * grown by eps + NUX_tol_dist: 1 found, 0 the ray misses, -1 a bound is
 * missing. */
NUXKERNEL_API int nux_ray_box_clip(const double *P, const double *D, const nux_mmbox *box, int dim, double eps,
                                   double *tlo, double *thi);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSXDIST_H */
