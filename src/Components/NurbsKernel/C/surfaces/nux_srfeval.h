/* Surface point evaluation: the point and mixed partials of a tensor-product
 * surface at (u, v). The bispan search wraps closed directions and leaves the
 * surface's `node` cursor on the bispan used; the engines (de Boor from the
 * nearer span end in each direction, Horner for one-patch power forms) read
 * that cursor and keep no state.
 *
 * Orders (Ku, Kv) give the partials S_ik = d^(i+k) S / du^i dv^k with
 * k <= Kv and i <= min(Ku, J - k), J = max(Ku, Kv), in the order k = 0..Kv
 * and, within k, i = 0..min(Ku, J - k): (1, 1) gives S, Su, Sv and (2, 2)
 * S, Su, Suu, Sv, Suv, Svv. Pointer arrays skip null entries; node grids
 * receive S_ik in the node i steps along unext and k along vnext from the
 * corner. C-compatible header. */
#ifndef NUX_SRFEVAL_H
#define NUX_SRFEVAL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CP_LIST;

/* Wraps *u (*v) into the domain of a closed direction, then makes the bispan
 * holding (u, v) the current node. 1 inside the domain, 0 outside (border
 * bispan chosen) or for a null surface. */
NUXKERNEL_API int nux_set_srf_uv(NUX_SURFACE *srf, double *u, double *v);

/* The current bispan (srf->node) with orders (Ku, Kv) into out, in the order
 * above. srf must not be null. */
NUXKERNEL_API void nux_eval_bisp(double u, double v, int Ku, int Kv, NUX_SURFACE *srf,
                                 double **out);
NUXKERNEL_API void nux_eval_bisp_1(double u, double v, NUX_SURFACE *srf, double *S, double *Su,
                                   double *Sv);

/* Search (with wrap, written back to *u, *v), then evaluation into the node
 * grid at corner. Returns the search result; 0 for a null surface. */
NUXKERNEL_API int nux_eval_srf(double *u, double *v, int Ku, int Kv, NUX_SURFACE *srf,
                               NUX_SNODE *corner);
NUXKERNEL_API int nux_eval_srf_0(double u, double v, NUX_SURFACE *srf, double *S);
NUXKERNEL_API int nux_eval_srf_1(double u, double v, NUX_SURFACE *srf, double *S, double *Su,
                                 double *Sv);
/* Outputs in argument order S, Su, Sv, Suu, Suv, Svv. */
NUXKERNEL_API int nux_eval_srf_2(double u, double v, NUX_SURFACE *srf, double *S, double *Su,
                                 double *Sv, double *Suu, double *Suv, double *Svv);

/* The current bispan into a node grid, without search or wrap. */
NUXKERNEL_API void nux_eval_spsp(double u, double v, int Ku, int Kv, NUX_SURFACE *srf,
                                 NUX_SNODE *corner);
/* One-patch power form (POWER, POWER01) into a node grid: node (i, k) of the
 * patch holds the coefficient of s^i r^k. */
NUXKERNEL_API void nux_eval_bipow(double u, double v, int Ku, int Kv, NUX_SURFACE *srf,
                                  NUX_SNODE *corner);

/* 1 for a non-procedural, non-rational bilinear one-patch surface of type
 * PLANE or PLNQUAD; else 0. */
NUXKERNEL_API int nux_q_pln(const NUX_SURFACE *srf);
/* Bilinear point of such a patch. 1 when (u, v) lies in the domain within
 * NUX_tol_knot (normalised), 0 outside or for a degenerate domain (S then
 * not written) or a null surface. */
NUXKERNEL_API int nux_eval_pln(double u, double v, NUX_SURFACE *srf, double *S);

/* Each point of the list, read as (u, v, ...), becomes the surface point
 * there; the points hold dim values. */
NUXKERNEL_API void nux_eval_srf_cpl(NUX_SURFACE *srf, struct NUX_CP_LIST *list);

/* Point (and derivative D = u' Su + v' Sv) of the curve (u, v) = bs(t) on the
 * surface. 0 done; 1 for null input, a spline of dim other than 2 or a
 * failed search or span evaluation. */
NUXKERNEL_API int nux_eval_bs_srf_0(double t, NUX_SPLINE *bs, NUX_SURFACE *srf, double *S);
NUXKERNEL_API int nux_eval_bs_srf_1(double t, NUX_SPLINE *bs, NUX_SURFACE *srf, double *S,
                                    double *D);

/* Unit square <-> surface domain. nux_uv_to_uv01 gives 0.5 for a direction
 * of zero length and then returns 1, else 0. */
NUXKERNEL_API void nux_uv01_to_uv(double s, double r, const NUX_SURFACE *srf, double *u,
                                  double *v);
NUXKERNEL_API int nux_uv_to_uv01(double *s, double *r, const NUX_SURFACE *srf, double u,
                                 double v);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFEVAL_H */
