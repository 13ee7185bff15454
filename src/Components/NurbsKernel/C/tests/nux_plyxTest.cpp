// Intersection of two polynomial pieces within a tolerance: capsule-pair
// classes, the damped Newton step, and the whole pair intersection against
// a dense-sampling oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_plyx.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_ccxTestUtil.h"
#include "nux_pieceTestUtil.h"

namespace {

struct PlyX : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SPLINE *plyx_cubic(const std::vector<double> &pts, double a = 0.0, double b = 1.0)
{
    return nuxtest::make_spline(3, {a, a, a, b, b, b}, pts, 2, false);
}

std::vector<NUX_CCXD_EPS *> plyx_ring(const NUX_PLY_PAIR &pr) { return nuxtest::ring_vec(pr.head); }

void plyx_pt(NUX_SPLINE *bs, double t, double *P)
{
    P[0] = P[1] = P[2] = 0.0;
    nux_eval_bs_0(t, bs, P);
}

double plyx_dist(const double *P, const double *Q)
{
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
}

// Runs the whole intersection and frees the ring with the test.
struct PlyxRun {
    nuxtest::HeldPiece A, B;
    NUX_PLY_PAIR pr;
    int result = 0, status = -1;
    PlyxRun(NUX_SPLINE *a, NUX_SPLINE *b, double eps) : A(a), B(b), pr{eps, A.p, B.p, nullptr}
    {
        result = nux_x_ply_ply_eps(&pr, &status);
    }
    ~PlyxRun() { nux_db_ccxdl_eps(&pr.head); }
    PlyxRun(const PlyxRun &) = delete;
    PlyxRun &operator=(const PlyxRun &) = delete;
    // Ring in ascending s, points on their pieces, within eps.
    void check() const
    {
        const auto v = plyx_ring(pr);
        for (size_t i = 0; i < v.size(); ++i) {
            double P[3], Q[3];
            plyx_pt(A.bs.get(), v[i]->s, P);
            plyx_pt(B.bs.get(), v[i]->t, Q);
            EXPECT_LT(plyx_dist(P, v[i]->A), 1e-9);
            EXPECT_LT(plyx_dist(Q, v[i]->B), 1e-9);
            EXPECT_LE(v[i]->dist, pr.eps + NUX_tol_dist);
            if (i) {
                EXPECT_LE(v[i - 1]->s, v[i]->s);
            }
        }
    }
};

TEST_F(PlyX, CapsulePairClasses)
{
    const double eps = 0.1;
    auto cap = [](double ox, double oy, double ax, double ay, double len, double rad, double spread) {
        NUX_CAP c{};
        c.origin[0] = ox, c.origin[1] = oy;
        const double l = std::hypot(ax, ay);
        c.axis[0] = ax / l, c.axis[1] = ay / l;
        c.length = len, c.radius = rad, c.spread = spread;
        return c;
    };
    struct Case {
        NUX_CAP a, b;
        int want;
    } cases[] = {
        {cap(0, 0, 1, 0, 2, 0, 0), cap(0, 5, 1, 0, 2, 0, 0), 0},            // far apart
        {cap(0, 0, 1, 0, 2, 0, 0), cap(1, -1, 0, 1, 2, 0, 0), 2},           // crossing
        {cap(0, 0, 1, 0, 2, 0, 0), cap(1, 0.05, 0, 1, 2, 0, 0), 3},         // a near miss
        {cap(0, 0, 1, 0, 2, 0, 0), cap(0, 0.05, 1, 0.001, 2, 0, 0.001), 3}, // nearly parallel
        {cap(0, 0, 1, 0, 2, 0, 0.2), cap(1, -1, 0, 1, 2, 0, 0), 1},         // bent: split
        {cap(0, 0, 1, 0, 2, 0, 0), cap(1, 0, 0, 1, 1e-12, 0, 0), 0},        // collapsed axis
        {cap(0, 0, 1, 0, 2, 0, 0.05), cap(0, 0.05, 1, 0.3, 2, 0, 0.05), 1}, // shallow, bent
    };
    for (const Case &c : cases)
        EXPECT_EQ(nux_ply_caps_class(&c.a, &c.b, eps, 2), c.want) << c.want;
}

TEST_F(PlyX, NewtonCrossingAndTouching)
{
    // Transversal: a cubic arch against a flat cubic.
    nuxtest::HeldPiece A(plyx_cubic({0, 0, 1, 2, 2, 2, 3, 0})), B(plyx_cubic({-1, 1, 0, 1, 2, 1, 4, 1}));
    double tA, tB, accA, accB;
    int near = 0, err = 0;
    EXPECT_EQ(nux_x_ply_ply_newton(nux_pow_ply(A.p), nux_pow_ply(B.p), 20, 0, 1, 0, 1, 0.2, 0.3, &tA, &tB, 0.1,
                                   &near, &accA, &accB, &err),
              1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(near, 1);
    double P[3], Q[3];
    plyx_pt(A.bs.get(), tA, P);
    plyx_pt(B.bs.get(), tB, Q);
    EXPECT_LT(plyx_dist(P, Q), NUX_tol_dist);
    EXPECT_NEAR(P[1], 1.0, NUX_tol_dist);
    EXPECT_GT(accA, 0.0);
    // Touching: a parabola on a line (parallel tangents at the touch) goes
    // through the plane step and stops at the touching point.
    nuxtest::HeldPiece C(nuxtest::make_spline(2, {-1, -1, 1, 1}, {-1, 1, 0, -1, 1, 1}, 2, false));
    nuxtest::HeldPiece D(plyx_cubic({-2, 0, -1, 0, 1, 0, 2, 0}));
    EXPECT_EQ(nux_x_ply_ply_newton(nux_pow_ply(C.p), nux_pow_ply(D.p), 30, -1, 1, 0, 1, 0.3, 0.55, &tA, &tB, 0.1,
                                   &near, &accA, &accB, &err),
              1);
    EXPECT_EQ(err, 0);
    plyx_pt(C.bs.get(), tA, P);
    plyx_pt(D.bs.get(), tB, Q);
    EXPECT_NEAR(P[0], 0.0, 1e-3);
    EXPECT_NEAR(Q[0], 0.0, 1e-3);
    EXPECT_LT(plyx_dist(P, Q), 1e-6);
}

TEST_F(PlyX, TransversalCrossingsBySearch)
{
    // An S-shaped cubic crossing an arch twice.
    PlyxRun X(plyx_cubic({0, 0, 1, 3, 2, -2, 3, 1}), plyx_cubic({-0.5, 0.2, 1, 1.0, 2, 1.0, 3.5, 0.2}), 0.1);
    EXPECT_EQ(X.status, 0);
    X.check();
    const auto v = plyx_ring(X.pr);
    ASSERT_GE(v.size(), 2u);
    int crossings = 0;
    for (NUX_CCXD_EPS *r : v)
        if (r->dist < NUX_tol_dist)
            ++crossings;
    EXPECT_GE(crossings, 2);
    for (NUX_CCXD_EPS *r : v) {
        EXPECT_EQ(r->parallel, 0);
        EXPECT_EQ(r->at_s_knot, 0);
    }
}

// One looped piece whose branches cross a line at its self-crossing: the
// same point twice, far apart along the loop, stays two crossings.
TEST_F(PlyX, LoopThroughOneCrossingKeepsBothBranches)
{
    // Branches meet at (0, 9/14) for t = 1/2 -+ sqrt(3/28).
    const double u = std::sqrt(3.0 / 28.0), y = 9.0 / 14;
    for (const double eps : {0.005, 0.1}) {
        PlyxRun X(plyx_cubic({-1, 0, 2, 1.5, -2, 1.5, 1, 0}), plyx_cubic({-2, y, -2.0 / 3, y, 2.0 / 3, y, 2, y}), eps);
        EXPECT_EQ(X.status, 0);
        X.check();
        const auto v = plyx_ring(X.pr);
        ASSERT_EQ(v.size(), 2u) << eps;
        EXPECT_NEAR(v[0]->s, 0.5 - u, 1e-9);
        EXPECT_NEAR(v[1]->s, 0.5 + u, 1e-9);
        EXPECT_NEAR(v[0]->t, v[1]->t, 1e-9);
    }
}

// A transversal crossing right beside the middle of the capsule tree's
// first split: the Newton run from the node's middle leaves its window, so
// the run from where the capsule axes cross (or a further split) must find
// it. Taken from a random stroke pair that once came back empty.
TEST_F(PlyX, CrossingNearANodeEnd)
{
    PlyxRun X(plyx_cubic({4.78114099, 4.92326468, 5.35388491, 5.07565839, 5.67063255, 5.15637035, 5.94364112,
                          5.12888625}),
              plyx_cubic({4.64404606, 4.35981685, 5.44752401, 5.15704154, 5.83654372, 5.35930008, 6.22317304,
                          5.33884148}),
              0.1);
    EXPECT_EQ(X.status, 0);
    X.check();
    const auto v = plyx_ring(X.pr);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_LT(v[0]->dist, NUX_tol_dist);
    EXPECT_NEAR(v[0]->A[0], 5.4987, 1e-3);
    EXPECT_NEAR(v[0]->A[1], 5.0981, 1e-3);
}

TEST_F(PlyX, SharedStartBendingApart)
{
    // Both start at the origin and bend to opposite sides.
    PlyxRun X(plyx_cubic({0, 0, 1, 1, 2, 1, 3, 2}), plyx_cubic({0, 0, 1, -1, 2, -1, 3, -2}), 0.1);
    EXPECT_EQ(X.status, 0);
    const auto v = plyx_ring(X.pr);
    // Settled by the contact analysis: no capsule tree was ever built.
    EXPECT_EQ(X.A.p->tree, nullptr);
    EXPECT_EQ(X.B.p->tree, nullptr);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->s, 0.0);
    EXPECT_EQ(v[0]->t, 0.0);
    EXPECT_EQ(v[0]->from, -1);
    EXPECT_EQ(v[0]->to, 1);
}

TEST_F(PlyX, IdenticalAndReversedPieces)
{
    const std::vector<double> p = {0, 0, 1, 2, 2, -1, 3, 1}, r = {3, 1, 2, -1, 1, 2, 0, 0};
    for (int rev = 0; rev < 2; ++rev) {
        PlyxRun X(plyx_cubic(p), plyx_cubic(rev ? r : p), 0.1);
        EXPECT_EQ(X.status, 0);
        EXPECT_EQ(X.result, rev ? -1 : 1);
        const auto v = plyx_ring(X.pr);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0]->s, 0.0);
        EXPECT_EQ(v[0]->t, rev ? 1.0 : 0.0);
        EXPECT_EQ(v[1]->t, rev ? 0.0 : 1.0);
        EXPECT_EQ(v[0]->from, -1);
        EXPECT_EQ(v[0]->to, 0);
        EXPECT_EQ(v[1]->from, 0);
        EXPECT_EQ(v[1]->to, -1);
    }
}

TEST_F(PlyX, FarBoxesGiveNothing)
{
    // The boxes part by 0.15 = 1.5 eps.
    PlyxRun X(plyx_cubic({0, 0, 1, 1, 2, 1, 3, 0}), plyx_cubic({0, 1.15, 1, 2, 2, 2, 3, 1.15}), 0.1);
    EXPECT_EQ(X.result, 0);
    EXPECT_EQ(X.status, 0);
    EXPECT_EQ(X.pr.head, nullptr);
}

// The search works within each piece's own knots: pieces over short, long
// or far parameter ranges give the records of the same pieces over [0, 1],
// their parameters mapped.
TEST_F(PlyX, RecordsDoNotDependOnThePiecesKnots)
{
    const struct Pair {
        const char *name;
        std::vector<double> a, b;
        double eps;
    } pairs[] = {
        {"two crossings", {0, 0, 1, 3, 2, -2, 3, 1}, {-0.5, 0.2, 1, 1.0, 2, 1.0, 3.5, 0.2}, 0.1},
        {"near tangent", {0, 0, 1, 1.3, 2, 1.3, 3, 0}, {-1, 1.025, 0, 1.025, 2, 1.025, 4, 1.025}, 0.1},
        {"crossing near a node end",
         {4.78114099, 4.92326468, 5.35388491, 5.07565839, 5.67063255, 5.15637035, 5.94364112, 5.12888625},
         {4.64404606, 4.35981685, 5.44752401, 5.15704154, 5.83654372, 5.35930008, 6.22317304, 5.33884148}, 0.1},
    };
    const struct Range {
        double a0, a1, b0, b1;
    } ranges[] = {{10, 10.0001, -300, 700}, {-2e-5, 3e-5, 5, 6}, {1e3, 4e3, 0.25, 0.5}};
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.name);
        PlyxRun unit(plyx_cubic(p.a), plyx_cubic(p.b), p.eps);
        ASSERT_EQ(unit.status, 0);
        const auto want = plyx_ring(unit.pr);
        ASSERT_FALSE(want.empty());
        for (const Range &r : ranges) {
            SCOPED_TRACE(testing::Message() << "A over [" << r.a0 << ", " << r.a1 << "], B over [" << r.b0 << ", "
                                            << r.b1 << "]");
            PlyxRun X(plyx_cubic(p.a, r.a0, r.a1), plyx_cubic(p.b, r.b0, r.b1), p.eps);
            EXPECT_EQ(X.status, 0);
            X.check();
            const auto got = plyx_ring(X.pr);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_LT(plyx_dist(got[i]->A, want[i]->A), 1e-7) << i;
                EXPECT_LT(plyx_dist(got[i]->B, want[i]->B), 1e-7) << i;
                EXPECT_NEAR(got[i]->dist, want[i]->dist, 1e-7) << i;
                EXPECT_NEAR((got[i]->s - r.a0) / (r.a1 - r.a0), want[i]->s, 1e-7) << i;
                EXPECT_NEAR((got[i]->t - r.b0) / (r.b1 - r.b0), want[i]->t, 1e-7) << i;
            }
        }
    }
}

TEST_F(PlyX, NearTangentApproachBelowEps)
{
    // An arch whose top passes 0.05 under a straight cubic: one point, its
    // separation perpendicular to both.
    PlyxRun X(plyx_cubic({0, 0, 1, 1.3, 2, 1.3, 3, 0}), plyx_cubic({-1, 1.025, 0, 1.025, 2, 1.025, 4, 1.025}), 0.1);
    EXPECT_EQ(X.status, 0);
    X.check();
    const auto v = plyx_ring(X.pr);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0]->dist, 0.05, 1e-6);
    EXPECT_EQ(v[0]->md_A_to_B, 1);
    EXPECT_EQ(v[0]->md_B_to_A, 1);
    EXPECT_NEAR(v[0]->s, 0.5, 1e-6);
}

// Nearly parallel spans a near miss apart, beside a crossing of the same
// pair (from a seeded random curve pair): their tangent lines meet far
// outside any window, so the plain step only bounces between the bounds.
TEST_F(PlyX, NearMissBesideACrossing)
{
    auto A = [] {
        return plyx_cubic({3.8635066471651909, 4.4901174398671166, 4.0776268783842502, 4.3041868126132661,
                           4.2688737988997749, 3.9244714771494027, 4.6353530940046808, 2.9473489002415665},
                          2, 3);
    };
    auto B = [] {
        return plyx_cubic({3.6519012092612684, 4.7830580594018102, 4.32348765255567, 3.9200047281598347,
                           4.2835711461528145, 3.7701702504340533, 4.2164061581190229, 3.649251528065582});
    };
    // The closest approach, 0.0148 apart at about (2.4906, 0.4202), from
    // the middles of windows around it.
    {
        nuxtest::HeldPiece a(A()), b(B());
        double tA, tB, accA, accB;
        int near = 0, err = 0;
        EXPECT_EQ(nux_x_ply_ply_newton(nux_pow_ply(a.p), nux_pow_ply(b.p), 10, 2.375, 2.5, 0.375, 0.5, 2.4375,
                                       0.4375, &tA, &tB, 0.1, &near, &accA, &accB, &err),
                  1);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(near, 1);
        EXPECT_NEAR(tA, 2.4906, 1e-3);
        EXPECT_NEAR(tB, 0.4202, 1e-3);
        double P[3], Q[3];
        plyx_pt(a.bs.get(), tA, P);
        plyx_pt(b.bs.get(), tB, Q);
        EXPECT_NEAR(plyx_dist(P, Q), 0.014779, 1e-5);
    }
    // The whole pair: the crossing and the near miss each have a point.
    PlyxRun X(A(), B(), 0.1);
    EXPECT_EQ(X.status, 0);
    X.check();
    bool crossing = false, miss = false;
    for (NUX_CCXD_EPS *r : plyx_ring(X.pr)) {
        crossing = crossing || (std::fabs(r->s - 2.0422) < 1e-3 && r->dist < NUX_tol_dist);
        miss = miss || (std::fabs(r->s - 2.4906) < 1e-3 && std::fabs(r->dist - 0.014779) < 1e-5);
    }
    EXPECT_TRUE(crossing);
    EXPECT_TRUE(miss);
}

TEST_F(PlyX, EndOnInteriorAndSpecialSegment)
{
    // A's end lies inside B: an end hit at A's end knot.
    PlyxRun X(plyx_cubic({0, 0, 1, 1, 2, 1, 1.5, 2}), plyx_cubic({0, 2, 1, 2, 2, 2, 3, 2}), 0.1);
    EXPECT_EQ(X.status, 0);
    X.check();
    auto v = plyx_ring(X.pr);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->s, 1.0);
    EXPECT_EQ(v[0]->at_s_knot, 1);
    EXPECT_EQ(v[0]->to, -1);
    // Two segments crossing at their middles: special path, one point,
    // both overlap flags "apart".
    PlyxRun S(nuxtest::make_spline(1, {0, 1}, {0, 0, 2, 2}, 2, false),
              nuxtest::make_spline(1, {0, 1}, {0, 2, 2, 0}, 2, false), 0.1);
    EXPECT_EQ(S.status, 0);
    v = plyx_ring(S.pr);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0]->s, 0.5, 1e-12);
    EXPECT_EQ(v[0]->parallel, 0);
    EXPECT_EQ(v[0]->from, 1);
    EXPECT_EQ(v[0]->to, 1);
}

// Random cubic pairs: every local minimum of the distance under eps/2
// found by dense sampling has a record near it, and records are sound.
TEST_F(PlyX, RandomPairsAgainstDenseSampling)
{
    nuxtest::Rng rng(44);
    const double eps = 0.1;
    const int N = 400;
    for (int c = 0; c < 60; ++c) {
        std::vector<double> p, q;
        for (int i = 0; i < 4; ++i) {
            p.push_back(i + rng.uniform(-0.5, 0.5));
            p.push_back(rng.uniform(-1.5, 1.5));
            q.push_back(rng.uniform(-0.5, 3.5));
            q.push_back(i - 1.5 + rng.uniform(-0.5, 0.5));
        }
        PlyxRun X(plyx_cubic(p), plyx_cubic(q), eps);
        EXPECT_EQ(X.status, 0) << c;
        X.check();
        const auto v = plyx_ring(X.pr);
        // Closest point of B for each sample of A.
        std::vector<double> d(N + 1), tb(N + 1);
        for (int i = 0; i <= N; ++i) {
            double P[3];
            plyx_pt(X.A.bs.get(), double(i) / N, P);
            d[i] = HUGE_VAL;
            for (int j = 0; j <= N; ++j) {
                double Q[3];
                plyx_pt(X.B.bs.get(), double(j) / N, Q);
                const double e = plyx_dist(P, Q);
                if (e < d[i])
                    d[i] = e, tb[i] = double(j) / N;
            }
        }
        for (int i = 1; i < N; ++i) {
            if (!(d[i] < eps / 2 && d[i] <= d[i - 1] && d[i] <= d[i + 1]))
                continue;
            // An interior minimum of A against B away from B's ends.
            if (tb[i] <= 0.0 || tb[i] >= 1.0)
                continue;
            bool found = false;
            for (NUX_CCXD_EPS *r : v)
                if (std::fabs(r->s - double(i) / N) < 0.03)
                    found = true;
            EXPECT_TRUE(found) << "case " << c << " s " << double(i) / N << " d " << d[i];
        }
    }
}

TEST_F(PlyX, MemoryReturnsAfterEveryEntry)
{
    nuxtest::Spline a(plyx_cubic({0, 0, 1, 3, 2, -2, 3, 1})), b(plyx_cubic({-0.5, 0.2, 1, 1.0, 2, 1.0, 3.5, 0.2}));
    nuxtest::MemCount mc;
    {
        nuxtest::HeldPiece A(a.get(), false), B(b.get(), false);
        A.p->keep = 0; // the search consumes a handed-over tree
        NUX_PLY_PAIR pr{0.1, A.p, B.p, nullptr};
        int st = 0;
        nux_x_ply_ply_eps(&pr, &st);
        EXPECT_NE(pr.head, nullptr);
        nux_db_ccxdl_eps(&pr.head);
    }
    EXPECT_EQ(mc.blocks(), 0);
}

} // namespace
