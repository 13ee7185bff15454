/* Perpendicular feet on a power-form span and the two-spline iterations to
 * an extremal chord (perpendicular to both splines) and to a common tangent
 * line. C-compatible header. */
#ifndef NUX_PRPIT_H
#define NUX_PRPIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameters in [iv[0], iv[1]] (both ends included, ascending) where the
 * span is perpendicular to the line from P; the span holds its polynomial
 * in ascending powers (type 101: of the fraction of [t0, t1]; procedural
 * spans take and give fractions). The count, -1 when every parameter is a
 * foot, -2 for a degree beyond 32 (rational) or 49 (polynomial). */
NUXKERNEL_API int nux_prp_pow(const double *P, NUX_SPLINE *span, const double *iv, double *out);

/* (s, t) towards a chord perpendicular to both splines: 0 converged, 1
 * not; A and B receive the last points. */
NUXKERNEL_API int nux_extr_bs_bs_it(NUX_SPLINE *C1, NUX_SPLINE *C2, double *s, double *t,
                                    double *A, double *B);
/* (s, t) towards a line tangent to both splines (in the plane, or seen
 * along e for space curves): 0 converged, 1 not, -1 a degenerate system. */
NUXKERNEL_API int nux_tan_bs2_it(NUX_SPLINE *C1, double *s, NUX_SPLINE *C2, double *t,
                                 const double *e, double *A, double *B);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PRPIT_H */
