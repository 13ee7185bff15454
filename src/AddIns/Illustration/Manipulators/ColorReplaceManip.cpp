/*
 * Builds the widget's parts and carries edits made through the setters to the effect's context.
 * Each edit takes one guarded path that changes the context, bakes it and then signals the side
 * that changed, while the context's mode decides which range or shift an edit lands on. The
 * context has to be set before start, because start reads the mode to decide which parts show. A
 * press that ends up with no part opens an interaction that stays open until the release or the
 * widget's end, and a single flag keeps its begin and finish paired.
 */
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"

#include <algorithm>
#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/Camera.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Support/Resources.h"
#include "UICommands/UIFunctions.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kWidgetGroup = "ui|epIllustration|ColorReplaceManip";
constexpr double kCloseButtonAngle = 0.8168140899333463;

krString::IString localized(const char* key, const char* text)
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString(key),
                                                  krString::IString(text, krString::UTF8Encoding));
}

float unit(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace

// ---- parameter setters ----

ColorReplaceParamSetter::~ColorReplaceParamSetter() = default;

// Both guards count: without a context, or with one whose effect is off, writes are dropped and
// the range getters answer 0.
bool ColorReplaceParamSetter::isEnabled() const { return m_context && m_context->enabled(); }

// No context counts as mode 0. The enabled state is not looked at here, so callers check it
// separately.
int ColorReplaceParamSetter::mode() const { return m_context ? m_context->getColorReplaceMode() : 0; }

// Declared in the header but defined here, so only setters in this source file can instantiate it;
// a setter class written elsewhere would need the definition moved to the header.
template <class Write>
void ColorReplaceParamSetter::write(int side, Write w)
{
    if (!isEnabled())
        return;
    w(*m_context);
    // The bake precedes the signal, so a listener that reads the context in its handler finds the
    // baked result of this write.
    m_context->bakeColorReplace();
    m_context->paramChangedSignal.emit(side);
}

// Generates a getter that zeroes both outputs before anything else. A disabled effect, or a body
// whose mode test fails, therefore yields 0 and 0 instead of leaving the caller's variables unset.
#define KR_SETTER_GET(Class, Name, Body)                     \
    void Class::Name(float& lo, float& hi) const             \
    {                                                        \
        lo = hi = 0.f;                                       \
        if (!isEnabled())                                    \
            return;                                          \
        const ColorReplaceContext& c = *getContext();        \
        Body;                                                \
    }

void ColorReplaceParamSetterSource::setHue(float lo, float hi)
{
    // Mode 2 leaves the source hue range as it is, and getHue matches by answering 0 for both
    // ends.
    write(eColorReplaceSource, [&](ColorReplaceContext& c) {
        if (mode() != 2)
            c.setSourceRangeH(lo, hi);
    });
}
KR_SETTER_GET(ColorReplaceParamSetterSource, getHue, if (mode() != 2) c.getSourceRangeH(lo, hi))
void ColorReplaceParamSetterSource::setSaturation(float lo, float hi)
{
    write(eColorReplaceSource, [&](ColorReplaceContext& c) { c.setSourceRangeS(lo, hi); });
}
KR_SETTER_GET(ColorReplaceParamSetterSource, getSaturation, c.getSourceRangeS(lo, hi))
void ColorReplaceParamSetterSource::setLightness(float lo, float hi)
{
    write(eColorReplaceSource, [&](ColorReplaceContext& c) { c.setSourceRangeL(lo, hi); });
}
KR_SETTER_GET(ColorReplaceParamSetterSource, getLightness, c.getSourceRangeL(lo, hi))
float ColorReplaceParamSetterSource::getTolerance() const
{
    return isEnabled() ? getContext()->getSourceToleranceRange() : 0.f;
}

void ColorReplaceParamSetterTarget::setHue(float lo, float hi)
{
    // Mode 0 keeps one hue shift, so only lo counts and hi is ignored; getHue then returns that
    // shift in both ends. The other modes store lo and hi as a real range.
    write(eColorReplaceTarget, [&](ColorReplaceContext& c) {
        if (mode() == 0)
            c.setTargetShiftH(lo);
        else
            c.setTargetRangeH(lo, hi);
    });
}
KR_SETTER_GET(ColorReplaceParamSetterTarget, getHue, if (mode() == 0) lo = hi = c.getTargetShiftH();
              else c.getTargetRangeH(lo, hi))
void ColorReplaceParamSetterTarget::setSaturation(float lo, float)
{
    // Maps 0..1 onto the shift's -1..1, with 0.5 meaning no shift: 0.75 is stored as 2 * 0.75 - 1
    // = 0.5, and getSaturation turns it back with (0.5 + 1) * 0.5 = 0.75. The two formulas must
    // stay inverses, or a control would jump after its own edit.
    write(eColorReplaceTarget, [&](ColorReplaceContext& c) { c.setTargetShiftS(2.f * lo - 1.f); });
}
KR_SETTER_GET(ColorReplaceParamSetterTarget, getSaturation, lo = hi = (c.getTargetShiftS() + 1.f) * 0.5f)
void ColorReplaceParamSetterTarget::setLightness(float lo, float hi)
{
    write(eColorReplaceTarget, [&](ColorReplaceContext& c) {
        if (mode() != 2) {
            c.setTargetShiftL(2.f * lo - 1.f);
            return;
        }
        // A lightness outside 0..1 would replace nothing.
        const float m = (lo + hi) * 0.5f;
        // Only the midpoint of lo and hi matters. Each end is clamped by itself, so the range
        // narrows near the limits: 0.9 and 1.0 give a midpoint of 0.95 and a range of 0.85 to 1.0.
        // The signal still names the target side, although the source range is what changes.
        c.setSourceRangeL(unit(m - 0.1f), unit(m + 0.1f));
    });
}
// In mode 2 the two ends differ, since they are the source range itself; in the other modes both
// carry the one converted shift.
KR_SETTER_GET(ColorReplaceParamSetterTarget, getLightness, if (mode() != 2) lo = hi = (c.getTargetShiftL() + 1.f) * 0.5f;
              else c.getSourceRangeL(lo, hi))
#undef KR_SETTER_GET

// ---- the look ----

ColorReplaceManipResources& ColorReplaceManipResources::get()
{
    // One record shared by all widgets in the process, created on first use.
    static ColorReplaceManipResources record;
    return record;
}

void ColorReplaceManipResources::load()
{
    if (loaded)
        return;
    epSupport::ResourceManager& manager = epSupport::ResourceManager::getInstance();
    // Landing on the root means no node of this group was found, so it is treated like a null
    // result and no keys are read from it.
    const epSupport::ResourceNode* node = manager.findClosestNode(krString::CString(kWidgetGroup));
    if (!node || node == manager.getRoot())
        return;
    // A key missing from the node and its ancestors keeps its default.
    auto colour = [&](const char* key, krUtil::Color8& out) {
        if (epSupport::ResourceColor* c = node->findColor(krString::CString(key)))
            out = c->getRGBA();
    };
    auto number = [&](const char* key, double& out) {
        if (epSupport::ResourceValue* v = node->findValue(krString::CString(key)))
            out = v->getValue();
    };
    colour("top_label_color", topLabelColor);
    colour("bottom_label_color", bottomLabelColor);
    number("outer_ring_outer_border", outerRingOuter);
    number("outer_ring_inner_border", outerRingInner);
    number("inner_ring_outer_border", innerRingOuter);
    number("inner_ring_inner_border", innerRingInner);
    number("close_button_radius", closeButtonRadius);
    // Set only after a node was read. If the group was missing, the defaults stay and the next
    // widget constructed tries again.
    loaded = true;
}

// ---- the widget ----

ColorReplaceManip::ColorReplaceManip()
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    // The setters start without a context and so count as disabled until setContext hands them
    // one.
    m_sourceSetter = kr::Reference<ColorReplaceParamSetter>(new ColorReplaceParamSetterSource());
    m_targetSetter = kr::Reference<ColorReplaceParamSetter>(new ColorReplaceParamSetterTarget());
    // The ring radii have to be in place before start, which passes them to the parts.
    ColorReplaceManipResources::get().load();
}

ColorReplaceManip::~ColorReplaceManip()
{
    m_modeOneParts.clear();
    m_parts.clear();
}

void ColorReplaceManip::setContext(ColorReplaceContext* context)
{
    m_context = context;
    m_sourceSetter->setContext(context);
    m_targetSetter->setContext(context);
    if (context) {
        // Disconnecting first keeps a repeated call with the same context from connecting the
        // handler twice.
        context->modeChangedSignal.disconnect(this);
        context->modeChangedSignal.connect(this, &ColorReplaceManip::colorReplaceModeChanged);
    }
}

void ColorReplaceManip::dropParts()
{
    // Parts are detached from the widget before the lists let go of them. The mode-1 list refers
    // to parts that are also in m_parts, so both are emptied together.
    for (const kr::Reference<epKernel::ManipulatorBase>& part : m_parts)
        removeChild(part.get());
    m_parts.clear();
    m_modeOneParts.clear();
}

void ColorReplaceManip::start(epKernel::OccurrenceRoot* root)
{
    dropParts();
    const ColorReplaceManipResources& r = ColorReplaceManipResources::get();
    // The reference is taken before addChild, so a new part is held from the moment it arrives.
    // Parts flagged modeOne are also listed for the visibility switch: of the 20 parts built
    // below, 9 are (the source wheel, its two triangles and its six dots).
    auto add = [&](epKernel::ManipulatorBase* part, bool modeOne) {
        kr::Reference<epKernel::ManipulatorBase> held(part);
        addChild(held);
        m_parts.push_back(held);
        if (modeOne)
            m_modeOneParts.push_back(held);
    };
    add(new ColorDiamondManip(this), false);
    // Each wheel is built before its triangles and dots because they receive a pointer to it.
    auto* target = new HueWheelManip(this, r.innerRingInner, r.innerRingOuter, krString::CString("hue_wheel"),
                                     eColorReplaceTarget, localized("lclzTargetColor", "Target color"),
                                     r.topLabelColor, -M_PI / 2);
    add(target, false);
    const float targetMid = static_cast<float>((r.innerRingInner + r.innerRingOuter) / 2);
    add(new TriangleDragManip(this, target, targetMid, -1), false);
    add(new TriangleDragManip(this, target, targetMid, +1), false);
    auto* source = new HueWheelManip(this, r.outerRingInner, r.outerRingOuter, krString::CString("hue_wheel_thin"),
                                     eColorReplaceSource, localized("lclzSourceColor", "Source color"),
                                     r.bottomLabelColor, M_PI / 2);
    add(source, true);
    const float sourceMid = static_cast<float>((r.outerRingInner + r.outerRingOuter) / 2);
    add(new TriangleDragManip(this, source, sourceMid, -1), true);
    add(new TriangleDragManip(this, source, sourceMid, +1), true);
    // Six dots, 60 degrees apart, on the outer border of each wheel. Hue comes from the angle, so
    // the dots at one angle on both wheels share hue and colour; k = 2 sits at 2 pi / 3, or 120
    // degrees.
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3;
        const float h = static_cast<float>(krUI::getHueFromAngle(a));
        float red = 0, green = 0, blue = 0;
        krUI::getRGBFromHSL(h, 100, 50, red, green, blue);
        const krUtil::Color8 c(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                               static_cast<unsigned char>(blue), 255);
        add(new ColorDotManip(target, this, c, r.innerRingOuter, a, h), false);
        add(new ColorDotManip(source, this, c, r.outerRingOuter, a, h), true);
    }
    add(new CloseButtonManip(this, r.closeButtonRadius, kCloseButtonAngle), false);
    // The source side shows only in mode 1, from the start.
    colorReplaceModeChanged(m_context ? m_context->getColorReplaceMode() : 0);
    receiveAllEvents(true);
    epKernel::ManipulatorBase::start(root);
}

void ColorReplaceManip::end(epKernel::OccurrenceRoot* root)
{
    // Undo stays off only while a drag lasts, not past the widget's end.
    if (m_freeDrag) {
        m_freeDrag = false;
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        endInteraction();
    }
    receiveAllEvents(false);
    epKernel::ManipulatorBase::end(root);
}

void ColorReplaceManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    krLinear::AffineMatrix eyeToWorld;
    context.callInfo().getCamera().getEyeToWorld(eyeToWorld);
    // The eye space origin taken into world space gives the view's centre; dropping its z puts it
    // on the plane z = 0, where getPosition reports it. Repeating this on every update keeps the
    // widget centred as the camera moves.
    const krLinear::Point centre = krLinear::Point(0.0, 0.0, 0.0) * eyeToWorld;
    m_position = krLinear::Point2(centre[0], centre[1]);
}

ColorReplaceParamSetter* ColorReplaceManip::getSetter(EColorReplaceSourceTarget side)
{
    if (side == eColorReplaceSource)
        return m_sourceSetter.get();
    if (side == eColorReplaceTarget)
        return m_targetSetter.get();
    return nullptr;
}

bool ColorReplaceManip::isHueEnabled(EColorReplaceSourceTarget side) const
{
    // Without a context the mode counts as 0, which leaves the target hue enabled and the source
    // hue disabled. The target hue is enabled in every mode.
    const int mode = m_context ? m_context->getColorReplaceMode() : 0;
    return !(side == eColorReplaceSource && mode != 1);
}

bool ColorReplaceManip::isToleranceEnabled(EColorReplaceSourceTarget side) const
{
    const int mode = m_context ? m_context->getColorReplaceMode() : 0;
    if (side == eColorReplaceTarget)
        return mode != 0;
    if (side == eColorReplaceSource)
        return mode == 1;
    return true;
}

void ColorReplaceManip::setSourceTarget(EColorReplaceSourceTarget side)
{
    if (side == m_sourceTarget)
        return;
    const EColorReplaceSourceTarget old = m_sourceTarget;
    // The new side is stored and passed to the context before the signal goes out, so a handler
    // that asks for the current side gets the new one. The early return above means choosing the
    // same side again signals nothing.
    m_sourceTarget = side;
    if (m_context) {
        m_context->setSourceTarget(side);
        m_context->wheelChangedSignal.emit(old, side);
    }
}

krRTB::SignalArg<int>& ColorReplaceManip::modeChangedSignal()
{
    return m_context ? m_context->modeChangedSignal : m_noMode;
}

krRTB::SignalVoid& ColorReplaceManip::closeRequestSignal() { return m_context ? m_context->closeSignal : m_noClose; }

void ColorReplaceManip::colorReplaceModeChanged(int mode)
{
    // Called directly by start and through the context's signal. Before start the list is empty
    // and a mode change does nothing here; start applies the current mode itself.
    for (const kr::Reference<epKernel::ManipulatorBase>& part : m_modeOneParts)
        part->setVisible(mode == 1);
}

bool ColorReplaceManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event,
                                   const krLinear::AffineMatrix& m)
{
    if (isReceivingEvents())
        return epCommonModel::Manipulator::manipEvent(call, event, m);
    return nonManipEvent(call, event);
}

bool ColorReplaceManip::nonManipEvent(epCommonModel::CallInfo&, krUI::MouseEvent& event)
{
    const krLinear::Point2 at = event.getLocalXY();
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = at;
        // A second press before the release, such as another button, moves the press point but
        // does not open a second interaction, since only one endInteraction will follow.
        if (!m_freeDrag) {
            m_freeDrag = true;
            startInteraction();
        }
    } else if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        // The release of a part's drag reaches here too once the chain has
        // let go; it ends nothing of ours.
        if (m_freeDrag) {
            m_freeDrag = false;
            endInteraction();
        }
    } else if (event.isButtonActive() && at != m_lastPoint) {
        m_lastPoint = at;
    }
    // Claims every event, including moves with no button held that change nothing.
    return true;
}

}  // namespace epIllustration
