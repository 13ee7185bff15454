// Translate, scale and mirror of compounds (lists, curves, assemblies,
// parts, shells, boundaries): the point, normal and vector hold the
// compound's own number of coordinates, so a member with more is refused,
// while the members that fit move as they would alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// A compound of dimension 3 with a member of 3 coordinates and one of
// odd_dim.
struct Compound {
    void *obj = nullptr;
    void *fit = nullptr;
    void *odd = nullptr;
};

std::vector<double> ramp(int dim, double start)
{
    std::vector<double> v;
    for (int i = 0; i < dim; ++i)
        v.push_back(start + i);
    return v;
}

NUX_SPLINE *line_bs(int dim, double at)
{
    const std::vector<double> a = ramp(dim, at), b = ramp(dim, at + 5);
    return nux_bs_line_2pt(a.data(), b.data(), dim);
}

NUX_CURVE *line_crv(int dim, double at)
{
    const std::vector<double> a = ramp(dim, at), b = ramp(dim, at + 5);
    return nux_crv_line_t2pt(0.0, 1.0, a.data(), b.data(), dim);
}

NUX_CP_LIST *points(int dim, double at)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, dim);
    for (int k = 0; k < 2; ++k)
        nux_cpl_app_pt(l, ramp(dim, at + 3 * k).data(), dim);
    return l;
}

NUX_SURFACE *patch(int dim, double at)
{
    return grid_surface(1, 1, 1, 1, dim, {0, 1}, {0, 1}, 0, [=](int i, int j, double *P) {
        for (int k = 0; k < dim; ++k)
            P[k] = at + k + 2 * i + 3 * j;
    });
}

// A square loop of trimming edges whose edges have dim coordinates.
NUX_BOUNDARY *loop(int dim, double at)
{
    const double uv[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    NUX_TEDGE *first = nullptr;
    for (int i = 0; i < 4; ++i) {
        std::vector<double> A = ramp(dim, at), B = ramp(dim, at);
        A[0] += uv[i][0], A[1] += uv[i][1], B[0] += uv[i + 1][0], B[1] += uv[i + 1][1];
        NUX_TEDGE *te =
            nux_bld_te(first, nullptr, nullptr, nux_crv_line_t2pt(0.0, 1.0, A.data(), B.data(), dim), 1e-6, 0,
                       -1, 1, nux_crv_line_t2pt(0.0, 1.0, uv[i], uv[i + 1], 2), 1e-6, nullptr);
        if (!first)
            first = te;
    }
    return nux_bld_bnd(nullptr, nullptr, nullptr, 0, first);
}

// A face over a patch of dim coordinates, appended to the ring of next
// when given.
NUX_FACE *face(int dim, double at, NUX_FACE *next = nullptr)
{
    return nux_bld_face(next, nullptr, nullptr, patch(dim, at), 0, 0, loop(dim, at));
}

NUX_SHELL *shell(int dim, double at, NUX_SHELL *next = nullptr)
{
    return nux_bld_sh(next, nullptr, nullptr, 0, face(dim, at));
}

Compound point_list(int odd_dim)
{
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    Compound c{l, nux_bld_pt(3, ramp(3, 1).data()), nux_bld_pt(odd_dim, ramp(odd_dim, 7).data())};
    nux_add_link(l, c.fit, 1);
    nux_add_link(l, c.odd, 1);
    return c;
}

Compound curve(int odd_dim)
{
    NUX_CURVE *k = nux_bld_crv(3);
    Compound c{k, line_bs(3, 1), line_bs(odd_dim, 7)};
    nux_crv_app_bs(k, static_cast<NUX_SPLINE *>(c.fit));
    nux_crv_app_bs(k, static_cast<NUX_SPLINE *>(c.odd));
    return c;
}

Compound curve_list(int odd_dim)
{
    NUX_CRVS_LIST *l = nux_bld_crvl(nullptr);
    Compound c{l, line_crv(3, 1), line_crv(odd_dim, 7)};
    nux_crvl_app_crv(l, c.fit);
    nux_crvl_app_crv(l, c.odd);
    return c;
}

Compound point_list_list(int odd_dim)
{
    NUX_CPL_LIST *l = nux_bld_cpl_l(0, nullptr, nullptr);
    Compound c{l, points(3, 1), points(odd_dim, 7)};
    nux_cpll_app_cpl(l, static_cast<NUX_CP_LIST *>(c.fit));
    nux_cpll_app_cpl(l, static_cast<NUX_CP_LIST *>(c.odd));
    return c;
}

Compound surface_list(int odd_dim)
{
    NUX_SURFACE *fit = patch(3, 1);
    NUX_SRFS_LIST *l = nux_bld_srfl(fit);
    Compound c{l, fit, patch(odd_dim, 7)};
    nux_srfl_app_srf(l, static_cast<NUX_SURFACE *>(c.odd));
    return c;
}

Compound assembly(int odd_dim)
{
    NUX_ASSEMBLY *a = static_cast<NUX_ASSEMBLY *>(nux_create(NUX_ASSEMBLY_ID));
    NUX_PART *fit = nux_bld_part(nullptr, nullptr, a, shell(3, 1));
    NUX_PART *odd = nux_bld_part(fit, nullptr, a, shell(odd_dim, 7));
    a->part0 = fit;
    return {a, fit, odd};
}

Compound part(int odd_dim)
{
    NUX_SHELL *fit = shell(3, 1);
    NUX_SHELL *odd = shell(odd_dim, 7, fit);
    return {nux_bld_part(nullptr, nullptr, nullptr, fit), fit, odd};
}

Compound shell_of_two(int odd_dim)
{
    NUX_FACE *fit = face(3, 1);
    NUX_FACE *odd = face(odd_dim, 7, fit);
    return {nux_bld_sh(nullptr, nullptr, nullptr, 0, fit), fit, odd};
}

// A boundary of a face over a patch of 3 coordinates: one trimming edge's
// edge has 3 coordinates, the other's odd_dim.
Compound boundary(int odd_dim)
{
    const double A[2] = {0, 0}, B[2] = {1, 0};
    NUX_TEDGE *fit = nux_bld_te(nullptr, nullptr, nullptr, line_crv(3, 1), 1e-6, 0, -1, 1,
                                nux_crv_line_t2pt(0.0, 1.0, A, B, 2), 1e-6, nullptr);
    NUX_TEDGE *odd = nux_bld_te(fit, nullptr, nullptr, line_crv(odd_dim, 7), 1e-6, 0, -1, 1,
                                nux_crv_line_t2pt(0.0, 1.0, B, A, 2), 1e-6, nullptr);
    NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, nullptr, 0, fit);
    NUX_FACE *f = nux_bld_face(nullptr, nullptr, nullptr, patch(3, 0), 0, 0, b);
    return {f->ob, fit, odd};
}

void *owner_of_boundary(const Compound &c)
{
    return nux_id_object(c.obj) == NUX_BOUNDARY_ID ? static_cast<NUX_BOUNDARY *>(c.obj)->owner : c.obj;
}

struct Kind {
    const char *name;
    Compound (*build)(int odd_dim);
    // The compound's dimension is its first member's, so that the odd
    // member is wider, or the largest member's, so that it is narrower.
    int odd_dim;
};

const Kind kKinds[] = {
    {"list", point_list, 4},
    {"curve", curve, 4},
    {"curve list", curve_list, 2},
    {"list of point lists", point_list_list, 2},
    {"surface list", surface_list, 2},
    {"assembly", assembly, 4},
    {"part", part, 4},
    {"shell", shell_of_two, 4},
    {"boundary", boundary, 4},
};

struct Op {
    const char *name;
    std::function<int(void *)> apply;
};

// The point, normal and vector are exactly three doubles on the heap, so
// that a read past them is caught.
std::vector<Op> ops(const std::vector<double> &P, const std::vector<double> &N, const std::vector<double> &V)
{
    return {{"translate", [&](void *o) { return nux_translate(o, V.data()); }},
            {"scale", [&](void *o) { return nux_scale(o, P.data(), 2.0); }},
            {"mirror", [&](void *o) { return nux_mirror(o, P.data(), N.data()); }}};
}

class NuxCompoundMaps : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxCompoundMaps, WiderMemberIsRefusedAndTheRestMoves)
{
    const std::vector<double> P{1, 1, 1}, N{0, 0.6, 0.8}, V{1, 2, 3};
    for (const Kind &k : kKinds) {
        if (k.odd_dim <= 3)
            continue;
        for (const Op &op : ops(P, N, V)) {
            SCOPED_TRACE(std::string(k.name) + ", " + op.name);
            Compound c = k.build(k.odd_dim), want = k.build(k.odd_dim);
            ASSERT_EQ(nux_dim(c.obj), 3);
            EXPECT_EQ(op.apply(c.obj), -1);
            // As if the member that fits had been moved alone.
            ASSERT_EQ(op.apply(want.fit), 0);
            ASSERT_FALSE(stored(c.obj).empty());
            EXPECT_EQ(nux_compare(c.obj, want.obj), 0);
            void *a = owner_of_boundary(c), *b = owner_of_boundary(want);
            nux_delete(&a);
            nux_delete(&b);
        }
    }
}

// Members of the compound's dimension, and narrower ones (moved by the
// leading coordinates), all move.
TEST_F(NuxCompoundMaps, MembersThatFitAllMove)
{
    const std::vector<double> P{1, 1, 1}, N{0, 0.6, 0.8}, V{1, 2, 3};
    for (const Kind &k : kKinds) {
        for (const Op &op : ops(P, N, V)) {
            for (int odd_dim : {3, k.odd_dim}) {
                if (odd_dim > 3)
                    continue;
                SCOPED_TRACE(std::string(k.name) + ", " + op.name + ", a member of " +
                             std::to_string(odd_dim));
                Compound c = k.build(odd_dim), want = k.build(odd_dim);
                const std::vector<uint8_t> before = stored(c.obj);
                EXPECT_EQ(op.apply(c.obj), 0);
                ASSERT_EQ(op.apply(want.fit), 0);
                ASSERT_EQ(op.apply(want.odd), 0);
                ASSERT_FALSE(before.empty());
                EXPECT_EQ(nux_compare(c.obj, want.obj), 0);
                EXPECT_NE(stored(c.obj), before);
                void *a = owner_of_boundary(c), *b = owner_of_boundary(want);
                nux_delete(&a);
                nux_delete(&b);
            }
        }
    }
}

// Faces and shells keep a box of three coordinates, zeros past their own:
// a flat one's maps move the box by the coordinates of its point or vector
// and read no further.
TEST_F(NuxCompoundMaps, FlatFacesAndShellsMoveTheirBoxesByTheirOwnCoordinates)
{
    const std::vector<double> P{1, 1}, V{1, 2};
    for (bool in_shell : {false, true}) {
        for (bool scale : {false, true}) {
            SCOPED_TRACE(std::string(in_shell ? "shell" : "face") + (scale ? ", scale" : ", translate"));
            NUX_FACE *f = face(2, 0);
            void *obj = in_shell ? static_cast<void *>(nux_bld_sh(nullptr, nullptr, nullptr, 0, f)) : f;
            ASSERT_EQ(nux_dim(obj), 2);
            double lo[3], hi[3];
            ASSERT_NE(nux_box(obj), nullptr);
            ASSERT_EQ(nux_box_get(obj, lo, hi), 0);
            EXPECT_EQ(scale ? nux_scale(obj, P.data(), 2.0) : nux_translate(obj, V.data()), 0);
            double lo2[3], hi2[3];
            ASSERT_EQ(nux_box_get(obj, lo2, hi2), 0);
            for (int i = 0; i < 2; ++i) {
                EXPECT_DOUBLE_EQ(lo2[i], scale ? 2 * lo[i] - P[i] : lo[i] + V[i]) << i;
                EXPECT_DOUBLE_EQ(hi2[i], scale ? 2 * hi[i] - P[i] : hi[i] + V[i]) << i;
            }
            EXPECT_EQ(lo2[2], 0.0);
            EXPECT_EQ(hi2[2], 0.0);
            nux_delete(&obj);
        }
    }
}

// Curves, assemblies, shells and faces keep a box; a kept box follows a map
// of every member by a factor of either sign, and after a refused member it
// is made again from where the members are.
TEST_F(NuxCompoundMaps, KeptBoxesFollowWhereTheMembersAre)
{
    const std::vector<double> P{1, 1, 1}, V{1, 2, 3};
    struct Map {
        const char *name;
        std::function<int(void *)> apply;
    } maps[] = {{"translate", [&](void *o) { return nux_translate(o, V.data()); }},
                {"scale", [&](void *o) { return nux_scale(o, P.data(), 2.0); }},
                {"scale by a negative factor", [&](void *o) { return nux_scale(o, P.data(), -2.0); }}};
    auto lone_face = [](int) { return Compound{face(3, 1), nullptr, nullptr}; };
    struct Boxed {
        const char *name;
        std::function<Compound(int)> build;
        bool has_members;
    } kinds[] = {{"curve", curve, true},
                   {"assembly", assembly, true},
                   {"shell", shell_of_two, true},
                   {"face", lone_face, false}};
    for (const Boxed &k : kinds) {
        for (const Map &m : maps) {
            for (int odd_dim : {3, 4}) {
                if (!k.has_members && odd_dim != 3)
                    continue;
                Compound c = k.build(odd_dim), want = k.build(odd_dim);
                SCOPED_TRACE(std::string(k.name) + ", " + m.name + ", a member of " + std::to_string(odd_dim));
                ASSERT_NE(nux_box(c.obj), nullptr);
                EXPECT_EQ(m.apply(c.obj), odd_dim == 3 ? 0 : -1);
                for (void *x : {want.fit, want.odd})
                    if (x && nux_dim(x) == 3)
                        ASSERT_EQ(m.apply(x), 0);
                if (!want.fit)
                    ASSERT_EQ(m.apply(want.obj), 0);
                double lo[3], hi[3], wlo[3], whi[3];
                ASSERT_EQ(nux_box_get(c.obj, lo, hi), 0);
                ASSERT_EQ(nux_box_get(want.obj, wlo, whi), 0);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(lo[i], wlo[i], 1e-12) << i;
                    EXPECT_NEAR(hi[i], whi[i], 1e-12) << i;
                }
                nux_delete(&c.obj);
                nux_delete(&want.obj);
            }
        }
    }
}

} // namespace
