// Profile fillet records, cross sections solved on the offsets,
// densification and the initial strips of a rolling-ball blend.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fillets/nux_pfi.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_ccxTestUtil.h"
#include "nux_filTestUtil.h"

namespace {

struct Pfi : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<as_pfi_xse *> pfiT_xses(as_pfi_srf *s) { return nuxtest::ring_vec(s->xses); }

std::vector<as_pfi_srf *> pfiT_strips(as_pfi_h *h) { return nuxtest::ring_vec(h->strips); }

double pfiT_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The floor and the wall x = 1 with a ball of radius 1 (axis x = 0, z = 1).
struct PfiCorner : Pfi {
    nuxtest::HeldSrf f{nuxtest::fil_floor(-1, 2, 3)}, w{nuxtest::fil_wall(1, -1, 2, 3)};
    as_pfi_h *h = nullptr;
    void SetUp() override
    {
        Pfi::SetUp();
        h = as_pfi_bld_h(f.s, w.s, 1e-4, 1e-4, 0.01, 1.0, 1.0);
    }
    void TearDown() override
    {
        as_pfi_db_h(&h);
        EXPECT_EQ(h, nullptr);
    }
};

TEST_F(Pfi, CrossSectionsKeepStationOrder)
{
    as_pfi_h *h = as_pfi_bld_h(nullptr, nullptr, 0, 0, 0, 1, 1);
    as_pfi_srf *s = as_pfi_bld_srf(h, 0, 0, nullptr, 3);
    EXPECT_EQ(h->n_strip, 1);
    EXPECT_EQ(s->key, 3);
    const double z[3] = {0, 0, 0};
    as_pfi_xse *a = as_pfi_bld_xse(s, nullptr, 1.0, z, z, z, z, z, z, z, z, z, z, 0);
    EXPECT_EQ(s->t0, 1.0);
    as_pfi_bld_xse(s, a, 3.0, z, z, z, z, z, z, z, z, z, z, 0); // beyond: at the end
    as_pfi_bld_xse(s, a, 2.0, z, z, z, z, z, z, z, z, z, z, 0); // inside: after a
    as_pfi_xse *lo = as_pfi_bld_xse(s, a, 0.5, z, z, z, z, z, z, z, z, z, z, 0); // below: the new first
    std::vector<double> t;
    for (as_pfi_xse *x : pfiT_xses(s))
        t.push_back(x->t);
    EXPECT_EQ(t, (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
    EXPECT_EQ(s->t0, 0.5);
    EXPECT_EQ(s->t1, 3.0);
    EXPECT_EQ(s->n_xse, 4);
    as_pfi_db_xse(s, &lo);
    EXPECT_EQ(lo, nullptr);
    EXPECT_EQ(s->xses->t, 1.0);
    EXPECT_EQ(s->n_xse, 3);
    as_pfi_srf *s2 = as_pfi_bld_srf(h, 0, 0, nullptr, 4);
    as_pfi_db_srf(h, &s);
    EXPECT_EQ(h->strips, s2);
    EXPECT_EQ(h->n_strip, 1);
    as_pfi_db_h(&h);
    as_pfi_db_h(&h); // a cleared header is ignored
}

TEST_F(PfiCorner, InitialStripOfTwoPlanes)
{
    ASSERT_EQ(as_pfi_initial(h), 0);
    auto strips = pfiT_strips(h);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->key, 1);
    EXPECT_EQ(strips[0]->closed, 0);
    auto x = pfiT_xses(strips[0]);
    ASSERT_GE(x.size(), 2u);
    EXPECT_EQ(strips[0]->n_xse, static_cast<int>(x.size()));
    EXPECT_NEAR(strips[0]->t1 - strips[0]->t0, 3.0, 1e-9);
    for (as_pfi_xse *c : x) {
        EXPECT_NEAR(c->ctr[0], 0.0, 1e-9);
        EXPECT_NEAR(c->ctr[2], 1.0, 1e-9);
        EXPECT_NEAR(c->p1[2], 0.0, 1e-12);
        EXPECT_NEAR(c->p2[0], 1.0, 1e-12);
        EXPECT_NEAR(std::fabs(c->tan[1]), 1.0, 1e-12);
        EXPECT_NEAR(std::hypot(c->d1[0], c->d1[1]), 1.0, 1e-9); // offsets of planes: unit on the base too
    }
}

TEST_F(PfiCorner, EvaluationAtAStation)
{
    ASSERT_EQ(as_pfi_initial(h), 0);
    as_pfi_srf *s = h->strips;
    const int n0 = s->n_xse;
    as_pfi_xse *x = nullptr;
    ASSERT_EQ(as_pfi_eval_xse(h, s, 0.7, &x), 1);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(s->n_xse, n0 + 1);
    EXPECT_NEAR(x->ctr[1], 0.7, 1e-6);
    EXPECT_NEAR(pfiT_dist(x->ctr, x->p1), 1.0, 1e-7);
    EXPECT_NEAR(pfiT_dist(x->ctr, x->p2), 1.0, 1e-7);
    EXPECT_LT(x->prev->t, x->t);
    EXPECT_GT(x->next->t, x->t);
    // Within NUX_tol_knot of a station: that cross section, nothing added.
    as_pfi_xse *y = nullptr;
    EXPECT_EQ(as_pfi_eval_xse(h, s, 0.7 + 0.5 * NUX_tol_knot, &y), 0);
    EXPECT_EQ(y, x);
    EXPECT_EQ(s->n_xse, n0 + 1);
    EXPECT_EQ(as_pfi_eval_xse(h, s, s->t1 + 1.0, &y), -1);
    EXPECT_EQ(y, nullptr);
    // A strip of one cross section cannot be evaluated.
    as_pfi_srf *one = as_pfi_bld_srf(h, 0, 0, nullptr, 9);
    as_pfi_bld_xse(one, nullptr, 0.0, x->uv1, x->uv2, x->p1, x->p2, x->ctr, x->tan, x->duv1, x->duv2, x->d1, x->d2, 0);
    EXPECT_EQ(as_pfi_eval_xse(h, one, 0.0, &y), -1);
}

TEST_F(PfiCorner, DensificationModes)
{
    ASSERT_EQ(as_pfi_initial(h), 0);
    as_pfi_srf *s = h->strips;
    // Three evenly spaced cross sections to start from.
    while (s->n_xse > 2) {
        as_pfi_xse *x = s->xses->next;
        as_pfi_db_xse(s, &x);
    }
    while (s->n_xse < 3) {
        as_pfi_xse *x = nullptr;
        ASSERT_EQ(as_pfi_eval_xse(h, s, 0.5 * (s->xses->t + s->xses->next->t), &x), 1);
    }
    struct Case {
        int mode;
        std::vector<int> params;
        int added;
    };
    const Case cases[] = {
        {2, {10}, 18},  // nine in each of two intervals
        {4, {200}, 0},  // flat: every midpoint on its chords
        {2, {1}, 0},
        {6, {10}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const int n = s->n_xse;
        EXPECT_EQ(as_pfi_srf_densify(h, s, c.mode, c.params.data()), c.added);
        EXPECT_EQ(s->n_xse, n + c.added);
    }
    // Modes 1 and 5 split the whole range evenly; stations already there
    // are not doubled.
    const int p1[1] = {40};
    EXPECT_EQ(as_pfi_srf_densify(h, s, 1, p1), 20);
    const int p5[1] = {60};
    EXPECT_EQ(as_pfi_srf_densify(h, s, 5, p5), 40);
    double last = -1.0;
    for (as_pfi_xse *x : pfiT_xses(s)) {
        EXPECT_GT(x->t, last);
        last = x->t;
    }
    EXPECT_EQ(as_pfi_srf_densify(nullptr, s, 2, p1), 0);
}

// A curved blend refined down to the flatness floor settles: flatness is
// never asked finer than the sections are solved, and the sections added
// are bounded.
TEST_F(Pfi, MidpointRefinementSettlesAtTheToleranceFloor)
{
    nuxtest::HeldSrf c(nuxtest::fil_cylinder(1.0, -1.0, 3.0, false)), f(nuxtest::fil_square(4.0, 0.0, false));
    for (double fit : {1e-3, 1e-9}) {
        SCOPED_TRACE(fit);
        as_pfi_h *h = as_pfi_bld_h(f.s, c.s, 1e-4, fit, 0.01, 0.5, 0.5);
        ASSERT_EQ(as_pfi_initial(h), 0);
        as_pfi_srf *s = h->strips;
        const int p[1] = {200};
        const int added = as_pfi_srf_densify(h, s, 4, p);
        EXPECT_GT(added, 0);
        EXPECT_LE(added, AS_PFI_MAX_REFINE_ADDED);
        if (fit < 1e-6) {
            as_pfi_db_h(&h);
            continue;
        }
        // Centres 1.5 from the axis: every chord's midpoint within the
        // floor of the flatness test.
        auto x = pfiT_xses(s);
        for (size_t i = 0; i + 1 < x.size(); ++i) {
            const double h2 = std::hypot(0.5 * (x[i]->ctr[0] + x[i + 1]->ctr[0]), 0.5 * (x[i]->ctr[1] + x[i + 1]->ctr[1]));
            EXPECT_LT(1.5 - h2, std::fmax(0.01 * fit, 0.1 * NUX_tol_dist) * 4 + 1e-9);
        }
        as_pfi_db_h(&h);
    }
}

// Around the foot of a cylinder standing on the floor the ball rolls all
// the way round: one closed strip.
TEST_F(Pfi, BlendRoundACylinderIsClosed)
{
    nuxtest::HeldSrf c(nuxtest::fil_cylinder(1.0, -1.0, 3.0, false)), f(nuxtest::fil_square(4.0, 0.0, false));
    as_pfi_h *h = as_pfi_bld_h(f.s, c.s, 1e-4, 1e-4, 0.01, 0.5, 0.5);
    ASSERT_EQ(as_pfi_initial(h), 0);
    auto strips = pfiT_strips(h);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->closed, 1);
    for (as_pfi_xse *x : pfiT_xses(strips[0])) {
        EXPECT_NEAR(std::hypot(x->ctr[0], x->ctr[1]), 1.5, 1e-6);
        EXPECT_NEAR(x->ctr[2], 0.5, 1e-6);
    }
    as_pfi_db_h(&h);
}

// A knot line the blend crosses cuts the strip there: a jump of curvature
// keeps the key, so the fillets on both sides may merge; a tangent break
// (a crease of a degree-1 floor) starts a new one.
TEST_F(Pfi, KnotLineCutsTheStrip)
{
    for (int smooth : {1, 0}) {
        SCOPED_TRACE(smooth);
        nuxtest::HeldSrf f(nuxtest::fil_bent_floor(0.3, smooth)), w(nuxtest::fil_wall(1, -1, 2, 3));
        as_pfi_h *h = as_pfi_bld_h(f.s, w.s, 1e-4, 1e-4, 0.01, 0.5, 0.5);
        ASSERT_EQ(as_pfi_initial(h), 0);
        auto strips = pfiT_strips(h);
        ASSERT_EQ(strips.size(), 2u);
        EXPECT_EQ(strips[0]->key == strips[1]->key, smooth == 1);
        // The cut lies on the knot line y = 1.5.
        EXPECT_NEAR(strips[0]->xses->prev->p1[1], 1.5, 1e-6);
        EXPECT_NEAR(strips[1]->xses->p1[1], 1.5, 1e-6);
        as_pfi_db_h(&h);
    }
}

} // namespace
