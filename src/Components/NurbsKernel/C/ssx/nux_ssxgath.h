/* Edge/patch gathering of a surface/surface run: whether the analytic
 * method serves an edge against a patch, and the curve type an edge's
 * Bezier curve takes before edge/edge intersection. C-compatible header. */
#ifndef NUX_SSXGATH_H
#define NUX_SSXGATH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when an edge is intersected with the patch by the patch's implicit
 * equation: planes always, cylinders, cones, spheres and tori for edges
 * below degree 3; 0 for a procedural edge or any other patch. */
NUXKERNEL_API int nux_q_Bez_biBez_spec(const NUX_SPLINE *edge, NUX_SURFACE *patch);
/* Line (1) for a non-rational degree-1 edge; else circle (3) on a
 * cylinder, cone, sphere or torus, or on a surface of revolution for a
 * rational quadratic edge across u; else 0. */
NUXKERNEL_API void nux_Bez_from_biBez_set_type(NUX_SPLINE *edge, int along_u, int stype);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXGATH_H */
