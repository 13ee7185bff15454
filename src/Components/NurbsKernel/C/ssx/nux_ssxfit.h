/* Fitting of surface/surface intersection curves: every point segment
 * becomes one 3D curve of rational cubic pieces, fitted span pair by span
 * pair through its consecutive points. C-compatible header. */
#ifndef NUX_SSXFIT_H
#define NUX_SSXFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Points the fitting record at the step from a to b: ends, tangents and
 * (u, v) with directions on both surfaces. */
NUXKERNEL_API void nux_qd_xss_spsp_upd(NUX_XSSD *a, NUX_XSSD *b, NUX_QD_SPSP *rec);
/* One B-spline through the points first..last of one run, fitted on the
 * surfaces or (on_patches nonzero) on the span patches of leafA and leafB;
 * refit refines each segment to tol. Null on failure or status. */
NUXKERNEL_API NUX_SPLINE *nux_xss_fit_bs_to_spsp(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSS_TNODE *leafA,
                                                 NUX_XSS_TNODE *leafB, NUX_XSSD *first, NUX_XSSD *last, double tol,
                                                 int refit, int on_patches, int *status);
/* The 3D curve of one point segment, or null. A run that fails on the
 * surfaces and on the patches, and a run of a single point, leave a gap. */
NUXKERNEL_API struct NUX_CURVE *nux_xss_fit_cvseg(NUX_XSS_HSPSP *Hspsp, double tol, NUX_XSS_PSEG *pseg, int refit,
                                                  int *status);
/* One curve segment (3D curve only) per point segment that yields a curve,
 * appended to a fresh cseg0; the count made. Periodic forms of both
 * surfaces count as closed during the call. */
NUXKERNEL_API int nux_xss_fit_crv_segs(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int refit, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXFIT_H */
