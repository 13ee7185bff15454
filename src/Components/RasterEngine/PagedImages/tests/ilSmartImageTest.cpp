#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::Captured;
using pagedtest::PagedFixture;

namespace {

ilPixel rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t px[4] = {r, g, b, a};
    return ilPixel(ilTypeUChar, 4, px);
}

ilPixel gray(uint8_t v) { return ilPixel(ilTypeUChar, 1, &v); }

void expectTile(const ilTile& want, const ilTile& got)
{
    EXPECT_EQ(want.x, got.x);
    EXPECT_EQ(want.y, got.y);
    EXPECT_EQ(want.z, got.z);
    EXPECT_EQ(want.nx, got.nx);
    EXPECT_EQ(want.ny, got.ny);
    EXPECT_EQ(want.nz, got.nz);
}

int64_t usedBytes() { return SmartImageCache::GetInstance()->UsedBytes(); }

// 24 MiB of distinct pages, 24 a row: under an 8 MiB budget the first ones
// (and pages written before them) go to the swap file.
void writeDistinctPages(ilSmartImage* img)
{
    std::vector<uint32_t> tile(128 * 128);
    for (int p = 0; p < 384; ++p) {
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = uint32_t(p * 16384 + int(i)) | 0xff000000u;
        img->setSubTile3D(128 * (p % 24), 128 * (p / 24), 0, 128, 128, 1, tile.data(), 128 * (p % 24),
                          128 * (p / 24), 0, 128, 128, 1);
    }
}

// Where a may differ from b, which must be told page by page.
ilTileManager differing(ilSmartImage* a, ilSmartImage* b)
{
    ilTileManager out;
    EXPECT_TRUE(a->DifferingArea(b, out));
    return out;
}

}  // namespace

using SmartImageClass = PagedFixture;

TEST_F(SmartImageClass, EmptyImageHasEmptyBoundsAndNoPages)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    expectTile(ilTile(0, 0, 0, 0, 0, 1), img->getBounds());
    EXPECT_EQ(1, img->getXsize());
    EXPECT_EQ(1, img->getYsize());
    EXPECT_EQ(4, img->getNumChans());
    EXPECT_EQ(ilImageTypeSmart, img->getImageType());
    EXPECT_EQ(SmartImgTransNone, img->TestTransparency(0));
    EXPECT_EQ(SmartImgTransClear, img->TestFillTransparency());
    int solid = -1;
    EXPECT_EQ(0, img->GetNumPages(solid));
    EXPECT_EQ(0, solid);
    EXPECT_EQ(img.get(), ilSmartImage::As_ilSmartImage(img.get()));
    EXPECT_STREQ("ilSmartImage", img->getClassName());
    EXPECT_EQ(-1, img->SaveImageToFile());
}

// Pages never written read as the fill the image was made with, next to a
// written one and far from it, for four- and one-channel fills.
TEST_F(SmartImageClass, UnwrittenPagesReadTheFill)
{
    const unsigned char four[4] = {10, 20, 30, 40};
    const unsigned char one = 77;
    struct Case {
        ilPixel fill;
        uint32_t word;
    } cases[] = {{ilPixel(ilTypeUChar, 4, four), 0x281e140au}, {ilPixel(ilTypeUChar, 1, &one), 77u}};
    for (const Case& c : cases) {
        kr::TempReference<ilSmartImage> img = new ilSmartImage(c.fill);
        EXPECT_EQ(c.word, img->GetPixel(5, 5));
        EXPECT_EQ(c.word, img->GetPixel(-4000, 9000));
        img->SetPixel(130, 130, 1u);
        EXPECT_EQ(1u, img->GetPixel(130, 130));
        EXPECT_EQ(c.word, img->GetPixel(131, 130));  // same page, not written
        EXPECT_EQ(c.word, img->GetPixel(5, 5));
        EXPECT_EQ(c.word, img->GetPixel(100000, -100000));
        EXPECT_EQ(c.word, img->GetSmartImage()->GetFill());
    }
}

TEST_F(SmartImageClass, OnePixelGrowsAndShrinksTheBounds)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    img->SetPixelExp(300, 300, 0x80402010u);
    expectTile(ilTile(300, 300, 0, 1, 1, 1), img->getBounds());
    EXPECT_EQ(0x80402010u, img->GetPixel(300, 300));
    img->ForceShrinkAttempt(false);
    expectTile(ilTile(300, 300, 0, 1, 1, 1), img->getBounds());
    EXPECT_EQ(301, img->getXsize());

    img->SetPixel(300, 300, 0);
    img->ForceShrinkAttempt(false);
    expectTile(ilTile(0, 0, 0, 0, 0, 1), img->getBounds());
    EXPECT_EQ(1, img->getXsize());
}

TEST_F(SmartImageClass, ShrinkingDropsOnlyRowsAndColumnsOfTheFill)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_EQ(ilStatusOk, img->fillTile3D(0, 0, 0, 400, 300, 1, red));
    const uint8_t clear[4] = {0, 0, 0, 0};
    // Everything but a block (130..139, 260..269) and one pixel far away
    // in the same rows goes back to the fill.
    img->fillTile3D(0, 0, 0, 400, 300, 1, clear, nullptr, nullptr);
    img->fillTile3D(130, 260, 0, 10, 10, 1, red);
    img->SetPixelExp(-90000, 265, 0xff0000ffu);
    img->ForceShrinkAttempt(false);
    expectTile(ilTile(-90000, 260, 0, 90140, 10, 1), img->getBounds());
    img->SetPixel(-90000, 265, 0);
    img->ForceShrinkAttempt(false);
    expectTile(ilTile(130, 260, 0, 10, 10, 1), img->getBounds());
}

TEST_F(SmartImageClass, MaskWithOpaqueFillShrinksOnlyWhenForced)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(gray(255));
    const uint8_t full = 255, half = 128;
    img->fillTile3D(0, 0, 0, 200, 200, 1, &full);
    img->fillTile3D(50, 60, 0, 5, 7, 1, &half);
    img->ForceShrinkAttempt(false);
    expectTile(ilTile(0, 0, 0, 200, 200, 1), img->getBounds());
    img->ForceShrinkAttempt(true);
    expectTile(ilTile(50, 60, 0, 5, 7, 1), img->getBounds());
}

TEST_F(SmartImageClass, TilesReadBackAsWrittenAgainstAPlainBuffer)
{
    // Random rectangles written into the paged image and into a plain buffer
    // of the same area must read back alike, fill outside included.
    const int W = 700, H = 500, X0 = -300, Y0 = -200;
    std::vector<uint32_t> ref(size_t(W) * H, 0x01020304u);
    kr::TempReference<ilSmartImage> img = new ilSmartImage(rgba(4, 3, 2, 1));
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(rng() % 300), h = 1 + int(rng() % 300);
        const int x = X0 + int(rng() % unsigned(W - w)), y = Y0 + int(rng() % unsigned(H - h));
        std::vector<uint32_t> block(size_t(w) * h);
        for (uint32_t& v : block)
            v = rng();
        if (round % 3 == 0) {
            const uint32_t v = rng();
            img->fillTile3D(x, y, 0, w, h, 1, &v);
            for (uint32_t& b : block)
                b = v;
        } else {
            ASSERT_EQ(ilStatusOk, img->setSubTile3D(x, y, 0, w, h, 1, block.data(), x, y, 0, w, h, 1));
        }
        for (int j = 0; j < h; ++j)
            std::memcpy(&ref[size_t(y - Y0 + j) * W + size_t(x - X0)], &block[size_t(j) * w], size_t(w) * 4);
    }
    std::vector<uint32_t> out(size_t(W) * H);
    ASSERT_EQ(ilStatusOk, img->getSubTile3D(X0, Y0, 0, W, H, 1, out.data(), X0, Y0, 0, W, H, 1));
    EXPECT_EQ(ref, out);
    EXPECT_EQ(ref[0], img->GetPixel(X0, Y0));
}

// A tile written from a buffer whose box is larger than the tile, offset
// from it or only partly over it, with one and four channels, writes the
// same pixels as the copy that goes through a channel configuration: those
// the tile and the box share, and no other. A page the tile covers whole
// but the box does not keeps what it held outside the box.
TEST_F(SmartImageClass, TilesFromAnyPartOfABufferWriteWhatAConfiguredCopyWrites)
{
    std::mt19937 rng(23);
    const int X0 = -400, Y0 = -350, W = 1000, H = 800;
    for (int chans : {1, 4}) {
        const uint8_t fill[4] = {9, 8, 7, 6};
        kr::TempReference<ilSmartImage> plain = new ilSmartImage(ilPixel(ilTypeUChar, chans, fill));
        kr::TempReference<ilSmartImage> configured = new ilSmartImage(ilPixel(ilTypeUChar, chans, fill));
        const ilConfig own(ilTypeUChar, ilOrderInterleaved, chans);
        std::vector<uint8_t> want(size_t(W) * H * size_t(chans));
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = fill[i % size_t(chans)];
        for (int round = 0; round < 30; ++round) {
            const int bw = 1 + int(rng() % 400), bh = 1 + int(rng() % 300);
            const int bx = -250 + int(rng() % 500), by = -200 + int(rng() % 400);
            std::vector<uint8_t> buffer(size_t(bw) * size_t(bh) * size_t(chans));
            for (uint8_t& v : buffer)
                v = uint8_t(rng());
            // Inside the box, or sticking out of it on some side.
            const int tw = 1 + int(rng() % 350), th = 1 + int(rng() % 260);
            const int tx = bx - 60 + int(rng() % unsigned(bw + 120)), ty = by - 60 + int(rng() % unsigned(bh + 120));
            ASSERT_EQ(ilStatusOk, plain->setSubTile3D(tx, ty, 0, tw, th, 1, buffer.data(), bx, by, 0, bw, bh, 1));
            ASSERT_EQ(ilStatusOk,
                      configured->setSubTile3D(tx, ty, 0, tw, th, 1, buffer.data(), bx, by, 0, bw, bh, 1, &own));
            const size_t c = size_t(chans);
            for (int y = std::max(ty, by); y < std::min(ty + th, by + bh); ++y)
                for (int x = std::max(tx, bx); x < std::min(tx + tw, bx + bw); ++x)
                    std::memcpy(&want[(size_t(y - Y0) * W + size_t(x - X0)) * c],
                                &buffer[(size_t(y - by) * size_t(bw) + size_t(x - bx)) * c], c);
        }
        std::vector<uint8_t> a(want.size()), b(want.size());
        ASSERT_EQ(ilStatusOk, plain->getSubTile3D(X0, Y0, 0, W, H, 1, a.data(), X0, Y0, 0, W, H, 1));
        ASSERT_EQ(ilStatusOk, configured->getSubTile3D(X0, Y0, 0, W, H, 1, b.data(), X0, Y0, 0, W, H, 1));
        EXPECT_EQ(want, a) << chans << " channels, plain";
        EXPECT_EQ(want, b) << chans << " channels, configured";
        expectTile(configured->getBounds(), plain->getBounds());
    }
}

TEST_F(SmartImageClass, TilesReadIntoAnyPartOfABufferAsAConfiguredReadReads)
{
    // Written pages and pages of the fill side by side, read through tiles
    // inside the buffer's box or sticking out of it; the bytes outside what
    // the tile and the box share stay as they were.
    std::mt19937 rng(31);
    for (int chans : {1, 4}) {
        const uint8_t fill[4] = {9, 8, 7, 6};
        kr::TempReference<ilSmartImage> image = new ilSmartImage(ilPixel(ilTypeUChar, chans, fill));
        const ilConfig own(ilTypeUChar, ilOrderInterleaved, chans);
        for (int k = 0; k < 6; ++k) {
            const int w = 40 + int(rng() % 200), h = 30 + int(rng() % 150);
            const int x = -300 + int(rng() % 600), y = -250 + int(rng() % 500);
            std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(chans));
            for (uint8_t& v : pixels)
                v = uint8_t(rng());
            ASSERT_EQ(ilStatusOk, image->setTile(x, y, w, h, pixels.data()));
        }
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << chans << " channels, round " << round);
            const int bw = 1 + int(rng() % 400), bh = 1 + int(rng() % 300);
            const int bx = -350 + int(rng() % 600), by = -300 + int(rng() % 500);
            const int tw = 1 + int(rng() % 350), th = 1 + int(rng() % 260);
            const int tx = bx - 60 + int(rng() % unsigned(bw + 120)), ty = by - 60 + int(rng() % unsigned(bh + 120));
            std::vector<uint8_t> a(size_t(bw) * size_t(bh) * size_t(chans), 0xab), b(a);
            ASSERT_EQ(ilStatusOk, image->getSubTile3D(tx, ty, 0, tw, th, 1, a.data(), bx, by, 0, bw, bh, 1));
            ASSERT_EQ(ilStatusOk, image->getSubTile3D(tx, ty, 0, tw, th, 1, b.data(), bx, by, 0, bw, bh, 1, &own));
            ASSERT_EQ(a, b);
        }
    }
}

TEST_F(SmartImageClass, SeededImageSharesPagesUntilWritten)
{
    kr::TempReference<ilSmartImage> seed = new ilSmartImage(NullPixel);
    std::vector<uint32_t> pixels(256 * 256);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i) | 0xff000000u;
    seed->setSubTile3D(0, 0, 0, 256, 256, 1, pixels.data(), 0, 0, 0, 256, 256, 1);

    ilSmartImage* child = new ilSmartImage(seed.get());
    child->ref();
    EXPECT_EQ(seed.get(), child->GetSeed());
    EXPECT_EQ(1, seed->GetDependencyCount());
    expectTile(ilTile(0, 0, 0, 256, 256, 1), child->getBounds());
    EXPECT_EQ(pixels[300], child->GetPixel(300 % 256, 300 / 256));
    const int64_t before = usedBytes();
    child->SetPixel(200, 10, 0xff00ff00u);
    EXPECT_EQ(before + 65536, usedBytes());  // one page copied
    for (int py = 0; py < 256; py += 128)
        for (int px = 0; px < 256; px += 128) {
            const bool written = px == 128 && py == 0;
            EXPECT_EQ(!written,
                      child->FindPageFromOrigin(px, py, 0)->GetData() == seed->FindPageFromOrigin(px, py, 0)->GetData());
        }
    EXPECT_EQ(pixels[10 * 256 + 200], seed->GetPixel(200, 10));

    // Without its seed the child keeps every pixel.
    std::vector<uint32_t> expect = pixels;
    expect[10 * 256 + 200] = 0xff00ff00u;
    ilSmartImage* raw = seed.get();
    seed.release();  // the child still holds it
    EXPECT_EQ(1, raw->refs());
    delete raw;  // destroyed under the child, as when a layer stack is torn down
    EXPECT_EQ(nullptr, child->GetSeed());
    std::vector<uint32_t> out(256 * 256);
    child->getSubTile3D(0, 0, 0, 256, 256, 1, out.data(), 0, 0, 0, 256, 256, 1);
    EXPECT_EQ(expect, out);
    child->unref();
}

TEST_F(SmartImageClass, PlainSeedIsReadAtOnce)
{
    std::vector<uint8_t> data(size_t(200) * 150, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    ilZTMemoryImg* plain = new ilZTMemoryImg(data.data(), ilSize(200, 150, 1, 1), ilTypeUChar, ilOrderInterleaved, false);
    plain->ref();
    kr::TempReference<ilSmartImage> img = new ilSmartImage(plain);
    expectTile(ilTile(0, 0, 0, 200, 150, 1), img->getBounds());
    std::fill(data.begin(), data.end(), uint8_t(0));  // the image copied it already
    EXPECT_EQ(uint8_t(7 * (20 * 200 + 130)), img->GetPixel(130, 20));
    img->SetSeedImage(nullptr);
    plain->unref();
}

TEST_F(SmartImageClass, ForcedBoundsNeedAWholeTileAndAnExplicitSwitch)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(rgba(9, 9, 9, 9));
    img->SetForcedBounds(ilTile(0, 0, 0, 0, 10, 1));
    EXPECT_NE(std::string::npos,
              Captured().find("WQM: Warning: SmartImage: Someone is SETTING Empty Forced Bounds! Ignoring.\n"));
    EXPECT_EQ(0x09090909u, img->GetSmartImage()->GetFill());
    img->SetForcedBounds(ilTile(10, 10, 0, 100, 100, 1));
    EXPECT_FALSE(img->IsForcedBounds());
    EXPECT_EQ(0u, img->GetSmartImage()->GetFill());
    img->EnableForcedBounds(1);
    expectTile(ilTile(10, 10, 0, 100, 100, 1), img->getBounds());
    // Writing outside leaves the bounds forced and drops the outside part.
    const uint32_t v = 0xffffffffu;
    img->fillTile3D(0, 0, 0, 300, 300, 1, &v);
    expectTile(ilTile(10, 10, 0, 100, 100, 1), img->getBounds());
    EXPECT_EQ(0u, img->GetPixel(200, 200));
    EXPECT_EQ(v, img->GetPixel(50, 50));
}

TEST_F(SmartImageClass, AlphaRepairTouchesOnlyTheOffendingPages)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    // Valid premultiplied colour in one page, colour above alpha in another.
    const uint32_t ok = 0x80404040u, bad = 0x10121212u;
    img->fillTile3D(0, 0, 0, 128, 128, 1, &ok);
    img->fillTile3D(128, 0, 0, 10, 10, 1, &bad);
    img->ForceAlphaValid();
    EXPECT_EQ(ok, img->GetPixel(5, 5));
    const uint32_t repaired = img->GetPixel(130, 5);
    EXPECT_NE(0xffu, repaired >> 24) << "a page was forced opaque";
    EXPECT_GE(repaired >> 24, repaired & 0xff);

    // All valid: nothing changes.
    kr::TempReference<ilSmartImage> valid = new ilSmartImage(NullPixel);
    valid->fillTile3D(0, 0, 0, 300, 10, 1, &ok);
    valid->ForceAlphaValid();
    EXPECT_EQ(ok, valid->GetPixel(299, 9));

    // With the check on, a bad write is repaired when the check goes off.
    kr::TempReference<ilSmartImage> checked = new ilSmartImage(NullPixel);
    checked->SetCheckAlphaOnCopy(1);
    checked->fillTile3D(0, 0, 0, 10, 10, 1, &bad);
    EXPECT_EQ(0, checked->GetAlphaState());
    checked->SetCheckAlphaOnCopy(0);
    EXPECT_GE(checked->GetPixel(3, 3) >> 24, checked->GetPixel(3, 3) & 0xff);
}

TEST_F(SmartImageClass, FileSizeCountsSolidAndResidentPages)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    const uint32_t a = 0xff0000ffu, b = 0xff00ff00u;
    img->fillTile3D(0, 0, 0, 256, 128, 1, &a);
    img->fillTile3D(256, 0, 0, 128, 128, 1, &b);
    img->SetPixel(300, 5, a);
    int pages = 0;
    EXPECT_EQ(65656, img->GetImageFileSize(pages));
    EXPECT_EQ(3, pages);
    int solid = 0;
    EXPECT_EQ(3, img->GetNumPages(solid));
    EXPECT_EQ(2, solid);
}

TEST_F(SmartImageClass, FillTestsAndTransparency)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    const uint32_t opaque = 0xff203040u;
    img->fillTile3D(0, 0, 0, 256, 256, 1, &opaque);
    ilPixel value;
    EXPECT_TRUE(img->is_filled(value, 0));
    EXPECT_EQ(4, value.nc());
    EXPECT_EQ(0x40, int(value.getElem(0)));
    EXPECT_EQ(0xff, int(value.getElem(3)));
    EXPECT_EQ(SmartImgTransOpaque, img->TestTransparency(1));
    img->SetPixel(5, 5, 0);
    EXPECT_FALSE(img->is_filled(value, 0));
    EXPECT_TRUE(img->is_filled(ilTile(10, 10, 0, 20, 20, 1), value, 1));
    EXPECT_EQ(SmartImgTransMixed, img->TestTransparency(1));
    EXPECT_EQ(SmartImgTransOpaque, img->TestPageTransparency(200, 200, 1));
}

// --- Tile operations --------------------------------------------------------------------

using SmartImageTiles = PagedFixture;

TEST_F(SmartImageTiles, WholePageFillsHoldNoMemory)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    const int64_t before = usedBytes();
    const uint32_t v = 0x11223344u;
    ASSERT_EQ(ilStatusOk, img->fillTile3D(0, 0, 0, 256, 128, 1, &v));
    EXPECT_EQ(before, usedBytes());
    EXPECT_TRUE(img->FindPageFromOrigin(0, 0, 0)->IsSolidFilled(v));
    EXPECT_TRUE(img->FindPageFromOrigin(128, 0, 0)->IsSolidFilled(v));
    expectTile(ilTile(0, 0, 0, 256, 128, 1), img->getBounds());

    // A keep tile holding the whole fill changes nothing.
    const uint32_t w = 0x99999999u;
    const ilTile keep(0, 0, 0, 300, 300, 1);
    EXPECT_EQ(ilStatusOk, img->fillTile3D(10, 10, 0, 100, 100, 1, &w, nullptr, &keep));
    EXPECT_EQ(v, img->GetPixel(50, 50));
    // Otherwise only the part outside keep is filled.
    const ilTile inner(20, 20, 0, 10, 10, 1);
    img->fillTile3D(10, 10, 0, 30, 30, 1, &w, nullptr, &inner);
    EXPECT_EQ(w, img->GetPixel(15, 15));
    EXPECT_EQ(v, img->GetPixel(25, 25));
}

TEST_F(SmartImageTiles, PageAlignedCopiesShareRecords)
{
    kr::TempReference<ilSmartImage> src = new ilSmartImage(NullPixel);
    std::vector<uint32_t> pixels(size_t(384) * 256);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i * 2654435761u) | 0xff000000u;
    src->setSubTile3D(0, 0, 0, 384, 256, 1, pixels.data(), 0, 0, 0, 384, 256, 1);
    int refs[4];
    for (int i = 0; i < 4; ++i)
        refs[i] = src->FindPageFromOrigin(128 + 128 * (i % 2), 128 * (i / 2), 0)->GetRefCnt();

    kr::TempReference<ilSmartImage> dst = new ilSmartImage(NullPixel);
    const int64_t before = usedBytes();
    ASSERT_EQ(ilStatusOk, dst->copyTileCfg(0, 0, 0, 256, 256, 1, src.get(), 128, 0, 0, nullptr, 1));
    EXPECT_EQ(before, usedBytes());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(refs[i] + 1, src->FindPageFromOrigin(128 + 128 * (i % 2), 128 * (i / 2), 0)->GetRefCnt());
    EXPECT_EQ(pixels[size_t(7) * 384 + 128 + 9], dst->GetPixel(9, 7));
    expectTile(ilTile(0, 0, 0, 256, 256, 1), dst->getBounds());

    // An unaligned copy moves pixels.
    kr::TempReference<ilSmartImage> moved = new ilSmartImage(NullPixel);
    ASSERT_EQ(ilStatusOk, moved->copyTileCfg(0, 0, 0, 200, 100, 1, src.get(), 3, 5, 0, nullptr, 1));
    EXPECT_EQ(pixels[size_t(5 + 60) * 384 + 3 + 150], moved->GetPixel(150, 60));
}

// Copied back from a working copy seeded by the image (as a stroke's
// damage is), pages the copy did not change stay as they were: solid pages
// solid and in-memory pages on their own record, however the tile cuts
// them; only the changed page takes the copy's pixels.
TEST_F(SmartImageTiles, CopiesFromASeededCopyLeaveItsUnchangedPagesAlone)
{
    kr::TempReference<ilSmartImage> layer = new ilSmartImage(NullPixel);
    const uint32_t paper = 0xff203040u, ink = 0xff0000ffu;
    ASSERT_EQ(ilStatusOk, layer->fillTile3D(0, 0, 0, 384, 128, 1, &paper));
    std::vector<uint32_t> noise(size_t(128) * 128);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint32_t(i * 2654435761u) | 0xff000000u;
    ASSERT_EQ(ilStatusOk, layer->setSubTile3D(384, 0, 0, 128, 128, 1, noise.data(), 384, 0, 0, 128, 128, 1));
    const PageData* kept = layer->FindPageFromOrigin(384, 0, 0)->GetData();

    kr::TempReference<ilSmartImage> working = new ilSmartImage(layer.get(), 0, 0, 0, -1);
    working->SetPixelExp(130, 10, ink);
    const int64_t before = usedBytes();
    ASSERT_EQ(ilStatusOk, layer->copyTile3D(50, 5, 0, 400, 95, 1, working.get(), 50, 5, 0));
    for (int x : {0, 256})
        EXPECT_TRUE(layer->FindPageFromOrigin(x, 0, 0)->IsSolidFilled(paper)) << x;
    EXPECT_EQ(kept, layer->FindPageFromOrigin(384, 0, 0)->GetData());
    EXPECT_EQ(before + 65536, usedBytes());
    EXPECT_EQ(ink, layer->GetPixel(130, 10));
    EXPECT_EQ(paper, layer->GetPixel(131, 10));
    EXPECT_EQ(noise[size_t(50) * 128 + 16], layer->GetPixel(400, 50));
}

TEST_F(SmartImageTiles, CopyOutWritesTheFillOutsideTheBounds)
{
    kr::TempReference<ilSmartImage> src = new ilSmartImage(rgba(1, 2, 3, 4));
    const uint32_t v = 0xff808080u;
    src->fillTile3D(0, 0, 0, 50, 40, 1, &v);
    std::vector<uint32_t> buffer(size_t(100) * 40, 0xdeadbeefu);
    ilZTMemoryImg* out = new ilZTMemoryImg(buffer.data(), ilSize(100, 40, 1, 4), ilTypeUChar, ilOrderInterleaved, false);
    out->ref();
    ASSERT_EQ(ilStatusOk, src->copyTileCfg(0, 0, 0, 100, 40, 1, out, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(v, buffer[10]);
    EXPECT_EQ(v, buffer[39 * 100 + 49]);
    EXPECT_EQ(0x04030201u, buffer[60]);
    EXPECT_EQ(0x04030201u, buffer[39 * 100 + 99]);
    out->unref();
}

TEST_F(SmartImageTiles, ReadsOutsideTheBoundsCreateNoPage)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(gray(17));
    std::vector<uint8_t> buf(64 * 64, 0);
    ASSERT_EQ(ilStatusOk, img->getSubTile3D(5000, 5000, 0, 64, 64, 1, buf.data(), 5000, 5000, 0, 64, 64, 1));
    EXPECT_EQ(std::vector<uint8_t>(64 * 64, 17), buf);
    EXPECT_EQ(img->GetSmartImage()->GetDefaultPage(), img->FindPageFromOrigin(4992, 4992, 0));
    int solid;
    EXPECT_EQ(0, img->GetNumPages(solid));
}

TEST_F(SmartImageTiles, LockedPagesStayPutUntilUnlocked)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    ilLockRequest req[2];
    req[0].init(130, 5, 0, 0);
    req[1].init(-1, -1, 0, 0);
    ASSERT_EQ(ilStatusOk, img->lockPageSet(req, 512, 2));
    ASSERT_NE(nullptr, req[0].page);
    ASSERT_NE(nullptr, req[0].page->getData());
    EXPECT_EQ(128, req[0].page->pos.x);
    EXPECT_EQ(-128, req[1].page->pos.y);
    static_cast<uint32_t*>(req[0].page->getData())[3 + 128 * 4] = 0x12345678u;
    SmartImgPage* page = img->FindPageFromOrigin(128, 0, 0);
    EXPECT_EQ(255, page->GetPriority());
    expectTile(ilTile(-128, -128, 0, 384, 256, 1), img->GetWrittenArea());
    img->unlockPageSet(req, 2);
    EXPECT_EQ(nullptr, req[0].page);
    EXPECT_NE(255, page->GetPriority());
    EXPECT_EQ(0x12345678u, img->GetPixel(131, 4));

    // An image that was never set up refuses.
    ilSmartImage blank(0, nullptr);
    ilLockRequest one;
    EXPECT_NE(ilStatusOk, blank.lockPageSet(&one, 0, 1));
    EXPECT_EQ(nullptr, one.page);
}

TEST_F(SmartImageTiles, MergingGivesWrittenPagesToTheSeed)
{
    kr::TempReference<ilSmartImage> lone = new ilSmartImage(NullPixel);
    EXPECT_EQ(ilStatusInputCount, lone->merge_into_seed());

    kr::TempReference<ilSmartImage> seed = new ilSmartImage(NullPixel);
    const uint32_t base = 0xff000080u;
    seed->fillTile3D(0, 0, 0, 256, 256, 1, &base);
    kr::TempReference<ilSmartImage> layer = new ilSmartImage(seed.get());
    layer->SetPixel(10, 10, 0xffffffffu);
    layer->AddToBounds_(ilTile(10, 10, 0, 1, 1, 1));
    const uint32_t band = 0xff00ff00u;
    layer->fillTile3D(0, 200, 0, 256, 10, 1, &band);
    ASSERT_EQ(ilStatusOk, layer->merge_into_seed());
    EXPECT_EQ(band, seed->GetPixel(100, 205));
    EXPECT_EQ(0xffffffffu, seed->GetPixel(10, 10));
    EXPECT_EQ(base, seed->GetPixel(100, 100));
    EXPECT_EQ(layer->FindPageFromOrigin(0, 128, 0)->GetData(), seed->FindPageFromOrigin(0, 128, 0)->GetData());

    // A plain seed takes the pixels, and the caller hears that it is not a layer.
    std::vector<uint32_t> data(size_t(64) * 64, 0);
    ilZTMemoryImg* plain = new ilZTMemoryImg(data.data(), ilSize(64, 64, 1, 4), ilTypeUChar, ilOrderInterleaved, false);
    plain->ref();
    {
        kr::TempReference<ilSmartImage> over = new ilSmartImage(plain);
        const uint32_t v = 0x80808080u;
        over->fillTile3D(0, 0, 0, 8, 8, 1, &v);
        EXPECT_EQ(ilStatusUnsupported, over->merge_into_seed());
        EXPECT_NE(std::string::npos, Captured().find("WQM: ERROR: Mergeing with non-smart seed 0, 0,"));
        EXPECT_EQ(v, data[3 * 64 + 3]);
        over->SetSeedImage(nullptr);
    }
    plain->unref();
}

TEST_F(SmartImageTiles, SwappedPagesComeBackForLocksAndAreReplacedWhole)
{
    pagedtest::HostTotalKB() = 20 * 1024;  // an 8 MiB budget
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
    {
        kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
        writeDistinctPages(img.get());
        std::vector<uint32_t> tile(128 * 128);
        SmartImgPage* first = img->FindPageFromOrigin(0, 0, 0);
        ASSERT_TRUE(first->IsSwapped());

        ilLockRequest req;
        req.init(5, 5, 0, 0);
        ASSERT_EQ(ilStatusOk, img->lockPageSet(&req, 512, 1));
        EXPECT_TRUE(first->IsInMemory());
        EXPECT_EQ(0xff000000u | uint32_t(5 + 128 * 5), static_cast<uint32_t*>(req.page->getData())[5 + 128 * 5]);
        // Locked pages stay while others come and go.
        std::vector<uint32_t> out(128 * 128);
        for (int p = 1; p < 384; p += 7)
            img->getSubTile3D(128 * (p % 24), 128 * (p / 24), 0, 128, 128, 1, out.data(), 128 * (p % 24),
                              128 * (p / 24), 0, 128, 128, 1);
        EXPECT_TRUE(first->IsInMemory());
        img->unlockPageSet(&req, 1);

        // A swapped page that a write covers whole is not read back.
        SmartImgPage* third = img->FindPageFromOrigin(256, 0, 0);
        ASSERT_TRUE(third->IsSwapped());
        const int32_t misses = SmartImageCache::GetInstance()->Misses();
        std::fill(tile.begin(), tile.end(), 0x7f7f7f7fu);
        img->setSubTile3D(256, 0, 0, 128, 128, 1, tile.data(), 256, 0, 0, 128, 128, 1);
        EXPECT_EQ(misses, SmartImageCache::GetInstance()->Misses());
        EXPECT_EQ(0x7f7f7f7fu, img->GetPixel(300, 100));
        EXPECT_EQ(0xff000000u | uint32_t(3 * 16384 + 3), img->GetPixel(387, 0));
    }
    pagedtest::HostTotalKB() = 16 * 1024 * 1024;
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
}

TEST_F(SmartImageTiles, ChannelSelectionsCopyOnlyTheirChannels)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    const uint32_t base = 0x40302010u;
    img->fillTile3D(0, 0, 0, 300, 20, 1, &base);
    // Alpha only, from a one-channel mask.
    std::vector<uint8_t> alpha(size_t(300) * 20, 0xee);
    ilZTMemoryImg* mask = new ilZTMemoryImg(alpha.data(), ilSize(300, 20, 1, 1), ilTypeUChar, ilOrderInterleaved, false);
    mask->ref();
    const int32_t toAlpha[1] = {3};
    const ilConfig oneToAlpha(ilTypeUChar, ilOrderInterleaved, 1, toAlpha);
    ASSERT_EQ(ilStatusOk, img->setSubTile3D(0, 0, 0, 300, 20, 1, alpha.data(), 0, 0, 0, 300, 20, 1, &oneToAlpha));
    EXPECT_EQ(0xee302010u, img->GetPixel(299, 19));
    // Whole pages written with one channel keep the others.
    EXPECT_EQ(0xee302010u, img->GetPixel(5, 5));

    // Copy out the red channel alone into the mask.
    const int32_t red[1] = {0};
    const ilConfig redOnly(ilTypeUChar, ilOrderInterleaved, 1, red);
    ASSERT_EQ(ilStatusOk, img->copyTileCfg(0, 0, 0, 300, 20, 1, mask, 0, 0, 0, &redOnly, 0));
    EXPECT_EQ(0x10, alpha[size_t(19) * 300 + 299]);
    mask->unref();
}

// The pages where two images may differ: those that share a record or
// show the same pixels drop out, bounds that differ only over the fill
// included; what cannot be told page by page is said so.
TEST_F(SmartImageClass, DifferingAreaKeepsOnlyThePagesThatChanged)
{
    auto area = [](const ilTileManager& t) { return t.isEmpty() ? int64_t(0) : t.getArea(); };
    kr::TempReference<ilSmartImage> a = new ilSmartImage(NullPixel);
    a->SetPixelExp(5, 5, 0xff0000ffu);
    a->SetPixelExp(300, 200, 0xff00ff00u);
    const ilTile b = a->getBounds();
    // A copy of the whole pages shares them; one of the edge pages is copied.
    kr::TempReference<ilSmartImage> copy = new ilSmartImage(NullPixel);
    copy->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, a.get(), b.x, b.y, 0);
    ilTileManager same;
    ASSERT_TRUE(a->DifferingArea(copy.get(), same));
    EXPECT_EQ(area(same), 0);

    // One pixel more, and a page of its own changes.
    copy->SetPixelExp(140, 20, 0xffffffffu);
    ilTileManager one;
    ASSERT_TRUE(a->DifferingArea(copy.get(), one));
    EXPECT_TRUE(one.isIncluded(140, 20));
    EXPECT_FALSE(one.isIncluded(5, 5));
    EXPECT_FALSE(one.isIncluded(300, 200));
    EXPECT_LE(area(one), 128 * 128);
    ilTileManager back;
    ASSERT_TRUE(copy->DifferingArea(a.get(), back));
    EXPECT_TRUE(back.isIncluded(140, 20));
    EXPECT_LE(area(back), 128 * 128);

    // Only a far pixel apart: the bounds differ, the first page does not.
    kr::TempReference<ilSmartImage> small = new ilSmartImage(NullPixel);
    small->SetPixelExp(5, 5, 0xff0000ffu);
    ilTileManager far;
    ASSERT_TRUE(a->DifferingArea(small.get(), far));
    EXPECT_TRUE(far.isIncluded(300, 200));
    EXPECT_FALSE(far.isIncluded(5, 5));

    // Another fill reads otherwise everywhere: not told page by page.
    kr::TempReference<ilSmartImage> grey = new ilSmartImage(rgba(9, 9, 9, 9));
    ilTileManager unknown;
    EXPECT_FALSE(a->DifferingArea(grey.get(), unknown));
    // Images with no pixels at all differ nowhere.
    kr::TempReference<ilSmartImage> none1 = new ilSmartImage(NullPixel), none2 = new ilSmartImage(NullPixel);
    ilTileManager nothing;
    ASSERT_TRUE(none1->DifferingArea(none2.get(), nothing));
    EXPECT_EQ(area(nothing), 0);
}

// Pages kept out of memory (written to the swap file, or still in the seed
// they come from) are read where they are: same pixels drop out, other
// pixels count, and neither is made resident by the test.
TEST_F(SmartImageClass, DifferingAreaReadsPagesKeptOutOfMemory)
{
    auto area = [](const ilTileManager& t) { return t.isEmpty() ? int64_t(0) : t.getArea(); };
    // Two images of two pages each with the same pixels, in records of their own.
    auto painted = [](unsigned second) {
        kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
        for (int i = 0; i < 128; ++i) {
            img->SetPixelExp(i, 7, 0xff000000u | unsigned(i));
            img->SetPixelExp(130 + i % 100, 9, second);
        }
        return img;
    };
    // Under an 8 MiB budget, 24 MiB of other pages written after them send
    // the pages first written to the swap file.
    pagedtest::HostTotalKB() = 20 * 1024;
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
    auto crowdOut = [] {
        kr::TempReference<ilSmartImage> other = new ilSmartImage(NullPixel);
        writeDistinctPages(other.get());
        return other;
    };
    auto state = [](ilSmartImage* img, int x, int y) { return img->FindPageFromOrigin(x, y, 0)->GetData()->state; };
    struct Case {
        const char* name;
        unsigned second;    // the other image's pixels on its second page
        bool swapThis, swapOther;
        bool secondDiffers;
    };
    const Case cases[] = {
        {"one side swapped, same pixels", 0xff00ff00u, false, true, false},
        {"both sides swapped, same pixels", 0xff00ff00u, true, true, false},
        {"one side swapped, other pixels", 0xff0000ffu, false, true, true},
        {"both sides swapped, other pixels", 0xff0000ffu, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kr::TempReference<ilSmartImage> a = painted(0xff00ff00u), b = painted(c.second);
        kr::TempReference<ilSmartImage> crowd = crowdOut();
        // Read back, a page is resident again.
        if (!c.swapThis) {
            EXPECT_EQ(0xff000005u, a->GetPixel(5, 7));
            EXPECT_EQ(0xff00ff00u, a->GetPixel(140, 9));
        }
        for (const int x : {0, 128}) {
            ASSERT_EQ(c.swapThis ? PageSwapped : PageInMemory, state(a.get(), x, 0));
            ASSERT_EQ(c.swapOther ? PageSwapped : PageInMemory, state(b.get(), x, 0));
        }
        const ilTileManager out = differing(a.get(), b.get());
        EXPECT_FALSE(out.isIncluded(5, 7));
        EXPECT_EQ(c.secondDiffers, out.isIncluded(140, 9));
        EXPECT_EQ(area(out), c.secondDiffers ? int64_t(102) * 3 : 0);
        // Still where they were kept.
        EXPECT_EQ(PageSwapped, state(b.get(), 128, 0));
    }
    pagedtest::HostTotalKB() = 16 * 1024 * 1024;
    SmartImageCache::GetInstance()->ResetBudgetFromHost();

    // An image seeded from another shows the seed's pages until it writes
    // its own: only the page written differs.
    kr::TempReference<ilSmartImage> seed = painted(0xff00ff00u);
    kr::TempReference<ilSmartImage> seeded = new ilSmartImage(seed.get());
    EXPECT_EQ(area(differing(seeded.get(), seed.get())), 0);
    seeded->SetPixelExp(140, 9, 0xffffffffu);
    const ilTileManager written = differing(seeded.get(), seed.get());
    EXPECT_TRUE(written.isIncluded(140, 9));
    EXPECT_FALSE(written.isIncluded(5, 7));

    // A page still in a plain seed is read from it, and stays there.
    std::vector<uint32_t> data(size_t(256) * 128);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
    ilZTMemoryImg* plain = new ilZTMemoryImg(data.data(), ilSize(256, 128, 1, 4), ilTypeUChar, ilOrderInterleaved, false);
    plain->ref();
    {
        kr::TempReference<ilSmartImage> fromSeed = new ilSmartImage(plain);
        fromSeed->FindPageFromOrigin(128, 0, 0)->SetSeed(plain, 128, 0);
        kr::TempReference<ilSmartImage> copy = new ilSmartImage(NullPixel);
        copy->setSubTile3D(0, 0, 0, 256, 128, 1, data.data(), 0, 0, 0, 256, 128, 1);
        EXPECT_EQ(area(differing(fromSeed.get(), copy.get())), 0);
        EXPECT_EQ(PageFromSeed, fromSeed->FindPageFromOrigin(128, 0, 0)->GetData()->state);
        copy->SetPixelExp(200, 100, 0xff123456u);
        const ilTileManager other = differing(fromSeed.get(), copy.get());
        EXPECT_TRUE(other.isIncluded(200, 100));
        EXPECT_FALSE(other.isIncluded(5, 5));
        fromSeed->SetSeedImage(nullptr);
    }
    plain->unref();
}
