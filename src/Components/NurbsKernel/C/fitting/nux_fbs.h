/* Adaptive fit of one non-rational B-spline of a chosen degree to the
 * image of a parameter-space curve on a surface, or to a 3D curve, within
 * a distance tolerance. C-compatible header. */
#ifndef NUX_FBS_H
#define NUX_FBS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* srf null: curve is 3D and fitted itself; else curve is the (u, v)
 * spline whose image on srf is fitted. The piece [t_start, t_end] is cut
 * where the image has corners; each piece is fitted with its end points
 * and end tangents held. *out receives the new spline.
 * 0 every piece within tol; 1 some piece above tol (best fit returned);
 * 2 nothing or not all of the curve fitted (what was fitted returned);
 * -1 bad arguments or a failed piece (nothing returned). */
NUXKERNEL_API int nux_fit_bs_to_bs_on_srf(NUX_SURFACE *srf, NUX_SPLINE *curve, double t_start,
                                          double t_end, double tol, int degree, NUX_SPLINE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FBS_H */
