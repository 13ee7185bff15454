// The base of every operator of the curve model: a design-capture operator
// with a type of its own, so that solvers and the registry can tell model
// operators apart.
#pragma once

#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API ModelOperator : public epDC::DCOperator {
public:
    using ModelOperatorTxnState = DCOperatorTxnState;

    // No creator: only subclasses are made.
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;

protected:
    ModelOperator();
    explicit ModelOperator(epKernel::IPFContext& context);
    explicit ModelOperator(bool simultaneous);
    ModelOperator(bool simultaneous, epKernel::IPFContext& context);
    ~ModelOperator() override;
};

}  // namespace epCommonModel
