// The tessellator's inline minimum and maximum against the library's, and
// its stack-first lists past their stack room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "NurbsKernel/C/tessellation/nux_tsslocal.h"

namespace {

uint64_t tsslocal_bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(NuxTssLocal, MinAndMaxAnswerAsTheLibraryDoes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    const double pairs[][2] = {{1.0, 2.0}, {2.0, 1.0},  {-3.5, -3.5}, {0.0, -0.0}, {-0.0, 0.0}, {nan, 1.0},
                               {1.0, nan}, {nan, -inf}, {inf, -inf},  {-inf, 5.0}, {1e-300, -1e-300}};
    for (const auto &p : pairs) {
        const double a = p[0], b = p[1];
        const double lo = nux_tss_fmin(a, b), hi = nux_tss_fmax(a, b);
        const double want_lo = std::fmin(a, b), want_hi = std::fmax(a, b);
        SCOPED_TRACE(testing::Message() << a << ", " << b);
        EXPECT_EQ(std::isnan(lo), std::isnan(want_lo));
        EXPECT_EQ(std::isnan(hi), std::isnan(want_hi));
        if (std::isnan(want_lo))
            continue;
        EXPECT_EQ(lo, want_lo);
        EXPECT_EQ(hi, want_hi);
        // A tie of zeros answers the second, as the x86-64 library's call
        // does (a compiler's own inline form may not).
        if (a == b) {
            EXPECT_EQ(tsslocal_bits(lo), tsslocal_bits(b));
            EXPECT_EQ(tsslocal_bits(hi), tsslocal_bits(b));
        }
    }
}

TEST(NuxTssLocal, ListsKeepTheirEntriesPastTheStackRoom)
{
    struct Entry {
        double y;
        int k;
    };
    NuxLocalVec<Entry, 4> v;
    EXPECT_TRUE(v.empty());
    for (int k = 0; k < 100; ++k)
        v.push_back({0.5 * k, k});
    ASSERT_EQ(v.size(), 100u);
    int k = 0;
    for (const Entry &e : v) {
        EXPECT_EQ(e.k, k);
        EXPECT_EQ(e.y, 0.5 * k);
        ++k;
    }
    v.pop_back();
    EXPECT_EQ(v.back().k, 98);
    v.clear();
    EXPECT_TRUE(v.empty());
    v.push_back({1.0, 7});
    EXPECT_EQ(v[0].k, 7);
}

} // namespace
