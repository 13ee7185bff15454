/* Compatible cubic families through point lists and point-array rows, and
 * the local re-solve of a cubic's spans. Every family shares one knot
 * vector: a knot that one member needs is inserted into all members built
 * so far, with a matching sample in each, and the earlier members are
 * refitted at the end. */
#include "NurbsKernel/C/fitting/nux_cmpcub.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_xpln.h"

using namespace nuxcv;

namespace {

/* Plane crossings are refined well below any fitting tolerance. */
const double kCrossTol = 0.1 * NUX_tol_dist;

void unlink_one(NUX_SPLINE *bs)
{
    if (!bs)
        return;
    if (bs->next && bs->next != bs)
        bs->next->prev = bs->prev;
    if (bs->prev && bs->prev != bs)
        bs->prev->next = bs->next;
    bs->next = bs->prev = bs;
}

void drop(NUX_SPLINE *&bs)
{
    if (!bs)
        return;
    unlink_one(bs);
    nux_delete(&bs);
    bs = nullptr;
}

/* One member of a family: its point data, interpolant, samples and cubic.
 * A sample is `stride` doubles: the point, then (rows only) its parameter
 * on the interpolant and the tolerance of the interval ending at it. */
struct Member {
    vec<double> pts; /* the input points, dim each */
    int np = 0;
    const double *T0 = nullptr, *T1 = nullptr;
    int c0 = 0, c1 = 0; /* end codes of the fit */
    NUX_SPLINE *Q = nullptr;
    double q0 = 0.0, L = 0.0;
    vec<double> smp;
    NUX_SPLINE *C = nullptr;
    bool stale = false; /* knots gained after its last fit */
};

struct Family {
    int dim = 0;
    int stride = 0;
    bool periodic = false;
    vec<Member> mem;
    vec<double> kv; /* the shared domain knots t(0) .. t(n) */

    ~Family()
    {
        for (Member &m : mem) {
            drop(m.Q);
            drop(m.C);
        }
    }
    double *sample(Member &m, size_t i) { return m.smp.data() + i * (size_t)stride; }
};

/* A point list of the member's points (a scratch list). */
NUX_CP_LIST *as_list(const Member &m, int dim)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, dim);
    if (!l)
        return nullptr;
    for (int i = 0; i < m.np; ++i)
        nux_cpl_app_pt(l, m.pts.data() + (size_t)i * (size_t)dim, dim);
    return l;
}

/* The interpolant of a member; false with *err set. */
bool interpolate(Member &m, int dim, bool periodic, int *err)
{
    NUX_CP_LIST *l = as_list(m, dim);
    if (!l) {
        *err = 1;
        return false;
    }
    int e = 0;
    if (periodic)
        m.Q = nux_bsp_cub_intp_cpl(l, 0, &e);
    else
        m.Q = nux_bs_cub_intp_cpl(l, m.T0, m.T0 ? -2 : m.c0, m.T1, m.T1 ? -2 : m.c1, 0, &e);
    nux_db_cpl(&l);
    if (e != 0 || !m.Q) {
        *err = e != 0 ? e : 1;
        return false;
    }
    m.q0 = t0_of(m.Q);
    m.L = t1_of(m.Q) - m.q0;
    return true;
}

void eval_Q(Member &m, double t, double *P, double *T)
{
    double *out[2] = {P, T};
    eval_at(m.Q, t, T ? 1 : 0, out);
}

/* A chain of point records over samples first .. first + count - 1. */
struct SampleChain {
    vec<NUX_CPOINT> nodes;
    SampleChain(Family &F, Member &m, size_t first, size_t count) : nodes(count)
    {
        for (size_t i = 0; i < count; ++i) {
            nodes[i].P = F.sample(m, first + i);
            nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
            nodes[i].prev = i > 0 ? &nodes[i - 1] : nullptr;
        }
    }
    NUX_CPOINT *first() { return nodes.empty() ? nullptr : nodes.data(); }
};

/* Control points of the member's cubic through its samples at the shared
 * knots; false with *err set by the solver. */
bool fit(Family &F, Member &m, int *err)
{
    NUX_SPLINE *C = m.C;
    const int n = C->n, d = F.dim;
    int e = 0;
    C->node = C->node0;
    if (F.periodic) {
        SampleChain ch(F, m, 0, (size_t)n);
        nux_bsp_cub_coef(C, ch.first(), &e);
    } else {
        NUX_SPLINE *Q = m.Q;
        const double *A0 = Q->node0->Pw, *A1 = Q->node0->next->Pw;
        const double *B0 = step(Q->noden, 2)->Pw, *B1 = step(Q->noden, 1)->Pw;
        double *P0 = C->node0->Pw, *P1 = C->node0->next->Pw;
        double *Pn = step(C->noden, 2)->Pw, *Pn1 = step(C->noden, 1)->Pw;
        const bool single = n == 1 && Q->n == 1;
        vec<double> U((size_t)d);
        auto inner = [&](const double *E0, const double *E1, const double *S0, const double *S1,
                         int code, double *Pe, double *Pi) {
            std::memcpy(Pe, E0, sizeof(double) * (size_t)d);
            if (code == 3) {
                std::memcpy(Pi, E0, sizeof(double) * (size_t)d);
            } else if (single) {
                std::memcpy(Pi, E1, sizeof(double) * (size_t)d);
            } else {
                nux_V_AmB(E1, E0, U.data(), d);
                const double h = nux_v_dist(S0, S1, d) / 3.0;
                const bool ok = nux_V_unit_eps(U.data(), U.data(), d, NUX_tol_mach) != 0;
                for (int q = 0; q < d; ++q)
                    Pi[q] = E0[q] + (ok ? h * U[(size_t)q] : 0.0);
            }
        };
        inner(A0, A1, F.sample(m, 0), F.sample(m, 1), m.T0 ? -2 : m.c0, P0, P1);
        inner(B0, B1, F.sample(m, (size_t)n), F.sample(m, (size_t)n - 1), m.T1 ? -2 : m.c1, Pn,
              Pn1);
        SampleChain ch(F, m, 1, n > 1 ? (size_t)n - 1 : 0);
        nux_set_cub_int_coef_soe(C, n - 1, ch.first(), m.T0 ? -2 : m.c0, m.T1 ? -2 : m.c1, &e);
    }
    C->node = C->node0;
    m.stale = false;
    if (e != 0) {
        *err = e;
        return false;
    }
    return true;
}

/* Sample of member m at the shared knot value u (point from its
 * interpolant at the proportional parameter). */
void fit_sample_at(Member &m, double u, double *out)
{
    eval_Q(m, m.q0 + m.L * u, out, nullptr);
}

/* Inserts the knot u into every cubic of members 0 .. last and a sample
 * there into each; false when u is too close to a knot to be inserted. */
template <class MakeSample>
bool insert_everywhere(Family &F, size_t last, double u, MakeSample make)
{
    size_t j = 0;
    while (j + 1 < F.kv.size() && F.kv[j + 1] <= u)
        ++j;
    if (j + 1 >= F.kv.size() || u - F.kv[j] <= 2 * NUX_tol_knot ||
        F.kv[j + 1] - u <= 2 * NUX_tol_knot)
        return false;
    vec<double> S((size_t)F.stride);
    for (size_t r = 0; r <= last; ++r) {
        Member &m = F.mem[r];
        const int added = F.periodic ? nux_bsp_add_kn_eps(u, 1, m.C, NUX_tol_knot)
                                     : nux_bs_add_kn_eps(u, 1, m.C, NUX_tol_knot);
        if (added != 1)
            return false;
        make(m, j, S.data());
        m.smp.insert(m.smp.begin() + (long)((j + 1) * (size_t)F.stride), S.begin(), S.end());
        m.stale = true;
    }
    F.kv.insert(F.kv.begin() + (long)j + 1, u);
    return true;
}

/* Coarse-to-fine order of 1 .. k: p, 3p, 5p .. then p/2, 3p/2 .. down to
 * odd numbers, p the largest power of two not above k. */
vec<int> coarse_to_fine(int k)
{
    vec<int> order;
    int p = 1;
    while (2 * p <= k)
        p *= 2;
    for (; p >= 1; p /= 2)
        for (int i = p; i <= k; i += 2 * p)
            order.push_back(i);
    return order;
}

/* Whether the span [u0, u1] of the cubic (current in its power form pw)
 * crosses the normal planes of the interpolant at its knots inside the
 * span within e of the interpolant's points. */
bool span_fits(Member &m, NUX_SPLINE *pw, const vec<double> &qk, double u0, double u1, double e,
               int d)
{
    const double s0 = m.q0 + m.L * u0, s1 = m.q0 + m.L * u1;
    int j0 = 0, j1 = 0;
    for (int j = 0; j < (int)qk.size(); ++j) {
        if (qk[(size_t)j] <= s0 + NUX_tol_knot)
            j0 = j;
        if (qk[(size_t)j] <= s1 + NUX_tol_knot)
            j1 = j;
    }
    const int k = j1 - j0;
    if (k <= 0)
        return true;
    vec<double> P((size_t)d), T((size_t)d), X((size_t)d), DX((size_t)d);
    NUX_CPOINT rd{nullptr, nullptr, DX.data()}, rx{&rd, nullptr, X.data()};
    rd.prev = &rx;
    for (int idx : coarse_to_fine(k)) {
        const double tau = qk[(size_t)(j0 + idx)];
        eval_Q(m, tau, P.data(), T.data());
        if (!nux_V_unit_eps(T.data(), T.data(), d, NUX_tol_mach))
            return false;
        double u = (tau - m.q0) / m.L;
        pw->node = pw->node0;
        if (nux_x_sp_pln(pw, &u, kCrossTol, P.data(), T.data(), &rx) <= 0)
            return false;
        if (nux_v_dist(X.data(), P.data(), d) > e)
            return false;
    }
    return true;
}

/* Midpoints of the spans of m's cubic that fail the check of the
 * compatible fitting. */
vec<double> failing_spans_fit(Member &m, double e, int d)
{
    vec<double> qk, mids;
    for (NUX_CNODE *sp = first_span(m.Q); sp; sp = next_span(m.Q, sp))
        qk.push_back(*sp->t);
    qk.push_back(t1_of(m.Q));
    NUX_SPLINE *pw = nullptr;
    for (NUX_CNODE *sp = first_span(m.C); sp; sp = next_span(m.C, sp)) {
        m.C->node = sp;
        int st = 0;
        NUX_SPLINE *r = nux_bs_sp_to_pow(m.C, pw, &st);
        if (!r) {
            mids.push_back(0.5 * (*sp->t + *sp->next->t));
            continue;
        }
        pw = r;
        if (!span_fits(m, pw, qk, *sp->t, *sp->next->t, e, d))
            mids.push_back(0.5 * (*sp->t + *sp->next->t));
    }
    if (pw)
        nux_Bez_ret(&pw);
    m.C->node = m.C->node0;
    return mids;
}

/* Links the cubics into a ring in member order; the first cubic. */
NUX_SPLINE *ring_of(Family &F)
{
    NUX_SPLINE *first = nullptr, *prev = nullptr;
    for (Member &m : F.mem) {
        if (!m.C)
            continue;
        if (!first)
            first = m.C;
        if (prev) {
            prev->next = m.C;
            m.C->prev = prev;
        }
        prev = m.C;
        m.C = nullptr;
    }
    if (first) {
        first->prev = prev;
        prev->next = first;
    }
    return first;
}

/* The vector of a chain's i-th record, or null. */
const double *chain_at(NUX_CPOINT *c, int i)
{
    for (; c && i > 0; --i)
        c = c->next;
    return c ? c->P : nullptr;
}

/* A new cubic with the family's span count: uniform knots on [0, 1] for
 * the first, the first one's knots for the rest. */
NUX_SPLINE *new_cubic(Family &F, int spans, NUX_SPLINE *first)
{
    NUX_SPLINE *C = nux_bld_bs(F.dim, nullptr, nullptr, 0, 3, spans, 0, F.periodic ? 2 : 0);
    if (!C)
        return nullptr;
    if (first)
        nux_set_bs_dup_kn(first, C);
    else
        nux_set_bs_unif_kn(0.0, 1.0, C);
    C->node = C->node0;
    return C;
}

/* Scales every knot double of the cubic once. */
void scale_knots(NUX_SPLINE *C, double f, bool periodic)
{
    NUX_CNODE *from = periodic ? nux_cnd_bs_left(C) : C->node0->next;
    NUX_CNODE *to = periodic ? nux_cnd_bs_right(C) : C->noden;
    const double *last = periodic ? nullptr : C->node0->t;
    for (NUX_CNODE *nd = from; nd; nd = nd->next) {
        if (nd->t && nd->t != last) {
            *nd->t *= f;
            last = nd->t;
        }
        if (nd == to)
            break;
    }
    nux_bs_changed(C, NUX_CHG_DERIVED | NUX_CHG_BOX);
}

} // namespace

extern "C" {

void nux_bs_cub_mod_seg(NUX_SPLINE *bs, int i0, int i1, int new_kn, NUX_CP_LIST *pts, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !bs->node0 || !bs->noden || bs->m != 3 || bs->dim < 1 || !pts) {
        *err = 1;
        return;
    }
    const int n = bs->n;
    if (i0 < 1)
        i0 = 1;
    if (i1 > n - 1)
        i1 = n - 1;
    const int k = i1 - i0 + 1;
    if (k < 1)
        return;
    vec<const double *> Q;
    const NUX_CPOINT *p = pts->cp1;
    for (int i = 0; i < pts->n && p && (int)Q.size() < k; ++i, p = p->next)
        Q.push_back(p->P);
    if ((int)Q.size() < k || pts->dim < bs->dim) {
        *err = 1;
        return;
    }
    if (new_kn) {
        bs->node = step(bs->node0, i0 - 1);
        nux_set_bs_new_kn(bs, k, pts->cp1);
    }
    const bool was_real = bs->rat == 1;
    if (bs->rat)
        nux_bs_to_hom(bs);
    const int d = bs->dim, pd = d + (bs->rat ? 1 : 0);
    NUX_CNODE *start = step(bs->node0, i0 - 1);
    vec<double> A((size_t)k), B((size_t)k), C((size_t)k), R((size_t)k * (size_t)pd);
    int e = 0;
    nux_set_tri_diag_soe(k, start, A.data(), B.data(), C.data(), 1, 1, &e);
    if (e)
        *err = 1;
    /* Row r holds the point at knot i0 + r, weighted by the spline's
     * weight there, which the solve then keeps. */
    for (int r = 0; r < k; ++r) {
        const double *X0 = step(bs->node0, i0 + r)->Pw, *X1 = step(bs->node0, i0 + r + 1)->Pw,
                     *X2 = step(bs->node0, i0 + r + 2)->Pw;
        const double W = bs->rat ? A[(size_t)r] * X0[d] + B[(size_t)r] * X1[d] + C[(size_t)r] * X2[d]
                                 : 1.0;
        for (int q = 0; q < d; ++q)
            R[(size_t)r * (size_t)pd + (size_t)q] = Q[(size_t)r][q] * W;
        if (bs->rat)
            R[(size_t)r * (size_t)pd + (size_t)d] = W;
    }
    const double *Pl = step(bs->node0, i0)->Pw, *Pr = step(bs->node0, i1 + 2)->Pw;
    for (int q = 0; q < pd; ++q) {
        R[(size_t)q] -= A[0] * Pl[q];
        R[(size_t)(k - 1) * (size_t)pd + (size_t)q] -= C[(size_t)k - 1] * Pr[q];
    }
    NUX_CNODE *first = step(bs->node0, i0 + 1);
    NUX_CNODE *nd = first;
    for (int r = 0; r < k; ++r, nd = nd->next)
        std::memcpy(nd->Pw, &R[(size_t)r * (size_t)pd], sizeof(double) * (size_t)pd);
    e = 0;
    nux_slv_tri_diag_cn(k, A.data(), B.data(), C.data(), first, pd, &e);
    if (e)
        *err = 1;
    if (was_real)
        nux_bs_to_real(bs);
    bs->node = bs->node0;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
}

NUX_SPLINE *nux_bs_cmp_cub_fit_pts(NUX_CPL_LIST *lists, double e, NUX_CPOINT *S, NUX_CPOINT *E,
                                   int a, int b, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!lists || lists->n < 1 || !lists->cpl1) {
        *err = 1;
        return nullptr;
    }
    Family F;
    F.periodic = a == 2;
    F.dim = lists->cpl1->dim;
    F.stride = F.dim;
    if (F.dim < 1) {
        *err = 1;
        return nullptr;
    }
    int N = 0;
    {
        NUX_CP_LIST *l = lists->cpl1;
        for (int i = 0; i < lists->n && l; ++i, l = l->next) {
            if (l->dim != F.dim) {
                *err = 1;
                return nullptr;
            }
            Member m;
            for (NUX_CPOINT *p = l->cp1; p && m.np < l->n; p = p->next, ++m.np)
                m.pts.insert(m.pts.end(), p->P, p->P + F.dim);
            m.T0 = chain_at(S, i);
            m.T1 = chain_at(E, i);
            m.c0 = a;
            m.c1 = b;
            N = m.np > N ? m.np : N;
            F.mem.push_back(std::move(m));
        }
    }
    /* A tolerance below the distance tolerance cannot be checked (the
     * crossings are found to a tenth of it): refining for it would not end. */
    if (!(e >= NUX_tol_dist))
        e = NUX_tol_dist;
    int s = N < 2 ? 1 : N < 10 ? 2 : N < 100 ? 4 : N < 1000 ? 8 : 16;
    if (F.periodic && s < 4)
        s = 4;
    const int d = F.dim;
    double total = 0.0;
    for (size_t i = 0; i < F.mem.size(); ++i) {
        Member &m = F.mem[i];
        if (!interpolate(m, d, F.periodic, err))
            return nullptr;
        total += m.L;
        NUX_SPLINE *first = i == 0 ? nullptr : F.mem[0].C;
        m.C = new_cubic(F, first ? first->n : s, first);
        if (!m.C) {
            *err = 1;
            return nullptr;
        }
        if (i == 0) {
            F.kv.clear();
            NUX_CNODE *nd = m.C->node0;
            for (int k = 0; k <= m.C->n; ++k, nd = nd->next)
                F.kv.push_back(*nd->t);
        }
        vec<double> X((size_t)d);
        for (size_t k = 0; k < F.kv.size(); ++k) {
            if (k == 0 && !F.periodic)
                X.assign(m.Q->node0->Pw, m.Q->node0->Pw + d);
            else if (k + 1 == F.kv.size() && !F.periodic)
                X.assign(step(m.Q->noden, 2)->Pw, step(m.Q->noden, 2)->Pw + d);
            else
                fit_sample_at(m, F.kv[k], X.data());
            m.smp.insert(m.smp.end(), X.begin(), X.end());
        }
        for (;;) {
            if (!fit(F, m, err))
                return nullptr;
            const vec<double> mids = failing_spans_fit(m, e, d);
            if (mids.empty())
                break;
            int added = 0;
            for (double u : mids)
                added += insert_everywhere(F, i, u, [&](Member &o, size_t, double *out) {
                    fit_sample_at(o, u, out);
                });
            if (added == 0)
                break;
        }
    }
    for (Member &m : F.mem)
        if (m.stale && !fit(F, m, err))
            return nullptr;
    const double mean = total / (double)F.mem.size();
    for (Member &m : F.mem) {
        scale_knots(m.C, mean, F.periodic);
        m.C->form = F.periodic ? 2 : 0;
        m.C->node = m.C->node0;
    }
    return ring_of(F);
}

} // extern "C"

namespace {

/* Samples of a row member: its points with the interpolant's knots and
 * the interval tolerances x (t_k - t_(k-1)). */
void row_samples(Member &m, int d, double x)
{
    m.smp.clear();
    NUX_CNODE *nd = m.Q->node0;
    double prev = *nd->t;
    for (int k = 0; k < m.np; ++k) {
        const double t = nd ? *nd->t : t1_of(m.Q);
        m.smp.insert(m.smp.end(), m.pts.data() + (size_t)k * (size_t)d,
                     m.pts.data() + (size_t)(k + 1) * (size_t)d);
        m.smp.push_back(t);
        m.smp.push_back(k == 0 || x <= 0.0 ? 0.0 : x * (t - prev));
        prev = t;
        if (nd && nd != m.Q->noden)
            nd = nd->next;
    }
}

/* Midpoints of the spans whose sample interval the cubic leaves: at the
 * quarter parameters of the interval, the cubic must cross the normal
 * plane of the interpolant strictly within the interval's tolerance. */
vec<double> failing_spans_rows(Family &F, Member &m)
{
    const int d = F.dim;
    vec<double> mids, P((size_t)d), T((size_t)d), X((size_t)d), DX((size_t)d);
    NUX_CPOINT rd{nullptr, nullptr, DX.data()}, rx{&rd, nullptr, X.data()};
    rd.prev = &rx;
    NUX_CNODE *sp = m.C->node0;
    for (size_t k = 0; k + 1 < F.kv.size(); ++k, sp = sp->next) {
        while (sp->next && sp->next->t == sp->t)
            sp = sp->next;
        const double *a = F.sample(m, k), *b = F.sample(m, k + 1);
        /* never below the distance tolerance, which the crossings resolve */
        const double p0 = a[d], p1 = b[d], tol = std::fmax(b[d + 1], NUX_tol_dist);
        const double u0 = F.kv[k], u1 = F.kv[k + 1];
        bool ok = true;
        for (int j = 1; j <= 3 && ok; ++j) {
            eval_Q(m, p0 + 0.25 * j * (p1 - p0), P.data(), T.data());
            double u = u0 + 0.25 * j * (u1 - u0);
            m.C->node = sp;
            ok = nux_V_unit_eps(T.data(), T.data(), d, NUX_tol_mach) &&
                 nux_x_sp_pln(m.C, &u, kCrossTol, P.data(), T.data(), &rx) > 0 &&
                 nux_v_dist(X.data(), P.data(), d) < tol;
        }
        if (!ok)
            mids.push_back(0.5 * (u0 + u1));
    }
    m.C->node = m.C->node0;
    return mids;
}

/* Unit tangent of a column at its first (end 0) or last point. */
bool column_tangent(const vec<const double *> &col, int end, double *D, int d)
{
    const int nv = (int)col.size();
    int st = 0;
    if (nv == 2) {
        nux_V_AmB(col[1], col[0], D, d);
        return nux_V_unit_eps(D, D, d, NUX_tol_mach) != 0;
    }
    if (nv == 3) {
        nux_set_cir_tan_3pt(end == 0 ? 0 : 2, col[0], col[1], col[2], D, d, &st);
    } else if (end == 0) {
        nux_set_cub_dP_4pt(0, col[0], col[1], col[2], col[3], D, d, &st);
    } else {
        const size_t l = (size_t)nv - 4;
        nux_set_cub_dP_4pt(3, col[l], col[l + 1], col[l + 2], col[l + 3], D, d, &st);
    }
    return st == 0;
}

} // namespace

extern "C" {

NUX_SPLINE *nux_bs_cmp_cub_rintp(NUX_SP_ARRAY *A, double x, NUX_CPOINT *S, NUX_CPOINT *E, int a,
                                 int b, NUX_CPOINT *Cs, NUX_CPOINT *Ce, NUX_SPLINE **outS,
                                 NUX_SPLINE **outE, int *err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    if (outS)
        *outS = nullptr;
    if (outE)
        *outE = nullptr;
    if (!A || !A->sp1 || A->dim < 1 || A->nu < 2 || A->nv < 1 || ((Cs || Ce) && A->nv < 2)) {
        *err = 1;
        return nullptr;
    }
    const int d = A->dim, nu = A->nu, nv = A->nv;
    /* The grid as rows of point pointers; a broken link is refused. */
    vec<vec<const double *>> grid((size_t)nv);
    NUX_SRFPT *row = A->sp1;
    for (int r = 0; r < nv; ++r) {
        if (!row) {
            *err = 1;
            return nullptr;
        }
        NUX_SRFPT *p = row;
        for (int c = 0; c < nu; ++c, p = p->unext) {
            if (!p || !p->P) {
                *err = 1;
                return nullptr;
            }
            grid[(size_t)r].push_back(p->P);
        }
        row = row->vnext;
    }
    Family F;
    F.dim = d;
    F.stride = d + 2;
    F.periodic = a == 2;
    auto add_member = [&](const vec<const double *> &pts, const double *T0, const double *T1,
                          int c0, int c1) {
        Member m;
        for (const double *P : pts)
            m.pts.insert(m.pts.end(), P, P + d);
        m.np = (int)pts.size();
        m.T0 = T0;
        m.T1 = T1;
        m.c0 = c0;
        m.c1 = c1;
        F.mem.push_back(std::move(m));
    };
    for (int r = 0; r < nv; ++r)
        add_member(grid[(size_t)r], chain_at(S, r), chain_at(E, r), a, b);
    /* Extra rows a third of the row distance along the cross tangents. */
    vec<double> D((size_t)d);
    auto extra_row = [&](NUX_CPOINT *chain, bool at_end) -> bool {
        vec<double> pts((size_t)nu * (size_t)d);
        for (int k = 0; k < nu; ++k) {
            vec<const double *> col;
            for (int r = 0; r < nv; ++r)
                col.push_back(grid[(size_t)r][(size_t)k]);
            const double *I = at_end ? col[(size_t)nv - 1] : col[0];
            const double *M = at_end ? col[(size_t)nv - 2] : col[1];
            const double *G = chain_at(chain, k);
            if (G)
                D.assign(G, G + d);
            else if (!column_tangent(col, at_end ? 1 : 0, D.data(), d))
                return false;
            const double h = nux_v_dist(I, M, d) / 3.0;
            for (int q = 0; q < d; ++q)
                pts[(size_t)k * (size_t)d + (size_t)q] = at_end ? I[q] - h * D[(size_t)q]
                                                                : I[q] + h * D[(size_t)q];
        }
        vec<const double *> P;
        for (int k = 0; k < nu; ++k)
            P.push_back(pts.data() + (size_t)k * (size_t)d);
        add_member(P, nullptr, nullptr, 1, 1);
        return true;
    };
    const size_t rows = (size_t)nv;
    size_t startRow = 0, endRow = 0;
    if (Ce) {
        if (!extra_row(Ce, true)) {
            *err = 1;
            return nullptr;
        }
        endRow = F.mem.size();
    }
    if (Cs) {
        if (!extra_row(Cs, false)) {
            *err = 1;
            return nullptr;
        }
        startRow = F.mem.size();
    }
    for (Member &m : F.mem) {
        if (!interpolate(m, d, F.periodic, err))
            return nullptr;
        row_samples(m, d, x);
    }
    /* The first cubic takes the row interpolants' averaged knots. */
    for (size_t r = 0; r < rows; ++r) {
        F.mem[r].Q->next = F.mem[(r + 1) % rows].Q;
        F.mem[(r + 1) % rows].Q->prev = F.mem[r].Q;
    }
    for (size_t i = 0; i < F.mem.size(); ++i) {
        Member &m = F.mem[i];
        m.C = nux_bld_bs(d, nullptr, nullptr, 0, 3, nu - 1, 0, F.periodic ? 2 : 0);
        if (!m.C) {
            *err = 1;
            break;
        }
        if (i == 0) {
            nux_set_bs_ave_kn((int)rows, F.mem[0].Q, m.C);
            NUX_CNODE *nd = m.C->node0;
            for (int k = 0; k < nu; ++k, nd = nd->next)
                F.kv.push_back(*nd->t);
        } else {
            nux_set_bs_dup_kn(F.mem[0].C, m.C);
        }
        m.C->node = m.C->node0;
    }
    for (size_t r = 0; r < rows; ++r)
        F.mem[r].Q->next = F.mem[r].Q->prev = F.mem[r].Q;
    if (*err)
        return nullptr;
    for (size_t i = 0; i < F.mem.size(); ++i) {
        Member &m = F.mem[i];
        for (;;) {
            if (!fit(F, m, err))
                return nullptr;
            if (x <= 0.0)
                break;
            const vec<double> mids = failing_spans_rows(F, m);
            if (mids.empty())
                break;
            int added = 0;
            for (double u : mids)
                /* every row already has its samples and cubic */
                added += insert_everywhere(F, F.mem.size() - 1, u,
                                           [&](Member &o, size_t j, double *out) {
                    const double *lo = F.sample(o, j), *hi = F.sample(o, j + 1);
                    const double p = 0.5 * (lo[d] + hi[d]);
                    eval_Q(o, p, out, nullptr);
                    out[d] = p;
                    out[d + 1] = hi[d + 1];
                });
            if (added == 0)
                break;
        }
    }
    for (Member &m : F.mem)
        if (m.stale && !fit(F, m, err))
            return nullptr;
    for (Member &m : F.mem) {
        m.C->form = F.periodic ? 2 : 0;
        m.C->node = m.C->node0;
    }
    auto hand_out = [&](size_t idx, NUX_SPLINE **out) {
        if (!idx)
            return;
        NUX_SPLINE *C = F.mem[idx - 1].C;
        F.mem[idx - 1].C = nullptr;
        if (out)
            *out = C;
        else
            drop(C);
    };
    hand_out(startRow, outS);
    hand_out(endRow, outE);
    return ring_of(F);
}

} // extern "C"
