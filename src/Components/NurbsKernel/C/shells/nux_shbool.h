/* Shell booleans: the union of the parts of each shell outside the other,
 * and the intersection and difference as that union of shells whose
 * normals were reversed; and the small shell and part constructors.
 * C-compatible header.
 *
 * The operands are consumed: after success both are empty shells for the
 * caller to delete. Null with *err unchanged when an operand is null, the
 * boxes are apart or no face is cut (the operands keep their faces; edges
 * may be split at points that became vertices; reversed normals are put
 * back); faces that coincide along an edge's stretch yet give no curve
 * are a failure instead (location 3). Null with error 6189 (the failing
 * stage as location) on failure,
 * *err 1 when a stop request caused it; the operands then stay valid
 * shells that can be deleted. */
#ifndef NUX_SHBOOL_H
#define NUX_SHBOOL_H

#include "NurbsKernel/C/topology/nux_topo.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

NUXKERNEL_API NUX_SHELL* nux_sh_union_t(NUX_SHELL* a, NUX_SHELL* b, int shrink, double tol, int* err);
NUXKERNEL_API NUX_SHELL* nux_sh_intsect_t(NUX_SHELL* a, NUX_SHELL* b, int shrink, double tol, int* err);
NUXKERNEL_API NUX_SHELL* nux_sh_diff_t(NUX_SHELL* a, NUX_SHELL* b, int shrink, double tol, int* err);
/* The same with the trimmed faces' surfaces cut down to their outer loops. */
NUXKERNEL_API NUX_SHELL* nux_sh_union(NUX_SHELL* a, NUX_SHELL* b, double tol, int* err);
NUXKERNEL_API NUX_SHELL* nux_sh_intsect(NUX_SHELL* a, NUX_SHELL* b, double tol, int* err);
NUXKERNEL_API NUX_SHELL* nux_sh_diff(NUX_SHELL* a, NUX_SHELL* b, double tol, int* err);

/* A new part holding the shell (with the shells of its ring); null for
 * null. */
NUXKERNEL_API NUX_PART* nux_part_sh(NUX_SHELL* shell);
/* A new shell whose face ring is the face, oriented; null for null. */
NUXKERNEL_API NUX_SHELL* nux_sh_face(NUX_FACE* face);
/* A shell of one face covering the whole surface (taken over); null for
 * null. */
NUXKERNEL_API NUX_SHELL* nux_sh_srf(NUX_SURFACE* srf);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SHBOOL_H */
