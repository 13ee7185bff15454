/*
 * The base operator of the curve model gets its start here: each constructor hands over the same
 * transaction state creator, whichever base constructor it forwards to, and the type is placed
 * under the design-capture operator type.
 */
#include "AddIns/CommonModel/Constraints/ModelOperator.h"

#include "AddIns/CommonModel/Core/CMStored.h"

namespace epCommonModel {

ModelOperator::ModelOperator()
{
    defineTxnStateCreator(&ModelOperatorTxnState::create);
}

ModelOperator::ModelOperator(epKernel::IPFContext& context) : DCOperator(context)
{
    defineTxnStateCreator(&ModelOperatorTxnState::create);
}

ModelOperator::ModelOperator(bool simultaneous) : DCOperator(simultaneous)
{
    defineTxnStateCreator(&ModelOperatorTxnState::create);
}

ModelOperator::ModelOperator(bool simultaneous, epKernel::IPFContext& context) : DCOperator(simultaneous, context)
{
    defineTxnStateCreator(&ModelOperatorTxnState::create);
}

ModelOperator::~ModelOperator() = default;

bool ModelOperator::registerType(epKernel::AddIn* addIn)
{
    // A failed registration returns before the schema call, so the schema is declared only for a
    // registered type.
    if (!cmRegisterType<ModelOperator, false>(addIn, CMType::ModelOperator))
        return false;
    cmSchema<ModelOperator>(1, 1, true);
    return true;
}

CM_DEFINE_TYPE(ModelOperator, *DCOperator::type())

}  // namespace epCommonModel
