/* Zeros of one-dimensional B-splines (polynomial or rational): isolated
 * zeros with the sign on both sides and the order of contact, and whole
 * intervals on which the function stays within a tolerance of zero.
 * C-compatible header. */
#ifndef NUX_ZERO_H
#define NUX_ZERO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nux_bspt {
    double t;
    struct nux_bspt *next;
    struct nux_bspt *prev;
    int order;       /* 0 simple; 1 f' = 0; 2 f' = f'' = 0, or an interval end */
    int sign_before; /* 1, -1, or -99 when it cannot be told */
    int sign_after;
    int where;       /* -2 start, -1 knot (span to the right), 0 inside, 1 knot
                        (span to the left), 2 end */
    int isolated;    /* 1 isolated zero; 0 one end of a zero interval */
} NUX_BSPT;

/* Head of a new list ordered by t, or null when there is no zero. */
NUXKERNEL_API NUX_BSPT *nux_zeros_bs_tol(NUX_SPLINE *bs, double e);
NUXKERNEL_API NUX_BSPT *nux_zeros_bs(NUX_SPLINE *bs);
NUXKERNEL_API NUX_BSPT *nux_bld_bspt(NUX_BSPT *any);
/* 1 when the list was already empty, else 0. */
NUXKERNEL_API int nux_db_bspt(NUX_BSPT **list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ZERO_H */
