// The driver of surface/surface intersection: each stage reports through
// one status and the first nonzero one ends the run; results reach the
// caller's header only at the end.
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssxana/nux_ssxovl.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"

#include <cmath>

namespace {

// Boundary crossings, common normals, distribution and resolution: steps
// shared by every entry on the general road (trees already built).
void ssxdrv_to_segments(NUX_XSS_HSPSP *hs, NUX_XSS_HEADER *hseg, double eps, int *counter, int *st)
{
    nux_xss_g_exbi_all(hs, eps, st);
    nux_xss_db_ve(&hs->ve); // no later stage reads the vertex/edge cache
    if (!*st)
        nux_xss_dstrb_cnorm(hs, hseg, eps, counter, st);
    if (!*st)
        nux_xss_dstrb_exbi(hs, counter, st);
    if (!*st)
        nux_xss_resolve(hs, hseg, eps, counter, st);
}

// Re-chains a curve list: joined in list order, split where pieces stop
// meeting end to start, each chain merged.
void ssxdrv_rechain(void *lst)
{
    auto *list = static_cast<NUX_CRVS_LIST *>(lst);
    if (!list || list->n < 1)
        return;
    NUX_CURVE *all = nux_crv_crvl(list);
    if (!all)
        return;
    nux_crvl_crv(0.0, all, 1, &list);
    nux_delete(&all);
}

double ssxdrv_len(const NUX_CSEG *ring, double ftol, int *count)
{
    double L = 0.0;
    *count = 0;
    const NUX_CSEG *c = ring;
    if (c)
        do {
            if (c->crv)
                L += nux_len_crv(static_cast<NUX_CURVE *>(c->crv), ftol, nullptr);
            ++*count;
            c = c->next;
        } while (c && c != ring);
    return L;
}

double ssxdrv_diag(void *srf)
{
    const nux_mmbox *b = nux_box(srf);
    if (!b)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += (b->max[i] - b->min[i]) * (b->max[i] - b->min[i]);
    return std::sqrt(s);
}

void ssxdrv_set(int *status, int st)
{
    if (status)
        *status = st;
}

} // namespace

extern "C" {

void nux_xss_extr_seg_cvs_pts(NUX_XSS_3D_HEADER *header, NUX_XSS_HEADER *Hsegs, int copy)
{
    if (!header || !Hsegs)
        return;
    NUX_CSEG *c = Hsegs->cseg0;
    if (c)
        do {
            if (c->crv) {
                const bool ov = std::abs(c->lhsA) == 10 || std::abs(c->rhsA) == 10 || std::abs(c->lhsB) == 10 ||
                                std::abs(c->rhsB) == 10;
                void *&slot = ov ? header->x_crvs_ov : header->x_crvs;
                if (!slot)
                    slot = nux_bld_crvl(nullptr);
                NUX_CURVE *crv = static_cast<NUX_CURVE *>(c->crv);
                if (copy)
                    crv = nux_crv_copy(crv, nullptr);
                else
                    c->crv = nullptr;
                if (crv)
                    nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(slot), crv);
            }
            c = c->next;
        } while (c && c != Hsegs->cseg0);
    if (!Hsegs->refpt0)
        return;
    if (header->x_pts)
        nux_delete(&header->x_pts);
    auto *pts = nux_bld_cpl(nullptr, nullptr, 0, 3);
    const NUX_REFPT *r = Hsegs->refpt0;
    do {
        nux_cpl_app_pt(pts, r->Va, 3);
        r = r->next;
    } while (r && r != Hsegs->refpt0);
    header->x_pts = pts;
}

void nux_x_srfsrf_eps(NUX_XSS_3D_HEADER *header, double eps, int level, int refit, int *status)
{
    ssxdrv_set(status, 0);
    if (!header || !header->srfA || !header->srfB)
        return;
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg{};
    nux_init_Hspsp_Hsegs(header, eps, &hs, &hseg);
    int counter = 1, st = 0;
    if (nux_xss_q_srf2_ov(hs.srfA, hs.srfB, eps)) {
        nux_xss_tree_prep(hs.srfA, hs.srfB, level, eps, &hs.treeA, &hs.treeB, &st);
        if (!st && hs.treeA && hs.treeB) {
            ssxdrv_to_segments(&hs, &hseg, eps, &counter, &st);
            if (!st)
                nux_xss_fit_crv_segs(&hs, &hseg, refit, &st);
            if (!st) {
                nux_xss_near_pts(&hseg, &hs);
                nux_xss_extr_seg_cvs_pts(header, &hseg, 1);
            }
        }
    }
    nux_db_Hsegs_contents(&hseg);
    nux_db_Hspsp_contents(&hs);
    ssxdrv_set(status, st);
}

int nux_xss_plnr_ovl(NUX_XSS_3D_HEADER *header, double eps, int *status)
{
    ssxdrv_set(status, 0);
    if (!header || !header->srfA || !header->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(header->srfA), *B = static_cast<NUX_SURFACE *>(header->srfB);
    double O[3], N[3];
    if (!nux_xss_q_srf2_ov(A, B, eps) || !nux_q_srf_plnr(A, NUX_tol_dist, O, N) ||
        !nux_q_srf_on_pln(B, NUX_tol_dist, O, N))
        return 0;
    if (!header->x_crvs_ov)
        header->x_crvs_ov = nux_bld_crvl(nullptr);
    if (!header->x_pts)
        header->x_pts = nux_bld_cpl(nullptr, nullptr, 0, 3);
    nux_xss_ovl_cvs(header, eps, status);
    return 1;
}

void nux_x_srf_srf_eps(NUX_XSS_3D_HEADER *header, double tol, int level, int refit, int *status)
{
    ssxdrv_set(status, 0);
    if (!header || !header->srfA || header->srfA == header->srfB || !header->srfB || tol < 0.0)
        return;
    const double eps = NUX_tol_dist;
    auto *A = static_cast<NUX_SURFACE *>(header->srfA), *B = static_cast<NUX_SURFACE *>(header->srfB);
    if (!nux_xss_q_srf2_ov(A, B, eps))
        return;
    int st = 0;
    const int handled = nux_xss_spec(header, eps, &st);
    if (st) {
        ssxdrv_set(status, st);
        return;
    }
    if (!handled && !nux_xss_plnr_ovl(header, eps, &st) && !st)
        nux_x_srfsrf_eps(header, eps, level, refit, &st);
    if (st) {
        ssxdrv_set(status, st);
        return;
    }
    ssxdrv_rechain(header->x_crvs);
    ssxdrv_rechain(header->x_crvs_ov);
}

void nux_xss_3cvs_ll(NUX_XSS_HEADER *Hsegs, int level, int keep_overlaps, int *status)
{
    ssxdrv_set(status, 0);
    if (!Hsegs || !Hsegs->srfA || !Hsegs->srfB)
        return;
    NUX_XSS_3D_HEADER x3{};
    x3.srfA = Hsegs->srfA;
    x3.srfB = Hsegs->srfB;
    x3.ftol = Hsegs->ftol;
    NUX_XSS_HSPSP hs;
    nux_init_Hspsp_Hsegs(&x3, Hsegs->eps, &hs, nullptr);
    const double eps = Hsegs->eps;
    const nux_mmbox *ba = nux_box(Hsegs->srfA), *bb = nux_box(Hsegs->srfB);
    if (!ba || !bb || !nux_box_Xover(ba, bb, eps, 3))
        return;
    int ovl_st = 0, st = 0, counter = 1;
    nux_xss_ovl_3cvs(Hsegs, 0, &ovl_st);
    double L0 = 0.0;
    NUX_XSS_HEADER aside{};
    bool set_aside = false;
    if (Hsegs->cseg0) {
        int n = 0;
        L0 = ssxdrv_len(Hsegs->cseg0, Hsegs->ftol, &n);
        const double D = 0.5 * (ssxdrv_diag(Hsegs->srfA) + ssxdrv_diag(Hsegs->srfB));
        if (L0 > Hsegs->ftol || L0 > 0.001 * D) {
            // A substantial overlap: it is the result, or nothing is.
            if (!keep_overlaps)
                nux_db_Hsegs_contents(Hsegs);
            ssxdrv_set(status, ovl_st);
            return;
        }
        aside.pseg0 = Hsegs->pseg0;
        aside.cseg0 = Hsegs->cseg0;
        aside.refpt0 = Hsegs->refpt0;
        Hsegs->pseg0 = nullptr;
        Hsegs->cseg0 = nullptr;
        Hsegs->refpt0 = nullptr;
        set_aside = true;
    }
    if (ovl_st) {
        nux_db_Hsegs_contents(&aside);
        ssxdrv_set(status, ovl_st);
        return;
    }
    nux_xss_tree_prep(hs.srfA, hs.srfB, level, eps, &hs.treeA, &hs.treeB, &st);
    if (!st && hs.treeA && hs.treeB) {
        ssxdrv_to_segments(&hs, Hsegs, eps, &counter, &st);
        // A run that cannot be fitted leaves a gap; the rest of the
        // result stands and the gap is reported at the end.
        int fit_st = 0;
        if (!st)
            nux_xss3_fit_segs(&hs, Hsegs, &fit_st);
        if (!st)
            nux_xss_near_pts(Hsegs, &hs);
        if (!st)
            st = fit_st;
    }
    nux_db_Hspsp_contents(&hs);
    if (set_aside) {
        int n1 = 0;
        const double L1 = ssxdrv_len(Hsegs->cseg0, Hsegs->ftol, &n1);
        if (st || n1 == 0 || L0 > L1) {
            nux_db_Hsegs_contents(Hsegs);
            Hsegs->pseg0 = aside.pseg0;
            Hsegs->cseg0 = aside.cseg0;
            Hsegs->refpt0 = aside.refpt0;
        } else
            nux_db_Hsegs_contents(&aside);
    }
    ssxdrv_set(status, st);
}

void nux_xss_3cvs(NUX_XSS_HEADER *Hsegs, int level, int *status)
{
    ssxdrv_set(status, 0);
    if (!Hsegs)
        return;
    const double eps = Hsegs->eps;
    Hsegs->eps = NUX_tol_dist;
    nux_xss_3cvs_ll(Hsegs, level, 1, status);
    Hsegs->eps = eps;
}

} // extern "C"
