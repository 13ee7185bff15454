// Constraint records, Bernstein pieces and the knot vector of the
// constrained-curve solver, with SciPy's B-splines as the oracle for basis
// derivatives and the energy matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "StrokeFitting/CCurveBasis.h"
#include "StrokeFitting/CurveConstraints.h"
#include "StrokeTestUtil.h"
#include "qltmatrix/QltMatrix.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

// Evaluates a polynomial from its Bernstein coefficients by repeated linear interpolation on a
// copy. For {0, 0, 1} at 0.5 the values go to {0, 0.5} and then to 0.25, which is t^2. No
// coefficients gives 0.
double ccDeCasteljau(const kr::vector<double>& c, double t)
{
    std::vector<double> b(c.begin(), c.end());
    // Updating in place works because i runs upwards: b[i + 1] still holds its value from the
    // previous round when b[i] is computed.
    for (size_t r = 1; r < b.size(); ++r)
        for (size_t i = 0; i + r < b.size(); ++i)
            b[i] = (1 - t) * b[i] + t * b[i + 1];
    return b.empty() ? 0.0 : b[0];
}

// The list must contain the repeated end knots itself, p + 1 at each end, as nothing is added
// here. Control points number knots - p - 1, so eight knots at degree 2 give 5.
CCurveKnotVector ccKnots(int p, std::initializer_list<double> k)
{
    CCurveKnotVector v;
    for (double x : k)
        v.append(x);
    v.degree = p;
    return v;
}

// The Bezier piece of every basis function on every span of its support
// evaluates to the function itself, for single, double and many knots.
TEST(ConstrainedCurveBasis, BasisPiecesAreTheBasisOnEachSpan)
{
    std::vector<CCurveKnotVector> cases = {ccKnots(3, {0, 0, 0, 0, 0.2, 0.5, 0.7, 1, 1, 1, 1}),
                                           ccKnots(3, {0, 0, 0, 0, 0.4, 0.4, 1, 1, 1, 1}),
                                           ccKnots(2, {0, 0, 0, 0.3, 0.6, 1, 1, 1})};
    CCurveKnotVector many;
    many.degree = 5;
    for (int i = 0; i < 6; ++i)
        many.append(0.0);
    // The shifts make the spacing uneven but keep the order: they are multiples of 0.003 from 0 to
    // 0.012, and the largest fall between neighbours is 0.009, below the step of 1/60 (about
    // 0.0167).
    for (int i = 1; i < 60; ++i)
        many.append(i / 60.0 + 0.003 * ((i * 7) % 5));
    for (int i = 0; i < 6; ++i)
        many.append(1.3);
    cases.push_back(many);
    for (const CCurveKnotVector& k : cases) {
        const int p = k.degree, nb = k.controlPointCount();
        CCurveBasisPieces pieces;
        ASSERT_TRUE(k.extractBasisPieces(1, pieces).ok());
        ASSERT_EQ(pieces.size(), nb);
        kr::vector<double> values;
        kr::vector<int> mult;
        k.distinctKnots(values, mult);
        // Counts how many spans of each function's support have been visited. That count is the
        // piece number, so the loop must go through the spans from left to right, in the order in
        // which the pieces are stored. Repeated knots add no piece, since the loop uses distinct
        // values.
        std::vector<int> seen(static_cast<size_t>(nb), 0);
        for (int j = 0; j + 1 < values.size(); ++j) {
            const double a = values[j], b = values[j + 1];
            // The midpoint lies strictly inside the span, so the lookup doesn't depend on which
            // side a knot belongs to.
            const int s = k.findSpan(0.5 * (a + b));
            for (int i = std::max(s - p, 0); i <= std::min(s, nb - 1); ++i) {
                const int q = seen[static_cast<size_t>(i)]++;
                ASSERT_LT(q, pieces[i].size());
                // The indices are basis function, span within its support, and derivative order.
                // Order 0 is the function itself.
                const ConstrainedCurveBezier1D& piece = pieces[i][q][0];
                for (double t : {0.0, 0.3, 0.7, 1.0}) {
                    QltMatrix n;
                    // The span s is passed explicitly, so at t = 1 this still evaluates the
                    // polynomial of this span and not that of the next.
                    k.basisFunctions(s, a + t * (b - a), n);
                    double bern = 0.0;
                    // At t = 0 and t = 1 the sum relies on std::pow(0, 0) being 1, which leaves
                    // just the first or the last coefficient.
                    for (int m = 0; m <= p; ++m)
                        bern += piece.coefficients[m] * ConstrainedCurveBezier1D::binomial(p, m) * std::pow(t, m) *
                                std::pow(1 - t, p - m);
                    EXPECT_NEAR(bern, n(0, i - (s - p)), 1e-12) << "degree " << p << " basis " << i << " span " << j;
                }
            }
        }
    }
}

TEST(CurveConstraintRecords, KeysValuesAndClones)
{
    // The set holds bare pointers and compares the constraints behind them, while the unique_ptrs
    // own the objects. Deleting through the set as well would free them twice.
    std::set<Constraint*, ConstraintLess> set;
    std::unique_ptr<Constraint> a(new ThroughConstraint(2, Point(1, 2, 3), false, false));
    // A plain record of type CT_KEY compares equal to the through point because index and order
    // alone form the key. Type, value and flags play no part.
    std::unique_ptr<Constraint> b(new Constraint(Constraint::CT_KEY, 2, 0, true, true));
    std::unique_ptr<Constraint> c(new TangentConstraint(2, Vector(1, 0, 0), true, false, false));
    EXPECT_TRUE(set.insert(a.get()).second);
    EXPECT_FALSE(set.insert(b.get()).second) << "same index and order: one key";
    EXPECT_TRUE(set.insert(c.get()).second);
    EXPECT_EQ(*set.begin(), a.get());
    // The index is compared first and the order second, so everything at one index sorts together,
    // with the point ahead of its tangent.
    EXPECT_TRUE(Constraint(1, 2) < Constraint(2, 0));
    EXPECT_TRUE(Constraint(2, 0) < Constraint(2, 1));

    const TangentConstraint vec(1, Vector(3, 4, 0), false, false, false);
    EXPECT_EQ(vec.GetType(), Constraint::CT_TANGENT_VECTOR);
    EXPECT_EQ(vec.GetOrder(), 1);
    // The deletion flag replaces the vector passed in, (3, 4, 0), while the type still follows the
    // direction flag.
    const TangentConstraint del(1, Vector(3, 4, 0), true, true, false);
    EXPECT_EQ(del.GetTangent(), Vector(1, 1, 1)) << "a deletion request reads (1, 1, 1)";
    EXPECT_EQ(del.GetType(), Constraint::CT_TANGENT_DIRECTION);
    EXPECT_EQ(TangentConstraint().GetTangent(), Vector(0, 0, 0)) << "unset vectors start at zero";
    EXPECT_EQ(ThroughConstraint().GetPoint(), Point(0, 0, 0));

    CurvatureConstraint k(3, Vector(0, 2, 0), false, true);
    EXPECT_EQ(k.GetType(), Constraint::CT_CURVATURE);
    EXPECT_EQ(k.GetHintDirection(), nullptr);
    k.SetHintDirection(Vector(1, 1, 0));
    ASSERT_NE(k.GetHintDirection(), nullptr);
    EXPECT_EQ(*k.GetHintDirection(), Vector(1, 1, 0));
    // Clone returns a new object that the caller must own. The cast shows that it has the derived
    // class, so a copy made through a base pointer keeps the hint and the normal.
    std::unique_ptr<Constraint> clone(k.Clone());
    auto* kc = dynamic_cast<CurvatureConstraint*>(clone.get());
    ASSERT_NE(kc, nullptr) << "a clone keeps its class";
    EXPECT_TRUE(kc->IsFloating());
    EXPECT_EQ(*kc->GetHintDirection(), Vector(1, 1, 0));
    k.SetHasHint(false);
    EXPECT_EQ(k.GetHintDirection(), nullptr);
    k.SetHasHint(true);
    EXPECT_EQ(*k.GetHintDirection(), Vector(1, 1, 0)) << "hidden, not cleared";
    EXPECT_EQ(CurvatureConstraint(true, false).GetNormal(), Vector(1, 1, 1));
}

TEST(BernsteinPieces, DerivativesProductsIntegralsAndBinomials)
{
    kr::vector<ConstrainedCurveBezier1D> d;
    // The output has one entry per order from 0 up to the one asked for. Derivatives of a constant
    // are kept as a single coefficient 0 and not as an empty list, so the callers can index
    // coefficients[0].
    ConstrainedCurveBezier1D(kr::vector<double>{2.5}).derivatives(2, d);
    ASSERT_EQ(d.size(), 3);
    EXPECT_EQ(d[1].coefficients, (kr::vector<double>{0.0}));
    EXPECT_EQ(d[2].coefficients, (kr::vector<double>{0.0}));
    ConstrainedCurveBezier1D(kr::vector<double>{0, 0, 1}).derivatives(1, d); // t^2
    // Each coefficient is the degree times the difference of two neighbours: 2 * (0 - 0) = 0 and 2
    // * (1 - 0) = 2, which is 2t in Bernstein form.
    EXPECT_EQ(d[1].coefficients, (kr::vector<double>{0, 2})) << "2t";
    // The integral over [0, 1] is the mean of the coefficients, here (0 + 0 + 1) / 3.
    EXPECT_NEAR(ConstrainedCurveBezier1D(kr::vector<double>{0, 0, 1}).integral(), 1.0 / 3, 1e-15);

    ConstrainedCurveBezier1D out;
    ConstrainedCurveBezier1D(kr::vector<double>{3}).bernsteinProduct(ConstrainedCurveBezier1D(kr::vector<double>{4}), out);
    EXPECT_EQ(out.coefficients, (kr::vector<double>{12}));
    // Short (table) and long (recurrence) products agree with pointwise ones.
    for (const int m : {2, 7}) {
        kr::vector<double> a, b;
        for (int i = 0; i <= m; ++i)
            a.append(std::sin(1.3 * i) + 0.2);
        // The second factor is one degree higher, so the two lengths differ and a mix-up of the
        // factors' degrees would show. The product has degree m + (m + 1), which is 5 and 15 for
        // the two values of m.
        for (int i = 0; i <= m + 1; ++i)
            b.append(std::cos(0.7 * i) - 0.1 * i);
        ConstrainedCurveBezier1D pa(a), pb(b), prod;
        pa.bernsteinProduct(pb, prod);
        ASSERT_EQ(prod.degree(), 2 * m + 1);
        for (const double t : {0.0, 0.2, 0.55, 0.9, 1.0})
            EXPECT_NEAR(ccDeCasteljau(prod.coefficients, t), ccDeCasteljau(a, t) * ccDeCasteljau(b, t), 1e-12)
                << "degree " << 2 * m + 1 << " at " << t;
    }
    // These are compared exactly: the values are whole numbers that a double holds without
    // rounding, so a result that is merely close fails.
    EXPECT_EQ(ConstrainedCurveBezier1D::binomial(12, 6), 924.0);
    EXPECT_EQ(ConstrainedCurveBezier1D::binomial(13, 6), 1716.0);
    EXPECT_EQ(ConstrainedCurveBezier1D::binomial(30, 15), 155117520.0);
    EXPECT_EQ(ConstrainedCurveBezier1D::binomial(7, 0), 1.0);
    // The gamma function at 5 is 4! = 24.
    EXPECT_NEAR(ConstrainedCurveBezier1D::logGamma(5.0), std::log(24.0), 1e-12);
}

TEST(CurveKnots, SpansAveragingAndBreakpoints)
{
    const CCurveKnotVector k = ccKnots(2, {0, 0, 0, 0.3, 0.6, 1, 1, 1});
    const int n = k.lastIndex();
    // n is 7, so the right end gives span 7 - 2 - 1 = 4, the last one with a length, [0.6, 1].
    // Without this special case, 1.0 would fall beyond the last basis function.
    EXPECT_EQ(k.findSpan(1.0), n - 2 - 1);
    EXPECT_EQ(k.findSpan(0.0), 2);
    // An inner knot belongs to the span that starts there, so 0.3 is in span 3 and not in 2.
    EXPECT_EQ(k.findSpan(0.3), 3);
    EXPECT_EQ(k.findSpan(0.45), 3);
    EXPECT_EQ(k.findSpan(0.61), 4);

    CCurveKnotVector avg;
    // Four parameters at degree 3 need 4 + 3 + 1 = 8 knots, and the repeated ends use up all of
    // them, so no inner knot is left to average.
    EXPECT_TRUE(avg.averageKnots(3, {0.0, 0.2, 0.7, 1.0}).ok());
    EXPECT_EQ(avg.size(), 8);
    EXPECT_EQ(static_cast<const kr::vector<double>&>(avg), (kr::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    // The call replaces the knots and the degree left by the previous one. At degree 2 there are 7
    // knots with one between the ends: (0.2 + 0.7) / 2 = 0.45.
    avg.averageKnots(2, {0.0, 0.2, 0.7, 1.0});
    ASSERT_EQ(avg.size(), 7);
    EXPECT_NEAR(avg[3], 0.45, 1e-15) << "the mean of the two inner parameters";
    EXPECT_EQ(avg[2], 0.0);
    EXPECT_EQ(avg[4], 1.0);

    kr::vector<double> values;
    kr::vector<int> mult;
    ccKnots(2, {0, 0, 0, 0.5, 1, 1, 1}).distinctKnots(values, mult);
    EXPECT_EQ(values, (kr::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(mult, (kr::vector<int>{3, 1, 3}));

    QltMatrix c;
    kr::vector<CCurveRowRange> ranges;
    // The second list says how many rows each parameter gets: the value, then derivatives. The 2
    // at parameter 0 gives rows 0 and 1, and the others one row each, so 4 rows over 5 control
    // points.
    ASSERT_TRUE(k.collocationMatrix({0.0, 0.45, 1.0}, {2, 1, 1}, c, ranges).ok());
    ASSERT_EQ(c.m_rows, 4);
    ASSERT_EQ(c.m_cols, 5);
    EXPECT_DOUBLE_EQ(c(0, 0), 1.0);
    // The slope of the first function at the start is -p over the length of the first span, here
    // -2 / 0.3.
    EXPECT_DOUBLE_EQ(c(1, 0), -2.0 / 0.3) << "N0' at 0";
    EXPECT_DOUBLE_EQ(c(3, 4), 1.0);
    double sum = 0;
    for (int j = 0; j < 5; ++j)
        sum += c(2, j);
    EXPECT_NEAR(sum, 1.0, 1e-15) << "a partition of unity";
    ASSERT_EQ(ranges.size(), 4);
    // Row 2 is the value at 0.45, which lies in span 3, so columns 3 - 2 = 1 to 3 are nonzero.
    EXPECT_EQ(ranges[2].first, 1);
    EXPECT_EQ(ranges[2].last, 3);
}

TEST(CurveKnots, EnergyOfDegreeTwoBezierIsTheBernsteinGram)
{
    QltMatrix q;
    // A single weight covers order 0, so the matrix holds the integrals of products of the
    // functions themselves. Entry i, j is C(2,i) C(2,j) / (5 C(4,i+j)), so the middle one is 2 * 2
    // / (5 * 6) = 2/15.
    ASSERT_TRUE(ccKnots(2, {0, 0, 0, 1, 1, 1}).energyMatrix({1.0}, q).ok());
    const double want[3][3] = {{1.0 / 5, 1.0 / 10, 1.0 / 30}, {1.0 / 10, 2.0 / 15, 1.0 / 10}, {1.0 / 30, 1.0 / 10, 1.0 / 5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(q(i, j), want[i][j], 1e-15) << i << "," << j;
}

// Basis derivatives and the degree-5 energy matrix against SciPy's BSpline
// on unit coefficient vectors (Gauss-Legendre quadrature per span is exact
// for these polynomials).
TEST(CurveKnots, BasisDerivativesAndEnergyMatchSciPy)
{
    QLT_REQUIRE_NUMPY();
    // The double knot at 0.5 still leaves a degree 5 spline with 5 - 2 = 3 continuous derivatives.
    // Order 3 is therefore the highest that both sides agree on at the sample 0.5.
    const CCurveKnotVector k = ccKnots(5, {0, 0, 0, 0, 0, 0, 0.2, 0.5, 0.5, 0.9, 1.3, 1.3, 1.3, 1.3, 1.3, 1.3});
    const int nb = k.controlPointCount();
    ASSERT_EQ(nb, 10);
    std::vector<double> knots(k.begin(), k.end());
    const std::vector<double> xs = {0.0, 0.1, 0.35, 0.5, 0.77, 1.3};
    // The weights in the script repeat those passed to energyMatrix below, and they must stay the
    // same. Eight Gauss points are exact up to degree 15, while the product of two first
    // derivatives has degree 8.
    std::string s = "import numpy as np\nfrom scipy.interpolate import BSpline\nt=np.array(" + qlttest::list(knots) +
                    ")\np=5\nnb=len(t)-p-1\nxs=" + qlttest::list(xs) +
                    "\nfor x in xs:\n"
                    "    for d in range(4):\n"
                    "        for i in range(nb):\n"
                    "            c=np.zeros(nb); c[i]=1\n"
                    "            print(repr(float(BSpline(t,c,p).derivative(d)(x) if d else BSpline(t,c,p)(x))))\n"
                    "w=[0.0,0.5,1.0,2.0]\n"
                    "g,gw=np.polynomial.legendre.leggauss(8)\n"
                    "br=np.unique(t)\n"
                    "Q=np.zeros((nb,nb))\n"
                    "for a,b in zip(br[:-1],br[1:]):\n"
                    "    u=(b-a)/2*g+(a+b)/2; uw=gw*(b-a)/2\n"
                    "    for kk in range(1,4):\n"
                    "        D=np.array([BSpline(t,np.eye(nb)[i],p).derivative(kk)(u) for i in range(nb)])\n"
                    "        Q+=w[kk]*(D*uw)@D.T\n"
                    "for v in Q.flatten(): print(repr(float(v)))\n";
    const std::vector<double> ref = qlttest::run_python(s);
    // Six positions, four orders and ten functions give 240 values, followed by the 10 by 10
    // matrix: 340 in all. The counter at runs through both parts, so the loops must keep the order
    // in which the script prints.
    ASSERT_EQ(ref.size(), xs.size() * 4 * nb + static_cast<size_t>(nb * nb));
    size_t at = 0;
    for (const double x : xs) {
        const int span = k.findSpan(x);
        QltMatrix d;
        k.basisDerivatives(span, 3, x, d);
        for (int order = 0; order < 4; ++order)
            for (int i = 0; i < nb; ++i, ++at) {
                // d holds just the six functions of the span. For x = 0.35 the span is 6, so
                // functions 1 to 6 map to l = 0 to 5, and the others must be zero in SciPy's
                // output.
                const int l = i - (span - 5);
                const double mine = l >= 0 && l <= 5 ? d(order, l) : 0.0;
                EXPECT_NEAR(mine, ref[at], 1e-8 * (1 + std::fabs(ref[at]))) << "x " << x << " order " << order << " N" << i;
            }
    }
    QltMatrix q;
    ASSERT_TRUE(k.energyMatrix({0.0, 0.5, 1.0, 2.0}, q).ok());
    for (int i = 0; i < nb; ++i)
        for (int j = 0; j < nb; ++j, ++at)
            EXPECT_NEAR(q(i, j), ref[at], 1e-8 * (1 + std::fabs(ref[at]))) << i << "," << j;
}

} // namespace

// The banded energy (element-wise Bezier extraction) and the basis
// integrals against the dense matrix built from the per-function pieces,
// for the solver's uniform knots and for uneven and repeated knots.
TEST(CurveKnots, BandedEnergyMatchesTheDenseMatrix)
{
    std::vector<CCurveKnotVector> cases;
    CCurveKnotVector uniform;
    uniform.degree = 5;
    for (int i = 0; i < 6; ++i)
        uniform.append(0.0);
    // The knots are summed step by step and not computed as i / 35, so the spans are equal only up
    // to rounding.
    for (int i = 1; i < 35; ++i)
        uniform.append(uniform[uniform.size() - 1] + 1.0 / 35.0);
    for (int i = 0; i < 6; ++i)
        uniform.append(1.0);
    cases.push_back(uniform);
    cases.push_back(ccKnots(5, {0, 0, 0, 0, 0, 0, 0.2, 0.5, 0.5, 0.9, 1.3, 1.3, 1.3, 1.3, 1.3, 1.3}));
    // The knot 0.4 appears five times, as often as the degree, so derivatives may jump there. The
    // energy has to be integrated span by span to remain correct.
    cases.push_back(ccKnots(5, {0, 0, 0, 0, 0, 0, 0.1, 0.4, 0.4, 0.4, 0.4, 0.4, 0.7, 2, 2, 2, 2, 2, 2}));
    // The span from 0.3 to 0.31 is much shorter than its neighbours, which makes the derivative
    // terms large.
    cases.push_back(ccKnots(3, {0, 0, 0, 0, 0.3, 0.31, 0.8, 1, 1, 1, 1}));
    const std::vector<kr::vector<double>> weights = {{0.3, 1.0, 0.03906249762079824, 0.008}, {0.0, 0.5, 1.0, 2.0}};
    for (size_t c = 0; c < cases.size(); ++c) {
        const CCurveKnotVector& k = cases[c];
        const int p = k.degree, nb = k.controlPointCount();
        for (const kr::vector<double>& w : weights) {
            QltMatrix dense;
            ASSERT_TRUE(k.energyMatrix(w, dense).ok());
            std::vector<double> band;
            ASSERT_TRUE(k.energyBand(w, band).ok());
            ASSERT_EQ(band.size(), static_cast<size_t>(nb * (p + 1)));
            // Rounding is relative to the largest weighted term, w_k / h^(2k-1)
            // on the shortest span, which can exceed the entries it sums to.
            double scale = 0.0, hmin = 1e300;
            for (int i = 0; i < nb; ++i)
                for (int j = 0; j < nb; ++j)
                    scale = std::max(scale, std::fabs(dense(i, j)));
            // Spans of zero length between repeated knots are skipped, because hmin is a divisor
            // below.
            for (int i = 0; i + 1 < k.size(); ++i)
                if (k[i + 1] > k[i])
                    hmin = std::min(hmin, k[i + 1] - k[i]);
            // For the cubic case hmin is about 0.01, so the second weight set gives 1.0 / 0.01^3,
            // about 1e6, for order 2. The upper limit also keeps o inside the four weights.
            for (int o = 1; o < std::min(p, 4); ++o)
                scale = std::max(scale, w[o] / std::pow(hmin, 2 * o - 1));
            for (int i = 0; i < nb; ++i) {
                // Two functions more than p apart share no span, so these entries must be exactly
                // zero and not just small.
                for (int j = 0; j < nb; ++j)
                    if (std::abs(i - j) > p)
                        EXPECT_EQ(dense(i, j), 0.0) << "outside the band " << i << "," << j;
                // The band stores the lower half row by row, p + 1 slots each: entry i, j sits at
                // i * (p + 1) + (i - j), so (7, 5) at degree 5 is slot 44. In the first p rows the
                // slots that would lie left of column 0 aren't compared.
                for (int j = std::max(0, i - p); j <= i; ++j)
                    EXPECT_NEAR(band[static_cast<size_t>(i * (p + 1) + (i - j))], dense(i, j), 1e-12 * scale)
                        << "case " << c << " entry " << i << "," << j;
            }
        }
        // The integral of N(j) is (u(j+p+1) - u(j)) / (p + 1).
        std::vector<double> in;
        k.basisIntegrals(in);
        ASSERT_EQ(in.size(), static_cast<size_t>(nb));
        // For the first function of the second case this is (0.2 - 0) / 6, about 0.0333. The same
        // integrals carry gravity into the energy solve.
        for (int j = 0; j < nb; ++j)
            EXPECT_NEAR(in[static_cast<size_t>(j)], (k[j + p + 1] - k[j]) / (p + 1), 1e-14) << "case " << c << " N" << j;
    }
}
