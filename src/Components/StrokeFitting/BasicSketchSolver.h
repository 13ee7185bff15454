// The sketch solver that builds one curve from overdrawn pen strokes: each
// part of input is projected into the model, blended into the curve drawn
// so far, faired where the blend touched it, pulled to its snaps and
// adjusted by the input modifiers. The curve is kept as the active stroke.
#pragma once

#include "StrokeFitting/SketchStrategies.h"

namespace TolvaneCM {

class StrokeProjector;

class TOLVANECM_API BasicSketchSolver : public ISketchSolver {
public:
    struct TOLVANECM_API BasicSketchSolverState {
        BasicSketchSolverState();
        BasicSketchSolverState(const BasicSketchSolverState&);
        BasicSketchSolverState& operator=(const BasicSketchSolverState&);
        ~BasicSketchSolverState();

        kr::vector<krLinear::Point2> m_rawStroke;
        kr::map<int, kr::Reference<IPointInferenceState>> m_rawInferenceStates;
        Stroke::StrokeState m_strokeState;
        double m_sausageSize = 150.0;
        double m_trimLengthFirst = 20.0;
        double m_trimLengthLast = 50.0;
        double m_stiffness = 0.5;
        double m_newStrokeStiffnessWeight = 0.5;
        double m_newStrokeLeastSqWeight = 0.5;
        bool m_hasMirror = false;
        krLinear::Plane m_mirror;
        bool m_activeSurfaceEnabled = false;
        krLinear::ParamPlane m_activePlane;
        krLinear::ParamPlane m_groundPlane;
        kr::Reference<ICurveState> m_curveState;
        kr::Reference<IViewProjectorState> m_viewProjectorState;
    };

    // A new composer and blender, fairness 0.25.
    BasicSketchSolver();
    BasicSketchSolver(const BasicSketchSolver&) = default;
    BasicSketchSolver& operator=(const BasicSketchSolver&) = default;
    ~BasicSketchSolver() override;

    bool addPoint(const krLinear::Point2& p) override { return m_composer->addPoint(p); }
    bool addInference(const kr::Reference<IPointInference>& inf) override { return m_composer->addInference(inf); }
    // Raw smoothing is allowed from 0.02 up.
    void setFairness(double fairness) override;
    bool solve() override;
    // The active curve stays.
    bool clear() override;
    bool beginSketch() override;
    bool endSketch() override;
    // Always false.
    bool setActiveCurve(const kr::Reference<ICurve>& curve) override;
    void getActiveCurve(kr::vector<krLinear::Point>& out) const override;
    kr::Reference<Stroke> getActiveStroke() override { return m_activeStroke; }
    void getConstrainedInferences(RawInferenceMap& out) const override;

    virtual bool setEndFixed(WhichEndPntType which);
    virtual bool setEndAlongSpline(WhichEndPntType which, const kr::Reference<ICurve>& curve);
    virtual bool setTrimModifier(WhichEndPntType which);
    virtual bool cleanInputModifiers();
    virtual const krLinear::Plane* getMirror() const { return m_blender->getMirror(); }
    virtual void setMirror(const krLinear::Plane* mirror) { m_blender->setMirror(mirror); }
    virtual void getState(BasicSketchSolverState& state) const;
    virtual bool restoreState(const BasicSketchSolverState& state);
    virtual bool fair(kr::Reference<Stroke>& stroke, int first, int end) const;
    virtual bool fairExt(kr::Reference<Stroke>& stroke, const BlendRangeInfo& range, const krLinear::Point& newFirst,
                         const krLinear::Point& newLast) const;
    virtual void combineInferences(const kr::Reference<Stroke>& part);

    void setComposer(const kr::Reference<IStrokeComposeStrategy>& c) { m_composer = c; }
    const kr::Reference<IStrokeComposeStrategy>& getComposer() const { return m_composer; }
    void setBlender(const kr::Reference<IStrokeBlendStrategy>& b) { m_blender = b; }
    const kr::Reference<IStrokeBlendStrategy>& getBlender() const { return m_blender; }
    double getFairness() const { return m_fairness; }

protected:
    // The last vertex from id in direction dir up to which the polyline
    // keeps turning the same way as seen from p.
    static int computeTangentID(const kr::vector<krLinear::Point>& pts, int id, int dir, const krLinear::Point& p);
    // Pulls the active stroke onto its constrainable snaps; false when none.
    bool repostionInferencePoints();
    // The composer's stroke projector, or null.
    StrokeProjector* strokeProjector() const;

    kr::Reference<IStrokeComposeStrategy> m_composer;
    kr::Reference<IStrokeBlendStrategy> m_blender;
    kr::Reference<Stroke> m_activeStroke;
    kr::Reference<ICurve> m_activeCurve;
    double m_fairness = 0.25;
};

} // namespace TolvaneCM
