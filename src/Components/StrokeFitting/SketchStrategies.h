// The exchangeable strategies a sketch solver is put together from: the
// composer that collects pen points and cuts them into pieces, the
// projector that lifts a piece into model space, input modifiers, and the
// blender that merges a piece into the curve.
#pragma once

#include "StrokeFitting/Stroke.h"

namespace TolvaneCM {

// The face of a solver towards its user, who feeds points and snaps, calls solve() and reads back
// the curve or stroke. It is reference counted, so hold it through kr::Reference.
class TOLVANECM_API ISketchSolver : public kr::ReferenceCount {
public:
    ISketchSolver() = default;
    ISketchSolver(const ISketchSolver&) = default;
    ISketchSolver& operator=(const ISketchSolver&) = default;
    ~ISketchSolver() override;
    virtual bool addPoint(const krLinear::Point2& p) = 0;
    virtual bool addInference(const kr::Reference<IPointInference>& inf) = 0;
    virtual void setFairness(double fairness) = 0;
    // In SketchSolver a false answer from the base solve ends the call before any settling; once
    // the stroke has ended, the same call can also settle it.
    virtual bool solve() = 0;
    // SketchSolver's override also clears its fitter and marks itself settled.
    virtual bool clear() = 0;
    virtual bool beginSketch() = 0;
    virtual bool endSketch() = 0;
    virtual bool setActiveCurve(const kr::Reference<ICurve>& curve) = 0;
    virtual void getActiveCurve(kr::vector<krLinear::Point>& out) const = 0;
    virtual kr::Reference<Stroke> getActiveStroke() = 0;
    // The meaning of the keys is up to the solver: ConstrainedCurveSketchSolver uses indices into
    // its fitter's result points.
    virtual void getConstrainedInferences(RawInferenceMap& out) const = 0;
};

// Declared ahead because the composer takes a projector by reference before that class is defined.
class IStrokeProjector;

class TOLVANECM_API IStrokeComposeStrategy : public kr::ReferenceCount {
public:
    IStrokeComposeStrategy() = default;
    IStrokeComposeStrategy(const IStrokeComposeStrategy&) = default;
    IStrokeComposeStrategy& operator=(const IStrokeComposeStrategy&) = default;
    ~IStrokeComposeStrategy() override;
    virtual void setActiveStroke(const kr::Reference<Stroke>& stroke) = 0;
    virtual void setProjector(const kr::Reference<IStrokeProjector>& projector) = 0;
    virtual bool addPoint(const krLinear::Point2& p) = 0;
    virtual bool addInference(const kr::Reference<IPointInference>& inf) = 0;
    // The next projected piece (null when none), with its overlap.
    virtual kr::Reference<Stroke> popNewSubStroke(OverlapInfo& overlap) = 0;
    virtual void beginStroke() = 0;
    virtual void endStroke() = 0;
    // SketchSolver reads this after its base solve, and settles automatically only when it is
    // true.
    virtual bool isStrokeEnded() const = 0;
    virtual void getUnformedRawPoints(kr::vector<krLinear::Point2>& out) const = 0;
    virtual bool hasInputPoint() const = 0;
    virtual bool clear() = 0;
    // Returned by reference, so copy the points if they must outlast a change to the composer or
    // its end.
    virtual const kr::vector<krLinear::Point2>& getRawStroke() const = 0;
    // A plain pointer that adds no reference to the count; the caller must not delete it.
    virtual const RawStrokeInferenceInfo* getRawInferences() const = 0;
    virtual void setRawSmoothAllowed(bool allowed) = 0;
    virtual bool getRawSmoothAllowed() const = 0;
};

class TOLVANECM_API IStrokeBlendStrategy : public kr::ReferenceCount {
public:
    IStrokeBlendStrategy() = default;
    IStrokeBlendStrategy(const IStrokeBlendStrategy&) = default;
    IStrokeBlendStrategy& operator=(const IStrokeBlendStrategy&) = default;
    ~IStrokeBlendStrategy() override;
    // The two index conventions differ: the overlap is inclusive and the range half-open. Old
    // vertices 3 to 7 are five vertices in the overlap, but 3 to 7 in the range are four, so add 1
    // to an inclusive end when converting.
    virtual bool blend(const ParamPolyline& oldCurve, const ParamPolyline& newCurve, const OverlapInfo& overlap,
                       kr::vector<krLinear::Point>& out, BlendRangeInfo& range) = 0;
    virtual bool clear() = 0;
    virtual void setNewStrokeLeastSqWeight(double w) = 0;
    virtual void setNewStrokeStiffnessWeight(double w) = 0;
    virtual void setStiffness(double s) = 0;
    virtual void setInfluenceLengthExtRatio(double r) = 0;
    virtual void setFairnessType(FairnessType f) = 0;
    virtual double getNewStrokeLeastSqWeight() const = 0;
    virtual double getNewStrokeStiffnessWeight() const = 0;
    virtual double getStiffness() const = 0;
    virtual double getInfluenceLengthExtRatio() const = 0;
    // Old and new stroke are set separately, since an open piece can be blended into a closed
    // curve.
    virtual void setPeriodic(PeriodicType oldStroke, PeriodicType newStroke) = 0;
    virtual void getPeriodic(PeriodicType& oldStroke, PeriodicType& newStroke) const = 0;
    // Null: no mirror.
    virtual const krLinear::Plane* getMirror() const = 0;
    virtual void setMirror(const krLinear::Plane* mirror) = 0;
};

// Its methods other than clear() and the ratio setter are const, so a projection cannot change
// ordinary members of the projector; results leave through the arguments.
class TOLVANECM_API IStrokeProjector : public kr::ReferenceCount {
public:
    IStrokeProjector() = default;
    IStrokeProjector(const IStrokeProjector&) = default;
    IStrokeProjector& operator=(const IStrokeProjector&) = default;
    ~IStrokeProjector() override;
    // Gives the stroke its 3D curve and fills the overlap.
    virtual bool screenToModel(kr::Reference<Stroke>& stroke, const kr::Reference<StrokeProjectionContext>& ctx,
                               OverlapInfo& overlap) const = 0;
    virtual bool clear() = 0;
    virtual void setMajorStrokeRatio(double ratio) = 0;
};

// Both modify() overloads are pure, so a concrete modifier must define both, even if one does
// nothing. The overload without an overlap, like postprocess(), takes a non-const reference and
// can therefore put another stroke in place of the one given; callers should go on with the
// reference they passed. The overload with an overlap cannot swap the stroke, though it can still
// alter its contents.
class TOLVANECM_API IInputModifier : public kr::ReferenceCount {
public:
    IInputModifier() = default;
    IInputModifier(const IInputModifier&) = default;
    IInputModifier& operator=(const IInputModifier&) = default;
    ~IInputModifier() override;
    // After projection; may change the overlap.
    virtual bool modify(OverlapInfo& overlap, const kr::Reference<Stroke>& stroke) const = 0;
    // Before projection; may change the raw stroke.
    virtual bool modify(kr::Reference<Stroke>& stroke) const = 0;
    // On the active stroke after each merge.
    virtual bool postprocess(kr::Reference<Stroke>& stroke) const = 0;
};

} // namespace TolvaneCM
