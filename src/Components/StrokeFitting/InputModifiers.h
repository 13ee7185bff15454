// Input modifiers hold the ends of a curve being sketched while the
// designer draws over it: fixed in place, slid onto another curve, or
// trimmed back to the first and last snap.
#pragma once

#include "StrokeFitting/SketchStrategies.h"

namespace TolvaneCM {

class TOLVANECM_API FixEndInputModifier : public IInputModifier {
public:
    // pts: the curve's points now, the end positions to keep.
    FixEndInputModifier(const kr::vector<krLinear::Point>& pts, WhichEndPntType which)
        : m_which(which), m_fixed(pts)
    {
    }
    FixEndInputModifier(const FixEndInputModifier&) = default;
    FixEndInputModifier& operator=(const FixEndInputModifier&) = default;
    ~FixEndInputModifier() override;

    bool modify(OverlapInfo& overlap, const kr::Reference<Stroke>& stroke) const override;
    bool modify(kr::Reference<Stroke>& stroke) const override;
    bool postprocess(kr::Reference<Stroke>& stroke) const override;

    WhichEndPntType getWhichEndPnt() const { return m_which; }
    void setWhichEndPnt(WhichEndPntType w) { m_which = w; }
    const kr::vector<krLinear::Point>& getFixedCurve() const { return m_fixed; }

private:
    WhichEndPntType m_which;
    kr::vector<krLinear::Point> m_fixed;
};

class TOLVANECM_API AlongCurveInputModifier : public IInputModifier {
public:
    AlongCurveInputModifier(const kr::vector<krLinear::Point>& pts, WhichEndPntType which,
                            const kr::Reference<ICurve>& curve)
        : m_which(which), m_points(pts), m_curve(curve)
    {
    }
    AlongCurveInputModifier(const AlongCurveInputModifier&) = default;
    AlongCurveInputModifier& operator=(const AlongCurveInputModifier&) = default;
    ~AlongCurveInputModifier() override;

    bool modify(OverlapInfo& overlap, const kr::Reference<Stroke>& stroke) const override;
    bool modify(kr::Reference<Stroke>& stroke) const override;
    bool postprocess(kr::Reference<Stroke>& stroke) const override;

    WhichEndPntType getWhichEndPnt() const { return m_which; }
    void setWhichEndPnt(WhichEndPntType w) { m_which = w; }
    // The nearest point of the target curve's tessellation; false without one.
    bool computeSnapPnt(const krLinear::Point& p, krLinear::Point& snap) const;

private:
    WhichEndPntType m_which;
    kr::vector<krLinear::Point> m_points;
    kr::Reference<ICurve> m_curve;
};

class TOLVANECM_API TrimEndModifier : public IInputModifier {
public:
    explicit TrimEndModifier(WhichEndPntType which) : m_which(which) {}
    TrimEndModifier(const TrimEndModifier&) = default;
    TrimEndModifier& operator=(const TrimEndModifier&) = default;
    ~TrimEndModifier() override;

    bool modify(OverlapInfo& overlap, const kr::Reference<Stroke>& stroke) const override;
    bool modify(kr::Reference<Stroke>& stroke) const override;
    // Cuts ends shorter than the sketch context's trim lengths beyond the
    // first and last snap; false when nothing is cut.
    bool postprocess(kr::Reference<Stroke>& stroke) const override;

    WhichEndPntType getWhichEndPnt() const { return m_which; }
    void setWhichEndPnt(WhichEndPntType w) { m_which = w; }

private:
    WhichEndPntType m_which;
};

} // namespace TolvaneCM
