/* Surface-node access: nodes of a surface's grid by their indexes and the
 * indexes of a node, corner and edge nodes, the next node that starts a
 * non-empty span, and node counts of span ranges. C-compatible header. */
#ifndef NUX_SNODE_H
#define NUX_SNODE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Node (i, j) counted from node0 = (0, 0); null outside the grid. */
NUXKERNEL_API NUX_SNODE *nux_snd_ij(const NUX_SURFACE *srf, int i, int j);
NUXKERNEL_API void nux_ij_snd(const NUX_SURFACE *srf, const NUX_SNODE *node, int *i, int *j);
NUXKERNEL_API NUX_SNODE *nux_snd_ur(const NUX_SURFACE *srf);
/* Position codes: 0 first node of the grid, 1 domain start, 2 domain end,
 * 3 last node of the grid. */
NUXKERNEL_API NUX_SNODE *nux_snd_srf(const NUX_SURFACE *srf, int a, int b);
/* dir nonzero: along u, 0: along v. */
NUXKERNEL_API NUX_SNODE *nux_srf_next_node(const NUX_SURFACE *srf, const NUX_SNODE *node, int dir);
NUXKERNEL_API int nux_n_snd_in_spu(const NUX_SNODE *node, int k, int base);
NUXKERNEL_API int nux_n_snd_in_spv(const NUX_SNODE *node, int k, int base);
NUXKERNEL_API int nux_num_snd(const double *p, const double *q, NUX_SURFACE *srf);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SNODE_H */
