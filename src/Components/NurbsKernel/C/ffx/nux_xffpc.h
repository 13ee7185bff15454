/* Fitting of face-face intersection pieces: the three curves of a run of
 * intersection points (3D and on both surfaces) fitted piece by piece
 * between consecutive points, and the pieces of a face pair turned into
 * twin trimming edges. C-compatible header. */
#ifndef NUX_XFFPC_H
#define NUX_XFFPC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Surface data with its own storage; d points into the record, which must
 * stay where it was set up. */
typedef struct nux_xff_srfd {
    double uv[2], P[3], Su[3], Sv[3], N[3];
    double lo[2], hi[2];
    nux_mmbox box;
    NUX_SPTS2 grid;
    NUX_SRFDAT d;
} NUX_XFF_SRFD;

/* Three curves (3D, on A, on B) handled together: append moves each of
 * piece's curves onto the end of acc's (taken; acc takes them over where
 * empty) and clears piece; free deletes the three. */
NUXKERNEL_API void nux_xff_crv3_append(struct NUX_CURVE **acc, struct NUX_CURVE **piece);
NUXKERNEL_API void nux_xff_crv3_free(struct NUX_CURVE **c);
/* A curve record of its own for a curve or spline (a copy), else null. */
NUXKERNEL_API struct NUX_CURVE *nux_xff_curve_copy(void *c);

/* Surface data of srf with box4 (umin, vmin, umax, vmax) as its active
 * box, or the surface's domain when box4 is null; planes also get their
 * plane data. 0 when srf is null or has no domain, else 1. */
NUXKERNEL_API int nux_xff_srfd_init(NUX_SURFACE *srf, const double *box4, NUX_XFF_SRFD *sd);

/* The three curves of the points first..last: one piece per step from a
 * start (s_e_i <= 0) to the next point (s_e_i >= 0), the step from an end
 * to the start repeating it skipped; each piece fitted on patchA and
 * patchB (Bezier surfaces) or, where null, on the data's surfaces, within
 * their domains narrowed to the data's active boxes. The pieces are
 * combined; e_tol, peA_tol and peB_tol get the largest deviations. 1 on
 * success; 0 with no curves for a point of the wrong kind, a chain that
 * ends before last, or a piece without a middle point. */
NUXKERNEL_API int nux_xff_fit_piece(NUX_SRFDAT *dataA, NUX_SRFDAT *dataB, NUX_SURFACE *patchA, NUX_SURFACE *patchB,
                                    double eps, NUX_XSSD *first, NUX_XSSD *last, struct NUX_CURVE **curve,
                                    struct NUX_CURVE **pcurveA, struct NUX_CURVE **pcurveB, double *e_tol,
                                    double *peA_tol, double *peB_tol);

/* Every piece (point segment) of segments becomes twin trimming edges
 * appended in step to *listA (face fA's, holding the 3D curve) and *listB:
 * each run of points in one span pair is fitted on the span patches, then
 * on the surfaces within the patches' boxes; the runs of a piece are
 * joined. A piece with a run of one point or a run that cannot be fitted
 * is left out and *status becomes 1 (the pieces made stay). Returns the
 * number of pieces made. */
NUXKERNEL_API int nux_xff_te_psegs(NUX_FACE *fA, NUX_FACE *fB, NUX_XSS_HSPSP *spans, NUX_XSS_HEADER *segments,
                                   NUX_TEDL **listA, NUX_TEDL **listB, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XFFPC_H */
