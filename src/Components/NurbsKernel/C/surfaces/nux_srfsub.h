/* Subsurfaces: a surface cut down to a rectangle of its domain, as a new
 * surface or in place (whole bispans selected, then the ends clamped at the
 * rectangle), the block copy and in-place restriction to whole bispans, and
 * the rebuild of a plane to cover any rectangle. Boxes are given as two
 * corners uv0 = (ua, va), uv1 = (ub, vb). C-compatible header. */
#ifndef NUX_SRFSUB_H
#define NUX_SRFSUB_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* New surface over the box (clamped into the domain); null when the box is
 * narrower than NUX_tol_knot in u or v, also after clamping. S keeps its
 * shape; its cursor moves. */
NUXKERNEL_API NUX_SURFACE *nux_srf_sub_uvbox(const double *uv0, const double *uv1, NUX_SURFACE *S);
/* Trims S to the box in place; a box null as above leaves S unchanged. */
NUXKERNEL_API void nux_srf_sub_trim(const double *uv0, const double *uv1, NUX_SURFACE *S);
/* New surface of the k x l spans from S's current node; null when S has
 * fewer spans there. */
NUXKERNEL_API NUX_SURFACE *nux_srf_sub_copy(int k, int l, NUX_SURFACE *S);
/* Restricts S in place to the bispans from node F to node E, freeing
 * everything outside: what F and E hold becomes node0 and noden. The kept
 * nodes move into the grid's first nodes, so node pointers into S (F and
 * E too) are stale afterwards. 0, or -1 when F and E do not bound bispans
 * of S or its rows differ in length (nothing changed). */
NUXKERNEL_API int nux_srf_sub_ext(NUX_SNODE *F, NUX_SNODE *E, NUX_SURFACE *S);
/* A plane (one bilinear patch of type PLANE) rebuilt in place to cover the
 * box, also beyond its domain; other surfaces and boxes narrower than
 * NUX_tol_dist are left alone. */
NUXKERNEL_API void nux_srf_pln_rebld(NUX_SURFACE *S, const double *uv0, const double *uv1);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFSUB_H */
