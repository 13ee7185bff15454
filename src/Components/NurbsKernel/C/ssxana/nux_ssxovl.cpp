// Overlap boundaries: both surfaces' boundary loops cut at each other's
// corners and crossings, spans matched between the loops, and the spans
// lying on the other surface kept as the boundary of the common area.
#include "NurbsKernel/C/ssxana/nux_ssxovl.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One boundary edge before it is cut into spans.
struct ssxovl_edge {
    // Null for a pole edge, an edge of zero parameter length or one whose curve could not be
    // built; the cutting and crossing steps skip such an edge.
    NUX_CURVE *crv = nullptr;
    // Ascending edge parameters, first the surface's knots over its domain, then the added cuts.
    // Each neighbouring pair becomes one span in ssxovl_cut.
    std::vector<double> breaks;
    // True when the loop runs against the rising parameter. The breaks stay ascending even then;
    // ssxovl_cut turns the pieces and their order.
    bool reversed = false;
    double fixed = 0.0;
    bool along_u = true;
};

void ssxovl_uv(const ssxovl_edge &e, double t, double *uv)
{
    uv[0] = e.along_u ? t : e.fixed;
    uv[1] = e.along_u ? e.fixed : t;
}

void ssxovl_add_break(ssxovl_edge &e, double t)
{
    // Two breaks that nearly coincide would make a sliver span, so a close one is dropped. The
    // allowance is NUX_tol_knot up to |t| = 1 and grows with t beyond that: at t = 200 it is 200
    // times NUX_tol_knot.
    for (double b : e.breaks)
        if (std::fabs(b - t) <= NUX_tol_knot * std::max(1.0, std::fabs(t)))
            return;
    e.breaks.push_back(t);
    std::sort(e.breaks.begin(), e.breaks.end());
}

// The four edges of the surface's boundary (sense 0 counter-clockwise).
void ssxovl_edges(NUX_SURFACE *s, ssxovl_edge E[4], int sense)
{
    double du[2], dv[2];
    nux_dom_def_srf(s, du, dv);
    for (int e = 0; e < 4; ++e) {
        ssxovl_edge &ed = E[e];
        ed.along_u = e == 0 || e == 2;
        // Bit 1 of polev or poleu stands for the low end of that parameter and bit 2 for the high
        // end, so edge 1 (u high) asks poleu & 2 and edge 0 (v low) asks polev & 1.
        const bool pole = e == 0 ? (s->polev & 1) : e == 1 ? (s->poleu & 2) : e == 2 ? (s->polev & 2) : (s->poleu & 1);
        const double *run = ed.along_u ? du : dv;
        if (pole || std::fabs(run[1] - run[0]) <= NUX_tol_knot)
            continue;
        ed.fixed = e == 0 ? dv[0] : e == 1 ? du[1] : e == 2 ? dv[1] : du[0];
        ed.crv = ed.along_u ? nux_crv_srf_v(ed.fixed, s, nullptr) : nux_crv_srf_u(ed.fixed, s, nullptr);
        if (!ed.crv)
            continue;
        // With sense 0, edges 0 and 1 run with the parameter and 2 and 3 against it, which goes
        // round the domain counter-clockwise. Sense 1 flips each edge, while the edges keep their
        // places 0 to 3 in E.
        ed.reversed = sense ? (e == 0 || e == 1) : (e == 2 || e == 3);
        // The first call, with no buffer, only asks for the number of knots; the second fills the
        // array sized by it.
        const int nk = nux_srf_dom_knots(s, ed.along_u ? 0 : 1, nullptr, 0);
        ed.breaks.resize(static_cast<size_t>(nk));
        nux_srf_dom_knots(s, ed.along_u ? 0 : 1, ed.breaks.data(), nk);
    }
}

void ssxovl_free_edges(ssxovl_edge E[4])
{
    for (int e = 0; e < 4; ++e)
        nux_db_crv(&E[e].crv);
}

bool ssxovl_end(NUX_CURVE *c, int which, double *P) { return nux_q_crv_soe(c, which, P) == 0; }

// Cuts the edges of E at P when it lies on one inside its ends.
void ssxovl_split_at(ssxovl_edge E[4], const double *P, double x)
{
    for (int e = 0; e < 4; ++e) {
        NUX_CURVE *c = E[e].crv;
        if (!c)
            continue;
        double S[3], T[3];
        // A point within x of either end of the edge adds nothing, as the ends are breaks already;
        // cutting there would leave a span shorter than the tolerance.
        if (!ssxovl_end(c, 0, S) || !ssxovl_end(c, 1, T) || nux_q_dist(P, S, x, 3) || nux_q_dist(P, T, x, 3))
            continue;
        double t = 0.0;
        int err = 0;
        if (nux_q_pt_on_crv(P, c, x, &t, &err) && !err)
            ssxovl_add_break(E[e], t);
    }
}

// Spans of the edges, in loop order, into the caller's loop.
void ssxovl_cut(ssxovl_edge E[4], NUX_OVL_LOOP *loop)
{
    std::memset(loop, 0, sizeof *loop);
    for (int e = 0; e < 4; ++e) {
        const ssxovl_edge &ed = E[e];
        if (!ed.crv || ed.breaks.size() < 2)
            continue;
        std::vector<NUX_CURVE *> sp, ps;
        for (size_t i = 0; i + 1 < ed.breaks.size(); ++i) {
            NUX_CURVE *piece = nux_crv_trim(ed.crv, ed.breaks[i], ed.breaks[i + 1]);
            if (!piece)
                continue;
            double a[2], b[2];
            ssxovl_uv(ed, ed.breaks[i], a);
            ssxovl_uv(ed, ed.breaks[i + 1], b);
            if (ed.reversed)
                nux_crv_rev_dir(piece);
            double dom[2] = {ed.breaks[i], ed.breaks[i + 1]};
            // The domain is asked of the piece after any reversal, so that the parameter line is
            // built over the same interval and one t addresses both curves. For a reversed edge
            // the line starts at the upper break: a piece from 0.5 to 1 on edge 2 with v = 5 gets
            // a line from (1, 5) to (0.5, 5).
            nux_dom_def_crv(piece, dom);
            NUX_CURVE *pc = nux_crv_line_t2pt(dom[0], dom[1], ed.reversed ? b : a, ed.reversed ? a : b, 2);
            sp.push_back(piece);
            ps.push_back(pc);
        }
        // Each piece has been turned, now their sequence has to follow. Breaks 0, 1, 2 give pieces
        // 0-1 and 1-2; after this step the loop holds 2-1 and then 1-0.
        if (ed.reversed) {
            std::reverse(sp.begin(), sp.end());
            std::reverse(ps.begin(), ps.end());
        }
        const int n = static_cast<int>(sp.size());
        loop->n[e] = n;
        // At least one slot is allocated even with no span. nux_db_ovl_loop passes the same max(n,
        // 1) size when it frees the arrays, so the two formulas must change together.
        loop->span[e] = static_cast<NUX_CURVE **>(nux_al_mem(static_cast<int>(sizeof(NUX_CURVE *)) * std::max(n, 1)));
        loop->pspan[e] = static_cast<NUX_CURVE **>(nux_al_mem(static_cast<int>(sizeof(NUX_CURVE *)) * std::max(n, 1)));
        for (int i = 0; i < n; ++i) {
            loop->span[e][i] = sp[static_cast<size_t>(i)];
            loop->pspan[e][i] = ps[static_cast<size_t>(i)];
        }
    }
}

// 1 same orientation, -1 opposite, 0 undecided.
int ssxovl_samedir(NUX_SURFACE *A, NUX_SURFACE *B)
{
    const int ta = nux_get_srf_type(A), tb = nux_get_srf_type(B);
    auto analytic = [](int t) { return (t >= 1 && t <= 5) || t == 21; };
    auto plane = [](int t) { return t == 1 || t == 21; };
    // Unless both surfaces have one of the listed types, their properties cannot be compared, and
    // the normals at the two middles decide: 1 for a positive dot product, otherwise 0.
    if (!analytic(ta) || !analytic(tb)) {
        double M[3], NA[3], NB[3];
        if (nux_eval_srf_norm_mid(A, M, NA) < 0 || nux_eval_srf_norm_mid(B, M, NB) < 0)
            return 0;
        return NA[0] * NB[0] + NA[1] * NB[1] + NA[2] * NB[2] > 0.0 ? 1 : 0;
    }
    int st = 0;
    if (plane(ta) && plane(tb)) {
        auto *pa = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(A, &st));
        auto *pb = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(B, &st));
        if (!pa || !pb)
            return 0;
        const double d = pa->normal[0] * pb->normal[0] + pa->normal[1] * pb->normal[1] + pa->normal[2] * pb->normal[2];
        return d > 0.0 ? 1 : -1;
    }
    if (plane(ta))
        return 0;
    auto orient = [&](NUX_SURFACE *s, int t) {
        void *p = nux_get_srf_pro(s, &st);
        if (!p)
            return 0;
        switch (t) {
        case 2:
            return static_cast<NUX_PRO_CYL *>(p)->orient;
        case 3:
            return static_cast<NUX_PRO_CNE *>(p)->orient;
        case 4:
            return static_cast<NUX_PRO_SPH *>(p)->orient;
        case 5:
            return static_cast<NUX_PRO_TOR *>(p)->orient;
        default:
            return 0;
        }
    };
    // The lambda answers 0 for missing properties and for types it does not list. A plane as B
    // beside a curved A therefore ends as undecided here, as a plane as A does above.
    const int oa = orient(A, ta), ob = orient(B, tb);
    if (!oa || !ob)
        return 0;
    return oa == ob ? 1 : -1;
}

bool ssxovl_mid(NUX_CURVE *c, double *P)
{
    double dom[2];
    if (nux_dom_def_crv(c, dom) != 0)
        return false;
    double Q[4];
    if (nux_eval_crv_0(0.5 * (dom[0] + dom[1]), c, Q) < 0)
        return false;
    std::memcpy(P, Q, 3 * sizeof(double));
    return true;
}

} // namespace

extern "C" {

int nux_xss_ovl_q_on(NUX_SURFACE *s, const double *P, double x, int *err)
{
    double du[2], dv[2], d = 0.0;
    nux_dom_def_srf(s, du, dv);
    // The search starts from the middle of the domain. *err is written only on a failure and not
    // cleared otherwise, so the caller has to set it to 0 beforehand.
    double u = 0.5 * (du[0] + du[1]), v = 0.5 * (dv[0] + dv[1]);
    int e = 0;
    const int r = nux_pnt_on_srf_eps(s, P, &u, &v, x, &d, &e);
    if (e && err)
        *err = e;
    return r != 0 ? 1 : 0;
}

NUX_SRF_EXE *nux_exe_f_bs(NUX_SRF_EXE *ring, NUX_CURVE *span, int side, int dir)
{
    // Spans are matched by pointer, not by shape: the caller must pass the span held in the loop,
    // since a copy of it finds nothing. An empty ring gives null.
    for (NUX_SRF_EXE *r = ring; r; r = r->next == ring ? nullptr : r->next)
        if ((side ? r->spanB : r->spanA) == span && r->dir == dir)
            return r;
    return nullptr;
}

void nux_db_srf_exel(NUX_SRF_EXE **ring)
{
    if (!ring || !*ring)
        return;
    NUX_SRF_EXE *r = *ring;
    r->prev->next = nullptr;
    while (r) {
        NUX_SRF_EXE *n = r->next;
        nux_dal_mem(reinterpret_cast<void **>(&r), static_cast<int>(sizeof(NUX_SRF_EXE)));
        r = n;
    }
    *ring = nullptr;
}

int nux_q_pt_cvs_bse(const double *P, double x, const NUX_OVL_LOOP *loop, double *Q, double *uv)
{
    if (!P || !loop)
        return 0;
    // Only the end of each span is compared, because in a closed loop the start of one span is the
    // end of another. The first match in edge and span order wins.
    for (int j = 0; j < 4; ++j)
        for (int b = 0; b < loop->n[j]; ++b) {
            NUX_CURVE *c = loop->span[j][b];
            // The bounding box rejects distant spans before their ends are evaluated. The box test
            // takes a squared distance, hence x * x.
            nux_mmbox *box = nux_box(c);
            if (box && !nux_box_pt_eps2(box, P, x * x, 3))
                continue;
            double F[3];
            if (!ssxovl_end(c, 1, F) || !nux_q_dist(P, F, x, 3))
                continue;
            if (Q)
                std::memcpy(Q, F, sizeof F);
            double G[3] = {0, 0, 0};
            if (uv && ssxovl_end(loop->pspan[j][b], 1, G))
                uv[0] = G[0], uv[1] = G[1];
            return 1;
        }
    return 0;
}

void nux_db_ovl_loop(NUX_OVL_LOOP *loop)
{
    if (!loop)
        return;
    for (int e = 0; e < 4; ++e) {
        for (int i = 0; i < loop->n[e]; ++i) {
            nux_db_crv(&loop->span[e][i]);
            nux_db_crv(&loop->pspan[e][i]);
        }
        if (loop->span[e])
            nux_dal_mem(reinterpret_cast<void **>(&loop->span[e]), static_cast<int>(sizeof(NUX_CURVE *)) * std::max(loop->n[e], 1));
        if (loop->pspan[e])
            nux_dal_mem(reinterpret_cast<void **>(&loop->pspan[e]), static_cast<int>(sizeof(NUX_CURVE *)) * std::max(loop->n[e], 1));
        // Reset only after both arrays are gone, as the sizes given to nux_dal_mem are computed
        // from n.
        loop->n[e] = 0;
    }
}

NUX_SRF_EXE *nux_xss_ovl_exe(NUX_SURFACE *A, NUX_SURFACE *B, NUX_OVL_LOOP *loopA, NUX_OVL_LOOP *loopB, double x,
                             int *orient, int *status)
{
    if (status)
        *status = 0;
    // Both loops are cleared ahead of the early returns, so the caller can hand them to
    // nux_db_ovl_loop whatever the outcome.
    if (loopA)
        std::memset(loopA, 0, sizeof *loopA);
    if (loopB)
        std::memset(loopB, 0, sizeof *loopB);
    if (!A || !B || !loopA || !loopB)
        return nullptr;
    ssxovl_edge EA[4], EB[4];
    ssxovl_edges(A, EA, 0);
    const int same = ssxovl_samedir(A, B);
    if (orient)
        *orient = same == 0 ? 1 : 0;
    ssxovl_edges(B, EB, same == 0 ? 1 : 0);
    // Each surface's corners cut the other's edges.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass cuts A's edges at B's corners, the second B's edges at A's. The corners
        // come from the ends of the edge curves, which added breaks do not move.
        ssxovl_edge *own = pass ? EA : EB, *other = pass ? EB : EA;
        for (int e = 0; e < 4; ++e) {
            if (!own[e].crv)
                continue;
            double P[3];
            for (int which = 0; which < 2; ++which)
                if (ssxovl_end(own[e].crv, which, P))
                    ssxovl_split_at(other, P, x);
        }
    }
    // Crossings of the edges cut both.
    const double tp = std::max(x, NUX_tol_dist);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (!EA[i].crv || !EB[j].crv)
                continue;
            NUX_XCC_HEADER *h = nux_bld_ccxh_eps(EA[i].crv, EB[j].crv, x, nullptr);
            int st = 0;
            if (h)
                nux_x_crv_crv_eps(h, &st);
            if (h && !st)
                for (NUX_CCXD_EPS *r = h->ccxd0; r; r = r->next == h->ccxd0 ? nullptr : r->next) {
                    double a0[3], a1[3], b0[3], b1[3];
                    ssxovl_end(EA[i].crv, 0, a0);
                    ssxovl_end(EA[i].crv, 1, a1);
                    ssxovl_end(EB[j].crv, 0, b0);
                    ssxovl_end(EB[j].crv, 1, b1);
                    // Hits near an edge's end are left out, since the corner passes have dealt
                    // with those. A record must also be within tp in distance, have md_A_to_B set
                    // and not be flagged parallel, so that only distinct crossings cut the edges.
                    if (std::fabs(r->dist) > tp || nux_q_dist(r->A, a0, tp, 3) || nux_q_dist(r->A, a1, tp, 3) ||
                        nux_q_dist(r->B, b0, tp, 3) || nux_q_dist(r->B, b1, tp, 3) || !r->md_A_to_B || r->parallel)
                        continue;
                    // Neighbouring records at the same place within tp describe one crossing, and
                    // the closer one wins. With distances 0.0002 and 0.0005 the second is dropped.
                    // Two equal distances both pass, and ssxovl_add_break then merges parameters
                    // that agree.
                    bool beaten = false;
                    for (NUX_CCXD_EPS *nb : {r->prev, r->next})
                        if (nb && nb != r && nux_q_dist(nb->A, r->A, tp, 3) && nux_q_dist(nb->B, r->B, tp, 3) &&
                            std::fabs(nb->dist) < std::fabs(r->dist))
                            beaten = true;
                    if (beaten)
                        continue;
                    ssxovl_add_break(EA[i], r->s);
                    ssxovl_add_break(EB[j], r->t);
                }
            nux_db_ccxh_eps(&h);
            if (st) {
                if (status)
                    *status = st;
                // The caller's loops are still all zero at this point, so the edge curves are all
                // there is to release.
                ssxovl_free_edges(EA);
                ssxovl_free_edges(EB);
                return nullptr;
            }
        }
    // Cutting waits until corners and crossings of both surfaces have been entered, because a
    // break added later would not reach the spans. The spans are curves of their own, so the edges
    // can go right after.
    ssxovl_cut(EA, loopA);
    ssxovl_cut(EB, loopB);
    ssxovl_free_edges(EA);
    ssxovl_free_edges(EB);
    // Equal spans: their ends must match before the spans are compared.
    NUX_SRF_EXE *ring = nullptr;
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < loopA->n[i]; ++a)
            for (int j = 0; j < 4; ++j)
                for (int b = 0; b < loopB->n[j]; ++b) {
                    NUX_CURVE *sa = loopA->span[i][a], *sb = loopB->span[j][b];
                    double a0[3], a1[3], b0[3], b1[3];
                    if (!ssxovl_end(sa, 0, a0) || !ssxovl_end(sa, 1, a1) || !ssxovl_end(sb, 0, b0) ||
                        !ssxovl_end(sb, 1, b1))
                        continue;
                    // Comparing the ends is a cheap filter before the spline comparison. On a span
                    // that closes on itself both fw and bw can hold, so the direction is taken
                    // from nux_bs_eq_dir_eps and not from these two.
                    const bool fw = nux_q_dist(a0, b0, x, 3) && nux_q_dist(a1, b1, x, 3);
                    const bool bw = nux_q_dist(a0, b1, x, 3) && nux_q_dist(a1, b0, x, 3);
                    if (!fw && !bw)
                        continue;
                    int st = 0;
                    const int dir = nux_bs_eq_dir_eps(sa->bs0, sb->bs0, x, &st);
                    if (st) {
                        if (status)
                            *status = st;
                        // The partial ring is released here, but the loops are already filled and
                        // stay with the caller, who must free them on this path too.
                        nux_db_srf_exel(&ring);
                        return nullptr;
                    }
                    if (!dir)
                        continue;
                    auto *r = static_cast<NUX_SRF_EXE *>(nux_al_mem(static_cast<int>(sizeof(NUX_SRF_EXE))));
                    std::memset(r, 0, sizeof *r);
                    r->edgeA = i;
                    r->spanA = sa;
                    r->pspanA = loopA->pspan[i][a];
                    r->edgeB = j;
                    r->spanB = sb;
                    r->pspanB = loopB->pspan[j][b];
                    r->dir = dir;
                    if (!ring) {
                        ring = r->next = r->prev = r;
                    } else {
                        r->prev = ring->prev;
                        r->next = ring;
                        ring->prev->next = r;
                        ring->prev = r;
                    }
                }
    return ring;
}

int nux_xss_ovl_cvs(NUX_XSS_3D_HEADER *h, double x, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->srfA || !h->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    NUX_OVL_LOOP LA, LB;
    int orient = 0, st = 0;
    NUX_SRF_EXE *ring = nux_xss_ovl_exe(A, B, &LA, &LB, x, &orient, &st);
    auto *ov = static_cast<NUX_CRVS_LIST *>(h->x_crvs_ov);
    std::vector<NUX_CURVE *> kept;
    int err = st;
    // The output list receives a copy, while kept remembers the loop's own span for the end tests
    // further down. Those pointers are good only until the loops are freed.
    auto keep = [&](NUX_CURVE *c) {
        if (NUX_CURVE *cp = nux_crv_copy(c, nullptr)) {
            nux_crvl_app_crv(ov, cp);
            kept.push_back(c);
        }
    };
    for (int i = 0; i < 4 && !err; ++i)
        for (int a = 0; a < LA.n[i] && !err; ++a) {
            NUX_CURVE *s = LA.span[i][a];
            if (nux_exe_f_bs(ring, s, 0, 1)) {
                keep(s);
                continue;
            }
            // A span matched only in the opposite direction is kept unless its partner on B also
            // has a record in the same direction. In that case the shared piece is already kept
            // through the other span of A, and keeping this one would list it twice.
            NUX_SRF_EXE *opp = nux_exe_f_bs(ring, s, 0, -1);
            if (!opp) {
                double M[3];
                // An unmatched span is judged by its middle point alone. That is enough only
                // because the spans were cut at the corners and crossings beforehand.
                if (ssxovl_mid(s, M) && nux_xss_ovl_q_on(B, M, x, &err) && !err)
                    keep(s);
            } else if (!nux_exe_f_bs(ring, opp->spanB, 1, 1)) {
                keep(s);
            }
        }
    for (int j = 0; j < 4 && !err; ++j)
        for (int b = 0; b < LB.n[j] && !err; ++b) {
            NUX_CURVE *s = LB.span[j][b];
            // Any span of B with a record was settled from A's side, so just the unmatched ones
            // are tested here.
            if (nux_exe_f_bs(ring, s, 1, 1) || nux_exe_f_bs(ring, s, 1, -1))
                continue;
            double M[3];
            if (ssxovl_mid(s, M) && nux_xss_ovl_q_on(A, M, x, &err) && !err)
                keep(s);
        }
    // Where the two boundaries meet away from the kept pieces' ends.
    for (int i = 0; i < 4 && !err; ++i)
        for (int a = 0; a < LA.n[i]; ++a) {
            double E[3], F[3], uvF[2];
            if (!ssxovl_end(LA.span[i][a], 1, E) || !nux_q_pt_cvs_bse(E, x, &LB, F, uvF))
                continue;
            // A meeting point that is also the start or end of a kept piece is already given by
            // that curve; only the others go to x_pts, for instance where the boundaries merely
            // touch at a corner.
            bool at_kept = false;
            for (NUX_CURVE *c : kept) {
                double S[3], T[3];
                at_kept = at_kept || (ssxovl_end(c, 0, S) && nux_q_dist(E, S, x, 3)) ||
                          (ssxovl_end(c, 1, T) && nux_q_dist(E, T, x, 3));
            }
            if (!at_kept)
                nux_cpl_app_pt(static_cast<NUX_CP_LIST *>(h->x_pts), E, 3);
        }
    // The ring's records point into the loops and kept does as well, so this cleanup comes after
    // their last use. It also runs when nux_xss_ovl_exe reported a status.
    nux_db_srf_exel(&ring);
    nux_db_ovl_loop(&LA);
    nux_db_ovl_loop(&LB);
    // On a status the answer is 0, though curves appended before it arose remain in x_crvs_ov.
    if (err) {
        if (status)
            *status = err;
        return 0;
    }
    return 1;
}

} // extern "C"
