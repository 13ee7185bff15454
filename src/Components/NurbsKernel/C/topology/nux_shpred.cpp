// Shell predicates: the crossing nearest a point along a segment to one of
// the shell's faces tells inside from outside; a ray from a face along its
// normal tells which way the faces point.
#include "NurbsKernel/C/topology/nux_shpred.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_tefx.h"

namespace {

// Squared distance: callers compare it with squared tolerances such as NUX_tol_dist2, and only the
// box diagonal in nux_sh_set_outer takes the root.
double shpred_d2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// False for a null object, a missing box or one whose min exceeds its max on the first axis; mn
// and mx are written only on success.
bool shpred_box(void *ob, double *mn, double *mx)
{
    nux_mmbox *b = ob ? nux_box(ob) : nullptr;
    if (!b || !b->min || !b->max || b->min[0] > b->max[0])
        return false;
    for (int i = 0; i < 3; ++i)
        mn[i] = b->min[i], mx[i] = b->max[i];
    return true;
}

// Wraps to the first face when next is null, so the search loops work on a closed ring as well as
// on a null-ended list.
NUX_FACE *shpred_next(NUX_SHELL *sh, NUX_FACE *f)
{
    return f->next ? f->next : sh->face0;
}

// The face whose box centre lies nearest Q (the first on ties).
NUX_FACE *shpred_nearest_face(NUX_SHELL *sh, const double *Q)
{
    NUX_FACE *best = sh->face0;
    // A negative bd means no box has been seen yet. Faces without a usable box are passed over,
    // and if none has one the shell's first face is returned.
    double bd = -1.0;
    NUX_FACE *f = sh->face0;
    do {
        double mn[3], mx[3];
        if (shpred_box(f, mn, mx)) {
            const double c[3] = {0.5 * (mn[0] + mx[0]), 0.5 * (mn[1] + mx[1]), 0.5 * (mn[2] + mx[2])};
            const double d = shpred_d2(c, Q);
            if (bd < 0.0 || d < bd) {
                bd = d;
                best = f;
            }
        }
        f = shpred_next(sh, f);
    } while (f && f != sh->face0);
    return best;
}

// From start on, the first face with a point well inside it: the face, its
// (u, v) and the surface point.
NUX_FACE *shpred_active_face(NUX_SHELL *sh, NUX_FACE *start, double *uv, double *S)
{
    NUX_FACE *f = start;
    do {
        double u = 0.0, v = 0.0, X[4];
        int doubt = 0;
        // The surface is evaluated only once nux_uv_f_act has delivered a (u, v); a face that
        // fails either step is skipped, and a full turn back to start without success gives null.
        if (f->srf && nux_uv_f_act(f, &u, &v, 100.0 * NUX_tol_knot2, &doubt) &&
            nux_eval2_0(u, v, f->srf, X) >= 0) {
            uv[0] = u, uv[1] = v;
            S[0] = X[0], S[1] = X[1], S[2] = X[2];
            return f;
        }
        f = shpred_next(sh, f);
    } while (f && f != start);
    return nullptr;
}

// A loose straight trimming edge from A to B (owning its line).
NUX_TEDGE *shpred_segment(const double *A, const double *B)
{
    // Knots 0 and 1 make the parameter the fraction of the way from A to B: t = 0.25 is a quarter
    // along.
    const double knots[2] = {0.0, 1.0};
    const double pts[6] = {A[0], A[1], A[2], B[0], B[1], B[2]};
    int err = 0;
    NUX_SPLINE *bs = nux_bs_array(1, 1, knots, 0, pts, 3, 0, &err);
    if (!bs)
        return nullptr;
    return nux_bld_te(nullptr, nullptr, nullptr, bs, 0.0, 0, -1, 1, nullptr, 0.0, nullptr);
}

// Clears the caller's pointer, so a second call on the same variable does nothing.
void shpred_free_segment(NUX_TEDGE **te)
{
    void *p = *te;
    if (p)
        nux_delete(&p);
    *te = nullptr;
}

// Closed means that nux_n_sh_null_twin counts no trimming edge without a twin; a shell without
// faces is not closed.
bool shpred_closed(NUX_SHELL *sh)
{
    return sh && sh->face0 && nux_n_sh_null_twin(sh, 1) == 0;
}

} // namespace

extern "C" {

// Each pass aims a segment from P at a point inside one face, intersects it with the shell's faces
// and keeps the crossing nearest P. The side from which the segment reaches that crossing gives
// the answer. A crossing on or along a face boundary tells no side, so the next pass aims
// elsewhere, for at most 20 passes.
int nux_q_pt_in_sh(const double *P, NUX_SHELL *shell, double x)
{
    if (!P || !shell || !shell->face0)
        return 0;
    nux_mmbox *box = nux_box(shell);
    if (!box || !nux_box_Vin(P, box, 3) || !shpred_closed(shell))
        return 0;
    NUX_FACE *start = shpred_nearest_face(shell, P);
    for (int pass = 0; pass < 20; ++pass) {
        double uv[2], S[3];
        NUX_FACE *first = shpred_active_face(shell, start, uv, S);
        if (!first)
            return 0;
        double end[3] = {S[0], S[1], S[2]};
        // The slack of 2x lets the crossing at the aimed point itself pass the strict comparison
        // below: with a squared distance of 25 and x = 0.001 the first bound is 25.002.
        double bound = shpred_d2(P, S) + 2.0 * x;
        NUX_TEDGE *seg = shpred_segment(P, end);
        if (!seg)
            return 0;
        int inside = 0;
        NUX_FACE *ambiguous = nullptr;
        NUX_FACE *f = shell->face0;
        do {
            NUX_TEFXDP *ring = nullptr;
            int flag = 0, st = 0;
            nux_x_te_face_eps(seg, f, x, &ring, &flag, &st);
            bool shorten = false;
            if (!flag && !st)
                for (NUX_TEFXDP *p = ring; p && !ambiguous;) {
                    const double d2 = shpred_d2(p->P, P);
                    // P itself lies on this face, so no side can be told. Ring and segment are
                    // both released before leaving.
                    if (d2 < NUX_tol_dist2) {
                        nux_db_tefxdpl(&ring);
                        shpred_free_segment(&seg);
                        return -1;
                    }
                    if (d2 < bound && p->tefxd0) {
                        bound = d2;
                        // The code before the crossing is relative to the face normal: 1 or 2
                        // means P is on the side the normal points to, a negative code the side
                        // behind it, and 3 or 4 that the segment already runs in the face or along
                        // its boundary.
                        const int code = p->tefxd0->ip1[0];
                        if (code == 1 || code == 2)
                            inside = 0;
                        else if (code < 0)
                            inside = 1;
                        else if (code > 2)
                            ambiguous = f;
                        end[0] = p->P[0], end[1] = p->P[1], end[2] = p->P[2];
                        shorten = true;
                    }
                    p = p->next != ring ? p->next : nullptr;
                }
            nux_db_tefxdpl(&ring);
            if (ambiguous)
                break;
            // The segment now ends at the nearest crossing found, so the faces still to come are
            // probed over a shorter length.
            if (shorten) {
                shpred_free_segment(&seg);
                seg = shpred_segment(P, end);
                if (!seg)
                    return 0;
            }
            f = f->next;
        } while (f && f != shell->face0);
        shpred_free_segment(&seg);
        // The codes assume normals pointing outwards. With outer -1, a point in the middle of a
        // box is reached with code 1, inside is 0, and the negation returns 1.
        if (!ambiguous)
            return shell->outer < 0 ? !inside : inside;
        // Aiming at the ambiguous face changes the direction; if it was the target already, its
        // successor is taken so that the next pass differs.
        start = ambiguous != start ? ambiguous : shpred_next(shell, ambiguous);
    }
    return 0;
}

// Sends a segment from a face point along the face's normal out of the shell's box and counts the
// points where it meets faces. The count includes the starting point.
int nux_sh_set_outer(NUX_SHELL *shell)
{
    if (!shell)
        return 0;
    if (!shpred_closed(shell)) {
        shell->outer = 0;
        return 0;
    }
    // A flag that is already set is returned as it is, 2 included; to have it computed again,
    // outer must be 0 on entry.
    if (shell->outer != 0)
        return shell->outer;
    double mn[3], mx[3];
    if (!shpred_box(shell, mn, mx))
        return shell->outer;
    const double diag = std::sqrt(shpred_d2(mn, mx));
    NUX_FACE *start = shpred_nearest_face(shell, mx);
    for (int pass = 0; pass < 21; ++pass) {
        double uv[2], S[3], X[4], N[3];
        NUX_FACE *g = shpred_active_face(shell, start, uv, S);
        if (!g || nux_eval_srf_0_n(uv[0], uv[1], static_cast<NUX_SURFACE *>(g->srf), X, N) < 0)
            break;
        // Two points of the box are at most diag apart, so with a unit normal 1.2 times that ends
        // outside it: a diagonal of 5 gives a segment of length 6. The sign follows flipnorm, so
        // the segment leaves along the face's normal and not the surface's.
        const double s = (g->flipnorm == 1 ? -1.2 : 1.2) * diag;
        const double E[3] = {S[0] + s * N[0], S[1] + s * N[1], S[2] + s * N[2]};
        NUX_TEDGE *seg = shpred_segment(S, E);
        if (!seg)
            break;
        int count = 0;
        NUX_FACE *ambiguous = nullptr;
        NUX_FACE *f = shell->face0;
        do {
            NUX_TEFXDP *ring = nullptr;
            int flag = 0, st = 0;
            nux_x_te_face_eps(seg, f, 10.0 * NUX_tol_dist, &ring, &flag, &st);
            for (NUX_TEFXDP *p = ring; p && !ambiguous;) {
                ++count;
                for (NUX_TEFXD *d = p->tefxd0; d;) {
                    // Codes 3 and 4 mean the segment runs within a face or along its boundary,
                    // where counting points says nothing about crossings.
                    if (d->ip1[0] > 2 || d->ip1[1] > 2)
                        ambiguous = f;
                    d = d->next != p->tefxd0 ? d->next : nullptr;
                }
                p = p->next != ring ? p->next : nullptr;
            }
            nux_db_tefxdpl(&ring);
            f = f->next;
        } while (f && f != shell->face0 && !ambiguous);
        shpred_free_segment(&seg);
        if (!ambiguous) {
            // On a convex shell outward normals meet only the starting face, a count of 1; inward
            // normals also meet the far side, a count of 2, giving -1.
            shell->outer = (count == 0 || count % 2) ? 1 : -1;
            return shell->outer;
        }
        start = ambiguous != start ? ambiguous : shpred_next(shell, ambiguous);
    }
    // Reached when a step failed or when every pass was ambiguous.
    shell->outer = 2;
    return shell->outer;
}

// Decides by one point of each shell once their boxes overlap, so it tells containment only for
// shells that do not cut each other. A point on the other shell (-1) does not count as inside.
int nux_q_sh_in_sh(NUX_SHELL *sh1, NUX_SHELL *sh2, double x)
{
    if (!sh1 || !sh2 || !sh1->face0 || !sh2->face0)
        return 0;
    nux_mmbox *b1 = nux_box(sh1), *b2 = nux_box(sh2);
    if (!b1 || !b2 || !nux_box_Xover(b1, b2, 0.0, 3))
        return 0;
    // Takes the start of the first trimming edge of the first face, from its 3D edge or, without
    // one, from its pedge mapped through the surface.
    auto test_point = [](NUX_SHELL *sh, double *T) {
        NUX_FACE *f = sh->face0;
        NUX_TEDGE *te = f->ob ? f->ob->te0 : nullptr;
        if (!te)
            return false;
        double X[4], d[2];
        void *E = nux_edge_of_te(te);
        if (E && nux_domain(E, d) == 0 && nux_eval1_0(d[0], E, X) >= 0) {
            T[0] = X[0], T[1] = X[1], T[2] = X[2];
            return true;
        }
        double uv[3];
        if (te->pedge && f->srf && nux_domain(te->pedge, d) == 0 && nux_eval1_0(d[0], te->pedge, uv) >= 0 &&
            nux_eval2_0(uv[0], uv[1], f->srf, X) >= 0) {
            T[0] = X[0], T[1] = X[1], T[2] = X[2];
            return true;
        }
        return false;
    };
    double T1[3], T2[3];
    if (test_point(sh1, T1) && nux_q_pt_in_sh(T1, sh2, x) == 1)
        return 2;
    if (test_point(sh2, T2) && nux_q_pt_in_sh(T2, sh1, x) == 1)
        return 1;
    return 0;
}

} // extern "C"
