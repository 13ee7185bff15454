// The bounded curve level of the class tree and the stored NURBS curve: one
// compact spline held by value, with the signal that follows its changes.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Utility/Error.h"
#include "Base/Utility/Signal.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epKernel {
class Occurrence;
}

namespace epCommonModel {

class CurveSegmentManager;

class CURVEWRIGHT_API BoundedCurve : public Curve {
public:
    using BoundedCurveTxnState = CurveTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

protected:
    BoundedCurve();
    explicit BoundedCurve(epKernel::IPFContext& context);
    ~BoundedCurve() override;
};

class CURVEWRIGHT_API NurbsCurve : public BoundedCurve {
public:
    class NurbsCurveTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // With the grey shader of new curves; null for a spline with a NaN or
    // infinite knot, point or weight.
    static kr::Reference<NurbsCurve> create(epKernel::Group* group, int flags);
    static kr::Reference<NurbsCurve> create(const krNUX::nuxCompactSpline& s, epKernel::Group* group, int flags);
    // Every knot, coordinate and weight is a finite number.
    static bool isFiniteSpline(const krNUX::nuxCompactSpline& s);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static NurbsCurve* getAsNurbsCurve(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void dotLabel(krString::CString& label) const override;

    bool isValid() const { return m_initialized; }
    const krNUX::nuxCompactSpline& getSpline() const { return m_spline; }
    // A copy in world space through the occurrence.
    void getSpline(epKernel::Occurrence* occ, krNUX::nuxCompactSpline& out) const;
    // Stores a copy with equal weights dropped, fires the spline signal and
    // reports the shape. A spline that is not finite is refused with an
    // error and the curve keeps what it had.
    krUtil::Error replaceSpline(const krNUX::nuxCompactSpline& s);
    // As replaceSpline, but the curve takes s's storage instead of a copy:
    // s is left empty, or as it was when refused. For a caller done with
    // a long spline, so that it is not held twice.
    krUtil::Error takeSpline(krNUX::nuxCompactSpline& s);
    // Undoable; nothing is reported, the caller re-evaluates.
    void reverse();
    krRTB::SignalVoid* getSplineModSignal() { return &m_splineModified; }
    CurveSegmentManager* getCurveSegmentManager() const { return m_segments; }
    void setCurveSegmentManager(CurveSegmentManager* manager) { m_segments = manager; }

    int getDim() const override { return m_spline.dim; }
    bool supportsMirror() const override { return isValid(); }
    void mirror(const krLinear::Plane& plane) override;
    bool supportsTransform() const override { return isValid(); }
    void transform(const krLinear::AffineMatrix& m) override;

    void getDomain(ParametricDomain& domain) const override;
    bool evalPoint(double t, krLinear::Point& p) override;
    bool isPlanar(krLinear::Plane& plane, double tolerance) const override;
    bool isOnPlane(const krLinear::Plane& plane, double tolerance) const override;
    bool isIncident(const krLinear::Point& p, double tolerance) const override;
    virtual bool evalPoint(double t, krLinear::Point& p) const;
    virtual bool evalTangent(double t, krLinear::Point& p, krLinear::Vector& d1) const;
    virtual bool evalCurvature(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const;
    // 0 with the point and parameter at that fraction of the length; 1 for
    // an invalid curve or a kernel failure.
    virtual int evalByLength(double fraction, double tol, krLinear::Point& point, double& t);
    double project(const krLinear::Point& p) const;
    // The kernel's length of the spline; flagged (if given) counts the
    // spans whose length did not settle within the tolerance.
    double getCurveLength(double tol, int* flagged = nullptr) const;

    NurbsCurve();
    explicit NurbsCurve(const krNUX::nuxCompactSpline& s);
    explicit NurbsCurve(epKernel::IPFContext& context);

protected:
    ~NurbsCurve() override;
    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct NurbsCurveAccess;
    // Evaluates up to two derivatives into three-component points.
    bool evalInto(double t, krLinear::Point& p, krLinear::Vector* d1, krLinear::Vector* d2) const;

    krNUX::nuxCompactSpline m_spline;
    krRTB::SignalVoid m_splineModified;
    CurveSegmentManager* m_segments = nullptr;
    // Counts the splines stored, so that a restore knows whether it brings
    // back another; not stored.
    uint64_t m_replacements = 0;
    bool m_initialized = false;
};

}  // namespace epCommonModel
