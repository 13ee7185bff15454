/* Ready-made closed shells bounding a ball: two congruent faces over one
 * rational net (nux_sh_sph), or eight octant faces on surfaces of
 * revolution whose poles lie outside every face (nux_sh_sph_wop).
 * C-compatible header. */
#ifndef NUX_SHSPH_H
#define NUX_SHSPH_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sphere of two faces about centre (null: the origin). Radius 0 means
 * sqrt(2); a negative radius gives the inverted sphere (faces flipnorm 1,
 * outer -1). Every twin pair has gcon 2 and mono 1. */
NUXKERNEL_API NUX_SHELL *nux_sh_sph(const double *centre, double radius);

/* Sphere of eight octant faces (four about the upper half, four about the
 * lower) meeting four at each of the six axis points. Radius 0 means
 * sqrt(2), a negative radius flips the normals. tol is the wanted accuracy
 * of the curved parameter-space edges (2 to 16 conic pieces each); the
 * bound reached is their pe_tol. Null with *status set when the surface of
 * revolution, its power form or a point mapping fails. */
NUXKERNEL_API NUX_SHELL *nux_sh_sph_wop(const double *centre, double radius, double tol, int *status);

#ifdef __cplusplus
}
#endif

#endif
