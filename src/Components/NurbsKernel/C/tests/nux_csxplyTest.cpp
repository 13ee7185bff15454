// Crossings of short straight polynomial pieces, the pieces a curve/surface
// search hands over after subdividing down to tiny spans: the crossing must
// be found whatever the scale of the pieces against eps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_plyx.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_ccxTestUtil.h"
#include "nux_pieceTestUtil.h"

namespace {

struct CsxplyCase {
    int degree;
    double scale, eps;
};

// A straight piece from P0 to P1 of the given degree (control points
// evenly along the segment), over [0, 1].
NUX_SPLINE *csxply_line(int m, const double *P0, const double *P1)
{
    std::vector<double> knots, pts;
    for (int i = 0; i < m; ++i)
        knots.push_back(0.0);
    for (int i = 0; i < m; ++i)
        knots.push_back(1.0);
    for (int i = 0; i <= m; ++i)
        for (int k = 0; k < 2; ++k)
            pts.push_back(P0[k] + (P1[k] - P0[k]) * i / m);
    return nuxtest::make_spline(m, knots, pts, 2, false);
}

} // namespace

class NuxCsxPly : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxCsxPly, ShortStraightPiecesCrossAtEveryScale)
{
    const CsxplyCase cases[] = {{1, 1.0, 1e-6}, {1, 1e-4, 1e-8}, {1, 1e-4, 1e-6}, {3, 1.0, 1e-6},
                                {3, 1e-4, 1e-8}, {3, 1e-4, 1e-6}, {1, 1e-3, 1e-8}, {3, 2e-5, 1e-8}};
    for (const auto &c : cases) {
        // Two diagonals of a square of side `scale`, offset from the origin,
        // crossing at a third along A and half along B.
        const double o[2] = {3.0, -2.0}, h = c.scale;
        const double A0[2] = {o[0], o[1]}, A1[2] = {o[0] + 1.5 * h, o[1] + 1.5 * h};
        const double B0[2] = {o[0], o[1] + h}, B1[2] = {o[0] + h, o[1]};
        nuxtest::HeldPiece A(csxply_line(c.degree, A0, A1)), B(csxply_line(c.degree, B0, B1));
        NUX_PLY_PAIR pr{c.eps, A.p, B.p, nullptr};
        int st = -1;
        nux_x_ply_ply_eps(&pr, &st);
        const auto recs = nuxtest::ring_vec(pr.head);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(recs.size(), 1u) << "degree " << c.degree << " scale " << c.scale << " eps " << c.eps;
        for (NUX_CCXD_EPS *r : recs) {
            EXPECT_NEAR(r->s, 1.0 / 3.0, 1e-6) << c.scale;
            EXPECT_NEAR(r->t, 0.5, 1e-6) << c.scale;
            EXPECT_LE(r->dist, c.eps);
        }
        nux_db_ccxdl_eps(&pr.head);
    }
}
