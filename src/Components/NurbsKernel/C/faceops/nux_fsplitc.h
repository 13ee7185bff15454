/* Faces cut by curves: one curve in space, in the face's parameter plane
 * or both (cut first at every knot where it turns sharply, so each piece
 * is a trimming edge of its own), a list of curves, or one curve over a
 * ring of faces, turned into trimming-edge data and handed to the face
 * split. C-compatible header. */
#ifndef NUX_FSPLITC_H
#define NUX_FSPLITC_H

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/topomap/nux_crvpair.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Splits F along crv (3D, may be null) and/or pcrv (parameter plane, may
 * be null). A curve whose splines do not follow one another is used
 * spline by spline (then both curves need as many splines). project 1
 * keeps a given 3D curve, 0 replaces it by the image of its parameter
 * curve (both NUX_CURVE records). As nux_f_split_tedl_t; -1 also without
 * a curve, for mismatched spline counts or when no trimming-edge data
 * results. */
NUXKERNEL_API int nux_f_split_t(NUX_FACE* F, void* crv, void* pcrv, int trim, double tol, int project,
                                int* nnew, int* nslit, int* status);
/* nux_f_split_t with the curves trimmed to the face (trim 1). */
NUXKERNEL_API int nux_f_split(NUX_FACE* F, void* crv, void* pcrv, double tol, int project, int* nnew, int* nslit,
                              int* status);
/* Every face of the ring from F (each one's next taken before it is
 * split) cut by the curve with trim 0: the new faces in all, -1 when
 * nothing changed, -2 at the first status. */
NUXKERNEL_API int nux_flist_split(NUX_FACE* F, NUX_CURVE* crv, NUX_CURVE* pcrv, double tol, int project,
                                  int* nnew, int* nslit, int* status);
/* F cut by every pair of the list (3D curves kept), F and its pieces kept
 * apart from the rest of the shell's ring meanwhile: nnew, -1 when
 * nothing changed, -2 on a status. */
NUXKERNEL_API int nux_f_split_2crvl(NUX_FACE* F, NUX_2CRVL* pairs, double tol, int* nnew, int* status);
/* The list's 3D curves (parameter-plane curves) projected onto F's surface
 * into pairs, then as nux_f_split_2crvl: -2 when the projection fails, -1
 * when it gives no pair. */
NUXKERNEL_API int nux_f_split_3dcrvl(NUX_FACE* F, NUX_CRVS_LIST* curves, double tol, int project, int* nnew,
                                     int* status);
NUXKERNEL_API int nux_f_split_2dcrvl(NUX_FACE* F, NUX_CRVS_LIST* curves, double tol, int* nnew, int* status);
/* F cut by a parameter-plane curve whose pieces are their own 3D edges at
 * z = 0; as nux_f_split_tedl_t, -1 for a null face or curve. */
NUXKERNEL_API int nux_f_2Dsplit(NUX_FACE* F, NUX_CURVE* pcrv, int trim, double tol, int* nnew, int* nslit,
                                int* status);
/* Orientation of a closed parameter-plane curve: 1 counter-clockwise, 0
 * clockwise, 2 failure; pt gets a point well on the curve's left (inside a
 * counter-clockwise curve, outside a clockwise one). */
NUXKERNEL_API int nux_crv_pt_and_ori(NUX_CURVE* crv, double* pt);
/* 1 when crv meets the u seam (dir 0, the side u = umin) or the v seam
 * (dir 1, v = vmin) of srf within tol, else 0. */
NUXKERNEL_API int nux_srf_check_seam(NUX_SURFACE* srf, int dir, NUX_CURVE* crv, double tol);
/* Turns a cylinder, cone or sphere about its axis so that its seam lies
 * opposite crv's mean point: 0 nothing to do (open surface, a plane, the
 * curve off the seams), 1 moved, -1 not possible (the mean on the axis, a
 * torus, a failed step, the seam still met), -2 another kind. */
NUXKERNEL_API int nux_srf_shift_seam(NUX_SURFACE* srf, NUX_CURVE* crv, double tol);
/* The face of the ring from F whose outer loop lies closest to crv (the
 * largest distance of its trimming edges' middles; ties to the later
 * face), or null. */
NUXKERNEL_API NUX_FACE* nux_f_match_ob_to_crv(NUX_FACE* F, NUX_CURVE* crv);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FSPLITC_H */
