// Sphere/cone intersection swept by the cone's generators: two branches
// per angle, cut at knot crossings and branch points, fitted piece by
// piece.
#include "NurbsKernel/C/ssxana/nux_ssxqq.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double ssxqq_two_pi = 6.283185307179586;
constexpr double ssxqq_tol = 1e-7;

// The piece being fitted: its end angles decide the side of a branch
// point's tangent. Per thread, so concurrent runs do not mix.
thread_local double ssxqq_start = 0.0, ssxqq_end = 0.0;

inline double ssxqq_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ssxqq_to_space(const NUX_SPHCNE_REC *r, double x, double y, double z, double *out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = x * r->s[i] + y * r->c[i] + z * r->a[i];
}

// U, its first two derivatives and the discriminant at theta.
struct ssxqq_terms {
    double U, U1, U2, O, D;
};
ssxqq_terms ssxqq_eval(const NUX_SPHCNE_REC *r, double th)
{
    const double cs = std::cos(th), sn = std::sin(th), k = r->k;
    ssxqq_terms t;
    t.U = r->Ca + k * (r->Cc * cs + r->Cs * sn);
    t.U1 = k * (-r->Cc * sn + r->Cs * cs);
    t.U2 = k * (-r->Cc * cs - r->Cs * sn);
    t.O = 1.0 + k * k;
    const double C2 = r->Cs * r->Cs + r->Cc * r->Cc + r->Ca * r->Ca;
    t.D = t.U * t.U - t.O * (C2 - r->R * r->R);
    return t;
}

bool ssxqq_on(NUX_SURFACE *s, const double *P, int *err)
{
    double du[2], dv[2], d = 0.0;
    nux_dom_def_srf(s, du, dv);
    double u = 0.5 * (du[0] + du[1]), v = 0.5 * (dv[0] + dv[1]);
    int e = 0;
    const int on = nux_pnt_on_srf_eps(s, P, &u, &v, ssxqq_tol, &d, &e);
    if (e)
        *err = 1;
    return on != 0;
}

bool ssxqq_new(const std::vector<double> &list, const double *P)
{
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        if (nux_q_dist(&list[i], P, NUX_tol_dist, 3))
            return false;
    return true;
}

std::vector<double> ssxqq_merge(std::vector<double> ang)
{
    for (double &t : ang) {
        while (t > ssxqq_two_pi)
            t -= ssxqq_two_pi;
        while (t < 0.0)
            t += ssxqq_two_pi;
    }
    if (ang.empty())
        ang.push_back(0.0);
    std::sort(ang.begin(), ang.end());
    std::vector<double> out = {ang[0]};
    for (size_t i = 1; i < ang.size(); ++i)
        if (ang[i] > out.back() + ssxqq_tol)
            out.push_back(ang[i]);
    if (out.size() == 1 || std::fabs(std::fabs(out.front() - out.back()) - ssxqq_two_pi) > ssxqq_tol)
        out.push_back(out.front() + ssxqq_two_pi);
    return out;
}

} // namespace

extern "C" {

void nux_sph_cne_set_theta(double start, double end)
{
    ssxqq_start = start;
    ssxqq_end = end;
}

int nux_sph_cne_pcrv_Q(double th, const NUX_SPHCNE_REC *r, double *Q, int b)
{
    const ssxqq_terms t = ssxqq_eval(r, th);
    if (t.D < -1e-8)
        return 0;
    const double tt = t.D < 1e-12 ? t.U / t.O : (t.U + b * std::sqrt(t.D)) / t.O;
    const double k = r->k;
    double w[3];
    ssxqq_to_space(r, k * std::sin(th), k * std::cos(th), 1.0, w);
    for (int i = 0; i < 3; ++i)
        Q[i] = r->apex[i] + tt * w[i];
    return 1;
}

int nux_sph_cne_pcrv_dQ(double th, const NUX_SPHCNE_REC *r, double *T, int b)
{
    const ssxqq_terms t = ssxqq_eval(r, th);
    if (t.D < -1e-8)
        return 0;
    const double k = r->k, cs = std::cos(th), sn = std::sin(th);
    const double w[3] = {k * sn, k * cs, 1.0}, wd[3] = {k * cs, -k * sn, 0.0};
    double v[3];
    if (t.D < 1e-8) {
        const double D1 = 2.0 * t.U * t.U1;
        if (D1 < -1e-8 || D1 > 1e-8) {
            // The curve runs along the generator here.
            const double sg = (D1 > 0.0 ? 1.0 : -1.0) * b;
            for (int i = 0; i < 3; ++i)
                v[i] = sg * w[i];
        } else {
            const double tt = t.U / t.O;
            const double D2 = std::max(0.0, 2.0 * (t.U * t.U2 + t.U1 * t.U1));
            const double V = D2 / 2.0;
            double td = 0.0;
            if (th == ssxqq_start)
                td = (t.U1 + b * std::sqrt(V)) / t.O;
            else if (th == ssxqq_end)
                td = (t.U1 - b * std::sqrt(V)) / t.O;
            for (int i = 0; i < 3; ++i)
                v[i] = td * w[i] + tt * wd[i];
        }
    } else {
        const double sq = std::sqrt(t.D), tt = (t.U + b * sq) / t.O;
        const double D1 = 2.0 * t.U * t.U1;
        const double td = (t.U1 + b * D1 / (2.0 * sq)) / t.O;
        for (int i = 0; i < 3; ++i)
            v[i] = td * w[i] + tt * wd[i];
    }
    ssxqq_to_space(r, v[0], v[1], v[2], T);
    nux_V_unit_eps(T, T, 3, NUX_tol_mach);
    return 1;
}

int nux_sph_cne_pcrv(double th, void *data, double *Q, double *T)
{
    const auto *r = static_cast<const NUX_SPHCNE_REC *>(data);
    if (Q && !nux_sph_cne_pcrv_Q(th, r, Q, r->branch))
        Q[0] = Q[1] = Q[2] = 0.0;
    if (T && !nux_sph_cne_pcrv_dQ(th, r, T, r->branch))
        T[0] = T[1] = T[2] = 0.0;
    return 0;
}

void nux_sph_cne_theta(const NUX_SPHCNE_REC *r, const double *pts, int n, double *angles, int *count)
{
    int k = 0;
    for (int i = 0; i < n; ++i) {
        double V[3];
        for (int j = 0; j < 3; ++j)
            V[j] = pts[3 * i + j] - r->apex[j];
        const double a = ssxqq_dot(V, r->s), b = ssxqq_dot(V, r->c);
        if (std::fabs(a) <= 1e-8 && std::fabs(b) <= 1e-8)
            continue;
        angles[k++] = std::atan2(a, b);
    }
    if (count)
        *count = k;
}

void nux_sph_cne_bnd(const NUX_SPHCNE_REC *r, double *angles, int *count)
{
    const double k = r->k, O = 1.0 + k * k;
    const double C2 = r->Cs * r->Cs + r->Cc * r->Cc + r->Ca * r->Ca;
    // D(t) = P(cos t) + sin t Q(cos t).
    const double P[3] = {r->Ca * r->Ca + k * k * r->Cs * r->Cs - O * (C2 - r->R * r->R), 2.0 * r->Ca * k * r->Cc,
                         k * k * (r->Cc * r->Cc - r->Cs * r->Cs)};
    const double Q[2] = {2.0 * r->Ca * k * r->Cs, 2.0 * k * k * r->Cc * r->Cs};
    double roots[8];
    const int n = nux_ssx_rooter(P, 2, Q, 1, roots);
    for (int i = 0; i < n; ++i)
        if (std::fabs(ssxqq_eval(r, roots[i]).D) < 1e-6)
            angles[(*count)++] = roots[i];
}

int nux_cne_theta_spec(const double *V, double k, const double *Es, const double *Ec, const double *d,
                       double *angles, int *count, double *first, double *second)
{
    const double P[2] = {-ssxqq_dot(d, V), k * ssxqq_dot(Ec, V)}, Q[1] = {k * ssxqq_dot(Es, V)};
    double roots[4];
    const int n = nux_ssx_rooter(P, 1, Q, 0, roots);
    if (n <= 0)
        return 0;
    const int at = *count;
    for (int i = 0; i < n; ++i)
        angles[(*count)++] = roots[i];
    if (first)
        *first = angles[at];
    if (second)
        *second = n > 1 ? angles[at + 1] : angles[at];
    return n;
}

int nux_x_sph_cne(NUX_XSS_3D_HEADER *h, int reversed, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    NUX_SURFACE *cne = reversed ? A : B, *sph = reversed ? B : A;
    if (nux_get_srf_type(cne) != 3 || nux_get_srf_type(sph) != 4)
        return 0;
    int st = 0;
    auto *pc = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(cne, &st));
    auto *ps = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(sph, &st));
    if (!pc || !ps)
        return 0;
    NUX_SPHCNE_REC rec[2];
    std::memset(rec, 0, sizeof rec);
    const double c = pc->rad1 * pc->height / (pc->rad0 - pc->rad1);
    NUX_SPHCNE_REC &r = rec[0];
    r.sphere = sph;
    r.cone = cne;
    r.R = ps->radius;
    r.k = (pc->rad0 - pc->rad1) / pc->height;
    double U[3];
    for (int i = 0; i < 3; ++i) {
        r.apex[i] = pc->cen1[i] + c * pc->axis[i];
        r.a[i] = -pc->axis[i];
    }
    if (!nux_V_basis_3d(r.a, U, r.s, r.c))
        return 0;
    double V[3];
    for (int i = 0; i < 3; ++i)
        V[i] = ps->centre[i] - r.apex[i];
    r.Cs = ssxqq_dot(V, r.s);
    r.Cc = ssxqq_dot(V, r.c);
    r.Ca = ssxqq_dot(V, r.a);
    r.branch = 1;
    rec[1] = r;
    rec[1].branch = -1;
    // Knot crossings in storage sized by a first count.
    const int n = nux_srf_srf_knt_crvs(A, B, nullptr, 0, &st);
    if (st) {
        if (err)
            *err = 1;
        return 0;
    }
    std::vector<double> pts(3 * static_cast<size_t>(std::max(n, 1)));
    if (n > 0)
        nux_srf_srf_knt_crvs(A, B, pts.data(), n, &st);
    std::vector<double> ang(static_cast<size_t>(n) + 16);
    int cnt = 0;
    nux_sph_cne_theta(&r, pts.data(), n, ang.data(), &cnt);
    // An apex on the sphere: the angles where the generator touches it
    // there, and branch +1 (the apex itself) is not fitted.
    bool skip_plus = false;
    if (std::fabs(pc->rad0) < 1e-10 && std::fabs(std::sqrt(ssxqq_dot(V, V)) - r.R) < 1e-10) {
        nux_cne_theta_spec(V, r.k, r.s, r.c, pc->axis, ang.data(), &cnt, nullptr, nullptr);
        skip_plus = true;
    }
    nux_sph_cne_bnd(&r, ang.data(), &cnt);
    ang.resize(static_cast<size_t>(cnt));
    const std::vector<double> merged = ssxqq_merge(ang);
    int e = 0;
    auto on_both = [&](const double *P) { return ssxqq_on(sph, P, &e) && !e && ssxqq_on(cne, P, &e) && !e; };
    auto valid_at = [&](double th, int b, double *P) {
        return nux_sph_cne_pcrv_Q(th, &r, P, b) && on_both(P);
    };
    std::vector<double> valid[2];
    for (double th : merged)
        for (int bi = 0; bi < 2 && !e; ++bi) {
            double P[3];
            if (valid_at(th, bi ? -1 : 1, P))
                valid[bi].push_back(th);
        }
    if (e) {
        if (err)
            *err = 1;
        return 0;
    }
    NUX_CURVE *out = nux_bld_crv(3);
    std::vector<double> ends;
    for (int bi = 0; bi < 2; ++bi) {
        if (bi == 0 && skip_plus)
            continue;
        const int b = bi ? -1 : 1;
        for (size_t i = 0; i + 1 < valid[bi].size(); ++i) {
            const double ta = valid[bi][i], tb = valid[bi][i + 1];
            nux_sph_cne_set_theta(ta, tb);
            double M[3];
            const double tm = 0.5 * (ta + tb);
            bool mid = nux_sph_cne_pcrv_Q(tm, &r, M, b) != 0;
            if (mid) {
                double w[3];
                for (int k = 0; k < 3; ++k)
                    w[k] = M[k] - r.apex[k];
                mid = ssxqq_dot(w, w) > ssxqq_tol * ssxqq_tol && on_both(M);
            }
            if (e)
                break;
            if (!mid)
                continue;
            int fs = 0;
            NUX_SPLINE *bs = b > 0 ? nux_bs_fit_pcrv(ta, tb, nux_sph_cne_pcrv, &rec[bi], h->ftol, &fs)
                                   : nux_bs_fit_pcrv(tb, ta, nux_sph_cne_pcrv, &rec[bi], h->ftol, &fs);
            if (fs) {
                nux_delete(&bs);
                e = 1;
                break;
            }
            if (bs)
                nux_crv_app_bs(out, bs);
            for (double th : {ta, tb}) {
                double P[3];
                if (nux_sph_cne_pcrv_Q(th, &r, P, b) && ssxqq_new(ends, P))
                    ends.insert(ends.end(), P, P + 3);
            }
        }
        if (e)
            break;
    }
    std::vector<double> taken;
    for (size_t i = 0; i < merged.size() && !e; ++i)
        for (int bi = 0; bi < 2 && !e; ++bi) {
            double P[3];
            if (valid_at(merged[i], bi ? -1 : 1, P) && ssxqq_new(ends, P) && ssxqq_new(taken, P))
                taken.insert(taken.end(), P, P + 3);
        }
    if (e) {
        nux_db_crv(&out);
        if (err)
            *err = 1;
        return 0;
    }
    for (size_t i = 0; i + 2 < taken.size(); i += 3)
        nux_cpl_app_pt(static_cast<NUX_CP_LIST *>(h->x_pts), &taken[i], 3);
    if (out->bs0)
        nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), out);
    else
        nux_db_crv(&out);
    return 1;
}

} // extern "C"
