/* Procedural interface: circular fillets between two surfaces with their
 * rails (the contact curves as p-curves of each surface), and the side of
 * each surface on which the other lies. C-compatible header. */
#ifndef NUX_NUXISFIL_H
#define NUX_NUXISFIL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;
struct nux_srfs_list;

/* A negative radius puts the fillet on the other side of its surface (the
 * surface is transposed for the call and always restored). Radii within
 * 1e-4 of each other roll a ball, others go through the offsets. Results
 * (new, the caller's): the fillet surfaces and one 2D curve of rails per
 * surface. 0; 1 missing surfaces, overlapping surfaces or a refused offset
 * pair; else the engine's code, with nothing handed out. */
NUXKERNEL_API int NUXI_createCircularSurfaceFillet(NUX_SURFACE *a, NUX_SURFACE *b, double radiusA, double radiusB,
                                                   int mode, double tolerance, double e, int flag,
                                                   struct nux_srfs_list **surfaces, struct NUX_CURVE **railsA,
                                                   struct NUX_CURVE **railsB);
/* The rails alone (no overlap test); codes as above. */
NUXKERNEL_API int NUXI_computeTrimCurves(NUX_SURFACE *a, NUX_SURFACE *b, double radiusA, double radiusB,
                                         double tolerance, double e, int flag, struct NUX_CURVE **railsA,
                                         struct NUX_CURVE **railsB);
/* b a surface or a face ring. flagA 1 when A's normal at uvA points away
 * from b (b's closest point of P + 5d N off b, or farther than that of
 * P - 5d N), else 0; flagB likewise. */
NUXKERNEL_API void NUXI_determineSurfaceOrientation(NUX_SURFACE *a, void *b, const double *uvA, const double *uvB,
                                                    double distance, int *flagA, int *flagB);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXISFIL_H */
