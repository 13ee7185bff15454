// The exported constrained-curve object: through points with optional
// tangent and curvature constraints, changed between solves by queued
// requests, and the solved B-spline read back. Changes move the floating
// constraints along with the edited ones at the next solve.
#pragma once

#include <memory>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/CCurveSolver.h"
#include "tolvanecm_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace TolvaneCM {

class TOLVANECM_API ConstrainedCurveAPI : public kr::ReferenceCount {
public:
    ConstrainedCurveAPI();
    ConstrainedCurveAPI(const ConstrainedCurveAPI& o);
    ConstrainedCurveAPI& operator=(const ConstrainedCurveAPI& o);
    ~ConstrainedCurveAPI() override;

    // Problems and settings change places; result curves stay.
    void swap(ConstrainedCurveAPI& o);

    bool addThroughPnt(const krLinear::Point& p);
    bool modifyThroughPnt(int index, const krLinear::Point& p);
    bool addTangentConstraint(int index, const krLinear::Vector& t, bool directionOnly);
    bool modifyTangentConstraint(int index, const krLinear::Vector& t, bool directionOnly);
    // A floating direction tangent read from the solved curve.
    bool addTangentConstraint(int index);
    bool addCurvatureConstraint(int index, const krLinear::Vector& k);
    bool modifyCurvatureConstraint(int index, const krLinear::Vector& k);
    // A floating curvature read from the solved curve.
    bool addCurvatureConstraint(int index);
    bool deleteConstraint(int index, int order);
    bool insertAt(double u, int order, int& index);
    bool computeTangent(int index, krLinear::Vector& t);
    bool computeCurvature(int index, krLinear::Vector& k);

    bool hasTangent(int index) const;
    bool hasCurvature(int index) const;
    // Owned by this object.
    const Constraint* getConstraint(int index, int order) const;
    int getMaxIndex() const;
    int getMaxOrder(int index) const;
    // One cursor serves both iterations.
    const Constraint* getFirstConstraint();
    const Constraint* getNextConstraint();
    const Constraint* getFirstPendingConstraint();
    const Constraint* getNextPendingConstraint();

    void lockInterpolationVector();
    void unlockInterpolationVector();
    bool isInterpolationVectorLocked() const;
    int getInterpolationVectorSize() const;
    void getInterpolationVector(double* out) const;
    bool setInterpolationVector(int n, const double* values);

    void setEnergyCoefficients(int n, const double* values);
    int getEnergyCoefficientsSize() const;
    void getEnergyCoefficients(double* out) const;
    void setClosed(bool closed);
    bool isClosed() const;
    void setFitMethod(CCurveFitMethod m);
    CCurveFitMethod getFitMethod() const;
    void setGravity(const krLinear::Vector& g);
    const krLinear::Vector& getGravity() const;
    void setTangentScalarUse(bool on);
    bool getTangentScalarUse() const;

    bool solve(krNUX::nuxCompactSpline& out, bool flag);

    int getCurveDegree() const;
    int getCurveKnotVectorSize() const;
    void getCurveKnotVector(double* out) const;
    int getNumCurveControlPnts() const;
    void getCurveControlPnts(double* out) const;
    void getCurveControlPnts(kr::vector<krLinear::Point>& out) const;

    // The status of the last operation (code 0 when it succeeded).
    CCurveStatus lastStatus() const { return m_status; }

private:
    bool finish(const CCurveStatus& st);
    bool validIndex(int index) const;
    bool addConstraint(const Constraint& c);
    bool queue(Constraint* request);
    CCurveStatus ensureInterpolation();
    bool derivativesAt(int index, krLinear::Vector& d1, krLinear::Vector* d2);
    CCurveStatus applyPending();

    std::unique_ptr<CCurveSolver> m_solver;
    CCurveStatus m_status;
    const ConstraintSet* m_cursorSet = nullptr;
    ConstraintSet::const_iterator m_cursor;
};

// Solves the stroke's points with the default energy fit into out.
TOLVANECM_API bool computeConstrainedCurveSpline(const kr::vector<krLinear::Point>& points, bool closed,
                                                 krNUX::nuxCompactSpline& out);

} // namespace TolvaneCM
