// Surface and face normals with limit normals at poles, normal and
// principal curvatures, and curves on surfaces with derivatives.
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Computes surface and face normals, then curvatures and curve-on-surface derivatives. The normal
// routines for plain parameters and faces funnel into nux_srf_unit_normal, which crosses Su and Sv
// and, on a flagged collapsed edge, switches to a limit built from Suv. The curvature routines
// work on a linked triangle of six nodes or on a point record, which an evaluator fills before the
// partials are used. nux_curva_srf_ns also depends on the current bispan kept in srf->node, so the
// order of its evaluations matters. Result codes differ in meaning from routine to routine.
double srfnorm_dot(const double *A, const double *B) { return A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }
double srfnorm_len(const double *A) { return std::sqrt(srfnorm_dot(A, A)); }

// Diagonal of the surface's box when it is known and positive, else 1.
double srfnorm_size(const NUX_SURFACE *srf)
{
    // The size only scales a tolerance, so without a valid box the value 1 turns the pole test
    // into an absolute one.
    if (!srf->box || !nux_q_box_valid(srf->box))
        return 1.0;
    double min[3], max[3];
    if (nux_box_get(const_cast<NUX_SURFACE *>(srf), min, max) != 0)
        return 1.0;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i)
        d2 += (max[i] - min[i]) * (max[i] - min[i]);
    return d2 > 0.0 ? std::sqrt(d2) : 1.0;
}

// N = A x B made unit; r from the cross product's quality code, -1 when
// it vanishes.
int srfnorm_unit_cross(const double *A, const double *B, double *N)
{
    const int q = nux_V_AxB_ok(A, B, N);
    const double len = srfnorm_len(N);
    // Only an exact zero is refused, and N then stays the zero vector. A tiny nonzero product is
    // still made unit, and q alone tells the caller that it is doubtful.
    if (len == 0.0)
        return -1;
    for (int i = 0; i < 3; ++i)
        N[i] /= len;
    return q ? 1 : 0;
}

// The triangle's six slots: S, Su, Sv, Suu, Suv, Svv.
void srfnorm_tri(NUX_SNODE *t, double **p)
{
    // A step along unext raises the u order and a step along vnext the v order, so Suv is one step
    // along each. An absent node gives a null slot, which lets callers work with a first-order
    // triangle.
    p[0] = t->Pw;
    p[1] = t->unext ? t->unext->Pw : nullptr;
    p[2] = t->vnext ? t->vnext->Pw : nullptr;
    p[3] = p[1] && t->unext->unext ? t->unext->unext->Pw : nullptr;
    p[4] = p[1] && t->unext->vnext ? t->unext->vnext->Pw : nullptr;
    p[5] = p[2] && t->vnext->vnext ? t->vnext->vnext->Pw : nullptr;
}

int srfnorm_srfd(NUX_SRFDAT *sd, int order)
{
    if (!sd || !sd->srf || !sd->grid || !sd->uv)
        return 0;
    NUX_SURFACE *srf = sd->srf;
    if (srf->stype == NUX_POWER || srf->stype == NUX_POWER01)
        nux_eval_bipow(sd->uv[0], sd->uv[1], order, order, srf, sd->grid);
    else
        nux_eval_spsp(sd->uv[0], sd->uv[1], order, order, srf, sd->grid);
    double *p[6];
    srfnorm_tri(sd->grid, p);
    // The partials have been written by now, so with valid inputs a result of 0 speaks about N
    // alone.
    if (!p[1] || !p[2] || !sd->N)
        return 0;
    nux_V_AxB(p[1], p[2], sd->N);
    const double len = srfnorm_len(sd->N);
    if (len <= NUX_tol_mach)
        return 0;
    for (int i = 0; i < 3; ++i)
        sd->N[i] /= len;
    return 1;
}

} // namespace

extern "C" {

int nux_srf_unit_normal(double u, double v, const double *Su, const double *Sv, const double *Suv, NUX_SURFACE *srf,
                        double *N)
{
    N[0] = N[1] = N[2] = 0.0;
    if (!srf || !srf->node0 || !srf->noden)
        return -1;
    const double d = srfnorm_size(srf);
    const int r = srfnorm_unit_cross(Su, Sv, N);
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    // Multiplying by the domain length removes the parametrisation: |Su| = 3 over a range of 1 and
    // |Su| = 0.003 over a range of 1000 both estimate an extent of 3. That extent is compared with
    // the surface size, so large and small models are judged alike.
    const bool du_small = NUX_tol_mach10 * d >= srfnorm_len(Su) * (u1 - u0);
    const bool dv_small = NUX_tol_mach10 * d >= srfnorm_len(Sv) * (v1 - v0);
    if (!du_small && !dv_small)
        return r;
    if (!srf->poleu && !srf->polev)
        return r;
    const double tk = NUX_tol_knot;
    int side = -1;
    // Bit 1 of a pole flag marks the start of its direction and bit 2 the end. Sides are 0 v =
    // vmin, 1 u = umax, 2 v = vmax, 3 u = umin. At a corner the first match wins, so v = vmin goes
    // before both u edges.
    if ((srf->polev & 1) && std::fabs(v - v0) <= tk)
        side = 0;
    else if ((srf->poleu & 2) && std::fabs(u - u1) <= tk)
        side = 1;
    else if ((srf->polev & 2) && std::fabs(v - v1) <= tk)
        side = 2;
    else if ((srf->poleu & 1) && std::fabs(u - u0) <= tk)
        side = 3;
    // The flag alone is not enough; the edge itself has to be confirmed as singular before the
    // limit is used.
    if (side < 0 || !nux_q_srf_sing(srf, side))
        return r;
    // Along a collapsed v edge Su vanishes, along a collapsed u edge Sv.
    if (!((side == 0 || side == 2) ? du_small : dv_small))
        return r;
    double W[3], buf[6][3];
    if (!Suv) {
        // The scratch rows hold three values, so a surface of another dimension keeps the plain
        // result.
        if (srf->dim != 3)
            return r;
        double uu = u, vv = v;
        if (srf->formu)
            nux_period_shift(u0, u1, &uu);
        if (srf->formv)
            nux_period_shift(v0, v1, &vv);
        nux_set_srf_uv(srf, &uu, &vv);
        double *out[6] = {buf[0], buf[1], buf[2], buf[3], buf[4], buf[5]};
        // The second-order evaluation is made just for slot 4, the mixed partial; a caller that
        // passes Suv saves it.
        nux_eval_bisp(uu, vv, 2, 2, srf, out);
        for (int i = 0; i < 3; ++i)
            W[i] = buf[4][i];
        Suv = W;
    }
    const double *A, *B;
    // A step h inward from v = vmin gives Su about h Suv, so Su x Sv tends to the direction of Suv
    // x Sv. From v = vmax the step is -h, the sign turns and the factors swap to Sv x Suv. The u
    // edges work alike with Sv replaced: Su x Suv at umin, Suv x Su at umax. These orders keep the
    // limit normal on the same side as the normals around it.
    switch (side) {
    case 0:
        A = Suv, B = Sv;
        break;
    case 1:
        A = Suv, B = Su;
        break;
    case 2:
        A = Sv, B = Suv;
        break;
    default:
        A = Su, B = Suv;
        break;
    }
    // The limit's own quality replaces r, so a pole can answer 0 although Su x Sv vanished there.
    const int q = srfnorm_unit_cross(A, B, N);
    if (q < 0)
        N[0] = N[1] = N[2] = 0.0;
    return q;
}

int nux_eval_srf_2_n(double u, double v, NUX_SURFACE *srf, double *S, double *Su, double *Sv, double *Suu,
                     double *Suv, double *Svv, double *N)
{
    if (!srf || srf->dim != 3 || !N)
        return -1;
    double b[6][3];
    // The normal needs Su, Sv and Suv even when the caller does not, so null outputs are
    // redirected to scratch.
    double *o[6] = {S ? S : b[0], Su ? Su : b[1], Sv ? Sv : b[2], Suu ? Suu : b[3], Suv ? Suv : b[4], Svv ? Svv : b[5]};
    nux_eval_srf_2(u, v, srf, o[0], o[1], o[2], o[3], o[4], o[5]);
    return nux_srf_unit_normal(u, v, o[1], o[2], o[4], srf, N);
}

int nux_eval_srf_1_n(double u, double v, NUX_SURFACE *srf, double *S, double *Su, double *Sv, double *N)
{
    if (!srf || srf->dim != 3 || !N)
        return -1;
    double b[3][3];
    double *o[3] = {S ? S : b[0], Su ? Su : b[1], Sv ? Sv : b[2]};
    nux_eval_srf_1(u, v, srf, o[0], o[1], o[2]);
    // With no Suv at hand, a point on a collapsed edge costs a second evaluation inside
    // nux_srf_unit_normal.
    return nux_srf_unit_normal(u, v, o[1], o[2], nullptr, srf, N);
}

int nux_eval_srf_0_n(double u, double v, NUX_SURFACE *srf, double *S, double *N)
{
    return nux_eval_srf_1_n(u, v, srf, S, nullptr, nullptr, N);
}

int nux_eval_srf_n(double u, double v, NUX_SURFACE *srf, double *N)
{
    return nux_eval_srf_1_n(u, v, srf, nullptr, nullptr, nullptr, N);
}

int nux_eval_srf_norm_mid(NUX_SURFACE *srf, double *S, double *N)
{
    if (!srf || !srf->node0 || !srf->noden)
        return -1;
    const double u = 0.5 * (*srf->node0->u + *srf->noden->u), v = 0.5 * (*srf->node0->v + *srf->noden->v);
    return nux_eval_srf_0_n(u, v, srf, S, N);
}

int nux_eval_face_1_n(double u, double v, struct nux_face *face, double *S, double *Su, double *Sv, double *N)
{
    if (!face || !face->srf)
        return -1;
    auto *srf = static_cast<NUX_SURFACE *>(face->srf);
    if (srf->id != NUX_SURFACE_ID)
        return -1;
    const int r = nux_eval_srf_1_n(u, v, srf, S, Su, Sv, N);
    // A result of -1 also covers a null N, so the sign is turned only after a normal has been
    // written.
    if (r >= 0 && face->flipnorm)
        for (int i = 0; i < 3; ++i)
            N[i] = -N[i];
    return r;
}

int nux_eval_face_0_n(double u, double v, struct nux_face *face, double *S, double *N)
{
    return nux_eval_face_1_n(u, v, face, S, nullptr, nullptr, N);
}

int nux_eval_face_2n(double u, double v, struct nux_face *face, NUX_SNODE *tri, double *N)
{
    if (!face || !face->srf || !tri)
        return 0;
    auto *srf = static_cast<NUX_SURFACE *>(face->srf);
    if (srf->id != NUX_SURFACE_ID)
        return 0;
    double *p[6];
    srfnorm_tri(tri, p);
    // Null slots of a smaller triangle are replaced by scratch in the callee. An unreliable
    // normal, result 1, still counts as held here.
    const int r = nux_eval_srf_2_n(u, v, srf, p[0], p[1], p[2], p[3], p[4], p[5], N);
    if (r < 0)
        return 0;
    if (face->flipnorm)
        for (int i = 0; i < 3; ++i)
            N[i] = -N[i];
    return 1;
}

int nux_eval_srfd_spsp(NUX_SRFDAT *sd) { return srfnorm_srfd(sd, 1); }

int nux_eval_srfd2_spsp(NUX_SRFDAT *sd) { return srfnorm_srfd(sd, 2); }

void nux_curva_srf_pdir(double du, double dv, int flip, NUX_SNODE *tri, double *kappa, int *err)
{
    *kappa = 0.0;
    double *p[6];
    srfnorm_tri(tri, p);
    int e = 0;
    double n[3];
    if (!p[1] || !p[2] || !p[3] || !p[4] || !p[5]) {
        e = 1;
    } else {
        nux_V_AxB(p[1], p[2], n);
        const double len = srfnorm_len(n);
        if (len < NUX_tol_mach)
            e = 1;
        else
            for (double &x : n)
                x /= flip ? -len : len;
    }
    if (!e) {
        // For S = (u, v, u*u/2) at the origin, n and Suu are both (0, 0, 1): direction (1, 0)
        // gives 1/1 = 1, (2, 0) gives 4/4 = 1 and (0, 1) gives 0. The length of the direction
        // cancels, and flip turns the 1 into -1.
        const double E = srfnorm_dot(p[1], p[1]), F = srfnorm_dot(p[1], p[2]), G = srfnorm_dot(p[2], p[2]);
        const double I = du * du * E + 2 * du * dv * F + dv * dv * G;
        if (std::fabs(I) < NUX_tol_mach)
            e = 2;
        else
            *kappa = (du * du * srfnorm_dot(n, p[3]) + 2 * du * dv * srfnorm_dot(n, p[4]) +
                      dv * dv * srfnorm_dot(n, p[5])) /
                     I;
    }
    if (e) {
        // The hook gets a status variable of its own, so *err below still carries e.
        int st = 0;
        nux_error(4245, e, NUX_ERR_DEGENERATE, 2, &st);
    }
    if (err)
        *err = e;
}

void nux_curva_srf_ns(double u, double v, const double *D, int a, int b, NUX_SURFACE *srf, double *kappa, int *err)
{
    *kappa = 0.0;
    auto fail = [&](int e) {
        *kappa = 0.0;
        if (err)
            *err = e;
    };
    if (!srf || srf->dim != 3 || !D)
        return fail(1);
    double P[6][3];
    NUX_SNODE g[6];
    NUX_SNODE *tri = nux_set_sp2(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5], P[0], P[1], P[2], P[3], P[4], P[5]);
    double uu = u, vv = v;
    const int found = nux_eval_srf(&uu, &vv, 2, 2, srf, tri);
    const NUX_SNODE *node = srf->node;
    double duv[2];
    int e = 0;
    // T is perpendicular to D and to n, hence tangent to the section, and is then expressed as
    // (du, dv). The lambda reads the partials now in P, so it must run again whenever they are
    // re-evaluated.
    auto direction = [&]() {
        double n[3], T[3];
        nux_V_AxB(P[1], P[2], n);
        nux_V_AxB(b ? D : n, b ? n : D, T);
        // II/I is even in the direction, so this sign leaves the ratio alone; it matters for the
        // choice of bispan on a knot line.
        if (a == 1)
            for (double &x : T)
                x = -x;
        e = 0;
        nux_set_ssx_pdir(T, P[1], P[2], duv, &e);
        return e == 0;
    };
    if (!direction())
        return fail(1);
    if (found != 1) {
        // On a knot line: take the bispan the direction points into.
        nux_find_snode_dir(uu, vv, duv[0], duv[1], srf);
        // Second partials may jump across a knot, so a change of bispan calls for fresh partials
        // and a fresh direction.
        if (srf->node != node) {
            nux_eval_spsp(uu, vv, 2, 2, srf, tri);
            if (!direction())
                return fail(1);
        }
    }
    int ce = 0;
    // b flips the normal as well. On S = (u, v, u*u/2) at the origin with D = (0, 1, 0), b set
    // gives T = (1, 0, 0) and curvature -1, b clear gives T = (-1, 0, 0) and +1 (a not 1).
    nux_curva_srf_pdir(duv[0], duv[1], b, tri, kappa, &ce);
    if (ce)
        fail(2);
}

int nux_curva_srf(NUX_SURFACE *srf, double u, double v, double *k, double *dir, double *pdir, double *adir,
                  double *apdir, int *err)
{
    if (err)
        *err = 0;
    // A null surface answers 0 with *err left at 0, while a surface of another dimension sets it
    // to 1.
    if (!srf)
        return 0;
    if (srf->dim != 3) {
        if (err)
            *err = 1;
        return 0;
    }
    double uv[2] = {u, v}, P[3], Su[3], Sv[3], N[3];
    nux_set_srf_uv(srf, &uv[0], &uv[1]);
    NUX_SRFDAT sd;
    // The record points at the local arrays above and is valid for this call only.
    nux_set_srfdat(srf, uv, P, Su, Sv, N, nullptr, nullptr, &sd);
    int st = 0;
    const int r = nux_set_tan_pl(&sd, nullptr, k, dir, pdir, adir, apdir, &st);
    if (err)
        *err = st;
    return r;
}

int nux_eval_bs_srf(double t, void *crv, NUX_SURFACE *srf, int K, int side, double **out)
{
    if (K >= 3 || K < 0 || !crv || !srf)
        return -1;
    // With a side given, even a bare point needs the curve's first derivative, because its signs
    // choose the quadrant below.
    const int Kc = (K == 0 && side != 0) ? 1 : K;
    // (u, v) are the curve's first two values; a wider curve is refused
    // rather than written past the scratch.
    const int cdim = nux_dim(crv);
    if (cdim < 2 || cdim > 4)
        return -1;
    double c[3][4];
    double *co[3] = {c[0], c[1], c[2]};
    const int rc = nux_eval1_n(t, crv, side, Kc, co);
    if (rc < 0)
        return -1;
    int quadrant = 0;
    if (side != 0) {
        const bool up = c[1][0] >= 0, vp = c[1][1] >= 0;
        // Quadrants run counterclockwise from both signs positive: (2, -1) gives 4 and (-1, 3)
        // gives 2. Zero counts as positive.
        quadrant = up ? (vp ? 1 : 4) : (vp ? 2 : 3);
    }
    const int dim = srf->dim;
    double local[6 * 4];
    double *heap = nullptr;
    double *w = local;
    if (dim > 4)
        w = heap = nux_al_dbl(6 * dim);
    double *so[6];
    for (int i = 0; i < 6; ++i)
        so[i] = w + i * dim;
    // The point goes straight into the caller's array, so out[0] may be touched even when the
    // evaluation fails. The partials stay in scratch, since out[1] and out[2] receive combinations
    // of them.
    if (out && out[0])
        so[0] = out[0];
    const int rs = nux_eval2_n(c[0][0], c[0][1], srf, quadrant, K, so);
    int result = rs < 0 ? -1 : ((rc || rs) ? 1 : 0);
    if (result >= 0 && out) {
        // Chain rule. For c = (t, t*t) and S = u*v at t = 1, (u1, v1) = (1, 2) and Su = Sv = Suv =
        // 1, so the first derivative is 1 + 2 = 3. The second is v2*Sv + 2*u1*v1*Suv = 2 + 4 = 6,
        // as t cubed demands.
        const double u1 = c[1][0], v1 = c[1][1];
        if (K >= 1 && out[1])
            for (int d = 0; d < dim; ++d)
                out[1][d] = u1 * so[1][d] + v1 * so[2][d];
        if (K >= 2 && out[2]) {
            const double u2 = c[2][0], v2 = c[2][1];
            for (int d = 0; d < dim; ++d)
                out[2][d] = u2 * so[1][d] + v2 * so[2][d] + u1 * u1 * so[3][d] + 2 * u1 * v1 * so[4][d] +
                            v1 * v1 * so[5][d];
        }
    }
    if (heap)
        nux_dal_dbl(&heap, 6 * dim);
    return result;
}

void nux_pt_on_srf_cpl(NUX_SURFACE *srf, struct NUX_CP_LIST *list, int *n_failed, int *flag)
{
    if (n_failed)
        *n_failed = 0;
    if (flag)
        *flag = 0;
    // Each point is read as a 3D position and overwritten in place, so it needs room for three
    // values.
    if (!srf || !list || !srf->node0 || !srf->noden || list->dim < 3)
        return;
    const double Pu = *srf->noden->u - *srf->node0->u, Pv = *srf->noden->v - *srf->node0->v;
    double ou = 0.0, ov = 0.0, pu = 0.0, pv = 0.0;
    bool have_prev = false;
    for (NUX_CPOINT *p = list->cp1; p; p = p->next) {
        double u = 0.0, v = 0.0;
        int f = 0;
        if (!nux_pt_on_srf(srf, p->P, &u, &v, NUX_tol_dist, &f)) {
            if (n_failed)
                ++*n_failed;
        } else {
            // The first point found is compared with itself and therefore never shifted.
            if (!have_prev) {
                pu = u;
                pv = v;
                have_prev = true;
            }
            // Across the seam of a closed direction the parameters go on.
            if (srf->formu > 0) {
                // With a period of 1, going from 0.9 to 0.1 adds 1 and stores 1.1; a following
                // 0.95 takes it off again. This relies on neighbouring points lying less than half
                // a period apart, as a longer step is read as a seam crossing.
                if (u < pu - 0.5 * Pu)
                    ou += Pu;
                else if (u > pu + 0.5 * Pu)
                    ou -= Pu;
            }
            if (srf->formv > 0) {
                if (v < pv - 0.5 * Pv)
                    ov += Pv;
                else if (v > pv + 0.5 * Pv)
                    ov -= Pv;
            }
            p->P[0] = u + ou;
            p->P[1] = v + ov;
            p->P[2] = 0.0;
            // The raw parameters are remembered, not the shifted ones, because the next search
            // also returns raw values. A failed point leaves them alone, so the next hit is
            // compared with the last one found.
            pu = u;
            pv = v;
        }
        if (f && flag)
            *flag = 1;
        if (p == list->cpn)
            break;
    }
}

} // extern "C"
