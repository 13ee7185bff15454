/* Intersection of two polynomial pieces within a tolerance. */
#include "NurbsKernel/C/intersect/nux_plyx.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/intersect/nux_plysp.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/intersect/nux_xprim.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

namespace {

/* Smallest part of a piece that a nearly tangent pair is split to. */
constexpr double PLYX_MIN_PART = 1.0 / 256.0;

/* Node pairs visited on this thread; the abort hook is asked every 5000. */
thread_local unsigned plyx_calls = 0;

double plyx_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double plyx_d2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

/* Highest degree the direct evaluation below takes. */
constexpr int PLYX_DIRECT_M = 15;

/* A power form made ready for many evaluations: a polynomial one's
 * coefficients side by side, evaluated by the same nested multiplication,
 * in the same order, as the general evaluator, without its set-up (the
 * Newton runs evaluate millions of times). Others go to the general
 * evaluator. */
struct PlyxPow {
    NUX_SPLINE *bs = nullptr;
    bool direct = false, unit = false;
    int m = 0, d = 0;
    double t0 = 0.0, B = 1.0;
    double c[(PLYX_DIRECT_M + 1) * 3];
};

void plyx_pow_init(PlyxPow &p, NUX_SPLINE *bs)
{
    p.bs = bs;
    p.direct = false;
    if (!bs || bs->rat || bs->sub_str || bs->m < 0 || bs->m > PLYX_DIRECT_M || bs->dim < 1 || bs->dim > 3)
        return;
    const NUX_CNODE *n0 = bs->node0;
    if (!n0 || !n0->next || !n0->t || !n0->next->t)
        return;
    p.m = bs->m;
    p.d = bs->dim;
    p.unit = bs->ctype == NUX_POWER01 || bs->ctype == NUX_POWER_STD;
    p.t0 = *n0->t;
    p.B = p.unit ? 1.0 : 1.0 / (*n0->next->t - *n0->t);
    const NUX_CNODE *nd = n0;
    for (int k = 0; k <= p.m; ++k, nd = nd->next) {
        if (!nd || !nd->Pw)
            return;
        for (int q = 0; q < p.d; ++q)
            p.c[k * p.d + q] = nd->Pw[q];
    }
    p.direct = true;
}

/* The nested multiplication of a polynomial power form of degree m in d
 * coordinates; the common degrees and dimensions get their own copies
 * with fixed bounds. */
template <int MF, int DF> void plyx_horner(const PlyxPow &p, double t, int K, double (*out)[3])
{
    const int m = MF >= 0 ? MF : p.m, d = DF > 0 ? DF : p.d;
    const double s = p.unit ? t : (t - p.t0) * p.B;
    double h[(PLYX_DIRECT_M + 1) * 3];
    for (int q = 0; q < d; ++q)
        h[m * d + q] = p.c[m * d + q];
    for (int k = m - 1; k >= 0; --k)
        for (int q = 0; q < d; ++q)
            h[k * d + q] = p.c[k * d + q] + s * h[(k + 1) * d + q];
    const int c = K < m ? K : m;
    for (int pass = 1; pass <= c; ++pass)
        for (int k = m - 1; k >= pass; --k)
            for (int q = 0; q < d; ++q)
                h[k * d + q] += s * h[(k + 1) * d + q];
    for (int q = 0; q < d; ++q)
        out[0][q] = h[q];
    double fact = 1.0, Bk = 1.0;
    for (int k = 1; k <= K; ++k) {
        fact *= k;
        Bk *= p.B;
        if (k > m)
            continue;
        const double f = fact * Bk;
        for (int q = 0; q < d; ++q)
            out[k][q] = f * h[k * d + q];
    }
}

/* Point and derivatives 1..k (k at most 3) of a power form, z 0 in 2D. A
 * derivative's value does not depend on how many are asked for. */
bool plyx_eval(const PlyxPow &p, double t, int K, double (*out)[3])
{
    for (int i = 0; i <= K; ++i)
        out[i][0] = out[i][1] = out[i][2] = 0.0;
    if (!p.direct) {
        NUX_CPOINT c[4];
        for (int i = 0; i <= K; ++i) {
            c[i].P = out[i];
            c[i].next = i < K ? &c[i + 1] : nullptr;
            c[i].prev = i > 0 ? &c[i - 1] : nullptr;
        }
        return p.bs && nux_eval_pow(t, K, p.bs, c) >= 0;
    }
    if (p.m == 3 && p.d == 2)
        plyx_horner<3, 2>(p, t, K, out);
    else if (p.m == 3 && p.d == 3)
        plyx_horner<3, 3>(p, t, K, out);
    else if (p.m == 2 && p.d == 2)
        plyx_horner<2, 2>(p, t, K, out);
    else
        plyx_horner<-1, 0>(p, t, K, out);
    return true;
}

bool plyx_eval(NUX_SPLINE *pow, double t, int k, double (*out)[3])
{
    PlyxPow p;
    plyx_pow_init(p, pow);
    return plyx_eval(p, t, k, out);
}

void plyx_domain(NUX_SPLINE *bez, double *t0, double *t1)
{
    *t0 = *bez->node0->t;
    *t1 = *bez->noden->t;
}

/* Inserts a new data point for (tA, tB) with tolerances (dA, dB); false
 * when it could not be made. */
bool plyx_add(NUX_PLY_PAIR *pair, double tA, double tB, double dA, double dB)
{
    int err = 0;
    NUX_CCXD_EPS *d = nux_st_to_ply_plyd(tA, tB, pair, &err);
    if (!d)
        return false;
    if (!nux_ccxd_ins_ply(d, pair, dA, dB))
        nux_db_ccxd_eps(&d);
    return true;
}

/* Parameter window of a tree node, kept inside the piece's domain. */
void plyx_window(const NUX_SS_TR *n, double lo, double hi, double *w0, double *w1)
{
    const double L = n->cap->length;
    const double h = (n->t1 - n->t0) / L * NUX_tol_dist + NUX_tol_knot;
    *w0 = std::fmax(n->t0 - h, lo);
    *w1 = std::fmin(n->t1 + h, hi);
}

struct PlyxSearch {
    NUX_PLY_PAIR *pair;
    NUX_SPLINE *A, *B, *powA, *powB;
    double a0, a1, b0, b1;
    int dim;
    int status;
    /* A coincident stretch already reported (s0, s1, t0, t1), not searched
     * again; s1 < s0 when there is none. */
    double skip[4];
};

/* Transversal pair touching within the point tolerance: one run. */
/* Forward: the closest points of two capsule axes. */
void plyx_axis_closest(const NUX_CAP *a, const NUX_CAP *b, double *ua, double *ub);

/* Transversal pair: Newton from where the capsule axes cross, then from
 * the middles. *conv: a run converged inside the windows; a crossing near
 * a node's end can lead both runs out, and the caller then splits. */
bool plyx_cross_it(PlyxSearch &s, NUX_SS_TR *na, NUX_SS_TR *nb, bool *conv)
{
    *conv = false;
    if (na->cap->length < NUX_tol_mach || nb->cap->length < NUX_tol_mach)
        return false;
    double wa0, wa1, wb0, wb1;
    plyx_window(na, s.a0, s.a1, &wa0, &wa1);
    plyx_window(nb, s.b0, s.b1, &wb0, &wb1);
    double ua = 0.5, ub = 0.5;
    plyx_axis_closest(na->cap, nb->cap, &ua, &ub);
    const double starts[2][2] = {{na->t0 + ua * (na->t1 - na->t0), nb->t0 + ub * (nb->t1 - nb->t0)},
                                 {0.5 * (wa0 + wa1), 0.5 * (wb0 + wb1)}};
    for (const auto &st : starts) {
        double tA, tB, accA, accB;
        int near = 0, err = 0;
        if (nux_x_ply_ply_newton(s.powA, s.powB, 10, wa0, wa1, wb0, wb1, st[0], st[1], &tA, &tB, s.pair->eps,
                                 &near, &accA, &accB, &err)) {
            *conv = true;
            return plyx_add(s.pair, tA, tB, accA, accB);
        }
    }
    return true;
}

/* Fractions along both capsule axes of their closest points. */
void plyx_axis_closest(const NUX_CAP *a, const NUX_CAP *b, double *ua, double *ub)
{
    double w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = a->origin[i] - b->origin[i];
    const double la = a->length, lb = b->length;
    const double c = plyx_dot(a->axis, b->axis), d = plyx_dot(a->axis, w), e = plyx_dot(b->axis, w);
    const double den = 1.0 - c * c;
    double sa = den > 1e-12 ? (c * e - d) / den : 0.0;
    sa = std::fmin(std::fmax(sa, 0.0), la);
    double sb = std::fmin(std::fmax(e + c * sa, 0.0), lb);
    sa = std::fmin(std::fmax(c * sb - d, 0.0), la);
    *ua = la > 0.0 ? sa / la : 0.5;
    *ub = lb > 0.0 ? sb / lb : 0.5;
}

/* Nearly tangent pair: a run from the middles and two from corners.
 * *stalled: a run ended inside its windows without converging. */
bool plyx_tan_it(PlyxSearch &s, NUX_SS_TR *na, NUX_SS_TR *nb, bool *stalled)
{
    *stalled = false;
    double wa0, wa1, wb0, wb1;
    plyx_window(na, s.a0, s.a1, &wa0, &wa1);
    plyx_window(nb, s.b0, s.b1, &wb0, &wb1);
    auto inside = [&](double tA, double tB) {
        return tA != wa0 && tA != wa1 && tB != wb0 && tB != wb1 && tA > s.a0 && tA < s.a1 && tB > s.b0 &&
               tB < s.b1;
    };
    bool ok = true;
    bool have1 = false;
    double fA = 0.0, fB = 0.0, fAccA = 0.0, fAccB = 0.0;
    const double same = plyx_dot(na->cap->axis, nb->cap->axis);
    double ua = 0.5, ub = 0.5;
    plyx_axis_closest(na->cap, nb->cap, &ua, &ub);
    const double starts[4][2] = {{0.5 * (wa0 + wa1), 0.5 * (wb0 + wb1)},
                                 {wa1, same > 0.0 ? wb1 : wb0},
                                 {wa0, same > 0.0 ? wb0 : wb1},
                                 {na->t0 + ua * (na->t1 - na->t0), nb->t0 + ub * (nb->t1 - nb->t0)}};
    /* The last run starts where the capsule axes come closest: near
     * misses of nearly parallel spans sit there rather than at the
     * middles or corners. */
    for (int run = 0; run < 4; ++run) {
        double tA, tB, accA, accB;
        int near = 0, err = 0;
        const int conv = nux_x_ply_ply_newton(s.powA, s.powB, 10, wa0, wa1, wb0, wb1, starts[run][0],
                                              starts[run][1], &tA, &tB, s.pair->eps, &near, &accA, &accB, &err);
        if (err)
            s.status = 2;
        /* A run that stalls inside its windows leaves the pair open. */
        if (!conv && tA != wa0 && tA != wa1 && tB != wb0 && tB != wb1)
            *stalled = true;
        if (!conv || !inside(tA, tB))
            continue;
        if (run > 0 && have1 && (std::fabs(tA - fA) < fAccA || std::fabs(tB - fB) < fAccB))
            continue;
        if (run == 0) {
            have1 = true;
            fA = tA;
            fB = tB;
            fAccA = accA;
            fAccB = accB;
        }
        if (!plyx_add(s.pair, tA, tB, accA, accB))
            ok = false;
    }
    return ok;
}

/* Returns false when the search is aborted. */
bool plyx_tr_tr(PlyxSearch &s, NUX_SS_TR *na, NUX_SS_TR *nb)
{
    if (++plyx_calls % 5000u == 0u && nux_check_abort()) {
        s.status = 4;
        return false;
    }
    if (na->t0 >= s.skip[0] - NUX_tol_knot && na->t1 <= s.skip[1] + NUX_tol_knot &&
        nb->t0 >= s.skip[2] - NUX_tol_knot && nb->t1 <= s.skip[3] + NUX_tol_knot)
        return true;
    switch (nux_ply_caps_class(na->cap, nb->cap, s.pair->eps, s.dim)) {
    case 0:
        return true;
    case 2: {
        bool conv = false;
        if (!plyx_cross_it(s, na, nb, &conv))
            s.status = 1;
        if (conv || (na->t1 - na->t0) < PLYX_MIN_PART * (s.a1 - s.a0) ||
            (nb->t1 - nb->t0) < PLYX_MIN_PART * (s.b1 - s.b0))
            return true;
        break;
    }
    case 3: {
        bool stalled = false;
        if (!plyx_tan_it(s, na, nb, &stalled))
            s.status = 2;
        /* Nearly parallel spans within eps: where a run stalled, or where
         * the spans bend enough to approach each other twice, the halves
         * get closer starts, down to a small part of the pieces. */
        const double bend = std::sqrt(na->cap->spread) * na->cap->length +
                            std::sqrt(nb->cap->spread) * nb->cap->length;
        if ((!stalled && bend <= 0.25 * s.pair->eps) || (na->t1 - na->t0) < PLYX_MIN_PART * (s.a1 - s.a0) ||
            (nb->t1 - nb->t0) < PLYX_MIN_PART * (s.b1 - s.b0))
            return true;
        break;
    }
    default:
        break;
    }
    if (na->t1 - na->t0 < NUX_tol_dist && nb->t1 - nb->t0 < NUX_tol_dist) {
        s.status = 3;
        return true;
    }
    int e1 = 0, e2 = 0;
    nux_ss_tr_spl(na, s.A, &e1);
    nux_ss_tr_spl(nb, s.B, &e2);
    if (e1 || e2 || !na->child[0] || !nb->child[0]) {
        s.status = 3;
        return true;
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (!plyx_tr_tr(s, na->child[i], nb->child[j]))
                return false;
    return true;
}

bool plyx_contact(const NUX_CCXD_EPS *r) { return r->md_A_to_B || r->md_B_to_A; }

/* Unit leg from the end control point of a piece to its neighbour;
 * false when the leg is not longer than the point tolerance. */
bool plyx_leg(NUX_SPLINE *bez, bool at_end, double *u)
{
    double E[3] = {0, 0, 0}, N[3] = {0, 0, 0};
    nux_bs_cp_real(bez, at_end ? bez->m : 0, E, nullptr);
    nux_bs_cp_real(bez, at_end ? bez->m - 1 : 1, N, nullptr);
    double l = 0.0;
    for (int i = 0; i < 3; ++i) {
        u[i] = N[i] - E[i];
        l += u[i] * u[i];
    }
    l = std::sqrt(l);
    if (l <= NUX_tol_dist)
        return false;
    for (int i = 0; i < 3; ++i)
        u[i] /= l;
    return true;
}

/* 0 run the search, -1 refine the shared end, 1 a coincident stretch
 * (between the parameters left in st: s1, s2, t1, t2). */
int plyx_contact_analysis(NUX_PLY_PAIR *pair, double *st)
{
    NUX_CCXD_EPS *h = pair->head;
    if (!h)
        return 0;
    const double eps = pair->eps;
    NUX_CCXD_EPS *first = nullptr, *second = nullptr;
    NUX_CCXD_EPS *r = h;
    do {
        if (plyx_contact(r)) {
            if (r->dist > eps)
                return 0;
            if (!first)
                first = r;
            else if (!second && r->s != first->s && r->t != first->t)
                second = r;
        }
        r = r->next;
    } while (r != h);
    if (!first)
        return 0;
    NUX_SPLINE *A = nux_Bez_ply(pair->a), *B = nux_Bez_ply(pair->b);
    NUX_SPLINE *powA = nux_pow_ply(pair->a), *powB = nux_pow_ply(pair->b);
    if (!A || !B || !powA || !powB)
        return 0;
    if (second) {
        st[0] = first->s, st[1] = second->s, st[2] = first->t, st[3] = second->t;
        int n;
        if (nux_q_bs_prc(A) || nux_q_bs_prc(B)) {
            n = 10;
        } else {
            const int prod = A->m * B->m;
            if (prod < 2)
                return 1;
            n = prod == 2 ? 1 : prod - 2;
        }
        for (int k = 1; k <= n; ++k) {
            const double tA = first->s + k * (second->s - first->s) / (n + 1);
            double EA[1][3];
            if (!plyx_eval(powA, tA, 0, EA))
                continue;
            double tB = 0.0;
            if (!nux_cls_pt_powab(powB, EA[0], &tB))
                continue;
            if (nux_ply_ply_pt_rel(powA, tA, powB, tB, eps) == 0)
                return 1;
        }
        return 0;
    }
    const int ea = nux_q_bs_endknot(A, first->s), eb = nux_q_bs_endknot(B, first->t);
    if (ea == 0 || eb == 0 || ea == -2 || eb == -2)
        return 0;
    double uA[3], uB[3];
    if (!plyx_leg(A, ea == 1, uA) || !plyx_leg(B, eb == 1, uB))
        return 0;
    double m[3], l1 = 0.0;
    for (int i = 0; i < 3; ++i) {
        m[i] = uA[i] - uB[i];
        l1 += std::fabs(m[i]);
    }
    if (l1 <= NUX_tol_dist)
        return 0;
    for (double &v : m)
        v /= l1;
    double E[3] = {0, 0, 0};
    nux_bs_cp_real(A, ea == 1 ? A->m : 0, E, nullptr);
    const int sa = nux_q_bs_pl(E, m, A, ea == 1 ? 1 : -1);
    const int sb = nux_q_bs_pl(E, m, B, eb == 1 ? 1 : -1);
    const bool apart = (sa == 1 || sa == -1) && (sb == 1 || sb == -1) && sa == -sb;
    return apart ? -1 : 0;
}

/* End hits of one record: the other piece's end parameter and, when it
 * differs, the interior hit, each paired with this piece's end knot. */
bool plyx_end_hits(NUX_PLY_PAIR *pair, const NUX_PT_ON_BS_DATA *rec, double knot, bool onA)
{
    if (!rec)
        return true;
    const double e = std::fmax(pair->eps, NUX_tol_dist);
    bool ok = true;
    auto put = [&](double other) {
        const double tA = onA ? knot : other, tB = onA ? other : knot;
        ok = plyx_add(pair, tA, tB, NUX_tol_knot, NUX_tol_knot) && ok;
    };
    if (rec->end_hit)
        put(rec->end_t);
    if (rec->in_flag && rec->in_d < e && (!rec->end_hit || rec->in_t != rec->end_t))
        put(rec->in_t);
    return ok;
}

void plyx_ovlp_flags(NUX_PLY_PAIR *pair)
{
    NUX_CCXD_EPS *h = pair->head;
    if (!h)
        return;
    NUX_SPLINE *A = nux_Bez_ply(pair->a);
    NUX_SPLINE *powA = nux_pow_ply(pair->a), *powB = nux_pow_ply(pair->b);
    double a0, a1;
    plyx_domain(A, &a0, &a1);
    const double eps = pair->eps;
    h->from = h->at_s_knot && h->s == a0 ? -1 : 1;
    NUX_CCXD_EPS *last = h->prev;
    last->to = last->at_s_knot && last->s == a1 ? -1 : 1;
    for (NUX_CCXD_EPS *P = h; P->next != h; P = P->next) {
        NUX_CCXD_EPS *Q = P->next;
        if (P->dist > eps || Q->dist > eps) {
            P->to = Q->dist > eps ? 1 : 0;
            Q->from = P->dist > eps ? 1 : 0;
            continue;
        }
        double EA[1][3], EB[1][3];
        double tB = 0.0;
        int v = 1;
        if (plyx_eval(powA, 0.5 * (P->s + Q->s), 0, EA) && nux_cls_pt_powab(powB, EA[0], &tB) &&
            plyx_eval(powB, tB, 0, EB))
            v = plyx_d2(EA[0], EB[0]) <= eps * eps ? 0 : 1;
        P->to = v;
        Q->from = v;
    }
}

bool plyx_close3(const double *a, const double *b, double tol) { return plyx_d2(a, b) <= tol * tol; }

/* Two transversal records of one crossing: the search can land on a
 * shallow crossing twice, a hair apart along both curves. Each parameter
 * gap must stay within what eps spans along its curve there, so that a
 * curve coming back near itself is not folded in; a tangential record or
 * one bounding a shared stretch is left to the overlap handling. */
bool plyx_one_crossing(NUX_PLY_PAIR *pair, const NUX_CCXD_EPS *P, const NUX_CCXD_EPS *Q)
{
    const double e = std::fmax(pair->eps, NUX_tol_dist);
    if (P->parallel != 0 || Q->parallel != 0 || P->from == 0 || Q->to == 0 || !(P->dist <= e) ||
        !(Q->dist <= e) || !plyx_close3(P->A, Q->A, e) || !plyx_close3(P->B, Q->B, e))
        return false;
    auto near = [e](NUX_SPLINE *pow, double u, double v) {
        double E[2][3];
        if (!pow || !plyx_eval(pow, 0.5 * (u + v), 1, E))
            return false;
        const double speed = std::sqrt(plyx_dot(E[1], E[1]));
        return std::fabs(u - v) * speed <= e + NUX_tol_knot * speed;
    };
    return near(nux_pow_ply(pair->a), P->s, Q->s) && near(nux_pow_ply(pair->b), P->t, Q->t);
}

/* One pass of the duplicate clean-up; true when a point was removed. */
bool plyx_clean_pass(NUX_PLY_PAIR *pair)
{
    NUX_CCXD_EPS *h = pair->head;
    if (!h || h->next == h)
        return false;
    const double td = NUX_tol_dist;
    for (NUX_CCXD_EPS *P = h; P->next != h; P = P->next) {
        NUX_CCXD_EPS *Q = P->next;
        if (plyx_one_crossing(pair, P, Q)) {
            /* An end-snapped record carries where the pieces meet. */
            NUX_CCXD_EPS *gone = Q->dist < P->dist ? P : Q;
            if (P->at_s_knot + P->at_t_knot != Q->at_s_knot + Q->at_t_knot)
                gone = P->at_s_knot + P->at_t_knot > Q->at_s_knot + Q->at_t_knot ? Q : P;
            /* The one left bounds what lay outside the two. */
            NUX_CCXD_EPS *kept = gone == P ? Q : P;
            const int from = P->from, to = Q->to;
            kept->from = from;
            kept->to = to;
            nux_ccxd_rm_ply(pair, &gone);
            return true;
        }
        auto full = [](const NUX_CCXD_EPS *r) { return r->md_A_to_B && r->md_B_to_A && r->parallel != 0; };
        if (!full(P) || !full(Q) || !plyx_close3(P->A, Q->A, 4.0 * td) || !plyx_close3(P->B, Q->B, 4.0 * td) ||
            !(P->dist < td) || !(std::fabs(P->dist - Q->dist) < 0.001 * td))
            continue;
        NUX_CCXD_EPS *gone = nullptr;
        if (P->at_s_knot == Q->at_s_knot && P->at_t_knot == Q->at_t_knot) {
            gone = Q->dist > P->dist ? Q : P;
        } else if (P->at_s_knot >= Q->at_s_knot && P->at_t_knot >= Q->at_t_knot) {
            gone = Q;
        } else if (Q->at_s_knot >= P->at_s_knot && Q->at_t_knot >= P->at_t_knot) {
            gone = P;
        } else {
            /* Neither dominates: both go when a point with both end flags
             * sits next to them. */
            bool both = false;
            NUX_CCXD_EPS *r = h;
            do {
                if (r != P && r != Q && r->at_s_knot && r->at_t_knot && r->parallel != 0 &&
                    (std::fabs(r->s - P->s) <= 2.0 * NUX_tol_knot || std::fabs(r->s - Q->s) <= 2.0 * NUX_tol_knot))
                    both = true;
                r = r->next;
            } while (r != h);
            if (!both)
                continue;
            nux_ccxd_rm_ply(pair, &P);
            nux_ccxd_rm_ply(pair, &Q);
            return true;
        }
        nux_ccxd_rm_ply(pair, &gone);
        return true;
    }
    return false;
}

void plyx_clean(NUX_PLY_PAIR *pair)
{
    for (bool again = true; again && pair->head;) {
        again = false;
        NUX_CCXD_EPS *r = pair->head;
        do {
            if (r->dist > pair->eps) {
                nux_ccxd_rm_ply(pair, &r);
                again = true;
                break;
            }
            r = r->next;
        } while (r != pair->head);
    }
    while (plyx_clean_pass(pair)) {
    }
}

/* Moves a loose ring into the pair's sorted ring. */
bool plyx_take(NUX_PLY_PAIR *pair, NUX_CCXD_EPS *ring)
{
    while (ring) {
        NUX_CCXD_EPS *r = ring;
        if (r->next == r) {
            ring = nullptr;
        } else {
            ring = r->next;
            r->prev->next = r->next;
            r->next->prev = r->prev;
        }
        if (!nux_ccxd_ins_ply(r, pair, NUX_tol_knot, NUX_tol_knot))
            nux_db_ccxd_eps(&r);
    }
    return true;
}

} // namespace

extern "C" {

int nux_ply_caps_class(const NUX_CAP *a, const NUX_CAP *b, double eps, int dim)
{
    if (!a || !b)
        return 0;
    const double d = nux_d_cap2(a, b, dim);
    if (d > eps)
        return 0;
    if (a->length < 0.01 * NUX_tol_dist || b->length < 0.01 * NUX_tol_dist)
        return 0;
    if (a->spread > 0.09 || b->spread > 0.09)
        return 1;
    const double c = plyx_dot(a->axis, b->axis);
    const double s = 1.0 - c * c;
    if (2.0 * (a->spread + b->spread) + NUX_tol_machsqrt < s)
        return d <= NUX_tol_dist ? 2 : 3;
    const double m = std::fmin(a->length, b->length);
    if (10.0 * eps * eps > s * m * m || (a->spread < 0.02 && b->spread < 0.02))
        return 3;
    return 1;
}

int nux_x_ply_ply_newton(NUX_SPLINE *powA, NUX_SPLINE *powB, int nmax, double a0, double a1, double b0,
                         double b1, double tA0, double tB0, double *tA, double *tB, double eps, int *near,
                         double *accA, double *accB, int *err)
{
    *err = 0;
    *near = 0;
    double ta = nux_fn_rlimit(tA0, a0, a1), tb = nux_fn_rlimit(tB0, b0, b1);
    *tA = ta;
    *tB = tb;
    *accA = *accB = 3.0 * NUX_tol_knot;
    if (!powA || !powB)
        return 0;
    const bool prcA = nux_q_bs_prc(powA) != 0;
    PlyxPow PA, PB;
    plyx_pow_init(PA, powA);
    plyx_pow_init(PB, powB);
    /* The point a descent step accepted, with its derivatives, is where the
     * next iteration starts. */
    double CA[3][3], CB[3][3], cta = 0.0, ctb = 0.0;
    bool cached = false;
    double EA[4][3], EB[4][3], PAold[3] = {0, 0, 0}, PBold[3] = {0, 0, 0};
    double R = -1.0, Rp = HUGE_VAL, dA = 0.0, dB = 0.0;
    double a11 = 0, a22 = 0, b1v = 0, b2v = 0;
    bool evaluated = false, near_miss = false;
    for (int it = 0; it < nmax; ++it) {
        if (cached && cta == ta && ctb == tb && std::signbit(cta) == std::signbit(ta) &&
            std::signbit(ctb) == std::signbit(tb)) {
            std::memcpy(EA, CA, sizeof CA);
            std::memcpy(EB, CB, sizeof CB);
        } else if (!plyx_eval(PA, ta, 2, EA) || !plyx_eval(PB, tb, 2, EB)) {
            return 0;
        }
        cached = false;
        evaluated = true;
        double S[3];
        for (int i = 0; i < 3; ++i)
            S[i] = EB[0][i] - EA[0][i];
        a11 = plyx_dot(EB[1], EB[1]);
        const double a12 = plyx_dot(EB[1], EA[1]), a21 = -a12;
        a22 = -plyx_dot(EA[1], EA[1]);
        b1v = -plyx_dot(S, EB[1]);
        b2v = -plyx_dot(S, EA[1]);
        if (it >= 1) {
            if (R == 0.0)
                break;
            const bool moved_little =
                plyx_d2(EA[0], PAold) <= NUX_tol_dist2 && plyx_d2(EB[0], PBold) <= NUX_tol_dist2;
            if (R * 4.0 >= Rp && (R <= NUX_tol_knot || moved_little))
                break;
        }
        std::memcpy(PAold, EA[0], sizeof PAold);
        std::memcpy(PBold, EB[0], sizeof PBold);
        /* Where the separation is not small the curvature terms keep the
         * step from circling a near miss of nearly parallel curves: the
         * full Hessian of the squared distance while it is positive
         * definite. */
        double h11 = a11, h22 = a22;
        bool curved = false;
        {
            const double c11 = a11 + plyx_dot(S, EB[2]), c22 = -a22 - plyx_dot(S, EA[2]);
            if (c11 > 0.0 && c22 > 0.0 && c11 * c22 - a12 * a12 > 0.0) {
                h11 = c11;
                h22 = -c22;
                curved = plyx_dot(S, S) > NUX_tol_dist2;
            }
        }
        const double det = h11 * h22 - a21 * a12;
        double stepA = 0.0, stepB = 0.0;
        bool tangent = near_miss ||
                       std::fabs(det) <= (std::fabs(h11 * h22) + std::fabs(a21 * a12)) * 10000.0 * NUX_tol_mach;
        if (!tangent) {
            stepB = (b1v * h22 - a21 * b2v) / det;
            stepA = (h11 * b2v - a12 * b1v) / det;
            /* Nearly parallel curves apart by a near miss: their tangent
             * lines meet far outside the windows, and a step there only
             * bounces between the bounds. The run stays with the tangential
             * increments, which reach the closest approach or the touching
             * point where the plain step only creeps. */
            near_miss = !curved && (std::fabs(stepA) > a1 - a0 || std::fabs(stepB) > b1 - b0);
            tangent = near_miss;
        }
        if (tangent) {
            /* Nearly tangent: A against B's normal plane, then the local
             * increments towards the closest approach. */
            double roots[64];
            int nr;
            if (prcA)
                nr = nux_x_ipl_prc_bs(EB[0], EB[1], powA, roots, 10);
            else
                nr = nux_x_pow_ipl(powA, EB[0], EB[1], roots);
            if (nr <= 0)
                return 0;
            double root = roots[0], best = HUGE_VAL;
            for (int i = 0; i < nr; ++i) {
                double X[1][3];
                if (!plyx_eval(PA, roots[i], 0, X))
                    continue;
                const double dd = plyx_d2(X[0], EB[0]);
                if (i == 0) {
                    best = dd;
                } else if (roots[i] >= a0 && roots[i] <= a1 && dd < best) {
                    root = roots[i];
                    best = dd;
                }
            }
            double XA[4][3], XB[4][3];
            if (!plyx_eval(PA, root, 3, XA) || !plyx_eval(PB, tb, 3, XB)) {
                *err = 1;
                return 0;
            }
            NUX_CPOINT ca[4], cb[4];
            for (int i = 0; i < 4; ++i) {
                ca[i] = {i < 3 ? &ca[i + 1] : nullptr, i > 0 ? &ca[i - 1] : nullptr, XA[i]};
                cb[i] = {i < 3 ? &cb[i + 1] : nullptr, i > 0 ? &cb[i - 1] : nullptr, XB[i]};
            }
            double incA = 0.0, incB = 0.0;
            int e = 0;
            const double f = 2.0 * NUX_tol_dist + 1.0;
            nux_md_inc_cxc(ca, cb, powA->dim, 3, f * (b0 - tb), f * (b1 - tb), &incA, &incB, &e);
            if (e) {
                *err = 1;
                return 0;
            }
            stepA = root + incA - ta;
            stepB = incB;
        }
        double damp = it == 0 ? 0.1 : (it == 1 ? 0.3 : (it == 2 ? 0.7 : 1.0));
        double na = nux_fn_rlimit(ta + damp * stepA, a0, a1), nb = nux_fn_rlimit(tb + damp * stepB, b0, b1);
        if (curved) {
            /* The curvature step descends: halve it while the separation
             * grows, so a shallow valley is not jumped over. */
            const double s2 = plyx_dot(S, S);
            for (int k = 0; k < 8; ++k) {
                if (!plyx_eval(PA, na, 2, CA) || !plyx_eval(PB, nb, 2, CB))
                    break;
                if (plyx_d2(CA[0], CB[0]) <= s2) {
                    cached = true;
                    cta = na;
                    ctb = nb;
                    break;
                }
                damp *= 0.5;
                na = nux_fn_rlimit(ta + damp * stepA, a0, a1);
                nb = nux_fn_rlimit(tb + damp * stepB, b0, b1);
            }
        }
        dA = na - ta;
        dB = nb - tb;
        ta = na;
        tb = nb;
        Rp = R < 0.0 ? HUGE_VAL : R;
        R = std::fabs(dA) + std::fabs(dB);
        evaluated = false;
    }
    if (!evaluated) {
        /* The last step was taken: judge the final parameters. */
        if (!plyx_eval(PA, ta, 1, EA) || !plyx_eval(PB, tb, 1, EB))
            return 0;
        double S[3];
        for (int i = 0; i < 3; ++i)
            S[i] = EB[0][i] - EA[0][i];
        a11 = plyx_dot(EB[1], EB[1]);
        a22 = -plyx_dot(EA[1], EA[1]);
        b1v = -plyx_dot(S, EB[1]);
        b2v = -plyx_dot(S, EA[1]);
    }
    *tA = ta;
    *tB = tb;
    *accA = 3.0 * (std::fabs(dA) + NUX_tol_knot);
    *accB = 3.0 * (std::fabs(dB) + NUX_tol_knot);
    {
        /* The run stops once its points move less than the point tolerance,
         * so runs from other starts end a little apart on the same point
         * (most along nearly parallel curves, where the distance barely
         * changes): it is known to the point tolerance along each curve. */
        const double la = std::sqrt(plyx_dot(EA[1], EA[1])), lb = std::sqrt(plyx_dot(EB[1], EB[1]));
        if (la > 0.0)
            *accA = std::fmax(*accA, NUX_tol_dist / la);
        if (lb > 0.0)
            *accB = std::fmax(*accB, NUX_tol_dist / lb);
    }
    *near = plyx_d2(EA[0], EB[0]) <= eps * eps ? 1 : 0;
    const double q = (a22 != 0.0 ? b2v * b2v / std::fabs(a22) : 0.0) + (a11 != 0.0 ? b1v * b1v / std::fabs(a11) : 0.0);
    return q < NUX_tol_dist2 ? 1 : 0;
}

} // extern "C"

namespace {

/* The subdivision search, leaving out the node pairs inside skip (the
 * stretch's parameter box, null for none). */
void plyx_tree_search(NUX_PLY_PAIR *pair, const double *skip, int *status)
{
    if (status)
        *status = 0;
    if (!pair)
        return;
    NUX_SPLINE *A = nux_Bez_ply(pair->a), *B = nux_Bez_ply(pair->b);
    NUX_SPLINE *powA = nux_pow_ply(pair->a), *powB = nux_pow_ply(pair->b);
    int ea = 0, eb = 0;
    NUX_SS_TR *ra = A && powA ? nux_tree_ply(pair->a, &ea) : nullptr;
    NUX_SS_TR *rb = B && powB ? nux_tree_ply(pair->b, &eb) : nullptr;
    if (!ra || !rb) {
        nux_db_ss_tr(&ra);
        nux_db_ss_tr(&rb);
        if (status)
            *status = 1;
        return;
    }
    PlyxSearch s{pair, A, B, powA, powB, 0, 0, 0, 0, A->dim, 0, {1, 0, 1, 0}};
    if (skip) {
        s.skip[0] = std::fmin(skip[0], skip[1]);
        s.skip[1] = std::fmax(skip[0], skip[1]);
        s.skip[2] = std::fmin(skip[2], skip[3]);
        s.skip[3] = std::fmax(skip[2], skip[3]);
    }
    plyx_domain(A, &s.a0, &s.a1);
    plyx_domain(B, &s.b0, &s.b1);
    plyx_tr_tr(s, ra, rb);
    nux_db_ss_tr(&ra);
    nux_db_ss_tr(&rb);
    if (s.status && status)
        *status = 2;
}

} // namespace

extern "C" {

void nux_x_ply_ply_tree(NUX_PLY_PAIR *pair, int *status) { plyx_tree_search(pair, nullptr, status); }

int nux_ply_ply_pt_rel(NUX_SPLINE *powA, double tA, NUX_SPLINE *powB, double tB, double eps)
{
    double EA[2][3], EB[2][3];
    if (!plyx_eval(powA, tA, 1, EA) || !plyx_eval(powB, tB, 1, EB))
        return 3;
    const bool near = plyx_d2(EA[0], EB[0]) <= eps * eps;
    double c2;
    if (powA->dim == 2) {
        const double c = EA[1][0] * EB[1][1] - EA[1][1] * EB[1][0];
        c2 = c * c;
    } else {
        double c[3];
        c[0] = EA[1][1] * EB[1][2] - EA[1][2] * EB[1][1];
        c[1] = EA[1][2] * EB[1][0] - EA[1][0] * EB[1][2];
        c[2] = EA[1][0] * EB[1][1] - EA[1][1] * EB[1][0];
        c2 = plyx_dot(c, c);
    }
    const bool parallel = c2 <= 0.0001 * plyx_dot(EA[1], EA[1]) * plyx_dot(EB[1], EB[1]);
    return near ? (parallel ? 0 : 1) : (parallel ? 2 : 3);
}

void nux_x_ply_ply_ge(NUX_PLY_PAIR *pair, NUX_PT_ON_BS_DATA *endA0, NUX_PT_ON_BS_DATA *endA1,
                      NUX_PT_ON_BS_DATA *endB0, NUX_PT_ON_BS_DATA *endB1, int *status)
{
    if (status)
        *status = 0;
    NUX_SPLINE *A = nux_Bez_ply(pair->a), *B = nux_Bez_ply(pair->b);
    if (!A || !B)
        return;
    double a0, a1, b0, b1;
    plyx_domain(A, &a0, &a1);
    plyx_domain(B, &b0, &b1);
    auto hits = [&]() {
        bool ok = plyx_end_hits(pair, endA0, a0, true);
        ok = plyx_end_hits(pair, endA1, a1, true) && ok;
        ok = plyx_end_hits(pair, endB0, b0, false) && ok;
        return plyx_end_hits(pair, endB1, b1, false) && ok;
    };
    int st = 0;
    int ka = 0, kb = 0;
    if (nux_q_Bez_Bez_spec(A, B, &ka, &kb)) {
        NUX_CCXD_EPS *ring = nullptr;
        int err = 0;
        const int handled = nux_x_Bez_Bez_spec_eps_noend(A, B, ka, kb, pair->eps, &ring, &err);
        if (err)
            st = 1;
        if (handled) {
            plyx_take(pair, ring);
            if (!hits())
                st = 2;
            plyx_ovlp_flags(pair);
            plyx_clean(pair);
            if (status)
                *status = st;
            return;
        }
        nux_db_ccxdl_eps(&ring);
    }
    if (!hits())
        st = 2;
    double stretch[4] = {0, 0, 0, 0};
    int c = plyx_contact_analysis(pair, stretch);
    if (c == 1) {
        /* Pieces that stay within eps along a stretch may still cross
         * beside it, even where the stretch covers one piece whole: a
         * piece that loops back crosses the stretch from outside it. The
         * rest of the pair is searched. */
        const bool wholeA = std::fmin(stretch[0], stretch[1]) <= a0 + NUX_tol_knot &&
                            std::fmax(stretch[0], stretch[1]) >= a1 - NUX_tol_knot;
        const bool wholeB = std::fmin(stretch[2], stretch[3]) <= b0 + NUX_tol_knot &&
                            std::fmax(stretch[2], stretch[3]) >= b1 - NUX_tol_knot;
        if (!wholeA || !wholeB) {
            int ts = 0;
            plyx_tree_search(pair, stretch, &ts);
            if (ts)
                st = 3;
        }
    } else if (c == 0) {
        int ts = 0;
        nux_x_ply_ply_tree(pair, &ts);
        if (ts)
            st = 3;
    } else if (c == -1) {
        double tA, tB, accA, accB;
        int near = 0, err = 0;
        const int conv = nux_x_ply_ply_newton(nux_pow_ply(pair->a), nux_pow_ply(pair->b), 10, a0, a1, b0, b1,
                                              pair->head->s, pair->head->t, &tA, &tB, pair->eps, &near, &accA,
                                              &accB, &err);
        if (err)
            st = 4;
        else if (conv && !plyx_add(pair, tA, tB, accA, accB))
            st = 5;
    }
    plyx_ovlp_flags(pair);
    plyx_clean(pair);
    if (status)
        *status = st;
}

int nux_x_ply_ply_eps(NUX_PLY_PAIR *pair, int *status)
{
    if (status)
        *status = 0;
    if (!pair)
        return 0;
    int st = 0;
    const int on = nux_x_ply_ply_end_on(pair, &st);
    if (st) {
        if (status)
            *status = 1;
        return 0;
    }
    if (on == 1)
        return 1;
    if (on == -1) {
        const int same = nux_x_ply_ply_q_same(pair, &st);
        if (st) {
            if (status)
                *status = 2;
            return 0;
        }
        if (same)
            return same;
    }
    NUX_SPLINE *A = nux_Bez_ply(pair->a), *B = nux_Bez_ply(pair->b);
    if (!A || !B)
        return 0;
    nux_mmbox *ba = nux_box(A), *bb = nux_box(B);
    if (ba && bb && !nux_box_Xover(ba, bb, 1.42 * pair->eps, A->dim))
        return 0;
    NUX_PT_ON_BS_DATA rec[4];
    NUX_PT_ON_BS_DATA *hit[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < 4; ++i) {
        std::memset(&rec[i], 0, sizeof rec[i]);
        NUX_SPLINE *own = i < 2 ? A : B, *other = i < 2 ? B : A;
        double P[3] = {0, 0, 0};
        nux_set_pt_soe_bs(own, i % 2, P);
        if (nux_pt_on_Bez_eps(P, other, pair->eps, &rec[i]))
            hit[i] = &rec[i];
    }
    nux_x_ply_ply_ge(pair, hit[0], hit[1], hit[2], hit[3], &st);
    if (st && status)
        *status = 3;
    return 0;
}

} // extern "C"
