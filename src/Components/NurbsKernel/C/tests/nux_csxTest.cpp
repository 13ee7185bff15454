// Rings of curve/surface intersection records: insertion with merging and
// agreement of side marks, merging of working rings, end marks, the side
// post-pass and the thinning of a finished ring, over a plane patch and a
// straight curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct Csx : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The plane z = 0 over [0, 10] x [0, 10], parameters [0, 1] x [0, 1].
NUX_SURFACE *csx_plane()
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 10.0 * i;
        P[1] = 10.0 * j;
        P[2] = 0.0;
    });
}

// A header over a straight curve from (0, 5, -1) to (10, 5, 1) on [0, 1]
// (or the points given) and the plane.
struct CsxRing {
    nuxtest::Curve c;
    nuxtest::HeldSrf s;
    NUX_XCS_HEADER *h;
    explicit CsxRing(std::vector<double> pts = {0, 5, -1, 10, 5, 1}, std::vector<double> knots = {0, 1},
                     int degree = 1)
        : c(nux_crv_bs(nuxtest::make_spline(degree, knots, pts, 3, false))), s(csx_plane())
    {
        h = nux_bld_csxh_eps(c.get(), s.s, 0.01, nullptr);
    }
    ~CsxRing() { nux_db_csxh_eps(&h); }
    CsxRing(const CsxRing &) = delete;
    CsxRing &operator=(const CsxRing &) = delete;
    std::vector<NUX_CSXD_EPS *> recs() const { return nuxtest::ring_vec(h->csxd0); }
};

NUX_CSXD_EPS *csx_rec(double t, double u, double v, double dist, int from = 1, int to = -1)
{
    auto *r = static_cast<NUX_CSXD_EPS *>(nux_al_mem(sizeof(NUX_CSXD_EPS)));
    std::memset(r, 0, sizeof *r);
    r->next = r->prev = r;
    r->t = t;
    r->uv[0] = u;
    r->uv[1] = v;
    r->C[0] = 10.0 * u;
    r->C[1] = 10.0 * v;
    r->C[2] = dist;
    r->S[0] = 10.0 * u;
    r->S[1] = 10.0 * v;
    r->dist = dist;
    r->from = from;
    r->to = to;
    return r;
}

// Adds a record, freeing it when merged; the result of the insertion.
int csx_add(CsxRing &R, NUX_CSXD_EPS *r)
{
    const int linked = nux_csxd_add_data(r, R.h);
    if (!linked)
        nux_db_csxd_eps(&r);
    return linked;
}

TEST_F(Csx, InsertionKeepsTheRingInOrderOfT)
{
    CsxRing R;
    EXPECT_EQ(csx_add(R, csx_rec(0.5, 0.5, 0.5, 0)), 1);
    EXPECT_EQ(csx_add(R, csx_rec(0.9, 0.9, 0.5, 0)), 1);
    EXPECT_EQ(csx_add(R, csx_rec(0.1, 0.1, 0.5, 0)), 1);
    EXPECT_EQ(csx_add(R, csx_rec(0.7, 0.7, 0.5, 0)), 1);
    std::vector<double> t;
    for (NUX_CSXD_EPS *r : R.recs())
        t.push_back(r->t);
    EXPECT_EQ(t, (std::vector<double>{0.1, 0.5, 0.7, 0.9}));
}

// Two records of one place: the closer one's point wins, flags add up, an
// overlap mark holds; a hit at the same t but 1% of the u range
// away is another record.
TEST_F(Csx, RecordsAtOnePlaceMerge)
{
    CsxRing R;
    NUX_CSXD_EPS *a = csx_rec(0.5, 0.5, 0.5, 0.004, 0, 1);
    a->parallel = 1;
    ASSERT_EQ(csx_add(R, a), 1);
    NUX_CSXD_EPS *b = csx_rec(0.5 + 0.1 * NUX_tol_knot, 0.501, 0.5, 0.001, -1, 1);
    b->at_u_knot = 1;
    EXPECT_EQ(csx_add(R, b), 0);
    auto v = R.recs();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_DOUBLE_EQ(v[0]->dist, 0.001);
    EXPECT_DOUBLE_EQ(v[0]->uv[0], 0.501);
    EXPECT_EQ(v[0]->parallel, 1);
    EXPECT_EQ(v[0]->at_u_knot, 1);
    // The overlap side of the first is agreed onto the second.
    EXPECT_EQ(v[0]->from, 0);
    EXPECT_EQ(v[0]->to, 1);
    // u apart by 1% of the range: two records.
    EXPECT_EQ(csx_add(R, csx_rec(0.5, 0.511, 0.5, 0.0)), 1);
    EXPECT_EQ(R.recs().size(), 2u);
}

// A record within the point tolerance along the curve (t apart by more
// than the knot tolerance) is absorbed only when one of the two is far
// more accurate.
TEST_F(Csx, NearbyRecordsMergeOnlyWhenOneIsFarMoreAccurate)
{
    // |C'| = |(10, 0, 2)|: 0.5 NUX_tol_dist in space is dt below.
    const double L = std::sqrt(104.0), dt = 0.5 * NUX_tol_dist / L;
    struct Case {
        const char *name;
        double d0, d1;
        size_t recs;
    } cases[] = {
        {"one exact, one loose", 1e-9, 5e-7, 1},
        {"both loose", 4e-7, 5e-7, 2},
    };
    for (const Case &c : cases) {
        CsxRing R;
        csx_add(R, csx_rec(0.5, 0.5, 0.5, c.d0));
        csx_add(R, csx_rec(0.5 + dt, 0.5, 0.5, c.d1));
        EXPECT_EQ(R.recs().size(), c.recs) << c.name;
        EXPECT_DOUBLE_EQ(R.recs()[0]->dist, c.d0) << c.name;
    }
}

// A curve that stands still at its start: the merge must not divide by the
// vanishing derivative (which would make every nearby t "within the point
// tolerance").
TEST_F(Csx, VanishingDerivativeDoesNotMergeEverything)
{
    // Cubic with its first three control points coincident: C'(0) = 0.
    CsxRing R({0, 5, 0, 0, 5, 0, 0, 5, 0, 10, 5, 0}, {0, 0, 0, 1, 1, 1}, 3);
    csx_add(R, csx_rec(0.3, 0.0, 0.5, 0.0));
    EXPECT_EQ(csx_add(R, csx_rec(0.0, 0.0, 0.5, 1e-12)), 1);
    EXPECT_EQ(R.recs().size(), 2u);
}

// Marks of records at one place agree before the two merge: a boundary
// mark wins on both, a working or end mark takes the new record's side, a
// real side stays.
TEST_F(Csx, SideMarksOfOnePlaceAgree)
{
    struct Case {
        int x, y; // the ring's record's from, the new record's from
        int xo;   // the surviving record's from
        const char *name;
    } cases[] = {
        {2, 1, 2, "boundary wins"},
        {1, 2, 2, "boundary wins from the new one"},
        {-2, 1, 1, "end mark takes the new side"},
        {3, -1, -1, "working mark takes the new side"},
        {4, 3, 3, "undecided takes a one-sample side"},
        {1, -1, 1, "real side kept"},
    };
    for (const Case &c : cases) {
        CsxRing R;
        csx_add(R, csx_rec(0.5, 0.5, 0.5, 0.0, c.x, 1));
        EXPECT_EQ(csx_add(R, csx_rec(0.5, 0.5, 0.503, 0.0, c.y, 1)), 0) << c.name;
        auto v = R.recs();
        ASSERT_EQ(v.size(), 1u) << c.name;
        EXPECT_EQ(v[0]->from, c.xo) << c.name;
    }
}

// A closed curve crossing at its start: records at both ends stay two,
// agree their marks as one place, and get the end marks.
TEST_F(Csx, ClosedCurveCrossingAtItsStart)
{
    // Square loop through the plane: starts and ends at (5, 5, 0).
    CsxRing R({5, 5, 0, 5, 5, 4, 1, 5, 4, 1, 5, -4, 5, 5, -4, 5, 5, 0}, {0, 1, 2, 3, 4, 5}, 1);
    nux_set_form_crv_value(R.c.get(), 1);
    csx_add(R, csx_rec(0.0, 0.5, 0.5, 0.0, 3, 1));
    csx_add(R, csx_rec(5.0, 0.5, 0.5, 0.0, -1, 4));
    auto v = R.recs();
    ASSERT_EQ(v.size(), 2u);
    // 3 against -1 (the new, real side) takes it; 4 against 1 takes 1.
    EXPECT_EQ(v[0]->from, -1);
    EXPECT_EQ(v[1]->to, 1);
    nux_csxd_set_lr(R.h);
    EXPECT_EQ(v[0]->from, -2);
    EXPECT_EQ(v[1]->to, -2);
    EXPECT_NE(v[0]->to, -2);
    EXPECT_NE(v[1]->from, -2);
}

TEST_F(Csx, MergingAWorkingRingFreesWhatItAbsorbs)
{
    nuxtest::MemCount mc;
    {
        CsxRing R;
        csx_add(R, csx_rec(0.5, 0.5, 0.5, 0.0));
        NUX_CSXD_EPS *ring = nullptr;
        for (double t : {0.2, 0.5, 0.8}) {
            NUX_CSXD_EPS *r = csx_rec(t, t, 0.5, 1e-3);
            if (!ring) {
                ring = r;
            } else {
                r->next = ring;
                r->prev = ring->prev;
                ring->prev->next = r;
                ring->prev = r;
            }
        }
        nux_csxd_mrg_eps(R.h, &ring);
        EXPECT_EQ(ring, nullptr);
        EXPECT_EQ(R.recs().size(), 3u);
    }
    EXPECT_EQ(mc.blocks(), 0);
}

// The side post-pass: working marks to final ones; a tangent record on a
// domain edge gets 2 on the side where the curve leaves the domain.
TEST_F(Csx, SidePostPass)
{
    {
        CsxRing R;
        csx_add(R, csx_rec(0.2, 0.2, 0.5, 0.0, 3, -3));
        csx_add(R, csx_rec(0.4, 0.4, 0.5, 0.0, 4, -4));
        csx_add(R, csx_rec(0.6, 0.6, 0.5, 0.0, NUX_CSX_UNSET, 0));
        nux_csxd_fix_sides(R.h);
        std::vector<int> m;
        for (NUX_CSXD_EPS *r : R.recs()) {
            m.push_back(r->from);
            m.push_back(r->to);
        }
        EXPECT_EQ(m, (std::vector<int>{1, -1, 0, -2, 0, 0}));
    }
    struct Case {
        const char *name;
        std::vector<double> pts; // a straight curve lying in the plane
        double u, v;             // record on the edge
        int from, to;            // marks before
        int from2, to2;          // after
    } cases[] = {
        // Along y towards u = 0 ... moving to smaller u on the u-minimum
        // edge: the curve leaves after the record.
        {"u-min, leaving", {1, 5, 0, -1, 5, 0}, 0.0, 0.5, 0, 0, 0, 2},
        {"u-min, entering", {-1, 5, 0, 1, 5, 0}, 0.0, 0.5, 0, 0, 2, 0},
        {"u-max, leaving", {9, 5, 0, 11, 5, 0}, 1.0, 0.5, 0, 0, 0, 2},
        {"v-min, leaving", {5, 1, 0, 5, -1, 0}, 0.5, 0.0, 0, 0, 0, 2},
        {"v-max, entering", {5, 11, 0, 5, 9, 0}, 0.5, 1.0, 0, 0, 2, 0},
        {"a real side stays", {1, 5, 0, -1, 5, 0}, 0.0, 0.5, 1, -1, 1, -1},
    };
    for (const Case &c : cases) {
        CsxRing R(c.pts);
        NUX_CSXD_EPS *r = csx_rec(0.5, c.u, c.v, 0.0, c.from, c.to);
        r->parallel = 1;
        csx_add(R, r);
        nux_csxd_fix_sides(R.h);
        EXPECT_EQ(R.recs()[0]->from, c.from2) << c.name;
        EXPECT_EQ(R.recs()[0]->to, c.to2) << c.name;
    }
}

// Thinning: of two records at one point the one with an end or boundary
// mark stays, else the closer; interior records of an overlap run go.
TEST_F(Csx, ThinningKeepsMarkedAndCloserRecords)
{
    const double eps_t = 0.004; // below 1% of the curve's range
    {
        CsxRing R;
        csx_add(R, csx_rec(0.5, 0.5, 0.5, 2e-7, 1, -1));
        csx_add(R, csx_rec(0.5 + eps_t, 0.5, 0.5, 1e-7, 1, -1));
        nux_thin_Hcs(R.h);
        auto v = R.recs();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_DOUBLE_EQ(v[0]->dist, 1e-7);
    }
    {
        CsxRing R;
        csx_add(R, csx_rec(0.5, 0.5, 0.5, 2e-7, 1, -1));
        csx_add(R, csx_rec(0.5 + eps_t, 0.5, 0.5, 1e-7, 1, 2));
        csx_add(R, csx_rec(0.9, 0.9, 0.5, 0.0));
        nux_thin_Hcs(R.h);
        auto v = R.recs();
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0]->to, 2);
        EXPECT_EQ(v[0]->from, 1);
    }
    {
        // A far more accurate record stays although the other is marked.
        CsxRing R;
        csx_add(R, csx_rec(0.5, 0.5, 0.5, 1e-12, 1, -1));
        csx_add(R, csx_rec(0.5 + eps_t, 0.5, 0.5, 5e-9, 2, -1));
        nux_thin_Hcs(R.h);
        auto v = R.recs();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_DOUBLE_EQ(v[0]->dist, 1e-12);
    }
    {
        // Overlap run: 0.2 .. 0.8 within eps; the middle records go.
        CsxRing R;
        csx_add(R, csx_rec(0.2, 0.2, 0.5, 0.0, -1, 0));
        csx_add(R, csx_rec(0.4, 0.4, 0.5, 0.0, 0, 0));
        csx_add(R, csx_rec(0.6, 0.6, 0.5, 0.0, 0, 0));
        csx_add(R, csx_rec(0.8, 0.8, 0.5, 0.0, 0, 1));
        nux_thin_Hcs(R.h);
        std::vector<double> t;
        for (NUX_CSXD_EPS *r : R.recs())
            t.push_back(r->t);
        EXPECT_EQ(t, (std::vector<double>{0.2, 0.8}));
    }
}

} // namespace
