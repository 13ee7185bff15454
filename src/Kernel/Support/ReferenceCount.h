// The counted base of the application libraries' shared objects: an
// intrusive count whose last release fires destructionSignal before the
// object deletes itself, and weak references that clear on that signal.
// Counts and signals are used by one thread at a time; only the process-wide
// live-object counter is atomic, since objects are made on several threads.
#pragma once

#include <cstdint>

#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "propwell_export.h"

namespace epSupport {

class PROPWELL_API ReferenceCount {
public:
    ReferenceCount(const ReferenceCount& other);
    // The count and the observers belong to the object, not to its value.
    ReferenceCount& operator=(const ReferenceCount&) { return *this; }

    void ref() const { ++m_count; }
    int32_t refs() const { return m_count; }
    // Releases one reference; the last one fires destructionSignal and then
    // deletes the object unless an observer took a new reference.
    virtual void unref() const;

    static int32_t numberOfActiveObjects();
    // The system keeps no list of live objects: the callback is never called.
    static void listActiveObjects(void (*callback)(const ReferenceCount*, krString::CString&));

    void getTypeName(krString::CString& name) const;
    krString::CString getTypeName() const;

    mutable krRTB::SignalArg<const ReferenceCount*> destructionSignal;

protected:
    ReferenceCount();
    virtual ~ReferenceCount();
    // For classes that decide themselves what their last release does:
    // drops one count and tells whether it went from 1 to 0.
    bool dropOneCount() const { return --m_count == 0; }

private:
    mutable int32_t m_count;
};

// A non-owning pointer that becomes null when its target's last counted
// reference goes.
template <class T>
class WeakReference : public krRTB::SignalClient {
public:
    WeakReference(T* target = nullptr) : m_target(nullptr) { attach(target); }
    WeakReference(const WeakReference& other) : krRTB::SignalClient(), m_target(nullptr) { attach(other.m_target); }
    WeakReference& operator=(const WeakReference& other)
    {
        if (other.m_target == m_target)
            return *this;
        detach();
        attach(other.m_target);
        return *this;
    }
    ~WeakReference() { m_target = nullptr; }

    T* get() const { return m_target; }
    T* operator->() const { return m_target; }
    operator T*() const { return m_target; }

    void onTargetDestroyed(const ReferenceCount*)
    {
        detach();
    }

private:
    void attach(T* target)
    {
        m_target = target;
        if (m_target) {
            const ReferenceCount* base = m_target;
            base->destructionSignal.connect(this, &WeakReference::onTargetDestroyed);
        }
    }
    void detach()
    {
        if (m_target) {
            const ReferenceCount* base = m_target;
            base->destructionSignal.disconnect(this);
        }
        m_target = nullptr;
    }

    T* m_target;
};

// An exported type without data.
class PROPWELL_API Error {
public:
    Error& operator=(const Error&) { return *this; }

protected:
    Error() {}
};

}  // namespace epSupport
