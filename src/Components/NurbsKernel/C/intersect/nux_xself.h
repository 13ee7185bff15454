/* Where a curve meets itself: crossings (s < t, one point) and stretches
 * where it folds back over itself, as plain records (overlap pieces
 * marked), from a walk of the curve's span tree against itself; the count
 * of self-intersections and the cutting out of loops. C-compatible
 * header. */
#ifndef NUX_XSELF_H
#define NUX_XSELF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/surfaces/nux_crvsrfit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Self-intersection of one span (a piece over [0, 1]): *n > 0 crossings
 * (u, v) in out, *n < 0 that many stretches [a, b], 0 none; out holds up
 * to four values. */
NUXKERNEL_API void nux_x_self_Bez(NUX_PLY *piece, int *n, double *out);
NUXKERNEL_API void nux_x_self_Bez3(NUX_PLY *piece, int *n, double *out);
/* The tree walk over crvA against itself; records appended unsorted.
 * slot: a tree kept between calls (an empty slot receives one, kept when
 * count >= 1), or null. status 1 when a span pair failed. */
NUXKERNEL_API void nux_x_crv_self_tr(NUX_CCXH *h, NUX_SCV_TR **slot, int count, int *status);
/* Duplicates and points inside overlap pieces removed, point records put
 * in order, a closed curve's lone seam record dropped. */
NUXKERNEL_API void nux_Hcc_clean_slf(NUX_CCXH *h);
/* Sets crvB to crvA, walks and cleans; status 0, or 1 when a span pair
 * failed (the records found stay). */
NUXKERNEL_API void nux_x_crv_self(NUX_CCXH *h, int *status);
/* Replaces crvA by the curve with its loops cut out. */
NUXKERNEL_API void nux_Hcc_trim_slf(NUX_CCXH *h);
/* Number of self-intersections (a closed curve's seam not counted); with
 * trim the loops are cut out and *crv receives the new curve. */
NUXKERNEL_API int nux_q_x_crv_self(struct NUX_CURVE **crv, int trim, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XSELF_H */
