/* The cuts a shell's faces share, refitted to a mesh tolerance. */
#include "NurbsKernel/C/tessellation/nux_tsscut.h"

#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsslocal.h"
#include "NurbsKernel/C/topology/nux_ptface.h"

namespace {

double tsscut_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double tsscut_dist(const double *a, const double *b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Distance of P from the segment AB.
double tsscut_seg_dist(const double *P, const double *A, const double *B)
{
    const double d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, w[3] = {P[0] - A[0], P[1] - A[1], P[2] - A[2]};
    const double dd = tsscut_dot(d, d);
    const double t = dd > 0.0 ? std::fmin(1.0, std::fmax(0.0, tsscut_dot(w, d) / dd)) : 0.0;
    const double F[3] = {A[0] + t * d[0], A[1] + t * d[1], A[2] + t * d[2]};
    return tsscut_dist(P, F);
}

// Solves the 4 x 4 system J x = r in place (partial pivoting); false when
// it is singular.
bool tsscut_solve4(double J[4][4], double r[4])
{
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int i = c + 1; i < 4; ++i)
            if (std::fabs(J[i][c]) > std::fabs(J[p][c]))
                p = i;
        if (!(std::fabs(J[p][c]) > 1e-300))
            return false;
        if (p != c) {
            std::swap(J[p], J[c]);
            std::swap(r[p], r[c]);
        }
        for (int i = c + 1; i < 4; ++i) {
            const double f = J[i][c] / J[c][c];
            for (int k = c; k < 4; ++k)
                J[i][k] -= f * J[c][k];
            r[i] -= f * r[c];
        }
    }
    for (int c = 3; c >= 0; --c) {
        for (int k = c + 1; k < 4; ++k)
            r[c] -= J[c][k] * r[k];
        r[c] /= J[c][c];
    }
    return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

// The point where surfaces F and G meet nearest X (a point of F at a), in
// the plane through X across the meeting curve: a on F, b on G (b holds a
// guess on entry), P the point. False where the surfaces meet at too
// small an angle to tell the curve or the iteration does not settle.
bool tsscut_meet(void *F, void *G, const double *X, double *a, double *b, double *P)
{
    double Fp[3], Fu[3], Fv[3], Gp[3], Gu[3], Gv[3], T[3] = {0, 0, 0};
    const double scale = 1.0 + std::fabs(X[0]) + std::fabs(X[1]) + std::fabs(X[2]);
    for (int it = 0; it < 40; ++it) {
        if (nux_eval2_1(a[0], a[1], F, Fp, Fu, Fv) < 0 || nux_eval2_1(b[0], b[1], G, Gp, Gu, Gv) < 0)
            return false;
        if (it == 0) {
            const double nf[3] = {Fu[1] * Fv[2] - Fu[2] * Fv[1], Fu[2] * Fv[0] - Fu[0] * Fv[2], Fu[0] * Fv[1] - Fu[1] * Fv[0]};
            const double ng[3] = {Gu[1] * Gv[2] - Gu[2] * Gv[1], Gu[2] * Gv[0] - Gu[0] * Gv[2], Gu[0] * Gv[1] - Gu[1] * Gv[0]};
            T[0] = nf[1] * ng[2] - nf[2] * ng[1];
            T[1] = nf[2] * ng[0] - nf[0] * ng[2];
            T[2] = nf[0] * ng[1] - nf[1] * ng[0];
            const double lt = std::sqrt(tsscut_dot(T, T)), lf = std::sqrt(tsscut_dot(nf, nf)),
                         lg = std::sqrt(tsscut_dot(ng, ng));
            // sine of the angle between the surfaces
            if (!(lf > 0.0 && lg > 0.0 && lt > 1e-3 * lf * lg))
                return false;
            for (double &x : T)
                x /= lt;
        }
        double r[4] = {Gp[0] - Fp[0], Gp[1] - Fp[1], Gp[2] - Fp[2], 0.0};
        const double W[3] = {X[0] - Fp[0], X[1] - Fp[1], X[2] - Fp[2]};
        r[3] = tsscut_dot(W, T);
        const double gap = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (gap <= 1e-14 * scale && std::fabs(r[3]) <= 1e-14 * scale) {
            for (int k = 0; k < 3; ++k)
                P[k] = 0.5 * (Fp[k] + Gp[k]);
            return true;
        }
        double J[4][4];
        for (int k = 0; k < 3; ++k) {
            J[k][0] = Fu[k];
            J[k][1] = Fv[k];
            J[k][2] = -Gu[k];
            J[k][3] = -Gv[k];
        }
        J[3][0] = tsscut_dot(Fu, T);
        J[3][1] = tsscut_dot(Fv, T);
        J[3][2] = J[3][3] = 0.0;
        if (!tsscut_solve4(J, r))
            return false;
        a[0] += r[0];
        a[1] += r[1];
        b[0] += r[2];
        b[1] += r[3];
        const double step = std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) + std::fabs(r[3]);
        // Far from the origin a surface's points carry its coordinates'
        // rounding: the gap settles there, not at zero.
        if (step <= 1e-13 * (1.0 + std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(b[0]) + std::fabs(b[1])))
            break;
    }
    if (nux_eval2_0(a[0], a[1], F, Fp) < 0 || nux_eval2_0(b[0], b[1], G, Gp) < 0 || tsscut_dist(Fp, Gp) > 1e-10 * scale)
        return false;
    for (int k = 0; k < 3; ++k)
        P[k] = 0.5 * (Fp[k] + Gp[k]);
    return true;
}

// One sample of a cut: its pedge parameter, its (u, v) on the two faces,
// its point where the faces meet and how far the pedge's point lay from it.
struct TssCutSample {
    double s;
    double a[2], b[2];
    double P[3];
    double stray;
};

// One side of a cut: its trimming edge, its surface F, the other face's
// surface G and its pedge's domain and ends.
struct TssCutPair {
    NUX_TEDGE *te = nullptr;
    void *F = nullptr, *G = nullptr;
    NUX_FACE *gface = nullptr;
    double d[2] = {0, 0};
    double ends[2][2] = {{0, 0}, {0, 0}};
};

bool tsscut_pedge_at(void *pedge, double s, double *uv)
{
    double q[4];
    if (nux_eval1_0(s, pedge, q) < 0)
        return false;
    uv[0] = q[0];
    uv[1] = q[1];
    return std::isfinite(uv[0]) && std::isfinite(uv[1]);
}

// The sample at s; guess (may be null): (u, v) on G near it.
bool tsscut_sample(const TssCutPair &p, double s, const double *guess, TssCutSample *out)
{
    out->s = s;
    if (!tsscut_pedge_at(p.te->pedge, s, out->a))
        return false;
    double X[3];
    if (nux_eval2_0(out->a[0], out->a[1], p.F, X) < 0)
        return false;
    // From the neighbour's (u, v) on G, else from the foot of X on G: a
    // neighbour's guess taken as it is sent the iteration off round a pole
    // nearby, and a foot searched from it may stop on the pole itself.
    const double a0[2] = {out->a[0], out->a[1]};
    auto from = [&](const double *b0) {
        out->a[0] = a0[0];
        out->a[1] = a0[1];
        out->b[0] = b0[0];
        out->b[1] = b0[1];
        return tsscut_meet(p.F, p.G, X, out->a, out->b, out->P);
    };
    bool met = guess && from(guess);
    double b0[2];
    if (!met && nux_id_object(p.G) == NUX_SURFACE_ID) {
        NUX_SURFACE *g = static_cast<NUX_SURFACE *>(p.G);
        if (guess) {
            b0[0] = guess[0];
            b0[1] = guess[1];
            met = rma_clspt_srf(g, X, 1, b0) == 0 && from(b0);
        }
        if (!met)
            met = rma_clspt_srf(g, X, 0, b0) == 0 && from(b0);
    }
    if (!met)
        met = nux_cls_pt_face(p.gface, X, b0) == 1 && from(b0);
    if (!met)
        return false;
    out->stray = tsscut_dist(X, out->P);
    return true;
}

bool tsscut_pair(NUX_TEDGE *te, TssCutPair *p)
{
    NUX_TEDGE *tw = te->twin;
    if (!tw || tw->twin != te || !te->pedge || !tw->pedge || !nux_edge_of_te(te))
        return false;
    NUX_FACE *f = nux_face_of_te(te), *g = nux_face_of_te(tw);
    if (!f || !g || f == g || !f->srf || !g->srf)
        return false;
    p->te = te;
    p->F = f->srf;
    p->G = g->srf;
    p->gface = g;
    if (nux_domain(te->pedge, p->d) != 0 || !(p->d[1] > p->d[0]))
        return false;
    return tsscut_pedge_at(te->pedge, p->d[0], p->ends[0]) && tsscut_pedge_at(te->pedge, p->d[1], p->ends[1]);
}

// Samples of the cut along te's pedge: n even steps, each split until the
// meeting curve leaves the chord by no more than chord (0: no splitting).
bool tsscut_walk(const TssCutPair &p, int n, double chord, std::vector<TssCutSample> &out)
{
    out.clear();
    const double d0 = p.d[0], d1 = p.d[1];
    TssCutSample first{};
    if (!tsscut_sample(p, d0, nullptr, &first))
        return false;
    out.push_back(first);
    // a stack of the steps still to look at, the far end on top
    std::vector<std::pair<TssCutSample, int>> todo;
    for (int i = 1; i <= n; ++i) {
        TssCutSample next{};
        const double s = i == n ? d1 : d0 + (d1 - d0) * i / n;
        if (!tsscut_sample(p, s, out.back().b, &next))
            return false;
        todo.push_back({next, 0});
        while (!todo.empty()) {
            const TssCutSample &A = out.back();
            const TssCutSample B = todo.back().first;
            const int depth = todo.back().second;
            if (chord > 0.0 && depth < 40 && out.size() + todo.size() < (1u << 20)) {
                TssCutSample M{};
                const double guess[2] = {0.5 * (A.b[0] + B.b[0]), 0.5 * (A.b[1] + B.b[1])};
                if (!tsscut_sample(p, 0.5 * (A.s + B.s), guess, &M))
                    return false;
                if (tsscut_seg_dist(M.P, A.P, B.P) > chord && B.s - A.s > 64 * NUX_tol_knot) {
                    todo.back().second = depth + 1;
                    todo.push_back({M, depth + 1});
                    continue;
                }
            } else if (chord > 0.0) {
                return false;
            }
            out.push_back(B);
            todo.pop_back();
        }
    }
    return true;
}

// A polyline in (u, v) through pts, each (u, v, parameter), the parameters
// rising; null where it cannot be made.
void *tsscut_polyline(const std::vector<std::array<double, 3>> &pts)
{
    const int n = static_cast<int>(pts.size());
    if (n < 2)
        return nullptr;
    std::vector<NUX_CPOINT> cp(static_cast<size_t>(n));
    std::vector<std::array<double, 3>> store = pts;
    for (int i = 0; i < n; ++i) {
        cp[i].P = store[i].data();
        cp[i].next = i + 1 < n ? &cp[i + 1] : nullptr;
        cp[i].prev = i > 0 ? &cp[i - 1] : nullptr;
    }
    // Built as a polyline is, without its test of points closer than the
    // distance tolerance: a cut of a ball 1e4 times its size moves through
    // the large one's (u, v) in steps far below it.
    NUX_SPLINE *bs = nux_bld_bs(2, nullptr, nullptr, n == 2 ? 1 : 0, 1, n - 1, 0, 0);
    if (!bs)
        return nullptr;
    bs->node = bs->node0;
    nux_set_lin_coef(bs, n, &cp[0]);
    nux_set_bs_kn(bs, &cp[0], 3);
    bs->node = bs->node0;
    if (n > 2) {
        nux_set_form_bs_invalid(bs);
        nux_get_form_bs(bs);
    }
    double d[2];
    if (nux_domain(bs, d) != 0 || d[0] != pts.front()[2] || d[1] != pts.back()[2]) {
        void *o = bs;
        nux_delete(&o);
        return nullptr;
    }
    // A curve, which the face's loop splits into pieces monotone in u
    // and v as the tessellation needs them.
    NUX_CURVE *c = nux_crv_bs(bs);
    if (!c) {
        void *o = bs;
        nux_delete(&o);
    }
    return c;
}

bool tsscut_replace(NUX_TEDGE *te, void *pedge)
{
    void *old = te->pedge;
    const int mono = te->mono;
    te->pedge = pedge;
    te->mono = 0;
    int err = 0;
    NUX_BOUNDARY *b = te->owner;
    if (b)
        nux_set_bnd_mono(b, &err);
    if (!b || err || te->mono != 1) {
        te->pedge = old;
        te->mono = mono;
        nux_delete(&pedge);
        return false;
    }
    nux_delete(&old);
    nux_boxdel(b);
    return true;
}

// A new pedge for the side through the samples' points on its own
// surface; the old one stays where it cannot be made.
bool tsscut_refit(const TssCutPair &p, const std::vector<TssCutSample> &sm)
{
    const size_t n = sm.size();
    std::vector<std::array<double, 3>> pts(n);
    for (size_t i = 0; i < n; ++i)
        pts[i] = {sm[i].a[0], sm[i].a[1], sm[i].s};
    // The ends stay where they were, where the loop's next pedges start
    // there; a loop of one closed edge closes on the cut.
    if (p.te->next == p.te && p.te->prev == p.te) {
        pts.back()[0] = pts.front()[0];
        pts.back()[1] = pts.front()[1];
    } else {
        pts.front() = {p.ends[0][0], p.ends[0][1], p.d[0]};
        pts.back() = {p.ends[1][0], p.ends[1][1], p.d[1]};
    }
    void *pedge = tsscut_polyline(pts);
    return pedge && tsscut_replace(p.te, pedge);
}

} // namespace

extern "C" {

double nux_tss_refit_cuts(NUX_SHELL *shell, double tol)
{
    if (!shell || !shell->face0)
        return -1.0;
    std::vector<NUX_TEDGE *> tes;
    nux_tss_each_face(shell, [&](NUX_FACE *f) { nux_tss_each_te(f, [&](NUX_TEDGE *te) { tes.push_back(te); }); });
    double worst = 0.0;
    std::unordered_set<const NUX_TEDGE *> done;
    std::vector<TssCutSample> sm;
    for (NUX_TEDGE *te : tes) {
        TssCutPair sides[2];
        if (done.count(te) || !tsscut_pair(te, &sides[0]) || !tsscut_pair(te->twin, &sides[1]))
            continue;
        done.insert(te->twin);
        // how far each side strays, from 32 points along it
        double stray[2] = {0.0, 0.0};
        bool seen = true;
        for (int k = 0; k < 2 && seen; ++k) {
            seen = tsscut_walk(sides[k], 32, 0.0, sm);
            for (const TssCutSample &x : sm)
                stray[k] = std::fmax(stray[k], x.stray);
        }
        if (!seen)
            continue;
        worst = std::fmax(worst, std::fmax(stray[0], stray[1]));
        if (!(tol > 0.0))
            continue;
        // Each side through points on the cut, where it strays: each then
        // leaves it by no more than tol / 4.
        for (int k = 0; k < 2; ++k)
            if (stray[k] > 0.25 * tol && tsscut_walk(sides[k], 32, 0.25 * tol, sm))
                tsscut_refit(sides[k], sm);
    }
    return worst;
}

} // extern "C"
