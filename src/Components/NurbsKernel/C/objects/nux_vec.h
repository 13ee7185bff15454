/* Vector, scalar and planar helpers of the NURBS kernel.
 *
 * Vectors and points are plain arrays of doubles with the dimension as the
 * last argument. In the element-wise family every output component depends
 * only on input components of the same index, so the output may be any of the
 * inputs (partially overlapping arrays are not supported). */
#ifndef NUX_VEC_H
#define NUX_VEC_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Measures and basic combinations. */
NUXKERNEL_API double nux_v_dist(const double *A, const double *B, int n);
NUXKERNEL_API double nux_v_dot(const double *A, const double *B, int n);
NUXKERNEL_API double nux_v_ang2(const double *A, const double *B, int n);
NUXKERNEL_API void nux_V_AmB(const double *A, const double *B, double *C, int n);
/* Takes no n, so the vector length is fixed, unlike the neighbouring routines. Each component of a
   cross product mixes different input components, so the in-place promise of the element-wise
   family does not reach C: give it an array apart from A and B. */
NUXKERNEL_API double *nux_V_AxB(const double *A, const double *B, double *C);
NUXKERNEL_API void nux_V_aA(double a, const double *A, double *B, int n);
/* The letters of the name spell the formula in argument order, and each scalar stands directly
   before the vector it scales. With a = 2, A = (1, 3), b = -1 and B = (4, 5), C becomes (-2, 1). */
NUXKERNEL_API void nux_V_aApbB(double a, const double *A, double b,
                               const double *B, double *C, int n);
NUXKERNEL_API void nux_V_aApB(double a, const double *A, const double *B,
                              double *C, int n);
NUXKERNEL_API void nux_V_copy(const double *A, double *B, int n);
NUXKERNEL_API void nux_V_mid(const double *A, const double *B, double *C, int n);
/* A is not const and there is no output array: the vector is changed in place, so copy it first if
   the old length still matters. Unlike its void neighbours this one returns an int. */
NUXKERNEL_API int nux_V_norm(double *A, int n);

/* Element-wise family. */
NUXKERNEL_API void nux_V_ApB(const double *A, const double *B, double *C, int n);
/* The scalar sits between the two vectors because it belongs to B alone; A enters unscaled. */
NUXKERNEL_API void nux_V_AmbB(const double *A, double b, const double *B,
                              double *C, int n);
NUXKERNEL_API void nux_V_ApbB(const double *A, double b, const double *B,
                              double *C, int n);
NUXKERNEL_API void nux_V_aAmbB(double a, const double *A, double b,
                               const double *B, double *C, int n);
NUXKERNEL_API void nux_V_aAmB(double a, const double *A, const double *B,
                              double *C, int n);
/* Blend from A towards B: a = 0 gives A and a = 1 gives B. With A = 4, B = 8 and a = 0.25 a
   component becomes 4 + 0.25 * (8 - 4) = 5. */
NUXKERNEL_API void nux_V_ApaBmA(const double *A, double a, const double *B,
                                double *C, int n);
NUXKERNEL_API void nux_V_ApbBpcC(const double *A, double b, const double *B,
                                 double c, const double *C, double *D, int n);
NUXKERNEL_API void nux_V_aApbBpcC(double a, const double *A, double b,
                                  const double *B, double c, const double *C,
                                  double *D, int n);
NUXKERNEL_API void nux_V_aApbBpC(double a, const double *A, double b,
                                 const double *B, const double *C, double *D,
                                 int n);
NUXKERNEL_API void nux_V_aApbBmC(double a, const double *A, double b,
                                 const double *B, const double *C, double *D,
                                 int n);
/* Here D is the fourth input and E the output, whereas in the three-vector sums above D is the
   output. Const marks the inputs. */
NUXKERNEL_API void nux_V_aA_4sum(double a, const double *A, double b,
                                 const double *B, double c, const double *C,
                                 double d, const double *D, double *E, int n);
/* The scalar is added to every component, not multiplied: a = 2 turns (1, 3) into (3, 5), while
   nux_V_aA turns it into (2, 6). Both have the same signature, so the compiler cannot catch a
   mix-up. */
NUXKERNEL_API void nux_V_apA(double a, const double *A, double *B, int n);
NUXKERNEL_API void nux_V_AB(const double *A, const double *B, double *C, int n);
NUXKERNEL_API void nux_V_aAB(double a, const double *A, const double *B,
                             double *C, int n);
NUXKERNEL_API void nux_V_neg(const double *A, double *B, int n);
/* Accumulates into B, so B must hold valid values before the call. The signature equals that of
   nux_V_aA, which only writes its B. */
NUXKERNEL_API void nux_V_peq(double a, const double *A, double *B, int n);
NUXKERNEL_API void nux_V_meq(double a, const double *A, double *B, int n);
NUXKERNEL_API void nux_V_swap(double *A, double *B, int n);
NUXKERNEL_API int nux_V_con(double *A, double value, int n);
NUXKERNEL_API void nux_V_zero(double *A, int n);
/* The setters take no n: the digit in the name is the number of doubles A must have room for. */
NUXKERNEL_API double *nux_V_set2(double *A, double x, double y);
NUXKERNEL_API double *nux_V_set3(double *A, double x, double y, double z);
NUXKERNEL_API double *nux_V_set4(double *A, double x, double y, double z,
                                 double w);
NUXKERNEL_API void nux_V_true_up(const double *A, double *B, int n);

/* Scalar measures of vectors. */
NUXKERNEL_API double nux_v_dist1(const double *A, const double *B, int n);
NUXKERNEL_API double nux_v_dist2(const double *A, const double *B, int n);
NUXKERNEL_API double nux_v_difdot(const double *A, const double *B,
                                  const double *C, int n);
NUXKERNEL_API double nux_v_len(const double *A, int n);
NUXKERNEL_API double nux_v_len1(const double *A, int n);
NUXKERNEL_API double nux_v_len2(const double *A, int n);
NUXKERNEL_API double nux_v_sum(const double *A, int n);
NUXKERNEL_API double nux_v_trip(const double *A, const double *B,
                                const double *C);
NUXKERNEL_API double nux_v_wedge(const double *A, const double *B);
NUXKERNEL_API double nux_v_gwedge(const double *N, const double *A,
                                  const double *B, int n);
NUXKERNEL_API double nux_v_xnorm2(const double *A, const double *B);
NUXKERNEL_API double nux_v_xnorm(const double *A, const double *B);
/* The result is an int, so it cannot carry the component value itself; do not use it as the
   extreme value. */
NUXKERNEL_API int nux_v_max(const double *A, int n);
NUXKERNEL_API int nux_v_min(const double *A, int n);

/* Unit vectors and frames. */
NUXKERNEL_API int nux_V_unit(const double *A, double *U, int n, int *flag);
NUXKERNEL_API int nux_V_unit_eps(const double *A, double *U, int n, double eps);
NUXKERNEL_API int nux_V_unit1(const double *A, double *U, int n, int *err);
NUXKERNEL_API int nux_V_AxB_ok(const double *A, const double *B, double *C);
NUXKERNEL_API void nux_V_prp(const double *A, int flag, const double *B,
                             double *C, int n);
/* One const direction goes in and three separate vectors come out, so U, V and W each need their
   own storage for three doubles. */
NUXKERNEL_API double *nux_V_basis_3d(const double *D, double *U, double *V,
                                     double *W);
/* A rotation mixes the components, so Y is not covered by the in-place promise; keep it apart from
   X and axis. */
NUXKERNEL_API void nux_V_rotate_3d(const double *X, double angle,
                                   const double *axis, double *Y);
NUXKERNEL_API double nux_V_proj_clspt_srf(const double *X, const double *P,
                                          const double *N);

/* Homogeneous control points: n coordinates, weight at index n. */
NUXKERNEL_API void nux_V_Pw_to_real(const double *Pw, double *P, int n);
/* Pw needs room for n + 1 doubles, since n counts the coordinates without the weight. For n = 3
   the weight is Pw[3]. */
NUXKERNEL_API void nux_V_Pw_to_hom(const double *P, double *Pw, int n);
/* Source and destination have their own rational flags, so the two arrays may differ in length: n
   doubles without a weight, n + 1 with one. */
NUXKERNEL_API void nux_V_Pw_copy(const double *src, int srcRat, double *dst,
                                 int dstRat, int n);

/* Scalar helpers. */
NUXKERNEL_API double nux_fn_rlimit(double x, double lo, double hi);
/* Works on the caller's variable through x, whereas nux_fn_rlimit takes its value and returns the
   limited one. */
NUXKERNEL_API int nux_fn_rtrim(double *x, double lo, double hi);
NUXKERNEL_API double nux_fn_rmod(double x, double a, double b);
NUXKERNEL_API double nux_v_mod(double a, double b);
NUXKERNEL_API void nux_period_shift(double a, double b, double *t);
/* Maps t in place from the unit interval to a..b: with a = 2, b = 6 and t = 0.25 the result is 3.
   Calling it twice on one variable maps it twice. */
NUXKERNEL_API int nux_01_to_ab(double a, double b, double *t);
NUXKERNEL_API double nux_pow(double x, int k);
NUXKERNEL_API double nux_binom(int n, int k);
NUXKERNEL_API int nux_V_find_span(int *span, double x, const double *brk, int n);
/* No capacity is passed for out, so provide for the case where no two values coincide: nA + nB
   doubles, for example 7 for arrays of 4 and 3. */
NUXKERNEL_API int nux_merge_sorted_arrays(double tol, const double *A, int nA,
                                          const double *B, int nB, double *out);

/* Planar routines. */
NUXKERNEL_API int nux_2d_arc_center_to_midpoint(const double *A,
                                                const double *B, double *C);
NUXKERNEL_API int nux_2dx_cls_pt_line(const double *P0, const double *P1,
                                      const double *Q, double *t);
/* Two parameter pairs are handed back because segments on one line can share a stretch, which
   needs both its ends described. */
NUXKERNEL_API int nux_2dx_segment_segment(const double *P0, const double *P1,
                                          const double *Q0, const double *Q1,
                                          double tol, double *s1, double *t1,
                                          double *s2, double *t2);

/* Distances in space. */
NUXKERNEL_API double nux_d_pt_to_pln(const double *X, const double *P,
                                     const double *N, int n);
NUXKERNEL_API double nux_d_pt_to_ipl(const double *X, const double *P,
                                     const double *N, double *F);
/* The dimension is followed by flag here and in the next routine, against the usual order with n
   last. */
NUXKERNEL_API double nux_d_pt_to_iln(const double *P0, const double *P1,
                                     const double *X, double *F, double *t,
                                     int n, int *flag);
NUXKERNEL_API double nux_d_pt_to_ln(const double *P0, const double *P1,
                                    const double *X, double *F, double *t,
                                    int n, int *flag);
NUXKERNEL_API double nux_d2_linlin(const double *P, const double *U, double a,
                                   const double *Q, const double *V, double b,
                                   double *s1, double *t1, double *s2,
                                   double *t2, int *parallel, int *single,
                                   int n);
/* Every pointer is const, so only the distance comes back; nux_d2_prl_pt below also has st to
   write through. */
NUXKERNEL_API double nux_d_prl_ln(const double *P, const double *N,
                                  const double *U, const double *V, double a,
                                  double b, const double *Q, const double *W,
                                  double c);
NUXKERNEL_API double nux_d2_prl_pt(const double *P, const double *U,
                                   const double *V, const double *N, double a,
                                   double b, const double *X, double *st);

#ifdef __cplusplus
}
#endif

#endif /* NUX_VEC_H */
