// Directions (a vector drawn from a base point), the abstract bases of the
// geometric operators and of the information that operators attach to
// geometry, and the constraint kinds of one constrained-curve point.
#pragma once

#include "AddIns/CommonModel/Constraints/ModelOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API Direction3d : public Geometry {
public:
    class Direction3dTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Direction3d> create(epKernel::Group* group, int flags);
    static kr::Reference<Direction3d> create(const krLinear::Vector& v, epKernel::Group* group, int flags);
    static kr::Reference<Direction3d> create(const krLinear::Vector& v, const krLinear::Point& p,
                                             epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    virtual krLinear::Vector evalVector() const { return m_vec; }
    virtual const krLinear::Point& evalPoint() const { return m_basePt; }
    void setVector(const krLinear::Vector& v);
    void setPoint(const krLinear::Point& p);
    bool isActive() const { return m_active; }
    void setActive(bool on);
    // For listeners; the class itself never sends it.
    krRTB::SignalVoid& getVectorSignal() { return m_vectorSignal; }

    int getDim() const override { return 3; }
    bool supportsMirror() const override { return true; }
    void mirror(const krLinear::Plane& plane) override;
    bool supportsTransform() const override { return true; }
    void transform(const krLinear::AffineMatrix& m) override;

    Direction3d();
    Direction3d(const krLinear::Vector& v, const krLinear::Point& p);
    explicit Direction3d(epKernel::IPFContext& context);

protected:
    ~Direction3d() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct DirectionAccess;
    krLinear::Vector m_vec{0.0, 0.0, 0.0};
    krRTB::SignalVoid m_vectorSignal;
    krLinear::Point m_basePt{0.0, 0.0, 0.0};
    bool m_active = false;
};

class CURVEWRIGHT_API GeometricOperator : public ModelOperator {
public:
    using GeometricOperatorTxnState = ModelOperatorTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext&) override { return kr::Reference<epKernel::Entity>(); }

protected:
    GeometricOperator();
    explicit GeometricOperator(epKernel::IPFContext& context);
    explicit GeometricOperator(bool simultaneous);
    GeometricOperator(bool simultaneous, epKernel::IPFContext& context);
    ~GeometricOperator() override;
};

class CURVEWRIGHT_API GeometricInfo : public ModelEntity {
public:
    using GeometricInfoTxnState = ModelEntityTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext&) override { return kr::Reference<epKernel::Entity>(); }

protected:
    GeometricInfo();
    explicit GeometricInfo(epKernel::IPFContext& context);
    ~GeometricInfo() override;
};

class CURVEWRIGHT_API ConstrainedCurvePointInfo : public GeometricInfo {
public:
    class ConstrainedCurvePointInfoTxnState;
    // Stored as integers; the constrained-curve operator gives the values
    // their meaning.
    enum EConstraintType : int32_t { eNone = 0 };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<ConstrainedCurvePointInfo> create(epKernel::Group* group, int flags);
    static kr::Reference<ConstrainedCurvePointInfo> create(EConstraintType pos, EConstraintType tan,
                                                           EConstraintType cur, epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    EConstraintType getPositionConstraint() const { return m_pos; }
    EConstraintType getTangentConstraint() const { return m_tan; }
    EConstraintType getCurvatureConstraint() const { return m_cur; }
    void setPositionConstraint(EConstraintType kind);
    void setTangentConstraint(EConstraintType kind);
    void setCurvatureConstraint(EConstraintType kind);

    ConstrainedCurvePointInfo();
    explicit ConstrainedCurvePointInfo(epKernel::IPFContext& context);

protected:
    ~ConstrainedCurvePointInfo() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct DirectionAccess;
    void setKind(EConstraintType& slot, EConstraintType kind);
    EConstraintType m_pos = eNone;
    EConstraintType m_tan = eNone;
    EConstraintType m_cur = eNone;
};

}  // namespace epCommonModel
