/* Degree raising and knot compatibility: raising Beziers and clamped
 * splines, raising in place to a degree, and making pairs and rings of
 * splines share degree, rationality, domain and knots; merging a ring. */
#ifndef NUX_DEGREE_H
#define NUX_DEGREE_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Highest degree the raising operations produce. */
enum { NUX_MAX_RAISED_DEGREE = 32 };

NUXKERNEL_API int nux_bs_Bez_up_deg(NUX_SPLINE *bez);
NUXKERNEL_API NUX_SPLINE *nux_bs_deg_up(NUX_SPLINE *bs);
/* Knot nodes that nux_bs_deg_up has stepped over to find the spans of its
 * control points, summed over this thread's calls: its cost, for tests. */
NUXKERNEL_API uint64_t nux_bs_deg_up_steps(void);
/* 0 done, -1 target below the degree, 1 clamping failed, 2 null spline,
 * 3 target above NUX_MAX_RAISED_DEGREE. */
NUXKERNEL_API int nux_set_deg_bs(NUX_SPLINE *bs, int k);
NUXKERNEL_API int nux_bs_kn_refine_eps(NUX_SPLINE *p, NUX_SPLINE *q, double e);
NUXKERNEL_API int nux_bs_knmlt_compat_eps(NUX_SPLINE *p, NUX_SPLINE *q, double e);
NUXKERNEL_API void nux_kn_compat_eps(NUX_SPLINE *p, double a, NUX_SPLINE *q, double b);
NUXKERNEL_API void *nux_bs_nrm_wts(NUX_SPLINE *bs);
NUXKERNEL_API int nux_bs_compat_eps(NUX_SPLINE *p, double a, NUX_SPLINE *q, double b);
NUXKERNEL_API int nux_bs_compat(NUX_SPLINE *p, NUX_SPLINE *q);
NUXKERNEL_API int nux_bsl_compat_eps(struct NUX_CURVE *crv, double e);
NUXKERNEL_API NUX_SPLINE *nux_bs_from_bsl(NUX_SPLINE *first);

#ifdef __cplusplus
}
#endif

#endif /* NUX_DEGREE_H */
