// Tables of UI entities keyed by the text of their names.
#pragma once

#include <cstddef>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"

namespace krUI {

struct NameHash {
    size_t operator()(const krString::CString& s) const { return krString::hashfunction(s); }
};

template <class V>
using NameTable = kr::unordered_map<krString::CString, kr::Reference<V>, NameHash>;

}  // namespace krUI
