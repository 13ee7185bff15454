#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "Base/OS/ByteOrder.h"
#include "Base/Utility/String.h"

namespace {

template <class T>
std::string bytesOf(const T& v)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::string out;
    char hex[4];
    for (unsigned char c : b) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        out += hex;
    }
    return out;
}

// Through SSE registers: an x87 return would quieten the signalling NaNs.
template <class T>
KR_BITEXACT_FLOAT T fromBytes(std::initializer_list<unsigned char> bytes)
{
    T v;
    std::memcpy(&v, bytes.begin(), sizeof(T));
    return v;
}

TEST(ByteOrder, SwapsScalarsBytewise)
{
    EXPECT_EQ(krOS::getBytesex(), 0);
    EXPECT_EQ(krOS::swap(static_cast<short>(0x1234)), static_cast<short>(0x3412));
    EXPECT_EQ(krOS::swap(static_cast<int>(0x12345678)), static_cast<int>(0x78563412));
    // 1.0 swapped is the double whose bytes in memory are 3F F0 00 ... 00.
    EXPECT_EQ(bytesOf(krOS::swap(1.0)), "3ff0000000000000");
    EXPECT_EQ(bytesOf(krOS::swap(1.0f)), "3f800000");
    // Swapped numbers are often signalling NaNs; their bits must survive
    // the return, also in a 32-bit build.
    const float snan = fromBytes<float>({0x01, 0x00, 0x80, 0x7f});
    EXPECT_EQ(bytesOf(krOS::swap(krOS::swap(snan))), "0100807f");
    EXPECT_EQ(bytesOf(krOS::swap(snan)), "7f800001");
    const double dsnan = fromBytes<double>({0x01, 0, 0, 0, 0, 0, 0xf0, 0x7f});
    EXPECT_EQ(bytesOf(krOS::swap(dsnan)), "7ff0000000000001");
    EXPECT_EQ(bytesOf(krOS::swapLittle(dsnan)), bytesOf(dsnan));
    EXPECT_EQ(krOS::swapLittle(static_cast<short>(0x1234)), static_cast<short>(0x1234));
}

TEST(ByteOrder, SwapsArraysInPlace)
{
    double d[2] = {1.0, -2.0};
    krOS::swap(d, 2);
    EXPECT_EQ(bytesOf(d[0]), "3ff0000000000000");
    EXPECT_EQ(bytesOf(d[1]), "c000000000000000");
    // Bytes that swap into a signalling NaN keep every bit in an array too.
    float nan2[2] = {fromBytes<float>({0x7f, 0x80, 0x00, 0x01}), fromBytes<float>({0x01, 0x00, 0x80, 0x7f})};
    krOS::swap(nan2, 2);
    EXPECT_EQ(bytesOf(nan2[0]), "0100807f");
    EXPECT_EQ(bytesOf(nan2[1]), "7f800001");
    int i[3] = {1, 2, 3};
    krOS::swap(i, 0);
    EXPECT_EQ(i[0], 1);
    krOS::swap(i, 3);
    EXPECT_EQ(i[2], 0x03000000);
    short s[2] = {0x0102, 0x0304};
    krOS::swapLittle(s, 2);
    EXPECT_EQ(s[1], 0x0304);
    float f[1] = {1.0f};
    krOS::swap(f, 1);
    EXPECT_EQ(bytesOf(f[0]), "3f800000");
}

TEST(Rand48, FollowsThePosixGenerator)
{
    srand48(0);
    EXPECT_EQ(lrand48(), 366850414L);
    unsigned short seed[3] = {0x330E, 0, 0};
    unsigned short* before = seed48(seed);
    // seed48 hands back the state current before the call: 0x2BBB62DC5101.
    EXPECT_EQ(before[0], 0x5101);
    EXPECT_EQ(before[1], 0x62DC);
    EXPECT_EQ(before[2], 0x2BBB);
    // The same state as after srand48(0), so the same first number.
    EXPECT_EQ(drand48(), static_cast<double>(0x2BBB62DC5101ULL) / 281474976710656.0);
    unsigned short own[3] = {0x330E, 0, 0};
    const double x = erand48(own);
    EXPECT_EQ(own[0], 0x5101);
    EXPECT_EQ(own[2], 0x2BBB);
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
}

struct SomeType {};

TEST(TypeNames, AreMadeReadable)
{
    krString::CString out;
    krOS::cleanupTypeIdName("class Foo", out);
    EXPECT_STREQ(out.asChar(), "Foo");
    krOS::cleanupTypeIdName("class ", out);
    EXPECT_STREQ(out.asChar(), "class ");
    krOS::cleanupTypeIdName("struct Foo", out);
    EXPECT_STREQ(out.asChar(), "struct Foo");
    // The compiler's own type names come out readable.
    krOS::cleanupTypeIdName(typeid(SomeType).name(), out);
    EXPECT_STREQ(out.asChar(), "(anonymous namespace)::SomeType");
    krOS::cleanupTypeIdName(typeid(krString::CString).name(), out);
    EXPECT_STREQ(out.asChar(), "krString::CString");
    EXPECT_STREQ(krOS::cleanupTypeIdName("class Bar"), "Bar");
    EXPECT_STREQ(krOS::cleanupTypeIdName(""), "");
}

}  // namespace
