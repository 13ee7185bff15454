/*
 * Supplies the per-call context handed to display code and the mix-in through which a drawable
 * finds its picking handler. The context goes from the host's occurrence root to the document and
 * narrows that to the curve model's own kind. Drawables follow their handler weakly, so copies
 * point at the same handler without prolonging its life.
 */
#include "AddIns/CommonModel/Core/Drawable.h"

#include "AddIns/CommonModel/Display/EventHandler.h"
#include "AddIns/CommonModel/Model/CommonModelDocument.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Base/OS/DebugChannel.h"

namespace epCommonModel {

krOS::DebugChannel& debugRefresh()
{
    // Built on the first call, so static initialisers in other sources can already use it.
    static krOS::DebugChannel channel;
    return channel;
}

CallInfo::~CallInfo() = default;

void CallInfo::setCurrentColor(const krLinear::Tuple4&) {}

epKernel::EntityOccurrence<CommonModelDocument> CallInfo::getCommonModelDocument() const
{
    // The root accessor is not const on the host's side; it changes nothing.
    epKernel::OccurrenceRoot* root = const_cast<CallInfo*>(this)->getOccurrenceRoot();
    if (!root)
        return epKernel::EntityOccurrence<CommonModelDocument>();
    const epKernel::EntityOccurrence<epKernel::Document> document = root->getDocument();
    if (!document.getOccurrence() || !document.getEntity())
        return epKernel::EntityOccurrence<CommonModelDocument>();
    // A failed cast still keeps the occurrence, so callers must test the entity before using it.
    return epKernel::EntityOccurrence<CommonModelDocument>(document.getOccurrence(),
                                                           dynamic_cast<CommonModelDocument*>(document.getEntity()));
}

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
    // Passing null while a handler is set replaces it with an empty reference.
    if (handler == m_handler.get())
        return;
    m_handler = epSupport::WeakReference<IntersectionHandler>(handler);
}

}  // namespace epCommonModel
