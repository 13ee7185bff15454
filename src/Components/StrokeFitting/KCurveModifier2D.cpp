/*
 * Computes new positions for the points of a planar polyline from one symmetric banded system,
 * whose two right-hand columns hold x and y. A solve checks the work zone, cuts out a sub-curve
 * for a partial zone, sets the weights and hands them to the shared solver, which removes the
 * pinned points from the system, solves for the free ones and writes both back. The dragger keeps
 * matrix and factor between calls, keyed by point count, pinned indices and hinges; the smoother
 * builds them anew, because its weights can change while that key stays equal. Points are written
 * only after a complete, finite solution exists.
 */
#include "StrokeFitting/KCurveModifier2D.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM {

using krLinear::Point2;

// ------------------------------------------------------------ curve data

KCurveData2D::KCurveData2D(const KCurveData2D& data, bool useZone)
{
    // The plain copy keeps the source's zone too; only the cut below leaves the zone at its
    // default, the whole curve.
    if (!useZone || data.zone.isWholeCurve()) {
        *this = data;
        return;
    }
    const int n = data.points.size();
    int first = 0, end = 0;
    data.getWholeCurveRange(first, end);
    for (int i = first; i < end; ++i)
        points.append(data.points[i]);
    // With 20 points and zone 5 to 9 the range is [4, 10), so m is 6. Sub-points 0, 1 and 4, 5
    // (source 4, 5 and 8, 9) become boundary pins and 6 and 7 stay free. An end of the zone that
    // reaches the end of the curve gets no boundary pins.
    const int m = points.size();
    if (data.zone.first > 0)
        for (int i = 0; i < std::min(2, m); ++i)
            pins[i] = points[i];
    if (data.zone.last < n)
        for (int i = std::max(m - 2, 0); i < m; ++i)
            pins[i] = points[i];
    // Runs after the boundary pins so that a source pin on the same index replaces the point's old
    // position with its target.
    for (auto it = data.pins.begin(); it != data.pins.end(); ++it)
        if (it->first >= first && it->first < end)
            pins[it->first - first] = it->second;
    for (int h : data.hinges)
        if (h >= first && h < end)
            hinges.insert(h - first);
}

void KCurveData2D::getWholeCurveRange(int& first, int& end) const
{
    const int n = points.size();
    if (zone.isWholeCurve()) {
        first = 0;
        end = n;
        return;
    }
    // The clamps keep the extra point on each side inside the curve: a zone starting at 0 gives
    // first 0, not -1, and one ending at n gives end n.
    first = std::clamp(zone.first - 1, 0, n);
    end = std::clamp(zone.last + 1, first, n);
}

bool KCurveData2D::updateByWorkZoneCurve(const KCurveData2D& sub)
{
    if (zone.isWholeCurve()) {
        // The sub-curve brings its own zone, so this one's is saved across the assignment.
        const WorkZone keep = zone;
        *this = sub;
        zone = keep;
        return true;
    }
    // Must equal the first index the sub-curve was cut from, or the points land shifted. Only
    // points are copied; pins, hinges and zone stay as they are.
    const int from = std::max(zone.first - 1, 0);
    for (int i = 0; i < sub.points.size() && from + i < points.size(); ++i)
        points[from + i] = sub.points[i];
    return true;
}

// ------------------------------------------------------- system and cache

// Not file-local: the modifier's cache holds the factor.
namespace kcurvemod {

// Element (i, j) of a banded matrix read from its row-major storage; 0
// outside the band (small matrices keep narrower bands).
inline double kcmBandAt(const QltMatrixBanded& A, int i, int j)
{
    if (j - i > A.m_upper || i - j > A.m_lower)
        return 0.0;
    // A row holds m_lower + m_upper + 1 values with the diagonal at position m_lower, so column j
    // sits at j - i + m_lower.
    return A.data()[static_cast<size_t>(i) * static_cast<size_t>(A.m_lower + A.m_upper + 1) +
                    static_cast<size_t>(j - i + A.m_lower)];
}

// Banded Cholesky of a symmetric positive definite matrix of half-width 3,
// kept so that repeated drags of the same pins only substitute. A matrix
// whose third diagonal is all zero (every dragger system) is factored with
// half-width 2: the entries skipped would be exact zeros.
class BandCholesky {
public:
    // Computes L column by column with A = L·Lᵀ. False means a pivot was not positive or not
    // finite; the factor is then incomplete and must not be passed to solve.
    bool factor(const QltMatrixBanded& A)
    {
        m_n = A.m_rows;
        m_l.assign(static_cast<size_t>(m_n) * 4u, 0.0);
        const bool wide = A.m_lower == 3 && A.m_upper == 3;
        const double* band = A.data();
        auto a = [&A, wide, band](int i, int j) {
            return wide ? band[static_cast<size_t>(i) * 7u + static_cast<size_t>(j - i + 3)] : kcmBandAt(A, i, j);
        };
        // One nonzero entry three places off the diagonal is enough to need the full width.
        m_w = 2;
        for (int i = 3; i < m_n && m_w == 2; ++i)
            if (a(i, i - 3) != 0.0)
                m_w = 3;
        const int w = m_w;
        for (int j = 0; j < m_n; ++j) {
            double d = a(j, j);
            // Entries of L further than w left of the diagonal are zero, so the sum starts at j -
            // w.
            for (int k = std::max(0, j - w); k < j; ++k)
                d -= l(j, k) * l(j, k);
            // Written as a negated comparison so that a NaN pivot is rejected as well.
            if (!(d > 0.0) || !std::isfinite(d))
                return false;
            l(j, j) = std::sqrt(d);
            for (int i = j + 1; i <= std::min(j + w, m_n - 1); ++i) {
                double v = a(i, j);
                for (int k = std::max(0, i - w); k < j; ++k)
                    v -= l(i, k) * l(j, k);
                l(i, j) = v / l(j, j);
            }
        }
        return true;
    }
    // In place on n x 2 values (row-major), both columns in one sweep.
    void solve(std::vector<double>& x) const
    {
        // First solves L·y = x downwards, then Lᵀ·x = y upwards. Each step overwrites its own
        // entry and reads only entries already finished, so no second array is needed. x must hold
        // 2 values for each row of the factored matrix.
        const int w = m_w;
        double* v = x.data();
        for (int i = 0; i < m_n; ++i) {
            double v0 = v[2 * i], v1 = v[2 * i + 1];
            for (int k = std::max(0, i - w); k < i; ++k) {
                const double f = l(i, k);
                v0 -= f * v[2 * k];
                v1 -= f * v[2 * k + 1];
            }
            const double d = l(i, i);
            v[2 * i] = v0 / d;
            v[2 * i + 1] = v1 / d;
        }
        for (int i = m_n - 1; i >= 0; --i) {
            double v0 = v[2 * i], v1 = v[2 * i + 1];
            for (int k = i + 1; k <= std::min(i + w, m_n - 1); ++k) {
                // Row i of Lᵀ is column i of L, hence the swapped indices.
                const double f = l(k, i);
                v0 -= f * v[2 * k];
                v1 -= f * v[2 * k + 1];
            }
            const double d = l(i, i);
            v[2 * i] = v0 / d;
            v[2 * i + 1] = v1 / d;
        }
    }

private:
    // Four slots per row, the diagonal in slot 0 and the entry i - j places to its left in slot i
    // - j. Valid only for 0 <= i - j <= 3.
    double& l(int i, int j) { return m_l[static_cast<size_t>(i) * 4u + static_cast<size_t>(i - j)]; }
    double l(int i, int j) const { return m_l[static_cast<size_t>(i) * 4u + static_cast<size_t>(i - j)]; }

    int m_n = 0;
    int m_w = 3;
    std::vector<double> m_l;
};

// The system matrix: stretch, stiffness and (smoother) third-difference
// terms, summed in a plain row-major band of seven and stored once. The
// data part (stiffness and stretch) is built only for the smoother:
// without third differences it is the system matrix itself.
void buildSystem(int n, const kr::vector<double>& stiff, const kr::vector<double>& stretch,
                 const kr::vector<double>* smooth, QltMatrixBanded& A, QltMatrixBanded* dataPart,
                 std::vector<double>& work)
{
    A.DimensionSquare(n, 3, 3);
    // Third differences are used only above 5 points. A shorter smoother gets the identity in both
    // matrices, with stiffness and stretch still added on top, so both stay equal. This needs
    // dataPart whenever smooth is given.
    const bool assigned = smooth ? n > 5 : n >= 3;
    work.assign(static_cast<size_t>(n) * 7u * (dataPart ? 2u : 1u), 0.0);
    double* a = work.data();
    double* dp = dataPart ? a + static_cast<size_t>(n) * 7u : nullptr;
    auto at = [](double* m, int i, int j) -> double& {
        return m[static_cast<size_t>(i) * 7u + static_cast<size_t>(j - i + 3)];
    };
    if (!assigned && smooth) // a short smoother keeps its identity
        for (int i = 0; i < n; ++i)
            at(a, i, i) = at(dp, i, i) = 1.0;
    const double d[3] = {1.0, -2.0, 1.0};
    for (int i = 1; i + 1 < n; ++i) {
        // The term is the squared second difference at point i. With stiffness 1 throughout, an
        // interior row adds up to 2, -8, 12, -8, 2; stretch 0.001 turns the middle into -8.001,
        // 12.002, -8.001. Nothing reaches the third diagonal.
        const double w = 2.0 * stiff[i];
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                at(a, i - 1 + p, i - 1 + q) += w * d[p] * d[q];
                if (dp)
                    at(dp, i - 1 + p, i - 1 + q) += w * d[p] * d[q];
            }
    }
    if (smooth && n > 5) {
        const double t[4] = {-1.0, 3.0, -3.0, 1.0};
        for (int k = 0; k + 3 < n; ++k) {
            // The term spans points k to k + 3 and is weighted by the smoothing of its two middle
            // points. updateMatrixABySmoothHinges subtracts the same expression, so the two must
            // change together.
            const double c = (*smooth)[k + 1] + (*smooth)[k + 2];
            for (int p = 0; p < 4; ++p)
                for (int q = 0; q < 4; ++q)
                    at(a, k + p, k + q) += c * t[p] * t[q];
        }
    }
    for (int i = 1; i < n; ++i) {
        // stretch[i] belongs to the segment from i - 1 to i; stretch[0] is not read. These terms
        // tie each point to its neighbour even where a hinge has set the stiffness to 0.
        const double s = stretch[i];
        for (double* m : {a, dp}) {
            if (!m)
                continue;
            at(m, i - 1, i - 1) += s;
            at(m, i, i) += s;
            at(m, i - 1, i) -= s;
            at(m, i, i - 1) -= s;
        }
    }
    if (dataPart)
        dataPart->DimensionSquare(n, 3, 3);
    // The column limits also keep the writes within the narrower bands of small matrices.
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - 3); j <= std::min(n - 1, i + 3); ++j) {
            A(i, j) = at(a, i, j);
            if (dataPart)
                (*dataPart)(i, j) = at(dp, i, j);
        }
}

} // namespace kcurvemod

// The key is n, pinned and hinges. Pin positions are not part of it, since they only affect the
// right-hand side, which is rebuilt on every solve. Weights are not part of it either, so a caller
// using the cache must derive them from the point count and hinges alone.
struct KCurveModifier2D::Cache {
    // No curve has -1 points, so a new cache never matches and the first solve builds it.
    int n = -1;
    std::vector<int> pinned;
    std::vector<int> hinges;
    QltMatrixBanded full;
    QltMatrixBanded data;
    QltMatrixBanded reduced;
    kcurvemod::BandCholesky factor;
    bool factored = false;
    // The data part is the full matrix (no third differences).
    bool dataIsFull = false;
    // Scratch reused from solve to solve.
    std::vector<double> work;
    std::vector<double> x;
    // Points into the pins of the curve being solved; refilled on every solve and meaningless
    // afterwards.
    std::vector<const Point2*> pin;
};

KCurveModifier2D::KCurveModifier2D() : m_cache(new Cache) {}
// A copy starts with an empty cache of its own, so two modifiers never share scratch or a factor.
KCurveModifier2D::KCurveModifier2D(const KCurveModifier2D&) : kr::ReferenceCount(), m_cache(new Cache) {}
// Defined here because destroying the unique_ptr needs the complete Cache type.
KCurveModifier2D::~KCurveModifier2D() = default;

// With no second-difference term centred on the hinge, a corner there costs nothing. Hinges
// outside the curve are skipped.
bool KCurveModifier2D::updateStiffWeightsByHinges(const kr::set<int>& hinges, kr::vector<double>& stiffness) const
{
    for (int h : hinges)
        if (h >= 0 && h < stiffness.size())
            stiffness[h] = 0.0;
    return true;
}

bool KCurveModifier2D::updateMatrixABySmoothHinges(const kr::vector<double>& smoothing, const kr::set<int>& hinges,
                                                   QltMatrixBanded& A) const
{
    const int n = A.m_rows;
    // At 5 points or fewer buildSystem adds no third differences, so there is nothing to take out.
    if (n <= 5 || smoothing.size() < n)
        return true;
    const double t[4] = {-1.0, 3.0, -3.0, 1.0};
    auto remove = [&](int k) {
        const double c = smoothing[k + 1] + smoothing[k + 2];
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                A(k + a, k + b) -= c * t[a] * t[b];
    };
    // A hinge is a middle point of two terms. With 10 points, hinge 4 removes those over points 2
    // to 5 and 3 to 6; the conditions drop a term that would run past either end of the curve.
    for (int h : hinges) {
        if (0 < h - 1 && h - 1 < n - 2)
            remove(h - 2);
        if (0 < h && h < n - 2)
            remove(h - 1);
    }
    return true;
}

bool KCurveModifier2D::solveWholeCurveWith(KCurveData2D& data, bool& changed, const kr::vector<double>& stiffness,
                                           const kr::vector<double>& stretch, const kr::vector<double>* smoothing,
                                           bool useCache)
{
    // Solves A·x = D·old for the free points, where D is A without third differences. For the
    // dragger A equals D, so what is solved is in effect a smooth displacement: moving every pin
    // by (1, 0) moves the whole curve by (1, 0). For the smoother the old shape, held by D, is
    // weighed against small third differences. True with changed still false means that the solve
    // gave nothing usable.
    changed = false;
    const int n = data.points.size();
    // The numbering below walks pinned once in step with the points, so it relies on the map
    // giving its indices in ascending order.
    std::vector<int> pinned, hinges;
    for (auto it = data.pins.begin(); it != data.pins.end(); ++it)
        if (it->first >= 0 && it->first < n)
            pinned.push_back(it->first);
    for (int h : data.hinges)
        hinges.push_back(h);
    Cache local;
    Cache& c = useCache ? *m_cache : local;
    if (!useCache || c.n != n || c.pinned != pinned || c.hinges != hinges) {
        c.dataIsFull = smoothing == nullptr;
        kcurvemod::buildSystem(n, stiffness, stretch, smoothing, c.full, c.dataIsFull ? nullptr : &c.data,
                               c.work);
        if (smoothing)
            updateMatrixABySmoothHinges(*smoothing, data.hinges, c.full);
        // Rows and columns of the free points, in order; the band stays.
        std::vector<int> row(static_cast<size_t>(n), -1);
        // With 5 points and pins 0 and 3, row becomes -1, 0, 1, -1, 2 and m is 3.
        int m = 0;
        for (int i = 0, p = 0; i < n; ++i) {
            if (p < static_cast<int>(pinned.size()) && pinned[static_cast<size_t>(p)] == i)
                ++p;
            else
                row[static_cast<size_t>(i)] = m++;
        }
        // Dropping rows and columns can only bring the remaining indices closer together, so
        // half-width 3 is still enough.
        c.reduced.DimensionSquare(m, 3, 3);
        const bool fullWide = c.full.m_lower == 3 && c.full.m_upper == 3;
        for (int i = 0; i < n; ++i) {
            const int ri = row[static_cast<size_t>(i)];
            if (ri < 0)
                continue;
            const double* fr = fullWide ? c.full.data() + static_cast<size_t>(i) * 7u : nullptr;
            for (int j = std::max(0, i - 3); j <= std::min(n - 1, i + 3); ++j)
                if (row[static_cast<size_t>(j)] >= 0)
                    c.reduced(ri, row[static_cast<size_t>(j)]) =
                        fullWide ? fr[j - i + 3] : kcurvemod::kcmBandAt(c.full, i, j);
        }
        // A failed factorisation is remembered as well; later solves with the same key go straight
        // to the general solver.
        c.factored = c.factor.factor(c.reduced);
        c.n = useCache ? n : -1;
        c.pinned = pinned;
        c.hinges = hinges;
    }
    // Right-hand side: the data part of the system applied to the old
    // points, less the pinned columns.
    const int m = c.reduced.m_rows;
    // Interleaved: free point r has x at 2r and y at 2r + 1, the layout BandCholesky::solve
    // expects.
    std::vector<double>& x = c.x;
    x.assign(static_cast<size_t>(2 * m), 0.0);
    std::vector<const Point2*>& pin = c.pin;
    pin.assign(static_cast<size_t>(n), nullptr);
    for (auto it = data.pins.begin(); it != data.pins.end(); ++it)
        if (it->first >= 0 && it->first < n)
            pin[static_cast<size_t>(it->first)] = &it->second;
    const QltMatrixBanded& dataPart = c.dataIsFull ? c.full : c.data;
    // Full-width bands (every curve of more than three points) are read
    // straight from their rows of seven.
    const bool wide =
        dataPart.m_lower == 3 && dataPart.m_upper == 3 && c.full.m_lower == 3 && c.full.m_upper == 3;
    for (int i = 0, r = 0; i < n; ++i) {
        if (pin[static_cast<size_t>(i)])
            continue;
        double vx = 0.0, vy = 0.0;
        const double* dr = wide ? dataPart.data() + static_cast<size_t>(i) * 7u : nullptr;
        const double* fr = wide ? c.full.data() + static_cast<size_t>(i) * 7u : nullptr;
        for (int j = std::max(0, i - 3); j <= std::min(n - 1, i + 3); ++j) {
            const double dv = wide ? dr[j - i + 3] : kcurvemod::kcmBandAt(dataPart, i, j);
            // A pinned neighbour counts twice: its old position through the data part, and its
            // target through the full matrix, moved to the right-hand side with a minus.
            const Point2& pj = data.points[j];
            vx += dv * pj[0];
            vy += dv * pj[1];
            if (const Point2* q = pin[static_cast<size_t>(j)]) {
                const double fv = wide ? fr[j - i + 3] : kcurvemod::kcmBandAt(c.full, i, j);
                vx -= fv * (*q)[0];
                vy -= fv * (*q)[1];
            }
        }
        x[static_cast<size_t>(2 * r)] = vx;
        x[static_cast<size_t>(2 * r + 1)] = vy;
        ++r;
    }
    // With every point pinned there is nothing to solve and the pins are simply written below.
    if (m > 0) {
        if (c.factored) {
            c.factor.solve(x);
        } else {
            // Fallback for a reduced matrix that Cholesky rejected.
            QltMatrix B, X;
            B.Dimension(m, 2, -1, -1);
            for (int r = 0; r < m; ++r)
                for (int k = 0; k < 2; ++k)
                    B(r, k) = x[static_cast<size_t>(2 * r + k)];
            if (!Solve(c.reduced, B, X))
                return true; // the points stay as they were
            for (int r = 0; r < m; ++r)
                for (int k = 0; k < 2; ++k)
                    x[static_cast<size_t>(2 * r + k)] = X(r, k);
        }
        // A single non-finite value rejects the whole result, so the curve is never partly
        // overwritten.
        for (double v : x)
            if (!std::isfinite(v))
                return true;
    }
    // Pinned points take their target exactly; r advances only on free points, matching the order
    // of the rows.
    for (int i = 0, r = 0; i < n; ++i) {
        if (pin[static_cast<size_t>(i)]) {
            data.points[i] = *pin[static_cast<size_t>(i)];
        } else {
            data.points[i] = Point2(x[static_cast<size_t>(2 * r)], x[static_cast<size_t>(2 * r + 1)]);
            ++r;
        }
    }
    changed = true;
    return true;
}

bool KCurveModifier2D::solveZone(KCurveData2D& data, bool& changed)
{
    changed = false;
    // With 10 points, zone 3 to 7 passes, while 3 to 3 or 3 to 11 is refused.
    if (!data.zone.isValid(data.points.size()))
        return false;
    if (data.zone.isWholeCurve())
        return solveWholeCurve(data, changed);
    // The cache then sees the sub-curve's count and shifted indices, so dragging in an equally
    // shaped zone elsewhere can reuse the factor.
    KCurveData2D sub(data, true);
    const bool ok = solveWholeCurve(sub, changed);
    if (changed)
        data.updateByWorkZoneCurve(sub);
    return ok;
}

// ------------------------------------------------------------- dragger

KCurveDragger2D::~KCurveDragger2D() = default;

bool KCurveDragger2D::solve(KCurveData2D& data, bool& changed) { return solveZone(data, changed); }

bool KCurveDragger2D::solveWholeCurve(KCurveData2D& data, bool& changed)
{
    changed = false;
    // Pins that already lie within 0.0001 of their points ask for no change, and the solve is
    // skipped. One pin further away is enough to start it; the others then act as anchors.
    const int n = data.points.size();
    bool moved = false;
    for (auto it = data.pins.begin(); it != data.pins.end(); ++it)
        if (it->first >= 0 && it->first < n && (it->second - data.points[it->first]).length() > 0.0001)
            moved = true;
    if (!moved)
        return true;
    m_stiffWeights.clear();
    // These weights follow from n and the hinges alone, which is what allows the cached solve
    // below.
    m_stiffWeights.setSize(n, 1.0);
    updateStiffWeightsByHinges(data.hinges, m_stiffWeights);
    m_stretchWeights.clear();
    m_stretchWeights.setSize(n, 0.001);
    return solveWholeCurveWith(data, changed, m_stiffWeights, m_stretchWeights, nullptr, true);
}

// ------------------------------------------------------------ smoother

KCurveSmoother2D::~KCurveSmoother2D() = default;

bool KCurveSmoother2D::setWeights(const kr::vector<double>& stiffness, const kr::vector<double>& smoothing, int offset)
{
    // The lists may differ in length; entry j of either belongs to point offset + j.
    m_stiffWeightsIn = stiffness;
    m_smoothWeightsIn = smoothing;
    m_weightOffset = offset;
    return true;
}

bool KCurveSmoother2D::solve(KCurveData2D& data, bool& changed)
{
    changed = false;
    if (!data.zone.isValid(data.points.size()))
        return false;
    if (data.zone.isWholeCurve())
        return solveWholeCurve(data, changed);
    // The given weights cut to the zone's range for the sub-curve.
    const kr::vector<double> stiff = m_stiffWeightsIn, smooth = m_smoothWeightsIn;
    const int offset = m_weightOffset;
    int first = 0, end = 0;
    data.getWholeCurveRange(first, end);
    // solveWholeCurve reads its weights from the members, so they hold the cut lists during the
    // zone solve and are put back afterwards, ready for another zone.
    m_stiffWeightsIn.clear();
    m_smoothWeightsIn.clear();
    for (int j = 0; j < std::max(stiff.size(), smooth.size()); ++j) {
        const int p = offset + j;
        if (p < first || p >= end)
            continue;
        if (j < stiff.size())
            m_stiffWeightsIn.append(stiff[j]);
        if (j < smooth.size())
            m_smoothWeightsIn.append(smooth[j]);
    }
    // Offset 3 with a range starting at 4 drops the first entry and gives 0; offset 6 drops
    // nothing at the front and gives 2.
    m_weightOffset = std::max(offset - first, 0);
    const bool ok = solveZone(data, changed);
    m_stiffWeightsIn = stiff;
    m_smoothWeightsIn = smooth;
    m_weightOffset = offset;
    return ok;
}

bool KCurveSmoother2D::solveWholeCurve(KCurveData2D& data, bool& changed)
{
    changed = false;
    const int n = data.points.size();
    // Without a pin nothing would fix the place of the curve, as shifting it whole changes no
    // difference term.
    if (data.pins.empty() || m_smoothWeightsIn.empty())
        return true;
    m_stiffWeights.clear();
    m_stiffWeights.setSize(n, 1.0);
    m_smoothWeights.clear();
    m_smoothWeights.setSize(n, 0.0);
    m_stretchWeights.clear();
    m_stretchWeights.setSize(n, 0.001);
    // Points without a given weight keep stiffness 1 and smoothing 0. The smoothing list sets the
    // length of the loop, so stiffness entries beyond it are not used.
    for (int j = 0; j < m_smoothWeightsIn.size(); ++j) {
        const int p = m_weightOffset + j;
        if (p < 0 || p >= n)
            continue;
        if (j < m_stiffWeightsIn.size())
            m_stiffWeights[p] = m_stiffWeightsIn[j];
        m_smoothWeights[p] = m_smoothWeightsIn[j];
    }
    // Must follow the loop above, which would otherwise overwrite the zeros at the hinges.
    updateStiffWeightsByHinges(data.hinges, m_stiffWeights);
    return solveWholeCurveWith(data, changed, m_stiffWeights, m_stretchWeights, &m_smoothWeights, false);
}

} // namespace TolvaneCM
