/* One piece of a face-face intersection curve fitted as a 3D curve and its
 * images on both surfaces at once, from true intersection points refined
 * between the piece's known ends. C-compatible header. */
#ifndef NUX_RMAXFF_H
#define NUX_RMAXFF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* The piece from P0 (3D unit tangent T0, (u, v) and (du, dv) on A and B)
 * to P1; boxA and boxB (umin, vmin, umax, vmax) bound the parameter-space
 * control points; tol is raised to 50 NUX_tol_dist. c3, cA, cB get one
 * curve each (the caller's), dev3, devA, devB the deviations reached. 0
 * within tol; 1 some part out of tol; 2 no middle point found: straight
 * lines between the ends. */
NUXKERNEL_API int rma_xff_fit_piece(const double *P0, const double *T0, const double *P1, const double *T1,
                                    const double *uvA0, const double *duvA0, const double *uvA1,
                                    const double *duvA1, const double *uvB0, const double *duvB0,
                                    const double *uvB1, const double *duvB1, NUX_SURFACE *srfA,
                                    NUX_SURFACE *srfB, const double *boxA, const double *boxB, double tol,
                                    struct NUX_CURVE **c3, struct NUX_CURVE **cA, struct NUX_CURVE **cB,
                                    double *dev3, double *devA, double *devB);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RMAXFF_H */
