/* Exact curve/curve intersection: straight lines and single conic spans
 * by their implicit equations, the dispatcher over lines, circles and
 * conics, one pair of spans through the exact piece search, the span-tree
 * walk and the entry. Records are plain (overlap pieces marked), s on the
 * header's crvA. C-compatible header. */
#ifndef NUX_XCONIC_H
#define NUX_XCONIC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/surfaces/nux_crvsrfit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A line (degree 1, one span) against a conic span; swap: the line is
 * crvB. 0 when the dimensions differ, else 1 (status 1 when the span is
 * not a proper conic). */
NUXKERNEL_API int nux_x_line_conic(NUX_SPLINE *L, NUX_SPLINE *K, NUX_CCXH *h, int swap, int *status);
/* A Bezier span against a conic span; 0 when not handled (dimensions,
 * boxes apart, no proper conic, the span lying on the conic). status 1
 * when an on-conic test refused. */
NUXKERNEL_API int nux_x_Bez_conic(NUX_SPLINE *P, NUX_SPLINE *K, NUX_CCXH *h, int swap, int *status);
/* Lines, circles and single conic spans; 1 when handled. status 2 when a
 * quadratic span's ends coincide or a solver flagged. */
NUXKERNEL_API int nux_x_bs_bs_spec(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_CCXH *h, int *status);
/* One pair of leaf spans; flag 0, 1 the special cases flagged, 2 the piece
 * search reported a status. */
NUXKERNEL_API void nux_ss_intr_cc(NUX_SCV_TR *a, NUX_SCV_TR *b, NUX_CCXH *h, int dim, int *flag);
/* The span-tree walk; slots (may be null) keep trees between calls when
 * their count is at least 1. status: the last nonzero leaf flag. */
NUXKERNEL_API void nux_ccx_tree(NUX_CCXH *h, NUX_SCV_TR **slotA, NUX_SCV_TR **slotB, int countA, int countB,
                                int *status);
/* Crossings and overlap pieces of crvA and crvB, cleaned. status 0, 1 a
 * form cannot be determined, 2 a special case flagged, 3 a leaf pair
 * flagged. */
NUXKERNEL_API void nux_x_crv_crv(NUX_CCXH *h, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XCONIC_H */
