/* Least-squares fitting of B-splines: the one-shot solves of a spline's
 * control points with its knots fixed (soft and hard points, directions,
 * normals, smoothing), and the adaptive fitters that refine knots until
 * every span meets the data within tolerances. C-compatible header. */
#ifndef NUX_FIT_H
#define NUX_FIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Points are N packed groups of dim doubles. End points and directions may
 * be null; a, b weigh the first- and second-derivative smoothing. 0
 * success, 1 failure (also when a hard end condition was refused). */
NUXKERNEL_API int nux_bs_lsq_fit_1(NUX_SPLINE *bs, int N, const double *points,
                                   const double *params, const double *P0, const double *D0,
                                   const double *P1, const double *D1, double a, double b);
/* Arrays of pointers (arrays and entries may be null). 0 success; 1, 2, 3 a
 * hard point, tangent, normal could not be added; 10 no freedom left for
 * it; 4 periodic equalities refused; negative: the solver's status. */
NUXKERNEL_API int nux_bs_lsq_fit_3(NUX_SPLINE *bs, int N, const double *const *points,
                                   const double *const *tangents, const double *const *normals,
                                   const double *params, int H, const double *const *hpoints,
                                   const double *const *htangents,
                                   const double *const *hnormals, const double *hparams,
                                   double c, double d);
NUXKERNEL_API int nux_bs_lsq_fit_2(NUX_SPLINE *bs, int N, const double *const *points,
                                   const double *const *normals, const double *params, int H,
                                   const double *const *hpoints, const double *const *hnormals,
                                   const double *hparams, double c, double d);

/* Adaptive fitters. Status codes as documented with each. */
NUXKERNEL_API NUX_SPLINE *nux_bs_fit_lsq_pts_dir(int dim, int m, int c, const double *const *points,
                                                 const double *D0, const double *D1, double tol,
                                                 double s, int k, const double *knots, int *status);
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_fit_lsq_pts_dir(int dim, int c, const double *const *points,
                                                     const double *D0, const double *D1,
                                                     double tol, double s, int k,
                                                     const double *knots, int *status);
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_fit_lsq_pts_nmls(int c, const double *const *points,
                                                      const double *const *normals, int b,
                                                      const double *const *fpoints,
                                                      const double *const *fnormals, double tol,
                                                      double ntol, double s, int k,
                                                      const double *knots, int *status);
/* In place: 0 success, 1 bad arguments, 2 solve failure, 3 span conversion
 * failure, 4 span limit exceeded. */
NUXKERNEL_API int nux_bs_fit_lsq_pts_dirs_nmls(NUX_SPLINE *bs, int count,
                                               const double *const *points,
                                               const double *const *dirs,
                                               const double *const *normals,
                                               const double *params, int fcount,
                                               const double *const *fpoints,
                                               const double *const *fdirs,
                                               const double *const *fnormals,
                                               const double *fparams, double tol, double atol,
                                               double ntol, double s);
/* As above with at most `passes` solves; 5 when the passes ran out before
 * every span met the tolerances (the last result is kept). */
NUXKERNEL_API int nux_bs_fit_lsq_pts_dirs_nmls1(NUX_SPLINE *bs, int passes, int count,
                                                const double *const *points,
                                                const double *const *dirs,
                                                const double *const *normals,
                                                const double *params, int fcount,
                                                const double *const *fpoints,
                                                const double *const *fdirs,
                                                const double *const *fnormals,
                                                const double *fparams, double tol, double atol,
                                                double ntol, double s);
/* New spline of the given degree over the same domain and in the same
 * dimension, fitted to samples; null with status -1 on failure. */
NUXKERNEL_API NUX_SPLINE *nux_bs_refit_simple_kn(NUX_SPLINE *bs, int degree, double tol,
                                                 int *status);

/* Cubic Bezier from P0 along T0 to P1 along T1 (dim 2 or 3, else null);
 * its domain is [0, |P0 - M| + |M - P1|] with M its middle point. */
NUXKERNEL_API NUX_SPLINE *nux_Bez_cub_2pt_2dir(const double *P0, const double *T0,
                                               const double *P1, const double *T1, int dim);
/* Rational quadratic blend from P0 along T0 to P1 along T1; null with err
 * 1 / 2 a vanishing direction, 3 parallel rays, 4 coincident ends, 5 a
 * negligible middle weight. */
NUXKERNEL_API NUX_SPLINE *nux_bs_cnc_rr_bl(const double *P0, const double *T0, const double *P1,
                                           const double *T1, int dim, int *err);

/* Compatible least-squares fits: outputs that share degree, knots and
 * domain. Given outputs (out[0] not null) are refitted in place; otherwise
 * new splines are made. 0 success; 1 bad arguments; 2 given outputs not
 * compatible; 3 a first fit failed; 4 a refit failed (or changed the knots
 * where that is not allowed). */
NUXKERNEL_API int nux_bs_cmp_lsq_fit_bs(int k, NUX_SPLINE **in, double tol, int m,
                                        NUX_SPLINE **out);
/* Compatible 3D fits of the surface images of the pedges of te[0] and,
 * when given, te[1] (each seen from its own face, so that twins come out
 * running the same way; an edge without a 3D curve uses its twin's).
 * Codes as above; 1 also when an edge lacks a 3D curve, pedge or face
 * surface, or a dimension is not 3 (2 for the pedge, also for given outputs);
 * 3 also when the surface cannot be evaluated along a pedge; 4 when a
 * refit fails or changes the knots. */
struct nux_tedge;
NUXKERNEL_API int nux_bs_pair_cmp_lsq_fit_te(struct nux_tedge **te, double tol, int m,
                                             NUX_SPLINE **out);
/* Keeps the inputs' parameters and the outputs' domain: 0; 1 bad
 * arguments; 2 a spline missing or not compatible within its array; 3 the
 * first domains differ; 4 a first fit failed; 5 a refit failed or changed
 * the knots. */
NUXKERNEL_API int nux_bs_cmp_lsq_fit_cmp_bs(int k, NUX_SPLINE **in, double tol, NUX_SPLINE **out);
/* kinds[i] (or null): start and end kind, 1 the end vector is a tangent
 * direction, 2 a normal; vectors[i][0] and [1] the start and end vectors. */
NUXKERNEL_API int nux_bs_cmp_lsq_fit_psets(int k, const int *counts, const double *const *const *sets,
                                           const int *const *kinds,
                                           const double *const *const *vectors, double tol,
                                           NUX_SPLINE **out);
NUXKERNEL_API int nux_bs_cmp_lsq_fit_psets_dirs_nmls(
    int k, const int *counts, const double *const *const *sets,
    const double *const *const *dirsets, const double *const *const *nmlsets,
    const int *const *flagsets, double tol, double atol, double ntol, NUX_SPLINE **out);

/* Similar inputs (same degree and span count, non-empty spans): averaged
 * knots, each refitted so that its shape stays, then made to share every
 * knot. The inputs' domains become the averaged one. 0; 1 bad arguments; 2
 * span counts differ or a span is empty; 3 a refit failed; 5 the results
 * stand but a refit reached its span limit short of the tolerance. */
NUXKERNEL_API int nux_bs_cmp_lsq_fit_sim_bs(int k, NUX_SPLINE **in, double tol, NUX_SPLINE **out);
/* New compatible outputs on the averaged chord-length positions of the
 * inputs' knots, through the inputs' points at their knots. Codes as for
 * nux_bs_cmp_lsq_fit_bs. */
NUXKERNEL_API int nux_bs_cmp_lsq_fit_avg_kn(int k, NUX_SPLINE **in, double tol, NUX_SPLINE **out);

/* Steps of the compatible fits. Sample counts per non-empty span (into
 * counts, one per span; the number of spans), clamped to [a, 10a] or, wide,
 * [a, 100a]. */
NUXKERNEL_API int nux_bs_span_sample_counts(NUX_SPLINE *bs, double tol, int *counts);
NUXKERNEL_API int nux_bs_span_sample_counts_wide(NUX_SPLINE *bs, double tol, int *counts);
/* Outer knots of a periodic spline repeating the spacing of its domain. */
NUXKERNEL_API void nux_bs_periodic_outer_knots(NUX_SPLINE *bs);
/* Domain knots (one per non-empty span, then the end) from K; 1 when one
 * moved by more than NUX_tol_knot. */
NUXKERNEL_API int nux_bs_set_knots_from_array(NUX_SPLINE *bs, const double *K);
/* Control points of src into dst of the same structure; 1 when not. */
NUXKERNEL_API int nux_bs_copy_pw(const NUX_SPLINE *src, NUX_SPLINE *dst);
/* Largest distance between S at sk[i] and Q at K[i], i < count. */
NUXKERNEL_API double nux_bs_knot_map_dev(NUX_SPLINE *S, const double *sk, NUX_SPLINE *Q,
                                         const double *K, int count);
/* Knots halfway around K[i] into Q (around rk[i] into R) where Q at K[i]
 * leaves S at sk[i] by more than threshold; the number of pairs added. */
NUXKERNEL_API int nux_bs_refine_at_dev(NUX_SPLINE *S, const double *sk, NUX_SPLINE *Q,
                                       NUX_SPLINE *R, const double *rk, const double *K, int n,
                                       double threshold);
/* Q refitted to R's shape through samples of R taken across R's normal
 * planes: 1 within tol, 0 not yet (knots added where not), -1 a plane
 * crossing failed, -2 the solve failed. */
NUXKERNEL_API int nux_bs_refit_along_normals(NUX_SPLINE *Q, NUX_SPLINE *R, double tol);
/* *out: a copy of S on the domain knots K keeping S's shape; 2 within dev
 * of S at the mapped knots (or nothing moved), 1 within tol, 0 span limit
 * reached, -1 missing arguments, -2 a refit failed. */
NUXKERNEL_API int nux_bs_refit_to_knots(NUX_SPLINE *S, const double *K, double tol, double dev,
                                        NUX_SPLINE **out);
/* Inserts knots until the k splines share every knot; the number added. */
NUXKERNEL_API int nux_bs_knots_union(int k, NUX_SPLINE **bs);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FIT_H */
