/* Unit normals of surfaces and faces (a limit normal on collapsed edges
 * marked by the pole flags), normals of surface point records, normal and
 * principal curvatures, and curves in a surface's parameter space with
 * their derivatives. Vectors are 3D. Normal results: 0 reliable, 1
 * unreliable (degenerate partials), -1 zero normal or bad input.
 * C-compatible header. */
#ifndef NUX_SRFNORM_H
#define NUX_SRFNORM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;

/* N from Su x Sv, or the limit normal when (u, v) lies on a collapsed edge
 * marked in poleu/polev; Suv may be null (then evaluated when needed). */
NUXKERNEL_API int nux_srf_unit_normal(double u, double v, const double *Su, const double *Sv, const double *Suv,
                                      NUX_SURFACE *srf, double *N);
NUXKERNEL_API int nux_eval_srf_1_n(double u, double v, NUX_SURFACE *srf, double *S, double *Su, double *Sv,
                                   double *N);
NUXKERNEL_API int nux_eval_srf_2_n(double u, double v, NUX_SURFACE *srf, double *S, double *Su, double *Sv,
                                   double *Suu, double *Suv, double *Svv, double *N);
NUXKERNEL_API int nux_eval_srf_0_n(double u, double v, NUX_SURFACE *srf, double *S, double *N);
NUXKERNEL_API int nux_eval_srf_n(double u, double v, NUX_SURFACE *srf, double *N);
/* Point and normal at the middle of the domain. */
NUXKERNEL_API int nux_eval_srf_norm_mid(NUX_SURFACE *srf, double *S, double *N);
/* The face's surface normal, negated when the face flips it. */
NUXKERNEL_API int nux_eval_face_1_n(double u, double v, struct nux_face *face, double *S, double *Su, double *Sv,
                                    double *N);
NUXKERNEL_API int nux_eval_face_0_n(double u, double v, struct nux_face *face, double *S, double *N);
/* Second order into the six nodes of a triangle (nux_set_sp2); 1 when the
 * evaluation held, 0 otherwise or for a null face. */
NUXKERNEL_API int nux_eval_face_2n(double u, double v, struct nux_face *face, NUX_SNODE *tri, double *N);
/* The record's surface at its (u, v) into its node triangle, N = unit
 * Su x Sv: 1 when |Su x Sv| > NUX_tol_mach, else 0 (N not normalised). */
NUXKERNEL_API int nux_eval_srfd_spsp(NUX_SRFDAT *sd);
NUXKERNEL_API int nux_eval_srfd2_spsp(NUX_SRFDAT *sd);

/* Normal curvature II/I along (du, dv) from a second-order triangle, the
 * normal negated when flip is set. *err 0, 1 degenerate normal, 2 vanishing
 * first form (kappa 0, reported through the error hook). */
NUXKERNEL_API void nux_curva_srf_pdir(double du, double dv, int flip, NUX_SNODE *tri, double *kappa, int *err);
/* Curvature of the section by the plane through S(u, v) with normal D: the
 * section direction is D x n (b set) or n x D, negated when a is 1. On
 * failure kappa 0 and *err 1 (no parameter direction) or 2; *err is not
 * written on success. */
NUXKERNEL_API void nux_curva_srf_ns(double u, double v, const double *D, int a, int b, NUX_SURFACE *srf,
                                    double *kappa, int *err);
/* Principal analysis at (u, v): k[2], unit directions dir[6], (du, dv)
 * pdir[4], asymptotic adir[6], apdir[4] (any may be null). 1 both
 * curvatures of one sign, -1 opposite signs, 0 otherwise or on failure
 * (*err 1 to 4). */
NUXKERNEL_API int nux_curva_srf(NUX_SURFACE *srf, double u, double v, double *k, double *dir, double *pdir,
                                double *adir, double *apdir, int *err);
/* Every 3-value point of the list replaced by its (u, v, 0) on the
 * surface, closed directions unwrapped so that consecutive parameters stay
 * continuous; points not on the surface stay as they are and are counted
 * in *n_failed; *flag 1 when a search reported trouble. */
NUXKERNEL_API void nux_pt_on_srf_cpl(NUX_SURFACE *srf, struct NUX_CP_LIST *list, int *n_failed, int *flag);

/* Point and derivatives up to K (0..2) of t -> S(c(t)) for a 2D curve c:
 * -1 for K >= 3 or a failed evaluation, 1 when an evaluation answered
 * non-zero (an order above the continuity at a knot), else 0. */
NUXKERNEL_API int nux_eval_bs_srf(double t, void *crv, NUX_SURFACE *srf, int K, int side, double **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFNORM_H */
