/*
 * Lets a user edit a constrained curve on the canvas: a press on the curve inserts a point, and
 * each inner point has a handle that drags or removes it. CurveManip changes the point list
 * through the context and adds or drops handles when the context signals the change, so edits,
 * undo and redo take the same path. Handles find one another through the child list of their
 * common parent, so most of this code does nothing without a parent. The context has to be set
 * before start, which connects the signals only when there is one. Point handles commit their work
 * with apply on button release.
 */
#include "AddIns/CommonModel/Display/ConstrainedCurveHandles.h"

#include <cmath>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterImage/Image.h"
#include "Tessellation/TessResults.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

namespace {

struct CcCursors {
    bool loaded = false;
    krUI::Cursor* scaleFree = nullptr;
    krUI::Cursor* pointMove = nullptr;
    krUI::Cursor* addPoint = nullptr;
};

const CcCursors& ccCursors()
{
    // One set shared by the whole process, filled on the first call. The flag is set last, after
    // the three lookups, and later calls return the stored pointers.
    static CcCursors c;
    if (!c.loaded) {
        Resources& r = Resources::getInstance();
        const krString::CString points("ui|epCommonModel|DirectionPointManip");
        c.scaleFree = r.getCursor(points, krString::CString("Scale_Free"));
        c.pointMove = r.getCursor(points, krString::CString("Point_Move"));
        c.addPoint = r.getCursor(krString::CString("ui|epCommonModel|CurveManip"), krString::CString("curveManip_addPt"));
        c.loaded = true;
    }
    return c;
}

krString::DynamicIString ccOperationName(const char* key, const char16_t* fallback)
{
    return krString::intern_dynamic(epKernel::AddIn::LclzGetLocalizedString(
        commonModelAddInObject(), krString::CString(key), krString::IString(fallback)));
}

// Takes the event's position in the pane through the call's own camera, so the result is in the
// coordinates that insertPoint and setPosition are given here.
krLinear::Point ccCanvasPoint(CallInfo& call, krUI::MouseEvent& event)
{
    krLinear::Point2 at;
    call.getEventPosition(at, &event);
    return getWorldPosition(&call.getCamera(), at);
}

}  // namespace

// ---- CurveManip -----------------------------------------------------------

CurveManip::CurveManip()
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    // The result is dropped on purpose: the call loads the cursors now, so that a later cursor
    // query finds them ready.
    ccCursors();
}

CurveManip::~CurveManip()
{
    // Covers a handle destroyed without a call to end; the curve and the context must not keep
    // callbacks to it.
    disconnectAll();
}

void CurveManip::setContext(ConstrainedCurveContext* context)
{
    m_context = context;
    if (!context)
        return;
    // This comes before initPointManips because addPointManip returns without making a handle
    // while this one has no parent.
    context->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
    initPointManips();
}

void CurveManip::initPointManips()
{
    if (!m_context)
        return;
    const kr::vector<kr::Reference<Point3d>>& points = m_context->getPoints();
    // The end points get no handle here. With five points the loop covers 1, 2 and 3; with two or
    // fewer it covers none.
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i)
        addPointManip(points[i].get(), false);
}

void CurveManip::addPointManip(Point3d* point, bool activate)
{
    epKernel::ManipulatorBase* parent = getParent();
    if (!parent || !point)
        return;
    // Undo and redo can report a point whose handle is still among the children, so during a
    // replay the children are searched first and a second handle for the same point is not made.
    const bool replaying = epKernel::TxnHelper::instance().isUndoingRedoing();
    if (replaying)
        for (int i = 0; i < parent->getNumChildren(); ++i)
            if (auto* other = dynamic_cast<PointManip*>(parent->getChild(i)))
                if (other->getPoint() == point)
                    return;
    // A replayed insertion has no mouse press behind it, so its handle must neither start in the
    // dragging state nor be activated.
    const bool live = activate && !replaying;
    kr::Reference<PointManip> handle(new PointManip(point, live));
    // The order matters: addDeleteHandle reads the result curve from the context and needs the
    // parent, so both the context and the parent link come before it.
    handle->setContext(m_context);
    parent->addChild(handle.get());
    handle->addDeleteHandle();
    if (live)
        handle->activateManip();
}

void CurveManip::start(epKernel::OccurrenceRoot* root)
{
    if (m_context) {
        m_meshNeeded = false;
        // The curve is fetched anew on each start, since disconnectAll clears the pointer. The
        // handler and the connections made here are undone there, and a new one needs its
        // counterpart in that method.
        m_resultCurve = m_context->getResultCurve();
        if (m_resultCurve) {
            m_resultCurve->handler(this);
            m_curveConnection = m_resultCurve->getSignal().connect(this, &CurveManip::onCurveModified);
        }
        curveSolveModeChanged(m_context->getSolveMode());
        m_solveConnection = m_context->m_solveModeChanged.connect(this, &CurveManip::curveSolveModeChanged);
        m_addedConnection = m_context->m_pointAdded.connect(this, &CurveManip::onPointAdded);
        m_removedConnection = m_context->m_pointRemoved.connect(this, &CurveManip::onPointRemoved);
    }
    Manipulator::start(root);
}

void CurveManip::disconnectAll()
{
    // Runs from both end and the destructor. The curve is released before its pointer is cleared,
    // and the cleared pointer makes a second call skip this block. It also makes the next
    // handleUpdate of a visible handle drop the curve's draw item.
    if (m_resultCurve) {
        m_resultCurve->handler(nullptr);
        m_resultCurve->getSignal().disconnect(m_curveConnection);
    }
    m_resultCurve = nullptr;
    m_curveConnection = nullptr;
    if (m_context) {
        m_context->m_solveModeChanged.disconnect(m_solveConnection);
        m_context->m_pointAdded.disconnect(m_addedConnection);
        m_context->m_pointRemoved.disconnect(m_removedConnection);
    }
    m_solveConnection = m_addedConnection = m_removedConnection = nullptr;
}

void CurveManip::end(epKernel::OccurrenceRoot* root)
{
    disconnectAll();
    m_meshNeeded = false;
    Manipulator::end(root);
}

void CurveManip::onPointAdded(epKernel::Entity* point)
{
    // Asks for activation, so that a point inserted by a press goes straight into a drag;
    // addPointManip refuses that during undo and redo.
    addPointManip(Point3d::getAsPoint3d(point), true);
}

void CurveManip::onPointRemoved(epKernel::Entity* point)
{
    epKernel::ManipulatorBase* parent = getParent();
    if (!parent)
        return;
    for (int i = 0; i < parent->getNumChildren(); ++i) {
        auto* handle = dynamic_cast<PointManip*>(parent->getChild(i));
        if (handle && handle->getPoint() == point) {
            // Keeps the handle alive through both removals. Its delete button is a sibling, not a
            // child, so it has to be taken out separately, and first, while the handle can still
            // reach it. The loop ends right after, as the removal shifts the child indexes.
            kr::Reference<PointManip> hold(handle);
            handle->removeDeleteHandle();
            parent->removeChild(handle);
            return;
        }
    }
}

void CurveManip::onCurveModified(epKernel::EntityModification&)
{
    // Only sets a flag; handleUpdate builds the mesh. Several changes between two updates
    // therefore cost one rebuild.
    m_meshNeeded = true;
    modified();
}

void CurveManip::curveSolveModeChanged(int)
{
    // The mode's value is not used. A change in the curve's shape arrives through onCurveModified,
    // which is what marks the mesh as stale.
    modified();
}

krUI::Cursor* CurveManip::onCursorQuery(CallInfo&)
{
    if (!m_context)
        return nullptr;
    switch (m_context->getTransformMode()) {
    case 0:
        return ccCursors().scaleFree;
    case 1:
        return ccCursors().pointMove;
    case 2:
        return ccCursors().addPoint;
    default:
        return nullptr;
    }
}

PointManip* CurveManip::pointHandleAt(CallInfo& call, krUI::MouseEvent& event)
{
    epKernel::ManipulatorBase* parent = getParent();
    if (!parent || !m_context)
        return nullptr;
    // Within the handle's picture on the screen, whatever the zoom.
    constexpr double kHandlePixels = 5.0;
    krLinear::Point2 at;
    call.getEventPosition(at, &event);
    const krLinear::Point p = getWorldPosition(&call.getCamera(), at);
    // A second pane point one pixel to the right gives the canvas length of a pixel. If a pixel
    // spans 0.5 units, the reach is 5 * 0.5 = 2.5 units. Taking the hypotenuse of both differences
    // keeps this right when the view is rotated.
    const krLinear::Point q = getWorldPosition(&call.getCamera(), krLinear::Point2(at[0] + 1.0, at[1]));
    const double perPixel = std::hypot(q[0] - p[0], q[1] - p[1]);
    const double reach = kHandlePixels * perPixel;
    const kr::vector<kr::Reference<Point3d>>& points = m_context->getPoints();
    for (int i = 0; i < parent->getNumChildren(); ++i) {
        auto* handle = dynamic_cast<PointManip*>(parent->getChild(i));
        if (!handle || !handle->isVisible() || handle->isHidden())
            continue;
        const krLinear::Point& h = handle->getPoint()->evalPoint();
        if (std::hypot(h[0] - p[0], h[1] - p[1]) >= reach)
            continue;
        // The parent may also hold handles for points outside this context's list, and those must
        // not take the press. The first match in child order wins, not the nearest.
        for (const kr::Reference<Point3d>& point : points)
            if (point.get() == handle->getPoint())
                return handle;
    }
    return nullptr;
}

bool CurveManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m)
{
    if (event.isButtonPress()) {
        const krLinear::Point p = ccCanvasPoint(call, event);
        // The curve runs through its points, so a press on a point's middle
        // can reach the curve as well: that point takes the drag, rather
        // than a second point being made on top of it.
        if (PointManip* handle = pointHandleAt(call, event)) {
            // The press is passed on whole, so the point handle runs its own press branch,
            // including the Ctrl case. No interaction is started on the curve handle on this path.
            kr::Reference<PointManip> hold(handle);
            handle->activateManip();
            return handle->manipEvent(call, event, m);
        }
        if (m_context) {
            startInteraction();
            // The tool reports the new point; its handle, activated, takes the drag.
            if (Point3d* q = m_context->insertPoint(p))
                m_context->startDragPoint(q);
        }
    } else if (event.isButtonRelease()) {
        endInteraction();
    }
    return true;
}

void CurveManip::handleUpdate(UpdateContext& context)
{
    if (!isVisible())
        return;
    const krTess::CurveData* data = nullptr;
    if (m_resultCurve && m_resultCurve->isValid())
        data = TessellationManager::getInstance().getCurveTessellation(m_resultCurve);
    if (!data) {
        // Without a valid, tessellated curve the old item is dropped, so no outdated curve stays
        // on screen. A new item is made once there is data again.
        m_curveItem = kr::Reference<DrawItem>();
        return;
    }
    if (!m_curveItem) {
        m_curveItem = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
        // A fresh item has no mesh yet, so one is built even if the curve has not changed.
        m_meshNeeded = true;
    }
    if (m_meshNeeded) {
        kr::Reference<krGeom::CompactMesh> mesh(krTess::createMesh(data));
        m_curveItem->mesh(mesh.get());
        m_meshNeeded = false;
    }
    const ColorDefn& colors = getStandardColors();
    // Set on every pass that gets this far, because the active state can change while the mesh
    // stays the same.
    m_curveItem->color(krUtil::Color(isDrawnActive() ? colors.active : colors.normal), DrawItem::eDefaultState);
}

void CurveManip::handleVisibilityChange()
{
    if (m_curveItem)
        m_curveItem->visible(isVisible());
}

// ---- PointManip -----------------------------------------------------------

PointManip::PointManip(Point3d* point, bool dragging) : m_point(point), m_dragging(dragging)
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

PointManip::~PointManip() = default;

void PointManip::setContext(ConstrainedCurveContext* context)
{
    m_context = context;
    if (context)
        m_meshMode = context->getTransformMode();
}

bool PointManip::isHidden() const
{
    // With no context nothing is hidden. A point that cannot be deleted stays shown in every mode.
    if (!m_context)
        return false;
    const int mode = m_context->getTransformMode();
    if (mode != 0 && mode != 1)
        return false;
    return m_canDelete;
}

void PointManip::setCanDelete(bool on)
{
    // Switching this back on does not restore the delete handle; that takes a call to
    // addDeleteHandle.
    m_canDelete = on;
    if (!on)
        removeDeleteHandle();
}

void PointManip::addDeleteHandle()
{
    epKernel::ManipulatorBase* parent = getParent();
    // Does nothing for a fixed point, for one that already has a button, or before this handle has
    // been added to a parent.
    if (!m_canDelete || m_deleteHandle || !parent)
        return;
    kr::Reference<DeleteHandleManip> handle(
        new DeleteHandleManip(m_context ? m_context->getResultCurve() : nullptr, this));
    parent->addChild(handle.get());
    // A plain pointer that holds no reference, so it must be cleared when the button leaves the
    // parent, as removeDeleteHandle does.
    m_deleteHandle = handle.get();
    handle->deleteClicked.connect(this, &PointManip::deleteHandleClicked);
    handle->deleteReleased.connect(this, &PointManip::deleteHandleReleased);
}

void PointManip::removeDeleteHandle()
{
    if (!m_deleteHandle)
        return;
    // The local reference keeps the button alive until removeChild returns. The member is cleared
    // first, so a nested call finds nothing left to remove.
    kr::Reference<DeleteHandleManip> handle(m_deleteHandle);
    m_deleteHandle = nullptr;
    if (epKernel::ManipulatorBase* parent = handle->getParent())
        parent->removeChild(handle.get());
}

void PointManip::deleteHandleClicked(DeleteHandleManip*)
{
    // Only marks the point. Removal takes the button and its point handle out of the parent, so it
    // waits for the release.
    m_markedForRemoval = true;
}

void PointManip::deleteHandleReleased(DeleteHandleManip*)
{
    // Handles every marked point under the parent, not just this one. This handle may be gone
    // afterwards, so nothing that uses its members may follow.
    if (m_markedForRemoval)
        removeMarkedPoints(getParent(), m_context);
}

bool PointManip::removeMarkedPoints(epKernel::ManipulatorBase* parent, ConstrainedCurveContext* context)
{
    if (!parent || !context)
        return false;
    // Removing a point removes its handle from the parent: collect first.
    kr::vector<kr::Reference<PointManip>> marked;
    for (int i = parent->getNumChildren() - 1; i >= 0; --i) {
        auto* handle = dynamic_cast<PointManip*>(parent->getChild(i));
        if (handle && handle->m_markedForRemoval && handle->m_canDelete)
            marked.push_back(kr::Reference<PointManip>(handle));
    }
    bool removed = false;
    for (const kr::Reference<PointManip>& handle : marked) {
        // Cleared before the search, so a mark whose point turns out to be an end point, or is no
        // longer in the list, is not tried again later.
        handle->m_markedForRemoval = false;
        // The index is searched afresh for each handle because a removal shifts the rest: once
        // point 1 of five is gone, the former point 3 is at 2.
        const kr::vector<kr::Reference<Point3d>>& points = context->getPoints();
        // Never the first or the last point.
        for (int k = 1; k + 1 < static_cast<int>(points.size()); ++k)
            if (points[k].get() == handle->m_point) {
                // The call stands on the left of the "or" so that it still runs after an earlier
                // removal has succeeded.
                removed = context->removePoint(k) || removed;
                break;
            }
    }
    // One apply covers the whole batch, so several marked points are committed together.
    if (removed)
        context->apply(ccOperationName("tagRemovePoint", u"Remove Point"));
    return removed;
}

bool PointManip::coincidesWith(const krLinear::Point& p) const
{
    const krLinear::Point& q = m_point->evalPoint();
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    // Compares squares, which saves the root. An offset of (1, 1) gives 2 and coincides; (2, 0)
    // gives 4 and does not.
    return dx * dx + dy * dy < 4.0;
}

bool PointManip::getManipLocation(krLinear::Point& out) const
{
    out = m_point->evalPoint();
    return true;
}

krImage::Image* PointManip::selectImage(bool highlight)
{
    const bool warp = m_meshMode == 2;
    if (!highlight)
        return pointHandleImage(warp, 0);
    // Dragging takes precedence over the active state, so a dragged point keeps its own picture.
    if (m_dragging)
        return pointHandleImage(warp, 2);
    return pointHandleImage(warp, isDrawnActive() ? 1 : 0);
}

void PointManip::handleStateChange()
{
    // Only records the choice. The draw item gets the picture in handleUpdate, which compares it
    // with the one the item carries.
    if (m_pointItem)
        m_currentImage = selectImage(true);
}

void PointManip::handleVisibilityChange()
{
    if (m_pointItem)
        m_pointItem->visible(isVisible());
    // The point itself follows the handle's visibility, even before there is a draw item.
    m_point->setVisible(isVisible());
}

void PointManip::handleUpdate(UpdateContext& context)
{
    const bool hidden = isHidden();
    if (m_deleteHandle)
        m_deleteHandle->setIsHidden(hidden);
    const int mode = m_context ? m_context->getTransformMode() : 2;
    const double s = get2DScale(context);
    const bool existed = !m_pointItem.isNull();
    if (!existed)
        m_pointItem = createAffordance(context.callInfo(), true, DrawItem::eNoEffect, DrawItem::eSlab3);
    const bool modeChanged = mode != m_meshMode;
    // Stored before selectImage is called, because that reads it to choose the set of pictures.
    m_meshMode = mode;
    m_currentImage = selectImage(true);
    // The quad is rebuilt only when something it depends on has changed. m_shown is the opposite
    // of hidden, so the two being equal means that the state has flipped since the last build.
    if (!existed || std::fabs(s - m_meshScale) >= krLinear::epsilonTol || modeChanged ||
        m_pointItem->image() != m_currentImage || hidden == m_shown) {
        m_meshScale = s;
        m_pointItem->mesh(makeImageQuad(s, m_currentImage, -0.3f, hidden).get());
        m_pointItem->image(m_currentImage, DrawItem::eMinification1, DrawItem::eMagnification1);
        m_shown = !hidden;
    }
    const krLinear::Point& p = m_point->evalPoint();
    krLinear::AffineMatrix m(1.0);
    m.translate(p[0], p[1], p[2]);
    // A fixed point in mode 1 is a diamond.
    if (!m_canDelete && mode == 1)
        m.rotateZ(M_PI / 4);
    // Applied on every update, outside the test above, so a dragged point moves without a new
    // mesh.
    m_pointItem->transform(m);
}

bool PointManip::manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonPress()) {
        startInteraction();
        // Ctrl on a deletable point marks it instead of dragging it. On a fixed point Ctrl has no
        // effect and the press starts an ordinary drag.
        if (m_canDelete && event.isCtrlDown()) {
            m_markedForRemoval = true;
        } else if (m_context) {
            m_context->startDragPoint(m_point);
            m_dragging = true;
        }
    } else if (event.isButtonRelease()) {
        // Removing the marked point can drop the parent's reference to this handle while the
        // method is still running.
        kr::Reference<PointManip> hold(this);
        // The drag is closed before either branch below commits. CurveManip's press calls no apply
        // itself, so a newly inserted point is committed here, on the release that ends its drag.
        if (m_dragging && m_context)
            m_context->endDrag();
        m_dragging = false;
        endInteraction();
        // A marked point goes now, not in a later update pass; what did not
        // go was only marked, which commits nothing.
        if (m_markedForRemoval)
            removeMarkedPoints(getParent(), m_context);
        else if (m_context)
            m_context->apply(ccOperationName("tagAddPoint", u"Add Point"));
    } else if (event.isButtonDown() && m_dragging && m_context) {
        m_context->setPosition(ccCanvasPoint(call, event));
    }
    return true;
}

krUI::Cursor* PointManip::onCursorQuery(CallInfo&)
{
    return pointMoveCursor();
}

}  // namespace epCommonModel
