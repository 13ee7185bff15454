/* Form and type flags of splines and curves: computed on demand and cached
 * in the records, with their value setters, end points of splines and
 * curves, the spline count of a curve and the joining of two spline ends. */
#ifndef NUX_FLAGS_H
#define NUX_FLAGS_H

#include <stdint.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

NUXKERNEL_API void nux_set_form_bs(NUX_SPLINE *bs);
NUXKERNEL_API NUX_SPLINE *nux_set_form_bs_invalid(NUX_SPLINE *bs);
NUXKERNEL_API int nux_set_form_bs_value(NUX_SPLINE *bs, int value);
NUXKERNEL_API int nux_get_form_bs(NUX_SPLINE *bs);
/* Control nodes the form and box of splines and the joins' junction
 * lookups walked on this thread. */
NUXKERNEL_API uint64_t nux_form_steps(void);
void nux_form_steps_add(uint64_t steps);
NUXKERNEL_API int nux_set_form_crv(struct NUX_CURVE *crv);
NUXKERNEL_API struct NUX_CURVE *nux_set_form_crv_invalid(struct NUX_CURVE *crv);
NUXKERNEL_API int nux_set_form_crv_value(struct NUX_CURVE *crv, int value);
NUXKERNEL_API int nux_get_form_crv(struct NUX_CURVE *crv);
NUXKERNEL_API int nux_set_type_bs(NUX_SPLINE *bs);
NUXKERNEL_API int nux_set_nbs(struct NUX_CURVE *crv);
/* side 0 the start, any other value the end; P receives dim doubles. */
NUXKERNEL_API void nux_set_pt_soe_bs(NUX_SPLINE *bs, int side, double *P);
NUXKERNEL_API void nux_set_pt_soe_crv(struct NUX_CURVE *crv, int side, double *P);
/* -1 different dimensions, 0 joined by extension, 1 a tangent was
 * degenerate, 2 a correction exceeded a quarter of the end interval. */
NUXKERNEL_API int nux_bs_join_ends(NUX_SPLINE *a, NUX_SPLINE *b);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FLAGS_H */
