/*
 * Puts a colour chip on the centre line of a gradient fill and turns mouse input on it into edits
 * of the fill. The chip's type decides the route: a middle chip slides its key along the line
 * through the fill context, while start and end chips move the fill's ends through the tool.
 * m_position ties the chip to its key, so both have to change together. Press, drag and release
 * form one interaction, with its state in m_moving and m_lastMouse. Deletion is only marked here,
 * and drawing uses the stored point, angle and colour.
 */
#include "AddIns/Illustration/Manipulators/ColorPointManip.h"

#include <cmath>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "AddIns/Illustration/Tools/VectorFillContext.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxUtilities.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

// Images and cursor shared by all chips. They are looked up once, on first use, and a lookup that
// yields null is not repeated.
struct ChipResources {
    bool loaded = false;
    krImage::Image* arrow = nullptr;
    krImage::Image* color = nullptr;
    krImage::Image* highlight = nullptr;
    krImage::Image* preHighlight = nullptr;
    krUI::Cursor* drag = nullptr;
};

ChipResources& chipResources()
{
    static ChipResources r;
    if (!r.loaded) {
        const krString::CString group("ui|epIllustration|ColorPointManip");
        epCommonModel::Resources& res = epCommonModel::Resources::getInstance();
        r.arrow = res.getImage(group, krString::CString("ColorChip_arrow"));
        r.color = res.getImage(group, krString::CString("ColorChip_color"));
        r.highlight = res.getImage(group, krString::CString("ColorChip_highlight"));
        r.preHighlight = res.getImage(group, krString::CString("ColorChip_pre_highlight"));
        r.drag = res.getCursor(group, krString::CString("ColorChip_drag"));
        r.loaded = true;
    }
    return r;
}

// The centre line's parameter nearest to w, on a kernel copy of its spline.
bool chipClosest(const epCommonModel::NurbsCurve* line, const krLinear::Point& w, double& t)
{
    // A null or invalid line gives false and leaves t untouched, so callers must check the result
    // before using t.
    return line && line->isValid() && ColorPointManip::closestOnSpline(line->getSpline(), w, t);
}

// Gives null for children of other kinds; delete handles, for one, are added to the same parent as
// the chips.
ColorPointManip* asChip(epKernel::ManipulatorBase* m) { return dynamic_cast<ColorPointManip*>(m); }

}  // namespace

// A chip built with moving set is already in a drag, so it reacts to drag events without a press
// of its own. An anchor handle also registers itself with the tool.
ColorPointManip::ColorPointManip(FillWarpToolContext* tool, const krLinear::Point& point, double position, bool moving,
                                 EColorPointType type, const krUtil::Color& colour, bool anchorHandle)
    : m_tool(tool),
      m_point(point),
      m_position(position),
      m_moving(moving),
      m_anchorHandle(anchorHandle),
      m_type(type),
      m_color(colour)
{
    // The signal callbacks go through m_client, so its owner is set before start or
    // addDeleteHandle can connect anything.
    m_client.owner = this;
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    chipResources();
    if (anchorHandle && tool)
        tool->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
    if (moving)
        m_lastMouse = krLinear::Point2(point[0], point[1]);
}

ColorPointManip::~ColorPointManip() = default;

// Returns true only when the kernel reports 0; t has no meaning otherwise. The search works on a
// copy of w, so the caller's point stays as it was.
bool ColorPointManip::closestOnSpline(const krNUX::nuxCompactSpline& spline, const krLinear::Point& w, double& t)
{
    nux_spline* k = spline.toNUX();
    if (!k)
        return false;
    krLinear::Point p = w;
    t = 0.0;
    const int rc = krNUX::closestPoint(k, p, t);
    // The kernel spline belongs to this function and is freed whether or not the search succeeded.
    nux_delete(&k);
    return rc == 0;
}

// Finds a position for the key at own, as near to p as the steps allow, that no other key holds.
// Keys are looked up by position, so two at the same place could not be told apart. When nothing
// is free the result is false and out is not written.
bool ColorPointManip::freeSlidePosition(const FillToolContext& fill, double own, double p, double& out)
{
    const auto taken = [&](double x) {
        for (int i = 0; i < fill.getColorSequenceSize(); ++i) {
            const double at = fill.getColorSequenceIndex(i).position;
            // The key being moved must not block itself, so a small move or none at all still
            // counts as free.
            if (std::fabs(at - own) < 1e-8)
                continue;
            if (std::fabs(at - x) < 1e-8)
                return true;
        }
        return false;
    };
    if (!taken(p)) {
        out = p;
        return true;
    }
    // Tries both sides at each distance, the one toward the middle first. A taken 0.8 is followed
    // by 0.79, 0.81, 0.78 and so on; a taken 1.0 goes to 0.99, since the search accepts only
    // values strictly between 0 and 1. A hundred steps of 0.01 are enough to cross the whole
    // range.
    const double inward = p > 0.5 ? -0.01 : 0.01;
    for (int step = 1; step <= 100; ++step)
        for (const double dir : {inward, -inward}) {
            const double x = p + dir * step;
            if (x > 0.0 && x < 1.0 && !taken(x)) {
                out = x;
                return true;
            }
        }
    return false;
}

void ColorPointManip::setPoint(const krLinear::Point& p)
{
    if (p != m_point)
        m_point = p;
}

// Compares squared distances, so the limit is 2 world units, itself excluded: an offset of (1, 1)
// gives 2 and matches, (2, 0) gives 4 and does not. z is ignored.
bool ColorPointManip::coincidesWith(const krLinear::Point& p) const
{
    const double dx = p[0] - m_point[0], dy = p[1] - m_point[1];
    return dx * dx + dy * dy < 4.0;
}

bool ColorPointManip::getManipLocation(krLinear::Point& out) const
{
    out = m_point;
    return true;
}

krUI::Cursor* ColorPointManip::onCursorQuery(epCommonModel::CallInfo&) { return chipResources().drag; }

krImage::Image* ColorPointManip::selectImage() const
{
    // The condition groups as (active or selected), so either state is enough for the highlight.
    return isDrawnActive() || m_selected ? chipResources().highlight : chipResources().color;
}

void ColorPointManip::placeDeleteHandle()
{
    // A highlighted chip places its handle at 12 instead of 9, so this has to run again whenever
    // the active or selected state changes.
    if (m_deleteHandle)
        m_deleteHandle->setPosition(isDrawnActive() || m_selected ? 12.0 : 9.0);
}

void ColorPointManip::handleStateChange()
{
    placeDeleteHandle();
    // Before the first handleUpdate there is no item yet; that update picks the right image
    // itself.
    if (m_chipItem)
        m_chipItem->image(selectImage(), epCommonModel::DrawItem::eMinification1,
                          epCommonModel::DrawItem::eMagnification1);
}

// Keeps at most one chip selected under a parent. An unchanged state returns early, with no notice
// to the tool and no effect on the siblings.
void ColorPointManip::setAsSelected(bool on)
{
    if (on == m_selected)
        return;
    if (m_tool)
        m_tool->notifyColorPosition(m_position);
    // Clears every selected chip of the parent, this one included when it is being switched off,
    // and refreshes each one's image and handle. The new state is set only afterwards, so the loop
    // cannot undo it.
    if (epKernel::ManipulatorBase* parent = getParent())
        for (int i = 0; i < parent->getNumChildren(); ++i)
            if (ColorPointManip* chip = asChip(parent->getChild(i)); chip && chip->m_selected) {
                chip->m_selected = false;
                chip->handleStateChange();
            }
    m_selected = on;
    handleStateChange();
}

void ColorPointManip::addDeleteHandle()
{
    if (!m_canDelete)
        return;
    kr::Reference<epCommonModel::NurbsCurve> line = m_tool ? m_tool->getCenterLineEntity() : kr::Reference<epCommonModel::NurbsCurve>();
    kr::Reference<epCommonModel::DeleteHandleManip> handle(new epCommonModel::DeleteHandleManip(line.get(), this));
    handle->setLeftHand(true);
    handle->deleteClicked.connect(&m_client, &Client::onDelete);
    m_deleteHandle = handle.get();
    placeDeleteHandle();
    // The handle becomes a sibling of the chip, not its child, which is why removeDeleteHandle
    // also goes through the parent.
    if (epKernel::ManipulatorBase* parent = getParent())
        parent->addChild(kr::Reference<epKernel::ManipulatorBase>(handle.get()));
}

void ColorPointManip::removeDeleteHandle()
{
    if (!m_canDelete)
        return;
    if (epKernel::ManipulatorBase* parent = getParent(); parent && m_deleteHandle)
        parent->removeChild(m_deleteHandle);
    m_deleteHandle = nullptr;
}

// Only marks the chip, so neither chip nor handle is taken down inside the handle's own click
// signal. The colour bar's removeMarkedChips takes marked chips away together with their keys.
void ColorPointManip::deleteHandleClicked(epCommonModel::DeleteHandleManip*)
{
    if (m_canDelete)
        m_marked = true;
}

void ColorPointManip::start(epKernel::OccurrenceRoot* root)
{
    // The curve signal is connected for the time between start and end; end takes the connection
    // down before the base class finishes.
    if (m_tool)
        if (kr::Reference<epCommonModel::NurbsCurve> line = m_tool->getCenterLineEntity())
            line->getSignal().connect(&m_client, &Client::onCurve);
    Manipulator::start(root);
}

void ColorPointManip::end(epKernel::OccurrenceRoot* root)
{
    if (m_tool)
        if (kr::Reference<epCommonModel::NurbsCurve> line = m_tool->getCenterLineEntity())
            line->getSignal().disconnect(&m_client);
    Manipulator::end(root);
}

// Stores the direction of the centre line at the point nearest the end chip; handleUpdate applies
// it to the arrow. Every early return keeps the previous angle.
void ColorPointManip::updateToColorArrow()
{
    if (isSuspended() || !isVisible() || m_type != eEnd || !m_tool || !m_tool->isEnabled())
        return;
    kr::Reference<epCommonModel::NurbsCurve> line = m_tool->getCenterLineEntity();
    double t = 0.0;
    if (!chipClosest(line.get(), m_point, t))
        return;
    double P[3] = {0, 0, 0}, D1[3] = {0, 0, 0};
    line->getSpline().eval(t, P, D1);
    const double n = std::hypot(D1[0], D1[1]);
    // A zero or NaN tangent has no direction and would spoil the division below.
    if (!(n > 0.0))
        return;
    // Rounding can push the ratio just past 1, where acos gives NaN, hence the clamp. acos covers
    // only 0 to 180 degrees, so the sign of D1[1] picks the half: a tangent of (0, -3) gives 90
    // degrees, turned into -90.
    double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, D1[0] / n)));
    if (D1[1] < 0.0)
        angle = -angle;
    m_arrowAngle = angle;
}

void ColorPointManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    const double z = epCommonModel::get2DScale(context);
    bool fresh = false;
    if (!m_chipItem) {
        m_chipItem = createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3);
        m_colorItem = createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3);
        if (m_type == eEnd)
            m_arrowItem = createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3);
        fresh = true;
    }
    if (!m_chipItem || !m_colorItem)
        return;
    // Meshes depend only on the zoom, so moving or recolouring a chip does not rebuild them. A
    // zero, negative or non-finite scale is skipped because it would spoil the sizes.
    if ((fresh || std::fabs(z - m_lastZoom) >= krLinear::epsilonTol) && z > 0.0 && std::isfinite(z)) {
        m_lastZoom = z;
        // Half the side in world units for a chip 32 pixels wide: at z = 2 it is 8. The colour
        // disk takes 0.6 of it as its radius, 9.6 pixels at any zoom.
        const float h = float(16.0 / z);
        const float range[2] = {-h, h};
        kr::Reference<krGeom::CompactMesh> square(new krGeom::CompactMesh());
        krGeom::constructSquare(range, -0.3f, 2, *square, true);
        m_chipItem->mesh(square.get());
        m_chipItem->image(selectImage(), epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
        if (m_arrowItem) {
            m_arrowItem->mesh(square.get());
            m_arrowItem->image(chipResources().arrow, epCommonModel::DrawItem::eMinification1,
                               epCommonModel::DrawItem::eMagnification1);
        }
        kr::Reference<krGeom::CompactMesh> disk(new krGeom::CompactMesh());
        krGeom::constructDisk(krLinear::Point(0, 0, -0.2), 0.6f * h, 2, 10, *disk);
        m_colorItem->mesh(disk.get());
    }
    // Set on every update, since the point, the arrow angle and the colour can change while the
    // zoom stays the same.
    krLinear::AffineMatrix at(1.0);
    at.translate(m_point[0], m_point[1], 0.0);
    m_chipItem->transform(at);
    m_colorItem->transform(at);
    if (m_arrowItem) {
        krLinear::AffineMatrix turned(1.0);
        turned.rotateZ(m_arrowAngle);
        m_arrowItem->transform(turned * at);
    }
    m_colorItem->color(m_color, epCommonModel::DrawItem::eDefaultState);
}

// Moves the key of a middle chip to the place on the centre line nearest w. Other types return
// without a change, so manipEvent can call this for each of them.
void ColorPointManip::slide(const krLinear::Point& w)
{
    kr::Reference<epCommonModel::NurbsCurve> line = m_tool ? m_tool->getCenterLineEntity() : kr::Reference<epCommonModel::NurbsCurve>();
    double t = 0.0;
    if (!line || !chipClosest(line.get(), w, t))
        return;
    if (m_type != eMiddle)
        return;
    FillToolContext* fill = m_tool->getFillContext();
    FillInfo* info = fill ? fill->getFillInfo() : nullptr;
    // If the fill or its info is missing, near stays false and the method returns, so fill is
    // known to be non-null below.
    if (!info || info->getColorSequence().getKeyIndex(m_position) < 0) {
        // The key may sit within 1e-6 rather than 1e-8: look for it so.
        bool near = false;
        for (int i = 0; info && i < info->getColorSequenceSize(); ++i)
            near = near || std::fabs(info->getColorSequenceIndex(i).position - m_position) < 1e-6;
        if (!near)
            return;
    }
    double lo = 0.0, hi = 0.0;
    line->getSpline().getDomain(lo, hi);
    // Guards the division that maps the curve parameter to 0 to 1: with a domain of 2 to 6, t = 5
    // becomes 0.75.
    if (!(hi > lo))
        return;
    double p = 0.0;
    if (!freeSlidePosition(*fill, m_position, (t - lo) / (hi - lo), p))
        return;
    // moveColor finds the key by its old position, so m_position may be overwritten only after the
    // call.
    fill->moveColor(m_position, p);
    m_position = p;
}

bool ColorPointManip::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    const krLinear::Point w = epCommonModel::getWorldPosition(&call.getCamera(), event.getLocalXY());
    const krLinear::Point2 r(w[0], w[1]);
    if (event.isButtonPress()) {
        m_lastMouse = event.getLocalXY();
        startInteraction();
        setAsSelected(true);
        // Ctrl with a press marks a deletable chip and leaves before m_moving is set, so no move
        // of the start or end is begun.
        if (m_canDelete && event.isCtrlDown()) {
            m_marked = true;
            return true;
        }
        m_moving = true;
        if (m_tool && (m_type == eStart || m_type == eStartLike))
            m_tool->beginMoveStartPoint(r);
        else if (m_tool && m_type == eEnd)
            m_tool->beginMoveEndPoint(r);
        return true;
    }
    if (event.isButtonRelease()) {
        if (m_tool)
            m_tool->notifyColorPosition(m_position);
        // Clearing m_moving here lets the end call run once per drag, on the same side of the fill
        // that the press chose by type.
        if (m_moving) {
            m_moving = false;
            if (m_tool && (m_type == eStart || m_type == eStartLike))
                m_tool->endMoveStartPoint();
            else if (m_tool && m_type == eEnd)
                m_tool->endMoveEndPoint();
        }
        if (m_anchorHandle && m_tool)
            m_tool->setAnchorPoint(r, true);
        // Ended before the region test below, whose early return would otherwise leave the
        // interaction open.
        endInteraction();
        // For this type in a vector fill, a release where the region has no outer segments returns
        // without applying the change.
        if (m_type == eStartLike)
            if (auto* vector = dynamic_cast<VectorFillContext*>(m_tool)) {
                VectorFillContext::SegmentList visited, whiskers;
                if (vector->calculateRegionForPoint(krLinear::Point2Flt(float(r[0]), float(r[1])), visited, whiskers)
                        .outer.segments.empty())
                    return true;
            }
        if (m_tool)
            m_tool->apply(krString::intern_dynamic(epKernel::AddIn::LclzGetLocalizedString(
                getIllustrationAddInObject(), krString::CString("tagChangeColorPosition"),
                krString::IString(u"ChangeColorPosition"))));
        return true;
    }
    if (!event.isButtonActive())
        return true;
    // An anchor handle, or a chip that is not in a move, just follows the pointer without touching
    // the fill's keys.
    if (!m_moving || m_anchorHandle) {
        setPoint(w);
        return true;
    }
    slide(w);
    if (m_type == eMiddle || !m_tool)
        return true;
    // The previous pixel is projected with the current camera, so an event without real movement
    // is dropped. m_lastMouse advances only after an accepted move, so a rejected position does
    // not become the new reference.
    const krLinear::Point before = epCommonModel::getWorldPosition(&call.getCamera(), m_lastMouse);
    if (!m_tool->isValidStartEndPos(r) || (w[0] == before[0] && w[1] == before[1]))
        return true;
    m_tool->moveStartEndPoint(r);
    m_lastMouse = event.getLocalXY();
    return true;
}

}  // namespace epIllustration
