// Nearly tangent solids: two parallel cylinders, and a cylinder lying
// along a cube's top face, at gaps of 1e-3, 1e-5 and ten distance
// tolerances, exactly tangent, and overlapping by 1e-5 and 1e-3. Apart
// they give null with no error and the operands whole; overlapping, the
// thin lens or segment exactly; touching, nothing is cut either, also
// with one operand's normals reversed (intersection, difference).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "nux_cylSolidTestUtil.h"
#include "nux_shboolTestUtil.h"

namespace {

typedef NUX_SHELL* (*CyltanOp)(NUX_SHELL*, NUX_SHELL*, double, int*);
const CyltanOp kCyltanOps[3] = {nux_sh_union, nux_sh_intsect, nux_sh_diff};
const double kCyltanR = 0.5;

// Cylinders about z through the origin (z in [0, 2]) and through
// (2r + gap, 0) (z in [0.5, 1.5]); or the unit cube and a cylinder along
// y (y in [-0.5, 1.5]) whose lowest ruling lies gap above the top face.
// The volumes of both and of their common part (a lens or a circular
// segment over a length of 1) for gap < 0.
struct CyltanPair {
    NUX_SHELL *a, *b;
    double va, vb, common;
};

CyltanPair cyltan_pair(bool cube, double gap)
{
    const double r = kCyltanR, dl = -gap;
    CyltanPair p{};
    if (!cube) {
        const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 2};
        const double B0[3] = {2 * r + gap, 0, 0.5}, B1[3] = {2 * r + gap, 0, 1.5};
        p.a = nuxcyltest::cylinder(A0, A1, r);
        p.b = nuxcyltest::cylinder(B0, B1, r);
        p.va = 2 * M_PI * r * r;
        p.vb = M_PI * r * r;
        const double d = 2 * r - dl;
        p.common = dl > 0 ? 2 * r * r * std::acos(d / (2 * r)) - 0.5 * d * std::sqrt(4 * r * r - d * d) : 0.0;
    } else {
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        const double B0[3] = {0.5, -0.5, 1 + r + gap}, B1[3] = {0.5, 1.5, 1 + r + gap};
        p.a = nuxshbooltest::box(lo, hi);
        p.b = nuxcyltest::cylinder(B0, B1, r);
        p.va = 1.0;
        p.vb = 2 * M_PI * r * r;
        const double h = r - dl;
        p.common = dl > 0 ? r * r * std::acos(h / r) - h * std::sqrt(r * r - h * h) : 0.0;
    }
    return p;
}

// A whole outward operand: its faces, closed, checked, of its volume.
void cyltan_whole(NUX_SHELL* s, size_t faces, double v)
{
    EXPECT_EQ(nuxshbooltest::faces_of(s).size(), faces);
    EXPECT_EQ(nux_check(s), 0);
    EXPECT_EQ(nuxshbooltest::open_edges(s), 0);
    EXPECT_NEAR(nuxshbooltest::volume(s, 1e-10), v, 1e-9);
}

// Touching operands: no result, both whole.
void cyltan_uncut(NUX_SHELL* res, NUX_SHELL* a, size_t fa, double va, NUX_SHELL* b, size_t fb, double vb)
{
    EXPECT_EQ(res, nullptr);
    if (res)
        nux_delete(&res);
    cyltan_whole(a, fa, va);
    cyltan_whole(b, fb, vb);
}

// The result of an operation on overlapping operands (b first when swap)
// of volumes va, vb and common part common: closed, checked, of the
// union's, common part's or difference's volume; freed.
void cyltan_cut(NUX_SHELL* res, int err, int op, bool swap, double va, double vb, double common)
{
    ASSERT_NE(res, nullptr) << "err " << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_check(res), 0);
    EXPECT_EQ(nuxshbooltest::open_edges(res), 0);
    const double want[3] = {va + vb - common, common, (swap ? vb : va) - common};
    EXPECT_NEAR(nuxshbooltest::volume(res, 1e-10), want[op], 1e-9 + 1e-7 * want[op]);
    nux_delete(&res);
}

struct NuxCyltan : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxCyltan, NearlyTangentCylindersAndCubeFaces)
{
    const double t = 10.0 * NUX_tol_dist;
    const double gaps[] = {1e-3, 1e-5, t, 0.0, -1e-5, -1e-3};
    for (bool cube : {false, true})
        for (double g : gaps)
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << (cube ? "cube" : "cylinder") << " gap " << g << " op " << op);
                CyltanPair p = cyltan_pair(cube, g);
                ASSERT_TRUE(p.a && p.b);
                int err = 0;
                NUX_SHELL* r = kCyltanOps[op](p.a, p.b, 1e-6, &err);
                if (g < 0.0) {
                    ASSERT_NE(r, nullptr) << "err " << err;
                    EXPECT_EQ(err, 0);
                    EXPECT_EQ(nux_check(r), 0);
                    EXPECT_EQ(nuxshbooltest::open_edges(r), 0);
                    const double want[3] = {p.va + p.vb - p.common, p.common, p.va - p.common};
                    EXPECT_NEAR(nuxshbooltest::volume(r, 1e-10), want[op], 1e-9 + 1e-7 * want[op]);
                    nux_delete(&r);
                } else {
                    // apart or touching along a line: nothing cut, no error
                    EXPECT_EQ(r, nullptr);
                    EXPECT_EQ(err, 0);
                    cyltan_whole(p.a, cube ? 6u : 3u, p.va);
                    cyltan_whole(p.b, 3u, p.vb);
                    if (r)
                        nux_delete(&r);
                }
                nux_delete(&p.a);
                nux_delete(&p.b);
            }
}

// The cylinder about (0, y, 0), radius 0.5, y in [-0.5, 1.5], and unit
// boxes touching it along the rulings at +x (its seam), -x, +z and -z (its
// knot lines), over y in [0, 1]. Wherever the contact lies nothing is
// cut: null, no error, the operands whole. On the seam the box's edges
// touch the cylinder where its domain wraps, which must not read as the
// edge leaving the surface.
TEST_F(NuxCyltan, BoxesTouchingACylinderAlongItsSeamAndKnotLines)
{
    const double A0[3] = {0, -0.5, 0}, A1[3] = {0, 1.5, 0};
    const struct {
        double dir[3];
        bool seam;
    } sides[] = {{{1, 0, 0}, true}, {{-1, 0, 0}, false}, {{0, 0, 1}, false}, {{0, 0, -1}, false}};
    for (const auto& sd : sides)
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << sd.dir[0] << " " << sd.dir[2] << " op " << op);
            double lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = k == 1 ? 0.0 : sd.dir[k] - 0.5;
                hi[k] = k == 1 ? 1.0 : sd.dir[k] + 0.5;
            }
            NUX_SHELL *a = nuxcyltest::cylinder(A0, A1, kCyltanR), *b = nuxshbooltest::box(lo, hi);
            // the contact ruling: the seam, or a knot line
            NUX_FACE* wall = nullptr;
            for (NUX_FACE* f : nuxshbooltest::faces_of(a))
                if (nuxshbooltest::edges_of(f).size() == 4)
                    wall = f;
            ASSERT_NE(wall, nullptr);
            double d[4], P[4];
            ASSERT_EQ(nux_domain(wall->srf, d), 0);
            ASSERT_GE(nux_eval2_0(d[0], 0.5 * (d[1] + d[3]), wall->srf, P), 0);
            EXPECT_EQ(std::fabs(P[0] - kCyltanR * sd.dir[0]) + std::fabs(P[2] - kCyltanR * sd.dir[2]) < 1e-12, sd.seam);
            int err = 0;
            NUX_SHELL* r = kCyltanOps[op](a, b, 1e-6, &err);
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(err, 0);
            if (r)
                nux_delete(&r);
            cyltan_whole(a, 3u, 2 * M_PI * kCyltanR * kCyltanR);
            cyltan_whole(b, 6u, 1.0);
            nux_delete(&a);
            nux_delete(&b);
        }
}

// Two cylinders of radius r about z, A through the origin (z in [0, 2]),
// B at distance 2r + gap in the direction at angle th (z in [0.5, 1.5]).
// Both seams lie at +y of their axes: at th = pi/2 the contact ruling is
// A's seam, at 3pi/2 B's, elsewhere neither's. Touching, nothing is cut in
// any operation, whichever operand comes first (the difference subtracting
// the cylinder whose seam is the contact line reads that seam as a smooth
// wall touching the other, not as an edge between two faces); overlapping
// by 1e-5 the lens comes out exact.
TEST_F(NuxCyltan, CylindersTouchingAlongEitherSeam)
{
    const double r = kCyltanR, L = 1.0;
    for (double th : {0.5 * M_PI, 1.5 * M_PI, 0.3, M_PI})
        for (double gap : {0.0, -1e-5})
            for (int op = 0; op < 3; ++op)
                for (bool swap : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "th " << th << " gap " << gap << " op " << op << " swap " << swap);
                    const double c = (2 * r + gap) * std::cos(th), sn = (2 * r + gap) * std::sin(th);
                    const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 2}, B0[3] = {c, sn, 0.5}, B1[3] = {c, sn, 0.5 + L};
                    NUX_SHELL *a = nuxcyltest::cylinder(A0, A1, r), *b = nuxcyltest::cylinder(B0, B1, r);
                    ASSERT_TRUE(a && b);
                    const double va = 2 * M_PI * r * r, vb = L * M_PI * r * r, d = 2 * r + gap;
                    const double common =
                        gap < 0.0 ? L * (2 * r * r * std::acos(d / (2 * r)) - 0.5 * d * std::sqrt(4 * r * r - d * d)) : 0.0;
                    int err = 0;
                    NUX_SHELL* res = swap ? kCyltanOps[op](b, a, 1e-6, &err) : kCyltanOps[op](a, b, 1e-6, &err);
                    if (gap < 0.0) {
                        cyltan_cut(res, err, op, swap, va, vb, common);
                    } else {
                        EXPECT_EQ(err, 0);
                        cyltan_uncut(res, a, 3u, va, b, 3u, vb);
                    }
                    nux_delete(&a);
                    nux_delete(&b);
                }
}

// The cylinder about (0, y, 0), radius r, y in [-0.5, 1.5], and a box over
// y in [0, 1] resting on its top ruling (0, y, r) or sunk 1e-5 into it, in
// x over [x0, x1]: one edge of the box on the contact ruling (the box to
// either side), or the bottom face across it. Touching, nothing is cut in
// any operation, whichever operand comes first; sunk, the circular
// segment (or its half) is exact. In the cylinder minus a box with an
// edge on the contact, the reversed wall and the box's bottom touch with
// equal normals and both box faces at the edge lie above the wall: no
// curve belongs along that edge.
TEST_F(NuxCyltan, BoxRestingOnACylinderWithAnEdgeOrAFaceOnTheContact)
{
    const double r = kCyltanR, A0[3] = {0, -0.5, 0}, A1[3] = {0, 1.5, 0};
    const double spans[][2] = {{0.0, 1.0}, {-1.0, 0.0}, {-0.5, 0.5}, {-0.25, 1.0}};
    for (const auto& xs : spans)
        for (double gap : {0.0, -1e-5})
            for (int op = 0; op < 3; ++op)
                for (bool swap : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "x " << xs[0] << " " << xs[1] << " gap " << gap << " op " << op
                                                    << " swap " << swap);
                    const double lo[3] = {xs[0], 0.0, r + gap}, hi[3] = {xs[1], 1.0, r + gap + 1.0};
                    NUX_SHELL *a = nuxcyltest::cylinder(A0, A1, r), *b = nuxshbooltest::box(lo, hi);
                    ASSERT_TRUE(a && b);
                    const double va = 2 * M_PI * r * r, vb = xs[1] - xs[0];
                    // the segment of height -gap, halved where an edge stands on its middle
                    const double h = r + gap;
                    double common = gap < 0.0 ? r * r * std::acos(h / r) - h * std::sqrt(r * r - h * h) : 0.0;
                    if (xs[0] == 0.0 || xs[1] == 0.0)
                        common *= 0.5;
                    int err = 0;
                    NUX_SHELL* res = swap ? kCyltanOps[op](b, a, 1e-6, &err) : kCyltanOps[op](a, b, 1e-6, &err);
                    if (gap < 0.0) {
                        cyltan_cut(res, err, op, swap, va, vb, common);
                    } else {
                        EXPECT_EQ(err, 0);
                        cyltan_uncut(res, a, 3u, va, b, 6u, vb);
                    }
                    nux_delete(&a);
                    nux_delete(&b);
                }
}

} // namespace
