/* A face against a shell: how many trimming-edge pairs each of its two
 * orientations would join with the shell's faces, and the join that adds
 * it to the shell. C-compatible header. */
#ifndef NUX_SHJOIN_H
#define NUX_SHJOIN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/shells/nux_fjoin.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Tries face in its own orientation and flipped against every face of
 * shell (the face-face join in its test-only form; mode and samples are
 * passed only with a pre-check hook, else 0 and 5). The pair count of the
 * better orientation (the smaller gap when the counts tie or one gap is
 * far smaller, else the larger count), 0 when neither joins or for a null
 * or empty shell; *flip the flipnorm of that orientation, *gap raised to
 * its largest gap. The face's own flipnorm is left as it was. */
NUXKERNEL_API int nux_f_join_sh_try(NUX_FACE *face, NUX_SHELL *shell, double tol, double end_tol, int mode,
                                    int samples, double *gap, int *flip, rma_te_overlap_pre_fn pre,
                                    rma_te_overlap_post_fn post, rma_te_split_fn split, void *hook_data,
                                    int *status);

/* Joins face with every face of shell and links it at the end of the
 * shell's ring when something was joined. The number of pairs joined; -1
 * when the shell had no face (the face becomes its only face); 0 when
 * nothing was joined (the face stays outside) or for null arguments.
 * The shell's outer flag is classified again when the result is not 0.
 * *joined (may be null) is set to null. */
NUXKERNEL_API int nux_sh_add_f_join(NUX_FACE **joined, NUX_FACE *face, NUX_SHELL *shell, double tol, double end_tol,
                                    int mode, int samples, rma_te_overlap_pre_fn pre, rma_te_overlap_post_fn post,
                                    rma_te_split_fn split, void *hook_data, int *status);

#ifdef __cplusplus
}
#endif

#endif
