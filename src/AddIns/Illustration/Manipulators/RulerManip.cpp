#include "AddIns/Illustration/Manipulators/RulerManip.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/RulerLayout.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

RulerManip::RulerManip(TransformManip* owner, epCommonModel::Manipulator* arrow, const krLinear::Normal& axis,
                       double offset)
    : m_owner(owner), m_arrow(arrow), m_direction(axis), m_offset(offset)
{
    if (TransformContext* c = owner ? owner->getContext() : nullptr) {
        m_basePoint = c->getPivot();
        m_startTranslation = c->getTranslation();
    }
    setStandardColorResources(krString::CString("ui|epIllustration|RulerManip"));
    if (owner)
        m_stateConnection = owner->stateChanged.connect(this, &RulerManip::stateChanged);
}

RulerManip::~RulerManip()
{
    if (m_owner && m_stateConnection)
        m_owner->stateChanged.disconnect(m_stateConnection);
}

void RulerManip::setDrawActive(bool on)
{
    if (on == m_drawActive)
        return;
    m_drawActive = on;
    m_indicatorDirty = m_labelsDirty = true;
}

void RulerManip::restartRuler()
{
    m_rebuild = true;
    m_shown = true;
}

void RulerManip::handleVisibilityChange()
{
    epCommonModel::Manipulator::handleVisibilityChange();
    TransformContext* c = m_owner->getContext();
    m_startTranslation = isVisible() && c ? c->getTranslation() : krLinear::Vector2(0.0, 0.0);
}

void RulerManip::stateChanged(int old, int now)
{
    const bool translating = now == TransformManip::eTranslating ||
                             (old == TransformManip::eTranslating && now == TransformManip::eIdle);
    if (translating && (m_arrow->isReceivingEvents() || isReceivingEvents())) {
        setVisible(true);
        m_shown = true;
        return;
    }
    if (TransformContext* c = m_owner->getContext()) {
        // The pivot as it stood before the translation, in the turned frame.
        const double r = -krLinear::toRadians(c->getRotation()), cr = std::cos(r), sr = std::sin(r);
        const krLinear::Vector2& t = c->getTranslation();
        m_basePoint = krLinear::Point2(c->getPivot()[0] - (t[0] * cr - t[1] * sr), c->getPivot()[1] - (t[0] * sr + t[1] * cr));
    }
    m_rebuild = true;
    setVisible(false);
    m_shown = false;
}

void RulerManip::handleUpdate(epCommonModel::UpdateContext& update)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    m_direction.updateSigns(c->getScale());
    const double s = epCommonModel::get2DScale(update);
    if (std::isfinite(s) && s > 0.0 && (m_rebuild || std::fabs(s - m_viewScale) >= krLinear::epsilonTol)) {
        m_viewScale = s;
        m_rebuild = false;
        m_markSpacing = RulerLayout::bandSpacing(s);
    }
}

void RulerManip::doTranslating(const krLinear::Point& world, bool first)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    const krLinear::Vector2 d = m_direction.initialSigns();
    const double alpha = (c->isGlobalMode() ? 0.0 : krLinear::toRadians(c->getRotation())) -
                         angleToAxis(d, krLinear::Normal(0, 1, 0)) + M_PI / 2;
    const double ax = std::cos(alpha), ay = std::sin(alpha);
    const double H = m_markSpacing;
    const krLinear::Vector2 moved(c->getTranslation()[0] - m_startTranslation[0],
                                  c->getTranslation()[1] - m_startTranslation[1]);
    const double t0 = moved[0] * ax + moved[1] * ay;
    const double r = t0 - H * std::trunc(t0 / H);
    const krLinear::Point2& p = c->getPivot();
    double t = (world[0] - p[0]) * ax + (world[1] - p[1]) * ay;
    t = H * std::round(t / H);
    // Entering the ruler lands what was moved so far on a mark.
    if (first)
        t -= (d[0] + d[1]) * r;
    krLinear::Vector2 next = c->getTranslation();
    next += krLinear::Vector2(t * ax, t * ay);
    c->setTranslation(next);
    m_indicatorDirty = true;
}

bool RulerManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    TransformContext* c = m_owner->getContext();
    const krLinear::Point world = epCommonModel::getWorldPosition(&call.getCamera(), event.getLocalXY());
    if (event.isButtonPress()) {
        m_lastPoint = m_pressPoint = event.getLocalXY();
        m_owner->setAuxliaryLineAngle(angleToAxis(m_direction.currentSigns(), krLinear::Normal(1, 0, 0)));
        m_owner->setState(TransformManip::eTranslating);
        startInteraction();
        doTranslating(world, true);
        return true;
    }
    if (event.isButtonRelease()) {
        m_lastPoint = krLinear::Point2(0.0, 0.0);
        m_owner->setAuxliaryLineAngle(0.0);
        m_owner->setState(TransformManip::eIdle);
        endInteraction();
        if (c)
            c->apply(krString::intern_dynamic(u"Translate Image"));
        return true;
    }
    if (!c || !event.isButtonActive())
        return true;
    const krLinear::Point pressed = epCommonModel::getWorldPosition(&call.getCamera(), m_pressPoint);
    if (world[0] != pressed[0] || world[1] != pressed[1])
        doTranslating(world, false);
    return true;
}

}  // namespace epIllustration
