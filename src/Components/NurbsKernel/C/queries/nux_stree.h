/* Surface subdivision tree and the closest point of a surface over its
 * whole domain: a lazily split quadtree over the bispans of one surface
 * whose nodes bound the distance to a query point, and the branch-and-bound
 * search of its leaves. A tree kept between queries on one surface saves
 * the splitting and the Bezier conversions.
 * C-compatible header. */
#ifndef NUX_STREE_H
#define NUX_STREE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Node kinds. */
enum {
    AS_ST_EMPTY = -2,   /* no spans */
    AS_ST_UNSPLIT = -1, /* not yet split */
    AS_ST_SPLIT = 0,
    AS_ST_COMPLETE = 1, /* split, every non-empty child a leaf or complete */
    AS_ST_LEAF = 2      /* one bispan */
};

/* One node of the tree; a tree is the pointer to its root. */
typedef struct as_st {
    double box_min[3];
    double box_max[3];
    double lower;  /* distance from the query point to the box */
    double upper;  /* distance to the box's farthest corner */
    double pbox[4]; /* leaf: its bispan's (umin, vmin, umax, vmax) */
    int kind;
    int patch;     /* leaf: -1 converted to Bezier, 1 conversion failed */
    int mark;      /* 0 fresh, -1 pruned, 1 candidate, 2 selected, 3 best path */
    int nu, nv;    /* bispans covered in u and v */
    NUX_SNODE *start;
    struct as_st *parent;
    struct as_st *child[4];
} as_st;

/* Prepares the tree in *tree for the query point Q: builds it (or, with
 * reuse and a tree in the slot, resets its marks), bounds it and marks the
 * leaves that may hold a point closer than *bound with 2. With given 0
 * the bound starts at the root's upper bound. */
NUXKERNEL_API void as_st_init(as_st **tree, NUX_SURFACE *srf, const double *Q, double *bound,
                              int given, int reuse);
/* Frees the tree and clears the slot; 0. */
NUXKERNEL_API int as_db_st(as_st **tree);

/* Nearest point of a 3D surface to Q. With use_start the iteration runs
 * from uv over the domain (uv written back, its result returned); without,
 * a fresh tree is searched and freed. dist receives the distance (and is a
 * bound on entry when keep_best is set). 1 found, else 0 or negative. */
NUXKERNEL_API int as_clsp_srf(NUX_SURFACE *srf, const double *Q, int use_start, double *uv,
                              int keep_best, double *dist);
/* The tree search with the surface's degrees as grid sizes. */
NUXKERNEL_API int as_clsp_srf_tree(NUX_SURFACE *srf, const double *Q, double *best, as_st **tree,
                                   int keep_best, int reuse, double *uv);
/* The tree search: 1 when a leaf improved *best (uv and best then hold the
 * nearest point found), else 0. The tree stays in the caller's slot. */
NUXKERNEL_API int as_clsp_srf_tree_nuv(NUX_SURFACE *srf, const double *Q, double *best, int nu,
                                       int nv, as_st **tree, int keep_best, int reuse, double *uv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_STREE_H */
