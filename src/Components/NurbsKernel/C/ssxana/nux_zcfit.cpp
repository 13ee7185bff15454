// Conic fitting of zero-contour chains and the run entries of the
// zero-contour engine.
#include "NurbsKernel/C/ssxana/nux_zcfit.h"

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Retry fraction toggle of the middle-point search: per thread, reset at
// the start of each run so that a run's result does not depend on others.
thread_local double zcfit_toggle = 0.0;

void zcfit_free_bs(NUX_SPLINE *b)
{
    if (b)
        nux_delete(&b);
}

// Distance of P from the span near parameter t. The conic's parameter
// does not run like the chord parameters of the middle points, so the
// nearest point is looked for around t instead of taking the point at t.
double zcfit_near(NUX_SPLINE *span, const double *P, double t, const NUX_ZERO_QD *qd)
{
    const double L = qd->t1 - qd->t0;
    // The window reaches a quarter of the piece to either side of t, cut at the piece's ends: on
    // [0, 4] it is [1, 3] for t = 2 and [0, 2] for t = 1.
    double a = std::fmax(qd->t0, t - 0.25 * L), b = std::fmin(qd->t1, t + 0.25 * L);
    double Q[4];
    // Golden-section search: a step keeps about 0.618 of the bracket, so 60 steps shrink it to
    // roughly 3e-13 of its first width. It relies on the distance having a single minimum inside
    // the window.
    for (int it = 0; it < 60 && b - a > 1e-13 * (1 + L); ++it) {
        const double x1 = a + (b - a) * 0.381966, x2 = b - (b - a) * 0.381966;
        nux_eval1_0(x1, span, Q);
        const double d1 = nux_v_dist(Q, P, 3);
        nux_eval1_0(x2, span, Q);
        const double d2 = nux_v_dist(Q, P, 3);
        if (d1 < d2)
            b = x2;
        else
            a = x1;
    }
    nux_eval1_0(0.5 * (a + b), span, Q);
    return nux_v_dist(Q, P, 3);
}

// The spans of a piece, accepted or halved until each is within tol.
bool zcfit_refine(int depth, NUX_SPLINE *span, const NUX_ZERO_QD *qd, NUX_SURFACE *f, NUX_SURFACE *S, double tol,
                  std::vector<NUX_SPLINE *> &out, int *status)
{
    // The span belongs to this call from here on: it ends up in out or is freed, on failure as
    // well. The whole piece is depth 0, so depth 16 is still tried and 17 fails.
    if (depth > NUX_ZERO_FIT_MAX_DEPTH) {
        zcfit_free_bs(span);
        return false;
    }
    NUX_ZERO_QD h[2];
    nux_zero_qd_spl(qd, &h[0], &h[1]);
    NUX_SPLINE *hs[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        // The half conics are built before the test because they become the children if the span
        // is rejected, and the middle points found for them serve as test points.
        if (!nux_zero_Qm_set(f, S, &h[i], status) || !(hs[i] = nux_zero_bs_conic(&h[i], tol))) {
            zcfit_free_bs(hs[0]);
            zcfit_free_bs(span);
            return false;
        }
    }
    // Three points of the zero curve are tested: the middle of the left half, of the piece and of
    // the right half.
    if (zcfit_near(span, h[0].M, h[0].tm, qd) < tol && zcfit_near(span, qd->M, qd->tm, qd) < tol &&
        zcfit_near(span, h[1].M, h[1].tm, qd) < tol) {
        zcfit_free_bs(hs[0]);
        zcfit_free_bs(hs[1]);
        out.push_back(span);
        return true;
    }
    zcfit_free_bs(span);
    // Left goes before right so that out stays in parameter order, which the later merge needs.
    // The right half is refined even after the left has failed, because that call takes over
    // hs[1]; spans already in out are then the caller's to free.
    const bool ok = zcfit_refine(depth + 1, hs[0], &h[0], f, S, tol, out, status);
    return zcfit_refine(depth + 1, hs[1], &h[1], f, S, tol, out, status) && ok;
}

} // namespace

extern "C" {

void nux_zero_fit_reset(void) { zcfit_toggle = 0.0; }

// The middle fields stay zero until nux_zero_Qm_set or nux_zero_qm_at fills them, and [0, 1] is a
// provisional range that the fit replaces with chord lengths.
void nux_zero_qd_init(const NUX_XSSD *a, const NUX_XSSD *b, NUX_ZERO_QD *qd)
{
    std::memset(qd, 0, sizeof *qd);
    for (int k = 0; k < 3; ++k) {
        qd->P0[k] = a->V[k], qd->P1[k] = b->V[k];
        qd->T0[k] = a->dV[k], qd->T1[k] = b->dV[k];
    }
    for (int k = 0; k < 2; ++k) {
        qd->uv0[k] = a->A.pV[k], qd->uv1[k] = b->A.pV[k];
        qd->duv0[k] = a->A.dpV[k], qd->duv1[k] = b->A.dpV[k];
    }
    qd->t0 = 0.0, qd->tm = 0.5, qd->t1 = 1.0;
}

// The piece's middle data must be set first, since it becomes the end of h1 and the start of h2.
// Neither output may be qd itself, because both are cleared before qd is read.
void nux_zero_qd_spl(const NUX_ZERO_QD *qd, NUX_ZERO_QD *h1, NUX_ZERO_QD *h2)
{
    std::memset(h1, 0, sizeof *h1);
    std::memset(h2, 0, sizeof *h2);
    std::memcpy(h1->P0, qd->P0, sizeof qd->P0), std::memcpy(h1->P1, qd->M, sizeof qd->M);
    std::memcpy(h1->T0, qd->T0, sizeof qd->T0), std::memcpy(h1->T1, qd->TM, sizeof qd->TM);
    std::memcpy(h1->uv0, qd->uv0, sizeof qd->uv0), std::memcpy(h1->uv1, qd->uvM, sizeof qd->uvM);
    std::memcpy(h1->duv0, qd->duv0, sizeof qd->duv0), std::memcpy(h1->duv1, qd->duvM, sizeof qd->duvM);
    std::memcpy(h2->P0, qd->M, sizeof qd->M), std::memcpy(h2->P1, qd->P1, sizeof qd->P1);
    std::memcpy(h2->T0, qd->TM, sizeof qd->TM), std::memcpy(h2->T1, qd->T1, sizeof qd->T1);
    std::memcpy(h2->uv0, qd->uvM, sizeof qd->uvM), std::memcpy(h2->uv1, qd->uv1, sizeof qd->uv1);
    std::memcpy(h2->duv0, qd->duvM, sizeof qd->duvM), std::memcpy(h2->duv1, qd->duv1, sizeof qd->duv1);
    // The cut is at tm, not at the centre of the range: t0 = 0, tm = 2, t1 = 6 gives [0, 2] with
    // middle 1 and [2, 6] with middle 4.
    h1->t0 = qd->t0, h1->t1 = qd->tm, h1->tm = 0.5 * (qd->t0 + qd->tm);
    h2->t0 = qd->tm, h2->t1 = qd->t1, h2->tm = 0.5 * (qd->tm + qd->t1);
}

// One-dimensional Newton on the line through uv along dir. A result of 1 means the start already
// lay on the curve; uv has usually moved even when 0 comes back, so callers pass a copy.
int nux_zero_iterate(NUX_SURFACE *f, double *uv, const double *dir, double tol)
{
    if (!f || !uv || !dir)
        return 0;
    const double len = std::hypot(dir[0], dir[1]);
    for (int n = 1; n <= 17; ++n) {
        double F[2], Fu[2], Fv[2];
        nux_eval_srf_1(uv[0], uv[1], f, F, Fu, Fv);
        if (!std::isfinite(F[0]))
            return 0;
        if (std::fabs(F[0]) < tol)
            return n;
        const double c = Fu[0] * dir[0] + Fv[0] * dir[1];
        // The slope c is taken along dir: F = 0.2, c = 2 and dir = (1, 0) move u by -0.1. Where
        // the slope nearly vanishes, a fixed step replaces the division and carries the search off
        // the flat spot.
        const double step = std::fabs(c) < NUX_tol_machsqrt ? 0.1 * len : F[0] / c;
        uv[0] -= step * dir[0];
        uv[1] -= step * dir[1];
    }
    return 0;
}

int nux_zero_Qm_set(NUX_SURFACE *f, NUX_SURFACE *S, NUX_ZERO_QD *qd, int *status)
{
    if (!f || !S || !qd)
        return 0;
    // Flipping per call makes consecutive searches retry toward opposite ends of their pieces.
    zcfit_toggle = 1.0 - zcfit_toggle;
    const double g = zcfit_toggle;
    const double chord = nux_v_dist(qd->uv1, qd->uv0, 2);
    double a = 0.5;
    // The fraction starts at the centre and drifts toward g: 0.5, 0.625, 0.719, 0.789 for g = 1,
    // and 0.5, 0.375, 0.281, 0.211 for g = 0. A continue below still applies this update.
    for (int attempt = 0; attempt < 4; ++attempt, a = 0.25 * g + 0.75 * a) {
        double p[2], m[2], dir[2];
        nux_qm_init_uv(a, qd->uv0, qd->duv0, qd->uv1, qd->duv1, p);
        for (int k = 0; k < 2; ++k)
            m[k] = (1 - a) * qd->uv0[k] + a * qd->uv1[k];
        // The search runs along the line from the chord point to the estimated point p, the way
        // the piece bulges.
        dir[0] = p[0] - m[0], dir[1] = p[1] - m[1];
        if (std::hypot(dir[0], dir[1]) < NUX_tol_mach10 || !nux_V_norm(dir, 2)) {
            // On a straight piece p falls on the chord and gives no direction, so the chord's
            // perpendicular is used. That fails too when both ends share one parameter point,
            // which is reported as degenerate.
            dir[0] = -(qd->uv1[1] - qd->uv0[1]), dir[1] = qd->uv1[0] - qd->uv0[0];
            if (!nux_V_norm(dir, 2)) {
                int st = NUX_ERR_DEGENERATE;
                if (nux_error)
                    nux_error(0, 1, NUX_ERR_DEGENERATE, 2, &st);
                if (status)
                    *status = NUX_ERR_DEGENERATE;
                return 0;
            }
        }
        double q[2] = {p[0], p[1]};
        // A zero far from the estimate probably lies on another branch, so it is refused: with a
        // chord of 0.5, q must stay within 0.1 of p.
        if (!nux_zero_iterate(f, q, dir, NUX_tol_dist) || nux_v_dist(q, p, 2) >= 0.2 * chord)
            continue;
        return nux_zero_qm_at(f, S, q, a, qd, status);
    }
    // Running out of attempts leaves status alone, so callers must test the return value as well.
    return 0;
}

int nux_zero_qm_at(NUX_SURFACE *f, NUX_SURFACE *S, const double *q, double a, NUX_ZERO_QD *qd, int *status)
{
    double F[2], Fu[2], Fv[2], Su[4], Sv[4], P[4];
    nux_eval_srf_1(q[0], q[1], f, F, Fu, Fv);
    // The direction perpendicular to the gradient of f runs along its zero curve: a gradient (0,
    // 1) gives (1, 0).
    double duv[2] = {Fv[0], -Fu[0]};
    // Keep the chain's running direction.
    if (duv[0] * (qd->duv0[0] + qd->duv1[0]) + duv[1] * (qd->duv0[1] + qd->duv1[1]) < 0)
        duv[0] = -duv[0], duv[1] = -duv[1];
    nux_eval_srf_1(q[0], q[1], S, P, Su, Sv);
    double T[3];
    for (int k = 0; k < 3; ++k)
        T[k] = duv[0] * Su[k] + duv[1] * Sv[k];
    // The chain rule above carried the parameter direction onto S, and both are made unit here.
    // Nothing in qd is written before this test, so a failure leaves the piece as it was.
    if (!nux_V_norm(duv, 2) || !nux_V_norm(T, 3)) {
        if (status)
            *status = 1;
        return 0;
    }
    qd->tm = qd->t0 + a * (qd->t1 - qd->t0);
    std::memcpy(qd->uvM, q, 2 * sizeof(double));
    std::memcpy(qd->duvM, duv, sizeof duv);
    std::memcpy(qd->M, P, sizeof qd->M);
    std::memcpy(qd->TM, T, sizeof T);
    return 1;
}

NUX_SPLINE *nux_zero_bs_conic(const NUX_ZERO_QD *qd, double tol)
{
    double S0[3], S1[3], Mc[3], N[3];
    // The end tangents give the inner control points S0 and S1, and kind tells the steps below
    // which configuration was found.
    const int kind = nux_quad_rayray(qd->P0, qd->T0, qd->P1, qd->T1, S0, S1);
    if (!nux_pln_quad_midchd(qd->P0, S0, S1, qd->P1, kind, Mc, N))
        return nullptr;
    double rho = 0.5, tsh = 0.5;
    int ok = 0;
    if (kind == 1)
        ok = nux_set_rho_sh3d(qd->P0, S0, qd->P1, qd->M, &rho);
    // This is the fallback for the other kinds and for a kind 1 piece whose shoulder solution
    // failed.
    if (!ok)
        nux_set_rho_rs(S0, S1, kind, Mc, qd->M, tol, &rho, &tsh);
    double w1 = 1, w2 = 1;
    nux_set_Pw12_rBez(rho, tsh, qd->P0, S0, S1, qd->P1, &w1, &w2);
    return nux_bs_cub_rB(qd->P0, S0, S1, qd->P1, w1, w2, qd->t0, qd->t1, 3);
}

NUX_SPLINE *nux_zero_fit_bs_to_spsp(NUX_SURFACE *S, NUX_XSSD *a, NUX_XSSD *b, double t, double tol, int fit,
                                    int *status)
{
    if (!S || !a || !b)
        return nullptr;
    // The scalar patch is found through the entry record's id, so this works only while the
    // gathered grid exists.
    auto *f = nux_zero_lookup_id(a->V_id);
    if (!f)
        return nullptr;
    NUX_ZERO_QD qd;
    nux_zero_qd_init(a, b, &qd);
    if (!nux_zero_Qm_set(f, S, &qd, status))
        return nullptr;
    // Chord-length parameters from t.
    const double L = nux_v_dist(qd.P0, qd.M, 3) + nux_v_dist(qd.M, qd.P1, 3);
    // The middle point's parameter is set to the centre whatever fraction it was found at: t = 2
    // with chords 1 and 1.5 gives t0 = 2, tm = 3.25, t1 = 4.5.
    qd.t0 = t, qd.t1 = t + L, qd.tm = t + 0.5 * L;
    NUX_SPLINE *bs = nux_zero_bs_conic(&qd, tol);
    if (!bs || !fit)
        return bs;
    std::vector<NUX_SPLINE *> spans;
    // The refinement takes over bs, so on failure just the collected spans are left to free.
    if (!zcfit_refine(0, bs, &qd, f, S, tol, spans, status)) {
        for (NUX_SPLINE *s : spans)
            zcfit_free_bs(s);
        return nullptr;
    }
    NUX_SPLINE *head = spans[0];
    for (size_t i = 1; i < spans.size(); ++i) {
        NUX_SPLINE *nx = spans[i];
        nux_bs_merge(head, &nx);
        if (nx)
            zcfit_free_bs(nx);
    }
    return head;
}

NUX_XSSD *nux_zero_piece_from(const NUX_XSS_PSEG *seg, NUX_XSSD *x, int first)
{
    if (!seg || !x || (!first && x == seg->ssxd0))
        return nullptr;
    for (;;) {
        NUX_XSSD *nx = x->next;
        // Records form a ring, and a pair whose exit is the first record is not accepted. A caller
        // stepping two records on can therefore land on the first record but never jump past it.
        if (x->s_e_i < 0 && nx->s_e_i > 0 && nx != seg->ssxd0)
            return x;
        x = nx;
        if (x == seg->ssxd0)
            return nullptr;
    }
}

NUX_CSEG *nux_zero_add_cseg(NUX_XSS_HEADER *Hsegs, const NUX_XSS_PSEG *s, void *crv, void *pcrv)
{
    const NUX_XSSD *a = s->ssxd0, *b = s->ssxd1;
    NUX_CSEG *c = nux_bld_xss_crvseg(Hsegs->cseg0, a ? a->V_id : 0, b ? b->V_id : 0, crv, pcrv, nullptr,
                                     a ? a->ss_tan : 0, b ? b->ss_tan : 0, s->lhsA, s->rhsA, s->lhsB, s->rhsB);
    // Later segments are built against the existing head, so it is set just once.
    if (!Hsegs->cseg0)
        Hsegs->cseg0 = c;
    return c;
}

NUX_CURVE *nux_zero_fit_cvseg(NUX_XSS_HEADER *Hsegs, double tol, NUX_XSS_PSEG *seg, int fit, int *status)
{
    if (!Hsegs || !seg || !seg->ssxd0)
        return nullptr;
    auto *S = static_cast<NUX_SURFACE *>(Hsegs->srfB);
    NUX_CURVE *crv = nullptr;
    double t = 0.0;
    for (NUX_XSSD *x = nux_zero_piece_from(seg, seg->ssxd0, 1); x; x = nux_zero_piece_from(seg, x->next->next, 0)) {
        NUX_SPLINE *bs = nux_zero_fit_bs_to_spsp(S, x, x->next, t, tol, fit, status);
        if (bs) {
            // The next piece starts at the parameter where this one ended, which keeps the curve's
            // parameters continuous. A piece that gives no span without an error is left out and t
            // stays put.
            t = *bs->noden->t;
            if (!crv)
                crv = nux_bld_crv(3);
            nux_crv_app_bs(crv, bs);
        }
        if (status && *status)
            break;
    }
    if (!crv)
        return nullptr;
    // An error discards the pieces fitted so far, so a partial curve is never returned.
    if (status && *status) {
        nux_db_crv(&crv);
        return nullptr;
    }
    nux_set_nbs(crv);
    nux_crv_bs_merge(0.0, crv);
    crv->form = -2;
    return crv;
}

int nux_zero_fit(NUX_XSS_HEADER *Hsegs, int fit, int *status)
{
    if (!Hsegs || !Hsegs->pseg0)
        return 0;
    int n = 0;
    auto *head = reinterpret_cast<NUX_XSS_PSEG *>(Hsegs->pseg0);
    NUX_XSS_PSEG *s = head;
    do {
        NUX_CURVE *crv = nux_zero_fit_cvseg(Hsegs, Hsegs->ftol, s, fit, status);
        if (crv) {
            nux_zero_add_cseg(Hsegs, s, crv, nullptr);
            ++n;
        }
        // Curve segments added before an error remain on the header.
        if (status && *status)
            break;
        s = s->next;
    } while (s && s != head);
    return n;
}

void nux_zero_run(NUX_XSS_HEADER *Hsegs, int (*fit_fn)(NUX_XSS_HEADER *, int, int *), int fit, int *status)
{
    if (!Hsegs)
        return;
    // The order matters: the fit looks up patches of the gathered grid and walks the resolved
    // chains, so the grid is dropped last, also after a failed fit.
    nux_zero_fit_reset();
    nux_zero_gather(Hsegs);
    nux_zero_resolve(Hsegs);
    fit_fn(Hsegs, fit, status);
    nux_zero_ungather();
}

void nux_srf_zero_eps(NUX_XSS_HEADER *Hsegs, int fit, int *status)
{
    nux_zero_run(Hsegs, nux_zero_fit, fit, status);
}

NUX_SURFACE *nux_zero_hom_copy(NUX_SURFACE *S)
{
    // A value of -1 in either direction marks the surface as polynomial, and no copy is made.
    if (S->ratu == -1 || S->ratv == -1)
        return nullptr;
    NUX_SURFACE *work = nux_srf_to_rat(nux_srf_copy(S, nullptr));
    nux_srf_to_hom(work);
    return work;
}

NUX_SURFACE *nux_derived_srf_zero(NUX_XSS_3D_HEADER *header, nux_zero_derive_fn fn, void *data, int fit,
                                  int *status)
{
    if (!header)
        return nullptr;
    auto *S = static_cast<NUX_SURFACE *>(header->srfB);
    if (status)
        *status = 0;
    if (!S || !fn) {
        if (status)
            *status = 1;
        return S;
    }
    NUX_SURFACE *work = nux_zero_hom_copy(S);
    if (work)
        header->srfB = work;
    // The callback record lives on this stack frame, which is enough because H does not outlive
    // the call.
    NUX_ZERO_CB cb{fn, data};
    NUX_XSS_HEADER H{};
    H.srfA = &cb;
    H.srfB = header->srfB;
    H.eps = H.ftol = header->ftol;
    // A local status lets errors stop the fit even when the caller passes a null status.
    int st = 0;
    nux_srf_zero_eps(&H, fit, &st);
    if (status)
        *status = st;
    auto *list = static_cast<NUX_CRVS_LIST *>(header->x_crvs);
    if (st == 0 && list && H.cseg0) {
        NUX_CSEG *c = H.cseg0;
        do {
            auto *crv = static_cast<NUX_CURVE *>(c->crv);
            if (crv) {
                // Ownership moves to the output list; clearing the pointer keeps the cleanup of H
                // from freeing the curve.
                c->crv = nullptr;
                NUX_CRVS *last = list->crvs0;
                while (last && last->next)
                    last = last->next;
                NUX_CRVS *l = nux_bld_crvs(nullptr, last, crv);
                if (!list->crvs0)
                    list->crvs0 = list->crvs = l;
                ++list->n;
                // Closed when the chain's first and last control points meet.
                NUX_SPLINE *b0 = crv->bs0, *b1 = crv->bs0 ? crv->bs0->prev : nullptr;
                if (b0 && b1 && b0->node0 && b1->noden) {
                    NUX_CNODE *e = b1->noden;
                    // The walk goes on to the last node that carries a control point, since noden
                    // need not be that node.
                    while (e->next && e->next->Pw)
                        e = e->next;
                    if (nux_v_dist(b0->node0->Pw, e->Pw, 4) < NUX_tol_dist)
                        crv->form = 1;
                }
            }
            c = c->next;
        } while (c && c != H.cseg0);
    }
    // Curves that were not handed over, after an error or without an output list, go with the
    // header's contents.
    nux_db_Hsegs_contents(&H);
    if (work)
        nux_db_srf(&work);
    // The caller's surface must be put back because the working copy is already freed.
    header->srfB = S;
    return S;
}

} // extern "C"
