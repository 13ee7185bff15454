/* Shell booleans of the Nux interface: union, intersection and difference
 * of two solids given as anything that converts to a shell. Result through
 * the last argument (cleared first, owned by the caller): 0 the boolean's
 * shell; 1 no intersection with b inside a (union a, intersection b,
 * difference a part of a with b as a cavity); 2 no intersection with a
 * inside b (union b, intersection a); -1 null result pointer, -2 a or b
 * null, -3 a and b equal, -4 / -5 a / b not a shell, -6 the boolean
 * reported an error, -7 disjoint (difference: a inside b, nothing left),
 * -8 difference of disjoint solids, -9 the cavity part could not be made,
 * -99 the result fails the check while checking is on. Shells sharing
 * walls count as nested: one none of whose faces lies outside the other
 * lies inside it.
 * C-compatible header. */
#ifndef NUX_NUXBOOL_H
#define NUX_NUXBOOL_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

NUXKERNEL_API int Nux_bool_union(void *a, void *b, void **result);
NUXKERNEL_API int Nux_bool_intersection(void *a, void *b, void **result);
NUXKERNEL_API int Nux_bool_difference(void *a, void *b, void **result);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXBOOL_H */
