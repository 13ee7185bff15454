// Rings of curve/curve intersection records: order and merging of
// tolerance records, the two cleanings and the derived flags, and plain
// point and overlap insertion.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "nux_splineTestUtil.h"

namespace {

struct CcxRings : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_CCXD_EPS *cx_rec(double s, double t, double dist = 0.0)
{
    const double A[3] = {s, 0, 0}, B[3] = {s, dist, 0};
    return nux_bld_ccxd_eps(nullptr, nullptr, s, t, A, B, dist, 0, 3);
}

// Appends r (a ring of one) at the end of the ring at head.
template <class T> void cx_append(T *&head, T *r)
{
    if (!head) {
        head = r;
        return;
    }
    r->next = head;
    r->prev = head->prev;
    head->prev->next = r;
    head->prev = r;
}

std::vector<double> cx_ring_s(const NUX_XCC_HEADER *h)
{
    std::vector<double> out;
    if (const NUX_CCXD_EPS *r = h->ccxd0)
        do {
            out.push_back(r->s);
            r = r->next;
        } while (r != h->ccxd0);
    return out;
}

// Header over two straight curves (x axis from 0 to 10 and a copy).
struct CxHeader {
    nuxtest::Curve a, b;
    NUX_XCC_HEADER *h = nullptr;
    explicit CxHeader(double eps)
    {
        a.reset(nux_crv_bs(nuxtest::make_spline(1, {0, 10}, {0, 0, 10, 0}, 2, false)));
        b.reset(nux_crv_bs(nuxtest::make_spline(1, {0, 10}, {0, 0.05, 10, 0.05}, 2, false)));
        h = nux_bld_ccxh_eps(a.get(), b.get(), eps, nullptr);
    }
    ~CxHeader() { nux_db_ccxh_eps(&h); }
};

TEST_F(CcxRings, OrderBelowTheKnotToleranceMovesS)
{
    NUX_CCXD_EPS l{}, r{};
    l.s = 1.0 + 5e-11;
    r.s = 1.0;
    l.t = 2.0;
    r.t = 3.0;
    EXPECT_EQ(nux_ccxd_cmp_eps(&l, &r), -1);
    EXPECT_EQ(l.s, 1.0);
    l.s = 0.5;
    EXPECT_EQ(nux_ccxd_cmp_eps(&l, &r), -1);
    EXPECT_EQ(l.s, 0.5);
    // Equal s and t: the knot-side marks decide, else 0.
    l.s = r.s = 1.0;
    l.t = r.t = 3.0;
    EXPECT_EQ(nux_ccxd_cmp_eps(&l, &r), 0);
    l.at_s_knot = -1;
    r.at_s_knot = 1;
    EXPECT_EQ(nux_ccxd_cmp_eps(&l, &r), -1);
    l.at_s_knot = 1;
    r.at_s_knot = -1;
    EXPECT_EQ(nux_ccxd_cmp_eps(&l, &r), 1);
}

TEST_F(CcxRings, MergeOrdersAndFoldsEqualRecords)
{
    CxHeader H(0.1);
    NUX_CCXD_EPS *loose = nullptr;
    for (double s : {5.0, 1.0, 9.0, 3.0, 1.0 + 1e-12, 7.0}) {
        NUX_CCXD_EPS *r = cx_rec(s, s);
        r->from = s == 1.0 ? 1 : (s > 1.0 && s < 1.1 ? 0 : -1);
        r->md_A_to_B = s > 1.0 && s < 1.1;
        cx_append(loose, r);
    }
    nux_Hcc_merge(H.h, &loose);
    EXPECT_EQ(loose, nullptr);
    EXPECT_EQ(cx_ring_s(H.h), (std::vector<double>{1, 3, 5, 7, 9}));
    // The two records at 1 merged: 0 wins over 1, the foot flag taken over.
    EXPECT_EQ(H.h->ccxd0->from, 0);
    EXPECT_EQ(H.h->ccxd0->md_A_to_B, 1);
}

TEST_F(CcxRings, SecondCleaningSortsWholeRecordsAndMarksEnds)
{
    CxHeader H(0.1);
    // Built out of order with distinct flags that must travel with their
    // parameters; one record beyond eps, one exactly at eps.
    const double ss[] = {10.0, 4.0, 0.0, 6.0};
    const double dd[] = {0.05, 0.1, 0.05, 0.2};
    NUX_CCXD_EPS *ring = nullptr;
    for (int i = 0; i < 4; ++i) {
        NUX_CCXD_EPS *r = cx_rec(ss[i], ss[i], dd[i]);
        r->parallel = i + 10; // a tag, recomputed by the flag pass
        r->at_t_knot = 0;
        cx_append(ring, r);
    }
    H.h->ccxd0 = ring;
    int st = -1;
    nux_clean_Hcc_eps2(H.h, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(cx_ring_s(H.h), (std::vector<double>{0, 4, 10}));
    const NUX_CCXD_EPS *r0 = H.h->ccxd0, *r4 = r0->next, *r10 = r4->next;
    EXPECT_EQ(r4->dist, 0.1);
    EXPECT_EQ(r0->from, -1); // exactly at the open curve's start
    EXPECT_EQ(r10->to, -1);
    // Points travelled with their parameters.
    EXPECT_EQ(r4->A[0], 4.0);
    EXPECT_EQ(r10->A[0], 10.0);
    // Parallel lines: every record has parallel 1 after the flag pass.
    EXPECT_EQ(r4->parallel, 1);

    // 1e-12 inside the start keeps its computed value.
    CxHeader In(0.1);
    In.h->ccxd0 = cx_rec(1e-12, 1e-12, 0.05);
    NUX_CCXD_EPS *second = cx_rec(5.0, 5.0, 0.05);
    second->next = second->prev = In.h->ccxd0;
    In.h->ccxd0->next = In.h->ccxd0->prev = second;
    nux_clean_Hcc_eps2(In.h, &st);
    EXPECT_EQ(cx_ring_s(In.h), (std::vector<double>{1e-12, 5}));
    EXPECT_NE(In.h->ccxd0->from, -1);

    // A ring of one is left alone.
    CxHeader One(0.1);
    One.h->ccxd0 = cx_rec(2.0, 2.0, 0.5);
    One.h->ccxd0->from = 7;
    st = -1;
    nux_clean_Hcc_eps2(One.h, &st);
    EXPECT_EQ(st, -1);
    ASSERT_NE(One.h->ccxd0, nullptr);
    EXPECT_EQ(One.h->ccxd0->from, 7);
}

TEST_F(CcxRings, FirstCleaningReducesAChainToItsEnds)
{
    CxHeader H(0.1);
    NUX_CCXD_EPS *ring = nullptr;
    for (double s : {2.0, 3.0, 4.0, 5.0}) {
        NUX_CCXD_EPS *r = cx_rec(s, s);
        r->from = s == 2.0 ? 1 : 0;
        r->to = s == 5.0 ? 1 : 0;
        r->md_A_to_B = r->md_B_to_A = 1;
        cx_append(ring, r);
    }
    H.h->ccxd0 = ring;
    nux_clean_Hcc_eps1(H.h);
    EXPECT_EQ(cx_ring_s(H.h), (std::vector<double>{2, 5}));
}

TEST_F(CcxRings, PropertiesOfCrossingLines)
{
    nuxtest::Curve a(nux_crv_bs(nuxtest::make_spline(1, {0, 2}, {0, 0, 2, 2}, 2, false)));
    nuxtest::Curve b(nux_crv_bs(nuxtest::make_spline(1, {0, 1, 2}, {0, 2, 1, 1, 2, 0}, 2, false)));
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(a.get(), b.get(), 0.1, nullptr);
    const double P[3] = {1, 1, 0};
    h->ccxd0 = nux_bld_ccxd_eps(nullptr, nullptr, 1.0, 1.0, P, P, 0.0, 0, 2);
    int st = -1;
    nux_ccxd_prop(h, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(h->ccxd0->at_s_knot, 0);
    EXPECT_EQ(h->ccxd0->at_t_knot, 1);
    EXPECT_EQ(h->ccxd0->parallel, 0);
    EXPECT_EQ(h->ccxd0->md_A_to_B, 1);
    EXPECT_EQ(h->ccxd0->md_B_to_A, 1);
    nux_db_ccxh_eps(&h);
}

NUX_CCXD *cx_plain(double s, double t, double x, int ovl = 0)
{
    const double P[3] = {x, 0, 0};
    NUX_CCXD *r = nux_bld_ccxd(nullptr, nullptr, s, t, P, 3);
    r->ovl = ovl;
    return r;
}

std::vector<std::pair<double, int>> cx_plain_ring(const NUX_CCXH *h)
{
    std::vector<std::pair<double, int>> out;
    if (const NUX_CCXD *r = h->ccxd0)
        do {
            out.push_back({r->s, r->ovl});
            r = r->next;
        } while (r != h->ccxd0);
    return out;
}

// An overlap piece: start (ovl 1) followed by its end.
NUX_CCXD *cx_piece(double s0, double s1)
{
    NUX_CCXD *N = cx_plain(s0, s0, s0, 1), *E = cx_plain(s1, s1, s1);
    N->next = N->prev = E;
    E->next = E->prev = N;
    return N;
}

TEST_F(CcxRings, PlainInsertionDropsDuplicatesAndPointsInOverlaps)
{
    nuxtest::Curve a(nux_crv_bs(nuxtest::make_spline(1, {0, 10}, {0, 0, 0, 10, 0, 0}, 3, false)));
    NUX_CCXH *h = nux_bld_ccxh(a.get(), 0, nullptr);
    NUX_CCXD *cur = nullptr;
    nux_ccxd_ins(h, &cur, cx_plain(5, 5, 5));
    nux_ccxd_ins(h, &cur, cx_plain(1, 1, 1));
    nux_ccxd_ins(h, &cur, cx_plain(8, 8, 8));
    nux_ccxd_ins(h, &cur, cx_plain(5, 5, 5)); // duplicate
    EXPECT_EQ(cx_plain_ring(h), (std::vector<std::pair<double, int>>{{1, 0}, {5, 0}, {8, 0}}));
    // A point far in parameter but at a neighbour's place: only nux_ss_ins
    // drops it.
    nux_ss_ins(h, cx_plain(6, 2, 8), 3);
    EXPECT_EQ(cx_plain_ring(h).size(), 3u);
    // An overlap from 2 to 4, then a point inside it.
    nux_ccxd_int(h, &cur, cx_piece(2, 4), nullptr);
    nux_ccxd_ins(h, &cur, cx_plain(3, 3, 3));
    EXPECT_EQ(cx_plain_ring(h),
              (std::vector<std::pair<double, int>>{{1, 0}, {2, 1}, {4, 0}, {5, 0}, {8, 0}}));
    // An overlap arriving on the end of that one extends it; one whose end
    // reaches the start of a following overlap fuses with it.
    nux_ccxd_int(h, &cur, cx_piece(4, 4.5), nullptr);
    EXPECT_EQ(cx_plain_ring(h),
              (std::vector<std::pair<double, int>>{{1, 0}, {2, 1}, {4.5, 0}, {5, 0}, {8, 0}}));
    nux_ccxd_int(h, &cur, cx_piece(6, 7), nullptr);
    nux_ccxd_int(h, &cur, cx_piece(5.5, 6), nullptr);
    EXPECT_EQ(cx_plain_ring(h), (std::vector<std::pair<double, int>>{
                                    {1, 0}, {2, 1}, {4.5, 0}, {5, 0}, {5.5, 1}, {7, 0}, {8, 0}}));
    nux_db_ccxh(&h);
}

TEST_F(CcxRings, PlainCleaningKeepsOverlapStarts)
{
    nuxtest::Curve a(nux_crv_bs(nuxtest::make_spline(1, {0, 10}, {0, 0, 0, 10, 0, 0}, 3, false)));
    NUX_CCXH *h = nux_bld_ccxh(a.get(), 0, nullptr);
    // Point records out of order, a point coinciding with the overlap
    // start in front of it, two overlap starts at the same parameters.
    NUX_CCXD *recs[] = {cx_plain(3, 1, 3), cx_plain(2, 2, 2),    cx_plain(5, 5, 5),
                        cx_plain(5, 5, 5, 1), cx_plain(5, 5, 5, 1), cx_plain(6, 6, 6)};
    NUX_CCXD *ring = nullptr;
    for (NUX_CCXD *r : recs)
        cx_append(ring, r);
    h->ccxd0 = ring;
    nux_clean_Hcc(h);
    EXPECT_EQ(cx_plain_ring(h),
              (std::vector<std::pair<double, int>>{{2, 0}, {3, 0}, {5, 1}, {5, 1}, {6, 0}}));
    nux_db_ccxh(&h);
}

} // namespace
