/* Shape flags of surfaces: poles (collapsed edges), closed forms and the
 * plane types of bilinear patches, recomputed from the control net; and
 * two repairs of nearly collapsed boundaries. C-compatible header. */
#ifndef NUX_SRFFLAG_H
#define NUX_SRFFLAG_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drops what a surface derived from its control points and knots (the
 * cached box and every derived-data record but the procedural definition);
 * every change of control points or knots calls it. */
NUXKERNEL_API void nux_srf_drop_derived(NUX_SURFACE *srf);
/* Recomputes poleu and polev; 0, or -1 for a null surface. */
NUXKERNEL_API int nux_set_poleuv(NUX_SURFACE *srf);
/* Recomputes formu and formv (a periodic 2 stays), then the plane type. */
NUXKERNEL_API void nux_set_formuv(NUX_SURFACE *srf);
/* A flat bilinear patch of stype 0 becomes PLANE (1) when a parallelogram,
 * PLNQUAD (21) otherwise; the resulting stype. */
NUXKERNEL_API int nux_set_stype(NUX_SURFACE *srf);
/* Snaps boundary control points within tol of their walk predecessor onto
 * it (runs collapse onto their first point) and refreshes the flags. */
NUXKERNEL_API void nux_weld_srf_pts(NUX_SURFACE *srf, double tol);
/* Collapses every boundary edge whose points all lie within tol of their
 * neighbours and of their average onto that average; the code (1 v-min,
 * 2 u-max, 3 v-max, 4 u-min) of the last edge collapsed, 0 for none. */
NUXKERNEL_API int nux_srf_fit_pole(NUX_SURFACE *srf, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFFLAG_H */
