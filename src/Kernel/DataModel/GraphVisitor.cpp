/*
 * Drives a walk over the data model by double dispatch: accept on a model object calls the
 * visitor's apply, and where that returns true, traverse calls accept on what lies below. Owners
 * report eEnter, their contents, then eLeave; a plain entity reports one eLeaf. The walk passes
 * from a document to its default group, from a group to its members and from a bound instance to
 * the group it shows, which is how a loop can arise. The cycle visitor uses this walk to look for
 * a target owner.
 */
#include "Kernel/DataModel/GraphVisitor.h"

#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Owner.h"

namespace epKernel {

kr::Reference<EvaluationContext> EvaluationContext::create(Occurrence* occurrence, OutOfGroupResolver* resolver)
{
    return kr::Reference<EvaluationContext>(new EvaluationContext(occurrence, resolver));
}

EvaluationContext::~EvaluationContext() = default;

EvaluationContext& EvaluationContext::operator=(Occurrence* occurrence)
{
    m_occurrence = occurrence;
    // setOccurrence, by contrast, keeps the resolver.
    m_resolver = nullptr;
    return *this;
}

GraphVisitor::~GraphVisitor() = default;

void GraphVisitor::traverse(IOwner& owner)
{
    kr::vector<Entity*> members;
    owner.getAllEntities(members);
    // Null when the owner is not an Entity; the members are then visited without a parent.
    Entity* parent = dynamic_cast<Entity*>(&owner);
    for (Entity* e : members)
        e->accept(*this, parent);
}

void GraphVisitor::traverse(Group& group)
{
    // The IOwner reference selects the overload above; passing the group itself would call this
    // one again.
    if (IOwner* owner = dynamic_cast<IOwner*>(static_cast<Entity*>(&group)))
        traverse(*owner);
}

void GraphVisitor::traverse(Document& document)
{
    // A document is walked through the group it shows.
    if (Group* shown = document.getDefaultGroup())
        shown->accept(*this, &document);
}

void GraphVisitor::traverse(Instance& instance)
{
    if (Group* g = instance.getGroupIfBound())
        g->accept(*this, &instance);
}

void GraphVisitor::traverse(Occurrence& occurrence)
{
    kr::vector<Occurrence*> children;
    occurrence.getChildren(children);
    for (Occurrence* child : children)
        child->accept(*this, &occurrence);
}

// ---- entities in a walk ------------------------------------------------------------

void Entity::accept(GraphVisitor& visitor, Entity* parent)
{
    visitor.apply(*this, GraphVisitor::eLeaf, parent);
}

void EntityCollection::accept(GraphVisitor& visitor, Entity* parent)
{
    if (visitor.apply(static_cast<Entity&>(*this), GraphVisitor::eEnter, parent))
        visitor.traverse(static_cast<IOwner&>(*this));
    // Leaving is reported even when apply declined the members, so a visitor that counts depth
    // stays balanced.
    visitor.apply(static_cast<Entity&>(*this), GraphVisitor::eLeave, parent);
}

void Group::accept(GraphVisitor& visitor, Entity* parent)
{
    if (visitor.apply(*this, GraphVisitor::eEnter, parent))
        visitor.traverse(*this);
    visitor.apply(*this, GraphVisitor::eLeave, parent);
}

void Document::accept(GraphVisitor& visitor, Entity* parent)
{
    if (visitor.apply(*this, GraphVisitor::eEnter, parent))
        visitor.traverse(*this);
    visitor.apply(*this, GraphVisitor::eLeave, parent);
}

void Instance::accept(GraphVisitor& visitor, Entity* parent)
{
    if (visitor.apply(*this, GraphVisitor::eEnter, parent))
        visitor.traverse(*this);
    visitor.apply(*this, GraphVisitor::eLeave, parent);
}

// ---- cycle check -----------------------------------------------------------------------

kr::Reference<GraphCycleVisitor> GraphCycleVisitor::create()
{
    return kr::Reference<GraphCycleVisitor>(new GraphCycleVisitor());
}

// m_entered is not copied: both checks clear it before they walk.
GraphCycleVisitor::GraphCycleVisitor(const GraphCycleVisitor& other)
    : GraphVisitor(other), m_target(other.m_target), m_found(other.m_found)
{
}

GraphCycleVisitor& GraphCycleVisitor::operator=(const GraphCycleVisitor& other)
{
    m_target = other.m_target;
    m_found = other.m_found;
    return *this;
}

GraphCycleVisitor::~GraphCycleVisitor() = default;

bool GraphCycleVisitor::doCycleCheck(Entity* start)
{
    // With no target set, applyOwner takes the first owner entered. If group A holds an instance
    // showing B, and B holds one showing A, the walk enters A again and the result is false. A
    // null start gives true.
    m_target = nullptr;
    m_found = false;
    m_entered.clear();
    if (start)
        start->accept(*this, nullptr);
    return !m_found;
}

bool GraphCycleVisitor::doConnectionCheck(Entity* target, Entity* from)
{
    // Starting at the target itself counts as reaching it, so the result is then false.
    m_target = target;
    m_found = false;
    m_entered.clear();
    if (from)
        from->accept(*this, nullptr);
    return !m_found;
}

bool GraphCycleVisitor::applyOwner(Entity& owner, EVisitType type)
{
    if (type == eEnter && !m_found) {
        // Tested before the insert below: the target may be in m_entered already, and the insert
        // would turn it away without setting m_found.
        if (!m_target) {
            m_target = &owner;
        } else if (m_target == &owner) {
            m_found = true;
            return false;
        }
        if (!m_entered.insert(&owner).second)
            return false;
    }
    return !m_found;
}

bool GraphCycleVisitor::apply(Instance& instance, EVisitType type, Entity*)
{
    return applyOwner(instance, type);
}

bool GraphCycleVisitor::apply(Group& group, EVisitType type, Entity*)
{
    return applyOwner(group, type);
}

}  // namespace epKernel
