// Property records of analytic surfaces and the torus and segment
// builders: the record a closest-point or intersection routine reads back
// describes the surface the builder made, and a net that fails its shape
// test is treated as a general surface.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// Two equal chords spanning a quarter of the unit circle have this total length: each covers 45
// degrees and measures 2 sin(pi/8), together about 1.5307 against a true arc of 1.5708. The torus
// test expects each quarter arc to take up this much parameter range, times its radius.
const double srfpro_k = 4.0 * std::sin(M_PI / 8.0);

double srfpro_dist(const double *A, const double *B)
{
    return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
}

// A tolerance of 0 demands exact equality, which some callers use on purpose.
void srfpro_expect_vec(const double *got, double x, double y, double z, double tol)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// The procedural definition evaluates a plain copy of the same sphere.
NUX_SURFACE *srfpro_shadow = nullptr;
// Ignores the surface it is called for and reads srfpro_shadow, which must therefore be set before
// the first evaluation. Orders above 1 are refused with -1, since just S, Su and Sv are computed.
int srfpro_prc_eval(double u, double v, int Ku, int Kv, NUX_SURFACE *, double **out)
{
    if (Ku > 1 || Kv > 1)
        return -1;
    double S[3], Su[3], Sv[3];
    nux_eval_srf_1(u, v, srfpro_shadow, S, Su, Sv);
    const double *src[3] = {S, Su, Sv};
    // The total order of a partial is capped at the larger of the two requested orders. For (1, 1)
    // that gives J = 1, so the loops visit S, Su and Sv and skip Suv; o counts the visited
    // partials and a null slot still uses up its number.
    const int J = Ku > Kv ? Ku : Kv;
    int o = 0;
    for (int j = 0; j <= Kv; ++j)
        for (int i = 0; i <= (Ku < J - j ? Ku : J - j); ++i, ++o)
            if (out[o])
                for (int k = 0; k < 3; ++k)
                    out[o][k] = src[j ? 2 : i][k];
    return 0;
}
// Nothing was allocated for the definition, and the shadow sphere belongs to the test, so there is
// nothing to release.
int srfpro_prc_free(NUX_PRC_SRF **)
{
    return 0;
}

} // namespace

class NuxSrfPro : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfPro, SphereRecordIsCachedUntilTheNetChanges)
{
    const double C[3] = {0, 0, 0};
    // A start value other than 0 makes the later check for 0 prove that a call really wrote the
    // status.
    int st = 9;
    HeldSrf s(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(nux_get_srf_type(s.s), 4);
    auto *rec = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(s.s, &st));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(rec->srf, s.s);
    EXPECT_EQ(rec->kind, 1);
    EXPECT_EQ(rec->orient, 1);
    // Four arcs make the full turn around the axis and two make the half circle from pole to pole.
    EXPECT_EQ(rec->narc_u, 4);
    EXPECT_EQ(rec->narc_v, 2);
    srfpro_expect_vec(rec->centre, 0, 0, 0, 1e-14);
    // Either sign of the axis is accepted. The reference direction must be a unit vector
    // perpendicular to it, hence no x component and a squared length of 1 in y and z.
    EXPECT_NEAR(std::fabs(rec->axis[0]), 1.0, 1e-14);
    EXPECT_NEAR(rec->radius, 1.0, 1e-14);
    EXPECT_NEAR(rec->ref_dir[0], 0.0, 1e-14);
    EXPECT_NEAR(rec->ref_dir[1] * rec->ref_dir[1] + rec->ref_dir[2] * rec->ref_dir[2], 1.0, 1e-14);
    // Asked again: the cached record, not a new one.
    EXPECT_EQ(nux_get_srf_pro(s.s, &st), rec);
    // A changed net drops the record; the next request derives it afresh
    // and sees that the net is no longer a sphere.
    s->node0->vnext->unext->Pw[0] += 0.3;
    // Writing to a control point directly notifies nobody, so the cached record would go on
    // describing the old sphere without this call. The pointer rec must not be used after it.
    nux_srf_drop_derived(s.s);
    EXPECT_EQ(nux_get_srf_type(s.s), 0);
    EXPECT_EQ(nux_get_srf_pro(s.s, &st), nullptr);
}

TEST_F(NuxSrfPro, CylinderAndConeRecords)
{
    const double P0[3] = {0.5, 0, 0}, P1[3] = {-0.5, 0, 0};
    int st = 9;
    HeldSrf c(nux_srf_cyl(P0, P1, 0.025, &st));
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(nux_get_srf_type(c.s), 2);
    auto *cyl = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(c.s, &st));
    ASSERT_NE(cyl, nullptr);
    EXPECT_EQ(cyl->kind, 2);
    EXPECT_EQ(cyl->orient, 1);
    EXPECT_EQ(cyl->narc, 4);
    EXPECT_NEAR(cyl->length, 1.0, 1e-14);
    EXPECT_NEAR(cyl->radius, 0.025, 1e-15);
    srfpro_expect_vec(cyl->cen0, 0.5, 0, 0, 1e-14);
    srfpro_expect_vec(cyl->cen1, -0.5, 0, 0, 1e-14);
    // The axis is the unit vector from cen0 to cen1, here from x = 0.5 to x = -0.5.
    srfpro_expect_vec(cyl->axis, -1, 0, 0, 1e-14);
    EXPECT_EQ(cyl->arcs[0].bs, nullptr); // the scratch row is gone

    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 1};
    // The radius shrinks from 1 at z = 0 to 0 at z = 1. The record puts the smaller end first, so
    // cen0 is the apex at z = 1 and the axis points down, against the order the builder was given.
    HeldSrf k(nux_srf_cne(A, B, 1.0, 0.0, &st));
    ASSERT_NE(k.s, nullptr);
    EXPECT_EQ(nux_get_srf_type(k.s), 3);
    auto *cne = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(k.s, &st));
    ASSERT_NE(cne, nullptr);
    EXPECT_EQ(cne->kind, 2); // along v, shrinking with v
    EXPECT_EQ(cne->orient, 1);
    EXPECT_EQ(cne->rad0, 0.0);
    EXPECT_NEAR(cne->rad1, 1.0, 1e-14);
    srfpro_expect_vec(cne->cen0, 0, 0, 1, 1e-14); // the apex
    srfpro_expect_vec(cne->cen1, 0, 0, 0, 1e-14);
    srfpro_expect_vec(cne->axis, 0, 0, -1, 1e-14);
    EXPECT_NEAR(cne->height, 1.0, 1e-14);

    // A frustum growing along v keeps its order.
    HeldSrf f(nux_srf_cne(A, B, 0.5, 2.0, &st));
    auto *fr = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(f.s, &st));
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(fr->kind, 0);
    EXPECT_NEAR(fr->rad0, 0.5, 1e-14);
    EXPECT_NEAR(fr->rad1, 2.0, 1e-14);
    srfpro_expect_vec(fr->axis, 0, 0, 1, 1e-14);

    // The approximation carries no type and no record.
    HeldSrf a(nux_srf_cne_fit(A, B, 1.0, 0.5, 1e-4, &st));
    ASSERT_NE(a.s, nullptr);
    EXPECT_EQ(nux_get_srf_type(a.s), 0);
    EXPECT_EQ(nux_get_srf_pro(a.s, &st), nullptr);
}

TEST_F(NuxSrfPro, PlaneRecords)
{
    const double P0[3] = {1, 1, 0}, P1[3] = {3, 1, 0}, P2[3] = {1, 4, 0};
    HeldSrf p(nux_srf_pln(P0, P1, P2));
    ASSERT_NE(p.s, nullptr);
    EXPECT_EQ(nux_get_srf_type(p.s), 1);
    int st = 9;
    auto *pl = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(p.s, &st));
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->kind, 1);
    // A plane built from three points is a parallelogram, so its edge vectors describe it fully:
    // u_dir = P1 - P0 = (2, 0, 0) and v_dir = P2 - P0 = (0, 3, 0).
    EXPECT_EQ(pl->prll, 1);
    srfpro_expect_vec(pl->origin, 1, 1, 0, 1e-15);
    srfpro_expect_vec(pl->u_dir, 2, 0, 0, 1e-15);
    srfpro_expect_vec(pl->v_dir, 0, 3, 0, 1e-15);
    srfpro_expect_vec(pl->normal, 0, 0, 1, 1e-15);
    // The products of the edge vectors: uu = 2 * 2 and vv = 3 * 3, with uv = 0 as the edges are
    // perpendicular. The determinant is uv * uv - uu * vv = 0 - 4 * 9 = -36, so it is negative for
    // a proper patch.
    EXPECT_DOUBLE_EQ(pl->uu, 4.0);
    EXPECT_DOUBLE_EQ(pl->vv, 9.0);
    EXPECT_DOUBLE_EQ(pl->uv, 0.0);
    EXPECT_DOUBLE_EQ(pl->det, -36.0);

    // A trapezoid: side AB has length 2 and the opposite side DC has length 1. No single pair of
    // edge vectors fits it, so the record clears prll and leaves u_dir and det at zero while
    // origin and normal stay valid.
    const double A[3] = {0, 0, 0}, B[3] = {2, 0, 0}, C[3] = {1, 1, 0}, D[3] = {0, 1, 0};
    HeldSrf q(nux_srf_4pt(A, B, C, D));
    ASSERT_NE(q.s, nullptr);
    NUX_SRF_PRO rec;
    ASSERT_EQ(nux_pro_srf(q.s, &rec), 1);
    EXPECT_EQ(rec.stype, 21);
    EXPECT_EQ(rec.pro.pln.prll, 0);
    srfpro_expect_vec(rec.pro.pln.u_dir, 0, 0, 0, 0);
    EXPECT_EQ(rec.pro.pln.det, 0.0);
    EXPECT_NEAR(std::fabs(rec.pro.pln.normal[2]), 1.0, 1e-15);
    EXPECT_NEAR(rec.pro.pln.origin[2], 0.0, 1e-15);
    // Filling a record caches nothing.
    EXPECT_EQ(q->sub_str, nullptr);

    // A plane-typed patch that is not flat is a general surface.
    HeldSrf w(nux_srf_pln(P0, P1, P2));
    // The other control points stay at z = 0, so lifting this one means no single plane holds the
    // net. The derived data is then dropped so that the type is worked out from the changed net.
    w->noden->Pw[2] = 0.5;
    nux_srf_drop_derived(w.s);
    EXPECT_EQ(nux_get_srf_type(w.s), 0);
}

TEST_F(NuxSrfPro, ProceduralSurfacesReportNoAnalyticType)
{
    const double C[3] = {0, 0, 0};
    int st = 9;
    // The callback evaluates the second sphere, so it never has to evaluate the surface it is
    // attached to. Locals are destroyed in reverse order, so shadow goes before s, and the free
    // callback must not touch it.
    HeldSrf s(nux_srf_sph(C, 2.0, &st)), shadow(nux_srf_sph(C, 2.0, &st));
    ASSERT_NE(s.s, nullptr);
    srfpro_shadow = shadow.s;
    NUX_PRC_SRF *r = nux_prc_srf_bld(s.s, 0.0, 1, nullptr, nullptr, srfpro_prc_eval, nullptr, srfpro_prc_free);
    nux_sub_str_add(&s->sub_str, r, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 1);
    // The type query reports 0 for a procedural surface and leaves no entry 35 behind. The record
    // query still reads the net, so it finds the sphere of radius 2; a caller that must respect
    // the procedural definition has to ask for the type first.
    EXPECT_EQ(nux_get_srf_type(s.s), 0);
    EXPECT_EQ(nux_sub_str_get(&s->sub_str, 35), nullptr);
    auto *sph = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(s.s, &st));
    ASSERT_NE(sph, nullptr);
    EXPECT_NEAR(sph->radius, 2.0, 1e-14);
}

TEST_F(NuxSrfPro, FullTorus)
{
    const double C[3] = {1, 2, 3};
    // Not const, because the builder normalises the axis in the caller's array.
    double D[3] = {0, 0, 2};
    int st = 9;
    HeldSrf t(nux_srf_tor(C, D, 3.0, 0.5, &st));
    ASSERT_NE(t.s, nullptr);
    EXPECT_EQ(st, 0);
    srfpro_expect_vec(D, 0, 0, 1, 0); // normalised in place
    EXPECT_EQ(t->stype, 5);
    double d[4];
    nuxtest::srf_domain(t.s, d);
    // Four quarter arcs per direction: about 4 * 1.5307 * 3 = 18.37 around the axis and 4 * 1.5307
    // * 0.5 = 3.06 around the tube.
    EXPECT_NEAR(d[2] - d[0], 4 * srfpro_k * 3.0, 1e-13);
    EXPECT_NEAR(d[3] - d[1], 4 * srfpro_k * 0.5, 1e-13);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            double S[3], N[3];
            nux_eval_srf_0_n(d[0] + (d[2] - d[0]) * i / 8.0, d[1] + (d[3] - d[1]) * j / 8.0, t.s, S, N);
            const double x = S[0] - C[0], y = S[1] - C[1], z = S[2] - C[2], rho = std::hypot(x, y);
            // G is the point of the tube's centre circle nearest to S, relative to C, and M leads
            // from there to S. M must be as long as the minor radius and parallel to the normal.
            // rho is at least 3 - 0.5 = 2.5 on this torus, so the division is sound.
            const double G[3] = {3.0 * x / rho, 3.0 * y / rho, 0.0};
            const double M[3] = {x - G[0], y - G[1], z};
            EXPECT_NEAR(std::sqrt(M[0] * M[0] + M[1] * M[1] + M[2] * M[2]), 0.5, 1e-13);
            EXPECT_NEAR((M[0] * N[0] + M[1] * N[1] + M[2] * N[2]) / 0.5, 1.0,
                        1e-12); // away from the tube centre
        }
    // v = 0 starts below the tube centre.
    double S[3];
    nux_eval_srf_0(d[0], d[1], t.s, S);
    EXPECT_NEAR(S[2], 2.5, 1e-14);
    EXPECT_EQ(nux_get_srf_type(t.s), 5);
    auto *tor = static_cast<NUX_PRO_TOR *>(nux_get_srf_pro(t.s, &st));
    ASSERT_NE(tor, nullptr);
    EXPECT_EQ(tor->kind, 1);
    EXPECT_EQ(tor->orient, 1);
    srfpro_expect_vec(tor->centre, 1, 2, 3, 1e-13);
    EXPECT_NEAR(std::fabs(tor->axis[2]), 1.0, 1e-14);
    EXPECT_NEAR(tor->major, 3.0, 1e-13);
    EXPECT_NEAR(tor->minor, 0.5, 1e-14);

    HeldSrf a(nux_srf_tor_fit(C, D, 3.0, 0.5, 1e-4, &st));
    ASSERT_NE(a.s, nullptr);
    EXPECT_EQ(a->stype, 0);
    // The fitted torus is not rational in u, unlike an exact circle, which needs weights.
    EXPECT_EQ(a->ratu, 0);
}

TEST_F(NuxSrfPro, SphereAndTorusSegments)
{
    // R just fixes where the angle around the axis starts. Its part perpendicular to D is (5, 0,
    // 0), so angle 0 lies along x; neither its distance 5 nor its height 1 affects the expected
    // points.
    const double C[3] = {0, 0, 0}, D[3] = {0, 0, 1}, R[3] = {5, 0, 1};
    int st = 9;
    const double a0 = 0.5, a1 = 1.2, b0 = 0.3, b1 = 1.0;
    HeldSrf s(nux_srf_sph_seg(C, 2.0, D, R, a0, a1, b0, b1, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(s->stype, 4);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    // Corners: the meridian through R turned by -b, from polar angle a0.
    auto sph = [](double a, double b, double *P) {
        P[0] = 2.0 * std::sin(a) * std::cos(-b);
        P[1] = 2.0 * std::sin(a) * std::sin(-b);
        P[2] = 2.0 * std::cos(a);
    };
    double P[3], E[3];
    nux_eval_srf_0(d[0], d[1], s.s, P);
    sph(a0, b0, E);
    EXPECT_LT(srfpro_dist(P, E), 1e-13);
    nux_eval_srf_0(d[2], d[3], s.s, P);
    sph(a1, b1, E);
    EXPECT_LT(srfpro_dist(P, E), 1e-13);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            double S[3], N[3];
            nux_eval_srf_0_n(d[0] + (d[2] - d[0]) * i / 4.0, d[1] + (d[3] - d[1]) * j / 4.0, s.s, S, N);
            EXPECT_NEAR(std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]), 2.0, 1e-13);
            // The sphere is centred at the origin, so S / 2 is the outward unit normal and its dot
            // product with N is 1. An inward N would give -1.
            EXPECT_NEAR((S[0] * N[0] + S[1] * N[1] + S[2] * N[2]) / 2.0, 1.0, 1e-12); // outward
        }
    auto *rec = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(s.s, &st));
    ASSERT_NE(rec, nullptr);
    EXPECT_NEAR(rec->radius, 2.0, 1e-13);
    EXPECT_EQ(rec->orient, 1);

    const double c0 = -1.0, c1 = 2.0;
    HeldSrf t(nux_srf_tor_seg(C, D, 3.0, 1.0, R, b0, b1, c0, c1, &st));
    ASSERT_NE(t.s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(t->stype, 5);
    nuxtest::srf_domain(t.s, d);
    auto tor = [](double b, double c, double *Q) {
        // The tube angle c is measured from the outer side: c0 = -1 gives a distance of about 3.54
        // from the axis and a height of -0.84.
        const double rad = 3.0 + std::cos(c);
        Q[0] = rad * std::cos(-b);
        Q[1] = rad * std::sin(-b);
        Q[2] = std::sin(c);
    };
    nux_eval_srf_0(d[0], d[1], t.s, P);
    // The domain starts at b1 and ends at b0, so the angle b falls across it while c rises. The
    // sphere segment differs: there both angles rise from the first corner to the last.
    tor(b1, c0, E);
    EXPECT_LT(srfpro_dist(P, E), 1e-13);
    nux_eval_srf_0(d[2], d[3], t.s, P);
    tor(b0, c1, E);
    EXPECT_LT(srfpro_dist(P, E), 1e-13);
    double S[3], N[3];
    nux_eval_srf_0_n(0.5 * (d[0] + d[2]), 0.5 * (d[1] + d[3]), t.s, S, N);
    const double rho = std::hypot(S[0], S[1]);
    const double M[3] = {S[0] - 3.0 * S[0] / rho, S[1] - 3.0 * S[1] / rho, S[2]};
    EXPECT_NEAR(M[0] * N[0] + M[1] * N[1] + M[2] * N[2], 1.0, 1e-12); // away from the tube centre
    auto *trec = static_cast<NUX_PRO_TOR *>(nux_get_srf_pro(t.s, &st));
    ASSERT_NE(trec, nullptr);
    EXPECT_NEAR(trec->major, 3.0, 1e-13);
    EXPECT_NEAR(trec->minor, 1.0, 1e-13);
    EXPECT_EQ(trec->orient, 1);
}

TEST_F(NuxSrfPro, BuilderFailures)
{
    const double C[3] = {0, 0, 0}, D[3] = {0, 0, 1}, Z[3] = {0, 0, 0}, R[3] = {1, 0, 0}, onAxis[3] = {0, 0, 4};
    double Dz[3] = {0, 0, 0}, Dk[3] = {0, 0, 1};
    // Each expected status differs from the one before it, so a value left over from the previous
    // call cannot satisfy a check.
    int st = -1;
    EXPECT_EQ(nux_srf_sph_seg(C, 0.0, D, R, 0, 1, 0, 1, &st), nullptr);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(nux_srf_sph_seg(C, 1.0, Z, R, 0, 1, 0, 1, &st), nullptr);
    EXPECT_EQ(st, 2);
    EXPECT_EQ(nux_srf_sph_seg(C, 1.0, D, R, 1, 1, 0, 1, &st), nullptr); // no polar sweep
    EXPECT_EQ(st, 3);
    EXPECT_EQ(nux_srf_tor(C, Dk, 1.0, 0.0, &st), nullptr);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(nux_srf_tor(C, Dz, 1.0, 0.5, &st), nullptr);
    EXPECT_EQ(st, 2);
    // onAxis has no part perpendicular to D, so it gives no starting direction. Status 3 depends
    // on the builder: here it is a bad reference point, for the sphere segment an empty polar
    // sweep.
    EXPECT_EQ(nux_srf_tor_seg(C, D, 2.0, 0.5, onAxis, 0, 1, 0, 1, &st), nullptr);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(nux_srf_tor_seg(C, D, 2.0, 0.5, R, 0, 1, 1, 1, &st), nullptr); // no tube sweep
    EXPECT_EQ(st, 4);
    EXPECT_EQ(nux_srf_tor_seg(C, Z, 2.0, 0.5, R, 0, 1, 0, 1, &st), nullptr);
    EXPECT_EQ(st, 2);
}

TEST_F(NuxSrfPro, RevolutionRecordKeepsItsRows)
{
    // A slanted line turned about z: a cone-shaped surface of revolution.
    const double Q0[3] = {1, 0, 0}, Q1[3] = {2, 0, 3}, A[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    NUX_SPLINE *profile = nux_bs_line_2pt(Q0, Q1, 3);
    ASSERT_NE(profile, nullptr);
    int st = 9;
    HeldSrf s(nux_srf_rev_fit(profile, A, D, 1, 0.0, &st));
    // The profile is freed as soon as the surface is built, so the checks that follow also show
    // that the surface does not depend on it.
    nux_delete(&profile);
    ASSERT_NE(s.s, nullptr);
    ASSERT_EQ(s->stype, 6);
    EXPECT_EQ(nux_get_srf_type(s.s), 6);
    auto *rec = static_cast<NUX_PRO_SRV *>(nux_get_srf_pro(s.s, &st));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->kind, 1);
    EXPECT_EQ(rec->narc, 4);
    EXPECT_NEAR(std::fabs(rec->axis[2]), 1.0, 1e-14);
    srfpro_expect_vec(rec->centre, 0, 0, 0, 1e-14);
    // Centre and radius describe the start of the profile: Q0 = (1, 0, 0) lies at distance 1 from
    // the axis, with its foot at the origin. Q1 would give radius 2 at z = 3.
    EXPECT_NEAR(rec->radius, 1.0, 1e-14);
    EXPECT_NEAR(rec->ref_dir[2], 0.0, 1e-14);
    // The rows read the surface's own points.
    ASSERT_NE(rec->row_u.nodes, nullptr);
    // Pointers are compared, not values: the rows share the surface's points and knots, so they
    // must not be used once the surface is gone.
    EXPECT_EQ(rec->row_u.bs.node0->Pw, s->node0->Pw);
    EXPECT_EQ(rec->row_v.bs.node0->t, s->node0->v);
    // Its rows are released with the record (the sanitizer sees a leak
    // otherwise).
    nux_srf_drop_derived(s.s);
    // A record filled by nux_pro_srf belongs to the caller and is not cached, so dropping the
    // surface's derived data does not release its rows. They need the explicit free at the end.
    NUX_SRF_PRO own;
    ASSERT_EQ(nux_pro_srf(s.s, &own), 1);
    nux_pro_srv_rows_free(&own.pro.srv);
}
