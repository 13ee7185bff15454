// Stamp points: how pressure, stamp size and intensity vary along a vector
// stroke, sampled at curve parameters 0 (start) to 1 (end). The rasteriser
// looks values up here; the pen tool builds the list from its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API StampPoint {
public:
    StampPoint() = default;
    StampPoint(double param, double pressure) : m_param(param), m_pressure(pressure) {}
    StampPoint(double param, double pressure, double sizeFactor, double intensityFactor)
        : m_param(param),
          m_pressure(pressure),
          m_sizeFactor(sizeFactor),
          m_preSizeFactor(sizeFactor),
          m_intensityFactor(intensityFactor)
    {
    }

    double getParam() const { return m_param; }
    void setParam(double v) { m_param = v; }
    double getPressure() const { return m_pressure; }
    void setPressure(double v) { m_pressure = v; }
    double getSizeFactor() const { return m_sizeFactor; }
    void setSizeFactor(double v) { m_sizeFactor = v; }
    // The size factor as last rendered: a repaint bounds both sizes.
    double getPreSizeFactor() const { return m_preSizeFactor; }
    void setPreSizeFactor(double v) { m_preSizeFactor = v; }
    double getIntensityFactor() const { return m_intensityFactor; }
    void setIntensityFactor(double v) { m_intensityFactor = v; }
    bool getDirty() const { return m_dirty; }
    void setDirty(bool v) { m_dirty = v; }

private:
    double m_param = 0.0;
    double m_pressure = 1.0;
    double m_sizeFactor = 1.0;
    double m_preSizeFactor = 1.0;
    double m_intensityFactor = 1.0;
    bool m_dirty = false;
};

// The list of a stroke attribute. Kept in ascending param order by
// addStampPoint and quantize.
class DRAWDECK_API StampPoints {
public:
    // Two samples this close count as one.
    static double s_paramEpsilon;

    StampPoints() = default;

    void clear();
    int getNumOfSPs() const { return static_cast<int>(m_points.size()); }
    // Unchecked: callers keep 0 <= i < getNumOfSPs().
    const StampPoint& getStampPoint(int i) const { return m_points[static_cast<size_t>(i)]; }
    StampPoint& getStampPoint(int i) { return m_points[static_cast<size_t>(i)]; }
    const std::vector<StampPoint>& points() const { return m_points; }

    // First point within the match tolerance of t (the step once quantized),
    // else -1.
    int getStampPointIndex(double t) const;
    void getCharacter(int i, double& pressure, double& sizeFactor, double& intensityFactor) const;
    void getCharacter(double t, double& pressure, double& sizeFactor, double& intensityFactor) const;

    void addStampPoint(StampPoint point, bool snap);
    void useDefaultStampPoints();
    void setFlatStampPoints();
    void resetFlatStampPoints();
    void quantize(int count);

    void setUseDefaultStampPoints(bool v) { m_useDefault = v; }
    bool getUseDefaultStampPoints() const { return m_useDefault; }
    void setQuantized(bool v) { m_quantized = v; }
    bool hasQuantized() const { return m_quantized; }
    void setDeltaT(double v) { m_deltaT = v; }
    double getDeltaT() const { return m_deltaT; }

    // Undo snapshots: the points, the quantized flag and the step.
    void cache(StampPoints* snapshot) const;
    void restore(StampPoints* snapshot);

    // Every point clean, its pre-size factor its size factor.
    void resetDirty();

protected:
    // Sets the flag and the step; the point count to resample to, 0 when
    // the list is too short to resample.
    int startQuantize(int count);

    bool m_useDefault = false;
    std::vector<StampPoint> m_points;
    bool m_quantized = false;
    double m_deltaT = 0.05;
};

// The list of the first stroke revision's attribute value: the same points,
// its own resampling (pressures only, factors reset) and a clear that keeps
// the flags.
class DRAWDECK_API LegacyStampPoints : private StampPoints {
public:
    using StampPoints::s_paramEpsilon;

    using StampPoints::getCharacter;
    using StampPoints::getDeltaT;
    using StampPoints::getNumOfSPs;
    using StampPoints::getStampPoint;
    using StampPoints::getStampPointIndex;
    using StampPoints::points;
    using StampPoints::resetDirty;
    using StampPoints::useDefaultStampPoints;

    void clear() { m_points.clear(); }
    void addStampPoint(StampPoint point, bool snap) { StampPoints::addStampPoint(point, snap); }
    void quantize(int count);

    // The whole state, flags and step too; the value type reads and writes
    // through these.
    static LegacyStampPoints fromCurrent(const StampPoints& points);
    StampPoints toCurrent() const { return *this; }
};

}  // namespace epIllustration
