/* Bracketed scalar root finders (Brent's method). C-compatible header. */
#ifndef NUX_ZEROIN_H
#define NUX_ZEROIN_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* f(x, data) -> value at x. */
typedef double (*nux_zeroin_fn)(double x, void *data);

/* Root of f on [a, b]. An end whose value is within NUX_tol_mach of zero is
 * returned as it stands (b is not evaluated when a qualifies); otherwise
 * nux_zeroin2 with both end values. */
NUXKERNEL_API double nux_zeroin(double a, double b, double tol, nux_zeroin_fn f, void *data);
/* Root of f on [a, b] for callers that hold fa = f(a) and fb = f(b), of
 * opposite signs (not checked: without a sign change the result is no
 * root). Ends when half the bracket is at most 2 NUX_tol_mach |x| + tol/2
 * or f is exactly 0. */
NUXKERNEL_API double nux_zeroin2(double a, double b, double fa, double fb, double tol,
                                 nux_zeroin_fn f, void *data);
/* nux_zeroin for the power-basis polynomial C[0] + ... + C[d] x^d: the
 * same end rule and stopping width, reached by Halley's steps on the
 * polynomial kept inside the bracket (Brent's steps when the ends show no
 * sign change); the polynomial is evaluated in place. */
NUXKERNEL_API double nux_zeroin_ply(const double *C, int d, double a, double b, double tol);
/* nux_zeroin_ply for callers that hold fa and fb, the polynomial's values
 * at a and b (nux_horner1); flat bit 1 (a) and bit 2 (b) tell ends where
 * the derivative vanishes, which only choose the first step. */
NUXKERNEL_API double nux_zeroin_ply2(const double *C, int d, double a, double b, double fa, double fb,
                                     double tol, int flat);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ZEROIN_H */
