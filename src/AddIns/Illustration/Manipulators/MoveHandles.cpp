/*
 * Turns mouse input on three kinds of handle into changes of the TransformContext: a shift along
 * one axis, a turn about the pivot, or a mirrored scale. In handleUpdate a handle picks its image
 * and places its quad from the context's pivot, rotation and mode, with pixel distances divided by
 * the zoom. In manipEvent a press sets the owner's state, and the release sets it back to idle and
 * calls apply once if there is a context. Between the two, arrows and knob edit the context in
 * increments, while the flip button changes it only on release. Arrows and flip buttons also set
 * the owner's auxiliary line angle on press and zero it on release.
 */
#include "AddIns/Illustration/Manipulators/MoveHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/RulerManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kStandardColors = "ui|epCommonModel|GeometryResourceManip";

krLinear::Point worldAt(epCommonModel::CallInfo& call, const krLinear::Point2& viewport)
{
    return epCommonModel::getWorldPosition(&call.getCamera(), viewport);
}

}  // namespace

// Unsigned, from 0 to pi: against the X axis (1, 0) gives 0, (-1, 0) gives pi, and both (0, 1) and
// (0, -1) give pi/2. A vector without a direction counts as angle 0.
double angleToAxis(const krLinear::Vector2& v, const krLinear::Normal& axis)
{
    const krLinear::Normal n(v[0], v[1], 0.0);
    if (!n.isValid())
        return 0.0;
    const double c = n[0] * axis[0] + n[1] * axis[1] + n[2] * axis[2];
    // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos returns
    // NaN, so it is clamped first.
    return std::acos(c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c);
}

// ---- translate arrow ----

TranslateManip::TranslateManip(TransformManip* owner, const krLinear::Normal& axis)
    : QuadHandleManip(owner), m_direction(axis), m_xAxis(axis[0] > axis[1])
{
    setStandardColorResources(krString::CString(kStandardColors));
    look().load();
}

TranslateManip::~TranslateManip() = default;

HandleLook& TranslateManip::look()
{
    // A function static, so all translate arrows share one record, built on the first call.
    // m_image is an index into it, so the order of the names matters.
    static HandleLook record(kTransformLookGroup, {"translate_default", "translate_highlight", "translate_inactive"});
    return record;
}

void TranslateManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    // The signs follow the scale, so they are refreshed before the quad and its mirror are placed
    // with them.
    m_direction.updateSigns(c->getScale());
    beginUpdate(context);
    m_image = m_owner->refreshImage(*this, m_image);
    const krLinear::AffineMatrix frame = handleFrame(c->getPivot(), c->getRotation(), !c->isGlobalMode());
    const bool shown = m_owner->showsHandle(*this);
    const double zoom = handleZoom(context);
    // Pixels become canvas units by dividing by the zoom: a radius of 72 at zoom 2 gives 18. A
    // zoom of zero or less gives 0, which avoids the division and leaves the arrow at the pivot.
    const double half = zoom > 0.0 ? m_owner->getRadius() / (2.0 * zoom) : 0.0;
    krImage::Image* image = look().image(m_image);
    m_quad.update(context, image, shown, m_owner->getBoxSize(), -0.4f, alongSigns(m_direction.initialSigns(), half),
                  frame);
    // The mirror lives only while this owner is translating. The first update in another state
    // drops it, and the next translation gets a new item.
    if (m_owner->getState() != TransformManip::eTranslating) {
        m_mirror.release();
        return;
    }
    // Kept for the whole translation: a new item at every update would
    // make the world add and drop one per event.
    m_mirror.ensureItem([&] {
        return kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
            context.callInfo().world(), nullptr, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
    });
    // The arrow turned half a turn about the pivot.
    const krLinear::Vector2 v = m_direction.initialSigns();
    m_mirror.update(context, image, shown, m_owner->getBoxSize(), -0.4f, alongSigns(krLinear::Vector2(-v[0], -v[1]), half),
                    frame);
}

// A drag adds to the context's translation event by event, with m_lastPoint marking how far the
// pointer has been accounted for. Without a context the states and interaction calls still run,
// but nothing is moved or applied.
bool TranslateManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    TransformContext* c = m_owner->getContext();
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = event.getLocalXY();
        m_owner->setAuxliaryLineAngle(angleToAxis(m_direction.currentSigns(), krLinear::Normal(1, 0, 0)));
        m_owner->setState(TransformManip::eTranslating);
        startInteraction();
        if (m_ruler)
            m_ruler->restartRuler();
        return true;
    }
    if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        m_owner->setAuxliaryLineAngle(0.0);
        m_owner->setState(TransformManip::eIdle);
        if (m_ruler) {
            m_ruler->setDrawActive(false);
            m_ruler->startFading();
        }
        endInteraction();
        // Called after the last drag event, so the increments of the whole drag end up under one
        // name.
        if (c)
            c->apply(krString::intern_dynamic(u"Translate Image"));
        return true;
    }
    if (!event.isButtonActive())
        return true;
    const krLinear::Point2 at = event.getLocalXY();
    // m_lastPoint is kept in viewport pixels and converted here with the camera of the current
    // event, so both positions are measured under the same view.
    const krLinear::Point now = worldAt(call, at), before = worldAt(call, m_lastPoint);
    // Over its own ruler the ruler takes the drag and snaps it.
    if (m_ruler && call.intersectionTest() && call.intersectionTest()->enabled())
        if (epCommonModel::Intersection* hit = call.intersectionTest()->nearestResult())
            if (hit->handler() == static_cast<epCommonModel::IntersectionHandler*>(m_ruler)) {
                // The second argument is true only for the first drag event over the ruler,
                // because getDrawActive is still false then. It has to be read before the next
                // line sets the flag.
                m_ruler->doTranslating(now, !m_ruler->getDrawActive());
                m_ruler->setDrawActive(true);
                return true;
            }
    // Off the ruler the flag is cleared, so coming back onto it counts as a first event again.
    if (m_ruler)
        m_ruler->setDrawActive(false);
    const double dx = now[0] - before[0], dy = now[1] - before[1];
    if (!c || (dx == 0.0 && dy == 0.0))
        return true;
    // In local mode the arrow's axis turns with the image. With a rotation of 90 degrees, (1, 0)
    // becomes (0, 1), so the X arrow moves the image along the canvas Y axis. In global mode the
    // axis stays as it is.
    krLinear::Vector2 axis = m_direction.currentSigns();
    if (!c->isGlobalMode()) {
        const double r = krLinear::toRadians(c->getRotation()), cr = std::cos(r), sr = std::sin(r);
        axis = krLinear::Vector2(axis[0] * cr - axis[1] * sr, axis[0] * sr + axis[1] * cr);
    }
    // Only the part of the drag along the axis counts: a drag of (3, 4) on the axis (1, 0) adds
    // (3, 0) to the translation.
    const krLinear::Vector along =
        krLinear::project(krLinear::Vector(dx, dy, 0.0), krLinear::Normal(axis[0], axis[1], 0.0));
    krLinear::Vector2 t = c->getTranslation();
    t += krLinear::Vector2(along[0], along[1]);
    c->setTranslation(t);
    // Moves on with each step taken; otherwise the next event would add the same distance a second
    // time.
    m_lastPoint = at;
    return true;
}

// ---- rotate knob ----

RotateManip::RotateManip(TransformManip* owner) : QuadHandleManip(owner)
{
    setStandardColorResources(krString::CString(kStandardColors));
    look().load();
}

RotateManip::~RotateManip() = default;

HandleLook& RotateManip::look()
{
    // The first three entries are the knob's own images. The last two are reached through
    // eBackground (3) and eBackgroundInactive (4), so this list and that enum must change
    // together.
    static HandleLook record(kTransformLookGroup, {"rotate_default", "rotate_highlight", "rotate_inactive", "rotate_background",
                                          "rotate_background_inactive"});
    return record;
}

void RotateManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TransformContext* c = beginUpdate(context);
    if (!c)
        return;
    m_background.ensureItem([&] {
        return kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
            context.callInfo().world(), nullptr, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
    });
    m_image = m_owner->refreshImage(*this, m_image);
    // True when another child of the owner is active and this knob is drawn neither active nor
    // passive; the background then takes its inactive image.
    const bool othersActive = m_owner->getActiveChild() != -1 && !isDrawnActive() && !isDrawnPassive();
    const bool shown = m_owner->showsHandle(*this);
    const double zoom = handleZoom(context);
    // The 20 is in pixels, like the radius: a radius of 72 gives 92 pixels, or 46 canvas units at
    // zoom 2. Knob and background share this offset and the frame, so they stay together.
    const krLinear::Vector2 below(0.0, zoom > 0.0 ? -(m_owner->getRadius() + 20.0) / zoom : 0.0);
    const krLinear::AffineMatrix frame = handleFrame(c->getPivot(), c->getRotation(), !c->isGlobalMode());
    m_background.update(context, look().image(othersActive ? eBackgroundInactive : eBackground), shown,
                        2.0 * m_owner->getBoxSize(), -0.1f, below, frame);
    m_quad.update(context, look().image(m_image), shown, 2.0 * m_owner->getBoxSize(), -0.5f, below, frame);
}

// The pointer's angle about the pivot is measured between successive events and added to the
// rotation. The sum is not wrapped here, so several turns in one drag add up beyond 360 degrees.
bool RotateManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    TransformContext* c = m_owner->getContext();
    if (event.isButtonPress()) {
        m_lastPoint = event.getLocalXY();
        m_owner->setState(TransformManip::eRotating);
        startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        m_moved = false;
        m_owner->setState(TransformManip::eIdle);
        endInteraction();
        if (c)
            c->apply(krString::intern_dynamic(u"Rotate Image"));
        return true;
    }
    if (!event.isButtonActive())
        return true;
    const krLinear::Point2 at = event.getLocalXY();
    const krLinear::Point now = worldAt(call, at), before = worldAt(call, m_lastPoint);
    // Within a canvas unit the angle is noise.
    if (std::fabs(now[0] - before[0]) < 1.0 && std::fabs(now[1] - before[1]) < 1.0)
        return true;
    // Runs once per drag, at the first movement large enough to count and before the rotation
    // changes. The release clears m_moved for the next drag.
    if (!m_moved) {
        m_moved = true;
        if (c && c->isGlobalMode())
            c->rotateOnGlobalMode();
    }
    if (!c)
        return false;
    const krLinear::Point2& p = c->getPivot();
    const double ax = now[0] - p[0], ay = now[1] - p[1], bx = before[0] - p[0], by = before[1] - p[1];
    // The signed angle from b to a, counter-clockwise positive.
    const double degrees = -std::atan2(ax * by - ay * bx, bx * ax + by * ay) * 57.29577951308232;
    c->setRotation(c->getRotation() + degrees);
    m_lastPoint = at;
    return true;
}

// ---- flip button ----

FlipManip::FlipManip(TransformManip* owner, const krLinear::Normal& axis) : QuadHandleManip(owner), m_direction(axis)
{
    setStandardColorResources(krString::CString(kStandardColors));
    look().load();
}

FlipManip::~FlipManip() = default;

HandleLook& FlipManip::look()
{
    static HandleLook record(kTransformLookGroup, {"flip_default", "flip_highlight", "flip_inactive"});
    return record;
}

void FlipManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    m_direction.updateSigns(c->getScale());
    beginUpdate(context);
    m_image = m_owner->refreshImage(*this, m_image);
    const double zoom = handleZoom(context);
    // On the far side of the pivot from the translate arrow.
    const double back = zoom > 0.0 ? -0.4 * m_owner->getRadius() / zoom : 0.0;
    m_quad.update(context, look().image(m_image), m_owner->showsHandle(*this), 1.5 * m_owner->getBoxSize(), -0.4f,
                  alongSigns(m_direction.initialSigns(), back), handleFrame(c->getPivot(), c->getRotation(), !c->isGlobalMode()));
}

bool FlipManip::manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    TransformContext* c = m_owner->getContext();
    if (event.isButtonPress()) {
        m_owner->setAuxliaryLineAngle(angleToAxis(m_direction.currentSigns(), krLinear::Normal(0, 1, 0)));
        m_owner->setState(TransformManip::eFlipping);
        startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        m_owner->setState(TransformManip::eIdle);
        m_owner->setAuxliaryLineAngle(0.0);
        endInteraction();
        if (c) {
            const krLinear::Vector2 signs = m_direction.currentSigns();
            // Signs of (1, 0) with a scale of (2, 3) give (2, -3). Both factors are read before
            // setScale runs, and a second click restores the first scale.
            const krLinear::Vector2& s = c->getScale();
            // The X button mirrors across the X axis: the Y factor turns.
            c->setScale(krLinear::Vector2(signs[1] != 0.0 ? -s[0] : s[0], signs[0] != 0.0 ? -s[1] : s[1]));
            c->apply(krString::intern_dynamic(u"Flip Image"));
        }
    }
    // Drag events between press and release also end here: they are consumed and change nothing.
    return true;
}

}  // namespace epIllustration
