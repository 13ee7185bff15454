/* Chord-length estimate of a surface in one parameter direction, from
 * iso-curves spread over that direction's domain. C-compatible header. */
#ifndef NUX_CHDSRF_H
#define NUX_CHDSRF_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Average chord length (nux_d_chd_bs) of the k iso-curves at the interior
 * points s + h, ..., s + k h of the u domain (flag non-zero: curves of
 * constant u) or the v domain (flag 0), h = (e - s) / (k + 1); k <= 0
 * counts as 1. 0 for a null surface or one without a domain. */
NUXKERNEL_API double nux_d_chd_srf(NUX_SURFACE *srf, int flag, int k);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CHDSRF_H */
