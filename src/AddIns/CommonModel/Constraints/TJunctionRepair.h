// Where an end of one open constrained curve (the leg) meets the interior of
// another (the rail), and whether that joint slides on the rail's curve or is
// tied to one of its points, judged from the curves' plane and mirror
// relations.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
}

namespace epCommonModel {

class CoincidentCurvePointOperator;
class CoincidentPointPointOperator;
class ConstrainedCurveOperator;
class Point3d;
class WorkPlane;

class CURVEWRIGHT_API tJunction {
public:
    tJunction() = default;
    tJunction(ConstrainedCurveOperator* rail, ConstrainedCurveOperator* leg, Point3d* joint)
        : m_rail(rail), m_leg(leg), m_joint(joint)
    {
    }
    bool operator==(const tJunction& o) const
    {
        return m_rail == o.m_rail && m_leg == o.m_leg && m_joint == o.m_joint;
    }
    ConstrainedCurveOperator* getRail() const { return m_rail; }
    ConstrainedCurveOperator* getLeg() const { return m_leg; }
    Point3d* getJoint() const { return m_joint; }

    static bool isTJunction(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b);
    static bool getTJunctions(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, kr::vector<tJunction>& out);
    // Junctions of the curve with every curve of its connected network.
    static bool getTJunctions(ConstrainedCurveOperator* curve, kr::vector<tJunction>& out);

private:
    ConstrainedCurveOperator* m_rail = nullptr;
    ConstrainedCurveOperator* m_leg = nullptr;
    Point3d* m_joint = nullptr;
};

class CURVEWRIGHT_API tJunctionRepair {
public:
    tJunctionRepair(WorkPlane* plane, double fraction) : m_plane(plane), m_fraction(fraction) {}
    static bool enableRepair(bool on);
    bool repairJunctions(const kr::unordered_set<epKernel::Entity*>& entities);

private:
    int findJunctions(kr::vector<tJunction>& out, const epKernel::Entity* e) const;
    static void appendJunction(kr::vector<tJunction>& list, const tJunction& j);
    static void appendJunctions(kr::vector<tJunction>& list, const kr::vector<tJunction>& more);
    bool isStableJunction(const tJunction& j, bool& toP2C) const;
    bool replaceP2PwithP2C(const tJunction& j);
    bool replaceP2CwithP2P(const tJunction& j);
    bool connectToInteriorFitpoint(Point3d* point, ConstrainedCurveOperator* rail);
    CoincidentPointPointOperator* getP2POperator(const tJunction& j) const;
    CoincidentCurvePointOperator* getP2COperator(const tJunction& j) const;
    ConstrainedCurveOperator* getTwin(ConstrainedCurveOperator* curve) const;
    bool isTwinConstrained(ConstrainedCurveOperator* curve) const { return getTwin(curve) != nullptr; }
    bool isConstrained2Plane(ConstrainedCurveOperator* curve) const;

    WorkPlane* m_plane;
    double m_fraction;
    kr::vector<tJunction> m_junctions;
    static bool s_enableRepair;
};

// Switches the repair off while it lives.
class CURVEWRIGHT_API tJunctionRepairDisabler {
public:
    tJunctionRepairDisabler() : m_previous(tJunctionRepair::enableRepair(false)) {}
    ~tJunctionRepairDisabler() { tJunctionRepair::enableRepair(m_previous); }
    tJunctionRepairDisabler(const tJunctionRepairDisabler&) = delete;
    tJunctionRepairDisabler& operator=(const tJunctionRepairDisabler&) = delete;

private:
    bool m_previous;
};

// The rail point whose parameter lies within fraction of the mean parameter
// spacing of the position's; false when none does.
CURVEWRIGHT_API bool findNearestPoint(const krLinear::Point& position, ConstrainedCurveOperator* curve,
                                      double fraction, Point3d*& out);
CURVEWRIGHT_API bool isPointConstrainedOntoAnyPlane(Point3d* point);
CURVEWRIGHT_API int getPointsConstrainedOntoAnyPlane(ConstrainedCurveOperator* curve,
                                                     kr::unordered_set<Point3d*>& out);

}  // namespace epCommonModel
