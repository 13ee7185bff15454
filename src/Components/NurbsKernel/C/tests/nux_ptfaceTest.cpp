// Parameter lines against trimming loops (crossing and touch lists, lowest
// crossings, the upward ray) and the activity of points in trimmed faces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/topology/nux_bndray.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "nux_faceTestUtil.h"
#include "nux_tssTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

struct NuxPtFace : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<double> ptface_values(NUX_CP_LIST *l)
{
    std::vector<double> v;
    if (!l)
        return v;
    for (NUX_CPOINT *p = l->cp1; p; p = p->next) {
        v.push_back(p->P[0]);
        if (p == l->cpn)
            break;
    }
    return v;
}

// [0, 4]^2 with a hole; the hole loop runs clockwise.
NUX_FACE *ptface_with_hole(const std::vector<double> &hole)
{
    return nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                             nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                             {nuxfacetest::polygon(hole, 1)});
}

const std::vector<double> kPtfaceSquareHole = {1, 1, 1, 3, 3, 3, 3, 1};
const std::vector<double> kPtfaceDiamondHole = {2, 1, 1, 2, 2, 3, 3, 2};

void ptface_expect_list(NUX_CP_LIST *l, const std::vector<double> &want, const char *what)
{
    const std::vector<double> got = ptface_values(l);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << what << " " << i;
}

TEST_F(NuxPtFace, CrossingListsOfLinesThroughLoops)
{
    struct Case {
        const char *what;
        const std::vector<double> *hole;
        int dir; // 0: u = c, 1: v = c
        double c;
        std::vector<double> cross, touch;
    } cases[] = {
        {"through the hole", &kPtfaceSquareHole, 0, 2.0, {0, 1, 3, 4}, {}},
        {"beside the hole", &kPtfaceSquareHole, 0, 0.5, {0, 4}, {}},
        {"along a hole side", &kPtfaceSquareHole, 0, 1.0, {0, 1, 3, 4}, {1, 3}},
        {"v line along a side", &kPtfaceSquareHole, 1, 3.0, {0, 1, 3, 4}, {1, 3}},
        {"crossing vertices", &kPtfaceDiamondHole, 0, 2.0, {0, 1, 3, 4}, {}},
        {"turning vertex", &kPtfaceDiamondHole, 0, 3.0, {0, 2, 2, 4}, {}},
        {"v line through vertices", &kPtfaceDiamondHole, 1, 2.0, {0, 1, 3, 4}, {}},
    };
    for (const Case &c : cases) {
        HeldFace f(ptface_with_hole(*c.hole));
        NUX_CP_LIST *x = nullptr, *t = nullptr;
        int err = 0;
        const int r = c.dir == 0 ? nux_x_bnd_rayu(c.c, f->ob, &x, &t, &err) : nux_x_bnd_rayv(c.c, f->ob, &x, &t, &err);
        EXPECT_EQ(r, 0) << c.what;
        EXPECT_EQ(err, 0) << c.what;
        ptface_expect_list(x, c.cross, c.what);
        ptface_expect_list(t, c.touch, c.what);
        EXPECT_EQ(ptface_values(x).size() % 2, 0u) << c.what;
        nux_db_cpl(&x);
        nux_db_cpl(&t);
    }
}

TEST_F(NuxPtFace, CurvedAndRationalPedgesAreCrossedOnTheCurve)
{
    // A hole bounded by a circle of radius 1 about (2, 2) in four rational
    // quarter arcs, in the stored weighted form.
    std::vector<void *> arcs;
    const double c[2] = {2, 2};
    for (int q = 0; q < 4; ++q) {
        const double a0 = -q * M_PI / 2, a1 = a0 - M_PI / 2, am = 0.5 * (a0 + a1);
        const double P0[2] = {c[0] + std::cos(a0), c[1] + std::sin(a0)};
        const double P1[2] = {c[0] + std::cos(am), c[1] + std::sin(am)};
        const double P2[2] = {c[0] + std::cos(a1), c[1] + std::sin(a1)};
        int err = 0;
        NUX_SPLINE *s = nux_bs_carc_3pt(P0, P1, P2, 2, &err);
        ASSERT_NE(s, nullptr);
        arcs.push_back(s);
    }
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                                 {nuxfacetest::loop(arcs, 1)}));
    for (double u : {1.3, 1.75, 2.0, 2.6}) {
        NUX_CP_LIST *x = nullptr;
        int err = 0;
        nux_x_bnd_rayu(u, f->ob, &x, nullptr, &err);
        const double h = std::sqrt(1.0 - (u - 2) * (u - 2));
        ptface_expect_list(x, {0, 2 - h, 2 + h, 4}, "circle");
        nux_db_cpl(&x);
    }
    nuxtest::Rng r(7);
    for (int k = 0; k < 300; ++k) {
        const double u = r.uniform(0.01, 3.99), v = r.uniform(0.01, 3.99);
        const double d = std::hypot(u - 2, v - 2);
        if (std::fabs(d - 1) < 1e-6)
            continue;
        int doubt = 0;
        EXPECT_EQ(nux_q_f_uv_act(f.f, u, v, &doubt), d > 1 ? 1 : 0) << u << " " << v;
        EXPECT_EQ(doubt, 0);
    }
}

TEST_F(NuxPtFace, UpwardRayCountsPerEdge)
{
    HeldFace f(ptface_with_hole(kPtfaceDiamondHole));
    NUX_TEDGE *te0 = f->ob->next->te0; // (2,1) -> (1,2) -> (2,3) -> (3,2)
    auto sum = [&](double u, double v) {
        int s = 0, err = 0;
        NUX_TEDGE *te = te0;
        do {
            const int n = nux_x_bnd_ray(u, v, te, &err);
            if (n < 0)
                return n;
            s += n;
            te = te->next;
        } while (te != te0);
        return s;
    };
    EXPECT_EQ(sum(1.5, 1.5), -1);  // on an edge
    EXPECT_EQ(sum(2.0, 3.0), -1);  // on a vertex
    EXPECT_EQ(sum(2.0, 0.5), 2);   // through two crossing vertices
    EXPECT_EQ(sum(3.0, 0.5), 0);   // through a turning vertex
    EXPECT_EQ(sum(2.0, 2.0), 1);   // inside
    EXPECT_EQ(sum(1.25, 0.5), 2);  // through two sides
    // The vertex where the boundary crosses counts once, at the edge
    // that ends there.
    int err = 0;
    EXPECT_EQ(nux_x_bnd_ray(2.0, 0.5, te0, &err), 0);
    EXPECT_EQ(nux_x_bnd_ray(2.0, 0.5, te0->prev, &err), 1);
}

TEST_F(NuxPtFace, ActivityInFacesWithHoles)
{
    HeldFace f(ptface_with_hole(kPtfaceSquareHole));
    struct Case {
        double u, v;
        int want; // -1: any negative
    } cases[] = {
        {0.5, 0.5, 1}, {2, 0.5, 1}, {3.5, 3.5, 1},  // active
        {2, 2, 0}, {1.5, 2.5, 0},                   // in the hole
        {5, 5, 0}, {-1, 2, 0}, {2, 4.5, 0},         // outside the outer box
        {1, 2, -1}, {2, 3, -1}, {2, 0, -1}, {4, 1, -1}, // on loops
    };
    for (const Case &c : cases) {
        int doubt = 0;
        const int r = nux_q_f_uv_act(f.f, c.u, c.v, &doubt);
        if (c.want < 0)
            EXPECT_LT(r, 0) << c.u << " " << c.v;
        else
            EXPECT_EQ(r, c.want) << c.u << " " << c.v;
    }
    int doubt = 0;
    EXPECT_EQ(nux_bnd_active(1, 1, nullptr, &doubt), 1);
    EXPECT_EQ(nux_q_f_uv_act(nullptr, 1, 1, &doubt), 0);
    // Outside the hole's box: active without a ray test on it.
    EXPECT_EQ(nux_q_uv_bnd(0.5, 0.5, f->ob->next->te0, 0, &doubt), 1);
    EXPECT_EQ(nux_q_uv_bnd(5, 5, f->ob->te0, 1, &doubt), 0);
}

// A round hole whose loop is one circle pedge split into monotone pieces:
// the ray from a point inside meets the circle once, above the centre at
// the joint of two pieces, so the centre is as much in the hole as any
// other point of the disc. Both turns of the hole loop classify alike.
TEST_F(NuxPtFace, RoundHolesOfMonotonePieces)
{
    for (bool ccw : {false, true}) {
        void *pe = nuxtsstest::uv_circle_pedge(2, 2, 1, ccw);
        ASSERT_NE(pe, nullptr);
        // Every piece runs one way in u and in v.
        NUX_CURVE *crv = static_cast<NUX_CURVE *>(pe);
        EXPECT_EQ(crv->nbs, 4);
        NUX_SPLINE *s = crv->bs0;
        for (int i = 0; i < crv->nbs; ++i, s = s->next) {
            double d[2];
            int st = 0;
            ASSERT_EQ(nux_domain(s, d), 0);
            EXPECT_NEAR(nux_bs_mono_end(s, &st), d[1], 1e-12) << i;
        }
        HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                     nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                                     {nuxfacetest::loop({pe}, 1)}));
        struct Case {
            double u, v;
            int want;
        } cases[] = {
            {2, 2, 0},     {2, 1.5, 0},  {2.5, 2, 0}, {1.5, 2.5, 0}, {2.6, 2.6, 0}, // in the hole
            {2, 0.5, 1},   {2, 3.5, 1},  {0.5, 2, 1}, {3.2, 3.2, 1},                // around it
            {2, 3, -1},    {3, 2, -1},   {1, 2, -1},                               // on the circle
        };
        for (const Case &c : cases) {
            int doubt = 0;
            const int r = nux_q_f_uv_act(f.f, c.u, c.v, &doubt);
            if (c.want < 0)
                EXPECT_LT(r, 0) << ccw << " " << c.u << ", " << c.v;
            else
                EXPECT_EQ(r, c.want) << ccw << " " << c.u << ", " << c.v;
            EXPECT_EQ(doubt, 0);
        }
    }
}

TEST_F(NuxPtFace, PointWellInsideAFace)
{
    HeldFace f(ptface_with_hole(kPtfaceSquareHole));
    double u = -1, v = -1;
    int doubt = 0;
    ASSERT_EQ(nux_uv_f_act(f.f, &u, &v, 0.01, &doubt), 1);
    // Line u = 1.96: stretches [0, 1] and [3, 4]; the first at 52 %.
    EXPECT_DOUBLE_EQ(u, 1.96);
    EXPECT_DOUBLE_EQ(v, 0.52);
    EXPECT_EQ(nux_q_f_uv_act(f.f, u, v, &doubt), 1);
    // A thin face: no line of constant u is long enough, a v line is.
    HeldFace thin(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 0.1),
                                    nuxfacetest::polygon({0, 0, 4, 0, 4, 0.1, 0, 0.1}, 0), {}));
    u = v = -1;
    ASSERT_EQ(nux_uv_f_act(thin.f, &u, &v, 0.5, &doubt), 1);
    EXPECT_DOUBLE_EQ(v, 0.05);
    EXPECT_NEAR(u, 2.08, 1e-12);
    // Nothing long enough: 0, (u, v) unchanged.
    u = v = -7;
    EXPECT_EQ(nux_uv_f_act(thin.f, &u, &v, 100.0, &doubt), 0);
    EXPECT_EQ(u, -7);
}

TEST_F(NuxPtFace, LowestCrossingPrefersKnotsAndEnds)
{
    HeldFace f(ptface_with_hole(kPtfaceDiamondHole));
    NUX_BOUNDARY *hole = f->ob->next;
    double best = 1e10, t = -1;
    int flag = -1, err = 0;
    NUX_TEDGE *te = nullptr;
    // u = 1.5 meets the diamond at v = 1.5 and 2.5: the lower one.
    ASSERT_EQ(nux_x_bnd_rayu_vmin(1.5, hole, 0, &best, &te, &t, &flag, &err), 1);
    EXPECT_NEAR(best, 1.5, 1e-12);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(te, hole->te0);
    // Through the bottom vertex: flagged.
    best = 1e10;
    ASSERT_EQ(nux_x_bnd_rayu_vmin(2.0, hole, 0, &best, &te, &t, &flag, &err), 1);
    EXPECT_NEAR(best, 1.0, 1e-12);
    EXPECT_GT(flag, 0);
    // Nothing below the initial best.
    best = 0.5;
    EXPECT_EQ(nux_x_bnd_rayu_vmin(1.5, hole, 0, &best, &te, &t, &flag, &err), -1);
    // v lines: the leftmost.
    best = 1e10;
    ASSERT_EQ(nux_x_bnd_rayv_umin(2.5, hole, 0, &best, &te, &t, &flag, &err), 1);
    EXPECT_NEAR(best, 1.5, 1e-12);
}

TEST_F(NuxPtFace, SplineSolverEndsAndDegenerateSegments)
{
    // Degree 1 through control points: the point's v and its knot.
    nuxtest::Spline s(nuxtest::make_spline(1, {0, 1, 2}, {0, 0, 1, 5, 2, 1}, 2, false));
    double v = 0, t = 0;
    int st = -1;
    ASSERT_EQ(nux_x_bs_rayu_v(1.0, s.get(), &v, &t, &st), 1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 5.0);
    EXPECT_EQ(t, 1.0);
    ASSERT_EQ(nux_x_bs_rayu_v(0.5, s.get(), &v, &t, &st), 1);
    EXPECT_NEAR(v, 2.5, 1e-15);
    EXPECT_NEAR(t, 0.5, 1e-15);
    EXPECT_EQ(nux_x_bs_rayu_v(3.0, s.get(), &v, &t, &st), 0);
    // A first segment shorter than the tolerance in u: status 2.
    nuxtest::Spline d(nuxtest::make_spline(1, {0, 1, 2}, {0, 0, 1e-20, 1, 1, 2}, 2, false));
    nux_error_fn old = nux_error;
    nux_error_init_func([](int, int, int, int, int *) {});
    EXPECT_EQ(nux_x_bs_rayu_v(-1e-3, d.get(), &v, &t, &st), 0);
    EXPECT_EQ(st, 2);
    nuxtest::Spline dm(nuxtest::make_spline(1, {0, 1, 2}, {0, 0, 1, 1e-20, 2, 1}, 2, false));
    EXPECT_EQ(nux_x_bs_rayv_u(-1e-3, dm.get(), &v, &t, &st), 0);
    EXPECT_EQ(st, 2);
    nux_error_init_func(old);
    // A cubic monotone spline: the crossing lies on the curve.
    nuxtest::Spline c(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0.5, 1, 1, 1.2, 1.5, 3, 2, 3.1}, 2, false));
    for (double u : {0.1, 0.7, 1.0, 1.9}) {
        ASSERT_EQ(nux_x_bs_rayu_v(u, c.get(), &v, &t, &st), 1);
        double P[2];
        nux_eval1_0(t, c.get(), P);
        EXPECT_NEAR(P[0], u, 1e-13);
        EXPECT_NEAR(P[1], v, 1e-13);
    }
}

// A monotone rational quadratic of many spans, in real and homogeneous
// form, rising and falling in u: every line across meets it where the solver says,
// also at the points over its knots, though the spans before the crossing
// are passed by on their control points.
TEST_F(NuxPtFace, SplineSolverOnManySpans)
{
    nuxtest::Rng r(7);
    const int m = 2, n = 12;
    const std::vector<double> knots = nuxtest::random_knots(r, m, n, true);
    std::vector<double> pts;
    double x = 0.0;
    for (int i = 0; i < n + m; ++i) {
        x += r.uniform(0.1, 1.0);
        pts.push_back(x);
        pts.push_back(r.uniform(-1, 1));
        pts.push_back(r.uniform(0.5, 2.0));
    }
    for (int form = 0; form < 4; ++form) {
        std::vector<double> q = pts;
        if (form & 2)
            for (size_t i = 0; i < q.size(); i += 3)
                q[i] = -q[i];
        nuxtest::Spline s(nuxtest::make_spline(m, knots, q, 2, true));
        ASSERT_TRUE(s);
        if (form & 1)
            nux_bs_to_hom(s.get());
        double lo[2], hi[2];
        nux_eval1_0(*s->node0->t, s.get(), lo);
        nux_eval1_0(*s->noden->t, s.get(), hi);
        std::vector<double> lines;
        for (int i = 1; i < 40; ++i)
            lines.push_back(std::fmin(lo[0], hi[0]) + std::fabs(hi[0] - lo[0]) * i / 40);
        for (NUX_CNODE *p = s->node0; p; p = p->next) {
            double K[2];
            nux_eval1_0(*p->t, s.get(), K);
            lines.push_back(K[0]);
        }
        for (double u : lines) {
            double v = 0, t = 0;
            int st = -1;
            ASSERT_EQ(nux_x_bs_rayu_v(u, s.get(), &v, &t, &st), 1) << form << " " << u;
            EXPECT_EQ(st, 0);
            double P[2];
            nux_eval1_0(t, s.get(), P);
            EXPECT_NEAR(P[0], u, 1e-12) << form << " " << u;
            EXPECT_NEAR(P[1], v, 1e-12) << form << " " << u;
        }
        double v = 0, t = 0;
        int st = -1;
        EXPECT_EQ(nux_x_bs_rayu_v(std::fmax(lo[0], hi[0]) + 1.0, s.get(), &v, &t, &st), 0) << form;
        EXPECT_EQ(nux_x_bs_rayu_v(std::fmin(lo[0], hi[0]) - 1.0, s.get(), &v, &t, &st), 0) << form;
    }
}

NUX_SPLINE *ptface_line3(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return nuxtest::make_spline(1, {0, 1}, {x0, y0, z0, x1, y1, z1}, 3, false);
}

// The square-hole face with 3D edges on every loop (z = h).
NUX_FACE *ptface_with_edges(double h)
{
    NUX_FACE *f = ptface_with_hole(kPtfaceSquareHole);
    for (NUX_BOUNDARY *b = f->ob;;) {
        for (NUX_TEDGE *te = b->te0;;) {
            double a[2], c[2];
            nux_eval1_0(0.0, te->pedge, a);
            nux_eval1_0(1.0, te->pedge, c);
            te->edge = ptface_line3(a[0], a[1], h, c[0], c[1], h);
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == f->ob)
            break;
    }
    if (h != 0.0) {
        // Lift the plane with its edges.
        NUX_SURFACE *s = static_cast<NUX_SURFACE *>(f->srf);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                nuxtest::snode_at(s, i, j)->Pw[2] = h;
        nux_boxdel(s);
        nux_boxdel(f);
    }
    return f;
}

TEST_F(NuxPtFace, NearestPointsOfFacesAndShells)
{
    HeldFace f(ptface_with_edges(0.0));
    double uv[2];
    const double above[3] = {0.5, 3.5, 2.0};
    ASSERT_EQ(nux_cls_pt_face(f.f, above, uv), 1);
    EXPECT_NEAR(uv[0], 0.5, 1e-9);
    EXPECT_NEAR(uv[1], 3.5, 1e-9);
    // Over the hole: the nearest point of the hole's edges.
    const double over_hole[3] = {1.4, 2.0, 1.0};
    ASSERT_EQ(nux_cls_pt_face(f.f, over_hole, uv), 1);
    EXPECT_NEAR(uv[0], 1.0, 1e-9);
    EXPECT_NEAR(uv[1], 2.0, 1e-9);
    // Without 3D edges nothing can be placed there.
    HeldFace bare(ptface_with_hole(kPtfaceSquareHole));
    EXPECT_EQ(nux_cls_pt_face(bare.f, over_hole, uv), 0);

    // A shell of two parallel faces: the upper one is nearer.
    NUX_FACE *lo = ptface_with_edges(0.0), *hi = ptface_with_edges(5.0);
    lo->next = lo->prev = hi;
    hi->next = hi->prev = lo;
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, lo);
    const double P[3] = {0.5, 0.5, 4.0};
    NUX_FACE *got = nullptr;
    double Q[3], d = 0;
    ASSERT_EQ(nux_cls_pt_sh(sh, P, &got, uv, Q, &d), 1);
    EXPECT_EQ(got, hi);
    EXPECT_NEAR(d, 1.0, 1e-9);
    EXPECT_NEAR(Q[2], 5.0, 1e-12);
    // A guess on the far face still finds the near one.
    got = lo;
    ASSERT_EQ(nux_cls_pt_sh(sh, P, &got, uv, Q, &d), 1);
    EXPECT_EQ(got, hi);
    EXPECT_EQ(nux_cls_pt_sh(nullptr, P, &got, uv, Q, &d), 0);
    EXPECT_EQ(d, -1.0);
    void *p = sh;
    nux_delete(&p);
}

TEST_F(NuxPtFace, SideOfTheNearestEdge)
{
    // The square [0, 4]^2 trimmed from a larger plane, exact 3D edges.
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(-1, 5, -1, 5), nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), {}));
    for (NUX_TEDGE *te = f->ob->te0;;) {
        double a[2], c[2];
        nux_eval1_0(0.0, te->pedge, a);
        nux_eval1_0(1.0, te->pedge, c);
        te->edge = ptface_line3(a[0], a[1], 0, c[0], c[1], 0);
        te = te->next;
        if (te == f->ob->te0)
            break;
    }
    // Edges within tol of their 3D curves: the search reaches 2 tol.
    const double tol = 1e-3;
    for (NUX_TEDGE *te = f->ob->te0;;) {
        te->e_tol = tol;
        te = te->next;
        if (te == f->ob->te0)
            break;
    }
    struct Case {
        double v;
        int code;
        double side;
        bool edge;
    } cases[] = {{0.5e-3, 1, 0.5e-3, true},
                 {-2e-3, -2, -1.0, true},
                 {-0.5e-3, -1, -0.5e-3, true},
                 {0.01, 3, 1.0, false}}; // beyond the search: the loops decide
    for (const Case &c : cases) {
        const double uv[2] = {2.0, c.v};
        int code = 0, flag = -1;
        double Q[3], e_t = -1, pe_t = -1, side = 0;
        NUX_TEDGE *te = nullptr;
        nux_act_pt_face(f.f, uv, tol, &code, Q, &te, &e_t, &pe_t, &side, &flag);
        EXPECT_EQ(code, c.code) << c.v;
        EXPECT_NEAR(side, c.side, 1e-12) << c.v;
        EXPECT_EQ(flag, 0);
        if (!c.edge)
            continue;
        EXPECT_EQ(te, f->ob->te0) << c.v;
        EXPECT_NEAR(Q[0], 2.0, 1e-9);
        EXPECT_NEAR(Q[1], 0.0, 1e-9);
        EXPECT_NEAR(e_t, 0.5, 1e-9);
        EXPECT_NEAR(pe_t, 0.5, 1e-9);
    }
    // Far from every edge: the loops decide.
    int code = 0, flag = 0;
    double side = 0;
    const double mid[2] = {2, 2}, out[2] = {4.5, 2};
    nux_act_pt_face(f.f, mid, tol, &code, nullptr, nullptr, nullptr, nullptr, &side, &flag);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(side, 1.0);
    nux_act_pt_face(f.f, out, tol, &code, nullptr, nullptr, nullptr, nullptr, &side, &flag);
    EXPECT_EQ(code, -3);
    nux_act_pt_face(nullptr, out, tol, &code, nullptr, nullptr, nullptr, nullptr, &side, &flag);
    EXPECT_EQ(code, -4);
}

TEST_F(NuxPtFace, DomainClampVisitsEveryValue)
{
    HeldFace f(ptface_with_hole(kPtfaceSquareHole));
    NUX_CP_LIST *l = nullptr;
    for (double x : {-1.0, 0.0, 2.0, 5.0, 7.0})
        nux_cpl_bld_ins(x, &l);
    EXPECT_EQ(nux_cpl_clip_dom(f->ob, 1, l), 3);
    ptface_expect_list(l, {0, 0, 2, 4, 4}, "clamped");
    nux_db_cpl(&l);
}

} // namespace
