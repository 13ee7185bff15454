// Span data of intersection curves: pointers into the data points, halves
// with their own chord-length parameters, and the shape of a span in 3D and
// in a surface's parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_fqd.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;

// Checks the NUX_FQD record, which describes one span of an intersection curve by pointers to its
// ends, middle, tangents and parameters. The first tests fill records by hand to check shape
// classification, splitting and chord-length parameters. The later ones build real surfaces:
// FqdEnd finds the parameters and directions of a known end point on both, FqdSpan ties two ends
// and its own middle storage into a record, and FqdSd supplies the evaluation buffers. The
// middle-point routines then write through the record into the span, where the tests read the
// result. The pointed-to objects must therefore outlive the record.
struct ZcontFqd : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The parameter-space data of one span: ends, middle and end tangents.
struct FqdUv {
    double uv0[2], uvm[2], uv1[2], d0[2], d1[2];
};

// Taking the span by value gives the record local, writable arrays to point at. The index selects
// the A or B pointers, and the returned type must also be stored in the matching pqtype field.
int fqdt_pqtype(FqdUv s, int index = 0)
{
    NUX_FQD q{};
    double *uv0 = s.uv0, *uvm = s.uvm, *uv1 = s.uv1, *d0 = s.d0, *d1 = s.d1;
    if (index == 0) {
        q.uv0A = uv0, q.uvmA = uvm, q.uv1A = uv1, q.duv0A = d0, q.duv1A = d1;
    } else {
        q.uv0B = uv0, q.uvmB = uvm, q.uv1B = uv1, q.duv0B = d0, q.duv1B = d1;
    }
    int st = 7;
    const int t = nux_fqd_pqtype(index, &q, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(index == 0 ? q.pqtypeA : q.pqtypeB, t);
    return t;
}

TEST_F(ZcontFqd, ParameterShape)
{
    // Type 1 is a straight span, 2 a curved one whose middle lies inside the triangle of chord and
    // end tangents, 0 neither. For the quarter circle the tangents meet at (1, 1), and the middle
    // (0.707, 0.707) lies between the chord and that corner. (1.2, 1.2) is beyond the corner and
    // (0.3, 0.3) is behind the chord, so both give 0. The S shape has its middle on the chord, but
    // its parallel tangents leave it.
    const double r = std::sqrt(0.5);
    struct Case {
        const char *name;
        FqdUv s;
        int want;
    } cases[] = {
        {"collinear, tangents along the chord", {{0, 0}, {0.5, 0}, {1, 0}, {1, 0}, {1, 0}}, 1},
        {"quarter circle", {{1, 0}, {r, r}, {0, 1}, {0, 1}, {-1, 0}}, 2},
        {"quarter circle the other way", {{0, 1}, {r, r}, {1, 0}, {1, 0}, {0, -1}}, 2},
        {"middle outside the tangent triangle", {{1, 0}, {1.2, 1.2}, {0, 1}, {0, 1}, {-1, 0}}, 0},
        {"middle on the wrong side of the chord", {{1, 0}, {0.3, 0.3}, {0, 1}, {0, 1}, {-1, 0}}, 0},
        {"end tangent across the chord", {{0, 0}, {0.5, 0.1}, {1, 0}, {0, 1}, {1, 0}}, 0},
        {"S-shaped", {{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {1, 1}}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fqdt_pqtype(c.s, 0), c.want) << c.name;
        EXPECT_EQ(fqdt_pqtype(c.s, 1), c.want) << c.name;
    }
    // A chord of zero length has no shape.
    NUX_FQD q{};
    double p[2] = {1, 1}, d[2] = {1, 0};
    // All three points share one array, so the chord has length 0 and the call must report a
    // status as well as type 0.
    q.uv0A = q.uvmA = q.uv1A = p;
    q.duv0A = q.duv1A = d;
    int st = 0;
    EXPECT_EQ(nux_fqd_pqtype(0, &q, &st), 0);
    EXPECT_NE(st, 0);
}

TEST_F(ZcontFqd, StraightIn3D)
{
    double P0[3] = {0, 0, 0}, Pm[3] = {1, 0, 0}, P1[3] = {2, 0, 0}, T[3] = {1, 0, 0};
    // This middle is 0.01 off the chord: too far for a tolerance of 1e-6, close enough for 0.1.
    double Pb[3] = {1, 0.01, 0};
    NUX_FQD q{};
    q.P0 = P0, q.Pm = Pm, q.P1 = P1, q.T0 = q.Tm = q.T1 = T;
    EXPECT_EQ(nux_fqd_qtype(0, 0, &q, 1e-6), 1);
    EXPECT_EQ(q.qtype, 1);
    q.Pm = Pb;
    EXPECT_EQ(nux_fqd_qtype(0, 0, &q, 1e-6), 0);
    EXPECT_EQ(nux_fqd_qtype(0, 0, &q, 0.1), 1);
    // A caller's type is kept, one up, only with the flag.
    EXPECT_EQ(nux_fqd_qtype(3, 1, &q, 1e-6), 4);
    EXPECT_EQ(nux_fqd_qtype(3, 0, &q, 1e-6), 0);
    // A caller's type of 0 is not kept: one up would make it 1, but the bent span still gives 0.
    EXPECT_EQ(nux_fqd_qtype(0, 1, &q, 1e-6), 0);
}

TEST_F(ZcontFqd, PointersHalvesAndChordParameters)
{
    // Two data points of a quarter circle of radius 2 and its middle.
    NUX_XSSD a{}, b{};
    const double r = std::sqrt(2.0);
    const double A[3] = {2, 0, 0}, TA[3] = {0, 1, 0}, B[3] = {0, 2, 0}, TB[3] = {-1, 0, 0};
    for (int k = 0; k < 3; ++k) {
        a.V[k] = A[k], a.dV[k] = TA[k], b.V[k] = B[k], b.dV[k] = TB[k];
    }
    a.A.pV[0] = 0.0, b.A.pV[0] = 1.0, a.B.pV[1] = 5.0, b.B.pV[1] = 6.0;
    double Pm[3] = {r, r, 0}, Tm[3] = {-0.5 * r, 0.5 * r, 0}, uvmA[2] = {0.5, 0}, duvmA[2] = {1, 0},
           uvmB[2] = {0, 5.5}, duvmB[2] = {0, 1};
    double t0 = -1, tm = -1, t1 = -1;
    NUX_FQD q{};
    nux_fqd_init(Pm, Tm, uvmA, duvmA, uvmB, duvmB, &t0, &tm, &t1, &q);
    nux_fqd_upd(&a, &b, &q);
    // The record holds the addresses of the data points' own arrays, so these checks compare
    // pointers, not coordinates.
    EXPECT_EQ(q.P0, a.V);
    EXPECT_EQ(q.T1, b.dV);
    EXPECT_EQ(q.uv0B, a.B.pV);
    EXPECT_EQ(q.duv1A, b.A.dpV);
    EXPECT_EQ(q.uvmB, uvmB);
    nux_fqd_intv_pl(&q);
    // Chord from (2, 0) to (1.414, 1.414), about 1.531. The parameters become 0, 1.531 and 3.061,
    // the running sum of the two chords.
    const double half = std::sqrt((2 - r) * (2 - r) + r * r);
    EXPECT_DOUBLE_EQ(t0, 0.0);
    EXPECT_NEAR(t1, 2 * half, 1e-15);
    EXPECT_NEAR(tm, half, 1e-15);
    // Halves run start to middle and middle to end.
    NUX_FQD f{}, l{};
    nux_fqd_split(&q, &f, &l);
    EXPECT_EQ(f.P0, a.V);
    EXPECT_EQ(f.P1, Pm);
    EXPECT_EQ(f.t1, &tm);
    EXPECT_EQ(l.P0, Pm);
    EXPECT_EQ(l.uv0A, uvmA);
    EXPECT_EQ(l.P1, b.V);
    EXPECT_EQ(l.t0, &tm);
    // Each half with its own middle and parameters starts at 0.
    const double c = std::cos(M_PI / 8), s = std::sin(M_PI / 8);
    double Pf[3] = {2 * c, 2 * s, 0}, Pl[3] = {2 * s, 2 * c, 0};
    double tf[3], tl[3];
    nux_fqd_Qm_add(Pf, Tm, uvmA, duvmA, uvmB, duvmB, &tf[1], &f);
    // After the split both halves still use the parent's tm as an end parameter. They need storage
    // of their own before nux_fqd_intv_pl runs, because it writes through these pointers and
    // starting the second half at 0 would overwrite the parent's middle.
    f.t0 = &tf[0], f.t1 = &tf[2];
    nux_fqd_Qm_add(Pl, Tm, uvmA, duvmA, uvmB, duvmB, &tl[1], &l);
    l.t0 = &tl[0], l.t1 = &tl[2];
    nux_fqd_intv_pl(&f);
    nux_fqd_intv_pl(&l);
    // Each half spans 45 degrees and its middle cuts it into arcs of 22.5 degrees. On radius 2
    // such an arc has a chord of 4 sin(11.25 degrees), about 0.780, so a half ends at about 1.561.
    const double quarter = 2 * 2 * std::sin(M_PI / 16);
    EXPECT_DOUBLE_EQ(tf[0], 0.0);
    EXPECT_DOUBLE_EQ(tl[0], 0.0);
    EXPECT_NEAR(tf[2], 2 * quarter, 1e-14);
    EXPECT_NEAR(tl[2], 2 * quarter, 1e-14);
    EXPECT_NEAR(tf[1], quarter, 1e-14);
    // The parent's parameters are untouched.
    EXPECT_NEAR(t1, 2 * half, 1e-15);
}

// Surface data with its own storage.
struct FqdSd {
    double uv[2] = {0, 0}, P[4] = {}, Su[4] = {}, Sv[4] = {}, N[4] = {};
    NUX_SNODE h[3];
    NUX_SRFDAT sd{};
    explicit FqdSd(NUX_SURFACE *s)
    {
        // The buffers and nodes are passed by address and live in the same object as sd, so they
        // last as long as it does.
        nux_set_srfdat(s, uv, P, Su, Sv, N, nux_set_sp1(&h[0], &h[1], &h[2], P, Su, Sv), nullptr, &sd);
    }
};

// One end of a span on two surfaces: point, tangent, (u, v) and direction
// on each.
struct FqdEnd {
    double P[3], T[3], uvA[2], dA[2], uvB[2], dB[2];
    FqdEnd(const double *p, const double *t, NUX_SURFACE *A, NUX_SURFACE *B)
    {
        for (int k = 0; k < 3; ++k)
            P[k] = p[k], T[k] = t[k];
        int err = 0;
        // The parameters must be found first, since the tangent is mapped to a (u, v) direction at
        // that very point. EXPECT is used because ASSERT returns from the function, which a
        // constructor does not allow; a failed lookup is recorded and the rest still runs.
        EXPECT_GE(nux_close_point(A, P, uvA), 0);
        EXPECT_GE(nux_close_point(B, P, uvB), 0);
        EXPECT_EQ(nux_srf_dV_map_duv(A, T, uvA[0], uvA[1], dA, &err), 1);
        EXPECT_EQ(nux_srf_dV_map_duv(B, T, uvB[0], uvB[1], dB, &err), 1);
    }
};

struct FqdSpan {
    double Pm[3] = {}, Tm[3] = {}, uvmA[2] = {}, duvmA[2] = {}, uvmB[2] = {}, duvmB[2] = {};
    // The ends sit at 0 and 2, so a middle halfway gets 1. The -1 cannot be mistaken for a result.
    double t0 = 0.0, tm = -1.0, t1 = 2.0;
    NUX_FQD q{};
    FqdSpan(FqdEnd &a, FqdEnd &b)
    {
        nux_fqd_init(Pm, Tm, uvmA, duvmA, uvmB, duvmB, &t0, &tm, &t1, &q);
        // The end pointers refer to a and b, while the middle and parameter pointers refer to this
        // object. A copied span would still write into the original.
        q.P0 = a.P, q.T0 = a.T, q.uv0A = a.uvA, q.duv0A = a.dA, q.uv0B = a.uvB, q.duv0B = a.dB;
        q.P1 = b.P, q.T1 = b.T, q.uv1A = b.uvA, q.duv1A = b.dA, q.uv1B = b.uvB, q.duv1B = b.dB;
    }
};

void fqdt_expect_on(NUX_SURFACE *s, const double *uv, const double *P)
{
    double S[4];
    nux_eval_srf_0(uv[0], uv[1], s, S);
    EXPECT_NEAR(std::hypot(S[0] - P[0], S[1] - P[1], S[2] - P[2]), 0.0, 1e-7);
}

TEST_F(ZcontFqd, MiddlePointOnTwoSurfaces)
{
    const double A0[3] = {-2, -2, 0}, A1[3] = {2, -2, 0}, A2[3] = {-2, 2, 0};
    HeldSrf pl(nux_srf_pln(A0, A1, A2));
    const double c0[3] = {-3, 0, 0}, c1[3] = {3, 0, 0};
    int st = 0;
    HeldSrf cyl(nux_srf_cyl(c0, c1, 1.0, &st));
    const double B0[3] = {-2, 1, -2}, B1[3] = {2, 1, -2}, B2[3] = {-2, 1, 2};
    HeldSrf wall(nux_srf_pln(B0, B1, B2));
    // The line y = 1, z = 0 from x = -1 to 1: where the floor crosses the
    // wall, and one of the lines where it crosses the cylinder.
    const double p0[3] = {-1, 1, 0}, p1[3] = {1, 1, 0}, t[3] = {1, 0, 0};
    for (NUX_SURFACE *other : {wall.s, cyl.s}) {
        FqdEnd a(p0, t, pl.s, other), b(p1, t, pl.s, other);
        FqdSpan sp(a, b);
        FqdSd sa(pl.s), sb(other);
        // The cutting plane x = 0 meets the line y = 1, z = 0 at (0, 1, 0), the expected middle on
        // both pairs of surfaces.
        const double Q[3] = {0, 1, 0}, N[3] = {1, 0, 0};
        ASSERT_EQ(nux_fqd_Qm_set(Q, N, &sa.sd, &sb.sd, &sp.q, &st), 1);
        EXPECT_EQ(st, 0);
        EXPECT_NEAR(std::hypot(sp.Pm[0], sp.Pm[1] - 1, sp.Pm[2]), 0.0, 1e-7);
        // Either direction along the line is accepted, hence the absolute value.
        EXPECT_NEAR(std::fabs(sp.Tm[0]), 1.0, 1e-9);
        // Found at the first fraction: the middle of the parameters.
        EXPECT_DOUBLE_EQ(sp.tm, 1.0);
        fqdt_expect_on(pl.s, sp.uvmA, sp.Pm);
        fqdt_expect_on(other, sp.uvmB, sp.Pm);
    }
    // A plane the surfaces do not cross within reach finds nothing.
    FqdEnd a(p0, t, pl.s, wall.s), b(p1, t, pl.s, wall.s);
    FqdSpan sp(a, b);
    FqdSd sa(pl.s), sb(wall.s);
    // This plane is y = 1, which contains the whole span and so singles out no middle point.
    const double Qf[3] = {0, 1, 0}, Nf[3] = {0, 1, 0};
    EXPECT_EQ(nux_fqd_Qm_set(Qf, Nf, &sa.sd, &sb.sd, &sp.q, &st), 0);
}

TEST_F(ZcontFqd, MiddlePointAgainstAPlane)
{
    const double A0[3] = {-2, -2, 0}, A1[3] = {2, -2, 0}, A2[3] = {-2, 2, 0};
    HeldSrf pl(nux_srf_pln(A0, A1, A2));
    const double C[3] = {0, 0, 0.5};
    int st = 0;
    HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    // The plane z = 0 is 0.5 below the centre of the unit sphere, so the circle has radius sqrt(1
    // - 0.25), about 0.866.
    const double r = std::sqrt(0.75);
    struct Case {
        const char *name;
        double p0[3], t0[3], p1[3], t1[3];
        double mid[3];
        int qtype;
    } cases[] = {
        // A quarter of the circle where the sphere cuts the plane.
        {"arc", {r, 0, 0}, {0, 1, 0}, {0, r, 0}, {-1, 0, 0}, {r * std::sqrt(0.5), r * std::sqrt(0.5), 0}, 2},
    };
    for (const Case &c : cases) {
        // The index tells which surface is the plane, 1 for A and 2 for B. Swapping the surfaces
        // along with it must give the same middle.
        for (int index : {1, 2}) {
            NUX_SURFACE *A = index == 1 ? pl.s : sph.s, *B = index == 1 ? sph.s : pl.s;
            FqdEnd a(c.p0, c.t0, A, B), b(c.p1, c.t1, A, B);
            FqdSpan sp(a, b);
            FqdSd sa(A), sb(B);
            ASSERT_EQ(nux_fqd_Qm_set_pl(index, &sa.sd, &sb.sd, A, B, 1e-6, &sp.q, &st), 1) << c.name;
            EXPECT_NEAR(std::hypot(sp.Pm[0] - c.mid[0], sp.Pm[1] - c.mid[1], sp.Pm[2] - c.mid[2]), 0.0, 1e-6)
                << c.name;
            EXPECT_EQ(sp.q.qtype, c.qtype) << c.name;
            EXPECT_NEAR(sp.tm, 1.0, 1e-9) << c.name;
            fqdt_expect_on(A, sp.uvmA, sp.Pm);
            fqdt_expect_on(B, sp.uvmB, sp.Pm);
            // The middle tangent runs along the circle.
            EXPECT_NEAR(std::fabs(sp.Tm[0] * sp.Pm[0] + sp.Tm[1] * sp.Pm[1]), 0.0, 1e-6) << c.name;
        }
    }
    // A straight span: a plane against a wall.
    const double B0[3] = {-2, 1, -2}, B1[3] = {2, 1, -2}, B2[3] = {-2, 1, 2};
    HeldSrf wall(nux_srf_pln(B0, B1, B2));
    wall->stype = 0;
    const double p0[3] = {-1, 1, 0}, p1[3] = {1, 1, 0}, t[3] = {1, 0, 0};
    FqdEnd a(p0, t, pl.s, wall.s), b(p1, t, pl.s, wall.s);
    FqdSpan sp(a, b);
    FqdSd sa(pl.s), sb(wall.s);
    ASSERT_EQ(nux_fqd_Qm_set_pl(1, &sa.sd, &sb.sd, pl.s, wall.s, 1e-6, &sp.q, &st), 1);
    EXPECT_EQ(sp.q.qtype, 1);
    EXPECT_NEAR(std::hypot(sp.Pm[0], sp.Pm[1] - 1, sp.Pm[2]), 0.0, 1e-7);
    // Index 3 names neither surface, so nothing is found and the status is set.
    EXPECT_EQ(nux_fqd_Qm_set_pl(3, &sa.sd, &sb.sd, pl.s, wall.s, 1e-6, &sp.q, &st), 0);
    EXPECT_NE(st, 0);
}

} // namespace
