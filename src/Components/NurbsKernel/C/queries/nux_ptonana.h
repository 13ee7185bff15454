/* Whether a point lies on an analytic surface, in closed form through the
 * surface's properties record, with its (u, v). C-compatible header. */
#ifndef NUX_PTONANA_H
#define NUX_PTONANA_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_types.h"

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
/* The cone's radius is matched within 1e-7; its apex answers with the
 * circle parameter at the start of its range. */
NUXKERNEL_API int nux_pnt_on_cne(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);
NUXKERNEL_API int nux_pnt_on_sph(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);
NUXKERNEL_API int nux_pnt_on_tor(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err);

/* The same with the distance to the unbounded shape first: signed,
 * positive on the side of the plane's normal or away from the axis,
 * centre or spine; beyond x answers 0 with *dist set. */
NUXKERNEL_API int nux_pt_on_pln_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);
NUXKERNEL_API int nux_pt_on_cyl_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);
NUXKERNEL_API int nux_pt_on_sph_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);
NUXKERNEL_API int nux_pt_on_tor_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                                    int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTONANA_H */
