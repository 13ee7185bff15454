// What the curve model gives the sketch solvers so that a stroke can snap
// to model entities: point inferences (a point tied to a model point or
// lying on a model curve), the helper that judges and places them, and
// the helper that snapshots inferences, curves and view projectors for the
// solvers' own undo.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Kernel/Support/ReferenceCount.h"
#include "StrokeFitting/SketchInterfaces.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
class Group;
}  // namespace epKernel

namespace epCommonModel {

// An entity held by its identifier and looked up in its group when asked
// for: a snap whose entity has left the model refers to nothing.
class CURVEWRIGHT_API GroupEntityRef {
public:
    GroupEntityRef();
    explicit GroupEntityRef(const epKernel::Entity* entity);
    GroupEntityRef(const GroupEntityRef& o);
    GroupEntityRef& operator=(const GroupEntityRef& o);
    ~GroupEntityRef();
    const epKernel::Entity* get() const;

private:
    uint64_t m_id = 0;
    epSupport::WeakReference<epKernel::Group> m_group;
};

class CURVEWRIGHT_API PointInference : public TolvaneCM::IPointInference {
public:
    enum ConstraintType : int32_t { ePointToPoint = 0, ePointOnCurve = 1 };

    class CURVEWRIGHT_API PointInferenceState : public TolvaneCM::IPointInferenceState {
    public:
        PointInferenceState();
        PointInferenceState(const PointInferenceState& o);
        PointInferenceState& operator=(const PointInferenceState& o);
        ~PointInferenceState() override;

        krLinear::Point point;
        ConstraintType type = ePointToPoint;
        GroupEntityRef referenceEntity;
    };

    PointInference(const krLinear::Point& point, ConstraintType type, const epKernel::Entity* entity);
    PointInference(const PointInference& o);
    PointInference& operator=(const PointInference& o);
    ~PointInference() override;

    krLinear::Point getPoint() override { return m_point; }
    void setPoint(const krLinear::Point& p) { m_point = p; }
    ConstraintType getType() const { return m_type; }
    // Null once the entity has left its group.
    const epKernel::Entity* getReferenceEntity() const { return m_entity.get(); }
    void getState(PointInferenceState& state) const;
    bool restoreState(const PointInferenceState& state);

private:
    krLinear::Point m_point;
    ConstraintType m_type;
    GroupEntityRef m_entity;
};

class CURVEWRIGHT_API InferenceHelper : public TolvaneCM::IInferenceHelper {
public:
    // Moves the inference onto its entity where the stroke meets it; the
    // stroke vertex it constrains and the stroke's point there.
    bool repositionInference(kr::Reference<TolvaneCM::IPointInference>& inf, const TolvaneCM::IViewProjector* vp,
                             const kr::Reference<TolvaneCM::Stroke>& stroke, int& index,
                             krLinear::Point& point) const override;
    // False for an inference without entity and for one whose entity
    // another listed inference has already.
    bool isInferenceValid(const kr::Reference<TolvaneCM::IPointInference>& inf,
                          const kr::vector<kr::Reference<TolvaneCM::IPointInference>>& others) const override;
    bool constrainable(const kr::Reference<TolvaneCM::IPointInference>& inf) const override;

    // Rounds of the alternating projections that place an inference.
    static constexpr int kMaxRounds = 10;
    // Samples of the snapped curve.
    static constexpr int kCurveSamples = 200;
};

class CURVEWRIGHT_API StateHelper : public TolvaneCM::IStateHelper {
public:
    TolvaneCM::IPointInferenceState* saveIPointInference(const TolvaneCM::IPointInference* inf) const override;
    TolvaneCM::IPointInference* restoreIPointInference(const TolvaneCM::IPointInferenceState* state) const override;
    TolvaneCM::ICurveState* saveICurve(const TolvaneCM::ICurve* curve) const override;
    TolvaneCM::ICurve* restoreICurve(const TolvaneCM::ICurveState* state) const override;
    TolvaneCM::IViewProjectorState* saveIViewProjector(const TolvaneCM::IViewProjector* vp) const override;
    TolvaneCM::IViewProjector* restoreIViewProjector(const TolvaneCM::IViewProjectorState* state) const override;
};

}  // namespace epCommonModel
