/* Changes of representation of one bispan: the bispan at a surface's cursor
 * as a bi-Bezier patch, and a bi-Bezier patch in power (monomial) form and
 * back. The rational storage conversions of whole surfaces (nux_srf_to_rat,
 * nux_srf_to_hom, nux_srf_to_real) live with the surface class in
 * nux_srfclass.h. C-compatible header. */
#ifndef NUX_SRFBEZ_H
#define NUX_SRFBEZ_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bispan that starts at srf->node as a bi-Bezier patch with the
 * bispan's domain: filled into patch when given (its degrees and point size
 * must be srf's), otherwise a new surface. err: 0 done, or an empty bispan
 * (null then); 1 dimension below 1; 2 the procedural definition could not be
 * carried over (null). Null, err untouched, for a null surface. A surface
 * stored homogeneously gives a homogeneous patch. */
NUXKERNEL_API NUX_SURFACE *nux_srf_sp_to_Bez(NUX_SURFACE *srf, NUX_SURFACE *patch, int *err);
/* nux_srf_sp_to_Bez, then the patch in power form. */
NUXKERNEL_API NUX_SURFACE *nux_srf_sp_to_pow(NUX_SURFACE *srf, NUX_SURFACE *patch, int *err);
/* In place: coefficient (i, j) of s^i t^j over the patch's local [0, 1]^2;
 * stype POWER01 from BEZIER01, else POWER; rational data become
 * homogeneous. Returns the patch (null for null). */
NUXKERNEL_API NUX_SURFACE *nux_srf_Bez_to_pow(NUX_SURFACE *patch);
/* The inverse, in place; stype becomes BEZIER, the storage form of
 * rational data is kept. */
NUXKERNEL_API void nux_srf_pow_to_Bez(NUX_SURFACE *patch);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFBEZ_H */
