/* The surface/surface intersection driver: analytic pairs, coplanar
 * overlaps, then the general road (trees, edge crossings, common normals,
 * distribution, resolution, fitting, near points), into a 3D result header
 * or into the curve segments of a segment header with both parameter
 * curves. C-compatible header. */
#ifndef NUX_SSXDRV_H
#define NUX_SSXDRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Intersection curves into x_crvs, overlap boundaries into x_crvs_ov,
 * touching points into x_pts, appended to what the lists held and then
 * re-chained. Nothing for a null header, one surface twice or tol < 0;
 * every test works at NUX_tol_dist. refit: fitted pieces refined to ftol.
 * A stage's nonzero status (-1 abort) ends the run, the header as it
 * was. */
NUXKERNEL_API void nux_x_srf_srf_eps(NUX_XSS_3D_HEADER *header, double tol, int level, int refit, int *status);
/* The general road alone at eps. */
NUXKERNEL_API void nux_x_srfsrf_eps(NUX_XSS_3D_HEADER *header, double eps, int level, int refit, int *status);
/* 1 when srfA is planar within NUX_tol_dist and every control point of
 * srfB lies in its plane: their overlap boundary went into the header. */
NUXKERNEL_API int nux_xss_plnr_ovl(NUX_XSS_3D_HEADER *header, double eps, int *status);
/* Curve segments with their 3D curve and parameter curves on both
 * surfaces at the header's eps (the caller's value is put back after
 * the run): overlap curves first, then the general road. */
NUXKERNEL_API void nux_xss_3cvs(NUX_XSS_HEADER *Hsegs, int level, int *status);
/* The same at the header's own eps. Beside a substantial overlap the
 * general road still gives the crossings elsewhere; keep_overlaps 0
 * leaves the overlap segments out of the result. */
NUXKERNEL_API void nux_xss_3cvs_ll(NUX_XSS_HEADER *Hsegs, int level, int keep_overlaps, int *status);
/* 3D curves of the curve segments to x_crvs_ov (a segment bounding an
 * overlap: a side label of +-10) or x_crvs, copied when copy is nonzero
 * (else moved), and the reference points to a new x_pts. */
NUXKERNEL_API void nux_xss_extr_seg_cvs_pts(NUX_XSS_3D_HEADER *header, NUX_XSS_HEADER *Hsegs, int copy);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXDRV_H */
