/*
 * Checks the running bounds of a scene as item boxes come and go. Additions grow the box exactly,
 * while a removal that reaches a bound only marks the box as unknown and leaves its extent alone
 * until a reset.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "GeometryAlgorithms/Spatial/SceneBoundingBox.h"

using namespace krGeom;

namespace {
BoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    return BoundingBox(lo, hi);
}
}  // namespace

TEST(SceneBoundingBox, AdditionsKeepItKnown)
{
    SceneBoundingBox s;
    EXPECT_TRUE(s.known());
    EXPECT_FALSE(s.getSceneBox().isValid());
    s.addItemBox(box(0, 0, 0, 1, 1, 1));
    s.addItemBox(box(-1, 0.5f, 0, 0.5f, 3, 0.5f));
    EXPECT_TRUE(s.known());
    EXPECT_EQ(s.getSceneBox().min()[0], -1.0f);
    EXPECT_EQ(s.getSceneBox().max()[1], 3.0f);
    EXPECT_EQ(s.getSceneBox().max()[2], 1.0f);
}

TEST(SceneBoundingBox, RemovalsThatTouchABoundMakeItUnknown)
{
    SceneBoundingBox one;
    one.addItemBox(box(0, 0, 0, 1, 1, 1));
    one.removeItemBox(box(0, 0, 0, 1, 1, 1));
    EXPECT_FALSE(one.known());
    EXPECT_EQ(one.getSceneBox().max()[0], 1.0f);  // the scene box never shrinks

    SceneBoundingBox s;
    s.addItemBox(box(0, 0, 0, 10, 10, 10));
    s.addItemBox(box(8, 2, 2, 12, 3, 3));
    s.removeItemBox(box(4, 4, 4, 5, 5, 5));  // strictly inside
    EXPECT_TRUE(s.known());
    s.removeItemBox(box(20, 20, 20, 21, 21, 21));  // elsewhere
    EXPECT_TRUE(s.known());
    // Its maximum x of 12 is the scene's own bound. Whether another item still reaches 12 can't be
    // told from the scene box alone, so one touching side is enough to lose certainty.
    s.removeItemBox(box(8, 2, 2, 12, 3, 3));  // touches only the maximum x
    EXPECT_FALSE(s.known());
    s.reset();
    s.addItemBox(box(0, 0, 0, 10, 10, 10));
    EXPECT_TRUE(s.known());
    // The reset dropped the old extent too, otherwise this would still be 12.
    EXPECT_EQ(s.getSceneBox().max()[0], 10.0f);
}
