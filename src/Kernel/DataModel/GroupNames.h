// A group's table of key names. Unnamed key names are hashed whole; named
// ones are filed by name and scope, each list ordered by unique number, so
// that neither a lookup nor the search for namesakes walks every bearer of
// a name (a layer gives thousands of its members one name).
#pragma once

#include <cstdint>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityKey.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class EntityType;
class Group;

class DOCFRAME_API GroupNameTable {
public:
    // A probe without a type or with a negative number matches by name only.
    static bool isNameOnly(const EntityKeyName& probe) { return !probe.getType() || probe.getUnique() < 0; }

    // The bearer of an exact key name; for a name-only probe the namesake
    // of the lowest number.
    Entity* find(const EntityKeyName& probe) const;
    bool contains(const EntityKeyName& probe) const { return find(probe) != nullptr; }
    // Appends the namesakes of a name-only probe, by number, or the bearer
    // of an exact one.
    void findAll(const EntityKeyName& probe, kr::vector<Entity*>& out) const;
    // The highest unique number among the namesakes of a name-only probe
    // with a name; -1 when there are none.
    int32_t highestUnique(const EntityKeyName& probe) const;
    // False when the key matches an entry already.
    bool insert(const EntityKeyName& key, Entity* entity);
    // The entity the key matched, taken out; null when none was.
    Entity* erase(const EntityKeyName& key);
    // Every entry of the entity goes.
    void eraseEntity(const Entity* entity);
    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear();
    void swap(GroupNameTable& other);

private:
    struct Scope {
        const void* name;
        const Group* group;
        bool operator==(const Scope& o) const { return name == o.name && group == o.group; }
    };
    struct ScopeHash {
        size_t operator()(const Scope& s) const
        {
            const uintptr_t a = reinterpret_cast<uintptr_t>(s.name), b = reinterpret_cast<uintptr_t>(s.group);
            return static_cast<size_t>((a >> 3) * 0x9E3779B1u ^ (b >> 3));
        }
    };
    struct Bearer {
        int32_t unique;
        const EntityType* type;
        Entity* entity;
    };
    // The name is held so that its interned text lives as long as its list.
    struct Namesakes {
        krString::DynamicIString name;
        std::vector<Bearer> bearers;
    };
    using Unnamed = kr::unordered_map<EntityKeyName, Entity*, EntityKeyNameHash>;
    using Named = std::unordered_map<Scope, Namesakes, ScopeHash>;

    static Scope scopeOf(const EntityKeyName& k) { return Scope{k.getName().entry(), k.getGroup()}; }
    // The first bearer of the number and type; end() when none.
    static std::vector<Bearer>::const_iterator exact(const std::vector<Bearer>& bearers, const EntityKeyName& probe);

    Unnamed m_unnamed;
    Named m_named;
    int32_t m_size = 0;
};

}  // namespace epKernel
