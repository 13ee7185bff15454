// Placement of the variable fillet's cross sections: end sections and
// densification.
#include <gtest/gtest.h>

#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "as_vfiTestUtil.h"

namespace {

struct VfiPlace : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(VfiPlace, EndSectionsSitAtTheSpineEndsOrOneRadiusBeyond)
{
    // Planes reach from x = -3 to 4 around a spine over [0, 1].
    vfitest::RightAngle g(2.0, 2.0, 1.0, -3.0, 4.0, 6.0);
    struct Case {
        int shift, end;
        double u;
    } cases[] = {{0, 0, 0.0}, {0, 1, 1.0}, {1, 1, 3.0}, {1, 0, -2.0}};
    for (const Case &c : cases) {
        double u = 0;
        int n1 = -1, n2 = -1, ok = -1;
        as_vfi_xse *x = as_vfi_end_xse(g.ring, g.lw, nullptr, c.shift, 1.0, c.end, 1e-4, &u, &n1, &n2, &ok);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(ok, 1);
        EXPECT_NEAR(u, c.u, 1e-12);
        EXPECT_NEAR(x->ctr[0], c.u, 1e-7); // on the spine's tangent line
        EXPECT_EQ(n1, 0);
        EXPECT_EQ(n2, 0);
        EXPECT_EQ(x->next, x);
        as_vfi_db_xse(nullptr, &x);
    }
}

TEST_F(VfiPlace, EndSectionComesInsideWhereThePlanesEnd)
{
    // The planes stop at x = 0.8 while the spine runs to 1: the last section
    // is pulled in to where the contacts still lie on them, at their edge.
    vfitest::RightAngle g(0.2, 0.2, 1.0, 0.0, 0.8, 2.0);
    double u = 0;
    int n1 = 0, n2 = 0, ok = 0;
    as_vfi_xse *x = as_vfi_end_xse(g.ring, g.lw, nullptr, 0, 1.0, 1, 1e-4, &u, &n1, &n2, &ok);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(u, 0.8, 1e-6);
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 1);
    as_vfi_db_xse(nullptr, &x);
}

TEST_F(VfiPlace, NoEndSectionWhenNoBallFits)
{
    // A negative radius everywhere.
    vfitest::RightAngle g(-1.0, -1.0);
    double u = 0;
    int n1, n2, ok = 1;
    EXPECT_EQ(as_vfi_end_xse(g.ring, g.lw, nullptr, 0, 1.0, 0, 1e-4, &u, &n1, &n2, &ok), nullptr);
    EXPECT_EQ(ok, 0);
}

TEST_F(VfiPlace, UniformDensificationAddsOrderedSections)
{
    struct Case {
        int mode, param, added;
        std::vector<double> us;
    } cases[] = {{1, 4, 3, {0.0, 0.25, 0.5, 0.75, 1.0}},
                 {3, 4, 3, {0.0, 0.25, 0.5, 0.75, 1.0}},
                 {1, 1, 0, {0.0, 1.0}},
                 {3, 2, 1, {0.0, 0.5, 1.0}}};
    for (const Case &c : cases) {
        vfitest::RightAngle g(0.2, 0.3);
        as_vfi_xse *head = vfitest::sections(g.ring, g.lw, {0.0, 1.0});
        int count = 2;
        EXPECT_EQ(as_vfi_xse_densify(g.ring, g.lw, &count, head, c.mode, 1e-4, c.param), c.added) << c.mode;
        EXPECT_EQ(count, (int)c.us.size());
        ASSERT_EQ(vfitest::ring_size(head), (int)c.us.size());
        as_vfi_xse *x = head;
        for (double u : c.us) {
            EXPECT_NEAR(x->u, u, 1e-12) << c.mode;
            x = x->next;
        }
        as_vfi_db_xse_loop(&head);
    }
}

TEST_F(VfiPlace, AdaptiveDensificationStopsWhereTheSectionsAreStraight)
{
    // Between planes everything moves on straight lines: nothing to add.
    vfitest::RightAngle g(0.2, 0.4);
    as_vfi_xse *head = vfitest::sections(g.ring, g.lw, {0.0, 1.0});
    int count = 2;
    EXPECT_EQ(as_vfi_xse_densify(g.ring, g.lw, &count, head, 2, 1e-6, 5), 0);
    EXPECT_EQ(count, 2);
    as_vfi_db_xse_loop(&head);
}

} // namespace
