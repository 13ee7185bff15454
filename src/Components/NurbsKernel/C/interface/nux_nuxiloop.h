/* Procedural interface: trimming loops and faces built from curves, loops
 * reversed, their p-curves handed out, and the 3D edges of faces rebuilt
 * from their p-curves. C-compatible header. */
#ifndef NUX_NUXILOOP_H
#define NUX_NUXILOOP_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;
struct nux_boundary;
struct NUX_CURVE;

/* One closed loop of trimming edges from a closed p-curve, a closed 3D
 * curve or both (normalised in place: open real splines joined at their
 * end points, split where not tangent-continuous). When both are given and
 * do not agree on the surface within twice the object tolerance, the
 * p-curve is dropped when prefer3d is set (or it has more than twice the
 * splines), else the 3D curve; a missing curve is made from the other.
 * On success both curves are consumed (pointers cleared) and the loop is
 * outer (counter-clockwise) or inner. 0; -1 null surface or no curve; -2 a
 * piece could not be pushed onto the surface; -3 one could not be pulled
 * back (the kept curve stays the caller's). */
NUXKERNEL_API int NUXI_makeBoundary(NUX_SURFACE *surface, struct NUX_CURVE **pcurve, struct NUX_CURVE **curve3d,
                                    int prefer3d, struct nux_boundary **out);
/* A face on the surface (taken over) with the outer loop (or the whole
 * surface when null) and the ring of inner loops after it; loops running
 * the wrong way are reversed. 0; the face is null when none could be made. */
NUXKERNEL_API int NUXI_makeTrimmedSurface(NUX_SURFACE *surface, struct nux_boundary *outer,
                                          struct nux_boundary *inner, struct nux_face **out);
/* The loop runs the other way: links swapped, p-curves reversed, reversal
 * flags toggled, outer and inner exchanged. 0; -1 null. */
NUXKERNEL_API int NUXI_reverseBoundary(struct nux_boundary *boundary);
/* New one-spline copies of the p-curves that do not run along the
 * surface's domain boundary, appended unowned (the caller frees them).
 * 0; -1 for a null face or list. */
NUXKERNEL_API int NUXI_extract2dBoundaries(struct nux_face *ring, NUX_LIST *list);
/* Deletes the 3D curve of every trimming edge (or its twin's). 0; 1 null. */
NUXKERNEL_API int NUXI_deleteAll3dBoundaries(struct nux_face *ring);
/* 3D edges rebuilt from the p-curves of the edges whose twin holds none
 * (cut from the surface's edge along a domain side); the number of edges
 * left without a new 3D curve. */
NUXKERNEL_API int NUXI_update3dBoundaries(struct nux_face *ring);
/* The same for edges without any 3D curve (own or twin's); tolerances are
 * left as they are. The number of edges left without one. */
NUXKERNEL_API int NUXI_updateNull3dBoundaries(struct nux_face *ring);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXILOOP_H */
