// Face-face intersection at special points: a plane face touching a
// cylinder face along a ruling that lies at a knot line, at the seam or
// inside a span (one contact direction), a plane face through a cone's
// apex, whose datum there sends the pair to the general road, and planes
// along a cone's axis, whose hyperbola takes the closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_xffdrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

namespace {

struct FfxtanRun {
    NUX_XFF_HEADER h{};
    int status = -1;
    FfxtanRun(NUX_FACE* a, NUX_FACE* b, double ftol = 1e-6)
    {
        h.fA = a, h.fB = b, h.ftol = ftol;
        nux_x_fac_fac_eps(&h, &status);
    }
    ~FfxtanRun()
    {
        nux_db_tedl(&h.nteAdp);
        nux_db_tedl(&h.nteBdp);
    }
    std::vector<NUX_TEDL*> A() const
    {
        std::vector<NUX_TEDL*> v;
        for (NUX_TEDL* r = h.nteAdp; r;) {
            v.push_back(r);
            r = r->next == h.nteAdp ? nullptr : r->next;
        }
        return v;
    }
};

struct NuxFfxtan : ::testing::Test {
    std::vector<NUX_FACE*> faces;
    void SetUp() override { nux_init(); }
    void TearDown() override
    {
        for (NUX_FACE*& f : faces)
            nux_delete(&f);
    }
    NUX_FACE* keep(NUX_FACE* f)
    {
        faces.push_back(f);
        return f;
    }
};

// The ends of a record's piece on its own 3D curve or its twin's.
void ffxtan_ends(NUX_TEDL* r, double* S, double* E)
{
    void* c = r->te->edge ? r->te->edge : r->te->twin->edge;
    double dom[2];
    ASSERT_EQ(nux_domain(c, dom), 0);
    ASSERT_GE(nux_eval1_0(dom[0], c, S), 0);
    ASSERT_GE(nux_evalb1_0(dom[1], c, E), 0);
}

double ffxtan_dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The cylinder about (0, y, 0), radius 1, y in [0, 2], touched along its
// ruling at u by the plane square of side 1.2 tangent to it there, the
// square reaching from y = -0.5 to 1: its edges cross the contact line,
// and so does the cylinder's end circle at y = 0 (the tangent routine's
// one contact direction). Both faces stay on one side of each other, so
// no curve starts or ends: no piece, whether the ruling lies inside a
// span or on a knot line, where the second derivatives are one-sided. On
// the seam the cylinder's own edge lies in the square: that stretch,
// y from 0 to 1, is the one piece, in either order.
TEST_F(NuxFfxtan, APlaneTouchingACylinderAlongAKnotLine)
{
    const double A0[3] = {0, 0, 0}, A1[3] = {0, 2, 0};
    int st = 0;
    NUX_SURFACE* srf = nux_srf_cyl(A0, A1, 1.0, &st);
    ASSERT_NE(srf, nullptr);
    NUX_FACE* cyl = keep(nux_face_srf(srf));
    int nu = 0, nv = 0;
    ASSERT_EQ(nux_span2_count(cyl->srf, &nu, &nv), 0);
    std::vector<double> uk(static_cast<size_t>(nu + 1)), vk(static_cast<size_t>(nv + 1));
    ASSERT_EQ(nux_span2_vector(cyl->srf, uk.data(), vk.data()), 0);
    // the direction round the circle is the one with several spans
    const bool u_turns = nu >= nv;
    const std::vector<double>& kn = u_turns ? uk : vk;
    ASSERT_GE(kn.size(), 3u);
    double d[4];
    ASSERT_EQ(nux_domain(cyl->srf, d), 0);
    const double along = u_turns ? 0.5 * (d[1] + d[3]) : 0.5 * (d[0] + d[2]);
    struct Row {
        const char* name;
        double at;
        bool seam;
    } rows[] = {{"inside a span", 0.5 * (kn[0] + kn[1]), false},
                {"on a knot line", kn[1], false},
                {"on the seam", kn[0], true}};
    for (const Row& row : rows) {
        const double u = u_turns ? row.at : along, v = u_turns ? along : row.at;
        double P[4], N[3];
        ASSERT_GE(nux_eval2_0normal(u, v, cyl->srf, 1, P, N), 0);
        // corner and sides: across the axis in the tangent plane, and along it
        const double Y[3] = {0, 1, 0};
        const double X[3] = {N[1] * Y[2] - N[2] * Y[1], N[2] * Y[0] - N[0] * Y[2], N[0] * Y[1] - N[1] * Y[0]};
        const double O[3] = {P[0] - 0.6 * X[0], -0.5, P[2] - 0.6 * X[2]};
        const double U[3] = {O[0] + 1.2 * X[0], O[1] + 1.2 * X[1], O[2] + 1.2 * X[2]};
        const double V[3] = {O[0] + 1.5 * Y[0], O[1] + 1.5 * Y[1], O[2] + 1.5 * Y[2]};
        NUX_FACE* sq = keep(nux_face_srf(nux_srf_pln(O, U, V)));
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::string(row.name) + (k ? ", plane first" : ", cylinder first"));
            FfxtanRun r(k ? sq : cyl, k ? cyl : sq);
            EXPECT_EQ(r.status, 0);
            const std::vector<NUX_TEDL*> A = r.A();
            if (!row.seam) {
                EXPECT_TRUE(A.empty());
                EXPECT_EQ(r.h.nteBdp, nullptr);
                continue;
            }
            ASSERT_EQ(A.size(), 1u);
            double S[3], E[3];
            ffxtan_ends(A[0], S, E);
            const double lo[3] = {P[0], 0.0, P[2]}, hi[3] = {P[0], 1.0, P[2]};
            EXPECT_LT(std::fmin(ffxtan_dist(S, lo) + ffxtan_dist(E, hi), ffxtan_dist(S, hi) + ffxtan_dist(E, lo)),
                      1e-9);
        }
    }
}

// A plane through a cone's apex and axis cuts it in two rulings. The
// datum at the apex (its collapsed edge) sends the pair to the general
// road, whose fitted pieces lie on both surfaces and end exactly at the
// apex and at the rim, on either order of the faces. Each branch through
// the apex keeps a vertex id of its own there, as at a sphere's poles:
// on the cone they are two points of the collapsed edge.
TEST_F(NuxFfxtan, APlaneThroughAConesApexCutsTwoRulings)
{
    const double C[3] = {0, 0, 0}, Z1[3] = {0, 0, 1};
    int st = 0;
    NUX_FACE* cone = keep(nux_face_srf(nux_srf_cne(C, Z1, 0.0, 1.0, &st)));
    const double a = 0.5;
    const double O[3] = {-2 * std::cos(a), -2 * std::sin(a), -0.5};
    const double U[3] = {2 * std::cos(a), 2 * std::sin(a), -0.5}, V[3] = {O[0], O[1], 1.5};
    NUX_FACE* pl = keep(nux_face_srf(nux_srf_pln(O, U, V)));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k ? "plane first" : "cone first");
        FfxtanRun r(k ? pl : cone, k ? cone : pl, 1e-6);
        EXPECT_EQ(r.status, 0);
        const std::vector<NUX_TEDL*> A = r.A();
        ASSERT_EQ(A.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            double S[3], E[3];
            ffxtan_ends(A[i], S, E);
            const bool from = ffxtan_dist(S, C) < ffxtan_dist(E, C);
            const double *apex = from ? S : E, *rim = from ? E : S;
            EXPECT_LT(ffxtan_dist(apex, C), 1e-9);
            EXPECT_NEAR(rim[2], 1.0, 1e-9);
            EXPECT_NEAR(std::hypot(rim[0], rim[1]), 1.0, 1e-9);
            // the rulings run in the plane, through the axis
            EXPECT_NEAR(rim[0] * std::sin(a) - rim[1] * std::cos(a), 0.0, 1e-9);
            EXPECT_NE(A[i]->V_id0, 0);
            EXPECT_NE(A[i]->V_id1, 0);
            void* c = A[i]->te->edge ? A[i]->te->edge : A[i]->te->twin->edge;
            double dom[2];
            ASSERT_EQ(nux_domain(c, dom), 0);
            for (int j = 0; j <= 16; ++j) {
                double Q[4];
                ASSERT_GE(nux_eval1_0(dom[0] + (dom[1] - dom[0]) * j / 16.0, c, Q), 0);
                EXPECT_NEAR(std::hypot(Q[0], Q[1]), Q[2], 2e-6);
                EXPECT_NEAR(Q[0] * std::sin(a) - Q[1] * std::cos(a), 0.0, 1e-6);
            }
        }
    }
}

// A plane along a cone's axis, off the apex, cuts a hyperbola: the closed
// form walks it about its centre (the apex's foot on the plane), so the
// pieces are exact, cut only at the cone's seam, and reach the rim at the
// hyperbola's two points there, on either order of the faces.
TEST_F(NuxFfxtan, APlaneAlongAConesAxisCutsAHyperbola)
{
    const double C[3] = {0, 0, 0}, Z1[3] = {0, 0, 1};
    int st = 0;
    NUX_FACE* cone = keep(nux_face_srf(nux_srf_cne(C, Z1, 0.0, 1.0, &st)));
    // the plane's normal (cos b, sin b, 0) and its distance from the axis
    const struct {
        double b, x0;
    } planes[] = {{0.0, 0.3}, {0.0, -0.3}, {0.5 * M_PI, 0.45}, {0.7, 0.5}};
    for (const auto& row : planes) {
        const double N[3] = {std::cos(row.b), std::sin(row.b), 0}, T[3] = {-std::sin(row.b), std::cos(row.b), 0};
        double O[3], U[3], V[3];
        for (int k = 0; k < 3; ++k) {
            O[k] = row.x0 * N[k] - 2 * T[k] - (k == 2 ? 0.5 : 0.0);
            U[k] = O[k] + 4 * T[k];
            V[k] = O[k] + (k == 2 ? 2.0 : 0.0);
        }
        NUX_FACE* pl = keep(nux_face_srf(nux_srf_pln(O, U, V)));
        const double y = std::sqrt(1.0 - row.x0 * row.x0);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << "b " << row.b << " x0 " << row.x0 << (k ? " plane first" : " cone first"));
            FfxtanRun r(k ? pl : cone, k ? cone : pl, 1e-6);
            EXPECT_EQ(r.status, 0);
            const std::vector<NUX_TEDL*> A = r.A();
            ASSERT_GE(A.size(), 1u);
            ASSERT_LE(A.size(), 2u);
            int rim = 0;
            NUX_TEDL* b = r.h.nteBdp;
            for (NUX_TEDL* a : A) {
                ASSERT_NE(b, nullptr);
                NUX_TEDGE* holder = a->te->edge ? a->te : a->te->twin;
                void* c = holder->edge;
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(holder->e_tol, 0.0);
                EXPECT_NE(a->V_id0, 0);
                EXPECT_NE(a->V_id1, 0);
                double dom[2];
                ASSERT_EQ(nux_domain(c, dom), 0);
                for (int j = 0; j <= 16; ++j) {
                    const double t = dom[0] + (dom[1] - dom[0]) * j / 16.0;
                    double Q[4];
                    ASSERT_GE(nux_eval1_0(t, c, Q), 0);
                    EXPECT_NEAR(std::hypot(Q[0], Q[1]), Q[2], 1e-12);
                    EXPECT_NEAR(Q[0] * N[0] + Q[1] * N[1], row.x0, 1e-12);
                    // both pcurves follow the edge at its parameter
                    for (NUX_TEDL* rec : {a, b}) {
                        auto* f = static_cast<NUX_FACE*>(rec == a ? r.h.fA : r.h.fB);
                        double w[3], P[4];
                        ASSERT_GE(nux_eval1_0(rec->te->revedge ? -t : t, rec->te->pedge, w), 0);
                        ASSERT_GE(nux_eval2_0(w[0], w[1], f->srf, P), 0);
                        EXPECT_LE(ffxtan_dist(P, Q), rec->te->pe_tol + 1e-12);
                    }
                }
                double S[3], E[3];
                ffxtan_ends(a, S, E);
                for (const double* X : {S, E}) {
                    double Pp[3], Pm[3];
                    for (int i = 0; i < 3; ++i) {
                        Pp[i] = row.x0 * N[i] + y * T[i] + (i == 2 ? 1.0 : 0.0);
                        Pm[i] = row.x0 * N[i] - y * T[i] + (i == 2 ? 1.0 : 0.0);
                    }
                    rim += ffxtan_dist(X, Pp) < 1e-12 || ffxtan_dist(X, Pm) < 1e-12;
                }
                b = b->next == r.h.nteBdp ? nullptr : b->next;
            }
            EXPECT_EQ(rim, 2);
        }
    }
}

} // namespace
