// A paged image's count of changes: every road that may change its pixels
// moves it and no read does, and the reduced levels, which skip an image
// whose count stands, still follow every change.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::PagedFixture;

namespace {

ilPixel changeEmpty()
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    return ilPixel(ilTypeUChar, 4, zero);
}

// Premultiplied strokes over five pages a side from (-60, 20), a solid
// block among them and empty pages between.
void changePaint(ilSmartImage& image, uint32_t salt)
{
    const int x0 = -60, y0 = 20, w = 600, h = 560;
    std::vector<uint32_t> row(size_t(w), 0u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool block = x >= 300 && y < 200;
            const uint32_t a = block ? 255u : ((uint32_t(x * 3 + y * 5) + salt) % 256u) * uint32_t((x / 50) % 2);
            const uint32_t r = block ? 40u : a * uint32_t(x % 7) / 7u, g = block ? 200u : a * uint32_t(y % 5) / 5u;
            row[size_t(x)] = r | g << 8 | (a / 2) << 16 | a << 24;
        }
        image.setTile(x0, y0 + y, w, 1, row.data());
    }
}

uint64_t changesOf(ilSmartImage& image)
{
    return image.GetSmartImage()->GetChangeCount();
}

// Where a level kept up parts from the same level made afresh from the
// image (made whole, the first time it is asked for).
std::string changeApart(ilSmartImage& image, ReducedLevels& kept, int k)
{
    ReducedLevels fresh(k);
    if (!fresh.update(image, k) || !kept.level(k))
        return "no level";
    const ilTile a = ReducedLevels::reducedArea(ilTile(-512, -512, 0, 2048, 2048, 1), k);
    std::vector<uint32_t> want(size_t(a.nx) * size_t(a.ny)), got(want.size());
    fresh.level(k)->getTile(a.x, a.y, a.nx, a.ny, want.data());
    kept.level(k)->getTile(a.x, a.y, a.nx, a.ny, got.data());
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i])
            return "level pixel (" + std::to_string(a.x + int(i % size_t(a.nx))) + ", " +
                   std::to_string(a.y + int(i / size_t(a.nx))) + ") kept " + std::to_string(got[i]) +
                   ", made afresh " + std::to_string(want[i]);
    return std::string();
}

constexpr uint32_t kChangeInk = 0xff3060c0u;

struct ChangeCase {
    const char* what;
    std::function<void(ilSmartImage& image, ilSmartImage& other)> change;
};

// Every road by which the pixels of a layer change: the tools' writes,
// undo's pages taken back whole from its record, a load's pages put in
// place, the brush's locked pages, the bounds and the fill.
std::vector<ChangeCase> changeCases()
{
    return {
        {"rows written", [](ilSmartImage& i, ilSmartImage&) {
             std::vector<uint32_t> px(40 * 3, kChangeInk);
             i.setTile(100, 200, 40, 3, px.data());
         }},
        {"an area filled", [](ilSmartImage& i, ilSmartImage&) { i.fillTile3D(10, 10, 0, 300, 20, 1, &kChangeInk); }},
        {"a pixel set", [](ilSmartImage& i, ilSmartImage&) { i.SetPixel(257, 301, kChangeInk); }},
        {"pages taken whole from another image", [](ilSmartImage& i, ilSmartImage& o) {
             i.copyTile3D(128, 128, 0, 256, 128, 1, &o, 128, 128, 0);
         }},
        {"pixels copied from another image", [](ilSmartImage& i, ilSmartImage& o) {
             i.copyTile3D(70, 90, 0, 50, 60, 1, &o, 75, 91, 0);
         }},
        {"a page made solid in place", [](ilSmartImage& i, ilSmartImage&) {
             i.GetSmartImage()->FindPageFromOrigin(256, 256, 1)->MakeFilled(kChangeInk, 4);
         }},
        {"a page locked and written", [](ilSmartImage& i, ilSmartImage&) {
             ilLockRequest r;
             r.init(384, 128, 0, 0);
             if (i.lockPageSet(&r, 512, 1) != ilStatusOk || r.status != ilStatusOk || !r.page->getData())
                 return;
             auto* px = static_cast<uint32_t*>(r.page->getData());
             for (int k = 0; k < 128; ++k)
                 px[k * 129] = kChangeInk;
             i.unlockPageSet(&r, 1);
         }},
        {"another fill", [](ilSmartImage& i, ilSmartImage&) {
             const uint8_t grey[4] = {9, 9, 9, 255};
             i.setFill(ilPixel(ilTypeUChar, 4, grey));
         }},
        {"the bounds cut", [](ilSmartImage& i, ilSmartImage&) {
             const ilTile b = i.getBounds();
             i.SetBounds_(ilTile(b.x, b.y, 0, b.nx - 200, b.ny - 77, 1), 0);
         }},
    };
}

} // namespace

using ChangeCount = PagedFixture;

// Each road that changes the pixels moves the count; reading them in every
// way the page's drawing does leaves it, and two tables never share an
// identity.
TEST_F(ChangeCount, EveryChangeMovesItAndNoReadDoes)
{
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.what);
        kr::TempReference<ilSmartImage> image(new ilSmartImage(changeEmpty())), other(new ilSmartImage(changeEmpty()));
        changePaint(*image, 1);
        changePaint(*other, 77);
        const uint64_t before = changesOf(*image);
        c.change(*image, *other);
        EXPECT_GT(changesOf(*image), before);
    }

    kr::TempReference<ilSmartImage> image(new ilSmartImage(changeEmpty())), other(new ilSmartImage(changeEmpty()));
    changePaint(*image, 1);
    changePaint(*other, 77);
    EXPECT_NE(image->GetSmartImage()->GetIdentity(), other->GetSmartImage()->GetIdentity());
    const uint64_t before = changesOf(*image);
    std::vector<uint32_t> px(size_t(700) * 700);
    image->getTile(-100, 0, 700, 700, px.data());
    EXPECT_EQ(image->GetPixel(10, 30), px[size_t(30) * 700 + 110]);
    ilPixel value;
    image->is_filled(ilTile(300, 20, 0, 128, 128, 1), value, 1);
    image->getBounds();
    image->TestTransparency(0);
    int solid = 0;
    image->GetNumPages(solid);
    ilTileManager differing;
    EXPECT_TRUE(image->DifferingArea(other.get(), differing));
    // Copied out: into another image, its pages shared, and pixel by pixel.
    kr::TempReference<ilSmartImage> copy(new ilSmartImage(changeEmpty()));
    copy->copyTile3D(-128, 0, 0, 768, 640, 1, image.get(), -128, 0, 0);
    copy->copyTile3D(3, 5, 0, 100, 100, 1, image.get(), 1, 2, 0);
    ilSmartImage* one = image.get();
    ilSmartImage::ExpandStoredAhead(&one, 1, image->getBounds());
    // Locked to be read, as the blends read their inputs.
    for (const int x : {256, 0}) {
        ilLockRequest r;
        r.init(x, 128, 0, 0);
        ASSERT_EQ(image->lockPageSet(&r, 256, 1), ilStatusOk);
        ASSERT_EQ(r.status, ilStatusOk);
        image->unlockPageSet(&r, 1);
    }
    ReducedLevels levels(3);
    ASSERT_TRUE(levels.update(*image, 2));
    EXPECT_EQ(changesOf(*image), before);
}

// The levels kept of an image follow every change the count tells of, at
// the level asked for and the others kept; an update with nothing asked of
// the image since compares nothing and makes nothing.
TEST_F(ChangeCount, TheLevelsFollowEveryChangeAndSkipAnImageLeftAsItWas)
{
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.what);
        kr::TempReference<ilSmartImage> image(new ilSmartImage(changeEmpty())), other(new ilSmartImage(changeEmpty()));
        changePaint(*image, 1);
        changePaint(*other, 77);
        ReducedLevels levels(3);
        ASSERT_TRUE(levels.update(*image, 1));
        ASSERT_TRUE(levels.update(*image, 2));
        const int64_t compared = ReducedLevels::imagesCompared();
        std::vector<uint32_t> px(size_t(600) * 560);
        image->getTile(-60, 20, 600, 560, px.data());
        ASSERT_TRUE(levels.update(*image, 2));
        EXPECT_EQ(ReducedLevels::imagesCompared(), compared);
        EXPECT_EQ(levels.lastPagesMade(), 0);

        c.change(*image, *other);
        ASSERT_TRUE(levels.update(*image, 2));
        EXPECT_EQ(ReducedLevels::imagesCompared(), compared + 1);
        EXPECT_EQ(changeApart(*image, levels, 2), "");
        ASSERT_TRUE(levels.update(*image, 1));
        EXPECT_EQ(changeApart(*image, levels, 1), "");
    }
}

// Another image of the same history given to the same levels, its count
// equal and its pixels not, is told apart by its table and compared.
TEST_F(ChangeCount, AnotherImageOfTheSameCountIsComparedPageByPage)
{
    kr::TempReference<ilSmartImage> first(new ilSmartImage(changeEmpty())), second(new ilSmartImage(changeEmpty()));
    changePaint(*first, 1);
    changePaint(*second, 90);
    ASSERT_EQ(changesOf(*first), changesOf(*second));
    ReducedLevels levels(2);
    ASSERT_TRUE(levels.update(*first, 2));
    ASSERT_TRUE(levels.update(*second, 2));
    EXPECT_EQ(changeApart(*second, levels, 2), "");
}

// Pixels set one by one move the count once a page, not once a pixel,
// and still every time after a look at the image (the levels share the
// pages they saw): the levels follow each pixel. Reading moves nothing.
TEST_F(ChangeCount, PixelsSetMoveItOnceAPageAndAfterEveryLook)
{
    kr::TempReference<ilSmartImage> image(new ilSmartImage(changeEmpty()));
    changePaint(*image, 1);
    ReducedLevels levels(2);
    ASSERT_TRUE(levels.update(*image, 1));
    const uint64_t looked = changesOf(*image);
    image->SetPixel(200, 150, kChangeInk);
    const uint64_t first = changesOf(*image);
    EXPECT_GT(first, looked);
    // The same page again, and a read of it.
    image->SetPixel(201, 150, kChangeInk);
    image->SetPixel(202, 151, kChangeInk);
    EXPECT_EQ(image->GetPixel(201, 150), kChangeInk);
    EXPECT_EQ(changesOf(*image), first) << "each pixel of one page moved the count";
    ASSERT_TRUE(levels.update(*image, 1));
    EXPECT_EQ(changeApart(*image, levels, 1), "");
    // Looked at: the next pixel of that page moves it again.
    const uint64_t second = changesOf(*image);
    image->SetPixel(203, 151, 0xff102030u);
    EXPECT_GT(changesOf(*image), second);
    ASSERT_TRUE(levels.update(*image, 1));
    EXPECT_EQ(changeApart(*image, levels, 1), "");
    // Another page.
    const uint64_t third = changesOf(*image);
    image->SetPixel(-40, 400, kChangeInk);
    EXPECT_GT(changesOf(*image), third);
    ASSERT_TRUE(levels.update(*image, 1));
    EXPECT_EQ(changeApart(*image, levels, 1), "");
}

// The repair of colour above alpha writes the pages it mends: the count
// moves, and levels made before the repair follow it. Both roads: the
// repair of each page by what is wrong with it (as the alpha check's end
// runs it) and one mode for every page (bumped alpha, premultiplied
// colour; forced opaque also makes the pixels beyond the bounds opaque,
// which no level shows).
TEST_F(ChangeCount, TheAlphaRepairMovesItAndTheLevelsFollow)
{
    const uint32_t bad = 0x10c01212u;
    for (const int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        kr::TempReference<ilSmartImage> image(new ilSmartImage(changeEmpty()));
        changePaint(*image, 1);
        image->SetCheckAlphaOnCopy(1);
        image->fillTile3D(130, 140, 0, 60, 30, 1, &bad);
        ReducedLevels levels(2);
        ASSERT_TRUE(levels.update(*image, 1));
        ASSERT_TRUE(levels.update(*image, 2));
        const uint64_t before = changesOf(*image);
        if (mode == 0)
            image->SetCheckAlphaOnCopy(0);
        else
            image->ForceAlphaValid(mode);
        ASSERT_NE(image->GetPixel(150, 150), bad) << "nothing was repaired";
        EXPECT_GT(changesOf(*image), before);
        ASSERT_TRUE(levels.update(*image, 2));
        EXPECT_EQ(changeApart(*image, levels, 2), "");
        ASSERT_TRUE(levels.update(*image, 1));
        EXPECT_EQ(changeApart(*image, levels, 1), "");
    }
}
