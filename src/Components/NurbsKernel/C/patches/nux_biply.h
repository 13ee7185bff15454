/* Patch caches and power-basis algebra.
 *
 * A patch cache holds one bispan in the forms intersection code needs (real
 * and homogeneous bi-Bezier, power form, subdivision tree) and derives each
 * on first request. The scalar polynomial helpers work on coefficient arrays
 * c[0..n] of s^k with degree n; degree -1 is the zero polynomial.
 * C-compatible header. */
#ifndef NUX_BIPLY_H
#define NUX_BIPLY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_sub_pat;

typedef struct nux_biply {
    NUX_SURFACE *Bez;  /* real bi-Bezier form */
    NUX_SURFACE *Bezh; /* homogeneous form; Bez itself when not rational */
    NUX_SURFACE *pow;  /* power form */
    struct nux_sub_pat *tree;
    int nuse; /* use count handed to a cached tree; 0: keep no tree */
} NUX_BIPLY;

NUXKERNEL_API NUX_BIPLY *nux_bld_biply(void);
NUXKERNEL_API void nux_db_biply(NUX_BIPLY **cache);
NUXKERNEL_API NUX_SURFACE *nux_Bez_biply(NUX_BIPLY *cache);
NUXKERNEL_API NUX_SURFACE *nux_Bezh_biply(NUX_BIPLY *cache);
NUXKERNEL_API NUX_SURFACE *nux_pow_biply(NUX_BIPLY *cache);
NUXKERNEL_API struct nux_sub_pat *nux_tree_biply(NUX_BIPLY *cache, int *err);
/* A new cache of the bispan at srf->node with the bispan's own knots as
 * domain; its Bez stays null when the extraction fails (*err set). */
NUXKERNEL_API void nux_pdat_srf(NUX_SURFACE *srf, NUX_BIPLY **cache, int *err);

NUXKERNEL_API void nux_pow_copy(const double *P, int n, double *Q, int *nq);
NUXKERNEL_API void nux_pow_der(const double *P, int n, double *Q, int *nq);
NUXKERNEL_API void nux_pow_aP(double a, const double *P, int n, double *Q, int *nq);
NUXKERNEL_API void nux_pow_PpP(const double *P, int p, const double *Q, int q, double *R, int *nr);
NUXKERNEL_API void nux_pow_PmQ(const double *P, int p, const double *Q, int q, double *R, int *nr);
NUXKERNEL_API void nux_pow_PQ(const double *P, int p, const double *Q, int q, double *R, int *nr);
/* A(s)·B(s) over the first dim values of two power-form spans. */
NUXKERNEL_API void nux_pow_PdotP(const NUX_SPLINE *A, const NUX_SPLINE *B, double *R, int *nr, int dim);
/* The weight polynomial of a power-form span (1 for a non-rational one). */
NUXKERNEL_API void nux_pow_wts(const NUX_SPLINE *A, double *R, int *nr);
/* Derivative of a power-form span into B (taken from the Bezier store when
 * null); null when A is null or of degree below 1. */
NUXKERNEL_API NUX_SPLINE *nux_bs_Pow_der(const NUX_SPLINE *A, NUX_SPLINE *B);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BIPLY_H */
