// Zero contours with parameter-space curves: each piece of a chain gets
// the 3D conic of the zero-contour fit and a parameter span of its own (a
// line, a conic or a quadratic), the parameter spans refined by halving
// until the curve they map to crosses each half's middle plane at the
// middle point.
#include "NurbsKernel/C/ssxana/nux_zcfit2.h"

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/intersect/nux_csxpln.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_fqd.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void zcfit2_free(NUX_SPLINE *b)
{
    if (b)
        nux_delete(&b);
}

// The parameter shape of a piece through a face-quadrilateral view of it.
int zcfit2_pqtype(NUX_ZERO_QD *qd)
{
    // The view holds pointers into qd rather than copies, so qd must outlive the call and have its
    // middle data set.
    NUX_FQD r;
    std::memset(&r, 0, sizeof r);
    r.uv0A = qd->uv0, r.uvmA = qd->uvM, r.uv1A = qd->uv1;
    r.duv0A = qd->duv0, r.duvmA = qd->duvM, r.duv1A = qd->duv1;
    int st = 0;
    return nux_fqd_pqtype(0, &r, &st);
}

// The conic of a piece in parameter space through its middle point,
// tangent to its end directions, or null.
NUX_SPLINE *zcfit2_pconic(const NUX_ZERO_QD *qd)
{
    double P1[2] = {0, 0}, w = 1.0;
    int st = 0;
    nux_set_Pw1_sh2d(qd->uv0, qd->duv0, qd->uvM, qd->uv1, qd->duv1, P1, &w, &st);
    // Written this way the test also rejects a NaN weight. Null is no error here:
    // nux_zero2_pbs_init goes on to its last shape.
    if (st || !(w > 0.0))
        return nullptr;
    return nux_bs_conic_w1(qd->uv0, P1, qd->uv1, w, &qd->t0, &qd->t1, 2, -1);
}

// Whether the parameter span, mapped onto S, crosses the plane through
// the half's middle point normal to its tangent within the tolerance.
bool zcfit2_pbs_hits(NUX_SURFACE *S, NUX_SPLINE *pbs, const NUX_ZERO_QD *h)
{
    // The search starts at the half's middle parameter, so the span must run over the same
    // parameters as the piece. The half's unit tangent TM serves as the plane normal.
    double t = h->tm, uv[2], pt[3];
    if (nux_x_pebs_pln_it(S, pbs, &t, h->M, h->TM, uv, pt, 0.01 * NUX_tol_dist) <= 0)
        return false;
    const double d[3] = {pt[0] - h->M[0], pt[1] - h->M[1], pt[2] - h->M[2]};
    return nux_v_dot(d, d, 3) < NUX_tol_dist;
}

// The parameter spans of a piece, accepted or halved (at most 16 times);
// false when a half cannot be fitted.
bool nux_zero2_pbs_refine(int depth, NUX_SPLINE *pbs, const NUX_ZERO_QD *qd, NUX_SURFACE *f, NUX_SURFACE *S,
                          std::vector<NUX_SPLINE *> &out, int *status)
{
    // As in the 3D refinement, this call owns pbs and either passes it to out or frees it.
    if (depth > NUX_ZERO_FIT_MAX_DEPTH) {
        zcfit2_free(pbs);
        return false;
    }
    NUX_ZERO_QD h[2];
    nux_zero_qd_spl(qd, &h[0], &h[1]);
    int pt[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        h[i].tm = 0.5 * (h[i].t0 + h[i].t1);
        // The middle point is searched from the current span, so pbs has to stay alive until both
        // halves are done.
        const int r = nux_zero2_Qm_set(f, S, &h[i], pbs, status);
        if (status && *status) {
            zcfit2_free(pbs);
            return false;
        }
        // This counts as success: the caller gets the unrefined span, not a failure.
        if (!r) {
            // No middle point on this half: the span stays as it is.
            out.push_back(pbs);
            return true;
        }
        pt[i] = zcfit2_pqtype(&h[i]);
    }
    // Acceptance needs a nonzero shape type for both halves and a hit at both middle points.
    if (pt[0] && pt[1] && zcfit2_pbs_hits(S, pbs, &h[0]) && zcfit2_pbs_hits(S, pbs, &h[1])) {
        out.push_back(pbs);
        return true;
    }
    zcfit2_free(pbs);
    // The children are built from the half data alone, so the rejected span could be freed first.
    NUX_SPLINE *hs[2] = {nux_zero2_pbs_init(&h[0]), nux_zero2_pbs_init(&h[1])};
    if (!hs[0] || !hs[1]) {
        zcfit2_free(hs[0]);
        zcfit2_free(hs[1]);
        return false;
    }
    const bool ok = nux_zero2_pbs_refine(depth + 1, hs[0], &h[0], f, S, out, status);
    // The right half has not been passed on yet, so it is freed here; spans already in out stay
    // with the caller.
    if (!ok) {
        zcfit2_free(hs[1]);
        return false;
    }
    return nux_zero2_pbs_refine(depth + 1, hs[1], &h[1], f, S, out, status);
}

// Spans merged into the first one.
NUX_SPLINE *zcfit2_merge(std::vector<NUX_SPLINE *> &spans)
{
    if (spans.empty())
        return nullptr;
    NUX_SPLINE *head = spans[0];
    for (size_t i = 1; i < spans.size(); ++i) {
        NUX_SPLINE *nx = spans[i];
        // The spans must come in parameter order. Whatever the merge leaves in nx is freed, so the
        // head is the one span to keep.
        nux_bs_merge(head, &nx);
        if (nx)
            zcfit2_free(nx);
    }
    return head;
}

NUX_CURVE *zcfit2_close(NUX_CURVE *crv)
{
    if (!crv)
        return nullptr;
    nux_set_nbs(crv);
    nux_crv_bs_merge(0.0, crv);
    crv->form = -2;
    return crv;
}

} // namespace

extern "C" {

// Unlike nux_zero_Qm_set, this has two ways to start: from a given parameter span, or from an
// estimate out of the end data when pbs is null. qd changes only on success.
int nux_zero2_Qm_set(NUX_SURFACE *f, NUX_SURFACE *S, NUX_ZERO_QD *qd, NUX_SPLINE *pbs, int *status)
{
    if (!f || !S || !qd)
        return 0;
    double a = 0.5;
    // Retries move toward the start of the piece: on [4, 8] the parameters tried are 6, 5, 4.5 and
    // 4.25.
    for (int attempt = 0; attempt < 4; ++attempt, a *= 0.5) {
        const double tm = qd->t0 + a * (qd->t1 - qd->t0);
        double p[4] = {0, 0, 0, 0}, dir[4] = {0, 0, 0, 0};
        if (pbs) {
            double D[4] = {0, 0, 0, 0};
            if (nux_eval1_1(tm, pbs, p, D) < 0)
                continue;
            // The search leaves the span at a right angle, which keeps the point found beside the
            // span's point at tm.
            dir[0] = -D[1], dir[1] = D[0];
        } else {
            nux_qm_init_uv(a, qd->uv0, qd->duv0, qd->uv1, qd->duv1, p);
            double F[2], Fu[2], Fv[2];
            nux_eval_srf_1(p[0], p[1], f, F, Fu, Fv);
            // Without a span the gradient of f is followed, the direction in which f changes
            // fastest.
            dir[0] = Fu[0], dir[1] = Fv[0];
        }
        if (!nux_V_norm(dir, 2)) {
            int st = NUX_ERR_DEGENERATE;
            if (nux_error)
                nux_error(0, 1, NUX_ERR_DEGENERATE, 2, &st);
            if (status)
                *status = NUX_ERR_DEGENERATE;
            return 0;
        }
        double q[2] = {p[0], p[1]};
        if (!nux_zero_iterate(f, q, dir, NUX_tol_dist))
            continue;
        // The result goes into a copy first, so a rejected point does not disturb the piece used
        // by the next attempt.
        NUX_ZERO_QD trial = *qd;
        if (!nux_zero_qm_at(f, S, q, a, &trial, status))
            return 0;
        const double d1 = nux_v_dist(trial.M, qd->P1, 3), d0 = nux_v_dist(qd->P0, trial.M, 3);
        // The point is refused when its distances to both ends are tiny together, that is, when
        // the piece has shrunk to about a point.
        if (d1 * d1 + d0 * d0 <= NUX_tol_dist * NUX_tol_dist)
            continue;
        *qd = trial;
        return 1;
    }
    return 0;
}

NUX_SPLINE *nux_zero2_pbs_init(const NUX_ZERO_QD *qd)
{
    if (!qd)
        return nullptr;
    // The shape test takes a pointer to non-const data, hence the copy.
    NUX_ZERO_QD c = *qd;
    const int ptype = zcfit2_pqtype(&c);
    // The type alone does not make a line: points and directions must also be collinear within a
    // tenth of the distance tolerance. Otherwise the piece drops to the quadratic at the end.
    if (ptype == 1 && nux_q_line_3pt(qd->uv0, qd->duv0, qd->uvM, qd->uv1, qd->duv1, 0.1 * NUX_tol_dist, 2)) {
        NUX_SPLINE *l = nux_bs_line_2pt(qd->uv0, qd->uv1, 2);
        // The line is moved to the piece's own range so that it joins its neighbours and matches
        // the 3D span.
        if (l)
            nux_bs_chv_ln(l, qd->t0, qd->t1);
        return l;
    }
    if (ptype == 2)
        if (NUX_SPLINE *cn = zcfit2_pconic(qd))
            return cn;
    // Weight 1 makes this a plain polynomial quadratic, used for the remaining types and for a
    // conic that could not be built.
    return nux_bs_conic_w1(qd->uv0, qd->uvM, qd->uv1, 1.0, &qd->t0, &qd->t1, 2, -1);
}

// Both spans are delivered or neither, and the outputs are null after a failure.
int nux_zero2_fit_bs_to_spsp(NUX_SURFACE *S, NUX_XSSD *a, NUX_XSSD *b, double t, double tol, int fit,
                             NUX_SPLINE **bs, NUX_SPLINE **pbs, int *status)
{
    *bs = *pbs = nullptr;
    NUX_SURFACE *f = a ? nux_zero_lookup_id(a->V_id) : nullptr;
    if (!S || !b || !f)
        return 0;
    NUX_SPLINE *b3 = nux_zero_fit_bs_to_spsp(S, a, b, t, tol, fit, status);
    if (!b3 || (status && *status)) {
        zcfit2_free(b3);
        return 0;
    }
    // The parameter piece runs over the 3D piece's parameters.
    NUX_ZERO_QD qd;
    nux_zero_qd_init(a, b, &qd);
    // The range comes from the finished 3D span: if that runs over [2, 4.5], so does the parameter
    // span. The two are refined separately and may end up with different numbers of spans.
    qd.t0 = *b3->node0->t;
    qd.t1 = *b3->noden->t;
    NUX_SPLINE *p = nullptr;
    if (nux_zero2_Qm_set(f, S, &qd, nullptr, status))
        p = nux_zero2_pbs_init(&qd);
    if (p && fit) {
        std::vector<NUX_SPLINE *> spans;
        // The refinement takes over p whatever the outcome, so p is replaced by the merged span or
        // set to null and never freed twice.
        if (nux_zero2_pbs_refine(0, p, &qd, f, S, spans, status))
            p = zcfit2_merge(spans);
        else {
            for (NUX_SPLINE *s : spans)
                zcfit2_free(s);
            p = nullptr;
        }
    }
    if (!p || (status && *status)) {
        zcfit2_free(p);
        zcfit2_free(b3);
        return 0;
    }
    *bs = b3;
    *pbs = p;
    return 1;
}

int nux_zero2_fit_cvseg(NUX_XSS_HEADER *Hsegs, double tol, NUX_CURVE **crv3d, NUX_CURVE **pcrv, NUX_XSS_PSEG *seg,
                        int fit, int *status)
{
    *crv3d = *pcrv = nullptr;
    if (!Hsegs || !seg || !seg->ssxd0)
        return 0;
    auto *S = static_cast<NUX_SURFACE *>(Hsegs->srfB);
    NUX_CURVE *c3 = nullptr, *cp = nullptr;
    double t = 0.0;
    for (NUX_XSSD *x = nux_zero_piece_from(seg, seg->ssxd0, 1); x; x = nux_zero_piece_from(seg, x->next->next, 0)) {
        NUX_SPLINE *b3 = nullptr, *bp = nullptr;
        if (nux_zero2_fit_bs_to_spsp(S, x, x->next, t, tol, fit, &b3, &bp, status)) {
            t = *b3->noden->t;
            // The two curves are created together and receive their spans in pairs, so testing c3
            // later speaks for both.
            if (!c3)
                c3 = nux_bld_crv(3), cp = nux_bld_crv(2);
            nux_crv_app_bs(c3, b3);
            nux_crv_app_bs(cp, bp);
        }
        if (status && *status)
            break;
    }
    // As with the 3D fit, an error drops the unfinished curves, and a chain with no fitted piece
    // gives none.
    if (!c3 || (status && *status)) {
        if (c3)
            nux_db_crv(&c3);
        if (cp)
            nux_db_crv(&cp);
        return 0;
    }
    *crv3d = zcfit2_close(c3);
    *pcrv = zcfit2_close(cp);
    return 1;
}

// The walk follows the ring of point segments once and also ends at a null link. A chain without
// curves is passed over and does not count.
int nux_zero2_fit(NUX_XSS_HEADER *Hsegs, int fit, int *status)
{
    if (!Hsegs || !Hsegs->pseg0)
        return 0;
    int n = 0;
    auto *head = reinterpret_cast<NUX_XSS_PSEG *>(Hsegs->pseg0);
    NUX_XSS_PSEG *s = head;
    do {
        NUX_CURVE *c3 = nullptr, *cp = nullptr;
        if (nux_zero2_fit_cvseg(Hsegs, Hsegs->ftol, &c3, &cp, s, fit, status)) {
            nux_zero_add_cseg(Hsegs, s, c3, cp);
            ++n;
        }
        if (status && *status)
            break;
        s = s->next;
    } while (s && s != head);
    return n;
}

void nux_srf_zero2_eps(NUX_XSS_HEADER *Hsegs, int fit, int *status)
{
    // The shared run supplies the gathering, resolution and cleanup; the fit function is what
    // differs.
    nux_zero_run(Hsegs, nux_zero2_fit, fit, status);
}

// Here the caller owns the header and finds the results in cseg0, whereas nux_derived_srf_zero
// moves its curves to a list. The tolerances must be set in the header beforehand.
void nux_derived_srf_zero2(NUX_XSS_HEADER *Hsegs, nux_zero_derive_fn fn, void *data, int fit, int *status)
{
    if (status)
        *status = 0;
    if (!Hsegs)
        return;
    auto *S = static_cast<NUX_SURFACE *>(Hsegs->srfB);
    if (!S || !fn) {
        if (status)
            *status = 1;
        return;
    }
    NUX_SURFACE *work = nux_zero_hom_copy(S);
    if (work)
        Hsegs->srfB = work;
    NUX_ZERO_CB cb{fn, data};
    Hsegs->srfA = &cb;
    // The lists are reset without being freed, so a caller that still needs earlier contents must
    // hold them elsewhere.
    Hsegs->pseg0 = nullptr;
    Hsegs->cseg0 = nullptr;
    Hsegs->refpt0 = nullptr;
    nux_srf_zero2_eps(Hsegs, fit, status);
    // The callback record is a local variable, so its address must not stay in the header after
    // the return.
    Hsegs->srfA = nullptr;
    // The original surface goes back before the working copy is freed, so srfB never points to
    // freed memory.
    Hsegs->srfB = S;
    if (work)
        nux_db_srf(&work);
}

} // extern "C"
