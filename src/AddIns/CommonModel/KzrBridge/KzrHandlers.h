// One handler per constraint operator type: it turns the operator into
// bodies and constraints of a bridge system, writes the solved placements
// back into the operator's outputs, and tells a ground operator what the
// grounded object takes with it. Handlers hold no state.
#pragma once

#include "AddIns/CommonModel/KzrBridge/KzrSystem.h"
#include "Base/Utility/UnorderedSet.h"
#include "curvewright_export.h"

namespace epKernel {
class EvaluationContext;
}
namespace epCommonModel {
class ConstrainedCurveOperator;
class KCurveOperator;
}  // namespace epCommonModel

namespace epKzr {

using EntitySet = kr::unordered_set<epKernel::Entity*>;

// Derived classes must supply setupConstraint; the other members have defaults they may keep. A
// KZRSolver owns its handlers and deletes them through this base, so the destructor has to be
// virtual. One instance answers for all operators of its type in that solver, so nothing about a
// single operator may be left in it between calls.
class CURVEWRIGHT_API KZROperatorHandler {
public:
    virtual ~KZROperatorHandler();
    // Runs once for each system that is built, not once per solve: a drag step that reuses its
    // system skips it. Returning false ends the set-up of the whole run, and the system is dropped
    // before any solve.
    virtual bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) = 0;
    // Called while GroundHandler::setupConstraint walks outward from the grounded object. An
    // entity put into pending is taken up by a later round of that walk. The walk itself never
    // writes to visited, so an override that adds entities has to record them there, or two
    // entities could keep adding each other.
    virtual bool propagateGroundedState(epDC::DCOperator* ground, epKernel::EvaluationContext* context,
                                        KzrSystem* system, epKernel::Entity* entity, EntitySet& visited,
                                        EntitySet& pending) const;
    // Runs in run order, and only after a solve that did not fail. Returning false stops the
    // write-back, but operators handled earlier keep the outputs they were given.
    virtual bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system);

protected:
    // The kinds this handler grounds for a ground operator.
    enum Kinds : unsigned { kPoint = 1, kDirection = 2, kWorkPlane = 4, kCurve = 8 };
    // A bit mask, so that kinds can be combined: kPoint | kCurve is 1 | 8 = 9. The default 0 names
    // no kind.
    virtual unsigned groundedKinds() const { return 0; }
};

class CURVEWRIGHT_API CoincidentPointPointHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;

protected:
    unsigned groundedKinds() const override { return kPoint; }
};

class CURVEWRIGHT_API CoincidentCurvePointHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;

protected:
    unsigned groundedKinds() const override { return kPoint | kCurve; }
};

// Registered for PlaneOnCurveOperator, whose name it does not share. Its mask is kWorkPlane |
// kCurve, 4 | 8 = 12.
class CURVEWRIGHT_API NormalPlaneCurveHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;

protected:
    unsigned groundedKinds() const override { return kWorkPlane | kCurve; }
};

class CURVEWRIGHT_API MirrorPointPlaneHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;

protected:
    unsigned groundedKinds() const override { return kPoint | kWorkPlane; }
};

class CURVEWRIGHT_API MirrorDirectionPlaneHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    // Before each solve: the siblings take the dragged one's length, or
    // their mean length when neither is dragged.
    virtual bool adjustByDragCtxt(epDC::DCOperator* op, epKernel::EvaluationContext* context);

protected:
    unsigned groundedKinds() const override { return kDirection | kWorkPlane; }
};

// Operators whose constraint the solver meets through others.
class CURVEWRIGHT_API PassiveHandler : public KZROperatorHandler {
public:
    // The mask is chosen per instance, so one class can serve several operator types that differ
    // only in what they ground. The rows in KZRSolver::registerOperators all pass 0.
    explicit PassiveHandler(unsigned kinds) : m_kinds(kinds) {}
    // Adds nothing to the system. It has to answer true, since false would make KZRSolver throw
    // away the system for every operator in the run.
    bool setupConstraint(epDC::DCOperator*, epKernel::EvaluationContext*, KzrSystem*) override { return true; }

protected:
    unsigned groundedKinds() const override { return m_kinds; }

private:
    // Set at construction and not changed afterwards, so it is configuration rather than state
    // carried between calls.
    unsigned m_kinds;
};

class CURVEWRIGHT_API PointOnPlaneHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;

protected:
    unsigned groundedKinds() const override { return kPoint | kWorkPlane; }
};

class CURVEWRIGHT_API VectorOnPlaneHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;

protected:
    unsigned groundedKinds() const override { return kDirection | kWorkPlane; }
};


// Its set-up needs the other handlers, because what a grounded object takes with it is decided by
// the operators that precede that object.
class CURVEWRIGHT_API GroundHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    // The walk can meet a ground operator among an entity's predecessors. It adds nothing to
    // pending, and it answers true because false would count as a failed set-up.
    bool propagateGroundedState(epDC::DCOperator*, epKernel::EvaluationContext*, KzrSystem*, epKernel::Entity*,
                                EntitySet&, EntitySet&) const override
    {
        return true;
    }
};

class CURVEWRIGHT_API ConstrainedCurveHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    // Overrides the propagation itself and leaves groundedKinds at 0, so a change to what this
    // type grounds belongs here and not in the mask.
    bool propagateGroundedState(epDC::DCOperator* ground, epKernel::EvaluationContext* context, KzrSystem* system,
                                epKernel::Entity* entity, EntitySet& visited, EntitySet& pending) const override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
};

class CURVEWRIGHT_API KCurveHandler : public KZROperatorHandler {
public:
    bool setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
    // As with ConstrainedCurveHandler, the propagation is written out here and groundedKinds stays
    // 0.
    bool propagateGroundedState(epDC::DCOperator* ground, epKernel::EvaluationContext* context, KzrSystem* system,
                                epKernel::Entity* entity, EntitySet& visited, EntitySet& pending) const override;
    bool interpretConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system) override;
};

// Every operator among the entity's predecessors in its group, itself
// excepted.
CURVEWRIGHT_API void getPredOperators(epKernel::Entity* entity, kr::unordered_set<epDC::DCOperator*>& out);

}  // namespace epKzr
