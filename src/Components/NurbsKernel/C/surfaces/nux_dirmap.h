/* Direction maps between a surface's parameter plane and space at a
 * point, and the second derivatives of the surface as a height over its
 * tangent plane. C-compatible header. */
#ifndef NUX_DIRMAP_H
#define NUX_DIRMAP_H

#include "NurbsKernel/C/objects/nux_types.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Second derivatives of the height form: row0 = (0, 0, h_tt), row1 =
 * (0, h_st), row2 = (h_ss). */
typedef struct nux_hform {
    double *row0, *row1, *row2;
} NUX_HFORM;

/* Unit (du, dv) whose image runs along V at (u, v): 1, or 0 when V has
 * no tangential component; *err from the parameter-direction solve. */
NUXKERNEL_API int nux_srf_dV_map_duv(NUX_SURFACE *srf, const double *V, double u, double v, double *duv, int *err);
/* The least-squares (du, dv): 1, or 0 (zeros) for singular equations. */
NUXKERNEL_API int nux_srf_dV_map_duv_not_unitized(NUX_SURFACE *srf, const double *V, double u, double v, double *duv);
/* Unit du Su + dv Sv at (u, v) into V, the point into P: 1, or 0 when it
 * vanishes. */
NUXKERNEL_API int nux_srf_duv_map_dV(NUX_SURFACE *srf, double u, double v, const double *duv, double *P, double *V);
/* Height of the surface over its tangent plane with unit frame T1, T2 and
 * normal n, from an order-2 grid of the surface: 0, or 1 when the plane
 * map is singular. */
NUXKERNEL_API int nux_der2_srf_tan_fr(NUX_SNODE *grid, const double *T1, const double *T2, const double *n,
                                      NUX_HFORM *out);

/* Where a bi-Bezier patch leaves the pole on its collapsed edge (0 v-min,
 * 1 u-max, 2 v-max, 3 u-min) perpendicular to w (mode 1: w = W; otherwise
 * w is the tangent-plane vector perpendicular to W, so the patch leaves
 * along W): the count of positions (u, v) with their inward (du, dv),
 * written to arrays of at least the edge's degree entries; -1 when the
 * next row lies wholly along w. */
NUXKERNEL_API int nux_biBez_sing_duv(NUX_SURFACE *patch, const double *W, int mode, int edge, double *us, double *vs,
                                     double *dus, double *dvs);
/* 1 when P is a pole of the surface and the surface leaves it along T:
 * uv and duv (pointing into the surface, or out of it with flag) of the
 * leaving direction; else 0. *status 0, or 1 for a failed conversion. */
NUXKERNEL_API int nux_srf_sing_duv(NUX_SURFACE *srf, const double *P, const double *T, int flag, double *uv,
                                   double *duv, int *status);
/* Derivatives (k 0 to 3) of the normal projection of the curve C onto the
 * surface (grid known to order k + 1, at the foot's parameters): the
 * parameter chain gets (u, v) derivatives in nodes 1..k, the foot chain
 * the foot curve's, the difference chain those of foot - C (any may be
 * null). A singular system leaves zero derivatives. */
NUXKERNEL_API void nux_D_prj_cv_sf_nm(struct NUX_CPOINT *C, NUX_SNODE *S, struct NUX_CPOINT *par,
                                      struct NUX_CPOINT *foot, struct NUX_CPOINT *diff, int k);
/* Derivatives (k 0 to 2) of the intersection curve of two surfaces from
 * their order-2 grids, parameterised so that T . X' = 1, into the chain
 * (3 values a node): *err 0, or 1 for a singular system (chain partly
 * written). k 0 gives the midpoint of the two surface points. */
NUXKERNEL_API void nux_D_sxs(NUX_SNODE *g1, NUX_SNODE *g2, struct NUX_CPOINT *out, const double *T, int k, int *err);
/* Derivatives (k 0 to 2) of the foot of the curve C on the intersection
 * curve of two surfaces (grids of order 2 at the foot), the intersection
 * parameterised along C': *err 0, 2 for k above 2, the inversion's code,
 * or 1 for a degenerate projection. The intersection's third derivative is
 * not known and taken as 0, which is exact while C lies on the
 * intersection. */
NUXKERNEL_API void nux_D_sxs_prj_cv(NUX_SNODE *g1, NUX_SNODE *g2, struct NUX_CPOINT *C, struct NUX_CPOINT *out, int k,
                                    int *err);
/* A point P with space derivatives D1..D3 (k 0 to 3) of a curve turned into
 * a curve on the surface: the nearest surface point's (u, v) (refine 0:
 * moved onto the parameter curve pcurve by Newton steps), the surface
 * point S and derivatives SD1..SD3 whose parameter directions solve the
 * first fundamental form (mode 0 keeps only u, mode 1 only v). 1 done, 0 a
 * failed search, evaluation or system. Outputs may be null. */
NUXKERNEL_API int nux_crv_derivs_to_srf(int k, int mode, const double *P, const double *D1, const double *D2,
                                        const double *D3, NUX_SURFACE *srf, void *pcurve, int refine, double *S,
                                        double *SD1, double *SD2, double *SD3, double *u, double *v);

#ifdef __cplusplus
}
#endif

#endif /* NUX_DIRMAP_H */
