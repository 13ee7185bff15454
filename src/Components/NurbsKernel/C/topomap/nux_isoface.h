/* Iso-parametric curves of trimmed faces: the surface's lines u = const
 * and v = const cut to the face's active region (display lines and probes
 * of faces). C-compatible header. */
#ifndef NUX_ISOFACE_H
#define NUX_ISOFACE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct nux_boundary;

/* The pieces of the iso curve u = x (v = x) of srf inside the face whose
 * boundary ring starts at bnd, one spline per piece in the surface's v (u)
 * parameter; pieces shorter than the knot tolerance are skipped. Null when
 * none; *err gets the crossing query's error (a null bnd: the whole line). */
NUXKERNEL_API struct NUX_CURVE *nux_crv_uface(double x, void *srf, struct nux_boundary *bnd, int *err);
NUXKERNEL_API struct NUX_CURVE *nux_crv_vface(double x, void *srf, struct nux_boundary *bnd, int *err);
/* The stretches of the iso curve u = t (dir 0) or v = t (dir non-zero)
 * that lie inside the face or run along its boundary, joined into one
 * curve (each later stretch continues the parameter of the one before);
 * null when none or on a crossing error (*err). */
NUXKERNEL_API struct NUX_CURVE *nux_crv_u_v_face_all(double t, void *srf, struct nux_boundary *bnd, int dir,
                                                     int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ISOFACE_H */
