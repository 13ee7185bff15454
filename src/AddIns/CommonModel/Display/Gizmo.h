// A light handle outside the manipulator tree, reached through the
// intersection dispatch: raw position events become the begin and end of
// an interaction and the begin, progress and end of a drag.
#pragma once

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/EventHandler.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "curvewright_export.h"

namespace epCommonModel {

class IntersectionDispatch;

// Interaction and drag are separate states: the first follows the pointer on and off the handle,
// the second lasts from a press on it until the button is up, wherever the pointer is. Subclasses
// react through the `on...` callbacks, while the `event` overloads choose which one runs.
class CURVEWRIGHT_API Gizmo : public IntersectionHandler {
public:
    Gizmo();
    Gizmo(const Gizmo& other);
    Gizmo& operator=(const Gizmo& other);

    bool event(CallInfo& call, krUI::TabletEvent& event) override;
    bool event(CallInfo& call, krUI::WheelEvent& event) override;
    bool event(CallInfo& call, krUI::MouseEvent& event) override;
    bool event(CallInfo& call, krUI::KeyEvent& event) override;

    virtual bool onEvent(CallInfo& call, krUI::WheelEvent& event);
    virtual bool onEvent(CallInfo& call, krUI::KeyEvent& event);
    virtual bool onEvent(CallInfo& call, krUI::TabletEvent& event);
    virtual bool onEvent(CallInfo& call, krUI::MouseEvent& event);
    // One event can run two callbacks. A press on an idle draggable handle gives
    // `onBeginInteraction`, then `onBeginDrag`; a release away from it gives `onEndDrag`, then
    // `onEndInteraction`.
    virtual bool onBeginInteraction(CallInfo& call, krUI::PositionEvent& event);
    virtual bool onBeginDrag(CallInfo& call, krUI::PositionEvent& event);
    virtual bool onDrag(CallInfo& call, krUI::PositionEvent& event);
    virtual bool onEndDrag(CallInfo& call, krUI::PositionEvent& event);
    virtual bool onEndInteraction(CallInfo& call, krUI::PositionEvent& event);

    // Read at the press, so switching it off does not stop a drag in progress.
    void setDraggable(bool on) { m_draggable = on; }
    // Keeps the dispatch's focus also while idle.
    void setReceiveAllEvents(IntersectionDispatch& dispatch, bool on);
    // Can be false while `isDragging` is true: it drops as soon as the pointer leaves the handle,
    // although the drag goes on and the focus is kept.
    bool isInteracting() const { return m_interacting; }
    bool isDragging() const { return m_dragging; }

    const krLinear::Point2& screenSpaceDragStart() const { return m_screenDragStart; }
    // Read it inside the begin, drag and end callbacks. The previous position catches up once the
    // event is interpreted, so in the `onEvent` of a mouse or tablet event it is already zero.
    krLinear::Vector2 screenSpaceDragIncrement() const { return m_cursor - m_previous; }
    krLinear::Vector2 screenSpaceDragSpan() const { return m_cursor - m_screenDragStart; }
    const krLinear::Point& worldSpaceDragStart() const { return m_worldDragStart; }
    // In `onDrag` and `onEndDrag`, the step since the last drag event, or since the press if there
    // was none.
    krLinear::Vector worldSpaceDragIncrement() const { return m_world - m_previousWorld; }
    krLinear::Vector worldSpaceDragSpan() const { return m_world - m_worldDragStart; }

protected:
    ~Gizmo() override;

private:
    bool isUnderCursor(CallInfo& call) const;
    void establishWorldCoordinates(CallInfo& call);
    krLinear::Point intersectWithWorldPlane(CallInfo& call);
    // Sets `handled` when a begin, drag or end callback ran, and returns true if at least one of
    // them did.
    bool interpretPositionEvent(CallInfo& call, krUI::PositionEvent& event, bool& handled);
    void setFocus(CallInfo& call, bool on);

    krLinear::Point2 m_cursor{0.0, 0.0};
    krLinear::Point2 m_previous{0.0, 0.0};
    krLinear::Point2 m_screenDragStart{0.0, 0.0};
    // Replaced at the press before its first use, then kept for the whole drag even if the camera
    // moves.
    krLinear::Plane m_dragPlane{krLinear::Point(0.0, 0.0, 0.0), krLinear::Normal(0.0, 0.0, 1.0)};
    krLinear::Point m_world{0.0, 0.0, 0.0};
    krLinear::Point m_previousWorld{0.0, 0.0, 0.0};
    krLinear::Point m_worldDragStart{0.0, 0.0, 0.0};
    // The event's position in viewport coordinates, for the picking ray.
    krLinear::Point2 m_viewportPosition{0.0, 0.0};
    bool m_draggable = false;
    bool m_interacting = false;
    bool m_dragging = false;
    bool m_receiveAllEvents = false;
};

// A small draggable cube that shows its state in its colour.
class CURVEWRIGHT_API SampleGizmo : public Gizmo {
public:
    explicit SampleGizmo(CallInfo& call);
    SampleGizmo(const SampleGizmo& other);
    SampleGizmo& operator=(const SampleGizmo& other);

    bool onBeginInteraction(CallInfo& call, krUI::PositionEvent& event) override;
    bool onEndInteraction(CallInfo& call, krUI::PositionEvent& event) override;
    bool onBeginDrag(CallInfo& call, krUI::PositionEvent& event) override;
    bool onDrag(CallInfo& call, krUI::PositionEvent& event) override;
    bool onEndDrag(CallInfo& call, krUI::PositionEvent& event) override;

    DrawItem* drawItem() const { return m_item.get(); }

protected:
    ~SampleGizmo() override;

private:
    // Copies of the gizmo refer to the same item, so a colour or transform set through one shows
    // for the other.
    kr::Reference<DrawItem> m_item;
};

}  // namespace epCommonModel
