/* Triangular Bezier patches (class 19) over u >= 0, v >= 0, u + v <= 1,
 * and the conversion of homogeneous derivatives to rational ones.
 * C-compatible header. */
#ifndef NUX_TRI_H
#define NUX_TRI_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Point (R, C), 0 <= C <= R <= degree, sits at R (R + 1) / 2 + C with
 * dim + rat doubles (homogeneous when rational: weighted coordinates, then
 * the weight). packed: degree bits 0-7, dim bits 8-11, rat bit 12. */
typedef struct nux_tribezier {
    int id;
    double *P;
    double min[3]; /* empty when max[0] < min[0] */
    double max[3];
    uint32_t packed;
    unsigned char type;
} NUX_TRIBEZIER;

NUXKERNEL_API int nux_tri_degree(const NUX_TRIBEZIER *tri);
NUXKERNEL_API int nux_tri_dim(const NUX_TRIBEZIER *tri);
NUXKERNEL_API int nux_tri_rat(const NUX_TRIBEZIER *tri);

/* A patch with an uncleared net; null for a degree outside 1..255 or a
 * dimension outside 1..15. */
NUXKERNEL_API NUX_TRIBEZIER *nux_bld_tri(int degree, int dim, int rat);
/* The d x d Bezier surface S(u, v) = T(1 - u - v, u, v) on [0,1]^2. */
NUXKERNEL_API NUX_SURFACE *nux_srf_of_tri(NUX_TRIBEZIER *tri);
/* The iso-curve lambda_n = x as a Bezier spline over [0, 1 - x], into *bs
 * when given. */
NUXKERNEL_API NUX_SPLINE *nux_bs_tri(NUX_TRIBEZIER *tri, double x, int n, NUX_SPLINE **bs);
/* Cubic (G0) and degree-6 (G1) patches from corners and edge tangents (Tij
 * at Pi towards Pj; null defaults to Pj - Pi). */
NUXKERNEL_API NUX_TRIBEZIER *nux_G0_tri(const double *P0, const double *T01, const double *T02, const double *P1,
                                        const double *T12, const double *T10, const double *P2, const double *T20,
                                        const double *T21);
NUXKERNEL_API NUX_TRIBEZIER *nux_G1_tri(const double *P0, const double *T01, const double *T02, const double *P1,
                                        const double *T12, const double *T10, const double *P2, const double *T20,
                                        const double *T21);

/* Homogeneous (n coordinates, weight at index n) to rational derivatives:
 * 2 weight nonzero, 1 replaced by a weight derivative, 0 an output lacking
 * its input, -1 no usable weight, -2 a point at infinity. */
NUXKERNEL_API int nux_conv_1par_rat_der(int n, const double *P, const double *P1, const double *P2, double *C,
                                        double *C1, double *C2);
NUXKERNEL_API int nux_conv_2par_rat_der(int n, const double *P, const double *Pu, const double *Pv,
                                        const double *Puu, const double *Puv, const double *Pvv, double *S,
                                        double *Su, double *Sv, double *Suu, double *Suv, double *Svv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TRI_H */
