// Inside the fills library only: the curve measures that the crossings and
// the tracks' crossing rules (TrackCrossings.cpp) share. Not exported; the
// public face of the crossings is CurveIntersections.h, of the tracks
// Tracks.h.
#pragma once

#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "Base/Linear/Point.h"

namespace epCommonModel {

class NurbsCurve;

// A curve whose spline is not set yet has no domain, no points and no
// crossings: null for it.
const NurbsCurve* isectUsable(const CurveOcc& curve);
bool isectDomain(const CurveOcc& curve, double& lo, double& hi);
// The origin for a curve that is not usable.
krLinear::Point isectPointOn(const CurveOcc& curve, double t);
bool isectUnitTangent(const CurveOcc& curve, double t, krLinear::Vector& out);
// How far the point lies from the curve.
double isectDistanceTo(const NurbsCurve& curve, const krLinear::Point& p);
// Whether the curve ends where it starts.
bool isectClosed(const CurveOcc& curve);
// Whether p lies nearer the point than q; a tie, to a rounding, goes to
// the lesser point.
bool isectNearerTo(const krLinear::Point& toward, const krLinear::Point& p, const krLinear::Point& q);
// Where on the curve's pass through t it comes nearest the point, within
// reach of it along the curve.
double isectProjectNear(const CurveOcc& curve, double t, const krLinear::Point& p, double reach);

}  // namespace epCommonModel
