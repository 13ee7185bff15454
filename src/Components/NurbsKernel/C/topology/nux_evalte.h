/* Evaluation of a trimming edge at a parameter of its 3D curve through one
 * of its descriptions: 1 the 3D curve, 2 / 3 the own / twin pedge mapped
 * through its face's surface, 4 / 5 the 3D curve projected onto the own /
 * twin face's surface, 6 the intersection of the two faces' surfaces. A
 * negative definition matches the pedge parameter to the 3D parameter by
 * the curve's normal plane; 0 is the negated default (nux_def_tedge).
 * C-compatible header. */
#ifndef NUX_EVALTE_H
#define NUX_EVALTE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPOINT;

/* Point and nder derivatives (by the 3D curve's parameter, up to 3; 2 in
 * the projection modes of definitions 2 and 3 and in definition 6) into
 * the chain data (null: only the parameter-space outputs, nder 0). uvOwn,
 * uvTwin, peOwn, peTwin (each may be null) get the (u, v) and pedge
 * parameters on the own and the twin face. *status 3 for an unknown
 * definition, else the derivative conversion's status; *err 1 when the 3D
 * tangent vanishes where it is needed. The last evaluation's result:
 * negative on failure. */
NUXKERNEL_API int nux_eval_te(double t, int nder, NUX_TEDGE *te, int def, struct NUX_CPOINT *data,
                              double *uvOwn, double *uvTwin, double *peOwn, double *peTwin, int *status,
                              int *err);
/* The surface/surface point iteration from uv1 and uv2 (refined in place)
 * with the point P and direction T, over both whole domains: its result
 * (iterations, or 0 and below on failure). */
NUXKERNEL_API int nux_x_sspl_itr(NUX_SURFACE *S1, NUX_SURFACE *S2, double *uv1, double *uv2, const double *P,
                                 const double *T, double eps);

#ifdef __cplusplus
}
#endif

#endif /* NUX_EVALTE_H */
