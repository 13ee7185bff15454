// The constrained-curve problem an operator keeps between evaluations, in
// the curve model's terms (point index and constraint order: 0 position,
// 1 tangent, 2 curvature), and a snapshot of its solved state that tells
// whether a later solve changed anything.
#pragma once

#include <memory>

#include "AddIns/CommonModel/Core/ModelCaches.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/CCurveSolver.h"
#include "curvewright_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace TolvaneCM {
class ConstrainedCurveAPI;
}

namespace epCommonModel {

// Reference-counted owner of one solver problem. It adds no state of its own, so whatever is set
// here lives in the problem until it is modified or deleted.
class CURVEWRIGHT_API ConstrainedCurveCompute : public kr::ReferenceCount {
public:
    using EFitMethod = TolvaneCM::CCurveFitMethod;

    ConstrainedCurveCompute();
    // Not copyable: the problem has a single owner, and sharing happens by reference to this
    // object.
    ConstrainedCurveCompute(const ConstrainedCurveCompute&) = delete;
    ConstrainedCurveCompute& operator=(const ConstrainedCurveCompute&) = delete;

    bool addThroughPnt(const krLinear::Point& p);
    // The index names the point that the tangent belongs to, and directionOnly is passed through
    // to the solver.
    bool addTangentConstraint(int index, const krLinear::Vector& t, bool directionOnly);
    bool addCurvatureConstraint(int index, const krLinear::Vector& k);
    // True with the spline filled; a failed solve leaves the spline alone.
    bool solve(krNUX::nuxCompactSpline& out);
    void setFitMethod(EFitMethod m);
    EFitMethod getFitMethod() const;
    bool computeTangent(int index, krLinear::Vector& t);
    bool computeCurvature(int index, krLinear::Vector& k);
    void setClosed(bool closed);
    bool isClosed() const;
    bool modifyPosition(int index, const krLinear::Point& p);
    bool modifyTangent(int index, const krLinear::Vector& t);
    bool modifyCurvature(int index, const krLinear::Vector& k);
    // Uses the same index and order pair as setFloating and isFloating.
    bool deleteConstraint(int index, int order);
    // The three getters return false and leave the argument alone when the point has no such
    // constraint.
    bool getPosition(int index, krLinear::Point& p) const;
    bool getTangent(int index, krLinear::Vector& t) const;
    bool getCurvature(int index, krLinear::Vector& k) const;
    bool setFloating(int index, int order, bool floating);
    bool isFloating(int index, int order) const;
    // Highest index, not a count; loops over the points include it.
    int maxIndex() const;
    void setEnergyCoefficients(const kr::vector<double>& values);
    // Resizes out to fit, so earlier contents are lost. The same holds for getParameters.
    void getEnergyCoefficients(kr::vector<double>& out) const;
    void getParameters(kr::vector<double>& out) const;

protected:
    ~ConstrainedCurveCompute() override;

private:
    // Created in the constructor and never replaced, so the methods use it without a null test.
    std::unique_ptr<TolvaneCM::ConstrainedCurveAPI> m_problem;
};

// A copy of values, not a link to the computation: it stays as recorded until setCC runs again.
class CURVEWRIGHT_API ConstrainedCurveStateCache : public kr::ReferenceCount {
public:
    static kr::Reference<ConstrainedCurveStateCache> create(ConstrainedCurveCompute* compute);

    ConstrainedCurveStateCache() = default;
    ConstrainedCurveStateCache(const ConstrainedCurveStateCache& o);
    ConstrainedCurveStateCache& operator=(const ConstrainedCurveStateCache& o);

    // Replaces the whole recording; null empties it.
    void setCC(ConstrainedCurveCompute* compute);
    bool getPosition(int i, krLinear::Point& p) const;
    bool getTangent(int index, krLinear::Vector& t) const;
    bool getCurvature(int index, krLinear::Vector& k) const;
    // Whether the computation is still in the recorded state.
    bool match(ConstrainedCurveCompute* compute) const;

protected:
    ~ConstrainedCurveStateCache() override;

private:
    int m_fitMethod = 0;
    bool m_closed = false;
    // -1 stands for no points recorded.
    int m_maxIndex = -1;
    // Dense: the position in the vector is the point index.
    kr::vector<krLinear::Point> m_positions;
    // Sparse: pairs of point index and vector, for the points that have one.
    kr::vector<IndexedVector> m_tangents;
    kr::vector<IndexedVector> m_curvatures;
};

}  // namespace epCommonModel
