// Visible edge from a shell edge, and the display curve of cross sections.
#include <gtest/gtest.h>

#include <string>

#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "as_vfiTestUtil.h"
#include "nux_topoShellTestUtil.h"

namespace {

// Redirects the kernel's printed text into a string, so a test can check the messages as well as
// the records. The callback is installed after the string is cleared, and the earlier one is put
// back when the test ends. One group of tests turns shell edges into visible edges and expects
// null for smooth or unpaired ones; the last turns a ring of cross sections into one chained
// display curve.
struct VfiShVe : ::testing::Test {
    // Static, because the print callback is a plain function that gets nothing but the text.
    static std::string &out()
    {
        static std::string s;
        return s;
    }
    static int capture(const char *t)
    {
        out() += t;
        return 0;
    }
    nux_print_fn prev = nullptr;
    void SetUp() override
    {
        nux_init();
        out().clear();
        prev = nux_init_prstr(capture);
    }
    void TearDown() override { nux_init_prstr(prev); }
};

TEST_F(VfiShVe, SharpBoxEdgeGivesAVisibleEdgeBetweenItsFaces)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    std::vector<NUX_FACE *> f = nuxshelltest::box_faces(lo, hi);
    nuxshelltest::HeldShells sh(nuxshelltest::shell_of({f}));
    NUX_FACE *top = f[1];
    NUX_TEDGE *te = top->ob->te0;
    ASSERT_NE(te->twin, nullptr);
    as_vfi_ve *ve = as_vfi_sh_ve(te);
    ASSERT_NE(ve, nullptr);
    EXPECT_EQ(ve->next, ve);
    EXPECT_EQ(ve->obj1, top);
    EXPECT_EQ(ve->obj2, nux_face_of_te(te->twin));
    // Either sign will do, as long as both faces are taken on the same side.
    EXPECT_EQ(ve->side1, ve->side2);
    EXPECT_EQ(std::abs(ve->side1), 1);
    EXPECT_EQ(ve->uv1_crv, nullptr);
    double d[2], e[2];
    ASSERT_EQ(nux_domain(ve->crv, d), 0);
    ASSERT_EQ(nux_domain(nux_edge_of_te(te), e), 0);
    // The curve's domain is shifted to start at 0 and keeps its length: [e0, e1] becomes [0, e1 -
    // e0].
    EXPECT_EQ(d[0], 0.0);
    EXPECT_NEAR(d[1], e[1] - e[0], 1e-12);
    EXPECT_EQ(out(), "testing null pcrv\nno pcrvA; no pcrvB\n");
    // Flag 0 leaves the two faces alone, since the shell still uses them.
    as_vfi_db_ve_loop(&ve, 0);
}

TEST_F(VfiShVe, SmoothOrLoneEdgesGiveNothing)
{
    // Two coplanar squares side by side: the edge between them is smooth.
    const double C0[3] = {0, 0, 0}, C1[3] = {1, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    std::vector<NUX_FACE *> f = {nuxshelltest::quad_face(C0, U, V), nuxshelltest::quad_face(C1, U, V)};
    nuxshelltest::link_twins(f);
    nuxshelltest::HeldShells sh(nuxshelltest::shell_of({f}));
    NUX_TEDGE *shared = nullptr, *lone = nullptr;
    NUX_TEDGE *te = f[0]->ob->te0;
    // An edge with a twin is the shared one; lone ends as the last edge seen without a twin.
    do {
        (te->twin ? shared : lone) = te;
        te = te->next;
    } while (te != f[0]->ob->te0);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(as_vfi_sh_ve(shared), nullptr);
    EXPECT_EQ(as_vfi_sh_ve(lone), nullptr);
    EXPECT_EQ(out(), "");
}

TEST_F(VfiShVe, SectionsShowAsArcsAndRailTangents)
{
    vfitest::RightAngle g(0.3, 0.3);
    as_vfi_xse *head = vfitest::sections(g.ring, g.lw, {0.0, 0.5, 1.0});
    int fails = 9;
    NUX_CURVE *c = as_vfi_crv_from_xses(head, 3, &fails);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(fails, 0);
    // Three sections give three pieces each: one arc and two tangent lines.
    EXPECT_EQ(c->nbs, 9);
    // The first arc starts on the floor, ends on the wall and bulges to the
    // circle about the centre.
    NUX_SPLINE *arc = c->bs0;
    double d[2], P[4];
    nux_domain(arc, d);
    nux_eval1_0(d[0], arc, P);
    EXPECT_LT(vfitest::dist(P, head->pnt1), 1e-12);
    nux_eval1_0(0.5 * (d[0] + d[1]), arc, P);
    EXPECT_NEAR(vfitest::dist(P, head->ctr), 0.3, 1e-3);
    // Each piece goes on from where the one before it ends.
    NUX_SPLINE *b = c->bs0;
    // Nine pieces have eight joints, so the walk stops before the last piece's next is read.
    for (int k = 0; k < 8; ++k, b = b->next) {
        double e[2], f[2];
        nux_domain(b, e);
        nux_domain(b->next, f);
        EXPECT_NEAR(f[0], e[1], 1e-12) << k;
    }
    nux_delete(&c);
    // A section without a side-1 tangent loses that line.
    nux_V_zero(head->next->tan1, 3);
    c = as_vfi_crv_from_xses(head, 3, &fails);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(fails, 1);
    EXPECT_EQ(c->nbs, 8);
    nux_delete(&c);
    EXPECT_EQ(as_vfi_crv_from_xses(head, 0, &fails), nullptr);
    as_vfi_db_xse_loop(&head);
}

} // namespace
