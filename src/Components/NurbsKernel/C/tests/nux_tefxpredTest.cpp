// Defining geometry of trimming edges and the tangency of faces.
#include <gtest/gtest.h>

#include "NurbsKernel/C/topology/nux_tefxpred.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

struct NuxTefxPred : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTefxPred, DefiningGeometryOfEdges)
{
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    HeldFace g(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    NUX_TEDGE *te = f->ob->te0, *tw = g->ob->te0;
    te->edge = nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false);
    struct Case {
        double e_tol, pe_tol, tw_pe_tol;
        bool twin;
        int gcon;
        int want;
    } cases[] = {
        {0.0, 1e-3, 1e-3, true, 0, 1},     // exact 3D curve
        {1e-3, 0.0, 1e-3, true, 0, 2},     // exact own pedge
        {1e-3, 1e-3, 1e-3, false, 0, 4},   // no twin: projection onto the own face
        {1e-3, 1e-3, 0.0, true, 0, 3},     // exact twin pedge
        {1e-3, 1e-3, 1e-3, true, 1, 4},    // smooth join: projection
        {1e-3, 1e-3, 1e-3, true, 0, 6},    // a crease: the surfaces' intersection
    };
    for (const Case &c : cases) {
        te->e_tol = c.e_tol;
        te->pe_tol = c.pe_tol;
        tw->pe_tol = c.tw_pe_tol;
        te->twin = c.twin ? tw : nullptr;
        tw->twin = c.twin ? te : nullptr;
        te->gcon = tw->gcon = c.gcon;
        EXPECT_EQ(nux_def_tedge(te), c.want) << c.e_tol << " " << c.pe_tol << " " << c.tw_pe_tol;
    }
    // The twin's boundary without a face; then the edge's own.
    te->pe_tol = tw->pe_tol = 1e-3;
    te->twin = tw, tw->twin = te;
    NUX_FACE *gf = g->ob->owner;
    g->ob->owner = nullptr;
    EXPECT_EQ(nux_def_tedge(te), 4);
    g->ob->owner = gf;
    NUX_FACE *ff = f->ob->owner;
    f->ob->owner = nullptr;
    EXPECT_EQ(nux_def_tedge(te), 5);
    f->ob->owner = ff;
    te->twin = tw->twin = nullptr;
}

TEST_F(NuxTefxPred, FaceTangency)
{
    HeldFace a(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    HeldFace b(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    const double uv[2] = {0.5, 0.2}, up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, side[3] = {1, 0, 0};
    // Plain surfaces (not typed as planes) lying on one plane overlap, by
    // orientation.
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, b.f, uv, up), 2);
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, b.f, uv, down), -2);
    // One lifted off that plane only touches.
    HeldFace lifted(nuxfacetest::face(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0,
                                                            [](int i, int j, double *P) {
                                                                P[0] = i;
                                                                P[1] = j;
                                                                P[2] = 0.5;
                                                            }),
                                      nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, lifted.f, uv, up), 1);
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, lifted.f, uv, down), -1);
    lifted->flipnorm = 1;
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, lifted.f, uv, down), 1);
    lifted->flipnorm = 0;
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, b.f, uv, side), 0);
    // Typed planes are coincident or not tangent.
    static_cast<NUX_SURFACE *>(a->srf)->stype = 1;
    static_cast<NUX_SURFACE *>(b->srf)->stype = 21;
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, b.f, uv, up), 2);
    EXPECT_EQ(nux_ff_tan(a.f, uv, up, b.f, uv, down), -2);
    // A face without extent scales nothing: perpendicular normals stay
    // apart instead of passing as tangent.
    HeldFace dot(nuxfacetest::face(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int, int, double *P) {
                                       P[0] = P[1] = P[2] = 0.5;
                                   }),
                                   nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    EXPECT_EQ(nux_ff_tan(dot.f, uv, up, b.f, uv, side), 0);
    EXPECT_EQ(nux_ff_tan(nullptr, uv, up, b.f, uv, up), 0);
}

} // namespace
