/* Navigation through trimmed topology and the small questions asked before
 * work on an edge or a face: the next and previous trimming edge with a 3D
 * curve, singular and natural trimming edges, the n-th face of a shell, the
 * 3D gap tolerance of a face's loops and the knots enclosing a parameter.
 * Nothing here allocates, frees or reports through the error hook.
 * Sides of the parameter rectangle: 0 bottom (v = vmin), 1 right
 * (u = umax), 2 top (v = vmax), 3 left (u = umin). C-compatible header. */
#ifndef NUX_TOPNAV_H
#define NUX_TOPNAV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The face's surface; null for null. */
NUXKERNEL_API void *nux_srf_of_face(NUX_FACE *face);
/* The next (previous) trimming edge in the face's forward sense (prev when
 * flipnorm is 1) that has a 3D curve; te itself after a full turn; null for
 * null, a faceless edge or a broken ring. te must belong to a boundary. */
NUXKERNEL_API NUX_TEDGE *nux_te_next_true(NUX_TEDGE *te);
NUXKERNEL_API NUX_TEDGE *nux_te_prev_true(NUX_TEDGE *te);
/* A trimming edge without 3D curve or twin whose pedge is one straight
 * span along a collapsed side: 1 bottom, 2 right, 3 top, 4 left, else 0.
 * flag nonzero also asks that the segment's parameter be its own running
 * coordinate. P (may be null) gets the singular point. */
NUXKERNEL_API int nux_q_te_sing(NUX_TEDGE *te, int flag, double *P);
/* The side (0 to 3) that every control point of the pedge lies on, or -1. */
NUXKERNEL_API int nux_te_on_srf_e(NUX_TEDGE *te);
/* The side (0 to 3) the trimming edge runs along entirely, else -1. */
NUXKERNEL_API int nux_q_te_nat(NUX_TEDGE *te);
/* The n-th face (from 1) of the shell's ring; null past its end or for n
 * below 1. */
NUXKERNEL_API NUX_FACE *nux_face_no_sh(int n, NUX_SHELL *shell);
/* tol raised to twice every 3D gap between consecutive trimming edges of
 * the face's loops (closing gaps included) that exceeds it. */
NUXKERNEL_API double nux_face_calc_tolerance(NUX_FACE *face, double tol);
/* The greatest knot in u (dir 0) or v not above x, x when below every knot;
 * the least knot not below x, x when above every knot. */
NUXKERNEL_API double nux_adjust_trim_srf_knot_down(NUX_SURFACE *srf, double x, int dir);
NUXKERNEL_API double nux_adjust_trim_srf_knot_up(NUX_SURFACE *srf, double x, int dir);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TOPNAV_H */
