/* Surface extension: one end of the domain moved to x by continuing the
 * polynomial of the end span (beyond the end it extends, inside the end
 * span it cuts back), exactly and in place; and all four sides at once by
 * fractions of the domain. C-compatible header. */
#ifndef NUX_SRFEXT_H
#define NUX_SRFEXT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the end moved; 0 (nothing changed) when x is not beyond the end
 * span's inner knot by NUX_tol_knot, or for a null surface. */
NUXKERNEL_API int nux_srf_xtd_u_right(NUX_SURFACE *srf, double x);
NUXKERNEL_API int nux_srf_xtd_u_left(NUX_SURFACE *srf, double x);
NUXKERNEL_API int nux_srf_xtd_v_up(NUX_SURFACE *srf, double x);
NUXKERNEL_API int nux_srf_xtd_v_down(NUX_SURFACE *srf, double x);
/* Extends the sides by fractions of the domain (f0 v-min, f1 u-max, f2
 * v-max, f3 u-min), on a copy when copy is nonzero; the surface worked on. */
NUXKERNEL_API NUX_SURFACE *nux_srf_ext_fract(NUX_SURFACE *srf, int copy, double f0, double f1, double f2,
                                             double f3);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFEXT_H */
