#include "NurbsKernel/C/nearest/nux_rmapole.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace {

// Farther from the pole than tol the free coordinate still turns fast:
// at 1e-4 an arc passing 0.02 from it needs more than five halvings, at
// 1e-6 more than eight, and past the ball about a pole at 1e-6 from it
// more than twelve. The fitter halves only the segments out of tolerance.
constexpr int kDeep = 20;

void rmapole_free(NUX_SPLINE *bs)
{
    if (bs)
        nux_delete(&bs);
}

double rmapole_d3(const double *A, const double *B)
{
    return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
}

// Distance of the surface point S (at uv) from the surface point nearest
// C, or -1.
double rmapole_to_foot(NUX_SURFACE *srf, const double *S, const double *uv, const double *C)
{
    double w[2] = {uv[0], uv[1]}, F[4];
    if (rma_clspt_srf(srf, C, 1, w) < 0 || nux_eval2_0(w[0], w[1], srf, F) < 0)
        return -1.0;
    return rmapole_d3(S, F);
}

// Largest distance of the surface points of pc over [a, b] from bs (the
// point at the same parameter where that one is near enough, as the fitter
// keeps its own parameter only roughly, else the closest). Where bs runs
// off the surface (a fillet's rail within the fillet's tolerance of it),
// from the surface points nearest it, as the fitter measures. -1 when an
// evaluation fails or pc leaves the surface's domain.
double rmapole_gap(NUX_SURFACE *srf, NUX_SPLINE *bs, NUX_SPLINE *pc, double a, double b, const double *sd,
                    double tol, int kSamples = 64)
{
    double worst = 0.0;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = a + (b - a) * i / kSamples;
        double uv[4], S[4], C[4], s = t;
        if (nux_eval1_0(t, pc, uv) < 0 || nux_eval2_0(uv[0], uv[1], srf, S) < 0 || nux_eval1_0(t, bs, C) < 0)
            return -1.0;
        if (uv[0] < sd[0] - NUX_tol_knot || uv[0] > sd[2] + NUX_tol_knot || uv[1] < sd[1] - NUX_tol_knot ||
            uv[1] > sd[3] + NUX_tol_knot)
            return -1.0;
        double g = rmapole_d3(S, C);
        // the closest point, sought from the same parameter (the fitter's
        // is near), then over the whole curve
        for (int maxit : {10, 0}) {
            if (!(g > tol))
                break;
            s = t;
            if (rma_clspt_crv(bs, S, maxit, &s) < 0 || nux_eval1_0(s, bs, C) < 0) {
                if (maxit)
                    continue;
                return -1.0;
            }
            g = rmapole_d3(S, C);
        }
        if (g > tol) {
            // the feet of the same-parameter point and of the closest one
            double Ct[4];
            if (nux_eval1_0(t, bs, Ct) < 0)
                return -1.0;
            for (const double *X : {static_cast<const double *>(Ct), static_cast<const double *>(C)}) {
                const double f = rmapole_to_foot(srf, S, uv, X);
                if (f >= 0.0)
                    g = std::fmin(g, f);
            }
        }
        worst = std::fmax(worst, g);
    }
    return worst;
}

double rmapole_dist(NUX_SPLINE *bs, double t, const double *P)
{
    double C[4];
    if (nux_eval1_0(t, bs, C) < 0)
        return -1.0;
    return rmapole_d3(C, P);
}

// A parameter between a (farther than R from P) and b (nearer) where bs is
// R from P.
double rmapole_cross_ball(NUX_SPLINE *bs, const double *P, double R, double a, double b)
{
    for (int i = 0; i < 60; ++i) {
        const double m = 0.5 * (a + b);
        if (rmapole_dist(bs, m, P) > R)
            a = m;
        else
            b = m;
    }
    return 0.5 * (a + b);
}

// The free coordinate f of the curve's points over [a, b] as it turns
// about a pole, followed from the value at a (across the seam where the
// surface closes in f), and where it comes out at b: on the seam's side
// it runs into, else in the domain.
double rmapole_follow_free(rma_pullback_rec &rec, NUX_SPLINE *bs, double a, double b, double fa, int f,
                         const double *sd, int closed)
{
    const double P = sd[f + 2] - sd[f];
    double cur = fa;
    for (int k = 1; k <= 16; ++k) {
        const double t = a + (b - a) * k / 16.0;
        double C[4], T[4], uv[2] = {0, 0}, duv[2] = {0, 0};
        if (nux_eval1_1(t, bs, C, T) < 0 || rma_pullback_P_and_T_guts(&rec, C, T, 0, uv, duv) < 0)
            continue;
        double x = uv[f];
        if (closed)
            x += P * std::round((cur - x) / P);
        cur = x;
    }
    if (!closed)
        return std::fmin(std::fmax(cur, sd[f]), sd[f + 2]);
    if (cur <= sd[f] + 0.05 * P && cur >= sd[f] - 0.05 * P)
        return sd[f];
    if (cur >= sd[f + 2] - 0.05 * P && cur <= sd[f + 2] + 0.05 * P)
        return sd[f + 2];
    return cur - P * std::floor((cur - sd[f]) / P);
}

// Whether pc stays in the domain sd: its control points do, or 1024
// points along it (a fit ending by a pole overshot the collapsed side by
// 0.008 between the gap's 64 samples).
bool rmapole_in_domain(NUX_SPLINE *pc, const double *sd)
{
    const double k = NUX_tol_knot;
    auto inside = [&](const double *p) {
        return p[0] >= sd[0] - k && p[0] <= sd[2] + k && p[1] >= sd[1] - k && p[1] <= sd[3] + k;
    };
    bool hull = pc->rat == 0;
    for (NUX_CNODE *n = pc->node0; hull && n; n = n->next)
        hull = !n->Pw || inside(n->Pw);
    if (hull)
        return true;
    double d[2];
    if (nux_domain(pc, d) != 0)
        return false;
    for (int i = 0; i <= 1024; ++i) {
        double uv[4];
        if (nux_eval1_0(d[0] + (d[1] - d[0]) * i / 1024.0, pc, uv) < 0 || !inside(uv))
            return false;
    }
    return true;
}

// The ball about a pole within which a pass runs straight: the pole's
// point P, the radius R, the collapsed direction d, the free one f and
// whether the surface closes in f.
struct RmapoleBall {
    double P[4], R;
    int d, f, closed;
};

// A curve passing a pole of srf at delta turns through half a period in
// the free parameter across the pole over a stretch of a few delta, and
// one ending next to it (at a seam there) ends anywhere along the
// collapsed side: the fitter strays from the curve or out of the domain.
// Within R = delta + 0.8 tol of the pole straight parameter pieces serve
// instead: their surface points keep to R of the pole, the curve's too, so
// they lie within R - delta of it. The stretches outside are pulled back
// with their cut ends given, and all pieces joined; the part of bs over
// [cd[0], cd[1]], its ends kept where given. Null where the curve does not
// enter a ball or the result is not within tol of it.
NUX_SPLINE *rmapole_pass_balls(NUX_SURFACE *srf, rma_pullback_rec &rec, NUX_SPLINE *bs, const double *cd,
                               const double *sd, const double *uv0, const double *duv0, const double *uv1,
                               const double *duv1, double tol, const std::vector<RmapoleBall> &balls)
{
    auto ball_of = [&](double x) {
        for (size_t i = 0; i < balls.size(); ++i)
            if (const double r = rmapole_dist(bs, x, balls[i].P); r >= 0.0 && r < balls[i].R)
                return int(i);
        return -1;
    };
    // the parameters where the curve crosses a ball, and which ball each
    // piece between them lies in (-1 none)
    const int kSamples = 256;
    std::vector<double> bounds{cd[0]};
    std::vector<int> ballOf{ball_of(cd[0])};
    int in = ballOf[0];
    double prev = cd[0];
    for (int i = 1; i <= kSamples; ++i) {
        const double x = cd[0] + (cd[1] - cd[0]) * i / kSamples;
        const int now = ball_of(x);
        if (now != in) {
            // straight from one ball into another: no stretch to cut at
            if (now >= 0 && in >= 0)
                return nullptr;
            bounds.push_back(now >= 0 ? rmapole_cross_ball(bs, balls[now].P, balls[now].R, prev, x)
                                      : rmapole_cross_ball(bs, balls[in].P, balls[in].R, x, prev));
            ballOf.push_back(now);
        }
        in = now;
        prev = x;
    }
    bounds.push_back(cd[1]);
    const size_t np = bounds.size() - 1;
    if (np < 2)
        return nullptr;
    // uv and unit duv where a piece ends at a cut
    std::vector<double> uv(2 * (np + 1), 0.0), duv(2 * (np + 1), 0.0);
    bool ok = true;
    for (size_t k = 1; k < np && ok; ++k) {
        double C[4], T[4];
        ok = nux_eval1_1(bounds[k], bs, C, T) >= 0 &&
             rma_pullback_P_and_T_guts(&rec, C, T, 0, &uv[2 * k], &duv[2 * k]) == 0;
    }
    // a piece inside at the curve's ends ends where the free coordinate
    // comes out (or at the end given), the other one where the curve's
    // end is
    for (size_t k : {size_t(0), np}) {
        const int b = ballOf[k == 0 ? 0 : np - 1];
        if (const double *given = k == 0 ? uv0 : uv1) {
            uv[2 * k] = given[0];
            uv[2 * k + 1] = given[1];
            continue;
        }
        if (!ok || b < 0)
            continue;
        const RmapoleBall &ball = balls[b];
        const size_t c = k == 0 ? 1 : np - 1;
        double C[4], T[4], w[2] = {0, 0}, dw[2] = {0, 0};
        ok = nux_eval1_1(bounds[k], bs, C, T) >= 0 && rma_pullback_P_and_T_guts(&rec, C, T, 0, w, dw) >= 0;
        uv[2 * k + ball.d] = w[ball.d];
        uv[2 * k + ball.f] =
            rmapole_follow_free(rec, bs, bounds[c], bounds[k], uv[2 * c + ball.f], ball.f, sd, ball.closed);
    }
    if (!ok)
        return nullptr;
    NUX_SPLINE *pc = nullptr;
    int m = 1;
    std::vector<NUX_SPLINE *> pieces;
    for (size_t k = 0; k < np && ok; ++k) {
        const bool inside = ballOf[k] >= 0;
        const double *u0 = k > 0 || inside || uv0 ? &uv[2 * k] : nullptr;
        const double *d0 = k > 0 ? &duv[2 * k] : duv0;
        const double *u1 = k + 1 < np || inside || uv1 ? &uv[2 * k + 2] : nullptr;
        const double *d1 = k + 1 < np ? &duv[2 * k + 2] : duv1;
        NUX_SPLINE *x = nullptr;
        if (inside)
            x = nux_bs_line_t2pt(bounds[k], bounds[k + 1], u0, u1, 2);
        else if (rma_pullback(srf, bs, bounds[k], u0, d0, bounds[k + 1], u1, d1, tol, kDeep, &x) != 0 && x) {
            rmapole_free(x);
            x = nullptr;
        }
        ok = x && x->rat == 0;
        if (x) {
            pieces.push_back(x);
            m = std::max(m, x->m);
        }
    }
    for (NUX_SPLINE *x : pieces)
        if (ok && x->m < m && nux_set_deg_bs(x, m) != 0)
            ok = false;
    if (ok) {
        pc = pieces[0];
        for (size_t k = 1; k < pieces.size() && ok; ++k) {
            nux_bs_merge_no_form(pc, &pieces[k]);
            ok = pieces[k] == nullptr;
        }
        pieces[0] = nullptr;
    }
    for (NUX_SPLINE *x : pieces)
        rmapole_free(x);
    if (!ok) {
        rmapole_free(pc);
        return nullptr;
    }
    nux_bs_changed(pc, NUX_CHG_ALL);
    const double gap = rmapole_gap(srf, bs, pc, cd[0], cd[1], sd, tol);
    if (gap >= 0.0 && gap <= tol && rmapole_in_domain(pc, sd))
        return pc;
    rmapole_free(pc);
    return nullptr;
}

// The pass about all the poles the curve comes within tol of at once, else
// about one of them: a great circle passing by both poles of a sphere,
// passed about one, is pulled back past the other by the fitter, which
// strays or puts the end there anywhere along the collapsed side.
NUX_SPLINE *rmapole_pass(NUX_SURFACE *srf, NUX_SPLINE *bs, double t0, const double *uv0, const double *duv0,
                         double t1, const double *uv1, const double *duv1, double tol)
{
    double sd[4], cd[2] = {t0, t1};
    if ((!srf->poleu && !srf->polev) || nux_domain(srf, sd) != 0 || !(t1 > t0))
        return nullptr;
    rma_pullback_rec rec;
    if (rma_pullback_record_init(&rec, srf) != 0)
        return nullptr;
    std::vector<RmapoleBall> balls;
    for (int d = 0; d < 2; ++d)
        for (int end = 1; end <= 2; ++end) {
            const int pole = d ? srf->polev : srf->poleu, f = 1 - d;
            const int closed = f ? srf->formv : srf->formu;
            if (pole != 3 && pole != end)
                continue;
            double uvp[2] = {0.5 * (sd[0] + sd[2]), 0.5 * (sd[1] + sd[3])}, Pp[4], t = 0.0;
            uvp[d] = end == 1 ? sd[d] : sd[d + 2];
            if (nux_eval2_0(uvp[0], uvp[1], srf, Pp) < 0 || rma_clspt_crv(bs, Pp, 0, &t) < 0)
                continue;
            t = std::fmin(std::fmax(t, cd[0]), cd[1]);
            double delta = rmapole_dist(bs, t, Pp);
            for (double e : {cd[0], cd[1]})
                if (const double x = rmapole_dist(bs, e, Pp); x >= 0.0 && x < delta) {
                    delta = x;
                    t = e;
                }
            if (delta < 0.0)
                continue;
            // A curve off the surface (a fillet's rail) is judged by its
            // feet: their nearest approach to the pole, and a ball that
            // holds the curve where its feet are within Rs of the pole.
            double off = 0.0, ds = delta;
            {
                double C[4], w[2] = {uvp[0], uvp[1]}, F[4];
                if (nux_eval1_0(t, bs, C) >= 0 && rma_clspt_srf(srf, C, 1, w) >= 0 &&
                    nux_eval2_0(w[0], w[1], srf, F) >= 0) {
                    off = rmapole_d3(C, F);
                    ds = rmapole_d3(F, Pp);
                }
            }
            if (ds >= tol)
                continue;
            const double Rs = ds + 0.8 * tol;
            balls.push_back({{Pp[0], Pp[1], Pp[2], Pp[3]}, std::sqrt(Rs * Rs + off * off), d, f, closed});
        }
    if (balls.size() > 1)
        if (NUX_SPLINE *pc = rmapole_pass_balls(srf, rec, bs, cd, sd, uv0, duv0, uv1, duv1, tol, balls))
            return pc;
    for (const RmapoleBall &ball : balls)
        if (NUX_SPLINE *pc = rmapole_pass_balls(srf, rec, bs, cd, sd, uv0, duv0, uv1, duv1, tol, {ball}))
            return pc;
    return nullptr;
}


} // namespace

extern "C" {

double rma_pcurve_gap(NUX_SURFACE *srf, NUX_SPLINE *bs, NUX_SPLINE *pc, double a, double b, double tol, int samples)
{
    double sd[4];
    if (!srf || !bs || !pc || nux_domain(srf, sd) != 0 || samples < 1)
        return -1.0;
    return rmapole_gap(srf, bs, pc, a, b, sd, tol, samples);
}

int rma_pullback_poles(void *srf_or_face, void *crv, double t0, const double *uv0, const double *duv0, double t1,
                       const double *uv1, const double *duv1, double tol, int max_depth, NUX_SPLINE **out)
{
    int r = rma_pullback(srf_or_face, crv, t0, uv0, duv0, t1, uv1, duv1, tol, max_depth, out);
    NUX_SURFACE *srf = rma_surface_of(srf_or_face);
    if (!out || !srf || (!srf->poleu && !srf->polev) || nux_id_object(crv) != NUX_SPLINE_ID)
        return r;
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(crv);
    double cd[2], sd[4];
    if (nux_domain(bs, cd) != 0 || nux_domain(srf, sd) != 0)
        return r;
    t0 = std::fmin(std::fmax(t0, cd[0]), cd[1]);
    t1 = std::fmin(std::fmax(t1, cd[0]), cd[1]);
    auto keeps = [&](NUX_SPLINE *pc) {
        const double gap = rmapole_gap(srf, bs, pc, t0, t1, sd, tol, 64);
        return gap >= 0.0 && gap <= tol && rmapole_in_domain(pc, sd);
    };
    // a fit out of tolerance, straying between the fitter's samples or off
    // the domain: pulled back past the pole
    if (*out && r == 0 && !keeps(*out))
        r = 1;
    if (r != 0)
        if (NUX_SPLINE *pass = rmapole_pass(srf, bs, t0, uv0, duv0, t1, uv1, duv1, tol)) {
            rmapole_free(*out);
            *out = pass;
            r = 0;
        }
    if (r != 0 && max_depth < kDeep) {
        NUX_SPLINE *deep = nullptr;
        const int rd = rma_pullback(srf_or_face, crv, t0, uv0, duv0, t1, uv1, duv1, tol, kDeep, &deep);
        if (deep && rd == 0 && keeps(deep)) {
            rmapole_free(*out);
            *out = deep;
            return 0;
        }
        rmapole_free(deep);
    }
    return r;
}

} // extern "C"
