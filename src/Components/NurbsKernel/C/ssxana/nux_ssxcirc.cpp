// Sphere, cylinder and plane pairs: circles split at the knot lines of both
// surfaces and trimmed to them, common lines of cylinders, clipped segments
// of planar quads.
#include "NurbsKernel/C/ssxana/nux_ssxcirc.h"

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/intersect/nux_xprim.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_localvec.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double ssxcirc_two_pi = 6.283185307179586;

inline double ssxcirc_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void ssxcirc_sub(const double *a, const double *b, double *c)
{
    for (int k = 0; k < 3; ++k)
        c[k] = a[k] - b[k];
}
inline void ssxcirc_cross(const double *a, const double *b, double *c)
{
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    c[0] = x;
    c[1] = y;
    c[2] = z;
}
inline double ssxcirc_len(const double *a) { return std::sqrt(ssxcirc_dot(a, a)); }
inline void ssxcirc_axpy(const double *P, double t, const double *D, double *out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = P[k] + t * D[k];
}

// On the bounded surface within NUX_tol_dist; *err on a failed search.
bool ssxcirc_on(NUX_SURFACE *s, const double *P, int *err)
{
    double u = 0.0, v = 0.0, d = 0.0;
    int e = 0;
    double du[2], dv[2];
    nux_dom_def_srf(s, du, dv);
    u = 0.5 * (du[0] + du[1]);
    v = 0.5 * (dv[0] + dv[1]);
    const int r = nux_pnt_on_srf_eps(s, P, &u, &v, NUX_tol_dist, &d, &e);
    if (e && err)
        *err = 1;
    return r != 0;
}

void ssxcirc_app_pt(NUX_XSS_3D_HEADER *h, const double *P)
{
    nux_cpl_app_pt(static_cast<NUX_CP_LIST *>(h->x_pts), P, 3);
}

NUX_SURFACE *ssxcirc_A(NUX_XSS_3D_HEADER *h) { return static_cast<NUX_SURFACE *>(h->srfA); }
NUX_SURFACE *ssxcirc_B(NUX_XSS_3D_HEADER *h) { return static_cast<NUX_SURFACE *>(h->srfB); }

// A spline of several Bezier spans joined end to end (every interior
// knot m-fold, as the circles are) as the one spline its Bezier pieces
// merge into: a copy with the pieces' control points, which the round
// trip through homogeneous form may move by a rounding. Null when the
// spline is not of that build.
NUX_SPLINE *ssxcirc_whole_bez(NUX_SPLINE *bs, const NuxLocalVec<NUX_CNODE *, 32> &spans)
{
    const int m = bs->m, pd = nux_bs_pd(bs);
    const size_t K = spans.size();
    if (K < 2 || m < 1)
        return nullptr;
    size_t nodes = 0;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next, ++nodes)
        if (!nd->Pw)
            return nullptr;
    if (nodes != 1 + K * static_cast<size_t>(m))
        return nullptr;
    NUX_SPLINE *own = nux_bs_copy(bs, nullptr, nullptr);
    if (!own)
        return nullptr;
    NUX_CNODE *cursor = bs->node;
    NUX_SPLINE *b = nullptr;
    NUX_CNODE *dst = own->node0;
    bool ok = true;
    for (size_t i = 0; i < K && ok; ++i) {
        bs->node = spans[i];
        NUX_SPLINE *r = nux_bs_sp_to_Bez(bs, b);
        if (!r) {
            ok = false;
            break;
        }
        b = r;
        NUX_CNODE *src = b->node0;
        if (i > 0)
            src = src->next; // the joint is the previous piece's end
        for (; src && dst; src = src->next, dst = dst->next)
            std::memcpy(dst->Pw, src->Pw, sizeof(double) * static_cast<size_t>(pd));
        ok = !src;
    }
    bs->node = cursor;
    if (b)
        nux_Bez_ret(&b);
    if (!ok || dst) {
        nux_delete(&own);
        return nullptr;
    }
    own->ctype = 0;
    own->node = own->node0;
    nux_bs_changed(own, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    return own;
}

// One circle through knot splitting and trimming: 1 done, 0 no circle
// curve, -2 the first crossing sits at the centre, -1 a status.
int ssxcirc_circle(NUX_XSS_3D_HEADER *h, NUX_SURFACE *first, NUX_SURFACE *second, const double *C, const double *n,
                   double R, int *err)
{
    NUX_CP_LIST *list = nux_bld_cpl(nullptr, nullptr, 0, 4);
    if (!list)
        return -1;
    int e = 0;
    nux_x_cirsrf_knpl(first, C, n, R, NUX_tol_machsqrt, list, &e);
    if (!e)
        nux_x_cirsrf_knpl(second, C, n, R, NUX_tol_machsqrt, list, &e);
    if (e) {
        nux_db_cpl(&list);
        if (err)
            *err = 1;
        return -1;
    }
    double S[3];
    if (!list->cp1) {
        double U[3], V[3], W[3];
        if (!nux_V_basis_3d(n, U, V, W)) {
            nux_db_cpl(&list);
            return 0;
        }
        ssxcirc_axpy(C, R, V, S);
    } else {
        std::memcpy(S, list->cp1->P, sizeof S);
        if (nux_q_dist(S, C, NUX_tol_dist, 3)) {
            nux_db_cpl(&list);
            return -2;
        }
    }
    NUX_CURVE *c = nux_cir_kn_at_pts(C, n, R, S, ssxcirc_two_pi, list);
    nux_db_cpl(&list);
    if (!c)
        return 0;
    nux_xss_bs_trim(h, c->bs0, &e);
    nux_db_crv(&c);
    if (e) {
        if (err)
            *err = 1;
        return -1;
    }
    return 1;
}

// Planar quad corners in boundary order P00, P10, P11, P01.
bool ssxcirc_quad(const NUX_SURFACE *s, double Q[4][3])
{
    const NUX_SNODE *n0 = s->node0;
    if (!n0 || !n0->unext || !n0->vnext || !n0->unext->vnext)
        return false;
    const NUX_SNODE *nodes[4] = {n0, n0->unext, n0->unext->vnext, n0->vnext};
    const bool hom = s->ratu == -1 || s->ratv == -1;
    for (int i = 0; i < 4; ++i) {
        const double w = hom && nodes[i]->Pw[s->dim] != 0.0 ? nodes[i]->Pw[s->dim] : 1.0;
        for (int k = 0; k < 3; ++k)
            Q[i][k] = k < s->dim ? nodes[i]->Pw[k] / w : 0.0;
    }
    return true;
}

bool ssxcirc_quad_normal(double Q[4][3], double *n)
{
    double a[3], b[3];
    ssxcirc_sub(Q[1], Q[0], a);
    ssxcirc_sub(Q[3], Q[0], b);
    ssxcirc_cross(a, b, n);
    if (ssxcirc_len(n) < NUX_tol_dist) {
        ssxcirc_sub(Q[3], Q[2], a);
        ssxcirc_sub(Q[1], Q[2], b);
        ssxcirc_cross(a, b, n);
    }
    const double l = ssxcirc_len(n);
    if (l < NUX_tol_mach10)
        return false;
    for (int k = 0; k < 3; ++k)
        n[k] /= l;
    return true;
}

struct ssxcirc_seg {
    double s[3], e[3];
};

// Clips start + t edge (t in [lo, hi]) against a quad's edges; false when
// nothing is left.
bool ssxcirc_clip(const double *start, const double *edge, double Q[4][3], const double *nq, double &lo, double &hi)
{
    for (int i = 0; i < 4; ++i) {
        double e[3], N[3], w[3];
        ssxcirc_sub(Q[(i + 1) % 4], Q[i], e);
        ssxcirc_cross(e, nq, N);
        ssxcirc_sub(Q[i], start, w);
        const double num = ssxcirc_dot(w, N), den = ssxcirc_dot(edge, N);
        if (std::fabs(den) > NUX_tol_dist) {
            const double t = num / den;
            if (den > 0.0)
                hi = std::min(hi, t);
            else
                lo = std::max(lo, t);
        } else if (num < -NUX_tol_dist) {
            return false;
        }
    }
    return lo <= hi;
}

// Segments common to the two quads, cleaned and chained; the count
// reported (two read as one).
int ssxcirc_pl_pl_segs(NUX_SURFACE *A, NUX_SURFACE *B, std::vector<ssxcirc_seg> &segs)
{
    double QA[4][3], QB[4][3], nA[3], nB[3];
    if (!ssxcirc_quad(A, QA) || !ssxcirc_quad(B, QB) || !ssxcirc_quad_normal(QA, nA) ||
        !ssxcirc_quad_normal(QB, nB))
        return -1;
    if (ssxcirc_dot(nA, nB) < 0.0) {
        for (int k = 0; k < 3; ++k) {
            std::swap(QB[1][k], QB[3][k]);
            nB[k] = -nB[k];
        }
    }
    double c[3], w[3];
    ssxcirc_cross(nA, nB, c);
    ssxcirc_sub(QA[0], QB[0], w);
    const bool coplanar = std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]) < NUX_tol_ortho &&
                          std::fabs(ssxcirc_dot(w, nA)) < NUX_tol_dist;
    auto keep = [&](const double *start, const double *edge, double lo, double hi) {
        ssxcirc_seg s;
        ssxcirc_axpy(start, lo, edge, s.s);
        ssxcirc_axpy(start, hi, edge, s.e);
        segs.push_back(s);
    };
    if (coplanar) {
        for (int pass = 0; pass < 2; ++pass) {
            double(*own)[3] = pass ? QB : QA;
            double(*other)[3] = pass ? QA : QB;
            const double *no = pass ? nA : nB;
            for (int i = 0; i < 4; ++i) {
                double edge[3], lo = 0.0, hi = 1.0;
                ssxcirc_sub(own[(i + 1) % 4], own[i], edge);
                if (ssxcirc_clip(own[i], edge, other, no, lo, hi))
                    keep(own[i], edge, lo, hi);
            }
        }
    } else {
        double X[3], D[3];
        if (!nux_x_pln_pln(QA[0], nA, QB[0], nB, X, D) || !nux_V_unit_eps(D, D, 3, NUX_tol_mach10))
            return 0;
        double size = 0.0;
        for (int k = 0; k < 3; ++k)
            size += std::fabs(QA[1][k] - QA[0][k]) + std::fabs(QA[3][k] - QA[0][k]) +
                    std::fabs(QB[1][k] - QB[0][k]) + std::fabs(QB[3][k] - QB[0][k]) + std::fabs(QA[0][k] - QB[0][k]);
        double lo = -10.0 * size, hi = 10.0 * size;
        if (ssxcirc_clip(X, D, QA, nA, lo, hi) && ssxcirc_clip(X, D, QB, nB, lo, hi))
            keep(X, D, lo, hi);
    }
    // Clean: short segments out (while more than one), repeats out, chain.
    for (size_t i = 0; i < segs.size() && segs.size() > 1;) {
        if (nux_q_dist1(segs[i].s, segs[i].e, NUX_tol_dist, 3)) {
            segs[i] = segs.back();
            segs.pop_back();
        } else {
            ++i;
        }
    }
    for (size_t i = 1; i < segs.size();) {
        bool dup = false;
        for (size_t j = 0; j < i && !dup; ++j)
            dup = nux_q_dist1(segs[i].s, segs[j].s, NUX_tol_dist, 3) && nux_q_dist1(segs[i].e, segs[j].e, NUX_tol_dist, 3);
        if (dup)
            segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    for (size_t i = 1; i < segs.size(); ++i)
        for (size_t j = i; j < segs.size(); ++j)
            if (nux_q_dist1(segs[j].s, segs[i - 1].e, NUX_tol_dist, 3)) {
                std::swap(segs[i], segs[j]);
                break;
            }
    return segs.size() == 2 ? 1 : static_cast<int>(segs.size());
}

} // namespace

extern "C" {

int nux_x_circ_ipl(const double *C, const double *n, double R, const double *Pp, const double *Np, double partol,
                   double chordtol, double *pts)
{
    double r[3];
    const double a = ssxcirc_dot(Np, n);
    for (int k = 0; k < 3; ++k)
        r[k] = Np[k] - a * n[k];
    const double lr = ssxcirc_len(r);
    if (lr < partol || lr == 0.0)
        return 0;
    for (int k = 0; k < 3; ++k)
        r[k] /= lr;
    double w[3];
    ssxcirc_sub(Pp, C, w);
    const double delta = ssxcirc_dot(w, Np) / ssxcirc_dot(r, Np);
    const double f = std::max(NUX_tol_dist, chordtol * chordtol / (8.0 * R));
    if (std::fabs(delta) > R + f)
        return 0;
    if (std::fabs(delta) > R - f) {
        ssxcirc_axpy(C, delta > 0.0 ? R : -R, r, pts);
        return 1;
    }
    double F[3], m[3];
    ssxcirc_axpy(C, delta, r, F);
    ssxcirc_cross(n, r, m);
    const double hh = std::sqrt(R * R - delta * delta);
    ssxcirc_axpy(F, hh, m, pts);
    ssxcirc_axpy(F, -hh, m, pts + 3);
    return 2;
}

namespace {

// The plane of a knot line, given the first two knots ok of the other
// direction (a circle crosses every knot line: they are found once).
int ssxcirc_uv_pln(NUX_SURFACE *srf, int dir, double knot, const double *ok, double *P, double *N)
{
    const int d = dir ? srf->mu : srf->mv;
    auto at = [&](double o, double *S, double *along, double *cross) {
        double Su[3], Sv[3];
        const double u = dir ? o : knot, v = dir ? knot : o;
        if (nux_eval_srf_1(u, v, srf, S, Su, Sv) < 0)
            return false;
        std::memcpy(along, dir ? Su : Sv, 3 * sizeof(double));
        std::memcpy(cross, dir ? Sv : Su, 3 * sizeof(double));
        return true;
    };
    double n[3];
    if (d == 1) {
        double S[3], L[3], X[3];
        if (!at(0.5 * (ok[0] + ok[1]), S, L, X) || !nux_V_unit_eps(L, L, 3, NUX_tol_dist))
            return 0;
        const double a = ssxcirc_dot(X, L);
        for (int k = 0; k < 3; ++k)
            n[k] = X[k] - a * L[k];
        std::memcpy(P, S, sizeof n);
    } else {
        double S0[3], L0[3], X0[3], S1[3], L1[3], X1[3];
        if (!at(ok[0], S0, L0, X0) || !at(ok[1], S1, L1, X1))
            return 0;
        ssxcirc_cross(L0, L1, n);
        std::memcpy(P, S0, sizeof n);
    }
    if (ssxcirc_len(n) < NUX_tol_dist || !nux_V_unit_eps(n, N, 3, NUX_tol_dist))
        return 0;
    return 1;
}

} // namespace

int nux_srf_uv_pln(NUX_SURFACE *srf, int dir, double knot, double *P, double *N)
{
    if (!srf || !P || !N)
        return 0;
    double ok[2];
    if (nux_srf_dom_knots(srf, dir ? 0 : 1, ok, 2) < 2)
        return 0;
    return ssxcirc_uv_pln(srf, dir, knot, ok, P, N);
}

void nux_x_cirsrf_knpl(NUX_SURFACE *srf, const double *C, const double *n, double R, double partol,
                       NUX_CP_LIST *list, int *err)
{
    if (err)
        *err = 0;
    if (!srf || !list)
        return;
    double du[2], dv[2];
    nux_dom_def_srf(srf, du, dv);
    int nk2[2];
    // Room for the usual knot counts; more are fetched again.
    double local[2][32];
    std::vector<double> more[2];
    const double *knots[2];
    for (int dir = 0; dir < 2; ++dir) {
        nk2[dir] = nux_srf_dom_knots(srf, dir, local[dir], 32);
        knots[dir] = local[dir];
        if (nk2[dir] > 32) {
            more[dir].resize(static_cast<size_t>(nk2[dir]));
            nux_srf_dom_knots(srf, dir, more[dir].data(), nk2[dir]);
            knots[dir] = more[dir].data();
        }
        nk2[dir] = std::max(nk2[dir], 0);
    }
    for (int dir = 0; dir < 2; ++dir) {
        const int nk = nk2[dir];
        const double *kn = knots[dir], *ok = knots[dir ? 0 : 1];
        if (nk <= 0 || nk2[dir ? 0 : 1] < 2)
            continue;
        const int pole = dir ? srf->polev : srf->poleu;
        const double span = kn[nk - 1] - kn[0];
        for (int i = 0; i < nk; ++i) {
            if ((i == 0 && (pole & 1)) || (i == nk - 1 && (pole & 2)))
                continue;
            double P[3], N[3], pts[6];
            if (!ssxcirc_uv_pln(srf, dir, kn[static_cast<size_t>(i)], ok, P, N))
                continue;
            const int np = nux_x_circ_ipl(C, n, R, P, N, partol, NUX_tol_dist, pts);
            for (int j = 0; j < np; ++j) {
                const double *X = pts + 3 * j;
                bool known = false;
                for (NUX_CPOINT *q = list->cp1; q && !known; q = q == list->cpn ? nullptr : q->next)
                    known = nux_q_dist(X, q->P, NUX_tol_dist, 3) != 0;
                if (known)
                    continue;
                double u = dir ? 0.5 * (du[0] + du[1]) : kn[static_cast<size_t>(i)];
                double v = dir ? kn[static_cast<size_t>(i)] : 0.5 * (dv[0] + dv[1]);
                double dist = 0.0;
                int e = 0;
                const int on = nux_pnt_on_srf_eps(srf, X, &u, &v, NUX_tol_dist, &dist, &e);
                if (e) {
                    if (err)
                        *err = 1;
                    return;
                }
                const double par = dir ? v : u;
                if (on && std::fabs(par - kn[static_cast<size_t>(i)]) <= 0.1 * span) {
                    const double Q[4] = {X[0], X[1], X[2], 0.0};
                    nux_cpl_app_pt(list, Q, 4);
                }
            }
        }
    }
}

NUX_CURVE *nux_cir_kn_at_pts(const double *C, const double *n, double R, const double *S, double sweep,
                             NUX_CP_LIST *list)
{
    if (!C || !n || !S || !(R > 0.0))
        return nullptr;
    double x[3], y[3];
    ssxcirc_sub(S, C, x);
    ssxcirc_cross(n, x, y);
    NuxLocalVec<double *, 32> entries;
    if (list)
        for (NUX_CPOINT *q = list->cp1; q; q = q == list->cpn ? nullptr : q->next)
            entries.push_back(q->P);
    for (double *P : entries) {
        double w[3];
        ssxcirc_sub(P, C, w);
        double phi = std::atan2(ssxcirc_dot(w, y), ssxcirc_dot(w, x));
        if (phi < 0.0)
            phi += ssxcirc_two_pi;
        P[3] = phi;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j][3] < entries[i][3]) {
                double tmp[4];
                std::memcpy(tmp, entries[i], sizeof tmp);
                std::memcpy(entries[i], entries[j], sizeof tmp);
                std::memcpy(entries[j], tmp, sizeof tmp);
            }
    NuxLocalVec<double, 32> cuts;
    cuts.push_back(0.0);
    for (double *P : entries) {
        const double phi = P[3];
        // Crossings at the start or end add no knot; nor do repeats.
        if (R * phi > NUX_tol_dist && R * (sweep - phi) > NUX_tol_dist && R * (phi - cuts.back()) > NUX_tol_dist)
            cuts.push_back(phi);
    }
    cuts.push_back(sweep);
    NUX_SPLINE *bs = nullptr;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        NUX_SPLINE *arc = nux_bs_carc_ang(C, n, R, S, cuts[i], cuts[i + 1], 3);
        if (!arc) {
            nux_delete(&bs);
            return nullptr;
        }
        if (!bs) {
            bs = arc;
            continue;
        }
        if (nux_bs_tmerge(bs, &arc) < 0) {
            nux_delete(&arc);
            nux_delete(&bs);
            return nullptr;
        }
        if (arc)
            nux_delete(&arc);
    }
    bs->ctype = 3;
    return nux_crv_bs(bs);
}

void nux_xss_bs_trim(NUX_XSS_3D_HEADER *h, NUX_SPLINE *bs, int *err)
{
    if (err)
        *err = 0;
    if (!h || !bs || !bs->node0 || !bs->noden)
        return;
    NUX_SURFACE *A = ssxcirc_A(h), *B = ssxcirc_B(h);
    int e = 0;
    auto on_both = [&](const double *P) { return ssxcirc_on(A, P, &e) && !e && ssxcirc_on(B, P, &e) && !e; };
    NuxLocalVec<NUX_CNODE *, 32> spans;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden; nd = nd->next)
        if (nd->next && *nd->next->t > *nd->t)
            spans.push_back(nd);
    const bool closed = nux_get_form_bs(bs) != 0;
    NUX_CURVE *kept = nullptr;
    bool first_start_on = false, prev_end_on = false;
    NUX_CNODE *cursor = bs->node;
    // Middle tests first: a spline inside over every span is kept whole.
    // The tests stop at the first failed search, as the span loop would.
    NuxLocalVec<char, 32> mid_in;
    for (size_t i = 0; i < spans.size(); ++i) {
        double M[4];
        nux_eval_bs_0(0.5 * (*spans[i]->t + *spans[i]->next->t), bs, M);
        const bool in = on_both(M);
        if (e)
            break;
        mid_in.push_back(in ? 1 : 0);
    }
    const size_t tested = mid_in.size();
    e = 0;
    if (tested == spans.size() && std::find(mid_in.begin(), mid_in.end(), 0) == mid_in.end()) {
        NUX_SPLINE *whole = ssxcirc_whole_bez(bs, spans);
        if (whole) {
            bs->node = cursor ? cursor : bs->node0;
            NUX_CURVE *c = nux_crv_bs(whole);
            if (!c) {
                nux_delete(&whole);
                if (err)
                    *err = 1;
                return;
            }
            nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), c);
            return;
        }
    }
    for (size_t i = 0; i < spans.size() && !e; ++i) {
        NUX_CNODE *nd = spans[i];
        const double t0 = *nd->t, t1 = *nd->next->t;
        double S[4], E[4];
        if (i == tested) {
            e = 1;
            break;
        }
        const bool inside = mid_in[i] != 0;
        if (inside) {
            bs->node = nd;
            NUX_SPLINE *b = nux_bs_sp_to_Bez(bs, nullptr);
            NUX_SPLINE *own = b ? nux_bs_copy(b, nullptr, nullptr) : nullptr;
            nux_Bez_ret(&b);
            if (!own) {
                e = 1;
                break;
            }
            if (!kept) {
                kept = nux_crv_bs(own);
                kept->form = -1;
            } else {
                nux_crv_app_bs(kept, own);
            }
            prev_end_on = false;
            continue;
        }
        nux_eval_bs_0(t0, bs, S);
        if (on_both(S)) {
            if (i == 0) {
                if (closed)
                    first_start_on = true;
                else
                    ssxcirc_app_pt(h, S);
            } else if (prev_end_on) {
                ssxcirc_app_pt(h, S);
            }
        }
        nux_eval_bs_0(t1, bs, E);
        const bool end_on = on_both(E);
        if (i + 1 == spans.size()) {
            if (end_on && (!closed || first_start_on))
                ssxcirc_app_pt(h, E);
        }
        prev_end_on = end_on;
    }
    bs->node = cursor ? cursor : bs->node0;
    if (e) {
        if (err)
            *err = 1;
        nux_db_crv(&kept);
        return;
    }
    if (!kept)
        return;
    kept->form = -1;
    NUX_CRVS_LIST *parts = nullptr;
    nux_crvl_crv(*kept->bs0->node0->t, kept, 0, &parts);
    if (parts) {
        for (NUX_CRVS *l = parts->crvs0; l; l = l->next) {
            if (l->crv) {
                nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), l->crv);
                l->crv = nullptr;
            }
            if (l->next == parts->crvs0)
                break;
        }
        nux_db_crvl(&parts);
    }
    nux_db_crv(&kept);
}

int nux_pt_to_sph(const double *P, const NUX_PRO_SPH *sph, double *out)
{
    double d[3];
    ssxcirc_sub(P, sph->centre, d);
    const double l = ssxcirc_len(d);
    if (l < NUX_tol_dist)
        return 0;
    ssxcirc_axpy(sph->centre, sph->radius / l, d, out);
    return 1;
}

int nux_pt_to_cyl(const double *P, const NUX_PRO_CYL *cyl, double *out)
{
    double d[3], F[3];
    ssxcirc_sub(P, cyl->cen0, d);
    ssxcirc_axpy(cyl->cen0, ssxcirc_dot(d, cyl->axis), cyl->axis, F);
    ssxcirc_sub(P, F, d);
    const double l = ssxcirc_len(d);
    if (l < NUX_tol_dist)
        return 0;
    ssxcirc_axpy(F, cyl->radius / l, d, out);
    return 1;
}

int nux_x_sph_cyl(NUX_XSS_3D_HEADER *h, int reversed, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    NUX_SURFACE *cyl = reversed ? ssxcirc_A(h) : ssxcirc_B(h), *sph = reversed ? ssxcirc_B(h) : ssxcirc_A(h);
    if (nux_get_srf_type(cyl) != 2 || nux_get_srf_type(sph) != 4)
        return 0;
    int st = 0;
    auto *pc = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cyl, &st));
    auto *ps = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(sph, &st));
    if (!pc || !ps)
        return 0;
    double c1[3], c2[3], pt[3];
    const int typ = nux_xss_cysp_typ(cyl, sph, NUX_tol_dist, c1, c2, pt);
    if (typ == 1 || typ < 0)
        return 0;
    if (typ == 2) {
        double a[3], b[3];
        int e = 0;
        if (nux_pt_to_cyl(pt, pc, a) && nux_pt_to_sph(pt, ps, b) && ssxcirc_on(cyl, a, &e) && !e &&
            ssxcirc_on(sph, b, &e) && !e)
            ssxcirc_app_pt(h, pt);
        if (e) {
            if (err)
                *err = 1;
            return 0;
        }
        return 1;
    }
    if (typ < 3 || typ > 7)
        return 1;
    double n1[3], n2[3];
    for (int k = 0; k < 3; ++k) {
        n1[k] = reversed ? pc->axis[k] : -pc->axis[k];
        n2[k] = -n1[k];
    }
    const bool want1 = typ != 6, want2 = typ == 6 || typ == 7;
    for (int which = 0; which < 2; ++which) {
        if (!(which ? want2 : want1))
            continue;
        const int r = ssxcirc_circle(h, sph, cyl, which ? c2 : c1, which ? n2 : n1, pc->radius, err);
        if (r == -1 || r == -2)
            return 0;
    }
    return 1;
}

int nux_x_sph_pln(NUX_XSS_3D_HEADER *h, int reversed, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    NUX_SURFACE *pln = reversed ? ssxcirc_A(h) : ssxcirc_B(h), *sph = reversed ? ssxcirc_B(h) : ssxcirc_A(h);
    const int tp = nux_get_srf_type(pln);
    if ((tp != 1 && tp != 21) || nux_get_srf_type(sph) != 4)
        return 0;
    int st = 0;
    auto *pp = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(pln, &st));
    auto *ps = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(sph, &st));
    if (!pp || !ps)
        return 0;
    double centre[3], radius = 0.0;
    const int typ = nux_xss_plsp_typ(pln, sph, NUX_tol_dist, centre, &radius);
    if (typ >= 1 && typ <= 3) {
        double n[3];
        const bool flip = (reversed != 0) == (ps->orient == 1);
        for (int k = 0; k < 3; ++k)
            n[k] = flip ? -pp->normal[k] : pp->normal[k];
        return ssxcirc_circle(h, sph, pln, centre, n, radius, err) == 1 ? 1 : 0;
    }
    if (typ == 4) {
        int e = 0;
        if (ssxcirc_on(sph, centre, &e) && !e && ssxcirc_on(pln, centre, &e) && !e)
            ssxcirc_app_pt(h, centre);
        if (e) {
            if (err)
                *err = 1;
            return 0;
        }
        return 1;
    }
    return typ < 0 ? 0 : 1;
}

int nux_x_sph_sph(NUX_XSS_3D_HEADER *h, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    NUX_SURFACE *A = ssxcirc_A(h), *B = ssxcirc_B(h);
    if (nux_get_srf_type(A) != 4 || nux_get_srf_type(B) != 4)
        return 0;
    double m = 0.0, pt[3], D[3], radius = 0.0;
    int ta = 0, tb = 0;
    const int typ = nux_xss_spsp_typ(A, B, NUX_tol_dist, &m, pt, D, &radius, &ta, &tb);
    if (typ == 2 || typ == 3) {
        int e = 0;
        if (ssxcirc_on(A, pt, &e) && !e && ssxcirc_on(B, pt, &e) && !e)
            ssxcirc_app_pt(h, pt);
        if (e) {
            if (err)
                *err = 1;
            return 0;
        }
        return 1;
    }
    if (typ == 5)
        return ssxcirc_circle(h, A, B, pt, D, radius, err) == 1 ? 1 : 0;
    return typ < 0 ? 0 : 1;
}

int nux_x_cyl_cyl(NUX_XSS_3D_HEADER *h, int *err)
{
    if (err)
        *err = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    NUX_SURFACE *A = ssxcirc_A(h), *B = ssxcirc_B(h);
    if (nux_get_srf_type(A) != 2 || nux_get_srf_type(B) != 2)
        return 0;
    int st = 0;
    auto *pa = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(A, &st));
    auto *pb = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(B, &st));
    if (!pa || !pb)
        return 0;
    double l1s[3], l1e[3], l1d[3], l2s[3], l2e[3], l2d[3], pt[3], m = 0.0;
    const int typ = nux_xss_cycy_typ(A, B, NUX_tol_dist, l1s, l1e, l1d, l2s, l2e, l2d, pt, &m);
    if (typ == 0)
        return 1;
    if (typ < 0 || typ == 1 || typ >= 6)
        return 0;
    int e = 0;
    auto on_both = [&](const double *P) {
        double a[3], b[3];
        return nux_pt_to_cyl(P, pa, a) && ssxcirc_on(A, a, &e) && !e && nux_pt_to_cyl(P, pb, b) &&
               ssxcirc_on(B, b, &e) && !e;
    };
    if (typ == 2) {
        if (on_both(pt))
            ssxcirc_app_pt(h, pt);
    } else {
        for (int which = 0; which < (typ == 5 ? 2 : 1) && !e; ++which) {
            const double *s = which ? l2s : l1s, *t = which ? l2e : l1e;
            if (on_both(s) && on_both(t))
                if (NUX_CURVE *c = nux_crv_line_2pt(s, t, 3))
                    nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(h->x_crvs), c);
        }
    }
    if (e) {
        if (err)
            *err = 1;
        return 0;
    }
    return 1;
}

int nux_x_pl_pl(NUX_XSS_3D_HEADER *h)
{
    if (!h || !h->srfA || !h->srfB)
        return 0;
    std::vector<ssxcirc_seg> segs;
    const int n = ssxcirc_pl_pl_segs(ssxcirc_A(h), ssxcirc_B(h), segs);
    if (n < 0)
        return 0;
    if (n == 0)
        return 1;
    if (n == 1 && nux_q_dist1(segs[0].s, segs[0].e, NUX_tol_dist, 3)) {
        double M[3];
        for (int k = 0; k < 3; ++k)
            M[k] = 0.5 * (segs[0].s[k] + segs[0].e[k]);
        ssxcirc_app_pt(h, M);
        return 1;
    }
    NUX_CURVE *c = nux_bld_crv(3);
    if (!c)
        return 0;
    for (int i = 0; i < n; ++i)
        if (NUX_SPLINE *bs = nux_bs_line_2pt(segs[static_cast<size_t>(i)].s, segs[static_cast<size_t>(i)].e, 3))
            nux_crv_app_bs(c, bs);
    if (!c->bs0) {
        nux_db_crv(&c);
        return 1;
    }
    nux_set_form_crv_invalid(c);
    nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(n == 1 ? h->x_crvs : h->x_crvs_ov), c);
    return 1;
}

} // extern "C"
