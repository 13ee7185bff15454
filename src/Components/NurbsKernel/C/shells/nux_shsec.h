/* Read-only relatives of the shell boolean: the intersection curves of two
 * shells as new trimming edges gathered per face (neither shell changes),
 * and cross sections of shells and objects with a plane as closed 3D
 * curves. C-compatible header. */
#ifndef NUX_SHSEC_H
#define NUX_SHSEC_H

#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills both segment rings (both must point to null, else nothing is
 * done) with the intersection curves; chain ends may stay loose. *err 0
 * (also for boxes apart), 1 when meeting points gave no face-face data, -1
 * / -3 / -4 on failure at that stage (error 7720). */
NUXKERNEL_API void nux_x_shsh(NUX_SHELL* A, NUX_SHELL* B, double tol, NUX_FTES** ftesA, NUX_FTES** ftesB,
                              int* err);
/* Appends to *list (made when null; it owns the curves) the closed curves
 * where the plane through P with normal N (normalised in place) cuts the
 * shell's solid. 1 when attempted, 0 not (*err -1 a null argument, 1 the
 * plane misses the shell's box). *err 1 when nothing was cut, the split's
 * status when it failed, 0 when pieces were found. */
NUXKERNEL_API int nux_crvs_csec_sh(NUX_SHELL* shell, double* P, double* N, double tol, NUX_LIST** list,
                                   int* err);
/* The same for every shell an object yields (surfaces, surface lists,
 * faces, shells, parts and lists of these), into one list; the object is
 * not changed. 1, or 0 for a null argument (*err -1). */
NUXKERNEL_API int nux_crvs_csec_obj(void* obj, double* P, double* N, double tol, NUX_LIST** list, int* err);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SHSEC_H */
