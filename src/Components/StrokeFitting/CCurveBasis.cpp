#include "StrokeFitting/CCurveBasis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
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
    // The three work rows on the stack for the usual degrees.
    const size_t w = static_cast<size_t>(p + 1);
    double small[3 * 8];
    std::vector<double> large(w <= 8 ? 0 : 3 * w);
    double* N = w <= 8 ? small : large.data();
    double* left = N + w;
    double* right = left + w;
    std::fill(N, N + 3 * w, 0.0);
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
    // One allocation for the tables: ndu ((p + 1)^2), a (2 rows), left, right.
    const size_t w = static_cast<size_t>(p + 1);
    std::vector<double> store(w * w + 4 * w, 0.0);
    double* ndu = store.data();
    double* aRows = ndu + w * w;
    double* left = aRows + 2 * w;
    double* right = left + w;
    auto at = [w](double* m, int i, int j) -> double& { return m[static_cast<size_t>(i) * w + static_cast<size_t>(j)]; };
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
    double* a = aRows;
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
    // Drops exact zeros at both ends. The blends are convex (alpha in
    // [0, 1]) of non-negative rows, so a zero is structural, and without
    // this the rows widen by one column with every blend.
    void trim()
    {
        size_t a = 0, b = v.size();
        while (b > a + 1 && v[b - 1] == 0.0)
            --b;
        while (a + 1 < b && v[a] == 0.0)
            ++a;
        if (a > 0)
            std::copy(v.begin() + static_cast<std::ptrdiff_t>(a), v.begin() + static_cast<std::ptrdiff_t>(b), v.begin());
        v.resize(b - a);
        lo += static_cast<int>(a);
    }
};

// Bezier extraction of all basis functions by knot insertion into the
// coefficient rows: per span its index s, its length and the coefficients,
// c[m * (p + 1) + a] the m-th Bernstein coefficient of N(s - p + a).
struct CCurveBezierSpans {
    std::vector<int> span;
    std::vector<double> length;
    std::vector<double> coefficients;
};

void ccRefinedSpans(const CCurveKnotVector& kv, CCurveBezierSpans& out)
{
    const int p = kv.degree;
    const int nb = kv.controlPointCount();
    out.span.clear();
    out.length.clear();
    out.coefficients.clear();
    if (nb <= 0 || p < 1)
        return;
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
    kr::vector<double> values;
    kr::vector<int> mult;
    kv.distinctKnots(values, mult);
    // The working knot list is the knots before the breakpoint x (done),
    // the copies of x inserted so far, then the original knots from x's
    // first one on; every copy goes in just before the first copy of x.
    std::vector<double> done(kv.begin(), kv.begin() + (mult.empty() ? 0 : mult[0]));
    int group = mult.empty() ? 0 : mult[0];
    std::vector<CCurveRefineRow> blended(static_cast<size_t>(p));
    for (int b = 1; b + 1 < values.size(); ++b) {
        const double x = values[b];
        const int v = static_cast<int>(done.size());
        int inserted = 0;
        auto u = [&](int i) {
            if (i < v)
                return done[static_cast<size_t>(i)];
            if (i < v + inserted)
                return x;
            return kv.knot(group + i - v - inserted);
        };
        for (int have = mult[b]; have < p; ++have) {
            // The window reads rows v - p .. v.
            while (static_cast<int>(rows.size()) <= v && next < ahead.size())
                rows.push_back(std::move(ahead[next++]));
            // p new rows replace the p - 1 rows v - p + 1 .. v - 1.
            for (int k = 0; k < p; ++k) {
                const int l = v - p + 1 + k;
                const double alpha = (x - u(l)) / (u(l + p) - u(l));
                const CCurveRefineRow& a = rows[static_cast<size_t>(l - 1)];
                const CCurveRefineRow& c = rows[static_cast<size_t>(l)];
                CCurveRefineRow& row = blended[static_cast<size_t>(k)];
                row.lo = std::min(a.lo, c.lo);
                row.v.resize(static_cast<size_t>(std::max(a.hi(), c.hi()) - row.lo));
                for (int col = row.lo; col < row.hi(); ++col)
                    row.v[static_cast<size_t>(col - row.lo)] = (1.0 - alpha) * a.at(col) + alpha * c.at(col);
                row.trim();
            }
            for (int k = 0; k + 1 < p; ++k)
                std::swap(rows[static_cast<size_t>(v - p + 1 + k)], blended[static_cast<size_t>(k)]);
            // The last new row goes in at v: only the few rows read but not
            // yet passed (a repeated knot inserts at the same place) move up.
            rows.insert(rows.begin() + v, blended[static_cast<size_t>(p - 1)]);
            ++inserted;
        }
        done.insert(done.end(), static_cast<size_t>(inserted), x);
        for (int m = 0; m < mult[b]; ++m)
            done.push_back(kv.knot(group + m));
        group += mult[b];
    }
    while (next < ahead.size())
        rows.push_back(std::move(ahead[next++]));
    const int spans = values.size() - 1;
    const size_t block = static_cast<size_t>(p + 1) * static_cast<size_t>(p + 1);
    out.span.resize(static_cast<size_t>(std::max(spans, 0)));
    out.length.resize(out.span.size());
    out.coefficients.assign(out.span.size() * block, 0.0);
    for (int j = 0; j < spans; ++j) {
        const int s = kv.findSpan(0.5 * (values[j] + values[j + 1]));
        out.span[static_cast<size_t>(j)] = s;
        out.length[static_cast<size_t>(j)] = values[j + 1] - values[j];
        double* c = out.coefficients.data() + static_cast<size_t>(j) * block;
        for (int m = 0; m <= p; ++m)
            for (int a = 0; a <= p; ++a)
                c[m * (p + 1) + a] = rows[static_cast<size_t>(j * p + m)].at(s - p + a);
    }
}

// The same extraction element by element for a knot vector clamped at
// both ends (every one this system builds): each span's operator comes
// from the previous one's last columns and p - m insertions of its end
// knot of multiplicity m, so no global rows are kept.
template <class F> void ccLocalSpans(const CCurveKnotVector& kv, const kr::vector<int>& mult, F&& visit)
{
    const int p = kv.degree;
    const int w = p + 1;
    const size_t block = static_cast<size_t>(w) * static_cast<size_t>(w);
    // cur(a, m) = cur[m * w + a]: local function a, Bernstein index m.
    std::vector<double> cur(block, 0.0), nextOp(block, 0.0), alphas(static_cast<size_t>(w), 0.0);
    for (int d = 0; d < w; ++d)
        cur[static_cast<size_t>(d * w + d)] = 1.0;
    // A span whose knot differences and multiplicity equal the previous
    // span's, entered with the operator that span was entered with, repeats
    // its outcome bit for bit. Once a span hands on the operator it was
    // entered with (`steady`), repeats need neither the work nor copies.
    std::vector<double> diffs(static_cast<size_t>(w) + 1, 0.0), lastDiffs(diffs.size(), -1.0);
    std::vector<double> lastIn(block, 0.0), lastCur(block, 0.0);
    int lastMult = -1;
    bool steady = false;
    int a = p; // last copy of the span's start knot
    for (int g = 1; g < mult.size(); ++g) {
        const int first = a + 1, m = mult[g];
        const int b = first + m - 1; // last copy of the span's end knot
        const bool last = g + 1 == mult.size();
        diffs[0] = kv.knot(b) - kv.knot(a);
        diffs[1] = kv.knot(first) - kv.knot(a);
        for (int j = m + 1; j <= p; ++j)
            diffs[static_cast<size_t>(j)] = kv.knot(a + j) - kv.knot(a);
        const bool repeat = steady && !last && m == lastMult &&
                            std::memcmp(diffs.data(), lastDiffs.data(), diffs.size() * sizeof(double)) == 0;
        if (repeat) {
            visit(a, diffs[1], lastCur.data(), true);
            a = b;
            continue; // cur, the operator handed on, is what this span got
        }
        lastIn = cur;
        std::fill(nextOp.begin(), nextOp.end(), 0.0);
        for (int d = 0; d < w; ++d)
            nextOp[static_cast<size_t>(d * w + d)] = 1.0;
        if (m < p) {
            const double numer = diffs[0];
            for (int j = p; j > m; --j)
                alphas[static_cast<size_t>(j - m - 1)] = numer / diffs[static_cast<size_t>(j)];
            const int r = p - m;
            for (int j = 1; j <= r; ++j) {
                const int save = r - j;
                const int sIns = m + j;
                for (int k = p; k >= sIns; --k) {
                    const double alpha = alphas[static_cast<size_t>(k - sIns)];
                    double* ck = &cur[static_cast<size_t>(k * w)];
                    const double* cl = ck - w;
                    for (int row = 0; row < w; ++row)
                        ck[row] = alpha * ck[row] + (1.0 - alpha) * cl[row];
                }
                if (!last)
                    for (int t = 0; t <= j; ++t)
                        nextOp[static_cast<size_t>(save * w + save + t)] = cur[static_cast<size_t>(p * w + p - j + t)];
            }
        }
        lastCur = cur;
        lastDiffs = diffs;
        lastMult = last ? -1 : m;
        steady = !last && std::memcmp(nextOp.data(), lastIn.data(), block * sizeof(double)) == 0;
        visit(a, diffs[1], cur.data(), false);
        cur.swap(nextOp);
        a = b;
    }
}

// Every span's Bezier operator to visit(s, h, c, repeat), c as in
// CCurveBezierSpans; repeat tells that h and c are those of the span before.
template <class F> void ccVisitSpans(const CCurveKnotVector& kv, F&& visit)
{
    const int p = kv.degree;
    if (kv.controlPointCount() <= 0 || p < 1)
        return;
    kr::vector<double> values;
    kr::vector<int> mult;
    kv.distinctKnots(values, mult);
    if (mult.size() >= 2 && mult[0] == p + 1 && mult[mult.size() - 1] == p + 1) {
        ccLocalSpans(kv, mult, visit);
        return;
    }
    CCurveBezierSpans bz;
    ccRefinedSpans(kv, bz);
    const size_t block = static_cast<size_t>(p + 1) * static_cast<size_t>(p + 1);
    for (size_t j = 0; j < bz.span.size(); ++j)
        visit(bz.span[j], bz.length[j], bz.coefficients.data() + j * block, false);
}

// One span's share of the energy band: with C the span's Bezier operator
// (C[m * w + a], Bernstein index m of local function a) and Hs the span's
// Gram of the derivative orders, Hs = sum of f[o] H[o] over the orders
// used: Q = C^T Hs C (w x w); the inner loops run along rows so that they
// vectorise. P is the degree when known at compile time (0: take pr); Hs
// and T are scratch.
template <int P>
void ccSpanEnergy(int pr, const double* C, int orders, const double* const* H, const double* f, double* Hs,
                  double* T, double* Q)
{
    const int p = P > 0 ? P : pr;
    const int w = p + 1;
    for (int e = 0; e < w * w; ++e)
        Hs[e] = 0.0;
    for (int o = 0; o < orders; ++o) {
        const double fo = f[o];
        const double* Ho = H[o];
        for (int e = 0; e < w * w; ++e)
            Hs[e] += fo * Ho[e];
    }
    // T = Hs C, then Q row a = sum over m of C(m, a) T row m.
    for (int m = 0; m < w; ++m) {
        double* t = T + m * w;
        for (int b = 0; b < w; ++b)
            t[b] = 0.0;
        for (int n = 0; n < w; ++n) {
            const double h = Hs[m * w + n];
            const double* c = C + n * w;
            for (int b = 0; b < w; ++b)
                t[b] += h * c[b];
        }
    }
    for (int a = 0; a < w; ++a) {
        double* row = Q + a * w;
        for (int b = 0; b < w; ++b)
            row[b] = 0.0;
        for (int m = 0; m < w; ++m) {
            const double c = C[m * w + a];
            const double* t = T + m * w;
            for (int b = 0; b < w; ++b)
                row[b] += c * t[b];
        }
    }
}

} // namespace

CCurveStatus CCurveKnotVector::extractBasisPieces(int order, CCurveBasisPieces& pieces) const
{
    const int p = degree;
    const int nb = controlPointCount();
    pieces.clear();
    if (nb <= 0 || p < 1)
        return {};
    pieces.setSize(nb);
    CCurveBezierSpans bz;
    ccRefinedSpans(*this, bz);
    for (size_t j = 0; j < bz.span.size(); ++j) {
        const int s = bz.span[j];
        const double* c = bz.coefficients.data() + j * static_cast<size_t>(p + 1) * static_cast<size_t>(p + 1);
        for (int i = s - p; i <= s; ++i) {
            if (i < 0 || i >= nb)
                continue;
            kr::vector<double> coef;
            for (int m = 0; m <= p; ++m)
                coef.append(c[m * (p + 1) + (i - s + p)]);
            kr::vector<ConstrainedCurveBezier1D> ders;
            ConstrainedCurveBezier1D(coef).derivatives(order, ders);
            pieces[i].append(ders);
        }
    }
    return {};
}

void CCurveKnotVector::basisIntegrals(std::vector<double>& out) const
{
    const int p = degree;
    const int nb = std::max(controlPointCount(), 0);
    out.assign(static_cast<size_t>(nb), 0.0);
    ccVisitSpans(*this, [&](int s, double h, const double* c, bool) {
        for (int a = 0; a <= p; ++a) {
            const int i = s - p + a;
            if (i < 0 || i >= nb)
                continue;
            double sum = 0.0;
            for (int m = 0; m <= p; ++m)
                sum += c[m * (p + 1) + a];
            out[static_cast<size_t>(i)] += sum / (p + 1) * h;
        }
    });
}

CCurveStatus CCurveKnotVector::energyBand(const kr::vector<double>& weights, std::vector<double>& band) const
{
    const int p = degree;
    const int nb = std::max(controlPointCount(), 0);
    const int w = p + 1;
    band.assign(static_cast<size_t>(nb) * static_cast<size_t>(std::max(w, 1)), 0.0);
    if (nb == 0 || p < 1)
        return {};
    const int order = std::min(p - 1, 3);
    // Per energy order k, the Gram of the k-th derivative pieces as a form
    // on the pieces' own coefficients: H_k = D_k^T G_(p-k) D_k, with D_k the
    // k-fold Bernstein derivative and G_o the Bernstein Gram of degree o.
    const size_t block = static_cast<size_t>(w) * static_cast<size_t>(w);
    std::vector<double> H;
    std::vector<int> orders;
    for (int k = 0; k <= std::min(3, weights.size() - 1); ++k) {
        if (weights[k] == 0.0 || k > order)
            continue;
        const int o = p - k;
        std::vector<double> D(static_cast<size_t>(o + 1) * static_cast<size_t>(w), 0.0);
        for (int m = 0; m < w; ++m) {
            std::vector<double> c(static_cast<size_t>(w), 0.0);
            c[static_cast<size_t>(m)] = 1.0;
            for (int step = 0; step < k; ++step) {
                const int deg = static_cast<int>(c.size()) - 1;
                for (int i = 0; i < deg; ++i)
                    c[static_cast<size_t>(i)] = deg * (c[static_cast<size_t>(i + 1)] - c[static_cast<size_t>(i)]);
                c.pop_back();
            }
            for (int r = 0; r <= o; ++r)
                D[static_cast<size_t>(r * w + m)] = c[static_cast<size_t>(r)];
        }
        std::vector<double> G(static_cast<size_t>(o + 1) * static_cast<size_t>(o + 1));
        for (int r = 0; r <= o; ++r)
            for (int t = 0; t <= o; ++t)
                G[static_cast<size_t>(r * (o + 1) + t)] =
                    ConstrainedCurveBezier1D::binomial(o, r) * ConstrainedCurveBezier1D::binomial(o, t) /
                    ((2.0 * o + 1.0) * ConstrainedCurveBezier1D::binomial(2 * o, r + t));
        const size_t at = H.size();
        H.resize(at + block, 0.0);
        for (int m = 0; m < w; ++m)
            for (int n = 0; n < w; ++n) {
                double v = 0.0;
                for (int r = 0; r <= o; ++r)
                    for (int t = 0; t <= o; ++t)
                        v += D[static_cast<size_t>(r * w + m)] * G[static_cast<size_t>(r * (o + 1) + t)] *
                             D[static_cast<size_t>(t * w + n)];
                H[at + static_cast<size_t>(m * w + n)] = v;
            }
        orders.push_back(k);
    }
    std::vector<double> Hs(block), T(block), Q(block), lastC(block);
    std::vector<const double*> Hk;
    for (size_t o = 0; o < orders.size(); ++o)
        Hk.push_back(H.data() + o * block);
    std::vector<double> f(orders.size());
    const int no = static_cast<int>(orders.size());
    double lastH = -1.0;
    ccVisitSpans(*this, [&](int s, double h, const double* C, bool repeat) {
        if (!(h > 0.0))
            return;
        // Runs of spans share their length and operator bit for bit (the
        // knots are uniform within each binade): their Q is the same too.
        if (!(repeat && h == lastH) && !(h == lastH && std::memcmp(C, lastC.data(), block * sizeof(double)) == 0)) {
            // f = w0 h, w1 / h, w2 / h^3, w3 / h^5 (from t to u).
            const double inv = 1.0 / h;
            for (int o = 0; o < no; ++o) {
                const int k = orders[static_cast<size_t>(o)];
                double v = k == 0 ? h : inv;
                for (int e = 1; e < k; ++e)
                    v *= inv * inv;
                f[static_cast<size_t>(o)] = weights[k] * v;
            }
            if (p == 5)
                ccSpanEnergy<5>(p, C, no, Hk.data(), f.data(), Hs.data(), T.data(), Q.data());
            else
                ccSpanEnergy<0>(p, C, no, Hk.data(), f.data(), Hs.data(), T.data(), Q.data());
            lastH = h;
            std::copy(C, C + block, lastC.begin());
        }
        const bool inside = s - p >= 0 && s < nb;
        for (int a = 0; a < w; ++a) {
            const int i = s - p + a;
            if (!inside && (i < 0 || i >= nb))
                continue;
            double* out = band.data() + static_cast<size_t>(i) * static_cast<size_t>(w) + a; // out[-b] = Q(i, s-p+b)
            const double* qa = Q.data() + static_cast<size_t>(a * w);
            for (int b = 0; b <= a; ++b)
                if (inside || s - p + b >= 0)
                    out[-b] += qa[b];
        }
    });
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
