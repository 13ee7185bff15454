// Procedural interface: surfaces made compatible across a direction, and
// sameness of surfaces and face rings.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxisame.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Compares surfaces and faces for sameness and brings pairs of surfaces to a common degree and
// knot list. Inputs are small clamped patches with chosen knots, so each test can vary one
// property at a time. Changes of structure are checked by evaluating the same parameters before
// and after. The calls that change surfaces take the address of the pointer, and those tests
// delete their surfaces by hand instead of using a holder.
class NuxiSame : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Clamped patch of degrees (mu, mv) whose u knots are uk and v knots vk
// (all knots), with a gentle bump so that degree changes are visible.
NUX_SURFACE *nuxisameT_patch(int mu, int mv, const std::vector<double> &uk, const std::vector<double> &vk)
{
    // A clamped direction of degree m has 2m - 1 more knots than spans: seven knots at degree 3
    // give 7 - 6 + 1 = 2 spans.
    const int nu = static_cast<int>(uk.size()) - 2 * mu + 1, nv = static_cast<int>(vk.size()) - 2 * mv + 1;
    return nuxtest::grid_surface(mu, mv, nu, nv, 3, uk, vk, 0, [&](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        // Gives an uneven net, for example 0.2 at i = 1, j = 0 but 0 at i = 1, j = 1.
        P[2] = 0.1 * ((i * 7 + j * 3) % 5);
    });
}

// Rewinds in both directions to the corner node, then reads u along that row, so the list also has
// the knots in front of node0.
std::vector<double> nuxisameT_uknots(NUX_SURFACE *s)
{
    std::vector<double> k;
    NUX_SNODE *n = s->node0;
    while (n->uprev)
        n = n->uprev;
    while (n->vprev)
        n = n->vprev;
    for (; n; n = n->unext)
        k.push_back(*n->u);
    return k;
}

// Compatibility in U compares the v knots, and compatibility in V the u knots. The third patch has
// as many v spans as the first and differs only in the knot value, so comparing counts would not
// be enough.
TEST_F(NuxiSame, CompatibilityLooksAcrossTheDirectionOnly)
{
    nuxtest::HeldSrf a(nuxisameT_patch(3, 3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 0.4, 1, 1, 1}));
    nuxtest::HeldSrf b(nuxisameT_patch(3, 3, {0, 0, 0, 0.2, 0.7, 1, 1, 1}, {0, 0, 0, 0.4, 1, 1, 1}));
    nuxtest::HeldSrf c(nuxisameT_patch(3, 3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 0.6, 1, 1, 1}));
    EXPECT_EQ(NUXI_isCompatibleInU(a.s, b.s), 1); // u knots differ, v agree
    EXPECT_EQ(NUXI_isCompatibleInV(a.s, b.s), 0);
    EXPECT_EQ(NUXI_isCompatibleInU(a.s, c.s), 0); // same span count, v knot moved
    EXPECT_EQ(NUXI_isCompatibleInV(a.s, c.s), 1);
}

TEST_F(NuxiSame, MakingACubicCompatibleWithAQuinticRaisesAndMergesKnots)
{
    NUX_SURFACE *a = nuxisameT_patch(3, 1, {0, 0, 0, 0.5, 1, 1, 1}, {0, 1});
    NUX_SURFACE *b = nuxisameT_patch(5, 1, {0, 0, 0, 0, 0, 2.5, 5, 5, 5, 5, 5}, {0, 1});
    double before[3], after[3];
    nux_eval2_0(0.3, 0.5, a, before);
    ASSERT_EQ(NUXI_makeCompatibleInU(&a, &b), 0);
    EXPECT_EQ(a->mu, 5);
    EXPECT_EQ(b->mu, 5);
    // The same parameters are used again, which is valid because the first surface keeps its
    // domain [0, 1]; the second is the one that is mapped.
    nux_eval2_0(0.3, 0.5, a, after);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(before[k], after[k], 1e-9);
    std::vector<double> ka = nuxisameT_uknots(a), kb = nuxisameT_uknots(b);
    ASSERT_EQ(ka.size(), kb.size());
    for (size_t i = 0; i < ka.size(); ++i)
        EXPECT_NEAR(ka[i], kb[i], 1e-9);
    // b was mapped onto [0, 1]: its knot 2.5 lands at 0.5, a's 0.5 stays.
    int interior = 0;
    // Counts repeated knots as well. Raising the degree adds copies of an interior knot to keep
    // the continuity there, so the check below is only a lower bound.
    for (double x : ka)
        if (x > 1e-9 && x < 1 - 1e-9)
            ++interior;
    EXPECT_GE(interior, 1);
    // This is the query that compares u knots, so it confirms the result through the interface
    // too.
    EXPECT_EQ(NUXI_isCompatibleInV(a, b), 1);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxiSame, DifferentFormsAreRefused)
{
    NUX_SURFACE *a = nuxisameT_patch(3, 1, {0, 0, 0, 0.5, 1, 1, 1}, {0, 1});
    NUX_SURFACE *b = nuxisameT_patch(3, 1, {0, 0, 0, 0.5, 1, 1, 1}, {0, 1});
    // Degrees and knots are equal, which leaves the form as the only reason for refusal. Both
    // surfaces still belong to the test afterwards and are deleted here.
    b->formu = 1;
    EXPECT_EQ(NUXI_makeCompatibleInU(&a, &b), -1);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxiSame, RaisingKeepsTheShape)
{
    NUX_SURFACE *s = nuxisameT_patch(2, 2, {0, 0, 0.5, 1, 1}, {0, 0, 1, 1});
    double before[3], after[3];
    nux_eval2_0(0.7, 0.2, s, before);
    // The second argument is the number of degrees to add: 2 + 2 = 4 in v, with u left at 2.
    ASSERT_EQ(NUXI_raiseDegreeInV(&s, 2), 0);
    EXPECT_EQ(s->mv, 4);
    EXPECT_EQ(s->mu, 2);
    nux_eval2_0(0.7, 0.2, s, after);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(before[k], after[k], 1e-9);
    nux_delete(&s);
    EXPECT_EQ(NUXI_raiseDegreeInU(nullptr, 1), -1);
}

TEST_F(NuxiSame, SurfacesAreTheSameUpToTheDistanceTolerance)
{
    nuxtest::HeldSrf a(nuxisameT_patch(3, 3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 0.4, 1, 1, 1}));
    // A separate copy, so equality has to come from the contents and not from the pointer.
    nuxtest::HeldSrf b(nux_srf_copy(a.s, nullptr));
    EXPECT_EQ(NUXI_areSurfacesTheSame(a.s, a.s), 1);
    EXPECT_EQ(NUXI_areSurfacesTheSame(a.s, b.s), 1);
    b->node0->unext->Pw[2] += 1e-8; // well inside the tolerance
    nux_boxdel(b.s);
    EXPECT_EQ(NUXI_areSurfacesTheSame(a.s, b.s), 1);
    // Adds to the earlier shift of 1e-8, for a total of just over 1e-3, which is beyond the
    // tolerance.
    b->node0->unext->Pw[2] += 1e-3;
    nux_boxdel(b.s);
    EXPECT_EQ(NUXI_areSurfacesTheSame(a.s, b.s), 0);
    // A null surface counts as different and gives 0, not an error code.
    EXPECT_EQ(NUXI_areSurfacesTheSame(a.s, nullptr), 0);
}

TEST_F(NuxiSame, FacesCompareWhateverEdgeTheirLoopsStartAt)
{
    NUX_FACE *a = nux_face_srf(nuxfacetest::plane(0, 1, 0, 1));
    NUX_FACE *b = nux_face_copy(a, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(NUXI_areSurfacesTheSame(a, b), 1);
    // Moves the start of the loop two edges on. The ring of edges is unchanged, so the faces must
    // still compare as the same.
    b->ob->te0 = b->ob->te0->next->next;
    EXPECT_EQ(NUXI_areSurfacesTheSame(a, b), 1);
    b->flipnorm = 1;
    EXPECT_EQ(NUXI_areSurfacesTheSame(a, b), 0);
    // Restored so that the next check differs in one thing only: a face is not the same as its own
    // bare surface.
    b->flipnorm = 0;
    EXPECT_EQ(NUXI_areSurfacesTheSame(a, static_cast<NUX_SURFACE *>(a->srf)), 0);
    nux_delete(&a);
    nux_delete(&b);
}

} // namespace
