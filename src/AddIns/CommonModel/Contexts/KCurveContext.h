// The base of every tool that creates or edits a KCurve: it binds the tool
// to the design-capture group that holds the KCurves and to the KCurve
// operator being edited, and drags the operator's pins.
#pragma once

#include "Base/Linear/Point.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Transactions/OperationContext.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class KCurveOperator;
class Point3d;

class CURVEWRIGHT_API KCurveContext : public epKernel::OperationContext {
public:
    // Undo keeps the operator being edited.
    class CURVEWRIGHT_API KCurveContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        KCurveOperator* m_operator = nullptr;
    };

    static KCurveContext* getAsKCurveContext(epKernel::OperationContext* context);

    KCurveOperator* getOperator() const { return m_operator; }
    // Undoable; the same operator records nothing.
    virtual void setOperator(KCurveOperator* op);
    epDC::DCGroup* getOwnerGroup() const { return m_group.get(); }
    void setOwnerGroup(epDC::DCGroup* group);

    // A pin drag: start, any number of moves, end. While it lasts only the
    // operator's polyline follows; ending refits the curves.
    virtual bool startDragPoint();
    // False without an operator; a point that is not a pin of the operator
    // stays where it is.
    virtual bool setPosition(Point3d* point, const krLinear::Point& position);
    virtual void endDrag();

protected:
    KCurveContext(epKernel::OperationContext* parent, epDC::DCGroup* group);
    ~KCurveContext() override;
    void txnModify() override;

private:
    epSupport::WeakReference<epDC::DCGroup> m_group;
    KCurveOperator* m_operator = nullptr;
};

}  // namespace epCommonModel
