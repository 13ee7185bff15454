// Cross sections of the variable fillet: the ball of radius r(u) touching
// both sides with its centre in the spine's normal plane, the rates of its
// contacts along the spine, and the normal evaluators they rest on.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

namespace {

// Partials of the current bispan of s up to orders (K, K) into the grid.
void vfixse_grid(double u, double v, int K, NUX_SURFACE *s, NUX_SPTS5 &g)
{
    // out lists the targets with the v order j outside and the u order i inside, while the grid
    // stores them at 6 * i + j. For K = 2 the slots are 0, 6, 12, 1, 7, 2, so P[6] is the u
    // partial and P[1] the v partial.
    double *out[36];
    int o = 0;
    for (auto &p : g.P)
        p[0] = p[1] = p[2] = 0.0;
    for (int j = 0; j <= K; ++j)
        for (int i = 0; i <= K - j; ++i)
            out[o++] = g.P[6 * i + j];
    nux_eval_bisp(u, v, K, K, s, out);
}

// Normalises the normal field N in place, with its first partials, and writes S + s N to out. A
// vanishing normal gives false, which the caller uses to switch to the mixed partial.
bool vfixse_unit_add(NUX_SNODE *S, NUX_SNODE *N, double s, NUX_SNODE *out)
{
    if (nux_v_dot(N->Pw, N->Pw, 3) <= NUX_tol_mach)
        return false;
    int st = 0;
    nux_D2_unit(N, N, 1, 1, 3, &st);
    if (st)
        return false;
    nux_D2_ApbB(S, s, N, out, 1, 1, 3);
    return true;
}

// Offset point P + s N and its first partials; near a collapsed edge the
// normal field comes from the mixed partial. 0, or -1 without a normal.
int vfixse_off_eval(NUX_SURFACE *srf, double s, double u, double v, double *Q, double *Qu, double *Qv)
{
    double d[4];
    if (nux_domain(srf, d) != 0)
        return -1;
    u = u < d[0] ? d[0] : (u > d[2] ? d[2] : u);
    v = v < d[1] ? d[1] : (v > d[3] ? d[3] : v);
    // vfixse_grid evaluates the current bispan, so the one containing (u, v) has to be selected
    // first.
    nux_find_snode(u, v, srf);
    // The collapsed edge is given a narrow band, because the ordinary normal is already unreliable
    // close to it. For a u range of 10 the band is 0.0001 unless NUX_tol_knot is larger.
    const double tu = std::fmax(NUX_tol_knot, 1e-5 * (d[2] - d[0]));
    const double tv = std::fmax(NUX_tol_knot, 1e-5 * (d[3] - d[1]));
    int edge = -1; // 0 v min, 1 u max, 2 v max, 3 u min
    if ((srf->polev & 1) && v - d[1] < tv)
        edge = 0;
    else if ((srf->poleu & 2) && d[2] - u < tu)
        edge = 1;
    else if ((srf->polev & 2) && d[3] - v < tv)
        edge = 2;
    else if ((srf->poleu & 1) && u - d[0] < tu)
        edge = 3;
    NUX_SPTS5 S, N, R;
    NUX_SNODE *gs = nux_init_spts5(&S), *gn = nux_init_spts5(&N), *gr = nux_init_spts5(&R);
    for (auto &x : N.P)
        x[0] = x[1] = x[2] = 0.0;
    for (auto &x : R.P)
        x[0] = x[1] = x[2] = 0.0;
    bool ok = false;
    if (edge < 0) {
        // The first partials of the normal involve second partials of the surface, hence order 2.
        vfixse_grid(u, v, 2, srf, S);
        nux_D2_AxB(gs->unext, gs->vnext, gn, 1, 1);
        ok = vfixse_unit_add(gs, gn, s, gr);
        // The normal vanished away from any flagged edge. The shorter partial is taken as the
        // collapsed one: if the v partial is longer, the u partial is replaced by Suv as at edge
        // 0, otherwise the v partial as at edge 3.
        if (!ok)
            edge = nux_v_dot(S.P[1], S.P[1], 3) > nux_v_dot(S.P[6], S.P[6], 3) ? 0 : 3;
    }
    if (!ok) {
        // Suv is itself a second partial, so differentiating the substitute normal needs order 3.
        vfixse_grid(u, v, 3, srf, S);
        NUX_SNODE *Su = gs->unext, *Sv = gs->vnext, *Suv = gs->unext->vnext;
        for (auto &x : N.P)
            x[0] = x[1] = x[2] = 0.0;
        // At a max edge the vanishing partial shrinks toward the edge, so
        // the limit of the normal takes the other sign.
        if (edge == 0)
            nux_D2_AxB(Suv, Sv, gn, 1, 1);
        else if (edge == 2)
            nux_D2_AxB(Sv, Suv, gn, 1, 1);
        else if (edge == 3)
            nux_D2_AxB(Su, Suv, gn, 1, 1);
        else
            nux_D2_AxB(Suv, Su, gn, 1, 1);
        ok = vfixse_unit_add(gs, gn, s, gr);
    }
    if (!ok)
        return -1;
    nux_V_copy(R.P[0], Q, 3);
    nux_V_copy(R.P[6], Qu, 3);
    nux_V_copy(R.P[1], Qv, 3);
    return 0;
}

// uv points into the cross section being built, so the Newton steps update the contacts there
// directly.
struct vfixse_side {
    NUX_SURFACE *srf;
    int o;
    double *uv;
};

// Newton iteration for the centre: passes (> 0) when converged, 0 not
// converged, -1 parallel tangent planes, -2 their line parallel to the
// normal plane, -3 a tangent-plane step failed.
int vfixse_newton(vfixse_side a, vfixse_side b, double r, const double *S, const double *S1, double tol,
                  double *C)
{
    double n[3];
    if (!nux_V_unit_eps(S1, n, 3, NUX_tol_mach10))
        return -1;
    // A pass replaces both offset surfaces by their tangent planes, intersects these with the
    // spine's normal plane to get C, and then moves both contacts toward C.
    for (int pass = 1; pass <= 17; ++pass) {
        double Q1[3], Q1u[3], Q1v[3], Q2[3], Q2u[3], Q2v[3];
        if (vfixse_off_eval(a.srf, a.o * r, a.uv[0], a.uv[1], Q1, Q1u, Q1v) < 0 ||
            vfixse_off_eval(b.srf, b.o * r, b.uv[0], b.uv[1], Q2, Q2u, Q2v) < 0)
            return 0;
        // m1 and m2 are the plane normals, l is the direction of the planes' common line, and w
        // lies in the first plane at right angles to l.
        double m1[3], m2[3], l[3], w[3], t[3];
        if (!nux_V_unit_eps(nux_V_AxB(Q1u, Q1v, t), m1, 3, NUX_tol_mach10) ||
            !nux_V_unit_eps(nux_V_AxB(Q2u, Q2v, t), m2, 3, NUX_tol_mach10) ||
            !nux_V_unit_eps(nux_V_AxB(m2, m1, t), l, 3, NUX_tol_mach10) ||
            !nux_V_unit_eps(nux_V_AxB(l, m1, t), w, 3, NUX_tol_mach10))
            return 0;
        const double wm = nux_v_dot(w, m2, 3);
        if (std::fabs(wm) < NUX_tol_machsqrt)
            return -1;
        double D[3], X[3];
        nux_V_AmB(Q2, Q1, D, 3);
        // X is reached from Q1 along w until the second plane is met. With m1 = (0,1,0), m2 =
        // (1,0,0), Q1 = (0.5,1,0) and Q2 = (1,0.3,0), w is (-1,0,0), the step is 0.5 / -1 and X
        // becomes (1,1,0).
        nux_V_ApbB(Q1, nux_v_dot(D, m2, 3) / wm, w, X, 3);
        const double ln = nux_v_dot(l, n, 3);
        if (std::fabs(ln) < NUX_tol_machsqrt)
            return -2;
        nux_V_AmB(S, X, D, 3);
        // Sliding along the common line keeps C in both planes while bringing it into the normal
        // plane through S. Continuing the example, n = (0,0,1) and S = (0,0,2) give C = (1,1,2).
        nux_V_ApbB(X, nux_v_dot(D, n, 3) / ln, l, C, 3);
        double d1[2], d2[2];
        if (!nux_tanpl_duv(C, Q1, Q1u, Q1v, d1) || !nux_tanpl_duv(C, Q2, Q2u, Q2v, d2))
            return -3;
        nux_set_duv(a.uv, d1, nullptr, a.srf);
        nux_set_duv(b.uv, d2, nullptr, b.srf);
        // The offset points tested are those from before this pass's step, so on return the
        // parameters are one step further on.
        if (nux_v_dist2(C, Q1, 3) <= tol * tol && nux_v_dist2(C, Q2, 3) <= tol * tol)
            return pass;
    }
    return 0;
}

bool vfixse_guess(as_vfi_ve *ve, int side, NUX_SURFACE *srf, double u, const double *S, double *uv)
{
    NUX_CURVE *c = side == 1 ? ve->uv1_crv : ve->uv2_crv;
    if (c) {
        double d[2], P[3];
        if (nux_domain(c, d) != 0)
            return false;
        // u may lie outside this piece, because pieces are also tried for spine points that are
        // not theirs; the nearest end of the curve then serves as the guess.
        const double t = u < d[0] ? d[0] : (u > d[1] ? d[1] : u);
        if (nux_eval1_0(t, c, P) < 0)
            return false;
        uv[0] = P[0];
        uv[1] = P[1];
        return true;
    }
    return rma_clspt_srf(srf, S, 0, uv) >= 0;
}

} // namespace

extern "C" {

// Side 1 comes from A and side 2 from B, so the ball may touch faces of different pieces. Returns
// the number of Newton passes, or 0 when there is no valid section; out may then be partly filled
// and must not be used.
int as_vfi_xse_calc_pair(as_vfi_ve *A, as_vfi_ve *B, double u, double r, double dr, const double *S,
                         const double *S1, const double *S2, as_vfi_xse *out)
{
    NUX_FACE *F1, *F2;
    NUX_SURFACE *P1, *P2;
    const int o1 = as_vfi_obj_get_fsrf(A->obj1, A->side1, &F1, &P1);
    const int o2 = as_vfi_obj_get_fsrf(B->obj2, B->side2, &F2, &P2);
    if (!o1 || !o2)
        return 0;
    out->u = u;
    out->r = r;
    out->obj1 = A->obj1;
    out->obj2 = B->obj2;
    out->side1 = A->side1;
    out->side2 = B->side2;
    if (!vfixse_guess(A, 1, P1, u, S, out->uv1) || !vfixse_guess(B, 2, P2, u, S, out->uv2))
        return 0;
    // Where both offset tangent planes and the normal plane meet is a
    // better start than the spine point.
    double X1[3], N1[3], X2[3], N2[3];
    if (nux_eval2_0normal(out->uv1[0], out->uv1[1], P1, 1, X1, N1) >= 0 &&
        nux_eval2_0normal(out->uv2[0], out->uv2[1], P2, 1, X2, N2) >= 0) {
        if (out->side1 == -1)
            nux_V_neg(N1, N1, 3);
        if (out->side2 == -1)
            nux_V_neg(N2, N2, 3);
        double Q1[3], Q2[3], B3[3], X[3], det = 0.0;
        nux_V_ApbB(X1, r, N1, Q1, 3);
        nux_V_ApbB(X2, r, N2, Q2, 3);
        // A plane with normal N through Q is N . X = N . Q, so these three products are the
        // right-hand sides.
        nux_V_set3(B3, nux_v_dot(N1, Q1, 3), nux_v_dot(N2, Q2, 3), nux_v_dot(S1, S, 3));
        // The solver takes the matrix by columns; the planes are its rows.
        const double C0[3] = {N1[0], N2[0], S1[0]}, C1[3] = {N1[1], N2[1], S1[1]}, C2[3] = {N1[2], N2[2], S1[2]};
        if (nux_slv_eqn3(C0, C1, C2, B3, X, &det) == 0) {
            // The searches work on copies of the guess, so a failed one leaves the earlier guess
            // in place.
            double g1[2] = {out->uv1[0], out->uv1[1]}, g2[2] = {out->uv2[0], out->uv2[1]};
            if (rma_clspt_srf(P1, X, 1, g1) >= 0)
                nux_V_copy(g1, out->uv1, 2);
            if (rma_clspt_srf(P2, X, 1, g2) >= 0)
                nux_V_copy(g2, out->uv2, 2);
        }
    }
    const int passes = vfixse_newton({P1, o1, out->uv1}, {P2, o2, out->uv2}, r, S, S1, 0.1 * NUX_tol_dist, out->ctr);
    if (passes <= 0)
        return 0;
    double Su[4], Sv[4], N[3];
    if (nux_eval2_1normal(out->uv1[0], out->uv1[1], P1, 0, out->pnt1, Su, Sv, N) < 0 ||
        nux_eval2_1normal(out->uv2[0], out->uv2[1], P2, 0, out->pnt2, Su, Sv, N) < 0)
        return 0;
    // Default rates must not stand for real ones.
    if (as_vfi_set_duv_dV(P1, o1, out->uv1, P2, o2, out->uv2, r, dr, S, S1, S2, out->duv1, out->tan1, out->duv2,
                          out->tan2) < 0)
        return 0;
    // Side 1's contact must advance along the spine; a section whose contact runs backwards is
    // rejected.
    if (nux_v_dot(out->tan1, S1, 3) < 0.0)
        return 0;
    // The surface extends beyond its trimming, so on a face the contact has to lie within the
    // active part.
    if (F1 && !as_vfi_f_uv_act(F1, out->uv1, NUX_tol_dist))
        return 0;
    if (F2 && !as_vfi_f_uv_act(F2, out->uv2, NUX_tol_dist))
        return 0;
    return passes;
}

} // extern "C"

namespace {


// Contact rate of one side: (du, dv) and the rail tangent.
bool vfixse_rate(const double *P, const double *Su, const double *Sv, const double *N, const double *Nu,
                 const double *Nv, const double *Nother, double r, double dr, const double *S, const double *S1,
                 const double *S2, double *duv, double *tan)
{
    // The centre is P + r N. Cu and Cv are its partials at fixed radius, so along the spine its
    // rate is Cu du + Cv dv + dr N.
    double Cu[3], Cv[3], a[3], b[3];
    nux_V_ApbB(Su, r, Nu, Cu, 3);
    nux_V_ApbB(Sv, r, Nv, Cv, 3);
    nux_V_AmbB(S1, dr, N, a, 3);
    double w[3];
    nux_V_AmB(S, P, w, 3);
    nux_V_AmbB(w, r, N, b, 3);
    double X[2];
    // The first equation keeps the centre at distance r from the other side, so its rate along
    // Nother must be dr. The second differentiates (S - centre) . S1 = 0, which keeps the centre
    // in the normal plane and brings in S2.
    if (!nux_slv_2x2(X, nux_v_dot(Cu, Nother, 3), nux_v_dot(Cv, Nother, 3), dr * (1.0 - nux_v_dot(N, Nother, 3)),
                     nux_v_dot(Cu, S1, 3), nux_v_dot(Cv, S1, 3), nux_v_dot(a, S1, 3) + nux_v_dot(b, S2, 3)))
        return false;
    double t[3];
    nux_V_aApbB(X[0], Su, X[1], Sv, t, 3);
    // Both results are scaled to unit length, so they carry directions but no speed;
    // as_vfi_xse_set_derivs supplies the speed later.
    nux_V_unit_eps(X, duv, 2, NUX_tol_mach10);
    nux_V_unit_eps(t, tan, 3, NUX_tol_mach10);
    return true;
}

} // namespace

extern "C" {

int as_srf_nrm_eval(NUX_SURFACE *srf, int orient, double u, double v, double *P, double *Su, double *Sv, double *N,
                    double *Nu, double *Nv)
{
    double Pl[4], Ul[4], Vl[4], Suu[4], Suv[4], Svv[4];
    if (!srf || nux_eval2_2(u, v, srf, Pl, Ul, Vl, Suu, Suv, Svv) < 0)
        return -1;
    double n[3], nu[3], nv[3], t[3];
    nux_V_AxB(Ul, Vl, n);
    const double l2 = nux_v_dot(n, n, 3);
    // A vanishing cross product gives -1 before any output is written. No substitute normal is
    // tried here, unlike in vfixse_off_eval.
    if (l2 < NUX_tol_mach10)
        return -1;
    const double l = std::sqrt(l2);
    // Product rule on Su x Sv, giving Suu x Sv + Su x Suv and likewise for v.
    nux_V_AxB(Suu, Vl, nu);
    nux_V_ApB(nu, nux_V_AxB(Ul, Suv, t), nu, 3);
    nux_V_AxB(Suv, Vl, nv);
    nux_V_ApB(nv, nux_V_AxB(Ul, Svv, t), nv, 3);
    // The orientation reverses the normal and its partials but leaves Su and Sv as they are.
    const double s = orient == -1 ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k) {
        P[k] = Pl[k];
        Su[k] = Ul[k];
        Sv[k] = Vl[k];
        N[k] = s * n[k] / l;
    }
    // fu and fv are the relative growth rates of the normal's length. Taking that part out leaves
    // the derivative of the unit normal, which is orthogonal to N.
    const double fu = nux_v_dot(nu, n, 3) / l2, fv = nux_v_dot(nv, n, 3) / l2;
    for (int k = 0; k < 3; ++k) {
        Nu[k] = s * (nu[k] / l - fu * n[k] / l);
        Nv[k] = s * (nv[k] / l - fv * n[k] / l);
    }
    return 0;
}

int as_obj_nrm_eval(void *obj, int side, double u, double v, double *P, double *Su, double *Sv, double *N,
                    double *Nu, double *Nv)
{
    NUX_FACE *f;
    NUX_SURFACE *s;
    const int o = as_vfi_obj_get_fsrf(obj, side, &f, &s);
    if (!o)
        return -1;
    return as_srf_nrm_eval(s, o, u, v, P, Su, Sv, N, Nu, Nv);
}

int as_vfi_xse_calc_u(as_vfi_ve *ring, NUX_CURVE *law, double u, as_vfi_xse *out)
{
    double S[3], S1[3], S2[3], r = 0.0, dr = 0.0;
    as_vfi_ve *E0 = as_vfi_find_ve_u(ring, u, S, S1, S2);
    if (!E0 || as_vfi_get_r(u, law, &r, &dr) < 0)
        return 0;
    as_vfi_ve *A = E0;
    // Ordered pairs are tried starting with the spine's own piece on both sides, and the first
    // valid section wins. For pieces e0, e1, e2 the order is (e0,e0), (e0,e1), (e0,e2), (e1,e1),
    // (e1,e2), (e1,e0) and so on.
    do {
        as_vfi_ve *B = A;
        do {
            if (as_vfi_xse_calc_pair(A, B, u, r, dr, S, S1, S2, out) > 0)
                return 1;
            B = B->next;
        } while (B != A);
        A = A->next;
    } while (A != E0);
    return 0;
}

int as_vfi_set_duv_dV(NUX_SURFACE *srf1, int o1, const double *uv1, NUX_SURFACE *srf2, int o2, const double *uv2,
                      double r, double dr, const double *S, const double *S1, const double *S2, double *duv1,
                      double *tan1, double *duv2, double *tan2)
{
    // The outputs are defined even on failure, but they are placeholders then, so the return value
    // has to be checked.
    nux_V_set2(duv1, 1.0, 0.0);
    nux_V_set2(duv2, 1.0, 0.0);
    nux_V_set3(tan1, 1.0, 0.0, 0.0);
    nux_V_set3(tan2, 1.0, 0.0, 0.0);
    double P1[3], U1[3], V1[3], N1[3], N1u[3], N1v[3], P2[3], U2[3], V2[3], N2[3], N2u[3], N2v[3];
    if (as_srf_nrm_eval(srf1, o1, uv1[0], uv1[1], P1, U1, V1, N1, N1u, N1v) < 0 ||
        as_srf_nrm_eval(srf2, o2, uv2[0], uv2[1], P2, U2, V2, N2, N2u, N2v) < 0)
        return -1;
    // The two sides use the same equations with the roles of the normals exchanged. If the second
    // one fails, side 1 already holds computed rates.
    if (!vfixse_rate(P1, U1, V1, N1, N1u, N1v, N2, r, dr, S, S1, S2, duv1, tan1))
        return -1;
    if (!vfixse_rate(P2, U2, V2, N2, N2u, N2v, N1, r, dr, S, S1, S2, duv2, tan2))
        return -1;
    return 0;
}

// Rescales the section's rates so that the centre vector dctr has length speed. Expects duv1 and
// duv2 to be set already, as as_vfi_xse_calc_pair does.
int as_vfi_xse_set_derivs(as_vfi_xse *x, NUX_CURVE *law, double speed)
{
    double P[3], Pu[3], Pv[3], N[3], Nu[3], Nv[3];
    if (as_obj_nrm_eval(x->obj1, x->side1, x->uv1[0], x->uv1[1], P, Pu, Pv, N, Nu, Nv) < 0)
        return 0;
    as_vfi_get_r(x->u, law, &x->r, &x->dr);
    double T[3], D[3], C[3];
    nux_V_aApbB(x->duv1[0], Pu, x->duv1[1], Pv, T, 3);
    nux_V_aApbB(x->duv1[0], Nu, x->duv1[1], Nv, D, 3);
    // Product rule on P + r N, with T and D the changes of P and N along duv1.
    for (int k = 0; k < 3; ++k)
        C[k] = T[k] + x->r * D[k] + x->dr * N[k];
    const double len = nux_v_len(C, 3);
    if (len < 0.01 * NUX_tol_dist)
        return 0;
    // If C has length 0.5 and speed is 2, k1 is 4 and a duv1 of (1,0) becomes (4,0).
    const double k1 = speed / len;
    nux_V_aA(k1, C, x->dctr, 3);
    nux_V_aA(k1, x->duv1, x->duv1, 2);
    // Recomputed from the scaled duv1, so tan1 is no longer a unit vector.
    nux_V_aApbB(x->duv1[0], Pu, x->duv1[1], Pv, x->tan1, 3);
    // Side 1 and dctr are complete at this point, so the result is still 1; duv2 and tan2 then
    // keep their previous values.
    if (as_obj_nrm_eval(x->obj2, x->side2, x->uv2[0], x->uv2[1], P, Pu, Pv, N, Nu, Nv) < 0)
        return 1;
    nux_V_aApbB(x->duv2[0], Pu, x->duv2[1], Pv, T, 3);
    nux_V_aApbB(x->duv2[0], Nu, x->duv2[1], Nv, D, 3);
    for (int k = 0; k < 3; ++k)
        C[k] = T[k] + x->r * D[k] + x->dr * N[k];
    const double len2 = nux_v_len(C, 3);
    // A centre rate too short to divide by gives zero rates for side 2, whereas on side 1 the same
    // case ends the function with 0.
    const double k2 = len2 < 0.01 * NUX_tol_dist ? 0.0 : speed / len2;
    nux_V_aA(k2, x->duv2, x->duv2, 2);
    nux_V_aApbB(x->duv2[0], Pu, x->duv2[1], Pv, x->tan2, 3);
    return 1;
}

} // extern "C"
