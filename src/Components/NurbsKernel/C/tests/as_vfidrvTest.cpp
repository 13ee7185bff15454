// The variable fillet's driver and its entry for two surfaces.
#include <gtest/gtest.h>

#include <algorithm>

#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/fillets/nux_filsrf.h"
#include "NurbsKernel/C/fillets/nux_rbf.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "as_vfiTestUtil.h"
#include "nux_filTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

struct VfiDrv : ::testing::Test {
    void SetUp() override { nux_init(); }
};

void vfidrv_test_free(void **fillet, as_vfi_rail_rec **r1, as_vfi_rail_rec **r2)
{
    if (*fillet)
        nux_delete(fillet);
    as_vfi_db_rail_loop(r1);
    as_vfi_db_rail_loop(r2);
}

// The fillet meets floor and wall tangentially and its middle follows the
// law's circle.
void vfidrv_test_check(NUX_SURFACE *s, double r0, double r1, double tol)
{
    double d[4];
    ASSERT_EQ(nux_domain(s, d), 0);
    for (int i = 0; i <= 10; ++i) {
        const double u = d[0] + (d[2] - d[0]) * i / 10;
        double P[4], N[3], Q[4], M[3];
        ASSERT_GE(nux_eval2_0normal(u, d[1], s, 0, P, N), 0);
        ASSERT_GE(nux_eval2_0normal(u, d[3], s, 0, Q, M), 0);
        EXPECT_NEAR(P[2], 0.0, tol) << u;
        EXPECT_NEAR(std::fabs(N[2]), 1.0, 1e-3) << u;
        EXPECT_NEAR(Q[1], 0.0, tol) << u;
        EXPECT_NEAR(std::fabs(M[1]), 1.0, 1e-3) << u;
        const double r = r0 + (r1 - r0) * P[0];
        EXPECT_NEAR(P[1], r, 10 * tol) << u;
        EXPECT_NEAR(Q[2], r, 10 * tol) << u;
    }
}

TEST_F(VfiDrv, LinearLawBetweenPlanesAtRightAngle)
{
    for (int method : {1, 2, 0}) {
        vfitest::RightAngle g(0.1, 0.2, 1.0, -1.0, 2.0, 2.0);
        void *fillet = nullptr;
        as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
        ASSERT_EQ(as_vfi(g.ring, g.lw, 0, 0, method, 1e-4, 1e-3, 0.0, &fillet, &r1, &r2), 0) << method;
        ASSERT_NE(fillet, nullptr);
        EXPECT_EQ(nux_id_object(fillet), NUX_SURFACE_ID);
        ASSERT_NE(r1, nullptr);
        ASSERT_NE(r2, nullptr);
        EXPECT_EQ(r1->obj, g.floor);
        EXPECT_EQ(r2->obj, g.wall);
        vfidrv_test_check(static_cast<NUX_SURFACE *>(fillet), 0.1, 0.2, method == 1 ? 1e-4 : 1e-3);
        // The caller's ring comes back as it was.
        EXPECT_EQ(g.ring->next, g.ring);
        vfidrv_test_free(&fillet, &r1, &r2);
    }
}

TEST_F(VfiDrv, FailuresAreReportedWithTheirCodes)
{
    void *fillet = nullptr;
    as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
    {
        // No ball anywhere.
        vfitest::RightAngle g(-0.1, -0.1);
        EXPECT_EQ(as_vfi(g.ring, g.lw, 0, 0, 1, 1e-4, 1e-3, 0.0, &fillet, &r1, &r2), -1);
        EXPECT_EQ(fillet, nullptr);
    }
    {
        // Sections exist, but a zero radius leaves nothing to fit.
        vfitest::RightAngle g(0.0, 0.0);
        EXPECT_EQ(as_vfi(g.ring, g.lw, 0, 0, 1, 1e-4, 1e-3, 0.0, &fillet, &r1, &r2), -2);
        EXPECT_EQ(fillet, nullptr);
        EXPECT_EQ(r1, nullptr);
        EXPECT_EQ(r2, nullptr);
    }
}

TEST_F(VfiDrv, EndExtensionPastTheEdgeOfTheFacesGivesATrimmedFace)
{
    // The spine runs to 1 while the wall (and in the first case the floor
    // too) stops at x = 0.8. Extending the end puts tangent planes beyond
    // the edges that the end section touches; the fillet is trimmed back to
    // where the rails run on the caller's planes.
    struct Case {
        double floor_end;
        bool floor_rail_longer;
    } cases[] = {{0.8, false}, {2.0, true}};
    for (const Case &c : cases) {
        vfitest::RightAngle g(0.2, 0.2, 1.0, -1.0, 0.8, 2.0);
        const double O[3] = {-1, 0, 0}, X[3] = {c.floor_end, 0, 0}, Y[3] = {-1, 2, 0};
        nux_delete(&g.floor);
        g.floor = nux_srf_pln(O, X, Y);
        g.ring->obj1 = g.floor;
        void *fillet = nullptr;
        as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
        ASSERT_EQ(as_vfi(g.ring, g.lw, 0, 1, 1, 1e-4, 1e-3, 0.0, &fillet, &r1, &r2), 0) << c.floor_end;
        ASSERT_NE(fillet, nullptr);
        EXPECT_EQ(nux_id_object(fillet), NUX_FACE_ID);
        ASSERT_NE(r1, nullptr);
        ASSERT_NE(r2, nullptr);
        double d1[2], d2[2];
        ASSERT_EQ(nux_domain(r1->crv, d1), 0);
        ASSERT_EQ(nux_domain(r2->crv, d2), 0);
        EXPECT_NEAR(d2[1], 0.8, 1e-3);
        if (c.floor_rail_longer)
            EXPECT_GT(d1[1], 0.8 + 1e-2); // the floor goes on under the extension
        else
            EXPECT_NEAR(d1[1], 0.8, 1e-3);
        NUX_SURFACE *s = static_cast<NUX_SURFACE *>(static_cast<NUX_FACE *>(fillet)->srf);
        double sd[4];
        nux_domain(s, sd);
        EXPECT_GT(sd[2], 0.8 + 1e-3); // the surface reaches beyond the rails
        EXPECT_EQ(g.ring->next, g.ring); // extension edges removed again
        EXPECT_EQ(g.ring->obj1, g.floor);
        vfidrv_test_free(&fillet, &r1, &r2);
    }
}

TEST_F(VfiDrv, SurfacePairUsesTheirIntersectionAsSpine)
{
    vfitest::RightAngle g(0.1, 0.1);
    void *fillet = nullptr;
    as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
    ASSERT_EQ(as_vfi_srf_srf(g.floor, 1, g.wall, -1, 0.1, 0.1, 0, 1, 1e-4, 1e-3, 0.0, &fillet, &r1, &r2), 0);
    ASSERT_NE(fillet, nullptr);
    vfidrv_test_check(static_cast<NUX_SURFACE *>(fillet), 0.1, 0.1, 1e-4);
    vfidrv_test_free(&fillet, &r1, &r2);
    // A zero radius cannot be fitted: the driver's code comes through.
    EXPECT_EQ(as_vfi_srf_srf(g.floor, 1, g.wall, -1, 0.0, 0.0, 0, 1, 1e-4, 1e-3, 0.0, &fillet, &r1, &r2), -2);
    EXPECT_EQ(fillet, nullptr);
    // Parallel planes do not meet: no spine, and that is an error.
    const double O[3] = {0, 0, 1}, X[3] = {1, 0, 1}, Y[3] = {0, 1, 1};
    NUX_SURFACE *top = nux_srf_pln(O, X, Y);
    EXPECT_EQ(as_vfi_srf_srf(g.floor, 1, top, -1, 0.1, 0.1, 0, 1, 1e-4, 1e-3, 0.0, &fillet, &r1, &r2), -3);
    EXPECT_EQ(fillet, nullptr);
    nux_delete(&top);
}

} // namespace

namespace {

TEST_F(VfiDrv, ClosedSpineIsNeitherExtendedNorGivenExtraSections)
{
    // A ball rolling round a standing cylinder on a floor: the spine is the
    // circle where they meet, and its last section is its first.
    const double lo[3] = {-3, -3, 0}, ux[3] = {3, -3, 0}, uy[3] = {-3, 3, 0};
    NUX_SURFACE *floor = nux_srf_pln(lo, ux, uy);
    const double A[3] = {0, 0, -1}, B[3] = {0, 0, 2}, C[3] = {0, 0, 0};
    int st = 0;
    NUX_SURFACE *cyl = nux_srf_cyl(A, B, 1.0, &st);
    ASSERT_NE(cyl, nullptr);
    double N[3] = {0, 0, 1};
    int err = 0;
    NUX_CURVE *spine = nux_crv_bs(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    ASSERT_NE(spine, nullptr);
    // The side of the cylinder whose normal points away from its axis.
    double uv[2], P[3], M[3];
    const double out[3] = {1, 0, 0.5};
    ASSERT_GE(rma_clspt_srf(cyl, out, 0, uv), 0);
    ASSERT_GE(nux_eval2_0normal(uv[0], uv[1], cyl, 0, P, M), 0);
    const int sel = M[0] * P[0] + M[1] * P[1] > 0 ? 1 : -1;
    as_vfi_ve *ring = as_vfi_ve_bld(nullptr, floor, cyl, 1, sel, spine, nullptr, nullptr);
    double d[2];
    nux_domain(spine, d);
    NUX_CURVE *lw = vfitest::law(d[0], d[1], 0.25, 0.25);
    // Every section lies on the torus of the rolling ball.
    for (int i = 0; i <= 12; ++i) {
        as_vfi_xse x{};
        const double u = d[0] + (d[1] - d[0]) * i / 12;
        ASSERT_EQ(as_vfi_xse_calc_u(ring, lw, u, &x), 1) << u;
        EXPECT_NEAR(std::sqrt(x.ctr[0] * x.ctr[0] + x.ctr[1] * x.ctr[1]), 1.25, 1e-7) << u;
        EXPECT_NEAR(x.ctr[2], 0.25, 1e-7) << u;
    }
    void *fillet = nullptr;
    as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
    ASSERT_EQ(as_vfi(ring, lw, 2, 2, 1, 1e-3, 1e-2, 0.0, &fillet, &r1, &r2), 0);
    ASSERT_NE(fillet, nullptr);
    EXPECT_EQ(nux_id_object(fillet), NUX_SURFACE_ID); // no extension to trim
    double sd[4];
    nux_domain(fillet, sd);
    EXPECT_NEAR(sd[0], d[0], 1e-9); // no extra section beyond the ends
    EXPECT_NEAR(sd[2], d[1], 1e-9);
    for (int i = 0; i <= 16; ++i) {
        double Q[4];
        nux_eval2_0(sd[0] + (sd[2] - sd[0]) * i / 16, 0.5 * (sd[1] + sd[3]), fillet, Q);
        const double rho = std::sqrt(Q[0] * Q[0] + Q[1] * Q[1]);
        EXPECT_NEAR(std::sqrt((rho - 1.25) * (rho - 1.25) + (Q[2] - 0.25) * (Q[2] - 0.25)), 0.25, 1e-3) << i;
    }
    EXPECT_EQ(ring->next, ring);
    vfidrv_test_free(&fillet, &r1, &r2);
    as_vfi_db_ve_loop(&ring, 0);
    nux_delete(&lw);
    nux_delete(&floor);
    nux_delete(&cyl);
}

} // namespace

namespace {

TEST_F(VfiDrv, SmallRadiiLowerTheWorkingTolerance)
{
    // The trimmed face's two crossing edges are made at the driver's
    // working tolerance: a tenth of the law's mean when that is below the
    // caller's tolerance.
    struct Case {
        double r0, r1, tol, work;
    } cases[] = {
        {0.04, 0.06, 0.01, 0.005}, // mean 0.05
        {0.05, 0.05, 0.003, 0.003},
        {0.2, 0.2, 1e-4, 1e-4},
    };
    for (const Case &c : cases) {
        vfitest::RightAngle g(c.r0, c.r1, 1.0, -1.0, 0.8, 2.0);
        void *fillet = nullptr;
        as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
        ASSERT_EQ(as_vfi(g.ring, g.lw, 0, 1, 1, c.tol, 1e-3, 0.0, &fillet, &r1, &r2), 0) << c.r0;
        ASSERT_NE(fillet, nullptr);
        ASSERT_EQ(nux_id_object(fillet), NUX_FACE_ID) << c.r0;
        std::vector<double> tols;
        NUX_TEDGE *t0 = static_cast<NUX_FACE *>(fillet)->ob->te0, *te = t0;
        do {
            tols.push_back(te->e_tol);
            te = te->next;
        } while (te != t0);
        ASSERT_EQ(tols.size(), 4u);
        EXPECT_EQ(tols[0], 0.0);
        EXPECT_DOUBLE_EQ(tols[1], c.work) << c.r0;
        EXPECT_EQ(tols[2], 0.0);
        EXPECT_DOUBLE_EQ(tols[3], c.work) << c.r0;
        vfidrv_test_free(&fillet, &r1, &r2);
    }
}

} // namespace

namespace {

// The driver's steps for ends without extension, run one by one through
// the exported operations: end sections, uniform densification into d
// pieces (none for d 0), adaptive refinement to depth (none for -1), the
// fit. The sections' parameters come back in us.
NUX_SURFACE *vfidrvT_steps(as_vfi_ve *ring, NUX_CURVE *law, int method, double t, double atol, int d, int depth,
                           std::vector<double> *us = nullptr)
{
    double u;
    int n1, n2, ok;
    as_vfi_xse *S0 = as_vfi_end_xse(ring, law, nullptr, 0, 1.0, 0, t, &u, &n1, &n2, &ok);
    as_vfi_xse *E0 = S0 ? as_vfi_end_xse(ring, law, S0, 0, 1.0, 1, t, &u, &n1, &n2, &ok) : nullptr;
    if (!E0) {
        as_vfi_db_xse(nullptr, &S0);
        return nullptr;
    }
    // The ring of both ends, the end as its copy linked after the start.
    as_vfi_xse *lone = E0;
    E0 = as_vfi_bld_xse_from_xse(S0, lone);
    as_vfi_db_xse(nullptr, &lone);
    as_vfi_xse *head = S0;
    int count = 2;
    if (d > 1)
        as_vfi_xse_densify(ring, law, &count, head, 1, t, d);
    if (depth >= 0)
        as_vfi_xse_densify(ring, law, &count, head, 2, t, depth);
    if (us) {
        us->clear();
        as_vfi_xse *x = head;
        do {
            us->push_back(x->u);
            x = x->next;
        } while (x != head);
    }
    int st = 0;
    NUX_SURFACE *s = as_vfi_fit_srf(ring, law, count, method, head, S0, E0, t, atol, 0.0, &st);
    as_vfi_db_xse_loop(&head);
    return s;
}

// Largest distance between two surfaces over the same domain at a grid
// of parameters; infinite when the domains differ.
double vfidrvT_apart(NUX_SURFACE *a, NUX_SURFACE *b)
{
    double da[4], db[4];
    nux_domain(a, da);
    nux_domain(b, db);
    for (int k = 0; k < 4; ++k)
        if (da[k] != db[k])
            return INFINITY;
    double worst = 0.0;
    for (int i = 0; i <= 90; ++i)
        for (int j = 0; j <= 6; ++j) {
            const double u = da[0] + (da[2] - da[0]) * i / 90, v = da[1] + (da[3] - da[1]) * j / 6;
            double P[4], Q[4];
            nux_eval2_0(u, v, a, P);
            nux_eval2_0(u, v, b, Q);
            worst = std::fmax(worst, vfitest::dist(P, Q));
        }
    return worst;
}

TEST_F(VfiDrv, MethodZeroCutsASpineOfThreeSpansIntoFifteenThenRefinesFiveLevels)
{
    // A straight spine of three spans and a law with a kink at 22/45, a
    // third into the seventh of fifteen pieces: the refinement around the
    // kink never turns flat within its levels, everywhere else the law is
    // straight and nothing is added.
    vfitest::RightAngle g(0.2, 0.2, 1.0, -1.0, 2.0, 2.0);
    nux_delete(&g.ring->crv);
    g.ring->crv = nux_crv_bs(nuxtest::make_spline(1, {0.0, 1.0 / 3, 2.0 / 3, 1.0},
                                                  {0, 0, 0, 1.0 / 3, 0, 0, 2.0 / 3, 0, 0, 1, 0, 0}, 3, false));
    ASSERT_EQ(nux_n_sp_in_crv(g.ring->crv), 3);
    nux_delete(&g.lw);
    const double uk = 22.0 / 45;
    g.lw = nux_crv_bs(nuxtest::make_spline(1, {0.0, uk, 1.0}, {0.2, 0.2, 0.4}, 1, false));
    const double tol = 1e-5, atol = 1e-2;
    void *fillet = nullptr;
    as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
    ASSERT_EQ(as_vfi(g.ring, g.lw, 0, 0, 0, tol, atol, 0.0, &fillet, &r1, &r2), 0);
    ASSERT_NE(fillet, nullptr);
    NUX_SURFACE *drv = static_cast<NUX_SURFACE *>(fillet);
    // The steps the driver is meant to take: fifteen pieces, then at most
    // five levels of midpoints.
    std::vector<double> us;
    NUX_SURFACE *same = vfidrvT_steps(g.ring, g.lw, 0, tol, atol, 15, 5, &us);
    ASSERT_NE(same, nullptr);
    EXPECT_LT(vfidrvT_apart(drv, same), 1e-12);
    // Sixteen uniform sections and one midpoint per level toward the kink,
    // the last at depth 5: a piece of a 64th of the uniform step.
    ASSERT_EQ(us.size(), 16u + 6u);
    double smallest = 1.0;
    for (size_t i = 1; i < us.size(); ++i)
        smallest = std::fmin(smallest, us[i] - us[i - 1]);
    EXPECT_NEAR(smallest, 1.0 / 15 / 64, 1e-12);
    for (int k = 0; k <= 15; ++k)
        EXPECT_NE(std::find_if(us.begin(), us.end(), [&](double u) { return std::fabs(u - k / 15.0) < 1e-12; }),
                  us.end())
            << k;
    nux_delete(&same);
    // Any other count or depth gives another surface.
    struct Other {
        int d, depth;
    } others[] = {{14, 5}, {16, 5}, {3, 5}, {15, 4}, {15, 6}, {15, -1}};
    for (const Other &o : others) {
        NUX_SURFACE *s = vfidrvT_steps(g.ring, g.lw, 0, tol, atol, o.d, o.depth);
        ASSERT_NE(s, nullptr) << o.d << " " << o.depth;
        EXPECT_GT(vfidrvT_apart(drv, s), 1e-9) << o.d << " " << o.depth;
        nux_delete(&s);
    }
    vfidrv_test_free(&fillet, &r1, &r2);
}

} // namespace

namespace {

// Largest distance of dense samples of a from the nearest of the surfaces
// bs; samples whose nearest point lies on a u end of its surface are left
// out when skip_ends is set (where one fillet runs on past the other).
double vfidrvT_off(NUX_SURFACE *a, const std::vector<NUX_SURFACE *> &bs, bool skip_ends, int *used)
{
    double d[4], worst = 0.0;
    nux_domain(a, d);
    *used = 0;
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 8; ++j) {
            double P[4];
            nux_eval2_0(d[0] + (d[2] - d[0]) * i / 60, d[1] + (d[3] - d[1]) * j / 8, a, P);
            double best = INFINITY;
            bool at_end = false;
            for (NUX_SURFACE *b : bs) {
                double uv[2] = {0, 0}, dist = 0.0, e[4];
                if (as_clsp_srf(b, P, 0, uv, 0, &dist) != 1 || dist >= best)
                    continue;
                best = dist;
                nux_domain(b, e);
                at_end = uv[0] < e[0] + 1e-9 || uv[0] > e[2] - 1e-9;
            }
            if (skip_ends && at_end)
                continue;
            ++*used;
            worst = std::fmax(worst, best);
        }
    return worst;
}

TEST_F(VfiDrv, ConstantLawGivesTheRollingBallFillet)
{
    // The variable fillet of a constant law between two whole surfaces and
    // the constant-radius fillets of the same pair (its fillet list and its
    // surface list) lie on one another within the fit tolerances.
    nuxtest::HeldSrf floor(nuxtest::fil_floor(-1, 2, 3)), wall(nuxtest::fil_wall(1, -1, 2, 3)),
        square(nuxtest::fil_square(2.5, 0.0, false)), post(nuxtest::fil_cylinder(1.0, -1.0, 3.0, false));
    struct Case {
        const char *what;
        NUX_SURFACE *a, *b;
        double r;
    } cases[] = {{"planes at a right angle", floor.s, wall.s, 0.5}, {"floor and a post", square.s, post.s, 0.5}};
    const double tol = 1e-4, fit = 1e-3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Selectors put the ball on the side both normals face.
        void *fillet = nullptr;
        as_vfi_rail_rec *r1 = nullptr, *r2 = nullptr;
        ASSERT_EQ(as_vfi_srf_srf(c.a, 1, c.b, 1, c.r, c.r, 0, 1, tol, 1e-3, 0.0, &fillet, &r1, &r2), 0);
        ASSERT_NE(fillet, nullptr);
        NUX_SURFACE *vfi = static_cast<NUX_SURFACE *>(fillet);
        int err = 99;
        as_fillets_list *l = as_rbf_srf_srf(c.a, c.b, c.r, fit, 0.01, 1e-5, &err);
        ASSERT_NE(l, nullptr);
        std::vector<NUX_SURFACE *> rbf;
        for (as_fillets_list_entry *e = l->first; e; e = e->next)
            rbf.push_back(e->fil->srf);
        err = 99;
        NUX_SRFS_LIST *sl = nux_rbf_srf_srf(c.a, c.b, c.r, c.r, 0, fit, 0.01, &err);
        ASSERT_NE(sl, nullptr);
        std::vector<NUX_SURFACE *> fil;
        for (int i = 0; i < nux_count(sl); ++i)
            fil.push_back(static_cast<NUX_SURFACE *>(nux_index(sl, i)));
        for (const auto *other : {&rbf, &fil}) {
            int used = 0;
            EXPECT_LT(vfidrvT_off(vfi, *other, true, &used), fit + tol);
            EXPECT_GT(used, 400);
            for (NUX_SURFACE *s : *other) {
                EXPECT_LT(vfidrvT_off(s, {vfi}, true, &used), fit + tol);
                EXPECT_GT(used, 400);
            }
        }
        as_db_fillets_list(&l, 0);
        nux_db_srfl(&sl);
        vfidrv_test_free(&fillet, &r1, &r2);
    }
}

} // namespace
