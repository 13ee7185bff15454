// Lets entities through by their type: allowed and denied types, a default
// answer for the rest, and an inversion switch.
#pragma once

#include <set>

#include "Base/Utility/Intern.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class EntityType;

class DOCFRAME_API EntityFilter {
public:
    EntityFilter() : m_defaultAllow(false), m_inverted(false) {}
    EntityFilter(const EntityFilter& other) = default;
    EntityFilter& operator=(EntityFilter other)
    {
        swap(other);
        return *this;
    }
    void swap(EntityFilter& other);

    void setDefault(bool allow) { m_defaultAllow = allow; }
    void invert() { m_inverted = !m_inverted; }
    void setType(const EntityType& type, bool allow);
    // An unregistered name changes nothing.
    void setType(const krString::ConstantCString& name, bool allow);
    bool allow(const EntityType& type) const;
    bool allow(const Entity& entity) const;
    bool operator!=(const EntityFilter& other) const;

private:
    bool m_defaultAllow;
    bool m_inverted;
    std::set<const EntityType*> m_allowed;
    std::set<const EntityType*> m_denied;
};

}  // namespace epKernel
