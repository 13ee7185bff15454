// Monotone parameter-space edges: run tests, extrema and turning points,
// refinement, leg snapping, gap closing and the polygon test at knots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_mono.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_errTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

struct Mono : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A degree-1 spline whose u values are xs (v 0): its nodes as a run.
NUX_SPLINE *mono_run(const std::vector<double> &xs)
{
    std::vector<double> k, p;
    for (size_t i = 0; i < xs.size(); ++i) {
        k.push_back(static_cast<double>(i));
        p.push_back(xs[i]);
        p.push_back(0.0);
    }
    return nuxtest::make_spline(1, k, p, 2, false);
}

TEST_F(Mono, RunsAndDirections)
{
    const double tol = 1e-3;
    struct Case {
        std::vector<double> xs;
        int check, fwd, back;
    } cases[] = {
        {{0, 1}, 1, 1, 1},
        {{0, 1e-4, 2e-4}, 2, 0, 0},
        {{0, 1, 1, 2}, 1, 1, 1},
        {{0, 0, -1, 0}, 0, -1, 1},
        {{0, 0, 1, 0}, 0, 1, -1},
    };
    for (const Case &c : cases) {
        nuxtest::Spline s(mono_run(c.xs));
        const int k = static_cast<int>(c.xs.size()) - 1;
        EXPECT_EQ(nux_tes_cp_mono_check(s->node0, 0, k, tol), c.check) << c.xs.size();
        EXPECT_EQ(nux_tes_cp_mono_dir(s->node0, 0, k, 0, tol), c.fwd);
        EXPECT_EQ(nux_tes_cp_mono_dir(s->node0, 0, k, 1, tol), c.back);
    }
}

TEST_F(Mono, ExtremaAndTurningPoints)
{
    nuxtest::Spline q(nuxtest::make_spline(2, {2, 2, 4, 4}, {0, 0, 1, 0, 0, 0}, 2, false));
    EXPECT_DOUBLE_EQ(nux_tes_quad_extremum(q->node0, 0, 0, 0), 3.0);
    // A cubic turning in u at its middle, monotone in v.
    nuxtest::Spline c(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 1, 2, 0, 3}, 2, false));
    EXPECT_NEAR(nux_tes_bs_turn_param(c.get(), 0, 0), 0.5, 1e-12);
    EXPECT_EQ(nux_tes_bs_turn_param(c.get(), 1, 0), -1.0);
    EXPECT_EQ(nux_tes_bs_turn_param(c.get(), 1, 1), -1.0);
    // A turning point 5 knot tolerances from the start is ignored: u' has
    // its root there.
    const double r = 5e-10;
    nuxtest::Spline e(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, -r, 0.5, 1 - 2 * r, 1}, 2, false));
    EXPECT_EQ(nux_tes_bs_turn_param(e.get(), 0, 1), -1.0);
}

TEST_F(Mono, RefinementAndItsCounter)
{
    // A quadratic whose polygon turns in u: refining splits it into spans
    // whose polygons are monotone.
    nuxtest::Spline s(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 2, 1, 0, 2}, 2, false));
    NUX_CNODE *F = s->node0, *E = s->noden;
    int counter = 0, status = 0;
    nux_tes_bs_make_mono(F, E, s.get(), 1e-10, &counter, &status);
    EXPECT_EQ(status, 0);
    EXPECT_GE(counter, 1);
    for (NUX_CNODE *p = s->node0; p != s->noden; p = p->next) {
        if (*p->next->t > *p->t) {
            EXPECT_NE(nux_tes_cp_mono_check(p, 0, 2, 1e-10), 0);
        }
    }
    // At 32 calls nothing is inserted and the hook hears of it.
    nuxtest::Spline t(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 2, 1, 0, 2}, 2, false));
    nuxtest::ErrorCapture err;
    counter = 32;
    status = 0;
    const int n = t->n;
    nux_tes_bs_make_mono(t->node0, t->noden, t.get(), 1e-10, &counter, &status);
    EXPECT_EQ(t->n, n);
    EXPECT_EQ(err.calls, 1);
    EXPECT_EQ(err.args[0], 6085);
    EXPECT_EQ(err.args[1], 1);
    EXPECT_EQ(err.args[2], 904);
}

TEST_F(Mono, SnappingAndKnots)
{
    nuxtest::Spline s(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1e-16, 0.5, 1, 1}, 2, false));
    nux_tes_bs_snap_end_legs(s.get());
    EXPECT_EQ(s->node0->next->Pw[0], 0.0);
    EXPECT_EQ(s->node0->next->Pw[1], 0.5);
    nuxtest::Spline l(nuxtest::make_spline(1, {0, 1}, {0, 0, 1e-16, 1}, 2, false));
    nux_tes_bs_snap_end_legs(l.get());
    EXPECT_EQ(l->noden->Pw[0], 1e-16);
    // A double knot of a quadratic: up in u then down is not monotone.
    nuxtest::Spline k(nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 0, 2, 0, 1, 0, 0, 0}, 2, false));
    NUX_CNODE *kn = k->node0->next;
    EXPECT_EQ(nux_mono_poly_multi_internal_knot(k.get(), kn), 0);
    nuxtest::Spline m(nuxtest::make_spline(2, {0, 0, 1, 2, 2}, {0, 0, 1, 0, 2, 0, 3, 0}, 2, false));
    EXPECT_EQ(nux_mono_poly_multi_internal_knot(m.get(), m->node0->next), 1);
}

TEST_F(Mono, GapClasses)
{
    struct Case {
        double gap;
        int cls;
    } cases[] = {{0.0, 0}, {1e-12, 2}, {1e-8, 3}};
    for (const Case &c : cases) {
        NUX_CURVE *a = nux_crv_line_t2pt(0, 1, std::vector<double>{0, 0}.data(),
                                         std::vector<double>{1, 0.5}.data(), 2);
        NUX_CURVE *b = nux_crv_line_t2pt(0, 1, std::vector<double>{1 + c.gap, 0.5}.data(),
                                         std::vector<double>{1 + c.gap, 1}.data(), 2);
        NUX_TEDGE *e1 = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 0, a, 0.0, nullptr);
        NUX_TEDGE *e2 = nux_bld_te(nullptr, e1, nullptr, nullptr, 0.0, 0, -1, 0, b, 0.0, nullptr);
        EXPECT_EQ(nux_tes_pe_close_gap(e1, e2, nullptr), c.cls) << c.gap;
        const double *C = a->bs0->noden->Pw, *D = b->bs0->node0->Pw;
        EXPECT_EQ(C[0], D[0]) << c.gap;
        nux_db_te_l(&e1);
    }
    // Ends apart on the collapsed side v = vmax (a cone's apex row): a
    // degenerate edge joins them.
    nuxtest::HeldSrf cone(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = j ? 0.0 : i;
        P[1] = 0.0;
        P[2] = j;
    }));
    NUX_CURVE *a = nux_crv_line_t2pt(0, 1, std::vector<double>{0, 0}.data(),
                                     std::vector<double>{0.8, 1}.data(), 2);
    NUX_CURVE *b = nux_crv_line_t2pt(0, 1, std::vector<double>{0.2, 1}.data(),
                                     std::vector<double>{1, 0}.data(), 2);
    NUX_TEDGE *e1 = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 0, a, 0.0, nullptr);
    NUX_TEDGE *e2 = nux_bld_te(nullptr, e1, nullptr, nullptr, 0.0, 0, -1, 0, b, 1e-7, nullptr);
    EXPECT_EQ(nux_tes_pe_close_gap(e1, e2, cone.s), 20);
    NUX_TEDGE *deg = e1->next;
    ASSERT_NE(deg, e2);
    EXPECT_EQ(deg->next, e2);
    EXPECT_EQ(deg->mono, 1);
    EXPECT_EQ(deg->pe_tol, 1e-7);
    double dom[2];
    NUX_CURVE *line = static_cast<NUX_CURVE *>(deg->pedge);
    ASSERT_NE(line, nullptr);
    dom[0] = *line->bs0->node0->t;
    dom[1] = *line->bs0->noden->t;
    EXPECT_LT(dom[0], dom[1]); // ordered and non-empty though u falls along it
    EXPECT_EQ(a->bs0->noden->Pw[0], 0.8); // nothing else moved
    nux_db_te_l(&e1);

    NUX_TEDGE *bare = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 0, nullptr, 0.0, nullptr);
    EXPECT_EQ(nux_tes_pe_close_gap(bare, bare, nullptr), -1);
    nux_db_te(&bare);
}

} // namespace
