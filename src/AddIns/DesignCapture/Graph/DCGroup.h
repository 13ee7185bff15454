// A kernel group that carries design intent: besides its members it keeps
// a dependency graph over them (one node per member, edges labelled by
// roles), marks what a change makes dirty, and evaluates the dirty
// operators in dependency order, alone or in simultaneous pools through the
// solver manager.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/Group.h"
#include "intentgraph_export.h"

namespace epKernel {
class AddIn;
class EvaluationContext;
}  // namespace epKernel

namespace epDC {

class DCFrame;

// Identifiers step by two.
struct DCIdHash {
    size_t operator()(uint64_t id) const { return static_cast<size_t>(id >> 1); }
};
struct DCNodePtrHash {
    size_t operator()(const void* p) const { return static_cast<size_t>(reinterpret_cast<uintptr_t>(p) >> 3); }
};

// What an enclosing evaluation puts in place of a group's exposed roles,
// by role: inputs, then outputs. A null entry counts as none.
class INTENTGRAPH_API DCOutOfGroupResolver : public epKernel::OutOfGroupResolver {
public:
    using RoleTable = kr::unordered_map<Role, epKernel::Entity*, RoleHash>;
    RoleTable predecessors;
    RoleTable successors;
};

// The pools of simultaneous operators of one evaluation and the plain nodes
// that block them.
struct INTENTGRAPH_API SimultaneousSolvesPool {
    kr::unordered_map<DCNodeInfo*, int, DCNodePtrHash> info2pool;
    kr::unordered_map<int, kr::vector<DCNodeInfo*>> poolTable;
    kr::unordered_map<DCNodeInfo*, kr::vector<int>, DCNodePtrHash> blockTable;
    void dump() const;
};

// Rows of varying length over one array, for tables that follow edits:
// row i is items[span[i].begin .. span[i].end), with room up to
// span[i].room. A row that outgrows its room moves to the end of the
// array; the array is laid anew once less than half of it is held by rows.
struct DCPlanSpan {
    int32_t begin;
    int32_t end;
    int32_t room;
};
template <class T>
struct DCPlanRows {
    std::vector<DCPlanSpan> span;
    std::vector<T> items;
    size_t held = 0;

    void addRows(size_t n) { span.resize(n, DCPlanSpan{0, 0, 0}); }
    int32_t size(size_t i) const { return span[i].end - span[i].begin; }
    const T* first(size_t i) const { return items.data() + span[i].begin; }
    const T* last(size_t i) const { return items.data() + span[i].end; }
    // Rows laid one after the other, row i with room for count[i].
    void layOut(const std::vector<int32_t>& count)
    {
        const size_t n = count.size();
        addRows(n);
        int32_t at = 0;
        for (size_t i = 0; i < n; ++i) {
            span[i].begin = span[i].end = at;
            at += count[i];
            span[i].room = at;
        }
        items.resize(static_cast<size_t>(at));
        held = 0;
    }
    // While a build fills rows in order at the end of the array.
    void startAtEnd(size_t i)
    {
        const int32_t at = static_cast<int32_t>(items.size());
        span[i] = DCPlanSpan{at, at, at};
    }
    void appendToLast(size_t i, const T& v)
    {
        items.push_back(v);
        span[i].end = span[i].room = static_cast<int32_t>(items.size());
        ++held;
    }
    void clearRow(size_t i)
    {
        held -= static_cast<size_t>(size(i));
        span[i].end = span[i].begin;
    }
    void push(size_t i, const T& v)
    {
        if (span[i].end == span[i].room)
            grow(i, size(i) + 1);
        items[static_cast<size_t>(span[i].end++)] = v;
        ++held;
    }
    // Drops one entry equal to v (the row's order is not kept); false when
    // there is none.
    bool eraseOne(size_t i, const T& v)
    {
        DCPlanSpan& r = span[i];
        for (int32_t k = r.begin; k < r.end; ++k)
            if (items[static_cast<size_t>(k)] == v) {
                items[static_cast<size_t>(k)] = items[static_cast<size_t>(r.end - 1)];
                --r.end;
                --held;
                return true;
            }
        return false;
    }
    void grow(size_t i, int32_t need)
    {
        if (items.size() > 2 * held + 256)
            compact();
        const int32_t n = size(i);
        const int32_t cap = std::max(need, 2 * n + 2);
        const int32_t at = static_cast<int32_t>(items.size());
        items.resize(items.size() + static_cast<size_t>(cap));
        std::copy(items.begin() + span[i].begin, items.begin() + span[i].end, items.begin() + at);
        span[i] = DCPlanSpan{at, at + n, at + cap};
    }
    // Every row tight, in row order.
    void compact()
    {
        std::vector<T> laid;
        laid.reserve(held);
        for (DCPlanSpan& r : span) {
            const int32_t at = static_cast<int32_t>(laid.size());
            laid.insert(laid.end(), items.begin() + r.begin, items.begin() + r.end);
            r = DCPlanSpan{at, static_cast<int32_t>(laid.size()), static_cast<int32_t>(laid.size())};
        }
        items.swap(laid);
    }
};

// What evaluation needs of the graph, kept between evaluations and brought
// up to date with the nodes each edit touched (a node that joins takes a
// free slot or a new one at the end, one that leaves frees its slot, and
// only the rows of the touched nodes and of their neighbours are laid
// again). Nodes freed together run in the order of ties (data first, then
// operators by descending priority, then identifiers), which the keys
// `tie` give. What waits for slot i (one entry per compute edge) is
// blocked row i, what slot i waits for blockers row i, and the nodes it
// makes dirty succ row i. A free slot has a null node.
struct INTENTGRAPH_API DCEvalPlan {
    uint64_t version = 0;
    // Node i's edges as the plan saw them, ends by identifier in list
    // order, with their compute flags.
    struct PlanEdge {
        uint64_t id;
        bool compute;
    };
    DCPlanRows<PlanEdge> predEdges;
    DCPlanRows<PlanEdge> succEdges;
    std::vector<DCNodeInfo*> nodes;
    // Null for data nodes and operators that do not resolve.
    std::vector<DCOperator*> operators;
    std::vector<int32_t> priority;
    struct TieKey {
        uint64_t rank;
        uint64_t id;
        bool operator<(const TieKey& o) const { return rank != o.rank ? rank < o.rank : id < o.id; }
    };
    std::vector<TieKey> tie;
    bool before(int32_t a, int32_t b) const
    {
        return tie[static_cast<size_t>(a)] < tie[static_cast<size_t>(b)];
    }
    // Slots by the node table's key, the free ones, and how many hold a node.
    kr::unordered_map<uint64_t, int32_t, DCIdHash> slotOf;
    std::vector<int32_t> freeSlots;
    int32_t live = 0;
    std::vector<uint8_t> simultaneousAt;
    std::vector<int32_t> blockerCount;
    DCPlanRows<int32_t> blockers;
    DCPlanRows<int32_t> blocked;
    // A successor with its slot, which a listed run reads without waiting
    // for the node.
    struct Succ {
        DCNodeInfo* node;
        int32_t slot;
    };
    DCPlanRows<Succ> succ;
    // Node i's successors all had this group as theirs; a node that leaves
    // its group changes the group's graph.
    std::vector<uint8_t> succOwn;
    int32_t simultaneous = 0;
    // The nodes nothing blocks, in the order of ties; made on first use.
    mutable bool freeMade = false;
    mutable std::vector<int32_t> initiallyFree;
    const std::vector<int32_t>& freeNodes() const;
    // What a change of node i reaches, kept from its first use on: each
    // successor that resolves, then each simultaneous producer, in edge
    // order; the node number is -1 for a member without node.
    struct Reach {
        epKernel::Entity* entity;
        int32_t node;
    };
    bool reachMade = false;
    DCPlanRows<Reach> reach;
    // Scratch of affected-set walks: node i was entered by the walk whose
    // mark walkMark[i] holds. A walk started while one runs keeps its own.
    mutable std::vector<uint32_t> walkMark;
    mutable uint32_t walkEpoch = 0;
    mutable bool walking = false;
    // The walk's stack (the reach entries a node has left to enter) and
    // what it took, kept for the next walk.
    struct WalkStep {
        int32_t next;
        int32_t end;
    };
    mutable std::vector<WalkStep> walkStack;
    mutable std::vector<epKernel::Entity*> walkTaken;
    // The order a run takes while no priority changes, for runs that visit
    // only what is dirty, made on first use after an edit: order[r] is a
    // node number, rank[i] its place, queuedAfter[r] the length of the
    // run's queue once order[0 .. r] ran. Such runs need the order to reach
    // every node (no cycle) and every node to have this group as its own.
    bool orderMade = false;
    bool orderComplete = false;
    uint64_t orderEpoch = 0;
    // The operators' priority epoch when every priority of the plan was
    // read: nodes an edit did not touch keep theirs from then.
    uint64_t priorityEpoch = 0;
    std::vector<int32_t> order;
    std::vector<int32_t> rank;
    std::vector<int32_t> queuedAfter;
    // Scratch of those runs: rank r is queued when listMark[r] is listEpoch.
    std::vector<uint32_t> listMark;
    uint32_t listEpoch = 0;
    // The pools of simultaneous operators depend on the shape alone, so
    // they are gathered on first use and kept while no edit reaches a
    // simultaneous node. A run still marks a pooled node dirty whose
    // computing successor is dirty, pair by pair in the order the gathering
    // met them (a mark may make a later pair's successor dirty).
    struct PoolMark {
        DCNodeInfo* member;
        DCNodeInfo* successor;
    };
    mutable std::shared_ptr<SimultaneousSolvesPool> pools;
    mutable std::vector<PoolMark> poolMarks;
    // The node table's bucket count when the pools were gathered: they are
    // numbered in the table's order, which a rehash changes.
    mutable int poolsBuckets = 0;
};

// The tables of one evaluation over a plan; the group reuses them.
struct INTENTGRAPH_API DCEvalRun {
    std::shared_ptr<const DCEvalPlan> plan;
    std::vector<int32_t> blockerCount;
    // Pools that wait for a node, one entry per reason.
    kr::unordered_map<int32_t, kr::vector<int>> blockedPools;
    std::vector<int32_t> poolBlockerCount;
    std::vector<int32_t> poolOf;
    // Whether poolOf was filled with pools (else it holds -1 throughout).
    bool pooled = false;
    std::vector<int32_t> evalOrder;
    // A pooled operator failed and was left dirty: the group stays dirty.
    bool keptDirty = false;
};

// Finds a cycle along successor edges; each node is entered once.
class INTENTGRAPH_API DCCycleChecker : public DCAbstractGraphDepthFirstSearch {
public:
    bool onPreVisit(bool& stop) override;
    bool onVisitBack() override { return !hasSeen(getTargetNode()); }
    bool onVisitTree() override { return !hasSeen(getTargetNode()); }
    bool onVisitCross() override { return !hasSeen(getTargetNode()); }
    bool onVisitDown() override { return !hasSeen(getTargetNode()); }
    void dumpPreList() override;
    void dumpPostList() override;
    // Walks from every node not yet seen, until a walk stops.
    virtual void run(kr::unordered_map<uint64_t, DCNodeInfo, DCIdHash>& nodes);
    bool found() const { return m_found; }

protected:
    bool m_found = false;
};

// The same along predecessor edges.
class INTENTGRAPH_API DCReverseCycleChecker : public DCCycleChecker {
public:
    DCAGIterator getBeginIterator(DCAGNode* node) override;
    DCAGIterator getEndIterator(DCAGNode* node) override;
};

class INTENTGRAPH_API DCGroup : public epKernel::Group {
public:
    using NodeTable = kr::unordered_map<uint64_t, DCNodeInfo, DCIdHash>;
    using DefaultMap = kr::unordered_map<Role, uint64_t, RoleHash>;
    using FrameTable = kr::unordered_map<uint64_t, kr::set<uint64_t>, DCIdHash>;
    using FrameSet = kr::set<DCFrame*>;
    using FramePtrTable = kr::unordered_map<epKernel::Entity*, FrameSet, DCNodePtrHash>;

    using IdSet = kr::unordered_set<uint64_t, DCIdHash>;

    // Undo exchanges the graph tables and frame identifiers with the group.
    // A modification step keeps only the nodes and frame entries it
    // changes, each as it was before its first change (an identifier absent
    // then is listed apart), so that a step's record does not grow with the
    // group; creation, deletion and steps that rewrite whole tables keep
    // the tables whole.
    class INTENTGRAPH_API DCGroupTxnState : public GroupTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        // How many nodes and frame entries it holds (whole tables count
        // whole); for tests of what a step keeps.
        int keptNodes() const { return m_nodes.size() + m_nodesAbsent.size(); }
        int keptFrameEntries() const { return m_ent2Frames.size() + m_framesAbsent.size(); }
        bool keepsWholeTables() const { return m_whole; }

    protected:
        DCGroupTxnState() = default;
        ~DCGroupTxnState() override;

    private:
        friend class DCGroup;
        void keepNode(const DCGroup& group, uint64_t id);
        void keepFrames(const DCGroup& group, uint64_t id);
        // Turns a per-entry record into whole tables as they were at the
        // start of the step, from the tables as they are now.
        void makeWhole(const NodeTable& nodesNow, const FrameTable& framesNow);
        // Takes in the record of the step folded after this one.
        void absorbNewer(const DCGroupTxnState& newer);
        // Marks dirty what an undo or redo of the step gives back; false
        // when that cannot be told.
        bool markStepTouched(DCGroup& group) const;
        DefaultMap m_defaultPreds;
        DefaultMap m_defaultSuccs;
        FrameTable m_ent2Frames;
        NodeTable m_nodes;
        IdSet m_nodesAbsent;
        IdSet m_framesAbsent;
        bool m_whole = true;
        uint64_t m_activeFrame = 0;
        uint64_t m_defaultFrame = 0;
    };

    // ---- type and creation ----
    static bool registerType(epKernel::AddIn* addIn);
    static epKernel::EntityType* type();
    const epKernel::EntityType& getType() const override;
    // Null when the document refuses the type; bit 1 of the flags makes
    // the group transactable.
    static kr::Reference<DCGroup> create(epKernel::Document* document, bool root, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);
    static bool isDCGroup(const epKernel::Group* group);
    static DCGroup* getAsDCGroup(epKernel::Group* group);

    // ---- node table ----
    DCNodeInfo* getInfo(const epKernel::Entity* entity) const;
    DCNodeInfo* getInfoById(uint64_t id) const;
    bool hasNodeInfo(const epKernel::Entity* entity) const;
    bool addInfo(epKernel::Entity* entity, DCNodeInfo* node);
    // A new node for the member made in the table, dirty, with no edges and
    // no flags; null when the member has one. The caller sets its flags and
    // lists it dirty.
    DCNodeInfo* addNewInfo(epKernel::Entity* entity);
    bool removeInfo(epKernel::Entity* entity);
    int numNodeInfo() const { return m_nodes.size(); }
    int getNodeListSize() const { return m_nodes.size(); }
    bool checkNodeIntegrity() const;
    const NodeTable& getNodes() const { return m_nodes; }
    // A change of the graph that the evaluation plan cannot follow node by
    // node (whole tables exchanged, read or renumbered): it is built anew.
    void nodeGraphChanged()
    {
        ++m_graphVersion;
        ++m_shrinkVersion;
        losePlanJournal();
    }
    // The node `id` changed or left, or its edges were renumbered.
    void nodeGraphChanged(uint64_t id)
    {
        ++m_graphVersion;
        ++m_shrinkVersion;
        touchPlanNode(id);
    }
    // A member or an edge was added or an edge edited: no member left, so
    // entities resolved from edge ends before still stand.
    void nodeGraphGrew() { ++m_graphVersion; }
    void nodeGraphGrew(uint64_t id)
    {
        ++m_graphVersion;
        touchPlanNode(id);
    }
    // Only the edge lists of the node changed (edges added, dropped or
    // given new roles).
    void nodeEdgesEdited(uint64_t id)
    {
        ++m_graphVersion;
        touchPlanNode(id);
    }
    // How many evaluation plans the group built from nothing, and how many
    // times it brought its plan up to date with the nodes an edit touched
    // (and how many node entries that laid again); for tests of what keeps
    // one.
    uint64_t evalPlansBuilt() const { return m_evalPlansBuilt; }
    uint64_t evalPlansKept() const { return m_evalPlansKept; }
    uint64_t evalPlanNodesRelaid() const { return m_evalPlanNodesRelaid; }
    // Brings the plan up to date and compares it with one built from
    // nothing: the same nodes, operators, priorities, edges, blockers,
    // successors, reach lists, pools and order of a listed run. False with
    // the first difference in `why`. For tests.
    bool checkEvalPlan(std::string& why);
    // Node addresses hold while it stays the same.
    uint64_t graphVersion() const { return m_graphVersion; }
    // Moves whenever a member may have left or been replaced, or edges were
    // renumbered.
    uint64_t shrinkVersion() const { return m_shrinkVersion; }
    // A node of the group turned dirty: listed, so that the next
    // evaluation visits it without walking every node.
    void nodeTurnedDirty(const DCNodeInfo& node)
    {
        if (!m_dirtyListKept)
            return;
        if (m_dirtyList.size() > static_cast<size_t>(m_nodes.size()))
            forgetDirtyList();
        else
            m_dirtyList.push_back(node.getEntityId());
    }

    // ---- edges (the successor is named first) ----
    static int createDependency(Role succRole, epKernel::Entity* successor, Role predRole,
                                epKernel::Entity* predecessor);
    static int removeDependency(Role succRole, epKernel::Entity* successor, Role predRole,
                                epKernel::Entity* predecessor);
    static int pushBackDependency(krString::ConstantCString succRoleName, epKernel::Entity* successor,
                                  krString::ConstantCString predRoleName, epKernel::Entity* predecessor);
    Role pushBackDependencyByRoleName(epKernel::Entity* successor, krString::ConstantCString roleName,
                                      epKernel::Entity* predecessor);
    bool addDependencyByRole(epKernel::Entity* successor, const Role& role, epKernel::Entity* predecessor);
    void erasePredecessorByRole(epKernel::Entity* successor, const Role& role);
    void eraseSuccessorByRole(epKernel::Entity* predecessor, const Role& role);
    int clearAllPredecessorsByRoleName(epKernel::Entity* entity, krString::ConstantCString roleName);
    int clearAllSuccessorsByRoleName(epKernel::Entity* entity, krString::ConstantCString roleName);
    void shiftPredRoleIndexUp(epKernel::Entity* entity, krString::ConstantCString roleName, int index);
    void shiftPredRoleIndexDown(epKernel::Entity* entity, krString::ConstantCString roleName, int index);
    void shiftSuccRoleIndexUp(epKernel::Entity* entity, krString::ConstantCString roleName, int index);
    void shiftSuccRoleIndexDown(epKernel::Entity* entity, krString::ConstantCString roleName, int index);
    void getPredecessorIterators(const epKernel::Entity* entity, const DCEdge*& begin, const DCEdge*& end) const;
    void getSuccessorIterators(const epKernel::Entity* entity, const DCEdge*& begin, const DCEdge*& end) const;

    // ---- defaults by role ----
    epKernel::Entity* getPredDefault(Role role) const;
    epKernel::Entity* getSuccDefault(Role role) const;
    void setPredDefault(Role role, epKernel::Entity* entity);
    void setSuccDefault(Role role, epKernel::Entity* entity);
    epKernel::Entity* resolveGroupEntityPred(Role role);
    epKernel::Entity* resolveGroupEntitySucc(Role role);

    kr::Reference<Behavior> getBehavior() const { return m_behavior; }
    void setBehavior(Behavior* behavior) { m_behavior = kr::Reference<Behavior>(behavior); }

    // ---- evaluation ----
    // The number of node evaluations; -1 nodes left blocked (a cycle), -2 an
    // operator failed, -3 no solver or a failing one for a pool.
    virtual int evaluate(epKernel::EvaluationContext* context);
    int forceEvaluate(epKernel::EvaluationContext* context);
    bool isDirty() const { return m_dirty; }
    void setDirty();
    void markExposedOperators();
    virtual const kr::set<uint64_t>* getModEvalList() { return &m_modEvalList; }
    virtual int getSimPool(epKernel::Entity* entity, kr::vector<epKernel::Entity*>& out);
    bool checkForCycles();
    bool check4SuccessorCycles();
    bool check4PredecessorCycles();
    // The group's context, made on first request.
    virtual epKernel::EvaluationContext* getEvaluationContext(epKernel::Occurrence* occurrence,
                                                              epKernel::OutOfGroupResolver* resolver);
    virtual void setEvaluationContext(epKernel::EvaluationContext* context);
    bool isEvaluating() const { return m_evaluating; }
    const kr::vector<uint64_t>& getModForcedEval() const { return m_modForcedEval; }
    void onEntityModified(const epKernel::Entity* entity, epKernel::EntityModification& modification) override;
    void doLocalUpdate(const epKernel::UpdateContext& context) override;

    // ---- frames ----
    // Null when the recorded frame is gone; made when the group has none.
    virtual kr::Reference<DCFrame> getDefaultFrame();
    // The default frame becomes active when none is.
    virtual kr::Reference<DCFrame> getActiveFrame();
    virtual void setActiveFrame(kr::Reference<DCFrame> frame);
    // A fresh active frame, unless the active one is still empty.
    virtual kr::Reference<DCFrame> newFrame();
    FrameSet::iterator startFramesForEnt(epKernel::Entity* entity);
    FrameSet::iterator endFramesForEnt(epKernel::Entity* entity);

    // ---- dragging (the context stays the group's) ----
    DCEvaluationContext* getDCEvaluationContext(epKernel::Occurrence* occurrence,
                                                epKernel::OutOfGroupResolver* resolver);
    virtual DCEvaluationContext* setupDrag(epKernel::Entity* dragged, epKernel::Occurrence* occurrence,
                                           epKernel::OutOfGroupResolver* resolver);
    virtual DCEvaluationContext* setupDrag(const kr::vector<epKernel::Entity*>& dragged,
                                           epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver);
    virtual DCEvaluationContext* addToDrag(epKernel::Entity* dragged, epKernel::Occurrence* occurrence,
                                           epKernel::OutOfGroupResolver* resolver);
    virtual void dropDrag(DCEvaluationContext* context);

    // ---- deletion in depth and affected sets ----
    // The entity and what exists only through it, upstream.
    kr::vector<epKernel::Entity*> getKillList(epKernel::Entity* entity);
    // Deletes the entities and their kill lists, each once; the number
    // deleted. Entities of other kinds of group are left alone.
    static int deepEntityDelete(epKernel::Entity* entity);
    static int deepEntityDelete(epKernel::Entity** first, epKernel::Entity** last);
    void getAffectedSet(const epKernel::Entity* entity, kr::unordered_set<epKernel::Entity*>& set,
                        bool (*accept)(const epKernel::Entity*)) const;
    bool isAffectedBy(const epKernel::Entity* entity, const epKernel::Entity* source,
                      bool (*accept)(const epKernel::Entity*)) const;
    void getDirectlyAffectedEntitySet(const epKernel::Entity* entity, kr::unordered_set<epKernel::Entity*>& set,
                                      bool (*accept)(const DCOperator*)) const;

    // ---- diagnostics on standard output ----
    void dumpBlocks(const DCEvalRun& run);
    void dumpStillBlocked(const DCEvalRun& run);
    void dumpOrderedfNodeVector(const DCEvalRun& run);
    void dumpEnt2Frames();
    void dumpNodeList();
    void dumpNodeInfoForEnt(epKernel::Entity* entity);
    void dumpNodeInfoForGroup();
    void dumpEvaluationErrors(epKernel::EvaluationContext*) {}

    // ---- joining, leaving, persistence, copies ----
    void addingEntity(epKernel::Entity* entity) override;
    void removingEntity(epKernel::Entity* entity) override;
    void postRestore() override;
    void handleEntityId(epKernel::TransactedObjectVisitor& visitor) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void onEntityCloned(epKernel::CloneContext& context, epKernel::Entity* entity) override;
    void txnDestroy() override;
    kr::Reference<epKernel::Bulletin> createBulletin(int kind) override;
    void accept(epKernel::GraphVisitor& visitor, epKernel::Entity* parent) override;
    bool dump(epKernel::DumpFile& file, int indent, const char* name) override;
    const DefaultMap& getDefaultPreds() const { return defaultPreds; }
    const DefaultMap& getDefaultSuccs() const { return defaultSuccs; }
    uint64_t getActiveFrameId() const { return m_activeFrame; }
    uint64_t getDefaultFrameId() const { return m_defaultFrame; }
    const FrameTable& getEnt2Frames() const { return m_ent2Frames; }
    // The undo record of the open step, when this group has one.
    DCGroupTxnState* openTxnRecord() const;
    // Before a change of the node (the table's own) or of an entity's
    // frame entry: the open step's record keeps it as it was.
    void keepNodeForUndo(const DCNodeInfo& node);
    void keepNodeForUndoById(uint64_t id);
    void keepFramesForUndo(uint64_t id);
    // Before a change of whole tables.
    void keepAllForUndo();
    // The kernel folds the record `newer` into `older` (one step).
    void foldTxnRecords(epKernel::ITxnState* older, epKernel::ITxnState* newer);

    DCGroup();
    explicit DCGroup(epKernel::IPFContext& context);

protected:
    ~DCGroup() override;
    void createDefaultFrame();
    void associateEntToFrame(DCFrame* frame, epKernel::Entity* entity);
    void unassociateEntToFrame(DCFrame* frame, epKernel::Entity* entity);
    void loadEnt2FramesPtr();
    // The frame steps of joining and leaving.
    void addingEntityToFrames(epKernel::Entity* entity);
    void removingEntityFromFrames(epKernel::Entity* entity);
    virtual bool wantKillThisEntityOnAllSuccessorsKilled(epKernel::Entity*) { return true; }
    void setClean();
    void makeAllInfoDirty();
    // Pools over the given nodes, in their order (the node table's). A
    // member whose computing successor is dirty turns dirty; with `marks`
    // the pairs are listed for the caller instead.
    void gatherSimultaneousConstraints(SimultaneousSolvesPool* pool, const std::vector<DCNodeInfo*>& nodes,
                                       std::vector<DCEvalPlan::PoolMark>* marks = nullptr);
    int evaluateThisOne(epKernel::EvaluationContext* context, int32_t index, SimultaneousSolvesPool* pool,
                        DCEvalRun& run);
    void setUpBlockingInfo(SimultaneousSolvesPool& pool, DCEvalRun& run);
    std::shared_ptr<DCEvalPlan> buildEvalPlan();
    // Brings the group's plan up to date with the touched nodes, in place
    // while nothing else holds it; false when it must be built anew.
    bool keepEvalPlan();
    bool relayEvalPlan(DCEvalPlan& plan);
    bool followSinglePool(DCEvalPlan& plan, uint64_t id, const DCNodeInfo* was);
    // The group's plan, kept or built anew.
    DCEvalPlan& currentEvalPlan();
    // Runs the queue from position `from` on, adding to `total`; 0, or
    // what evaluate answers for a failure.
    int runQueue(epKernel::EvaluationContext* context, DCEvalRun& run, SimultaneousSolvesPool& pool, size_t from,
                 int& total);
    // Whether the next run may visit only the listed nodes; makes the
    // plan's order when it is missing.
    bool listedRunPossible();
    // That run: 0, what evaluate answers for a failure, or 1 when a
    // priority changed while it ran and the queue took over from where it
    // stood (the run's tables are then the queue's).
    int runListed(epKernel::EvaluationContext* context, DCEvalRun& run, SimultaneousSolvesPool& pool, int& total);
    void makeOrder(DCEvalPlan& plan);
    // The list is given up: the next evaluation walks every node and lists
    // what it leaves dirty.
    void forgetDirtyList()
    {
        m_dirtyListKept = false;
        m_dirtyList.clear();
    }
    void relistDirtyNodes();
    static void tellInputDirty(const DCNodeInfo& next, const DCNodeInfo& from);
    // Sorts what the last step freed by the order of ties.
    void sortBatch(DCEvalRun& run, size_t from);
    // The same once the batch's priorities and order were looked at.
    void orderBatch(DCEvalRun& run, size_t from, bool held, bool ascending);
    void doPostRestoreUpdate() override;
    void readData(epKernel::IPFReadInterface* reader) override;
    bool _io_needPersist(uint64_t id) const;
    void reconstructNodes();

private:
    friend class DCGroupTxnState;
    friend class DCGroupMemberDesc;
    struct IdsRewritten : krRTB::SignalClient {
        DCGroup* group = nullptr;
        void onEnd() { group->reconstructNodes(); }
    };
    // An entity lies in a frame or two: its frame sets take their tree
    // nodes one by one, not in a block of ten beside every member, which
    // kept the members' entities apart in memory. Only a set that never
    // held a node changes.
    template <class Set>
    static Set& entFrameSet(Set& set)
    {
        set.impl().setNumElementsInBlock(1);
        return set;
    }
    // Receives the frames' signals; its connections end with the group.
    struct FrameWatcher : krRTB::SignalClient {
        DCGroup* group = nullptr;
        void added(DCFrame* frame, epKernel::Entity* entity) { group->associateEntToFrame(frame, entity); }
        void removed(DCFrame* frame, epKernel::Entity* entity) { group->unassociateEntToFrame(frame, entity); }
    };
    bool buildAffectedSet(const epKernel::Entity* entity, const epKernel::Entity* stop,
                          kr::unordered_set<epKernel::Entity*>& set, bool (*accept)(const epKernel::Entity*)) const;
    // The same through the plan's reach lists.
    bool buildAffectedSetFromPlan(const DCEvalPlan& plan, const epKernel::Entity* entity,
                                  const epKernel::Entity* stop, kr::unordered_set<epKernel::Entity*>& set,
                                  bool (*accept)(const epKernel::Entity*)) const;
    // The evaluation plan with its reach lists, brought up to date; null
    // while an evaluation runs on a graph changed since it began.
    const DCEvalPlan* reachPlan() const;
    // The slot of a node of the group in the plan, or -1.
    static int32_t planSlot(const DCEvalPlan& plan, const DCNodeInfo* node);
    // Lays the reach list of slot i from its node's edges.
    void layReach(DCEvalPlan& plan, size_t i) const;
    DCEvaluationContext* dragContext(epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver);
    void buildDragCaches(epKernel::Entity* entity, bool onlyMissing);
    void tellBehavior(void (*call)(Behavior&, void*), void* args);
    DCNodeInfo* nodeOf(epKernel::Entity* entity) { return DCNodeInfo::createDCNodeInfo(entity); }
    // The group's context when it is a design-capture one that tracks.
    DCEvaluationContext* trackingContext() const;

    kr::Reference<Behavior> m_behavior;
    DefaultMap defaultPreds;
    DefaultMap defaultSuccs;
    epKernel::OutOfGroupResolver* m_resolver = nullptr;
    uint64_t m_activeFrame = 0;
    uint64_t m_defaultFrame = 0;
    bool m_creatingDefaultFrame = false;
    FrameTable m_ent2Frames;
    FramePtrTable m_ent2FramesPtr;
    FrameWatcher m_frameWatcher;
    NodeTable m_nodes;
    uint64_t m_graphVersion = 1;
    uint64_t m_shrinkVersion = 1;
    std::shared_ptr<DCEvalPlan> m_evalPlan;
    uint64_t m_evalPlansBuilt = 0;
    uint64_t m_evalPlansKept = 0;
    uint64_t m_evalPlanNodesRelaid = 0;
    // The nodes (by the node table's key) that changed since the plan was
    // brought up to date, some repeated; lost when a change cannot be told
    // node by node or the list grows past the node table.
    std::vector<uint64_t> m_planTouched;
    bool m_planJournalLost = false;
    void touchPlanNode(uint64_t id)
    {
        if (m_planJournalLost || !m_evalPlan)
            return;
        if (m_planTouched.size() > static_cast<size_t>(m_nodes.size()) + 64)
            losePlanJournal();
        else if (m_planTouched.empty() || m_planTouched.back() != id)
            m_planTouched.push_back(id);
    }
    void losePlanJournal()
    {
        m_planJournalLost = true;
        m_planTouched.clear();
    }
    std::unique_ptr<DCEvalRun> m_spareRun;
    bool m_dirty = false;
    // While kept, every dirty node is listed (some listed nodes may be
    // clean again, or gone).
    std::vector<uint64_t> m_dirtyList;
    bool m_dirtyListKept = false;
    kr::vector<uint64_t> m_modForcedEval;
    kr::set<uint64_t> m_modEvalList;
    kr::Reference<epKernel::EvaluationContext> m_evalContext;
    bool m_evaluating = false;
    // The last record made of this group; open while it is the snapshot
    // of the group's bulletin in the current transaction.
    DCGroupTxnState* m_lastRecord = nullptr;
    bool m_restoring = false;
    IdsRewritten m_idsRewritten;
    // Nodes whose members left while an evaluation ran: erased after it,
    // since the run holds pointers to them.
    kr::vector<uint64_t> m_erasedDuringRun;
    // Copies of keys handed to an identifier visitor; the tables are
    // rebuilt from them when the visit ends.
    kr::vector<uint64_t> m_visitFrameKeys;
    kr::vector<kr::vector<uint64_t>> m_visitFrameIds;
    kr::vector<uint64_t> m_visitModEval;
};

}  // namespace epDC
