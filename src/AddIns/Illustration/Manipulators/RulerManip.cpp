/*
 * Draws a ruler strip with marks, number labels and an indicator bar along one move axis, and
 * snaps translations to its marks. handleUpdate does the drawing: it reads pivot, rotation and
 * zoom afresh, rebuilds geometry when the camera moved or m_rebuild is set, and otherwise acts on
 * the dirty flags that the other methods leave behind. The owner's state changes show or hide the
 * ruler, while losing the active state starts a fade whose frames lower m_fadeValue and whose last
 * frame hides it. Pointer events go through manipEvent to doTranslating, which relies on the mark
 * spacing stored by the latest rebuild.
 */
#include "AddIns/Illustration/Manipulators/RulerManip.h"

#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/RulerLayout.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Viewport.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "UICommands/Application.h"
#include "UICommands/ColorValue.h"
#include "UICommands/Document.h"
#include "UICommands/Window.h"
#include "UICommands/OtherValues.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtApplication.h"
#include "Widgets/QtWidget.h"
#include "Widgets/QtTextRender.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kRulerGroup = "ui|epIllustration|RulerManip";

// alpha is on the 0 to 255 scale and must stay in it, since converting an out-of-range double to
// uint8_t is undefined. The fraction is dropped: 127.5 becomes 127.
krUtil::Color8 withAlpha(const krUtil::Color8& c, double alpha)
{
    return krUtil::Color8(c[0], c[1], c[2], uint8_t(std::trunc(alpha)));
}

krUtil::Color colourOf(const krUtil::Color8& c)
{
    return krUtil::Color(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

kr::Reference<epCommonModel::DrawItem> plainItem(epCommonModel::UpdateContext& context, epCommonModel::IntersectionHandler* handler)
{
    return kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
        context.callInfo().world(), handler, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
}

}  // namespace

// The duration is read once, here, so RulerLook must be loaded before a fade is made; the
// RulerManip constructor sees to that.
FadeAnimation::FadeAnimation(double from, double to) : krUI::DoubleAnimation(from, to), m_start(from), m_end(to)
{
    setDuration(RulerLook::get().fadingDuration);
}

FadeAnimation::~FadeAnimation() = default;

void FadeAnimation::update()
{
    // The end is marked before the signal goes out, so a listener handling the last frame already
    // finds the animation finished. animateFade depends on this order to know when to hide the
    // ruler.
    if (eval() == m_end) {
        finished();
        m_running = false;
    }
    frameSignal.emit(this);
}

RulerLook& RulerLook::get()
{
    static RulerLook look;
    return look;
}

void RulerLook::load()
{
    // One look is shared by all rulers and read once. When the resource node isn't found, loaded
    // stays false and the next ruler constructed tries again; entries missing from a found node
    // leave their fields as they were.
    if (loaded)
        return;
    epSupport::ResourceNode* node = epSupport::ResourceManager::getInstance().findClosestNode(krString::CString(kRulerGroup));
    if (!node)
        return;
    auto colour = [&](const char* name, krUtil::Color8& out) {
        if (epSupport::ResourceColor* c = node->findColor(krString::CString(name)))
            out = c->getRGBA();
    };
    auto value = [&](const char* name, double& out) {
        if (epSupport::ResourceValue* v = node->findValue(krString::CString(name)))
            out = v->getValue();
    };
    colour("mark-normal", mark);
    colour("digit-normal", digit);
    colour("digit-highlighted", digitHighlighted);
    value("fading-duration", fadingDuration);
    value("init-fading-alpha", initFadingAlpha);
    loaded = true;
}

RulerManip::RulerManip(TransformManip* owner, epCommonModel::Manipulator* arrow, const krLinear::Normal& axis,
                       double offset)
    : m_owner(owner), m_arrow(arrow), m_direction(axis), m_offset(offset)
{
    // Without an owner or context, the base point and start translation keep their initial values.
    if (TransformContext* c = owner ? owner->getContext() : nullptr) {
        m_basePoint = c->getPivot();
        m_startTranslation = c->getTranslation();
    }
    RulerLook::get().load();
    m_fadeValue = float(RulerLook::get().initFadingAlpha);
    setStandardColorResources(krString::CString(kRulerGroup));
    if (owner)
        m_stateConnection = owner->stateChanged.connect(this, &RulerManip::stateChanged);
    m_timer = kr::Reference<krUI::Timer>(new krUI::Timer(0.0));
    m_timer->elapsedSignal.connect(this, &RulerManip::onTimer, m_client);
}

RulerManip::~RulerManip()
{
    // The owner and the fade can outlive this ruler, so both connections are cut here; otherwise a
    // later signal would call into a destroyed object.
    if (m_owner && m_stateConnection)
        m_owner->stateChanged.disconnect(m_stateConnection);
    m_timer->stop();
    if (m_fade && m_fadeConnection)
        m_fade->frameSignal.disconnect(m_fadeConnection);
}

// Returns null as soon as a link in the chain from context to pane is absent, and callers must
// test for it. An ImplError from the application counts as having no active document.
krUI::InteractivePane* RulerManip::paneOf(TransformContext* context)
{
    krUI::DocumentInstance* instance = context ? context->getDocumentInstance() : nullptr;
    // A tool started without naming its window runs in the active one: the
    // drag that ended there is what fades.
    if (!instance && context) {
        try {
            instance = krUI::Application::getInstance().getActiveDocumentInstance();
        } catch (const krUI::ImplError&) {
            instance = nullptr;
        }
    }
    krUI::DocumentWindow* window = instance ? instance->getDocumentWindow() : nullptr;
    return window ? window->getInteractivePane() : nullptr;
}

void RulerManip::startFading()
{
    // A fade being replaced is disconnected first, or its remaining frames would keep writing
    // m_fadeValue alongside the new one.
    if (m_fade && m_fadeConnection)
        m_fade->frameSignal.disconnect(m_fadeConnection);
    m_fade = kr::Reference<FadeAnimation>(new FadeAnimation(RulerLook::get().initFadingAlpha, 0.0));
    m_fadeConnection = m_fade->frameSignal.connect(this, &RulerManip::animateFade, m_client);
    // Handed to the pane at the next turn of the event loop, which only a
    // running application has.
    if (krUI::QtApplicationObject::haveApplicationObject())
        m_timer->start();
}

void RulerManip::onTimer(krUI::Timer*)
{
    // Stopping the timer first makes it fire once per start. The fade may be gone by now, because
    // stopFading can run between the start and this call.
    m_timer->stop();
    if (!m_fade)
        return;
    if (krUI::InteractivePane* pane = paneOf(m_owner->getContext())) {
        pane->addAnimator(m_fade.get());
        m_fade->setRunning(true);
    }
}

void RulerManip::animateFade(FadeAnimation* fade)
{
    m_fadeValue = float(fade->eval());
    m_coloursDirty = true;
    if (!fade->isFinished())
        return;
    // The finished fade is released before the ruler is hidden, so restartRuler finds m_fade empty
    // afterwards and asks for a rebuild. m_shown goes false with the visibility, so a rebuild
    // while hidden makes no marks.
    if (fade == m_fade.get()) {
        m_fade->frameSignal.disconnect(m_fadeConnection);
        m_fadeConnection = nullptr;
        m_fade = kr::Reference<FadeAnimation>();
    }
    setVisible(false);
    m_shown = false;
}

void RulerManip::stopFading()
{
    m_fadeValue = float(RulerLook::get().initFadingAlpha);
    m_coloursDirty = true;
    if (!m_fade)
        return;
    // The disconnection must come before update() below, which emits frameSignal unconditionally:
    // animateFade would take that frame for the end of the fade and hide a ruler that is just
    // being brought back.
    m_fade->frameSignal.disconnect(m_fadeConnection);
    m_fadeConnection = nullptr;
    if (!m_fade->isFinished()) {
        m_fade->finished();
        m_fade->setRunning(false);
        m_fade->update();
    }
    m_fade = kr::Reference<FadeAnimation>();
}

void RulerManip::handleStateChange()
{
    // m_activeMark holds the result of the previous call, so a fade starts only on the change from
    // active to inactive. A ruler that was not active before stays as it is, and one that becomes
    // active again cancels its fade.
    const bool active = isDrawnActive() && isVisible();
    if (active)
        stopFading();
    else if (m_activeMark) {
        m_fadeValue = float(RulerLook::get().initFadingAlpha);
        m_coloursDirty = true;
        startFading();
    }
    m_activeMark = active;
    m_indicatorDirty = true;
}

void RulerManip::setDrawActive(bool on)
{
    // An unchanged value returns early because dirty labels are costly: each one has its text
    // image drawn again.
    if (on == m_drawActive)
        return;
    m_drawActive = on;
    m_indicatorDirty = m_labelsDirty = true;
}

void RulerManip::restartRuler()
{
    // This test has to precede stopFading, which clears m_fade. During a fade the marks still
    // exist and only need their colours back; without one they may have been dropped while hidden,
    // so they are built anew.
    if (!m_fade)
        m_rebuild = true;
    m_shown = true;
    stopFading();
}

void RulerManip::handleVisibilityChange()
{
    epCommonModel::Manipulator::handleVisibilityChange();
    const bool on = isVisible();
    // The body is created by the first handleUpdate, so a visibility change can arrive before it
    // exists.
    if (!m_body.isNull())
        m_body->visible(on);
    for (auto& m : m_marks)
        m->visible(on);
    for (auto& l : m_labels)
        l.second->visible(on);
    TransformContext* c = m_owner->getContext();
    // Each showing starts a new measurement: doTranslating takes the distance already moved
    // relative to this value. Hiding resets it to zero.
    m_startTranslation = isVisible() && c ? c->getTranslation() : krLinear::Vector2(0.0, 0.0);
}

void RulerManip::stateChanged(int old, int now)
{
    // The step from translating back to idle counts as translating too, so the ruler stays visible
    // after the drag and can fade out. Ending up idle from another state takes the hiding path
    // below.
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
        // Subtracts the translation, turned by minus the rotation, from the pivot. With pivot (50,
        // 20) and translation (10, 0), rotation 0 gives (40, 20) and rotation 90 gives (50, 30).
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
    const bool fresh = m_body.isNull();
    if (fresh) {
        m_body = createAffordance(update.callInfo(), true, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3);
        m_indicator = plainItem(update, nullptr);
    }
    m_direction.updateSigns(c->getScale());
    const double s = epCommonModel::get2DScale(update);
    // Everything below divides by this scale, so a zero, negative or non-finite value ends the
    // update before any geometry is touched.
    if (!std::isfinite(s) || !(s > 0.0))
        return;
    krGeom::Camera& camera = update.callInfo().getCamera();
    krLinear::AffineMatrix eyeToWorld(1.0);
    camera.getEyeToWorld(eyeToWorld);
    const krLinear::Point centre = krLinear::Point(0, 0, 0) * eyeToWorld;
    krGeom::Viewport viewport;
    camera.getViewport(viewport);
    double w = 0.0, h = 0.0;
    viewport.getSize(w, h);
    m_theta = c->isGlobalMode() ? 0.0 : krLinear::toRadians(c->getRotation());
    m_pivot = c->getPivot();
    m_viewCentre = krLinear::Point2(centre[0], centre[1]);
    const krLinear::Vector2 d = m_direction.initialSigns();
    const bool highlighted = isDrawnActive() || m_drawActive;
    // The strip keeps its offset inside the view's edge, or a fixed
    // distance from the centre in a small view.
    double f = std::min({350.0, w / 2 - 100, h / 2 - 100});
    bool cornerCut = false;
    const double fitted = RulerLayout::edgeFit(d[0] > 0.0 ? m_theta + M_PI / 2 : m_theta, f, w, h, m_offset, cornerCut);
    // f is in pixels up to the division by s. In a 1000 x 800 view it starts at min(350, 400, 300)
    // = 300; an unrotated horizontal axis with offset 40 is fitted to 360, and at scale 2 the
    // strip lies 180 canvas units from the centre. Where the line cuts a corner, the starting
    // value is kept.
    if (!cornerCut)
        f = std::max(f, fitted);
    m_stripPixels = f;
    f /= s;
    const bool moved = std::fabs(centre[0] - m_lastCentre[0]) >= krLinear::epsilonTol ||
                       std::fabs(centre[1] - m_lastCentre[1]) >= krLinear::epsilonTol;
    // Geometry is rebuilt on the first update, on request, or after the camera moved or zoomed by
    // at least the tolerance. Other updates reuse the meshes and change only colours and the
    // indicator.
    if (fresh || m_rebuild || moved || std::fabs(s - m_viewScale) >= krLinear::epsilonTol) {
        m_lastCentre = m_viewCentre;
        m_viewScale = s;
        m_rebuild = false;
        // Dividing by the view scale keeps the strip the same size on screen at every zoom: a box
        // size of 8 at scale 2 gives u = 4 and a strip 16 units high. While the ruler is not
        // shown, u is 0 and the strip collapses to no height.
        const double u = m_shown ? m_owner->getBoxSize() / m_viewScale : 0.0;
        const float C = float(std::max(w, h) / s);
        // The strip is four times the view's longer side, so its ends stay out of sight when it is
        // turned or shifted from the centre.
        const float along[2] = {-2 * C, 2 * C}, across[2] = {0.0f, float(4 * u)};
        kr::Reference<krGeom::CompactMesh> strip(new krGeom::CompactMesh());
        krGeom::constructRectangle(along, across, -0.2f, 2, *strip, false);
        const double G = d[1] > 0.0 ? M_PI / 2 : 0.0;
        const double F = std::cos(G + m_theta) * (m_basePoint[0] - centre[0]) + std::sin(G + m_theta) * (m_basePoint[1] - centre[1]);
        place(*strip, d[0] * F + d[1] * f, d[1] * F + d[0] * f);
        m_body->mesh(strip.get());
        rebuildMarks(update, f, u);
    }
    // The strip's colour.
    const epCommonModel::ColorDefn& colours = getStandardColors();
    krUtil::Color8 strip = colours.passive;
    if (highlighted)
        strip = colours.active;
    else if (isDrawnNormal()) {
        strip = colours.normal;
        if (fading())
            strip = withAlpha(strip, 255.0 * m_fadeValue);
    }
    m_body->color(colourOf(strip), update.getDrawItemState(this));
    // Runs after the rebuild, so marks and labels just created also pick up a pending colour
    // change. Both flags are cleared together because one call recolours both kinds.
    if (m_coloursDirty || m_labelsDirty) {
        colourMarksAndLabels();
        m_coloursDirty = m_labelsDirty = false;
    }
    if (fresh || m_indicatorDirty) {
        // Outside a highlighted translation v is 0, which shrinks the bar to nothing rather than
        // removing its item. Otherwise it is v / 2 wide and as high as the strip.
        const double v =
            m_owner->getState() == TransformManip::eTranslating && highlighted ? m_owner->getBoxSize() / m_viewScale : 0.0;
        const float x[2] = {float(-v / 4), float(v / 4)}, y[2] = {0.0f, float(4 * v)};
        kr::Reference<krGeom::CompactMesh> bar(new krGeom::CompactMesh());
        krGeom::constructRectangle(x, y, -0.21f, 2, *bar, false);
        place(*bar, d[1] * f, d[0] * f);
        m_indicator->mesh(bar.get());
        m_indicator->color(colourOf(krUtil::Color8(255, 0, 0, 128)), epCommonModel::DrawItem::eDefaultState);
        m_indicatorDirty = false;
    }
}

// Moves a mesh built around the origin to its place on the ruler in three steps: turn it to the
// axis, shift it, then turn it by m_theta about the view's centre. The order matters, since the
// first turn is about the origin and would swing an already shifted mesh away. ox and oy are
// offsets in the frame before the last turn.
void RulerManip::place(krGeom::CompactMesh& mesh, double ox, double oy) const
{
    const krLinear::Vector2 d = m_direction.initialSigns();
    const krLinear::Point2& V = m_viewCentre;
    const double px = m_pivot[0] - V[0], py = m_pivot[1] - V[1];
    // a and b are the pivot's offset from the view's centre, measured in the frame turned by
    // m_theta. Multiplying by d below keeps just the part along the axis: centre (0, 0), pivot
    // (30, 20), d = (1, 0), no rotation and offsets (0, 100) put the mesh's origin at (30, 100).
    const double a = px * std::cos(m_theta) + py * std::sin(m_theta);
    const double b = px * std::cos(m_theta + M_PI / 2) + py * std::sin(m_theta + M_PI / 2);
    // The pivot's distance from the line through the centre across the axis.
    const double dist = std::fabs(d[1]) < krLinear::epsilonTol ? std::fabs(a) : std::fabs(b);
    krLinear::AffineMatrix turn(1.0);
    turn.rotateZ(-angleToAxis(d, krLinear::Normal(1, 0, 0)));
    krGeom::meshTransform(mesh, krLinear::AffineMatrixFlt(turn));
    krLinear::AffineMatrix move(1.0);
    move.translate(V[0] + ox + (a < 0 ? -dist : dist) * d[0], V[1] + oy + (b < 0 ? -dist : dist) * d[1], 0.0);
    krGeom::meshTransform(mesh, krLinear::AffineMatrixFlt(move));
    if (m_theta != 0.0) {
        krLinear::AffineMatrix about(1.0);
        about.translate(V[0], V[1], 0.0);
        about.rotateZ(m_theta);
        about.translate(-V[0], -V[1], 0.0);
        krGeom::meshTransform(mesh, krLinear::AffineMatrixFlt(about));
    }
}

krUtil::Color8 RulerManip::markColour() const
{
    const RulerLook& look = RulerLook::get();
    krUtil::Color8 c = look.mark;
    // Dividing by the initial fade value makes the fade begin at the mark's own alpha instead of
    // jumping: alpha 200 with an initial value of 0.5 is at about 100 once m_fadeValue reaches
    // 0.25. The initial value must not be zero.
    if (fading())
        c = withAlpha(c, 255.0 * (c[3] / 255.0) / look.initFadingAlpha * m_fadeValue);
    return c;
}

krUtil::Color8 RulerManip::labelColour() const
{
    const RulerLook& look = RulerLook::get();
    krUtil::Color8 c = isDrawnActive() || m_drawActive ? look.digitHighlighted : look.digit;
    // Labels fade from fully opaque, whatever alpha the look gives them: halfway through the fade
    // value the result is 127.
    if (fading())
        c = withAlpha(c, 255.0 * m_fadeValue / look.initFadingAlpha);
    return c;
}

kr::Reference<krImage::Image> RulerManip::labelImage(const std::string& text, const krUtil::Color8& colour) const
{
    // Text needs the application's fonts; without them a label is its place only.
    if (!krUI::QtApplicationObject::haveApplicationObject() || !krUI::QtApplicationObject::getInstance().isInitialized())
        return kr::Reference<krImage::Image>();
    // A renderer of its own per label: a kept one draws each label over the
    // last one's pixels and hands back its largest canvas.
    krUI::QtTextRender render;
    kr::Reference<krUI::FontValue> font = krUI::FontValue::create(krString::IString(u"Arial"), 10.6f);
    font->setBold(true);
    return kr::Reference<krImage::Image>(render.drawFlippedText(krString::IString(text.c_str(), krString::UTF8Encoding),
                                                                krUI::ColorValue::FromRgba(int(colour[0]), int(colour[1]),
                                                                                           int(colour[2]), int(colour[3])),
                                                                font));
}

void RulerManip::rebuildMarks(epCommonModel::UpdateContext& update, double f, double u)
{
    // The old items go before the m_shown test, so a rebuild of a hidden ruler leaves no marks or
    // labels behind.
    m_marks.clear();
    m_labels.clear();
    const double s = m_viewScale;
    // Snapping reads the spacing even before the marks are shown.
    m_markSpacing = RulerLayout::bandSpacing(s);
    if (!m_shown)
        return;
    const krLinear::Vector2 d = m_direction.initialSigns();
    krGeom::Viewport viewport;
    update.callInfo().getCamera().getViewport(viewport);
    double w = 0.0, h = 0.0;
    viewport.getSize(w, h);
    const double C = std::max(w, h) / s;
    // The view's extent in canvas units along the axis from the pivot.
    const double far = std::fabs(std::trunc(h / s * d[1]) + std::trunc(w / s * d[0]));
    // The near side always gets the view's longer side, the far side the extent along the axis.
    // For a horizontal axis at scale 1 in a 1000 x 800 view both are 1000, giving 99 marks each
    // way at spacing 10.
    const RulerLayout layout = RulerLayout::at(s, std::trunc(-C), far);
    const krUtil::Color mark = colourOf(markColour());
    auto addMark = [&](double n, double length) {
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        // The line starts one screen pixel inside the strip's edge. Its depth differs from those
        // of the strip and the indicator, so the three never share a plane.
        krGeom::constructLineSegment(krLinear::Point(0, 1 / s, -0.3), krLinear::Point(0, length, -0.3), *mesh);
        place(*mesh, d[0] * n + d[1] * f, d[1] * n + d[0] * f);
        kr::Reference<epCommonModel::DrawItem> item = plainItem(update, this);
        item->mesh(mesh.get());
        item->color(mark, epCommonModel::DrawItem::eDefaultState);
        m_marks.push_back(item);
    };
    addMark(0.0, u);
    const int H = layout.spacing, J = layout.majorPeriod;
    // The loop runs to the longer side and each side is tested on its own, as the counts can
    // differ. With a period of 5, marks 5, 10, 15 have full length and the rest 0.6 of it.
    for (int k = 1; k <= std::max(layout.marksBefore, layout.marksAfter); ++k) {
        const double length = u * (k % J == 0 ? 1.0 : 0.6);
        if (k <= layout.marksBefore)
            addMark(-double(k) * H, length);
        if (k <= layout.marksAfter)
            addMark(double(k) * H, length);
    }
    // The strip spans f to f + 4u across the axis, so R centres the labels on it.
    const double D = layout.labelStep, R = f + 2 * u;
    const krUtil::Color8 ink = labelColour();
    auto addLabel = [&](const std::string& text, double n) {
        kr::Reference<krImage::Image> image = labelImage(text, ink);
        kr::Reference<epCommonModel::DrawItem> item = plainItem(update, this);
        if (image) {
            const float range[2] = {-5.0f, 5.0f};
            kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
            krGeom::constructSquare(range, -0.3f, 2, *mesh, true);
            epCommonModel::fitMeshToImage(range, image.get(), *mesh, s);
            place(*mesh, d[1] * R + d[0] * n, d[0] * R + d[1] * n);
            item->mesh(mesh.get());
            item->image(image.get(), epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
        }
        // The item is stored even without an image, and its text is the key: colourMarksAndLabels
        // draws the label again from that key alone.
        m_labels[text] = item;
    };
    addLabel("0", 0.0);
    const double before = layout.marksBefore * double(H), after = layout.marksAfter * double(H);
    // Labels stop at the last mark on each side: 99 marks at spacing 10 reach 990, so a step of
    // 100 ends at 900. The mark cap and the coarsest spacing bound the value at 4000000, which
    // fits the buffer with its sign.
    for (int k = 1; k * D <= std::max(before, after); ++k) {
        char text[16];
        if (k * D <= before) {
            std::snprintf(text, sizeof text, "-%d", int(k * D));
            addLabel(text, -k * D);
        }
        if (k * D <= after) {
            std::snprintf(text, sizeof text, "%d", int(k * D));
            addLabel(text, k * D);
        }
    }
}

void RulerManip::colourMarksAndLabels()
{
    const krUtil::Color mark = colourOf(markColour());
    for (auto& m : m_marks)
        m->color(mark, epCommonModel::DrawItem::eDefaultState);
    const krUtil::Color8 ink = labelColour();
    for (auto& l : m_labels) {
        // A label's colour is part of its image, so it has to be drawn again, while a mark only
        // takes a new item colour. The meshes stay as rebuildMarks placed them.
        kr::Reference<krImage::Image> image = labelImage(l.first, ink);
        if (image)
            l.second->image(image.get(), epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
    }
}

// Moves the translation along the ruler's axis in whole mark spacings. The pointer and the
// distance already moved are projected on the unit vector (ax, ay), so movement across the axis
// has no effect.
void RulerManip::doTranslating(const krLinear::Point& world, bool first)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    const krLinear::Vector2 d = m_direction.initialSigns();
    const double alpha = (c->isGlobalMode() ? 0.0 : krLinear::toRadians(c->getRotation())) -
                         angleToAxis(d, krLinear::Normal(0, 1, 0)) + M_PI / 2;
    const double ax = std::cos(alpha), ay = std::sin(alpha);
    // Must not be zero, as it divides below; the spacing that rebuildMarks stores is at least 1.
    const double H = m_markSpacing;
    const krLinear::Vector2 moved(c->getTranslation()[0] - m_startTranslation[0],
                                  c->getTranslation()[1] - m_startTranslation[1]);
    const double t0 = moved[0] * ax + moved[1] * ay;
    // r is what the movement so far exceeds a mark by, with the sign of t0: at spacing 10, 23
    // leaves 3 and -23 leaves -3.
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
    // The press itself already translates, with first set to true, so that the drag starts on a
    // mark; the moves that follow pass false.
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
        // The translation has been changing throughout the drag; apply is called once, at release,
        // after the state is idle again.
        if (c)
            c->apply(krString::intern_dynamic(u"Translate Image"));
        return true;
    }
    if (!c || !event.isButtonActive())
        return true;
    const krLinear::Point pressed = epCommonModel::getWorldPosition(&call.getCamera(), m_pressPoint);
    // Moves are ignored while the pointer is at the press point, whose step was taken on the
    // press. Both points go through the current camera, so they compare equal even if the view
    // changed in between.
    if (world[0] != pressed[0] || world[1] != pressed[1])
        doTranslating(world, false);
    return true;
}

}  // namespace epIllustration
