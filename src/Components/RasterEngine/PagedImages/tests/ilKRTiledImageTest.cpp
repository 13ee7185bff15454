/*
 * Drives fills, reads, writes, copies and page locks on an image that wraps a tiled image, then
 * checks both the pixels and the kind of tile left behind. Pixels alone would not do, since a
 * solid tile reads the same as a filled one of that colour. Reads and writes take two boxes, the
 * region to move and the frame the buffer covers, and the buffer is indexed by the frame. The last
 * test carries pixels to and from paged images.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "RasterEngine/PagedImages/ilKRTiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using namespace krTiledImage;
using pagedtest::PagedFixture;

namespace {

ilPixel adapterRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t px[4] = {r, g, b, a};
    return ilPixel(ilTypeUChar, 4, px);
}

// tx and ty count tiles, not pixels, and must lie inside the image, because the node found is
// dereferenced without a check.
int adapterKind(ilKRTiledImage& im, int tx, int ty)
{
    return im.image()->tileContainer().getTileNode(Pos(tx, ty))->tileType();
}

}  // namespace

using TiledAdapter = PagedFixture;

TEST_F(TiledAdapter, FillsStaySolidWhereTilesAreCovered)
{
    kr::TempReference<ilKRTiledImage> a = new ilKRTiledImage(ilSize(512, 256, 4), adapterRgba(0, 0, 0, 0));
    const uint32_t v = 0xff112233u;
    // 100 by 100 covers only part of tile (0, 0), so it needs pixel data; the next fill covers
    // tiles (2, 0) and (3, 0) whole and leaves one colour in each.
    a->fillTile3D(0, 0, 0, 100, 100, 1, &v);
    EXPECT_EQ(adapterKind(*a, 0, 0), Tile::Filled);
    a->fillTile3D(256, 0, 0, 256, 128, 1, &v);
    EXPECT_EQ(adapterKind(*a, 2, 0), Tile::Solid);
    EXPECT_EQ(adapterKind(*a, 3, 0), Tile::Solid);
    uint32_t px[2] = {0, 0};
    a->getSubTile3D(99, 50, 0, 2, 1, 1, px, 99, 50, 0, 2, 1, 1);
    EXPECT_EQ(px[0], v);
    EXPECT_EQ(px[1], 0u);
    // A skip tile keeps its pixels.
    const uint32_t w = 0xffffffffu;
    const ilTile keep(300, 10, 0, 10, 10, 1);
    a->fillTile3D(256, 0, 0, 128, 128, 1, &w, nullptr, &keep);
    a->getSubTile3D(299, 15, 0, 2, 1, 1, px, 299, 15, 0, 2, 1, 1);
    EXPECT_EQ(px[0], w);
    EXPECT_EQ(px[1], v);
}

TEST_F(TiledAdapter, FillValueBytesTruncate)
{
    ilPixel f(ilTypeFloat, 4);
    // Elements become integers and keep their low byte, with no clamping: 255.9 drops its
    // fraction, 256 is 0x100 and gives 0, and -1 wraps to 255.
    const double e[4] = {255.9, 256.0, -1.0, 10.0};
    for (int i = 0; i < 4; ++i)
        f.setElem(e[i], i);
    kr::TempReference<ilKRTiledImage> a = new ilKRTiledImage(ilSize(10, 10, 4), adapterRgba(0, 0, 0, 0));
    a->setFill(f);
    const uint8_t* d = static_cast<const uint8_t*>(a->image()->defaultColor());
    EXPECT_EQ(d[0], 255);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[2], 255);
    EXPECT_EQ(d[3], 10);
}

TEST_F(TiledAdapter, TransfersRoundTripAndHonourTheBufferFrame)
{
    kr::TempReference<ilKRTiledImage> a = new ilKRTiledImage(ilSize(400, 300, 4), adapterRgba(0, 0, 0, 0));
    std::mt19937 rng(5);
    std::vector<uint32_t> in(size_t(200 * 150));
    for (auto& v : in)
        v = rng();
    ASSERT_EQ(a->setSubTile3D(100, 60, 0, 200, 150, 1, in.data(), 100, 60, 0, 200, 150, 1), ilStatusOk);
    std::vector<uint32_t> out(in.size());
    a->getSubTile3D(100, 60, 0, 200, 150, 1, out.data(), 100, 60, 0, 200, 150, 1);
    EXPECT_EQ(out, in);
    // A region read into a larger frame lands at its offset; the rest stays.
    std::vector<uint32_t> frame(size_t(50 * 40), 7u);
    a->getSubTile3D(110, 70, 0, 10, 5, 1, frame.data(), 100, 60, 0, 50, 40, 1);
    // The region starts 10 right of and 10 below the frame's corner, so it lands at index 10 * 50
    // + 10 = 510 and comes from 10 * 200 + 10 = 2010 of the written block.
    EXPECT_EQ(frame[size_t(10 * 50 + 10)], in[size_t(10 * 200 + 10)]);
    EXPECT_EQ(frame[0], 7u);
    // Writing from a larger frame takes only the region's part of it.
    std::vector<uint32_t> src(size_t(20 * 20));
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint32_t(i);
    a->setSubTile3D(5, 5, 0, 3, 2, 1, src.data(), 0, 0, 0, 20, 20, 1);
    uint32_t got[3];
    a->getSubTile3D(5, 6, 0, 3, 1, 1, got, 5, 6, 0, 3, 1, 1);
    // Row 6 of the 20-wide frame starts at 120, so x 5 to 7 hold 125 to 127; a source read as
    // packed 3 by 2 would have given 3 to 5.
    EXPECT_EQ(got[0], 6u * 20 + 5);
    EXPECT_EQ(got[2], 6u * 20 + 7);
    // A configuration of another layout is refused.
    const ilConfig floats(ilTypeFloat, ilOrderInterleaved, 4);
    EXPECT_EQ(a->getSubTile3D(0, 0, 0, 1, 1, 1, got, 0, 0, 0, 1, 1, 1, &floats), ilStatusUnsupported);
}

TEST_F(TiledAdapter, ThreeChannelDataIsRefused)
{
    std::vector<uint8_t> rgb(size_t(4 * 4 * 3), 9);
    // A constructor returns nothing, so the refusal shows in getStatus and in empty bounds;
    // callers have to look before they use the image.
    kr::TempReference<ilKRTiledImage> a = new ilKRTiledImage(ilSize(4, 4, 3), rgb.data());
    EXPECT_EQ(a->getStatus(), ilStatusBadInput);
    EXPECT_EQ(a->image()->bnds().area(), 0);
}

TEST_F(TiledAdapter, PageLocksHandOutTileMemory)
{
    kr::TempReference<ilKRTiledImage> a = new ilKRTiledImage(ilSize(256, 128, 4), adapterRgba(1, 2, 3, 4));
    ilLockRequest r;
    // Pixel 130 falls in the second tile, which is empty until the lock. Handing out its memory
    // forces it to pixel data filled with the default, bytes 1, 2, 3, 4 read as 0x04030201 on a
    // little-endian machine.
    r.init(130, 5, 0, 0);
    ASSERT_EQ(a->lockPageSet(&r, 512, 1), ilStatusOk);
    ASSERT_NE(r.page, nullptr);
    const uint32_t* d = static_cast<const uint32_t*>(r.page->getData());
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ(d[i], 0x04030201u);
    EXPECT_EQ(adapterKind(*a, 1, 0), Tile::Filled);
    // Unlocking clears r.page, so the page is used only before this.
    a->unlockPageSet(&r, 1);
    EXPECT_EQ(r.page, nullptr);
}

TEST_F(TiledAdapter, CopiesEndCompactAndZeroDepthDoesNothing)
{
    kr::TempReference<ilKRTiledImage> src = new ilKRTiledImage(ilSize(256, 256, 4), adapterRgba(0, 0, 0, 0));
    const uint32_t v = 0xff00ff00u;
    src->fillTile3D(0, 0, 0, 256, 256, 1, &v);
    kr::TempReference<ilKRTiledImage> dst = new ilKRTiledImage(ilSize(256, 256, 4), adapterRgba(0, 0, 0, 0));
    ASSERT_EQ(dst->copyTileCfg(0, 0, 0, 256, 128, 1, src.get(), 0, 0, 0, nullptr, 1), ilStatusOk);
    EXPECT_EQ(adapterKind(*dst, 0, 0), Tile::Solid);
    EXPECT_EQ(adapterKind(*dst, 1, 0), Tile::Solid);
    EXPECT_EQ(adapterKind(*dst, 0, 1), Tile::Empty);
    kr::TempReference<ilKRTiledImage> untouched = new ilKRTiledImage(ilSize(256, 256, 4), adapterRgba(0, 0, 0, 0));
    // The sixth argument is the depth; with 0 there is nothing to copy and the slot is not
    // converted.
    untouched->copyTileCfg(0, 0, 0, 256, 256, 0, src.get(), 0, 0, 0, nullptr, 1);
    EXPECT_EQ(adapterKind(*untouched, 0, 0), Tile::Empty);
}

TEST_F(TiledAdapter, SmartImageRoundTripAndHalfPageSolid)
{
    const uint8_t z[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> smart = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    std::mt19937 rng(9);
    std::vector<uint32_t> px(size_t(300 * 200));
    for (auto& v : px)
        v = rng() | 0xff000000u;
    smart->setSubTile3D(-20, 10, 0, 300, 200, 1, px.data(), -20, 10, 0, 300, 200, 1);
    const uint32_t solid = 0xff445566u;
    smart->fillTile3D(256, 256, 0, 128, 128, 1, &solid);
    const ilTile all(-128, 0, 0, 512, 384, 1);
    kr::TempReference<ilKRTiledImage> t = new ilKRTiledImage(all, adapterRgba(0, 0, 0, 0));
    ASSERT_EQ(t->copyFromSmartImage(smart.get(), all), ilStatusOk);
    kr::TempReference<ilSmartImage> back = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    ASSERT_EQ(t->copyToSmartImage(back.get(), all), ilStatusOk);
    // Rows start at -5, above the copied area, where both images must show their fill; steps of 7
    // and 3 hit different offsets from tile to tile.
    for (int y = -5; y < 384; y += 7)
        for (int x = -128; x < 384; x += 3)
            ASSERT_EQ(back->GetPixel(x, y), smart->GetPixel(x, y)) << x << "," << y;

    // A solid tile over half a page writes its whole colour into each covered pixel.
    kr::TempReference<ilKRTiledImage> half = new ilKRTiledImage(ilSize(128, 128, 4), adapterRgba(0, 0, 0, 0));
    // The four bytes differ, so repeating one of them or writing fewer than four would show.
    const uint32_t c = 0x80402010u;
    half->fillTile3D(0, 0, 0, 128, 128, 1, &c);
    kr::TempReference<ilSmartImage> page = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    ASSERT_EQ(half->copyToSmartImage(page.get(), ilTile(0, 0, 0, 64, 128, 1)), ilStatusOk);
    EXPECT_EQ(page->GetPixel(63, 100), c);
    EXPECT_EQ(page->GetPixel(64, 100), 0u);
    // Pixel sizes must agree.
    kr::TempReference<ilSmartImage> mask = new ilSmartImage(ilPixel(ilTypeUChar, 1, z));
    EXPECT_EQ(half->copyToSmartImage(mask.get(), ilTile(0, 0, 0, 64, 128, 1)), ilStatusNotAllowed);
}
