// How entities are designated: an EntityKey by name or identifier, and the
// key name under which a group registers each member (name or type plus a
// unique-name number).
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "docframe_export.h"

namespace epKernel {

class EntityType;
class Group;
class TransactedObjectVisitor;

class DOCFRAME_API EntityKey {
public:
    EntityKey() : m_id(0) {}
    explicit EntityKey(uint64_t id) : m_id(id) {}
    explicit EntityKey(const krString::DynamicIString& name) : m_id(0), m_name(name) {}
    EntityKey(const EntityKey& other) = default;
    EntityKey& operator=(const EntityKey& other);
    ~EntityKey();

    bool isNull() const { return m_id == 0 && m_name.isNull(); }
    bool isId() const { return m_id != 0; }
    bool isName() const { return !m_name.isNull(); }
    const krString::DynamicIString& getName() const { return m_name; }
    uint64_t getId() const { return m_id; }

    bool operator==(const EntityKey& o) const { return m_id == o.m_id && m_name == o.m_name; }
    bool operator!=(const EntityKey& o) const { return !(*this == o); }

    static uint64_t getHashcode(const EntityKey& key);
    // 1, 0 or -1; name keys order by their interned handle within a run.
    static int compare(const EntityKey& a, const EntityKey& b);
    void handleEntityId(TransactedObjectVisitor& visitor);

private:
    uint64_t m_id;
    krString::DynamicIString m_name;
};

// A member's registration in a group's name table. A probe without a type,
// or with a negative unique number, matches by name only; looked up again
// and again it yields each entry of that name once, then none: comparing
// changes the probe, which is why no standard container holds key names.
class DOCFRAME_API EntityKeyName {
public:
    EntityKeyName(const krString::DynamicIString& name, Group* group, const EntityType* type, int unique);
    EntityKeyName(const EntityKeyName& other) = default;
    EntityKeyName& operator=(const EntityKeyName& other) = default;
    ~EntityKeyName();

    const krString::DynamicIString& getName() const { return m_name; }
    Group* getGroup() const { return m_group; }
    const EntityType* getType() const { return m_type; }
    int getUnique() const { return m_unique; }

    // Called on a table entry with the probe; the probe's state changes.
    bool operator==(const EntityKeyName& probe) const;

    static uint64_t getHashcode(const EntityKeyName& keyName);

private:
    bool matchesByNameOnly() const { return m_type == nullptr || m_unique < 0; }

    krString::DynamicIString m_name;
    Group* m_group;
    const EntityType* m_type;
    int32_t m_unique;
    mutable const EntityKeyName* m_lastMatch;
    mutable bool m_pastLastMatch;
    // The hash of the last computation and the group identifier it used:
    // a group renumbered since then is hashed again.
    mutable bool m_hashed = false;
    mutable uint32_t m_hash = 0;
    mutable uint64_t m_hashGroupId = 0;
};

struct EntityKeyNameHash {
    size_t operator()(const EntityKeyName& k) const { return static_cast<size_t>(EntityKeyName::getHashcode(k)); }
};

}  // namespace epKernel
