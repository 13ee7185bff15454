/* Form and type flags of splines and curves, computed on demand. */
#include "NurbsKernel/C/curves/nux_flags.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"

namespace {

// Kept per thread, so adding needs no lock and a reading leaves out work done on other threads.
thread_local uint64_t t_form_steps = 0;

// The splines of a curve form a ring, so the first one's prev is the last. A null prev means a
// lone spline, which is its own last. bs0 must not be null.
NUX_SPLINE *last_of(const NUX_CURVE *c)
{
    return c->bs0->prev ? c->bs0->prev : c->bs0;
}

} // namespace

extern "C" {

uint64_t nux_form_steps(void) { return t_form_steps; }

void nux_form_steps_add(uint64_t steps) { t_form_steps += steps; }

void nux_set_form_bs(NUX_SPLINE *bs)
{
    if (!bs)
        return;
    // A plain single piece of degree 1 or 2 gets form 0 with no closure test, even over a cached
    // form. Procedural splines go on to the full test, because their shape is not given by their
    // control points.
    if (nux_q_Bez(bs) && bs->m < 3 && !nux_q_bs_prc(bs)) {
        bs->form = 0;
        return;
    }
    // -2 means not computed yet. Any other value is a cached answer and stays until someone sets
    // -2 again.
    if (bs->form != -2)
        return;
    double k = NUX_tol_knot, d = NUX_tol_dist;
    nux_mmbox *box = nux_box(bs);
    if (box && nux_q_box_valid(box)) {
        double D = 0.0;
        for (int i = 0; i < bs->dim; ++i) {
            double e = box->max[i] - box->min[i];
            D += e * e;
        }
        D = std::sqrt(D);
        // Below size 1 the distance tolerance shrinks with the box diagonal D: D = 0.01 gives
        // NUX_tol_dist * 0.01. Otherwise the ends of a small open spline would count as meeting. A
        // spline smaller than the tolerance itself gets form 0, since all its points would pass as
        // equal.
        if (D < 1.0) {
            if (D < NUX_tol_dist) {
                bs->form = 0;
                return;
            }
            d = NUX_tol_dist * D;
        }
        if (d < NUX_tol_mach)
            d = NUX_tol_mach;
        // The knot tolerance shrinks with the parameter length in the same way, and both have a
        // floor at NUX_tol_mach so that rounding alone cannot fail the test.
        if (bs->node0 && bs->noden && bs->node0->t && bs->noden->t) {
            double L = *bs->noden->t - *bs->node0->t;
            if (L < 1.0)
                k = NUX_tol_knot * L;
        }
        if (k < NUX_tol_mach)
            k = NUX_tol_mach;
    }
    bs->form = nux_q_bsp(bs, k, d);
}

NUX_SPLINE *nux_set_form_bs_invalid(NUX_SPLINE *bs)
{
    if (bs)
        bs->form = -2;
    return bs;
}

int nux_set_form_bs_value(NUX_SPLINE *bs, int value)
{
    if (bs)
        bs->form = value;
    return value;
}

int nux_get_form_bs(NUX_SPLINE *bs)
{
    if (!bs)
        return -2;
    if (bs->form == -2)
        nux_set_form_bs(bs);
    return bs->form;
}

// Walks the joints in order and compares the end of each spline with the start of the next, in
// space and in parameter. A gap stores -1 but returns 0; without a gap the result tells whether
// the curve closes.
int nux_set_form_crv(NUX_CURVE *crv)
{
    if (!crv)
        return 0;
    // The closing result is stored only over -2. A form set earlier stays in the record while the
    // fresh result is still returned.
    const bool store = crv->form == -2;
    if (crv->form >= 2)
        return 2;
    if (!crv->bs0)
        return crv->form;
    const int dim = crv->dim;
    // These tolerances are compared with squared distances, which saves the roots. Hence they
    // scale with the squared diagonal E: a diagonal of 0.1 gives E = 0.01 and c = NUX_tol_dist2 *
    // 0.01.
    double c = NUX_tol_dist2, k = NUX_tol_knot2;
    bool tiny = false;
    double mn[64], mx[64];
    if (dim >= 1 && dim <= 64 && nux_box_get(crv, mn, mx) == 0) {
        double E = 0.0;
        for (int i = 0; i < dim; ++i)
            E += (mx[i] - mn[i]) * (mx[i] - mn[i]);
        if (E < 1.0) {
            if (E < NUX_tol_dist2)
                tiny = true;
            else
                c = NUX_tol_dist2 * E;
        }
        if (c < NUX_tol_mach2)
            c = NUX_tol_mach2;
        NUX_SPLINE *last = last_of(crv);
        if (last->noden && crv->bs0->node0) {
            double F = *last->noden->t - *crv->bs0->node0->t;
            F *= F;
            if (F < 1.0)
                k = NUX_tol_knot2 * F;
        }
        if (k < NUX_tol_mach2)
            k = NUX_tol_mach2;
    }
    double P[64], Q[64];
    if (dim < 1 || dim > 64)
        return crv->form;
    NUX_SPLINE *B = crv->bs0;
    // The guard ends a walk whose links never come back to bs0. It counts against nbs, so nbs must
    // be current: a value that is too small stops the walk before the later joints are tested.
    int guard = 0;
    for (;;) {
        if (B->form == -2)
            nux_set_form_bs(B);
        nux_set_pt_soe_bs(B, 1, P);
        NUX_SPLINE *Bn = B->next;
        if (!Bn || Bn == crv->bs0 || ++guard > crv->nbs + 1)
            break;
        nux_set_pt_soe_bs(Bn, 0, Q);
        double dd = 0.0;
        for (int i = 0; i < dim; ++i)
            dd += (Q[i] - P[i]) * (Q[i] - P[i]);
        double dt = *Bn->node0->t - *B->noden->t;
        // One bad joint settles the matter, and -1 replaces whatever form was cached.
        if (dd > c || dt * dt > k) {
            crv->form = -1;
            return 0;
        }
        B = Bn;
    }
    // P still holds the end of the last spline visited, so only the curve's start is needed for
    // the closing test.
    nux_set_pt_soe_bs(crv->bs0, 0, Q);
    int result;
    // A lone spline answers for the curve, which can pass on values other than 0 and 1. With more
    // splines, a tiny curve counts as open because its ends would be within tolerance anyway.
    if (crv->nbs == 1) {
        result = nux_get_form_bs(crv->bs0);
    } else if (tiny) {
        result = 0;
    } else {
        double dd = 0.0;
        for (int i = 0; i < dim; ++i)
            dd += (Q[i] - P[i]) * (Q[i] - P[i]);
        result = dd <= c ? 1 : 0;
    }
    if (store)
        crv->form = result;
    return result;
}

NUX_CURVE *nux_set_form_crv_invalid(NUX_CURVE *crv)
{
    if (crv)
        crv->form = -2;
    return crv;
}

int nux_set_form_crv_value(NUX_CURVE *crv, int value)
{
    if (crv)
        crv->form = value;
    return value;
}

int nux_get_form_crv(NUX_CURVE *crv)
{
    if (!crv)
        return -2;
    if (crv->form == -2)
        nux_set_form_crv(crv);
    return crv->form;
}

// Classifies by span count n, degree m and weights. A procedural spline keeps the type it has, and
// anything other than one span of degree 1 or 2 gets 0.
int nux_set_type_bs(NUX_SPLINE *bs)
{
    if (!bs)
        return 0;
    if (nux_q_bs_prc(bs))
        return bs->ctype;
    int type = 0;
    if (bs->n == 1 && bs->m == 1) {
        type = 1;
    } else if (bs->n == 1 && bs->m == 2) {
        if (!bs->rat) {
            type = 2;
        } else {
            const NUX_CNODE *p = bs->node0;
            const int d = bs->dim;
            if (p && p->next && p->next->next) {
                double w0 = p->Pw[d], w1 = p->next->Pw[d], w2 = p->next->next->Pw[d];
                // The ratio below divides by w1 squared, so a middle weight near zero is left as
                // type 0.
                if (w1 * w1 <= NUX_tol_mach2) {
                    type = 0;
                } else {
                    // This ratio does not change under a linear fractional change of parameter, so
                    // it tells the conics apart. Weights 1, 1, 1 give r = 1, a parabola (2); 1,
                    // 0.5, 1 give r = 4, an elliptic arc (4); 1, 2, 1 give r = 0.25, a hyperbolic
                    // arc (5).
                    double r = w0 * w2 / (w1 * w1);
                    if (std::fabs(r - 1.0) < NUX_tol_knot2)
                        type = 2;
                    else if (r > 1.0)
                        type = 4;
                    else
                        type = 5;
                }
            }
        }
    }
    bs->ctype = type;
    return type;
}

int nux_set_nbs(NUX_CURVE *crv)
{
    if (!crv)
        return 0;
    crv->nbs = 0;
    NUX_SPLINE *s = crv->bs0;
    // Ends at a null link or on coming back to bs0, so open chains and rings are both counted
    // right.
    while (s) {
        ++crv->nbs;
        s = s->next;
        if (s == crv->bs0)
            break;
    }
    return crv->nbs;
}

void nux_set_pt_soe_bs(NUX_SPLINE *bs, int side, double *P)
{
    if (!bs || !P || !bs->node0 || !bs->noden)
        return;
    const int d = bs->dim;
    const int end = side != 0;
    // Where the query holds, the end control point is taken as the end of the curve and nothing is
    // evaluated.
    if (nux_q_bs_msek(bs, end)) {
        const NUX_CNODE *c = end ? nux_f_bs_cnd_k(bs) : bs->node0;
        const double *Pw = c->Pw;
        /* Homogeneous control points hold w x: the point is x. */
        if (bs->rat == -1 && Pw[d] != 0.0) {
            for (int i = 0; i < d; ++i)
                P[i] = Pw[i] / Pw[d];
        } else {
            std::memcpy(P, Pw, sizeof(double) * (size_t)d);
        }
        return;
    }
    // The span evaluator works on the span at bs->node, so the cursor is moved first: noden->prev
    // starts the last span. The cursor stays there after the call.
    if (end) {
        bs->node = bs->noden->prev;
        nux_eval_span_0(*bs->noden->t, bs, P);
    } else {
        bs->node = bs->node0;
        nux_eval_span_0(*bs->node0->t, bs, P);
    }
}

void nux_set_pt_soe_crv(NUX_CURVE *crv, int side, double *P)
{
    if (!crv || !crv->bs0 || !P)
        return;
    NUX_SPLINE *s = side == 0 ? crv->bs0 : last_of(crv);
    const int d = crv->dim;
    if (s->dim == d) {
        nux_set_pt_soe_bs(s, side, P);
        return;
    }
    // A spline of another dimension is evaluated aside: surplus coordinates are dropped and absent
    // ones become 0. Beyond 64 dimensions P is left as it was.
    double tmp[64];
    if (s->dim > 64)
        return;
    nux_set_pt_soe_bs(s, side, tmp);
    for (int i = 0; i < d; ++i)
        P[i] = i < s->dim ? tmp[i] : 0.0;
}

int nux_bs_join_ends(NUX_SPLINE *A, NUX_SPLINE *B)
{
    if (!A || !B || A->dim != B->dim)
        return -1;
    const int d = A->dim;
    if (d < 1 || d > 64)
        return -1;
    const double t1 = *A->noden->t, t0 = *B->node0->t;
    // The last step writes the junction into the end control points, which places the end of the
    // curve only if the curve passes through them. The ends are therefore prepared before anything
    // is measured.
    nux_bs_mek(A, 1);
    nux_bs_mek(B, -1);
    double PA[64], DA[64], PB[64], DB[64], M[64];
    nux_eval1_1(t1, A, PA, DA);
    nux_eval1_1(t0, B, PB, DB);
    for (int i = 0; i < d; ++i)
        M[i] = 0.5 * (PA[i] + PB[i]);
    int result = 0;
    double la = 0.0, lb = 0.0;
    for (int i = 0; i < d; ++i) {
        la += DA[i] * DA[i];
        lb += DB[i] * DB[i];
    }
    double sA = 0.0, sB = 0.0;
    if (la < NUX_tol_dist2) {
        result = 1;
    } else {
        // sA is the parameter step along A's tangent that comes closest to M. With PA = (0, 0), PB
        // = (2, 0) and DA = (4, 0), M is (1, 0), la is 16 and sA is 4 / 16 = 0.25. An end interval
        // of length 2 allows up to 0.5, so this step is accepted.
        for (int i = 0; i < d; ++i)
            sA += (M[i] - PA[i]) * DA[i];
        sA /= la;
        double ia = t1 - *A->noden->prev->t;
        if (std::fabs(sA) > 0.25 * ia)
            result = 2;
        // A degenerate tangent of B replaces a result of 2 found for A.
        if (lb < NUX_tol_dist2) {
            result = 1;
        } else {
            for (int i = 0; i < d; ++i)
                sB += (M[i] - PB[i]) * DB[i];
            sB /= lb;
            double ib = *B->node0->next->t - t0;
            if (std::fabs(sB) > 0.25 * ib)
                result = 2;
        }
    }
    if (result == 0) {
        // Each end is moved by its step, and the old end values are then written back into the
        // knots, so both parameter ranges stay as they were. The changes are announced before the
        // new ends are evaluated.
        nux_bs_xtd_right(A, t1 + sA);
        nux_bs_xtd_left(B, t0 + sB);
        *A->noden->t = t1;
        *B->node0->t = t0;
        nux_bs_changed(A, NUX_CHG_ALL);
        nux_bs_changed(B, NUX_CHG_ALL);
        nux_eval1_0(t1, A, PA);
        nux_eval1_0(t0, B, PB);
        double dA = 0.0, dB = 0.0;
        for (int i = 0; i < d; ++i) {
            dA += (PA[i] - M[i]) * (PA[i] - M[i]);
            dB += (PB[i] - M[i]) * (PB[i] - M[i]);
        }
        dA = std::sqrt(dA);
        dB = std::sqrt(dB);
        // The end that landed nearer to M counts more: dA = 1 and dB = 3 give 3/4 PA + 1/4 PB.
        // When both distances vanish the plain mean avoids a division by zero.
        for (int i = 0; i < d; ++i)
            M[i] = dA + dB > NUX_tol_mach10 ? (dB * PA[i] + dA * PB[i]) / (dA + dB)
                                            : 0.5 * (PA[i] + PB[i]);
    }
    /* Move the end control points to M, keeping their weights. */
    NUX_CNODE *ea = nux_cnd_bs_right(A);
    NUX_CNODE *sb = B->node0;
    // This runs for results 1 and 2 as well, with M still the midpoint of the old ends, so the end
    // points are moved together in those cases too.
    for (int i = 0; i < d; ++i) {
        ea->Pw[i] = A->rat == -1 ? M[i] * ea->Pw[d] : M[i];
        sb->Pw[i] = B->rat == -1 ? M[i] * sb->Pw[d] : M[i];
    }
    nux_bs_changed(A, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    nux_bs_changed(B, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    return result;
}

} // extern "C"
