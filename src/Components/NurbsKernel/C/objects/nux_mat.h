/* Dense matrices, homogeneous transforms and the transformation of whole
 * kernel objects.
 *
 * A matrix is an array of row references (entry (i, j) is row i, column j);
 * vectors are columns and a matrix acts from the left. A homogeneous transform
 * of dimension n has n + 1 rows of n + 1 entries: the linear part top left,
 * the translation in the last column, (0, ..., 0, 1) as the last row for
 * affine transforms. */
#ifndef NUX_MAT_H
#define NUX_MAT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/curves/nux_curve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Dense matrices ---- */
NUXKERNEL_API void nux_M_copy(double **A, double **B, int m, int n);
NUXKERNEL_API int nux_M_ident(double **M, int n);
NUXKERNEL_API int nux_q_M_equal(double **A, double **B, int m, int n);
NUXKERNEL_API int nux_M_init(double **rows, double *block, int m, int n);
NUXKERNEL_API void nux_M_mult(double **A, double **B, double **C, int m, int k, int n);
NUXKERNEL_API void nux_M_MV(double **M, const double *X, double *Y, int m, int n);
NUXKERNEL_API void nux_M_apply(double **M, const double *X, double *Y, int n, int m);
NUXKERNEL_API void nux_M_trp(double **A, int m, int n, double **B);
NUXKERNEL_API int nux_M_inv(double **A, int n, double **B, double *det);
NUXKERNEL_API void nux_M_jacobi_rot(double **V, double **A, int p, int q, int n);
NUXKERNEL_API void nux_M_eigen_jacobi(double **A, double **V, int n, int maxit, double tol,
                                      int *flag);
NUXKERNEL_API void nux_M_axis_rot_min(double **F, int *perm, int *signs);
NUXKERNEL_API void nux_M_axis_ang_rot(double **R, double *axis, double *sin_a, double *cos_a);

/* ---- Homogeneous transforms; builders return 0, or -1 for a missing
 * argument or row ---- */
NUXKERNEL_API int nux_H_trn(const double *V, double **H, int n);
NUXKERNEL_API int nux_H_scl(const double *C, double s, double **H, int n);
NUXKERNEL_API int nux_H_scl_pt(const double *C, double s, double **H);
NUXKERNEL_API int nux_H_mir(const double *P, const double *N, double **H, int n);
NUXKERNEL_API int nux_H_rot(const double *A, double theta, double **H);
NUXKERNEL_API int nux_H_rot_pt(const double *P, const double *A, double theta, double **H);
NUXKERNEL_API void nux_H_apply1(double **H, const double *X, double *Y, int n, int m);
NUXKERNEL_API int nux_H_apply(double **H, const double *X, double *Y, int n, int m);

/* ---- Point transformations ----
 * An operation takes a point (changed in place) and a parameter record. The
 * same signature serves as the box action of an object transform: passed as
 * the point operation itself it moves the box by its corners; any other
 * operation is called once with the whole box (a nux_mmbox *); null drops the
 * box (it is marked invalid, to be rebuilt on demand). */
struct nux_boundary;
struct nux_face;
struct nux_shell;

typedef int (*nux_tr_fn)(void *target, const void *data);

/* Translation (V) and componentwise scaling (S) in dimension n. */
typedef struct nux_tr_vec_data {
    int n;
    const double *V;
} nux_tr_vec_data;

/* Application of the (n + 1)-square homogeneous matrix H. */
typedef struct nux_tr_mat_data {
    int n;
    double **H;
} nux_tr_mat_data;

/* Projection onto the plane through P with unit normal N (3D). */
typedef struct nux_tr_pln_data {
    double P[3];
    double N[3];
} nux_tr_pln_data;

NUXKERNEL_API int nux_tr_pt_trn(void *X, const void *data);
NUXKERNEL_API int nux_tr_pt_scl(void *X, const void *data);
NUXKERNEL_API int nux_tr_pt_rot(void *X, const void *data);
NUXKERNEL_API int nux_tr_pt_pln(void *X, const void *data);
NUXKERNEL_API void nux_tr_mmbox(nux_mmbox *box, nux_tr_fn op, const void *data);

/* ---- Object transforms ----
 * Control points are handed to the operation in a buffer of three doubles, so
 * objects whose dimension is not 1, 2 or 3 are refused with -1 and left
 * unchanged; otherwise the result is 0 (also for a null object). */
NUXKERNEL_API int nux_tr_bs(NUX_SPLINE *bs, nux_tr_fn op, const void *data, nux_tr_fn boxop);
NUXKERNEL_API int nux_tr_crv(NUX_CURVE *crv, nux_tr_fn op, const void *data, nux_tr_fn boxop);
NUXKERNEL_API int nux_tr_srf(NUX_SURFACE *srf, nux_tr_fn op, const void *data,
                             nux_tr_fn boxop);
/* Topology: the 3D edge curves of a boundary's trimming edges; a face's
 * boundaries, surface and box; a shell's faces and box. -1, with nothing
 * moved, when a member's dimension cannot be transformed. */
NUXKERNEL_API int nux_tr_bnd(struct nux_boundary *bnd, nux_tr_fn op, const void *data,
                             nux_tr_fn boxop);
NUXKERNEL_API int nux_tr_face(struct nux_face *face, nux_tr_fn op, const void *data,
                              nux_tr_fn boxop);
NUXKERNEL_API int nux_tr_sh(struct nux_shell *sh, nux_tr_fn op, const void *data,
                            nux_tr_fn boxop);
/* Translation of a shell by V (3D), boxes translated. */
NUXKERNEL_API int nux_tr_sh_trn(struct nux_shell *sh, const double *V);
NUXKERNEL_API int nux_tr_bs_trn(NUX_SPLINE *bs, const double *V);
NUXKERNEL_API int nux_tr_bs_scl(NUX_SPLINE *bs, const double *S);
NUXKERNEL_API int nux_tr_crv_scl(NUX_CURVE *crv, const double *S);
NUXKERNEL_API int nux_tr_srf_scl(NUX_SURFACE *srf, const double *S);
NUXKERNEL_API int nux_tr_srf_rot(NUX_SURFACE *srf, double **H);
NUXKERNEL_API int nux_tr_bs_pln(NUX_SPLINE *bs, const double *P, const double *N);
NUXKERNEL_API int nux_tr_crv_pln(NUX_CURVE *crv, const double *P, const double *N);

#ifdef __cplusplus
}
#endif

#endif /* NUX_MAT_H */
