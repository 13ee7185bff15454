// Shell predicates on closed boxes: points inside, on and outside, which
// way the faces point, and boxes inside boxes.
#include <gtest/gtest.h>

#include "NurbsKernel/C/topology/nux_shpred.h"
#include "nux_topoShellTestUtil.h"

namespace {

using nuxshelltest::HeldShells;

struct NuxShPred : ::testing::Test {
    void SetUp() override { nux_init(); }
};

const double kShpredLo[3] = {0, 0, 0}, kShpredHi[3] = {2, 3, 4};

TEST_F(NuxShPred, PointInAClosedBox)
{
    for (int flip : {0, 1}) {
        SCOPED_TRACE(flip);
        // outer as classified: the answer does not depend on the faces' sense.
        HeldShells sh(nuxshelltest::box_shell(kShpredLo, kShpredHi, flip));
        ASSERT_EQ(nux_sh_set_outer(sh.s), flip ? -1 : 1);
        struct Case {
            double P[3];
            int want;
        } cases[] = {
            {{1, 1.5, 2}, 1},     // the centre
            {{0.1, 2.9, 3.9}, 1}, // near a corner, inside
            {{1, 1.5, 0}, -1},    // on the bottom face
            {{2, 1, 1}, -1},      // on the face x = 2
            {{1, 1.5, 5}, 0},     // outside the box
            {{-1, -1, -1}, 0},
        };
        for (const Case &c : cases)
            EXPECT_EQ(nux_q_pt_in_sh(c.P, sh.s, 1e-6), c.want) << c.P[0] << " " << c.P[1] << " " << c.P[2];
    }
    EXPECT_EQ(nux_q_pt_in_sh(kShpredLo, nullptr, 1e-6), 0);
}

// An edge without a twin opens the shell: no answer, and no orientation.
TEST_F(NuxShPred, OpenShellsAnswerZero)
{
    HeldShells sh(nuxshelltest::box_shell(kShpredLo, kShpredHi));
    NUX_TEDGE *te = sh.s->face0->ob->te0;
    te->twin->twin = nullptr;
    te->twin = nullptr;
    const double c[3] = {1, 1.5, 2};
    EXPECT_EQ(nux_q_pt_in_sh(c, sh.s, 1e-6), 0);
    sh.s->outer = 1;
    EXPECT_EQ(nux_sh_set_outer(sh.s), 0);
    EXPECT_EQ(sh.s->outer, 0);
    EXPECT_EQ(nux_sh_set_outer(nullptr), 0);
}

TEST_F(NuxShPred, OrientationIsSetOnce)
{
    HeldShells sh(nuxshelltest::box_shell(kShpredLo, kShpredHi, 0, -1));
    // Already classified: left alone.
    EXPECT_EQ(nux_sh_set_outer(sh.s), -1);
    sh.s->outer = 0;
    EXPECT_EQ(nux_sh_set_outer(sh.s), 1);
}

TEST_F(NuxShPred, ShellInsideShell)
{
    const double lo2[3] = {0.5, 0.5, 0.5}, hi2[3] = {1.5, 2.5, 3.5};
    const double lo3[3] = {5, 5, 5}, hi3[3] = {6, 6, 6};
    HeldShells big(nuxshelltest::box_shell(kShpredLo, kShpredHi));
    HeldShells small(nuxshelltest::box_shell(lo2, hi2));
    HeldShells far(nuxshelltest::box_shell(lo3, hi3));
    EXPECT_EQ(nux_q_sh_in_sh(small.s, big.s, 1e-5), 2);
    EXPECT_EQ(nux_q_sh_in_sh(big.s, small.s, 1e-5), 1);
    EXPECT_EQ(nux_q_sh_in_sh(far.s, big.s, 1e-5), 0);
    EXPECT_EQ(nux_q_sh_in_sh(nullptr, big.s, 1e-5), 0);
}

} // namespace
