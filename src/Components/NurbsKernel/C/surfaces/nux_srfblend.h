/* Blend surface between two surfaces along a rail on each: a bicubic whose
 * sections leave both surfaces tangentially, interpolated along the rails
 * at the knots of the first 3D rail, open or periodic. C-compatible
 * header. */
#ifndef NUX_SRFBLEND_H
#define NUX_SRFBLEND_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* S1, S2 the surfaces; P and Q the 3D rails on them (Q decides closure
 * only); R and S the rails in S1's and S2's parameters, parameterised like
 * P. Null for missing rails or surfaces, rails of the wrong dimension or
 * domain, or points that cannot be evaluated. */
NUXKERNEL_API NUX_SURFACE *nux_srf_blend(NUX_SURFACE *S1, NUX_SURFACE *S2, NUX_SPLINE *P,
                                         NUX_SPLINE *Q, NUX_SPLINE *R, NUX_SPLINE *S);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFBLEND_H */
