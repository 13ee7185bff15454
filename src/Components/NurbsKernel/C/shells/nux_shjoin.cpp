/* A face tried against and joined to a shell. */
#include "NurbsKernel/C/shells/nux_shjoin.h"

#include <algorithm>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/shells/nux_shwalk.h"
#include "NurbsKernel/C/topology/nux_shpred.h"

namespace {

// Copies the shell's face ring into a vector: the first call, with a null buffer, gives the count
// and the second fills it. Callers then walk the copy instead of the live ring.
std::vector<NUX_FACE *> shjoin_faces(NUX_SHELL *sh)
{
    std::vector<NUX_FACE *> out(static_cast<size_t>(nux_sh_faces_of(sh, nullptr, 0)));
    nux_sh_faces_of(sh, out.data(), static_cast<int>(out.size()));
    return out;
}

} // namespace

extern "C" {

int nux_f_join_sh_try(NUX_FACE *face, NUX_SHELL *shell, double tol, double end_tol, int mode, int samples,
                      double *gap, int *flip, rma_te_overlap_pre_fn pre, rma_te_overlap_post_fn post,
                      rma_te_split_fn split, void *hook_data, int *status)
{
    if (status)
        *status = 0;
    if (!face || !shell || !shell->face0)
        return 0;
    const int own = face->flipnorm;
    int count[2] = {0, 0};
    double worst[2] = {0.0, 0.0};
    const std::vector<NUX_FACE *> faces = shjoin_faces(shell);
    for (int o = 0; o < 2; ++o) {
        face->flipnorm = o == 0 ? own : 1 - own;
        for (NUX_FACE *g : faces) {
            // A face that already belongs to the shell is not tested against itself.
            if (g == face)
                continue;
            double d = 0.0;
            const int n = rma_join_face_face(g, face, tol, end_tol, pre ? mode : 0, pre ? samples : 5, 1, &d, pre,
                                             post, split, hook_data);
            if (n > 0) {
                count[o] += n;
                worst[o] = std::max(worst[o], d);
            }
        }
    }
    // The trials set flipnorm on the face itself, so the original value must be back before any
    // return below.
    face->flipnorm = own;
    if (count[0] <= 0 && count[1] <= 0)
        return 0;
    int pick;
    // Example: counts 3 and 2 with gaps 0.5 and 0.0001. If 0.5 reaches NUX_tol_dist, then 0.0001
    // <= 0.001 * 0.5 and the second orientation wins in spite of its fewer pairs. With equal
    // counts and equal gaps the face's own orientation is kept.
    if (count[0] == 0) {
        pick = 1;
    } else if (count[1] != 0 &&
               (count[0] == count[1] ||
                ((worst[0] >= NUX_tol_dist || worst[1] >= NUX_tol_dist) &&
                 std::min(worst[0], worst[1]) <= 0.001 * std::max(worst[0], worst[1])))) {
        pick = worst[1] < worst[0] ? 1 : 0;
    } else {
        pick = count[1] > count[0] ? 1 : 0;
    }
    if (flip)
        *flip = pick == 0 ? own : 1 - own;
    // The gap is only ever raised, so the caller must initialise it and can collect the maximum
    // over several calls.
    if (gap)
        *gap = std::max(*gap, worst[pick]);
    return count[pick];
}

int nux_sh_add_f_join(NUX_FACE **joined, NUX_FACE *face, NUX_SHELL *shell, double tol, double end_tol, int mode,
                      int samples, rma_te_overlap_pre_fn pre, rma_te_overlap_post_fn post, rma_te_split_fn split,
                      void *hook_data, int *status)
{
    if (joined)
        *joined = nullptr;
    if (status)
        *status = 0;
    if (!face || !shell)
        return 0;
    if (!shell->face0) {
        // A ring of one face points to itself both ways.
        face->next = face->prev = face;
        face->owner = shell;
        shell->face0 = face;
        return -1;
    }
    int result = 0;
    for (NUX_FACE *g : shjoin_faces(shell))
        if (g != face)
            result += rma_join_face_face(g, face, tol, end_tol, mode, samples, 0, nullptr, pre, post, split,
                                         hook_data);
    // The face is linked only after every join has been tried. The ring is circular, so it goes
    // between the last face and face0, and face0 stays first.
    if (result > 0) {
        NUX_FACE *first = shell->face0, *last = first->prev;
        face->prev = last;
        face->next = first;
        last->next = face;
        first->prev = face;
        face->owner = shell;
        // The stored box was made without the new face.
        if (shell->box)
            nux_db_mmbox(&shell->box, 3);
    }
    if (result != 0) {
        /* Classified again with the new face. */
        shell->outer = 0;
        nux_sh_set_outer(shell);
    }
    return result;
}

} // extern "C"
