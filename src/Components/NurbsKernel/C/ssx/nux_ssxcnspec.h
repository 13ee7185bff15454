/* Common normals of analytic surface pairs (planes, spheres, cylinders,
 * cones, tori) built in closed form once per run and handed out per span
 * pair. C-compatible header. */
#ifndef NUX_SSXCNSPEC_H
#define NUX_SSXCNSPEC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The common normals of the run's surface pair whose parameters on A lie
 * in the span pair's bispan of A and on B in its bispan of B (bounds
 * inclusive), as a new ring of copies in *list; their count. The first
 * call of a run (header state 0) builds the pair's common normals on the
 * header's ring (state 1, ids from *counter + 1 on); later calls only
 * filter. A pair with no global common normals (state -1) gives 0. 0 with
 * *status set when a surface's description cannot be had or a direction
 * vanishes; records made before stay on the header's ring. */
NUXKERNEL_API int nux_find_cnorm_spec(NUX_XSS_HSPSP *Hspsp, NUX_XSS_SPASPB *spAspB, NUX_CNORMD **list,
                                      int *counter, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SSXCNSPEC_H */
