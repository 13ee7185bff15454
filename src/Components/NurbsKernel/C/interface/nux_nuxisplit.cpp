// Procedural interface: splitting curves at parameters, self-intersections
// and seams of closed surfaces.
#include "NurbsKernel/C/interface/nux_nuxisplit.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxidegen.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/intersect/nux_xself.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <cmath>
#include <vector>

namespace {

// Puts breaks into curves at a given parameter, where a curve crosses itself, or where a p-curve
// crosses the seam of a closed surface. A split leaves one curve that holds more splines, with
// shape and parameters unchanged, and nuxisplit_break is where the division is done. The seam
// functions first divide at seam lines, found by intersecting the p-curve with a straight line,
// and then move splines by whole periods into the domain. That order matters, as a spline can be
// moved only in one piece.
bool nuxisplit_range(NUX_CURVE *c, double *a, double *b)
{
    double d[2];
    if (!c || !c->bs0 || nux_domain(c, d) != 0)
        return false;
    *a = d[0];
    *b = d[1];
    return true;
}

// Puts a spline break at t, keeping shape and parameters; false when
// nothing was divided.
bool nuxisplit_break(NUX_CURVE *c, double t)
{
    // A null front, or c itself, means there was no division and nothing has to be joined back.
    NUX_CURVE *front = nux_crv_div(c, t);
    if (!front || front == c)
        return false;
    // front holds [a, t] and c [t, b]: join them back as one curve in c.
    nux_crv_combine(front, c);
    // c takes over the joined ring, and front is emptied before it is deleted, as it would
    // otherwise take the splines with it.
    c->bs0 = c->bs = front->bs0;
    c->nbs = front->nbs;
    front->bs0 = front->bs = nullptr;
    front->nbs = 0;
    nux_delete(&front);
    // The stored form may not hold for the new ring, so it is marked invalid, and the box is set
    // anew.
    nux_set_form_crv_invalid(c);
    nux_set_box_crv(c);
    return true;
}

// The comparison is exact: a t that is a rounding error away from a break is not found. The
// curve's own start counts as a break, its end does not.
bool nuxisplit_starts_at(NUX_CURVE *c, double t)
{
    NUX_SPLINE *s = c->bs0;
    for (int i = 0; i < c->nbs && s; ++i, s = s->next)
        if (s->node0 && s->node0->t && *s->node0->t == t)
            return true;
    return false;
}

// Splits the p-curve at its crossings of the seam line of direction d at
// value s over [m0, m1] of the other parameter; count, or -1.
int nuxisplit_seam(NUX_CURVE *c, int d, double s, double m0, double m1)
{
    // The seam is a line of constant d: for d = 0, s = 1 and the range [0, 2] it runs from (1, 0)
    // to (1, 2).
    double A[2], B[2];
    A[d] = B[d] = s;
    A[1 - d] = m0;
    B[1 - d] = m1;
    NUX_CURVE *line = nux_crv_line_2pt(A, B, 2);
    if (!line)
        return -1;
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(c, line, NUX_tol_knot, nullptr);
    int st = 0;
    if (h)
        nux_x_crv_crv_eps(h, &st);
    // No break has been made at this point, so -1 means this call did not divide the curve.
    if (!h || st != 0) {
        if (h)
            nux_db_ccxh_eps(&h);
        nux_delete(&line);
        return -1;
    }
    // The parameters are copied out first, as the splits below change the very curve the records
    // were made from.
    std::vector<double> ts;
    if (NUX_CCXD_EPS *r = h->ccxd0)
        do {
            if (r->dist < NUX_tol_knot)
                ts.push_back(r->s);
            r = r->next;
        } while (r && r != h->ccxd0);
    nux_db_ccxh_eps(&h);
    nux_delete(&line);
    int count = 0;
    for (double t : ts) {
        double a, b;
        // Crossings at either end need no break, since the curve starts or stops there anyway.
        if (!nuxisplit_range(c, &a, &b) || !(t > a + NUX_tol_knot && t < b - NUX_tol_knot))
            continue;
        // A crossing: the curve runs through the seam the same way on
        // both sides, not touching it.
        double P[2], Dr[2] = {0, 0}, Dl[2] = {0, 0};
        // The slope in d is taken from both sides, since the two can differ where splines meet.
        // Slopes 2 and 0.5 have the product 1 and cross the seam; 2 and -2 give -4, a corner that
        // turns back, and are skipped, as is a slope near zero.
        nux_eval1_1(t, c, P, Dr);
        nux_evalb1_1(t, c, P, Dl);
        if (!(std::fabs(Dr[d]) > NUX_tol_knot && std::fabs(Dl[d]) > NUX_tol_knot && Dr[d] * Dl[d] > 0.0))
            continue;
        // Catches a break that is there already, for example from the same crossing reported
        // twice, so count holds new breaks only.
        if (nuxisplit_starts_at(c, t))
            continue;
        if (nuxisplit_break(c, t))
            ++count;
    }
    return count;
}

void nuxisplit_srf_domain(NUX_SURFACE *s, double *u0, double *u1, double *v0, double *v1)
{
    // nux_domain fills this as u0, v0, u1, v1, so the middle two entries change places on the way
    // out.
    double d[4] = {0, 0, 0, 0};
    nux_domain(s, d);
    *u0 = d[0];
    *v0 = d[1];
    *u1 = d[2];
    *v1 = d[3];
}

bool nuxisplit_box(void *obj, double *lo, double *hi)
{
    // Reads two coordinates, so it suits p-curves and their splines.
    nux_mmbox *b = nux_box(obj);
    if (!b || !b->min || !b->max)
        return false;
    lo[0] = b->min[0];
    lo[1] = b->min[1];
    hi[0] = b->max[0];
    hi[1] = b->max[1];
    return true;
}

// Moves a spline by k periods in direction d.
void nuxisplit_shift(NUX_SPLINE *bs, int d, double by)
{
    // by is a distance, with the period already multiplied in, and may be negative.
    double V[2] = {0, 0};
    V[d] = by;
    nux_translate(bs, V);
}

} // namespace

extern "C" {

// Gives 0 when a break was made, -1 without a usable curve, -2 when t lies outside or too near an
// end, and -3 when t is a break already or nothing was divided.
int NUXI_splitCurveTol(NUX_CURVE **curve, double t, double margin)
{
    double a, b;
    if (!curve || !*curve || !nuxisplit_range(*curve, &a, &b))
        return -1;
    // Written as a negated test so that a NaN t is refused too.
    if (!(t > a + margin && t < b - margin))
        return -2;
    if ((*curve)->nbs > 1 && nuxisplit_starts_at(*curve, t))
        return -3;
    if ((*curve)->nbs == 1 && nuxisplit_starts_at(*curve, t))
        return -3;
    return nuxisplit_break(*curve, t) ? 0 : -3;
}

int NUXI_splitCurve(NUX_CURVE **curve, double t)
{
    // On a curve over [0, 1] this margin refuses t = 0.001 and takes t = 0.002.
    return NUXI_splitCurveTol(curve, t, 0.001);
}

int NUXI_splitSelfIntersectingCurve(NUX_CURVE **curve)
{
    if (!curve || !*curve || !(*curve)->bs0)
        return 0;
    NUX_CCXH *h = nux_bld_ccxh(*curve, 0, nullptr);
    if (!h)
        return 0;
    // A failed search is treated like a curve without crossings: no points are gathered and the
    // result is 0.
    int st = 0;
    nux_x_crv_self(h, &st);
    std::vector<std::pair<double, double>> pts;
    if (st == 0 && h->ccxd0) {
        NUX_CCXD *r = h->ccxd0;
        do {
            // A crossing has two parameters on the same curve, and both need a break.
            pts.emplace_back(r->s, r->t);
            r = r->next;
        } while (r && r != h->ccxd0);
    }
    h->crvA = h->crvB = nullptr; // the curve stays the caller's
    nux_db_ccxh(&h);
    if (pts.empty())
        return 0;
    // NAN equals nothing, so the first pair is always tried. Later this saves repeated calls: the
    // pairs (0.2, 0.5) and (0.5, 0.8) ask for 0.2, 0.5 and 0.8 once each.
    double prevSecond = NAN;
    for (const auto &p : pts) {
        // The codes are not looked at: a crossing too near an end, or at a break, is passed over,
        // and the function still returns 1.
        if (p.first != prevSecond)
            NUXI_splitCurve(curve, p.first);
        if (p.second != p.first)
            NUXI_splitCurve(curve, p.second);
        prevSecond = p.second;
    }
    // Removing splines can change their number, so the form is set from nbs only afterwards.
    NUXI_removeDegenerateSplines(*curve);
    (*curve)->form = (*curve)->nbs == 1 ? (*curve)->bs0->form : -1;
    return 1;
}

int NUXI_adjustPCurveToSeam(NUX_SURFACE *surface, NUX_SPLINE *pcurve, NUX_CURVE **out)
{
    // A result of 0 with *out null means there was nothing to do; 0 with a curve means the copy
    // was not divided, though it may have been moved.
    if (out)
        *out = nullptr;
    if (!surface || !pcurve || !out)
        return -1;
    if (pcurve->dim != 2)
        return -2;
    const bool cu = surface->formu > 0, cv = surface->formv > 0;
    if (!cu && !cv)
        return 0;
    double u0, u1, v0, v1, lo[2], hi[2];
    nuxisplit_srf_domain(surface, &u0, &u1, &v0, &v1);
    if (!nuxisplit_box(pcurve, lo, hi))
        return -1;
    const double e = NUX_tol_knot;
    if (lo[0] >= u0 - e && hi[0] <= u1 + e && lo[1] >= v0 - e && hi[1] <= v1 + e)
        return 0;
    // The work is done on a copy, so pcurve keeps its shape and place.
    NUX_CURVE *c = nux_crv_bs(nux_bs_copy(pcurve, nullptr, nullptr));
    if (!c)
        return -1;
    int total = 0;
    for (int d = 0; d < 2; ++d) {
        if (!(d == 0 ? cu : cv))
            continue;
        const double s0 = d == 0 ? u0 : v0, s1 = d == 0 ? u1 : v1;
        // The seam line has to span the curve as well as the domain: with v on [0, 1] and a box
        // from -0.3 to 0.8 it runs from -0.3 to 1.
        const double m0 = std::fmin(d == 0 ? v0 : u0, lo[1 - d]), m1 = std::fmax(d == 0 ? v1 : u1, hi[1 - d]);
        for (double s : {s0, s1}) {
            const int n = nuxisplit_seam(c, d, s, m0, m1);
            if (n < 0) {
                nux_delete(&c);
                return -1;
            }
            total += n;
        }
    }
    // Each spline by whole periods into the domain, judged at its middle.
    NUX_SPLINE *bs = c->bs0;
    for (int i = 0; i < c->nbs && bs; ++i, bs = bs->next) {
        for (int d = 0; d < 2; ++d) {
            if (!(d == 0 ? cu : cv))
                continue;
            const double s0 = d == 0 ? u0 : v0, s1 = d == 0 ? u1 : v1, P = s1 - s0;
            // A domain without width has no period to move by.
            if (!(P > 0.0))
                continue;
            double dd[2], M[2];
            nux_domain(bs, dd);
            // An end can lie right on a seam and fit either period, so the middle decides. With u
            // on [0, 1], a spline from 1 to 1.4 has its middle above 1 and moves by -1.
            nux_eval1_0(0.5 * (dd[0] + dd[1]), bs, M);
            // M is moved along with the spline instead of being evaluated again. The limit of 1000
            // steps ends the loop even where adding P no longer changes M.
            for (int k = 0; M[d] < s0 && k < 1000; ++k) {
                nuxisplit_shift(bs, d, P);
                M[d] += P;
            }
            for (int k = 0; M[d] > s1 && k < 1000; ++k) {
                nuxisplit_shift(bs, d, -P);
                M[d] -= P;
            }
        }
    }
    nux_set_box_crv(c);
    *out = c;
    return total;
}

// Changes pcurve itself, unlike NUXI_adjustPCurveToSeam, and looks for crossings at every seam
// line within the curve's box, not just at the two ends of the domain. Gives the number of breaks,
// or -1.
int NUXI_splitPCurveAcrossSeam(NUX_SURFACE *surface, NUX_CURVE *pcurve)
{
    if (!surface || !pcurve || !pcurve->bs0)
        return -1;
    const bool cu = surface->formu > 0, cv = surface->formv > 0;
    if (!cu && !cv)
        return 0;
    double u0, u1, v0, v1, lo[2], hi[2];
    nuxisplit_srf_domain(surface, &u0, &u1, &v0, &v1);
    if (!nuxisplit_box(pcurve, lo, hi))
        return -1;
    const double e = NUX_tol_knot;
    // Only closed directions count, as leaving the domain in an open one crosses no seam.
    const bool outU = cu && (lo[0] < u0 - e || hi[0] > u1 + e);
    const bool outV = cv && (lo[1] < v0 - e || hi[1] > v1 + e);
    if (!outU && !outV)
        return 0;
    int total = 0;
    for (int d = 0; d < 2; ++d) {
        if (!(d == 0 ? outU : outV))
            continue;
        const double s0 = d == 0 ? u0 : v0, s1 = d == 0 ? u1 : v1, P = s1 - s0;
        // The seam line is drawn half a width past the domain at both ends: for [0, 2] it runs
        // from -1 to 3.
        const double o0 = d == 0 ? v0 : u0, o1 = d == 0 ? v1 : u1, h = 0.5 * (o1 - o0);
        // P is the step of the two loops below, which would not end with a step of zero.
        if (!(P > 0.0))
            return -1;
        // Seams are visited outwards from the domain: on [0, 1] with a box from -0.5 to 2.3 this
        // loop takes 0 and the next takes 1 and 2. lo and hi stay valid, as breaks do not alter
        // the shape.
        for (double s = s0; s > lo[d] + e; s -= P) {
            const int n = nuxisplit_seam(pcurve, d, s, o0 - h, o1 + h);
            // Breaks made before the failure stay in the curve.
            if (n < 0)
                return -1;
            total += n;
        }
        for (double s = s1; s < hi[d] - e; s += P) {
            const int n = nuxisplit_seam(pcurve, d, s, o0 - h, o1 + h);
            if (n < 0)
                return -1;
            total += n;
        }
    }
    if (total > 0) {
        NUX_SPLINE *bs = pcurve->bs0;
        for (int i = 0; i < pcurve->nbs && bs; ++i, bs = bs->next) {
            double blo[2], bhi[2];
            if (!nuxisplit_box(bs, blo, bhi))
                continue;
            for (int d = 0; d < 2; ++d) {
                if (!(d == 0 ? cu : cv))
                    continue;
                const double s0 = d == 0 ? u0 : v0, s1 = d == 0 ? u1 : v1, P = s1 - s0;
                if (bhi[d] > s1) {
                    // k counts the whole periods to go back: on [0, 1] a spline from 2 to 2.3
                    // gives just under 2.3, so k = 2 and it lands on 0 to 0.3. Taking e off keeps
                    // a spline that ends right at 2 at k = 1, and one that is over by less than e
                    // at k = 0.
                    const double k = std::trunc((bhi[d] - s1 - e) / P + 1.0);
                    nuxisplit_shift(bs, d, -k * P);
                } else if (blo[d] < s0) {
                    // The mirror case: a spline from -0.4 to 0 gives k = 1 and lands on 0.6 to 1.
                    const double k = std::trunc((s0 - blo[d] - e) / P + 1.0);
                    nuxisplit_shift(bs, d, k * P);
                }
            }
        }
        // The box was last set before the splines were moved, so it is set again.
        nux_set_box_crv(pcurve);
    }
    return total;
}

} // extern "C"
