/*
 * Decides by type whether an entity passes: a listed type outranks the default, and inversion
 * flips the finished answer, listed types included. Types are compared by address, so listing a
 * base type says nothing about types derived from it.
 */
#include "Kernel/DataModel/EntityFilter.h"

#include <utility>

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"

namespace epKernel {

void EntityFilter::swap(EntityFilter& other)
{
    std::swap(m_defaultAllow, other.m_defaultAllow);
    std::swap(m_inverted, other.m_inverted);
    m_allowed.swap(other.m_allowed);
    m_denied.swap(other.m_denied);
}

void EntityFilter::setType(const EntityType& type, bool allow)
{
    if (allow) {
        // Leaving the opposite set first keeps a type in at most one set, so the latest call wins.
        m_denied.erase(&type);
        m_allowed.insert(&type);
    } else {
        m_allowed.erase(&type);
        m_denied.insert(&type);
    }
}

void EntityFilter::setType(const krString::ConstantCString& name, bool allow)
{
    if (const EntityType* t = lookupEntityType(name))
        setType(*t, allow);
}

bool EntityFilter::allow(const EntityType& type) const
{
    bool answer = m_defaultAllow;
    if (m_allowed.count(&type))
        answer = true;
    else if (m_denied.count(&type))
        answer = false;
    return m_inverted ? !answer : answer;
}

bool EntityFilter::allow(const Entity& entity) const
{
    return allow(entity.getType());
}

bool EntityFilter::operator!=(const EntityFilter& other) const
{
    // This compares settings, not behaviour: a default of true and an inverted default of false
    // both admit everything, yet differ here.
    return m_defaultAllow != other.m_defaultAllow || m_inverted != other.m_inverted || m_allowed != other.m_allowed ||
           m_denied != other.m_denied;
}

}  // namespace epKernel
