// Structural questions about a curve network: which points are welded,
// does a point slide on a curve, which KCurve operators touch, which curves
// are too small. Stateless; each reads the graph of its argument's group.
#pragma once

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
class Group;
}  // namespace epKernel

namespace epCommonModel {

class KCurveOperator;
class NurbsCurve;
class Point3d;

namespace Alg {

// The point and every point tied to it by point-point coincidences.
CURVEWRIGHT_API void getPointBundle(Point3d* point, kr::unordered_set<Point3d*>& out);
// Whether the point or a point of its bundle is held on a curve other than
// its own; the curve is written only then.
CURVEWRIGHT_API bool slidesOnCurve(Point3d* point, NurbsCurve*& curve);
// Bit 2: pins on other curves count; bit 1: points held on this curve count.
CURVEWRIGHT_API void findImmediatelyConnectedKOpers(KCurveOperator* op, int flags, kr::set<KCurveOperator*>& out);

}  // namespace Alg

namespace FindEntities {

CURVEWRIGHT_API NurbsCurve* findRelatedCurve(Point3d* point);
CURVEWRIGHT_API KCurveOperator* findKCurveOp(Point3d* point);
CURVEWRIGHT_API int findKCurve(Point3d* point, kr::vector<NurbsCurve*>& out);
// Appends the points tied to the point, transitively, the point excluded.
CURVEWRIGHT_API void findRelatedPoints(const kr::Reference<Point3d>& point, kr::vector<kr::Reference<Point3d>>& out);
// Append curves shorter than the minimum; the output's size.
CURVEWRIGHT_API int findSmallCurves(epKernel::Group* group, double minLength, kr::vector<epKernel::Entity*>& out);
CURVEWRIGHT_API int findSmallCurvesRecursive(epKernel::Group* group, double minLength,
                                             kr::vector<epKernel::Entity*>& out);

// Walks an entity's predecessor (or successor) list in the group's order.
class CURVEWRIGHT_API GraphListIterator {
public:
    GraphListIterator(epKernel::Entity* entity, bool predecessors);
    bool valid() const { return m_entity && !m_group.isNull() && m_current != m_end; }
    void next() { ++m_current; }
    epKernel::Entity* asEntity() const;

private:
    epKernel::Entity* m_entity;
    kr::Reference<epDC::DCGroup> m_group;
    const epDC::DCEdge* m_begin = nullptr;
    const epDC::DCEdge* m_end = nullptr;
    const epDC::DCEdge* m_current = nullptr;
};

class CURVEWRIGHT_API PredecessorIterator : public GraphListIterator {
public:
    explicit PredecessorIterator(epKernel::Entity* entity) : GraphListIterator(entity, true) {}
};

class CURVEWRIGHT_API SuccessorIterator : public GraphListIterator {
public:
    explicit SuccessorIterator(epKernel::Entity* entity) : GraphListIterator(entity, false) {}
};

}  // namespace FindEntities

}  // namespace epCommonModel
