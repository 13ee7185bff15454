// Tangent magnitudes and directions, curvature factors and vectors,
// rotations, rigid motions and few-point tangent estimates of the
// constrained-curve solver.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "StrokeFitting/CCurveEstimates.h"

using namespace TolvaneCM;
using namespace TolvaneCM::CCurveEstimates;
using krLinear::Point;
using krLinear::Vector;

namespace {

// Compares two vectors when the full expression ends, with any message
// streamed into it.
class EstVecCheck {
public:
    // The comparison is decided here, but the outcome is held back so that the caller can still
    // stream a message. A distance equal to the tolerance passes.
    EstVecCheck(const Vector& a, const Vector& b, double tol)
        : m_ok((a - b).length() <= tol), m_text(vecText(a) + " vs " + vecText(b))
    {
    }
    // The temporary dies at the end of the full expression, after the last streamed value, so the
    // message is complete by then. The failure is reported at this line for every check, which
    // makes the vectors in the text the way to find the culprit.
    ~EstVecCheck() { EXPECT_TRUE(m_ok) << m_text << m_msg; }
    // Returns the same object, so several values can be chained before the destructor runs.
    template <class T> EstVecCheck& operator<<(const T& v)
    {
        std::ostringstream o;
        o << " " << v;
        m_msg += o.str();
        return *this;
    }

private:
    static std::string vecText(const Vector& v)
    {
        std::ostringstream o;
        o << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
        return o.str();
    }
    bool m_ok;
    std::string m_text, m_msg;
};

// The returned temporary is built directly in the caller from C++17 on, so the destructor reports
// once per check. Storing the result in a variable would delay the report to the end of its scope.
EstVecCheck estExpectVec(const Vector& a, const Vector& b, double tol = 1e-12) { return EstVecCheck(a, b, tol); }

// Numbers the points from 0 and uses the same number as map key and constraint index.
ThroughMap estMap(std::initializer_list<Point> pts)
{
    ThroughMap m;
    int i = 0;
    for (const Point& p : pts) {
        m[i] = ThroughConstraint(i, p, false, false);
        ++i;
    }
    return m;
}

TEST(CCurveTangents, ScalingFollowsTheChordAndItsTurn)
{
    const Vector f(2, 0, 0);
    // The chord of length 2 over a parameter step of 0.5 gives the speed 4; a direction opposite
    // to the chord gets 8.
    estExpectVec(scaleTangent(f, 0.5, Vector(1, 0, 0)), Vector(4, 0, 0)); // chord speed
    estExpectVec(scaleTangent(f, 0.5, Vector(-1, 0, 0)), Vector(-8, 0, 0)); // against it: twice
    estExpectVec(unscaleTangent(f, 0.5, Vector(4, 0, 0)), Vector(1, 0, 0));
    // A tangent this short counts as having no direction and becomes zero, while a zero chord
    // leaves the given direction as it is.
    estExpectVec(unscaleTangent(f, 0.5, Vector(1e-7, 0, 0)), Vector(0, 0, 0));
    estExpectVec(scaleTangent(Vector(0, 0, 0), 0.5, Vector(1, 2, 3)), Vector(1, 2, 3));

    const ThroughMap m = estMap({Point(0, 0, 0), Point(1, 0, 0), Point(3, 0, 0)});
    const kr::vector<double> u = {0.0, 0.25, 1.0};
    estExpectVec(tangentFromDirection(m, u, 0, Vector(1, 0, 0), false, nullptr), Vector(4, 0, 0))
        << "the first point of an open curve: its next neighbour only";
    // The neighbouring speeds are 1 / 0.25 = 4 and 2 / 0.75 = 2.67. Weighted by their own
    // intervals they give 0.25 * 4 + 0.75 * 2.67 = 3.
    estExpectVec(tangentFromDirection(m, u, 1, Vector(1, 0, 0), false, nullptr), Vector(3, 0, 0))
        << "an interior point: the parameter-weighted mean";
    estExpectVec(directionFromTangent(m, u, 0, Vector(4, 0, 0), false), Vector(1, 0, 0));
    const double kappa = 0.0;
    // The last chord's speed of 2.67 times 1.44 is 3.84; passing a null pointer instead leaves the
    // curvature out.
    estExpectVec(tangentFromDirection(m, u, 2, Vector(1, 0, 0), false, &kappa), Vector(2.0 / 0.75 * 1.44, 0, 0))
        << "a given curvature of 0 lengthens by the cap";

    EXPECT_DOUBLE_EQ(curvatureFactor(0.5, 0.5), 1.0);
    // This comes to about 1.383. As the second argument grows, the fraction approaches 1 and the
    // factor 1.08 + 0.36 = 1.44, the cap tested below.
    EXPECT_NEAR(curvatureFactor(1.0, 8.0), 1.08 + (8 - 1.08 * 1.08 * 1.08) / 8 * 0.36, 1e-12);
    EXPECT_LT(curvatureFactor(1.0, 8.0), 1.44);
    EXPECT_NEAR(curvatureFactor(1.0, 1e12), 1.44, 1e-9);
    EXPECT_NEAR(curvatureFactor(8.0, 1.0), 0.5, 1e-12) << "below the given curvature: the cube root";
    // A zero first argument goes straight to the cap without a division, and two zeros mean no
    // change.
    EXPECT_EQ(curvatureFactor(0.0, 1.0), 1.44);
    EXPECT_EQ(curvatureFactor(0.0, 0.0), 1.0);
}

TEST(CCurveTangents, CurvatureVectorsAndSecondDerivatives)
{
    // The length is 4 / 2^2 = 1. A zero first derivative gives a zero vector, and secondDerivative
    // undoes the step by multiplying with the squared speed.
    estExpectVec(curvatureVector(Vector(0, 2, 0), Vector(-4, 0, 0)), Vector(-1, 0, 0)) << "unit circle at (1, 0)";
    estExpectVec(curvatureVector(Vector(0, 0, 0), Vector(1, 0, 0)), Vector(0, 0, 0));
    estExpectVec(secondDerivative(Vector(-1, 0, 0), Vector(0, 2, 0), nullptr), Vector(-4, 0, 0));
    const Vector hint(-1, 1, 0);
    // The hint has length sqrt(2) and the plain result length 4, so its tangential part of 1 grows
    // to 4 / sqrt(2), about 2.83.
    estExpectVec(secondDerivative(Vector(-1, 0, 0), Vector(0, 2, 0), &hint),
                 Vector(-4, 4 / std::sqrt(2.0), 0))
        << "the hint's share along the tangent, scaled to |a| / |h|";
}

TEST(CCurveMotions, RotationsFramesAndRigidMotions)
{
    const Vector a(1, 0, 0), v(0.3, -0.2, 0.7);
    estExpectVec(rotateBetween(a, a, v), v);
    // Opposite directions negate the whole vector; a half turn about an axis would have kept the
    // part along that axis.
    estExpectVec(rotateBetween(a, -1.0 * a, v), -1.0 * v);
    // The target has length 2, yet the result keeps length 1: only directions count.
    estExpectVec(rotateBetween(a, Vector(0, 2, 0), Vector(1, 0, 0)), Vector(0, 1, 0));
    estExpectVec(rotateBetween(a, Vector(0, 2, 0), Vector(0, 0, 1)), Vector(0, 0, 1)) << "the axis stays";
    EXPECT_EQ(perpendicular(Vector(0, 0, 0)), Vector(0, 0, 0));
    const Vector s(1, 2, 3);
    EXPECT_NEAR(dot(perpendicular(s), s), 0.0, 1e-12);
    EXPECT_GT(perpendicular(Vector(0, 0, 1)).length(), 0.0);

    krLinear::AffineMatrix m;
    // The target segment is twice as long as the source, so the moved end lands one unit along it,
    // at y = 6 and not 7.
    ASSERT_TRUE(segmentTransform(Point(0, 0, 0), Point(1, 0, 0), Point(5, 5, 5), Point(5, 7, 5), m));
    const Point moved = Point(1, 0, 0) * m;
    EXPECT_NEAR((moved - Point(5, 6, 5)).length(), 0.0, 1e-12) << "rigid: no stretch";
    // A target of zero length has no direction, so the function reports failure.
    EXPECT_FALSE(segmentTransform(Point(0, 0, 0), Point(1, 0, 0), Point(0, 0, 0), Point(0, 0, 0), m));

    ConstraintSet set;
    std::unique_ptr<ThroughConstraint> th(new ThroughConstraint(0, Point(1, 0, 0), false, false));
    std::unique_ptr<TangentConstraint> tg(new TangentConstraint(0, Vector(1, 0, 0), true, false, false));
    std::unique_ptr<CurvatureConstraint> cv(new CurvatureConstraint(0, Vector(0, 1, 0), false, false));
    // The set only refers to the constraints here; the unique pointers own them.
    set.insert(th.get());
    set.insert(tg.get());
    set.insert(cv.get());
    // The pivot goes from the origin to (1, 1, 0) while x turns to y, so (1, 0, 0) becomes (0, 1,
    // 0) and then (1, 2, 0).
    rigidMotion(Point(0, 0, 0), Vector(1, 0, 0), Point(1, 1, 0), Vector(0, 1, 0), set);
    EXPECT_NEAR((th->GetPoint() - Point(1, 2, 0)).length(), 0.0, 1e-12);
    estExpectVec(tg->GetTangent(), Vector(0, 1, 0));
    estExpectVec(cv->GetNormal(), Vector(0, 1, 0)) << "curvatures stay";
    // Works on the already moved point, so only z changes, from 0 to 3.
    translateThroughPoints(Vector(0, 0, 3), set);
    EXPECT_NEAR((th->GetPoint() - Point(1, 2, 3)).length(), 0.0, 1e-12);
}

TEST(CCurveMotions, FewPointTangents)
{
    estExpectVec(tangentFrom3(Point(0, 0, 0), Point(2, 0, 0), Point(5, 0, 0)), Vector(1, 0, 0)) << "collinear";
    estExpectVec(tangentFrom3(Point(1, 0, 0), Point(0, 1, 0), Point(-1, 0, 0)), Vector(0, 1, 0)) << "the circle's";
    // The first two points coincide and give no chord, so the direction to the third is used.
    estExpectVec(tangentFrom3(Point(1, 1, 1), Point(1, 1, 1), Point(1, 3, 1)), Vector(0, 1, 0));
    estExpectVec(tangentFrom4(Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0)), Vector(1, 0, 0));
    const Vector t = tangentFrom4(Point(1, 0, 0), Point(0, 1, 0), Point(-1, 0, 0), Point(0, -1, 0));
    EXPECT_NEAR(t.length(), 1.0, 1e-12);
    EXPECT_GT(t[1], 0.9) << "round a circle: nearly along +y at (1, 0)";
    // The polygon runs out and back, 2 + 2 = 4, although its first and last points coincide.
    estExpectVec(estimateStartTangent(estMap({Point(0, 0, 0), Point(2, 0, 0), Point(0, 0, 0)})), Vector(4, 0, 0))
        << "three entries: the first chord's direction, as long as the polygon";
}

} // namespace
