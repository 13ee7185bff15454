/*
 * Checks the pixel operations of ImageOps on images whose results can be worked out by hand:
 * arithmetic, averages, copies, flips, fills and channel conversions. The tests build their
 * inputs, mostly with make, run an operation and compare single pixels or whole buffers. Several
 * cases pass an output that already has a size or content, so that a refused operation shows up as
 * old data left in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "RasterImage/ImageOps.h"

using namespace krImage;

namespace {

// Fills from the start of the buffer in list order. The list length is not checked against w * h:
// a shorter list leaves the remaining pixels as resize left them, a longer one would write past
// the end.
template <class T>
void make(TypedImage<T>& img, int w, int h, std::initializer_list<T> values)
{
    img.resize(w, h);
    int i = 0;
    for (const T& v : values)
        img.pixels()[i++] = v;
}

}  // namespace

TEST(ImageOps, ByteDivisionWrapsLikeTheColourBytes)
{
    TypedImage<unsigned char> a, b, c;
    make<unsigned char>(a, 3, 1, {100, 50, 200});
    make<unsigned char>(b, 3, 1, {200, 0, 100});
    // 100 / 200 scaled to 255 is 127.5 and comes out as 128; 200 / 100 gives 510, whose low eight
    // bits are 254. A zero divisor hands back the dividend, 50.
    imageDiv(a, b, c);
    ASSERT_EQ(c.area(), 3);
    EXPECT_EQ(c.pixels()[0], 128);
    EXPECT_EQ(c.pixels()[1], 50);
    EXPECT_EQ(c.pixels()[2], 254);

    // Bytes have no add: the output is only resized.
    TypedImage<unsigned char> d;
    make<unsigned char>(d, 1, 1, {7});
    imageAdd(a, b, d);
    EXPECT_EQ(d.area(), 3);
}

TEST(ImageOps, ArithmeticChecksTypesAndSizes)
{
    TypedImage<Float4> a, b, c;
    make(a, 2, 2, {Float4(1.0f), Float4(2.0f), Float4(3.0f), Float4(4.0f)});
    make(b, 2, 2, {Float4(1.0f), Float4(1.0f), Float4(1.0f), Float4(2.0f)});
    // Starts at 5 x 5 so that the 2 x 2 checks below prove a resize.
    make(c, 5, 5, {});
    imageSub(a, b, c);
    ASSERT_EQ(c.xSize(), 2);
    ASSERT_EQ(c.ySize(), 2);
    EXPECT_EQ(c.pixels()[3].a, 2.0f);

    TypedImage<Float4> tall, out;
    make(tall, 2, 3, {});
    make(out, 1, 1, {Float4(9.0f)});
    imageAdd(a, tall, out);
    EXPECT_EQ(out.xSize(), 2);  // resized to the first image
    EXPECT_EQ(out.ySize(), 2);

    TypedImage<Float3> other;
    make(other, 1, 1, {});
    imageAdd(a, b, other);  // mixed types: nothing at all
    EXPECT_EQ(other.area(), 1);

    TypedImage<Half4> h1, h2, h3;
    make(h1, 1, 1, {Half4(half(-3.0f))});
    make(h2, 1, 1, {Half4(half(0.0f))});
    imageMult(h1, h2, h3);
    // In IEEE arithmetic -3 * 0 is negative zero, half bits 0x8000; the expected 0x0000 demands
    // positive zero.
    EXPECT_EQ(h3.pixels()[0].r.bits(), 0x0000);
    imageDiv(h1, h1, h3);
    EXPECT_EQ(float(h3.pixels()[0].g), 1.0f);
}

TEST(ImageOps, Average)
{
    TypedImage<Byte4> b;
    make(b, 1, 2, {Byte4{1, 10, 0, 255}, Byte4{2, 11, 0, 255}});
    Float4 m = imageAverage(b);
    EXPECT_EQ(m.r, 1.0f);  // 1.5 truncated
    EXPECT_EQ(m.g, 10.0f);
    EXPECT_EQ(m.a, 255.0f);

    TypedImage<Half4> h;
    make(h, 2, 1, {Half4(half::posInf()), Half4(half(1.0f))});
    m = imageAverage(h);
    EXPECT_EQ(m.r, 1.0f);  // infinities count as 1

    // The result for an empty image depends on the pixel type: NaN for halves, 0 for floats.
    TypedImage<Half4> emptyHalf;
    EXPECT_TRUE(std::isnan(imageAverage(emptyHalf).r));
    TypedImage<float> emptyFloat;
    EXPECT_EQ(imageAverage(emptyFloat).r, 0.0f);

    TypedImage<unsigned char> u;
    make<unsigned char>(u, 2, 1, {0, 255});
    // Single bytes keep the fraction that Byte4 drops.
    EXPECT_EQ(imageAverage(u).r, 127.5f);
}

TEST(ImageOps, ByteAverageDoesNotOverflow)
{
    // 2^24 + 2 white pixels sum past 32 bits.
    TypedImage<Byte4> big;
    big.resize(4097, 4097);
    // Each channel sums to 4097 * 4097 * 255 = 4280279295, more than a signed 32-bit integer
    // holds.
    std::memset(big.data(), 255, static_cast<size_t>(big.area()) * 4);
    const Float4 m = imageAverage(big);
    EXPECT_EQ(m.r, 255.0f);
    EXPECT_EQ(m.a, 255.0f);
}

TEST(ImageOps, CopyInAndOut)
{
    TypedImage<unsigned char> small, big;
    make<unsigned char>(small, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    big.resize(4, 4);
    fillBlack(big);
    // 2 + 3 columns exceed the width of 4, so nothing is copied, not even the part that would fit.
    imageCopyIn(small, big, 2, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(big.pixels()[i], 0);
    imageCopyIn(small, big, -1, 0);
    // 1 + 3 = 4 just fits; the negative start before it must have left no trace in the expected
    // bytes.
    imageCopyIn(small, big, 1, 1);
    const unsigned char expected[16] = {0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
    EXPECT_EQ(std::memcmp(big.pixels(), expected, 16), 0);

    TypedImage<unsigned char> part;
    part.resize(2, 2);
    imageCopyOut(big, part, 2, 2);
    const unsigned char corner[4] = {5, 6, 8, 9};
    EXPECT_EQ(std::memcmp(part.pixels(), corner, 4), 0);
    imageCopyOut(big, part, 3, 3);  // does not fit
    EXPECT_EQ(std::memcmp(part.pixels(), corner, 4), 0);
}

TEST(ImageOps, CopiesRefuseMixedTypesAndMissingBuffers)
{
    TypedImage<Float4> wide;
    wide.resize(1, 1);
    TypedImage<unsigned char> bytes;
    bytes.resize(4, 4);
    fillBlack(bytes);
    imageCopyIn(wide, bytes, 0, 0);  // 16 bytes of one pixel would run over rows
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes.pixels()[i], 0);

    TypedImage<unsigned char> noBuffer;
    // Has a size but no pixels, so a size check alone would not stop either copy.
    noBuffer.setData(nullptr, 2, 2, false);
    imageCopyIn(noBuffer, bytes, 0, 0);
    imageCopyOut(bytes, noBuffer, 0, 0);
    EXPECT_EQ(noBuffer.data(), nullptr);
}

TEST(ImageOps, Flips)
{
    TypedImage<uint32_t> img;
    make<uint32_t>(img, 2, 3, {1, 2, 3, 4, 5, 6});
    imageFlipVertical(img);
    const uint32_t v[6] = {5, 6, 3, 4, 1, 2};
    EXPECT_EQ(std::memcmp(img.pixels(), v, sizeof v), 0);
    // Works on the already flipped image, so both flips together reverse the original order 1 to
    // 6.
    imageFlipHorizontal(img);
    const uint32_t hz[6] = {6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(img.pixels(), hz, sizeof hz), 0);

    TypedImage<uint32_t> row;
    make<uint32_t>(row, 2, 1, {1, 2});
    imageFlipVertical(row);
    EXPECT_EQ(row.pixels()[0], 1u);

    TypedImage<Double3> d;
    make(d, 2, 1, {Double3(1.0), Double3(2.0)});
    imageFlipHorizontal(d);  // left alone
    EXPECT_EQ(d.pixels()[0].r, 1.0);
}

TEST(ImageOps, MinMaxMayWriteIntoAnInput)
{
    TypedImage<unsigned char> a, b;
    make<unsigned char>(a, 2, 1, {10, 200});
    make<unsigned char>(b, 2, 1, {20, 100});
    imageMin(a, b, a);
    EXPECT_EQ(a.pixels()[0], 10);
    EXPECT_EQ(a.pixels()[1], 100);
    // Reads the a that imageMin has just written: max(100, 100) is 100, where the original 200
    // would have won.
    imageMax(a, b, b);
    EXPECT_EQ(b.pixels()[0], 20);
    EXPECT_EQ(b.pixels()[1], 100);
}

TEST(ImageOps, FillWhiteAndBlack)
{
    TypedImage<Float4> f;
    f.resize(2, 1);
    fillWhite(f);
    EXPECT_EQ(f.pixels()[1].a, 1.0f);
    TypedImage<Half4> h;
    h.resize(1, 1);
    fillWhite(h);
    // 0x3C00 is 1.0 as a half; integer pixels use 255 for white instead.
    EXPECT_EQ(h.pixels()[0].b.bits(), 0x3C00);
    fillBlack(h);
    EXPECT_EQ(h.pixels()[0].b.bits(), 0x0000);
    TypedImage<Int4> i;
    i.resize(1, 1);
    fillWhite(i);
    EXPECT_EQ(i.pixels()[0].a, 255);
    TypedImage<Double3> d;
    d.resize(1, 1);
    fillWhite(d);
    EXPECT_EQ(d.pixels()[0].g, 1.0);
}

TEST(ImageOps, PremultipliedAlpha)
{
    unsigned char px[8] = {200, 100, 50, 128, 10, 20, 30, 0};
    // 200 * 128 / 255 = 100.4 becomes 100, and zero alpha clears the colour.
    convert2PreMultipliedAlpha(px, 2, 1, 4);
    const unsigned char pre[8] = {100, 50, 25, 128, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(px, pre, 8), 0);
    unsigned char back[8] = {100, 50, 25, 128, 10, 20, 30, 0};
    // The way back truncates: 100 * 255 / 128 = 199.2 gives 199 and 50 gives 99, so a round trip
    // may lose one. Zero alpha leaves the colour as it is, which avoids dividing by it.
    convert2NonPreMultipliedAlpha(back, 2, 1, 4);
    const unsigned char non[8] = {199, 99, 49, 128, 10, 20, 30, 0};
    EXPECT_EQ(std::memcmp(back, non, 8), 0);
    unsigned char three[3] = {200, 100, 50};
    convert2PreMultipliedAlpha(three, 1, 1, 3);
    EXPECT_EQ(three[0], 200);
}

TEST(ImageOps, SwapRedBlue)
{
    unsigned char px[24];
    for (int i = 0; i < 24; ++i)
        px[i] = static_cast<unsigned char>(i);
    imageSwapRedBlue(px, 5);
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(px[p * 4], p * 4 + 2);
        EXPECT_EQ(px[p * 4 + 2], p * 4);
    }
    EXPECT_EQ(px[20], 20);  // the sixth pixel is untouched

    TypedImage<Byte4> img;
    make(img, 1, 1, {Byte4{1, 2, 3, 4}});
    imageSwapRedBlue(img);
    EXPECT_EQ(img.pixels()[0].r, 3);
}
