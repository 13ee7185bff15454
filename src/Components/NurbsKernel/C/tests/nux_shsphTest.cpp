// Sphere shells: the two-face sphere and the octant sphere, their sizes,
// orientation, twin topology and the trimming-edge parameter rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/shells/nux_shsph.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"

namespace {

struct ShsphHeld {
    NUX_SHELL *s;
    explicit ShsphHeld(NUX_SHELL *p) : s(p) {}
    ~ShsphHeld()
    {
        if (s) {
            void *p = s;
            nux_delete(&p);
        }
    }
    ShsphHeld(const ShsphHeld &) = delete;
    ShsphHeld &operator=(const ShsphHeld &) = delete;
};

std::vector<NUX_FACE *> shsph_faces(NUX_SHELL *sh)
{
    std::vector<NUX_FACE *> out;
    for (NUX_FACE *f = sh->face0; f;) {
        out.push_back(f);
        f = f->next;
        if (f == sh->face0 || out.size() > 64)
            break;
    }
    return out;
}

std::vector<NUX_TEDGE *> shsph_edges(NUX_FACE *f)
{
    std::vector<NUX_TEDGE *> out;
    for (NUX_TEDGE *te = f->ob->te0; te;) {
        out.push_back(te);
        te = te->next;
        if (te == f->ob->te0 || out.size() > 64)
            break;
    }
    return out;
}

double shsph_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Largest deviation of |S(u, v) - c| from r over a grid of each face's
// surface domain.
double shsph_radius_error(NUX_SHELL *sh, const double *c, double r)
{
    double worst = 0.0;
    for (NUX_FACE *f : shsph_faces(sh)) {
        double d[4]; // umin, vmin, umax, vmax
        nux_domain(f->srf, d);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                double P[3];
                EXPECT_GE(nux_eval2_0(d[0] + (d[2] - d[0]) * i / 8, d[1] + (d[3] - d[1]) * j / 8, f->srf, P), 0);
                worst = std::fmax(worst, std::fabs(shsph_dist(P, c) - r));
            }
    }
    return worst;
}

// Largest distance of the edge's pedge, mapped through its face's surface,
// from the 3D curve (own or twin's) as a point set; the parameter rule is
// checked apart at the pedge's ends.
double shsph_pedge_dev(NUX_TEDGE *te, int samples = 40)
{
    void *E = nux_edge_of_te(te);
    NUX_FACE *f = nux_face_of_te(te);
    double pd[2];
    nux_domain(te->pedge, pd);
    double worst = 0.0;
    for (int k = 0; k <= samples; ++k) {
        const double s = pd[0] + (pd[1] - pd[0]) * k / samples;
        double uv[2], S[3], C[3], t = 0.0;
        EXPECT_GE(nux_eval1_0(s, te->pedge, uv), 0);
        EXPECT_GE(nux_eval2_0(uv[0], uv[1], f->srf, S), 0);
        EXPECT_EQ(rma_clspt_crv(E, S, 0, &t), 0);
        nux_eval1_0(t, E, C);
        worst = std::fmax(worst, shsph_dist(S, C));
        if (k == 0 || k == samples) {
            // The ends follow the parameter rule exactly.
            nux_eval1_0(te->revedge ? -s : s, E, C);
            EXPECT_LT(shsph_dist(S, C), 1e-12);
        }
    }
    return worst;
}

// Every twin pair links both ways across two faces, exactly one of the two
// holds the 3D curve, gcon 2 and mono 1.
void shsph_expect_twins(NUX_SHELL *sh)
{
    for (NUX_FACE *f : shsph_faces(sh))
        for (NUX_TEDGE *te : shsph_edges(f)) {
            ASSERT_NE(te->twin, nullptr);
            EXPECT_EQ(te->twin->twin, te);
            EXPECT_NE(nux_face_of_te(te->twin), f);
            EXPECT_EQ((te->edge != nullptr) + (te->twin->edge != nullptr), 1);
            EXPECT_EQ(te->gcon, 2);
            EXPECT_EQ(te->mono, 1);
        }
}

TEST(ShsphTwoFace, RadiusCentreAndOrientation)
{
    struct Case {
        double radius;
        bool centred;
        double r;
        int outer, flip;
    };
    const double sq2 = std::sqrt(2.0);
    const Case cases[] = {{0.0, false, sq2, 1, 0}, {1.5, true, 1.5, 1, 0}, {-2.0, false, 2.0, -1, 1}, {-0.25, true, 0.25, -1, 1}};
    const double C[3] = {1.0, -2.0, 3.0}, O[3] = {0, 0, 0};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.radius);
        ShsphHeld sh(nux_sh_sph(k.centred ? C : nullptr, k.radius));
        ASSERT_NE(sh.s, nullptr);
        EXPECT_EQ(sh.s->outer, k.outer);
        const auto faces = shsph_faces(sh.s);
        ASSERT_EQ(faces.size(), 2u);
        for (NUX_FACE *f : faces) {
            EXPECT_EQ(f->flipnorm, k.flip);
            EXPECT_EQ(f->owner, sh.s);
        }
        const double *c = k.centred ? C : O;
        EXPECT_LT(shsph_radius_error(sh.s, c, k.r), 1e-12 * (1 + k.r));
        shsph_expect_twins(sh.s);
        // The parameter-plane curves of the seam follow its circles within
        // pe_tol; the splines' ends lie on it exactly.
        for (NUX_FACE *f : faces) {
            NUX_TEDGE *te = f->ob->te0;
            EXPECT_NEAR(te->pe_tol, 1e-7 * k.r, 1e-20);
            EXPECT_LE(shsph_pedge_dev(te, 640), te->pe_tol);
            void *E = nux_edge_of_te(te);
            double pd[2];
            nux_domain(te->pedge, pd);
            for (int i = 0; i <= 8; ++i) {
                double uv[2], S[3], C[3];
                nux_eval1_0(pd[0] + i, te->pedge, uv);
                nux_eval2_0(uv[0], uv[1], f->srf, S);
                nux_eval1_0(te->revedge ? -(pd[0] + i) : pd[0] + i, E, C);
                EXPECT_LT(shsph_dist(S, C), 1e-12 * (1 + k.r));
            }
        }
        ASSERT_NE(sh.s->box, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(sh.s->box->min[i], c[i] - k.r, 1e-12);
            EXPECT_NEAR(sh.s->box->max[i], c[i] + k.r, 1e-12);
        }
    }
}

// A point of the sphere away from the seam lies in exactly one face.
TEST(ShsphTwoFace, FacesCoverTheSphereOnce)
{
    ShsphHeld sh(nux_sh_sph(nullptr, 0.0));
    const auto faces = shsph_faces(sh.s);
    void *seam = faces[0]->ob->te0->edge;
    ASSERT_NE(seam, nullptr);
    const double r = std::sqrt(2.0);
    int tested = 0;
    const int n = 300;
    for (int k = 0; k < n; ++k) {
        // Fibonacci points over the sphere.
        const double z = 1.0 - (2.0 * k + 1.0) / n;
        const double phi = k * 2.399963229728653;
        const double rho = std::sqrt(1.0 - z * z);
        const double P[3] = {r * rho * std::cos(phi), r * rho * std::sin(phi), r * z};
        double seam_d = 1e9;
        for (int i = 0; i <= 800; ++i) {
            double Q[3];
            nux_eval1_0(8.0 * i / 800, seam, Q);
            seam_d = std::fmin(seam_d, shsph_dist(P, Q));
        }
        if (seam_d < 0.02)
            continue;
        ++tested;
        int inside = 0;
        for (NUX_FACE *f : faces) {
            double uv[2];
            int err = 0;
            ASSERT_EQ(nux_cls_pt_srf(static_cast<NUX_SURFACE *>(f->srf), P, uv, &err), 1);
            double S[3];
            nux_eval2_0(uv[0], uv[1], f->srf, S);
            if (shsph_dist(S, P) > 1e-7)
                continue; // beyond this half's net
            int doubt = 0;
            if (nux_q_f_uv_act(f, uv[0], uv[1], &doubt) == 1)
                ++inside;
        }
        EXPECT_EQ(inside, 1) << P[0] << " " << P[1] << " " << P[2];
    }
    EXPECT_GT(tested, n / 2);
}

// The two faces' areas and volume integrals add up to the sphere's and the
// ball's: the trims neither overlap nor leave a gap (a single conic per
// seam arc made them 4.6e-4 too large) and the face integrals hold their
// tolerance over polygons whose curved edges reach over a knot line.
TEST(ShsphTwoFace, FaceIntegralsGiveTheBall)
{
    const struct {
        double c[3], r;
    } cases[] = {{{0, 0, 0}, 1.0}, {{0.5, -1.25, 2}, 2.5}, {{0, 0, 0}, -1.0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.r);
        ShsphHeld sh(nux_sh_sph(k.c, k.r));
        const double r = std::fabs(k.r);
        double area = 0.0, vol = 0.0;
        for (NUX_FACE *f : shsph_faces(sh.s)) {
            double a = 0, e = 0;
            EXPECT_EQ(nux_mp_area_fac(f, 1e-10, 1e-10, &a, &e), 0);
            area += a;
            NUX_VOL_SRF_DATA d{nullptr, {k.c[0], k.c[1], k.c[2]}};
            double v = 0;
            EXPECT_EQ(nux_integ_face(f, nux_vol_srf_fn, &d, &d.srf, 1e-10, 1e-10, 1, &v, &e), 0);
            vol += v / 3.0;
        }
        EXPECT_NEAR(area, 4.0 * M_PI * r * r, 1e-8 * r * r);
        // Normals flipped with the radius: the inverted ball has the negated volume.
        EXPECT_NEAR(vol, (k.r < 0 ? -4.0 : 4.0) / 3.0 * M_PI * r * r * r, 1e-8 * r * r * r);
    }
}

// Pieces of the curved edges and their tolerance by the wanted accuracy.
TEST(ShsphOctant, ConicPiecesByTolerance)
{
    struct Case {
        double tol, radius;
        int pieces;
        double pe_tol;
    };
    const Case cases[] = {{0.01, 1.0, 2, 0.0011},        {1e-9, 1.0, 16, 7.75e-08}, {1e-4, 1.0, 4, 3.31e-05},
                          {2e-5, 1.0, 6, 4.97e-06},      {0.01, 3.0, 2, 3 * 0.0011}, {0.003, 3.0, 3, 3 * 0.000149}, {1e-6, 1.0, 12, 2e-07},
                          {3e-6, 1.0, 8, 1.76e-06}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.tol);
        SCOPED_TRACE(k.radius);
        int status = -1;
        ShsphHeld sh(nux_sh_sph_wop(nullptr, k.radius, k.tol, &status));
        ASSERT_EQ(status, 0);
        ASSERT_NE(sh.s, nullptr);
        for (NUX_FACE *f : shsph_faces(sh.s)) {
            const auto te = shsph_edges(f);
            ASSERT_EQ(te.size(), 3u);
            // The side along the surface's own v = 0 (or its twin) is exact.
            EXPECT_EQ(te[0]->pe_tol, 0.0);
            for (int i = 1; i < 3; ++i) {
                EXPECT_NEAR(te[i]->pe_tol, k.pe_tol, 1e-15);
                const NUX_CURVE *c = static_cast<const NUX_CURVE *>(te[i]->pedge);
                const NUX_SPLINE *bs = nux_id_object(te[i]->pedge) == NUX_CURVE_ID
                                           ? c->bs0
                                           : static_cast<const NUX_SPLINE *>(te[i]->pedge);
                EXPECT_EQ((bs->n + 1) / 2, k.pieces);
                // The curved sides follow their 3D arcs within the bound.
                EXPECT_LE(shsph_pedge_dev(te[i]), k.pe_tol);
            }
            EXPECT_LT(nuxfacetest::te_rule_gap(te[0], 20), 1e-12 * (1 + k.radius));
        }
    }
}

TEST(ShsphOctant, EightFacesMeetFourAtEachAxisPoint)
{
    const double C[3] = {0.5, 0.25, -1.0};
    const double r = 2.0;
    int status = -1;
    ShsphHeld sh(nux_sh_sph_wop(C, r, 1e-4, &status));
    ASSERT_EQ(status, 0);
    ASSERT_NE(sh.s, nullptr);
    EXPECT_EQ(sh.s->outer, 1);
    const auto faces = shsph_faces(sh.s);
    ASSERT_EQ(faces.size(), 8u);
    shsph_expect_twins(sh.s);
    EXPECT_LT(shsph_radius_error(sh.s, C, r), 1e-12);
    // Face corners in 3D, through each edge's start point.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            double A[3] = {C[0], C[1], C[2]};
            A[axis] += sign * r;
            int meeting = 0;
            for (NUX_FACE *f : faces) {
                int corners = 0;
                for (NUX_TEDGE *te : shsph_edges(f)) {
                    double pd[2], uv[2], S[3];
                    nux_domain(te->pedge, pd);
                    nux_eval1_0(pd[0], te->pedge, uv);
                    nux_eval2_0(uv[0], uv[1], f->srf, S);
                    if (shsph_dist(S, A) < 1e-9)
                        ++corners;
                }
                EXPECT_LE(corners, 1);
                meeting += corners;
            }
            EXPECT_EQ(meeting, 4) << axis << " " << sign;
        }
    for (NUX_FACE *f : faces)
        EXPECT_EQ(f->flipnorm, 0);
}

TEST(ShsphOctant, NegativeRadiusFlipsAndZeroMeansSqrt2)
{
    int status = -1;
    ShsphHeld neg(nux_sh_sph_wop(nullptr, -1.0, 0.01, &status));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(neg.s->outer, -1);
    for (NUX_FACE *f : shsph_faces(neg.s))
        EXPECT_EQ(f->flipnorm, 1);
    const double O[3] = {0, 0, 0};
    EXPECT_LT(shsph_radius_error(neg.s, O, 1.0), 1e-12);
    ShsphHeld zero(nux_sh_sph_wop(nullptr, 0.0, 0.01, &status));
    ASSERT_EQ(status, 0);
    EXPECT_LT(shsph_radius_error(zero.s, O, std::sqrt(2.0)), 1e-12);
}

} // namespace

// Moving or scaling a sphere keeps every member consistent: both kinds
// check clean away from the origin and at any size.
TEST(ShsphChecks, SpheresAwayFromTheOriginCheckClean)
{
    const double centres[][3] = {{1, -2, 3}, {5, 0, 0}, {100, 100, 100}, {0.1, 0.2, 0.3}};
    for (const auto &c : centres)
        for (double r : {0.0, 1.5, -2.0, 10.0}) {
            SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2] << " r " << r);
            ShsphHeld two(nux_sh_sph(c, r));
            ASSERT_NE(two.s, nullptr);
            EXPECT_EQ(nux_check(two.s), 0);
            int st = 0;
            ShsphHeld oct(nux_sh_sph_wop(c, r, 1e-6, &st));
            ASSERT_NE(oct.s, nullptr) << st;
            EXPECT_EQ(nux_check(oct.s), 0);
        }
}
