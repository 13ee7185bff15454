// Fillet segments of one radius: per span between spine points a bi-Bezier
// patch interpolating the circular cross sections at both ends with their
// derivatives along the spine, checked against both surfaces and split at
// an exact middle cross section until it fits.
#include "NurbsKernel/C/fillets/nux_filsrf.h"
#include "NurbsKernel/C/fillets/nux_filspan.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum FilcResult { FILC_FAILED, FILC_NOT_FITTED, FILC_FITTED };

// What a segment accumulates span by span.
struct FilcAcc {
    NUX_SURFACE *srf = nullptr;
    NUX_CURVE *spine = nullptr, *pc1 = nullptr, *pc2 = nullptr;

    void clear()
    {
        nux_delete(&srf);
        nux_delete(&spine);
        nux_delete(&pc1);
        nux_delete(&pc2);
    }
};

// An end record with the partials of both offsets and both surfaces at
// its parameters, evaluated once however often the record is rescaled.
struct FilcEnd {
    nux_fil_xs x{};
    bool have = false;
    double Ou[2][3], Ov[2][3], Bu[2][3], Bv[2][3];

    bool partials(nux_fil_h *prob)
    {
        if (have)
            return true;
        NUX_SURFACE *off[2] = {prob->off1, prob->off2}, *base[2] = {prob->srf1, prob->srf2};
        const double *uv[2] = {x.uv1, x.uv2};
        for (int s = 0; s < 2; ++s) {
            double P[3];
            if (nux_eval2_1(uv[s][0], uv[s][1], off[s], P, Ou[s], Ov[s]) < 0 ||
                nux_eval2_1(uv[s][0], uv[s][1], base[s], P, Bu[s], Bv[s]) < 0)
                return false;
        }
        have = true;
        return true;
    }
};

// Derivatives of the end record rescaled so that a unit step of the span
// parameter covers the chord c.
bool filc_scale(nux_fil_h *prob, FilcEnd &end, double c)
{
    if (!end.partials(prob))
        return false;
    nux_fil_xs &e = end.x;
    double *duv[2] = {e.duv1, e.duv2}, *dir[2] = {e.dir1, e.dir2};
    for (int s = 0; s < 2; ++s) {
        double T[3];
        for (int k = 0; k < 3; ++k)
            T[k] = duv[s][0] * end.Ou[s][k] + duv[s][1] * end.Ov[s][k];
        const double L = nux_v_len(T, 3);
        if (L < 0.01 * NUX_tol_dist)
            return false;
        const double f = c / L;
        if (s == 0)
            for (int k = 0; k < 3; ++k)
                e.tangent[k] = f * T[k];
        duv[s][0] *= f;
        duv[s][1] *= f;
        for (int k = 0; k < 3; ++k)
            dir[s][k] = duv[s][0] * end.Bu[s][k] + duv[s][1] * end.Bv[s][k];
    }
    return true;
}

// The middle row(s) of the cross section at an end and their derivatives:
// rational (homogeneous point and weight, with derivative) or the two
// inner rows of the non-rational cubic.
struct FilcMid {
    double hw[4], dhw[4];        // rational: (w X, w) and its derivative
    double F[3], dF[3], H[3], dH[3]; // non-rational
};

bool filc_mid(const nux_fil_xs &e, double r, int nonrational, FilcMid &o)
{
    double m[3], p[3], q[3], dp[3], dq[3];
    for (int k = 0; k < 3; ++k) {
        m[k] = 0.5 * (e.contact1[k] + e.contact2[k]);
        p[k] = m[k] - e.center[k];
        q[k] = e.contact1[k] - e.center[k];
        dp[k] = 0.5 * (e.dir1[k] + e.dir2[k]) - e.tangent[k];
        dq[k] = e.dir1[k] - e.tangent[k];
    }
    const double lp = nux_v_len(p, 3);
    if (lp * r < NUX_tol_mach10)
        return false;
    const double w = lp / r, dw = nux_v_dot(dp, p, 3) / (lp * r);
    const double pq = nux_v_dot(p, q, 3);
    if (pq < NUX_tol_mach10)
        return false;
    const double f = r * r / pq, g = (nux_v_dot(dp, q, 3) + nux_v_dot(dq, p, 3)) / pq;
    double X[3], dX[3];
    for (int k = 0; k < 3; ++k) {
        X[k] = e.center[k] + f * p[k];
        dX[k] = e.tangent[k] + f * (dp[k] - g * p[k]);
    }
    if (!nonrational) {
        for (int k = 0; k < 3; ++k) {
            o.hw[k] = w * X[k];
            o.dhw[k] = dw * X[k] + w * dX[k];
        }
        o.hw[3] = w;
        o.dhw[3] = dw;
        return true;
    }
    if (std::fabs(1.0 + w) < NUX_tol_mach10)
        return false;
    const double kk = 4.0 * w / (3.0 * (1.0 + w)), dk = 4.0 * dw / (3.0 * (1.0 + w) * (1.0 + w));
    for (int k = 0; k < 3; ++k) {
        o.F[k] = e.contact1[k] + kk * (X[k] - e.contact1[k]);
        o.H[k] = e.contact2[k] + kk * (X[k] - e.contact2[k]);
        o.dF[k] = e.dir1[k] + kk * (dX[k] - e.dir1[k]) + dk * (X[k] - e.contact1[k]);
        o.dH[k] = e.dir2[k] + kk * (dX[k] - e.dir2[k]) + dk * (X[k] - e.contact2[k]);
    }
    return true;
}

NUX_SPLINE *filc_cubic(const double *A, const double *dA, const double *B, const double *dB, int dim, double t0,
                       double t1)
{
    NUX_SPLINE *bs = nux_bld_bs_kn(dim, nullptr, nullptr, NUX_BEZIER, 3, 1, 0, 0, 1);
    if (!bs)
        return nullptr;
    NUX_CNODE *n0 = bs->node0, *n1 = n0->next, *n2 = n1->next, *n3 = n2->next;
    for (int k = 0; k < dim; ++k) {
        n0->Pw[k] = A[k];
        n1->Pw[k] = A[k] + dA[k] / 3.0;
        n2->Pw[k] = B[k] - dB[k] / 3.0;
        n3->Pw[k] = B[k];
    }
    nux_bs_chv_ln(bs, t0, t1);
    return bs;
}

// The patch of a span over [t0, t1] x [0, 1] with its spine and
// parameter-space rail spans; false when a cross section degenerates.
bool filc_patch(const nux_fil_xs &a, const nux_fil_xs &b, double r, int nonrational, double t0, double t1,
                FilcAcc &out)
{
    FilcMid ma{}, mb{};
    if (!filc_mid(a, r, nonrational, ma) || !filc_mid(b, r, nonrational, mb))
        return false;
    const int mv = nonrational ? 3 : 2, rat = nonrational ? 0 : -1;
    NUX_SURFACE *s = nux_bld_srf_Bez(3, NUX_BEZIER, 3, mv, rat, rat, 0, 0);
    if (!s)
        return false;
    // Columns along u, each a list of rows from side 1 to side 2 with its
    // homogeneous weight.
    double net[4][4][4];
    const nux_fil_xs *ends[2] = {&a, &b};
    const FilcMid *mids[2] = {&ma, &mb};
    for (int col = 0; col < 4; ++col) {
        const int e = col < 2 ? 0 : 1;
        const double sg = col == 0 || col == 3 ? 0.0 : (col == 1 ? 1.0 / 3.0 : -1.0 / 3.0);
        const nux_fil_xs &x = *ends[e];
        const FilcMid &m = *mids[e];
        for (int k = 0; k < 3; ++k) {
            net[col][0][k] = x.contact1[k] + sg * x.dir1[k];
            net[col][mv][k] = x.contact2[k] + sg * x.dir2[k];
        }
        net[col][0][3] = net[col][mv][3] = 1.0;
        if (!nonrational)
            for (int k = 0; k < 4; ++k)
                net[col][1][k] = m.hw[k] + sg * m.dhw[k];
        else {
            for (int k = 0; k < 3; ++k) {
                net[col][1][k] = m.F[k] + sg * m.dF[k];
                net[col][2][k] = m.H[k] + sg * m.dH[k];
            }
            net[col][1][3] = net[col][2][3] = 1.0;
        }
    }
    const int pd = nonrational ? 3 : 4;
    NUX_SNODE *c = s->node0;
    for (int col = 0; col < 4 && c; ++col, c = c->unext) {
        NUX_SNODE *n = c;
        for (int row = 0; row <= mv && n; ++row, n = n->vnext)
            std::memcpy(n->Pw, net[col][row], sizeof(double) * static_cast<size_t>(pd));
    }
    if (!nonrational)
        nux_srf_to_real(s);
    nux_srf_chv_lnu(s, t0, t1);
    nux_srf_chv_lnv(s, 0.0, 1.0);
    nux_srf_drop_derived(s);
    out.srf = s;
    NUX_SPLINE *sp = filc_cubic(a.center, a.tangent, b.center, b.tangent, 3, t0, t1);
    NUX_SPLINE *p1 = filc_cubic(a.uv1, a.duv1, b.uv1, b.duv1, 2, t0, t1);
    NUX_SPLINE *p2 = filc_cubic(a.uv2, a.duv2, b.uv2, b.duv2, 2, t0, t1);
    if (!sp || !p1 || !p2) {
        nux_delete(&sp);
        nux_delete(&p1);
        nux_delete(&p2);
        out.clear();
        return false;
    }
    out.spine = nux_crv_bs(sp);
    out.pc1 = nux_crv_bs(p1);
    out.pc2 = nux_crv_bs(p2);
    return true;
}

// The surface normal where the search ended, from the partials it kept
// there.
bool filc_foot_normal(NUX_SURFACE *srf, const double *uv, const nux_fil_clsp_ev &ev, double *N)
{
    if (ev.have_foot)
        return nux_fil_unit_normal(srf, uv, ev.Su, ev.Sv, N);
    double Q[3];
    return nux_eval2_0normal(uv[0], uv[1], srf, 1, Q, N) >= 0;
}

// Distances and normal sines of the patch's edges against both surfaces
// at five stations; false when a search or an evaluation fails. The middle
// goes first and the first sample out of tolerance ends the check: a patch
// that is split strays most between its ends, and the answer is the same.
// Points the searches evaluated on their way are not evaluated again.
// The side that failed last goes first (*first): one side is usually the
// one that strays, and the answer does not depend on the order.
bool filc_check(nux_fil_h *prob, const FilcAcc &p, double ang_tol, int *first)
{
    double d[4];
    nux_domain(p.srf, d);
    double worst = 0.0, sine = 0.0;
    for (const int k : {2, 1, 3, 0, 4}) {
        const double u = d[0] + k * (d[2] - d[0]) / 4.0;
        for (int j = 0; j < 2; ++j) {
            const int side = j ? 1 - *first : *first;
            NUX_SURFACE *base = side ? prob->srf2 : prob->srf1;
            NUX_CURVE *pc = side ? p.pc2 : p.pc1;
            const double v = side ? d[3] : d[1];
            double P[3], N[3], uvr[2], uv[2], Nb[3], dist = 0.0;
            nux_fil_clsp_ev ev, evp;
            ev.seed = 0;
            evp.seed = 1;
            // A span's rail is one cubic: its spline, without the curve's
            // form test at every sample.
            void *rail = pc->nbs == 1 && pc->bs0 ? static_cast<void *>(pc->bs0) : static_cast<void *>(pc);
            if (nux_eval2_1normal(u, v, p.srf, 1, evp.seedP, evp.seedSu, evp.seedSv, N) < 0 ||
                nux_eval1_0(u, rail, uvr) < 0)
                return false;
            std::memcpy(P, evp.seedP, sizeof P);
            uv[0] = uvr[0];
            uv[1] = uvr[1];
            if (nux_fil_clsp_srf_ev(base, P, uv, &dist, &ev) != 1 ||
                !filc_foot_normal(base, uv, ev, Nb))
                return false;
            worst = std::max(worst, dist);
            const double c = nux_v_dot(N, Nb, 3);
            sine = std::max(sine, std::sqrt(std::fabs(1.0 - c * c)));
            if (worst > prob->fit_tol || sine > ang_tol) {
                *first = side;
                return false;
            }
            // The search above started at the rail point.
            double R[3], pu[2] = {u, v}, E[3];
            if (ev.have_start)
                std::memcpy(R, ev.start, sizeof R);
            else if (nux_eval2_0(uvr[0], uvr[1], base, R) < 0)
                return false;
            // It starts where the patch point was evaluated.
            if (nux_fil_clsp_srf_ev(p.srf, R, pu, &dist, &evp) != 1)
                return false;
            if (evp.have_foot && pu[1] == v)
                std::memcpy(E, evp.P, sizeof E);
            else if (nux_eval2_0(pu[0], v, p.srf, E) < 0)
                return false;
            worst = std::max(worst, nux_v_dist(R, E, 3));
            if (worst > prob->fit_tol || sine > ang_tol) {
                *first = side;
                return false;
            }
        }
    }
    return worst <= prob->fit_tol && sine <= ang_tol;
}

struct FilcFit {
    nux_fil_h *prob;
    int refine;
    double ang_tol;
    int nonrational;
    int *err;
    double r;
    FilcAcc acc;
    int first_side = 0;

    // Appends a span's pieces to the segment's.
    void append(FilcAcc &p)
    {
        if (!acc.srf) {
            acc = p;
            p = FilcAcc{};
            return;
        }
        nux_srf_mrg_u(acc.srf, &p.srf);
        nux_delete(&p.srf);
        nux_crv_combine(acc.spine, p.spine);
        nux_crv_combine(acc.pc1, p.pc1);
        nux_crv_combine(acc.pc2, p.pc2);
        p.clear();
    }

    FilcResult fit(const FilcEnd &a, const FilcEnd &b, double t0, double t1, int d)
    {
        FilcAcc p;
        if (!filc_patch(a.x, b.x, r, nonrational, t0, t1, p))
            return FILC_FAILED;
        if (!refine || filc_check(prob, p, ang_tol, &first_side)) {
            append(p);
            return FILC_FITTED;
        }
        if (d >= NUX_FIL_MAX_DEPTH) {
            append(p);
            return FILC_NOT_FITTED;
        }
        FilcEnd m;
        if (!split(a.x, b.x, t0, t1, p, m)) {
            append(p);
            return FILC_NOT_FITTED;
        }
        p.clear();
        const double w = 0.5 * (t0 + t1);
        FilcEnd a1 = a, m1 = m, m2 = m, b2 = b;
        if (!filc_scale(prob, a1, nux_v_dist(a.x.center, m.x.center, 3)) ||
            !filc_scale(prob, m1, nux_v_dist(a.x.center, m.x.center, 3)) ||
            !filc_scale(prob, m2, nux_v_dist(m.x.center, b.x.center, 3)) ||
            !filc_scale(prob, b2, nux_v_dist(m.x.center, b.x.center, 3)))
            return FILC_FAILED;
        // A half that cannot be built fails the span: joining around it
        // would leave a hole in the surface.
        if (fit(a1, m1, t0, w, d + 1) == FILC_FAILED)
            return FILC_FAILED;
        if (fit(m2, b2, w, t1, d + 1) == FILC_FAILED)
            return FILC_FAILED;
        return FILC_FITTED;
    }

    // The exact cross section in the plane normal to the spine at the
    // span's middle.
    bool split(const nux_fil_xs &a, const nux_fil_xs &b, double t0, double t1, const FilcAcc &p, FilcEnd &m)
    {
        const double w = 0.5 * (t0 + t1);
        double M[3], dM[3], D[3];
        if (nux_eval1_1(w, p.spine, M, dM) < 0 || !nux_V_unit_eps(dM, D, 3, NUX_tol_mach10))
            return false;
        nux_fil_span sp{};
        sp.t0 = t0;
        sp.t1 = t1;
        sp.a = a;
        sp.b = b;
        for (nux_fil_xs *x : {&sp.a, &sp.b}) {
            double *v3[3] = {x->tangent, x->dir1, x->dir2};
            for (double *v : v3)
                if (!nux_V_unit_eps(v, v, 3, NUX_tol_mach10))
                    return false;
            double *v2[2] = {x->duv1, x->duv2};
            for (double *v : v2)
                if (!nux_V_unit_eps(v, v, 2, NUX_tol_mach10))
                    return false;
        }
        if (nux_fil_mid_solve(prob, &sp, M, D, err) == 0)
            return false;
        m.x = sp.mid;
        // The solve's last evaluations were at the middle's parameters.
        std::memcpy(m.Ou, sp.off_u, sizeof m.Ou);
        std::memcpy(m.Ov, sp.off_v, sizeof m.Ov);
        std::memcpy(m.Bu, sp.base_u, sizeof m.Bu);
        std::memcpy(m.Bv, sp.base_v, sizeof m.Bv);
        m.have = true;
        return true;
    }
};

} // namespace

extern "C" {

int nux_fil_fit_circ(nux_fil_h *prob, NUX_OSEG *seg, int refine, double ang_tol, int nonrational, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    if (!prob || !seg || !seg->first || !seg->last)
        return 0;
    FilcFit F{prob, refine, ang_tol, nonrational, err, 0.0, {}, 0};
    double s = 0.0;
    bool ok = true;
    // A span's end point starts the next span: its partials carry over.
    FilcEnd a, b;
    const NUX_XOOD *b_at = nullptr;
    for (NUX_XOOD *P = seg->first; P != seg->last && ok;) {
        if (P->tag > 0) {
            while (P != seg->last && P->tag > 0)
                P = P->next;
            continue;
        }
        NUX_XOOD *Q = P->next;
        const double c = nux_v_dist(P->V, Q->V, 3);
        // A point repeated where two pieces of the intersection meet spans
        // nothing.
        if (c < NUX_tol_dist) {
            P = Q;
            continue;
        }
        if (b_at == P && b.have)
            a = b;
        else
            a.have = false;
        nux_fil_xs_of(P, &a.x);
        b.have = false;
        b_at = Q;
        nux_fil_xs_of(Q, &b.x);
        F.r = nux_v_dist(P->V, P->A.P, 3);
        ok = filc_scale(prob, a, c) && filc_scale(prob, b, c) && F.fit(a, b, s, s + c, 0) == FILC_FITTED;
        s += c;
        P = Q;
    }
    if (!ok || !F.acc.srf) {
        F.acc.clear();
        return 0;
    }
    NUX_SPLINE *spine = nux_bs_crv(F.acc.spine), *pc1 = nux_bs_crv(F.acc.pc1), *pc2 = nux_bs_crv(F.acc.pc2);
    NUX_SPLINE *rail1 = nux_bs_srf_v(0.0, F.acc.srf, nullptr), *rail2 = nux_bs_srf_v(1.0, F.acc.srf, nullptr);
    nux_delete(&F.acc.spine);
    nux_delete(&F.acc.pc1);
    nux_delete(&F.acc.pc2);
    NUX_SPLINE *cs[5] = {spine, rail1, rail2, pc1, pc2};
    bool all = true;
    for (NUX_SPLINE *c : cs)
        all = all && c;
    if (!all) {
        for (NUX_SPLINE *&c : cs)
            nux_delete(&c);
        nux_delete(&F.acc.srf);
        return 0;
    }
    nux_fil_seg_store(seg, cs, F.acc.srf);
    return 1;
}

} // extern "C"
