// The base of every entity that computes inside a design-capture group: its
// inputs are its predecessor edges, its outputs its successor edges, each
// under a role; the group's dependency operations keep both ends in step.
#pragma once

#include <cstdint>

#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "intentgraph_export.h"

namespace epKernel {
class AddIn;
class EvaluationContext;
class IPFContext;
}  // namespace epKernel

namespace epDC {

class DCFrame;
class DCGroup;

class INTENTGRAPH_API DCOperator : public epKernel::Entity {
public:
    enum ERoleChange : int32_t { eRoleAdded = 0, eRoleRemoved = 1 };
    enum EDependency : int32_t { eInput = 0, eOutput = 1 };
    enum EEvaluationPriority : int32_t { eDefaultPriority = 0 };
    using RoleMapIterator = DCNodeInfo::RoleMap::const_iterator;

    // Undo keeps the graph-changed and simultaneous flags.
    class INTENTGRAPH_API DCOperatorTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        DCOperatorTxnState() = default;
        ~DCOperatorTxnState() override;

    private:
        bool m_graphChanged = false;
        bool m_isSimultaneous = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static epKernel::EntityType* type();
    const epKernel::EntityType& getType() const override;

    // ---- what derived operators provide ----
    virtual bool evaluate(epKernel::EvaluationContext* context) = 0;
    virtual void respondToLocalUpdate() {}
    virtual void forceModification();
    virtual void adjustRoleIndices(const Role&, ERoleChange) {}
    // The node of a predecessor (by entity id) turned this one dirty; told
    // only to operators whose node asks for it.
    virtual void inputTurnedDirty(uint64_t) {}
    virtual void setupDragCache() {}
    virtual void dropDragCache() {}
    virtual bool hasDragCache() { return false; }
    virtual void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out);
    virtual void getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids);
    virtual void setGraphChanged(bool changed);
    virtual bool getGraphChanged() { return m_graphChanged; }
    // A solver that answers for its whole run marks an operator of it that
    // failed, so that the group leaves it dirty for the next evaluation.
    void keepDirtyAfterRun() { m_keepDirty = true; }

    // ---- entity overrides ----
    void txnDestroy() override;
    void accept(epKernel::GraphVisitor& visitor, epKernel::Entity* parent) override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext&) override { return kr::Reference<epKernel::Entity>(); }

    // ---- group and state ----
    DCGroup* getDCGroup() const;
    // The first frame that holds the operator; null when none does.
    DCFrame* getDCFrame();
    static DCOperator* getAsDCOperator(epKernel::Entity* entity);
    EEvaluationPriority getPriority() const { return m_priority; }
    // Counts every change of any operator's priority: an evaluation that
    // keeps its order between runs takes it up again after one.
    static uint64_t priorityEpoch();
    bool isSimultaneous() const { return m_isSimultaneous; }
    // The operators that read the entity, and those that produce it (all,
    // or only simultaneous ones); the size of `out`.
    static int getDCOperatorsForEnt(epKernel::Entity* entity, kr::vector<DCOperator*>& out, bool allProducers);

    // ---- inputs and outputs ----
    Role pushBackInput(krString::ConstantCString roleName, epKernel::Entity* entity);
    Role pushBackOutput(krString::ConstantCString roleName, epKernel::Entity* entity);
    bool setInput(const Role& role, epKernel::Entity* entity);
    bool setOutput(const Role& role, epKernel::Entity* entity);
    void insertInput(const Role& role, epKernel::Entity* entity);
    void insertOutput(const Role& role, epKernel::Entity* entity);
    void removeInput(const Role& role);
    void removeOutput(const Role& role);
    int clearAllInputs(krString::ConstantCString roleName);
    int clearAllOutputs(krString::ConstantCString roleName);
    epKernel::Entity* getInputEntity(const Role& role) const;
    epKernel::Entity* getOutputEntity(const Role& role) const;
    int getNumInputs(krString::ConstantCString roleName) const;
    // The edge ends of a role's inputs in role order, read in one pass.
    void getInputIds(krString::ConstantCString roleName, kr::vector<uint64_t>& out) const;
    // The input an edge end names; another group's entity through its holder.
    epKernel::Entity* getInputEntityById(uint64_t id) const;
    int getNumOutputs(krString::ConstantCString roleName) const;
    RoleMapIterator getBeginInputs(krString::ConstantCString roleName) const;
    RoleMapIterator getEndInputs(krString::ConstantCString roleName) const;
    RoleMapIterator getBeginOutputs(krString::ConstantCString roleName) const;
    RoleMapIterator getEndOutputs(krString::ConstantCString roleName) const;
    void hideInputs(krString::ConstantCString roleName);
    void showInputs(krString::ConstantCString roleName);
    void hideOutputs(krString::ConstantCString roleName);
    void showOutputs(krString::ConstantCString roleName);
    // Prints the operator's edges and those of its neighbours.
    void dumpCognates();

protected:
    DCOperator();
    explicit DCOperator(bool simultaneous);
    explicit DCOperator(epKernel::IPFContext& context);
    DCOperator(bool simultaneous, epKernel::IPFContext& context);
    ~DCOperator() override;

    void setMembership(epKernel::Group* group) override;
    void setUpIters();
    epKernel::Entity* getPredecessorByRoleName(krString::ConstantCString roleName);
    epKernel::Entity* getSuccessorByRoleName(krString::ConstantCString roleName);
    epKernel::Entity* getPredecessorByRole(const Role& role);
    epKernel::Entity* getSuccessorByRole(const Role& role);
    // The only way the priority changes.
    void setEvaluationPriority(EEvaluationPriority priority);

    const DCEdge* m_predBegin = nullptr;
    const DCEdge* m_predEnd = nullptr;
    const DCEdge* m_succBegin = nullptr;
    const DCEdge* m_succEnd = nullptr;
    EEvaluationPriority m_priority = eDefaultPriority;

private:
    epKernel::Entity* getEntityByRole(EDependency which, const Role& role) const;
    bool setDependencyByRole(EDependency which, const Role& role, epKernel::Entity* entity);
    void insertDependencyByRole(EDependency which, const Role& role, epKernel::Entity* entity);
    void removeDependencyByRole(EDependency which, const Role& role);
    RoleMapIterator getBeginDependencyByRoleName(EDependency which, krString::ConstantCString name) const;
    RoleMapIterator getEndDependencyByRoleName(EDependency which, krString::ConstantCString name) const;
    void setVisibleByRoleName(EDependency which, krString::ConstantCString name, bool visible);
    // The operator's node in its group, kept while the group's graph
    // stays as it was: an operator reading its inputs one by one asked the
    // node table for it at each.
    DCNodeInfo* ownNode() const;
    epKernel::Entity* inputThroughHolder(epKernel::Entity* input) const;

    bool m_graphChanged = false;
    bool m_isSimultaneous = false;
    bool m_keepDirty = false;
    mutable DCGroup* m_dcGroup = nullptr;
    mutable DCNodeInfo* m_ownNode = nullptr;
    mutable const DCGroup* m_ownNodeGroup = nullptr;
    mutable uint64_t m_ownNodeVersion = 0;

    // Evaluation asks for the priority's line ahead of the batches it sorts.
    friend class DCGroup;
};

// Makes an operator's frame its group's active frame for one scope, so that
// what the operator creates meanwhile lands in that frame.
class INTENTGRAPH_API DCFrameOverride {
public:
    explicit DCFrameOverride(DCOperator* op);
    ~DCFrameOverride();
    DCFrameOverride(const DCFrameOverride&) = default;
    DCFrameOverride& operator=(const DCFrameOverride&) = default;

private:
    DCOperator* m_operator;
    // The group keeps the frame alive.
    DCFrame* m_savedFrame = nullptr;
};

}  // namespace epDC
