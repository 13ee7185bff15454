// Free functions that measure, search, convert and sample strokes: vectors
// of 2D (screen or curve-plane) or 3D points.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace TolvaneCM {

// Used by pointer only, so callers that neither tessellate curves nor project strokes need no
// further header.
class ICurve;
class IViewProjector;

using Stroke2D = kr::vector<krLinear::Point2>;
using Stroke3D = kr::vector<krLinear::Point>;

// ---- distances and searches (d2: squared distances) ----
TOLVANECM_API double pntLineSegmentMinDist2(const krLinear::Point2& a, const krLinear::Point2& b,
                                            const krLinear::Point2& q, krLinear::Point2* foot);
// foot may be null in both overloads when only the distance matters.
TOLVANECM_API double pntLineSegmentMinDist2(const krLinear::Point& a, const krLinear::Point& b,
                                            const krLinear::Point& q, krLinear::Point* foot);
// Index of the nearest segment or vertex (-1 for an empty stroke); t is the
// fraction on that segment when onSegment.
TOLVANECM_API int closestPointOnStroke(const krLinear::Point2& q, const Stroke2D& stroke, bool& onSegment,
                                       krLinear::Point2& foot, double& d2, double& t);
// When the result is -1, foot is zero, t is 0, onSegment is false and d2 is the largest float
// value.
TOLVANECM_API int closestPointOnStroke(const krLinear::Point& q, const Stroke3D& stroke, bool& onSegment,
                                       krLinear::Point& foot, double& d2, double& t);
// Over vertices first .. last - 1.
TOLVANECM_API int closestPointOnStroke(const krLinear::Point& q, const Stroke3D& stroke, int first, int last,
                                       bool& onSegment, krLinear::Point& foot, double& d2, double& t);
TOLVANECM_API int closestVertex(const krLinear::Point2& q, const Stroke2D& stroke);
// Writes the query point and the stroke as messages when it finds nothing; the 2D overload stays
// silent.
TOLVANECM_API int closestVertex(const krLinear::Point& q, const Stroke3D& stroke);
TOLVANECM_API int closestVertex(const krLinear::Point2& q, const Stroke2D& stroke, int first, int last);
// Searches first .. last - 1, cut to the stroke. The result counts from the start of the stroke,
// not from first.
TOLVANECM_API int closestVertex(const krLinear::Point& q, const Stroke3D& stroke, int first, int last);
TOLVANECM_API int remotestVertex(const krLinear::Point2& q, const Stroke2D& stroke);
// Of several equally distant vertices the last one is returned, while closestVertex returns the
// first.
TOLVANECM_API int remotestVertex(const krLinear::Point& q, const Stroke3D& stroke);
// Distance to the segments, but id names a vertex: the end of the best segment that is nearer to
// the foot.
TOLVANECM_API double computePntStrokeDistance2(const Stroke3D& stroke, int first, int last,
                                               const krLinear::Point& q, int& id);
// ids gets one entry per stroke vertex. False means either an empty reference, with the entries
// not filled in, or ids that had to be sorted.
TOLVANECM_API bool sequenceClosestVertices(const Stroke3D& stroke, const Stroke3D& reference, kr::vector<int>& ids);

// ---- measures ----
TOLVANECM_API double strokeLength(const Stroke2D& stroke, int first, int last);
// Covers vertices first .. last - 1, which must exist, as nothing is clamped.
TOLVANECM_API double strokeLength(const Stroke3D& stroke, int first, int last);
// Signed area of the closed polygon, positive counter-clockwise.
TOLVANECM_API double strokeArea(const Stroke2D& stroke);
TOLVANECM_API double computeAverageExt(const Stroke2D& stroke);
TOLVANECM_API double computeAverageExt(const Stroke3D& stroke);
TOLVANECM_API double computeDeviationCrit(const Stroke3D& a, const Stroke3D& b, double ratio);
// count is the index after the last vertex, not a number of vertices counted from first.
TOLVANECM_API double maxChordError2(const Stroke3D& stroke, int first, int count, int& id);
// True gives two split indices with id1 < id2; false sets id1 alone.
TOLVANECM_API bool minMaxChordErrorIDs(const Stroke3D& stroke, int first, int count, int& id1, int& id2);
// False for fewer than two points and for three or more whose ends coincide; two points pass
// untested.
TOLVANECM_API bool isColinear(const Stroke2D& stroke, double tol);
// Appends to out, so results of several calls can be gathered.
TOLVANECM_API void computeDeviationPnts(const Stroke3D& curve, const Stroke3D& stroke, const kr::vector<int>& ids,
                                        double crit, kr::vector<int>& out);
// Same search, but out is emptied first.
TOLVANECM_API void computeStrokeDeviationPnts(const Stroke3D& curve, const Stroke3D& stroke,
                                              const kr::vector<int>& ids, double crit, kr::vector<int>& out);

// ---- conversions and sampling ----
TOLVANECM_API void toStroke2d(const Stroke3D& in, Stroke2D& out);
TOLVANECM_API void toStroke3d(const Stroke2D& in, Stroke3D& out);
TOLVANECM_API void cleanStroke(Stroke2D& stroke);
TOLVANECM_API bool strokeViewProjection(const IViewProjector* vp, const Stroke3D& in, Stroke2D& out);
// n points at equal parameter steps; one point is the start.
TOLVANECM_API void tessCurve(const ICurve* curve, int n, Stroke3D& out);
// n is a target; the number of points written may differ.
TOLVANECM_API void tesselateSpline(const krNUX::nuxCompactSpline& spline, int n, Stroke3D& out);
TOLVANECM_API void tesselateSpline(const krNUX::nuxCompactSpline& spline, int n, Stroke2D& out);
// True when exactly n values were written. With too many anchors all are kept and the count
// exceeds n.
TOLVANECM_API bool quasiParamSample(const kr::set<double>& anchors, int n, kr::vector<double>& out);
TOLVANECM_API bool quasiParamSample(const kr::set<int>& anchors, int n, kr::vector<int>& out);
// A null t selects parameters by chord length; given ones must differ from each other. False
// leaves c as it was.
TOLVANECM_API bool fitQuadraticBezier(const krLinear::Point p[3], const double* t, krLinear::Point c[3]);
TOLVANECM_API bool fitCubicBezier(const krLinear::Point p[4], const double* t, krLinear::Point c[4]);

} // namespace TolvaneCM
