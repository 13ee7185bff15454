// Receivers of input events inside the curve model: `EventHandler` carries
// the call context through the input library's double dispatch, and
// `IntersectionHandler` is what a draw item names as the owner of a hit.
#pragma once

#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

class CallInfo;

class CURVEWRIGHT_API EventHandler : public krUI::Handler {
public:
    EventHandler() = default;
    EventHandler(const EventHandler&) : krUI::Handler() {}
    EventHandler& operator=(const EventHandler&) { return *this; }
    ~EventHandler() override;

    // Delivers the event to the overload of its kind with `call`.
    bool dispatch(CallInfo& call, krUI::Event& event);

    virtual bool event(CallInfo& call, krUI::TabletEvent& event);
    virtual bool event(CallInfo& call, krUI::WheelEvent& event);
    virtual bool event(CallInfo& call, krUI::MouseEvent& event);
    virtual bool event(CallInfo& call, krUI::KeyEvent& event);

private:
    bool event(krUI::TabletEvent& event) override;
    bool event(krUI::WheelEvent& event) override;
    bool event(krUI::MouseEvent& event) override;
    bool event(krUI::KeyEvent& event) override;

    CallInfo* m_call = nullptr;
};

class CURVEWRIGHT_API IntersectionHandler : public EventHandler, public virtual epSupport::ReferenceCount {
public:
    // Handlers reached through the root manipulator's routing rather than
    // through the dispatch.
    virtual bool isRoutedThroughRoot() const { return false; }

protected:
    IntersectionHandler() = default;
    ~IntersectionHandler() override;
};

}  // namespace epCommonModel
