/*
 * Provides the knob that rotates a text and the corner and font handles that scale it, and
 * installs the factory that makes them for the text transform manipulator. Each handle reaches the
 * text context and the shared transform state through a TextHandleOwner. A press marks the state,
 * a drag changes the context step by step and the release names the whole drag as one operation on
 * the vector text context. Updates then place the handles from the text's pivot, rotation and
 * bounds, so a drag does not have to move the knob or the font handle itself.
 */
#include "AddIns/Illustration/Manipulators/TextHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/SelectionManipulators/TextToolInterfaces.h"
#include "AddIns/Illustration/SelectionManipulators/TextTransformManip.h"
#include "AddIns/Illustration/Tools/TextToolViews.h"
#include "AddIns/Illustration/Tools/TextTransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "GeometryDefinitions/Camera.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kTextLook = "ui|epIllustration|VectorTextManip";
constexpr const char* kStandardColours = "ui|epCommonModel|GeometryResourceManip";

// The values index the image names given to rotateLook, so both must keep the same order.
enum RotateImage : int { eRotDefault = 0, eRotHighlight, eRotInactive, eRotBackground, eRotBackgroundInactive };
// Serves pointLook and fontLook alike; their name lists must keep this order of default, highlight
// and selected.
enum ScaleImage : int { eScaleDefault = 0, eScaleHighlight, eScaleSelected };

HandleLook& rotateLook()
{
    // Built on first use and shared by all knobs; the handles' constructors call load, so the
    // images are requested before the first update.
    static HandleLook look(kTextLook, {"rotateText_default", "rotateText_highlight", "rotateText_inactive",
                                       "rotateText_background", "rotateText_background_inactive"});
    return look;
}
HandleLook& pointLook()
{
    static HandleLook look(kTextLook, {"scaleTextPoint_default", "scaleTextPoint_highlight", "scaleTextPoint_selected"});
    return look;
}
HandleLook& fontLook()
{
    static HandleLook look(kTextLook, {"scaleTextFont_default", "scaleTextFont_highlight", "scaleTextFont_selected"});
    return look;
}

krUI::Cursor* cursor(const char* group, const char* name)
{
    return epCommonModel::Resources::getInstance().getCursor(krString::CString(group), krString::CString(name));
}

// A quad rebuilt at its next update whatever changed.
void invalidate(HandleQuad& quad)
{
    // The temporary reference holds the item while the quad's own reference is being replaced, so
    // the item survives the exchange. A quad without an item has nothing to rebuild.
    if (quad.item())
        quad.setItem(kr::Reference<epCommonModel::DrawItem>(quad.item()));
}

// Half the box edge along the text's height; `fallback` without a text.
double halfHeight(const TextTransformContext* c, double fallback)
{
    const VectorText* t = c ? c->getActiveVectorText() : nullptr;
    if (!t)
        return fallback;
    // The length of the edge is used rather than its height, so a slanted edge measures correctly:
    // (60, 80) is 100 long and gives 50.
    const krLinear::Vector2 b = t->getBound(VectorText::eBound1);
    return std::hypot(b[0], b[1]) / 2.0;
}

// The pointer's rise between two view points in the text's turned frame.
double textFrameRise(const krGeom::Camera* camera, const TextTransformContext& c, const krLinear::Point2& now,
                     const krLinear::Point2& last)
{
    const krLinear::Point m = epCommonModel::getWorldPosition(camera, now);
    const krLinear::Point l = epCommonModel::getWorldPosition(camera, last);
    // Turning the movement back by the text's rotation leaves its Y part as the rise. For a text
    // at 90 degrees, a pointer movement of (-10, 0) in the world is a rise of 10.
    const double t = -krLinear::toRadians(c.getRotation());
    return (m[0] - l[0]) * std::sin(t) + (m[1] - l[1]) * std::cos(t);
}

// One scaling step; nothing without an active text or with an empty box.
void scaleStep(TextTransformContext& c, int corner, VectorText::EResizeType type, double rise)
{
    const VectorText* t = c.getActiveVectorText();
    if (!t)
        return;
    const krLinear::Vector2 edge = t->getBound(VectorText::eBound1);
    const double b = std::hypot(edge[0], edge[1]);
    // Written as a negation so that a NaN length is refused along with a tiny one.
    if (!(b > krLinear::epsilonTol))
        return;
    c.scaleFont(textFontFactor(corner, rise, b), type);
}

void applyStep(TextTransformContext* c, const char16_t* name)
{
    // Does nothing if either context is absent, so a release without a tool still ends the
    // interaction normally.
    if (epKernel::OperationContext* tool = c ? c->getVectorTextContext() : nullptr)
        tool->apply(krString::intern_dynamic(name));
}

// The press and release of a scale handle; false for a step to scale by.
bool scalePressOrRelease(epCommonModel::Manipulator& handle, TextHandleOwner& owner, int state,
                         krUI::MouseEvent& event, krLinear::Point2& last, bool& dragging, TextTransformContext* c)
{
    // Shared by the corner and font handles, which differ only in the state they announce and in
    // how they scale afterwards.
    if (event.isButtonPress()) {
        last = event.getLocalXY();
        owner.setTransformState(state);
        handle.startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        // Cleared before the interaction ends, so that an image chosen from here on no longer sees
        // a drag.
        dragging = false;
        handle.endInteraction();
        owner.setTransformState(TextHandleOwner::eIdle);
        applyStep(c, u"Scale Font");
        return true;
    }
    // Movement without a button is taken as handled and must not reach the scaling code.
    if (!event.isButtonActive())
        return true;
    dragging = true;
    return false;
}

int scaleImageFor(const epCommonModel::Manipulator& handle, bool dragging)
{
    // A running drag takes precedence over the highlight, since the handle being dragged may be
    // drawn active as well.
    if (dragging)
        return eScaleSelected;
    return handle.isDrawnActive() ? eScaleHighlight : eScaleDefault;
}

}  // namespace

TextHandleOwner::~TextHandleOwner() = default;

double snapTextRotation(double degrees, bool& snapped)
{
    // Tries the multiples of 45 from -360 to 360. The windows reach less than 8 degrees to each
    // side and cannot overlap: 50 snaps to 45, while 53 is exactly 8 away and stays. Angles of 368
    // or more in either direction are returned as they are.
    for (int i = -8; i <= 8; ++i)
        if (std::fabs(degrees - 45.0 * i) < 8.0) {
            snapped = true;
            return 45.0 * i;
        }
    snapped = false;
    return degrees;
}

double textFontFactor(int corner, double dy, double b)
{
    // A factor of 1.0 leaves the font alone, which is the answer for an empty box, a NaN or an
    // infinite rise.
    if (!(b > krLinear::epsilonTol) || !std::isfinite(dy))
        return 1.0;
    // Corners 0 and 1 shrink the text when the pointer rises, and every other value, including the
    // font handle's -1, enlarges it. With b = 100 and a rise of 10 the factors are 0.9 and 1.1.
    const bool shrinksRising = corner == 0 || corner == 1;
    return shrinksRising ? 1.0 - dy / b : 1.0 + dy / b;
}

VectorText::EResizeType textCornerResizeType(int corner)
{
    // Each corner holds the diagonally opposite one still, two places on in the numbering: 0 keeps
    // 2 and 3 keeps 1. An index outside 0 to 3 scales about the centre.
    static constexpr VectorText::EResizeType kTypes[4] = {
        VectorText::eResizeKeepCorner2, VectorText::eResizeKeepCorner3, VectorText::eResizeKeepCorner0,
        VectorText::eResizeKeepCorner1};
    return corner >= 0 && corner < 4 ? kTypes[corner] : VectorText::eResizeCentre;
}

// ---- rotate knob ----

RotateTextManip::RotateTextManip(TextHandleOwner* owner) : m_owner(owner)
{
    setStandardColorResources(krString::CString(kStandardColours));
    rotateLook().load();
}

RotateTextManip::~RotateTextManip() = default;

krUI::Cursor* RotateTextManip::onCursorQuery(epCommonModel::CallInfo&)
{
    return cursor("ui|epCommonModel|DirectionPointManip", "Rotate");
}

void RotateTextManip::handleStateChange()
{
    // Before the item exists the choice would be lost, as handleUpdate sets the default image when
    // it creates the item.
    if (m_handle.item())
        m_image = isDrawnActive() || isDrawnPassive() ? eRotHighlight : eRotDefault;
}

bool RotateTextManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    TextTransformContext* c = m_owner->getTextContext();
    if (!c)
        return false;
    if (event.isButtonPress()) {
        m_lastPoint = event.getLocalXY();
        // The rotation and pointer position at the press are the base from which the next sweep is
        // counted.
        m_baseRotation = c->getRotation();
        m_owner->setTransformState(TextHandleOwner::eRotating);
        startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        m_moved = false;
        endInteraction();
        m_owner->setTransformState(TextHandleOwner::eIdle);
        applyStep(c, u"Rotate Text");
        return true;
    }
    if (!event.isButtonActive())
        return true;
    const krLinear::Point2 at = event.getLocalXY();
    const krLinear::Point now = epCommonModel::getWorldPosition(&call.getCamera(), at);
    const krLinear::Point last = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
    // Movements under one world unit on both axes are skipped without advancing m_lastPoint, so
    // slow movement adds up until it counts instead of being lost.
    if (std::fabs(now[0] - last[0]) < 1.0 && std::fabs(now[1] - last[1]) < 1.0)
        return true;
    m_moved = true;
    const krLinear::Point2& p = c->getPivot();
    const double ax = now[0] - p[0], ay = now[1] - p[1], bx = last[0] - p[0], by = last[1] - p[1];
    // The signed angle at the pivot from the last point to the present one, counter-clockwise
    // positive. From (10, 0) to (0, 10) relative to the pivot, the atan2 gives -90 and the result
    // is 90 degrees.
    const double swept = -std::atan2(ax * by - ay * bx, bx * ax + by * ay) * 180.0 / M_PI;
    bool snapped = false;
    // While snapped, the sweep and the turn it adds to both count from
    // before the snap: adding the snapped turn instead would jump on to
    // the next multiple at the next event.
    const double turn = snapTextRotation(swept + m_baseRotation, snapped);
    // With a base of 30, a sweep of 10 gives 40 and snaps to 45, while base and last point stay
    // put. Once the sweep from that same point reaches 30, the turn is 60 and the text leaves the
    // snap.
    c->setRotation(turn);
    if (!snapped) {
        m_lastPoint = at;
        // Read back from the context rather than copied from `turn`, so the next sweep adds to the
        // value the context actually holds.
        m_baseRotation = c->getRotation();
    }
    return true;
}

void RotateTextManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TextTransformContext* c = m_owner->getTextContext();
    if (!c)
        return;
    m_zoom = epCommonModel::get2DScale(context);
    // The knob's distance follows half the text's height; 72 stands in while no text is active.
    const double d = halfHeight(c, 72.0);
    // This is also true while the knob itself is turning, so `drawn` is needed below to keep its
    // own image from going inactive.
    const bool othersActive = m_owner->getTransformState() != TextHandleOwner::eIdle;
    const bool drawn = isDrawnActive() || isDrawnPassive();
    if (othersActive && !drawn)
        m_image = eRotInactive;
    else if (!othersActive && m_image == eRotInactive)
        m_image = eRotDefault;
    auto make = [&] {
        return createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                epCommonModel::DrawItem::eSlab3);
    };
    // The background is made only together with the handle, so the two always exist as a pair.
    if (m_handle.ensureItem(make)) {
        m_background.setItem(createAffordance(context.callInfo(), false, epCommonModel::DrawItem::eNoEffect,
                                              epCommonModel::DrawItem::eSlab3));
        m_image = eRotDefault;
    }
    // The comparison is exact on purpose of the rebuild: even a small change of distance moves the
    // knob, and an unchanged value costs nothing.
    if (m_dirty || d != m_distance) {
        invalidate(m_handle);
        invalidate(m_background);
    }
    m_distance = d;
    m_dirty = false;
    // Unlike the knob's image, the backdrop goes inactive during any transform, the knob's own
    // rotation included.
    const int backdrop = othersActive ? eRotBackgroundInactive : eRotBackground;
    const krLinear::AffineMatrix frame = handleFrame(c->getPivot(), c->getRotation(), true);
    // Both quads get the same size, offset and frame, which keeps the knob centred on its
    // backdrop.
    m_background.update(context, rotateLook().image(backdrop), true, 12.0, -0.1f, knobOffset(), frame);
    m_handle.update(context, rotateLook().image(m_image), true, 12.0, -0.5f, knobOffset(), frame);
}

// ---- corner handles ----

ScaleTextPointManip::ScaleTextPointManip(epCommonModel::Point3d* point, VectorText::ETextCorner corner,
                                         TextHandleOwner* owner)
    : m_owner(owner), m_point(point), m_corner(corner)
{
    pointLook().load();
}

ScaleTextPointManip::~ScaleTextPointManip() = default;

krUI::Cursor* ScaleTextPointManip::onCursorQuery(epCommonModel::CallInfo&)
{
    return cursor(kTextLook, "scale-text-font-cur");
}

void ScaleTextPointManip::handleStateChange()
{
    if (m_quad.item())
        m_image = scaleImageFor(*this, m_dragging);
}

void ScaleTextPointManip::handleVisibilityChange()
{
    // The corner point is switched along with the quad, so that neither remains visible without
    // the other.
    if (epCommonModel::DrawItem* item = m_quad.item())
        item->visible(isVisible());
    if (m_point)
        m_point->setVisible(isVisible());
}

bool ScaleTextPointManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event,
                                     const krLinear::AffineMatrix&)
{
    TextTransformContext* c = m_owner->getTextContext();
    if (!c)
        return false;
    if (scalePressOrRelease(*this, *m_owner, TextHandleOwner::eCornerScaling, event, m_lastPoint, m_dragging, c))
        return true;
    const krLinear::Point2 at = event.getLocalXY();
    // Scales by the rise since the previous event only, with the opposite corner held. Each step
    // is measured against the box as the previous step left it, because scaleStep reads the bounds
    // afresh.
    scaleStep(*c, m_corner, textCornerResizeType(m_corner), textFrameRise(&call.getCamera(), *c, at, m_lastPoint));
    // Has to follow the scaling, as the other handles' positions depend on the new box.
    m_owner->updateManipsPosition();
    m_lastPoint = at;
    return true;
}

void ScaleTextPointManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    if (m_quad.ensureItem([&] {
            return createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                    epCommonModel::DrawItem::eSlab3);
        }))
        m_image = eScaleDefault;
    // Chosen at every update, so the end of a drag shows even if no state change was reported.
    m_image = scaleImageFor(*this, m_dragging);
    // The position comes from the corner point alone, and the frame has no rotation, so the quad
    // stays upright on a turned text. Without a point it falls back to the origin.
    const krLinear::Point at = m_point ? m_point->evalPoint() : krLinear::Point(0.0, 0.0, 0.0);
    m_quad.update(context, pointLook().image(m_image), true, 5.0, -0.3f, krLinear::Vector2(0.0, 0.0),
                  handleFrame(krLinear::Point2(at[0], at[1]), 0.0, false));
}

// ---- font handle ----

ScaleTextFontManip::ScaleTextFontManip(TextHandleOwner* owner) : m_owner(owner) { fontLook().load(); }

ScaleTextFontManip::~ScaleTextFontManip() = default;

krUI::Cursor* ScaleTextFontManip::onCursorQuery(epCommonModel::CallInfo&)
{
    return cursor(kTextLook, "scale-text-font-cur");
}

void ScaleTextFontManip::handleStateChange()
{
    if (!m_quad.item())
        return;
    // Holds until the next update, where scaleImageFor decides again and puts a running drag
    // first.
    m_image = isDrawnActive() ? eScaleHighlight : m_dragging ? eScaleSelected : eScaleDefault;
}

bool ScaleTextFontManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event,
                                    const krLinear::AffineMatrix&)
{
    TextTransformContext* c = m_owner->getTextContext();
    if (!c)
        return false;
    if (scalePressOrRelease(*this, *m_owner, TextHandleOwner::eFontScaling, event, m_lastPoint, m_dragging, c))
        return true;
    const krLinear::Point2 at = event.getLocalXY();
    // The -1 stands for no corner: rising enlarges the text and the centre stays in place. The
    // handle follows by itself, since handleUpdate measures the new height.
    scaleStep(*c, -1, VectorText::eResizeCentre, textFrameRise(&call.getCamera(), *c, at, m_lastPoint));
    m_lastPoint = at;
    return true;
}

void ScaleTextFontManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TextTransformContext* c = m_owner->getTextContext();
    if (!c)
        return;
    const double a = halfHeight(c, 72.0);
    m_image = scaleImageFor(*this, m_dragging);
    const bool made = m_quad.ensureItem([&] {
        return createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                epCommonModel::DrawItem::eSlab3);
    });
    // A newly made item is built by the update below anyway, so only an existing one needs to be
    // invalidated.
    if (!made && (m_dirty || a != m_distance))
        invalidate(m_quad);
    m_distance = a;
    m_quad.update(context, fontLook().image(m_image), true, 5.0, -0.3f, handleOffset(),
                  handleFrame(c->getPivot(), c->getRotation(), true));
}

// ---- the handles of the text transform manipulator ----

namespace {

// The text transform manipulator as its handles' owner.
class ManipOwner : public TextHandleOwner {
public:
    explicit ManipOwner(TextTransformManip* manip) : m_manip(manip) {}
    TextTransformContext* getTextContext() const override
    {
        // The manipulator's context is looked up on each call instead of being stored, so a
        // changed context is picked up. If it is no text transform view the result is null, and
        // the handles' events then return false.
        auto* view = m_manip ? dynamic_cast<TextTransformToolView*>(m_manip->getContext()) : nullptr;
        return view ? view->context() : nullptr;
    }
    int getTransformState() const override { return m_manip ? m_manip->getTransformState() : 0; }
    void setTransformState(int state) override
    {
        if (m_manip)
            m_manip->setTransformState(state);
    }
    void updateManipsPosition() override
    {
        if (m_manip)
            m_manip->updateManipsPosition();
    }

private:
    TextTransformManip* m_manip;
};

// A handle that carries its owner view with it.
template <class Handle>
class Owned : public Handle {
public:
    // The base receives the address of m_view before m_view is constructed, and outlives it on
    // destruction. Handle constructors and destructors may therefore store the pointer but must
    // not call through it.
    template <class... Args>
    explicit Owned(TextTransformManip* manip, Args... args) : Handle(args..., &m_view), m_view(manip)
    {
    }

private:
    ~Owned() override = default;
    ManipOwner m_view;
};

class TextHandles : public TextHandleFactory {
public:
    kr::Reference<epCommonModel::Manipulator> createRotateHandle(TextTransformManip* owner) override
    {
        return kr::Reference<epCommonModel::Manipulator>(new Owned<RotateTextManip>(owner));
    }
    kr::Reference<epCommonModel::Manipulator> createFontScaleHandle(TextTransformManip* owner) override
    {
        return kr::Reference<epCommonModel::Manipulator>(new Owned<ScaleTextFontManip>(owner));
    }
    kr::Reference<epCommonModel::Manipulator> createCornerHandle(TextTransformTool* context, int corner,
                                                                 TextTransformManip* owner) override
    {
        auto* view = dynamic_cast<TextTransformToolView*>(context);
        const auto which = static_cast<VectorText::ETextCorner>(corner);
        // Without a text view the handle is still made, with a null point and context; its events
        // then find no text to scale.
        epCommonModel::Point3d* point = view ? view->context()->getCorner(which) : nullptr;
        kr::Reference<epCommonModel::Manipulator> made(new Owned<ScaleTextPointManip>(owner, point, which));
        // The new object is held as a plain Manipulator, so the cast is needed to reach the corner
        // handle's setContext.
        if (auto* handle = dynamic_cast<ScaleTextPointManip*>(made.get()))
            handle->setContext(view ? view->context() : nullptr);
        return made;
    }
    void setDirty(epCommonModel::Manipulator* handle) override
    {
        // Corner handles are passed over: they cache no distance and read their point at every
        // update.
        if (auto* rotate = dynamic_cast<RotateTextManip*>(handle))
            rotate->setDirty();
        else if (auto* font = dynamic_cast<ScaleTextFontManip*>(handle))
            font->setDirty();
    }
};

// Installed with the library: the text manipulator asks for it by name.
struct InstallTextHandles {
    // A member of the installer, so it is complete before the constructor installs its address and
    // lives until after the destructor has withdrawn it.
    TextHandles factory;
    InstallTextHandles() { TextHandleFactory::install(&factory); }
    ~InstallTextHandles()
    {
        // Withdraws only its own factory, so one installed later by someone else stays in place.
        if (TextHandleFactory::get() == &factory)
            TextHandleFactory::install(nullptr);
    }
} s_installTextHandles;

}  // namespace

}  // namespace epIllustration
