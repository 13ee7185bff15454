/* Two trimmed faces intersected into trimming-edge data on each face: the
 * surfaces' intersection curves cut by both faces' boundaries, and, when
 * the surfaces give nothing on either face, the boundary edges of each
 * face cut by the other. C-compatible header. */
#ifndef NUX_FFINT_H
#define NUX_FFINT_H

#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Intersects faces a and b at tol (at least NUX_tol_dist) into *ringA and
 * *ringB (rings freed with nux_db_tedl; null when nothing lies on that
 * face). type 0 keeps the stretches inside both faces, 1 also those along
 * a boundary, 2 like 1 without the boundary-edge pass. 0 when all went
 * well (also for a null face: both rings null), 1 when the surface
 * intersection failed (no output) or some piece failed (what was made
 * before stays). */
NUXKERNEL_API int nux_ff_intersect(NUX_FACE *a, NUX_FACE *b, double tol, int type, NUX_TEDL **ringA,
                                   NUX_TEDL **ringB);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FFINT_H */
