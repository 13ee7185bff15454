/* Parameter correspondence of trimming edges (3D-edge parameter or point
 * to pedge parameters) and the spline and surface-domain utilities of the
 * mapping operations. No function here calls the error hook. C-compatible
 * header. */
#ifndef NUX_RMAPARAM_H
#define NUX_RMAPARAM_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Parameter correspondence on trimming edges ---- */
/* 3D-edge parameter t to the parameter of the edge's own pedge (*own);
 * the twin's is the same call on the twin. A singular edge (no 3D curve)
 * maps t to t. 0, or -1 with *own unwritten. */
NUXKERNEL_API int rma_pedge_t_at_edge_t(void *te, double t, double *own);
/* 3D point to the 3D-edge parameter and the pedge parameters of the edge
 * and of its twin (each may be null); 0 or -1. */
NUXKERNEL_API int rma_tedge_t_at_P3D(void *te, const double *P, double *t, double *own,
                                     double *twin);
/* Length of a spline's control polygon over its first dim coordinates. */
NUXKERNEL_API double rma_length_polygon(NUX_SPLINE *bs);
/* Reparameterise by polygon length, equalise speed at C0 joints, remove
 * knots within tol (each when its flag is set); the form is invalidated and
 * the flags recomputed. */
NUXKERNEL_API void rma_improve_bs(NUX_SPLINE *bs, int reparam, int speed, int remove, double tol);
/* Widens the box [u_lo, u_hi] x [v_lo, v_hi] (in/out) inside the domain to a
 * margin ending on or near knot lines; 0, or -1 when the clamped box is
 * thinner than the knot tolerance. */
NUXKERNEL_API int rma_shrink_srf_domain(NUX_SURFACE *srf, double *u_lo, double *u_hi, double *v_lo,
                                        double *v_hi);

#ifdef __cplusplus
}
#endif

#endif /* NUX_RMAPARAM_H */
