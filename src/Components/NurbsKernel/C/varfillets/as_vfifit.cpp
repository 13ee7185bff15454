// The variable fillet's surface through its cross sections: chains of
// rational Hermite bi-patches split until they fit, or skinned cubic
// surfaces halved until they fit.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

namespace {

// Follows next from first and stops at n, because the sections form a ring with no null end.
std::vector<as_vfi_xse *> vfifit_run(as_vfi_xse *first, int n)
{
    std::vector<as_vfi_xse *> v;
    for (as_vfi_xse *x = first; x && (int)v.size() < n; x = x->next)
        v.push_back(x);
    return v;
}

// Middle control point of a section's arc in homogeneous form and its rate.
bool vfifit_middle(const as_vfi_xse *x, double *H, double *H1)
{
    // The section is a rational quadratic arc. h runs from the centre to the chord's middle, so
    // its length over r is the cosine of half the arc's angle, which is the middle weight w. For a
    // quarter circle of radius 1, w is 0.707.
    const double r = x->r;
    double M[3], h[3], R1[3];
    nux_V_mid(x->pnt1, x->pnt2, M, 3);
    nux_V_AmB(M, x->ctr, h, 3);
    const double hl = nux_v_len(h, 3);
    // Near a half turn h vanishes and the end tangents no longer meet, so there is no middle point
    // to return.
    if (hl * r < NUX_tol_mach10)
        return false;
    const double w = hl / r;
    double h1[3], T[3], tm[3];
    nux_V_mid(x->tan1, x->tan2, tm, 3);
    nux_V_AmB(tm, x->dctr, h1, 3);
    const double w1 = nux_v_dot(h1, h, 3) / (hl * r) - w * x->dr / r;
    nux_V_AmB(x->pnt1, x->ctr, R1, 3);
    const double k = nux_v_dot(h, R1, 3);
    if (k < NUX_tol_mach10)
        return false;
    // A lies along h where the two end tangents meet. In the quarter circle k is 0.5 and q is 2,
    // which puts A at 1.414 from the centre.
    const double q = r * r / k;
    double A[3], A1[3];
    nux_V_ApbB(x->ctr, q, h, A, 3);
    nux_V_AmB(x->tan1, x->dctr, T, 3);
    // g is the relative rate of k. A1 follows by differentiating ctr + r * r / k * h, and H1 by
    // the product rule on w * A.
    const double g = (nux_v_dot(h1, R1, 3) + nux_v_dot(h, T, 3)) / k;
    for (int c = 0; c < 3; ++c) {
        A1[c] = x->dctr[c] + q * (h1[c] - g * h[c]) + 2.0 * r * x->dr / k * h[c];
        H[c] = w * A[c];
        H1[c] = w1 * A[c] + w * A1[c];
    }
    H[3] = w;
    H1[3] = w1;
    return true;
}

void vfifit_set(NUX_SNODE *n, const double *P, double w)
{
    for (int c = 0; c < 3; ++c)
        n->Pw[c] = w * P[c];
    n->Pw[3] = w;
}

NUX_SURFACE *vfifit_hermite_patch(const as_vfi_xse *a, const as_vfi_xse *b)
{
    double Ha[4], Ha1[4], Hb[4], Hb1[4];
    if (!vfifit_middle(a, Ha, Ha1) || !vfifit_middle(b, Hb, Hb1))
        return nullptr;
    NUX_SURFACE *s = nux_get_bi_Bez(3, 2, 1, 1, 3);
    if (!s)
        return nullptr;
    NUX_SNODE *row = s->node0;
    for (int i = 0; i < 4; ++i, row = row->unext) {
        const as_vfi_xse *x = i < 2 ? a : b;
        // Positions and rates become Bezier rows at a, a + a'/3, b - b'/3 and b, so the factor is
        // 0 on the outer rows. The middle column is moved in homogeneous form, weight included;
        // the end columns keep weight 1, so both contact edges are plain cubics.
        const double f = i == 0 || i == 3 ? 0.0 : (i == 1 ? 1.0 / 3.0 : -1.0 / 3.0);
        double P1[3], P2[3], H[4];
        nux_V_ApbB(x->pnt1, f, x->tan1, P1, 3);
        nux_V_ApbB(x->pnt2, f, x->tan2, P2, 3);
        const double *Hm = i < 2 ? Ha : Hb, *Hd = i < 2 ? Ha1 : Hb1;
        for (int c = 0; c < 4; ++c)
            H[c] = Hm[c] + f * Hd[c];
        vfifit_set(row, P1, 1.0);
        for (int c = 0; c < 4; ++c)
            row->vnext->Pw[c] = H[c];
        vfifit_set(row->vnext->vnext, P2, 1.0);
    }
    s->ratu = s->ratv = -1;
    nux_srf_to_real(s);
    // Each patch takes its sections' own parameters, so neighbouring patches share a u value where
    // they are joined.
    nux_srf_chv_lnu(s, a->u, b->u);
    nux_srf_chv_lnv(s, 0.0, 1.0);
    nux_srf_drop_derived(s);
    return s;
}

// Distance and sine of the normals from the fillet point P (normal N) to
// the nearest side object of the ring; false when none answers.
bool vfifit_near_side(as_vfi_ve *ring, int side, const double *P, const double *N, double *dist, double *sine)
{
    // The whole ring is tried and the nearest answer wins, as the fillet point may lie on another
    // edge's object. On a face, a point counts only inside the trimmed part.
    bool any = false;
    as_vfi_ve *v = ring;
    do {
        NUX_FACE *f;
        NUX_SURFACE *s;
        double uv[2], Q[3], M[3];
        if (as_vfi_obj_get_fsrf(side == 1 ? v->obj1 : v->obj2, 1, &f, &s) && rma_clspt_srf(s, P, 0, uv) >= 0 &&
            (!f || as_vfi_f_uv_act(f, uv, NUX_tol_dist)) && nux_eval2_0normal(uv[0], uv[1], s, 0, Q, M) >= 0) {
            const double d = nux_v_dist(P, Q, 3);
            if (!any || d < *dist) {
                // The sign of c drops out, so opposed normals count as tangent: c = -1 gives 0 and
                // c = 0.8 gives 0.6. fabs absorbs a c rounded slightly past 1.
                const double c = nux_v_dot(N, M, 3);
                *dist = d;
                *sine = std::sqrt(std::fabs(1.0 - c * c));
                any = true;
            }
        }
        v = v->next;
    } while (v != ring);
    return any;
}

bool vfifit_check(as_vfi_ve *ring, NUX_SURFACE *p, double tol, double atol)
{
    // Side 1 is the edge at the lower v and side 2 the one at the upper. Six points are tested, at
    // both ends and the middle of u. A point for which no side object answers fails the patch,
    // which makes the caller split.
    double d[4];
    if (nux_domain(p, d) != 0)
        return false;
    double dmax = 0.0, s1 = 0.0, s2 = 0.0;
    for (double u : {d[0], 0.5 * (d[0] + d[2]), d[2]})
        for (int side = 1; side <= 2; ++side) {
            double P[3], N[3], dist = 0.0, sine = 0.0;
            if (nux_eval2_0normal(u, side == 1 ? d[1] : d[3], p, 0, P, N) < 0 ||
                !vfifit_near_side(ring, side, P, N, &dist, &sine))
                return false;
            dmax = std::fmax(dmax, dist);
            (side == 1 ? s1 : s2) = std::fmax(side == 1 ? s1 : s2, sine);
        }
    return dmax <= tol && s1 <= atol && s2 <= atol;
}

void vfifit_join(NUX_SURFACE **acc, NUX_SURFACE *next)
{
    if (!*acc)
        *acc = next;
    else
        nux_srf_mrg_u(*acc, &next);
}

// Returns the surface between a and b, or null if a section cannot be computed or a patch still
// fails at depth 10, where the interval is 1/1024 of the first.
NUX_SURFACE *vfifit_pair(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *a, as_vfi_xse *b, double tol, double atol,
                         int depth)
{
    if (depth > 10)
        return nullptr;
    // The rates must suit the interval, so they are scaled by the distance between centres right
    // before each patch. A section shared by two pairs, with gaps 4 and 2, is set with 4 for the
    // one and then with 2 for the other.
    const double speed = nux_v_dist(a->ctr, b->ctr, 3);
    as_vfi_xse_set_derivs(a, law, speed);
    as_vfi_xse_set_derivs(b, law, speed);
    NUX_SURFACE *p = vfifit_hermite_patch(a, b);
    if (!p)
        return nullptr;
    if (vfifit_check(ring, p, tol, atol))
        return p;
    nux_delete(&p);
    as_vfi_xse m{};
    if (!as_vfi_xse_calc_u(ring, law, 0.5 * (a->u + b->u), &m))
        return nullptr;
    as_vfi_xse *mid = as_vfi_bld_xse_from_xse(a, &m);
    NUX_SURFACE *l = vfifit_pair(ring, law, a, mid, tol, atol, depth + 1);
    if (!l)
        return nullptr;
    NUX_SURFACE *r = vfifit_pair(ring, law, mid, b, tol, atol, depth + 1);
    if (!r) {
        nux_delete(&l);
        return nullptr;
    }
    nux_srf_mrg_u(l, &r);
    return l;
}

NUX_SURFACE *vfifit_hermite(as_vfi_ve *ring, NUX_CURVE *law, as_vfi_xse *first, int n, double tol, double atol)
{
    const std::vector<as_vfi_xse *> run = vfifit_run(first, n);
    NUX_SURFACE *acc = nullptr;
    for (size_t i = 0; i + 1 < run.size(); ++i) {
        NUX_SURFACE *p = vfifit_pair(ring, law, run[i], run[i + 1], tol, atol, 0);
        if (!p) {
            if (acc)
                nux_delete(&acc);
            return nullptr;
        }
        vfifit_join(&acc, p);
    }
    return acc;
}

// Four control points of a cubic close to the section's arc.
void vfifit_arc_points(const as_vfi_xse *x, double *out)
{
    double R1[3], R2[3], b[3], t1[3], t2[3], C[3], t[3];
    nux_V_AmB(x->pnt1, x->ctr, R1, 3);
    nux_V_AmB(x->pnt2, x->ctr, R2, 3);
    nux_V_AmB(x->pnt2, x->pnt1, C, 3);
    const double c = nux_v_len(C, 3);
    if (c < NUX_tol_machsqrt) {
        for (int k = 0; k < 4; ++k)
            nux_V_copy(x->pnt1, out + 3 * k, 3);
        return;
    }
    nux_V_unit_eps(nux_V_AxB(R2, R1, t), b, 3, NUX_tol_mach10);
    nux_V_aA(1.0 / x->r, nux_V_AxB(R1, b, t), t1, 3);
    nux_V_aA(1.0 / x->r, nux_V_AxB(R2, b, t), t2, 3);
    // d is the handle length that brings the cubic onto the arc at its middle. For a quarter
    // circle of radius 1 the chord is 1.414 and the tangent's cosine to it 0.707, so d is 0.943 /
    // 1.707 = 0.552.
    const double d = (2.0 / 3.0) * c / (nux_v_dot(t1, C, 3) / c + 1.0);
    nux_V_copy(x->pnt1, out, 3);
    nux_V_ApbB(x->pnt1, d, t1, out + 3, 3);
    nux_V_AmbB(x->pnt2, d, t2, out + 6, 3);
    nux_V_copy(x->pnt2, out + 9, 3);
}

double vfifit_turning(const std::vector<as_vfi_xse *> &run, int which)
{
    // Adds the angles between successive chords through one side's contacts. Repeated contacts
    // give no direction and are passed over; the bounds on c keep acos within its domain.
    double T = 0.0;
    for (size_t i = 1; i + 1 < run.size(); ++i) {
        const double *A = which == 1 ? run[i - 1]->pnt1 : run[i - 1]->pnt2;
        const double *B = which == 1 ? run[i]->pnt1 : run[i]->pnt2;
        const double *C = which == 1 ? run[i + 1]->pnt1 : run[i + 1]->pnt2;
        double a[3], b[3], ua[3], ub[3];
        nux_V_AmB(B, A, a, 3);
        nux_V_AmB(C, B, b, 3);
        if (!nux_V_unit_eps(a, ua, 3, NUX_tol_mach10) || !nux_V_unit_eps(b, ub, 3, NUX_tol_mach10))
            continue;
        const double c = nux_v_dot(ua, ub, 3);
        T += c >= 1.0 ? 0.0 : (c <= -1.0 ? M_PI : std::acos(c));
    }
    return T;
}

NUX_SURFACE *vfifit_skin_once(const std::vector<as_vfi_xse *> &run, double f)
{
    // The four control points of a section are handled as one point in 12 dimensions, so a single
    // fit gives all four rows the same knots.
    const int n = (int)run.size();
    std::vector<double> pts((size_t)n * 12);
    std::vector<const double *> rows((size_t)n);
    for (int i = 0; i < n; ++i) {
        vfifit_arc_points(run[(size_t)i], &pts[(size_t)i * 12]);
        rows[(size_t)i] = &pts[(size_t)i * 12];
    }
    // The more the contacts turn, the larger the count given to the fit: a total turning of 2.0
    // gives 1 + 2 = 3. Fewer than three sections have no turning to measure.
    const int m = n < 3 ? 1 : 1 + (int)std::trunc((vfifit_turning(run, 1) + vfifit_turning(run, 2)) / 0.7854);
    int st = 0;
    // A fit that stops refining short of f still comes back; the measures
    // below judge it.
    NUX_SPLINE *bs = nux_bs_cub_fit_lsq_pts_dir(12, n, rows.data(), nullptr, nullptr, f, 0.2, m, nullptr, &st);
    if (!bs)
        return nullptr;
    nux_bs_chv_ln(bs, run.front()->u, run.back()->u);
    NUX_SPLINE *bez = nux_Bez_get(3, 0, 0, 3);
    NUX_SURFACE *s = bez ? nux_bld_srf_uv_bs(3, bs, bez) : nullptr;
    bool ok = s != nullptr;
    if (s) {
        // The fitted curve's points are dealt out to the surface here, numbers 3k to 3k + 2 going
        // to row k. Both lists must end together, or the surface is dropped.
        NUX_CNODE *c = bs->node0;
        NUX_SNODE *col = s->node0;
        for (; ok && col && col->Pw; col = col->unext, c = c->next) {
            if (!c || !c->Pw) {
                ok = false;
                break;
            }
            NUX_SNODE *n = col;
            for (int k = 0; k < 4; ++k, n = n ? n->vnext : nullptr) {
                if (!n || !n->Pw) {
                    ok = false;
                    break;
                }
                nux_V_copy(c->Pw + 3 * k, n->Pw, 3);
            }
        }
        if (ok && c && c->Pw)
            ok = false;
    }
    if (bez)
        nux_Bez_ret(&bez);
    nux_delete(&bs);
    if (!ok) {
        if (s)
            nux_delete(&s);
        return nullptr;
    }
    s->poleu = (nux_q_srf_sing(s, 3) ? 1 : 0) | (nux_q_srf_sing(s, 1) ? 2 : 0);
    s->polev = (nux_q_srf_sing(s, 0) ? 1 : 0) | (nux_q_srf_sing(s, 2) ? 2 : 0);
    nux_srf_drop_derived(s);
    nux_box(s);
    return s;
}

// Closest point of P on srf from a guess and without one, the better kept.
double vfifit_clsp(NUX_SURFACE *srf, const double *P, double *uv)
{
    // Both searches work on copies, so uv changes only for an answer that is kept. The result is
    // -1 with uv untouched when neither answers.
    double g[2] = {uv[0], uv[1]}, h[2] = {uv[0], uv[1]}, Q[4];
    double best = -1.0;
    if (rma_clspt_srf(srf, P, 1, g) >= 0 && nux_eval2_0(g[0], g[1], srf, Q) >= 0) {
        best = nux_v_dist(P, Q, 3);
        uv[0] = g[0], uv[1] = g[1];
    }
    if (rma_clspt_srf(srf, P, 0, h) >= 0 && nux_eval2_0(h[0], h[1], srf, Q) >= 0) {
        const double d = nux_v_dist(P, Q, 3);
        if (best < 0.0 || d < best) {
            best = d;
            uv[0] = h[0], uv[1] = h[1];
        }
    }
    return best;
}

// Largest distance of the sections' arcs from s and largest sines per side.
void vfifit_measure(NUX_SURFACE *s, const std::vector<as_vfi_xse *> &run, double *dist, double *sine1,
                    double *sine2)
{
    *dist = *sine1 = *sine2 = 0.0;
    const int n = (int)run.size();
    // An end shrunk to a point has no usable normal, so the section there is left out. The
    // tangency loop also skips the first and last sections: of 6 sections counted from 0, with a
    // pole at the start, numbers 2 to 4 are tested.
    const int lo = nux_q_srf_sing(s, 0) ? 1 : 0, hi = nux_q_srf_sing(s, 2) ? 1 : 0;
    for (int i = 1 + lo; i < n - 1 - hi; ++i)
        for (int side = 1; side <= 2; ++side) {
            const as_vfi_xse *x = run[(size_t)i];
            NUX_FACE *f;
            NUX_SURFACE *o;
            double P[3], N[3], Q[3], M[3];
            if (nux_eval2_0normal(x->u, side == 1 ? 0.0 : 1.0, s, 0, P, N) < 0 ||
                !as_vfi_obj_get_fsrf(side == 1 ? x->obj1 : x->obj2, 1, &f, &o))
                continue;
            double uv[2] = {side == 1 ? x->uv1[0] : x->uv2[0], side == 1 ? x->uv1[1] : x->uv2[1]};
            if (vfifit_clsp(o, P, uv) < 0.0 || nux_eval2_0normal(uv[0], uv[1], o, 0, Q, M) < 0)
                continue;
            const double c = nux_v_dot(N, M, 3);
            double &sn = side == 1 ? *sine1 : *sine2;
            sn = std::fmax(sn, std::sqrt(std::fabs(1.0 - c * c)));
        }
    for (int i = lo; i < n - hi; ++i) {
        const as_vfi_xse *x = run[(size_t)i];
        double R1[3], R2[3], ax[3], t[3];
        nux_V_AmB(x->pnt1, x->ctr, R1, 3);
        nux_V_AmB(x->pnt2, x->ctr, R2, 3);
        const bool same = nux_v_dist(x->pnt1, x->pnt2, 3) < NUX_tol_dist;
        const bool plane = nux_V_unit_eps(nux_V_AxB(R1, R2, t), ax, 3, NUX_tol_mach10) != 0;
        const double ang = plane ? std::acos(std::fmax(-1.0, std::fmin(1.0, nux_v_dot(R1, R2, 3) /
                                                                             (nux_v_len(R1, 3) * nux_v_len(R2, 3)))))
                                 : 0.0;
        double uv[2] = {x->u, 0.0};
        for (int k = 1; k <= 5; ++k) {
            double X[3];
            if (same) {
                nux_V_copy(x->pnt1, X, 3);
            } else if (plane) {
                // R1 turned about the arc's axis.
                double B[3];
                // B is R1 turned by a right angle in the arc's plane, so the sum stays on the
                // circle. A quarter arc is sampled at 18, 36, 54, 72 and 90 degrees.
                nux_V_AxB(ax, R1, B);
                const double a = ang * k / 5.0;
                for (int c = 0; c < 3; ++c)
                    X[c] = x->ctr[c] + std::cos(a) * R1[c] + std::sin(a) * B[c];
            } else {
                nux_V_aApbB(1.0 - (k - 1) / 5.0, x->pnt1, (k - 1) / 5.0, x->pnt2, X, 3);
            }
            const double d = vfifit_clsp(s, X, uv);
            if (d > *dist)
                *dist = d;
        }
    }
}

NUX_SURFACE *vfifit_skin(std::vector<as_vfi_xse *> run, double tol, double atol, double f)
{
    NUX_SURFACE *s = vfifit_skin_once(run, f);
    if (!s)
        return nullptr;
    double d, s1, s2;
    vfifit_measure(s, run, &d, &s1, &s2);
    if (d < tol && s1 < atol && s2 < atol)
        return s;
    // The halves share section h - 1, so they meet on it: 9 sections split into 4 and 6. With 5 or
    // fewer the surface is returned even when it misses the tolerances.
    const int n = (int)run.size(), h = n / 2;
    if (h <= 2 || n - h + 1 <= 2)
        return s;
    nux_delete(&s);
    NUX_SURFACE *a = vfifit_skin(std::vector<as_vfi_xse *>(run.begin(), run.begin() + h), tol, atol, f);
    if (!a)
        return nullptr;
    NUX_SURFACE *b = vfifit_skin(std::vector<as_vfi_xse *>(run.begin() + (h - 1), run.end()), tol, atol, f);
    if (!b) {
        nux_delete(&a);
        return nullptr;
    }
    nux_srf_mrg_u(a, &b);
    return a;
}

NUX_SURFACE *vfifit_piece(as_vfi_ve *ring, NUX_CURVE *law, int method, as_vfi_xse *first, int n, double tol,
                          double atol)
{
    if (n < 2)
        return nullptr;
    if (method == 1)
        return vfifit_hermite(ring, law, first, n, tol, atol);
    double lo[1] = {0.0}, hi[1] = {0.0};
    nux_box(law);
    nux_box_get(law, lo, hi);
    // The fit's tolerance shrinks with the smallest radius and the allowed sine: with tol 0.01,
    // radius 2 and atol 0.01 it is 0.005.
    const double f = std::fmin(tol, 0.25 * lo[0] * atol);
    return vfifit_skin(vfifit_run(first, n), tol, atol, f);
}

int vfifit_between(as_vfi_xse *from, as_vfi_xse *to)
{
    // The section given as to must lie in the same ring, or this walk never ends.
    int k = 0;
    for (as_vfi_xse *x = from; x != to; x = x->next)
        ++k;
    return k;
}

} // namespace

extern "C" {

// The sections from start to end are fitted by themselves, so those of an extension do not shape
// the fillet proper. If that piece fails, the whole fit fails; an outer piece that fails is just
// left out.
NUX_SURFACE *as_vfi_fit_srf(as_vfi_ve *ring, NUX_CURVE *law, int count, int method, as_vfi_xse *head,
                            as_vfi_xse *start, as_vfi_xse *end, double tol, double atol, double spare, int *status)
{
    (void)spare;
    *status = 0;
    if (!ring || !head || !start || !end) {
        *status = -1;
        return nullptr;
    }
    const int i = vfifit_between(head, start);
    const int e = vfifit_between(end, head->prev);
    // count - e - i includes both start and end. With 12 sections, one before start and one after
    // end, the main piece has 10 and each outer piece 2, sharing start or end with it.
    NUX_SURFACE *main = vfifit_piece(ring, law, method, start, count - e - i, tol, atol);
    if (!main) {
        *status = -1;
        return nullptr;
    }
    if (i > 0) {
        NUX_SURFACE *sp = vfifit_piece(ring, law, method, head, i + 1, tol, atol);
        if (sp) {
            // Merging goes in rising u, so the leading piece takes the main one on and becomes the
            // result.
            nux_srf_mrg_u(sp, &main);
            main = sp;
        }
    }
    if (e > 0) {
        NUX_SURFACE *ep = vfifit_piece(ring, law, method, end, e + 1, tol, atol);
        if (ep)
            nux_srf_mrg_u(main, &ep);
    }
    return main;
}

} // extern "C"
