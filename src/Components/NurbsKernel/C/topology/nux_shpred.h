/* Shell predicates by straight probes through the faces: a point inside a
 * closed shell, which way the shell's faces point, one shell inside
 * another. C-compatible header. */
#ifndef NUX_SHPRED_H
#define NUX_SHPRED_H

#include "NurbsKernel/C/topology/nux_topo.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when P lies inside the closed shell, 0 outside, undecided, for a null
 * or open shell, -1 on the shell (within NUX_tol_dist). The crossings are
 * found within x. */
NUXKERNEL_API int nux_q_pt_in_sh(const double *P, NUX_SHELL *shell, double x);
/* Sets the shell's outer flag when it is 0: 1 the face normals point
 * outwards, -1 inwards, 2 undecided; 0 stays for an open shell or one
 * without faces. Returns the flag (0 for a null shell). */
NUXKERNEL_API int nux_sh_set_outer(NUX_SHELL *shell);
/* 2 when shell 1 lies inside shell 2, 1 when shell 2 lies inside shell 1,
 * else 0. */
NUXKERNEL_API int nux_q_sh_in_sh(NUX_SHELL *sh1, NUX_SHELL *sh2, double x);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SHPRED_H */
