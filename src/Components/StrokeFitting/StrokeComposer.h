// The default strategies of a sketch solver: the composer collects pen
// points, cuts them into pieces, smooths each piece on the screen and has
// the projector lift it into the model; the blender merges a lifted piece
// into the curve drawn so far, open, closed or mirrored.
#pragma once

#include "StrokeFitting/SketchStrategies.h"

namespace TolvaneCM {

class StrokeInputManager;

class TOLVANECM_API StrokeComposer : public IStrokeComposeStrategy {
public:
    // Double-back angle 150 degrees, distance 16, interactive; a new
    // stroke projector.
    StrokeComposer();
    StrokeComposer(const StrokeComposer&) = default;
    StrokeComposer& operator=(const StrokeComposer&) = default;
    ~StrokeComposer() override;

    void setActiveStroke(const kr::Reference<Stroke>& stroke) override { m_activeStroke = stroke; }
    void setProjector(const kr::Reference<IStrokeProjector>& projector) override { m_projector = projector; }
    bool addPoint(const krLinear::Point2& p) override;
    bool addInference(const kr::Reference<IPointInference>& inf) override;
    kr::Reference<Stroke> popNewSubStroke(OverlapInfo& overlap) override;
    void beginStroke() override;
    void endStroke() override;
    bool isStrokeEnded() const override;
    void getUnformedRawPoints(kr::vector<krLinear::Point2>& out) const override;
    bool hasInputPoint() const override;
    bool clear() override;
    const kr::vector<krLinear::Point2>& getRawStroke() const override;
    const RawStrokeInferenceInfo* getRawInferences() const override;
    void setRawSmoothAllowed(bool allowed) override { m_rawSmoothAllowed = allowed; }
    bool getRawSmoothAllowed() const override { return m_rawSmoothAllowed; }
    // Resampled to at least 8 points on the screen and, when smooth, faired
    // by third differences; pieces under 3 points stay as they are.
    virtual void modifyRawSubStroke(kr::Reference<Stroke>& stroke, bool smooth) const;

    const kr::Reference<StrokeInputManager>& getInputManager() const { return m_inputManager; }
    const kr::Reference<IStrokeProjector>& getStrokeProjector() const { return m_projector; }

private:
    kr::Reference<StrokeInputManager> m_inputManager;
    kr::Reference<Stroke> m_activeStroke;
    kr::Reference<IStrokeProjector> m_projector;
    bool m_rawSmoothAllowed = true;
};

class TOLVANECM_API StrokeBlender : public IStrokeBlendStrategy {
public:
    StrokeBlender() = default;
    StrokeBlender(const StrokeBlender&) = default;
    StrokeBlender& operator=(const StrokeBlender&) = default;
    ~StrokeBlender() override;

    bool blend(const ParamPolyline& oldCurve, const ParamPolyline& newCurve, const OverlapInfo& overlap,
               kr::vector<krLinear::Point>& out, BlendRangeInfo& range) override;
    // Changes nothing.
    bool clear() override { return true; }
    void setNewStrokeLeastSqWeight(double w) override { m_leastSqWeight = w; }
    void setNewStrokeStiffnessWeight(double w) override { m_stiffnessWeight = w; }
    void setStiffness(double s) override { m_stiffness = s; }
    void setInfluenceLengthExtRatio(double r) override { m_extRatio = r; }
    void setFairnessType(FairnessType f) override;
    double getNewStrokeLeastSqWeight() const override { return m_leastSqWeight; }
    double getNewStrokeStiffnessWeight() const override { return m_stiffnessWeight; }
    double getStiffness() const override { return m_stiffness; }
    double getInfluenceLengthExtRatio() const override { return m_extRatio; }
    void setPeriodic(PeriodicType oldStroke, PeriodicType newStroke) override;
    void getPeriodic(PeriodicType& oldStroke, PeriodicType& newStroke) const override;
    const krLinear::Plane* getMirror() const override { return m_hasMirror ? &m_mirror : nullptr; }
    void setMirror(const krLinear::Plane* mirror) override;

protected:
    // How far along the old open curve a blend reaches: [start, end).
    static void computeInfluenceRegion(const kr::vector<krLinear::Point>& oldPts,
                                       const kr::vector<krLinear::Point>& newPts, const OverlapInfo& overlap,
                                       double ratio, int& start, int& end);

private:
    double m_leastSqWeight = 0.58;
    double m_stiffnessWeight = 0.58;
    double m_stiffness = 0.3;
    double m_extRatio = 1.25;
    PeriodicType m_oldPeriodic = AutoPeriodic;
    PeriodicType m_newPeriodic = AutoPeriodic;
    bool m_hasMirror = false;
    krLinear::Plane m_mirror;
};

} // namespace TolvaneCM
