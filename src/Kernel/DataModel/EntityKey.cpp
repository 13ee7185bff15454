#include "Kernel/DataModel/EntityKey.h"

#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/KernelVisitors.h"

namespace epKernel {

EntityKey& EntityKey::operator=(const EntityKey& other)
{
    m_id = other.m_id;
    m_name = other.m_name;  // the handle counts the new text before the old goes
    return *this;
}

EntityKey::~EntityKey() = default;

namespace {

uint64_t keyValue(const EntityKey& k)
{
    return k.isName() ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k.getName().entry())) : k.getId();
}

}  // namespace

uint64_t EntityKey::getHashcode(const EntityKey& key)
{
    return keyValue(key);
}

int EntityKey::compare(const EntityKey& a, const EntityKey& b)
{
    const int64_t d = static_cast<int64_t>(keyValue(a) - keyValue(b));
    return d > 0 ? 1 : (d == 0 ? 0 : -1);
}

void EntityKey::handleEntityId(TransactedObjectVisitor& visitor)
{
    if (isId())
        visitor.apply(static_cast<const void*>(&m_id));
}

EntityKeyName::EntityKeyName(const krString::DynamicIString& name, Group* group, const EntityType* type, int unique)
    : m_name(name), m_group(group), m_type(type), m_unique(unique), m_lastMatch(nullptr), m_pastLastMatch(false)
{
}

EntityKeyName::~EntityKeyName() = default;

bool EntityKeyName::operator==(const EntityKeyName& probe) const
{
    if (m_group != probe.m_group)
        return false;
    if (!probe.matchesByNameOnly())
        return m_name == probe.m_name && m_type == probe.m_type && m_unique == probe.m_unique;
    if (m_name.isNull() || m_name != probe.m_name)
        return false;
    if (!probe.m_lastMatch && !probe.m_pastLastMatch) {
        probe.m_lastMatch = this;
        return true;
    }
    if (probe.m_lastMatch == this) {
        probe.m_pastLastMatch = true;
        return false;
    }
    if (!probe.m_pastLastMatch)
        return false;
    probe.m_pastLastMatch = false;
    probe.m_lastMatch = this;
    return true;
}

uint64_t EntityKeyName::getHashcode(const EntityKeyName& k)
{
    krString::IString text;
    krString::IString number;
    if (!k.m_name.isNull()) {
        text = k.m_name.str();
    } else {
        if (k.m_type)
            text = krString::IString(k.m_type->getNameText(), krString::MultibyteEncoding);
        if (k.m_unique > 0) {
            number.format(u"%d", k.m_unique);
            text.append(number);
        }
    }
    if (k.m_group) {
        number.format(u"%llu", static_cast<unsigned long long>(k.m_group->getId()));
        text.append(number);
    }
    return krString::hashfunction(text);
}

}  // namespace epKernel
