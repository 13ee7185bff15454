// Initial strips of a profile fillet: the ball-centre curves from the
// intersection of the two offsets, cut at knot lines where a base surface
// loses tangent or curvature continuity and where the ball cannot roll,
// with a cross section at every distinct centre point.
#include "NurbsKernel/C/fillets/nux_pfi.h"

#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// pts point into the intersection result, which must therefore outlive the segments. num becomes
// the strip's key, and valid turns false for a piece the ball cannot roll through.
struct PfiSeg {
    std::vector<const NUX_XSSD *> pts;
    int num = 0;
    bool valid = true;
};

// Interior distinct knot values of a surface in u (dir 0) or v (dir 1).
std::vector<double> pfii_knots(NUX_SURFACE *s, int dir)
{
    std::vector<double> k;
    for (NUX_SNODE *n = s->node0; n; n = dir == 0 ? n->unext : n->vnext) {
        const double x = dir == 0 ? *n->u : *n->v;
        // Repeated knots collapse into one value. The first and last are the ends of the domain
        // and are dropped below: 0, 0, 0.5, 1, 1 leaves 0.5.
        if (k.empty() || x > k.back() + NUX_tol_knot)
            k.push_back(x);
    }
    if (k.size() < 3)
        return {};
    return std::vector<double>(k.begin() + 1, k.end() - 1);
}

// Continuity across the knot line through the point in one direction:
// 0 tangent break, 1 curvature jump, 2 smooth.
int pfii_class_dir(NUX_SURFACE *s, double u, double v, int dir, double c)
{
    // The isocurve that crosses the knot line is compared from its two sides at t. A curve or
    // point that cannot be evaluated counts as a tangent break, the strictest class.
    const double x = dir == 0 ? v : u, t = dir == 0 ? u : v;
    NUX_SPLINE *iso = dir == 0 ? nux_bs_srf_v(x, s, nullptr) : nux_bs_srf_u(x, s, nullptr);
    if (!iso)
        return 0;
    double P[3], TL[3], KL[3], TR[3], KR[3];
    const int sl = nux_eval1_0tk(t, iso, -1, P, TL, KL), sr = nux_eval1_0tk(t, iso, 1, P, TR, KR);
    nux_delete(&iso);
    if (sl < 0 || sr < 0)
        return 0;
    // A kink in the isocurve does not by itself break the surface, since it may lie within the
    // tangent plane. The normals built from each side's tangent and the derivative along the knot
    // line decide.
    if (nux_v_dot(TL, TR, 3) < c) {
        double S[3], Su[3], Sv[3];
        if (nux_eval2_1(u, v, s, S, Su, Sv) < 0)
            return 0;
        double NL[3], NR[3], a[3], b[3];
        if (dir == 0) {
            nux_V_AxB(TL, Sv, a);
            nux_V_AxB(TR, Sv, b);
        } else {
            nux_V_AxB(Su, TL, a);
            nux_V_AxB(Su, TR, b);
        }
        if (!nux_V_unit_eps(a, NL, 3, NUX_tol_mach10) || !nux_V_unit_eps(b, NR, 3, NUX_tol_mach10))
            return 0;
        if (nux_v_dot(NL, NR, 3) < c)
            return 0;
    }
    return nux_v_dist(KL, KR, 3) <= NUX_tol_dist ? 2 : 1;
}

// The class of the base surface at (u, v), the parameters snapped to a
// knot line within NUX_tol_knot.
int pfii_class(NUX_SURFACE *s, double u, double v, double ang)
{
    const double c = std::cos(ang);
    int cls = 2;
    for (int dir = 0; dir < 2; ++dir) {
        double x = dir == 0 ? u : v;
        bool on = false;
        for (double k : pfii_knots(s, dir))
            if (std::fabs(x - k) <= NUX_tol_knot) {
                x = k;
                on = true;
            }
        if (!on)
            continue;
        if (dir == 0)
            u = x;
        else
            v = x;
        // u and v are snapped first so that the one-sided evaluations happen exactly at the knot.
        // The worse direction wins: a curvature jump in u (1) and a smooth v (2) give 1. Away from
        // knot lines the class stays 2.
        cls = std::min(cls, pfii_class_dir(s, u, v, dir, c));
    }
    return cls;
}

// Whether the ball rolls through the piece p..q without folding an offset.
bool pfii_ball_fits(as_pfi_h *h, const NUX_XSSD *p, const NUX_XSSD *q)
{
    NUX_SPLINE *bez = nux_Bez_end_dir(p->V, p->dV, q->V, q->dV, 3);
    if (!bez)
        return false;
    bool ok = true;
    // Samples five inner stations, s = 1/6 to 5/6. Where the section cannot be solved, the base
    // surface points closest to the centre stand in for the contacts. Failures leave the loop by
    // break, not return, so that the cubic is still deleted below.
    for (int k = 1; k <= 5 && ok; ++k) {
        const double s = k / 6.0;
        double C[3], D[3], N[3];
        if (nux_eval1_1(s, bez, C, D) < 0 || !nux_V_unit_eps(D, N, 3, NUX_tol_mach10)) {
            ok = false;
            break;
        }
        double uv1[2], uv2[2];
        for (int i = 0; i < 2; ++i) {
            uv1[i] = p->A.pV[i] + s * (q->A.pV[i] - p->A.pV[i]);
            uv2[i] = p->B.pV[i] + s * (q->B.pV[i] - p->B.pV[i]);
        }
        as_pfi_xse x{};
        if (!as_pfi_solve_xse(h, uv1, uv2, C, N, 0.1 * NUX_tol_dist, &x)) {
            if (rma_clspt_srf(h->srf1, C, 0, uv1) < 0 || rma_clspt_srf(h->srf2, C, 0, uv2) < 0) {
                ok = false;
                break;
            }
        }
        NUX_SURFACE *srf[2] = {h->srf1, h->srf2};
        const double r[2] = {h->r1, h->r2};
        const double *uv[2] = {uv1, uv2};
        for (int j = 0; j < 2 && ok; ++j) {
            double kk[2] = {0.0, 0.0};
            int err = 0;
            nux_curva_srf(srf[j], uv[j][0], uv[j][1], kk, nullptr, nullptr, nullptr, nullptr, &err);
            // An offset folds where curvature times signed distance reaches 1, and the limit stops
            // just short of that. With r = 2, a curvature of 0.5 gives 1.0 and fails, while 0.4
            // gives 0.8 and passes. A surface bending the other way gives a negative product and
            // passes.
            if (!err && (kk[0] * r[j] > 0.99 || kk[1] * r[j] > 0.99))
                ok = false;
        }
    }
    nux_delete(&bez);
    return ok;
}

// A cross section at centre point x with station t; false when its
// parameter direction degenerates.
bool pfii_add_xse(as_pfi_h *h, as_pfi_srf *strip, const NUX_XSSD *x, double t)
{
    NUX_SURFACE *off[2] = {h->off1, h->off2}, *base[2] = {h->srf1, h->srf2};
    const NUX_XSS_PTDAT *pd[2] = {&x->A, &x->B};
    double duv[2][2], P[2][3], d[2][3];
    for (int s = 0; s < 2; ++s) {
        double O[3], Ou[3], Ov[3];
        if (nux_eval2_1(pd[s]->pV[0], pd[s]->pV[1], off[s], O, Ou, Ov) < 0)
            return false;
        double img[3];
        for (int k = 0; k < 3; ++k)
            img[k] = pd[s]->dpV[0] * Ou[k] + pd[s]->dpV[1] * Ov[k];
        const double L = nux_v_len(img, 3);
        if (L < NUX_tol_mach10)
            return false;
        duv[s][0] = pd[s]->dpV[0] / L;
        duv[s][1] = pd[s]->dpV[1] / L;
        double Bu[3], Bv[3];
        if (nux_eval2_1(pd[s]->pV[0], pd[s]->pV[1], base[s], P[s], Bu, Bv) < 0)
            return false;
        for (int k = 0; k < 3; ++k)
            d[s][k] = duv[s][0] * Bu[k] + duv[s][1] * Bv[k];
    }
    // Passing no neighbour appends the section, so t must not fall from one call to the next. The
    // failures above return before this point and leave the strip unchanged.
    as_pfi_bld_xse(strip, nullptr, t, x->A.pV, x->B.pV, P[0], P[1], x->V, x->dV, duv[0], duv[1], d[0], d[1], 0);
    return true;
}

// Knot-line cuts of one segment at its inner start points.
void pfii_knot_cuts(as_pfi_h *h, std::vector<PfiSeg> &segs, size_t at, double ang)
{
    // A cut goes in front of a point that starts a piece (s_e_i < 0). Index 0 is left out because
    // a tail begins with the very point that caused the cut and would be cut there again without
    // end.
    for (size_t i = 1; i + 1 < segs[at].pts.size(); ++i) {
        const NUX_XSSD *p = segs[at].pts[i];
        if (p->s_e_i >= 0)
            continue;
        int cls = pfii_class(h->srf1, p->A.pV[0], p->A.pV[1], ang);
        if (cls == 2)
            cls = pfii_class(h->srf2, p->B.pV[0], p->B.pV[1], ang);
        if (cls == 2)
            continue;
        PfiSeg tail;
        tail.pts.assign(segs[at].pts.begin() + static_cast<std::ptrdiff_t>(i), segs[at].pts.end());
        tail.num = segs[at].num;
        tail.valid = segs[at].valid;
        segs[at].pts.resize(i);
        segs.insert(segs.begin() + static_cast<std::ptrdiff_t>(at) + 1, tail);
        // A tangent break gives the tail and the later segments a new number, while a curvature
        // jump keeps it, so both parts share a key. Numbers 1, 2 with the first segment cut become
        // 1, 2, 3 after a break and 1, 1, 2 after a jump.
        if (cls == 0)
            for (size_t j = at + 1; j < segs.size(); ++j)
                ++segs[j].num;
        return pfii_knot_cuts(h, segs, at + 1, ang);
    }
}

// Curvature cuts of one segment: pieces where the ball does not fit.
void pfii_ball_cuts(as_pfi_h *h, std::vector<PfiSeg> &segs, size_t at)
{
    segs[at].valid = true;
    std::vector<const NUX_XSSD *> &pts = segs[at].pts;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const NUX_XSSD *p = pts[i], *q = pts[i + 1];
        if (!(p->s_e_i < 0 && q->s_e_i > 0 && p->V_id != q->V_id) || pfii_ball_fits(h, p, q))
            continue;
        PfiSeg bad, tail;
        bad.pts = {p, q};
        bad.num = segs[at].num;
        bad.valid = false;
        // Copied before segs[at] is overwritten or segs grows, because pts refers into that
        // element. A misfit at i = 2 of six points leaves points 0-1, the bad pair 2-3 and the
        // tail 4-5, which is then searched in turn.
        tail.pts.assign(pts.begin() + static_cast<std::ptrdiff_t>(i) + 2, pts.end());
        tail.num = segs[at].num;
        size_t next = at;
        if (i == 0)
            segs[at] = bad;
        else {
            pts.resize(i);
            segs.insert(segs.begin() + static_cast<std::ptrdiff_t>(at) + 1, bad);
            ++next;
        }
        if (!tail.pts.empty()) {
            segs.insert(segs.begin() + static_cast<std::ptrdiff_t>(next) + 1, tail);
            pfii_ball_cuts(h, segs, next + 1);
        }
        return;
    }
}

} // namespace

extern "C" {

// Expects a header whose offsets are still null, since they are overwritten here. After a result
// of 1 or 2, an offset already built stays in h until as_pfi_db_h deletes it.
int as_pfi_initial(as_pfi_h *h)
{
    if (!h || !h->srf1 || !h->srf2)
        return 1;
    h->off1 = nux_srf_prc_off(h->srf1, h->r1, 1);
    if (!h->off1)
        return 1;
    h->off2 = nux_srf_prc_off(h->srf2, h->r2, 1);
    if (!h->off2)
        return 1;
    const double eps = std::fmax(h->tol, NUX_tol_dist);
    NUX_XSS_3D_HEADER x3{};
    x3.srfA = h->off1;
    x3.srfB = h->off2;
    x3.ftol = h->fit_tol;
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg{};
    nux_init_Hspsp_Hsegs(&x3, eps, &hs, &hseg);
    int counter = 1, st = 0;
    // When this test rules out a meeting of the offsets, segs stays empty and the result is 0 with
    // no strips, which is not an error.
    if (nux_xss_q_srf2_ov(h->off1, h->off2, eps)) {
        nux_xss_tree_prep(h->off1, h->off2, 0, eps, &hs.treeA, &hs.treeB, &st);
        if (!st && hs.treeA && hs.treeB) {
            nux_xss_g_exbi_all(&hs, eps, &st);
            nux_xss_db_ve(&hs.ve);
            if (!st)
                nux_xss_dstrb_cnorm(&hs, &hseg, eps, &counter, &st);
            if (!st)
                nux_xss_dstrb_exbi(&hs, &counter, &st);
            if (!st)
                nux_xss_resolve(&hs, &hseg, eps, &counter, &st);
        }
    }
    if (st) {
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
        return 2;
    }
    std::vector<PfiSeg> segs;
    auto *s0 = reinterpret_cast<NUX_XSS_PSEG *>(hseg.pseg0);
    if (const NUX_XSS_PSEG *s = s0)
        do {
            if (const NUX_XSSD *x = s->ssxd0) {
                PfiSeg g;
                g.num = static_cast<int>(segs.size()) + 1;
                do {
                    g.pts.push_back(x);
                    x = x->next;
                } while (x && x != s->ssxd0);
                segs.push_back(g);
            }
            s = s->next;
        } while (s && s != s0);

    // Held between 0.1 and 1 degree: an angle of 0 is tested as 0.1 degree, and 0.05 radians
    // (about 2.9 degrees) as 1 degree.
    const double ang = std::clamp(h->angle, 0.1 * M_PI / 180.0, M_PI / 180.0);
    for (size_t i = 0; i < segs.size(); ++i)
        pfii_knot_cuts(h, segs, i, ang);
    for (size_t i = 0; i < segs.size(); ++i)
        if (segs[i].valid)
            pfii_ball_cuts(h, segs, i);
    // Runs after all cuts, so each gap counts once. Numbers 1, 1, 1 with the middle piece invalid
    // become 1, 1, 2, which gives the strips on either side of the gap different keys.
    for (size_t i = 0; i < segs.size(); ++i)
        if (!segs[i].valid)
            for (size_t j = i + 1; j < segs.size(); ++j)
                ++segs[j].num;

    for (const PfiSeg &g : segs) {
        if (!g.valid || g.pts.empty())
            continue;
        const NUX_XSSD *f = g.pts.front(), *l = g.pts.back();
        // The ends must also agree in direction within pi/1000 (0.18 degrees), so a loop with a
        // corner at its start counts as open.
        const int closed = g.pts.size() > 2 && f->V_id == l->V_id && nux_v_dist(f->V, l->V, 3) <= 0.1 * NUX_tol_dist &&
                                   nux_v_dot(f->dV, l->dV, 3) > std::cos(M_PI / 1000.0)
                               ? 1
                               : 0;
        as_pfi_srf *strip = as_pfi_bld_srf(h, 0, closed, nullptr, g.num);
        double t = 0.0;
        for (size_t i = 0; i < g.pts.size(); ++i) {
            if (i > 0)
                t += nux_v_dist(g.pts[i - 1]->V, g.pts[i]->V, 3);
            // A point shared by two neighbouring pieces is listed twice, and the second entry is
            // skipped. Chords of 3, 0 and 2 give stations 0, 3 and 5. The comparison is with the
            // previous point alone, so a closed strip keeps both its first and its last section.
            if (i > 0 && g.pts[i]->V_id == g.pts[i - 1]->V_id)
                continue;
            pfii_add_xse(h, strip, g.pts[i], t);
        }
    }
    // The sections hold copies by now; freeing the intersection any earlier would leave the
    // pointers in g.pts dangling.
    nux_db_Hsegs_contents(&hseg);
    nux_db_Hspsp_contents(&hs);
    return 0;
}

} // extern "C"
