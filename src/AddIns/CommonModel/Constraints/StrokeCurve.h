// Sketching and re-sketching a constrained curve with pen strokes: the
// stroke goes to the constrained-curve sketch solver, which blends it into
// the active curve and snaps it to model entities; settling writes the
// solved positions into the curve's operator, carries its ties over to the
// new shape and turns the stroke's snaps into ties.
#pragma once

#include <cstdint>

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "StrokeFitting/SketchInterfaces.h"
#include "curvewright_export.h"

namespace epDC {
class DCEvaluationContext;
class DCGroup;
}  // namespace epDC
namespace epKernel {
class Entity;
}
namespace krNUX {
class nuxCompactSpline;
}
namespace TolvaneCM {
class ConstrainedCurveSketchSolver;
class SubStroke;
}  // namespace TolvaneCM

namespace epCommonModel {

class ConstrainedCurveOperator;
class InferenceHelper;
class NurbsCurve;
class Point3d;
class PointInference;
class WorkPlane;

// Holds the state of one sketch. Model objects are kept as identifiers and the group through a
// weak reference, so the model can change between calls without leaving bad pointers here. The
// constructor is protected: instances come from create().
class CURVEWRIGHT_API StrokeCurveImpl : public epSupport::ReferenceCount {
public:
    // eReadFailed serves two places: an old curve whose operator cannot be found, and a settled
    // stroke that could not be written back.
    enum StrokingRetVal : int32_t { eDone = 0, eBadArgument = 1, eReadFailed = 2, eNotSetUp = 3, eRefused = 4 };

    // One tie of the sketched curve, as read before the stroke.
    struct ExistingConstraint {
        // The sketched curve's side of the tie: one of its points, or the curve itself when a
        // foreign point lies on it.
        uint64_t firstId = 0;
        // The other side: a foreign curve or a foreign point. It can be 0 for a point-on-curve tie
        // that has no curve.
        uint64_t secondId = 0;
        // The tie's operator, which killConstraints looks up and removes.
        uint64_t constraintId = 0;
        // True for a point on a curve, false for two coincident points.
        bool isCurvePoint = false;
        // Position of the tied point among the curve's points, counted from 0; -1 when the tie is
        // to the curve as a whole.
        int32_t pointIndex = -1;
        bool operator==(const ExistingConstraint& o) const
        {
            return firstId == o.firstId && secondId == o.secondId && constraintId == o.constraintId &&
                   isCurvePoint == o.isCurvePoint && pointIndex == o.pointIndex;
        }
    };
    using ConstraintList = kr::vector<ExistingConstraint>;
    // Points tied to the curve's first, last and inner points.
    struct Pnt2PntInfo {
        kr::vector<uint64_t> startIds;
        kr::vector<uint64_t> endIds;
        kr::vector<uint64_t> middleIds;
    };

    static kr::Reference<StrokeCurveImpl> create();

    int setGroup(epDC::DCGroup* group);
    // Call it with null to start a new curve; begin() then works without an old shape.
    virtual int setActiveCurve(NurbsCurve* curve);
    int begin();
    int end();
    int settle();
    virtual void evaluate();
    int addPoint(const krLinear::Point2Flt& p, bool& solved);
    // The inference may be null, which is how the shorter overload adds a plain point.
    int addPoint(const krLinear::Point2Flt& p, const kr::Reference<PointInference>& inference, bool& solved);
    bool setEndFixed(TolvaneCM::WhichEndPntType which);
    bool setEndAlongSpline(TolvaneCM::WhichEndPntType which, const kr::Reference<TolvaneCM::ICurve>& curve);
    bool cleanInputModifiers();
    void clear();
    bool isSettled() const;
    void getActiveCurve(kr::vector<krLinear::Point>& out) const;
    virtual kr::Reference<TolvaneCM::Stroke> getActiveStroke();
    kr::Reference<TolvaneCM::ConstrainedCurveSketchSolver> getSolver() const;
    bool getCurveFirstPnt(krLinear::Point& out) const;
    bool getCurveLastPnt(krLinear::Point& out) const;

    // Looked up through the group by identifier: a curve that left the
    // group is no longer active.
    NurbsCurve* getActiveCurve() const;
    // Null before a group is set or once the group is gone; the caller gets no reference.
    epDC::DCGroup* getGroup() const { return m_group.get(); }
    // The curves the active curve's points lie on that are still in the group.
    kr::vector<NurbsCurve*> getReferenceCurves() const;
    // Static, as it needs nothing but the curve; getCurve goes the other way, from operator to
    // result curve.
    static ConstrainedCurveOperator* getCurveOperator(const NurbsCurve* curve);
    void setEnableCstrConversion(bool on) { m_enableCstrConversion = on; }
    bool getEnableCstrConversion() const { return m_enableCstrConversion; }
    void setGlue(bool on) { m_glue = on; }
    bool getGlue() const { return m_glue; }
    void setFade(float fade) { m_fade = fade; }
    float getFade() const { return m_fade; }

    void setStrokeDist(double d);
    double getStrokeDist() const;
    void setMaxChordDeviation(double d);
    void setOsilationFilterRatio(double r);
    void setInfluenceLengthExtRatio(double r);
    void setMergeNewStrokeLeastSqWeight(double w);
    void setMergeNewStrokeStiffnessWeight(double w);
    void setMergeStiffness(double s);
    void setFairnessType(TolvaneCM::FairnessType f);
    void setFairness(double f);
    static const kr::vector<krLinear::Point>& debugCurveBeforeFitting();

protected:
    StrokeCurveImpl();
    ~StrokeCurveImpl() override;

    bool setupIsOk() const;
    bool extractOldCurveInfo(NurbsCurve* curve);
    bool isValidInference(const kr::Reference<PointInference>& inference) const;
    bool reconstructCurve();
    void updateActiveCurve(NurbsCurve* curve);
    // Forgets the identifier only, while clear() empties the solver as well.
    void resetActiveCurve() { m_activeCurveId = 0; }

private:
    epKernel::Entity* entityById(uint64_t id) const;
    bool getCurveEnd(bool last, krLinear::Point& out) const;
    // The ties of curve c (with its operator op) sorted into the three lists.
    void getConstraints(NurbsCurve* c, ConstrainedCurveOperator* op, ConstraintList& mineOnOthers,
                        ConstraintList& othersOnMine, ConstraintList& pointTies) const;
    NurbsCurve* getCurve(ConstrainedCurveOperator* op) const;
    void getInputPointList(ConstrainedCurveOperator* op, kr::vector<Point3d*>& out) const;
    void getOtherP2Ps(Point3d* point, kr::vector<Point3d*>& out) const;
    bool touchesThisCurve(ConstrainedCurveOperator* op, epKernel::Entity* tie) const;
    // The plane for which the curve is its own mirror image, or null.
    WorkPlane* getSelfSymmetricPln(ConstrainedCurveOperator* op) const;
    WorkPlane* getCurveOnPlane(ConstrainedCurveOperator* op) const;
    bool isConstraintPntOf(Point3d* point, NurbsCurve* curve) const;
    void getP2PInfo(ConstrainedCurveOperator* op, const ConstraintList& pointTies, Pnt2PntInfo& info) const;
    void getAffectingPntIDs(ConstrainedCurveOperator* op, const ConstraintList& othersOnMine,
                            const ConstraintList& pointTies, kr::set<uint64_t>& ids) const;
    bool isAffectingCurve(const kr::set<uint64_t>& ids, NurbsCurve* curve) const;
    bool isAffecting(NurbsCurve* c, ConstrainedCurveOperator* op, PointInference* inference) const;
    void killConstraints(const ConstraintList& list);
    void addInferenceData(ConstrainedCurveOperator* op, const ConstraintList& mineOnOthers);
    void setTrimEndModifier(NurbsCurve* curve);
    void restoreP2PConstraints(NurbsCurve* c, ConstrainedCurveOperator* op, const Pnt2PntInfo& info);
    bool addNewConstraints();
    bool convertConstraints(TolvaneCM::RawInferenceMap& inferences, ConstrainedCurveOperator* op);
    // On success it moves x and replaces the inference through the reference, so the caller's map
    // changes too.
    bool convertConstraint(Point3d* x, kr::Reference<TolvaneCM::IPointInference>& inference);
    void restoreActiveSurface();

    // Weak, so a sketch does not keep its group alive; methods fetch the pointer and test it
    // before use.
    epSupport::WeakReference<epDC::DCGroup> m_group;
    // 0 means that no curve is active and settling will create one.
    uint64_t m_activeCurveId = 0;
    // Refilled by addInferenceData each time an existing curve is read.
    kr::set<uint64_t> m_referenceCurves;
    kr::Reference<TolvaneCM::ConstrainedCurveSketchSolver> m_solver;
    // The same object is registered with the shared context manager, which is where setupIsOk
    // looks for it.
    kr::Reference<InferenceHelper> m_inferenceHelper;
    float m_fade = 0.0f;
    bool m_enableCstrConversion = true;
    bool m_glue = true;
    // At most one of these two identifiers is nonzero: a self-symmetric curve is rebuilt with its
    // mirror, and the plane it lies on is looked for only when there is no mirror. They are read
    // before the stroke and used in reconstructCurve.
    uint64_t m_selfSymmetryPlaneId = 0;
    uint64_t m_curveOnPlaneId = 0;
    // True from begin() until the restore; the three members below mean something only in that
    // time.
    bool m_surfaceSaved = false;
    bool m_savedActiveSurfaceEnabled = false;
    bool m_savedHasActivePlane = false;
    // Holds a plane only when m_savedHasActivePlane is true.
    krLinear::ParamPlane m_savedActivePlane;
};

// The outer face of a re-sketch: it requires an existing curve, puts its own evaluation context on
// the group and checks before each sketch step that it is still there. Inner failures are reported
// as eRefused, so use getImpl() where the exact code matters.
class CURVEWRIGHT_API epStrokeCurve : public epSupport::ReferenceCount {
public:
    using StrokingRetVal = StrokeCurveImpl::StrokingRetVal;

    static kr::Reference<epStrokeCurve> create();
    static TolvaneCM::ContextManager& getContextManager();

    // Call this first; it creates m_context, without which begin, addPoint, end and settle answer
    // eNotSetUp.
    int setEntOfInterest(epKernel::Entity* entity);
    int begin();
    int end();
    int settle();
    int addPoint(const krLinear::Point2Flt& p, bool& solved);
    bool setEndFixed(TolvaneCM::WhichEndPntType which);
    bool setEndAlongSpline(TolvaneCM::WhichEndPntType which, const krNUX::nuxCompactSpline& spline);
    void setFairnessType(TolvaneCM::FairnessType f);
    void getActiveCurve(kr::vector<krLinear::Point>& out) const;
    int getCurveFirstPnt(krLinear::Point& out) const;
    int getCurveLastPnt(krLinear::Point& out) const;
    epDC::DCEvaluationContext* getContext() const;
    void getUnformedRawPoints(kr::vector<krLinear::Point2>& out) const;
    void getSubStrokes(kr::vector<kr::Reference<TolvaneCM::SubStroke>>& out) const;
    // Borrowed; it stays valid as long as this object or another reference keeps the
    // implementation alive.
    StrokeCurveImpl* getImpl() const { return m_impl.get(); }

protected:
    epStrokeCurve();
    ~epStrokeCurve() override;
    bool setupIsOk() const;

private:
    // Also set on the curve's group; tracking is turned on when it is created and off in the
    // destructor.
    kr::Reference<epDC::DCEvaluationContext> m_context;
    kr::Reference<StrokeCurveImpl> m_impl;
};

}  // namespace epCommonModel
