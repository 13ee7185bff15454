/*
 * Checks the 16-bit half type bit by bit: conversion from and to float, the overflow flag,
 * classification, rounding to fewer mantissa bits and arithmetic. Most checks go through toHalf
 * and fromBits, which expose the raw pattern so that signs of zero and NaN payloads can be
 * compared. The last test converts a large random set and compares it with numpy, run as a child
 * process. The environment variable KR_TEST_EMULATOR turns off the checks that need native
 * exception flags or numpy.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Base/OS/ByteOrder.h"
#include "RasterImage/Half.h"

using krImage::half;

namespace {

// Through SSE registers: an x87 return would quieten the signalling NaNs.
KR_BITEXACT_FLOAT float bitsToFloat(uint32_t i)
{
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

uint16_t toHalf(float f)
{
    return half(f).bits();
}

half fromBits(uint16_t b)
{
    half h;
    h.setBits(b);
    return h;
}

}  // namespace

TEST(Half, FloatToHalfTable)
{
    struct Case {
        float in;
        uint16_t out;
    };
    // Near 1 the halves are 2^-10 apart, so 1 + 2^-11 is midway between 0x3C00 and 0x3C01 and goes
    // up. The smallest denormal is 2^-24: 2^-25 is half of it and rounds to 1, while anything
    // smaller becomes 0. The denormal that carries is 1023.75 units of 2^-24, which rounds to
    // 1024, the pattern 0x0400.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-1.0f, 0xBC00},
        {0.1f, 0x2E66},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},      // a tie goes away from zero
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},
        {-0.0f, 0x0000},
        {-std::ldexp(1.0f, -26), 0x0000},            // tiny negatives lose their sign
        {std::ldexp(1.0f, -25), 0x0001},
        {0.99f * std::ldexp(1.0f, -25), 0x0000},
        {1.5f * std::ldexp(1.0f, -24), 0x0002},
        {std::ldexp(1.0f, -14), 0x0400},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
        {bitsToFloat(0x7FC00000u), 0x7E00},
        {bitsToFloat(0xFFC00000u), 0xFE00},
        {bitsToFloat(0x7F800001u), 0x7C01},          // payload shifts out, stays a NaN
        {std::ldexp(1.0f, -15) * 1.99951171875f, 0x0400},  // denormal rounding carries into the exponent
        {32768.0f * 1.9990234375f, 0x7BFF},  // the top of half exponent 30
        {-65519.0f, 0xFBFF},
        {32768.0f, 0x7800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toHalf(c.in), c.out) << "input " << c.in;
}

TEST(Half, OverflowRaisesTheCondition)
{
    // Each value alone: rounding that carries out of half exponent 30 must
    // raise the condition as surely as a value far out of range.
    const struct {
        float in;
        uint16_t out;
        bool overflows;
    } cases[] = {
        {65519.0f, 0x7BFF, false},  {-65519.0f, 0xFBFF, false}, {65504.0f, 0x7BFF, false},
        {65520.0f, 0x7C00, true},   {-65520.0f, 0xFC00, true},  {65535.99f, 0x7C00, true},
        {65536.0f, 0x7C00, true},   {-1e6f, 0xFC00, true},      {32768.0f, 0x7800, false},
    };
    const bool flagsKept = std::getenv("KR_TEST_EMULATOR") == nullptr;
    for (const auto& c : cases) {
        // The exception flags are sticky; without clearing them, one overflowing case would make
        // the later ones look as if they overflowed too.
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(toHalf(c.in), c.out) << c.in;
        if (flagsKept) {
            EXPECT_EQ(std::fetestexcept(FE_OVERFLOW) != 0, c.overflows) << c.in;
        }
    }
    // Skipping only here means the bit patterns have been checked under the emulator as well.
    if (!flagsKept)
        GTEST_SKIP() << "the emulator does not keep the SSE exception flags";
}

TEST(Half, EveryNonNanHalfSurvivesTheRoundTrip)
{
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 before reaching 65536
    // and the loop would not end.
    for (uint32_t b = 0; b < 65536; ++b) {
        const half h = fromBits(static_cast<uint16_t>(b));
        if (h.isNan())
            continue;
        const uint16_t back = half(float(h)).bits();
        // Zero keeps no sign.
        const uint16_t expected = (b == 0x8000) ? 0x0000 : static_cast<uint16_t>(b);
        ASSERT_EQ(back, expected) << std::hex << b;
    }
    // The sign of zero is lost only on the way from float to half; half to float keeps it.
    EXPECT_TRUE(std::signbit(float(fromBits(0x8000))));
    EXPECT_TRUE(fromBits(0x8000).isZero());
    EXPECT_TRUE(fromBits(0x8000).isNegative());
    // A NaN stays a NaN with its payload.
    const float nan = float(fromBits(0x7E01));
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(toHalf(nan), 0x7E01);
}

TEST(Half, ClassificationAndConstants)
{
    EXPECT_EQ(half::posInf().bits(), 0x7C00);
    EXPECT_EQ(half::negInf().bits(), 0xFC00);
    // The quiet and the signalling NaN differ only in the top mantissa bit, 0x0200.
    EXPECT_EQ(half::qNan().bits(), 0x7FFF);
    EXPECT_EQ(half::sNan().bits(), 0x7DFF);
    EXPECT_TRUE(half::posInf().isInfinity());
    EXPECT_FALSE(half::posInf().isFinite());
    EXPECT_TRUE(half::qNan().isNan());
    // 0x0001 is the smallest denormal, 0x0400 the smallest normalized value and 0x7BFF the largest
    // finite one.
    EXPECT_TRUE(fromBits(0x0001).isDenormalized());
    EXPECT_FALSE(fromBits(0x0001).isNormalized());
    EXPECT_TRUE(fromBits(0x0400).isNormalized());
    EXPECT_TRUE(fromBits(0x7BFF).isNormalized());
    EXPECT_EQ((-half::posInf()).bits(), 0xFC00);
    // Negation can yield a negative zero, which conversion from float does not produce.
    EXPECT_EQ((-fromBits(0)).bits(), 0x8000);
}

TEST(Half, Round)
{
    // The argument is the number of mantissa bits to keep. With none kept, 1.5 (0x3E00) rounds up
    // to 2.0 (0x4000).
    EXPECT_EQ(fromBits(0x3E00).round(0).bits(), 0x4000);
    EXPECT_EQ(fromBits(0x7BFF).round(0).bits(), 0x7800);  // truncates instead of overflowing
    // The payload bit of this NaN lies below the three kept bits, so what remains is the pattern
    // of infinity.
    EXPECT_EQ(fromBits(0x7C01).round(3).bits(), 0x7C00);
    EXPECT_EQ(fromBits(0x3C01).round(10).bits(), 0x3C01);
    EXPECT_EQ(fromBits(0xBE00).round(0).bits(), 0xC000);  // sign kept
}

TEST(Half, ArithmeticGoesThroughFloat)
{
    half a(1.5f);
    a += half(0.25f);
    EXPECT_EQ(float(a), 1.75f);
    a -= 0.75f;
    EXPECT_EQ(float(a), 1.0f);
    a /= 4.0f;
    EXPECT_EQ(float(a), 0.25f);
    a *= half(-0.0f);
    EXPECT_EQ(a.bits(), 0x0000);  // an exact zero product has no sign
    EXPECT_EQ((half(3.0f) * 0.5f).bits(), toHalf(1.5f));
}

// numpy's float16 conversion rounds ties to even and keeps the sign of tiny
// negatives; everything else must agree bit for bit.
TEST(Half, AgreesWithNumpy)
{
    if (std::getenv("KR_TEST_EMULATOR"))
        GTEST_SKIP() << "the oracle runs in the native build";
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-numpy is missing";

    std::mt19937 rng(1234);
    std::vector<uint32_t> inputs;
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = rng();
        if (i % 4 != 0) {
            // Most values near the half range.
            const uint32_t e = 95 + rng() % 55;
            bits = (bits & 0x807FFFFFu) | (e << 23);
        }
        if (std::isnan(bitsToFloat(bits)))
            continue;
        inputs.push_back(bits);
    }
    // mkstemp fills in the X characters in place, so the path must be a writable array.
    char inPath[] = "/tmp/kr_half_inXXXXXX";
    const int fd = mkstemp(inPath);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    // Bit patterns in hex reach Python exactly, with no decimal rounding on the way.
    for (uint32_t b : inputs)
        std::fprintf(f, "%08x\n", b);
    std::fclose(f);

    // The script sits in single quotes for the shell, so the Python code may use only double
    // quotes. The path follows it as sys.argv[1].
    const std::string cmd = std::string("/usr/bin/python3 -c '") +
                            "import sys, numpy as np\n"
                            "v = np.array([int(l, 16) for l in open(sys.argv[1])], dtype=np.uint32)\n"
                            "h = v.view(np.float32).astype(np.float16).view(np.uint16)\n"
                            "sys.stdout.write(\"\\n\".join(\"%04x\" % x for x in h))\n"
                            "' " + inPath;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    size_t compared = 0, index = 0;
    unsigned out = 0;
    while (index < inputs.size() && std::fscanf(p, "%x", &out) == 1) {
        const float x = bitsToFloat(inputs[index]);
        const uint16_t mine = toHalf(x);
        const uint16_t theirs = static_cast<uint16_t>(out);
        ++index;
        if (mine == theirs) {
            ++compared;
            continue;
        }
        if (theirs == 0x8000 && mine == 0x0000)
            continue;  // tiny negative
        // A double holds both values exactly, so equal distances mean a true tie. For 1 + 2^-11
        // numpy gives 0x3C00 and half gives 0x3C01, each 2^-11 away.
        const double dm = std::fabs(double(x) - double(float(fromBits(mine))));
        const double dt = std::fabs(double(x) - double(float(fromBits(theirs))));
        if (dm == dt || (std::isinf(float(fromBits(theirs))) && x == 65520.0f * (x < 0 ? -1 : 1)))
            continue;  // exact tie
        // The index has already moved on, so the input at fault is the one before it.
        ADD_FAILURE() << "input " << std::hex << inputs[index - 1] << " gives " << mine << ", numpy " << theirs;
    }
    pclose(p);
    unlink(inPath);
    // Fewer results than inputs means that the Python process stopped early.
    EXPECT_EQ(index, inputs.size());
    // Only exact matches are counted. The tenth left over is for ties and tiny negatives, so
    // sending more inputs below the half range would eat into it.
    EXPECT_GT(compared, inputs.size() * 9 / 10);
}
