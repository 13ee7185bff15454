#include "Kernel/Support/ReferenceCount.h"

#include <atomic>
#include <typeinfo>

#include "Base/OS/ByteOrder.h"

namespace epSupport {

namespace {

std::atomic<int32_t>& liveObjects()
{
    static std::atomic<int32_t> count{0};
    return count;
}

}  // namespace

ReferenceCount::ReferenceCount() : m_count(0)
{
    liveObjects().fetch_add(1, std::memory_order_relaxed);
}

ReferenceCount::ReferenceCount(const ReferenceCount&) : destructionSignal(), m_count(0)
{
    liveObjects().fetch_add(1, std::memory_order_relaxed);
}

ReferenceCount::~ReferenceCount()
{
    liveObjects().fetch_sub(1, std::memory_order_relaxed);
}

void ReferenceCount::unref() const
{
    if (--m_count != 0)
        return;
    destructionSignal.emit(this);
    // An observer may have taken the object back.
    if (m_count == 0)
        delete this;
}

int32_t ReferenceCount::numberOfActiveObjects()
{
    return liveObjects().load(std::memory_order_relaxed);
}

void ReferenceCount::listActiveObjects(void (*)(const ReferenceCount*, krString::CString&))
{
}

void ReferenceCount::getTypeName(krString::CString& name) const
{
    krOS::cleanupTypeIdName(typeid(*this).name(), name);
}

krString::CString ReferenceCount::getTypeName() const
{
    krString::CString name;
    getTypeName(name);
    return name;
}

}  // namespace epSupport
