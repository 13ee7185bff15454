// The value types follow the base library's row-vector convention; the
// bridge composes placements with them, so a transposed product or an
// inverse that drops the translation moves every written-back entity.
#include <gtest/gtest.h>

#include "kzr/KzrMath.h"

namespace {

void expectNear(const KZRMPoint3d& a, const KZRMPoint3d& b, double tol = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A quarter turn about Z followed by a shift.
KZRMMatrix3d turnAndShift()
{
    KZRMMatrix3d m;
    // The images of X, Y and Z: X goes to Y and Y to -X.
    return m.setCoordSystem(KZRMPoint3d(1.0, 2.0, 3.0), KZRMVector3d::kYAxis, -KZRMVector3d::kXAxis,
                            KZRMVector3d::kZAxis);
}

TEST(KzrMatrix, RowsAreAxisImagesAndRowThreeTheTranslation)
{
    const KZRMMatrix3d m = turnAndShift();
    KZRMPoint3d p(1.0, 0.0, 0.0);
    // (1, 0, 0) turns to (0, 1, 0), and the shift by (1, 2, 3) makes it (1, 3, 3).
    expectNear(p.transformBy(m), KZRMPoint3d(1.0, 3.0, 3.0));
    KZRMVector3d v(1.0, 0.0, 0.0);
    // Changes v in place. Being a vector it is turned but not shifted, so y is 1 and not 3.
    v.transformBy(m);
    EXPECT_NEAR(v.y, 1.0, 1e-15);
    EXPECT_NEAR(v.x, 0.0, 1e-15);
    EXPECT_NEAR(m.translation().z, 3.0, 0.0);
}

TEST(KzrMatrix, ProductAppliesTheLeftFactorFirst)
{
    KZRMMatrix3d shift;
    shift.setToTranslation(KZRMVector3d(10.0, 0.0, 0.0));
    const KZRMMatrix3d turn = turnAndShift();
    KZRMPoint3d a = KZRMPoint3d::kOrigin;
    // Shift first: (10, 0, 0) turns to (0, 10, 0) and shifts to (1, 12, 3).
    expectNear(a.transformBy(shift * turn), KZRMPoint3d(1.0, 12.0, 3.0));
    KZRMPoint3d b = KZRMPoint3d::kOrigin;
    // The turn sends the origin to (1, 2, 3) and the shift then adds 10 in x.
    expectNear(b.transformBy(turn * shift), KZRMPoint3d(11.0, 2.0, 3.0));
}

TEST(KzrMatrix, InverseUndoesTranslationAndTurn)
{
    const KZRMMatrix3d m = turnAndShift();
    bool ok = false;
    const KZRMMatrix3d inv = m.inverse(&ok);
    ASSERT_TRUE(ok);
    // Multiplied from both sides; a translation lost or left unturned in the inverse would show up
    // in the last row.
    EXPECT_LT((m * inv).maxDifference(KZRMMatrix3d::kIdentity), 1e-14);
    EXPECT_LT((inv * m).maxDifference(KZRMMatrix3d::kIdentity), 1e-14);
}

TEST(KzrMatrix, SingularInverseReportsAndKeepsTheMatrix)
{
    KZRMMatrix3d flat;
    // X and Y share one image, so the matrix flattens space and has no inverse.
    flat.setCoordSystem(KZRMPoint3d(5.0, 0.0, 0.0), KZRMVector3d::kXAxis, KZRMVector3d::kXAxis, KZRMVector3d::kZAxis);
    // Starts as the opposite of the expected answer, so the call has to write it.
    bool ok = true;
    const KZRMMatrix3d r = flat.inverse(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.maxDifference(flat), 0.0);
}

TEST(KzrMatrix, SetTranslationKeepsTheLinearPart)
{
    KZRMMatrix3d m = turnAndShift();
    m.setTranslation(KZRMVector3d(0.0, 0.0, -1.0));
    KZRMPoint3d p(1.0, 0.0, 0.0);
    // The new translation replaces (1, 2, 3) instead of adding to it: (0, 1, 0) plus (0, 0, -1).
    expectNear(p.transformBy(m), KZRMPoint3d(0.0, 1.0, -1.0));
}

TEST(KzrVector, CrossProductIsRightHandedAndNormalizeKeepsZero)
{
    const KZRMVector3d z = KZRMVector3d::kXAxis.crossProduct(KZRMVector3d::kYAxis);
    EXPECT_EQ(z.z, 1.0);
    KZRMVector3d zero;
    zero.normalize();
    // Dividing by the zero length would give NaN, which fails this comparison.
    EXPECT_EQ(zero.lengthSqrd(), 0.0);
    EXPECT_NEAR(KZRMVector3d(3.0, 4.0, 0.0).normal().length(), 1.0, 1e-15);
}

TEST(KzrPlane, NormalIsUnitAndDistanceSigned)
{
    const KZRMPlane pl(KZRMPoint3d(0.0, 0.0, 2.0), KZRMVector3d(0.0, 0.0, 5.0));
    EXPECT_NEAR(pl.normal().z, 1.0, 1e-15);
    // -1 - 2 = -3; with the normal left at its given length of 5 it would be -15.
    EXPECT_NEAR(pl.signedDistanceTo(KZRMPoint3d(7.0, 1.0, -1.0)), -3.0, 1e-15);
    const KZRMLine3d line(KZRMPoint3d(1.0, 1.0, 1.0), KZRMPoint3d(1.0, 1.0, 4.0));
    // End minus start, 4 - 1, not scaled to unit length.
    EXPECT_EQ(line.direction().z, 3.0);
}

} // namespace
