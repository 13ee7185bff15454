/*
 * Runs the graph behind an instance as one step of an outer graph. The operator stores the
 * instance as an id and looks it up in its own group on each use. evaluate turns the operator's
 * edges into two role tables, lends them to the evaluation context as its resolver, runs the
 * nested group and then puts the old resolver back. The transaction state, the schema entry,
 * handleEntityId and deepCopy each carry that same id, so a change to how it is stored touches
 * them all.
 */
#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"

#include <cstddef>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"

namespace epDC {

using epKernel::Entity;

// The instance identifier for its stored form.
struct DCInstanceOperatorAccess {
    // A friend of the operator, because m_id is private and the schema needs its byte offset.
    static int64_t offset()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        return static_cast<int64_t>(offsetof(DCInstanceOperator, m_id));
#pragma GCC diagnostic pop
    }
};

namespace {

kr::Reference<epKernel::EntityType>& dcInstanceOpType()
{
    // A function-local static is built on first use, so the handle is ready even if another static
    // initialiser asks for it. It stays null until registerType fills it.
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Puts the context's resolver back however the nested run ends.
struct DCInstanceResolverSwap {
    epKernel::EvaluationContext* context;
    epKernel::OutOfGroupResolver* saved;
    // The old resolver is read in the initialiser list, before the body installs the new one.
    DCInstanceResolverSwap(epKernel::EvaluationContext* c, epKernel::OutOfGroupResolver* mine)
        : context(c), saved(c->getResolver())
    {
        context->setResolver(mine);
    }
    ~DCInstanceResolverSwap() { context->setResolver(saved); }
    // A copy would put the saved resolver back a second time, perhaps while another run is using
    // the context.
    DCInstanceResolverSwap(const DCInstanceResolverSwap&) = delete;
    DCInstanceResolverSwap& operator=(const DCInstanceResolverSwap&) = delete;
};

}  // namespace

// ---- snapshot ---------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> DCInstanceOperator::DCInstanceOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new DCInstanceOperatorTxnState());
}

DCInstanceOperator::DCInstanceOperatorTxnState::~DCInstanceOperatorTxnState() = default;

bool DCInstanceOperator::DCInstanceOperatorTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = DCSequentialOperatorTxnState::cache(object, type);
    // The object arrives as void*, so it goes back to TransactedObject first and then down to the
    // operator. A direct cast would give a wrong address if that base did not sit at the start of
    // the object.
    m_id = static_cast<DCInstanceOperator*>(static_cast<epKernel::TransactedObject*>(object))->m_id;
    return result;
}

bool DCInstanceOperator::DCInstanceOperatorTxnState::restore(void* object, ETxnStateStatus status,
                                                             ETxnStateType type)
{
    // When this status and type call for no restoring, the call counts as a success and both ids
    // stay as they are.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool result = DCSequentialOperatorTxnState::restore(object, status, type);
    auto* op = static_cast<DCInstanceOperator*>(static_cast<epKernel::TransactedObject*>(object));
    // The ids trade places so that the same state can be applied again in the other direction.
    // With 12 saved and 15 live, the operator ends with 12 and the state holds 15.
    const uint64_t live = op->m_id;
    op->m_id = m_id;
    m_id = live;
    return result;
}

// ---- the operator -----------------------------------------------------------------------

DCInstanceOperator::DCInstanceOperator()
{
    // Both constructors name this creator, so an operator gets a state that knows m_id however it
    // was built.
    defineTxnStateCreator(&DCInstanceOperatorTxnState::create);
}

DCInstanceOperator::DCInstanceOperator(epKernel::IPFContext& context) : DCSequentialOperator(context)
{
    defineTxnStateCreator(&DCInstanceOperatorTxnState::create);
}

DCInstanceOperator::~DCInstanceOperator() = default;

bool DCInstanceOperator::registerType(epKernel::AddIn* addIn)
{
    // Static, so the address handed to the registration stays valid after this call returns.
    static epKernel::Creator<DCInstanceOperator> creator;
    const bool registered = dcRegisterEntityType(dcInstanceOpType(), "epDC::DCInstanceOperator", addIn,
                                                 "epDC::DCSequentialOperator", &creator);
    if (!registered)
        return false;
    // The schema is attached to the type handle, so it can be described only after the
    // registration above has succeeded.
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, dcInstanceOpType().get(), true);
    r1->addExplicitMemDesc(krString::CString("m_id"), "UInt64", DCInstanceOperatorAccess::offset(), 0,
                           epKernel::kMemberPersistent | epKernel::kMemberTransacted);
    return registered;
}

const epKernel::EntityType& DCInstanceOperator::type()
{
    // Before registration the handle is null, and the parent's type stands in so that the returned
    // reference is valid.
    return dcInstanceOpType().isNull() ? DCSequentialOperator::type() : *dcInstanceOpType();
}

const epKernel::EntityType& DCInstanceOperator::getType() const
{
    return type();
}

kr::Reference<DCInstanceOperator> DCInstanceOperator::create(epKernel::Group* group, int flags)
{
    return dcCreateMember<DCInstanceOperator>(group, flags);
}

kr::Reference<DCInstanceOperator> DCInstanceOperator::create(epKernel::Instance* instance, int flags)
{
    kr::Reference<DCInstanceOperator> made =
        dcCreateMember<DCInstanceOperator>(instance ? instance->getMembership() : nullptr, flags);
    // A null instance gives an operator with no group to join and id 0, which getInstance reads as
    // no instance.
    made->m_id = instance ? instance->getId() : 0;
    return made;
}

kr::Reference<Entity> DCInstanceOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<Entity>(create(group, flags).get());
}

DCInstanceOperator* DCInstanceOperator::getAsDCInstanceOperator(Entity* entity)
{
    return dynamic_cast<DCInstanceOperator*>(entity);
}

void DCInstanceOperator::setInstance(epKernel::Instance* instance)
{
    // A null instance is ignored, so this call cannot clear the id. Setting the same instance
    // again opens no transaction.
    if (!instance || instance->getId() == m_id)
        return;
    // Must come before the write, so that the old id is still there to be saved.
    transact(1);
    m_id = instance->getId();
}

epKernel::Instance* DCInstanceOperator::getInstance() const
{
    DCGroup* g = getDCGroup();
    Entity* e = g && m_id ? g->getEntity(epKernel::EntityKey(m_id)) : nullptr;
    return e && e->isInstance() ? static_cast<epKernel::Instance*>(e) : nullptr;
}

bool DCInstanceOperator::evaluate(epKernel::EvaluationContext* context)
{
    DCGroup* outer = getDCGroup();
    // The tables are emptied before any return, so getResolver does not show edges of an earlier
    // evaluation when this one stops early.
    m_resolver.predecessors.clear();
    m_resolver.successors.clear();
    if (!outer)
        return true;
    // Needed before the loops below, which walk the m_pred and m_succ ranges.
    setUpIters();
    const uint64_t outerId = outer->getId();
    // An edge from the outer group itself reaches whatever the enclosing
    // evaluation put in place of that group's exposed role.
    for (const DCEdge* e = m_predBegin; e != m_predEnd; ++e)
        m_resolver.predecessors[e->first] = e->second == outerId
                                                ? outer->resolveGroupEntityPred(e->first)
                                                : outer->getEntity(epKernel::EntityKey(e->second));
    for (const DCEdge* e = m_succBegin; e != m_succEnd; ++e)
        m_resolver.successors[e->first] = e->second == outerId
                                              ? outer->resolveGroupEntitySucc(e->first)
                                              : outer->getEntity(epKernel::EntityKey(e->second));
    epKernel::Instance* instance = getInstance();
    DCGroup* nested = instance ? DCGroup::getAsDCGroup(instance->getGroup()) : nullptr;
    if (!nested)
        return true;
    // The nested group reads the resolver from the context: a caller that
    // gives none still gets the operator's edges in place.
    kr::Reference<epKernel::EvaluationContext> own;
    if (!context) {
        own = epKernel::EvaluationContext::create(nullptr, nullptr);
        context = own.get();
    }
    // Declared after own, so it is destroyed first: the resolver is put back while a context made
    // here still exists.
    DCInstanceResolverSwap swap(context, &m_resolver);
    nested->markExposedOperators();
    // A negative result from the nested group is a failure; zero and above count as success.
    return nested->evaluate(context) >= 0;
}

void DCInstanceOperator::respondToLocalUpdate()
{
    epKernel::Instance* instance = getInstance();
    if (!instance || !instance->anyModified())
        return;
    // No null check is needed, because getInstance finds an instance only through this group.
    DCGroup* g = getDCGroup();
    if (DCNodeInfo* node = g->getInfo(this)) {
        debugDCDirty().outputSetDirty("DCInstanceOperator::respondToLocalUpdate", *node);
        node->setDirty();
    }
    // The group is marked even when it has no node for this operator.
    g->setDirty();
}

void DCInstanceOperator::handleEntityId(epKernel::TransactedObjectVisitor& visitor)
{
    visitor.apply(static_cast<const void*>(&m_id));
    DCSequentialOperator::handleEntityId(visitor);
}

void DCInstanceOperator::deepCopy(epKernel::CloneContext& context)
{
    DCSequentialOperator::deepCopy(context);
    // The id is taken over as it stands; the resolver tables are not copied, since evaluate fills
    // them anew.
    if (auto* source = dynamic_cast<DCInstanceOperator*>(context.getSource()))
        m_id = source->m_id;
}

kr::Reference<Entity> DCInstanceOperator::clone(epKernel::CloneContext& context)
{
    return dcCloneEntity<DCInstanceOperator>(context, dcCloneOwner(context), DCOperator::type());
}

void DCInstanceOperator::txnDestroy()
{
    // With the id at 0, getInstance returns null from here on, including during the parent's
    // teardown.
    m_id = 0;
    DCSequentialOperator::txnDestroy();
}

}  // namespace epDC
