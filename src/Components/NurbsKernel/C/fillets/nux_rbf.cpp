// Rolling-ball fillet with bias: profile strips densified, one cubic
// B-spline surface fitted through the cross-section cubics per strip,
// tested for tangency and shape against the arc, refitted from point sets
// when a test fails, rails pulled back onto the base surfaces.
#include "NurbsKernel/C/fillets/nux_rbf.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fillets/nux_filspan.h"
#include "NurbsKernel/C/fillets/nux_pfi.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/nearest/nux_rmapole.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Angle in radians, from 0 to pi. A vector of zero length counts as no turn, so repeated points in
// a polyline add nothing to the sum in rbf_turning.
double rbf_angle(const double *a, const double *b)
{
    const double la = nux_v_len(a, 3), lb = nux_v_len(b, 3);
    if (la <= 0.0 || lb <= 0.0)
        return 0.0;
    const double c = nux_v_dot(a, b, 3) / (la * lb);
    // Rounding can push the cosine of parallel vectors just past 1 or -1, where acos would return
    // NaN.
    if (c > 1.0)
        return 0.0;
    if (c < -1.0)
        return M_PI;
    return std::acos(c);
}

// Total turning of the two contact polylines.
double rbf_turning(const std::vector<as_pfi_xse *> &x)
{
    double S = 0.0;
    // Each inner section adds the angle between its incoming and outgoing segment, once per side.
    // With fewer than three sections the loop is empty and the result is 0.
    for (size_t i = 1; i + 1 < x.size(); ++i)
        for (int side = 0; side < 2; ++side) {
            const double *a = side ? x[i - 1]->p2 : x[i - 1]->p1, *b = side ? x[i]->p2 : x[i]->p1,
                         *c = side ? x[i + 1]->p2 : x[i + 1]->p1;
            double in[3], out[3];
            for (int k = 0; k < 3; ++k) {
                in[k] = b[k] - a[k];
                out[k] = c[k] - b[k];
            }
            S += rbf_angle(in, out);
        }
    return S;
}

// Points of the cross section at fractions k/5 (k = 1..5) from P1: on the
// arc in mode 0, on the cubic otherwise.
void rbf_section_points(const as_pfi_xse *x, const double *cub, int mode, double out[5][3])
{
    // Contacts that coincide leave no arc to divide, so all five points fall on P1.
    if (nux_v_dist(x->p1, x->p2, 3) <= NUX_tol_dist) {
        for (int k = 0; k < 5; ++k)
            for (int c = 0; c < 3; ++c)
                out[k][c] = x->p1[c];
        return;
    }
    if (mode != 0) {
        for (int k = 0; k < 5; ++k) {
            const double s = (k + 1) / 5.0, t = 1.0 - s;
            // Bernstein weights of the cubic: at s = 0.2 they are 0.512, 0.384, 0.096 and 0.008,
            // which sum to 1.
            const double b[4] = {t * t * t, 3 * s * t * t, 3 * s * s * t, s * s * s};
            for (int c = 0; c < 3; ++c)
                out[k][c] = b[0] * cub[c] + b[1] * cub[3 + c] + b[2] * cub[6 + c] + b[3] * cub[9 + c];
        }
        return;
    }
    double a[3], b[3], T[3], W[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = x->p1[c] - x->ctr[c];
        b[c] = x->p2[c] - x->ctr[c];
    }
    const double th = rbf_angle(a, b);
    // The arc needs an in-plane vector perpendicular to a. The centre direction gives the plane
    // normal first; if it is too short to normalise, a x b takes its place. That fails too when a
    // and b are parallel, and plane then stays false.
    bool plane = nux_V_unit_eps(x->tan, T, 3, NUX_tol_mach10) != 0;
    if (plane)
        nux_V_AxB(a, T, W);
    else {
        double n[3];
        nux_V_AxB(a, b, n);
        plane = nux_V_unit_eps(n, T, 3, NUX_tol_mach10) != 0;
        if (plane)
            nux_V_AxB(a, T, W);
    }
    // W should point from P1 towards P2 along the arc.
    if (plane && nux_v_dot(W, b, 3) < 0.0)
        for (double &w : W)
            w = -w;
    for (int k = 0; k < 5; ++k) {
        if (!plane) {
            for (int c = 0; c < 3; ++c)
                out[k][c] = x->p1[c] + (k / 5.0) * (x->p2[c] - x->p1[c]);
            continue;
        }
        // The angle grows in equal steps from a towards b, so with a quarter arc k = 0 lies at 18
        // degrees and k = 4 at the full 90, on P2.
        const double f = (k + 1) * th / 5.0;
        for (int c = 0; c < 3; ++c)
            out[k][c] = x->ctr[c] + std::cos(f) * a[c] + std::sin(f) * W[c];
    }
}

// Working state for one strip. The handle and the strip are borrowed; the surface, rails and
// parameter curves are owned here. There is no destructor, so the caller must either hand the five
// pointers on or call clear().
struct RbfStrip {
    as_pfi_h *h;
    as_pfi_srf *strip;
    double r;
    int mode;
    // Bias of the cross-section cubic; as_rbf_xse_cubic reads it in mode 1 alone.
    double b;
    // Angle tolerance in radians. fit() compares it with the sine of the angle between normals,
    // which is nearly equal for small angles.
    double a;
    double ptol;
    NUX_SURFACE *srf = nullptr;
    NUX_SPLINE *rail1 = nullptr, *rail2 = nullptr, *pcrv1 = nullptr, *pcrv2 = nullptr;

    void clear()
    {
        nux_delete(&srf);
        nux_delete(&rail1);
        nux_delete(&rail2);
        nux_delete(&pcrv1);
        nux_delete(&pcrv2);
    }

    // The sections form a ring, so the walk stops on returning to the first; an empty strip gives
    // an empty vector. The pointers refer to the strip's own records, so a change made through
    // them, such as the rescaling in fit(), stays in the strip.
    std::vector<as_pfi_xse *> sections() const
    {
        std::vector<as_pfi_xse *> x;
        as_pfi_xse *p = strip->xses;
        if (p)
            do {
                x.push_back(p);
                p = p->next;
            } while (p != strip->xses);
        return x;
    }

    bool fit();
    bool pcurves();
};

// Fits the surface and cuts the rails from it, then tests it and refits if needed. A false return
// can leave some results set, which clear() removes. After a refit, true means that a surface is
// available, not that both tests were repeated and passed.
bool RbfStrip::fit()
{
    std::vector<as_pfi_xse *> xs = sections();
    const int n = static_cast<int>(xs.size());
    if (n < 2)
        return false;
    // The radius caps the tolerance on small fillets: r = 0.5 and a = 0.01 give 0.0025, which
    // replaces a fit_tol of 0.005.
    const double ft = std::min(0.5 * r * a, h->fit_tol);
    // Each section becomes one point of 12 values, its four control points in a row. Fitting them
    // as a single 12-dimensional curve gives all four the same knots, so they can become the rows
    // of one surface. The vector is sized once because pts keeps addresses into it.
    std::vector<double> data(static_cast<size_t>(n) * 12);
    std::vector<const double *> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        as_rbf_xse_cubic(xs[i]->p1, xs[i]->p2, xs[i]->ctr, xs[i]->tan, r, mode, b, &data[static_cast<size_t>(i) * 12]);
        pts[static_cast<size_t>(i)] = &data[static_cast<size_t>(i) * 12];
    }
    // More turning earns more spans: a sum of 2.0 over both sides gives 2.0 / 0.7854 = 2.55, hence
    // 3 spans, and a straight strip gets 1.
    const int spans = 1 + static_cast<int>(std::floor(rbf_turning(xs) / 0.7854));
    int st = 0;
    NUX_SPLINE *cv = nux_bs_cub_fit_lsq_pts_dir(12, n, pts.data(), nullptr, nullptr, ft, 0.2, spans, nullptr, &st);
    if (!cv || st) {
        nux_delete(&cv);
        return false;
    }
    double dom[2];
    nux_domain(cv, dom);
    const double last = xs.back()->t;
    // The tests below evaluate the surface at the sections' t, so these must run to the end of the
    // curve's domain. With a last t of 2 and a domain end of 3, a section at 1 moves to 1.5. The
    // strip's own limits have to follow.
    if (last > 0.0) {
        const double ratio = dom[1] / last;
        if (std::fabs(ratio - 1.0) > NUX_tol_knot) {
            for (as_pfi_xse *x : xs)
                x->t *= ratio;
            strip->t0 = xs.front()->t;
            strip->t1 = xs.back()->t;
        }
    }
    // The single Bezier span supplies the cubic v direction across the fillet; the fitted curve
    // supplies the u direction along it.
    NUX_SPLINE *bv = nux_bld_bs_kn(3, nullptr, nullptr, NUX_BEZIER, 3, 1, 0, 0, 1);
    srf = nux_bld_srf_uv_bs(3, cv, bv);
    nux_delete(&bv);
    bool ok = srf != nullptr;
    if (ok) {
        NUX_SNODE *col = srf->node0;
        NUX_CNODE *cn = cv->node0;
        // Spreads each 12-value control point over one column of the net: row k takes values 3k to
        // 3k + 2. A column with fewer or more than four points rejects the surface.
        for (; col && cn && cn->Pw; col = col->unext, cn = cn->next) {
            NUX_SNODE *s = col;
            for (int k = 0; k < 4; ++k, s = s->vnext) {
                if (!s || !s->Pw) {
                    ok = false;
                    break;
                }
                for (int c = 0; c < 3; ++c)
                    s->Pw[c] = cn->Pw[3 * k + c];
            }
            if (!ok || (s && s->Pw))
                ok = false;
            if (!ok)
                break;
        }
        // Both walks end together or the rows do not match.
        if ((col && col->Pw) || (cn && cn->Pw))
            ok = false;
    }
    nux_delete(&cv);
    if (!ok)
        return false;
    // The control points were written directly into the nodes, so anything derived from the
    // earlier ones must go before the surface is queried.
    nux_srf_drop_derived(srf);
    // Bit 1 marks a collapsed edge at the start of the direction and bit 2 one at its end. The
    // tests below read the u flags to leave out sections at a pole.
    srf->poleu = (nux_q_srf_sing(srf, 3) ? 1 : 0) | (nux_q_srf_sing(srf, 1) ? 2 : 0);
    srf->polev = (nux_q_srf_sing(srf, 0) ? 1 : 0) | (nux_q_srf_sing(srf, 2) ? 2 : 0);
    // v = 0 carries the first control points, the contacts on srf1, and v = 1 the last ones, the
    // contacts on srf2.
    rail1 = nux_bs_srf_v(0.0, srf, nullptr);
    rail2 = nux_bs_srf_v(1.0, srf, nullptr);
    if (!rail1 || !rail2)
        return false;

    // Tangency of each side to its base surface.
    const bool sing0 = (srf->poleu & 1) != 0, sing1 = (srf->poleu & 2) != 0;
    // The end sections are left out of the tangency test, and one more beside a pole: 10 sections
    // give 1 to 8, or 2 to 7 with poles at both ends. Two sections leave nothing to test, and the
    // strip counts as tangent.
    const int i0 = sing0 ? 2 : 1, i1 = sing1 ? n - 3 : n - 2;
    double dev[2] = {0.0, 0.0};
    bool tangent = true;
    // Flat point rows (3 or 2 values each): one allocation per set, not
    // one per point.
    std::vector<double> bpts[2], bnrm[2], buv[2];
    for (int side = 0; side < 2; ++side) {
        bpts[side].reserve(static_cast<size_t>(n) * 3);
        bnrm[side].reserve(static_cast<size_t>(n) * 3);
        buv[side].reserve(static_cast<size_t>(n) * 2);
    }
    for (int side = 0; side < 2; ++side) {
        NUX_SURFACE *base = side ? h->srf2 : h->srf1;
        double worst = 0.0;
        for (int i = i0; i <= i1; ++i) {
            const double v = side ? 1.0 : 0.0;
            double P[3], N[3], Nb[3], Q[3];
            if (nux_eval2_0normal(xs[i]->t, v, srf, 1, P, N) < 0) {
                tangent = false;
                continue;
            }
            // The section's contact parameters start the search near its answer. They are copied
            // because the search writes the foot point back into uv.
            double uv[2] = {side ? xs[i]->uv2[0] : xs[i]->uv1[0], side ? xs[i]->uv2[1] : xs[i]->uv1[1]};
            double dist = 0.0;
            // The base normal at the foot from the partials the search
            // evaluated there, not from evaluating the base again.
            nux_fil_clsp_ev ev{};
            if (nux_fil_clsp_srf_ev(base, P, uv, &dist, &ev) != 1 ||
                !(ev.have_foot ? nux_fil_unit_normal(base, uv, ev.Su, ev.Sv, Nb)
                               : nux_eval2_0normal(uv[0], uv[1], base, 1, Q, Nb) >= 0)) {
                tangent = false;
                continue;
            }
            // With unit normals 1 - d * d is the squared sine of their angle, so opposite
            // orientations count as tangent too. An angle of 0.01 gives about 0.0001, which is
            // compared with a * a.
            const double d = nux_v_dot(N, Nb, 3);
            worst = std::max(worst, 1.0 - d * d);
            bpts[side].insert(bpts[side].end(), P, P + 3);
            bnrm[side].insert(bnrm[side].end(), Nb, Nb + 3);
            buv[side].push_back(xs[i]->t);
            buv[side].push_back(v);
        }
        if (worst > a * a)
            tangent = false;
        dev[side] = std::sqrt(worst);
    }

    // Shape against the arc (or the cubic).
    std::vector<double> spts, suv;
    spts.reserve(static_cast<size_t>(n) * 15);
    suv.reserve(static_cast<size_t>(n) * 10);
    int within = 0, total = 0;
    double maxd = 0.0;
    for (int i = 0; i < n; ++i) {
        if ((i == 0 && sing0) || (i == n - 1 && sing1))
            continue;
        double sp[5][3];
        rbf_section_points(xs[i], &data[static_cast<size_t>(i) * 12], mode, sp);
        double uv[2] = {xs[i]->t, 0.0};
        for (int k = 0; k < 5; ++k) {
            double dist = 0.0;
            // Counted before the search, so a point whose closest point is not found weighs
            // against the shape test.
            ++total;
            // The section's v runs nearly with its fraction: a start next to
            // the answer.
            uv[1] = (k + 1) / 5.0;
            if (nux_fil_clsp_srf(srf, sp[k], uv, &dist) != 1)
                continue;
            maxd = std::max(maxd, dist);
            if (dist <= h->fit_tol)
                ++within;
            spts.insert(spts.end(), sp[k], sp[k] + 3);
            suv.insert(suv.end(), uv, uv + 2);
        }
    }
    // Nine tenths of the points must be within tolerance: 10 sections without poles give 50
    // points, of which 45 must pass.
    const bool shaped = total == 0 || within >= 0.9 * total;
    if (tangent && shaped)
        return true;

    // Refit from the boundary points with their normals and the section
    // points.
    std::vector<double *> P[3], Nn[3], U[3];
    for (int s = 0; s < 2; ++s)
        for (size_t i = 0; 3 * i < bpts[s].size(); ++i) {
            P[s].push_back(&bpts[s][3 * i]);
            Nn[s].push_back(&bnrm[s][3 * i]);
            U[s].push_back(&buv[s][2 * i]);
        }
    for (size_t i = 0; 3 * i < spts.size(); ++i) {
        P[2].push_back(&spts[3 * i]);
        U[2].push_back(&suv[2 * i]);
    }
    const int counts[3] = {static_cast<int>(P[0].size()), static_cast<int>(P[1].size()), static_cast<int>(P[2].size())};
    double **pp[3] = {P[0].data(), P[1].data(), P[2].data()};
    double **nn[3] = {Nn[0].data(), Nn[1].data(), nullptr};
    double **uu[3] = {U[0].data(), U[1].data(), U[2].data()};
    // Both boundary sets ask for every point, while the section points keep the nine-tenths share
    // of the shape test.
    const double tols[3] = {h->fit_tol, h->fit_tol, h->fit_tol}, ntols[3] = {a, a, a}, fracs[3] = {1.0, 1.0, 0.9};
    NUX_FFB_OPTS opts{4, n, 1, 0, 0};
    double worst[2] = {-1.0, -1.0};
    int fitok = 0;
    NUX_SURFACE *re = nullptr;
    const int rc = nux_srf_from_psets_and_uv(3, counts, pp, nn, uu, tols, ntols, fracs, 0.2, srf, srf, nullptr, &opts,
                                             worst, &fitok, &re);
    if (rc != 0 || !re) {
        nux_delete(&re);
        return false;
    }
    // The refit is dropped only if it is worse on all three counts: its normal deviation exceeds
    // that of both sides and its distance exceeds maxd. Better on any one of them, it replaces the
    // first surface.
    const bool worse = worst[1] > dev[0] && worst[1] > dev[1] && worst[0] > maxd;
    if (worse)
        nux_delete(&re);
    else {
        nux_delete(&srf);
        srf = re;
    }
    return true;
}

// Needs the rails from a successful fit(). If the second side fails, the first curve stays set
// until clear() deletes it.
bool RbfStrip::pcurves()
{
    std::vector<as_pfi_xse *> xs = sections();
    for (int side = 0; side < 2; ++side) {
        NUX_SPLINE *rail = side ? rail2 : rail1;
        NUX_SURFACE *base = side ? h->srf2 : h->srf1;
        double dom[2];
        nux_domain(rail, dom);
        const as_pfi_xse *f = xs.front(), *l = xs.back();
        const double *uv0 = side ? f->uv2 : f->uv1, *uv1 = side ? l->uv2 : l->uv1;
        const double *d0 = side ? f->duv2 : f->duv1, *d1 = side ? l->duv2 : l->duv1;
        double u0[2], u1[2];
        // The section's parameter derivative fixes the end direction only when it is long enough
        // to normalise; otherwise a null pointer leaves that end without one.
        const bool h0 = nux_V_unit_eps(d0, u0, 2, NUX_tol_machsqrt) != 0,
                   h1 = nux_V_unit_eps(d1, u1, 2, NUX_tol_machsqrt) != 0;
        NUX_SPLINE *pc = nullptr;
        if (rma_pullback_poles(base, rail, dom[0], uv0, h0 ? u0 : nullptr, dom[1], uv1, h1 ? u1 : nullptr, ptol, 20,
                               &pc) < 0 ||
            !pc) {
            nux_delete(&pc);
            return false;
        }
        (side ? pcrv2 : pcrv1) = pc;
    }
    return true;
}

} // namespace

extern "C" {

// Places the inner control points along the arc's end tangents. For P1 to P2 to be followed the
// right way, a1 x T must point from P1 towards P2; T is expected to be a unit vector perpendicular
// to the section.
void as_rbf_xse_cubic(const double *P1, const double *P2, const double *C, const double *T, double r, int mode,
                      double b, double *out)
{
    const double L = nux_v_dist(P1, P2, 3);
    // Returns before the division by L; the section shrinks to a point at P1.
    if (L < NUX_tol_machsqrt) {
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
                out[3 * k + c] = P1[c];
        return;
    }
    double a1[3], a2[3], t1[3], t2[3], ch[3];
    for (int c = 0; c < 3; ++c) {
        a1[c] = P1[c] - C[c];
        a2[c] = P2[c] - C[c];
        ch[c] = (P2[c] - P1[c]) / L;
    }
    nux_V_AxB(a1, T, t1);
    nux_V_AxB(a2, T, t2);
    for (int c = 0; c < 3; ++c) {
        t1[c] /= r;
        t2[c] /= r;
    }
    const double g = nux_v_dot(t1, ch, 3);
    // g is the cosine between end tangent and chord, and e the usual handle length for a circular
    // arc. A quarter circle with r = 1 has L = 1.4142 and g = 0.7071, so e = 0.9428 / 1.7071 =
    // 0.5523.
    double e = (2.0 / 3.0) * L / (1.0 + g);
    double w = 1.0;
    if (mode == 1 && g > 0.0) {
        // A larger b shortens the handles. The lower bound on o keeps m at 3 or less: there w =
        // 0.75 (1 + g) / g and the handle becomes L / (2g). For the quarter circle with r = 1 that
        // is 1, where both inner points meet at the corner of the tangents.
        const double o = std::max(b, 0.375 * r * g);
        const double m = std::sqrt(1.0 + 3.0 * r * g / o);
        w = (2.0 * (1.0 - m) * o / r + 3.0 * g) * (1.0 + g) / (2.0 * g * g);
    }
    e *= w;
    for (int c = 0; c < 3; ++c) {
        out[c] = P1[c];
        out[3 + c] = P1[c] + e * t1[c];
        out[6 + c] = P2[c] - e * t2[c];
        out[9 + c] = P2[c];
    }
}

int as_rbf_densify(as_pfi_h *h, as_pfi_srf *strip)
{
    const int p2[1] = {10}, p4[1] = {200};
    int added = as_pfi_srf_densify(h, strip, 2, p2);
    added += as_pfi_srf_densify(h, strip, 4, p4);
    // n_xse is read after the first two passes, so the sections they added count: 43 sections pass
    // 10 on. Below four the quotient is 0 and the pass is skipped.
    if (strip && strip->n_xse / 4 >= 1) {
        const int p5[1] = {strip->n_xse / 4};
        added += as_pfi_srf_densify(h, strip, 5, p5);
    }
    return added;
}

as_fillets_list *as_rbf_srf_srf(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r, double tol, double a, double ptol,
                                int *err)
{
    return as_rbf_srf_srf_bias(srf1, srf2, r, 0, nullptr, tol, a, ptol, err);
}

// Densifies all strips, then fits each one separately, so that one failure costs only its own
// fillet. The handle is deleted on both paths once it has been built.
as_fillets_list *as_rbf_srf_srf_bias(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double r, int mode, const double *bias,
                                     double tol, double a, double ptol, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (!srf1 || !srf2 || !(r >= NUX_tol_machsqrt)) {
        *err = -1;
        return nullptr;
    }
    // The angle is raised to its minimum before it caps the distance: tol = 0.01 with a = 0.005
    // becomes tol = 0.0025.
    tol = std::max(tol, NUX_tol_dist);
    a = std::max(a, 0.001);
    tol = std::min(tol, a / 2.0);
    as_pfi_h *h = as_pfi_bld_h(srf1, srf2, tol, tol, a, r, r);
    const int rc = as_pfi_initial(h);
    if (rc != 0) {
        *err = -rc;
        as_pfi_db_h(&h);
        return nullptr;
    }
    // Mode 1 without a bias pointer runs with b = 0, which selects the longest handles in
    // as_rbf_xse_cubic.
    const double b = mode == 1 && bias ? *bias : 0.0;
    as_fillets_list *list = nullptr;
    int failed = 0;
    as_pfi_srf *s = h->strips;
    for (int i = 0; s && i < h->n_strip; ++i, s = s->next)
        as_rbf_densify(h, s);
    s = h->strips;
    for (int i = 0; s && i < h->n_strip; ++i, s = s->next) {
        RbfStrip f{h, s, r, mode, b, a, ptol};
        // The order matters: pcurves() pulls back the rails that fit() makes and relies on the
        // sections' rescaled parameters.
        if (f.fit() && f.pcurves()) {
            as_fillets_list_add_fillet(&list, f.srf, f.rail1, f.rail2, f.pcrv1, f.pcrv2, s->key);
            continue;
        }
        // Frees whatever the failed strip had built, then raises the keys of the strips after it:
        // keys 3, 3, 3 with a failure in the middle become 3, 3, 4.
        f.clear();
        ++failed;
        // Fillets on either side of a failed strip never merge.
        for (as_pfi_srf *o = s->next; o != h->strips; o = o->next)
            ++o->key;
    }
    // Merging waits until every strip has been added, since it works on neighbouring fillets. If
    // all strips failed, the list is still null here.
    as_fillets_list_merge(list);
    as_pfi_db_h(&h);
    *err = failed;
    return list;
}

} // extern "C"
