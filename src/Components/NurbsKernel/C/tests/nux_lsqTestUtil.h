// Helpers of the least-squares and fitting tests: clamped splines on
// uniform knots, control points as vectors, and a hand-built surface grid
// (the surface builders live elsewhere).
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "nux_splineTestUtil.h"

namespace nuxtest {

// Clamped spline of degree m and n uniform spans on [a, b], control points
// from f(i) (dim values each).
inline NUX_SPLINE *clamped(int m, int n, int dim, double a, double b,
                           const std::function<double(int, int)> &f, bool rational = false)
{
    std::vector<double> kn;
    for (int i = 0; i < m; ++i)
        kn.push_back(a);
    for (int j = 1; j < n; ++j)
        kn.push_back(a + (b - a) * j / n);
    for (int i = 0; i < m; ++i)
        kn.push_back(b);
    const int pd = dim + (rational ? 1 : 0);
    std::vector<double> pts((size_t)(n + m) * pd);
    for (int i = 0; i < n + m; ++i)
        for (int c = 0; c < pd; ++c)
            pts[(size_t)i * pd + c] = f(i, c);
    return make_spline(m, kn, pts, dim, rational);
}

inline std::vector<double> cps(const NUX_SPLINE *bs, int pd = -1)
{
    if (pd < 0)
        pd = bs->dim + (bs->rat ? 1 : 0);
    std::vector<double> v;
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < bs->n + bs->m; ++i, nd = nd->next)
        for (int c = 0; c < pd; ++c)
            v.push_back(nd->Pw[c]);
    return v;
}

inline void set_cps(NUX_SPLINE *bs, double value)
{
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < bs->n + bs->m; ++i, nd = nd->next)
        for (int c = 0; c < bs->dim; ++c)
            nd->Pw[c] = value;
}

// Smallest distance from P to the spline: a dense scan refined by
// ternary search around the best sample.
inline double dist_to_spline(NUX_SPLINE *bs, const double *P)
{
    const int dim = bs->dim;
    const double a = *bs->node0->t, b = *bs->noden->t;
    const int n = 2000;
    double best = 1e300, bt = a, Q[8];
    for (int i = 0; i <= n; ++i) {
        const double t = a + (b - a) * i / n;
        nux_eval_bs_0(t, bs, Q);
        if (dist(Q, P, dim) < best) {
            best = dist(Q, P, dim);
            bt = t;
        }
    }
    double lo = std::max(a, bt - (b - a) / n), hi = std::min(b, bt + (b - a) / n);
    for (int it = 0; it < 80; ++it) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        double A[8], B[8];
        nux_eval_bs_0(m1, bs, A);
        nux_eval_bs_0(m2, bs, B);
        if (dist(A, P, dim) < dist(B, P, dim))
            hi = m2;
        else
            lo = m1;
    }
    nux_eval_bs_0(0.5 * (lo + hi), bs, Q);
    return std::min(best, dist(Q, P, dim));
}

// Surface grid with uniform clamped knots, owned by the test.
struct Grid {
    NUX_SURFACE S{};
    std::vector<NUX_SNODE> nodes;
    std::vector<double> uk, vk, pts;
    int cu = 0, cv = 0;

    NUX_SNODE *at(int i, int j) { return &nodes[(size_t)(i * cv + j)]; }

    // knots: n + 2m - 1 values per direction (nullptr: clamped uniform on [0, n])
    Grid(int mu, int mv, int nu, int nv, int dim, const std::vector<double> &ukn = {},
         const std::vector<double> &vkn = {})
    {
        S.id = NUX_SURFACE_ID;
        S.dim = dim;
        S.mu = mu;
        S.mv = mv;
        S.nu = nu;
        S.nv = nv;
        cu = nu + 2 * mu - 1;
        cv = nv + 2 * mv - 1;
        auto clampk = [](int m, int n) {
            std::vector<double> k;
            for (int i = 1 - m; i <= n + m - 1; ++i)
                k.push_back(i < 0 ? 0.0 : (i > n ? (double)n : (double)i));
            return k;
        };
        uk = ukn.empty() ? clampk(mu, nu) : ukn;
        vk = vkn.empty() ? clampk(mv, nv) : vkn;
        // equal knots share one double: point at the first of each run
        std::vector<int> ur(uk.size()), vr(vk.size());
        for (size_t i = 0; i < uk.size(); ++i)
            ur[i] = (i > 0 && uk[i] == uk[i - 1]) ? ur[i - 1] : (int)i;
        for (size_t i = 0; i < vk.size(); ++i)
            vr[i] = (i > 0 && vk[i] == vk[i - 1]) ? vr[i - 1] : (int)i;
        nodes.resize((size_t)cu * cv);
        pts.assign((size_t)cu * cv * dim, 0.0);
        for (int i = 0; i < cu; ++i)
            for (int j = 0; j < cv; ++j) {
                NUX_SNODE *n = at(i, j);
                n->unext = i + 1 < cu ? at(i + 1, j) : nullptr;
                n->uprev = i > 0 ? at(i - 1, j) : nullptr;
                n->vnext = j + 1 < cv ? at(i, j + 1) : nullptr;
                n->vprev = j > 0 ? at(i, j - 1) : nullptr;
                n->u = &uk[(size_t)ur[(size_t)i]];
                n->v = &vk[(size_t)vr[(size_t)j]];
                const bool has_pw = i >= mu - 1 && j >= mv - 1;
                n->Pw = has_pw ? &pts[(size_t)(i * cv + j) * dim] : nullptr;
            }
        S.node0 = S.node = at(mu - 1, mv - 1);
        S.noden = at(mu - 1 + nu, mv - 1 + nv);
    }
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;
    // control point (iu, iv), 0-based from node0
    double *P(int iu, int iv) { return at(mu() - 1 + iu, mv() - 1 + iv)->Pw; }
    int mu() const { return S.mu; }
    int mv() const { return S.mv; }
};

} // namespace nuxtest
