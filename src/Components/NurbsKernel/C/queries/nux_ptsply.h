/* Whether a point lies on one bi-polynomial patch within a tolerance: a
 * slab-tree search for a start and a Newton foot-point iteration, or a
 * start taken from edges the caller already knows the point lies on.
 * C-compatible header. */
#ifndef NUX_PTSPLY_H
#define NUX_PTSPLY_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_pton.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result of a point-on-patch test: the constant-u edge (its u and the
 * edge's point-on-curve record, parameter v along it), the constant-v edge
 * (its v, parameter u along it), and the foot point on the patch with its
 * signed distance (positive on the side of Su x Sv). */
typedef struct nux_pt_on_srf_data {
    int u_edge;
    double u_val;
    NUX_PT_ON_BS_DATA u_rec;
    int v_edge;
    double v_val;
    NUX_PT_ON_BS_DATA v_rec;
    int srf_flag;
    double uv[2];
    double S[3];
    double dist;
} NUX_PT_ON_SRF_DATA;

/* 1 when P lies within x of the patch (rec->uv the foot), else 0; err the
 * status of building the patch's slab tree. rec may be null. */
NUXKERNEL_API int nux_pt_on_sply(const double *P, NUX_BIPLY *patch, double x, NUX_PT_ON_SRF_DATA *rec, int *err);
/* The same when P is known to lie on the patch edges whose records e0..e3
 * are given (0 v = vmin, 1 u = umax, 2 v = vmax, 3 u = umin; null where
 * not): the foot search starts from the edge parameters. */
NUXKERNEL_API int nux_pt_on_sply_ge(const double *P, NUX_BIPLY *patch, double x, const NUX_PT_ON_BS_DATA *e0,
                                    const NUX_PT_ON_BS_DATA *e1, const NUX_PT_ON_BS_DATA *e2,
                                    const NUX_PT_ON_BS_DATA *e3, NUX_PT_ON_SRF_DATA *rec, int *err);
/* Newton foot of P on the patch from and into uv: 1 converged, 2 on the
 * normal after the last step, 0 ended on the border or singular, -1 not
 * on the normal. S the patch point, dist the signed distance. */
NUXKERNEL_API int nux_sply_nrm_it(NUX_BIPLY *patch, const double *P, double *uv, double *S, double *dist);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PTSPLY_H */
