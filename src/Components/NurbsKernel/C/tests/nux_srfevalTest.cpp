// Surface point evaluation: the de Boor engine against SciPy, hand-computed
// patches, finite differences of a rational sphere patch, the node-grid and
// power-form entry points, wrapping of closed directions, planar patches,
// curves on surfaces and the scratch hooks for high degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_lsqTestUtil.h"
#include "nux_pyrefTestUtil.h"

using namespace nuxtest;

namespace {

// Test-owned surface: a Grid whose points hold dim (+1 weight) doubles.
struct Srf {
    // Held by pointer, so a Srf returned by value from sphere_octant or power_patch hands over
    // ownership while the Grid keeps its address. Pointers from s() and P() stay valid for as long
    // as the owning Srf lives.
    std::unique_ptr<Grid> g;
    int dim = 0;
    // mu and mv are degrees, nu and nv span counts. A direction has nu + mu control points and nu
    // + 2 mu - 1 knots: degree 3 with 2 spans takes 5 points and 7 knots, such as {0, 0, 0, 1, 2,
    // 2, 2}. rat = 0 stores plain points, 1 stores coordinates followed by the weight, -1 stores
    // coordinates already multiplied by the weight.
    Srf(int mu, int mv, int nu, int nv, int dim_, int rat = 0, const std::vector<double> &uk = {},
        const std::vector<double> &vk = {})
        : g(new Grid(mu, mv, nu, nv, dim_ + (rat ? 1 : 0), uk, vk)), dim(dim_)
    {
        // The Grid was given the stored size with the weight counted in; the surface's dim must
        // count the coordinates alone, or the weight would pass for one more coordinate.
        g->S.dim = dim_;
        g->S.ratu = g->S.ratv = rat;
    }
    NUX_SURFACE *s() { return &g->S; }
    double *P(int i, int j) { return g->P(i, j); }
};

// Partials of orders (2, 2) in engine order S, Su, Suu, Sv, Suv, Svv.
struct D2 {
    // Eight doubles per output leave room for the widest point evaluated through this type, which
    // has 5 coordinates.
    double v[6][8] = {};
    // Fills the caller's array of six with addresses inside this object, so the object must stay
    // in place until the evaluation that writes through them is done.
    double **ptrs(double **p)
    {
        for (int i = 0; i < 6; ++i)
            p[i] = v[i];
        return p;
    }
};

// The search must come first: it leaves s->node on the bispan of (u, v), and nux_eval_bisp works
// from that node. Without it the evaluation would use the bispan of some earlier call.
void eval2(NUX_SURFACE *s, double u, double v, D2 &d)
{
    double *p[6];
    nux_find_snode(u, v, s);
    nux_eval_bisp(u, v, 2, 2, s, d.ptrs(p));
}

// Absolute error while |b| is at most 1, relative error above it: 1000.001 against 1000 gives
// 1e-6. The floor of 1 avoids a division by zero at b = 0, and a NaN on either side gives NaN,
// which fails an ASSERT_LT.
double rel(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

} // namespace

// ---------------------------------------------------------------- SciPy

TEST(SurfaceEvaluation, AgreesWithScipyOnRandomSurfaces)
{
    if (!have_scipy())
        GTEST_SKIP() << "/usr/bin/python3 with scipy is not available";
    // One seeded sequence feeds all cases, so a failure repeats exactly. Adding or removing a draw
    // anywhere below changes each case that follows it.
    Rng rng(20261217);
    std::string json = "[";
    std::vector<double> ours;
    int ncase = 0;
    for (int mu = 1; mu <= 5; ++mu)
        for (int rat : {0, 1, -1})
            for (int rep = 0; rep < 3; ++rep) {
                const int mv = 1 + rng.below(5);
                const int dim = 1 + rng.below(rat ? 4 : 5); // up to 5 values a point
                const int nu = 1 + rng.below(4), nv = 1 + rng.below(4);
                const bool clamped = rng.below(2) == 0;
                std::vector<double> ku = random_knots(rng, mu, nu, clamped);
                // The flag is negated for v, so each surface combines one direction of each knot
                // kind.
                std::vector<double> kv = random_knots(rng, mv, nv, !clamped);
                Srf S(mu, mv, nu, nv, dim, rat, ku, kv);
                std::string pts = "[", wts = "[";
                for (int i = 0; i < nu + mu; ++i) {
                    std::vector<double> wrow;
                    pts += i ? ",[" : "[";
                    for (int j = 0; j < nv + mv; ++j) {
                        std::vector<double> c(dim);
                        for (double &x : c)
                            x = rng.uniform(-3.0, 3.0);
                        const double w = rng.uniform(0.5, 2.0);
                        double *Pw = S.P(i, j);
                        // The reference gets the unscaled c and w in both rational forms; only our
                        // storage differs. With c = 2 and w = 0.5, rat = 1 stores 2 and rat = -1
                        // stores 1, and both must evaluate to the same point.
                        for (int q = 0; q < dim; ++q)
                            Pw[q] = rat == -1 ? c[q] * w : c[q];
                        if (rat)
                            Pw[dim] = w;
                        pts += j ? "," : "";
                        pts += list(c);
                        wrow.push_back(w);
                    }
                    pts += "]";
                    wts += i ? "," : "";
                    wts += list(wrow);
                }
                pts += "]";
                wts += "]";
                // The domain begins after the first mu - 1 knots. For degree 2 with 4 spans and
                // knots 0, 0, 1, 2, 3, 4, 4 the indices are 1 and 5, giving [0, 4].
                const double u0 = ku[mu - 1], u1 = ku[nu + mu - 1];
                const double v0 = kv[mv - 1], v1 = kv[nv + mv - 1];
                std::string params = "[";
                for (int k = 0; k < 10; ++k) {
                    double u = rng.uniform(u0, u1), v = rng.uniform(v0, v1);
                    if (k == 8) // beyond the domain: the border bispan extrapolates
                        u = u1 + 0.1 * (u1 - u0);
                    if (k == 9)
                        v = v0 - 0.1 * (v1 - v0);
                    D2 d;
                    eval2(S.s(), u, v, d);
                    // The engine's order is S, Su, Suu, Sv, Suv, Svv; this index list emits S, Su,
                    // Sv, Suu, Suv, Svv instead. The comparison at the end goes index by index, so
                    // this order and the reference script's output order must change together.
                    for (int o : {0, 1, 3, 2, 4, 5})
                        ours.insert(ours.end(), d.v[o], d.v[o] + dim);
                    params += k ? "," : "";
                    params += list({u, v});
                }
                params += "]";
                char head[200];
                std::snprintf(head, sizeof head,
                              "{\"mu\":%d,\"mv\":%d,\"dim\":%d,\"rational\":%s,", mu, mv, dim,
                              rat ? "true" : "false");
                json += ncase++ ? "," : "";
                json += std::string(head) + "\"ku\":" + list(ku) +
                        ",\"kv\":" + list(kv) + ",\"points\":" + pts + ",\"weights\":" + wts +
                        ",\"params\":" + params + "}";
            }
    json += "]";

    // All cases travel in one JSON array and one script run, and the answer comes back as a flat
    // list of numbers.
    const std::vector<double> ref = run_ref_script("nux_srfeval_ref.py", json);
    // Checked before the loop because the loop indexes both lists together; a single missing value
    // would shift every later pair.
    ASSERT_EQ(ref.size(), ours.size());
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_LT(rel(ours[i], ref[i]), 1e-8) << "value " << i << ": " << ours[i] << " vs " << ref[i];
}

// ----------------------------------------------------------- hand values

TEST(SurfaceEvaluation, BilinearPatchHasExactPartials)
{
    // S = P00 (1-f)(1-g) + P10 f(1-g) + P01 (1-f) g + P11 f g on [1, 3] x [0, 4]
    Srf S(1, 1, 1, 1, 3, 0, {1, 3}, {0, 4});
    // Rows are the corners P00, P10, P01, P11, with the u index running first; the copies below
    // follow that order.
    const double P[4][3] = {{0, 0, 0}, {2, 0, 1}, {0, 3, 0}, {2, 3, 5}};
    std::copy(P[0], P[0] + 3, S.P(0, 0));
    std::copy(P[1], P[1] + 3, S.P(1, 0));
    std::copy(P[2], P[2] + 3, S.P(0, 1));
    std::copy(P[3], P[3] + 3, S.P(1, 1));
    // 3.0 is the end of the u domain, so it also checks that the end parameter still belongs to
    // the last bispan.
    for (double u : {1.0, 1.5, 2.9, 3.0})
        for (double v : {0.0, 1.0, 3.5}) {
            D2 d;
            eval2(S.s(), u, v, d);
            const double f = (u - 1) / 2, g = v / 4;
            for (int q = 0; q < 3; ++q) {
                // At u = 1.5, v = 1 both f and g are 0.25, and the third coordinate is 0.25 * 0.75
                // * 1 + 0.25 * 0.25 * 5 = 0.5.
                const double s = (1 - f) * (1 - g) * P[0][q] + f * (1 - g) * P[1][q] +
                                 (1 - f) * g * P[2][q] + f * g * P[3][q];
                // The divisors come from the chain rule: f changes by 1/2 per unit of u and g by
                // 1/4 per unit of v, so the mixed partial is divided by 8. For the third
                // coordinate that is (5 - 0 - 1 + 0) / 8 = 0.5.
                const double su = ((1 - g) * (P[1][q] - P[0][q]) + g * (P[3][q] - P[2][q])) / 2;
                const double sv = ((1 - f) * (P[2][q] - P[0][q]) + f * (P[3][q] - P[1][q])) / 4;
                const double suv = (P[3][q] - P[2][q] - P[1][q] + P[0][q]) / 8;
                EXPECT_NEAR(d.v[0][q], s, 1e-14);
                EXPECT_NEAR(d.v[1][q], su, 1e-14);
                // Compared exactly: an order above the degree has to come out as a true zero, not
                // as a small rounding residue.
                EXPECT_EQ(d.v[2][q], 0.0); // Suu
                EXPECT_NEAR(d.v[3][q], sv, 1e-14);
                EXPECT_NEAR(d.v[4][q], suv, 1e-14);
                EXPECT_EQ(d.v[5][q], 0.0); // Svv
            }
        }
}

TEST(SurfaceEvaluation, OrdersBeyondTheDegreeAreZero)
{
    // Biquadratic, orders (3, 3): the ten outputs in engine order are
    // S00 S10 S20 S30 S01 S11 S21 S02 S12 S03.
    Srf S(2, 2, 2, 1, 2);
    Rng rng(7);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int q = 0; q < 2; ++q)
                S.P(i, j)[q] = rng.uniform(-1, 1);
    double buf[10][2], *out[10];
    for (int k = 0; k < 10; ++k) {
        out[k] = buf[k];
        // 99 cannot result from control points within [-1, 1] at these low orders by accident, so
        // an output the engine never wrote stands out, including the ones that must be zero.
        buf[k][0] = buf[k][1] = 99.0;
    }
    nux_find_snode(1.3, 0.4, S.s());
    nux_eval_bisp(1.3, 0.4, 3, 3, S.s(), out);
    for (int k : {3, 9}) // S30, S03
        for (int q = 0; q < 2; ++q)
            EXPECT_EQ(buf[k][q], 0.0) << k;
    // S21 and S12 are the u (v) derivative of Suv: differences agree.
    const double h = 1e-6;
    D2 a, b, c, e;
    eval2(S.s(), 1.3 + h, 0.4, a);
    eval2(S.s(), 1.3 - h, 0.4, b);
    eval2(S.s(), 1.3, 0.4 + h, c);
    eval2(S.s(), 1.3, 0.4 - h, e);
    for (int q = 0; q < 2; ++q) {
        // Output 6 is S21 and output 8 is S12. Both are checked as central differences of Suv,
        // which is entry 4 of the (2, 2) evaluation: the first across u, the second across v.
        EXPECT_NEAR(buf[6][q], (a.v[4][q] - b.v[4][q]) / (2 * h), 1e-6);
        EXPECT_NEAR(buf[8][q], (c.v[4][q] - e.v[4][q]) / (2 * h), 1e-6);
    }
    D2 d;
    eval2(S.s(), 1.3, 0.4, d);
    // Row k of the (3, 3) triangle holds i = 0 to 3 - k, so its rows start at 0, 4, 7 and 9, while
    // the (2, 2) rows start at 0, 3 and 5. That is why S01 moves from index 3 to 4 and S02 from 5
    // to 7.
    const int map[6] = {0, 1, 2, 4, 5, 7}; // S00 S10 S20 S01 S11 S02
    for (int k = 0; k < 6; ++k)
        for (int q = 0; q < 2; ++q)
            EXPECT_NEAR(buf[map[k]][q], d.v[k][q], 1e-13);
    EXPECT_NE(buf[7][0], 99.0);
}

TEST(SurfaceEvaluation, NearEndLoadingAgreesAcrossTheMiddleOfABispan)
{
    Srf S(3, 3, 3, 3, 3);
    Rng rng(11);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int q = 0; q < 3; ++q)
                S.P(i, j)[q] = rng.uniform(-2, 2);
    // The four samples lie at most 2e-9 apart in each direction, on different sides of the middle
    // of a bispan. The surface is smooth there, so its values and partials can differ only by far
    // less than the tolerance; a larger step would mean that the halves are computed
    // inconsistently.
    const double um = 1.5, vm = 2.5, e = 1e-9;
    D2 ref;
    eval2(S.s(), um - e, vm - e, ref);
    for (double du : {-e, e})
        for (double dv : {-e, e}) {
            D2 d;
            eval2(S.s(), um + du, vm + dv, d);
            for (int k = 0; k < 6; ++k)
                for (int q = 0; q < 3; ++q)
                    EXPECT_NEAR(d.v[k][q], ref.v[k][q], 1e-7 * std::max(1.0, std::fabs(ref.v[k][q])));
        }
}

// Octant of the unit sphere about C as a biquadratic rational patch: the
// tensor product of two quarter circles.
Srf sphere_octant(int rat, const double C[3])
{
    Srf S(2, 2, 1, 1, 3, rat);
    // The middle weight of a quarter circle is the cosine of 45 degrees; with any other value the
    // arc would leave the circle.
    const double r2 = std::sqrt(0.5);
    const double arc[3][3] = {{1, 0, 1}, {1, 1, r2}, {0, 1, 1}}; // (x, y, w)
    for (int i = 0; i < 3; ++i)     // around the z axis
        for (int j = 0; j < 3; ++j) { // from the equator to the pole
            // The second arc supplies the radius (cz) and the height (sz). At j = 2 the radius is
            // 0, so all three points coincide at the pole and Su vanishes there; the tests stay at
            // v = 0.9 or below.
            const double cz = arc[j][0], sz = arc[j][1];
            double *Pw = S.P(i, j);
            // Weights multiply as the basis functions do: the middle point i = j = 1 gets 0.5 and
            // lies at C + (1, 1, 1).
            const double w = arc[i][2] * arc[j][2];
            // The centre is added before the weight is applied. Adding it to a premultiplied point
            // would move the point by C / w instead of C.
            const double p[3] = {arc[i][0] * cz + C[0], arc[i][1] * cz + C[1], sz + C[2]};
            for (int q = 0; q < 3; ++q)
                Pw[q] = rat == -1 ? p[q] * w : p[q];
            Pw[3] = w;
        }
    return S;
}

TEST(SurfaceEvaluation, RationalSpherePatchMatchesFiniteDifferences)
{
    const double C[3] = {0.5, -1.0, 2.0};
    for (int rat : {1, -1}) {
        Srf S = sphere_octant(rat, C);
        // The step balances two errors. A second difference divides rounding of about 1e-16 by h *
        // h = 1e-8, leaving about 1e-8, and its truncation error is of similar size. A step of
        // 1e-6 would raise the rounding part to about 1e-4, above the 1e-5 allowed.
        const double h = 1e-4;
        for (double u : {0.1, 0.5, 0.83})
            for (double v : {0.2, 0.5, 0.9}) {
                D2 d;
                eval2(S.s(), u, v, d);
                // The squared distance from C tests the point without any reference evaluation:
                // both weight storages must put it on the unit sphere.
                double r2 = 0;
                for (int q = 0; q < 3; ++q)
                    r2 += (d.v[0][q] - C[q]) * (d.v[0][q] - C[q]);
                EXPECT_NEAR(r2, 1.0, 1e-14);
                D2 a, b, c, e, pp, pm, mp, mm;
                eval2(S.s(), u + h, v, a);
                eval2(S.s(), u - h, v, b);
                eval2(S.s(), u, v + h, c);
                eval2(S.s(), u, v - h, e);
                eval2(S.s(), u + h, v + h, pp);
                eval2(S.s(), u + h, v - h, pm);
                eval2(S.s(), u - h, v + h, mp);
                eval2(S.s(), u - h, v - h, mm);
                for (int q = 0; q < 3; ++q) {
                    EXPECT_NEAR(d.v[1][q], (a.v[0][q] - b.v[0][q]) / (2 * h), 1e-7);
                    EXPECT_NEAR(d.v[3][q], (c.v[0][q] - e.v[0][q]) / (2 * h), 1e-7);
                    EXPECT_NEAR(d.v[2][q], (a.v[0][q] - 2 * d.v[0][q] + b.v[0][q]) / (h * h), 1e-5);
                    EXPECT_NEAR(d.v[5][q], (c.v[0][q] - 2 * d.v[0][q] + e.v[0][q]) / (h * h), 1e-5);
                    // The mixed partial needs the four diagonal neighbours: steps with equal signs
                    // count positive, those with opposite signs negative, over 4 h * h.
                    EXPECT_NEAR(d.v[4][q], (pp.v[0][q] - pm.v[0][q] - mp.v[0][q] + mm.v[0][q]) / (4 * h * h),
                                1e-5);
                    // the first partials differentiate to the second ones
                    EXPECT_NEAR(d.v[2][q], (a.v[1][q] - b.v[1][q]) / (2 * h), 1e-6);
                    EXPECT_NEAR(d.v[4][q], (c.v[1][q] - e.v[1][q]) / (2 * h), 1e-6);
                }
            }
    }
}

TEST(SurfaceEvaluation, RationalOrdersAboveTwoMatchTheHomogeneousQuotient)
{
    // Orders (3, 3) and (1, 3) of the rational octant: third partials by
    // differences of the second ones.
    const double C[3] = {0, 0, 0};
    Srf S = sphere_octant(1, C);
    const double u = 0.4, v = 0.7, h = 1e-5;
    // Evaluates all ten outputs up to total order 3 into o. The search is repeated per call
    // because the shifted parameters need their own bispan lookup.
    auto third = [&](double uu, double vv, double (*o)[3]) {
        double *p[10];
        for (int k = 0; k < 10; ++k)
            p[k] = o[k];
        nux_find_snode(uu, vv, S.s());
        nux_eval_bisp(uu, vv, 3, 3, S.s(), p);
    };
    double c[10][3], up[10][3], um[10][3], vp[10][3], vm[10][3];
    third(u, v, c);
    third(u + h, v, up);
    third(u - h, v, um);
    third(u, v + h, vp);
    third(u, v - h, vm);
    // engine order: S00 S10 S20 S30 S01 S11 S21 S02 S12 S03
    for (int q = 0; q < 3; ++q) {
        EXPECT_NEAR(c[3][q], (up[2][q] - um[2][q]) / (2 * h), 1e-4);  // Suuu
        // Output 2 is Suu and output 7 is Svv. Differencing Suu across v gives Suuv, and
        // differencing Svv across u gives Suvv, so each mixed third partial is checked from
        // lower-order outputs.
        EXPECT_NEAR(c[6][q], (vp[2][q] - vm[2][q]) / (2 * h), 1e-4);  // Suuv
        EXPECT_NEAR(c[8][q], (up[7][q] - um[7][q]) / (2 * h), 1e-4);  // Suvv
        EXPECT_NEAR(c[9][q], (vp[7][q] - vm[7][q]) / (2 * h), 1e-4);  // Svvv
    }
    // (1, 3): S00 S10 S01 S11 S02 S12 S03 with Kv > Ku
    double o[7][3], *p[7];
    for (int k = 0; k < 7; ++k)
        p[k] = o[k];
    nux_find_snode(u, v, S.s());
    nux_eval_bisp(u, v, 1, 3, S.s(), p);
    // With orders (1, 3) the engine delivers i up to 1 and i + k up to 3, hence two entries for k
    // = 0, 1, 2 and one for k = 3. The table gives the place of each in the (3, 3) output: S01,
    // third here, is number 4 there.
    const int map[7] = {0, 1, 4, 5, 7, 8, 9};
    for (int k = 0; k < 7; ++k)
        for (int q = 0; q < 3; ++q)
            EXPECT_NEAR(o[k][q], c[map[k]][q], 1e-12) << k;
}

TEST(SurfaceEvaluation, BasisPathAgreesWithTheDeBoorEngine)
{
    // Points of 3 and 4 values take the basis-function path; the same
    // surface with two more coordinates takes the de Boor engine. Degrees
    // 1-5 both ways, plain and both rational storages, random knots with
    // multiple ones, parameters on every knot, at the ends and beyond them,
    // orders up to 3 in each direction.
    Rng rng(31);
    for (int mu = 1; mu <= 5; ++mu)
        for (int mv = 1; mv <= 5; ++mv)
            for (int rat : {0, 1, -1})
                for (int dim : {2, 3}) {
                    if (!rat && dim == 2)
                        continue; // two values: the de Boor engine on both sides
                    const int nu = 1 + rng.below(4), nv = 1 + rng.below(4);
                    const std::vector<double> ku = random_knots(rng, mu, nu, rng.below(2) == 0);
                    const std::vector<double> kv = random_knots(rng, mv, nv, rng.below(2) == 0);
                    // A and B share knots, weights and the first dim coordinates; only the point
                    // width differs, and that width decides which path the evaluator takes.
                    Srf A(mu, mv, nu, nv, dim, rat, ku, kv);
                    Srf B(mu, mv, nu, nv, dim + 2, rat, ku, kv);
                    for (int i = 0; i < nu + mu; ++i)
                        for (int j = 0; j < nv + mv; ++j) {
                            const double w = rat ? rng.uniform(0.5, 2) : 1.0;
                            // The chained assignment draws once and stores the same number in both
                            // surfaces. Two separate draws would make the comparison meaningless.
                            for (int q = 0; q < dim; ++q)
                                A.P(i, j)[q] = B.P(i, j)[q] = rng.uniform(-2, 2) * (rat == -1 ? w : 1.0);
                            // The extra coordinates only widen the point. They have no influence
                            // on the first dim results, as coordinates share nothing but the
                            // weight, and they are not compared.
                            B.P(i, j)[dim] = rng.uniform(-2, 2);
                            B.P(i, j)[dim + 1] = rng.uniform(-2, 2);
                            if (rat)
                                A.P(i, j)[dim] = B.P(i, j)[dim + 2] = w;
                        }
                    // Drops the mu - 1 knots outside the domain at each end: for degree 2, knots
                    // 0, 0, 1, 2, 2 become 0, 1, 2. Multiple interior knots stay in the list and
                    // are simply evaluated again.
                    std::vector<double> us(ku.begin() + mu - 1, ku.end() - mu + 1);
                    std::vector<double> vs(kv.begin() + mv - 1, kv.end() - mv + 1);
                    const double du = us.back() - us.front(), dv = vs.back() - vs.front();
                    // The factors 1.05 in u and -0.04 in v below fall outside the domain, so both
                    // paths must also extrapolate alike.
                    for (double f : {0.13, 0.61, 1.05})
                        us.push_back(us.front() + f * du);
                    for (double f : {-0.04, 0.37, 0.88})
                        vs.push_back(vs.front() + f * dv);
                    for (double u : us)
                        for (double v : vs) {
                            double a[10][8], b[10][8], *pa[10], *pb[10];
                            for (int k = 0; k < 10; ++k) {
                                pa[k] = a[k];
                                pb[k] = b[k];
                            }
                            nux_find_snode(u, v, A.s());
                            nux_eval_bisp(u, v, 3, 3, A.s(), pa);
                            nux_find_snode(u, v, B.s());
                            nux_eval_bisp(u, v, 3, 3, B.s(), pb);
                            // Third partials sum terms up to 1e4 times their size on
                            // these spans: their rounding is measured more loosely.
                            static const int total_order[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};
                            // total_order[k] is i + k of output k: output 6 is S21 with order 3
                            // and gets 1e-10, output 5 is S11 with order 2 and gets 1e-12.
                            for (int k = 0; k < 10; ++k)
                                for (int q = 0; q < dim; ++q)
                                    ASSERT_LT(rel(a[k][q], b[k][q]), total_order[k] < 3 ? 1e-12 : 1e-10)
                                        << "degrees " << mu << "," << mv << " rat " << rat << " dim " << dim
                                        << " at " << u << "," << v << " output " << k << ": " << a[k][q]
                                        << " vs " << b[k][q];
                        }
                }
}

TEST(SurfaceEvaluation, EntryPointsShareOneEngine)
{
    Srf S(3, 2, 2, 3, 3, 0, {0, 0, 0, 1, 2, 2, 2}, {5, 5, 6, 6.5, 7, 7});
    Rng rng(3);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int q = 0; q < 3; ++q)
                S.P(i, j)[q] = rng.uniform(-1, 1);
    const double u = 1.3, v = 6.2;
    D2 ref;
    eval2(S.s(), u, v, ref);
    // nux_eval_srf_2 returns the argument order S, Su, Sv, Suu, Suv, Svv.
    double o[6][3];
    // eval2 left node on the right bispan. Resetting it to the first node makes the entry point
    // prove that it searches for itself.
    S.s()->node = S.s()->node0;
    EXPECT_EQ(nux_eval_srf_2(u, v, S.s(), o[0], o[1], o[2], o[3], o[4], o[5]), 1);
    // order[k] is the engine index of the k-th output argument: argument 2 is Sv, engine entry 3.
    // The values are compared for exact equality because both routes must run the same arithmetic.
    const int order[6] = {0, 1, 3, 2, 4, 5};
    for (int k = 0; k < 6; ++k)
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(o[k][q], ref.v[order[k]][q]) << k;
    double P[3], Pu[3], Pv[3];
    EXPECT_EQ(nux_eval_srf_1(u, v, S.s(), P, Pu, Pv), 1);
    EXPECT_EQ(nux_eval_srf_0(u, v, S.s(), P), 1);
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(P[q], ref.v[0][q]);
        EXPECT_EQ(Pu[q], ref.v[1][q]);
        EXPECT_EQ(Pv[q], ref.v[3][q]);
    }
    nux_eval_bisp_1(u, v, S.s(), P, nullptr, Pv); // null entries are skipped
    EXPECT_EQ(Pv[0], ref.v[3][0]);
    // Node triangle: node (i, k) receives S_ik.
    double g[6][3];
    // The links build the triangle so that n[k] takes engine output k: n[0], n[1], n[2] run along
    // u, n[3] and n[4] are their neighbours in v, n[5] follows n[3]. The zeroed remaining links
    // end the chains.
    NUX_SNODE n[6] = {};
    n[0].unext = &n[1];
    n[1].unext = &n[2];
    n[0].vnext = &n[3];
    n[1].vnext = &n[4];
    n[3].unext = &n[4];
    n[3].vnext = &n[5];
    for (int k = 0; k < 6; ++k)
        n[k].Pw = g[k];
    // Copies, because nux_eval_srf takes the parameters by address and may rewrite them when a
    // closed direction wraps.
    double uu = u, vv = v;
    EXPECT_EQ(nux_eval_srf(&uu, &vv, 2, 2, S.s(), &n[0]), 1);
    for (int k = 0; k < 6; ++k)
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(g[k][q], ref.v[k][q]) << k;
    // Clears the grid so that the values checked next must come from nux_eval_spsp and not from
    // the call before.
    for (auto& row : g)
        std::fill(std::begin(row), std::end(row), 0.0);
    nux_eval_spsp(u, v, 2, 2, S.s(), &n[0]); // node already set by the search
    EXPECT_EQ(g[4][1], ref.v[4][1]);
    // Outside the domain: the border bispan extrapolates, result 0.
    EXPECT_EQ(nux_eval_srf_0(2.5, 6.2, S.s(), P), 0);
    EXPECT_EQ(nux_eval_srf_0(1.0, 4.0, S.s(), P), 0);
    // Null surfaces.
    EXPECT_EQ(nux_eval_srf_0(u, v, nullptr, P), 0);
    EXPECT_EQ(nux_eval_srf_1(u, v, nullptr, P, Pu, Pv), 0);
    EXPECT_EQ(nux_eval_srf_2(u, v, nullptr, P, P, P, P, P, P), 0);
    EXPECT_EQ(nux_eval_srf(&uu, &vv, 1, 1, nullptr, &n[0]), 0);
    EXPECT_EQ(nux_set_srf_uv(nullptr, &uu, &vv), 0);
    // These two return nothing; the check is that a null surface is passed over without a crash.
    nux_eval_spsp(u, v, 1, 1, nullptr, &n[0]);
    nux_eval_bipow(u, v, 1, 1, nullptr, &n[0]);
}

TEST(SurfaceEvaluation, ClosedDirectionsWrapIntoTheDomain)
{
    Srf S(2, 2, 4, 2, 3);
    // knots u 0,0,1,2,3,4,4 -> rescale so the domain is [0, 1]
    std::vector<double> &uk = S.g->uk;
    for (double &k : uk)
        k /= 4.0;
    // Random points do not really close the surface, so the wrapped value and the extrapolated one
    // differ, and the test can tell which was computed.
    Rng rng(5);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            for (int q = 0; q < 3; ++q)
                S.P(i, j)[q] = rng.uniform(-1, 1);
    // Marks u alone as closed; v stays open, which the last check relies on.
    S.s()->formu = 1;
    double u = 1.25, v = 0.7;
    double g0[3], g1[3], g2[3];
    NUX_SNODE n[3] = {};
    n[0].unext = &n[1];
    n[0].vnext = &n[2];
    n[0].Pw = g0;
    n[1].Pw = g1;
    n[2].Pw = g2;
    // The period is the domain length 1, so u = 1.25 is evaluated at 0.25 and written back, while
    // v = 0.7 lies inside and stays as it was.
    EXPECT_EQ(nux_eval_srf(&u, &v, 1, 1, S.s(), &n[0]), 1);
    EXPECT_DOUBLE_EQ(u, 0.25);
    EXPECT_EQ(v, 0.7);
    double P[3], Pu[3], Pv[3];
    nux_eval_srf_1(0.25, 0.7, S.s(), P, Pu, Pv);
    for (int q = 0; q < 3; ++q) {
        EXPECT_NEAR(g0[q], P[q], 1e-15);
        EXPECT_NEAR(g1[q], Pu[q], 1e-14);
        EXPECT_NEAR(g2[q], Pv[q], 1e-14);
    }
    // Wrapping works from below as well: -0.75 + 1 = 0.25, the point already held in P.
    nux_eval_srf_0(-0.75, 0.7, S.s(), g0);
    for (int q = 0; q < 3; ++q)
        EXPECT_NEAR(g0[q], P[q], 1e-14);
    // An open v direction is not wrapped: 2.7 extrapolates and reports 0.
    double u2 = 0.25, v2 = 2.7;
    EXPECT_EQ(nux_set_srf_uv(S.s(), &u2, &v2), 0);
    EXPECT_EQ(v2, 2.7);
}

// ------------------------------------------------------------ planar patch

TEST(SurfaceEvaluation, PlanarPatchEvaluatesBilinearly)
{
    Srf S(1, 1, 1, 1, 3);
    const double P[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::copy(P[0], P[0] + 3, S.P(0, 0));
    std::copy(P[1], P[1] + 3, S.P(1, 0));
    std::copy(P[2], P[2] + 3, S.P(0, 1));
    std::copy(P[3], P[3] + 3, S.P(1, 1));
    S.s()->stype = 1;
    // An assertion, not an expectation: the checks below hold only if the patch counts as planar.
    ASSERT_EQ(nux_q_pln(S.s()), 1);
    double X[3] = {};
    EXPECT_EQ(nux_eval_pln(0.5, 0.5, S.s(), X), 1);
    EXPECT_EQ(X[0], 0.5);
    EXPECT_EQ(X[1], 0.5);
    // Outside the domain the point is still written, extrapolated to 1.5; only the result tells
    // the caller that the parameter was out of range.
    EXPECT_EQ(nux_eval_pln(1.5, 0.5, S.s(), X), 0);
    EXPECT_EQ(X[0], 1.5);
    EXPECT_EQ(nux_eval_srf_0(1.0 + 1e-12, 0.0, S.s(), X), 1); // within NUX_tol_knot
    EXPECT_EQ(nux_eval_srf_0(0.25, 0.75, S.s(), X), 1);
    EXPECT_EQ(X[0], 0.25);
    EXPECT_EQ(X[1], 0.75);
    // A domain side of zero length: nothing written, 0.
    S.g->uk[1] = S.g->uk[0];
    X[0] = 42;
    EXPECT_EQ(nux_eval_pln(0.5, 0.5, S.s(), X), 0);
    EXPECT_EQ(X[0], 42);
    EXPECT_EQ(nux_eval_pln(0.5, 0.5, nullptr, X), 0);
}

TEST(SurfaceEvaluation, OnlyPlainBilinearPlanesArePlanar)
{
    // Varies one condition at a time. Types 1 and 21 qualify, but only with degree 1, one span and
    // no weights; types 0 and 4 fail even then.
    struct Case {
        int stype, mu, nu, rat, expect;
    } cases[] = {{1, 1, 1, 0, 1}, {21, 1, 1, 0, 1}, {0, 1, 1, 0, 0}, {4, 1, 1, 0, 0},
                 {1, 2, 1, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 1, 1, 0}, {21, 1, 1, -1, 0}};
    for (const Case &c : cases) {
        Srf S(c.mu, 1, c.nu, 1, 3, c.rat);
        S.s()->stype = c.stype;
        EXPECT_EQ(nux_q_pln(S.s()), c.expect) << c.stype << " " << c.mu << " " << c.nu << " " << c.rat;
    }
    EXPECT_EQ(nux_q_pln(nullptr), 0);
}

// ------------------------------------------------------------- power form

// Power-form patch: node (i, k) holds the coefficient of s^i r^k.
Srf power_patch(int stype, double a0, double a1, double b0, double b1, int rat)
{
    Srf S(2, 1, 1, 1, 2, rat, {a0, a0, a1, a1}, {b0, b1});
    // The fixed seed is essential: two patches built with the same rat get identical coefficients
    // and differ only in type and domain, which the scaling test depends on.
    Rng rng(99);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k) {
            for (int q = 0; q < 2; ++q)
                S.P(i, k)[q] = rng.uniform(-2, 2);
            // Keeps the denominator away from zero. At s = r = 0.5 the five other terms have
            // factors summing to 1.625, so the weight is at least 1 - 0.2 * 1.625 = 0.675.
            if (rat)
                S.P(i, k)[2] = (i == 0 && k == 0) ? 1.0 : rng.uniform(-0.2, 0.2);
        }
    S.s()->stype = stype;
    return S;
}

TEST(SurfaceEvaluation, PowerPatchesScaleWithTheirDomain)
{
    for (int rat : {0, -1}) {
        Srf A = power_patch(NUX_POWER01, 0, 1, 0, 1, rat);
        Srf B = power_patch(NUX_POWER, 2, 4, 0, 10, rat);
        double ga[6][2], gb[6][2];
        NUX_SNODE na[6] = {}, nb[6] = {};
        for (NUX_SNODE *n : {na, nb}) {
            n[0].unext = &n[1];
            n[1].unext = &n[2];
            n[0].vnext = &n[3];
            n[1].vnext = &n[4];
            n[3].unext = &n[4];
            n[3].vnext = &n[5];
        }
        for (int k = 0; k < 6; ++k) {
            na[k].Pw = ga[k];
            nb[k].Pw = gb[k];
        }
        // Both calls reach the same local parameters: B covers [2, 4] x [0, 10], so (3, 5) becomes
        // s = (3 - 2) / 2 = 0.5 and r = 5 / 10 = 0.5.
        nux_eval_bipow(0.5, 0.5, 2, 2, A.s(), &na[0]);
        nux_eval_bipow(3, 5, 2, 2, B.s(), &nb[0]);
        // S, Su, Suu, Sv, Suv, Svv: scale 2^-i 10^-k
        const double scale[6] = {1, 0.5, 0.25, 0.1, 0.05, 0.01};
        // Each u derivative brings a factor 1/2 and each v derivative 1/10 from the domain lengths
        // of B, so Suv scales by 0.5 * 0.1 = 0.05 and Svv by 0.01.
        for (int k = 0; k < 6; ++k)
            for (int q = 0; q < 2; ++q)
                EXPECT_NEAR(gb[k][q], ga[k][q] * scale[k], 1e-13) << rat << " " << k;
        // Against the polynomial itself.
        auto value = [&](double s, double r, double *out) {
            // In the rational case the constant weight term comes from node (0, 0), so the sum
            // starts at 0. A plain patch starts at 1 and the division changes nothing.
            double num[2] = {0, 0}, w = rat ? 0.0 : 1.0;
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 2; ++k) {
                    const double b = std::pow(s, i) * std::pow(r, k);
                    for (int q = 0; q < 2; ++q)
                        num[q] += b * A.P(i, k)[q];
                    if (rat)
                        w += b * A.P(i, k)[2];
                }
            out[0] = num[0] / w;
            out[1] = num[1] / w;
        };
        double c[2], up[2], um[2], vp[2], vm[2];
        const double h = 1e-5;
        value(0.5, 0.5, c);
        value(0.5 + h, 0.5, up);
        value(0.5 - h, 0.5, um);
        value(0.5, 0.5 + h, vp);
        value(0.5, 0.5 - h, vm);
        for (int q = 0; q < 2; ++q) {
            EXPECT_NEAR(ga[0][q], c[q], 1e-14);
            EXPECT_NEAR(ga[1][q], (up[q] - um[q]) / (2 * h), 1e-8);
            EXPECT_NEAR(ga[3][q], (vp[q] - vm[q]) / (2 * h), 1e-8);
            // Second differences at h = 1e-5 divide rounding of about 1e-16 by 1e-10, so about
            // 1e-6 is lost; that explains the loose 1e-4 here next to 1e-8 for the first partials.
            EXPECT_NEAR(ga[2][q], (up[q] - 2 * c[q] + um[q]) / (h * h), 1e-4);
            EXPECT_NEAR(ga[5][q], (vp[q] - 2 * c[q] + vm[q]) / (h * h), 1e-4);
        }
        // Only the plain patch has a zero here. In the rational one the weight also depends on r,
        // and the quotient of two linear functions has a second derivative.
        if (!rat) {
            for (int q = 0; q < 2; ++q)
                EXPECT_EQ(ga[5][q], 0.0); // degree 1 in v
        }
    }
}

TEST(SurfaceEvaluation, PowerPatchAgreesWithTheBezierOfTheSamePolynomial)
{
    // S(s, r) = (s^2 + r, 2 s r): Bezier control points of degree (2, 1).
    Srf pw(2, 1, 1, 1, 2, 0, {0, 0, 1, 1}, {0, 1});
    // coef[i][k] belongs to s^i r^k: the r term sits at (0, 1), the 2 s r term at (1, 1) and s^2
    // at (2, 0).
    const double coef[3][2][2] = {{{0, 0}, {1, 0}}, {{0, 0}, {0, 2}}, {{1, 0}, {0, 0}}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            std::copy(coef[i][k], coef[i][k] + 2, pw.P(i, k));
    pw.s()->stype = NUX_POWER01;
    Srf bz(2, 1, 1, 1, 2, 0, {0, 0, 1, 1}, {0, 1});
    // In degree 2, s^2 has Bezier coefficients 0, 0, 1 and s has 0, 0.5, 1. At r = 1 the points
    // are therefore (0 + 1, 0), (0 + 1, 1) and (1 + 1, 2); at r = 0 they are (0, 0), (0, 0) and
    // (1, 0).
    const double bp[3][2][2] = {{{0, 0}, {1, 0}}, {{0, 0}, {1, 1}}, {{1, 0}, {2, 2}}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            std::copy(bp[i][k], bp[i][k] + 2, bz.P(i, k));
    for (double s : {0.0, 0.3, 0.8})
        for (double r : {0.1, 0.6, 1.0}) {
            double ga[6][2];
            NUX_SNODE n[6] = {};
            n[0].unext = &n[1];
            n[1].unext = &n[2];
            n[0].vnext = &n[3];
            n[1].vnext = &n[4];
            n[3].unext = &n[4];
            n[3].vnext = &n[5];
            for (int k = 0; k < 6; ++k)
                n[k].Pw = ga[k];
            nux_eval_bipow(s, r, 2, 2, pw.s(), &n[0]);
            D2 d;
            eval2(bz.s(), s, r, d);
            for (int k = 0; k < 6; ++k)
                for (int q = 0; q < 2; ++q)
                    EXPECT_NEAR(ga[k][q], d.v[k][q], 1e-14) << k;
        }
}

// ----------------------------------------------------------- other helpers

TEST(SurfaceEvaluation, UnitSquareMapsToTheDomain)
{
    Srf S(2, 2, 2, 2, 3, 0, {1, 1, 2, 3, 3}, {-1, -1, 0, 1, 1});
    double u = 0, v = 0, s = 0, r = 0;
    // The domain is [1, 3] x [-1, 1]: u = 1 + 0.25 * 2 = 1.5 and v = -1 + 0.75 * 2 = 0.5. The
    // inverse then has to return the starting pair.
    nux_uv01_to_uv(0.25, 0.75, S.s(), &u, &v);
    EXPECT_DOUBLE_EQ(u, 1.5);
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_EQ(nux_uv_to_uv01(&s, &r, S.s(), u, v), 0);
    EXPECT_DOUBLE_EQ(s, 0.25);
    EXPECT_DOUBLE_EQ(r, 0.75);
    // umin = umax: s = 0.5 and result 1
    for (double &k : S.g->uk)
        k = 2.0;
    // With no u length to divide by, the u argument 7.0 plays no part and s becomes the middle. v
    // is still mapped normally: (0 + 1) / 2 = 0.5.
    EXPECT_EQ(nux_uv_to_uv01(&s, &r, S.s(), 7.0, 0.0), 1);
    EXPECT_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(r, 0.5);
}

TEST(SurfaceEvaluation, PointListIsReplacedBySurfacePoints)
{
    Srf S(1, 1, 1, 1, 3, 0, {0, 2}, {0, 2});
    const double P[4][3] = {{0, 0, 1}, {2, 0, 1}, {0, 2, 3}, {2, 2, 3}};
    std::copy(P[0], P[0] + 3, S.P(0, 0));
    std::copy(P[1], P[1] + 3, S.P(1, 0));
    std::copy(P[2], P[2] + 3, S.P(0, 1));
    std::copy(P[3], P[3] + 3, S.P(1, 1));
    // The first two values are read as (u, v) and the whole point is then overwritten in place; 77
    // must vanish. The patch maps u to x and v to y, so those stay, and z = 1 + v gives 2 and 3.
    double a[3] = {0.5, 1.0, 77}, b[3] = {2.0, 2.0, 77};
    NUX_CPOINT cb = {nullptr, nullptr, b};
    NUX_CPOINT ca = {&cb, nullptr, a};
    // The two points refer to each other, so the back link can be set only once both exist.
    cb.prev = &ca;
    NUX_CP_LIST L{};
    L.id = NUX_CP_LIST_ID;
    L.dim = 3;
    L.n = 2;
    L.cp1 = &ca;
    L.cpn = &cb;
    nux_eval_srf_cpl(S.s(), &L);
    EXPECT_DOUBLE_EQ(a[0], 0.5);
    EXPECT_DOUBLE_EQ(a[1], 1.0);
    EXPECT_DOUBLE_EQ(a[2], 2.0);
    EXPECT_DOUBLE_EQ(b[2], 3.0);
    nux_eval_srf_cpl(nullptr, &L);
    nux_eval_srf_cpl(S.s(), nullptr);
}

TEST(SurfaceEvaluation, CurveOnSurfaceFollowsTheChainRule)
{
    Srf S(3, 2, 2, 2, 3);
    Rng rng(21);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            for (int q = 0; q < 3; ++q)
                S.P(i, j)[q] = rng.uniform(-1, 1);
    // (u, v)(t) = a parabola across the domain [0, 2] x [0, 2]
    Spline c(make_spline(2, {0, 0, 1, 1}, {0.1, 0.2, 1.9, 0.4, 1.0, 1.8}, 2, false));
    // The curve's control points all lie within [0, 2] x [0, 2], and by the convex hull property
    // so does the curve; no sample is extrapolated.
    ASSERT_TRUE(c);
    for (double t : {0.001, 0.3, 0.77, 0.999}) {
        double X[3], D[3];
        // The curve-on-surface calls return 0 for success, the opposite of nux_eval_srf_0, where 1
        // means the parameter was inside the domain.
        ASSERT_EQ(nux_eval_bs_srf_1(t, c.get(), S.s(), X, D), 0);
        double uv[2];
        // The expected point is built in two steps, curve first and surface second, so the
        // combined call is compared with its own parts.
        nux_eval_bs_0(t, c.get(), uv);
        double Y[3];
        nux_eval_srf_0(uv[0], uv[1], S.s(), Y);
        const double h = 1e-6;
        double A[3], B[3];
        // The samples keep at least 0.001 from the ends of [0, 1], so t - h and t + h both remain
        // on the curve.
        ASSERT_EQ(nux_eval_bs_srf_0(t + h, c.get(), S.s(), A), 0);
        ASSERT_EQ(nux_eval_bs_srf_0(t - h, c.get(), S.s(), B), 0);
        const double dt = 2 * h;
        for (int q = 0; q < 3; ++q) {
            EXPECT_NEAR(X[q], Y[q], 1e-14);
            EXPECT_NEAR(D[q], (A[q] - B[q]) / dt, 1e-6);
        }
    }
    double X[3], D[3];
    EXPECT_EQ(nux_eval_bs_srf_0(0.5, nullptr, S.s(), X), 1);
    EXPECT_EQ(nux_eval_bs_srf_1(0.5, c.get(), nullptr, X, D), 1);
    // A curve with three coordinates cannot supply a (u, v) pair, and the call must refuse it as
    // it refuses null arguments.
    Spline c3(make_spline(1, {0, 1}, {0, 0, 0, 1, 1, 1}, 3, false));
    EXPECT_EQ(nux_eval_bs_srf_0(0.5, c3.get(), S.s(), X), 1);
}

TEST(SurfaceEvaluation, CurveOnAClosedSurfaceWrapsItsParameters)
{
    // Closed in u over [0, 1]: the line (u, v)(t) = (0.6 + 0.8 t, 0.3 + 0.6 t)
    // leaves the domain at t = 0.5 and must continue on its periodic image,
    // not on the extrapolated border bispan.
    Srf S(2, 2, 4, 2, 3);
    for (double &k : S.g->uk)
        k /= 4.0;
    Rng rng(8);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            for (int q = 0; q < 3; ++q)
                S.P(i, j)[q] = rng.uniform(-1, 1);
    S.s()->formu = 1;
    Spline c(make_spline(1, {0, 1}, {0.6, 0.3, 1.4, 0.9}, 2, false));
    ASSERT_TRUE(c);
    for (double t : {0.25, 0.75, 0.95}) {
        double X[3], D[3], Y[3], Yu[3], Yv[3];
        ASSERT_EQ(nux_eval_bs_srf_1(t, c.get(), S.s(), X, D), 0);
        double u = 0.6 + 0.8 * t, v = 0.3 + 0.6 * t;
        // At t = 0.75 the line is at u = 1.2, v = 0.75, and the expected point is taken at (0.2,
        // 0.75).
        if (u > 1.0)
            u -= 1.0;
        nux_eval_srf_1(u, v, S.s(), Y, Yu, Yv);
        for (int q = 0; q < 3; ++q) {
            EXPECT_NEAR(X[q], Y[q], 1e-14) << t;
            // The line's derivative is the constant (0.8, 0.6). Wrapping subtracts a constant from
            // u and so leaves this chain rule as it is.
            EXPECT_NEAR(D[q], 0.8 * Yu[q] + 0.6 * Yv[q], 1e-13) << t;
        }
        ASSERT_EQ(nux_eval_bs_srf_0(t, c.get(), S.s(), X), 0);
        for (int q = 0; q < 3; ++q)
            EXPECT_NEAR(X[q], Y[q], 1e-14) << t;
    }
}

TEST(SurfaceEvaluation, HighOrderNodeGridHoldsTheWholeTriangle)
{
    // Orders (10, 10): 66 outputs, more than the evaluator keeps at hand.
    // Node (i, k) receives S_ik; everything beyond the biquadratic degree is
    // zero and the rest matches the (2, 2) evaluation.
    Srf S(2, 2, 2, 1, 3);
    Rng rng(13);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int q = 0; q < 3; ++q)
                S.P(i, j)[q] = rng.uniform(-1, 1);
    const int K = 10, N = K + 1;
    // The nodes form a full 11 x 11 square although only the 66 with i + k up to 10 are outputs;
    // the surplus nodes reveal writes outside the triangle.
    std::vector<NUX_SNODE> n((size_t)N * N);
    std::vector<double> val((size_t)N * N * 3, 99.0);
    auto node = [&](int i, int k) { return &n[(size_t)(i * N + k)]; };
    for (int i = 0; i < N; ++i)
        for (int k = 0; k < N; ++k) {
            // Links run to the next node in each direction and end in null at the border of the
            // square, not at the edge of the triangle, so the evaluator must stop by order and not
            // by the end of a chain.
            node(i, k)->unext = i + 1 < N ? node(i + 1, k) : nullptr;
            node(i, k)->vnext = k + 1 < N ? node(i, k + 1) : nullptr;
            node(i, k)->Pw = &val[(size_t)(i * N + k) * 3];
        }
    double u = 1.3, v = 0.4;
    EXPECT_EQ(nux_eval_srf(&u, &v, K, K, S.s(), node(0, 0)), 1);
    D2 d;
    eval2(S.s(), 1.3, 0.4, d);
    const int ref[3][3] = {{0, 3, 5}, {1, 4, -1}, {2, -1, -1}}; // [i][k] -> engine order
    // The table gives -1 for S21, S12 and S22, which the (2, 2) evaluation does not deliver; for
    // these the loop can check only that the 99 was replaced.
    for (int k = 0; k <= K; ++k)
        for (int i = 0; i <= K - k; ++i)
            for (int q = 0; q < 3; ++q) {
                const double got = node(i, k)->Pw[q];
                if (i > 2 || k > 2)
                    EXPECT_EQ(got, 0.0) << i << " " << k;
                else if (ref[i][k] >= 0)
                    EXPECT_NEAR(got, d.v[ref[i][k]][q], 1e-13) << i << " " << k;
                else
                    EXPECT_NE(got, 99.0) << i << " " << k; // S21, S12, S22 written
            }
    // Nodes outside the triangle are left alone.
    EXPECT_EQ(node(6, 5)->Pw[0], 99.0);
    // Nodes (6, 5) and (10, 10) have order sums 11 and 20: the first lies just past the triangle,
    // the second at the far corner.
    EXPECT_EQ(node(10, 10)->Pw[2], 99.0);
}

namespace {
int g_scratch_calls = 0;
// Counts the request and passes it on unchanged to the default allocator, so the evaluation still
// gets working scratch memory. The signature has to match nux_alloca_fn.
void *count_alloca(void **list, int bytes)
{
    ++g_scratch_calls;
    return nux_alloca_default(list, bytes);
}
} // namespace

TEST(SurfaceEvaluation, HighDegreesUseTheScratchHooks)
{
    // One Bezier patch whose control points sit at the Greville points
    // reproduces S(u, v) = (u, v, u v) exactly, whatever the degree.
    for (int m : {9, 47}) {
        Srf S(m, m, 1, 1, 3, 0);
        // Moves every positive knot to 1, leaving the single span [0, 1] of a Bezier patch.
        for (double &k : S.g->uk)
            k = k > 0 ? 1.0 : 0.0;
        for (double &k : S.g->vk)
            k = k > 0 ? 1.0 : 0.0;
        for (int i = 0; i <= m; ++i)
            for (int j = 0; j <= m; ++j) {
                // For degree m the Greville points are i / m, and with them the basis reproduces u
                // and v. The product of the two sums gives u v, so at (0.3, 0.8) the third
                // coordinate is 0.24.
                double *P = S.P(i, j);
                P[0] = (double)i / m;
                P[1] = (double)j / m;
                P[2] = P[0] * P[1];
            }
        nux_alloca_fn saved = nux_alloca;
        nux_alloca = count_alloca;
        g_scratch_calls = 0;
        D2 d;
        eval2(S.s(), 0.3, 0.8, d);
        // The hook is global, so it is restored right after the evaluation; otherwise later tests
        // would keep counting through it.
        nux_alloca = saved;
        // Degree 9 must manage without scratch memory and degree 47 must ask for it.
        EXPECT_EQ(g_scratch_calls > 0, m == 47) << m;
        EXPECT_NEAR(d.v[0][0], 0.3, 1e-12);
        EXPECT_NEAR(d.v[0][1], 0.8, 1e-12);
        EXPECT_NEAR(d.v[0][2], 0.24, 1e-12);
        // Tolerances widen with the order because each derivative multiplies rounding by the
        // degree: for degree 47 the second one carries a factor 47 * 46 = 2162.
        EXPECT_NEAR(d.v[1][0], 1.0, 1e-10);
        EXPECT_NEAR(d.v[1][2], 0.8, 1e-10);
        EXPECT_NEAR(d.v[4][2], 1.0, 1e-9); // Suv of u v
        EXPECT_NEAR(d.v[2][2], 0.0, 1e-8);
    }
}
