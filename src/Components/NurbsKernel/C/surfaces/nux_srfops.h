/* Surface operations beside the surface class: display as boundary and iso
 * curves, division at a parameter, and the knot-vector splines of a
 * surface. C-compatible header. */
#ifndef NUX_SRFOPS_H
#define NUX_SRFOPS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The two-parameter display, then the four boundary curves (umin, vmin,
 * umax, vmax). -1 when the domain is unknown or a boundary display
 * failed, else the result of the two-parameter display. */
NUXKERNEL_API int nux_display_srf(NUX_SURFACE *srf);

/* Splits *srf at x in u (dir 1) or v (dir 2): *srf keeps the part before x
 * and *out receives the part after it. At the domain start (within the
 * knot tolerance) the whole surface moves to *out and *srf is cleared; at
 * the end *out is null. -1 for a bad direction or a failed domain or knot
 * insertion, -2 for a null reference, -3 when *srf is not a surface. */
NUXKERNEL_API int nux_srf_div(double x, int dir, NUX_SURFACE **srf, NUX_SURFACE **out);

/* A spline of dimension dim (0: the surface's) over the surface's u (v)
 * knots, sharing doubles where the surface's columns (rows) do; control
 * points allocated, not set. Null for a null surface or negative dim. */
NUXKERNEL_API NUX_SPLINE *nux_bld_bs_srf_u(NUX_SURFACE *srf, int dim);
NUXKERNEL_API NUX_SPLINE *nux_bld_bs_srf_v(NUX_SURFACE *srf, int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFOPS_H */
