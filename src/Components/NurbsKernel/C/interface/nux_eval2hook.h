/* Hook through which the compact-surface evaluation cache serves the
 * evaluations of the kernel surfaces it holds. The hook answers 1 and sets
 * *result when it evaluated obj itself, 0 to let the object's class slot
 * do it. Null: every evaluation goes to the class slot. C-compatible
 * header. */
#ifndef NUX_EVAL2HOOK_H
#define NUX_EVAL2HOOK_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*nux_eval2_hook_fn)(double u, double v, void *obj, int quadrant, int nder, double **out,
                                  int *result);
NUXKERNEL_API extern nux_eval2_hook_fn nux_eval2_hook;

#ifdef __cplusplus
}
#endif

#endif /* NUX_EVAL2HOOK_H */
