// Closest point on a surface. The global search orders the bispans by the
// distance of their control-point boxes and stops at the first box that
// lies farther than the best point found; each bispan it visits becomes a
// bi-Bezier patch, searched from a grid of iso-curves of its power form and
// refined by a Newton iteration of the foot point.
#include "NurbsKernel/C/queries/nux_clpt.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"

namespace {

// Points here have at most four values (3D rational); degrees are bounded
// by the Bezier store.
constexpr int kMaxPd = 4;
constexpr int kMaxDeg = 32;
constexpr int kLocalSpans = 25;
// Newton steps of the foot-point iteration before it gives up.
constexpr int kFootIter = 32;

inline void set_int(int *p, int v)
{
    if (p)
        *p = v;
}

double dist2(const double *A, const double *B, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (A[i] - B[i]) * (A[i] - B[i]);
    return s;
}

bool q_rat(const NUX_SURFACE *srf) { return srf->ratu != 0 || srf->ratv != 0; }
bool q_hom(const NUX_SURFACE *srf) { return srf->ratu == -1 || srf->ratv == -1; }

void domain(const NUX_SURFACE *srf, double *lo, double *hi)
{
    lo[0] = *srf->node0->u;
    lo[1] = *srf->node0->v;
    hi[0] = *srf->noden->u;
    hi[1] = *srf->noden->v;
}

// Distinct (non-empty) spans along u (dir 0) or v.
int n_spans(const NUX_SURFACE *srf, int dir)
{
    int n = 0;
    const double *end = dir == 0 ? srf->noden->u : srf->noden->v;
    for (const NUX_SNODE *nd = srf->node0; nd;) {
        const double *k = dir == 0 ? nd->u : nd->v;
        const NUX_SNODE *nx = dir == 0 ? nd->unext : nd->vnext;
        if (k == end || !nx)
            break;
        if ((dir == 0 ? nx->u : nx->v) != k)
            ++n;
        nd = nx;
    }
    return n;
}

// Box of the (mu + 1)(mv + 1) control points of the bispan at `node`, in
// real coordinates.
bool bispan_box(const NUX_SURFACE *srf, const NUX_SNODE *node, double *mn, double *mx)
{
    const int dim = srf->dim;
    const bool rat = q_rat(srf), hom = q_hom(srf);
    for (int c = 0; c < dim; ++c) {
        mn[c] = 1e300;
        mx[c] = -1e300;
    }
    const NUX_SNODE *col = node;
    for (int i = 0; i <= srf->mu; ++i, col = col->unext) {
        if (!col)
            return false;
        const NUX_SNODE *nd = col;
        for (int j = 0; j <= srf->mv; ++j, nd = nd->vnext) {
            if (!nd || !nd->Pw)
                return false;
            const double w = rat && hom ? nd->Pw[dim] : 1.0;
            for (int c = 0; c < dim; ++c) {
                const double x = w != 0.0 ? nd->Pw[c] / w : nd->Pw[c];
                if (x < mn[c])
                    mn[c] = x;
                if (x > mx[c])
                    mx[c] = x;
            }
        }
    }
    return true;
}

double box_d2(const NUX_SURFACE *srf, const NUX_SNODE *node, const double *P, bool *ok)
{
    double mn[kMaxPd], mx[kMaxPd];
    *ok = srf->dim <= kMaxPd && bispan_box(srf, node, mn, mx);
    if (!*ok)
        return 0.0;
    nux_mmbox box = {mn, mx};
    return nux_box_Vld2(&box, P, srf->dim);
}

// Squared distance from P to the box of the Bezier patch's boundary line at
// u = 0 or 1 (dir 0) or v = 0 or 1 (dir 1), whose control points the line
// stays among; false when that cannot be relied on (a missing point, a
// weight not above 0).
bool edge_line_d2(const NUX_SURFACE *bez, int dir, bool last, const double *P, double *d2, double *scale)
{
    const int dim = bez->dim;
    if (dim > kMaxPd)
        return false;
    const bool rat = q_rat(bez), hom = q_hom(bez);
    const int along = dir == 0 ? bez->mv : bez->mu, skip = last ? (dir == 0 ? bez->mu : bez->mv) : 0;
    const NUX_SNODE *nd = bez->node0;
    for (int q = 0; q < skip && nd; ++q)
        nd = dir == 0 ? nd->unext : nd->vnext;
    double mn[kMaxPd], mx[kMaxPd];
    for (int i = 0; i <= along; ++i, nd = nd ? (dir == 0 ? nd->vnext : nd->unext) : nullptr) {
        if (!nd || !nd->Pw)
            return false;
        if (rat && !(nd->Pw[dim] > 0.0))
            return false;
        const double w = rat && hom ? nd->Pw[dim] : 1.0;
        for (int c = 0; c < dim; ++c) {
            const double x = nd->Pw[c] / w;
            mn[c] = i == 0 || x < mn[c] ? x : mn[c];
            mx[c] = i == 0 || x > mx[c] ? x : mx[c];
        }
    }
    double sum = 0.0, big = 1.0;
    for (int c = 0; c < dim; ++c) {
        const double e = P[c] < mn[c] ? mn[c] - P[c] : P[c] > mx[c] ? P[c] - mx[c] : 0.0;
        sum += e * e;
        big = std::fmax(big, std::fmax(std::fabs(P[c]), std::fmax(std::fabs(mn[c]), std::fabs(mx[c]))));
    }
    *d2 = sum;
    *scale = big;
    return true;
}

// The iso-line grid search; with bez (the Bezier patch pow was made from)
// a boundary line whose control box lies farther from P than the best foot
// so far, by more than rounding can close, is not searched: its foot could
// not replace that one.
void pows_pt_grd(NUX_SURFACE *pow, const double *P, int nu, int nv, double *st, double *d2,
                 const NUX_SURFACE *bez);

// Iso-curve of a power patch in power form: at u = x running in v (dir 0),
// or at v = x running in u. From the Bezier store when c is null.
NUX_SPLINE *pow_iso(double x, NUX_SURFACE *S, NUX_SPLINE *c, int dir)
{
    const bool p01 = S->stype == NUX_POWER01;
    double lo[2], hi[2];
    domain(S, lo, hi);
    const int a = dir == 0 ? 0 : 1; // the fixed direction
    if (!p01)
        x = hi[a] != lo[a] ? (x - lo[a]) / (hi[a] - lo[a]) : 0.0;
    const int deg = dir == 0 ? S->mv : S->mu;      // degree of the curve
    const int across = dir == 0 ? S->mu : S->mv;   // degree summed away
    const int crat = dir == 0 ? S->ratv : S->ratu;
    const int orat = dir == 0 ? S->ratu : S->ratv;
    const int dim = S->dim;
    const int pd = dim + (q_rat(S) ? 1 : 0);
    if (!c)
        c = nux_Bez_get(deg, crat, p01 ? NUX_POWER01 : NUX_POWER, dim);
    if (!c)
        return nullptr;
    c->ctype = p01 ? NUX_POWER01 : NUX_POWER;
    c->rat = crat;
    // Rational only across: the weight is a function of x alone.
    double r = 1.0;
    const bool recip = orat != 0 && crat == 0;
    auto node_at = [&](int i, int j) {
        NUX_SNODE *nd = S->node0;
        for (int q = 0; q < i; ++q)
            nd = nd->unext;
        for (int q = 0; q < j; ++q)
            nd = nd->vnext;
        return nd;
    };
    if (recip) {
        double w = 0.0;
        for (int i = across; i >= 0; --i)
            w = w * x + (dir == 0 ? node_at(i, 0) : node_at(0, i))->Pw[dim];
        r = w != 0.0 ? 1.0 / w : 1.0;
    }
    NUX_CNODE *cn = c->node0;
    for (int j = 0; j <= deg; ++j, cn = cn->next) {
        double acc[kMaxPd] = {0.0, 0.0, 0.0, 0.0};
        for (int i = across; i >= 0; --i) {
            const double *q = (dir == 0 ? node_at(i, j) : node_at(j, i))->Pw;
            for (int k = 0; k < pd; ++k)
                acc[k] = acc[k] * x + q[k];
        }
        if (recip)
            for (int k = 0; k < dim; ++k)
                cn->Pw[k] = acc[k] * r;
        else
            std::memcpy(cn->Pw, acc, sizeof(double) * (size_t)(dim + (crat ? 1 : 0)));
    }
    *c->node0->t = dir == 0 ? lo[1] : lo[0];
    *c->noden->t = dir == 0 ? hi[1] : hi[0];
    c->node = c->node0;
    return c;
}

int eval_pow_pt(double t, NUX_SPLINE *c, double *Q)
{
    NUX_CPOINT cp = {nullptr, nullptr, Q};
    return nux_eval_pow(t, 0, c, &cp);
}

// Point, first and second derivative of the image of a 2D spline c(t) on
// the surface (chain rule).
int eval_bs_srf_2(double t, NUX_SPLINE *c, NUX_SURFACE *srf, double *C, double *C1, double *C2)
{
    double uv[2], d1[2], d2[2];
    if (nux_eval_bs_2(t, c, uv, d1, d2) < 0)
        return -1;
    double S[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
    if (nux_eval2_2(uv[0], uv[1], srf, S, Su, Sv, Suu, Suv, Svv) < 0)
        return -1;
    for (int k = 0; k < 3; ++k) {
        C[k] = S[k];
        C1[k] = Su[k] * d1[0] + Sv[k] * d1[1];
        C2[k] = Suu[k] * d1[0] * d1[0] + 2.0 * Suv[k] * d1[0] * d1[1] + Svv[k] * d1[1] * d1[1] +
                Su[k] * d2[0] + Sv[k] * d2[1];
    }
    return 0;
}

// Point and unit normal: 0, 1 when the normal needed special treatment,
// -1 on failure.
int eval_srf_0_n(double u, double v, NUX_SURFACE *srf, double *Q, double *N)
{
    const int r = nux_eval2_0normal(u, v, srf, 1, Q, N);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Newton iteration of the foot point of P from the (u, v) of the surface
// data, kept inside its parameter box. Returns the step count when
// converged, else 0; the foot goes to F and the final (u, v) to d->uv.
int d_pt_srf_it(const double *P, NUX_SRFDAT *d, double *F, double tol)
{
    NUX_SURFACE *srf = d->srf;
    double *uv = d->uv;
    const double *lo = d->box->min, *hi = d->box->max;
    const bool strict = tol <= 0.0;
    if (strict)
        tol = std::fabs(tol) < NUX_tol_dist ? std::fabs(tol) : NUX_tol_dist;
    else if (tol < NUX_tol_dist)
        tol = NUX_tol_dist;
    for (int a = 0; a < 2; ++a)
        nux_fn_rtrim(&uv[a], lo[a], hi[a]);
    double S[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3], R[3];
    double prev = -1.0;
    for (int it = 1; it <= kFootIter; ++it) {
        if (nux_eval2_2(uv[0], uv[1], srf, S, Su, Sv, Suu, Suv, Svv) < 0)
            return 0;
        nux_V_AmB(S, P, R, 3);
        const double g[2] = {nux_v_dot(R, Su, 3), nux_v_dot(R, Sv, 3)};
        const double G[3] = {nux_v_dot(Su, Su, 3), nux_v_dot(Su, Sv, 3), nux_v_dot(Sv, Sv, 3)};
        double H[3] = {G[0] + nux_v_dot(R, Suu, 3), G[1] + nux_v_dot(R, Suv, 3),
                       G[2] + nux_v_dot(R, Svv, 3)};
        // Away from a minimum the full Hessian may be indefinite: take the
        // Gauss-Newton (tangent plane) matrix there.
        if (!(H[0] > 0.0 && H[0] * H[2] - H[1] * H[1] > 0.0))
            std::memcpy(H, G, sizeof H);
        // Directions held on the box edge: at a bound and pulled outwards.
        bool held[2];
        for (int a = 0; a < 2; ++a)
            held[a] = (uv[a] <= lo[a] && g[a] > 0.0) || (uv[a] >= hi[a] && g[a] < 0.0);
        double du[2] = {0.0, 0.0};
        for (int pass = 0; pass < 2; ++pass) {
            du[0] = du[1] = 0.0;
            if (!held[0] && !held[1]) {
                if (!nux_slv_2x2(du, H[0], H[1], -g[0], H[1], H[2], -g[1])) {
                    if (H[0] > NUX_tol_mach10)
                        du[0] = -g[0] / H[0];
                    else if (H[2] > NUX_tol_mach10)
                        du[1] = -g[1] / H[2];
                }
            } else if (!held[0]) {
                du[0] = H[0] > NUX_tol_mach10 ? -g[0] / H[0] : 0.0;
            } else if (!held[1]) {
                du[1] = H[2] > NUX_tol_mach10 ? -g[1] / H[2] : 0.0;
            }
            // A full step that leaves the box through a bound holds that
            // direction; solve again for the other one.
            bool again = false;
            for (int a = 0; a < 2; ++a)
                if (!held[a] && ((uv[a] <= lo[a] && du[a] < 0.0) || (uv[a] >= hi[a] && du[a] > 0.0))) {
                    held[a] = true;
                    again = true;
                }
            if (!again)
                break;
        }
        // Damped: halve the step while it moves away from P.
        const double r0 = nux_v_len2(R, 3);
        double nuv[2], Sn[3];
        double f = 1.0;
        for (int h = 0; h < 12; ++h, f *= 0.5) {
            for (int a = 0; a < 2; ++a) {
                nuv[a] = uv[a] + f * du[a];
                nux_fn_rtrim(&nuv[a], lo[a], hi[a]);
            }
            if (nux_eval2_0(nuv[0], nuv[1], srf, Sn) < 0)
                return 0;
            if (dist2(Sn, P, 3) <= r0 * (1.0 + NUX_tol_mach10) + NUX_tol_dist2 * NUX_tol_mach)
                break;
        }
        const double su = nuv[0] - uv[0], sv = nuv[1] - uv[1];
        double step[3];
        for (int k = 0; k < 3; ++k)
            step[k] = Su[k] * su + Sv[k] * sv;
        const double len = nux_v_len(step, 3);
        uv[0] = nuv[0];
        uv[1] = nuv[1];
        if (len <= tol) {
            if (nux_eval2_0(uv[0], uv[1], srf, F) < 0)
                return 0;
            return it;
        }
        // Strict mode ends where rounding keeps the steps from shrinking.
        if (strict && prev >= 0.0 && len >= prev) {
            if (len > 10.0 * NUX_tol_dist || nux_eval2_0(uv[0], uv[1], srf, F) < 0)
                return 0;
            return it;
        }
        prev = len;
    }
    return 0;
}

struct CosData {
    NUX_SPLINE *c;
    NUX_SURFACE *srf;
    const double *P;
};

// Tangential component of P - C(t).
double pt_cos_t_fn(double t, void *data)
{
    const CosData *cd = static_cast<const CosData *>(data);
    double C[3], C1[3], C2[3], R[3];
    if (eval_bs_srf_2(t, cd->c, cd->srf, C, C1, C2) != 0)
        return 0.0;
    nux_V_AmB(cd->P, C, R, 3);
    const double l = nux_v_len(C1, 3);
    return l > 0.0 ? nux_v_dot(R, C1, 3) / l : 0.0;
}

} // namespace

extern "C" {

int nux_cls_srf(NUX_SURFACE *srf, nux_cls_patch_fn fn, void *data, const double *P, double *uv,
                double *d2, int *err)
{
    set_int(err, 0);
    if (!srf || !fn || !P || !uv || !d2 || !srf->node0 || !srf->noden || srf->dim != 3)
        return 0;
    const int nu = n_spans(srf, 0), nv = n_spans(srf, 1);
    const int n = nu * nv;
    const bool limit_in = *d2 > -1.0;
    // Nothing to search: a limit passed in still stands.
    if (n < 1)
        return limit_in ? 1 : 0;
    bool active = limit_in;
    double lim = *d2;

    NUX_SURFACE *patch = nux_get_bi_Bez(srf->mu, srf->mv, srf->ratu, srf->ratv, srf->dim);
    if (!patch)
        return limit_in ? 1 : 0;

    double dloc[kLocalSpans];
    int iloc[kLocalSpans];
    NUX_SNODE *nloc[kLocalSpans];
    double *dist = dloc;
    int *idx = iloc;
    NUX_SNODE **nodes = nloc;
    const bool heap = n > kLocalSpans;
    if (heap) {
        dist = static_cast<double *>(nux_al_mem((int)sizeof(double) * n));
        idx = static_cast<int *>(nux_al_mem((int)sizeof(int) * n));
        nodes = static_cast<NUX_SNODE **>(nux_al_mem((int)sizeof(NUX_SNODE *) * n));
    }

    NUX_SNODE *saved = srf->node;
    int cnt = 0;
    for (NUX_SNODE *cu = srf->node0; cu && cu->u != srf->noden->u && cnt < n; cu = cu->unext) {
        if (!cu->unext || cu->unext->u == cu->u)
            continue;
        for (NUX_SNODE *nd = cu; nd && nd->v != srf->noden->v && cnt < n; nd = nd->vnext) {
            if (!nd->vnext || nd->vnext->v == nd->v)
                continue;
            bool ok = false;
            srf->node = nd;
            const double bd = box_d2(srf, nd, P, &ok);
            nodes[cnt] = nd;
            dist[cnt] = ok ? bd : 0.0;
            ++cnt;
        }
    }
    nux_heap_sort_dk(dist, idx, cnt);

    int found = -1;
    for (int q = 0; q < cnt; ++q) {
        const int i = idx[q];
        if (active && dist[i] > lim)
            break;
        srf->node = nodes[i];
        int e = 0;
        // The patch search works in fixed arrays: higher degrees are skipped.
        if (srf->mu > kMaxDeg || srf->mv > kMaxDeg || !nux_srf_sp_to_Bez(srf, patch, &e)) {
            // Every skipped bispan is reported, whatever stopped it.
            set_int(err, e ? e : 1);
            continue;
        }
        bool ok = false;
        const double pd2 = box_d2(patch, patch->node0, P, &ok);
        if (active && ok && pd2 > lim)
            continue;
        double st[2] = {0.0, 0.0}, dd = 0.0;
        if (!fn(patch, data, P, st, &dd))
            continue;
        if (!active || dd < lim) {
            found = i;
            const NUX_SNODE *nd = nodes[i];
            const double u0 = *nd->u, u1 = *nd->unext->u, v0 = *nd->v, v1 = *nd->vnext->v;
            uv[0] = u0 + (u1 - u0) * st[0];
            uv[1] = v0 + (v1 - v0) * st[1];
            lim = dd;
        }
        active = true;
    }
    nux_ret_bi_Bez(&patch);
    NUX_SNODE *best = found >= 0 ? nodes[found] : saved;
    if (heap) {
        void *p = dist;
        nux_dal_mem(&p, (int)sizeof(double) * n);
        p = idx;
        nux_dal_mem(&p, (int)sizeof(int) * n);
        p = nodes;
        nux_dal_mem(&p, (int)sizeof(NUX_SNODE *) * n);
    }
    srf->node = best;
    if (found >= 0)
        *d2 = lim;
    return (found >= 0 || limit_in) ? 1 : 0;
}

int nux_cls_pt_srf(NUX_SURFACE *srf, const double *P, double *uv, int *err)
{
    set_int(err, 0);
    if (!srf || !P || !uv || !srf->node0 || !srf->noden)
        return 0;
    double d2 = -2.0, fuv[2] = {uv[0], uv[1]};
    if (!nux_cls_srf(srf, nux_cls_pt_Bezs, nullptr, P, fuv, &d2, err))
        return 0;
    // The refinement is kept only when it lands strictly nearer to P.
    double ru = fuv[0], rv = fuv[1], Q[3], S[3];
    if (nux_cls_pt_srf_uv(srf, P, &ru, &rv, Q, -1.0) && nux_eval2_0(fuv[0], fuv[1], srf, S) >= 0) {
        double a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = Q[k] - S[k];
            b[k] = (P[k] - Q[k]) + (P[k] - S[k]);
        }
        if (nux_v_dot(a, b, 3) > 0.0) {
            fuv[0] = ru;
            fuv[1] = rv;
        }
    }
    double lo[2], hi[2];
    domain(srf, lo, hi);
    const NUX_SNODE *n0 = srf->node0, *nn = srf->noden;
    const double first[2] = {n0->unext ? *n0->unext->u : hi[0], n0->vnext ? *n0->vnext->v : hi[1]};
    const double last[2] = {nn->uprev ? *nn->uprev->u : lo[0], nn->vprev ? *nn->vprev->v : lo[1]};
    for (int a = 0; a < 2; ++a) {
        if (fuv[a] < lo[a] + (first[a] - lo[a]) * NUX_tol_mach10)
            fuv[a] = lo[a];
        else if (fuv[a] > hi[a] - (hi[a] - last[a]) * NUX_tol_mach10)
            fuv[a] = hi[a];
    }
    uv[0] = fuv[0];
    uv[1] = fuv[1];
    return 1;
}

int nux_cls_pt_Bezs(NUX_SURFACE *patch, void *data, const double *P, double *st, double *d2)
{
    (void)data;
    // The power form is worked on in fixed local arrays.
    if (!patch || !P || !st || !d2 || patch->dim != 3 || patch->mu < 0 || patch->mv < 0 ||
        patch->mu > kMaxDeg || patch->mv > kMaxDeg)
        return 0;
    NUX_SURFACE *pw = nux_get_bi_Bez(patch->mu, patch->mv, patch->ratu, patch->ratv, patch->dim);
    if (!pw)
        return 0;
    nux_srf_copy(patch, pw);
    nux_srf_Bez_to_pow(pw);
    pw->stype = NUX_POWER01;
    const bool prc = nux_q_srf_prc(patch);
    pows_pt_grd(pw, P, prc ? 3 : patch->mu, prc ? 3 : patch->mv, st, d2, prc ? nullptr : patch);

    double lo[2], hi[2];
    domain(patch, lo, hi);
    double u = lo[0] + (hi[0] - lo[0]) * st[0], v = lo[1] + (hi[1] - lo[1]) * st[1], Q[3];
    const int conv = nux_cls_pt_srf_uv(patch, P, &u, &v, Q, -NUX_tol_dist);
    st[0] = hi[0] != lo[0] ? (u - lo[0]) / (hi[0] - lo[0]) : 0.5;
    st[1] = hi[1] != lo[1] ? (v - lo[1]) / (hi[1] - lo[1]) : 0.5;
    if (conv)
        *d2 = dist2(Q, P, 3);
    else
        nux_dm_pows_pt_it(pw, P, NUX_tol_dist, 16, st, d2);
    nux_ret_bi_Bez(&pw);
    return 1;
}

void nux_dm_pows_pt_grd(NUX_SURFACE *pow, const double *P, int nu, int nv, double *st, double *d2)
{
    pows_pt_grd(pow, P, nu, nv, st, d2, nullptr);
}

int nux_dm_pows_pt_it(NUX_SURFACE *pow, const double *P, double tol, int maxit, double *st,
                      double *d2)
{
    if (!pow || !P || !st || !d2 || pow->dim != 3)
        return 0;
    const double stop = tol * tol / 4.0;
    const bool mapped = pow->stype != NUX_POWER01;
    if (mapped) {
        double s = 0.0, r = 0.0;
        nux_uv_to_uv01(&s, &r, pow, st[0], st[1]);
        st[0] = s;
        st[1] = r;
        pow->stype = NUX_POWER01;
    }
    double prev[kMaxPd] = {0.0, 0.0, 0.0, 0.0}, cur[kMaxPd] = {0.0, 0.0, 0.0, 0.0};
    NUX_SNODE corner = {};
    corner.Pw = prev;
    nux_eval_bipow(st[0], st[1], 0, 0, pow, &corner);
    std::memcpy(cur, prev, sizeof cur);
    NUX_SPLINE *cu = nullptr, *cv = nullptr;
    int conv = 0;
    for (int it = 0; it < maxit; ++it) {
        NUX_SPLINE *a = pow_iso(st[0], pow, cu, 0);
        if (!a)
            break;
        cu = a;
        nux_cls_pt_pow(cu, P, &st[1]);
        NUX_SPLINE *b = pow_iso(st[1], pow, cv, 1);
        if (!b)
            break;
        cv = b;
        nux_cls_pt_pow(cv, P, &st[0]);
        eval_pow_pt(st[0], cv, cur);
        if (dist2(cur, prev, pow->dim) <= stop) {
            conv = 1;
            break;
        }
        std::memcpy(prev, cur, sizeof prev);
    }
    nux_Bez_ret(&cu);
    nux_Bez_ret(&cv);
    *d2 = dist2(P, cur, pow->dim);
    if (mapped) {
        double u = 0.0, v = 0.0;
        nux_uv01_to_uv(st[0], st[1], pow, &u, &v);
        st[0] = u;
        st[1] = v;
        pow->stype = NUX_POWER;
    }
    return conv;
}

int nux_cls_pt_srf_pbox(NUX_SURFACE *srf, const double *P, double *u, double *v,
                        const double *bmin, const double *bmax, double *Q, double tol)
{
    if (!srf || !P || !u || !v || !bmin || !bmax || !Q || srf->dim != 3)
        return 0;
    NUX_SNODE S, Su, Sv;
    double s[3], su[3], sv[3];
    nux_set_sp1(&S, &Su, &Sv, s, su, sv);
    double uv[2] = {*u, *v}, lo[2] = {bmin[0], bmin[1]}, hi[2] = {bmax[0], bmax[1]};
    nux_mmbox box = {lo, hi};
    NUX_SRFDAT d;
    nux_set_srfdat(srf, uv, s, su, sv, nullptr, &S, &box, &d);
    const int n = d_pt_srf_it(P, &d, Q, tol);
    *u = uv[0];
    *v = uv[1];
    return n > 0 ? 1 : 0;
}

int nux_cls_pt_srf_uv(NUX_SURFACE *srf, const double *P, double *u, double *v, double *Q,
                      double tol)
{
    if (!srf || !srf->node0 || !srf->noden)
        return 0;
    double lo[2], hi[2];
    domain(srf, lo, hi);
    return nux_cls_pt_srf_pbox(srf, P, u, v, lo, hi, Q, tol);
}

double nux_dm_pt_srf_uv(NUX_SURFACE *srf, const double *P, double *Q, double *u, double *v,
                        double tol, int *status)
{
    set_int(status, 0);
    if (!nux_cls_pt_srf_uv(srf, P, u, v, Q, tol)) {
        set_int(status, 1);
        return 0.0;
    }
    double N[3];
    const int r = eval_srf_0_n(*u, *v, srf, Q, N);
    if (r != 0 && r != 1) {
        set_int(status, 2);
        return 0.0;
    }
    if (r == 1)
        set_int(status, 3);
    double R[3];
    nux_V_AmB(P, Q, R, 3);
    return nux_v_dot(R, N, 3);
}

double nux_pt_to_srf_error(const double *P, NUX_SURFACE *srf, double u, double v, double *Q,
                           double *N)
{
    double lq[3], ln[3];
    if (!Q)
        Q = lq;
    if (!N)
        N = ln;
    if (!P || !srf)
        return HUGE_VAL;
    const int r = nux_eval2_0normal(u, v, srf, 1, Q, N);
    // A failed normal evaluation may have left Q unwritten; without a
    // surface point there is no foot, so no residual can be small.
    if (r < 0 && nux_eval2_0(u, v, srf, Q) < 0)
        return HUGE_VAL;
    double R[3];
    nux_V_AmB(P, Q, R, 3);
    if (r == 0) {
        double X[3];
        nux_V_AxB(R, N, X);
        return nux_v_len(X, 3);
    }
    return nux_v_len(R, 3);
}

int nux_dext_pt_cos_t(NUX_SPLINE *c, NUX_SURFACE *srf, const double *P, double tol, double *t,
                      double *C)
{
    if (!c || !srf || !P || !t || !c->node0 || !c->noden)
        return -1;
    const double t0 = *c->node0->t, t1 = *c->noden->t;
    double h = 0.0625, x = *t;
    bool have_pos = false, have_neg = false;
    double tp = 0.0, fp = 0.0, tn = 0.0, fn = 0.0;
    int result = -1;
    double tt = x;
    for (int it = 0; it < 9; ++it, h *= 2.0) {
        double Cp[3], C1[3], C2[3], R[3];
        if (eval_bs_srf_2(x, c, srf, Cp, C1, C2) != 0)
            return -1;
        nux_V_AmB(P, Cp, R, 3);
        const double f = nux_v_dot(R, C1, 3);
        const double g = nux_v_dot(R, C2, 3) - nux_v_dot(C1, C1, 3);
        // Samples keep the tangential component f / |C'| that the bracket
        // search works on; the sign is that of f.
        const double l = nux_v_len(C1, 3);
        const double fs = l > 0.0 ? f / l : f;
        if (f >= 0.0 && !have_pos) {
            have_pos = true;
            tp = x;
            fp = fs;
        } else if (f <= 0.0 && !have_neg) {
            have_neg = true;
            tn = x;
            fn = fs;
        }
        if (have_pos && have_neg) {
            CosData cd = {c, srf, P};
            if (tn == tp)
                tt = tn;
            else if (tn < tp)
                tt = nux_zeroin2(tn, tp, fn, fp, tol, pt_cos_t_fn, &cd);
            else
                tt = nux_zeroin2(tp, tn, fp, fn, tol, pt_cos_t_fn, &cd);
            result = 0;
            break;
        }
        if (std::fabs(g) > 0.0) {
            const double d = -f / g;
            double cand = x + h * d;
            nux_fn_rtrim(&cand, t0, t1);
            if (cand == x) {
                if ((x == t0 && d < 0.0) || (x == t1 && d > 0.0)) {
                    result = 1;
                    tt = x;
                } else if (g >= 0.0 && std::sqrt(g) * d <= tol) {
                    result = 0;
                    tt = x;
                } else {
                    return -1;
                }
                break;
            }
            x = cand;
        }
    }
    if (result < 0)
        return -1;
    *t = tt;
    if (C) {
        double C1[3], C2[3];
        if (eval_bs_srf_2(tt, c, srf, C, C1, C2) != 0)
            return -1;
    }
    return result;
}

int nux_cls_pnt_srfl(const double *P, NUX_SRFS_LIST *list, double *Q, double *N, double tol)
{
    if (!P || !list || !list->srfs0 || !Q || !N)
        return 0;
    for (NUX_SRFS *e = list->srfs0; e; e = e->next) {
        NUX_SURFACE *srf = e->srf;
        if (!srf)
            continue;
        double uv[2] = {srf->node0 ? *srf->node0->u : 0.0, srf->node0 ? *srf->node0->v : 0.0};
        int err = 0;
        if (nux_cls_pt_srf(srf, P, uv, &err) != 1 || err != 0)
            continue;
        if (eval_srf_0_n(uv[0], uv[1], srf, Q, N) < 0)
            continue;
        double R[3], U[3], M[3];
        nux_V_AmB(P, Q, R, 3);
        if (!nux_V_unit_eps(R, U, 3, NUX_tol_dist))
            return 1;
        nux_V_neg(U, M, 3);
        if (nux_q_dist(U, N, tol, 3) || nux_q_dist(M, N, tol, 3))
            return 1;
    }
    return 0;
}

} // extern "C"

namespace {

void pows_pt_grd(NUX_SURFACE *pow, const double *P, int nu, int nv, double *st, double *d2,
                 const NUX_SURFACE *bez)
{
    if (!pow || !P || !st || !d2 || pow->dim != 3)
        return;
    bool any = false;
    double Q[kMaxPd];
    NUX_SPLINE *c = nullptr;
    for (int dir = 0; dir < 2; ++dir) {
        const int m = dir == 0 ? nu : nv;
        for (int i = 0; i < m; ++i) {
            const double x = m > 1 ? (i == m - 1 ? 1.0 : (double)i / (m - 1)) : 0.0;
            double bd = 0.0, sc = 1.0;
            if (any && bez && (x == 0.0 || x == 1.0) && edge_line_d2(bez, dir, x == 1.0, P, &bd, &sc) &&
                bd > *d2 && std::sqrt(bd) - std::sqrt(*d2) > 1e-9 * sc)
                continue;
            // Lines at fixed u run in v (dir 0), and the other way round.
            NUX_SPLINE *r = pow_iso(x, pow, c, dir);
            if (!r)
                continue;
            c = r;
            double t = 0.0;
            if (!nux_cls_pt_pow(c, P, &t) || eval_pow_pt(t, c, Q) < 0)
                continue;
            const double d = dist2(Q, P, pow->dim);
            if (!any || d < *d2) {
                any = true;
                *d2 = d;
                st[0] = dir == 0 ? x : t;
                st[1] = dir == 0 ? t : x;
            }
        }
        // The store spline has the degree of one direction only.
        nux_Bez_ret(&c);
    }
}

} // namespace
