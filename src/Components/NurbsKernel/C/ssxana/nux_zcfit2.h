/* Zero contours with parameter-space curves: the twin of the zero-contour
 * fit that returns each zero curve as a curve segment holding its 3D curve
 * and the same curve in the surface's (u, v) space (lines, conics or
 * quadratics per piece, refined by halving). C-compatible header. */
#ifndef NUX_ZCFIT2_H
#define NUX_ZCFIT2_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/ssxana/nux_zcfit.h"
#include "NurbsKernel/C/ssxana/nux_zcont.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the engine on a segment header: srfB the surface, ftol the fit
 * tolerance. The rings are emptied first (their old contents are the
 * caller's to free); each zero curve becomes a curve segment with the 3D
 * curve in crv and the parameter curve in pcrvA. srfA is cleared and srfB
 * is the caller's surface again afterwards. A null surface or callback
 * sets status 1. */
NUXKERNEL_API void nux_derived_srf_zero2(NUX_XSS_HEADER *Hsegs, nux_zero_derive_fn fn, void *data, int fit,
                                         int *status);
NUXKERNEL_API void nux_srf_zero2_eps(NUX_XSS_HEADER *Hsegs, int fit, int *status);
/* Every point segment to a curve segment with both curves: their count. */
NUXKERNEL_API int nux_zero2_fit(NUX_XSS_HEADER *Hsegs, int fit, int *status);
/* 1 when both curves of the point segment exist (else neither is made). */
NUXKERNEL_API int nux_zero2_fit_cvseg(NUX_XSS_HEADER *Hsegs, double tol, NUX_CURVE **crv3d, NUX_CURVE **pcrv,
                                      NUX_XSS_PSEG *seg, int fit, int *status);
/* One piece from an entry record to the exit record after it, from
 * parameter t: 1 with both splines, 0 with neither. */
NUXKERNEL_API int nux_zero2_fit_bs_to_spsp(NUX_SURFACE *S, NUX_XSSD *a, NUX_XSSD *b, double t, double tol, int fit,
                                           NUX_SPLINE **bs, NUX_SPLINE **pbs, int *status);
/* Middle point of a piece on the zero curve of f, from the parameter
 * spline's point and normal when pbs is given, else from the parameter
 * Hermite blend along the gradient, at 1/2, 1/4, 1/8, 1/16 of the piece:
 * 1 found, 0 not; error 904 when no search direction exists. */
NUXKERNEL_API int nux_zero2_Qm_set(NUX_SURFACE *f, NUX_SURFACE *S, NUX_ZERO_QD *qd, NUX_SPLINE *pbs, int *status);
/* The parameter span of a piece with its middle point set, over [t0, t1]:
 * a line, the conic through the middle point, or the quadratic on the
 * three parameter points. */
NUXKERNEL_API NUX_SPLINE *nux_zero2_pbs_init(const NUX_ZERO_QD *qd);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ZCFIT2_H */
