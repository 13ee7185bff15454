/* Shells assembled from loose faces and surfaces. */
#include "NurbsKernel/C/shells/nux_shtopo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shwalk.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_shpred.h"

namespace {

// Returns a snapshot of the faces: the first call, with no buffer, yields the count that sizes the
// vector, and the second fills it. Callers can then relink the ring while they iterate.
std::vector<NUX_FACE *> shtopo_faces(NUX_SHELL *sh)
{
    std::vector<NUX_FACE *> out(static_cast<size_t>(nux_sh_faces_of(sh, nullptr, 0)));
    nux_sh_faces_of(sh, out.data(), static_cast<int>(out.size()));
    return out;
}

// Takes f out of its ring and leaves it as a ring of one. The shell's face0 is not touched, so a
// caller that unlinks the first face must move face0 itself.
void shtopo_unlink(NUX_FACE *f)
{
    f->prev->next = f->next;
    f->next->prev = f->prev;
    f->next = f->prev = f;
}

// Puts f just ahead of at. With at equal to face0 and face0 left alone, f becomes the last face of
// the ring; it becomes the first only if the caller also sets face0 to f, as nux_sh_edge_notwin
// does.
void shtopo_link_before(NUX_FACE *f, NUX_FACE *at)
{
    f->next = at;
    f->prev = at->prev;
    at->prev->next = f;
    at->prev = f;
}

// A box kept from before faces came or went may no longer bound the shell, so it is released when
// the face ring changes.
void shtopo_drop_box(NUX_SHELL *sh)
{
    if (sh->box)
        nux_db_mmbox(&sh->box, 3);
}

// State of one input object in nux_sh_topology_create, held at the same position as the object in
// the input array.
struct ShTopoWork {
    NUX_FACE *face;
    // Set once the face is placed, or from the start when the object yields no face.
    int done;
    // Join attempts so far, kept from one shell to the next. Faces with the fewest attempts are
    // taken first, which divides the work into rounds.
    int tries;
    int spare;
    // The flipnorm the face arrived with. It is restored after a failed join and compared after a
    // successful one to report a flip.
    int flip0;
    bool made; /* made here from a surface */
    bool placed;
};

/* ---- Connected sets ---- */

bool shtopo_normal(NUX_FACE *f, const double *P, double *N)
{
    // The unit normal at the surface point closest to P is the cross product Su x Sv, negated when
    // flipnorm is set, so the result follows the face's orientation and not just its surface.
    double uv[2], S[3], Su[3], Sv[3];
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(f->srf);
    if (rma_clspt_srf(s, P, 0, uv) < 0 || nux_eval2_1(uv[0], uv[1], s, S, Su, Sv) < 0)
        return false;
    N[0] = Su[1] * Sv[2] - Su[2] * Sv[1];
    N[1] = Su[2] * Sv[0] - Su[0] * Sv[2];
    N[2] = Su[0] * Sv[1] - Su[1] * Sv[0];
    const double L = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    // Written as a negated test so that a NaN length fails as well as a zero one. Where the
    // partial derivatives are parallel or vanish there is no normal, and shtopo_angle_ok then
    // rejects the pair.
    if (!(L > 0.0))
        return false;
    const double sg = f->flipnorm ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i)
        N[i] *= sg / L;
    return true;
}

/* The faces along te's 3D curve agree within angtol (folded-back faces do
 * not). */
bool shtopo_angle_ok(NUX_TEDGE *te, double angtol)
{
    void *E = nux_edge_of_te(te);
    NUX_FACE *fa = nux_face_of_te(te), *fb = nux_face_of_te(te->twin);
    double d[2];
    if (!E || !fa || !fb || nux_domain(E, d) != 0)
        return false;
    for (int k = 0; k <= 10; ++k) {
        // Eleven samples, both ends included. The last takes d[1] itself, so rounding cannot carry
        // the parameter past the end of the domain.
        const double t = k == 10 ? d[1] : d[0] + k * (d[1] - d[0]) / 10;
        double P[3], Na[3], Nb[3];
        if (nux_eval1_0(t, E, P) < 0 || !shtopo_normal(fa, P, Na) || !shtopo_normal(fb, P, Nb))
            return false;
        const double c = Na[0] * Nb[0] + Na[1] * Nb[1] + Na[2] * Nb[2];
        // Rounding can push c slightly beyond 1; fabs keeps the root real.
        const double s = std::sqrt(std::fabs(1.0 - c * c));
        // The measure is the sine of the angle between the normals, not the angle. With c = 0.8 it
        // is 0.6; with c = -0.8 it is 2 pi - 0.6, about 5.68, so opposed normals exceed an
        // ordinary angtol.
        const double measure = c >= 0.0 ? s : 2.0 * M_PI - s;
        if (measure > angtol)
            return false;
    }
    return true;
}

/* Joins working face f to the working shell; the pairs kept, 0 when it
 * does not join (its flipnorm restored). */
int shtopo_add_to_set(NUX_SHELL *sh, NUX_FACE *f, double tol, int check, double angtol)
{
    // The face is tried as it stands first, and with its normal reversed only if that joined
    // nothing. A count above zero ends the attempts with the flipnorm that worked still set.
    const int own = f->flipnorm;
    const std::vector<NUX_FACE *> faces = shtopo_faces(sh);
    int count = 0;
    for (int attempt = 0; attempt < 2 && count == 0; ++attempt) {
        if (attempt == 1)
            f->flipnorm = 1 - own;
        // Every face of the set is tried, since f may share edges with several. Negative results
        // count as zero so that they cannot cancel pairs already joined.
        for (NUX_FACE *g : faces)
            count += std::max(0, rma_join_face_face(g, f, tol, tol, 0, 10, 0, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr));
    }
    if (count > 0 && check) {
        // The count starts again and now holds only pairs that pass the angle test. If none does,
        // f is treated as not joined at all.
        count = 0;
        for (NUX_BOUNDARY *b = f->ob; b;) {
            for (NUX_TEDGE *te = b->te0; te;) {
                NUX_TEDGE *tw = te->twin;
                // Twins within f itself, such as the two sides of a seam, are neither counted nor
                // undone.
                if (tw && nux_face_of_te(tw) != f && (te->edge || tw->edge)) {
                    if (shtopo_angle_ok(te, angtol)) {
                        ++count;
                    } else {
                        // A joined pair can hold its 3D curve on one side only. The side without
                        // it gets a copy before the twin links are cut, otherwise it would be left
                        // with no curve.
                        NUX_TEDGE *bare = te->edge ? tw : te, *full = te->edge ? te : tw;
                        bare->edge = nux_copy(full->edge);
                        te->twin = tw->twin = nullptr;
                        te->gcon = tw->gcon = -1;
                    }
                }
                te = te->next;
                if (te == b->te0)
                    break;
            }
            b = b->next;
            if (b == f->ob)
                break;
        }
    }
    if (count == 0) {
        // Restoring flipnorm and clearing the owner leaves f ready to be tried again, against this
        // set once it has grown or against a later one.
        f->flipnorm = own;
        f->owner = nullptr;
        return 0;
    }
    shtopo_link_before(f, sh->face0);
    f->owner = sh;
    sh->outer = 0;
    nux_sh_set_outer(sh);
    return count;
}

} // namespace

extern "C" {

// Moves the faces that have an untwinned edge to the front of the ring and returns their number.
// Each one found goes ahead of the previous, so their order is reversed: from A B C D with B and D
// open, the ring becomes D B C A, first is D and last is B.
int nux_sh_edge_notwin(NUX_SHELL *shell, NUX_FACE **first, NUX_FACE **last)
{
    if (first)
        *first = nullptr;
    if (last)
        *last = nullptr;
    if (!shell || !shell->face0)
        return 0;
    const std::vector<NUX_FACE *> faces = shtopo_faces(shell);
    NUX_FACE *head = nullptr, *tail = nullptr;
    int n = 0;
    for (NUX_FACE *f : faces) {
        if (nux_n_face_null_twin(f, 1) <= 0)
            continue;
        if (!head) {
            tail = f;
        } else if (f != head) {
            shtopo_unlink(f);
            shtopo_link_before(f, head);
        }
        head = f;
        shell->face0 = f;
        ++n;
    }
    if (first)
        *first = head;
    if (last)
        *last = tail;
    return n;
}

// Chooses the orientation by a trial, then joins. The face can keep a changed flipnorm even when
// the join itself returns 0, so a caller that needs the old value must save it.
int nux_sh_join_face_e(NUX_SHELL *shell, NUX_FACE *face, double tol, double end_tol, int mode, int samples,
                       NUX_FACE **last)
{
    if (last)
        *last = nullptr;
    if (!shell || !face)
        return 0;
    // An empty shell has nothing to try against, so the face keeps its orientation there.
    if (shell->face0) {
        double gap = 0.0;
        int flip = face->flipnorm;
        if (nux_f_join_sh_try(face, shell, tol, end_tol, 0, 5, &gap, &flip, nullptr, nullptr, nullptr, nullptr,
                              nullptr) > 0)
            face->flipnorm = flip;
    }
    return nux_sh_add_f_join(nullptr, face, shell, tol, end_tol, mode, samples, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
}

// Joins the open faces of b to those of a and, if at least one pair is made, moves all of b's
// faces into a. The shell b is then empty but not deleted. Even when 0 is returned, both rings may
// have been reordered by the search for open faces.
int nux_sh_join_sh(NUX_SHELL *a, NUX_SHELL *b, double tol, NUX_FACE **last)
{
    if (last)
        *last = nullptr;
    if (!a || !b || a == b || !a->face0 || !b->face0)
        return 0;
    // The tolerance is never finer than NUX_tol_dist, and the same value serves the box tests and
    // the joins.
    const double d = std::max(tol, NUX_tol_dist);
    if (!nux_boxes_meet3(nux_box(a), nux_box(b), d))
        return 0;
    NUX_FACE *a_first = nullptr, *b_first = nullptr;
    const int na = nux_sh_edge_notwin(a, &a_first, nullptr);
    const int nb = nux_sh_edge_notwin(b, &b_first, nullptr);
    if (na <= 0 || nb <= 0)
        return 0;
    /* The open faces stand at the front of each ring; taken before any join
     * closes some of them. */
    std::vector<NUX_FACE *> open_a, open_b;
    for (NUX_FACE *f = a_first; static_cast<int>(open_a.size()) < na; f = f->next)
        open_a.push_back(f);
    for (NUX_FACE *f = b_first; static_cast<int>(open_b.size()) < nb; f = f->next)
        open_b.push_back(f);
    nux_mmbox *bbox = nux_box(b);
    int total = 0;
    for (NUX_FACE *fa : open_a) {
        nux_mmbox *fabox = nux_box(fa);
        if (!nux_boxes_meet3(fabox, bbox, d))
            continue;
        for (NUX_FACE *fb : open_b) {
            if (!nux_boxes_meet3(nux_box(fb), fabox, d))
                continue;
            const int c = rma_join_face_face(fa, fb, d, d, 0, 10, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (c > 0)
                total += c;
        }
    }
    if (total == 0)
        return 0;
    /* The union box is taken before the rings merge. */
    nux_mmbox *abox = nux_box(a);
    nux_mmbox *ubox = nullptr;
    if (abox && bbox) {
        ubox = nux_bld_mmbox(3);
        nux_box_box_join(abox, bbox, ubox, 3);
    }
    // Owners change while b is still a ring of its own; after the splice, a walk from b's first
    // face would run through a's faces too.
    for (NUX_FACE *f : shtopo_faces(b))
        f->owner = a;
    // Both last faces are read before any link changes. The result runs a0 to a_last, then b0 to
    // b_last, and back to a0.
    NUX_FACE *a0 = a->face0, *a_last = a0->prev, *b0 = b->face0, *b_last = b0->prev;
    a_last->next = b0;
    b0->prev = a_last;
    b_last->next = a0;
    a0->prev = b_last;
    b->face0 = nullptr;
    shtopo_drop_box(b);
    shtopo_drop_box(a);
    // The union box is stored only after a's old box is released; the other way round, the new one
    // would be released.
    a->box = ubox;
    a->outer = 0;
    nux_sh_set_outer(a);
    return total;
}

// Returns 1 when the face joined as it came, 0 when it was put in without a join or started a new
// shell, and -1 with status 1 on a null argument.
int nux_f_add_to_sh(NUX_FACE *face, NUX_SHELL **shell, int join, int *status)
{
    if (status)
        *status = 0;
    if (!face || !shell) {
        if (status)
            *status = 1;
        return -1;
    }
    if (!*shell) {
        face->next = face->prev = face;
        *shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, face);
        nux_sh_set_outer(*shell);
        return 0;
    }
    NUX_SHELL *sh = *shell;
    if (join && sh->face0) {
        const int own = face->flipnorm;
        const double tol = 10.0 * NUX_tol_dist;
        const int res = nux_sh_join_face_e(sh, face, tol, tol, 0, 10, nullptr);
        if (res > 0) {
            if (face->flipnorm == own)
                return 1;
            /* Joined only when flipped: it goes in loose, as it came. */
            nux_face_ext(sh, face);
        }
    }
    if (face->owner != sh) {
        // Reached by faces that were not joined or were taken out again. The ring start is passed
        // through a local and written back, since linking into a ring may change it.
        NUX_FACE *ring = sh->face0;
        nux_f_add_to_loop(face, &ring);
        sh->face0 = ring;
        face->owner = sh;
    }
    shtopo_drop_box(sh);
    sh->outer = 0;
    nux_sh_set_outer(sh);
    return 0;
}

// Builds shells greedily from loose faces and surfaces. Each shells[j] is read as input: null
// starts a new shell, anything else is extended. Without one, shells needs n initialised entries.
// Entries of created past the last shell reached are not written.
int nux_sh_topology_create(int n, void **objects, int bestfit, double tol, double end_tol, int mode, int samples,
                           int one, NUX_SHELL **shells, int *created, int *index, int *flip, int *aborted,
                           nux_sh_abort_fn abort_fn, nux_sh_progress_fn progress, rma_te_overlap_pre_fn pre,
                           rma_te_overlap_post_fn post, rma_te_split_fn split, void *hook_data)
{
    if (aborted)
        *aborted = 0;
    if (n <= 0 || !objects || !shells)
        return 0;
    std::vector<ShTopoWork> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ShTopoWork &r = w[static_cast<size_t>(i)];
        r = {nullptr, 0, 0, 0, 0, false, false};
        if (index)
            index[i] = -1;
        if (flip)
            flip[i] = 0;
        void *o = objects[i];
        const int id = o ? nux_id_object(o) : 0;
        if (id == NUX_FACE_ID) {
            r.face = static_cast<NUX_FACE *>(o);
        } else if (id == NUX_SURFACE_ID) {
            r.face = nux_face_srf(o);
            r.made = r.face != nullptr;
        }
        if (r.face) {
            r.flip0 = r.face->flipnorm;
        } else {
            r.done = 1;
        }
    }
    int placed_total = 0;
    bool stop_all = false;
    auto report = [&](int i) {
        if (progress)
            progress(hook_data, i, placed_total, w[static_cast<size_t>(i)].face);
    };
    // Records a success. The total is raised before the report, so the progress callback sees a
    // count that includes this face.
    auto place = [&](int i, int j) {
        ShTopoWork &r = w[static_cast<size_t>(i)];
        r.done = 1;
        r.placed = true;
        ++placed_total;
        if (index)
            index[i] = j;
        if (flip)
            flip[i] = r.face->flipnorm != r.flip0 ? 1 : 0;
        report(i);
    };
    for (int j = 0; j < n && !stop_all; ++j) {
        if (std::all_of(w.begin(), w.end(), [](const ShTopoWork &r) { return r.done; }))
            break;
        const bool was_null = shells[j] == nullptr;
        int placed_here = 0;
        if (was_null) {
            // A new shell is seeded with the first pending face, which counts as placed although
            // nothing was joined.
            for (int i = 0; i < n; ++i) {
                ShTopoWork &r = w[static_cast<size_t>(i)];
                if (r.done || !r.face)
                    continue;
                r.face->next = r.face->prev = r.face;
                shells[j] = nux_bld_sh(nullptr, nullptr, nullptr, 0, r.face);
                place(i, j);
                ++placed_here;
                break;
            }
        }
        NUX_SHELL *sh = shells[j];
        int last_tries = -1, last_count = -1;
        while (sh && !stop_all) {
            // Finds the lowest number of attempts among pending faces and how many share it; only
            // those are candidates in this step.
            int least = -1, having = 0;
            for (const ShTopoWork &r : w)
                if (!r.done) {
                    if (least < 0 || r.tries < least) {
                        least = r.tries;
                        having = 1;
                    } else if (r.tries == least) {
                        ++having;
                    }
                }
            if (least < 0)
                break;
            // With three faces at 0 tries that all fail, the next round finds three at 1 try: the
            // same count, so the shell is finished. Had one joined, two would remain and another
            // round would run, as the new face may offer them an edge.
            if (last_tries >= 0 && least > last_tries && having == last_count)
                break; /* a whole round added nothing */
            if (last_tries < 0 || least > last_tries) {
                last_tries = least;
                last_count = having;
            }
            int chosen = -1, chosen_flip = 0;
            // The ceiling for a best fit. With tol 0.01, a gap of 0.015 is accepted, a later 0.004
            // replaces it, and a gap of 0.02 is refused.
            double best_gap = 2.0 * tol;
            nux_mmbox *sbox = nux_box(sh);
            for (int i = 0; i < n && !stop_all; ++i) {
                ShTopoWork &r = w[static_cast<size_t>(i)];
                if (r.done || r.tries != least)
                    continue;
                if (!r.face) {
                    r.done = 1;
                    report(i);
                    continue;
                }
                if (abort_fn && abort_fn(hook_data)) {
                    if (aborted)
                        *aborted = 1;
                    stop_all = true;
                    break;
                }
                nux_mmbox *fbox = nux_box(r.face);
                if (!nux_boxes_meet3(fbox, sbox, tol))
                    continue;
                // Without bestfit, the first face whose box comes near the shell is taken, and the
                // join decides whether it fits.
                if (!bestfit) {
                    chosen = i;
                    break;
                }
                // Once there is a candidate, only faces close to it are measured against it. The
                // others keep their number of tries and stay pending.
                if (chosen >= 0 && !nux_boxes_meet3(fbox, nux_box(w[static_cast<size_t>(chosen)].face), tol))
                    continue;
                double gap = 0.0;
                int fl = r.face->flipnorm;
                const int c = nux_f_join_sh_try(r.face, sh, tol, end_tol, mode, samples, &gap, &fl, pre, post, split,
                                                hook_data, nullptr);
                if (c > 0 && gap < best_gap) {
                    best_gap = gap;
                    chosen = i;
                    chosen_flip = fl;
                }
            }
            if (stop_all || chosen < 0)
                break;
            ShTopoWork &r = w[static_cast<size_t>(chosen)];
            int res;
            if (bestfit) {
                // The trial worked on a copy of the flipnorm, so the winning orientation has to be
                // set before the real join.
                r.face->flipnorm = chosen_flip;
                res = nux_sh_add_f_join(nullptr, r.face, sh, tol, end_tol, mode, samples, pre, post, split,
                                        hook_data, nullptr);
            } else {
                res = nux_sh_join_face_e(sh, r.face, tol, end_tol, mode, samples, nullptr);
            }
            ++r.tries;
            if (res != 0) {
                // The shell has grown, so its box must be built anew before the next candidates
                // are tested against it.
                shtopo_drop_box(sh);
                place(chosen, j);
                ++placed_here;
            } else {
                r.face->flipnorm = r.flip0; /* left as it came */
            }
        }
        // 0 means nothing was added, 1 that a given shell grew, 2 that the shell was made here.
        if (created)
            created[j] = placed_here == 0 ? 0 : (was_null ? 2 : 1);
        if (!shells[j] || (one && j == 0))
            break;
    }
    /* Faces made here from surfaces that no shell took: the surfaces stay
     * the caller's. */
    for (ShTopoWork &r : w)
        if (r.made && !r.placed && r.face) {
            // Detaching the surface first keeps it from being deleted along with the face. This
            // also runs after an abort.
            r.face->srf = nullptr;
            void *p = r.face;
            nux_delete(&p);
            r.face = nullptr;
        }
    return placed_total > 0 ? 1 : 0;
}

// Numbers the objects by connected set, from 1, and returns the number of sets. flip[i] is 1 when
// object i had to be reversed to agree with its set.
int nux_srfobjs_to_connected_sets(int n, void **objects, double tol, int check, double angtol, int *flip, int *set)
{
    if (n < 1 || !objects || !flip || !set)
        return 0;
    if (n == 1) {
        set[0] = 1;
        flip[0] = 0;
        return 1;
    }
    /* Working copies: the caller's objects stay as they are. */
    std::vector<NUX_FACE *> wf(static_cast<size_t>(n), nullptr);
    // The surface each working copy came from, kept because the copies no longer show which inputs
    // shared one.
    std::vector<void *> orig(static_cast<size_t>(n), nullptr);
    std::vector<int> start(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        void *o = objects[i];
        const int id = o ? nux_id_object(o) : 0;
        if (id == NUX_SURFACE_ID) {
            wf[i] = nux_face_srf(nux_srf_copy(static_cast<NUX_SURFACE *>(o), nullptr));
            orig[i] = o;
        } else if (id == NUX_FACE_ID) {
            wf[i] = nux_face_copy(static_cast<NUX_FACE *>(o), 1);
            orig[i] = static_cast<NUX_FACE *>(o)->srf;
        }
        if (wf[i]) {
            wf[i]->owner = nullptr;
            wf[i]->next = wf[i]->prev = wf[i];
            start[i] = wf[i]->flipnorm;
        }
        set[i] = 0;
        flip[i] = 0;
    }
    std::vector<NUX_SHELL *> shells;
    int cur = 0;
    // Opens the next set with object i as its first member. An object that is neither face nor
    // surface gets a set of its own with a null shell, which keeps shells in step with the set
    // numbers.
    auto new_set = [&](int i) {
        ++cur;
        set[i] = cur;
        flip[i] = 0;
        if (wf[i])
            shells.push_back(nux_bld_sh(nullptr, nullptr, nullptr, 0, wf[i]));
        else
            shells.push_back(nullptr);
    };
    new_set(0);
    // Passes repeat while the set grows, because an earlier object may touch one added later. If 0
    // touches 2 and 2 touches 1, the first pass rejects 1 and adds 2, and the second adds 1. A
    // pass that adds nothing opens a new set at the lowest free index.
    for (;;) {
        bool left = false, added = false;
        NUX_SHELL *sh = shells.back();
        for (int i = 0; i < n; ++i) {
            if (set[i])
                continue;
            if (!wf[i] || !sh) {
                left = true;
                continue;
            }
            bool ok = shtopo_add_to_set(sh, wf[i], tol, check, angtol) > 0;
            // Faces on the same input surface belong together even when no edges join. The face
            // then takes the flipnorm of the member it matches and is linked in without twins.
            if (!ok)
                for (NUX_FACE *g : shtopo_faces(sh)) {
                    const auto k = std::find(wf.begin(), wf.end(), g) - wf.begin();
                    if (k < n && orig[static_cast<size_t>(k)] == orig[i]) {
                        wf[i]->flipnorm = g->flipnorm;
                        shtopo_link_before(wf[i], sh->face0);
                        wf[i]->owner = sh;
                        ok = true;
                        break;
                    }
                }
            if (ok) {
                set[i] = cur;
                flip[i] = wf[i]->flipnorm != start[i] ? 1 : 0;
                added = true;
            } else {
                left = true;
            }
        }
        if (!left)
            break;
        if (added)
            continue;
        for (int i = 0; i < n; ++i)
            if (!set[i]) {
                new_set(i);
                break;
            }
    }
    /* Faces no set took first; the shells free their own. */
    for (int i = 0; i < n; ++i)
        if (wf[i] && !wf[i]->owner) {
            // The owner decides who frees a working face. One linked into a set's ring without its
            // owner set would be deleted here and again with the shell.
            void *p = wf[i];
            nux_delete(&p);
        }
    for (NUX_SHELL *s : shells)
        if (s) {
            void *p = s;
            nux_delete(&p);
        }
    return cur;
}

} // extern "C"
