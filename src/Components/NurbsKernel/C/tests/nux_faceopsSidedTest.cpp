// Which side of a trimming edge's neighbourhood another face passes, the
// turning of a boundary at a vertex, directions against trimming edges and
// the start and end decisions of intersection curves at edge points.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_ewrtf.h"
#include "NurbsKernel/C/faceops/nux_fbetw.h"
#include "nux_errTestUtil.h"
#include "nux_faceTestUtil.h"
#include "nux_topoShellTestUtil.h"

namespace {

struct NuxSided : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A planar face through the origin over s U + t V, normal U x V.
struct SidedQuad {
    NUX_FACE *f;
    SidedQuad(std::vector<double> U, std::vector<double> V)
    {
        const double O[3] = {0, 0, 0};
        f = nuxshelltest::quad_face(O, U.data(), V.data());
    }
    ~SidedQuad()
    {
        void *p = f;
        nux_delete(&p);
    }
};

const double sided_t[3] = {1, 0, 0};
const double sided_up[3] = {0, 0, 1};
const double sided_uv[2] = {0.5, 0.5};

TEST_F(NuxSided, NoFaceAcrossTheEdgeIsAlwaysBetween)
{
    SidedQuad F({1, 0, 0}, {0, 1, 0}), C({1, 0, 0}, {0, 1, 0});
    const double N[3] = {0, 1, 0};
    int st = 0;
    EXPECT_EQ(nux_f_betw_fe_ft(0, sided_t, N, sided_up, F.f, C.f, nullptr, sided_uv, sided_uv, sided_uv, &st), 1);
    EXPECT_EQ(nux_f_betw_fe_ft_ovl(0, sided_t, N, F.f, C.f, nullptr, sided_uv, sided_uv, sided_uv, &st), 1);
    EXPECT_EQ(nux_f_betw_fe_ft_tan(0, sided_t, N, N, F.f, C.f, nullptr, nullptr, nullptr, sided_uv, &st), 1);
    EXPECT_EQ(st, 0);
}

TEST_F(NuxSided, SidesDecideAtClearAngles)
{
    // C: z = 0 with normal +z, the edge along x
    SidedQuad C({1, 0, 0}, {0, 1, 0});
    SidedQuad Tdown({1, 0, 0}, {0, 0, 1}); // normal (0, -1, 0)
    SidedQuad Tup({0, 0, 1}, {1, 0, 0});   // normal (0, 1, 0)
    struct Case {
        double NF[3];
        NUX_FACE *T;
        int want;
    } cases[] = {
        {{0, 1, 0}, Tdown.f, 1},  // d1 > 0, d2 < -m
        {{0, -1, 0}, Tup.f, 0},   // d1 <= 0, d2 > m
        {{0, 0, 1}, Tdown.f, 1},  // d1 = 0 on C's side, d2 < 0: d3 decides
        {{0, 0, -1}, Tdown.f, 0}, // the reversed face
    };
    for (const Case &c : cases) {
        int st = 0;
        EXPECT_EQ(nux_f_betw_fe_ft(0, sided_t, c.NF, sided_up, C.f, C.f, c.T, sided_uv, sided_uv, sided_uv, &st),
                  c.want)
            << c.NF[0] << c.NF[1] << c.NF[2];
        EXPECT_EQ(st, 0);
    }
}

TEST_F(NuxSided, TangentSheetsTieOnCurvatureUnlessAtAPole)
{
    SidedQuad C({1, 0, 0}, {0, 1, 0});
    SidedQuad T({0, 0, 1}, {1, 0, 0}); // normal (0, 1, 0)
    SidedQuad F({0, 0, 1}, {1, 0, 0}); // F leaves tangent to T
    const double NF[3] = {0, 1, 0};
    int st = 0;
    // both planes: curvatures equal, the flag decides
    EXPECT_EQ(nux_f_betw_fe_ft(0, sided_t, NF, sided_up, F.f, C.f, T.f, sided_uv, sided_uv, sided_uv, &st), 0);
    EXPECT_EQ(nux_f_betw_fe_ft(1, sided_t, NF, sided_up, F.f, C.f, T.f, sided_uv, sided_uv, sided_uv, &st), 1);
    EXPECT_EQ(st, 0);
    // F's point on a collapsed side of its surface
    NUX_SURFACE *S = static_cast<NUX_SURFACE *>(F.f->srf);
    S->polev = 1;
    const double at_pole[2] = {0.5, 0.0};
    nuxtest::ErrorCapture cap;
    EXPECT_EQ(nux_f_betw_fe_ft(1, sided_t, NF, sided_up, F.f, C.f, T.f, at_pole, sided_uv, sided_uv, &st), 0);
    EXPECT_EQ(cap.calls, 1);
    EXPECT_EQ(cap.args[0], 6877);
    EXPECT_EQ(cap.args[1], 3);
    S->polev = 0;
}

TEST_F(NuxSided, OverlapAndTangentVariantsDecideBySides)
{
    SidedQuad A({1, 0, 0}, {0, 1, 0});
    SidedQuad Tdown({1, 0, 0}, {0, 0, 1}); // normal (0, -1, 0)
    int st = 0;
    // t x N_T = (0, 0, -1): an orientation V along -z lies on T's far side
    const double Vfar[3] = {0, 0, 1}, Vnear[3] = {0, 0, -1};
    EXPECT_EQ(nux_f_betw_fe_ft_ovl(0, sided_t, Vfar, A.f, A.f, Tdown.f, sided_uv, sided_uv, sided_uv, &st), 1);
    EXPECT_EQ(nux_f_betw_fe_ft_ovl(0, sided_t, Vnear, A.f, A.f, Tdown.f, sided_uv, sided_uv, sided_uv, &st), 0);
    EXPECT_EQ(nux_f_betw_fe_ft_tan(0, sided_t, Vfar, Vfar, A.f, A.f, Tdown.f, nullptr, nullptr, sided_uv, &st), 1);
    EXPECT_EQ(nux_f_betw_fe_ft_tan(0, sided_t, Vnear, Vnear, A.f, A.f, Tdown.f, nullptr, nullptr, sided_uv, &st),
              0);
    EXPECT_EQ(st, 0);
    // opposed reference normals need the curvatures, which need the data
    nuxtest::ErrorCapture cap;
    EXPECT_EQ(nux_f_betw_fe_ft_tan(0, sided_t, Vfar, Vnear, A.f, A.f, Tdown.f, nullptr, nullptr, sided_uv, &st), 0);
    EXPECT_EQ(cap.args[0], 6879);
    EXPECT_EQ(cap.args[1], 3);
}

// ---- Turning at a vertex ----

NUX_SPLINE *sided_line(std::vector<double> a, std::vector<double> b)
{
    std::vector<double> pts = a;
    pts.insert(pts.end(), b.begin(), b.end());
    return nuxtest::make_spline(1, {0, 1}, pts, static_cast<int>(a.size()), false);
}

struct SidedCurves {
    std::vector<void *> v;
    void *add(void *c)
    {
        v.push_back(c);
        return c;
    }
    ~SidedCurves()
    {
        for (void *c : v)
            nux_delete(&c);
    }
};

TEST_F(NuxSided, TurningAtAVertex)
{
    SidedCurves cv;
    void *in = cv.add(sided_line({-1, 0}, {0, 0})); // arrives along +x
    struct Case {
        double x, y;
        int want;
    } cases[] = {{1, 0, 0}, {0, 1, 1}, {0, -1, -1}, {1, 1, 1}, {1, -1, -1}};
    for (const Case &c : cases) {
        void *out = cv.add(sided_line({0, 0}, {c.x, c.y}));
        int st = -1;
        double T1[3], T2[3];
        EXPECT_EQ(nux_turn_at_V(nullptr, 0, 1.0, in, 0, 0.0, out, T1, T2, &st), c.want) << c.x << "," << c.y;
        EXPECT_EQ(st, 0);
        EXPECT_DOUBLE_EQ(T1[0], 1.0);
        // the leaving curve given backwards with its reverse flag
        void *back = cv.add(sided_line({c.x, c.y}, {0, 0}));
        EXPECT_EQ(nux_turn_at_V(nullptr, 0, 1.0, in, 1, 1.0, back, nullptr, nullptr, &st), c.want);
    }
    // the same curve and parameter twice: straight on, the tangent copied
    double T1[3], T2[3] = {9, 9, 9};
    int st = 0;
    EXPECT_EQ(nux_turn_at_V(nullptr, 1, 0.5, in, 1, 0.5, in, T1, T2, &st), 0);
    EXPECT_DOUBLE_EQ(T2[0], -1.0);
    EXPECT_DOUBLE_EQ(T2[1], 0.0);
    EXPECT_EQ(nux_turn_at_V(nullptr, 0, 1.0, nullptr, 0, 0.0, in, nullptr, nullptr, &st), 99);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(nux_turn_at_V(nullptr, 0, 1.0, in, 0, 0.0, nullptr, nullptr, nullptr, &st), 99);
    EXPECT_EQ(st, 2);
}

TEST_F(NuxSided, TurningAtACusp)
{
    SidedCurves cv;
    // y = x^2 arriving at the origin along +x, and leaving back along -x
    // on y = x^2 (bending the same way, equally), y = 2x^2 or y = -x^2
    void *in = cv.add(nuxtest::make_spline(2, {0, 0, 1, 1}, {-1, 1, -0.5, 0, 0, 0}, 2, false));
    void *same = cv.add(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, -0.5, 0, -1, 1}, 2, false));
    void *tighter = cv.add(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, -0.5, 0, -1, 2}, 2, false));
    void *down = cv.add(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, -0.5, 0, -1, -1}, 2, false));
    int st = 0;
    EXPECT_EQ(nux_turn_at_V(nullptr, 0, 1.0, in, 0, 0.0, same, nullptr, nullptr, &st), 2);
    const int tight = nux_turn_at_V(nullptr, 0, 1.0, in, 0, 0.0, tighter, nullptr, nullptr, &st);
    const int opp = nux_turn_at_V(nullptr, 0, 1.0, in, 0, 0.0, down, nullptr, nullptr, &st);
    EXPECT_TRUE(tight == 1 || tight == -1);
    EXPECT_EQ(opp, -1) << "bending apart: both curvatures on the left of their tangents";
    EXPECT_EQ(st, 0);
}

TEST_F(NuxSided, TurningRefusesTangentsOffThePlane)
{
    SidedCurves cv;
    void *in = cv.add(sided_line({-1, 0, 0}, {0, 0, 0}));
    void *flat = cv.add(sided_line({0, 0, 0}, {0, 1, 0}));
    void *steep = cv.add(sided_line({0, 0, 0}, {0, 1, 1}));
    void *steep_in = cv.add(sided_line({-1, 0, -1}, {0, 0, 0}));
    int st = 0;
    EXPECT_EQ(nux_turn_at_V(sided_up, 0, 1.0, in, 0, 0.0, flat, nullptr, nullptr, &st), 1);
    EXPECT_EQ(nux_turn_at_V(sided_up, 0, 1.0, in, 0, 0.0, steep, nullptr, nullptr, &st), 99);
    EXPECT_EQ(st, 4);
    EXPECT_EQ(nux_turn_at_V(sided_up, 0, 1.0, steep_in, 0, 0.0, flat, nullptr, nullptr, &st), 99);
    EXPECT_EQ(st, 3);
}

// ---- Directions against edges and decisions at edge points ----

// Square face on z = 0 with 3D edges on its sides; the first runs along +x.
struct SidedFace {
    NUX_FACE *f;
    NUX_TEDGE *e0;
    SidedFace()
    {
        f = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {});
        e0 = f->ob->te0;
        const double xy[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        NUX_TEDGE *te = e0;
        for (int i = 0; i < 4; ++i, te = te->next) {
            const int j = (i + 1) % 4;
            te->edge = nux_crv_bs(sided_line({xy[2 * i], xy[2 * i + 1], 0}, {xy[2 * j], xy[2 * j + 1], 0}));
        }
    }
    ~SidedFace()
    {
        void *p = f;
        nux_delete(&p);
    }
};

TEST_F(NuxSided, DirectionAgainstAnEdge)
{
    SidedFace F;
    int st = 0;
    const double along[3] = {2, 0, 0}, perp[3] = {0, 1, 0}, back[3] = {-1, 0.5, 0};
    EXPECT_EQ(nux_e_on_e_dir(along, 0.5, F.e0, &st), 1);
    EXPECT_EQ(nux_e_on_e_dir(perp, 0.5, F.e0, &st), -1);
    EXPECT_EQ(nux_e_on_e_dir(back, 0.5, F.e0, &st), -1);
    F.f->flipnorm = 1; // the edge now runs against its 3D curve in the face
    EXPECT_EQ(nux_e_on_e_dir(along, 0.5, F.e0, &st), -1);
    EXPECT_EQ(nux_e_on_e_dir(back, 0.5, F.e0, &st), 1);
    F.f->flipnorm = 0;
    EXPECT_EQ(st, 0);
    NUX_TEDGE *loose = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0, 0, -1, 1, nullptr, 0, nullptr);
    nuxtest::ErrorCapture cap;
    EXPECT_EQ(nux_e_on_e_dir(along, 0.5, loose, &st), 0);
    EXPECT_EQ(cap.args[0], 6858);
    nux_db_te(&loose);
}

// A point inside the face's first edge, on face G of the other shell with
// the given run codes before and after it.
struct SidedPoint {
    SidedFace C;
    SidedQuad G{{1, 0, 0}, {0, 0, 1}};
    NUX_TEFXDP *pt;
    SidedPoint(int r0, int r1)
    {
        const int ip0[2] = {0, 0}, ip1[2] = {r0, r1};
        const double uv[2] = {0.5, 0.0}, P[3] = {0.5, 0, 0}, R[4] = {0.5, 0, 0.5, 0};
        NUX_TEFXD *d = nux_bld_tefxd(nullptr, G.f, uv, ip0, ip1, nullptr, 0.0);
        pt = nux_bld_tefxdp(nullptr, 0, P, R, 0.5, 0.5, 0.5, 0, d);
    }
    ~SidedPoint() { nux_db_tefxdp(&pt); }
};

TEST_F(NuxSided, EdgeAboveTheFaceOnBothSides)
{
    SidedPoint S(1, 1);
    struct Case {
        double NF[3];
        int flag;
    } cases[] = {
        {{0, -1, 0}, 1}, // X = (-1, 0, 0): the edge runs against X
        {{0, 1, 0}, 0},  // X = (1, 0, 0)
    };
    for (const Case &c : cases) {
        NUX_EWF_RES E{7, 7, 7}, St{7, 7, 7};
        int st = 0;
        EXPECT_EQ(nux_e_wrt_f(0, S.C.e0, S.pt, S.C.e0, S.pt, sided_up, c.NF, &E, &St, &st), 0);
        EXPECT_EQ(E.flag, c.flag);
        EXPECT_EQ(E.on, c.flag);
        EXPECT_EQ(St.flag, c.flag);
        EXPECT_EQ(St.on, c.flag);
        EXPECT_EQ(E.side, 0);
        EXPECT_EQ(St.side, 0);
    }
    // below F on both sides: an intersection only where the edge runs with X
    SidedPoint B(-1, -1);
    const double NF[3] = {0, 1, 0};
    NUX_EWF_RES E, St;
    int st = 0;
    EXPECT_EQ(nux_e_wrt_f(0, B.C.e0, B.pt, B.C.e0, B.pt, sided_up, NF, &E, &St, &st), 0);
    EXPECT_EQ(E.flag, 1);
    EXPECT_EQ(E.on, 0);
    EXPECT_EQ(St.flag, 1);
    // crossing from below to above: a curve starts along the edge
    SidedPoint NP(-1, 1);
    EXPECT_EQ(nux_e_wrt_f(0, NP.C.e0, NP.pt, NP.C.e0, NP.pt, sided_up, NF, &E, &St, &st), 0);
    EXPECT_EQ(E.flag, 1);
    EXPECT_EQ(E.on, 1);
    EXPECT_EQ(St.flag, 0);
}

TEST_F(NuxSided, EdgeDecisionsRefuseBadInput)
{
    SidedPoint S(5, 1);
    const double NF[3] = {0, 1, 0};
    NUX_EWF_RES E, St;
    int st = 0;
    nuxtest::ErrorCapture cap;
    EXPECT_EQ(nux_e_wrt_f(0, S.C.e0, S.pt, S.C.e0, S.pt, sided_up, NF, &E, &St, &st), 1);
    EXPECT_EQ(cap.args[0], 6866);
    EXPECT_EQ(cap.args[1], 10);
    EXPECT_EQ(nux_e_wrt_f(0, S.C.e0, S.pt, S.C.e0, S.pt, sided_up, sided_up, &E, &St, &st), 1);
    EXPECT_EQ(cap.args[1], 1) << "parallel normals";
    NUX_EWF_TAN_RES Et, Stt;
    const double X[3] = {1, 0, 0}, X2[3] = {0, 1, 0};
    EXPECT_EQ(nux_e_wrt_f_tan1(0, S.C.e0, S.pt, S.C.e0, S.pt, X, -2, 2, sided_up, sided_up, nullptr, nullptr, &Et,
                               &Stt, &st),
              1);
    EXPECT_EQ(cap.args[0], 6869);
    EXPECT_EQ(cap.args[1], 1);
    EXPECT_EQ(nux_e_wrt_f_tan2(0, S.C.e0, S.pt, S.C.e0, S.pt, X, X2, sided_up, sided_up, nullptr, nullptr, &Et,
                               &Stt, &st),
              1);
    EXPECT_EQ(cap.args[0], 6870);
}

TEST_F(NuxSided, TangentFacesAlongAnEdgeInsidePoint)
{
    // F touches C along the edge from the positive side on both sides of
    // the point; the faces' side classes differ (M = +1)
    SidedPoint S(1, 1);
    NUX_EWF_TAN_RES E, St;
    int st = 0;
    const double Xback[3] = {-1, 0, 0}, Xwith[3] = {1, 0, 0};
    EXPECT_EQ(nux_e_wrt_f_tan1(0, S.C.e0, S.pt, S.C.e0, S.pt, Xback, -2, 2, sided_up, sided_up, nullptr, nullptr,
                               &E, &St, &st),
              0);
    EXPECT_EQ(E.side0, 1);
    EXPECT_EQ(E.on0, 1);
    EXPECT_EQ(St.side0, 1);
    EXPECT_EQ(St.on0, 1);
    EXPECT_EQ(nux_e_wrt_f_tan1(0, S.C.e0, S.pt, S.C.e0, S.pt, Xwith, -2, 2, sided_up, sided_up, nullptr, nullptr,
                               &E, &St, &st),
              0);
    EXPECT_EQ(E.side0, 0);
    EXPECT_EQ(St.side0, 0);
    // two directions, the edge below F: X1 is taken to leave away from the
    // face's side of the edge (N_C x t = +y), X2 signed from it
    SidedPoint B(-1, -1);
    const double X1[3] = {0.6, 0.8, 0}, X2[3] = {-0.6, 0.8, 0};
    EXPECT_EQ(nux_e_wrt_f_tan2(0, B.C.e0, B.pt, B.C.e0, B.pt, X1, X2, sided_up, sided_up, nullptr, nullptr, &E, &St,
                               &st),
              0);
    EXPECT_EQ(E.side0, -1);
    EXPECT_EQ(St.side0, -1);
    EXPECT_EQ(E.side1, 0);
    EXPECT_EQ(st, 0);
}

} // namespace
