/* B-spline records: builders and destructors of splines, their node chains
 * and arc-length cache records, and the one place where a change of a
 * spline drops what it invalidates. */
#ifndef NUX_SPLINE_H
#define NUX_SPLINE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Splines ---- */
NUXKERNEL_API NUX_SPLINE *nux_bld_bs_won(int dim, NUX_SPLINE *next, NUX_SPLINE *prev, int ctype,
                                         int m, int n, int rat, int form);
NUXKERNEL_API NUX_SPLINE *nux_bld_bs_kn(int dim, NUX_SPLINE *next, NUX_SPLINE *prev, int ctype,
                                        int m, int n, int rat, int form, int knots);
NUXKERNEL_API NUX_SPLINE *nux_bld_bs(int dim, NUX_SPLINE *next, NUX_SPLINE *prev, int ctype,
                                     int m, int n, int rat, int form);
NUXKERNEL_API NUX_SPLINE *nux_bld_bskn(const NUX_SPLINE *src, int dim, NUX_SPLINE *next,
                                       NUX_SPLINE *prev, int ctype, int rat, int form, double tol);
/* err: -1 m < 1, -2 n < 1, -3 bad knot vector, -4 dim < 1, else 0. */
NUXKERNEL_API NUX_SPLINE *nux_bs_array(int m, int n, const double *knots, int stride,
                                       const double *points, int dim, int rational, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_data(int dim, int ctype, int m, int n, int distinct, int rat,
                                      const double *points, const double *knots);
NUXKERNEL_API NUX_SPLINE *nux_bs_from_array(void *ignored, int ctype, int m, int n, int rat,
                                            const double *points, const double *weights,
                                            int form, const double *knots);
NUXKERNEL_API int nux_db_bs(NUX_SPLINE **bs);
NUXKERNEL_API int nux_db_bs_loop(NUX_SPLINE **first);
NUXKERNEL_API int nux_db_bs_lpn(NUX_SPLINE **first, int count);

/* ---- Nodes ---- */
NUXKERNEL_API NUX_CNODE *nux_bld_cnd(NUX_CNODE *next, NUX_CNODE *prev, double *Pw, double *t);
NUXKERNEL_API NUX_CNODE *nux_bld_cnd_Pw(NUX_CNODE *next, NUX_CNODE *prev, int k, const double *P);
NUXKERNEL_API void nux_db_cnd(NUX_CNODE **node, int k);
NUXKERNEL_API void nux_db_cnd_l(NUX_CNODE **node, int k);
NUXKERNEL_API double *nux_cnode_bld_t(NUX_CNODE *node, double t);
NUXKERNEL_API void nux_cnode_db_t(NUX_CNODE *node);
NUXKERNEL_API void nux_cnode_clr_t(NUX_CNODE *node);
NUXKERNEL_API void nux_cnode_merge_t(NUX_CNODE *dst, const NUX_CNODE *src);
NUXKERNEL_API double *nux_cnode_bld_Pw(NUX_CNODE *node, int k, const double *P);
NUXKERNEL_API void nux_cnode_db_Pw(NUX_CNODE *node, int k);

/* ---- Arc-length cache records ---- */
NUXKERNEL_API NUX_LBS *nux_bld_lbs(double tol);
NUXKERNEL_API void nux_db_lbs(NUX_LBS **lbs);
NUXKERNEL_API NUX_LSP *nux_bld_lsp(NUX_LSP *after, NUX_CNODE *node);

/* ---- What a change invalidates ----
 * Every operation that changes a spline in place calls nux_bs_changed with
 * what it changed: the box is marked invalid, the derived data (arc-length
 * cache, procedural definition) is dropped, the form becomes unknown, and the
 * cursor is put back on node0 when the chain was restructured. */
enum {
    NUX_CHG_BOX = 1,    /* control points moved */
    NUX_CHG_DERIVED = 2, /* cached derived data no longer matches */
    NUX_CHG_FORM = 4,   /* the shape may have changed: form unknown */
    NUX_CHG_CURSOR = 8, /* nodes were added or removed: cursor to node0 */
    NUX_CHG_DIM = 16,   /* dim is about to change: the box (sized by dim) goes */
    NUX_CHG_NODES = NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_CURSOR,
    NUX_CHG_ALL = NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM | NUX_CHG_CURSOR
};
NUXKERNEL_API void nux_bs_changed(NUX_SPLINE *bs, int what);

/* Number of doubles of one control point: dim, plus the weight. */
static inline int nux_bs_pd(const NUX_SPLINE *bs)
{
    return bs->dim + (bs->rat != 0);
}

#ifdef __cplusplus
}
#endif

#endif /* NUX_SPLINE_H */
