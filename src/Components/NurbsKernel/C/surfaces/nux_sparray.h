/* Rectangular point array (class 10) and its points: the records live with
 * the surface records; this header stays for the routines that only read
 * point arrays. C-compatible header. */
#ifndef NUX_SPARRAY_H
#define NUX_SPARRAY_H

#include "NurbsKernel/C/surfaces/nux_srf.h"

#endif /* NUX_SPARRAY_H */
