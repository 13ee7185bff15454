// The mask as a smart image, checked against a reference rasteriser on the
// pixels it calls wholly inside or outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/PagedImages/ScanLineFill.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

#if KR_HAVE_CAIRO
#include <cairo.h>
#endif

using pagedtest::PagedFixture;

namespace {

std::vector<LineSeg> fillingOutline(const std::vector<std::pair<float, float>>& p)
{
    std::vector<LineSeg> segs;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        segs.push_back(LineSeg{a.first, a.second, b.first - a.first, b.second - a.second});
    }
    return segs;
}

}  // namespace

using ScanLineFilling_ = PagedFixture;

TEST_F(ScanLineFilling_, SquareMaskInASmartImage)
{
    const auto segs = fillingOutline({{4.5f, 4.5f}, {14.5f, 4.5f}, {14.5f, 14.5f}, {4.5f, 14.5f}});
    kr::TempReference<ilSmartImage> img = ScanLineFilling(segs.data(), int(segs.size()), ilTile(0, 0, 20, 20));
    ASSERT_TRUE(img);
    EXPECT_EQ(1, img->getNumChans());
    EXPECT_EQ(0u, img->GetSmartImage()->GetFill());
    EXPECT_EQ(255u, img->GetPixel(9, 9));
    EXPECT_EQ(127u, img->GetPixel(9, 4));
    EXPECT_EQ(127u, img->GetPixel(14, 9));
    EXPECT_EQ(50u, img->GetPixel(4, 4));
    EXPECT_EQ(50u, img->GetPixel(14, 14));
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(0u, img->GetPixel(x, 19));
    EXPECT_EQ(0u, img->GetPixel(300, 300));

    // Offset tile: the mask sits at the tile's place.
    const auto pent = fillingOutline({{108, 205}, {115, 205}, {115, 215}, {108, 215}, {105, 210}});
    kr::TempReference<ilSmartImage> p = ScanLineFilling(pent.data(), int(pent.size()), ilTile(100, 200, 20, 20));
    ASSERT_TRUE(p);
    for (int x = 108; x <= 114; ++x)
        EXPECT_EQ(204u, p->GetPixel(x, 205)) << x;
    EXPECT_EQ(255u, p->GetPixel(110, 209));
}

TEST_F(ScanLineFilling_, RefusesMasksItCannotHold)
{
    const auto segs = fillingOutline({{1, 1}, {5, 1}, {5, 5}});
    EXPECT_FALSE(ScanLineFilling(segs.data(), 3, ilTile(0, 0, 40000, 40000)));
    kr::TempReference<ilSmartImage> empty = ScanLineFilling(segs.data(), 3, ilTile(0, 0, 0, 10));
    ASSERT_TRUE(empty);
    int solid;
    EXPECT_EQ(0, empty->GetNumPages(solid));
    kr::TempReference<ilSmartImage> none = ScanLineFilling(nullptr, 0, ilTile(0, 0, 8, 8));
    ASSERT_TRUE(none);
    EXPECT_EQ(0u, none->GetPixel(3, 3));
}

#if KR_HAVE_CAIRO
TEST_F(ScanLineFilling_, AgreesWithAReferenceFillInsideAndOutside)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 12; ++round) {
        // A star-shaped outline around the centre of a 96 x 80 tile.
        const int n = 5 + round * 7;
        std::vector<std::pair<float, float>> pts;
        for (int i = 0; i < n; ++i) {
            const float a = 6.2831853f * (float(i) + 0.8f * unit(rng)) / float(n);
            const float r = 8.0f + 26.0f * unit(rng);
            pts.push_back({48.3f + r * std::cos(a), 40.7f + r * std::sin(a)});
        }
        const auto segs = fillingOutline(pts);
        const int W = 96, H = 80;
        kr::TempReference<ilSmartImage> img = ScanLineFilling(segs.data(), int(segs.size()), ilTile(0, 0, W, H));
        ASSERT_TRUE(img);

        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
        cairo_t* cr = cairo_create(s);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr, pts[0].first, pts[0].second);
        for (size_t i = 1; i < pts.size(); ++i)
            cairo_line_to(cr, pts[i].first, pts[i].second);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_surface_flush(s);
        const unsigned char* ref = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        // Pixels next to an edge are estimated from a few samples; only those
        // whose whole neighbourhood the reference calls inside or outside
        // must agree exactly.
        auto uniform = [&](int x, int y) {
            const int v = ref[y * stride + x];
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    if (ref[(y + j) * stride + x + i] != v)
                        return -1;
            return v;
        };
        int inside = 0, outside = 0;
        for (int y = 1; y < H - 2; ++y)
            for (int x = 1; x < W - 1; ++x) {
                const int r = uniform(x, y);
                if (r == 255) {
                    EXPECT_EQ(255u, img->GetPixel(x, y)) << "round " << round << " at " << x << "," << y;
                    ++inside;
                } else if (r == 0) {
                    EXPECT_EQ(0u, img->GetPixel(x, y)) << "round " << round << " at " << x << "," << y;
                    ++outside;
                }
            }
        EXPECT_GT(inside, 100);
        EXPECT_GT(outside, 1000);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
}
#endif

// The mask of an outline well inside its tile does not depend on where the
// tile starts or how wide it is: tiles of every width around the
// eight-pixel steps of the smoothing passes, at several integer offsets,
// give the same pixels around a slanted shape with partly covered edges.
TEST_F(ScanLineFilling_, MaskDoesNotDependOnTheTileAroundIt)
{
    const auto segs = fillingOutline({{30.3f, 20.6f}, {41.7f, 27.2f}, {36.1f, 39.9f}, {22.4f, 33.5f}});
    auto maskOf = [&segs](const ilTile& t) {
        kr::TempReference<ilSmartImage> img = ScanLineFilling(segs.data(), int(segs.size()), t);
        std::vector<uint8_t> px(size_t(t.nx) * size_t(t.ny));
        if (img)
            img->getSubTile3D(t.x, t.y, 0, t.nx, t.ny, 1, px.data(), t.x, t.y, 0, t.nx, t.ny, 1);
        return px;
    };
    // The block 18..45 x 16..43 holds the shape with three pixels to spare.
    auto block = [](const std::vector<uint8_t>& px, const ilTile& t) {
        std::vector<uint8_t> b;
        for (int y = 16; y < 44; ++y)
            for (int x = 18; x < 46; ++x)
                b.push_back(px[size_t(y - t.y) * size_t(t.nx) + size_t(x - t.x)]);
        return b;
    };
    const ilTile ref(0, 0, 64, 64);
    const auto want = block(maskOf(ref), ref);
    int partial = 0;
    for (uint8_t v : want)
        partial += v > 0 && v < 255;
    ASSERT_GT(partial, 20);
    for (int x0 : {15, 14, 11, 7, 0})
        for (int y0 : {13, 9, 2})
            for (int extra = 0; extra <= 17; ++extra) {
                const ilTile t(x0, y0, 46 - x0 + extra, 44 - y0 + (extra % 5));
                ASSERT_EQ(want, block(maskOf(t), t)) << "tile at " << x0 << "," << y0 << " width " << t.nx;
            }
}

namespace {

// Star outlines with many spikes, a few with axis-parallel edges, over tiles
// whose widths are not multiples of the vector widths; with a reach past
// 0.5 the spikes run out over the tile's edges.
struct FillingCase {
    int segments;
    int w, h, x0, y0;
    bool square;
    float reach = 0.47f;
};

std::vector<LineSeg> fillingStar(const FillingCase& c)
{
    std::vector<std::pair<float, float>> pts;
    uint32_t s = 977u * uint32_t(c.segments) + uint32_t(c.w);
    const float cx = float(c.x0) + float(c.w) * 0.5f + 0.3f, cy = float(c.y0) + float(c.h) * 0.5f + 0.7f;
    const float rmax = c.reach * float(c.w < c.h ? c.w : c.h);
    for (int i = 0; i < c.segments; ++i) {
        s = s * 1664525u + 1013904223u;
        const float r = rmax * (0.25f + 0.75f * float(s >> 8) / 16777216.0f);
        const float a = 6.2831853f * float(i) / float(c.segments);
        float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (c.square) {
            // Whole and half pixel corners: crossings on scan lines, runs
            // along them.
            x = std::floor(x * 2.0f) * 0.5f;
            y = std::floor(y * 2.0f) * 0.5f;
        }
        pts.push_back({x, y});
    }
    return fillingOutline(pts);
}

uint64_t fillingHash(const std::vector<uint8_t>& px)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : px)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

std::vector<uint8_t> fillingTileMask(const std::vector<LineSeg>& segs, const ilTile& t)
{
    kr::TempReference<ilSmartImage> img = ScanLineFilling(segs.data(), int(segs.size()), t);
    std::vector<uint8_t> px(size_t(t.nx) * size_t(t.ny));
    EXPECT_TRUE(img);
    if (img)
        img->getSubTile3D(t.x, t.y, 0, t.nx, t.ny, 1, px.data(), t.x, t.y, 0, t.nx, t.ny, 1);
    return px;
}

std::vector<uint8_t> fillingMask(const std::vector<LineSeg>& segs, const FillingCase& c)
{
    return fillingTileMask(segs, ilTile(c.x0, c.y0, c.w, c.h));
}

const FillingCase kFillingCases[] = {
    {200, 512, 512, 0, 0, false},  {37, 93, 71, 5, 9, false},     {1500, 203, 251, -40, 17, false},
    {64, 130, 66, 300, -70, true}, {400, 255, 257, 0, 0, true},   {9, 33, 17, 0, 0, false},
    {300, 150, 140, 3, -2, false, 0.75f}, {120, 77, 300, 0, 0, true, 0.8f},
};

}  // namespace

// The masks of fixed outlines, pinned by checksum, on every vector level
// the processor has and without vectors: reworking the passes must not move
// a single byte.
TEST_F(ScanLineFilling_, MasksOfFixedOutlinesKeepTheirBytes)
{
    const uint64_t want[] = {0x6642deb681ed03afull, 0xe88f6527b0c2cbf4ull, 0xe044dc2ef30fd19bull,
                             0xff7415ca0ca09de8ull, 0x0e3d1a593a33a232ull, 0xc07f560f1e5499f6ull,
                             0x407bd2702b104654ull, 0x5a67bd196b80d28aull};
    static_assert(sizeof want / sizeof want[0] == sizeof kFillingCases / sizeof kFillingCases[0]);
    const int saved = blendSimdLevel();
    for (int level = 0; level <= 2; ++level) {
        blendSimdForceLevel(level);
        if (blendSimdLevel() != level)
            continue;
        for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) {
            const FillingCase& c = kFillingCases[i];
            const auto px = fillingMask(fillingStar(c), c);
            int partial = 0;
            for (uint8_t v : px)
                partial += v > 0 && v < 255;
            EXPECT_GT(partial, 10) << c.segments;
            EXPECT_EQ(want[i], fillingHash(px)) << "case " << i << " level " << level;
        }
    }
    blendSimdForceLevel(saved);
}

namespace {

// Outlines whose edges come and go in awkward ways as the lines advance.
struct WalkCase {
    const char* what;
    std::vector<LineSeg> segs;
    ilTile tile;
};

std::vector<WalkCase> walkCases()
{
    std::vector<WalkCase> cases;
    {
        // A top edge of teeth shorter than the line spacing, placed between
        // lines: each tooth's two edges start and end before the next line.
        std::vector<std::pair<float, float>> p = {{4.3f, 30.6f}, {4.3f, 10.3f}};
        for (int i = 0; i < 40; ++i)
            p.push_back({4.8f + 0.7f * float(i), i % 2 ? 10.3f : 10.45f});
        p.push_back({33.7f, 30.6f});
        cases.push_back({"teeth between lines", fillingOutline(p), ilTile(0, 0, 40, 40)});
    }
    {
        // A staircase with its treads on lines and quarter lines.
        std::vector<std::pair<float, float>> p = {{3.0f, 3.25f}};
        float x = 3.0f, y = 3.25f;
        for (int i = 0; i < 10; ++i) {
            x += 2.5f;
            p.push_back({x, y});
            y += i % 2 ? 1.75f : 2.0f;
            p.push_back({x, y});
        }
        p.push_back({3.0f, y});
        cases.push_back({"stairs on lines", fillingOutline(p), ilTile(0, 0, 36, 36)});
    }
    {
        // Sixty edges, zigzagging down and up, whose order reverses
        // between two lines: the ones going down all pass through one point
        // halfway, and so do the ones going up.
        std::vector<std::pair<float, float>> p;
        for (int i = 0; i < 30; ++i) {
            p.push_back({6.0f + 1.0f * float(i), 5.2f});
            p.push_back({36.0f - 1.0f * float(i) + 0.37f, 20.55f});
        }
        cases.push_back({"edges swapping at once", fillingOutline(p), ilTile(0, 0, 44, 26)});
    }
    {
        // A many-pointed star polygon whose edges cross everywhere.
        std::vector<std::pair<float, float>> p;
        for (int i = 0; i < 41; ++i) {
            const float a = 6.2831853f * float((i * 19) % 41) / 41.0f;
            p.push_back({30.4f + 26.0f * std::cos(a), 29.7f + 26.0f * std::sin(a)});
        }
        cases.push_back({"crossing star", fillingOutline(p), ilTile(0, 0, 61, 60)});
    }
    {
        // Larger than the tile on every side, with spikes coming in.
        std::vector<std::pair<float, float>> p;
        for (int i = 0; i < 24; ++i) {
            const float a = 6.2831853f * float(i) / 24.0f, r = i % 2 ? 70.0f : 8.5f;
            p.push_back({-3.6f + r * std::cos(a), 11.2f + r * std::sin(a)});
        }
        cases.push_back({"beyond the mask", fillingOutline(p), ilTile(-20, -6, 33, 35)});
    }
    return cases;
}

}  // namespace

// Edges that start and end between lines, treads on the lines, many
// crossings changing order between two lines and outlines past the tile
// keep the bytes they had when every cell's edges were sorted afresh. The
// segments' order is not part of the outline: shuffled, the mask stays.
TEST_F(ScanLineFilling_, EdgesComingAndGoingKeepTheMaskBytes)
{
    const uint64_t want[] = {0xbff868b8fe4d4466ull, 0x546ec0b8eebb9a5cull, 0x64ab30bd4baf49b5ull, 0x653f1aa36935c269ull,
                             0xd548942d9ab39dbcull};
    const auto cases = walkCases();
    ASSERT_EQ(sizeof want / sizeof want[0], cases.size());
    const int saved = blendSimdLevel();
    for (int level = 0; level <= 2; ++level) {
        blendSimdForceLevel(level);
        if (blendSimdLevel() != level)
            continue;
        for (size_t i = 0; i < cases.size(); ++i) {
            const WalkCase& c = cases[i];
            const auto px = fillingTileMask(c.segs, c.tile);
            int partial = 0, full = 0;
            for (uint8_t v : px) {
                partial += v > 0 && v < 255;
                full += v == 255;
            }
            EXPECT_GT(partial, 10) << c.what;
            EXPECT_GT(full, 10) << c.what;
            EXPECT_EQ(want[i], fillingHash(px)) << c.what << " level " << level << std::hex << " 0x" << fillingHash(px);
            auto shuffled = c.segs;
            std::mt19937 rng(uint32_t(i) + 7u);
            std::shuffle(shuffled.begin(), shuffled.end(), rng);
            EXPECT_EQ(px, fillingTileMask(shuffled, c.tile)) << c.what << " level " << level;
        }
    }
    blendSimdForceLevel(saved);
}

namespace {

// Outlines whose scan windows hold few crossings on wide lines, many
// crossings, or alternate between the two, and spans narrower than a pixel
// that share pixels with their neighbours.
std::vector<WalkCase> sparseCases()
{
    std::vector<WalkCase> cases;
    {
        // A wide slab over a comb of sixty teeth: few crossings per line at
        // the top, a hundred and twenty below.
        std::vector<std::pair<float, float>> p = {{2.3f, 2.2f}, {250.7f, 2.2f}, {250.7f, 20.6f}};
        for (int i = 59; i >= 0; --i) {
            const float x = 4.1f + 4.1f * float(i);
            p.push_back({x + 2.6f, 20.6f});
            p.push_back({x + 2.2f + 0.01f * float(i), 60.3f});
            p.push_back({x + 0.4f, 60.3f - 0.13f * float(i % 7)});
            p.push_back({x, 20.6f});
        }
        p.push_back({2.3f, 20.6f});
        cases.push_back({"slab over a comb", fillingOutline(p), ilTile(0, 0, 256, 64)});
        // The same turned on its side, for the column pass.
        std::vector<std::pair<float, float>> q;
        for (const auto& v : p)
            q.push_back({v.second, v.first});
        cases.push_back({"comb on its side", fillingOutline(q), ilTile(0, 0, 64, 256)});
    }
    {
        // Slanted slivers thinner than a pixel, a third of a pixel apart,
        // spread over a wide tile and joined below by a bar.
        std::vector<std::pair<float, float>> p = {{3.2f, 40.4f}};
        for (int i = 0; i < 6; ++i) {
            const float x = 8.3f + 61.7f * float(i);
            p.push_back({x, 40.4f});
            p.push_back({x + 9.1f, 3.3f});
            p.push_back({x + 9.1f + 0.27f, 3.3f});
            p.push_back({x + 0.27f + 0.02f * float(i), 40.4f});
            p.push_back({x + 0.61f, 40.4f});
            p.push_back({x + 0.61f + 9.1f, 5.7f});
            p.push_back({x + 0.61f + 9.1f + 0.31f, 5.7f});
            p.push_back({x + 0.92f, 40.4f});
        }
        p.push_back({390.6f, 40.4f});
        p.push_back({390.6f, 44.6f});
        p.push_back({3.2f, 44.6f});
        cases.push_back({"slivers sharing pixels", fillingOutline(p), ilTile(0, 0, 400, 48)});
    }
    {
        // A wavy ring of four hundred pieces, radius 140 +- 12.
        std::vector<std::pair<float, float>> p;
        for (int i = 0; i < 400; ++i) {
            const double a = 6.283185307179586 * double(i) / 400.0;
            const double r = 140.0 + 12.0 * std::sin(12.0 * a);
            p.push_back({float(160.3 + r * std::cos(a)), float(159.6 + r * std::sin(a))});
        }
        cases.push_back({"wavy ring", fillingOutline(p), ilTile(0, 0, 320, 320)});
    }
    return cases;
}

}  // namespace

// Wide lines with few crossings, lines with many, windows that go from one
// to the other and spans that share pixels keep their bytes on every vector
// level.
TEST_F(ScanLineFilling_, FewAndManyCrossingsPerLineKeepTheMaskBytes)
{
    const uint64_t want[] = {0xc43526dbcb565c12ull, 0x2018484593f2f124ull, 0xf8cfb906e42b1ca7ull, 0x864d76d56bc8f81full};
    const auto cases = sparseCases();
    ASSERT_EQ(sizeof want / sizeof want[0], cases.size());
    const int saved = blendSimdLevel();
    for (int level = 0; level <= 2; ++level) {
        blendSimdForceLevel(level);
        if (blendSimdLevel() != level)
            continue;
        for (size_t i = 0; i < cases.size(); ++i) {
            const WalkCase& c = cases[i];
            const auto px = fillingTileMask(c.segs, c.tile);
            int partial = 0, full = 0;
            for (uint8_t v : px) {
                partial += v > 0 && v < 255;
                full += v == 255;
            }
            EXPECT_GT(partial, 10) << c.what;
            EXPECT_GT(full, 10) << c.what;
            EXPECT_EQ(want[i], fillingHash(px)) << c.what << " level " << level << std::hex << " 0x" << fillingHash(px);
        }
    }
    blendSimdForceLevel(saved);
}
