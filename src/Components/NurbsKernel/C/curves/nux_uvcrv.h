/* Space curves of parameter-space curves: the image of a (u, v) spline on
 * a surface or its offset fitted by rational cubics, a spline refitted by
 * conic pieces, and the exact parameter-space copy of an edge lying on a
 * plane. C-compatible header. */
#ifndef NUX_UVCRV_H
#define NUX_UVCRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Plane frame of a plane surface: S(u, v) = P00 + (u - uc) X + (v - vc) Y
 * with P00, uc, vc from the surface's node0; uv receives the parameters of
 * the point V. */
typedef struct nux_pl_rec {
    NUX_SURFACE *srf;
    double *uv;
    const double *V;
    double X[3];
    double Y[3];
} NUX_PL_REC;

/* The image of the parameter-space spline bs (its knots are first made to
 * cut it into pieces monotone in u and in v; bs is changed in place) on
 * srf, moved by d along the unit normal: a new 3D curve, or null. Without
 * a surface the spline itself is refitted by conic pieces (its dimension).
 * status 1 the monotone cut failed in a direction, 2 a piece failed or
 * nothing was built. */
NUXKERNEL_API struct NUX_CURVE *nux_crv_fit_bs_uv(NUX_SPLINE *bs, NUX_SURFACE *srf, double tol,
                                                  double d, int *status);
/* (u, v) of rec->V on the plane into rec->uv; a singular frame is reported
 * (6095, 904) and *status set. */
NUXKERNEL_API void nux_pVofV_pl(NUX_PL_REC *rec, int *status);
/* Exact 2D copy of a 3D spline lying on the plane of rec, or null. */
NUXKERNEL_API NUX_SPLINE *nux_pebs_ebs_pl(NUX_SPLINE *bs, NUX_PL_REC *rec, int *status);
/* Pull-back of a 3D spline onto the surface or face that rec's first field
 * holds: status 1 with a curve, -1 without. */
NUXKERNEL_API NUX_SPLINE *nux_pebs_ebs_fit(NUX_SPLINE *bs, void *rec, double tol, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_UVCRV_H */
