/*
 * Measures the gaps between anchors, turns them into inner-point counts and assembles the system
 * for the least third-difference energy. The N given to the assemblers counts anchors plus inner
 * points. Both leave b at zero and the matrix singular; it becomes solvable only through the
 * anchors, which dme::solve passes on as known values.
 */
#include "StrokeFitting/DmeFitting.h"

#include <algorithm>

namespace TolvaneCM::dme {

void gapLengths(const PolylineWrapper& pts, bool periodic, kr::vector<double>& lengths)
{
    lengths.clear();
    const int n = pts.size();
    if (n < 2)
        return;
    // The closing gap goes first so that entry s is the gap ending at anchor s, as knownPeriodic
    // expects.
    if (periodic)
        lengths.append((pts.get(n - 1) - pts.get(0)).length());
    for (int s = 1; s < n; ++s)
        lengths.append((pts.get(s) - pts.get(s - 1)).length());
}

double sum(const kr::vector<double>& v)
{
    double t = 0.0;
    for (double x : v)
        t += x;
    return t;
}

int total(const kr::vector<int>& dist)
{
    int t = 0;
    for (int m : dist)
        t += m;
    return t;
}

void innerPoints(const kr::vector<double>& lengths, int wanted, kr::vector<int>& inner)
{
    inner.clear();
    const int gaps = lengths.size();
    if (gaps == 0)
        return;
    const double whole = sum(lengths);
    // Negated so that NaN lands here too; a zero total would make h zero below.
    if (!(whole > 0.0) || !std::isfinite(whole)) {
        // Coinciding anchors: no length to share out, so share the points.
        const int spread = std::max(wanted - 1 - gaps, 0);
        // Wanted 8 over 3 gaps leaves 4 points, dealt out as 2, 1, 1.
        for (int s = 0; s < gaps; ++s)
            inner.append(spread / gaps + (s < spread % gaps ? 1 : 0));
        return;
    }
    const double h = whole / (wanted - 1);
    for (int s = 0; s < gaps; ++s) {
        // Lengths 3 and 1 with 9 wanted give h = 0.5 and counts 5 and 1. Each gap rounds alone, so
        // the total can miss the wanted number.
        const int m = static_cast<int>(std::trunc(lengths[s] / h + 0.5)) - 1;
        inner.append(std::max(m, 0));
    }
}

void arm(DistributionState& st, const kr::vector<int>& dist)
{
    OneThread guard(st);
    st.dist = dist;
    st.given = true;
}

void disarm(DistributionState& st)
{
    // A running solve holds this guard too, so constructing a fitter inside its callbacks trips
    // the assertion even on one thread.
    OneThread guard(st);
    st.given = false;
}

bool usable(const DistributionState& st, int gaps)
{
    if (!st.given || st.dist.size() != gaps)
        return false;
    // A count of -1 would put two anchors on one index, so one negative entry rejects the whole
    // list.
    for (int m : st.dist)
        if (m < 0)
            return false;
    return true;
}

namespace {
const double kThirdDiff[4] = {1.0, -3.0, 3.0, -1.0};
}

void assembleOpen(int N, int d, const kr::vector<double>& weights, double tension, QltMatrixBanded& a,
                  QltMatrix& b)
{
    a.DimensionSquare(N, 3, 3);
    a.SetZero();
    b.Dimension(N, d, -1, -1);
    b.SetZero();
    for (int f = 0; f + 3 < N; ++f) {
        // Without weights c is 2, a common factor that matters only against a tension.
        const double c = weightAt(weights, f + 1) + weightAt(weights, f + 2);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                a(f + r, f + k) += c * kThirdDiff[r] * kThirdDiff[k];
    }
    if (tension != 0.0 && N > 1) {
        // t times the second-difference matrix of a path.
        for (int i = 0; i < N; ++i)
            a(i, i) += (i == 0 || i == N - 1) ? tension : 2.0 * tension;
        for (int i = 0; i + 1 < N; ++i) {
            a(i, i + 1) -= tension;
            a(i + 1, i) -= tension;
        }
    }
}

void assemblePeriodic(int N, int d, const kr::vector<double>& weights, double tension, QltMatrix& a,
                      QltMatrix& b)
{
    a.DimensionSquare(N, -1, -1);
    a.SetZero();
    b.Dimension(N, d, -1, -1);
    b.SetZero();
    if (N <= 0)
        return;
    // N − 1 windows: none starts at the last point.
    for (int c = 0; c + 1 < N; ++c) {
        // With N = 6, c = 4 covers 4, 5, 0, 1. Below N = 4 indices repeat, so entries must be
        // added, not assigned.
        const int idx[4] = {c, c + 1, (c + 2) % N, (c + 3) % N};
        const double w = weightAt(weights, c + 1) + weightAt(weights, (c + 2) % N);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                a(idx[r], idx[k]) += w * kThirdDiff[r] * kThirdDiff[k];
    }
    if (tension != 0.0)
        for (int i = 0; i < N; ++i) {
            a(i, i) += 2.0 * tension;
            a(i, (i + N - 1) % N) -= tension;
            a(i, (i + 1) % N) -= tension;
        }
}

bool gapWeights(const kr::vector<int>& wanted, const kr::vector<int>& actual, int power,
                kr::vector<double>& weights)
{
    weights.clear();
    if (wanted.size() != actual.size() || actual.empty())
        return false;
    for (int i = 0; i < actual.size(); ++i)
        if (actual[i] < 0 || wanted[i] < 0)
            return false;
    // Wanted 3, actual 1 and power 4 give (4/2)^4 = 16.
    const auto e = [&](int i) {
        return std::pow(static_cast<double>(wanted[i] + 1) / static_cast<double>(actual[i] + 1), power);
    };
    // Counts 2 and 1 yield 1 + 3 + 2 = 6 weights, one per point of the open fit.
    weights.append(e(0));
    for (int i = 0; i < actual.size(); ++i)
        for (int k = 0; k <= actual[i]; ++k)
            weights.append(e(i));
    return true;
}

} // namespace TolvaneCM::dme
