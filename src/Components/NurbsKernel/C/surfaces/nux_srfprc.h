/* Procedural surfaces: a surface whose exact shape comes from code, kept as
 * a B-spline skeleton (control points on the surface at the node knots)
 * with a record in its derived data (kind 38) naming an evaluator, a box
 * routine and the release of a data block. The data block is shared by the
 * building record and every copy and released when the last of them goes.
 * C-compatible header. */
#ifndef NUX_SRFPRC_H
#define NUX_SRFPRC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_prc_srf;
struct nux_cake;

/* Point and partials in the kernel's derivative order (v order outer). */
typedef int (*nux_prc_srf_eval_fn)(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out);
typedef int (*nux_prc_srf_box_fn)(NUX_SURFACE *srf, int mode, nux_mmbox *box);
typedef int (*nux_prc_srf_free_fn)(struct nux_prc_srf **rec);

/* Operations of a procedural surface, in slot order; null: the generic
 * operation applies. */
typedef struct nux_prc_ops {
    NUX_SPLINE *(*iso_bs)(NUX_SURFACE *srf, NUX_SPLINE *bs, int dir, double x);
    nux_prc_srf_eval_fn eval;
    int (*copy)(NUX_SURFACE *src, NUX_SURFACE *dst, int flag);
    void *reserved;
    nux_prc_srf_box_fn box;
    int (*cake)(NUX_SURFACE *srf, struct nux_cake *cake);
    nux_prc_srf_free_fn free_data;
} NUX_PRC_OPS;

typedef struct nux_prc_srf {
    NUX_SURFACE *owner;
    double tol;
    int kind;
    struct nux_prc_srf *master; /* the record that built the data block */
    void *data;
    NUX_PRC_OPS *ops;           /* this record's own table */
    int *refs;                  /* records sharing the data block */
} NUX_PRC_SRF;

/* Iso-curve data: dir 1 runs in u at v = value, 0 in v at u = value. */
typedef struct nux_iso_data {
    int dir;
    double value;
    NUX_SURFACE *srf;
} NUX_ISO_DATA;

/* A record (not attached) with slots eval, box and free_data set; master
 * null makes it its own master. */
NUXKERNEL_API NUX_PRC_SRF *nux_prc_srf_bld(NUX_SURFACE *srf, double tol, int kind, NUX_PRC_SRF *master,
                                           void *data, nux_prc_srf_eval_fn eval, nux_prc_srf_box_fn box,
                                           nux_prc_srf_free_fn free_data);
NUXKERNEL_API NUX_PRC_SRF *nux_srf_get_prc(const NUX_SURFACE *srf);
/* A new record for owner sharing rec's data block (counted) with a table
 * of the same entries; not attached. */
NUXKERNEL_API NUX_PRC_SRF *nux_prc_srf_share(const NUX_PRC_SRF *rec, NUX_SURFACE *owner);
/* 1 when the surface carries a procedural record. */
NUXKERNEL_API int nux_q_srf_prc(const NUX_SURFACE *srf);
/* The record's evaluation; 0 without a record (nothing written). */
NUXKERNEL_API int nux_eval_srf_prc(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out);
/* Copies src's record onto dst (dst's derived data freed first): the copy
 * slot's answer, else 0 with a new record sharing the data; 1 when src has
 * no record. */
NUXKERNEL_API int nux_srf_copy_prc(NUX_SURFACE *src, NUX_SURFACE *dst, int flag);
/* Releases a record (a derived-data entry); the last record sharing the
 * data block releases it. 0. */
NUXKERNEL_API int nux_srf_db_prc(void **entry);
/* The iso-curve (dir 1: v = x, running in u; 0: u = x) of a procedural
 * surface as a procedural spline through exact surface points, into bs or
 * a new spline; null for a surface without record. */
NUXKERNEL_API NUX_SPLINE *nux_srf_prc_bs(NUX_SURFACE *srf, NUX_SPLINE *bs, int dir, double x);
/* Evaluation of such an iso-curve: 0, or 2 without its record or data. */
NUXKERNEL_API int nux_srf_prc_bs_ev(double t, int order, NUX_SPLINE *bs, double **out);
/* Releases an iso-curve's data block. */
NUXKERNEL_API void nux_srf_prc_bs_db(NUX_PRC_BS *rec);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFPRC_H */
