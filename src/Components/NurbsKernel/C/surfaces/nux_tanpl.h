/* Directions at a surface point: the direction of a surface/surface
 * intersection from the two normals, the parameter direction (du, dv) of a
 * space direction, the asymptotic and principal directions as roots of the
 * fundamental forms' direction equations, and the whole tangent-plane
 * analysis (normal, principal curvatures and directions, asymptotic
 * directions, point type). Parameter directions are unit 2D vectors; space
 * vectors are 3D. C-compatible header. */
#ifndef NUX_TANPL_H
#define NUX_TANPL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* T = unit N1 x N2 and 0; for parallel normals T = 0 and 1 (same sense)
 * or -1 (opposite). */
NUXKERNEL_API int nux_set_ssx_dir(const double *N1, const double *N2, double *T);
/* (du, dv) whose image du Su + dv Sv points along T; *err 0, or 1 to 3
 * for degenerate partials (reported through the error hook). */
NUXKERNEL_API void nux_set_ssx_pdir(const double *T, const double *Su, const double *Sv, double *duv,
                                    int *err);
/* Asymptotic directions (roots of L du^2 + 2 M du dv + N dv^2): their
 * number 0, 1 or 2; *code names a normalisation that failed (result 0). */
NUXKERNEL_API int nux_set_asym_pdir(double L, double M, double N, double *d1, double *d2, int *code);
/* Principal directions from the two fundamental forms, likewise. */
NUXKERNEL_API int nux_set_princ_pdir(double E, double F, double G, double L, double M, double N,
                                     double *d1, double *d2, int *code);
/* Tangent plane at the record's (u, v), from patch (power form) when given,
 * else from the surface's current bispan. The record's P, Su, Sv (and N
 * when set) receive the point, partials and unit normal. Outputs: k[2],
 * principal space directions pd[6] and (du, dv) pduv[4], asymptotic ad[6]
 * and aduv[4] (any may be null). 1 elliptic, -1 hyperbolic, 0 otherwise or
 * on failure (*status 1 to 4 names the failing step, 0 a degenerate normal
 * or a surface that is not 3D). */
NUXKERNEL_API int nux_set_tan_pl(NUX_SRFDAT *sd, NUX_SURFACE *patch, double *k, double *pd,
                                 double *pduv, double *ad, double *aduv, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TANPL_H */
