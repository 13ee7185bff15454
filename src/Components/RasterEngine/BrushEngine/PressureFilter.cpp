/*
 * Turns raw pen readings into smoothed pressures by clamping them to the device range, rescaling
 * the part above the threshold, looking it up in a power curve and mixing in the previous result.
 * Setup is lazy: the first reading fills in whatever the setters have not, and each part has its
 * own flag so that it is not built twice. Results depend on the order of readings through
 * m_cachedValue, which initialCachedValue clears between unrelated series.
 */
#include "RasterEngine/BrushEngine/PressureFilter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The number at the start of an environment value, read the same way in
// every locale; no number reads 0.
float pressureEnvValue(const char* name, float fallback)
{
    const char* v = std::getenv(name);
    if (!v)
        return fallback;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
    // hand.
    while (*v == ' ' || *v == '\t' || *v == '\n')
        ++v;
    if (*v == '+')
        ++v;
    float out = 0;
    const auto r = std::from_chars(v, v + std::strlen(v), out);
    return r.ec == std::errc() ? out : 0.0f;
}

}  // namespace

TpressureFilter::FilterParms::FilterParms()
    : hardness(pressureEnvValue("WQM_PRESSURE_HARDNESS", 0.5f)),
      threshold(pressureEnvValue("WQM_PRESSURE_THRESHOLD", 0.15f)),
      smoothness(pressureEnvValue("WQM_PRESSURE_SMOOTHNESS", 0.2f))
{
}

const TpressureFilter::FilterParms& TpressureFilter::defaults()
{
    // Built once, on the first call, so later changes to the environment have no effect in this
    // process.
    static const FilterParms parms;
    return parms;
}

TpressureFilter::TpressureFilter(unsigned short minRaw, unsigned short maxRaw) : m_minRaw(minRaw), m_maxRaw(maxRaw)
{
    defaults();
}

TpressureFilter::TpressureFilter(const TpressureFilter& other) { *this = other; }

TpressureFilter& TpressureFilter::operator=(const TpressureFilter& o)
{
    if (this == &o)
        return *this;
    // The new curve is made before the old one is freed. If the allocation fails, the flags that
    // depend on a curve are cleared below, and the next reading runs init again.
    float* curve = nullptr;
    if (o.m_curve) {
        const size_t n = size_t(o.m_rangeSizeMinus1) + 1;
        curve = static_cast<float*>(std::malloc(sizeof(float) * n));
        if (curve)
            std::memcpy(curve, o.m_curve, sizeof(float) * n);
    }
    std::free(m_curve);
    m_hardness = o.m_hardness, m_threshold = o.m_threshold, m_responsiveness = o.m_responsiveness;
    m_curve = curve;
    m_initialised = o.m_initialised && curve;
    m_hardnessSet = o.m_hardnessSet && curve;
    m_thresholdSet = o.m_thresholdSet, m_responsivenessSet = o.m_responsivenessSet;
    m_rangeSet = o.m_rangeSet && curve;
    m_cachedValue = o.m_cachedValue;
    m_minRaw = o.m_minRaw, m_maxRaw = o.m_maxRaw, m_rangeSize = o.m_rangeSize;
    m_rangeSizeMinus1 = o.m_rangeSizeMinus1, m_rangeSizeF = o.m_rangeSizeF, m_invRangeSize = o.m_invRangeSize;
    m_invAboveThreshold = o.m_invAboveThreshold;
    return *this;
}

TpressureFilter::~TpressureFilter() { std::free(m_curve); }

void TpressureFilter::setMinMaxRange()
{
    if (m_rangeSet)
        return;
    // A reversed range is read the other way round; an empty one is the
    // usual 0 to 1024.
    if (m_maxRaw < m_minRaw) {
        const int t = m_minRaw;
        m_minRaw = m_maxRaw;
        m_maxRaw = t;
    }
    m_rangeSize = m_maxRaw - m_minRaw;
    if (m_rangeSize == 0) {
        m_minRaw = 0;
        m_maxRaw = 1024;
        m_rangeSize = 1024;
    }
    // The curve has at least two steps, so that a two-level device still
    // reaches full pressure.
    const int steps = m_rangeSize > 1 ? m_rangeSize - 1 : 1;
    std::free(m_curve);
    m_curve = static_cast<float*>(std::calloc(size_t(steps) + 1, sizeof(float)));
    m_rangeSizeMinus1 = float(steps);
    m_rangeSizeF = float(m_rangeSize);
    m_invRangeSize = 1.0f / float(m_rangeSize);
    m_invAboveThreshold = m_threshold < 1 ? 1.0f / (1.0f - m_threshold) : 0.0f;
    m_rangeSet = m_curve != nullptr;
}

void TpressureFilter::setHardness(float h)
{
    if (m_hardnessSet && h == m_hardness)
        return;
    // Written as a negated test so that NaN, which fails both comparisons, also falls back to the
    // default.
    if (!(h >= 0 && h <= 1))
        h = defaults().hardness;
    m_hardness = h;
    // Hardness 0 gives exponent 0.1, 0.5 gives 2.1 and 1 gives 8.1; the larger the exponent, the
    // lower the middle of the curve, while its ends stay at 0 and 1.
    const float p = 8.0f * h * h + 0.1f;
    setMinMaxRange();
    if (!m_curve)
        return;
    const int steps = int(m_rangeSizeMinus1);
    const float inv = 1.0f / float(steps);
    for (int i = 0; i <= steps; ++i)
        m_curve[i] = std::pow(float(i) * inv, p);
    m_hardnessSet = true;
}

void TpressureFilter::setThreshold(float t)
{
    if (m_thresholdSet && t == m_threshold)
        return;
    if (!(t >= 0 && t <= 1))
        t = defaults().threshold;
    m_threshold = t;
    // Must come before the division, since m_rangeSize is 0 until the range is set up.
    setMinMaxRange();
    // One raw level as a fraction of the range. On 0 to 1024 the threshold is kept between about
    // 0.0029 and 0.999, so there are always readings above it.
    const float e = 1.0f / float(m_rangeSize);
    if (m_threshold >= 1 - e)
        m_threshold = 1 - e;
    // On ranges of a few levels three steps would pass the top: the floor
    // applies only where it lies below it.
    if (m_threshold <= 3 * e && 3 * e < 1 - e)
        m_threshold = 3 * e;
    m_invAboveThreshold = m_threshold == 1 ? 0.0f : 1.0f / (1.0f - m_threshold);
    m_thresholdSet = true;
}

void TpressureFilter::setResponsiveness(float r)
{
    // NaN and values above 0.95 become 0.95. Staying below 1 lets each new reading move the
    // result.
    m_responsiveness = !(r <= 0.95f) ? 0.95f : (r < 0 ? 0.0f : r);
    m_responsivenessSet = true;
}

void TpressureFilter::init()
{
    setMinMaxRange();
    if (!m_hardnessSet)
        setHardness(defaults().hardness);
    if (!m_thresholdSet)
        setThreshold(defaults().threshold);
    if (!m_responsivenessSet)
        setResponsiveness(defaults().smoothness);
    m_initialised = m_curve != nullptr;
}

float TpressureFilter::getFilteredValue(int raw)
{
    Init();
    if (!m_curve)
        return 0;
    const int clamped = raw < m_minRaw ? m_minRaw : (raw > m_maxRaw ? m_maxRaw : raw);
    // With range 0 to 1024, threshold 0.15, hardness 0.5 and smoothing 0.2, raw 512 gives x 0.5, y
    // about 0.412, entry 421 and curve value about 0.155; from a cached 0 the result is about
    // 0.124.
    const float x = float(clamped - m_minRaw) * m_invRangeSize;
    float out;
    if (x >= m_threshold) {
        // The nearest curve entry, so that a full reading gives full pressure
        // however the inverse rounds.
        float y = (x - m_threshold) * m_invAboveThreshold;
        y = y > 1 ? 1.0f : y;
        const int idx = int(y * m_rangeSizeMinus1 + 0.5f);
        out = Response(m_curve[idx < 0 ? 0 : idx]);
    } else {
        // Below the threshold the last pressure fades instead of dropping at once: 0.6 with
        // smoothing 0.9 gives 0.54, and so on until it falls under the threshold and becomes 0.
        out = m_cachedValue * m_responsiveness;
        if (out < m_threshold)
            out = 0;
    }
    m_cachedValue = out;
    return out;
}
