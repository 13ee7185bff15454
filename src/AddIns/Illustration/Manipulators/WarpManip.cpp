/*
 * Lets the user scale, distort and reshape a warped box by its corners and sides, with the
 * context's transform mode choosing what a drag does. In mode 0 the handles scale through the
 * TransformContext, about a pivot that PivotHelper moves for the drag and puts back after it; in
 * modes 1 and 2 they edit the boundary curves. TransformWarpManip::start() builds the handles, the
 * nested affine manipulator and the guide curve drawers, and connects the context's signals; end()
 * disconnects them. Which of the two manipulators receives events decides what is visible during a
 * drag.
 */
#include "AddIns/Illustration/Manipulators/WarpManip.h"

#include <algorithm>
#include <cmath>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/Manipulators/BiasPointManip.h"
#include "AddIns/Illustration/Manipulators/HandleQuad.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Color.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Base/Utility/Intern.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

using Corner = TransformWarpContext::EWarpCorners;
using Side = TransformWarpContext::EWarpSplines;

// A positive angle turns x towards y: (1, 0) by a quarter turn gives (0, 1). Callers pass minus
// the rotation to go from the canvas to the box frame, and plus the rotation to come back.
krLinear::Vector2 turnedBy(const krLinear::Vector2& v, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return krLinear::Vector2(v[0] * c - v[1] * s, v[0] * s + v[1] * c);
}

// Null as soon as one link of the chain is missing. A non-null result therefore also proves that
// the manipulator and its warp context exist, which the pivot helper relies on when it calls
// getContext() without a test.
TransformContext* transformOf(const TransformWarpManip* m)
{
    TransformWarpContext* w = m ? m->getContext() : nullptr;
    return w ? w->getTransformContext() : nullptr;
}

// The pointer's offset from the pivot in the box frame.
krLinear::Vector2 boxOffset(epCommonModel::CallInfo& call, const krLinear::Point2& viewport, TransformContext* t)
{
    const krLinear::Point w = epCommonModel::getWorldPosition(&call.getCamera(), viewport);
    const krLinear::Vector2 d(w[0] - t->getPivot()[0], w[1] - t->getPivot()[1]);
    // In global mode the offset stays on the canvas axes. Otherwise the rotation is undone: at 90
    // degrees a canvas offset of (0, 10) becomes (10, 0), so it is the box's own x that gets
    // scaled. The context must not be null here.
    return t->isGlobalMode() ? d : turnedBy(d, -krLinear::toRadians(t->getRotation()));
}

krString::DynamicIString localized(const char* key, const char16_t* text)
{
    return krString::intern_dynamic(epKernel::AddIn::LclzGetLocalizedString(
        getIllustrationAddInObject(), krString::CString(key), krString::IString(text)));
}

// A press with Alt skips the pivot move, so the drag scales about the pivot as it stands instead
// of the opposite corner or side.
bool altHeld(const krUI::MouseEvent& e) { return (e.getModifiers() & 4) != 0; }

// Box extent: corners 0 and 1 share a horizontal edge, 0 and 3 a vertical
// one, in the frame turned by minus the rotation.
void boxExtent(TransformWarpContext* w, double a, float& width, float& height)
{
    const krLinear::Point2 c0 = w->getCornerPoint2(TransformWarpContext::eCorner0);
    const krLinear::Point2 c1 = w->getCornerPoint2(TransformWarpContext::eCorner1);
    const krLinear::Point2 c3 = w->getCornerPoint2(TransformWarpContext::eCorner3);
    const krLinear::Vector2 p0 = turnedBy(krLinear::Vector2(c0[0], c0[1]), -a);
    const krLinear::Vector2 p1 = turnedBy(krLinear::Vector2(c1[0], c1[1]), -a);
    const krLinear::Vector2 p3 = turnedBy(krLinear::Vector2(c3[0], c3[1]), -a);
    // Only differences are used, so turning about the canvas origin instead of the pivot does no
    // harm. The absolute value drops the mirroring, which is why restorePivotUV() has to bring the
    // sign back itself.
    width = float(std::fabs(p0[0] - p1[0]));
    height = float(std::fabs(p0[1] - p3[1]));
}

}  // namespace

// Turns the pointer's travel since the press into the factor still to be applied on top of the
// current scale, axis by axis. An axis that cannot be measured keeps the factor 1.
krLinear::Vector2 pressRelativeFactors(const krLinear::Vector2& pressOffset, const krLinear::Vector2& nowOffset,
                                       const krLinear::Vector2& pressScale, const krLinear::Vector2& currentScale)
{
    double f[2] = {1.0, 1.0};
    for (int k = 0; k < 2; ++k) {
        // Pressed on the pivot's own line: that axis cannot be measured.
        if (!(std::fabs(pressOffset[k]) >= 0.1) || !std::isfinite(nowOffset[k]))
            continue;
        const double old = currentScale[k];
        // n is the whole scale the pointer asks for, counted from the press. Pressed at 50 with
        // scale 1 and now at 75, n is 1.5; if the scale already stands at 1.2, the factor returned
        // is 1.5 / 1.2 = 1.25.
        const double n = pressScale[k] * (nowOffset[k] / pressOffset[k]);
        double target = n;
        // Crossing the pivot does not mirror the box: the target stops at the smallest scale on
        // the side the old one was. Growth is held to 1.5 times a step, but since n counts from
        // the press, later moves catch up: asking for 4 from 1 gives 1.5, 2.25, 3.375 and then 4,
        // if each factor is applied in full.
        if (n * old < -krLinear::epsilonTol || n == 0.0)
            target = old < 0.0 ? -TransformContext::minScaleValue() : TransformContext::minScaleValue();
        else if (std::fabs(n / old) > 1.5)
            target = old * 1.5;
        f[k] = target / old;
    }
    return krLinear::Vector2(f[0], f[1]);
}

// ---- pivot helper ----

void PivotHelper::movePivotToOppositeCorner(Corner corner)
{
    TransformContext* t = transformOf(m_manip);
    if (!t || corner < 0 || corner > 3)
        return;
    // Two steps round the four corners is the diagonal one, 0 with 2 and 1 with 3, so that corner
    // stays put while the dragged one moves.
    t->setPivot(m_manip->getContext()->getCornerPoint2(Corner((corner + 2) % 4)));
}

void PivotHelper::movePivotToOppositeSpline(Side side)
{
    TransformContext* t = transformOf(m_manip);
    if (!t || side < 0 || side > 3)
        return;
    // Each row holds the two corners of the side across. Side 0 runs between corners 0 and 3, so
    // its row is corners 2 and 1. The table must agree with kSides in
    // cornerPointManipHighlightChanged(), which tells the same layout from the corners.
    static const int kOpposite[4][2] = {{2, 1}, {2, 3}, {3, 0}, {1, 0}};
    TransformWarpContext* w = m_manip->getContext();
    const krLinear::Point2 a = w->getCornerPoint2(Corner(kOpposite[side][0]));
    const krLinear::Point2 b = w->getCornerPoint2(Corner(kOpposite[side][1]));
    // The midpoint is taken between the corners, not on the curve, so a bent side does not shift
    // the pivot.
    t->setPivot(krLinear::Point2((a[0] + b[0]) / 2, (a[1] + b[1]) / 2));
}

// Stores the pivot as a share of the box, measured from corner 0 in the box frame, so that it can
// be found again after the box has changed size. Must run before the pivot is moved to the
// opposite corner or side, or it would store that place instead.
void PivotHelper::cachePivotUV()
{
    TransformContext* t = transformOf(m_manip);
    if (!t)
        return;
    TransformWarpContext* w = m_manip->getContext();
    // Kept for their signs: restorePivotUV() compares them with the scale after the drag to see
    // whether an axis was mirrored in between.
    m_scaleX = t->getScaleH();
    m_scaleY = t->getScaleV();
    const double a = krLinear::toRadians(t->getRotation());
    const krLinear::Point2 c0 = w->getCornerPoint2(TransformWarpContext::eCorner0);
    const krLinear::Vector2 d = turnedBy(krLinear::Vector2(t->getPivot()[0] - c0[0], t->getPivot()[1] - c0[1]), -a);
    float width = 0, height = 0;
    boxExtent(w, a, width, height);
    // A pivot 30 from corner 0 on a box 100 wide gives 0.3. In a box already mirrored the offset
    // is negative and so is the share. A collapsed edge takes the middle, which avoids dividing by
    // nothing.
    m_u = std::fabs(width) < 1e-6f ? 0.5 : d[0] / width;
    m_v = std::fabs(height) < 1e-6f ? 0.5 : d[1] / height;
    m_cached = true;
}

// Puts the pivot back at its stored share of the box as it is now: a share of 0.3 lands 30 from
// corner 0 at width 100 and 60 at width 200. Without an earlier cachePivotUV() it does nothing.
void PivotHelper::restorePivotUV()
{
    TransformContext* t = transformOf(m_manip);
    if (!t || !m_cached)
        return;
    TransformWarpContext* w = m_manip->getContext();
    const double a = krLinear::toRadians(t->getRotation());
    float width = 0, height = 0;
    boxExtent(w, a, width, height);
    const krLinear::Point2 c0 = w->getCornerPoint2(TransformWarpContext::eCorner0);
    krLinear::Vector2 c = turnedBy(krLinear::Vector2(c0[0], c0[1]), -a);
    // The width has no sign, so a change of sign since the cache turns the step round: with a
    // share of 0.3 and a width of 100, corner 0 has gone to the other side and the pivot lies at
    // -30 from it.
    c = krLinear::Vector2(c[0] + width * m_u * (m_scaleX * t->getScaleH() > 0 ? 1 : -1),
                          c[1] + height * m_v * (t->getScaleV() * m_scaleY > 0 ? 1 : -1));
    // The sum was made in the box frame; setPivot() takes canvas coordinates, so the rotation is
    // put back first.
    c = turnedBy(c, a);
    t->setPivot(krLinear::Point2(c[0], c[1]));
}

// ---- corner handle ----

ScalePointManip::ScalePointManip(epCommonModel::Point3d* point, Corner corner, TransformWarpManip* owner)
    : epCommonModel::PointManip(point, false), m_owner(owner), m_corner(corner), m_pivot(owner)
{
}

ScalePointManip::~ScalePointManip() = default;

// While the affine manipulator is the one being dragged, the box shows its borders and the corner
// handles step aside.
bool ScalePointManip::isHidden() const { return epCommonModel::PointManip::isHidden() || m_owner->needShowBorders(); }

void ScalePointManip::handleStateChange()
{
    epCommonModel::PointManip::handleStateChange();
    // Told after the base class has dealt with the change, because the owner reads isDrawnActive()
    // and dragging() from this handle to light the two sides that meet here.
    m_owner->cornerPointManipHighlightChanged(this);
}

bool ScalePointManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m)
{
    TransformWarpContext* w = m_owner->getContext();
    // Without a context the mode is -1, which matches no case, so the event is reported as not
    // handled.
    const int mode = w ? w->getTransformMode() : -1;
    if (mode == 0)
        return scaleEvent(call, event);
    if (mode == 1 || mode == 2) {
        // Runs ahead of the base class on every event in these modes, press and release included,
        // so the call comes before the point is moved.
        w->transact(1);
        return epCommonModel::PointManip::manipEvent(call, event, m);
    }
    return false;
}

bool ScalePointManip::scaleEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event)
{
    TransformWarpContext* w = m_owner->getContext();
    TransformContext* t = transformOf(m_owner);
    if (event.isButtonPress()) {
        startInteraction();
        if (!altHeld(event)) {
            // The order matters: the share is stored from the user's pivot, and only then is the
            // pivot moved.
            m_pivot.cachePivotUV();
            m_pivot.movePivotToOppositeCorner(m_corner);
            dragging(true);
        }
        if (t) {
            // Measured after the pivot move, since the offset counts from the pivot; taken
            // earlier, the first move would make the box jump. With corner 2 of an upright 100 by
            // 50 box the offset is (100, 50), and a pointer at (110, 50) from the pivot asks for
            // factors of 1.1 and 1.
            m_pressOffset = boxOffset(call, event.getLocalXY(), t);
            m_pressScale = t->getScale();
        }
        return true;
    }
    if (event.isButtonRelease()) {
        if (dragging())
            dragging(false);
        endInteraction();
        // The pivot returns to its stored share before apply(), so the finished step is applied
        // with the pivot in its final place. Both this and endInteraction() run even without a
        // context, so the interaction begun at the press is closed.
        m_pivot.restorePivotUV();
        if (!w)
            return false;
        w->apply(localized("tagScalePoint", u"Scale Point"));
        return true;
    }
    if (!event.isButtonActive())
        return true;
    if (!w || !t)
        return false;
    // The offset and scale of the press stay fixed for the whole drag, and only the current scale
    // is read anew. Small errors and limited steps therefore do not pile up from one move to the
    // next.
    t->scale(pressRelativeFactors(m_pressOffset, boxOffset(call, event.getLocalXY(), t), m_pressScale, t->getScale()));
    return true;
}

// ---- side handle ----

ScaleCurveManip::ScaleCurveManip(TransformWarpManip* owner, Side side) : m_owner(owner), m_side(side), m_pivot(owner) {}

ScaleCurveManip::~ScaleCurveManip() = default;

bool ScaleCurveManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m)
{
    TransformWarpContext* w = m_owner->getContext();
    // Mode 0 scales the box, mode 1 drags the curve as a whole and mode 2 leaves the event to the
    // base curve handle. Without a context the default case reports the event as not handled.
    switch (w ? w->getTransformMode() : -1) {
    case 0:
        return scaleEvent(call, event);
    case 1:
        return distortEvent(call, event);
    case 2:
        return epCommonModel::CurveManip::manipEvent(call, event, m);
    default:
        return false;
    }
}

// Tells whether a press on this side should move the selection instead of scaling it, which is so
// when the box is too thin to leave room between its sides. scaleEvent() asks once, at the press.
bool ScaleCurveManip::givesWayToMove(epCommonModel::CallInfo& call, const krLinear::Point2& viewport) const
{
    TransformWarpContext* w = m_owner->getContext();
    TransformContext* t = transformOf(m_owner);
    if (!w || !t)
        return false;
    // World units a screen pixel, where the press is.
    const krLinear::Point a = epCommonModel::getWorldPosition(&call.getCamera(), viewport);
    // One pixel to the right of the press, carried into the world; the distance between the two is
    // the size of a pixel there, also under a turned camera.
    const krLinear::Point b =
        epCommonModel::getWorldPosition(&call.getCamera(), krLinear::Point2(viewport[0] + 1.0, viewport[1]));
    const double pixel = std::hypot(b[0] - a[0], b[1] - a[1]);
    // Written as a negated test so that NaN fails it too. With no usable pixel size the side keeps
    // its normal job and scales.
    if (!(pixel > 0.0) || !std::isfinite(pixel))
        return false;
    // The box in its own frame, about the pivot, as the press is measured.
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    // The corners go through the same steps as boxOffset(), global mode included, because the
    // press is compared with these bounds further down. A different frame here would make that
    // test meaningless for a turned box.
    for (int i = 0; i < 4; ++i) {
        const krLinear::Point2 q = w->getCornerPoint2(Corner(i));
        krLinear::Vector2 d(q[0] - t->getPivot()[0], q[1] - t->getPivot()[1]);
        if (!t->isGlobalMode())
            d = turnedBy(d, -krLinear::toRadians(t->getRotation()));
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], d[k]);
            hi[k] = std::max(hi[k], d[k]);
        }
    }
    // Sides 0 and 2 scale across x, 1 and 3 across y.
    const int across = m_side == 0 || m_side == 2 ? 0 : 1;
    // A side is picked some pixels either side of its line: a box thinner
    // than two such bands is all sides, and a press on what it holds means
    // the thing, not its box.
    constexpr double kThinBoxPixels = 16.0;
    // Only the extent this side scales across counts. At half a world unit a pixel the limit is 8
    // units, so on a box 300 by 6 sides 1 and 3 give way to a move, while sides 0 and 2 still
    // scale.
    if (hi[across] - lo[across] >= kThinBoxPixels * pixel)
        return false;
    // Inside the box, give or take the pixel the content's edge is drawn on.
    const krLinear::Vector2 p = boxOffset(call, viewport, t);
    for (int k = 0; k < 2; ++k)
        if (p[k] < lo[k] - pixel || p[k] > hi[k] + pixel)
            return false;
    return true;
}

bool ScaleCurveManip::scaleEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event)
{
    TransformWarpContext* w = m_owner->getContext();
    TransformContext* t = transformOf(m_owner);
    if (!w || !t)
        return false;
    // Decided at the press and kept until the release, so one drag cannot change from scaling to
    // moving halfway.
    if (event.isButtonPress())
        m_moving = givesWayToMove(call, event.getLocalXY());
    if (m_moving) {
        // Goes by way of the owner to TransformManip::nonManipEvent(), which opens and closes its
        // own interaction and applies its own step. The flag is cleared only after the release has
        // been passed on, or that drag would never be ended there.
        m_owner->nonManipEvent(call, event);
        if (event.isButtonRelease())
            m_moving = false;
        return true;
    }
    if (event.isButtonPress()) {
        startInteraction();
        if (!altHeld(event)) {
            // As with a corner: store the share, move the pivot to the middle of the opposite
            // side, and only then measure the press offset from it.
            m_pivot.cachePivotUV();
            m_pivot.movePivotToOppositeSpline(m_side);
        }
        m_pressOffset = boxOffset(call, event.getLocalXY(), t);
        m_pressScale = t->getScale();
        return true;
    }
    if (event.isButtonRelease()) {
        endInteraction();
        m_pivot.restorePivotUV();
        w->apply(localized("tagScaleCurve", u"Scale Curve"));
        return true;
    }
    if (!event.isButtonActive())
        return true;
    krLinear::Vector2 f =
        pressRelativeFactors(m_pressOffset, boxOffset(call, event.getLocalXY(), t), m_pressScale, t->getScale());
    // A side scales across itself only, unless on the canvas axes.
    if (!t->isGlobalMode())
        f = m_side == 0 || m_side == 2 ? krLinear::Vector2(f[0], 1.0) : krLinear::Vector2(1.0, f[1]);
    // Away from global mode the factor along the side has been set to 1, so sideways drift does
    // not change the other extent: on side 0, (1.2, 0.97) becomes (1.2, 1).
    t->scale(f);
    return true;
}

// Drags the boundary curve as a whole. The context used for the motion is the curve's own, from
// getContext(), while the warp context only applies the finished step. If the curve has none, the
// interaction is still opened and closed.
bool ScaleCurveManip::distortEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event)
{
    TransformWarpContext* w = m_owner->getContext();
    epCommonModel::ConstrainedCurveContext* side = getContext();
    const krLinear::Point at = epCommonModel::getWorldPosition(&call.getCamera(), event.getLocalXY());
    if (event.isButtonPress()) {
        startInteraction();
        if (side)
            side->startDragCurve(at);
        return true;
    }
    if (event.isButtonRelease()) {
        // The curve's drag is ended before apply(), so the step is not applied with a drag still
        // open.
        if (side)
            side->endDrag();
        endInteraction();
        if (!w)
            return false;
        w->apply(localized("tagDistortImage", u"Distort Image"));
        return true;
    }
    if (event.isButtonActive() && side)
        side->setPosition(at);
    return true;
}

void ScaleCurveManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    setVisible(!m_owner->needShowBorders());
    TransformContext* t = transformOf(m_owner);
    // One mirrored axis changes left and right hand, while two together are only a half turn:
    // scales of (-1, 1) count as mirrored, (-1, -1) do not. The delete handles of the points take
    // their side from this.
    const bool mirrored = t && t->getScaleH() * t->getScaleV() < 0.0;
    bool lit = false;
    for (int i = 0; i < m_owner->getNumChildren(); ++i)
        if (auto* point = dynamic_cast<epCommonModel::PointManip*>(m_owner->getChild(i))) {
            if (epCommonModel::DeleteHandleManip* del = point->deleteHandle())
                del->setLeftHand(mirrored);
            // A side lights up with the points on its own boundary. The null test comes first, as
            // otherwise a point and a side that both lack a context would count as belonging
            // together.
            if (point->getContext() && point->getContext() == getContext() && (point->dragging() || point->isDrawnActive()))
                lit = true;
        }
    epCommonModel::CurveManip::handleUpdate(context);
    // A corner touches two sides but carries the context of only one, so the test above finds just
    // that one; m_cornerHighlight is the other way for a side to be lit. The colour is set after
    // the base class's update, so that the update does not paint over it.
    m_lit = lit || m_cornerHighlight;
    if (m_lit && curveItem())
        curveItem()->color(krUtil::Color(getStandardColors().active), epCommonModel::DrawItem::eDefaultState);
}

// ---- the warp manipulator ----

TransformWarpManip::TransformWarpManip()
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

TransformWarpManip::~TransformWarpManip() = default;

void TransformWarpManip::setContext(TransformWarpContext* context)
{
    m_context = context;
    if (context)
        context->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

// True while this manipulator and the affine one inside it both receive events, which means that
// an affine handle is in use. Moving the bias point is left out, so the corners and sides stay
// visible for it.
bool TransformWarpManip::needShowBorders() const
{
    return isReceivingEvents() && m_transformManip && m_transformManip->isReceivingEvents() &&
           m_transformManip->getState() != TransformManip::eMovingBiasPoint;
}

// ---- bias owner ----

krLinear::Point2 TransformWarpManip::getBiasUV() const
{
    return m_context ? m_context->getBiasUV() : krLinear::Point2(0.5, 0.5);
}

void TransformWarpManip::setBias(krLinear::Point2 uv)
{
    if (m_context)
        m_context->setBias(uv);
}

void TransformWarpManip::setBiasFromXY(const krLinear::Point2& xy)
{
    if (m_context)
        m_context->setBiasFromXY(xy);
}

krLinear::Point2 TransformWarpManip::getBiasXYFromUV(const krLinear::Point2& uv) const
{
    return m_context ? m_context->getBiasXYFromUV(uv) : krLinear::Point2(0.0, 0.0);
}

bool TransformWarpManip::isBiasGlued() const { return m_context && m_context->isBiasGlued(); }

void TransformWarpManip::setBiasGlued(bool on)
{
    if (m_context)
        m_context->setBiasGlued(on);
}

bool TransformWarpManip::getBiasCorners(krLinear::Point2 (&corners)[4]) const
{
    // On false the caller's array is left as it was.
    if (!m_context)
        return false;
    for (int i = 0; i < 4; ++i)
        corners[i] = m_context->getCornerPoint2(Corner(i));
    return true;
}

bool TransformWarpManip::getBiasUVOfXY(const krLinear::Point2& xy, krLinear::Point2& uv) const
{
    // Without an engine no point of the canvas maps into the texture.
    WarpEngine* engine = m_context ? m_context->getWarpEngine() : nullptr;
    float u = 0.0f, v = 0.0f;
    if (!engine || !engine->getUVFromPoint(xy, u, v, true))
        return false;
    uv = krLinear::Point2(u, v);
    return true;
}

void TransformWarpManip::getBiasCurves(std::vector<epCommonModel::NurbsCurve*>& out) const
{
    // Adds to the caller's list without clearing it, and adds nothing when there is no context.
    for (int i = 0; m_context && i < 4; ++i)
        out.push_back(m_context->getResultCurve(Side(i)));
}

krRTB::SignalVoid* TransformWarpManip::biasRestoredSignal() const
{
    return m_context ? &m_context->stateRestored : nullptr;
}

epKernel::ManipulatorBase* TransformWarpManip::biasReference() const
{
    return m_context && m_context->getTransformContext() ? m_transformManip : nullptr;
}

double TransformWarpManip::biasHandleSize(const BiasPointManip& handle) const
{
    // A size of 0 means the handle is not shown. That is the case in mode 0, when the affine
    // handles are switched off, and while the affine manipulator is busy, unless this very handle
    // is the one receiving events.
    const bool shown = m_context && m_transformManip && m_context->getTransformMode() != 0 &&
                       m_transformManip->showAllChildren() &&
                       (handle.isReceivingEvents() || m_transformManip->getState() == TransformManip::eIdle);
    return shown ? m_transformManip->getBoxSize() : 0.0;
}

bool TransformWarpManip::showsBiasButtons() const
{
    return m_transformManip && m_transformManip->getState() == TransformManip::eMovingBiasPoint;
}

void TransformWarpManip::setMovingBias(bool on)
{
    // The bias drag is kept as a state of the affine manipulator rather than a flag here, so
    // needShowBorders(), biasHandleSize() and showsBiasButtons() all follow from it.
    if (m_transformManip)
        m_transformManip->setState(on ? TransformManip::eMovingBiasPoint : TransformManip::eIdle);
}

void TransformWarpManip::applyBias(const krString::DynamicIString& name)
{
    if (TransformContext* transform = m_context ? m_context->getTransformContext() : nullptr)
        transform->apply(name);
}

void TransformWarpManip::nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event)
{
    if (m_transformManip)
        m_transformManip->nonManipEvent(call, event);
}

ScaleCurveManip* TransformWarpManip::sideHandle(int side) const
{
    // A lookup, not operator[], so that asking for an unknown side gives null and adds no entry.
    auto at = m_sides.find(side);
    return at == m_sides.end() ? nullptr : at->second;
}

void TransformWarpManip::cornerPointManipHighlightChanged(const ScalePointManip* handle)
{
    // The two sides that meet at each corner: corner 0 joins sides 0 and 1, corner 1 joins sides 2
    // and 1. A null handle becomes corner -1 and is dropped by the range test.
    static const int kSides[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};
    const int corner = handle ? handle->getCorner() : -1;
    if (corner < 0 || corner > 3)
        return;
    const bool lit = handle->isDrawnActive() || handle->dragging();
    for (int s : kSides[corner])
        if (ScaleCurveManip* side = sideHandle(s))
            side->cornerPointHighlighted(lit);
}

void TransformWarpManip::transformModeChanged(int mode)
{
    if (!m_context)
        return;
    // Two passes, so that all four boundaries have their solve mode before the first of them gets
    // the new transform mode. Solve mode 1 goes with mode 2 only.
    static const int kOrder[4] = {3, 0, 2, 1};
    for (int s : kOrder)
        if (auto* b = m_context->getBoundaryContext(Side(s)))
            b->setSolveMode(mode == 2 ? 1 : 0);
    for (int s : kOrder)
        if (auto* b = m_context->getBoundaryContext(Side(s)))
            b->setTransformMode(mode);
}

void TransformWarpManip::showAllPointCurveManipulators(bool on)
{
    // Looks at direct children only and picks them by type, so the affine manipulator keeps its
    // own visibility.
    for (int i = 0; i < getNumChildren(); ++i) {
        epKernel::ManipulatorBase* child = getChild(i);
        if (dynamic_cast<epCommonModel::PointManip*>(child) || dynamic_cast<epCommonModel::CurveManip*>(child) ||
            dynamic_cast<epCommonModel::DeleteHandleManip*>(child) || dynamic_cast<BiasPointManip*>(child))
            child->setVisible(on);
    }
}

void TransformWarpManip::start(epKernel::OccurrenceRoot* root)
{
    if (m_context) {
        m_context->setResampleQuality(0);
        // Called by hand once, because modeChanged reports later changes only and is not connected
        // until further down.
        transformModeChanged(m_context->getTransformMode());
        for (int s : {3, 0, 2, 1}) {
            auto* side = new ScaleCurveManip(this, Side(s));
            addChild(kr::Reference<epKernel::ManipulatorBase>(side));
            // A plain pointer for lookup by side; the child list holds the counted reference.
            m_sides[s] = side;
            side->setContext(m_context->getBoundaryContext(Side(s)));
        }
        m_transformManip = new TransformManip(krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0));
        // The context has to be there before the affine manipulator starts, because its start()
        // adds no handles without one.
        m_transformManip->setContext(m_context->getTransformContext());
        addChild(kr::Reference<epKernel::ManipulatorBase>(m_transformManip));
        for (int c : {3, 2, 0, 1}) {
            epCommonModel::Point3d* point = m_context->getCorner(Corner(c));
            if (!point)
                continue;
            auto* corner = new ScalePointManip(point, Corner(c), this);
            // Corner c lies on side c as well as on one neighbour, so the side with the same
            // number can serve as its boundary.
            corner->setContext(m_context->getBoundaryContext(Side(c)));
            // The box is read through its four corners throughout, so these points are not open to
            // deletion as others on the curve may be.
            corner->setCanDelete(false);
            addChild(kr::Reference<epKernel::ManipulatorBase>(corner));
        }
        // The connections are kept so that end() can undo them.
        m_modeConnection = m_context->modeChanged.connect(this, &TransformWarpManip::transformModeChanged);
        m_imageConnection = m_context->imageChanged.connect(this, &TransformWarpManip::updateKCurveDrawers);
        // The bias handle belongs to the affine manipulator's family.
        m_transformManip->addChild(kr::Reference<epKernel::ManipulatorBase>(new BiasPointManip(this)));
        createKCurveDrawers(root);
        for (const kr::Reference<epCommonModel::PolylineDrawManip>& d : m_drawers)
            addChild(kr::Reference<epKernel::ManipulatorBase>(d.get()));
    }
    // False switches the selection effect off for the session; end() passes true to bring it back.
    updateSelectionHighlight(root ? root->getSelectionSet() : nullptr, false);
    epCommonModel::Manipulator::start(root);
}

void TransformWarpManip::end(epKernel::OccurrenceRoot* root)
{
    updateSelectionHighlight(root ? root->getSelectionSet() : nullptr, true);
    // Disconnected before anything is torn down, so that a change of mode or image cannot call
    // into a manipulator whose session is over.
    if (m_context && m_modeConnection)
        m_context->modeChanged.disconnect(m_modeConnection);
    if (m_context && m_imageConnection)
        m_context->imageChanged.disconnect(m_imageConnection);
    m_modeConnection = m_imageConnection = nullptr;
    epCommonModel::Manipulator::end(root);
    clearKCurveDrawers(root);
    // Cleared last. The methods that use this pointer test it, so after the session they report no
    // borders, no bias buttons and a bias handle of size 0.
    m_transformManip = nullptr;
}

void TransformWarpManip::createKCurveDrawers(epKernel::OccurrenceRoot* root)
{
    if (!root || !m_context)
        return;
    auto add = [&](const kr::vector<const epCommonModel::Polyline2d*>& curves, float alpha) {
        for (const epCommonModel::Polyline2d* curve : curves) {
            kr::Reference<epCommonModel::PolylineDrawManip> d(new epCommonModel::PolylineDrawManip(curve, 0, 0));
            d->setColor(krUtil::Color(0.0f, 0.7f, 1.0f, alpha));
            d->setLineWidth(1.0f);
            m_drawers.push_back(d);
        }
    };
    kr::vector<const epCommonModel::Polyline2d*> curves;
    VectorLayer* layer = m_context->getSingleVectorLayer();
    if (layer && layer->isSelectiveTransform()) {
        // The warped copies, and faintly the curves they came from.
        layer->getTransformKCurves(curves, false);
        add(curves, 1.0f);
        // The list is reused, so it is emptied first; the faint pass should hold the source curves
        // alone.
        curves.clear();
        layer->getTransformKCurves(curves, true);
        add(curves, 0.2f);
        return;
    }
    m_context->getAllVisibleGuideCurves(curves);
    add(curves, 1.0f);
}

void TransformWarpManip::clearKCurveDrawers(epKernel::OccurrenceRoot* root)
{
    for (const kr::Reference<epCommonModel::PolylineDrawManip>& d : m_drawers) {
        // Each drawer is ended before it leaves the child list. m_drawers still holds a reference
        // meanwhile, so the object stays valid until clear().
        d->end(root);
        removeChild(d.get());
    }
    m_drawers.clear();
}

void TransformWarpManip::updateKCurveDrawers()
{
    // Only marks the existing drawers for a redraw. It makes no new ones, so the set of curves
    // stays the one chosen in start().
    for (const kr::Reference<epCommonModel::PolylineDrawManip>& d : m_drawers)
        d->setModified();
}

void TransformWarpManip::updateSelectionHighlight(epKernel::SelectionSet* set, bool enable)
{
    if (!set)
        return;
    for (epKernel::SelectionSet::Iterator it = set->getIterator(); it.valid(); it.next()) {
        epKernel::Entity* entity = (*it)->getEntityOcc().getEntity();
        epCommonModel::SelectionEntityAttribute* attribute = epCommonModel::SelectionEntityAttribute::of(entity);
        if (!attribute)
            continue;
        // The attribute stores the opposite sense, hence the negation. Entities without the
        // attribute are skipped.
        attribute->disableSelectionEffect(!enable);
        // Announces a change of appearance, since setting the flag alone tells the entity's
        // listeners nothing.
        epKernel::EntityModification m(entity, epKernel::Entity::eAppearance);
        entity->getSignal().emit(m);
    }
}

void TransformWarpManip::startInteraction()
{
    if (m_context)
        m_context->setResampleQuality(0);
    const bool mine = isReceivingEvents();
    const bool affine = m_transformManip && m_transformManip->isReceivingEvents();
    // One of the warp handles is being dragged: the affine handles go away, the corners and sides
    // stay.
    if (mine && !affine) {
        if (m_transformManip)
            m_transformManip->setShowAllChildren(false);
        showAllPointCurveManipulators(true);
        if (m_context)
            m_context->setBorderChanged();
    } else if (!mine && !affine && m_transformManip && m_transformManip->getState() == TransformManip::eDragging) {
        // A free drag from outside the handles. Neither manipulator receives events then, so the
        // affine manipulator's state is what gives it away.
        showAllPointCurveManipulators(false);
    }
    // The third case, an affine handle in use: the borders take the place of the corner and side
    // handles.
    if (needShowBorders())
        showAllPointCurveManipulators(false);
    epCommonModel::Manipulator::startInteraction();
}

void TransformWarpManip::endInteraction()
{
    // Brings both families back without asking which case hid them, so it undoes all three
    // branches of startInteraction().
    if (m_transformManip)
        m_transformManip->setShowAllChildren(true);
    showAllPointCurveManipulators(true);
    epCommonModel::Manipulator::endInteraction();
}

SwitchModeManip::SwitchModeManip(TransformWarpManip* owner) : m_owner(owner) {}

SwitchModeManip::~SwitchModeManip() = default;

void SwitchModeManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    TransformWarpContext* warp = m_owner ? m_owner->getContext() : nullptr;
    TransformContext* xf = warp ? warp->getTransformContext() : nullptr;
    TransformManip* composite = m_owner->getTransformManipulator();
    if (!xf || !composite)
        return;
    const bool fresh = m_item.isNull();
    if (fresh)
        m_item = createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                  epCommonModel::DrawItem::eSlab3);
    m_direction.updateSigns(xf->getScale());
    const double zoom = handleZoom(context);
    // The mesh is rebuilt only for a new item or a changed zoom. A zoom that is zero, negative or
    // not finite leaves the old mesh alone, as dividing by it would give no usable size.
    if ((fresh || std::fabs(zoom - m_zoom) >= krLinear::epsilonTol) && zoom > 0.0 && std::isfinite(zoom)) {
        // Divided by the zoom to keep its size on the screen: the box size of 6 gives a half width
        // of 3 at zoom 2.
        const float b = static_cast<float>(composite->getBoxSize() / zoom);
        const float range[2] = {-b, b};
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        krGeom::constructSquare(range, -0.5f, 2, *mesh, false);
        // A quarter radius towards -X and -Y of the pivot.
        const krLinear::Vector2 s = m_direction.initialSigns();
        // At zoom 2 the radius of 72 gives d = -72 / 8 = -9 along both axes. The initial signs are
        // used, so the square stays on its side when the scale is mirrored.
        const double d = -composite->getRadius() / (4.0 * zoom);
        krLinear::AffineMatrix move(1.0);
        move.translate(d * s[0], d * s[1], 0.0);
        krGeom::meshTransform(*mesh, krLinear::AffineMatrixFlt(move));
        m_item->mesh(mesh.get());
        m_zoom = zoom;
    }
    krUtil::Color8 c;
    if (context.color(this, c)) {
        // Alpha 0 makes the square invisible while the affine handles are switched off, without
        // removing the item.
        const float alpha = composite->showAllChildren() ? 127.0f / 255.0f : 0.0f;
        m_item->color(krUtil::Color(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, alpha),
                      context.getDrawItemState(this));
    }
    // Set on every update, so a moved pivot or a new rotation needs no new mesh.
    m_item->transform(handleFrame(xf->getPivot(), xf->getRotation(), !xf->isGlobalMode()));
}

bool SwitchModeManip::manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    // Acts on the release and steps the mode round, 0 to 1 to 2 and back to 0. Other events are
    // taken too, but change nothing.
    if (event.isButtonRelease() && m_owner)
        if (TransformWarpContext* warp = m_owner->getContext())
            warp->setTransformMode((warp->getTransformMode() + 1) % 3);
    return true;
}

}  // namespace epIllustration
