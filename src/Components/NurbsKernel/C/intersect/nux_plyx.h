/* Intersection of two polynomial pieces within a tolerance: the capsule
 * subdivision search with its damped Newton step, and the whole pair
 * intersection (shared ends, coincidence, end hits, special spans, contact
 * analysis, overlap flags and clean-up). Results are the sorted data-point
 * ring of the pair record (nux_plypair.h). C-compatible header. */
#ifndef NUX_PLYX_H
#define NUX_PLYX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_plypair.h"
#include "NurbsKernel/C/queries/nux_pton.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class of a capsule pair within eps: 0 apart (or a collapsed axis), 1
 * undecided (split), 2 transversal and touching, 3 transversal but apart
 * or nearly tangent. */
NUXKERNEL_API int nux_ply_caps_class(const NUX_CAP *a, const NUX_CAP *b, double eps, int dim);

/* Damped Newton descent to the closest pair of points of two power forms
 * within the windows [a0, a1] x [b0, b1], from (tA0, tB0), at most nmax
 * steps. 1 when the separation ends perpendicular to both tangents; near
 * 1 when the last points lie within eps; accA / accB the parameter
 * accuracies; err 1 when the tangential increment failed. */
NUXKERNEL_API int nux_x_ply_ply_newton(NUX_SPLINE *powA, NUX_SPLINE *powB, int nmax, double a0,
                                       double a1, double b0, double b1, double tA0, double tB0,
                                       double *tA, double *tB, double eps, int *near, double *accA,
                                       double *accB, int *err);

/* Simultaneous descent of both capsule trees; points go into the pair's
 * ring. status 1 a tree could not be built, 2 a failure or an abort during
 * the search. */
NUXKERNEL_API void nux_x_ply_ply_tree(NUX_PLY_PAIR *pair, int *status);

/* Relation of A(tA) and B(tB) on the power forms: 0 near and parallel, 1
 * near, 2 parallel, 3 neither. */
NUXKERNEL_API int nux_ply_ply_pt_rel(NUX_SPLINE *powA, double tA, NUX_SPLINE *powB, double tB,
                                     double eps);

/* The general case given the end-hit records (A's start and end on B, B's
 * start and end on A; null where an end is not on the other piece).
 * status 1 special spans failed, 2 an end-hit point could not be made, 3
 * the search failed or was aborted, 4 the end-contact refinement failed,
 * 5 its point could not be made. */
NUXKERNEL_API void nux_x_ply_ply_ge(NUX_PLY_PAIR *pair, NUX_PT_ON_BS_DATA *endA0,
                                    NUX_PT_ON_BS_DATA *endA1, NUX_PT_ON_BS_DATA *endB0,
                                    NUX_PT_ON_BS_DATA *endB1, int *status);

/* The whole intersection into pair->head. status 0, 1 shared-end test
 * failed, 2 coincidence test failed, 3 general case failed. Result: 1 the
 * pieces meet only at a shared end, the coincidence direction when they
 * are one curve, 0 otherwise (read the ring). */
NUXKERNEL_API int nux_x_ply_ply_eps(NUX_PLY_PAIR *pair, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PLYX_H */
