#include <gtest/gtest.h>

#include "Base/Utility/BitField.h"

namespace {

using krUtil::BitField;
using krUtil::BitField256;
using krUtil::BitFieldAuto;

TEST(BitField, SizeCountAndWholeFieldOperations)
{
    BitField f(40);
    EXPECT_EQ(f.maxAvailableBits(), 40);
    EXPECT_EQ(f.words().size(), 2);
    EXPECT_FALSE(f.anySet());
    EXPECT_FALSE(f.allSet());
    f.setAll();
    EXPECT_EQ(f.numBitsSet(), 40);
    EXPECT_TRUE(f.allSet());
    BitField inv = ~f;
    EXPECT_EQ(inv.numBitsSet(), 0);
    EXPECT_FALSE(inv.anySet());
    EXPECT_FALSE(inv.testBit(39));

    BitField zero(0);
    EXPECT_TRUE(zero.allSet());
    EXPECT_FALSE(zero.anySet());
}

TEST(BitField, SingleBitsChangeTheCountOnlyWhenTheyChange)
{
    BitField f(70);
    f.setBit(5, true);
    f.setBit(5, true);
    EXPECT_EQ(f.numBitsSet(), 1);
    f.setBit(6, false);
    EXPECT_EQ(f.numBitsSet(), 1);
    f[69] = true;
    EXPECT_TRUE(f[69]);
    EXPECT_TRUE(f.testBit(5));
    EXPECT_EQ(f.numBitsSet(), 2);
    f.setBit(5, false);
    EXPECT_EQ(f.numBitsSet(), 1);
    // Outside the field: ignored on write, clear on read.
    f.setBit(70, true);
    f.setBit(-1, true);
    f.setBit(1000, true);
    EXPECT_EQ(f.numBitsSet(), 1);
    EXPECT_FALSE(f.testBit(-1));
    EXPECT_FALSE(f.testBit(1000));
}

TEST(BitField, ResizeKeepsStorageAndIgnoresNegativeSizes)
{
    BitField f(100);
    f.setBit(3, true);
    f.resizeAndReset(-1);
    EXPECT_EQ(f.maxAvailableBits(), 100);
    EXPECT_EQ(f.numBitsSet(), 1);
    f.resizeAndReset(10);
    EXPECT_EQ(f.maxAvailableBits(), 10);
    EXPECT_EQ(f.numBitsSet(), 0);
    EXPECT_EQ(f.words().size(), 4);  // never shrinks
    f.setAll();
    EXPECT_EQ(f.numBitsSet(), 10);
    f.resizeAndReset(64);
    EXPECT_FALSE(f.testBit(63));
}

TEST(BitField, EqualityLooksOnlyBelowTheNumberOfBits)
{
    EXPECT_TRUE(BitField() == BitField());
    EXPECT_FALSE(BitField(33) == BitField(32));
    BitField a(40), b(40);
    a.setAll();  // also sets the stored bits above 40
    for (int i = 0; i < 40; ++i)
        b.setBit(i, true);
    EXPECT_TRUE(a == b);
    b.setBit(39, false);
    EXPECT_TRUE(a != b);
}

TEST(BitField, CombinationsRecount)
{
    BitField a(40), b(40);
    for (int i : {1, 2, 35})
        a.setBit(i, true);
    for (int i : {2, 3, 35, 39})
        b.setBit(i, true);
    EXPECT_EQ((a & b).numBitsSet(), 2);
    EXPECT_EQ((a | b).numBitsSet(), 5);
    BitField x = a ^ b;
    EXPECT_EQ(x.numBitsSet(), 3);
    EXPECT_TRUE(x.testBit(1) && x.testBit(3) && x.testBit(39));
    a &= b;
    EXPECT_TRUE(a.testBit(35));
    EXPECT_FALSE(a.testBit(1));
    BitField c = a;
    c = *&c;  // self-assignment, on purpose
    EXPECT_TRUE(c == a);
}

TEST(BitFieldAuto, GrowsOnlyWhenSettingBeyondItsWords)
{
    BitFieldAuto f;
    EXPECT_EQ(f.maxAvailableBits(), 32);
    f.setBit(100, true);
    EXPECT_EQ(f.maxAvailableBits(), 128);
    EXPECT_TRUE(f[100]);
    f.setBit(200, false);
    EXPECT_EQ(f.maxAvailableBits(), 128);
    f.setBit(-3, true);
    EXPECT_FALSE(f.testBit(-3));
    EXPECT_EQ(BitFieldAuto(-1).maxAvailableBits(), 0);
    EXPECT_EQ(BitFieldAuto(64).maxAvailableBits(), 96);
    f.reserveSize(300);
    EXPECT_EQ(f.maxAvailableBits(), 320);
    f.reserveSize(10);
    EXPECT_EQ(f.maxAvailableBits(), 320);
    f.resetAll();
    EXPECT_FALSE(f.anySet());
    EXPECT_EQ(f.maxAvailableBits(), 320);
}

TEST(BitFieldAuto, ComparesAsAnUnboundedSet)
{
    BitFieldAuto one;
    one.setBit(3, true);
    BitFieldAuto four(127);
    four.setBit(3, true);
    EXPECT_TRUE(one == four);
    EXPECT_FALSE(one.testBits(four));  // more words, even clear ones
    EXPECT_TRUE(four.testBits(one));
    four.setBit(100, true);
    EXPECT_TRUE(one != four);
}

TEST(BitFieldAuto, Combinations)
{
    BitFieldAuto a(127), b;
    a.setBit(1, true);
    a.setBit(100, true);
    b.setBit(1, true);
    b.setBit(2, true);
    BitFieldAuto c = a;
    c &= b;  // words beyond b's are cleared
    EXPECT_TRUE(c.testBit(1));
    EXPECT_FALSE(c.testBit(100));
    EXPECT_EQ(c.maxAvailableBits(), 128);
    BitFieldAuto d = b | a;
    EXPECT_EQ(d.maxAvailableBits(), 128);
    EXPECT_TRUE(d.testBit(2) && d.testBit(100));
    BitFieldAuto e = b ^ a;
    EXPECT_FALSE(e.testBit(1));
    EXPECT_TRUE(e.testBit(2) && e.testBit(100));
}

TEST(BitField256, FourWordsOf64Bits)
{
    BitField256 f;
    EXPECT_FALSE(f.anySet());
    f.setBit(0, true);
    f.setBit(64, true);
    f.setBit(255, true);
    EXPECT_EQ(f.words[0], 1u);
    EXPECT_EQ(f.words[1], 1u);
    EXPECT_EQ(f.words[3], uint64_t(1) << 63);
    EXPECT_TRUE(f.testBit(255));
    f.setBit(256, true);
    f.setBit(-1, true);
    f.setBit(0, false);
    f.setBit(64, false);
    f.setBit(255, false);
    EXPECT_FALSE(f.anySet());
    static_assert(std::is_trivially_copyable_v<BitField256>);
}

}  // namespace
