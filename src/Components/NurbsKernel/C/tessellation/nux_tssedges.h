/* Face edges as curves: in the setup's face-edges mode the mesh boundary
 * along every trimming edge (or natural side of a bare surface) is made to
 * follow a refined polyline of the edge's curve. C-compatible header. */
#ifndef NUX_TSSEDGES_H
#define NUX_TSSEDGES_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 (at once when the mode is off); -1 when the context's object is
 * neither a face nor a surface. */
NUXKERNEL_API int nux_tss_face_edges_as_crvs(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSEDGES_H */
