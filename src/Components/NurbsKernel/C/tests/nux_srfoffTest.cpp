// Exact offsets of analytic surfaces and the general approximated offset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfoff.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// Every sample of R equals the sample of S moved by d along S's unit
// normal.
void srfoff_expect_offset(NUX_SURFACE *S, NUX_SURFACE *R, double d, double tol)
{
    // The domain array is read as {umin, vmin, umax, vmax}: u runs from a[0] to a[2], v from a[1]
    // to a[3].
    double a[4], b[4];
    nuxtest::srf_domain(S, a);
    nuxtest::srf_domain(R, b);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-12);
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            // The samples run from 5% to 95% of each range, so no sample touches a domain edge.
            // The same (u, v) is evaluated on both surfaces, so R must keep S's parametrisation as
            // well as its shape.
            const double u = a[0] + (a[2] - a[0]) * (0.05 + 0.9 * i / 6);
            const double v = a[1] + (a[3] - a[1]) * (0.05 + 0.9 * j / 6);
            double P[3], N[3], Q[3];
            // A failed ASSERT here returns only from this helper; the calling test carries on.
            ASSERT_GE(nux_eval2_0normal(u, v, S, 1, P, N), 0);
            ASSERT_GE(nux_eval2_0(u, v, R, Q), 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(Q[c], P[c] + d * N[c], tol) << u << " " << v;
        }
}

// The geometric distance of R from S's offset at interior samples.
double srfoff_miss(NUX_SURFACE *S, NUX_SURFACE *R, double d)
{
    double a[4], worst = 0;
    nuxtest::srf_domain(S, a);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double u = a[0] + (a[2] - a[0]) * (0.02 + 0.96 * i / 8);
            const double v = a[1] + (a[3] - a[1]) * (0.02 + 0.96 * j / 8);
            // fu and fv start as the sample's own parameters and are handed over by address for
            // the point search on R. R may be parametrised a little differently from S, so the
            // distance is measured to the point found, not to R(u, v).
            double P[3], N[3], O[3], Q[3], fu = u, fv = v;
            nux_eval2_0normal(u, v, S, 1, P, N);
            for (int c = 0; c < 3; ++c)
                O[c] = P[c] + d * N[c];
            // A failed search returns a huge distance, so the caller's upper bound fails instead
            // of the sample being skipped.
            if (nux_pt_nrm_srf_it2(R, O, &fu, &fv, Q) < 0)
                return 1e9;
            worst = std::fmax(worst, nux_v_dist(O, Q, 3));
        }
    return worst;
}

} // namespace

class NuxSrfOff : public ::testing::Test {
protected:
    // Runs before each test; the surfaces are built inside the tests, so no test depends on
    // another.
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfOff, CylinderOffsetKeepsItsAxisAndParameters)
{
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 3};
    int st = 0;
    HeldSrf cyl(nux_srf_cyl(A, B, 2.0, &st));
    ASSERT_NE(cyl.s, nullptr);
    auto *rec = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cyl.s, &st));
    ASSERT_NE(rec, nullptr);
    const double s = rec->orient; // -1 when the normal points inward
    // Multiplying by the orientation makes the move inward whichever way the normal points: the
    // radius becomes 2 + s * (-1 * s) = 1 for s = 1 and for s = -1.
    HeldSrf in(nux_cyl_off(cyl.s, -1.0 * s, &st));
    ASSERT_NE(in.s, nullptr);
    EXPECT_EQ(nux_get_srf_type(in.s), 2);
    auto *r2 = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(in.s, &st));
    ASSERT_NE(r2, nullptr);
    EXPECT_NEAR(r2->radius, 1.0, 1e-12);
    // Absolute values are compared because the rebuilt axis may point the opposite way and still
    // describe the same cylinder.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(std::fabs(r2->axis[k]), std::fabs(rec->axis[k]), 1e-12);
    srfoff_expect_offset(cyl.s, in.s, -1.0 * s, 1e-12);
    // An inward move by the full radius leaves 2 - 2 = 0, which is no cylinder, so null is
    // expected.
    EXPECT_EQ(nux_cyl_off(cyl.s, -2.0 * s, &st), nullptr);
    // not a cylinder
    HeldSrf sph(nux_srf_sph(A, 1.0, &st));
    EXPECT_EQ(nux_cyl_off(sph.s, 0.5, &st), nullptr);
}

TEST_F(NuxSrfOff, SpherePlaneAndTorusOffsets)
{
    const double C[3] = {1, -2, 0.5};
    int st = 0;
    HeldSrf sph(nux_srf_sph(C, 1.5, &st));
    ASSERT_NE(sph.s, nullptr);
    HeldSrf so(nux_sph_off(sph.s, 0.25, &st));
    ASSERT_NE(so.s, nullptr);
    srfoff_expect_offset(sph.s, so.s, 0.25, 1e-12);
    // weights unchanged
    for (NUX_SNODE *c = sph->node0, *d = so->node0; c && d; c = c->unext, d = d->unext)
        for (NUX_SNODE *p = c, *q = d; p && q; p = p->vnext, q = q->vnext)
            if (p->Pw && sph->ratu) {
                // Compared without a tolerance. The loops step through both nets together and skip
                // nodes that carry no point; a sphere not flagged rational has no weights to
                // compare.
                EXPECT_EQ(p->Pw[3], q->Pw[3]);
            }

    // The plane lies at z = 1, so the offset lies at z = 0.25 or 1.75 depending on the normal's
    // direction, which the helper takes from the evaluated surface.
    const double P0[3] = {0, 0, 1}, P1[3] = {2, 0, 1}, P2[3] = {0, 3, 1};
    HeldSrf pl(nux_srf_pln(P0, P1, P2));
    ASSERT_NE(pl.s, nullptr);
    HeldSrf po(nux_pln_off(pl.s, -0.75, &st));
    ASSERT_NE(po.s, nullptr);
    srfoff_expect_offset(pl.s, po.s, -0.75, 1e-12);

    double D[3] = {0, 0, 1};
    HeldSrf tor(nux_srf_tor(C, D, 3.0, 1.0, &st));
    ASSERT_NE(tor.s, nullptr);
    HeldSrf to(nux_tor_off(tor.s, 0.5, &st));
    ASSERT_NE(to.s, nullptr);
    srfoff_expect_offset(tor.s, to.s, 0.5, 1e-12);
    ASSERT_EQ(nux_get_srf_type(to.s), 5);
    auto *tr = static_cast<NUX_PRO_TOR *>(nux_get_srf_pro(to.s, &st));
    auto *t0 = static_cast<NUX_PRO_TOR *>(nux_get_srf_pro(tor.s, &st));
    ASSERT_NE(tr, nullptr);
    EXPECT_NEAR(tr->major, 3.0, 1e-12);
    // The normal of a torus passes through the centre circle of its tube, so only the minor radius
    // changes: 1.5 for orientation 1, 0.5 for -1.
    EXPECT_NEAR(tr->minor, 1.0 + t0->orient * 0.5, 1e-12);
}

TEST_F(NuxSrfOff, ConeGeneratorsMoveAlongTheirNormals)
{
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 2};
    int st = 0;
    HeldSrf cone(nux_srf_cne(A, B, 1.5, 0.5, &st));
    ASSERT_NE(cone.s, nullptr);
    ASSERT_EQ(nux_get_srf_type(cone.s), 3);
    // Both signs are tried. The radius changes by 1 over a height of 2, so a move of 0.3 along the
    // normal shifts each end circle by about 0.268 in radius and 0.134 in z. The smaller end, 0.5,
    // therefore stays above zero whichever way the normal points.
    for (double d : {0.3, -0.2}) {
        HeldSrf o(nux_cne_off(cone.s, d, &st));
        ASSERT_NE(o.s, nullptr);
        srfoff_expect_offset(cone.s, o.s, d, 1e-12);
    }
}

TEST_F(NuxSrfOff, KnotListsHoldEveryDistinctKnot)
{
    // End knots are listed as often as the degree, not once more: degree 2 with 3 spans takes 2 *
    // 2 + 3 - 1 = 6 values. The double knot at 1 makes the middle span zero long, and it must
    // still be listed only once.
    HeldSrf s(nuxtest::grid_surface(2, 1, 3, 2, 3, {0, 0, 1, 1, 3, 3}, {0, 0.5, 1}, 0,
                                    [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; }));
    NUX_CP_LIST *u = nux_cpts_u_kn(s.s), *v = nux_cpts_v_kn(s.s);
    ASSERT_NE(u, nullptr);
    std::vector<double> uk, vk;
    // Each list entry holds one knot value in P[0].
    for (NUX_CPOINT *p = u->cp1; p; p = p->next)
        uk.push_back(p->P[0]);
    for (NUX_CPOINT *p = v->cp1; p; p = p->next)
        vk.push_back(p->P[0]);
    EXPECT_EQ(uk, (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(vk, (std::vector<double>{0, 0.5, 1}));
    // The lists are separate from the surface, so they are released here by hand.
    nux_db_cpl(&u);
    nux_db_cpl(&v);
}

TEST_F(NuxSrfOff, GeneralOffsetsByBothMethods)
{
    HeldSrf s(nuxtest::grid_surface(3, 3, 2, 2, 3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 2, 2, 2}, 0,
                                    [](int i, int j, double *P) {
                                        P[0] = i;
                                        P[1] = j;
                                        P[2] = 0.2 * std::sin(1.0 + i) * std::cos(0.5 * j);
                                    }));
    // The fourth argument selects the method: zero and a positive count are both run on the same
    // surface and held to the same bound.
    for (int n : {0, 6}) {
        // Starting at -1 makes the later check for 0 prove that the call wrote the status.
        int st = -1;
        HeldSrf o(nux_srf_offset(s.s, 0.3, 1e-4, n, &st));
        ASSERT_NE(o.s, nullptr) << n;
        EXPECT_EQ(st, 0);
        EXPECT_EQ(o->mu, 3);
        // The bound is three times the requested tolerance of 1e-4, since the samples differ from
        // the points the offset was built on.
        EXPECT_LT(srfoff_miss(s.s, o.s, 0.3), 3e-4) << n;
    }
    // analytic input takes the exact route
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 3};
    int st = 0;
    HeldSrf cyl(nux_srf_cyl(A, B, 2.0, &st));
    HeldSrf co(nux_srf_offset(cyl.s, 0.5, 1e-4, 3, &st));
    ASSERT_NE(co.s, nullptr);
    // The result is still recognised as a cylinder although a tolerance and a count were passed.
    EXPECT_EQ(nux_get_srf_type(co.s), 2);
}

TEST_F(NuxSrfOff, ASingularEdgeIsCutBackAndReExtended)
{
    // a fan: the u = umin column collapses into one point
    HeldSrf s(nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                    [](int i, int j, double *P) {
                                        // Row index i is the distance from the origin and j the
                                        // angle, so all four points with i = 0 coincide. There the
                                        // u = umin edge has no length and its v derivative
                                        // vanishes, which leaves no normal to offset along.
                                        const double a = 0.4 * j;
                                        P[0] = i * std::cos(a);
                                        P[1] = i * std::sin(a);
                                        P[2] = 0.1 * i * i;
                                    }));
    ASSERT_EQ(nux_q_srf_sing_crnr(s.s, 3), 1); // the u = umin edge is cut back
    int st = -1;
    HeldSrf o(nux_srf_offset(s.s, 0.2, 1e-3, 8, &st));
    ASSERT_NE(o.s, nullptr);
    EXPECT_EQ(st, 0);
    double d[4];
    nuxtest::srf_domain(o.s, d);
    // The result must span the full [0, 1] x [0, 1] again, not just the part left after the cut.
    EXPECT_NEAR(d[0], 0.0, 1e-12);
    EXPECT_NEAR(d[2], 1.0, 1e-12);
    EXPECT_NEAR(d[1], 0.0, 1e-12);
    EXPECT_NEAR(d[3], 1.0, 1e-12);
    // away from the pole the offset is met
    double a[4], worst = 0;
    nuxtest::srf_domain(s.s, a);
    // Sampling starts at u = 0.3 to stay clear of the collapsed edge, while v includes both of its
    // ends.
    for (double fu : {0.3, 0.6, 0.95})
        for (double fv : {0.0, 0.5, 1.0}) {
            double P[3], N[3], O[3], Q[3], pu = fu, pv = fv;
            nux_eval2_0normal(fu, fv, s.s, 1, P, N);
            for (int c = 0; c < 3; ++c)
                O[c] = P[c] + 0.2 * N[c];
            ASSERT_GE(nux_pt_nrm_srf_it2(o.s, O, &pu, &pv, Q), 0);
            worst = std::fmax(worst, nux_v_dist(O, Q, 3));
        }
    // Again three times the requested tolerance, here 1e-3.
    EXPECT_LT(worst, 3e-3);
}
