/* Procedural interface: a surface modifier that keeps a surface through a
 * set of iso lines. The modifier is built once for the surface and lines
 * and then fed edited copies of the lines; each update moves the surface's
 * control points so that it passes through them again. C-compatible
 * header. */
#ifndef NUX_NUXIISO_H
#define NUX_NUXIISO_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_mvls_mod;

/* lines: a list (class 6) of count splines; values[i] the fixed parameter
 * of line i; direction 0 lines at fixed u (running in v), 1 at fixed v.
 * The surface must outlive the modifier and keep its node grid. 0 and a new
 * modifier; -1 a null argument, -4 a bad direction, -2 not a surface, -3
 * not a list, -5 an empty list, -6 count differs from the list, -8 / -9
 * the surface / a line fails its check (check switch on), -7 a member is
 * not a spline, -10 .. -19 a step of the least-squares build failed (-23
 * tying a closed surface's seam), -20 the system could not be freed. */
NUXKERNEL_API int NUXI_InitSurfaceToInterpolateIsoLines(NUX_SURFACE *surface, void *lines, double *values,
                                                        int count, int direction, struct nux_mvls_mod **modifier);
/* Edited lines in the build's order with the build's knot structure; the
 * rows are replayed as the build laid them out. 0; -1 null, -2 not a list,
 * -3 an evaluation failed, -4 a row could not be set (rows set before stay
 * applied), -5 the lines do not match the build (count or knots; nothing is
 * applied). */
NUXKERNEL_API int NUXI_UpdateSurfaceToInterpolateIsoLines(struct nux_mvls_mod *modifier, void *lines);
/* 0 (also for null); -1 when the kernel reports an error while freeing. */
NUXKERNEL_API int NUXI_DeleteModifier(struct nux_mvls_mod *modifier);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIISO_H */
