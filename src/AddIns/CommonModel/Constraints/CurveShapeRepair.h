// Keeping a constrained curve's shape and ties across an edit that replaces
// or inserts its points: the shape repair refits the shape recorded before
// the edit through the points that must keep their place; the constraint
// repair re-creates the point-point ties of interior points and puts
// sliding points back at their fraction of the curve.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
}
namespace krNUX {
class nuxCompactSpline;
}

namespace epCommonModel {

class ConstrainedCurveOperator;
class NurbsCurve;
class Point3d;
class WorkPlane;

class CURVEWRIGHT_API epCurveShapeRepair {
public:
    epCurveShapeRepair();
    ~epCurveShapeRepair();
    epCurveShapeRepair(const epCurveShapeRepair&) = delete;
    epCurveShapeRepair& operator=(const epCurveShapeRepair&) = delete;

    // Records the operator's current curve.
    void mark(ConstrainedCurveOperator* op);
    void addPinPoint(Point3d* point);
    // Refits the recorded shape through the pins and every point that does
    // not shape the curve; false (and the curve unchanged) when the refit
    // fails.
    bool repair();

    // Whether b still runs along a (either way) within the tolerance.
    static bool areCurvesCloser(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b,
                                double tolerance);
    static bool isSelfSymmetric(ConstrainedCurveOperator* op);
    static bool isOnPlane(ConstrainedCurveOperator* op);
    static bool getSymmetryPlane(ConstrainedCurveOperator* op, WorkPlane*& plane);
    // After new points: a self-symmetric curve made symmetric and mirrored
    // onto itself again, a curve on a plane put back into it.
    static void restoreSymmetryAndPlane(ConstrainedCurveOperator* op);

private:
    void setPtsAndTans(ConstrainedCurveOperator* op, const kr::vector<krLinear::Point>& points);

    ConstrainedCurveOperator* m_op = nullptr;
    kr::Reference<NurbsCurve> m_recorded;
    kr::set<Point3d*> m_pins;
};

class CURVEWRIGHT_API epCurveConstraintRepair {
public:
    enum ERepairCategory : int32_t { ePntPntConstraints = 1, ePointsOrder = 2, eSlidePointPosition = 4 };
    // A point of this curve shared with another constrained curve's point,
    // or a point held on this curve.
    enum EConstraintType : int32_t { ePointPoint = 0, ePointOnCurve = 1 };
    // Tied points by their parameter on the curve.
    using Ordering = kr::multimap<double, kr::pair<Point3d*, EConstraintType>>;
    using RelatingOrderings = kr::map<ConstrainedCurveOperator*, Ordering>;

    epCurveConstraintRepair(ConstrainedCurveOperator* op, bool cacheNow, int32_t categories);
    epCurveConstraintRepair(const epCurveConstraintRepair&) = default;
    epCurveConstraintRepair& operator=(const epCurveConstraintRepair&) = default;
    ~epCurveConstraintRepair();

    void cacheData();
    // The entities the edit changed and the partners moved onto the curve
    // end up in `changed`.
    bool repair(kr::unordered_set<epKernel::Entity*>& changed);
    bool isRepaired() const { return m_repaired; }
    const kr::map<double, Point3d*>& getSlidePoints() const { return m_slidePoints; }
    // Where the curve's tessellation first crosses the plane; -1 for none.
    static double tValueAtIntersection(const NurbsCurve* curve, const WorkPlane* plane);

protected:
    void cachePntPntConstraintPoints();
    void cacheInitialOrder();
    void cacheSlidePointPosition();
    bool repairPntPntConstraints(kr::unordered_set<epKernel::Entity*>& changed);
    bool repairPointsOrder(kr::unordered_set<epKernel::Entity*>& changed);
    bool repairSlidePointPosition(kr::unordered_set<epKernel::Entity*>& changed);

private:
    // One item per tied point, in initial order, with its current parameter.
    using Items = kr::vector<kr::pair<Point3d*, double>>;
    void getPotentialChangedEntities(kr::unordered_set<epKernel::Entity*>& changed);
    void getOrderings(Ordering& ordering, RelatingOrderings& relating);
    void getOrderings(ConstrainedCurveOperator* f, Ordering& ordering, kr::set<NurbsCurve*>& related);
    bool repairPointsOrder(kr::unordered_set<epKernel::Entity*>& changed, const Ordering& initial,
                           const Ordering& current, ConstrainedCurveOperator* f);
    bool doRepair(NurbsCurve* curve, Items& items, int moved, int limit, double planeParam, double step, bool forward,
                  bool straddles, bool mirrored);
    Point3d* repairMirroredCounterpart(Point3d* point, const Items& items);
    void dumpCacheInfo(const Ordering& ordering, const RelatingOrderings& relating, bool initial) const;

    int32_t m_categories;
    ConstrainedCurveOperator* m_op;
    kr::vector<Point3d*> m_pntPntPartners;
    kr::map<double, Point3d*> m_slidePoints;
    bool m_repaired = true;
    Ordering m_initialOrder;
    RelatingOrderings m_initialRelatingOrders;
    WorkPlane* m_symmetryPlane = nullptr;
    kr::map<ConstrainedCurveOperator*, double> m_planeParams;
    bool m_collectingCurrent = false;
};

// Evaluates the operator with its group's context; its success.
CURVEWRIGHT_API bool evaluateInItsGroup(ConstrainedCurveOperator* op);

// Removes the curve's shape-control points and what cannot exist without
// them; the number of its points that went.
CURVEWRIGHT_API int epRemoveShapePoints(NurbsCurve* curve);

}  // namespace epCommonModel
