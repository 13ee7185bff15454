// The coarse polygons a face's integrals walk: on trimmed faces with round
// and square holes across, inside and touching the grid's cells, every
// polygon's edge chain closes in the parameter plane, no polygon lies in a
// hole, and the polygons' parameter areas add up to the face's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tssiter.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_tssTestUtil.h"

using namespace nuxtest;

namespace {

// The circle is a single closed edge. The false flag and loop type 1 make it a hole;
// DiscFaceAcrossManyCells passes true and 0 for an outer circle.
NUX_BOUNDARY *tssisomesh_round_hole(double cx, double cy, double r)
{
    return nuxfacetest::loop({nuxtsstest::uv_circle_pedge(cx, cy, r, false)}, 1);
}

// A clockwise square hole of side w at (x, y).
NUX_BOUNDARY *tssisomesh_square_hole(double x, double y, double w)
{
    // The corners go up the left side first, against the sense of the outer loops in these tests.
    // For (1, 1) and w = 1 they are (1, 1), (1, 2), (2, 2), (2, 1).
    return nuxfacetest::polygon({x, y, x, y + w, x + w, y + w, x + w, y}, 1);
}

// Start a and end b of one edge in (u, v), taken from its curve and not from the values stored in
// the mesh edge, so the closing test covers the curves and their parameter ranges.
struct TssIsomeshPiece {
    double a[2], b[2];
};

// Walks every polygon's edges along the curves the integrals use: chains
// must close, every polygon encloses positive area, and a straight edge's
// middle lies in the face. Returns the summed parameter area.
double tssisomesh_walk(NUX_FACE *face, NUX_TSS_MESH *mesh, const std::string &what)
{
    const int steps = 128;
    double total = 0.0;
    NUX_TSS_POLY *p = mesh->poly0;
    // The polygons form a ring, so next does not turn null after the last one; the count ends the
    // walk.
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next) {
        nux_tss_poly_iter it;
        nux_tss_poly_iter_init(&it, p);
        std::vector<TssIsomeshPiece> pieces;
        double area = 0.0;
        while (nux_tss_poly_iter_next_edge(&it)) {
            TssIsomeshPiece piece;
            // Chord sums on two samplings, extrapolated: exact to O(h^4).
            double sum[2] = {0, 0};
            for (int r = 0; r < 2; ++r) {
                // 128 chords on the first pass, 256 on the second.
                const int n = steps << r;
                double prev[2] = {0, 0};
                for (int s = 0; s <= n; ++s) {
                    // Steps from t0 to t1 whichever is larger, so an edge that runs against its
                    // curve is sampled in the polygon's direction.
                    const double t = it.t0 + (it.t1 - it.t0) * s / n;
                    double P[3] = {0, 0, 0};
                    EXPECT_GE(nux_eval1_0(t, it.curve, P), 0) << what;
                    if (s == 0) {
                        piece.a[0] = P[0], piece.a[1] = P[1];
                    } else {
                        // Signed area of the triangle from the origin to this chord. Around a
                        // closed chain the parts outside the polygon cancel, leaving a positive
                        // sum for a counterclockwise one: (0, 0), (1, 0), (1, 1) gives 0.5.
                        sum[r] += 0.5 * (prev[0] * P[1] - P[0] * prev[1]);
                    }
                    prev[0] = P[0], prev[1] = P[1];
                }
                // After the loop prev holds the point at t1, the edge's end.
                piece.b[0] = prev[0], piece.b[1] = prev[1];
            }
            // Halving the step cuts the chord error to about a quarter, so this combination
            // cancels the leading term. If the true value is 1 and the sums are 0.96 and 0.99, it
            // gives (3.96 - 0.96) / 3 = 1.
            area += (4.0 * sum[1] - sum[0]) / 3.0;
            pieces.push_back(piece);
            // The curve equals the iterator's own line only for edges that do not follow a
            // trimming edge. Those are the ones that could cut across a hole, so only their
            // middles are tested against the face.
            if (it.curve == it.line) {
                const double mu = 0.5 * (piece.a[0] + piece.b[0]), mv = 0.5 * (piece.a[1] + piece.b[1]);
                int doubt = 0;
                EXPECT_NE(nux_q_f_uv_act(face, mu, mv, &doubt), 0)
                    << what << ": straight edge through a hole at " << mu << ", " << mv;
            }
        }
        nux_tss_poly_iter_done(&it);
        // Each end meets a distinct start: the chains close.
        std::vector<bool> used(pieces.size(), false);
        // There are as many ends as starts and each start is used once, so if every end finds one
        // the pairing is complete. Edge order does not matter, and the tolerance is 1e-7 in each
        // parameter.
        for (const TssIsomeshPiece &e : pieces) {
            bool met = false;
            for (size_t k = 0; k < pieces.size() && !met; ++k)
                if (!used[k] && std::fabs(pieces[k].a[0] - e.b[0]) < 1e-7 &&
                    std::fabs(pieces[k].a[1] - e.b[1]) < 1e-7)
                    used[k] = met = true;
            EXPECT_TRUE(met) << what << ": polygon " << i << " has an open chain at " << e.b[0] << ", "
                             << e.b[1];
        }
        // Checked per polygon, because a clockwise one could otherwise cancel against an overlap
        // elsewhere and leave the total right.
        EXPECT_GT(area, 0.0) << what << ": polygon " << i;
        total += area;
    }
    return total;
}

} // namespace

class NuxTssIsomesh : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// The expected area is the outer square less the holes. This works because the holes of a case
// neither overlap each other nor leave the square.
TEST_F(NuxTssIsomesh, PolygonsAroundHolesCloseAndCoverTheFace)
{
    const double pi = std::acos(-1.0);
    struct Case {
        const char *what;
        int spans;
        double wave;
        double box;                                  // outer square [0.5, box - 0.5] when > 0, else the domain
        std::vector<std::vector<double>> round;      // cx, cy, r
        std::vector<std::vector<double>> square;     // x, y, w
    };
    const Case cases[] = {
        {"round hole across two cells", 3, 0.0, 0, {{1.5, 1.0, 0.4}}, {}},
        {"round hole across four cells", 3, 0.0, 0, {{1.0, 1.0, 0.4}}, {}},
        {"round hole off the cell corner", 3, 0.0, 0, {{1.1, 0.85, 0.4}}, {}},
        {"round hole inside one cell", 3, 0.0, 0, {{1.5, 1.5, 0.3}}, {}},
        {"round hole touching a knot line", 3, 0.0, 0, {{1.5, 1.4, 0.4}}, {}},
        {"two round holes", 3, 0.2, 0, {{1.0, 1.0, 0.4}, {2.0, 2.1, 0.35}}, {}},
        {"square hole on knot lines", 3, 0.0, 0, {}, {{1.0, 1.0, 1.0}}},
        {"square hole across a corner", 3, 0.0, 0, {}, {{0.7, 1.6, 0.6}}},
        {"wavy face with a large round hole", 8, 0.4, 8, {{4.0, 4.2, 2.0}}, {}},
    };
    for (const Case &c : cases) {
        std::vector<NUX_BOUNDARY *> holes;
        double want = 0;
        if (c.box > 0) {
            // The square from 0.5 to box - 0.5 has side box - 1. For box = 8 that is 49, and the
            // hole of radius 2 leaves 49 - 4 * pi, about 36.43.
            want = (c.box - 1.0) * (c.box - 1.0);
        } else {
            // Without a box the outer loop follows the whole domain, [0, spans] in both
            // directions: 9 for three spans, and 8 once the unit square hole is taken off.
            want = c.spans * c.spans;
        }
        for (const auto &h : c.round) {
            holes.push_back(tssisomesh_round_hole(h[0], h[1], h[2]));
            want -= pi * h[2] * h[2];
        }
        for (const auto &h : c.square) {
            holes.push_back(tssisomesh_square_hole(h[0], h[1], h[2]));
            want -= h[2] * h[2];
        }
        const double lo = c.box > 0 ? 0.5 : 0.0, hi = c.box > 0 ? c.box - 0.5 : c.spans;
        NUX_BOUNDARY *outer = nuxfacetest::polygon({lo, lo, hi, lo, hi, hi, lo, hi}, 0);
        nuxfacetest::HeldFace f(nuxfacetest::face(nuxtsstest::wavy_bicubic(c.spans, c.wave), outer, holes));
        nuxtsstest::HeldMesh out;
        out.m = nux_tss_face_isomesh(f.f);
        // The walk reads the mesh at once, so a null result has to stop the test here.
        ASSERT_NE(out.m, nullptr) << c.what;
        EXPECT_NEAR(tssisomesh_walk(f.f, out.m, c.what), want, 1e-6) << c.what;
    }
}

// Here the circle is the outer loop and there is no hole, so whatever part of the grid lies
// outside it must not be counted. Radius 2 gives an area of 4 * pi.
TEST_F(NuxTssIsomesh, DiscFaceAcrossManyCells)
{
    NUX_BOUNDARY *outer = nuxfacetest::loop({nuxtsstest::uv_circle_pedge(4.0, 4.2, 2.0, true)}, 0);
    nuxfacetest::HeldFace f(nuxfacetest::face(nuxtsstest::wavy_bicubic(8, 0.4), outer, {}));
    nuxtsstest::HeldMesh out;
    out.m = nux_tss_face_isomesh(f.f);
    ASSERT_NE(out.m, nullptr);
    EXPECT_NEAR(tssisomesh_walk(f.f, out.m, "disc"), std::acos(-1.0) * 4.0, 1e-6);
}

TEST_F(NuxTssIsomesh, GridsOfSquareHolesInOnePatch)
{
    // One, nine and a hundred holes in a one-span wavy patch.
    for (int side : {1, 3, 10}) {
        NUX_SURFACE *srf = grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                        [](int i, int j, double *P) {
                                            // Control points at thirds make x = u and y = v on a
                                            // cubic span; only z waves.
                                            P[0] = i / 3.0;
                                            P[1] = j / 3.0;
                                            P[2] = 0.3 * std::sin(1.3 * i + 0.7 * j);
                                        });
        std::vector<NUX_BOUNDARY *> hs;
        // Each hole covers 0.35 to 0.65 of its cell both ways, leaving gaps between neighbours.
        // For side = 10 the cell is 0.1, the hole is 0.03 wide and the first one starts at 0.035.
        const double cell = 1.0 / side, w = 0.3 * cell;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                hs.push_back(tssisomesh_square_hole((i + 0.35) * cell, (j + 0.35) * cell, w));
        nuxfacetest::HeldFace f(nuxfacetest::face(srf, nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), hs));
        nuxtsstest::HeldMesh out;
        out.m = nux_tss_face_isomesh(f.f);
        ASSERT_NE(out.m, nullptr) << side;
        // As w is 0.3 / side, the holes take 0.09 whatever their number and 0.91 remains. The
        // loops are all straight here, which allows a tighter tolerance than for the round holes.
        EXPECT_NEAR(tssisomesh_walk(f.f, out.m, std::to_string(side) + " holes"), 1.0 - side * side * w * w, 1e-9);
    }
}
