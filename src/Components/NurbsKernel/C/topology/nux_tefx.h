/* Intersection of a trimming edge with a face within a tolerance, and of
 * the edge with the face's boundary edges as curves. C-compatible header.
 *
 * The results are rings of NUX_TEFXDP points in ascending edge parameter,
 * each with a ring of NUX_TEFXD face records. Fields as used here:
 *   point: i0 working mark (0 in a result), P the point, z3 a second
 *     vector (zero), R (u, v) on the edge's own face then on its twin's,
 *     z6 the own face's unit normal at a singular crossing, a the 3D-curve
 *     parameter, b / c the own / twin pedge parameters, i1 0, tefxd0 the
 *     face records;
 *   face record: ob the face, uv its (u, v), w its unit normal at a
 *     singular crossing, ip0 the tangency with the own / twin face
 *     (nux_ff_tan), ip1 the side codes before / after the point, te the
 *     nearest boundary edge of the face (null when not near), x the signed
 *     boundary distance, d the parameter on that edge's 3D curve.
 * 1e11 in a double and 11111 in an int mean "not set".
 * Side codes: 1 / -1 in front of / behind the face (crossing), 2 / -2 the
 * same but tangential, 3 inside the face, 4 along the face's boundary,
 * 0 nothing (the edge ends, lies outside, or undecided). */
#ifndef NUX_TEFX_H
#define NUX_TEFX_H

#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NUX_TEFX_UNSET 1e11
#define NUX_TEFX_UNSET_I 11111

/* Every place where te comes within tol (at least NUX_tol_dist) of face F.
 * *ring null when nothing was found (free it with nux_db_tefxdpl). *flag
 * 0, 1 for a null edge or face, on a singular edge's path 91 (F has no
 * surface), 92 (the closest-point search or the activity test failed) or
 * 93 (the branch search failed). A nonzero *status (intersection,
 * refinement or boundary step) leaves the ring null. */
NUXKERNEL_API void nux_x_te_face_eps(NUX_TEDGE *te, NUX_FACE *F, double tol, NUX_TEFXDP **ring, int *flag,
                                     int *status);

/* Points where te meets the boundary edges of F within tol, sorted by edge
 * parameter (null when none). *flag 2 when an intersection, iteration or
 * evaluation failed (with *status set); the ring is then null. */
NUXKERNEL_API NUX_TEFXDP *nux_x_te_bnd_eps(NUX_TEDGE *te, NUX_FACE *F, double tol, NUX_TEFXDP **ring,
                                           int *flag, int *status);

/* The boundary step of the face intersection: boundary points snapped and
 * merged into the working ring *work. A nonzero *status returns at once; a
 * failed boundary intersection copies its flag into *mode and merges
 * nothing. */
NUXKERNEL_API void nux_tefx_bnd(NUX_TEDGE *te, int *status, NUX_TEFXDP **work, NUX_FACE *F, double tol,
                                int *mode);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TEFX_H */
