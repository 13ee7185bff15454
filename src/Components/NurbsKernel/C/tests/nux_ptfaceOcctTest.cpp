// Activity of parameter points in trimmed faces with holes agrees with
// OpenCASCADE's face classifier on seeded random faces (planes and wavy
// bicubics; polygon and round loops), at points away from the loops
// (64-bit tests only: OpenCASCADE is the oracle here, never linked into
// the kernel).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "nux_faceTestUtil.h"
#include "nux_tssTestUtil.h"

#ifdef KR_HAVE_OCCT_TOPO
#include "nux_srfOcctUtil.h"
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepLib.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax22d.hxx>
#include <gp_Pnt2d.hxx>

namespace {

struct PtFaceOcct : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// One loop in the parameter plane: a polygon (counter-clockwise for the
// outer loop, clockwise for holes) or a circle.
struct PtfoLoop {
    // Selects the fields in use: cx, cy and r for a circle, otherwise xy with the corners as u, v
    // pairs and no repeated closing corner.
    bool round = false;
    double cx = 0, cy = 0, r = 0;
    std::vector<double> xy;
};

// Star-shaped polygon of n corners about (cx, cy), radii in [r0, r1].
PtfoLoop ptfo_star(std::mt19937 &rng, double cx, double cy, double r0, double r1, int n, bool ccw)
{
    // A jitter of 0.3 steps keeps neighbouring corners at least 0.4 steps apart in angle, so they
    // stay in order around the centre and the polygon cannot cross itself.
    std::uniform_real_distribution<double> rad(r0, r1), jit(-0.3, 0.3);
    PtfoLoop l;
    const double two_pi = 2.0 * std::acos(-1.0);
    for (int i = 0; i < n; ++i) {
        const double a = two_pi * (i + jit(rng)) / n * (ccw ? 1.0 : -1.0);
        const double rr = rad(rng);
        l.xy.push_back(cx + rr * std::cos(a));
        l.xy.push_back(cy + rr * std::sin(a));
    }
    return l;
}

double ptfo_seg_dist(double u, double v, const double *a, const double *b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    // Projects the point on the segment's line, then clamps to the segment. From (0, 0) to (4, 0),
    // the point (5, 3) gives t = 1.25, clamped to 1, and distance hypot(1, 3). The end points must
    // differ, or this divides by zero.
    double t = ((u - a[0]) * dx + (v - a[1]) * dy) / (dx * dx + dy * dy);
    t = std::fmin(1.0, std::fmax(0.0, t));
    return std::hypot(u - a[0] - t * dx, v - a[1] - t * dy);
}

double ptfo_loop_dist(const PtfoLoop &l, double u, double v)
{
    if (l.round)
        return std::fabs(std::hypot(u - l.cx, v - l.cy) - l.r);
    double d = 1e300;
    const size_t n = l.xy.size() / 2;
    for (size_t i = 0; i < n; ++i)
        d = std::fmin(d, ptfo_seg_dist(u, v, &l.xy[2 * i], &l.xy[2 * ((i + 1) % n)]));
    return d;
}

NUX_BOUNDARY *ptfo_kernel_loop(const PtfoLoop &l, int btype)
{
    // An outer circle (btype 0) turns counter-clockwise and a hole clockwise, the same senses
    // ptfo_occt_wire gives through its outer flag.
    if (l.round)
        return nuxfacetest::loop({nuxtsstest::uv_circle_pedge(l.cx, l.cy, l.r, btype == 0)}, btype);
    return nuxfacetest::polygon(l.xy, btype);
}

TopoDS_Wire ptfo_occt_wire(const PtfoLoop &l, bool outer, const Handle(Geom_Surface) & s)
{
    BRepBuilderAPI_MakeWire mw;
    if (l.round) {
        Handle(Geom2d_Circle) c = new Geom2d_Circle(gp_Ax22d(gp_Pnt2d(l.cx, l.cy), gp_Dir2d(1, 0), outer), l.r);
        mw.Add(BRepBuilderAPI_MakeEdge(c, s).Edge());
    } else {
        const size_t n = l.xy.size() / 2;
        // Edges are added in loop order, since each must meet the wire built so far; the modulo
        // closes the last corner onto the first.
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            Handle(Geom2d_TrimmedCurve) seg =
                GCE2d_MakeSegment(gp_Pnt2d(l.xy[2 * i], l.xy[2 * i + 1]), gp_Pnt2d(l.xy[2 * j], l.xy[2 * j + 1]))
                    .Value();
            mw.Add(BRepBuilderAPI_MakeEdge(seg, s).Edge());
        }
    }
    return mw.Wire();
}

// The random face of one seed: outer star about (2, 2) in [0, 4]^2, one or
// two holes (left and right of the middle), each a circle or a polygon.
struct PtfoFace {
    std::vector<PtfoLoop> loops; // outer first
    bool curved = false;
};

PtfoFace ptfo_random_face(unsigned seed)
{
    // Every random choice comes from this one generator in a fixed order, so a failing seed can be
    // replayed. Adding or moving a draw changes the faces of all seeds.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    PtfoFace f;
    f.curved = seed % 2 == 1;
    f.loops.push_back(ptfo_star(rng, 2.0, 2.0, 1.7, 1.95, 7 + (int)(rng() % 5), true));
    const int holes = 1 + (int)(rng() % 2);
    for (int h = 0; h < holes; ++h) {
        // Two holes have centres at least 1.2 apart in u (at most 1.4 and at least 2.6) and radii
        // below 0.5, so they stay clear of each other by 0.2.
        const double cx = (holes == 1 ? 2.0 : (h == 0 ? 1.3 : 2.7)) + 0.2 * (uni(rng) - 0.5);
        const double cy = 2.0 + 0.6 * (uni(rng) - 0.5);
        const double r = 0.3 + 0.2 * uni(rng);
        if (rng() % 2) {
            PtfoLoop c;
            c.round = true;
            c.cx = cx, c.cy = cy, c.r = r;
            f.loops.push_back(c);
        } else {
            // Corner radii never exceed r, so a polygonal hole stays within the circle that the
            // spacing above allows for.
            f.loops.push_back(ptfo_star(rng, cx, cy, 0.6 * r, r, 5 + (int)(rng() % 4), false));
        }
    }
    return f;
}

TEST_F(PtFaceOcct, ActivityAgreesWithTheFaceClassifierAwayFromLoops)
{
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const PtfoFace pf = ptfo_random_face(seed);
        // Both faces must share one parameter plane for (u, v) to mean the same point: the curved
        // OpenCASCADE surface is converted from srf itself, and the flat one has u = x and v = y.
        NUX_SURFACE *srf = pf.curved ? nuxtsstest::wavy_bicubic(4, 0.4) : nuxfacetest::plane(0, 4, 0, 4);
        Handle(Geom_Surface) os;
        if (pf.curved)
            os = nuxtest::occt_bspline_surface(srf);
        else
            os = new Geom_Plane(gp::XOY());
        std::vector<NUX_BOUNDARY *> holes;
        for (size_t i = 1; i < pf.loops.size(); ++i)
            holes.push_back(ptfo_kernel_loop(pf.loops[i], 1));
        nuxfacetest::HeldFace f(nuxfacetest::face(srf, ptfo_kernel_loop(pf.loops[0], 0), holes));
        ASSERT_TRUE(f.f) << seed;

        BRepBuilderAPI_MakeFace mf(os, ptfo_occt_wire(pf.loops[0], true, os), true);
        for (size_t i = 1; i < pf.loops.size(); ++i)
            mf.Add(ptfo_occt_wire(pf.loops[i], false, os));
        ASSERT_TRUE(mf.IsDone()) << seed;
        TopoDS_Face of = mf.Face();
        // The edges were made from 2D curves on the surface, so their 3D curves have to be added.
        BRepLib::BuildCurves3d(of);

        // A separate generator keeps the sample points independent of how many numbers the face
        // used up.
        std::mt19937 rng(1000 + seed);
        std::uniform_real_distribution<double> uni(0.0, 4.0);
        int checked = 0, active = 0;
        // Counts accepted points only, so skipping those near a loop does not reduce the 300
        // comparisons per face.
        while (checked < 300) {
            const double u = uni(rng), v = uni(rng);
            double d = 1e300;
            for (const PtfoLoop &l : pf.loops)
                d = std::fmin(d, ptfo_loop_dist(l, u, v));
            // The margin of 0.02 is far above the classifier's 1e-7, so an "on" state or a doubt
            // flag beyond it is a failure rather than a matter of rounding.
            if (d < 0.02)
                continue;
            ++checked;
            BRepClass_FaceClassifier cls(of, gp_Pnt2d(u, v), 1e-7);
            const TopAbs_State st = cls.State();
            ASSERT_NE(st, TopAbs_ON) << seed << " " << u << ", " << v;
            int doubt = 0;
            const int got = nux_q_f_uv_act(f.f, u, v, &doubt);
            // The expected value is only 0 or 1, so a negative on-loop answer from the kernel also
            // counts as a mismatch.
            EXPECT_EQ(got, st == TopAbs_IN ? 1 : 0) << "seed " << seed << " at " << u << ", " << v;
            EXPECT_EQ(doubt, 0) << seed;
            active += got == 1;
        }
        // Both answers were met, so agreement is not vacuous.
        EXPECT_GT(active, 0) << seed;
        EXPECT_LT(active, checked) << seed;
    }
}

} // namespace

#endif // KR_HAVE_OCCT_TOPO
