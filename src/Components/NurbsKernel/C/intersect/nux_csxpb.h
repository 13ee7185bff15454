/* Curve-piece/patch intersection records: the clean-up of a ring of
 * curve/surface records against one piece (middle records of a
 * monotone run and near pairs that the other record dominates go), and
 * its order and dominance tests. C-compatible header. */
#ifndef NUX_CSXPB_H
#define NUX_CSXPB_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_ply;
struct nux_biply;

/* One polynomial piece of a curve against one bi-polynomial patch within
 * eps: the records found go into the ring at head. */
typedef struct nux_ply_biply {
    double eps;
    struct nux_ply *piece;
    struct nux_biply *patch;
    NUX_CSXD_EPS *head;
} NUX_PLY_BIPLY;

/* 1 when a, b, c run monotone without b's side of zero leaving theirs. */
NUXKERNEL_API int nux_q_monotone3(double a, double b, double c);
/* 1 when none of x's knot, minimum-distance and tangency flags exceeds
 * y's. */
NUXKERNEL_API int nux_csxd_flags_le(const NUX_CSXD_EPS *x, const NUX_CSXD_EPS *y);
/* Removes records of *ring made redundant by their neighbours; piece is
 * the curve's span (its range and points), srf the surface or patch. */
NUXKERNEL_API void nux_ply_biply_clean(NUX_SPLINE *piece, NUX_SURFACE *srf, NUX_CSXD_EPS **ring, double eps);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSXPB_H */
