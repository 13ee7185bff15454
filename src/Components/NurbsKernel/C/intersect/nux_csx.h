/* Rings of curve/surface intersection records within a tolerance: the
 * insertion rule that merges a record into an equal one and agrees the
 * side marks of records at one place, merging of working rings, end
 * marks, the side post-pass of the subdivision road and the thinning of a
 * finished ring. C-compatible header. */
#ifndef NUX_CSX_H
#define NUX_CSX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Working side marks of the piece/patch road; the driver leaves only -2,
 * -1, 0, 1 and 2. */
enum {
    NUX_CSX_ABOVE_ONE = 3,   /* above, judged from one sample towards the end */
    NUX_CSX_UNDECIDED = 4,   /* side not determined */
    NUX_CSX_ON_END_KNOT = -4, /* on the piece's own end knot */
    NUX_CSX_UNSET = 99
};

/* 1 when uv lies on a collapsed edge of the surface; the free parameter
 * then goes to the middle of its range. 0 otherwise, uv unchanged. */
NUXKERNEL_API int nux_srf_sing_uv(void *srf, double *uv);
/* Links rec into the header's ring in order of t (result 1, the ring owns
 * it) or merges it into a record at the same place (result 0, the caller
 * frees it); marks of records at one place are agreed first. */
NUXKERNEL_API int nux_csxd_add_data(NUX_CSXD_EPS *rec, NUX_XCS_HEADER *h);
/* Moves every record of *ring into the header's ring; the merged ones are
 * freed and *ring is left null. */
NUXKERNEL_API void nux_csxd_mrg_eps(NUX_XCS_HEADER *h, NUX_CSXD_EPS **ring);
/* from -2 on records at the curve's start, to -2 at its end. */
NUXKERNEL_API void nux_csxd_set_lr(NUX_XCS_HEADER *h);
/* Working marks to final ones; a tangent record on a domain edge gets 2 on
 * the side where the curve leaves the domain. */
NUXKERNEL_API void nux_csxd_fix_sides(NUX_XCS_HEADER *h);
/* Near duplicates of a finished ring go (end and boundary marks and the
 * closer record win), interior records of overlap runs go, and on a
 * closed surface a tangent run's boundary marks take its real sides. */
NUXKERNEL_API void nux_thin_Hcs(NUX_XCS_HEADER *h);

#ifdef __cplusplus
}
#endif

#endif /* NUX_CSX_H */
