/* A face cut along a ring of trimming-edge data records: every record's
 * cut is snapped onto the vertices and edges its ends lie on, the face's
 * trimming edges are divided at the cut ends, and the cut goes into
 * whichever of the face and its new pieces holds it (a new face, two loops
 * joined, a slit or a hole). C-compatible header.
 *
 * Record fields beyond their names (topology/nux_tedl.h): d0 / d1 the
 * parameter of the end on the pedge of ote0 / ote1, t0 / t1 on its 3D
 * curve, w0[0] / w1[0] the parameter on the pedge of that edge's twin and
 * w0[1..2] / w1[1..2] the (u, v) point there. */
#ifndef NUX_FSPTEDL_H
#define NUX_FSPTEDL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of new faces (at least one face made or one slit left), -1
 * when nothing changed, for a null list or a bad record, -2 when preparing
 * a cut failed (*status set). *nnew new faces (they follow F in its ring),
 * *nslit slits left. trim cuts each new face's surface to its outer loop.
 * The list stays the caller's; its ends are snapped and re-pointed. */
NUXKERNEL_API int nux_f_split_tedl_t(NUX_FACE *F, double tol, NUX_TEDL *list, int trim, int *nnew, int *nslit,
                                     int *status);
NUXKERNEL_API int nux_f_split_tedl(NUX_FACE *F, double tol, NUX_TEDL *list, int *nnew, int *nslit, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FSPTEDL_H */
