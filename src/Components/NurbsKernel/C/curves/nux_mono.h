/* Monotone parameter-space edges for tessellation: monotonicity and
 * direction tests of control-point runs, extrema and turning points inside
 * spans, refinement of runs of spans by midpoint knots, snapping of nearly
 * axis-parallel end legs, closing the gap between consecutive edges, and
 * the monotone-polygon test through a full-multiplicity knot.
 * Direction codes: 1 increasing, -1 decreasing, 2 flat, 0 not monotone.
 * C-compatible header. */
#ifndef NUX_MONO_H
#define NUX_MONO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_tedge;

NUXKERNEL_API int nux_tes_cp_mono_check(const NUX_CNODE *N, int coord, int k, double tol);
NUXKERNEL_API int nux_tes_cp_mono_dir(const NUX_CNODE *N, int coord, int k, int from_end,
                                      double tol);
/* Knot-domain parameter of the coordinate's extremum on the quadratic span
 * starting at N (not clamped to the span). */
NUXKERNEL_API double nux_tes_quad_extremum(const NUX_CNODE *N, int coord, int rat, int root_flag);
/* Smallest first turning fraction of the non-monotone coordinates of a
 * Bezier span on [0, 1], inside (10 knot tol, 1 - 10 knot tol); -1 none. */
NUXKERNEL_API double nux_tes_bs_turn_param(NUX_SPLINE *bez, int u_mono, int v_mono);
/* Midpoint knots over the run F..E until its spans are monotone; at most
 * 32 calls per counter; failures through the error hook and status. */
NUXKERNEL_API void nux_tes_bs_make_mono(NUX_CNODE *F, NUX_CNODE *E, NUX_SPLINE *bs, double tol,
                                        int *counter, int *status);
NUXKERNEL_API void nux_tes_bs_snap_end_legs(NUX_SPLINE *bs);
NUXKERNEL_API void nux_tes_pe_snap_joint_legs(NUX_SPLINE *bs);
/* Closes the gap from e1's end to e2's start on the face's surface: 0 none,
 * 1, 2, 3 below NUX_tol_mach10, NUX_tol_knot, NUX_tol_dist, 10 larger, 20 a
 * degenerate edge was added along a collapsed side; -1 a missing curve.
 * The class reported is the larger of the two coordinates'. */
NUXKERNEL_API int nux_tes_pe_close_gap(struct nux_tedge *e1, struct nux_tedge *e2,
                                       NUX_SURFACE *srf);
/* 1 when the control polygon stays monotone through the node's knot or the
 * test does not apply, else 0. */
NUXKERNEL_API int nux_mono_poly_multi_internal_knot(NUX_SPLINE *bs, NUX_CNODE *node);

#ifdef __cplusplus
}
#endif

#endif /* NUX_MONO_H */
