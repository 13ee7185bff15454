/* Trimming edges of spheres in closed form: circles where a sphere meets a
 * plane, a coaxial cylinder or another sphere, built as rational arcs with
 * knots where they cross the surfaces' knot lines; a closed circle that
 * meets no boundary takes a new vertex id from the caller's counter.
 * C-compatible header. */
#ifndef NUX_FFXSPH_H
#define NUX_FFXSPH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameter-space curve on the sphere of the arc from S to E, on face A
 * (sel 0) or B (1): a uv line pinned at the arc's knots for a latitude or
 * meridian (iso 1), else pulled back within tol; null on failure. */
NUXKERNEL_API NUX_SPLINE *nux_xff_pe_cirsph(const NUX_FFXD *S, const NUX_FFXD *E, int sel, double tol,
                                            NUX_SURFACE *sph, NUX_SPLINE *arc, int iso, int *status);

/* fA a sphere, fB a plane: circle pieces, or the whole circle when it
 * meets no boundary and lies inside both faces; lists cleared first. */
NUXKERNEL_API void nux_te_sph_pln(int *counter, NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB,
                                  int *status);
/* fA a sphere, fB a cylinder: 0 for a general intersection, else 1 with
 * the circle pieces (tangent circles with sides +-2 on the sphere); lists
 * cleared first. */
NUXKERNEL_API int nux_te_sph_cyl(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status);
/* fA a sphere centred on the axis of the cone fB and tangent to it along
 * a circle: 1 with the fitted pieces of that circle inside both faces
 * (ends without a listed point take new ids from the counter); any other
 * sphere-cone configuration 0. Pieces are added to the lists. */
NUXKERNEL_API int nux_te_sph_cne(int *counter, NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB,
                                 int *status);
/* Two spheres meeting in a circle: as the plane case; lists cleared
 * first. */
NUXKERNEL_API void nux_te_sph_sph(int *counter, NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB,
                                  int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FFXSPH_H */
