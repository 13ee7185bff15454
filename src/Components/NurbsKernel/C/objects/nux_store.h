/* Recycling stores of small scratch objects: min-max boxes (dimension 0..4,
 * at most 660 each), one-span Bezier splines (degree 0..32, point size
 * 0..4, at most 10 per shape) and one-patch bi-Bezier surfaces (degrees
 * 0..32, point size 0..4, at most 10 per shape). The point size is dim + 1
 * for rational objects, else dim. The stores run between the kernel's lock
 * hooks; with the hooks cleared every request builds and every return
 * frees. C-compatible header. */
#ifndef NUX_STORE_H
#define NUX_STORE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

NUXKERNEL_API nux_mmbox *nux_get_box(int dim);
NUXKERNEL_API void nux_ret_box(nux_mmbox **box, int dim);

NUXKERNEL_API NUX_SPLINE *nux_bld_bs_Bez(int dim, int ctype, int degree, int rat, int form);
NUXKERNEL_API NUX_SPLINE *nux_Bez_get(int degree, int rat, int ctype, int dim);
NUXKERNEL_API void nux_Bez_ret(NUX_SPLINE **bs);

NUXKERNEL_API NUX_SURFACE *nux_get_bi_Bez(int mu, int mv, int ratu, int ratv, int dim);
NUXKERNEL_API void nux_ret_bi_Bez(NUX_SURFACE **srf);

/* Release functions run by the clean-up list. */
NUXKERNEL_API void nux_free_box_store(void);
NUXKERNEL_API void nux_Bez_free(void);
NUXKERNEL_API void nux_bi_Bez_free(void);

#ifdef __cplusplus
}
#endif

#endif /* NUX_STORE_H */
