/* Structural operations on curves (rings of splines) and on single
 * splines: re-parameterising, reversing, splitting, trimming, joining,
 * merging, chaining and regrouping, span stepping, and curve lists. */
#ifndef NUX_CRVOPS_H
#define NUX_CRVOPS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CRVS;
struct NUX_CRVS_LIST;

/* Outcome of a split. With NUX_SPLIT_DONE *front receives a new object that
 * holds the part before t (the caller owns it) and the argument keeps the
 * rest; otherwise *front is null and the argument is unchanged: nothing of
 * it lies before t, or all of it does. A split never hands back its
 * argument, so a caller can delete what it receives. -1 for bad input. */
enum {
    NUX_SPLIT_NOTHING_BEFORE = 0,
    NUX_SPLIT_ALL_BEFORE = 1,
    NUX_SPLIT_DONE = 2
};
NUXKERNEL_API int nux_bs_split(NUX_SPLINE *bs, double t, NUX_SPLINE **front);
NUXKERNEL_API int nux_crv_split(struct NUX_CURVE *crv, double t, struct NUX_CURVE **front);

/* ---- Splines ---- */
NUXKERNEL_API void nux_bs_re_par(double t, NUX_SPLINE *bs);
NUXKERNEL_API int nux_bs_rev_dir(NUX_SPLINE *bs);
NUXKERNEL_API int nux_bs_dir_rev(NUX_SPLINE *bs);
/* The classic form of nux_bs_split: the new front part, null when nothing
 * lies before t, the spline itself when all of it does (do not delete it
 * then). */
NUXKERNEL_API NUX_SPLINE *nux_bs_div(NUX_SPLINE *bs, double t);
NUXKERNEL_API NUX_SPLINE *nux_bs_merge_no_form(NUX_SPLINE *a, NUX_SPLINE **b);
NUXKERNEL_API int nux_bs_merge(NUX_SPLINE *a, NUX_SPLINE **b);
NUXKERNEL_API int nux_bs_tmerge(NUX_SPLINE *a, NUX_SPLINE **b);
NUXKERNEL_API NUX_SPLINE *nux_bsl_copy(NUX_SPLINE *bs);
NUXKERNEL_API void nux_bs_app_bsl(NUX_SPLINE *a, NUX_SPLINE *b);
NUXKERNEL_API NUX_SPLINE *nux_bs_crv(struct NUX_CURVE *crv);

/* ---- Curves ---- */
NUXKERNEL_API struct NUX_CURVE *nux_crv_bs(NUX_SPLINE *bs);
NUXKERNEL_API void nux_crv_app_bs(struct NUX_CURVE *crv, NUX_SPLINE *bs);
NUXKERNEL_API struct NUX_CURVE *nux_crv_copy(struct NUX_CURVE *crv, struct NUX_CURVE *dst);
NUXKERNEL_API void nux_crv_re_par(double t, struct NUX_CURVE *crv);
NUXKERNEL_API void nux_crv_rev_par(struct NUX_CURVE *crv);
NUXKERNEL_API void nux_crv_rev_dir(struct NUX_CURVE *crv);
NUXKERNEL_API void nux_crv_dir_rev(struct NUX_CURVE *crv);
NUXKERNEL_API int nux_crv_set_bs0(struct NUX_CURVE *crv);
NUXKERNEL_API int nux_crv_split_bs_G1(struct NUX_CURVE *crv);
NUXKERNEL_API void nux_crv_merge_bs_G1(struct NUX_CURVE *crv);
NUXKERNEL_API void nux_crv_bs_merge(double t, struct NUX_CURVE *crv);
NUXKERNEL_API struct NUX_CURVE *nux_crv_combine(struct NUX_CURVE *a, struct NUX_CURVE *b);
NUXKERNEL_API struct NUX_CURVE *nux_crv_chain_up(struct NUX_CURVE **a, struct NUX_CURVE **b);
/* The classic form of nux_crv_split: null when nothing lies before t, the
 * curve itself when all of it does. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_div(struct NUX_CURVE *crv, double t);
NUXKERNEL_API struct NUX_CURVE *nux_crv_trim(struct NUX_CURVE *crv, double a, double b);
NUXKERNEL_API struct NUX_CURVE *nux_crv_rem(struct NUX_CURVE *crv, double a, double b);
NUXKERNEL_API int nux_q_t_crv_e(struct NUX_CURVE *crv, double *t);
NUXKERNEL_API int nux_dom_def_crv(const struct NUX_CURVE *crv, double *out);
NUXKERNEL_API int nux_prev_span_crv(struct NUX_CURVE *crv, NUX_SPLINE **bs, NUX_CNODE **node);
NUXKERNEL_API int nux_next_span_crv(struct NUX_CURVE *crv, NUX_SPLINE **bs, NUX_CNODE **node);

/* ---- Making several curves compatible ---- */
/* Splits the curve's splines so that every parameter of the increasing
 * array t becomes a joint; tol below 0 means the knot tolerance (scaled by
 * a domain longer than 1). 0, or -(i + 1) when the split at t[i] failed. */
NUXKERNEL_API int nux_crv_refine(struct NUX_CURVE *crv, double tol, int count, const double *t);
/* The same number of splines with the same joints for every curve. */
NUXKERNEL_API int nux_crv_compat_nbs(int count, struct NUX_CURVE **crvs);
/* Then corresponding splines compatible (degree, rationality, knots). */
NUXKERNEL_API int nux_crv_compat(int count, struct NUX_CURVE **crvs);

/* ---- Curve lists ---- */
NUXKERNEL_API struct NUX_CRVS *nux_crvl_app_crv(struct NUX_CRVS_LIST *list, void *obj);
NUXKERNEL_API struct NUX_CURVE *nux_crv_crvl(struct NUX_CRVS_LIST *list);
NUXKERNEL_API struct NUX_CRVS_LIST *nux_crvl_crv(double t, struct NUX_CURVE *crv, int merge,
                                                 struct NUX_CRVS_LIST **list);
NUXKERNEL_API void nux_crvl_split_crvs_g1(struct NUX_CRVS_LIST *list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CRVOPS_H */
