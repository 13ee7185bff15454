// Cube/cylinder booleans: the closed cylinder solid of the test builder,
// then union, intersection and difference of the unit cube with cylinders
// crossing it in several ways. Each result is a closed solid (kernel
// check, every edge twinned, its stitched tessellation closed and outward
// by CGAL with the face integrals' volume), the three volumes add up to
// the operands', and with OpenCASCADE they match BRepAlgoAPI_Fuse, Common
// and Cut on the same solids.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_xffdrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_cylSolidTestUtil.h"
#include "nux_errTestUtil.h"
#include "nux_shboolTestUtil.h"
#include "nux_shboolCgalTestUtil.h"
#include "nux_tssTestUtil.h"

#ifdef KR_HAVE_OCCT_BOOL
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

typedef NUX_SHELL* (*CylboolOp)(NUX_SHELL*, NUX_SHELL*, double, int*);
const CylboolOp kCylboolOps[3] = {nux_sh_union, nux_sh_intsect, nux_sh_diff};

// A cylinder of radius r from P0 to P1; genus: the handles of the
// difference cube minus cylinder (1 where the cylinder runs through).
struct CylboolCase {
    const char* name;
    double P0[3], P1[3], r;
    int diff_genus;
};

double cylbool_len(const CylboolCase& c)
{
    const double d[3] = {c.P1[0] - c.P0[0], c.P1[1] - c.P0[1], c.P1[2] - c.P0[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

double cylbool_vol(const CylboolCase& c) { return M_PI * c.r * c.r * cylbool_len(c); }

NUX_SHELL* cylbool_cube()
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    return nuxshbooltest::box(lo, hi);
}

struct NuxCylbool : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxCylbool, CylinderSolidIsClosedAndOfItsVolume)
{
    // along an axis, skew, thin and long, and flat and wide
    const CylboolCase cases[] = {
        {"z", {0, 0, -1}, {0, 0, 2}, 0.5, 0},
        {"skew", {0.2, -0.3, 0.1}, {1.1, 0.8, 1.7}, 0.35, 0},
        {"thin", {-3, 0, 0}, {3, 0, 0}, 0.01, 0},
        {"disc", {1, 1, 1}, {1, 1.02, 1}, 2.0, 0},
    };
    for (const CylboolCase& c : cases) {
        SCOPED_TRACE(c.name);
        NUX_SHELL* s = nuxcyltest::cylinder(c.P0, c.P1, c.r);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(s), 0);
        EXPECT_EQ(s->outer, 1);
        EXPECT_EQ(nuxshbooltest::faces_of(s).size(), 3u);
        EXPECT_EQ(nuxshbooltest::open_edges(s), 0);
        // one 3D curve per twin pair
        for (NUX_FACE* f : nuxshbooltest::faces_of(s))
            for (NUX_TEDGE* te : nuxshbooltest::edges_of(f))
                EXPECT_NE(te->edge == nullptr, te->twin->edge == nullptr);
        const double v = cylbool_vol(c);
        EXPECT_NEAR(nuxshbooltest::volume(s, 1e-12), v, 1e-9 * std::fmax(1.0, v));
        nux_delete(&s);
    }
}

// Every edge twinned, the kernel's check, and with CGAL the stitched
// tessellation closed, outward, of the given genus and of the face
// integrals' volume. The volume.
double cylbool_judge(NUX_SHELL* r, int genus, double ftol)
{
    EXPECT_EQ(nux_check(r), 0);
    EXPECT_EQ(nuxshbooltest::open_edges(r), 0);
    const double vol = nuxshbooltest::volume(r, 1e-9);
    // the tessellator takes no flipped faces
    if (nuxshbooltest::flips(r))
        nux_sh_no_flipnrm(r);
#ifdef KR_HAVE_CGAL
    nuxshbooltest::judge_mesh(r, vol, ftol, 2 - 2 * genus, false);
#else
    (void)genus;
    (void)ftol;
#endif
    return vol;
}

// The cube [0, 1]^3 against cylinders: the axis crossing the cube
// obliquely, through two opposite faces, a cap inside the cube, the wall
// crossing the cube's edges, and a thick one through a corner.
const CylboolCase kCylboolPlacements[] = {
    {"oblique axis", {-0.3, 0.3, 0.3}, {1.3, 0.7, 0.75}, 0.22, 1},
    {"through two faces", {0.45, 0.55, -0.5}, {0.45, 0.55, 1.5}, 0.3, 1},
    {"cap inside", {0.5, -0.4, 0.5}, {0.5, 0.6, 0.45}, 0.3, 0},
    {"wall across edges", {0.75, 0.5, -0.3}, {0.75, 0.5, 1.3}, 0.4, 0},
    {"through a corner", {1.0, 1.0, 0.3}, {1.0, 1.0, 1.4}, 0.45, 0},
};

struct CylboolRun {
    bool made[3] = {false, false, false};
    double vol[3] = {0, 0, 0};
};

CylboolRun cylbool_run(const CylboolCase& c)
{
    CylboolRun out;
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(testing::Message() << "op " << op);
        NUX_SHELL *a = cylbool_cube(), *b = nuxcyltest::cylinder(c.P0, c.P1, c.r);
        int err = 0;
        NUX_SHELL* r = kCylboolOps[op](a, b, 1e-6, &err);
        EXPECT_NE(r, nullptr) << "err " << err;
        if (r) {
            EXPECT_EQ(err, 0);
            out.made[op] = true;
            out.vol[op] = cylbool_judge(r, op == 2 ? c.diff_genus : 0, 1e-3);
            nux_delete(&r);
        }
        nux_delete(&a);
        nux_delete(&b);
    }
    return out;
}

// vol(A u B) + vol(A n B) = vol(A) + vol(B), vol(A - B) = vol(A) - vol(A n B).
TEST_F(NuxCylbool, CubeCylinderResultsAreClosedAndAddUp)
{
    for (const CylboolCase& c : kCylboolPlacements) {
        SCOPED_TRACE(c.name);
        const CylboolRun r = cylbool_run(c);
        if (!(r.made[0] && r.made[1] && r.made[2]))
            continue;
        const double vb = cylbool_vol(c), tol = 1e-7 * (1.0 + vb);
        EXPECT_NEAR(r.vol[0] + r.vol[1], 1.0 + vb, tol);
        EXPECT_NEAR(r.vol[2], 1.0 - r.vol[1], tol);
        EXPECT_GT(r.vol[1], 0.0);
        EXPECT_LT(r.vol[1], std::fmin(1.0, vb));
    }
}

// The largest distance between a trimming edge's 3D curve at t and its
// pcurve's surface point at t (-t with revedge).
double cylbool_rule_gap(NUX_TEDGE* te, NUX_SURFACE* s)
{
    void* E = nux_edge_of_te(te);
    double d[2], worst = 0.0;
    EXPECT_EQ(nux_domain(te->pedge, d), 0);
    for (int k = 0; k <= 64; ++k) {
        const double t = d[0] + (d[1] - d[0]) * k / 64.0;
        double uv[3], S[4], C[4];
        EXPECT_GE(nux_eval1_0(t, te->pedge, uv), 0);
        EXPECT_GE(nux_eval2_0(uv[0], uv[1], s, S), 0);
        EXPECT_GE(nux_eval1_0(te->revedge ? -t : t, E, C), 0);
        worst = std::fmax(worst, std::hypot(S[0] - C[0], S[1] - C[1], S[2] - C[2]));
    }
    return worst;
}

// A plane slanted to a cylinder's or cone's axis meets it in an ellipse;
// its pcurve on the ruled face keeps the ellipse's parameter, as the
// tessellation and the region integrals read it (a fit by its own
// parameter was 9e-3 off at the arc's middle).
TEST_F(NuxCylbool, SlantedSectionPcurvesKeepTheArcsParameter)
{
    const double P0[3] = {-0.3, 0.3, 0.3}, P1[3] = {1.3, 0.7, 0.75};
    int st = 0;
    NUX_SURFACE* ruled[2] = {nux_srf_cyl(P0, P1, 0.22, &st), nux_srf_cne(P0, P1, 0.15, 0.35, &st)};
    for (NUX_SURFACE* srf : ruled) {
        ASSERT_NE(srf, nullptr);
        SCOPED_TRACE(srf == ruled[0] ? "cylinder" : "cone");
        NUX_FACE* rf = nux_face_srf(srf);
        const double O[3] = {1, -1, -1}, U[3] = {1, 2, -1}, V[3] = {0, 1, 3};
        NUX_FACE* pf = nux_face_srf(nux_srf_pln(O, U, V));
        for (int k = 0; k < 2; ++k) {
            NUX_XFF_HEADER h{};
            h.fA = k ? pf : rf;
            h.fB = k ? rf : pf;
            h.ftol = 1e-6;
            int status = 0;
            nux_x_fac_fac_eps(&h, &status);
            EXPECT_EQ(status, 0);
            NUX_TEDL* on_ruled = k ? h.nteBdp : h.nteAdp;
            ASSERT_NE(on_ruled, nullptr);
            NUX_TEDL* r = on_ruled;
            do {
                EXPECT_LT(cylbool_rule_gap(r->te, srf), 1e-6);
                EXPECT_LE(r->te->pe_tol, 1e-6);
                r = r->next;
            } while (r != on_ruled);
            nux_db_tedl(&h.nteAdp);
            nux_db_tedl(&h.nteBdp);
        }
        nux_delete(&rf);
        nux_delete(&pf);
    }
}

// The wall of the cube's intersection with the oblique cylinder runs from
// x = 0 to x = 1 all round: its area is the circumference times the
// length along the axis, 1 / cos. Its region crosses the seam, whose
// polygon edges once counted nothing.
TEST_F(NuxCylbool, ObliqueWallAreaAcrossItsSeam)
{
    const CylboolCase& c = kCylboolPlacements[0];
    NUX_SHELL *a = cylbool_cube(), *b = nuxcyltest::cylinder(c.P0, c.P1, c.r);
    int err = 0;
    NUX_SHELL* r = nux_sh_intsect(a, b, 1e-6, &err);
    ASSERT_NE(r, nullptr);
    const double cosa = (c.P1[0] - c.P0[0]) / cylbool_len(c);
    int walls = 0;
    for (NUX_FACE* f : nuxshbooltest::faces_of(r)) {
        if (nux_get_srf_type(static_cast<NUX_SURFACE*>(f->srf)) != 2)
            continue;
        ++walls;
        double area = 0.0, e = 0.0;
        EXPECT_EQ(nux_mp_area_fac(f, 1e-10, 1e-10, &area, &e), 0);
        EXPECT_NEAR(area, 2.0 * M_PI * c.r / cosa, 1e-8);
    }
    EXPECT_EQ(walls, 1);
    nux_delete(&r);
    nux_delete(&a);
    nux_delete(&b);
}

// The frustum about z (radius 0.5 at z = 0, 1 at z = 1) against boxes
// whose face x = x0 runs along its axis: that face cuts the wall in a
// hyperbola, built in closed form, and both caps in lines. The common
// part's volume, the integral over z of the circle segment beyond x0,
// by Gauss-Legendre (the integrand is smooth where the face cuts both
// caps). The hyperbola's pcurve on the cone is fitted within the
// boolean's tolerance, which bounds the volume's error: 1e-8 keeps it
// below 1e-9 (1e-6 gives 1.5e-9).
double cylbool_segment_volume(double x0)
{
    static const double gx[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                 0.9061798459386640};
    static const double gw[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891,
                                 0.2369268850561891};
    const int n = 200;
    double v = 0.0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 5; ++k) {
            const double z = (i + 0.5 + 0.5 * gx[k]) / n, r = 0.5 + 0.5 * z;
            v += 0.5 * gw[k] / n * (r * r * std::acos(x0 / r) - x0 * std::sqrt(r * r - x0 * x0));
        }
    return v;
}

TEST_F(NuxCylbool, BoxFaceAlongAConesAxis)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 1};
    const double vf = M_PI / 3.0 * (0.25 + 0.5 + 1.0);
    for (double x0 : {0.3, -0.2}) {
        const double lo[3] = {x0, -2, -0.5}, hi[3] = {2, 2, 1.5};
        const double vb = (2 - x0) * 4 * 2, common = cylbool_segment_volume(x0);
        const double want[3] = {vb + vf - common, common, vb - common};
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << "x0 " << x0 << " op " << op);
            NUX_SHELL *a = nuxshbooltest::box(lo, hi), *b = nuxcyltest::frustum(P0, P1, 0.5, 1.0);
            ASSERT_TRUE(a && b);
            int err = 0;
            NUX_SHELL* r = kCylboolOps[op](a, b, 1e-8, &err);
            ASSERT_NE(r, nullptr) << "err " << err;
            EXPECT_EQ(err, 0);
            EXPECT_NEAR(cylbool_judge(r, 0, 1e-3), want[op], 1e-9);
            EXPECT_TRUE(nuxshbooltest::faces_of(a).empty());
            EXPECT_TRUE(nuxshbooltest::faces_of(b).empty());
            nux_delete(&r);
            nux_delete(&a);
            nux_delete(&b);
        }
    }
}

// The area of the unit disc about (c, c), |c| small, inside the unit
// square. F: the integral of sqrt(1 - u^2).
double cylbool_disc_in_square(double c)
{
    auto F = [](double u) { return 0.5 * (u * std::sqrt(1.0 - u * u) + std::asin(u)); };
    if (c > 0.0) {
        // full columns up to where the disc's top leaves the square's top
        // edge, then from the bottom edge to the disc's top
        const double w = std::sqrt(1.0 - (1.0 - c) * (1.0 - c)), x1 = c + w;
        return x1 + c * (1.0 - x1) + F(1.0 - c) - F(w);
    }
    // from the bottom edge to the disc's top, which meets that edge first
    const double r = std::sqrt(1.0 - c * c);
    return c * (r + c) + F(r) - F(-c);
}

// A cylinder of the cube's width from z = 0.25 to 0.75 whose axis runs
// 1e-3 off the cube's edge x = y = 0 along the diagonal: outwards its
// wall crosses the faces x = 1 and y = 1 at a small angle near the edges
// it would touch with the axis on the edge; inwards it misses them and
// crosses y = 0 and x = 0 near their far edges. All three operations in
// both orders, against the disc-in-square volumes.
TEST_F(NuxCylbool, AxisJustOffACubeEdge)
{
    const double h = 0.5, vc = M_PI * h;
    for (double c : {1e-3, -1e-3}) {
        const double common = h * cylbool_disc_in_square(c);
        const double want[2][3] = {{1.0 + vc - common, common, 1.0 - common}, {1.0 + vc - common, common, vc - common}};
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << "offset " << c << " order " << order << " op " << op);
                const double P0[3] = {c, c, 0.25}, P1[3] = {c, c, 0.75};
                NUX_SHELL *a = cylbool_cube(), *b = nuxcyltest::cylinder(P0, P1, 1.0);
                ASSERT_TRUE(a && b);
                int err = 0;
                NUX_SHELL* r = order ? kCylboolOps[op](b, a, 1e-6, &err) : kCylboolOps[op](a, b, 1e-6, &err);
                ASSERT_NE(r, nullptr) << "err " << err;
                EXPECT_EQ(err, 0);
                const double v = want[order][op];
                EXPECT_NEAR(cylbool_judge(r, 0, 1e-3), v, 1e-9 + 1e-7 * v);
                nux_delete(&r);
                nux_delete(&a);
                nux_delete(&b);
            }
    }
}

// The unit cube and a cylinder of radius 1 whose axis is one of the
// cube's z edges (quadrant corner (cx, cy)): a quarter of it lies inside,
// its wall touching two faces along the cube's edges beside the axis
// (equal normals on one, a face through the axis on the other), on its seam
// in one of them for two of the corners. The common part is a quarter
// disc over the common height.
struct CylboolEdgeAxis {
    double cx, cy, z0, z1;
};

void cylbool_edge_axis(const CylboolEdgeAxis& c, int op, int order)
{
    SCOPED_TRACE(testing::Message() << "corner " << c.cx << " " << c.cy << " z " << c.z0 << " " << c.z1 << " op "
                                    << op << " order " << order);
    const double P0[3] = {c.cx, c.cy, c.z0}, P1[3] = {c.cx, c.cy, c.z1};
    NUX_SHELL *a = cylbool_cube(), *b = nuxcyltest::cylinder(P0, P1, 1.0);
    ASSERT_TRUE(a && b);
    const double vc = M_PI * (c.z1 - c.z0), common = 0.25 * M_PI * (std::fmin(c.z1, 1.0) - std::fmax(c.z0, 0.0));
    const double want[3] = {1.0 + vc - common, common, (order ? vc : 1.0) - common};
    int err = 0;
    NUX_SHELL* r = order ? kCylboolOps[op](b, a, 1e-6, &err) : kCylboolOps[op](a, b, 1e-6, &err);
    ASSERT_NE(r, nullptr) << "err " << err;
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(cylbool_judge(r, 0, 1e-3), want[op], 1e-9 + 1e-7 * want[op]);
    nux_delete(&r);
    nux_delete(&a);
    nux_delete(&b);
}

// Through both z faces the cut along each touched cube edge is an edge
// piece of that edge: every operation in both orders, at every corner.
TEST_F(NuxCylbool, CylinderAboutACubeEdgeThroughBothZFaces)
{
    for (const auto& q : {std::pair<double, double>{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op)
                cylbool_edge_axis({q.first, q.second, -0.5, 1.5}, op, order);
}

// Within the cube's height or through z = 0 only, the touched edges are
// cut between the end circles: every operation in both orders at every
// corner (at two of them the seam meets an end circle on a touched edge).
TEST_F(NuxCylbool, CylinderAboutACubeEdgeEndingInside)
{
    const CylboolEdgeAxis cases[] = {{0, 0, 0.25, 0.75}, {1, 0, 0.25, 0.75}, {0, 1, 0.25, 0.75}, {1, 1, 0.25, 0.75},
                                     {0, 0, -0.5, 0.5},  {1, 0, -0.5, 0.5},  {0, 1, -0.5, 0.5},  {1, 1, -0.5, 0.5}};
    for (const CylboolEdgeAxis& c : cases)
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op)
                cylbool_edge_axis(c, op, order);
}

// A narrower cylinder standing on the unit cylinder's top cap: the caps
// coincide with opposed normals where they meet and get no data, the
// narrow cylinder's wall cuts the cap. Either way round the union is one
// closed solid of both volumes; in the intersection and the difference
// nothing is cut (null, no error, both operands whole).
TEST_F(NuxCylbool, ACylinderStandingOnACap)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 1}, Q0[3] = {0, 0, 1}, Q1[3] = {0, 0, 2};
    const double r = 0.35, rq = 0.2, want = M_PI * (r * r + rq * rq);
    for (int order = 0; order < 2; ++order)
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << "order " << order << " op " << op);
            NUX_SHELL *a = nuxcyltest::cylinder(P0, P1, r), *b = nuxcyltest::cylinder(Q0, Q1, rq);
            ASSERT_TRUE(a && b);
            int err = 0;
            NUX_SHELL* res = order ? kCylboolOps[op](b, a, 1e-6, &err) : kCylboolOps[op](a, b, 1e-6, &err);
            if (op == 0) {
                ASSERT_NE(res, nullptr) << "err " << err;
                EXPECT_EQ(err, 0);
                EXPECT_NEAR(cylbool_judge(res, 0, 1e-3), want, 1e-7 * want);
                nux_delete(&res);
            } else {
                EXPECT_EQ(res, nullptr);
                EXPECT_EQ(err, 0);
                EXPECT_EQ(nuxshbooltest::faces_of(a).size(), 3u);
                EXPECT_EQ(nuxshbooltest::faces_of(b).size(), 3u);
                EXPECT_EQ(nuxshbooltest::open_curved_edges(a), 0);
                EXPECT_EQ(nux_check(a), 0);
                EXPECT_EQ(nux_check(b), 0);
            }
            nux_delete(&a);
            nux_delete(&b);
        }
}

// Coaxial cylinders of radius 0.5 about z: A from z = 0 to 2, B inside
// A's height, over its top end, sharing a cap plane or the same as A, B's
// seam aligned with A's or turned.
// The walls coincide with equal normals; of the two the wall whose end
// circle bounds the overlap inside the other gets edge pieces along that
// circle. A seam bounds nothing: the face lies on both sides of it.
struct CylboolCoax {
    const char* name;
    double b0, b1, seam_deg;
};

const CylboolCoax kCylboolCoax[] = {
    {"inside", 0.5, 1.5, 0.0},
    {"inside, seam turned", 0.5, 1.5, 37.0},
    {"over the end", 1.0, 3.0, 0.0},
    {"over the end, seam turned", 1.0, 3.0, 37.0},
    {"over the end, seam turned 90", 1.0, 3.0, 90.0},
    {"over the end, seam turned 150", 1.0, 3.0, 150.0},
    {"over the end, seam turned 180", 1.0, 3.0, 180.0},
    {"over the end, seam turned 210", 1.0, 3.0, 210.0},
    {"over the end, seam turned 280", 1.0, 3.0, 280.0},
    {"inside, seam turned 180", 0.5, 1.5, 180.0},
    {"inside, seam turned 90", 0.5, 1.5, 90.0},
    // the end circles of one cap plane coincide, each the whole boundary
    // of its cap
    {"sharing the bottom cap plane", 0.0, 1.0, 0.0},
    {"sharing the bottom cap plane, seam turned", 0.0, 1.0, 37.0},
    {"sharing the bottom cap plane, seam turned 280", 0.0, 1.0, 280.0},
    {"sharing the top cap plane, seam turned 180", 1.0, 2.0, 180.0},
    {"itself", 0.0, 2.0, 0.0},
    {"itself, seam turned", 0.0, 2.0, 37.0},
    {"itself, seam turned 180", 0.0, 2.0, 180.0},
};

const double kCoaxR = 0.5;

double cylbool_coax_vol(double z0, double z1) { return M_PI * kCoaxR * kCoaxR * (z1 - z0); }

// What A op B (order 0) or B op A (order 1) gives: a shell of the volume
// (of *genus 0, or -1 for two pieces), or nothing cut (null, no error, both
// operands whole: one inside the other, containment decides).
enum CylboolCoaxOut { kCoaxShell, kCoaxUncut };

CylboolCoaxOut cylbool_coax_expect(const CylboolCoax& c, int order, int op, double* vol, int* genus)
{
    *genus = 0;
    const bool inside = c.b1 <= 2.0;
    if (op == 2) {
        // A difference reverses one wall: the walls coincide with opposed
        // normals and get no data, but the end circles' cuts of the walls
        // and caps still bound the result. An empty one (the first inside
        // the second) cuts nothing.
        const bool emptied = order ? inside : c.b0 == 0.0 && c.b1 == 2.0;
        if (emptied)
            return kCoaxUncut;
        const double common = cylbool_coax_vol(c.b0, std::fmin(c.b1, 2.0));
        *vol = (order ? cylbool_coax_vol(c.b0, c.b1) : cylbool_coax_vol(0.0, 2.0)) - common;
        // A minus a shorter B strictly inside leaves two pieces
        if (!order && inside && c.b0 > 0.0 && c.b1 < 2.0)
            *genus = -1;
        return kCoaxShell;
    }
    // no end circle bounds an overlap inside the other face
    if (c.b0 == 0.0 && c.b1 == 2.0)
        return kCoaxUncut;
    if (!inside) {
        *vol = op == 0 ? cylbool_coax_vol(0.0, c.b1) : cylbool_coax_vol(c.b0, 2.0);
        return kCoaxShell;
    }
    // Only the shorter one's end circles bound the overlap; they carry
    // curves when it comes first (its edges are the ones tested against
    // the other face), and cut the longer wall in the union; the
    // intersection with the longer first keeps the shorter whole. An end
    // circle on the other's cap circle bounds nothing: the caps coincide
    // whole, as the walls of a cube with itself.
    if ((order == 0) == (op == 0))
        return kCoaxUncut;
    *vol = op == 0 ? cylbool_coax_vol(0.0, 2.0) : cylbool_coax_vol(c.b0, c.b1);
    return kCoaxShell;
}

TEST_F(NuxCylbool, CoaxialCylindersOfEqualRadius)
{
    for (const CylboolCoax& c : kCylboolCoax)
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << c.name << " order " << order << " op " << op);
                const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2}, Q0[3] = {0, 0, c.b0}, Q1[3] = {0, 0, c.b1};
                NUX_SHELL *a = nuxcyltest::cylinder(P0, P1, kCoaxR),
                          *b = nuxcyltest::cylinder(Q0, Q1, kCoaxR, c.seam_deg);
                ASSERT_TRUE(a && b);
                double want = 0.0;
                int genus = 0;
                const CylboolCoaxOut expect = cylbool_coax_expect(c, order, op, &want, &genus);
                nuxtest::ErrorCapture cap;
                int err = 0;
                NUX_SHELL* r = order ? kCylboolOps[op](b, a, 1e-6, &err) : kCylboolOps[op](a, b, 1e-6, &err);
                if (expect == kCoaxShell) {
                    ASSERT_NE(r, nullptr) << "err " << err;
                    EXPECT_EQ(err, 0);
                    EXPECT_NEAR(cylbool_judge(r, genus, 1e-3), want, 1e-9 + 1e-7 * want);
                    EXPECT_TRUE(nuxshbooltest::faces_of(a).empty());
                    EXPECT_TRUE(nuxshbooltest::faces_of(b).empty());
                    nux_delete(&r);
                } else {
                    EXPECT_EQ(r, nullptr);
                    EXPECT_EQ(err, 0);
                    EXPECT_EQ(cap.calls, 0);
                    // both operands as they came
                    const double vols[2] = {cylbool_coax_vol(0.0, 2.0), cylbool_coax_vol(c.b0, c.b1)};
                    NUX_SHELL* ops[2] = {a, b};
                    for (int k = 0; k < 2; ++k) {
                        EXPECT_EQ(nuxshbooltest::faces_of(ops[k]).size(), 3u);
                        EXPECT_EQ(nuxshbooltest::open_edges(ops[k]), 0);
                        EXPECT_EQ(nuxshbooltest::flips(ops[k]), 0);
                        EXPECT_EQ(nux_check(ops[k]), 0);
                        EXPECT_NEAR(nuxshbooltest::volume(ops[k], 1e-9), vols[k], 1e-9);
                    }
                }
                nux_delete(&a);
                nux_delete(&b);
            }
}

#ifdef KR_HAVE_OCCT_BOOL
double cylbool_occt_volume(const TopoDS_Shape& s)
{
    GProp_GProps p;
    BRepGProp::VolumeProperties(s, p, 1e-9);
    return p.Mass();
}

TEST_F(NuxCylbool, CubeCylinderVolumesMatchOpenCascade)
{
    for (const CylboolCase& c : kCylboolPlacements) {
        SCOPED_TRACE(c.name);
        const gp_Ax2 ax(gp_Pnt(c.P0[0], c.P0[1], c.P0[2]),
                        gp_Dir(c.P1[0] - c.P0[0], c.P1[1] - c.P0[1], c.P1[2] - c.P0[2]));
        const TopoDS_Shape A = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape();
        const TopoDS_Shape B = BRepPrimAPI_MakeCylinder(ax, c.r, cylbool_len(c)).Shape();
        EXPECT_NEAR(cylbool_occt_volume(B), cylbool_vol(c), 1e-9);
        BRepAlgoAPI_Fuse fu(A, B);
        BRepAlgoAPI_Common co(A, B);
        BRepAlgoAPI_Cut cu(A, B);
        ASSERT_FALSE(fu.HasErrors() || co.HasErrors() || cu.HasErrors());
        const double want[3] = {cylbool_occt_volume(fu.Shape()), cylbool_occt_volume(co.Shape()),
                                cylbool_occt_volume(cu.Shape())};
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << "op " << op);
            NUX_SHELL *a = cylbool_cube(), *b = nuxcyltest::cylinder(c.P0, c.P1, c.r);
            int err = 0;
            NUX_SHELL* r = kCylboolOps[op](a, b, 1e-6, &err);
            ASSERT_NE(r, nullptr) << "err " << err;
            EXPECT_NEAR(nuxshbooltest::volume(r, 1e-9), want[op], 1e-6 * want[op]);
            nux_delete(&r);
            nux_delete(&a);
            nux_delete(&b);
        }
    }
}

// Where the kernel gives a shell, OpenCASCADE's volume; where it cuts
// nothing, the peer's union or intersection is one of the operands.
TEST_F(NuxCylbool, CoaxialCylinderVolumesMatchOpenCascade)
{
    for (const CylboolCoax& c : kCylboolCoax) {
        const double r = c.seam_deg * M_PI / 180.0;
        const TopoDS_Shape A = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), kCoaxR, 2.0).Shape();
        const TopoDS_Shape B =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, c.b0), gp_Dir(0, 0, 1), gp_Dir(std::cos(r), std::sin(r), 0)),
                                     kCoaxR, c.b1 - c.b0)
                .Shape();
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << c.name << " order " << order << " op " << op);
                const TopoDS_Shape& X = order ? B : A;
                const TopoDS_Shape& Y = order ? A : B;
                double want = 0.0;
                if (op == 0) {
                    BRepAlgoAPI_Fuse f(X, Y);
                    ASSERT_FALSE(f.HasErrors());
                    want = cylbool_occt_volume(f.Shape());
                } else if (op == 1) {
                    BRepAlgoAPI_Common f(X, Y);
                    ASSERT_FALSE(f.HasErrors());
                    want = cylbool_occt_volume(f.Shape());
                } else {
                    BRepAlgoAPI_Cut f(X, Y);
                    ASSERT_FALSE(f.HasErrors());
                    want = cylbool_occt_volume(f.Shape());
                }
                const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2}, Q0[3] = {0, 0, c.b0}, Q1[3] = {0, 0, c.b1};
                NUX_SHELL *a = nuxcyltest::cylinder(P0, P1, kCoaxR),
                          *b = nuxcyltest::cylinder(Q0, Q1, kCoaxR, c.seam_deg);
                int err = 0;
                NUX_SHELL* res = order ? kCylboolOps[op](b, a, 1e-6, &err) : kCylboolOps[op](a, b, 1e-6, &err);
                EXPECT_EQ(err, 0);
                if (res) {
                    EXPECT_NEAR(nuxshbooltest::volume(res, 1e-9), want, 1e-6 * want);
                    nux_delete(&res);
                } else {
                    // nothing cut: one lies inside the other (A the longer);
                    // a difference that cuts nothing is empty
                    double mine = 0.0;
                    int genus = 0;
                    EXPECT_EQ(cylbool_coax_expect(c, order, op, &mine, &genus), kCoaxUncut);
                    mine = op == 2 ? 0.0 : op == 0 ? cylbool_coax_vol(0.0, 2.0) : cylbool_coax_vol(c.b0, c.b1);
                    EXPECT_NEAR(mine, want, 1e-9 + 1e-6 * want);
                }
                nux_delete(&a);
                nux_delete(&b);
            }
    }
}
#endif


} // namespace
