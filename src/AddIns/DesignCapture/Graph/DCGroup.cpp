/*
 * Keeps the dependency graph of a group's entities and evaluates it. An edge is stored twice, in
 * the successor list of one node and the predecessor list of the other, so edits work on both
 * ends, mark what has to run again and tell the group's behaviour. Evaluation flattens the node
 * table into a plan of slots and rows, then runs nodes as their blockers finish, or just those a
 * dirty list leads to. A change of the node table goes with a copy for undo and a note for the
 * plan, which holds node addresses.
 */
#include "AddIns/DesignCapture/Graph/DCGroup.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCFoldingBulletin.h"
#include "AddIns/DesignCapture/Graph/DCGraphDot.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Base/OS/ByteOrder.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnDump.h"

namespace epDC {

using epKernel::Entity;
using epKernel::EntityKey;

namespace {

// Null until registerType has run, which create, clone and getType test for. As a static inside a
// function it is made on first use, whatever the order in which other statics are made.
kr::Reference<epKernel::EntityType>& dcGroupType()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

bool dcGroupIsOperator(const Entity* e)
{
    return DCOperator::getAsDCOperator(const_cast<Entity*>(e)) != nullptr;
}

bool dcGroupIsSimultaneousOperator(const Entity* e)
{
    DCOperator* op = DCOperator::getAsDCOperator(const_cast<Entity*>(e));
    return op && op->isSimultaneous();
}

DCGroup* dcGroupOf(const Entity* e)
{
    return e ? DCGroup::getAsDCGroup(e->getMembership()) : nullptr;
}

// The node of an entity in its own group, without making one.
DCNodeInfo* dcGroupExistingNode(const Entity* e)
{
    DCGroup* g = dcGroupOf(e);
    return g ? g->getInfo(e) : nullptr;
}

// Edits of edges record both ends' groups in the open transaction, so that
// undo gives back the edges together with the entities.
void dcGroupJoinTxn(Entity* e)
{
    if (DCGroup* g = dcGroupOf(e))
        g->transact(1);
}

Behavior* dcGroupBehaviorOf(const DCGroup* g)
{
    // One null answer stands for no group, no behaviour and a behaviour switched off, so callers
    // need a single test before they report an edit.
    if (!g)
        return nullptr;
    kr::Reference<Behavior> b = g->getBehavior();
    return !b.isNull() && b->isActive() ? b.get() : nullptr;
}

const epKernel::Type* dcGroupBuiltIn(const char* name)
{
    return epKernel::TypeRegistry::get()->getType(name);
}

}  // namespace

// ---- the stored members -----------------------------------------------------------------

// Writes and reads the group's tables: a sub-packet with the element count,
// then key and value per element (the frame identifiers plain).
class DCGroupMemberDesc : public epKernel::MemberDescBase {
public:
    enum EKind { eDefaultPreds, eDefaultSuccs, eActiveFrame, eEnt2Frames, eNodes, eDefaultFrame, eEdgeCompute };
    DCGroupMemberDesc(const char* name, EKind kind)
        : MemberDescBase(krString::CString(name), nullptr, 0, epKernel::kMemberPersistent | epKernel::kMemberTransacted),
          m_kind(kind)
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, Entity* entity) override;
    void readData(epKernel::IPFReadInterface* reader, Entity* entity) override;
    using MemberDescBase::readData;

private:
    void writeId(epKernel::IPFWriteInterface* w, uint64_t v) const
    {
        const epKernel::Type* t = dcGroupBuiltIn("UInt64");
        w->writeData(&v, t, epKernel::getRealTypeId(t, -1));
    }
    uint64_t readId(epKernel::IPFReadInterface* r) const
    {
        uint64_t v = 0;
        const epKernel::Type* t = dcGroupBuiltIn("UInt64");
        r->readData(&v, t, epKernel::getRealTypeId(t, -1));
        return v;
    }
    void writeBool(epKernel::IPFWriteInterface* w, bool v) const
    {
        const epKernel::Type* t = dcGroupBuiltIn("Bool");
        w->writeData(&v, t, epKernel::getRealTypeId(t, -1));
    }
    bool readBool(epKernel::IPFReadInterface* r) const
    {
        // True before the read, so a flag that cannot be read leaves its edge computing, as
        // happens with files that have no flags.
        bool v = true;
        const epKernel::Type* t = dcGroupBuiltIn("Bool");
        r->readData(&v, t, epKernel::getRealTypeId(t, -1));
        return v;
    }
    // A count read back: negative counts are bad data.
    bool readCount(epKernel::IPFReadInterface* r, int32_t& n) const { return r->readInt(n) && n >= 0 && r->good(); }

    EKind m_kind;
};

void DCGroupMemberDesc::writeData(epKernel::IPFWriteInterface* writer, Entity* entity)
{
    auto* g = dynamic_cast<DCGroup*>(entity);
    const epKernel::Type* roleType = dcGroupBuiltIn("Role");
    const epKernel::Type* nodeType = dcGroupBuiltIn("DCNodeInfo");
    // Both types are asked for even when just a frame identifier is to be written: with either of
    // them unregistered nothing is written for any kind.
    if (!writer || !g || !roleType || !nodeType)
        return;
    switch (m_kind) {
    case eActiveFrame: writeId(writer, g->m_activeFrame); return;
    case eDefaultFrame: writeId(writer, g->m_defaultFrame); return;
    case eDefaultPreds:
    case eDefaultSuccs: {
        const DCGroup::DefaultMap& map = m_kind == eDefaultPreds ? g->defaultPreds : g->defaultSuccs;
        writer->startSubPacket();
        writer->writeInt(map.size());
        for (const auto& e : map) {
            writer->writeData(&e.first, roleType, 0);
            writeId(writer, e.second);
        }
        writer->endSubPacket();
        return;
    }
    case eEnt2Frames: {
        // In identifier order: the tables' own order follows the history
        // of their insertions, which undo does not take back, and the same
        // graph is to give the same bytes.
        std::vector<const DCGroup::FrameTable::value_type*> entries;
        entries.reserve(g->m_ent2Frames.size());
        for (const auto& e : g->m_ent2Frames)
            entries.push_back(&e);
        std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        writer->startSubPacket();
        writer->writeInt(g->m_ent2Frames.size());
        for (const auto* e : entries) {
            writeId(writer, e->first);
            writer->writeInt(e->second.size());
            for (uint64_t frame : e->second)
                writeId(writer, frame);
        }
        writer->endSubPacket();
        return;
    }
    case eNodes:
    case eEdgeCompute: {
        // Nodes whose entity is transient or no longer found are dropped before the count is
        // written, so the count matches the records that follow. Both kinds walk the same sorted
        // selection and write the identifier first, by which the flags find their nodes on
        // reading.
        std::vector<const DCGroup::NodeTable::value_type*> nodes;
        for (const auto& e : g->m_nodes)
            if (g->_io_needPersist(e.first))
                nodes.push_back(&e);
        std::sort(nodes.begin(), nodes.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        writer->startSubPacket();
        writer->writeInt(static_cast<int>(nodes.size()));
        for (const auto* node : nodes) {
            const auto& e = *node;
            writeId(writer, e.first);
            if (m_kind == eNodes) {
                writer->writeData(&e.second, nodeType, 0);
                continue;
            }
            // The compute flags, which the node's own record leaves out.
            for (const DCNodeInfo::EdgeList* list : {e.second.getPredecessors(), e.second.getSuccessors()}) {
                // A node's record here is its identifier, the number of predecessors with their
                // flags, then the number of successors with theirs. Two predecessors and one
                // successor give id, 2, flag, flag, 1, flag. readData takes the lists in this
                // order.
                writer->writeInt(list->size());
                for (const DCEdge& edge : *list)
                    writeBool(writer, edge.first.getCompute());
            }
        }
        writer->endSubPacket();
        return;
    }
    }
}

void DCGroupMemberDesc::readData(epKernel::IPFReadInterface* reader, Entity* entity)
{
    auto* g = dynamic_cast<DCGroup*>(entity);
    const epKernel::Type* roleType = dcGroupBuiltIn("Role");
    const epKernel::Type* nodeType = dcGroupBuiltIn("DCNodeInfo");
    if (!reader || !g || !roleType || !nodeType)
        return;
    switch (m_kind) {
    case eActiveFrame: g->m_activeFrame = readId(reader); return;
    case eDefaultFrame: g->m_defaultFrame = readId(reader); return;
    case eDefaultPreds:
    case eDefaultSuccs: {
        DCGroup::DefaultMap& map = m_kind == eDefaultPreds ? g->defaultPreds : g->defaultSuccs;
        map.clear();
        reader->openSubPacket();
        int32_t n = 0;
        if (readCount(reader, n))
            for (int32_t i = 0; i < n && reader->good(); ++i) {
                Role role;
                reader->readData(&role, roleType, 0);
                const uint64_t id = readId(reader);
                // Erasing first gives a role that occurs twice its last identifier, whatever
                // insert does with a key that is already there.
                map.erase(role);
                map.insert(role, id);
            }
        reader->closeSubPacket();
        return;
    }
    case eEnt2Frames: {
        g->m_ent2Frames.clear();
        reader->openSubPacket();
        int32_t n = 0;
        if (readCount(reader, n))
            for (int32_t i = 0; i < n && reader->good(); ++i) {
                const uint64_t id = readId(reader);
                int32_t k = 0;
                if (!readCount(reader, k))
                    break;
                // The entry is made before its frames are read, so an entity stored with a count
                // of 0 comes back with an empty set and not without one.
                kr::set<uint64_t>& frames = DCGroup::entFrameSet(g->m_ent2Frames[id]);
                for (int32_t j = 0; j < k && reader->good(); ++j)
                    frames.insert(readId(reader));
            }
        reader->closeSubPacket();
        return;
    }
    case eNodes: {
        // The plan holds addresses of nodes and the dirty list their identifiers, so both are
        // given up before the table is emptied. No identifier is named, since the entire table
        // goes.
        g->nodeGraphChanged();
        g->forgetDirtyList();
        g->m_nodes.clear();
        reader->openSubPacket();
        int32_t n = 0;
        if (readCount(reader, n))
            for (int32_t i = 0; i < n && reader->good(); ++i) {
                const uint64_t id = readId(reader);
                DCNodeInfo node(g);
                reader->readData(&node, nodeType, 0);
                node.setGroup(g);
                // A node under identifier 0, or one cut off by a failed read, does not enter the
                // table. A repeated identifier replaces the earlier node.
                if (id != 0 && reader->good()) {
                    g->m_nodes.erase(id);
                    g->m_nodes.insert(id, node);
                }
            }
        reader->closeSubPacket();
        return;
    }
    case eEdgeCompute: {
        reader->openSubPacket();
        int32_t n = 0;
        if (readCount(reader, n))
            for (int32_t i = 0; i < n && reader->good(); ++i) {
                // The nodes must be in the table by now, so this member has to be read after
                // m_nodes. An identifier without a node gives null; its flags are still read to
                // the end, so that the next record starts in the right place.
                DCNodeInfo* node = g->getInfoById(readId(reader));
                for (int which = 0; which < 2; ++which) {
                    int32_t k = 0;
                    if (!readCount(reader, k))
                        break;
                    DCNodeInfo::EdgeList* list =
                        node ? (which == 0 ? node->editPredecessors() : node->editSuccessors()) : nullptr;
                    for (int32_t j = 0; j < k && reader->good(); ++j) {
                        const bool compute = readBool(reader);
                        // Counts that disagree with the node leave its edges computing.
                        if (list && k == list->size())
                            (*list)[j].first.setCompute(compute);
                    }
                }
                // Role maps of operators carry the flags too.
                if (node && node->isOperator()) {
                    // The maps hold copies of the roles, so they are filled again from the lists
                    // whose flags were just set.
                    node->_io_predMap().clear();
                    node->_io_succMap().clear();
                    for (const DCEdge& e : *node->getPredecessors()) {
                        node->_io_predMap().erase(e.first);
                        node->_io_predMap().insert(e.first, e.second);
                    }
                    for (const DCEdge& e : *node->getSuccessors()) {
                        node->_io_succMap().erase(e.first);
                        node->_io_succMap().insert(e.first, e.second);
                    }
                }
            }
        reader->closeSubPacket();
        return;
    }
    }
}

// ---- type and creation ------------------------------------------------------------------

bool DCGroup::registerType(epKernel::AddIn* addIn)
{
    // The type is given this object's address and may use it long after this call has returned,
    // hence the static.
    static epKernel::SummaryCreator<DCGroup> creator;
    kr::Reference<epKernel::EntityType> made(epKernel::GroupType::create("epDC::DCGroup", addIn, "Group", &creator).get());
    // A refused registration leaves a type from an earlier call in place. With none there, the
    // type just made is kept and completed all the same, and the result is still false.
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    if (!registered && !dcGroupType().isNull())
        return false;
    dcGroupType() = made;
    epKernel::EntityType* t = made.get();
    // A new stored member belongs in a further revision, as the default frame came with 2 and the
    // compute flags with 3; adding one to an existing revision would change what files of that
    // revision are taken to hold.
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, t, true);
    r1->addMember(new DCGroupMemberDesc("defaultPreds", DCGroupMemberDesc::eDefaultPreds));
    r1->addMember(new DCGroupMemberDesc("defaultSuccs", DCGroupMemberDesc::eDefaultSuccs));
    r1->addMember(new DCGroupMemberDesc("m_activeFrame", DCGroupMemberDesc::eActiveFrame));
    r1->addMember(new DCGroupMemberDesc("m_ent2Frames", DCGroupMemberDesc::eEnt2Frames));
    r1->addMember(new DCGroupMemberDesc("m_nodes", DCGroupMemberDesc::eNodes));
    kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
        2, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, t, false);
    r2->addMember(new DCGroupMemberDesc("m_defaultFrame", DCGroupMemberDesc::eDefaultFrame));
    // The edges' compute flags: files of revisions 1 and 2 lack them and
    // read back with every edge computing.
    kr::Reference<epKernel::MemberDescHelper> r3 = epKernel::MemberDescHelper::registerEntitySchema(
        3, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, t, false);
    r3->addMember(new DCGroupMemberDesc("m_edgeCompute", DCGroupMemberDesc::eEdgeCompute));
    return registered;
}

epKernel::EntityType* DCGroup::type()
{
    return dcGroupType().get();
}

const epKernel::EntityType& DCGroup::getType() const
{
    // Before registration the plain group type answers, so there is a type to refer to at that
    // time too.
    return dcGroupType().isNull() ? Group::getType() : *dcGroupType();
}

DCGroup::DCGroup()
{
    // The two helper objects reach the group through these pointers. The creator makes the group's
    // undo records DCGroupTxnState objects, which the keep functions and foldTxnRecords work with.
    // The other constructor has to set up the same three things.
    m_idsRewritten.group = this;
    m_frameWatcher.group = this;
    defineTxnStateCreator(&DCGroupTxnState::create);
}

DCGroup::DCGroup(epKernel::IPFContext& context) : Group(context)
{
    m_idsRewritten.group = this;
    m_frameWatcher.group = this;
    defineTxnStateCreator(&DCGroupTxnState::create);
}

DCGroup::~DCGroup() = default;

kr::Reference<DCGroup> DCGroup::create(epKernel::Document* document, bool root, int flags)
{
    // Without a document the type is not asked for and a loose group results, which is what
    // createEntity wants. With a document, an unregistered type or one the document does not allow
    // gives a null reference.
    if (document && (!type() || !document->isAllowed(*type())))
        return kr::Reference<DCGroup>();
    kr::Reference<DCGroup> g(new DCGroup());
    if (document) {
        g->setIsRootGroup(root);
        document->addEntity(kr::Reference<Entity>(g.get()), true);
    }
    // Bit 1 of the flags decides: 2 or 3 makes the group transactable, 0 or 1 does not. This comes
    // after the group has joined its document and before its creation is announced.
    g->setTransactable((flags & 2) != 0);
    g->notifyEntityCreated();
    return g;
}

kr::Reference<Entity> DCGroup::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<Entity>(create(nullptr, false, flags).get());
}

bool DCGroup::isDCGroup(const epKernel::Group* group)
{
    return dynamic_cast<const DCGroup*>(group) != nullptr;
}

DCGroup* DCGroup::getAsDCGroup(epKernel::Group* group)
{
    return dynamic_cast<DCGroup*>(group);
}

// ---- node table -------------------------------------------------------------------------

DCNodeInfo* DCGroup::getInfoById(uint64_t id) const
{
    // The address handed out is the one the evaluation plan stores, and comparing the two is how
    // relayEvalPlan notices an entry that was replaced. The node can be written through it
    // although the group is const here.
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : const_cast<DCNodeInfo*>(&it->second);
}

DCNodeInfo* DCGroup::getInfo(const Entity* entity) const
{
    return entity ? getInfoById(entity->getId()) : nullptr;
}

bool DCGroup::hasNodeInfo(const Entity* entity) const
{
    return getInfo(entity) != nullptr;
}

bool DCGroup::addInfo(Entity* entity, DCNodeInfo* node)
{
    if (!entity || !node || hasNodeInfo(entity))
        return false;
    transact(1);
    // Taken while the identifier is still without a node: the record then notes it as absent, and
    // undo takes the node out again. After the insert the node would be kept as if it had been
    // there before the step.
    keepNodeForUndoById(entity->getId());
    nodeGraphGrew(entity->getId());
    m_nodes.insert(entity->getId(), *node);
    // A node that arrives dirty was marked before the table knew it, so the group is told of it
    // here.
    if (node->isDirty())
        nodeTurnedDirty(*node);
    return true;
}

DCNodeInfo* DCGroup::addNewInfo(Entity* entity)
{
    if (!entity || hasNodeInfo(entity))
        return nullptr;
    transact(1);
    keepNodeForUndoById(entity->getId());
    nodeGraphGrew(entity->getId());
    DCNodeInfo& node = m_nodes[entity->getId()];
    node.m_group = this;
    return &node;
}

bool DCGroup::checkNodeIntegrity() const
{
    // A node has to pass twice: its key must resolve to an entity of the group, and the node must
    // find its own entity of interest.
    for (const auto& e : m_nodes)
        if (!getEntity(EntityKey(e.first)) || !e.second.getEntityOfInterest())
            return false;
    return true;
}

bool DCGroup::removeInfo(Entity* entity)
{
    DCNodeInfo* node = getInfo(entity);
    if (!node)
        return false;
    transact(1);
    nodeGraphChanged(entity->getId());
    // The loops edit the neighbours' nodes, and for an edge from the entity to itself this very
    // node, so they walk copies of both lists.
    const DCNodeInfo::EdgeList preds = *node->getPredecessors();
    const DCNodeInfo::EdgeList succs = *node->getSuccessors();
    for (const DCEdge& e : preds) {
        Entity* p = getEntity(EntityKey(e.second));
        if (DCNodeInfo* np = dcGroupExistingNode(p)) {
            np->removeFromSuccessorList(entity);
            // Losing a consumer matters only to a simultaneous operator, whose solve depends on
            // its outputs. Losing an input makes any operator run again, which the next loop sees
            // to.
            if (dcGroupIsSimultaneousOperator(p))
                np->setDirty();
        }
    }
    for (const DCEdge& e : succs) {
        Entity* s = getEntity(EntityKey(e.second));
        if (DCNodeInfo* ns = dcGroupExistingNode(s)) {
            ns->removeFromPredecessorList(entity);
            if (dcGroupIsOperator(s))
                ns->setDirty();
        }
    }
    // Looked up again, since the edits above may have changed the table; a node that is gone by
    // now counts as removed.
    node = getInfo(entity);
    if (!node)
        return true;
    keepNodeForUndo(*node);
    if (m_evaluating) {
        // The running evaluation holds the node: it goes after the run.
        node->detach();
        // finishRun in evaluate erases these identifiers when the run is over. Until then the
        // entry stays in the table, so the address in the running plan remains good.
        m_erasedDuringRun.push_back(entity->getId());
    } else {
        m_nodes.erase(entity->getId());
    }
    return true;
}

// ---- edges ------------------------------------------------------------------------------

namespace {

// Adds or removes the two ends of one edge; bit 0 for the predecessor's
// end, bit 1 for the successor's.
int dcGroupEditEnds(bool add, const Role& succRole, Entity* successor, const Role& predRole, Entity* predecessor)
{
    // Both groups are recorded before either list changes, as the ends can lie in different
    // groups. The result collects bits: 3 when both ends took the edit, 1 or 2 when just the
    // predecessor's or the successor's did, and 4 on top when the successor could get no node.
    dcGroupJoinTxn(successor);
    dcGroupJoinTxn(predecessor);
    int result = 0;
    DCNodeInfo* np = DCNodeInfo::createDCNodeInfo(predecessor);
    if (np && (add ? np->addSuccessor(predRole, successor) : np->removeSuccessor(predRole, successor))) {
        result |= 1;
        // A removed output makes a simultaneous pool solve again.
        if (add ? dcGroupIsOperator(predecessor) : dcGroupIsSimultaneousOperator(predecessor))
            np->setDirty();
    }
    DCNodeInfo* ns = DCNodeInfo::createDCNodeInfo(successor);
    if (!ns)
        return result | 4;
    if (add ? ns->addPredecessor(succRole, predecessor) : ns->removePredecessor(succRole, predecessor)) {
        result |= 2;
        // The successor is marked when it is an operator that takes the value in, or when an
        // operator produces the value. An edge between two data entities marks neither end.
        if (dcGroupIsOperator(predecessor) || dcGroupIsOperator(successor))
            ns->setDirty();
    }
    return result;
}

}  // namespace

int DCGroup::createDependency(Role succRole, Entity* successor, Role predRole, Entity* predecessor)
{
    // A result of 5 means that the predecessor took the edge and the successor has no node; the
    // mask hands 1 to the caller. Where the successor has a node, the behaviour of its group is
    // told even when neither end changed.
    const int result = dcGroupEditEnds(true, succRole, successor, predRole, predecessor);
    // Without a node at the successor the behaviour is not told.
    if (result & 4)
        return result & 3;
    if (Behavior* b = dcGroupBehaviorOf(dcGroupOf(successor)))
        b->createDependancy(succRole, successor, predRole, predecessor);
    return result;
}

int DCGroup::removeDependency(Role succRole, Entity* successor, Role predRole, Entity* predecessor)
{
    // Edited and reported as in createDependency; here the bits say which end really had an edge
    // to give up.
    const int result = dcGroupEditEnds(false, succRole, successor, predRole, predecessor);
    if (result & 4)
        return result & 3;
    if (Behavior* b = dcGroupBehaviorOf(dcGroupOf(successor)))
        b->removeDependancy(succRole, successor, predRole, predecessor);
    return result;
}

namespace {

// One more than the highest index of the name at the operator end, 0 when
// neither end is an operator.
int dcGroupNextIndex(Entity* successor, DCNodeInfo* ns, krString::ConstantCString succName, Entity* predecessor,
                     DCNodeInfo* np, krString::ConstantCString predName)
{
    // The successor is asked first, so between two operators its inputs set the number. With
    // indices 0 and 2 in use under the name the next one is 3, and the gap at 1 stays open. An
    // operator whose node is not made yet starts at 0.
    if (dcGroupIsOperator(successor))
        return ns ? ns->getLastPredecessorIndexByRoleName(succName) + 1 : 0;
    if (dcGroupIsOperator(predecessor))
        return np ? np->getLastSuccessorIndexByRoleName(predName) + 1 : 0;
    return 0;
}

}  // namespace

int DCGroup::pushBackDependency(krString::ConstantCString succRoleName, Entity* successor,
                                krString::ConstantCString predRoleName, Entity* predecessor)
{
    // Nodes are merely looked up for the count; createDependency makes those that are missing.
    // Both roles get the one index, even where their names differ and the far end has its own
    // numbering.
    const int index = dcGroupNextIndex(successor, dcGroupExistingNode(successor), succRoleName, predecessor,
                                       dcGroupExistingNode(predecessor), predRoleName);
    return createDependency(Role(succRoleName, index, true), successor, Role(predRoleName, index, true),
                            predecessor);
}

namespace {

// Links both ends under one role, the index taken by `index` once the
// nodes exist; whether both ends took the edge.
template <class IndexOf>
bool dcGroupLinkByRole(DCGroup* group, Entity* successor, Role& role, Entity* predecessor, IndexOf index)
{
    group->transact(1);
    dcGroupJoinTxn(successor);
    dcGroupJoinTxn(predecessor);
    DCNodeInfo::createDCNodeInfo(successor);
    DCNodeInfo* np = DCNodeInfo::createDCNodeInfo(predecessor);
    // Looked up after the predecessor's node was made, which may have added to the same table. The
    // index is chosen at this point because it is counted from existing nodes, and ahead of the
    // two additions because the new edge would itself raise the count.
    DCNodeInfo* ns = dcGroupExistingNode(successor);
    index(ns, np, role);
    // The ends are tried independently, so an end that refuses does not keep the other from being
    // tried. An end is marked dirty only if it took the edge, and the result is true only if both
    // did.
    const bool succAdded = np && np->addSuccessor(role, successor);
    const bool predAdded = ns && ns->addPredecessor(role, predecessor);
    if (succAdded && dcGroupIsOperator(predecessor))
        np->setDirty();
    if (predAdded && (dcGroupIsOperator(successor) || dcGroupIsOperator(predecessor)))
        ns->setDirty();
    return succAdded && predAdded;
}

}  // namespace

Role DCGroup::pushBackDependencyByRoleName(Entity* successor, krString::ConstantCString roleName, Entity* predecessor)
{
    // The callback overwrites index 0 in this very object, so the role returned carries the number
    // under which the edge was offered to both ends. The behaviour gets just the name, and hears
    // of the call whether or not the edge was taken.
    Role role(roleName, 0, true);
    dcGroupLinkByRole(this, successor, role, predecessor, [&](DCNodeInfo* ns, DCNodeInfo* np, Role& r) {
        r.setIndex(dcGroupNextIndex(successor, ns, roleName, predecessor, np, roleName));
    });
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->pushBackDependencyByRoleName(successor, roleName, predecessor);
    return role;
}

bool DCGroup::addDependencyByRole(Entity* successor, const Role& role, Entity* predecessor)
{
    // The helper wants a role it may renumber, hence the copy; the empty callback leaves it alone,
    // so the edge is offered with exactly the caller's index.
    Role given = role;
    const bool added = dcGroupLinkByRole(this, successor, given, predecessor, [](DCNodeInfo*, DCNodeInfo*, Role&) {});
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->addDependencyByRole(successor, role, predecessor);
    return added;
}

void DCGroup::erasePredecessorByRole(Entity* successor, const Role& role)
{
    // As long as no entity is connected under the role, nothing is recorded and the behaviour is
    // not told.
    DCNodeInfo* ns = dcGroupExistingNode(successor);
    Entity* predecessor = ns ? ns->getPredecessorEntityByRole(role) : nullptr;
    if (!predecessor)
        return;
    transact(1);
    dcGroupJoinTxn(predecessor);
    // The far end is edited under the same role as the near one, so this reaches edges that carry
    // one role at both ends, as the additions by role make them. A predecessor without a node
    // leaves just the near end to edit.
    if (DCNodeInfo* np = dcGroupExistingNode(predecessor)) {
        np->removeSuccessor(role, successor);
        if (dcGroupIsSimultaneousOperator(predecessor))
            np->setDirty();
    }
    ns->removePredecessor(role, predecessor);
    if (dcGroupIsOperator(successor))
        ns->setDirty();
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->erasePredecessorByRole(successor, role);
}

void DCGroup::eraseSuccessorByRole(Entity* predecessor, const Role& role)
{
    // The same from the other side: the predecessor's node finds the successor by role, and
    // without one there is neither a record nor a report.
    DCNodeInfo* np = dcGroupExistingNode(predecessor);
    Entity* successor = np ? np->getSuccessorEntityByRole(role) : nullptr;
    if (!successor)
        return;
    transact(1);
    dcGroupJoinTxn(successor);
    if (DCNodeInfo* ns = dcGroupExistingNode(successor))
        ns->removePredecessor(role, predecessor);
    np->removeSuccessor(role, successor);
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->eraseSuccessorByRole(predecessor, role);
}

int DCGroup::clearAllPredecessorsByRoleName(Entity* entity, krString::ConstantCString roleName)
{
    transact(1);
    DCNodeInfo* node = DCNodeInfo::createDCNodeInfo(entity);
    if (!node)
        return 0;
    // The range is copied before anything is removed, because iterators into an edge list do not
    // outlast edits of that list. The copy also keeps each edge's full role, index included, by
    // which the far end finds its mirror.
    kr::vector<DCEdge> range;
    for (auto it = node->getBeginPredecessorIterByRoleName(roleName);
         it != node->getEndPredecessorIterByRoleName(roleName); ++it)
        range.push_back(DCEdge(it->first, it->second));
    for (const DCEdge& e : range) {
        Entity* p = node->resolve(e.second);
        dcGroupJoinTxn(p);
        if (DCNodeInfo* np = dcGroupExistingNode(p)) {
            np->removeSuccessor(e.first, entity);
            if (dcGroupIsSimultaneousOperator(p))
                np->setDirty();
        }
    }
    // Marked even when no edge carries the name, as the number of edges removed is known only from
    // the next call.
    if (dcGroupIsOperator(entity))
        node->setDirty();
    const int n = node->removePredecessorsByRoleName(roleName);
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->clearAllPredecessorsByRoleName(entity, roleName);
    return n;
}

int DCGroup::clearAllSuccessorsByRoleName(Entity* entity, krString::ConstantCString roleName)
{
    transact(1);
    DCNodeInfo* node = DCNodeInfo::createDCNodeInfo(entity);
    if (!node)
        return 0;
    kr::vector<DCEdge> range;
    for (auto it = node->getBeginSuccessorIterByRoleName(roleName); it != node->getEndSuccessorIterByRoleName(roleName);
         ++it)
        range.push_back(DCEdge(it->first, it->second));
    for (const DCEdge& e : range) {
        Entity* s = node->resolve(e.second);
        dcGroupJoinTxn(s);
        if (DCNodeInfo* ns = dcGroupExistingNode(s))
            ns->removePredecessor(e.first, entity);
    }
    const int n = node->removeSuccessorsByRoleName(roleName);
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->clearAllSuccessorsByRoleName(entity, roleName);
    return n;
}

namespace {

// Renumbers one end and moves the mirror edges at the other ends with it.
// Raised edges are mirrored highest first and lowered ones lowest first, so
// that a mirror edge never meets one it was just moved onto.
void dcGroupShift(DCGroup* group, Entity* entity, krString::ConstantCString name, int index, bool pred, int delta)
{
    group->transact(1);
    DCNodeInfo* node = group->getInfo(entity);
    if (!node)
        return;
    // moved receives the edges with the indices they had before the shift, which is why the new
    // index is worked out below as the old one plus delta.
    kr::vector<DCEdge> moved;
    if (pred)
        delta > 0 ? node->shiftPredRoleIndexUp(name, index, moved) : node->shiftPredRoleIndexDown(name, index, moved);
    else
        delta > 0 ? node->shiftSuccRoleIndexUp(name, index, moved) : node->shiftSuccRoleIndexDown(name, index, moved);
    const int n = moved.size();
    for (int k = 0; k < n; ++k) {
        // With edges at 1, 2 and 3 raised from index 1, n is 3 and k = 0 picks moved[2]: 3 becomes
        // 4, then 2 becomes 3, then 1 becomes 2. Starting with 1 would put it on 2 while that edge
        // is still there.
        const DCEdge& e = moved[delta > 0 ? n - 1 - k : k];
        // An edge to the group itself has no far node in this table, so nothing is mirrored for
        // it; the helpers below accept the null.
        Entity* other = e.second == group->getId() ? nullptr : group->getEntity(EntityKey(e.second));
        dcGroupJoinTxn(other);
        if (DCNodeInfo* mirror = dcGroupExistingNode(other))
            mirror->renumberEdge(!pred, e.first, entity->getId(), e.first.getIndex() + delta);
    }
}

}  // namespace

void DCGroup::shiftPredRoleIndexUp(Entity* entity, krString::ConstantCString roleName, int index)
{
    // The shift reports nothing back, so the behaviour is told also when the entity has no node
    // and no edge moved. The same holds for the three functions that follow.
    dcGroupShift(this, entity, roleName, index, true, 1);
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->shiftPredRoleIndexUp(entity, roleName, index);
}

void DCGroup::shiftPredRoleIndexDown(Entity* entity, krString::ConstantCString roleName, int index)
{
    dcGroupShift(this, entity, roleName, index, true, -1);
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->shiftPredRoleIndexDown(entity, roleName, index);
}

void DCGroup::shiftSuccRoleIndexUp(Entity* entity, krString::ConstantCString roleName, int index)
{
    dcGroupShift(this, entity, roleName, index, false, 1);
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->shiftSuccRoleIndexUp(entity, roleName, index);
}

void DCGroup::shiftSuccRoleIndexDown(Entity* entity, krString::ConstantCString roleName, int index)
{
    dcGroupShift(this, entity, roleName, index, false, -1);
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->shiftSuccRoleIndexDown(entity, roleName, index);
}

void DCGroup::getPredecessorIterators(const Entity* entity, const DCEdge*& begin, const DCEdge*& end) const
{
    // Without a node both pointers are null, which a loop from begin to end takes as an empty
    // range. Otherwise they point into the node's own list and hold only until its edges change.
    DCNodeInfo* node = getInfo(entity);
    begin = node ? node->getPredecessors()->begin() : nullptr;
    end = node ? node->getPredecessors()->end() : nullptr;
}

void DCGroup::getSuccessorIterators(const Entity* entity, const DCEdge*& begin, const DCEdge*& end) const
{
    DCNodeInfo* node = getInfo(entity);
    begin = node ? node->getSuccessors()->begin() : nullptr;
    end = node ? node->getSuccessors()->end() : nullptr;
}

// ---- defaults ---------------------------------------------------------------------------

Entity* DCGroup::getPredDefault(Role role) const
{
    // Defaults are kept by identifier and looked up on each call, so the map holds no pointer that
    // could go stale when entities leave or are renumbered.
    auto it = defaultPreds.find(role);
    return it == defaultPreds.end() ? nullptr : getEntity(EntityKey(it->second));
}

Entity* DCGroup::getSuccDefault(Role role) const
{
    auto it = defaultSuccs.find(role);
    return it == defaultSuccs.end() ? nullptr : getEntity(EntityKey(it->second));
}

void DCGroup::setPredDefault(Role role, Entity* entity)
{
    // A null entity is ignored, so this cannot be used to take a default away. Erasing before
    // inserting replaces the entity an earlier call set for the role.
    if (!entity)
        return;
    transact(1);
    defaultPreds.erase(role);
    defaultPreds.insert(role, entity->getId());
}

void DCGroup::setSuccDefault(Role role, Entity* entity)
{
    if (!entity)
        return;
    transact(1);
    defaultSuccs.erase(role);
    defaultSuccs.insert(role, entity->getId());
}

namespace {

// The resolver's entity for the role, or null.
Entity* dcGroupResolved(epKernel::OutOfGroupResolver* resolver,
                        DCOutOfGroupResolver::RoleTable DCOutOfGroupResolver::*table, const Role& role)
{
    // A resolver of another class counts as having no answer, and the group's own defaults then
    // decide. The table comes as a pointer to member, so that one function serves predecessors and
    // successors.
    auto* dc = dynamic_cast<DCOutOfGroupResolver*>(resolver);
    if (!dc)
        return nullptr;
    const DCOutOfGroupResolver::RoleTable& t = dc->*table;
    auto it = t.find(role);
    return it == t.end() ? nullptr : it->second;
}

}  // namespace

Entity* DCGroup::resolveGroupEntityPred(Role role)
{
    // evaluate sets m_resolver at its start and takes it away at its end, so outside a run the
    // stored default answers. A null entity in the resolver's table falls through to the default
    // as well.
    if (Entity* e = dcGroupResolved(m_resolver, &DCOutOfGroupResolver::predecessors, role))
        return e;
    return getPredDefault(role);
}

Entity* DCGroup::resolveGroupEntitySucc(Role role)
{
    if (Entity* e = dcGroupResolved(m_resolver, &DCOutOfGroupResolver::successors, role))
        return e;
    return getSuccDefault(role);
}

// ---- dirtiness --------------------------------------------------------------------------

void DCGroup::setDirty()
{
    // The modification is announced for the first mark only; further marks cost no more than this
    // test.
    if (m_dirty)
        return;
    m_dirty = true;
    modified(Entity::eValue, nullptr);
}

void DCGroup::setClean()
{
    // Besides the flag this drops the resolver, which was lent for a run, and the identifiers of
    // modified entities. evaluate comes here only when a run has reached its end without a
    // failure, so a failed run leaves the group dirty.
    m_dirty = false;
    m_resolver = nullptr;
    m_modForcedEval.clear();
    m_evaluating = false;
}

void DCGroup::makeAllInfoDirty()
{
    DebugChannel& dirty = debugDCDirty();
    if (dirty.enabled())
        dirty.print("!!! DCGroup::makeAllInfoDirty() called\n");
    krOS::DebugChannelTab tab(dirty);
    // Used where nothing narrower is known: by forceEvaluate, and by an undo whose changed nodes
    // cannot be told. The group is marked after the loop on its own account, so it turns dirty
    // even with an empty table.
    for (auto& e : m_nodes) {
        dirty.outputSetDirty("DCGroup::makeAllInfoDirty", e.second);
        e.second.setDirty();
    }
    dirty.outputSetDirty("DCGroup::makeAllInfoDirty", this);
    setDirty();
}

void DCGroup::markExposedOperators()
{
    DebugChannel& dirty = debugDCDirty();
    if (dirty.enabled())
        dirty.print("! DCGroup::markExposedOperators() called\n");
    krOS::DebugChannelTab tab(dirty);
    for (auto& e : m_nodes) {
        // Edges to the group itself are left out when blockers and successors are laid into the
        // plan, so a change of the group reaches the nodes behind such edges through this mark.
        // With no such node the group's own flag is left alone too.
        if (!e.second.hasGroupDependancy())
            continue;
        dirty.outputSetDirty("DCGroup::markExposedOperators", e.second);
        e.second.setDirty();
        dirty.outputSetDirty("DCGroup::markExposedOperators", this);
        setDirty();
    }
}

DCEvaluationContext* DCGroup::trackingContext() const
{
    // Null for no context, for a context of another class and for one that does not track, so
    // callers report to whatever comes back.
    auto* ctx = dynamic_cast<DCEvaluationContext*>(m_evalContext.get());
    return ctx && ctx->tracking() ? ctx : nullptr;
}

void DCGroup::onEntityModified(const Entity* entity, epKernel::EntityModification& modification)
{
    // A change of visibility or suppression marks nothing here and is just passed on to the base
    // class.
    const Entity::EModificationType kind = modification.getType();
    if (entity && kind != Entity::eVisibility && kind != Entity::eSuppression) {
        if (DCNodeInfo* node = getInfo(entity)) {
            debugDCDirty().outputSetDirty("DCGroup::onEntityModified", *node);
            debugDCDirty().outputSetDirty("DCGroup::onEntityModified", this);
            node->setDirty();
            node->tellNextOfChange();
        }
        // The identifier is noted even for an entity without a node. The next evaluate moves it to
        // m_modEvalList and, if its context tracks, to the context's change list; while a run is
        // going on the group's own context is told at once.
        m_modForcedEval.push_back(entity->getId());
        if (m_evaluating)
            if (DCEvaluationContext* ctx = trackingContext())
                ctx->addToChangeList(entity);
    }
    Group::onEntityModified(entity, modification);
}

epKernel::EvaluationContext* DCGroup::getEvaluationContext(epKernel::Occurrence* occurrence,
                                                           epKernel::OutOfGroupResolver* resolver)
{
    // The occurrence and the resolver count only for the call that makes the context; later calls
    // get the same context, whatever they pass, until setEvaluationContext puts another in its
    // place.
    if (m_evalContext.isNull())
        m_evalContext = kr::Reference<epKernel::EvaluationContext>(DCEvaluationContext::create(occurrence, resolver).get());
    return m_evalContext.get();
}

void DCGroup::setEvaluationContext(epKernel::EvaluationContext* context)
{
    m_evalContext = kr::Reference<epKernel::EvaluationContext>(context);
}

namespace {

// The priority is turned round so that the smaller rank runs first: priority 0 gives 2^32 +
// 2147483647, and priority 10 gives a rank smaller by 10. The 2^32 keeps operators behind data,
// whose rank is 0. The subtraction is done in 64 bits, as the lowest priority would overflow 32.
DCEvalPlan::TieKey dcGroupTieKey(const DCNodeInfo& node, int32_t priority)
{
    // Data first, then operators by descending priority, then identifiers.
    const uint64_t rank =
        node.isOperator()
            ? (uint64_t(1) << 32) + static_cast<uint64_t>(int64_t(INT32_MAX) - int64_t(priority))
            : 0;
    return DCEvalPlan::TieKey{rank, node.getEntityId()};
}

}  // namespace

// The slot of a node of the group in the plan, or -1.
int32_t DCGroup::planSlot(const DCEvalPlan& plan, const DCNodeInfo* node)
{
    // The number in a node may stem from another plan, so it is believed only if the slot it names
    // holds this very node.
    const int32_t i = node->m_runIndex;
    if (i >= 0 && static_cast<size_t>(i) < plan.nodes.size() && plan.nodes[static_cast<size_t>(i)] == node)
        return i;
    return -1;
}

void DCGroup::doLocalUpdate(const epKernel::UpdateContext&)
{
    // Operators are gathered before any of them is called, since respondToLocalUpdate may change
    // the node table being walked. Both branches list them in node-table order; the plan merely
    // saves resolving each one. The evaluation that follows uses the group's own context.
    kr::vector<DCOperator*> operators;
    if (m_evalPlan && keepEvalPlan()) {
        // The plan resolved each operator.
        const DCEvalPlan& plan = *m_evalPlan;
        for (auto& e : m_nodes) {
            const int32_t i = planSlot(plan, &e.second);
            if (i >= 0)
                if (DCOperator* op = plan.operators[static_cast<size_t>(i)])
                    operators.push_back(op);
        }
    } else {
        for (auto& e : m_nodes)
            if (e.second.isOperator())
                if (DCOperator* op = DCOperator::getAsDCOperator(e.second.getEntityOfInterest()))
                    operators.push_back(op);
    }
    for (DCOperator* op : operators)
        op->respondToLocalUpdate();
    evaluate(getEvaluationContext(nullptr, nullptr));
}

// ---- evaluation -------------------------------------------------------------------------

namespace {

// Nodes and operators of a large group lie far apart in memory: a walk
// that knows what comes next asks for it ahead, so the misses overlap.
constexpr size_t kDCGroupAhead = 64;
// The same for loops that do little more than touch each one: with one
// line an entry, only many requests in flight keep memory busy.
constexpr int32_t kDCGroupAheadTight = 192;
// A batch freed by one node from this many edges on is checked as it is
// freed.
constexpr int32_t kDCGroupLargeBatch = 64;

inline void dcGroupPrefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The same for a line about to be written.
inline void dcGroupPrefetchToWrite(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

// Data first, then operators by descending priority, then identifiers,
// over plan numbers, with the priorities the operators have now.
struct DCGroupRunsBeforeNow {
    const DCEvalPlan* plan;
    int32_t priority(int32_t i) const
    {
        const DCOperator* op = plan->operators[i];
        return op ? static_cast<int32_t>(op->getPriority()) : 0;
    }
    bool operator()(int32_t a, int32_t b) const
    {
        const DCNodeInfo* na = plan->nodes[a];
        const DCNodeInfo* nb = plan->nodes[b];
        // Priorities decide only between two operators. Across the kinds data goes first, and what
        // is still equal falls to the smaller identifier, which is unique in the table, so the
        // order has no ties.
        if (na->isOperator() && nb->isOperator()) {
            if (priority(a) != priority(b))
                return priority(a) > priority(b);
        } else if (na->isOperator() != nb->isOperator()) {
            return !na->isOperator();
        }
        return na->getEntityId() < nb->getEntityId();
    }
};

}  // namespace

// The plan's keys give the order of ties while its operators keep the
// priorities the plan was made with; they are looked at only where a
// batch has more than one node. A batch freed by one node's edges is
// mostly in order already.
void DCGroup::sortBatch(DCEvalRun& run, size_t from)
{
    // from is the queue position of the batch's first node. Entries before it have run or were put
    // in order with their own batch, and they are not moved.
    auto begin = run.evalOrder.begin() + static_cast<std::ptrdiff_t>(from);
    auto end = run.evalOrder.end();
    if (end - begin < 2)
        return;
    const DCEvalPlan& plan = *run.plan;
    // One pass checks the priorities and whether the keys ascend.
    bool held = true;
    bool ascending = true;
    int32_t last = -1;
    for (auto it = begin; it != end; ++it) {
        if (end - it > kDCGroupAheadTight)
            if (const DCOperator* ahead = plan.operators[it[kDCGroupAheadTight]])
                dcGroupPrefetch(&ahead->m_priority);
        const int32_t at = *it;
        ascending = ascending && (last < 0 || plan.before(last, at));
        last = at;
        // One changed priority is enough to stop: the plan's keys no longer decide then, so it
        // does not matter whether they ascended up to here.
        if (const DCOperator* op = plan.operators[at])
            if (static_cast<int32_t>(op->getPriority()) != plan.priority[at]) {
                held = false;
                break;
            }
    }
    orderBatch(run, from, held, ascending);
}

void DCGroup::orderBatch(DCEvalRun& run, size_t from, bool held, bool ascending)
{
    auto begin = run.evalOrder.begin() + static_cast<std::ptrdiff_t>(from);
    auto end = run.evalOrder.end();
    if (end - begin < 2)
        return;
    if (held) {
        if (!ascending) {
            const DCEvalPlan& plan = *run.plan;
            std::sort(begin, end, [&plan](int32_t a, int32_t b) { return plan.before(a, b); });
        }
        return;
    }
    // run.plan keeps the tables alive after the group lets go of its plan, so the current run goes
    // on with the same slots, while the next evaluation builds keys from the priorities of now. A
    // plan the group has replaced already is left alone.
    std::sort(begin, end, DCGroupRunsBeforeNow{run.plan.get()});
    // Made again at the next evaluation.
    if (m_evalPlan == run.plan)
        m_evalPlan.reset();
}

const std::vector<int32_t>& DCEvalPlan::freeNodes() const
{
    // Made on first use and kept until relayEvalPlan clears freeMade. A slot without a node has a
    // count of 0 as well, so the test of the count alone would let it in.
    if (!freeMade) {
        initiallyFree.clear();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] && blockerCount[i] == 0)
                initiallyFree.push_back(static_cast<int32_t>(i));
        std::sort(initiallyFree.begin(), initiallyFree.end(),
                  [this](int32_t a, int32_t b) { return before(a, b); });
        freeMade = true;
    }
    return initiallyFree;
}

std::shared_ptr<DCEvalPlan> DCGroup::buildEvalPlan()
{
    auto made = std::make_shared<DCEvalPlan>();
    DCEvalPlan& plan = *made;
    plan.version = m_graphVersion;
    plan.priorityEpoch = DCOperator::priorityEpoch();
    ++m_evalPlansBuilt;
    // The journal of touched nodes starts again from here, because the plan made now shows the
    // table as it is. This holds even for the second plan that checkEvalPlan builds, which first
    // brings the kept one up to date.
    m_planTouched.clear();
    m_planJournalLost = false;
    const size_t n = static_cast<size_t>(m_nodes.size());
    plan.nodes.reserve(n);
    plan.operators.reserve(n);
    plan.priority.reserve(n);
    plan.tie.reserve(n);
    plan.simultaneousAt.reserve(n);
    plan.slotOf.rehash(static_cast<int>(n));
    // Slots in the order of ties, so that a run, which mostly follows
    // that order, reads the tables front to back.
    struct Entry {
        uint64_t key;
        DCNodeInfo* node;
        DCOperator* op;
        int32_t priority;
        DCEvalPlan::TieKey tie;
    };
    std::vector<Entry> entries;
    entries.reserve(n);
    for (auto& entry : m_nodes) {
        DCNodeInfo* node = &entry.second;
        DCOperator* op = node->isOperator() ? DCOperator::getAsDCOperator(node->getEntityOfInterest()) : nullptr;
        const int32_t priority = op ? static_cast<int32_t>(op->getPriority()) : 0;
        entries.push_back(Entry{entry.first, node, op, priority, dcGroupTieKey(*node, priority)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tie < b.tie; });
    for (const Entry& e : entries) {
        // All nodes are numbered before any row is laid, which lets the rows below name a
        // neighbour by its slot wherever it stands. The numbers of an earlier plan are
        // overwritten; planSlot guards against mixing the two.
        e.node->m_runIndex = static_cast<int32_t>(plan.nodes.size());
        plan.slotOf.insert(e.key, e.node->m_runIndex);
        plan.nodes.push_back(e.node);
        plan.operators.push_back(e.op);
        plan.priority.push_back(e.priority);
        plan.tie.push_back(e.tie);
        plan.simultaneousAt.push_back(e.node->isSimultaneous());
        if (e.node->isSimultaneous())
            ++plan.simultaneous;
    }
    plan.live = static_cast<int32_t>(n);

    // Who waits for whom, through computing edges to members other than
    // the group itself, counted first and then laid out per blocker.
    const uint64_t self = getId();
    plan.blockerCount.assign(n, 0);
    plan.succOwn.assign(n, 0);
    plan.predEdges.addRows(n);
    plan.succEdges.addRows(n);
    plan.blockers.addRows(n);
    plan.succ.addRows(n);
    // blocks[b] counts how often slot b occurs as a blocker. layOut gives row b that much room,
    // and the last loop of this function fills it.
    std::vector<int32_t> blocks(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const DCNodeInfo* node = plan.nodes[i];
        plan.predEdges.startAtEnd(i);
        for (const DCEdge& in : *node->getPredecessors())
            plan.predEdges.appendToLast(i, {in.second, in.first.getCompute()});
        plan.succEdges.startAtEnd(i);
        for (const DCEdge& out : *node->getSuccessors())
            plan.succEdges.appendToLast(i, {out.second, out.first.getCompute()});
        plan.blockers.startAtEnd(i);
        for (const DCEdge& in : *node->getPredecessors()) {
            // Two computing edges from one predecessor are entered twice: the count becomes 2, and
            // the predecessor's blocked row names this node twice, so its run counts down by 2. An
            // edge that does not compute, or leads to the group or to an entity without a node,
            // holds nothing back.
            if (!in.first.getCompute() || in.second == self)
                continue;
            const DCNodeInfo* p = getInfoById(in.second);
            if (!p)
                continue;
            plan.blockers.appendToLast(i, p->m_runIndex);
            ++blocks[static_cast<size_t>(p->m_runIndex)];
            ++plan.blockerCount[i];
        }
        // Unlike blockers, successors are listed whether or not their edge computes, because the
        // dirty mark spreads along both. own stays true when there are none; a single node of
        // another group sends the marking in runQueue through the branch that tells that group.
        bool own = true;
        plan.succ.startAtEnd(i);
        for (const DCEdge& out : *node->getSuccessors())
            if (DCNodeInfo* s = getInfoById(out.second)) {
                plan.succ.appendToLast(i, {s, s->m_runIndex});
                own = own && s->m_group == this;
            }
        plan.succOwn[i] = own;
    }
    plan.blocked.layOut(blocks);
    // Filled in slot order, which in a plan made from nothing is the order of ties. What a node
    // frees therefore tends to come out sorted, and sortBatch has only to check it.
    for (size_t i = 0; i < n; ++i)
        for (const int32_t* b = plan.blockers.first(i); b != plan.blockers.last(i); ++b)
            plan.blocked.push(static_cast<size_t>(*b), static_cast<int32_t>(i));
    return made;
}

DCEvalPlan& DCGroup::currentEvalPlan()
{
    // keepEvalPlan may patch the plan in place. Its false means that the plan cannot serve, and
    // one is built from nothing.
    if (!m_evalPlan || !keepEvalPlan())
        m_evalPlan = buildEvalPlan();
    return *m_evalPlan;
}

bool DCGroup::keepEvalPlan()
{
    DCEvalPlan& plan = *m_evalPlan;
    // Equal versions mean that no edit was reported since the plan was made or last patched.
    if (plan.version == m_graphVersion)
        return true;
    // A run holds it: the run keeps the plan it began with.
    if (m_planJournalLost || m_evalPlan.use_count() > 1)
        return false;
    if (!relayEvalPlan(plan))
        return false;
    // The version is raised and the journal emptied only after the patch succeeded, so that a true
    // answer stands for a plan that follows the table.
    plan.version = m_graphVersion;
    m_planTouched.clear();
    ++m_evalPlansKept;
    return true;
}

// Each touched node takes back what it put into the rows, leaves its slot
// when it left the table, takes one when it joined, and lays its rows
// again from its edges as they are now. A node that joined, left or was
// replaced in the table (an undo puts back a copy) lays the rows of its
// neighbours again as well, since they name it by slot or address.
bool DCGroup::relayEvalPlan(DCEvalPlan& plan)
{
    // Sorted and without repeats, since laying a node twice would enter its blockers twice and the
    // counts would not come down to 0.
    std::vector<uint64_t> ids(m_planTouched);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto slotOfId = [&plan](uint64_t id) -> int32_t {
        auto it = plan.slotOf.find(id);
        return it == plan.slotOf.end() ? -1 : it->second;
    };
    const size_t touched = ids.size();
    for (size_t k = 0; k < touched; ++k) {
        // Copied out of the vector, because the pushes below can move its elements.
        const uint64_t id = ids[k];
        const int32_t s = slotOfId(id);
        const DCNodeInfo* now = getInfoById(id);
        // A node still at its old address and slot is named correctly by its neighbours, so just
        // its own rows have to be laid again.
        if (s >= 0 && now == plan.nodes[static_cast<size_t>(s)])
            continue;
        if (s >= 0) {
            // The old neighbours come from the plan's rows, since the node itself may be gone. The
            // blocked row is read as well and catches nodes that wait for this one although its
            // own lists do not name them.
            const size_t i = static_cast<size_t>(s);
            for (const DCEvalPlan::PlanEdge* e = plan.predEdges.first(i); e != plan.predEdges.last(i); ++e)
                ids.push_back(e->id);
            for (const DCEvalPlan::PlanEdge* e = plan.succEdges.first(i); e != plan.succEdges.last(i); ++e)
                ids.push_back(e->id);
            for (const int32_t* b = plan.blocked.first(i); b != plan.blocked.last(i); ++b)
                ids.push_back(plan.tie[static_cast<size_t>(*b)].id);
        }
        if (now) {
            for (const DCEdge& e : *now->getPredecessors())
                ids.push_back(e.second);
            for (const DCEdge& e : *now->getSuccessors())
                ids.push_back(e.second);
        }
    }
    // Neighbours may be touched nodes themselves, so repeats are taken out again. The set is then
    // held against a quarter of the live nodes plus 64: with 1000 nodes 314 identifiers are still
    // patched, while a group of 40 nodes may patch up to 74 and so hardly meets the limit.
    if (ids.size() > touched) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    // Past a quarter of the nodes a build from nothing costs less.
    if (ids.size() > static_cast<size_t>(plan.live) / 4 + 64)
        return false;

    // Whether the edit reaches the pools: a simultaneous node, a neighbour
    // of one, or a node the pools name. One simultaneous node that joined
    // or left is let through here: the pools may follow it (below).
    bool poolsStay = plan.pools && plan.poolsBuckets == m_nodes.impl().bucket_count();
    // The bucket count is part of the test above because pools are numbered in node-table order,
    // which a rehash changes. An identifier of 0 means that there is no single node for the pools
    // to follow.
    uint64_t poolSingle = 0;
    int poolSingles = 0;
    if (poolsStay)
        for (size_t k = 0; k < touched; ++k) {
            const int32_t s = slotOfId(ids[k]);
            const DCNodeInfo* now = getInfoById(ids[k]);
            // What the node was is read from the plan, what it is from the table. Two nodes that
            // joined or left, or one that stayed and turned simultaneous, are not followed, and
            // the pools are dropped in the end.
            const bool left = s >= 0 && !now && plan.simultaneousAt[static_cast<size_t>(s)];
            const bool joined = s < 0 && now && now->isSimultaneous();
            if (left || joined) {
                poolSingle = ids[k];
                ++poolSingles;
            }
        }
    if (poolSingles != 1)
        poolSingle = 0;
    auto poolsName = [&plan](const DCNodeInfo* node) {
        return plan.pools->info2pool.contains(const_cast<DCNodeInfo*>(node)) ||
               plan.pools->blockTable.contains(const_cast<DCNodeInfo*>(node));
    };
    auto simultaneousEnd = [this, poolSingle](uint64_t id) {
        const DCNodeInfo* e = getInfoById(id);
        return e && e->isSimultaneous() && id != poolSingle;
    };
    // The node that left, as the pools name it.
    const DCNodeInfo* poolSingleWas = nullptr;

    // Everything the touched nodes put into rows is taken back.
    std::vector<int32_t> slots(ids.size(), -1);
    for (size_t k = 0; k < ids.size(); ++k) {
        const int32_t s = slotOfId(ids[k]);
        slots[k] = s;
        if (s < 0)
            continue;
        const size_t i = static_cast<size_t>(s);
        // The address is kept as the key under which the pools know the node that left; the node
        // table cannot supply it any more.
        if (poolSingle && ids[k] == poolSingle)
            poolSingleWas = plan.nodes[i];
        else if (poolsStay && (plan.simultaneousAt[i] || poolsName(plan.nodes[i])))
            poolsStay = false;
        // Old edges count as much as new ones: a neighbour of a simultaneous node had a part in
        // its pool even if the edge is gone now. The edges of today are tested in the same way
        // further down, where the rows are laid.
        if (poolsStay) {
            for (const DCEvalPlan::PlanEdge* e = plan.predEdges.first(i);
                 e != plan.predEdges.last(i) && poolsStay; ++e)
                poolsStay = !simultaneousEnd(e->id);
            for (const DCEvalPlan::PlanEdge* e = plan.succEdges.first(i);
                 e != plan.succEdges.last(i) && poolsStay; ++e)
                poolsStay = !simultaneousEnd(e->id);
        }
        // One occurrence is withdrawn for each blocker entry, so a doubled edge takes back its
        // two. The node's own blocked row is not cleared, because its entries belong to the nodes
        // that wait for it. An entry that is not found means that the rows disagree, and the patch
        // is given up.
        for (const int32_t* b = plan.blockers.first(i); b != plan.blockers.last(i); ++b)
            if (!plan.blocked.eraseOne(static_cast<size_t>(*b), s))
                return false;
        plan.blockers.clearRow(i);
        plan.blockerCount[i] = 0;
        plan.predEdges.clearRow(i);
        plan.succEdges.clearRow(i);
        plan.succ.clearRow(i);
        if (plan.reachMade)
            plan.reach.clearRow(i);
        // The flag the plan recorded is used, as the node may have left or changed its kind since.
        if (plan.simultaneousAt[i])
            --plan.simultaneous;
        plan.simultaneousAt[i] = 0;
    }
    // Slots left and taken.
    const size_t had = plan.nodes.size();
    // Slots are settled for all identifiers before any row is laid, so that rows can name each
    // other's slots whatever the order.
    for (size_t k = 0; k < ids.size(); ++k) {
        DCNodeInfo* now = getInfoById(ids[k]);
        int32_t s = slots[k];
        if (!now) {
            if (s < 0)
                continue;
            const size_t i = static_cast<size_t>(s);
            // What waited for it was laid again above; anything left means
            // edges that name it one way only.
            if (plan.blocked.size(i) != 0)
                return false;
            // The slot stays as a hole with a null node and goes on the free list. The tables do
            // not shrink, which is why loops over slots test for null.
            plan.nodes[i] = nullptr;
            plan.operators[i] = nullptr;
            plan.slotOf.erase(ids[k]);
            plan.freeSlots.push_back(s);
            --plan.live;
            slots[k] = -1;
            continue;
        }
        if (s < 0) {
            // The slot freed last is taken first, and only without one do the tables grow. Slots
            // taken this way no longer follow the order of ties, so batches after a patch may need
            // the sorting that a plan made from nothing mostly spares.
            if (!plan.freeSlots.empty()) {
                s = plan.freeSlots.back();
                plan.freeSlots.pop_back();
            } else {
                s = static_cast<int32_t>(plan.nodes.size());
                plan.nodes.push_back(nullptr);
            }
            plan.slotOf.insert(ids[k], s);
            ++plan.live;
            slots[k] = s;
        }
        // Written for nodes that kept their slot too: an undo may have put a copy in the table,
        // and both the plan's address and the copy's number have to follow.
        plan.nodes[static_cast<size_t>(s)] = now;
        now->m_runIndex = s;
    }
    const size_t n = plan.nodes.size();
    if (n != had) {
        // These tables run parallel to plan.nodes and must have its length. reach is made on
        // demand, so it grows only if it exists.
        plan.operators.resize(n, nullptr);
        plan.priority.resize(n, 0);
        plan.tie.resize(n, DCEvalPlan::TieKey{0, 0});
        plan.simultaneousAt.resize(n, 0);
        plan.blockerCount.resize(n, 0);
        plan.succOwn.resize(n, 0);
        plan.predEdges.addRows(n);
        plan.succEdges.addRows(n);
        plan.blockers.addRows(n);
        plan.blocked.addRows(n);
        plan.succ.addRows(n);
        if (plan.reachMade)
            plan.reach.addRows(n);
    }
    // The rows of the touched nodes as their edges are now.
    const uint64_t self = getId();
    for (size_t k = 0; k < ids.size(); ++k) {
        if (slots[k] < 0)
            continue;
        const int32_t s = slots[k];
        const size_t i = static_cast<size_t>(s);
        DCNodeInfo* node = plan.nodes[i];
        DCOperator* op =
            node->isOperator() ? DCOperator::getAsDCOperator(node->getEntityOfInterest()) : nullptr;
        // Nodes laid again get the priority of now, while the others keep the one the plan has for
        // them. sortBatch finds a difference when such a node comes up in a batch.
        plan.operators[i] = op;
        plan.priority[i] = op ? static_cast<int32_t>(op->getPriority()) : 0;
        plan.tie[i] = dcGroupTieKey(*node, plan.priority[i]);
        plan.simultaneousAt[i] = node->isSimultaneous();
        if (node->isSimultaneous())
            ++plan.simultaneous;
        if (poolsStay && ids[k] != poolSingle && (node->isSimultaneous() || poolsName(node)))
            poolsStay = false;
        bool own = true;
        for (const DCEdge& in : *node->getPredecessors()) {
            plan.predEdges.push(i, {in.second, in.first.getCompute()});
            if (poolsStay && simultaneousEnd(in.second))
                poolsStay = false;
            if (!in.first.getCompute() || in.second == self)
                continue;
            const DCNodeInfo* p = getInfoById(in.second);
            if (!p)
                continue;
            // -1 means that the neighbour has no slot of this plan under its number, so the row
            // cannot be written and the patch is given up.
            const int32_t b = planSlot(plan, p);
            if (b < 0)
                return false;
            plan.blockers.push(i, b);
            // Both directions and the count are written together because they have to agree: the
            // run counts down through blocked, and the next patch takes back through blockers.
            plan.blocked.push(static_cast<size_t>(b), s);
            ++plan.blockerCount[i];
        }
        for (const DCEdge& out : *node->getSuccessors()) {
            plan.succEdges.push(i, {out.second, out.first.getCompute()});
            if (DCNodeInfo* next = getInfoById(out.second)) {
                const int32_t at = planSlot(plan, next);
                if (at < 0)
                    return false;
                plan.succ.push(i, {next, at});
                own = own && next->m_group == this;
                if (poolsStay && next->isSimultaneous() && out.second != poolSingle)
                    poolsStay = false;
            }
        }
        plan.succOwn[i] = own;
        if (plan.reachMade)
            layReach(plan, i);
    }
    m_evalPlanNodesRelaid += ids.size();
    // Both lists derive from the blocker counts and the ties, so they are made anew on their next
    // use.
    plan.freeMade = false;
    plan.orderMade = false;
    if (poolsStay && poolSingle)
        poolsStay = followSinglePool(plan, poolSingle, poolSingleWas);
    // With the pools gone, the next full evaluation that has a simultaneous node gathers them from
    // the node table again.
    if (!poolsStay) {
        plan.pools.reset();
        plan.poolMarks.clear();
    }
    return true;
}

// A simultaneous node that joined or left alone, in a pool of its own
// that no plain node blocks: the pools as a gathering would make them now,
// with the pools after it in the node table's order renumbered, and its
// marks in their place. False when the edit is not of that kind.
bool DCGroup::followSinglePool(DCEvalPlan& plan, uint64_t id, const DCNodeInfo* was)
{
    // A second holder of the pools is a run, for which they must not change. An empty block table
    // means that no plain node has pool numbers stored there that would need raising or lowering.
    if (plan.pools.use_count() != 1 || !plan.pools->blockTable.empty())
        return false;
    SimultaneousSolvesPool& pools = *plan.pools;
    std::vector<DCEvalPlan::PoolMark>& marks = plan.poolMarks;
    const int count = pools.poolTable.size();
    // Marks follow their pools' order: the first of pool `p` or later.
    auto firstMarkOf = [&](int p) {
        // Binary search for the lower bound, with the marks in ascending order of their members'
        // pools. For marks of pools 0, 0, 1 and 2 the first of pool 1 is at 2, and that of pool 3
        // at 4, which is the end. SIZE_MAX reports a member that the pools do not know.
        size_t lo = 0, hi = marks.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            auto it = pools.info2pool.find(marks[mid].member);
            if (it == pools.info2pool.end())
                return size_t(SIZE_MAX);
            if (it->second < p)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    DCNodeInfo* now = getInfoById(id);
    if (!now) {
        if (!was)
            return false;
        // The node that left must have been alone in its pool, since the remaining members of a
        // larger one would have to be grouped afresh. was serves here as a key; the node need not
        // be in the table any more.
        auto it = pools.info2pool.find(const_cast<DCNodeInfo*>(was));
        if (it == pools.info2pool.end())
            return false;
        const int index = it->second;
        auto members = pools.poolTable.find(index);
        if (members == pools.poolTable.end() || members->second.size() != 1)
            return false;
        // Both bounds are found before anything is erased, because the search needs marks and pool
        // numbers that still agree.
        const size_t from = firstMarkOf(index), to = firstMarkOf(index + 1);
        if (from == SIZE_MAX || to == SIZE_MAX)
            return false;
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(from), marks.begin() + static_cast<std::ptrdiff_t>(to));
        pools.info2pool.erase(const_cast<DCNodeInfo*>(was));
        for (auto& e : pools.info2pool)
            if (e.second > index)
                --e.second;
        // With pools 0 to 3 and index 1, swapping 1 with 2 and then 2 with 3 carries the removed
        // pool to the end, where it is erased. The others keep their order and match the numbers
        // lowered above.
        for (int p = index; p + 1 < count; ++p)
            pools.poolTable[p].swap(pools.poolTable[p + 1]);
        pools.poolTable.erase(count - 1);
        return true;
    }
    // Its pool as a gathering makes it: itself, unless what it computes
    // has another simultaneous producer or a plain one; nor is it what a
    // simultaneous node computes.
    std::vector<DCEvalPlan::PoolMark> own;
    // The marks are collected on the side while the tests run, so a refusal here leaves the pools
    // as they were. Another simultaneous producer that computes the same output would share the
    // pool, and a plain producer would block it; both call for a full gathering.
    for (const DCEdge& out : *now->getSuccessors()) {
        if (!out.first.getCompute())
            continue;
        DCNodeInfo* next = getInfoById(out.second);
        if (!next)
            continue;
        own.push_back({now, next});
        for (const DCEdge& in : *next->getPredecessors()) {
            const DCNodeInfo* p = getInfoById(in.second);
            if (!p || p == now)
                continue;
            if (!p->isSimultaneous() || in.first.getCompute())
                return false;
        }
    }
    // With a simultaneous predecessor this node is itself what such a node leads to, so it may
    // touch an existing pool, and the short way is refused.
    for (const DCEdge& in : *now->getPredecessors())
        if (const DCNodeInfo* p = getInfoById(in.second))
            if (p->isSimultaneous())
                return false;
    // Its place: the pools that start before it in the node table's order.
    int index = 0;
    // Pools are counted by their first member, the node a gathering starts from, so a pool with
    // several members counts once. The walk ends at the new node, and the count is then the number
    // that a gathering would give its pool.
    for (auto& e : m_nodes) {
        const DCNodeInfo* node = &e.second;
        if (node == now)
            break;
        if (!node->isSimultaneous())
            continue;
        auto it = pools.info2pool.find(const_cast<DCNodeInfo*>(node));
        if (it == pools.info2pool.end())
            return false;
        auto members = pools.poolTable.find(it->second);
        if (members != pools.poolTable.end() && !members->second.empty() && members->second[0] == node)
            ++index;
    }
    // Searched while the pools still have their old numbers; after the raising below, the same
    // index would name the place behind the new pool's marks.
    const size_t at = firstMarkOf(index);
    if (at == SIZE_MAX)
        return false;
    marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(at), own.begin(), own.end());
    for (auto& e : pools.info2pool)
        if (e.second >= index)
            ++e.second;
    // The subscript alone makes an empty entry at the end. The swaps carry it down to index while
    // the later pools move up by one: with three pools and index 1, entry 3 changes places with 2,
    // then 2 with 1.
    pools.poolTable[count];
    for (int p = count; p > index; --p)
        pools.poolTable[p].swap(pools.poolTable[p - 1]);
    pools.poolTable[index].clear();
    pools.poolTable[index].push_back(now);
    pools.info2pool.insert(now, index);
    return true;
}

namespace {

std::vector<uint64_t> dcGroupRowIds(const DCEvalPlan& plan, const DCPlanRows<int32_t>& rows, size_t i)
{
    // The order within a row depends on slots, which can differ between two plans, so rows are
    // compared as sorted identifiers. Doubled entries stay doubled and are compared as such.
    std::vector<uint64_t> ids;
    for (const int32_t* k = rows.first(i); k != rows.last(i); ++k)
        ids.push_back(plan.tie[static_cast<size_t>(*k)].id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

template <class Row>
bool dcGroupSameRow(const Row* a, const Row* aEnd, const Row* b, const Row* bEnd,
                    bool (*same)(const Row&, const Row&))
{
    if (aEnd - a != bEnd - b)
        return false;
    for (; a != aEnd; ++a, ++b)
        if (!same(*a, *b))
            return false;
    return true;
}

}  // namespace

// Brings the kept plan up to date, builds a second one from nothing and compares the two through
// identifiers and addresses, since a node may have different slots in them. why names the first
// difference and the node where it was found, or 0 where no single node is meant.
bool DCGroup::checkEvalPlan(std::string& why)
{
    // Refused during a run, because the second plan gives the nodes new numbers, which the run
    // reads.
    if (m_evaluating) {
        why = "the group is evaluating";
        return false;
    }
    DCEvalPlan& kept = currentEvalPlan();
    reachPlan();
    if (!kept.orderMade)
        makeOrder(kept);
    const std::vector<int32_t>& keptFree = kept.freeNodes();
    // The plan from nothing, with what the kept one makes on first use;
    // its numbering is undone after.
    const uint64_t built = m_evalPlansBuilt;
    // Building counts as one more plan made and clears the journal. The count is put back on the
    // next line, and the journal was emptied already when currentEvalPlan brought the kept plan up
    // to date.
    std::shared_ptr<DCEvalPlan> freshMade = buildEvalPlan();
    m_evalPlansBuilt = built;
    DCEvalPlan& fresh = *freshMade;
    fresh.reach.addRows(fresh.nodes.size());
    for (size_t i = 0; i < fresh.nodes.size(); ++i) {
        fresh.reach.startAtEnd(i);
        layReach(fresh, i);
    }
    fresh.reachMade = true;
    makeOrder(fresh);
    SimultaneousSolvesPool freshPools;
    std::vector<DCEvalPlan::PoolMark> freshMarks;
    if (kept.pools) {
        std::vector<DCNodeInfo*> inTableOrder;
        for (auto& e : m_nodes)
            inTableOrder.push_back(&e.second);
        // Given a vector for the marks, the gathering collects pairs and leaves the nodes alone;
        // without one it would mark nodes dirty during a mere comparison.
        gatherSimultaneousConstraints(&freshPools, inTableOrder, &freshMarks);
    }
    std::vector<int32_t> freshSlot(fresh.nodes.size());
    for (size_t i = 0; i < fresh.nodes.size(); ++i)
        freshSlot[i] = static_cast<int32_t>(i);
    // Gives the nodes back their numbers in the kept plan, which buildEvalPlan had replaced. The
    // second plan's reach lists, order and pools are finished before this, while the nodes still
    // carried its numbers.
    for (size_t i = 0; i < kept.nodes.size(); ++i)
        if (kept.nodes[i])
            kept.nodes[i]->m_runIndex = static_cast<int32_t>(i);

    auto fail = [&why](const std::string& what, uint64_t id) {
        why = what + " differs at node " + std::to_string(id);
        return false;
    };
    if (kept.live != fresh.live || kept.live != m_nodes.size())
        return fail("the number of nodes (" + std::to_string(kept.live) + " kept, " +
                        std::to_string(fresh.live) + " from nothing)",
                    0);
    if (kept.simultaneous != fresh.simultaneous)
        return fail("the number of simultaneous nodes", 0);
    if (kept.slotOf.size() != kept.live ||
        kept.freeSlots.size() + static_cast<size_t>(kept.live) != kept.nodes.size())
        return fail("the slots", 0);
    // Priorities are the operators' own to change: a plan keeps those it
    // was made with, and a run that meets a changed one orders its batch by
    // the priorities of now and makes the plan again. Keys and orders are
    // compared while none changed.
    bool prioritiesHeld = true;
    for (size_t i = 0; i < kept.nodes.size(); ++i)
        if (const DCOperator* op = kept.operators[i])
            prioritiesHeld = prioritiesHeld && static_cast<int32_t>(op->getPriority()) == kept.priority[i];
    auto sameEdge = [](const DCEvalPlan::PlanEdge& a, const DCEvalPlan::PlanEdge& b) {
        return a.id == b.id && a.compute == b.compute;
    };
    auto sameNode = [](const DCEvalPlan::Succ& a, const DCEvalPlan::Succ& b) { return a.node == b.node; };
    auto idOf = [](const DCEvalPlan& plan, int32_t node) {
        return node < 0 ? uint64_t(0) : plan.tie[static_cast<size_t>(node)].id;
    };
    for (auto& e : m_nodes) {
        const uint64_t id = e.first;
        auto ks = kept.slotOf.find(id);
        auto fs = fresh.slotOf.find(id);
        if (ks == kept.slotOf.end() || fs == fresh.slotOf.end())
            return fail("the slot", id);
        const size_t k = static_cast<size_t>(ks->second);
        const size_t f = static_cast<size_t>(fs->second);
        if (kept.nodes[k] != &e.second || fresh.nodes[f] != &e.second)
            return fail("the node's address", id);
        if (kept.operators[k] != fresh.operators[f] ||
            (prioritiesHeld && kept.priority[k] != fresh.priority[f]))
            return fail("the operator or its priority", id);
        if (kept.tie[k].id != fresh.tie[f].id || (prioritiesHeld && kept.tie[k].rank != fresh.tie[f].rank))
            return fail("the order of ties", id);
        if (kept.simultaneousAt[k] != fresh.simultaneousAt[f] || kept.succOwn[k] != fresh.succOwn[f])
            return fail("the simultaneous or own-group flag", id);
        if (kept.blockerCount[k] != fresh.blockerCount[f] || kept.blockers.size(k) != kept.blockerCount[k])
            return fail("the blocker count", id);
        if (!dcGroupSameRow<DCEvalPlan::PlanEdge>(kept.predEdges.first(k), kept.predEdges.last(k),
                                                  fresh.predEdges.first(f), fresh.predEdges.last(f),
                                                  sameEdge) ||
            !dcGroupSameRow<DCEvalPlan::PlanEdge>(kept.succEdges.first(k), kept.succEdges.last(k),
                                                  fresh.succEdges.first(f), fresh.succEdges.last(f),
                                                  sameEdge))
            return fail("the edges seen", id);
        if (dcGroupRowIds(kept, kept.blockers, k) != dcGroupRowIds(fresh, fresh.blockers, f))
            return fail("what the node waits for", id);
        if (dcGroupRowIds(kept, kept.blocked, k) != dcGroupRowIds(fresh, fresh.blocked, f))
            return fail("what waits for the node", id);
        if (!dcGroupSameRow<DCEvalPlan::Succ>(kept.succ.first(k), kept.succ.last(k), fresh.succ.first(f),
                                              fresh.succ.last(f), sameNode))
            return fail("the successors marked dirty", id);
        // A slot means something only within its own plan, so it is not compared with the other
        // one but with the number the successor carries now.
        for (const DCEvalPlan::Succ* x = kept.succ.first(k); x != kept.succ.last(k); ++x)
            if (planSlot(kept, x->node) != x->slot)
                return fail("a successor's slot", id);
        if (kept.reach.size(k) != fresh.reach.size(f))
            return fail("the reach list", id);
        for (int32_t r = 0; r < kept.reach.size(k); ++r) {
            const DCEvalPlan::Reach& a = kept.reach.first(k)[r];
            const DCEvalPlan::Reach& b = fresh.reach.first(f)[r];
            if (a.entity != b.entity || idOf(kept, a.node) != idOf(fresh, b.node))
                return fail("the reach list", id);
        }
    }
    auto idsOf = [&idOf](const DCEvalPlan& plan, const std::vector<int32_t>& nodes) {
        std::vector<uint64_t> ids;
        for (int32_t i : nodes)
            ids.push_back(idOf(plan, i));
        return ids;
    };
    if (prioritiesHeld) {
        if (idsOf(kept, keptFree) != idsOf(fresh, fresh.freeNodes()))
            return fail("the nodes nothing blocks", 0);
        if (idsOf(kept, kept.order) != idsOf(fresh, fresh.order) || kept.queuedAfter != fresh.queuedAfter ||
            kept.orderComplete != fresh.orderComplete)
            return fail("the order of a listed run", 0);
    }
    // A hole has to be empty, or the next node to take the slot would inherit rows from the one
    // that left.
    for (size_t i = 0; i < kept.nodes.size(); ++i)
        if (!kept.nodes[i] &&
            (kept.blockers.size(i) || kept.blocked.size(i) || kept.succ.size(i) || kept.predEdges.size(i) ||
             kept.succEdges.size(i) || (kept.reachMade && kept.reach.size(i))))
            return fail("a free slot's rows", 0);
    if (kept.pools) {
        const SimultaneousSolvesPool& a = *kept.pools;
        bool same = a.poolTable.size() == freshPools.poolTable.size() &&
                    a.info2pool.size() == freshPools.info2pool.size() &&
                    a.blockTable.size() == freshPools.blockTable.size() &&
                    kept.poolMarks.size() == freshMarks.size();
        // Pools are compared under their numbers and with their members in order, not as mere
        // sets, since followSinglePool promises the very numbering that a gathering gives.
        for (auto& p : freshPools.poolTable) {
            auto it = a.poolTable.find(p.first);
            same = same && it != a.poolTable.end() && it->second.size() == p.second.size() &&
                   std::equal(p.second.begin(), p.second.end(), it->second.begin());
        }
        for (auto& b : freshPools.blockTable) {
            auto it = a.blockTable.find(b.first);
            same = same && it != a.blockTable.end() && it->second.size() == b.second.size() &&
                   std::equal(b.second.begin(), b.second.end(), it->second.begin());
        }
        for (size_t m = 0; same && m < freshMarks.size(); ++m)
            same = kept.poolMarks[m].member == freshMarks[m].member &&
                   kept.poolMarks[m].successor == freshMarks[m].successor;
        if (!same)
            return fail("the pools", 0);
    }
    return true;
}

// A pool grows from a simultaneous node through what it computes to the other simultaneous nodes
// that compute the same. If two of them compute one value, the first starts pool 0 and the second
// joins through that value. A plain producer of it is entered as a blocker of pool 0 twice, once
// from each member; setUpBlockingInfo counts both entries and runQueue takes both off again.
void DCGroup::gatherSimultaneousConstraints(SimultaneousSolvesPool* pool, const std::vector<DCNodeInfo*>& nodes,
                                            std::vector<DCEvalPlan::PoolMark>* marks)
{
    kr::vector<DCNodeInfo*> work;
    for (DCNodeInfo* start : nodes) {
        // A node already in a pool is skipped, so a pool gets its number from its first member in
        // the order of nodes. followSinglePool counts on this when it places a new pool.
        if (!start->isSimultaneous() || pool->info2pool.contains(start))
            continue;
        const int index = pool->poolTable.size();
        pool->info2pool.insert(start, index);
        pool->poolTable[index].push_back(start);
        work.push_back(start);
        for (int w = 0; w < work.size(); ++w) {
            DCNodeInfo* m = work[w];
            for (const DCEdge& out : *m->getSuccessors()) {
                if (!out.first.getCompute())
                    continue;
                DCNodeInfo* s = getInfoById(out.second);
                if (!s)
                    continue;
                // With marks the pairs are stored, and evaluate goes through them at each run that
                // uses the pools. Without marks the dirtiness of an output passes to its producer
                // at once.
                if (marks)
                    marks->push_back({m, s});
                else if (s->isDirty())
                    m->setDirty();
                for (const DCEdge& in : *s->getPredecessors()) {
                    DCNodeInfo* p = getInfoById(in.second);
                    if (!p)
                        continue;
                    if (p->isSimultaneous()) {
                        // A simultaneous producer whose edge does not compute neither joins the
                        // pool nor blocks it.
                        if (in.first.getCompute() && !pool->info2pool.contains(p)) {
                            pool->info2pool.insert(p, index);
                            pool->poolTable[index].push_back(p);
                            work.push_back(p);
                        }
                    } else {
                        pool->blockTable[p].push_back(index);
                    }
                }
            }
        }
        work.clear();
    }
}

void DCGroup::setUpBlockingInfo(SimultaneousSolvesPool& pool, DCEvalRun& run)
{
    const DCEvalPlan& plan = *run.plan;
    const int n = static_cast<int>(plan.nodes.size());
    // Copied, because a run counts these down to 0 while the plan's own counts have to serve the
    // next run.
    run.blockerCount.assign(plan.blockerCount.begin(), plan.blockerCount.end());
    run.evalOrder.clear();
    run.evalOrder.reserve(n);
    run.blockedPools.clear();
    // Left as it is while no run since its filling had pools.
    if (run.poolOf.size() != static_cast<size_t>(n) || run.pooled || !pool.poolTable.empty())
        run.poolOf.assign(n, -1);
    run.pooled = !pool.poolTable.empty();
    run.poolBlockerCount.assign(pool.poolTable.size(), 0);
    if (run.pooled) {
        for (auto& entry : pool.info2pool)
            run.poolOf[entry.first->m_runIndex] = entry.second;
        // A pooled node's blockers block its pool too, in node-table order.
        const uint64_t self = getId();
        for (auto& e : m_nodes) {
            const int i = planSlot(plan, &e.second);
            if (i < 0 || run.poolOf[i] < 0)
                continue;
            // The pool waits for the blockers of all its members, doubled edges included. One
            // entry in blockedPools goes with one step of the pool's count, so that runQueue can
            // take them off in pairs.
            for (const DCEdge& in : *plan.nodes[i]->getPredecessors()) {
                if (!in.first.getCompute() || in.second == self)
                    continue;
                const DCNodeInfo* p = getInfoById(in.second);
                if (!p)
                    continue;
                run.blockedPools[p->m_runIndex].push_back(run.poolOf[i]);
                ++run.poolBlockerCount[run.poolOf[i]];
            }
        }
    }
    // In plan order, which is the order of ties.
    if (!run.pooled) {
        const std::vector<int32_t>& free = plan.freeNodes();
        run.evalOrder.assign(free.begin(), free.end());
    } else {
        // A pooled node gets one more blocker, its pool. A member with one predecessor starts at 2
        // and its pool at 1; when the predecessor has run, the member drops to 1, the pool reaches
        // 0 and takes the member to 0. So no member is queued before the whole pool can be solved.
        for (int i = 0; i < n; ++i) {
            if (!plan.nodes[i])
                continue;
            if (run.poolOf[i] >= 0)
                ++run.blockerCount[i];
            if (run.blockerCount[i] == 0)
                run.evalOrder.push_back(i);
        }
    }
    sortBatch(run, 0);
    DebugChannel& dirty = debugDCDirty();
    if (dirty.enabled())
        for (auto& e : m_nodes) {
            const int i = planSlot(plan, &e.second);
            if (i >= 0 && run.blockerCount[i] == 0)
                dirty.outputAddToEvalQueue(plan.nodes[i]);
        }
    // Plain producers of what a pool computes hold it back as well. They need not be predecessors
    // of a member, so the loop over the members' own edges does not find them.
    for (auto& entry : pool.blockTable) {
        kr::vector<int>& pools = run.blockedPools[entry.first->m_runIndex];
        for (int index : entry.second) {
            pools.push_back(index);
            ++run.poolBlockerCount[index];
        }
    }
    // Pools with nothing in front of them are released here, and their members go behind the batch
    // sorted above.
    for (int p = 0; p < static_cast<int>(run.poolBlockerCount.size()); ++p) {
        if (run.poolBlockerCount[p] != 0)
            continue;
        for (DCNodeInfo* m : pool.poolTable[p])
            if (--run.blockerCount[m->m_runIndex] == 0)
                run.evalOrder.push_back(m->m_runIndex);
    }
}

namespace {

// Cleaning a node tells its operator that its graph is evaluated.
void dcGroupCleanNode(DCNodeInfo* node, DCOperator* op)
{
    if (op && node->isOperator())
        node->setCleanWith(op);
    else
        node->setClean();
}

}  // namespace

// The result counts the nodes done; -2 stands for an operator that failed and -3 for a pool that
// was not solved, and runQueue stops at either. A node that is clean already gives 0, and so does
// one whose operator is gone.
int DCGroup::evaluateThisOne(epKernel::EvaluationContext* context, int32_t index, SimultaneousSolvesPool* pool,
                             DCEvalRun& run)
{
    const DCEvalPlan& plan = *run.plan;
    DCNodeInfo* node = plan.nodes[index];
    if (!node->isDirty())
        return 0;
    if (!node->isOperator()) {
        node->setClean();
        return 1;
    }
    const int32_t poolIndex = run.poolOf[index];
    if (poolIndex >= 0) {
        // The dirty member that comes up first solves for all of them, and members cleaned with it
        // give 0 at their own turn. A pool of three that is cleaned whole thus adds 3 to the total
        // and then 0 twice.
        const kr::vector<DCNodeInfo*>& members = pool->poolTable[poolIndex];
        kr::vector<DCOperator*> ops;
        for (DCNodeInfo* m : members)
            if (m->isOperator() && plan.operators[m->m_runIndex])
                ops.push_back(plan.operators[m->m_runIndex]);
        SolverManager* manager = SolverManager::getSolverManager();
        bool solved = false;
        if (manager) {
            solved = manager->evaluate(context, ops.begin(), ops.end());
        } else {
            std::printf("\n SolverManager::evaluate: cannot find the solver !!! \n");
            std::fflush(stdout);
        }
        if (!solved)
            return -3;
        for (DCNodeInfo* m : members) {
            DCOperator* op = plan.operators[m->m_runIndex];
            // The operator's wish to stay dirty is used up here. run.keptDirty carries it to the
            // end of evaluate, where the group is marked again after setClean.
            if (op && op->m_keepDirty) {
                op->m_keepDirty = false;
                run.keptDirty = true;
                continue;
            }
            dcGroupCleanNode(m, op);
        }
        return members.size();
    }
    DCOperator* op = plan.operators[index];
    if (!op) {
        // The operator is gone: nothing to run.
        node->setClean();
        return 0;
    }
    static DebugChannel& eval = debugDCEval();
    if (eval.enabled())
        eval.outputEval(op);
    // A failed operator stays dirty, so that the next evaluation runs it
    // again.
    if (!op->evaluate(context))
        return -2;
    // Cleaned in place: this runs once per evaluated operator.
    node->m_dirty = false;
    op->setGraphChanged(false);
    return 1;
}

// The result is the number of nodes run, 0 for a clean group, -1 when nodes were left that nothing
// freed, and -2 or -3 when an operator or a pool failed. A negative result returns before
// setClean, so the group is not marked clean after a run that did not get through.
int DCGroup::evaluate(epKernel::EvaluationContext* context)
{
    DebugChannel& eval = debugDCEval();
    if (eval.enabled()) {
        if (const char* from = getEvalFrom())
            eval.print("In DCGroup::evaluate: %p from: %s\n", static_cast<void*>(this), from);
        else
            eval.print("In DCGroup::evaluate: %p\n", static_cast<void*>(this));
    }
    krOS::DebugChannelTab tab(eval);
    // Held while the run goes: operators may let go of the group.
    kr::Reference<DCGroup> hold(this);
    // A run inside a run of this group walks every node: the outer run
    // reads the list it leaves.
    const bool nested = m_evaluating;
    m_evaluating = true;
    auto* dcContext = dynamic_cast<DCEvaluationContext*>(context);
    if (dcContext) {
        // The last run's error and changes are wiped ahead of the test for a clean group, so a
        // call that finds nothing to do does not leave them standing.
        dcContext->setError(DCEvaluationContext::eNoError);
        dcContext->clearEvalChanges();
    }
    // The modifications noted before this run become its list, and the forced list is emptied for
    // those that come while it runs. This happens for a clean group too, so the list then tells of
    // changes although no node runs.
    m_modEvalList.clear();
    for (uint64_t id : m_modForcedEval) {
        m_modEvalList.insert(id);
        if (dcContext && dcContext->tracking())
            dcContext->addToChangeList(getEntity(EntityKey(id)));
    }
    m_modForcedEval.clear();
    if (!m_dirty) {
        m_evaluating = false;
        if (eval.enabled())
            eval.print("Nothing to do\n");
        return 0;
    }
    m_resolver = context ? context->getResolver() : nullptr;

    // Makes sure that there is a plan for the table as it stands, patched or new.
    // listedRunPossible below may put yet another in its place, which is why run.plan is taken
    // only after that call.
    currentEvalPlan();
    // A listed run follows the group's dirty list and does not log its steps. A run inside a run,
    // a list that is not kept, or an open debug channel therefore sends the evaluation through the
    // full queue.
    const bool listed = !nested && m_dirtyListKept && !eval.enabled() && !debugDCDirty().enabled() &&
                        listedRunPossible();
    // The run keeps its plan and tables even if an operator edits the
    // graph or evaluates the group again meanwhile.
    struct RunTables {
        DCGroup* group;
        std::unique_ptr<DCEvalRun> run;
        ~RunTables()
        {
            // The plan is let go before the tables are stored for the next run: held there, it
            // would have a second owner, and keepEvalPlan would refuse to patch it. tables is
            // declared after hold and so is destroyed first, while the group is still held.
            run->plan.reset();
            group->m_spareRun = std::move(run);
        }
    } tables{this, m_spareRun ? std::move(m_spareRun) : std::make_unique<DCEvalRun>()};
    DCEvalRun& run = *tables.run;
    run.plan = m_evalPlan;
    run.keptDirty = false;
    const DCEvalPlan& plan = *run.plan;

    auto finishRun = [this]() {
        m_evaluating = false;
        // The resolver belongs to the run; it may not outlive it.
        m_resolver = nullptr;
        // Removals asked for during the run happen here, when no loop looks at the nodes any more.
        // The undo copy and the note for the plan come before the erasing, as the copy can be
        // taken only while the node is in the table.
        for (uint64_t id : m_erasedDuringRun) {
            keepNodeForUndoById(id);
            nodeGraphChanged(id);
            m_nodes.erase(id);
        }
        m_erasedDuringRun.clear();
    };
    SimultaneousSolvesPool noPools;
    // The plan's pools, shared by a run nested in this one.
    std::shared_ptr<SimultaneousSolvesPool> pools;
    int total = 0;
    int r = 0;
    bool walked = true;
    if (listed) {
        // 1 means that the run began with the list and was finished by the queue, so from here on
        // it is treated as a full walk without failure.
        r = runListed(context, run, noPools, total);
        walked = r == 1;
        if (walked)
            r = 0;
    } else {
        if (plan.simultaneous > 0) {
            // Pools are gathered once per plan and stay with it, while the loop over the marks
            // belongs to each run: an output that is dirty makes the simultaneous node computing
            // it dirty before the queue starts. The table sizes are set from the number of
            // simultaneous nodes, as each of them opens one pool at most.
            if (!plan.pools) {
                auto made = std::make_shared<SimultaneousSolvesPool>();
                // Sized once: a pool a simultaneous node at most.
                made->info2pool.rehash(plan.simultaneous);
                made->poolTable.rehash(plan.simultaneous);
                std::vector<DCNodeInfo*> inTableOrder;
                inTableOrder.reserve(plan.nodes.size());
                for (auto& e : m_nodes)
                    inTableOrder.push_back(&e.second);
                plan.poolMarks.clear();
                gatherSimultaneousConstraints(made.get(), inTableOrder, &plan.poolMarks);
                plan.pools = std::move(made);
                plan.poolsBuckets = m_nodes.impl().bucket_count();
            }
            pools = plan.pools;
            for (const DCEvalPlan::PoolMark& mark : plan.poolMarks)
                if (mark.successor->isDirty())
                    mark.member->setDirty();
        }
        SimultaneousSolvesPool& pool = pools ? *pools : noPools;
        setUpBlockingInfo(pool, run);
        r = runQueue(context, run, pool, 0, total);
    }
    // Reached is judged against the nodes the run set out with: members
    // made while it ran wait for the next evaluation. A listed run reaches
    // every node.
    const bool reached = r == 0 && (!walked || run.evalOrder.size() == static_cast<size_t>(plan.live));
    finishRun();
    // A walk writes dirty flags straight into the nodes, and a failed listed run drops what it had
    // not visited, so in both cases only a scan of the table gives a true list. It comes after
    // finishRun, which erases the nodes removed meanwhile.
    if (walked || r != 0)
        relistDirtyNodes();
    if (r < 0)
        return r;
    // Two nodes that each compute from the other have a count of 1 apiece, so neither is queued: 0
    // entries against 2 live nodes, and the answer is -1.
    if (!reached)
        return -1;
    // In this order, since setClean would wipe the mark that keeps the group due for an operator
    // still dirty.
    setClean();
    if (run.keptDirty)
        setDirty();
    return total;
}

int DCGroup::runQueue(epKernel::EvaluationContext* context, DCEvalRun& run, SimultaneousSolvesPool& pool, size_t from,
                      int& total)
{
    const DCEvalPlan& plan = *run.plan;
    DebugChannel& eval = debugDCEval();
    DebugChannel& dirty = debugDCDirty();
    // A run reads an operator's table, its identifier (on the entity's
    // second line) and its priority and flags (on its last); the line
    // between holds the edge positions, which a run leaves alone. Asking
    // for the whole object fetched that line for half the operators.
    auto dcGroupPrefetchOperator = [](const DCOperator* op) {
        if (!op)
            return;
        const char* c = reinterpret_cast<const char*>(op);
        dcGroupPrefetch(c);
        dcGroupPrefetch(c + 64);
        // The flags follow the priority on its line.
        dcGroupPrefetch(&op->m_priority);
    };
    // What a run reads and writes of a node: its group and flags, on one
    // line in 64-bit builds.
    auto dcGroupPrefetchNode = [](const DCNodeInfo* node) {
        dcGroupPrefetchToWrite(&node->m_group);
        if (sizeof(void*) < 8)
            dcGroupPrefetchToWrite(&node->m_groupDependancy);
    };
    const size_t planSize = plan.nodes.size();
    for (size_t i = from; i < run.evalOrder.size(); ++i) {
        const int32_t index = run.evalOrder[i];
        // What is queued, else the next numbers, which a chain follows.
        const size_t ahead = i + kDCGroupAhead < run.evalOrder.size()
                                 ? static_cast<size_t>(run.evalOrder[i + kDCGroupAhead])
                                 : static_cast<size_t>(index) + kDCGroupAhead;
        // Asking ahead affects timing only. The slot 64 further on is a guess for a queue that is
        // still short, and a wrong guess changes no result. The tests for null and for the range
        // are needed because slots can be holes and the guess can run past the end.
        if (ahead < planSize) {
            // Only a dirty node's operator is read; along a chain the
            // node ahead turns dirty only as its predecessor runs.
            const DCNodeInfo* next = plan.nodes[ahead];
            if ((next && next->m_dirty) || plan.nodes[index]->m_dirty)
                dcGroupPrefetchOperator(plan.operators[ahead]);
            const size_t further = ahead + kDCGroupAhead;
            if (i + 2 * kDCGroupAhead < run.evalOrder.size())
                dcGroupPrefetchNode(plan.nodes[run.evalOrder[i + 2 * kDCGroupAhead]]);
            else if (further < planSize && plan.nodes[further])
                dcGroupPrefetchNode(plan.nodes[further]);
        }
        DCNodeInfo* n = plan.nodes[index];
        // Clean nodes go straight to the release below. What waits for them has to be freed all
        // the same, or it would not be queued and the run would count as incomplete.
        if (n->isDirty()) {
            // Successors are marked before the node runs, so they stay marked if it fails. Once an
            // operator has changed the graph, the plan's successor rows may be out of date and the
            // node's own edges are used, while the order of the run still follows the plan.
            if (plan.version != m_graphVersion) {
                // An operator changed the graph: its edges as they are now.
                n->markNextDirty();
            } else if (n->getGroup()) {
                // What DCNodeInfo::setDirty does, in place.
                const DCEvalPlan::Succ* succNodes = plan.succ.items.data();
                const DCPlanSpan succSpan = plan.succ.span[index];
                const int32_t succEnd = succSpan.end;
                if (plan.succOwn[index]) {
                    // Their group is this one, so the mark only writes
                    // their lines and waits for none of them.
                    for (int32_t k = succSpan.begin; k < succEnd; ++k) {
                        if (k + kDCGroupAheadTight < succEnd)
                            dcGroupPrefetchNode(succNodes[k + kDCGroupAheadTight].node);
                        DCNodeInfo* next = succNodes[k].node;
                        // The flag is written without telling the dirty list, which is why
                        // evaluate lists the dirty nodes afresh after a run through the queue.
                        next->m_dirty = true;
                        if (next->m_inputNotices)
                            tellInputDirty(*next, *n);
                        // An operator that evaluates this group from within the run leaves it
                        // clean at the end of that inner run, so the group's flag is tested again
                        // at each mark.
                        if (!m_dirty)
                            setDirty();
                    }
                } else {
                    for (int32_t k = succSpan.begin; k < succEnd; ++k) {
                        if (k + kDCGroupAheadTight < succEnd)
                            dcGroupPrefetchNode(succNodes[k + kDCGroupAheadTight].node);
                        DCNodeInfo* next = succNodes[k].node;
                        // The other group keeps a dirty list of its own. It is told before the
                        // flag is written, since afterwards it could not be seen that the node had
                        // been clean.
                        if (!next->m_dirty && next->m_group)
                            next->m_group->nodeTurnedDirty(*next);
                        next->m_dirty = true;
                        if (next->m_inputNotices)
                            tellInputDirty(*next, *n);
                        if (next->m_group && !next->m_group->m_dirty)
                            next->m_group->setDirty();
                    }
                }
            }
            DCOperator* op = plan.operators[index];
            int r;
            // Pooled nodes, data, nodes whose operator is gone and runs that are logged take the
            // general way through evaluateThisOne; for a single operator that way ends in the same
            // results.
            if (op && (!run.pooled || run.poolOf[index] < 0) && n->isOperator() && !eval.enabled()) {
                // The usual step, in place: an operator of its own, which
                // stays dirty when it fails.
                if (op->evaluate(context)) {
                    n->m_dirty = false;
                    op->setGraphChanged(false);
                    r = 1;
                } else {
                    r = -2;
                }
            } else {
                r = evaluateThisOne(context, index, &pool, run);
            }
            // The rest of the queue is left as it is, dirty nodes included. evaluate still closes
            // the run and lists them for the next one.
            if (r < 0) {
                return r;
            }
            total += r;
        }
        // Nothing freed, nothing to sort or announce.
        const int32_t blockedBegin = plan.blocked.span[index].begin;
        const int32_t blockedEnd = plan.blocked.span[index].end;
        if (blockedBegin == blockedEnd && run.blockedPools.empty())
            continue;
        const int32_t* blockedNodes = plan.blocked.items.data();
        const size_t from = run.evalOrder.size();
        if (blockedEnd - blockedBegin >= kDCGroupLargeBatch && run.blockedPools.empty()) {
            // A large batch is checked as it is freed, with the priority
            // lines of those about to be freed asked for ahead: nothing
            // runs meanwhile, so the priorities are the ones a check after
            // it would find.
            bool held = true;
            bool ascending = true;
            int32_t last = -1;
            for (int32_t k = blockedBegin; k < blockedEnd; ++k) {
                if (k + kDCGroupAheadTight < blockedEnd) {
                    const int32_t later = blockedNodes[k + kDCGroupAheadTight];
                    // A count of 1 says that this batch is about to free the node, so only then
                    // will its priority be read.
                    if (run.blockerCount[later] == 1)
                        if (const DCOperator* op = plan.operators[later])
                            dcGroupPrefetch(&op->m_priority);
                }
                const int32_t blocked = blockedNodes[k];
                // A node that stands in the row twice is freed at the second entry, when the count
                // reaches 0.
                if (--run.blockerCount[blocked] != 0)
                    continue;
                run.evalOrder.push_back(blocked);
                ascending = ascending && (last < 0 || plan.before(last, blocked));
                last = blocked;
                // Once false, held stays false and no further priority is read. The loop itself
                // goes on, unlike the one in sortBatch, because the remaining nodes still have to
                // be counted down.
                if (held)
                    if (const DCOperator* op = plan.operators[blocked])
                        held = static_cast<int32_t>(op->getPriority()) == plan.priority[blocked];
            }
            orderBatch(run, from, held, ascending);
        } else {
            for (int32_t k = blockedBegin; k < blockedEnd; ++k) {
                const int32_t blocked = blockedNodes[k];
                if (--run.blockerCount[blocked] == 0)
                    run.evalOrder.push_back(blocked);
            }
            // The node's own batch is counted down first, then the pools it blocks. A member freed
            // by its pool joins the same batch and is sorted with it.
            if (!run.blockedPools.empty()) {
                auto pools = run.blockedPools.find(index);
                if (pools != run.blockedPools.end())
                    for (int p : pools->second)
                        if (--run.poolBlockerCount[p] == 0)
                            for (DCNodeInfo* m : pool.poolTable[p])
                                if (--run.blockerCount[m->m_runIndex] == 0)
                                    run.evalOrder.push_back(m->m_runIndex);
            }
            sortBatch(run, from);
        }
        if (dirty.enabled())
            for (size_t k = from; k < run.evalOrder.size(); ++k)
                dirty.outputAddToEvalQueue(plan.nodes[run.evalOrder[k]]);
    }
    return 0;
}

void DCGroup::relistDirtyNodes()
{
    // The order of the entries does not matter, since runListed visits by rank. Once listed, the
    // list is marked as kept, which allows the next run to start from it.
    m_dirtyList.clear();
    for (const auto& e : m_nodes)
        if (e.second.m_dirty)
            m_dirtyList.push_back(e.first);
    m_dirtyListKept = true;
}

void DCGroup::makeOrder(DCEvalPlan& plan)
{
    plan.orderMade = true;
    plan.orderEpoch = plan.priorityEpoch;
    const int32_t n = static_cast<int32_t>(plan.nodes.size());
    // The queue of a run whose batches all keep their priorities: each
    // batch in the order of ties.
    std::vector<int32_t> count(plan.blockerCount);
    const std::vector<int32_t>& free = plan.freeNodes();
    plan.order.assign(free.begin(), free.end());
    plan.order.reserve(static_cast<size_t>(plan.live));
    plan.queuedAfter.clear();
    auto before = [&plan](int32_t a, int32_t b) { return plan.before(a, b); };
    // The queue is played through without running anything. If a frees b and c, and b frees d, the
    // order is a, b, c, d and queuedAfter is 3, 4, 4, 4: the length of the queue once the node at
    // that place has freed its batch. runListed needs this to go over to the queue midway.
    for (size_t i = 0; i < plan.order.size(); ++i) {
        const int32_t index = plan.order[i];
        const size_t batch = plan.order.size();
        for (const int32_t* k = plan.blocked.first(static_cast<size_t>(index));
             k != plan.blocked.last(static_cast<size_t>(index)); ++k)
            if (--count[static_cast<size_t>(*k)] == 0)
                plan.order.push_back(*k);
        std::sort(plan.order.begin() + static_cast<std::ptrdiff_t>(batch), plan.order.end(), before);
        plan.queuedAfter.push_back(static_cast<int32_t>(plan.order.size()));
    }
    // Nodes of a cycle are not freed, and neither is what waits behind them. The order then falls
    // short of the live nodes, which rules listed runs out.
    plan.orderComplete = plan.order.size() == static_cast<size_t>(plan.live);
    // The inverse of order: rank[slot] is a node's place in the queue, and -1 stands for holes and
    // for nodes that the order misses.
    plan.rank.assign(static_cast<size_t>(n), -1);
    for (int32_t r = 0; r < static_cast<int32_t>(plan.order.size()); ++r)
        plan.rank[plan.order[r]] = r;
    // A node of another group, or of none, is marked as the group marks
    // it, which a listed run does not follow; successors are nodes of the
    // table, so each has a slot.
    for (int32_t i = 0; i < n; ++i)
        if (plan.nodes[i] && plan.nodes[i]->m_group != this)
            plan.orderComplete = false;
    plan.listMark.assign(static_cast<size_t>(n), 0);
    plan.listEpoch = 0;
}

bool DCGroup::listedRunPossible()
{
    DCEvalPlan* plan = m_evalPlan.get();
    // Members of a pool run together and are released by pool counts, which the queue keeps and a
    // heap of single ranks does not.
    if (plan->simultaneous > 0)
        return false;
    if (!plan->orderMade)
        makeOrder(*plan);
    if (!plan->orderComplete)
        return false;
    // The epoch is shared by all operators, so it also moves for a priority in some other group.
    // Only when it has moved are this plan's operators compared one by one, and if none differs
    // the plan takes over the new epoch below.
    if (plan->orderEpoch == DCOperator::priorityEpoch())
        return true;
    // A priority changed somewhere: a plan keyed by the priorities of now
    // orders every batch as a walk with the old one would.
    for (size_t i = 0; i < plan->nodes.size(); ++i)
        if (const DCOperator* op = plan->operators[i])
            if (static_cast<int32_t>(op->getPriority()) != plan->priority[i]) {
                m_evalPlan = buildEvalPlan();
                makeOrder(*m_evalPlan);
                return m_evalPlan->orderComplete;
            }
    plan->orderEpoch = plan->priorityEpoch = DCOperator::priorityEpoch();
    return true;
}

void DCGroup::tellInputDirty(const DCNodeInfo& next, const DCNodeInfo& from)
{
    if (DCOperator* op = next.asOperator())
        op->inputTurnedDirty(from.getEntityId());
}

// Visits dirty nodes only, yet in the order the full queue would have. With the order a, b, c, an
// edge from a to c and just a dirty, the heap starts with rank 0; running a enters rank 2, and b
// is not looked at. The result is 0 when done, 1 after going over to the queue, and negative on
// failure.
int DCGroup::runListed(epKernel::EvaluationContext* context, DCEvalRun& run, SimultaneousSolvesPool& pool, int& total)
{
    // The plan is the group's own, made above: its scratch is written here.
    DCEvalPlan& plan = const_cast<DCEvalPlan&>(*run.plan);
    // Raising the epoch clears all marks at once. When the counter wraps to 0 the marks are really
    // wiped, as those of long past runs would otherwise look current.
    if (++plan.listEpoch == 0) {
        std::fill(plan.listMark.begin(), plan.listMark.end(), 0);
        plan.listEpoch = 1;
    }
    const uint32_t mark = plan.listEpoch;
    // Ranks still to visit, the least on top; what turns dirty where the
    // run has been, or outside the plan, waits for the next run.
    std::vector<int32_t> heap;
    std::vector<uint64_t> later;
    int32_t at = -1;
    auto enter = [&](int32_t r) {
        // A node enters the heap once per run, however many predecessors mark it.
        if (plan.listMark[r] == mark)
            return;
        plan.listMark[r] = mark;
        heap.push_back(r);
        std::push_heap(heap.begin(), heap.end(), std::greater<int32_t>());
    };
    auto take = [&](std::vector<uint64_t>& ids) {
        for (uint64_t id : ids) {
            const DCNodeInfo* node = getInfoById(id);
            if (!node || !node->m_dirty)
                continue;
            const int32_t i = planSlot(plan, node);
            // The -1 of a node without a slot is not greater than at, which itself starts at -1,
            // so such a node goes to the later list even before the first visit.
            const int32_t r = i < 0 ? -1 : plan.rank[static_cast<size_t>(i)];
            if (r > at)
                enter(r);
            else
                later.push_back(id);
        }
        ids.clear();
    };
    std::vector<uint64_t> listedNow;
    // Swapped out, so that m_dirtyList is empty and gathers just what turns dirty while the run
    // goes on.
    listedNow.swap(m_dirtyList);
    take(listedNow);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<int32_t>());
        at = heap.back();
        heap.pop_back();
        const int32_t index = plan.order[at];
        DCNodeInfo* n = plan.nodes[index];
        // An operator visited earlier may have cleaned this node in the meantime.
        if (!n->isDirty())
            continue;
        if (plan.version != m_graphVersion) {
            // An operator changed the graph: its edges as they are now.
            n->markNextDirty();
        } else {
            // Every node is this group's: the mark waits for none of them.
            const DCPlanSpan succSpan = plan.succ.span[static_cast<size_t>(index)];
            for (int32_t k = succSpan.begin; k < succSpan.end; ++k) {
                const DCEvalPlan::Succ& succ = plan.succ.items[static_cast<size_t>(k)];
                DCNodeInfo* next = succ.node;
                const int32_t r = plan.rank[static_cast<size_t>(succ.slot)];
                // A successor can lie behind the run, since an edge that does not compute holds
                // nothing back and so does not settle the order. It is noted only if it was clean;
                // one that is dirty already turned so earlier and was noted then.
                if (!next->m_dirty && r <= at)
                    later.push_back(next->getEntityId());
                next->m_dirty = true;
                if (next->m_inputNotices)
                    tellInputDirty(*next, *n);
                if (!m_dirty)
                    setDirty();
                // Entered whether or not it was dirty before; enter itself drops the doubles.
                if (r > at)
                    enter(r);
            }
        }
        DCOperator* op = plan.operators[index];
        int r;
        if (!n->isOperator()) {
            n->setClean();
            r = 1;
        } else if (!op) {
            // The operator is gone: nothing to run.
            n->setClean();
            r = 0;
        } else if (op->evaluate(context)) {
            n->m_dirty = false;
            op->setGraphChanged(false);
            r = 1;
        } else {
            // It stays dirty, so that the next evaluation runs it again.
            return -2;
        }
        total += r;
        // What the operator made dirty.
        take(m_dirtyList);
        if (DCOperator::priorityEpoch() != plan.orderEpoch || !m_dirtyListKept || debugDCEval().enabled() ||
            debugDCDirty().enabled()) {
            // A priority changed, the list was given up or a channel turned
            // on: the queue of a walk takes over as it stands after this
            // node ran, before it frees its batch (which is then ordered by
            // the priorities of now).
            run.blockerCount.assign(plan.blockerCount.begin(), plan.blockerCount.end());
            // Brings the counts to where the queue would have them: what the nodes before this
            // place freed is taken off, whether they ran or were clean. The batch of the current
            // node is left for the step below.
            for (int32_t j = 0; j < at; ++j) {
                const int32_t done = plan.order[j];
                for (const int32_t* k = plan.blocked.first(static_cast<size_t>(done));
                     k != plan.blocked.last(static_cast<size_t>(done)); ++k)
                    --run.blockerCount[static_cast<size_t>(*k)];
            }
            // The queue as long as it was after the place before, or the free nodes alone at the
            // first place. With the order a, b, c, d, queuedAfter 3, 4, 4, 4 and b just run, at is
            // 1 and three entries are taken; b then frees d, and the queue goes on from place 2.
            const int32_t queued =
                at > 0 ? plan.queuedAfter[at - 1] : static_cast<int32_t>(plan.freeNodes().size());
            run.evalOrder.assign(plan.order.begin(), plan.order.begin() + queued);
            run.blockedPools.clear();
            run.poolBlockerCount.clear();
            run.poolOf.assign(plan.nodes.size(), -1);
            run.pooled = false;
            const size_t batch = run.evalOrder.size();
            for (const int32_t* k = plan.blocked.first(static_cast<size_t>(index));
                 k != plan.blocked.last(static_cast<size_t>(index)); ++k)
                if (--run.blockerCount[static_cast<size_t>(*k)] == 0)
                    run.evalOrder.push_back(*k);
            sortBatch(run, batch);
            if (DebugChannel& dirty = debugDCDirty(); dirty.enabled())
                for (size_t k = batch; k < run.evalOrder.size(); ++k)
                    dirty.outputAddToEvalQueue(plan.nodes[run.evalOrder[k]]);
            const int q = runQueue(context, run, pool, static_cast<size_t>(at) + 1, total);
            return q < 0 ? q : 1;
        }
    }
    // What turned dirty where the run had already been is handed to the next run.
    m_dirtyList.insert(m_dirtyList.end(), later.begin(), later.end());
    return 0;
}

int DCGroup::forceEvaluate(epKernel::EvaluationContext* context)
{
    // Without these marks evaluate would find a clean group and return 0.
    makeAllInfoDirty();
    return evaluate(context);
}

int DCGroup::getSimPool(Entity* entity, kr::vector<Entity*>& out)
{
    out.clear();
    DCNodeInfo* node = getInfo(entity);
    if (!node)
        return 0;
    // Data has no pool of its own. The first simultaneous predecessor in its list answers for it,
    // and the search then starts from that operator.
    if (!dcGroupIsOperator(entity)) {
        for (const DCEdge& in : *node->getPredecessors()) {
            DCNodeInfo* p = getInfoById(in.second);
            if (p && p->isSimultaneous())
                return getSimPool(p->getEntityOfInterest(), out);
        }
        return 0;
    }
    if (!node->isSimultaneous())
        return 0;
    out.push_back(entity);
    kr::vector<DCNodeInfo*> work;
    kr::unordered_set<DCNodeInfo*, DCNodePtrHash> visited;
    work.push_back(node);
    visited.insert(node);
    for (int w = 0; w < work.size(); ++w) {
        // Follows edges whether or not they compute, unlike gatherSimultaneousConstraints, which
        // keeps to those that do. visited holds data and operators alike, so a cycle comes to an
        // end. The entity itself was entered before the loop, so a simultaneous operator that
        // shares nothing gives 1.
        for (const DCEdge& e : *work[w]->getSuccessors()) {
            DCNodeInfo* s = getInfoById(e.second);
            if (!s || !visited.insert(s).second)
                continue;
            for (const DCEdge& in : *s->getPredecessors()) {
                DCNodeInfo* p = getInfoById(in.second);
                if (p && p->isSimultaneous() && visited.insert(p).second) {
                    out.push_back(p->getEntityOfInterest());
                    work.push_back(p);
                }
            }
        }
    }
    return out.size();
}

// ---- cycle checks -----------------------------------------------------------------------

bool DCCycleChecker::onPreVisit(bool& stop)
{
    stop = false;
    // A back arc leads to a node whose walk is not finished, which closes a cycle. With the stop,
    // walk hands back the true returned below and run ends there; a walk that finds no cycle
    // answers false.
    if (getType() == eBackArc) {
        m_found = true;
        stop = true;
    }
    return true;
}

void DCCycleChecker::dumpPreList()
{
    std::printf("pre size = %d\n", getPreList().size());
    // The numbered handles are taken for node addresses, so this fits only walks over DCNodeInfo
    // nodes whose handle is their own address.
    for (const auto& e : getPreList())
        std::printf("   %s %d\n", static_cast<DCNodeInfo*>(e.first)->debugName().asChar(), e.second);
}

void DCCycleChecker::dumpPostList()
{
    std::printf("post size = %d\n", getPostList().size());
    for (const auto& e : getPostList())
        std::printf("   %s %d\n", static_cast<DCNodeInfo*>(e.first)->debugName().asChar(), e.second);
}

void DCCycleChecker::run(kr::unordered_map<uint64_t, DCNodeInfo, DCIdHash>& nodes)
{
    // One checker goes through all starts with a common numbering. A node seen from an earlier
    // start is not started from again, and parts of the graph that do not hang together are still
    // covered.
    for (auto& e : nodes)
        if (!hasSeen(&e.second) && walk(&e.second))
            return;
}

DCAGIterator DCReverseCycleChecker::getBeginIterator(DCAGNode* node)
{
    // The same search with predecessor edges in place of successors; the casts rely on run handing
    // in nodes of the group's table.
    return static_cast<DCNodeInfo*>(node)->beginPredIterator();
}

DCAGIterator DCReverseCycleChecker::getEndIterator(DCAGNode* node)
{
    return static_cast<DCNodeInfo*>(node)->endPredIterator();
}

bool DCGroup::check4SuccessorCycles()
{
    DCCycleChecker checker;
    checker.run(m_nodes);
    return checker.found();
}

bool DCGroup::check4PredecessorCycles()
{
    DCReverseCycleChecker checker;
    checker.run(m_nodes);
    return checker.found();
}

bool DCGroup::checkForCycles()
{
    // One direction is enough as long as both ends of the edges agree, since a cycle is still one
    // when it is walked backwards.
    return check4SuccessorCycles();
}

// ---- members joining and leaving --------------------------------------------------------

void DCGroup::addingEntity(Entity* entity)
{
    epKernel::UpdateLock lock;
    nodeGraphGrew();
    // The node is made before the behaviour, the context and the frames are told, so that they
    // find it when they ask. The group turns dirty for data as well as for operators.
    DCNodeInfo::createDCNodeInfo(entity);
    setDirty();
    if (Behavior* b = dcGroupBehaviorOf(this))
        b->addedEntity(entity);
    if (DCEvaluationContext* ctx = trackingContext())
        ctx->addToCreateList(entity);
    addingEntityToFrames(entity);
}

void DCGroup::removingEntity(Entity* entity)
{
    epKernel::UpdateLock lock;
    // A member without node may be named by edges that stay: the plan's
    // reach lists resolve it.
    if (hasNodeInfo(entity))
        nodeGraphChanged(entity->getId());
    else
        nodeGraphChanged();
    // Recorded before removeInfo cuts the edges and the entity leaves its frames, so that undo
    // finds both as they were.
    transact(1);
    removeInfo(entity);
    removingEntityFromFrames(entity);
    setDirty();
    if (DCEvaluationContext* ctx = trackingContext())
        ctx->addToDeleteList(entity);
}

// ---- reading, restoring, renumbering, copying -------------------------------------------

bool DCGroup::_io_needPersist(uint64_t id) const
{
    // An identifier that no longer resolves is treated like a transient entity: neither is
    // written.
    Entity* e = getEntity(EntityKey(id));
    return e && !e->isTransient();
}

void DCGroup::readData(epKernel::IPFReadInterface* reader)
{
    Group::readData(reader);
    // The table by pointer is made from the table by identifier, which the base call has to have
    // read first.
    loadEnt2FramesPtr();
}

void DCGroup::postRestore()
{
    Group::postRestore();
    transact(1);
    nodeGraphChanged();
    kr::vector<Entity*> members;
    getAllMembers(members);
    // Members that came without a node get one before the loop below ties the nodes to this group
    // and to their entities, so that loop covers the new ones too.
    for (int i = members.size() - 1; i >= 0; --i)
        if (!hasNodeInfo(members[i]))
            DCNodeInfo::createDCNodeInfo(members[i]);
    for (auto& e : m_nodes) {
        e.second.setGroup(this);
        e.second.refreshEntityOfInterest();
    }
}

void DCGroup::doPostRestoreUpdate()
{
    Group::doPostRestoreUpdate();
    // Operators are the ones marked; data turns dirty when the operators that lead to it are run.
    for (auto& e : m_nodes)
        if (e.second.isOperator())
            e.second.setDirty();
}

void DCGroup::handleEntityId(epKernel::TransactedObjectVisitor& visitor)
{
    // Identifiers are about to change beneath the keys of the tables, so the whole state is kept
    // for undo, and the plan is told of a change that no single identifier can name.
    keepAllForUndo();
    nodeGraphChanged();
    // Disconnected first, so that a second visit by the same visitor does not leave two
    // connections and rebuild the tables twice.
    visitor.getSignal().disconnect(&m_idsRewritten);
    visitor.getSignal().connect(&m_idsRewritten, &IdsRewritten::onEnd);
    for (auto& e : defaultPreds)
        visitor.apply(static_cast<const void*>(&e.second));
    for (auto& e : defaultSuccs)
        visitor.apply(static_cast<const void*>(&e.second));
    visitor.apply(static_cast<const void*>(&m_activeFrame));
    visitor.apply(static_cast<const void*>(&m_defaultFrame));
    // Keys of hash tables cannot change in place: copies are handed out and
    // the tables rebuilt from them at the end.
    m_visitFrameKeys.clear();
    for (auto& e : m_ent2Frames) {
        m_visitFrameKeys.push_back(e.first);
    }
    // The visitor is given the addresses of the elements. The vector must therefore be complete
    // before the first one is handed out, and must not be resized until reconstructNodes has read
    // the values.
    for (int i = 0; i < m_visitFrameKeys.size(); ++i)
        visitor.apply(static_cast<const void*>(&m_visitFrameKeys[i]));
    kr::vector<kr::vector<uint64_t>> frameIds;
    // The table is walked in the same order as for the keys, with no change in between, so entry i
    // of the frames belongs to key i. reconstructNodes pairs them by that index.
    for (auto& e : m_ent2Frames) {
        frameIds.push_back(kr::vector<uint64_t>());
        for (uint64_t f : e.second)
            frameIds.back().push_back(f);
    }
    m_visitModEval.clear();
    for (uint64_t id : m_modEvalList)
        m_visitModEval.push_back(id);
    m_visitFrameIds.swap(frameIds);
    for (auto& ids : m_visitFrameIds)
        for (uint64_t& f : ids)
            visitor.apply(static_cast<const void*>(&f));
    for (auto& e : m_nodes)
        e.second.handleEntityId(visitor);
    for (uint64_t& id : m_modForcedEval)
        visitor.apply(static_cast<const void*>(&id));
    for (uint64_t& id : m_visitModEval)
        visitor.apply(static_cast<const void*>(&id));
    Group::handleEntityId(visitor);
}

void DCGroup::reconstructNodes()
{
    keepAllForUndo();
    nodeGraphChanged();
    forgetDirtyList();
    kr::map<uint64_t, DCNodeInfo> ordered;
    // Keyed by the identifier that the node itself holds, which was rewritten, and not by the key
    // of the table, which was not. The ordered map fills the new table in ascending order,
    // whatever order the old one had.
    for (auto& e : m_nodes)
        ordered.insert(e.second.getEntityId(), e.second);
    m_nodes.clear();
    for (auto& e : ordered)
        m_nodes.insert(e.first, e.second);
    if (m_visitFrameKeys.size() == m_visitFrameIds.size()) {
        kr::map<uint64_t, kr::set<uint64_t>> frames;
        for (int i = 0; i < m_visitFrameKeys.size(); ++i) {
            // Two old keys that were given the same new identifier merge into one set of frames
            // here.
            kr::set<uint64_t>& s = frames[m_visitFrameKeys[i]];
            for (uint64_t f : m_visitFrameIds[i])
                s.insert(f);
        }
        // No keys although the table has entries means that no visit prepared copies; the table
        // then stays as it is.
        if (!m_visitFrameKeys.empty() || m_ent2Frames.empty()) {
            m_ent2Frames.clear();
            for (auto& e : frames)
                m_ent2Frames.insert(e.first, e.second);
        }
    }
    if (!m_visitModEval.empty()) {
        m_modEvalList.clear();
        for (uint64_t id : m_visitModEval)
            m_modEvalList.insert(id);
    }
    m_visitFrameKeys.clear();
    m_visitFrameIds.clear();
    m_visitModEval.clear();
    // Rebuilt from the renumbered table on next use.
    m_ent2FramesPtr.clear();
}

kr::Reference<Entity> DCGroup::clone(epKernel::CloneContext& context)
{
    epKernel::Group* target = context.getTargetOwner();
    // A target that does not take this type, or a type not registered yet, gives a null reference.
    // Without a target neither is asked for.
    if (target && (!type() || !target->isAllowed(*type())))
        return kr::Reference<Entity>();
    kr::Reference<DCGroup> g(new DCGroup());
    // Switched off while the contents are copied, and on again before the new group is announced.
    g->setTransactable(false);
    g->deepCopy(context);
    g->setTransactable(true);
    g->notifyEntityCreated();
    return kr::Reference<Entity>(g.get());
}

void DCGroup::deepCopy(epKernel::CloneContext& context)
{
    auto* source = dynamic_cast<DCGroup*>(context.getSource());
    // Copying a group onto itself leaves the tables alone. Otherwise the old state is kept for
    // undo before the first table is overwritten, and the dirty list, which named nodes of the old
    // table, is dropped.
    if (source && source != this) {
        keepAllForUndo();
        defaultPreds = source->defaultPreds;
        defaultSuccs = source->defaultSuccs;
        m_ent2Frames = source->m_ent2Frames;
        m_nodes = source->m_nodes;
        nodeGraphChanged();
        forgetDirtyList();
    }
    if (source) {
        m_activeFrame = source->m_activeFrame;
        m_defaultFrame = source->m_defaultFrame;
        m_creatingDefaultFrame = source->m_creatingDefaultFrame;
        m_modForcedEval = source->m_modForcedEval;
        m_modEvalList = source->m_modEvalList;
        m_evaluating = source->m_evaluating;
    }
    Group::deepCopy(context);
    // The nodes came over as plain copies that still name the source group, so each is given this
    // one.
    for (auto& e : m_nodes)
        e.second.setGroup(this);
    nodeGraphChanged();
}

void DCGroup::onEntityCloned(epKernel::CloneContext& context, Entity* entity)
{
    // When a whole group is cloned, the nodes come with the table in deepCopy. Only an entity
    // cloned in another way may need one made here.
    if (!(context.hasPreviousContext() && context.isCloneGroup()) && !hasNodeInfo(entity))
        DCNodeInfo::createDCNodeInfo(entity);
    Group::onEntityCloned(context, entity);
}

void DCGroup::txnDestroy()
{
    // Taken before the tables are emptied, as undo would have nothing to bring back afterwards.
    // The plan is dropped further down because it holds addresses of nodes that no longer exist.
    keepAllForUndo();
    defaultPreds.clear();
    defaultSuccs.clear();
    m_ent2Frames.clear();
    m_ent2FramesPtr.clear();
    m_nodes.clear();
    nodeGraphChanged();
    forgetDirtyList();
    m_evalPlan.reset();
    m_spareRun.reset();
    m_resolver = nullptr;
    m_activeFrame = 0;
    m_defaultFrame = 0;
    m_dirty = false;
    m_modForcedEval.clear();
    m_modEvalList.clear();
    m_evalContext = kr::Reference<epKernel::EvaluationContext>();
    Group::txnDestroy();
}

// ---- undo state -------------------------------------------------------------------------

DCGroup::DCGroupTxnState* DCGroup::openTxnRecord() const
{
    // While a restore writes the tables no record counts as open, so its writes are not kept as if
    // they were edits of the step.
    if (!m_lastRecord || m_restoring)
        return nullptr;
    // The last record is only trusted while it is the current one.
    return getTxnState() == static_cast<epKernel::ITxnState*>(m_lastRecord) ? m_lastRecord : nullptr;
}

void DCGroup::keepNodeForUndo(const DCNodeInfo& node)
{
    DCGroupTxnState* record = openTxnRecord();
    // A whole record has the state of every node already, which spares the lookup below.
    if (!record || record->m_whole)
        return;
    // Copies of nodes (in records, in callers) are not the table's.
    const uint64_t id = node.getEntityId();
    if (getInfoById(id) == &node)
        record->keepNode(*this, id);
}

void DCGroup::keepNodeForUndoById(uint64_t id)
{
    // Works for an identifier without a node too; the record then notes the absence, which a call
    // with the node itself could not express.
    DCGroupTxnState* record = openTxnRecord();
    if (record)
        record->keepNode(*this, id);
}

void DCGroup::keepFramesForUndo(uint64_t id)
{
    if (DCGroupTxnState* record = openTxnRecord())
        record->keepFrames(*this, id);
}

void DCGroup::keepAllForUndo()
{
    // To be called while the tables still show the state before the edit, because makeWhole works
    // backwards from what it is given.
    if (DCGroupTxnState* record = openTxnRecord())
        record->makeWhole(m_nodes, m_ent2Frames);
}

kr::Reference<epKernel::ITxnState> DCGroup::DCGroupTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new DCGroupTxnState());
}

DCGroup::DCGroupTxnState::~DCGroupTxnState() = default;

bool DCGroup::DCGroupTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = GroupTxnState::cache(object, type);
    auto* g = static_cast<DCGroup*>(static_cast<epKernel::TransactedObject*>(object));
    if (&m_defaultPreds != &g->defaultPreds)
        m_defaultPreds = g->defaultPreds;
    if (&m_defaultSuccs != &g->defaultSuccs)
        m_defaultSuccs = g->defaultSuccs;
    m_nodesAbsent.clear();
    m_framesAbsent.clear();
    // Creation and deletion give back or take away everything.
    m_whole = type != eModification;
    // A modification starts with empty tables and collects entries as the edits announce them, so
    // its size follows the edit and not the group. Creation and deletion copy both tables at once.
    if (m_whole) {
        if (&m_ent2Frames != &g->m_ent2Frames)
            m_ent2Frames = g->m_ent2Frames;
        if (&m_nodes != &g->m_nodes)
            m_nodes = g->m_nodes;
    } else {
        m_ent2Frames.clear();
        m_nodes.clear();
    }
    m_activeFrame = g->m_activeFrame;
    m_defaultFrame = g->m_defaultFrame;
    // From now on the group's edits are kept in this record, as long as openTxnRecord finds it to
    // be the current one.
    g->m_lastRecord = this;
    return result;
}

void DCGroup::DCGroupTxnState::keepNode(const DCGroup& group, uint64_t id)
{
    // The first state counts, and a later edit of the same node in the step must not replace it.
    // An identifier is either kept or noted as absent, not both. For a node 7 that the edit is
    // about to add, the absence is noted, and undo then erases 7.
    if (m_whole || m_nodes.contains(id) || m_nodesAbsent.contains(id))
        return;
    if (const DCNodeInfo* node = group.getInfoById(id))
        m_nodes.insert(id, *node);
    else
        m_nodesAbsent.insert(id);
}

void DCGroup::DCGroupTxnState::keepFrames(const DCGroup& group, uint64_t id)
{
    if (m_whole || m_ent2Frames.contains(id) || m_framesAbsent.contains(id))
        return;
    // The same rule for frame sets: kept as they were at the first edit, or noted as absent.
    auto it = group.m_ent2Frames.find(id);
    if (it != group.m_ent2Frames.end())
        m_ent2Frames.insert(id, it->second);
    else
        m_framesAbsent.insert(id);
}

void DCGroup::DCGroupTxnState::makeWhole(const NodeTable& nodesNow, const FrameTable& framesNow)
{
    if (m_whole)
        return;
    // Works back from the given tables to the state before the step. If 1 was changed and 3 added,
    // the record has the old 1 and the absence of 3; from 1, 2 and 3 it erases 3, puts the old 1
    // back, and 2 comes along unchanged. Built in locals, because the record's own entries are
    // read until the swap.
    NodeTable nodes = nodesNow;
    for (uint64_t id : m_nodesAbsent)
        nodes.erase(id);
    for (const auto& e : m_nodes) {
        auto it = nodes.find(e.first);
        if (it != nodes.end())
            it->second = e.second;
        else
            nodes.insert(e.first, e.second);
    }
    FrameTable frames = framesNow;
    for (uint64_t id : m_framesAbsent)
        frames.erase(id);
    for (const auto& e : m_ent2Frames) {
        auto it = frames.find(e.first);
        if (it != frames.end())
            it->second = e.second;
        else
            frames.insert(e.first, e.second);
    }
    m_nodes.swap(nodes);
    m_ent2Frames.swap(frames);
    m_nodesAbsent.clear();
    m_framesAbsent.clear();
    m_whole = true;
}

void DCGroup::DCGroupTxnState::absorbNewer(const DCGroupTxnState& newer)
{
    if (m_whole)
        return;
    // Whole tables of the newer step are the state between the two.
    if (newer.m_whole) {
        // The newer record's tables show the state just after this step, so they stand in the
        // place of the present tables when this record is completed.
        makeWhole(newer.m_nodes, newer.m_ent2Frames);
        return;
    }
    // What the newer step changed first keeps its state from before it.
    for (const auto& e : newer.m_nodes)
        if (!m_nodes.contains(e.first) && !m_nodesAbsent.contains(e.first))
            m_nodes.insert(e.first, e.second);
    // Where this record keeps a node, the node existed before both steps and the older one removed
    // it, so the absence seen by the newer step is passed over.
    for (uint64_t id : newer.m_nodesAbsent)
        if (!m_nodes.contains(id))
            m_nodesAbsent.insert(id);
    for (const auto& e : newer.m_ent2Frames)
        if (!m_ent2Frames.contains(e.first) && !m_framesAbsent.contains(e.first))
            m_ent2Frames.insert(e.first, e.second);
    for (uint64_t id : newer.m_framesAbsent)
        if (!m_ent2Frames.contains(id))
            m_framesAbsent.insert(id);
}

void DCGroup::foldTxnRecords(epKernel::ITxnState* older, epKernel::ITxnState* newer)
{
    // The base class folds its part first. Records of another class, or a record to be folded into
    // itself, leave the tables of this class as they are.
    foldGroupTxnRecords(older, newer);
    auto* mine = dynamic_cast<DCGroupTxnState*>(older);
    auto* theirs = dynamic_cast<DCGroupTxnState*>(newer);
    if (!mine || !theirs || mine == theirs)
        return;
    mine->absorbNewer(*theirs);
    // The newer record goes with its bulletin.
    if (m_lastRecord == theirs)
        m_lastRecord = mine;
}

kr::Reference<epKernel::Bulletin> DCGroup::createBulletin(int kind)
{
    return DCFoldingBulletin<DCGroup>::create(this, kind);
}

namespace {

// Exchanges the kept entries of one table with the live ones: what was
// absent leaves, what was present comes back, and the record then holds the
// entries as the live table had them, for the way back.
template <class Table>
void dcGroupExchangeKept(Table& live, Table& kept, DCGroup::IdSet& absent)
{
    // With 1 changed and 3 added by the step, the record has the old 1 and the absence of 3. The
    // exchange takes 3 out of the live table and puts the old 1 back, and the record is left with
    // 3 and the new 1, so the same call once more redoes the step.
    Table keptNow;
    DCGroup::IdSet absentNow;
    for (uint64_t id : absent) {
        auto it = live.find(id);
        if (it == live.end()) {
            absentNow.insert(id);
            continue;
        }
        keptNow.insert(id, it->second);
        live.erase(id);
    }
    for (auto& e : kept) {
        auto it = live.find(e.first);
        if (it != live.end()) {
            keptNow.insert(e.first, it->second);
            it->second = e.second;
        } else {
            absentNow.insert(e.first);
            live.insert(e.first, e.second);
        }
    }
    kept.swap(keptNow);
    absent.swap(absentNow);
}

}  // namespace

// The nodes an undo or redo of a modification step gives back: those the
// record exchanged, and those of every entity the step's transaction
// recorded (or of the entity owning a recorded object). Marked dirty,
// their runs reach what follows them; the rest of the group is as the step
// found it. False when the step's transaction cannot be told, so that the
// caller marks every node.
bool DCGroup::DCGroupTxnState::markStepTouched(DCGroup& g) const
{
    const DCGroupTxnState& record = *this;
    // Outside undo and redo there is no step to read, and the caller marks all nodes instead.
    epKernel::TransactionManager* manager = epKernel::TransactedObject::getActiveTxnMgr();
    if (!manager || !(manager->isUndoing() || manager->isRedoing()))
        return false;
    // Undo and redo replay the group's bulletin of the step while it is
    // the group's last.
    const epKernel::Bulletin* own = g.getLastBulletin();
    epKernel::Transaction* step = own && own->getTxnState() == &record ? own->getTransaction() : nullptr;
    // Reached when the group has no last bulletin, when that bulletin carries some other record,
    // or when it belongs to no transaction.
    if (!step)
        return false;
    kr::vector<uint64_t> touched;
    // The exchange has run by now and the record holds the opposite state, but its entries and
    // absences together still name the same identifiers, in undo as in redo.
    for (const auto& e : record.m_nodes)
        touched.push_back(e.first);
    for (uint64_t id : record.m_nodesAbsent)
        touched.push_back(id);
    for (const auto& e : record.m_ent2Frames)
        touched.push_back(e.first);
    for (uint64_t id : record.m_framesAbsent)
        touched.push_back(id);
    kr::vector<kr::Reference<epKernel::Bulletin>> bulletins;
    for (const kr::Reference<epKernel::GroupBulletin>& list : step->getGroupBulletins()) {
        if (list.isNull())
            continue;
        list->getBullletins(bulletins);
        for (const kr::Reference<epKernel::Bulletin>& b : bulletins) {
            const epKernel::TransactedObject* object = b.isNull() ? nullptr : b->getObject();
            // A recorded object that is no entity counts for its owner.
            const epKernel::Entity* entity = object && object->isEntity()
                                                 ? static_cast<const epKernel::Entity*>(object)
                                                 : (object ? object->getOwner() : nullptr);
            // The recorded entity and its owners are tried in turn, eight at most, and the first
            // with a node in this group is taken. A recorded part two levels below an operator
            // thus marks the operator.
            for (int up = 0; entity && up < 8; ++up, entity = entity->getOwner())
                if (g.hasNodeInfo(entity)) {
                    touched.push_back(entity->getId());
                    break;
                }
        }
    }
    // An identifier whose node the exchange took away finds nothing and is passed over; one that
    // was collected twice is just marked twice.
    for (uint64_t id : touched)
        if (DCNodeInfo* node = g.getInfoById(id))
            node->setDirty();
    // Operators that read the group itself follow any change of it.
    g.markExposedOperators();
    g.setDirty();
    return true;
}

bool DCGroup::DCGroupTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // This combination of status and type asks for no exchange, so the record keeps the state it
    // holds for a later call.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool result = GroupTxnState::restore(object, status, type);
    auto* g = static_cast<DCGroup*>(static_cast<epKernel::TransactedObject*>(object));
    // Keeps openTxnRecord from handing out a record while the tables are exchanged. It is lifted
    // at the very end, after the dirty marks have been set.
    g->m_restoring = true;
    // Swapped and not copied, so that the record afterwards holds the state it replaced and the
    // next restore leads the other way.
    m_defaultPreds.swap(g->defaultPreds);
    m_defaultSuccs.swap(g->defaultSuccs);
    if (m_whole) {
        m_ent2Frames.swap(g->m_ent2Frames);
        m_nodes.swap(g->m_nodes);
        g->nodeGraphChanged();
    } else {
        // The plan follows the nodes the record gives back.
        for (const auto& e : m_nodes)
            g->nodeGraphChanged(e.first);
        for (uint64_t id : m_nodesAbsent)
            g->nodeGraphChanged(id);
        dcGroupExchangeKept(g->m_ent2Frames, m_ent2Frames, m_framesAbsent);
        dcGroupExchangeKept(g->m_nodes, m_nodes, m_nodesAbsent);
    }
    // The list named the dirty nodes of the tables before the exchange, so the next run must not
    // start from it.
    g->forgetDirtyList();
    std::swap(m_activeFrame, g->m_activeFrame);
    std::swap(m_defaultFrame, g->m_defaultFrame);
    // The table by pointer follows the one by identifier at its next query.
    g->m_ent2FramesPtr.clear();
    // A whole record does not tell which nodes differ from before, so all of them are marked; the
    // same happens when the step cannot be told.
    if (m_whole || !markStepTouched(*g))
        g->makeAllInfoDirty();
    g->m_restoring = false;
    return result;
}

// ---- dumps ------------------------------------------------------------------------------

bool DCGroup::dump(epKernel::DumpFile& file, int indent, const char* name)
{
    Group::dump(file, indent, name);
    file.printf(indent, "<DCGroup m_activeFrame=\"%" PRIu64 "\"/>\n", m_activeFrame);
    for (const char* member : {"defaultPreds", "defaultSuccs"}) {
        // Index 7 is the first letter after "default": P picks the predecessors' map, S the
        // successors'.
        const DefaultMap& map = member[7] == 'P' ? defaultPreds : defaultSuccs;
        file.printf(indent, "<%s size=\"%d\">\n", member, map.size());
        for (const auto& e : map) {
            file.printf(indent + 2, "<Element>\n");
            file.printf(indent + 4, "<key RoleName=\"%s\" Index=\"%d\"/>\n", e.first.getName().asChar(),
                        e.first.getIndex());
            file.printf(indent + 4, "<value Id=\"%" PRIu64 "\"/>\n", e.second);
            file.printf(indent + 2, "</Element>\n");
        }
        file.printf(indent, "</%s>\n", member);
    }
    file.printf(indent, "<m_ent2Frames size=\"%d\">\n", m_ent2Frames.size());
    for (const auto& e : m_ent2Frames) {
        file.printf(indent + 2, "<Element>\n");
        file.printf(indent + 4, "<key Id=\"%" PRIu64 "\"/>\n", e.first);
        file.printf(indent + 4, "<value>\n");
        file.printf(indent + 6, "<idSet size=\"%d\">\n", e.second.size());
        for (uint64_t f : e.second)
            file.printf(indent + 8, "<value Id=\"%" PRIu64 "\"/>\n", f);
        file.printf(indent + 6, "</idSet>\n");
        file.printf(indent + 4, "</value>\n");
        file.printf(indent + 2, "</Element>\n");
    }
    file.printf(indent, "</m_ent2Frames>\n");
    file.printf(indent, "<m_nodes size=\"%d\">\n", m_nodes.size());
    for (const auto& e : m_nodes) {
        file.printf(indent + 2, "<Element>\n");
        file.printf(indent + 4, "<key Id=\"%" PRIu64 "\"/>\n", e.first);
        file.printf(indent + 4, "<value>\n");
        e.second.dump(file, indent + 6, "DCNodeInfo");
        file.printf(indent + 4, "</value>\n");
        file.printf(indent + 2, "</Element>\n");
    }
    file.printf(indent, "</m_nodes>\n");
    file.printf(indent, "<m_modForcedEval size=\"%d\">\n", m_modForcedEval.size());
    for (uint64_t id : m_modForcedEval)
        file.printf(indent + 2, "<value Id=\"%" PRIu64 "\"/>\n", id);
    file.printf(indent, "</m_modForcedEval>\n");
    return true;
}

namespace {

void dcGroupPrintName(const Entity* e)
{
    // An entity whose key is a name prints that name, any other prints its identifier, and null
    // prints 0.
    if (e && e->getKey().isName()) {
        const char* text = e->getName().str().asUTF8();
        std::printf("%s", text ? text : "");
    } else {
        std::printf("%" PRIu64, e ? e->getId() : uint64_t(0));
    }
}

const char* dcGroupClassName(const Entity* e)
{
    return e ? krOS::cleanupTypeIdName(typeid(*e).name()) : "(NULL)";
}

}  // namespace

// Prints the counters of a run, so the numbers depend on how far it has come. Slots without a node
// are left out, and a node that blocks another through two edges lists it twice.
void DCGroup::dumpBlocks(const DCEvalRun& run)
{
    const DCEvalPlan& plan = *run.plan;
    const int n = static_cast<int>(plan.nodes.size());
    std::printf("number of info blockers = %d\n", n);
    for (int i = 0; i < n; ++i) {
        if (!plan.nodes[i])
            continue;
        std::printf("   node %sblocks\n", plan.nodes[i]->debugName().asChar());
        for (const int32_t* k = plan.blocked.first(static_cast<size_t>(i));
             k != plan.blocked.last(static_cast<size_t>(i)); ++k)
            std::printf("       %s\n", plan.nodes[static_cast<size_t>(*k)]->debugName().asChar());
        std::printf("      and pools\n");
        auto pools = run.blockedPools.find(i);
        if (pools != run.blockedPools.end())
            for (int p : pools->second)
                std::printf("       %d\n", p);
    }
    std::printf("blocked info\n");
    for (int i = 0; i < n; ++i)
        if (plan.nodes[i])
            std::printf("   %s %d\n", plan.nodes[i]->debugName().asChar(), run.blockerCount[i]);
    std::printf("blocked pools\n");
    for (size_t p = 0; p < run.poolBlockerCount.size(); ++p)
        std::printf("   %d %d\n", static_cast<int>(p), run.poolBlockerCount[p]);
}

void DCGroup::dumpStillBlocked(const DCEvalRun& run)
{
    const DCEvalPlan& plan = *run.plan;
    std::printf("still blocked info\n");
    // What still has a count once the queue has run dry was not freed: nodes of a cycle, and those
    // that wait behind them.
    for (size_t i = 0; i < plan.nodes.size(); ++i)
        if (plan.nodes[i] && run.blockerCount[i] > 0)
            std::printf("   %s %d\n", plan.nodes[i]->debugName().asChar(), run.blockerCount[i]);
    std::printf("still blocked pools\n");
    for (size_t p = 0; p < run.poolBlockerCount.size(); ++p)
        if (run.poolBlockerCount[p] > 0)
            std::printf("   %d %d\n", static_cast<int>(p), run.poolBlockerCount[p]);
}

void DCGroup::dumpOrderedfNodeVector(const DCEvalRun& run)
{
    // Shows the queue as far as it is filled, so nodes that are still blocked are missing from the
    // list and from the number printed first.
    const DCEvalPlan& plan = *run.plan;
    std::printf("group has %d nodes\n", static_cast<int>(run.evalOrder.size()));
    for (size_t i = 0; i < run.evalOrder.size(); ++i) {
        std::printf("     node %d entity ", static_cast<int>(i));
        dcGroupPrintName(plan.nodes[run.evalOrder[i]]->getEntityOfInterest());
        std::printf("\n");
    }
}

void DCGroup::dumpEnt2Frames()
{
    std::printf("dumping etn2frame able \n");
    for (const auto& e : m_ent2Frames) {
        for (uint64_t frame : e.second)
            std::printf("   %" PRIu64 "   %" PRIu64 "\n", e.first, frame);
        std::printf("\n");
    }
}

void DCGroup::dumpNodeList()
{
    std::printf("group has %d nodes\n", m_nodes.size());
    int position = 0;
    // The key and the entity of interest are printed apart, so a node that no longer finds its
    // entity shows up with an entity of 0. The position is that of the table and changes with it.
    for (auto& e : m_nodes) {
        std::printf("     node %d entity %" PRIu64 " eoi ", position++, e.first);
        dcGroupPrintName(e.second.getEntityOfInterest());
        std::printf(" succs %d preds %d dirty=%d\n", e.second.getSuccessors()->size(),
                    e.second.getPredecessors()->size(), e.second.isDirty() ? 1 : 0);
    }
}

void DCGroup::dumpNodeInfoForEnt(Entity* entity)
{
    DCNodeInfo* node = getInfo(entity);
    if (!node)
        return;
    std::printf("Entity %" PRIu64 "  type %s\n", entity->getId(), dcGroupClassName(entity));
    std::printf("    preds\n");
    // The identifier comes from the edge and only the class from the resolved entity, so an end
    // that cannot be found is still listed, with "(NULL)" as its class.
    for (const DCEdge& e : *node->getPredecessors()) {
        Entity* p = node->resolve(e.second);
        std::printf("        Entity %" PRIu64 "  type %s\n", e.second, dcGroupClassName(p));
    }
    std::printf("    succs\n");
    for (const DCEdge& e : *node->getSuccessors()) {
        Entity* s = node->resolve(e.second);
        std::printf("        Entity %" PRIu64 "  type %s\n", e.second, dcGroupClassName(s));
    }
}

void DCGroup::dumpNodeInfoForGroup()
{
    kr::vector<Entity*> members;
    // Goes by the members and not by the node table; a member without a node prints nothing.
    getAllMembers(members);
    for (Entity* e : members)
        dumpNodeInfoForEnt(e);
}

void SimultaneousSolvesPool::dump() const
{
    // Nodes print by name and pools by number. A blocker entered several times for one pool shows
    // that number as often, which matches what the pool's count starts with.
    std::printf("pool size = %d\n", poolTable.size());
    std::printf("   info2pool\n");
    for (const auto& e : info2pool)
        std::printf("   %s %d\n", e.first->debugName().asChar(), e.second);
    std::printf("   poolTable\n");
    for (const auto& e : poolTable) {
        std::printf("   pool %d\n", e.first);
        for (DCNodeInfo* m : e.second)
            std::printf("       %s\n", m->debugName().asChar());
    }
    std::printf("   block Table  .. size is %d\n", blockTable.size());
    for (const auto& e : blockTable) {
        std::printf("   %s", e.first->debugName().asChar());
        for (int index : e.second)
            std::printf(" %d", index);
        std::printf("\n");
    }
}

void DCGroup::accept(epKernel::GraphVisitor& visitor, Entity* parent)
{
    // Only the dot visitor of this namespace takes a group as such; other visitors go the way of
    // the base class.
    auto* dot = dynamic_cast<GraphDotVisitor*>(&visitor);
    if (!dot) {
        Group::accept(visitor, parent);
        return;
    }
    // False from eEnter skips the members, but eLeave is sent in either case. Members go from last
    // to first and are given no parent.
    if (dot->apply(*this, epKernel::GraphVisitor::eEnter, parent)) {
        kr::vector<Entity*> members;
        getAllMembers(members);
        for (int i = members.size() - 1; i >= 0; --i)
            members[i]->accept(visitor, nullptr);
    }
    dot->apply(*this, epKernel::GraphVisitor::eLeave, parent);
}

}  // namespace epDC
