/* Shell tessellations from one request per shell: each face tessellated on
 * its own (by polygon count or by tolerances scaled to the shell), the face
 * meshes made conforming along every shared trimming edge and joined into
 * one mesh. C-compatible header. */
#ifndef NUX_TSSSHFIT_H
#define NUX_TSSSHFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the face meshes (one per face, ring order from face0) conforming
 * along every trimming edge shared by two faces, from the face holding the
 * 3D curve: a vertex close to one of the other side is moved onto it,
 * otherwise the other side's edge is split there; the two runs become
 * twins. *counter (may be null) sums the edges of the first side's runs
 * that reached the twin step. The number of shared edges that failed. */
NUXKERNEL_API int nux_tss_stitch_sh_meshes(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **meshes,
                                           int *counter);

/* About n polygons for the whole shell, n / faces (at least 1) per face.
 * 0 with the joined mesh; -1 for a null or empty shell or n < 1, a face's
 * tessellation status when one fails, -2 when a shared edge cannot be
 * stitched. Nothing is kept on a failure. */
NUXKERNEL_API int nux_tss_sh_num_ply(NUX_SHELL *shell, NUX_TSS_SETUP *setup, int n, int output_type,
                                     NUX_TSS_MESH **mesh);

/* Face tolerance and isoline spacing relative to the diagonal of the
 * shell's box, with the chord-height ratio; results as nux_tss_sh_num_ply. */
NUXKERNEL_API int nux_tss_sh_std_fit(NUX_SHELL *shell, NUX_TSS_SETUP *setup, double chord_height_ratio,
                                     double rel_tol, double rel_spacing, int output_type, NUX_TSS_MESH **mesh);

#ifdef __cplusplus
}
#endif

#endif
