// Key colours of a gradient: the eased colour between keys, what lies
// before and past the keys, and the edits that keep the keys ordered.
#include <gtest/gtest.h>

#include "AddIns/Illustration/GraphOperators/ColorSequence.h"

using epIllustration::ColorSequence;
using epIllustration::ColorSequenceIndex;

namespace colorseqtest {

const PaintColor kBlack(0.0f, 0.0f, 0.0f, 1.0f), kWhite(1.0f, 1.0f, 1.0f, 1.0f), kRed(1.0f, 0.0f, 0.0f, 1.0f);

TEST(ColorSequenceColour, CosineEaseBetweenKeys)
{
    ColorSequence s(kBlack, kWhite);
    // The expected value is (1 - cos(pi * t)) / 2: at 0.25 that is (1 - 0.7071) / 2 = 0.1464,
    // where a straight blend would give 0.25. Positions outside 0 to 1, such as -3 and 7, give the
    // colour of the nearer end.
    const double cases[][2] = {{0.25, 0.1464}, {0.5, 0.5}, {0.75, 0.8536}, {0.0, 0.0}, {1.0, 1.0}, {-3, 0}, {7, 1}};
    for (const auto& c : cases) {
        const PaintColor p = s.getColor(c[0]);
        EXPECT_NEAR(p.r, c[1], 5e-5) << c[0];
        EXPECT_NEAR(p.b, c[1], 5e-5) << c[0];
    }
    double r = 0, g = 0, b = 0;
    s.getColor(0.5, r, g, b);
    EXPECT_NEAR(g, 0.5, 1e-6);
}

TEST(ColorSequenceColour, BeforeAndPastTheKeys)
{
    ColorSequence s(kBlack);
    s.changeColor(0, kRed);
    s.moveColor(0, 0.3);  // the first key stays; a red key joins at 0.3
    s.addColor(0.8, kWhite);
    ASSERT_EQ(s.getColorSequenceSize(), 3);
    // Past the last key (0.8) the last key's colour holds, not transparent
    // black; 1.0 gives it too.
    for (double x : {0.9, 0.999, 1.0}) {
        const PaintColor p = s.getColor(x);
        EXPECT_FLOAT_EQ(p.g, 1.0f) << x;
        EXPECT_FLOAT_EQ(p.a, 1.0f) << x;
    }
    ColorSequence late(kBlack);
    // restore replaces the keys with the list, so the first key can lie at 0.4 instead of 0, and
    // 0.2 then falls before it.
    late.restore({ColorSequenceIndex(kRed, 0.4), ColorSequenceIndex(kWhite, 0.6)});
    EXPECT_FLOAT_EQ(late.getColor(0.2).g, 0.0f) << "before the first key: its colour";
    EXPECT_FLOAT_EQ(late.getColor(0.2).r, 1.0f);
}

TEST(ColorSequenceEdits, KeysStayOrderedAndTheFirstStays)
{
    ColorSequence s(kBlack, kWhite);
    s.addColor(0.3, kRed);
    ASSERT_EQ(s.getColorSequenceSize(), 3);
    EXPECT_DOUBLE_EQ(s.getColorSequenceIndex(1).position, 0.3);
    // This lies 5e-9 from the key at 0.3, so no second key joins: the old one keeps its position
    // and turns from red to black.
    s.addColor(0.3 + 5e-9, kBlack);
    EXPECT_EQ(s.getColorSequenceSize(), 3) << "within 1e-8: recoloured";
    EXPECT_DOUBLE_EQ(s.getColorSequenceIndex(1).position, 0.3);
    EXPECT_FLOAT_EQ(s.getColorSequenceIndex(1).color.r, 0.0f);
    // The argument is a position, not an index: 0 names the first key, which cannot be removed,
    // while 3 and 0.5 hold no key.
    EXPECT_FALSE(s.removeColor(0));
    EXPECT_FALSE(s.removeColor(3));
    EXPECT_FALSE(s.removeColor(0.5));
    // Indexes out of range are clamped to the first or the last key.
    EXPECT_DOUBLE_EQ(s.getColorSequenceIndex(-5).position, 0.0);
    EXPECT_DOUBLE_EQ(s.getColorSequenceIndex(8).position, 1.0);
    EXPECT_EQ(s.getKeyIndex(1.0), 2);
    EXPECT_FALSE(s.isValidPos(1.0 - 1e-9));
    EXPECT_FALSE(s.moveColor(0.55, 0.6));
    EXPECT_EQ(s.getColorSequenceSize(), 3);
    // The key still lies between its neighbours at 0 and 1, so it keeps index 1.
    EXPECT_TRUE(s.moveColor(0.3, 0.9));
    EXPECT_DOUBLE_EQ(s.getColorSequenceIndex(1).position, 0.9);
    EXPECT_TRUE(s.removeColor(0.9));
    EXPECT_FALSE(s.changeColor(5, kRed));
    EXPECT_FALSE(s.isValidToMoveColor(-1, 0.5));

    ColorSequenceIndex k;
    s.addColor(0.5, kRed);
    // The keys are now 0, 0.5 and 1, because 0.9 was removed above.
    s.getBeforeIndex(0.6, k);
    EXPECT_DOUBLE_EQ(k.position, 0.5);
    s.getAfterIndex(0.6, k);
    EXPECT_DOUBLE_EQ(k.position, 1.0);
    s.getBeforeIndex(2.0, k);
    EXPECT_DOUBLE_EQ(k.position, 1.0);
}

TEST(ColorSequenceEdits, ResetAndRestore)
{
    ColorSequence one(kRed);
    // Resetting a sequence with one key adds an end key at 1.0 in the start colour.
    one.reset();
    ASSERT_EQ(one.getColorSequenceSize(), 2);
    EXPECT_FLOAT_EQ(one.getEndColor().r, 1.0f);
    EXPECT_DOUBLE_EQ(one.getColorSequenceIndex(1).position, 1.0);
    // An empty list still leaves one key, and it is transparent.
    one.restore({});
    ASSERT_EQ(one.getColorSequenceSize(), 1);
    EXPECT_FLOAT_EQ(one.getStartColor().a, 0.0f);
    ColorSequence copy = one;
    EXPECT_TRUE(copy == one);
    copy.addColor(0.5, kRed);
    EXPECT_FALSE(copy == one);
}

}  // namespace colorseqtest
