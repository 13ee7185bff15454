/*
 * Turns mouse and tablet events into begin, drag and end callbacks, and shows their use on a
 * coloured cube. `interpretPositionEvent` compares the nearest picking hit with this handler and
 * moves two flags, one for the pointer being on the handle and one for a drag. A drag projects the
 * pointer onto a plane fixed at the press. The dispatch's focus is taken when an interaction
 * begins and given up when it ends, unless all events were asked for.
 */
#include "AddIns/CommonModel/Display/Gizmo.h"

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/World.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

Gizmo::Gizmo() = default;

// A copy is a new handler: it starts idle.
Gizmo::Gizmo(const Gizmo& other)
    : epSupport::ReferenceCount(other), IntersectionHandler(), m_draggable(other.m_draggable)
{
}

// Takes over just the draggable setting; the target keeps its own flags and drag points, so a drag
// in progress on it goes on.
Gizmo& Gizmo::operator=(const Gizmo& other)
{
    m_draggable = other.m_draggable;
    return *this;
}

Gizmo::~Gizmo() = default;

bool Gizmo::onEvent(CallInfo&, krUI::WheelEvent&)
{
    return false;
}

bool Gizmo::onEvent(CallInfo&, krUI::KeyEvent&)
{
    return false;
}

bool Gizmo::onEvent(CallInfo&, krUI::TabletEvent&)
{
    return false;
}

bool Gizmo::onEvent(CallInfo&, krUI::MouseEvent&)
{
    return false;
}

bool Gizmo::onBeginInteraction(CallInfo&, krUI::PositionEvent&)
{
    return false;
}

bool Gizmo::onBeginDrag(CallInfo&, krUI::PositionEvent&)
{
    return false;
}

bool Gizmo::onDrag(CallInfo&, krUI::PositionEvent&)
{
    return false;
}

bool Gizmo::onEndDrag(CallInfo&, krUI::PositionEvent&)
{
    return false;
}

bool Gizmo::onEndInteraction(CallInfo&, krUI::PositionEvent&)
{
    return false;
}

bool Gizmo::event(CallInfo& call, krUI::WheelEvent& event)
{
    return onEvent(call, event);
}

bool Gizmo::event(CallInfo& call, krUI::KeyEvent& event)
{
    return onEvent(call, event);
}

bool Gizmo::event(CallInfo& call, krUI::MouseEvent& event)
{
    bool handled = false;
    const bool result = interpretPositionEvent(call, event, handled);
    // An event that ran a begin, drag or end callback is spent, even if the callback returned
    // false. What remains for `onEvent` is a position event over the handle without such a change,
    // for example a plain move.
    if (!m_interacting || handled)
        return result;
    return onEvent(call, event);
}

bool Gizmo::event(CallInfo& call, krUI::TabletEvent& event)
{
    bool handled = false;
    const bool result = interpretPositionEvent(call, event, handled);
    if (!m_interacting || handled)
        return result;
    return onEvent(call, event);
}

void Gizmo::setFocus(CallInfo& call, bool on)
{
    if (IntersectionDispatch* dispatch = call.intersectionDispatchPointer())
        dispatch->focus(on ? this : nullptr);
}

void Gizmo::setReceiveAllEvents(IntersectionDispatch& dispatch, bool on)
{
    m_receiveAllEvents = on;
    // Turned off during an interaction, the focus stays, because the handle must still see the
    // pointer leave; `interpretPositionEvent` gives it up then.
    if (on)
        dispatch.focus(this);
    else if (!m_interacting)
        dispatch.focus(nullptr);
}

// Looks at the nearest hit alone, so a handle covered by another hit does not count. Without a
// test or a hit the answer is false.
bool Gizmo::isUnderCursor(CallInfo& call) const
{
    IntersectionTest* test = call.intersectionTest();
    Intersection* nearest = test ? test->nearestResult() : nullptr;
    return nearest && nearest->handler() == this;
}

void Gizmo::establishWorldCoordinates(CallInfo& call)
{
    IntersectionTest* test = call.intersectionTest();
    Intersection* nearest = test ? test->nearestResult() : nullptr;
    const krLinear::Point picked = nearest ? nearest->position() : m_world;
    // The three points start out equal, so increment and span are zero in `onBeginDrag`.
    m_worldDragStart = m_world = m_previousWorld = picked;
    // The plane is perpendicular to the view at the press, so the handle follows the pointer
    // without a change of depth in that view.
    m_dragPlane = krLinear::Plane(picked, call.getCamera().getViewVector());
}

krLinear::Point Gizmo::intersectWithWorldPlane(CallInfo& call)
{
    krLinear::Line ray;
    call.getCamera().getWorldSpaceRay(m_viewportPosition, ray);
    bool ok = false;
    const krLinear::Point p = krLinear::intersect(ray, m_dragPlane, ok, krLinear::perpendicularTol);
    // A ray along the plane meets it nowhere: the handle stays put.
    return ok ? p : m_world;
}

bool Gizmo::interpretPositionEvent(CallInfo& call, krUI::PositionEvent& event, bool& handled)
{
    m_cursor = event.getLocalXY();
    call.getEventPosition(m_viewportPosition, &event);
    const bool press = event.isButtonPress();
    const bool release = event.isButtonRelease();
    const bool drag = !press && !release && event.isButtonDown();
    const bool under = isUnderCursor(call);
    bool result = false;
    if (under) {
        // Moving onto the handle with the button already held begins nothing, so a drag started
        // elsewhere can pass over it.
        if (!m_interacting && !drag) {
            m_interacting = true;
            m_previous = m_cursor;
            setFocus(call, true);
            handled = true;
            // The callback stands left of `||` so that it runs even when `result` is already true.
            result = onBeginInteraction(call, event) || result;
        }
        if (press && m_draggable) {
            m_dragging = true;
            m_screenDragStart = m_cursor;
            establishWorldCoordinates(call);
            handled = true;
            result = onBeginDrag(call, event) || result;
        }
    } else if (m_interacting) {
        m_interacting = false;
        // A drag that began on it ends below, not here.
        if (!m_dragging) {
            if (!m_receiveAllEvents)
                setFocus(call, false);
            handled = true;
            result = onEndInteraction(call, event) || result;
        }
    }
    // The press is left out because its points were set just above. A later event that is neither
    // a press nor a move with the button held ends the drag, so even a plain move does so if no
    // release was seen.
    if (m_dragging && !press) {
        if (drag) {
            m_world = intersectWithWorldPlane(call);
            handled = true;
            result = onDrag(call, event) || result;
            // Must follow the callback, which reads the increment from the old point. After a
            // press at x = 2, drags to 2.5 and 3 give increments of 0.5 and 0.5, and spans of 0.5
            // and 1.
            m_previousWorld = m_world;
        } else {
            m_dragging = false;
            m_world = intersectWithWorldPlane(call);
            handled = true;
            result = onEndDrag(call, event) || result;
            // The end of the interaction was held back while the drag ran; it is delivered here,
            // after the end of the drag.
            if (!under) {
                if (!m_receiveAllEvents)
                    setFocus(call, false);
                result = onEndInteraction(call, event) || result;
            }
        }
    }
    m_previous = m_cursor;
    return result;
}

// ---- sample --------------------------------------------------------------------

namespace {

const krUtil::Color kNormal(0.0f, 0.0f, 1.0f, 1.0f);
const krUtil::Color kUnderPointer(0.3f, 0.1f, 1.0f, 1.0f);
const krUtil::Color kDragged(1.0f, 0.0f, 0.0f, 1.0f);

}  // namespace

SampleGizmo::SampleGizmo(CallInfo& call)
{
    setDraggable(true);
    kr::Reference<krGeom::CompactMesh> cube(new krGeom::CompactMesh());
    const float range[2] = {-0.1f, 0.1f};
    krGeom::constructCube(range, *cube);
    // Naming this gizmo as the item's handler lets `isUnderCursor` recognise a hit on the cube.
    m_item = kr::Reference<DrawItem>(new DrawItem(call.world(), this, DrawItem::eNoEffect, DrawItem::eSlab3));
    m_item->mesh(cube.get());
    m_item->color(kNormal, m_item->state());
}

SampleGizmo::SampleGizmo(const SampleGizmo& other) : epSupport::ReferenceCount(other), Gizmo(other), m_item(other.m_item) {}

SampleGizmo& SampleGizmo::operator=(const SampleGizmo& other)
{
    Gizmo::operator=(other);
    m_item = other.m_item;
    return *this;
}

SampleGizmo::~SampleGizmo() = default;

bool SampleGizmo::onBeginInteraction(CallInfo&, krUI::PositionEvent&)
{
    m_item->color(kUnderPointer, m_item->state());
    return true;
}

bool SampleGizmo::onEndInteraction(CallInfo&, krUI::PositionEvent&)
{
    m_item->color(kNormal, m_item->state());
    return true;
}

bool SampleGizmo::onBeginDrag(CallInfo&, krUI::PositionEvent&)
{
    m_item->color(kDragged, m_item->state());
    return true;
}

bool SampleGizmo::onDrag(CallInfo&, krUI::PositionEvent&)
{
    krLinear::AffineMatrix step(1.0);
    step.translate(worldSpaceDragIncrement());
    // Each step builds on the transform the last one left, hence the increment. With the span, two
    // moves of 0.5 would add up to 1.5 instead of 1.
    m_item->transform(step * m_item->transform());
    return true;
}

bool SampleGizmo::onEndDrag(CallInfo&, krUI::PositionEvent&)
{
    // If the pointer is off the cube, `onEndInteraction` follows in the same event and sets the
    // normal colour.
    m_item->color(kUnderPointer, m_item->state());
    return true;
}

}  // namespace epCommonModel
