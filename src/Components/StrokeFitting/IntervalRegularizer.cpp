/*
 * Inserts indices between given ones until neighbouring intervals no longer differ too much in
 * length. Each pass merges the given and inserted indices in ascending order, picks the offending
 * index with the smallest interval beside it and splits the larger interval. The given sets stay
 * unchanged, and getResult joins them with the insertions.
 */
#include "StrokeFitting/IntervalRegularizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TolvaneCM {

namespace {
namespace intervals {

// The greatest allowed ratio to a neighbour: an interval of 6 may adjoin one of 18, but an
// interval of 7 only one of 14.
double limit(int a)
{
    return a <= 6 ? 3.0 : 2.0;
}

double ratio(double x, double y)
{
    return std::max(x, y) / std::min(x, y);
}

} // namespace intervals
} // namespace

FitPositionHint::~FitPositionHint() = default;

IntervalRegularizer::IntervalRegularizer(int lastIndex) : m_last(lastIndex) {}

// Starts afresh on each call. A false result leaves the insertions made so far in place.
bool IntervalRegularizer::regularize()
{
    using intervals::limit;
    using intervals::ratio;
    m_inserted.clear();
    kr::set<int> base = m_indices;
    base.insert(0);
    base.insert(m_last);
    for (int i : m_indices2)
        base.insert(i);
    for (int i : m_indices3)
        base.insert(i);

    std::vector<int> d;
    for (;;) {
        d.clear();
        kr::set<int> all = base;
        for (int i : m_inserted)
            all.insert(i);
        for (int i : all)
            d.push_back(i);
        const int c = static_cast<int>(d.size());

        int chosen = -1, small = 0, big = 0, before = 0, after = 0;
        for (int i = 0; i < c; ++i) {
            const int b = i == 0 ? m_leftMargin : d[static_cast<size_t>(i)] - d[static_cast<size_t>(i - 1)];
            const int a =
                i == c - 1 ? m_rightMargin : d[static_cast<size_t>(i + 1)] - d[static_cast<size_t>(i)];
            // At the ends the margin stands in for the missing neighbour. It counts only when
            // positive and smaller than the inner interval, since only the inner one can be split.
            if (i == 0 && !(m_leftMargin > 0 && b < a))
                continue;
            if (i == c - 1 && !(m_rightMargin > 0 && a < b))
                continue;
            const int s = std::min(b, a), g = std::max(b, a);
            if (g > static_cast<int>(std::trunc(limit(s) * s)) && (chosen < 0 || s < small)) {
                chosen = i;
                small = s;
                big = g;
                before = b;
                after = a;
            }
        }
        if (chosen < 0)
            return true;

        const int t = d[static_cast<size_t>(chosen)];
        const int h = small, q = big;
        const double m = limit(h);
        const int n = static_cast<int>(std::trunc(m * h));
        const int u = static_cast<int>(std::trunc(h * (m + m * m)));
        int next;
        // The big interval is too long for one balanced split, so the largest allowed step n is
        // taken and later passes divide the rest. For h = 4, n is 12 and u is 48.
        if (q >= u) {
            next = after >= before ? t + n : t - n;
        } else if ((chosen == 1 && before > after && m_leftMargin > 0) ||
                   (chosen == c - 2 && after > before && m_rightMargin > 0)) {
            // Split the big interval so that the worst of the three ratios
            // around the split is least.
            const bool left = chosen == 1 && before > after;
            double best = m_last;
            int bestK = -1;
            // Since q exceeds n, both pieces stay positive. With left margin 10 and indices 0, 20,
            // 24, k = 11 wins with a worst ratio of 9 / 4.
            for (int k = 1; k <= n - 1; ++k) {
                const double worst =
                    left ? std::max({ratio(m_leftMargin, k), ratio(q - k, k), ratio(h, q - k)})
                         : std::max({ratio(k, h), ratio(q - k, k), ratio(m_rightMargin, q - k)});
                if (worst < best) {
                    best = worst;
                    bestK = k;
                }
            }
            if (n <= 1 || bestK < 0)
                return false;
            next = left ? d[0] + bestK : t + bestK;
        } else {
            // h, s and q − s in geometric progression: s² + h·s = h·q.
            int s = static_cast<int>(std::trunc((std::sqrt(4.0 * q / h + 1.0) - 1.0) / 2.0 * h + 0.999999));
            // For h = 4 and q = 20 the step is 8, giving 4, 8, 12.
            s = std::min(std::max(s, h), n);
            next = after >= before ? t + s : t - s;
        }
        // A split always lands strictly inside its interval; anything else
        // would repeat forever.
        if (base.contains(next) || !m_inserted.insert(next).second)
            return false;
    }
}

// Indices 0 and m_last take part in the splitting but appear here only if they were given.
kr::set<int> IntervalRegularizer::getResult() const
{
    kr::set<int> r = m_indices;
    for (int i : m_indices2)
        r.insert(i);
    for (int i : m_indices3)
        r.insert(i);
    for (int i : m_inserted)
        r.insert(i);
    return r;
}

} // namespace TolvaneCM
