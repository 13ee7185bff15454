/* How an intersection curve of two faces starts or ends where a trimming
 * edge of one meets the other face F: the turning of a boundary at a
 * vertex, the direction of a vector against a trimming edge, and the
 * decisions for a face F crossing the edge's face or tangent to it there.
 * C-compatible header.
 *
 * At the point, p is the trimming edge arriving and q the one leaving (the
 * same edge for a point inside one edge), each with its point record of
 * the face-intersection collection (faceops/nux_tefxd.h: a the 3D-edge
 * parameter, R (u, v) on the edge's face then on its twin's, first datum
 * on F with its run codes ip1 and its boundary edge te / d of F). */
#ifndef NUX_EWRTF_H
#define NUX_EWRTF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An intersection curve ending (E) or starting (S) at the point: flag 1
 * when there is one, on 1 when it runs along the trimming edge, side +1,
 * -1 (take the face orientation reversed) or 0. */
typedef struct nux_ewf_res {
    int flag, on, side;
} NUX_EWF_RES;

/* Tangent cases, up to two curves: side +1 / -1 the sign of the
 * intersection direction (0 no curve), on along the edge, mark as side
 * above. */
typedef struct nux_ewf_tan_res {
    int side0, on0, mark0;
    int side1, on1, mark1;
} NUX_EWF_TAN_RES;

/* Turning from curve P at a (arriving; rev1 runs it backwards) into Q at b
 * (leaving; rev2) about N (null (0, 0, 1)): 0 straight on, 1 left, -1
 * right, 2 a cusp whose curvatures cancel, 4 undecided; 99 with *status 1
 * / 2 (tangent of P / Q failed), 3 / 4 (a 3D tangent off the plane normal
 * to N). T1 / T2 (may be null) get the oriented unit tangents. */
NUXKERNEL_API int nux_turn_at_V(const double *N, int rev1, double a, void *P, int rev2, double b, void *Q,
                                double *T1, double *T2, int *status);
/* +1 when D runs with te (oriented in its face) at 3D parameter t, -1
 * otherwise; 0 with error 6858 when te has no face or no 3D edge. */
NUXKERNEL_API int nux_e_on_e_dir(const double *D, double t, NUX_TEDGE *te, int *status);

/* F crosses the edge's face C: 0, or 1 after an error (6866) or a failed
 * step. E and S are cleared first. */
NUXKERNEL_API int nux_e_wrt_f(int flag, NUX_TEDGE *p, NUX_TEFXDP *pp, NUX_TEDGE *q, NUX_TEFXDP *qp,
                              const double *N_C, const double *N_F, NUX_EWF_RES *E, NUX_EWF_RES *S, int *status);
/* F tangent to C with one intersection direction X; b and c the side
 * classes (+-2) of the two faces; dataC / dataF second-order triangles
 * (see nux_f_betw_fe_ft_tan). Errors 6869. */
NUXKERNEL_API int nux_e_wrt_f_tan1(int flag, NUX_TEDGE *p, NUX_TEFXDP *pp, NUX_TEDGE *q, NUX_TEFXDP *qp,
                                   const double *X, int b, int c, const double *N_C, const double *N_F,
                                   NUX_SNODE *dataC, NUX_SNODE *dataF, NUX_EWF_TAN_RES *E, NUX_EWF_TAN_RES *S,
                                   int *status);
/* F tangent to C with two intersection directions X1, X2. Errors 6870. */
NUXKERNEL_API int nux_e_wrt_f_tan2(int flag, NUX_TEDGE *p, NUX_TEFXDP *pp, NUX_TEDGE *q, NUX_TEFXDP *qp,
                                   const double *X1, const double *X2, const double *N_C, const double *N_F,
                                   NUX_SNODE *dataC, NUX_SNODE *dataF, NUX_EWF_TAN_RES *E, NUX_EWF_TAN_RES *S,
                                   int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_EWRTF_H */
