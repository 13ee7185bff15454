/* Span subdivision trees of surfaces: a binary tree over rectangles of
 * non-empty bispans, each node with the box of the control points that
 * shape its rectangle, split on demand across the direction with more
 * spans down to single bispans. C-compatible header. */
#ifndef NUX_SPATR_H
#define NUX_SPATR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bispans from corner: nsu non-empty u spans by nsv v spans. */
typedef struct nux_spa_range {
    NUX_SNODE *corner;
    int nsu, nsv;
} NUX_SPA_RANGE;

typedef struct nux_spa_tr {
    NUX_SPA_RANGE *range;
    nux_mmbox *box; /* 3D */
    struct nux_spa_tr *parent;
    struct nux_spa_tr *child1, *child2;
    int keep; /* nonzero: not deleted */
    /* Nonzero: the box still holds the B-spline control points and the
     * next patch preparation should replace it by the Bezier patch's box.
     * Set on single-bispan nodes when they are made. */
    int box_req;
} NUX_SPA_TR;

/* Root over the whole surface (null for a surface that is not 3D). */
NUXKERNEL_API NUX_SPA_TR *nux_spa_tr_init(NUX_SURFACE *srf);
/* 1 with *count 1 and out[0] the node for a single bispan; 0 with *count 2
 * and the two halves (made on the first call) otherwise. */
NUXKERNEL_API int nux_spa_tr_spl(NUX_SURFACE *srf, NUX_SPA_TR *node, int *count, NUX_SPA_TR **out);
/* Deletes a node without parent and not kept, with its subtree. */
NUXKERNEL_API void nux_spa_tr_del(NUX_SPA_TR **node);

struct nux_biply;
/* A new patch cache (*cache, always made) of the node's first bispan as a
 * BEZIER patch over the bispan's rectangle; srf->node becomes the range's
 * corner. When box_req is set, the patch's box replaces the node's, the
 * request is cleared and the result is 1; else 0. *err: the conversion's
 * status (0 done), or 1 for a null surface, node or range (0 returned). */
NUXKERNEL_API int nux_pdat_s_init(NUX_SPA_TR *node, NUX_SURFACE *srf, struct nux_biply **cache,
                                  int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SPATR_H */
