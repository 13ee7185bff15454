// Face-face intersection pieces fitted into three curves and twin
// trimming edges.
#include "NurbsKernel/C/ffx/nux_xffpc.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/nearest/nux_rmaxff.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

#include <algorithm>

namespace {

// The domain of s narrowed, direction by direction, to the active box
// when that lies inside it.
bool xffpc_domain(NUX_SURFACE *s, const nux_mmbox *active, double *box)
{
    // The box is laid out as low u, low v, high u, high v, hence the pairing of k with k + 2.
    if (!s || nux_domain(s, box) != 0)
        return false;
    // Each direction is judged alone. On a domain of 0 to 1 an active range of 0.2 to 0.6 is taken
    // over, while 0.8 to 1.2 juts out and leaves 0 to 1 in place.
    if (active && active->min && active->max)
        for (int k = 0; k < 2; ++k)
            if (active->min[k] >= box[k] && active->max[k] <= box[k + 2] && active->min[k] < active->max[k]) {
                box[k] = active->min[k];
                box[k + 2] = active->max[k];
            }
    return true;
}

} // namespace

extern "C" {

void nux_xff_crv3_free(NUX_CURVE **c)
{
    for (int k = 0; k < 3; ++k)
        if (c[k])
            nux_db_crv(&c[k]);
}

void nux_xff_crv3_append(NUX_CURVE **acc, NUX_CURVE **piece)
{
    for (int k = 0; k < 3; ++k) {
        // The first piece is taken over as it is; later ones are joined on and then freed.
        if (!acc[k]) {
            acc[k] = piece[k];
        } else if (piece[k]) {
            nux_crv_combine(acc[k], piece[k]);
            nux_db_crv(&piece[k]);
        }
        // Ownership has passed on in each case, so the caller's pointer is cleared and freeing the
        // piece afterwards does no harm.
        piece[k] = nullptr;
    }
}

NUX_CURVE *nux_xff_curve_copy(void *c)
{
    if (!c)
        return nullptr;
    const int id = nux_id_object(c);
    if (id == NUX_CURVE_ID)
        return nux_crv_copy(static_cast<NUX_CURVE *>(c), nullptr);
    // A bare spline is copied and wrapped, so callers get a curve whichever kind the edge holds.
    // Objects of other kinds give null.
    if (id == NUX_SPLINE_ID)
        return nux_crv_bs(nux_bs_copy(static_cast<NUX_SPLINE *>(c), nullptr, nullptr));
    return nullptr;
}

int nux_xff_srfd_init(NUX_SURFACE *srf, const double *box4, NUX_XFF_SRFD *sd)
{
    double dom[4];
    if (!srf || !sd || nux_domain(srf, dom) != 0)
        return 0;
    const double *b = box4 ? box4 : dom;
    sd->lo[0] = b[0], sd->lo[1] = b[1];
    sd->hi[0] = b[2], sd->hi[1] = b[3];
    // The box points into sd itself, so sd has to stay in place for as long as its data are used;
    // a plain copy would still point at the old limits.
    sd->box.min = sd->lo;
    sd->box.max = sd->hi;
    nux_set_srfdat(srf, sd->uv, sd->P, sd->Su, sd->Sv, sd->N, nux_init_spts2(&sd->grid), &sd->box, &sd->d);
    const int type = nux_get_srf_type(srf);
    if (type == 1 || type == 21)
        nux_srfd_init_pl(&sd->d);
    return 1;
}

int nux_xff_fit_piece(NUX_SRFDAT *dataA, NUX_SRFDAT *dataB, NUX_SURFACE *patchA, NUX_SURFACE *patchB, double eps,
                      NUX_XSSD *first, NUX_XSSD *last, NUX_CURVE **curve, NUX_CURVE **pcurveA, NUX_CURVE **pcurveB,
                      double *e_tol, double *peA_tol, double *peB_tol)
{
    // Curves and tolerances are cleared before any check, so a failed call leaves nulls and zeros
    // behind and can simply be repeated with other data.
    NUX_CURVE **outs[3] = {curve, pcurveA, pcurveB};
    for (NUX_CURVE **o : outs)
        if (o)
            *o = nullptr;
    double *tols[3] = {e_tol, peA_tol, peB_tol};
    for (double *t : tols)
        if (t)
            *t = 0.0;
    if (!dataA || !dataB || !first || !last || first == last || !curve || !pcurveA || !pcurveB)
        return 0;
    // A given patch replaces the surface for fitting, but the active box still comes from the
    // surface data.
    NUX_SURFACE *sA = patchA ? patchA : dataA->srf, *sB = patchB ? patchB : dataB->srf;
    double boxA[4], boxB[4];
    if (!xffpc_domain(sA, dataA->box, boxA) || !xffpc_domain(sB, dataB->box, boxB))
        return 0;
    NUX_CURVE *acc[3] = {nullptr, nullptr, nullptr};
    double worst[3] = {0.0, 0.0, 0.0};
    NUX_XSSD *cur = first;
    // A positive s_e_i marks an end and a negative one a start, so fitting cannot begin at an end.
    bool ok = cur->s_e_i <= 0;
    // For points marked -1, 0, 1, -1, 1 the fits join points 1 to 2 and 2 to 3, step over to the
    // repeated start at 4, then join 4 to 5.
    while (ok) {
        NUX_XSSD *nxt = cur->next;
        // Running out of points, coming back to the first or meeting a start with no end before it
        // means last cannot be reached properly, and the whole run fails.
        if (!nxt || nxt == first || nxt->s_e_i < 0) {
            ok = false;
            break;
        }
        NUX_CURVE *piece[3] = {nullptr, nullptr, nullptr};
        double dev[3] = {0.0, 0.0, 0.0};
        const int r = rma_xff_fit_piece(cur->V, cur->dV, nxt->V, nxt->dV, cur->A.pV, cur->A.dpV, nxt->A.pV,
                                        nxt->A.dpV, cur->B.pV, cur->B.dpV, nxt->B.pV, nxt->B.dpV, sA, sB, boxA,
                                        boxB, eps, &piece[0], &piece[1], &piece[2], &dev[0], &dev[1], &dev[2]);
        if (r == 2 || !piece[0] || !piece[1] || !piece[2]) {
            // No true intersection point between the ends: no curve.
            nux_xff_crv3_free(piece);
            ok = false;
            break;
        }
        nux_xff_crv3_append(acc, piece);
        for (int k = 0; k < 3; ++k)
            worst[k] = std::max(worst[k], dev[k]);
        // Tested before the end mark is looked at, since last is usually an end itself and need
        // not have a start after it.
        if (nxt == last)
            break;
        if (nxt->s_e_i > 0) {
            // An end is followed by the start that repeats it.
            NUX_XSSD *start = nxt->next;
            if (!start || start == first || start->s_e_i >= 0) {
                ok = false;
                break;
            }
            // The start repeats the point just reached, so if it is the last one nothing remains
            // to be fitted.
            if (start == last)
                break;
            cur = start;
        } else {
            cur = nxt;
        }
    }
    if (!ok) {
        // Success is all or nothing: pieces already joined are freed and none are handed out.
        nux_xff_crv3_free(acc);
        return 0;
    }
    for (int k = 0; k < 3; ++k) {
        *outs[k] = acc[k];
        // The tolerance reported is the largest deviation over all fitted pieces, not that of the
        // last one.
        if (tols[k])
            *tols[k] = worst[k];
    }
    return 1;
}

} // extern "C"

namespace {

// One run fitted on the span patches of its span pair, else on the
// surfaces within the patches' boxes.
int xffpc_run(NUX_XSS_HSPSP *spans, NUX_XSSD *first, NUX_XSSD *last, double eps, NUX_CURVE **c, double *dev)
{
    NUX_XSS_TNODE *leafA = nullptr, *leafB = nullptr;
    nux_xss_run_leaves(spans, first, &leafA, &leafB);
    // Either patch may be missing, in which case the first attempt is skipped.
    NUX_SURFACE *pA = leafA ? nux_Bez_biply(leafA->patch) : nullptr;
    NUX_SURFACE *pB = leafB ? nux_Bez_biply(leafB->patch) : nullptr;
    NUX_XFF_SRFD dA, dB;
    if (!nux_xff_srfd_init(spans->srfA, nullptr, &dA) || !nux_xff_srfd_init(spans->srfB, nullptr, &dB))
        return 0;
    if (pA && pB && nux_xff_fit_piece(&dA.d, &dB.d, pA, pB, eps, first, last, &c[0], &c[1], &c[2], &dev[0], &dev[1],
                                      &dev[2]))
        return 1;
    // The second attempt fits on the full surfaces, with the active box narrowed to the domain of
    // each patch that exists. The surface data are set up anew because the box is fixed at that
    // point.
    double bA[4], bB[4];
    if (pA && nux_domain(pA, bA) == 0 && !nux_xff_srfd_init(spans->srfA, bA, &dA))
        return 0;
    if (pB && nux_domain(pB, bB) == 0 && !nux_xff_srfd_init(spans->srfB, bB, &dB))
        return 0;
    return nux_xff_fit_piece(&dA.d, &dB.d, nullptr, nullptr, eps, first, last, &c[0], &c[1], &c[2], &dev[0],
                             &dev[1], &dev[2]);
}

// The three curves of one piece, run by run; false when a run has one
// point or cannot be fitted.
bool xffpc_piece(NUX_XSS_HSPSP *spans, NUX_XSS_PSEG *pseg, double eps, NUX_CURVE **acc, double *worst)
{
    // The caller passes acc as nulls and worst as zeros, since runs are only added to them.
    NUX_XSSD *x0 = pseg->ssxd0;
    if (!x0 || !x0->next || x0->next == x0)
        return false;
    for (NUX_XSSD *first = x0;;) {
        NUX_XSSD *last = nux_xss_run_last(first, x0);
        NUX_CURVE *c[3] = {nullptr, nullptr, nullptr};
        double dev[3] = {0.0, 0.0, 0.0};
        // One bad run gives up the whole piece, as a gap between runs could not be bridged by the
        // curves joined so far.
        if (last == first || !first->spsp || !xffpc_run(spans, first, last, eps, c, dev)) {
            nux_xff_crv3_free(acc);
            return false;
        }
        nux_xff_crv3_append(acc, c);
        for (int k = 0; k < 3; ++k)
            worst[k] = std::max(worst[k], dev[k]);
        // The piece is complete when the chain ends or closes on its first point.
        if (!last->next || last->next == x0)
            return true;
        first = last->next;
    }
}

} // namespace

extern "C" {

int nux_xff_te_psegs(NUX_FACE *fA, NUX_FACE *fB, NUX_XSS_HSPSP *spans, NUX_XSS_HEADER *segments,
                     NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    if (!fA || !fB || !spans || !segments || !listA || !listB || !segments->pseg0)
        return 0;
    int saved[4];
    // The forms of both surfaces are changed for the fitting and put back after the loop. A return
    // added in between would leave the surfaces altered.
    nux_xss_forms_set(spans->srfA, spans->srfB, 0, saved);
    const double eps = segments->ftol;
    int made = 0, failed = 0;
    NUX_XSS_PSEG *p0 = reinterpret_cast<NUX_XSS_PSEG *>(segments->pseg0), *p = p0;
    do {
        NUX_CURVE *c[3] = {nullptr, nullptr, nullptr};
        double tol[3] = {0.0, 0.0, 0.0};
        // A piece that fails is only counted and the loop goes on, so the lists may hold part of
        // the result while the status is 1.
        if (!xffpc_piece(spans, p, eps, c, tol)) {
            ++failed;
        } else {
            double dom[2] = {0.0, 0.0};
            nux_domain(c[0], dom);
            for (NUX_CURVE *k : c) {
                nux_set_nbs(k);
                // All three curves are merged from the start parameter of the 3D curve, which
                // keeps the pcurves on the same parameter as the edge.
                nux_crv_bs_merge(dom[0], k);
                nux_set_form_crv_invalid(k);
            }
            // Without a stored last point, the one before the first in the ring is the end.
            NUX_XSSD *a = p->ssxd0, *b = p->ssxd1 ? p->ssxd1 : p->ssxd0->prev;
            NUX_TEDGE *ta = nux_bld_te(nullptr, nullptr, nullptr, c[0], tol[0], 0, 0, 0, c[1], tol[1], nullptr);
            NUX_TEDGE *tb = nux_bld_te(nullptr, nullptr, nullptr, nullptr, tol[0], 0, 0, 0, c[2], tol[2], ta);
            ta->twin = tb;
            NUX_TEDL *ra = nux_bld_tedl_data(*listA, nullptr, a->V_id, b->V_id, ta, a->ss_tan, b->ss_tan, 1, -1);
            NUX_TEDL *rb = nux_bld_tedl_data(*listB, nullptr, a->V_id, b->V_id, tb, a->ss_tan, b->ss_tan, -1, 1);
            // The builder is given the current head; only the first record made for an empty list
            // has to become the head itself.
            if (!*listA)
                *listA = ra;
            if (!*listB)
                *listB = rb;
            ++made;
        }
        p = p->next;
    } while (p && p != p0);
    nux_xss_forms_put(spans->srfA, spans->srfB, saved);
    // The status is written only on failure, so the caller has to set it to 0 beforehand.
    if (failed && status)
        *status = 1;
    return made;
}

} // extern "C"
