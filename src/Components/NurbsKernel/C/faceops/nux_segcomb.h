/* Chains of new trimming edges joined at their vertices: every loose chain
 * end is attached to the face's old trimming edges there or to another
 * chain, ends meeting at one vertex in angular order round it; and the
 * predicate behind that order, whether a curve leaves a vertex between two
 * others. C-compatible header. */
#ifndef NUX_SEGCOMB_H
#define NUX_SEGCOMB_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Completes the chain ends of every face of the ring. *count holds on
 * entry how many ends may stay unconnected and on return how many did.
 * Failures go through the error hook (7732 and those of the steps). */
NUXKERNEL_API void nux_te_segs_comb(NUX_FTES **ring, int *count, int *err);

/* Whether curve A leaves the common vertex between B0 (arriving) and B1
 * (leaving), turning positively about N (null: (0, 0, 1); plane curves
 * always use it). senseA 1 takes A as arriving at the vertex; a reverse
 * flag runs a curve the other way. 1 between (*onB0 / *onB1 1 when A
 * leaves along B0 / B1), 0 not, -1 with *code: 1 dimensions differ, 2 / 3
 * dimension below 2 / above 3, 11 / 21 / 31 an evaluation of A / B0 / B1
 * failed, 15 / 25 / 35 a 3D tangent off the plane normal to N. */
NUXKERNEL_API int nux_eA_betw_eB0_eB1(int senseA, const double *N, int revA, double tA, void *A, int revB0,
                                      double tB0, void *B0, int revB1, double tB1, void *B1, int *onB0,
                                      int *onB1, int *code);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SEGCOMB_H */
