// Trimming-edge evaluation through its 3D curve, its pedges mapped onto
// their faces, projections onto the faces, or the faces' intersection.
#include "NurbsKernel/C/topology/nux_evalte.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxpln.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_deriv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/topology/nux_tefxpred.h"

namespace {

// Five nodes of up to three doubles each, zeroed.
struct EvalteChain {
    // Row k holds derivative k, and node k points at it. Five rows cover order four, the highest
    // asked for: nder of at most 3 plus the extra one for projections. The nodes point into store,
    // so a copied chain would still refer to the rows of its source.
    double store[5][3];
    NUX_CPOINT node[5];
    EvalteChain()
    {
        std::memset(store, 0, sizeof store);
        nux_set_cpn(node, &store[0][0], 4, 3);
    }
    NUX_CPOINT *first() { return node; }
    double *at(int k) { return store[k]; }
};

NUX_SURFACE *evalte_srf(NUX_TEDGE *te)
{
    // A null te is accepted, so callers may pass a twin before checking that it exists.
    NUX_FACE *f = te ? nux_face_of_te(te) : nullptr;
    return f ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
}

// The 3D curve at t with k derivatives into c; unit tangent into T.
// -1 no evaluation, -2 a vanishing tangent.
int evalte_curve(void *E, double t, int k, EvalteChain &c, double *T)
{
    double *out[5] = {c.at(0), c.at(1), c.at(2), c.at(3), c.at(4)};
    if (!E || nux_eval1_n(t, E, 1, k, out) < 0)
        return -1;
    if (T) {
        // Asking for T requires k of at least 1. Otherwise row 1 is still zero and the result is
        // -2.
        const double *D = c.at(1);
        const double l = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
        if (!(l > 0.0))
            return -2;
        for (int i = 0; i < 3; ++i)
            T[i] = D[i] / l;
    }
    return 0;
}

// The pedge parameter of teX matching t: the parameter map's estimate,
// moved until the mapped point lies in the plane through P normal to T.
double evalte_match(NUX_TEDGE *teX, NUX_SURFACE *srfX, double t, const double *P, const double *T, double *uv)
{
    double s = 0.0;
    // Without a parameter map the sign rule serves as the start: a reversed pedge runs by -t.
    if (rma_pedge_t_at_edge_t(teX, t, &s) != 0)
        s = teX->revedge ? -t : t;
    // The refinement moves s in place and needs the surface to map the pedge into space. Without
    // one, the estimate is used as it is.
    if (srfX && P && T) {
        double w[2], pt[3];
        if (nux_id_object(teX->pedge) == NUX_CURVE_ID)
            nux_x_pecrv_pln_it(srfX, static_cast<NUX_CURVE *>(teX->pedge), &s, P, T, w, pt, NUX_tol_dist);
        else
            nux_x_pebs_pln_it(srfX, static_cast<NUX_SPLINE *>(teX->pedge), &s, P, T, w, pt, NUX_tol_dist);
    }
    if (uv)
        nux_eval1_0(s, teX->pedge, uv);
    return s;
}

// (u, v) on srf near the 3D point P, from the pedge's matched point when
// there is one, else from the global search.
bool evalte_foot(NUX_SURFACE *srf, const double *P, double *uv, bool have_start)
{
    // Only the global search can make this function fail. A start from the pedge goes straight to
    // the local refinement, which keeps the foot near that point when the surface passes P more
    // than once.
    if (!have_start) {
        int e = 0;
        if (nux_cls_pt_srf(srf, P, uv, &e) != 1)
            return false;
    }
    double Q[3], u = uv[0], v = uv[1];
    nux_cls_pt_srf_uv(srf, P, &u, &v, Q, -NUX_tol_dist);
    uv[0] = u;
    uv[1] = v;
    return true;
}

// Derivative grid of srf at (u, v) to order k in each direction.
void evalte_grid(NUX_SURFACE *srf, double u, double v, int k, NUX_SPTS5 &G, NUX_SNODE **g)
{
    *g = nux_init_spts5(&G);
    // Cleared first, so an entry the evaluation does not fill reads as zero.
    for (auto &x : G.P)
        x[0] = x[1] = x[2] = 0.0;
    nux_eval_srf(&u, &v, k, k, srf, *g);
}

void evalte_copy_out(NUX_CPOINT *data, EvalteChain &src, int nder)
{
    // Each target node needs room for three doubles. A chain shorter than nder + 1 nodes just ends
    // the copy early.
    NUX_CPOINT *d = data;
    for (int k = 0; k <= nder && d; ++k, d = d->next)
        std::memcpy(d->P, src.at(k), 3 * sizeof(double));
}

void evalte_flip_odd(NUX_CPOINT *data, int nder)
{
    // With s = -t each differentiation by t brings a factor of -1, so orders 1 and 3 change sign
    // while the point and order 2 stay. A first derivative of (2, 0, 0) becomes (-2, 0, 0).
    NUX_CPOINT *d = data;
    for (int k = 0; k <= nder && d; ++k, d = d->next)
        if (k % 2)
            for (int i = 0; i < 3; ++i)
                d->P[i] = -d->P[i];
}

// Index 0 is the own side and 1 the twin. Each pointer may be null, meaning that output is not
// wanted.
struct EvalteOut {
    double *uv[2];
    double *pe[2];
};

int evalte_run(double t, int nder, NUX_TEDGE *te, int d, NUX_CPOINT *data, EvalteOut &o, int *status, int *err);

// The parameter-space outputs of definitions 1 to 3: matched parameters
// and closest surface points to the 3D point.
void evalte_side_outputs(double t, NUX_TEDGE *te, EvalteOut &o, int skip)
{
    void *E = nux_edge_of_te(te);
    NUX_TEDGE *X[2] = {te, te->twin};
    bool any = false;
    // Looks for a wanted output first, so the curve is not evaluated for nothing. The argument
    // skip names a side the caller has already filled, and -1 skips neither.
    for (int s = 0; s < 2; ++s)
        if (s != skip && X[s] && X[s]->pedge && (o.uv[s] || o.pe[s]))
            any = true;
    if (!any || !E)
        return;
    EvalteChain c;
    double T[3];
    // Without a tangent there is no normal plane to match in. The outputs then stay as they were,
    // and no error is raised for them.
    if (evalte_curve(E, t, 1, c, T) != 0)
        return;
    for (int s = 0; s < 2; ++s) {
        if (s == skip || !X[s] || !X[s]->pedge || (!o.uv[s] && !o.pe[s]))
            continue;
        NUX_SURFACE *srf = evalte_srf(X[s]);
        double uv[2];
        const double p = evalte_match(X[s], srf, t, c.at(0), T, uv);
        if (o.pe[s])
            *o.pe[s] = p;
        // The pedge parameter is the matched one, but (u, v) is moved on to the surface point
        // closest to the curve, so the two need not describe exactly the same point.
        if (o.uv[s]) {
            if (srf)
                evalte_foot(srf, c.at(0), uv, true);
            o.uv[s][0] = uv[0];
            o.uv[s][1] = uv[1];
        }
    }
}

int evalte_run(double t, int nder, NUX_TEDGE *te, int d, NUX_CPOINT *data, EvalteOut &o, int *status, int *err)
{
    void *E = nux_edge_of_te(te);
    // The sign of d chooses how pedge and curve parameters are related, and its size chooses the
    // description. Callers have to resolve 0 beforehand.
    const bool proj = d < 0;
    const int ad = proj ? -d : d;
    EvalteChain C;
    double T[3];
    switch (ad) {
    case 1: {
        // No tangent is requested, so a point where the curve's derivative vanishes still
        // evaluates under this definition.
        const int r = evalte_curve(E, t, nder, C, nullptr);
        if (r < 0)
            return -1;
        evalte_copy_out(data, C, nder);
        evalte_side_outputs(t, te, o, -1);
        return 0;
    }
    case 2:
    case 3: {
        const int side = ad == 2 ? 0 : 1;
        NUX_TEDGE *X = side ? te->twin : te;
        NUX_SURFACE *srf = evalte_srf(X);
        if (!X || !X->pedge || !srf)
            return -1;
        double s, uv[2];
        // The conversion to the curve's parameter is asked for two derivatives at most, while
        // copying to data still covers nder + 1 nodes. The curve itself is taken one order higher
        // than k.
        const int k = proj ? (nder > 2 ? 2 : nder) : nder;
        if (proj) {
            const int r = evalte_curve(E, t, k + 1, C, T);
            if (r == -2) {
                *err = 1;
                return -1;
            }
            if (r < 0)
                return -1;
            s = evalte_match(X, srf, t, C.at(0), T, uv);
        } else {
            // Without matching, the pedge is trusted to share the curve's parameter up to sign.
            s = X->revedge ? -t : t;
        }
        // The pedge and the surface along it, by the pedge's parameter.
        EvalteChain pc, sc;
        double *out[5] = {pc.at(0), pc.at(1), pc.at(2), pc.at(3), pc.at(4)};
        if (nux_eval1_n(s, X->pedge, 1, k, out) < 0)
            return -1;
        // Read again from the pedge at s, so the surface grid below is taken exactly where the
        // pedge derivatives are.
        uv[0] = pc.at(0)[0];
        uv[1] = pc.at(0)[1];
        NUX_SPTS5 G;
        NUX_SNODE *g;
        evalte_grid(srf, uv[0], uv[1], k, G, &g);
        // Chains of two values a node for the pedge.
        double p2[5][2];
        NUX_CPOINT pn[5];
        // Repacks the pedge rows from a stride of three doubles to two, as the composition takes
        // (u, v) nodes.
        for (int i = 0; i < 5; ++i) {
            p2[i][0] = pc.at(i)[0];
            p2[i][1] = pc.at(i)[1];
        }
        nux_set_cpn(pn, &p2[0][0], 4, 2);
        // Composes pedge and surface by the chain rule, for instance u' Su + v' Sv for the first
        // derivative. The result in sc is still by the pedge's own parameter s.
        nux_D2_crv_srf(pn, g, sc.first(), k, 3);
        if (proj) {
            // By the 3D curve's parameter: follow the surface curve where
            // it meets the 3D curve's normal plane.
            EvalteChain R;
            int st = 0;
            // st reaches the caller through *status but does not make the evaluation fail, so a
            // caller that needs sound derivatives must test it as well as the return value.
            nux_D_cv_prj_cv(sc.first(), C.first(), R.first(), k, 3, 1, &st);
            *status = st;
            std::memcpy(R.at(0), sc.at(0), 3 * sizeof(double));
            evalte_copy_out(data, R, nder);
        } else {
            evalte_copy_out(data, sc, nder);
            // Needed only here: the derivatives are by s = -t, whereas the projecting branch
            // already delivers them by the curve's parameter.
            if (X->revedge)
                evalte_flip_odd(data, nder);
        }
        if (o.pe[side])
            *o.pe[side] = s;
        if (o.uv[side]) {
            o.uv[side][0] = uv[0];
            o.uv[side][1] = uv[1];
        }
        // This side was filled just above from the evaluated pedge, so only the other one remains.
        evalte_side_outputs(t, te, o, side);
        return 0;
    }
    case 4:
    case 5: {
        const int side = ad == 4 ? 0 : 1;
        NUX_TEDGE *X = side ? te->twin : te;
        NUX_SURFACE *srf = evalte_srf(X);
        if (!X || !srf)
            return -1;
        const int k = nder;
        // The projection uses one curve derivative more than it returns. With nder at its limit of
        // 3 this is order 4, which fills the five rows of C exactly.
        const int r = evalte_curve(E, t, k + 1, C, T);
        if (r == -2) {
            *err = 1;
            return -1;
        }
        if (r < 0)
            return -1;
        double uv[2] = {0.0, 0.0}, s = 0.0;
        // The pedge serves only as a start for the foot. Without one the global search takes over,
        // and the pedge parameter output is left untouched.
        const bool have = X->pedge != nullptr;
        if (have)
            s = evalte_match(X, srf, t, C.at(0), T, uv);
        if (!evalte_foot(srf, C.at(0), uv, have))
            return -1;
        NUX_SPTS5 G;
        NUX_SNODE *g;
        evalte_grid(srf, uv[0], uv[1], k + 1, G, &g);
        EvalteChain par, foot;
        nux_D_prj_cv_sf_nm(C.first(), g, par.first(), foot.first(), nullptr, k);
        // The point comes straight from the surface grid at the foot, so it lies on the surface.
        std::memcpy(foot.at(0), G.P[0], 3 * sizeof(double));
        evalte_copy_out(data, foot, nder);
        if (o.pe[side] && have)
            *o.pe[side] = s;
        if (o.uv[side]) {
            o.uv[side][0] = uv[0];
            o.uv[side][1] = uv[1];
        }
        return 0;
    }
    case 6: {
        NUX_TEDGE *tw = te->twin;
        NUX_SURFACE *sA = evalte_srf(te), *sB = evalte_srf(tw);
        if (!tw || !sA || !sB)
            return -1;
        const int k = nder > 2 ? 2 : nder;
        const int r = evalte_curve(E, t, k + 1, C, T);
        if (r == -2) {
            *err = 1;
            return -1;
        }
        if (r < 0)
            return -1;
        double uvA[2] = {0, 0}, uvB[2] = {0, 0}, sA_ = 0.0, sB_ = 0.0;
        const bool hA = te->pedge != nullptr, hB = tw->pedge != nullptr;
        // Each side gets its start independently: from its pedge if it has one, else from the
        // global search. Both are needed before the intersection can be refined.
        if (hA)
            sA_ = evalte_match(te, sA, t, C.at(0), T, uvA);
        else if (!evalte_foot(sA, C.at(0), uvA, false))
            return -1;
        if (hB)
            sB_ = evalte_match(tw, sB, t, C.at(0), T, uvB);
        else if (!evalte_foot(sB, C.at(0), uvB, false))
            return -1;
        // Moves both (u, v) pairs in place towards the common point. The pedge parameters returned
        // below are those of the matching before this step.
        nux_x_sspl_itr(sA, sB, uvA, uvB, C.at(0), T, NUX_tol_dist);
        if (o.pe[0] && hA)
            *o.pe[0] = sA_;
        if (o.pe[1] && hB)
            *o.pe[1] = sB_;
        if (o.uv[0]) {
            o.uv[0][0] = uvA[0];
            o.uv[0][1] = uvA[1];
        }
        if (o.uv[1]) {
            o.uv[1][0] = uvB[0];
            o.uv[1][1] = uvB[1];
        }
        // The returned point and derivatives come from the default that
        // takes the crease as a projection onto the own face.
        int dd = nux_def_tedge(te);
        // Replacing 6 by 4 is what ends the recursion, because a default of 6 would otherwise
        // enter this case again without end. A default of 1 goes on as -1.
        if (dd == 6)
            dd = 4;
        // Empty outputs keep the nested run from overwriting the intersection parameters stored
        // above.
        EvalteOut none{{nullptr, nullptr}, {nullptr, nullptr}};
        return evalte_run(t, nder, te, -dd, data, none, status, err);
    }
    default:
        *status = 3;
        return -1;
    }
}

} // namespace

extern "C" {

int nux_x_sspl_itr(NUX_SURFACE *S1, NUX_SURFACE *S2, double *uv1, double *uv2, const double *P, const double *T,
                   double eps)
{
    if (!S1 || !S2 || !uv1 || !uv2 || !P || !T)
        return 0;
    double d1[4], d2[4];
    if (nux_domain(S1, d1) != 0 || nux_domain(S2, d2) != 0)
        return 0;
    // nux_domain gives both lows, then both highs, and the boxes want them as separate corners.
    // The boxes use these local arrays, which must therefore outlive the iteration.
    double lo1[2] = {d1[0], d1[1]}, hi1[2] = {d1[2], d1[3]}, lo2[2] = {d2[0], d2[1]}, hi2[2] = {d2[2], d2[3]};
    nux_mmbox b1{lo1, hi1}, b2{lo2, hi2};
    double P1[3], Su1[3], Sv1[3], N1[3], P2[3], Su2[3], Sv2[3], N2[3], X[3];
    NUX_SRFDAT A, B;
    // uv1 and uv2 are passed on as the caller's own arrays, which is how the refinement reaches
    // them. The common point X is not handed out.
    nux_set_srfdat(S1, uv1, P1, Su1, Sv1, N1, nullptr, &b1, &A);
    nux_set_srfdat(S2, uv2, P2, Su2, Sv2, N2, nullptr, &b2, &B);
    return nux_x_sspl_it(&A, &B, P, T, X, eps);
}

int nux_eval_te(double t, int nder, NUX_TEDGE *te, int def, NUX_CPOINT *data, double *uvOwn, double *uvTwin,
                double *peOwn, double *peTwin, int *status, int *err)
{
    int st_local = 0, err_local = 0;
    if (!status)
        status = &st_local;
    if (!err)
        err = &err_local;
    *status = 0;
    *err = 0;
    if (!te)
        return -1;
    EvalteChain local;
    // The evaluation always needs a chain to write to. Without one from the caller, a local chain
    // takes the point, which is then dropped, and only the parameter outputs remain.
    if (!data) {
        data = local.first();
        nder = 0;
    }
    if (nder < 0)
        nder = 0;
    // Projections ask for order nder + 1, so 3 is the most that the five-row chains can serve.
    if (nder > 3)
        nder = 3;
    // Negated so that the default is evaluated by the curve's parameter, with the pedge matched in
    // the normal plane instead of by sign alone.
    if (def == 0)
        def = -nux_def_tedge(te);
    EvalteOut o{{uvOwn, uvTwin}, {peOwn, peTwin}};
    return evalte_run(t, nder, te, def, data, o, status, err);
}

} // extern "C"
