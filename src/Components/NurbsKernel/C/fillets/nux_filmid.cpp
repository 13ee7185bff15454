// The exact middle cross section of a fillet span: Newton steps on the
// two offsets towards the point where their tangent planes and the given
// plane meet, from shorter and shorter fractions of the span.
#include "NurbsKernel/C/fillets/nux_filspan.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

#include <cmath>
#include <cstring>

namespace {

bool filmid_unit(const double *a, double *u, int n, double tol) { return nux_V_unit_eps(a, u, n, tol) != 0; }

// Tangent of the offsets' intersection at the two points, its parameter
// directions, the contacts and the rails' unit directions.
// With `last` (point and partials of off1, then of off2, at the middle's
// parameters, from the solve's last step) the offsets are not evaluated
// again.
bool filmid_finish(nux_fil_h *prob, nux_fil_span *sp, nux_fil_xs *m, bool exact, const double (*last)[3] = nullptr)
{
    double X1[3], Su1[3], Sv1[3], N1[3], X2[3], Su2[3], Sv2[3], N2[3];
    if (last) {
        double *rows[6] = {X1, Su1, Sv1, X2, Su2, Sv2};
        for (int i = 0; i < 6; ++i)
            std::memcpy(rows[i], last[i], 3 * sizeof(double));
        // The solve has already evaluated both offsets at these parameters, so only the normals
        // have to be formed from the stored partials.
        if (!nux_fil_unit_normal(prob->off1, m->uv1, Su1, Sv1, N1) ||
            !nux_fil_unit_normal(prob->off2, m->uv2, Su2, Sv2, N2))
            return false;
    } else if (nux_eval2_1normal(m->uv1[0], m->uv1[1], prob->off1, 1, X1, Su1, Sv1, N1) < 0 ||
               nux_eval2_1normal(m->uv2[0], m->uv2[1], prob->off2, 1, X2, Su2, Sv2, N2) < 0)
        return false;
    double T[3];
    if (nux_set_ssx_dir(N2, N1, T) != 0)
        return false;
    // The cross product of the normals fixes T only up to its sign. The sum of the end tangents
    // gives the sense of the span: with ends (1,0,0) and (0,1,0), a T of about (-0.7,-0.7,0) gives
    // -1.4 and is turned round.
    double ref[3];
    for (int k = 0; k < 3; ++k)
        ref[k] = sp->a.tangent[k] + sp->b.tangent[k];
    if (nux_v_dot(T, ref, 3) < 0.0)
        for (double &t : T)
            t = -t;
    std::memcpy(m->tangent, T, sizeof T);
    // Without convergence the two offset points do not coincide, so the centre is taken halfway
    // between them. The parameter directions are plain differences from end a to end b, not
    // tangents of the offsets' intersection.
    if (!exact) {
        for (int k = 0; k < 3; ++k)
            m->center[k] = 0.5 * (X1[k] + X2[k]);
        for (int k = 0; k < 2; ++k) {
            m->duv1[k] = sp->b.uv1[k] - sp->a.uv1[k];
            m->duv2[k] = sp->b.uv2[k] - sp->a.uv2[k];
        }
    } else {
        // Here the parameter directions are T expressed in the partials of each offset. If either
        // conversion reports an error the section is rejected.
        int e1 = 0, e2 = 0;
        nux_set_ssx_pdir(T, Su1, Sv1, m->duv1, &e1);
        nux_set_ssx_pdir(T, Su2, Sv2, m->duv2, &e2);
        if (e1 || e2)
            return false;
    }
    double B[3], Bu[3], Bv[3], d[3];
    NUX_SURFACE *srf[2] = {prob->srf1, prob->srf2};
    double *uv[2] = {m->uv1, m->uv2}, *duv[2] = {m->duv1, m->duv2}, *c[2] = {m->contact1, m->contact2},
           *dir[2] = {m->dir1, m->dir2};
    // The partials go into the span as they are found, so a call that fails further down can leave
    // the base partials unset or from an earlier call.
    std::memcpy(sp->off_u[0], Su1, sizeof Su1);
    std::memcpy(sp->off_v[0], Sv1, sizeof Sv1);
    std::memcpy(sp->off_u[1], Su2, sizeof Su2);
    std::memcpy(sp->off_v[1], Sv2, sizeof Sv2);
    for (int s = 0; s < 2; ++s) {
        if (nux_eval2_1(uv[s][0], uv[s][1], srf[s], B, Bu, Bv) < 0)
            return false;
        std::memcpy(sp->base_u[s], Bu, sizeof Bu);
        std::memcpy(sp->base_v[s], Bv, sizeof Bv);
        std::memcpy(c[s], B, sizeof B);
        // The rail direction follows from the chain rule, using the base surface's partials at the
        // offset's parameters. With duv = (2,1), Bu = (1,0,0) and Bv = (0,3,0) it is (2,3,0)
        // before being made unit length.
        for (int k = 0; k < 3; ++k)
            d[k] = duv[s][0] * Bu[k] + duv[s][1] * Bv[k];
        // A rail whose direction vanishes rules out an exact section. In an approximate one it is
        // accepted and stored as a zero vector, so readers of dir1 and dir2 must allow for that.
        if (!filmid_unit(d, dir[s], 3, NUX_tol_machsqrt)) {
            if (exact)
                return false;
            std::memset(dir[s], 0, 3 * sizeof(double));
        }
    }
    return true;
}

// Records the foot point and its partials. It may be called only with values evaluated at the very
// uv that is returned, because have_foot promises exactly that.
void filclsp_keep(nux_fil_clsp_ev *ev, const double *P, const double *Su, const double *Sv)
{
    ev->have_foot = 1;
    std::memcpy(ev->P, P, sizeof ev->P);
    std::memcpy(ev->Su, Su, sizeof ev->Su);
    std::memcpy(ev->Sv, Sv, sizeof ev->Sv);
}

// Nearest point to Q on the side of the domain where parameter `side`
// (0 u, 1 v) equals `at`, by Gauss-Newton along the side from `t` (the
// other parameter). Accepted only where Q lies outside across that side,
// so that no point inside the domain is nearer.
bool filclsp_on_side(NUX_SURFACE *srf, const double *Q, const double *dom, int side, double at, double t,
                     double *uv, double *dist, nux_fil_clsp_ev *ev)
{
    // The domain is ordered u low, v low, u high, v high. On a side of constant u the free
    // parameter is v, so its range is dom[1] to dom[3].
    const double lo = side == 0 ? dom[1] : dom[0], hi = side == 0 ? dom[3] : dom[2];
    double last = HUGE_VAL;
    for (int it = 0; it < 8; ++it) {
        const double u = side == 0 ? at : t, v = side == 0 ? t : at;
        double P[3], Su[3], Sv[3], D[3];
        if (nux_eval2_1(u, v, srf, P, Su, Sv) < 0)
            return false;
        for (int k = 0; k < 3; ++k)
            D[k] = Q[k] - P[k];
        // T runs along the side and X across it. Only T enters the step; X is needed for the test
        // of which way Q lies.
        const double *T = side == 0 ? Sv : Su, *X = side == 0 ? Su : Sv;
        const double tt = nux_v_dot(T, T, 3);
        if (!(tt > NUX_tol_mach10))
            return false;
        // g / tt is the parameter step, and rl is the length in space of the part of D along the
        // side. With T of length 2 and g = 4, the step is 1 and rl is 2.
        const double g = nux_v_dot(D, T, 3);
        const double rl = std::fabs(g) / std::sqrt(tt);
        if (rl <= NUX_tol_machsqrt) {
            // Towards the inside the distance must grow.
            const double out = nux_v_dot(D, X, 3);
            // X points towards larger parameters. At the low end a positive product means Q lies
            // inwards, and at the high end a negative one does, so a point inside the domain would
            // be nearer and the side is refused.
            const bool at_lo = at == (side == 0 ? dom[0] : dom[1]);
            if (at_lo ? out > 0.0 : out < 0.0)
                return false;
            uv[0] = u;
            uv[1] = v;
            *dist = nux_v_len(D, 3);
            filclsp_keep(ev, P, Su, Sv);
            return true;
        }
        // The residual has to shrink at each step. Written as a negation, the test also stops on a
        // value that is not a number.
        if (!(rl < last))
            return false;
        last = rl;
        t += g / tt;
        // Beyond the end of the side the nearest point may be a corner or lie on another side,
        // which this iteration does not handle.
        if (t < lo || t > hi)
            return false;
    }
    return false;
}

} // namespace

// Su and Sv must be the partials of srf at uv. At a singular point, or where their cross product
// fails, they fix no normal, and the evaluator is asked for one instead.
bool nux_fil_unit_normal(NUX_SURFACE *srf, const double *uv, const double *Su, const double *Sv, double *N)
{
    int flags[4] = {0, 0, 0, 0};
    if (!nux_q_ob_singular_pt(srf, uv[0], uv[1], flags) && nux_V_AxB_ok(Su, Sv, N) == 0)
        return nux_V_norm(N, 3) != 0;
    double Q[3];
    return nux_eval2_0normal(uv[0], uv[1], srf, 1, Q, N) >= 0;
}

// Side A of the spine point supplies the fields numbered 1 and side B those numbered 2, for
// contacts, directions and parameters alike.
void nux_fil_xs_of(const NUX_XOOD *p, nux_fil_xs *x)
{
    std::memcpy(x->center, p->V, sizeof x->center);
    std::memcpy(x->tangent, p->dV, sizeof x->tangent);
    std::memcpy(x->contact1, p->A.P, sizeof x->contact1);
    std::memcpy(x->dir1, p->A.D, sizeof x->dir1);
    std::memcpy(x->contact2, p->B.P, sizeof x->contact2);
    std::memcpy(x->dir2, p->B.D, sizeof x->dir2);
    std::memcpy(x->uv1, p->A.pV, sizeof x->uv1);
    std::memcpy(x->duv1, p->A.dpV, sizeof x->duv1);
    std::memcpy(x->uv2, p->B.pV, sizeof x->uv2);
    std::memcpy(x->duv2, p->B.dpV, sizeof x->duv2);
}

void nux_fil_seg_store(NUX_OSEG *seg, NUX_SPLINE *const *bs, NUX_SURFACE *srf)
{
    // What a slot held is deleted before the new curve goes in, so the segment takes over bs[i]
    // and srf, and the caller must not delete them afterwards.
    for (int i = 0; i < 5; ++i) {
        nux_delete(&seg->bs[i]);
        seg->bs[i] = bs[i];
        nux_boxdel(bs[i]);
    }
    nux_delete(&seg->srf);
    seg->srf = srf;
    nux_boxdel(srf);
}

int nux_fil_clsp_srf(NUX_SURFACE *srf, const double *Q, double *uv, double *dist)
{
    nux_fil_clsp_ev ev;
    // The record is not initialised, and the steps read seed first. Zero makes them evaluate the
    // start themselves.
    ev.seed = 0;
    return nux_fil_clsp_srf_ev(srf, Q, uv, dist, &ev);
}

int nux_fil_clsp_srf_ev(NUX_SURFACE *srf, const double *Q, double *uv, double *dist, nux_fil_clsp_ev *ev)
{
    // Both flags are cleared first, so a caller can rely on them whichever way the answer is
    // found. uv is not written until a foot point is accepted, so the general search still starts
    // from the caller's values.
    ev->have_start = ev->have_foot = 0;
    // The fillet checks start next to the answer: Gauss-Newton steps there
    // (first derivatives only, the residual is tiny) cost far less than the
    // general search.
    double dom[4];
    if (srf && Q && uv && dist && nux_domain(srf, dom) == 0) {
        double u = uv[0], v = uv[1], last = HUGE_VAL;
        for (int it = 0; it < 8; ++it) {
            double P[3], Su[3], Sv[3], N[3], D[3], res[3];
            // The seed stands only for the first step, and must have been taken at the uv passed
            // in. Later steps are at new parameters and evaluate again.
            if (it == 0 && ev->seed) {
                std::memcpy(P, ev->seedP, sizeof P);
                std::memcpy(Su, ev->seedSu, sizeof Su);
                std::memcpy(Sv, ev->seedSv, sizeof Sv);
            } else if (nux_eval2_1(u, v, srf, P, Su, Sv) < 0)
                break;
            if (it == 0) {
                ev->have_start = 1;
                std::memcpy(ev->start, P, sizeof ev->start);
            }
            for (int k = 0; k < 3; ++k)
                D[k] = Q[k] - P[k];
            // N is not unit length, hence the division by n2. A vanishing N means parallel or zero
            // partials, where the tangent plane used below does not exist.
            nux_V_AxB(Su, Sv, N);
            const double n2 = nux_v_dot(N, N, 3);
            if (!(n2 > NUX_tol_mach10))
                break;
            // s * N is the part of D along the normal, and what remains is its tangential part. At
            // the foot point that part is zero, so its length measures how far the iteration still
            // has to go.
            const double s = nux_v_dot(D, N, 3) / n2;
            for (int k = 0; k < 3; ++k)
                res[k] = D[k] - s * N[k];
            const double rl = nux_v_len(res, 3);
            if (rl <= NUX_tol_machsqrt) {
                uv[0] = u;
                uv[1] = v;
                *dist = nux_v_len(D, 3);
                filclsp_keep(ev, P, Su, Sv);
                return 1;
            }
            if (!(rl < last))
                break;
            last = rl;
            // These are the normal equations for the step that best matches D with Su and Sv. With
            // Su = (2,0,0), Sv = (0,1,0) and D = (1,3,5), det is 4 and the step is 0.5 in u and 3
            // in v; the 5 along the normal has no influence.
            const double a11 = nux_v_dot(Su, Su, 3), a12 = nux_v_dot(Su, Sv, 3), a22 = nux_v_dot(Sv, Sv, 3);
            const double det = a11 * a22 - a12 * a12;
            // The determinant is compared with the product of the squared lengths, so the test
            // measures the angle between the partials and does not depend on the scale of the
            // parameters.
            if (!(det > NUX_tol_mach * a11 * a22))
                break;
            const double b1 = nux_v_dot(D, Su, 3), b2 = nux_v_dot(D, Sv, 3);
            const double nu = u + (a22 * b1 - a12 * b2) / det, nv = v + (a11 * b2 - a12 * b1) / det;
            const bool outu = nu < dom[0] || nu > dom[2], outv = nv < dom[1] || nv > dom[3];
            // Exactly one parameter has left the domain. When both have, the test below breaks off
            // instead.
            if (outu != outv) {
                // A step across one side: the foot point lies on that side
                // (a rail point next to the patch's edge), found along it.
                const int side = outu ? 0 : 1;
                const double at = side == 0 ? (nu < dom[0] ? dom[0] : dom[2]) : (nv < dom[1] ? dom[1] : dom[3]);
                if (filclsp_on_side(srf, Q, dom, side, at, side == 0 ? nv : nu, uv, dist, ev))
                    return 1;
                break;
            }
            // Across a corner, the search finds it.
            if (outu)
                break;
            u = nu;
            v = nv;
            // So close that the step leaves a residual of the order of its
            // square, far below the tolerance: the distance is the normal
            // part, without another evaluation.
            if (rl <= 100.0 * NUX_tol_machsqrt) {
                uv[0] = u;
                uv[1] = v;
                *dist = std::fabs(s) * std::sqrt(n2);
                return 1;
            }
        }
    }
    // Reached whenever the steps gave up. Because uv is unchanged on those paths, the search
    // begins from the original start.
    return as_clsp_srf(srf, Q, 1, uv, 0, dist);
}

// Unknown are the parameters on both offsets; P and D fix the plane of the section. The ends a and
// b of the span must be filled in, since the start values are interpolated from their parameters
// and directions.
int nux_fil_mid_solve(nux_fil_h *prob, nux_fil_span *sp, const double *P, const double *D, int *err)
{
    nux_fil_xs &m = sp->mid;
    const double fr[4] = {0.5, 0.25, 0.125, 0.0625};
    // A shorter fraction is tried only after a degenerate step. A solve that runs without trouble
    // but does not converge ends the loop with the approximate section. For a span from 0 to 8,
    // tmid is tried at 4, 2, 1 and 0.5.
    for (double f : fr) {
        sp->tmid = sp->t0 + f * (sp->t1 - sp->t0);
        nux_qm_init_uv(f, sp->a.uv1, sp->a.duv1, sp->b.uv1, sp->b.duv1, m.uv1);
        nux_qm_init_uv(f, sp->a.uv2, sp->a.duv2, sp->b.uv2, sp->b.duv2, m.uv2);
        bool degenerate = false, converged = false;
        double C[3] = {0, 0, 0}, last[6][3];
        for (int it = 0; it < 17 && !degenerate && !converged; ++it) {
            double X1[3], Su1[3], Sv1[3], X2[3], Su2[3], Sv2[3], n1[3], n2[3], N1[3], N2[3];
            if (nux_eval2_1(m.uv1[0], m.uv1[1], prob->off1, X1, Su1, Sv1) < 0 ||
                nux_eval2_1(m.uv2[0], m.uv2[1], prob->off2, X2, Su2, Sv2) < 0) {
                degenerate = true;
                break;
            }
            nux_V_AxB(Su1, Sv1, n1);
            nux_V_AxB(Su2, Sv2, n2);
            if (!filmid_unit(n1, N1, 3, NUX_tol_mach10) || !filmid_unit(n2, N2, 3, NUX_tol_mach10)) {
                degenerate = true;
                break;
            }
            double L[3], E[3], G[3], dx[3], pg[3];
            // L is the direction of the line in which the two tangent planes meet. E lies in the
            // first plane at right angles to that line, so moving from X1 along E reaches it.
            nux_V_AxB(N2, N1, L);
            nux_V_AxB(L, N1, E);
            const double en = nux_v_dot(E, N2, 3);
            // en equals minus the squared sine of the angle between the normals, so a tiny value
            // means nearly parallel tangent planes with no usable line of intersection.
            if (std::fabs(en) < NUX_tol_machsqrt) {
                degenerate = true;
                break;
            }
            for (int k = 0; k < 3; ++k)
                dx[k] = X2[k] - X1[k];
            // g is chosen so that G, already in the first plane, also lies in the second. With N1
            // = (0,0,1), N2 = (1,0,0), X1 at the origin and X2 = (2,0,3), E is (-1,0,0), g is -2
            // and G is (2,0,0).
            const double g = nux_v_dot(dx, N2, 3) / en;
            for (int k = 0; k < 3; ++k)
                G[k] = X1[k] + g * E[k];
            const double ld = nux_v_dot(L, D, 3);
            // When the line runs almost parallel to the section plane, the division below would
            // throw C far away.
            if (std::fabs(ld) < NUX_tol_machsqrt) {
                degenerate = true;
                break;
            }
            for (int k = 0; k < 3; ++k)
                pg[k] = P[k] - G[k];
            // Sliding along L keeps C in both tangent planes while bringing it into the plane
            // through P. Continuing the example with P = (0,5,0) and D = (0,1,0), l is -5 and C is
            // (2,5,0).
            const double l = nux_v_dot(pg, D, 3) / ld;
            for (int k = 0; k < 3; ++k)
                C[k] = G[k] + l * L[k];
            // C must be near both offset points, not just one, before it counts as their common
            // point. The evaluations of this step are saved because they belong to the current uv1
            // and uv2.
            if (nux_v_dist(C, X1, 3) <= NUX_tol_dist && nux_v_dist(C, X2, 3) <= NUX_tol_dist) {
                const double *rows[6] = {X1, Su1, Sv1, X2, Su2, Sv2};
                for (int i = 0; i < 6; ++i)
                    std::memcpy(last[i], rows[i], sizeof last[i]);
                converged = true;
                break;
            }
            double d1[2], d2[2];
            // Each offset moves towards C by the parameter step that its own tangent plane gives.
            // nux_set_duv then applies the steps to m.uv1 and m.uv2, from which the next pass
            // evaluates.
            if (!nux_tanpl_duv(C, X1, Su1, Sv1, d1) || !nux_tanpl_duv(C, X2, Su2, Sv2, d2)) {
                degenerate = true;
                break;
            }
            nux_set_duv(m.uv1, d1, nullptr, prob->off1);
            nux_set_duv(m.uv2, d2, nullptr, prob->off2);
        }
        if (degenerate)
            continue;
        if (converged) {
            // The centre is the solved point C, whereas the approximate path lets filmid_finish
            // set it from the two offset points.
            std::memcpy(m.center, C, sizeof C);
            if (filmid_finish(prob, sp, &m, true, last))
                return 2;
            break;
        }
        // Not converged: a warning, and the middle from where the steps
        // started.
        int st = err ? *err : 0;
        // The warning is reported through a copy of the status, and the caller's own status is
        // then cleared, so that a result of 1 does not look like an error.
        nux_error(3132, 1, NUX_ERR_NO_CONVERGENCE, 1, &st);
        if (err)
            *err = 0;
        sp->tmid = 0.5 * (sp->t0 + sp->t1);
        nux_qm_init_uv(f, sp->a.uv1, sp->a.duv1, sp->b.uv1, sp->b.duv1, m.uv1);
        nux_qm_init_uv(f, sp->a.uv2, sp->a.duv2, sp->b.uv2, sp->b.duv2, m.uv2);
        if (filmid_finish(prob, sp, &m, false))
            return 1;
        break;
    }
    // Reached when all four fractions were degenerate or the section could not be completed. Here
    // the caller's err is passed on directly.
    nux_error(3132, 2, NUX_ERR_NO_CONVERGENCE, 2, err);
    return 0;
}
