/* Structural queries of B-splines: clamped ends, single Bezier spans, the
 * form the control data actually has, compatibility and tangent continuity
 * of neighbouring splines. */
#ifndef NUX_BSQUERY_H
#define NUX_BSQUERY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

NUXKERNEL_API int nux_q_bs_mek(const NUX_SPLINE *bs);
NUXKERNEL_API int nux_q_bs_msek(const NUX_SPLINE *bs, int end);
NUXKERNEL_API int nux_q_Bez(const NUX_SPLINE *bs);
/* The form the object's data has: 0 open, 1 closed, 2 periodic. */
NUXKERNEL_API int nux_q_bsp(void *obj, double knot_tol, double dist_tol);
/* nux_q_bsp(bs, ...) == 2, with the end test first. */
NUXKERNEL_API int nux_q_bsp_periodic(const NUX_SPLINE *bs, double knot_tol, double dist_tol);
NUXKERNEL_API int nux_q_bs2_compat(const NUX_SPLINE *a, const NUX_SPLINE *b);
NUXKERNEL_API int nux_q_bs2_G1(NUX_SPLINE *a, NUX_SPLINE *b);
NUXKERNEL_API int nux_q_node_G1(NUX_SPLINE *bs, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BSQUERY_H */
