/* Cubic interpolation and fitting: C2 and periodic interpolants of point
 * lists, tolerance-driven fits with few knots, refits of splines as
 * cubics, least squares on a knot vector, small Bezier and Hermite
 * constructions, and the tridiagonal systems they share. */
#ifndef NUX_CUBIC_H
#define NUX_CUBIC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CP_LIST;
struct NUX_CPOINT;

/* ---- Interpolation systems ----
 * End codes of nux_set_cub_end_coef_soe: 0 none, 1 start derivative, 2 end
 * derivative, 3 both. End codes of the system set-up: 3 natural end, any
 * other value a fixed neighbour control point. */
NUXKERNEL_API void nux_set_lin_coef(NUX_SPLINE *bs, int count, struct NUX_CPOINT *first);
NUXKERNEL_API void nux_set_cub_end_coef_soe(NUX_SPLINE *bs, const double *P0, const double *D0,
                                            const double *P1, const double *D1, int ends);
NUXKERNEL_API void nux_set_cub_end_coef(NUX_SPLINE *bs, const double *P0, const double *D0,
                                        const double *P1, const double *D1);
NUXKERNEL_API void nux_set_tri_diag_soe(int N, NUX_CNODE *start, double *A, double *B, double *C,
                                        int start_code, int end_code, int *err);
NUXKERNEL_API void nux_set_tri_diag(int N, NUX_CNODE *start, double *A, double *B, double *C,
                                    int *err);
NUXKERNEL_API void nux_slv_tri_diag_cn(int N, const double *A, double *B, const double *C,
                                       NUX_CNODE *first, int dim, int *err);
NUXKERNEL_API void nux_slv_ctri_diag_cn(int N, double *A, double *B, double *C,
                                        NUX_CNODE *first, int dim, int *err);
NUXKERNEL_API void nux_set_cub_int_coef_soe(NUX_SPLINE *bs, int N, struct NUX_CPOINT *q1,
                                            int start_code, int end_code, int *err);

/* ---- Interpolation ----
 * End conditions: -2 end vector as a derivative, 2 unit tangent, 0 circle
 * through three end points, 1 cubic through four end points, 3 free.
 * Parameterisation: 0 chord length, 1 uniform, 2 centripetal, 3 the extra
 * coordinate of each point. */
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_intp_cpl(struct NUX_CP_LIST *pts, const double *T0, int c0,
                                              const double *T1, int c1, int ptype, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_intp(struct NUX_CP_LIST *pts, const double *T0, int c0,
                                          const double *T1, int c1, int *err);
NUXKERNEL_API struct NUX_CURVE *nux_crv_cub_intp_cpl(struct NUX_CP_LIST *pts, const double *T0,
                                                     int c0, const double *T1, int c1, int ptype,
                                                     int *err);
NUXKERNEL_API NUX_SPLINE *nux_bsp_cub_intp_cpl(struct NUX_CP_LIST *pts, int ptype, int *err);
NUXKERNEL_API struct NUX_CURVE *nux_crvp_cub_intp_cpl(struct NUX_CP_LIST *pts, int ptype,
                                                      int *err);

/* ---- Tolerance fits ---- */
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_fit_cpl(struct NUX_CP_LIST *pts, double tol, const double *T0,
                                             int c0, const double *T1, int c1, int ptype,
                                             int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_fit_pts(struct NUX_CP_LIST *pts, double tol, const double *T0,
                                             int c0, const double *T1, int c1, int *err);
NUXKERNEL_API struct NUX_CURVE *nux_crv_cub_fit_cpl(struct NUX_CP_LIST *pts, double tol,
                                                    const double *T0, int c0, const double *T1,
                                                    int c1, int ptype, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bsp_cub_fit_cpl(struct NUX_CP_LIST *pts, double tol, int ptype,
                                              int *err);
NUXKERNEL_API NUX_SPLINE *nux_cub_bs_fit(NUX_SPLINE *bs, double tol, int *err);
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_fit_lsq_pts(int dim, int n, const double *points,
                                                 const double *T0, const double *T1, double tol,
                                                 double lsq_tol, int k, const double *knots,
                                                 int *err);
NUXKERNEL_API void nux_bs_lst_sq(NUX_SPLINE *bs, int n, const double *params,
                                 const double *points, int fix_start, int fix_end, int *err);
NUXKERNEL_API int nux_bsP_fits_bsQ(NUX_SPLINE *P, NUX_SPLINE *Q, double tol);

/* ---- Small constructions ---- */
NUXKERNEL_API NUX_SPLINE *nux_bs_cub_rB(const double *P0, const double *P1, const double *P2,
                                        const double *P3, double w1, double w2, double t0,
                                        double t1, int dim);
/* data: per parameter, the point then its first n derivatives (dim each). */
NUXKERNEL_API NUX_SPLINE *nux_bs_hrm_intp(int count, int n, int dim, const double *params,
                                          const double *data);
NUXKERNEL_API NUX_SPLINE *nux_Bez_end_cond(NUX_SPLINE *bez, const double *start,
                                           const double *end, int count, int degree, int dim);
NUXKERNEL_API NUX_SPLINE *nux_Bez_end_dir(const double *P0, const double *T0, const double *P1,
                                          const double *T1, int dim);
/* The same cubic written into bs, a non-rational cubic Bezier of the
 * points' dimension (one made by nux_Bez_end_dir, say): 1 done, 0 when no
 * handle length fits (bs unchanged). */
NUXKERNEL_API int nux_Bez_end_dir_fill(NUX_SPLINE *bs, const double *P0, const double *T0,
                                       const double *P1, const double *T1);
NUXKERNEL_API NUX_SPLINE *nux_bez_cub_2p2n(const double *P0, const double *P1, const double *N0,
                                           const double *N1, int *err);
NUXKERNEL_API void nux_bs_set_end_der(NUX_SPLINE *bs, int k, const double *ders, int end);

/* ---- Periodic interpolation steps ---- */
NUXKERNEL_API void nux_bsp_end_kn(NUX_SPLINE *bs);
NUXKERNEL_API void nux_bsp_cub_coef(NUX_SPLINE *bs, struct NUX_CPOINT *pts, int *err);
NUXKERNEL_API void nux_bsp_set_new_kn(NUX_SPLINE *bs, int first, int last,
                                      struct NUX_CP_LIST *pts);
NUXKERNEL_API void nux_bsp_mod_coef(NUX_SPLINE *bs, int first, int last, struct NUX_CP_LIST *pts,
                                    int *err);
NUXKERNEL_API void nux_bsp_cub_mod_seg(NUX_SPLINE *bs, int first, int last, int new_knots,
                                       struct NUX_CP_LIST *pts, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CUBIC_H */
