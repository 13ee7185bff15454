/* Curve spans against analytic surfaces within a tolerance. */
#include "NurbsKernel/C/intersect/nux_csxana.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxpb.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

double cspec_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double cspec_len(const double *a)
{
    return std::sqrt(cspec_dot(a, a));
}

bool cspec_type_ok(int type)
{
    return (type >= 1 && type <= 5) || type == 21;
}

/* A polynomial Bezier span within its interval by de Casteljau on its
 * control points, without the general evaluator's span search; false
 * where that evaluator is needed. */
bool cspec_eval_bez(const NUX_SPLINE *B, double t, double *C, double *T)
{
    const int m = B->m;
    if (B->rat != 0 || B->n != 1 || m < 1 || m > 15 || B->dim < 1 || B->dim > 3 || !B->node0 || !B->noden)
        return false;
    const double t0 = *B->node0->t, t1 = *B->noden->t;
    if (!(t1 > t0) || !(t >= t0 && t <= t1))
        return false;
    double Q[16][3];
    const NUX_CNODE *nd = B->node0;
    for (int i = 0; i <= m; ++i, nd = nd->next) {
        if (!nd || !nd->Pw)
            return false;
        for (int k = 0; k < 3; ++k)
            Q[i][k] = k < B->dim ? nd->Pw[k] : 0.0;
    }
    const double u = (t - t0) / (t1 - t0);
    for (int r = 1; r < m; ++r)
        for (int i = 0; i <= m - r; ++i)
            for (int k = 0; k < 3; ++k)
                Q[i][k] += u * (Q[i + 1][k] - Q[i][k]);
    for (int k = 0; k < 3; ++k) {
        C[k] = Q[0][k] + u * (Q[1][k] - Q[0][k]);
        if (T)
            T[k] = m * (Q[1][k] - Q[0][k]) / (t1 - t0);
    }
    return true;
}

/* Point and first derivative of the span at t (three coordinates). */
bool cspec_eval(NUX_SPLINE *B, double t, double *C, double *T)
{
    if (cspec_eval_bez(B, t, C, T))
        return true;
    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
    if (nux_eval_bs_1(t, B, P, D) < 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        C[k] = k < B->dim ? P[k] : 0.0;
        if (T)
            T[k] = k < B->dim ? D[k] : 0.0;
    }
    return true;
}

/* Box of the span's control points against the surface's box. */
bool cspec_near(NUX_SPLINE *B, const nux_mmbox *sb, double tol)
{
    if (!sb)
        return true;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    // One walk along the nodes; a coordinate that is no number leaves the
    // bound as it was, as fmin and fmax would.
    const NUX_CNODE *nd = B->node0;
    for (int i = 0; i <= B->m && nd; ++i) {
        if (i > 0 && nd->next)
            nd = nd->next;
        double P[3] = {0, 0, 0};
        nux_cnode_real_in(B, nd, P, nullptr);
        for (int k = 0; k < 3; ++k) {
            lo[k] = P[k] < lo[k] ? P[k] : lo[k];
            hi[k] = P[k] > hi[k] ? P[k] : hi[k];
        }
    }
    nux_mmbox bb{lo, hi};
    return nux_box_Xover(&bb, sb, tol, 3) != 0;
}

/* Whether the span of bs starting at node nd stays clear of the
 * surface's box by more than tol, judged by the box of its own m + 1
 * control points: its Bezier points lie in their hull (positive weights),
 * so cspec_near would say no for them too; the margin covers their
 * roundings. */
bool cspec_span_far(const NUX_SPLINE *bs, const NUX_CNODE *nd, const nux_mmbox *sb, double tol)
{
    if (!sb)
        return false;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, big = 1.0;
    for (int i = 0; i <= bs->m; ++i, nd = nd->next) {
        if (!nd || !nd->Pw)
            return false;
        double P[3] = {0, 0, 0}, w = 1.0;
        nux_cnode_real_in(bs, nd, P, &w);
        if (!(w > 0.0))
            return false;
        for (int k = 0; k < 3; ++k) {
            if (!(std::fabs(P[k]) < HUGE_VAL))
                return false;
            lo[k] = P[k] < lo[k] ? P[k] : lo[k];
            hi[k] = P[k] > hi[k] ? P[k] : hi[k];
            big = std::fabs(P[k]) > big ? std::fabs(P[k]) : big;
        }
    }
    const double gap = tol + 1e-12 * big;
    for (int k = 0; k < 3; ++k)
        if (sb->min[k] - hi[k] > gap || lo[k] - sb->max[k] > gap)
            return true;
    return false;
}

/* Builds the record of (t, u, v) and adds it to the header; 0 when the
 * builder failed. */
struct CspecSrf;
NUX_CSXD_EPS *cspec_bld(double t, double u, double v, NUX_SPLINE *B, NUX_SURFACE *srf, const CspecSrf *S,
                        int *status);
struct CspecPts;
void cspec_ends(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status, const CspecSrf *S, CspecPts *pts = nullptr);

void cspec_add(NUX_XCS_HEADER *h, NUX_SPLINE *B, double t, double u, double v, int *status, int code,
               const CspecSrf *S = nullptr)
{
    int st = 0;
    NUX_CSXD_EPS *r = cspec_bld(t, u, v, B, static_cast<NUX_SURFACE *>(h->srf), S, &st);
    if (st && status)
        *status = code;
    if (r && !nux_csxd_add_data(r, h))
        nux_db_csxd_eps(&r);
}

double cspec_reach_of(double eps);

/* A cylinder's or sphere's implicit value |X|^2 - r^2 at a point (X off
 * the axis or the centre), and the surface's box, for a cheap look before
 * the on-surface test. */
struct CspecQuadric {
    const double *c = nullptr, *axis = nullptr; // axis null: a sphere
    double r = 0.0;
    const nux_mmbox *box = nullptr;
};

/* Whether P lies clear of the surface by more than reach: beyond its box,
 * or off the whole quadric, where | |X|^2 - r^2 | exceeds 2 r reach +
 * reach^2. */
bool cspec_quadric_far(const CspecQuadric &q, const double *P, double reach)
{
    if (q.box)
        for (int k = 0; k < 3; ++k)
            if (P[k] < q.box->min[k] - reach || P[k] > q.box->max[k] + reach)
                return true;
    double X[3] = {P[0] - q.c[0], P[1] - q.c[1], P[2] - q.c[2]};
    if (q.axis) {
        const double a = cspec_dot(X, q.axis);
        for (int k = 0; k < 3; ++k)
            X[k] -= a * q.axis[k];
    }
    const double f = cspec_dot(X, X) - q.r * q.r;
    return std::fabs(f) > 2.0 * q.r * reach + reach * reach;
}

/* A surface's bispans as Bezier patches of homogeneous points, each with
 * its domain: the records' points and first derivatives come from them
 * instead of the general evaluator. They depend on the surface alone and
 * are kept on its derived data (dropped with it on every change). After
 * the header: per bispan (u outer) its domain u0, u1, v0, v1 and its
 * (mu + 1) (mv + 1) points of four values (u index outer). */
struct CspecPatchTab {
    int nu, nv, mu, mv;
    double align; // the values follow at a double's alignment
    double *at(int iu, int iv)
    {
        return reinterpret_cast<double *>(this + 1) + (iu * nv + iv) * (4 + 4 * (mu + 1) * (mv + 1));
    }
};

const int kPatchMaxDeg = 3;

CspecPatchTab *cspec_patches(NUX_SURFACE *srf)
{
    if (auto *t = static_cast<CspecPatchTab *>(nux_sub_str_get(&srf->sub_str, NUX_SUB_STR_SPAN_PATCHES)))
        return t;
    const int mu = srf->mu, mv = srf->mv;
    if (srf->dim != 3 || mu < 1 || mv < 1 || mu > kPatchMaxDeg || mv > kPatchMaxDeg || !srf->node0 ||
        nux_q_srf_prc(srf))
        return nullptr;
    // The bispans start where the knot grows along the first row and column.
    std::vector<int> cu, cv;
    int i = 0;
    for (NUX_SNODE *n = srf->node0; n && n->unext; n = n->unext, ++i)
        if (n->u && n->unext->u && *n->unext->u > *n->u)
            cu.push_back(i);
    i = 0;
    for (NUX_SNODE *n = srf->node0; n && n->vnext; n = n->vnext, ++i)
        if (n->v && n->vnext->v && *n->vnext->v > *n->v)
            cv.push_back(i);
    const size_t per = 4 + 4 * static_cast<size_t>((mu + 1) * (mv + 1)), count = cu.size() * cv.size();
    if (count == 0 || count > 4096)
        return nullptr;
    const size_t bytes = sizeof(CspecPatchTab) + sizeof(double) * per * count;
    auto *tab = static_cast<CspecPatchTab *>(nux_al_mem(static_cast<int>(bytes)));
    if (!tab)
        return nullptr;
    tab->nu = static_cast<int>(cu.size());
    tab->nv = static_cast<int>(cv.size());
    tab->mu = mu;
    tab->mv = mv;
    NUX_SNODE *keep = srf->node;
    bool ok = true;
    for (int iu = 0; iu < tab->nu && ok; ++iu)
        for (int iv = 0; iv < tab->nv && ok; ++iv) {
            NUX_SNODE *k = srf->node0;
            for (int a = 0; a < cu[iu] && k; ++a)
                k = k->unext;
            for (int b = 0; b < cv[iv] && k; ++b)
                k = k->vnext;
            srf->node = k;
            int err = 0;
            NUX_SURFACE *patch = k ? nux_srf_sp_to_Bez(srf, nullptr, &err) : nullptr;
            ok = patch && patch->node0 && k->unext && k->vnext;
            double *d = tab->at(iu, iv);
            if (ok) {
                d[0] = *k->u;
                d[1] = *k->unext->u;
                d[2] = *k->v;
                d[3] = *k->vnext->v;
                const bool rat = patch->ratu != 0 || patch->ratv != 0;
                const bool to_hom = rat && patch->ratu != -1 && patch->ratv != -1;
                const NUX_SNODE *col = patch->node0;
                for (int a = 0; a <= mu && ok; ++a, col = col ? col->unext : nullptr) {
                    const NUX_SNODE *p = col;
                    for (int b = 0; b <= mv && ok; ++b, p = p ? p->vnext : nullptr) {
                        ok = p && p->Pw;
                        if (!ok)
                            break;
                        double *q = d + 4 + 4 * (a * (mv + 1) + b);
                        const double w = rat ? p->Pw[3] : 1.0;
                        for (int c = 0; c < 3; ++c)
                            q[c] = to_hom ? p->Pw[c] * w : p->Pw[c];
                        q[3] = w;
                    }
                }
            }
            if (patch)
                nux_delete(&patch);
        }
    srf->node = keep;
    if (!ok) {
        void *mem = tab;
        nux_dal_mem(&mem, static_cast<int>(bytes));
        return nullptr;
    }
    nux_sub_str_add(&srf->sub_str, tab, NUX_SUB_STR_SPAN_PATCHES, static_cast<int>(bytes), 2);
    return tab;
}

/* Bernstein values and derivatives of degree p (at most kPatchMaxDeg) at
 * s (P > 0: p fixed). */
template <int P> void cspec_bern(int pp, double s, double *B, double *dB)
{
    const int p = P > 0 ? P : pp;
    double b[kPatchMaxDeg + 1] = {1.0};
    for (int q = 1; q < p; ++q) {
        // Degree q from degree q - 1.
        b[q] = s * b[q - 1];
        for (int i = q - 1; i > 0; --i)
            b[i] = s * b[i - 1] + (1.0 - s) * b[i];
        b[0] *= 1.0 - s;
    }
    // Degree p - 1 in b: derivatives, then degree p.
    for (int i = 0; i <= p; ++i)
        dB[i] = p * ((i > 0 ? b[i - 1] : 0.0) - (i < p ? b[i] : 0.0));
    B[p] = s * b[p - 1];
    for (int i = p - 1; i > 0; --i)
        B[i] = s * b[i - 1] + (1.0 - s) * b[i];
    B[0] = (1.0 - s) * b[0];
}

/* A patch's homogeneous point and derivatives in s and r from its points
 * q, at fixed degrees (MU, MV > 0; the quarter circles and lines of
 * cylinders and spheres unroll). */
template <int MU, int MV>
void cspec_patch_sums(const double *q, int mmu, int mmv, double s, double r, double *H, double *Hs, double *Hr)
{
    const int mu = MU > 0 ? MU : mmu, mv = MV > 0 ? MV : mmv;
    double Bu[kPatchMaxDeg + 1], dBu[kPatchMaxDeg + 1], Bv[kPatchMaxDeg + 1], dBv[kPatchMaxDeg + 1];
    cspec_bern<MU>(mu, s, Bu, dBu);
    cspec_bern<MV>(mv, r, Bv, dBv);
    for (int a = 0; a <= mu; ++a)
        for (int b = 0; b <= mv; ++b) {
            const double *p = q + 4 * (a * (mv + 1) + b);
            const double f = Bu[a] * Bv[b], fs = dBu[a] * Bv[b], fr = Bu[a] * dBv[b];
            for (int c = 0; c < 4; ++c) {
                H[c] += f * p[c];
                Hs[c] += fs * p[c];
                Hr[c] += fr * p[c];
            }
        }
}

/* Point and first derivatives of the surface at (u, v) from its patches,
 * in the bispan the general evaluator takes; false where that evaluator
 * is needed. */
bool cspec_patch_eval(CspecPatchTab *T, NUX_SURFACE *srf, double u, double v, double *S, double *Su, double *Sv)
{
    if (nux_set_srf_uv(srf, &u, &v) < 0)
        return false;
    const NUX_SNODE *k = srf->node;
    if (!k || !k->u || !k->v || !k->unext || !k->vnext || !k->unext->u || !k->vnext->v)
        return false;
    // The bispan by its domain's start (both directions in increasing
    // order).
    auto find = [](int n, double x, auto start) {
        int lo = 0, hi = n - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const double y = start(mid);
            if (y == x)
                return mid;
            if (y < x)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    };
    const int iu = find(T->nu, *k->u, [&](int i) { return T->at(i, 0)[0]; });
    const int iv = iu < 0 ? -1 : find(T->nv, *k->v, [&](int j) { return T->at(iu, j)[2]; });
    if (iu < 0 || iv < 0)
        return false;
    const double *d = T->at(iu, iv);
    if (d[1] != *k->unext->u || d[3] != *k->vnext->v || !(d[1] > d[0]) || !(d[3] > d[2]))
        return false;
    const double s = (u - d[0]) / (d[1] - d[0]), r = (v - d[2]) / (d[3] - d[2]);
    if (!(s >= -1e-9 && s <= 1.0 + 1e-9 && r >= -1e-9 && r <= 1.0 + 1e-9))
        return false;
    double H[4] = {0, 0, 0, 0}, Hs[4] = {0, 0, 0, 0}, Hr[4] = {0, 0, 0, 0};
    if (T->mu == 2 && T->mv == 1)
        cspec_patch_sums<2, 1>(d + 4, 2, 1, s, r, H, Hs, Hr);
    else if (T->mu == 2 && T->mv == 2)
        cspec_patch_sums<2, 2>(d + 4, 2, 2, s, r, H, Hs, Hr);
    else
        cspec_patch_sums<0, 0>(d + 4, T->mu, T->mv, s, r, H, Hs, Hr);
    if (!(std::fabs(H[3]) > 0.0))
        return false;
    const double su = 1.0 / (d[1] - d[0]), sv = 1.0 / (d[3] - d[2]);
    for (int c = 0; c < 3; ++c) {
        S[c] = H[c] / H[3];
        Su[c] = (Hs[c] - S[c] * Hs[3]) / H[3] * su;
        Sv[c] = (Hr[c] - S[c] * Hr[3]) / H[3] * sv;
    }
    return true;
}

/* What the spans of one curve ask of the surface again and again, looked
 * up once: its type, its closed-form record and box, and for a cylinder
 * or sphere the quadric of the cheap look and its bispans' patches. */
struct CspecSrf {
    NUX_SURFACE *srf = nullptr;
    int type = 0;
    const void *pro = nullptr;
    nux_mmbox *box = nullptr;
    CspecQuadric quad;
    bool has_quad = false;
    CspecPatchTab *patches = nullptr;
};

void cspec_srf_init(NUX_SURFACE *srf, CspecSrf &S)
{
    S.srf = srf;
    S.type = nux_get_srf_type(srf);
    int st = 0;
    S.pro = S.type ? nux_get_srf_pro(srf, &st) : nullptr;
    S.box = nux_box(srf);
    S.has_quad = false;
    if (S.pro && S.type == 2) {
        const auto *c = static_cast<const NUX_PRO_CYL *>(S.pro);
        S.quad.c = c->cen0;
        S.quad.axis = c->axis;
        S.quad.r = c->radius;
        S.has_quad = true;
    } else if (S.pro && S.type == 4) {
        const auto *c = static_cast<const NUX_PRO_SPH *>(S.pro);
        S.quad.c = c->centre;
        S.quad.axis = nullptr;
        S.quad.r = c->radius;
        S.has_quad = true;
    }
    S.quad.box = S.has_quad && srf->dim == 3 ? S.box : nullptr;
    S.patches = S.has_quad ? cspec_patches(srf) : nullptr;
}

/* nux_d_pt_srf_spec with the record looked up once (the same sums). */
double cspec_sdist(const CspecSrf &S, const double *P, int *st)
{
    *st = 0;
    if (S.pro && S.type == 2) {
        const auto *c = static_cast<const NUX_PRO_CYL *>(S.pro);
        const double d = nux_dist_pt_to_ray(P, c->cen0, c->axis, 3) - c->radius;
        return c->orient == -1 ? -d : d;
    }
    if (S.pro && S.type == 4) {
        const auto *c = static_cast<const NUX_PRO_SPH *>(S.pro);
        const double V[3] = {P[0] - c->centre[0], P[1] - c->centre[1], P[2] - c->centre[2]};
        const double d = std::sqrt(cspec_dot(V, V)) - c->radius;
        return c->orient == -1 ? -d : d;
    }
    return nux_d_pt_srf_spec(P, S.srf, st);
}

/* The candidates of one list that lie within eps become records; with a
 * quadric, points plainly off its whole shape skip the on-surface test. */
/* The span's points at its candidates, kept for the side samples, which
 * mostly fall on candidates. */
struct CspecPts {
    static const int kMax = 32;
    int n = 0;
    double t[kMax], P[kMax][3];
    void add(double x, const double *Q)
    {
        if (n == kMax)
            return;
        t[n] = x;
        std::memcpy(P[n], Q, sizeof P[n]);
        ++n;
    }
    const double *find(double x) const
    {
        for (int i = 0; i < n; ++i)
            if (t[i] == x)
                return P[i];
        return nullptr;
    }
};

void cspec_list(NUX_SPLINE *B, NUX_XCS_HEADER *h, int n, const double *l, int *status,
                const CspecQuadric *quad = nullptr, const CspecSrf *S = nullptr, CspecPts *pts = nullptr)
{
    auto *srf = static_cast<NUX_SURFACE *>(h->srf);
    const double reach = cspec_reach_of(h->eps);
    for (int i = 0; i < n; ++i) {
        double P[3], u = 0.0, v = 0.0, d = 0.0;
        int err = 0;
        if (!cspec_eval(B, l[i], P, nullptr)) {
            *status = 2;
            continue;
        }
        if (pts)
            pts->add(l[i], P);
        if (quad && cspec_quadric_far(*quad, P, reach))
            continue;
        if (nux_pnt_on_srf_eps(srf, P, &u, &v, h->eps, &d, &err))
            cspec_add(h, B, l[i], u, v, status, 2, S);
        else if (err)
            *status = 2;
    }
}

/* Signed distance of the span's point at q; false when it cannot be
 * measured. */
bool cspec_side_dist(NUX_SPLINE *B, const CspecSrf &S, double q, double *d, const CspecPts *pts)
{
    double P[3];
    if (const double *Q = pts ? pts->find(q) : nullptr)
        std::memcpy(P, Q, sizeof P);
    else if (!cspec_eval(B, q, P, nullptr))
        return false;
    int st = 0;
    *d = cspec_sdist(S, P, &st);
    return st == 0;
}

bool cspec_unit_normal(NUX_SURFACE *srf, const double *uv, double *N)
{
    double S[3];
    return nux_eval_srf_0_n(uv[0], uv[1], srf, S, N) >= 0;
}

/* The mark of one side of r from its sample distance d (the sample at q,
 * the span end te, the outer record o when it lies at te). */
int cspec_mark(double d, double eps, double q, double te, const NUX_CSXD_EPS *r, const NUX_CSXD_EPS *o,
               NUX_SPLINE *B, NUX_SURFACE *srf, bool before)
{
    const double k = NUX_tol_knot, e = NUX_tol_machsqrt;
    if (d < -eps)
        return -1;
    if (d > eps)
        return 1;
    if (std::fabs(q - te) >= k)
        return 0;
    if (o && o != r && std::fabs(o->t - te) < k) {
        if (o->dist <= eps)
            return 0;
        double N[3];
        if (!cspec_unit_normal(srf, o->uv, N))
            return 0;
        double V[3];
        for (int j = 0; j < 3; ++j)
            V[j] = before ? r->C[j] - o->C[j] : o->C[j] - r->C[j];
        const double s = cspec_dot(N, V);
        if (s > 0)
            return before ? -1 : 1;
        if (s < 0)
            return before ? 1 : -1;
        return 0;
    }
    double N[3], P[3];
    if (!cspec_unit_normal(srf, r->uv, N) || !cspec_eval(B, te, P, nullptr))
        return 0;
    double V[3];
    for (int j = 0; j < 3; ++j)
        V[j] = before ? r->C[j] - P[j] : P[j] - r->C[j];
    const double s = cspec_dot(N, V);
    if (before)
        return s < -e ? 1 : (s > e ? -1 : 0);
    return s < -e ? -1 : (s > e ? 1 : 0);
}

/* Whether the span comes within reach of the whole shape. The knot lines
 * lie on the shape, so a span that stays farther misses them all. For a
 * plane, cylinder or sphere the implicit value grows with the distance:
 * without crossings the span comes nearest at a stationary point of it or
 * at an end. Other shapes (and vanishing lists) always answer yes. */
bool cspec_reaches(NUX_SPLINE *B, const CspecSrf &S, double reach, int n1, int n2, const double *l2)
{
    const int type = S.type;
    if (!(type == 1 || type == 21 || type == 2 || type == 4) || n1 != 0 || n2 < 0 || !B->node0 || !B->noden)
        return true;
    auto within = [&](double t) {
        double P[4] = {0, 0, 0, 0};
        int st = 0;
        if (nux_eval_bs_0(t, B, P) < 0)
            return true;
        const double d = cspec_sdist(S, P, &st);
        return st != 0 || std::fabs(d) <= reach;
    };
    if (within(*B->node0->t) || within(*B->noden->t))
        return true;
    for (int i = 0; i < n2; ++i)
        if (within(l2[i]))
            return true;
    return false;
}


/* What bounds a span: the control points of the whole span (their hull
 * holds it) and, for a plane, cylinder or sphere, the band of the implicit
 * value. npiece -1: no hull to bound the span by. */
struct CspecReach {
    // The band's halving goes kDepth deep; the knot-line walk, which
    // stops wherever a piece keeps apart from the lines, goes deeper.
    static const int kMaxCp = 16, kDepth = 8, kWalkDepth = 10;
    NUX_SPLINE *B = nullptr;
    NUX_SURFACE *srf = nullptr;
    const void *pro = nullptr; // the surface's closed-form record
    int type = 0, ncp = 0, npiece = 0;
    double w[kMaxCp];
    double cp[1][kMaxCp][3];
    double reach = 0.0;
    // The band polynomials once made (hd -1: not yet, -2: none).
    int hd = -1;
    double hpm[4 * kMaxCp];
    // Without weights the band is one offset about the implicit value,
    // which is halved alone.
    bool flat = false;
    double fv[2 * kMaxCp], band = 0.0;
};

double cspec_binom(int n, int k)
{
    if (n < NUX_BINOM_ROWS && NUX_binom[n])
        return NUX_binom[n][k];
    double b = 1.0;
    for (int i = 1; i <= k; ++i)
        b = b * (n - k + i) / i;
    return b;
}

/* Splits Bernstein coefficients c (degree d, stride S) at t into lo and
 * hi; in place in hi: entry j of the right part is the last one written
 * at level d - j. */
template <int S, int DD = 0> void cspec_split(const double *c, int dd, double t, double *lo, double *hi)
{
    // A fixed degree (DD > 0) unrolls the levels.
    const int d = DD > 0 ? DD : dd;
    if (d < 0)
        return;
    for (int i = 0; i < (d + 1) * S; ++i)
        hi[i] = c[i];
    for (int k = 0; k < S; ++k)
        lo[k] = hi[k];
    for (int r = 1; r <= d; ++r) {
        for (int i = 0; i < (d - r + 1) * S; ++i)
            hi[i] += t * (hi[i + S] - hi[i]);
        for (int k = 0; k < S; ++k)
            lo[r * S + k] = hi[k];
    }
}

/* Band test by halving: the first (hp) of each coefficient pair positive
 * everywhere or the second (hm) negative everywhere rules a piece out;
 * whether some piece is left at full depth. */
bool cspec_band_any(const double *h, int d, int depth)
{
    bool pos = true, neg = true;
    for (int i = 0; i <= d; ++i) {
        pos = pos && h[2 * i] > 0.0;
        neg = neg && h[2 * i + 1] < 0.0;
    }
    if (pos || neg)
        return false;
    if (depth == CspecReach::kDepth)
        return true;
    double h0[4 * CspecReach::kMaxCp], h1[4 * CspecReach::kMaxCp];
    cspec_split<2>(h, d, 0.5, h0, h1);
    return cspec_band_any(h0, d, depth + 1) || cspec_band_any(h1, d, depth + 1);
}

/* Whether the band rules a polynomial piece out: its value f against
 * [-band, band]. */
template <int D> bool cspec_band_out1(const double *f, int dd, double band)
{
    const int d = D > 0 ? D : dd;
    bool pos = true, neg = true;
    for (int i = 0; i <= d; ++i) {
        pos = pos && f[i] > band;
        neg = neg && f[i] < -band;
    }
    return pos || neg;
}

/* Halves f at the middle by averages into f0 and f1 (in place in f1). */
template <int D> void cspec_halve1(const double *f, int dd, double *f0, double *f1)
{
    const int d = D > 0 ? D : dd;
    for (int i = 0; i <= d; ++i)
        f1[i] = f[i];
    f0[0] = f1[0];
    for (int r = 1; r <= d; ++r) {
        for (int i = 0; i <= d - r; ++i)
            f1[i] = 0.5 * (f1[i] + f1[i + 1]);
        f0[r] = f1[0];
    }
}

/* cspec_band_any for a polynomial span: the value f against the band
 * [-band, band]. Halving by averages gives the same pieces but for
 * roundings at the band's edge, beyond the reach of any record. */
template <int D> bool cspec_band_any1(const double *f, int dd, double band, int depth)
{
    // A fixed degree (D > 0) unrolls the loops of the common cubic spans.
    if (cspec_band_out1<D>(f, dd, band))
        return false;
    if (depth == CspecReach::kDepth)
        return true;
    double f0[2 * CspecReach::kMaxCp], f1[2 * CspecReach::kMaxCp];
    cspec_halve1<D>(f, dd, f0, f1);
    return cspec_band_any1<D>(f0, dd, band, depth + 1) || cspec_band_any1<D>(f1, dd, band, depth + 1);
}

/* Farthest a record of the span can lie from the surface, with room for
 * the curve/curve step's own slack. */
double cspec_reach_of(double eps)
{
    return 2.0 * eps + NUX_tol_dist10;
}

/* R over span B against srf of the given type, reach the distance beyond
 * which nothing can be found. */
void cspec_reach_init(NUX_SPLINE *B, NUX_SURFACE *srf, int type, const void *pro, double reach, CspecReach &R)
{
    R.B = B;
    R.srf = srf;
    R.type = type;
    R.pro = pro;
    R.reach = reach;
    R.npiece = -1;
    R.hd = -1;
    const int m = B->m;
    R.ncp = m + 1;
    if (m < 0 || m + 1 > CspecReach::kMaxCp - 1 || !B->node0)
        return;
    const NUX_CNODE *nd = B->node0;
    for (int i = 0; i <= m; ++i) {
        if (i > 0 && nd->next)
            nd = nd->next;
        R.w[i] = 1.0;
        nux_cnode_real_in(B, nd, R.cp[0][i], &R.w[i]);
        if (!(R.w[i] > 0.0))
            return;
    }
    R.npiece = 1;
}

/* The product coefficients of two Bernstein forms of degree m, C(m, i)
 * C(m, j) / C(2m, i + j), alike for every span: made once. */
struct CspecBandCoef {
    double c[CspecReach::kMaxCp][CspecReach::kMaxCp][CspecReach::kMaxCp];
    CspecBandCoef()
    {
        for (int m = 0; m < CspecReach::kMaxCp; ++m)
            for (int i = 0; i < CspecReach::kMaxCp; ++i)
                for (int j = 0; j < CspecReach::kMaxCp; ++j)
                    c[m][i][j] = i <= m && j <= m
                                     ? cspec_binom(m, i) * cspec_binom(m, j) / cspec_binom(2 * m, i + j)
                                     : 0.0;
    }
};

const CspecBandCoef &cspec_band_coef()
{
    static const CspecBandCoef t;
    return t;
}

/* The band sums of a cylinder's or sphere's value |X|^2 - r^2 from the
 * control points' parts X off the axis or the centre, at degree M (0: mm
 * at run time) so that cubic spans unroll: coefficient pairs (value above
 * the band, value below it) into hpm, the value alone into fv. */
template <int M>
void cspec_band_quadric(const double (*X)[3], const double *w, int mm, bool flat, double rad, double band,
                        double *hpm, double *fv)
{
    const int m = M > 0 ? M : mm, d = 2 * m;
    const auto &bc = cspec_band_coef().c[m];
    // Each pair's product once (the dot product is symmetric).
    double G[CspecReach::kMaxCp][CspecReach::kMaxCp];
    for (int i = 0; i <= m; ++i)
        for (int j = i; j <= m; ++j)
            G[i][j] = G[j][i] = cspec_dot(X[i], X[j]) - rad * rad;
    for (int k = 0; k <= d; ++k) {
        double f = 0.0, w2 = 0.0;
        // Unit weights leave the products c w_i w_j at c.
        if (flat)
            for (int i = k > m ? k - m : 0; i <= m && i <= k; ++i) {
                const double c = bc[i][k - i];
                f += c * G[i][k - i];
                w2 += c;
            }
        else
            for (int i = k > m ? k - m : 0; i <= m && i <= k; ++i) {
                const int j = k - i;
                const double c = bc[i][j];
                f += c * w[i] * w[j] * G[i][j];
                w2 += c * w[i] * w[j];
            }
        hpm[2 * k] = f - band * w2;
        hpm[2 * k + 1] = f + band * w2;
        fv[k] = f;
    }
}

/* The band polynomials of the whole span as coefficient pairs (value
 * above the band, value below it) in hpm, their degree in d; false for
 * shapes without one. */
bool cspec_band_poly_make(CspecReach &R, double *hpm, int &d)
{
    const int type = R.type, m = R.ncp - 1;
    const void *pro = (type == 1 || type == 21 || type == 2 || type == 4) ? R.pro : nullptr;
    if (!pro)
        return false;
    const double reach = R.reach;
    const double *w = R.w;
    R.flat = true;
    for (int i = 0; i <= m; ++i)
        R.flat = R.flat && w[i] == 1.0;
    const double(*P)[3] = R.cp[0];
    // Implicit value in Bernstein form, homogeneous in the weights: the
    // signed distance for a plane (degree m), |X|^2 - r^2 for a sphere and
    // the cylinder's radial part (degree 2m).
    d = m;
    if (type == 1 || type == 21) {
        const auto *p = static_cast<const NUX_PRO_PLN *>(pro);
        for (int i = 0; i <= m; ++i) {
            double D[3] = {P[i][0] - p->origin[0], P[i][1] - p->origin[1], P[i][2] - p->origin[2]};
            const double g = cspec_dot(D, p->normal);
            hpm[2 * i] = w[i] * (g - reach);
            hpm[2 * i + 1] = w[i] * (g + reach);
            R.fv[i] = g;
        }
        R.band = reach;
        return true;
    }
    double X[CspecReach::kMaxCp][3], rad = 0.0;
    if (type == 4) {
        const auto *s = static_cast<const NUX_PRO_SPH *>(pro);
        for (int i = 0; i <= m; ++i)
            for (int k = 0; k < 3; ++k)
                X[i][k] = P[i][k] - s->centre[k];
        rad = s->radius;
    } else {
        const auto *c = static_cast<const NUX_PRO_CYL *>(pro);
        for (int i = 0; i <= m; ++i) {
            double D[3] = {P[i][0] - c->cen0[0], P[i][1] - c->cen0[1], P[i][2] - c->cen0[2]};
            const double a = cspec_dot(D, c->axis);
            for (int k = 0; k < 3; ++k)
                X[i][k] = D[k] - a * c->axis[k];
        }
        rad = c->radius;
    }
    // Within reach, |X| lies in [r - reach, r + reach], so |X|^2 - r^2
    // stays within 2 r reach + reach^2 of zero.
    const double band = 2.0 * rad * reach + reach * reach;
    d = 2 * m;
    if (m == 3)
        cspec_band_quadric<3>(X, w, m, R.flat, rad, band, hpm, R.fv);
    else
        cspec_band_quadric<0>(X, w, m, R.flat, rad, band, hpm, R.fv);
    R.band = band;
    return true;
}

/* cspec_band_poly_make, kept in R for the span's later questions. */
bool cspec_band_poly(CspecReach &R, const double *&hpm, int &d)
{
    if (R.hd == -1) {
        int dd = 0;
        R.hd = cspec_band_poly_make(R, R.hpm, dd) ? dd : -2;
    }
    hpm = R.hpm;
    d = R.hd;
    return R.hd >= 0;
}

/* Whether the band rules out the whole span: no piece left at full
 * depth. */
bool cspec_reach_none(CspecReach &R)
{
    const double *hpm = nullptr;
    int d = 0;
    if (R.npiece != 1 || !cspec_band_poly(R, hpm, d))
        return false;
    // The halving keeps the end coefficients, which are the end values: an
    // end within the band, or ends on both sides of it, leaves a piece at
    // every depth.
    const double hp0 = hpm[0], hm0 = hpm[1], hp1 = hpm[2 * d], hm1 = hpm[2 * d + 1];
    if (!(hp0 > 0.0) && !(hm0 < 0.0))
        return false;
    if (!(hp1 > 0.0) && !(hm1 < 0.0))
        return false;
    if ((hp0 > 0.0 && hm1 < 0.0) || (hm0 < 0.0 && hp1 > 0.0))
        return false;
    if (R.flat && d == 6)
        return !cspec_band_any1<6>(R.fv, d, R.band, 0);
    if (R.flat)
        return !cspec_band_any1<0>(R.fv, d, R.band, 0);
    return !cspec_band_any(hpm, d, 0);
}

/* The planes an iso-curve lies in (one, or two through a line), with
 * the spread of its control points off each; none when its control
 * points cannot bound it. */
struct CspecIsoPlanes {
    double x = 0.0;
    int nn = 0;
    double P0[3] = {0, 0, 0}, N[2][3] = {{0, 0, 0}, {0, 0, 0}}, dev[2] = {0, 0};
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}; // box of the control points
};

void cspec_iso_planes(const NUX_SPLINE *iso, double x, CspecIsoPlanes &pl)
{
    pl.x = x;
    pl.nn = 0;
    const int ncp = iso->m + iso->n;
    const int kMaxIso = 64;
    if (ncp < 2 || ncp > kMaxIso || !iso->node0)
        return;
    double Q[kMaxIso][3];
    const NUX_CNODE *nd = iso->node0;
    for (int i = 0; i < ncp; ++i, nd = nd->next) {
        double w = 1.0;
        if (!nd)
            return;
        nux_cnode_real_in(iso, nd, Q[i], &w);
        if (!(w > 0.0))
            return;
    }
    // Farthest control point from the first one, then the normal of the
    // widest triangle.
    const double *P0 = Q[0];
    double best = 0.0, scale = cspec_len(P0), far[3] = {0, 0, 0};
    double D[kMaxIso][3];
    for (int i = 1; i < ncp; ++i) {
        for (int k = 0; k < 3; ++k)
            D[i][k] = Q[i][k] - P0[k];
        const double l = cspec_len(D[i]);
        scale = std::fmax(scale, cspec_len(Q[i]));
        if (l > best) {
            best = l;
            std::memcpy(far, D[i], sizeof far);
        }
    }
    if (!(best > NUX_tol_mach10 * (1.0 + scale)))
        return;
    double area = 0.0;
    for (int i = 1; i < ncp; ++i) {
        double X[3];
        nux_V_AxB(far, D[i], X);
        const double l = cspec_len(X);
        if (l > area) {
            area = l;
            for (int k = 0; k < 3; ++k)
                pl.N[0][k] = X[k] / l;
        }
    }
    int nn = 1;
    if (!(area > 1e-9 * best * best)) {
        // A line: two planes through it.
        double U[3];
        if (!nux_V_basis_3d(far, U, pl.N[0], pl.N[1]))
            return;
        nn = 2;
    }
    for (int j = 0; j < nn; ++j) {
        // The curve keeps within its control points' spread off the plane.
        double dev = 0.0;
        for (int i = 1; i < ncp; ++i)
            dev = std::fmax(dev, std::fabs(cspec_dot(D[i], pl.N[j])));
        pl.dev[j] = dev + NUX_tol_mach10 * (1.0 + scale);
    }
    std::memcpy(pl.P0, P0, sizeof pl.P0);
    for (int k = 0; k < 3; ++k) {
        pl.lo[k] = pl.hi[k] = P0[k];
        for (int i = 1; i < ncp; ++i) {
            pl.lo[k] = std::fmin(pl.lo[k], Q[i][k]);
            pl.hi[k] = std::fmax(pl.hi[k], Q[i][k]);
        }
        const double pad = NUX_tol_mach10 * (1.0 + scale);
        pl.lo[k] -= pad;
        pl.hi[k] += pad;
    }
    pl.nn = nn;
}

/* Whether the control points cp keep apart from an iso-curve in those
 * planes by more than reach: beyond its box (an arc of a full circle's
 * plane keeps to its own side of the axis) or on one side of one of its
 * planes. */
/* Control points with their box. */
struct CspecHull {
    const double (*cp)[3] = nullptr;
    int ncp = 0;
    double lo[3], hi[3];
    CspecHull(const double (*p)[3], int n) : cp(p), ncp(n)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = hi[k] = n > 0 ? p[0][k] : 0.0;
            for (int i = 1; i < n; ++i) {
                lo[k] = p[i][k] < lo[k] ? p[i][k] : lo[k];
                hi[k] = p[i][k] > hi[k] ? p[i][k] : hi[k];
            }
        }
    }
};

bool cspec_piece_apart(const CspecIsoPlanes &pl, const CspecHull &H, double reach)
{
    // All control points beyond one side of the box: their extreme is.
    for (int k = 0; k < 3; ++k)
        if (H.lo[k] > pl.hi[k] + reach || H.hi[k] < pl.lo[k] - reach)
            return true;
    const double (*cp)[3] = H.cp;
    const int ncp = H.ncp;
    for (int j = 0; j < pl.nn; ++j) {
        const double off = reach + pl.dev[j];
        bool above = true, below = true;
        for (int i = 0; i < ncp; ++i) {
            const double E[3] = {cp[i][0] - pl.P0[0], cp[i][1] - pl.P0[1], cp[i][2] - pl.P0[2]};
            const double g = cspec_dot(E, pl.N[j]);
            above = above && g > off;
            below = below && g < -off;
        }
        if (above || below)
            return true;
    }
    return false;
}

/* The band's halving of a span where each piece carries its own control
 * points (homogeneous) and the knot lines not yet ruled out for it. */
struct CspecLineWalk {
    const CspecReach *R = nullptr;
    const CspecIsoPlanes *const *pl = nullptr;
    int n = 0, d = 0;
    uint64_t reached = 0;
};

/* The lines of mask a piece keeps apart from (its control points cp)
 * dropped. */
uint64_t cspec_lines_left(const CspecLineWalk &W, const double (*cp)[3], int ncp, uint64_t mask)
{
    const CspecHull H(cp, ncp);
    for (int j = 0; j < W.n; ++j)
        if (((mask >> j) & 1) && cspec_piece_apart(*W.pl[j], H, W.R->reach))
            mask &= ~(uint64_t(1) << j);
    return mask;
}

/* One piece of a rational span: its band pairs f and homogeneous control
 * points pw. */
void cspec_lines_rec(CspecLineWalk &W, const double *f, const double *pw, int depth, uint64_t mask)
{
    const CspecReach &R = *W.R;
    mask &= ~W.reached;
    if (!mask)
        return;
    const int d = W.d, m = R.ncp - 1;
    bool pos = true, neg = true;
    for (int i = 0; i <= d; ++i) {
        pos = pos && f[2 * i] > 0.0;
        neg = neg && f[2 * i + 1] < 0.0;
    }
    if (pos || neg)
        return;
    if (depth > 0) {
        // The whole span was measured against the lines by the caller.
        double cp[CspecReach::kMaxCp][3];
        for (int i = 0; i <= m; ++i)
            for (int k = 0; k < 3; ++k)
                cp[i][k] = pw[4 * i + k] / pw[4 * i + 3];
        if (!(mask = cspec_lines_left(W, cp, m + 1, mask)))
            return;
    }
    if (depth == CspecReach::kWalkDepth) {
        W.reached |= mask;
        return;
    }
    double f0[4 * CspecReach::kMaxCp], f1[4 * CspecReach::kMaxCp];
    double p0[4 * CspecReach::kMaxCp], p1[4 * CspecReach::kMaxCp];
    cspec_split<2>(f, d, 0.5, f0, f1);
    cspec_split<4>(pw, m, 0.5, p0, p1);
    cspec_lines_rec(W, f0, p0, depth + 1, mask);
    cspec_lines_rec(W, f1, p1, depth + 1, mask);
}

/* One piece of a polynomial span: its value f against the constant band
 * and its control points cp, at fixed degrees (D of the value, M of the
 * span; 0: at run time) so that cubic spans unroll. */
template <int D, int M>
void cspec_lines_rec1(CspecLineWalk &W, const double *f, const double (*cp)[3], int depth, uint64_t mask)
{
    const CspecReach &R = *W.R;
    mask &= ~W.reached;
    if (!mask)
        return;
    const int d = D > 0 ? D : W.d, m = M > 0 ? M : R.ncp - 1;
    if (cspec_band_out1<D>(f, d, R.band))
        return;
    // The whole span was measured against the lines by the caller.
    if (depth > 0 && !(mask = cspec_lines_left(W, cp, m + 1, mask)))
        return;
    if (depth == CspecReach::kWalkDepth) {
        W.reached |= mask;
        return;
    }
    double f0[2 * CspecReach::kMaxCp], f1[2 * CspecReach::kMaxCp];
    double p0[CspecReach::kMaxCp][3], p1[CspecReach::kMaxCp][3];
    cspec_halve1<D>(f, d, f0, f1);
    cspec_split<3, M>(cp[0], m, 0.5, p0[0], p1[0]);
    cspec_lines_rec1<D, M>(W, f0, p0, depth + 1, mask);
    cspec_lines_rec1<D, M>(W, f1, p1, depth + 1, mask);
}

/* The knot lines pl[j] (bit j of mask, n of them, at most 64) that some
 * piece of the span left by the band at full depth can come within reach
 * of. A piece apart from a line keeps all its sub-pieces apart, so the
 * line goes for them; a piece out of the band, or with no line left, ends
 * there. Without a band every line of mask stays. */
uint64_t cspec_lines_reached(CspecReach &R, const CspecIsoPlanes *const *pl, int n, uint64_t mask)
{
    const double *hpm = nullptr;
    int d = 0;
    if (R.npiece != 1 || !cspec_band_poly(R, hpm, d))
        return mask;
    const int m = R.ncp - 1;
    CspecLineWalk W;
    W.R = &R;
    W.pl = pl;
    W.n = n;
    W.d = d;
    if (R.flat && d == 6 && m == 3) {
        cspec_lines_rec1<6, 3>(W, R.fv, R.cp[0], 0, mask);
    } else if (R.flat) {
        cspec_lines_rec1<0, 0>(W, R.fv, R.cp[0], 0, mask);
    } else {
        double pw[4 * CspecReach::kMaxCp];
        for (int i = 0; i <= m; ++i) {
            for (int k = 0; k < 3; ++k)
                pw[4 * i + k] = R.w[i] * R.cp[0][i][k];
            pw[4 * i + 3] = R.w[i];
        }
        cspec_lines_rec(W, hpm, pw, 0, mask);
    }
    return W.reached;
}

/* Whether an iso-curve in those planes can come within reach of the
 * span: the whole span first, then the pieces the band leaves. */
bool cspec_iso_reachable(const CspecIsoPlanes &pl, CspecReach &R)
{
    if (R.npiece < 0 || pl.nn == 0)
        return true;
    if (cspec_piece_apart(pl, CspecHull(R.cp[0], R.ncp), R.reach))
        return false;
    const CspecIsoPlanes *one = &pl;
    return cspec_lines_reached(R, &one, 1, 1) != 0;
}

/* The surface's knot lines of one direction in order (its collapsed
 * edges left out): f(x, at) for each, at counting them. */
template <class F> void cspec_knot_lines(NUX_SURFACE *srf, int dir, F f)
{
    const int pole = dir == 0 ? srf->poleu : srf->polev;
    const bool skip_first = pole == 1 || pole == 3, skip_last = pole == 2 || pole == 3;
    const double first = dir == 0 ? *srf->node0->u : *srf->node0->v;
    const double last = dir == 0 ? *srf->noden->u : *srf->noden->v;
    double prev = -HUGE_VAL;
    size_t seen = 0;
    for (NUX_SNODE *n = srf->node0; n; n = dir == 0 ? n->unext : n->vnext) {
        const double x = dir == 0 ? *n->u : *n->v;
        if (x <= prev)
            continue;
        prev = x;
        if (x > last)
            break;
        if ((x == first && skip_first) || (x == last && skip_last)) {
            if (x == last)
                break;
            continue;
        }
        f(x, seen++);
        if (x == last)
            break;
    }
}

/* Planes of the knot lines in the order the knot-line step visits them. */
struct CspecIsoCache {
    std::vector<CspecIsoPlanes> lines[2];
    bool loaded = false;
    // Every knot line has its planes, in the order and at the parameters
    // the step visits.
    bool exact = false;
};

/* The planes depend on the surface alone: they are kept on its derived
 * data (dropped with it on every change) as the line counts of both
 * directions followed by the planes. */
struct CspecIsoTable {
    int n[2];
    double align; // the planes follow at a double's alignment
    CspecIsoPlanes *pl() { return reinterpret_cast<CspecIsoPlanes *>(this + 1); }
};

void cspec_iso_load(NUX_SURFACE *srf, CspecIsoCache &cache)
{
    cache.loaded = true;
    auto *tab = static_cast<CspecIsoTable *>(nux_sub_str_get(&srf->sub_str, NUX_SUB_STR_KNOT_PLANES));
    if (!tab) {
        std::vector<CspecIsoPlanes> got[2];
        NUX_SPLINE *iso = nullptr;
        for (int dir = 0; dir < 2; ++dir) {
            cspec_knot_lines(srf, dir, [&](double x, size_t) {
                CspecIsoPlanes pl;
                pl.x = x;
                NUX_SPLINE *c = dir == 0 ? nux_bs_srf_u(x, srf, iso) : nux_bs_srf_v(x, srf, iso);
                if (c) {
                    iso = c;
                    cspec_iso_planes(iso, x, pl);
                }
                // Without the curve nn stays 0: the step tries it again.
                got[dir].push_back(pl);
            });
            if (iso)
                nux_db_bs(&iso);
        }
        const size_t count = got[0].size() + got[1].size();
        const size_t bytes = sizeof(CspecIsoTable) + sizeof(CspecIsoPlanes) * count;
        if (bytes > 1u << 30)
            return;
        tab = static_cast<CspecIsoTable *>(nux_al_mem(static_cast<int>(bytes)));
        if (!tab)
            return;
        tab->n[0] = static_cast<int>(got[0].size());
        tab->n[1] = static_cast<int>(got[1].size());
        std::copy(got[0].begin(), got[0].end(), tab->pl());
        std::copy(got[1].begin(), got[1].end(), tab->pl() + got[0].size());
        nux_sub_str_add(&srf->sub_str, tab, NUX_SUB_STR_KNOT_PLANES, static_cast<int>(bytes), 2);
    }
    const CspecIsoPlanes *pl = tab->pl();
    cache.lines[0].assign(pl, pl + tab->n[0]);
    cache.lines[1].assign(pl + tab->n[0], pl + tab->n[0] + tab->n[1]);
    bool exact = true;
    for (int dir = 0; dir < 2; ++dir) {
        size_t seen = 0;
        const std::vector<CspecIsoPlanes> &known = cache.lines[dir];
        cspec_knot_lines(srf, dir, [&](double x, size_t at) {
            exact = exact && at < known.size() && known[at].x == x && known[at].nn > 0;
            seen = at + 1;
        });
        exact = exact && seen == known.size();
    }
    cache.exact = exact;
}

/* The knot-line step; iso-lines that no piece of R can reach are not
 * intersected (they lie on the surface, beyond the pieces' reach). */
void cspec_knt(NUX_SPLINE *B, NUX_XCS_HEADER *h, CspecReach &R, CspecIsoCache &cache, int *status,
               const CspecSrf *S = nullptr)
{
    auto *srf = static_cast<NUX_SURFACE *>(h->srf);
    if (!cache.loaded)
        cspec_iso_load(srf, cache);
    int flag = 0;
    NUX_SPLINE *iso = nullptr;
    // The kept lines (u lines first, up to 64) go through the band's
    // pieces together, once the whole span leaves one of them in question.
    size_t walk_n[2] = {0, 0};
    uint64_t near = 0, reached = 0;
    bool measured = false, walked = false;
    const CspecIsoPlanes *ptr[64];
    int nptr = 0;
    const CspecHull whole(R.cp[0], R.npiece < 0 ? 0 : R.ncp);
    auto kept_reachable = [&](int dir, size_t at) {
        const CspecIsoPlanes &pl = cache.lines[dir][at];
        if (R.npiece < 0 || pl.nn == 0)
            return true;
        if (!measured && cache.lines[0].size() + cache.lines[1].size() <= 64) {
            // Every kept line against the whole span, once.
            measured = true;
            walk_n[0] = cache.lines[0].size();
            walk_n[1] = cache.lines[1].size();
            for (int e = 0; e < 2; ++e)
                for (const CspecIsoPlanes &q : cache.lines[e]) {
                    if (q.nn > 0 && !cspec_piece_apart(q, whole, R.reach))
                        near |= uint64_t(1) << nptr;
                    ptr[nptr++] = &q;
                }
        }
        if (!measured || at >= walk_n[dir] || cache.lines[0].size() != walk_n[0] ||
            cache.lines[1].size() != walk_n[1])
            return cspec_iso_reachable(pl, R);
        const size_t bit = dir == 0 ? at : walk_n[0] + at;
        if (!((near >> bit) & 1))
            return false;
        if (!walked) {
            walked = true;
            reached = cspec_lines_reached(R, ptr, nptr, near);
        }
        return ((reached >> bit) & 1) != 0;
    };
    if (cache.exact) {
        // Nothing to extract when no line can be reached.
        bool any = false;
        for (int dir = 0; dir < 2 && !any; ++dir)
            for (size_t at = 0; at < cache.lines[dir].size() && !any; ++at)
                any = kept_reachable(dir, at);
        if (!any) {
            if (status)
                *status = 0;
            return;
        }
    }
    for (int dir = 0; dir < 2; ++dir) {
        cspec_knot_lines(srf, dir, [&](double x, size_t at) {
            std::vector<CspecIsoPlanes> &known = cache.lines[dir];
            if (at < known.size() && known[at].x == x && !kept_reachable(dir, at))
                return;
            NUX_SPLINE *got = dir == 0 ? nux_bs_srf_u(x, srf, iso) : nux_bs_srf_v(x, srf, iso);
            if (!got) {
                flag = 1;
                return;
            }
            iso = got;
            if (at >= known.size() || known[at].x != x) {
                CspecIsoPlanes pl;
                cspec_iso_planes(iso, x, pl);
                if (at < known.size())
                    known[at] = pl;
                else if (at == known.size())
                    known.push_back(pl);
                if (!cspec_iso_reachable(pl, R))
                    return;
            }
            iso->ctype = iso->m == 1 ? 1 : 3;
            iso->node = iso->node0;
            NUX_CNODE *keep = B->node;
            B->node = B->node0;
            {
                NuxOneSplineCurve ca(iso), cb(B);
                NUX_XCC_HEADER cc{};
                cc.id = NUX_XCC_HEADER_ID;
                cc.eps = h->eps;
                cc.crvA = &ca.c;
                cc.crvB = &cb.c;
                int st = 0;
                nux_x_bs_bs_spec_eps(&cc, &st);
                if (st)
                    flag = flag ? flag : 1;
                if (NUX_CCXD_EPS *r = cc.ccxd0)
                    do {
                        int bs = 0;
                        if (dir == 0)
                            cspec_add(h, B, r->t, x, r->s, &bs, 2, S);
                        else
                            cspec_add(h, B, r->t, r->s, x, &bs, 2, S);
                        if (bs)
                            flag = 2;
                        r = r->next;
                    } while (r != cc.ccxd0);
                nux_db_ccxdl_eps(&cc.ccxd0);
            }
            B->node = keep;
        });
        // Iso-curves of the other direction have other knots.
        if (iso)
            nux_db_bs(&iso);
    }
    if (status)
        *status = flag;
}

NUX_CSXD_EPS *cspec_bld(double t, double u, double v, NUX_SPLINE *B, NUX_SURFACE *srf, const CspecSrf *known,
                        int *status)
{
    if (status)
        *status = 0;
    if (!B || !srf || !B->node0 || !B->noden || !srf->node0 || !srf->noden)
        return nullptr;
    const double k = NUX_tol_knot, m = NUX_tol_mach10, e = NUX_tol_machsqrt;
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    if (std::fabs(u - u0) < k)
        u = u0;
    else if (std::fabs(u - u1) < k)
        u = u1;
    if (std::fabs(v - v0) < k)
        v = v0;
    else if (std::fabs(v - v1) < k)
        v = v1;
    // The seam of a closed direction is one place: its last parameter is
    // taken as its first, so a crossing there gives one record.
    if (srf->formu != 0 && u == u1)
        u = u0;
    if (srf->formv != 0 && v == v1)
        v = v0;
    if (!nux_find_snode(u, v, srf) || !srf->node || !srf->node->unext || !srf->node->vnext)
        return nullptr;
    const NUX_SNODE *bsp = srf->node;
    const double t0 = *B->node0->t, t1 = *B->noden->t;
    int at_t = 0;
    if (std::fabs(t - t0) < k) {
        t = t0;
        at_t = 1;
    } else if (std::fabs(t - t1) < k) {
        t = t1;
        at_t = 1;
    }
    if (t < t0 || t > t1)
        return nullptr;
    auto *r = static_cast<NUX_CSXD_EPS *>(nux_al_mem(static_cast<int>(sizeof(NUX_CSXD_EPS))));
    if (!r)
        return nullptr;
    std::memset(r, 0, sizeof *r);
    r->next = r->prev = r;
    r->t = t;
    r->uv[0] = u;
    r->uv[1] = v;
    r->at_t_knot = at_t;
    r->at_u_knot = std::fabs(u - *bsp->u) < k || std::fabs(u - *bsp->unext->u) < k;
    r->at_v_knot = std::fabs(v - *bsp->v) < k || std::fabs(v - *bsp->vnext->v) < k;
    double T[3] = {0, 0, 0}, S[4] = {0, 0, 0, 0}, Su[4] = {0, 0, 0, 0}, Sv[4] = {0, 0, 0, 0};
    if (!cspec_eval(B, t, r->C, T) ||
        (!(known && known->patches && cspec_patch_eval(known->patches, srf, u, v, S, Su, Sv)) &&
         nux_eval_srf_1(u, v, srf, S, Su, Sv) < 0)) {
        nux_db_csxd_eps(&r);
        return nullptr;
    }
    std::memcpy(r->S, S, sizeof r->S);
    double D[3], N[3];
    for (int j = 0; j < 3; ++j)
        D[j] = r->C[j] - r->S[j];
    r->dist = cspec_len(D);
    nux_V_AxB(Su, Sv, N);
    double nN = cspec_len(N);
    if (nN < m) {
        double S0[3], Nu[3];
        if (nux_eval_srf_0_n(u, v, srf, S0, Nu) >= 0) {
            std::memcpy(N, Nu, sizeof N);
            nN = 1.0;
        }
    }
    const double lT = cspec_len(T), tn = std::fabs(cspec_dot(T, N));
    r->parallel = nN > m && (tn < e || tn < e * lT * nN);
    const double dT = std::fabs(cspec_dot(D, T));
    r->md_S_to_C = lT > m && (dT < e || dT < e * lT);
    int st = 0;
    const double sd = known ? cspec_sdist(*known, r->C, &st) : nux_d_pt_srf_spec(r->C, srf, &st);
    if (st) {
        if (status)
            *status = 1;
    } else if (std::fabs(r->dist) < std::fabs(sd) + m) {
        r->md_C_to_su = r->md_C_to_sv = 1;
    } else {
        const double lu = cspec_len(Su), lv = cspec_len(Sv);
        const double du = std::fabs(cspec_dot(D, Su)), dv = std::fabs(cspec_dot(D, Sv));
        r->md_C_to_su = lu > m && (du < e || du < e * lu);
        r->md_C_to_sv = lv > m && (dv < e || dv < e * lv);
    }
    r->from = r->to = -2;
    return r;
}

} // namespace

extern "C" {

NUX_CSXD_EPS *nux_bld_csxd_spec(double t, double u, double v, NUX_SPLINE *B, NUX_SURFACE *srf, int *status)
{
    return cspec_bld(t, u, v, B, srf, nullptr, status);
}

} // extern "C"

namespace {

void cspec_iconic(NUX_SPLINE *B, NUX_XCS_HEADER *h, int n1, const double *l1, int n2, const double *l2, int *status,
                  const CspecQuadric *quad, const CspecSrf *S = nullptr, CspecPts *pts = nullptr)
{
    int st = 0;
    if (status)
        *status = 0;
    if (!B || !h || !h->srf)
        return;
    cspec_list(B, h, n1, l1, &st, quad, S, pts);
    cspec_list(B, h, n2, l2, &st, quad, S, pts);
    if (status)
        *status = st;
}

} // namespace

extern "C" {

void nux_Bez_iconic_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int n1, const double *l1, int n2, const double *l2,
                        int *status)
{
    cspec_iconic(B, h, n1, l1, n2, l2, status, nullptr);
}

void nux_x_Bez_pln_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2, int *n2, int *status)
{
    *status = *n1 = *n2 = 0;
    int st = 0;
    auto *p = static_cast<const NUX_PRO_PLN *>(nux_get_srf_pro(static_cast<NUX_SURFACE *>(h->srf), &st));
    if (!p) {
        *status = 1;
        return;
    }
    nux_x_Bez_ipln_eps(B, p->origin, p->normal, l1, n1, l2, n2);
    nux_Bez_iconic_eps(B, h, *n1, l1, *n2, l2, &st);
    if (st)
        *status = 2;
}

void nux_x_Bez_cyl_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2, int *n2, int *status)
{
    *status = *n1 = *n2 = 0;
    int st = 0;
    auto *c = static_cast<const NUX_PRO_CYL *>(nux_get_srf_pro(static_cast<NUX_SURFACE *>(h->srf), &st));
    if (!c) {
        *status = 1;
        return;
    }
    nux_x_Bez_icyl_eps(B, c->cen0, c->axis, c->radius, l1, n1, l2, n2);
    CspecQuadric q;
    q.c = c->cen0;
    q.axis = c->axis;
    q.r = c->radius;
    if (static_cast<NUX_SURFACE *>(h->srf)->dim == 3)
        q.box = nux_box(static_cast<NUX_SURFACE *>(h->srf));
    cspec_iconic(B, h, *n1, l1, *n2, l2, &st, &q);
    if (st)
        *status = 2;
}

void nux_x_Bez_cne_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2, int *n2, int *status)
{
    *status = *n1 = *n2 = 0;
    int st = 0;
    auto *c = static_cast<const NUX_PRO_CNE *>(nux_get_srf_pro(static_cast<NUX_SURFACE *>(h->srf), &st));
    if (!c) {
        *status = 1;
        return;
    }
    const double r1 = c->rad0, r2 = c->rad1, ht = c->height, eps = h->eps;
    if (r2 + eps < r1) {
        nux_x_Bez_icne_eps(B, c->cen0, c->axis, r1, r1 * ht / (r1 - r2), l1, n1, l2, n2);
    } else if (r2 > r1 + eps) {
        const double rev[3] = {-c->axis[0], -c->axis[1], -c->axis[2]};
        nux_x_Bez_icne_eps(B, c->cen1, rev, r2, r2 * ht / (r2 - r1), l1, n1, l2, n2);
    } else {
        nux_x_Bez_icyl_eps(B, c->cen0, c->axis, r1, l1, n1, l2, n2);
    }
    nux_Bez_iconic_eps(B, h, *n1, l1, *n2, l2, &st);
    if (st)
        *status = 2;
}

void nux_x_Bez_sph_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2, int *n2, int *status)
{
    *status = *n1 = *n2 = 0;
    int st = 0;
    auto *s = static_cast<const NUX_PRO_SPH *>(nux_get_srf_pro(static_cast<NUX_SURFACE *>(h->srf), &st));
    if (!s) {
        *status = 1;
        return;
    }
    nux_x_Bez_isph_eps(B, s->centre, s->radius, l1, n1, l2, n2);
    CspecQuadric q;
    q.c = s->centre;
    q.r = s->radius;
    if (static_cast<NUX_SURFACE *>(h->srf)->dim == 3)
        q.box = nux_box(static_cast<NUX_SURFACE *>(h->srf));
    cspec_iconic(B, h, *n1, l1, *n2, l2, &st, &q);
    if (st)
        *status = 2;
}

void nux_x_Bez_tor_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, double *l1, int *n1, double *l2, int *n2, int *status)
{
    *status = *n1 = *n2 = 0;
    int st = 0;
    auto *s = static_cast<const NUX_PRO_TOR *>(nux_get_srf_pro(static_cast<NUX_SURFACE *>(h->srf), &st));
    if (!s) {
        *status = 1;
        return;
    }
    nux_x_Bez_itor_eps(B, s->centre, s->axis, s->major, s->minor, l1, n1, l2, n2);
    // The touches of a torus are nearest points to its core circle.
    for (int i = 0; i < *n2; ++i)
        nux_x_Bez_carc_corr(&l2[i], B, s->centre, s->major, s->axis, 1e-9, 6);
    nux_Bez_iconic_eps(B, h, *n1, l1, *n2, l2, &st);
    if (st)
        *status = 2;
}

void nux_x_Bez_knt_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    auto *srf = h ? static_cast<NUX_SURFACE *>(h->srf) : nullptr;
    if (!B || !srf || !srf->node0 || !srf->noden)
        return;
    CspecSrf S;
    cspec_srf_init(srf, S);
    CspecReach R;
    cspec_reach_init(B, srf, S.type, S.pro, cspec_reach_of(h->eps), R);
    CspecIsoCache cache;
    cspec_knt(B, h, R, cache, status, &S);
}

void nux_Bez_srf_ends_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status)
{
    cspec_ends(B, h, status, nullptr);
}

} // extern "C"

namespace {

void cspec_set_sides(NUX_CSXD_EPS *ring, double eps, NUX_SPLINE *B, const CspecSrf &S, const double *l1, int n1,
                     const double *l2, int n2, int *status, const CspecPts *pts = nullptr)
{
    if (status)
        *status = 0;
    NUX_SURFACE *srf = S.srf;
    if (!ring || !B || !srf || !B->node0 || !B->noden || !srf->node0 || !srf->noden)
        return;
    const double t0 = *B->node0->t, t1 = *B->noden->t, e = NUX_tol_machsqrt, k = NUX_tol_knot;
    const double D[4] = {*srf->node0->u, *srf->node0->v, *srf->noden->u, *srf->noden->v};
    NUX_CSXD_EPS *head = ring, *last = ring->prev, *r = head;
    do {
        bool set_from = false, set_to = false;
        double C[3], Cd[3];
        const bool ev = cspec_eval(B, r->t, C, Cd);
        if (r->parallel && ev) {
            // A closed direction's seam is no domain edge: its record
            // stands for both sides (see nux_bld_csxd_spec), and the curve
            // goes on across it, so the samples decide its sides.
            const bool openu = srf->formu == 0, openv = srf->formv == 0;
            const bool on[4] = {openu && std::fabs(r->uv[0] - D[0]) < k, openv && std::fabs(r->uv[1] - D[1]) < k,
                                openu && std::fabs(r->uv[0] - D[2]) < k, openv && std::fabs(r->uv[1] - D[3]) < k};
            double S[4], Su[4], Sv[4];
            const double lT = cspec_len(Cd);
            if ((on[0] || on[1] || on[2] || on[3]) && lT > 0.0 &&
                nux_eval_srf_1(r->uv[0], r->uv[1], srf, S, Su, Sv) >= 0) {
                const double Tu = cspec_dot(Cd, Su) / lT, Tv = cspec_dot(Cd, Sv) / lT;
                auto ask = [&](bool to, bool cond) {
                    if (!cond)
                        return false;
                    if (to && !set_to) {
                        r->to = 2;
                        set_to = true;
                    } else if (!to && !set_from) {
                        r->from = 2;
                        set_from = true;
                    }
                    return true;
                };
                if (on[0] && !ask(true, Tu < -e))
                    ask(false, Tu > e);
                if (on[2] && !ask(true, Tu > e))
                    ask(false, Tu < -e);
                if (on[1] && !ask(true, Tv < -e))
                    ask(false, Tv > e);
                if (on[3] && !ask(true, Tv > e))
                    ask(false, Tv < -e);
            }
        }
        // A vanishing derivative gives no step in t for a point distance.
        const double lC = ev ? cspec_len(Cd) : 0.0;
        const double dt = lC > NUX_tol_mach10 ? NUX_tol_dist / lC : 0.0;
        const double t = r->t;
        if (!set_from) {
            if (t < t0 + k) {
                r->from = -2;
            } else {
                double q = t0;
                const NUX_CSXD_EPS *sup = nullptr;
                for (const double *l : {l1, l2}) {
                    const int n = l == l1 ? n1 : n2;
                    for (int i = n - 1; i >= 0; --i)
                        if (l[i] < t - dt) {
                            if (l[i] > q)
                                q = l[i];
                            break;
                        }
                }
                for (NUX_CSXD_EPS *o = head; o != r; o = o->next)
                    if (o->t < t - dt && o->t > q - k) {
                        q = o->t;
                        sup = o;
                    }
                double d = 0.0;
                if (!cspec_side_dist(B, S, q, &d, pts)) {
                    if (status)
                        *status = 1;
                    r->from = 0;
                } else {
                    if (sup)
                        d = std::copysign(sup->dist, d);
                    r->from = cspec_mark(d, eps, q, t0, r, head, B, srf, true);
                }
            }
        }
        if (!set_to) {
            if (t > t1 - k) {
                r->to = -2;
            } else {
                double q = t1;
                const NUX_CSXD_EPS *sup = nullptr;
                for (const double *l : {l1, l2}) {
                    const int n = l == l1 ? n1 : n2;
                    for (int i = 0; i < n; ++i)
                        if (l[i] > t + dt) {
                            if (l[i] < q)
                                q = l[i];
                            break;
                        }
                }
                for (NUX_CSXD_EPS *o = last; o != r; o = o->prev)
                    if (o->t > t + dt && o->t < q + k) {
                        q = o->t;
                        sup = o;
                    }
                double d = 0.0;
                if (!cspec_side_dist(B, S, q, &d, pts)) {
                    if (status)
                        *status = 1;
                    r->to = 0;
                } else {
                    if (sup)
                        d = std::copysign(sup->dist, d);
                    r->to = cspec_mark(d, eps, q, t1, r, last, B, srf, false);
                }
            }
        }
        r = r->next;
    } while (r != head);
}

/* The span's ends as candidates. */
void cspec_ends(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status, const CspecSrf *S, CspecPts *pts)
{
    if (status)
        *status = 0;
    if (!B || !h || !h->srf || !B->node0 || !B->noden)
        return;
    int st = 0;
    const CspecQuadric *quad = S && S->has_quad ? &S->quad : nullptr;
    cspec_list(B, h, 1, B->node0->t, &st, quad, S, pts);
    cspec_list(B, h, 1, B->noden->t, &st, quad, S, pts);
    if (status)
        *status = st;
}

} // namespace

extern "C" {

void nux_csxd_set_sides_spec(NUX_CSXD_EPS *ring, double eps, NUX_SPLINE *B, NUX_SURFACE *srf, const double *l1,
                             int n1, const double *l2, int n2, int *status)
{
    if (status)
        *status = 0;
    if (!srf)
        return;
    CspecSrf S;
    cspec_srf_init(srf, S);
    cspec_set_sides(ring, eps, B, S, l1, n1, l2, n2, status);
}

} // extern "C"

namespace {

/* One span with the knot-line planes of the spline's earlier spans and
 * the surface's data looked up for the whole spline. */
void cspec_span(NUX_SPLINE *B, NUX_XCS_HEADER *h, CspecIsoCache &cache, const CspecSrf &S, int *status)
{
    auto *srf = static_cast<NUX_SURFACE *>(h->srf);
    const int type = S.type;
    if (!cspec_type_ok(type))
        return;
    CspecReach R;
    cspec_reach_init(B, srf, type, S.pro, cspec_reach_of(h->eps), R);
    // Spans crossing a cylinder's or sphere's box often stay clear of it;
    // a plane's thin box already sorted those out.
    if ((type == 2 || type == 4) && cspec_reach_none(R)) {
        // Beyond reach everywhere: no candidate, knot line or end can give
        // a record, but the ring is still cleaned against the span.
        nux_ply_biply_clean(B, srf, &h->csxd0, h->eps);
        return;
    }
    NUX_XCS_HEADER w{};
    w.id = NUX_XCS_HEADER_ID;
    w.eps = h->eps;
    w.crv = h->crv;
    w.srf = h->srf;
    NuxXbezRoots L1(B->m), L2(B->m);
    CspecPts pts;
    int n1 = 0, n2 = 0, st = 0, flag = 0;
    switch (type) {
    case 1:
    case 21:
        nux_x_Bez_pln_eps(B, &w, L1.v, &n1, L2.v, &n2, &st);
        break;
    case 2:
        if (const auto *c = S.has_quad ? static_cast<const NUX_PRO_CYL *>(S.pro) : nullptr) {
            nux_x_Bez_icyl_eps(B, c->cen0, c->axis, c->radius, L1.v, &n1, L2.v, &n2);
            cspec_iconic(B, &w, n1, L1.v, n2, L2.v, &st, &S.quad, &S, &pts);
        } else {
            nux_x_Bez_cyl_eps(B, &w, L1.v, &n1, L2.v, &n2, &st);
        }
        break;
    case 3:
        nux_x_Bez_cne_eps(B, &w, L1.v, &n1, L2.v, &n2, &st);
        break;
    case 4:
        if (const auto *c = S.has_quad ? static_cast<const NUX_PRO_SPH *>(S.pro) : nullptr) {
            nux_x_Bez_isph_eps(B, c->centre, c->radius, L1.v, &n1, L2.v, &n2);
            cspec_iconic(B, &w, n1, L1.v, n2, L2.v, &st, &S.quad, &S, &pts);
        } else {
            nux_x_Bez_sph_eps(B, &w, L1.v, &n1, L2.v, &n2, &st);
        }
        break;
    default:
        nux_x_Bez_tor_eps(B, &w, L1.v, &n1, L2.v, &n2, &st);
        break;
    }
    if (st)
        flag = 1;
    if (cspec_reaches(B, S, h->eps + NUX_tol_dist, n1, n2, L2.v)) {
        cspec_knt(B, &w, R, cache, &st, &S);
        if (st && !flag)
            flag = 2;
    }
    cspec_ends(B, &w, &st, &S, &pts);
    if (st && !flag)
        flag = 3;
    if (n1 > 1)
        nux_heap_sort_d(L1.v, n1);
    if (n2 > 1)
        nux_heap_sort_d(L2.v, n2);
    cspec_set_sides(w.csxd0, h->eps, B, S, L1.v, n1, L2.v, n2, &st, &pts);
    if (st && !flag)
        flag = 4;
    nux_csxd_mrg_eps(h, &w.csxd0);
    nux_ply_biply_clean(B, srf, &h->csxd0, h->eps);
    if (status)
        *status = flag;
}

} // namespace

extern "C" {

void nux_x_Bez_srf_spec_eps(NUX_SPLINE *B, NUX_XCS_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    auto *srf = h ? static_cast<NUX_SURFACE *>(h->srf) : nullptr;
    if (!B || !srf)
        return;
    CspecIsoCache cache;
    CspecSrf S;
    cspec_srf_init(srf, S);
    cspec_span(B, h, cache, S, status);
}

void nux_x_bs_srf_spec_eps(NUX_SPLINE *bs, NUX_XCS_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    if (!bs || !h || !h->srf || bs->n <= 0 || !bs->node0 || !bs->noden)
        return;
    const double tol = h->eps + NUX_tol_dist;
    auto *srf = static_cast<NUX_SURFACE *>(h->srf);
    int flag = 0;
    NUX_CNODE *first = nullptr;
    CspecIsoCache cache;
    CspecSrf S;
    cspec_srf_init(srf, S);
    // One Bezier span serves every span in turn.
    NUX_SPLINE *room = nullptr;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next) {
        if (!n->next || !(*n->next->t > *n->t))
            continue;
        if (!first)
            first = n;
        if (bs->dim == 3 && cspec_span_far(bs, n, S.box, tol))
            continue;
        bs->node = n;
        if (room) {
            // What the store does between handing a span back and out.
            nux_sub_str_clr(&room->sub_str);
            room->form = 0;
            room->next = room->prev = room;
        }
        NUX_SPLINE *b = nux_bs_sp_to_Bez(bs, room);
        if (!b) {
            flag = 1;
            continue;
        }
        room = b;
        if (cspec_near(b, S.box, tol)) {
            int st = 0;
            cspec_span(b, h, cache, S, &st);
            if (st)
                flag = 1;
        }
    }
    nux_Bez_ret(&room);
    bs->node = first ? first : bs->node0;
    if (status)
        *status = flag;
}

} // extern "C"
