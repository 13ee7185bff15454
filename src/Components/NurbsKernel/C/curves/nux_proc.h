/* Procedural B-splines: a spline whose control points approximate a curve
 * that code elsewhere defines exactly. The definition rides in the spline's
 * derived data (kind 23); evaluation calls it instead of the control points,
 * and boxes, zeros, feet and plane crossings fall back to sampling it. */
#ifndef NUX_PROC_H
#define NUX_PROC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NUX_PRC_BS NUX_PRC_BS;

/* Cap of one span: a cylinder about the chord and the spread of tangent
 * directions (largest squared sine against the axis). */
typedef struct NUX_CAP {
    double origin[3];
    double axis[3];
    double length;
    double radius;
    double spread;
} NUX_CAP;

typedef int (*nux_prc_eval_fn)(double t, int nder, NUX_SPLINE *bs, double **out);
typedef int (*nux_prc_copy_fn)(NUX_SPLINE *src, NUX_SPLINE *dst, int mode);
typedef int (*nux_prc_box_fn)(NUX_SPLINE *bs, int which, nux_mmbox *box);
typedef int (*nux_prc_caps_fn)(NUX_SPLINE *bs, double a, double b, NUX_CAP *cap);
typedef int (*nux_prc_perp_fn)(const double *P, NUX_SPLINE *bs, double a, double b, double *out,
                               int max);
typedef int (*nux_prc_xpl_fn)(const double *P, const double *N, NUX_SPLINE *bs, double *out,
                              int max);
typedef void (*nux_prc_free_fn)(NUX_PRC_BS *rec);

/* Operations of a definition, in slot order; a null slot uses the sampled
 * fallback. */
typedef struct NUX_PRC_BS_OPS {
    nux_prc_eval_fn eval;
    nux_prc_copy_fn copy;
    nux_prc_box_fn box;
    nux_prc_caps_fn caps;
    nux_prc_perp_fn perp;
    nux_prc_xpl_fn x_plane;
    nux_prc_free_fn free;
} NUX_PRC_BS_OPS;

/* The creator's data is shared by the owning record and every copy; `refs`
 * counts those records, and the creator's free runs when the last of them
 * goes, whichever it is. */
struct NUX_PRC_BS {
    NUX_SPLINE *owner;
    double tol;
    int kind;
    NUX_PRC_BS *base; /* the record copied from; itself for an owning record */
    void *data;
    NUX_PRC_BS_OPS *ops;
    int *refs;
};

typedef double (*nux_prc_fn)(NUX_SPLINE *bs, double t, void *data);

NUXKERNEL_API NUX_PRC_BS *nux_prc_bs_bld(NUX_SPLINE *bs, double tol, int kind, NUX_PRC_BS *base,
                                         void *data, nux_prc_eval_fn eval, nux_prc_free_fn free);
NUXKERNEL_API NUX_PRC_BS *nux_bs_get_prc(const NUX_SPLINE *bs);
NUXKERNEL_API int nux_q_bs_prc(const NUX_SPLINE *bs);
NUXKERNEL_API int nux_eval_bs_prc(double t, int nder, NUX_SPLINE *bs, double **out);
NUXKERNEL_API int nux_bs_copy_prc(NUX_SPLINE *src, NUX_SPLINE *dst, int mode);
NUXKERNEL_API int nux_bs_db_prc(void **entry);
NUXKERNEL_API int nux_bs_prc_lin(NUX_SPLINE *bs);
NUXKERNEL_API int nux_bs_box_pwr_2(NUX_SPLINE *bs, double a, double b, int c, int dim,
                                   nux_prc_fn f, void *fdata, nux_mmbox *box, double *growth,
                                   int check, const int *loflag, const int *hiflag,
                                   const double *lo, const double *hi);
NUXKERNEL_API int nux_bs_node_box_f(NUX_SPLINE *bs, double a, double b, int dim, nux_prc_fn f,
                                    void *fdata, double e, nux_mmbox *box, int check,
                                    const int *loflag, const int *hiflag, const double *lo,
                                    const double *hi);
NUXKERNEL_API int nux_bs_box_prc(NUX_SPLINE *bs, int which, nux_mmbox *box);
NUXKERNEL_API double nux_bs_eval_sin2(NUX_SPLINE *bs, double t, void *dir);
NUXKERNEL_API double nux_bs_dist2_seg(NUX_SPLINE *bs, double t, void *seg);
NUXKERNEL_API double nux_bs_P_to_tan(NUX_SPLINE *bs, double t, void *Q);
/* rec points at { NUX_SPLINE *bs; nux_prc_fn f; void *data; }. */
NUXKERNEL_API double nux_prc_bs_1d_f(double t, void *rec);
NUXKERNEL_API int nux_bs_prc_zero(NUX_SPLINE *bs, nux_prc_fn f, void *data, double a, double b,
                                  int k, double *out);
NUXKERNEL_API int nux_prp_prc(const double *P, NUX_SPLINE *bs, double a, double b, double *out,
                              int max);
NUXKERNEL_API int nux_x_ipl_prc_bs(const double *P, const double *N, NUX_SPLINE *bs, double *out,
                                   int max);
NUXKERNEL_API int nux_q_prc_bs_pl(const double *P, const double *N, NUX_SPLINE *bs, int end);
NUXKERNEL_API int nux_Bez_caps_prc(NUX_SPLINE *bs, double a, double b, NUX_CAP *cap);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PROC_H */
