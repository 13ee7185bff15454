// Placements: identity snapping, cached inverse and determinant, mirrors
// and singular transforms.
#include <gtest/gtest.h>

#include "Base/Linear/Matrix.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/DataModel/Transformation.h"

using epKernel::Transformation;
using krLinear::AffineMatrix;

TEST(Transformation, NearIdentitySnapsToTheIdentity)
{
    kr::Reference<Transformation> t(new Transformation());
    EXPECT_FALSE(t->isValid());
    EXPECT_FALSE(t->isIdentity());
    AffineMatrix m = AffineMatrix::Identity;
    m[0] += 1e-14;
    t->setTransform(m);
    EXPECT_TRUE(t->isIdentity());
    EXPECT_TRUE(t->isValid());
    EXPECT_EQ(t->getTransform(), AffineMatrix::Identity);
    EXPECT_EQ(t->det3x3(), 1.0);
    EXPECT_EQ(t->getInverse(), AffineMatrix::Identity);
    t->setInvalid();
    EXPECT_TRUE(t->isIdentity());
    EXPECT_FALSE(t->isValid());
}

TEST(Transformation, DeterminantsAndMirrors)
{
    const struct {
        double sx, sy, sz, det;
        bool mirror;
    } cases[] = {{-1, 1, 1, -1, true}, {2, 2, 2, 8, false}, {1, 0, 1, 0, false}};
    for (const auto& c : cases) {
        AffineMatrix m(1.0);
        m[0] = c.sx;
        m[4] = c.sy;
        m[8] = c.sz;
        Transformation t;
        t.setTransform(m);
        EXPECT_FALSE(t.isIdentity());
        EXPECT_DOUBLE_EQ(t.det3x3(), c.det) << c.sx << " " << c.sy;
        EXPECT_EQ(t.hasMirror(), c.mirror);
    }
}

TEST(Transformation, InverseIsCachedUntilTheTransformChanges)
{
    AffineMatrix m(2.0);
    m[9] = 4.0;  // translation x
    Transformation t;
    t.setTransform(m);
    const AffineMatrix& inverse = t.getInverse();
    EXPECT_DOUBLE_EQ(inverse[0], 0.5);
    EXPECT_DOUBLE_EQ(inverse[9], -2.0);
    EXPECT_EQ(&t.getInverse(), &inverse);
    EXPECT_TRUE(t.isInvertible());
    m[0] = 4.0;
    t.setTransform(m);
    EXPECT_DOUBLE_EQ(t.getInverse()[0], 0.25);
}

TEST(Transformation, SingularTransformHasNoCachedInverse)
{
    AffineMatrix m(1.0);
    m[4] = 0.0;
    Transformation t;
    t.setTransform(m);
    EXPECT_EQ(t.getInverse(), AffineMatrix::Identity);
    EXPECT_FALSE(t.isInvertible());
    EXPECT_EQ(t.det3x3(), 0.0);
    EXPECT_FALSE(t.hasMirror());
    Transformation copy(t);
    EXPECT_FALSE(copy.isInvertible());
}
