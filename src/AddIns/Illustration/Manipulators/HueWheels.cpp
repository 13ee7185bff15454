/*
 * Draws the hue wheels and hue dots of colour replacement and turns presses and drags on them into
 * hue changes. The pointer's angle around the wheel centre becomes a hue, and updateHue writes it
 * to the wheel's setter. The next handleUpdate reads the range back from that setter and rebuilds
 * the meshes when a cached input differs. Meshes are built around the origin, with the main radii
 * converted from screen pixels, and then moved to the owner's position by the item transform. A
 * dot press goes through updateHue of its wheel as well.
 */
#include <algorithm>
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
#include "UICommands/ColorValue.h"
#include "UICommands/OtherValues.h"
#include "UICommands/UIFunctions.h"
#include "Widgets/QtTextRender.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kWheelGroup = "ui|epIllustration|ColorReplaceManip";

// Indexes m_images, so the order must match the suffix list in the HueWheelManip constructor.
enum WheelImage : int { eWheelNormal = 0, eWheelInvisible, eWheelHover, eWheelInactive, eWheelInactiveHover };

krLinear::AffineMatrix translation(const krLinear::Point& p)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(p[0], p[1], 0.0);
    return m;
}

// The vertices of an arc, outer then inner, at a0 + i step.
void arcVertices(krGeom::MeshVertex* v, int n, double outer, double inner, double a0, double step, float z)
{
    // Writes 2n + 2 vertices, since n segments need n + 1 points on each radius. For n = 2 the
    // outer arc is 0 to 2 and the inner arc 3 to 5. A negative step runs the arc clockwise.
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + i * step;
        v[i] = krGeom::MeshVertex{float(std::cos(a) * outer), float(std::sin(a) * outer), z};
        v[n + 1 + i] = krGeom::MeshVertex{float(std::cos(a) * inner), float(std::sin(a) * inner), z};
    }
}

kr::Reference<krGeom::CompactMesh> empty() { return kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh()); }

kr::Reference<krGeom::CompactMesh> linesMesh(const std::vector<krGeom::MeshVertex>& v,
                                             const std::vector<krGeom::MeshLine>& lines)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh(int32_t(v.size()), v.data()));
    mesh->resizeLineArray(int32_t(lines.size()));
    std::copy(lines.begin(), lines.end(), mesh->getLines());
    return mesh;
}

void setImage(epCommonModel::DrawItem& item, krImage::Image* image)
{
    item.image(image, epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
}

// A square of t about the origin at the depth, fitted to the image's pixels.
kr::Reference<krGeom::CompactMesh> imageSquare(float t, float z, const krImage::Image* image, double scale)
{
    const float range[2] = {-t, t};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructSquare(range, z, 2, *mesh, true);
    // Without an image the plain square of side 2t is returned unfitted.
    if (image)
        epCommonModel::fitMeshToImage(range, image, *mesh, scale);
    return mesh;
}

krUtil::Color rgba(int r, int g, int b, int a) { return krUtil::Color(krUtil::Color8(r, g, b, a)); }

}  // namespace

// ---- mesh shapes ----

double polarAngle(double x, double y)
{
    // Keeps the division below away from zero. The centre itself also lands here and gives 3 pi/2.
    if (std::fabs(x) <= 1e-8)
        return y > 0 ? M_PI / 2 : 3 * M_PI / 2;
    // atan covers just the right half plane, so points on the left get half a turn added, and
    // angles still negative get a full turn. (-1, -1) gives pi/4 + pi = 5 pi/4; (1, -1) gives
    // -pi/4 + 2 pi = 7 pi/4.
    double a = std::atan(y / x);
    if (x < 0)
        a += M_PI;
    if (a < 0)
        a += 2 * M_PI;
    return a;
}

// Sixty segments make a full turn, so a quarter turn gets 15. The result is at least 1, which lets
// callers divide by it. The negated test sends zero, negative and NaN extents to 1, and the cap of
// 1920 is applied before the conversion to int, where a huge or infinite value would not fit.
int arcSegments(double extent)
{
    const double n = 30.0 * extent / M_PI;
    // Huge or non-finite extents stop at one segment per degree-ish turn.
    if (!(n >= 1.0))
        return 1;
    return int(std::min(n, 30.0 * 64));
}

kr::Reference<krGeom::CompactMesh> makeRadialSegment(double angle, double r1, double r2, float z)
{
    kr::Reference<krGeom::CompactMesh> mesh = empty();
    const double c = std::cos(angle), s = std::sin(angle);
    krGeom::constructLineSegment(krLinear::Point(c * r1, s * r1, z), krLinear::Point(c * r2, s * r2, z), *mesh);
    return mesh;
}

kr::Reference<krGeom::CompactMesh> makeSectorOutline(double outer, double inner, double a0, double a1, float z)
{
    // A range that runs backwards gives an empty mesh. Equal angles pass and collapse to one
    // radial line.
    if (a0 > a1)
        return empty();
    const int n = arcSegments(a1 - a0);
    std::vector<krGeom::MeshVertex> v(size_t(2 * n + 2));
    arcVertices(v.data(), n, outer, inner, a0, (a1 - a0) / n, z);
    std::vector<krGeom::MeshLine> lines;
    // For n = 2 the outer lines are 0-1 and 1-2, the inner ones 3-4 and 4-5, and the two sides
    // added after the loop are 0-3 and 2-5.
    for (int i = 0; i < n; ++i) {
        lines.push_back({{i, i + 1}});
        lines.push_back({{n + 1 + i, n + 2 + i}});
    }
    lines.push_back({{0, n + 1}});
    lines.push_back({{n, 2 * n + 1}});
    return linesMesh(v, lines);
}

kr::Reference<krGeom::CompactMesh> makeSectorFill(double outer, double inner, double a0, double a1, float z)
{
    if (a0 > a1)
        return empty();
    const int n = arcSegments(a1 - a0);
    std::vector<krGeom::MeshVertex> v(size_t(2 * n + 2));
    arcVertices(v.data(), n, outer, inner, a0, (a1 - a0) / n, z);
    const std::vector<krGeom::MeshNormal> normals(v.size(), krGeom::MeshNormal{0, 0, 1});
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh(int32_t(v.size()), v.data(), normals.data()));
    std::vector<int32_t> tris;
    // Each step is a quad between the two arcs, split into two triangles. With outer larger than
    // inner both wind counter-clockwise, in agreement with the +z normals.
    for (int i = 0; i < n; ++i) {
        tris.insert(tris.end(), {i, i + 1, n + 1 + i});
        tris.insert(tris.end(), {i + 1, n + 2 + i, n + 1 + i});
    }
    mesh->copyTriangles(2 * n, tris.data());
    return mesh;
}

// One bracket runs forward from beta by the extent, the other backward from alpha, so together
// they flank the hue range. Each has both arcs and its far end, and stays open on the side towards
// the range. A negative or non-finite extent gives an empty mesh.
kr::Reference<krGeom::CompactMesh> makeToleranceBrackets(double outer, double inner, double alpha, double beta,
                                                         double extent, float z)
{
    if (extent < 0 || !std::isfinite(extent))
        return empty();
    const int n = arcSegments(extent);
    const double step = extent / n;
    std::vector<krGeom::MeshVertex> v(size_t(4 * n + 4));
    arcVertices(v.data(), n, outer, inner, beta, step, z);
    arcVertices(v.data() + 2 * n + 2, n, outer, inner, alpha, -step, z);
    std::vector<krGeom::MeshLine> lines;
    for (int base : {0, 2 * n + 2}) {
        for (int i = 0; i < n; ++i) {
            lines.push_back({{base + i, base + i + 1}});
            lines.push_back({{base + n + 1 + i, base + n + 2 + i}});
        }
        lines.push_back({{base + n, base + 2 * n + 1}});
    }
    return linesMesh(v, lines);
}

// ---- hue wheel ----

HueWheelManip::HueWheelManip(ColorReplaceManip* owner, double ringInner, double ringOuter,
                             const krString::CString& imageName, EColorReplaceSourceTarget wheel,
                             const krString::IString& label, const krUtil::Color8& labelColor, double labelAngle)
    : m_owner(owner), m_wheel(wheel), m_inner(ringInner), m_outer(ringOuter), m_label(label),
      m_labelColor(labelColor), m_labelAngle(labelAngle)
{
    epSupport::ResourceManager& manager = epSupport::ResourceManager::getInstance();
    if (const epSupport::ResourceNode* node = manager.findClosestNode(krString::CString(kWheelGroup))) {
        // Same order as WheelImage. An image that isn't found leaves its slot as it was.
        const char* suffixes[5] = {"", "_invisible", "_hover", "_inactive", "_inactive_hover"};
        for (int i = 0; i < 5; ++i) {
            krString::CString key(imageName);
            key.append(suffixes[i]);
            if (epSupport::ResourceImage* found = node->findImage(key))
                m_images[i] = epCommonModel::Resources::getInstance().getImage(found);
        }
    }
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    if (ColorReplaceContext* c = owner ? owner->getContext() : nullptr) {
        c->wheelChangedSignal.connect(this, &HueWheelManip::wheelChanged);
        c->modeChangedSignal.connect(this, &HueWheelManip::modeChanged);
    }
    if (ColorReplaceParamSetter* s = owner ? owner->getSetter(wheel) : nullptr)
        s->getHue(m_cachedLo, m_cachedHi);
}

HueWheelManip::~HueWheelManip() = default;

// Shifts both ends by the same amount, which keeps the width of the range and puts its middle on
// the new hue. A range of 20 to 40 moved to 90 becomes 80 to 100. A missing or disabled setter
// makes this do nothing. Raising m_dirty makes the next handleUpdate rebuild.
void HueWheelManip::updateHue(float hue)
{
    ColorReplaceParamSetter* s = m_owner->getSetter(m_wheel);
    if (!s || !s->isEnabled())
        return;
    float lo = 0, hi = 0;
    s->getHue(lo, hi);
    const float d = hue - (lo + hi) * 0.5f;
    s->setHue(lo + d, hi + d);
    m_dirty = true;
}

// Only the direction from the wheel's centre counts, not the distance, so a drag may leave the
// ring and still steer the hue.
void HueWheelManip::setHueAt(epCommonModel::CallInfo& call, const krLinear::Point2& viewport)
{
    const krLinear::Point p = epCommonModel::getWorldPosition(&call.getCamera(), viewport);
    const krLinear::Point2 centre = m_owner->getPosition2();
    updateHue(float(krUI::getHueFromAngle(polarAngle(p[0] - centre[0], p[1] - centre[1]))));
}

bool HueWheelManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    const krLinear::Point2 at = event.getLocalXY();
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = at;
        // Must be read before setSourceTarget below, which makes this wheel the current one.
        const bool wasActive = m_owner->getSourceTarget() == m_wheel;
        startInteraction();
        m_owner->setSourceTarget(m_wheel);
        // A press on the other wheel only picks it.
        if (wasActive)
            setHueAt(call, at);
        return true;
    }
    // The hue was already written by the press or the moves, so the release just closes the
    // interaction.
    if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        endInteraction();
        return true;
    }
    if (!event.isButtonActive())
        return true;
    const krLinear::Point now = epCommonModel::getWorldPosition(&call.getCamera(), at);
    const krLinear::Point last = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
    // The press stored its position, so an event without real movement changes nothing. After a
    // press that merely picked the wheel, the first real move does set the hue.
    if (now[0] != last[0] || now[1] != last[1]) {
        m_lastPoint = at;
        setHueAt(call, at);
    }
    return true;
}

// The ring is not hidden but given its invisible image, while the other items are switched
// directly. Before the first handleUpdate the items are null and the tick list is empty, hence the
// checks. The next handleUpdate sets the items' visibility again from the hue and tolerance state.
void HueWheelManip::handleVisibilityChange()
{
    if (!m_ring.isNull()) {
        const bool active = m_owner->getSourceTarget() == m_wheel;
        setImage(*m_ring, m_images[isVisible() ? (active ? eWheelNormal : eWheelInactive) : eWheelInvisible]);
    }
    for (auto& item : m_items)
        if (!item.isNull())
            item->visible(isVisible());
    for (auto& tick : m_ticks)
        tick->visible(isVisible());
}

// Expects the items to exist and a positive, finite scale, both of which handleUpdate ensures
// before calling. It replaces the meshes together and then records the values they were made from.
void HueWheelManip::rebuild(double scale, float lo, float hi, float tolerance, bool hueOn, bool tolOn, bool enabled)
{
    m_cachedScale = scale;
    const float t = float(6.0 / scale);
    const bool active = m_owner->getSourceTarget() == m_wheel;
    // Later tests win: hue switched off beats disabled, and disabled beats hover and the active
    // wheel.
    int choice = active ? (isDrawnActive() ? eWheelHover : eWheelNormal) : (isDrawnActive() ? eWheelInactiveHover : eWheelInactive);
    if (!hueOn)
        choice = eWheelInvisible;
    else if (!enabled)
        choice = eWheelInactive;
    m_ringImage = m_images[choice];
    m_ring->mesh(imageSquare(t, -0.3f, m_ringImage, scale).get());
    if (m_ringImage)
        setImage(*m_ring, m_ringImage);

    // Ring radii are screen pixels; an outer radius of 100 at scale 2 is 50 canvas units.
    const double ri = m_inner / scale, ro = m_outer / scale;
    const double mu = krUI::getAngleFromHue((lo + hi) * 0.5);
    m_items[eHueLine]->mesh(makeRadialSegment(mu, ri, ro, -0.35f).get());
    // Six ticks stand 60 degrees apart and reach from the outer edge 6 screen pixels inwards.
    for (int k = 0; k < 6; ++k)
        m_ticks[size_t(k)]->mesh(makeRadialSegment(k * M_PI / 3, ro, ro - t, -0.38f).get());
    // With hue off both radii become zero, which shrinks the outline to a point.
    const double A = hueOn ? ro : 0.0, W = hueOn ? ri : 0.0;
    const float alpha = float(krUI::getAngleFromHue(lo)), beta = float(krUI::getAngleFromHue(hi));
    m_items[eOutline]->mesh(makeSectorOutline(A, W, alpha, beta, -0.36f).get());
    // The veil covers the rest of the circle outside the hue range. With alpha 1 and beta 2 it
    // runs from 2 to 1 + 2 pi; adding the full turn keeps the end angle above the start, as
    // makeSectorFill requires.
    m_items[eVeil]->mesh(makeSectorFill(A + 1, W - 1, beta, alpha + 2 * M_PI, -0.36f).get());
    m_items[eBrackets]->mesh(makeToleranceBrackets(A - 6, W + 6, alpha, beta, tolerance, -0.36f).get());
    // With tolerance on the fill covers the hue range, otherwise the whole ring.
    m_items[eFill]->mesh(
        (tolOn ? makeSectorFill(A + 1, W - 1, alpha, beta, -0.36f) : makeSectorFill(A + 1, W - 1, 0, 2 * M_PI, -0.36f))
            .get());
    // Zero alpha keeps the fill unseen; handleUpdate leaves its colour alone.
    m_items[eFill]->color(rgba(0, 0, 0, 0), epCommonModel::DrawItem::eDefaultState);

    // The label's text and colour never change: drawn once.
    if (m_labelImage.isNull()) {
        krUI::QtTextRender render;
        m_labelImage = kr::Reference<krImage::Image>(render.drawFlippedText(
        m_label, krUI::ColorValue::FromRgba(int(m_labelColor[0]), int(m_labelColor[1]), int(m_labelColor[2]),
                                            int(m_labelColor[3])),
            kr::Reference<krUI::FontValue>()));
    }
    kr::Reference<krGeom::CompactMesh> label = imageSquare(t, -0.37f, m_labelImage.get(), scale);
    // Places the label 2 screen pixels inside the middle of the ring. With A = 50, W = 40 and
    // scale 2 this gives (90 - 2) / 2 = 44, where the middle is 45.
    const double r = (A + W - 4.0 / scale) * 0.5;
    krLinear::AffineMatrix move(1.0);
    move.translate(std::cos(m_labelAngle) * r, std::sin(m_labelAngle) * r, 0.0);
    // The offset goes into the mesh because the item's transform is overwritten with the wheel
    // position on each update. It is a pure translation, so the label stays upright at any angle.
    krGeom::meshTransform(*label, krLinear::AffineMatrixFlt(move));
    m_items[eLabel]->mesh(label.get());
    setImage(*m_items[eLabel], m_labelImage.get());

    // These are the values handleUpdate compares against. Hover, the active wheel and the two
    // enable flags for hue and tolerance are not among them, so a change in those alone needs
    // m_dirty to reach the meshes and the ring image.
    m_dirty = false;
    m_cachedLo = lo;
    m_cachedHi = hi;
    m_cachedTolerance = tolerance;
    m_cachedEnabled = enabled;
}

void HueWheelManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    bool made = false;
    if (m_ring.isNull()) {
        epCommonModel::CallInfo& call = context.callInfo();
        const epCommonModel::DrawItem::Effect fx = epCommonModel::DrawItem::eNoEffect;
        const epCommonModel::DrawItem::Slab slab = epCommonModel::DrawItem::eSlab3;
        // The ring's opaque texels are where a press takes this wheel; an
        // unpickable ring would hide the wheel's own items from the press.
        m_ring = createAffordance(call, true, fx, slab);
        for (auto& item : m_items)
            item = createAffordance(call, true, fx, slab);
        for (int k = 0; k < 6; ++k)
            m_ticks.push_back(createAffordance(call, false, fx, slab));
        made = true;
    }
    const double scale = epCommonModel::get2DScale(context);
    const krLinear::AffineMatrix T = translation(m_owner->getPosition());
    ColorReplaceParamSetter* s = m_owner->getSetter(m_wheel);
    float lo = 0, hi = 0;
    s->getHue(lo, hi);
    // Converts the tolerance to radians, with 1.8 standing for half a turn: 0.45 becomes pi/4.
    const float tau = float(s->getTolerance() / 1.8 * M_PI);
    const double mu = krUI::getAngleFromHue((lo + hi) * 0.5);
    const bool hueOn = m_owner->isHueEnabled(m_wheel);
    const bool tolOn = m_owner->isToleranceEnabled(m_wheel);
    const bool enabled = s->isEnabled();
    // The scale is checked first because rebuild divides by it. Hue and tolerance can be compared
    // exactly, since the cache holds unchanged copies of earlier readings.
    if (scale > 0 && std::isfinite(scale) &&
        (m_dirty || made || std::fabs(scale - m_cachedScale) >= krLinear::epsilonTol || tau != m_cachedTolerance ||
         lo != m_cachedLo || hi != m_cachedHi || enabled != m_cachedEnabled))
        rebuild(scale, lo, hi, tau, hueOn, tolOn, enabled);

    const bool active = m_owner->getSourceTarget() == m_wheel;
    // The bounds are 4 pi/3 and 5 pi/3, so the hue line is white strictly between 240 and 300
    // degrees and black elsewhere.
    const bool light = mu > 4.1887902047863905 && mu < 5.235987755982989;
    const int dim = active ? 255 : 64;
    // Visibility, colour and position are set on each update outside the rebuild, so dimming the
    // wheel that isn't active or moving the owner needs no new mesh.
    const bool showHue = hueOn && enabled, showTol = tolOn && enabled;
    m_ring->transform(T);
    for (auto& item : m_items)
        item->transform(T);
    const epCommonModel::DrawItem::EState normal = epCommonModel::DrawItem::eDefaultState;
    m_items[eHueLine]->visible(showHue);
    m_items[eHueLine]->color(light ? rgba(255, 255, 255, dim) : rgba(0, 0, 0, dim), normal);
    m_items[eOutline]->visible(showTol);
    m_items[eOutline]->color(rgba(0, 0, 0, dim), normal);
    m_items[eBrackets]->visible(showTol);
    m_items[eBrackets]->color(rgba(0, 0, 0, active ? 160 : 64), normal);
    m_items[eVeil]->visible(showTol);
    m_items[eVeil]->color(rgba(255, 255, 255, active ? 96 : 0), normal);
    m_items[eLabel]->visible(showHue);
    m_items[eFill]->visible(showHue);
    for (auto& tick : m_ticks) {
        tick->transform(T);
        tick->visible(showHue);
        tick->color(rgba(0, 0, 0, dim), normal);
    }
}

// ---- hue dots ----

ColorDotManip::ColorDotManip(HueWheelManip* wheel, ColorReplaceManip* owner, const krUtil::Color8& color,
                             double radius, double angle, float hue)
    : m_wheel(wheel), m_owner(owner), m_color(color), m_radius(radius), m_angle(angle), m_hue(hue)
{
}

ColorDotManip::~ColorDotManip() = default;

void ColorDotManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    const bool made = m_item.isNull();
    if (made)
        m_item = createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                  epCommonModel::DrawItem::eSlab3);
    // This scale multiplies pixel sizes, whereas the wheel divides by its own. At 0.5, a dot with
    // radius 100 and angle 0 is centred at (50, 0) and its disk has radius 4.
    const double o = context.callInfo().getCamera().pixelScaleOrtho();
    ColorReplaceParamSetter* active = m_owner->getActiveSetter();
    // Follows the setter of the active wheel, which need not be the wheel this dot belongs to.
    // When disabled, the disk gets radius 0.
    const bool enabled = active && active->isEnabled();
    if (made || std::fabs(o - m_cachedScale) >= krLinear::epsilonTol || enabled != m_cachedEnabled) {
        kr::Reference<krGeom::CompactMesh> disk = empty();
        krGeom::constructDisk(
            krLinear::Point(std::cos(m_angle) * m_radius * o, std::sin(m_angle) * m_radius * o, -0.37),
            float(enabled ? 8 * o : 0.0), 2, 20, *disk);
        m_item->mesh(disk.get());
        m_cachedScale = o;
        m_cachedEnabled = enabled;
    }
    // The dot shows its colour only while drawn active; otherwise it is fully transparent, though
    // its disk is still there.
    m_item->color(isDrawnActive() ? m_color : rgba(255, 255, 255, 0), epCommonModel::DrawItem::eDefaultState);
    m_item->transform(translation(m_owner->getPosition()));
}

bool ColorDotManip::manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    // Uses the enabled state recorded by the last handleUpdate, so a press agrees with the disk on
    // screen. The wheel is selected even if updateHue did nothing because that wheel's own setter
    // is disabled.
    if (event.isButtonPress() && m_cachedEnabled) {
        m_wheel->updateHue(m_hue);
        m_owner->setSourceTarget(m_wheel->getSourceTarget());
    }
    return true;
}

}  // namespace epIllustration
