/* Refits: one non-rational surface of dimension 3 fitted within a distance
 * tolerance to a surface, a chain of surfaces, the offset of a surface,
 * the surface's own knot structure or a row of point sections; fits to
 * point-set records; knot values handed from one spline to another.
 * C-compatible header. */
#ifndef NUX_SRFREFIT_H
#define NUX_SRFREFIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The template (in: the caller's surface of degrees 2 or more without
 * weights or poles, or null; out: the result) is deleted on success and
 * handed back untouched on failure. held: four flags, nonzero keeps that
 * boundary curve of the template (0 v min, 1 u max, 2 v max, 3 u min).
 * 0; 1 bad input; 2 (pair, chain) consecutive surfaces do not meet within
 * tol; 3 a boundary fit failed; 4 the patch failed; 5 the sampling failed;
 * 6 the surface fit failed. */
NUXKERNEL_API int nux_srf_lsq_fit_to_surface(NUX_SURFACE *srf, double tol, NUX_SURFACE **tmpl,
                                             const int *held);
NUXKERNEL_API int nux_srf_lsq_fit_to_srf_pair(NUX_SURFACE **srfs, double tol, NUX_SURFACE **tmpl,
                                              const int *held);
NUXKERNEL_API int nux_srf_lsq_fit_to_srf_list(int n, NUX_SURFACE **srfs, double tol,
                                              NUX_SURFACE **tmpl, const int *held);
/* target refitted to the offset S + f N (f the first coordinate of the
 * scale surface, or 0). 0; 1 bad input (also a scale or target surface on
 * another domain); 2 the sampling failed; 3 the fit failed. */
NUXKERNEL_API int nux_srf_lsq_offset_to_srf(NUX_SURFACE *srf, NUX_SURFACE *scale, double tol,
                                            NUX_SURFACE *target, NUX_SURFACE **out);
/* Refit on the surface's own knots (mode other than 1) or uniform knots
 * with its span counts (mode 1), corners nonzero holding its corner
 * points and normals; closed surfaces hold their seam edges. 0; 1 bad
 * input; 2 no samples; 3 the fit failed. */
NUXKERNEL_API int nux_srf_lsq_refit_to_surface_skn(NUX_SURFACE *srf, double tol, int mode,
                                                   int corners, NUX_SURFACE **out);

/* Unit normals at the corners (umin, vmin), (umax, vmin), (umax, vmax),
 * (umin, vmax) that the edge curves of a section fit end in. */
typedef struct nux_opset_ends {
    double N[4][3];
} NUX_OPSET_ENDS;

/* Surface through ordered sections (sets[i] holds counts[i] points in
 * order along the section). 0; 1 bad input; 2 a boundary curve fit failed;
 * 3 the patch failed; 4 the surface fit failed. */
NUXKERNEL_API int nux_srf_lsq_fit_opsets(int nset, const int *counts, double **const *sets,
                                         const NUX_OPSET_ENDS *ends, double tol,
                                         NUX_SURFACE *tmpl, NUX_SURFACE **out);

/* ---- Fits to point-set records ---- */

/* Span rectangles a fit to point-set records stays below. */
#define NUX_FFB_PSET_MAX_RECTS 3000

/* Fits a surface to a chain of point-set records, which the fit takes over
 * (records, (u, v) and weight arrays are freed on every path; points and
 * normals stay the caller's). *worst -1 and *ok 0 when no check ran. 0; -9
 * when the surface to fit has 3000 span rectangles or more; else the first
 * failing step's code. */
NUXKERNEL_API int nux_srf_from_psets_uv(int nset, NUX_PNT_SET *first, double smoothing,
                                        NUX_SURFACE *psrf, NUX_SURFACE *init, int *econ,
                                        const NUX_FFB_OPTS *opts, double *worst, int *ok,
                                        NUX_SURFACE **out);
/* Refit from samples of the surface on its own breakpoints (mode other
 * than 1) or uniform knots with its span counts (mode 1); corners nonzero
 * holds its corner points and normals. 0; 1 null or singular surface; 2 no
 * samples; 3 the fit failed. */
NUXKERNEL_API int nux_srf_lsq_refit_to_srf_skn(NUX_SURFACE *srf, double tol, int mode, int corners,
                                               NUX_SURFACE **out);
/* mode nonzero: tgt mapped linearly onto src's domain; 0: src's distinct
 * knots copied onto consecutive nodes of tgt (periodic outer knots
 * continued with the spacing of the other end). */
NUXKERNEL_API void nux_reset_knots(NUX_SPLINE *src, int mode, NUX_SPLINE *tgt);
/* Alternative name of nux_srf_lsq_fit_to_surface. */
NUXKERNEL_API int nux_srf_lsq_fit_to_srf(NUX_SURFACE *srf, double tol, NUX_SURFACE **tmpl,
                                         const int *held);

/* Initial-surface knot spline for the refits: dimension 3, the degree of c
 * (at least mindeg), its distinct span count and form, its knots taken by
 * nux_reset_knots(c, mode == 1, .). */
NUX_SPLINE *nux_refit_knot_bs(NUX_SPLINE *c, int mode, int mindeg);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFREFIT_H */
