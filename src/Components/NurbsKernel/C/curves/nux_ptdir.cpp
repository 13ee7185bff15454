/* Point-direction modification, inflection knots and arc-length maps. */
#include "NurbsKernel/C/curves/nux_ptdir.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_store.h"

using namespace nuxcv;

namespace {

// Bends a spline so that it passes through a given point along given directions, adds knots where
// a projected second derivative vanishes, and converts between parameter and arc length.
// Modification inserts knots until a control point lies on the curve, sets the neighbours for the
// directions and moves that point last. Length queries come in layers, curve to spline to span,
// and both directions use the per-span length records that nux_len_bs leaves on the spline. The
// span functions work on the span at bs->node, so the cursor must be set before they are called.
constexpr double kPi = 3.14159265358979323846;
// Size of the stack buffers for points; the entry points that fill them check the dimension
// against it first.
constexpr int kMaxDim = 16;

/* Real coordinates of a control point, and the way back. */
void get_pt(const NUX_SPLINE *bs, const NUX_CNODE *nd, double *X)
{
    const int d = bs->dim;
    // Only rat -1 stores coordinates multiplied by the weight. A zero weight is replaced by 1, so
    // the stored numbers come back undivided.
    const double w = bs->rat == -1 && nd->Pw[d] != 0.0 ? nd->Pw[d] : 1.0;
    for (int i = 0; i < d; ++i)
        X[i] = nd->Pw[i] / w;
}

// Keeps the weight of the node and changes its position alone.
void set_pt(const NUX_SPLINE *bs, NUX_CNODE *nd, const double *X)
{
    const int d = bs->dim;
    const double w = bs->rat == -1 ? nd->Pw[d] : 1.0;
    for (int i = 0; i < d; ++i)
        nd->Pw[i] = X[i] * w;
}

// Control points can follow the node of the end knot, so the walk goes on past noden to the end of
// the chain.
NUX_CNODE *last_node(const NUX_SPLINE *bs)
{
    NUX_CNODE *nd = bs->noden;
    while (nd && nd->next)
        nd = nd->next;
    return nd;
}

/* The node whose control point lies on the curve at t (the last node of
 * the run of knots up to t), for the position type. */
NUX_CNODE *locate_q(const NUX_SPLINE *bs, int type, double t)
{
    if (type == 1)
        return bs->node0;
    if (type == 2)
        return last_node(bs);
    // Stops before a node without a control point. The tolerance lets a knot equal to t up to
    // rounding count as reached.
    NUX_CNODE *q = bs->node0;
    while (q->next && q->next->Pw && *q->next->t < t + NUX_tol_knot)
        q = q->next;
    return q;
}

/* Places the near control point of one side of q (after: towards larger
 * parameters) so that the curve leaves P along the unit direction D. */
void adjust_side(NUX_SPLINE *bs, int type, double t, const double *P, const double *D, bool after)
{
    const int m = bs->m, d = bs->dim;
    NUX_CNODE *q = locate_q(bs, type, t);
    NUX_CNODE *s = after ? q->next : step(q, -m);
    if (!s || !s->t)
        return;
    const double ks = *s->t;
    // Insertion adds nodes, so q has to be looked up again before its neighbours are read.
    if (nux_mlt_kn_bs(s) < 2) {
        nux_bs_add_kn_eps(ks, 2, bs, NUX_tol_knot);
        q = locate_q(bs, type, t);
    }
    auto near_far = [&](NUX_CNODE **N, NUX_CNODE **F) {
        *N = after ? q->next : q->prev;
        *F = *N ? (after ? (*N)->next : (*N)->prev) : nullptr;
        return *N && *F && (*N)->Pw && (*F)->Pw;
    };
    NUX_CNODE *Nn, *Fn;
    if (!near_far(&Nn, &Fn))
        return;
    double O[kMaxDim], N[kMaxDim], F[kMaxDim];
    get_pt(bs, q, O);
    get_pt(bs, Nn, N);
    get_pt(bs, Fn, F);
    // For degree 2 the near point is put where the ray from P along D meets the line from F
    // through N. Lying on both lines, it gives the new direction at P and keeps the direction of
    // the leg at F.
    if (m == 2) {
        double V[kMaxDim], X[kMaxDim];
        for (int i = 0; i < d; ++i)
            V[i] = N[i] - F[i];
        const double lF = std::sqrt(dist2(N, F, d)), lN = std::sqrt(dist2(N, O, d));
        if (!unit_n(V, d, NUX_tol_mach))
            return;
        if (nux_x_ray_ray(P, D, F, V, X, d)) {
            double vx = 0.0, dx = 0.0;
            for (int i = 0; i < d; ++i) {
                vx += V[i] * (X[i] - F[i]);
                dx += D[i] * (X[i] - P[i]);
            }
            // The meeting point must lie ahead on both rays and keep more than a quarter of each
            // old leg, otherwise a leg would collapse or turn round.
            if (vx > 0.25 * lF && dx > 0.25 * lN) {
                set_pt(bs, Nn, X);
                return;
            }
        }
        // No usable meeting point, so a knot halfway between ks and t provides another control
        // point, and the new neighbour is placed by the general rule below.
        nux_bs_add_kn_eps(0.5 * (ks + t), 1, bs, NUX_tol_knot);
        q = locate_q(bs, type, t);
        if (!near_far(&Nn, &Fn))
            return;
        get_pt(bs, Nn, N);
        get_pt(bs, Fn, F);
    }
    double L1 = std::sqrt(dist2(N, O, d));
    double FP[kMaxDim];
    for (int i = 0; i < d; ++i)
        FP[i] = F[i] - P[i];
    const double w = dist2(F, P, d);
    // If the old near point coincided with q, half the distance from P to F stands in as the leg
    // length.
    if (!(L1 > NUX_tol_mach))
        L1 = 0.5 * std::sqrt(w);
    if (!(L1 > NUX_tol_mach))
        return;
    // The new leg length h should keep the ratio r of the far leg to the near leg. Squaring |F - P
    // - h D| = r h gives (1 - r * r) h * h + c h + w = 0. With P = (0,0), D = (1,0), F = (1,1) and
    // r = 1, w is 2 and c is -2, so h is 1 and both legs have length 1.
    const double r = std::sqrt(dist2(F, N, d)) / L1;
    double c = 0.0;
    for (int i = 0; i < d; ++i)
        c -= 2.0 * D[i] * FP[i];
    // Length of the path from P over the new near point to F; it is used to refuse solutions that
    // make the polygon longer than the old leg length would.
    auto polygon = [&](double h) {
        double s = 0.0;
        for (int i = 0; i < d; ++i) {
            const double e = F[i] - (P[i] + h * D[i]);
            s += e * e;
        }
        return std::sqrt(s) + h;
    };
    const double S = polygon(L1);
    double h = L1;
    const double a = 1.0 - r * r;
    double h1 = 0.0, h2 = 0.0;
    int roots = 0;
    // With r close to 1 the square term vanishes and dividing by 2a would fail, so the equation is
    // solved as a linear one.
    if (std::fabs(a) <= NUX_tol_dist) {
        if (std::fabs(c) > NUX_tol_dist) {
            h1 = -w / c;
            roots = 1;
        }
    } else {
        const double disc = c * c - 4.0 * a * w;
        if (disc >= 0.0) {
            h1 = (std::sqrt(disc) - c) / (2.0 * a);
            h2 = (-std::sqrt(disc) - c) / (2.0 * a);
            roots = 2;
            // When just one root reaches a quarter of the old leg, it is the only candidate left.
            if (h1 >= 0.25 * L1 && h2 < 0.25 * L1) {
                roots = 1;
            } else if (h1 < 0.25 * L1 && h2 > 0.25 * L1) {
                h1 = h2;
                roots = 1;
            }
        }
    }
    if (roots == 1) {
        h = polygon(h1) <= S ? h1 : L1;
    } else if (roots == 2) {
        const double T1 = polygon(h1), T2 = polygon(h2);
        // If both roots lengthen the polygon, the old leg length is kept and only the direction
        // changes.
        if (T1 > S && T2 > S)
            h = L1;
        else if (T2 >= S)
            h = std::fabs(S - T1) <= std::fabs(S - T2) ? h1 : L1;
        else
            h = std::fabs(S - T2) <= std::fabs(S - T1) ? h2 : L1;
    }
    /* The leg must point along D. */
    if (!(h > 0.0))
        h = L1;
    double X[kMaxDim];
    for (int i = 0; i < d; ++i)
        X[i] = P[i] + h * D[i];
    set_pt(bs, Nn, X);
}

// False for a null direction or one without length, which lets callers skip that side. The
// caller's vector is not modified.
bool unit_copy(const double *D, double *U, int d)
{
    if (!D)
        return false;
    for (int i = 0; i < d; ++i)
        U[i] = D[i];
    return unit_n(U, d, NUX_tol_mach);
}

/* ------------------------------------------------------------ polynomials */

vec<double> pmul(const vec<double> &a, const vec<double> &b)
{
    vec<double> c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            c[i + j] += a[i] * b[j];
    return c;
}

// {5, 3, 2} becomes {3, 4}. A constant gives {0} rather than an empty list, so the result can go
// straight into pmul.
vec<double> pder(const vec<double> &a)
{
    if (a.size() <= 1)
        return {0.0};
    vec<double> c(a.size() - 1);
    for (size_t i = 1; i < a.size(); ++i)
        c[i - 1] = (double)i * a[i];
    return c;
}

// Adds f times a to acc, which grows when a has the higher degree.
void padd(vec<double> &acc, double f, const vec<double> &a)
{
    if (acc.size() < a.size())
        acc.resize(a.size(), 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        acc[i] += f * a[i];
}

// The largest coefficient by size, used to judge when a polynomial is zero up to rounding.
double pmax(const vec<double> &a)
{
    double m = 0.0;
    for (double x : a)
        m = std::fmax(m, std::fabs(x));
    return m;
}

/* ---------------------------------------------------------- arc lengths */

double tol_at_least(double tol)
{
    return tol < NUX_tol_dist ? NUX_tol_dist : tol;
}

// P is optional. The evaluation uses the current span, so bs->node must already belong to t.
void point_at(NUX_SPLINE *bs, double t, double *P)
{
    if (P)
        nux_eval_span_0(t, bs, P);
}

// The list of splines may end in null or lead back to bs0; both stop the count. The curve must
// have at least one spline.
int nbs_of(const NUX_CURVE *crv)
{
    int k = 0;
    const NUX_SPLINE *s = crv->bs0;
    do {
        ++k;
        s = s->next;
    } while (s && s != crv->bs0);
    return k;
}

NUX_SPLINE *last_bs(const NUX_CURVE *crv)
{
    NUX_SPLINE *s = crv->bs0;
    while (s->next && s->next != crv->bs0)
        s = s->next;
    return s;
}

/* Bezier data of the current span as end points, middle point and end
 * weights (real coordinates). */
bool span_bezier3(NUX_SPLINE *bs, double *A, double *M, double *B, double *wA, double *wB)
{
    NUX_SPLINE *b = nux_bs_sp_to_Bez(bs, nullptr);
    if (!b)
        return false;
    const int d = bs->dim;
    NUX_CNODE *n0 = b->node0, *n1 = n0->next, *n2 = n1->next;
    const NUX_CNODE *nodes[3] = {n0, n1, n2};
    double *out[3] = {A, M, B};
    double w[3] = {1.0, 1.0, 1.0};
    for (int j = 0; j < 3; ++j) {
        w[j] = b->rat ? nodes[j]->Pw[d] : 1.0;
        const double f = b->rat == -1 && w[j] != 0.0 ? 1.0 / w[j] : 1.0;
        for (int i = 0; i < d; ++i)
            out[j][i] = nodes[j]->Pw[i] * f;
    }
    *wA = w[0];
    *wB = w[2];
    nux_Bez_ret(&b);
    return true;
}

/* Parameter fraction u of the point at the length fraction lam of a
 * circular span from A (closed form); false when it degenerates. */
bool circle_fraction(const double *A, const double *M, const double *B, double wA, double wB,
                     double lam, int d, double *u)
{
    const double e = std::sqrt(dist2(B, A, d)), f = std::sqrt(dist2(M, A, d));
    if (f < NUX_tol_mach)
        return false;
    // This is the angle at A between the leg to M and the chord, half the sweep of the arc. For
    // the quarter circle (1,0), (1,1), (0,1), e is 1.414 and f is 1, so alpha is 45 degrees.
    const double alpha = 0.5 * kPi - std::acos(std::sqrt(std::fmax(0.0, 1.0 - e * e / (4.0 * f * f))));
    const double sa = std::sin(alpha);
    if (std::fabs(sa) < NUX_tol_mach)
        return false;
    // c is the chord from A to the wanted point, and g the distance from M to that point, by the
    // law of cosines.
    const double c = e * std::sin(lam * alpha) / sa;
    const double g = std::sqrt(std::fmax(0.0, f * f + c * c - 2.0 * f * c * std::cos(lam * alpha)));
    if (g < NUX_tol_mach)
        return false;
    double sb = c * std::sin(lam * alpha) / g;
    sb = std::fmax(-1.0, std::fmin(1.0, sb));
    double beta = std::asin(sb);
    // The arcsine only returns angles up to 90 degrees; the side lengths show when the angle at M
    // is obtuse.
    if (f * f + g * g < c * c)
        beta = kPi - beta;
    const double den = std::sin(beta + alpha);
    if (std::fabs(den) < NUX_tol_mach || e < NUX_tol_mach)
        return false;
    // The line from M through the wanted point cuts the chord AB at this fraction from A.
    const double sigma = f * sb / den / e;
    if (1.0 - sigma < 0.0 || sigma < 0.0)
        return false;
    // On a rational quadratic, the parts of the chord relate as wB u * u to wA (1 - u) * (1 - u).
    // Solving for u gives these two roots; with equal weights and sigma 0.5, u is 0.5.
    const double p = std::sqrt(wA * sigma), q = std::sqrt(wB * (1.0 - sigma));
    if (p + q < NUX_tol_mach)
        return false;
    *u = p / (p + q);
    return true;
}

} // namespace

extern "C" {

/* ============================================================ modification */

int nux_bs_mod_ptdir(NUX_SPLINE *bs, int type, double *tp, const double *P, const double *Din,
                     const double *Dout)
{
    if (!bs || !tp || !P || !bs->node0 || !bs->noden || bs->dim < 1 || bs->dim > kMaxDim)
        return -1;
    const int m = bs->m, d = bs->dim;
    double t = *tp;
    if (type == 1) {
        t = t0_of(bs);
        nux_bs_mek(bs, -1);
    } else if (type == 2) {
        t = t1_of(bs);
        nux_bs_mek(bs, 1);
    } else {
        nux_find_cnode(t, bs);
        NUX_CNODE *sp = bs->node;
        if (type == 0 && sp && sp->next) {
            // A parameter within tolerance of a knot is moved onto it, which avoids two nearly
            // equal knots. Reaching an end of the domain turns the request into type 1 or 2.
            if (std::fabs(t - *sp->t) <= NUX_tol_knot) {
                t = *sp->t;
                if (sp == first_span(bs) || t <= t0_of(bs)) {
                    type = 1;
                    nux_bs_mek(bs, -1);
                }
            } else if (std::fabs(t - *sp->next->t) <= NUX_tol_knot) {
                t = *sp->next->t;
                if (t >= t1_of(bs)) {
                    type = 2;
                    nux_bs_mek(bs, 1);
                }
            }
        }
        // An inner knot repeated as often as the degree makes the curve pass through a control
        // point, which can then be moved to P.
        if (type != 1 && type != 2)
            nux_bs_add_kn(t, m, bs);
    }
    *tp = t;
    // For degree 1 the neighbours are corners of the curve itself, so directions are ignored.
    if (m > 1) {
        double U[kMaxDim];
        if (type != 2 && unit_copy(Dout, U, d))
            adjust_side(bs, type, t, P, U, true);
        if (type != 1 && unit_copy(Din, U, d)) {
            // Din points into P, while adjust_side lays its leg away from P, so the direction is
            // reversed for the incoming side.
            for (int i = 0; i < d; ++i)
                U[i] = -U[i];
            adjust_side(bs, type, t, P, U, false);
        }
    }
    // Must follow both adjustments: they measure the old legs from the old position of this point.
    // The node is located afresh because they may have inserted knots.
    set_pt(bs, locate_q(bs, type, t), P);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM | NUX_CHG_CURSOR);
    return nux_boxdel(bs);
}

// Needs both directions, unlike the spline version; a null or zero one returns 0 with nothing
// changed. Returns 1 when t is on no spline, 2 for forms 2 and -1, which are turned down, and 0
// after a change.
int nux_crv_mod_ptdir(NUX_CURVE *crv, double *tp, const double *P, const double *Din,
                      const double *Dout)
{
    if (!crv || !crv->bs0 || !tp || !P)
        return 0;
    const int form = nux_get_form_crv(crv);
    if (form == 2 || form == -1)
        return 2;
    const int d = crv->dim;
    if (d < 1 || d > kMaxDim)
        return 0;
    double I[kMaxDim], O[kMaxDim];
    if (!unit_copy(Din, I, d) || !unit_copy(Dout, O, d))
        return 0;
    double t = *tp;
    if (!nux_find_bs(t, crv))
        return 1;
    NUX_SPLINE *bs = crv->bs;
    NUX_SPLINE *last = last_bs(crv);
    if (std::fabs(t - t0_of(bs)) <= NUX_tol_knot) {
        t = t0_of(bs);
        if (bs == crv->bs0) {
            nux_bs_mod_ptdir(bs, 1, &t, P, I, O);
            /* A closed curve keeps its seam together. */
            if (form == 1 && last != bs)
                nux_bs_mod_ptdir(last, 2, &t, P, I, O);
        } else {
            // At a joint both neighbours receive the same point and directions, otherwise the
            // curve would come apart there.
            nux_bs_mod_ptdir(bs->prev, 2, &t, P, I, O);
            nux_bs_mod_ptdir(bs, 1, &t, P, I, O);
        }
        // The calls above overwrite t with the end of the spline they changed. On a closed curve
        // running from 0 to 4 the seam call leaves 4, and this restores 0.
        t = t0_of(bs);
    } else if (std::fabs(t - t1_of(bs)) <= NUX_tol_knot) {
        t = t1_of(bs);
        if (bs == last) {
            nux_bs_mod_ptdir(bs, 2, &t, P, I, O);
            if (form == 1 && crv->bs0 != bs)
                nux_bs_mod_ptdir(crv->bs0, 1, &t, P, I, O);
        } else {
            nux_bs_mod_ptdir(bs, 2, &t, P, I, O);
            nux_bs_mod_ptdir(bs->next, 1, &t, P, I, O);
        }
        t = t1_of(bs);
    } else {
        nux_bs_mod_ptdir(bs, 0, &t, P, I, O);
    }
    *tp = t;
    nux_boxdel(crv);
    return 0;
}

// Projects the curve onto V and puts a knot wherever the second derivative of that projection is
// zero inside a span. Returns how many knots were added. Degree 1 has no second derivative to
// examine.
int nux_bs_dV_inflec(NUX_SPLINE *bs, const double *V)
{
    if (!bs || !V || !bs->node0 || !bs->noden || bs->m < 2)
        return 0;
    const int d = bs->dim, m = bs->m;
    // Span limits are collected first, because inserting knots changes the node chain that the
    // loop would be walking.
    vec<double> iv;
    for (NUX_CNODE *sp = first_span(bs); sp; sp = next_span(bs, sp)) {
        iv.push_back(*sp->t);
        iv.push_back(*sp->next->t);
    }
    int added = 0;
    NUX_SPLINE *b = nullptr;
    for (size_t k = 0; k + 1 < iv.size(); k += 2) {
        const double ts = iv[k], te = iv[k + 1];
        // The middle of the old span selects it again after earlier insertions. The power form is
        // reused from span to span and given back once after the loop.
        nux_find_cnode(0.5 * (ts + te), bs);
        int st = 0;
        NUX_SPLINE *p = nux_bs_sp_to_pow(bs, b, &st);
        if (!p)
            continue;
        b = p;
        vec<double> x((size_t)m + 1), w((size_t)m + 1, 0.0);
        NUX_CNODE *nd = b->node0;
        for (int i = 0; i <= m && nd; ++i, nd = nd->next) {
            double s = 0.0;
            for (int j = 0; j < d; ++j)
                s += nd->Pw[j] * V[j];
            x[(size_t)i] = s;
            w[(size_t)i] = b->rat ? nd->Pw[d] : (i == 0 ? 1.0 : 0.0);
        }
        vec<double> N;
        double scale = pmax(x);
        // Without weights the second derivative is used directly. With weights only the numerator
        // of (x / w)'' matters, w * w x'' - 2 w w' x' - w x w'' + 2 x w' * w', since its zeros are
        // those of the quotient.
        if (!b->rat) {
            N = pder(pder(x));
        } else {
            const auto x1 = pder(x), x2 = pder(x1), w1 = pder(w), w2 = pder(w1);
            N = {0.0};
            padd(N, 1.0, pmul(pmul(w, w), x2));
            padd(N, -2.0, pmul(pmul(w, w1), x1));
            padd(N, -1.0, pmul(pmul(w, x), w2));
            padd(N, 2.0, pmul(pmul(x, w1), w1));
            const double ws = pmax(w);
            scale *= ws * ws * ws;
        }
        /* Rounding in a straight span must not make inflections. */
        if (pmax(N) <= 1e-12 * (scale > 0.0 ? scale : 1.0))
            continue;
        int deg = (int)N.size() - 1;
        // Exact zeros at the top are dropped so that the solver gets a true leading coefficient; a
        // constant has no zeros to find.
        while (deg > 0 && N[(size_t)deg] == 0.0)
            --deg;
        if (deg < 1)
            continue;
        vec<double> roots((size_t)deg + 1);
        const int nr = nux_ply_zero(N.data(), deg, 0.0, 0, 1.0, 0, roots.data());
        for (int i = 0; i < nr; ++i) {
            const double u = roots[(size_t)i];
            // Roots at 0 or 1 fall on knots that already exist. For x = u^3 - 1.5 u^2 the second
            // derivative is 6u - 3, so u is 0.5, and on the span [2, 4] the knot goes in at 3.
            if (!(u > 0.0 && u < 1.0))
                continue;
            added += nux_bs_add_kn(ts + u * (te - ts), 1, bs);
        }
    }
    if (b)
        nux_Bez_ret(&b);
    if (added)
        nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_CURSOR);
    return added;
}

/* ============================================================ arc lengths */

double nux_crvd_fs_sp(NUX_SPLINE *bs, double t, double tol, int *err)
{
    if (!bs || !bs->node || !bs->node->next)
        return 0.0;
    NUX_CNODE *nd = bs->node;
    const double ts = *nd->t;
    const int d = bs->dim;
    if (d < 1 || d > kMaxDim || t == ts)
        return 0.0;
    // A degree 1 span is straight even with weights, so the distance between the two points is
    // exact.
    if (bs->m == 1) {
        double A[kMaxDim], X[kMaxDim];
        get_pt(bs, nd, A);
        nux_eval_span_0(t, bs, X);
        return std::sqrt(dist2(A, X, d));
    }
    // An arc is fixed by three of its points: start, the point at half the parameter, and the end.
    if (bs->ctype == 3) {
        double A[kMaxDim], M[kMaxDim], B[kMaxDim];
        if (nux_eval_span_0(ts, bs, A) == 0 && nux_eval_span_0(0.5 * (ts + t), bs, M) == 0 &&
            nux_eval_span_0(t, bs, B) == 0)
            return nux_len_carc_3pt(A, M, B, d);
        /* No three points: integrate instead, and say so. */
        if (err)
            *err = 1;
    }
    int flag = 0;
    const double v = nux_len_seg_Rom(bs, ts, t, tol, &flag);
    if (flag && err)
        *err = 1;
    return v;
}

double nux_crvd_fs_bs(NUX_SPLINE *bs, double t, double tol, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !bs->node0 || !bs->noden)
        return 0.0;
    int cnt = 0;
    // Called for the per-span length record read below rather than for the total, so it must come
    // first.
    nux_len_bs(bs, tol, &cnt);
    if (cnt)
        *err = 1;
    if (t < t0_of(bs) || t > t1_of(bs))
        return 0.0;
    const NUX_LBS *rec = static_cast<NUX_LBS *>(nux_sub_str_get(&bs->sub_str, NUX_SUB_STR_LBS));
    nux_find_cnode(t, bs);
    // At the end of the domain the cursor can land on a node that opens no span; the last real
    // span is used instead.
    if (!is_span(bs, bs->node))
        bs->node = last_span(bs);
    double sum = 0.0;
    if (rec && rec->lsp) {
        // The records form a ring. Lengths are added up to the current span, and the partial
        // length follows: for spans of 2, 3 and 4 and t in the third, the sum is 5 plus the part
        // inside it.
        const NUX_LSP *r = rec->lsp;
        do {
            if (r->node == bs->node)
                break;
            sum += r->length;
            r = r->next;
        } while (r != rec->lsp);
    }
    int e = 0;
    sum += nux_crvd_fs_sp(bs, t, tol, &e);
    if (e)
        *err = 1;
    return sum;
}

// A parameter before the start gives 0 and one past the end gives the full length.
double nux_crvd_fs_crv(NUX_CURVE *crv, double t, double tol, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!crv || !crv->bs0)
        return 0.0;
    if (t <= t0_of(crv->bs0) + NUX_tol_knot)
        return 0.0;
    int cnt = 0;
    const double L = nux_len_crv(crv, tol, &cnt);
    if (cnt)
        *err = 1;
    NUX_SPLINE *last = last_bs(crv);
    if (t >= t1_of(last) - NUX_tol_knot)
        return L;
    // The tolerance is shared among the splines so that their errors together stay near the one
    // asked for.
    const double ts = tol_at_least(tol) / nbs_of(crv);
    double sum = 0.0;
    NUX_SPLINE *s = crv->bs0;
    while (s != last && t1_of(s) < t - NUX_tol_knot) {
        sum += nux_len_bs(s, ts, &cnt);
        if (cnt)
            *err = 1;
        s = s->next;
    }
    if (std::fabs(t - t0_of(s)) <= NUX_tol_knot)
        return sum;
    int e = 0;
    sum += nux_crvd_fs_bs(s, t, ts, &e);
    if (e)
        *err = 1;
    return sum;
}

// The reverse of nux_crvd_fs_sp: finds the parameter at length s in the current span, whose whole
// length L the caller supplies.
void nux_crvp_fs_sp(NUX_SPLINE *bs, double s, double L, double tol, double *P, double *tout,
                    int *err)
{
    if (!bs || !bs->node || !bs->node->next || !tout)
        return;
    tol = tol_at_least(tol);
    NUX_CNODE *nd = bs->node;
    const double ts = *nd->t, te = *nd->next->t;
    const int d = bs->dim;
    double t;
    // Lengths within tol of an end go to that end. Past these tests L is at least twice tol, so
    // the divisions by L are sound.
    if (s < tol) {
        t = ts;
    } else if (L - s < tol) {
        t = te;
    } else if (bs->m == 1) {
        const double lam = s / L;
        double u = lam;
        if (bs->rat) {
            const double w0 = nd->Pw[d], w1 = nd->next->Pw[d];
            const double den = (1.0 - lam) * w1 + lam * w0;
            // Weights make a straight span run unevenly. For weights 1 and 3 and half the length,
            // u is 0.5 / (1.5 + 0.5) = 0.25.
            if (std::fabs(den) > NUX_tol_mach)
                u = lam * w0 / den;
            else if (err)
                *err = 1;
        }
        t = ts + u * (te - ts);
    } else if (bs->ctype == 3 && bs->m == 2 && bs->rat && d <= kMaxDim) {
        double A[kMaxDim], M[kMaxDim], B[kMaxDim], wA, wB, u;
        const double lam = s / L;
        // The closed form starts from one end. Beyond the switch value the ends and weights trade
        // places and the result is mirrored: at lam 0.8 it solves for 0.2 from the far end.
        const bool from_start = lam < 0.506571;
        bool ok = span_bezier3(bs, A, M, B, &wA, &wB);
        if (ok)
            ok = from_start ? circle_fraction(A, M, B, wA, wB, lam, d, &u)
                            : circle_fraction(B, M, A, wB, wA, 1.0 - lam, d, &u);
        if (!ok) {
            if (err)
                *err = 1;
            // Falls back to a parameter proportional to length; the mirrored value gives the same
            // t from either end.
            u = from_start ? lam : 1.0 - lam;
        }
        t = from_start ? ts + u * (te - ts) : ts + (1.0 - u) * (te - ts);
    } else {
        // [a, b] holds the target, len is its length and rem the length from a to the target. Each
        // guess is proportional: on [0, 1] with len 10 and rem 4, t is 0.4. If the length up to
        // there is 3, a becomes 0.4, rem 1 and len 7, and the next guess is about 0.486.
        double a = ts, b = te, rem = s, len = L;
        t = a + (b - a) * rem / len;
        for (int it = 0; it < 100; ++it) {
            t = a + (b - a) * rem / len;
            int flag = 0;
            double l;
            // Integrates the part expected to be shorter and gets the other by subtraction. The
            // finer tolerance keeps the integration error well below the stopping test.
            if (rem >= 0.5 * len) {
                l = len - nux_len_seg_Rom(bs, t, b, 0.1 * tol, &flag);
            } else {
                l = nux_len_seg_Rom(bs, a, t, 0.1 * tol, &flag);
            }
            if (flag || l < NUX_tol_mach10) {
                if (err)
                    *err = 1;
                if (flag)
                    break;
            }
            if (std::fabs(rem - l) < tol)
                break;
            if (rem > l) {
                a = t;
                rem -= l;
                len -= l;
            } else {
                b = t;
                len = l;
            }
            // The next guess divides by len, so the search ends once the interval has practically
            // no length.
            if (len < NUX_tol_mach10)
                break;
        }
    }
    *tout = t;
    point_at(bs, t, P);
}

// Returns 1 for a point inside, 2 at the start, 3 at the end and 0 for unusable input. Lengths
// below zero or beyond the total are taken to the nearer end. The cursor is left on the span
// found.
int nux_crvp_fs_bs(NUX_SPLINE *bs, double s, double tol, double *P, double *t, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !bs->node0 || !bs->noden || !t)
        return 0;
    tol = tol_at_least(tol);
    int cnt = 0;
    const double L = nux_len_bs(bs, tol, &cnt);
    if (cnt)
        *err = 1;
    if (s < tol) {
        bs->node = first_span(bs) ? first_span(bs) : bs->node0;
        *t = t0_of(bs);
        point_at(bs, *t, P);
        return 2;
    }
    if (s > L - tol) {
        bs->node = last_span(bs);
        *t = t1_of(bs);
        point_at(bs, *t, P);
        return 3;
    }
    const NUX_LBS *rec = static_cast<NUX_LBS *>(nux_sub_str_get(&bs->sub_str, NUX_SUB_STR_LBS));
    const NUX_LSP *r = rec ? rec->lsp : nullptr;
    double acc = 0.0;
    if (r) {
        // The search stops at the last record, so rounding in the sum cannot send it round the
        // ring again. For spans of 2, 3 and 4 and s = 6 it stops at the third with 1 left over.
        while (acc + r->length < s && r->next != rec->lsp) {
            acc += r->length;
            r = r->next;
        }
        bs->node = r->node;
    }
    int e = 0;
    nux_crvp_fs_sp(bs, s - acc, r ? r->length : L, tol, P, t, &e);
    if (e)
        *err = 1;
    return 1;
}

// Uses the return codes of nux_crvp_fs_bs, with 2 and 3 meaning the ends of the whole curve. Sets
// the curve's current spline as well as that spline's span.
int nux_crvp_fs_crv(NUX_CURVE *crv, double s, double tol, double *P, double *t, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!crv || !crv->bs0 || !t)
        return 0;
    tol = tol_at_least(tol);
    int cnt = 0;
    const double L = nux_len_crv(crv, tol, &cnt);
    if (cnt)
        *err = 1;
    NUX_SPLINE *last = last_bs(crv);
    if (s < tol) {
        crv->bs = crv->bs0;
        crv->bs0->node = first_span(crv->bs0);
        *t = t0_of(crv->bs0);
        point_at(crv->bs0, *t, P);
        return 2;
    }
    if (s > L - tol) {
        crv->bs = last;
        last->node = last_span(last);
        *t = t1_of(last);
        point_at(last, *t, P);
        return 3;
    }
    const double ts = tol / nbs_of(crv);
    NUX_SPLINE *b = crv->bs0;
    double acc = 0.0;
    for (;;) {
        const double l = nux_len_bs(b, ts, &cnt);
        if (cnt)
            *err = 1;
        // The last spline takes whatever is left, because the separate lengths need not add up
        // exactly to L.
        if (acc + l >= s || b == last)
            break;
        acc += l;
        b = b->next;
    }
    crv->bs = b;
    int e = 0;
    const int r = nux_crvp_fs_bs(b, s - acc, ts, P, t, &e);
    if (e)
        *err = 1;
    (void)r;
    // A point at an inner joint may come back from the spline as 2 or 3, but on the curve it is
    // still an inner point.
    return 1;
}

// f is a fraction of the total length: 0.25 of length 8 looks for length 2. Values outside 0 to 1
// end up at an end of the spline.
void nux_crvp_fract_bs(NUX_SPLINE *bs, double f, double tol, double *P, double *t, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs)
        return;
    tol = tol_at_least(tol);
    int cnt = 0;
    const double L = nux_len_bs(bs, tol, &cnt);
    int e = 0;
    nux_crvp_fs_bs(bs, f * L, tol, P, t, &e);
    if (cnt || e)
        *err = 1;
}

void nux_crvp_fract_crv(NUX_CURVE *crv, double f, double tol, double *P, double *t, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!crv)
        return;
    tol = tol_at_least(tol);
    int cnt = 0;
    const double L = nux_len_crv(crv, tol, &cnt);
    int e = 0;
    nux_crvp_fs_crv(crv, f * L, tol, P, t, &e);
    if (cnt || e)
        *err = 1;
}

// Moves the distance dd along the curve from t0; a negative dd goes backwards. From length 3 with
// dd = -5 the target is -2, so the start is returned with code 2.
int nux_crvp_ad_crv(NUX_CURVE *crv, double t0, double dd, double tol, double *P, double *t,
                    int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!crv)
        return 0;
    tol = tol_at_least(tol);
    int e1 = 0, e2 = 0;
    const double d0 = nux_crvd_fs_crv(crv, t0, tol, &e1);
    const int r = nux_crvp_fs_crv(crv, d0 + dd, tol, P, t, &e2);
    if (e1 || e2)
        *err = 1;
    return r;
}

} // extern "C"
