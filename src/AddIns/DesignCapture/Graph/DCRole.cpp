/*
 * Interns names on construction, a null one as the empty name, so equal names share one handle.
 */
#include "AddIns/DesignCapture/Graph/DCRole.h"

namespace epDC {

Role::Role() : m_name(krString::intern("")), m_index(0), m_compute(true) {}

Role::Role(const char* name, int index, bool compute)
    : m_name(krString::intern(name ? name : "")), m_index(index), m_compute(compute)
{
}

}  // namespace epDC
