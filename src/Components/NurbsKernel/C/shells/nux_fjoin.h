/* Joining two faces along their overlapping free trimming edges (cut to
 * match, twinned, one 3D curve kept) and truing up the vertices where
 * trimming edges meet. C-compatible header. */
#ifndef NUX_FJOIN_H
#define NUX_FJOIN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/shells/nux_teovl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called with a trimming edge that is about to be cut into pieces. */
typedef void (*rma_te_split_fn)(void *data, NUX_TEDGE *te);

/* Joins faces a and b along every overlap of their free trimming edges
 * (rma_get_te_overlap with tol, end_tol, mode and samples): the edges are
 * cut at the overlap's ends, the overlapping pieces become twins sharing
 * the 3D curve of the one with the smaller e_tol (a's on a tie), and the
 * vertices of a's pieces are trued up. With test_only nothing changes.
 * *dev (may be null) is raised to the largest deviation found. The number
 * of twin pairs made (found with test_only). */
NUXKERNEL_API int rma_join_face_face(NUX_FACE *a, NUX_FACE *b, double tol, double end_tol, int mode, int samples,
                                     int test_only, double *dev, rma_te_overlap_pre_fn pre,
                                     rma_te_overlap_post_fn post, rma_te_split_fn split, void *hook_data);

/* Makes every trimming edge meeting at the vertex at the start of te (the
 * end of te with flag > 0) end at one 3D point: an exact edge's end, or
 * the tolerance-weighted mean; curves are cut back to their points nearest
 * it and their end control points moved onto it, and tolerances widened to
 * cover the gaps of the pedges. The number of edges at the vertex; -1 for
 * inconsistent twins, more than 64 edges or fewer than two. */
NUXKERNEL_API int rma_true_up_vertex(NUX_TEDGE *te, int flag);

#ifdef __cplusplus
}
#endif

#endif
