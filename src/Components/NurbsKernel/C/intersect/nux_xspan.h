/* Span pairs solved in closed form within a tolerance: two straight
 * segments, a Bezier span against a segment and against a circular arc.
 * Each keeps the candidate pairs closer than the header's tolerance as
 * records, derives their sides from a table of sampled distances, sets
 * their flags and merges them into the header's ring.
 * C-compatible header. */
#ifndef NUX_XSPAN_H
#define NUX_XSPAN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* swap: the first span belongs to the header's crvB. */
NUXKERNEL_API void nux_x_seg_seg_eps(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_XCC_HEADER *h, int swap,
                                     int *status);
/* status 1 dimensions differ, 2 the flag pass failed. */
NUXKERNEL_API void nux_x_Bez_seg_eps(int swap, NUX_SPLINE *P, NUX_SPLINE *Q, NUX_XCC_HEADER *h,
                                     int *status);
/* status 1 dimensions differ, 2 the general intersection used instead
 * failed, 3 the flag pass failed. */
NUXKERNEL_API void nux_x_Bez_arc_eps(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_XCC_HEADER *h, int swap,
                                     int *status);
/* 0 when the segment lies farther than tol from the arc's enclosing
 * parallelogram, else 1. */
NUXKERNEL_API int nux_q_seg_near_carc(NUX_SPLINE *arc, NUX_SPLINE *seg, double tol);

#ifdef __cplusplus
}
#endif

#endif /* NUX_XSPAN_H */
