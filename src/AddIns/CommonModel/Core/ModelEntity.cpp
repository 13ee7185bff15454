/*
 * Registers and copies the model's base entity and collects what a change of one entity reaches.
 * Both walks find the graph through the entity's membership, add to the caller's set without
 * clearing it, and pass the group a filter function. The filters recognise operators by registered
 * type name, not by C++ class.
 */
#include "AddIns/CommonModel/Core/ModelEntity.h"

#include <vector>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Kernel/DataModel/Type.h"

namespace epCommonModel {

// m_work is private; this friend of ModelEntity gives registerType its offset.
struct ModelEntityAccess {
    static int64_t workOffset() { return CM_MEMBER_OFFSET(ModelEntity, m_work); }
};

ModelEntity::ModelEntity()
{
    defineTxnStateCreator(&ModelEntityTxnState::create);
}

ModelEntity::ModelEntity(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&ModelEntityTxnState::create);
}

ModelEntity::~ModelEntity() = default;

bool ModelEntity::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<ModelEntity, false>(addIn, CMType::ModelEntity))
        return false;
    cmSchema<ModelEntity>(1, 1, true)->addExplicitMemDesc("m_work", "Bool", ModelEntityAccess::workOffset(), -1,
                                                         kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(ModelEntity, *Entity::type())

CM_DEFINE_CLONE(ModelEntity)

void ModelEntity::setWork(bool on)
{
    cmSetRecorded(*this, m_work, on);
}

void ModelEntity::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    // A source that is no ModelEntity leaves the flag unchanged.
    if (auto* source = dynamic_cast<ModelEntity*>(context.getSource()))
        m_work = source->m_work;
}

namespace {

// The entity must not be null. While the named type is not registered the answer is false for
// every entity; types derived from it count as well. The isEntityType test has to come before the
// static_cast.
bool cmIsOfStoredType(const epKernel::Entity* e, CMType which)
{
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType(names::typeName(which).asChar());
    return t && t->isEntityType() && e->getType().isA(*static_cast<const epKernel::EntityType*>(t));
}

bool cmAffectedAccepts(const epKernel::Entity* e)
{
    if (cmIsOfStoredType(e, CMType::DesignBlockOperator))
        return false;
    const auto* model = dynamic_cast<const ModelEntity*>(e);
    // Entities that are no ModelEntity have no work flag and are accepted.
    return !model || !model->isWork();
}

// The group's own walk is not to follow these operators' outputs; getDirectlyConnectedEntitySet
// does that itself, one operator at a time.
bool cmFollowsOutputs(const epDC::DCOperator* op)
{
    return !cmIsOfStoredType(op, CMType::CoincidentPointPointOperator);
}

epDC::DCGroup* cmGraphOf(const epKernel::Entity* e)
{
    return dynamic_cast<epDC::DCGroup*>(e->getMembership());
}

}  // namespace

void getAffectedModelSet(const epKernel::Entity* e, kr::unordered_set<epKernel::Entity*>& set)
{
    if (!e)
        return;
    if (epDC::DCGroup* group = cmGraphOf(e))
        group->getAffectedSet(e, set, &cmAffectedAccepts);
}

// A work list rather than recursion: long chains of coincident points must
// not run the stack out.
void getDirectlyConnectedEntitySet(const epKernel::Entity* e, kr::unordered_set<epKernel::Entity*>& set)
{
    if (!e)
        return;
    std::vector<const epKernel::Entity*> pending{e};
    while (!pending.empty()) {
        const epKernel::Entity* next = pending.back();
        pending.pop_back();
        epDC::DCGroup* group = cmGraphOf(next);
        if (!group)
            continue;
        // Fresh for each step, so that entities new to the caller's set can be told from those
        // already there.
        kr::unordered_set<epKernel::Entity*> direct;
        group->getDirectlyAffectedEntitySet(next, direct, &cmFollowsOutputs);
        std::vector<epKernel::Entity*> coincident;
        for (epKernel::Entity* reached : direct) {
            // This also ends the walk on a ring of points: an operator is expanded only when it
            // first enters the set. One the caller put in beforehand is not expanded.
            if (set.find(reached) != set.end())
                continue;
            set.insert(reached);
            if (cmIsOfStoredType(reached, CMType::CoincidentPointPointOperator))
                coincident.push_back(reached);
        }
        for (epKernel::Entity* op : coincident) {
            const epDC::DCEdge* begin = nullptr;
            const epDC::DCEdge* end = nullptr;
            group->getSuccessorIterators(op, begin, end);
            // If point A is tied to B by such an operator, the step for A reaches the operator, B
            // is queued as its successor, and B's own connections are collected in a later step.
            for (const epDC::DCEdge* edge = begin; edge != end; ++edge) {
                epKernel::Entity* successor = group->getEntity(epKernel::EntityKey(edge->second));
                if (successor && set.find(successor) == set.end())
                    pending.push_back(successor);
            }
        }
    }
}

}  // namespace epCommonModel
