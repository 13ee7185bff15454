/*
 * Resamples point streams in two independent ways. QuasiEquidistantPts walks its input by arc
 * length and puts a point at every equal share of the total; setting the input or the count
 * recomputes the stored result at once, so the getters only hand it out. MedianPointInsertion
 * keeps the input points and splits only segments that are long against the median length.
 */
#include "StrokeFitting/Resampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TolvaneCM {

namespace {
namespace resample {

template <class P> double dist(const P& a, const P& b)
{
    return (b - a).length();
}

template <class P> P along(const P& from, const P& to, double t)
{
    return from + (to - from) * t;
}

template <class P> void equidistant(const kr::vector<P>& in, int N, kr::vector<P>& out, double& totalLength)
{
    out.clear();
    const int n = in.size();
    // For empty or single-point input totalLength stays as the caller set it; the class zeroes it
    // in clear() before taking a new stream.
    if (n == 0)
        return;
    if (n == 1) {
        out.setSize(std::max(N, 0), in[0]);
        return;
    }
    const int segs = N >= 2 ? N - 1 : n - 1;
    double total = 0.0;
    for (int i = 1; i < n; ++i)
        total += dist(in[i - 1], in[i]);
    totalLength = total;
    // Coinciding points would give a step of 0, and a NaN or infinite length no usable step, so
    // the first point is repeated instead.
    if (!(total > 0.0) || !std::isfinite(total)) {
        out.setSize(std::max(N, 0), in[0]);
        return;
    }
    // Points at 0, 3 and 4 on a line with N = 3 give segs = 2 and step = 2. The first segment (w =
    // 3) yields a point at 2 and leaves covered = 1; the second reaches w = 2 exactly and takes
    // the input point at 4.
    const double step = total / segs;
    out.reserve(segs + 1);
    out.append(in[0]);
    double covered = 0.0; // since the last result point, up to in[i − 1]
    for (int i = 1; i < n && out.size() <= segs; ++i) {
        const double L = dist(in[i - 1], in[i]);
        const double w = covered + L;
        // covered is at most step here, so w > step implies L > 0 and the divisions by L hold even
        // with duplicate input points.
        if (w > step) {
            // Points at step − covered, then every step, while more than a
            // step of the segment is left after them.
            double s = step - covered;
            out.append(along(in[i - 1], in[i], s / L));
            while (L - s > step && out.size() <= segs) {
                s += step;
                out.append(along(in[i - 1], in[i], s / L));
            }
            covered = L - s;
        } else if (w == step) {
            out.append(in[i]);
            covered = 0.0;
        } else {
            covered = w;
        }
    }
    // Rounding can leave one point too many or too few: the result has
    // exactly segs + 1 points and ends on the input's last.
    while (out.size() < segs + 1)
        out.append(in[n - 1]);
    while (out.size() > segs + 1)
        out.eraseBack();
    out[segs] = in[n - 1];
}

} // namespace resample
} // namespace

QuasiEquidistantPts::QuasiEquidistantPts(const kr::vector<krLinear::Point>& in, int numPoints)
    : m_numPoints(numPoints)
{
    setInputPointStream(in);
}

QuasiEquidistantPts::QuasiEquidistantPts(const kr::vector<krLinear::Point2>& in, int numPoints)
    : m_numPoints(numPoints)
{
    setInputPointStream(in);
}

QuasiEquidistantPts::~QuasiEquidistantPts() = default;

void QuasiEquidistantPts::setInputPointStream(const kr::vector<krLinear::Point>& in)
{
    // clear() zeroes m_numPoints too, so the count is carried across it. It also drops the stream
    // of the other dimension, so only one kind holds points.
    const int keep = m_numPoints;
    clear();
    m_numPoints = keep;
    m_dimension = 3;
    m_input3 = in;
    nearEquiDistantPnts();
}

void QuasiEquidistantPts::setInputPointStream(const kr::vector<krLinear::Point2>& in)
{
    const int keep = m_numPoints;
    clear();
    m_numPoints = keep;
    m_dimension = 2;
    m_input2 = in;
    nearEquiDistantPnts2D();
}

void QuasiEquidistantPts::setNumPoints(int numPoints)
{
    // Resamples from the stored input, not from the previous result, so repeated changes of the
    // count do not add up errors.
    m_numPoints = numPoints;
    if (m_dimension == 3)
        nearEquiDistantPnts();
    else
        nearEquiDistantPnts2D();
}

void QuasiEquidistantPts::clear()
{
    m_input3.clear();
    m_regular3.clear();
    m_input2.clear();
    m_regular2.clear();
    m_dimension = 3;
    m_totalLength = 0.0;
    m_numPoints = 0;
}

void QuasiEquidistantPts::nearEquiDistantPnts()
{
    resample::equidistant(m_input3, m_numPoints, m_regular3, m_totalLength);
}

void QuasiEquidistantPts::nearEquiDistantPnts2D()
{
    resample::equidistant(m_input2, m_numPoints, m_regular2, m_totalLength);
}

// ---------------------------------------------------------------------------

MedianPointInsertion::MedianPointInsertion(const kr::vector<krLinear::Point>& in) : m_input(in)
{
    insertPoints();
}

MedianPointInsertion::~MedianPointInsertion() = default;

void MedianPointInsertion::setInputPointStream(const kr::vector<krLinear::Point>& in)
{
    clear();
    m_input = in;
    insertPoints();
}

void MedianPointInsertion::clear()
{
    m_input.clear();
    m_result.clear();
    m_totalLength = 0.0;
    m_medianLength = 0.0;
}

void MedianPointInsertion::insertPoints()
{
    insertPoints(m_input, m_result, m_totalLength, m_medianLength);
}

void MedianPointInsertion::insertPoints(const kr::vector<krLinear::Point>& in,
                                        kr::vector<krLinear::Point>& out, double& totalLength,
                                        double& medianLength)
{
    const int n = in.size();
    if (n <= 1) {
        out = in;
        return;
    }
    // L[i] is the length of the segment ending at point i; slot 0 has no segment and stays 0.
    std::vector<double> L(static_cast<size_t>(n), 0.0);
    double total = 0.0;
    for (int i = 1; i < n; ++i) {
        L[static_cast<size_t>(i)] = (in[i] - in[i - 1]).length();
        total += L[static_cast<size_t>(i)];
    }
    std::vector<double> S = L;
    std::sort(S.begin(), S.end());
    const size_t h = static_cast<size_t>(n / 2);
    double m;
    if (n % 2 == 1)
        m = S[h + 1 < S.size() ? h + 1 : h];
    else if (n == 2)
        m = S[1];
    else
        m = (S[h] + S[h + 1]) / 2.0;
    totalLength = total;
    medianLength = m;

    const kr::vector<krLinear::Point> src = in; // out may be in
    out.clear();
    out.reserve(n);
    if (!(m > 0.0) || !std::isfinite(m)) {
        // Steps of 2m would make no progress.
        out = src;
        return;
    }
    out.append(src[0]);
    for (int i = 1; i < n; ++i) {
        const double len = L[static_cast<size_t>(i)];
        // An infinite len would keep left infinite and the inner loop would not end.
        if (len >= 3.0 * m && std::isfinite(len)) {
            const krLinear::Vector dir = (src[i] - src[i - 1]) / len;
            krLinear::Point q = src[i - 1];
            double left = len;
            // With m = 1 and len = 7, points go in at 2, 4 and 6 while left runs 5, 3, 1. A pass
            // starts with left at least 3m, so the gap before src[i] stays between m and 3m.
            do {
                q += dir * (2.0 * m);
                out.append(q);
                left -= 2.0 * m;
            } while (left >= 3.0 * m);
        }
        out.append(src[i]);
    }
}

} // namespace TolvaneCM
