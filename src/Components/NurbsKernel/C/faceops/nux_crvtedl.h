/* Curves on faces turned into trimming-edge data: a curve (in the face's
 * parameter plane, in space, or both) cut at its crossings with the face's
 * boundaries, its inside pieces each made a new trimming edge with both
 * curves and its end data on the edges it starts and ends on; the same on
 * every face of a shell, and the run of a shell face's trimming edges under
 * a parameter-space curve. C-compatible header. */
#ifndef NUX_CRVTEDL_H
#define NUX_CRVTEDL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/topomap/nux_bndx.h"
#include "NurbsKernel/C/topomap/nux_crvpair.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The crossing ring of the curve pair with every boundary of face, with
 * records for the curve's own ends added (from -3 / to 3) unless a
 * crossing lies there, classified inside / outside. crv may be null (the
 * parameter-space curve stands for it, at z = 0). */
NUXKERNEL_API NUX_2CVXBND *nux_2crv_x_bnd(NUX_FACE *face, NUX_CURVE *pcrv, NUX_CURVE *crv, double tol);
/* The inside pieces of the crossing ring as trimming-edge data (null when
 * none). Takes the ring and both curves over: they are freed and the three
 * pointers nulled. *fail 1 when a piece's 3D curve could not be made (the
 * piece is left out). */
NUXKERNEL_API NUX_TEDL *nux_2cvxbnd_to_tedls(NUX_2CVXBND **ring, NUX_FACE *face, NUX_CURVE **pcrv,
                                             NUX_CURVE **crv, double tol, int *fail);
/* Every pair of the list converted and joined in list order; the pairs'
 * curves are taken over (nulled), the nodes stay for the caller. *status
 * 1 when some piece failed. */
NUXKERNEL_API NUX_TEDL *nux_2crvl_to_tedls(NUX_FACE *face, NUX_2CRVL *list, double tol, int flag, int *status);
/* Planar data: the pieces of pcrv (not taken) inside the face, whose 3D
 * edges are the pieces themselves at z = 0. */
NUXKERNEL_API NUX_TEDL *nux_pcrv_to_2Dtedls(NUX_FACE *face, NUX_CURVE *pcrv, double tol, int *fail);
/* One curve on one face (the caller keeps its curves): a parameter-space
 * curve (its 3D curve pushed forward when not given) or a 3D curve alone
 * (projected; keep3d 1 keeps its pieces, 0 replaces them by the images of
 * their parameter-space pieces). Null with *status 1 for missing input or
 * a failed push-forward; null with 0 for a curve along the domain's side. */
NUXKERNEL_API NUX_TEDL *nux_pcrv_or_crv_to_tedls(NUX_FACE *face, NUX_CURVE *pcrv, NUX_CURVE *crv, double tol,
                                                 int keep3d, int *status);
/* Each spline of crv projected as a curve of its own onto the face
 * (keep3d as above) and converted. *status: the projection's result, or
 * the conversion's fail flag. */
NUXKERNEL_API NUX_TEDL *nux_tedls_from_splines_of_crv(NUX_FACE *face, NUX_CURVE *crv, double tol, int keep3d,
                                                      int *status);
/* The 3D curve converted on every face of the shell from face0, the rings
 * joined behind *out. 1 when some face failed, else 0. */
NUXKERNEL_API int nux_tedls_on_sh(NUX_CURVE *crv, NUX_SHELL *shell, double tol, NUX_TEDL **out);
/* The pieces of crv on the shell merged into curves in *out. -1 (nothing
 * changed) when out is null or *out not; else nux_tedls_on_sh's result. */
NUXKERNEL_API int nux_crv_on_sh(NUX_CURVE *crv, NUX_SHELL *shell, double tol, NUX_CRVS_LIST **out);
/* The face of the shell sharing face's parameterisation whose boundary
 * pcrv runs along: the first and last of the trimming edges under it (the
 * count walking next for dir +1, prev for -1), and pcrv's start / end as
 * parameters of their pedges. 1 found, 0 not (outputs cleared). */
NUXKERNEL_API int nux_map_uv_crv_to_sh_bnd(NUX_FACE *face, NUX_CURVE *pcrv, NUX_SHELL *shell, NUX_FACE **found,
                                           int *count, NUX_TEDGE **first, NUX_TEDGE **last, double *t_first,
                                           double *t_last, int *dir);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CRVTEDL_H */
