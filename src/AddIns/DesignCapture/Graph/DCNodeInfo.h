// The graph node a design-capture group keeps for a member: its predecessor
// and successor edges (by identifier, never by pointer), role maps of them
// for operators, and the flags evaluation reads; the iterator cores that
// walk its neighbours; and the stored value types of roles and nodes.
#pragma once

#include <cstdint>

#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "intentgraph_export.h"

namespace epKernel {
class AddIn;
class DumpFile;
class Entity;
class TransactedObjectVisitor;
}  // namespace epKernel

namespace epDC {

class DCGroup;
class DCOperator;

class INTENTGRAPH_API DCNodeInfo : public DCAGNode {
public:
    using EdgeList = kr::vector<DCEdge>;
    using RoleMap = kr::map<Role, uint64_t>;
    using Position = const DCEdge*;

    explicit DCNodeInfo(DCGroup* group = nullptr);
    DCNodeInfo(const DCNodeInfo& other) = default;
    DCNodeInfo& operator=(const DCNodeInfo& other) = default;
    ~DCNodeInfo() override;
    void copy(const DCNodeInfo& other) { *this = other; }

    // The entity's node in its design-capture group, made when missing;
    // null outside such groups.
    static DCNodeInfo* createDCNodeInfo(epKernel::Entity* entity);

    // ---- abstract graph face ----
    void* getNodeHandle() const override { return const_cast<DCNodeInfo*>(this); }
    krString::CString debugName() override;
    DCAGIterator beginIterator() override { return beginSuccIterator(); }
    DCAGIterator endIterator() override { return endSuccIterator(); }
    virtual void handleEntityId(epKernel::TransactedObjectVisitor& visitor);
    virtual DCAGIterator beginPredIterator();
    virtual DCAGIterator beginSuccIterator();
    virtual DCAGIterator endPredIterator();
    virtual DCAGIterator endSuccIterator();

    // ---- fields ----
    bool isDirty() const { return m_dirty; }
    const EdgeList* getPredecessors() const { return &m_predecessors; }
    const EdgeList* getSuccessors() const { return &m_successors; }
    // The lists to change in place; the group learns that its graph changed.
    EdgeList* editPredecessors();
    EdgeList* editSuccessors();
    const RoleMap& getPredMap() const { return m_predMap; }
    const RoleMap& getSuccMap() const { return m_succMap; }
    uint64_t getEntityId() const { return m_EntityOfInterest; }
    DCGroup* getGroup() const { return m_group; }
    // A node that leaves its group changes that group's graph.
    bool setGroup(DCGroup* group);
    void setIsOperator(bool on);
    bool isOperator() const { return m_isOperator; }
    void setIsSimultaneous(bool on);
    bool isSimultaneous() const { return m_isSimultaneous; }
    void setIsInstanceOperator(bool on);
    bool isInstanceOperator() const { return m_isInstanceOperator; }
    void setIsXGroupHolder(bool on);
    bool isXGroupHolder() const { return m_isXGroupHolder; }
    void setGroupDependancy(bool on);
    bool hasGroupDependancy() const { return m_groupDependancy; }
    // The operator is told which predecessor turned its node dirty.
    void setInputNotices(bool on) { m_inputNotices = on; }
    bool hasInputNotices() const { return m_inputNotices; }

    // False for null or an entity outside design-capture groups.
    bool setEntityOfInterest(epKernel::Entity* entity);
    epKernel::Entity* getEntityOfInterest() const;
    void refreshEntityOfInterest() {}
    void setDirty();
    void setClean();
    // The same with the operator already at hand.
    void setCleanWith(DCOperator* op);
    // A dirty node makes the nodes of its successors dirty.
    void markNextDirty();
    // Tells the successors that ask for input notices that this node's
    // entity changed, at once: an operator that paints outside a run of
    // the group learns of changes made since its last paint.
    void tellNextOfChange() const;

    // ---- edges ----
    bool addPredecessor(const Role& role, epKernel::Entity* entity);
    bool addSuccessor(const Role& role, epKernel::Entity* entity);
    bool removePredecessor(const Role& role, epKernel::Entity* entity);
    bool removeSuccessor(const Role& role, epKernel::Entity* entity);
    int removePredecessorsByRoleName(krString::ConstantCString name);
    int removeSuccessorsByRoleName(krString::ConstantCString name);
    void removeFromPredecessorList(epKernel::Entity* entity);
    void removeFromSuccessorList(epKernel::Entity* entity);
    // Takes back the last edge (role, identifier) of a list, as a refused
    // link must not leave half an edge behind.
    bool dropPredecessorEdge(const Role& role, uint64_t id);
    // Moves the first edge (old role, identifier) of a list to another
    // index; the mirror side of a renumbering at the other end.
    bool renumberEdge(bool pred, const Role& oldRole, uint64_t id, int newIndex);
    // Leaves the graph during an evaluation: no edges, nothing to run.
    void detach();
    bool dropSuccessorEdge(const Role& role, uint64_t id);
    void shiftPredRoleIndexUp(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved);
    void shiftPredRoleIndexDown(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved);
    void shiftSuccRoleIndexUp(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved);
    void shiftSuccRoleIndexDown(krString::ConstantCString name, int from, kr::vector<DCEdge>& moved);

    // ---- lookups ----
    epKernel::Entity* getPredecessorEntityByRole(const Role& role) const;
    epKernel::Entity* getSuccessorEntityByRole(const Role& role) const;
    Position findEntityInPredecessors(const epKernel::Entity* entity) const;
    Position findEntityInSuccessors(const epKernel::Entity* entity) const;
    Position findPairInPredecessors(const epKernel::Entity* entity, const Role& role) const;
    Position findPairInSuccessors(const epKernel::Entity* entity, const Role& role) const;
    Position findNameInPredecessors(krString::ConstantCString name) const;
    Position findNameInSuccessors(krString::ConstantCString name) const;
    Position predEnd() const { return m_predecessors.end(); }
    Position succEnd() const { return m_successors.end(); }
    int getLastPredecessorIndexByRoleName(krString::ConstantCString name) const;
    int getLastSuccessorIndexByRoleName(krString::ConstantCString name) const;
    int getNumPredecessorsByRoleName(krString::ConstantCString name) const;
    int getNumSuccessorsByRoleName(krString::ConstantCString name) const;
    RoleMap::const_iterator getBeginPredecessorIterByRoleName(krString::ConstantCString name) const;
    RoleMap::const_iterator getEndPredecessorIterByRoleName(krString::ConstantCString name) const;
    RoleMap::const_iterator getBeginSuccessorIterByRoleName(krString::ConstantCString name) const;
    RoleMap::const_iterator getEndSuccessorIterByRoleName(krString::ConstantCString name) const;
    void rebuildPredMap();
    void rebuildSuccMap();

    bool dump(epKernel::DumpFile& file, int indent, const char* tag) const;

    // For the stored form.
    void _io_setEntityId(uint64_t id);
    void _io_setDirty(bool on);
    RoleMap& _io_predMap() { return m_predMap; }
    RoleMap& _io_succMap() { return m_succMap; }

private:
    epKernel::Entity* resolve(uint64_t id) const;
    void graphEdited();
    // Only the edge lists changed.
    void edgesEdited();
    // Before any change but of the dirty flag: the open undo step keeps
    // the node as it was.
    void keepForUndo() const;
    // The operator of an operator node, when it still resolves.
    DCOperator* asOperator() const;
    friend class DCGroup;
    friend class DCOperator;
    bool addEdge(bool pred, const Role& role, epKernel::Entity* entity);
    template <class Match, class Refind>
    int removeEdges(bool pred, bool byRoleOrName, const Role* given, Match match, Refind refind);
    void shiftRoles(bool pred, krString::ConstantCString name, int from, int delta, kr::vector<DCEdge>& moved);
    int lastIndexByName(const RoleMap& map, krString::ConstantCString name) const;

    // What an evaluation reads and writes of every node, the group and the
    // flags, comes first and packed: on 64-bit builds the node table's
    // entries put these fifteen bytes on a 16-byte boundary, so one line
    // holds them.
    DCGroup* m_group;
    bool m_dirty;
    bool m_isOperator;
    bool m_isSimultaneous;
    bool m_isInstanceOperator;
    bool m_isXGroupHolder;
    bool m_groupDependancy;
    bool m_inputNotices = false;
    // The node's number in the running evaluation.
    int32_t m_runIndex = -1;
    uint64_t m_EntityOfInterest;
    EdgeList m_predecessors;
    EdgeList m_successors;
    RoleMap m_predMap;
    RoleMap m_succMap;
};

// Walks a node's predecessor or successor list.
class INTENTGRAPH_API NodeEdgeIteratorCore : public DCAGIteratorCore {
public:
    NodeEdgeIteratorCore(DCNodeInfo* owner, bool pred, bool atEnd);
    ~NodeEdgeIteratorCore() override;
    bool isEqual(DCAGIteratorCore* other) override;
    DCAGIteratorCore* getCopy() override;
    void advance() override;
    DCAGNode* operator*() override { return m_neighbour; }
    DCAGNode* operator->() override { return m_neighbour; }
    krString::CString edgeName() override;
    void copyFrom(const NodeEdgeIteratorCore& other);

protected:
    const DCNodeInfo::EdgeList& list() const;
    DCNodeInfo* resolveAt(int position) const;

    DCNodeInfo* m_owner;
    bool m_pred;
    int32_t m_position;
    int32_t m_end;
    DCNodeInfo* m_neighbour;
};

class INTENTGRAPH_API NodePredIteratorCore : public NodeEdgeIteratorCore {
public:
    NodePredIteratorCore(DCNodeInfo* owner, bool atEnd) : NodeEdgeIteratorCore(owner, true, atEnd) {}
};

class INTENTGRAPH_API NodeSuccIteratorCore : public NodeEdgeIteratorCore {
public:
    NodeSuccIteratorCore(DCNodeInfo* owner, bool atEnd) : NodeEdgeIteratorCore(owner, false, atEnd) {}
};

class INTENTGRAPH_API RoleType : public epKernel::ValueType {
public:
    explicit RoleType(epKernel::AddIn* addIn);
    int size() const override { return static_cast<int>(sizeof(Role)); }
    void writeData(epKernel::IPFWriteInterface* writer, const void* value) const override;
    void readData(epKernel::IPFReadInterface* reader, void* value) const override;
    static bool registerType(epKernel::AddIn* addIn);

protected:
    ~RoleType() override = default;
};

class INTENTGRAPH_API DCNodeInfoType : public epKernel::ValueType {
public:
    explicit DCNodeInfoType(epKernel::AddIn* addIn);
    int size() const override { return static_cast<int>(sizeof(DCNodeInfo)); }
    void writeData(epKernel::IPFWriteInterface* writer, const void* value) const override;
    void readData(epKernel::IPFReadInterface* reader, void* value) const override;
    static bool registerType(epKernel::AddIn* addIn);

protected:
    ~DCNodeInfoType() override = default;
};

}  // namespace epDC
