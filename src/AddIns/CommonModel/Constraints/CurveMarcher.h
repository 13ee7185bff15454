// Walks a parameter along one NURBS curve in steps that follow its
// curvature and projects foreign points onto it, so that two curves can be
// compared point by point.
#pragma once

#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "Base/Linear/Point.h"
#include "curvewright_export.h"

namespace krNUX {
class nuxCompactSpline;
class nuxCompactSplineEval;
}  // namespace krNUX

namespace epCommonModel {

class ConstrainedCurveOperator;

// Holds the march state and the stepping rules, while subclasses supply the curve. A subclass must
// set m_domain and m_size and scale m_stepTolerance to the domain before any stepping, because the
// base constructor knows no curve.
class CURVEWRIGHT_API CurveMarcherBase {
public:
    CurveMarcherBase(double tolerance, int direction);
    // Copying is barred because a copied CurveMarcher would hand back the same evaluation context
    // twice.
    CurveMarcherBase(const CurveMarcherBase&) = delete;
    CurveMarcherBase& operator=(const CurveMarcherBase&) = delete;
    virtual ~CurveMarcherBase();

    virtual void evalPoint(double t, krLinear::Point& p) const = 0;
    virtual void evalDerivatives(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const = 0;
    // Replaces resetToStart when the march should begin beside a given point.
    virtual bool startAtPoint(const krLinear::Point& p, double tolerance, double& t) = 0;
    // Start and end follow the domain's minimum and maximum, not the march direction.
    virtual void getStartPoint(krLinear::Point& p) const = 0;
    virtual void getEndPoint(krLinear::Point& p) const = 0;
    virtual bool isPeriodic() const = 0;
    virtual bool closestPointWithin(const krLinear::Point& p, double fallback, double tolerance, double& t) const = 0;

    double resetToStart();
    void currentPoint(krLinear::Point& p) const { evalPoint(m_current, p); }
    bool isInsideDomain() const;
    bool hasCompletedLoop(double t) const;
    void getParamRange(double& min, double& max) const { m_domain.get(min, max); }
    double computeStep(double a, double b, double h) const;
    double advance();
    bool marchToPoint(const krLinear::Point& p, double start, double tolerance, double& t, bool& failed) const;

    double current() const { return m_current; }
    double accumulated() const { return m_accumulated; }
    double stepTolerance() const { return m_stepTolerance; }
    double size() const { return m_size; }
    int direction() const { return m_direction; }
    double tolerance() const { return m_tolerance; }

protected:
    double length() const { return m_domain.max() - m_domain.min(); }

    ParametricDomain m_domain;
    // Parameter used for evaluation, wrapped into the domain on a periodic curve.
    double m_current = 0.0;
    // Same position without wrapping: in a domain of 0 to 1, a step of 0.3 from 0.9 gives 1.2 here
    // and 0.2 in m_current.
    double m_accumulated = 0.0;
    // Only stored and reported; the comparisons use the tolerance passed to each call.
    double m_tolerance;
    // Either 1 or -1; the constructor turns zero into 1.
    int m_direction;
    // Target length of a step in model space, zero while there is no curve.
    double m_size = 0.0;
    // A fraction of the domain until CurveMarcher::init multiplies it by the domain length.
    double m_stepTolerance = 0.001;
};

class CURVEWRIGHT_API CurveMarcher : public CurveMarcherBase {
public:
    // Marches the operator's result curve.
    CurveMarcher(ConstrainedCurveOperator* op, double tolerance, int direction);
    // Marches a bare spline, which must outlive the marcher.
    CurveMarcher(const krNUX::nuxCompactSpline* spline, double tolerance, int direction);
    ~CurveMarcher() override;

    void evalPoint(double t, krLinear::Point& p) const override;
    void evalDerivatives(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const override;
    bool startAtPoint(const krLinear::Point& p, double tolerance, double& t) override;
    void getStartPoint(krLinear::Point& p) const override;
    void getEndPoint(krLinear::Point& p) const override;
    bool isPeriodic() const override;
    bool closestPointWithin(const krLinear::Point& p, double fallback, double tolerance, double& t) const override;
    // Leaves t untouched when it returns false.
    virtual bool closestParam(const krLinear::Point& p, double& t) const;

    ConstrainedCurveOperator* getOperator() const { return m_operator; }
    // False when the curve has no control points: nothing can be marched.
    bool isValid() const { return m_spline != nullptr; }

private:
    void init();

    // Null when marching a bare spline; periodicity then comes from the spline's form.
    ConstrainedCurveOperator* m_operator = nullptr;
    // Obtained in init and given back by the destructor.
    krNUX::nuxCompactSplineEval* m_context = nullptr;
    // Not owned. With an operator it points into the result curve, which must therefore stay alive
    // while the marcher is in use.
    const krNUX::nuxCompactSpline* m_spline = nullptr;
};

}  // namespace epCommonModel
