/* Knots of B-splines and surfaces: span and node lookup from the stored
 * cursors, knot insertion and removal, and the setting of knot vectors. */
#ifndef NUX_KNOT_H
#define NUX_KNOT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct NUX_CPOINT;

/* ---- Span and node lookup (results: 1 found, 0 not) ---- */
NUXKERNEL_API int nux_find_bs(double t, struct NUX_CURVE *crv);
NUXKERNEL_API int nux_find_bs_l(double t, struct NUX_CURVE *crv);
NUXKERNEL_API int nux_find_bs_r(double t, struct NUX_CURVE *crv);
NUXKERNEL_API int nux_find_cnode(double t, NUX_SPLINE *bs);
NUXKERNEL_API int nux_find_cnode_l(double t, NUX_SPLINE *bs);
NUXKERNEL_API int nux_find_cnode_r(double t, NUX_SPLINE *bs);
NUXKERNEL_API NUX_CNODE *nux_cnd_bs_t_mod(NUX_SPLINE *bs, double *t);
NUXKERNEL_API NUX_CNODE *nux_cnd_bs_t(NUX_SPLINE *bs, double t);
NUXKERNEL_API int nux_find_snode(double u, double v, NUX_SURFACE *srf);
NUXKERNEL_API int nux_find_snode_dir(double u, double v, double du, double dv, NUX_SURFACE *srf);
NUXKERNEL_API NUX_SNODE *nux_snd_srf_uv_mod(NUX_SURFACE *srf, double *u, double *v);
NUXKERNEL_API int nux_n_sp_in_bs(const NUX_SPLINE *bs);
NUXKERNEL_API int nux_n_sp_in_crv(const struct NUX_CURVE *crv);
NUXKERNEL_API NUX_CNODE *nux_f_bs_cnd_k(const NUX_SPLINE *bs);
NUXKERNEL_API double *nux_Pw_bsk(const NUX_SPLINE *bs);
NUXKERNEL_API int nux_n_node_sp(const NUX_CNODE *node, int k, int base);

/* ---- Knot insertion and removal ----
 * k is the multiplicity the knot has afterwards; the result is the number
 * of copies inserted. */
NUXKERNEL_API int nux_bs_add_kn_eps(double x, int k, NUX_SPLINE *bs, double eps);
NUXKERNEL_API int nux_bsp_add_kn_eps(double x, int k, NUX_SPLINE *bs, double eps);
NUXKERNEL_API int nux_bs_add_knot(double x, int k, NUX_SPLINE *bs, double eps);
NUXKERNEL_API int nux_bs_add_kn(double x, int k, NUX_SPLINE *bs);
NUXKERNEL_API int nux_bs_ins_kn(double x, int k, NUX_SPLINE *bs);
/* Removes one copy of the knot at the cursor; mode 0 tests, 1 removes when
 * the curve moves by at most tol, 2 removes without testing. */
NUXKERNEL_API int nux_bs_rem_knot(NUX_SPLINE *bs, double tol, int mode);
NUXKERNEL_API int nux_bs_rem_kn_red(NUX_SPLINE *bs, double tol);
NUXKERNEL_API int nux_bs_rem_kn_mult(NUX_SPLINE *bs);

/* ---- Knot vectors ---- */
NUXKERNEL_API double *nux_set_bs_unif_kn(double a, double b, NUX_SPLINE *bs);
/* type 0 chord length, 1 uniform, 2 centripetal, 3 the extra coordinate */
NUXKERNEL_API struct NUX_CPOINT *nux_set_bs_kn(NUX_SPLINE *bs, struct NUX_CPOINT *points, int type);
NUXKERNEL_API void nux_set_bs_dup_kn(const NUX_SPLINE *src, NUX_SPLINE *dst);
NUXKERNEL_API void nux_set_bs_ave_kn(int count, NUX_SPLINE *first, NUX_SPLINE *bs);
NUXKERNEL_API void nux_set_cnd_ave_kn(NUX_SPLINE *first, NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_set_bs_new_kn(NUX_SPLINE *bs, int k, struct NUX_CPOINT *points);
/* side -1 start, 0 both, 1 end; 0 done, 1 bad arguments, 2 / 3 the start /
 * end cannot be clamped. */
NUXKERNEL_API int nux_bs_mek(NUX_SPLINE *bs, int side);
NUXKERNEL_API int nux_mlt_kn_bs(const NUX_CNODE *node);
NUXKERNEL_API void nux_kn_bs_to_ary(const NUX_SPLINE *bs, double *at);
NUXKERNEL_API void nux_set_srf_dup_knu(const NUX_SURFACE *src, NUX_SURFACE *dst);
NUXKERNEL_API void nux_set_srf_dup_knv(const NUX_SURFACE *src, NUX_SURFACE *dst);
NUXKERNEL_API void nux_set_srf_sim_knu(NUX_SURFACE *srf);
NUXKERNEL_API void nux_set_srf_sim_knv(NUX_SURFACE *srf);
NUXKERNEL_API void nux_set_srf_bs_knu(const NUX_SPLINE *bs, NUX_SURFACE *srf);
NUXKERNEL_API void nux_set_srf_bs_knv(const NUX_SPLINE *bs, NUX_SURFACE *srf);
NUXKERNEL_API void nux_kni_srf(const NUX_SURFACE *srf, double *u, double *v);
NUXKERNEL_API double nux_d_chd_bs(NUX_SPLINE *bs);

#ifdef __cplusplus
}
#endif

#endif /* NUX_KNOT_H */
