/* Span/patch iterations and the patch quadtree: the Newton iteration that
 * refines a candidate common point of a power-form span and patch inside
 * parameter windows, the correction that pulls such a point back onto
 * both, and the tree of quarter patches, each with the slab of its piece
 * of the patch. C-compatible header. */
#ifndef NUX_SP2_H
#define NUX_SP2_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_bound.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Node of a patch subdivision tree: its parameter rectangle, a use count
 * (a node in use is not deleted), parent, quarters (null until split; in
 * the order low-low, high-low, high-high, low-high in (u, v)) and the slab
 * of its piece of the patch. */
typedef struct nux_sub_pat {
    double umin, umax, vmin, vmax;
    int use;
    struct nux_sub_pat *parent;
    struct nux_sub_pat *child[4];
    NUX_CAKE *cake;
} NUX_SUB_PAT;

/* Root node over a one-patch surface's knot rectangle with its slab;
 * [0, 1] x [0, 1] with an empty slab for a null patch. */
NUXKERNEL_API NUX_SUB_PAT *nux_sub_pat_init(NUX_SURFACE *patch);
/* Splits a node into its four quarters, each with the slab of its piece
 * of the patch; nothing when already split. */
NUXKERNEL_API void nux_sp2_spl(NUX_SUB_PAT *node, NUX_SURFACE *patch);
/* Deletes a node that is not in use and has no parent, with its subtree,
 * and clears the pointer. */
NUXKERNEL_API void nux_db_sp2_tr(NUX_SUB_PAT **node);

/* Newton iteration towards a common point of the power-form span and
 * patch inside the windows tw, uw, vw (two values each), from and into t,
 * u, v; point receives the last patch point. 1 converged within eps, 0
 * not converged or singular, -1 stuck on a window's edge. */
NUXKERNEL_API int nux_x_sp_sp2_it(NUX_SPLINE *span, NUX_SURFACE *patch, double eps, int nmax, const double *tw,
                                  const double *uw, const double *vw, double *t, double *u, double *v,
                                  double *point);
/* n passes of alternating Newton steps on t towards the patch point and
 * on (u, v) towards the curve point, clamped to the windows: 1 with the
 * corrected values, 0 when the (u, v) step is singular. */
NUXKERNEL_API int nux_pt_cor_sp_sp2(NUX_SPLINE *span, NUX_SURFACE *patch, int n, const double *tw,
                                    const double *uw, const double *vw, double t, double u, double v, double *t1,
                                    double *u1, double *v1, double *point);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SP2_H */
