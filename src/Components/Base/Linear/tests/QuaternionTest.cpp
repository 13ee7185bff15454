#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Quaternion.h"

using namespace krLinear;

namespace {

constexpr double kQuatPi = std::numbers::pi;

Quaternion q4(double x, double y, double z, double w)
{
    Quaternion q;
    q.x = x;
    q.y = y;
    q.z = z;
    q.w = w;
    return q;
}

TEST(Quaternion, AngleAxisAndMatrix)
{
    const Quaternion q(kQuatPi / 2, Normal::z);
    EXPECT_TRUE(equivalent(q, q4(0, 0, std::sin(kQuatPi / 4), std::cos(kQuatPi / 4)), 1e-15));
    AffineMatrix m;
    q.getMatrix(m);
    const AffineMatrix expected = AffineMatrix(1).rotateZ(kQuatPi / 2);
    EXPECT_TRUE(equivalent(m, expected, 1e-15));
    EXPECT_TRUE(equivalent(Point(1, 0, 0) * m, Point(0, 1, 0), 1e-15));

    // Matches the matrix rotation about any axis.
    const Normal axis(1, -2, 0.5);
    Quaternion(0.7, axis).getMatrix(m);
    EXPECT_TRUE(equivalent(m, AffineMatrix(1).rotate(0.7, axis), 1e-15));
}

TEST(Quaternion, GetAngleAxis)
{
    double angle = 5;
    Normal axis(Promise(), 0, 0, 0);
    EXPECT_FALSE(q4(0, 0, 0, 1).getAngleAxis(angle, axis));
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(axis, Normal::x);
    EXPECT_TRUE(axis.isValid());

    EXPECT_TRUE(Quaternion(1.0, Normal::y).getAngleAxis(angle, axis));
    EXPECT_NEAR(angle, 1.0, 1e-15);
    EXPECT_TRUE(equivalent(axis, Normal::y, 1e-15));

    EXPECT_TRUE(Quaternion(2.5, -Normal::z).getAngleAxis(angle, axis));
    EXPECT_NEAR(angle, 2.5, 1e-14);
    EXPECT_TRUE(equivalent(axis, -Normal::z, 1e-15));
}

TEST(Quaternion, Frames)
{
    Quaternion q;
    q.setFrame(Normal::x, Normal::y, Normal::z);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.y, 0.0);
    EXPECT_EQ(q.z, 0.0);
    EXPECT_EQ(q.w, 1.0);
    q.setFrame(-Normal::x, -Normal::y, Normal::z);  // trace -1: the z branch
    EXPECT_TRUE(equivalent(q, q4(0, 0, 1, 0), 1e-15));

    // Every branch reproduces the rotation it was built from.
    const Quaternion samples[] = {Quaternion(0.3, Normal(1, 2, 3)), Quaternion(3.0, Normal::x),
                                  Quaternion(3.0, Normal::y), Quaternion(3.0, Normal(0.1, 0.2, 1))};
    for (const Quaternion& s : samples) {
        Normal x, y, z;
        s.getFrame(x, y, z);
        Quaternion back;
        back.setFrame(x, y, z);
        const Quaternion sign = dot(back, s) < 0 ? -back : back;
        EXPECT_TRUE(equivalent(sign, s, 1e-12));
    }
}

TEST(Quaternion, NormalizeAndScalars)
{
    Quaternion q = q4(0, 3, 0, 4);
    q.normalize();
    EXPECT_TRUE(equivalent(q, q4(0, 0.6, 0, 0.8), 1e-15));

    // The zero quaternion stays zero instead of turning into NaN.
    Quaternion zero = q4(0, 0, 0, 0);
    zero.normalize();
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.w, 0.0);
    EXPECT_FALSE(std::isnan(zero.y));
    Quaternion halfTurn(kQuatPi, Normal(0, 0, 0));  // zero axis at angle pi
    EXPECT_FALSE(std::isnan(halfTurn.x) || std::isnan(halfTurn.w));

    Quaternion s = q4(1, 2, 3, 4);
    s *= 2;
    EXPECT_EQ(s.z, 6.0);
    s /= 4;
    EXPECT_EQ(s.w, 2.0);
    EXPECT_EQ((q4(1, 2, 3, 4) / 2).y, 1.0);
    EXPECT_EQ(dot(q4(1, 2, 3, 4), q4(1, 1, 1, 1)), 10.0);
    EXPECT_EQ((q4(1, 2, 3, 4) - q4(1, 1, 1, 1)).w, 3.0);
}

TEST(Quaternion, Slerp)
{
    const Quaternion a(0.0, Normal::z), b(kQuatPi / 2, Normal::z);
    EXPECT_TRUE(equivalent(slerp(a, b, 0.5), Quaternion(kQuatPi / 4, Normal::z), 1e-15));
    EXPECT_TRUE(equivalent(slerp(a, b, 0.0), a, 1e-15));
    EXPECT_TRUE(equivalent(slerp(a, b, 1.0), b, 1e-15));

    const Quaternion c(0.8, Normal(1, 1, 0));
    for (double t : {0.0, 0.3, 1.0})
        EXPECT_TRUE(equivalent(slerp(c, -c, t), -c, 1e-15));

    // The shorter way round: -b is the same rotation as b, so halfway is
    // still the 45 degree rotation (as its negative).
    EXPECT_TRUE(equivalent(slerp(a, -b, 0.5), -Quaternion(kQuatPi / 4, Normal::z), 1e-15));
    // Nearly equal rotations take the linear path and stay unit length.
    const Quaternion n = slerp(a, Quaternion(1e-9, Normal::z), 0.5);
    EXPECT_NEAR(dot(n, n), 1.0, 1e-15);
}

}  // namespace
