// Rolling-ball fillets with and without bias: strips between planes
// against the exact arc, biased sections, input and set-up failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fillets/nux_rbf.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_filOcctUtil.h"
#include "nux_filTestUtil.h"

namespace {

struct Rbf : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Control point (i, k) of a surface: i along u, k along v.
const double *rbfT_cp(const NUX_SURFACE *s, int i, int k)
{
    return nuxtest::snode_at(s, i, k)->Pw;
}

TEST_F(Rbf, RightAngleBlendIsAQuarterCircleStrip)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3));
    int err = 99;
    as_fillets_list *l = as_rbf_srf_srf(f.s, w.s, 1.0, 1e-3, 0.01, 1e-5, &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->n, 1);
    as_fillet *fi = l->first->fil;
    NUX_SURFACE *s = fi->srf;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mu, 3);
    EXPECT_EQ(s->mv, 3);
    EXPECT_EQ(s->nv, 1);
    // Rows v = 0 and v = 1 on the planes.
    for (int i = 0; i < s->nu + s->mu; ++i) {
        EXPECT_NEAR(rbfT_cp(s, i, 0)[2], 0.0, 1e-12);
        EXPECT_NEAR(rbfT_cp(s, i, 3)[0], 1.0, 1e-12);
    }
    // Dense samples on the radius-1 cylinder within the fit tolerance.
    double d[4];
    nux_domain(s, d);
    double worst = 0.0;
    for (int i = 0; i <= 30; ++i)
        for (int j = 0; j <= 10; ++j) {
            double P[3];
            nux_eval2_0(d[0] + i * (d[2] - d[0]) / 30, d[1] + j * (d[3] - d[1]) / 10, s, P);
            worst = std::fmax(worst, std::fabs(std::hypot(P[0], P[2] - 1.0) - 1.0));
        }
    EXPECT_LT(worst, 1e-3);
    // Parameter-space rails over their surfaces reach the 3D rails.
    double dr[2];
    nux_domain(fi->rail1, dr);
    for (int k = 0; k <= 4; ++k) {
        const double t = dr[0] + k * (dr[1] - dr[0]) / 4;
        double R[3], uv[2], Q[3];
        nux_eval1_0(t, fi->rail1, R);
        nux_eval1_0(t, fi->pcrv1, uv);
        nux_eval2_0(uv[0], uv[1], f.s, Q);
        EXPECT_NEAR(std::hypot(Q[0] - R[0], Q[1] - R[1]), 0.0, 1e-5);
        nux_eval1_0(t, fi->rail2, R);
        nux_eval1_0(t, fi->pcrv2, uv);
        nux_eval2_0(uv[0], uv[1], w.s, Q);
        EXPECT_NEAR(std::hypot(Q[1] - R[1], Q[2] - R[2]), 0.0, 1e-5);
    }
    as_db_fillets_list(&l, 0);
}

// The smallest effective bias puts both handles on the meeting point of
// the end tangents: the corner line x = 1, z = 0.
TEST_F(Rbf, SmallestBiasReachesTheCorner)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3));
    for (double b : {0.0, 0.1, 0.375 * std::cos(M_PI / 4)}) {
        SCOPED_TRACE(b);
        int err = 99;
        as_fillets_list *l = as_rbf_srf_srf_bias(f.s, w.s, 1.0, 1, &b, 1e-3, 0.01, 1e-5, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(l, nullptr);
        NUX_SURFACE *s = l->first->fil->srf;
        for (int i = 0; i < s->nu + s->mu; ++i)
            for (int k : {1, 2}) {
                EXPECT_NEAR(rbfT_cp(s, i, k)[0], 1.0, 1e-9);
                EXPECT_NEAR(rbfT_cp(s, i, k)[2], 0.0, 1e-9);
            }
        as_db_fillets_list(&l, 0);
    }
    // A larger bias shortens the handles towards the chord.
    double P[12];
    const double P1[3] = {0, 0, 0}, P2[3] = {1, 0, 1}, C[3] = {0, 0, 1}, T[3] = {0, 1, 0};
    as_rbf_xse_cubic(P1, P2, C, T, 1.0, 1, 1.0, P);
    EXPECT_GT(P[3], 0.0);
    EXPECT_LT(P[3], 1.0);
    EXPECT_NEAR(P[5], 0.0, 1e-15);
    // Without bias the usual arc cubic: handles 4/3 tan(theta/4).
    as_rbf_xse_cubic(P1, P2, C, T, 1.0, 0, 0.0, P);
    EXPECT_NEAR(P[3], 4.0 / 3.0 * std::tan(M_PI / 8), 1e-12);
    EXPECT_NEAR(P[8], 1.0 - 4.0 / 3.0 * std::tan(M_PI / 8), 1e-12);
}

TEST_F(Rbf, FailuresAndNoBlend)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3));
    nuxtest::HeldSrf t(nuxtest::fil_ceiling(-1, 2, 3, 5.0));
    struct Case {
        const char *what;
        NUX_SURFACE *a, *b;
        double r;
        int err;
    };
    const Case cases[] = {
        {"radius below the machine tolerance", f.s, w.s, 0.5 * NUX_tol_machsqrt, -1},
        {"missing surface", nullptr, w.s, 1.0, -1},
        {"the ball touches nothing", f.s, t.s, 1.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int err = 99;
        EXPECT_EQ(as_rbf_srf_srf(c.a, c.b, c.r, 1e-3, 0.01, 1e-5, &err), nullptr);
        EXPECT_EQ(err, c.err);
    }
}

// Every strip touches both surfaces along its rails with the ball's
// centre at r from both and the normals agreeing, over smooth, curved and
// bent base surfaces and spines that end on surface boundaries.
TEST_F(Rbf, StripsTouchBothSurfaces)
{
    nuxtest::HeldSrf floor(nuxtest::fil_floor(-1, 2, 3)), wall(nuxtest::fil_wall(1, -1, 2, 3)),
        smooth(nuxtest::fil_bent_floor(0.3, 1)),
        square(nuxtest::fil_square(2.5, 0.0, false)), post(nuxtest::fil_cylinder(1.0, -1.0, 3.0, false)),
        pipe(nuxtest::fil_cylinder(1.0, -3.0, 3.0, true));
    struct Case {
        const char *what;
        NUX_SURFACE *a, *b;
        double r;
        int strips; // at least
    };
    const Case cases[] = {
        {"planes at a right angle", floor.s, wall.s, 0.5, 1},
        {"floor and a post", square.s, post.s, 0.5, 1},
        {"tangent-continuous floor", smooth.s, wall.s, 0.5, 1},
        {"floor in a pipe, radius near the pipe's", square.s, pipe.s, 0.9, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int err = 99;
        as_fillets_list *l = as_rbf_srf_srf(c.a, c.b, c.r, 1e-3, 0.01, 1e-5, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(l, nullptr);
        EXPECT_GE(l->n, c.strips);
        for (as_fillets_list_entry *e = l->first; e; e = e->next) {
            const nuxtest::FilMisfit m = nuxtest::fil_misfit(e->fil->srf, c.a, c.b, c.r);
            EXPECT_TRUE(m.ok);
            EXPECT_LT(m.off, 1e-3);
            EXPECT_LT(m.centre, 2e-3);
            EXPECT_LT(m.sine, 0.01);
        }
        as_db_fillets_list(&l, 0);
    }
}

// Between two crossing bicubic sheets the ball rolls on the intersection
// of their procedural offsets: every cross section touches both sheets,
// its centre lies r off both and its points on the circle about it.
TEST_F(Rbf, BicubicSheetsGetAFillet)
{
    nuxtest::HeldSrf a(nuxtest::fil_wave_floor()), b(nuxtest::fil_wave_wall());
    const double r = 0.3, fit_tol = 1e-3;
    int err = 99;
    as_fillets_list *l = as_rbf_srf_srf(a.s, b.s, r, fit_tol, 0.01, 1e-5, &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(l, nullptr);
    ASSERT_GE(l->n, 1);
    for (as_fillets_list_entry *e = l->first; e; e = e->next) {
        const nuxtest::FilSections f = nuxtest::fil_sections(e->fil->srf, a.s, b.s, r);
        EXPECT_TRUE(f.ok);
        EXPECT_LT(f.contact, fit_tol);
        EXPECT_LT(f.centre, fit_tol);
        EXPECT_LT(f.circle, fit_tol);
    }
    as_db_fillets_list(&l, 0);
}

// A knot line with only a curvature jump keeps one key and the strips
// merge into one fillet; a crease there (two planes at an angle as one
// degree-1 surface) gives two fillets with different keys, kept apart.
TEST_F(Rbf, KnotLinesAndKeys)
{
    for (int smooth : {1, 0}) {
        SCOPED_TRACE(smooth);
        nuxtest::HeldSrf f(nuxtest::fil_bent_floor(0.3, smooth)), w(nuxtest::fil_wall(1, -1, 2, 3));
        int err = 99;
        as_fillets_list *l = as_rbf_srf_srf(f.s, w.s, 0.5, 1e-3, 0.01, 1e-5, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->n, smooth ? 1 : 2);
        if (!smooth) {
            EXPECT_NE(l->first->fil->key, l->first->next->fil->key);
        }
        // Each fillet touches both surfaces (near the crease its ball
        // reaches into the other facet, so no centre test).
        for (as_fillets_list_entry *e = l->first; e; e = e->next) {
            const nuxtest::FilSections s = nuxtest::fil_sections(e->fil->srf, f.s, w.s, 0.5);
            EXPECT_TRUE(s.ok);
            EXPECT_LT(s.contact, 1e-3);
        }
        as_db_fillets_list(&l, 0);
    }
}

// FNV-1a over the bytes of doubles: the digest sees every bit.
struct RbfDigest {
    uint64_t h = 14695981039346656037ull;
    void add(double x)
    {
        unsigned char b[sizeof x];
        std::memcpy(b, &x, sizeof x);
        for (unsigned char c : b)
            h = (h ^ c) * 1099511628211ull;
    }
    void add(const NUX_SPLINE *bs)
    {
        add(bs->n);
        for (const NUX_CNODE *n = bs->node0; n; n = n->next) {
            if (n->t)
                add(*n->t);
            for (int k = 0; n->Pw && k < bs->dim + (bs->rat ? 1 : 0); ++k)
                add(n->Pw[k]);
        }
    }
};

// The work around the prescribed steps (span data made once per check,
// guesses without a spline of their own) leaves every bit of the fillet
// as it was: the box edge, the cylinder's top edge and a wavy pair give
// the digests recorded before that work was cut.
TEST_F(Rbf, ResultsKeepTheirBits)
{
    struct Case {
        int kind;
        uint64_t want;
    };
    const Case cases[] = {{0, 0xdedd2a12aaaa2715ull}, {1, 0xc896b00848460ea1ull}, {2, 0x433fd5559203d707ull}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        NUX_SURFACE *a = nullptr, *b = nullptr;
        double r = 1.0;
        if (c.kind == 0) {
            a = nuxtest::fil_ceiling(-1, 2, 3, 0.0);
            b = nuxtest::fil_wall(1, -2, 1, 3);
        } else if (c.kind == 1) {
            a = nuxtest::fil_ceiling(-2, 2, 4, 0.0);
            for (NUX_SNODE *n = a->node0; n; n = n->unext)
                for (NUX_SNODE *m = n; m; m = m->vnext)
                    if (m->Pw)
                        m->Pw[1] -= 2.0;
            b = nuxtest::fil_cylinder(1.0, -3, 1, true);
            r = 0.25;
        } else {
            a = nuxtest::fil_wave_floor();
            b = nuxtest::fil_wave_wall();
            r = 0.5;
        }
        nuxtest::HeldSrf ha(a), hb(b);
        int err = 99;
        as_fillets_list *l = as_rbf_srf_srf(a, b, r, 1e-3, 0.01, 1e-5, &err);
        ASSERT_NE(l, nullptr);
        RbfDigest g;
        g.add(err);
        for (as_fillets_list_entry *e = l->first; e; e = e->next) {
            const NUX_SURFACE *s = e->fil->srf;
            g.add(s->nu);
            g.add(s->nv);
            for (const NUX_SNODE *n = s->node0; n; n = n->unext)
                for (const NUX_SNODE *m = n; m; m = m->vnext) {
                    g.add(*m->u);
                    g.add(*m->v);
                    for (int k = 0; m->Pw && k < 3; ++k)
                        g.add(m->Pw[k]);
                }
            for (const NUX_SPLINE *bs : {e->fil->rail1, e->fil->rail2, e->fil->pcrv1, e->fil->pcrv2})
                g.add(bs);
        }
        as_db_fillets_list(&l, 0);
        EXPECT_EQ(g.h, c.want) << std::hex << g.h;
    }
}

#ifdef KR_HAVE_OCCT_FILLET
// The rolling-ball strip of a box edge (the top facing down, the side
// facing in) lies on OpenCASCADE's fillet of that edge: both on the
// radius-1 cylinder within the fit tolerance at dense samples.
TEST_F(Rbf, BoxEdgeBesideOpenCascade)
{
    const TopoDS_Face ff = nuxtest::occt_box_fillet_face(1.0);
    ASSERT_FALSE(ff.IsNull());
    BRepAdaptor_Surface peer(ff);
    nuxtest::HeldSrf top(nuxtest::fil_ceiling(-1, 2, 3, 0.0)), side(nuxtest::fil_wall(1, -2, 1, 3));
    int err = 99;
    as_fillets_list *l = as_rbf_srf_srf(top.s, side.s, 1.0, 1e-3, 0.01, 1e-5, &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(l, nullptr);
    NUX_SURFACE *s = l->first->fil->srf;
    double d[4], ours = 0.0, theirs = 0.0, apart = 0.0;
    nux_domain(s, d);
    const double pu0 = peer.FirstUParameter(), pu1 = peer.LastUParameter(), pv0 = peer.FirstVParameter(),
                 pv1 = peer.LastVParameter();
    GeomAPI_ProjectPointOnSurf proj;
    nuxtest::occt_projector(ff, proj);
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 10; ++j) {
            double P[3];
            nux_eval2_0(d[0] + i * (d[2] - d[0]) / 40, d[1] + j * (d[3] - d[1]) / 10, s, P);
            ours = std::fmax(ours, std::fabs(std::hypot(P[0], P[2] + 1.0) - 1.0));
            const gp_Pnt Q = peer.Value(pu0 + i * (pu1 - pu0) / 40, pv0 + j * (pv1 - pv0) / 10);
            theirs = std::fmax(theirs, std::fabs(std::hypot(Q.X(), Q.Z() + 1.0) - 1.0));
            proj.Perform(gp_Pnt(P[0], P[1], P[2]));
            ASSERT_TRUE(proj.IsDone());
            ASSERT_GT(proj.NbPoints(), 0);
            apart = std::fmax(apart, proj.LowerDistance());
        }
    EXPECT_LT(ours, 1e-3);
    EXPECT_LT(theirs, 1e-3);
    EXPECT_LT(apart, 1e-3);
    as_db_fillets_list(&l, 0);
}
#endif

} // namespace

namespace {

// A ball rolling between the unit sphere (poles on the x axis) and the
// plane z = d (or y = d) touches the sphere along the circle z = delta
// (y = delta), which runs past the pole (1, 0, 0) at delta. Across z, side
// +1 crosses the sphere's seam there, side -1 runs 1.6e-5 inside the
// sphere by the pole (within the fillet's tolerance); across y, side +1
// runs along the seam's meridian. The fitter's rail pcurve left the domain
// by 0.43 and strayed 0.64 from the rail at 1e-6; the pullback past the
// pole, with enough halvings beside it and judging the rail by its feet on
// the sphere, keeps it within ptol of them. Along the seam's meridian the
// sections between the strip's ends were never solved (their answers lie
// just across the seam from the guess), and the rail of the two end
// sections strayed 0.023 from the sphere.
TEST_F(Rbf, RailPassingBySpherePoleKeepsItsPCurve)
{
    const double C[3] = {0, 0, 0}, rb = 0.3, ptol = 1e-5, ftol = 1e-3;
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(sph.s, nullptr);
    double sd[4];
    nuxtest::srf_domain(sph.s, sd);
    for (int axis : {2, 1})
        for (double delta : {1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3})
            for (int side : {1, -1}) {
                SCOPED_TRACE(testing::Message() << "axis " << axis << " delta " << delta << " side " << side);
                const double d = side * (rb + delta * (1 + rb));
                // a plane patch facing the sphere's side of it
                const int o = 3 - axis;
                double P0[3], P1[3], P2[3];
                for (double *P : {P0, P1, P2}) {
                    P[0] = 0.3;
                    P[axis] = d;
                    P[o] = -0.6;
                }
                P2[0] = 1.6;
                P1[o] = 0.6;
                const double a[3] = {P1[0] - P0[0], P1[1] - P0[1], P1[2] - P0[2]},
                             b[3] = {P2[0] - P0[0], P2[1] - P0[1], P2[2] - P0[2]};
                const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                if (n[axis] * side > 0) {
                    std::swap(P0[o], P1[o]);
                    P2[o] = P0[o];
                }
                nuxtest::HeldSrf pl(nux_srf_pln(P0, P1, P2));
                int err = 99;
                as_fillets_list *l = as_rbf_srf_srf(sph.s, pl.s, rb, ftol, 0.01, ptol, &err);
                EXPECT_EQ(err, 0);
                ASSERT_NE(l, nullptr);
                double nearest = 1.0, off = 0.0;
                for (as_fillets_list_entry *e = l->first; e; e = e->next) {
                    as_fillet *fi = e->fil;
                    double dr[2];
                    nux_domain(fi->rail1, dr);
                    // the pcurve's points against the rail's feet on the
                    // sphere (R / |R|), at the same parameter or the closest
                    double g = 0.0, out = 0.0;
                    for (int k = 0; k <= 400; ++k) {
                        const double t = dr[0] + k * (dr[1] - dr[0]) / 400;
                        double uv[2], S[3], R[3];
                        nux_eval1_0(t, fi->rail1, R);
                        nearest = std::fmin(nearest, std::hypot(R[0] - 1.0, R[1], R[2]));
                        off = std::fmax(off, std::fabs(std::hypot(R[0], R[1], R[2]) - 1.0));
                        nux_eval1_0(t, fi->pcrv1, uv);
                        out = std::fmax(out, std::fmax(std::fmax(sd[0] - uv[0], uv[0] - sd[2]),
                                                       std::fmax(sd[1] - uv[1], uv[1] - sd[3])));
                        nux_eval2_0(uv[0], uv[1], sph.s, S);
                        double best = 1.0, c = t;
                        for (int pass = 0; pass < 2; ++pass) {
                            if (pass == 1 && rma_clspt_crv(fi->rail1, S, 10, &c) < 0)
                                break;
                            nux_eval1_0(pass ? c : t, fi->rail1, R);
                            const double r = std::hypot(R[0], R[1], R[2]);
                            best = std::fmin(best, std::hypot(S[0] - R[0] / r, S[1] - R[1] / r, S[2] - R[2] / r));
                        }
                        g = std::fmax(g, best);
                    }
                    EXPECT_LE(out, 1e-9) << "left the domain";
                    EXPECT_LE(g, ptol);
                }
                // the rail runs by the pole, on the sphere within the
                // fillet's tolerance
                EXPECT_LT(nearest, std::fmax(2.0 * delta, 2e-5));
                EXPECT_LE(off, ftol);
                as_db_fillets_list(&l, 0);
            }
}

} // namespace
