/* Compatible cubic families (one cubic per point list or per row of a point
 * array, all on one knot vector) and the local re-solve of a range of a
 * cubic's spans through new points. C-compatible header. */
#ifndef NUX_CMPCUB_H
#define NUX_CMPCUB_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/surfaces/nux_sparray.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPL_LIST;
struct NUX_CP_LIST;
struct NUX_CPOINT;

/* End conditions a (start) and b (end): -2 given derivative, 0 circle
 * tangent, 1 tangent of the cubic through four end points, 3 free; a = 2
 * makes every cubic periodic. Start and end tangent chains hold one vector
 * per list or row (null chain or null vector: none given); a given vector
 * is used as a derivative at its end.
 *
 * Fits every point list within the absolute tolerance e (at least
 * NUX_tol_dist); the cubics share
 * their knots, on [0, mean interpolant length]. A ring of cubics, one per
 * list, or null with *err set (the interpolation's or the solver's code,
 * 1 for unusable input). */
NUXKERNEL_API NUX_SPLINE *nux_bs_cmp_cub_fit_pts(struct NUX_CPL_LIST *lists, double e,
                                                 struct NUX_CPOINT *S, struct NUX_CPOINT *E,
                                                 int a, int b, int *err);
/* Interpolates the rows of the array with averaged knots, refining where a
 * cubic leaves its row's interpolant by x times the parameter step (no
 * refinement for x <= 0; a step's tolerance is at least NUX_tol_dist).
 * With cross tangent chains (one vector per column,
 * null vectors computed from the columns), an extra row is fitted at that
 * side and handed out through *outS / *outE (a ring of one; deleted when
 * the address is null). A ring of row cubics, or null with *err set. */
NUXKERNEL_API NUX_SPLINE *nux_bs_cmp_cub_rintp(NUX_SP_ARRAY *A, double x, struct NUX_CPOINT *S,
                                               struct NUX_CPOINT *E, int a, int b,
                                               struct NUX_CPOINT *Cs, struct NUX_CPOINT *Ce,
                                               NUX_SPLINE **outS, NUX_SPLINE **outE, int *err);
/* Re-solves the control points so that the cubic interpolates the points
 * at its knots i0 .. i1 (clamped to 1 .. n - 1, counted from node0), the
 * control points outside kept; with new_kn set those knots are first
 * re-spaced by chord length through the points. *err 1 when the system
 * was singular or the points are too few. */
NUXKERNEL_API void nux_bs_cub_mod_seg(NUX_SPLINE *bs, int i0, int i1, int new_kn,
                                      struct NUX_CP_LIST *pts, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CMPCUB_H */
