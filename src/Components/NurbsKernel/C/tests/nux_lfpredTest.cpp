// Loop orientation, neighbours, points on edges, edges without twins, true
// ends and loops that are the surface's own border.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

struct NuxLfPred : ::testing::Test {
    // Runs before each test of the fixture, so no test depends on another having called nux_init
    // first.
    void SetUp() override { nux_init(); }
};

// Builds a w by h plane whose outer loop comes from nux_bld_srf_bnd, so the face starts out
// untrimmed. Tests wrap the result in HeldFace.
NUX_FACE *lfpred_natural(double w, double h)
{
    NUX_SURFACE *s = nuxfacetest::plane(0, w, 0, h);
    return nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 1));
}

TEST_F(NuxLfPred, LoopOrientation)
{
    // xy holds the corners as flat u, v pairs. A want of 0 stands for a counter-clockwise loop and
    // 1 for a clockwise one.
    struct Case {
        std::vector<double> xy;
        int want;
    } cases[] = {
        {{0, 0, 1, 0, 1, 1, 0, 1}, 0},            // unit square, counter-clockwise
        {{0, 0, 0, 1, 1, 1, 1, 0}, 1},            // the same reversed
        {{2, 1, 1, 2, 2, 3, 3, 2}, 1},            // clockwise diamond
        {{0, 0, 4, 0, 4, 0.5, 0, 0.5}, 0},        // wide: a vertical line
        {{0, 0, 0.3, 0, 0.3, 5, 0, 5}, 0},        // tall: a horizontal line
        {{0, 0, 0, 5, 0.3, 5, 0.3, 0}, 1},
    };
    for (const Case &c : cases) {
        HeldFace f(nuxfacetest::face(nuxfacetest::plane(-1, 5, -1, 6), nuxfacetest::polygon(c.xy, 0), {}));
        int err = 0;
        // The message prints the second corner, which differs in each of the six cases and so
        // identifies the failing one.
        EXPECT_EQ(nux_q_bnd_type_x(f->ob, &err), c.want) << c.xy[2] << " " << c.xy[3];
        EXPECT_EQ(err, 0);
        EXPECT_EQ(nux_q_bnd_type(f->ob), c.want);
    }
    // A null loop gives -2, which cannot be mistaken for either orientation.
    EXPECT_EQ(nux_q_bnd_type(nullptr), -2);
}

TEST_F(NuxLfPred, PointsOnEdgesAndEdgesWithoutTwins)
{
    HeldFace f(lfpred_natural(2, 3));
    NUX_PT_ON_TE res{nullptr, -1};
    int err = 0;
    const double mid[3] = {1, 0, 0}, corner[3] = {2, 3, 0}, off[3] = {1, 1, 0};
    // The result is the number of edges the point lies on: (1,0,0) is inside the bottom edge, the
    // corner (2,3,0) is shared by two, and (1,1,0) is interior.
    EXPECT_EQ(nux_q_pt_on_e_of_f(mid, f.f, &res, &err), 1);
    EXPECT_EQ(res.te, f->ob->te0);
    EXPECT_EQ(nux_q_pt_on_e_of_f(corner, f.f, &res, &err), 2);
    EXPECT_EQ(nux_q_pt_on_e_of_f(off, f.f, &res, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_n_face_null_twin(f.f, 0), 4);
    // With 1 as second argument the answer is 1 although four edges lack a twin, so it is a yes or
    // no there and not a count.
    EXPECT_EQ(nux_n_face_null_twin(f.f, 1), 1);
    // Twins across two faces: neighbours in another loop.
    HeldFace g(lfpred_natural(2, 3));
    // The link is set on both sides. It leaves three of the four edges of f without a twin, which
    // the count below checks.
    f->ob->te0->twin = g->ob->te0;
    g->ob->te0->twin = f->ob->te0;
    int flag = 0;
    EXPECT_EQ(nux_q_bnd_has_neigh(f->ob, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(nux_n_face_null_twin(f.f, 0), 3);
    // Locals are destroyed in reverse order, g before f, so the cross links are cut first and
    // neither face keeps a pointer into the other.
    f->ob->te0->twin = nullptr;
    g->ob->te0->twin = nullptr;
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(nux_n_sh_null_twin(sh, 1), 0);
    void *p = sh;
    nux_delete(&p);
}

TEST_F(NuxLfPred, TrueEndFollowsTheLoopDirection)
{
    HeldFace f(lfpred_natural(2, 3));
    NUX_TEDGE *te = f->ob->te0;
    double dom[2];
    ASSERT_EQ(nux_domain(te->edge, dom), 0);
    // Points at 90% and 10% of the edge's domain are clearly nearer one end, so the expected
    // answer does not hinge on a tie.
    const double near_end = dom[0] + 0.9 * (dom[1] - dom[0]), near_start = dom[0] + 0.1 * (dom[1] - dom[0]);
    EXPECT_EQ(nux_at_true_end(near_end, te), 1);
    EXPECT_EQ(nux_at_true_end(near_start, te), 0);
    // Flipping the face normal swaps which end counts as the true one. Setting revedge as well
    // swaps it back, so the two flags cancel.
    f->flipnorm = 1;
    EXPECT_EQ(nux_at_true_end(near_end, te), 0);
    EXPECT_EQ(nux_at_true_end(near_start, te), 1);
    te->revedge = 1;
    EXPECT_EQ(nux_at_true_end(near_end, te), 1);
}

TEST_F(NuxLfPred, LoopsThatAreTheSurfaceBorder)
{
    HeldFace f(lfpred_natural(2, 3));
    EXPECT_EQ(nux_q_f_bnd_eq_srf(f.f), 1);
    EXPECT_EQ(nux_q_bnd_eq_srf(f->ob, f->srf), 1);
    // A trimmed triangle is not.
    HeldFace t(nuxfacetest::face(nuxfacetest::plane(0, 2, 0, 3), nuxfacetest::polygon({0, 0, 2, 0, 2, 3}, 0), {}));
    const double a[3] = {0, 0, 0}, b[3] = {2, 3, 0};
    // The third edge closes the triangle, so its spline runs from b (2,3,0) back to a (0,0,0), in
    // loop direction.
    t->ob->te0->next->next->edge = nuxtest::make_spline(1, {0, 1}, {b[0], b[1], b[2], a[0], a[1], a[2]}, 3, false);
    EXPECT_EQ(nux_q_f_bnd_eq_srf(t.f), 0);
    // A 3D edge joining opposite corners fails on a plain surface.
    HeldFace g(lfpred_natural(2, 3));
    // The old edge is deleted before its pointer is overwritten, since nothing else here would
    // still reach it.
    void *old = g->ob->te0->edge;
    nux_delete(&old);
    g->ob->te0->edge = nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 2, 3, 0}, 3, false);
    EXPECT_EQ(nux_q_f_bnd_eq_srf(g.f), 0);
    // A face with a hole is not untrimmed.
    HeldFace h(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                                 {nuxfacetest::polygon({1, 1, 1, 3, 3, 3, 3, 1}, 1)}));
    EXPECT_EQ(nux_q_f_bnd_eq_srf(h.f), 0);
    EXPECT_EQ(nux_q_f_bnd_eq_srf(nullptr), 0);
}

} // namespace
