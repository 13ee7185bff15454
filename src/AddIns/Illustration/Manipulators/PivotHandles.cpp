/*
 * Lets the user move the pivot and switch between local and global axes, and draws the auxiliary
 * line that accompanies the other handles' actions. The two handles work as press, drag and
 * release: the press sets the owner's state, and the release returns it to idle and applies the
 * step when there is a context. The auxiliary line takes no input here. On each update with a
 * context it reads the owner's state and line angle, decides from them whether to show dashes, a
 * picture or nothing, and rebuilds its mesh only when that choice or the zoom changes.
 */
#include "AddIns/Illustration/Manipulators/PivotHandles.h"

#include <algorithm>
#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Viewport.h"
#include "RasterImage/Image.h"
#include "Base/Utility/Intern.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kPivotColors = "ui|epCommonModel|GeometryResourceManip";

}  // namespace

// ---- pivot ----

PivotManip::PivotManip(TransformManip* owner) : QuadHandleManip(owner)
{
    setStandardColorResources(krString::CString(kPivotColors));
    look().load();
}

HandleLook& PivotManip::look()
{
    // One record shared by all pivots and built on first use. The images are picked by position,
    // so the order of the names matters.
    static HandleLook record(kTransformLookGroup, {"pivot_default", "pivot_highlight", "pivot_inactive", "pivot_crosshair"});
    return record;
}

void PivotManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TransformContext* c = beginUpdate(context);
    if (!c)
        return;
    // The crosshair shows while the owner receives events but the pivot itself does not. Once that
    // ends, a leftover crosshair is replaced by the default image as soon as the owner is idle; in
    // the remaining cases the owner chooses.
    if (m_owner->isReceivingEvents() && !isReceivingEvents())
        m_image = eCrosshair;
    else if (m_owner->getState() == TransformManip::eIdle && m_image == eCrosshair)
        m_image = eDefault;
    else
        m_image = m_owner->refreshImage(*this, m_image);
    // Hidden while the owner is in eDragging, even if it shows its children otherwise.
    const bool shown = m_owner->showAllChildren() && m_owner->getState() != TransformManip::eDragging;
    m_quad.update(context, look().image(m_image), shown, m_owner->getBoxSize(), -0.4f, krLinear::Vector2(0.0, 0.0),
                  handleFrame(c->getPivot(), c->getRotation(), !c->isGlobalMode()));
}

PivotManip::~PivotManip() = default;

// Unlike a translate arrow, the pivot follows the pointer freely: a drag of (3, 4) canvas units
// moves it by (3, 4), whatever the rotation or mode.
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
    // Both pixel positions go through the current camera, so their difference is in canvas units
    // at the present zoom.
    const krLinear::Point now = epCommonModel::getWorldPosition(&call.getCamera(), at);
    const krLinear::Point before = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
    const double dx = now[0] - before[0], dy = now[1] - before[1];
    if (!c || (dx == 0.0 && dy == 0.0))
        return true;
    krLinear::Point2 p = c->getPivot();
    p += krLinear::Vector2(dx, dy);
    c->setPivot(p);
    // Each event adds only the distance since the previous one, so this point has to advance
    // together with the pivot.
    m_lastPoint = at;
    return true;
}

// ---- local/global toggle ----

LocalGlobalToggleManip::LocalGlobalToggleManip(TransformManip* owner) : QuadHandleManip(owner)
{
    setStandardColorResources(krString::CString(kPivotColors));
    look().load();
}

HandleLook& LocalGlobalToggleManip::look()
{
    static HandleLook record(kTransformLookGroup, {"localglobal_toggle_default", "localglobal_toggle_highlight",
                                          "localglobal_toggle_inactive"});
    return record;
}

void LocalGlobalToggleManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TransformContext* c = beginUpdate(context);
    if (!c)
        return;
    m_image = m_owner->refreshImage(*this, m_image);
    const double rotation = c->getRotation();
    const bool shown = m_owner->showsHandle(*this) && differsFromCanvasAxes(rotation);
    // Half the default image and 18 boxes below the pivot; a missing
    // default image counts as zero height.
    const double zoom = handleZoom(context);
    // Measured on the default image, not on the one being drawn, so the button does not shift when
    // its highlight has another height.
    const krImage::Image* reference = look().image(0);
    const double height = reference ? reference->ySize() : 0.0;
    const double b = zoom > 0.0 ? m_owner->getBoxSize() / zoom : 0.0;
    // With an image 36 pixels high, a box size of 8 and zoom 2, this is -9 - 72 = -81 canvas
    // units, or 162 pixels below the pivot.
    const krLinear::Vector2 offset(0.0, zoom > 0.0 ? -height / (2.0 * zoom) - 18.0 * b : 0.0);
    // The mode flag is the reverse of what the other handles pass, so the button is drawn in the
    // orientation a click would switch to.
    m_quad.update(context, look().image(m_image), shown, m_owner->getBoxSize(), -0.3f, offset,
                  handleFrame(c->getPivot(), rotation, c->isGlobalMode()));
}

LocalGlobalToggleManip::~LocalGlobalToggleManip() = default;

// Decides whether the toggle is worth showing: near a full turn, local and global axes look the
// same. The fraction is cut off first, so 3.9 counts as 3 and gives false, while 356.9 counts as
// 356 and gives true. The sign and whole turns drop out: -725 leaves 5 and gives true. Quarter and
// half turns also give true; NaN and infinity give false.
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
            // AuxiliaryLineManip adds this to its own base angle, which is 0 in global mode and
            // the rotation in local mode. For an image turned by 30 degrees the line therefore
            // stands at 30 in global mode and at 30 - 30 = 0 in local mode.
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
            // The mode changes before apply is called, so the step includes the switch.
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
    look().load();
}

AuxiliaryLineManip::~AuxiliaryLineManip() = default;

HandleLook& AuxiliaryLineManip::look()
{
    static HandleLook record(kTransformLookGroup, {"auxiliary_line"});
    return record;
}

// The mesh is built around the origin, and only the item's transform carries pivot and angle. A
// moving pivot or a turning image therefore needs no new mesh.
void AuxiliaryLineManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    // The old flags are saved because flagsFor overwrites the members, and the test below has to
    // compare old with new.
    const bool line = m_line, image = m_image;
    flagsFor(m_owner->getState(), m_line, m_image);
    m_angle = (c->isGlobalMode() ? 0.0 : krLinear::toRadians(c->getRotation())) + m_owner->auxliaryLineAngle();
    const bool fresh = m_item.isNull();
    if (fresh)
        m_item = kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
            context.callInfo().world(), nullptr, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
    const double zoom = handleZoom(context);
    // A new item has no mesh yet, so it is built even if zoom and flags match the stored ones. The
    // zoom matters because the mesh holds pixel sizes converted to canvas units.
    if (fresh || std::fabs(zoom - m_zoom) >= krLinear::epsilonTol || line != m_line || image != m_image)
        rebuild(context, zoom);
    krLinear::AffineMatrix frame(1.0);
    frame.translate(c->getPivot()[0], c->getPivot()[1], 0.0);
    frame.rotateZ(m_angle);
    m_item->transform(frame);
}

// Builds one of three things: the dashes while translating, the picture for the other line states,
// or nothing visible. It needs m_item to exist and the flags to be up to date, which handleUpdate
// sees to.
void AuxiliaryLineManip::rebuild(epCommonModel::UpdateContext& context, double zoom)
{
    m_zoom = zoom;
    // Written as a negation so that NaN is caught too. The sizes below divide by the zoom, so
    // without a usable one the mesh is removed.
    if (!(zoom > 0.0) || !std::isfinite(zoom)) {
        m_item->mesh(nullptr);
        return;
    }
    krImage::Image* picture = look().image(0);
    if (m_line && !m_image) {
        // Across the whole view whatever the zoom: twice its larger side in
        // pixels, as canvas units.
        krGeom::Viewport viewport;
        context.callInfo().getCamera().getViewport(viewport);
        double w = 0.0, h = 0.0;
        viewport.getSize(w, h);
        // In a view of 1000 by 800 pixels at zoom 2, half is 500 canvas units. The line is then
        // 1000 units or 2000 pixels long.
        const double half = std::max(w, h) / zoom;
        const std::vector<krLinear::Point> ends =
            dashDot(krLinear::Point(0.0, -half, -0.05), krLinear::Point(0.0, half, -0.05), zoom);
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        mesh->resizeVertexArray(int32_t(ends.size()));
        mesh->resizeLineArray(int32_t(ends.size() / 2));
        krGeom::MeshVertex* v = mesh->getVertices();
        krGeom::MeshLine* lines = mesh->getLines();
        for (size_t i = 0; i < ends.size(); ++i)
            v[i] = krGeom::MeshVertex{float(ends[i][0]), float(ends[i][1]), float(ends[i][2])};
        // dashDot returns the end points in pairs, so line i joins points 2i and 2i + 1. Joining
        // successive points instead would fill the gaps.
        for (size_t i = 0; i < ends.size() / 2; ++i) {
            lines[i][0] = int32_t(2 * i);
            lines[i][1] = int32_t(2 * i + 1);
        }
        m_item->mesh(mesh.get());
        // Clears a picture left from an earlier state, since the same item serves both forms.
        m_item->image(nullptr, epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
        m_item->color(krUtil::Color(0.1f, 0.1f, 0.1f, 0.5f), epCommonModel::DrawItem::eDefaultState);
        return;
    }
    if (!picture) {
        // A missing image draws nothing rather than an empty quad.
        m_item->mesh(nullptr);
        m_item->image(nullptr, epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
        return;
    }
    // Line off: a quad of no size, which draws nothing.
    const float b = m_line ? static_cast<float>(m_owner->getBoxSize() / zoom) : 0.0f;
    const float range[2] = {-b, b};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructSquare(range, -0.05f, 2, *mesh, true);
    epCommonModel::fitMeshToImage(range, picture, *mesh, zoom);
    m_item->mesh(mesh.get());
    // With the line off, the item keeps its former image, which does not show on a quad of no
    // size.
    if (m_line)
        m_item->image(picture, epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
}

// Translating gives the line without the picture; rotating, flipping and toggling give both flags.
// Any other state, such as idle or moving the pivot, clears both. The picture flag is never set
// without the line flag.
void AuxiliaryLineManip::flagsFor(TransformManip::ETranformState state, bool& line, bool& image)
{
    line = state == TransformManip::eTranslating || state == TransformManip::eRotating ||
           state == TransformManip::eFlipping || state == TransformManip::eTogglingLocalGlobal;
    image = line && state != TransformManip::eTranslating;
}

// Lays the pattern outward from the middle to both sides, so it is symmetric about the pivot. In
// pixels from the middle, each side has a dash from 10 to 20 and a dot from 26 to 28, repeated
// every 24. The 20 pixels around the middle stay free. An unusable zoom or length gives an empty
// list.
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
    // The number of whole 24-pixel periods in half the line. For 1000 units at zoom 2 that is
    // floor(2000 / 48) = 41.
    const double n = std::floor(length / (48.0 / zoom));
    auto at = [&](double side, double pixels) { return mid + (side * pixels / zoom) * u; };
    // The bound is inclusive, so even a very short line gets one period per side, and the pattern
    // may run up to 28 pixels past the ends. With n = 41 there are 42 passes of 8 points, 336 in
    // all, and the last dot ends at 1012 pixels where half the line is 1000.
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
