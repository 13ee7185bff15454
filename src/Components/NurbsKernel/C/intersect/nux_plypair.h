/* Records of the intersection of two polynomial pieces: the pair, a data
 * point for a parameter pair, and the sorted ring of data points with
 * merging of near duplicates. A data point is a tolerance record whose
 * flags read: at_s_knot / at_t_knot the parameter snapped to an end of A /
 * B, md_A_to_B / md_B_to_A the separation perpendicular to B's / A's
 * tangent, parallel the direction flag, from / to the state of the
 * stretch before / after the point (-1 nothing, 0 shared, 1 apart).
 * C-compatible header. */
#ifndef NUX_PLYPAIR_H
#define NUX_PLYPAIR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nux_ply_pair {
    double eps;
    NUX_PLY *a;
    NUX_PLY *b;
    NUX_CCXD_EPS *head;
} NUX_PLY_PAIR;

/* A new unlinked data point for (tA, tB); *err cleared. */
NUXKERNEL_API NUX_CCXD_EPS *nux_st_to_ply_plyd(double tA, double tB, NUX_PLY_PAIR *pair,
                                               int *err);
/* 1 linked in order, 0 merged into a point within (dA, dB) (the caller
 * frees the new one). */
NUXKERNEL_API int nux_ccxd_ins_ply(NUX_CCXD_EPS *point, NUX_PLY_PAIR *pair, double dA, double dB);
/* Unlinks and frees one point, passing its apart flags to its neighbours. */
NUXKERNEL_API void nux_ccxd_rm_ply(NUX_PLY_PAIR *pair, NUX_CCXD_EPS **point);

/* Shared ends: 1 the pieces meet only there (the ring holds that point),
 * -1 an end is shared but the pieces do not part there, 0 no shared end.
 * status 1 a piece has collapsed onto its end point, 2 no data point. */
NUXKERNEL_API int nux_x_ply_ply_end_on(NUX_PLY_PAIR *pair, int *status);
/* Nonzero when the pieces are one curve (same or opposite direction); the
 * ring then holds their two end pairs with the overlap between. status 1
 * no data point. */
NUXKERNEL_API int nux_x_ply_ply_q_same(NUX_PLY_PAIR *pair, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PLYPAIR_H */
