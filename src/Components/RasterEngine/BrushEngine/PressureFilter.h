// Pen pressure: raw device readings to a pressure between 0 and 1, with a
// threshold below which there is none, a hardness curve and smoothing over
// successive readings.
#pragma once

#include "pixelforge_export.h"

class PIXELFORGE_API TpressureFilter {
public:
    struct FilterParms {
        float hardness;
        float threshold;
        float smoothness;
        // 0.5, 0.15 and 0.2, each replaced by WQM_PRESSURE_HARDNESS,
        // WQM_PRESSURE_THRESHOLD and WQM_PRESSURE_SMOOTHNESS when set.
        FilterParms();
    };
    static const FilterParms& defaults();

    TpressureFilter(unsigned short minRaw, unsigned short maxRaw);
    TpressureFilter(const TpressureFilter& other);
    TpressureFilter& operator=(const TpressureFilter& other);
    ~TpressureFilter();

    void setHardness(float h);
    void setThreshold(float t);
    void setResponsiveness(float r);
    void initialCachedValue() { m_cachedValue = 0; }
    float getFilteredValue(int raw);

    float hardness() const { return m_hardness; }
    float threshold() const { return m_threshold; }
    float responsiveness() const { return m_responsiveness; }
    int minRaw() const { return m_minRaw; }
    int maxRaw() const { return m_maxRaw; }

private:
    float Response(float x) const { return x + (m_cachedValue - x) * m_responsiveness; }
    void setMinMaxRange();
    void init();
    void Init()
    {
        if (!m_initialised)
            init();
    }

    float m_hardness = 0, m_threshold = 0, m_responsiveness = 0;
    float* m_curve = nullptr;
    bool m_initialised = false, m_hardnessSet = false, m_thresholdSet = false, m_responsivenessSet = false,
         m_rangeSet = false;
    float m_cachedValue = 0;
    int m_minRaw = 0, m_maxRaw = 0;
    int m_rangeSize = 0;
    float m_rangeSizeMinus1 = 0, m_rangeSizeF = 0, m_invRangeSize = 0, m_invAboveThreshold = 0;
};
