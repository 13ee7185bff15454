/* Procedural interface: face rings (faces linked through their own next
 * and previous links, usually sharing the first face's surface): their
 * surfaces, seam and common edges, and freeing them. */
#ifndef NUX_NUXIFACE_H
#define NUX_NUXIFACE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* Every face takes the first face's surface; surfaces of their own are
 * deleted. 0; -1 null. */
NUXKERNEL_API int NUXI_shareSameSurface(struct nux_face *ring);
/* Every face after the first gets its own copy of the first face's
 * surface (surfaces of their own are deleted). 0; -1 null. */
NUXKERNEL_API int NUXI_copyEachSurface(struct nux_face **ring);
/* Every face takes newSurface (boxes dropped). The first face's old
 * surface is deleted with deleteOld and returned otherwise (null then);
 * other old surfaces of the faces are deleted. Null for a null ring. */
NUXKERNEL_API void *NUXI_replaceSurface(struct nux_face *ring, void *newSurface, int deleteOld);
/* A copy of the ring on newSurface (which the copy takes), its p-curves
 * mapped linearly from the old domain onto the new one. 0; -1 null,
 * -2 a domain missing or empty, -3 the copy failed. */
NUXKERNEL_API int NUXI_rebuildTrimmedSurface(struct nux_face *ring, void *newSurface, struct nux_face **out);
/* Trims the ring's surface to the union of the (u, v) boxes of the faces'
 * outer loops. 0; -1 null or no surface, -2 no loop box. */
NUXKERNEL_API int NUXI_shrinkFaces(struct nux_face *ring);
/* Repeats until nothing changes: slot edges (an edge and its twin in one
 * loop) are removed, splitting or dropping their loop (a face left with a
 * slot only is deleted, unless it is the given face), and faces meeting
 * across an edge inside the surface's domain are merged into one. 0; -1
 * null. */
NUXKERNEL_API int NUXI_mergeFacesOnSurface(struct nux_face *ring);
/* Splits the faces of the ring (each given its own surface copy first)
 * along the p-curves of the list, paired with their images on the ring's
 * surface at the fitting tolerance (the list's curves are split where they
 * are not tangent-continuous). 0 when a face was split, -2 when none, -1
 * when the curves could not be paired (no face touched) or null. */
NUXKERNEL_API int NUXI_splitSurface(struct nux_face **ring, NUX_LIST *pcurves);
/* Splits each face of the ring (each given its own surface copy) by the
 * two curves, curveB as 3D curve and curveA as p-curve (either may be
 * null), at the object tolerance; all faces and pieces form the new ring
 * in *ring. 0; -1 null, no curve or no split. */
NUXKERNEL_API int NUXI_trimSurface(struct nux_face **ring, void *curveA, void *curveB);
/* Appends (not owned) the trimming edges of the face's outer loop that
 * run along a seam of its surface, once per seam side they lie on. The
 * list's length; -1 null. */
NUXKERNEL_API int NUXI_findEdgeAlongSeam(struct nux_face *face, NUX_LIST *list);
/* Removes from both lists every pair of trimming edges whose p-curve ends
 * map onto the same surface points (either way round). 1 when a pair was
 * removed, else 0. */
NUXKERNEL_API int NUXI_findCommonEdges(NUX_SURFACE *surface, NUX_LIST *a, NUX_LIST *b);
/* Deletes every face of the ring without its surface and clears *ring;
 * the surface (the first face's) is returned to the caller. */
NUXKERNEL_API NUX_SURFACE *NUXI_deleteFaceLoopKeepSurface(struct nux_face **ring);
/* Deletes every face of the ring and its surface. 0. */
NUXKERNEL_API int NUXI_deleteFaceLoop(struct nux_face **ring);
/* Deletes every member of the list, owned or not, and the list. 0; -1
 * null. */
NUXKERNEL_API int NUXI_deleteListAndObjects(NUX_LIST **list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIFACE_H */
