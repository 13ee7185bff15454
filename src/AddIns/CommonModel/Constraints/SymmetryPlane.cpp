/*
 * Relates constrained curves to a work plane: tells on which side their points lie, finds where a
 * curve crosses, and completes mirror constraints. The WorkPlane overloads of the point queries
 * convert the plane to a ParamPlane and pass on to the overload taking one. The repair starts from
 * an entity, collects the planes of the mirror operators above it and its curve, then for each
 * plane adds missing mirror or on-plane operators and evaluates the group.
 */
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"

#include <cmath>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Set.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epCommonModel {

namespace {

// Distances of the curve's points from the plane; false when a point is
// missing.
bool pointDistances(const ConstrainedCurveOperator* op, const krLinear::ParamPlane& plane, kr::vector<double>& out)
{
    out.clear();
    const int n = op->numPoints();
    for (int i = 0; i < n; ++i) {
        Point3d* p = op->getPoint(i);
        if (!p)
            return false;
        out.append(signedDistance(plane, p->evalPoint()));
    }
    return true;
}

void mirrorPoints(Point3d* a, Point3d* b, WorkPlane* plane, epKernel::Group* group)
{
    if (!a || !b || MirrorOperator::getMirroredEnt(a, plane) == b)
        return;
    kr::Reference<MirrorPointPlaneOperator> op = MirrorPointPlaneOperator::create(group, 6);
    op->setOperands(a, b, plane);
}

void holdOnPlane(Point3d* p, WorkPlane* plane, epKernel::Group* group)
{
    if (p && !PointOnPlaneOperator::getOperatorForEntity(p, plane))
        PointOnPlaneOperator::create(p, plane, group, 6);
}

}  // namespace

// Takes U and V from the plane's own directions only when both are Direction3d. Otherwise it
// builds a frame from the normal, so the in-plane axes are arbitrary while origin and normal still
// match.
void getParamPlaneFromWorkPlane(const WorkPlane* plane, krLinear::ParamPlane& out)
{
    const krLinear::Point origin = plane->getOffsetPoint();
    const krLinear::Normal n = plane->getNormal();
    const krLinear::Vector N(n[0], n[1], n[2]);
    krLinear::Vector U, V;
    auto* ud = dynamic_cast<Direction3d*>(plane->getUDirection());
    auto* vd = dynamic_cast<Direction3d*>(plane->getVDirection());
    if (ud && vd) {
        U = ud->evalVector();
        V = vd->evalVector();
    } else {
        U = N.orthogonalVector();
        U.normalize();
        V = krLinear::cross(N, U);
    }
    out = krLinear::ParamPlane(origin, n, U, V, false);
}

krLinear::Point mirrorAbout(const krLinear::ParamPlane& plane, const krLinear::Point& x)
{
    const krLinear::Vector N(plane.normal[0], plane.normal[1], plane.normal[2]);
    // One signed distance back along the normal reaches the plane, a second the far side: a point
    // at 3 ends at -3. This relies on a unit normal.
    return x - (2.0 * signedDistance(plane, x)) * N;
}

int getOnPlanePointIndex(const ConstrainedCurveOperator* op, const krLinear::ParamPlane& plane, double tolerance)
{
    if (!op)
        return -1;
    const int n = op->numPoints();
    for (int i = 0; i < n; ++i) {
        Point3d* p = op->getPoint(i);
        if (p && std::fabs(signedDistance(plane, p->evalPoint())) < tolerance)
            return i;
    }
    return -1;
}

int getOnPlanePointIndex(const ConstrainedCurveOperator* op, const WorkPlane* plane, double tolerance)
{
    if (!plane)
        return -1;
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(plane, pp);
    return getOnPlanePointIndex(op, pp, tolerance);
}

// Scans neighbouring points for the first place where the curve leaves, crosses or reaches the
// plane, and returns the index of the point just past it. Distances {0, 2, 5} and {-1, 2, 5} both
// give 1. The result is -1 when no pair qualifies, a point is missing or there are fewer than two.
int getPointIdxClose2Workplane(const ConstrainedCurveOperator* op, const krLinear::ParamPlane& plane, double tolerance)
{
    if (!op)
        return -1;
    kr::vector<double> d;
    if (!pointDistances(op, plane, d) || d.size() < 2)
        return -1;
    const int n = static_cast<int>(d.size());
    for (int i = 0; i + 1 < n; ++i) {
        const double d0 = d[i], d1 = d[i + 1];
        if (std::fabs(d0) < tolerance && std::fabs(d1) >= tolerance)
            return i + 1;
        if (d0 * d1 < 0)
            return i + 1;
        // Point i + 1 is on the plane, so the one after it is returned: {3, 0, -2} gives 2, while
        // {3, 0} wraps round to 0.
        if (std::fabs(d0) >= tolerance && std::fabs(d1) < tolerance)
            return (i + 2) % n;
    }
    return -1;
}

int getPointIdxClose2Workplane(const ConstrainedCurveOperator* op, const WorkPlane* plane, double tolerance)
{
    if (!op || !plane)
        return -1;
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(plane, pp);
    return getPointIdxClose2Workplane(op, pp, tolerance);
}

// Adds to the caller's counters without clearing them, so they must be initialised first and can
// accumulate over several curves. Missing points and those within 1e-6 of the plane count for
// neither side.
bool figureOutPointCount(const krLinear::ParamPlane& plane, const ConstrainedCurveOperator* op, int& positive,
                         int& negative)
{
    if (!op)
        return false;
    const int n = op->numPoints();
    for (int i = 0; i < n; ++i) {
        Point3d* p = op->getPoint(i);
        if (!p)
            continue;
        const double d = signedDistance(plane, p->evalPoint());
        if (std::fabs(d) < 1e-6)
            continue;
        if (d > 0)
            ++positive;
        else
            ++negative;
    }
    return true;
}

bool figureOutPointCount(const WorkPlane* plane, const ConstrainedCurveOperator* op, int& positive, int& negative)
{
    if (!op || !plane)
        return false;
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(plane, pp);
    return figureOutPointCount(pp, op, positive, negative);
}

// Crossings are found on the curve's tessellation, so they are only as exact as its polyline. With
// a null curve or plane, out is left as it was.
int getIntersectPoints(const NurbsCurve* curve, const WorkPlane* plane, kr::vector<krLinear::Point>& out)
{
    if (!curve || !plane)
        return 0;
    out.clear();
    const krLinear::Plane base = plane->getBasePlane();
    const krGeom::Polyline* line =
        TessellationManager::getInstance().getCurveTessPolyline(const_cast<NurbsCurve*>(curve));
    if (!line)
        return 0;
    const krLinear::Vector N(base.normal[0], base.normal[1], base.normal[2]);
    auto dist = [&](const krLinear::Point& x) { return krLinear::dot(x - base.point, N); };
    for (int i = 0; i + 1 < line->getNumVertices(); ++i) {
        const krLinear::Point& a = line->getVertex(i).point;
        const krLinear::Point& b = line->getVertex(i + 1).point;
        // Ends on opposite sides make the product negative. A near-zero product also admits a
        // segment that has an end on the plane, such as distances 0 and 4.
        const double p = dist(a) * dist(b);
        if (!(p < 0 || std::fabs(p) < 1e-6))
            continue;
        bool ok = false;
        const krLinear::Point x = krLinear::intersect(krLinear::Line(a, b), base, ok, krLinear::perpendicular2Tol);
        if (!ok)
            continue;
        // A vertex on the plane is met by both segments sharing it; comparing with the last point
        // found drops that repeat.
        if (!out.empty() && krLinear::equivalent(out.back(), x, krLinear::epsilonTol))
            continue;
        out.append(x);
    }
    return static_cast<int>(out.size());
}

bool tValueAtSymPlane(const NurbsCurve* curve, const WorkPlane* plane, double& t)
{
    kr::vector<krLinear::Point> points;
    if (getIntersectPoints(curve, plane, points) < 1)
        return false;
    t = curve->project(points[0]);
    return true;
}

// Completes the mirror constraints between a and its counterpart b, which may be a itself when the
// curve is symmetric in its own right. Returns false without a counterpart or group, otherwise
// whether evaluation gave a non-negative result. If the point counts differ, no operators are
// added but the group is still evaluated.
bool fixUpMirror(WorkPlane* plane, ConstrainedCurveOperator* a)
{
    if (!plane || !a)
        return false;
    auto* b = dynamic_cast<ConstrainedCurveOperator*>(MirrorOperator::getMirroredEnt(a, plane));
    NurbsCurve* curveA = a->getResultCurve();
    // The result curves may be mirrored where the operators are not, so the counterpart is also
    // sought through the curve.
    if (!b && curveA)
        b = ConstrainedCurveOperator::getOperatorForEntity(MirrorOperator::getMirroredEnt(curveA, plane));
    if (!b)
        return false;
    epDC::DCGroup* group = cmDCGroupOf(a);
    if (!group)
        return false;
    const int n = a->numPoints();
    if (b->numPoints() == n) {
        if (MirrorOperator::getMirroredEnt(b, plane) != a) {
            kr::Reference<MirrorConstrainedCurvePlaneOperator> op = MirrorConstrainedCurvePlaneOperator::create(group, 6);
            op->setOperands(a, b, plane);
        }
        NurbsCurve* curveB = b->getResultCurve();
        if (curveA && curveB && MirrorOperator::getMirroredEnt(curveB, plane) != curveA) {
            kr::Reference<MirrorNurbsCurvePlaneOperator> op = MirrorNurbsCurvePlaneOperator::create(group, 6);
            op->setOperands(curveA, curveB, plane);
        }
        if (a != b) {
            for (int i = 0; i < n; ++i)
                mirrorPoints(a->getPoint(i), b->getPoint(i), plane, group);
        } else if (a->getPeriodic()) {
            // On a closed curve point 0 is its own partner and i pairs with n - i. With n = 6,
            // points 0 and 3 are held on the plane and 1-5 and 2-4 mirrored; with n = 5 only 0 is
            // held.
            holdOnPlane(a->getPoint(0), plane, group);
            for (int i = 1; i <= n / 2; ++i) {
                const int j = n - i;
                if (i % n != j)
                    mirrorPoints(a->getPoint(i), a->getPoint(j), plane, group);
                else
                    holdOnPlane(a->getPoint(i), plane, group);
            }
        } else {
            // An open curve pairs from the ends inwards: n = 5 mirrors 0-4 and 1-3 and holds 2,
            // while n = 4 has no middle point to hold.
            for (int i = 0, j = n - 1; i <= j; ++i, --j) {
                if (i == j) {
                    holdOnPlane(a->getPoint(i), plane, group);
                    break;
                }
                mirrorPoints(a->getPoint(i), a->getPoint(j), plane, group);
            }
        }
    }
    return group->evaluate(group->getDCEvaluationContext(nullptr, nullptr)) >= 0;
}

// Having nothing to repair counts as success: an entity of another type, outside a group or
// without a curve operator returns true.
bool fixUpMirror(epKernel::Entity* entity)
{
    epKernel::UpdateLock lock;
    auto* op = dynamic_cast<ConstrainedCurveOperator*>(entity);
    if (!op && !dynamic_cast<NurbsCurve*>(entity))
        return true;
    if (!cmDCGroupOf(entity))
        return true;
    if (!op)
        op = ConstrainedCurveOperator::getOperatorForEntity(entity);
    if (!op)
        return true;
    // A set, because the operator and its result curve can both lead to the same plane. Gathering
    // the planes first keeps the predecessor walk apart from the operators the repair creates.
    kr::set<WorkPlane*> planes;
    auto collect = [&](const epKernel::Entity* e) {
        if (!e)
            return;
        cmForEachPredecessor(e, [&](const epDC::Role&, epKernel::Entity* pred) {
            if (auto* m = dynamic_cast<MirrorOperator*>(pred))
                if (m->getPlane())
                    planes.insert(m->getPlane());
        });
    };
    collect(op);
    collect(op->getResultCurve());
    bool ok = true;
    for (WorkPlane* plane : planes) {
        ok = fixUpMirror(plane, op);
        if (!ok)
            break;
    }
    return ok;
}

}  // namespace epCommonModel
