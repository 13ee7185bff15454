/* Twin overlap of trimming edges: two trimming edges of touching faces
 * that run along each other over a stretch are cut at the stretch's ends
 * and the overlapping pieces made twins sharing one 3D curve; also the
 * division data of a point on a trimming edge and the cut of a trimming
 * edge at such a point. C-compatible header. */
#ifndef NUX_TOVL_H
#define NUX_TOVL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where to cut a trimming edge: the pedge parameter tp and 3D-curve
 * parameter te_t of the cut, the (u, v) point with the pedge's unit
 * tangents before and after it, the 3D point with the 3D curve's unit
 * tangents before and after it. err is the outcome. */
typedef struct nux_te_split_rec {
    NUX_TEDGE *te;
    double tp;
    double te_t;
    double uv[2];
    double duv_in[2];
    double duv_out[2];
    double P[3];
    double T_in[3];
    double T_out[3];
    int err;
} NUX_TE_SPLIT_REC;

/* The data of the point of te nearest P (near te's 3D parameter t): its
 * pedge parameter, the point, the tangent (negated when sign is -1), and
 * their pullback into the face's (u, v). 1 when P lies on te within the
 * tolerances (max of tol and the edge's own) and the data were made; 0
 * otherwise. *err cleared. */
NUXKERNEL_API int nux_te_set_div_data(NUX_TEDGE *te, double t, int sign, double tol, const double *P,
                                      const double *T, double *tp, double *P_out, double *T_out, double *uv,
                                      double *duv, int *err);
/* Cuts rec->te at the point: both curves are first made to pass through
 * it with the given tangents, the pedge piece before tp stays with te and
 * a new trimming edge after te takes the rest. rec->err 0 done; 1 with te
 * unchanged on any failure. Returns rec->err (1 for a null rec). */
NUXKERNEL_API int nux_te_split_lr(NUX_TE_SPLIT_REC *rec);
/* Cuts the trimming edges A and B (each with its own 3D curve) where one
 * runs along the other within tol and makes the overlapping pieces twins;
 * the number of pairs made, 0 when they do not overlap or on failure
 * (*err set). */
NUXKERNEL_API int nux_te_twin_overlap(NUX_TEDGE *A, NUX_TEDGE *B, double tol, int *err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TOVL_H */
