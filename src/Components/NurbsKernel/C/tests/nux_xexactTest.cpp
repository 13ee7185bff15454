// Exact intersection of lines and circles into plain records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_xexact.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_ccxTestUtil.h"

namespace {

// Checks the exact line and circle routines one level down, by handing them splines directly and
// reading the plain records they leave in a header. Small builders make segments and full circles
// in 2D or 3D, and XExactRing collects and frees the records of one call. Tables of cases then fix
// the return value, the count and, for lines, the parameters. xexact_check closes almost every
// case by evaluating both splines at s and t and comparing with the stored point, so a record must
// agree with itself as well as with the table.
struct XExact : ::testing::Test {
    void SetUp() override { nux_init(); }
};

struct XExactRing {
    // The header is built without curves, since the routines under test take their splines as
    // arguments and need it only for the records.
    NUX_CCXH *h = nux_bld_ccxh(nullptr, 0, nullptr);
    ~XExactRing() { nux_db_ccxh(&h); }
    std::vector<NUX_CCXD *> recs() const { return nuxtest::ring_vec(h->ccxd0); }
};

// The size of a sets the dimension, so b must have the same size. The parameter runs over [0, k1],
// which lets a test tell a fraction of the segment from its parameter.
NUX_SPLINE *xexact_seg(std::vector<double> a, std::vector<double> b, double k1 = 1.0)
{
    std::vector<double> pts(a);
    pts.insert(pts.end(), b.begin(), b.end());
    return nuxtest::make_spline(1, {0, k1}, pts, (int)a.size(), false);
}

// Full circle: centre C, in-plane axes U, V (unit), radius r; dim 2 or 3.
NUX_SPLINE *xexact_circle(const double *C, const double *U, const double *V, double r, int dim)
{
    const double w = std::sqrt(0.5);
    const double cs[9][3] = {{1, 0, 1}, {1, 1, w}, {0, 1, 1}, {-1, 1, w}, {-1, 0, 1},
                             {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
    std::vector<double> pts;
    for (const auto &c : cs) {
        // The unit circle's point is carried into the plane of U and V. With dim 2 the third
        // coordinate is dropped, and the weight follows the coordinates unscaled.
        for (int k = 0; k < dim; ++k)
            pts.push_back(C[k] + r * (c[0] * U[k] + c[1] * V[k]));
        pts.push_back(c[2]);
    }
    NUX_SPLINE *s = nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, pts, dim, true);
    s->ctype = 3;
    return s;
}

void xexact_eval(NUX_SPLINE *bs, double t, double *P)
{
    // A 2D spline leaves the third coordinate unset, and the check compares all three with the
    // record's point.
    P[0] = P[1] = P[2] = 0.0;
    nux_eval_bs_0(t, bs, P);
}

// Every record's point is on both curves at its parameters.
void xexact_check(const XExactRing &R, NUX_SPLINE *A, NUX_SPLINE *B)
{
    // A must be the spline that s refers to and B the one for t, so a swapped call needs swapped
    // arguments here too.
    for (NUX_CCXD *r : R.recs()) {
        double X[3], Y[3];
        xexact_eval(A, r->s, X);
        xexact_eval(B, r->t, Y);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(X[k], r->P[k], 1e-7) << r->s;
            EXPECT_NEAR(Y[k], r->P[k], 1e-7) << r->t;
        }
    }
}

TEST_F(XExact, LineFractionToParameter)
{
    // Weights 1 and 3 pull the parameter towards the start: x(t) = 6t / (1 + 2t), so the midpoint
    // x = 1 is reached at t = 0.25.
    nuxtest::Spline rl(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 2, 0, 3}, 2, true));
    double t = -1;
    EXPECT_EQ(nux_line_frac_to_t(rl.get(), 0.5, &t), 1);
    EXPECT_NEAR(t, 0.25, 1e-15);
    nuxtest::Spline pl(xexact_seg({0, 0}, {2, 0}, 4.0));
    EXPECT_EQ(nux_line_frac_to_t(pl.get(), 0.25, &t), 1);
    EXPECT_DOUBLE_EQ(t, 1.0);
    // A fraction a rounding error past the end counts as the end and gives exactly 4, while 1.1 is
    // refused with 0.
    EXPECT_EQ(nux_line_frac_to_t(pl.get(), 1.0 + 1e-12, &t), 1); // snapped
    EXPECT_EQ(t, 4.0);
    EXPECT_EQ(nux_line_frac_to_t(pl.get(), 1.1, &t), 0);
}

TEST_F(XExact, LinePairs)
{
    struct Case {
        const char *name;
        std::vector<double> p0, p1, q0, q1;
        int count;
        // Rows with count 0 leave s and t unread. In the small-angle row the lines cross at (500,
        // 0) with a slope of only 0.0001. In the row beyond an end they would meet at (2, 2),
        // which is s = 2 on the first segment.
        double s, t; // first record
    } cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 0.5, 0.5},
        {"crossing in 3D", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 1, 0.5, 0.5},
        {"lifted 0.01 out of plane", {0, 0, 0}, {2, 2, 0}, {0, 2, 0.01}, {2, 0, 0.01}, 0, 0, 0},
        {"short segments crossing", {0, 0}, {0.02, 0.02}, {0, 0.02}, {0.02, 0}, 1, 0.5, 0.5},
        {"long, a small angle", {0, 0}, {1000, 0}, {0, -0.05}, {1000, 0.05}, 1, 0.5, 0.5},
        {"crossing beyond an end", {0, 0}, {1, 1}, {0, 4}, {4, 0}, 0, 0, 0},
        {"parallel apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, 0, 0},
        {"end to end", {0, 0}, {1, 0}, {1, 0}, {2, 0}, 1, 1, 0},
    };
    for (const Case &c : cases) {
        nuxtest::Spline P(xexact_seg(c.p0, c.p1)), Q(xexact_seg(c.q0, c.q1));
        XExactRing R;
        // The return value 1 means the pair was dealt with, even when there is no crossing.
        EXPECT_EQ(nux_x_line_line(P.get(), Q.get(), R.h), 1) << c.name;
        auto r = R.recs();
        // This must stop the test on a wrong count, since the first record is read next.
        ASSERT_EQ((int)r.size(), c.count) << c.name;
        if (c.count) {
            EXPECT_NEAR(r[0]->s, c.s, 1e-9) << c.name;
            EXPECT_NEAR(r[0]->t, c.t, 1e-9) << c.name;
            EXPECT_EQ(r[0]->ovl, 0) << c.name;
        }
        xexact_check(R, P.get(), Q.get());
    }
    nuxtest::Spline P2(xexact_seg({0, 0}, {1, 0})), P3(xexact_seg({0, 0, 0}, {1, 0, 0}));
    XExactRing R;
    // Segments of different dimension are declined with 0, although these two cover the same
    // stretch of the x axis.
    EXPECT_EQ(nux_x_line_line(P2.get(), P3.get(), R.h), 0);
}

// Collinear overlap: the start of the common stretch (ovl 1) first.
TEST_F(XExact, CollinearOverlap)
{
    struct Case {
        const char *name;
        std::vector<double> p0, p1, q0, q1;
        // Both values are parameters on P, and the records follow P's direction even when Q runs
        // the other way. For the reversed row s goes from 0.25 to 0.75 while t goes from 1 to 0.
        double s0, s1;
    } cases[] = {
        {"Q inside P", {0, 0}, {4, 0}, {1, 0}, {3, 0}, 0.25, 0.75},
        {"Q reversed, inside", {0, 0}, {4, 0}, {3, 0}, {1, 0}, 0.25, 0.75},
        {"shifted", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 0.5, 1.0},
        {"P inside Q", {1, 1}, {2, 2}, {0, 0}, {4, 4}, 0.0, 1.0},
        {"slanted 3D", {0, 0, 0}, {2, 2, 2}, {3, 3, 3}, {1, 1, 1}, 0.5, 1.0},
    };
    for (const Case &c : cases) {
        nuxtest::Spline P(xexact_seg(c.p0, c.p1)), Q(xexact_seg(c.q0, c.q1));
        XExactRing R;
        EXPECT_EQ(nux_x_line_line(P.get(), Q.get(), R.h), 1);
        auto r = R.recs();
        ASSERT_EQ(r.size(), 2u) << c.name;
        EXPECT_NEAR(r[0]->s, c.s0, 1e-12) << c.name;
        EXPECT_NEAR(r[1]->s, c.s1, 1e-12) << c.name;
        EXPECT_EQ(r[0]->ovl, 1) << c.name;
        EXPECT_EQ(r[1]->ovl, 0) << c.name;
        xexact_check(R, P.get(), Q.get());
    }
}

TEST_F(XExact, LineAgainstCircle)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    struct Case {
        const char *name;
        std::vector<double> p0, p1;
        // The last row starts at the centre, so only its way out counts, at s = 1 / 2.06 = 0.485.
        int count;
    } cases[] = {
        {"through", {-2, 0.5}, {2, 0.5}, 2},
        {"tangent", {-2, 1}, {2, 1}, 1},
        {"missing", {-2, 1.5}, {2, 1.5}, 0},
        {"ending inside", {0, 0}, {2, 0.5}, 1},
    };
    for (const Case &c : cases) {
        nuxtest::Spline L(xexact_seg(c.p0, c.p1)), C(xexact_circle(O, U, V, 1.0, 2));
        XExactRing R;
        int st = -1;
        EXPECT_EQ(nux_x_line_cir(L.get(), C.get(), R.h, 0, &st), 1) << c.name;
        EXPECT_EQ(st, 0);
        EXPECT_EQ((int)R.recs().size(), c.count) << c.name;
        xexact_check(R, L.get(), C.get());
        // Swapped: the circle is crvA, s on it.
        XExactRing S;
        // The line still comes first in the call; only the flag 1 changes which curve s belongs
        // to.
        nux_x_line_cir(L.get(), C.get(), S.h, 1, &st);
        ASSERT_EQ((int)S.recs().size(), c.count);
        xexact_check(S, C.get(), L.get());
    }
}

TEST_F(XExact, CirclePairs)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, Vr[3] = {0, -1, 0};
    // C3 with Uz and Vy puts the second circle in the plane x = 1, where its lowest point (1, 0,
    // 0) lies on the first circle.
    const double C2[3] = {1, 0, 0}, C3[3] = {1, 0, 1}, Uz[3] = {0, 0, 1}, Vy[3] = {0, 1, 0};
    struct Case {
        const char *name;
        const double *c1, *u1, *v1;
        double r1;
        const double *c2, *u2, *v2;
        double r2;
        // Concentric circles expect handled 0 with status 0 and no records: the routine declines
        // them without reporting an error.
        int dim, handled, count;
    } cases[] = {
        {"coplanar crossing", O, U, V, 1, C2, U, V, 1, 3, 1, 2},
        {"opposite senses", O, U, V, 1, C2, U, Vr, 1, 3, 1, 2},
        {"2D crossing", O, U, V, 1, C2, U, V, 1, 2, 1, 2},
        {"planes crossing at one point of both", O, U, V, 1, C3, Uz, Vy, 1, 3, 1, 1},
        {"concentric", O, U, V, 1, O, U, V, 2, 3, 0, 0},
    };
    for (const Case &c : cases) {
        nuxtest::Spline P(xexact_circle(c.c1, c.u1, c.v1, c.r1, c.dim));
        nuxtest::Spline Q(xexact_circle(c.c2, c.u2, c.v2, c.r2, c.dim));
        XExactRing R;
        int st = -1;
        EXPECT_EQ(nux_x_cir_cir(P.get(), Q.get(), R.h, &st), c.handled) << c.name;
        EXPECT_EQ(st, 0) << c.name;
        EXPECT_EQ((int)R.recs().size(), c.count) << c.name;
        xexact_check(R, P.get(), Q.get());
    }
    // Touching: outside (centres 2 apart) and inside (radius 2 about (1, 0)).
    const double C4[3] = {2, 0, 0};
    for (int inside = 0; inside < 2; ++inside) {
        nuxtest::Spline P(xexact_circle(O, U, V, 1, 2));
        // From outside the circles touch at (1, 0). The circle of radius 2 about (1, 0) reaches
        // back to x = -1 and touches there from around the unit circle.
        nuxtest::Spline Q(xexact_circle(inside ? C2 : C4, U, V, inside ? 2.0 : 1.0, 2));
        XExactRing R;
        int st = -1;
        EXPECT_EQ(nux_x_cir_cir(P.get(), Q.get(), R.h, &st), 1);
        auto r = R.recs();
        // A touch must give one record, not two nearly equal ones.
        ASSERT_EQ(r.size(), 1u) << inside;
        EXPECT_NEAR(r[0]->P[0], inside ? -1.0 : 1.0, 1e-7);
        xexact_check(R, P.get(), Q.get());
    }
}

} // namespace
