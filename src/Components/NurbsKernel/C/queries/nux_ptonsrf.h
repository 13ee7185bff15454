/* Whether a point lies on a surface within a tolerance, with its surface
 * parameters and its distance from the surface: closed forms for the
 * analytic types, the closest-point search for the others, and the
 * iso-parameter curves at the knots. C-compatible header. */
#ifndef NUX_PTONSRF_H
#define NUX_PTONSRF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_ptsply.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 with (u, v) when P lies on the surface within x, else 0 ((u, v) then
 * unchanged). Planes, quadrilaterals, cylinders, cones, spheres, tori and
 * surfaces of revolution answer in closed form; a point the closed form
 * misses although it lies within x of the unbounded shape, and any point
 * of another surface, goes to the closest-point search from (u, v),
 * refined along the normal when the search's foot is off it. err: 1 the
 * search failed or the refinement ended off the normal, -1 the refinement
 * did not converge, else 0. */
NUXKERNEL_API int nux_pt_on_srf(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);
/* The same with the search a local refinement from (u, v); a point found
 * by the search replaces P (closed forms leave P alone). err 1 when the
 * refinement did not converge. */
NUXKERNEL_API int nux_pt_on_srf_uv(NUX_SURFACE *srf, double *P, double *u, double *v, double x, int *err);

/* 1 with (u, v) when P lies within x of the surface, else 0. *dist is the
 * distance measured: signed (positive on the normal's side) for planes,
 * quadrilaterals, cylinders, spheres and tori, unsigned for cones and
 * other surfaces; for the analytic types it is the distance from the
 * unbounded shape, and (u, v) comes from the closed form at the foot, or
 * from the search when the foot lies outside the domain.
 * *err 1 when the closest-point search failed. */
NUXKERNEL_API int nux_pnt_on_srf_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x,
                                     double *dist, int *err);

/* Fills rec: the analytic types through their record-filling tests (the
 * knot curves tried as well); other surfaces by the closest-point search
 * from uv (rec->uv, S and dist its result, srf_flag when it lies within
 * x), and when that misses, by the knot curves. 1 on a surface hit or a
 * knot curve hit. uv is updated on a surface hit only. */
NUXKERNEL_API int nux_pt_on_srf_eps(const double *P, NUX_SURFACE *srf, double x, double *uv,
                                    NUX_PT_ON_SRF_DATA *rec, int *err);
/* P on an iso-parameter curve at a distinct knot: the u knots first (the
 * curve at constant u; u_edge, u_val and u_rec, whose parameter is v),
 * then the v knots (v_edge, v_val, v_rec), each stopping at its first
 * hit. 1 when either hit. */
NUXKERNEL_API int nux_pt_on_kntcrv_eps(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTONSRF_H */
