// An operator that ties a work plane to a NURBS curve and keeps the curve
// parameter at which the plane sits; it only records the relation.
#pragma once

#include "AddIns/CommonModel/Core/Directions.h"
#include "curvewright_export.h"

namespace epCommonModel {

class NurbsCurve;
class WorkPlane;

class CURVEWRIGHT_API PlaneOnCurveOperator : public GeometricOperator {
public:
    class PlaneOnCurveOperatorTxnState;

    static const krString::ConstantCString& s_roleCurve;
    static const krString::ConstantCString& s_rolePlane;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<PlaneOnCurveOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<PlaneOnCurveOperator> create(NurbsCurve* curve, WorkPlane* plane, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // The last operator of this kind whose plane output is the work plane.
    static PlaneOnCurveOperator* findPlanesOp(WorkPlane* plane);

    void setPlaneOnCurve(NurbsCurve* curve, WorkPlane* plane);
    NurbsCurve* getCurve() const;
    WorkPlane* getPlane() const;
    // The parameter of the curve point nearest the plane's offset point.
    void setupParam();
    void setParam(double t);
    double getParam() const { return m_param; }
    bool evaluate(epKernel::EvaluationContext*) override { return true; }

    PlaneOnCurveOperator();
    explicit PlaneOnCurveOperator(epKernel::IPFContext& context);

protected:
    ~PlaneOnCurveOperator() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    double m_param = 0.0;
};

}  // namespace epCommonModel
