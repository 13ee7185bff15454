/*
 * Keeps the record of one interaction: which entities are dragged, which were changed, created or
 * deleted, and what the solver wants to keep between runs. Changes go into two sets at once, one
 * cleared per evaluation step and one that lasts until the totals are cleared, and a deletion
 * takes the entity out of both. The drag flag follows the set of dragged entities through the
 * methods here, though the header also lets it be set alone. Range getters hand out iterators into
 * the context's own sets, so a caller must not alter a set while walking it.
 */
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"

namespace epDC {

DCSolverState::~DCSolverState() = default;

DCEvaluationContext::DCEvaluationContext(epKernel::Occurrence*, epKernel::OutOfGroupResolver*)
    : epKernel::EvaluationContext(nullptr, nullptr)
{
}

DCEvaluationContext::~DCEvaluationContext() = default;

kr::Reference<DCEvaluationContext> DCEvaluationContext::create(epKernel::Occurrence* occurrence,
                                                               epKernel::OutOfGroupResolver* resolver)
{
    return kr::Reference<DCEvaluationContext>(new DCEvaluationContext(occurrence, resolver));
}

// Unlike create, this passes the occurrence and resolver on. The other members start at their
// defaults and are then filled by the assignment.
DCEvaluationContext::DCEvaluationContext(const DCEvaluationContext& other)
    : epKernel::EvaluationContext(other.getOccurrence(), other.getResolver())
{
    *this = other;
}

// Written out by hand, and the base's own assignment is not called: a new member needs a line here
// or copies will silently lack it.
DCEvaluationContext& DCEvaluationContext::operator=(const DCEvaluationContext& other)
{
    if (this == &other)
        return *this;
    setOccurrence(other.getOccurrence());
    setResolver(other.getResolver());
    m_totalChanges = other.m_totalChanges;
    m_evalChanges = other.m_evalChanges;
    m_newlyCreated = other.m_newlyCreated;
    m_newlyDeleted = other.m_newlyDeleted;
    m_noRegionRepair = other.m_noRegionRepair;
    m_tracking = other.m_tracking;
    m_drag = other.m_drag;
    m_draggedEnt = other.m_draggedEnt;
    // Both contexts now hold the same counted state, not a copy of it. The solve count comes
    // along, whereas setSolverState would reset it.
    m_solverState = other.m_solverState;
    m_solveCount = other.m_solveCount;
    m_error = other.m_error;
    m_draggedEntities = other.m_draggedEntities;
    m_allFit = other.m_allFit;
    return *this;
}

// Entities add up: after A and then B, m_draggedEnt is B and the set holds both. Null ends the
// drag and empties the set, including what addDraggedEnt put there.
void DCEvaluationContext::setDraggedEnt(epKernel::Entity* entity)
{
    m_draggedEnt = entity;
    if (entity) {
        m_drag = true;
        m_draggedEntities.insert(entity);
    } else {
        m_drag = false;
        m_draggedEntities.clear();
    }
}

// Leaves m_draggedEnt alone, so the main dragged entity stays the one given to setDraggedEnt.
void DCEvaluationContext::addDraggedEnt(epKernel::Entity* entity)
{
    if (!entity)
        return;
    m_draggedEntities.insert(entity);
    m_drag = true;
}

// Adds to the set and does not replace it. An empty list, or one that starts with null, changes
// nothing, not even the drag flag.
void DCEvaluationContext::setDraggedEntities(const kr::vector<epKernel::Entity*>& entities)
{
    if (entities.empty() || !entities[0])
        return;
    for (epKernel::Entity* e : entities)
        m_draggedEntities.insert(e);
    m_drag = true;
}

int DCEvaluationContext::getDraggedEntities(DraggedSet::const_iterator& begin, DraggedSet::const_iterator& end) const
{
    begin = m_draggedEntities.begin();
    end = m_draggedEntities.end();
    return m_draggedEntities.size();
}

// With A and B dragged and X in the vector, the result is A, B, X and the return value 3.
// Duplicates are kept: a dragged entity already in the vector appears twice.
int DCEvaluationContext::getDraggedEntities(kr::vector<epKernel::Entity*>& out) const
{
    kr::vector<epKernel::Entity*> merged;
    merged.reserve(m_draggedEntities.size() + out.size());
    for (epKernel::Entity* e : m_draggedEntities)
        merged.push_back(e);
    for (epKernel::Entity* e : out)
        merged.push_back(e);
    out.swap(merged);
    return out.size();
}

bool DCEvaluationContext::isDragged(epKernel::Entity* entity) const
{
    return entity == m_draggedEnt || m_draggedEntities.contains(entity);
}

// m_draggedEnt keeps its value, so isDragged stays true for that entity. Use setDraggedEnt with
// null to reset everything.
void DCEvaluationContext::clearDraggedEntities()
{
    m_draggedEntities.clear();
    m_drag = false;
}

// Records whether or not tracking is on; the flag is for the caller to test.
void DCEvaluationContext::addToChangeList(const epKernel::Entity* entity)
{
    if (!entity)
        return;
    m_evalChanges.insert(entity);
    m_totalChanges.insert(entity);
}

void DCEvaluationContext::addToCreateList(const epKernel::Entity* entity)
{
    if (entity)
        m_newlyCreated.insert(entity);
}

// Erasing from both change sets keeps a later walk over the changes from reaching the deleted
// entity. The created set is not touched, so an entity created and deleted in the same span is in
// both lists.
void DCEvaluationContext::addToDeleteList(const epKernel::Entity* entity)
{
    m_newlyDeleted.insert(entity);
    m_evalChanges.erase(entity);
    m_totalChanges.erase(entity);
}

void DCEvaluationContext::getEvalChanges(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const
{
    begin = m_evalChanges.begin();
    end = m_evalChanges.end();
}

void DCEvaluationContext::getTotalChanges(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const
{
    begin = m_totalChanges.begin();
    end = m_totalChanges.end();
}

void DCEvaluationContext::getNewlyCreated(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const
{
    begin = m_newlyCreated.begin();
    end = m_newlyCreated.end();
}

void DCEvaluationContext::getNewlyDeleted(EntitySet::const_iterator& begin, EntitySet::const_iterator& end) const
{
    begin = m_newlyDeleted.begin();
    end = m_newlyDeleted.end();
}

// Starts a new span for the totals, creations and deletions together. The evaluation set is
// separate and is emptied by clearEvalChanges.
void DCEvaluationContext::clearTotalChanges()
{
    m_totalChanges.clear();
    m_newlyCreated.clear();
    m_newlyDeleted.clear();
}

void DCEvaluationContext::setSolverState(DCSolverState* state)
{
    // Take the new reference before the old one goes: they may be the same.
    kr::Reference<DCSolverState> keep(state);
    // The count restarts even when the same state is set again, so it tells the solves since the
    // last call, not since the state was made.
    m_solverState = keep;
    m_solveCount = 0;
}

}  // namespace epDC
