#include "Base/Utility/CheckedSize.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

using krUtil::checkedProduct;
using krUtil::checkedSum;
using krUtil::productAtMost;

namespace {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

// Products at the edges of each result type: the largest that fits, the
// smallest that does not, negative and zero factors. The fuzz finding's
// TIFF sizes (4294901766 x 4278190597) are past a signed 64-bit count.
TEST(CheckedSize, ProductsAtTheEdgesOfTheirType)
{
    int64_t i64 = -7;
    EXPECT_FALSE(checkedProduct(i64, uint32_t(4294901766u), uint32_t(4278190597u)));
    EXPECT_EQ(i64, -7);
    uint64_t u64 = 0;
    EXPECT_TRUE(checkedProduct(u64, uint32_t(4294901766u), uint32_t(4278190597u)));
    EXPECT_EQ(u64, 4294901766ull * 4278190597ull);
    EXPECT_FALSE(checkedProduct(u64, uint32_t(4294901766u), uint32_t(4278190597u), 4));

    EXPECT_TRUE(checkedProduct(i64, int64_t(3037000499), int64_t(3037000499)));   // floor(sqrt(2^63 - 1))
    EXPECT_EQ(i64, int64_t(3037000499) * 3037000499);
    EXPECT_FALSE(checkedProduct(i64, int64_t(3037000500), int64_t(3037000500)));
    EXPECT_TRUE(checkedProduct(i64, kI64Max, 1));
    EXPECT_FALSE(checkedProduct(i64, kI64Max, 2));
    EXPECT_TRUE(checkedProduct(u64, kU64Max, 1));
    EXPECT_FALSE(checkedProduct(u64, kU64Max, 2));
    EXPECT_FALSE(checkedProduct(u64, uint64_t(1) << 32, uint64_t(1) << 32));

    int32_t i32 = 0;
    EXPECT_TRUE(checkedProduct(i32, 46340, 46340));
    EXPECT_FALSE(checkedProduct(i32, 46341, 46341));
    EXPECT_TRUE(checkedProduct(i32, 1 << 28, 4, 1));
    EXPECT_FALSE(checkedProduct(i32, 1 << 28, 4, 2));   // a 32-bit tmsize_t of 2^28 pixels of 8 bytes

    // Negative sizes are damage, whatever the product.
    EXPECT_FALSE(checkedProduct(i64, -1, 5));
    EXPECT_FALSE(checkedProduct(i64, 5, int16_t(-1)));
    EXPECT_FALSE(checkedProduct(i64, 0, -1));
    // A zero factor makes zero even beside factors whose product is past 64 bits.
    EXPECT_TRUE(checkedProduct(i32, kU64Max, kU64Max, 0));
    EXPECT_EQ(i32, 0);
}

// size_t as the build has it: the same factors fit a 64-bit build and are
// refused by a 32-bit one.
TEST(CheckedSize, SizeOfTheBuildsAddressSpace)
{
    size_t n = 1;
    const bool fits = checkedProduct(n, uint32_t(30000), uint32_t(30000), 4, 2);   // 7.2e9 bytes
    EXPECT_EQ(fits, sizeof(size_t) >= 8);
    EXPECT_EQ(n, fits ? size_t(7200000000ull) : size_t(1));
    EXPECT_TRUE(checkedProduct(n, std::numeric_limits<size_t>::max(), 1));
    EXPECT_FALSE(checkedProduct(n, std::numeric_limits<size_t>::max(), 2));
    EXPECT_FALSE(checkedProduct(n, std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max()));
}

TEST(CheckedSize, SumsAndLimits)
{
    uint64_t u64 = 0;
    EXPECT_TRUE(checkedSum(u64, kU64Max - 1, 1));
    EXPECT_FALSE(checkedSum(u64, kU64Max, 1));
    EXPECT_FALSE(checkedSum(u64, 1, -1));
    int64_t i64 = 0;
    EXPECT_TRUE(checkedSum(i64, kI64Max - 2, 1, 1));
    EXPECT_FALSE(checkedSum(i64, kI64Max - 2, 1, 2));
    EXPECT_EQ(i64, kI64Max);

    const int64_t limit = int64_t(1) << 28;
    EXPECT_TRUE(productAtMost(limit, 16384, 16384));
    EXPECT_FALSE(productAtMost(limit, 16384, 16385));
    EXPECT_FALSE(productAtMost(limit, uint32_t(4294901766u), uint32_t(4278190597u)));
    EXPECT_FALSE(productAtMost(limit, -16384, -16384));
    EXPECT_FALSE(productAtMost(-1, 0));
    static_assert(productAtMost(100, 10, 10) && !productAtMost(99, 10, 10), "usable in constant expressions");
}

}  // namespace
