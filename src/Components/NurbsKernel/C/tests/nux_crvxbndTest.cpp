// Crossings of a space curve with a face's trimming edges: the ring from
// the curve's start to its end and the kind of each stretch (on the face,
// along a boundary, off it), holes, closed curves, vertices and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/faceops/nux_crvxbnd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

using nuxfacetest::HeldFace;
using nuxtest::Curve;

struct NuxCrvXBnds : ::testing::Test {
    void SetUp() override { nux_init(); }
};

struct XRing {
    NUX_CVXBND *r = nullptr;
    ~XRing() { nux_dbl_cvxbnd(&r); }
};

// The square [0, 4]^2 on a plane over [-2, 6]^2, with the square hole
// [1, 3]^2 when asked.
NUX_FACE *cxbT_square(bool hole)
{
    std::vector<NUX_BOUNDARY *> holes;
    if (hole)
        holes.push_back(nuxfacetest::polygon_3d({1, 1, 1, 3, 3, 3, 3, 1}, 1));
    return nuxfacetest::face(nuxfacetest::plane(-2, 6, -2, 6), nuxfacetest::polygon_3d({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                             holes);
}

NUX_CURVE *cxbT_line(double x0, double y0, double x1, double y1, double z = 0.0)
{
    const double P[3] = {x0, y0, z}, Q[3] = {x1, y1, z};
    return nux_crv_bs(nux_bs_line_2pt(P, Q, 3));
}

struct Rec {
    double x, y;
    bool on_edge;
    int seg;
};

// The ring as points of the curve with their edge and kind, checking the
// links and the parameter order; the last record's kind is not read.
std::vector<Rec> cxbT_rows(NUX_CVXBND *ring, NUX_CURVE *c)
{
    std::vector<Rec> rows;
    for (NUX_CVXBND *r = ring; r;) {
        EXPECT_EQ(r->next->prev, r);
        if (r->next != ring)
            EXPECT_LT(r->t, r->next->t);
        double P[3];
        EXPECT_GE(nux_eval1_0(r->t, c, P), 0);
        rows.push_back({P[0], P[1], r->te != nullptr, r->next == ring ? -1 : r->seg});
        r = r->next;
        if (r == ring)
            break;
    }
    return rows;
}

void cxbT_expect(const std::vector<Rec> &got, const std::vector<Rec> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-7);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-7);
        EXPECT_EQ(got[i].on_edge, want[i].on_edge);
        EXPECT_EQ(got[i].seg, want[i].seg);
    }
}

struct LineCase {
    const char *name;
    bool hole;
    double x0, y0, x1, y1;
    std::vector<Rec> want;
};

TEST_F(NuxCrvXBnds, LinesGiveTheirCrossingsAndTheKindOfEachStretch)
{
    const std::vector<LineCase> cases = {
        {"across", false, -1, 2, 5, 2, {{-1, 2, false, 2}, {0, 2, true, 0}, {4, 2, true, 2}, {5, 2, false, -1}}},
        {"through the hole",
         true,
         -1,
         2,
         5,
         2,
         {{-1, 2, false, 2},
          {0, 2, true, 0},
          {1, 2, true, 2},
          {3, 2, true, 0},
          {4, 2, true, 2},
          {5, 2, false, -1}}},
        {"along the bottom edge",
         false,
         -1,
         0,
         5,
         0,
         {{-1, 0, false, 2}, {0, 0, true, 1}, {4, 0, true, 2}, {5, 0, false, -1}}},
        {"from inside out", false, 2, 2, 6, 2, {{2, 2, false, 0}, {4, 2, true, 2}, {6, 2, false, -1}}},
        {"starting on an edge", false, 0, 1, 2, 1, {{0, 1, true, 0}, {2, 1, false, -1}}},
        {"through two corners",
         false,
         -1,
         -1,
         5,
         5,
         {{-1, -1, false, 2}, {0, 0, true, 0}, {4, 4, true, 2}, {5, 5, false, -1}}},
        {"missing the face", false, -1, 7, 5, 7, {{-1, 7, false, 2}, {5, 7, false, -1}}},
        {"inside, touching nothing", false, 1, 1, 3, 2, {{1, 1, false, 0}, {3, 2, false, -1}}},
    };
    for (const LineCase &k : cases) {
        SCOPED_TRACE(k.name);
        HeldFace f(cxbT_square(k.hole));
        Curve c(cxbT_line(k.x0, k.y0, k.x1, k.y1));
        int st = -1;
        XRing x;
        x.r = nux_crv_x_bnds(f.f, c.get(), 1e-6, &st);
        ASSERT_NE(x.r, nullptr);
        EXPECT_EQ(st, 0);
        cxbT_expect(cxbT_rows(x.r, c.get()), k.want);
    }
}

TEST_F(NuxCrvXBnds, ACurveAboveTheFaceMeetsNoEdgeWithinTheTolerance)
{
    HeldFace f(cxbT_square(false));
    Curve c(cxbT_line(-1, 2, 5, 2, 0.01));
    int st = -1;
    XRing x;
    x.r = nux_crv_x_bnds(f.f, c.get(), 1e-3, &st);
    ASSERT_NE(x.r, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(cxbT_rows(x.r, c.get()).size(), 2u);
    // Within a wider tolerance the edges are met, and the stretch between
    // lies over the face.
    XRing y;
    y.r = nux_crv_x_bnds(f.f, c.get(), 0.02, &st);
    ASSERT_NE(y.r, nullptr);
    cxbT_expect(cxbT_rows(y.r, c.get()),
                {{-1, 2, false, 2}, {0, 2, true, 0}, {4, 2, true, 2}, {5, 2, false, -1}});
}

TEST_F(NuxCrvXBnds, AClosedCurveAlternatesAtEachCrossing)
{
    // A circle about (0, 2) of radius 1 crosses the left edge at y = 1 and
    // y = 3; every stretch's kind follows the side of its middle point.
    HeldFace f(cxbT_square(false));
    double C[3] = {0, 2, 0}, N[3] = {0, 0, 1};
    int err = 0;
    Curve c(nux_crv_bs(nux_bs_cir_CrN(C, 1.0, N, 3, &err)));
    ASSERT_NE(c.get(), nullptr);
    int st = -1;
    XRing x;
    x.r = nux_crv_x_bnds(f.f, c.get(), 1e-6, &st);
    ASSERT_NE(x.r, nullptr);
    EXPECT_EQ(st, 0);
    int crossings = 0;
    for (NUX_CVXBND *r = x.r; r->next != x.r; r = r->next) {
        double M[3];
        ASSERT_GE(nux_eval1_0(0.5 * (r->t + r->next->t), c.get(), M), 0);
        EXPECT_EQ(r->seg, M[0] > 0 ? 0 : 2) << "stretch from " << r->t;
        if (r->te) {
            double P[3];
            nux_eval1_0(r->t, c.get(), P);
            EXPECT_NEAR(P[0], 0.0, 1e-7);
            EXPECT_NEAR(std::fabs(P[1] - 2.0), 1.0, 1e-7);
            ++crossings;
        }
    }
    EXPECT_EQ(crossings, 2);
    // Wholly inside: the ring holds the seam twice and one stretch on the
    // face.
    double C2[3] = {2, 2, 0};
    Curve in(nux_crv_bs(nux_bs_cir_CrN(C2, 1.0, N, 3, &err)));
    XRing y;
    y.r = nux_crv_x_bnds(f.f, in.get(), 1e-6, &st);
    ASSERT_NE(y.r, nullptr);
    ASSERT_EQ(y.r->next->next, y.r);
    EXPECT_EQ(y.r->seg, 0);
    EXPECT_EQ(y.r->te, nullptr);
}

TEST_F(NuxCrvXBnds, MissingInputGivesNoRingAndAStatus)
{
    HeldFace f(cxbT_square(false));
    Curve c(cxbT_line(-1, 2, 5, 2));
    const double P[3] = {0, 0, 0}, Q[3] = {1, 0, 0};
    nuxtest::Spline bare(nux_bs_line_2pt(P, Q, 3));
    HeldFace nosrf(nux_bld_face(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr));
    struct {
        NUX_FACE *face;
        NUX_CURVE *crv;
    } bad[] = {{nullptr, c.get()},
               {f.f, nullptr},
               {f.f, reinterpret_cast<NUX_CURVE *>(bare.get())},
               {nosrf.f, c.get()}};
    for (auto &b : bad) {
        int st = 0;
        EXPECT_EQ(nux_crv_x_bnds(b.face, b.crv, 1e-6, &st), nullptr);
        EXPECT_EQ(st, 1);
    }
    // A 2D curve against the 3D edges: the intersection's status.
    const double a[2] = {-1, 2}, b[2] = {5, 2};
    Curve flat(nux_crv_bs(nux_bs_line_2pt(a, b, 2)));
    int st = 0;
    EXPECT_EQ(nux_crv_x_bnds(f.f, flat.get(), 1e-6, &st), nullptr);
    EXPECT_NE(st, 0);
    EXPECT_EQ(nux_crv_x_bnds(nullptr, c.get(), 1e-6, nullptr), nullptr);
}

} // namespace
