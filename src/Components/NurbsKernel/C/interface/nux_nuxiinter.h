/* Procedural interface: curve/surface and surface/surface intersections
 * handed out in plain form, faces taken out of shells, and the sweep of
 * trimming edges against faces. */
#ifndef NUX_NUXIINTER_H
#define NUX_NUXIINTER_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_face;
struct nux_shell;

/* Result of a curve/surface intersection: count records, their curve
 * parameters and points (3 per record), and the owned pieces of the curve
 * that run along the surface (null when none). */
typedef struct nuxi_csx_result {
    int count;
    double *params;
    double *points;
    NUX_LIST *pieces;
} NUXI_CSX_RESULT;

/* Zeroes *r first. 0; -1 when the spline cannot be wrapped, the
 * intersection fails or finds nothing (the record stays zeroed). */
NUXKERNEL_API int NUXI_intersectCurveSurface(NUX_SPLINE *spline, NUX_SURFACE *surface, double tolerance,
                                             NUXI_CSX_RESULT *r);
/* Frees what the record holds and sets count to 0. 0. */
NUXKERNEL_API int NUXI_intersectCurveSurfaceCleanup(NUXI_CSX_RESULT *r);

/* Intersection curves of two surfaces as three new lists of splines (not
 * owned: the caller frees splines and lists): on a, on b and in model
 * space. The out-lists start null. 0; -1 the intersection failed or gave
 * no segment, -2 no model-space curve. */
NUXKERNEL_API int NUXI_intersectSurfaces(NUX_SURFACE *a, NUX_SURFACE *b, NUX_LIST **uvA, NUX_LIST **uvB,
                                         NUX_LIST **xyz);
/* As above for every face of ring a against every face of ring b. 0; -1
 * no model-space curve. */
NUXKERNEL_API int NUXI_intersectTrimmedSurfaces(struct nux_face *a, struct nux_face *b, NUX_LIST **uvA,
                                                NUX_LIST **uvB, NUX_LIST **xyz);
/* Dispatches on the classes of a and b (surface or face ring); a surface
 * meeting a face ring is intersected as a temporary face over a copy.
 * -1 a neither surface nor face, -4 a surface and b neither, -2 a face
 * and b neither; otherwise the result of the pair's entry. */
NUXKERNEL_API int NUXI_intersectSurfaceWithSurface(void *a, void *b, NUX_LIST **uvA, NUX_LIST **uvB,
                                                   NUX_LIST **xyz);
/* -1 when either is null; else the interference check at the object
 * tolerance: 1 they meet, 0 they do not, -1 failure. */
NUXKERNEL_API int NUXI_doSurfacesIntersect(NUX_SURFACE *a, NUX_SURFACE *b);

/* A point of the edge along which a overlaps b within tolerance: its
 * (u, v) on a in uv (the intersection curve on b, fitted within
 * fitTolerance, at its u-stationary point of largest v; without one, an
 * end of the first segment). 0; -1 no overlap, -2 trees, -3 boundary
 * intersections, -4 normals, -5 boundary distribution, -6 no segment. */
NUXKERNEL_API int NUXI_findEdgeOfSurface(NUX_SURFACE *a, NUX_SURFACE *b, double tolerance, double fitTolerance,
                                         double *uv);

/* Takes every face out of the shell and appends it (not owned) to *list
 * (a new list when *list is null); the shell is deleted. 0; -1 no face
 * (the shell is left alone). */
NUXKERNEL_API int NUXI_extractFacesFromShell(struct nux_shell *shell, NUX_LIST **list);
/* As above, the faces linked into a new face ring in *ring; edges left
 * without a twin lose their continuity mark (-1). 0; -1 no face. */
NUXKERNEL_API int NUXI_extractFacesFromShell2(struct nux_shell *shell, struct nux_face **ring);

/* Sweeps the shapes along the rail (and the second rail, or null) into a
 * new list of faces (not owned) in *list. 0; -5 the sweep failed or gave
 * no shell, -6 the faces could not be taken out of the shell. */
NUXKERNEL_API int NUXI_sweepShapesAlongRails(NUX_SPLINE *rail, NUX_SPLINE *rail2, int count, NUX_SPLINE **shapes,
                                             NUX_LIST **list);

/* Sweeps the trimming edges of a (face or shell) against the faces of b
 * (face or shell) whose boxes come near, adding every edge/face
 * intersection to the face-intersection record. A nonzero *status on entry
 * does nothing; -1 for objects of other classes; otherwise the first
 * nonzero status of an intersection or of the record stops the sweep. */
NUXKERNEL_API void nux_x_tes_faces_eps(void *a, void *b, double tol, int useTwin, void *record, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIINTER_H */
