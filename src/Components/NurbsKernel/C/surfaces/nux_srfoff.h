/* Offsets of surfaces: exact offsets of planes, cylinders, cones, spheres
 * and tori by moving the control points of a copy, and the general offset
 * approximated adaptively or by least squares, with singular edges cut
 * back and re-extended. C-compatible header. */
#ifndef NUX_SRFOFF_H
#define NUX_SRFOFF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CP_LIST;

/* Smallest radius an offset cylinder or sphere keeps. */
#define NUX_OFF_MIN_RADIUS 1e-8
/* Fraction of the span next to a singular edge cut back before an
 * approximated offset. */
#define NUX_OFF_CUT_BACK 0.1

/* Exact offsets: a new surface, or null when S is not of the type (plane
 * types 1 and 21, cylinder 2, cone 3, sphere 4, torus 5) or the new radius
 * falls below its minimum. S is unchanged. */
NUXKERNEL_API NUX_SURFACE *nux_pln_off(NUX_SURFACE *S, double d, int *status);
NUXKERNEL_API NUX_SURFACE *nux_cyl_off(NUX_SURFACE *S, double d, int *status);
NUXKERNEL_API NUX_SURFACE *nux_cne_off(NUX_SURFACE *S, double d, int *status);
NUXKERNEL_API NUX_SURFACE *nux_sph_off(NUX_SURFACE *S, double d, int *status);
NUXKERNEL_API NUX_SURFACE *nux_tor_off(NUX_SURFACE *S, double d, int *status);
/* The exact offset of S by its analytic type; null (status untouched) for
 * other types. */
NUX_SURFACE *nux_srf_ana_off(NUX_SURFACE *S, double d, int *status);
/* The distinct knots of S in u (along_u nonzero) or v from the start to
 * the end of the domain into out (at most cap); their count. */
int nux_srf_dist_kn(const NUX_SURFACE *S, int along_u, double *out, int cap);
/* The distinct u (v) knots of S as a list of 1D points. */
NUXKERNEL_API struct NUX_CP_LIST *nux_cpts_u_kn(NUX_SURFACE *S);
NUXKERNEL_API struct NUX_CP_LIST *nux_cpts_v_kn(NUX_SURFACE *S);
/* Offset of S by d within tol: exact for analytic types, else the
 * least-squares fit (refinements 0) or the adaptive approximation with at
 * most that many refinement passes. status 0; 1 an analytic offset, 2 the
 * adaptive approximation, 3 the least-squares fit reported a failure. */
NUXKERNEL_API NUX_SURFACE *nux_srf_offset(NUX_SURFACE *S, double d, double tol, int refinements,
                                          int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFOFF_H */
