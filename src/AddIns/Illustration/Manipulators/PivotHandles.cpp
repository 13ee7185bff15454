#include "AddIns/Illustration/Manipulators/PivotHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kPivotColors = "ui|epCommonModel|GeometryResourceManip";

}  // namespace

// ---- pivot ----

PivotManip::PivotManip(TransformManip* owner) : m_owner(owner)
{
    setStandardColorResources(krString::CString(kPivotColors));
}

PivotManip::~PivotManip() = default;

bool PivotManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    TransformContext* c = m_owner->getContext();
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = event.getLocalXY();
        m_owner->setState(TransformManip::eMovingPivot);
        startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        m_owner->setState(TransformManip::eIdle);
        endInteraction();
        if (c)
            c->apply(krString::intern_dynamic(u"Move Pivot"));
        return true;
    }
    if (!event.isButtonActive())
        return true;
    const krLinear::Point2 at = event.getLocalXY();
    const krLinear::Point now = epCommonModel::getWorldPosition(&call.getCamera(), at);
    const krLinear::Point before = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
    const double dx = now[0] - before[0], dy = now[1] - before[1];
    if (!c || (dx == 0.0 && dy == 0.0))
        return true;
    krLinear::Point2 p = c->getPivot();
    p += krLinear::Vector2(dx, dy);
    c->setPivot(p);
    m_lastPoint = at;
    return true;
}

// ---- local/global toggle ----

LocalGlobalToggleManip::LocalGlobalToggleManip(TransformManip* owner) : m_owner(owner)
{
    setStandardColorResources(krString::CString(kPivotColors));
}

LocalGlobalToggleManip::~LocalGlobalToggleManip() = default;

bool LocalGlobalToggleManip::differsFromCanvasAxes(double rotationDegrees)
{
    if (!std::isfinite(rotationDegrees))
        return false;
    const double whole = std::fabs(std::fmod(std::trunc(rotationDegrees), 360.0));
    return whole >= 4.0 && whole <= 356.0;
}

bool LocalGlobalToggleManip::manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent& event,
                                        const krLinear::AffineMatrix&)
{
    TransformContext* c = m_owner->getContext();
    if (event.isButtonPress()) {
        if (c) {
            // The line previews the axes of the other mode.
            const double r = krLinear::toRadians(c->getRotation());
            m_owner->setAuxliaryLineAngle(c->isGlobalMode() ? r : -r);
        }
        m_owner->setState(TransformManip::eTogglingLocalGlobal);
        startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        m_owner->setState(TransformManip::eIdle);
        m_owner->setAuxliaryLineAngle(0.0);
        endInteraction();
        if (c) {
            c->setGlobalMode(!c->isGlobalMode());
            const krString::IString name = epKernel::AddIn::LclzGetLocalizedString(
                getIllustrationAddInObject(), krString::CString("tagToggleLocalGlobal"),
                krString::IString(u"ToggleLocalGlobal"));
            c->apply(krString::intern_dynamic(name));
        }
    }
    return true;
}

// ---- auxiliary line ----

AuxiliaryLineManip::AuxiliaryLineManip(TransformManip* owner) : m_owner(owner)
{
    setStandardColorResources(krString::CString(kPivotColors));
}

AuxiliaryLineManip::~AuxiliaryLineManip() = default;

void AuxiliaryLineManip::handleUpdate(epCommonModel::UpdateContext&)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    flagsFor(m_owner->getState(), m_line, m_image);
    m_angle = (c->isGlobalMode() ? 0.0 : krLinear::toRadians(c->getRotation())) + m_owner->auxliaryLineAngle();
}

void AuxiliaryLineManip::flagsFor(TransformManip::ETranformState state, bool& line, bool& image)
{
    line = state == TransformManip::eTranslating || state == TransformManip::eRotating ||
           state == TransformManip::eFlipping || state == TransformManip::eTogglingLocalGlobal;
    image = line && state != TransformManip::eTranslating;
}

std::vector<krLinear::Point> AuxiliaryLineManip::dashDot(const krLinear::Point& from, const krLinear::Point& to,
                                                         double zoom)
{
    std::vector<krLinear::Point> out;
    const double length = std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                                    (to[2] - from[2]) * (to[2] - from[2]));
    if (!(zoom > 0.0) || !std::isfinite(zoom) || !(length > 0.0) || !std::isfinite(length))
        return out;
    const krLinear::Vector u((to[0] - from[0]) / length, (to[1] - from[1]) / length, (to[2] - from[2]) / length);
    const krLinear::Point mid((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, (from[2] + to[2]) / 2);
    const double n = std::floor(length / (48.0 / zoom));
    auto at = [&](double side, double pixels) { return mid + (side * pixels / zoom) * u; };
    for (double k = 0; k <= n; ++k)
        for (double side : {1.0, -1.0}) {
            out.push_back(at(side, 24 * k + 10));
            out.push_back(at(side, 24 * k + 20));
            out.push_back(at(side, 24 * k + 26));
            out.push_back(at(side, 24 * k + 28));
        }
    return out;
}

}  // namespace epIllustration
