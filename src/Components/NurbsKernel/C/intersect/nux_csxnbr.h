/* Neighbourhood of a bispan on a surface's node grid: the bispan across an
 * edge (zero-length spans stepped over, seams of closed surfaces wrapped),
 * corner, edge and edge-point parameters, where a parameter pair lies on a
 * bispan, every bispan that holds it, and the pole edges it lies on.
 * Corners 0..3 are (u_lo, v_lo), (u_hi, v_lo), (u_hi, v_hi), (u_lo, v_hi);
 * edges 0..3 the v_lo row, u_hi column, v_hi row, u_lo column.
 * C-compatible header. */
#ifndef NUX_CSXNBR_H
#define NUX_CSXNBR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 with the bispan across edge and that edge seen from it, else 0 (*oedge
 * -1). */
NUXKERNEL_API int nux_get_neighbor_snode(NUX_SURFACE *srf, NUX_SNODE *node, int edge, NUX_SNODE **out,
                                         int *oedge);
NUXKERNEL_API void nux_get_uv_from_t(const NUX_SNODE *node, int edge, double t, double *uv);
NUXKERNEL_API void nux_get_e_uvmid(const NUX_SNODE *node, int edge, double *u, double *v);
NUXKERNEL_API void nux_get_corner_uv(const NUX_SNODE *node, int corner, double *u, double *v);
/* Corner (edge -1), edge (corner -1) or inside (both -1), at NUX_tol_mach10. */
NUXKERNEL_API void nux_set_uv_corner_edge(const NUX_SNODE *node, double u, double v, int *corner, int *edge);
/* The bispans holding (u[0], v[0]) of nodes[0], with the point's parameters
 * in each; the count 1..4. */
NUXKERNEL_API int nux_equiv_uv_nodes(NUX_SURFACE *srf, NUX_SNODE **nodes, double *u, double *v);
/* 1 when (u, v) lies on a pole edge; flags[0..3] mark the domain edges
 * (a wrapped seam marks both of its edges). 0 at once, flags untouched,
 * for a surface without poles. */
NUXKERNEL_API int nux_q_srf_singular_pt(NUX_SURFACE *srf, double u, double v, int *flags);
/* The same for a surface object or the surface of a face; 0 for other
 * objects. flags: four ints, or null. */
NUXKERNEL_API int nux_q_ob_singular_pt(void *obj, double u, double v, int *flags);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSXNBR_H */
