/* Evaluation context of the tessellator: the object being tessellated
 * (face or surface) and wrappers that let a caller's point and normal
 * callbacks stand in for the surface. C-compatible header. */
#ifndef NUX_TSSEVAL_H
#define NUX_TSSEVAL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nux_tss_obp {
    void *obj;  /* face or surface being tessellated */
    void *face; /* the face, or null */
    void *srf;  /* the surface */
} NUX_TSS_OBP;

/* Callbacks get the caller's data pointer unchanged; -1 on failure. */
typedef int (*nux_tss_point_cb)(void *data, double u, double v, double *P);
typedef int (*nux_tss_normal_cb)(void *data, double u, double v, int quadrant, double *P, double *N);

/* Fills the context and clears the surface's evaluation cursor; 0. */
NUXKERNEL_API int nux_tss_obp_init(void *obj, NUX_TSS_OBP *obp);
NUXKERNEL_API int nux_tss_obp_cleanup(NUX_TSS_OBP *obp);
NUXKERNEL_API int nux_tss_eval2_0(double u, double v, NUX_TSS_OBP *obp, double *P);
NUXKERNEL_API int nux_tss_eval2_0_srf_cb(double u, double v, NUX_TSS_OBP *obp, double *P, nux_tss_point_cb point_cb,
                                         void *data);
NUXKERNEL_API int nux_tss_eval2_1(double u, double v, NUX_TSS_OBP *obp, double *P, double *Su, double *Sv);
NUXKERNEL_API int nux_tss_eval2_0normal_srf_cb(double u, double v, NUX_TSS_OBP *obp, int quadrant, double *P,
                                               double *N, nux_tss_normal_cb normal_cb, void *data);
NUXKERNEL_API int nux_tss_eval2_0normal(double u, double v, NUX_TSS_OBP *obp, int quadrant, double *P, double *N);

#ifdef __cplusplus
}
#endif

#endif /* NUX_TSSEVAL_H */
