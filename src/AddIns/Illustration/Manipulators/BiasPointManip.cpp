/*
 * Lets the user drag a warp's bias point and snaps it to the texture's middle or to the crossing
 * of the cage's diagonals. The two setters compute those targets and apply them through the owner;
 * the handle tries them in list order while dragging and draws a button at each. Snapping to a
 * gluing setter stores it in m_glued, and later shape changes of the boundary curves apply it
 * again. The owner keeps the bias and the glue flag, so after undo or redo m_glued is derived anew
 * from that flag.
 */
#include "AddIns/Illustration/Manipulators/BiasPointManip.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Entity.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

// Without an owner there is no warp to map through, so the origin stands in.
krLinear::Point2 textureMiddle(const BiasOwner* owner)
{
    return owner ? owner->getBiasXYFromUV(krLinear::Point2(0.5, 0.5)) : krLinear::Point2(0.0, 0.0);
}

}  // namespace

krLinear::Point2 BiasInitSetter::getTargetXY() const { return textureMiddle(m_owner); }

// Sets the texture coordinates directly, with no way back from a canvas point.
void BiasInitSetter::applyBias()
{
    if (m_owner)
        m_owner->setBias(krLinear::Point2(0.5, 0.5));
}

// Corners 3-1 and 2-0 are the diagonals. For (0,0), (1,0), (1,1), (0,1) they meet at (0.5, 0.5).
// The point may be written to out even when the result is false, so callers must go by the result.
bool BiasDiagonalSetter::crossing(const krLinear::Point2 c[4], krLinear::Point2& out)
{
    double ta = 0, tb = 0;
    bool onBoth = false;
    const krLinear::ParamLine2 a(c[3], c[1]), b(c[2], c[0]);
    if (krLinear::intersect(a, b, ta, tb, onBoth)) {
        out = a.eval(ta);
        return onBoth;
    }
    // Reached when the diagonals have no crossing, as in a twisted cage. With corners (0,0),
    // (0,2), (2,0), (2,2) both diagonals are horizontal, but sides 2-1 and 3-0 meet at (1, 1).
    const krLinear::ParamLine2 s(c[2], c[1]), t(c[3], c[0]);
    if (krLinear::intersect(s, t, ta, tb, onBoth) && onBoth) {
        out = s.eval(ta);
        return true;
    }
    return false;
}

krLinear::Point2 BiasDiagonalSetter::getTargetXY() const
{
    krLinear::Point2 corners[4];
    if (!m_owner || !m_owner->getBiasCorners(corners))
        return krLinear::Point2(0.0, 0.0);
    krLinear::Point2 at(0.0, 0.0);
    return crossing(corners, at) ? at : textureMiddle(m_owner);
}

void BiasDiagonalSetter::applyBias()
{
    if (m_owner)
        m_owner->setBiasFromXY(getTargetXY());
}

// Only whether the target maps back into the warp counts; uv is discarded. handleUpdate hides the
// button on this.
bool BiasDiagonalSetter::isOutOfWarp() const
{
    krLinear::Point2 uv(0.0, 0.0);
    return !m_owner || !m_owner->getBiasUVOfXY(getTargetXY(), uv);
}

krImage::Image* BiasInitSetter::getImage() const { return BiasPointManip::look().image(BiasPointManip::eResetNormal); }

krImage::Image* BiasDiagonalSetter::getImage() const
{
    return BiasPointManip::look().image(BiasPointManip::eResetDiagonal);
}

// One record shared by all bias handles. The names must keep the order of the Image enum, whose
// values index them: eResetNormal = 4 selects "reset_bias_normal".
HandleLook& BiasPointManip::look()
{
    static HandleLook record(kTransformLookGroup,
                             {"rotate_default", "rotate_highlight", "rotate_inactive", "rotate_selected", "reset_bias_normal",
                              "reset_bias_normal45", "reset_bias_empty"});
    return record;
}

void BiasPointManip::handleStateChange()
{
    if (m_quad.item())
        m_image = isDrawnActive() || isDrawnPassive() ? eHighlight : eDefault;
}

BiasPointManip::BiasPointManip(BiasOwner* owner) : m_owner(owner)
{
    look().load();
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    // The order matters twice: it is the snapping priority, and m_buttons uses the same indices.
    // m_setters also holds the references that keep the raw pointer m_glued valid.
    m_setters.push_back(kr::Reference<BiasSetter>(new BiasInitSetter(owner)));
    m_diagonal = kr::Reference<BiasSetter>(new BiasDiagonalSetter(owner));
    m_setters.push_back(m_diagonal);
    // Must be set before connecting, since the watch forwards each signal through this pointer.
    m_watch.owner = this;
    connectCurves();
}

BiasPointManip::~BiasPointManip() { disconnectCurves(); }

void BiasPointManip::connectCurves()
{
    if (!m_owner)
        return;
    std::vector<epCommonModel::NurbsCurve*> curves;
    m_owner->getBiasCurves(curves);
    // Null curves are skipped in both lists, so m_curves[i] and m_connections[i] belong together.
    for (epCommonModel::NurbsCurve* curve : curves)
        if (curve) {
            m_curves.emplace_back(static_cast<epKernel::Entity*>(curve));
            m_connections.push_back(curve->getSignal().connect(&m_watch, &Watch::onModified));
        }
    m_restored = m_owner->biasRestoredSignal();
    if (m_restored)
        m_restoredConnection = m_restored->connect(&m_watch, &Watch::onRestored);
}

void BiasPointManip::disconnectCurves()
{
    // A curve that no longer exists is skipped along with its connection pointer. Clearing
    // everything afterwards makes a second call do nothing.
    for (size_t i = 0; i < m_curves.size(); ++i)
        if (epKernel::Entity* curve = m_curves[i].get())
            curve->getSignal().disconnect(m_connections[i]);
    m_curves.clear();
    m_connections.clear();
    if (m_restored && m_restoredConnection)
        m_restored->disconnect(m_restoredConnection);
    m_restored = nullptr;
    m_restoredConnection = nullptr;
}

// Reshaping a side moves the diagonals' crossing, so a glued bias is applied again at the new
// target. Other kinds of modification leave it alone.
void BiasPointManip::curveModified(epKernel::EntityModification& m)
{
    if (m.getType() == epKernel::Entity::eShape && m_glued)
        m_glued->applyBias();
}

void BiasPointManip::onUndoRedo()
{
    // Only the diagonal setter glues, so the owner's flag is enough to choose it. A handle that
    // has not been dragged stays unglued.
    m_glued = m_owner && m_owner->isBiasGlued() && m_moved ? m_diagonal.get() : nullptr;
}

void BiasPointManip::handleUpdate(epCommonModel::UpdateContext& update)
{
    epKernel::ManipulatorBase* reference = m_owner ? m_owner->biasReference() : nullptr;
    if (!reference)
        return;
    // Keeps the last usable scale, because manipEvent divides by m_zoom.
    const double z = epCommonModel::get2DScale(update);
    if (std::isfinite(z) && z > 0.0)
        m_zoom = z;
    if (m_quad.ensureItem([&] {
            return createAffordance(update.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                    epCommonModel::DrawItem::eSlab3);
        })) {
        // Buttons are rebuilt together with the main item, one per setter, so the loop below can
        // index both lists alike.
        m_buttons.assign(m_setters.size(), HandleQuad());
        for (HandleQuad& b : m_buttons)
            b.setItem(createAffordance(update.callInfo(), false, epCommonModel::DrawItem::eNoEffect,
                                       epCommonModel::DrawItem::eSlab3));
        m_image = eDefault;
    }
    // Another active child dims the handle unless it is itself drawn active or passive. The second
    // branch undoes only the dimming and leaves a highlight as it is.
    if (reference->getActiveChild() != -1 && !isDrawnActive() && !isDrawnPassive())
        m_image = eInactive;
    else if (reference->getActiveChild() == -1 && m_image == eInactive)
        m_image = eDefault;
    const double size = m_owner->biasHandleSize(*this);
    const bool shown = size > 0.0;
    const krLinear::Point2 at = m_owner->getBiasXY();
    krLinear::AffineMatrix place(1.0);
    place.translate(at[0], at[1], 0.0);
    const krLinear::Vector2 none(0.0, 0.0);
    m_quad.update(update, look().image(m_image), shown, size, -0.5f, none, place);
    const bool buttons = m_owner->showsBiasButtons();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        BiasSetter& setter = *m_setters[i];
        // Targets are computed anew on each update, so the buttons follow the warp as it is
        // reshaped.
        const krLinear::Point2 target = setter.getTargetXY();
        krLinear::AffineMatrix there(1.0);
        there.translate(target[0], target[1], 0.0);
        m_buttons[i].update(update, setter.getImage(), shown, size, -0.3f, none, there);
        m_buttons[i].item()->visible(buttons && !setter.isOutOfWarp());
    }
}

bool BiasPointManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = event.getLocalXY();
        if (m_owner)
            m_owner->setMovingBias(true);
        startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        if (m_owner)
            m_owner->setMovingBias(false);
        endInteraction();
        if (m_owner)
            m_owner->applyBias(krString::intern_dynamic(u"Move BiasPoint"));
        return true;
    }
    if (!event.isButtonActive() || !m_owner)
        return true;
    // Both points are compared in world space; an event without movement there changes neither the
    // bias nor the glue.
    const krLinear::Point now = epCommonModel::getWorldPosition(&call.getCamera(), event.getLocalXY());
    const krLinear::Point before = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
    if (now[0] == before[0] && now[1] == before[1])
        return true;
    const krLinear::Point2 q(now[0], now[1]);
    // Dividing by the zoom keeps the snapping distance constant on screen: 12 world units at zoom
    // 1, 3 at zoom 4.
    const double reach = 2.0 * 6.0 / m_zoom;
    BiasSetter* snapped = nullptr;
    // The first setter in reach wins. When both targets coincide, as in an undistorted rectangle,
    // that is the texture's middle, which does not glue.
    for (const kr::Reference<BiasSetter>& s : m_setters) {
        const krLinear::Point2 t = s->getTargetXY();
        if (std::hypot(t[0] - q[0], t[1] - q[1]) < reach) {
            snapped = s.get();
            break;
        }
    }
    if (snapped) {
        snapped->applyBias();
        m_glued = snapped->isGluing() ? snapped : nullptr;
        if (m_glued)
            m_owner->setBiasGlued(true);
    } else {
        // Dragging clear of both targets ends the glue here and in the owner, so later curve
        // changes no longer move the bias.
        m_owner->setBiasFromXY(q);
        m_glued = nullptr;
        m_owner->setBiasGlued(false);
    }
    m_lastPoint = event.getLocalXY();
    m_moved = true;
    return true;
}

}  // namespace epIllustration
