// Edge strips: ruled and continued strips across a surface edge, merged
// onto the surface.
#include "NurbsKernel/C/surfaces/nux_srfstrip.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "NurbsKernel/C/curves/nux_arith.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"

namespace {

// Builds a strip beyond one edge of a surface and joins it on, in two ways that end in the same
// merge. The ruled way takes the edge curve, derives a cross-boundary direction from the two
// outermost control lines and moves the edge points along it. The continued way copies the row of
// spans at the edge, turns it so that the edge lies at the u-maximum, extends past it, changes the
// degree, fits the width and turns it back. Strips are new surfaces owned by the caller until the
// merge consumes them.
void srfstrip_real(int dim, int rat, const double *Pw, double *P)
{
    for (int k = 0; k < dim; ++k)
        P[k] = rat == -1 ? Pw[k] / Pw[dim] : Pw[k];
}

// Steps du nodes along u, then dv along v; null when the grid ends first. Negative counts do not
// move.
NUX_SNODE *srfstrip_walk(NUX_SNODE *n, int du, int dv)
{
    for (; n && du > 0; --du)
        n = n->unext;
    for (; n && dv > 0; --dv)
        n = n->vnext;
    return n;
}

// Edge row or column (outer) and the one inside it, as node chains.
void srfstrip_lines(NUX_SURFACE *s, int edge, NUX_SNODE **outer, NUX_SNODE **inner, bool *along_u)
{
    // Counted from node0, which carries the first control point: with nu = 2 and mu = 3 there are
    // 5 columns, so lu = 4. This counts one node per span and so relies on simple interior knots.
    const int lu = s->nu + s->mu - 1, lv = s->nv + s->mv - 1; // last indices
    switch (edge) {
    case 0:
        *outer = s->node0, *inner = s->node0->vnext, *along_u = true;
        break;
    case 1:
        *outer = srfstrip_walk(s->node0, lu, 0), *inner = srfstrip_walk(s->node0, lu - 1, 0), *along_u = false;
        break;
    case 2:
        *outer = srfstrip_walk(s->node0, 0, lv), *inner = srfstrip_walk(s->node0, 0, lv - 1), *along_u = true;
        break;
    default:
        *outer = s->node0, *inner = s->node0->unext, *along_u = false;
        break;
    }
}

// Homogeneous coordinates (w x, w) or the weight alone of a line of nodes,
// as a spline on the edge curve's knots.
NUX_SPLINE *srfstrip_line_bs(NUX_SURFACE *s, const NUX_SPLINE *E, NUX_SNODE *line, bool along_u,
                             bool weight)
{
    const int dim = weight ? 1 : s->dim;
    NUX_SPLINE *b = nux_bld_bskn(E, dim, nullptr, nullptr, 0, 0, 0, NUX_tol_knot);
    if (!b)
        return nullptr;
    // With a flag of -1 the nodes already hold w x; otherwise they hold x and are multiplied by w
    // here. The weight is read from Pw[dim], so this is for rational surfaces only.
    const bool hom = s->ratu == -1 || s->ratv == -1;
    NUX_SNODE *n = line;
    for (NUX_CNODE *p = b->node0; p && n; p = p->next, n = along_u ? n->unext : n->vnext) {
        const double w = n->Pw[s->dim];
        if (weight)
            p->Pw[0] = w;
        else
            for (int k = 0; k < s->dim; ++k)
                p->Pw[k] = hom ? n->Pw[k] : w * n->Pw[k];
    }
    return b;
}

// The outward direction spline D on the knots of the edge curve E.
NUX_SPLINE *srfstrip_direction(NUX_SURFACE *s, int edge, NUX_SPLINE *E)
{
    NUX_SNODE *outer, *inner;
    bool along_u;
    srfstrip_lines(s, edge, &outer, &inner, &along_u);
    if (!outer || !inner)
        return nullptr;
    if (!s->ratu && !s->ratv) {
        NUX_SPLINE *D = nux_bs_copy(E, nullptr, nullptr);
        if (!D)
            return nullptr;
        // Only the differences of control points are taken, without the degree or knot factor of a
        // true derivative. The caller divides by the mean length, so a constant factor drops out.
        NUX_SNODE *a = outer, *b = inner;
        for (NUX_CNODE *p = D->node0; p && a && b;
             p = p->next, a = along_u ? a->unext : a->vnext, b = along_u ? b->unext : b->vnext)
            for (int k = 0; k < s->dim; ++k)
                p->Pw[k] = a->Pw[k] - b->Pw[k];
        nux_bs_changed(D, NUX_CHG_BOX | NUX_CHG_DERIVED);
        return D;
    }
    // Rational: (Wi F - We H) / We^2, F and H the homogeneous edge and
    // inner lines, We and Wi their weights.
    NUX_SPLINE *F = srfstrip_line_bs(s, E, outer, along_u, false);
    // This is the quotient rule at the edge: with F - H for F' and We - Wi for We', the numerator
    // (F - H) We - F (We - Wi) loses its We F terms and leaves Wi F - We H.
    NUX_SPLINE *H = srfstrip_line_bs(s, E, inner, along_u, false);
    NUX_SPLINE *We = srfstrip_line_bs(s, E, outer, along_u, true);
    NUX_SPLINE *Wi = srfstrip_line_bs(s, E, inner, along_u, true);
    NUX_SPLINE *a = F && Wi ? nux_bs_times_bs(Wi, F) : nullptr;
    NUX_SPLINE *b = H && We ? nux_bs_times_bs(We, H) : nullptr;
    NUX_SPLINE *num = a && b ? nux_bs_minus_bs(a, b) : nullptr;
    NUX_SPLINE *den = We ? nux_bs_times_bs(We, We) : nullptr;
    NUX_SPLINE *D = nullptr;
    // Numerator and denominator are paired node by node below, so they must agree in spans and
    // degree; otherwise no direction is returned.
    if (num && den && num->n == den->n && num->m == den->m) {
        // Built with flag -1 because the numerator goes in undivided, with We^2 as the weight.
        D = nux_bld_bskn(den, s->dim, nullptr, nullptr, 0, -1, 0, NUX_tol_knot);
        if (D) {
            NUX_CNODE *p = D->node0, *q = num->node0, *r = den->node0;
            for (; p && q && r; p = p->next, q = q->next, r = r->next) {
                for (int k = 0; k < s->dim; ++k)
                    p->Pw[k] = q->Pw[k];
                p->Pw[s->dim] = r->Pw[0];
            }
            nux_bs_changed(D, NUX_CHG_BOX | NUX_CHG_DERIVED);
        }
    }
    for (NUX_SPLINE *x : {F, H, We, Wi, a, b, num, den})
        if (x)
            nux_delete(&x);
    // The products have a higher degree than E, yet the caller pairs the points of D and E one to
    // one. E is handed over for change as well, so it must be copied only after this call.
    if (D)
        nux_bs_compat_eps(D, NUX_tol_knot, E, NUX_tol_knot);
    return D;
}

// Mean row width of a strip whose rows run across u.
double srfstrip_width(const NUX_SURFACE *s)
{
    const bool rat = s->ratu || s->ratv;
    const int rat_flag = s->ratu == -1 || s->ratv == -1 ? -1 : (rat ? 1 : 0);
    // Adds up the length of each row's control polygon, not the arc length of the surface: real
    // points at 0, 1 and 3 on a line give 3. Homogeneous points are divided by their weight first.
    double sum = 0;
    int rows = 0;
    for (const NUX_SNODE *r = s->node0; r; r = r->vnext, ++rows) {
        double A[4], B[4];
        srfstrip_real(s->dim, rat_flag, r->Pw, A);
        for (const NUX_SNODE *n = r->unext; n && n->Pw; n = n->unext) {
            srfstrip_real(s->dim, rat_flag, n->Pw, B);
            sum += nux_v_dist(A, B, s->dim);
            nux_V_copy(B, A, s->dim);
        }
    }
    return rows ? sum / rows : 0.0;
}

// Turns the strip so that the chosen edge lies at the u-maximum, where edge 1 already is. Undo
// runs the steps in reverse order, which matters for edge 0, the one case with two steps.
void srfstrip_orient(NUX_SURFACE *s, int edge, bool undo)
{
    if (edge == 0) {
        if (!undo) {
            nux_srf_trns(s);
            nux_srf_rev_dir_u(s);
        } else {
            nux_srf_rev_dir_u(s);
            nux_srf_trns(s);
        }
    } else if (edge == 2) {
        nux_srf_trns(s);
    } else if (edge == 3) {
        nux_srf_rev_dir_u(s);
    }
}

// Lowers (keeping the first |deg| + 1 derivatives at the u-minimum side)
// and, for deg < 0, raises back every row of a homogeneous one-span strip.
void srfstrip_degree(NUX_SURFACE *s, int deg)
{
    const int mu = s->mu, len = s->dim + ((s->ratu || s->ratv) ? 1 : 0), target = deg < 0 ? -deg : deg;
    for (NUX_SNODE *r = s->node0; r; r = r->vnext) {
        std::vector<double *> P;
        for (NUX_SNODE *n = r; n && n->Pw && (int)P.size() <= mu; n = n->unext)
            P.push_back(n->Pw);
        if ((int)P.size() != mu + 1)
            continue;
        // Degree lowering from the left, in ascending i because each point uses the new value of
        // the one before. Collinear cubic points 0, 1, 2, 3 give 1.5 * 1 - 0.5 * 0 = 1.5, then 3 *
        // 2 - 2 * 1.5 = 3, so the quadratic is 0, 1.5, 3. Points above the target index keep stale
        // values.
        for (int n = mu; n > target; --n)
            for (int i = 1; i <= n - 1; ++i) {
                const double f = (double)i / (n - i);
                for (int k = 0; k < len; ++k)
                    P[(size_t)i][k] = (1 + f) * P[(size_t)i][k] - f * P[(size_t)i - 1][k];
            }
        // Raising back overwrites the stale points and keeps the shape. It runs downward in j so
        // that P[j - 1] is still the old value: 0, 1.5, 3 becomes 0, 1, 2, 3 again.
        if (deg < 0)
            for (int n = target; n < mu; ++n) {
                for (int k = 0; k < len; ++k)
                    P[(size_t)n + 1][k] = P[(size_t)n][k];
                for (int j = n; j >= 1; --j) {
                    const double a = (double)j / (n + 1);
                    for (int k = 0; k < len; ++k)
                        P[(size_t)j][k] = a * P[(size_t)j - 1][k] + (1 - a) * P[(size_t)j][k];
                }
            }
    }
}

// The first deg + 1 columns of a one-span strip as a surface of degree deg
// in u.
NUX_SURFACE *srfstrip_cut_degree(NUX_SURFACE *s, int deg)
{
    const double a = *s->node0->u, b = *s->noden->u;
    // This iso-curve serves only for its v structure, and us for a single u span from a to b; the
    // control points are copied in afterwards.
    NUX_SPLINE *vs = nux_bs_srf_u(a, s, nullptr);
    NUX_SPLINE *us = nux_bld_bs_kn(1, nullptr, nullptr, 0, deg, 1, 0, 0, 1);
    NUX_SURFACE *r = nullptr;
    if (vs && us) {
        *us->node0->t = a;
        *us->noden->t = b;
        // The caller has put a rational strip into homogeneous form, so the new surface must be
        // built with -1 and not with 1.
        us->rat = s->ratu ? -1 : 0;
        vs->rat = s->ratv ? -1 : 0;
        r = nux_bld_srf_uv_bs(s->dim, us, vs);
    }
    if (r) {
        const int len = s->dim + ((s->ratu || s->ratv) ? 1 : 0);
        r->ratu = s->ratu;
        r->ratv = s->ratv;
        NUX_SNODE *sc = s->node0, *rc = r->node0;
        for (int i = 0; i <= deg && sc && rc; ++i, sc = sc->unext, rc = rc->unext)
            for (NUX_SNODE *p = sc, *q = rc; p && q; p = p->vnext, q = q->vnext)
                if (p->Pw && q->Pw)
                    nux_V_copy(p->Pw, q->Pw, len);
        nux_srf_drop_derived(r);
    }
    if (vs)
        nux_delete(&vs);
    if (us)
        nux_delete(&us);
    return r;
}

// Moves the outer u end until the mean row width is dist, the u-minimum side staying at the
// surface edge. Each pass measures the width and extends or shortens the strip; lo and hi keep the
// latest ends found too narrow and too wide.
void srfstrip_width_fit(NUX_SURFACE *s, double dist)
{
    const double start = *s->node0->u;
    double lo_u = start, lo_l = 0, hi_u = 0, hi_l = 0;
    bool have_hi = false;
    for (int pass = 0; pass < NUX_STRIP_WIDTH_PASSES; ++pass) {
        const double end = *s->noden->u, L = srfstrip_width(s);
        if (!(L > NUX_tol_mach))
            break; // a strip of no width cannot be scaled
        if (L < dist) {
            lo_u = end;
            lo_l = L;
        } else {
            hi_u = end;
            hi_l = L;
            have_hi = true;
        }
        // The two widths are divided by their difference below, so the iteration stops before that
        // gets too small.
        if (have_hi && std::fabs(hi_l - lo_l) < dist * 1e-10)
            break;
        const double miss = std::fabs(1.0 - std::fabs(dist / L));
        // The first three passes demand a relative miss below 1e-10; from the fourth on 0.001 is
        // enough.
        if (miss < 1e-10 || (pass >= 3 && miss < 0.001))
            break;
        double next;
        // Until a too wide end is known, the length is scaled in proportion: start 0, end 1, width
        // 2 and dist 3 give 1.5. After that the end is interpolated between lo and hi: widths 2 at
        // 1 and 3.2 at 1.5 give about 1.417.
        if (!have_hi)
            next = start + (end - start) * dist / L;
        else
            next = lo_u + (hi_u - lo_u) * (dist - lo_l) / (hi_l - lo_l);
        if (!(next > start) || !nux_srf_xtd_u_right(s, next))
            break;
    }
}

// Raises the degrees of a to at least those of b; a may be replaced.
void srfstrip_raise_to(NUX_SURFACE **a, const NUX_SURFACE *b)
{
    // Each raise yields a new surface and the old one is deleted, so the caller's pointer may
    // change. A failed raise ends the loop and leaves the degree reached so far.
    while (*a && (*a)->mu < b->mu) {
        NUX_SURFACE *r = nux_srf_deg_up_u(*a);
        if (!r)
            break;
        nux_delete(a);
        *a = r;
    }
    while (*a && (*a)->mv < b->mv) {
        NUX_SURFACE *r = nux_srf_deg_up_v(*a);
        if (!r)
            break;
        nux_delete(a);
        *a = r;
    }
}

} // namespace

extern "C" {

// Rules between the edge curve and a copy of it moved outward along the direction spline. The
// dimension is limited to 3 because points are held in arrays of four doubles.
NUX_SURFACE *nux_srf_edge_dir(NUX_SURFACE *srf, int edge, double dist)
{
    if (!srf || !srf->node0 || edge < 0 || edge > 3 || srf->dim > 3)
        return nullptr;
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    NUX_SPLINE *E = edge == 0 ? nux_bs_srf_v(v0, srf, nullptr)
                  : edge == 1 ? nux_bs_srf_u(u1, srf, nullptr)
                  : edge == 2 ? nux_bs_srf_v(v1, srf, nullptr)
                              : nux_bs_srf_u(u0, srf, nullptr);
    if (!E)
        return nullptr;
    NUX_SPLINE *D = srfstrip_direction(srf, edge, E);
    NUX_SURFACE *strip = nullptr;
    if (D) {
        const double t0 = *D->node0->t, t1 = *D->noden->t;
        // g is the mean length of D at 11 evenly spaced parameters. Scaling by dist / g makes the
        // average reach dist: a mean of 2 and dist 3 give the factor 1.5. A mean near zero has no
        // usable direction and yields no strip.
        double g = 0;
        for (int k = 0; k <= 10; ++k) {
            double X[4] = {0, 0, 0, 0};
            nux_eval1_0(t0 + k * (t1 - t0) / 10, D, X);
            g += nux_v_len(X, srf->dim);
        }
        g /= 11;
        if (g > NUX_tol_mach) {
            // far curve: E's structure, its points moved along D
            NUX_SPLINE *Dp = nux_bs_copy(E, nullptr, nullptr);
            const int erat = E->rat, drat = D->rat;
            NUX_CNODE *p = Dp->node0, *q = D->node0;
            for (; p && q; p = p->next, q = q->next) {
                // The move is made on real points and the weight is multiplied back in, so the far
                // curve keeps the weights of E.
                double A[4], B[4];
                srfstrip_real(E->dim, erat, p->Pw, A);
                srfstrip_real(D->dim, drat, q->Pw, B);
                for (int k = 0; k < E->dim; ++k)
                    A[k] += (dist / g) * B[k];
                for (int k = 0; k < E->dim; ++k)
                    p->Pw[k] = erat == -1 ? A[k] * p->Pw[E->dim] : A[k];
            }
            nux_bs_changed(Dp, NUX_CHG_BOX | NUX_CHG_DERIVED);
            // The curve at the lower parameter comes first, so the far curve leads for edges 0 and
            // 3. The parameter range starts or ends at the edge's own value, letting the strip
            // continue the surface's domain.
            switch (edge) {
            case 0:
                strip = nux_srf_rule(Dp, E, v0 - dist, v0, 1);
                break;
            case 1:
                strip = nux_srf_rule(E, Dp, u1, u1 + dist, 0);
                break;
            case 2:
                strip = nux_srf_rule(E, Dp, v1, v1 + dist, 1);
                break;
            default:
                strip = nux_srf_rule(Dp, E, u0 - dist, u0, 0);
                break;
            }
            nux_delete(&Dp);
        }
        nux_delete(&D);
    }
    nux_delete(&E);
    return strip;
}

// Takes one span across the edge and its full length along it, then works on that copy. A |deg| of
// at least the strip's own degree leaves the degree alone, and dist <= 0 skips the width fit.
NUX_SURFACE *nux_srf_edge_strip(NUX_SURFACE *srf, int edge, int deg, double dist)
{
    if (!srf || !srf->node0 || deg == 0 || edge < 0 || edge > 3)
        return nullptr;
    // The row of spans along the edge.
    NUX_SNODE *saved = srf->node;
    const bool rows = edge == 0 || edge == 2;
    // nux_srf_sub_copy starts at the surface's current node, so that is moved to the first span of
    // the edge row and put back right after the copy.
    srf->node = srfstrip_walk(srf->node0, edge == 1 ? srf->nu - 1 : 0, edge == 2 ? srf->nv - 1 : 0);
    NUX_SURFACE *s = srf->node ? nux_srf_sub_copy(rows ? srf->nu : 1, rows ? 1 : srf->nv, srf) : nullptr;
    srf->node = saved;
    if (!s)
        return nullptr;
    srfstrip_orient(s, edge, false);
    const double a = *s->node0->u, b = *s->noden->u;
    // Extend first, then cut away the original part: a span from 0 to 1 grows to 0..2 and keeps
    // 1..2. In the other order the cut at b would leave no width to extend.
    nux_srf_xtd_u_right(s, b + (b - a));
    nux_srf_xtd_u_left(s, b);
    const int target = deg < 0 ? -deg : deg;
    if (target < s->mu) {
        // Rational strips work in homogeneous form, plain ones as they are.
        const bool rational = s->ratu || s->ratv;
        // The degree formulas combine points linearly, which holds for a rational strip only on w
        // x and w together.
        if (rational)
            nux_srf_to_hom(s);
        srfstrip_degree(s, deg);
        // A positive deg really drops to that degree; a negative one keeps all mu + 1 columns,
        // already raised back.
        if (deg > 0) {
            NUX_SURFACE *r = srfstrip_cut_degree(s, target);
            nux_delete(&s);
            s = r;
        }
        if (s && rational)
            nux_srf_to_real(s);
        if (s)
            nux_srf_drop_derived(s);
    }
    if (s && dist > 0)
        srfstrip_width_fit(s, dist);
    if (s) {
        srfstrip_orient(s, edge, true);
        nux_set_poleuv(s);
    }
    return s;
}

// Takes ownership of the strip in every case, including the calls refused for a bad edge or a null
// surface, so callers must not delete it.
int nux_srf_srf_merge(NUX_SURFACE **psrf, int edge, NUX_SURFACE *strip)
{
    if (!strip)
        return 1;
    if (!psrf || !*psrf || edge < 0 || edge > 3) {
        nux_delete(&strip);
        return 1;
    }
    NUX_SURFACE *srf = *psrf;
    if ((strip->ratu || strip->ratv) == (srf->ratu || srf->ratv)) {
        strip->ratu = srf->ratu;
        strip->ratv = srf->ratv;
    }
    srfstrip_raise_to(&strip, srf);
    // Both sides are raised to the higher degree in each direction. This may replace the surface,
    // so from here on *psrf has to be used and not srf.
    srfstrip_raise_to(psrf, strip);
    if (!strip)
        return 1;
    // The part with the lower parameters is the first argument and receives the join. For edges 0
    // and 3 that is the strip, so *psrf is then set to it.
    switch (edge) {
    case 0:
        nux_srf_mrg_v(strip, psrf);
        *psrf = strip;
        break;
    case 1:
        nux_srf_mrg_u(*psrf, &strip);
        break;
    case 2:
        nux_srf_mrg_v(*psrf, &strip);
        break;
    default:
        nux_srf_mrg_u(strip, psrf);
        *psrf = strip;
        break;
    }
    // Deletes a strip that is still held separately, but not one that has become the surface.
    if (strip && strip != *psrf)
        nux_delete(&strip);
    return 0;
}

// Extends by a ruled strip. The strip is handed to the merge, so nothing is left to free here.
int nux_srf_lin_ext_e(NUX_SURFACE **psrf, int edge, double dist)
{
    NUX_SURFACE *strip = psrf ? nux_srf_edge_dir(*psrf, edge, dist) : nullptr;
    if (!strip)
        return 1;
    return nux_srf_srf_merge(psrf, edge, strip);
}

// As above with the continued strip; deg and dist follow the rules of nux_srf_edge_strip.
int nux_srf_lin_raise_ext_e(NUX_SURFACE **psrf, int edge, int deg, double dist)
{
    NUX_SURFACE *strip = psrf ? nux_srf_edge_strip(*psrf, edge, deg, dist) : nullptr;
    if (!strip)
        return 1;
    return nux_srf_srf_merge(psrf, edge, strip);
}

// The surface starts on c1, since C2(v) - C2(start) is zero at the start of v. Neither curve is
// deleted here.
NUX_SURFACE *nux_tab_cyl(NUX_SPLINE *c1, NUX_SPLINE *c2)
{
    if (!c1 || !c2)
        return nullptr;
    return nux_srf_sum(c1, c2);
}

} // extern "C"
