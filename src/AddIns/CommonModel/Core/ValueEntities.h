// Stored entities that hold one value each: a vector (the direction operand
// of an axis system), a double, and the axis system that derives an
// orthonormal frame from an origin point and two vectors.
#pragma once

#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "curvewright_export.h"

namespace krLinear {
class AffineMatrix;
}
namespace epKernel {
class Group;
}

namespace epCommonModel {

class Point3d;

class CURVEWRIGHT_API Vector3d : public ModelEntity {
public:
    class Vector3dTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Vector3d> create(epKernel::Group* group, int flags);
    static kr::Reference<Vector3d> create(const krLinear::Vector& v, epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void txnDestroy() override { ModelEntity::txnDestroy(); }

    virtual const krLinear::Vector& evalVector() const { return m_vector; }
    void setVector(const krLinear::Vector& v);

    Vector3d();
    explicit Vector3d(const krLinear::Vector& v);
    explicit Vector3d(epKernel::IPFContext& context);

protected:
    ~Vector3d() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct ValueEntityAccess;
    krLinear::Vector m_vector{0.0, 0.0, 0.0};
};

class CURVEWRIGHT_API Real : public ModelEntity {
public:
    class RealTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Real> create(epKernel::Group* group, int flags);
    static kr::Reference<Real> create(double value, epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    void txnDestroy() override { ModelEntity::txnDestroy(); }

    const double& get() const { return m_value; }
    void set(const double& value);

    Real();
    explicit Real(double value);
    explicit Real(epKernel::IPFContext& context);

protected:
    ~Real() override;
    void txnModify() override;

private:
    friend struct ValueEntityAccess;
    double m_value = 0.0;
};

// An axis system: an origin point and x and y vectors, and the right-handed
// orthonormal frame derived from them. It listens to its operands and
// passes their changes on to its own listeners.
class CURVEWRIGHT_API Axis3d : public ModelEntity {
public:
    class Axis3dTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Axis3d> create(epKernel::Group* group, int flags);
    static kr::Reference<Axis3d> create(Point3d* origin, Vector3d* x, Vector3d* y, epKernel::Group* group,
                                        int flags);
    // The hidden point "AxisOrigin" at the world origin, the vectors "X axis"
    // and "Y axis" and the axis over them.
    static kr::Reference<Axis3d> createDefault(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void txnDestroy() override;

    Point3d* getOrigin() const;
    Vector3d* getX() const;
    Vector3d* getY() const;
    void getFrame(krLinear::Point& origin, krLinear::Normal& x, krLinear::Normal& y, krLinear::Normal& z);
    void getFrame(krLinear::AffineMatrix& frame);

    Axis3d();
    Axis3d(Point3d* origin, Vector3d* x, Vector3d* y);
    explicit Axis3d(epKernel::IPFContext& context);

protected:
    ~Axis3d() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct ValueEntityAccess;
    void _io_setOrigin(Point3d* origin);
    void _io_setX(Vector3d* x);
    void _io_setY(Vector3d* y);
    void entityModified(epKernel::EntityModification& modification);
    void listen();
    void stopListening();

    // Held as entities so that a clone can point them at the copies of the
    // operands.
    kr::Reference<epKernel::Entity> m_origin;
    kr::Reference<epKernel::Entity> m_x;
    kr::Reference<epKernel::Entity> m_y;
    krLinear::Normal m_frameX;
    krLinear::Normal m_frameY;
    krLinear::Normal m_frameZ;
    bool m_frameValid = false;
    krRTB::Connection* m_listening[3] = {nullptr, nullptr, nullptr};
};

}  // namespace epCommonModel
