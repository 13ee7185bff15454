// Settling sketch solvers: when the stroke is finished the solver's dense
// polyline is handed to a fitting strategy that turns it into the final
// curve. The constrained-curve solver settles through the constrained
// curve fitter and reports the through points it found.
#pragma once

#include "StrokeFitting/BasicSketchSolver.h"
#include "StrokeFitting/FittingStrategy.h"

namespace TolvaneCM {

class ConstrainedCurveFitter;

class TOLVANECM_API SketchSolver : public BasicSketchSolver {
public:
    struct TOLVANECM_API SketchSolverState : public BasicSketchSolverState {
        bool m_settled = true;
        bool m_autoSettling = false;
        double m_settleTime = 0.4;
        bool m_absoluteFitTolerance = false;
        double m_fitTolerance = 6.0;
    };

    SketchSolver() = default;
    SketchSolver(const SketchSolver&) = default;
    SketchSolver& operator=(const SketchSolver&) = default;
    ~SketchSolver() override;

    // Settles when the stroke has ended and auto settling is on.
    bool solve() override;
    bool clear() override;
    // Hands the active stroke to the fitter; true without one.
    virtual bool settle();
    using BasicSketchSolver::getState;
    using BasicSketchSolver::restoreState;
    virtual void getState(SketchSolverState& state) const;
    // Leaves the settling members alone when the base part fails.
    virtual bool restoreState(const SketchSolverState& state);

    void setAutoSettling(bool on) { m_autoSettling = on; }
    bool IsAutoSettling() const { return m_autoSettling; }
    void setSettleTime(double t) { m_settleTime = t; }
    double getSettleTime() const { return m_settleTime; }
    void setIsAbsoluateFitTol(bool on) { m_absoluteFitTolerance = on; }
    bool getIsAbsoluateFitTol() const { return m_absoluteFitTolerance; }
    void setFitTolerance(double t) { m_fitTolerance = t; }
    double getFitTolerance() const { return m_fitTolerance; }
    void setFitter(const kr::Reference<IFittingStrategy>& f) { m_fitter = f; }
    const kr::Reference<IFittingStrategy>& getFitter() const { return m_fitter; }
    bool isSettled() const { return !m_activeStroke || m_settled; }

protected:
    kr::Reference<IFittingStrategy> m_fitter;
    bool m_autoSettling = true;
    bool m_settled = true;
    double m_settleTime = 0.4;
    bool m_absoluteFitTolerance = false;
    double m_fitTolerance = 6.0;
};

class TOLVANECM_API ConstrainedCurveSketchSolver : public SketchSolver {
public:
    using ConstrainedCurveStrokeSolverState = SketchSolverState;

    // The fitter is a new constrained curve fitter.
    ConstrainedCurveSketchSolver();
    ConstrainedCurveSketchSolver(const ConstrainedCurveSketchSolver&) = default;
    ConstrainedCurveSketchSolver& operator=(const ConstrainedCurveSketchSolver&) = default;
    ~ConstrainedCurveSketchSolver() override;

    // Keyed by the fitter's result point nearest each constrainable snap.
    void getConstrainedInferences(RawInferenceMap& out) const override;

    kr::Reference<ConstrainedCurveFitter> getCCFitter() const;
    void getPositionConstraints(kr::vector<krLinear::Point>& out) const;
    // Always empty.
    void getTangentConstraints(kr::vector<kr::pair<int, krLinear::Vector>>& out) const { out.clear(); }
    bool isPeriodic() const;
};

} // namespace TolvaneCM
