/*
 * Draws a diamond-shaped picker for saturation and lightness and turns presses and drags on it
 * into new ranges on the owner's active setter. A mouse position goes from screen to world, then
 * to diamond units around the owner's position, is clamped to the shape and converted to
 * percentages. The setter holds the values: applyAt writes them and marks the picture dirty, and
 * handleUpdate reads them back and rebuilds the meshes. Diamond units are divided by the view
 * scale when drawn, so the picker keeps its size on screen as the view zooms.
 */
#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "UICommands/UIFunctions.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

// Half the diagonal of the diamond. The literal 112 in the conversions below is twice this value
// and has to change with it.
constexpr double kHalf = 56.0;
constexpr double kCornerSnap = 0.20943951023931953;  // 12 degrees

struct DiamondLook {
    bool loaded = false;
    krImage::Image* gradient = nullptr;
    void load()
    {
        if (loaded)
            return;
        epSupport::ResourceManager& manager = epSupport::ResourceManager::getInstance();
        const epSupport::ResourceNode* node = manager.findClosestNode(krString::CString("ui|epIllustration|ColorReplaceManip"));
        // loaded stays false when the lookup finds nothing or falls back to the root, so the next
        // picker built tries again. Once a proper node is found the result is final, even if
        // gradient is still null.
        if (!node || node == manager.getRoot())
            return;
        if (epSupport::ResourceImage* found = node->findImage(krString::CString("gradient_diamond")))
            gradient = epCommonModel::Resources::getInstance().getImage(found);
        loaded = true;
    }
};

DiamondLook& diamondLook()
{
    static DiamondLook look;
    return look;
}

krUtil::Color hslColour(double h, double s, double l)
{
    float r = 0, g = 0, b = 0;
    // s and l are percentages; the casts below cut the channels to whole bytes without rounding.
    krUI::getRGBFromHSL(float(h), float(s), float(l), r, g, b);
    return krUtil::Color(krUtil::Color8(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                        static_cast<unsigned char>(b), 255));
}

void moveMesh(krGeom::CompactMesh& mesh, double dx, double dy)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(dx, dy, 0.0);
    krGeom::meshTransform(mesh, krLinear::AffineMatrixFlt(m));
}

// Turns about the z axis through the origin, so a mesh has to be turned while still centred there,
// before any move.
void turnMesh(krGeom::CompactMesh& mesh, double radians)
{
    krLinear::AffineMatrix m(1.0);
    m.rotateZ(radians);
    krGeom::meshTransform(mesh, krLinear::AffineMatrixFlt(m));
}

kr::Reference<krGeom::CompactMesh> segment(double x0, double y0, double x1, double y1, float z)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructLineSegment(krLinear::Point(x0, y0, z), krLinear::Point(x1, y1, z), *mesh);
    return mesh;
}

}  // namespace

// Lightness sets the height, and saturation the place across the width left at that height. For s
// = 75 and l = 75, y and c are both 28, the half width is 56 - 28 = 28, and x becomes 28 * 28 / 56
// = 14.
krLinear::Point2 saturationLightnessToDiamond(double s, double l)
{
    const double y = l / 100.0 * 112.0 - kHalf;
    const double c = s / 100.0 * 112.0 - kHalf;
    return krLinear::Point2((kHalf - std::fabs(y)) * c / 112.0 * 2.0, y);
}

// Inverse of the mapping above: (14, 28) gives l = 75 and s = 14 / 28 * 50 + 50 = 75. At the top
// and bottom corners the width vanishes and any saturation would fit, so 50 is returned instead of
// dividing by zero. Points outside the diamond give values beyond 0 to 100, so clamp first.
void diamondToSaturationLightness(const krLinear::Point2& p, float& s, float& l)
{
    l = float(p[1] / 112.0 * 100.0 + 50.0);
    const double width = kHalf - std::fabs(p[1]);
    s = std::fabs(width) < krLinear::epsilonTol ? 50.f : float(p[0] / width * 100.0 * 0.5 + 50.0);
}

krLinear::Point2 clampToDiamond(const krLinear::Point2& p)
{
    const double x = p[0], y = p[1];
    const double taxi = std::fabs(x) + std::fabs(y);
    // The diamond is the set where |x| + |y| is at most 56. Points inside pass unchanged, and a
    // NaN or infinite one becomes the centre.
    if (taxi <= kHalf || !std::isfinite(taxi))
        return std::isfinite(taxi) ? p : krLinear::Point2(0.0, 0.0);
    // Beyond the circle through the corners, a direction within 12 degrees of a corner snaps to
    // it, which makes the extreme values easy to hit. An angle of 85 degrees gives trunc(97 / 90)
    // = 1, so phi is 90 and the result is (0, 56); 45 degrees gives phi = 0, too far off to snap.
    if (std::hypot(x, y) > kHalf) {
        const double theta = polarAngle(x, y);
        const double phi = std::trunc((theta + kCornerSnap) / (M_PI / 2)) * (M_PI / 2);
        if (std::fabs(theta - phi) < kCornerSnap)
            return krLinear::Point2(kHalf * std::cos(phi), kHalf * std::sin(phi));
    }
    // Scaling toward the centre keeps the direction: (60, 60) has a sum of 120 and becomes (28,
    // 28).
    return krLinear::Point2(x * kHalf / taxi, y * kHalf / taxi);
}

ColorDiamondManip::ColorDiamondManip(ColorReplaceManip* owner) : m_owner(owner)
{
    diamondLook().load();
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    if (ColorReplaceContext* c = owner ? owner->getContext() : nullptr)
        c->wheelChangedSignal.connect(this, &ColorDiamondManip::wheelChanged);
    if (ColorReplaceParamSetter* s = owner ? owner->getActiveSetter() : nullptr) {
        float lo = 0, hi = 0;
        s->getLightness(lo, hi);
        // The setter's ranges are fractions. The sum of the ends times 50 is the midpoint in
        // percent: 0.4 to 0.6 becomes 50.
        m_cachedL = (lo + hi) * 50.f;
        s->getSaturation(lo, hi);
        m_cachedS = (lo + hi) * 50.f;
    }
}

ColorDiamondManip::~ColorDiamondManip() = default;

void ColorDiamondManip::handleVisibilityChange()
{
    // The items are made in the first handleUpdate, so before that there is nothing to switch.
    if (!m_items[eGradient].isNull())
        m_items[eGradient]->visible(isVisible());
}

void ColorDiamondManip::applyAt(epCommonModel::CallInfo& call, const krLinear::Point& world)
{
    // This flag is the enabled state as of the last rebuild, not a fresh query of the setter.
    if (!m_cachedEnabled)
        return;
    const double perPixel = call.getCamera().pixelScaleOrtho();
    // The negated test turns away NaN as well as zero and negative scales.
    if (!(perPixel > 0))
        return;
    const krLinear::Point2 centre = m_owner->getPosition2();
    const krLinear::Point2 at =
        clampToDiamond(krLinear::Point2((world[0] - centre[0]) / perPixel, (world[1] - centre[1]) / perPixel));
    float s = 0, l = 0;
    diamondToSaturationLightness(at, s, l);
    ColorReplaceParamSetter* setter = m_owner->getActiveSetter();
    float lo = 0, hi = 0;
    setter->getLightness(lo, hi);
    // Only the midpoint moves and the width of the range is kept. With lightness 0.3 to 0.5 and a
    // pick at l = 60, d is 0.1 and the new range is 0.5 to 0.7.
    float d = (hi - lo) * 0.5f;
    setter->setLightness(l / 100.f - d, l / 100.f + d);
    setter->getSaturation(lo, hi);
    d = (hi - lo) * 0.5f;
    setter->setSaturation(s / 100.f - d, s / 100.f + d);
    m_dirty = true;
}

bool ColorDiamondManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event,
                                   const krLinear::AffineMatrix&)
{
    const krLinear::Point2 at = event.getLocalXY();
    const krLinear::Point p = epCommonModel::getWorldPosition(&call.getCamera(), at);
    // A press picks a colour at once, so a click without a drag is enough; release only closes the
    // interaction.
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = at;
        startInteraction();
        applyAt(call, p);
    } else if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        endInteraction();
    } else if (event.isButtonActive()) {
        // The last pixel is projected again with the current camera, so a drag event that leaves
        // the world position unchanged writes nothing to the setter.
        const krLinear::Point last = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
        if (last[0] != p[0] || last[1] != p[1]) {
            m_lastPoint = at;
            applyAt(call, p);
        }
    }
    return true;
}

void ColorDiamondManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    const bool made = m_items[eGradient].isNull();
    if (made) {
        // Indexed by the item enum, so the order has to follow it.
        const bool pickable[eItemCount] = {true, false, true, true, true, true};
        for (int i = 0; i < eItemCount; ++i)
            m_items[i] = createAffordance(context.callInfo(), pickable[i], epCommonModel::DrawItem::eNoEffect,
                                          epCommonModel::DrawItem::eSlab3);
    }
    const double scale = epCommonModel::get2DScale(context);
    krLinear::AffineMatrix T(1.0);
    T.translate(m_owner->getPosition2()[0], m_owner->getPosition2()[1], 0.0);
    ColorReplaceParamSetter* setter = m_owner->getActiveSetter();
    float lo = 0, hi = 0;
    setter->getHue(lo, hi);
    const double h = (lo + hi) * 0.5;
    setter->getSaturation(lo, hi);
    const float S = (lo + hi) * 50.f;
    setter->getLightness(lo, hi);
    const float L = (lo + hi) * 50.f;
    const bool enabled = setter->isEnabled();
    // Hue is no trigger, because it alters only the colours, which are set on every update after
    // this block.
    const bool rebuild = made || m_dirty || std::fabs(scale - m_cachedScale) >= krLinear::epsilonTol ||
                         L != m_cachedL || S != m_cachedS || enabled != m_cachedEnabled;
    if (rebuild && scale > 0 && std::isfinite(scale)) {
        m_cachedScale = scale;
        krImage::Image* image = diamondLook().gradient;
        // Without an image the width is 0 and both squares shrink to a point, while the marker and
        // guides are still built.
        const float w = image ? float(image->xSize() / scale) : 0.f;
        const float range[2] = {-w, w};
        kr::Reference<krGeom::CompactMesh> gradient(new krGeom::CompactMesh());
        krGeom::constructSquare(range, -0.4f, 2, *gradient, true);
        if (image)
            epCommonModel::fitMeshToImage(range, image, *gradient, scale);
        turnMesh(*gradient, -M_PI / 4);
        m_items[eGradient]->mesh(gradient.get());
        m_items[eGradient]->image(image, epCommonModel::DrawItem::eMinification1,
                                  epCommonModel::DrawItem::eMagnification1);
        const float half[2] = {-w / 2, w / 2};
        kr::Reference<krGeom::CompactMesh> fill(new krGeom::CompactMesh());
        krGeom::constructSquare(half, -0.2f, 2, *fill, true);
        turnMesh(*fill, -M_PI / 4);
        m_items[eColourFill]->mesh(fill.get());
        m_items[eColourFill]->visible(enabled);

        m_marker = saturationLightnessToDiamond(S, L);
        const double mx = m_marker[0] / scale, my = m_marker[1] / scale;
        const float marker[2] = {float(-6 / scale), float(6 / scale)};
        kr::Reference<krGeom::CompactMesh> square(new krGeom::CompactMesh());
        krGeom::constructSquare(marker, -0.41f, 2, *square, false);
        // The square is built around the origin and then shifted; the outline's vertices below
        // already include the marker offset.
        moveMesh(*square, mx, my);
        m_items[eMarkerFill]->mesh(square.get());
        m_items[eMarkerFill]->visible(enabled);
        const double e = 6 / scale;
        const krGeom::MeshVertex v[4] = {{float(e + mx), float(e + my), -0.42f},
                                         {float(e + mx), float(-e + my), -0.42f},
                                         {float(-e + mx), float(-e + my), -0.42f},
                                         {float(-e + mx), float(e + my), -0.42f}};
        kr::Reference<krGeom::CompactMesh> outline(new krGeom::CompactMesh(4, v));
        outline->resizeLineArray(4);
        // The modulo closes the loop by joining vertex 3 to vertex 0.
        for (int i = 0; i < 4; ++i)
            outline->getLines()[i] = krGeom::MeshLine{{i, (i + 1) % 4}};
        m_items[eMarkerOutline]->mesh(outline.get());
        m_items[eMarkerOutline]->visible(enabled);
        // The guide spans the diamond at the marker's x plus 10 pixels past each edge. At x = 14
        // the length is 112 - 28 + 20 = 104, so it runs from -52 to 52 against edges at -42 and
        // 42.
        const double bv = (112.0 - 2 * std::fabs(m_marker[0]) + 20.0) / scale;
        m_items[eVerticalGuide]->mesh(segment(mx, -bv / 2, mx, bv / 2, -0.43f).get());
        m_items[eVerticalGuide]->visible(enabled);
        const double bh = (112.0 - 2 * std::fabs(m_marker[1]) + 20.0) / scale;
        m_items[eHorizontalGuide]->mesh(segment(-bh / 2, my, bh / 2, my, -0.43f).get());
        m_items[eHorizontalGuide]->visible(enabled);
        m_dirty = false;
        m_cachedL = L;
        m_cachedS = S;
        m_cachedEnabled = enabled;
    }
    m_items[eColourFill]->color(hslColour(h, 100, 50), epCommonModel::DrawItem::eDefaultState);
    m_items[eMarkerFill]->color(hslColour(h, S, L), epCommonModel::DrawItem::eDefaultState);
    // The meshes are relative to the owner's position, so a moved owner needs only this transform,
    // not a rebuild.
    for (auto& item : m_items)
        item->transform(T);
}

}  // namespace epIllustration
