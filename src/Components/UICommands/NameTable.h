// Tables of UI entities keyed by the text of their names.
#pragma once

#include <cstddef>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"
#include "UICommands/Errors.h"

namespace krUI {

struct NameHash {
    size_t operator()(const krString::CString& s) const { return krString::hashfunction(s); }
};

template <class V>
using NameTable = kr::unordered_map<krString::CString, kr::Reference<V>, NameHash>;

// The entry of that name, or null.
template <class V>
V* lookupNamed(const NameTable<V>& table, const krString::CString& name)
{
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second.get();
}

// Keeps the entity under its name's text. NullError for null or unnamed,
// DuplicateError for a name already present; nothing changes then.
template <class V>
void insertNamed(NameTable<V>& table, V* entity)
{
    if (!entity || !entity->getName())
        throw NullError();
    const krString::CString name = entity->getName()->asString();
    if (table.contains(name))
        throw DuplicateError();
    table.insert(name, kr::Reference<V>(entity));
}

}  // namespace krUI
