/*
 * Gathers the handles that move, turn, scale and flip a selection into one manipulator around a
 * shared pivot. start() builds the handles from the context, so setContext() has to come first;
 * the handles then meet through the drag state, whose changes go out on stateChanged. A press that
 * no handle takes runs through nonManipEvent(), which moves the selection step by step and closes
 * with one apply() on the context. ManipDirection keeps the signs that tell a handle which way it
 * points under a mirrored scale.
 */
#include "AddIns/Illustration/Manipulators/TransformManip.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/PivotHandles.h"
#include "AddIns/Illustration/Manipulators/RulerManip.h"
#include "AddIns/Illustration/Manipulators/ScaleManips.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

ManipDirection::~ManipDirection() = default;

krLinear::Vector2 ManipDirection::signs(const krLinear::Normal& n)
{
    // Components within epsilonTol of zero count as 0, so an axis handle has no side across its
    // own axis: (1, 0) gives (1, 0), while (0.6, -0.8) gives (1, -1).
    auto sign = [](double v) { return std::fabs(v) < krLinear::epsilonTol ? 0.0 : v < 0.0 ? -1.0 : 1.0; };
    return krLinear::Vector2(sign(n[0]), sign(n[1]));
}

void ManipDirection::updateSigns(const krLinear::Vector2& scale)
{
    // The size comes from the current direction and the sign from the scale alone: (-0.6, 0.8)
    // under a scale of (2, -1) becomes (0.6, -0.8). A zero scale counts as positive.
    const double x = std::fabs(m_current[0]), y = std::fabs(m_current[1]);
    m_current = krLinear::Normal(scale[0] < 0.0 ? -x : x, scale[1] < 0.0 ? -y : y, 0.0);
}

TransformManip::TransformManip(const krLinear::Vector& xAxis, const krLinear::Vector& yAxis)
    : m_xAxis(xAxis), m_yAxis(yAxis)
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

TransformManip::~TransformManip() = default;

void TransformManip::setContext(TransformContext* context)
{
    m_context = context;
    if (context)
        context->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

void TransformManip::start(epKernel::OccurrenceRoot* root)
{
    if (m_context) {
        auto add = [this](epKernel::ManipulatorBase* child) { addChild(kr::Reference<epKernel::ManipulatorBase>(child)); };
        add(new RotateManip(this));
        addChild(kr::Reference<epKernel::ManipulatorBase>(
            new AxisScaleManip(this, m_xAxis, krString::CString("scale_x"))));
        addChild(kr::Reference<epKernel::ManipulatorBase>(
            new AxisScaleManip(this, m_yAxis, krString::CString("scale_y"))));
        const krLinear::Normal diagonal(m_xAxis[0] + m_yAxis[0], m_xAxis[1] + m_yAxis[1], m_xAxis[2] + m_yAxis[2]);
        // The kinds are bit flags, tested one by one, so a context can ask for the free handle,
        // the ratio handle, both or neither.
        const int kinds = m_context->getScaleManipType();
        if (kinds & TransformContext::eScaleFree)
            addChild(kr::Reference<epKernel::ManipulatorBase>(new BidirectionalScaleManip(this, diagonal, false, 1.0f)));
        if (kinds & TransformContext::eScaleRatio)
            addChild(kr::Reference<epKernel::ManipulatorBase>(new BidirectionalScaleManip(this, diagonal, true, 1.0f)));
        add(new FlipManip(this, m_xAxis));
        add(new FlipManip(this, m_yAxis));
        // Each arrow with its ruler when the tool asks for rulers; a ruler
        // starts hidden.
        auto arrow = [&](const krLinear::Normal& axis, double offset) {
            auto* made = new TranslateManip(this, axis);
            add(made);
            if (!m_context->showRuler())
                return;
            auto* ruler = new RulerManip(this, made, axis, offset);
            add(ruler);
            ruler->setVisible(false);
            made->setRuler(ruler);
        };
        arrow(m_xAxis, 125.0);
        arrow(m_yAxis, 225.0);
        add(new PivotManip(this));
        add(new AuxiliaryLineManip(this));
        add(new LocalGlobalToggleManip(this));
    }
    epCommonModel::Manipulator::start(root);
}

void TransformManip::end(epKernel::OccurrenceRoot* root) { epCommonModel::Manipulator::end(root); }

// Empty on purpose of the override: the composite keeps no draw item of its own, and the base
// class's update is not run.
void TransformManip::handleUpdate(epCommonModel::UpdateContext&) {}

void TransformManip::setState(ETranformState state)
{
    if (state == m_state)
        return;
    // The new state is stored before the signal goes out, so a listener that calls getState()
    // already reads it.
    const ETranformState old = m_state;
    m_state = state;
    stateChanged.emit(int(old), int(state));
}

void TransformManip::nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event)
{
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = event.getLocalXY();
        // Set before startInteraction(), because TransformWarpManip::startInteraction() looks for
        // eDragging to tell a free drag from one on a handle.
        setState(eDragging);
        startInteraction();
        return;
    }
    if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        setState(eIdle);
        endInteraction();
        if (m_context) {
            const krString::IString name = epKernel::AddIn::LclzGetLocalizedString(
                getIllustrationAddInObject(), krString::CString("tagTranslateImage"), krString::IString(u"Translate Image"));
            m_context->apply(krString::intern_dynamic(name));
        }
        return;
    }
    if (!event.isButtonActive() || !m_context || m_state != eDragging)
        return;
    const krLinear::Point2 at = event.getLocalXY();
    if (at == m_lastPoint)
        return;
    // Both points go through the same camera, so their difference is the pointer's step in world
    // units whatever the zoom: 10 pixels at half a unit each move the selection by 5. m_lastPoint
    // then advances, so the steps add up without counting twice.
    const krLinear::Point now = epCommonModel::getWorldPosition(&call.getCamera(), at);
    const krLinear::Point before = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
    m_context->translate(krLinear::Vector2(now[0] - before[0], now[1] - before[1]));
    m_lastPoint = at;
}

}  // namespace epIllustration
