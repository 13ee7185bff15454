/* Activity of parameter points in trimmed faces: parity of upward rays
 * against one loop and against all loops of a face, a point well inside a
 * face, and the side of the nearest trimming edge for a face point in
 * model space; nearest points of faces and shells.
 *
 * Results of the activity tests: 1 active (inside the outer loop and
 * outside every hole), 0 not, negative on a boundary. The doubt flag is
 * only ever set (to 1) when a ray test was unsure. C-compatible header. */
#ifndef NUX_PTFACE_H
#define NUX_PTFACE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Against the loop of te0 (outer 1 for the outer loop, 0 for a hole). */
NUXKERNEL_API int nux_q_uv_bnd(double u, double v, NUX_TEDGE *te0, int outer, int *doubt);
/* Against every loop from bnd (the outer one first); 1 for a null bnd. */
NUXKERNEL_API int nux_bnd_active(double u, double v, NUX_BOUNDARY *bnd, int *doubt);
/* Against the face's loops; 0 for a null face. */
NUXKERNEL_API int nux_q_f_uv_act(NUX_FACE *face, double u, double v, int *doubt);
/* 1 and a point well inside the face in (u, v): on the first line of
 * constant u (then v) in dyadic order whose longest active stretch has a
 * squared length of at least min2; 0 (u, v unchanged) when none. */
NUXKERNEL_API int nux_uv_f_act(NUX_FACE *face, double *u, double *v, double min2, int *doubt);

/* Side of the face point at uv against its nearest trimming edge: code 1
 * inside within tol, 2 inside beyond it, -1 / -2 outside, 3 / -3 active /
 * inactive with no edge near, 4 on a loop with no edge near, -4 the
 * surface cannot be evaluated. side: the signed distance, or -1 / 1 beyond
 * tol. Q, te, e_t, pe_t: the nearest edge's point and parameters. flag 2
 * when an edge's candidate failed, 3 a ray test in doubt, 1 on a loop. */
NUXKERNEL_API void nux_act_pt_face(NUX_FACE *face, const double *uv, double tol, int *code, double *Q,
                                   NUX_TEDGE **te, double *e_t, double *pe_t, double *side, int *flag);
/* 1 with the (u, v) of the face point nearest P (the surface foot when
 * active or on a loop, else the nearest point of the face's 3D edges
 * placed on the face); 0 when none. */
NUXKERNEL_API int nux_cls_pt_face(NUX_FACE *face, const double *P, double *uv);
/* The face of the shell nearest P (*face: a start guess or null in, the
 * face found out) with its (u, v), the point Q and its distance; 1 found,
 * 0 not (dist -1). */
NUXKERNEL_API int nux_cls_pt_sh(NUX_SHELL *shell, const double *P, NUX_FACE **face, double *uv,
                                double *Q, double *dist);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTFACE_H */
