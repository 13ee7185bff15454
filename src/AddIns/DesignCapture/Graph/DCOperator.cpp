/*
 * Implements an operator, an entity whose inputs and outputs are not stored in it but as edges in
 * the graph of the design-capture group it belongs to. Inputs are its predecessor edges and
 * outputs its successor edges, each labelled by a role made of a name and an index. Calls reach
 * the graph through the group, which is cached from the membership, so an operator has to be in
 * such a group before it can be linked. Edits go through the group, while the plain role lookups
 * read the operator's own node, cached against the group's graph version. The graph-changed and
 * simultaneous flags are the operator's own state, and they follow undo and cloning here.
 */
#include "AddIns/DesignCapture/Graph/DCOperator.h"

#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"

#include <cinttypes>
#include <cstdio>

#include "AddIns/DesignCapture/Graph/DCGraphDot.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"

namespace epDC {

namespace {

// One counter shared by all operators. Anything derived from their priorities can be checked for
// staleness by comparing this number instead of asking each operator.
uint64_t g_dcPriorityEpoch = 0;

}  // namespace

uint64_t DCOperator::priorityEpoch()
{
    return g_dcPriorityEpoch;
}

void DCOperator::setEvaluationPriority(EEvaluationPriority priority)
{
    // Setting the priority it already has leaves the epoch alone, so whoever compares epochs does
    // not redo work for nothing.
    if (priority == m_priority)
        return;
    m_priority = priority;
    ++g_dcPriorityEpoch;
}

using epKernel::Entity;

namespace {

// The function-local static is built on first use, so registration does not depend on the order in
// which static objects are initialised. It is handed out by reference because registerType
// replaces its content.
kr::Reference<epKernel::EntityType>& dcOperatorType()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The range an operator without graph node answers.
const DCNodeInfo::RoleMap& dcOperatorNoRoles()
{
    // Both the begin and the end getter fall back to this one map. Their iterators then compare
    // equal and a loop over them runs zero times; iterators of two different maps could not be
    // compared.
    static const DCNodeInfo::RoleMap empty;
    return empty;
}

}  // namespace

// ---- undo state -------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> DCOperator::DCOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new DCOperatorTxnState());
}

DCOperator::DCOperatorTxnState::~DCOperatorTxnState() = default;

bool DCOperator::DCOperatorTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = EntityTxnState::cache(object, type);
    // The untyped pointer is taken as a TransactedObject first and only then cast down. A direct
    // cast from void* would skip any address offset between that base and DCOperator.
    auto* op = static_cast<DCOperator*>(static_cast<epKernel::TransactedObject*>(object));
    m_graphChanged = op->m_graphChanged;
    m_isSimultaneous = op->m_isSimultaneous;
    return result;
}

bool DCOperator::DCOperatorTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Having nothing to restore for this status and type counts as success.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool result = EntityTxnState::restore(object, status, type);
    auto* op = static_cast<DCOperator*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping keeps the replaced values in the record, so the same record can serve the opposite
    // direction. With the flag true and the record false, one restore gives flag false and record
    // true, and a second one gives true again.
    std::swap(m_graphChanged, op->m_graphChanged);
    std::swap(m_isSimultaneous, op->m_isSimultaneous);
    // The group pointer is only a cache and is not part of the record. The restore may have
    // changed the membership, so getDCGroup has to look it up again.
    op->m_dcGroup = nullptr;
    return result;
}

// ---- type and life ----------------------------------------------------------------------

DCOperator::DCOperator()
{
    // Repeated in each constructor: it installs the undo record that carries the two flags of this
    // class. An operator built without it would not get those flags back on undo.
    defineTxnStateCreator(&DCOperatorTxnState::create);
}

DCOperator::DCOperator(bool simultaneous) : m_isSimultaneous(simultaneous)
{
    defineTxnStateCreator(&DCOperatorTxnState::create);
}

DCOperator::DCOperator(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&DCOperatorTxnState::create);
}

DCOperator::DCOperator(bool simultaneous, epKernel::IPFContext& context)
    : Entity(context), m_isSimultaneous(simultaneous)
{
    defineTxnStateCreator(&DCOperatorTxnState::create);
}

DCOperator::~DCOperator() = default;

bool DCOperator::registerType(epKernel::AddIn* addIn)
{
    kr::Reference<epKernel::EntityType> made = epKernel::EntityType::create("epDC::DCOperator", addIn, "Entity", nullptr);
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // When registration is refused, a type that is already held stays in place. If none is held,
    // the new one is kept and given its schema all the same, so type() is not null although the
    // result is still false.
    if (!registered && !dcOperatorType().isNull())
        return false;
    dcOperatorType() = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made.get(), true);
    return registered;
}

epKernel::EntityType* DCOperator::type()
{
    return dcOperatorType().get();
}

const epKernel::EntityType& DCOperator::getType() const
{
    // A reference cannot be null, so until registerType has run the operator answers with the type
    // of its base.
    return dcOperatorType().isNull() ? Entity::getType() : *dcOperatorType();
}

// If the group lists several frames for this operator, the first one is taken. The result is null
// without a group or without a frame.
DCFrame* DCOperator::getDCFrame()
{
    DCGroup* g = getDCGroup();
    if (!g)
        return nullptr;
    auto it = g->startFramesForEnt(this);
    return it != g->endFramesForEnt(this) ? *it : nullptr;
}

// Makes the operator's frame the active one of its group for the length of a scope; an operator
// without a frame makes it null. Nested overrides must end in reverse order, because each puts
// back the frame it found.
DCFrameOverride::DCFrameOverride(DCOperator* op) : m_operator(op)
{
    DCGroup* g = op ? op->getDCGroup() : nullptr;
    if (!g)
        return;
    m_savedFrame = g->getActiveFrame().get();
    g->setActiveFrame(kr::Reference<DCFrame>(op->getDCFrame()));
}

// The group is reached through the operator again, so the operator must outlive this object.
DCFrameOverride::~DCFrameOverride()
{
    DCGroup* g = m_operator ? m_operator->getDCGroup() : nullptr;
    if (g)
        g->setActiveFrame(kr::Reference<DCFrame>(m_savedFrame));
}

void DCOperator::forceModification()
{
    modified(eChildValue, nullptr);
}

void DCOperator::setGraphChanged(bool changed)
{
    // An unchanged value returns before transact, so it adds nothing to the undo step.
    if (changed == m_graphChanged)
        return;
    // This has to come before the write, so that the undo step records the old value; afterwards
    // it would record the new one.
    transact(1);
    m_graphChanged = changed;
}

void DCOperator::txnDestroy()
{
    m_graphChanged = false;
    m_isSimultaneous = false;
    Entity::txnDestroy();
}

void DCOperator::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    // A source of another class leaves the flags as they are. Edges are not copied here, since
    // they belong to the nodes of the group.
    if (auto* source = dynamic_cast<DCOperator*>(context.getSource())) {
        m_graphChanged = source->m_graphChanged;
        m_isSimultaneous = source->m_isSimultaneous;
    }
}

void DCOperator::setMembership(epKernel::Group* group)
{
    Entity::setMembership(group);
    m_dcGroup = DCGroup::getAsDCGroup(group);
    // Forgetting the group forces ownNode to look the node up again, even if the operator comes
    // back to the group it left and the graph version happens to match.
    m_ownNodeGroup = nullptr;
}

// The cached pointer holds for one pair of group and graph version. If it was taken at version 7,
// a call at version 8 asks the group again. A missing node is cached as null in the same way, so
// anything that creates, moves or drops nodes must also move the version.
DCNodeInfo* DCOperator::ownNode() const
{
    DCGroup* g = getDCGroup();
    if (!g)
        return nullptr;
    if (m_ownNodeGroup != g || m_ownNodeVersion != g->graphVersion()) {
        m_ownNode = g->getInfo(this);
        m_ownNodeGroup = g;
        m_ownNodeVersion = g->graphVersion();
    }
    return m_ownNode;
}

DCGroup* DCOperator::getDCGroup() const
{
    // Only a group that was found is remembered; while there is none, each call asks the
    // membership again.
    if (!m_dcGroup)
        m_dcGroup = DCGroup::getAsDCGroup(getMembership());
    return m_dcGroup;
}

DCOperator* DCOperator::getAsDCOperator(Entity* entity)
{
    // Null in gives null out, so results of a lookup can be passed in unchecked.
    return dynamic_cast<DCOperator*>(entity);
}

// Appends the outputs whose identifiers are not in ids, and leaves ids unchanged. An entity linked
// under two roles would be appended twice.
void DCOperator::getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<Entity*>& out)
{
    setUpIters();
    DCGroup* g = getDCGroup();
    // Without a group, setUpIters leaves the member iterators at their former values. Testing g in
    // the condition keeps the loop from walking them.
    for (const DCEdge* e = m_succBegin; g && e != m_succEnd; ++e)
        if (!ids.contains(e->second))
            out.push_back(g->getEntity(epKernel::EntityKey(e->second)));
}

// The operator names just itself, whichever entity is asked about. As ids is a set, being asked
// several times does no harm.
void DCOperator::getKillListForEntity(Entity*, kr::set<uint64_t>& ids)
{
    ids.insert(getId());
}

// The iterators point into the edge lists, so an edit of the edges can leave them dangling. Call
// this again before each walk instead of keeping them across edits.
void DCOperator::setUpIters()
{
    DCGroup* g = getDCGroup();
    if (!g)
        return;
    g->getPredecessorIterators(this, m_predBegin, m_predEnd);
    g->getSuccessorIterators(this, m_succBegin, m_succEnd);
}

// Operators on the entity's successor side, which consume it, are all taken. Those on the
// predecessor side, which produce it, are taken only if simultaneous, unless allProducers is set.
// The result is the full size of out, including what the caller had in it: 2 entries before and 3
// found give 5. An entity outside design-capture groups gives 0 and leaves out alone.
int DCOperator::getDCOperatorsForEnt(Entity* entity, kr::vector<DCOperator*>& out, bool allProducers)
{
    DCGroup* g = entity ? DCGroup::getAsDCGroup(entity->getMembership()) : nullptr;
    if (!g)
        return 0;
    const DCEdge* b = nullptr;
    const DCEdge* e = nullptr;
    g->getSuccessorIterators(entity, b, e);
    for (; b != e; ++b)
        if (DCOperator* op = getAsDCOperator(g->getEntity(epKernel::EntityKey(b->second))))
            out.push_back(op);
    g->getPredecessorIterators(entity, b, e);
    for (; b != e; ++b)
        if (DCOperator* op = getAsDCOperator(g->getEntity(epKernel::EntityKey(b->second))))
            if (allProducers || op->isSimultaneous())
                out.push_back(op);
    return out.size();
}

// ---- inputs and outputs -----------------------------------------------------------------

Role DCOperator::pushBackInput(krString::ConstantCString roleName, Entity* entity)
{
    DCGroup* g = getDCGroup();
    // Without a group nothing is linked, and the index -1 in the returned role says so.
    return g ? g->pushBackDependencyByRoleName(this, roleName, entity) : Role(roleName, -1, true);
}

Role DCOperator::pushBackOutput(krString::ConstantCString roleName, Entity* entity)
{
    DCGroup* g = getDCGroup();
    // The first argument is the end that depends on the other. For an output that is the entity,
    // so the operator and the entity change places compared with pushBackInput.
    return g ? g->pushBackDependencyByRoleName(entity, roleName, this) : Role(roleName, -1, true);
}

Entity* DCOperator::getEntityByRole(EDependency which, const Role& role) const
{
    DCNodeInfo* node = ownNode();
    if (!node)
        return nullptr;
    if (which == eOutput)
        return node->getSuccessorEntityByRole(role);
    Entity* input = node->getPredecessorEntityByRole(role);
    // A cross-group holder stands for the entity it refers to; holders
    // arrive with their own class.
    return input;
}

// Replaces whatever the role holds: the old link is erased first, then the new one is made. A null
// entity means erase only and counts as success. When the new link is refused the old one is not
// put back, so after false the caller should not expect the former entity under the role.
bool DCOperator::setDependencyByRole(EDependency which, const Role& role, Entity* entity)
{
    DCGroup* g = getDCGroup();
    if (!g)
        return false;
    if (getEntityByRole(which, role)) {
        if (which == eInput)
            g->erasePredecessorByRole(this, role);
        else
            g->eraseSuccessorByRole(this, role);
    }
    if (!entity)
        return true;
    if (which == eInput) {
        if (g->addDependencyByRole(this, role, entity))
            return true;
        // A refused link leaves no half edge on the operator's side.
        if (DCNodeInfo* node = g->getInfo(this))
            node->dropPredecessorEdge(role, entity->getId());
        return false;
    }
    if (g->addDependencyByRole(entity, role, this))
        return true;
    // The operator is the predecessor end here, so its half of a refused link lies in its
    // successor list.
    if (DCNodeInfo* node = g->getInfo(this))
        node->dropSuccessorEdge(role, entity->getId());
    return false;
}

// Inserting moves the later entries up, where setting would replace. With indices 0, 1 and 2 in
// use, inserting at 1 turns 1 and 2 into 2 and 3, and the new entity takes 1. The shift must come
// first, or the set below would erase the link that was at 1. A null entity just leaves the gap
// open.
void DCOperator::insertDependencyByRole(EDependency which, const Role& role, Entity* entity)
{
    DCGroup* g = getDCGroup();
    if (!g)
        return;
    if (which == eInput)
        g->shiftPredRoleIndexUp(this, role.getName(), role.getIndex());
    else
        g->shiftSuccRoleIndexUp(this, role.getName(), role.getIndex());
    setDependencyByRole(which, role, entity);
}

// Erases first and then closes the gap: with indices 0, 1 and 2, removing 1 turns 2 into 1.
// Shifting first would bring two links onto the same role. The shift also runs when the role was
// already empty.
void DCOperator::removeDependencyByRole(EDependency which, const Role& role)
{
    DCGroup* g = getDCGroup();
    if (!g)
        return;
    setDependencyByRole(which, role, nullptr);
    if (which == eInput)
        g->shiftPredRoleIndexDown(this, role.getName(), role.getIndex());
    else
        g->shiftSuccRoleIndexDown(this, role.getName(), role.getIndex());
}

// Begin and end delimit the entries of one role name in the node's role map, whose values are
// entity identifiers. Take both without editing the edges in between, since they point into that
// map.
DCOperator::RoleMapIterator DCOperator::getBeginDependencyByRoleName(EDependency which,
                                                                     krString::ConstantCString name) const
{
    DCGroup* g = getDCGroup();
    DCNodeInfo* node = g ? g->getInfo(this) : nullptr;
    if (!node)
        return dcOperatorNoRoles().begin();
    return which == eInput ? node->getBeginPredecessorIterByRoleName(name)
                           : node->getBeginSuccessorIterByRoleName(name);
}

DCOperator::RoleMapIterator DCOperator::getEndDependencyByRoleName(EDependency which,
                                                                   krString::ConstantCString name) const
{
    DCGroup* g = getDCGroup();
    DCNodeInfo* node = g ? g->getInfo(this) : nullptr;
    if (!node)
        return dcOperatorNoRoles().end();
    return which == eInput ? node->getEndPredecessorIterByRoleName(name) : node->getEndSuccessorIterByRoleName(name);
}

bool DCOperator::setInput(const Role& role, Entity* entity)
{
    return setDependencyByRole(eInput, role, entity);
}

bool DCOperator::setOutput(const Role& role, Entity* entity)
{
    return setDependencyByRole(eOutput, role, entity);
}

void DCOperator::insertInput(const Role& role, Entity* entity)
{
    insertDependencyByRole(eInput, role, entity);
}

void DCOperator::insertOutput(const Role& role, Entity* entity)
{
    insertDependencyByRole(eOutput, role, entity);
}

void DCOperator::removeInput(const Role& role)
{
    removeDependencyByRole(eInput, role);
}

void DCOperator::removeOutput(const Role& role)
{
    removeDependencyByRole(eOutput, role);
}

int DCOperator::clearAllInputs(krString::ConstantCString roleName)
{
    DCGroup* g = getDCGroup();
    return g ? g->clearAllPredecessorsByRoleName(this, roleName) : 0;
}

int DCOperator::clearAllOutputs(krString::ConstantCString roleName)
{
    DCGroup* g = getDCGroup();
    return g ? g->clearAllSuccessorsByRoleName(this, roleName) : 0;
}

Entity* DCOperator::getInputEntity(const Role& role) const
{
    Entity* input = getEntityByRole(eInput, role);
    // Entities of other groups come in through holders.
    DCGroup* g = input ? getDCGroup() : nullptr;
    // The node's flag is tested before the cast to the holder class. An entity that is not
    // flagged, or is flagged but of another class, is returned as it is.
    DCNodeInfo* node = g ? g->getInfo(input) : nullptr;
    if (node && node->isXGroupHolder())
        if (DCXGroupHolder* holder = DCXGroupHolder::getAsDCXGroupHolder(input))
            return holder->get();
    return input;
}

Entity* DCOperator::getOutputEntity(const Role& role) const
{
    return getEntityByRole(eOutput, role);
}

int DCOperator::getNumInputs(krString::ConstantCString roleName) const
{
    DCNodeInfo* node = ownNode();
    return node ? node->getNumPredecessorsByRoleName(roleName) : 0;
}

int DCOperator::getNumOutputs(krString::ConstantCString roleName) const
{
    DCNodeInfo* node = ownNode();
    return node ? node->getNumSuccessorsByRoleName(roleName) : 0;
}

DCOperator::RoleMapIterator DCOperator::getBeginInputs(krString::ConstantCString roleName) const
{
    return getBeginDependencyByRoleName(eInput, roleName);
}

DCOperator::RoleMapIterator DCOperator::getEndInputs(krString::ConstantCString roleName) const
{
    return getEndDependencyByRoleName(eInput, roleName);
}

DCOperator::RoleMapIterator DCOperator::getBeginOutputs(krString::ConstantCString roleName) const
{
    return getBeginDependencyByRoleName(eOutput, roleName);
}

DCOperator::RoleMapIterator DCOperator::getEndOutputs(krString::ConstantCString roleName) const
{
    return getEndDependencyByRoleName(eOutput, roleName);
}

// Acts on the entities the edges name, so for a cross-group holder it is the holder that is shown
// or hidden, not the entity behind it. Identifiers that do not resolve are skipped.
void DCOperator::setVisibleByRoleName(EDependency which, krString::ConstantCString name, bool visible)
{
    epKernel::Group* owner = getMembership();
    if (!owner)
        return;
    for (auto it = getBeginDependencyByRoleName(which, name); it != getEndDependencyByRoleName(which, name); ++it)
        if (Entity* e = owner->getEntity(epKernel::EntityKey(it->second)))
            e->setVisible(visible);
}

void DCOperator::hideInputs(krString::ConstantCString roleName)
{
    setVisibleByRoleName(eInput, roleName, false);
}

void DCOperator::showInputs(krString::ConstantCString roleName)
{
    setVisibleByRoleName(eInput, roleName, true);
}

void DCOperator::hideOutputs(krString::ConstantCString roleName)
{
    setVisibleByRoleName(eOutput, roleName, false);
}

void DCOperator::showOutputs(krString::ConstantCString roleName)
{
    setVisibleByRoleName(eOutput, roleName, true);
}

Entity* DCOperator::getPredecessorByRoleName(krString::ConstantCString roleName)
{
    // A bare name stands for index 0. If that slot is empty the result is null, even when index 1
    // of the same name is in use.
    return getPredecessorByRole(Role(roleName, 0, true));
}

Entity* DCOperator::getSuccessorByRoleName(krString::ConstantCString roleName)
{
    return getSuccessorByRole(Role(roleName, 0, true));
}

// Walks the edge list instead of the role map, and the first edge with the role decides. An edge
// may name the group itself rather than a member; its identifier then equals the group's, and the
// group resolves the role to an entity. Unlike getInputEntity, this does not go on from a holder
// to what it refers to.
Entity* DCOperator::getPredecessorByRole(const Role& role)
{
    DCGroup* g = getDCGroup();
    if (!g)
        return nullptr;
    const DCEdge* b = nullptr;
    const DCEdge* e = nullptr;
    g->getPredecessorIterators(this, b, e);
    for (; b != e; ++b)
        if (b->first == role)
            return b->second == g->getId() ? g->resolveGroupEntityPred(role)
                                           : g->getEntity(epKernel::EntityKey(b->second));
    return nullptr;
}

Entity* DCOperator::getSuccessorByRole(const Role& role)
{
    DCGroup* g = getDCGroup();
    if (!g)
        return nullptr;
    const DCEdge* b = nullptr;
    const DCEdge* e = nullptr;
    g->getSuccessorIterators(this, b, e);
    // The same walk on the output side, where an edge that names the group is resolved by the
    // group's successor lookup.
    for (; b != e; ++b)
        if (b->first == role)
            return b->second == g->getId() ? g->resolveGroupEntitySucc(role)
                                           : g->getEntity(epKernel::EntityKey(b->second));
    return nullptr;
}

void DCOperator::dumpCognates()
{
    DCGroup* g = getDCGroup();
    std::printf("operator id %" PRIu64 " \n", getId());
    std::printf("    predecessors \n");
    // The lambda further down uses g without a test and relies on this return.
    if (!g)
        return;
    setUpIters();
    auto idOf = [](Entity* e) { return e ? e->getId() : uint64_t(0); };
    for (const DCEdge* e = m_predBegin; e != m_predEnd; ++e) {
        std::printf("        Role(%s,%d) entity id = %" PRIu64 "\n", e->first.getName().asChar(), e->first.getIndex(),
                    e->second);
        // Looks the same role up through the node, so that the edge list and the role map can be
        // compared. For a cross-group holder the two identifiers may rightly differ, because
        // getInputEntity returns the entity behind the holder.
        if (Entity* in = getInputEntity(e->first))
            std::printf("           from map Role(%s,%d) entity id = %" PRIu64 "\n", e->first.getName().asChar(),
                        e->first.getIndex(), idOf(in));
        else
            std::printf("           from map MAP CORRUPT!              \n");
    }
    std::printf("    successors \n");
    for (const DCEdge* e = m_succBegin; e != m_succEnd; ++e) {
        std::printf("        Role(%s,%d) entity id = %" PRIu64 "\n", e->first.getName().asChar(), e->first.getIndex(),
                    e->second);
        if (Entity* out = getOutputEntity(e->first))
            std::printf("           from map Role(%s,%d) entity id = %" PRIu64 "\n", e->first.getName().asChar(),
                        e->first.getIndex(), idOf(out));
        else
            std::printf("           from map MAP CORRUPT!              \n");
    }
    setUpIters();
    // Prints the edges of each neighbour that face back towards this operator: the successors of
    // its predecessors and the predecessors of its successors. In a consistent graph the
    // operator's own identifier shows up in each of these lists.
    auto cognates = [&](const DCEdge* b, const DCEdge* end, bool theirSuccessors) {
        for (const DCEdge* e = b; e != end; ++e) {
            std::printf("        entity id = %" PRIu64 "\n", e->second);
            const DCEdge* cb = nullptr;
            const DCEdge* ce = nullptr;
            Entity* other = g->getEntity(epKernel::EntityKey(e->second));
            if (theirSuccessors)
                g->getSuccessorIterators(other, cb, ce);
            else
                g->getPredecessorIterators(other, cb, ce);
            for (; cb != ce; ++cb)
                std::printf("            Role(%s,%d) entity id = %" PRIu64 "\n", cb->first.getName().asChar(),
                            cb->first.getIndex(), cb->second);
        }
    };
    std::printf("    predecessor cognates \n");
    cognates(m_predBegin, m_predEnd, true);
    std::printf("    Successor cognates \n");
    cognates(m_succBegin, m_succEnd, false);
}

void DCOperator::accept(epKernel::GraphVisitor& visitor, Entity* parent)
{
    // The dot writer receives the object as a DCOperator and as a leaf; other visitors take the
    // ordinary entity route.
    if (auto* dot = dynamic_cast<GraphDotVisitor*>(&visitor))
        dot->apply(*this, epKernel::GraphVisitor::eLeaf, parent);
    else
        Entity::accept(visitor, parent);
}

}  // namespace epDC
