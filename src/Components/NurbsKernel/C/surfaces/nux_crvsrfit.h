/* Building blocks of curve/curve and curve/surface intersection searches:
 * the curve subdivision tree (halved by B-splines, then by spans, with the
 * box of each part), start values for a curve segment against a surface
 * box, and the closest-approach iteration of a curve span and a surface
 * patch in power form. C-compatible header. */
#ifndef NUX_CRVSRFIT_H
#define NUX_CRVSRFIT_H

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Range of a tree node: whole B-splines (node null, count B-splines) or
 * spans of one (count non-empty spans from node); index is the 1-based
 * number of the first B-spline in the curve. */
typedef struct nux_scv_rng {
    NUX_SPLINE *bs;
    NUX_CNODE *node;
    int count;
    int index;
} NUX_SCV_RNG;

typedef struct nux_scv_tr {
    NUX_SCV_RNG *rng;
    nux_mmbox *box;
    struct nux_scv_tr *parent;
    struct nux_scv_tr *child1, *child2;
    int keep; /* 0: may be freed */
} NUX_SCV_TR;

/* Root over the whole curve with a copy of its box; null for a curve
 * without B-splines. */
NUXKERNEL_API NUX_SCV_TR *nux_scv_tr_init(NUX_CURVE *crv);
/* 1 with the node itself (*pair[0]) when it is a single span, else 2 with
 * its two children (made on the first call). */
NUXKERNEL_API int nux_scv_tr_spl(NUX_SCV_TR *node, int *count, NUX_SCV_TR **pair, int dim);
/* Frees the subtree of a root whose keep flag is 0; nothing otherwise. */
NUXKERNEL_API void nux_scv_tr_del(NUX_SCV_TR *node, int dim);

/* A curve-segment leaf: range [t0, t1], line from P0 along unit D, length L. */
typedef struct nux_seg_leaf {
    double t0, t1;
    double P0[3], D[3];
    double L;
} NUX_SEG_LEAF;
/* A surface-box leaf: ranges [ua, ub] x [va, vb], parallelogram from P
 * along unit U (length lu) and V (length lv), unit normal N. */
typedef struct nux_sbox_leaf {
    double ua, ub, va, vb;
    double P[3], U[3], V[3], N[3];
    double lu, lv;
} NUX_SBOX_LEAF;
/* Start values at ratio s along the segment (s < 0: where the segment
 * crosses the box's plane, 0.5 when it starts in it or runs parallel). */
NUXKERNEL_API void nux_sbx_tuv(const NUX_SEG_LEAF *seg, const NUX_SBOX_LEAF *box, double s, double *t, double *u,
                               double *v);

/* Closest approach of a power-form span C and patch S within the ranges
 * (2 doubles each), from and into t, u, v; point receives the patch point.
 * 1 within tol, 0 farther (or a singular step without a corrected point),
 * -1 held at the ranges' boundary. */
NUXKERNEL_API int nux_ext_crv_srf_it(NUX_SPLINE *span, NUX_SURFACE *patch, double tol, int count, const double *trange,
                                     const double *urange, const double *vrange, double *t, double *u, double *v,
                                     double *point);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CRVSRFIT_H */
