/* Cell subdivision of the tessellator: the values at which a grid cell's
 * polygon is cut. C-compatible header. */
#ifndef NUX_TSSCELL_H
#define NUX_TSSCELL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A cutting value inside [u0, u1] and one inside [v0, v1]: the first of
 * 0.5, 0.45, 0.55, 0.475, 0.525 of the range whose line neither grazes a
 * vertex of the polygon nor touches its boundary without crossing it; the
 * middle when none does. */
NUXKERNEL_API void nux_tss_split_values(const NUX_TSS_POLY *poly, double u0, double u1, double v0, double v1,
                                        double *su, double *sv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSCELL_H */
