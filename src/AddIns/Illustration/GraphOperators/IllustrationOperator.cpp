/*
 * Ties illustration operators into the type registry and the transaction system. Both constructors
 * install a creator for the nested transaction state, whose cache and restore defer to the
 * design-capture base. When canDoModification allows it, txnModify refreshes the layer tree and
 * invalidates the owning layer item. The type reference stays null until registerType has run, and
 * type() answers with the base type until then.
 */
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/EntityType.h"

namespace epIllustration {

namespace {

// A function-local static is built on first use, so callers do not depend on the order of static
// initialisation between source files.
kr::Reference<epKernel::EntityType>& illustrationOperatorTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

kr::Reference<epKernel::ITxnState> IllustrationOperator::IllustrationOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new IllustrationOperatorTxnState());
}

IllustrationOperator::IllustrationOperatorTxnState::~IllustrationOperatorTxnState() = default;

bool IllustrationOperator::IllustrationOperatorTxnState::cache(void* object, ETxnStateType type)
{
    return DCOperatorTxnState::cache(object, type);
}

bool IllustrationOperator::IllustrationOperatorTxnState::restore(void* object, ETxnStateStatus status,
                                                                 ETxnStateType type)
{
    // A status and type that need no restoring count as success: the base state is left alone and
    // the caller sees no failure.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    return DCOperatorTxnState::restore(object, status, type);
}

IllustrationOperator::IllustrationOperator()
{
    defineTxnStateCreator(&IllustrationOperatorTxnState::create);
}

IllustrationOperator::IllustrationOperator(epKernel::IPFContext& context) : DCOperator(context)
{
    defineTxnStateCreator(&IllustrationOperatorTxnState::create);
}

IllustrationOperator::~IllustrationOperator() = default;

bool IllustrationOperator::registerType(epKernel::AddIn* addIn)
{
    if (!epDC::dcRegisterEntityType(illustrationOperatorTypeRef(), "epIllustration::IllustrationOperator", addIn,
                                    "epDC::DCOperator", nullptr))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     illustrationOperatorTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& IllustrationOperator::type()
{
    return illustrationOperatorTypeRef().isNull() ? *DCOperator::type() : *illustrationOperatorTypeRef();
}

const epKernel::EntityType& IllustrationOperator::getType() const { return type(); }

void IllustrationOperator::txnModify()
{
    if (canDoModification(true)) {
        illustrationRefreshSelectedLayer(getDocument());
        layerGroupItemInvalidate(getMembership());
    }
    // Runs on both paths, so the entity's own handling is kept when the refresh is skipped.
    Entity::txnModify();
}

void IllustrationOperator::deepCopy(epKernel::CloneContext& context) { DCOperator::deepCopy(context); }

// evaluate is pure virtual, so no plain object of this class can be made. The result is a null
// reference, and a concrete operator must override this to be cloned.
kr::Reference<epKernel::Entity> IllustrationOperator::clone(epKernel::CloneContext&)
{
    return kr::Reference<epKernel::Entity>();
}

}  // namespace epIllustration
