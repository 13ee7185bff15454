/* Whether another shell's face passes between the two faces that meet
 * along a trimming edge: C owns the edge, T is the face across it (its
 * twin's). First by the sides on which the sheets leave the edge, then, for
 * sheets leaving tangentially, by their normal curvatures across the edge.
 * Pure tests. C-compatible header.
 *
 * t is the unit edge tangent at the point, normals are unit and oriented
 * with their faces' flipnorm, uv arrays are (u, v) on each face's surface.
 * All three answer 1 when T is null. A flag turns a curvature tie into 1.
 * Errors (code 904) go through the hook with *status and answer 0:
 * location 1 T cannot be evaluated, 2 a curvature failed, 3 a face in a
 * curvature comparison sits at a pole of its surface (plain test only;
 * for the tangent variant 3 is a failed parameter direction). */
#ifndef NUX_FBETW_H
#define NUX_FBETW_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

NUXKERNEL_API int nux_f_betw_fe_ft(int flag, const double *t, const double *N_F, const double *N_C, NUX_FACE *F,
                                   NUX_FACE *C, NUX_FACE *T, const double *uvF, const double *uvC,
                                   const double *uvT, int *status);
/* The other sheet is an overlap region with orientation vector V, faces A
 * and B bordering it. */
NUXKERNEL_API int nux_f_betw_fe_ft_ovl(int flag, const double *t, const double *V, NUX_FACE *A, NUX_FACE *B,
                                       NUX_FACE *T, const double *uvA, const double *uvB, const double *uvT,
                                       int *status);
/* Faces A and B tangent along the edge with reference normals V and W;
 * dataA / dataB are second-order triangles of their surfaces at the point
 * (nux_set_sp2 filled by nux_eval_face_2n): the curvature along a parameter
 * direction needs the second partials. */
NUXKERNEL_API int nux_f_betw_fe_ft_tan(int flag, const double *t, const double *V, const double *W, NUX_FACE *A,
                                       NUX_FACE *B, NUX_FACE *T, NUX_SNODE *dataA, NUX_SNODE *dataB,
                                       const double *uvT, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FBETW_H */
