/* Procedural interface: joining open splines end to start with a chosen
 * continuity at the junction, degree equalising, list joins and the
 * orientation of a curve's splines into a chain. C-compatible header. */
#ifndef NUX_NUXIJOIN_H
#define NUX_NUXIJOIN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raises the lower degree of the two in place (end knots clamped first). */
NUXKERNEL_API void NUXI_makeDegreeCompatible(NUX_SPLINE *a, NUX_SPLINE *b);
/* Joins the end of first to the start of second in place; second is taken
 * over. mode: 0 smooth, 1 / 2 softened, 3 chosen from the end tangents,
 * else a corner. -1 a form not 0 or 1, -2 dimensions differ. */
NUXKERNEL_API int NUXI_joinOrderedCurves(NUX_SPLINE *first, NUX_SPLINE *second, int mode,
                                         NUX_SPLINE **out);
/* Joins copies at whichever ends meet (object tolerance). -1 a == b, -2 a
 * form not 0 or 1, -3 dimensions differ, -4 no ends meet (unless
 * joinNearest). */
NUXKERNEL_API int NUXI_joinCurves(NUX_SPLINE *a, NUX_SPLINE *b, int mode, int joinNearest,
                                  NUX_SPLINE **out);
/* Joins what can be joined among the splines of a list (class 6); the
 * joined splines end up at its tail. -1 null list, -3 fewer than two. */
NUXKERNEL_API int NUXI_joinCurveList(NUX_LIST **list, int mode, int joinNearest);
/* Reverses splines so that each end meets the next start; -1 when two
 * consecutive splines have no meeting ends. */
NUXKERNEL_API int NUXI_orientSplines(NUX_CURVE *curve);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIJOIN_H */
