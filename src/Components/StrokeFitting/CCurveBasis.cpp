#include "StrokeFitting/CCurveBasis.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM {

// ------------------------------------------------------ Bernstein pieces

ConstrainedCurveBezier1D::~ConstrainedCurveBezier1D() = default;

void ConstrainedCurveBezier1D::derivatives(int order, kr::vector<ConstrainedCurveBezier1D>& out) const
{
    out.clear();
    out.append(*this);
    for (int k = 0; k < order; ++k) {
        const kr::vector<double>& d = out[k].coefficients;
        const int m = d.size() - 1;
        kr::vector<double> next;
        if (m >= 1)
            for (int i = 0; i < m; ++i)
                next.append(m * (d[i + 1] - d[i]));
        else
            next.append(0.0 * (d.empty() ? 0.0 : d[0]));
        out.append(ConstrainedCurveBezier1D(next));
    }
}

void ConstrainedCurveBezier1D::bernsteinProduct(const ConstrainedCurveBezier1D& other,
                                                ConstrainedCurveBezier1D& out) const
{
    const kr::vector<double>& p = coefficients;
    const kr::vector<double>& q = other.coefficients;
    out.coefficients.clear();
    if (p.empty() || q.empty())
        return;
    const int m = p.size() - 1, n = q.size() - 1, g = m + n;
    out.coefficients.setSize(g + 1, 0.0);
    out.coefficients[0] = product(p[0], q[0]);
    out.coefficients[g] = product(p[m], q[n]);
    double cg = g; // C(g, k), stepped for long products
    for (int k = 1; k < g; ++k) {
        const int i0 = std::max(0, k - n), i1 = std::min(m, k);
        double sum = 0.0;
        if (g <= 12) {
            for (int i = i0; i <= i1; ++i)
                sum += binomial(m, i) * binomial(n, k - i) * product(p[i], q[k - i]);
            out.coefficients[k] = sum / binomial(g, k);
        } else {
            double cm = binomial(m, i0), cn = binomial(n, k - i0);
            for (int i = i0; i <= i1; ++i) {
                sum += cm * cn * product(p[i], q[k - i]);
                if (i < i1) {
                    cm = cm * (m - i) / (i + 1);
                    cn = cn * (k - i) / (n - k + i + 1);
                }
            }
            out.coefficients[k] = sum / cg;
            cg = cg * (g - k) / (k + 1);
        }
    }
}

double ConstrainedCurveBezier1D::integral() const
{
    if (coefficients.empty())
        return 0.0;
    double s = 0.0;
    for (double c : coefficients)
        s += c;
    return s / coefficients.size();
}

double ConstrainedCurveBezier1D::binomial(int n, int k)
{
    if (k < 0 || k > n)
        return 0.0;
    if (k == 0 || k == n)
        return 1.0;
    if (k == 1 || k == n - 1)
        return n;
    if (n <= 12) {
        // Rows 0..12 of Pascal's triangle, entry (n, k) at n(n+1)/2 + k.
        static const std::vector<double> table = [] {
            std::vector<double> t;
            for (int r = 0; r <= 12; ++r) {
                double c = 1.0;
                for (int j = 0; j <= r; ++j) {
                    t.push_back(c);
                    c = c * (r - j) / (j + 1);
                }
            }
            return t;
        }();
        return table[static_cast<size_t>(n * (n + 1) / 2 + k)];
    }
    return std::floor(std::exp(logGamma(n + 1.0) - logGamma(k + 1.0) - logGamma(n - k + 1.0)) + 0.5);
}

double ConstrainedCurveBezier1D::logGamma(double x) { return std::lgamma(x); }

// ----------------------------------------------------------- knot vector

CCurveKnotVector::~CCurveKnotVector() = default;

int CCurveKnotVector::findSpan(double x) const
{
    const int n = lastIndex(), p = degree;
    if (n - p < 0)
        return p;
    if (x >= knot(n - p))
        return n - p - 1;
    if (x <= knot(0))
        return p;
    int low = p, high = n - p;
    // Invariant u(low) <= x < u(high): a span holds x at the latest when
    // high = low + 1.
    for (;;) {
        const int mid = (low + high) / 2;
        if (x < knot(mid))
            high = mid;
        else if (x >= knot(mid + 1))
            low = mid;
        else
            return mid;
    }
}

void CCurveKnotVector::basisFunctions(int s, double x, QltMatrix& out) const
{
    const int p = degree;
    out.Dimension(1, p + 1, -1, -1);
    std::vector<double> N(static_cast<size_t>(p + 1), 0.0), left(static_cast<size_t>(p + 1)),
        right(static_cast<size_t>(p + 1));
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[static_cast<size_t>(j)] = x - knot(s + 1 - j);
        right[static_cast<size_t>(j)] = knot(s + j) - x;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double den = right[static_cast<size_t>(r + 1)] + left[static_cast<size_t>(j - r)];
            const double temp = den != 0.0 ? N[static_cast<size_t>(r)] / den : 0.0;
            N[static_cast<size_t>(r)] = saved + right[static_cast<size_t>(r + 1)] * temp;
            saved = left[static_cast<size_t>(j - r)] * temp;
        }
        N[static_cast<size_t>(j)] = saved;
    }
    for (int j = 0; j <= p; ++j)
        out(0, j) = N[static_cast<size_t>(j)];
}

void CCurveKnotVector::basisDerivatives(int s, int order, double x, QltMatrix& out) const
{
    if (order <= 0) {
        basisFunctions(s, x, out);
        return;
    }
    const int p = degree;
    const int nd = std::min(order, p);
    out.Dimension(order + 1, p + 1, -1, -1);
    out.SetZero();
    using Row = std::vector<double>;
    std::vector<Row> ndu(static_cast<size_t>(p + 1), Row(static_cast<size_t>(p + 1), 0.0));
    std::vector<double> left(static_cast<size_t>(p + 1)), right(static_cast<size_t>(p + 1));
    auto at = [](std::vector<Row>& m, int i, int j) -> double& { return m[static_cast<size_t>(i)][static_cast<size_t>(j)]; };
    at(ndu, 0, 0) = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[static_cast<size_t>(j)] = x - knot(s + 1 - j);
        right[static_cast<size_t>(j)] = knot(s + j) - x;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            at(ndu, j, r) = right[static_cast<size_t>(r + 1)] + left[static_cast<size_t>(j - r)];
            const double temp = at(ndu, j, r) != 0.0 ? at(ndu, r, j - 1) / at(ndu, j, r) : 0.0;
            at(ndu, r, j) = saved + right[static_cast<size_t>(r + 1)] * temp;
            saved = left[static_cast<size_t>(j - r)] * temp;
        }
        at(ndu, j, j) = saved;
    }
    for (int j = 0; j <= p; ++j)
        out(0, j) = at(ndu, j, p);
    std::vector<Row> a(2, Row(static_cast<size_t>(p + 1), 0.0));
    auto inv = [](double v) { return v != 0.0 ? 1.0 / v : 0.0; };
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        at(a, 0, 0) = 1.0;
        for (int k = 1; k <= nd; ++k) {
            double d = 0.0;
            const int rk = r - k, pk = p - k;
            if (r >= k) {
                at(a, s2, 0) = at(a, s1, 0) * inv(at(ndu, pk + 1, rk));
                d = at(a, s2, 0) * at(ndu, rk, pk);
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                at(a, s2, j) = (at(a, s1, j) - at(a, s1, j - 1)) * inv(at(ndu, pk + 1, rk + j));
                d += at(a, s2, j) * at(ndu, rk + j, pk);
            }
            if (r <= pk) {
                at(a, s2, k) = -at(a, s1, k - 1) * inv(at(ndu, pk + 1, r));
                d += at(a, s2, k) * at(ndu, r, pk);
            }
            out(k, r) = d;
            std::swap(s1, s2);
        }
    }
    double f = p;
    for (int k = 1; k <= nd; ++k) {
        for (int j = 0; j <= p; ++j)
            out(k, j) *= f;
        f *= p - k;
    }
}

CCurveStatus CCurveKnotVector::averageKnots(int p, const kr::vector<double>& t)
{
    clear();
    degree = p;
    const int m = t.size() - 1;
    if (m < 0 || p < 1)
        return {};
    for (int i = 0; i <= p; ++i)
        append(t[0]);
    for (int j = 1; j <= m - p; ++j) {
        double s = 0.0;
        for (int i = j; i <= j + p - 1; ++i)
            s += t[i];
        append(s / p);
    }
    for (int i = 0; i <= p; ++i)
        append(t[m]);
    return {};
}

void CCurveKnotVector::distinctKnots(kr::vector<double>& values, kr::vector<int>& multiplicities) const
{
    values.clear();
    multiplicities.clear();
    for (int i = 0; i < size(); ++i) {
        if (values.empty() || knot(i) - values[values.size() - 1] > 2.220446e-16) {
            values.append(knot(i));
            multiplicities.append(1);
        } else {
            ++multiplicities[multiplicities.size() - 1];
        }
    }
}

CCurveStatus CCurveKnotVector::collocationMatrix(const kr::vector<double>& params, const kr::vector<int>& counts,
                                                 QltMatrix& out, kr::vector<CCurveRowRange>& ranges) const
{
    const int p = degree;
    int rows = 0;
    for (int j = 0; j < params.size() && j < counts.size(); ++j)
        rows += std::max(counts[j], 0);
    int lower = 0, upper = 0, row = 0;
    kr::vector<int> spans;
    for (int j = 0; j < params.size() && j < counts.size(); ++j) {
        const int s = findSpan(params[j]);
        spans.append(s);
        for (int r = 0; r < counts[j]; ++r, ++row) {
            lower = std::max(lower, row - (s - p));
            upper = std::max(upper, s - row);
        }
    }
    out.Dimension(rows, std::max(controlPointCount(), 0), lower, upper);
    out.SetZero();
    ranges.clear();
    row = 0;
    QltMatrix d;
    for (int j = 0; j < spans.size(); ++j) {
        if (counts[j] <= 0)
            continue;
        basisDerivatives(spans[j], counts[j] - 1, params[j], d);
        for (int r = 0; r < counts[j]; ++r, ++row) {
            for (int l = 0; l <= p; ++l)
                out(row, spans[j] - p + l) = d(r, l);
            ranges.append(CCurveRowRange{spans[j] - p, spans[j]});
        }
    }
    return {};
}

namespace {

// A refinement row over the original coefficients: nonzero only on the
// run of columns lo .. lo + v.size() - 1 (at most p + 1 of them).
struct CCurveRefineRow {
    int lo = 0;
    std::vector<double> v;

    double at(int c) const
    {
        const int k = c - lo;
        return k >= 0 && k < static_cast<int>(v.size()) ? v[static_cast<size_t>(k)] : 0.0;
    }
    int hi() const { return lo + static_cast<int>(v.size()); }
};

} // namespace

CCurveStatus CCurveKnotVector::extractBasisPieces(int order, CCurveBasisPieces& pieces) const
{
    const int p = degree;
    const int nb = controlPointCount();
    pieces.clear();
    if (nb <= 0 || p < 1)
        return {};
    pieces.setSize(nb);
    // Refinement rows over the original coefficients, each kept over the
    // few columns it can touch. Knots go in from left to right, so the rows
    // are streamed: those below an insertion's window are final in `rows`,
    // the original ones not reached yet wait in `ahead`.
    std::vector<CCurveRefineRow> ahead(static_cast<size_t>(nb));
    for (int i = 0; i < nb; ++i) {
        ahead[static_cast<size_t>(i)].lo = i;
        ahead[static_cast<size_t>(i)].v.assign(1, 1.0);
    }
    size_t next = 0;
    std::vector<CCurveRefineRow> rows;
    std::vector<double> u(begin(), end());
    kr::vector<double> values;
    kr::vector<int> mult;
    distinctKnots(values, mult);
    std::vector<CCurveRefineRow> blended(static_cast<size_t>(p));
    for (int b = 1; b + 1 < values.size(); ++b) {
        const double x = values[b];
        for (int have = mult[b]; have < p; ++have) {
            const int v = static_cast<int>(std::lower_bound(u.begin(), u.end(), x) - u.begin());
            // The window reads rows v - p .. v.
            while (static_cast<int>(rows.size()) <= v && next < ahead.size())
                rows.push_back(std::move(ahead[next++]));
            // p new rows replace the p - 1 rows v - p + 1 .. v - 1.
            for (int k = 0; k < p; ++k) {
                const int l = v - p + 1 + k;
                const double alpha = (x - u[static_cast<size_t>(l)]) / (u[static_cast<size_t>(l + p)] - u[static_cast<size_t>(l)]);
                const CCurveRefineRow& a = rows[static_cast<size_t>(l - 1)];
                const CCurveRefineRow& c = rows[static_cast<size_t>(l)];
                CCurveRefineRow& row = blended[static_cast<size_t>(k)];
                row.lo = std::min(a.lo, c.lo);
                row.v.resize(static_cast<size_t>(std::max(a.hi(), c.hi()) - row.lo));
                for (int col = row.lo; col < row.hi(); ++col)
                    row.v[static_cast<size_t>(col - row.lo)] = (1.0 - alpha) * a.at(col) + alpha * c.at(col);
            }
            for (int k = 0; k + 1 < p; ++k)
                std::swap(rows[static_cast<size_t>(v - p + 1 + k)], blended[static_cast<size_t>(k)]);
            // The last new row goes in at v: only the few rows read but not
            // yet passed (a repeated knot inserts at the same place) move up.
            rows.insert(rows.begin() + v, blended[static_cast<size_t>(p - 1)]);
            u.insert(u.begin() + v, x);
        }
    }
    while (next < ahead.size())
        rows.push_back(std::move(ahead[next++]));
    for (int j = 0; j + 1 < values.size(); ++j) {
        const int s = findSpan(0.5 * (values[j] + values[j + 1]));
        for (int i = s - p; i <= s; ++i) {
            if (i < 0 || i >= nb)
                continue;
            kr::vector<double> c;
            for (int m = 0; m <= p; ++m)
                c.append(rows[static_cast<size_t>(j * p + m)].at(i));
            kr::vector<ConstrainedCurveBezier1D> ders;
            ConstrainedCurveBezier1D(c).derivatives(order, ders);
            pieces[i].append(ders);
        }
    }
    return {};
}

CCurveStatus CCurveKnotVector::energyMatrix(const kr::vector<double>& weights, QltMatrix& out) const
{
    const int p = degree;
    const int nb = std::max(controlPointCount(), 0);
    out.Dimension(nb, nb, -1, -1);
    out.SetZero();
    if (nb == 0)
        return {};
    const int order = std::min(p - 1, 3);
    CCurveBasisPieces pieces;
    extractBasisPieces(std::max(order, 0), pieces);
    kr::vector<double> values;
    kr::vector<int> mult;
    distinctKnots(values, mult);
    // Per span: its index and length; per basis function: its first span.
    const int spans = values.size() - 1;
    std::vector<int> spanIdx(static_cast<size_t>(std::max(spans, 0)));
    std::vector<double> h(static_cast<size_t>(std::max(spans, 0)));
    for (int j = 0; j < spans; ++j) {
        spanIdx[static_cast<size_t>(j)] = findSpan(0.5 * (values[j] + values[j + 1]));
        h[static_cast<size_t>(j)] = values[j + 1] - values[j];
    }
    // The spans under N(i) are a run first[i]..last[i]: the position of a
    // span in N(i)'s list is its distance from the run's start.
    std::vector<int> first(static_cast<size_t>(nb), -1), last(static_cast<size_t>(nb), -2);
    for (int q = 0; q < spans; ++q) {
        const int s = spanIdx[static_cast<size_t>(q)];
        for (int i = std::max(0, s - p); i <= std::min(nb - 1, s); ++i) {
            if (first[static_cast<size_t>(i)] < 0)
                first[static_cast<size_t>(i)] = q;
            last[static_cast<size_t>(i)] = q;
        }
    }
    auto pieceOf = [&](int i, int q) {
        const int f = first[static_cast<size_t>(i)];
        return f >= 0 && q >= f && q <= last[static_cast<size_t>(i)] ? q - f : -1;
    };
    // The binomials of the Bernstein Gram products up to degree 4, taken
    // once: binom[o][r] = C(o, r), den[o][t] = (2o + 1) C(2o, t).
    double binom[5][5] = {}, den[5][9] = {};
    for (int o = 0; o <= 4; ++o) {
        for (int r = 0; r <= o; ++r)
            binom[o][r] = ConstrainedCurveBezier1D::binomial(o, r);
        for (int t = 0; t <= 2 * o; ++t)
            den[o][t] = (2.0 * o + 1.0) * ConstrainedCurveBezier1D::binomial(2 * o, t);
    }
    auto gram = [&binom, &den](const kr::vector<double>& a, const kr::vector<double>& b, int o) {
        double sum = 0.0;
        for (int r = 0; r <= o; ++r)
            for (int s = 0; s <= o; ++s)
                sum += a[r] * b[s] * binom[o][r] * binom[o][s] / den[o][r + s];
        return sum;
    };
    // h^(2k - 1) per span for the derivative orders 1 .. 3.
    std::vector<double> hPow(static_cast<size_t>(std::max(spans, 0)) * 4, 0.0);
    for (int q = 0; q < spans; ++q)
        for (int k = 1; k <= 3; ++k)
            hPow[static_cast<size_t>(q) * 4 + static_cast<size_t>(k)] = std::pow(h[static_cast<size_t>(q)], 2 * k - 1);
    for (int i = 0; i < nb; ++i) {
        for (int j = std::max(0, i - p); j <= i; ++j) {
            double q = 0.0;
            for (int k = 0; k <= std::min(3, weights.size() - 1); ++k) {
                const double w = weights[k];
                if (w == 0.0 || k > order)
                    continue;
                const int s0 = std::max(first[static_cast<size_t>(i)], first[static_cast<size_t>(j)]);
                const int s1 = std::min(last[static_cast<size_t>(i)], last[static_cast<size_t>(j)]);
                for (int s = std::max(s0, 0); s <= s1; ++s) {
                    const int pi = pieceOf(i, s), pj = pieceOf(j, s);
                    if (pi < 0 || pj < 0 || h[static_cast<size_t>(s)] <= 0.0)
                        continue;
                    const ConstrainedCurveBezier1D& a = pieces[i][pi][k];
                    const ConstrainedCurveBezier1D& b = pieces[j][pj][k];
                    const int o = a.degree();
                    double I;
                    if (o <= 4 && b.degree() == o) {
                        I = gram(a.coefficients, b.coefficients, o);
                    } else {
                        ConstrainedCurveBezier1D prod;
                        a.bernsteinProduct(b, prod);
                        I = prod.integral();
                    }
                    const double hs = h[static_cast<size_t>(s)];
                    const double f = k == 0 ? w * hs : w / hPow[static_cast<size_t>(s) * 4 + static_cast<size_t>(k)];
                    q += f * I;
                }
            }
            out(i, j) = q;
            out(j, i) = q;
        }
    }
    return {};
}

} // namespace TolvaneCM
