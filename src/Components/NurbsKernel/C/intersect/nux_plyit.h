/* Newton polish of a candidate intersection of two polynomial pieces
 * inside parameter boxes: the closest pair of points (transversal
 * crossings) and the touching pair with parallel tangents.
 * C-compatible header. */
#ifndef NUX_PLYIT_H
#define NUX_PLYIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_ply.h"

#ifdef __cplusplus
extern "C" {
#endif

/* From (y0, x0) with at most nmax steps, parameters kept in their bounds;
 * *y, *x the last parameters. 1 when the last points lie within
 * NUX_tol_dist, else 0 (always 0 after a singular step). */
NUXKERNEL_API int nux_x_ply_it(NUX_PLY *Y, NUX_PLY *X, int nmax, double ylo, double yhi,
                               double xlo, double xhi, double y0, double x0, double *y, double *x);
/* The same for a touching point (separation normal to X, tangents
 * parallel). */
NUXKERNEL_API int nux_ext_ply_it(NUX_PLY *Y, NUX_PLY *X, int nmax, double ylo, double yhi,
                                 double xlo, double xhi, double y0, double x0, double *y,
                                 double *x);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PLYIT_H */
