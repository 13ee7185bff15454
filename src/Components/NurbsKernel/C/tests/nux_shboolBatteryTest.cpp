// Seeded batteries of solid pairs against the closed forms: spheres offset
// along each axis and in general position (overlapping, nested, touching),
// boxes in general position, and cylinders cut by boxes across their
// axis. Volume and area of union, intersection and difference.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxbool.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "nux_cylSolidTestUtil.h"
#include "nux_errTestUtil.h"
#include "nux_shboolTestUtil.h"

namespace {

using namespace nuxshbooltest;

typedef NUX_SHELL *(*BatteryOp)(NUX_SHELL *, NUX_SHELL *, double, int *);
const BatteryOp kBatteryOps[3] = {nux_sh_union, nux_sh_intsect, nux_sh_diff};

struct NuxShboolBattery : ::testing::Test {
    void SetUp() override { nux_init(); }
    unsigned seed = 20261u;
    double next()
    {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffffff) / 16777216.0;
    }
};

double battery_area(NUX_SHELL *s0)
{
    double total = 0.0;
    NUX_SHELL *s = s0;
    do {
        for (NUX_FACE *f : faces_of(s)) {
            double a = 0.0, e = 0.0;
            nux_mp_area_fac(f, 1e-7, 1e-7, &a, &e);
            total += a;
        }
        s = s->next;
    } while (s && s != s0);
    return total;
}

// Measures of the three operations of two solids: volumes and areas.
struct BatteryWant {
    double vol[3], area[3];
};

// Runs op on fresh operands made by make(0) and make(1) through the shell
// boolean at tolerance 1e-6 and checks the result against w.
template <class Make> void battery_cut(int op, Make make, const BatteryWant &w, double rel)
{
    SCOPED_TRACE(testing::Message() << "op " << op);
    NUX_SHELL *a = make(0), *b = make(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int err = 0;
    NUX_SHELL *r = kBatteryOps[op](a, b, 1e-6, &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(nux_check(r), 0);
    EXPECT_EQ(open_curved_edges(r), 0);
    EXPECT_NEAR(volume(r, 1e-7), w.vol[op], rel * (1.0 + w.vol[op]));
    EXPECT_NEAR(battery_area(r), w.area[op], rel * (1.0 + w.area[op]));
    nux_delete(&r);
    nux_delete(&a);
    nux_delete(&b);
}

// Two balls of radii r0, r1 with centres d apart.
BatteryWant battery_balls(double r0, double r1, double d)
{
    const double v0 = 4.0 / 3.0 * M_PI * r0 * r0 * r0, v1 = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
    const double a0 = 4.0 * M_PI * r0 * r0, a1 = 4.0 * M_PI * r1 * r1;
    double lens = 0.0, cap0 = 0.0, cap1 = 0.0; // cap_i: the part of sphere i inside the other ball
    if (d <= std::fabs(r0 - r1)) {
        lens = std::fmin(v0, v1);
        (r0 < r1 ? cap0 : cap1) = std::fmin(a0, a1);
    } else if (d < r0 + r1) {
        const double h0 = r0 - (d * d + r0 * r0 - r1 * r1) / (2 * d);
        const double h1 = r1 - (d * d + r1 * r1 - r0 * r0) / (2 * d);
        lens = M_PI * (r0 + r1 - d) * (r0 + r1 - d) *
               (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r0 + 6 * r0 * r1 - 3 * r0 * r0) / (12 * d);
        cap0 = 2 * M_PI * r0 * h0;
        cap1 = 2 * M_PI * r1 * h1;
    }
    return {{v0 + v1 - lens, lens, v0 - lens}, {a0 - cap0 + a1 - cap1, cap0 + cap1, a0 - cap0 + cap1}};
}

// Sphere pairs, a quarter each offset along x (the spheres' pole axis,
// where the circle of intersection is a parameter line of both), y, z and
// a random direction: most overlap by a random share, some sit inside the
// other or touch from outside or inside. Overlapping pairs go through the
// shell boolean; nested and touching ones, which cut nothing, through the
// interface's containment answer.
TEST_F(NuxShboolBattery, SpherePairsInEveryPosition)
{
    nuxtest::ErrorCapture quiet;
    const int kPairs = 20;
    for (int i = 0; i < kPairs; ++i) {
        const double r0 = 0.5 + 2.5 * next(), r1 = 0.5 + 2.5 * next();
        const double c0[3] = {4 * next() - 2, 4 * next() - 2, 4 * next() - 2};
        const int axis = i % 4;
        double dir[3] = {0, 0, 0};
        if (axis < 3) {
            dir[axis] = next() < 0.5 ? -1.0 : 1.0;
        } else {
            const double t = 2 * M_PI * next(), z = 2 * next() - 1, s = std::sqrt(1 - z * z);
            dir[0] = s * std::cos(t), dir[1] = s * std::sin(t), dir[2] = z;
        }
        // 0 and 1 overlapping, 2 nested, 3 touching from outside, 4 from
        // inside; no touching at the poles, where both surfaces collapse
        const int kind = (i / 4) % 5 == 3 && axis == 0 ? 0 : (i / 4) % 5;
        const double lo = std::fabs(r0 - r1), hi = r0 + r1;
        const double d = kind <= 1 ? lo + (hi - lo) * (0.05 + 0.9 * next())
                         : kind == 2 ? lo * next()
                         : kind == 3 ? hi
                                     : lo;
        const double c1[3] = {c0[0] + d * dir[0], c0[1] + d * dir[1], c0[2] + d * dir[2]};
        const double dd = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]) +
                                    (c1[2] - c0[2]) * (c1[2] - c0[2]));
        SCOPED_TRACE(testing::Message() << "pair " << i << " r0 " << r0 << " at " << c0[0] << " " << c0[1] << " "
                                        << c0[2] << ", r1 " << r1 << " at " << c1[0] << " " << c1[1] << " " << c1[2]);
        const BatteryWant w = battery_balls(r0, r1, dd);
        auto make = [&](int k) { return k ? sphere(c1, r1) : sphere(c0, r0); };
        for (int op = 0; op < 3; ++op) {
            if (kind <= 1) {
                battery_cut(op, make, w, 1e-6);
                continue;
            }
            int (*nux_ops[3])(void *, void *, void **) = {Nux_bool_union, Nux_bool_intersection,
                                                          Nux_bool_difference};
            NUX_SHELL *a = make(0), *b = make(1);
            void *res = nullptr;
            const int code = nux_ops[op](a, b, &res);
            const double v0 = 4.0 / 3.0 * M_PI * r0 * r0 * r0, v1 = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
            EXPECT_NEAR(answer_volume(op, code, res, v0, v1), w.vol[op], 1e-9 * (1.0 + w.vol[op]))
                << "op " << op << " code " << code;
            if (res)
                nux_delete(&res);
            nux_delete(&a);
            nux_delete(&b);
        }
    }
}

// The intersection circle along the poles' parameter lines, as first met:
// radii 2.48129 and 2.94114 with centres 0.915655 apart along x.
TEST_F(NuxShboolBattery, SpheresOffsetAlongTheirPoleAxis)
{
    const double r0 = 2.48129, r1 = 2.94114;
    const double c0[3] = {0, 0, 0}, c1[3] = {0.915655, 0, 0};
    const BatteryWant w = battery_balls(r0, r1, 0.915655);
    EXPECT_NEAR(w.vol[2], 5.140, 5e-4);
    for (int op = 0; op < 3; ++op)
        battery_cut(op, [&](int k) { return k ? sphere(c1, r1) : sphere(c0, r0); }, w, 1e-6);
}

// At the interface's fitting tolerance (0.01) the intersection curve meets
// the seams up to that far from the points found on them; the split seam
// edges' tolerances must cover it, or the result fails its check (6189).
// The curve crosses the smaller sphere's seam 0.0025 from its pole, and its
// fit ends on the pole: the intersection keeps the cap round that pole and
// must join the curve to the seam's pieces there, both sides of it.
TEST_F(NuxShboolBattery, OverlapAtTheFittingTolerance)
{
    const double r0 = 0.85307511687278748, r1 = 2.8249517381191254;
    const double c0[3] = {1.4530239105224609, -1.6143028736114502, 1.2776355743408203};
    const double c1[3] = {1.8704110443528186, -4.0536964784150893, -0.076330551353230858};
    const double d = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]) +
                               (c1[2] - c0[2]) * (c1[2] - c0[2]));
    const BatteryWant w = battery_balls(r0, r1, d);
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        NUX_SHELL *a = sphere(c0, r0), *b = sphere(c1, r1);
        int err = 0;
        NUX_SHELL *r = kBatteryOps[op](a, b, 0.01, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(nux_check(r), 0);
        EXPECT_NEAR(volume(r, 1e-9), w.vol[op], 2e-3 * w.vol[op]);
        nux_delete(&r);
        nux_delete(&a);
        nux_delete(&b);
    }
}

// Area of the part of box A's surface inside box B (faces in the open
// slab of B only; the battery's boxes share no wall).
double battery_box_inside(const double *la, const double *ha, const double *lb, const double *hb)
{
    double total = 0.0;
    for (int k = 0; k < 3; ++k)
        for (double at : {la[k], ha[k]}) {
            if (!(at > lb[k] && at < hb[k]))
                continue;
            double a = 1.0;
            for (int j = 0; j < 3; ++j)
                if (j != k)
                    a *= std::fmax(0.0, std::fmin(ha[j], hb[j]) - std::fmax(la[j], lb[j]));
            total += a;
        }
    return total;
}

// Boxes of random sizes at random offsets, overlapping in all three
// directions, B reaching out of A.
TEST_F(NuxShboolBattery, BoxPairsInGeneralPosition)
{
    nuxtest::ErrorCapture quiet;
    for (int i = 0; i < 12; ++i) {
        double la[3], ha[3], lb[3], hb[3];
        for (int k = 0; k < 3; ++k) {
            la[k] = next() - 0.5;
            ha[k] = la[k] + 0.5 + next();
            // B starts inside A's extent and may reach past it either way
            lb[k] = la[k] + (ha[k] - la[k]) * (0.1 + 0.6 * next()) - 0.25 * next();
            hb[k] = lb[k] + 0.3 + next();
        }
        // neither holds the other: B reaches out of A's top in x
        lb[0] = std::fmax(lb[0], la[0] + 0.05);
        hb[0] = std::fmax(hb[0], ha[0] + 0.1);
        SCOPED_TRACE(testing::Message() << "pair " << i);
        double va = 1, vb = 1, vc = 1, aa = 0, ab = 0;
        for (int k = 0; k < 3; ++k) {
            va *= ha[k] - la[k];
            vb *= hb[k] - lb[k];
            vc *= std::fmin(ha[k], hb[k]) - std::fmax(la[k], lb[k]);
            const int j = (k + 1) % 3;
            aa += 2 * (ha[k] - la[k]) * (ha[j] - la[j]);
            ab += 2 * (hb[k] - lb[k]) * (hb[j] - lb[j]);
        }
        const double ain = battery_box_inside(la, ha, lb, hb), bin = battery_box_inside(lb, hb, la, ha);
        const BatteryWant w = {{va + vb - vc, vc, va - vc}, {aa - ain + ab - bin, ain + bin, aa - ain + bin}};
        for (int op = 0; op < 3; ++op)
            battery_cut(op, [&](int k) { return k ? box(lb, hb) : box(la, ha); }, w, 1e-9);
    }
}

// A cylinder along x, y or z against a box that holds its cross-section
// and cuts it across its axis, over one end or between both.
TEST_F(NuxShboolBattery, CylindersCutAcrossTheirAxisByBoxes)
{
    nuxtest::ErrorCapture quiet;
    for (int i = 0; i < 9; ++i) {
        const int axis = i % 3;
        const double r = 0.3 + 0.5 * next(), len = 1.0 + next();
        double P0[3], P1[3], lb[3], hb[3];
        for (int k = 0; k < 3; ++k) {
            P0[k] = P1[k] = next() - 0.5;
            lb[k] = P0[k] - r - 0.2 - 0.3 * next();
            hb[k] = P0[k] + r + 0.2 + 0.3 * next();
        }
        P1[axis] = P0[axis] + len;
        // the box over P1's end (i / 3 == 0, 2) or between both ends
        lb[axis] = P0[axis] + len * (0.2 + 0.5 * next());
        hb[axis] = i / 3 == 1 ? lb[axis] + 0.2 * len : P1[axis] + 0.3;
        SCOPED_TRACE(testing::Message() << "cylinder " << i << " axis " << axis);
        const double inside = std::fmin(hb[axis], P1[axis]) - lb[axis];
        const double disc = M_PI * r * r, wall = 2 * M_PI * r;
        const double vc = disc * len, vcut = disc * inside;
        double vb = 1, ab = 0;
        for (int k = 0; k < 3; ++k) {
            vb *= hb[k] - lb[k];
            const int j = (k + 1) % 3;
            ab += 2 * (hb[k] - lb[k]) * (hb[j] - lb[j]);
        }
        const double ac = 2 * disc + wall * len;
        // the cylinder's surface inside the box: the wall there, and the
        // end cap when the box holds it; the box's walls inside the
        // cylinder: the discs where they cross it
        const bool holds_end = hb[axis] > P1[axis];
        const double cin = wall * inside + (holds_end ? disc : 0.0);
        const double bin = holds_end ? disc : 2 * disc;
        const BatteryWant w = {{vc + vb - vcut, vcut, vc - vcut}, {ac - cin + ab - bin, cin + bin, ac - cin + bin}};
        for (int op = 0; op < 3; ++op)
            battery_cut(op, [&](int k) { return k ? box(lb, hb) : nuxcyltest::cylinder(P0, P1, r); }, w, 1e-6);
    }
}

// Shells whose loops meet within rounding but not to the bit check clean:
// sphere shells at some centres and radii failed their own loop check.
TEST_F(NuxShboolBattery, SphereShellsCheckCleanAtAnyCentre)
{
    const double cases[][4] = {{-1.4550897397685887, 0.052598284266482276, 0.43062318048553949, 1.281845897436142}};
    for (const auto &k : cases) {
        NUX_SHELL *s = sphere(k, k[3]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(nux_check(s), 0) << k[3];
        nux_delete(&s);
    }
}


// Spheres touching pole to pole along their pole axis, from outside and
// from inside, at both ends of each: they meet in the one point where both
// surfaces collapse. Nothing is cut; the interface answers by containment,
// at a fine and at the fitting tolerance.
TEST_F(NuxShboolBattery, SpheresTouchingPoleToPole)
{
    nuxtest::ErrorCapture quiet;
    double fit = 0.01;
    Nux_get_fitting_tolerance(&fit);
    const double cases[][5] = {
        // r0, centre, r1, side of the touch (+-1), 1 touching from inside
        {1.4214607934700325, -1.9558930462226272, -0.39382505603134632, -1.9780995789915323, 0},
        {1.0194412602577358, -1.2477469900622964, -0.68341692630201578, -1.4504135921597481, 0},
        {1.3, 0.0, 0.0, 0.0, 0},
        {1.4214607934700325, -1.9558930462226272, -0.39382505603134632, -1.9780995789915323, 1},
        {0.8, 0.5, -0.25, 0.125, 1},
    };
    const double others[] = {0.5724577228538692, 0.95274225703906268, 0.8, 0.5724577228538692, 2.1};
    for (double tol : {1e-6, 0.01}) {
        Nux_set_fitting_tolerance(tol);
        for (int i = 0; i < 5; ++i)
            for (double side : {-1.0, 1.0}) {
                const double r0 = cases[i][0], r1 = others[i];
                const bool inside = cases[i][4] != 0;
                const double d = inside ? std::fabs(r0 - r1) : r0 + r1;
                const double c0[3] = {cases[i][1], cases[i][2], cases[i][3]};
                const double c1[3] = {c0[0] + side * d, c0[1], c0[2]};
                const BatteryWant w = battery_balls(r0, r1, d);
                const double v0 = 4.0 / 3.0 * M_PI * r0 * r0 * r0, v1 = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
                int (*nux_ops[3])(void *, void *, void **) = {Nux_bool_union, Nux_bool_intersection,
                                                              Nux_bool_difference};
                for (int op = 0; op < 3; ++op) {
                    NUX_SHELL *a = sphere(c0, r0), *b = sphere(c1, r1);
                    void *res = nullptr;
                    const int code = nux_ops[op](a, b, &res);
                    EXPECT_NEAR(answer_volume(op, code, res, v0, v1), w.vol[op], 1e-9 * (1.0 + w.vol[op]))
                        << "case " << i << " side " << side << " tol " << tol << " op " << op << " code " << code;
                    if (res)
                        nux_delete(&res);
                    nux_delete(&a);
                    nux_delete(&b);
                }
            }
    }
    Nux_set_fitting_tolerance(fit);
}


// A shallow lens at the fitting tolerance: the intersection curve is an
// island inside one face of the larger sphere, so that sphere's cap inside
// the other is a face bounded by one closed edge. Its integrals counted
// nothing and the intersection measured -0.444 where 0.0457 is right. The
// union's and the intersection's faces make up both spheres between them,
// so their volumes and areas add up to the operands' whatever the fit.
TEST_F(NuxShboolBattery, ShallowLensAtTheFittingTolerance)
{
    const double r0 = 1.3237782638752833, r1 = 0.63879399804864079;
    const double c0[3] = {-1.9052644092589617, -0.5337081290781498, -0.67080500163137913};
    const double c1[3] = {-3.5227091425140888, 0.0031166152796939794, -1.1635912308364764};
    const double d = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]) +
                               (c1[2] - c0[2]) * (c1[2] - c0[2]));
    const BatteryWant w = battery_balls(r0, r1, d);
    EXPECT_NEAR(w.vol[1], 0.0457, 1e-4);
    double vol[3], area[3];
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        NUX_SHELL *a = sphere(c0, r0), *b = sphere(c1, r1);
        int err = 0;
        NUX_SHELL *r = kBatteryOps[op](a, b, 0.01, &err);
        EXPECT_EQ(err, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(nux_check(r), 0);
        vol[op] = volume(r, 1e-9);
        area[op] = battery_area(r);
        // the fit of the curve within 0.01 moves the lens' walls
        EXPECT_NEAR(vol[op], w.vol[op], 0.005);
        EXPECT_NEAR(area[op], w.area[op], 0.05);
        nux_delete(&r);
        nux_delete(&a);
        nux_delete(&b);
    }
    EXPECT_NEAR(vol[0] + vol[1], w.vol[0] + w.vol[1], 1e-6);
    EXPECT_NEAR(area[0] + area[1], w.area[0] + w.area[1], 1e-5);
}


// The three operations at 0.01 on the pair {r0, c0, r1, c1}: each fails,
// or answers with a sound shell of the closed form's volume within the fit
// (which moves the lens' walls by up to 0.01).
void battery_fails_or_answers_right(const double *k)
{
    const double r0 = k[0], r1 = k[4], *c0 = k + 1, *c1 = k + 5;
    const double d = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]) +
                               (c1[2] - c0[2]) * (c1[2] - c0[2]));
    const BatteryWant w = battery_balls(r0, r1, d);
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(testing::Message() << "r0 " << r0 << " op " << op);
        NUX_SHELL *a = sphere(c0, r0), *b = sphere(c1, r1);
        int err = 0;
        NUX_SHELL *r = kBatteryOps[op](a, b, 0.01, &err);
        if (r) {
            EXPECT_EQ(err, 0);
            EXPECT_EQ(nux_check(r), 0);
            EXPECT_NEAR(volume(r, 1e-9), w.vol[op], 0.02 * w.vol[op] + 0.005);
            nux_delete(&r);
        } else {
            EXPECT_NE(err, 0);
        }
        nux_delete(&a);
        nux_delete(&b);
    }
}

// Overlapping spheres whose intersection curve, fitted at 0.01, runs out
// of a face's domain across its corner: the intersection passed its check
// with a volume of -0.491 where 0.508 is right. In the second pair a curve
// past a pole leaves its face by 16% and the difference, its shell open,
// passed with -0.186 where 0.202 is right. A boolean that cannot keep its
// curves on their faces fails; one that answers, answers right.
TEST_F(NuxShboolBattery, NoWrongAnswerWhereACurveLeavesItsFace)
{
    nuxtest::ErrorCapture quiet;
    const double cases[][8] = {
        // r0, c0, r1, c1
        {1.5975451982812956, -0.6768965320661664, -0.56972900312393904, -0.46130533702671528, 1.6937609850428998,
         1.7513101123920549, -0.4175587374858688, -1.9208810798468869},
        {0.54119664430618286, -0.21751046180725098, 0.90949726104736328, 1.9016740322113037, 0.51186609268188477,
         -0.21887820823100404, 0.86183558342663302, 2.0646067102096932},
    };
    for (const auto &k : cases)
        battery_fails_or_answers_right(k);
}

// Overlapping spheres at 0.01 whose intersection curve runs close by the
// larger sphere's pole: its parameter curve there strayed from the 3D curve
// by 0.34 between the points the check tests, and the intersection passed
// 27% low (0.421 for 0.575; in the second pair -0.0105 for 0.0764). A
// boolean whose parameter curves leave their edges fails; one that
// answers, answers right.
TEST_F(NuxShboolBattery, NoWrongAnswerWhereAParameterCurveStraysFromItsEdge)
{
    nuxtest::ErrorCapture quiet;
    const double cases[][8] = {
        // r0, c0, r1, c1
        {2.3295307457447052, 0.50256848335266113, 1.6096620559692383, 1.7722127437591553, 1.5480786859989166,
         3.3105223541891156, 0.43967647733578219, 3.3423130576093372},
        {1.4965507686138153, -0.75079631805419922, -1.6201813220977783, 0.0073516368865966797, 1.8908232748508453,
         -3.7566891285196178, -2.2278192217600359, 0.97338420945492621},
    };
    for (const auto &k : cases)
        battery_fails_or_answers_right(k);
}

// Runs op at 0.01 on the pair k = {r0, c0, r1, c1}: a result is a sound
// shell of the closed form's volume and area within the fit (which moves
// the lens' walls by up to 0.01); with must_answer there is one.
void battery_pair_at_fit(const double *k, int op, bool must_answer)
{
    SCOPED_TRACE(testing::Message() << "r0 " << k[0] << " op " << op);
    NUX_SHELL *a = sphere(k + 1, k[0]), *b = sphere(k + 5, k[4]);
    int err = 0;
    NUX_SHELL *r = kBatteryOps[op](a, b, 0.01, &err);
    const double d = std::sqrt((k[5] - k[1]) * (k[5] - k[1]) + (k[6] - k[2]) * (k[6] - k[2]) +
                               (k[7] - k[3]) * (k[7] - k[3]));
    const BatteryWant w = battery_balls(k[0], k[4], d);
    if (must_answer) {
        EXPECT_EQ(err, 0);
        EXPECT_NE(r, nullptr);
    }
    if (r) {
        EXPECT_EQ(nux_check(r), 0);
        EXPECT_NEAR(volume(r, 1e-9), w.vol[op], 0.02 * w.vol[op] + 0.005);
        EXPECT_NEAR(battery_area(r), w.area[op], 0.01 * w.area[op] + 0.05);
        nux_delete(&r);
    }
    nux_delete(&a);
    nux_delete(&b);
}

// Overlapping spheres at 0.01 whose intersection curve crosses the smaller
// sphere's seam next to its pole: the curve's fit ends off the seam, and the
// seam's split piece, one rounding off its parameter line, was taken for a
// slanted edge and moved to meet it. The loop then cut a sliver off the face:
// the union passed 3.3% low (81.77 for 84.54), in the second pair the
// intersection 36% high (1.583 for 1.165).
TEST_F(NuxShboolBattery, NoWrongAnswerWhereASplitSeamMeetsACurveNearItsPole)
{
    nuxtest::ErrorCapture quiet;
    const double union_pair[8] = {2.4240477681159973, -0.75011491775512695, -0.22050023078918457,
                                  1.960963249206543,  1.9285129308700562,   1.0940537400679791,
                                  1.4159211293736536, 3.7438814952199237};
    const double intersection_pair[8] = {2.717477411031723,  1.2158105373382568, -0.46808028221130371,
                                         -1.9435920715332031, 1.2024869322776794, 3.0396780785699242,
                                         0.77708510408269649, -4.2778079302962642};
    battery_pair_at_fit(union_pair, 0, true);
    battery_pair_at_fit(intersection_pair, 1, false);
}

// Overlapping spheres at 0.01 whose intersection circle runs by a pole:
// past it at 7e-5 in the first pair, from a seam crossing 0.0024 from it
// in the second. The parameter curve there strayed or left its face and
// the booleans failed (6189); they answer with the closed form's volume.
TEST_F(NuxShboolBattery, CirclesRunningByAPoleAnswer)
{
    const double past[8] = {2.7864530980587006,   -1.182009220123291,  -1.11594557762146,
                            -0.67435050010681152, 1.028184175491333,   -3.5561138500361742,
                            -3.5485652394351823,  -0.48584689608517589};
    const double from_seam[8] = {2.7714152932167053, -0.031418561935424805, 0.035671472549438477,
                                 -1.0985140800476074, 0.77899160981178284, -1.0514945135396192,
                                 -1.1003377624752071, 1.4152592306185063};
    battery_pair_at_fit(past, 1, true);
    battery_pair_at_fit(from_seam, 0, true);
}

// Overlapping spheres at 0.01 whose parameter curves strayed past the
// tolerance they were filed with; the trimming edges failed the check
// (41, 42) and every operation failed (6189). First pair: fitted curves
// stray a little past the fitting tolerance between the fitter's samples
// (0.0102). Second: centres apart 0.29 degrees off the poles' axis, the
// circle taken for a latitude and its parameter lines filed as exact,
// 0.005 off. Third: a 0.0117 piece of the circle from beside a seam to
// it, its start moved onto the seam and its curve turned back on itself.
// Each edge's tolerance covers how far its curve strays, and every
// operation answers.
TEST_F(NuxShboolBattery, ParameterCurvesKeepWithinTheToleranceTheyAreFiledWith)
{
    const double cases[][8] = {
        // r0, c0, r1, c1
        {2.2474403977394104, -0.86318707466125488, -1.816932201385498, -0.75026535987854004, 1.7500970065593719,
         -2.1317978820913295, -5.1061993201464482, -0.73792927754202142},
        {2.2566445469856262, -1.3839821815490723, 0.62865495681762695, -1.2809603214263916, 1.0194024741649628,
         0.70770468709675782, 0.6222573057118288, -1.2891809448964719},
        {1.3504915237426758, 1.3902347087860107, 1.8174731731414795, -0.040954113006591797, 2.5178148150444031,
         -0.61746725652743173, 1.8057877866565053, -2.1710945668597561},
    };
    battery_pair_at_fit(cases[0], 0, true);
    for (int i = 1; i < 3; ++i)
        for (int op = 0; op < 3; ++op)
            battery_pair_at_fit(cases[i], op, true);
}

// Overlapping spheres in general position through the interface, as first
// met failing with -6: every operation answers with the closed form's
// volume (the difference 62.615).
TEST_F(NuxShboolBattery, OverlapInGeneralPositionAnswers)
{
    const double r0 = 2.46812, r1 = 0.663141;
    const double c0[3] = {0.598826, -1.65069, -1.10930}, c1[3] = {2.32829, -3.42392, -1.93751};
    const double d = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]) +
                               (c1[2] - c0[2]) * (c1[2] - c0[2]));
    const BatteryWant w = battery_balls(r0, r1, d);
    EXPECT_NEAR(w.vol[2], 62.615, 5e-4);
    int (*nux_ops[3])(void *, void *, void **) = {Nux_bool_union, Nux_bool_intersection, Nux_bool_difference};
    const double v0 = 4.0 / 3.0 * M_PI * r0 * r0 * r0, v1 = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
    for (int op = 0; op < 3; ++op) {
        NUX_SHELL *a = sphere(c0, r0), *b = sphere(c1, r1);
        void *res = nullptr;
        const int code = nux_ops[op](a, b, &res);
        EXPECT_EQ(code, 0) << "op " << op;
        // the interface fits at 0.01, which moves the lens' walls
        EXPECT_NEAR(answer_volume(op, code, res, v0, v1), w.vol[op], 0.005) << "op " << op;
        if (res)
            nux_delete(&res);
        nux_delete(&a);
        nux_delete(&b);
    }
}

} // namespace
