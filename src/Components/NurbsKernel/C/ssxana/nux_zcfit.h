/* Fitting of zero-contour chains: every piece between two boundary points
 * of a chain becomes a conic arc (a rational cubic span) through its ends
 * and a middle point found on the zero curve, refined by halving when
 * asked; the chains become 3D curves. The run entries tie the grid, the
 * pairing and the fit together. C-compatible header. */
#ifndef NUX_ZCFIT_H
#define NUX_ZCFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/ssxana/nux_zcont.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Deepest halving of a piece when refining. */
#define NUX_ZERO_FIT_MAX_DEPTH 16

/* One piece: ends, middle point on the zero curve, unit tangents, chord
 * parameters, parameter points and unit parameter directions. */
typedef struct nux_zero_qd {
    double P0[3], P1[3], M[3];
    double T0[3], T1[3], TM[3];
    double t0, tm, t1;
    double uv0[2], uv1[2], uvM[2];
    double duv0[2], duv1[2], duvM[2];
} NUX_ZERO_QD;

/* Runs the engine on a 3D header: srfB the surface, ftol the tolerance.
 * fn derives the scalar patch of each span; fit nonzero refines every
 * span to the tolerance. Curves go to x_crvs (form 1 when closed). The
 * header's surface comes back; null for a null header. A null surface or
 * callback sets status 1. */
NUXKERNEL_API NUX_SURFACE *nux_derived_srf_zero(NUX_XSS_3D_HEADER *header, nux_zero_derive_fn fn, void *data,
                                                int fit, int *status);
/* Gather, resolve, fit, ungather on a prepared segment header. */
NUXKERNEL_API void nux_srf_zero_eps(NUX_XSS_HEADER *Hsegs, int fit, int *status);

/* Every point segment to a curve segment in cseg0: the number of curves. */
NUXKERNEL_API int nux_zero_fit(NUX_XSS_HEADER *Hsegs, int fit, int *status);
NUXKERNEL_API NUX_CURVE *nux_zero_fit_cvseg(NUX_XSS_HEADER *Hsegs, double tol, NUX_XSS_PSEG *seg, int fit,
                                            int *status);
/* The first record from x on (x itself included when first is set) that
 * starts a piece of the segment (an entry followed by its exit), or null
 * once the walk is back at the segment's first record. */
NUXKERNEL_API NUX_XSSD *nux_zero_piece_from(const NUX_XSS_PSEG *seg, NUX_XSSD *x, int first);
/* A curve segment for the point segment with the given curves (the
 * chain's end ids and tangency, the segment's side labels). */
NUXKERNEL_API NUX_CSEG *nux_zero_add_cseg(NUX_XSS_HEADER *Hsegs, const NUX_XSS_PSEG *seg, void *crv, void *pcrv);
/* One piece from an entry record to the exit record after it, its
 * parameters starting at t: null when it cannot be fitted. */
NUXKERNEL_API NUX_SPLINE *nux_zero_fit_bs_to_spsp(NUX_SURFACE *S, NUX_XSSD *a, NUX_XSSD *b, double t, double tol,
                                                  int fit, int *status);
NUXKERNEL_API void nux_zero_qd_init(const NUX_XSSD *a, const NUX_XSSD *b, NUX_ZERO_QD *qd);
NUXKERNEL_API void nux_zero_qd_spl(const NUX_ZERO_QD *qd, NUX_ZERO_QD *h1, NUX_ZERO_QD *h2);
/* Middle point of the piece on the zero curve of f (S the surface): 1
 * found, 0 not (status set when no search direction exists). */
NUXKERNEL_API int nux_zero_Qm_set(NUX_SURFACE *f, NUX_SURFACE *S, NUX_ZERO_QD *qd, int *status);
/* The middle data of the piece at the zero point q of f: its parameter
 * at fraction a, the point, the unit tangent and parameter direction
 * (running the chain's way). 1, or 0 with *status 1 where the direction
 * vanishes. */
NUXKERNEL_API int nux_zero_qm_at(NUX_SURFACE *f, NUX_SURFACE *S, const double *q, double a, NUX_ZERO_QD *qd,
                                 int *status);
/* Newton steps along dir from uv (updated) until |f| < tol: evaluations
 * used, 0 when it does not converge. */
NUXKERNEL_API int nux_zero_iterate(NUX_SURFACE *f, double *uv, const double *dir, double tol);
/* The conic span of a piece whose middle point is set, over [t0, t1]. */
NUXKERNEL_API NUX_SPLINE *nux_zero_bs_conic(const NUX_ZERO_QD *qd, double tol);
/* Sets the retry fraction's toggle back (each run starts with it). */
NUXKERNEL_API void nux_zero_fit_reset(void);
/* One run of the engine on a segment header: gathering, resolution, the
 * given fit of every point segment, then the grid dropped. */
NUXKERNEL_API void nux_zero_run(NUX_XSS_HEADER *Hsegs, int (*fit_fn)(NUX_XSS_HEADER *, int, int *), int fit,
                                int *status);
/* The engine reads homogeneous span patches: a homogeneous working copy of
 * a rational surface (the caller frees it), null for a polynomial one. */
NUXKERNEL_API NUX_SURFACE *nux_zero_hom_copy(NUX_SURFACE *S);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ZCFIT_H */
