// A reduced level of a paged image against a reduction of its pixels read
// whole: made at once, and brought up to date after each change only where
// it changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::PagedFixture;

namespace {

// Pixels of an area read whole, chans bytes a pixel.
struct LevelPixels {
    ilTile area;
    int chans = 4;
    std::vector<uint8_t> bytes;
    uint8_t at(int x, int y, int c) const
    {
        return bytes[(size_t(y - area.y) * size_t(area.nx) + size_t(x - area.x)) * size_t(chans) + size_t(c)];
    }
};

LevelPixels levelRead(ilSmartImage& image, const ilTile& area)
{
    LevelPixels p;
    p.area = area;
    p.chans = image.getNumChans();
    p.bytes.assign(size_t(area.nx) * size_t(area.ny) * size_t(p.chans), 0);
    image.getTile(area.x, area.y, area.nx, area.ny, p.bytes.data());
    return p;
}

// Level k of pixels read whole: the mean of each square of 2^k, rounded.
LevelPixels levelReduce(const LevelPixels& from, int k)
{
    LevelPixels to;
    to.area = ReducedLevels::reducedArea(from.area, k);
    to.chans = from.chans;
    to.bytes.assign(size_t(to.area.nx) * size_t(to.area.ny) * size_t(to.chans), 0);
    const int side = 1 << k;
    const auto read = [&](int x, int y, int c) -> unsigned {
        const bool in = x >= from.area.x && y >= from.area.y && x < from.area.x + from.area.nx &&
                        y < from.area.y + from.area.ny;
        return in ? from.at(x, y, c) : 0u;
    };
    for (int y = to.area.y; y < to.area.y + to.area.ny; ++y)
        for (int x = to.area.x; x < to.area.x + to.area.nx; ++x)
            for (int c = 0; c < to.chans; ++c) {
                unsigned sum = 0;
                for (int j = 0; j < side; ++j)
                    for (int i = 0; i < side; ++i)
                        sum += read(x * side + i, y * side + j, c);
                to.bytes[(size_t(y - to.area.y) * size_t(to.area.nx) + size_t(x - to.area.x)) *
                             size_t(to.chans) +
                         size_t(c)] = uint8_t((sum + unsigned(side * side) / 2) / unsigned(side * side));
            }
    return to;
}

// Where the level kept parts from the image's pixels reduced whole.
std::string levelApart(ilSmartImage& image, const ReducedLevels& levels, int k, const ilTile& area)
{
    if (k < 1 || !levels.level(k))
        return "no level kept";
    // Read on whole squares of the level.
    const int64_t step = int64_t(1) << k;
    const int64_t x0 = (int64_t(area.x) >> k) * step, y0 = (int64_t(area.y) >> k) * step;
    const int64_t x1 = int64_t(area.x) + area.nx, y1 = int64_t(area.y) + area.ny;
    const ilTile whole(int(x0), int(y0), 0, int((x1 - x0 + step - 1) / step * step),
                       int((y1 - y0 + step - 1) / step * step), 1);
    const LevelPixels want = levelReduce(levelRead(image, whole), k);
    const LevelPixels got = levelRead(*levels.level(k), want.area);
    for (size_t i = 0; i < got.bytes.size(); ++i)
        if (got.bytes[i] != want.bytes[i]) {
            const size_t px = i / size_t(want.chans);
            char why[160];
            std::snprintf(why, sizeof why, "level %d at (%d, %d) channel %d: %u, the whole reduction %u", k,
                          want.area.x + int(px % size_t(want.area.nx)),
                          want.area.y + int(px / size_t(want.area.nx)), int(i % size_t(want.chans)),
                          unsigned(got.bytes[i]), unsigned(want.bytes[i]));
            return why;
        }
    return std::string();
}

// Strokes of colour with soft edges, a solid block and empty pages
// between, from the origin given; premultiplied where there are four
// channels.
void levelPaint(ilSmartImage& image, int x0, int y0, int w, int h, uint32_t salt)
{
    const int chans = image.getNumChans();
    std::vector<uint8_t> row(size_t(w) * size_t(chans));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool block = x >= w / 2 && y < h / 3;
            const unsigned a =
                block ? 255u : unsigned((x * 3 + y * 5 + int(salt)) % 256) * unsigned((x / 40) % 2);
            uint8_t* p = row.data() + size_t(x) * size_t(chans);
            if (chans == 1) {
                p[0] = uint8_t(a);
                continue;
            }
            p[0] = uint8_t(block ? 40u : (a * unsigned(x % 7)) / 7);
            p[1] = uint8_t(block ? 200u : (a * unsigned(y % 5)) / 5);
            p[2] = uint8_t(block ? 90u : (a * ((unsigned(x + y) + salt) % 3)) / 3);
            p[3] = uint8_t(a);
        }
        image.setTile(x0, y0 + y, w, 1, row.data());
    }
}

ilPixel levelEmpty(int chans)
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    return ilPixel(ilTypeUChar, chans, zero);
}

} // namespace

using ReducedLevelsTest = PagedFixture;

// Each level equals the image reduced whole, for four channels and one,
// from the origin and from below it, across pages and not on their edges;
// asking for another level makes it whole and keeps the others.
TEST_F(ReducedLevelsTest, ALevelIsTheImageReducedWhole)
{
    struct Case {
        int chans, x, y, w, h;
    };
    const Case cases[] = {{4, 0, 0, 700, 530}, {4, -300, -77, 611, 409}, {1, 13, -200, 517, 260}};
    for (const Case& c : cases) {
        kr::TempReference<ilSmartImage> image(new ilSmartImage(levelEmpty(c.chans)));
        levelPaint(*image, c.x, c.y, c.w, c.h, 3);
        ReducedLevels levels(5);
        // Level 5 sums more than two channels of a word can hold apart.
        for (int k : {1, 3, 2, 4, 5}) {
            SCOPED_TRACE(testing::Message()
                         << c.chans << " channels at (" << c.x << ", " << c.y << "), level " << k);
            ASSERT_TRUE(levels.update(*image, k));
            EXPECT_TRUE(levels.keeps(k));
            EXPECT_EQ(levels.kept(), 1);
            EXPECT_EQ(levelApart(*image, levels, k, image->getBounds()), "");
        }
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(levelApart(*image, levels, k, image->getBounds()), "") << "level " << k << " kept";
    }
}

// After each change the level equals the image reduced whole, and only
// its pages over what changed were made again.
TEST_F(ReducedLevelsTest, AnUpdateRemakesWhatChangedAndEndsAsTheWholeReduction)
{
    kr::TempReference<ilSmartImage> image(new ilSmartImage(levelEmpty(4)));
    levelPaint(*image, -100, 0, 1200, 900, 1);
    ReducedLevels levels(3);
    ASSERT_TRUE(levels.update(*image, 1));
    EXPECT_GT(levels.lastPagesMade(), 20);
    const ilTile first = image->getBounds();

    // Nothing changed: nothing made.
    ASSERT_TRUE(levels.update(*image, 1));
    EXPECT_EQ(levels.lastPagesMade(), 0);

    struct Step {
        const char* what;
        ilTile area;
        uint32_t value;
        int64_t mostPages;
    };
    // A dab inside a page, one across four pages, an area cleared, and
    // paint far outside the bounds the image had (the page where the
    // bounds ended is told by its pixels and may be made again).
    const Step steps[] = {
        {"a dab in one page", ilTile(300, 300, 0, 9, 9, 1), 0xff2040a0u, 1},
        {"a dab across pages", ilTile(250, 250, 0, 12, 12, 1), 0x80102030u, 4},
        {"an area cleared", ilTile(-100, 0, 0, 700, 300, 1), 0u, 15},
        {"paint far out", ilTile(1900, 1500, 0, 40, 40, 1), 0xffffffffu, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const uint8_t bytes[4] = {uint8_t(s.value), uint8_t(s.value >> 8), uint8_t(s.value >> 16),
                                  uint8_t(s.value >> 24)};
        image->fillTile3D(s.area.x, s.area.y, 0, s.area.nx, s.area.ny, 1, bytes);
        ASSERT_TRUE(levels.update(*image, 1));
        EXPECT_GE(levels.lastPagesMade(), 1);
        EXPECT_LE(levels.lastPagesMade(), s.mostPages);
        // The pages said to be made cover the level's pixels over the change.
        ASSERT_EQ(int64_t(levels.lastMade().size()), levels.lastPagesMade());
        const ilTile at = ReducedLevels::reducedArea(s.area, 1);
        for (int y = at.y; y < at.y + at.ny; ++y)
            for (int x = at.x; x < at.x + at.nx; ++x) {
                bool covered = false;
                for (const ilTile& t : levels.lastMade())
                    covered = covered || (x >= t.x && x < t.x + t.nx && y >= t.y && y < t.y + t.ny);
                ASSERT_TRUE(covered) << "level pixel " << x << ", " << y;
            }
        ilTile both = first;
        both.nx = 2000 - both.x;
        both.ny = 1600 - both.y;
        EXPECT_EQ(levelApart(*image, levels, 1, both), "");
    }
}

// Every level kept is brought up from the pages that changed, whichever
// is asked for: a change read once more per level over its own pages, a
// level asked again reads nothing, and none is made whole again.
TEST_F(ReducedLevelsTest, EveryLevelKeptIsBroughtUpFromTheChangedPagesAlone)
{
    kr::TempReference<ilSmartImage> image(new ilSmartImage(levelEmpty(4)));
    levelPaint(*image, 0, 0, 1024, 1024, 4);
    ReducedLevels levels(4);
    int64_t read = ReducedLevels::pagesRead();
    ASSERT_TRUE(levels.update(*image, 1));
    const int64_t whole = ReducedLevels::pagesRead() - read;
    EXPECT_GT(whole, 32);
    for (int k : {2, 4})
        ASSERT_TRUE(levels.update(*image, k));
    read = ReducedLevels::pagesRead();
    ASSERT_TRUE(levels.update(*image, 2));
    EXPECT_EQ(ReducedLevels::pagesRead() - read, 0) << "a level asked again";
    EXPECT_EQ(levels.lastPagesMade(), 0);

    // A dab within one page of the image: each of the three levels reads
    // that page alone, once (not the others its level page covers), and
    // only level 4, asked for, says what it made.
    const uint8_t red[4] = {200, 10, 10, 255};
    image->fillTile3D(530, 270, 0, 20, 20, 1, red);
    read = ReducedLevels::pagesRead();
    ASSERT_TRUE(levels.update(*image, 4));
    EXPECT_EQ(ReducedLevels::pagesRead() - read, 3);
    EXPECT_EQ(levels.lastPagesMade(), 1);
    for (int k : {1, 2, 4})
        EXPECT_EQ(levelApart(*image, levels, k, image->getBounds()), "") << "level " << k;
    // A level first asked for now is made whole, the others left.
    read = ReducedLevels::pagesRead();
    ASSERT_TRUE(levels.update(*image, 3));
    EXPECT_LE(ReducedLevels::pagesRead() - read, whole) << "every page of the image, once at most";
    EXPECT_GT(ReducedLevels::pagesRead() - read, 32);
    EXPECT_EQ(levelApart(*image, levels, 3, image->getBounds()), "");
}

// A level made ahead in pieces, a row of its pages a call: not kept until
// whole, a change meanwhile in a row made and in one not yet made both
// shown, the update that asks for it makes only what is left, and each
// page of the image is read once for it but where it changed.
TEST_F(ReducedLevelsTest, ALevelMadeInPiecesEndsAsTheWholeReduction)
{
    kr::TempReference<ilSmartImage> image(new ilSmartImage(levelEmpty(4)));
    // Level 1 of 1024 x 800: 512 x 400, four rows of level pages.
    levelPaint(*image, 0, 0, 1024, 800, 6);
    ReducedLevels levels(3);
    ASSERT_TRUE(levels.update(*image, 2));
    int64_t read = ReducedLevels::pagesRead();
    EXPECT_FALSE(levels.prepare(*image, 1, 1));
    EXPECT_EQ(levels.lastPagesMade(), 4) << "one row of level pages";
    EXPECT_FALSE(levels.keeps(1));
    EXPECT_TRUE(levels.keeps(2));
    EXPECT_EQ(levels.kept(), 1);
    const int64_t firstRow = ReducedLevels::pagesRead() - read;
    EXPECT_EQ(firstRow, 16) << "the two rows of the image's pages under it";
    // Paint in the row made and in the last row, not made yet.
    const uint8_t blue[4] = {10, 20, 200, 255};
    image->fillTile3D(60, 40, 0, 30, 30, 1, blue);
    image->fillTile3D(700, 700, 0, 30, 30, 1, blue);
    read = ReducedLevels::pagesRead();
    EXPECT_FALSE(levels.prepare(*image, 1, 1));
    // The second row, and the changed page of the first.
    EXPECT_EQ(levels.lastPagesMade(), 5);
    EXPECT_EQ(levels.lastMade().size(), 5u);
    // Nothing new made: only what changed brought up (level 2's too).
    EXPECT_FALSE(levels.prepare(*image, 1, 0));
    EXPECT_EQ(levels.lastPagesMade(), 0);
    EXPECT_EQ(levelApart(*image, levels, 2, image->getBounds()), "");
    // The update makes the two rows left, whole: the paint in them shown.
    ASSERT_TRUE(levels.update(*image, 1));
    EXPECT_EQ(levels.lastPagesMade(), 8);
    EXPECT_TRUE(levels.keeps(1));
    EXPECT_EQ(levelApart(*image, levels, 1, image->getBounds()), "");
    EXPECT_EQ(levelApart(*image, levels, 2, image->getBounds()), "");
    // Every page of the image (8 x 7) read once for level 1, the painted
    // page of the first row once more, and the two painted once for level 2.
    EXPECT_EQ(ReducedLevels::pagesRead() - read + firstRow, 8 * 7 + 1 + 2);
    read = ReducedLevels::pagesRead();
    ASSERT_TRUE(levels.update(*image, 1));
    EXPECT_EQ(ReducedLevels::pagesRead() - read, 0);
    // Made whole ahead, prepare says so and an update makes nothing.
    EXPECT_TRUE(levels.prepare(*image, 3, 10));
    EXPECT_TRUE(levels.keeps(3));
    ASSERT_TRUE(levels.update(*image, 3));
    EXPECT_EQ(levels.lastPagesMade(), 0);
    EXPECT_EQ(levelApart(*image, levels, 3, image->getBounds()), "");
}

// An image of another fill cannot be told apart page by page: its level
// is made whole, and still equals its reduction.
TEST_F(ReducedLevelsTest, AnotherFillRemakesTheLevelsWhole)
{
    kr::TempReference<ilSmartImage> image(new ilSmartImage(levelEmpty(4)));
    levelPaint(*image, 0, 0, 300, 300, 2);
    ReducedLevels levels(2);
    ASSERT_TRUE(levels.update(*image, 2));
    const uint8_t grey[4] = {60, 60, 60, 255};
    kr::TempReference<ilSmartImage> other(new ilSmartImage(ilPixel(ilTypeUChar, 4, grey)));
    levelPaint(*other, 64, 64, 200, 100, 5);
    ASSERT_TRUE(levels.update(*other, 2));
    EXPECT_EQ(levelApart(*other, levels, 2, ilTile(0, 0, 0, 512, 512, 1)), "");
    // Past the levels it keeps: none, and the others stay.
    EXPECT_FALSE(levels.update(*other, 3));
    EXPECT_EQ(levels.level(3), nullptr);
    EXPECT_EQ(levelApart(*other, levels, 2, ilTile(0, 0, 0, 512, 512, 1)), "");
}

// One rule for the level a picture is drawn at, at rest and held: none
// from one half up, held too; below it the canvas's own (the most reduced
// level still at least as large as the view), or coarser where the change
// is too large for it.
TEST(ReducedLevelsChoice, TheLevelIsTheCanvassOrOneWhereTheChangeStaysWithinItsBudget)
{
    struct Case {
        double zoom;
        int64_t dirty;
        int most, level;
    };
    const int64_t budget = ReducedLevels::kHeldPixels, page = int64_t(4096) * 4096;
    ASSERT_EQ(budget, int64_t(1) << 20);
    const Case cases[] = {
        // At rest: the canvas's level.
        {4.0, 0, 5, 0},
        {2.0, 0, 5, 0},
        {1.0, 0, 5, 0},
        {0.75, 0, 5, 0},
        {0.5, 0, 5, 0},      // from one half up, the page's own pixels
        {0.4999, 0, 5, 1},   // below it, the first halving
        {0.26, 0, 5, 1},
        {0.25, 0, 5, 2},
        {0.196, 0, 5, 2},
        {0.125, 0, 5, 3},
        {0.124, 0, 5, 3},
        {0.1, 0, 5, 3},
        {1e-6, 0, 5, 5},
        {0.0, 0, 3, 3},
        {0.1, 0, 2, 2},
        {0.3, 0, 0, 0},
        {0.5, -5, 5, 0},     // nothing changed
        {0.3, -5, 5, 1},
        // Held from one half up: the page's own pixels, however large
        // the change (what is in view is the view's pixels at most).
        {1.0, 100 * 100, 5, 0},
        {1.0, budget + 1, 5, 0},
        {1.0, page, 5, 0},
        {1.0, int64_t(1) << 40, 9, 0},
        {4.0, page, 5, 0},
        {2.0, page, 5, 0},
        {0.75, page, 5, 0},
        {0.5, page, 5, 0},
        // Below it: the canvas's level, or coarser past the budget.
        {0.4999, 100 * 100, 5, 1},       // the canvas's level wins
        {0.4999, budget << 2, 5, 1},
        {0.4999, (budget << 2) + 1, 5, 2},
        {0.4999, page, 5, 2},
        {0.4999, page + 1, 5, 3},
        {0.4999, int64_t(1) << 40, 5, 5},   // never past the most
        {0.4999, int64_t(1) << 40, 9, 6},   // nor past six
        {0.4999, page, 1, 1},
        {0.26, page, 5, 2},              // fitted: its level is too fine for the whole
        {0.26, 200 * 200, 5, 1},
        {0.125, page, 5, 3},             // the canvas's level is coarse enough
        {0.1, page, 5, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReducedLevels::heldLevelFor(c.zoom, c.dirty, c.most), c.level)
            << "zoom " << c.zoom << ", " << c.dirty << " changed, of " << c.most;
}

// The area a level covers holds every pixel the image's area reaches.
TEST(ReducedLevelsChoice, TheAreaOfALevelHoldsEveryPixelTheImagesAreaReaches)
{
    const ilTile a = ReducedLevels::reducedArea(ilTile(-5, 3, 0, 10, 6, 1), 2);
    EXPECT_EQ(a.x, -2);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.nx, 4);
    EXPECT_EQ(a.ny, 3);
}
