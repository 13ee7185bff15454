/* Constrained least-squares systems over control points: the system record
 * and its unknown maps, declarations (fixed, equal, free again), numbering,
 * row assembly and hard/soft submission, the Lagrange solve; the geometric
 * row builders (points, derivatives, directions, normals, planes, lines,
 * keep-in-place and polygon smoothing); and free-standing multivariate
 * spline maps. C-compatible header. */
#ifndef NUX_LSQ_H
#define NUX_LSQ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_smat.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Unknown map of one object: a tensor-product spline of npar parameters. */
typedef struct nux_mvs {
    int npar;
    int dim;
    int rat;
    int *deg;    /* [npar] */
    int *nsp;    /* [npar] spans */
    int *ncp;    /* [npar] control points, nsp + deg */
    int *per;    /* [npar] 1 periodic control data */
    double **Pw; /* every control point, flat order (last index fastest) */
    double **kn; /* [npar]: index 0 the domain start, 1 - m .. n + m - 1 valid */
    void *ob;    /* owning B-spline or surface; null for a free-standing map */
} NUX_MVS;

/* Equation system: rows 0 .. nfr - 1 the normal block of the soft rows
 * (lower triangle), rows nfr .. rows - 1 one hard row each. */
typedef struct nux_lseq {
    int vdim;
    int maxrows; /* 2 * nfree */
    int nfr;
    int rows;
    NUX_SMAT *A;
    double **rhs; /* [maxrows] -> vdim doubles (one block) */
    NUX_SMAT *S;
    int nent;
    int *slot;   /* [nfree] position in the current row, -1 absent */
    int *col;    /* [nfree] */
    double *coef; /* [nfree] */
    double *crhs; /* [vdim] */
    NUX_SMAT *srow;
    /* Hard rows refused since the last zeroing (no freedom left, or an
     * empty row whose right side is not zero); a solve then fails, so a
     * client judging by the last status never takes a solution that
     * misses a hard condition. */
    int refused;
    /* Normal-block entries of the last short-road curve soft row of each
     * coordinate (one slot in model 1): its columns and, row by row, the
     * addresses of its lower-triangle entries, while A keeps the storage
     * form rc_form; rc_n[c] < 0 when none. Whatever may free or move
     * entries drops them all. */
    int rc_n[4];
    int rc_form;
    int rc_col[4][4];
    double *rc_ent[4][10];
    /* The same for surface soft rows of up to 16 unknowns (a bicubic
     * patch), dropped with them. */
    int rs_n[4];
    int rs_form;
    int rs_col[4][16];
    double *rs_ent[4][136];
} NUX_LSEQ;

typedef struct nux_mvls {
    int model; /* 0 per coordinate, 1 whole point */
    int nob;
    int nsym;
    int dim;
    int vdim;
    int nrx;
    int nfree;
    int *rmap;     /* [nrx] */
    NUX_MVS **mvs; /* [nob] */
    int *nrx_ob;   /* [nob] */
    int *rx0_ob;   /* [nob] */
    NUX_LSEQ *lseq;
} NUX_MVLS;

/* Range of control points that influence a parameter. */
typedef struct nux_cv_rank {
    int first;
    int largest;
    int last;
} NUX_CV_RANK;

/* ---- creation, queries, clean-up ---- */
NUXKERNEL_API NUX_MVLS *nux_mvls_ob(void *ob, int model, int *status);
NUXKERNEL_API NUX_MVLS *nux_mvls_obs(void **obs, int count, int model, int *status);
NUXKERNEL_API NUX_MVLS *nux_mvls_labeled_obs(void **items, const int *labels, int count,
                                             int model, int *status);
NUXKERNEL_API void nux_mvls_init(NUX_MVLS *s, int *status);
NUXKERNEL_API int nux_mvls_model(const NUX_MVLS *s);
NUXKERNEL_API int nux_mvls_dim(const NUX_MVLS *s, int k);
NUXKERNEL_API void *nux_mvls_aob(const NUX_MVLS *s, int k);
NUXKERNEL_API int nux_mvls_aob_index(const NUX_MVLS *s, const void *ob);
NUXKERNEL_API int nux_mvls_unused_hard_freedom(const NUX_MVLS *s);
NUXKERNEL_API int nux_mvls_used_hard_freedom(const NUX_MVLS *s);
NUXKERNEL_API void nux_mvs_of_bs(NUX_MVS *map, NUX_SPLINE *bs, int *status);
NUXKERNEL_API void nux_mvs_of_srf(NUX_MVS *map, NUX_SURFACE *srf, int *status);
NUXKERNEL_API int nux_mvs_num_Pw(const NUX_MVS *map);
NUXKERNEL_API double *nux_mvs_Pw(const NUX_MVS *map, const int *idx);
NUXKERNEL_API void nux_mvs_clean(NUX_MVS *map, int *status);
NUXKERNEL_API void nux_mvs_db(NUX_MVS **map, int *status);
NUXKERNEL_API void nux_lseq_clean(NUX_LSEQ *q, int *status);
NUXKERNEL_API void nux_lseq_db(NUX_LSEQ **q, int *status);
NUXKERNEL_API void nux_mvls_clean(NUX_MVLS *s, int *status);
NUXKERNEL_API void nux_mvls_db(NUX_MVLS **s, int *status);

/* ---- addressing ---- */
NUXKERNEL_API int nux_mvls_Pwx_of_mx(const NUX_MVLS *s, int k, const int *idx, int *status);
NUXKERNEL_API int nux_mvls_rx_of_mx(const NUX_MVLS *s, int k, const int *idx, int *status);
NUXKERNEL_API int nux_mvls_rx_of_mxi(const NUX_MVLS *s, int k, const int *idxc, int *status);

/* ---- declarations ---- */
NUXKERNEL_API void nux_mvls_con_mxi(NUX_MVLS *s, int k, const int *idxc, int *status);
NUXKERNEL_API void nux_mvls_con_mx(NUX_MVLS *s, int k, const int *idx, int *status);
NUXKERNEL_API void nux_mvls_con_mvs(NUX_MVLS *s, int k, int *status);
NUXKERNEL_API void nux_mvls_con_bs_bnd(NUX_MVLS *s, int k, int a, int b, int *status);
NUXKERNEL_API void nux_mvls_con_srf_bnd_1(NUX_MVLS *s, int k, int a, int b, int c, int d,
                                          int *status);
NUXKERNEL_API void nux_mvls_con_srf_bnd(NUX_MVLS *s, int k, int *status);
NUXKERNEL_API void nux_mvls_con_bnd(NUX_MVLS *s, int k, const int *counts, int ignored,
                                    int *status);
NUXKERNEL_API void nux_mvls_var_mx(NUX_MVLS *s, int k, const int *idx, int *status);
NUXKERNEL_API int nux_mvls_var_bs_t(NUX_MVLS *s, int k, int ord, double t, int b);
NUXKERNEL_API void nux_mvs_cv_rank(const NUX_MVS *map, double t, int ord, int b, NUX_CV_RANK *out,
                                   int d, int *status);
NUXKERNEL_API void nux_mvls_eq_mxi(NUX_MVLS *s, int ka, const int *idxa, int kb, const int *idxb,
                                   int *status);
NUXKERNEL_API void nux_mvls_eq_wrap_bnd(NUX_MVLS *s, int k, int d, int a, int *status);
NUXKERNEL_API void nux_mvls_eq_per(NUX_MVLS *s, int k, int d, int *status);
NUXKERNEL_API void nux_mvls_eq_face(NUX_MVLS *s, int k, int d, int side, int *status);
NUXKERNEL_API void nux_mvls_eq_srf_form_pole(NUX_MVLS *s, int k, int *status);
NUXKERNEL_API int nux_mx_face_it(int p, const int *limits, int *idx, const int *active);

/* ---- numbering ---- */
NUXKERNEL_API void nux_mvls_fix(NUX_MVLS *s, int *status);
NUXKERNEL_API void nux_mvls_sym(NUX_MVLS *s, int *status);

/* ---- rows ---- */
NUXKERNEL_API void nux_mvls_peq_mxi(NUX_MVLS *s, double c, int k, const int *idxc, int *status);
NUXKERNEL_API void nux_mvls_peq_V_dot_mx(NUX_MVLS *s, double x, const double *V, int k,
                                         const int *idx, int *status);
NUXKERNEL_API void nux_mvls_peq_c0(NUX_MVLS *s, double value);
NUXKERNEL_API void nux_mvls_peq_c1(NUX_MVLS *s, const double *V);
NUXKERNEL_API void nux_mvls_peq_dPi(NUX_MVLS *s, double x, int k, const double *t, const int *ord,
                                    int c, int *status);
NUXKERNEL_API void nux_mvls_submit_hc(NUX_MVLS *s, int *status);
NUXKERNEL_API void nux_lseq_submit_hc(NUX_LSEQ *q, int *status);
NUXKERNEL_API void nux_mvls_submit_sc(NUX_MVLS *s, double w, int *status);
NUXKERNEL_API void nux_lseq_submit_sc(NUX_LSEQ *q, double w, int *status);
NUXKERNEL_API void nux_lseq_clear_cond(NUX_LSEQ *q, int *status);
NUXKERNEL_API void nux_mvls_zero(NUX_MVLS *s, int *status);
NUXKERNEL_API void nux_lseq_zero(NUX_LSEQ *q, int *status);

/* ---- solution ---- */
NUXKERNEL_API void nux_mvls_solve(NUX_MVLS *s, int *status);
NUXKERNEL_API void nux_mvls_solve_nopivot(NUX_MVLS *s, int *status);

/* ---- row builders (hard twins submit hard, soft twins take a weight) ---- */
NUXKERNEL_API void nux_mvls_hc_dp(NUX_MVLS *s, double x, const double *V, int k, const double *t,
                                  const int *ord, int *status);
NUXKERNEL_API void nux_mvls_sc_dp(NUX_MVLS *s, double x, const double *V, int k, const double *t,
                                  const int *ord, double w, int *status);
NUXKERNEL_API void nux_mvls_hc_dpi(NUX_MVLS *s, double x, double value, int k, const double *t,
                                   const int *ord, int c, int *status);
NUXKERNEL_API void nux_mvls_sc_dpi(NUX_MVLS *s, double x, double value, int k, const double *t,
                                   const int *ord, int c, double w, int *status);
NUXKERNEL_API void nux_mvls_at_pt_h(NUX_MVLS *s, const double *P, int k, const double *t,
                                    int *status);
NUXKERNEL_API void nux_mvls_at_pt_s(NUX_MVLS *s, const double *P, int k, const double *t, double w,
                                    int *status);
NUXKERNEL_API void nux_mvls_hc_deq(NUX_MVLS *s, int n, const double *scales, const int *objs,
                                   const double *const *params, const int *const *ords,
                                   const double *V, int *status);
NUXKERNEL_API void nux_mvls_sc_deq(NUX_MVLS *s, int n, const double *scales, const int *objs,
                                   const double *const *params, const int *const *ords,
                                   const double *V, double w, int *status);
NUXKERNEL_API void nux_mvls_hc_mx_eqn(NUX_MVLS *s, int n, const double *c, const int *objs,
                                      const int *const *idx, const double *V, int *status);
NUXKERNEL_API void nux_mvls_sc_mx_eqn(NUX_MVLS *s, int n, const double *c, const int *objs,
                                      const int *const *idx, const double *V, double w,
                                      int *status);
NUXKERNEL_API void nux_mvls_peq_V_dot_D(NUX_MVLS *s, double x, const double *V, int k,
                                        const double *t, const int *ord, int *status);
NUXKERNEL_API void nux_mvls_peq_V_dot_D1_dir(NUX_MVLS *s, double x, const double *V,
                                             const double *d, int k, const double *t,
                                             int *status);
NUXKERNEL_API void nux_mvls_orth_h(NUX_MVLS *s, int k, const double *t, const int *ord,
                                   const double *V, int *status);
NUXKERNEL_API void nux_mvls_orth_s(NUX_MVLS *s, int k, const double *t, const int *ord,
                                   const double *V, double w, int *status);
NUXKERNEL_API void nux_mvls_normal_h(NUX_MVLS *s, int k, const double *t, const double *N,
                                     int *status);
NUXKERNEL_API void nux_mvls_normal_s(NUX_MVLS *s, int k, const double *t, const double *N,
                                     double w, int *status);
NUXKERNEL_API void nux_mvls_srf_N_h(NUX_MVLS *s, int k, const double *uv, const double *N,
                                    int *status);
NUXKERNEL_API void nux_mvls_srf_N_s(NUX_MVLS *s, int k, const double *uv, const double *N,
                                    double w, int *status);
NUXKERNEL_API void nux_mvls_on_plane_h(NUX_MVLS *s, int k, const double *t, const double *Q,
                                       const double *N, int *status);
NUXKERNEL_API void nux_mvls_on_plane_s(NUX_MVLS *s, int k, const double *t, const double *Q,
                                       const double *N, double w, int *status);
NUXKERNEL_API void nux_mvls_parallel_h(NUX_MVLS *s, int k, const double *t, const int *ord,
                                       const double *V, int *status);
NUXKERNEL_API void nux_mvls_parallel_s(NUX_MVLS *s, int k, const double *t, const int *ord,
                                       const double *V, double w, int *status);
NUXKERNEL_API void nux_mvls_on_line_h(NUX_MVLS *s, int k, const double *t, const double *Q,
                                      const double *L, int *status);
NUXKERNEL_API void nux_mvls_on_line_s(NUX_MVLS *s, int k, const double *t, const double *Q,
                                      const double *L, double w, int *status);
NUXKERNEL_API void nux_mvls_bs_T_h(NUX_MVLS *s, int k, const double *t, const double *T,
                                   int *status);
NUXKERNEL_API void nux_mvls_bs_T_s(NUX_MVLS *s, int k, const double *t, const double *T, double w,
                                   int *status);
NUXKERNEL_API void nux_mvs3_modify_direction_h(NUX_MVLS *s, int k, const double *t,
                                               const double *d, const double *V, int *status);
NUXKERNEL_API void nux_mvs3_modify_normal_h(NUX_MVLS *s, int k, const double *t, const double *N,
                                            const double *V, int *status);
NUXKERNEL_API void nux_mvls_link_bs_srf_pt(NUX_MVLS *s, int kb, double t, int ks,
                                           const double *uv, const double *wp, int *status);
NUXKERNEL_API void nux_mvls_link_bs_srf_pt_cen(NUX_MVLS *s, int kb, int n, double t, int ks,
                                               const double *const *uv, const double *wp,
                                               int *status);
/* Rows against a reference surface S: the closest point of S (inside its
 * domain) is a perpendicular foot when the point lies within NUX_tol_dist
 * of the normal line there. Status 1: no (perpendicular) foot, or the point
 * row failed. */
NUXKERNEL_API void nux_mvls_fit_psrf_P_h(NUX_MVLS *s, int k, const double *Q, NUX_SURFACE *S,
                                         int *status);
NUXKERNEL_API void nux_mvls_fit_psrf_P_s(NUX_MVLS *s, int k, const double *Q, NUX_SURFACE *S,
                                         double w, int *status);
NUXKERNEL_API void nux_mvls_fit_srf_N_h(NUX_MVLS *s, int k, const double *Q, const double *N,
                                        NUX_SURFACE *S, int *status);
NUXKERNEL_API void nux_mvls_fit_srf_N_s(NUX_MVLS *s, int k, const double *Q, const double *N,
                                        NUX_SURFACE *S, double w_normal, double w_point,
                                        int *status);
NUXKERNEL_API void nux_mvls_match_srf_P_h(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S,
                                          int *status);
NUXKERNEL_API void nux_mvls_match_srf_P_s(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S,
                                          double w, int *status);
NUXKERNEL_API void nux_mvls_match_srf_N_h(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S,
                                          int a, int *status);
NUXKERNEL_API void nux_mvls_match_srf_N_s(NUX_MVLS *s, int k, const double *uv, NUX_SURFACE *S,
                                          double w_point, double w_normal, int *status);
NUXKERNEL_API void nux_mvls_haze_same(NUX_MVLS *s, int k, double w, int *status);
NUXKERNEL_API void nux_mvls_haze_pgon(NUX_MVLS *s, int k, double w, int o, int chord,
                                      int *status);

/* ---- free-standing maps ---- */
NUXKERNEL_API NUX_MVS *nux_mvs_of_npar_spline(int p, const int *m, const int *n, int dim,
                                              int *status);
NUXKERNEL_API NUX_MVS *nux_mvs_copy(const NUX_MVS *src, NUX_MVS *dst);
NUXKERNEL_API void nux_set_mvs_ident(NUX_MVS *map);
NUXKERNEL_API void nux_mvls_eval_mvs(const NUX_MVS *map, const double *t, const int *ord,
                                     double *out, int *status);
NUXKERNEL_API void nux_mvs_eval_D1_dir(const NUX_MVS *map, const double *t, const double *e,
                                       double *out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_LSQ_H */
