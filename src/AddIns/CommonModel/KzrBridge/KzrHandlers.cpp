/*
 * Translates modelling constraints into bodies, constraints and reactors of the kzr solver, and
 * carries the solved placements back to the model. For a given operator, setupConstraint must run
 * before the solve and interpretConstraint after it, since the write-back looks for bodies that
 * setup registered in the KzrSystem. That system is the state the steps share. Curve handlers also
 * hang reactors on the control points, so that the curve's record learns when they are settled.
 * Grounding is a separate walk over entities: the visited set stops repeats, and the curve
 * handlers put neighbours that still have to be grounded into the pending set.
 */
#include "AddIns/CommonModel/KzrBridge/KzrHandlers.h"

#include <cstdio>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/PlaneOnCurveOperator.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/KzrBridge/KzrCurveData.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"

namespace epKzr {

using epCommonModel::CMEvaluationContext;
using epCommonModel::ConstrainedCurveOperator;
using epCommonModel::Direction3d;
using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using epCommonModel::Point3d;
using epCommonModel::PointSequenceOperator;
using epCommonModel::WorkPlane;

namespace {

// Records the code only when the context is a DCEvaluationContext. With another kind of context,
// or null, the cast yields null and the failure shows only in the caller's return value.
void setError(epKernel::EvaluationContext* context, int code)
{
    if (auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context))
        dc->setError(static_cast<epDC::DCEvaluationContext::DCEvalError>(code));
}

// Takes the offset plane of the work plane, so constraints built from it act on the plane after
// its offset has been applied. The work plane must not be null, because it is dereferenced at
// once.
KZRMPlane planeOf(WorkPlane* w)
{
    const krLinear::Plane p = w->getOffsetPlane();
    return KZRMPlane(toKzr(p.point), toKzr(krLinear::Vector(p.normal)));
}

// For roles where one output is expected: further outputs under the role are ignored, and a role
// without outputs gives null, which callers have to test.
epKernel::Entity* firstOutput(const epDC::DCOperator* op, const krString::ConstantCString& role)
{
    kr::vector<epKernel::Entity*> all = outputsUnder(op, role);
    return all.empty() ? nullptr : all[0];
}

// The output under the role with the index, or null.
epKernel::Entity* outputAt(const epDC::DCOperator* op, const krString::ConstantCString& role, int index)
{
    // Matches the stored index, not the position in the list. With entries indexed 0 and 2, asking
    // for 2 finds the second entry and asking for 1 gives null.
    for (const IndexedOutput& o : indexedOutputs(op, role))
        if (o.index == index)
            return o.entity;
    return nullptr;
}

// Writes the points in order; one already written back is skipped, the
// others still get their placements.
void pushBackPoints(KzrSystem* system, const kr::vector<Point3d*>& points)
{
    for (Point3d* p : points)
        if (system->getBody(p) && !system->bodyMovedBack(system->getBody(p)))
            pushBackPoint(system, p);
}

}  // namespace

// ---- the common grounding step ----

KZROperatorHandler::~KZROperatorHandler() = default;

// Grounds one entity if its kind is among the bits of groundedKinds(). It never adds to the
// pending set, so grounding does not spread from here; the curve handlers override this to reach
// the neighbours of a curve.
bool KZROperatorHandler::propagateGroundedState(epDC::DCOperator*, epKernel::EvaluationContext* context,
                                                KzrSystem* system, epKernel::Entity* e, EntitySet& visited,
                                                EntitySet&) const
{
    if (visited.contains(e))
        return true;
    const unsigned kinds = groundedKinds();
    KZRRigidBody* body = nullptr;
    bool ok = true;
    // The kind bit is part of each condition, so an entity whose bit is off falls through all
    // branches, keeps a null body and still counts as handled.
    if (Point3d* p = Point3d::getAsPoint3d(e); p && (kinds & kPoint)) {
        krLinear::Point at;
        ok = makePointBody(system, p, body, at);
    } else if (auto* d = dynamic_cast<Direction3d*>(e); d && (kinds & kDirection)) {
        krLinear::Vector v;
        ok = makeDirectionBody(system, d, body, v);
    } else if (auto* w = dynamic_cast<WorkPlane*>(e); w && (kinds & kWorkPlane)) {
        ok = makeWorkPlaneBody(system, w, body);
    } else if (NurbsCurve* c = NurbsCurve::getAsNurbsCurve(e); c && (kinds & kCurve)) {
        ok = makeCurveBody(system, c, context, body);
    }
    if (!ok)
        return false;
    // Body is still null when no branch applied, and then there is nothing to ground.
    if (body)
        system->setGrounded(body);
    // Marked only after success: an entity whose body could not be made stays unvisited and is
    // tried again if it is met later.
    visited.insert(e);
    return true;
}

// Default for handlers that have nothing to write back; it reports success without touching the
// model.
bool KZROperatorHandler::interpretConstraint(epDC::DCOperator*, epKernel::EvaluationContext*, KzrSystem*)
{
    return true;
}

// ---- coincidences ----

bool CoincidentPointPointHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                                  KzrSystem* system)
{
    // Collects the outputs under the coincidence role, decides whether the constraint applies in
    // this context, and then links the points in a chain of pairs.
    const auto& role = epCommonModel::CoincidentPointPointOperator::s_roleCoincidentConstraint;
    kr::vector<Point3d*> points;
    for (epKernel::Entity* e : outputsUnder(op, role))
        points.append(Point3d::getAsPoint3d(e));
    // One matching point is enough to drop the whole coincidence: a point in a simulated junction
    // while junctions are being broken, or a point classified 0 or 1. Dropping returns true, so
    // the caller sees a successful setup with no bodies or constraints added by this call. The
    // test has to come before the loop below, which starts adding to the system.
    if (auto* cm = dynamic_cast<CMEvaluationContext*>(context)) {
        for (Point3d* p : points) {
            if (!p)
                continue;
            if (cm->getBreakJunctions())
                for (const epCommonModel::Junction& j : cm->getSimJunctions())
                    if (j.points.contains(p))
                        return true;
            auto cls = cm->getPointClassification().find(p);
            if (cls != cm->getPointClassification().end() && (cls->second == 0 || cls->second == 1))
                return true;
        }
    }
    // Neighbours are tied pairwise, which is enough because coincidence is transitive: points A, B
    // and C give the constraints A-B and B-C, so n points need n - 1. A single point gets a body
    // but no constraint, and an empty list succeeds with nothing done. If a later pair fails, this
    // method returns false and leaves the pairs already added in place.
    KZRRigidBody* previous = nullptr;
    krLinear::Point previousAt;
    for (Point3d* p : points) {
        KZRRigidBody* body = nullptr;
        krLinear::Point at;
        if (!makePointBody(system, p, body, at))
            return false;
        if (previous) {
            KZRConstraint* c = nullptr;
            if (system->getKzr()->addCoincidence(c, previous, body, toKzr(at), toKzr(previousAt), 0, 0, 0.0, 3) !=
                kzrDone)
                return false;
        }
        previous = body;
        previousAt = at;
    }
    return true;
}

bool CoincidentPointPointHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*,
                                                      KzrSystem* system)
{
    pushBackPointOutputs(system, op, epCommonModel::CoincidentPointPointOperator::s_roleCoincidentConstraint);
    return true;
}

// Ties a point to a curve whose shape may itself change during the solve. The solver therefore
// gets an external curve for evaluation and an external geometry that tells whether the curve has
// been recomputed, instead of a fixed copy of the spline.
bool CoincidentCurvePointHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                                  KzrSystem* system)
{
    using epCommonModel::CoincidentCurvePointOperator;
    epKernel::Entity* pointOut = firstOutput(op, CoincidentCurvePointOperator::s_roleCoincidentCurvePoint);
    epKernel::Entity* curveOut = firstOutput(op, CoincidentCurvePointOperator::s_roleCoincidentCurveCurve);
    // An operator lacking one of its two outputs has nothing to constrain, which counts as
    // success. An output that is present but is not a curve is a failure further down.
    if (!pointOut || !curveOut)
        return true;
    KZRRigidBody* pointBody = nullptr;
    krLinear::Point p;
    if (!makePointBody(system, Point3d::getAsPoint3d(pointOut), pointBody, p))
        return false;
    NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(curveOut);
    if (!curve)
        return false;
    KZRRigidBody* curveBody = nullptr;
    if (!makeCurveBody(system, curve, context, curveBody))
        return false;
    // The body of the curve has to exist by now, because makeCurveGeometry looks up the curve
    // record through it. For a body without such a record the geometry argument is null.
    KZRConstraint* c = nullptr;
    // Kept: the status is not read, a refused constraint only leaves the
    // point free.
    const KZRStatus status = system->getKzr()->addPointOnCurve(c, toKzr(p), pointBody, curveBody, toKzr(p),
                                                               new NURBSExtCurve(curve), 0,
                                                               makeCurveGeometry(system, curveBody));
    // A refusal is only logged. Setup still succeeds, so the other constraints are solved and the
    // write-back for this operator runs as usual.
    if (status != kzrDone)
        std::fprintf(stderr, "kzr: point on curve refused (%d)\n", int(status));
    return true;
}

// Only the point is written here. The curve gets its shape from its own operator, not from this
// constraint.
bool CoincidentCurvePointHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*,
                                                      KzrSystem* system)
{
    pushBackPointOutputs(system, op, epCommonModel::CoincidentCurvePointOperator::s_roleCoincidentCurvePoint);
    return true;
}

// ---- curve normal to a plane ----

bool NormalPlaneCurveHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                              KzrSystem* system)
{
    auto* pc = dynamic_cast<epCommonModel::PlaneOnCurveOperator*>(op);
    NurbsCurve* curve = pc ? pc->getCurve() : nullptr;
    WorkPlane* plane = pc ? pc->getPlane() : nullptr;
    KZRRigidBody* curveBody = nullptr;
    KZRRigidBody* planeBody = nullptr;
    if (!makeCurveBody(system, curve, context, curveBody) || !makeWorkPlaneBody(system, plane, planeBody))
        return false;
    // The plane is read once and serves for both position arguments and for the line, so they
    // agree with each other. The line starts at the point on the plane and runs along its normal,
    // the direction the curve has to follow there.
    const KZRMPlane kp = planeOf(plane);
    const KZRMLine3d line(kp.pointOnPlane(), kp.normal());
    KZRConstraint* c = nullptr;
    const KZRStatus status =
        system->getKzr()->addCurveNormalToPlane(c, kp.pointOnPlane(), kp.pointOnPlane(), planeBody, curveBody, line,
                                                new NURBSExtCurve(curve), 0, makeCurveGeometry(system, curveBody));
    // As with a point on a curve, a refused constraint is logged and does not fail the setup.
    if (status != kzrDone)
        std::fprintf(stderr, "kzr: curve normal to plane refused (%d)\n", int(status));
    return true;
}

// Writes the plane alone, since this constraint places a plane relative to the curve and does not
// reshape the curve.
bool NormalPlaneCurveHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*,
                                                  KzrSystem* system)
{
    pushBackWorkPlaneOutputs(system, op, epCommonModel::PlaneOnCurveOperator::s_rolePlane);
    return true;
}

// ---- mirrors ----

namespace {

// Two siblings mirrored in the operator's plane: error 0 without a plane,
// 1 for any other failure.
template <class Sibling, class Value, class KzrValue>
bool setupSymmetric(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system,
                    bool (*makeBody)(KzrSystem*, Sibling*, KZRRigidBody*&, Value&),
                    KZRStatus (KZRSystem::*add)(KZRConstraint*&, KZRRigidBody*, KZRRigidBody*, const KzrValue&,
                                                const KzrValue&, KZRRigidBody*, const KZRMPlane&))
{
    // Shared by points and directions: makeBody creates the body and fills in the current value,
    // and add is the solver method that accepts that kind of value. The operator must be a
    // MirrorOperator; another kind ends up in the same branch as a missing plane.
    auto* mirror = dynamic_cast<epCommonModel::MirrorOperator*>(op);
    WorkPlane* plane = mirror ? mirror->getPlane() : nullptr;
    if (!plane) {
        setError(context, 0);
        return false;
    }
    // The siblings are picked by index 0 and 1, so the order in which the outputs are listed does
    // not matter.
    const auto& role = epCommonModel::SymmetricOperator::s_roleSymmetricSibling;
    auto* a = dynamic_cast<Sibling*>(outputAt(op, role, 0));
    auto* b = dynamic_cast<Sibling*>(outputAt(op, role, 1));
    KZRRigidBody* planeBody = nullptr;
    KZRRigidBody* ba = nullptr;
    KZRRigidBody* bb = nullptr;
    Value va;
    Value vb;
    KZRConstraint* c = nullptr;
    // The order in this chain matters. The null tests guard the makeBody calls, and those fill ba,
    // bb, va and vb before the solver call reads them. The first failing step skips the rest and
    // leads to error 1; bodies made by earlier steps are not removed here.
    if (a && b && makeWorkPlaneBody(system, plane, planeBody) && makeBody(system, a, ba, va) &&
        makeBody(system, b, bb, vb) &&
        (system->getKzr()->*add)(c, ba, bb, toKzr(va), toKzr(vb), planeBody, planeOf(plane)) == kzrDone)
        return true;
    setError(context, 1);
    return false;
}

}  // namespace

// The template arguments are deduced from the two function pointers, so makePointBody and
// addSymmetricPoints must agree on the value type up to the toKzr conversion.
bool MirrorPointPlaneHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                              KzrSystem* system)
{
    return setupSymmetric(op, context, system, &makePointBody, &KZRSystem::addSymmetricPoints);
}

// The plane is written back along with the siblings because it is a body in the constraint too,
// and unless it is grounded the solver may have moved it.
bool MirrorPointPlaneHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*,
                                                  KzrSystem* system)
{
    pushBackWorkPlaneOutputs(system, op, epCommonModel::MirrorOperator::s_roleSymmetryPlane);
    pushBackPointOutputs(system, op, epCommonModel::SymmetricOperator::s_roleSymmetricSibling);
    return true;
}

bool MirrorDirectionPlaneHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                                  KzrSystem* system)
{
    return setupSymmetric(op, context, system, &makeDirectionBody, &KZRSystem::addSymmetricDirections);
}

bool MirrorDirectionPlaneHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*,
                                                      KzrSystem* system)
{
    pushBackWorkPlaneOutputs(system, op, epCommonModel::MirrorOperator::s_roleSymmetryPlane);
    pushBackDirectionOutputs(system, op, epCommonModel::SymmetricOperator::s_roleSymmetricSibling);
    return true;
}

// Gives the two mirrored directions the same length by scaling, and writes both vectors straight
// to the model without involving the solver. A dragged sibling dictates the length; without a drag
// both meet at the mean.
bool MirrorDirectionPlaneHandler::adjustByDragCtxt(epDC::DCOperator* op, epKernel::EvaluationContext* context)
{
    const auto& role = epCommonModel::SymmetricOperator::s_roleSymmetricSibling;
    auto* a = dynamic_cast<Direction3d*>(outputAt(op, role, 0));
    auto* b = dynamic_cast<Direction3d*>(outputAt(op, role, 1));
    if (!a || !b) {
        setError(context, 1);
        return false;
    }
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    krLinear::Vector d0 = a->evalVector();
    krLinear::Vector d1 = b->evalVector();
    const double s = d0.length();
    const double r = d1.length();
    // Sibling a is tested first, so it wins if both are dragged. With a of length 2 and b of
    // length 4, dragging a scales b by 2/4 to length 2, while dragging b scales a by 4/2 to length
    // 4. A partner of zero length cannot be scaled, so it takes over the dragged vector as it is,
    // which also avoids a division by zero.
    if (dc && dc->isDragged(a)) {
        d1 = r <= 0.0 ? d0 : d1 * (s / r);
    } else if (dc && dc->isDragged(b)) {
        d0 = s <= 0.0 ? d1 : d0 * (r / s);
    } else {
        // Lengths 2 and 4 give a mean of 3 and factors of 1.5 and 0.75. With lengths 0 and 4 the
        // mean is 2: the second vector shrinks to length 2 and the first stays zero. This branch
        // also serves contexts that are not a DCEvaluationContext, where no drag can be known.
        const double c = (r + s) * 0.5;
        // A zero sibling keeps its length: it has no direction to scale.
        if (c > 0.0) {
            if (s > 0.0)
                d0 = d0 * (c / s);
            if (r > 0.0)
                d1 = d1 * (c / r);
        }
    }
    a->setVector(d0);
    b->setVector(d1);
    return true;
}

// ---- on-plane ----

bool PointOnPlaneHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                          KzrSystem* system)
{
    auto* pop = dynamic_cast<epCommonModel::PointOnPlaneOperator*>(op);
    Point3d* point = pop ? pop->getPoint() : nullptr;
    WorkPlane* plane = pop ? pop->getPlane() : nullptr;
    KZRRigidBody* pointBody = nullptr;
    KZRRigidBody* planeBody = nullptr;
    krLinear::Point p;
    KZRConstraint* c = nullptr;
    // Evaluated left to right: the null tests come first, and makePointBody fills p before the
    // solver call uses it. Unlike the mirrors, a missing plane is not told apart here; each
    // failure reports error 1.
    if (point && plane && makePointBody(system, point, pointBody, p) &&
        makeWorkPlaneBody(system, plane, planeBody)) {
        const KZRMPlane kp = planeOf(plane);
        if (system->getKzr()->addPointOnPlane(c, 0, kp.pointOnPlane(), pointBody, planeBody, toKzr(p), kp, 0, 0,
                                              0.0, 0) == kzrDone)
            return true;
    }
    setError(context, 1);
    return false;
}

bool PointOnPlaneHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*, KzrSystem* system)
{
    pushBackWorkPlaneOutputs(system, op, epCommonModel::PointOnPlaneOperator::s_rolePOPPlane);
    pushBackPointOutputs(system, op, epCommonModel::PointOnPlaneOperator::s_rolePOPPoint);
    return true;
}

bool VectorOnPlaneHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                           KzrSystem* system)
{
    auto* vop = dynamic_cast<epCommonModel::VectorOnPlaneOperator*>(op);
    Direction3d* direction = vop ? vop->getVector() : nullptr;
    WorkPlane* plane = vop ? vop->getPlane() : nullptr;
    KZRRigidBody* directionBody = nullptr;
    KZRRigidBody* planeBody = nullptr;
    krLinear::Vector v;
    KZRConstraint* c = nullptr;
    if (direction && plane && makeDirectionBody(system, direction, directionBody, v)) {
        // A direction has no position of its own, so the world origin stands in. If the direction
        // belongs to a constrained curve, the curve point it is attached to is used instead, which
        // puts the line where the tangent really sits.
        krLinear::Point base(0, 0, 0);
        if (ConstrainedCurveOperator* cc = ConstrainedCurveOperator::getOperatorForEntity(direction))
            if (Point3d* at = cc->getPointForDirection(direction))
                base = at->evalPoint();
        // Built from two points, not from a point and a vector: base (1, 0, 0) with v (0, 2, 0)
        // gives a line through (1, 0, 0) and (1, 2, 0).
        const KZRMLine3d line(toKzr(base), toKzr(base + v));
        if (makeWorkPlaneBody(system, plane, planeBody)) {
            const KZRMPlane kp = planeOf(plane);
            if (system->getKzr()->addVectorOnPlane(c, 0, kp.pointOnPlane(), toKzr(base), directionBody, planeBody,
                                                   line, kp, 0, 0, 0.0, 0) == kzrDone)
                return true;
        }
    }
    setError(context, 1);
    return false;
}

// Writes plane and direction only. The curve point that may have served as base in the setup is
// not an output of this constraint and is left to the handler of its curve.
bool VectorOnPlaneHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*, KzrSystem* system)
{
    pushBackWorkPlaneOutputs(system, op, epCommonModel::VectorOnPlaneOperator::s_roleVOPPlane);
    pushBackDirectionOutputs(system, op, epCommonModel::VectorOnPlaneOperator::s_roleVOPVector);
    return true;
}

// ---- constrained curves ----

namespace {

// Differs from the common grounding step in two ways: it ignores groundedKinds(), and an entity
// that is neither point, direction nor curve is a failure, because ok starts out false. The curve
// handlers therefore sort entities by type before calling it.
bool groundBody(KzrSystem* system, epKernel::Entity* e, EntitySet& visited, epKernel::EvaluationContext* context)
{
    if (visited.contains(e))
        return true;
    KZRRigidBody* body = nullptr;
    bool ok = false;
    if (Point3d* p = Point3d::getAsPoint3d(e)) {
        krLinear::Point at;
        ok = makePointBody(system, p, body, at);
    } else if (auto* d = dynamic_cast<Direction3d*>(e)) {
        krLinear::Vector v;
        ok = makeDirectionBody(system, d, body, v);
    } else if (NurbsCurve* c = NurbsCurve::getAsNurbsCurve(e)) {
        ok = makeCurveBody(system, c, context, body);
    }
    if (!ok)
        return false;
    system->setGrounded(body);
    visited.insert(e);
    return true;
}

// Filtering out visited entities lets the walk end even though a curve and its operator refer to
// each other. Null is accepted, so callers can pass the result of firstOutput unchecked.
void addPending(epKernel::Entity* e, const EntitySet& visited, EntitySet& pending)
{
    if (e && !visited.contains(e))
        pending.insert(e);
}

// The constrained-curve operator that makes the curve under "result".
ConstrainedCurveOperator* resultOperator(NurbsCurve* curve)
{
    // A curve can have several predecessors, so both the operator type and the result role must
    // match. The callback cannot stop the iteration; the test on found keeps the first match.
    ConstrainedCurveOperator* found = nullptr;
    epCommonModel::cmForEachPredecessor(curve, [&](const epDC::Role& role, epKernel::Entity* pred) {
        auto* op = dynamic_cast<ConstrainedCurveOperator*>(pred);
        if (!found && op && role.getName().entry() == PointSequenceOperator::s_roleResult.entry())
            found = op;
    });
    return found;
}

}  // namespace

// Gives the control points of the curve reactors that report to the curve's record. Tangents and
// curvatures get none here, since only outputs under the point role are read.
bool ConstrainedCurveHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context,
                                              KzrSystem* system)
{
    NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(firstOutput(op, PointSequenceOperator::s_roleResult));
    if (!curve)
        return false;
    KZRRigidBody* curveBody = nullptr;
    if (!makeCurveBody(system, curve, context, curveBody))
        return false;
    // Must follow makeCurveBody, because the record is looked up on the curve's body. A body
    // without constrained-curve data fails the setup, as the reactors would have nothing to report
    // to.
    KZRConstrainedCurveData* data = constrainedCurveDataOf(system, curve);
    if (!data)
        return false;
    const kr::vector<IndexedOutput> points = indexedOutputs(op, PointSequenceOperator::s_rolePoint);
    // Registers the reactor on both sides: attached to the body, it is told by the solver about
    // that point, and listed in the record, it counts among the points the record waits for. The
    // index is the one stored with the output, so gaps in the numbering survive. The reactor holds
    // a counted reference to the record, while the record keeps a plain pointer back.
    auto attach = [&](const IndexedOutput& o) {
        Point3d* p = Point3d::getAsPoint3d(o.entity);
        KZRRigidBody* body = nullptr;
        krLinear::Point at;
        if (!p || !makePointBody(system, p, body, at))
            return false;
        auto* reactor = new ConstrainedCurveReactor(data);
        reactor->set(o.index, ConstrainedCurveReactor::ePoint);
        reactor->setBody(body);
        system->attachBodyToReactor(body, reactor);
        data->registerReactor(reactor);
        return true;
    };
    bool made = false;
    // Shape controls get no reactor, so the record does not wait for them. With points 0, 1 and 2,
    // where 1 is a shape control, only 0 and 2 are attached.
    for (const IndexedOutput& o : points) {
        if (!o.entity || system->isShapeControl(o.entity))
            continue;
        if (!attach(o))
            return false;
        made = true;
    }
    // A curve without points needs no reactor and succeeds. Reaching the last line thus means that
    // the list has entries but none was attached, so points[0] exists.
    if (made || points.empty())
        return true;
    // Every point a shape control: the first still reports, so the curve
    // is recomputed in each solve.
    return attach(points[0]);
}

// Leaves out shape controls, including one that got a reactor as the fallback in the setup: that
// reactor serves to trigger the recomputation, not to move the point.
bool ConstrainedCurveHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*,
                                                  KzrSystem* system)
{
    kr::vector<Point3d*> points;
    for (epKernel::Entity* e : outputsUnder(op, PointSequenceOperator::s_rolePoint))
        if (Point3d* p = Point3d::getAsPoint3d(e); p && !system->isShapeControl(p))
            points.append(p);
    pushBackPoints(system, points);
    return true;
}

// Spreads grounding over a whole curve. A point or direction grounds just itself, a curve grounds
// itself and goes on to its operator, and the operator, which has no body, queues its result and
// its points, tangents and curvatures. The operator argument is never read, which is why the
// recursion may pass null.
bool ConstrainedCurveHandler::propagateGroundedState(epDC::DCOperator*, epKernel::EvaluationContext* context,
                                                     KzrSystem* system, epKernel::Entity* e, EntitySet& visited,
                                                     EntitySet& pending) const
{
    if (Point3d::getAsPoint3d(e) || dynamic_cast<Direction3d*>(e))
        return groundBody(system, e, visited, context);
    if (NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(e)) {
        // An already visited curve still goes on to its operator, so its neighbours are queued
        // even if the curve was grounded through another path.
        if (!visited.contains(e) && !groundBody(system, e, visited, context))
            return false;
        ConstrainedCurveOperator* op = resultOperator(curve);
        return op ? propagateGroundedState(nullptr, context, system, op, visited, pending) : true;
    }
    if (auto* op = dynamic_cast<ConstrainedCurveOperator*>(e)) {
        // Coming from the curve, the result is already visited and is not queued: a curve with
        // four points and two tangents leaves six entries pending. Starting from the operator
        // itself, the curve is queued as well.
        addPending(firstOutput(op, PointSequenceOperator::s_roleResult), visited, pending);
        for (const auto* role : {&PointSequenceOperator::s_rolePoint, &PointSequenceOperator::s_roleTangent,
                                 &PointSequenceOperator::s_roleCurvature})
            for (epKernel::Entity* out : outputsUnder(op, *role))
                addPending(out, visited, pending);
    }
    return true;
}

// ---- KCurves ----

bool KCurveHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system)
{
    auto* kop = dynamic_cast<KCurveOperator*>(op);
    if (!kop)
        return false;
    // Each curve of the operator must have a body that carries KCurve data, otherwise the setup
    // fails. After the loop, data is the record of the last curve, and the pins below register
    // with that one alone.
    kr::vector<NurbsCurve*> curves;
    kop->getNurbsCurves(curves);
    KZRKCurveData* data = nullptr;
    for (NurbsCurve* c : curves) {
        KZRRigidBody* body = nullptr;
        if (!makeCurveBody(system, c, context, body))
            return false;
        auto* app = dynamic_cast<KCurveAppData*>(system->getBodyApplicationData(body));
        if (!app)
            return false;
        data = app->getData();
    }
    kr::map<int, Point3d*> pins;
    kop->getPins(pins);
    // Data is null here only if the operator has no curves; then the first pin fails the setup,
    // while an operator with neither curves nor pins succeeds. Unlike the points of a constrained
    // curve, pins that are shape controls get a reactor too.
    for (auto& [index, pin] : pins) {
        KZRRigidBody* body = nullptr;
        krLinear::Point at;
        if (!data || !makePointBody(system, pin, body, at))
            return false;
        auto* reactor = new KCurveReactor(data);
        reactor->set(index, KCurveReactor::ePoint);
        reactor->setBody(body);
        system->attachBodyToReactor(body, reactor);
        data->registerReactor(reactor);
    }
    return true;
}

// Writes back the pins except shape controls, although those have reactors as well. An operator of
// another type is passed over with success here, whereas the setup rejects it.
bool KCurveHandler::interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext*, KzrSystem* system)
{
    auto* kop = dynamic_cast<KCurveOperator*>(op);
    if (!kop)
        return true;
    kr::map<int, Point3d*> pins;
    kop->getPins(pins);
    kr::vector<Point3d*> points;
    for (auto& [index, pin] : pins)
        if (!system->isShapeControl(pin))
            points.append(pin);
    pushBackPoints(system, points);
    return true;
}

// Same scheme as for constrained curves, with pins in place of points. There are no tangents or
// curvatures to follow, so a direction passes through with success and is neither grounded nor
// marked as visited.
bool KCurveHandler::propagateGroundedState(epDC::DCOperator*, epKernel::EvaluationContext* context,
                                           KzrSystem* system, epKernel::Entity* e, EntitySet& visited,
                                           EntitySet& pending) const
{
    if (Point3d::getAsPoint3d(e))
        return groundBody(system, e, visited, context);
    if (NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(e)) {
        if (!visited.contains(e) && !groundBody(system, e, visited, context))
            return false;
        KCurveOperator* op = KCurveOperator::getCurveOperator(curve);
        return op ? propagateGroundedState(nullptr, context, system, op, visited, pending) : true;
    }
    if (auto* op = dynamic_cast<KCurveOperator*>(e)) {
        addPending(firstOutput(op, KCurveOperator::s_roleNurbsCurve), visited, pending);
        kr::map<int, Point3d*> pins;
        op->getPins(pins);
        for (auto& [index, pin] : pins)
            addPending(pin, visited, pending);
    }
    return true;
}

// Replaces the contents of the set instead of adding to them. An operator linked to the entity
// through several roles appears once, and an entity that is its own predecessor is left out, so a
// caller walking upstream does not come straight back to it.
void getPredOperators(epKernel::Entity* entity, kr::unordered_set<epDC::DCOperator*>& out)
{
    out.clear();
    epCommonModel::cmForEachPredecessor(entity, [&](const epDC::Role&, epKernel::Entity* pred) {
        if (auto* op = dynamic_cast<epDC::DCOperator*>(pred); op && pred != entity)
            out.insert(op);
    });
}

}  // namespace epKzr
