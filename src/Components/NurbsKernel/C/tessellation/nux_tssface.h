/* Face tessellation: a face or a bare surface into a tessellation mesh
 * under a setup. Results: 0 success; 1 no isolines in a direction or the
 * equilateral initial mesh asked for (no mesh); 2 a polygon whose edges do
 * not close; 3 a polygon of several loops beyond the level limit; 4 a cut
 * that left nothing; 5 an object of zero size (no mesh); 6 an empty mesh;
 * 7 a knot span without length (no mesh); 8 a boundary vertex that cannot
 * be evaluated (no mesh). Whenever a mesh is handed back the caller frees
 * it with nux_tss_return_mesh. C-compatible header. */
#ifndef NUX_TSSFACE_H
#define NUX_TSSFACE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callbacks (either may be null) stand in for the surface's points and
 * normals. The setup keeps a level limit of at most 20 and the forced
 * isoparameters added at creases and speed jumps; a face's boundaries are
 * oriented in place. */
NUXKERNEL_API int nux_tss_face_srf_cb(void *obj, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh,
                                      nux_tss_point_cb point_cb, nux_tss_normal_cb normal_cb, void *data);
NUXKERNEL_API int nux_tss_face(void *obj, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh);
/* With a setup of its own: face tolerance, chord-height ratio, isolines
 * del3d apart, edges below ftol / 100 contracted, diagonals swapped. */
NUXKERNEL_API int nux_tss_ftol_chr_del3d_mined(void *obj, double ftol, double chord_height_ratio, double del3d,
                                               int output_type, NUX_TSS_MESH **mesh);
/* The same with ftol and del3d relative to the surface's box diagonal. */
NUXKERNEL_API int nux_tss_std_fit(void *obj, double chord_height_ratio, double ftol_factor, double del3d_factor,
                                  int output_type, NUX_TSS_MESH **mesh);
/* About n polygons (or triangles) from an isoline grid in the proportion
 * of the face's sides, each hole counting for six cells. n must be
 * positive (else 1) and the face must have extent in both directions
 * (else 5). */
NUXKERNEL_API int nux_tss_num_tri(void *obj, int n, int output_type, NUX_TSS_MESH **mesh);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSFACE_H */
