// Small geometric rules of the constrained-curve solver: tangent
// magnitudes chosen from the neighbouring through points and their
// parameters (and back to directions), curvature vectors turned into second
// derivatives, rotations and rigid motions that carry points, tangents and
// curvature vectors along, and tangent estimates from three or four points.
//
// A through map holds the through points by index in index order; u holds
// one parameter per through index.
#pragma once

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/CurveConstraints.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

using ThroughMap = kr::map<int, ThroughConstraint>;

namespace CCurveEstimates {

// T given the length of the chord f over du (cos of the angle between them
// lengthens a tangent that turns against the chord).
TOLVANECM_API krLinear::Vector scaleTangent(const krLinear::Vector& f, double du, const krLinear::Vector& t);
TOLVANECM_API krLinear::Vector unscaleTangent(const krLinear::Vector& f, double du, const krLinear::Vector& t);
TOLVANECM_API double curvatureEstimate(const krLinear::Vector& f, double du, const krLinear::Vector& t);
// How much a tangent is lengthened for a given curvature against the
// estimated one; capped at 1.44.
TOLVANECM_API double curvatureFactor(double givenCurvature, double estimatedCurvature);

// The tangent direction t at through index i with a magnitude from its
// neighbours; `curvature` the length of a curvature constraint there, or null.
TOLVANECM_API krLinear::Vector tangentFromDirection(const ThroughMap& map, const kr::vector<double>& u, int i,
                                                    const krLinear::Vector& t, bool closed, const double* curvature);
TOLVANECM_API krLinear::Vector directionFromTangent(const ThroughMap& map, const kr::vector<double>& u, int i,
                                                    const krLinear::Vector& t, bool closed);

TOLVANECM_API krLinear::Vector secondDerivative(const krLinear::Vector& curvature, const krLinear::Vector& tangent,
                                                const krLinear::Vector* hint);
TOLVANECM_API krLinear::Vector curvatureVector(const krLinear::Vector& d1, const krLinear::Vector& d2);

TOLVANECM_API krLinear::Vector rotateBetween(const krLinear::Vector& a, const krLinear::Vector& b,
                                             const krLinear::Vector& v);
TOLVANECM_API krLinear::Vector perpendicular(const krLinear::Vector& s);
// Takes frame 1 (origin and axes) onto frame 2.
TOLVANECM_API krLinear::AffineMatrix frameTransform(const krLinear::Point& p1, const krLinear::Vector& x1,
                                                    const krLinear::Vector& y1, const krLinear::Vector& z1,
                                                    const krLinear::Point& p2, const krLinear::Vector& x2,
                                                    const krLinear::Vector& y2, const krLinear::Vector& z2);
// The rigid motion taking segment A1B1 to A2's place and B2's direction;
// false when there is none.
TOLVANECM_API bool segmentTransform(const krLinear::Point& a1, const krLinear::Point& b1, const krLinear::Point& a2,
                                    const krLinear::Point& b2, krLinear::AffineMatrix& out);
// Moves the positions and turns the tangents of the set by the motion that
// takes (p1, t1) onto (p2, t2).
TOLVANECM_API void rigidMotion(const krLinear::Point& p1, const krLinear::Vector& t1, const krLinear::Point& p2,
                               const krLinear::Vector& t2, ConstraintSet& constraints);
TOLVANECM_API void translateThroughPoints(const krLinear::Vector& delta, ConstraintSet& constraints);

TOLVANECM_API krLinear::Vector tangentFrom3(const krLinear::Point& p0, const krLinear::Point& p1,
                                            const krLinear::Point& p2);
TOLVANECM_API krLinear::Vector tangentFrom4(const krLinear::Point& p0, const krLinear::Point& p1,
                                            const krLinear::Point& p2, const krLinear::Point& p3);
// Start tangent of a closed curve, as long as its through polygon.
TOLVANECM_API krLinear::Vector estimateStartTangent(const ThroughMap& map);

} // namespace CCurveEstimates
} // namespace TolvaneCM
