// Compact surface: poles and seams, scales, span extraction, conversion,
// evaluation with derivatives and normals against the kernel's own.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Base/Linear/Matrix.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nuxClassTestUtil.h"

using namespace krNUX;
using namespace nuxclass;
using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

// Each test in this fixture builds a small surface from a lambda that fills one control point per
// (i, j), then checks the surface against an independent result: a hand-worked number, the kernel
// evaluator, a finite difference or a second surface built from the first. The two helpers below
// supply the recurring shapes, one generic and one with a collapsed edge. Checks on flags come
// after the call that derives them.
class CompactSurface : public KernelTest {};

// Writes three coordinates only, so a rational caller must set P[3] itself. Since y is just j, a y
// value tells which control rows took part, and the i * j term keeps the mixed derivative from
// depending on the sine alone.
void wavy(int i, int j, double* P)
{
    P[0] = i + 0.1 * j;
    P[1] = j;
    P[2] = std::sin(0.9 * i - 0.4 * j) + 0.05 * i * j;
}

// A bicubic cap: the v = 0 row collapses onto the apex.
nuxCompactSurface cap()
{
    return compact_surface(3, 3, 2, 2, 3, false, [](int i, int j, double* P) {
        const double a = 0.6 * i, r = 0.5 * j;
        // At j = 0 the radius is 0, so all five points of that row are (0, 0, 2). The angle runs
        // from 0 to 2.4 radians, short of a full turn, so the two u edges stay apart.
        P[0] = r * std::cos(a);
        P[1] = r * std::sin(a);
        P[2] = 2.0 - 0.3 * j * j;
    });
}

} // namespace

TEST_F(CompactSurface, CollapsedRowIsAPole)
{
    nuxCompactSurface s = cap();
    s.determineSingularities();
    EXPECT_TRUE(s.vMinSingular);
    // Bit 0 stands for the minimum edge; poleV = 1 therefore means a pole at v-min and none at
    // v-max.
    EXPECT_EQ(s.poleV, 1);
    EXPECT_EQ(s.poleU, 0);
    for (double u : {0.0, 0.7, 2.0}) {
        EXPECT_TRUE(s.atPole(u, s.knotV(0)));
        EXPECT_FALSE(s.atPole(u, s.knotV(0) + 1e-9));
    }
    EXPECT_FALSE(s.onUSeam(0.0));
    // Unclamped, the same collapsed row is no pole.
    nuxCompactSurface open = cap();
    // With knots -2, -1, 0, 1, 2 around the start, the edge at v = 0 is 1/6, 2/3 and 1/6 of rows
    // 0, 1 and 2. Collapsing row 0 alone no longer collapses the edge.
    open.knotV(-1) = -1.0;
    open.knotV(-2) = -2.0;
    open.modified();
    open.determineSingularities();
    EXPECT_FALSE(open.vMinSingular);
    EXPECT_EQ(open.edgeMultiKnots(0), 1);
    EXPECT_EQ(s.edgeMultiKnots(0), 3);
}

TEST_F(CompactSurface, AlmostPolesAreFoundAndMade)
{
    nuxCompactSurface s = compact_surface(1, 1, 2, 2, 3, false, [](int i, int j, double* P) {
        P[0] = i == 0 ? 1e-4 * j : i;
        P[1] = j;
        P[2] = 0;
    });
    int pu = 0, pv = 0;
    // The third argument false makes 1e-3 an absolute length. The result comes back as edge bits
    // in pu and pv.
    isSrfEdgeAlmostPole(s, 1e-3, false, pu, pv);
    EXPECT_EQ(pu, 0); // the u-min column is 2 long in y
    nuxCompactSurface t = compact_surface(1, 1, 2, 2, 3, false, [](int i, int j, double* P) {
        P[0] = i;
        P[1] = i == 0 ? 2.5e-4 * j : j;
        P[2] = 0;
    });
    // The u-min column is now 2 * 2.5e-4 = 5e-4 long, under the 1e-3 limit, while the u-max column
    // is 2 long, so only bit 0 is set.
    isSrfEdgeAlmostPole(t, 1e-3, false, pu, pv);
    EXPECT_EQ(pu, 1);
    // The same short column is not reported by the absolute test once formU is 1; the relative
    // test further down does report one with formU set the same way.
    t.formU = 1;
    isSrfEdgeAlmostPole(t, 1e-3, false, pu, pv);
    EXPECT_EQ(pu, 0);
    // Relative: 1e-4 long next to a 0.1-long column, longest polygon 10.
    nuxCompactSurface r = compact_surface(1, 1, 3, 1, 3, false, [](int i, int j, double* P) {
        P[0] = i * 5.0;
        P[1] = i == 0 ? 1e-4 * j : (i == 1 ? 0.1 * j : j);
        P[2] = 0;
    });
    r.formU = 1;
    isSrfEdgeAlmostPole(r, 1e-6, true, pu, pv);
    EXPECT_EQ(pu & 1, 1);
    nuxCompactSurface a = compact_surface(1, 1, 2, 2, 3, false, [](int i, int j, double* P) {
        P[0] = i;
        P[1] = i == 0 ? 2.5e-4 * j : j;
        P[2] = 0;
    });
    // The adjustment makes the short column an exact pole, in place. Only y needs comparing
    // afterwards, because x and z are already constant there. A second call returns false, as
    // nothing is left to change.
    ASSERT_TRUE(adjustSrfEdgeAlmostPoles(a, 1e-3));
    EXPECT_EQ(a.poleU & 1, 1);
    EXPECT_EQ(a.CV(0, 0)[1], a.CV(0, 2)[1]);
    EXPECT_FALSE(adjustSrfEdgeAlmostPoles(a, 1e-3));
}

// One const surface read by several threads at once (the tessellator's
// helpers): its box, weights, poles and span hints, and the pooled
// contexts, under the default lock hooks, which lock nothing.
TEST_F(CompactSurface, OneSurfaceReadOnManyThreadsAtOnce)
{
    // Reference values come from a separate surface used by this thread alone, so that the shared
    // one is still untouched when the threads start.
    const nuxCompactSurface alone = cap();
    alone.setReallyRational(1e-8);
    alone.determineSingularities();
    double lo[3], hi[3];
    alone.getBoundingBox(lo, hi);
    constexpr int kSteps = 40;
    auto at = [&](int i, int j, double& u, double& v) {
        // Dividing by kSteps - 1 puts both domain ends on the grid: i = 0 gives u = 0 and i = 39
        // gives u = 2.
        u = alone.knotU(0) + (alone.knotU(alone.numUSpans) - alone.knotU(0)) * i / (kSteps - 1);
        v = alone.knotV(0) + (alone.knotV(alone.numVSpans) - alone.knotV(0)) * j / (kSteps - 1);
    };
    std::vector<double> want(3 * kSteps * kSteps);
    for (int j = 0; j < kSteps; ++j)
        for (int i = 0; i < kSteps; ++i) {
            double u, v;
            at(i, j, u, v);
            alone.eval(u, v, &want[static_cast<size_t>(3 * (j * kSteps + i))]);
        }

    // Do not evaluate or query this surface before the threads run: its first use, when derived
    // data has yet to be worked out, should happen concurrently.
    const nuxCompactSurface shared = cap();
    constexpr int kThreads = 4;
    // Each thread increments only its own slot, so the counters need no lock, and they are read
    // only after the joins.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int n = 0; n < kSteps * kSteps; ++n) {
                // Odd threads walk the grid backwards and even ones in steps of 7. As 7 shares no
                // factor with 1600, each thread still visits every point once, but in an order
                // that keeps changing spans. Point m = 42 is i = 2, j = 1.
                const int m = (k % 2) ? kSteps * kSteps - 1 - n : (n * 7 + k) % (kSteps * kSteps);
                const int i = m % kSteps, j = m / kSteps;
                double u, v, S[3], bl[3], bh[3];
                at(i, j, u, v);
                shared.eval(u, v, S);
                if (gap(S, &want[static_cast<size_t>(3 * m)], 3) > 1e-13)
                    ++wrong[static_cast<size_t>(k)];
                // True 16 times per thread, the first at n = 0, so the threads derive box and
                // poles at about the same time as others evaluate. The box must match exactly, not
                // within a tolerance.
                if (n % 100 == 0) {
                    shared.setReallyRational(1e-8);
                    shared.determineSingularities();
                    shared.getBoundingBox(bl, bh);
                    if (gap(bl, lo, 3) != 0 || gap(bh, hi, 3) != 0 || !shared.atPole(u, shared.knotV(0)))
                        ++wrong[static_cast<size_t>(k)];
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(wrong[static_cast<size_t>(k)], 0) << "thread " << k;
    EXPECT_EQ(shared.poleV, alone.poleV);
}

TEST_F(CompactSurface, ParameterScalesFollowLengths)
{
    // A 10 by 1 rectangle over a unit square of parameters: length per unit of parameter is 10 in
    // u and 1 in v, and the approximate lengths are the same numbers.
    nuxCompactSurface rect = compact_surface(1, 1, 1, 1, 3, false, [](int i, int j, double* P) {
        P[0] = 10.0 * i;
        P[1] = j;
        P[2] = 0;
    });
    double su = 0, sv = 0;
    findGoodSurfaceUVParamScale(rect, su, sv);
    EXPECT_DOUBLE_EQ(su, 10.0);
    EXPECT_DOUBLE_EQ(sv, 1.0);
    double lu, lv;
    findApproximateSurfaceUVLength(rect, lu, lv);
    EXPECT_DOUBLE_EQ(lu, 10.0);
    EXPECT_DOUBLE_EQ(lv, 1.0);
}

TEST_F(CompactSurface, ExtractedSpanHasTheSpansShape)
{
    nuxCompactSurface s = compact_surface(3, 3, 3, 2, 3, false, wavy);
    nuxCompactSurface one;
    // Span (1, 1) keeps its own parameter range, [1, 2] in both directions, so the same (u, v) can
    // be given to both surfaces without remapping.
    extractSpan(s, 1, 1, one);
    double ul, uh, vl, vh;
    one.getUDomain(ul, uh);
    one.getVDomain(vl, vh);
    EXPECT_EQ(ul, 1.0);
    EXPECT_EQ(uh, 2.0);
    EXPECT_EQ(vl, 1.0);
    EXPECT_EQ(vh, 2.0);
    for (double u : {1.0, 1.3, 1.9})
        for (double v : {1.0, 1.5, 2.0}) {
            double A[3], B[3];
            s.eval(u, v, A);
            one.eval(u, v, B);
            EXPECT_LT(gap(A, B, 3), 1e-14);
        }
    double mn[3], mx[3];
    // The box is that of the control points, not of the surface. Cubic span 1 uses rows 1 to 4,
    // hence y from 1 to 4, although the surface itself only covers y from 2 to 4 there.
    extractSpanBBox(s, 1, 1, mn, mx);
    EXPECT_EQ(mn[1], 1.0);
    EXPECT_EQ(mx[1], 4.0);
}

TEST_F(CompactSurface, AgreesWithKernelEvaluation)
{
    for (int rat : {0, 1}) {
        // Kernel knot lists hold spans + 2 * degree - 1 values: 4 + 4 - 1 = 7 in u and 4 + 6 - 1 =
        // 9 in v. The doubled 0.5 in v counts as a span of zero length.
        const std::vector<double> uk = {0, 0, 0.5, 1.5, 2, 3, 3};
        const std::vector<double> vk = {-1, -1, -1, 0, 0.5, 0.5, 2, 2, 2};
        HeldSrf k(grid_surface(2, 3, 4, 4, 3, uk, vk, rat, [rat](int i, int j, double* P) {
            wavy(i, j, P);
            if (rat)
                P[3] = 0.7 + 0.2 * ((i * 3 + j) % 4);
        }));
        ASSERT_TRUE(k.s);
        nuxCompactSurface s(k.s);
        EXPECT_EQ(s.rational, rat == 1);
        // Away from interior knots, where second derivatives jump and the
        // two evaluators may take different sides.
        for (double u : {0.0, 0.2, 0.7, 1.1, 3.0})
            for (double v : {-1.0, 0.25, 0.6, 1.9, 2.0}) {
                double a[6][3], b[6][3];
                s.eval(u, v, a[0], a[1], a[2], a[3], a[4], a[5]);
                nux_eval_srf_2(u, v, k.s, b[0], b[1], b[2], b[3], b[4], b[5]);
                for (int d = 0; d < 6; ++d)
                    EXPECT_LT(gap(a[d], b[d], 3), 1e-11 * (1 + std::fabs(b[d][2]))) << rat << " " << u << " " << v << " " << d << " " << a[d][0] << "," << a[d][1] << "," << a[d][2] << " vs " << b[d][0] << "," << b[d][1] << "," << b[d][2];
            }
        // At a knot the limit from above is taken.
        double at[6][3], above[6][3];
        // Second derivatives jump at (0.5, 0.5): the u knot is simple in degree 2 and the v knot
        // is double in degree 3. Only values taken from above can match a point 1e-9 further on.
        s.eval(0.5, 0.5, at[0], at[1], at[2], at[3], at[4], at[5]);
        s.eval(0.5 + 1e-9, 0.5 + 1e-9, above[0], above[1], above[2], above[3], above[4], above[5]);
        for (int d = 0; d < 6; ++d)
            EXPECT_LT(gap(at[d], above[d], 3), 1e-6) << d;
        nux_surface* back = s.toNUX();
        ASSERT_TRUE(back);
        double A[3], B[3];
        nux_eval_srf_0(0.7, 0.3, back, A);
        nux_eval_srf_0(0.7, 0.3, k.s, B);
        EXPECT_LT(gap(A, B, 3), 1e-14);
        // The double v knot at 0.5 comes back as one shared value.
        NUX_SNODE* n = nuxtest::snode_at(back, 0, 2);
        EXPECT_TRUE(n->v == n->vnext->v);
        // The converted surface is a separate kernel object, freed here on each pass of the loop.
        nux_delete(&back);
    }
}

TEST_F(CompactSurface, ResultOrderAndSkippedEntries)
{
    nuxCompactSurface s = compact_surface(3, 3, 2, 2, 3, false, wavy);
    double S[3], Su[3], Sv[3], Suv[3], Svv[3], all[6][3];
    // Derivatives of total order d start at entry d(d + 1) / 2 and go by rising v order, so Suv is
    // 3 + 1 = 4. A null pointer skips an entry without shifting the later ones.
    double* r[6] = {S, Su, Sv, nullptr, Suv, Svv};
    s.eval_n(0.6, 1.2, true, true, r, 2);
    s.eval(0.6, 1.2, all[0], all[1], all[2], all[3], all[4], all[5]);
    // Suv is entry 4 whether or not Suu is asked for.
    EXPECT_EQ(gap(Suv, all[4], 3), 0.0);
    EXPECT_EQ(gap(Svv, all[5], 3), 0.0);
    // Suv by central differences of Su along v.
    const double h = 1e-5;
    double a[3], b[3], c[3], d[3], e[3], f[3];
    s.eval(0.6, 1.2 + h, a, b, c);
    s.eval(0.6, 1.2 - h, d, e, f);
    // b and e hold Su on either side of v = 1.2. Both samples lie inside the span from 1 to 2, so
    // no knot disturbs the difference.
    for (int q = 0; q < 3; ++q)
        EXPECT_NEAR((b[q] - e[q]) / (2 * h), Suv[q], 1e-6);
}

TEST_F(CompactSurface, NormalsAtPolesAndOnFlatPatches)
{
    nuxCompactSurface s = cap();
    double N[3], Ni[3];
    // At the apex Su vanishes and the cross product of the first derivatives gives no direction.
    // The return value 1 says the normal was obtained another way; 0 is the regular case.
    EXPECT_EQ(s.evalNormal(0.5, 0.0, N), 1);
    EXPECT_NEAR(std::hypot(N[0], std::hypot(N[1], N[2])), 1.0, 1e-14);
    EXPECT_EQ(s.evalNormal(0.5, 1e-3, Ni), 0);
    // A dot product above 0.99 keeps the pole normal within about 8 degrees of its neighbour and
    // also rules out a flipped sign.
    EXPECT_GT(N[0] * Ni[0] + N[1] * Ni[1] + N[2] * Ni[2], 0.99);
    nuxCompactSurface flat = compact_surface(1, 1, 1, 1, 3, false, [](int, int, double* P) {
        P[0] = 1, P[1] = 2, P[2] = 3;
    });
    // All four control points coincide, so no normal exists and the result is -1.
    EXPECT_EQ(flat.evalNormal(0.5, 0.5, N), -1);
}

TEST_F(CompactSurface, PeriodicSideBelowWraps)
{
    nuxCompactSurface s = compact_surface(2, 2, 4, 2, 3, false, wavy);
    // Degree 2 with 4 spans stores knots -2 to 6; spacing them evenly removes the clamped ends.
    for (int i = -2; i <= 6; ++i)
        s.knotU(i) = i;
    s.formU = 2;
    double A[3], B[3];
    double* ra[1] = {A};
    double* rb[1] = {B};
    // False asks for the u side below. At u = 0 that side wraps to the last span and gives the
    // point at u = 4.
    s.eval_n(0.0, 0.5, false, true, ra, 0);
    s.eval_n(4.0, 0.5, false, true, rb, 0);
    EXPECT_LT(gap(A, B, 3), 1e-14);
    // From above, u = 0 uses the first span. The control columns do not repeat, so the point
    // differs by 4 in x: columns 0 and 1 average to 0.5, columns 4 and 5 to 4.5.
    s.eval_n(0.0, 0.5, true, true, ra, 0);
    EXPECT_GT(gap(A, B, 3), 1e-3);
}

TEST_F(CompactSurface, BiquinticAgreesWithItsRaisedBicubic)
{
    nuxCompactSurface s = compact_surface(3, 3, 2, 2, 3, false, wavy);
    nuxCompactSurface up = s;
    // Raising works in place on the copy and leaves the shape alone, so points and first
    // derivatives should differ by rounding only.
    raiseDegree(up, 5, 5);
    EXPECT_EQ(up.uDegree, 5);
    EXPECT_EQ(up.vDegree, 5);
    for (double u : {0.0, 0.4, 1.0, 1.7})
        for (double v : {0.1, 1.0, 2.0}) {
            double a[3][3], b[3][3];
            s.eval(u, v, a[0], a[1], a[2]);
            up.eval(u, v, b[0], b[1], b[2]);
            for (int d = 0; d < 3; ++d)
                EXPECT_LT(gap(a[d], b[d], 3), 1e-12);
        }
}

TEST_F(CompactSurface, CallersContextOfAnotherShapeIsResized)
{
    nuxCompactSurface s = compact_surface(2, 3, 2, 2, 3, true, [](int i, int j, double* P) {
        wavy(i, j, P);
        P[3] = 1.0 + 0.5 * (i % 2);
    });
    nuxCompactSurfaceEval* ctx = getSurfaceEvalCtx(1, 1, 3, 3);
    // A leftover span index far outside this surface's 2 spans: evaluation must not use it as it
    // stands.
    ctx->uSpan = 30;
    double A[3], B[3];
    s.eval(ctx, 0.3, 0.7, A);
    s.eval(0.3, 0.7, B);
    EXPECT_EQ(gap(A, B, 3), 0.0);
    EXPECT_EQ(ctx->stride, 4);
    // Orders up to six grow the context.
    double r[28][3];
    // Orders 0 to 6 need 7 * 8 / 2 = 28 result entries, and the context must hold at least 7
    // orders per direction.
    double* rp[28];
    for (int i = 0; i < 28; ++i)
        rp[i] = r[i];
    nuxCompactSurface poly = compact_surface(3, 3, 2, 2, 3, false, wavy);
    poly.eval_n(ctx, 0.3, 0.7, true, true, rp, 6);
    EXPECT_GE(ctx->capacity, 7);
    EXPECT_EQ(r[27][2], 0.0); // seventh order in v of a cubic
    // Hand the context back only after the last look at its fields, since the pool may give it to
    // another user.
    returnSurfaceEvalCtx(ctx);
}

TEST_F(CompactSurface, TransformAndHomogeneousTranslation)
{
    nuxCompactSurface s = compact_surface(1, 1, 1, 1, 3, false, wavy);
    krLinear::AffineMatrix m(1.0);
    // M points into m itself, so these writes set the translation that transform() receives: entry
    // 9 moves x, entry 11 moves z.
    double* M = m;
    M[9] = 1.0;
    M[11] = -2.0;
    double A[3], B[3];
    s.eval(0.5, 0.5, A);
    transform(s, m);
    s.eval(0.5, 0.5, B);
    EXPECT_NEAR(B[0], A[0] + 1, 1e-15);
    EXPECT_NEAR(B[2], A[2] - 2, 1e-15);
    // Four polynomial coordinates carry the weight: the point they stand
    // for moves by the translation.
    nuxCompactSurface h = compact_surface(1, 1, 1, 1, 4, false, [](int i, int j, double* P) {
        const double w = 1.0 + i + j;
        P[0] = w * i, P[1] = w * j, P[2] = 0, P[3] = w;
    });
    // The translation has to be scaled by the weight. Point (1, 1) is (3, 3, 0, 3) and becomes x =
    // 3 + 3 * 1 = 6, z = -6; dividing by 3 gives 2 and -2.
    transform(h, m);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double* p = h.CV(i, j);
            EXPECT_NEAR(p[0] / p[3], i + 1.0, 1e-15);
            EXPECT_NEAR(p[2] / p[3], -2.0, 1e-15);
        }
}

TEST_F(CompactSurface, SizeCopyAndPrint)
{
    nuxCompactSurface s = compact_surface(1, 1, 1, 1, 3, false, wavy);
    // Beyond the object itself come 8 bytes for each double: 4 knots in u, 4 in v and 2 * 2 * 3 =
    // 12 coordinates.
    EXPECT_EQ(s.getSizeInBytes(), static_cast<int>(sizeof(nuxCompactSurface)) + 8 * (4 + 4 + 12));
    nuxCompactSurface c(s);
    c.CV(0, 0)[0] = 9;
    EXPECT_NE(s.CV(0, 0)[0], 9.0);
    // A lambda without captures can still reach a static, which lets it serve as a plain callback.
    // Being static, the vector must be cleared for repeated runs.
    static std::vector<std::string> lines;
    lines.clear();
    s.print([](const char* l) { lines.emplace_back(l); });
    EXPECT_EQ(lines[1], "nuxCompactSurface: mu mv: 1 1");
    EXPECT_EQ(lines.back(), "  cv   1   1: 1.100000 1.000000 0.529426");
    nuxCompactSurface empty;
    EXPECT_EQ(empty.toNUX(), nullptr);
    EXPECT_EQ(empty.getSizeInBytes(), static_cast<int>(sizeof(nuxCompactSurface)));
}
