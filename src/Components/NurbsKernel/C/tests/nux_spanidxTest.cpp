// Span search by bisection: the span it finds is the one the walk finds,
// the table is made on far jumps only, and every change of a spline leaves
// evaluation equal to that of a fresh copy (the table never answers for a
// chain it was not made from).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spanidx.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_splineTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

class NuxSpanSearch : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Spline of n spans, degree m, with some multiple knots.
NUX_SPLINE *long_spline(Rng &r, int m, int n, int dim)
{
    const std::vector<double> knots = random_knots(r, m, n, true);
    std::vector<double> pts((size_t)(n + m) * dim);
    for (double &v : pts)
        v = r.uniform(-5.0, 5.0);
    return make_spline(m, knots, pts, dim, false);
}

// Position of nd in the chain from node0 (-1 when not on it).
int node_offset(const NUX_SPLINE *bs, const NUX_CNODE *nd)
{
    int k = 0;
    for (const NUX_CNODE *p = bs->node0; p; p = p->next, ++k)
        if (p == nd)
            return k;
    return -1;
}

NUX_CNODE *step(NUX_CNODE *p, int k)
{
    while (k-- > 0 && p->next)
        p = p->next;
    return p;
}

// Coordinates of the last control point.
double *last_pw(NUX_SPLINE *bs)
{
    NUX_CNODE *p = bs->node0;
    while (p->next && p->next->Pw)
        p = p->next;
    return p->Pw;
}

// The span of t by a scan from node0: the last node of [node0, noden->prev]
// whose knot is at or below t (node0 below the second knot).
const NUX_CNODE *scan_span(const NUX_SPLINE *bs, double t)
{
    const NUX_CNODE *L = bs->noden->prev;
    const NUX_CNODE *s = bs->node0;
    if (bs->n <= 1 || t < *s->next->t)
        return s;
    while (s != L && t >= *s->next->t)
        s = s->next;
    return s;
}

TEST_F(NuxSpanSearch, FarJumpsFindTheScannedSpan)
{
    Rng r(7);
    for (int m : {1, 2, 3, 5}) {
        Spline bs(long_spline(r, m, 3000, 2));
        ASSERT_TRUE(bs);
        EXPECT_EQ(nux_bs_has_spans(bs.get()), 0);
        const double a = *bs->node0->t, b = *bs->noden->t;
        std::vector<double> ts;
        for (int i = 0; i < 400; ++i)
            ts.push_back(r.uniform(a, b));
        // Every interior knot exactly, from far away each time.
        int k = 0;
        for (NUX_CNODE *p = bs->node0->next; p != bs->noden; p = p->next, ++k)
            if (k % 37 == 0) {
                ts.push_back(*p->t);
                ts.push_back(k % 2 ? a : b);
            }
        double P[2];
        for (double t : ts) {
            NUX_CPOINT c = {nullptr, nullptr, P};
            ASSERT_EQ(nux_eval_bs(t, 0, bs.get(), &c), 1);
            EXPECT_EQ(bs->node, scan_span(bs.get(), t)) << "m " << m << " t " << t;
            // The slot path picks the same span away from the knots.
            if (std::fabs(t - *bs->node->t) > 1e-9 && std::fabs(t - *bs->node->next->t) > 1e-9) {
                bs->node = bs->node0;
                ASSERT_EQ(nux_eval1_0(t, bs.get(), P), 0);
                EXPECT_EQ(bs->node, scan_span(bs.get(), t));
            }
        }
        EXPECT_EQ(nux_bs_has_spans(bs.get()), 1);
    }
}

TEST_F(NuxSpanSearch, SweepsAndShortSplinesMakeNoTable)
{
    Rng r(8);
    Spline shortbs(long_spline(r, 3, 6, 3));
    Spline longbs(long_spline(r, 3, 500, 3));
    double P[3];
    for (NUX_SPLINE *bs : {shortbs.get(), longbs.get()}) {
        const double a = *bs->node0->t, b = *bs->noden->t;
        for (int i = 0; i <= 4000; ++i)
            ASSERT_EQ(nux_eval1_0(a + (b - a) * i / 4000.0, bs, P), 0);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(nux_eval1_0(r.uniform(a, b), bs, P), 0);
    }
    EXPECT_EQ(nux_bs_has_spans(shortbs.get()), 0);
    EXPECT_EQ(nux_bs_has_spans(longbs.get()), 1);
    // A sweep over simple knots moves a span at a time and never needs it.
    int err = 0;
    std::vector<double> pts(3 * 503);
    for (size_t q = 0; q < pts.size(); ++q)
        pts[q] = std::sin(0.1 * (double)q);
    Spline even(nux_bs_array(3, 500, nullptr, 0, pts.data(), 3, 0, &err));
    ASSERT_TRUE(even);
    for (int i = 0; i <= 4000; ++i)
        ASSERT_EQ(nux_eval1_0(500.0 * i / 4000.0, even.get(), P), 0);
    EXPECT_EQ(nux_bs_has_spans(even.get()), 0);
}

// Far jumps through the entry take the table's span straight away when t
// lies well inside it; at a knot, within the knot tolerance of one or just
// outside it, the entry must still answer as the class slot does: the same
// code, bits and cursor, on either side, for every order.
TEST_F(NuxSpanSearch, EntryAnswersAsTheSlotAroundKnots)
{
    NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_SPLINE_ID);
    ASSERT_TRUE(rec && rec->eval.eval1);
    Rng r(31);
    struct Shape {
        int m, dim;
        bool rational;
    };
    const Shape shapes[] = {{3, 3, false}, {3, 2, false}, {3, 3, true}, {3, 1, false},
                            {2, 3, true}, {5, 2, false}, {1, 4, false}};
    for (const Shape &sh : shapes) {
        const std::vector<double> knots = random_knots(r, sh.m, 60, true);
        const int pd = sh.dim + (sh.rational ? 1 : 0);
        std::vector<double> pts((size_t)(knots.size() - sh.m + 1) * (size_t)pd);
        for (size_t q = 0; q < pts.size(); ++q)
            pts[q] = (sh.rational && q % (size_t)pd == (size_t)sh.dim) ? r.uniform(0.5, 2.0) : r.uniform(-3.0, 3.0);
        Spline a(make_spline(sh.m, knots, pts, sh.dim, sh.rational));
        Spline b(make_spline(sh.m, knots, pts, sh.dim, sh.rational));
        ASSERT_TRUE(a && b);
        const double t0 = *a->node0->t, t1 = *a->noden->t, e = (t1 - t0) * NUX_tol_mach;
        std::vector<double> ts;
        for (int i = 0; i < 100; ++i)
            ts.push_back(r.uniform(t0, t1));
        for (NUX_CNODE *p = a->node0; p; p = p->next) {
            const double k = *p->t;
            for (double f : {0.0, 0.5, 1.0, 2.0, 8.0, 1e3})
                for (double sign : {-1.0, 1.0})
                    ts.push_back(k + sign * f * e);
            ts.push_back(std::nextafter(k + e, t1 + 1.0));
            ts.push_back(std::nextafter(k - e, t0 - 1.0));
            if (p == a->noden)
                break;
        }
        // Every parameter far from the one before, so each is a jump.
        std::vector<double> order;
        for (size_t i = 0; i < ts.size(); ++i) {
            order.push_back(ts[i]);
            order.push_back(ts[(i * 7919 + ts.size() / 2) % ts.size()]);
        }
        const int d = sh.dim;
        std::vector<double> P(3 * (size_t)d), Q(3 * (size_t)d);
        double *po[3] = {P.data(), P.data() + d, P.data() + 2 * d};
        double *qo[3] = {Q.data(), Q.data() + d, Q.data() + 2 * d};
        int cnt = 0;
        for (double t : order) {
            const int side = cnt % 2 ? -1 : 1, nder = std::min(cnt % 3, sh.m);
            ++cnt;
            std::fill(P.begin(), P.end(), -7.0);
            std::fill(Q.begin(), Q.end(), -7.0);
            const int ra = nux_eval1_n(t, a.get(), side, nder, po);
            const int rb = rec->eval.eval1(t, b.get(), side, nder, qo);
            ASSERT_EQ(ra, rb) << "m " << sh.m << " t " << t << " side " << side;
            ASSERT_EQ(std::memcmp(P.data(), Q.data(), sizeof(double) * P.size()), 0)
                << "m " << sh.m << " t " << t << " side " << side << " nder " << nder;
            ASSERT_EQ(node_offset(a.get(), a->node), node_offset(b.get(), b->node)) << "t " << t;
        }
        EXPECT_EQ(nux_bs_has_spans(a.get()), 1);
    }
}

// Evaluates spline and a fresh copy of it at random parameters (away from
// knots, so the cursor history does not matter) and expects the same bits.
void expect_fresh(NUX_SPLINE *bs, Rng &r, const std::string &what)
{
    Spline fresh(nux_bs_copy(bs, nullptr, nullptr));
    ASSERT_TRUE(fresh) << what;
    ASSERT_EQ(nux_bs_has_spans(fresh.get()), 0);
    const int d = bs->dim;
    const double a = *bs->node0->t, b = *bs->noden->t;
    std::vector<double> P(3 * (size_t)d), Q(3 * (size_t)d);
    double *po[3] = {P.data(), P.data() + d, P.data() + 2 * d};
    double *qo[3] = {Q.data(), Q.data() + d, Q.data() + 2 * d};
    for (int i = 0; i < 300; ++i) {
        const double t = r.uniform(a, b);
        const int rp = nux_eval1_n(t, bs, 1, 2, po);
        const int rq = nux_eval1_n(t, fresh.get(), 1, 2, qo);
        ASSERT_EQ(rp, rq) << what << " t " << t;
        ASSERT_EQ(std::memcmp(P.data(), Q.data(), sizeof(double) * P.size()), 0) << what << " t " << t;
    }
}

// Jumps around so that the spline holds a table made from its present chain.
void jump_around(NUX_SPLINE *bs, Rng &r)
{
    std::vector<double> P((size_t)bs->dim);
    const double a = *bs->node0->t, b = *bs->noden->t;
    for (int i = 0; i < 40; ++i)
        nux_eval1_0(r.uniform(a, b), bs, P.data());
    ASSERT_EQ(nux_bs_has_spans(bs), 1);
}

struct Change {
    const char *name;
    std::function<void(NUX_SPLINE *&, Rng &)> apply;
};

TEST_F(NuxSpanSearch, EveryChangeLeavesFreshResults)
{
    const double shift[3] = {0.5, -1.0, 2.0};
    const std::vector<Change> changes = {
        {"knot insertion",
         [](NUX_SPLINE *&bs, Rng &r) {
             for (int i = 0; i < 20; ++i)
                 nux_bs_ins_kn(r.uniform(*bs->node0->t, *bs->noden->t), 1, bs);
         }},
        {"knot insertion (add)",
         [](NUX_SPLINE *&bs, Rng &r) {
             for (int i = 0; i < 20; ++i)
                 nux_bs_add_kn(r.uniform(*bs->node0->t, *bs->noden->t), 2, bs);
         }},
        {"knot removal",
         [](NUX_SPLINE *&bs, Rng &) {
             for (int i = 0; i < 15; ++i) {
                 bs->node = step(bs->node0, 3 * i + 2);
                 nux_bs_rem_knot(bs, 0.0, 2);
             }
         }},
        {"degree raising", [](NUX_SPLINE *&bs, Rng &) { ASSERT_EQ(nux_set_deg_bs(bs, bs->m + 1), 0); }},
        {"split",
         [](NUX_SPLINE *&bs, Rng &) {
             NUX_SPLINE *front = nullptr;
             const double mid = 0.5 * (*bs->node0->t + *bs->noden->t);
             ASSERT_GE(nux_bs_split(bs, mid, &front), 0);
             if (front && front != bs)
                 nux_delete(&front);
         }},
        {"trim",
         [](NUX_SPLINE *&bs, Rng &) {
             const double a = *bs->node0->t, b = *bs->noden->t;
             nux_bs_end_trim(a + 0.2 * (b - a), b - 0.3 * (b - a), bs);
         }},
        {"extension", [](NUX_SPLINE *&bs, Rng &) { nux_bs_xtd_right(bs, *bs->noden->t + 3.0); }},
        {"merge",
         [](NUX_SPLINE *&bs, Rng &r) {
             NUX_SPLINE *b = long_spline(r, bs->m, 80, bs->dim);
             std::memcpy(b->node0->Pw, last_pw(bs),
                         sizeof(double) * (size_t)bs->dim);
             nux_bs_re_par(*bs->noden->t, b);
             nux_bs_merge(bs, &b);
             if (b)
                 nux_delete(&b);
         }},
        {"reversal", [](NUX_SPLINE *&bs, Rng &) { nux_bs_rev_dir(bs); }},
        {"reparameterisation", [](NUX_SPLINE *&bs, Rng &) { nux_bs_re_par(-40.0, bs); }},
        {"translation", [&](NUX_SPLINE *&bs, Rng &) { ASSERT_EQ(nux_translate(bs, shift), 0); }},
        {"point edit",
         [](NUX_SPLINE *&bs, Rng &r) {
             for (NUX_CNODE *p = bs->node0; p && p->Pw; p = p->next)
                 p->Pw[0] += r.uniform(-1.0, 1.0);
             nux_bs_changed(bs, NUX_CHG_BOX);
         }},
        {"knots moved unannounced",
         [](NUX_SPLINE *&bs, Rng &) {
             // Shift every knot double once (runs share one double).
             NUX_CNODE *p = bs->node0;
             while (p->prev)
                 p = p->prev;
             for (const double *last = nullptr; p; p = p->next)
                 if (p->t != last) {
                     *p->t = 3.0 * *p->t + 11.0;
                     last = p->t;
                 }
         }},
        {"copy",
         [](NUX_SPLINE *&bs, Rng &) {
             NUX_SPLINE *cp = nux_bs_copy(bs, nullptr, nullptr);
             nux_delete(&bs);
             bs = cp;
         }},
        {"write and read",
         [](NUX_SPLINE *&bs, Rng &) {
             NUX_SPLINE *back = static_cast<NUX_SPLINE *>(round_trip(bs));
             ASSERT_NE(back, nullptr);
             nux_delete(&bs);
             bs = back;
         }},
    };
    Rng r(99);
    for (const Change &c : changes) {
        NUX_SPLINE *bs = long_spline(r, 3, 200, 3);
        ASSERT_NE(bs, nullptr);
        jump_around(bs, r);
        c.apply(bs, r);
        ASSERT_NE(bs, nullptr) << c.name;
        expect_fresh(bs, r, c.name);
        // And again once a table has been made from the changed chain.
        jump_around(bs, r);
        expect_fresh(bs, r, c.name);
        nux_delete(&bs);
    }
}

} // namespace
