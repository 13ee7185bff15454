#include "NurbsKernel/C/interface/nux_nuxcos.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"

namespace {

struct NuxcosPoint {
    double P[3];
    double t; // chord parameter
};

double nuxcos_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The surface point for P: a normal step from the previous (u, v) first,
// then the closest point, accepted when P lies on its normal.
bool nuxcos_project(NUX_SURFACE *srf, const double *P, bool have_prev, double *uv, double *S)
{
    if (have_prev) {
        double u = uv[0], v = uv[1];
        if (nux_pt_nrm_srf_it2(srf, P, &u, &v, S) >= 0 && nux_pt_to_srf_error(P, srf, u, v, S, nullptr) < NUX_tol_dist) {
            uv[0] = u;
            uv[1] = v;
            return true;
        }
    }
    double w[2] = {uv[0], uv[1]};
    int err = 0;
    if (nux_cls_pt_srf(srf, P, w, &err) != 1 || err)
        return false;
    if (nux_pt_to_srf_error(P, srf, w[0], w[1], S, nullptr) >= NUX_tol_dist)
        return false;
    uv[0] = w[0];
    uv[1] = w[1];
    return true;
}

} // namespace

extern "C" {

int crv_on_srf_from_crv(NUX_SURFACE *srf, NUX_CURVE *crv, int count, double **points, double **dirs,
                        const int *kinds, const double *params, double tol, double smooth, NUX_CURVE **out)
{
    if (!out)
        return 1;
    *out = nullptr;
    if (count < 0)
        count = 0;
    if (!srf || !crv || crv->dim != 3 || crv->nbs != 1 || !crv->bs0 || (count > 0 && (!points || !params)))
        return 1;
    for (int i = 0; i < count; ++i)
        if (!points[i])
            return 2;
    const double wtol = tol < NUX_tol_dist ? 1000.0 * NUX_tol_dist : tol;
    NUX_SPLINE *bs = crv->bs0;
    const int m = bs->m;
    std::vector<NuxcosPoint> pts;
    std::vector<double> knots; // span ends, as chord parameters
    std::vector<double> cpar(count > 0 ? count : 1, 0.0);
    auto add = [&](const double *P) {
        NuxcosPoint q{{P[0], P[1], P[2]}, 0.0};
        if (!pts.empty())
            q.t = pts.back().t + nuxcos_dist(pts.back().P, P);
        pts.push_back(q);
    };
    double dom[2];
    if (nux_domain(bs, dom) != 0)
        return 1;
    int next_c = 0;
    double uv[2] = {0.0, 0.0};
    bool have_prev = false;
    // The start: a constraint there, else the projected curve start.
    {
        double P[4], S[3];
        if (nux_eval1_0(dom[0], bs, P) < 0)
            return 1;
        if (count > 0 && params[0] < dom[0] + NUX_tol_knot) {
            add(points[0]);
            cpar[0] = 0.0;
            next_c = 1;
        } else if ((have_prev = nuxcos_project(srf, P, false, uv, S))) {
            add(S);
        } else {
            add(P);
        }
    }
    NUX_CNODE *saved = bs->node;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
        const double a = *nd->t, b = *nd->next->t;
        if (!(b > a))
            continue;
        bs->node = nd;
        int flag = 0;
        double L = nux_len_sp(bs, 0.1, &flag);
        if (flag || !std::isfinite(L))
            L = 1.0;
        int ns = (int)(L / std::sqrt(wtol));
        if (ns < m)
            ns = m;
        if (ns < 2)
            ns = 2;
        for (int j = 1; j <= ns; ++j) {
            const double t = j == ns ? b : a + (b - a) * j / ns;
            bool drop = false;
            while (next_c < count && params[next_c] < t + NUX_tol_knot) {
                add(points[next_c]);
                cpar[next_c] = pts.back().t;
                if (std::fabs(params[next_c] - t) <= NUX_tol_knot)
                    drop = true;
                ++next_c;
            }
            if (drop)
                continue;
            double P[4], S[3];
            if (nux_eval1_0(t, bs, P) < 0)
                continue;
            have_prev = nuxcos_project(srf, P, have_prev, uv, S);
            if (have_prev)
                add(S);
            else if (j == ns)
                add(P);
        }
        knots.push_back(pts.back().t);
    }
    bs->node = saved;
    while (next_c < count) {
        add(points[next_c]);
        cpar[next_c++] = pts.back().t;
    }
    const int n = (int)knots.size();
    if (n < 1 || !(pts.back().t > 0.0))
        return 3;
    // Knots of a cubic over the span ends: clamped, or continued
    // periodically for a periodic curve.
    std::vector<double> kv;
    const double T = pts.back().t;
    for (int i = 2; i >= 1; --i)
        kv.push_back(bs->form == 2 && n >= i ? knots[n - 1 - i] - T : 0.0);
    kv.push_back(0.0);
    for (double k : knots)
        kv.push_back(k);
    for (int i = 0; i < 2; ++i)
        kv.push_back(bs->form == 2 && i < n - 1 ? T + knots[i] : T);
    for (size_t i = 1; i < kv.size(); ++i)
        if (kv[i] < kv[i - 1])
            return 3;
    std::vector<double> zeros(3 * (size_t)(n + 3), 0.0);
    int err = 0;
    NUX_SPLINE *fit = nux_bs_array(3, n, kv.data(), 0, zeros.data(), 3, 0, &err);
    if (!fit)
        return 3;
    fit->form = bs->form;
    std::vector<const double *> pp, fp, fd, fn;
    std::vector<double> pt;
    for (const NuxcosPoint &q : pts) {
        pp.push_back(q.P);
        pt.push_back(q.t);
    }
    for (int i = 0; i < count; ++i) {
        fp.push_back(points[i]);
        const int kind = kinds ? kinds[i] : 0;
        fd.push_back(kind == 1 && dirs ? dirs[i] : nullptr);
        fn.push_back(kind == 2 && dirs ? dirs[i] : nullptr);
    }
    const int r = nux_bs_fit_lsq_pts_dirs_nmls(fit, (int)pp.size(), pp.data(), nullptr, nullptr, pt.data(), count,
                                               count ? fp.data() : nullptr, count ? fd.data() : nullptr,
                                               count ? fn.data() : nullptr, count ? cpar.data() : nullptr, wtol, 0.1,
                                               0.1, smooth < 0.0 ? 1.0 : smooth);
    if (r != 0) {
        nux_delete(&fit);
        return 3;
    }
    NUX_CURVE *c = nux_crv_bs(fit);
    c->form = crv->form;
    *out = c;
    return 0;
}

int crv_on_srf_from_pts(NUX_SURFACE *srf, NUX_CP_LIST *pts, int closed, int count, double **points, double **dirs,
                        const int *kinds, double tol, double smooth, NUX_CURVE **out)
{
    if (out)
        *out = nullptr;
    if (count < 0)
        count = 0;
    if (!pts || (count > 0 && !points))
        return 1;
    for (int i = 0; i < count; ++i)
        if (!points[i])
            return 1;
    int err = 0;
    NUX_CURVE *intp = nullptr;
    const bool periodic = closed && pts->cp1 && pts->cpn && pts->n > 2 &&
                          nuxcos_dist(pts->cp1->P, pts->cpn->P) <= NUX_tol_dist;
    if (periodic) {
        intp = nux_crvp_cub_intp_cpl(pts, 0, &err);
        if (!intp || err) {
            if (intp)
                nux_delete(&intp);
            return 2;
        }
    } else {
        intp = nux_crv_cub_intp_cpl(pts, nullptr, 3, nullptr, 3, 0, &err);
        if (!intp || err) {
            if (intp)
                nux_delete(&intp);
            return 3;
        }
    }
    // Constraint parameters: the knot of the list point each one is.
    std::vector<double> cpar(count > 0 ? count : 1, 0.0);
    int next_c = 0;
    std::vector<double> ks; // the distinct knots of the domain, one per point
    double dom[2];
    if (intp->bs0 && nux_domain(intp->bs0, dom) == 0) {
        for (NUX_CNODE *nd = intp->bs0->node0; nd && nd->t; nd = nd->next) {
            if (*nd->t > dom[1] + NUX_tol_knot)
                break;
            if (ks.empty() || *nd->t > ks.back())
                ks.push_back(*nd->t);
        }
    }
    size_t i = 0;
    for (NUX_CPOINT *p = pts->cp1; p && i < ks.size() && next_c < count; p = p->next, ++i)
        if (nuxcos_dist(p->P, points[next_c]) <= NUX_tol_dist)
            cpar[next_c++] = ks[i];
    if (next_c < count) {
        nux_delete(&intp);
        return 1;
    }
    const int r = crv_on_srf_from_crv(srf, intp, count, points, dirs, kinds, cpar.data(), tol, smooth, out);
    nux_delete(&intp);
    return r == 0 ? 0 : 4;
}

} // extern "C"
