// Procedural interface: tolerances and their rules, node-chain utilities
// and shared knot values of splines and surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Each test runs nux_init first and puts the tolerances back afterwards, because several tests
// leave changed values behind: ObjectToleranceRules, for instance, ends with the object tolerance
// at 0.01.
class Nuxi : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
    // Tolerances are process-wide: every test leaves the defaults behind.
    void TearDown() override
    {
        NUXI_setObjectTolerance(0.001, 1);
        NUXI_setFittingTolerance(0.01, 1);
        NUXI_setKnotTolerance(1e-10);
    }
};

// The walk starts at NUXI_getFirstNode, not at node0, so the leading end knots are included. On a
// cubic, node0 is the third node of the chain.
std::vector<double> knots_of(const NUX_SPLINE *bs)
{
    std::vector<double> out;
    for (NUX_CNODE *n = NUXI_getFirstNode(bs); n; n = n->next)
        out.push_back(*n->t);
    return out;
}

// Run lengths of shared knot pointers along the chain.
std::vector<int> runs_of(const NUX_SPLINE *bs)
{
    std::vector<int> out;
    for (NUX_CNODE *n = NUXI_getFirstNode(bs); n;) {
        int k = 1;
        // Addresses are compared, not values: two nodes holding separate doubles that are both 0.5
        // count as two runs of one, and as one run of two only after a join.
        while (n->next && n->next->t == n->t) {
            ++k;
            n = n->next;
        }
        out.push_back(k);
        n = n->next;
    }
    return out;
}

// Every node gets its own knot double, whatever the values.
NUX_SPLINE *line_spline(int m, const std::vector<double> &knots, int dim = 2)
{
    // A chain of degree m with n spans carries n + 2m - 1 knots, so the span count follows from
    // the list: 8 knots on a cubic give 8 - 6 + 1 = 3 spans. The same relation keeps i within the
    // list in the loop below.
    const int n = (int)knots.size() - 2 * m + 1;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, m, n, 0, 0);
    int i = 0;
    for (NUX_CNODE *c = NUXI_getFirstNode(bs); c; c = c->next, ++i)
        nux_cnode_bld_t(c, knots[(size_t)i]);
    i = 0;
    // Control points start at node0, which leaves n + m nodes to fill. Using the index as x makes
    // neighbouring points differ, so a comparison cannot succeed through coincident points.
    for (NUX_CNODE *c = bs->node0; c; c = c->next, ++i)
        for (int q = 0; q < dim; ++q)
            c->Pw[q] = q == 0 ? i : std::sin(i + q);
    return bs;
}

} // namespace

TEST_F(Nuxi, ObjectToleranceRules)
{
    const double d0 = NUX_tol_dist;
    // 100.0 is refused even with the second argument at 1, and the stored distance must stay
    // untouched. 99.0 is refused with -3 only while that argument is 0.
    EXPECT_EQ(NUXI_setObjectTolerance(100.0, 1), -1);
    EXPECT_EQ(NUX_tol_dist, d0);
    EXPECT_EQ(NUXI_setObjectTolerance(99.0, 0), -3);
    EXPECT_EQ(NUXI_setObjectTolerance(99.0, 1), 0);
    // The distance tolerance is the object tolerance over 1000: 99 gives 0.099. Its square and its
    // tenfold are stored beside it and have to follow each change.
    EXPECT_DOUBLE_EQ(NUX_tol_dist, 0.099);
    EXPECT_DOUBLE_EQ(NUX_tol_dist2, 0.099 * 0.099);
    EXPECT_DOUBLE_EQ(NUX_tol_dist10, 0.99);
    double t = 0;
    NUXI_getObjectTolerance(&t);
    EXPECT_EQ(t, 99.0);
    // Over 1000 this is 0.9 sqrt(NUX_tol_mach), whose square is only 0.81 NUX_tol_mach. The force
    // argument does not lift this lower limit.
    EXPECT_EQ(NUXI_setObjectTolerance(std::sqrt(NUX_tol_mach) * 900.0, 1), -2);
    NUXI_setObjectTolerance(0.01, 1);
    NUXI_getDistanceTolerance(&t);
    EXPECT_EQ(t, 1e-6);
}

TEST_F(Nuxi, FittingAndKnotToleranceRules)
{
    // 0.0005 is refused and 0.001 accepted, while the object tolerance stands at 0.001.
    EXPECT_EQ(NUXI_setFittingTolerance(0.0005, 0), -1);
    EXPECT_EQ(NUXI_setFittingTolerance(0.001, 0), 0);
    EXPECT_EQ(NUXI_setKnotTolerance(0.001), -1);
    EXPECT_EQ(NUXI_setKnotTolerance(1e-9), 0);
    double t = 0;
    NUXI_getKnotTolerance(&t);
    EXPECT_EQ(t, 1e-9);
    NUXI_getAngleTolerance(&t);
    EXPECT_EQ(t, 0.5);
}

TEST_F(Nuxi, SettersRefuseNanAndNegatives)
{
    // NaN compares false with everything, so a range check written as a single "less than" would
    // let it pass. It has to be refused explicitly, as the negatives are.
    const double nan = std::nan("");
    double fit = 0, obj = 0, knot = 0;
    NUXI_getFittingTolerance(&fit);
    NUXI_getObjectTolerance(&obj);
    NUXI_getKnotTolerance(&knot);
    const double d0 = NUX_tol_dist;
    // Forcing may override the -3 case of the object tolerance, but it must not admit these
    // values, so both settings expect the same codes.
    for (int force : {0, 1}) {
        EXPECT_EQ(NUXI_setFittingTolerance(nan, force), -1);
        EXPECT_EQ(NUXI_setFittingTolerance(-1.0, force), -1);
        EXPECT_EQ(NUXI_setObjectTolerance(nan, force), -2);
        EXPECT_EQ(NUXI_setObjectTolerance(-1.0, force), -2);
    }
    EXPECT_EQ(NUXI_setKnotTolerance(nan), -1);
    EXPECT_EQ(NUXI_setKnotTolerance(-1e-12), -1);
    double t = 0;
    NUXI_getFittingTolerance(&t);
    // The getters must return exactly what was read before the refused calls; a setter that stored
    // first and checked later would fail here.
    EXPECT_EQ(t, fit);
    NUXI_getObjectTolerance(&t);
    EXPECT_EQ(t, obj);
    NUXI_getKnotTolerance(&t);
    EXPECT_EQ(t, knot);
    EXPECT_EQ(NUX_tol_dist, d0);
}

TEST_F(Nuxi, NodeWalks)
{
    Spline bs(line_spline(3, {-5, -5, -5, 0, 1, 2, 2, 2}));
    ASSERT_TRUE(bs);
    EXPECT_EQ(*NUXI_getFirstNode(bs.get())->t, -5.0);
    EXPECT_EQ(NUXI_getFirstNode(bs.get())->prev, nullptr);
    EXPECT_EQ(NUXI_getLastNode(bs.get())->next, nullptr);
    EXPECT_EQ(NUXI_getFirstSplineNode(bs.get()), NUXI_getFirstNode(bs.get()));
    // The lookup goes by knot value: 1.0 is two nodes after node0, which sits on the third -5. 1.5
    // lies inside a span and belongs to no node, so the result is null.
    EXPECT_EQ(NUXI_findNode(bs.get(), 1.0), bs->node0->next->next);
    EXPECT_EQ(NUXI_findNode(bs.get(), 1.5), nullptr);
    // Largest means by magnitude: -5 outweighs the end knot 2 and is reported as 5.
    EXPECT_EQ(NUXI_getLargestKnot(bs.get()), 5.0);
    EXPECT_EQ(NUXI_getLargestSplineKnot(bs.get()), 5.0);
    // With only zero knots, or without a spline, NUXI_getLargestKnot returns 1e-10 and not 0.
    // NUXI_getLargestSplineKnot has no such floor for null.
    Spline zero(line_spline(1, {0, 0}));
    EXPECT_EQ(NUXI_getLargestKnot(zero.get()), 1e-10);
    EXPECT_EQ(NUXI_getLargestKnot(nullptr), 1e-10);
    EXPECT_EQ(NUXI_getLargestSplineKnot(nullptr), 0.0);
    EXPECT_EQ(NUXI_getFirstNode(nullptr), nullptr);
}

TEST_F(Nuxi, JoinWithToleranceMeasuresAgainstTheMergedValue)
{
    // 0.05 is within 0.1 of 0 and takes its value. 0.12 is only 0.07 from the old 0.05 but 0.12
    // from the merged 0, so it stays; otherwise a row of close knots could collapse step by step.
    Spline bs(line_spline(1, {0, 0.05, 0.12, 1}));
    NUXI_knotPointersJoinTol(bs.get(), 0.1);
    EXPECT_EQ(knots_of(bs.get()), (std::vector<double>{0, 0, 0.12, 1}));
    EXPECT_EQ(runs_of(bs.get()), (std::vector<int>{2, 1, 1}));
}

TEST_F(Nuxi, KnotValuesSeparateSpreadsCloseKnots)
{
    Spline bs(line_spline(1, {0, 0, 0.001, 1}));
    NUXI_knotPointersSeparate(bs.get());
    // Each gap below 0.01 is widened by 0.01, and the shift carries on to all later knots. The
    // second knot moves to 0.01, the third to 0.001 + 0.02 = 0.021 and the last to 1.02. This
    // needs a separate double per node, since a shared one cannot hold two values.
    NUXI_knotValuesSeparate(bs.get(), 0.01, 0);
    const std::vector<double> k = knots_of(bs.get());
    ASSERT_EQ(k.size(), 4u);
    EXPECT_DOUBLE_EQ(k[0], 0.0);
    EXPECT_DOUBLE_EQ(k[1], 0.01);
    EXPECT_DOUBLE_EQ(k[2], 0.021);
    EXPECT_DOUBLE_EQ(k[3], 1.02);
}

TEST_F(Nuxi, SeparateGivesEveryNodeItsOwnValue)
{
    Spline bs(line_spline(3, {0, 0, 0, 1, 1, 2, 2, 2}));
    // line_spline gives out unshared knots, so they are joined first; tolerance 0 merges just the
    // equal ones.
    NUXI_knotPointersJoinTol(bs.get(), 0.0);
    ASSERT_EQ(runs_of(bs.get()), (std::vector<int>{3, 2, 3}));
    const std::vector<double> before = knots_of(bs.get());
    NUXI_separateSplineKnotPointers(bs.get());
    EXPECT_EQ(knots_of(bs.get()), before);
    for (int k : runs_of(bs.get()))
        EXPECT_EQ(k, 1);
}

TEST_F(Nuxi, JoinMakesNearlyEqualKnotsOneValue)
{
    Spline bs(line_spline(3, {0, 0, 0, 0.5, 0.5 + 1e-12, 1, 1, 1}));
    NUXI_separateSplineKnotPointers(bs.get());
    NUXI_joinSplineKnotPointers(bs.get());
    EXPECT_EQ(runs_of(bs.get()), (std::vector<int>{3, 2, 3}));
    // The joined run keeps its first value, 0.5, rather than the mean or the later knot.
    EXPECT_EQ(knots_of(bs.get())[3], 0.5);
}

TEST_F(Nuxi, JoinSplitsOverMultipleKnotsAndSpreadsWhatCrowds)
{
    // Four equal interior knots on a cubic: the fourth moves up 1e-10.
    Spline a(line_spline(3, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2}));
    NUXI_joinSplineKnotPointers(a.get());
    // A run may hold at most as many nodes as the degree, so four equal knots split into 3 and 1.
    EXPECT_EQ(runs_of(a.get()), (std::vector<int>{3, 3, 1, 3}));
    EXPECT_DOUBLE_EQ(knots_of(a.get())[6], 1.0 + 1e-10);
    // A knot 1.5e-10 above the run ends 2e-10 above the moved one.
    Spline b(line_spline(3, {0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5 + 1.5e-10, 1, 1, 1}));
    NUXI_joinSplineKnotPointers(b.get());
    const std::vector<double> k = knots_of(b.get());
    // Doubles between 0.5 and 1 are about 1.1e-16 apart, so this bound allows for rounding but not
    // for a whole step.
    EXPECT_NEAR(k[6] - 0.5, 1e-10, 1e-16);
    EXPECT_NEAR(k[7] - k[6], 2e-10, 1e-16);
}

TEST_F(Nuxi, ScaleKnots)
{
    Spline bs(line_spline(1, {1, 2, 4}));
    // NUXI_knotsScale keeps the first knot and stretches the distances from it: 1 + 2 * (4 - 1) =
    // 7. NUXI_scaleSplineKnots below multiplies the values themselves, so the start moves too.
    EXPECT_EQ(NUXI_knotsScale(bs.get(), 2.0), 1);
    EXPECT_EQ(knots_of(bs.get()), (std::vector<double>{1, 3, 7}));
    NUXI_scaleSplineKnots(bs.get(), 0.5);
    EXPECT_EQ(knots_of(bs.get()), (std::vector<double>{0.5, 1.5, 3.5}));
}

TEST_F(Nuxi, ControlPointComparisonAndPeriodicOverlap)
{
    Spline a(line_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(NUXI_areCVsEqual(a.get(), a.get(), 1), 1);
    Spline b(nux_bs_copy(a.get(), nullptr, nullptr));
    // The insertion leaves the curve's shape alone but adds a span and a control point, which is
    // enough for the comparison to fail.
    nux_bs_add_kn(1.5, 1, b.get());
    ASSERT_EQ(b->n, a->n + 1);
    EXPECT_EQ(NUXI_areCVsEqual(a.get(), b.get(), 0), 0);
    EXPECT_EQ(NUXI_ensurePeriodicOverlap(a.get()), -1);
}

TEST_F(Nuxi, AppendedNodesComeOffAgain)
{
    Spline a(line_spline(1, {0, 1, 2}));
    Spline src(line_spline(1, {0, 1, 2}));
    Spline before(nux_bs_copy(a.get(), nullptr, nullptr));
    // The last argument is added to the appended knots: the source's 1 and 2 become 3 and 4,
    // continuing after 2. The undo takes the number of nodes, not of knots values or spans to
    // keep.
    NUXI_appendNodes(a.get(), src->node0->next, 2, 2.0);
    EXPECT_EQ(a->n, 4);
    EXPECT_EQ(knots_of(a.get()), (std::vector<double>{0, 1, 2, 3, 4}));
    NUXI_appendNodes_undo(a.get(), 2);
    EXPECT_EQ(a->n, 2);
    EXPECT_EQ(NUXI_areCVsEqual(a.get(), before.get(), 1), 1);
    EXPECT_EQ(*a->noden->t, 2.0);
}

TEST_F(Nuxi, RepeatedEndPointsCountAndClean)
{
    // Degree 1 with its first point repeated.
    Spline bs(make_spline(1, {0, 1, 2, 3}, {0, 0, 0, 0, 1, 0, 2, 1}, 2, false));
    EXPECT_EQ(NUXI_cvMultiplicity(bs.get(), 0.0, 0), 2);
    EXPECT_EQ(NUXI_cvMultiplicity(bs.get(), 2.0, 0), 1);
    EXPECT_EQ(NUXI_cvMultiplicity(bs.get(), 9.0, 0), -1);
    // The step skips the neighbour that coincides with node0 and lands on the first different
    // point.
    EXPECT_EQ(NUXI_getNextCV(bs->node0, 0, 0, bs.get()), bs->node0->next->next);
    EXPECT_EQ(NUXI_cleanMultipleCVs(bs.get(), 1, 0), 0);
    EXPECT_EQ(bs->n, 2);
    // The start knot is read from the spline, because cleaning may have changed which value it
    // starts with.
    EXPECT_EQ(NUXI_cvMultiplicity(bs.get(), *bs->node0->t, 0), 1);
    EXPECT_EQ(NUXI_cleanMultipleCVs(nullptr, 1, 1), -1);
}

TEST_F(Nuxi, SurfaceKnotsScaleAndJoin)
{
    auto fill = [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0.1 * i * j; };
    HeldSrf s(grid_surface(1, 1, 4, 1, 3, {0, 0.25, 0.5, 0.75, 1}, {}, 0, fill));
    // Four spans over [0, 1] are stretched to [0, 4], a mean span of 1. With 0 as second argument
    // the wider range [0, 10] is left alone; with 1 it is brought to 4 as well.
    NUXI_scaleSurfaceKnots(s.s, 0);
    EXPECT_EQ(*s->node0->u, 0.0);
    EXPECT_EQ(*s->noden->u, 4.0);
    HeldSrf wide(grid_surface(1, 1, 4, 1, 3, {0, 2.5, 5, 7.5, 10}, {}, 0, fill));
    NUXI_scaleSurfaceKnots(wide.s, 0);
    EXPECT_EQ(*wide->noden->u, 10.0);
    NUXI_scaleSurfaceKnots(wide.s, 1);
    EXPECT_EQ(*wide->noden->u, 4.0);

    HeldSrf c(grid_surface(3, 1, 3, 1, 3, {0, 0, 0, 0.5, 0.5 + 1e-12, 1, 1, 1}, {}, 0, fill));
    NUXI_joinKnotPointersInU(c.s);
    NUX_SNODE *k3 = snode_at(c.s, 1, 0);
    EXPECT_TRUE(k3->u == k3->unext->u);
    // The knot is shared across v too: all checks here compare addresses. Separating in u must
    // split neighbours along u while nodes of the same u row keep one common double.
    EXPECT_TRUE(snode_at(c.s, 1, 1)->u == k3->u);
    NUXI_separateKnotPointersInU(c.s);
    EXPECT_FALSE(k3->u == k3->unext->u);
    EXPECT_TRUE(snode_at(c.s, 2, 1)->u == k3->unext->u);
    EXPECT_GT(NUXI_getLargestKnotU(c.s), 0.99);
    EXPECT_EQ(NUXI_getLargestKnotV(nullptr), 0.0);
}

TEST_F(Nuxi, OverMultipleSurfaceKnotsAreRemoved)
{
    auto fill = [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0.0; };
    // A flat patch with a u knot of multiplicity 3 on a quadratic.
    HeldSrf s(grid_surface(2, 1, 4, 1, 3, {0, 0, 1, 1, 1, 2, 2}, {}, 0, fill));
    NUXI_removeOverMultipleKnotsInU(s.s);
    EXPECT_LE(nux_mlt_kn_srf(snode_at(s.s, 1, 0), 0), 2);
    // The current node must not be left on a node that was taken out, so it is back at node0.
    EXPECT_EQ(s->node, s->node0);
}

TEST_F(Nuxi, CloseEndKnotsAreSpreadByTheirMagnitude)
{
    // The end knot joins its neighbour, gets a value of its own again and
    // is spread: 2e-10 near 1, 1e-15 times the mean near 1e6.
    struct Case {
        double end, gap;
    } cases[] = {{1.0, 2e-10}, {1e6, 1e-9}};
    for (const Case& c : cases) {
        // At 1e6 the two knots start 1e-6 apart, yet end 1e-9 apart: they count as equal relative
        // to their size and are spread anew from there.
        const double before = c.end - c.end * 1e-12;
        Spline bs(line_spline(1, {0, c.end / 2, before, c.end}));
        NUXI_joinSplineKnotPointers(bs.get());
        const std::vector<double> k = knots_of(bs.get());
        EXPECT_NE(NUXI_getLastNode(bs.get())->t, NUXI_getLastNode(bs.get())->prev->t);
        // The second term covers rounding: near 1e6 doubles are about 1.2e-10 apart, a good part
        // of the 1e-9 expected.
        EXPECT_NEAR(k[3] - k[2], c.gap, c.gap * 1e-3 + c.end * 2.5e-16) << c.end;
    }
}
