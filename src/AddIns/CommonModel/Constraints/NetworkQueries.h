// Structural questions about a curve network: which points are welded,
// does a point slide on a curve, which KCurve operators touch, which curves
// are too small. Stateless; each reads the graph of its argument's group.
#pragma once

#include <cstdint>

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

class ConstrainedCurveOperator;
class KCurveOperator;
class NurbsCurve;
class Point3d;

// An integer rectangle of the canvas. A width or height of -1 leaves it
// unset; an unset rectangle meets nothing.
class CURVEWRIGHT_API IntRect {
public:
    IntRect() = default;
    IntRect(int32_t left, int32_t top, int32_t width, int32_t height)
        : m_left(left), m_top(top), m_width(width), m_height(height)
    {
    }
    void setFromCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool isSet() const { return m_width >= 0 && m_height >= 0; }
    // Rectangles whose edges only touch intersect.
    bool intersect(const IntRect& other) const;

private:
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_width = -1;
    int32_t m_height = -1;
};

namespace Alg {

// The point and every point tied to it by point-point coincidences.
CURVEWRIGHT_API void getPointBundle(Point3d* point, kr::unordered_set<Point3d*>& out);
// Whether the point or a point of its bundle is held on a curve other than
// its own; the curve is written only then.
CURVEWRIGHT_API bool slidesOnCurve(Point3d* point, NurbsCurve*& curve);
// Bit 2: pins on other curves count; bit 1: points held on this curve count.
CURVEWRIGHT_API void findImmediatelyConnectedKOpers(KCurveOperator* op, int flags, kr::set<KCurveOperator*>& out);
// Every curve reached through shared points and curve-point coincidences,
// the curve itself included.
CURVEWRIGHT_API void findConnectedCurves(const kr::Reference<NurbsCurve>& curve,
                                         kr::set<kr::Reference<NurbsCurve>>& out);

}  // namespace Alg

namespace FindEntities {

CURVEWRIGHT_API NurbsCurve* findRelatedCurve(Point3d* point);
CURVEWRIGHT_API KCurveOperator* findKCurveOp(Point3d* point);
CURVEWRIGHT_API int findKCurve(Point3d* point, kr::vector<NurbsCurve*>& out);
// The constrained-curve operator whose "result" 0 is the curve.
CURVEWRIGHT_API ConstrainedCurveOperator* findConstrainedCurveOp(const kr::Reference<epDC::DCGroup>& group,
                                                                 NurbsCurve* curve);
// The first constrained-curve operator before the point that lists it.
CURVEWRIGHT_API kr::Reference<ConstrainedCurveOperator> findPredecessor(Point3d* point);
// The first constrained-curve operator before the curve whose result it is.
CURVEWRIGHT_API kr::Reference<ConstrainedCurveOperator> findPredecessor(NurbsCurve* curve);
CURVEWRIGHT_API NurbsCurve* findConstrainedCurve(Point3d* point);
// Appends the points of the curve's constrained-curve operator in order.
CURVEWRIGHT_API void findPoints(const kr::Reference<epDC::DCGroup>& group, NurbsCurve* curve,
                                kr::vector<Point3d*>& out);
// Appends the points tied to the point, transitively, the point excluded.
CURVEWRIGHT_API void findRelatedPoints(const kr::Reference<Point3d>& point, kr::vector<kr::Reference<Point3d>>& out);
// Append curves shorter than the minimum; the output's size.
CURVEWRIGHT_API int findSmallCurves(epKernel::Group* group, double minLength, kr::vector<epKernel::Entity*>& out);
CURVEWRIGHT_API int findSmallCurvesRecursive(epKernel::Group* group, double minLength,
                                             kr::vector<epKernel::Entity*>& out);
// Append curves whose control box misses the rectangle; the output's size.
CURVEWRIGHT_API int findOutOfBoundCurves(epKernel::Group* group, IntRect rect, kr::vector<epKernel::Entity*>& out);
CURVEWRIGHT_API int findOutOfBoundCurvesRecursive(epKernel::Group* group, IntRect rect,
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
