/* Pieces of face-face intersection curves: the face pair's boundary data
 * turned into intersection points and merged into the traced point
 * segments, which are then cut into the pieces lying inside both faces.
 * C-compatible header. */
#ifndef NUX_XFFSEG_H
#define NUX_XFFSEG_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new point (a ring of one, no span pair) from a face-face datum: its id,
 * tangency, point, tangent, both (u, v) with their spans and directions,
 * and its sense as kind; all negated where the faces' normal flips differ.
 * Null for a missing argument. */
NUXKERNEL_API NUX_XSSD *nux_xff_ff_to_ss(NUX_FACE *fA, NUX_FACE *fB, const NUX_FFXD *datum);
/* A point of the segments equal to pt: 1 with a point of kind -2..2 of
 * pt's start/end role, -1 with one of kind +-3 of the other role, 0 none;
 * both lie within NUX_tol_dist with tangents agreeing (dot > 0.99999). */
NUXKERNEL_API int nux_xff_f_eq_xssd(NUX_XSS_HEADER *segments, const NUX_XSSD *pt, NUX_XSS_PSEG **seg,
                                    NUX_XSSD **node);
/* Merges pt (taken) into the segments: an equal point takes its role as
 * kind -3 / 3; else pt goes into the span of a segment that the plane
 * normal to its tangent cuts near it, moved onto the span pair's patches;
 * else the nearest end of its role takes its data. 1 merged, 0 not (pt
 * freed); *status set by the patch adjustment. */
NUXKERNEL_API int nux_xff_mrg_xssd(NUX_XSS_HSPSP *spans, NUX_XSS_HEADER *segments, NUX_XSSD *pt, double eps,
                                   int *status);
/* The next piece of seg from *from on: a start of kind -3 (or -2 with
 * tangency inside both faces) and the next end of kind 3 (or 2 likewise),
 * never passing the segment's first point. 1 with *start and *end, 0 none. */
NUXKERNEL_API int nux_xff_find_pseg(NUX_FACE *fA, NUX_FACE *fB, NUX_XSS_PSEG *seg, NUX_XSSD *from, NUX_XSSD **start,
                                    NUX_XSSD **end);
/* Every segment cut into its pieces inside both faces; segments without
 * pieces kept whole when they lie inside both, dropped otherwise. 1, or 0
 * with *status set. */
NUXKERNEL_API int nux_xff_psegs_cut(NUX_FACE *fA, NUX_FACE *fB, NUX_XSS_HSPSP *spans, NUX_XSS_HEADER *segments,
                                    int *status);
/* The pair's data merged into the segments, the segments cut into pieces,
 * and pieces running along a natural edge of a surface put onto the edge
 * the data decide (seams). 0 pieces made, 1 a datum gave no point, 3 a
 * status or a failed cut. */
NUXKERNEL_API int nux_xff_psegs(NUX_FAFBXD *pair, NUX_XSS_HEADER *segments, NUX_XSS_HSPSP *spans, double eps,
                                int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XFFSEG_H */
