/*
 * Turns a few clicked points into curves of one of five shapes: free curve, polyline, circle,
 * ellipse or rectangle. The points live in m_points of the tool; a small editor object per shape
 * copies them, changes the copy and hands it to edit, directly or through setPointAt. From there
 * edit records the undo state, stores the points, and createOrUpdateCurve picks the builder by
 * m_shapeType. The first curve of a shape is the active operator, and the further pieces of a
 * polyline or rectangle are held in m_extra in drawing order. Builders reuse existing operators
 * and create only what is lacking, so both must stay in step with the points.
 */
#include "AddIns/Illustration/CurveTools/KCurvePointContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreviewRender.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "Base/Utility/Intern.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/DmeFitter.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epIllustration {

using epCommonModel::KCurveOperator;
using krLinear::Point2;

namespace {

// Points of one polyline segment and of one rectangle side.
constexpr int kSegmentPoints = 128;
constexpr int kSidePoints = 256;
// Points of a circle or an ellipse, the last one the first again.
constexpr int kRingPoints = 512;

// Takes evenly spaced points from a to b, both ends included. The count must be at least 2, as the
// step divides by count - 1: with 5 points the step is 0.25 and f runs 0, 0.25, 0.5, 0.75, 1.
// Because f is summed up, the last point meets b only to within rounding for counts such as 128.
kr::vector<Point2> sampleSegment(const Point2& a, const Point2& b, int count)
{
    kr::vector<Point2> out;
    const double step = 1.0 / (count - 1);
    double f = 0.0;
    for (int i = 0; i < count; ++i, f += step)
        out.append(Point2(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f));
    return out;
}

}  // namespace

KCurveShapeContextImpl::~KCurveShapeContextImpl() = default;

// ---------------------------------------------------------------- editors

const kr::vector<Point2>& KCurveFreeCurveContextImpl::getPinPoints() const { return m_tool->m_points; }

// Works on a copy, because edit must still find the old points in the tool when it records the
// undo state. The result tells whether the curve could be built; the point is stored either way.
bool KCurveFreeCurveContextImpl::addPoint(const Point2& point)
{
    kr::vector<Point2> p = m_tool->m_points;
    p.append(point);
    return m_tool->edit(p, true);
}

// The index is the place the new point will have: 0 puts it first and the current size puts it
// last. Inserting P at 1 into A, B gives A, P, B. Any other index is refused before an undo state
// is recorded.
bool KCurveFreeCurveContextImpl::insertPoint(const Point2& point, int index)
{
    const kr::vector<Point2>& old = m_tool->m_points;
    if (index < 0 || index > old.size())
        return false;
    kr::vector<Point2> p;
    for (int i = 0; i < index; ++i)
        p.append(old[i]);
    p.append(point);
    for (int i = index; i < old.size(); ++i)
        p.append(old[i]);
    return m_tool->edit(p, true);
}

// The list is rebuilt without the entry at index. Falling to a single point is allowed:
// createOrUpdateCurve then deletes the active curve and counts that as success.
bool KCurveFreeCurveContextImpl::removeIndexedPoint(int index)
{
    kr::vector<Point2> p;
    for (int i = 0; i < m_tool->m_points.size(); ++i)
        if (i != index)
            p.append(m_tool->m_points[i]);
    return m_tool->edit(p, true);
}

// Moving a point leaves the count alone, so edit is told not to emit pinNumChangedSignal. A bad
// index is ignored without an undo step.
void KCurveFreeCurveContextImpl::modifyPinPoint(int index, const Point2& point)
{
    if (index < 0 || index >= m_tool->m_points.size())
        return;
    kr::vector<Point2> p = m_tool->m_points;
    p[index] = point;
    m_tool->edit(p, false);
}

const kr::vector<Point2>& KCurvePolylineContextImpl::getPinPoints() const { return m_tool->m_points; }

// Borrows the free-curve editor for the list handling. The result is still a polyline, since edit
// chooses the builder by the tool's m_shapeType and not by the editor that called it.
bool KCurvePolylineContextImpl::addPoint(const Point2& point)
{
    return KCurveFreeCurveContextImpl(m_tool).addPoint(point);
}

bool KCurvePolylineContextImpl::removeIndexedPoint(int index)
{
    return KCurveFreeCurveContextImpl(m_tool).removeIndexedPoint(index);
}

void KCurvePolylineContextImpl::modifyPinPoint(int index, const Point2& point)
{
    KCurveFreeCurveContextImpl(m_tool).modifyPinPoint(index, point);
}

// An unset centre answers (0, 0), which is also a valid position, so ask isCenterSet to tell the
// two apart. The radius point and the rectangle corners follow the same rule.
Point2 KCurveCircleContextImpl::getCenter() const { return isCenterSet() ? m_tool->m_points[0] : Point2(0, 0); }
bool KCurveCircleContextImpl::isCenterSet() const { return m_tool->m_points.size() >= 1; }
Point2 KCurveCircleContextImpl::getRadiusPoint() const { return isRadiusSet() ? m_tool->m_points[1] : Point2(0, 0); }
bool KCurveCircleContextImpl::isRadiusSet() const { return m_tool->m_points.size() >= 2; }

// The first call places the centre as a new point. Later calls carry the other points along, so
// the shape moves without changing size: with centre (0, 0) and radius point (10, 0), a new centre
// (5, 5) puts the radius point at (15, 5).
bool KCurveCircleContextImpl::setCenter(const Point2& point)
{
    kr::vector<Point2> p = m_tool->m_points;
    if (p.empty()) {
        p.append(point);
        m_tool->edit(p, true);
        return true;
    }
    const krLinear::Vector2 move(point[0] - p[0][0], point[1] - p[0][1]);
    // The others must be shifted before p[0] is overwritten; the move was measured from the old
    // centre.
    for (int i = 1; i < p.size(); ++i)
        p[i] = p[i] + move;
    p[0] = point;
    m_tool->edit(p, false);
    return true;
}

// Needs a centre first: with no points, index 1 lies beyond the end and setPointAt answers false.
bool KCurveCircleContextImpl::setRadiusPoint(const Point2& point) { return m_tool->setPointAt(1, point); }

// Until a second radius point is stored, the answer is computed from the first one and so follows
// it as it is dragged. createOrUpdateEllipse uses the same default, which lets two points already
// draw an ellipse.
Point2 KCurveEllipseContextImpl::get2ndRadiusPoint() const
{
    return is2ndRadiusPointSet() ? m_tool->m_points[2] : getDefault2ndRadiusPoint();
}

bool KCurveEllipseContextImpl::is2ndRadiusPointSet() const { return m_tool->m_points.size() >= 3; }

// The first radius vector (vx, vy) turned by a quarter and halved. With centre (0, 0) and radius
// point (10, 0) this gives (0, 5).
Point2 KCurveEllipseContextImpl::getDefault2ndRadiusPoint() const
{
    const Point2 c = getCenter(), r = getRadiusPoint();
    const double vx = r[0] - c[0], vy = r[1] - c[1];
    return Point2(c[0] - 0.5 * vy, c[1] + 0.5 * vx);
}

// Keeps the second axis perpendicular to the first. Its length d is measured from the stored
// point, then laid along the turned new direction: with centre (0, 0) and second point (0, 5), a
// radius point of (0, 20) moves the second one to (-5, 0).
bool KCurveEllipseContextImpl::setRadiusPoint(const Point2& point)
{
    kr::vector<Point2> p = m_tool->m_points;
    if (p.empty())
        return false;
    const Point2 c = p[0];
    const double vx = point[0] - c[0], vy = point[1] - c[1];
    const double length = std::hypot(vx, vy);
    // The length divides below, and a zero vector would give no direction for the second axis.
    if (length < 1e-6)
        return false;
    const bool append = p.size() == 1;
    if (append) {
        p.append(point);
    } else {
        p[1] = point;
        if (p.size() >= 3) {
            const double d = std::hypot(p[2][0] - c[0], p[2][1] - c[1]);
            p[2] = Point2(c[0] + d / length * -vy, c[1] + d / length * vx);
        }
    }
    m_tool->edit(p, append);
    return true;
}

// Stores not the given point but its projection on the line through the centre at right angles to
// the first radius, so the axes stay perpendicular. With centre (0, 0), radius point (10, 0) and
// input (3, 4), the normal is (0, 10), k is 40 / 100 = 0.4 and (0, 4) is stored.
bool KCurveEllipseContextImpl::set2ndRadiusPoint(const Point2& point)
{
    kr::vector<Point2> p = m_tool->m_points;
    if (p.size() < 2)
        return false;
    const Point2 c = p[0], r = p[1];
    const double nx = -(r[1] - c[1]), ny = r[0] - c[0];
    const double n2 = nx * nx + ny * ny;
    // n2 is a squared length, so this bound refuses a first radius shorter than 0.001; it also
    // keeps the division below from zero.
    if (n2 < 1e-6)
        return false;
    const double k = (nx * (point[0] - c[0]) + ny * (point[1] - c[1])) / n2;
    const Point2 stored(c[0] + nx * k, c[1] + ny * k);
    const bool append = p.size() < 3;
    if (append)
        p.append(stored);
    else
        p[2] = stored;
    m_tool->edit(p, append);
    return true;
}

Point2 KCurveRectangleContextImpl::getCorner1() const { return isCorner1Set() ? m_tool->m_points[0] : Point2(0, 0); }
bool KCurveRectangleContextImpl::isCorner1Set() const { return m_tool->m_points.size() >= 1; }
Point2 KCurveRectangleContextImpl::getCorner2() const { return isCorner2Set() ? m_tool->m_points[1] : Point2(0, 0); }
bool KCurveRectangleContextImpl::isCorner2Set() const { return m_tool->m_points.size() >= 2; }

bool KCurveRectangleContextImpl::setCorner1(const Point2& point) { return m_tool->setPointAt(0, point); }

// The second corner is refused while the first is unset, because setPointAt does not leave gaps in
// the list.
bool KCurveRectangleContextImpl::setCorner2(const Point2& point) { return m_tool->setPointAt(1, point); }

// ---------------------------------------------------------------- undo

kr::Reference<epKernel::ITxnState> KCurvePointContext::KCurvePointContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurvePointContextTxnState());
}

// The object arrives without a type, so it is first cast to TransactedObject and then down to the
// tool; going straight from void* to the tool would skip any address adjustment between the two.
bool KCurvePointContext::KCurvePointContextTxnState::cache(void* object, ETxnStateType type)
{
    const bool cached = KCurveILContextTxnState::cache(object, type);
    auto* tool = static_cast<KCurvePointContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_points = tool->m_points;
    m_rasterize = tool->m_rasterize;
    m_extra = tool->m_extra;
    return cached;
}

// Swapping instead of copying leaves the replaced values in this state, so the same object can
// serve the way back. The base part is restored first, and undoRedoSignal comes last so that
// listeners read the restored points and curves.
bool KCurvePointContext::KCurvePointContextTxnState::restore(void* object, ETxnStateStatus status,
                                                            ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool restored = KCurveILContextTxnState::restore(object, status, type);
    auto* tool = static_cast<KCurvePointContext*>(static_cast<epKernel::TransactedObject*>(object));
    std::swap(m_rasterize, tool->m_rasterize);
    std::swap(m_points, tool->m_points);
    std::swap(m_extra, tool->m_extra);
    tool->txnModify();
    tool->undoRedoSignal.emit();
    return restored;
}

// ---------------------------------------------------------------- the tool

kr::Reference<KCurvePointContext> KCurvePointContext::create(epKernel::OperationContext* parent, VectorLayer* layer)
{
    // The parent is set before the creation is announced, so whoever is notified already finds the
    // tool in its place.
    kr::Reference<KCurvePointContext> made(new KCurvePointContext(layer));
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurvePointContext* KCurvePointContext::getAsKCurvePointContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurvePointContext*>(context);
}

KCurvePointContext::KCurvePointContext(VectorLayer* layer) : KCurveILContext(layer)
{
    setShouldDelete(true);
    setSwitchTool(false);
    if (Brushes* brushes = Brushes::get())
        if (CustomBrush* custom = CustomBrush::getAsCustomBrush(brushes->getBrush(krString::CString("CustomBrush"))))
            if (custom->getBrushMode() != BrushParams::EBrushMode(3))
                custom->setBrushMode(BrushParams::EBrushMode(1));
    if (layer)
        m_preview->constructStrokeEngine(layer->getRasterizedImg(), layer->isFrisketLayer(),
                                         Illustration::getAsIllustration(layer->getDocument()));
    defineTxnStateCreator(&KCurvePointContextTxnState::create);
    // With no points and no extra curves yet, this mainly gives the tool its editor, so that
    // m_impl is set from the start.
    reCreateImpl();
}

KCurvePointContext::~KCurvePointContext() = default;

krString::DynamicIString KCurvePointContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Point mode", krString::UTF8Encoding));
}

bool KCurvePointContext::doStart() { return KCurveILContext::doStart(); }

KCurvePointContext::EApplyResult KCurvePointContext::doApply(EApplyOption option)
{
    transact(1);
    return OperationContext::doApply(option);
}

void KCurvePointContext::doEnd(bool aborted)
{
    KCurveILContext::doEnd(aborted);
    reset();
}

// Forgets the points and the curves without deleting the curves from the document. Listeners of
// pinNumChangedSignal run while the operator and m_extra are still set, but the points are already
// gone.
void KCurvePointContext::reset()
{
    m_points.clear();
    pinNumChangedSignal.emit();
    setOperator(nullptr);
    m_extra.clear();
}

void KCurvePointContext::setShapeType(int type)
{
    if (type == m_shapeType)
        return;
    // A value outside the range from ePolyline to eRectangle becomes eFreeCurve. The test relies
    // on the order of the enumerators, so a new shape has to lie between those two.
    m_shapeType = static_cast<ShapeType>(type >= ePolyline && type <= eRectangle ? type : eFreeCurve);
    reCreateImpl();
}

// Must follow each change of m_shapeType, since the typed getters cast m_impl by that value alone.
// Replacing m_impl destroys the old editor, so pointers taken from those getters before the change
// must not be used afterwards.
KCurveShapeContextImpl* KCurvePointContext::reCreateImpl()
{
    switch (m_shapeType) {
    case ePolyline: m_impl = std::make_unique<KCurvePolylineContextImpl>(this); break;
    case eCircle: m_impl = std::make_unique<KCurveCircleContextImpl>(this); break;
    case eEllipse: m_impl = std::make_unique<KCurveEllipseContextImpl>(this); break;
    case eRectangle: m_impl = std::make_unique<KCurveRectangleContextImpl>(this); break;
    default: m_impl = std::make_unique<KCurveFreeCurveContextImpl>(this); break;
    }
    // The curves of the old shape are finished as they stand: the new one
    // builds its own from the kept first point.
    if (getOperator() || !m_extra.empty()) {
        transact(1);
        setOperator(nullptr);
        m_extra.clear();
    }
    // Only the first point means the same to all shapes: a start, a centre or a corner. One point
    // or none needs no trimming, and then no signal is sent.
    if (m_points.size() >= 2) {
        transact(1);
        const Point2 first = m_points[0];
        m_points.clear();
        m_points.append(first);
        pinNumChangedSignal.emit();
    }
    return m_impl.get();
}

KCurveFreeCurveContextImpl* KCurvePointContext::getFreeCurveImpl() const
{
    return m_shapeType == eFreeCurve ? static_cast<KCurveFreeCurveContextImpl*>(m_impl.get()) : nullptr;
}

KCurvePolylineContextImpl* KCurvePointContext::getPolylineImpl() const
{
    return m_shapeType == ePolyline ? static_cast<KCurvePolylineContextImpl*>(m_impl.get()) : nullptr;
}

// Answers for an ellipse as well, because the ellipse editor builds on the circle editor and
// shares its centre and radius point.
KCurveCircleContextImpl* KCurvePointContext::getCircleImpl() const
{
    return m_shapeType == eCircle || m_shapeType == eEllipse ? static_cast<KCurveCircleContextImpl*>(m_impl.get())
                                                             : nullptr;
}

KCurveEllipseContextImpl* KCurvePointContext::getEllipseImpl() const
{
    return m_shapeType == eEllipse ? static_cast<KCurveEllipseContextImpl*>(m_impl.get()) : nullptr;
}

KCurveRectangleContextImpl* KCurvePointContext::getRectangleImpl() const
{
    return m_shapeType == eRectangle ? static_cast<KCurveRectangleContextImpl*>(m_impl.get()) : nullptr;
}

const epCommonModel::NurbsCurve* KCurvePointContext::getActiveCurve() const
{
    return getOperator() ? getOperator()->getFirstNurbs() : nullptr;
}

// Lists the pieces after the first, in drawing order. An operator without a curve contributes a
// null entry, so callers should check each one.
void KCurvePointContext::getExtraCurves(kr::vector<const epCommonModel::NurbsCurve*>& out) const
{
    out.clear();
    for (KCurveOperator* op : m_extra)
        out.append(op->getFirstNurbs());
}

VectorStroke* KCurvePointContext::getActiveVectorStroke() const
{
    return getOperator() ? VectorStroke::getAsVectorStroke(KCurveContextUtil::getVectorStroke(getOperator())) : nullptr;
}

// Besides switching the present stroke, the stored flag decides the visibility of strokes that
// setupVectorStroke creates later.
void KCurvePointContext::setEnableRasterize(bool on)
{
    transact(1);
    showTargetStroke(on);
    m_rasterize = on;
}

bool KCurvePointContext::getEnableRasterize() const { return isTargetStrokeShown(m_rasterize); }

bool KCurvePointContext::deleteActiveEntity()
{
    if (m_points.empty())
        return false;
    transact(1);
    // Every curve of the shape goes, not only the first.
    kr::vector<KCurveOperator*> all;
    if (getOperator())
        all.append(getOperator());
    for (KCurveOperator* op : m_extra)
        all.append(op);
    // The deletion comes before reset, which drops the operator and m_extra and with them the
    // means to find the curves.
    deleteCurves(all);
    reset();
    return true;
}

// Removes only the first curve and keeps the points, so createOrUpdateCurve can use it while a
// single point waits for the next one.
void KCurvePointContext::deleteActiveKCurve()
{
    if (KCurveOperator* op = getOperator()) {
        kr::vector<KCurveOperator*> one;
        one.append(op);
        deleteCurves(one);
    }
}

// Deletes the operators together with their curves, then evaluates the group they belonged to. The
// group is taken from the first operator, so all of them should share it. Only the active operator
// is cleared here; entries in m_extra are left to the caller, as deleteActiveEntity does through
// reset.
void KCurvePointContext::deleteCurves(const kr::vector<KCurveOperator*>& ops)
{
    if (ops.empty())
        return;
    epDC::DCGroup* group = dynamic_cast<epDC::DCGroup*>(ops[0]->getMembership());
    kr::vector<epKernel::Entity*> doomed;
    for (KCurveOperator* op : ops) {
        kr::vector<epCommonModel::NurbsCurve*> curves;
        op->getNurbsCurves(curves);
        doomed.append(op);
        for (epCommonModel::NurbsCurve* c : curves)
            doomed.append(c);
    }
    epDC::DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
    // The operators are already deleted at this point; the pointers are compared but must not be
    // followed.
    for (KCurveOperator* op : ops)
        if (op == getOperator())
            setOperator(nullptr);
    if (group)
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
}

// ---------------------------------------------------------------- building

bool KCurvePointContext::setPointAt(int index, const Point2& point)
{
    if (index < 0 || m_points.size() < index)
        return false;
    kr::vector<Point2> p = m_points;
    const bool append = p.size() == index;
    if (append)
        p.append(point);
    else
        p[index] = point;
    edit(p, append);
    return true;
}

// The single way by which editors change the points. The order matters: transact comes before the
// assignment so that the undo state keeps the old points, and the signal comes after the build so
// that listeners see the curve that fits the new count.
bool KCurvePointContext::edit(const kr::vector<Point2>& points, bool countChanged)
{
    transact(1);
    m_points = points;
    const bool built = createOrUpdateCurve();
    if (countChanged)
        pinNumChangedSignal.emit();
    return built;
}

// Makes an operator over the given tessellation with a pin at each end, the second at index size -
// 1, and gives it a stroke. It does not record the operator in the tool: the caller must pass it
// to setOperator or append it to m_extra, or later updates will not find it.
KCurveOperator* KCurvePointContext::createCurve(const kr::vector<Point2>& points, const Point2& pin0,
                                                const Point2& pin1)
{
    epDC::DCGroup* group = getOwnerGroup();
    if (!group || points.size() < 2)
        return nullptr;
    kr::Reference<epCommonModel::Polyline2d> line = epCommonModel::Polyline2d::create(points, group, 6);
    kr::Reference<KCurveOperator> op = KCurveOperator::create(group, 6);
    if (line.isNull() || op.isNull())
        return nullptr;
    op->setTess(*line);
    op->addPin(pin0, 0);
    op->addPin(pin1, points.size() - 1);
    setupVectorStroke(op.get());
    return op.get();
}

// A guide curve gets a hidden stroke with no attribute. Otherwise the attribute comes from the
// current brush, with a built-in one as fallback, and the stroke is registered with the layer. The
// group is evaluated in both cases.
bool KCurvePointContext::setupVectorStroke(KCurveOperator* op)
{
    epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
    VectorLayer* layer = getVectorLayer();
    if (curve && layer) {
        if (m_guideCurveRendering) {
            if (VectorStroke* s = layer->createVectorStroke(curve, kr::Reference<VectorStrokeAttributeBase>(), true))
                s->setStrokeVisibility(false);
        } else {
            kr::Reference<VectorStrokeAttributeBase> attribute =
                layer->createVectorStrokeAttribute(getCurrentBrush(), VectorStrokeAttributeBase::eDefaultTaper);
            if (attribute.isNull()) {
                attribute = kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(layer, 3).get());
                attribute->useDefaultStampPoints();
            }
            // Only a free curve keeps the stamp points its attribute came with; the geometric
            // shapes have them reset.
            if (m_shapeType != eFreeCurve)
                attribute->getStampPoints().resetFlatStampPoints();
            if (VectorStroke* s = layer->createVectorStroke(curve, attribute, false)) {
                s->setStrokeVisibility(m_rasterize);
                layer->registerStroke(s, true);
            }
        }
    }
    if (epDC::DCGroup* group = getOwnerGroup())
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
    return true;
}

void KCurvePointContext::markStroke(KCurveOperator* op)
{
    if (VectorStroke* s = VectorStroke::getAsVectorStroke(KCurveContextUtil::getVectorStroke(op)))
        s->setDirty(VectorStroke::eDirtyAll, true);
}

void KCurvePointContext::evaluateOperator(KCurveOperator* op)
{
    if (epDC::DCGroup* group = getOwnerGroup())
        op->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
}

// The builders read m_points[0] and m_points[1] unchecked, and this test for two points is what
// allows it.
bool KCurvePointContext::createOrUpdateCurve()
{
    if (m_points.size() < 2) {
        deleteActiveKCurve();
        return true;
    }
    switch (m_shapeType) {
    case ePolyline: return createOrUpdatePolyline();
    case eCircle: return createOrUpdateCircle();
    case eEllipse: return createOrUpdateEllipse();
    case eRectangle: return createOrUpdateRectangle();
    default: return createOrUpdateFreeCurve();
    }
}

// Fits a smooth curve through the points, then puts a pin on the tessellation at each inner point.
// The end pins come from createCurve, so an update replaces just those between them.
bool KCurvePointContext::createOrUpdateFreeCurve()
{
    kr::Reference<TolvaneCM::SimpleDmeFitter> fitter(new TolvaneCM::SimpleDmeFitter());
    // At least 512 result points, and two per input point once there are more than 256: 5 points
    // ask for 512, 300 points for 600.
    fitter->setNumResultPntsHint(std::max(512, 2 * m_points.size()));
    kr::vector<Point2> R;
    if (!fitter->solve(m_points, R) || R.size() < 2)
        return false;
    const kr::vector<int> D = fitter->getPntsDistribution();
    {
        TolvaneCM::ParamPolyline2D line(R, false);
        kr::vector<Point2> even;
        line.quasi(kr::vector<int>(), even);
        // The pin indices below count along R, so the evened points are taken only if there are
        // equally many.
        if (even.size() == R.size())
            R = even;
    }
    KCurveOperator* op = getOperator();
    if (!op) {
        op = createCurve(R, m_points[0], m_points[m_points.size() - 1]);
        if (!op)
            return false;
        setOperator(op);
        // Two points have no inner pins, and createCurve has just set both ends, so nothing is
        // left but to evaluate.
        if (m_points.size() == 2) {
            evaluateOperator(op);
            return true;
        }
    }
    op->removeMidPins();
    int a = 0;
    // D holds the number of samples between neighbouring points, so each step advances by that
    // number plus one. With D = 3, 4, 2 the inner pins fall at 4 and 9; the last entry is skipped
    // because it leads to the end pin.
    for (int i = 0; i + 1 < D.size(); ++i) {
        a += D[i] + 1;
        if (a >= 0 && a < R.size())
            op->addPin(R[a], a);
    }
    op->updateTessAndPins(R);
    markStroke(op);
    evaluateOperator(op);
    return true;
}

// One operator per segment, so n points need n - 1. Existing operators are matched to segments by
// position, the active one first and then m_extra in order.
bool KCurvePointContext::createOrUpdatePolyline()
{
    kr::vector<KCurveOperator*> existing;
    if (getOperator()) {
        existing.append(getOperator());
        for (KCurveOperator* op : m_extra)
            existing.append(op);
    } else {
        // Without an active operator the old pieces no longer count; leftovers here would shift
        // the new ones away from their segments.
        m_extra.clear();
    }
    const int needed = m_points.size() - 1;
    // Going from 5 points to 4 leaves three segments, so existing[3] is surplus and m_extra keeps
    // existing[1] and existing[2]. At least one segment always remains, so the active operator is
    // never among the surplus.
    if (existing.size() > needed) {
        kr::vector<KCurveOperator*> surplus;
        for (int i = needed; i < existing.size(); ++i)
            surplus.append(existing[i]);
        kr::vector<epKernel::Entity*> doomed;
        for (KCurveOperator* op : surplus)
            if (epCommonModel::NurbsCurve* c = op->getFirstNurbs())
                doomed.append(c);
        epDC::DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
        existing.resize(needed);
        m_extra.clear();
        for (int i = 1; i < existing.size(); ++i)
            m_extra.append(existing[i]);
    }
    for (int i = 0; i < needed; ++i) {
        const kr::vector<Point2> pts = sampleSegment(m_points[i], m_points[i + 1], kSegmentPoints);
        if (!updateOrAddPiece(i, i < existing.size() ? existing[i] : nullptr, pts))
            return false;
    }
    // One evaluation after the loop covers the pieces that were only updated, since
    // updateOrAddPiece marks their strokes but does not evaluate.
    if (epDC::DCGroup* group = getOwnerGroup())
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
    return true;
}

// New pieces are appended to m_extra whatever their index, so callers must go through the indices
// in ascending order from 0.
KCurveOperator* KCurvePointContext::updateOrAddPiece(int index, KCurveOperator* op, const kr::vector<Point2>& points)
{
    if (op) {
        op->updateTessAndPins(points);
    } else {
        op = createCurve(points, points[0], points[points.size() - 1]);
        if (!op)
            return nullptr;
        if (index == 0)
            setOperator(op);
        else
            m_extra.append(op);
    }
    markStroke(op);
    return op;
}

// Shared by circle and ellipse. The splineData must point to a nuxCompactSpline, as the cast
// cannot check it. The spline is put in after the tessellation and pins, so the curve ends up with
// the given shape, and only then is the stroke marked and the operator evaluated.
bool KCurvePointContext::createOrUpdateClosed(const kr::vector<Point2>& points, const void* splineData)
{
    const auto& spline = *static_cast<const krNUX::nuxCompactSpline*>(splineData);
    KCurveOperator* op = getOperator();
    if (op) {
        op->updateTessAndPins(points);
    } else {
        op = createCurve(points, points[0], points[points.size() - 1]);
        if (!op)
            return false;
        setOperator(op);
    }
    if (epCommonModel::NurbsCurve* curve = op->getFirstNurbs())
        curve->replaceSpline(spline);
    markStroke(op);
    evaluateOperator(op);
    return true;
}

bool KCurvePointContext::createOrUpdateCircle()
{
    const Point2 c = m_points[0], rp = m_points[1];
    const double r = std::hypot(rp[0] - c[0], rp[1] - c[1]);
    krNUX::nuxCompactSpline spline;
    if (!TolvaneCM::BSplineFitter::createBsCircle(c, r, true, spline, &rp))
        return false;
    kr::vector<Point2> pts;
    double t = 0.0;
    // The step is a full turn divided by 511, the number of gaps between 512 points, so it has to
    // change together with kRingPoints.
    for (int i = 0; i < kRingPoints; ++i, t += 0.012295861657885687)
        pts.append(Point2(c[0] + r * std::cos(t), c[1] + r * std::sin(t)));
    // Summed angles do not come back to the start exactly; copying the first point closes the ring
    // without a gap.
    pts[kRingPoints - 1] = pts[0];
    return createOrUpdateClosed(pts, &spline);
}

bool KCurvePointContext::createOrUpdateEllipse()
{
    const Point2 c = m_points[0], r1 = m_points[1];
    const Point2 r2 = m_points.size() >= 3 ? m_points[2] : KCurveEllipseContextImpl(this).getDefault2ndRadiusPoint();
    krNUX::nuxCompactSpline spline;
    if (!TolvaneCM::BSplineFitter::createBsEllipse(c, krLinear::Vector2(r1[0] - c[0], r1[1] - c[1]),
                                                   krLinear::Vector2(r2[0] - c[0], r2[1] - c[1]), spline))
        return false;
    kr::vector<Point2> pts;
    TolvaneCM::tesselateSpline(spline, kRingPoints, pts);
    if (pts.size() < 2)
        return false;
    pts[pts.size() - 1] = pts[0];
    return createOrUpdateClosed(pts, &spline);
}

// Sorting the coordinates makes the result independent of which opposite corners were given: (10,
// 2) and (4, 8) yield (4, 2), (10, 2), (10, 8), (4, 8). Each side is its own operator, the first
// being the active one and side i kept at m_extra[i - 1].
bool KCurvePointContext::createOrUpdateRectangle()
{
    const Point2 a = m_points[0], b = m_points[1];
    const double x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]);
    const double y0 = std::min(a[1], b[1]), y1 = std::max(a[1], b[1]);
    const Point2 corners[4] = {Point2(x0, y0), Point2(x1, y0), Point2(x1, y1), Point2(x0, y1)};
    if (!getOperator())
        m_extra.clear();
    for (int i = 0; i < 4; ++i) {
        // The remainder leads the fourth side back to the first corner.
        const kr::vector<Point2> pts = sampleSegment(corners[i], corners[(i + 1) % 4], kSidePoints);
        // A side the list does not hold yet is made, never read past the end.
        KCurveOperator* op = i == 0 ? getOperator() : (i - 1 < m_extra.size() ? m_extra[i - 1] : nullptr);
        op = updateOrAddPiece(i, op, pts);
        if (!op)
            return false;
        evaluateOperator(op);
    }
    return true;
}

}  // namespace epIllustration
