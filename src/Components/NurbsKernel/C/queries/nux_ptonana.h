/* Whether a point lies on an analytic surface, in closed form through the
 * surface's properties record, with its (u, v). C-compatible header. */
#ifndef NUX_PTONANA_H
#define NUX_PTONANA_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_ptsply.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 with the parameter *t of the first of the n arc records whose
 * rational quadratic arc holds X (conic residual within x), else 0. */
NUXKERNEL_API int nux_pt_on_bs_con(const NUX_SPAN_PRO *arcs, int n, const double *X, double *t, double x);

/* 1 with (u, v) when P lies on the plane (cylinder, sphere, torus) within
 * x; 0 off it, outside the domain, or for a surface of another type.
 * err is cleared; it is kept for the search-based tests' signature. */
NUXKERNEL_API int nux_pnt_on_pln(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);
NUXKERNEL_API int nux_pnt_on_cyl(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);
/* The cone's radius is matched within x; its apex answers with the
 * circle parameter at the start of its range. */
NUXKERNEL_API int nux_pnt_on_cne(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);
NUXKERNEL_API int nux_pnt_on_sph(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);
NUXKERNEL_API int nux_pnt_on_tor(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);

/* Bilinear quadrilateral (type 21): 1 with (u, v) when P lies within x of
 * its mid plane and inside the quadrilateral. P is moved onto the mid
 * plane when it lies off it. */
NUXKERNEL_API int nux_pnt_on_plq(NUX_SURFACE *srf, double *P, double *u, double *v, double x);
/* Surface of revolution through its revolution record: the point turned
 * into the profile's half-plane must lie on the profile within x, then
 * its direction about the axis on the reference circle. A record built
 * for another surface is rebuilt for this one (0 when that fails); a
 * null record answers 0. A point on the axis takes the circle parameter
 * at the start of its range. */
NUXKERNEL_API int nux_pnt_on_srv(NUX_SURFACE *srf, const double *P, double *u, double *v, NUX_PRO_SRV *rec,
                                 double x, int *err);
/* Frees the record's two row arrays; the record then belongs to no
 * surface. */
NUXKERNEL_API void nux_db_srv_data(NUX_PRO_SRV *rec);

/* The same with the distance to the unbounded shape first: signed,
 * positive on the side of the plane's normal or away from the axis,
 * centre or spine, unsigned for the cone (measured to the generator line
 * in the point's half-plane); beyond x answers 0 with *dist set. The
 * plane test serves bilinear quadrilaterals too. */
NUXKERNEL_API int nux_pt_on_pln_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);
NUXKERNEL_API int nux_pt_on_cyl_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);
NUXKERNEL_API int nux_pt_on_cne_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);
NUXKERNEL_API int nux_pt_on_sph_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);
NUXKERNEL_API int nux_pt_on_tor_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);

/* The same into a point-on record: dist, uv (when found) and the foot on
 * the shape in S, the closed-form answer in srf_flag; then the iso-curves
 * at the knots (nux_pt_on_kntcrv_eps) unless the point is farther than x
 * from the shape. 1 when srf_flag or a knot curve hit is set. rec->uv is
 * read as the start and kept when nothing is found. */
NUXKERNEL_API int nux_pt_on_pln_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err);
NUXKERNEL_API int nux_pt_on_cyl_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err);
NUXKERNEL_API int nux_pt_on_cne_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err);
NUXKERNEL_API int nux_pt_on_sph_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err);
NUXKERNEL_API int nux_pt_on_tor_eps_x(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTONANA_H */
