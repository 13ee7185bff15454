/* Integrals over curves, surfaces and trimmed faces: areas enclosed by
 * planar curves, surface area and the volume integral about a point, the
 * moment integrand of mass properties, and scalar or vector integrands
 * over a face's trimmed parameter region (rectangles bispan by bispan,
 * other boundaries as fans over their knot spans). Results of the region
 * integrals: 0 accurate, 1 an error estimate beyond both tolerances, 2
 * aborted through the abort hook. C-compatible header. */
#ifndef NUX_REGION_H
#define NUX_REGION_H

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/integrals/nux_integ.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Areas of planar curves ----
 * crv a spline or a curve; N the plane normal of a 3D curve (ignored in
 * 2D). *count receives the spans whose integration did not settle (their
 * last estimate is in the sum). 0, or -1 for a missing or unsuitable
 * curve (area 0). */
NUXKERNEL_API int nux_signed_area_crv(void *crv, const double *N, double tol, double *area, int *count);
NUXKERNEL_API int nux_area_crv(void *crv, const double *N, double tol, double *area, int *count);
NUXKERNEL_API int nux_area_bs(NUX_SPLINE *bs, const double *N, double tol, double *area, int *count);
/* A chain of curves; a curve that does not start where the previous one
 * ended is taken the other way round. */
NUXKERNEL_API int nux_area_crvl(NUX_CRVS_LIST *list, const double *N, double tol, double *area, int *count);

/* Data of the curve-area integrand: (P(t) - C) ^ P'(t) of one span. */
typedef struct nux_area_crv_data {
    NUX_SPLINE *bs;
    const double *N; /* 3D: the plane normal */
    double C[3];
} NUX_AREA_CRV_DATA;
NUXKERNEL_API double nux_area_crv_integrand(double t, void *data);

/* ---- Surfaces ---- */
/* |Su x Sv| at uv; data is the address of the surface pointer. */
NUXKERNEL_API double nux_area_srf_fn(const double *uv, void *srfref);
typedef struct nux_vol_srf_data {
    NUX_SURFACE *srf;
    double O[3];
} NUX_VOL_SRF_DATA;
/* (S - O) . (Su x Sv) at uv. */
NUXKERNEL_API double nux_vol_srf_fn(const double *uv, void *data);
/* Ten components: w = q . (Su x Sv) with q = S - O, then w qx, w qy, w qz,
 * w qx^2, w qy^2, w qz^2, w qy qz, w qx qz, w qx qy. 0, -1 when the
 * surface does not evaluate. */
NUXKERNEL_API int nux_mp_stdmmt_vol_fn(const double *uv, void *data, double *out);
/* Area of the whole parameter rectangle; 1 for a null surface. */
NUXKERNEL_API int nux_area_srf(NUX_SURFACE *srf, double tol, double *area);
/* Three times the signed volume of the cone from O over the surface. */
NUXKERNEL_API int nux_vol_srfs(NUX_SURFACE *srf, const double *O, double tol, double *value);

/* ---- Fans over one spline of a boundary ----
 * The region swept from the apex O to the spline's image, knot span by
 * knot span: X = (1 - s) O + s C(t), integrand times s ((C - O) ^ C').
 * abstol applies to each span. 0, 1 or 2 as above. */
NUXKERNEL_API int nux_integ_fan_bs(NUX_SPLINE *bs, const double *O, nux_integ_fn_t f, void *data, double abstol,
                                   double reltol, double *value, double *err);
NUXKERNEL_API int nux_vinteg_fan_bs(NUX_SPLINE *bs, const double *O, nux_vinteg_fn f, void *data, const double *abstol,
                                    const double *reltol, double *value, double *err, int n);

/* ---- Regions of faces ---- */
/* srf receives the face's surface before the integrand is first called.
 * flip non-zero negates the value of a face whose normal is flipped. */
NUXKERNEL_API int nux_integ_face(NUX_FACE *face, nux_integ_fn_t f, void *data, NUX_SURFACE **srf, double abstol,
                                 double reltol, int flip, double *value, double *err);
NUXKERNEL_API int nux_vintgr_face(NUX_FACE *face, nux_vinteg_fn f, void *data, NUX_SURFACE **srf, const double *abstol,
                                  const double *reltol, int flip, double *value, double *err, int n);
NUXKERNEL_API int nux_integ_bnd_rgn(NUX_BOUNDARY *bnd, nux_integ_fn_t f, void *data, NUX_SURFACE **srf, double abstol,
                                    double reltol, double *value, double *err);
NUXKERNEL_API int nux_vintgr_bndry_rgn(NUX_BOUNDARY *bnd, nux_vinteg_fn f, void *data, NUX_SURFACE **srf,
                                       const double *abstol, const double *reltol, double *value, double *err, int n);
/* 1 counter-clockwise rectangle, -1 clockwise, 2 / -2 likewise with an edge
 * of non-zero pe_tol, 0 not a rectangle; box = (u0, v0, u1, v1). */
NUXKERNEL_API int nux_q_bnd_rect(NUX_BOUNDARY *bnd, double *box);
/* Face area: nux_integ_face of nux_area_srf_fn. */
NUXKERNEL_API int nux_mp_area_fac(NUX_FACE *face, double abstol, double reltol, double *area, double *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_REGION_H */
