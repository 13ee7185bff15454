/* Face-face intersection: two trimmed faces intersected into twin
 * trimming edges on both faces (closed forms for pairs of planes,
 * cylinders, cones and spheres, the general surface/surface road
 * otherwise), with the existing edges their ends lie on, consistent
 * orientation, and pieces along existing edges. C-compatible header. */
#ifndef NUX_XFFDRV_H
#define NUX_XFFDRV_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the face-face intersection (also the cases 1..7 of the
 * conversion of meeting points into face-face data). */
#define NUX_XFF_ST_TREE 11  /* span trees could not be made */
#define NUX_XFF_ST_FIT 12   /* a piece could not be fitted; the rest stands */

/* nux_xff_eps with the edge-of-face pass on. */
NUXKERNEL_API int nux_x_fac_fac_eps(NUX_XFF_HEADER *header, int *status);
/* Intersects header's faces at header->ftol into nteAdp and nteBdp
 * (appended). 0 for a null header, one face twice or boxes apart;
 * otherwise the number of edge pieces made. *status as the stages set it
 * (the lists hold what was complete). */
NUXKERNEL_API int nux_xff_eps(NUX_XFF_HEADER *header, int eof, int *status);
/* The two lists of one face pair from its data; *counter is the vertex-id
 * counter of the conversion that made them. Returns the number of edge
 * pieces added. */
NUXKERNEL_API int nux_xff_tedls(int *counter, NUX_FAFBXD *pair, double eps, NUX_TEDL **listA, NUX_TEDL **listB,
                                int *status);
/* End data of finished record pairs: the edges, parameters and on-edge
 * flags of the data matching each end's id and tangent. */
NUXKERNEL_API void nux_xff_tedls_ote(NUX_FAFBXD *pair, NUX_TEDL *listA, NUX_TEDL *listB);
/* Parameter-space orientation of finished record pairs, from the data's
 * reversal flags, else from the faces' normal flips. */
NUXKERNEL_API void nux_xff_tedls_pe(NUX_FAFBXD *pair, NUX_TEDL *listA, NUX_TEDL *listB);
/* Pieces along existing trimming edges between data of opposite sense,
 * appended to both lists unless a record already runs there. Returns the
 * number added. */
NUXKERNEL_API int nux_xff_edge_pieces(NUX_FAFBXD *pair, double eps, NUX_TEDL **listA, NUX_TEDL **listB);
/* 1 when the record pair's 3D curve runs along nB x nA (negated for
 * faces of different flips) where the piece is not tangent; evaluation
 * failures count as 1. */
NUXKERNEL_API int nux_xff_dir_ok(NUX_FACE *fA, NUX_FACE *fB, NUX_TEDL *ra, NUX_TEDL *rb);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XFFDRV_H */
