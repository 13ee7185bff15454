/*
 * Draws a square button beside a curve point, turned to the curve's tangent and held at a constant
 * pixel size. DeleteHandleManip takes the mouse events and passes updates, state and visibility on
 * to its interaction object, which holds the draw item. Setters and curve changes only mark the
 * interaction dirty, and a state change only picks another image. The next handleUpdate compares
 * these and the view scale with what is shown, then either rebuilds the quad or merely moves it.
 * All handles share the images and cursor of one static record.
 */
#include "AddIns/CommonModel/Display/DeleteHandle.h"

#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

namespace {

const char* const kDeleteGroup = "ui|epCommonModel|DirectionPointManip";

struct ChDeleteRecord {
    bool loaded = false;
    krImage::Image* normal = nullptr;
    krImage::Image* highlight = nullptr;
    krImage::Image* preHighlight = nullptr;
    krUI::Cursor* cursor = nullptr;
};

ChDeleteRecord& deleteRecord()
{
    static ChDeleteRecord r;
    return r;
}

// Until the group exists the record stays unloaded and is looked up again.
void loadDeleteRecord()
{
    ChDeleteRecord& r = deleteRecord();
    if (r.loaded || !epSupport::ResourceManager::getInstance().findNode(krString::CString(kDeleteGroup)))
        return;
    Resources& res = Resources::getInstance();
    const krString::CString group(kDeleteGroup);
    r.normal = res.getImage(group, krString::CString("delete"));
    r.highlight = res.getImage(group, krString::CString("delete_highlight"));
    r.preHighlight = res.getImage(group, krString::CString("delete_pre_highlight"));
    r.cursor = res.getCursor(group, krString::CString("Point_Remove"));
    r.loaded = true;
}

}  // namespace

// Gives the clockwise angle from +Y to d in the XY plane. The Z of the cross product is d's X and
// the dot product is d's Y, so (0, 1, 0) gives 0, (1, 0, 0) gives pi / 2 and (-1, 0, 0) gives -pi
// / 2.
double angleFromY(const krLinear::Vector& d)
{
    const krLinear::Vector y(0.0, 1.0, 0.0);
    return std::atan2(krLinear::cross(d, y)[2], krLinear::dot(y, d));
}


kr::Reference<krGeom::CompactMesh> makeImageQuad(double s, const krImage::Image* image, float z, bool collapsed)
{
    // Dividing by s turns pixels into world units: at s = 2 the half side is 2.5, so the square is
    // 5 units or 10 pixels wide. A collapsed quad starts from a range of zero width.
    const float c = collapsed ? 0.0f : static_cast<float>(5.0 / s);
    const float range[2] = {-c, c};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructSquare(range, z, 2, *mesh, true);
    fitMeshToImage(range, image, *mesh, s);
    return mesh;
}

DeleteHandleManipInteraction::DeleteHandleManipInteraction(const NurbsCurve* curve, Manipulator* parent,
                                                           Manipulator* owner, float depth)
    : m_parent(parent), m_owner(owner), m_depth(depth)
{
    loadDeleteRecord();
    if (m_owner)
        m_owner->setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    watch(curve);
    if (curve && curve->isValid())
        updateTangent();
}

DeleteHandleManipInteraction::~DeleteHandleManipInteraction()
{
    unwatch();
}

// Overwrites the curve and the connection without releasing them, so unwatch must run first if a
// curve is already watched.
void DeleteHandleManipInteraction::watch(const NurbsCurve* curve)
{
    m_curve = epSupport::WeakReference<const NurbsCurve>(curve);
    if (curve)
        m_connection = curve->getSignal().connect(this, &DeleteHandleManipInteraction::updateTangent);
}

void DeleteHandleManipInteraction::unwatch()
{
    // A curve that went took its connection with it.
    if (const NurbsCurve* curve = m_curve.get())
        curve->getSignal().disconnect(m_connection);
    m_connection = nullptr;
    m_curve = epSupport::WeakReference<const NurbsCurve>();
}

void DeleteHandleManipInteraction::setCurve(const NurbsCurve* curve)
{
    if (curve == m_curve.get())
        return;
    unwatch();
    watch(curve);
    updateTangent();
}

// Projects the parent's location onto the curve and stores the unit tangent there. The X axis
// stands in when there is no valid curve, the evaluation fails or the derivative is too short to
// divide by its length.
void DeleteHandleManipInteraction::updateTangent()
{
    const NurbsCurve* curve = m_curve.get();
    krLinear::Vector tangent(1.0, 0.0, 0.0);
    if (curve && curve->isValid()) {
        krLinear::Point location(0.0, 0.0, 0.0);
        if (m_parent)
            m_parent->getManipLocation(location);
        const double t = curve->project(location);
        krLinear::Point p;
        krLinear::Vector d;
        if (curve->evalTangent(t, p, d) && d.length() > krLinear::epsilonTol)
            tangent = d / d.length();
    }
    if (!m_dirty && (tangent - m_tangent).length() > krLinear::epsilonTol)
        m_dirty = true;
    m_tangent = tangent;
}

// Runs on the curve's signal. Shape changes that arrive while the owner is invisible are passed
// over; handleVisibilityChange computes the tangent afresh when it is shown again.
void DeleteHandleManipInteraction::updateTangent(epKernel::EntityModification& modification)
{
    if (modification.getType() != epKernel::Entity::eShape || !m_owner)
        return;
    if (m_owner->isSuspended() || !m_owner->isVisible())
        return;
    updateTangent();
}

void DeleteHandleManipInteraction::setPosition(double pixels)
{
    if (std::fabs(pixels - m_offset) >= krLinear::epsilonTol) {
        m_offset = pixels;
        m_dirty = true;
    }
}

void DeleteHandleManipInteraction::setIsHidden(bool hidden)
{
    if (hidden != m_hidden) {
        m_hidden = hidden;
        m_dirty = true;
    }
}

void DeleteHandleManipInteraction::setLeftHand(bool left)
{
    if (left != m_leftHand) {
        m_leftHand = left;
        m_dirty = true;
    }
}

// Sets no dirty flag: handleUpdate notices the new image because it differs from the one the draw
// item holds. Active wins over passive.
void DeleteHandleManipInteraction::handleStateChange()
{
    const ChDeleteRecord& r = deleteRecord();
    if (m_owner && m_owner->isDrawnActive())
        m_image = r.highlight;
    else if (m_owner && m_owner->isDrawnPassive())
        m_image = r.preHighlight;
    else
        m_image = r.normal;
}

void DeleteHandleManipInteraction::handleVisibilityChange()
{
    const bool visible = m_owner && m_owner->isVisible();
    if (visible)
        updateTangent();
    if (m_item)
        m_item->visible(visible);
}

krUI::Cursor* DeleteHandleManipInteraction::onCursorQuery(CallInfo&)
{
    return deleteRecord().cursor;
}

void DeleteHandleManipInteraction::handleUpdate(UpdateContext& context)
{
    const double s = get2DScale(context);
    // The world an item needs comes with the context, so the item is made at the first update.
    // Until then m_item is null, which the other methods test for.
    if (!m_item) {
        m_item = kr::Reference<DrawItem>(new DrawItem(context.callInfo().world(), m_owner, DrawItem::eNoEffect,
                                                      DrawItem::eSlab3));
        m_image = deleteRecord().normal;
        updateTangent();
        m_dirty = true;
    } else if (std::fabs(s - m_scale) < krLinear::epsilonTol && !m_dirty && m_item->image() == m_image) {
        updateManipPosition();
        return;
    }
    m_dirty = false;
    m_scale = s;
    const double theta = angleFromY(m_tangent);
    kr::Reference<krGeom::CompactMesh> quad = makeImageQuad(s, m_image, m_depth, m_hidden);
    // Without an image the height is 10 pixels, the side of the square that makeImageQuad starts
    // from.
    const double h = m_image ? m_image->ySize() : 10.0;
    krLinear::AffineMatrix m(1.0);
    // For a tangent along +X theta is pi / 2, so the right-hand angle is 0 and the button goes
    // straight down. With h = 10, an offset of 6 and s = 2 its centre lands at -2.5 - 3 = -5.5
    // units, 11 pixels off the point. The left-hand angle differs by a half turn, which puts the
    // button on the other side.
    m.rotateZ(m_leftHand ? -theta - M_PI / 2 : -theta + M_PI / 2);
    m.translate(0.0, -h / (2.0 * s) - m_offset / s, 0.0);
    // Rotation and offset go into the vertices before the item gets the mesh, because the item
    // computes its bounds on receiving it. The item's own transform then carries just the point's
    // location.
    krGeom::meshTransform(*quad, krLinear::AffineMatrixFlt(m));
    m_item->mesh(quad.get());
    m_item->image(m_image, DrawItem::eMinification1, DrawItem::eMagnification1);
    updateManipPosition();
}

void DeleteHandleManipInteraction::updateManipPosition()
{
    if (!m_item)
        return;
    if (m_parent)
        m_parent->getManipLocation(m_parentLocation);
    krLinear::AffineMatrix m(1.0);
    // Z stays 0 here since the depth is already in the quad's vertices.
    m.translate(m_parentLocation[0], m_parentLocation[1], 0.0);
    m_item->transform(m);
}

// The interaction keeps this manipulator as a plain pointer; a counted one would form a cycle with
// m_interaction and neither would be freed.
DeleteHandleManip::DeleteHandleManip(const NurbsCurve* curve, Manipulator* owner)
    : m_interaction(new DeleteHandleManipInteraction(curve, owner, this, -0.5f))
{
}

DeleteHandleManip::~DeleteHandleManip() = default;

void DeleteHandleManip::handleUpdate(UpdateContext& context)
{
    m_interaction->handleUpdate(context);
}

bool DeleteHandleManip::manipEvent(CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        m_pressed = true;
        deleteClicked.emit(this);
    } else if (event.isButtonRelease() && m_pressed) {
        m_pressed = false;
        // A listener may drop the last outside reference to this handle, so one is held until the
        // emit has returned.
        kr::Reference<DeleteHandleManip> hold(this);
        deleteReleased.emit(this);
    }
    return true;
}

krUI::Cursor* DeleteHandleManip::onCursorQuery(CallInfo& call)
{
    return m_interaction->onCursorQuery(call);
}

void DeleteHandleManip::handleStateChange()
{
    m_interaction->handleStateChange();
}

void DeleteHandleManip::handleVisibilityChange()
{
    m_interaction->handleVisibilityChange();
}

}  // namespace epCommonModel
