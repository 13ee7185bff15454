// The B-spline machinery of the constrained-curve solver: Bernstein
// polynomial pieces with their derivatives, products and integrals, and the
// clamped knot vector with span search, basis functions and derivatives,
// knot averaging, collocation rows, Bezier extraction of the basis and the
// Gram matrix of the fairing energy.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

class QltMatrix;

namespace TolvaneCM {

// Result of a constrained-curve step: code 0 is success; severity 0
// information, 1 warning, 2 error.
struct TOLVANECM_API CCurveStatus {
    int32_t code = 0;
    int32_t severity = 0;

    bool ok() const { return code == 0; }
    // Keeps the more severe of the two, the earlier on ties.
    CCurveStatus& combine(const CCurveStatus& later)
    {
        if (later.severity > severity)
            *this = later;
        return *this;
    }
};

// A polynomial on t in [0, 1] by its Bezier coefficients (degree = size - 1).
template <class T> class CCurveBezier {
public:
    CCurveBezier() = default;
    explicit CCurveBezier(const kr::vector<T>& c) : coefficients(c) {}
    CCurveBezier(const CCurveBezier&) = default;
    CCurveBezier& operator=(const CCurveBezier&) = default;
    virtual ~CCurveBezier() = default;

    kr::vector<T> coefficients;
};

template <class T> class cc_i_bezier : public CCurveBezier<T> {
public:
    using CCurveBezier<T>::CCurveBezier;
    virtual T product(const T& a, const T& b) const = 0;
};

class TOLVANECM_API ConstrainedCurveBezier1D : public cc_i_bezier<double> {
public:
    ConstrainedCurveBezier1D() = default;
    explicit ConstrainedCurveBezier1D(const kr::vector<double>& c) : cc_i_bezier<double>(c) {}
    ConstrainedCurveBezier1D(const ConstrainedCurveBezier1D&) = default;
    ConstrainedCurveBezier1D& operator=(const ConstrainedCurveBezier1D&) = default;
    ~ConstrainedCurveBezier1D() override;

    double product(const double& a, const double& b) const override { return a * b; }

    int degree() const { return coefficients.size() - 1; }
    // out[0] this polynomial, out[k] its k-th derivative in t (zero
    // polynomials of degree 0 beyond the degree).
    void derivatives(int order, kr::vector<ConstrainedCurveBezier1D>& out) const;
    void bernsteinProduct(const ConstrainedCurveBezier1D& other, ConstrainedCurveBezier1D& out) const;
    // Over [0, 1]: the mean of the coefficients.
    double integral() const;

    static double binomial(int n, int k);
    static double logGamma(double x);
};

// Basis pieces: per basis function, per span of its support, the piece and
// its derivatives.
using CCurveBasisPieces = kr::vector<kr::vector<kr::vector<ConstrainedCurveBezier1D>>>;

struct TOLVANECM_API CCurveRowRange {
    int32_t first = 0;
    int32_t last = 0;
};

class TOLVANECM_API CCurveKnotVector : public kr::vector<double> {
public:
    CCurveKnotVector() = default;
    CCurveKnotVector(const CCurveKnotVector&) = default;
    CCurveKnotVector& operator=(const CCurveKnotVector&) = default;
    virtual ~CCurveKnotVector();

    double knot(int i) const { return (*this)[i]; }
    int lastIndex() const { return size() - 1; }
    int controlPointCount() const { return size() - degree - 1; }

    int findSpan(double x) const;
    // N(s-p..s)(x) as a 1 x (p+1) matrix.
    void basisFunctions(int span, double x, QltMatrix& out) const;
    // Row k: the k-th derivatives of N(s-p..s) at x.
    void basisDerivatives(int span, int order, double x, QltMatrix& out) const;
    // Clamped knots averaged from the parameters.
    CCurveStatus averageKnots(int p, const kr::vector<double>& params);
    void distinctKnots(kr::vector<double>& values, kr::vector<int>& multiplicities) const;
    // counts[j] rows of derivatives 0 .. counts[j]-1 at params[j].
    CCurveStatus collocationMatrix(const kr::vector<double>& params, const kr::vector<int>& counts, QltMatrix& out,
                                   kr::vector<CCurveRowRange>& ranges) const;
    CCurveStatus extractBasisPieces(int order, CCurveBasisPieces& pieces) const;
    // Q(i, j) = sum_k w_k * integral of N_i^(k) N_j^(k), k = 0..3.
    CCurveStatus energyMatrix(const kr::vector<double>& weights, QltMatrix& out) const;
    // The same matrix by its lower band, integrated span by span without
    // per-function piece lists: band[i * (p + 1) + (i - j)] = Q(i, j) for
    // max(0, i - p) <= j <= i.
    CCurveStatus energyBand(const kr::vector<double>& weights, std::vector<double>& band) const;
    // The integral of every basis function over the parameter range, from
    // its Bezier pieces.
    void basisIntegrals(std::vector<double>& out) const;

    bool periodic = false;
    int degree = 0;
};

} // namespace TolvaneCM

KR_DECLARE_RELOCATABLE(TolvaneCM::ConstrainedCurveBezier1D);
