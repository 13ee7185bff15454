/* Crossings of a space curve lying on a face with the face's trimming
 * edges: a ring of crossing records (topomap/nux_bndx.h) from the curve's
 * start to its end, each with the kind of the stretch that follows it.
 * C-compatible header. */
#ifndef NUX_CRVXBND_H
#define NUX_CRVXBND_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/topomap/nux_bndx.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* The crossings of the 3D curve crv with every trimming edge of face that
 * has a 3D curve, within the edge's e_tol + tol (at least NUX_tol_dist).
 * The ring runs in parameter order from a record at crv's start to one at
 * its end (those two without a trimming edge unless a crossing lies
 * there); seg of every record but the last is the stretch to the next: 0
 * on the face, 1 along a boundary, 2 off the face. The last record only
 * closes the ring. Freed with nux_dbl_cvxbnd.
 * *status 0; null with *status 1 for a missing face, surface or curve,
 * with the intersection's status when an edge cannot be intersected; the
 * ring built so far with *status 1 when a stretch cannot be classified. */
NUXKERNEL_API NUX_CVXBND *nux_crv_x_bnds(NUX_FACE *face, struct NUX_CURVE *crv, double tol, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CRVXBND_H */
