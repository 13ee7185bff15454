/* Procedural interface: surfaces bounded by three or four splines
 * (bilinearly blended patches) and the orientation of four splines into a
 * loop. */
#ifndef NUX_NUXIBNDS_H
#define NUX_NUXIBNDS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The patch bounded by c1 (v = vmin, in u), c2 (u = umax), c3 (v = vmax)
 * and c4 (u = umin); with c4 null, c2 is the top, c3 the side at umin and
 * the side at umax collapses to c1's end. orient orders and orients the
 * curves; check refuses gaps above the object tolerance. The splines are
 * left as they are. 0; -1 c1, c2 or c3 null, -2 a gap, -3 the patch could
 * not be built. */
NUXKERNEL_API int NUXI_createBoundarySurface(NUX_SPLINE *c1, NUX_SPLINE *c2, NUX_SPLINE *c3, NUX_SPLINE *c4,
                                             int orient, int check, NUX_SURFACE **out);
/* Reverses splines in place so that c1 ends where c2 starts, c3 ends at
 * c2's end (c1's end without c2) and c4 starts at c1's start. */
NUXKERNEL_API void NUXI_reverse4Splines(NUX_SPLINE **c1, NUX_SPLINE **c2, NUX_SPLINE **c3, NUX_SPLINE **c4);

struct NUX_CURVE;
struct nux_face;

/* The regions of a plane cut by an outline, as a ring of faces meeting
 * across partner edges: the outer region (the last face whose first loop's
 * first edge has no partner) and the regions at odd nesting depth are the
 * removed ones. Returns the ring of the kept regions (merged where they
 * meet) or, with keepRemoved, of the removed ones, outer region first; the
 * other faces are freed. */
NUXKERNEL_API struct nux_face *nux_f_sort_planar_regions(struct nux_face *ring, int keepRemoved);
/* Fills the closed planar curve with trimmed faces of one plane, keeping
 * the regions inside it by the even-odd rule (keepRemoved: the regions left
 * out instead, the outer one first). Repeated splines are removed from the
 * curve. 0 with the ring in *out; -1 null input, -3 not planar, -4 no
 * plane, else the trim's negative code. */
NUXKERNEL_API int NUXI_createPlanarTrimSurface(struct NUX_CURVE **curve, struct nux_face **out, int keepRemoved);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIBNDS_H */
