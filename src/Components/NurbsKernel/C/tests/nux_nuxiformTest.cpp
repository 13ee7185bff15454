// Procedural interface: surface extensions, poles, closed and periodic
// forms, weights and orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxiform.h"
#include "NurbsKernel/C/interface/nux_nuxisame.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Checks calls that extend surfaces, collapse sides to poles, set closed or periodic forms, repair
// weights and reverse direction. The extension calls leave the given surface alone and hand out a
// new one, which the test must free. The others work on the given object in place, so later checks
// in a test depend on the calls before them, and a fresh surface is built where an untouched one
// is needed. The helper surfaces take an offset that places their seam just inside or outside a
// tolerance.
class NuxiForm : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

double nuxiformT_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(NuxiForm, ExtrapolatingTheUnitSquareGivesTheStripBeyondTheEdge)
{
    nuxtest::HeldSrf sq(nuxfacetest::plane(0, 1, 0, 1));
    NUX_SURFACE *strip = nullptr, *whole = nullptr;
    // Side 1 is the upper end of u. The last argument 0 asks for the added strip alone, [1, 1.5];
    // with 1, as in the later call on side 3, the result also includes the original, [-0.5, 1].
    ASSERT_EQ(NUXI_extendSurfaceExtrapolate(sq.s, 0.5, 1, 0, &strip), 0);
    nuxtest::HeldSrf h1(strip);
    double d[4];
    // The domain comes as lower u, lower v, upper u, upper v.
    nuxtest::srf_domain(strip, d);
    EXPECT_NEAR(d[0], 1.0, 1e-9);
    EXPECT_NEAR(d[2], 1.5, 1e-9);
    double P[3];
    // Beyond the old edge the parameters go on at the same rate, so u = 1.5 lands on x = 1.5.
    nux_eval2_0(1.5, 0.5, strip, P);
    EXPECT_NEAR(P[0], 1.5, 1e-9);
    EXPECT_NEAR(P[1], 0.5, 1e-9);
    ASSERT_EQ(NUXI_extendSurfaceExtrapolate(sq.s, 0.5, 3, 1, &whole), 0);
    nuxtest::HeldSrf h2(whole);
    nuxtest::srf_domain(whole, d);
    EXPECT_NEAR(d[0], -0.5, 1e-9);
    EXPECT_NEAR(d[2], 1.0, 1e-9);
    // The given surface is left as it was.
    nuxtest::srf_domain(sq.s, d);
    EXPECT_NEAR(d[2], 1.0, 1e-12);
    NUX_SURFACE *none = nullptr;
    // Sides are numbered up to 3.
    EXPECT_EQ(NUXI_extendSurfaceExtrapolate(sq.s, 0.5, 4, 1, &none), -3);
}

TEST_F(NuxiForm, ExtensionByDistanceAndToAnObject)
{
    nuxtest::HeldSrf sq(nuxfacetest::plane(0, 1, 0, 1));
    NUX_SURFACE *out = nullptr;
    // A length of 1e-12 is refused as too small; the next call has a usable length and fails on
    // its second argument instead.
    EXPECT_EQ(NUXI_extendSurfaceByDistance(sq.s, 0, 1e-12, 1, 1, &out), -1);
    EXPECT_EQ(NUXI_extendSurfaceByDistance(sq.s, 1, 0.5, 1, 1, &out), -3);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(NUXI_extendSurfaceByDistance(sq.s, 2, 0.5, 2, 1, &out), 0);
    nuxtest::HeldSrf h(out);
    double d[4];
    nuxtest::srf_domain(out, d);
    // Side 2 is the upper end of v, so the fourth domain value grows from 1 to 1.5.
    EXPECT_NEAR(d[3], 1.5, 1e-9);
    // The extension reaches the target but cannot be trimmed there: a
    // failure, nothing handed out.
    nuxtest::HeldSrf far(nuxfacetest::plane(3, 4, 0, 1));
    NUX_SURFACE *ext = nullptr;
    EXPECT_EQ(NUXI_extendSurfaceToObject(sq.s, far.s, 2, 1, 1, &ext), -4);
    EXPECT_EQ(ext, nullptr);
}

TEST_F(NuxiForm, ForcingPolesAveragesTheSide)
{
    nuxtest::HeldSrf s(nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j * (1 + 0.5 * i);
        P[2] = 0.1 * i * j;
    }));
    // With both flags off nothing may move: the corner point keeps its y of 2.
    EXPECT_EQ(NUXI_forcePoles(s.s, 0, 0), 0);
    EXPECT_DOUBLE_EQ(nuxtest::snode_at(s.s, 0, 2)->Pw[1], 2.0);
    // The first flag collapses the side i = 0, whose points have y = 0, 1 and 2, into their mean.
    EXPECT_EQ(NUXI_forcePoles(s.s, 1, 0), 1);
    for (int j = 0; j < 3; ++j) {
        const double *P = nuxtest::snode_at(s.s, 0, j)->Pw;
        EXPECT_DOUBLE_EQ(P[0], 0.0);
        EXPECT_DOUBLE_EQ(P[1], 1.0); // (0 + 1 + 2) / 3
        EXPECT_DOUBLE_EQ(P[2], 0.0);
    }
    EXPECT_DOUBLE_EQ(nuxtest::snode_at(s.s, 1, 2)->Pw[1], 3.0); // other columns kept
    EXPECT_EQ(NUXI_forcePoles(nullptr, 1, 1), 0);
}

// Uniform cubic in u over 5 spans whose last three control points wrap
// the first three at the given offset.
NUX_SURFACE *nuxiformT_wrapped(double off)
{
    std::vector<double> uk;
    // Ten knots from -2 to 7 at degree 3 carry 10 - 3 + 1 = 8 points over the domain [0, 5].
    for (int i = -2; i <= 7; ++i)
        uk.push_back(i);
    return nuxtest::grid_surface(3, 1, 5, 1, 3, uk, {0, 1}, 0, [off](int i, int j, double *P) {
        // Points 5, 6 and 7 reuse the angles of 0, 1 and 2; off shifts just these three in x.
        const int k = i % 5;
        P[0] = std::cos(2 * 3.14159265358979 * k / 5) + (i >= 5 ? off : 0.0);
        P[1] = std::sin(2 * 3.14159265358979 * k / 5);
        P[2] = j;
    });
}

TEST_F(NuxiForm, PeriodicityWithinTheGivenTolerance)
{
    nuxtest::HeldSrf exact(nuxiformT_wrapped(0.0));
    nuxtest::HeldSrf off(nuxiformT_wrapped(1e-4));
    EXPECT_EQ(NUXI_isSurfacePeriodicU(exact.s, 1e-3, 0), 1);
    // The answer is 1 for an exact wrap, 2 for one that holds within the tolerance, and 0
    // otherwise. The gap of 1e-4 passes at 1e-3 and fails at 1e-5.
    EXPECT_EQ(NUXI_isSurfacePeriodicU(off.s, 1e-3, 0), 2);
    EXPECT_EQ(NUXI_isSurfacePeriodicU(off.s, 1e-5, 0), 0);
    EXPECT_EQ(NUXI_isSurfacePeriodicV(off.s, 1e-3, 0), 0);
    // Fixing makes it exact; forcing the periodic form then sets it.
    EXPECT_EQ(NUXI_isSurfacePeriodicU(off.s, 1e-3, 1), 2);
    // The fixing call still returned 2, the state it found; the repair shows in this second query.
    EXPECT_EQ(NUXI_isSurfacePeriodicU(off.s, 1e-3, 0), 1);
    // A new surface is needed because off has already been made exact.
    nuxtest::HeldSrf again(nuxiformT_wrapped(1e-4));
    EXPECT_EQ(NUXI_forceSurfaceFormU(again.s, 1e-3, 2), 0);
    EXPECT_EQ(again->formu, 2);
    EXPECT_EQ(NUXI_isSurfacePeriodicU(again.s, 1e-3, 0), 1);
}

// Clamped quadratic in v whose last row lies off from the first row.
NUX_SURFACE *nuxiformT_nearly_closed(double off)
{
    // Five knots at degree 2 give four rows. The ends are clamped, so rows 0 and 3 are the actual
    // edges, and at j = 3 the angle is a full turn, back at row 0 apart from off.
    return nuxtest::grid_surface(1, 2, 1, 2, 3, {0, 1}, {0, 0, 0.5, 1, 1}, 0, [off](int i, int j, double *P) {
        const double a = 2 * 3.14159265358979 * j / 3;
        P[0] = std::cos(a) + (j == 3 ? off : 0.0);
        P[1] = std::sin(a);
        P[2] = i;
    });
}

TEST_F(NuxiForm, ClosingComparesDistancesWithTheTolerance)
{
    nuxtest::HeldSrf s(nuxiformT_nearly_closed(5e-4));
    // A gap of 5e-4 is within 1e-3, so the call both sets the form and moves the edge rows
    // together.
    ASSERT_EQ(NUXI_forceSurfaceFormV(s.s, 1e-3, 1), 0);
    EXPECT_EQ(s->formv, 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(nuxiformT_dist(nuxtest::snode_at(s.s, i, 0)->Pw, nuxtest::snode_at(s.s, i, 3)->Pw), 1e-12);
    // 0.01 apart is 1e-4 squared: still ten times the tolerance 1e-3.
    nuxtest::HeldSrf apart(nuxiformT_nearly_closed(0.01));
    EXPECT_EQ(NUXI_forceSurfaceFormV(apart.s, 1e-3, 1), -2);
    EXPECT_EQ(apart->formv, 0);
    // A periodic surface is not merely closed; other forms are refused.
    nuxtest::HeldSrf per(nuxiformT_wrapped(0.0));
    EXPECT_EQ(NUXI_forceSurfaceFormU(per.s, 1e-3, 1), -2);
    EXPECT_EQ(NUXI_forceSurfaceFormU(per.s, 1e-3, 7), -5);
    // The periodic form is refused here with its own code, -4.
    EXPECT_EQ(NUXI_forceSurfaceFormV(apart.s, 1e-3, 2), -4);
    // Form 0 is accepted although the control points still wrap round.
    EXPECT_EQ(NUXI_forceSurfaceFormU(per.s, 1e-3, 0), 0);
    EXPECT_EQ(per->formu, 0);
}

TEST_F(NuxiForm, WeightsAreRepaired)
{
    nuxtest::Spline plain(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 0, 0}, 3, false));
    EXPECT_EQ(NUXI_fixCurveWeights(plain.p, 0), -1);
    // Weights (1, 0, 2).
    nuxtest::Spline rat(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 1, 0, 0, 2, 0, 0, 2}, 3, true));
    // The zero weight becomes 1, while 1 and 2 stay as they are.
    EXPECT_EQ(NUXI_fixCurveWeights(rat.p, 0), 1);
    std::vector<double> w;
    // Four knots go with three points, so a node may carry no point and must be tested before its
    // weight is read.
    for (NUX_CNODE *n = rat.p->node0; n; n = n->next)
        if (n->Pw)
            w.push_back(n->Pw[3]);
    EXPECT_EQ(w, (std::vector<double>{1, 1, 2}));
    EXPECT_EQ(NUXI_fixCurveWeights(rat.p, 0), 0);
    // The same weights 1, 1, 2 that needed no repair a moment ago give 1 once the flag is set.
    EXPECT_EQ(NUXI_fixCurveWeights(rat.p, 1), 1);

    nuxtest::HeldSrf sq(nuxfacetest::plane(0, 1, 0, 1));
    EXPECT_EQ(NUXI_fixWeights(sq.s, 1), 0); // not rational
}

TEST_F(NuxiForm, FlippingAndReversingFaces)
{
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 3, 1, 1, 3, {0, 1}, {0, 0, 0, 1, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i * j;
    }));
    ASSERT_EQ(NUXI_flipSurface(s.s), 0);
    // The degrees 1 in u and 3 in v have changed places.
    EXPECT_EQ(s->mu, 3);
    EXPECT_EQ(s->mv, 1);
    nuxtest::Spline line(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 1, 1}, 3, false));
    EXPECT_EQ(NUXI_flipSurface(line.p), -1);

    NUX_FACE *f = nux_face_srf(nuxfacetest::plane(0, 1, 0, 2));
    // The copy has to be taken first, since the reversal changes f itself.
    NUX_FACE *ref = nux_face_copy(f, 0);
    EXPECT_EQ(NUXI_reverseFaceInU(f), 0);
    double d[4];
    nuxtest::srf_domain(static_cast<NUX_SURFACE *>(f->srf), d);
    // Reversing maps u to -u, so [0, 1] becomes [-1, 0] and is not shifted back.
    EXPECT_NEAR(d[0], -1.0, 1e-12);
    EXPECT_NEAR(d[2], 0.0, 1e-12);
    EXPECT_EQ(NUXI_areSurfacesTheSame(f, ref), 0);
    EXPECT_EQ(NUXI_reverseFaceInU(f), 0);
    // A second reversal restores [0, 1] and the original direction, so the face matches its copy
    // again.
    EXPECT_EQ(NUXI_areSurfacesTheSame(f, ref), 1);
    nux_delete(&f);
    nux_delete(&ref);
}

} // namespace
