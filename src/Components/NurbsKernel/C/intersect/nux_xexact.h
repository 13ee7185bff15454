/* Exact intersection of straight lines and circles: crossings within the
 * kernel's point tolerance and the overlap piece of two collinear
 * segments, appended to a plain curve/curve header's ring with s on the
 * header's crvA. C-compatible header. */
#ifndef NUX_XEXACT_H
#define NUX_XEXACT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameter of the geometric fraction a along a line of one span of
 * degree 1 (weights honoured), snapped to its knots; 1 when inside the
 * span, 0 outside. */
NUXKERNEL_API int nux_line_frac_to_t(NUX_SPLINE *line, double a, double *t);
/* Two lines (degree 1, one span): their crossing, or the ends of their
 * common stretch when collinear (the start with ovl 1 first). 0 when the
 * dimensions differ, else 1. */
NUXKERNEL_API int nux_x_line_line(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_CCXH *h);
/* A line against a circle; swap: the line is crvB. 0 when not handled;
 * status 1 when an on-circle test flagged. */
NUXKERNEL_API int nux_x_line_cir(NUX_SPLINE *L, NUX_SPLINE *C, NUX_CCXH *h, int swap, int *status);
/* Two circles, in one plane (either sense) or in crossing planes. 0 when
 * not handled (dimensions, descriptions, parallel distinct planes,
 * concentric); status 1 when an on-circle test flagged. */
NUXKERNEL_API int nux_x_cir_cir(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_CCXH *h, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XEXACT_H */
