/* Fitting of surface/surface intersection curves (3D curves only). */
#include "NurbsKernel/C/ssx/nux_ssxfit.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/ffx/nux_xffpc.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"

#include <cmath>
#include <initializer_list>

namespace {

/* Evaluation data of one surface (or span patch) for the span-pair fit. */
struct SsxfitSrfData {
    double uv[2], P[3], Su[3], Sv[3], N[3];
    // The box below points at lo and hi of this same object, so a copied struct would still refer
    // to the original's bounds. Fill it in place and keep it where it is while d is in use.
    double lo[2], hi[2];
    nux_mmbox box;
    NUX_SPTS2 grid;
    NUX_SRFDAT d;
};

// Returns false for a null surface or when the domain query fails; d is not set up then. The
// domain comes back as u0, v0, u1, v1, so the first two values form the lower corner and the last
// two the upper one.
bool ssxfit_srfdat(NUX_SURFACE *s, SsxfitSrfData *sd)
{
    double dom[4];
    if (!s || nux_domain(s, dom) != 0)
        return false;
    sd->lo[0] = dom[0], sd->lo[1] = dom[1];
    sd->hi[0] = dom[2], sd->hi[1] = dom[3];
    sd->box.min = sd->lo;
    sd->box.max = sd->hi;
    nux_set_srfdat(s, sd->uv, sd->P, sd->Su, sd->Sv, sd->N, nux_init_spts2(&sd->grid), &sd->box, &sd->d);
    return true;
}

/* Periodic forms count as closed during a fit; restored on every path. */
struct SsxfitForms {
    NUX_SURFACE *a, *b;
    // Two slots per surface: formu and formv of a, then those of b.
    int saved[4];
    SsxfitForms(NUX_SURFACE *sa, NUX_SURFACE *sb, int mode) : a(sa), b(sb) { nux_xss_forms_set(a, b, mode, saved); }
    ~SsxfitForms() { nux_xss_forms_put(a, b, saved); }
    // A copy would run the destructor a second time and write the saved forms back too early.
    SsxfitForms(const SsxfitForms &) = delete;
    SsxfitForms &operator=(const SsxfitForms &) = delete;
};

} // namespace

// Mode 0 lowers form 2 to 1 and leaves the rest; mode 1 turns every positive form into 0. The
// slots of a null surface in saved stay unwritten, which is harmless because nux_xss_forms_put
// skips the same surface.
void nux_xss_forms_set(NUX_SURFACE *a, NUX_SURFACE *b, int mode, int *saved)
{
    NUX_SURFACE *s[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        if (!s[k])
            continue;
        saved[2 * k] = s[k]->formu, saved[2 * k + 1] = s[k]->formv;
        for (int *f : {&s[k]->formu, &s[k]->formv})
            if (mode == 0 && *f == 2)
                *f = 1;
            else if (mode == 1 && *f > 0)
                *f = 0;
    }
}

void nux_xss_forms_put(NUX_SURFACE *a, NUX_SURFACE *b, const int *saved)
{
    NUX_SURFACE *s[2] = {a, b};
    // Restoring runs in the reverse order of saving, which matters when a and b are the same
    // surface. With formu 2 and mode 0, the first pass saves 2 and the second saves 1; writing
    // back 1 and then 2 leaves the true value in place.
    for (int k = 1; k >= 0; --k)
        if (s[k])
            s[k]->formu = saved[2 * k], s[k]->formv = saved[2 * k + 1];
}

namespace {

// Missing links give null. Two points without a span pair therefore compare equal and fall into
// one run, so callers test first->spsp before they fit.
NUX_SNODE *ssxfit_nodeA(const NUX_XSSD *x) { return x->spsp && x->spsp->spA ? x->spsp->spA->nodeA : nullptr; }
NUX_SNODE *ssxfit_nodeB(const NUX_XSSD *x) { return x->spsp ? x->spsp->nodeB : nullptr; }

} // namespace

// Runs are compared by their two bispans, not by the span-pair records, so points with different
// records on the same bispans stay together. The walk stops before x0, the segment's start,
// because the points may form a ring. A run of one point returns first itself.
NUX_XSSD *nux_xss_run_last(NUX_XSSD *first, NUX_XSSD *x0)
{
    NUX_XSSD *last = first;
    while (last && last->next && last->next != x0 && ssxfit_nodeA(last->next) == ssxfit_nodeA(first) &&
           ssxfit_nodeB(last->next) == ssxfit_nodeB(first))
        last = last->next;
    return last;
}

// Both leaves come back null when the point has no span pair; the fits on patches need both of
// them.
void nux_xss_run_leaves(NUX_XSS_HSPSP *Hspsp, const NUX_XSSD *x, NUX_XSS_TNODE **leafA, NUX_XSS_TNODE **leafB)
{
    *leafA = *leafB = nullptr;
    if (!Hspsp || !x || !x->spsp)
        return;
    nux_xss_tree_find_Anode(Hspsp->treeA, ssxfit_nodeA(x), leafA);
    nux_xss_tree_find_Anode(Hspsp->treeB, ssxfit_nodeB(x), leafB);
}

// The record refers to the data of a and b instead of holding its own, so both points must outlive
// its use. Only the two ends are set here; the middle point and the parameters stay as
// nux_qd_spsp_init arranged them.
void nux_qd_xss_spsp_upd(NUX_XSSD *a, NUX_XSSD *b, NUX_QD_SPSP *rec)
{
    if (!a || !b || !rec)
        return;
    rec->P0 = a->V, rec->P1 = b->V;
    rec->T0 = a->dV, rec->T1 = b->dV;
    rec->uv0[0] = a->A.pV, rec->uv0[1] = a->B.pV;
    rec->duv0[0] = a->A.dpV, rec->duv0[1] = a->B.dpV;
    rec->uv1[0] = b->A.pV, rec->uv1[1] = b->B.pV;
    rec->duv1[0] = b->A.dpV, rec->duv1[1] = b->B.dpV;
}

namespace {

// The run from first to last fitted on sA and sB at tol.
NUX_SPLINE *ssxfit_run(NUX_SURFACE *sA, NUX_SURFACE *sB, NUX_XSSD *first, NUX_XSSD *last, double tol, int refit,
                       int *status)
{
    SsxfitSrfData dA, dB;
    if (!ssxfit_srfdat(sA, &dA) || !ssxfit_srfdat(sB, &dB))
        return nullptr;
    double Pm[3], Tm[3], uvm[2][2], duvm[2][2], t0 = 0, tm = 0, t1 = 0;
    NUX_QD_SPSP rec{};
    // The middle-point data lives in this function's local arrays, so rec must not be used after
    // the return.
    nux_qd_spsp_init(Pm, Tm, uvm[0], duvm[0], uvm[1], duvm[1], &t0, &tm, &t1, &rec);
    NUX_SPLINE *bs = nullptr;
    int st = 0;
    NUX_XSSD *cur = first;
    for (;;) {
        NUX_XSSD *nxt = cur->next;
        if (!nxt || nxt == first)
            break; // the ring ended before last: not a run of this segment
        // One step of the ring becomes one piece of the spline: the first step creates it, each
        // later step extends it at its end. The curve is complete only when the step that reaches
        // last has succeeded.
        nux_qd_xss_spsp_upd(cur, nxt, &rec);
        if (!bs) {
            bs = nux_bs_spsp_init(&dA.d, &dB.d, &rec, tol, &st);
            if (!bs || st)
                break;
        } else if (!nux_bs_spsp_ext(bs, &dA.d, &dB.d, &rec, tol, &st) || st) {
            break;
        }
        if (refit) {
            // The refinement works at the cursor: put it on the segment
            // just made, whatever an earlier refinement left it on.
            bs->node = bs->noden->prev;
            if (!nux_bs_spsp_fit(0, bs, &dA.d, &dB.d, tol, &rec, &st) || st)
                break;
        }
        if (nxt == last) {
            if (status)
                *status = 0;
            return bs;
        }
        // For s_e_i values -1, 1, -1, 1 the first and second points are joined, the step from the
        // second to the third is skipped, and the third and fourth are joined. An end that is not
        // followed by a point with negative s_e_i makes the whole run fail.
        if (nxt->s_e_i > 0) {
            // An end is followed by the start of the next piece, which
            // repeats it: the step between them is not fitted.
            NUX_XSSD *start = nxt->next;
            if (!start || start == first || start->s_e_i >= 0)
                break;
            // The repeated start is itself the last point, so nothing remains to be fitted and the
            // curve is already complete.
            if (start == last) {
                if (status)
                    *status = 0;
                return bs;
            }
            cur = start;
        } else {
            cur = nxt;
        }
    }
    // A partly built spline is dropped. The status is written only for a real error code; null
    // with an unchanged status tells the caller that this run has no fit here, and
    // nux_xss_fit_cvseg then tries the patches.
    if (bs)
        nux_db_bs(&bs);
    if (status && st)
        *status = st;
    return nullptr;
}

// Gauss-Newton steps towards the foot of P from uv, held in the domain
// dom (u0, v0, u1, v1): true, with uv there, once a surface point comes
// within tol of P, which bounds the distance of P from the surface.
bool ssxfit_within(NUX_SURFACE *s, const double *dom, const double *P, double tol, double *uv)
{
    // Written as a negated comparison so that a NaN tolerance is refused along with zero and
    // negative ones.
    if (!(tol > 0.0))
        return false;
    double u = uv[0], v = uv[1];
    // The distance is tested before each step, which gives at most four evaluations and three
    // steps. uv is written only on success, so a failed attempt keeps the caller's seed.
    for (int it = 0;; ++it) {
        double S[3], Su[3], Sv[3], R[3];
        if (nux_eval2_1(u, v, s, S, Su, Sv) < 0)
            return false;
        for (int k = 0; k < 3; ++k)
            R[k] = P[k] - S[k];
        if (nux_v_dot(R, R, 3) <= tol * tol) {
            uv[0] = u, uv[1] = v;
            return true;
        }
        if (it == 3)
            return false;
        // Solves the 2x2 normal equations for the step. With Su = (1,0,0), Sv = (0,2,0) and R =
        // (0.5,1,0): a = 1, b = 0, c = 4, g0 = 0.5, g1 = 2, det = 4, so u and v both move by 0.5,
        // and 0.5 Su + 0.5 Sv gives R back.
        const double a = nux_v_dot(Su, Su, 3), b = nux_v_dot(Su, Sv, 3), c = nux_v_dot(Sv, Sv, 3);
        const double g0 = nux_v_dot(R, Su, 3), g1 = nux_v_dot(R, Sv, 3), det = a * c - b * b;
        // Vanishing or parallel partials leave no unique step; the caller then falls back to the
        // global search.
        if (!(det > 0.0))
            return false;
        u = std::fmin(std::fmax(u + (c * g0 - b * g1) / det, dom[0]), dom[2]);
        v = std::fmin(std::fmax(v + (a * g1 - b * g0) / det, dom[1]), dom[3]);
        if (!std::isfinite(u) || !std::isfinite(v))
            return false;
    }
}

// Largest distance from either surface over interior samples of every
// span (the refinement looks at two points per span only). Only a value
// above tol is acted on, so a sample that a local foot point already puts
// within tol skips the global search: its true distance is no larger.
double ssxfit_dev(NUX_SPLINE *bs, NUX_SURFACE *sA, NUX_SURFACE *sB, double tol)
{
    // Samples accepted by the local test do not raise this value, so a result of at most tol says
    // only that no measured sample exceeded it, not how large the deviation is.
    double worst = 0.0;
    NUX_SURFACE *srf[2] = {sA, sB};
    double foot[2][2] = {{0, 0}, {0, 0}}, dom[2][4];
    bool seeded[2] = {false, false}, bounded[2];
    for (int k = 0; k < 2; ++k)
        bounded[k] = nux_domain(srf[k], dom[k]) == 0;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden && n->next; n = n->next) {
        const double a = *n->t, b = *n->next->t;
        // Repeated knots make spans of zero length, which have no interior to sample.
        if (!(b > a))
            continue;
        // Fifteen samples at sixteenths of the span; the span ends are left out.
        for (int i = 1; i < 16; ++i) {
            double P[4];
            nux_eval1_0(a + (b - a) * i / 16.0, bs, P);
            for (int k = 0; k < 2; ++k) {
                NUX_SURFACE *s = srf[k];
                double Q[3];
                // The foot of the previous sample is the seed, also across span borders, since
                // neighbouring samples have feet close together. Each surface keeps its own seed,
                // and the first sample on each goes through the global search.
                if (seeded[k] && bounded[k] && ssxfit_within(s, dom[k], P, tol, foot[k]))
                    continue;
                double uv[2] = {0, 0};
                int err = 0;
                // A sample whose closest point cannot be found or evaluated is left out of the
                // maximum.
                if (nux_cls_pt_srf(s, P, uv, &err) != 1 || err || nux_eval2_0(uv[0], uv[1], s, Q) < 0)
                    continue;
                foot[k][0] = uv[0], foot[k][1] = uv[1];
                seeded[k] = true;
                worst = std::fmax(worst, nux_v_dist(P, Q, 3));
            }
        }
    }
    return worst;
}

} // namespace

NUX_SPLINE *nux_xss_fit_bs_to_spsp(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSS_TNODE *leafA, NUX_XSS_TNODE *leafB,
                                   NUX_XSSD *first, NUX_XSSD *last, double tol, int refit, int on_patches,
                                   int *status)
{
    if (status)
        *status = 0;
    if (!first || first == last || !last)
        return nullptr;
    NUX_SURFACE *sA = srfA, *sB = srfB;
    // A missing leaf gives a null surface here, which ssxfit_srfdat refuses, so the result is null
    // with status 0 and not an error.
    if (on_patches) {
        sA = leafA ? nux_Bez_biply(leafA->patch) : nullptr;
        sB = leafB ? nux_Bez_biply(leafB->patch) : nullptr;
    }
    NUX_SPLINE *bs = ssxfit_run(sA, sB, first, last, tol, refit, status);
    if (!bs || !refit)
        return bs;
    // A refined curve may still bulge past tol between the points the
    // refinement accepts: refit tighter until it does not.
    double dev = ssxfit_dev(bs, sA, sB, tol), t = tol;
    for (int k = 0; k < 3 && dev > tol; ++k) {
        // The tolerance shrinks by the overshoot with a margin of 0.8, and the cuts accumulate.
        // With tol 0.01 and a deviation of 0.02 the factor is 0.4 and t becomes 0.004; if the
        // refit still deviates by 0.0125, the factor is 0.64 and t becomes 0.00256.
        t *= 0.8 * tol / dev;
        // A tighter refit that fails is not reported: the curve from the previous round is still
        // there and is returned. After three rounds the latest curve is returned whatever its
        // deviation.
        int st = 0;
        NUX_SPLINE *again = ssxfit_run(sA, sB, first, last, t, refit, &st);
        if (!again || st) {
            if (again)
                nux_db_bs(&again);
            break;
        }
        nux_db_bs(&bs);
        bs = again;
        dev = ssxfit_dev(bs, sA, sB, tol);
    }
    return bs;
}

// Splits the ring of points into runs on one span pair each, fits each run and joins the splines
// into one curve owned by the caller. Null with status 0 means that nothing could be fitted; a
// nonzero status means an error, and everything built so far has been freed.
NUX_CURVE *nux_xss_fit_cvseg(NUX_XSS_HSPSP *Hspsp, double tol, NUX_XSS_PSEG *pseg, int refit, int *status)
{
    if (status)
        *status = 0;
    if (!Hspsp || !pseg || !pseg->ssxd0 || !pseg->ssxd0->next || pseg->ssxd0->next == pseg->ssxd0)
        return nullptr;
    NUX_XSSD *x0 = pseg->ssxd0;
    NUX_CURVE *crv = nullptr;
    NUX_XSSD *first = x0;
    for (;;) {
        // The run from first: consecutive points in first's span pair.
        NUX_XSSD *last = nux_xss_run_last(first, x0);
        NUX_SPLINE *bs = nullptr;
        if (last != first && first->spsp) {
            NUX_XSS_TNODE *leafA = nullptr, *leafB = nullptr;
            nux_xss_run_leaves(Hspsp, first, &leafA, &leafB);
            int st = 0;
            bs = nux_xss_fit_bs_to_spsp(Hspsp->srfA, Hspsp->srfB, leafA, leafB, first, last, tol, refit, 0, &st);
            // The whole surfaces come first. The leaf patches are tried only when that attempt
            // gave neither a curve nor an error code.
            if (!bs && !st)
                bs = nux_xss_fit_bs_to_spsp(Hspsp->srfA, Hspsp->srfB, leafA, leafB, first, last, tol, refit, 1,
                                            &st);
            if (st) {
                if (status)
                    *status = st;
                if (bs)
                    nux_db_bs(&bs);
                if (crv)
                    nux_db_crv(&crv);
                return nullptr;
            }
        }
        // A failed run and a run of a single point leave a gap; the rest of
        // the segment is still fitted.
        if (bs) {
            // The curve holds the spline from here on, so bs must not be freed after this.
            if (!crv)
                crv = nux_crv_bs(bs);
            else
                nux_crv_app_bs(crv, bs);
        }
        if (!last->next || last->next == x0)
            break;
        // The next run starts at the following point, and the step from last to it is not fitted.
        first = last->next;
    }
    if (!crv)
        return nullptr;
    nux_set_nbs(crv);
    // The merge gets the start parameter of the first spline, or 0 when there is no knot to read.
    double t0 = 0.0;
    if (crv->bs0 && crv->bs0->node0 && crv->bs0->node0->t)
        t0 = *crv->bs0->node0->t;
    nux_crv_bs_merge(t0, crv);
    nux_set_form_crv_invalid(crv);
    return crv;
}

int nux_xss_fit_crv_segs(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int refit, int *status)
{
    if (status)
        *status = 0;
    if (!Hspsp || !Hsegs || !Hsegs->pseg0)
        return 0;
    // Results of an earlier fit are freed first, so a repeated call replaces the list.
    if (Hsegs->cseg0)
        nux_db_xss_crvsegl(&Hsegs->cseg0);
    // The changed forms hold for the whole loop, and the destructor restores them on the early
    // return too.
    SsxfitForms forms(Hspsp->srfA, Hspsp->srfB, 0);
    int count = 0;
    NUX_XSS_PSEG *p0 = reinterpret_cast<NUX_XSS_PSEG *>(Hsegs->pseg0);
    NUX_XSS_PSEG *p = p0;
    do {
        int st = 0;
        NUX_CURVE *crv = nux_xss_fit_cvseg(Hspsp, Hsegs->ftol, p, refit, &st);
        // An error stops the loop, but segments already linked into cseg0 stay there and are the
        // ones counted. A piece without a curve and without an error is merely skipped.
        if (st) {
            if (status)
                *status = st;
            if (crv)
                nux_db_crv(&crv);
            return count;
        }
        if (crv) {
            // Without a stored end point, the one before the start in the ring is taken, which is
            // the ring's last point; failing that, the start serves as both ends.
            NUX_XSSD *a = p->ssxd0, *b = p->ssxd1 ? p->ssxd1 : (p->ssxd0->prev ? p->ssxd0->prev : p->ssxd0);
            NUX_CSEG *c = nux_bld_xss_crvseg(Hsegs->cseg0, a->V_id, b->V_id, crv, nullptr, nullptr, a->ss_tan,
                                             b->ss_tan, p->lhsA, p->rhsA, p->lhsB, p->rhsB);
            // The first segment built becomes the list head, which the later calls receive to link
            // to.
            if (!Hsegs->cseg0)
                Hsegs->cseg0 = c;
            ++count;
        }
        p = p->next;
    } while (p && p != p0);
    return count;
}

namespace {

// Splines counted, ends that meet merged, forms left to be recomputed.
void ssxfit_finish3(NUX_CURVE **c)
{
    // The 3D curve and the two parameter curves are each merged from their own start parameter.
    // All three are dereferenced, so callers test c[0] before coming here.
    for (int k = 0; k < 3; ++k) {
        nux_set_nbs(c[k]);
        double t0 = 0.0;
        if (c[k]->bs0 && c[k]->bs0->node0 && c[k]->bs0->node0->t)
            t0 = *c[k]->bs0->node0->t;
        nux_crv_bs_merge(t0, c[k]);
        nux_set_form_crv_invalid(c[k]);
    }
}

// Runs from *from on, fitted and combined into c until a run cannot be
// fitted (*gap) or the segment ends; *s and *e get the stretch's first
// and last points, *from the point after the failed run (null at the end).
// A run of one point counts as one that cannot be fitted.
void ssxfit_stretch(NUX_XSS_HSPSP *Hspsp, double tol, NUX_XSSD *x0, NUX_XSSD **from, NUX_CURVE **c, NUX_XSSD **s,
                    NUX_XSSD **e, bool *gap, bool *single)
{
    *s = *e = nullptr;
    *gap = *single = false;
    for (NUX_XSSD *first = *from;;) {
        NUX_XSSD *last = nux_xss_run_last(first, x0);
        NUX_CURVE *p[3] = {nullptr, nullptr, nullptr};
        NUX_XSS_TNODE *leafA = nullptr, *leafB = nullptr;
        nux_xss_run_leaves(Hspsp, first, &leafA, &leafB);
        const bool one = last == first;
        // The order of the tests matters: a run of one point or one without a span pair is turned
        // down before any fit is tried.
        if (one || !first->spsp ||
            !nux_xss3_fit_spsp(Hspsp->srfA, Hspsp->srfB, leafA, leafB, first, last, tol, &p[0], &p[1], &p[2])) {
            *gap = true;
            *single = one;
            *from = last->next && last->next != x0 ? last->next : nullptr;
            return;
        }
        // The three curves of a run are added together, so that the 3D curve and both parameter
        // curves keep covering the same stretch.
        nux_xff_crv3_append(c, p);
        if (!*s)
            *s = first;
        *e = last;
        if (!last->next || last->next == x0) {
            *from = nullptr;
            return;
        }
        first = last->next;
    }
}

} // namespace

// Fits one run as a 3D curve with a parameter curve on each surface, first with the leaf patches
// and then, if that is not good enough, without them. Returns the nonzero result of the fit it
// kept, or 0 with all outputs null.
int nux_xss3_fit_spsp(NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_XSS_TNODE *leafA, NUX_XSS_TNODE *leafB,
                      NUX_XSSD *first, NUX_XSSD *last, double tol, NUX_CURVE **crv, NUX_CURVE **pcrvA,
                      NUX_CURVE **pcrvB)
{
    // Outputs are cleared before any check, so no early return leaves an old pointer behind.
    NUX_CURVE **outs[3] = {crv, pcrvA, pcrvB};
    for (NUX_CURVE **o : outs)
        if (o)
            *o = nullptr;
    if (!crv || !pcrvA || !pcrvB)
        return 0;
    NUX_XFF_SRFD dA, dB;
    if (!nux_xff_srfd_init(srfA, nullptr, &dA) || !nux_xff_srfd_init(srfB, nullptr, &dB))
        return 0;
    NUX_SURFACE *pA = leafA ? nux_Bez_biply(leafA->patch) : nullptr;
    NUX_SURFACE *pB = leafB ? nux_Bez_biply(leafB->patch) : nullptr;
    NUX_CURVE *cp[3] = {nullptr, nullptr, nullptr}, *cs[3] = {nullptr, nullptr, nullptr};
    double ep[3] = {0, 0, 0}, es[3] = {0, 0, 0};
    const int rp = pA && pB ? nux_xff_fit_piece(&dA.d, &dB.d, pA, pB, tol, first, last, &cp[0], &cp[1], &cp[2],
                                                &ep[0], &ep[1], &ep[2])
                            : 0;
    // All three errors must be strictly below tol for the patch fit to be taken without
    // comparison.
    if (rp && ep[0] < tol && ep[1] < tol && ep[2] < tol) {
        for (int k = 0; k < 3; ++k)
            *outs[k] = cp[k];
        return rp;
    }
    const int rs = nux_xff_fit_piece(&dA.d, &dB.d, nullptr, nullptr, tol, first, last, &cs[0], &cs[1], &cs[2],
                                     &es[0], &es[1], &es[2]);
    // Otherwise the smaller error sum wins, even if it misses tol. With tol 0.003, patch errors
    // 0.002, 0.004, 0.001 fail the test above, but their sum 0.007 beats 0.003 + 0.003 + 0.002 =
    // 0.008, so the patch fit is kept.
    const bool keep_patch = rp && (!rs || ep[0] + ep[1] + ep[2] < es[0] + es[1] + es[2]);
    NUX_CURVE **kept = keep_patch ? cp : cs;
    // The losing set is freed here; the kept one passes to the caller through outs.
    nux_xff_crv3_free(keep_patch ? cs : cp);
    if (!(keep_patch ? rp : rs))
        return 0;
    for (int k = 0; k < 3; ++k)
        *outs[k] = kept[k];
    return keep_patch ? rp : rs;
}

// Fits only the stretch that begins at the segment's start, giving one set of three curves or
// nothing. The surface forms are used as they are; unlike nux_xss3_fit_segs, this function does
// not change them.
int nux_xss3_fit_seg(NUX_XSS_HSPSP *Hspsp, double tol, NUX_XSS_PSEG *pseg, NUX_CURVE **crv, NUX_CURVE **pcrvA,
                     NUX_CURVE **pcrvB)
{
    NUX_CURVE **outs[3] = {crv, pcrvA, pcrvB};
    for (NUX_CURVE **o : outs)
        if (o)
            *o = nullptr;
    if (!Hspsp || !pseg || !crv || !pcrvA || !pcrvB)
        return 0;
    NUX_XSSD *x0 = pseg->ssxd0;
    if (!x0 || !x0->next || x0->next == x0 || !x0->spsp)
        return 0;
    NUX_CURVE *c[3] = {nullptr, nullptr, nullptr};
    NUX_XSSD *from = x0, *s = nullptr, *e = nullptr;
    bool gap = false, single = false;
    ssxfit_stretch(Hspsp, tol, x0, &from, c, &s, &e, &gap, &single);
    // A run that could not be fitted discards the curves made before it, whereas a run of one
    // point just ends the stretch and what was fitted up to there is kept.
    if ((gap && !single) || !c[0]) {
        nux_xff_crv3_free(c);
        return 0;
    }
    ssxfit_finish3(c);
    for (int k = 0; k < 3; ++k)
        *outs[k] = c[k];
    return 1;
}

int nux_xss3_fit_segs(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, int *status)
{
    if (status)
        *status = 0;
    if (!Hspsp || !Hsegs || !Hsegs->pseg0)
        return 0;
    // Mode 1: closed and periodic forms both count as open while the parameter curves are fitted.
    SsxfitForms forms(Hspsp->srfA, Hspsp->srfB, 1);
    int count = 0;
    NUX_XSS_PSEG *p0 = reinterpret_cast<NUX_XSS_PSEG *>(Hsegs->pseg0), *p = p0;
    do {
        NUX_XSSD *x0 = p->ssxd0;
        if (x0 && x0->next && x0->next != x0) {
            // Each pass makes at most one curve segment. If the third of five runs fails, the
            // first two make one segment and the last two another. ssxfit_stretch moves from past
            // the failed run, or sets it to null at the end, so the loop always advances.
            for (NUX_XSSD *from = x0; from;) {
                NUX_CURVE *c[3] = {nullptr, nullptr, nullptr};
                NUX_XSSD *s = nullptr, *e = nullptr;
                bool gap = false, single = false;
                ssxfit_stretch(Hspsp, Hsegs->ftol, x0, &from, c, &s, &e, &gap, &single);
                // A gap is recorded but does not stop the work, and later stretches that succeed
                // do not clear it. A run of one point counts as a gap here too.
                if (gap && status)
                    *status = NUX_XSS_FIT_GAP;
                // The stretch's first run already failed, so there is no curve to store; from has
                // moved on, and the loop goes on behind the gap.
                if (!c[0]) {
                    nux_xff_crv3_free(c);
                    continue;
                }
                ssxfit_finish3(c);
                // The vertex ids and tangency flags come from the ends of this stretch, not of the
                // whole segment, as a gap may have cut it; the side data is the segment's own.
                NUX_CSEG *cs = nux_bld_xss_crvseg(Hsegs->cseg0, s->V_id, e->V_id, c[0], c[1], c[2], s->ss_tan,
                                                  e->ss_tan, p->lhsA, p->rhsA, p->lhsB, p->rhsB);
                if (!Hsegs->cseg0)
                    Hsegs->cseg0 = cs;
                ++count;
            }
        }
        p = p->next;
    } while (p && p != p0);
    return count;
}
