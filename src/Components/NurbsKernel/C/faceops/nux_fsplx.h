/* Faces split by a space curve lying on their surface: the curve crossed
 * with the face's trimming edges in space, its stretches classified as on
 * the face, along its boundary or off it, each stretch on the face made a
 * chain of new trimming edges, the crossed edges bent through the
 * crossings, and the chains put into the face. C-compatible header. */
#ifndef NUX_FSPLX_H
#define NUX_FSPLX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/topomap/nux_bndx.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* The crossings of C with F's trimming edges in parameter order, between
 * records of C's two ends, each stretch to the next classified (seg 0 on
 * the face, 1 along its boundary, 2 off it). Null with *status set when
 * an intersection fails, or for missing arguments. */
NUXKERNEL_API NUX_CVXBND *nux_crv_x_bnds(NUX_FACE *F, struct NUX_CURVE *C, double tol, int *status);
/* The crossings with a boundary segment (a chain of new trimming edges,
 * btol their parameter-space tolerance) in bnd for each stretch on the
 * face; with refine, C is first snapped onto the crossings and the crossed
 * edges are bent through the segments' ends. Null for a curve of negative
 * form or on failure (error 6189, locations 1 to 3). */
NUXKERNEL_API NUX_CVXBND *nux_crv_on_face(NUX_FACE *F, struct NUX_CURVE *C, double tol, double btol, int refine,
                                          int *status);
/* The trimming edge's own 3D curve bent to pass through its pcurve's image
 * at the start (end 0) or end (1), along the image's direction. The
 * result of the bending (0 done), 2 without an own 3D curve or pcurve. */
NUXKERNEL_API int nux_refit_e_endpt(NUX_TEDGE *te, int end);
/* Puts the ring's boundary segments into F (and the faces split from it):
 * nnew faces made, loops joined, slits added. Returns nnew, -1 when
 * nothing changed, 0 on a status. */
NUXKERNEL_API int nux_f_spl_bsegs(NUX_FACE *F, NUX_CVXBND *ring, int *nnew, int *njoin, int *nslit, int *status);
/* The whole operation: nnew, -1 when nothing changed, 0 on a status. */
NUXKERNEL_API int nux_f_spl_jn_bnds(NUX_FACE *F, struct NUX_CURVE *C, double tol, double btol, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FSPLX_H */
