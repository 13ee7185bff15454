// The base of curve operations driven from the canvas: five signals and
// one object for the subclass to use. Only a subclass can be created.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Transactions/OperationContext.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API CurveOperationContext : public epKernel::OperationContext {
public:
    krString::DynamicIString getOperationName() const override;

    // Fired only by subclasses.
    krRTB::SignalArg<CurveOperationContext*> operationSignals[5];

protected:
    explicit CurveOperationContext(epKernel::OperationContext* parent);
    ~CurveOperationContext() override;

    // Held for the subclass, released with the context.
    kr::Reference<kr::ReferenceCount> m_heldObject;
};

}  // namespace epCommonModel
