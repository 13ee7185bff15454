/* Arc length of spans, splines and curves. The per-span lengths and the
 * total of a spline are cached in its derived data (kind 21) for the
 * tolerance they were computed with; every change of the spline drops them. */
#ifndef NUX_ARCLEN_H
#define NUX_ARCLEN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* count (may be null) receives the number of spans whose integration did
 * not converge; their best estimate is still counted in the length. */
NUXKERNEL_API double nux_len_bs(NUX_SPLINE *bs, double tol, int *count);
NUXKERNEL_API double nux_len_crv(struct NUX_CURVE *crv, double tol, int *count);
/* Length of the current span; flag 1 when the integration did not
 * converge. */
NUXKERNEL_API double nux_len_sp(NUX_SPLINE *bs, double tol, int *flag);
NUXKERNEL_API double nux_len_seg_Rom(NUX_SPLINE *bs, double a, double b, double tol, int *flag);
NUXKERNEL_API double nux_len_carc_3pt(const double *P0, const double *Pm, const double *P1,
                                      int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ARCLEN_H */
