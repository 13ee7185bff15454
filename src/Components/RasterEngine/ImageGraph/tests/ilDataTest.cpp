/*
 * Checks the element type tables, the fatal error text, the copy engine and the scratch buffer.
 * Each copy test follows one path: describe() lays a view over plain memory, setFlip() or
 * setClip() may narrow or turn it, and copyFrom() on the destination pulls from the source view.
 * The views work on the test's own arrays, so results are read straight from those. Expected
 * values cover type conversion, channel pairing, constant sources, flips, sample orders and copies
 * at bit level.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RasterEngine/ImageGraph/ilData.h"

TEST(ilDataTypes, SizesLimitsAndSignedness)
{
    struct Case {
        ilType type;
        int64_t n;
        int64_t bytes;
    } cases[] = {{ilTypeBit, 9, 2},   {ilTypeBit, 8, 1},    {ilTypeBit, 0, 0},
                 {ilTypeFloat, 3, 12}, {ilTypeDouble, 2, 16}, {ilTypeULong, 1, 4},
                 {static_cast<ilType>(3), 4, 0}, {ilTypeUndefined, 4, 0}};
    // Bits are packed and rounded up to whole bytes, so 9 bits need 2 and 0 bits need none. A type
    // value the table does not know has size 0.
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ilDataSize(c.type, c.n)) << c.type << " x " << c.n;
    EXPECT_EQ(0, ilDataMin(ilTypeUChar));
    EXPECT_EQ(-128, ilDataMin(ilTypeChar));
    EXPECT_EQ(1, ilDataMax(ilTypeBit));
    EXPECT_EQ(4294967295.0, ilDataMax(ilTypeULong));
    EXPECT_EQ(-2147483648.0, ilDataMin(ilTypeLong));
    EXPECT_NE(0u, ilDataIsSigned(ilTypeFloat));
    EXPECT_EQ(0u, ilDataIsSigned(ilTypeULong));
    // The result is a mask value and not a bool, so callers should compare it with zero.
    EXPECT_EQ(64u, ilDataIsSigned(ilTypeLong));
    EXPECT_EQ(0, ilDataMax(static_cast<ilType>(12345)));
}

TEST(ilFatalError, KeepsAPrivateCopy)
{
    char text[] = "out of pages";
    ilSetFatalError(text);
    // Changing the caller's array after the call shows that the stored text does not point into
    // it.
    text[0] = 'X';
    EXPECT_STREQ("out of pages", ilGetFatalError());
    ilSetFatalError(nullptr);
    EXPECT_EQ(nullptr, ilGetFatalError());
}

namespace {

// A one-row interleaved view.
template <class T>
ilBufferView rowView(T* data, ilType type, int32_t n, int32_t chans = 1)
{
    ilBufferView v;
    v.describe(data, type, ilOrderInterleaved, chans, nullptr, n, 1, 1, 0, 0, 0, 0);
    return v;
}

}  // namespace

TEST(ilBufferCopy, ElementConversionsHaveNoScalingOrClamping)
{
    float f[3] = {300.7f, -1.5f, 0.5f};
    uint8_t u[3] = {9, 9, 9};
    // Each float is cut toward zero and then reduced to its low byte: 300.7 gives 300 - 256 = 44,
    // -1.5 gives -1 and so 255, and 0.5 gives 0.
    rowView(u, ilTypeUChar, 3).copyFrom(rowView(f, ilTypeFloat, 3));
    EXPECT_EQ(44, u[0]);
    EXPECT_EQ(255, u[1]);
    EXPECT_EQ(0, u[2]);

    uint8_t bits[1] = {0};
    ilBufferView b;
    b.describe(bits, ilTypeBit, ilOrderInterleaved, 1, nullptr, 3, 1, 1, 0, 0, 0, 0);
    // A bit is set when the value is non-zero after the same cut, so 0.5 becomes 0 while -1.5
    // becomes 1.
    b.copyFrom(rowView(f, ilTypeFloat, 3));
    EXPECT_EQ(0xC0, bits[0]);  // 1, 1, 0 from the top bit down

    int8_t c = -1;
    uint32_t ul = 0;
    // The sign is extended before the bits are read as unsigned, so -1 fills all 32 bits.
    rowView(&ul, ilTypeULong, 1).copyFrom(rowView(&c, ilTypeChar, 1));
    EXPECT_EQ(4294967295u, ul);
    float back = 0;
    rowView(&back, ilTypeFloat, 1).copyFrom(rowView(&ul, ilTypeULong, 1));
    // A float has too few mantissa bits for 4294967295, so it rounds up to the next power of two.
    EXPECT_EQ(4294967296.0f, back);

    uint16_t us = 0;
    rowView(&us, ilTypeUShort, 1).copyFrom(rowView(&c, ilTypeChar, 1));
    EXPECT_EQ(65535, us);
    uint16_t three[3] = {300, 256, 1};
    uint8_t narrow[3];
    rowView(narrow, ilTypeUChar, 3).copyFrom(rowView(three, ilTypeUShort, 3));
    EXPECT_EQ(44, narrow[0]);
    uint8_t toBits[1] = {0xff};
    ilBufferView tb;
    tb.describe(toBits, ilTypeBit, ilOrderInterleaved, 1, nullptr, 3, 1, 1, 0, 0, 0, 0);
    // Starting from 0xff shows which bits are written: the top three become 101 and the lower five
    // stay 1, giving 0xBF.
    tb.copyFrom(rowView(three, ilTypeUShort, 3));
    EXPECT_EQ(0xA0 | 0x1f, toBits[0]);  // 300 -> 1 (low byte 44), 256 -> 0, 1 -> 1; later bits untouched

    double d = 1.0 / 3.0;
    float fd = 0;
    rowView(&fd, ilTypeFloat, 1).copyFrom(rowView(&d, ilTypeDouble, 1));
    EXPECT_EQ(static_cast<float>(1.0 / 3.0), fd);
}

TEST(ilBufferCopy, ChannelListsPairByNumber)
{
    uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst[6] = {0, 0, 0, 0, 0, 0};
    const int32_t reverse[3] = {2, 1, 0};
    ilBufferView d, s;
    s.describe(src, ilTypeUChar, ilOrderInterleaved, 3, nullptr, 2, 1, 1, 0, 0, 0, 0);
    d.describe(dst, ilTypeUChar, ilOrderInterleaved, 3, reverse, 2, 1, 1, 0, 0, 0, 0);
    // Position i of the destination takes the source channel named by reverse[i], so the pixel 1,
    // 2, 3 arrives as 3, 2, 1.
    d.copyFrom(s);
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 6, 5, 4}), std::vector<uint8_t>(dst, dst + 6));

    uint8_t keep[6] = {9, 9, 9, 9, 9, 9};
    const int32_t skipMiddle[3] = {0, -1, 2};
    d.describe(keep, ilTypeUChar, ilOrderInterleaved, 3, skipMiddle, 2, 1, 1, 0, 0, 0, 0);
    // An entry of -1 names no channel, so the middle sample of each pixel keeps its 9.
    d.copyFrom(s);
    EXPECT_EQ((std::vector<uint8_t>{1, 9, 3, 4, 9, 6}), std::vector<uint8_t>(keep, keep + 6));

    // A source of channels 1 and 2 fills only those of a four-channel row.
    uint8_t two[2] = {7, 8};
    uint8_t four[4] = {0, 0, 0, 0};
    // The last argument is the number of the view's first channel: these two samples count as
    // channels 1 and 2, not 0 and 1.
    s.describe(two, ilTypeUChar, ilOrderInterleaved, 2, nullptr, 1, 1, 1, 0, 0, 0, 1);
    d.describe(four, ilTypeUChar, ilOrderInterleaved, 4, nullptr, 1, 1, 1, 0, 0, 0, 0);
    d.copyFrom(s);
    EXPECT_EQ((std::vector<uint8_t>{0, 7, 8, 0}), std::vector<uint8_t>(four, four + 4));
}

TEST(ilBufferCopy, ConstantSourcesWidenAndSkipWindowsLeaveHoles)
{
    const uint8_t one = 200;
    const ilPixel grey(ilTypeUChar, 1, &one);
    std::vector<float> rgba(4 * 3, -1.f);
    ilBufferView d, s;
    d.describe(rgba.data(), ilTypeFloat, ilOrderInterleaved, 4, nullptr, 3, 1, 1, 0, 0, 0, 0);
    s.describePixel(grey, nullptr, nullptr, 0);
    // A one-channel constant feeds all four destination channels; the pixel view has no size of
    // its own and fills whatever the destination covers.
    d.copyFrom(s);
    for (float v : rgba)
        EXPECT_EQ(200.f, v);

    // 9 x 3 x 2 one-channel block; the skip window is the middle third in x.
    std::vector<uint8_t> block(9 * 3 * 2, 0);
    d.describe(block.data(), ilTypeUChar, ilOrderInterleaved, 1, nullptr, 9, 3, 2, 0, 0, 0, 0);
    const ilTile middle(3, 0, 0, 3, 3, 2);
    // The skip window names the box that must not be written, so columns 3 to 5 keep their zeros
    // in each row and slice.
    s.describePixel(grey, &middle, nullptr, 0);
    d.copyFrom(s);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ((x >= 3 && x < 6) ? 0 : 200, block[static_cast<size_t>((z * 3 + y) * 9 + x)]);

    std::fill(block.begin(), block.end(), 0);
    const ilTile all(0, 0, 0, 9, 3, 2);
    s.describePixel(grey, &all, nullptr, 0);
    // A skip window over the whole block leaves nothing to write.
    d.copyFrom(s);
    for (uint8_t v : block)
        EXPECT_EQ(0, v);
}

TEST(ilBufferCopy, FlippedDestinationsReverseRows)
{
    // 3 x 4, two channels; the destination is flipped in y.
    std::vector<uint16_t> src(3 * 4 * 2), dst(3 * 4 * 2, 0);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(i);
    ilBufferView s, d;
    s.describe(src.data(), ilTypeUShort, ilOrderInterleaved, 2, nullptr, 3, 4, 1, 10, 20, 0, 0);
    d.describe(dst.data(), ilTypeShort, ilOrderInterleaved, 2, nullptr, 3, 4, 1, 10, 20, 0, 0);
    d.setFlip(ilFlipY);
    // Source row y ends in row 3 - y. Both views share the origin (10, 20), so the boxes match and
    // only the flip moves data.
    d.copyFrom(s);
    for (int y = 0; y < 4; ++y)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(src[static_cast<size_t>(y * 6 + k)], dst[static_cast<size_t>((3 - y) * 6 + k)]);

    // Flipped in x: columns reversed, channels kept in order.
    std::fill(dst.begin(), dst.end(), 0);
    d.describe(dst.data(), ilTypeUShort, ilOrderInterleaved, 2, nullptr, 3, 4, 1, 10, 20, 0, 0);
    d.setFlip(ilFlipX);
    // The last source pixel, samples 4 and 5, comes first, still in the order 4, 5: whole pixels
    // are reversed, not single samples.
    d.copyFrom(s);
    EXPECT_EQ(src[4], dst[0]);
    EXPECT_EQ(src[5], dst[1]);
    EXPECT_EQ(src[0], dst[4]);
}

TEST(ilBufferCopy, OrdersAndPartialBoxesAgree)
{
    // The same 5 x 4 x 2 three-channel picture in each order; copying a
    // clipped box between any two orders and types gives the same values.
    const int nx = 5, ny = 4, nz = 2, nc = 3;
    // The largest value is ((1 * 4 + 3) * 5 + 4) * 3 + 2 = 119, which fits even ilTypeChar, so no
    // conversion in the loops below loses anything.
    auto value = [](int x, int y, int z, int c) { return static_cast<double>(((z * 4 + y) * 5 + x) * 3 + c); };
    const ilOrder orders[3] = {ilOrderInterleaved, ilOrderSequential, ilOrderSeparate};
    const ilType types[3] = {ilTypeUChar, ilTypeFloat, ilTypeChar};
    for (ilOrder so : orders)
        for (ilOrder dorder : orders)
            for (ilType dt : types) {
                std::vector<double> src(nx * ny * nz * nc);
                ilBufferView s;
                s.describe(src.data(), ilTypeDouble, so, nc, nullptr, nx, ny, nz, 0, 0, 0, 0);
                for (int z = 0; z < nz; ++z)
                    for (int y = 0; y < ny; ++y)
                        for (int x = 0; x < nx; ++x)
                            for (int c = 0; c < nc; ++c)
                                src[static_cast<size_t>(s.offsetOf(x, y, z, c))] = value(x, y, z, c);
                // Through an intermediate of the same order first, so block
                // moves are exercised too.
                std::vector<uint8_t> mid(static_cast<size_t>(nx * ny * nz * nc * 8));
                ilBufferView m;
                m.describe(mid.data(), dt, so, nc, nullptr, nx, ny, nz, 0, 0, 0, 0);
                m.copyFrom(s);
                std::vector<uint8_t> dst(mid.size(), 0);
                ilBufferView d;
                d.describe(dst.data(), dt, dorder, nc, nullptr, nx, ny, nz, 0, 0, 0, 0);
                // The clip is a start and a size: columns 1 to 3, rows 1 and 2, slice 1. Only that
                // box is taken from m.
                d.setClip(1, 1, 1, 3, 2, 1);
                d.copyFrom(m);
                std::vector<double> back(src.size(), -1);
                ilBufferView b;
                b.describe(back.data(), ilTypeDouble, ilOrderInterleaved, nc, nullptr, nx, ny, nz, 0, 0, 0, 0);
                // d now acts as the source and its clip still holds, so samples outside the box
                // are not read and back keeps its -1 there, not the zeros in dst.
                b.copyFrom(d);
                for (int z = 0; z < nz; ++z)
                    for (int y = 0; y < ny; ++y)
                        for (int x = 0; x < nx; ++x)
                            for (int c = 0; c < nc; ++c) {
                                const bool in = x >= 1 && x < 4 && y >= 1 && y < 3 && z == 1;
                                const double v = back[static_cast<size_t>(((z * ny + y) * nx + x) * nc + c)];
                                if (in)
                                    ASSERT_EQ(value(x, y, z, c), v) << so << "->" << dorder << " type " << dt;
                                else
                                    ASSERT_EQ(-1, v);  // the source's clip leaves the rest alone
                            }
            }
}

TEST(ilBufferCopy, RawMovesBetweenTypesOfOneWidthAndBitBytes)
{
    int8_t c[4] = {-1, 5, -128, 0};
    uint8_t u[4] = {0, 0, 0, 0};
    // Both types are one byte wide, so the bit patterns carry over: -1 reads as 255 and -128 as
    // 128.
    rowView(u, ilTypeUChar, 4).copyFrom(rowView(c, ilTypeChar, 4));
    EXPECT_EQ(255, u[0]);
    EXPECT_EQ(128, u[2]);

    // Eight interleaved bit channels are whole bytes; three go bit by bit.
    uint8_t bsrc[2] = {0xA5, 0x3C}, bdst[2] = {0, 0};
    ilBufferView s, d;
    s.describe(bsrc, ilTypeBit, ilOrderInterleaved, 8, nullptr, 2, 1, 1, 0, 0, 0, 0);
    d.describe(bdst, ilTypeBit, ilOrderInterleaved, 8, nullptr, 2, 1, 1, 0, 0, 0, 0);
    d.copyFrom(s);
    EXPECT_EQ(0xA5, bdst[0]);
    EXPECT_EQ(0x3C, bdst[1]);
    uint8_t t3src[1] = {0xB4}, t3dst[1] = {0};  // 101 101 00
    s.describe(t3src, ilTypeBit, ilOrderInterleaved, 3, nullptr, 2, 1, 1, 0, 0, 0, 0);
    d.describe(t3dst, ilTypeBit, ilOrderInterleaved, 3, nullptr, 2, 1, 1, 0, 0, 0, 0);
    // The clip selects pixel 1, which is bits 3 to 5 from the top. Its 101 lands in the same
    // place, 00010100, without disturbing the neighbouring bits.
    d.setClip(1, 0, 0, 1, 1, 1);
    d.copyFrom(s);
    EXPECT_EQ(0x14, t3dst[0]);  // only the second pixel's three bits
}

TEST(ilScratchBuffer, RefusesSizesThatDoNotFit)
{
    ilScratchBuffer ok(ilTypeFloat, 4, 4, 1, 4);
    EXPECT_EQ(ilStatusOk, ok.status());
    // 4 x 4 pixels of 4 channels at 4 bytes each.
    EXPECT_EQ(256, ok.bytes());
    // The byte count of this box does not fit in 64 bits, so the constructor must notice the
    // overflow, report it through status() and leave data() null.
    ilScratchBuffer bad(ilTypeDouble, 0x7fffffff, 0x7fffffff, 0x7fffffff, 4);
    EXPECT_EQ(ilStatusIncomplete, bad.status());
    EXPECT_EQ(nullptr, bad.data());
}
