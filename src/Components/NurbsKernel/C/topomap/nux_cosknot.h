/* Points where the knot lines of each of two surfaces cross the other
 * surface inside both faces of a face pair. C-compatible header. */
#ifndef NUX_COSKNOT_H
#define NUX_COSKNOT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The iso curves at every distinct u and v knot of A crossed with B, then
 * those of B with A; each crossing inside the face of the surface crossed
 * (ffh's fA for A, fB for B; no face: everywhere) is kept once, its point
 * in pts (3 doubles a slot), its (u, v) on A in uvA and on B in uvB (2 a
 * slot), at most cap slots. The number of points; 0 with *status set when
 * a search failed, or with *status 2 when more than cap points were found
 * (the first cap are written). */
NUXKERNEL_API int nux_x_ss_knot_crvs(NUX_SURFACE *srfA, NUX_SURFACE *srfB, double *pts, double *uvA, double *uvB,
                                     int cap, NUX_XFF_HEADER *ffh, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_COSKNOT_H */
