/* Procedural interface: surfaces extended beyond an edge, control nets
 * collapsed into poles, closed and periodic forms, weights, and faces and
 * surfaces turned in u and v. */
#ifndef NUX_NUXIFORM_H
#define NUX_NUXIFORM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* Edges: 0 v = vmin, 1 u = umax, 2 v = vmax, 3 u = umin. joined set: the
 * extended copy; clear: the new strip only. The surface is not changed.
 * Linear: -1 the extension failed, -2 no strip. Extrapolated: -1 the
 * extension failed, -2 the strip could not be split off, -3 a bad edge. */
NUXKERNEL_API int NUXI_extendSurfaceLinear(NUX_SURFACE *surface, double d, int edge, int joined,
                                           NUX_SURFACE **out);
NUXKERNEL_API int NUXI_extendSurfaceExtrapolate(NUX_SURFACE *surface, double d, int edge, int joined,
                                                NUX_SURFACE **out);
/* type 0 linear, 2 extrapolated. -1 d not above the knot tolerance, -3
 * nothing in *out afterwards. */
NUXKERNEL_API int NUXI_extendSurfaceByDistance(NUX_SURFACE *surface, int type, double d, int edge, int joined,
                                               NUX_SURFACE **out);
/* Extends as far as the boxes of surface and target lie apart. Trimming
 * the extension at the target is not available: -4 after the distance was
 * reached (nothing handed out), -2 when the extension failed, -1 null. */
NUXKERNEL_API int NUXI_extendSurfaceToObject(NUX_SURFACE *surface, void *target, int type, int edge, int joined,
                                             NUX_SURFACE **out);
/* uPoles 1 first column, 2 last, 3 both; vPoles likewise for rows. Each
 * side becomes its average point. 1; 0 null or nothing asked. */
NUXKERNEL_API int NUXI_forcePoles(NUX_SURFACE *surface, int uPoles, int vPoles);
/* 0 not periodic within the tolerance, 1 periodic within the kernel's
 * tolerances, 2 only within the tolerance (fix set: made exactly so). */
NUXKERNEL_API int NUXI_isSurfacePeriodicU(NUX_SURFACE *surface, double tolerance, int fix);
NUXKERNEL_API int NUXI_isSurfacePeriodicV(NUX_SURFACE *surface, double tolerance, int fix);
/* form 0 open, 1 closed, 2 periodic. 0 done; -1 dimension above 3 or null,
 * -2 periodic already or the ends do not meet (form 1), -3 no clamped
 * ends, -4 not periodic (form 2), -5 an unknown form or the ends could not
 * be made periodic. */
NUXKERNEL_API int NUXI_forceSurfaceFormU(NUX_SURFACE *surface, double tolerance, int form);
NUXKERNEL_API int NUXI_forceSurfaceFormV(NUX_SURFACE *surface, double tolerance, int form);
/* Weights set to 1 (all, or only those <= 0); 1 when one changed, else 0
 * (also for a non-rational surface). */
NUXKERNEL_API int NUXI_fixWeights(NUX_SURFACE *surface, int all);
/* As above for a spline; -1 when it is not rational. */
NUXKERNEL_API int NUXI_fixCurveWeights(NUX_SPLINE *spline, int all);
/* Swaps u and v of a surface or of every face of a ring (a shared surface
 * once). 0; -1 other classes. */
NUXKERNEL_API int NUXI_flipSurface(void *ob);
/* Reverses u of the face's surface and mirrors its loops to match. 0. */
NUXKERNEL_API int NUXI_reverseFaceInU(struct nux_face *face);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIFORM_H */
