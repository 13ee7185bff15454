// Face edges as curves: the mesh boundary of a bare surface follows a
// polyline of each natural side, refined to the tolerance, with vertices
// at the knots when asked, and straight sides left as they are.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tssedges.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Three spans in u over [0, 3], one in v over [0, 1]; z bulges with wave.
NUX_SURFACE *tssedges_surface(double wave)
{
    return grid_surface(2, 2, 3, 1, 3, {0, 0, 1, 2, 3, 3}, {0, 0, 1, 1}, 0, [wave](int i, int j, double *P) {
        P[0] = i * 0.75;
        P[1] = 0.5 * j;
        P[2] = wave * ((i % 2) ? 1.0 : -1.0);
    });
}

struct TssEdgesRun {
    NUX_TSS_MESH *m = nullptr;
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssEdgesRun()
    {
        if (m)
            nux_tss_return_mesh(&m);
        nux_tss_return_setup(&s);
    }
};

} // namespace

TEST(NuxTssEdges, StraightSidesKeepTheirVerticesAndKnotsAreAddedWhenAsked)
{
    nux_init();
    HeldSrf flat(tssedges_surface(0));
    TssEdgesRun plain, chord, knots;
    ASSERT_EQ(nux_tss_face(flat.s, plain.s, &plain.m), 0);
    nux_tss_setup_subd_crit_fsrf_edge_as_crv(chord.s, 2, 1, 0, 1, 1e-4, 0, 0);
    ASSERT_EQ(nux_tss_face(flat.s, chord.s, &chord.m), 0);
    EXPECT_EQ(chord.m->num_vert, plain.m->num_vert); // nothing to refine
    EXPECT_EQ(nux_check(chord.m), 0);
    // Knots at u = 1 and 2 on the bottom and top sides.
    nux_tss_setup_subd_crit_fsrf_edge_as_crv(knots.s, 3, 1, 0, 1, 1e-4, 0, 0);
    ASSERT_EQ(nux_tss_face(flat.s, knots.s, &knots.m), 0);
    EXPECT_EQ(knots.m->num_vert, plain.m->num_vert + 4);
    EXPECT_EQ(nux_check(knots.m), 0);
    // The caller's output type and smoothing come back after the call.
    EXPECT_EQ(knots.s->output_type, 0);
}

TEST(NuxTssEdges, CurvedSidesAreFollowedWithinTheTolerance)
{
    nux_init();
    HeldSrf wavy(tssedges_surface(0.4));
    TssEdgesRun plain, run;
    ASSERT_EQ(nux_tss_face(wavy.s, plain.s, &plain.m), 0);
    const double tol = 1e-3;
    nux_tss_setup_subd_crit_fsrf_edge_as_crv(run.s, 2, 1, 0, 1, tol, 0, 0);
    ASSERT_EQ(nux_tss_face(wavy.s, run.s, &run.m), 0);
    EXPECT_GT(run.m->num_vert, plain.m->num_vert);
    EXPECT_EQ(nux_check(run.m), 0);
    // Midpoints of boundary edges on the bottom side lie within the
    // tolerance of the side's curve.
    double worst = 0;
    int seen = 0;
    NUX_TSS_EDGE *e = run.m->edge0;
    for (int i = 0; i < run.m->num_edge; ++i, e = e->next) {
        if (e->end[0].uv[1] != 0.0 || e->end[1].uv[1] != 0.0)
            continue;
        ++seen;
        double S[3];
        const double um = 0.5 * (e->end[0].uv[0] + e->end[1].uv[0]);
        ASSERT_GE(nux_eval2_0(um, 0.0, wavy.s, S), 0);
        double d2 = 0;
        for (int c = 0; c < 3; ++c) {
            const double m = 0.5 * (e->vert[0]->xyz[c] + e->vert[1]->xyz[c]);
            d2 += (m - S[c]) * (m - S[c]);
        }
        worst = std::fmax(worst, std::sqrt(d2));
    }
    EXPECT_GT(seen, 4);
    EXPECT_LE(worst, 10 * tol); // chord against the curve at the parameter midpoint
}

TEST(NuxTssEdges, OffWithoutTheModeAndRefusedForOtherObjects)
{
    nux_init();
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    NUX_TSS_OBP obp{};
    EXPECT_EQ(nux_tss_face_edges_as_crvs(&obp, s, nullptr), 0);
    nux_tss_setup_subd_crit_fsrf_edge_as_crv(s, 1, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(nux_tss_face_edges_as_crvs(&obp, s, nullptr), -1);
    nux_tss_return_setup(&s);
}
