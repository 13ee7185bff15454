/* Polynomial pieces: one polynomial span of a curve cached in up to three
 * forms (real Bezier, homogeneous Bezier, power basis) derived from each
 * other on first request, with a capsule subdivision tree of the span built
 * on demand; and the test of a point against a piece. The capsule tree
 * nodes live here too. C-compatible header. */
#ifndef NUX_PLY_H
#define NUX_PLY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/curves/nux_proc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Capsule tree node over [t0, t1] of a span: a node in use (use > 0) or
 * with a parent is never deleted; children are null until split. */
typedef struct nux_ss_tr {
    double t0, t1;
    int use;
    struct nux_ss_tr *parent;
    struct nux_ss_tr *child[2];
    NUX_CAP *cap;
} NUX_SS_TR;

/* A node with a new capsule, copied from cap when given. */
NUXKERNEL_API NUX_SS_TR *nux_bld_ss_tr(double t0, double t1, int use, NUX_SS_TR *parent,
                                       const NUX_CAP *cap, int dim);
/* Deletes a root whose use count is 0 with its subtree and clears the
 * pointer; children still in use are detached and survive as roots.
 * Nothing for a node in use or with a parent. */
NUXKERNEL_API void nux_db_ss_tr(NUX_SS_TR **node);
/* Splits a node at its middle into two children with the capsules of the
 * Bezier span over their halves; nothing when already split. err 0, or
 * the capsule status (1 procedural failure, 2 vanished weight). */
NUXKERNEL_API void nux_ss_tr_spl(NUX_SS_TR *node, NUX_SPLINE *span, int *err);

/* Polynomial piece. bez and bezh are the same record for a non-rational
 * span; every form is owned by the piece. keep: uses of the tree the piece
 * holds (0: the tree is handed over instead of kept). */
typedef struct nux_ply {
    int dim;
    NUX_SPLINE *bez;
    NUX_SPLINE *bezh;
    NUX_SPLINE *pow;
    NUX_SS_TR *tree;
    int keep;
} NUX_PLY;

/* A span of a spline for nux_pdat_c_init: the spline, the node starting
 * the span, and whether the caller wants the span's box. */
typedef struct nux_ply_span {
    NUX_SPLINE *bs;
    NUX_CNODE *node;
    int box_req;
} NUX_PLY_SPAN;

typedef struct nux_ply_span_ref {
    NUX_PLY_SPAN *span;
    nux_mmbox *box;
} NUX_PLY_SPAN_REF;

NUXKERNEL_API NUX_PLY *nux_bld_ply(int dim);
/* Frees the piece with its forms and tree and clears the pointer; 0 for a
 * null pointer or piece, else 1. */
NUXKERNEL_API int nux_db_ply(NUX_PLY **piece);
NUXKERNEL_API NUX_SPLINE *nux_Bez_ply(NUX_PLY *piece);
NUXKERNEL_API NUX_SPLINE *nux_Bezh_ply(NUX_PLY *piece);
NUXKERNEL_API NUX_SPLINE *nux_pow_ply(NUX_PLY *piece);
/* Root of the piece's capsule tree; a piece with keep 0 hands an existing
 * tree over and forgets it. err 1 when the capsule cannot be built. */
NUXKERNEL_API NUX_SS_TR *nux_tree_ply(NUX_PLY *piece, int *err);
/* A new piece for the given span (its Bezier form, tag 103). 1 when the
 * box was requested and copied into ref->box (the request is cleared),
 * else 0; err 1 when the span could not be converted. */
NUXKERNEL_API int nux_pdat_c_init(NUX_PLY_SPAN_REF *ref, NUX_PLY **piece, int *err);
/* 1 with the parameter in t when P lies on the piece within NUX_tol_dist;
 * status 0, 1 the tree could not be built, 2 a node could not be split. */
NUXKERNEL_API int nux_pt_on_ply(NUX_PLY *piece, const double *P, double *t, int *status);
/* Newton refinement of t towards P in the window [t0, t1]: 1 on a hit. */
NUXKERNEL_API int nux_pt_on_ply_it(NUX_PLY *piece, const double *P, double t0, double t1,
                                   double *t);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PLY_H */
