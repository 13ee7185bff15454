/*
 * Gives design-capture groups two entities: an operator that is not simultaneous, and a holder
 * that keeps an XGroupRef to another entity. Both follow one pattern: registerType fills a
 * function-local type slot, type() reads that slot or falls back to the base's type, and the
 * constructors install the creator of an undo state. The operator leaves its undo data to
 * DCOperator's state. The holder takes a new target through set, which calls transact before
 * writing, and its undo state trades its copy with the live reference.
 */
#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"

#include <cstddef>

#include "AddIns/DesignCapture/Graph/DCGraphDot.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"

namespace epDC {

using epKernel::Entity;

// The holder's reference for its stored form.
struct DCXGroupHolderAccess {
    static int64_t offset()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // The holder has virtual functions, so it is not standard layout and GCC warns about
        // offsetof; the push and pop limit the silence to this expression.
        return static_cast<int64_t>(offsetof(DCXGroupHolder, m_ent));
#pragma GCC diagnostic pop
    }
};

namespace {

kr::Reference<epKernel::EntityType>& dcSeqOpType()
{
    // Built on the first call, so it does not depend on static initialisation order; it is null
    // until registerType has run.
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& dcHolderType()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

// ---- sequential operator ----------------------------------------------------------------

kr::Reference<epKernel::ITxnState> DCSequentialOperator::DCSequentialOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new DCSequentialOperatorTxnState());
}

DCSequentialOperator::DCSequentialOperatorTxnState::~DCSequentialOperatorTxnState() = default;

bool DCSequentialOperator::DCSequentialOperatorTxnState::cache(void* object, ETxnStateType type)
{
    // The operator has nothing of its own to save; the base state records the two flags.
    return DCOperatorTxnState::cache(object, type);
}

bool DCSequentialOperator::DCSequentialOperatorTxnState::restore(void* object, ETxnStateStatus status,
                                                                 ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    return DCOperatorTxnState::restore(object, status, type);
}

DCSequentialOperator::DCSequentialOperator() : DCOperator(false)
{
    defineTxnStateCreator(&DCSequentialOperatorTxnState::create);
}

DCSequentialOperator::DCSequentialOperator(epKernel::IPFContext& context) : DCOperator(false, context)
{
    defineTxnStateCreator(&DCSequentialOperatorTxnState::create);
}

DCSequentialOperator::~DCSequentialOperator() = default;

bool DCSequentialOperator::registerType(epKernel::AddIn* addIn)
{
    // Static, because its address is handed to the registration and must stay valid after this
    // call returns.
    static epKernel::Creator<DCSequentialOperator> creator;
    const bool registered =
        dcRegisterEntityType(dcSeqOpType(), "epDC::DCSequentialOperator", addIn, "epDC::DCOperator", &creator);
    if (!registered)
        return false;
    epKernel::EntityType* made = dcSeqOpType().get();
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made, true);
    return registered;
}

const epKernel::EntityType& DCSequentialOperator::type()
{
    // Before registration the slot is null and the base operator's type answers instead; it is
    // dereferenced, so DCOperator::type() must not be null by then.
    return dcSeqOpType().isNull() ? *DCOperator::type() : *dcSeqOpType();
}

const epKernel::EntityType& DCSequentialOperator::getType() const
{
    return type();
}

kr::Reference<DCSequentialOperator> DCSequentialOperator::create(epKernel::Group* group, int flags)
{
    return dcCreateMember<DCSequentialOperator>(group, flags);
}

kr::Reference<Entity> DCSequentialOperator::createEntity(epKernel::Group* group, int flags)
{
    // The temporary from create lives until the end of this expression, so the object is still
    // held when the Entity reference is built from the raw pointer.
    return kr::Reference<Entity>(create(group, flags).get());
}

DCSequentialOperator* DCSequentialOperator::getAsDCSequentialOperator(Entity* entity)
{
    // Gives null for a null entity as well as for one of another type.
    return dynamic_cast<DCSequentialOperator*>(entity);
}

kr::Reference<Entity> DCSequentialOperator::clone(epKernel::CloneContext& context)
{
    // Any operator type decides, the base one.
    return dcCloneEntity<DCSequentialOperator>(context, dcCloneOwner(context), DCOperator::type());
}

// ---- cross-group holder -----------------------------------------------------------------

kr::Reference<epKernel::ITxnState> DCXGroupHolder::DCXGroupHolderTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new DCXGroupHolderTxnState());
}

DCXGroupHolder::DCXGroupHolderTxnState::~DCXGroupHolderTxnState() = default;

bool DCXGroupHolder::DCXGroupHolderTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = EntityTxnState::cache(object, type);
    // The void pointer is taken as a TransactedObject first and only then cast down, so that the
    // compiler applies any base offset; a direct cast to the holder would skip it.
    m_ent = static_cast<DCXGroupHolder*>(static_cast<epKernel::TransactedObject*>(object))->m_ent;
    return result;
}

// Swaps rather than copies, so one state serves both directions. If the holder points to B and the
// state keeps A, a restore leaves A in the holder and B in the state; the next restore brings B
// back.
bool DCXGroupHolder::DCXGroupHolderTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Nothing to restore counts as success, and neither the holder nor the saved copy is touched.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool result = EntityTxnState::restore(object, status, type);
    auto* h = static_cast<DCXGroupHolder*>(static_cast<epKernel::TransactedObject*>(object));
    epKernel::XGroupRef<Entity> live(h->m_ent);
    h->m_ent = m_ent;
    // The saved reference was copied into the state, so the holder is named again as its client
    // after the assignment.
    h->m_ent.setClient(h);
    m_ent = live;
    return result;
}

DCXGroupHolder::DCXGroupHolder()
{
    defineTxnStateCreator(&DCXGroupHolderTxnState::create);
}

DCXGroupHolder::DCXGroupHolder(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&DCXGroupHolderTxnState::create);
}

DCXGroupHolder::~DCXGroupHolder() = default;

bool DCXGroupHolder::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<DCXGroupHolder> creator;
    const bool registered = dcRegisterEntityType(dcHolderType(), "epDC::DCXGroupHolder", addIn, "Entity", &creator);
    if (!registered)
        return false;
    epKernel::EntityType* made = dcHolderType().get();
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, made, true);
    // Describes the reference by its offset as both persistent and transacted; the name and type
    // strings belong to the stored form, so renaming the field in C++ should not change them.
    r1->addExplicitMemDesc(krString::CString("m_ent"), "XGroupBase", DCXGroupHolderAccess::offset(), -1,
                           epKernel::kMemberPersistent | epKernel::kMemberTransacted);
    return registered;
}

const epKernel::EntityType& DCXGroupHolder::type()
{
    return dcHolderType().isNull() ? *Entity::type() : *dcHolderType();
}

const epKernel::EntityType& DCXGroupHolder::getType() const
{
    return type();
}

kr::Reference<DCXGroupHolder> DCXGroupHolder::create(epKernel::Group* group, int flags)
{
    return dcCreateMember<DCXGroupHolder>(group, flags);
}

kr::Reference<Entity> DCXGroupHolder::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<Entity>(create(group, flags).get());
}

DCXGroupHolder* DCXGroupHolder::getAsDCXGroupHolder(Entity* entity)
{
    return dynamic_cast<DCXGroupHolder*>(entity);
}

Entity* DCXGroupHolder::get() const
{
    return m_ent.get();
}

void DCXGroupHolder::set(epKernel::Occurrence* from, epKernel::Occurrence* to, Entity* target)
{
    // Must precede the write: the undo state copies m_ent as it finds it, and after the assignment
    // it would record the new target instead of the old one.
    transact(1);
    m_ent = epKernel::XGroupRef<Entity>(from, to, target, this);
}

void DCXGroupHolder::set(const epKernel::XGroupBase& reference)
{
    transact(1);
    m_ent = reference;
    // The reference comes from the caller, so the holder is set as client explicitly; the other
    // overload does this through the constructor's last argument.
    m_ent.setClient(this);
}

DCGroup* DCXGroupHolder::getDCGroup() const
{
    return DCGroup::getAsDCGroup(getMembership());
}

void DCXGroupHolder::txnDestroy()
{
    // Cleared before the base runs, so the rest of the destruction sees a holder without a target.
    m_ent.clear();
    Entity::txnDestroy();
}

void DCXGroupHolder::accept(epKernel::GraphVisitor& visitor, Entity* parent)
{
    // A dot visitor gets the holder as a leaf under its parent; all other visitors take the plain
    // entity path.
    if (auto* dot = dynamic_cast<GraphDotVisitor*>(&visitor))
        dot->apply(*this, epKernel::GraphVisitor::eLeaf, parent);
    else
        Entity::accept(visitor, parent);
}

}  // namespace epDC
