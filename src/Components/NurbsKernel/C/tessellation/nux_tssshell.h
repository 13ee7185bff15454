/* Shell tessellation: every face of a shell tessellated with one setup and
 * the face meshes stitched into one mesh whose polygons share vertices and
 * twin edges across the faces. C-compatible header. */
#ifndef NUX_TSSSHELL_H
#define NUX_TSSSHELL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The stitched mesh of the whole shell into *mesh; 0. -1 when a trimming
 * edge without twin is skipped by its neighbouring face (not a pole's
 * collapsed side, which maps to one point), 1 when a face has
 * flipnorm set, a face's tessellation status when one fails, -2 when the
 * stitching fails (or leaves a polygon without edges), -3 when a face's
 * mesh grows past what the shell's size needs at the face tolerance (64 x
 * its trimmed diagonal / ftol polygons, at least 65536, at most 2^20) or
 * the memory runs out, -4 when the faces' chains along their shared edges
 * lie so far apart against the tolerance (as each face's fitted trimming
 * curve puts them) that the polygons the stitching folds back cover more
 * than a strip 5 ftol wide along the stitched chains, and meshing a copy
 * of the shell whose straying pedges are refitted to the cut (see
 * nux_tss_refit_cuts) does not mend it; *mesh is null and nothing is kept
 * on every failure. */
NUXKERNEL_API int nux_tss_shell(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh);

/* Stitches the face meshes (one per face, ring order from face0; consumed)
 * into one mesh: shared model vertices become one vertex, the two polylines
 * along every shared trimming edge are zipped into twin edges. *failed
 * (may be null) is set to 1 when the assignment of mesh edges or a zip
 * fails (the union is returned stitched as far as it got), else 0. Null
 * when count does not match the shell's faces or a mesh is missing; the
 * meshes are returned then. */
NUXKERNEL_API NUX_TSS_MESH *nux_tss_shell_stitch(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **meshes,
                                                 int count, int *failed);

/* One mesh holding all elements of the meshes (consumed; their pointers
 * in the array are cleared), numbered across them in order; null when
 * count <= 0 or a mesh is null or empty (nothing is consumed then). */
NUXKERNEL_API NUX_TSS_MESH *nux_tss_mesh_union(int count, NUX_TSS_MESH **meshes);

/* For work on a copy of a face whose surface's parameters span less than
 * 1: with apply non-zero they, its pedges' and their boxes are multiplied
 * by the power of two that makes them span 1 to 2 (the knot tolerance is
 * for parameters of that order). The factor, or 1 for a face left as it
 * is; with apply 0 the face is left as it is either way. */
NUXKERNEL_API double nux_tss_face_uv_scale(NUX_FACE *face, int apply);

#ifdef __cplusplus
}
#endif

#endif
