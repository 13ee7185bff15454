/* Branches of a surface/surface intersection through a collapsed side (the
 * apex of a cone, the pole of a sphere, a degenerate side of a patch): the
 * directions of the collapsed side's cone of tangents that lie in the other
 * surface's tangent plane, or that both cones of tangents share when both
 * surfaces collapse at the point. C-compatible header. */
#ifndef NUX_SSXSING_H
#define NUX_SSXSING_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One branch: the unit 3D direction, (u, v) and unit parameter directions
 * on both surfaces, both unit normals; a linear list (null at both ends).
 * kind 1 from the one-collapsed search, 2 from the both-collapsed one;
 * degen 1 when the cross derivative giving the direction vanishes; zkind
 * the order of the zero behind the branch (99 for kind 2); sgn_before /
 * sgn_after the signs of the tangent cone's distance to the other tangent
 * plane either side of the branch (the B pair for kind 2, 99 for kind 1);
 * pos the position flags of A's u, A's v, B's u, B's v (-2 / +2 on a
 * domain edge, -1 / +1 on a lower / upper span knot, 0 inside). */
typedef struct nux_xss_sing_pt {
    double dir[3];
    double uvA[2];
    double uvB[2];
    double duvA[2];
    double duvB[2];
    double nA[3];
    double nB[3];
    struct nux_xss_sing_pt *next;
    struct nux_xss_sing_pt *prev;
    int sense, kind, degen, zkind, mark;
    int sgn_after, sgn_before, sgnB_after, sgnB_before;
    int pos[4];
} NUX_XSS_SING_PT;

/* A zeroed record linked between prev and next (either may be null); null
 * when the two are not neighbours. */
NUXKERNEL_API NUX_XSS_SING_PT *nux_bld_xss_sing_pt(NUX_XSS_SING_PT *prev, NUX_XSS_SING_PT *next);
/* Frees one record (its neighbours relinked) and clears the pointer: 0, or
 * 1 for a null pointer. */
NUXKERNEL_API int nux_db_xss_sing_pt(void **rec);
/* Frees the whole list holding the record, from its first record on, and
 * clears the pointer; 1 when it held null. */
NUXKERNEL_API int nux_db_xss_sing_pt_lst(void **rec);

/* The cross-side derivative vectors of the surface along side 0 (v = vmin),
 * 1 (u = umax), 2 (v = vmax) or 3 (u = umin) as a new 3D polynomial
 * spline over the along-side knots (up to a positive factor for rational
 * surfaces); on a collapsed side its points span the cone of tangents.
 * Null for another side or a surface without two rows across it. */
NUXKERNEL_API NUX_SPLINE *nux_bs_srf_side_tan(NUX_SURFACE *srf, int side);
/* Central projection onto the plane where coordinate i is 1: a new
 * homogeneous rational spline of dimension n - 1 whose weight is
 * coordinate i, positive at the start. Null when i < 0, i >= n or n <= 1. */
NUXKERNEL_API NUX_SPLINE *nux_bs_proj(NUX_SPLINE *bs, int i);

/* Branches through collapsed side `side` of A at the point (u, v) of B,
 * whose current span must hold it. *code 0 success (the list may be
 * empty), 1 the side is not collapsed, 3 B's normal vanishes, 5 B's
 * current span is missing, degenerate or does not hold (u, v). A's current
 * span is restored. */
NUXKERNEL_API NUX_XSS_SING_PT *nux_xss_at_singA(NUX_SURFACE *A, int side, NUX_SURFACE *B, double u, double v,
                                                int *code);
/* Branches through the point where collapsed side edgeA of A meets
 * collapsed side edgeB of B: the directions both cones of tangents share.
 * *code 0 (null: no common direction), 1 / 2 A's / B's side is not
 * collapsed, 3 the cones cannot be told. Both current spans restored. */
NUXKERNEL_API NUX_XSS_SING_PT *nux_xss_at_singAB(NUX_SURFACE *A, int edgeA, NUX_SURFACE *B, int edgeB, int *code);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXSING_H */
