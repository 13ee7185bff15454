// Parameter-space curves along a side of the surface domain, and the 3D
// edges of a trimming-edge data list merged into curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_tedlcrv.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_faceTestUtil.h"

namespace {

struct NuxTedlcrv : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTedlcrv, CurvesAlongTheDomainSides)
{
    nuxtest::Owned<NUX_SURFACE> S(nuxfacetest::plane(0, 1, 0, 1));
    struct Case {
        std::vector<double> pts; // quadratic control points (u, v)
        int want;
    } cases[] = {
        {{0, 0.2, 0, 0.5, 0, 0.9}, 1},       // u = umin
        {{0.1, 0, 0.5, 0, 0.9, 0}, 2},       // v = vmin
        {{1, 0.9, 1, 0.5, 1, 0.1}, 3},       // u = umax
        {{0.9, 1, 0.5, 1, 0.1, 1}, 4},       // v = vmax
        {{0.1, 0.1, 0.5, 0.5, 0.9, 0.9}, 0}, // a diagonal
        {{0, 0.1, 0.2, 0.5, 0, 0.9}, 0},     // leaves the side between its ends
        {{0, 0.1, 0, 0.5, 0.3, 0.9}, 0},     // starts on the side, ends off it
    };
    for (const Case &c : cases) {
        NUX_CURVE *pc = nux_crv_bs(nuxtest::make_spline(2, {0, 0, 1, 1}, c.pts, 2, false));
        EXPECT_EQ(nux_q_pcrv_on_srf_bnd(pc, S.get()), c.want) << c.pts[0] << "," << c.pts[1];
        nux_db_crv(&pc);
    }
    EXPECT_EQ(nux_q_pcrv_on_srf_bnd(nullptr, S.get()), 0);
}

// A record whose trimming edge holds the line piece [x0, x1] on y = 0
// (or leaves it to a twin).
NUX_TEDL *tedlcrv_piece(NUX_TEDL *ring, double x0, double x1, bool via_twin = false)
{
    NUX_CURVE *E = nux_crv_bs(nuxtest::make_spline(1, {x0, x1}, {x0, 0, 0, x1, 0, 0}, 3, false));
    NUX_TEDGE *holder = nullptr;
    if (via_twin)
        holder = nux_bld_te(nullptr, nullptr, nullptr, E, 0, 1, -1, 0, nullptr, 0, nullptr);
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, via_twin ? nullptr : E, 0, 0, -1, 0, nullptr, 0, holder);
    return nux_bld_tedl_data(ring, nullptr, 0, 0, te, 0, 0, 0, 0);
}

std::vector<std::pair<double, double>> tedlcrv_spans(NUX_CRVS_LIST *l)
{
    std::vector<std::pair<double, double>> v;
    for (NUX_CRVS *n = l ? l->crvs0 : nullptr; n; n = n->next) {
        double d[2], P[3], Q[3];
        nux_domain(n->crv, d);
        nux_eval1_0(d[0], n->crv, P);
        nux_eval1_0(d[1], n->crv, Q);
        v.emplace_back(P[0], Q[0]);
    }
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(NuxTedlcrv, PiecesOfOneCurveJoinInAnyOrder)
{
    std::vector<int> order = {0, 1, 2};
    const double cut[4] = {0, 1, 2, 3};
    do {
        NUX_TEDL *ring = nullptr;
        for (int i : order) {
            NUX_TEDL *r = tedlcrv_piece(ring, cut[i], cut[i + 1] + (i == 1 ? 1e-9 : 0.0), i == 2);
            if (!ring)
                ring = r;
        }
        NUX_CRVS_LIST *l = nux_tedl_edges_to_crvl(ring, 1e-6);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->n, 1) << order[0] << order[1] << order[2];
        EXPECT_EQ(tedlcrv_spans(l), (std::vector<std::pair<double, double>>{{0.0, 3.0}}));
        nux_db_crvl(&l);
        // the twins that hold curves go with their edges
        for (NUX_TEDL *r = ring;;) {
            if (NUX_TEDGE *tw = r->te->twin) {
                r->te->twin = nullptr;
                tw->twin = nullptr;
                nux_db_te(&tw);
            }
            r = r->next;
            if (r == ring)
                break;
        }
        nux_db_tedl(&ring);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(NuxTedlcrv, PiecesApartStaySeparate)
{
    NUX_TEDL *ring = tedlcrv_piece(nullptr, 0, 1);
    tedlcrv_piece(ring, 5, 6);
    tedlcrv_piece(ring, 1, 2);
    NUX_CRVS_LIST *l = nux_tedl_edges_to_crvl(ring, 1e-6);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->n, 2);
    EXPECT_EQ(tedlcrv_spans(l), (std::vector<std::pair<double, double>>{{0.0, 2.0}, {5.0, 6.0}}));
    nux_db_crvl(&l);
    nux_db_tedl(&ring);
    EXPECT_EQ(nux_tedl_edges_to_crvl(nullptr, 1e-6), nullptr);
}

} // namespace
