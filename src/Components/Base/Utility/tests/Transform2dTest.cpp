#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "Base/Utility/Transform2d.h"

using krUtil::Transform2d;

namespace {

Transform2d makeTransform2d(float sx, float sy, float ox, float oy, int32_t flag)
{
    Transform2d t;
    t.scaleX = sx;
    t.scaleY = sy;
    t.offsetX = ox;
    t.offsetY = oy;
    t.orderFlag = flag;
    return t;
}

}  // namespace

TEST(Transform2d, DefaultIsTheIdentityInFieldOrder)
{
    static_assert(std::is_trivially_copyable_v<Transform2d>);
    const Transform2d t;
    // Copied as five 32-bit words: scales, offsets, flag.
    float f[4];
    int32_t flag = 0;
    std::memcpy(f, &t, sizeof f);
    std::memcpy(&flag, reinterpret_cast<const char*>(&t) + 16, sizeof flag);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 0.0f);
    EXPECT_EQ(flag, 1);
    float x = 0.3f, y = -7.5f;
    t.apply(x, y);
    EXPECT_EQ(x, 0.3f);
    EXPECT_EQ(y, -7.5f);
}

TEST(Transform2d, OrderFlagChoosesScaleOrOffsetFirst)
{
    struct Case {
        int32_t flag;
        float x, y;
    } const cases[] = {
        {0, 2 * 3 + 1, 3 * 4 - 2},      // scale first
        {1, (3 + 1) * 2, (4 - 2) * 3},  // offset first
        {-5, (3 + 1) * 2, (4 - 2) * 3}, // any non-zero value is offset first
    };
    for (const Case& c : cases) {
        const Transform2d t = makeTransform2d(2, 3, 1, -2, c.flag);
        float x = 3, y = 4;
        t.apply(x, y);
        EXPECT_EQ(x, c.x) << c.flag;
        EXPECT_EQ(y, c.y) << c.flag;
    }
}

TEST(Transform2d, ComposeMapsAsTheTwoInSequence)
{
    // Scale-first on both sides: scales multiply, offset = s2 * o1 + o2.
    Transform2d a = makeTransform2d(2, 4, 1, -1, 0);
    a.compose(makeTransform2d(3, 0.5f, 10, 20, 0));
    EXPECT_EQ(a.scaleX, 6.0f);
    EXPECT_EQ(a.scaleY, 2.0f);
    EXPECT_EQ(a.offsetX, 13.0f);
    EXPECT_EQ(a.offsetY, 19.5f);
    EXPECT_EQ(a.orderFlag, 0);

    // Composing with the default keeps the values and clears the flag.
    Transform2d id;
    id.compose(makeTransform2d(2, 2, 5, 6, 0));
    EXPECT_EQ(id.scaleX, 2.0f);
    EXPECT_EQ(id.offsetX, 5.0f);
    EXPECT_EQ(id.offsetY, 6.0f);
    EXPECT_EQ(id.orderFlag, 0);

    // Every mix of orders maps a point as applying one after the other.
    for (int32_t f1 : {0, 1}) {
        for (int32_t f2 : {0, 1}) {
            const Transform2d first = makeTransform2d(2, 0.5f, 3, -4, f1);
            const Transform2d second = makeTransform2d(-1, 8, 0.25f, 2, f2);
            Transform2d both = first;
            both.compose(second);
            float x = 1.5f, y = -3, cx = x, cy = y;
            first.apply(x, y);
            second.apply(x, y);
            both.apply(cx, cy);
            EXPECT_EQ(cx, x) << f1 << f2;
            EXPECT_EQ(cy, y) << f1 << f2;
        }
    }
}
