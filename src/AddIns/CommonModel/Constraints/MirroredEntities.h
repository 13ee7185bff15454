// Finds which points and constrained curves are mirror images of each other
// (or of themselves) about a symmetry plane, and ties or unties them with
// mirror operators.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
class Group;
}  // namespace epKernel

namespace epCommonModel {

class ConstrainedCurveOperator;
class NurbsCurve;
class Point3d;
class WorkPlane;

class CURVEWRIGHT_API FindMirroredEntities : public kr::ReferenceCount {
public:
    struct IdHash {
        size_t operator()(uint64_t id) const
        {
            return static_cast<size_t>(static_cast<uint32_t>(id) ^ static_cast<uint32_t>(id >> 32));
        }
    };
    using MirrorList = std::unordered_map<uint64_t, uint64_t, IdHash>;

    static kr::Reference<FindMirroredEntities> create();
    static kr::Reference<FindMirroredEntities> create(const krLinear::ParamPlane& plane);

    void setPlane(const krLinear::ParamPlane& plane) { m_plane = plane; }
    const krLinear::ParamPlane& getPlane() const { return m_plane; }
    void setTol(double tol);
    double getTol() const { return m_tolerance; }

    bool selfSymPeriodicNeedsForcing(const krLinear::ParamPlane& plane, const ConstrainedCurveOperator* op) const;
    bool selfSymPeriodicNeedsForcing(const WorkPlane* plane, const ConstrainedCurveOperator* op) const;

    void setMirrorList(const epKernel::Entity* const* first, const epKernel::Entity* const* last);
    void getMirrorList(MirrorList::const_iterator& begin, MirrorList::const_iterator& end) const
    {
        begin = m_mirrors.begin();
        end = m_mirrors.end();
    }
    int getNumMirrored() const { return static_cast<int>(m_mirrors.size()); }
    uint64_t getMirroredEnt(const epKernel::Entity* e) const;
    int getReversedCurves(kr::vector<NurbsCurve*>::const_iterator& begin,
                          kr::vector<NurbsCurve*>::const_iterator& end) const
    {
        begin = m_reversed.begin();
        end = m_reversed.end();
        return static_cast<int>(m_reversed.size());
    }

    // ---- mirror relations ----
    // Ties the two (points, NURBS curves or constrained curves) with mirror
    // operators about the plane.
    bool mirrorTheseTwo(WorkPlane* plane, epKernel::Entity* a, epKernel::Entity* b);
    int mirrorTheseEnts(WorkPlane* plane, MirrorList::const_iterator begin, MirrorList::const_iterator end);
    // Removes the entity's mirror relation about the plane, a point's
    // on-plane operator, and those of a curve's points and result curve.
    static bool dropMirrorOnThis(WorkPlane* plane, epKernel::Entity* e);
    int dropMirrorOnThese(WorkPlane* plane, epKernel::Entity* const* first, epKernel::Entity* const* last);
    int dropMirrorOnThese(WorkPlane* plane, MirrorList::const_iterator begin, MirrorList::const_iterator end);

    // Whether NO_CURVE_MARCHING_VORNE is set: curves are then compared by
    // their points instead of by marching.
    static bool marchingDisabled();

protected:
    FindMirroredEntities() = default;
    ~FindMirroredEntities() override;

    bool pointsAreMirrored(const krLinear::ParamPlane& plane, const krLinear::Point& a,
                           const krLinear::Point& b) const;
    bool pointsAreMirrored(const krLinear::Point& a, const krLinear::Point& b) const
    {
        return pointsAreMirrored(m_plane, a, b);
    }
    bool endpointsAreMirrored(const krLinear::ParamPlane& plane, const ConstrainedCurveOperator* a,
                              const ConstrainedCurveOperator* b, bool& reversed) const;
    bool endpointsAreMirrored(const ConstrainedCurveOperator* a, const ConstrainedCurveOperator* b,
                              bool& reversed) const
    {
        return endpointsAreMirrored(m_plane, a, b, reversed);
    }
    bool curvesAreMirrored(const krLinear::ParamPlane& plane, ConstrainedCurveOperator* a,
                           ConstrainedCurveOperator* b, bool reversed) const;
    bool curvesAreMirrored(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, bool reversed) const
    {
        return curvesAreMirrored(m_plane, a, b, reversed);
    }
    static bool isPoint(const epKernel::Entity* e);
    static bool isNurbsCurve(const epKernel::Entity* e);
    static void getParamPlaneFromWorkPlane(const WorkPlane* plane, krLinear::ParamPlane& out);

    // Whether point i and its partner (n - 1 - i when reversed) are mirrored
    // for every point of a; a partner b lacks fails.
    bool pointsPairUp(const krLinear::ParamPlane& plane, const ConstrainedCurveOperator* a,
                      const ConstrainedCurveOperator* b, bool reversed) const;
    bool selfSymmetric(ConstrainedCurveOperator* w) const;
    void record(uint64_t a, uint64_t b);
    // A mirror operator of the type over a and b in the plane's group,
    // unless b already is a's mirror (or always, with `again`).
    template <class Op, class T>
    bool makeMirror(WorkPlane* plane, T* a, T* b, bool again = false)
    {
        if (!again && mirroredAlready(plane, a, b))
            return true;
        kr::Reference<Op> op = Op::create(groupOf(plane), 6);
        op->setOperands(a, b, plane);
        m_made.append(op->getId());
        return true;
    }
    static bool mirroredAlready(WorkPlane* plane, const epKernel::Entity* a, const epKernel::Entity* b);
    static epKernel::Group* groupOf(WorkPlane* plane);

    bool mirrorTheseTwoImpl(WorkPlane* plane, epKernel::Entity* a, epKernel::Entity* b);
    bool mirrorPoint3d(WorkPlane* plane, Point3d* a, Point3d* b);
    bool mirrorNurbsCurve(WorkPlane* plane, NurbsCurve* a, NurbsCurve* b);
    bool mirrorConstrainedCurveOp(WorkPlane* plane, ConstrainedCurveOperator* a, ConstrainedCurveOperator* b);
    bool pairConstrainedCurves(WorkPlane* plane, ConstrainedCurveOperator* a, ConstrainedCurveOperator* b);
    bool reverseConstrainedCurve(ConstrainedCurveOperator* op);
    // Evaluates the plane's group once a curve has been reversed.
    void evaluateAfterReversal(WorkPlane* plane);

    krLinear::ParamPlane m_plane;
    MirrorList m_mirrors;
    kr::vector<NurbsCurve*> m_reversed;
    // Identifiers of the operators this finder made, so that a failed pair
    // can take its own back.
    kr::vector<uint64_t> m_made;
    double m_tolerance = 0.001;
};

}  // namespace epCommonModel
