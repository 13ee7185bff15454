/* Whole-surface operations that keep the point set: exchange of two
 * surface records, the domain, degree raising in u and v, reversal of a
 * direction, transposition and linear reparametrisation. Every knot double
 * is rewritten once and the sharing of equal knots is kept (mirrored where
 * a direction is reversed). C-compatible header. */
#ifndef NUX_SRFPARAM_H
#define NUX_SRFPARAM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exchanges every field but the class id; each record keeps the box of
 * the content it now holds (both boxes are computed first). */
NUXKERNEL_API void nux_srf_transfer(NUX_SURFACE *a, NUX_SURFACE *b);
/* u[0], u[1] = t(0), t(nu); v likewise. Nothing for a null surface. */
NUXKERNEL_API void nux_dom_def_srf(const NUX_SURFACE *srf, double *u, double *v);

/* ---- Degree raising ----
 * In place, for a direction that is one clamped span (dir 0 u, 1 v); a
 * rational surface comes out with flags 1. 0 for a null surface, 1 done,
 * 0 refused (degree 32 or above, more than four doubles per point). */
NUXKERNEL_API int nux_srf_deg_up(NUX_SURFACE *srf, int dir);
/* A new surface of degree one higher in u (v, both) with the same shape;
 * the input needs clamped ends in that direction and is left as it was.
 * Null for a null surface, a degree of 32 or more, or more than four
 * doubles per control point. */
NUXKERNEL_API NUX_SURFACE *nux_srf_deg_up_u(NUX_SURFACE *srf);
NUXKERNEL_API NUX_SURFACE *nux_srf_deg_up_v(NUX_SURFACE *srf);
NUXKERNEL_API NUX_SURFACE *nux_srf_deg_up_uv(NUX_SURFACE *srf);

/* ---- Parametrisation ----
 * Reversal: the domain [a, b] becomes [-b, -a]; pole flags 1 and 2 swap.
 * 1 done, 0 for a null surface. */
NUXKERNEL_API int nux_srf_rev_dir_u(NUX_SURFACE *srf);
NUXKERNEL_API int nux_srf_rev_dir_v(NUX_SURFACE *srf);
/* Exchanges u and v in place; 1 done, 0 for a null surface. */
NUXKERNEL_API int nux_srf_trns(NUX_SURFACE *srf);
/* Maps the u (v) domain linearly onto [a, b], the ends exactly; 1 done,
 * 0 for a null surface, a zero-length or non-finite domain, or b <= a. */
NUXKERNEL_API int nux_srf_chv_lnu(NUX_SURFACE *srf, double a, double b);
NUXKERNEL_API int nux_srf_chv_lnv(NUX_SURFACE *srf, double a, double b);
/* Moves the domain to start at x, keeping its length. */
NUXKERNEL_API void nux_srf_re_par_u(double x, NUX_SURFACE *srf);
NUXKERNEL_API void nux_srf_re_par_v(double x, NUX_SURFACE *srf);
/* dir 0: nux_srf_chv_lnu, otherwise nux_srf_chv_lnv. */
NUXKERNEL_API int nux_srf_prm_ab(NUX_SURFACE *srf, int dir, double a, double b);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFPARAM_H */
