/* Procedural interface: removal of degenerate splines, curves and spans,
 * and knot removal at a node, at a multiple knot of a spline and of a
 * surface. Everything works in place. C-compatible header. */
#ifndef NUX_NUXIDEGEN_H
#define NUX_NUXIDEGEN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Splines whose box diagonal is below NUX_tol_dist; never the last one.
 * Number removed. */
NUXKERNEL_API int NUXI_removeDegenerateSplines(NUX_CURVE *curve);
/* Curves of a curve list (class 13) likewise; never the last one. */
NUXKERNEL_API int NUXI_removeDegenerateCurves(NUX_CRVS_LIST *list);
/* Spans whose control points coincide, inside and at both ends. 0. */
NUXKERNEL_API int NUXI_removeDegenerateSpans(NUX_SPLINE *bs);
/* The kernel's knot removal at node within the distance tolerance; 0 when
 * the node is not in the domain. */
NUXKERNEL_API int NUXI_removeKnot(NUX_SPLINE *bs, NUX_CNODE *node, int mode);
/* At the current node (first of a multiple knot): mode 0 two removals,
 * 1 and 2 soften over inserted knots; -1 for another mode. */
NUXKERNEL_API int NUXI_removeMultCnode(NUX_SPLINE *bs, int mode);
NUXKERNEL_API int NUXI_removeMultSnodeU(NUX_SURFACE *srf, int mode);
NUXKERNEL_API int NUXI_removeMultSnodeV(NUX_SURFACE *srf, int mode);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIDEGEN_H */
