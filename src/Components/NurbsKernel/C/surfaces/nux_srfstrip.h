/* Surface extension across an edge by a strip merged onto it: a ruled
 * strip along the outward cross-boundary direction, or the continuation of
 * the edge span with a chosen degree across the edge, scaled to a width;
 * and the tabulated cylinder. Edges: 0 v-minimum, 1 u-maximum, 2
 * v-maximum, 3 u-minimum. C-compatible header. */
#ifndef NUX_SRFSTRIP_H
#define NUX_SRFSTRIP_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Most passes of the strip width iteration. */
#define NUX_STRIP_WIDTH_PASSES 10

/* Ruled strip reaching on average dist outward from the edge; null for an
 * edge outside 0..3, a missing surface or a degenerate direction. */
NUXKERNEL_API NUX_SURFACE *nux_srf_edge_dir(NUX_SURFACE *srf, int edge, double dist);
/* Continuation of the edge span of degree deg across the edge (deg < 0:
 * the surface's degree with the shape of degree |deg|), scaled to mean
 * width dist when dist > 0. Null for deg 0, a null surface or an edge
 * above 3. */
NUXKERNEL_API NUX_SURFACE *nux_srf_edge_strip(NUX_SURFACE *srf, int edge, int deg, double dist);
/* Joins the strip (consumed) to *psrf along the edge: 0, 1 for a null
 * strip. */
NUXKERNEL_API int nux_srf_srf_merge(NUX_SURFACE **psrf, int edge, NUX_SURFACE *strip);
/* The two extensions: 0, or 1 when no strip was built (surface unchanged). */
NUXKERNEL_API int nux_srf_lin_ext_e(NUX_SURFACE **psrf, int edge, double dist);
NUXKERNEL_API int nux_srf_lin_raise_ext_e(NUX_SURFACE **psrf, int edge, int deg, double dist);
/* S(u, v) = C1(u) + C2(v) - C2(start); null when either is null. */
NUXKERNEL_API NUX_SURFACE *nux_tab_cyl(NUX_SPLINE *c1, NUX_SPLINE *c2);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFSTRIP_H */
