/* Arc-length compatible section families: the B-splines of a curve's ring
 * reparameterised by relative arc length, given common breakpoints (close
 * ones snapped, others inserted), refined by bisection where equal
 * parameters still disagree in relative length, and brought to one degree
 * and rational flag; and the surface lofted linearly through them.
 * C-compatible header. */
#ifndef NUX_SRFALEN_H
#define NUX_SRFALEN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Deepest bisection of a common span; reaching it sets the error. */
#define NUX_ALBS_MAX_DEPTH 24

/* Knots of a B-spline split into Bezier spans from its arc-length record:
 * 0 at the start, 1 at the end, the running length fractions between;
 * *min is lowered to the smallest fraction set. */
NUXKERNEL_API void nux_bs_Bez_to_pc_al(NUX_LBS *rec, NUX_SPLINE *bs, double *min);
/* The compatible family (first spline of a new ring of copies) of the
 * curve's sections within the parameter spread x (0.05 when x <= 0); null
 * for a null curve, another dimension than 3, fewer than two sections or
 * unequal final span counts. *err 1 when a length or a parameter search
 * did not converge or the bisection reached its depth limit. */
NUXKERNEL_API NUX_SPLINE *nux_bs_cmp_albs(struct NUX_CURVE *crv, double x, int *err);
/* The surface linear in v through the compatible family. */
NUXKERNEL_API NUX_SURFACE *nux_srf_rul_albs(struct NUX_CURVE *crv, double x, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFALEN_H */
