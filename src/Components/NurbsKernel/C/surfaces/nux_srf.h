/* Surface records and builders: the nodes of a surface's grid, the builders
 * that make surfaces from degrees and span counts, from two splines, from
 * knot and control-point arrays and as one Bezier patch, the export into
 * the arrays of a GL-style NURBS interface, and the rectangular point array
 * (class 10) with its points. C-compatible header. */
#ifndef NUX_SRF_H
#define NUX_SRF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Point of an array: neighbours along the row (u) and across rows (v),
 * null at the borders; P holds dim doubles. */
typedef struct nux_srfpt {
    struct nux_srfpt *unext;
    struct nux_srfpt *uprev;
    struct nux_srfpt *vnext;
    struct nux_srfpt *vprev;
    double *P;
} NUX_SRFPT;

/* Rectangular point array, class 10: nv rows of nu points; sp1 bottom
 * left, spn top right. */
typedef struct nux_sp_array {
    int id;
    int dim;
    int nu;
    int nv;
    NUX_SRFPT *sp1;
    NUX_SRFPT *spn;
    nux_mmbox *box;
} NUX_SP_ARRAY;

/* ---- Surface nodes (n: doubles of a control point) ---- */

/* A node with these fields, linked into the grid: each non-null neighbour
 * points back at it. */
NUXKERNEL_API NUX_SNODE *nux_bld_snode(NUX_SNODE *unext, NUX_SNODE *uprev, NUX_SNODE *vnext,
                                       NUX_SNODE *vprev, double *Pw, double *u, double *v);
/* As nux_bld_snode with null knots and a copy of P (n doubles), or no
 * control point when P is null. */
NUXKERNEL_API NUX_SNODE *nux_bld_snode_Pw(NUX_SNODE *unext, NUX_SNODE *uprev, NUX_SNODE *vnext,
                                          NUX_SNODE *vprev, int n, const double *P);
/* Unlinks the node, frees its Pw, u and v and the node; clears *node. The
 * caller clears shared knots first. */
NUXKERNEL_API void nux_db_snode(NUX_SNODE **node, int n);
/* Frees every node of the node's row (dir != 0) or column (dir 0) with its
 * Pw; neither relinks the other direction nor frees knots. */
NUXKERNEL_API void nux_row_snd(NUX_SNODE *node, int dir, int n);
NUXKERNEL_API double *nux_snode_bld_u(NUX_SNODE *node, double value);
NUXKERNEL_API double *nux_snode_bld_v(NUX_SNODE *node, double value);
NUXKERNEL_API void nux_snode_db_u(NUX_SNODE *node);
NUXKERNEL_API void nux_snode_db_v(NUX_SNODE *node);
NUXKERNEL_API NUX_SNODE *nux_snode_clr_u(NUX_SNODE *node);
NUXKERNEL_API NUX_SNODE *nux_snode_clr_v(NUX_SNODE *node);
NUXKERNEL_API NUX_SNODE *nux_snode_clr_uv(NUX_SNODE *node);
/* dst shares src's knot double. */
NUXKERNEL_API void nux_snode_merge_u(NUX_SNODE *dst, const NUX_SNODE *src);
NUXKERNEL_API void nux_snode_merge_v(NUX_SNODE *dst, const NUX_SNODE *src);

/* ---- Surfaces ---- */

/* The full grid with control points allocated (zero) and knots unset;
 * node0 and node at column 0, row 0. Null for sizes below 1 or beyond what
 * int counts can address. */
NUXKERNEL_API NUX_SURFACE *nux_bld_srf(int dim, int stype, int mu, int mv, int nu, int nv, int ratu,
                                       int ratv, int formu, int formv);
/* Deletes through the class registry and clears the reference. */
NUXKERNEL_API int nux_db_srf(NUX_SURFACE **srf);
/* Degrees, spans, rational flags, forms and knots of bsu in u and bsv in
 * v; control points allocated, not set. Null for a null spline. */
NUXKERNEL_API NUX_SURFACE *nux_bld_srf_uv_bs(int dim, NUX_SPLINE *bsu, NUX_SPLINE *bsv);
/* One patch with knots 0 and 1 of full multiplicity. */
NUXKERNEL_API NUX_SURFACE *nux_bld_srf_Bez(int dim, int stype, int mu, int mv, int ratu, int ratv,
                                           int formu, int formv);

/* Array builders. Knots: nu + 2mu - 1 u values and nv + 2mv - 1 v values;
 * with clampu (clampv) only nu + 1 (nv + 1) values, the ends repeated.
 * nux_srf_IGES, nux_srf_from_array: points row by row (dim doubles), weights
 * apart; nux_srf_data: points column by column with the weight inside (dim
 * + 1 doubles when rational), points may be null. */
NUXKERNEL_API NUX_SURFACE *nux_srf_IGES(int dim, int stype, int mu, int mv, int nu, int nv,
                                        int clampu, int clampv, int ratu, int ratv,
                                        const double *points, const double *weights, int formu,
                                        int formv, const double *uknots, const double *vknots);
NUXKERNEL_API NUX_SURFACE *nux_srf_data(int dim, int stype, int mu, int mv, int nu, int nv,
                                        int clampu, int clampv, int ratu, int ratv,
                                        const double *points, const double *uknots,
                                        const double *vknots);
NUXKERNEL_API NUX_SURFACE *nux_srf_from_array(int dim, int stype, int mu, int mv, int nu, int nv,
                                              int ratu, int ratv, const double *points,
                                              const double *weights, int formu, int formv,
                                              const double *uknots, const double *vknots);
/* Validated build from strided data (point (i, j) at points[j vstride +
 * i ustride]; strides below 1 mean packed rows). err: 0, or -1 mu, -4 mv,
 * -2 nu, -5 nv below 1, -3 (-6) bad u (v) knots, -7 a dimension below 1;
 * null then. Rational points are premultiplied (w x ..., w); with every
 * weight positive they are stored as real coordinates (flags 1), otherwise
 * as given (flags -1). No points: point (i, j) is (i, j, 0 ...). */
NUXKERNEL_API NUX_SURFACE *nux_srf_array(int mu, int nu, const double *uknots, int mv, int nv,
                                         const double *vknots, int ustride, int vstride,
                                         const double *points, int dim, int rational, int *err);

/* Export for a GL-style NURBS interface: *nuk = nu + 2mu + 1 knots into
 * uknots (likewise v), and into ctl, row by row, the points (Pw - P) + s V
 * (P, V may be null), premultiplied by the weight with the weight after
 * them when rational. Closed directions are exported clamped. */
NUXKERNEL_API void nux_SGI_srf(NUX_SURFACE *srf, const double *P, int *nuk, double *uknots,
                               int *nvk, double *vknots, double *ctl, const double *V, double s);

/* Boundary (struct nux_boundary) of the whole surface: four trimming edges
 * bottom, right, top, left with parameter-space lines and, with with3d, 3D
 * edge curves; a closed direction makes the far edge the twin of the near
 * one. Null for a null surface. */
NUXKERNEL_API struct nux_boundary *nux_bld_srf_bnd(NUX_SURFACE *srf, int with3d);

/* ---- Point arrays ---- */

NUXKERNEL_API NUX_SP_ARRAY *nux_bld_sp_ary(int nu, int nv, int dim);
NUXKERNEL_API int nux_db_sp_ary(NUX_SP_ARRAY **array);
NUXKERNEL_API NUX_SRFPT *nux_bld_spt(NUX_SRFPT *unext, NUX_SRFPT *uprev, NUX_SRFPT *vnext,
                                     NUX_SRFPT *vprev, double *P);
NUXKERNEL_API void nux_db_spt(NUX_SRFPT **point, int dim);
/* nv rows of nu points of dim zeros, linked left and below; the first. */
NUXKERNEL_API NUX_SRFPT *nux_bld_spt_n(int nu, int nv, int dim);
/* Frees every point reachable from *first by the serpentine walk. */
NUXKERNEL_API void nux_db_spt_blk(NUX_SRFPT **first, int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRF_H */
