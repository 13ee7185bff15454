/*
 * Turns drags on the scale handles into scale factors of a transform context and draws the handles
 * with their drag marks. Both handle classes pass pointer events to a shared interaction, which
 * deals with press and release itself and gives back a delta for a drag. The handle then projects
 * or forwards that delta, lets applyScaleDelta clamp the outcome and writes it with setScale.
 * Updates have to run between drags, because they store the zoom and direction signs that a drag
 * reads. The press records the scale and the unscaled box from which drag marks and size limits
 * are worked out.
 */
#include "AddIns/Illustration/Manipulators/ScaleManips.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Support/Resources.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

constexpr const char* kScaleCursorGroup = "ui|epCommonModel|DirectionPointManip";
// Divides a drag delta to give a scale step. A delta of 72 is a step of 1, which applyScaleDelta
// halves, so the factor moves by 0.5.
constexpr double kHandleRadius = 72.0;

// Null when there is no context or its parent is not a warp; callers take that to mean that no
// size limits apply.
TransformWarpContext* warpOf(TransformContext* c)
{
    return c ? dynamic_cast<TransformWarpContext*>(c->getParent()) : nullptr;
}

// The tolerance keeps a zero product or rounding noise from counting as a change of sign.
bool negative(double v) { return v < -krLinear::epsilonTol; }

// Turns a vector by an angle in radians.
krLinear::Vector2 turned(const krLinear::Vector2& v, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return krLinear::Vector2(v[0] * c - v[1] * s, v[0] * s + v[1] * c);
}

// The pointers stay null until a lookup has delivered all four cursors, so a cursor query can
// return null.
struct ScaleCursors {
    bool loaded = false;
    krUI::Cursor* alongX = nullptr;
    krUI::Cursor* alongY = nullptr;
    krUI::Cursor* ratio = nullptr;
    krUI::Cursor* free = nullptr;
};

ScaleCursors& scaleCursors()
{
    static ScaleCursors c;
    return c;
}

void loadScaleCursors()
{
    ScaleCursors& c = scaleCursors();
    // The lookup is tried once per process: the flag is set below even if the count is wrong, and
    // later handles do not ask again.
    if (c.loaded)
        return;
    const krString::CString group(kScaleCursorGroup);
    kr::vector<krUI::Cursor*> found;
    const kr::vector<krString::CString> names{krString::CString("Scale_Along_X_Axis"),
                                              krString::CString("Scale_Along_Y_Axis"), krString::CString("Scale_Ratio"),
                                              krString::CString("Scale_Free")};
    epCommonModel::Resources::getInstance().getCursors(group, names, found);
    // The results are matched to the names by position, so the order of the list above and of
    // these assignments must change together.
    if (found.size() == 4) {
        c.alongX = found[0];
        c.alongY = found[1];
        c.ratio = found[2];
        c.free = found[3];
    }
    c.loaded = true;
}

}  // namespace

// ---- the interaction ----

ScaleManipInteraction::ScaleManipInteraction(TransformManip* owner, const krLinear::Normal& direction,
                                             epCommonModel::Manipulator* handle, const krString::CString& prefix,
                                             float distanceFactor)
    : m_owner(owner), m_direction(direction), m_distanceFactor(distanceFactor), m_handle(handle), m_prefix(prefix)
{
    const krString::CString group(kTransformLookGroup);
    epCommonModel::Resources& res = epCommonModel::Resources::getInstance();
    // Builds the resource name from prefix and suffix, for example "scale_bi" and "_default" give
    // "scale_bi_default". A null prefix counts as empty, since std::string must not be built from
    // a null pointer.
    auto named = [&](const char* suffix) {
        const std::string name = std::string(prefix.asChar() ? prefix.asChar() : "") + suffix;
        return res.getImage(group, krString::CString(name.c_str()));
    };
    m_default = named("_default");
    m_highlight = named("_highlight");
    m_inactive = named("_inactive");
    m_image = m_default;
}

ScaleManipInteraction::~ScaleManipInteraction() = default;

TransformContext* ScaleManipInteraction::context() const { return m_owner ? m_owner->getContext() : nullptr; }

void ScaleManipInteraction::getSizes(float& box, float& radius) const
{
    // Dividing by the zoom keeps the size on screen constant: a radius of 100 at zoom 2 is 50
    // canvas units. The zoom is the one stored by the last updateHandle.
    box = float(m_owner->getBoxSize() / m_zoom);
    radius = float(m_owner->getRadius() / m_zoom);
}

void ScaleManipInteraction::chooseImage(krImage::Image* image) { m_image = image; }

void ScaleManipInteraction::drawStateChanged()
{
    // Before the first update there is no item to draw, and updateHandle picks the default image
    // when it makes one.
    if (!m_quad.item() || !m_handle)
        return;
    chooseImage(m_handle->isDrawnActive() || m_handle->isDrawnPassive() ? m_highlight : m_default);
}

void ScaleManipInteraction::visibilityChanged()
{
    if (m_quad.item() && m_handle)
        m_quad.item()->visible(m_handle->isVisible());
}

void ScaleManipInteraction::updateHandle(epCommonModel::UpdateContext& update)
{
    TransformContext* c = context();
    if (!c)
        return;
    // Refreshes the current signs from the present scale; applyScaleDelta compares them with the
    // initial signs to detect a mirrored axis.
    m_direction.updateSigns(c->getScale());
    if (m_quad.ensureItem([&] {
            return kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
                update.callInfo().world(), m_handle, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
        }))
        m_image = m_default;
    // An unusable zoom is dropped and the previous one kept, so m_zoom stays positive and finite
    // for the divisions by it. It starts at 1.
    const double zoom = epCommonModel::get2DScale(update);
    if (std::isfinite(zoom) && zoom > 0.0)
        m_zoom = zoom;
    // A handle is shown if the owner shows its children and either both owner and handle take
    // events or the owner is idle.
    const bool shown =
        m_owner->showAllChildren() &&
        ((m_owner->isReceivingEvents() && m_handle->isReceivingEvents()) || m_owner->getState() == TransformManip::eIdle);
    // Image choice: the inactive look while another handle is active.
    if (m_owner->getActiveChild() != -1 && !m_handle->isDrawnActive() && !m_handle->isDrawnPassive())
        chooseImage(m_inactive);
    else if (m_owner->getActiveChild() == -1 && m_image == m_inactive)
        chooseImage(m_default);
    // At the radius (times the handle's factor) along its drawn side.
    const krLinear::Vector2 v = m_direction.initialSigns();
    // The distance is divided by the zoom for the same reason as in getSizes. With radius 100,
    // factor 1 and zoom 2 the handle sits 50 canvas units from the pivot.
    const double d = m_owner->getRadius() * m_distanceFactor / m_zoom;
    m_quad.update(update, m_image, shown, m_owner->getBoxSize(), -0.5f, krLinear::Vector2(d * v[0], d * v[1]),
                  handleFrame(c->getPivot(), c->getRotation(), !c->isGlobalMode()));
}

// Measures the warp's boundary as it would be at scale 1 and rotation 0. Without a warp the box
// keeps its former value, at first zero, which switches the limits in applyScaleDelta off.
void ScaleManipInteraction::measureUnscaledBox()
{
    TransformContext* c = context();
    TransformWarpContext* warp = warpOf(c);
    if (!warp)
        return;
    krLinear::AffineMatrix turn(1.0);
    turn.rotateZ(-krLinear::toRadians(c->getRotation()));
    krLinear::AffineMatrix unscale(1.0);
    unscale.scale(1.0 / c->getScaleH(), 1.0 / c->getScaleV(), 1.0);
    // Points are multiplied from the left, so the rotation is undone first and the scale second;
    // the scale acts along the selection's own axes and could not be divided out before the turn.
    // The pivot can be ignored because a shift does not alter the extents.
    const krLinear::AffineMatrix m = turn * unscale;
    // The range starts inverted so that the first side included sets it. If no side yields
    // anything it stays inverted, and the check at the end keeps the former box.
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    auto include = [&](const double* a, const double* b) {
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], a[k]);
            hi[k] = std::max(hi[k], b[k]);
        }
    };
    for (int i = 0; i < 4; ++i) {
        const auto which = TransformWarpContext::EWarpSplines(i);
        const krNUX::nuxCompactSpline* side = warp->getBoundarySpline(which);
        if (side && side->numCVs > 0 && warp->isValidSpline(which)) {
            // The transform works in place, so it is given a copy and the warp's own curve stays
            // as it is.
            krNUX::nuxCompactSpline copy(*side);
            krNUX::transform(copy, m);
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            copy.getBoundingBox(a, b);
            include(a, b);
            continue;
        }
        // A side whose curve the graph has not evaluated yet: its points.
        if (const epCommonModel::ConstrainedCurveContext* points = warp->getBoundaryContext(which))
            for (const kr::Reference<epCommonModel::Point3d>& q : points->getPoints()) {
                const krLinear::Point at = q->evalPoint() * m;
                const double c[2] = {at[0], at[1]};
                include(c, c);
            }
    }
    if (lo[0] <= hi[0] && lo[1] <= hi[1])
        m_unscaledBox = krLinear::Point(hi[0] - lo[0], hi[1] - lo[1], 0.0);
}

bool ScaleManipInteraction::processEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event,
                                         krLinear::Vector2& delta)
{
    // Press and release are completed here. A drag fills `delta` and returns false, and the caller
    // must then scale by it.
    TransformContext* c = context();
    if (event.isButtonPress()) {
        m_pressPoint = m_lastPoint = event.getLocalXY();
        // The box is taken at scale 1, so this one measurement serves the whole drag, however far
        // the factors move.
        measureUnscaledBox();
        m_owner->setState(TransformManip::eScaling);
        m_handle->startInteraction();
        if (c)
            m_pressScale = c->getScale();
        return true;
    }
    // The drag itself only calls setScale; the one apply here turns all its steps into a single
    // named operation. Clearing m_dragged hides the tick and drops the dashes at the next update.
    if (event.isButtonRelease()) {
        m_pressPoint = krLinear::Point2(0.0, 0.0);
        m_owner->setState(TransformManip::eIdle);
        m_handle->endInteraction();
        if (c)
            c->apply(krString::intern_dynamic(u"Scale Image"));
        m_dragged = false;
        return true;
    }
    if (!event.isButtonActive())
        return true;
    const krLinear::Point2 at = event.getLocalXY();
    const krLinear::Point now = epCommonModel::getWorldPosition(&call.getCamera(), at);
    // The last point is kept in view coordinates and both points go through the current camera, so
    // a camera change between two events is not mistaken for pointer movement.
    const krLinear::Point before = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
    krLinear::Vector2 d(now[0] - before[0], now[1] - before[1]);
    // An event without movement leaves before m_dragged is set, so a plain click shows no drag
    // marks.
    if (!c || (d[0] == 0.0 && d[1] == 0.0))
        return true;
    m_dragged = true;
    // In local mode the world delta is turned into the selection's frame. At a rotation of 90
    // degrees a drag of (0, 10) becomes (10, 0), which is movement along the selection's X axis.
    if (!c->isGlobalMode())
        d = turned(d, -krLinear::toRadians(c->getRotation()));
    // Multiplying by the zoom undoes the camera's scale, so the same pointer travel gives the same
    // step at every zoom.
    delta = krLinear::Vector2(d[0] * m_zoom, d[1] * m_zoom);
    m_lastPoint = at;
    return false;
}

void ScaleManipInteraction::applyScaleDelta(krLinear::Vector2& scale, const krLinear::Vector2& step)
{
    // Works out the new factors in three stages: add half the step, clamp each axis against its
    // old value, then hold the result to the warp's limits. `scale` is both the starting value and
    // the result.
    const krLinear::Vector2 cs = m_direction.currentSigns(), is = m_direction.initialSigns();
    double h[2] = {step[0] / 2.0, step[1] / 2.0};
    // Outward always enlarges the factor, also on a mirrored axis.
    for (int k = 0; k < 2; ++k)
        if (negative(is[k] * cs[k]))
            h[k] = -h[k];
    const double old[2] = {scale[0], scale[1]};
    double candidate[2];
    for (int k = 0; k < 2; ++k) {
        const double n = old[k] + h[k];
        // A step through zero stops at the minimum with the old sign, so a drag cannot mirror the
        // selection: 1.0 with a half step of -1.5 would be -0.5 and becomes the positive minimum.
        if (negative(n * old[k]))
            candidate[k] = old[k] < 0.0 ? -TransformContext::minScaleValue() : TransformContext::minScaleValue();
        else if (old[k] != 0.0 && std::fabs(n / old[k]) > 1.5)
            candidate[k] = old[k] * 1.5;
        else
            candidate[k] = n;
    }
    TransformWarpContext* warp = warpOf(context());
    // The warp tool keeps the limits it gives its engine (widened to the
    // content at rest, which may be thinner or larger); both bounds are
    // switched together. Only the axes the handle scales are held to them.
    if (warp && warp->isSizeLimitEnabled() && m_unscaledBox[0] > 0.0 && m_unscaledBox[1] > 0.0) {
        const krLinear::Range2d limit = warp->getRestSizeLimit();
        // Sizes are compared without sign, since a mirrored axis has a negative factor but a
        // positive extent.
        const double size[2] = {std::fabs(candidate[0] * m_unscaledBox[0]), std::fabs(candidate[1] * m_unscaledBox[1])};
        // A zero sign marks an axis that this handle does not scale.
        const bool onX = cs[0] != 0.0, onY = cs[1] != 0.0;
        // The slack of 1e-6 keeps a box that sits exactly on a limit from being reported as
        // outside through rounding.
        const bool over = (onX && size[0] > limit.max()[0] + 1e-6) || (onY && size[1] > limit.max()[1] + 1e-6);
        const bool under = (onX && size[0] < limit.min()[0] - 1e-6) || (onY && size[1] < limit.min()[1] - 1e-6);
        if (over || under) {
            const krLinear::Point2& L = over ? limit.max() : limit.min();
            // The factor that takes the old size exactly to the limit. With a limit of 200, a box
            // of 100 and an old scale of 1.5 it is 200 / 150, and the scale ends at 2.0.
            const double kx = L[0] / (std::fabs(old[0]) * m_unscaledBox[0]);
            const double ky = L[1] / (std::fabs(old[1]) * m_unscaledBox[1]);
            double k = 1.0;
            // Both axes share one factor, which preserves the old proportions. The smaller one
            // keeps both under the maximum and the larger one keeps both above the minimum: 1.2
            // and 1.5 give 1.2 when over.
            if (onX && onY)
                k = over ? std::min(kx, ky) : std::max(kx, ky);
            else if (onX)
                k = kx;
            else if (onY)
                k = ky;
            // Starting from the old values rather than the clamped candidates keeps their signs
            // and leaves an unscaled axis untouched.
            candidate[0] = onX ? old[0] * k : old[0];
            candidate[1] = onY ? old[1] * k : old[1];
        }
    }
    scale = krLinear::Vector2(candidate[0], candidate[1]);
}

// ---- the axis handle ----

AxisScaleManip::AxisScaleManip(TransformManip* owner, const krLinear::Normal& axis, const krString::CString& prefix)
    : m_owner(owner), m_xAxis(axis[0] > axis[1])
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    // The interaction keeps `this` as a plain pointer while the handle holds the counted
    // reference; counting both ways would keep the pair alive for ever.
    m_interaction = kr::Reference<ScaleManipInteraction>(new ScaleManipInteraction(owner, axis, this, prefix, 1.0f));
    loadScaleCursors();
}

AxisScaleManip::~AxisScaleManip() = default;

void AxisScaleManip::handleStateChange() { m_interaction->drawStateChanged(); }

void AxisScaleManip::handleVisibilityChange()
{
    epCommonModel::Manipulator::handleVisibilityChange();
    m_interaction->visibilityChanged();
}

krUI::Cursor* AxisScaleManip::onCursorQuery(epCommonModel::CallInfo&)
{
    return m_xAxis ? scaleCursors().alongX : scaleCursors().alongY;
}

bool AxisScaleManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    krLinear::Vector2 delta(0.0, 0.0);
    if (m_interaction->processEvent(call, event, delta))
        return true;
    TransformContext* c = m_owner->getContext();
    if (!c)
        return false;
    const krLinear::Vector2 v = m_interaction->getDirection().initialSigns();
    // Drops the movement across the axis. On the X axis (30, 40) becomes (30, 0), a step of about
    // 0.417, and a scale of 1 grows to about 1.208 while Y is unchanged.
    const krLinear::Vector p = krLinear::project(krLinear::Vector(delta[0], delta[1], 0.0), krLinear::Normal(v[0], v[1], 0.0));
    krLinear::Vector2 s = c->getScale();
    m_interaction->applyScaleDelta(s, krLinear::Vector2(p[0] / kHandleRadius, p[1] / kHandleRadius));
    c->setScale(s);
    return true;
}

void AxisScaleManip::handleUpdate(epCommonModel::UpdateContext& update)
{
    // Has to come first, because getSizes below divides by the zoom stored there.
    m_interaction->updateHandle(update);
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    const krLinear::Vector2 v = m_interaction->getDirection().initialSigns();
    const krLinear::Vector2& p = m_interaction->getPressScale();
    float box = 0, radius = 0;
    m_interaction->getSizes(box, radius);
    // Where the handle would sit had it scaled with the selection since the press.
    const double h = std::fabs(c->getScaleH() / p[0] * v[0] + c->getScaleV() / p[1] * v[1]) * radius;
    // The ends lie one box size to either side of the axis: for X they are (h, -box) and (h, box),
    // for Y (-box, h) and (box, h).
    const krLinear::Point2 a(v[0] * h - v[1] * box, v[1] * h - v[0] * box);
    const krLinear::Point2 b(v[0] * h + v[1] * box, v[1] * h + v[0] * box);
    if (m_tickItem.isNull())
        m_tickItem = kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
            update.callInfo().world(), nullptr, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
    // The frame is set on every update, ahead of the early return, because pivot or rotation can
    // change while the tick's ends stay the same.
    m_tickItem->transform(handleFrame(c->getPivot(), c->getRotation(), !c->isGlobalMode()));
    // Seen only during a drag that moved.
    m_tickItem->color(krUtil::Color(0.1f, 0.1f, 0.1f, m_interaction->hasMoved() ? 1.0f : 0.0f),
                      epCommonModel::DrawItem::eDefaultState);
    auto same = [](const krLinear::Point2& x, const krLinear::Point2& y) {
        return std::fabs(x[0] - y[0]) < krLinear::epsilonTol && std::fabs(x[1] - y[1]) < krLinear::epsilonTol;
    };
    // The mesh test matters at the first update, when the stored ends are still zeros and could
    // match by chance.
    if (m_tickItem->mesh() && same(a, m_tick[0]) && same(b, m_tick[1]))
        return;
    m_tick[0] = a;
    m_tick[1] = b;
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructLineSegment(krLinear::Point(a[0], a[1], 0.0), krLinear::Point(b[0], b[1], 0.0), *mesh);
    m_tickItem->mesh(mesh.get());
}

// ---- the diagonal handle ----

BidirectionalScaleManip::BidirectionalScaleManip(TransformManip* owner, const krLinear::Normal& diagonal,
                                                 bool ratioMode, float factor)
    : m_owner(owner), m_ratio(ratioMode), m_factor(factor)
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    // The factor multiplies the handle's distance from the pivot, and handleUpdate uses it again
    // so that the dashes start from the same corner.
    m_interaction = kr::Reference<ScaleManipInteraction>(
        new ScaleManipInteraction(owner, diagonal, this, krString::CString("scale_bi"), factor));
    loadScaleCursors();
}

BidirectionalScaleManip::~BidirectionalScaleManip() = default;

void BidirectionalScaleManip::handleStateChange() { m_interaction->drawStateChanged(); }

void BidirectionalScaleManip::handleVisibilityChange()
{
    epCommonModel::Manipulator::handleVisibilityChange();
    m_interaction->visibilityChanged();
}

krUI::Cursor* BidirectionalScaleManip::onCursorQuery(epCommonModel::CallInfo&)
{
    return m_ratio ? scaleCursors().ratio : scaleCursors().free;
}

bool BidirectionalScaleManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event,
                                         const krLinear::AffineMatrix&)
{
    TransformContext* c = m_owner->getContext();
    if (!c)
        return false;
    krLinear::Vector2 delta(0.0, 0.0);
    if (m_interaction->processEvent(call, event, delta))
        return true;
    krLinear::Vector2 s = c->getScale();
    krLinear::Vector2 d = delta;
    // Projecting onto the scale's own direction makes the step proportional to it. With scale (2,
    // 1) a delta of (30, 0) becomes (24, 12), and the result of about (2.167, 1.083) is still 2 to
    // 1. Absolute values are used because applyScaleDelta handles mirrored axes itself.
    if (m_ratio) {
        const krLinear::Vector p =
            krLinear::project(krLinear::Vector(delta[0], delta[1], 0.0), krLinear::Normal(std::fabs(s[0]), std::fabs(s[1]), 0.0));
        d = krLinear::Vector2(p[0], p[1]);
    }
    m_interaction->applyScaleDelta(s, krLinear::Vector2(d[0] / kHandleRadius, d[1] / kHandleRadius));
    c->setScale(s);
    return true;
}

void BidirectionalScaleManip::handleUpdate(epCommonModel::UpdateContext& update)
{
    m_interaction->updateHandle(update);
    TransformContext* c = m_owner->getContext();
    if (!c)
        return;
    // The dashes live only during a drag that moved; the first update after the release lets them
    // go.
    if (!m_interaction->hasMoved()) {
        m_dashes[0] = m_dashes[1] = kr::Reference<epCommonModel::DrawItem>();
        return;
    }
    for (kr::Reference<epCommonModel::DrawItem>& dash : m_dashes)
        if (dash.isNull()) {
            dash = kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
                update.callInfo().world(), nullptr, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
            dash->color(krUtil::Color(0.1f, 0.1f, 0.1f, 0.5f), epCommonModel::DrawItem::eDefaultState);
        }
    // The corner of the box scaled since the press, outlined to both axes.
    const krLinear::Vector2& p = m_interaction->getPressScale();
    const krLinear::Vector2 v = m_interaction->getDirection().initialSigns();
    const double R = m_owner->getRadius() / m_interaction->getStoredZoom() * m_factor;
    const double f = std::fabs(c->getScaleH() / p[0]);
    // In ratio mode both axes take the X factor, so the outline keeps its shape even if the two
    // quotients differ by rounding.
    const double g = m_ratio ? f : std::fabs(c->getScaleV() / p[1]);
    // C is the scaled corner, P its foot on the Y axis and Q its foot on the X axis; the two
    // dashed lines run from P to C and from C to Q.
    const krLinear::Point C(f * R * v[0], g * R * v[1], 0.0), P(0.0, g * R * v[1], 0.0), Q(f * R * v[0], 0.0, 0.0);
    // One dash for every 15 units of length, rounded down but at least one: 100 gives 6 and 10
    // gives 1.
    auto dashes = [](double length) { return std::max(1, int(std::fabs(length / 15.0))); };
    const krLinear::AffineMatrix frame = handleFrame(c->getPivot(), c->getRotation(), !c->isGlobalMode());
    const krLinear::Point ends[2][2] = {{P, C}, {C, Q}};
    const int counts[2] = {dashes(f * R), dashes(g * R)};
    for (int i = 0; i < 2; ++i) {
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        epCommonModel::constructDashline(ends[i][0], ends[i][1], counts[i], *mesh);
        m_dashes[i]->mesh(mesh.get());
        m_dashes[i]->transform(frame);
    }
}

}  // namespace epIllustration
