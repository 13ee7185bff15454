/* Exact intersection of two polynomial pieces through their capsule
 * trees: shared ends and coincident stretches first, then a search over
 * pairs of tree nodes that polishes crossings and touches by Newton steps.
 * Results are plain records (overlap pieces marked). C-compatible header. */
#ifndef NUX_SSX_H
#define NUX_SSX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The caller's header and the local ring the search fills. */
typedef struct nux_ssx_ctx {
    NUX_CCXH *hdr;
    NUX_CCXH local;
} NUX_SSX_CTX;

/* A point record at (s, t) snapped onto the pieces' ends. */
NUXKERNEL_API NUX_CCXD *nux_ssx_to_ccxd(double s, double t, NUX_PLY *A, NUX_PLY *B);
/* -1 the pieces only touch at a shared end, 1 they overlap (the local ring
 * holds the overlap pieces), 0 neither; *undecided set when a shared end
 * could not be judged. */
NUXKERNEL_API int nux_ssx_ovlp(NUX_SSX_CTX *ctx, NUX_PLY *A, NUX_PLY *B, int *undecided);
/* The overlap test's answer when nonzero, else 0 after the tree search.
 * status 0, 1 the overlap test could not decide (the search still runs),
 * 2 a split failed, 3 a tree could not be built. */
NUXKERNEL_API int nux_ssx_tr(NUX_SSX_CTX *ctx, NUX_PLY *A, NUX_PLY *B, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSX_H */
