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
