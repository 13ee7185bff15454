/* Bispan trees of a surface pair: each surface cut into a binary tree of
 * boxes over blocks of its bispans, leaves that can meet the other surface
 * given their Bezier patches, corners and edge polylines, and candidate
 * leaf pairs listed on both trees' leaves in (v, u) knot order; the pair
 * prefilter, tree lookups and the near points at open boundaries.
 * Edges of a bispan: 0 v-min, 1 u-max, 2 v-max, 3 u-min. C-compatible
 * header. */
#ifndef NUX_SSXTREE_H
#define NUX_SSXTREE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the two surfaces may come within eps of each other. */
NUXKERNEL_API int nux_xss_q_srf2_ov(NUX_SURFACE *srfA, NUX_SURFACE *srfB, double eps);
/* The tree of one surface (boxes of the control points only). */
NUXKERNEL_API NUX_XSS_TNODE *nux_xss_tree_srf(NUX_SURFACE *srf);
/* Both trees with patches, polylines and sorted pair lists; level is not
 * used. On a nonzero status (patch cache or patch tree) both roots are
 * null and nothing is kept. */
NUXKERNEL_API void nux_xss_tree_prep(NUX_SURFACE *srfA, NUX_SURFACE *srfB, int level, double eps,
                                     NUX_XSS_TNODE **treeA, NUX_XSS_TNODE **treeB, int *status);
NUXKERNEL_API NUX_XSS_TNODE *nux_xss_tree_init_leaf(NUX_XSS_TNODE *root);
NUXKERNEL_API NUX_XSS_TNODE *nux_xss_tree_next_leaf(NUX_XSS_TNODE *leaf);
NUXKERNEL_API NUX_XSS_TNODE *nux_xss_tree_find_Anode(NUX_XSS_TNODE *root, NUX_SNODE *span, NUX_XSS_TNODE **leaf);
NUXKERNEL_API void nux_box_bispan(NUX_SURFACE *srf, NUX_SNODE *span, nux_mmbox *box);
/* By v knot value, then u knot value. */
NUXKERNEL_API int nux_bsp_order_cmp(const NUX_SNODE *nodeA, const NUX_SNODE *nodeB);
NUXKERNEL_API int nux_to_add_e(const NUX_SURFACE *srf, const NUX_SNODE *span, int edge);
/* The first record with all three minimum-distance flags, not parallel,
 * dist below d; null if none. */
NUXKERNEL_API NUX_CSXD_EPS *nux_csxdl_f_md(NUX_CSXD_EPS *ring, double d);
/* Whether the bispan touches an open, non-singular boundary edge. */
NUXKERNEL_API int nux_xss_q_span_on_bnd(const NUX_SURFACE *srf, const NUX_SNODE *span);
NUXKERNEL_API int nux_xss_q_inact_on_bnd(const NUX_SURFACE *srf, const NUX_SNODE *span, int corner, int edge,
                                         int sing, int on_bnd);
/* Turns a close inactive point into a reference point (or improves one at
 * the same place). */
NUXKERNEL_API void nux_xss_near_pt_add(const NUX_XSS_INACT *pt, NUX_XSS_HEADER *Hsegs);
NUXKERNEL_API void nux_xss_near_pts(NUX_XSS_HEADER *Hsegs, NUX_XSS_HSPSP *Hspsp);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXTREE_H */
