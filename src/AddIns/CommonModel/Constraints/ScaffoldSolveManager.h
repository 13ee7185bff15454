// Prepares a network of constrained curves tied at shared points for the
// scaffold solve: levels of curves outward from the primary ones, which
// points may float, which junctions must move together. A drag along one
// curve swaps the dragged point's coincidences for an on-curve tie for the
// length of the drag.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}
namespace krNUX {
class nuxCompactSpline;
}

namespace epCommonModel {

class CMEvaluationContext;
class ConstrainedCurveOperator;
class NurbsCurve;
class Point3d;
class SymmetricSiblingCache;
class WorkPlane;

class CURVEWRIGHT_API ScaffoldSolveManager : public kr::ReferenceCount {
public:
    // Installs the context as the group's evaluation context.
    ScaffoldSolveManager(epDC::DCGroup* group, CMEvaluationContext* context);
    ScaffoldSolveManager(const ScaffoldSolveManager&) = delete;
    ScaffoldSolveManager& operator=(const ScaffoldSolveManager&) = delete;

    void setDragPoint(Point3d* point) { m_dragPoint = point; }
    void setPrimaryCurves(const kr::set<NurbsCurve*>& curves) { m_primary = curves; }
    void setHoldCurves(const kr::set<NurbsCurve*>& curves) { m_hold = curves; }
    // Fills the context's curve priorities, point classification,
    // simultaneous junctions and lower curves.
    void preprocess();
    void setDragAlong(Point3d* point, NurbsCurve* curve);
    // With restore or a target the dragged point's ties are re-created: to
    // the target, or to a new point of the curve where the point was let go.
    void endDragAlong(bool restore, Point3d* target);

    Point3d* getDropTarget() const { return m_dropTarget; }
    const kr::set<NurbsCurve*>& getHoldCurves() const { return m_hold; }

    // False when a sibling of the point is produced or held by something
    // other than symmetry, an on-plane tie or a coincidence.
    static bool getFloatControl(SymmetricSiblingCache& cache, Point3d* point);
    static void getSimPnts(SymmetricSiblingCache& cache, const kr::set<Point3d*>& points, kr::set<Point3d*>& result);
    static void getHoldPoints(SymmetricSiblingCache& cache, const kr::set<NurbsCurve*>& curves,
                              kr::set<Point3d*>& result);

protected:
    ~ScaffoldSolveManager() override;

    void dropPointToPoint(Point3d* point, NurbsCurve* curve, kr::unordered_set<Point3d*>& visited);
    // Ties a (or the first point of its bundle on no constrained curve) to b
    // unless b is already in a's bundle; the point tied, null for none.
    Point3d* doPointToPoint(Point3d* a, Point3d* b);
    void dropPointToCurve(Point3d* point, NurbsCurve* curve);
    void doPointToCurve(Point3d* point, NurbsCurve* curve);
    bool setPtsAndTans(ConstrainedCurveOperator* op, const kr::vector<krLinear::Point>& points,
                       const kr::vector<krLinear::Vector>& tangents);
    static bool isSelfSymmetric(ConstrainedCurveOperator* op);
    static bool isOnPlane(ConstrainedCurveOperator* op);
    static bool getSymmetryPlane(ConstrainedCurveOperator* op, WorkPlane*& plane);
    void setupConstraintsForDrag();
    void restoreConstraintsAfterDrag(Point3d* target);
    static bool areCurvesCloser(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b,
                                double tolerance);

private:
    void refitAtDrop(ConstrainedCurveOperator* op, Point3d* drag);

    epDC::DCGroup* m_group;
    kr::Reference<CMEvaluationContext> m_context;
    Point3d* m_dragPoint = nullptr;
    Point3d* m_dropTarget = nullptr;
    NurbsCurve* m_dragCurve = nullptr;
    kr::set<NurbsCurve*> m_primary;
    kr::set<NurbsCurve*> m_hold;
};

}  // namespace epCommonModel
