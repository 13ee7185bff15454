/* One curve piece against one surface patch: edges, ends, records, side
 * marks and the clean-up of the piece's ring. */
#include "NurbsKernel/C/intersect/nux_csxpb.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxana.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_plyx.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/patches/nux_patchcrv.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

namespace {

// Takes r out of the ring, moves the head on if r was the head, or empties the ring if r was
// alone. r is closed on itself before it is freed, so the release sees a single record and not its
// old neighbours.
void csxpb_delete(NUX_CSXD_EPS **head, NUX_CSXD_EPS *r)
{
    if (r->next == r) {
        *head = nullptr;
    } else {
        r->prev->next = r->next;
        r->next->prev = r->prev;
        if (*head == r)
            *head = r->next;
    }
    r->next = r->prev = r;
    nux_db_csxd_eps(&r);
}

/* 1-norm diagonal of the piece's control points. */
double csxpb_piece_diag(NUX_SPLINE *p)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i <= p->m; ++i) {
        double P[3] = {0, 0, 0};
        nux_bs_cp_real(p, i, P, nullptr);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], P[k]);
            hi[k] = std::fmax(hi[k], P[k]);
        }
    }
    return (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
}

double csxpb_srf_diag(NUX_SURFACE *s)
{
    nux_mmbox *b = nux_box(s);
    // Without a box the size counts as endless, so the minimum in nux_ply_biply_clean falls to the
    // piece's size.
    if (!b)
        return HUGE_VAL;
    double d = 0.0;
    for (int k = 0; k < s->dim && k < 3; ++k)
        d += b->max[k] - b->min[k];
    return d;
}

} // namespace

extern "C" {

// True when the three distances run one way without changing sign. 1, 2, 3 and 3, 2, 1 pass; -1,
// 0, 1 rises too but fails, as it passes through the surface.
int nux_q_monotone3(double a, double b, double c)
{
    return (a <= b && b <= c && (a >= 0.0 || c <= 0.0)) || (a >= b && b >= c && (c >= 0.0 || a <= 0.0));
}

// True when x has no flag set that y lacks, so x can be dropped in favour of y without losing a
// property of the contact.
int nux_csxd_flags_le(const NUX_CSXD_EPS *x, const NUX_CSXD_EPS *y)
{
    return x->at_t_knot <= y->at_t_knot && x->at_u_knot <= y->at_u_knot && x->at_v_knot <= y->at_v_knot &&
           x->md_S_to_C <= y->md_S_to_C && x->md_C_to_su <= y->md_C_to_su && x->md_C_to_sv <= y->md_C_to_sv &&
           x->parallel <= y->parallel;
}

// Thins the ring in two passes: first middle records of steady runs, then near pairs that are one
// contact. It needs the ring sorted by t and the side marks already set, as both passes read or
// pass on from and to.
void nux_ply_biply_clean(NUX_SPLINE *piece, NUX_SURFACE *srf, NUX_CSXD_EPS **ring, double eps)
{
    if (!piece || !srf || !ring || !*ring || (*ring)->next == *ring || !piece->node0 || !piece->noden ||
        !srf->node0 || !srf->noden)
        return;
    const double Rt = *piece->noden->t - *piece->node0->t;
    const double Ru = *srf->noden->u - *srf->node0->u, Rv = *srf->noden->v - *srf->node0->v;
    auto close = [&](const NUX_CSXD_EPS *a, const NUX_CSXD_EPS *b, double f) {
        // Nearness is relative to the ranges of the piece and the patch. With f = 0.9 and records
        // at t = 0, 0.5 and 1 on a range of 1, the outer two are not close, so the middle one
        // stays.
        return std::fabs(b->t - a->t) < f * Rt && std::fabs(b->uv[0] - a->uv[0]) < f * Ru &&
               std::fabs(b->uv[1] - a->uv[1]) < f * Rv;
    };
    // Middle records of a run along which the distance only grows or
    // shrinks say nothing their ends do not.
    NUX_CSXD_EPS *a = *ring;
    while (*ring && a->next != *ring) {
        NUX_CSXD_EPS *b = a->next, *c = b->next;
        // c must not wrap round to the head, or the last record would be compared with the first.
        // Both gaps carry the mark 0, so after b goes its neighbours' marks still agree. a stays
        // in place, as the next record may now be removable too.
        if (c != *ring && a->to == 0 && b->to == 0 && nux_q_monotone3(a->dist, b->dist, c->dist) &&
            nux_csxd_flags_le(b, a) && nux_csxd_flags_le(b, c) && close(a, b, 0.9) && close(b, c, 0.9) &&
            close(a, c, 0.9)) {
            csxpb_delete(ring, b);
            continue;
        }
        a = a->next;
    }
    if (!*ring || (*ring)->next == *ring)
        return;
    // The model-space limit for a pair: eps plus a twentieth of the smaller of the two sizes.
    const double g = eps + 0.05 * std::fmin(csxpb_piece_diag(piece), csxpb_srf_diag(srf));
    a = *ring;
    while (*ring && a->next != *ring) {
        NUX_CSXD_EPS *b = a->next;
        const double dx = a->C[0] - b->C[0], dy = a->C[1] - b->C[1], dz = a->C[2] - b->C[2];
        if (!(b->t - a->t < 0.09 * Rt && close(a, b, 0.09) && dx * dx + dy * dy + dz * dz <= g * g)) {
            a = b;
            continue;
        }
        double M[4] = {0, 0, 0, 0}, S[3], N[3];
        const double um = 0.5 * (a->uv[0] + b->uv[0]), vm = 0.5 * (a->uv[1] + b->uv[1]);
        if (nux_eval_bs_0(0.5 * (a->t + b->t), piece, M) < 0 || nux_eval_srf_0_n(um, vm, srf, S, N) < 0) {
            a = b;
            continue;
        }
        // The two records are one contact only when the curve stays on the
        // surface between them.
        const double h = std::fabs((M[0] - S[0]) * N[0] + (M[1] - S[1]) * N[1] + (M[2] - S[2]) * N[2]);
        // A gap beyond tolerance, or one larger than at both records, shows that the curve leaves
        // the surface between them, so both stay.
        if (h > eps + NUX_tol_dist || (h > std::fabs(a->dist) && h > std::fabs(b->dist))) {
            a = b;
        } else if (std::fabs(b->dist) > std::fabs(a->dist) && nux_csxd_flags_le(b, a)) {
            // The nearer record survives and inherits the outer mark of the one removed, so the
            // chain of sides along the curve stays unbroken. At equal distances neither branch
            // applies and both records are kept.
            a->to = b->to;
            csxpb_delete(ring, b);
        } else if (std::fabs(a->dist) > std::fabs(b->dist) && nux_csxd_flags_le(a, b)) {
            b->from = a->from;
            csxpb_delete(ring, a);
            // a has just been freed, so the pass goes on from b; if a was the head, csxpb_delete
            // has moved the head to b.
            a = b;
        } else {
            a = b;
        }
    }
}

} // extern "C"

namespace {

double csxpb_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double csxpb_len(const double *a) { return std::sqrt(csxpb_dot(a, a)); }

/* Ranges of the piece (t) and the patch (u, v). */
struct CsxpbDom {
    NUX_SPLINE *bez = nullptr;
    NUX_SURFACE *pat = nullptr;
    double t0 = 0, t1 = 0, u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    // Fetches the Bezier forms and reads their ranges from the first and last nodes. The other
    // members may be used only after it returned true, which is why each function below starts
    // with this call.
    bool get(NUX_PLY_BIPLY *w)
    {
        bez = w ? nux_Bez_ply(w->piece) : nullptr;
        pat = w ? nux_Bez_biply(w->patch) : nullptr;
        if (!bez || !pat || !bez->node0 || !bez->noden || !pat->node0 || !pat->noden)
            return false;
        t0 = *bez->node0->t;
        t1 = *bez->noden->t;
        u0 = *pat->node0->u;
        u1 = *pat->noden->u;
        v0 = *pat->node0->v;
        v1 = *pat->noden->v;
        return true;
    }
};

/* Box of a patch's control net in real coordinates. */
void csxpb_net_box(const NUX_SURFACE *S, double *lo, double *hi)
{
    for (int k = 0; k < 3; ++k) {
        lo[k] = HUGE_VAL;
        hi[k] = -HUGE_VAL;
    }
    // A negative rational flag means the points are stored multiplied by their weight, so they are
    // divided before they enter the box.
    const bool rat = S->ratu || S->ratv, hom = S->ratu < 0 || S->ratv < 0;
    NUX_SNODE *row = S->node0;
    for (int j = 0; j < S->mv + S->nv && row; ++j, row = row->vnext) {
        NUX_SNODE *n = row;
        for (int i = 0; i < S->mu + S->nu && n; ++i, n = n->unext) {
            if (!n->Pw)
                continue;
            const double w = rat ? n->Pw[S->dim] : 1.0;
            for (int k = 0; k < 3 && k < S->dim; ++k) {
                const double x = hom && w != 0.0 ? n->Pw[k] / w : n->Pw[k];
                lo[k] = std::fmin(lo[k], x);
                hi[k] = std::fmax(hi[k], x);
            }
        }
    }
}

/* A Bezier edge curve as a piece of its own (real coordinates). */
NUX_PLY *csxpb_edge_piece(NUX_SPLINE *e)
{
    // The curve is brought to real coordinates first. The new piece then takes e over: the edge
    // search frees the piece alone afterwards.
    if (e->rat < 0)
        nux_bs_to_real(e);
    e->ctype = NUX_BEZIER;
    NUX_PLY *p = nux_bld_ply(e->dim);
    p->bez = e;
    return p;
}

/* Side of P against the patch from a foot started at rec's (u, v) inside
 * the patch box widened by a fifth: 3 above, -3 below, 4 undecided. */
int csxpb_end_side(NUX_SURFACE *pat, const CsxpbDom &d, const NUX_CSXD_EPS *rec, const double *P)
{
    const double d1 = std::fabs(P[0] - rec->C[0]) + std::fabs(P[1] - rec->C[1]) + std::fabs(P[2] - rec->C[2]);
    // For a patch of u 0..1 the search may run from -0.2 to 1.2, so a point just off the patch
    // still finds a foot on the extended surface instead of sticking to the border.
    const double gu = 0.2 * (d.u1 - d.u0), gv = 0.2 * (d.v1 - d.v0);
    const double lo[2] = {d.u0 - gu, d.v0 - gv}, hi[2] = {d.u1 + gu, d.v1 + gv};
    double u = rec->uv[0], v = rec->uv[1], Q[3];
    nux_cls_pt_srf_pbox(pat, P, &u, &v, lo, hi, Q, 0.2 * d1);
    double S[3], N[3];
    if (nux_eval_srf_0_n(u, v, pat, S, N) < 0)
        return NUX_CSX_UNDECIDED;
    const double w[3] = {P[0] - S[0], P[1] - S[1], P[2] - S[2]};
    const double s = csxpb_dot(w, N);
    // The sign of the offset along the normal gives the side. An offset of exactly zero tells
    // nothing and counts as undecided.
    return s == 0.0 ? NUX_CSX_UNDECIDED : (s < 0.0 ? -NUX_CSX_ABOVE_ONE : NUX_CSX_ABOVE_ONE);
}

} // namespace

extern "C" {

// Gives the first record after first whose t differs by NUX_tol_knot or more, or head when the
// group reaches the end of the ring. Each t is compared with that of first, not with its
// predecessor, so a group cannot creep along a chain of close records.
NUX_CSXD_EPS *nux_csxd_group_end(NUX_CSXD_EPS *first, NUX_CSXD_EPS *head)
{
    if (!first)
        return nullptr;
    NUX_CSXD_EPS *r = first->next;
    while (r != head && std::fabs(r->t - first->t) < NUX_tol_knot)
        r = r->next;
    return r;
}

// Marks from first up to but not including end. The test follows the step, so first == end means
// the whole ring and not an empty run; that is the case when all records form one group.
void nux_csxd_set_run_side(NUX_CSXD_EPS *first, NUX_CSXD_EPS *end, int to_side, int value)
{
    NUX_CSXD_EPS *r = first;
    do {
        if (to_side)
            r->to = value;
        else
            r->from = value;
        r = r->next;
    } while (r && r != end && r != first);
}

// Evaluates the curve and the patch at the given parameters and derives the distance and the
// contact flags from the result. The record comes back closed on itself and outside the work ring;
// nux_csxd_ins_pb links it or asks for it to be freed.
NUX_CSXD_EPS *nux_bld_csxd_pb(NUX_PLY_BIPLY *work, double t, double u, double v)
{
    CsxpbDom d;
    if (!d.get(work))
        return nullptr;
    const double k = NUX_tol_knot, m = NUX_tol_mach10, e = NUX_tol_machsqrt;
    int at_t = 0, at_u = 0, at_v = 0;
    // Moves a parameter near a range end onto it exactly. nux_x_ply_biply_sides relies on this
    // when it compares t with the range ends by ==.
    auto snap = [k](double &x, double a, double b, int &flag) {
        if (std::fabs(x - a) < k) {
            x = a;
            flag = 1;
        } else if (std::fabs(x - b) < k) {
            x = b;
            flag = 1;
        }
    };
    snap(t, d.t0, d.t1, at_t);
    snap(u, d.u0, d.u1, at_u);
    snap(v, d.v0, d.v1, at_v);
    double C[4] = {0, 0, 0, 0}, T[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0}, Su[4] = {0, 0, 0, 0},
           Sv[4] = {0, 0, 0, 0};
    // Evaluated after the snap, so the points belong to the stored parameters. A failure here
    // returns before anything is allocated.
    if (nux_eval_bs_1(t, d.bez, C, T) < 0 || nux_eval2_1(u, v, d.pat, S, Su, Sv) < 0)
        return nullptr;
    auto *r = static_cast<NUX_CSXD_EPS *>(nux_al_mem(static_cast<int>(sizeof(NUX_CSXD_EPS))));
    std::memset(r, 0, sizeof *r);
    r->next = r->prev = r;
    r->t = t;
    r->uv[0] = u;
    r->uv[1] = v;
    nux_srf_sing_uv(d.pat, r->uv);
    r->at_t_knot = at_t;
    r->at_u_knot = at_u;
    r->at_v_knot = at_v;
    std::memcpy(r->C, C, sizeof r->C);
    std::memcpy(r->S, S, sizeof r->S);
    const double D[3] = {C[0] - S[0], C[1] - S[1], C[2] - S[2]};
    r->dist = csxpb_len(D);
    double N[3];
    nux_V_AxB(Su, Sv, N);
    double nN = csxpb_len(N);
    // The partial derivatives give no normal here, as at a pole. If the surface evaluator supplies
    // one it is taken as unit length; if not, nN stays small and the parallel flag stays 0.
    if (nN < m) {
        double S0[3], Nu[3];
        if (nux_eval_srf_0_n(u, v, d.pat, S0, Nu) >= 0) {
            std::memcpy(N, Nu, sizeof N);
            nN = 1.0;
            // A collapsed direction borrows its vector from the normal and
            // the other one, so the foot flags below stay meaningful.
            const double lu = csxpb_len(Su), lv = csxpb_len(Sv);
            if (lu < m && lv > m)
                nux_V_AxB(Sv, N, Su);
            else if (lv < m && lu > m)
                nux_V_AxB(N, Su, Sv);
        }
    }
    const double lT = csxpb_len(T), tn = std::fabs(csxpb_dot(T, N));
    // The tangent lies across the normal, either absolutely or relative to both lengths. A
    // vanishing tangent gives tn = 0 and so counts as parallel.
    r->parallel = nN > m && (tn < e || tn < e * lT * nN);
    const double dT = std::fabs(csxpb_dot(D, T));
    // Set when the connecting vector D is square to the curve's tangent, so the surface point's
    // foot is on the curve here. A true hit has D = 0 and passes as well. The next two flags ask
    // the same of the patch's u and v directions.
    r->md_S_to_C = lT > m && (dT < e || dT < e * lT);
    const double lu = csxpb_len(Su), lv = csxpb_len(Sv);
    const double du = std::fabs(csxpb_dot(D, Su)), dv = std::fabs(csxpb_dot(D, Sv));
    r->md_C_to_su = lu > m && (du < e || du < e * lu);
    r->md_C_to_sv = lv > m && (dv < e || dv < e * lv);
    // The sides need the complete ring and are filled in later.
    r->from = r->to = NUX_CSX_UNSET;
    return r;
}

// Keeps the work ring sorted by t and free of doubles. The result 1 means n now belongs to the
// ring; 0 means it was merged or could not be used, and the caller still owns it and has to free
// it.
int nux_csxd_ins_pb(NUX_CSXD_EPS *n, NUX_PLY_BIPLY *work)
{
    if (!n || !work)
        return 0;
    NUX_CSXD_EPS *h = work->head;
    if (!h) {
        n->next = n->prev = n;
        work->head = n;
        return 1;
    }
    const double k = NUX_tol_knot;
    NUX_CSXD_EPS *s = h;
    do {
        // All three parameters must agree, so two contacts at one t on different parts of the
        // patch stay apart. The older record gains the newer one's flags and set sides, but keeps
        // its own points and distance.
        if (std::fabs(s->t - n->t) < k && std::fabs(s->uv[0] - n->uv[0]) < k && std::fabs(s->uv[1] - n->uv[1]) < k) {
            s->at_t_knot |= n->at_t_knot;
            s->at_u_knot |= n->at_u_knot;
            s->at_v_knot |= n->at_v_knot;
            s->md_S_to_C |= n->md_S_to_C;
            s->md_C_to_su |= n->md_C_to_su;
            s->md_C_to_sv |= n->md_C_to_sv;
            s->parallel |= n->parallel;
            if (n->from != NUX_CSX_UNSET)
                s->from = n->from;
            if (n->to != NUX_CSX_UNSET)
                s->to = n->to;
            return 0;
        }
        s = s->next;
    } while (s != h);
    NUX_CSXD_EPS *at = nullptr; // insert before at; null: at the end
    // A t at or past the last one goes to the end. Otherwise the loop stops at the last record at
    // the latest. With t = 0.1, 0.4, 0.9 in the ring, 0.5 goes before 0.9, 0.05 before the head
    // and 0.95 after 0.9.
    if (!(n->t >= h->prev->t)) {
        at = h;
        while (at->t < n->t)
            at = at->next;
    }
    // In a ring, the place after the last record is the place before the head. The two cases
    // differ only in whether the head moves, which is decided by at below.
    NUX_CSXD_EPS *before = at ? at : h;
    n->next = before;
    n->prev = before->prev;
    before->prev->next = n;
    before->prev = n;
    if (at == h)
        work->head = n;
    return 1;
}

// Cuts border k out of the patch as a curve and meets it with the piece. Null with status 0 means
// no contact or an edge skipped by the tests; null with status 1 means failure. The caller frees a
// returned list.
NUX_CCXD_EPS *nux_x_ply_biply_edge(NUX_PLY_BIPLY *work, int k, int *status)
{
    if (status)
        *status = 0;
    CsxpbDom d;
    if (!d.get(work) || k < 0 || k > 3) {
        if (status)
            *status = 1;
        return nullptr;
    }
    // Edge 0 is v low, 1 is u high, 2 is v high and 3 is u low. nux_x_ply_biply_edge_recs depends
    // on this numbering.
    NUX_SPLINE *e = k == 0 ? nux_bs_Bez_vkn(0, d.pat, nullptr)
                    : k == 1 ? nux_bs_Bez_ukn(1, d.pat, nullptr)
                    : k == 2 ? nux_bs_Bez_vkn(1, d.pat, nullptr)
                             : nux_bs_Bez_ukn(0, d.pat, nullptr);
    if (!e) {
        if (status)
            *status = 1;
        return nullptr;
    }
    const double eps = work->eps;
    double elo[3], ehi[3], plo[3], phi[3], slo[3], shi[3];
    // Store records may carry stale boxes: take the control points'.
    nux_bs_cp_box(e, elo, ehi);
    nux_bs_cp_box(d.bez, plo, phi);
    csxpb_net_box(d.pat, slo, shi);
    nux_mmbox eb{elo, ehi}, pb{plo, phi};
    double ed2 = 0.0, sd2 = 0.0;
    for (int c = 0; c < 3; ++c) {
        ed2 += (ehi[c] - elo[c]) * (ehi[c] - elo[c]);
        sd2 += (shi[c] - slo[c]) * (shi[c] - slo[c]);
    }
    // An edge collapsed against its own patch (a pole) is met by the
    // interior search; a small patch of a small model keeps its edges.
    const bool degenerate = ed2 < NUX_tol_dist * NUX_tol_dist || ed2 < 1e-6 * sd2;
    bool skip = degenerate || nux_box_Xld2(&eb, &pb, 3) > eps * eps;
    // Only a plain straight piece has a line to test against, so these two cheap rejections apply
    // to it alone.
    if (!skip && d.bez->m == 1 && d.bez->rat == 0 && !nux_q_bs_prc(d.bez)) {
        double P0[3], P1[3];
        nux_bs_cp_real(d.bez, 0, P0, nullptr);
        nux_bs_cp_real(d.bez, 1, P1, nullptr);
        skip = !nux_q_box_line(&eb, P0, P1, 3, eps) || !nux_q_line_bs_hull(work->piece, e, eps);
    }
    if (skip) {
        // No piece has been made yet, so the curve itself is handed back.
        nux_Bez_ret(&e);
        return nullptr;
    }
    NUX_PLY *ep = csxpb_edge_piece(e);
    // The order matters: with the piece first, s in the resulting records is the curve's parameter
    // and t the edge's.
    NUX_PLY_PAIR pair{eps, work->piece, ep, nullptr};
    int st = 0;
    nux_x_ply_ply_eps(&pair, &st);
    nux_db_ply(&ep);
    if (st) {
        // A failed search may leave part of a list, which is dropped so that null goes with the
        // failure.
        nux_db_ccxdl_eps(&pair.head);
        if (status)
            *status = 1;
        return nullptr;
    }
    return pair.head;
}

void nux_x_ply_biply_edge_recs(NUX_PLY_BIPLY *work, NUX_CCXD_EPS *const *lists)
{
    CsxpbDom d;
    if (!lists || !d.get(work))
        return;
    for (int k = 0; k < 4; ++k) {
        NUX_CCXD_EPS *h = lists[k];
        if (!h)
            continue;
        NUX_CCXD_EPS *c = h;
        do {
            // The edge fixes one patch parameter and the record's t gives the other. A hit with t
            // = 0.3 on edge 1 becomes (u1, 0.3). At a patch corner two edges report the same
            // contact, and the insertion merges them into one record.
            const double u = k == 0 || k == 2 ? c->t : (k == 1 ? d.u1 : d.u0);
            const double v = k == 1 || k == 3 ? c->t : (k == 0 ? d.v0 : d.v1);
            NUX_CSXD_EPS *r = nux_bld_csxd_pb(work, c->s, u, v);
            if (r && !nux_csxd_ins_pb(r, work))
                nux_db_csxd_eps(&r);
            c = c->next;
        } while (c && c != h);
    }
}

// Adds the piece's end points that were found on the patch, at t0 and t1. A null entry, or one
// with none of the three flags set, adds nothing.
void nux_x_ply_biply_end_rec(NUX_PLY_BIPLY *work, const NUX_PT_ON_SRF_DATA *start, const NUX_PT_ON_SRF_DATA *end)
{
    CsxpbDom d;
    if (!d.get(work))
        return;
    const NUX_PT_ON_SRF_DATA *res[2] = {start, end};
    for (int i = 0; i < 2; ++i) {
        if (!res[i] || !(res[i]->srf_flag || res[i]->u_edge || res[i]->v_edge))
            continue;
        NUX_CSXD_EPS *r = nux_bld_csxd_pb(work, i ? d.t1 : d.t0, res[i]->uv[0], res[i]->uv[1]);
        if (r && !nux_csxd_ins_pb(r, work))
            nux_db_csxd_eps(&r);
    }
}

// Sets from and to for the whole ring, group by group, since records at one t share their sides.
// It must run after the last insertion: a record added later would split a gap that is already
// marked.
void nux_x_ply_biply_sides(NUX_PLY_BIPLY *work)
{
    CsxpbDom d;
    if (!work || !work->head || !d.get(work))
        return;
    NUX_CSXD_EPS *head = work->head;
    NUX_SURFACE *pow = nux_pow_biply(work->patch);
    // The first group's from.
    {
        NUX_CSXD_EPS *f = head;
        NUX_CSXD_EPS *g = nux_csxd_group_end(f, head);
        int side = NUX_CSX_UNDECIDED;
        // The piece begins at this contact, so there is no stretch before it to judge.
        if (f->at_t_knot && f->t == d.t0) {
            // A contact on the patch border where the curve runs parallel to the surface is left
            // undecided.
            side = NUX_CSX_ON_END_KNOT;
        } else if (!((f->at_u_knot || f->at_v_knot) && f->parallel)) {
            double P[4] = {0, 0, 0, 0};
            // Steps back a twentieth of the way to the piece's start. With t0 = 0 and a contact at
            // 0.4, the side is read at 0.38, close enough to belong to this contact.
            if (nux_eval_bs_0(f->t - 0.05 * (f->t - d.t0), d.bez, P) >= 0)
                side = csxpb_end_side(d.pat, d, f, P);
        }
        nux_csxd_set_run_side(f, g, 0, side);
    }
    // Between groups.
    NUX_CSXD_EPS *g1 = head;
    for (;;) {
        NUX_CSXD_EPS *g2 = nux_csxd_group_end(g1, head);
        if (g2 == head)
            break;
        double P[4] = {0, 0, 0, 0};
        int a = 0;
        // One sample halfway between the groups speaks for the whole gap. The foot search starts
        // from the mean of the two groups' patch parameters.
        if (nux_eval_bs_0(0.5 * (g1->t + g2->t), d.bez, P) >= 0) {
            double st[2] = {0.5 * (g1->uv[0] + g2->uv[0]), 0.5 * (g1->uv[1] + g2->uv[1])}, D2 = 0.0;
            if (pow)
                nux_dm_pows_pt_it(pow, P, 0.1 * work->eps, 10, st, &D2);
            double S[3], N[3], s = 0.0;
            if (nux_eval_srf_0_n(st[0], st[1], d.pat, S, N) >= 0) {
                const double w[3] = {P[0] - S[0], P[1] - S[1], P[2] - S[2]};
                s = csxpb_dot(w, N);
            }
            // D2 is a squared distance, hence the square of eps. Within tolerance the gap gets 0,
            // which nux_ply_biply_clean reads as contact all along; otherwise the sign along the
            // normal gives -1 or 1.
            a = work->eps * work->eps >= D2 ? 0 : (s < 0.0 ? -1 : 1);
        }
        nux_csxd_set_run_side(g1, g2, 1, a);
        // The same value closes one group and opens the next, so neighbours agree about the gap
        // between them.
        nux_csxd_set_run_side(g2, nux_csxd_group_end(g2, head), 0, a);
        g1 = g2;
    }
    // The last group's to (g1 is its first record).
    {
        NUX_CSXD_EPS *f = g1;
        int side = NUX_CSX_UNDECIDED;
        if (f->at_t_knot && f->t == d.t1) {
            side = NUX_CSX_ON_END_KNOT;
        } else if (!((f->at_u_knot || f->at_v_knot) && f->parallel)) {
            double P[4] = {0, 0, 0, 0};
            // The mirror of the first group: with t1 = 1 and a contact at 0.4, the sample lies at
            // 0.43.
            if (nux_eval_bs_0(f->t + 0.05 * (d.t1 - f->t), d.bez, P) >= 0)
                side = csxpb_end_side(d.pat, d, f, P);
        }
        nux_csxd_set_run_side(f, head, 1, side);
    }
}

// Collects edge and end contacts, adds the interior ones, then sets the sides and cleans, in that
// order. When the interior search fails, the records found so far stay in the ring without their
// sides set. The edge lists remain the caller's.
void nux_x_ply_biply_eps_ge(NUX_PLY_BIPLY *work, const NUX_PT_ON_SRF_DATA *start, const NUX_PT_ON_SRF_DATA *end,
                            NUX_CCXD_EPS *e0, NUX_CCXD_EPS *e1, NUX_CCXD_EPS *e2, NUX_CCXD_EPS *e3, int analytic,
                            int *status)
{
    if (status)
        *status = 0;
    CsxpbDom d;
    if (!d.get(work)) {
        if (status)
            *status = 1;
        return;
    }
    NUX_CCXD_EPS *const lists[4] = {e0, e1, e2, e3};
    nux_x_ply_biply_edge_recs(work, lists);
    nux_x_ply_biply_end_rec(work, start, end);
    int st = 0;
    if (analytic) {
        const int type = nux_get_srf_type(d.pat);
        // For a type outside this list the analytic road adds no interior records and the work
        // goes on with the edge and end contacts.
        if ((type >= 1 && type <= 5) || type == 21) {
            // The analytic routines fill a working header of their own; the
            // piece stands in for the curve.
            NUX_XCS_HEADER h{};
            h.id = NUX_XCS_HEADER_ID;
            h.eps = work->eps;
            h.crv = d.bez;
            h.srf = d.pat;
            // The root lists are sized by the degree of the piece.
            NuxXbezRoots L1(d.bez->m), L2(d.bez->m);
            int n1 = 0, n2 = 0;
            switch (type) {
            case 2:
                nux_x_Bez_cyl_eps(d.bez, &h, L1.v, &n1, L2.v, &n2, &st);
                break;
            case 3:
                nux_x_Bez_cne_eps(d.bez, &h, L1.v, &n1, L2.v, &n2, &st);
                break;
            case 4:
                nux_x_Bez_sph_eps(d.bez, &h, L1.v, &n1, L2.v, &n2, &st);
                break;
            case 5:
                nux_x_Bez_tor_eps(d.bez, &h, L1.v, &n1, L2.v, &n2, &st);
                break;
            default:
                nux_x_Bez_pln_eps(d.bez, &h, L1.v, &n1, L2.v, &n2, &st);
                break;
            }
            // Moves the records from the local header into the work ring one at a time. Each is
            // unlinked and the head moved on before the insertion, which rewrites its links or
            // leaves it to be freed.
            while (h.csxd0) {
                NUX_CSXD_EPS *r = h.csxd0;
                if (r->next == r) {
                    h.csxd0 = nullptr;
                } else {
                    h.csxd0 = r->next;
                    r->prev->next = r->next;
                    r->next->prev = r->prev;
                }
                r->next = r->prev = r;
                if (!nux_csxd_ins_pb(r, work))
                    nux_db_csxd_eps(&r);
            }
        }
    } else {
        nux_x_ply_biply_gen(work, &st);
    }
    if (st) {
        // The code 5836 is passed on unchanged; other failures of the interior search become 3.
        if (status)
            *status = st == 5836 ? 5836 : 3;
        return;
    }
    nux_x_ply_biply_sides(work);
    nux_ply_biply_clean(d.bez, d.pat, &work->head, work->eps);
}

// Prepares what nux_x_ply_biply_eps_ge needs, the four edge lists and the two end tests, and calls
// it with the general interior search. Status 1 stands for missing pieces, a failed tree or a
// failed end test, 2 for a failed edge; other values come from that call.
void nux_x_ply_biply_eps(NUX_PLY_BIPLY *work, int *status)
{
    if (status)
        *status = 0;
    CsxpbDom d;
    if (!d.get(work)) {
        if (status)
            *status = 1;
        return;
    }
    NUX_CCXD_EPS *lists[4] = {nullptr, nullptr, nullptr, nullptr};
    int st = 0;
    // Stops at the first failing edge; lists not reached stay null.
    for (int k = 0; k < 4 && !st; ++k)
        lists[k] = nux_x_ply_biply_edge(work, k, &st);
    if (!st) {
        int e = 0;
        NUX_SUB_PAT *root = nux_tree_biply(work->patch, &e);
        if (e || !root) {
            st = 1;
        } else {
            // End points: the root slab first, then the exact patch test.
            NUX_PT_ON_SRF_DATA res[2];
            const NUX_PT_ON_SRF_DATA *ends[2] = {nullptr, nullptr};
            for (int i = 0; i < 2 && !st; ++i) {
                double P[4] = {0, 0, 0, 0};
                // The first and last control points are the piece's end points, so no evaluation
                // is needed.
                nux_bs_cp_real(d.bez, i ? d.bez->m : 0, P, nullptr);
                int pe = 0;
                // The slab of the whole patch turns distant points away before the costlier test.
                // ends[i] stays null unless both accept the point.
                if (nux_q_pt_on_cake(root->cake, P, work->eps, nullptr) &&
                    nux_pt_on_sply(P, work->patch, work->eps, &res[i], &pe))
                    ends[i] = &res[i];
                if (pe)
                    st = 1;
            }
            // The tree served only the end tests and is freed before the main search, whether or
            // not they failed.
            nux_db_sp2_tr(&root);
            if (!st) {
                nux_x_ply_biply_eps_ge(work, ends[0], ends[1], lists[0], lists[1], lists[2], lists[3], 0, &st);
                if (status)
                    *status = st;
                st = 0;
            }
        }
    } else {
        st = 2;
    }
    // Reached on success and on failure alike, so the edge lists are released here and nowhere
    // else.
    for (NUX_CCXD_EPS *&l : lists)
        nux_db_ccxdl_eps(&l);
    if (st && status)
        *status = st;
}

} // extern "C"
