/* Surface constructors of the Nux interface: a bilinear surface through
 * four corners in any order round the quadrilateral, a tabulated cylinder
 * (a curve extruded along a direction) and a ruled surface through a list
 * of curves. Results through the last argument (cleared first, owned by
 * the caller); -1 for a null result pointer, -2 for missing input, -99
 * when the check switch is on and the result fails the check.
 * C-compatible header. */
#ifndef NUX_NUXCONSTR_H
#define NUX_NUXCONSTR_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -3 degenerate corners, -4 no untwisted order, -5 no surface. */
NUXKERNEL_API int Nux_constr_srf_4pt(double *p, double *q, double *r, double *s, void **surface);
/* -3 curve not 3D, -4 |length| within the distance tolerance, -5 a
 * direction that cannot be normalised, -6 no B-spline of the curve, -7 the
 * extrusion failed, -8 a kinked result that needs a shell (shells are not
 * available yet). */
NUXKERNEL_API int Nux_constr_srf_tabcyl(void *curve, double *direction, double length, void **result);
/* A list (class 6) or curve list (class 13) of curves: -3 another kind,
 * -4 fewer than 2 members, -5 a member without a B-spline, -6 the shell of
 * ruled surfaces could not be built (shell joins are not available yet). */
NUXKERNEL_API int Nux_constr_srf_ruled(void *curves, void **shell);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXCONSTR_H */
