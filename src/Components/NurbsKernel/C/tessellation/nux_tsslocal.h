/* Small helpers for the tessellator's inner loops. C++ only.
 *
 * nux_tss_fmin and nux_tss_fmax answer as the C library's fmin and fmax for
 * every pair (the second value on a tie, as the x86-64 library does; the
 * number when one side is not a number) without the library call, which
 * the compiler keeps to honour not-a-number inputs. The extent and side
 * tests run them by the million.
 *
 * NuxLocalVec (objects/nux_localvec.h) holds the short edge lists of a cut
 * or a triangulation. */
#ifndef NUX_TSSLOCAL_H
#define NUX_TSSLOCAL_H

#include "NurbsKernel/C/objects/nux_localvec.h"

inline double nux_tss_fmin(double a, double b) { return a < b || b != b ? a : b; }
inline double nux_tss_fmax(double a, double b) { return a > b || b != b ? a : b; }

#endif
