/* Small walks shared by the shell operations and shell tessellations.
 * C-compatible header. */
#ifndef NUX_SHWALK_H
#define NUX_SHWALK_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

struct NUX_CURVE;

#ifdef __cplusplus
extern "C" {
#endif

/* The faces of the shell's ring in order from face0, at most cap of them
 * into out (may be null); the number of faces (0 for a null shell). */
NUXKERNEL_API int nux_sh_faces_of(NUX_SHELL *shell, NUX_FACE **out, int cap);

/* The trimming edges of all the face's loops in ring order, at most cap of
 * them into out (may be null); their number (0 for a null face). */
NUXKERNEL_API int nux_face_edges_of(NUX_FACE *face, NUX_TEDGE **out, int cap);

/* The part over [a, b] of a spline or curve as a new curve; null for
 * another object or an empty part. */
NUXKERNEL_API struct NUX_CURVE *nux_piece_as_crv(void *obj, double a, double b);

/* 1 when two 3D boxes overlap within d; a missing box meets everything. */
NUXKERNEL_API int nux_boxes_meet3(const nux_mmbox *a, const nux_mmbox *b, double d);

#ifdef __cplusplus
}
#endif

#endif
