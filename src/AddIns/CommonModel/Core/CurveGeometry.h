// Free geometry functions of the curve model: occurrence and world space,
// plane tests and fits, boxes, a plane clipped to a box, straight curves,
// and intersections of curves with planes, with each other and with points
// of closed outlines.
#pragma once

#include "Base/Linear/LinearFwd.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace krGeom {
class BoundingBox;
class Polyline;
}
namespace krNUX {
class nuxCompactSurface;
}
namespace epKernel {
class Entity;
class Occurrence;
class SelectionSet;
template <class T>
class EntityOccurrence;
}  // namespace epKernel

namespace epCommonModel {

class BoundingBox;
class KCurveOperator;
class NurbsCurve;
struct NurbsInterSects;

// Space conversion: the world forms undo the occurrence's accumulated
// placement, the local forms apply it.
CURVEWRIGHT_API BoundingBox worldToOccurrence(epKernel::Occurrence* occ, BoundingBox box);
CURVEWRIGHT_API BoundingBox localToWorld(epKernel::Occurrence* occ, BoundingBox box);
CURVEWRIGHT_API krLinear::Point worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Point& p);
CURVEWRIGHT_API krLinear::Point localToWorld(epKernel::Occurrence* occ, const krLinear::Point& p);
CURVEWRIGHT_API krLinear::Vector worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Vector& v);
CURVEWRIGHT_API krLinear::Vector localToWorld(epKernel::Occurrence* occ, const krLinear::Vector& v);
CURVEWRIGHT_API krLinear::Normal worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Normal& n);
CURVEWRIGHT_API krLinear::Normal localToWorld(epKernel::Occurrence* occ, const krLinear::Normal& n);
CURVEWRIGHT_API krLinear::Plane worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Plane& p);
CURVEWRIGHT_API krLinear::Plane localToWorld(epKernel::Occurrence* occ, const krLinear::Plane& p);
CURVEWRIGHT_API krLinear::ParamPlane worldToOccurrence(epKernel::Occurrence* occ, const krLinear::ParamPlane& p);
CURVEWRIGHT_API krLinear::ParamPlane localToWorld(epKernel::Occurrence* occ, const krLinear::ParamPlane& p);
CURVEWRIGHT_API krLinear::ParamLine worldToOccurrence(epKernel::Occurrence* occ, const krLinear::ParamLine& l);
CURVEWRIGHT_API krLinear::ParamLine localToWorld(epKernel::Occurrence* occ, const krLinear::ParamLine& l);
CURVEWRIGHT_API void localToWorld(epKernel::Occurrence* occ, krNUX::nuxCompactSpline& s);
CURVEWRIGHT_API void localToWorld(epKernel::Occurrence* occ, krNUX::nuxCompactSurface& s);
CURVEWRIGHT_API void localToWorld(epKernel::Occurrence* occ, krGeom::Polyline& polyline);

// Every control point at most `tol` from the plane.
CURVEWRIGHT_API bool isOnPlane(const krNUX::nuxCompactSpline& spline, const krLinear::Plane& plane, double tol);
CURVEWRIGHT_API bool isOnPlane(const NurbsCurve& curve, const krLinear::Plane& plane, double tol);
// The mean distance of the control points.
CURVEWRIGHT_API double distanceFromPlane(const krNUX::nuxCompactSpline& spline, const krLinear::Plane& plane);
CURVEWRIGHT_API double distanceFromPlane(const NurbsCurve& curve, const krLinear::Plane& plane);
// The least-squares plane of the control points; true whatever the fit
// found (collinear points give a plane through their line).
CURVEWRIGHT_API bool bestFitPlane(const krNUX::nuxCompactSpline& spline, krLinear::Plane& plane);
CURVEWRIGHT_API bool bestFitPlane(const NurbsCurve& curve, krLinear::Plane& plane);

// Control-point boxes.
CURVEWRIGHT_API bool getBBox(krNUX::nuxCompactSpline spline, krGeom::BoundingBox& box);
// An empty list leaves the box as it was.
CURVEWRIGHT_API void getBBox(kr::vector<krNUX::nuxCompactSpline> splines, krGeom::BoundingBox& box);
// NURBS curves and points in world space; false for anything else.
CURVEWRIGHT_API bool getBBox(const epKernel::EntityOccurrence<epKernel::Entity>& entity, krGeom::BoundingBox& box);
// Written only when some item has a box.
CURVEWRIGHT_API bool getBBox(epKernel::SelectionSet* selection, krGeom::BoundingBox& box);

// The corners of the polygon in which the plane cuts the box, in convex
// order; an edge comes as (p0, p1, p1, p0), a corner three times.
CURVEWRIGHT_API void clipPlaneToBox(const krLinear::Plane& plane, const krLinear::Range3d& box,
                                    kr::vector<krLinear::Plane> faces, kr::vector<krLinear::Point>& out);
// The curve becomes the straight line; unchanged when the points are too
// close for one.
CURVEWRIGHT_API void setCurveToLine(NurbsCurve* curve, const krLinear::Point& a, const krLinear::Point& b);
CURVEWRIGHT_API void setAxisCurve(NurbsCurve* curve, const krLinear::Point& p, const krLinear::Vector& v);
CURVEWRIGHT_API kr::vector<krLinear::Point> planeCurveIntersections(const krLinear::Plane& plane,
                                                                    NurbsCurve* curve);

// Intersections as three parallel lists; each returns their length.
CURVEWRIGHT_API int simpleSplineSplineISector(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b,
                                              kr::vector<krLinear::Point>& points, kr::vector<double>& tA,
                                              kr::vector<double>& tB);
// A curve against itself keeps only the crossings of two places.
CURVEWRIGHT_API int simpleCurveCurveISector(NurbsCurve* a, NurbsCurve* b, kr::vector<krLinear::Point>& points,
                                            kr::vector<double>& tA, kr::vector<double>& tB);
// Of the kernel's hits of a curve against itself, those joining two places
// (written to the out lists; their number).
CURVEWRIGHT_API int keepSelfCrossings(const kr::vector<krLinear::Point>& points, const kr::vector<double>& tA,
                                      const kr::vector<double>& tB, kr::vector<krLinear::Point>& outPoints,
                                      kr::vector<double>& outA, kr::vector<double>& outB);
// The crossings over every pair of the list. The map is taken by value: each
// curve gets an empty entry in this copy only, the caller's map stays as it is.
CURVEWRIGHT_API int simpleCurveCurveISector(const kr::vector<NurbsCurve*>& curves,
                                            kr::unordered_map<NurbsCurve*, NurbsInterSects> intersects);
// Also the curve ends that lie within `tol` of the other curve.
CURVEWRIGHT_API int betterCurveCurveISector(NurbsCurve* a, NurbsCurve* b, double tol,
                                            kr::vector<krLinear::Point>& points, kr::vector<double>& tA,
                                            kr::vector<double>& tB);

// Every curve of a against every curve of b; each parameter carries its
// curve's index in its operator as integer part. Appends; the number of
// points after.
CURVEWRIGHT_API int kCurveISector(KCurveOperator* a, KCurveOperator* b, kr::vector<double>& tA,
                                  kr::vector<double>& tB, kr::vector<krLinear::Point>& points);
// The same over the curves' own lists, as handed over by their operators.
CURVEWRIGHT_API int kCurveISector(const kr::vector<NurbsCurve*>& curvesA, const kr::vector<NurbsCurve*>& curvesB,
                                  kr::vector<double>& tA, kr::vector<double>& tB,
                                  kr::vector<krLinear::Point>& points);

// Closed outlines in the xy plane.
CURVEWRIGHT_API bool isPointInLoop(const krLinear::Point2Flt& p, const kr::vector<krNUX::nuxCompactSpline>& loop);
CURVEWRIGHT_API bool isLoopCCW(const kr::vector<krNUX::nuxCompactSpline>& loop);

}  // namespace epCommonModel
