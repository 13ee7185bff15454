// Counted handle to a NUXShared that holds one kernel spline, surface, face
// or shell; copies share the holder, the last release deletes the object.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "NurbsKernel/Classes/NUXShared.h"

namespace krNUX {

template <class T>
class NUXSharedHandle {
public:
    NUXSharedHandle() = default;
    // Wraps the object in a new holder; a null object leaves the handle empty.
    explicit NUXSharedHandle(T* object)
    {
        if (object)
            m_shared = new NUXShared(object);
    }
    NUXSharedHandle(const NUXSharedHandle&) = default;
    NUXSharedHandle& operator=(const NUXSharedHandle&) = default;
    ~NUXSharedHandle() = default;

    T* get() const { return m_shared.isNull() ? nullptr : static_cast<T*>(m_shared->get()); }
    T* operator->() const { return get(); }
    bool isNull() const { return get() == nullptr; }
    explicit operator bool() const { return !isNull(); }
    NUXShared* shared() const { return m_shared.get(); }

private:
    kr::Reference<NUXShared> m_shared;
};

} // namespace krNUX
