/*
 * Ties curve operators to the bodies of a constraint solver. A reactor on each controlling body is
 * notified when the solver settles it, writes the body's position into the model point and reports
 * to the curve's record. Once all of a record's reactors have reported, the operator is evaluated,
 * at most once until a reset or a forced recompute, and the resulting points are pushed back onto
 * bodies that did not drive it. Constrained curves also wait for curves of higher priority and
 * pass their results on to coincident points, lower curves and mirrored siblings; KCurves do
 * neither. The external curve at the end lets the solver evaluate and project onto a model spline.
 */
#include "AddIns/CommonModel/KzrBridge/KzrCurveData.h"

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/UnorderedSet.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxUtilities.h"

namespace epKzr {

using epCommonModel::CCFixedElem;
using epCommonModel::CMEvaluationContext;
using epCommonModel::ConstrainedCurveOperator;
using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using epCommonModel::Point3d;
using epCommonModel::PointSequenceOperator;

EPKZRReactor::~EPKZRReactor() = default;

namespace {

// Distance in model units that a settled body must exceed from its model point to count as moved.
constexpr double kMovedTolerance = 0.0001;

krLinear::Point bodyPosition(KZRRigidBody* body)
{
    return fromKzr(KZRMPoint3d::kOrigin + body->getTransform().translation());
}

// Something the curve's operator depends on or feeds changed since it last ran.
bool needsRecompute(epDC::DCOperator* op, bool reactorChanged)
{
    if (reactorChanged || op->getGraphChanged())
        return true;
    // Without a group there are no edges to follow, so only the operator's own flag and the
    // reactors decide.
    epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(op->getMembership());
    if (!group)
        return false;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getSuccessorIterators(op, begin, end);
    // One dirty successor is enough to recompute, even when the operator itself is unchanged.
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (const epDC::DCNodeInfo* info = group->getInfoById(e->second); info && info->isDirty())
            return true;
    return false;
}

// Null for any other kind of context, which callers must handle: the priority test then waits for
// nothing, and the point test finds nothing computed.
CMEvaluationContext* cmContext(epKernel::EvaluationContext* context)
{
    return dynamic_cast<CMEvaluationContext*>(context);
}

// Leaves out untouched when the point has no classification, so callers go by the return value and
// not by the number.
bool classification(CMEvaluationContext* cm, Point3d* p, int& out)
{
    auto& classes = cm->getPointClassification();
    auto it = classes.find(p);
    if (it == classes.end())
        return false;
    out = int(it->second);
    return true;
}

// Calls f(q, its curve's operator) for every other classified point q of
// the point's coincidence bundle; stops when f answers true, and answers
// whether it did.
template <class F>
bool anyClassifiedNeighbour(CMEvaluationContext* cm, Point3d* point, F&& f)
{
    kr::unordered_set<Point3d*> bundle;
    epCommonModel::Alg::getPointBundle(point, bundle);
    for (Point3d* q : bundle) {
        int cls = 0;
        // The operator passed to f can be null, so each callback tests it first.
        if (q != point && classification(cm, q, cls) && f(ConstrainedCurveOperator::getOperatorForEntity(q)))
            return true;
    }
    return false;
}

}  // namespace

// ---- records ----

KZRConstrainedCurveData* constrainedCurveDataOf(KzrSystem* system, NurbsCurve* curve)
{
    // Null for a body carrying KCurve data too, as the cast accepts only constrained-curve data.
    if (!system || !curve)
        return nullptr;
    auto* app = dynamic_cast<ConstrainedCurveAppData*>(system->getBodyApplicationData(system->getBody(curve)));
    return app ? app->getData() : nullptr;
}

void ConstrainedCurveAppData::reset() { m_data->reset(); }
void KCurveAppData::reset() { m_data->reset(); }

KzrApplicationData* makeCurveApplicationData(KzrSystem* system, NurbsCurve* curve,
                                             epKernel::EvaluationContext* context)
{
    // The operator lookup also answers for entities such as points, so the curve must be the
    // operator's result to get a record. Curves that fail this are tried as KCurves, and an
    // ordinary curve gets null.
    if (ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(curve);
        op && op->getResultCurve() == curve) {
        kr::Reference<KZRConstrainedCurveData> data(new KZRConstrainedCurveData());
        data->setOperator(op);
        data->setContext(context);
        data->setSystem(system);
        return new ConstrainedCurveAppData(data.get());
    }
    if (KCurveOperator* op = KCurveOperator::getCurveOperator(curve)) {
        kr::Reference<KZRKCurveData> data(new KZRKCurveData());
        data->setOperator(op);
        data->setContext(context);
        data->setSystem(system);
        return new KCurveAppData(data.get());
    }
    return nullptr;
}

KZRExtGeometry* makeCurveGeometry(KzrSystem* system, KZRRigidBody* curveBody)
{
    // The tester is chosen by the application data already on the body, so that data must be
    // attached before the geometry is made. Otherwise there is no tester and the answer is null.
    KzrApplicationData* app = system ? system->getBodyApplicationData(curveBody) : nullptr;
    KZRExtRigidTester* tester = nullptr;
    if (auto* cc = dynamic_cast<ConstrainedCurveAppData*>(app))
        tester = new ConstrainedCurveRigidTester(cc->getData());
    else if (auto* kc = dynamic_cast<KCurveAppData*>(app))
        tester = new KCurveRigidTester(kc->getData());
    if (!tester)
        return nullptr;
    auto* geometry = new KZRExtGeometry();
    geometry->collection().add(tester);
    return geometry;
}

// ---- constrained curves ----

KZRConstrainedCurveData::~KZRConstrainedCurveData() = default;

// Readies the record for another solve. The reactors stay attached, and each has to report again
// before the curve is evaluated.
void KZRConstrainedCurveData::reset()
{
    m_rigidCount = 0;
    m_computed = false;
}

void KZRConstrainedCurveData::onControlRigid(const ConstrainedCurveReactor*)
{
    // With three reactors the first two reports only count. The third evaluates the curve, unless
    // a higher curve is still pending.
    ++m_rigidCount;
    if (allReady() && !m_computed)
        compute();
}

// Catches the curve whose reactors had all reported while a higher curve held it back. The count
// stays as it is, since no body has reported here.
void KZRConstrainedCurveData::onHigherPriorityCurveComputed(ConstrainedCurveOperator*)
{
    if (allReady() && !m_computed)
        compute();
}

bool KZRConstrainedCurveData::allReady()
{
    // A curve with no reactors passes the first test at once (0 >= 0) and waits only on
    // priorities.
    return m_rigidCount >= int(m_reactors.size()) && getHigherPriorityCurveComputed();
}

// True when no curve of higher priority sharing a point is still to be computed. A smaller number
// is a higher priority: a curve at 2 waits for a neighbour at 1, but not for one at 2 or 3, so
// equal curves never wait for each other.
bool KZRConstrainedCurveData::getHigherPriorityCurveComputed()
{
    CMEvaluationContext* cm = cmContext(m_context);
    if (!cm || !m_op)
        return true;
    auto& priorities = cm->getCurvePriority();
    auto mine = priorities.find(m_op->getResultCurve());
    if (mine == priorities.end())
        return true;
    const int p = mine->second;
    for (int i = 0; i < m_op->numPoints(); ++i) {
        Point3d* point = m_op->getPoint(i);
        int cls = 0;
        // Unclassified points and those of class 2 never hold the curve back.
        if (!point || !classification(cm, point, cls) || cls == 2)
            continue;
        const bool waits = anyClassifiedNeighbour(cm, point, [&](ConstrainedCurveOperator* other) {
            NurbsCurve* curve = other ? other->getResultCurve() : nullptr;
            auto theirs = curve ? priorities.find(curve) : priorities.end();
            if (theirs == priorities.end() || theirs->second >= p)
                return false;
            KZRConstrainedCurveData* data = constrainedCurveDataOf(m_system, curve);
            // A neighbour without a record in this system cannot be waited for, so it does not
            // block.
            return data && !data->computed();
        });
        if (waits)
            return false;
    }
    return true;
}

// Points of a class other than 1 count as computed straight away. A point of class 1 needs a
// computed curve at one of its coincident points, and an unclassified point is never computed.
bool KZRConstrainedCurveData::getPointComputed(Point3d* point)
{
    CMEvaluationContext* cm = cmContext(m_context);
    int cls = 0;
    if (!cm || !point || !classification(cm, point, cls))
        return false;
    if (cls != 1)
        return true;
    return anyClassifiedNeighbour(cm, point, [&](ConstrainedCurveOperator* other) {
        KZRConstrainedCurveData* data = other ? constrainedCurveDataOf(m_system, other->getResultCurve()) : nullptr;
        return data && data->computed();
    });
}

// A list that already has entries is left alone.
void KZRConstrainedCurveData::setUpFixedData(kr::vector<CCFixedElem>& fixed)
{
    if (!fixed.empty() || !m_op)
        return;
    for (const IndexedOutput& o : indexedOutputs(m_op, PointSequenceOperator::s_rolePoint)) {
        if (!o.entity)
            continue;
        // A point is held in the evaluation if the solver does not treat it as a shape control, or
        // if a neighbouring curve has already placed it.
        if (!m_system->isShapeControl(o.entity) || getPointComputed(Point3d::getAsPoint3d(o.entity)))
            fixed.append(CCFixedElem{o.index, 0, 0});
    }
}

void KZRConstrainedCurveData::pushBackResults()
{
    if (!m_op)
        return;
    // Bodies with a reactor supplied the input of this evaluation, so they are left where the
    // solver put them.
    kr::unordered_set<KZRRigidBody*> driving;
    for (ConstrainedCurveReactor* r : m_reactors)
        driving.insert(r->getBody());
    for (epKernel::Entity* e : outputsUnder(m_op, PointSequenceOperator::s_rolePoint)) {
        Point3d* p = Point3d::getAsPoint3d(e);
        KZRRigidBody* body = m_system->getBody(p);
        if (!body || driving.contains(body))
            continue;
        // Moved before it is fixed, so that the body is held at the computed position.
        moveBodyToPoint(body, p->evalPoint());
        body->setRepositioned(true);
        body->setFixed(true, 0, 0);
    }
}

// Brings every point coincident with one of the operator's classified points to the same place,
// along with its mirror twin, so that neighbouring curves start from the new position.
void KZRConstrainedCurveData::updateBundlePoints(ConstrainedCurveOperator* op)
{
    CMEvaluationContext* cm = cmContext(m_context);
    if (!cm || !op)
        return;
    for (int i = 0; i < op->numPoints(); ++i) {
        Point3d* point = op->getPoint(i);
        int cls = 0;
        if (!point || !classification(cm, point, cls))
            continue;
        const krLinear::Point at = point->evalPoint();
        kr::unordered_set<Point3d*> bundle;
        epCommonModel::Alg::getPointBundle(point, bundle);
        for (Point3d* q : bundle) {
            if (q == point)
                continue;
            q->setPoint(at);
            epCommonModel::MirrorOperator* mirror = epCommonModel::MirrorOperator::getMirroredOp(q, nullptr);
            Point3d* twin = mirror ? Point3d::getAsPoint3d(mirror->getOtherEntity(q)) : nullptr;
            epCommonModel::WorkPlane* plane = mirror ? mirror->getPlane() : nullptr;
            // Without a twin or a plane there is nothing to reflect, and only the coincident point
            // has moved.
            if (!twin || !plane)
                continue;
            krLinear::AffineMatrix m;
            m.mirror(plane->getBasePlane());
            twin->setPoint(at * m);
        }
    }
}

void KZRConstrainedCurveData::updateLowerPriorityCurves(ConstrainedCurveOperator* op)
{
    CMEvaluationContext* cm = cmContext(m_context);
    if (!cm || !op)
        return;
    // Each lower curve checks its own reactors and priorities again, so it may evaluate here and
    // in turn wake the curves below it.
    for (NurbsCurve* curve : cm->getLowerCurves(op->getResultCurve()))
        if (KZRConstrainedCurveData* data = constrainedCurveDataOf(m_system, curve))
            data->onHigherPriorityCurveComputed(op);
}

void KZRConstrainedCurveData::forceCompute()
{
    // Lowers only the computed flag. The report count stays, so if all reactors had reported, the
    // next report can evaluate again at once.
    m_computed = false;
    if (m_op)
        if (KZRRigidBody* body = m_system->getBody(m_op->getResultCurve()))
            m_system->unsetBodyBack(body);
}

bool KZRConstrainedCurveData::nothingChanged() const
{
    bool changed = false;
    for (ConstrainedCurveReactor* r : m_reactors)
        changed = changed || r->changed();
    return !needsRecompute(m_op, changed);
}

void KZRConstrainedCurveData::compute()
{
    // Raised before any work and also when nothing changed: the existing result then counts as
    // current for curves that ask, and calls coming back here during the spread below do not
    // evaluate a second time.
    m_computed = true;
    if (!m_op || nothingChanged())
        return;
    kr::vector<CCFixedElem> fixed;
    setUpFixedData(fixed);
    // Counts real evaluations only; a skipped one has already returned.
    ++m_computeCount;
    m_op->evaluate(m_context, fixed);
    pushBackResults();
    // Shared points have to move before the lower curves are woken, because those may evaluate at
    // once from these points.
    updateBundlePoints(m_op);
    updateLowerPriorityCurves(m_op);
    mirrorIntoSiblings();
}

// Siblings are not evaluated. Their points and spline are copied from the finished curve and
// reflected, which keeps both sides exact mirror images.
void KZRConstrainedCurveData::mirrorIntoSiblings()
{
    epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(m_op->getMembership());
    if (!group)
        return;
    // Siblings of siblings are reached through this list, and done stops the walk from turning
    // back. If A mirrors to B and B to C, A fills B, then B skips A and fills C.
    kr::vector<ConstrainedCurveOperator*> work = {m_op};
    kr::unordered_set<ConstrainedCurveOperator*> done;
    while (!work.empty()) {
        ConstrainedCurveOperator* l = work.back();
        work.pop_back();
        done.insert(l);
        epCommonModel::SymmetricSiblings siblings(group, l, false);
        kr::vector<epKernel::Entity*> family;
        for (auto it = siblings.begin(); it != siblings.end(); ++it)
            family.append(*it);
        auto* mirror = dynamic_cast<epCommonModel::MirrorConstrainedCurvePlaneOperator*>(siblings.getOp(0));
        // Only families joined by a plane mirror of constrained curves are copied.
        if (!mirror)
            continue;
        for (epKernel::Entity* member : family) {
            auto* h = dynamic_cast<ConstrainedCurveOperator*>(member);
            if (!h || h == l || done.contains(h))
                continue;
            work.append(h);
            NurbsCurve* hCurve = h->getResultCurve();
            KZRConstrainedCurveData* hData = constrainedCurveDataOf(m_system, hCurve);
            kr::vector<CCFixedElem> hFixed;
            if (hData) {
                // Marked as computed so that later reports from the sibling's own reactors do not
                // evaluate it over the mirrored result.
                hData->setComputed(true);
                hData->setUpFixedData(hFixed);
            }
            // Only interior points are copied: with five points these are 1, 2 and 3, and the two
            // end points are left alone. An interior point the sibling holds fixed keeps its place
            // as well.
            for (int i = 1; i <= l->numPoints() - 2; ++i) {
                bool isFixed = false;
                for (const CCFixedElem& f : hFixed)
                    isFixed = isFixed || (f.kind >= 0 && f.index == i);
                Point3d* from = l->getPoint(i);
                Point3d* to = h->getPoint(i);
                if (isFixed || !from || !to)
                    continue;
                krLinear::Point p = from->evalPoint();
                mirror->mirrorTransform(p);
                to->setPoint(p);
            }
            if (hCurve && l->getResultCurve()) {
                // The spline is copied whole and then reflected in place, so the source curve is
                // not altered.
                hCurve->replaceSpline(l->getResultCurve()->getSpline());
                mirror->mirrorTransform(hCurve);
            }
            // The points and spline were written directly and not by an evaluation, so what the
            // operator has cached no longer matches them.
            h->clearCache();
            if (hData)
                hData->pushBackResults();
            // From here the sibling spreads its result just as an evaluated curve does, to
            // coincident points and then to lower curves.
            updateBundlePoints(h);
            updateLowerPriorityCurves(h);
        }
    }
}

int ConstrainedCurveReactor::notify(KZRMessage message)
{
    // Other messages are ignored and do not count as a report.
    if (message != kzrBodyUnchanged && message != kzrBodyChanged)
        return 0;
    KzrSystem* system = m_data->getSystem();
    ConstrainedCurveOperator* op = m_data->getOperator();
    if (message == kzrBodyChanged)
        m_changed = true;
    m_ready = true;
    Point3d* point = nullptr;
    // A negative index, or one with no matching output, leaves the point null; the body can then
    // not be found to have moved.
    if (op && m_index >= 0)
        for (const IndexedOutput& o : indexedOutputs(op, PointSequenceOperator::s_rolePoint))
            if (o.index == m_index)
                point = Point3d::getAsPoint3d(o.entity);
    // Measured before the point is written below, as afterwards the distance would be zero.
    bool moved = false;
    // "Unchanged" reads as not moved: no distance is taken.
    if (message == kzrBodyChanged && point && m_body)
        moved = krLinear::distance(bodyPosition(m_body), point->evalPoint()) > kMovedTolerance;
    // The first report after a solve writes the position back. A body already written back is
    // handled again only if it has moved: at 0.00005 from its point it merely reports, at 0.001 it
    // is written again.
    if (m_body && (!system->bodyMovedBack(m_body) || moved)) {
        if (m_type == ePoint) {
            // Only point reactors write a position. Tangent and curvature reactors just mark their
            // body as written back.
            if (point)
                point->setPoint(bodyPosition(m_body));
        } else if (m_type != eTangent && m_type != eCurvature) {
            return 0;
        }
        system->setBodyBack(m_body);
        // Must come before the report below: a record still marked as computed would ignore it and
        // keep a curve made from the old position.
        if (moved)
            m_data->forceCompute();
    }
    m_data->onControlRigid(this);
    return 0;
}

// ---- KCurves ----

KZRKCurveData::~KZRKCurveData() = default;

void KZRKCurveData::reset()
{
    m_rigidCount = 0;
    m_computed = false;
}

// There are no priorities between KCurves, so the reactors' reports alone decide.
bool KZRKCurveData::allReady() const { return m_rigidCount >= int(m_reactors.size()); }

void KZRKCurveData::onControlRigid(const KCurveReactor*)
{
    ++m_rigidCount;
    if (!allReady() || m_computed)
        return;
    // Set before the change test, so an unchanged curve also counts as done and later reports
    // return early.
    m_computed = true;
    bool changed = false;
    for (KCurveReactor* r : m_reactors)
        changed = changed || r->changed();
    if (!m_op || !needsRecompute(m_op, changed))
        return;
    ++m_computeCount;
    m_op->evaluate(m_context);
    pushBackResults();
}

void KZRKCurveData::pushBackResults()
{
    if (!m_op)
        return;
    // As with constrained curves, pins whose bodies drove the evaluation are not moved.
    kr::unordered_set<KZRRigidBody*> driving;
    for (KCurveReactor* r : m_reactors)
        driving.insert(r->getBody());
    kr::map<int, Point3d*> pins;
    m_op->getPins(pins);
    for (auto& [index, pin] : pins) {
        KZRRigidBody* body = m_system->getBody(pin);
        if (!body || driving.contains(body))
            continue;
        moveBodyToPoint(body, pin->evalPoint());
        body->setRepositioned(true);
        body->setFixed(true, 0, 0);
    }
}

void KZRKCurveData::forceCompute()
{
    m_computed = false;
    if (!m_op)
        return;
    // One operator can produce several curves, and the body of each has to be released for the new
    // result.
    kr::vector<NurbsCurve*> curves;
    m_op->getNurbsCurves(curves);
    for (NurbsCurve* c : curves)
        if (KZRRigidBody* body = m_system->getBody(c))
            m_system->unsetBodyBack(body);
}

int KCurveReactor::notify(KZRMessage message)
{
    if (message != kzrBodyUnchanged && message != kzrBodyChanged)
        return 0;
    KzrSystem* system = m_data->getSystem();
    if (message == kzrBodyChanged)
        m_changed = true;
    m_ready = true;
    Point3d* pin = nullptr;
    if (KCurveOperator* op = m_data->getOperator()) {
        kr::map<int, Point3d*> pins;
        // Pins are looked up by the reactor's index; an index without a pin leaves it null.
        op->getPins(pins);
        auto it = pins.find(m_index);
        pin = it == pins.end() ? nullptr : it->second;
    }
    bool moved = false;
    if (message == kzrBodyChanged && pin && m_body)
        moved = krLinear::distance(bodyPosition(m_body), pin->evalPoint()) > kMovedTolerance;
    // No body, or one already written back that has not moved since, leaves nothing to copy, so
    // the report is only counted.
    if (!m_body || (system->bodyMovedBack(m_body) && !moved)) {
        m_data->onControlRigid(this);
        return 0;
    }
    if (m_type == ePoint) {
        if (pin)
            pin->setPoint(bodyPosition(m_body));
        system->setBodyBack(m_body);
        // Clears the computed flag first, so that the report that follows can evaluate the KCurve
        // again.
        if (moved)
            m_data->forceCompute();
        m_data->onControlRigid(this);
    }
    return 0;
}

// ---- external curves ----

NURBSExtCurve::~NURBSExtCurve()
{
    if (m_eval)
        krNUX::returnSplineEvalCtx(m_eval);
}

// Called ahead of every evaluation because the curve's spline can be replaced between calls, as
// mirroring does, and a context belongs to the spline it was made for. The old context is returned
// and nulled first, so a failure leaves nothing to be returned twice.
bool NURBSExtCurve::refresh()
{
    if (m_eval) {
        krNUX::returnSplineEvalCtx(m_eval);
        m_eval = nullptr;
    }
    if (!m_curve || !m_curve->isValid())
        return false;
    m_eval = krNUX::getSplineEvalCtx(&m_curve->getSpline());
    return m_eval != nullptr;
}

void NURBSExtCurve::evalDerivative(double t, KZRMPoint3d& point, KZRMVector3d& firstDerivative)
{
    // When there is no valid curve the outputs keep the values the caller gave them.
    if (!refresh())
        return;
    double p[3] = {0, 0, 0};
    double d1[3] = {0, 0, 0};
    m_curve->getSpline().eval(m_eval, t, p, d1);
    point = KZRMPoint3d(p[0], p[1], p[2]);
    firstDerivative = KZRMVector3d(d1[0], d1[1], d1[2]);
}

void NURBSExtCurve::update(bool clamp)
{
    if (!refresh())
        return;
    // On a domain of [0, 1] a parameter of 1.3 becomes 1 and -0.2 becomes 0. Without clamping the
    // parameter is used as it stands.
    if (clamp) {
        double lo = 0.0;
        double hi = 0.0;
        m_curve->getSpline().getDomain(lo, hi);
        mParam = mParam < lo ? lo : (mParam > hi ? hi : mParam);
    }
    double p[3] = {0, 0, 0};
    double d1[3] = {0, 0, 0};
    double d2[3] = {0, 0, 0};
    m_curve->getSpline().eval(m_eval, mParam, p, d1, d2);
    mPoint = KZRMPoint3d(p[0], p[1], p[2]);
    mDeriv1 = KZRMVector3d(d1[0], d1[1], d1[2]);
    mDeriv2 = KZRMVector3d(d2[0], d2[1], d2[2]);
}

KZRMPoint3d NURBSExtCurve::evalPointAt(double t)
{
    // The origin stands in when there is no valid curve, so it cannot be told apart from a curve
    // point lying there.
    if (!refresh())
        return KZRMPoint3d::kOrigin;
    double p[3] = {0, 0, 0};
    m_curve->getSpline().eval(m_eval, t, p);
    return {p[0], p[1], p[2]};
}

void NURBSExtCurve::getDomain(double& start, double& end)
{
    // An invalid curve gives the empty domain [0, 0].
    start = end = 0.0;
    if (refresh())
        m_curve->getSpline().getDomain(start, end);
}

void NURBSExtCurve::prepare(int) { refresh(); }

void NURBSExtCurve::project()
{
    if (!refresh())
        return;
    // Works on a separate kernel spline owned by this method, which is why it is deleted once the
    // search is over.
    nux_spline* bs = m_curve->getSpline().toNUX();
    if (bs) {
        krLinear::Point at = fromKzr(mPoint);
        double t = mParam;
        // A negative answer is a failed search, and the previous parameter is kept.
        if (krNUX::closestPoint(bs, at, t) >= 0)
            mParam = t;
        krNUX::nuxDelete(&bs);
    }
    // Pulls the parameter into the domain and replaces the point and derivatives with those on the
    // curve, also when the search failed.
    update(true);
}

}  // namespace epKzr
