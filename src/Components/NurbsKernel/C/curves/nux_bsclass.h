/* Behaviour of the B-spline class: the display of splines as Bezier spans
 * through a host callback, and the geometric slots that the class record
 * carries (check, compare, copy, print, box, affine maps, closest point,
 * point test, activity, evaluation, spans, split). */
#ifndef NUX_BSCLASS_H
#define NUX_BSCLASS_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_object.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*nux_display_bez_fn)(int count, double *points);

/* Installs the Bezier display callback; returns the previous one. */
NUXKERNEL_API nux_display_bez_fn nux_display_bez_set(nux_display_bez_fn f);
/* The callback's result; -1 when none is installed. */
NUXKERNEL_API int nux_display_bez(int count, double *points);
/* Hands every non-empty span to the callback as homogeneous Bezier points
 * (x, y, z, w); -1 without a callback or when a call failed. */
NUXKERNEL_API int nux_display_bs(NUX_SPLINE *bs);

/* The evaluation slot of the NUX_SPLINE class (not exported): the
 * one-parameter entry knows its own class by it. */
int nux_bs_eval1(double t, void *obj, int side, int nder, double **out);
/* The slot for an open B-spline (chain, degree and form checked, no power
 * or [0, 1] Bezier spans) whose cursor span does not hold t well inside.
 * Not exported. */
int nux_bs_eval_open(double t, NUX_SPLINE *bs, int side, int nder, double **out);

/* Fills the geometric slots of the NUX_SPLINE class record. */
void nux__spline_geom_slots(NUX_CLASS_RECORD *rec);

#ifdef __cplusplus
}
#endif

#endif /* NUX_BSCLASS_H */
