// Surfaces fitted over a set of patches and refitted to their neighbours:
// argument checks, tolerance defaults, sides traced through several
// patches, neighbours followed in position and tangent plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_srfset.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

class NuxSrfSet : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so nux_init runs before every one of them.
    void SetUp() override { nux_init(); }
};

// Bicubic Bezier piece over [0, 1]^2 of z = 0.08 x^2 + 0.2 y^2 - 0.1 y on
// x0 <= x <= x0 + 1 (its Bezier values); bump lifts the inner columns, so
// the edges u = 0 and u = 1 stay while the tangent planes across them tilt.
NUX_SURFACE *srfset_piece(double x0, double bump = 0.0)
{
    return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                        [=](int i, int j, double *P) {
                            // x and y are linear in i and j, so the piece has x = x0 + u and y =
                            // v, and its parameters can be read as positions.
                            const double y = j / 3.0;
                            // Bezier values of x^2 for x = x0 + u: u contributes i / 3 and u^2
                            // contributes i (i - 1) / 6, that is 0, 0, 1/3, 1. For x0 = 1 the four
                            // values are 1, 5/3, 8/3 and 4, running from 1^2 to 2^2.
                            const double xx = x0 * x0 + 2.0 * x0 * i / 3.0 + i * (i - 1) / 6.0;
                            const double yy = j * (j - 1) / 6.0;
                            P[0] = x0 + i / 3.0;
                            P[1] = y;
                            // The bump changes the slope along x by 3 * bump at u = 0 and by -3 *
                            // bump at u = 1. With bump 0.05 the slope at x = 1 falls from 0.16 to
                            // 0.01, and the line u = 0.5 rises by 0.75 * 0.05 = 0.0375.
                            P[2] = 0.08 * xx + 0.2 * yy - 0.1 * y + (i == 1 || i == 2 ? bump : 0.0);
                        });
}

// Exact height of the smooth surface that the pieces without a bump reproduce, so results can be
// checked without evaluating a patch; z(1, 1) is 0.18.
double srfset_z(double x, double y) { return 0.08 * x * x + 0.2 * y * y - 0.1 * y; }

// Largest distance of the points (x, y, z(x, y)) over [x0, x1] x [0, 1] from
// the surface (closest points).
double srfset_worst(NUX_SURFACE *s, double x0, double x1)
{
    double w = 0.0;
    // The 11 x 11 samples include the borders. Distances run from the known surface to s, so the
    // result tells how well s covers the region, not whether s reaches beyond it.
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            const double x = x0 + (x1 - x0) * i / 10.0, y = j / 10.0;
            const double P[3] = {x, y, srfset_z(x, y)};
            // Each search starts afresh from the middle of the domain, so no point depends on
            // where the previous search ended.
            double uv[2] = {0.5 * (*s->node0->u + *s->noden->u), 0.5 * (*s->node0->v + *s->noden->v)};
            double S[3];
            int err = 0;
            // A failed search returns 1e9, far above the bounds used by the tests, so it fails the
            // test instead of being skipped.
            if (nux_cls_pt_srf(s, P, uv, &err) != 1)
                return 1e9;
            nux_eval2_0(uv[0], uv[1], s, S);
            w = std::max(w, std::hypot(P[0] - S[0], P[1] - S[1], P[2] - S[2]));
        }
    return w;
}

TEST_F(NuxSrfSet, SetFitRefusesBadArguments)
{
    HeldSrf a(srfset_piece(0.0)), b(srfset_piece(1.0));
    HeldSrf pole(srfset_piece(0.0));
    // Only the flag is set; the control points stay those of a regular patch, so the refusal
    // further down has to come from the flag.
    pole->poleu = 1;
    NUX_SURFACE *one[1] = {a.s}, *withNull[2] = {a.s, nullptr};
    double tols[6] = {1e-3, 1e-3, 1e-3, 0.01, 0.01, 0.01};
    double err[2];
    NUX_SURFACE *res = nullptr;
    // The next five calls each spoil one argument: count 0, no patch list, no place for the
    // result, a null patch in the list and a surface flagged with a pole. Code 1 means refused
    // arguments; a side that cannot be followed gives 2 in later tests.
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(0, one, nullptr, nullptr, nullptr, nullptr, tols, nullptr,
                                         err, &res),
              1);
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(1, nullptr, nullptr, nullptr, nullptr, nullptr, tols,
                                         nullptr, err, &res),
              1);
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(1, one, nullptr, nullptr, nullptr, nullptr, tols, nullptr,
                                         err, nullptr),
              1);
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(2, withNull, nullptr, nullptr, nullptr, nullptr, tols,
                                         nullptr, err, &res),
              1);
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(1, one, nullptr, nullptr, nullptr, nullptr, tols, pole.s,
                                         err, &res),
              1);
    // two consecutive free segments on side 0
    const int nseg[4] = {2, 1, 1, 1};
    // A null entry is a free segment. Sides 2 and 3 have one each and side 1 has the neighbour b,
    // so the two in a row on side 0 are what must be refused.
    NUX_SURFACE *s0[2] = {nullptr, nullptr}, *s1[1] = {b.s}, *s2[1] = {nullptr}, *s3[1] = {nullptr};
    NUX_SURFACE **nbr[4] = {s0, s1, s2, s3};
    int c0[2] = {0, 0}, c1[1] = {1}, c2[1] = {0}, c3[1] = {0};
    int *code[4] = {c0, c1, c2, c3};
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(1, one, nullptr, nseg, nbr, code, tols, nullptr, err, &res),
              1);
    // Side 0 now counts a single free segment, which leaves the count 0 on side 1 as the reason to
    // refuse: a side needs a segment even where it is free.
    const int zero[4] = {1, 0, 1, 1};
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(1, one, nullptr, zero, nbr, code, tols, nullptr, err, &res),
              1);
    // res starts null and is shared by the calls above, so this one check shows that none of them
    // left a result behind.
    EXPECT_EQ(res, nullptr);
}

TEST_F(NuxSrfSet, SinglePatchFitWithFreeSidesTakesDefaultTolerances)
{
    HeldSrf a(srfset_piece(0.0));
    NUX_SURFACE *one[1] = {a.s};
    // Zeros ask for the defaults. The fit writes the values it used back into this array, which is
    // why the caller can read them below.
    double tols[6] = {0, 0, 0, 0, 0, 0};
    // A negative start value makes err[0] >= 0 proof that the fit stored an error.
    double err[2] = {-5, -5};
    NUX_SURFACE *res = nullptr;
    ASSERT_EQ(nux_srf_lsq_fit_to_srf_set(1, one, nullptr, nullptr, nullptr, nullptr, tols, nullptr,
                                         err, &res),
              0);
    HeldSrf r(res);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(tols[i], 1000.0 * NUX_tol_dist);
    for (int i = 3; i < 6; ++i)
        EXPECT_DOUBLE_EQ(tols[i], 0.017);
    EXPECT_LT(srfset_worst(res, 0.0, 1.0), 2e-3);
    EXPECT_GE(err[0], 0.0);
    // the region's corners are the result's within the boundary tolerance
    double C[3];
    // The end of both parameter ranges must be the corner (1, 1, 0.18) of the patch.
    nux_eval2_0(*res->noden->u, *res->noden->v, res, C);
    EXPECT_LT(std::hypot(C[0] - 1.0, C[1] - 1.0, C[2] - srfset_z(1.0, 1.0)), 1e-3);
}

TEST_F(NuxSrfSet, PatchesAreTracedAndCoveredByOneSurface)
{
    HeldSrf a(srfset_piece(0.0)), b(srfset_piece(1.0)), c(srfset_piece(2.0));
    NUX_SURFACE *three[3] = {a.s, b.s, c.s};
    // The corners go round the region, with side 0 from k0 to k1 along y = 0. Sides 0 and 2 cross
    // the joints x = 1 and x = 2 and so pass through three patches, while sides 1 and 3 stay on
    // one.
    const double k0[3] = {0, 0, srfset_z(0, 0)}, k1[3] = {3, 0, srfset_z(3, 0)},
                 k2[3] = {3, 1, srfset_z(3, 1)}, k3[3] = {0, 1, srfset_z(0, 1)};
    const double *corners[4] = {k0, k1, k2, k3};
    double tols[6] = {1e-3, 1e-3, 1e-3, 0.01, 0.01, 0.01};
    double err[2];
    NUX_SURFACE *res = nullptr;
    ASSERT_EQ(nux_srf_lsq_fit_to_srf_set(3, three, corners, nullptr, nullptr, nullptr, tols,
                                         nullptr, err, &res),
              0);
    HeldSrf r(res);
    EXPECT_LT(srfset_worst(res, 0.0, 3.0), 2e-3);
    // a corner that no patch reaches cannot be traced
    const double far[3] = {9, 9, 9};
    const double *bad[4] = {k0, far, k2, k3};
    NUX_SURFACE *none = nullptr;
    // The arguments are well formed and only the second corner is out of reach, so the code is 2
    // and not 1.
    EXPECT_EQ(nux_srf_lsq_fit_to_srf_set(3, three, bad, nullptr, nullptr, nullptr, tols, nullptr,
                                         err, &none),
              2);
    EXPECT_EQ(none, nullptr);
}

TEST_F(NuxSrfSet, NeighbourIsFollowedInPositionAndTangentPlane)
{
    // the patch over [0, 1] leaves its edge u = 1 at a slant; its
    // neighbour over [1, 2] continues the smooth surface
    HeldSrf a(srfset_piece(0.0, 0.05)), nb(srfset_piece(1.0));
    // along the neighbour's edge with normals, with offset rows too, and
    // as a curve on the neighbour with normals and with offset rows
    for (int mode : {1, 2, ~1, ~2}) {
        NUX_SURFACE *one[1] = {a.s};
        const int nseg[4] = {1, 1, 1, 1};
        NUX_SURFACE *s0[1] = {nullptr}, *s1[1] = {nb.s}, *s2[1] = {nullptr}, *s3[1] = {nullptr};
        NUX_SURFACE **nbr[4] = {s0, s1, s2, s3};
        // The complements ~1 and ~2 are -2 and -3, so the curve forms are negative and stay
        // distinct from 0, 1 and 2.
        int c0[1] = {0}, c1[1] = {mode}, c2[1] = {0}, c3[1] = {0};
        int *code[4] = {c0, c1, c2, c3};
        // Entries 1 and 4 are tighter than in the other fits. They equal the two tolerances passed
        // to the refit, and the checks below leave room over them: 3e-4 against 1e-4 and 0.02
        // against 0.005.
        double tols[6] = {1e-3, 1e-4, 1e-3, 0.01, 0.005, 0.01};
        double err[2];
        NUX_SURFACE *res = nullptr;
        ASSERT_EQ(
            nux_srf_lsq_fit_to_srf_set(1, one, nullptr, nseg, nbr, code, tols, nullptr, err, &res),
            0)
            << mode;
        HeldSrf r(res);
        for (int j = 0; j <= 8; ++j) {
            const double v = *res->node0->v + (*res->noden->v - *res->node0->v) * j / 8.0;
            double P[3], N[3], Q[3], M[3];
            nux_eval2_0normal(*res->noden->u, v, res, 1, P, N);
            // The result's v need not match the neighbour's v exactly, so it only starts the
            // search on the edge u = 0 and the closest point is what gets compared.
            double uv[2] = {0.0, v};
            int e = 0;
            ASSERT_EQ(nux_cls_pt_srf(nb.s, P, uv, &e), 1);
            nux_eval2_0normal(uv[0], uv[1], nb.s, 1, Q, M);
            EXPECT_LT(std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]), 3e-4) << mode << " " << j;
            // The product of unit normals is the cosine of their angle. A result that kept the
            // patch's own slope would fail: at y = 0.25 the slopes 0.01 and 0.16 put the normals
            // about 0.15 rad apart. A reversed normal fails as well, since the sign is kept.
            EXPECT_GT(N[0] * M[0] + N[1] * M[1] + N[2] * M[2], std::cos(0.02)) << mode << " " << j;
        }
    }
}

TEST_F(NuxSrfSet, RefitFollowsItsNeighbourAndKeepsItsShape)
{
    HeldSrf a(srfset_piece(0.0, 0.05)), nb(srfset_piece(1.0));
    const int nseg[4] = {1, 1, 1, 1};
    NUX_SURFACE *s0[1] = {nullptr}, *s1[1] = {nb.s}, *s2[1] = {nullptr}, *s3[1] = {nullptr};
    NUX_SURFACE **nbr[4] = {s0, s1, s2, s3};
    int c0[1] = {0}, c1[1] = {1}, c2[1] = {0}, c3[1] = {0};
    int *code[4] = {c0, c1, c2, c3};
    double err[2];
    NUX_SURFACE *res = nullptr;
    ASSERT_EQ(nux_srf_lsq_refit_to_srfs(a.s, nseg, nbr, code, 1e-4, 0.005, nullptr, err, &res), 0);
    HeldSrf r(res);
    // along u max the refit lies on the neighbour, along u min on the patch
    auto gap = [](NUX_SURFACE *from, double u, double v, NUX_SURFACE *to) {
        // Both targets have the domain [0, 1] x [0, 1], so the search can start at its middle.
        double P[3], Q[3], uv[2] = {0.5, 0.5};
        int e = 0;
        nux_eval2_0(u, v, from, P);
        if (nux_cls_pt_srf(to, P, uv, &e) != 1)
            return 1e9;
        nux_eval2_0(uv[0], uv[1], to, Q);
        return std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]);
    };
    for (int j = 0; j <= 4; ++j) {
        const double v = *res->node0->v + (*res->noden->v - *res->node0->v) * j / 4.0;
        EXPECT_LT(gap(res, *res->noden->u, v, nb.s), 3e-4) << j;
        EXPECT_LT(gap(res, *res->node0->u, v, a.s), 3e-4) << j;
        // The middle is compared with the patch and not with srfset_z, because the bump lifts it
        // by 0.0375 there and the refit has to keep that shape.
        EXPECT_LT(gap(res, 0.5 * (*res->node0->u + *res->noden->u), v, a.s), 3e-4) << j;
    }
}

TEST_F(NuxSrfSet, RefitChecksItsSegments)
{
    HeldSrf a(srfset_piece(0.0)), nb(srfset_piece(1.0));
    // The same three segments in two orders: f3 has its free pair at the end of side 0, f3b at the
    // start. The other sides share the one null entry of s1.
    NUX_SURFACE *f3[3] = {nb.s, nullptr, nullptr}, *f3b[3] = {nullptr, nullptr, nb.s};
    NUX_SURFACE *s1[1] = {nullptr};
    int c3[3] = {0, 0, 0}, c1[1] = {0};
    const int nseg[4] = {3, 1, 1, 1};
    NUX_SURFACE **lastFree[4] = {f3, s1, s1, s1}, **firstFree[4] = {f3b, s1, s1, s1};
    int *code[4] = {c3, c1, c1, c1};
    double err[2];
    NUX_SURFACE *res = nullptr;
    // the last two segments of a side may both be free, the first two not
    EXPECT_NE(nux_srf_lsq_refit_to_srfs(a.s, nseg, lastFree, code, 1e-3, 0.01, nullptr, err, &res),
              1);
    if (res)
        nux_delete(&res);
    EXPECT_EQ(nux_srf_lsq_refit_to_srfs(a.s, nseg, firstFree, code, 1e-3, 0.01, nullptr, err, &res),
              1);
    EXPECT_EQ(nux_srf_lsq_refit_to_srfs(nullptr, nseg, firstFree, code, 1e-3, 0.01, nullptr, err,
                                        &res),
              1);
    // one free segment per side, tolerance 0: the caller's value stays
    const int ones[4] = {1, 1, 1, 1};
    NUX_SURFACE **free4[4] = {s1, s1, s1, s1};
    double tol = 0.0;
    // The tolerance is handed over as a plain value, unlike the array of the set fit, so a default
    // chosen inside does not show up in tol. The patch also serves as the optional surface that
    // the calls above leave null.
    ASSERT_EQ(nux_srf_lsq_refit_to_srfs(a.s, ones, free4, code, tol, 0.0, a.s, err, &res), 0);
    HeldSrf r(res);
    EXPECT_EQ(tol, 0.0);
    EXPECT_LT(srfset_worst(res, 0.0, 1.0), 2e-3);
}

// Flat neighbour over x in [1, 2] whose edge u = 0 leaves (1, 0, 0) at
// angle deg to the y axis and bends back to (1, 1, 0).
NUX_SURFACE *srfset_bent_neighbour(double deg)
{
    // The edge starts in direction (3 d, 1), so d = tan(deg) / 3 gives the wanted angle: about
    // 0.059 for 10 degrees and 0.121 for 20.
    const double d = std::tan(deg * 3.14159265358979323846 / 180.0) / 3.0;
    return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                        [=](int i, int j, double *P) {
                            // Shifting rows 1 and 2 by the same d for every i bends the whole
                            // patch sideways and keeps its width of 1. The edge bulges by 0.75 d
                            // at mid height.
                            P[0] = 1.0 + i / 3.0 + (j == 1 || j == 2 ? d : 0.0);
                            P[1] = j / 3.0;
                            P[2] = 0.0;
                        });
}

TEST_F(NuxSrfSet, NeighbourEdgeMustRunAlongTheSide)
{
    HeldSrf flat(grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                              [](int i, int j, double *P) {
                                  P[0] = i / 3.0;
                                  P[1] = j / 3.0;
                                  P[2] = 0.0;
                              }));
    // Both surfaces lie in z = 0, so their tangent planes agree and only the edge direction
    // differs. The bulges of about 0.044 and 0.091 both exceed the distance tolerances, so it is
    // the angle that separates the accepted case from the refused one.
    struct {
        double deg;
        bool accepted;
    } const cases[] = {{10.0, true}, {20.0, false}};
    for (const auto &c : cases) {
        HeldSrf nb(srfset_bent_neighbour(c.deg));
        NUX_SURFACE *one[1] = {flat.s};
        const int nseg[4] = {1, 1, 1, 1};
        NUX_SURFACE *s0[1] = {nullptr}, *s1[1] = {nb.s}, *s2[1] = {nullptr}, *s3[1] = {nullptr};
        NUX_SURFACE **nbr[4] = {s0, s1, s2, s3};
        int c0[1] = {0}, c1[1] = {0}, c2[1] = {0}, c3[1] = {0};
        int *code[4] = {c0, c1, c2, c3};
        double tols[6] = {1e-3, 1e-3, 1e-3, 0.01, 0.01, 0.01};
        double err[2];
        NUX_SURFACE *res = nullptr;
        const int r =
            nux_srf_lsq_fit_to_srf_set(1, one, nullptr, nseg, nbr, code, tols, nullptr, err, &res);
        HeldSrf h(res);
        if (c.accepted)
            EXPECT_EQ(r, 0) << c.deg;
        else
            EXPECT_EQ(r, 2) << c.deg;
    }
}

// The smooth surface over [x0, x0 + 1] x [y0, y0 + h] as one Bezier piece.
NUX_SURFACE *srfset_piece_y(double x0, double y0, double h)
{
    return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                        [=](int i, int j, double *P) {
                            const double xx = x0 * x0 + 2.0 * x0 * i / 3.0 + i * (i - 1) / 6.0;
                            // Bezier values of y^2 for y = y0 + h v. With y0 = h = 0.5 they run
                            // from 0.25 to 0.25 + 0.5 + 0.25 = 1, the squares of the end heights
                            // 0.5 and 1.
                            const double yy = y0 * y0 + 2.0 * y0 * h * j / 3.0 + h * h * j * (j - 1) / 6.0;
                            P[0] = x0 + i / 3.0;
                            P[1] = y0 + h * j / 3.0;
                            P[2] = 0.08 * xx + 0.2 * yy - 0.1 * P[1];
                        });
}

TEST_F(NuxSrfSet, FreeSegmentEndsWhereTheNextNeighbourBegins)
{
    HeldSrf a(srfset_piece(0.0, 0.05)), top(srfset_piece_y(1.0, 0.5, 0.5));
    NUX_SURFACE *one[1] = {a.s};
    // Side 1 has a free segment followed by top, which covers y from 0.5 to 1. No split point is
    // passed, so the fit has to find the end of the free part from where top begins.
    const int nseg[4] = {1, 2, 1, 1};
    NUX_SURFACE *s0[1] = {nullptr}, *s1[2] = {nullptr, top.s}, *s2[1] = {nullptr},
                *s3[1] = {nullptr};
    NUX_SURFACE **nbr[4] = {s0, s1, s2, s3};
    int c0[1] = {0}, c1[2] = {0, 1}, c2[1] = {0}, c3[1] = {0};
    int *code[4] = {c0, c1, c2, c3};
    double tols[6] = {1e-3, 1e-4, 1e-3, 0.01, 0.005, 0.01};
    double err[2];
    NUX_SURFACE *res = nullptr;
    ASSERT_EQ(nux_srf_lsq_fit_to_srf_set(1, one, nullptr, nseg, nbr, code, tols, nullptr, err, &res),
              0);
    HeldSrf r(res);
    // the upper half of the side follows the neighbour's tangent plane
    double P[3], N[3], Q[3], M[3], uv[2] = {0.0, 0.5};
    // At 0.8 of the v range the point lies near y = 0.8, well inside the part next to top, where
    // its v is about (0.8 - 0.5) / 0.5 = 0.6.
    nux_eval2_0normal(*res->noden->u, *res->node0->v + 0.8 * (*res->noden->v - *res->node0->v),
                      res, 1, P, N);
    int e = 0;
    ASSERT_EQ(nux_cls_pt_srf(top.s, P, uv, &e), 1);
    nux_eval2_0normal(uv[0], uv[1], top.s, 1, Q, M);
    EXPECT_LT(std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]), 3e-4);
    EXPECT_GT(N[0] * M[0] + N[1] * M[1] + N[2] * M[2], std::cos(0.02));
}

} // namespace
