/* A rectangular grid of surfaces made compatible step by step, so that it
 * can be joined into one surface or treated as one network. C-compatible
 * header. */
#ifndef NUX_SRFGRID_H
#define NUX_SRFGRID_H

#include "NurbsKernel/C/objects/nux_types.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* S[k][j] is the surface of row k (along v) and column j (along u), n rows
 * of count columns; the surfaces change in place (a replaced surface's
 * contents are exchanged into the record the grid holds). step 1 to 11
 * runs that step, -c runs steps 1 to min(c, 11) and stops at the first
 * failure, anything else does nothing. Steps: 1 clamp, 2 common degrees,
 * 3 common rational form, 4 u domains by column, 5 v domains by row, 6 u
 * knots by column, 7 v knots by row, 8 matching weights, 9 shared edges
 * averaged, 10 u derivative lengths at column joins, 11 v derivative
 * lengths at row joins. *status 0, or 201 a degree of 32 or more, 202 or
 * 203 a failed u or v raise, 801 a surface of a rational grid is not
 * rational, 1001 / 1101 a degenerate u / v derivative at a join. */
NUXKERNEL_API void nux_srf_ary_compat(NUX_SURFACE ***S, int count, int n, int step, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFGRID_H */
