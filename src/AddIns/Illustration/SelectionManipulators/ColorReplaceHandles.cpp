/*
 * Draws screen-sized handles for a hue wheel and turns mouse input on them into hue range edits
 * and a close request. Dragging a triangle writes through the owner's setter and marks the handle
 * dirty; the next handleUpdate reads the range back and rebuilds the mesh. Both handles divide
 * pixel sizes by the 2D scale and cache that scale, so zooming rebuilds geometry while moving the
 * widget changes just a transform. The close button images are loaded into one record that the
 * buttons share.
 */
#include "AddIns/Illustration/SelectionManipulators/ColorReplaceHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "UICommands/UIFunctions.h"

namespace epIllustration {

using namespace epCommonModel;

namespace {

const char* const kStandardColors = "ui|epCommonModel|GeometryResourceManip";
constexpr double kBandPixels = 18.0;
constexpr unsigned char kInactiveAlpha = 95;

// Shared by the close buttons. The pointers may be null even when loaded is true, and nothing here
// releases the images.
struct CloseImages {
    bool loaded = false;
    krImage::Image* normal = nullptr;
    krImage::Image* highlighted = nullptr;
};
CloseImages s_closeImages;

void loadCloseImages()
{
    if (s_closeImages.loaded)
        return;
    // The order of the names fixes the meaning of the results: index 0 is the normal image, index
    // 1 the highlighted one.
    kr::vector<krString::CString> names;
    names.push_back(krString::CString("close_normal"));
    names.push_back(krString::CString("close_highlighted"));
    kr::vector<krImage::Image*> images;
    // A missing group leaves the next button to try again.
    if (!Resources::getInstance().getImages(krString::CString("ui|epIllustration|ColorReplaceManip"), names, images))
        return;
    s_closeImages.loaded = true;
    s_closeImages.normal = images.size() > 0 ? images[0] : nullptr;
    s_closeImages.highlighted = images.size() > 1 ? images[1] : nullptr;
}

krLinear::AffineMatrix translation(const krLinear::Point& p)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(p[0], p[1], p[2]);
    return m;
}

} // namespace

// The apex sits on the middle radius, turned from the base by beta, whose tangent is half the base
// over that radius. For a = 91, b = 109, beta = atan(18 / 200), about 0.09 rad, so the apex is
// about 9 units along the ring. Equal radii collapse the triangle to a point, and k = 0 flattens
// it to a line, so a low bound needs k = -1. a + b must not be zero.
kr::Reference<krGeom::CompactMesh> makeBoundTriangle(float a, float b, float phi, float z, int k)
{
    const float beta = std::atan(std::fabs(b - a) / (a + b));
    const float mid = (a + b) / 2.0f;
    const float apex = phi + static_cast<float>(k) * beta;
    const krGeom::MeshVertex v[3] = {{a * std::cos(phi), a * std::sin(phi), z},
                                     {b * std::cos(phi), b * std::sin(phi), z},
                                     {mid * std::cos(apex), mid * std::sin(apex), z}};
    const krGeom::MeshNormal n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh(3, v, n));
    // The apex changes sides with the sign of k, so the last two indices swap to keep the winding
    // counter-clockwise, in line with the +z normals.
    const int32_t tri[3] = {1, k > 0 ? 2 : 0, k > 0 ? 0 : 2};
    mesh->copyTriangles(1, tri);
    return mesh;
}

// ---- TriangleDragManip ----------------------------------------------------

TriangleDragManip::TriangleDragManip(ColorReplaceHandleOwner* owner, ColorReplaceWheel* wheel, float radius,
                                     int boundIndex)
    : m_owner(owner), m_wheel(wheel), m_radius(radius), m_boundIndex(boundIndex), m_cachedHue(0.0f)
{
    setStandardColorResources(krString::CString(kStandardColors));
    m_cachedHue = boundHue();
    // Owner and wheel are held as plain pointers and used again on later calls, so both must
    // outlive the handle.
    if (m_owner)
        m_owner->modeChangedSignal().connect(this, &TriangleDragManip::colorReplaceModeChanged);
}

TriangleDragManip::~TriangleDragManip()
{
    m_triangle = nullptr;
}

// Looked up afresh on each call. The result is null without an owner or wheel, or for a side that
// has no setter, so callers test it.
ColorReplaceRangeSetter* TriangleDragManip::setter() const
{
    return m_owner && m_wheel ? m_owner->getSetter(m_wheel->getSourceTarget()) : nullptr;
}

float TriangleDragManip::boundHue() const
{
    ColorReplaceRangeSetter* s = setter();
    if (!s)
        return 0.0f;
    float low = 0.0f, high = 0.0f;
    s->getHueRange(low, high);
    return m_boundIndex > 0 ? high : low;
}

void TriangleDragManip::colorReplaceModeChanged(int)
{
    // wheelChanged ignores both arguments; the call just refreshes visibility from the tolerance
    // setting.
    wheelChanged(eColorReplaceSource, eColorReplaceSource);
    m_dirty = true;
}

void TriangleDragManip::wheelChanged(EColorReplaceSourceTarget, EColorReplaceSourceTarget)
{
    if (m_owner && m_wheel)
        setVisible(m_owner->isToleranceEnabled(m_wheel->getSourceTarget()));
}

bool TriangleDragManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    krLinear::Point2 at;
    call.getEventPosition(at, &event);
    if (event.isButtonPress()) {
        m_lastDragPoint = at;
        // Grabbing a triangle makes its side the current one, which also ends its dimming at the
        // next update.
        if (m_owner && m_wheel)
            m_owner->setSourceTarget(m_wheel->getSourceTarget());
        startInteraction();
        return true;
    }
    if (event.isButtonRelease()) {
        endInteraction();
        return true;
    }
    ColorReplaceRangeSetter* s = setter();
    // m_cachedEnabled comes from the last handleUpdate, so drags are swallowed without effect
    // until an update has seen an enabled setter.
    if (!event.isButtonDown() || !m_cachedEnabled || !s)
        return true;
    const krLinear::Point w1 = getWorldPosition(&call.getCamera(), at);
    const krLinear::Point w0 = getWorldPosition(&call.getCamera(), m_lastDragPoint);
    // The turn is measured from the previous drag position, not from the press, so each event adds
    // a small step to the range read below.
    if (w1[0] != w0[0] || w1[1] != w0[1])
        m_lastDragPoint = at;
    const krLinear::Point c = m_owner->getPosition();
    const double d0x = w0[0] - c[0], d0y = w0[1] - c[1];
    const double d1x = w1[0] - c[0], d1y = w1[1] - c[1];
    // z of D1 x D0, negated: counter-clockwise from D0 to D1 is positive.
    const double theta = -std::atan2(d1x * d0y - d1y * d0x, d0x * d1x + d0y * d1y);
    float low = 0.0f, high = 0.0f;
    s->getHueRange(low, high);
    float lowNew, highNew;
    // The turn is applied to the opposite bound's angle to get a hue step d, then both bounds move
    // by d in opposite directions, which keeps the centre fixed. With 40..80 and d = 5 on the high
    // triangle the range becomes 35..85; the low triangle gives the same for d = -5.
    if (m_boundIndex > 0) {
        const float h = static_cast<float>(
            krUI::getHueFromAngle(static_cast<float>(krUI::getAngleFromHue(low)) + static_cast<float>(theta)));
        const float d = h - low;
        lowNew = low - d;
        highNew = high + d;
    } else {
        const float h = static_cast<float>(
            krUI::getHueFromAngle(static_cast<float>(krUI::getAngleFromHue(high)) + static_cast<float>(theta)));
        const float d = h - high;
        highNew = high - d;
        lowNew = low + d;
    }
    // A step that would empty, invert or close the range to a full circle is dropped whole. For
    // 40..80, d = -20 gives 60..60 and is refused.
    if (highNew > lowNew && highNew - lowNew < 360.0f) {
        s->setHueRange(lowNew, highNew);
        m_dirty = true;
    }
    return true;
}

void TriangleDragManip::handleUpdate(UpdateContext& context)
{
    const bool made = m_triangle.isNull();
    if (made)
        m_triangle = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
    const double s = get2DScale(context);
    // The mesh is built around the origin, so this transform alone follows the widget and is set
    // on each update.
    if (m_owner)
        m_triangle->transform(translation(m_owner->getPosition()));
    ColorReplaceRangeSetter* setterNow = setter();
    const float hue = boundHue();
    const bool enabled = setterNow && setterNow->isEnabled();
    // The hue is compared as well as the dirty flag because the range can change without a drag on
    // this triangle.
    if (m_dirty || made || std::fabs(s - m_cachedScale) >= krLinear::epsilonTol || hue != m_cachedHue ||
        enabled != m_cachedEnabled) {
        m_cachedScale = s;
        const bool banded = enabled && m_owner && m_wheel && m_owner->isToleranceEnabled(m_wheel->getSourceTarget());
        // Without tolerance or an enabled setter the band is 0 and the triangle shrinks to
        // nothing. Otherwise, at s = 2 and radius 100, the band is 9 and the radii are 45.5 and
        // 54.5.
        const double b = banded ? kBandPixels / s : 0.0;
        const double r = m_radius / s;
        m_triangle->mesh(makeBoundTriangle(static_cast<float>(r - b / 2.0), static_cast<float>(r + b / 2.0),
                                           static_cast<float>(krUI::getAngleFromHue(hue)), -0.5f, m_boundIndex)
                             .get());
        m_cachedHue = hue;
        m_cachedEnabled = enabled;
        m_dirty = false;
    }
    krUtil::Color8 color;
    // Colour is set outside the rebuild test, so switching the current side dims or restores the
    // triangle without a new mesh.
    if (context.color(this, color)) {
        if (m_owner && m_wheel && m_wheel->getSourceTarget() != m_owner->getSourceTarget())
            color = krUtil::Color8(color[0], color[1], color[2], kInactiveAlpha);
        m_triangle->color(krUtil::Color(color), DrawItem::eDefaultState);
    }
}

// ---- CloseButtonManip -----------------------------------------------------

CloseButtonManip::CloseButtonManip(ColorReplaceHandleOwner* owner, double distance, double angle)
    : m_owner(owner), m_distance(distance), m_angle(angle)
{
    setStandardColorResources(krString::CString(kStandardColors));
    loadCloseImages();
}

CloseButtonManip::~CloseButtonManip()
{
    m_item = nullptr;
}

void CloseButtonManip::handleStateChange()
{
    // This only selects the image; handleUpdate notices that it differs from the item's and
    // applies it.
    m_image = isDrawnActive() || isDrawnPassive() ? s_closeImages.highlighted : s_closeImages.normal;
}

bool CloseButtonManip::manipEvent(CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    // The request goes out on press, without waiting for the release.
    if (event.isButtonPress() && m_owner)
        m_owner->closeRequestSignal().emit();
    return true;
}

void CloseButtonManip::handleUpdate(UpdateContext& context)
{
    const bool made = m_item.isNull();
    if (made) {
        m_item = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
        m_image = s_closeImages.normal;
    }
    const double s = get2DScale(context);
    if (m_owner)
        m_item->transform(translation(m_owner->getPosition()));
    if (made || std::fabs(s - m_cachedScale) >= krLinear::epsilonTol || m_item->image() != m_image) {
        m_cachedScale = s;
        const float h = static_cast<float>(6.0 / s);
        const float range[2] = {-h, h};
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        krGeom::constructSquare(range, -0.5f, 2, *mesh, true);
        // Without an image the square keeps its 12 pixels.
        fitMeshToImage(range, m_image, *mesh, s);
        krLinear::AffineMatrix move(1.0);
        // The pixel offset is baked into the mesh after fitting, because the range used above is
        // centred on the origin. Distance 120 at angle 0 and s = 2 moves the square 60 units along
        // x.
        move.translate(std::cos(m_angle) * m_distance / s, std::sin(m_angle) * m_distance / s, 0.0);
        krGeom::meshTransform(*mesh, krLinear::AffineMatrixFlt(move));
        m_item->mesh(mesh.get());
        m_item->image(m_image, DrawItem::eMinification1, DrawItem::eMagnification1);
    }
}

} // namespace epIllustration
