// Shell boolean results as solids: every edge twinned, the stitched
// tessellation closed, outward and of genus 0 by CGAL with the volume of
// the face integrals, and the volumes of union, intersection and
// difference adding up to the operands'. Box pairs on a grid of offsets
// and at tiny offsets (faces 1e-5 and ten distance tolerances apart),
// and sphere pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_shboolTestUtil.h"
#include "nux_shboolCgalTestUtil.h"
#include "nux_tssTestUtil.h"

namespace {

typedef NUX_SHELL* (*ShboolClOp)(NUX_SHELL*, NUX_SHELL*, double, int*);
const ShboolClOp kShboolClOps[3] = {nux_sh_union, nux_sh_intsect, nux_sh_diff};

struct ShboolClPair {
    NUX_SHELL* (*make)(const double* o, double r);
    const double o[3];
    double r;
};



NUX_SHELL* shboolcl_box(const double* o, double r)
{
    const double lo[3] = {o[0], o[1], o[2]}, hi[3] = {o[0] + r, o[1] + r, o[2] + r};
    return nuxshbooltest::box(lo, hi);
}

NUX_SHELL* shboolcl_sphere(const double* o, double r) { return nuxshbooltest::sphere(o, r); }

[[maybe_unused]] bool shboolcl_flat(const ShboolClPair& p) { return p.make == shboolcl_box; }

struct ShboolClResult {
    bool made = false;
    double vol = 0.0;
};

// One boolean of the pair's first solid (at the origin, size 1) and its
// second: the result's topology and, with CGAL, its tessellation judged;
// the volume of its face integrals returned.
ShboolClResult shboolcl_run(const ShboolClPair& p, int op, double ftol)
{
    const double O[3] = {0, 0, 0};
    NUX_SHELL *a = p.make(O, 1.0), *b = p.make(p.o, p.r);
    int err = 0;
    NUX_SHELL* r = kShboolClOps[op](a, b, 1e-6, &err);
    ShboolClResult out;
    EXPECT_NE(r, nullptr) << "err " << err;
    if (r) {
        out.made = true;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(nux_check(r), 0);
        EXPECT_EQ(nuxshbooltest::open_curved_edges(r), 0);
        out.vol = nuxshbooltest::volume(r, 1e-8);
        // the tessellator takes no flipped faces: a difference's reversed
        // faces are turned over first, which keeps the solid
        if (nuxshbooltest::flips(r)) {
            nux_sh_no_flipnrm(r);
            EXPECT_EQ(nuxshbooltest::flips(r), 0);
            EXPECT_EQ(nux_check(r), 0) << "the turned faces keep closed loops";
            EXPECT_NEAR(nuxshbooltest::volume(r, 1e-8), out.vol, 1e-9 * (1 + out.vol));
        }
#ifdef KR_HAVE_CGAL
        nuxshbooltest::judge_mesh(r, out.vol, ftol, 2, shboolcl_flat(p));
#else
        (void)ftol;
#endif
        nux_delete(&r);
    }
    nux_delete(&a);
    nux_delete(&b);
    return out;
}

// Runs the three operations on each pair: each result judged, and
// vol(A u B) + vol(A n B) = vol(A) + vol(B), vol(A - B) = vol(A) - vol(A n B).
void shboolcl_table(const std::vector<ShboolClPair>& pairs, double v0, double (*vol_of)(double), double ftol,
                    double rel)
{
    for (const ShboolClPair& p : pairs) {
        SCOPED_TRACE(testing::Message() << p.o[0] << " " << p.o[1] << " " << p.o[2] << " size " << p.r);
        ShboolClResult res[3];
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(testing::Message() << "op " << op);
            res[op] = shboolcl_run(p, op, ftol);
        }
        if (!(res[0].made && res[1].made && res[2].made))
            continue;
        const double v1 = vol_of(p.r), tol = rel * (v0 + v1);
        EXPECT_NEAR(res[0].vol + res[1].vol, v0 + v1, tol);
        EXPECT_NEAR(res[2].vol, v0 - res[1].vol, tol);
        EXPECT_GT(res[1].vol, 0.0);
    }
}

double shboolcl_cube_vol(double r) { return r * r * r; }
double shboolcl_ball_vol(double r) { return 4.0 / 3.0 * M_PI * r * r * r; }

struct NuxShboolClosure : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxShboolClosure, BoxPairsOnAGridOfOffsets)
{
    std::vector<ShboolClPair> pairs;
    for (double x : {-0.6, 0.3})
        for (double y : {-0.45, 0.7})
            for (double z : {-0.2, 0.55})
                pairs.push_back({shboolcl_box, {x, y, z}, 1.0});
    // one and two axes shifted, and a smaller box through two faces
    pairs.push_back({shboolcl_box, {0.4, 0.25, 0.3}, 1.0});
    pairs.push_back({shboolcl_box, {0.5, -0.3, 0.1}, 0.8});
    shboolcl_table(pairs, 1.0, shboolcl_cube_vol, 1e-3, 1e-9);
}

// Faces 1e-5 and ten distance tolerances apart leave slivers and edges
// that short: the results are still closed solids of the exact volume.
TEST_F(NuxShboolClosure, BoxPairsAtTinyOffsets)
{
    const double t = 10.0 * NUX_tol_dist;
    const std::vector<ShboolClPair> pairs = {
        {shboolcl_box, {1e-5, 0.5, 0.5}, 1.0},
        {shboolcl_box, {t, 0.5, 0.5}, 1.0},
        {shboolcl_box, {1e-5, 1e-5, 1e-5}, 1.0},
        {shboolcl_box, {t, t, t}, 1.0},
        {shboolcl_box, {1.0 - 1e-5, 0.3, 0.4}, 1.0},
        {shboolcl_box, {1.0 - t, 0.3, 0.4}, 1.0},
    };
    shboolcl_table(pairs, 1.0, shboolcl_cube_vol, 1e-3, 1e-9);
    for (const ShboolClPair& p : pairs) {
        const double common = (1 - std::fabs(p.o[0])) * (1 - std::fabs(p.o[1])) * (1 - std::fabs(p.o[2]));
        SCOPED_TRACE(testing::Message() << p.o[0] << " " << p.o[1] << " " << p.o[2]);
        EXPECT_NEAR(shboolcl_run(p, 1, 1e-3).vol, common, 1e-9);
    }
}

TEST_F(NuxShboolClosure, SpherePairs)
{
    const std::vector<ShboolClPair> pairs = {
        {shboolcl_sphere, {0.5, 0.3, 0}, 1.0},
        {shboolcl_sphere, {1.2, 0.4, 0}, 1.0},
        {shboolcl_sphere, {1, 0, 0}, 1.0},
        {shboolcl_sphere, {0.7, 0.2, 0}, 0.6},
    };
    shboolcl_table(pairs, shboolcl_ball_vol(1.0), shboolcl_ball_vol, 5e-3, 1e-7);
}

// The boxes of opposed_wall_pairs: every result made, in either order, is
// one closed solid without the coincident walls: CGAL finds its
// tessellation closed, of genus 0 and free of self-intersections, and its
// volume is exact.
TEST_F(NuxShboolClosure, CoincidentOpposedWallsLeaveOneSolid)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    for (const nuxshbooltest::OpposedWallPair& q : nuxshbooltest::opposed_wall_pairs()) {
        double common = 1.0, vB = 1.0;
        for (int i = 0; i < 3; ++i) {
            common *= std::fmax(0.0, std::fmin(h0[i], q.hi[i]) - std::fmax(l0[i], q.lo[i]));
            vB *= q.hi[i] - q.lo[i];
        }
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op) {
                if (!q.made[order][op])
                    continue;
                SCOPED_TRACE(testing::Message() << "B " << q.lo[0] << " " << q.lo[1] << " " << q.lo[2] << " order "
                                                << order << " op " << op);
                const double want[3] = {1.0 + vB - common, common, (order ? vB : 1.0) - common};
                int err = 0;
                NUX_SHELL* r = nuxshbooltest::opposed_wall_run(q, order, op, &err);
                EXPECT_EQ(err, 0);
                EXPECT_NE(r, nullptr);
                if (r) {
                    EXPECT_EQ(nux_check(r), 0);
                    EXPECT_EQ(nuxshbooltest::open_edges(r), 0);
                    const double v = nuxshbooltest::volume(r);
                    EXPECT_NEAR(v, want[op], 1e-9 + 1e-7 * want[op]);
                    if (nuxshbooltest::flips(r))
                        nux_sh_no_flipnrm(r);
#ifdef KR_HAVE_CGAL
                    nuxshbooltest::judge_mesh(r, v, 1e-3, 2, true);
#endif
                    nux_delete(&r);
                }
            }
    }
}

// Boxes on an eighth grid sharing walls with the unit cube, with equal or
// opposite normals: beside it, coplanar with its bottom and top, touching
// its y = 1 wall from inside, a corner notch, sitting on its top, coplanar
// with its x walls. Every result made, in either order, is closed, passes
// the shell check and has the exact volume (some differences fall in two
// pieces).
TEST_F(NuxShboolClosure, BoxesSharingWallsOnAGrid)
{
    nuxshbooltest::WallGrid wg;
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    for (int i = 0; i < 24; ++i) {
        const int kind = i % 6;
        double lo[3], sz[3], hi[3];
        wg.box(i, lo, sz, hi);
        double common = 1.0;
        for (int k = 0; k < 3; ++k) {
            common *= std::fmax(0.0, std::fmin(h0[k], hi[k]) - std::fmax(l0[k], lo[k]));
        }
        const double vB = sz[0] * sz[1] * sz[2];
        for (int order = 0; order < 2; ++order)
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " at " << lo[0] << " " << lo[1] << " "
                                                << lo[2] << " size " << sz[0] << " " << sz[1] << " " << sz[2]
                                                << " order " << order << " op " << op);
                const double want[3] = {1.0 + vB - common, common, (order ? vB : 1.0) - common};
                NUX_SHELL *a = nuxshbooltest::box(l0, h0), *b = nuxshbooltest::box(lo, hi);
                int err = 0;
                NUX_SHELL* r = order ? kShboolClOps[op](b, a, 1e-6, &err) : kShboolClOps[op](a, b, 1e-6, &err);
                if (r) {
                    EXPECT_EQ(err, 0);
                    EXPECT_EQ(nux_check(r), 0);
                    EXPECT_EQ(nuxshbooltest::open_edges(r), 0);
                    EXPECT_NEAR(nuxshbooltest::volume(r), want[op], 1e-9 + 1e-7 * want[op]);
                    nux_delete(&r);
                } else {
                    // a failure leaves both operands whole
                    EXPECT_EQ(nuxshbooltest::faces_of(a).size(), 6u);
                    EXPECT_EQ(nuxshbooltest::faces_of(b).size(), 6u);
                }
                nux_delete(&a);
                nux_delete(&b);
            }
    }
}

} // namespace
