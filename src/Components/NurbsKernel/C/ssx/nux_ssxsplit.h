/* Support of the surface/surface resolver: its working patch record, the
 * counts of points, touching common normals and inactive points inside a
 * pair of patches, the clearance test of a split parameter, and ring
 * utilities of intersection points and point segments. C-compatible
 * header. */
#ifndef NUX_SSXSPLIT_H
#define NUX_SSXSPLIT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_cake;

/* One patch of the resolver: how often it was split and in which
 * direction last (-1 none), its surface and bispan node, its real and
 * homogeneous Bezier patches, two work surfaces and a normal cake. */
typedef struct nux_xss_patch {
    int nsplit;
    int lastdir;
    NUX_SURFACE *srf;
    NUX_SNODE *node;
    NUX_SURFACE *bez;
    NUX_SURFACE *bezh;
    NUX_SURFACE *work0;
    NUX_SURFACE *work1;
    struct nux_cake *cake;
} NUX_XSS_PATCH;

NUXKERNEL_API void nux_xss_patch_init(NUX_XSS_PATCH *p, NUX_SURFACE *srf, NUX_SNODE *node);
/* Patches back to the store, work surfaces and cake freed; a borrowed
 * patch must be cleared from the record first. */
NUXKERNEL_API void nux_xss_patch_free(NUX_XSS_PATCH *p);
/* srf 0: pVa, 1: pVb; coord 0 u, 1 v. */
NUXKERNEL_API double nux_cnorm_get_uorv(int srf, const NUX_CNORMD *c, int coord);
NUXKERNEL_API void nux_d_minmax(double *dmax, double *dmin, int n, const double *a);
/* 1 when q lies in both patches' parameter boxes within NUX_tol_knot; on a
 * pole the whole edge of its span pair's bispan stands for the point
 * (spAspB: the pair holding q). */
NUXKERNEL_API int nux_q_inact_in_spsp(const NUX_XSS_INACT *q, const NUX_XSS_SPASPB *spAspB,
                                      const NUX_SURFACE *patchA, const NUX_SURFACE *patchB);
NUXKERNEL_API void nux_num_xssd_cnorm_inact(const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B, const NUX_XSSD *ring,
                                            const NUX_XSS_SPASPB *spAspB, int *npts, int *ncn, int *ninact);
/* 1 when cutting the patch of surface srf (0 A, 1 B) at w across
 * direction dir (0 constant u, 1 constant v) keeps clear of every point of
 * the ring, touching common normal and inactive point of the span pair. */
NUXKERNEL_API int nux_q_uv_split_ok(int srf, int dir, double w, const NUX_XSS_SPASPB *spAspB, const NUX_XSSD *ring,
                                    const NUX_SURFACE *patchA, const NUX_SURFACE *patchB);
/* Moves every point without an owner from *from to *to, in ring order. */
NUXKERNEL_API void nux_transfer_orphan_xssds(NUX_XSSD **from, NUX_XSSD **to);
/* Moves the points with V_id (only the first unless all) from *ring into
 * *out (emptied first): how many. */
NUXKERNEL_API int nux_extract_xssds_Vid(int V_id, int all, NUX_XSSD **ring, NUX_XSSD **out);
/* Takes b out of *ring1 and a out of *ring2 and makes them one ring (a
 * first). */
NUXKERNEL_API NUX_XSSD *nux_xssd_pair_ring(NUX_XSSD **ring1, NUX_XSSD *a, NUX_XSSD *b, NUX_XSSD **ring2);
NUXKERNEL_API void nux_xssd_copy_fields(NUX_XSSD *copy, const NUX_XSSD *src);
NUXKERNEL_API NUX_XSS_PSEG *nux_pseg_extract(NUX_XSS_PSEG *seg, NUX_XSS_PSEG **ring);
NUXKERNEL_API NUX_XSS_PSEG *nux_pseg_insert(NUX_XSS_PSEG *seg, NUX_XSS_PSEG **ring);
/* 1 q continues p, 2 p continues q, else 0. */
NUXKERNEL_API int nux_pseg_q_join(const NUX_XSS_PSEG *p, const NUX_XSS_PSEG *q);

/* The domain edge (0..3, else -1) of each surface along which the
 * iso-parameter intersection from a to b runs; a is marked as lying on it. */
NUXKERNEL_API void nux_xssds_on_edge(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSSD *a, NUX_XSSD *b, int *edgeA,
                                     int *edgeB, int *status);
/* The domain edge of each surface that the whole segment runs along, or
 * -1; a closed direction reports its seam as its first edge. */
NUXKERNEL_API void nux_ptseg_on_edge(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSS_PSEG *seg, int *edgeA, int *edgeB,
                                     int *status);
/* Puts every point of the segment onto that domain edge of surface srf (0
 * A, 1 B) and moves its owner to the span pair of the bispan on the edge. */
NUXKERNEL_API void nux_pseg_to_e_no(NUX_XSS_HSPSP *Hspsp, NUX_XSS_PSEG *seg, int srf, int edge);

/* Moves a and b to the span pair where the intersection between them
 * lies (guessed from their tangents), adjusting both to its leaves'
 * patches; 1 when both were adjusted. */
NUXKERNEL_API int nux_xssd_bridge(NUX_XSS_HSPSP *Hspsp, NUX_XSSD *a, NUX_XSSD *b, int *status);

/* Points where the line between the two halves of a split patch crosses
 * the other patch (split 0: A's patch was split; dir 0: the line has
 * constant u = w, 1 constant v), one into each half's ring with one V_id,
 * and the common normals of the halves sought and distributed into the
 * span pair; cnl: the ring searched for touching common normals (null:
 * the span pair's). */
NUXKERNEL_API void nux_xss_split_line_x(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int split, int dir, double w,
                                        NUX_XSS_PATCH *recA, NUX_XSS_PATCH *recB, NUX_SURFACE *lower,
                                        NUX_SURFACE *upper, NUX_XSSD **ring_lo, NUX_XSSD **ring_hi, NUX_CNORMD *cnl,
                                        NUX_XSS_SPASPB *spAspB, int *counter, double dupdist, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXSPLIT_H */
