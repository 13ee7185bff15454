// Value types, with Eigen's quaternions as the oracle of the rotation
// convention: Rotate multiplies by the transpose of ToMatrix.
#include "NavTestSupport.h"

#include <Eigen/Geometry>

#include <cmath>

using namespace Orbwell;
using NavTest::VectorNear;

namespace {

Eigen::Vector3d E(const Vector3& v)
{
    return Eigen::Vector3d(v.x, v.y, v.z);
}

Vector3 V(const Eigen::Vector3d& v)
{
    return Vector3(v.x(), v.y(), v.z());
}

// Compares component by component, after giving e the sign that puts it on the same side as q. For
// q = (1, 0, 0, 0) and e = (-1, 0, 0, 0) the dot product is -1, so s = -1 and the differences are
// 0. The sign of q is therefore not tested here; a test that cares about it must compare
// components itself.
bool SameRotation(const Quaternion& q, const Eigen::Quaterniond& e, double tol)
{
    // q and -q are one rotation.
    const double s = q.w * e.w() + q.x * e.x() + q.y * e.y() + q.z * e.z() < 0 ? -1.0 : 1.0;
    return std::fabs(q.w - s * e.w()) <= tol && std::fabs(q.x - s * e.x()) <= tol &&
           std::fabs(q.y - s * e.y()) <= tol && std::fabs(q.z - s * e.z()) <= tol;
}

struct ConventionRow {
    Vector3 axis;
    double angle;
    Vector3 v;
};

} // namespace

TEST(NavRotationConvention, AxisAngleMatrixAndRotateAgreeWithEigenTransposed)
{
    // The axes have unit length, which Eigen's AngleAxis requires; the diagonal one is normalised
    // first. The rows mix a quarter turn, a small, a negative and a large angle.
    const ConventionRow rows[] = {
        {Vector3(0, 0, 1), Math::PI / 2, Vector3(1, 0, 0)},
        {Vector3(0, 1, 0), 0.3, Vector3(1, 2, 3)},
        {Vector3(1, 0, 0), -2.0, Vector3(-1, 0.5, 4)},
        {NavTest::Unit(Vector3(1, 1, 1)), 2.5, Vector3(0.2, -0.7, 1.1)},
    };
    for (const ConventionRow& row : rows) {
        const Quaternion q(row.axis, row.angle);
        const Eigen::Quaterniond e(Eigen::AngleAxisd(row.angle, E(row.axis)));
        EXPECT_NEAR(q.w, std::cos(row.angle / 2), 1e-15);
        EXPECT_TRUE(SameRotation(q, e, 1e-15));
        double m[9];
        q.ToMatrix(m);
        const Eigen::Matrix3d em = e.toRotationMatrix();
        // The nine numbers are stored row by row: index 5 is row 5 / 3 = 1, column 5 % 3 = 2.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], em(i / 3, i % 3), 1e-14);
        // Rotate is the transpose: it turns by -angle.
        EXPECT_TRUE(VectorNear(q.Rotate(row.v), V(em.transpose() * E(row.v)), 1e-13));
        // The conjugate of a unit quaternion is its inverse, so this has to agree with the
        // transposed matrix above.
        EXPECT_TRUE(VectorNear(q.Rotate(row.v), V(e.conjugate() * E(row.v)), 1e-13));
    }
    // A quarter turn about z takes x to -y.
    EXPECT_TRUE(VectorNear(Quaternion(Vector3(0, 0, 1), Math::PI / 2).Rotate(Vector3(1, 0, 0)), Vector3(0, -1, 0),
                           1e-15));
}

TEST(NavRotationConvention, FrameQuaternionHoldsViewUpAndRightAsRows)
{
    const CameraParameters cameras[] = {
        NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0)),
        NavHost::MakeCamera(Vector3(3, -2, 5), Vector3(1, 1, -1), Vector3(0.2, 1, 0.1)),
        NavHost::MakeCamera(Vector3(0, 5, 0), Vector3(0, 0, 0), Vector3(0, 0, -1)),
    };
    for (const CameraParameters& c : cameras) {
        // The up vector need not be perpendicular to the view, so the frame is rebuilt from two
        // cross products. For the first camera f = (0, 0, -1), r = f x up = (1, 0, 0) and u = r x
        // f = (0, 1, 0). An up vector parallel to f would give no right vector; none of the
        // cameras has one.
        const Vector3 f = NavTest::Unit(c.target - c.position);
        const Vector3 r = NavTest::Unit(f.Cross(c.upVector));
        const Vector3 u = NavTest::Unit(r.Cross(f));
        const Quaternion q = CameraFrameQuaternion(c);
        EXPECT_TRUE(VectorNear(q.Rotate(Vector3(1, 0, 0)), f, 1e-14));
        EXPECT_TRUE(VectorNear(q.Rotate(Vector3(0, 1, 0)), u, 1e-14));
        EXPECT_TRUE(VectorNear(q.Rotate(Vector3(0, 0, 1)), r, 1e-14));
        // Rotate applies the transpose, so turning the x axis yields the first row of the matrix,
        // y the second and z the third. Swapping two rows would make the determinant -1, which no
        // quaternion can represent.
        Eigen::Matrix3d rows;
        rows.row(0) = E(f);
        rows.row(1) = E(u);
        rows.row(2) = E(r);
        EXPECT_TRUE(SameRotation(q, Eigen::Quaterniond(rows), 1e-14));
    }
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Quaternion q = Quaternion::FromMatrix(identity);
    // The identity is compared without a tolerance: both FromMatrix and, further down, the default
    // quaternion have to give it exactly.
    EXPECT_EQ(q.w, 1.0);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.y, 0.0);
    EXPECT_EQ(q.z, 0.0);
    double m[9];
    Quaternion().ToMatrix(m);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], identity[i]);
}

TEST(NavQuaternion, FromMatrixTakesEveryBranchLikeEigen)
{
    // Rotations near pi about each axis reach the branches with a negative trace.
    const Vector3 axes[] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), NavTest::Unit(Vector3(1, -2, 0.5))};
    // The trace of a rotation is 1 + 2 cos(angle): about 0.17 at 2.0, but -0.998 at 3.1 and -1 at
    // pi. Once it is negative, the largest diagonal element matters, and the axis decides which
    // one that is; for the slanted axis it is y.
    for (const Vector3& axis : axes)
        for (double angle : {0.1, 2.0, 3.1, Math::PI}) {
            const Eigen::Matrix3d em = Eigen::AngleAxisd(angle, E(axis)).toRotationMatrix();
            double m[9];
            for (int i = 0; i < 9; ++i)
                m[i] = em(i / 3, i % 3);
            EXPECT_TRUE(SameRotation(Quaternion::FromMatrix(m), Eigen::Quaterniond(em), 1e-12))
                << "angle " << angle;
        }
}

TEST(NavQuaternion, SlerpMatchesEigenAndFallsBackToLinearWeights)
{
    const Quaternion q0(Vector3(0, 1, 0), 0.2);
    const Quaternion q1(NavTest::Unit(Vector3(1, 1, 0)), 2.0);
    // Eigen's constructor takes w first, although the library stores x, y, z, w internally.
    const Eigen::Quaterniond e0(q0.w, q0.x, q0.y, q0.z), e1(q1.w, q1.x, q1.y, q1.z);
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0})
        EXPECT_TRUE(SameRotation(Quaternion::Slerp(t, q0, q1), e0.slerp(t, e1), 1e-14)) << t;
    // The shorter way: q1 is negated when the dot product is negative.
    const Quaternion neg = -q1;
    // Here the sign matters, so components are compared instead of using SameRotation. The dot
    // product of q0 and q1 is about 0.6, hence -0.6 with neg; the interpolation flips neg and ends
    // at q1, not at -q1.
    const Quaternion end = Quaternion::Slerp(1.0, q0, neg);
    EXPECT_NEAR(end.w, q1.w, 1e-15);
    EXPECT_NEAR(end.x, q1.x, 1e-15);
    const Quaternion start = Quaternion::Slerp(0.0, q0, q1);
    EXPECT_NEAR(start.w, q0.w, 1e-15);
    EXPECT_NEAR(start.y, q0.y, 1e-15);
    // Nearly equal quaternions blend linearly (no division by sin 0).
    const Quaternion near(q0.w, q0.x + 1e-12, q0.y, q0.z);
    // The two inputs differ by 1e-12 in x alone. As q0.x is 0, the expected middle is 5e-13.
    const Quaternion mid = Quaternion::Slerp(0.5, q0, near);
    EXPECT_DOUBLE_EQ(mid.x, 0.5 * q0.x + 0.5 * near.x);
    // A dot product rounded past 1 is clamped, not NaN.
    const Quaternion same = Quaternion::Slerp(0.3, q0, q0);
    EXPECT_FALSE(std::isnan(same.w));
}

TEST(NavQuaternion, FromTwoVectorsCarriesTheFirstOntoTheSecond)
{
    const Vector3 pairs[][2] = {
        {Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {NavTest::Unit(Vector3(1, 2, 3)), NavTest::Unit(Vector3(-2, 0.5, 1))},
        {Vector3(0, 1, 0), Vector3(0, 1, 0)},
        {Vector3(1, 0, 0), Vector3(-1, 0, 0)},  // opposite, |a.y| <= |a.x|
        {Vector3(0, 1, 0), Vector3(0, -1, 0)},  // opposite, the other branch
    };
    // Both vectors of a pair are of unit length. The third pair is already aligned, and the last
    // two have a zero cross product that gives no axis, so one has to be chosen.
    for (const auto& pair : pairs) {
        const Quaternion q = Quaternion::FromTwoVectors(pair[0], pair[1]);
        EXPECT_NEAR(q.Length(), 1.0, 1e-14);
        EXPECT_TRUE(VectorNear(q.Rotate(pair[0]), pair[1], 1e-14));
        // Eigen's quaternion turns the other way under this convention.
        Eigen::Quaterniond e;
        e.setFromTwoVectors(E(pair[0]), E(pair[1]));
        EXPECT_TRUE(VectorNear(V(e * E(pair[0])), pair[1], 1e-12));
        // For opposite vectors any perpendicular axis is right, and two libraries may choose
        // different ones, so the quaternions are compared for the other pairs only. The opposite
        // pairs have a dot product of -1; the lowest of the rest is 0.
        if (pair[0].Dot(pair[1]) > -0.5) {
            EXPECT_TRUE(SameRotation(q, e.conjugate(), 1e-14));
        }
    }
}

TEST(NavQuaternion, ProductInverseAndNormalize)
{
    const Quaternion a(Vector3(0, 0, 1), 0.7), b(NavTest::Unit(Vector3(1, 1, 0)), -1.2);
    const Eigen::Quaterniond ea(a.w, a.x, a.y, a.z), eb(b.w, b.x, b.y, b.z);
    // The product has Eigen's order, but since Rotate uses the transpose, (AB)^T = B^T A^T:
    // rotating by a.Multiply(b) turns by a first and then by b.
    EXPECT_TRUE(SameRotation(a.Multiply(b), ea * eb, 1e-15));
    const Quaternion unit = a.Inverse().Multiply(a);
    EXPECT_NEAR(unit.w, 1.0, 1e-15);
    const Quaternion zero(0, 0, 0, 0);
    // The inverse of a zero quaternion stays zero instead of dividing by its length.
    const Quaternion inv = zero.Inverse();
    EXPECT_EQ(inv.w, 0.0);
    Quaternion tiny(1e-6, 0, 0, 0);
    // Normalize returns the length it found, 2 for big, or 0 when the quaternion counts as null
    // and is set to zero. A length of 1e-6 is already null here.
    EXPECT_EQ(tiny.Normalize(), 0.0);
    EXPECT_EQ(tiny.w, 0.0);
    Quaternion big(2, 0, 0, 0);
    EXPECT_EQ(big.Normalize(), 2.0);
    EXPECT_EQ(big.w, 1.0);
}

TEST(NavVector, NormalizeTurnsTinyVectorsToZero)
{
    // The bound is inclusive: a vector of length eps collapses to zero, one of 2 * eps is scaled
    // to length 1.
    const double eps = Math::EPSILON_VALUE;
    struct Row {
        Vector3 v;
        double length;
    } rows[] = {
        {Vector3(0, 0, 0), 0.0}, {Vector3(eps, 0, 0), 0.0}, {Vector3(0, 2 * eps, 0), 1.0}, {Vector3(3, 4, 0), 1.0}};
    for (Row& row : rows)
        EXPECT_DOUBLE_EQ(row.v.Normalize().Length(), row.length);
    // preventCollapse normalises only below sqrt(eps); longer vectors stay.
    Vector3 shortOne(1e-4, 0, 0), longOne(1e-3, 0, 0), tiny(1e-8, 0, 0);
    // Three ranges: 1e-4 is scaled up to 1, 1e-3 is kept as it is and 1e-8 becomes zero. With the
    // limit at sqrt(eps), these values hold only for an eps between 1e-8 and 1e-6, so changing the
    // constant affects them.
    EXPECT_EQ(shortOne.preventCollapse(), Vector3(1, 0, 0));
    EXPECT_EQ(longOne.preventCollapse(), Vector3(1e-3, 0, 0));
    EXPECT_EQ(tiny.preventCollapse(), Vector3(0, 0, 0));
    Vector2 v2(0, 2 * eps);
    EXPECT_EQ(v2.Normalize(), Vector2(0, 1));
    EXPECT_EQ(Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
}

TEST(NavVector, FindAngleWithIsTheAngleRotateUses)
{
    const Vector3 axis(0, 1, 0);
    // Equal and opposite directions, whatever the reference.
    EXPECT_EQ(Vector3(1, 0, 0).FindAngleWith(Vector3(2, 0, 0), Vector3(0, 0, 1)), 0.0);
    // Opposite vectors have no cross product to take a sign from; the result is +pi. Lengths play
    // no part, as the (2, 0, 0) above shows.
    EXPECT_EQ(Vector3(1, 0, 0).FindAngleWith(Vector3(-1, 0, 0), Vector3(0, 0, 1)), Math::PI);
    for (double theta : {0.3, 1.0, -0.7, 2.5, -2.9, Math::PI / 2, -Math::PI / 2}) {
        const Vector3 from(1, 0, 0.2);
        // The angle comes back signed, in the sense in which Rotate turns. About y, an angle of
        // pi/2 takes x to +z, the reverse of the right-hand rule. The starting vector is
        // perpendicular to the axis, so the whole of theta shows up between the two vectors.
        const Vector3 to = Quaternion(axis, theta).Rotate(from);
        Vector3 copy = from;
        EXPECT_NEAR(copy.FindAngleWith(to, axis), theta, 1e-9) << theta;
    }
    // The cosine of two equal unit vectors may round past 1: no NaN.
    Vector3 a = NavTest::Unit(Vector3(0.1, 0.7, 0.3));
    EXPECT_FALSE(std::isnan(a.FindAngleWith(a * 3.0, Vector3(0, 0, 1))));
}

TEST(NavMath, ClampsTestTheLowerBoundFirst)
{
    // The bounds are reversed to reveal the order of the tests. 5 is not below 3 but is above 1,
    // giving 1; 2 is below 3, giving 3, where an upper test made first would give 1.
    EXPECT_EQ(Math::Clamp(5, 3, 1), 1.0);
    EXPECT_EQ(Math::Clamp(2, 3, 1), 3.0);
    EXPECT_EQ(Math::Clamp(0.5, 0, 1), 0.5);
    // An empty range gives 0 and not 0 / 0. In the next line (1.5 - 1) / (3 - 1) = 0.25.
    EXPECT_EQ(Math::LinearClamp(2, 2, 2), 0.0);
    EXPECT_EQ(Math::LinearClamp(1.5, 1, 3), 0.25);
    EXPECT_EQ(Math::EaseClamp(0.5, 0, 1), 0.5);
    EXPECT_EQ(Math::EaseClamp(-1, 0, 1), 0.0);
    EXPECT_EQ(Math::EaseClamp(2, 0, 1), 1.0);
    // The easing is half a sine wave lifted to 0..1: sin(-pi/4) is about -0.707, so a quarter of
    // the way yields about 0.146. At the middle it meets the straight line at 0.5.
    EXPECT_NEAR(Math::EaseClamp(0.25, 0, 1), (std::sin(-0.25 * Math::PI) + 1) / 2, 1e-15);
    EXPECT_EQ(Math::LinearInterp(0.25, 4, 8), 5.0);
    EXPECT_NEAR(Math::GaussianSample(0, 0, 1), 1.0 / std::sqrt(2 * Math::PI), 1e-15);
    EXPECT_EQ(Math::GaussianSampleUnit(3, 3, 0.5), 1.0);
    EXPECT_EQ(Math::Min(1, 2), 1.0);
    EXPECT_EQ(Math::Max(1, 2), 2.0);
}

TEST(NavBox, Box2IsHalfOpen)
{
    // A box is given by its centre and half size, so this one spans -1 to 1. The lower edges
    // belong to it and the upper ones do not, so boxes that touch share no point.
    const Box2 box(Vector2(0, 0), Vector2(1, 1));
    EXPECT_TRUE(box.IsPointInside(Vector2(-1, -1)));
    EXPECT_FALSE(box.IsPointInside(Vector2(1, 0)));
    EXPECT_FALSE(box.IsPointInside(Vector2(0, 1)));
    Vector2 local;
    EXPECT_TRUE(box.GetLocalCoords(Vector2(0.5, -0.25), local));
    EXPECT_EQ(local, Vector2(0.5, -0.25));
    float corners[12];
    Box2(Vector2(1, 2), Vector2(1, 1)).ToArray(corners, 5.0f);
    // Corners are x, y, z triples starting at the lower left and going up, right and down. Centre
    // (1, 2) with half size (1, 1) gives x from 0 to 2 and y from 1 to 3; the depth 5 is repeated.
    const float expected[12] = {0, 1, 5, 0, 3, 5, 2, 3, 5, 2, 1, 5};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(corners[i], expected[i]);
}

TEST(NavBox, Box3CornersFacesAndOrthonormalFrame)
{
    const Box3 box(Vector3(1, 2, 3), Vector3(1, 2, 3));
    // The corner number is a bit mask: bit 2 selects +x, bit 1 +y and bit 0 +z. Corner 0 is centre
    // minus extent, corner 7 centre plus extent.
    EXPECT_EQ(box.GetCorner(0), Vector3(0, 0, 0));
    EXPECT_EQ(box.GetCorner(7), Vector3(2, 4, 6));
    EXPECT_EQ(box.GetCorner(4), Vector3(2, 0, 0)); // bit 2: +x
    // Face 0 is +Z: every corner has bit 0 set.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box.GetCornerByFaceID(0, i).z, 6.0);
    EXPECT_FALSE(box.IsPointInside(Vector3(2, 2, 3))); // on a face
    EXPECT_TRUE(box.IsPointInside(Vector3(1.9, 2, 3)));
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_TRUE(Box3(Vector3(), Vector3()).IsEmpty());
    EXPECT_EQ(Box3().GetExtent(), Vector3(1, 1, 1));

    // The axes handed in are neither of unit length nor perpendicular. x is kept as a direction, y
    // loses its part along x, (1, 1, 0) becoming (0, 1, 0), and z ends up perpendicular to both.
    const Box3 skew(Vector3(), Vector3(1, 1, 1), Vector3(2, 0, 0), Vector3(1, 1, 0), Vector3(5, 5, 5));
    EXPECT_EQ(skew.axisX, Vector3(1, 0, 0));
    EXPECT_TRUE(VectorNear(skew.axisY, Vector3(0, 1, 0), 1e-15));
    EXPECT_TRUE(VectorNear(skew.axisZ, Vector3(0, 0, 1), 1e-15));
}

TEST(NavPlane, CollinearPointsGiveAZeroNormalOfLengthOne)
{
    const Plane3D flat(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    // Points on one line have a zero cross product. The length is then set to 1, and the distance
    // comes out as 0 rather than NaN.
    EXPECT_EQ(flat.normal, Vector3(0, 0, 0));
    EXPECT_EQ(flat.normalLength, 1.0);
    EXPECT_EQ(flat.Distance(Vector3(5, -3, 2)), 0.0);
    const Plane3D xy(Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0));
    // The normal has the direction of (p0 - p1) x (p2 - p1), here x cross y = +z, so reversing the
    // order of the points flips it. Distance is signed: a point at z = -2 is at -2.
    EXPECT_EQ(xy.normal, Vector3(0, 0, 1));
    EXPECT_EQ(xy.Distance(Vector3(3, 3, -2)), -2.0);
    Plane3D degenerate;
    degenerate.SetNormalAndPoint(Vector3(), Vector3(1, 1, 1));
    // Unlike the constructor from three points, SetNormalAndPoint keeps the length 0 of a zero
    // normal.
    EXPECT_EQ(degenerate.normalLength, 0.0);
}
