/* Face conditioning: a face over a whole surface split along the knot
 * lines where the tangent plane jumps, and the shell of one surface made
 * of such faces. C-compatible header. */
#ifndef NUX_FCOND_H
#define NUX_FCOND_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the rational curves of the face's trimming edges by cubic
 * splines, span by span: the pedges (do_pedges) within 1 % of the
 * surface's ranges and tol2 in model space, the own 3D curves (do_edges)
 * within tol3; a span that misses gets a knot at its middle, at most nine
 * times. *nedges and *npedges count the curves replaced. The number of
 * curves left as they were because they would not converge; -1 for a null
 * face or one without boundaries. */
NUXKERNEL_API int nux_f_te_nr(NUX_FACE *face, int do_edges, int do_pedges, double tol3, double tol2, int *nedges,
                              int *npedges);

/* Splits a face covering its whole surface along every interior knot line
 * (u first, then v) across which the unit normals part by more than
 * NUX_tol_parall: the pieces become faces following it in its shell,
 * joined to it by twin trimming edges along the split. 0 done (also when
 * nothing is to split), -1 on a failure. */
NUXKERNEL_API int nux_make_face_G1(NUX_FACE *face);

/* A shell of the surface *srf (taken over; *srf set to null) split into
 * tangent-continuous faces; outer 1 when each direction is closed or has
 * poles at both ends, else 0. Null when the object is no surface. */
NUXKERNEL_API NUX_SHELL *nux_shell_srf(void **srf);

#ifdef __cplusplus
}
#endif

#endif
