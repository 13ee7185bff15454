// What one interaction shares with the graph, its solvers and tools: the
// drag, the tracked changes, the solver's private state and an error code.
#pragma once

#include <cstdint>

#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/Support/ReferenceCount.h"
#include "intentgraph_export.h"

namespace epDC {

// The counted base of a solver's state kept between evaluations.
class INTENTGRAPH_API DCSolverState : public epSupport::ReferenceCount {
protected:
    // Protected, so a solver derives its own state class from this one and stores that.
    DCSolverState() = default;
    ~DCSolverState() override;
};

// Entities are held as plain pointers, which do not keep them alive: whoever deletes one must
// report it through addToDeleteList and end its drag, or the sets keep a dangling pointer. The
// solver state, by contrast, is counted.
class INTENTGRAPH_API DCEvaluationContext : public epKernel::EvaluationContext {
public:
    // The code stays until the next setError; no other method apart from assignment changes it, so
    // pass eNoError before a new run if an old failure must not show.
    enum DCEvalError : int32_t { eNoError = 0, eSetupError = 1, eSolveError = 2 };
    using EntitySet = kr::set<const epKernel::Entity*>;
    using DraggedSet = kr::set<epKernel::Entity*>;

    // The occurrence and resolver are not kept: callers set a resolver
    // through setResolver when they need one.
    static kr::Reference<DCEvaluationContext> create(epKernel::Occurrence* occurrence,
                                                     epKernel::OutOfGroupResolver* resolver);
    DCEvaluationContext(const DCEvaluationContext& other);
    DCEvaluationContext& operator=(const DCEvaluationContext& other);

    // ---- drag ----
    bool isDrag() const { return m_drag; }
    // Reads the same flag as isDrag, so the two cannot disagree.
    bool isDragging() const { return m_drag; }
    // Changes the flag alone: turning it off leaves the dragged entities in place, and turning it
    // on adds none.
    void setDrag(bool on) { m_drag = on; }
    epKernel::Entity* getDraggedEnt() const { return m_draggedEnt; }
    void setDraggedEnt(epKernel::Entity* entity);
    void addDraggedEnt(epKernel::Entity* entity);
    void setDraggedEntities(const kr::vector<epKernel::Entity*>& entities);
    // Gives a range over the set itself, without a copy, and returns its size. m_draggedEnt is not
    // added to the range if the set lacks it.
    int getDraggedEntities(DraggedSet::const_iterator& begin, DraggedSet::const_iterator& end) const;
    // Inserts the dragged entities at the front; the vector's new size.
    int getDraggedEntities(kr::vector<epKernel::Entity*>& out) const;
    bool isDragged(epKernel::Entity* entity) const;
    void clearDraggedEntities();

    // ---- change tracking ----
    void trackingOn() { m_tracking = true; }
    // What has been recorded stays in the sets. The addTo methods do not look at this flag, so
    // code that should respect it must ask tracking() first.
    void trackingOff() { m_tracking = false; }
    bool tracking() const { return m_tracking; }
    void addToChangeList(const epKernel::Entity* entity);
    // A created entity is not counted as changed; call addToChangeList as well if it should appear
    // there. Null is ignored.
    void addToCreateList(const epKernel::Entity* entity);
    void addToDeleteList(const epKernel::Entity* entity);
    void getEvalChanges(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const;
    void getTotalChanges(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const;
    void getNewlyCreated(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const;
    void getNewlyDeleted(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const;
    bool isInEvalChangeSet(const epKernel::Entity* entity) const { return m_evalChanges.contains(entity); }
    // Call between evaluations: the next one starts with an empty set, while the totals go on
    // growing.
    void clearEvalChanges() { m_evalChanges.clear(); }
    void clearTotalChanges();

    // ---- solver bookkeeping ----
    DCSolverState* getSolverState() const { return m_solverState.get(); }
    void setSolverState(DCSolverState* state);
    int getSolveCount() const { return m_solveCount; }
    // The context does not count by itself; the code that runs a solve has to call this.
    void incrementSolvesCount() { ++m_solveCount; }
    DCEvalError getError() const { return m_error; }
    void setError(const DCEvalError& error) { m_error = error; }

    // ---- flags the curve model reads ----
    bool isNoRegionRepair() const { return m_noRegionRepair; }
    void setNoRegionRepair(bool on) { m_noRegionRepair = on; }
    bool getAllFit() const { return m_allFit; }
    void setAllFit(bool on) { m_allFit = on; }

protected:
    DCEvaluationContext(epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver);
    // Protected, so a context made by create is released through its references and not deleted
    // directly.
    ~DCEvaluationContext() override;

private:
    // Filled together with m_evalChanges but cleared separately, so neither set can be assumed to
    // contain the other.
    EntitySet m_totalChanges;
    EntitySet m_evalChanges;
    EntitySet m_newlyCreated;
    EntitySet m_newlyDeleted;
    bool m_noRegionRepair = false;
    bool m_tracking = false;
    bool m_drag = false;
    // The entity last given to setDraggedEnt. It is kept apart from the set, which may hold many
    // and does not tell which came last.
    epKernel::Entity* m_draggedEnt = nullptr;
    // Shared after a copy of the context, so a change one context's solver makes to the state is
    // seen through the other.
    kr::Reference<DCSolverState> m_solverState;
    int32_t m_solveCount = 0;
    DCEvalError m_error = eNoError;
    DraggedSet m_draggedEntities;
    bool m_allFit = false;
};

}  // namespace epDC
