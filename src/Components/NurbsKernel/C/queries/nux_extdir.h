/* Extremes of a spline in a direction D: the parameters where h(t) =
 * P(t).D turns from increasing to decreasing or back, where a flat stretch
 * begins or ends, and the ends of an open spline, as a ring of records in
 * increasing parameter order. C-compatible header. */
#ifndef NUX_EXTDIR_H
#define NUX_EXTDIR_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Behaviour codes: 1 / -1 increasing / decreasing by the control legs,
 * 2 / -2 by the values between extremes, 0 flat, 3 an open spline's start
 * or end, -3 the join of a closed spline, -4 decided by the next span. */
typedef struct nux_bs_pt {
    struct nux_bs_pt *next;
    struct nux_bs_pt *prev;
    NUX_SPLINE *bs;
    int before;
    int after;
    NUX_CNODE *node; /* the node starting the span that holds t */
    double t;
} NUX_BS_PT;

/* The ring of extremes of bs in direction D (bs->dim doubles); *ring null
 * when nothing was recorded. err 1 (ring null) when a span could not be
 * converted to Bezier form. The spline is left as it was. */
NUXKERNEL_API void nux_ext_dir_bs(const double *D, NUX_SPLINE *bs, NUX_BS_PT **ring, int *err);

/* Extremes of one Bezier span of a one-dimensional spline: count
 * parameters in values (the span's two ends first and last, interior
 * extremes in increasing order between), each with its before and after
 * code. The arrays hold 2 * degree + 1 entries. */
NUXKERNEL_API void nux_ext_Bez(NUX_SPLINE *bez, double *values, int *before, int *after,
                               int *count);

/* Coordinate k of the degree + 1 coefficients of a power-form span into
 * coeff; n receives the degree (-1 for a null span). */
NUXKERNEL_API void nux_pow_select_coeff(NUX_SPLINE *pow, int k, double *coeff, int *n);

/* Frees every record of the ring; the caller's pointer is left alone. */
NUXKERNEL_API void nux_db_bs_pt(NUX_BS_PT **ring);

#ifdef __cplusplus
}
#endif

#endif /* NUX_EXTDIR_H */
