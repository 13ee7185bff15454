/* Small dense, tridiagonal and banded linear systems, real roots of
 * quadratics and of power-basis polynomials in an interval, and the
 * tangent-plane step of surface point projection.
 *
 * A power-basis polynomial of degree d is C[0..d], value sum C[i] x^i. The
 * roots arrays of the interval root finders must hold d values. */
#ifndef NUX_SOLVE_H
#define NUX_SOLVE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Linear systems ---- */
NUXKERNEL_API int nux_slv_2x2(double *X, double a, double b, double c, double d, double e,
                              double f);
NUXKERNEL_API int nux_slv_eqn3(const double *R0, const double *R1, const double *R2,
                               const double *B, double *X, double *det);
NUXKERNEL_API int nux_slv_nxn(double **A, double *B, double *X, int n);
/* Right-hand sides are the coordinates of the n control points from P on,
 * replaced by the solution; a vanishing pivot is reported through the error
 * hook (9075, cyclic 9095) with err. */
NUXKERNEL_API void nux_slv_tri_diag_cp(int n, const double *a, double *b, const double *c,
                                       NUX_CPOINT *P, int dim, int *err);
NUXKERNEL_API void nux_slv_ctri_diag_cp(int n, double *a, double *b, double *c, NUX_CPOINT *P,
                                        int dim, int *err);
/* Band matrix: entry (i, j), -ml <= j - i <= mu, at M[ml + j - i][i]. */
NUXKERNEL_API void nux_slv_diag(int n, double **M, int ml, int mu, double **P, int dim,
                                int *flag);

/* ---- Roots ---- */
NUXKERNEL_API int nux_quad_zero(double a, double b, double c, double *X);
NUXKERNEL_API int nux_slv_quad_hom_tol(double a, double b, double c, double tol, double *U,
                                       double *V);
NUXKERNEL_API int nux_slv_quad_hom(double a, double b, double c, double *U, double *V);
NUXKERNEL_API double nux_horner1(const double *C, int d, double x);
NUXKERNEL_API int nux_sign_tol(double x, double tol);
NUXKERNEL_API int nux_ply_zero(const double *C, int d, double a, int inclA, double b, int inclB,
                               double *roots);
/* nux_ply_zero of the polynomial and of its derivative (count in *nd, room
 * for d - 1 in droots), the derivative's roots serving as the critical
 * points of the polynomial's search where they are those it would find. */
NUXKERNEL_API int nux_ply_zero_dd(const double *C, int d, double a, int inclA, double b,
                                  int inclB, double *roots, double *droots, int *nd);
NUXKERNEL_API int nux_ply_zero_x(const double *C, int d, double a, int inclA, double b,
                                 int inclB, double *roots);
NUXKERNEL_API int nux_q_ply_zero(const double *C, int d, double x);

/* ---- Tangent-plane step ---- */
NUXKERNEL_API int nux_tanpl_duv(const double *P, const double *Q, const double *Su,
                                const double *Sv, double *duv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SOLVE_H */
