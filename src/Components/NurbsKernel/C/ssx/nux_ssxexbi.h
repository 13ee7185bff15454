/* Edge crossings of a surface/surface run turned into span-pair data:
 * crossings at span corners, on span edges or touching the other patch
 * become inactive points in every span pair holding them, transversal
 * crossings become intersection points with their start/end indicator,
 * and a transversal crossing at an inactive point becomes a start/end
 * pair (or one point per branch at a pole) on the undistributed ring.
 * C-compatible header. */
#ifndef NUX_SSXEXBI_H
#define NUX_SSXEXBI_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One crossing: side 1 on an edge of a leaf of A (C on A, S on B), 0 on an
 * edge of a leaf of B; the leaf owning the edge, its pair record, the edge
 * index, the record and its type. */
typedef struct nux_xss_exbidat {
    int side;
    NUX_XSS_TNODE *leaf;
    NUX_XSS_TPAIR *pair;
    int edge;
    NUX_CSXD_EPS *csxd;
    int type;
} NUX_XSS_EXBIDAT;

/* 1 corner at corner, 2 corner on edge or edge at corner, 3 corner inside,
 * 4 edge across edge, 5 tangential, 0 transversal. The edge curve is
 * evaluated at the record's t, the patch at its uv. */
NUXKERNEL_API int nux_xss_get_exbi_type(const NUX_CSXD_EPS *csxd, NUX_SPLINE *edge, NUX_SURFACE *patch);
NUXKERNEL_API void nux_set_exbidat(NUX_XSS_EXBIDAT *d, int side, NUX_XSS_TNODE *leaf, NUX_XSS_TPAIR *pair, int edge,
                                   NUX_CSXD_EPS *csxd, int type);
/* 1 when edge e of the bispan lies on the surface's boundary (knot
 * identity). */
NUXKERNEL_API int nux_q_snode_e_bnd(const NUX_SURFACE *srf, const NUX_SNODE *node, int edge);
NUXKERNEL_API int nux_q_exbi_on_bound(const NUX_XSS_HSPSP *Hspsp, const NUX_XSS_EXBIDAT *d);
/* Nearest by the midpoints of (C, S) and of the record's two points; first
 * in ring order on ties; null when none qualifies. */
NUXKERNEL_API NUX_XSS_INACT *nux_find_near_inact_to_exbi(NUX_XSS_INACT *ring, int max_type, const NUX_XSS_EXBIDAT *d,
                                                         double *dist);
NUXKERNEL_API NUX_CNORMD *nux_find_near_cnorm_to_csxd(NUX_CNORMD *ring, const NUX_CSXD_EPS *csxd, double *dist);
NUXKERNEL_API NUX_XSSD *nux_find_near_xssd_to_csxd(NUX_XSSD *ring, const NUX_CSXD_EPS *csxd, double *dist);
NUXKERNEL_API int nux_q_Vid_in_xssdl(const NUX_XSSD *ring, int V_id);
/* The span pairs holding the crossing (1 or 2): bispans, parameters and
 * edge indices of each, and the points on A and B. */
NUXKERNEL_API int nux_xss_exbi_get_uv(NUX_XSS_HSPSP *Hspsp, const NUX_XSS_EXBIDAT *d, NUX_SNODE **nodeA,
                                      NUX_SNODE **nodeB, double *uvA, double *uvB, double *PA, double *PB, int *edges);
/* s_e_i of a crossing: 3 parallel or no edge tangent, 1 the curve leaves
 * the bispan, -1 it enters, 4 the edge lies in the other tangent plane. */
NUXKERNEL_API int nux_xss_set_sei_exbi(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_SNODE *nodeA, NUX_SNODE *nodeB,
                                       int side, int edge, const NUX_CSXD_EPS *csxd);
NUXKERNEL_API int nux_xss_upd_sei_exbi_bnd(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_SNODE *nodeA, NUX_SNODE *nodeB,
                                           int side, int edge, int sei);
/* A one-point ring at (uvA, uvB), or null for vanishing partials or
 * tangent surfaces (no status) or a failed direction (status). side -1:
 * no edge, s_e_i 4. */
NUXKERNEL_API NUX_XSSD *nux_bld_xssd_exbi(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_SNODE *nodeA, NUX_SNODE *nodeB,
                                          int side, int edge, const NUX_CSXD_EPS *csxd, const double *uvA,
                                          const double *uvB, NUX_XSS_SPASPB *owner, int V_id, int *status);
NUXKERNEL_API void nux_xssd_add_to_spAspB(NUX_XSSD *x, NUX_XSS_SPASPB *spAspB);
/* One point per branch through the pole (sing 1: A singular); null when
 * there is none. */
NUXKERNEL_API NUX_XSSD *nux_bld_xssd_sing1(int sing, NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_SNODE *node, int edge,
                                           const double *uv, NUX_XSS_SPASPB *owner, int V_id);
NUXKERNEL_API NUX_XSSD *nux_bld_xssd_singAB(NUX_SURFACE *srfA, NUX_SURFACE *srfB, int edgeA, int edgeB,
                                            NUX_XSS_SPASPB *owner, int V_id);
/* The stage over both trees: status -1 when the abort hook asks to stop. */
NUXKERNEL_API void nux_xss_dstrb_exbi(NUX_XSS_HSPSP *Hspsp, int *counter, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXEXBI_H */
