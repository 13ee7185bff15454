// Face conditioning: faces split along creases of their surface (none for
// a tangent-continuous surface with knots), twinned along the splits, and
// shells of one surface with their outer flag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_tssTestUtil.h"

namespace {

// Greville abscissae of a clamped cubic knot vector (stored knots, the
// outer ones left out).
std::vector<double> shcond_greville(const std::vector<double> &stored)
{
    std::vector<double> t = {stored.front()};
    t.insert(t.end(), stored.begin(), stored.end());
    t.push_back(stored.back());
    std::vector<double> g;
    for (size_t i = 0; i + 3 < t.size(); ++i)
        g.push_back((t[i + 1] + t[i + 2] + t[i + 3]) / 3.0);
    return g;
}

// Bicubic over the given knots with x = u, y = v at the Greville points
// and height z(x, y).
template <class Z> NUX_SURFACE *shcond_bicubic(const std::vector<double> &uk, const std::vector<double> &vk, Z z)
{
    const std::vector<double> gu = shcond_greville(uk), gv = shcond_greville(vk);
    const int nu = static_cast<int>(uk.size()) - 5, nv = static_cast<int>(vk.size()) - 5;
    return nuxtest::grid_surface(3, 3, nu, nv, 3, uk, vk, 0, [&](int i, int j, double *P) {
        P[0] = gu[static_cast<size_t>(i)];
        P[1] = gv[static_cast<size_t>(j)];
        P[2] = z(P[0], P[1]);
    });
}

std::vector<NUX_FACE *> shcond_ring(NUX_FACE *f)
{
    std::vector<NUX_FACE *> out;
    for (NUX_FACE *x = f; x;) {
        out.push_back(x);
        x = x->next;
        if (x == f || out.size() > 16)
            break;
    }
    return out;
}

// Twinned edges over all faces; every edge keeps the parameter rule and
// each loop closes in the parameter plane.
int shcond_check(const std::vector<NUX_FACE *> &faces)
{
    int twinned = 0;
    for (NUX_FACE *f : faces) {
        std::vector<NUX_TEDGE *> loop;
        for (NUX_TEDGE *te = f->ob->te0; te;) {
            loop.push_back(te);
            te = te->next;
            if (te == f->ob->te0)
                break;
        }
        for (size_t k = 0; k < loop.size(); ++k) {
            NUX_TEDGE *te = loop[k];
            EXPECT_EQ(te->owner, f->ob);
            EXPECT_LT(nuxfacetest::te_rule_gap(te), 1e-9);
            if (te->twin) {
                ++twinned;
                EXPECT_EQ(te->twin->twin, te);
                EXPECT_NE(nux_face_of_te(te->twin), f);
                EXPECT_EQ((te->edge != nullptr) + (te->twin->edge != nullptr), 1);
            }
            double d0[2], d1[2], P[2], Q[2];
            nux_domain(te->pedge, d0);
            nux_domain(loop[(k + 1) % loop.size()]->pedge, d1);
            nux_eval1_0(d0[1], te->pedge, P);
            nux_eval1_0(d1[0], loop[(k + 1) % loop.size()]->pedge, Q);
            EXPECT_LT(std::hypot(P[0] - Q[0], P[1] - Q[1]), 1e-12);
        }
    }
    return twinned;
}

TEST(ShCondition, SmoothSurfaceWithKnotsStaysOneFace)
{
    NUX_SURFACE *s = shcond_bicubic({0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1},
                                    [](double x, double y) { return 0.3 * std::sin(x) * std::cos(y); });
    nuxfacetest::HeldFace f(nux_face_srf(s));
    EXPECT_EQ(nux_make_face_G1(f.f), 0);
    EXPECT_EQ(f.f->next, f.f);
    EXPECT_EQ(f.f->srf, s);
    EXPECT_EQ(shcond_check({f.f}), 0);
}

TEST(ShCondition, CreasesSplitIntoTwinnedFaces)
{
    struct Case {
        bool crease_v;
        size_t faces;
        int twinned;
    };
    for (const Case &c : {Case{false, 2, 2}, Case{true, 4, 8}}) {
        SCOPED_TRACE(c.crease_v);
        const std::vector<double> uk = {0, 0, 0, 1, 1, 1, 2, 2, 2};
        const std::vector<double> vk = c.crease_v ? uk : std::vector<double>{0, 0, 0, 1, 1, 1};
        const bool cv = c.crease_v;
        NUX_SURFACE *s = shcond_bicubic(uk, vk, [cv](double x, double y) {
            return 0.5 * std::fabs(x - 1.0) + (cv ? 0.5 * std::fabs(y - 1.0) : 0.0);
        });
        NUX_FACE *f = nux_face_srf(s);
        NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
        EXPECT_EQ(nux_make_face_G1(f), 0);
        const auto faces = shcond_ring(sh->face0);
        EXPECT_EQ(faces.size(), c.faces);
        EXPECT_EQ(shcond_check(faces), c.twinned);
        // Each face lies on a smooth piece: no further split.
        for (NUX_FACE *x : faces) {
            EXPECT_EQ(x->owner, sh);
            double d[4];
            nux_domain(x->srf, d);
            EXPECT_NEAR(d[2] - d[0], 1.0, 1e-12);
            EXPECT_NEAR(d[3] - d[1], 1.0, 1e-12);
        }
        void *p = sh;
        nux_delete(&p);
    }
}

TEST(ShCondition, ShellOfOneSurface)
{
    // A plane: open.
    void *plane = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    });
    NUX_SHELL *open = nux_shell_srf(&plane);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(plane, nullptr);
    EXPECT_EQ(open->outer, 0);
    void *p = open;
    nux_delete(&p);
    // Closed in both directions (a torus-like net marked closed): outer.
    NUX_SURFACE *t = shcond_bicubic({0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, [](double, double) { return 0.0; });
    t->formu = t->formv = 1;
    void *tp = t;
    NUX_SHELL *closed = nux_shell_srf(&tp);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->outer, 1);
    p = closed;
    nux_delete(&p);
    // Not a surface.
    void *none = nullptr;
    EXPECT_EQ(nux_shell_srf(&none), nullptr);
}

} // namespace

namespace {

// A face on a plane trimmed by a circle of rational arcs: its pedge and 3D
// curve become cubic spans within the tolerances; a face of straight
// edges has nothing to convert.
TEST(ShCondition, RationalTrimmingCurvesBecomeCubics)
{
    for (double tol : {1e-3, 1e-6}) {
        SCOPED_TRACE(tol);
        NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 4}, {0, 4}, 0, [](int i, int j, double *P) {
            P[0] = 4.0 * i;
            P[1] = 4.0 * j;
            P[2] = 0.0;
        });
        auto *circle = static_cast<NUX_CURVE *>(nuxtsstest::uv_circle_pedge(2, 2, 1, true));
        ASSERT_NE(circle, nullptr);
        ASSERT_GT(circle->nbs, 1);
        ASSERT_NE(circle->bs0->rat, 0);
        // The plane maps (u, v) to (u, v, 0): the 3D edge is the same circle at z = 0.
        auto *edge = static_cast<NUX_CURVE *>(nuxtsstest::uv_circle_pedge(2, 2, 1, true));
        ASSERT_EQ(nux_crv_dim_up(edge, 0.0), 1);
        ASSERT_EQ(edge->dim, 3);
        NUX_BOUNDARY *b = nuxfacetest::loop({circle}, 0);
        b->te0->edge = edge;
        nuxfacetest::HeldFace f(nuxfacetest::face(s, b, {}));
        int ne = -1, np = -1;
        EXPECT_EQ(nux_f_te_nr(f.f, 1, 1, tol, tol, &ne, &np), 0);
        EXPECT_EQ(ne, 1);
        EXPECT_EQ(np, 1);
        NUX_TEDGE *te = f.f->ob->te0;
        for (void *c : {te->pedge, te->edge}) {
            const NUX_CURVE *crv = static_cast<const NUX_CURVE *>(c);
            ASSERT_EQ(nux_id_object(c), NUX_CURVE_ID);
            const NUX_SPLINE *x = crv->bs0;
            for (int i = 0; i < crv->nbs; ++i, x = x->next) {
                EXPECT_EQ(x->rat, 0);
                EXPECT_EQ(x->m, 3);
            }
        }
        // Every point of the new curves lies on the circle within tol.
        double d[2];
        nux_domain(te->edge, d);
        for (int k = 0; k <= 200; ++k) {
            double P[3];
            nux_eval1_0(d[0] + (d[1] - d[0]) * k / 200, te->edge, P);
            EXPECT_NEAR(std::hypot(P[0] - 2, P[1] - 2), 1.0, tol);
        }
        // Nothing rational left: a second pass converts nothing.
        EXPECT_EQ(nux_f_te_nr(f.f, 1, 1, tol, tol, &ne, &np), 0);
        EXPECT_EQ(ne + np, 0);
    }
    EXPECT_EQ(nux_f_te_nr(nullptr, 1, 1, 1e-3, 1e-3, nullptr, nullptr), -1);
}

} // namespace
