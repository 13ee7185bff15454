/* Curve/curve intersection within a tolerance, special-case road: span
 * pairs with a straight segment or a circle sent to the closed-form span
 * solvers, the pass that makes records at one parameter agree, and the
 * pair stack of the span-tree walks. C-compatible header. */
#ifndef NUX_CCXEPS_H
#define NUX_CCXEPS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/surfaces/nux_crvsrfit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One cell of the pair stack, newest first. */
typedef struct nux_ccx_cell {
    struct nux_ccx_cell *next;
    NUX_SCV_TR *a;
    NUX_SCV_TR *b;
} NUX_CCX_CELL;

/* Pushes (a, b) onto *stack and holds both nodes (their keep count rises
 * by one); returns 1, 0 without a stack. */
NUXKERNEL_API int nux_ccx_push(NUX_SCV_TR *a, NUX_SCV_TR *b, NUX_CCX_CELL **stack);
/* Pops the newest pair and lets go of both nodes; 1, or 0 with both
 * outputs null when the stack is empty. */
NUXKERNEL_API int nux_ccx_pop(NUX_SCV_TR **a, NUX_SCV_TR **b, NUX_CCX_CELL **stack);

/* A pair of leaf nodes handed out by the walk. */
typedef void (*nux_ccx_leaf_fn)(NUX_SCV_TR *a, NUX_SCV_TR *b, void *data);
/* Depth-first walk of node pairs from (a, b) through the pair stack:
 * pairs whose boxes' squared least distance is below d2 are split, pairs
 * of leaves go to leaf. contain: a node inside the other's box is paired
 * whole with the other's halves. The trees are not freed. */
NUXKERNEL_API void nux_ccx_walk(NUX_SCV_TR *a, NUX_SCV_TR *b, int dim, double d2, int contain, nux_ccx_leaf_fn leaf,
                                void *data);

/* Every span of bs against the straight segment seg (degree 1, one span,
 * or a one-span line); swap: bs belongs to the header's crvB. status 1
 * when a solver flagged. */
NUXKERNEL_API void nux_x_bs_line_spans_eps(NUX_SPLINE *bs, NUX_SPLINE *seg, NUX_XCC_HEADER *h, int swap,
                                           int *status);
/* Every span of bs against one circular arc span. */
NUXKERNEL_API void nux_x_bs_carc_spans_eps(NUX_SPLINE *bs, NUX_SPLINE *arc, NUX_XCC_HEADER *h, int swap,
                                           int *status);
/* Every arc span of the circle cir against every span of bs; swap: bs
 * belongs to the header's crvA. */
NUXKERNEL_API void nux_x_cir_bs_spans_eps(NUX_SPLINE *cir, NUX_SPLINE *bs, NUX_XCC_HEADER *h, int swap,
                                          int *status);
/* 1 when the current splines of crvA and crvB form a special pair (one of
 * them a straight segment or a circle) and were intersected, records
 * merged into the ring with s on crvA; 0 when not special. status 1 when
 * a solver flagged. */
NUXKERNEL_API int nux_x_bs_bs_spec_eps(NUX_XCC_HEADER *h, int *status);
/* Adds the records of every place where crvA and crvB come within the
 * header's eps (at least NUX_tol_dist) to its ring. status 0, 1 a form
 * cannot be determined, 2 a special-case solver flagged, 3 a leaf pair of
 * the span trees flagged, 4 the dimensions differ. */
NUXKERNEL_API void nux_x_crv_crv_eps(NUX_XCC_HEADER *h, int *status);
/* The span-tree walk over both curves; status 0 or the last nonzero
 * status of a leaf pair. */
NUXKERNEL_API void nux_ccx_tree_eps(NUX_XCC_HEADER *h, int *status);
/* One pair of leaf spans; status 1 a special-case solver flagged, 2 the
 * polynomial-piece intersection flagged. */
NUXKERNEL_API void nux_ccx_xspsp_eps(NUX_SCV_TR *a, NUX_SCV_TR *b, NUX_XCC_HEADER *h, int dim, int *status);
/* 1 when P and Q coincide within tol running the same way, -1 running
 * opposite ways, 0 otherwise. */
NUXKERNEL_API int nux_bs_eq_dir_eps(NUX_SPLINE *P, NUX_SPLINE *Q, double tol, int *status);
/* The same, with the largest separation met in *maxd. */
NUXKERNEL_API int nux_bs_bs_max_d(NUX_SPLINE *P, NUX_SPLINE *Q, double tol, double *maxd, int *status);
/* Records at one parameter of crvA (also across the seam of a closed
 * crvA) get the same knot flag and the stronger from / to. */
NUXKERNEL_API void nux_Hcc_unify_eps(NUX_XCC_HEADER *h);

#ifdef __cplusplus
}

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"

/* A curve record over one spline, its ring cut to itself for the
 * duration; the cached box is freed and the links restored with it. */
struct NuxOneSplineCurve {
    NUX_CURVE c{};
    NUX_SPLINE *bs, *nx, *pv;
    explicit NuxOneSplineCurve(NUX_SPLINE *s) : bs(s), nx(s->next), pv(s->prev)
    {
        c.id = NUX_CURVE_ID;
        c.dim = s->dim;
        c.nbs = 1;
        c.form = -2;
        c.bs0 = c.bs = s;
        s->next = s->prev = s;
    }
    ~NuxOneSplineCurve()
    {
        if (c.box)
            nux_db_mmbox(&c.box, c.dim);
        bs->next = nx;
        bs->prev = pv;
    }
    NuxOneSplineCurve(const NuxOneSplineCurve &) = delete;
    NuxOneSplineCurve &operator=(const NuxOneSplineCurve &) = delete;
};
#endif

#endif /* NUX_CCXEPS_H */
