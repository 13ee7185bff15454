#include "AddIns/CommonModel/Core/Drawable.h"

#include "AddIns/CommonModel/Display/EventHandler.h"
#include "Base/OS/DebugChannel.h"

namespace epCommonModel {

krOS::DebugChannel& debugRefresh()
{
    static krOS::DebugChannel channel;
    return channel;
}

CallInfo::~CallInfo() = default;

void CallInfo::setCurrentColor(const krLinear::Tuple4&) {}

IDrawable::IDrawable() = default;

IDrawable::IDrawable(const IDrawable& other) : m_handler(other.m_handler) {}

IDrawable& IDrawable::operator=(const IDrawable& other)
{
    m_handler = other.m_handler;
    return *this;
}

IDrawable::~IDrawable() = default;

IntersectionHandler* IDrawable::handler() const
{
    return m_handler.get();
}

void IDrawable::handler(IntersectionHandler* handler)
{
    if (handler == m_handler.get())
        return;
    m_handler = epSupport::WeakReference<IntersectionHandler>(handler);
}

}  // namespace epCommonModel
