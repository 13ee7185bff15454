// Placement of the variable fillet's cross sections: the end sections (as
// near the spine's ends as the ball still touches both sides), whether a
// section touches the edge of its face, and densification between them.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

// The hit must be strictly closer than tol. A null curve, a failed closest-point search or a
// failed evaluation all count as "not near", so callers may pass a curve they have not checked.
bool vfiplace_near_crv(void *crv, const double *P, double tol)
{
    double t = 0.0, Q[4];
    if (!crv || rma_clspt_crv(crv, P, 20, &t) != 0 || nux_eval1_0(t, crv, Q) < 0)
        return false;
    return nux_v_dist(P, Q, 3) < tol;
}

// Every trimming edge of every boundary of the face, in ring order.
template <class F> void vfiplace_each_te(NUX_FACE *face, F fn)
{
    NUX_BOUNDARY *b = face->ob;
    if (!b)
        return;
    do {
        NUX_TEDGE *te = b->te0;
        if (te) {
            do {
                // A true result from fn ends the whole walk, including the remaining boundaries; a
                // visitor that has to see every edge must return false.
                if (fn(te))
                    return;
                te = te->next;
            } while (te && te != b->te0);
        }
        b = b->next;
    } while (b && b != face->ob);
}

// Smallest line parameter where the line meets crv, or -1.
double vfiplace_line_hit(NUX_CURVE *line, void *crv)
{
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(line, crv, NUX_tol_knot, nullptr);
    int st = 0;
    nux_x_crv_crv_eps(h, &st);
    double best = -1.0, bd = 0.0;
    if (NUX_CCXD_EPS *r = h->ccxd0) {
        do {
            if (best < 0.0 || r->dist < bd) {
                best = r->s;
                bd = r->dist;
            }
            r = r->next;
        } while (r && r != h->ccxd0);
    }
    // The hit records hang off the header, so s and dist are read out before it is freed. With no
    // record at all the result stays -1.
    nux_db_ccxh_eps(&h);
    return best;
}

// Spine parameter where the contact on one side would leave its object,
// or false.
bool vfiplace_side_exit(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *W, int side, int end, double *exit)
{
    as_vfi_xse w = *W;
    as_vfi_xse_set_derivs(&w, law, 1.0);
    double S[3], S1[3], S2[3];
    if (!as_vfi_find_ve_u(ring, w.u, S, S1, S2))
        return false;
    // The section belongs to the spine point where (S - ctr) . S1 = 0. Differentiating that along
    // the spine gives (S1.S1 + D.S2) du = (dctr.S1) ds, so the quotient f below is ds/du. A q near
    // zero would make the division meaningless, hence the early exit.
    const double q = nux_v_dot(w.dctr, S1, 3);
    if (std::fabs(q) < NUX_tol_mach10)
        return false;
    double D[3];
    nux_V_AmB(S, w.ctr, D, 3);
    const double f = (nux_v_dot(S1, S1, 3) + nux_v_dot(D, S2, 3)) / q * (end ? 1.0 : -1.0);
    const double *rate = side == 1 ? w.duv1 : w.duv2;
    // The contact's velocity in the surface's parameter plane per unit of spine parameter, with
    // the sign flipped for the start so that it points outward at both ends.
    const double g[2] = {f * rate[0], f * rate[1]};
    const double L = nux_v_len(g, 2);
    NUX_FACE *face;
    NUX_SURFACE *srf;
    if (L < NUX_tol_mach10 || !as_vfi_obj_get_fsrf(side == 1 ? w.obj1 : w.obj2, 1, &face, &srf))
        return false;
    double d[4];
    if (nux_domain(srf, d) != 0)
        return false;
    // Long enough to leave the domain from any point inside it: the line's length in the plane is
    // width plus height, which exceeds the diagonal. For a 3 by 4 domain it is 7 against 5. Since
    // the line is parameterised over 0..len, a hit parameter is directly a distance in spine
    // parameter.
    const double len = ((d[2] - d[0]) + (d[3] - d[1])) / L;
    const double *uv = side == 1 ? w.uv1 : w.uv2;
    const double E[2] = {uv[0] + len * g[0], uv[1] + len * g[1]};
    NUX_CURVE *line = nux_crv_line_t2pt(0.0, len, uv, E, 2);
    if (!line)
        return false;
    double c = -1.0;
    auto take = [&](void *crv) {
        const double s = vfiplace_line_hit(line, crv);
        if (s >= 0.0 && (c < 0.0 || s < c))
            c = s;
    };
    // A face is bounded by its trimming curves, a bare surface by the rectangle of its domain.
    // Both are curves in the parameter plane, like the line.
    if (face) {
        vfiplace_each_te(face, [&](NUX_TEDGE *te) {
            if (te->pedge)
                take(te->pedge);
            return false;
        });
    } else {
        NUX_CURVE *bnd = nux_crv_srf_uv(srf);
        if (bnd)
            take(bnd);
        nux_delete(&bnd);
    }
    nux_delete(&line);
    // A hit at the far end of the line is treated as no exit.
    if (c < 0.0 || c > len - NUX_tol_knot)
        return false;
    *exit = end ? W->u + c : W->u - c;
    return true;
}

// Estimates where the ball first loses a side: the smaller of the two exits at the end, the larger
// at the start, or the single one found. The estimate is then held back to bad, the nearest
// parameter known to fail.
bool vfiplace_predict(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *W, int end, double bad, double *p)
{
    double e1 = 0.0, e2 = 0.0;
    const bool h1 = vfiplace_side_exit(ring, law, W, 1, end, &e1);
    const bool h2 = vfiplace_side_exit(ring, law, W, 2, end, &e2);
    if (!h1 && !h2)
        return false;
    double x = h1 && h2 ? (end ? std::fmin(e1, e2) : std::fmax(e1, e2)) : (h1 ? e1 : e2);
    if (end ? x > bad : x < bad)
        x = bad;
    *p = x;
    return true;
}

// Pushes W toward the spine's end; false leaves W unchanged.
bool vfiplace_refine(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *W, int end, double bad)
{
    // Works on a copy, so the caller's section survives even when several steps succeeded before
    // one failed.
    as_vfi_xse w = *W;
    static const double f[4] = {0.01, 0.1, 0.25, 0.5};
    // Each step predicts the exit from the current section and tries to solve just short of it.
    // With w.u = 0 and p = 1 the tries are 0.99, 0.9, 0.75 and 0.5. Running out of steps still
    // counts as success, with the last position reached.
    for (int step = 0; step < 10; ++step) {
        double p = 0.0;
        if (!vfiplace_predict(ring, law, &w, end, bad, &p))
            return false;
        bool moved = false;
        const double u0 = w.u;
        for (double fk : f) {
            const double c = (1.0 - fk) * p + fk * w.u;
            as_vfi_xse t = w;
            if (as_vfi_xse_calc_u(ring, law, c, &t)) {
                w = t;
                moved = true;
                break;
            }
            // A failed try becomes the new limit, so the next prediction cannot go past it.
            bad = c;
        }
        if (!moved)
            return false;
        if (std::fabs(w.u - u0) < NUX_tol_knot)
            break;
    }
    *W = w;
    return true;
}

// Callers pass a section on their own stack, so the result is a newly built copy with no
// predecessor. The near flags and u are taken from that same section.
as_vfi_xse *vfiplace_result(const as_vfi_xse *x, double tol, double *u, int *near1, int *near2)
{
    *near1 = as_vfi_xse_near_edge(x, 1, tol);
    *near2 = as_vfi_xse_near_edge(x, 2, tol);
    *u = x->u;
    return as_vfi_bld_xse_from_xse(nullptr, x);
}

// The sections form a ring, so the last one is the head's predecessor.
as_vfi_xse *vfiplace_last(as_vfi_xse *head) { return head ? head->prev : nullptr; }

// Solves at c and links the section after `after`; the count follows.
bool vfiplace_insert(as_vfi_ve *ring, NUX_CURVE *law, double c, as_vfi_xse *after, int *count, as_vfi_xse **made)
{
    as_vfi_xse t{};
    if (!as_vfi_xse_calc_u(ring, law, c, &t))
        return false;
    as_vfi_xse *x = as_vfi_bld_xse_from_xse(after, &t);
    if (count)
        ++*count;
    if (made)
        *made = x;
    return true;
}

// Distance from M to the chord AB. With A = (0,0,0), B = (4,0,0), M = (2,1,0) the foot is at t =
// 8/16 = 0.5 and the result 1. A chord of no length, or a foot outside it, clears usable; the flag
// is never set back to true here, so one flag can collect several calls.
double vfiplace_seg_dist(const double *A, const double *B, const double *M, bool *usable)
{
    double AB[3], AM[3];
    nux_V_AmB(B, A, AB, 3);
    nux_V_AmB(M, A, AM, 3);
    const double L2 = nux_v_dot(AB, AB, 3);
    if (std::sqrt(L2) < NUX_tol_mach10) {
        *usable = false;
        return 0.0;
    }
    if (nux_v_len(AM, 3) < NUX_tol_mach10)
        return 0.0;
    const double t = nux_v_dot(AM, AB, 3) / L2;
    if (t < 0.0 || t > 1.0) {
        *usable = false;
        return 0.0;
    }
    double F[3];
    nux_V_ApbB(A, t, AB, F, 3);
    return nux_v_dist(F, M, 3);
}

// Halves the interval until contacts and centre at the midpoint lie within tol of their chords.
// Returns 1 when already flat, 0 when both halves were settled, -1 when the depth limit cut it
// short, -2 when a midpoint could not be solved or judged. Sections inserted before a failure stay
// linked.
int vfiplace_adapt(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *a, as_vfi_xse *b, int depth, int param, double tol,
                   int *count, int *added)
{
    // Depth starts at 0, so param = 0 still allows one insertion per pair and param = 1 up to
    // three.
    if (depth > param)
        return -1;
    as_vfi_xse m{};
    if (!as_vfi_xse_calc_u(ring, law, 0.5 * (a->u + b->u), &m))
        return -2;
    bool usable = true;
    const double d1 = vfiplace_seg_dist(a->pnt1, b->pnt1, m.pnt1, &usable);
    const double d2 = vfiplace_seg_dist(a->pnt2, b->pnt2, m.pnt2, &usable);
    const double d3 = vfiplace_seg_dist(a->ctr, b->ctr, m.ctr, &usable);
    if (!usable)
        return -2;
    if (d1 <= tol && d2 <= tol && d3 <= tol)
        return 1;
    as_vfi_xse *x = as_vfi_bld_xse_from_xse(a, &m);
    ++*count;
    ++*added;
    // The second half links behind x, not a, which keeps the ring ascending. Both halves run even
    // if the first one fails.
    const int r1 = vfiplace_adapt(ring, law, a, x, depth + 1, param, tol, count, added);
    const int r2 = vfiplace_adapt(ring, law, x, b, depth + 1, param, tol, count, added);
    if (r1 == -2 || r2 == -2)
        return -2;
    if (r1 == -1 || r2 == -1)
        return -1;
    return 0;
}

} // namespace

extern "C" {

int as_vfi_xse_near_edge(const as_vfi_xse *x, int side, double tol)
{
    const double *P = side == 1 ? x->pnt1 : x->pnt2;
    NUX_FACE *face;
    NUX_SURFACE *srf;
    if (!as_vfi_obj_get_fsrf(side == 1 ? x->obj1 : x->obj2, 1, &face, &srf))
        return 0;
    if (face) {
        bool near = false;
        vfiplace_each_te(face, [&](NUX_TEDGE *te) {
            near = vfiplace_near_crv(nux_edge_of_te(te), P, tol);
            return near;
        });
        return near ? 1 : 0;
    }
    // The contact is a point in space, so it is compared with the surface's boundary curve in
    // space, which is built here and has to be deleted.
    NUX_CURVE *c = nux_crv_srf(srf);
    const bool near = vfiplace_near_crv(c, P, tol);
    if (c)
        nux_delete(&c);
    return near ? 1 : 0;
}

as_vfi_xse *as_vfi_end_xse(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *sections, int shift, double factor,
                           int end, double tol, double *u, int *near1, int *near2, int *ok)
{
    *ok = 1;
    *near1 = *near2 = 0;
    double t0, t1;
    if (as_vfi_get_ve_range(ring, 1, &t0, &t1) != 0) {
        *ok = 0;
        return nullptr;
    }
    double x = end ? t1 : t0;
    if (shift) {
        // The target moves outward by factor times the law's value there: with t1 = 10, factor =
        // 0.5 and r = 2 it becomes 11.
        double r = 0.0, dr = 0.0;
        as_vfi_get_r(x, law, &r, &dr);
        x = end ? x + factor * r : x - factor * r;
    }
    as_vfi_xse W{};
    if (as_vfi_xse_calc_u(ring, law, x, &W))
        return vfiplace_result(&W, tol, u, near1, near2);
    // The retreat from x heads for the existing section nearest this end, or for the middle of the
    // range if there is none.
    double m = 0.5 * (t0 + t1);
    if (sections) {
        m = sections->u;
        as_vfi_xse *s = sections;
        do {
            m = end ? std::fmax(m, s->u) : std::fmin(m, s->u);
            s = s->next;
        } while (s != sections);
    }
    const double fr[4] = {0.1, 0.2, 0.5, 0.99};
    double good = 0.0, bad = x;
    bool found = false;
    // The first success gives good and the last failure gives bad, bracketing the limit. With x =
    // 10 and m = 5 the tries are 9.5, 9 and 7.5; the fourth, 5.05, is made only when m comes from
    // an existing section.
    for (int i = 0; i < (sections ? 4 : 3) && !found; ++i) {
        const double c = fr[i] * m + (1.0 - fr[i]) * x;
        if (as_vfi_xse_calc_u(ring, law, c, &W)) {
            good = c;
            found = true;
        } else {
            bad = c;
        }
    }
    if (!found) {
        *ok = 0;
        return nullptr;
    }
    // The refined section is accepted only if it touches an edge on at least one side. Otherwise
    // the bisection below starts from the unrefined bracket.
    as_vfi_xse P = W;
    if (vfiplace_refine(ring, law, &P, end, bad) &&
        (as_vfi_xse_near_edge(&P, 1, tol) || as_vfi_xse_near_edge(&P, 2, tol)))
        return vfiplace_result(&P, tol, u, near1, near2);
    for (int i = 0; i < 21 && std::fabs(good - bad) > NUX_tol_knot; ++i) {
        const double c = 0.5 * (good + bad);
        as_vfi_xse t{};
        if (as_vfi_xse_calc_u(ring, law, c, &t))
            good = c;
        else
            bad = c;
    }
    // The bisection keeps only parameters, not sections, so the section at good is solved again.
    if (!as_vfi_xse_calc_u(ring, law, good, &W)) {
        *ok = 0;
        return nullptr;
    }
    return vfiplace_result(&W, tol, u, near1, near2);
}

int as_vfi_xse_densify(as_vfi_ve *ring, NUX_CURVE *law, int *count, as_vfi_xse *head, int mode, double tol,
                       int param)
{
    if (!head)
        return 0;
    const double ua = head->u, ub = vfiplace_last(head)->u;
    int added = 0;
    // The pairs as they were when the operation began.
    std::vector<as_vfi_xse *> start;
    // Modes 2 and 3 walk this snapshot because they link new sections into the ring as they go;
    // walking the ring itself would subdivide those again.
    as_vfi_xse *s = head;
    do {
        start.push_back(s);
        s = s->next;
    } while (s != head);
    if (mode == 1) {
        if (param < 1)
            return 0;
        const double step = (ub - ua) / param;
        // Mode 1 aims at evenly spaced parameters over the whole range: 0..10 with param = 5 gives
        // 2, 4, 6 and 8. One that cannot be solved is skipped.
        for (int k = 1; k < param; ++k) {
            const double c = ua + k * step;
            as_vfi_xse t{};
            if (!as_vfi_xse_calc_u(ring, law, c, &t))
                continue;
            ++added;
            if (c < ua - NUX_tol_knot || c > ub + NUX_tol_knot)
                continue;
            as_vfi_xse *a = head;
            bool place = false;
            do {
                if (std::fabs(a->u - c) <= NUX_tol_knot)
                    break;
                // The test on head leaves out the pair from last back to first, which is no
                // interval.
                if (a->next != head && a->u < c && c < a->next->u) {
                    place = true;
                    break;
                }
                a = a->next;
            } while (a != head);
            if (place) {
                as_vfi_bld_xse_from_xse(a, &t);
                if (count)
                    ++*count;
            } else {
                --added;
            }
        }
    } else if (mode == 2) {
        // The recursion increments its counter unconditionally, so it gets a local one when the
        // caller passed none.
        int c = count ? *count : 0;
        for (size_t i = 0; i + 1 < start.size(); ++i)
            vfiplace_adapt(ring, law, start[i], start[i + 1], 0, param, tol, &c, &added);
        if (count)
            *count = c;
    } else if (mode == 3) {
        if (ub - ua < NUX_tol_knot || param <= 0)
            return 0;
        const double step = (ub - ua) / param;
        for (size_t i = 0; i + 1 < start.size(); ++i) {
            as_vfi_xse *a = start[i], *b = start[i + 1];
            // Pieces no longer than step: an interval of exactly j steps
            // takes j pieces.
            int k = (int)std::ceil((b->u - a->u) / step - NUX_tol_knot);
            if (k < 1)
                k = 1;
            // With a step of 2, an interval of length 5 takes three pieces of about 1.67, and one
            // of length 6 takes three of 2.
            const double h = (b->u - a->u) / k;
            // Advances only on success, so after an unsolved parameter the next section still
            // links behind the last one made, in ascending order.
            as_vfi_xse *after = a;
            for (int j = 1; j < k; ++j) {
                as_vfi_xse *x = nullptr;
                if (vfiplace_insert(ring, law, a->u + j * h, after, count, &x)) {
                    after = x;
                    ++added;
                }
            }
        }
    }
    return added;
}

} // extern "C"
