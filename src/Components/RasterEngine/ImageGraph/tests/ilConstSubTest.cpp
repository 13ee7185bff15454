/*
 * Exercises ilConstImg, ilSubImg and the seed handling of ilWQMImage on small in-memory images
 * whose bytes can be read back directly. The constant image is asked for tiles in several layouts
 * and must refuse writes. A sub-image is a window on a parent: reads add the window's start,
 * writes are clipped to it, and its channel list is applied backwards when pixels are copied in.
 * The last test counts destructions in a static counter, so it clears that counter before creating
 * the heap images it follows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilSubImg.h"
#include "TestImages.h"

namespace {

const uint8_t kRGBA[4] = {10, 20, 30, 40};

// A 100 x 100 single-channel parent whose pixel (x, y) holds x + y.
struct Parent100 {
    TestMemImage image{100, 100, 1, ilTypeUShort};
    Parent100()
    {
        uint16_t* p = reinterpret_cast<uint16_t*>(image.bytes());
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                p[y * 100 + x] = static_cast<uint16_t>(x + 1000 * y);
    }
    // Repeats the constructor's formula, including the cut to 16 bits, so the two must change
    // together. Pixel (10, 20) is 20010; from row 66 on the sum wraps, 66000 becoming 464, but the
    // tests below read only rows 18 to 29.
    static uint16_t value(int x, int y) { return static_cast<uint16_t>(x + 1000 * y); }
};

}  // namespace

TEST(ilConstImg, FillsOnlyTheRequestedPartOfTheBuffer)
{
    ilConstImg c(ilPixel(ilTypeUChar, 4, kRGBA));
    std::vector<uint8_t> buf(5 * 5 * 4, 0);
    // The first four numbers are the wanted box, the last four the box the buffer covers. Only the
    // 3 x 3 pixels from (1, 1) are written, so the outer ring keeps its zeros.
    ASSERT_EQ(ilStatusOk, c.getSubTile(1, 1, 3, 3, buf.data(), 0, 0, 5, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 4; ++k) {
                const bool in = x >= 1 && x < 4 && y >= 1 && y < 4;
                EXPECT_EQ(in ? kRGBA[k] : 0, buf[static_cast<size_t>((y * 5 + x) * 4 + k)]);
            }

    std::vector<float> fbuf(5 * 5 * 4, -1.f);
    const ilConfig f(ilTypeFloat, ilOrderInterleaved, 4);
    // The same box as floats: values convert without scaling, 10 to 10.f, and the -1 start value
    // marks samples that must stay untouched.
    ASSERT_EQ(ilStatusOk, c.getSubTile(1, 1, 3, 3, fbuf.data(), 0, 0, 5, 5, &f));
    EXPECT_EQ(10.f, fbuf[(1 * 5 + 1) * 4 + 0]);
    EXPECT_EQ(40.f, fbuf[(3 * 5 + 3) * 4 + 3]);
    EXPECT_EQ(-1.f, fbuf[0]);

    // Outside the buffer, or no buffer: nothing written, success.
    EXPECT_EQ(ilStatusOk, c.getSubTile(50, 50, 3, 3, buf.data(), 0, 0, 5, 5));
    EXPECT_EQ(ilStatusOk, c.getTile(0, 0, 3, 3, nullptr));
}

TEST(ilConstImg, OtherLayoutsGoThroughTheCopyEngine)
{
    const float half = 0.5f;
    ilConstImg one(ilPixel(ilTypeFloat, 1, &half));
    std::vector<float> buf(6, 0.f);
    ASSERT_EQ(ilStatusOk, one.getTile(0, 0, 3, 2, buf.data()));
    for (float v : buf)
        EXPECT_EQ(0.5f, v);

    const uint8_t rgb[3] = {1, 2, 3};
    ilConstImg three(ilPixel(ilTypeUChar, 3, rgb));
    std::vector<uint8_t> b3(2 * 2 * 3, 0);
    ASSERT_EQ(ilStatusOk, three.getTile(0, 0, 2, 2, b3.data()));
    EXPECT_EQ(3, b3[11]);

    const uint8_t v = 7;
    ilConstImg grey(ilPixel(ilTypeUChar, 1, &v));
    std::vector<int16_t> wide(4 * 2, 0);
    const ilConfig s4(ilTypeShort, ilOrderInterleaved, 4);
    // A one-channel fill is spread over all four requested channels, so 2 x 1 pixels give eight
    // samples of 7.
    ASSERT_EQ(ilStatusOk, grey.getTile(0, 0, 2, 1, wide.data(), &s4));
    for (int16_t w : wide)
        EXPECT_EQ(7, w);
}

TEST(ilConstImg, CannotBeWrittenAndFillsTargets)
{
    ilConstImg c(ilPixel(ilTypeUChar, 4, kRGBA));
    uint8_t px[4] = {0, 0, 0, 0};
    EXPECT_EQ(ilStatusNotAllowed, c.setTile(0, 0, 1, 1, px));
    TestMemImage target(4, 4, 4);
    // The last argument picks the direction: 1 would write into the constant image and is refused
    // like setTile(), while 0 in the next call writes into target.
    EXPECT_EQ(ilStatusNotAllowed, c.copyTileCfg(0, 0, 0, 2, 2, 1, &target, 1, 1, 0, nullptr, 1));
    ASSERT_EQ(ilStatusOk, c.copyTileCfg(50, 50, 0, 2, 2, 1, &target, 1, 1, 0, nullptr, 0));
    int changed = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (target.at(x, y, 0) == 10) {
                ++changed;
                EXPECT_TRUE(x >= 1 && x < 3 && y >= 1 && y < 3);
                EXPECT_EQ(40, target.at(x, y, 3));
            }
    EXPECT_EQ(4, changed);
}

TEST(ilConstImg, FollowsANewFill)
{
    ilConstImg c;
    EXPECT_EQ(ilTypeUChar, c.getDataType());
    EXPECT_EQ(1, c.getCsize());
    const int16_t s[2] = {-2, 9};
    EXPECT_EQ(ilStatusOk, c.setFill(ilPixel(ilTypeShort, 2, s)));
    EXPECT_EQ(ilTypeShort, c.getDataType());
    EXPECT_EQ(2, c.getCsize());
    EXPECT_EQ(ilModelMultiSpectral, c.getColorModel());
    EXPECT_EQ(128, c.getPageSizeX());
    EXPECT_STREQ("Constant", c.getDefaultDescription());
    // The answer is a distance, not a flag: 1 for the object's own class and 3 for ilLink further
    // up the chain.
    EXPECT_EQ(1, c.derivesFrom(&ilConstImg::classList));
    EXPECT_EQ(3, c.derivesFrom(&ilLink::classList));
}

TEST(ilSubImg, ReadsAWindowOfItsParent)
{
    Parent100 p;
    ilSubImg sub(&p.image, 10, 20, 5, 5);
    EXPECT_EQ(5, sub.getXsize());
    EXPECT_EQ(ilTypeUShort, sub.getDataType());
    std::vector<uint16_t> buf(25);
    ASSERT_EQ(ilStatusOk, sub.getTile(0, 0, 5, 5, buf.data()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Parent100::value(10 + x, 20 + y), buf[static_cast<size_t>(y * 5 + x)]);

    // Outside the window: the sub-image's fill.
    sub.setFillValue(7, 0);
    std::vector<uint16_t> wide(49, 0);
    // The request starts one pixel before the window, so buffer (x, y) is parent (9 + x, 19 + y).
    // The parent has real pixels in that outer ring, yet the window must answer with its own fill.
    ASSERT_EQ(ilStatusOk, sub.getTile(-1, -1, 7, 7, wide.data()));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool in = x >= 1 && x < 6 && y >= 1 && y < 6;
            EXPECT_EQ(in ? Parent100::value(9 + x, 19 + y) : 7, wide[static_cast<size_t>(y * 7 + x)]);
        }
}

TEST(ilSubImg, WritesStayInsideTheWindow)
{
    Parent100 p;
    ilSubImg sub(&p.image, 10, 20, 5, 5);
    std::vector<uint16_t> ones(16, 1);
    // The 4 x 4 source reaches past the 5 x 5 window: only its columns and rows 3 and 4 exist, so
    // four samples land at parent (13..14, 23..24).
    ASSERT_EQ(ilStatusOk, sub.setTile(3, 3, 4, 4, ones.data()));
    const uint16_t* px = reinterpret_cast<const uint16_t*>(p.image.bytes());
    for (int y = 18; y < 30; ++y)
        for (int x = 8; x < 20; ++x) {
            const bool written = x >= 13 && x < 15 && y >= 23 && y < 25;
            EXPECT_EQ(written ? 1 : Parent100::value(x, y), px[y * 100 + x]) << x << "," << y;
        }
}

TEST(ilSubImg, ChannelSelections)
{
    TestMemImage parent(2, 2, 4);
    for (int i = 0; i < 16; ++i)
        parent.bytes()[i] = static_cast<uint8_t>(i);
    // Start (0, 0, 0, 2), then size (2, 2, 1, 2), both in x, y, z, c order. Parent byte i is 4 *
    // pixel + channel, so b receives 2, 3, 6, 7.
    ilSubImg upper(&parent, 0, 0, 0, 2, 2, 2, 1, 2);
    std::vector<uint8_t> b(8);
    ASSERT_EQ(ilStatusOk, upper.getTile(0, 0, 2, 2, b.data()));
    EXPECT_EQ(2, b[0]);
    EXPECT_EQ(3, b[1]);
    EXPECT_EQ(7, b[3]);

    const int32_t rev[4] = {3, 2, 1, 0};
    const ilConfig revCfg(ilTypeUChar, ilOrderInterleaved, 4, rev);
    ilSubImg reversed(&parent, &revCfg);
    const int32_t firstTwo[2] = {0, 1};
    const ilConfig req(ilTypeUChar, ilOrderInterleaved, 2, firstTwo);
    std::vector<uint8_t> two(8);
    // Two lists combine: the request names window channels 0 and 1, which the window maps to
    // parent channels 3 and 2.
    ASSERT_EQ(ilStatusOk, reversed.getTile(0, 0, 2, 2, two.data(), &req));
    EXPECT_EQ(3, two[0]);
    EXPECT_EQ(2, two[1]);
    EXPECT_EQ(7, two[2]);
    EXPECT_EQ(2, reversed.getXsize());  // follows the parent

    const int32_t dup[2] = {1, 1};
    const ilConfig dupCfg(ilTypeUChar, ilOrderInterleaved, 2, dup);
    // Both window channels stand for parent channel 1, so the mapping has no inverse.
    ilSubImg bad(&parent, &dupCfg);
    TestMemImage other(2, 2, 2);
    other.setColorModel(ilModelMultiSpectral);
    bad.setColorModel(ilModelMultiSpectral);
    EXPECT_EQ(ilStatusNotInvertible, bad.copyTileCfg(0, 0, 0, 1, 1, 1, &other, 0, 0, 0, nullptr, 0));
}

TEST(ilSubImg, CopiesThroughTheWindowAndMapsChannelsBack)
{
    TestMemImage parent(4, 4, 4);
    const int32_t rev[4] = {3, 2, 1, 0};
    const ilConfig revCfg(ilTypeUChar, ilOrderInterleaved, 4, rev);
    ilSubImg sub(&parent, &revCfg);
    TestMemImage src(4, 4, 4);
    for (int i = 0; i < 64; ++i)
        src.bytes()[i] = static_cast<uint8_t>(i + 1);
    // Pixel (2, 1) of src holds 25 to 28, so 25 must arrive in channel 3 of the parent and 28 in
    // channel 0.
    ASSERT_EQ(ilStatusOk, sub.copyTile(ilTile(0, 0, 0, 4, 4, 1), &src));
    // Window channel k is parent channel 3 - k.
    EXPECT_EQ(src.at(2, 1, 0), parent.at(2, 1, 3));
    EXPECT_EQ(src.at(2, 1, 3), parent.at(2, 1, 0));
}

TEST(ilSubImg, FollowsItsParentAndKeepsWhatWasSet)
{
    TestMemImage parent(30, 40, 1);
    ilSubImg sub(&parent);
    EXPECT_EQ(30, sub.getXsize());
    parent.setXsize(50);
    EXPECT_EQ(50, sub.getXsize());
    EXPECT_TRUE(sub.hasPages() == parent.hasPages());

    sub.setStart(1, 2, 3, 4);
    // Leaving out the fourth argument puts the channel start back to 0 instead of keeping the 4.
    sub.setStart(1, 2, 3);
    int32_t x, y, z, c;
    sub.getStart(x, y, z, c);
    EXPECT_EQ(0, c);
    EXPECT_EQ(3, z);

    sub.setAllowed(ilAlteredPageSize);
    parent.setAllowed(ilAlteredPageSize);
    sub.setPageSize(16, 16, 1, 1);
    sub.getStatus();
    EXPECT_EQ(16, parent.getPageSizeX());

    ilSubImg orphan(nullptr);
    EXPECT_FALSE(orphan.hasPages());
    EXPECT_EQ(ilStatusBadInput, orphan.getStatus());
    uint8_t b = 0;
    EXPECT_EQ(ilStatusBadInput, orphan.getTile(0, 0, 1, 1, &b));
    EXPECT_EQ(0, b);
}

TEST(ilSubImg, ParentFailuresReachTheWindow)
{
    TestMemImage parent(4, 4, 2);
    // Setting the count pins it even though the value is unchanged, so the colour model cannot
    // raise it to 3. The window then reports ilStatusBadInput, not the parent's own status.
    parent.setCsize(2);
    parent.setColorModel(ilModelRGB);  // refused: status 19
    ilSubImg sub(&parent, 0, 0, 2, 2);
    EXPECT_EQ(ilStatusBadInput, sub.getStatus());
}

TEST(ilWQMImage, IdentitySeedsAndCollapse)
{
    TestMemImage a(2, 2, 1), b(2, 2, 1);
    EXPECT_NE(a.getImageId(), b.getImageId());
    EXPECT_TRUE(a.getImageId().valid());
    EXPECT_EQ(ilTile(0, 0, 0, 2, 2, 1), a.getBounds());

    TestMemImage::destroyed = 0;
    TestMemImage* seed = new TestMemImage(2, 2, 1);
    kr::TempReference<TestMemImage> hold(seed);
    a.setSeed(seed);
    EXPECT_EQ(2, seed->refs());
    a.setSeed(seed);
    EXPECT_EQ(2, seed->refs());
    ilConstImg plain;
    // An ilConstImg is not taken as a seed: the old seed is released and plain gains no reference.
    a.setSeed(&plain);
    EXPECT_EQ(1, seed->refs());
    EXPECT_EQ(0, plain.refs());
    EXPECT_FALSE(a.CollapseSeed());
    a.setSeed(nullptr);

    // A chain top -> middle -> bottom collapses to top -> bottom.
    TestMemImage* middle = new TestMemImage(2, 2, 1);
    // The test holds no reference of its own to bottom, so only the seed links of middle and later
    // top keep it alive.
    TestMemImage* bottom = new TestMemImage(2, 2, 1);
    {
        kr::TempReference<TestMemImage> middleRef(middle);
        TestMemImage* top = new TestMemImage(2, 2, 1);
        kr::TempReference<TestMemImage> topRef(top);
        top->setSeed(middle);
        middle->setSeed(bottom);
        EXPECT_TRUE(top->CollapseSeed());
        EXPECT_EQ(1, middle->merges);
        EXPECT_EQ(bottom, top->GetSeedImage());
        EXPECT_EQ(1, middle->refs());
        middleRef = nullptr;
        EXPECT_EQ(1, TestMemImage::destroyed);  // middle went with its last holder
        EXPECT_EQ(1, bottom->refs());
        EXPECT_FALSE(top->CollapseSeed());
    }
    // The top released its seed when it died.
    EXPECT_EQ(3, TestMemImage::destroyed);
    // a gave up its reference earlier, so hold is the last holder of the first seed.
    hold = nullptr;
    EXPECT_EQ(4, TestMemImage::destroyed);
}
