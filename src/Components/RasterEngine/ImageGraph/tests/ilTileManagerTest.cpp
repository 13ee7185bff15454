/*
 * Tests sets of rectangles that record damaged image areas. appendTile adds just the pixels a set
 * does not cover yet, so its tiles stay disjoint and their areas add up to the number of pixels.
 * consolidateTiles gives up that exactness for cell-shaped tiles, and the page manager cuts a set
 * at page boundaries. The union of a set is cached and goes stale when an append is deferred;
 * updateCachedUnionTile or endQuickComputeMode brings it up to date. Expected results come from
 * pixel maps, worked cases and, where pixman is available, its regions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

#if defined(KR_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

std::vector<ilTile> tilesOf(const ilTileManager& m)
{
    const kr::vector<ilTile>& t = m.getTiles();
    return std::vector<ilTile>(t.begin(), t.end());
}

// Smallest rectangle around the tiles, worked out afresh to check the cached union. Reads t[0]
// first, so the set must not be empty. Far edges are exclusive: 10 x 10 tiles at (0, 0) and (25,
// 25) give 35 x 35 at (0, 0).
ilTile boundsOf(const ilTileManager& m)
{
    const kr::vector<ilTile>& t = m.getTiles();
    int32_t x0 = t[0].x, y0 = t[0].y, x1 = t[0].x + t[0].nx, y1 = t[0].y + t[0].ny;
    for (int i = 1; i < t.size(); ++i) {
        x0 = std::min(x0, t[i].x);
        y0 = std::min(y0, t[i].y);
        x1 = std::max(x1, t[i].x + t[i].nx);
        y1 = std::max(y1, t[i].y + t[i].ny);
    }
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

}  // namespace

TEST(ilTileManagerAppend, AStrokesDamageKeepsItsBoundsAndStaysSeparate)
{
    // Dabs along a wave, as a stroke's damage grows.
    ilTileManager m;
    // One byte per pixel, large enough for the wave: the dabs stay within columns 17 to 626 and
    // rows 51 to 309.
    std::vector<uint8_t> covered(700 * 400, 0);
    for (int i = 0; i < 600; ++i) {
        const int x = 20 + i, y = 180 + static_cast<int>(120 * std::sin(i * 0.05)), r = 3 + (i % 7);
        const ilTile dab(x - r, y - r, 0, 2 * r + 1, 2 * r + 1, 1);
        for (int yy = dab.y; yy < dab.y + dab.ny; ++yy)
            for (int xx = dab.x; xx < dab.x + dab.nx; ++xx)
                covered[size_t(yy) * 700 + xx] = 1;
        m.appendTile(dab);
        // Compared after each append, so a failure names the first dab that put the cached union
        // wrong.
        ASSERT_EQ(boundsOf(m), m.getUnionTile()) << "after dab " << i;
    }
    EXPECT_TRUE(m.isTilesSeparated());
    int64_t area = 0;
    for (uint8_t c : covered)
        area += c;
    EXPECT_EQ(area, m.getArea());
}

TEST(ilTileManagerAppend, AppendingASetAddsExactlyItsPixels)
{
    // A dab's damage arrives cut at page edges; whatever shortcut the append
    // takes, the set must cover the pixels of the pieces and nothing else.
    struct Case {
        const char* name;
        std::vector<ilTile> pieces;
    };
    // The first set fills its bounds, 64 + 88 + 88 + 121 = 361 = 19 x 19, so one rectangle could
    // stand for it; the second has 32 pixels in bounds of 36, as column 4 is free.
    const Case cases[] = {
        {"a dab cut at a page corner",
         {ilTile(120, 120, 0, 8, 8, 1), ilTile(128, 120, 0, 11, 8, 1), ilTile(120, 128, 0, 8, 11, 1),
          ilTile(128, 128, 0, 11, 11, 1)}},
        {"pieces with a gap", {ilTile(0, 0, 0, 4, 4, 1), ilTile(5, 0, 0, 4, 4, 1)}},
        // Installed as they stand: the areas add up to the bounds' though a
        // pixel is left out.
        {"overlapping pieces around a hole", {ilTile(0, 0, 0, 2, 1, 1), ilTile(0, 0, 0, 1, 2, 1)}},
    };
    for (const Case& c : cases) {
        ilTileManager pieces;
        kr::vector<ilTile> list;
        for (const ilTile& t : c.pieces)
            list.append(t);
        // Not appendTile, which would remove the overlap the third case is about.
        pieces.setTiles(list);
        // Overlaps the first piece of the dab in 4 x 3 pixels, so that case ends with 72 + 361 -
        // 12 = 421; it lies apart from the other two sets.
        ilTileManager m(ilTile(100, 124, 0, 24, 3, 1));  // something there already
        m.appendTile(pieces);
        std::vector<uint8_t> want(200 * 200, 0);
        for (int y = 124; y < 127; ++y)
            for (int x = 100; x < 124; ++x)
                want[size_t(y) * 200 + x] = 1;
        for (const ilTile& t : c.pieces)
            for (int y = t.y; y < t.y + t.ny; ++y)
                for (int x = t.x; x < t.x + t.nx; ++x)
                    want[size_t(y) * 200 + x] = 1;
        int64_t area = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                area += want[size_t(y) * 200 + x];
                ASSERT_EQ(want[size_t(y) * 200 + x] != 0, m.isIncluded(x, y)) << c.name << " at " << x << "," << y;
            }
        EXPECT_TRUE(m.isTilesSeparated()) << c.name;
        EXPECT_EQ(area, m.getArea()) << c.name;
        EXPECT_EQ(boundsOf(m), m.getUnionTile()) << c.name;
    }
}

TEST(ilTileManagerAppend, OverlapsAreFoundBehindWideTilesAndInUnsortedSets)
{
    struct Case {
        const char* name;
        std::vector<ilTile> set;
        ilTile added;
    };
    const Case cases[] = {
        // A wide tile far to the left still reaches the new one.
        {"wide tile behind narrow ones",
         {ilTile(0, 0, 0, 500, 10, 1), ilTile(300, 20, 0, 5, 5, 1), ilTile(400, 20, 0, 5, 5, 1)},
         ilTile(450, 5, 0, 20, 20, 1)},
        // A set given out of x order (as page regrouping gives it).
        {"unsorted set",
         {ilTile(0, 0, 0, 10, 10, 1), ilTile(-100, 0, 0, 10, 10, 1), ilTile(-50, 0, 0, 10, 10, 1)},
         ilTile(5, 5, 0, 20, 3, 1)},
        // Row by row, as a consolidated set lists its tiles: one past the
        // new tile's right edge comes before one it overlaps.
        {"unsorted set, a tile past the new one listed first",
         {ilTile(69, 5, 0, 58, 67, 1), ilTile(49, 15, 0, 20, 57, 1)},
         ilTile(20, 27, 0, 46, 47, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ilTileManager m;
        kr::vector<ilTile> set;
        int64_t area = 0;
        for (const ilTile& t : c.set) {
            set.append(t);
            area += int64_t(t.nx) * t.ny;
        }
        m.setTiles(set);
        m.appendTile(c.added);
        EXPECT_TRUE(m.isTilesSeparated());
        area += int64_t(c.added.nx) * c.added.ny;
        // Taking off each overlap by itself is right because the tiles given do not overlap one
        // another. In the first case that is 5050 + 400 - 20 x 5 = 5350.
        for (const ilTile& t : c.set) {
            const ilTile o = ilTileIntersection(t, c.added);
            if (o.nx > 0 && o.ny > 0)
                area -= int64_t(o.nx) * o.ny;
        }
        EXPECT_EQ(area, m.getArea());
        EXPECT_EQ(boundsOf(m), m.getUnionTile());
    }
}

TEST(ilTileManagerAppend, AddsOnlyWhatIsNotCovered)
{
    ilTileManager m(ilTile(0, 0, 0, 15, 15, 1));
    m.appendTile(ilTile(10, 10, 0, 10, 10, 1));
    // The old tile stays whole and the new one loses its 5 x 5 corner, leaving a 5 x 5 and a 5 x
    // 10 piece: 225 + 25 + 50 = 300.
    EXPECT_EQ((std::vector<ilTile>{ilTile(0, 0, 0, 15, 15, 1), ilTile(10, 15, 0, 5, 5, 1), ilTile(15, 10, 0, 5, 10, 1)}),
              tilesOf(m));
    EXPECT_EQ(300, m.getArea());
    EXPECT_TRUE(m.isTilesSeparated());
    EXPECT_EQ(ilTile(0, 0, 0, 20, 20, 1), m.getUnionTile());

    const std::vector<ilTile> before = tilesOf(m);
    m.appendTile(ilTile(1, 1, 0, 3, 3, 1));  // inside one tile
    m.appendTile(ilTile(40, 40, 0, 0, 5, 1));  // empty
    EXPECT_EQ(before, tilesOf(m));

    m.appendTile(ilTile(-5, -5, 0, 50, 50, 1));  // swallows everything
    EXPECT_EQ((std::vector<ilTile>{ilTile(-5, -5, 0, 50, 50, 1)}), tilesOf(m));
}

TEST(ilTileManagerAppend, NeighboursStayWholeAndEdgesTouch)
{
    ilTileManager m(ilTile(0, 0, 0, 10, 10, 1));
    EXPECT_TRUE(m.isIntersected(ilTile(10, 0, 0, 10, 10, 1)));  // shares an edge
    m.appendTile(ilTile(10, 0, 0, 10, 10, 1));
    // Touching tiles are not joined, though together they form a rectangle.
    EXPECT_EQ(2, m.getTiles().size());
    EXPECT_TRUE(m.isTilesSeparated());
    // Unlike isIntersected, isIncluded treats the far edges as outside: 19 is in, 20 is not.
    EXPECT_FALSE(m.isIncluded(20, 5));
    EXPECT_TRUE(m.isIncluded(19, 9));
    EXPECT_FALSE(m.isIncluded(5, 10));

    ilTileManager thin;
    kr::vector<ilTile> one;
    one.append(ilTile(0, 0, 0, 5, 0, 1));
    thin.setTiles(one);
    // isEmpty asks whether there are tiles, not pixels, and setTiles keeps this one although its
    // height is 0.
    EXPECT_FALSE(thin.isEmpty());
    EXPECT_TRUE(ilTileManager().isEmpty());
}

TEST(ilTileManagerAppend, DeferredAppendsAreSeenByIntersectionTests)
{
    ilTileManager m(ilTile(0, 0, 0, 10, 10, 1));
    // The second argument defers the update of the cached union; the tile itself is stored at
    // once.
    m.appendTile(ilTile(100, 100, 0, 10, 10, 1), true);
    // The cached union is stale until updated, yet damage there is found.
    EXPECT_EQ(ilTile(0, 0, 0, 10, 10, 1), m.getUnionTile());
    EXPECT_TRUE(m.isIntersected(ilTile(105, 105, 0, 2, 2, 1)));
    ilTileManager other(ilTile(104, 104, 0, 3, 3, 1));
    EXPECT_TRUE(m.isIntersected(other));
    m.updateCachedUnionTile();
    EXPECT_EQ(ilTile(0, 0, 0, 110, 110, 1), m.getUnionTile());
    // Inside the union but touching neither tile, so the union alone must not decide.
    EXPECT_FALSE(m.isIntersected(ilTile(50, 50, 0, 2, 2, 1)));
}

TEST(ilTileManagerConsolidate, WorkedExamples)
{
    // The first two results fit cells of 20 pixels counted from the bounds' corner and cut at the
    // bounds. In the first, 30 x 40 makes two columns and two rows; the cell at (20, 20) is hit by
    // no tile, and the left two join into one of 20 x 40. The smaller sets lie in a single cell,
    // whose cut shape is their bounds.
    struct Case {
        std::vector<ilTile> in;
        std::vector<ilTile> out;
    } cases[] = {
        {{ilTile(0, 0, 0, 30, 10, 1), ilTile(0, 10, 0, 10, 30, 1)},
         {ilTile(0, 0, 0, 20, 40, 1), ilTile(20, 0, 0, 10, 20, 1)}},
        {{ilTile(0, 0, 0, 10, 10, 1), ilTile(25, 25, 0, 10, 10, 1)},
         {ilTile(0, 0, 0, 20, 20, 1), ilTile(20, 20, 0, 15, 15, 1)}},
        {{ilTile(0, 0, 0, 5, 5, 1), ilTile(12, 0, 0, 5, 5, 1)}, {ilTile(0, 0, 0, 17, 5, 1)}},
        {{ilTile(3, 3, 0, 4, 4, 1)}, {ilTile(3, 3, 0, 4, 4, 1)}},
        {{ilTile(0, 0, 0, 4, 4, 1), ilTile(2, 2, 0, 4, 4, 1)}, {ilTile(0, 0, 0, 6, 6, 1)}},
    };
    for (const Case& c : cases) {
        ilTileManager m;
        kr::vector<ilTile> v;
        for (const ilTile& t : c.in)
            v.append(t);
        m.setTiles(v);
        m.consolidateTiles(10);
        EXPECT_EQ(c.out, tilesOf(m));
    }
    ilTileManager q;
    q.startQuickComputeMode();
    q.appendTile(ilTile(0, 0, 0, 30, 10, 1), true);
    q.appendTile(ilTile(0, 10, 0, 10, 30, 1), true);
    q.appendTile(ilTile(0, 0, 0, 0, 30, 1), true);  // refused even now
    EXPECT_EQ(2, q.getTiles().size());
    // Leaves the mode, consolidates and brings the union up to date, so no further call is needed
    // before reading it.
    q.endQuickComputeMode(10);
    EXPECT_FALSE(q.isQuickComputeMode());
    EXPECT_EQ(2, q.getTiles().size());
    EXPECT_EQ(ilTile(0, 0, 0, 30, 40, 1), q.getUnionTile());
}

TEST(ilTileManagerConsolidate, TilesCroppedAwayAreLeftOut)
{
    struct Case {
        const char* name;
        std::vector<ilTile> set;
        int64_t area;  // what the consolidated set covers at least
    };
    // A negative nx is what cropTo leaves of a tile outside the crop, so consolidating has to cope
    // with it; here it must not cost the 30 x 30 tile any pixel.
    const Case cases[] = {
        {"a cropped tile left of its start cell", {ilTile(0, 0, 0, 30, 30, 1), ilTile(20, 0, 0, -15, 5, 1)}, 900},
        {"only cropped tiles", {ilTile(0, 0, 0, -30, 50, 1), ilTile(10, 0, 0, -30, 50, 1)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kr::vector<ilTile> set;
        for (const ilTile& t : c.set)
            set.append(t);
        ilTileManager m;
        m.setTiles(set);
        m.consolidateTiles(10);
        int64_t area = 0;
        for (int i = 0; i < m.getTiles().size(); ++i)
            if (m.getTiles()[i].nx > 0 && m.getTiles()[i].ny > 0)
                area += int64_t(m.getTiles()[i].nx) * m.getTiles()[i].ny;
        // Not equality, since a consolidated tile may cover more than its inputs.
        EXPECT_GE(area, c.area);
        if (c.area > 0) {
            EXPECT_TRUE(m.isIncluded(29, 29));
        }
    }
}

TEST(ilTileManagerCopy, CopiesCropAndSplits)
{
    ilTileManager m(ilTile(0, 0, 0, 20, 20, 1));
    m.appendTile(ilTile(30, 0, 0, 5, 5, 1));
    ilTileManager c(m);
    EXPECT_TRUE(c.isEqual(m));
    c.cropTo(ilTile(0, 0, 0, 10, 10, 1));
    EXPECT_EQ(ilTile(0, 0, 0, 10, 10, 1), c.getTiles()[0]);
    EXPECT_LT(c.getTiles()[1].nx, 0);  // cropped away but kept
    EXPECT_FALSE(c.isEqual(m));
    c = m;
    EXPECT_TRUE(c.isEqual(m));

    kr::vector<ilTile> out;
    // Gives the parts of the second tile outside the first: 36 - 4 = 32 pixels in four pieces.
    // Equal tiles give none.
    ilTileManager::splitTile(out, ilTile(2, 2, 0, 2, 2, 1), ilTile(0, 0, 0, 6, 6, 1));
    EXPECT_EQ(4, out.size());
    int64_t area = 0;
    for (int i = 0; i < out.size(); ++i)
        area += int64_t(out[i].nx) * out[i].ny;
    EXPECT_EQ(32, area);
    out.clear();
    ilTileManager::splitTile(out, ilTile(0, 0, 0, 6, 6, 1), ilTile(0, 0, 0, 6, 6, 1));
    EXPECT_EQ(0, out.size());
}

TEST(ilPageTileManager, CutsTilesAtPageBoundaries)
{
    ilPageTileManager pages;
    pages.init(ilTileManager(ilTile(100, 100, 0, 100, 100, 1)));
    const kr::vector<ilPageTileManager::Page*>& p = pages.getPages();
    ASSERT_EQ(4, p.size());
    // Pages are 128 pixels wide and high and come column by column. 100 to 199 is cut into 28
    // pixels before 128 and 72 from there on, so the areas are 784 + 2016 + 2016 + 5184 = 10000.
    const int expect[4][4] = {{0, 0, 28, 28}, {0, 128, 28, 72}, {128, 0, 72, 28}, {128, 128, 72, 72}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expect[i][0], p[i]->getOrigin().x);
        EXPECT_EQ(expect[i][1], p[i]->getOrigin().y);
        ASSERT_EQ(1, p[i]->getTiles().size());
        EXPECT_EQ(expect[i][2], p[i]->getTiles()[0].nx);
        EXPECT_EQ(expect[i][3], p[i]->getTiles()[0].ny);
    }
    EXPECT_EQ(10000, pages.getArea());
    EXPECT_EQ(p[3], pages.findPageForCoord(199, 130));
    EXPECT_EQ(nullptr, pages.findPageForCoord(-1, 0));

    pages.init(ilTileManager(ilTile(0, 0, 0, 256, 256, 1)));
    EXPECT_EQ(4, pages.numPagesMade());  // the first init's pages, reused

    ilTileManager back;
    back.setTiles(pages);
    EXPECT_EQ(65536, back.getArea());

    // Origins round towards minus infinity, not towards zero as plain integer division does: -1
    // belongs to page -128 and -129 to page -256, while -128 is its own origin.
    EXPECT_EQ(-128, ilPageTileManager::findPageOrigin(-1, 127).x);
    EXPECT_EQ(0, ilPageTileManager::findPageOrigin(-1, 127).y);
    EXPECT_EQ(128, ilPageTileManager::findPageOrigin(128, -129).x);
    EXPECT_EQ(-256, ilPageTileManager::findPageOrigin(128, -129).y);
    EXPECT_EQ(-128, ilPageTileManager::findPageOrigin(-128, 0).x);
    EXPECT_EQ(779u, ilPageOrigin(128, 256).getHashCode());
}

#if defined(KR_HAVE_PIXMAN)

namespace {

// Ties a pixman region to a scope. Pass it by reference: a member-wise copy would have two
// destructors release the same data.
struct Region {
    pixman_region32_t r;
    Region() { pixman_region32_init(&r); }
    ~Region() { pixman_region32_fini(&r); }
    void add(const ilTile& t) { pixman_region32_union_rect(&r, &r, t.x, t.y, t.nx, t.ny); }
};

// Compares a set with the pixman union of the inputs. With exact it has to be the same region;
// without, it may be larger but must miss nothing. Either way its tiles must be disjoint and its
// area right.
void expectSameRegionNoOverlap(const std::vector<ilTile>& inputs, const ilTileManager& m, bool exact)
{
    Region want, got;
    for (const ilTile& t : inputs)
        want.add(t);
    for (int i = 0; i < m.getTiles().size(); ++i)
        got.add(m.getTiles()[i]);
    if (exact) {
        EXPECT_TRUE(pixman_region32_equal(&want.r, &got.r));
    } else {
        // A consolidated set covers every input and stays within the cells.
        Region missing;
        pixman_region32_subtract(&missing.r, &want.r, &got.r);
        EXPECT_FALSE(pixman_region32_not_empty(&missing.r));
    }
    EXPECT_TRUE(m.isTilesSeparated());
    int64_t area = 0;
    int n = 0;
    // Pixman's boxes do not overlap and have exclusive x2 and y2, so their areas add up to the
    // region's. The array belongs to got and is not freed here.
    const pixman_box32_t* boxes = pixman_region32_rectangles(&got.r, &n);
    for (int i = 0; i < n; ++i)
        area += int64_t(boxes[i].x2 - boxes[i].x1) * (boxes[i].y2 - boxes[i].y1);
    EXPECT_EQ(area, m.getArea());  // no area counted twice
}

}  // namespace

TEST(ilTileManagerOracle, RandomAppendsMatchPixmanRegions)
{
    // A fixed seed, so a failing round can be run again with the same tiles.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> pos(-200, 800), size(1, 120);
    for (int round = 0; round < 40; ++round) {
        std::vector<ilTile> in;
        ilTileManager normal, quick;
        quick.startQuickComputeMode();
        const int n = 5 + round * 3;
        for (int i = 0; i < n; ++i) {
            const ilTile t(pos(rng), pos(rng), 0, size(rng), size(rng), 1);
            in.push_back(t);
            normal.appendTile(t, (i & 1) != 0);
            quick.appendTile(t, true);
        }
        normal.updateCachedUnionTile();
        expectSameRegionNoOverlap(in, normal, true);
        quick.endQuickComputeMode(10);
        expectSameRegionNoOverlap(in, quick, false);
        // Appended to after consolidating (its tiles row by row, not in x
        // order), and so is a copy of it: every pixel still in one tile.
        std::vector<ilTile> more = in;
        // Consolidating may cover more than the inputs, so the tiles now in the set count as given
        // for the comparisons after it.
        for (const ilTile& t : quick.getTiles())
            more.push_back(t);
        ilTileManager copied(quick);
        for (int i = 0; i < 4; ++i) {
            const ilTile t(pos(rng), pos(rng), 0, size(rng), size(rng), 1);
            more.push_back(t);
            quick.appendTile(t);
            copied.appendTile(t);
        }
        expectSameRegionNoOverlap(more, quick, true);
        expectSameRegionNoOverlap(more, copied, true);

        ilPageTileManager pages;
        // Cuts the set at page edges and gathers it again, which must not change the region.
        pages.init(normal);
        ilTileManager regrouped;
        regrouped.setTiles(pages);
        expectSameRegionNoOverlap(in, regrouped, true);
        // Page by page is no x order either.
        std::vector<ilTile> grown = in;
        for (int i = 0; i < 4; ++i) {
            const ilTile t(pos(rng), pos(rng), 0, size(rng), size(rng), 1);
            grown.push_back(t);
            regrouped.appendTile(t);
        }
        expectSameRegionNoOverlap(grown, regrouped, true);
    }
}

#else

// Keeps the test's name in builds without pixman and reports it as skipped.
TEST(ilTileManagerOracle, RandomAppendsMatchPixmanRegions) { GTEST_SKIP() << "pixman is not available in this build"; }

#endif
