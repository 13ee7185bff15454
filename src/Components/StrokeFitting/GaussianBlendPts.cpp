/*
 * Smooths 2D and 3D point streams by replacing interior points with weighted sums of their
 * neighbours. Both classes load the default taps before they blend, since a blend without taps is
 * a plain copy of the input. Setting a new input clears both streams and blends at once, while new
 * taps take effect only at the next blend.
 */
#include "StrokeFitting/GaussianBlendPts.h"

#include <algorithm>
#include <type_traits>

namespace TolvaneCM {

namespace {
namespace gauss {

// Samples of a unit-sum Gaussian (σ = 1.2) at −3 … 3, used as they stand.
const double kDefaultTaps[7] = {0.014646257, 0.083120846, 0.235559379, 0.333347037,
                                0.235559379, 0.083120846, 0.014646257};

// Index of the point that tap k applies to for point i: taps that would
// fall off an end are applied to point i itself.
inline int source(int i, int k, int c, int K, int n)
{
    // With 7 taps and 10 points, point 1 reads points 0, 1, 1 through its left taps, itself
    // through the middle one and 2, 3, 4 through the right ones.
    if (k < c)
        return std::min(std::max(i - c, 0) + k, i);
    if (k == c)
        return i;
    return std::max(std::min(i + c, n - 1) - (K - 1 - k), i);
}

// The output must be a different vector from the input, or points already blended would feed the
// sums of later ones. The weights are not normalised, so taps that do not sum to 1 also scale the
// coordinates.
template <class P>
void blendRange(const kr::vector<P>& in, const kr::vector<double>& g, kr::vector<P>& out, int from, int to)
{
    const int n = in.size();
    const int K = g.size();
    const int c = K / 2;
    constexpr int d = std::is_same_v<P, krLinear::Point> ? 3 : 2;
    for (int i = from; i <= to; ++i) {
        double acc[d] = {};
        for (int k = 0; k < K; ++k) {
            const P& p = in[source(i, k, c, K, n)];
            for (int j = 0; j < d; ++j)
                acc[j] += g[k] * p[j];
        }
        P q;
        for (int j = 0; j < d; ++j)
            static_cast<double*>(q)[j] = acc[j];
        out[i] = q;
    }
}

template <class P> void blend(const kr::vector<P>& in, const kr::vector<double>& g, kr::vector<P>& out)
{
    // This copy sets the length and both end points, and is the whole result when there is no
    // interior point or no tap.
    out = in;
    const int n = in.size();
    if (n <= 2 || g.empty())
        return;
    blendRange(in, g, out, 1, n - 2);
}

} // namespace gauss
} // namespace

GaussianBlendPts::GaussianBlendPts()
{
    setupVec();
}
GaussianBlendPts::GaussianBlendPts(const kr::vector<krLinear::Point2>& in) : m_input(in)
{
    setupVec();
    blendPts();
}
GaussianBlendPts::~GaussianBlendPts() = default;

void GaussianBlendPts::setupVec()
{
    for (double t : gauss::kDefaultTaps)
        m_taps.append(t);
}

void GaussianBlendPts::setInputPointStream(const kr::vector<krLinear::Point2>& in)
{
    clear();
    m_input = in;
    blendPts();
}

void GaussianBlendPts::clear()
{
    m_input.clear();
    m_regular.clear();
}

void GaussianBlendPts::blendPts()
{
    // Both paths reach the same blend, because the source indices stay in range for short streams
    // too.
    if (m_input.size() < m_taps.size()) {
        doSpecial();
        return;
    }
    gauss::blend(m_input, m_taps, m_regular);
}

void GaussianBlendPts::doSpecial()
{
    gauss::blend(m_input, m_taps, m_regular);
}

GaussianBlendPts3D::GaussianBlendPts3D()
{
    setupVec();
}
GaussianBlendPts3D::GaussianBlendPts3D(const kr::vector<krLinear::Point>& in) : m_input(in)
{
    setupVec();
    blendPts();
}
GaussianBlendPts3D::~GaussianBlendPts3D() = default;

void GaussianBlendPts3D::setupVec()
{
    for (double t : gauss::kDefaultTaps)
        m_taps.append(t);
}

void GaussianBlendPts3D::setInputPointStream(const kr::vector<krLinear::Point>& in)
{
    clear();
    m_input = in;
    blendPts();
}

void GaussianBlendPts3D::clear()
{
    m_input.clear();
    m_regular.clear();
}

void GaussianBlendPts3D::blendPts()
{
    if (m_input.size() < m_taps.size()) {
        doSpecial();
        return;
    }
    gauss::blend(m_input, m_taps, m_regular);
}

void GaussianBlendPts3D::doSpecial()
{
    gauss::blend(m_input, m_taps, m_regular);
}

} // namespace TolvaneCM
