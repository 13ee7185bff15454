// Planar predicates of the tessellation library in parameter space: signed
// areas, tolerance tests, segment intersection with its classification,
// point-in-loop tests over chunked boundary loops, a sweep test for
// self-intersecting polygons, and parameter thinning.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "facetor_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace krTess {

class BoundaryUVPointGroup;

enum segmentIntersectionType : int {
    segmentsOverlap = 0,       // collinear, overlapping along P..Q
    segmentsDisjoint = 1,      // no intersection
    segmentsTouch = 2,         // collinear, touching in the single point P
    segmentsLinesCross = 3,    // the lines cross outside a segment
    segmentsCross = 4,         // the segments cross in P
    segmentsDegenerate = 5,    // a segment has equivalent ends
};

// Positive when A, B, C run counter-clockwise.
FACETOR_API double area2d(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& c);
// False (outputs untouched) for a triangle of area below 1e-10.
FACETOR_API bool barycentric2d(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& c,
                               const krLinear::Point2& p, double& wa, double& wb, double& wc);
// Positive for a counter-clockwise polygon; the closing pair is included.
FACETOR_API double polygonArea(const kr::vector<krLinear::Point2>& points);
FACETOR_API bool isReflexive(const krLinear::Point2& p, const krLinear::Point2& a, const krLinear::Point2& b,
                             bool positive);
FACETOR_API double reparametrize(double x, double a0, double a1, double b0, double b1);

FACETOR_API bool isCollinear(const krLinear::Point& a, const krLinear::Point& b, const krLinear::Point& c,
                             double tol);
FACETOR_API bool isCollinear(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& c,
                             double tol);
FACETOR_API bool pointInsideCollinearSegment(const krLinear::Point2& p, const krLinear::Point2& a,
                                             const krLinear::Point2& b, double tol);
FACETOR_API bool pointOnLineSegment(const krLinear::Point2& p, const krLinear::Point2& a,
                                    const krLinear::Point2& b, double tol);
FACETOR_API bool snapPointOntoEdge(const krLinear::Point2& p, const krLinear::Point2& a, const krLinear::Point2& b,
                                   krLinear::Point2& snapped, double tol);
FACETOR_API bool isIntersection(const krLinear::Range2d& box, const krLinear::Point2& p, const krLinear::Point2& q,
                                double tol);

// Segment 1 is A->B (parameters s), segment 2 is C->D (parameters u).
FACETOR_API void lineSegmentIntersection(const krLinear::Point2& a, const krLinear::Point2& b,
                                         const krLinear::Point2& c, const krLinear::Point2& d, krLinear::Point2& p,
                                         krLinear::Point2& q, double s[2], double u[2],
                                         segmentIntersectionType& type, double tol);

// Crossing count of the ray towards +x over the chunks of a loop.
FACETOR_API void isPointInButNotOnPolygon(const krLinear::Point2& p, BoundaryUVPointGroup& group, double tol,
                                          krGeom::pointPolygonRelation& relation);
FACETOR_API void isPointInPolygon(const krLinear::Point2& p, BoundaryUVPointGroup& group, double tol,
                                  krGeom::pointPolygonRelation& relation);

// Sweep test: with `closed` the points form a polyline (a closed polygon
// repeats its first point), otherwise independent pairs. True when two
// segments intersect (their ids in first and second); a degenerate segment
// sets `degenerate` and answers false.
FACETOR_API bool isIntersection(const kr::vector<krLinear::Point2>& points, bool closed, int& first, int& second,
                                bool& degenerate);

// Drops parameters closer than gap to their successor; the first and the
// last survive and at least two remain.
FACETOR_API void thinParameters(kr::vector<double>& params, double gap);
// The same, erasing the same positions of indices; returns size - 1.
FACETOR_API int thinParametersWithIndices(kr::vector<double>& params, kr::vector<int>& indices, double gap);
// The knot averages of a spline, one per control point.
FACETOR_API void knotAverages(const krNUX::nuxCompactSpline& spline, kr::vector<double>& averages);

}  // namespace krTess
