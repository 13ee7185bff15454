// Lockstep span refinement and rail blends between two parameter-space
// rails.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/surfaces/nux_srfrail.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

struct SrfrailLine {
    NUX_SPLINE *c;
    SrfrailLine(double u0, double v0, double u1, double v1)
    {
        const double A[2] = {u0, v0}, B[2] = {u1, v1};
        c = nux_bs_line_t2pt(0.0, 1.0, A, B, 2);
    }
    ~SrfrailLine() { nux_delete(&c); }
};

// Plane patch (u, v) -> origin + u U + v V on [0, 1]^2.
NUX_SURFACE *srfrail_plane(const double *O, const double *U, const double *V)
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
        for (int k = 0; k < 3; ++k)
            P[k] = O[k] + i * U[k] + j * V[k];
    });
}

std::vector<double> srfrail_vknots(const NUX_SURFACE *s)
{
    std::vector<double> k;
    const NUX_SNODE *n = s->node0;
    while (n->vprev)
        n = n->vprev;
    for (; n; n = n->vnext)
        k.push_back(*n->v);
    return k;
}

// A span that counts the requests it gets and fails its test until it is
// shorter than a limit.
struct SrfrailProbe {
    nux_span_fn fn;
    double a, b, limit;
    int *emitted;
    int *freed;
};

int srfrail_probe_cb(int req, NUX_SPAN_SET *set, int i, void **x, void **y)
{
    auto *p = reinterpret_cast<SrfrailProbe *>(set->span[i]);
    switch (req) {
    case NUX_SPAN_EMIT:
        ++*p->emitted;
        return 1;
    case NUX_SPAN_PREPARE:
        return 1;
    case NUX_SPAN_TEST:
        return p->b - p->a <= p->limit;
    case NUX_SPAN_FREE:
        ++*p->freed;
        delete p;
        set->span[i] = nullptr;
        return 1;
    case NUX_SPAN_SPLIT: {
        const double m = 0.5 * (p->a + p->b);
        *x = new SrfrailProbe{p->fn, p->a, m, p->limit, p->emitted, p->freed};
        *y = new SrfrailProbe{p->fn, m, p->b, p->limit, p->emitted, p->freed};
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

class NuxSrfRail : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfRail, SetSpanRefusesAnIndexOutsideTheSet)
{
    NUX_SPAN_SET *set = nux_bld_generic_span(2);
    ASSERT_NE(set, nullptr);
    int dummy = 0;
    EXPECT_EQ(nux_set_span(set, 2, &dummy), 1);
    EXPECT_EQ(nux_set_span(set, -1, &dummy), 1);
    EXPECT_EQ(nux_set_span(nullptr, 0, &dummy), 1);
    EXPECT_EQ(set->span[0], nullptr);
    EXPECT_EQ(set->span[1], nullptr);
    nux_generic_cleanup(set);
}

TEST_F(NuxSrfRail, RefinementHalvesUntilTheTestPassesAndFreesEveryHalf)
{
    struct Case {
        double limit;
        int intervals;
    } cases[] = {{1.0, 2}, {0.5, 2}, {0.3, 4}, {0.1, 16}, {-1.0, 512}};
    for (const Case &c : cases) {
        int emitted = 0, freed = 0;
        NUX_SPAN_SET *set = nux_bld_generic_span(1);
        nux_set_span(set, 0, new SrfrailProbe{srfrail_probe_cb, 0, 1, c.limit, &emitted, &freed});
        nux_generic_span_span(set);
        EXPECT_EQ(emitted, c.intervals) << c.limit;
        nux_generic_cleanup(set);
        // every span made (the start, and two per split) is freed once
        EXPECT_EQ(freed, 2 * c.intervals - 1) << c.limit;
    }
}

TEST_F(NuxSrfRail, StraightRailsSettleAtOnceIntoTwoBezierSegments)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    HeldSrf plane(srfrail_plane(O, U, V));
    SrfrailLine r1(0.2, 0, 0.2, 1), r2(0.8, 0, 0.8, 1);
    HeldSrf b(nux_srf_rail_blend(plane.s, plane.s, r1.c, r2.c, 0, 0, 1e-6, 0.0));
    ASSERT_NE(b.s, nullptr);
    EXPECT_EQ(b->mu, 3);
    EXPECT_EQ(b->mv, 3);
    EXPECT_EQ(b->nu, 1);
    EXPECT_EQ(b->nv + 3, 7); // rows
    const std::vector<double> want = {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};
    EXPECT_EQ(srfrail_vknots(b.s), want);
    // The blend runs straight across from one rail to the other.
    for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.25, 0.7, 1.0}) {
            double S[3];
            ASSERT_GE(nux_eval2_0(u, v, b.s, S), 0);
            EXPECT_NEAR(S[0], 0.2 + 0.6 * u, 1e-12);
            EXPECT_NEAR(S[1], v, 1e-12);
            EXPECT_NEAR(S[2], 0.0, 1e-12);
        }
}

TEST_F(NuxSrfRail, ARailThatNeverSettlesStopsAt512Segments)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    HeldSrf plane(srfrail_plane(O, U, V));
    SrfrailLine r1(0.2, 0, 0.2, 1), r2(0.8, 0, 0.8, 1);
    HeldSrf b(nux_srf_rail_blend(plane.s, plane.s, r1.c, r2.c, 0, 0, -1.0, 0.0));
    ASSERT_NE(b.s, nullptr);
    EXPECT_EQ(b->nv + 3, 1537);
    double S[3];
    ASSERT_GE(nux_eval2_0(0.5, 0.37, b.s, S), 0);
    EXPECT_NEAR(S[0], 0.5, 1e-12);
    EXPECT_NEAR(S[1], 0.37, 1e-12);
}

TEST_F(NuxSrfRail, BlendLeavesEachSurfaceAcrossItsRail)
{
    // Floor z = 0 and wall x = 1 (u up the wall); rails along y on both.
    const double O1[3] = {0, 0, 0}, U1[3] = {1, 0, 0}, V1[3] = {0, 1, 0};
    const double O2[3] = {1, 0, 0}, U2[3] = {0, 0, 1}, V2[3] = {0, 1, 0};
    HeldSrf floor(srfrail_plane(O1, U1, V1)), wall(srfrail_plane(O2, U2, V2));
    SrfrailLine r1(0.5, 0, 0.5, 1), r2(0.5, 0, 0.5, 1);
    // On the floor Y = (1, 0, 0) points toward the wall, on the wall Y =
    // (0, 0, 1) points up: unflipped, the section comes off the floor and
    // runs up into the wall; flipping the wall side makes it come down.
    for (int flip2 : {0, 1}) {
        HeldSrf b(nux_srf_rail_blend(floor.s, wall.s, r1.c, r2.c, 0, flip2, 1e-6, 0.0));
        ASSERT_NE(b.s, nullptr);
        for (double v : {0.0, 0.4, 1.0}) {
            double S[3], Su[3], Sv[3], T[3], Tu[3], Tv[3];
            ASSERT_GE(nux_eval2_1(0.0, v, b.s, S, Su, Sv), 0);
            ASSERT_GE(nux_eval2_1(1.0, v, b.s, T, Tu, Tv), 0);
            EXPECT_NEAR(S[0], 0.5, 1e-12);
            EXPECT_NEAR(S[2], 0.0, 1e-12);
            EXPECT_NEAR(T[2], 0.5, 1e-12);
            EXPECT_NEAR(T[0], 1.0, 1e-12);
            EXPECT_GT(Su[0], 0.0); // along the floor, toward the wall
            EXPECT_NEAR(Su[2], 0.0, 1e-12);
            EXPECT_NEAR(Tu[0], 0.0, 1e-12); // along the wall
            if (flip2)
                EXPECT_LT(Tu[2], 0.0);
            else
                EXPECT_GT(Tu[2], 0.0);
        }
    }
}

TEST_F(NuxSrfRail, MissingRailGivesNull)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    HeldSrf plane(srfrail_plane(O, U, V));
    SrfrailLine r1(0.2, 0, 0.2, 1);
    EXPECT_EQ(nux_srf_rail_blend(plane.s, plane.s, r1.c, nullptr, 0, 0, 1e-6, 0.0), nullptr);
    EXPECT_EQ(nux_srf_rail_blend(plane.s, nullptr, r1.c, r1.c, 0, 0, 1e-6, 0.0), nullptr);
}
