// The label of an edge of a design-capture graph: an interned role name, an
// index among the edges of that name and whether the edge takes part in
// evaluation ordering.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/Pair.h"
#include "Base/Utility/String.h"
#include "intentgraph_export.h"

namespace epDC {

class INTENTGRAPH_API Role {
public:
    // The interned empty name, index 0, computing.
    Role();
    Role(krString::ConstantCString name, int index, bool compute) : m_name(name), m_index(index), m_compute(compute) {}
    Role(const char* name, int index, bool compute);

    krString::ConstantCString getName() const { return m_name; }
    void setName(krString::ConstantCString name) { m_name = name; }
    int getIndex() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool getCompute() const { return m_compute; }
    void setCompute(bool compute) { m_compute = compute; }

    // Same name handle, index and compute flag.
    bool isEqual(const Role& other) const
    {
        return m_name == other.m_name && m_index == other.m_index && m_compute == other.m_compute;
    }
    bool operator==(const Role& other) const { return isEqual(other); }
    bool operator!=(const Role& other) const { return !isEqual(other); }
    // Names first (bytewise), then index; the compute flag takes no part.
    bool operator<(const Role& other) const
    {
        if (m_name == other.m_name)
            return m_index < other.m_index;
        return krString::less(m_name.str(), other.m_name.str());
    }

private:
    krString::ConstantCString m_name;
    int32_t m_index;
    bool m_compute;
};

// The name's address plus the index: equal keys share one interned name.
struct RoleHash {
    size_t operator()(const Role& r) const
    {
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(r.getName().asChar())) +
               static_cast<size_t>(static_cast<intptr_t>(r.getIndex()));
    }
};

// An edge as one end stores it: the role and the other end's identifier.
using DCEdge = kr::pair<Role, uint64_t>;

}  // namespace epDC
