// Loop, face and shell predicates of trimmed topology.
#include "NurbsKernel/C/topology/nux_lfpred.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_bndray.h"
#include "NurbsKernel/C/topology/nux_topnav.h"

namespace {

// Answers yes/no and counting questions about trimming loops, faces and shells without changing
// the topology. Two walkers go round the edge ring of a loop and the loop ring of a face, handing
// each element to a callback that returns false to stop; most queries are such callbacks gathering
// a result in captured variables. Face queries repeat the loop query for the loops of the face,
// and the shell count adds up face counts. Orientation is found differently, by shooting a
// parameter line at the loop and reading the edge direction where it crosses.
template <class F> void lfpred_each_te(NUX_BOUNDARY *bnd, F f)
{
    for (NUX_TEDGE *te = bnd ? bnd->te0 : nullptr; te;) {
        if (!f(te))
            return;
        // The link is read after f has run, so f must leave te in its ring. A null next ends the
        // walk just as a return to te0 does.
        te = te->next;
        if (te == bnd->te0)
            return;
    }
}

template <class F> void lfpred_each_bnd(NUX_FACE *face, F f)
{
    for (NUX_BOUNDARY *b = face ? face->ob : nullptr; b;) {
        if (!f(b))
            return;
        b = b->next;
        if (b == face->ob)
            return;
    }
}

// The only spline of a curve or lone spline; null for more.
NUX_SPLINE *lfpred_single_bs(void *c)
{
    // Null means "not one single spline", which covers a null object, a curve of several pieces
    // and any other object type, so callers need one test only.
    if (!c)
        return nullptr;
    const int id = nux_id_object(c);
    if (id == NUX_SPLINE_ID)
        return static_cast<NUX_SPLINE *>(c);
    if (id == NUX_CURVE_ID && static_cast<NUX_CURVE *>(c)->nbs == 1)
        return static_cast<NUX_CURVE *>(c)->bs0;
    return nullptr;
}

} // namespace

extern "C" {

// Cuts the loop with a line across the longer side of its box and reads which way the edge runs at
// the crossing nearest the low side. Up to 20 lines are tried, each closer to the low side than
// the last one in that direction.
int nux_q_bnd_type_x(NUX_BOUNDARY *bnd, int *err)
{
    if (!bnd || !bnd->te0)
        return -2;
    double mn[2], mx[2];
    if (!nux_bnd_uv_box(bnd, bnd->te0, mn, mx))
        return -1;
    const double tau = 10.0 * NUX_tol_knot;
    double f = mx[0] - mn[0], h = mx[1] - mn[1];
    for (int tries = 0; tries < 20; ++tries) {
        if (f < tau && h < tau) {
            nux_error(7760, 2, NUX_ERR_DEGENERATE, 2, err);
            // Set after nux_error, so the caller sees exactly 1 whatever the reporting call left
            // in err.
            if (err)
                *err = 1;
            return 1;
        }
        const bool vertical = h < f;
        // The line sits at an uneven fraction of the side. With mn[0] = 0 and f = 1 the first cut
        // is at about 0.657; if it is unusable, f becomes 0.657 and the next cut in u falls at
        // about 0.432. Since only one side shrinks, the next try may switch to the other
        // direction.
        const double c = vertical ? mn[0] + 0.65717610598 * f : mn[1] + 0.65717610598 * h;
        double best = HUGE_VAL, t = 0.0;
        int flag = 0, e = 0;
        NUX_TEDGE *te = nullptr;
        const int r = vertical ? nux_x_bnd_rayu_vmin(c, bnd, tau, &best, &te, &t, &flag, &e)
                               : nux_x_bnd_rayv_umin(c, bnd, tau, &best, &te, &t, &flag, &e);
        if (e) {
            nux_error(7760, 1, NUX_ERR_DEGENERATE, 2, err);
            if (err)
                *err = 1;
            return 1;
        }
        if (r < 0 || flag != 0 || !te) {
            // No usable crossing: a line nearer the loop's low side next.
            if (vertical)
                f = c - mn[0];
            else
                h = c - mn[1];
            continue;
        }
        double P[2], D[2];
        if (nux_eval1_1(t, te->pedge, P, D) < 0)
            return -1;
        // At the lowest crossing of a constant-u line a counter-clockwise loop runs towards larger
        // u, so D[0] > 0 gives 0. At the leftmost crossing of a constant-v line it runs downwards,
        // so D[1] < 0 gives 0. A zero component counts as clockwise.
        return vertical ? (D[0] <= 0.0 ? 1 : 0) : (D[1] >= 0.0 ? 1 : 0);
    }
    nux_error(7760, 3, NUX_ERR_DEGENERATE, 2, err);
    if (err)
        *err = 1;
    return 1;
}

// Drops the error state, so a degenerate loop gives 1 here just like a clockwise one.
int nux_q_bnd_type(NUX_BOUNDARY *bnd)
{
    int e = 0;
    return nux_q_bnd_type_x(bnd, &e);
}

int nux_q_bnd_has_neigh(NUX_BOUNDARY *bnd, int *flag)
{
    int n = 0;
    lfpred_each_te(bnd, [&](NUX_TEDGE *te) {
        // An edge that is its own twin is not a neighbour. The flag is only ever raised, so the
        // caller has to clear it first.
        if (te->twin && te->twin != te) {
            ++n;
            if (flag && te->twin->owner != te->owner)
                *flag = 1;
        }
        return true;
    });
    return n;
}

// Stops at the first edge in loop order that carries P, so a corner shared by two edges is
// reported on the earlier one. res is written on a hit only.
int nux_q_pt_on_e_of_b(const double *P, NUX_BOUNDARY *bnd, NUX_PT_ON_TE *res, int *err)
{
    if (!P || !bnd)
        return 0;
    int r = 0;
    lfpred_each_te(bnd, [&](NUX_TEDGE *te) {
        void *c = nux_edge_of_te(te);
        if (!c)
            return true;
        double t = 0.0, dom[2];
        const int on = nux_point_on(c, P, NUX_tol_dist, &t);
        if (on < 0) {
            if (err)
                *err = 1;
            return false;
        }
        if (on == 0 || nux_domain(c, dom) != 0)
            return true;
        if (res) {
            res->te = te;
            res->t = t;
        }
        // With a domain of [0, 1], t = 0.5 gives 1, and t within NUX_tol_knot of 0 or 1 gives 2.
        r = (std::fabs(t - dom[0]) <= NUX_tol_knot || std::fabs(t - dom[1]) <= NUX_tol_knot) ? 2 : 1;
        return false;
    });
    return r;
}

int nux_q_pt_on_e_of_f(const double *P, NUX_FACE *face, NUX_PT_ON_TE *res, int *err)
{
    int r = 0;
    lfpred_each_bnd(face, [&](NUX_BOUNDARY *b) {
        r = nux_q_pt_on_e_of_b(P, b, res, err);
        // *err is read as well as written: if it is already set on entry, the search ends after
        // the first loop. With a null err, a failure in one loop does not keep the next from being
        // tried.
        return r == 0 && !(err && *err);
    });
    return r;
}

int nux_n_face_null_twin(NUX_FACE *face, int stop)
{
    int n = 0;
    bool done = false;
    lfpred_each_bnd(face, [&](NUX_BOUNDARY *b) {
        // A loop without edges ends the count and makes the face's result 0, dropping what earlier
        // loops added.
        if (!b->te0) {
            n = 0;
            done = true;
            return false;
        }
        lfpred_each_te(b, [&](NUX_TEDGE *te) {
            if (te->edge && !te->twin && !nux_q_te_sing(te, 0, nullptr)) {
                ++n;
                if (stop) {
                    done = true;
                    return false;
                }
            }
            return true;
        });
        return !done;
    });
    return (stop && n > 0) ? 1 : n;
}

int nux_n_sh_null_twin(NUX_SHELL *shell, int stop)
{
    int n = 0;
    for (NUX_FACE *f = shell ? shell->face0 : nullptr; f;) {
        n += nux_n_face_null_twin(f, stop);
        // One open edge settles the question when stop is positive, so the remaining faces are not
        // visited.
        if (stop > 0 && n > 0)
            return 1;
        f = f->next;
        if (f == shell->face0)
            break;
    }
    return n;
}

int nux_at_true_end(double t, NUX_TEDGE *te)
{
    NUX_FACE *face = nux_face_of_te(te);
    if (!face)
        return 0;
    void *c = te->edge ? te->edge : te->pedge;
    double dom[2];
    if (!c || nux_domain(c, dom) != 0)
        return 0;
    // E tells whether t is nearer the upper end of the domain; a t exactly in the middle counts as
    // the lower end.
    const bool E = std::fabs(dom[1] - t) < std::fabs(t - dom[0]);
    // Equal flags mean the curve runs with the loop, unequal flags against it. For a domain of [0,
    // 4] and t = 3, E is true: equal flags give 1, unequal ones 0.
    return (te->revedge == face->flipnorm) == E ? 1 : 0;
}

int nux_q_bnd_eq_srf(NUX_BOUNDARY *bnd, void *srf_)
{
    if (!bnd || !bnd->te0 || !srf_ || nux_id_object(srf_) != NUX_SURFACE_ID)
        return 0;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(srf_);
    const int dim = srf->dim;
    double d[4];
    if (dim < 1 || dim > 4 || nux_domain(srf, d) != 0)
        return 0;
    double corner[4][4];
    // The corners go round the domain, so neighbours differ in parity (0-1, 1-2, 2-3, 3-0) and
    // diagonal ones share it. The side test below relies on this order.
    const double cu[4] = {d[0], d[2], d[2], d[0]}, cv[4] = {d[1], d[1], d[3], d[3]};
    for (int k = 0; k < 4; ++k)
        if (nux_eval2_0(cu[k], cv[k], srf, corner[k]) < 0)
            return 0;
    // On a closed surface or one with a pole, corners may coincide in space, so the parity of a
    // matched corner says nothing there and is not checked.
    const bool plain = !srf->formu && !srf->formv && !srf->poleu && !srf->polev;
    auto which = [&](const double *X) {
        int w = -1;
        for (int k = 0; k < 4; ++k) {
            double s = 0.0;
            for (int i = 0; i < dim; ++i)
                s += std::fabs(X[i] - corner[k][i]);
            // Distance is the sum of the coordinate differences, and the last matching corner wins
            // when several coincide.
            if (s <= NUX_tol_dist)
                w = k;
        }
        return w;
    };
    int count = 0, ok = 1;
    lfpred_each_te(bnd, [&](NUX_TEDGE *te) {
        if (++count > 4) {
            ok = 0;
            return false;
        }
        NUX_SPLINE *pe = lfpred_single_bs(te->pedge);
        if (!pe || pe->m != 1 || pe->n != 1) {
            ok = 0;
            return false;
        }
        if (te->edge) {
            NUX_SPLINE *e = lfpred_single_bs(te->edge);
            double dom[2], S[4], E[4];
            if (!e || e->dim != dim || nux_domain(e, dom) != 0 || nux_eval1_0(dom[0], e, S) < 0 ||
                nux_evalb1_0(dom[1], e, E) < 0) {
                ok = 0;
                return false;
            }
            const int a = which(S), b = which(E);
            // Both ends must lie on corners, and on a plain surface on neighbouring ones: corners
            // 0 and 1 pass, while 0 and 2, a diagonal, or 1 and 1 fail.
            if (a < 0 || b < 0 || (plain && (a % 2) == (b % 2))) {
                ok = 0;
                return false;
            }
        }
        return true;
    });
    return ok;
}

int nux_q_f_bnd_eq_srf(NUX_FACE *face)
{
    // A single loop may have a null next or point to itself; both are accepted.
    if (!face || !face->ob || (face->ob->next && face->ob->next != face->ob))
        return 0;
    return nux_q_bnd_eq_srf(face->ob, face->srf);
}

} // extern "C"
