/* Shells swept by cross-section curves (ribs) along one rail, or between
 * two rails. Each rib is held in a moving frame attached to the rails where
 * it meets them; between two ribs the section is a cos^2 blend of the two,
 * and one surface is fitted per rail spline and per rib spline.
 * C-compatible header. */
#ifndef NUX_SHRIBS_H
#define NUX_SHRIBS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* Sweeps the n ribs along rail (and rail2, or null for one rail). The
 * inputs are not changed. Null on failure with *status 0, or 1 when one
 * rail is open and the other closed, 2 when a rib after the first misses
 * rail2, 3 when the rails are perpendicular at the first rib. */
NUXKERNEL_API NUX_SHELL *nux_sh_ribs_2rail(struct NUX_CURVE *rail, struct NUX_CURVE *rail2, int n,
                                           struct NUX_CURVE **ribs, int *status);

#ifdef __cplusplus
}
#endif

#endif
