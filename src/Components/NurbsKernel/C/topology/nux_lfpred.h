/* Questions about trimmed loops, faces and shells: the orientation of a
 * loop in parameter space, neighbours through twins, points on the edges
 * of a loop or face, edges lacking a twin, the true end of a trimming
 * edge, and loops that are just the surface's own border. C-compatible
 * header. */
#ifndef NUX_LFPRED_H
#define NUX_LFPRED_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The trimming edge found by the point-on-edge tests and the parameter on
 * its curve. */
typedef struct nux_pt_on_te {
    NUX_TEDGE *te;
    double t;
} NUX_PT_ON_TE;

/* 0 counter-clockwise (outer), 1 clockwise (inner), -1 the ray test
 * failed, -2 null; with *err set (error 7760 reported): 1. */
NUXKERNEL_API int nux_q_bnd_type_x(NUX_BOUNDARY *bnd, int *err);
NUXKERNEL_API int nux_q_bnd_type(NUX_BOUNDARY *bnd);
/* Edges of the loop with a twin; *flag 1 when a twin lies in another loop. */
NUXKERNEL_API int nux_q_bnd_has_neigh(NUX_BOUNDARY *bnd, int *flag);
/* 0 not on an edge, 1 inside an edge, 2 at an end of one (within
 * NUX_tol_dist of its 3D curve, or its twin's). */
NUXKERNEL_API int nux_q_pt_on_e_of_b(const double *P, NUX_BOUNDARY *bnd, NUX_PT_ON_TE *res,
                                     int *err);
NUXKERNEL_API int nux_q_pt_on_e_of_f(const double *P, NUX_FACE *face, NUX_PT_ON_TE *res,
                                     int *err);
/* Edges with a 3D curve, no twin and not along a collapsed side; with stop
 * set, 1 at the first. */
NUXKERNEL_API int nux_n_face_null_twin(NUX_FACE *face, int stop);
NUXKERNEL_API int nux_n_sh_null_twin(NUX_SHELL *shell, int stop);
/* 1 when t lies at the edge's end in the direction of its loop. */
NUXKERNEL_API int nux_at_true_end(double t, NUX_TEDGE *te);
/* 1 when the loop is the surface's own border; the face form asks it of a
 * face whose only loop is its outer one. */
NUXKERNEL_API int nux_q_bnd_eq_srf(NUX_BOUNDARY *bnd, void *srf);
NUXKERNEL_API int nux_q_f_bnd_eq_srf(NUX_FACE *face);

#ifdef __cplusplus
}
#endif

#endif /* NUX_LFPRED_H */
