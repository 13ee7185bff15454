/* Procedural interface: surfaces made compatible across a direction, and
 * sameness of surfaces and face rings within the distance tolerance. */
#ifndef NUX_NUXISAME_H
#define NUX_NUXISAME_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when a and b can be joined along u: equal v degree, v span count, v
 * rational flag and v knots (knot tolerance); else 0. */
NUXKERNEL_API int NUXI_isCompatibleInU(NUX_SURFACE *a, NUX_SURFACE *b);
/* The transpose of NUXI_isCompatibleInU. */
NUXKERNEL_API int NUXI_isCompatibleInV(NUX_SURFACE *a, NUX_SURFACE *b);
/* Raises the u (v) degree count times, clamping the ends first; *srf is
 * replaced by each new surface. 0; -1 a step failed (*srf holds the last
 * surface made). */
NUXKERNEL_API int NUXI_raiseDegreeInU(NUX_SURFACE **srf, int count);
NUXKERNEL_API int NUXI_raiseDegreeInV(NUX_SURFACE **srf, int count);
/* Equal u (v) degree, rational flag, domain and knot vector for both. 0;
 * -1 the forms differ, -2 a degree could not be raised. */
NUXKERNEL_API int NUXI_makeCompatibleInU(NUX_SURFACE **a, NUX_SURFACE **b);
NUXKERNEL_API int NUXI_makeCompatibleInV(NUX_SURFACE **a, NUX_SURFACE **b);
/* 1 when a and b are one object, or two surfaces or two face rings equal
 * field by field within the distance tolerance; else 0. */
NUXKERNEL_API int NUXI_areSurfacesTheSame(void *a, void *b);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXISAME_H */
