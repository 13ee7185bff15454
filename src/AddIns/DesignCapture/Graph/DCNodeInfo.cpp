/*
 * Keeps the edges, flags and dirty state of one graph member, and tells the owning DCGroup about
 * changes so that it can undo them and plan its evaluation again. Edges live in two ordered lists
 * of role and entity id. An operator also has a role map for each direction, holding one id per
 * role, and list and map must change together. Edits call keepForUndo before they touch the data,
 * and adding or removing an operator's edge also informs the operator. The last part walks
 * neighbours through iterator cores and defines the stored forms of Role and DCNodeInfo.
 */
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"

#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"

#include <cinttypes>
#include <climits>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Transactions/TxnDump.h"

namespace epDC {

using epKernel::Entity;

// A node starts dirty without telling its group; createDCNodeInfo makes up for that once the node
// is filled in. Each list gets room for four edges up front, so a small node does not have to
// regrow them.
DCNodeInfo::DCNodeInfo(DCGroup* group)
    : m_group(group),
      m_dirty(true),
      m_isOperator(false),
      m_isSimultaneous(false),
      m_isInstanceOperator(false),
      m_isXGroupHolder(false),
      m_groupDependancy(false),
      m_EntityOfInterest(0)
{
    m_predecessors.reserve(4);
    m_successors.reserve(4);
}

DCNodeInfo::~DCNodeInfo() = default;

// Gives the node of an entity and makes it on the first request, so a repeated call returns the
// same node. The result is null for a null entity, for one whose membership is not a DCGroup, and
// when the group adds no node.
DCNodeInfo* DCNodeInfo::createDCNodeInfo(Entity* entity)
{
    if (!entity)
        return nullptr;
    DCGroup* group = DCGroup::getAsDCGroup(entity->getMembership());
    if (!group)
        return nullptr;
    if (DCNodeInfo* existing = group->getInfo(entity))
        return existing;
    // Made in its place in the group's table: one made here and copied in
    // took its lists' storage twice for every member.
    DCNodeInfo* node = group->addNewInfo(entity);
    if (!node)
        return nullptr;
    // The fields are set directly and not through the setters, so a node still being filled in
    // causes no undo copy and no graph edit.
    node->m_EntityOfInterest = entity->getId();
    if (DCOperator* op = DCOperator::getAsDCOperator(entity)) {
        node->m_isOperator = true;
        node->m_isSimultaneous = op->isSimultaneous();
        node->m_isInstanceOperator = DCInstanceOperator::getAsDCInstanceOperator(entity) != nullptr;
    }
    node->m_isXGroupHolder = DCXGroupHolder::getAsDCXGroupHolder(entity) != nullptr;
    // The constructor set the dirty flag silently, so the group hears of it here, after the id and
    // flags are in place.
    if (node->isDirty())
        group->nodeTurnedDirty(*node);
    return node;
}

krString::CString DCNodeInfo::debugName()
{
    krString::CString name;
    Entity* e = getEntityOfInterest();
    // A named entity shows its name. Otherwise the id is printed in decimal, so a member with id
    // 42 and no name reads "42".
    if (e && e->getKey().isName()) {
        const char* text = e->getName().str().asUTF8();
        name.format("%s", text ? text : "");
    } else {
        name.format("%" PRIu64, m_EntityOfInterest);
    }
    return name;
}

// Turns a stored id into an entity. Id 0 means none, and a node without a group resolves nothing.
Entity* DCNodeInfo::resolve(uint64_t id) const
{
    if (!m_group || !id)
        return nullptr;
    // An operator may read its own group.
    if (id == m_group->getId())
        return m_group;
    return m_group->getEntity(epKernel::EntityKey(id));
}

namespace {

// An edge end names the entity: a member resolved through the group, or
// the group itself (an operator may read its own group).
bool dcNodeNames(const DCNodeInfo& node, uint64_t id, const Entity* entity)
{
    if (!entity || id != entity->getId())
        return false;
    // Equal ids are not enough: the group must hand back this very object, so an entity with the
    // same id in another group does not match.
    DCGroup* g = node.getGroup();
    return g && (static_cast<const Entity*>(g) == entity || g->getEntity(epKernel::EntityKey(id)) == entity);
}

}  // namespace

bool DCNodeInfo::setGroup(DCGroup* group)
{
    // Has to run while m_group is still the old group, since that is the group asked to keep the
    // undo copy.
    if (m_group != group)
        keepForUndo();
    // Evaluation trusts the group each node had when it planned, in the
    // group it leaves and in the one it joins (its predecessors mark it as
    // one of their own or not).
    if (m_group && m_group != group)
        m_group->nodeGraphChanged();
    if (group && m_group != group)
        group->nodeGraphChanged();
    m_group = group;
    // The joining group has not seen this node turn dirty, so it is told now. This also happens
    // when the group is unchanged.
    if (m_dirty && group)
        group->nodeTurnedDirty(*this);
    return true;
}

// Reports a change to what the node is, such as its id or operator flag. Without a group there is
// nobody to tell.
void DCNodeInfo::graphEdited()
{
    if (m_group)
        m_group->nodeGraphGrew(m_EntityOfInterest);
}

// Reports a change to the edge lists alone, which the group handles apart from graphEdited.
void DCNodeInfo::edgesEdited()
{
    if (m_group)
        m_group->nodeEdgesEdited(m_EntityOfInterest);
}

// Lets the group keep the node as it is now. It must run before the first write of an edit, or the
// kept copy would already hold the new values.
void DCNodeInfo::keepForUndo() const
{
    if (m_group)
        m_group->keepNodeForUndo(*this);
}

// Hands out the list for direct editing. The undo copy and the report are made before the caller
// has changed anything, so fetch the list again for each separate edit and do not hold on to the
// pointer. The role map is not updated and stays the caller's job.
DCNodeInfo::EdgeList* DCNodeInfo::editPredecessors()
{
    keepForUndo();
    edgesEdited();
    return &m_predecessors;
}

DCNodeInfo::EdgeList* DCNodeInfo::editSuccessors()
{
    keepForUndo();
    edgesEdited();
    return &m_successors;
}

void DCNodeInfo::setIsOperator(bool on)
{
    keepForUndo();
    m_isOperator = on;
    graphEdited();
}

void DCNodeInfo::setIsSimultaneous(bool on)
{
    keepForUndo();
    m_isSimultaneous = on;
    graphEdited();
}

// Kept for undo but, unlike the two setters above, not reported as a graph edit.
void DCNodeInfo::setIsInstanceOperator(bool on)
{
    keepForUndo();
    m_isInstanceOperator = on;
}

void DCNodeInfo::setIsXGroupHolder(bool on)
{
    keepForUndo();
    m_isXGroupHolder = on;
}

void DCNodeInfo::setGroupDependancy(bool on)
{
    keepForUndo();
    m_groupDependancy = on;
}

// Sets the id without checking that it names a member, as reading needs; setEntityOfInterest is
// the checked way.
void DCNodeInfo::_io_setEntityId(uint64_t id)
{
    keepForUndo();
    m_EntityOfInterest = id;
    graphEdited();
}

// Null when the flag is off, and also when the flag is on but the id no longer resolves to an
// operator.
DCOperator* DCNodeInfo::asOperator() const
{
    return m_isOperator ? DCOperator::getAsDCOperator(getEntityOfInterest()) : nullptr;
}

bool DCNodeInfo::setEntityOfInterest(Entity* entity)
{
    // The entity must be in some DCGroup, though this does not compare that group with m_group.
    if (!entity || !DCGroup::getAsDCGroup(entity->getMembership()))
        return false;
    keepForUndo();
    m_EntityOfInterest = entity->getId();
    graphEdited();
    return true;
}

Entity* DCNodeInfo::getEntityOfInterest() const
{
    return resolve(m_EntityOfInterest);
}

void DCNodeInfo::setDirty()
{
    // Tested before the flag is set, because nodeTurnedDirty is meant for the change from clean to
    // dirty. A node that is already dirty skips it but still marks the group below.
    if (!m_dirty && m_group)
        m_group->nodeTurnedDirty(*this);
    m_dirty = true;
    if (m_group)
        m_group->setDirty();
}

// Sets the flag as stored. The group hears of a node turning dirty, but is not itself marked dirty
// as setDirty would do.
void DCNodeInfo::_io_setDirty(bool on)
{
    if (on && !m_dirty && m_group)
        m_group->nodeTurnedDirty(*this);
    m_dirty = on;
}

// Cleaning a node also clears its operator's graph-changed mark, so both start the next round
// together.
void DCNodeInfo::setClean()
{
    m_dirty = false;
    if (DCOperator* op = asOperator())
        op->setGraphChanged(false);
}

// The same as setClean for a caller that already has the operator, which saves looking it up by
// id.
void DCNodeInfo::setCleanWith(DCOperator* op)
{
    m_dirty = false;
    if (op)
        op->setGraphChanged(false);
}

void DCNodeInfo::markNextDirty()
{
    // Dirt spreads one step only: a clean node passes nothing on, and the successors' own
    // successors are left for later calls.
    if (!m_dirty || !m_group)
        return;
    for (const DCEdge& e : m_successors)
        if (DCNodeInfo* next = m_group->getInfoById(e.second)) {
            next->setDirty();
            // Only nodes that asked for input notices pay for the operator lookup. The operator is
            // told which input changed by this node's entity id.
            if (next->m_inputNotices)
                if (DCOperator* op = next->asOperator())
                    op->inputTurnedDirty(m_EntityOfInterest);
        }
}

// Sends the same input notices as markNextDirty, but whether or not this node is dirty, and
// without marking the successors.
void DCNodeInfo::tellNextOfChange() const
{
    if (!m_group)
        return;
    for (const DCEdge& e : m_successors)
        if (DCNodeInfo* next = m_group->getInfoById(e.second); next && next->m_inputNotices)
            if (DCOperator* op = next->asOperator())
                op->inputTurnedDirty(m_EntityOfInterest);
}

// ---- adding and removing edges --------------------------------------------------------

bool DCNodeInfo::addEdge(bool pred, const Role& role, Entity* entity)
{
    // An entity cannot be joined to itself. A repeated role is accepted: the list keeps both
    // edges, while the map of an operator keeps the newer one. Adding 7 and then 9 under one role
    // lists both, and the map gives 9.
    if (!entity || entity == getEntityOfInterest())
        return false;
    const uint64_t id = entity->getId();
    DCOperator* op = asOperator();
    keepForUndo();
    edgesEdited();
    if (pred) {
        // An input is listed before the operator hears of it, so the operator can already find the
        // edge when adjustRoleIndices runs.
        m_predecessors.push_back(DCEdge(role, id));
        if (m_isOperator) {
            // Erasing first makes the new id replace an older one under the same role, whatever
            // insert does with a key that exists.
            m_predMap.erase(role);
            m_predMap.insert(role, id);
            if (op) {
                if (role.getCompute())
                    op->setGraphChanged(true);
                op->adjustRoleIndices(role, DCOperator::eRoleAdded);
            }
            setDirty();
            // Notes that the operator reads its own group. removeEdges clears the mark when the
            // last such input is removed by role or name.
            if (op && entity == static_cast<Entity*>(op->getDCGroup()))
                m_groupDependancy = true;
        }
        return true;
    }
    if (m_isOperator) {
        // The operator hears of a new output before the edge is listed.
        setDirty();
        m_succMap.erase(role);
        m_succMap.insert(role, id);
        if (op) {
            if (role.getCompute())
                op->setGraphChanged(true);
            op->adjustRoleIndices(role, DCOperator::eRoleAdded);
        }
    }
    m_successors.push_back(DCEdge(role, id));
    return true;
}

bool DCNodeInfo::addPredecessor(const Role& role, Entity* entity)
{
    return addEdge(true, role, entity);
}

bool DCNodeInfo::addSuccessor(const Role& role, Entity* entity)
{
    return addEdge(false, role, entity);
}

// Shared loop behind the removal methods; returns how many edges it took out. match picks the
// edges to remove, and refind locates the current one again after the operator has been told. For
// a node that is not an operator only the list changes: no map, no dirty mark and no notice.
template <class Match, class Refind>
int DCNodeInfo::removeEdges(bool pred, bool byRoleOrName, const Role* given, Match match, Refind refind)
{
    EdgeList& list = pred ? m_predecessors : m_successors;
    RoleMap& map = pred ? m_predMap : m_succMap;
    int removed = 0;
    int i = 0;
    while (i < list.size()) {
        if (!match(list[i])) {
            ++i;
            continue;
        }
        keepForUndo();
        if (m_isOperator) {
            edgesEdited();
            // Copied, because the operator may change the list below and a reference into it could
            // then be left dangling.
            const Role edgeRole = list[i].first;
            map.erase(edgeRole);
            DCOperator* op = asOperator();
            if (op) {
                // A caller that named a role decides by that role's compute flag; otherwise the
                // edge's own flag counts.
                if ((given ? given->getCompute() : edgeRole.getCompute()))
                    op->setGraphChanged(true);
                op->adjustRoleIndices(edgeRole, DCOperator::eRoleRemoved);
            }
            // A lost input makes the operator's result stale. A lost output does so only for a
            // simultaneous operator.
            if (pred || m_isSimultaneous)
                setDirty();
            // The operator may have edited the lists: find the edge again.
            i = 0;
            while (i < list.size() && !refind(list[i]))
                ++i;
            // The operator has already removed the edge, so nothing is erased or counted here, and
            // the loop ends because i is at the end of the list.
            if (i == list.size())
                continue;
            if (pred && byRoleOrName && m_groupDependancy && op) {
                DCGroup* own = op->getDCGroup();
                if (own && list[i].second == own->getId()) {
                    // The mark stays while another input still names the operator's own group.
                    // With two such inputs, removing the first keeps it and removing the second
                    // clears it.
                    bool other = false;
                    for (int k = 0; k < list.size() && !other; ++k)
                        other = k != i && list[k].second == own->getId();
                    m_groupDependancy = other;
                }
            }
        }
        // The index is not moved on, because the next edge slides into this place: after erasing
        // position 2, the old position 3 is looked at next.
        list.erase(list.begin() + i);
        edgesEdited();
        ++removed;
    }
    return removed;
}

// Both the role and the entity must fit, and the entity must be the object the group finds under
// that id. True when at least one edge was taken out.
bool DCNodeInfo::removePredecessor(const Role& role, Entity* entity)
{
    auto match = [&](const DCEdge& e) { return e.first == role && dcNodeNames(*this, e.second, entity); };
    auto refind = [&](const DCEdge& e) { return e.first == role; };
    return removeEdges(true, true, &role, match, refind) > 0;
}

bool DCNodeInfo::removeSuccessor(const Role& role, Entity* entity)
{
    auto match = [&](const DCEdge& e) { return e.first == role && dcNodeNames(*this, e.second, entity); };
    auto refind = [&](const DCEdge& e) { return e.first == role; };
    return removeEdges(false, true, &role, match, refind) > 0;
}

// Matches the name alone, so the edges of every index under that name go. Returns their number.
int DCNodeInfo::removePredecessorsByRoleName(krString::ConstantCString name)
{
    auto match = [&](const DCEdge& e) { return e.first.getName() == name; };
    return removeEdges(true, true, nullptr, match, match);
}

int DCNodeInfo::removeSuccessorsByRoleName(krString::ConstantCString name)
{
    auto match = [&](const DCEdge& e) { return e.first.getName() == name; };
    return removeEdges(false, true, nullptr, match, match);
}

void DCNodeInfo::removeFromPredecessorList(Entity* entity)
{
    if (!entity)
        return;
    const uint64_t id = entity->getId();
    // Compares ids without resolving them, so an edge can be removed even if the group no longer
    // finds the entity. m_groupDependancy is left alone on this path.
    auto match = [id](const DCEdge& e) { return e.second == id; };
    removeEdges(true, false, nullptr, match, match);
}

void DCNodeInfo::removeFromSuccessorList(Entity* entity)
{
    if (!entity)
        return;
    const uint64_t id = entity->getId();
    auto match = [id](const DCEdge& e) { return e.second == id; };
    removeEdges(false, false, nullptr, match, match);
}

namespace {

// Takes the last (role, id) edge out of the list and gives the role's map
// entry to the last remaining edge of that key, if any.
bool dcNodeDropLastEdge(DCNodeInfo::EdgeList& list, DCNodeInfo::RoleMap& map, bool keepMap, const Role& role,
                        uint64_t id)
{
    // Searching from the back takes the newest of several equal edges.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list[i].second != id || list[i].first != role)
            continue;
        list.erase(list.begin() + i);
        if (keepMap) {
            map.erase(role);
            // The map may have pointed at the removed edge, so the newest edge left under that key
            // takes over. With edges to 5 and then 7 under one role, dropping 7 makes the map give
            // 5. Keys are compared with < both ways, which is how an ordered map decides that they
            // are the same.
            for (int k = list.size() - 1; k >= 0; --k)
                if (!(list[k].first < role) && !(role < list[k].first)) {
                    map.insert(list[k].first, list[k].second);
                    break;
                }
        }
        return true;
    }
    return false;
}

}  // namespace

// Gives the first edge with this role and id a new index; false when there is none. The operator
// is not informed and the node is not marked dirty.
bool DCNodeInfo::renumberEdge(bool pred, const Role& oldRole, uint64_t id, int newIndex)
{
    EdgeList& list = pred ? m_predecessors : m_successors;
    RoleMap& map = pred ? m_predMap : m_succMap;
    for (DCEdge& e : list) {
        if (e.second != id || e.first != oldRole)
            continue;
        keepForUndo();
        e.first.setIndex(newIndex);
        // Inputs kept in role order by an operator are no longer in place.
        if (m_group)
            m_group->nodeGraphChanged(m_EntityOfInterest);
        if (m_isOperator) {
            auto it = map.find(oldRole);
            // The old key is erased only if it stood for this edge. With edges to 5 and 7 both
            // under index 0 and the map giving 7, renumbering 5 to index 1 keeps 0 for 7 and adds
            // 1 for 5.
            if (it != map.end() && it->second == id)
                map.erase(oldRole);
            map.erase(e.first);
            map.insert(e.first, id);
        }
        return true;
    }
    return false;
}

// Cuts the node loose from its neighbours while it keeps its group and entity id. The other ends
// of the edges are not touched, so the neighbours must drop theirs separately.
void DCNodeInfo::detach()
{
    keepForUndo();
    m_predecessors.clear();
    m_successors.clear();
    m_predMap.clear();
    m_succMap.clear();
    m_dirty = false;
    m_isOperator = false;
    m_isSimultaneous = false;
    graphEdited();
}

// Removes one edge quietly: the operator gets no notice and nothing turns dirty. The undo copy and
// the report are made even if no edge matches.
bool DCNodeInfo::dropPredecessorEdge(const Role& role, uint64_t id)
{
    keepForUndo();
    edgesEdited();
    return dcNodeDropLastEdge(m_predecessors, m_predMap, m_isOperator, role, id);
}

bool DCNodeInfo::dropSuccessorEdge(const Role& role, uint64_t id)
{
    keepForUndo();
    edgesEdited();
    return dcNodeDropLastEdge(m_successors, m_succMap, m_isOperator, role, id);
}

// ---- renumbering ------------------------------------------------------------------------

void DCNodeInfo::shiftRoles(bool pred, krString::ConstantCString name, int from, int delta, kr::vector<DCEdge>& moved)
{
    // Adds delta to each index of this name from the given one upwards, in both list and map. The
    // affected map entries are appended to moved with their old indices, so the caller can see
    // what changed.
    RoleMap& map = pred ? m_predMap : m_succMap;
    EdgeList& list = pred ? m_predecessors : m_successors;
    keepForUndo();
    // Inputs kept in role order by an operator are no longer in place.
    if (m_group)
        m_group->nodeGraphChanged(m_EntityOfInterest);
    // The map keeps the roles of one name together in rising index order, so the first hit begins
    // an unbroken run that ends where the name changes.
    auto it = map.begin();
    while (it != map.end() && !(it->first.getName() == name && it->first.getIndex() >= from))
        ++it;
    kr::vector<DCEdge> work;
    for (; it != map.end() && it->first.getName() == name; ++it) {
        work.push_back(DCEdge(it->first, it->second));
        moved.push_back(DCEdge(it->first, it->second));
    }
    // The whole run is erased before anything goes back in, or a shifted entry could overwrite one
    // still waiting. Shifting indices 1 and 2 up by one would otherwise put the first entry on 2
    // before the second had left it.
    for (const DCEdge& e : work)
        map.erase(e.first);
    for (const DCEdge& e : work) {
        Role r = e.first;
        r.setIndex(r.getIndex() + delta);
        map.erase(r);
        map.insert(r, e.second);
    }
    // The list is handled by itself because it can hold several edges of one role, of which the
    // map has one, and because a node that is not an operator may have no map entries.
    for (DCEdge& e : list)
        if (e.first.getName() == name && e.first.getIndex() >= from)
            e.first.setIndex(e.first.getIndex() + delta);
}

void DCNodeInfo::shiftPredRoleIndexUp(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved)
{
    shiftRoles(true, name, from, 1, moved);
}

// Moves indices down by one, so the slot just below from should be free: an entry there is
// replaced in the map.
void DCNodeInfo::shiftPredRoleIndexDown(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved)
{
    shiftRoles(true, name, from, -1, moved);
}

void DCNodeInfo::shiftSuccRoleIndexUp(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved)
{
    shiftRoles(false, name, from, 1, moved);
}

void DCNodeInfo::shiftSuccRoleIndexDown(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved)
{
    shiftRoles(false, name, from, -1, moved);
}

// ---- lookups ----------------------------------------------------------------------------

Entity* DCNodeInfo::getPredecessorEntityByRole(const Role& role) const
{
    // Operators answer from the map and other nodes by walking the list. When a role is repeated,
    // addEdge leaves its newest edge in the map, while the walk finds the oldest.
    if (m_isOperator) {
        auto it = m_predMap.find(role);
        return it == m_predMap.end() ? nullptr : resolve(it->second);
    }
    for (const DCEdge& e : m_predecessors)
        if (e.first == role)
            return resolve(e.second);
    return nullptr;
}

Entity* DCNodeInfo::getSuccessorEntityByRole(const Role& role) const
{
    if (m_isOperator) {
        auto it = m_succMap.find(role);
        return it == m_succMap.end() ? nullptr : resolve(it->second);
    }
    for (const DCEdge& e : m_successors)
        if (e.first == role)
            return resolve(e.second);
    return nullptr;
}

namespace {

// Returns the place of the first edge that fits, or the list's end. The place points into the
// list, so it is good only until the list changes.
template <class Pred>
DCNodeInfo::Position dcNodeFindIn(const DCNodeInfo::EdgeList& list, Pred pred)
{
    for (const DCEdge& e : list)
        if (pred(e))
            return &e;
    return list.end();
}

}  // namespace

DCNodeInfo::Position DCNodeInfo::findEntityInPredecessors(const Entity* entity) const
{
    // A null entity is ruled out first, since an edge whose id no longer resolves also gives null
    // and would seem to match.
    return dcNodeFindIn(m_predecessors, [&](const DCEdge& e) { return entity && resolve(e.second) == entity; });
}

DCNodeInfo::Position DCNodeInfo::findEntityInSuccessors(const Entity* entity) const
{
    return dcNodeFindIn(m_successors, [&](const DCEdge& e) { return entity && resolve(e.second) == entity; });
}

DCNodeInfo::Position DCNodeInfo::findPairInPredecessors(const Entity* entity, const Role& role) const
{
    return dcNodeFindIn(m_predecessors,
                        [&](const DCEdge& e) { return e.first == role && entity && resolve(e.second) == entity; });
}

DCNodeInfo::Position DCNodeInfo::findPairInSuccessors(const Entity* entity, const Role& role) const
{
    return dcNodeFindIn(m_successors,
                        [&](const DCEdge& e) { return e.first == role && entity && resolve(e.second) == entity; });
}

DCNodeInfo::Position DCNodeInfo::findNameInPredecessors(krString::ConstantCString name) const
{
    return dcNodeFindIn(m_predecessors, [&](const DCEdge& e) { return e.first.getName() == name; });
}

DCNodeInfo::Position DCNodeInfo::findNameInSuccessors(krString::ConstantCString name) const
{
    return dcNodeFindIn(m_successors, [&](const DCEdge& e) { return e.first.getName() == name; });
}

// Finds the highest index in use for a name, or -1 when the map has none. It reads the map, so it
// answers for nodes that keep one.
int DCNodeInfo::lastIndexByName(const RoleMap& map, krString::ConstantCString name) const
{
    if (map.empty())
        return -1;
    // Lands just past the name's last possible key, so the entry before it is the candidate. With
    // a0, a1 and b0, asking for a lands on b0 and steps back to a1, giving 1.
    auto it = map.upper_bound(Role(name, INT32_MAX, true));
    if (it == map.begin())
        return -1;
    --it;
    // The step back may land on a different name when this one is absent, so the name is checked.
    return it->first.getName() == name ? it->first.getIndex() : -1;
}

int DCNodeInfo::getLastPredecessorIndexByRoleName(krString::ConstantCString name) const
{
    return lastIndexByName(m_predMap, name);
}

int DCNodeInfo::getLastSuccessorIndexByRoleName(krString::ConstantCString name) const
{
    return lastIndexByName(m_succMap, name);
}

// Together with the matching end call this spans every index of the name, negative ones included.
// If the name is absent, both give the same place and the range is empty.
DCNodeInfo::RoleMap::const_iterator DCNodeInfo::getBeginPredecessorIterByRoleName(krString::ConstantCString name) const
{
    return m_predMap.lower_bound(Role(name, INT32_MIN, true));
}

DCNodeInfo::RoleMap::const_iterator DCNodeInfo::getEndPredecessorIterByRoleName(krString::ConstantCString name) const
{
    return m_predMap.upper_bound(Role(name, INT32_MAX, true));
}

DCNodeInfo::RoleMap::const_iterator DCNodeInfo::getBeginSuccessorIterByRoleName(krString::ConstantCString name) const
{
    return m_succMap.lower_bound(Role(name, INT32_MIN, true));
}

DCNodeInfo::RoleMap::const_iterator DCNodeInfo::getEndSuccessorIterByRoleName(krString::ConstantCString name) const
{
    return m_succMap.upper_bound(Role(name, INT32_MAX, true));
}

// Counts the map's entries by walking the range, so two edges listed under the same role count
// once.
int DCNodeInfo::getNumPredecessorsByRoleName(krString::ConstantCString name) const
{
    int n = 0;
    const auto end = getEndPredecessorIterByRoleName(name);
    for (auto it = getBeginPredecessorIterByRoleName(name); it != end; ++it)
        ++n;
    return n;
}

int DCNodeInfo::getNumSuccessorsByRoleName(krString::ConstantCString name) const
{
    int n = 0;
    const auto end = getEndSuccessorIterByRoleName(name);
    for (auto it = getBeginSuccessorIterByRoleName(name); it != end; ++it)
        ++n;
    return n;
}

// Makes the map anew from the list, for use after the list was edited directly. It does not look
// at m_isOperator.
void DCNodeInfo::rebuildPredMap()
{
    keepForUndo();
    m_predMap.clear();
    for (const DCEdge& e : m_predecessors)
        m_predMap.insert(e.first, e.second);
}

void DCNodeInfo::rebuildSuccMap()
{
    keepForUndo();
    m_succMap.clear();
    for (const DCEdge& e : m_successors)
        m_succMap.insert(e.first, e.second);
}

// ---- identifiers and dumps --------------------------------------------------------------

void DCNodeInfo::handleEntityId(epKernel::TransactedObjectVisitor& visitor)
{
    // The undo copy comes first, because the visitor is given the addresses of the stored ids
    // themselves.
    keepForUndo();
    visitor.apply(static_cast<const void*>(&m_EntityOfInterest));
    // Called after the visit, so the group is told the id as the visitor left it.
    graphEdited();
    for (DCEdge& e : m_predecessors)
        visitor.apply(static_cast<const void*>(&e.second));
    for (DCEdge& e : m_successors)
        visitor.apply(static_cast<const void*>(&e.second));
    // The maps hold their own copies of the ids, so they are visited as well or they would
    // disagree with the lists. The keys are roles, so the order of the map is not disturbed.
    for (auto& e : m_predMap)
        visitor.apply(static_cast<const void*>(&e.second));
    for (auto& e : m_succMap)
        visitor.apply(static_cast<const void*>(&e.second));
}

bool DCNodeInfo::dump(epKernel::DumpFile& file, int indent, const char* tag) const
{
    // Without a tag the element is called DCNodeInfo. Each nested level is indented by two more
    // than its parent, and a node without a group prints group id 0.
    const char* t = tag ? tag : "DCNodeInfo";
    file.printf(indent, "<%s>\n", t);
    file.printf(indent + 2, "<m_group Id=\"%" PRIu64 "\"/>\n", m_group ? m_group->getId() : uint64_t(0));
    file.printf(indent + 2, "<m_EntityOfInterest Id=\"%" PRIu64 "\"/>\n", m_EntityOfInterest);
    file.printf(indent + 2, "<m_isOperator value=\"%s\"/>\n", m_isOperator ? "true" : "false");
    auto list = [&](const char* name, const EdgeList& edges) {
        file.printf(indent + 2, "<%s size=\"%d\">\n", name, edges.size());
        for (const DCEdge& e : edges) {
            file.printf(indent + 4, "<Element>\n");
            file.printf(indent + 6, "<first RoleName=\"%s\" Index=\"%d\"/>\n", e.first.getName().asChar(),
                        e.first.getIndex());
            file.printf(indent + 6, "<second Id=\"%" PRIu64 "\"/>\n", e.second);
            file.printf(indent + 4, "</Element>\n");
        }
        file.printf(indent + 2, "</%s>\n", name);
    };
    auto map = [&](const char* name, const RoleMap& entries) {
        file.printf(indent + 2, "<%s size=\"%d\">\n", name, entries.size());
        for (const auto& e : entries) {
            file.printf(indent + 4, "<Element>\n");
            file.printf(indent + 6, "<key RoleName=\"%s\" Index=\"%d\"/>\n", e.first.getName().asChar(),
                        e.first.getIndex());
            file.printf(indent + 6, "<value Id=\"%" PRIu64 "\"/>\n", e.second);
            file.printf(indent + 4, "</Element>\n");
        }
        file.printf(indent + 2, "</%s>\n", name);
    };
    list("m_predecessors", m_predecessors);
    list("m_successors", m_successors);
    map("m_predMap", m_predMap);
    map("m_succMap", m_succMap);
    file.printf(indent, "</%s>\n", t);
    return true;
}

// ---- iterator cores ---------------------------------------------------------------------

DCAGIterator DCNodeInfo::beginPredIterator()
{
    // Each call makes a new core that starts at the first edge, or past the last one for the end
    // calls.
    return DCAGIterator(new NodePredIteratorCore(this, false));
}

DCAGIterator DCNodeInfo::beginSuccIterator()
{
    return DCAGIterator(new NodeSuccIteratorCore(this, false));
}

DCAGIterator DCNodeInfo::endPredIterator()
{
    return DCAGIterator(new NodePredIteratorCore(this, true));
}

DCAGIterator DCNodeInfo::endSuccIterator()
{
    return DCAGIterator(new NodeSuccIteratorCore(this, true));
}

// The end is fixed when the core is made, so edges added later are not walked. A null owner gives
// an empty range, and getCopy relies on that.
NodeEdgeIteratorCore::NodeEdgeIteratorCore(DCNodeInfo* owner, bool pred, bool atEnd)
    : m_owner(owner), m_pred(pred), m_position(0), m_end(0), m_neighbour(nullptr)
{
    m_end = owner ? list().size() : 0;
    m_position = atEnd ? m_end : 0;
    m_neighbour = m_position < m_end ? resolveAt(m_position) : nullptr;
}

NodeEdgeIteratorCore::~NodeEdgeIteratorCore() = default;

const DCNodeInfo::EdgeList& NodeEdgeIteratorCore::list() const
{
    return m_pred ? *m_owner->getPredecessors() : *m_owner->getSuccessors();
}

DCNodeInfo* NodeEdgeIteratorCore::resolveAt(int position) const
{
    DCGroup* g = m_owner->getGroup();
    // The neighbour is the group's node for the edge's id, and null without a group.
    return g ? g->getInfoById(list()[position].second) : nullptr;
}

bool NodeEdgeIteratorCore::isEqual(DCAGIteratorCore* other)
{
    auto* o = dynamic_cast<NodeEdgeIteratorCore*>(other);
    if (!o)
        return false;
    // The owner and the cached neighbour must agree before positions are compared.
    if (o->m_neighbour != m_neighbour || o->m_owner != m_owner)
        return false;
    const int size = m_owner ? list().size() : 0;
    // Any two positions at or past the list's present size count as equal, so a walk still meets
    // its end after the list has become shorter.
    return (m_position >= size && o->m_position >= size) || m_position == o->m_position;
}

DCAGIteratorCore* NodeEdgeIteratorCore::getCopy()
{
    // Starts as an empty core without an owner, then takes over every field. m_pred carries the
    // direction, so the base class is enough for both kinds.
    auto* copy = new NodeEdgeIteratorCore(nullptr, m_pred, true);
    copy->copyFrom(*this);
    return copy;
}

void NodeEdgeIteratorCore::copyFrom(const NodeEdgeIteratorCore& other)
{
    m_owner = other.m_owner;
    m_pred = other.m_pred;
    m_position = other.m_position;
    m_end = other.m_end;
    m_neighbour = other.m_neighbour;
}

void NodeEdgeIteratorCore::advance()
{
    // Advancing at the end stays there and clears the neighbour, so further calls do no harm to
    // the position.
    if (!m_owner || m_position >= m_end) {
        m_neighbour = nullptr;
        return;
    }
    ++m_position;
    m_neighbour = m_position >= m_end ? nullptr : resolveAt(m_position);
}

krString::CString NodeEdgeIteratorCore::edgeName()
{
    // The live size is checked besides m_end, because the list may have become shorter since the
    // core was made. Outside the list the name is empty.
    if (!m_owner || m_position >= m_end || m_position >= list().size())
        return krString::CString("");
    return krString::CString(list()[m_position].first.getName().asChar());
}

// ---- stored value types -----------------------------------------------------------------

namespace {

const epKernel::Type* dcNodeBuiltIn(const char* name)
{
    return epKernel::TypeRegistry::get()->getType(name);
}

// The value types are looked up by registered name on each call, and the matching read helper must
// ask for the same name.
void dcNodeWriteBool(epKernel::IPFWriteInterface* w, bool v)
{
    const epKernel::Type* t = dcNodeBuiltIn("Bool");
    w->writeData(&v, t, epKernel::getRealTypeId(t, -1));
}

void dcNodeWriteId(epKernel::IPFWriteInterface* w, uint64_t v)
{
    const epKernel::Type* t = dcNodeBuiltIn("UInt64");
    w->writeData(&v, t, epKernel::getRealTypeId(t, -1));
}

bool dcNodeReadBool(epKernel::IPFReadInterface* r)
{
    // Preset, so the result is defined even if the reader leaves the value untouched.
    bool v = false;
    const epKernel::Type* t = dcNodeBuiltIn("Bool");
    r->readData(&v, t, epKernel::getRealTypeId(t, -1));
    return v;
}

uint64_t dcNodeReadId(epKernel::IPFReadInterface* r)
{
    uint64_t v = 0;
    const epKernel::Type* t = dcNodeBuiltIn("UInt64");
    r->readData(&v, t, epKernel::getRealTypeId(t, -1));
    return v;
}

// Null when nothing is registered as Role or when it is not a RoleType; the node's reading and
// writing then do nothing.
const RoleType* dcNodeRoleType()
{
    return dynamic_cast<const RoleType*>(dcNodeBuiltIn("Role"));
}

}  // namespace

RoleType::RoleType(epKernel::AddIn* addIn) : ValueType(krString::intern("Role"), addIn) {}

// Stores the name and then the index in a packet of their own; readData must take them in the same
// order. The compute flag is not stored.
void RoleType::writeData(epKernel::IPFWriteInterface* writer, const void* value) const
{
    if (!writer || !value)
        return;
    const Role& role = *static_cast<const Role*>(value);
    writer->startSubPacket();
    const epKernel::Type* t = dcNodeBuiltIn("CString");
    krString::CString name(role.getName().asChar());
    writer->writeData(&name, t, epKernel::getRealTypeId(t, -1));
    writer->writeInt(role.getIndex());
    writer->endSubPacket();
}

void RoleType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    if (!reader || !value)
        return;
    Role& role = *static_cast<Role*>(value);
    reader->openSubPacket();
    const epKernel::Type* t = dcNodeBuiltIn("CString");
    krString::CString name;
    reader->readData(&name, t, epKernel::getRealTypeId(t, -1));
    int32_t index = 0;
    reader->readInt(index);
    reader->closeSubPacket();
    // The name is interned again on reading, since it arrives as plain text.
    role.setName(krString::intern(name));
    role.setIndex(index);
}

bool RoleType::registerType(epKernel::AddIn* addIn)
{
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(new RoleType(addIn)));
}

DCNodeInfoType::DCNodeInfoType(epKernel::AddIn* addIn) : ValueType(krString::intern("DCNodeInfo"), addIn) {}

// Writes six flags, the group id, the entity id and then the two lists, each led by its length.
// This order is the stored format, so readData has to change with it. The maps are left out
// because they can be built again from the lists.
void DCNodeInfoType::writeData(epKernel::IPFWriteInterface* writer, const void* value) const
{
    const RoleType* roles = dcNodeRoleType();
    if (!writer || !value || !roles)
        return;
    const DCNodeInfo& node = *static_cast<const DCNodeInfo*>(value);
    writer->startSubPacket();
    dcNodeWriteBool(writer, node.isDirty());
    dcNodeWriteBool(writer, node.isOperator());
    dcNodeWriteBool(writer, node.isSimultaneous());
    dcNodeWriteBool(writer, node.isInstanceOperator());
    dcNodeWriteBool(writer, node.isXGroupHolder());
    dcNodeWriteBool(writer, node.hasGroupDependancy());
    dcNodeWriteId(writer, node.getGroup() ? node.getGroup()->getId() : 0);
    dcNodeWriteId(writer, node.getEntityId());
    for (const DCNodeInfo::EdgeList* list : {node.getPredecessors(), node.getSuccessors()}) {
        writer->writeInt(list->size());
        for (const DCEdge& e : *list) {
            roles->writeData(writer, &e.first);
            dcNodeWriteId(writer, e.second);
        }
    }
    writer->endSubPacket();
}

void DCNodeInfoType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    const RoleType* roles = dcNodeRoleType();
    if (!reader || !value || !roles)
        return;
    DCNodeInfo& node = *static_cast<DCNodeInfo*>(value);
    reader->openSubPacket();
    // The dirty flag is read before the group is set, and setGroup then reports a dirty node to
    // that group.
    node._io_setDirty(dcNodeReadBool(reader));
    node.setIsOperator(dcNodeReadBool(reader));
    node.setIsSimultaneous(dcNodeReadBool(reader));
    node.setIsInstanceOperator(dcNodeReadBool(reader));
    node.setIsXGroupHolder(dcNodeReadBool(reader));
    node.setGroupDependancy(dcNodeReadBool(reader));
    const uint64_t groupId = dcNodeReadId(reader);
    epKernel::IPFReaderContext* ctx = reader->getReaderContext();
    epKernel::Document* doc = ctx ? ctx->getDocument() : nullptr;
    // Id 0 was written for a node without a group, so it is not looked up.
    Entity* group = groupId ? reader->getEntity(doc, groupId) : nullptr;
    node.setGroup(dynamic_cast<DCGroup*>(group));
    node._io_setEntityId(dcNodeReadId(reader));
    for (int which = 0; which < 2; ++which) {
        int32_t count = 0;
        // An unreadable or negative length ends the reading of lists; whatever was read before it
        // is kept and the packet is still closed.
        if (!reader->readInt(count) || count < 0)
            break;
        DCNodeInfo::EdgeList& list = which == 0 ? *node.editPredecessors() : *node.editSuccessors();
        DCNodeInfo::RoleMap& map = which == 0 ? node._io_predMap() : node._io_succMap();
        // Stops as soon as the reader is no longer good, so a wrong length cannot keep the loop
        // adding edges.
        for (int32_t i = 0; i < count && reader->good(); ++i) {
            Role role;
            roles->readData(reader, &role);
            const uint64_t id = dcNodeReadId(reader);
            list.push_back(DCEdge(role, id));
            // Works because the operator flag was read before the lists. A role that occurs twice
            // ends up with its later id, as it does in addEdge.
            if (node.isOperator()) {
                map.erase(role);
                map.insert(role, id);
            }
        }
    }
    reader->closeSubPacket();
}

bool DCNodeInfoType::registerType(epKernel::AddIn* addIn)
{
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(new DCNodeInfoType(addIn)));
}

}  // namespace epDC
