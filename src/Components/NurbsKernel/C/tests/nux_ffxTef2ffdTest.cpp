// Meeting points of one shell's trimming edges with the other shell's
// faces turned into face-face data: one datum per curve starting or
// ending at a point, filed per face pair, with vertex ids both shells
// share.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tefx.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "nux_cylSolidTestUtil.h"
#include "nux_shboolTestUtil.h"
#include "nux_topoShellTestUtil.h"

namespace {

struct NuxTef2ffd : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The collection of the edges of faces (one per twin pair) against F.
NUX_TEFXDH* tef2ffd_collect(const std::vector<NUX_FACE*>& faces, const std::vector<NUX_FACE*>& others)
{
    NUX_TEFXDE* first = nullptr;
    std::vector<NUX_TEDGE*> seen;
    for (NUX_FACE* f : faces) {
        NUX_TEDGE* te = f->ob->te0;
        do {
            bool twin_seen = false;
            for (NUX_TEDGE* s : seen)
                twin_seen |= s == te->twin;
            if (!twin_seen) {
                seen.push_back(te);
                NUX_TEFXDE* e = nux_bld_tefxde(first, te, nullptr);
                if (!first)
                    first = e;
            }
            te = te->next;
        } while (te != f->ob->te0);
    }
    // Twins share the entry's 3D edge, as in shells the booleans see.
    for (NUX_TEDGE* te : seen)
        if (te->twin && te->twin->edge) {
            double a0[3], a1[3], b0[3], b1[3];
            nuxshelltest::edge_ends(te, a0, a1);
            nuxshelltest::edge_ends(te->twin, b0, b1);
            const bool same = nuxshelltest::same_point(a0, b0);
            nux_delete(&te->twin->edge);
            te->twin->edge = nullptr;
            // Against the shared edge the twin's pedge runs at -t.
            if (!same) {
                void* pe = te->twin->pedge;
                double d[2];
                nux_domain(pe, d);
                if (*static_cast<int*>(pe) == NUX_CURVE_ID)
                    nux_crv_chv_ln(static_cast<NUX_CURVE*>(pe), -d[1], -d[0]);
                else
                    nux_bs_chv_ln(static_cast<NUX_SPLINE*>(pe), -d[1], -d[0]);
                te->twin->revedge = !te->twin->revedge;
            }
        }
    NUX_TEFXDH* h = nux_bld_tefxdh(first);
    for (NUX_TEDGE* te : seen)
        for (NUX_FACE* F : others) {
            NUX_TEFXDP* ring = nullptr;
            int flag = 0, st = 0, err = 0;
            nux_x_te_face_eps(te, F, 1e-6, &ring, &flag, &st);
            if (ring)
                nux_tefxd_add(te, &ring, h, &err);
            EXPECT_EQ(ring, nullptr);
        }
    return h;
}

std::vector<NUX_FFXD*> tef2ffd_data(NUX_FAFBXD* pair)
{
    std::vector<NUX_FFXD*> v;
    for (NUX_FFXD* d = pair->ffxd0; d;) {
        v.push_back(d);
        d = d->next == pair->ffxd0 ? nullptr : d->next;
    }
    return v;
}

// Frees a run's data, both collections, the box shell and the other face.
void tef2ffd_free(NUX_FFXDH* ff, NUX_TEFXDH* hA, NUX_TEFXDH* hB, NUX_SHELL* sh, NUX_FACE* F)
{
    nux_db_ffxdh(&ff);
    nux_db_tefxdh(&hA);
    nux_db_tefxdh(&hB);
    nux_delete(&sh);
    nux_delete(&F);
}

// Each plane cuts four side faces of the unit box along one curve: the
// level plane through four vertical edges, the tilted one through three
// and through the corner at the origin (a vertex inside the face).
TEST_F(NuxTef2ffd, EdgesAndVerticesInAFaceGiveOneDatumPerCurveEndWithSharedIds)
{
    struct Plane {
        double C[3], U[3], V[3];
        double z(double x, double y) const { return level ? 0.5 : 0.2 * x + 0.3 * y; }
        bool level;
    } planes[] = {{{-1, -1, 0.5}, {3, 0, 0}, {0, 3, 0}, true},
                  {{-1, -1, -0.5}, {3, 0, 0.6}, {0, 3, 0.9}, false}};
    for (const Plane& pl : planes) {
        SCOPED_TRACE(pl.level ? "level" : "tilted");
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        std::vector<NUX_FACE*> box = nuxshelltest::box_faces(lo, hi);
        NUX_SHELL* shA = nuxshelltest::shell_of({box});
        NUX_FACE* F = nuxshelltest::quad_face(pl.C, pl.U, pl.V);
        NUX_TEFXDH* hA = tef2ffd_collect(box, {F});
        NUX_TEFXDH* hB = nux_bld_tefxdh(nullptr);
        NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
        int counter = 0;
        ASSERT_EQ(nux_tef_to_ff(hA, hB, &counter, ff, 1), 0);
        // Four vertical edges, two faces each.
        EXPECT_EQ(counter, 4);
        std::map<int, int> per_id;
        int pairs = 0, data = 0;
        for (NUX_FAFBXD* p = ff->fafbxd0; p;) {
            ++pairs;
            EXPECT_EQ(p->fB, F);
            const auto v = tef2ffd_data(p);
            ASSERT_EQ(v.size(), 2u);
            EXPECT_EQ(v[0]->i0 + v[1]->i0, 0); // one curve starts, one ends
            for (NUX_FFXD* d : v) {
                ++data;
                EXPECT_TRUE(d->i0 == 2 || d->i0 == -2);
                EXPECT_EQ(d->i1, 0);
                EXPECT_NEAR(d->P1[2], pl.z(d->P1[0], d->P1[1]), 1e-9);
                EXPECT_NEAR(std::fabs(d->P1[0] - 0.5), 0.5, 1e-9);
                EXPECT_NEAR(std::fabs(d->P1[1] - 0.5), 0.5, 1e-9);
                EXPECT_NEAR(std::sqrt(d->P2[0] * d->P2[0] + d->P2[1] * d->P2[1] + d->P2[2] * d->P2[2]), 1.0,
                            1e-9);
                EXPECT_EQ(nux_ffxd_vid(d, 0), nux_ffxd_vid(d, 1));
                ++per_id[nux_ffxd_vid(d, 0)];
            }
            p = p->next == ff->fafbxd0 ? nullptr : p->next;
        }
        EXPECT_EQ(pairs, 4);
        EXPECT_EQ(data, 8);
        ASSERT_EQ(per_id.size(), 4u);
        for (const auto& x : per_id) {
            EXPECT_GT(x.first, 0);
            EXPECT_EQ(x.second, 2) << "both faces of an edge carry its point's id";
        }
        // Along each side face the curve runs from the datum of -2 to that of +2
        // along D.
        for (NUX_FAFBXD* p = ff->fafbxd0; p;) {
            const auto v = tef2ffd_data(p);
            NUX_FFXD *s = v[0]->i0 < 0 ? v[0] : v[1], *e = v[0]->i0 < 0 ? v[1] : v[0];
            const double run[3] = {e->P1[0] - s->P1[0], e->P1[1] - s->P1[1], e->P1[2] - s->P1[2]};
            EXPECT_GT(run[0] * s->P2[0] + run[1] * s->P2[1] + run[2] * s->P2[2], 0.5);
            p = p->next == ff->fafbxd0 ? nullptr : p->next;
        }
        EXPECT_EQ(nux_tef_to_ff(nullptr, hB, &counter, ff, 1), -1);
        // Only the edge's own face: one datum per crossing.
        {
            NUX_TEFXDH* h1 = tef2ffd_collect(box, {F});
            NUX_FFXDH* f1 = nux_bld_ffxdh(nullptr);
            int n1 = 0, count = 0;
            ASSERT_EQ(nux_tef_to_ff(h1, hB, &n1, f1, 0), 0);
            for (NUX_FAFBXD* p = f1->fafbxd0; p;) {
                count += (int)tef2ffd_data(p).size();
                p = p->next == f1->fafbxd0 ? nullptr : p->next;
            }
            if (pl.level) {
                EXPECT_EQ(count, 4);
                EXPECT_EQ(n1, 4);
            }
            nux_db_ffxdh(&f1);
            nux_db_tefxdh(&h1);
        }
        nux_db_ffxdh(&ff);
        nux_db_tefxdh(&hA);
        nux_db_tefxdh(&hB);
        NUX_SHELL* s = shA;
        nux_delete(&s);
        nux_delete(&F);
    }
}

double tef2ffd_dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void tef2ffd_cross(const double* a, const double* b, double* c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// The corner of three quads at V, on the box's bottom front edge or at its
// corner: each pair of a box face and a corner face gets one datum at V
// for each ray of their common line that runs into both faces.
TEST_F(NuxTef2ffd, ACornerOfTheOtherShellOnAnEdgeOrAVertexGivesOneDatumPerRayIntoBothFaces)
{
    struct Corner {
        const char* where;
        double V[3];
        double a[3][3];
    } corners[] = {
        {"edge", {0.5, 0, 0}, {{0.4, 0.6, 0.7}, {-0.5, 0.5, 0.6}, {0.1, 0.8, -0.6}}},
        {"vertex", {0, 0, 0}, {{0.8, 0.3, 0.5}, {0.2, 0.9, 0.4}, {0.5, 0.4, -0.3}}},
    };
    for (const Corner& cn : corners) {
        SCOPED_TRACE(cn.where);
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        std::vector<NUX_FACE*> box = nuxshelltest::box_faces(lo, hi);
        NUX_SHELL* shA = nuxshelltest::shell_of({box});
        const double* V = cn.V;
        const auto& a = cn.a;
        std::vector<NUX_FACE*> corner;
        for (int i = 0; i < 3; ++i)
            corner.push_back(nuxshelltest::quad_face(V, a[i], a[(i + 1) % 3]));
        nuxshelltest::link_twins(corner);
        NUX_TEFXDH* hA = tef2ffd_collect(box, corner);
        NUX_TEFXDH* hB = tef2ffd_collect(corner, box);
        NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
        int counter = 0;
        const int r = nux_tef_to_ff(hA, hB, &counter, ff, 1);
        EXPECT_EQ(r, 0);
        int at_V = 0, expected_total = 0;
        for (NUX_FACE* fa : box)
            for (int i = 0; i < 3; ++i) {
                NUX_FACE* fb = corner[(size_t)i];
                double nA[3], nB[3], S[3], Su[3], Sv[3], L[3];
                nux_eval_face_1_n(0.5, 0.5, fa, S, Su, Sv, nA);
                // Only the bottom and front faces hold the edge through V.
                if (std::fabs(tef2ffd_dot(nA, V) - tef2ffd_dot(nA, S)) > 1e-12)
                    continue;
                const int axis = std::fabs(nA[0]) > 0.5 ? 0 : std::fabs(nA[1]) > 0.5 ? 1 : 2;
                nux_eval_face_1_n(0.5, 0.5, fb, S, Su, Sv, nB);
                tef2ffd_cross(nA, nB, L);
                int expected = 0;
                for (int sgn = -1; sgn <= 1; sgn += 2) {
                    const double s[3] = {sgn * L[0], sgn * L[1], sgn * L[2]};
                    // Into the box face: inwards across each of its sides at V.
                    bool in_box = true;
                    for (int j = 0; j < 3; ++j)
                        if (j != axis && (V[j] == 0.0 || V[j] == 1.0))
                            in_box = in_box && (V[j] == 0.0 ? s[j] > 1e-9 : s[j] < -1e-9);
                    // Into the corner face: positive on both of its sides.
                    const double *U = a[i], *W = a[(i + 1) % 3];
                    double UxW[3], sxW[3], Uxs[3];
                    tef2ffd_cross(U, W, UxW);
                    tef2ffd_cross(s, W, sxW);
                    tef2ffd_cross(U, s, Uxs);
                    const double al = tef2ffd_dot(sxW, UxW), be = tef2ffd_dot(Uxs, UxW);
                    if (in_box && al > 1e-9 && be > 1e-9)
                        ++expected;
                }
                expected_total += expected;
                int got = 0;
                for (NUX_FAFBXD* p = ff->fafbxd0; p;) {
                    if (p->fA == fa && p->fB == fb)
                        for (NUX_FFXD* d : tef2ffd_data(p))
                            if (std::fabs(d->P1[0] - V[0]) + std::fabs(d->P1[1]) + std::fabs(d->P1[2]) <
                                1e-9) {
                                ++got;
                                EXPECT_TRUE(d->i0 == 2 || d->i0 == -2);
                                EXPECT_EQ(nux_ffxd_vid(d, 0), nux_ffxd_vid(d, 1));
                            }
                    p = p->next == ff->fafbxd0 ? nullptr : p->next;
                }
                EXPECT_EQ(got, expected)
                    << "box face normal " << nA[0] << " " << nA[1] << " " << nA[2] << ", corner face " << i;
                at_V += got;
            }
        EXPECT_GT(expected_total, 0);
        EXPECT_EQ(at_V, expected_total);
        nux_db_ffxdh(&ff);
        nux_db_tefxdh(&hA);
        nux_db_tefxdh(&hB);
        NUX_SHELL* s = shA;
        nux_delete(&s);
        for (NUX_FACE* f : corner)
            nux_delete(&f);
    }
}

// A cylinder inside the box touching its bottom along x = 0.5: the touching
// points are decided by the tangent edge tests instead of failing, and the
// side faces keep their crossing curves.
TEST_F(NuxTef2ffd, AFaceTouchingAnEdgeIsDecidedByTheTangentTests)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    std::vector<NUX_FACE*> box = nuxshelltest::box_faces(lo, hi);
    NUX_SHELL* shA = nuxshelltest::shell_of({box});
    const double P0[3] = {0.5, -1, 1}, P1[3] = {0.5, 2, 1};
    int st = 0;
    NUX_SURFACE* cyl = nux_srf_cyl(P0, P1, 1.0, &st);
    ASSERT_TRUE(cyl);
    NUX_FACE* F = nux_face_srf(cyl);
    NUX_TEFXDH* hA = tef2ffd_collect(box, {F});
    NUX_TEFXDH* hB = nux_bld_tefxdh(nullptr);
    NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
    int counter = 0;
    EXPECT_EQ(nux_tef_to_ff(hA, hB, &counter, ff, 1), 0);
    const double zc = 1.0 - std::sqrt(0.75);
    int side_data = 0;
    for (NUX_FAFBXD* p = ff->fafbxd0; p;) {
        const auto v = tef2ffd_data(p);
        for (NUX_FFXD* d : v) {
            EXPECT_TRUE(d->i0 == 2 || d->i0 == -2);
            if (p->fA == box[2] || p->fA == box[3]) {
                // x = 0 and x = 1 cut the cylinder along y at height zc.
                EXPECT_EQ(d->i1, 0);
                EXPECT_NEAR(d->P1[2], zc, 1e-6);
                EXPECT_NEAR(std::fabs(d->P2[1]), 1.0, 1e-6);
                ++side_data;
            } else if (p->fA == box[0]) {
                EXPECT_TRUE(d->i1 == 1 || d->i1 == -1) << "the bottom only touches";
                EXPECT_NEAR(d->P1[0], 0.5, 1e-6);
            }
        }
        p = p->next == ff->fafbxd0 ? nullptr : p->next;
    }
    EXPECT_EQ(side_data, 4);
    tef2ffd_free(ff, hA, hB, shA, F);
}

// A cylinder along y touching the unit box along box edges, its end
// circles meeting those edges: inside both edges, or through corners of
// the box. From inside the box each touched face gets one curve start and
// one end on the contact line, both on the circles; from outside, lying on
// the bottom, nothing divides either face.
TEST_F(NuxTef2ffd, FacesTouchingWhereEdgesMeetAreDecidedByTheTangentTests)
{
    struct Row {
        const char* name;
        double y0, zc;
    } rows[] = {{"edges cross inside both", 0.25, 1.0},
                {"circles through corners of the box", 0.0, 1.0},
                {"lying on the bottom", 0.25, -1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool inside = row.zc > 0.0;
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        std::vector<NUX_FACE*> box = nuxshelltest::box_faces(lo, hi);
        NUX_SHELL* shA = nuxshelltest::shell_of({box});
        const double P0[3] = {1, row.y0, row.zc}, P1[3] = {1, 0.75, row.zc};
        int st = 0;
        NUX_SURFACE* cyl = nux_srf_cyl(P0, P1, 1.0, &st);
        ASSERT_TRUE(cyl);
        NUX_FACE* F = nux_face_srf(cyl);
        NUX_TEFXDH* hA = tef2ffd_collect(box, {F});
        NUX_TEFXDH* hB = tef2ffd_collect({F}, box);
        NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
        int counter = 0;
        EXPECT_EQ(nux_tef_to_ff(hA, hB, &counter, ff, 1), 0);
        int pairs = 0;
        for (NUX_FAFBXD* p = ff->fafbxd0; p;) {
            ++pairs;
            const auto v = tef2ffd_data(p);
            // The bottom touches along x = 1, z = 0, the left face along x = 0, z = 1.
            const bool bottom = p->fA == box[0];
            EXPECT_TRUE(bottom || p->fA == box[2]);
            EXPECT_EQ(p->fB, F);
            ASSERT_EQ(v.size(), 2u);
            EXPECT_EQ(v[0]->i0 + v[1]->i0, 0) << "one curve starts, one ends";
            EXPECT_NE(nux_ffxd_vid(v[0], 0), nux_ffxd_vid(v[1], 0));
            EXPECT_NEAR(std::fabs(v[0]->P1[1] - v[1]->P1[1]), 0.75 - row.y0, 1e-9);
            for (NUX_FFXD* d : v) {
                EXPECT_TRUE(d->i0 == 2 || d->i0 == -2);
                EXPECT_TRUE(d->i1 == 1 || d->i1 == -1) << "the faces touch";
                EXPECT_NEAR(d->P1[0], bottom ? 1.0 : 0.0, 1e-9);
                EXPECT_NEAR(d->P1[2], bottom ? 0.0 : 1.0, 1e-9);
                EXPECT_NEAR(std::fabs(d->P2[1]), 1.0, 1e-9) << "along the contact line";
                EXPECT_NE(d->te2, nullptr) << "on the cylinder's circle";
                EXPECT_EQ(d->i5, 1);
                EXPECT_EQ(nux_ffxd_vid(d, 0), nux_ffxd_vid(d, 1));
            }
            p = p->next == ff->fafbxd0 ? nullptr : p->next;
        }
        EXPECT_EQ(pairs, inside ? 2 : 0);
        tef2ffd_free(ff, hA, hB, shA, F);
    }
}

// A box resting on a cylinder along y whose normals point at its axis (as
// a reversed operand has it), one box edge on the contact ruling, the box
// to either side of it: the bottom touches the wall with equal normals and
// both box faces at the edge lie above the wall, so no curve runs along
// the edge and no face pair gets data.
TEST_F(NuxTef2ffd, ABoxEdgeRestingOnAReversedWallGivesNoCurve)
{
    const double r = 0.5;
    for (double x0 : {0.0, -1.0}) {
        SCOPED_TRACE(testing::Message() << "box from x = " << x0);
        const double lo[3] = {x0, 0, r}, hi[3] = {x0 + 1.0, 1, r + 1.0};
        std::vector<NUX_FACE*> box = nuxshelltest::box_faces(lo, hi);
        NUX_SHELL* shA = nuxshelltest::shell_of({box});
        const double P0[3] = {0, -0.5, 0}, P1[3] = {0, 1.5, 0};
        int st = 0;
        NUX_SURFACE* cyl = nux_srf_cyl(P0, P1, r, &st);
        ASSERT_TRUE(cyl);
        NUX_FACE* F = nux_face_srf(cyl);
        F->flipnorm = 1;
        NUX_TEFXDH* hA = tef2ffd_collect(box, {F});
        NUX_TEFXDH* hB = tef2ffd_collect({F}, box);
        NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
        int counter = 0;
        EXPECT_EQ(nux_tef_to_ff(hA, hB, &counter, ff, 1), 0);
        for (NUX_FAFBXD* p = ff->fafbxd0; p;) {
            EXPECT_TRUE(tef2ffd_data(p).empty());
            p = p->next == ff->fafbxd0 ? nullptr : p->next;
        }
        tef2ffd_free(ff, hA, hB, shA, F);
    }
}

// A tilted plane through both poles of a sphere meets its two collapsed
// edges, each at two branches of the circle: at each pole one curve ends
// and one starts, along the circle's tangent there. With the sphere as
// shell B the same data are seen the other way round: sense and direction
// both turned.
TEST_F(NuxTef2ffd, ACollapsedEdgeGivesADatumPerBranchThroughThePole)
{
    const double a = 0.5, C[3] = {0, 0, 0};
    const double O[3] = {-2, 2 * std::sin(a), -2 * std::cos(a)}, U[3] = {4, 0, 0},
                 V[3] = {0, -4 * std::sin(a), 4 * std::cos(a)}, n[3] = {0, std::cos(a), std::sin(a)};
    // (pole x, u on the sphere) -> (sense, D) as seen with the sphere as A
    std::map<std::pair<int, int>, std::pair<int, std::vector<double>>> seen;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k ? "sphere as B" : "sphere as A");
        int st = 0;
        NUX_FACE* S = nux_face_srf(nux_srf_sph(C, 1.0, &st));
        NUX_FACE* F = nuxshelltest::quad_face(O, U, V);
        NUX_TEFXDH* hS = tef2ffd_collect({S}, {F});
        NUX_TEFXDH* hF = tef2ffd_collect({F}, {S});
        NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
        int counter = 0;
        EXPECT_EQ(k ? nux_tef_to_ff(hF, hS, &counter, ff, 1) : nux_tef_to_ff(hS, hF, &counter, ff, 1), 0);
        std::map<int, int> sum, count;
        for (NUX_FAFBXD* p = ff->fafbxd0; p;) {
            EXPECT_EQ(p->fA, k ? F : S);
            for (NUX_FFXD* d : tef2ffd_data(p)) {
                ASSERT_TRUE(d->i0 == 3 || d->i0 == -3);
                EXPECT_EQ(d->i1, 0);
                const int pole = d->P1[0] > 0 ? 1 : -1;
                EXPECT_NEAR(d->P1[0], pole, 1e-9);
                EXPECT_NEAR(tef2ffd_dot(d->P2, d->P2), 1.0, 1e-9);
                EXPECT_NEAR(tef2ffd_dot(d->P2, n), 0.0, 1e-9) << "in the plane";
                EXPECT_NEAR(d->P2[0], 0.0, 1e-9) << "tangent to the sphere";
                EXPECT_NE(k ? d->te2 : d->te1, nullptr) << "names the collapsed edge";
                sum[pole] += d->i0;
                ++count[pole];
                const double* uvS = d->uv[k ? 1 : 0];
                const auto key = std::make_pair(pole, (int)std::lround(uvS[0] * 1000));
                if (k == 0) {
                    seen[key] = {d->i0, {d->P2[0], d->P2[1], d->P2[2]}};
                } else {
                    ASSERT_TRUE(seen.count(key));
                    EXPECT_EQ(d->i0, -seen[key].first);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(d->P2[i], -seen[key].second[(size_t)i], 1e-9);
                }
            }
            p = p->next == ff->fafbxd0 ? nullptr : p->next;
        }
        for (int pole : {-1, 1}) {
            EXPECT_EQ(count[pole], 2) << "two branches at pole " << pole;
            EXPECT_EQ(sum[pole], 0) << "one ends, one starts";
        }
        nux_db_ffxdh(&ff);
        nux_db_tefxdh(&hS);
        nux_db_tefxdh(&hF);
        nux_delete(&S);
        nux_delete(&F);
    }
}

// The saddle z = x y over [0, 1] x [-1, 1] touches the plane face [-1, 1]
// x [0, 1] at the origin, where their edges cross; the two contact
// directions are the axes. The curve along the saddle's edge x = 0 starts
// there into the plane face and ends where that edge leaves it.
TEST_F(NuxTef2ffd, ASaddleTouchingAPlaneWhereEdgesCrossStartsItsCurveThere)
{
    NUX_SURFACE* s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double* P) {
        P[0] = i, P[1] = 2 * j - 1, P[2] = P[0] * P[1];
    });
    NUX_FACE* G = nux_face_srf(s);
    const double C[3] = {-1, 0, 0}, U[3] = {2, 0, 0}, V[3] = {0, 1, 0};
    NUX_FACE* F = nuxshelltest::quad_face(C, U, V);
    NUX_TEFXDH* hA = tef2ffd_collect({F}, {G});
    NUX_TEFXDH* hB = tef2ffd_collect({G}, {F});
    NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
    int counter = 0;
    EXPECT_EQ(nux_tef_to_ff(hA, hB, &counter, ff, 1), 0);
    ASSERT_NE(ff->fafbxd0, nullptr);
    const auto v = tef2ffd_data(ff->fafbxd0);
    ASSERT_EQ(v.size(), 2u);
    NUX_FFXD *st = v[0]->i0 < 0 ? v[0] : v[1], *en = st == v[0] ? v[1] : v[0];
    const double O[3] = {0, 0, 0}, Y[3] = {0, 1, 0};
    EXPECT_EQ(st->i0, -2);
    EXPECT_TRUE(st->i1 == 1 || st->i1 == -1) << "the faces touch at the origin";
    EXPECT_EQ(en->i0, 2);
    EXPECT_EQ(en->i1, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(st->P1[i], O[i], 1e-9);
        EXPECT_NEAR(en->P1[i], Y[i], 1e-9);
        EXPECT_NEAR(st->P2[i], Y[i], 1e-9) << "along the saddle's edge into the plane face";
        EXPECT_NEAR(en->P2[i], Y[i], 1e-9);
    }
    EXPECT_EQ(st->te2, en->te2) << "both on the saddle's edge x = 0";
    EXPECT_NE(st->te2, nullptr);
    EXPECT_EQ(st->i5, 1);
    nux_db_ffxdh(&ff);
    nux_db_tefxdh(&hA);
    nux_db_tefxdh(&hB);
    nux_delete(&G);
    nux_delete(&F);
}

// The face-face data of shells a (as A) and b (as B) from both shells'
// meeting points, every case handled; *hA, *hB the collections.
NUX_FFXDH* tef2ffd_shells(NUX_SHELL* a, NUX_SHELL* b, NUX_TEFXDH** hA, NUX_TEFXDH** hB)
{
    *hA = nux_bld_tefxdh(nullptr);
    *hB = nux_bld_tefxdh(nullptr);
    int err = 0, counter = 0;
    nux_x_tes_faces_eps(a, b, 0.0, 0, *hA, &err);
    nux_x_tes_faces_eps(b, a, 0.0, 0, *hB, &err);
    EXPECT_EQ(err, 0);
    nux_tefxhs_consistent(*hA, *hB);
    NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
    EXPECT_EQ(nux_tef_to_ff(*hA, *hB, &counter, ff, 1), 0);
    return ff;
}

// The unit cube and one moved half its side along x: floors, ceilings,
// fronts and backs overlap with equal normals over x in [0.5, 1]. In each
// pair A's edge at x = 1 runs inside B's face and bounds the overlap, so a
// curve starts at one of its ends and ends at the other: one datum each,
// or no edge piece is built. Nothing else is written for the pair: B's
// corners at x = 0.5 lie inside A's edges, but A's edge runs along B's
// there on one side and leaves B's face on the other (the side is read in
// the loop's sense, which runs against the edge's parameter in two of the
// four faces).
TEST_F(NuxTef2ffd, AnEdgeBoundingACoplanarOverlapGetsADatumAtEachEnd)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1}, l1[3] = {0.5, 0, 0}, h1[3] = {1.5, 1, 1};
    NUX_SHELL *a = nuxshbooltest::box(l0, h0), *b = nuxshbooltest::box(l1, h1);
    NUX_TEFXDH *hA = nullptr, *hB = nullptr;
    NUX_FFXDH* ff = tef2ffd_shells(a, b, &hA, &hB);
    // the coordinate (1 y, 2 z) and level of the plane a face lies in
    auto plane = [](void* f, int* k, double* at) {
        nux_mmbox* bx = nux_box(static_cast<NUX_FACE*>(f));
        for (*k = 1; *k < 3; ++*k)
            if (bx->max[*k] - bx->min[*k] < 1e-9) {
                *at = bx->min[*k];
                return true;
            }
        return false;
    };
    int coplanar = 0;
    for (NUX_FAFBXD* q = ff->fafbxd0; q;) {
        int ka = 0, kb = 0;
        double za = 0.0, zb = 0.0;
        if (plane(q->fA, &ka, &za) && plane(q->fB, &kb, &zb) && ka == kb && std::fabs(za - zb) < 1e-9) {
            SCOPED_TRACE(testing::Message() << "plane " << ka << " at " << za);
            ++coplanar;
            const std::vector<NUX_FFXD*> v = tef2ffd_data(q);
            ASSERT_EQ(v.size(), 2u);
            EXPECT_EQ(v[0]->i0 + v[1]->i0, 0) << "one curve start, one curve end";
            for (NUX_FFXD* d : v) {
                EXPECT_NEAR(d->P1[0], 1.0, 1e-9);
                ASSERT_TRUE(d->i4 && d->te1);
                double e0[3], e1[3];
                nuxshelltest::edge_ends(d->te1, e0, e1);
                EXPECT_NEAR(e0[0], 1.0, 1e-9) << "on A's edge inside B's face";
                EXPECT_NEAR(e1[0], 1.0, 1e-9);
            }
            EXPECT_NEAR(std::fabs(v[0]->P1[3 - ka] - v[1]->P1[3 - ka]), 1.0, 1e-9) << "at the edge's two ends";
        }
        q = q->next == ff->fafbxd0 ? nullptr : q->next;
    }
    EXPECT_EQ(coplanar, 4);
    nux_db_ffxdh(&ff);
    nux_db_tefxdh(&hA);
    nux_db_tefxdh(&hB);
    nux_delete(&a);
    nux_delete(&b);
}


// Coaxial cylinders of radius 0.5 sharing the bottom cap plane (A from z =
// 0 to 2, B to 1), B's seam aligned or turned: the bottom caps coincide
// whole, each circle the whole boundary of its cap and running the same
// way, so no curve starts or ends on them and the caps' pair gets no data,
// whichever shell comes first. Only B's top circle, inside A's wall,
// bounds an overlap: the walls' pair gets data when B comes first.
TEST_F(NuxTef2ffd, CoincidentCapCirclesBoundNoOverlap)
{
    for (const double seam : {0.0, 37.0, 180.0})
        for (int order = 0; order < 2; ++order) {
            SCOPED_TRACE(testing::Message() << "seam " << seam << " order " << order);
            const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2}, Q1[3] = {0, 0, 1};
            NUX_SHELL *a = nuxcyltest::cylinder(P0, P1, 0.5), *b = nuxcyltest::cylinder(P0, Q1, 0.5, seam);
            ASSERT_TRUE(a && b);
            NUX_TEFXDH *hA = nullptr, *hB = nullptr;
            NUX_FFXDH* ff = order ? tef2ffd_shells(b, a, &hA, &hB) : tef2ffd_shells(a, b, &hA, &hB);
            auto bottom = [](void* f) {
                nux_mmbox* bx = nux_box(static_cast<NUX_FACE*>(f));
                return bx->max[2] < 1e-9 && bx->min[2] > -1e-9;
            };
            auto wall = [](void* f) {
                nux_mmbox* bx = nux_box(static_cast<NUX_FACE*>(f));
                return bx->max[2] - bx->min[2] > 0.5;
            };
            size_t caps = 0, walls = 0;
            for (NUX_FAFBXD* q = ff->fafbxd0; q;) {
                if (bottom(q->fA) && bottom(q->fB))
                    caps += tef2ffd_data(q).size();
                if (wall(q->fA) && wall(q->fB))
                    walls += tef2ffd_data(q).size();
                q = q->next == ff->fafbxd0 ? nullptr : q->next;
            }
            EXPECT_EQ(caps, 0u);
            EXPECT_EQ(walls > 0, order == 1);
            nux_db_ffxdh(&ff);
            nux_db_tefxdh(&hA);
            nux_db_tefxdh(&hB);
            nux_delete(&a);
            nux_delete(&b);
        }
}

// Boxes touching the unit cube from outside: along a whole wall, with a
// wall on part of its top, along an edge, at a vertex. The faces in the
// contact planes coincide (or meet along their boundaries) with opposed
// normals: contact -2, where no routine writes data. The conversion says
// so, whichever shell comes first, and the faces in the contact planes get
// no datum.
TEST_F(NuxTef2ffd, FacesCoincidingWithOpposedNormalsGetNoDataAndAreFlagged)
{
    const struct {
        const char* what;
        double lo[3], hi[3];
        bool contact[3]; // planes x = 1, y = 1, z = 1 touched
    } cases[] = {
        {"whole wall", {1, 0, 0}, {2, 1, 1}, {true, false, false}},
        {"part of the top", {0.25, 0.25, 1}, {0.75, 0.75, 2}, {false, false, true}},
        {"edge", {1, 1, 0}, {2, 2, 1}, {true, true, false}},
        {"vertex", {1, 1, 1}, {2, 2, 2}, {true, true, true}},
    };
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1};
    // the plane k = 1 a face lies in, or -1
    auto plane = [](void* f) {
        nux_mmbox* bx = nux_box(static_cast<NUX_FACE*>(f));
        for (int k = 0; k < 3; ++k)
            if (bx->max[k] - bx->min[k] < 1e-9 && std::fabs(bx->min[k] - 1.0) < 1e-9)
                return k;
        return -1;
    };
    for (const auto& c : cases)
        for (int order = 0; order < 2; ++order) {
            SCOPED_TRACE(testing::Message() << c.what << " order " << order);
            NUX_SHELL *a = nuxshbooltest::box(l0, h0), *b = nuxshbooltest::box(c.lo, c.hi);
            NUX_SHELL *s0 = order ? b : a, *s1 = order ? a : b;
            NUX_TEFXDH* hA = nux_bld_tefxdh(nullptr);
            NUX_TEFXDH* hB = nux_bld_tefxdh(nullptr);
            int err = 0, counter = 0, opposed = -1;
            nux_x_tes_faces_eps(s0, s1, 0.0, 0, hA, &err);
            nux_x_tes_faces_eps(s1, s0, 0.0, 0, hB, &err);
            ASSERT_EQ(err, 0);
            nux_tefxhs_consistent(hA, hB);
            NUX_FFXDH* ff = nux_bld_ffxdh(nullptr);
            EXPECT_NE(nux_tef_to_ff_opp(hA, hB, &counter, ff, 1, &opposed), 0);
            EXPECT_EQ(opposed, 1);
            for (NUX_FAFBXD* q = ff->fafbxd0; q;) {
                const int ka = plane(q->fA), kb = plane(q->fB);
                if (ka >= 0 && ka == kb && c.contact[ka]) {
                    EXPECT_EQ(tef2ffd_data(q).size(), 0u) << "plane " << ka;
                }
                q = q->next == ff->fafbxd0 ? nullptr : q->next;
            }
            nux_db_ffxdh(&ff);
            nux_db_tefxdh(&hA);
            nux_db_tefxdh(&hB);
            nux_delete(&a);
            nux_delete(&b);
        }
}

} // namespace
