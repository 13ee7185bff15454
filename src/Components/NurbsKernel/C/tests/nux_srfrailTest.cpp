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

namespace {

// Degree-2 curve in the parameter plane over [0, 1] with control points
// a, b, c.
NUX_SPLINE *srfrail_quad(const double *a, const double *b, const double *c)
{
    return nuxtest::make_spline(2, {0, 0, 1, 1}, {a[0], a[1], b[0], b[1], c[0], c[1]}, 2, false);
}

} // namespace

// The rail span's data: the block in its stated order, the middle values,
// the Hermite test (exact on a curve of degree 3 or less in t, however
// curved) and the halves sharing the parent's middle values.
TEST_F(NuxSrfRail, RailSpanFillsItsBlockTestsItsMiddleAndSplitsAtIt)
{
    const double O[3] = {1, 2, 3}, U[3] = {2, 0, 0}, V[3] = {0, 3, 0};
    HeldSrf plane(srfrail_plane(O, U, V));
    const double a[2] = {0.1, 0.1}, b[2] = {0.5, 0.9}, c[2] = {0.9, 0.2};
    NUX_SPLINE *rail = srfrail_quad(a, b, c);
    double block[NUX_RAIL_BLOCK];
    NUX_RAIL_SPAN *r = nux_srf_rail_blend_data(block, rail, plane.s, 1e-12);
    ASSERT_NE(r, nullptr);
    // P(t0), P(t1), X(t0), X(t1), Y(t0), Y(t1), uv, uv', each end in turn
    const double want[NUX_RAIL_BLOCK] = {1.2, 2.3,  3, 2.8,  2.6,  3, 1.6, 4.8, 0,   1.6, -4.2, 0,   3.2,
                                         -2.4, 0, -2.8, -2.4, 0, 0.1, 0.1, 0.9, 0.2, 0.8, 1.6, 0.8, -1.4};
    for (int k = 0; k < NUX_RAIL_BLOCK; ++k)
        EXPECT_NEAR(block[k], want[k], 1e-12) << k;
    EXPECT_EQ(r->P0, block);
    EXPECT_EQ(r->duv1, block + 24);
    EXPECT_EQ(r->fn, nux_rail_span_cb);
    NUX_SPAN_SET *set = nux_bld_generic_span(1);
    nux_set_span(set, 0, r);
    EXPECT_EQ(nux_rail_span_cb(NUX_SPAN_PREPARE, set, 0, nullptr, nullptr), 1);
    EXPECT_DOUBLE_EQ(r->tm, 0.5);
    EXPECT_NEAR(r->Pm[0], 1 + 2 * 0.5, 1e-12); // u(0.5) = 0.5
    EXPECT_NEAR(r->Pm[1], 2 + 3 * 0.525, 1e-12);
    // a parabola in space: its Hermite midpoint is exact
    EXPECT_EQ(nux_rail_span_cb(NUX_SPAN_TEST, set, 0, nullptr, nullptr), 1);
    EXPECT_EQ(nux_rail_span_cb(NUX_SPAN_EMIT, set, 0, nullptr, nullptr), 1);
    EXPECT_EQ(nux_rail_span_cb(99, set, 0, nullptr, nullptr), 0);
    void *x = nullptr, *y = nullptr;
    EXPECT_EQ(nux_rail_span_cb(NUX_SPAN_SPLIT, set, 0, &x, &y), 1);
    auto *h1 = static_cast<NUX_RAIL_SPAN *>(x), *h2 = static_cast<NUX_RAIL_SPAN *>(y);
    ASSERT_TRUE(h1 && h2);
    EXPECT_EQ(h1->t0, 0.0);
    EXPECT_EQ(h1->t1, 0.5);
    EXPECT_EQ(h2->t0, 0.5);
    EXPECT_EQ(h2->t1, 1.0);
    EXPECT_EQ(h1->P0, block);
    EXPECT_EQ(h1->P1, r->Pm);
    EXPECT_EQ(h1->Y1, r->Ym);
    EXPECT_EQ(h2->X0, r->Xm);
    EXPECT_EQ(h2->uv0, r->uvm);
    EXPECT_EQ(h2->P1, block + 3);
    NUX_SPAN_SET *halves = nux_bld_generic_span(2);
    nux_set_span(halves, 0, h1);
    nux_set_span(halves, 1, h2);
    nux_generic_cleanup(halves);
    nux_generic_cleanup(set);
    nux_delete(&rail);
}

// A rail of degree 4 in space is not matched by its Hermite midpoint, and
// a rail whose derivative vanishes at one end (so does its cross
// direction) still gives a finite blend: the other end's length serves.
TEST_F(NuxSrfRail, HermiteTestFailsOffACubicAndAVanishingCrossDirectionIsReplaced)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    HeldSrf plane(srfrail_plane(O, U, V));
    NUX_SPLINE *wavy = nuxtest::make_spline(4, {0, 0, 0, 0, 1, 1, 1, 1},
                                            {0.1, 0.1, 0.3, 0.9, 0.5, 0.0, 0.7, 0.9, 0.9, 0.1}, 2, false);
    double block[NUX_RAIL_BLOCK];
    NUX_RAIL_SPAN *r = nux_srf_rail_blend_data(block, wavy, plane.s, 1e-6);
    ASSERT_NE(r, nullptr);
    NUX_SPAN_SET *set = nux_bld_generic_span(1);
    nux_set_span(set, 0, r);
    nux_rail_span_cb(NUX_SPAN_PREPARE, set, 0, nullptr, nullptr);
    EXPECT_EQ(nux_rail_span_cb(NUX_SPAN_TEST, set, 0, nullptr, nullptr), 0);
    nux_generic_cleanup(set);
    nux_delete(&wavy);

    const double a[2] = {0.2, 0.0}, b[2] = {0.2, 0.0}, c[2] = {0.2, 1.0};
    NUX_SPLINE *stall = srfrail_quad(a, b, c);
    SrfrailLine other(0.8, 0, 0.8, 1);
    HeldSrf blend(nux_srf_rail_blend(plane.s, plane.s, stall, other.c, 0, 0, 1e-6, 0.0));
    ASSERT_NE(blend.s, nullptr);
    for (double u : {0.0, 0.5, 1.0})
        for (double v : {0.0, 0.01, 0.5}) {
            double S[3];
            ASSERT_GE(nux_eval2_0(u, v, blend.s, S), 0);
            for (double s : S)
                EXPECT_TRUE(std::isfinite(s)) << u << " " << v;
        }
    nux_delete(&stall);
}
