/* Fitting of surface/surface intersection curves, span pair by span pair
 * through the consecutive points of each point segment: one 3D curve of
 * rational cubic pieces, or the 3D curve with its curves on both surfaces
 * fitted together. C-compatible header. */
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

/* Forms of both surfaces kept in saved[4], then mode 0 makes periodic
 * forms (2) closed (1), mode 1 every form above 0 open (0); put restores
 * them. Null surfaces are skipped. */
NUXKERNEL_API void nux_xss_forms_set(NUX_SURFACE *a, NUX_SURFACE *b, int mode, int *saved);
NUXKERNEL_API void nux_xss_forms_put(NUX_SURFACE *a, NUX_SURFACE *b, const int *saved);
/* The last point of the run from first: consecutive points in first's
 * span pair, never reaching x0 (the segment's first point) again. */
NUXKERNEL_API NUX_XSSD *nux_xss_run_last(NUX_XSSD *first, NUX_XSSD *x0);
/* The tree leaves holding the spans of x's span pair (null when missing). */
NUXKERNEL_API void nux_xss_run_leaves(NUX_XSS_HSPSP *Hspsp, const NUX_XSSD *x, NUX_XSS_TNODE **leafA,
                                      NUX_XSS_TNODE **leafB);

/* Three curves of one run first..last: fitted on the span patches of
 * leafA and leafB, kept when every deviation is below tol; otherwise
 * fitted on the surfaces too and the fit with the smaller sum of
 * deviations kept (the surfaces' on a tie). Nonzero with the three curves,
 * 0 with none. */
NUXKERNEL_API int nux_xss3_fit_spsp(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSS_TNODE *leafA,
                                    NUX_XSS_TNODE *leafB, NUX_XSSD *first, NUX_XSSD *last, double tol,
                                    struct NUX_CURVE **crv, struct NUX_CURVE **pcrvA, struct NUX_CURVE **pcrvB);
/* The three curves of a whole point segment, run by run: 1 with them, 0
 * with none when the segment has fewer than two points, no span pair, or
 * a run that cannot be fitted. A run of one point ends the curves there. */
NUXKERNEL_API int nux_xss3_fit_seg(NUX_XSS_HSPSP *Hspsp, double tol, NUX_XSS_PSEG *pseg, struct NUX_CURVE **crv,
                                   struct NUX_CURVE **pcrvA, struct NUX_CURVE **pcrvB);
/* Curve segments with all three curves appended to cseg0, one per stretch
 * of consecutive runs that could be fitted: a run that cannot be fitted
 * splits its segment there and sets *status to NUX_XSS_FIT_GAP (the rest
 * is still fitted). Every form above 0 counts as open during the call.
 * Returns the number of curve segments made. */
#define NUX_XSS_FIT_GAP 2
NUXKERNEL_API int nux_xss3_fit_segs(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXFIT_H */
