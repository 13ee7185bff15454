/* The kernel's procedural interface, first share: the interface's own
 * tolerances, the walks and edits of a spline's node chain, and the shared
 * knot values of splines and surfaces (separate, join, spread, rescale,
 * remove over-multiple knots). Entries answer 0 for success and negative
 * codes in the order of their checks; node entries answer null when the
 * spline or its first or end node is missing. C-compatible header. */
#ifndef NUX_NUXI_H
#define NUX_NUXI_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Tolerances: fitting 0.01, object 0.001, distance 1e-6, knot 1e-10,
 * angle 0.5 degrees. Unless forced, fitting >= object > knot holds. A NaN
 * or negative tolerance is refused by every setter. ---- */
/* -1 below the object tolerance (unforced), NaN or negative. */
NUXKERNEL_API int NUXI_setFittingTolerance(double tolerance, int force);
/* -1 for 100 or more; -2 for tolerance / 1000 at or below the square root
 * of NUX_tol_mach, negative or NaN; -3 above the fitting tolerance
 * (unforced). On success NUX_tol_dist becomes tolerance / 1000 (with its
 * square and ten times it). */
NUXKERNEL_API int NUXI_setObjectTolerance(double tolerance, int force);
/* -1 not below the object tolerance, NaN or negative. */
NUXKERNEL_API int NUXI_setKnotTolerance(double tolerance);
NUXKERNEL_API int NUXI_getFittingTolerance(double *out);
NUXKERNEL_API int NUXI_getObjectTolerance(double *out);
NUXKERNEL_API int NUXI_getDistanceTolerance(double *out);
NUXKERNEL_API int NUXI_getKnotTolerance(double *out);
NUXKERNEL_API int NUXI_getAngleTolerance(double *out);

/* ---- Spline node chain ---- */
NUXKERNEL_API NUX_CNODE *NUXI_getFirstNode(const NUX_SPLINE *bs);
NUXKERNEL_API NUX_CNODE *NUXI_getLastNode(const NUX_SPLINE *bs);
/* First node from node0 on whose knot equals t exactly. */
NUXKERNEL_API NUX_CNODE *NUXI_findNode(const NUX_SPLINE *bs, double t);
/* max(|first knot|, |last knot|), at least 1e-10 (also when missing). */
NUXKERNEL_API double NUXI_getLargestKnot(const NUX_SPLINE *bs);
/* Consecutive nodes holding one control point at a knot value, in u (dir
 * 0) or v of a spline, surface or face; -1 outside the domain; 0 when the
 * node there repeats its predecessor's point. */
NUXKERNEL_API int NUXI_cvMultiplicity(void *obj, double value, int dir);
NUXKERNEL_API NUX_CNODE *NUXI_getNextCV(NUX_CNODE *node, int unused, int wrap, NUX_SPLINE *bs);
NUXKERNEL_API NUX_CNODE *NUXI_getPrevCV(NUX_CNODE *node, int unused, int wrap, NUX_SPLINE *bs);
NUXKERNEL_API void NUXI_knotPointersSeparate(NUX_SPLINE *bs);
NUXKERNEL_API void NUXI_knotPointersJoinTol(NUX_SPLINE *bs, double tolerance);
NUXKERNEL_API void NUXI_knotPointersJoin(NUX_SPLINE *bs);
NUXKERNEL_API void NUXI_knotValuesSeparate(NUX_SPLINE *bs, double fraction, int separate);
/* 1 done (0 for a null spline). */
NUXKERNEL_API int NUXI_knotsScale(NUX_SPLINE *bs, double factor);
NUXKERNEL_API void NUXI_scaleSplineKnots(NUX_SPLINE *bs, double factor);
NUXKERNEL_API void NUXI_appendNodes(NUX_SPLINE *bs, NUX_CNODE *source, int count, double shift);
NUXKERNEL_API void NUXI_appendNodes_undo(NUX_SPLINE *bs, int count);
/* -1 unless periodic, else 0. */
NUXKERNEL_API int NUXI_ensurePeriodicOverlap(NUX_SPLINE *bs);
/* 1 when control points (object tolerance, sum of absolute differences)
 * and knots (knot tolerance) agree, else 0. */
NUXKERNEL_API int NUXI_areCVsEqual(const NUX_SPLINE *a, const NUX_SPLINE *b, int withWeights);
/* -1 null spline or missing end nodes; 1 stopped (fewer than 2 spans, or a
 * shared knot); 0 done. */
NUXKERNEL_API int NUXI_cleanMultipleCVs(NUX_SPLINE *bs, int atStart, int atEnd);

/* ---- Shared knot values ---- */
NUXKERNEL_API NUX_CNODE *NUXI_getFirstSplineNode(const NUX_SPLINE *bs);
NUXKERNEL_API NUX_CNODE *NUXI_getLastSplineNode(const NUX_SPLINE *bs);
NUXKERNEL_API NUX_SNODE *NUXI_getFirstSurfaceNode(const NUX_SURFACE *srf);
NUXKERNEL_API NUX_SNODE *NUXI_getLastSurfaceNode(const NUX_SURFACE *srf);
NUXKERNEL_API NUX_SNODE *NUXI_getFirstSurfaceNodeU(NUX_SNODE *node);
NUXKERNEL_API NUX_SNODE *NUXI_getLastSurfaceNodeU(NUX_SNODE *node);
NUXKERNEL_API NUX_SNODE *NUXI_getFirstSurfaceNodeV(NUX_SNODE *node);
NUXKERNEL_API NUX_SNODE *NUXI_getLastSurfaceNodeV(NUX_SNODE *node);
/* As NUXI_getLargestKnot, but 0 when something is missing. */
NUXKERNEL_API double NUXI_getLargestSplineKnot(const NUX_SPLINE *bs);
NUXKERNEL_API double NUXI_getLargestKnotU(const NUX_SURFACE *srf);
NUXKERNEL_API double NUXI_getLargestKnotV(const NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_separateSplineKnotPointers(NUX_SPLINE *bs);
NUXKERNEL_API void NUXI_separateKnotPointersInU(NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_separateKnotPointersInV(NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_separateEndKnotPointersInU(NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_separateEndKnotPointersInV(NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_joinSplineKnotPointers(NUX_SPLINE *bs);
/* Knot pointers compared while the knot operations here (joins,
 * separations, spreads) stored their results, summed over this thread's
 * calls: their cost, for tests. */
NUXKERNEL_API uint64_t NUXI_knotStoreSteps(void);
NUXKERNEL_API void NUXI_joinKnotPointersInU(NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_joinKnotPointersInV(NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_separateSurfaceKnots(NUX_SURFACE *srf, int separate);
NUXKERNEL_API void NUXI_scaleSurfaceKnots(NUX_SURFACE *srf, int force);
NUXKERNEL_API void NUXI_removeOverMultipleKnotsInU(NUX_SURFACE *srf);
NUXKERNEL_API void NUXI_removeOverMultipleKnotsInV(NUX_SURFACE *srf);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXI_H */
