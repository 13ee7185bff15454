/*
 * Brings an input event to the overload of its kind together with the call context. `dispatch`
 * parks the context in `m_call`, the event calls back a one-argument overload, and that one
 * forwards to the two-argument overload. Those return false here, so a subclass overrides just the
 * kinds it wants.
 */
#include "AddIns/CommonModel/Display/EventHandler.h"

namespace epCommonModel {

EventHandler::~EventHandler() = default;

bool EventHandler::dispatch(CallInfo& call, krUI::Event& event)
{
    CallInfo* outer = m_call;
    m_call = &call;
    const bool used = event.deliverTo(*this);
    // The outer context comes back so that a dispatch nested inside another leaves the first one's
    // context intact.
    m_call = outer;
    return used;
}

bool EventHandler::event(CallInfo&, krUI::TabletEvent&)
{
    return false;
}

bool EventHandler::event(CallInfo&, krUI::WheelEvent&)
{
    return false;
}

bool EventHandler::event(CallInfo&, krUI::MouseEvent&)
{
    return false;
}

bool EventHandler::event(CallInfo&, krUI::KeyEvent&)
{
    return false;
}

// Events delivered without `dispatch` have no call context to pass on.
bool EventHandler::event(krUI::TabletEvent& event)
{
    return m_call ? this->event(*m_call, event) : false;
}

bool EventHandler::event(krUI::WheelEvent& event)
{
    return m_call ? this->event(*m_call, event) : false;
}

bool EventHandler::event(krUI::MouseEvent& event)
{
    return m_call ? this->event(*m_call, event) : false;
}

bool EventHandler::event(krUI::KeyEvent& event)
{
    return m_call ? this->event(*m_call, event) : false;
}

IntersectionHandler::~IntersectionHandler() = default;

}  // namespace epCommonModel
