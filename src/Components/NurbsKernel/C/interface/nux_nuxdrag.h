/* Drag surface support: where a profile curve crosses a rail. Curves may
 * be given as splines, curves or trimming edges (a reversed edge counts as
 * its curve reversed). C-compatible header. */
#ifndef NUX_NUXDRAG_H
#define NUX_NUXDRAG_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* *t receives the rail parameter of the first place where the profile
 * meets the rail within twice the object tolerance: 0. -1 on null
 * arguments, a curve that cannot be taken, a failed intersection or no
 * meeting; -2 when the first meeting is an overlap (the profile lies along
 * the rail). */
NUXKERNEL_API int nux_drag_profile_param(void *rail, void *profile, double *t);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXDRAG_H */
