/*
 * Runs an editing session on a constrained curve, tying together the operator that makes it, the
 * result curve and an ordered point list whose positions serve as the operator's point role
 * indices. Starting either adopts an operator already set or builds one with a curve and at least
 * two points; ending lets them go. Changes to the points or the curve drop the cached projection,
 * because parameters depend on the shape. A signal from the watched curve refreshes tangents and
 * polyline. Undo and redo swap state with a snapshot, after which txnModify announces the inner
 * points that came or went.
 */
#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/SketchDrag.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

// The role index is the point's position in m_points, so the list and the operator's outputs have
// to be edited at the same index.
epDC::Role pointRole(int index) { return epDC::Role(PointSequenceOperator::s_rolePoint, index, true); }

bool undoingOrRedoing() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

// The result is empty when creation fails, so callers test it before putting it in the point list,
// whose entries are used without a null check.
kr::Reference<Point3d> newPoint(epDC::DCGroup* group, const krLinear::Point& position, bool transient)
{
    kr::Reference<Point3d> point = Point3d::create(position, group, 6);
    if (point.isNull())
        return point;
    if (transient)
        point->setTransient(true);
    point->setUniqueName(krString::IString(u"Point"));
    return point;
}

// Compares addresses, not coordinates: two points at the same position still count as different.
bool contains(const kr::vector<kr::Reference<Point3d>>& list, const Point3d* p)
{
    return std::any_of(list.begin(), list.end(), [p](const kr::Reference<Point3d>& q) { return q.get() == p; });
}

}  // namespace

void ConstrainedCurveContext::SplineDeleter::operator()(nux_spline* s) const
{
    // nux_delete takes the pointer's address; here that is the by-value parameter, so the owning
    // smart pointer's own copy is not touched.
    if (s)
        nux_delete(&s);
}

// ---- undo ----

kr::Reference<epKernel::ITxnState> ConstrainedCurveContext::ConstrainedCurveContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ConstrainedCurveContextTxnState());
}

bool ConstrainedCurveContext::ConstrainedCurveContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    // The void pointer stands for a TransactedObject, so it is cast to that base first and then
    // down; a direct cast to the context would skip any pointer adjustment between the two.
    auto* c = static_cast<ConstrainedCurveContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_operator = c->m_operator.get();
    m_curve = c->m_curve.get();
    m_points.clear();
    for (const kr::Reference<Point3d>& p : c->m_points)
        m_points.push_back(p.get());
    // An empty list gives null ends, and a single point is both first and last.
    m_first = m_points.empty() ? nullptr : m_points.front();
    m_last = m_points.empty() ? nullptr : m_points.back();
    return true;
}

// Works as a swap: the context takes the snapshot's operator, curve and points, and the snapshot
// takes what the context held. The same snapshot can therefore serve an undo and then the redo
// that reverses it.
bool ConstrainedCurveContext::ConstrainedCurveContextTxnState::restore(void* object, ETxnStateStatus status,
                                                                       ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<ConstrainedCurveContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Must come before m_curve is replaced: the watched curve is held only by a plain pointer, and
    // the reference being dropped may be the last one keeping it alive.
    if (c->m_curve.get() != m_curve)
        c->disconnectCurve();
    ConstrainedCurveOperator* const op = c->m_operator.get();
    c->m_operator = kr::Reference<ConstrainedCurveOperator>(m_operator);
    m_operator = op;
    NurbsCurve* const curve = c->m_curve.get();
    c->m_curve = kr::Reference<NurbsCurve>(m_curve);
    m_curve = curve;
    // This snapshot keeps the list being left, with its ends as they were.
    kr::vector<kr::Reference<Point3d>> left = std::move(c->m_points);
    c->m_points.clear();
    for (Point3d* p : m_points)
        c->m_points.push_back(kr::Reference<Point3d>(p));
    m_points.clear();
    for (const kr::Reference<Point3d>& p : left)
        m_points.push_back(p.get());
    m_first = m_points.empty() ? nullptr : m_points.front();
    m_last = m_points.empty() ? nullptr : m_points.back();
    // These counted references keep the points that were just left alive until their removal has
    // been announced; the snapshot itself holds only plain pointers.
    c->m_leftPoints = std::move(left);
    c->m_leftFirst = m_first;
    c->m_leftLast = m_last;
    // Set before the txnModify call, which announces the difference at once if modification is
    // allowed. Otherwise the flag stays up and a later txnModify does it.
    c->m_restorePending = true;
    c->txnModify();
    // The curve is watched again only if the topmost context of the parent chain has an effective
    // operation.
    epKernel::OperationContext* top = c;
    while (top->getParent())
        top = top->getParent();
    if (top->doesHaveEffectiveOperation())
        c->connectCurve();
    c->dropProjection();
    return true;
}

// ---- creation ----

ConstrainedCurveContext::ConstrainedCurveContext(epKernel::OperationContext* parent) : OperationContext(parent)
{
    m_watch.owner = this;
    defineTxnStateCreator(&ConstrainedCurveContextTxnState::create);
}

// The body runs before the members are destroyed, so the signal is released while m_curve still
// holds the curve and m_watch still exists.
ConstrainedCurveContext::~ConstrainedCurveContext() { disconnectCurve(); }

kr::Reference<ConstrainedCurveContext> ConstrainedCurveContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<ConstrainedCurveContext> c(new ConstrainedCurveContext(nullptr));
    c->setParent(parent);
    c->notifyContextCreated();
    return c;
}

kr::Reference<ConstrainedCurveContext> ConstrainedCurveContext::create(NurbsCurve* curve,
                                                                       epKernel::OperationContext* parent)
{
    ConstrainedCurveOperator* op = curve ? ConstrainedCurveOperator::getOperatorForEntity(curve) : nullptr;
    if (!op)
        return kr::Reference<ConstrainedCurveContext>();
    return create(op, parent);
}

kr::Reference<ConstrainedCurveContext> ConstrainedCurveContext::create(ConstrainedCurveOperator* op,
                                                                       epKernel::OperationContext* parent)
{
    NurbsCurve* curve = op ? op->getResultCurve() : nullptr;
    if (!curve)
        return kr::Reference<ConstrainedCurveContext>();
    kr::Reference<ConstrainedCurveContext> c(new ConstrainedCurveContext(nullptr));
    c->notifyContextCreated();
    c->setParent(parent);
    c->m_operator = kr::Reference<ConstrainedCurveOperator>(op);
    c->m_curve = kr::Reference<NurbsCurve>(curve);
    // A membership that is not a DCGroup leaves m_group null, and point insertion and drags are
    // then refused.
    c->m_group = dynamic_cast<epDC::DCGroup*>(op->getMembership());
    c->setupPoints();
    // The entities existed before this context, so clearing the flag makes clearTransientEntites
    // leave them in their group.
    c->m_transient = false;
    return c;
}

krString::DynamicIString ConstrainedCurveContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("Constrained Curve Operation", krString::UTF8Encoding));
}

void ConstrainedCurveContext::setSolveMode(ESolveMode mode)
{
    // Setting the current mode again emits nothing, so a listener that writes the mode back does
    // not loop.
    if (mode == m_solveMode)
        return;
    m_solveMode = mode;
    m_solveModeChanged.emit(mode);
}

const krNUX::nuxCompactSpline* ConstrainedCurveContext::getSpline() const
{
    return m_curve.isNull() ? nullptr : &m_curve->getSpline();
}

// ---- points ----

void ConstrainedCurveContext::setupPoints()
{
    // Rebuilds the list from the operator, leaving it empty without one. Null points are skipped,
    // since the rest of the class dereferences entries unchecked.
    m_points.clear();
    if (m_operator.isNull())
        return;
    for (int i = 0; i < m_operator->numPoints(); ++i)
        if (Point3d* p = m_operator->getPoint(i))
            m_points.append(kr::Reference<Point3d>(p));
}

int ConstrainedCurveContext::getAllPoints(kr::vector<Point3d*>& out) const
{
    out.clear();
    for (const kr::Reference<Point3d>& p : m_points)
        out.append(p.get());
    return static_cast<int>(out.size());
}

// The new point takes the given index and later ones move up. With 4 points, indices 1 to 3 are
// valid, so the first and last points keep their places as ends. Without an owner group nothing is
// inserted.
Point3d* ConstrainedCurveContext::insertPoint(int index, const krLinear::Point& position)
{
    if (index < 1 || index >= getNumPoints() || !m_group)
        return nullptr;
    kr::Reference<Point3d> point = newPoint(m_group, position, m_transient);
    if (point.isNull())
        return nullptr;
    // Called ahead of the change, so that state recorded through it still has the list without the
    // new point.
    transact(1);
    m_points.insert(m_points.begin() + index, point);
    // Every later point's parameter index moved.
    dropProjection();
    if (!m_operator.isNull()) {
        m_operator->insertOutput(pointRole(index), point.get());
        m_pointAdded.emit(point.get());
    }
    return point.get();
}

// Projects the position onto the curve and inserts before the first point with a larger parameter.
// With point parameters 0, 0.4 and 1 and a position at 0.6, point 1 is passed over, point 2
// matches, and the new point gets index 2.
Point3d* ConstrainedCurveContext::insertPoint(const krLinear::Point& position)
{
    const int n = getNumPoints();
    int index = n;
    if (n > 1 && !m_curve.isNull() && m_curve->getSpline().getNumCVs() > 0) {
        double t = 0.0;
        if (projectOntoSpline(position, t) && t >= 0.0) {
            for (int i = 1; i < n; ++i) {
                double ti = 0.0;
                if (getParam(i, ti) && ti > t) {
                    index = i;
                    break;
                }
            }
        }
    }
    // Without a curve, a usable projection or a larger parameter, the index is still n and becomes
    // n - 1, just before the last point. With fewer than two points it ends up at 0 or below,
    // which the indexed overload refuses.
    if (index <= 0 || index >= n)
        index = n - 1;
    return insertPoint(index, position);
}

// End points may be moved too, unlike in removePoint; an index out of range is ignored.
void ConstrainedCurveContext::movePoint(int index, const krLinear::Point& position)
{
    if (index < 0 || index >= getNumPoints())
        return;
    m_points[index]->setPoint(position);
    dropProjection();
}

bool ConstrainedCurveContext::removePoint(int index)
{
    if (index < 1 || index >= getNumPoints() - 1)
        return false;
    // This reference keeps the point alive through its removal from the group and the list, so the
    // signal can still hand it out.
    kr::Reference<Point3d> point = m_points[index];
    if (!m_operator.isNull())
        m_operator->removeOutput(pointRole(index));
    if (m_group)
        m_group->removeEntity(point.get());
    // Emitted while the point is still in m_points, so a listener that reads the list at this
    // moment finds it there.
    m_pointRemoved.emit(point.get());
    transact(1);
    m_points.erase(m_points.begin() + index);
    dropProjection();
    return true;
}

// Reduces the list to the two given points. While the context is active, the old inner points also
// leave the group and the operator's point outputs are rebuilt; otherwise only the list changes.
// The previous end points are not removed from the group here.
void ConstrainedCurveContext::setEndPoints(Point3d& first, Point3d& last)
{
    transact(1);
    const bool active = isActive();
    if (active) {
        for (int i = getNumPoints() - 2; i >= 1; --i)
            if (m_group)
                m_group->removeEntity(m_points[i].get());
        if (!m_operator.isNull())
            m_operator->clearAllOutputs(PointSequenceOperator::s_rolePoint);
    }
    m_points.clear();
    m_points.append(kr::Reference<Point3d>(&first));
    m_points.append(kr::Reference<Point3d>(&last));
    if (active && !m_operator.isNull()) {
        // Pushed in list order after the outputs were cleared, so the first point gets role index
        // 0 and the last one 1.
        m_operator->pushBackOutput(PointSequenceOperator::s_rolePoint, &first);
        m_operator->pushBackOutput(PointSequenceOperator::s_rolePoint, &last);
    }
    dropProjection();
}

void ConstrainedCurveContext::txnResetEndPoints()
{
    // Does nothing once the current transaction holds a state for this context. Otherwise it only
    // signals the inner points as removed, 1 and 2 out of four, and leaves the list as it is.
    if (getTxnStateInCurrentTxn())
        return;
    for (int i = 1; i + 1 < getNumPoints(); ++i)
        m_pointRemoved.emit(m_points[i].get());
}

void ConstrainedCurveContext::setVisible(bool visible)
{
    if (!m_curve.isNull())
        m_curve->setVisible(visible);
    for (const kr::Reference<Point3d>& p : m_points)
        p->setVisible(visible);
}

// Converts the spline on first use and keeps it for later calls until dropProjection. Fails for a
// missing curve, one without control vertices, or a failed conversion.
bool ConstrainedCurveContext::projectOntoSpline(const krLinear::Point& p, double& t)
{
    if (!m_projection) {
        if (m_curve.isNull() || m_curve->getSpline().getNumCVs() <= 0)
            return false;
        m_projection.reset(m_curve->getSpline().toNUX());
        if (!m_projection)
            return false;
    }
    // Three coordinates are written below, so a spline of dimension 2 still gets three slots;
    // further slots of a higher dimension stay zero.
    const int dim = m_projection->dim < 3 ? 3 : m_projection->dim;
    std::vector<double> P(static_cast<size_t>(dim), 0.0);
    P[0] = p[0];
    P[1] = p[1];
    P[2] = p[2];
    int err = 0;
    return nux_cls_pt_bs(m_projection.get(), P.data(), &t, &err) != 0;
}

bool ConstrainedCurveContext::getParam(int index, double& parameter)
{
    if (index < 0 || index >= getNumPoints())
        return false;
    const auto cached = m_paramCache.find(index);
    // A cached parameter counts only while the spline it was computed on is still held. Failed
    // projections are not cached and leave the caller's value alone.
    if (cached != m_paramCache.end() && m_projection) {
        parameter = cached->second;
        return true;
    }
    double t = 0.0;
    if (!projectOntoSpline(m_points[index]->evalPoint(), t))
        return false;
    m_paramCache[index] = t;
    parameter = t;
    return true;
}

// Spline and parameters go together: a parameter from the old shape, or stored under an index that
// has since shifted, would put a later insertion in the wrong place.
void ConstrainedCurveContext::dropProjection()
{
    m_projection.reset();
    m_paramCache.clear();
}

// ---- editing an existing curve ----

void ConstrainedCurveContext::connectCurve()
{
    // Returning early for a curve already watched makes repeated calls harmless; a second
    // connection would run the update twice per change.
    if (m_curve.isNull() || m_watched == m_curve.get())
        return;
    disconnectCurve();
    m_connection = m_curve->getSignal().connect(&m_watch, &CurveWatch::onModified);
    m_watched = m_curve.get();
}

// Both pointers end up null, so calling it again does nothing.
void ConstrainedCurveContext::disconnectCurve()
{
    if (m_watched && m_connection)
        m_watched->getSignal().disconnect(m_connection);
    m_watched = nullptr;
    m_connection = nullptr;
}

bool ConstrainedCurveContext::setResultCurve(NurbsCurve* curve)
{
    if (isActive())
        return false;
    ConstrainedCurveOperator* op = curve ? ConstrainedCurveOperator::getOperatorForEntity(curve) : nullptr;
    if (!op)
        return false;
    disconnectCurve();
    transact(1);
    // Has to run before the members are replaced, because it removes the old curve, operator and
    // points through them. The same order holds in setCurveOperator.
    clearTransientEntites();
    m_curve = kr::Reference<NurbsCurve>(curve);
    m_operator = kr::Reference<ConstrainedCurveOperator>(op);
    connectCurve();
    m_group = dynamic_cast<epDC::DCGroup*>(op->getMembership());
    setupPoints();
    // The cached parameters belong to the previous curve.
    dropProjection();
    return true;
}

bool ConstrainedCurveContext::setCurveOperator(ConstrainedCurveOperator* op)
{
    if (isActive())
        return false;
    NurbsCurve* curve = op ? op->getResultCurve() : nullptr;
    if (!curve)
        return false;
    transact(1);
    clearTransientEntites();
    m_operator = kr::Reference<ConstrainedCurveOperator>(op);
    m_curve = kr::Reference<NurbsCurve>(curve);
    m_group = dynamic_cast<epDC::DCGroup*>(op->getMembership());
    setupPoints();
    dropProjection();
    return true;
}

// ---- drags ----

ConstrainedCurveContext::EConCrvRetVal ConstrainedCurveContext::startDragPoint(Point3d* point)
{
    transact(1);
    if (!m_group || m_operator.isNull() || !point)
        return eConCrvNoDrag;
    m_drag = epSketchDrag::create();
    m_drag->initialPosition(point->evalPoint());
    if (m_drag->addEntityOfIntrest(point) != epSketchDrag::eDragOK) {
        // Dropping the refused drag makes a following setPosition return eConCrvBadPosition and
        // endDrag return eConCrvNoDrag.
        m_drag = kr::Reference<epSketchDrag>();
        return eConCrvNoDrag;
    }
    if (epDC::DCEvaluationContext* context = m_group->getDCEvaluationContext(nullptr, nullptr)) {
        // Saved for endDrag to put back; for the length of a point drag, all-fit is on exactly
        // when the solve mode is 1.
        m_savedAllFit = context->getAllFit();
        context->setAllFit(m_solveMode == 1);
    }
    return eConCrvOK;
}

ConstrainedCurveContext::EConCrvRetVal ConstrainedCurveContext::startDragCurve(const krLinear::Point& position)
{
    if (!m_group || m_operator.isNull() || m_curve.isNull())
        return eConCrvNoDrag;
    m_drag = epSketchDrag::create();
    m_drag->initialPosition(position);
    kr::vector<epKernel::Entity*> entities;
    entities.append(m_curve.get());
    if (m_drag->setEntitiesOfIntrest(entities) != epSketchDrag::eDragOK) {
        m_drag = kr::Reference<epSketchDrag>();
        return eConCrvNoDrag;
    }
    // A curve drag leaves all-fit unchanged, but the value is still saved because endDrag writes
    // it back after either kind of drag.
    if (epDC::DCEvaluationContext* context = m_group->getDCEvaluationContext(nullptr, nullptr))
        m_savedAllFit = context->getAllFit();
    return eConCrvOK;
}

ConstrainedCurveContext::EConCrvRetVal ConstrainedCurveContext::setPosition(const krLinear::Point& position)
{
    // Having no drag in progress gives the same result as a refused position.
    if (m_drag.isNull() || m_drag->newPosition(position) != epSketchDrag::eDragOK)
        return eConCrvBadPosition;
    dropProjection();
    return eConCrvOK;
}

ConstrainedCurveContext::EConCrvRetVal ConstrainedCurveContext::endDrag()
{
    if (m_drag.isNull() || !m_group)
        return eConCrvNoDrag;
    // Accepted before all-fit is restored, so the final step runs under the setting used during
    // the drag.
    m_drag->accept();
    m_drag = kr::Reference<epSketchDrag>();
    if (epDC::DCEvaluationContext* context = m_group->getDCEvaluationContext(nullptr, nullptr))
        context->setAllFit(m_savedAllFit);
    return eConCrvOK;
}

// ---- start and end ----

bool ConstrainedCurveContext::doStart()
{
    // In an undo or redo the snapshot puts operator, curve and points back; creating new ones here
    // would duplicate them.
    if (undoingOrRedoing())
        return true;
    // With an operator already set, or no group to create in, there is nothing to build and the
    // existing curve is only watched.
    if (!m_operator.isNull() || !m_group) {
        connectCurve();
        return true;
    }
    transact(1);
    m_operator = ConstrainedCurveOperator::create(m_group, 6);
    if (m_operator.isNull())
        return true;
    if (m_transient)
        m_operator->setTransient(true);
    m_curve = NurbsCurve::create(m_group, 6);
    if (!m_curve.isNull() && m_transient)
        m_curve->setTransient(true);
    // Points set beforehand through setEndPoints are kept; only the shortfall up to two is filled,
    // at the origin.
    while (getNumPoints() < 2) {
        kr::Reference<Point3d> p = newPoint(m_group, krLinear::Point(0, 0, 0), m_transient);
        if (p.isNull())
            break;
        m_points.append(p);
    }
    // Pushing in list order gives each point the role index equal to its position in m_points.
    for (const kr::Reference<Point3d>& p : m_points)
        m_operator->pushBackOutput(PointSequenceOperator::s_rolePoint, p.get());
    if (!m_curve.isNull())
        m_operator->setOutput(epDC::Role(PointSequenceOperator::s_roleResult, 0, true), m_curve.get());
    return true;
}

void ConstrainedCurveContext::doEnd(bool)
{
    transact(1);
    // In an undo or redo the members are left to the snapshot; only the derived data is cleared.
    if (!undoingOrRedoing()) {
        disconnectCurve();
        clearTransientEntites();
        m_curve = kr::Reference<NurbsCurve>();
        m_operator = kr::Reference<ConstrainedCurveOperator>();
    }
    clear();
}

void ConstrainedCurveContext::clearTransientEntites()
{
    // Entities that are not transient stay in the group, and the point list then stays filled as
    // well.
    if (m_curve.isNull() || !m_group || !m_transient)
        return;
    if (!m_operator.isNull()) {
        // The outputs are detached first, so the operator no longer refers to the curve and points
        // when these leave the group.
        m_operator->clearAllOutputs(PointSequenceOperator::s_rolePoint);
        m_operator->clearAllOutputs(PointSequenceOperator::s_roleResult);
    }
    m_group->removeEntity(m_curve.get());
    if (!m_operator.isNull())
        m_group->removeEntity(m_operator.get());
    // Used only for comparison in the loop, since the list is being emptied and its front and back
    // change with every step.
    Point3d* first = m_points.empty() ? nullptr : m_points.front().get();
    Point3d* last = m_points.empty() ? nullptr : m_points.back().get();
    while (!m_points.empty()) {
        // Keeps the point alive after pop_back so it can still be passed to the signal. End points
        // leave the group without a signal.
        kr::Reference<Point3d> p = m_points.back();
        m_group->removeEntity(p.get());
        m_points.pop_back();
        if (p.get() != first && p.get() != last)
            m_pointRemoved.emit(p.get());
    }
    dropProjection();
}

void ConstrainedCurveContext::clear()
{
    dropProjection();
    m_tangents.clear();
    m_polyline = kr::Reference<krGeom::Polyline>();
}

void ConstrainedCurveContext::curveModified(epKernel::EntityModification&) { updateTessellation(); }

void ConstrainedCurveContext::updateTessellation()
{
    // The curve's shape changed: parameters found before are stale.
    dropProjection();
    m_tangents.clear();
    if (m_operator.isNull())
        return;
    // One tangent is appended per point, so m_tangents and m_points share their indices.
    for (int i = 0; i < getNumPoints(); ++i) {
        krLinear::Vector t(0, 0, 0);
        m_operator->evalTangent(i, t);
        m_tangents.append(t);
    }
    if (m_curve.isNull())
        return;
    // Takes its own copy of the manager's polyline. If the manager has none, the previous polyline
    // stays in place.
    if (const krGeom::Polyline* p = TessellationManager::getInstance().getCurveTessPolyline(m_curve.get()))
        m_polyline = kr::Reference<krGeom::Polyline>(new krGeom::Polyline(*p));
}

// Compares the two lists by address and skips the ends of each. Going from A B C D to A C D
// announces only B as removed; a point found in both lists is not announced, even if it turned
// from an end into an inner point.
void ConstrainedCurveContext::announceChanges(const kr::vector<kr::Reference<Point3d>>& left, Point3d* leftFirst,
                                              Point3d* leftLast)
{
    Point3d* first = m_points.empty() ? nullptr : m_points.front().get();
    Point3d* last = m_points.empty() ? nullptr : m_points.back().get();
    for (const kr::Reference<Point3d>& p : m_points)
        if (p.get() != first && p.get() != last && !contains(left, p.get()))
            m_pointAdded.emit(p.get());
    for (const kr::Reference<Point3d>& p : left)
        if (p.get() != leftFirst && p.get() != leftLast && !contains(m_points, p.get()))
            m_pointRemoved.emit(p.get());
}

void ConstrainedCurveContext::txnModify()
{
    if (canDoModification(true) && m_restorePending) {
        // The flag is lowered and the list moved out before any signal goes out, so a listener
        // that leads back here does not announce the same change twice.
        m_restorePending = false;
        const kr::vector<kr::Reference<Point3d>> left = std::move(m_leftPoints);
        m_leftPoints.clear();
        announceChanges(left, m_leftFirst, m_leftLast);
        // The operator's cache may stem from the state before the undo or redo, so it is emptied
        // before the base class goes on.
        if (!m_operator.isNull())
            m_operator->clearCache();
    }
    OperationContext::txnModify();
}

}  // namespace epCommonModel
