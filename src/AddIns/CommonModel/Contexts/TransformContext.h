// The transform tool's state: the geometries it moves and a local frame
// (pivot and three axes) in which the handles' translations, rotations and
// scalings are given. Changes of the frame and the set are undoable and
// announced through modifiedSignal, which the handles follow.
#pragma once

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
}

namespace epCommonModel {

class Geometry;

class CURVEWRIGHT_API TransformContext : public epKernel::OperationContext {
public:
    using EAxis = int32_t;  // 0, 1, 2
    // Axis bits: 1, 2, 4 along an axis, 3, 5, 6 in a plane, 7 the pivot's free move.
    using ETransformConstraint = int32_t;
    // Change bits: 1 mode, 2 frame, 4 geometries moved; 7 after undo or redo.
    using EModify = int32_t;
    // The tools' own; the context only stores and announces it.
    using EMode = int32_t;

    class CURVEWRIGHT_API TransformContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        krLinear::AffineMatrix m_localCS{1.0};
        kr::vector<kr::Reference<Geometry>> m_geometries;
    };

    static kr::Reference<TransformContext> create(epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;
    bool doStart() override { return true; }
    void doEnd(bool) override {}

    EMode getMode() const { return m_mode; }
    // True always; the same mode records and announces nothing.
    bool setMode(EMode mode);
    ETransformConstraint getTransformConstraint() const { return m_transformConstraint; }

    const krLinear::AffineMatrix& getLocalCS() const { return m_localCS; }
    void getLocalCS(krLinear::Point& origin, krLinear::Vector& x, krLinear::Vector& y, krLinear::Vector& z) const;
    krLinear::Point getPivot() const;
    // Axis 0 or 1, the third for any other value.
    krLinear::Normal getAxisDirection(EAxis axis) const;
    // u on axisU, w on axisW (unless both name the same), u x w on the
    // remaining one; false, with nothing changed, when u and w are not
    // perpendicular.
    bool setLocalCS(const krLinear::Point& origin, const krLinear::Vector& u, const krLinear::Vector& w, EAxis axisU,
                    EAxis axisW);
    // Keeps the axes; a point within epsilonTol of the pivot does nothing.
    void setPivot(const krLinear::Point& p);
    // The axis made unit, the others left as they are.
    void setAxisDirection(EAxis axis, const krLinear::Vector& v);

    bool startTransform(ETransformConstraint constraint);
    // In local coordinates about the pivot.
    bool translate(const krLinear::Vector& v);
    bool rotate(const krLinear::Vector& axis, double angle);
    bool scale(const krLinear::Vector& factors);
    // Applies the operation; false when the apply was aborted.
    bool endTransform();

    void addGeometry(Geometry* geometry);
    void removeGeometry(Geometry* geometry);
    void clearGeometry();

    virtual bool hasConstraintViolations(kr::vector<epKernel::Entity*>& entities);

    krRTB::Signal2Args<TransformContext*, EModify> modifiedSignal;

protected:
    TransformContext();
    ~TransformContext() override;
    void txnDestroy() override;

    virtual bool onStartTransform(ETransformConstraint constraint);
    virtual bool onEndTransform();
    virtual bool doTranslate(const krLinear::Vector& v);
    virtual bool doRotate(const krLinear::Vector& axis, double angle);
    virtual bool doScale(const krLinear::Vector& factors);
    // m in local coordinates, applied to every geometry about the frame.
    virtual bool transform(const krLinear::AffineMatrix& m);

    int getGeometries(kr::vector<Geometry*>& out) const;
    void doTransact();

private:
    void modified(EModify what) { modifiedSignal.emit(this, what); }

    krLinear::AffineMatrix m_localCS{1.0};
    // Sorted by address, each entity once.
    kr::vector<kr::Reference<Geometry>> m_geometries;
    EMode m_mode = 0;
    ETransformConstraint m_transformConstraint = 0;
};

}  // namespace epCommonModel
