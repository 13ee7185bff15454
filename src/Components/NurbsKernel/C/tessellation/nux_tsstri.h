/* Finishing a tessellation mesh: contraction of short edges and
 * refinement of its polygons into triangles. C-compatible header. */
#ifndef NUX_TSSTRI_H
#define NUX_TSSTRI_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Contracts edges shorter than NUX_tol_dist, keeping the vertex farther
 * into its trimming edge; runs when the setup asks for a minimum edge
 * length or the surface has a pole. The number of edges removed. */
NUXKERNEL_API int nux_tss_mesh_contract_edges(void *obj, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh);
/* Contracts edges no longer than a few hundred units in the last place of
 * their corners' coordinates or of obj's surface's box (whatever the
 * setup): such an edge holds no geometry, and one doubling back on its
 * neighbour along the boundary made the shell's stitching zip a triangle
 * and its copy turned over. The number of edges removed. */
NUXKERNEL_API int nux_tss_mesh_contract_ulp_edges(void *obj, NUX_TSS_MESH *mesh);
/* Cuts every polygon into triangles along accepted parameter-space
 * diagonals, fanning a convex polygon round its centroid when none is
 * accepted; a non-convex polygon without one stays. The number of splits. */
NUXKERNEL_API int nux_tss_mesh_ref_to_tri(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh);

/* One pass of diagonal swapping over pairs of triangles whose worst angle
 * the swap more than doubles, each swap kept only when the new triangles
 * and the new edge meet the subdivision criteria. The number of swaps. */
NUXKERNEL_API int nux_tss_mesh_diag_swap_tri_edges(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh);

/* Last pass over the triangles: an edge whose parameter midpoint lies more
 * than the face tolerance off its chord is cut there, with the triangles
 * on both sides (across a seam too), until none is or eight passes ran.
 * Chords of trimming edges stay. The number of cuts. */
NUXKERNEL_API int nux_tss_mesh_split_far_edges(NUX_TSS_OBP *obp, const NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSTRI_H */
