/* Overlap of two free trimming edges: which end points of each lie on the
 * other, where each must be cut so that the overlapping pieces correspond,
 * and whether the pieces coincide along their length through each edge's
 * parameter-space curve on its own surface. C-compatible header. */
#ifndef NUX_TEOVL_H
#define NUX_TEOVL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Caller hooks that let an overlap be answered from a cache: the pre-check
 * supplies the result when it returns nonzero (its pair count in *npairs);
 * the post-check sees every result (counts 0 and pair count 0 when no
 * overlap was found after the end-point tests). */
typedef int (*rma_te_overlap_pre_fn)(void *data, NUX_TEDGE *a, NUX_TEDGE *b, int flip_a, int flip_b, int mode,
                                     int *counts, int (*pairs)[3], double (*t)[4], double (*tp)[4], double *dev,
                                     int *npairs);
typedef void (*rma_te_overlap_post_fn)(void *data, NUX_TEDGE *a, NUX_TEDGE *b, int flip_a, int flip_b, int mode,
                                       int *counts, int (*pairs)[3], double (*t)[4], double (*tp)[4], double dev,
                                       int npairs);

/* Overlap of free edges a and b (neither twinned, both with a 3D curve and
 * a pedge). counts: pieces per edge (1 to 3); t: per edge the piece
 * boundaries in the edge's own parameter (the 3D curve's, negated with
 * revedge), tp the same on its pedge; pairs: per piece the 1-based matching
 * piece of the other edge, 0 for none. mode 1 checks samples per span of
 * the pedge (samples each), otherwise seven points per piece. srf_a, srf_b
 * the faces' surfaces; *dev (may be null) is raised to the largest distance
 * found. The number of matched piece pairs, 0 for none. */
NUXKERNEL_API int rma_get_te_overlap(NUX_TEDGE *a, NUX_TEDGE *b, int counts[2], int pairs[2][3], double t[2][4],
                                     double tp[2][4], double tol, double end_tol, int mode, int samples,
                                     NUX_SURFACE *srf_a, NUX_SURFACE *srf_b, double *dev,
                                     rma_te_overlap_pre_fn pre, rma_te_overlap_post_fn post, void *hook_data);

#ifdef __cplusplus
}
#endif

#endif
