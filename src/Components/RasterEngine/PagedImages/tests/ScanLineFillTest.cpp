#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/PagedImages/ScanLineFill.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

// Closed outline through the points, one segment per edge.
std::vector<LineSeg> scanTestOutline(std::initializer_list<std::pair<float, float>> pts)
{
    std::vector<std::pair<float, float>> p(pts);
    std::vector<LineSeg> segs;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        segs.push_back(LineSeg{a.first, a.second, b.first - a.first, b.second - a.second});
    }
    return segs;
}

std::vector<uint8_t> scanTestMask(const std::vector<LineSeg>& segs, const ilTile& tile, bool both = true)
{
    std::vector<InvDelta> inv(segs.size());
    ComputeInvDeltas(segs.data(), inv.data(), int(segs.size()));
    std::vector<uint8_t> mask(size_t(tile.nx) * size_t(tile.ny), 0);
    EXPECT_TRUE(HorizontalScan(segs.data(), inv.data(), int(segs.size()), tile, mask.data()));
    if (both) {
        EXPECT_TRUE(VerticalScan(segs.data(), inv.data(), int(segs.size()), tile, mask.data()));
    }
    return mask;
}

}  // namespace

TEST(ScanLineFill, SquareHasFullInsideHalfEdgesAndCorners)
{
    const auto segs = scanTestOutline({{4.5f, 4.5f}, {14.5f, 4.5f}, {14.5f, 14.5f}, {4.5f, 14.5f}});
    const ilTile tile(0, 0, 20, 20);
    const auto horiz = scanTestMask(segs, tile, false);
    EXPECT_EQ(102, horiz[4 * 20 + 8]);
    const auto m = scanTestMask(segs, tile);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inX = x >= 5 && x <= 13, inY = y >= 5 && y <= 13;
            const bool edgeX = x == 4 || x == 14, edgeY = y == 4 || y == 14;
            int want = 0;
            if (inX && inY)
                want = 255;
            else if ((inX && edgeY) || (edgeX && inY))
                want = 127;
            else if (edgeX && edgeY)
                want = 50;
            EXPECT_EQ(want, m[size_t(y * 20 + x)]) << x << "," << y;
        }
    }
}

TEST(ScanLineFill, VerticesOnScanLines)
{
    // Pentagon: y = 10 meets the left vertex (odd count, moved); the top edge
    // lies on y = 5 and adds nothing there.
    const auto pent = scanTestOutline({{8, 5}, {15, 5}, {15, 15}, {8, 15}, {5, 10}});
    const auto m = scanTestMask(pent, ilTile(0, 0, 20, 20), false);
    for (int x = 8; x <= 14; ++x)
        EXPECT_EQ(204, m[size_t(5 * 20 + x)]) << x;
    for (int y = 9; y <= 10; ++y)
        for (int x = 6; x <= 14; ++x)
            EXPECT_EQ(255, m[size_t(y * 20 + x)]) << x << "," << y;

    // Diamond: y = 10 passes through both side vertices: two empty spans.
    const auto dia = scanTestOutline({{10, 5}, {15, 10}, {10, 15}, {5, 10}});
    const auto d = scanTestMask(dia, ilTile(0, 0, 20, 20), false);
    EXPECT_EQ(204, d[size_t(9 * 20 + 10)]);
    EXPECT_EQ(204, d[size_t(10 * 20 + 10)]);
}

TEST(ScanLineFill, NarrowSpans)
{
    struct Case {
        float x0, x1;
        int want;  // horizontal-pass value of pixel 2 in row 2
    } cases[] = {
        {2.25f, 2.75f, 127},    // half a pixel: 127 per sample
        {2.5f, 2.5015f, 0},     // under 1/255 of a pixel
    };
    for (const Case& c : cases) {
        const auto segs = scanTestOutline({{c.x0, 1.0f}, {c.x1, 1.0f}, {c.x1, 6.0f}, {c.x0, 6.0f}});
        const auto m = scanTestMask(segs, ilTile(0, 0, 6, 8), false);
        EXPECT_EQ(c.want, m[2 * 6 + 2]) << c.x0;
    }
}

TEST(ScanLineFill, MoreCrossingsThanAFixedListHeld)
{
    // 3000 thin bars cross each row 6000 times.
    std::vector<LineSeg> segs;
    for (int i = 0; i < 3000; ++i) {
        const float x = 1.0f + 4.0f * float(i);
        for (const LineSeg& s : scanTestOutline({{x, 0.5f}, {x + 2, 0.5f}, {x + 2, 3.5f}, {x, 3.5f}}))
            segs.push_back(s);
    }
    const ilTile tile(0, 0, 12004, 5);
    const auto m = scanTestMask(segs, tile, false);
    for (int i : {0, 1500, 2999}) {
        EXPECT_EQ(255, m[size_t(2 * 12004 + 1 + 4 * i)]) << i;
        EXPECT_EQ(0, m[size_t(2 * 12004 + 3 + 4 * i)]) << i;
    }
}

// The vertical pass over a mask of noise in a few levels (many neighbours
// of 0 and 255, chains of rewritten pixels along rows and columns) stores
// on every vector level what it stores without vectors.
TEST(ScanLineFill, VerticalPassOverNoiseMatchesTheScalarRule)
{
    struct Case {
        int w, h, segments;
    } cases[] = {{64, 64, 40}, {67, 45, 13}, {18, 33, 7}, {3, 20, 5}, {131, 17, 90}, {40, 3, 6}};
    const int saved = blendSimdLevel();
    std::mt19937 rng(5);
    const uint8_t levels[] = {0, 0, 255, 255, 30, 60, 90, 128, 200, 250};
    for (const Case& c : cases) {
        std::vector<std::pair<float, float>> pts;
        for (int i = 0; i < c.segments; ++i) {
            const float a = 6.2831853f * float(i) / float(c.segments);
            const float r = 0.2f + 0.5f * float(rng() % 1000) / 1000.0f;
            pts.push_back({float(c.w) * (0.5f + r * std::cos(a)), float(c.h) * (0.5f + r * std::sin(a))});
        }
        std::vector<LineSeg> segs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            segs.push_back(LineSeg{a.first, a.second, b.first - a.first, b.second - a.second});
        }
        std::vector<InvDelta> inv(segs.size());
        ComputeInvDeltas(segs.data(), inv.data(), int(segs.size()));
        std::vector<uint8_t> noise(size_t(c.w) * size_t(c.h));
        for (uint8_t& v : noise)
            v = levels[rng() % (sizeof levels)];
        const ilTile tile(0, 0, c.w, c.h);
        std::vector<uint8_t> want;
        for (int level = 0; level <= 2; ++level) {
            blendSimdForceLevel(level);
            if (blendSimdLevel() != level)
                continue;
            // With and without an outline: the row rule alone, then both.
            for (int n : {0, int(segs.size())}) {
                std::vector<uint8_t> m = noise;
                EXPECT_TRUE(VerticalScan(segs.data(), inv.data(), n, tile, m.data()));
                if (level == 0) {
                    if (c.w > 4 || n > 0) {
                        EXPECT_NE(noise, m) << c.w << "x" << c.h;
                    }
                    want.insert(want.end(), m.begin(), m.end());
                } else {
                    const size_t off = n ? m.size() : 0;
                    EXPECT_TRUE(std::equal(m.begin(), m.end(), want.begin() + ptrdiff_t(off)))
                        << c.w << "x" << c.h << " level " << level << " segments " << n;
                }
            }
        }
    }
    blendSimdForceLevel(saved);
}

// Outline points that are not numbers or lie very far off must not send a
// crossing or a cell outside the line: the sanitizer builds catch that. A
// segment that is not a number at all changes nothing.
TEST(ScanLineFill, NonFiniteAndFarOffPointsStayInsideTheMask)
{
    const float nan = std::nanf(""), inf = INFINITY;
    const ilTile tile(0, 0, 20, 20);
    const std::vector<std::vector<LineSeg>> cases = {
        scanTestOutline({{4.5f, 4.5f}, {nan, 4.7f}, {14.5f, 14.5f}, {4.5f, 14.5f}}),
        scanTestOutline({{4.5f, 4.5f}, {14.5f, nan}, {14.5f, 14.5f}, {4.5f, 14.5f}}),
        scanTestOutline({{4.5f, 4.5f}, {inf, 8.f}, {14.5f, 14.5f}, {4.5f, 14.5f}}),
        scanTestOutline({{4.5f, 4.5f}, {1e30f, 8.f}, {14.5f, 14.5f}, {-1e30f, 14.5f}}),
        {LineSeg{4.5f, 2.f, nan, 10.f}, LineSeg{10.f, 2.f, 0.f, 10.f}},
        {LineSeg{4.5f, 2.f, 3.f, nan}, LineSeg{nan, nan, nan, nan}},
    };
    for (const auto& segs : cases)
        scanTestMask(segs, tile);
    auto square = scanTestOutline({{4.5f, 4.5f}, {14.5f, 4.5f}, {14.5f, 14.5f}, {4.5f, 14.5f}});
    const auto plain = scanTestMask(square, tile);
    square.push_back(LineSeg{nan, nan, nan, nan});
    EXPECT_EQ(plain, scanTestMask(square, tile));
}

// Far from the origin a quarter no longer adds to a float position; the
// passes still end. Where floats still hold every pixel edge, a square is
// filled inside and empty outside; beyond, the outline itself is rounded.
TEST(ScanLineFill, TilesFarFromTheOriginEnd)
{
    const int exact[] = {1 << 22, (1 << 22) + 3, 1 << 23, (1 << 24) - 16, -(1 << 22), -(1 << 24) + 16};
    for (const int o : exact) {
        SCOPED_TRACE(o);
        const float a = float(o), b = float(o + 8);
        const ilTile tile(o - 4, o - 4, 16, 16);
        const auto mask = scanTestMask(scanTestOutline({{a, a}, {b, a}, {b, b}, {a, b}}), tile);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const uint8_t v = mask[size_t(r) * 16 + size_t(c)];
                if (r >= 6 && r < 10 && c >= 6 && c < 10) {
                    EXPECT_EQ(v, 255) << r << "," << c;
                } else if (r < 3 || r >= 13 || c < 3 || c >= 13) {
                    EXPECT_EQ(v, 0) << r << "," << c;
                }
            }
    }
    for (const int o : {1 << 24, 1 << 30, -(1 << 30)}) {
        const float a = float(o), b = float(o) + 1024.0f;
        SCOPED_TRACE(o);
        scanTestMask(scanTestOutline({{a, a}, {b, a}, {b, b}, {a, b}}), ilTile(o, o, 16, 16));
    }
}

// An outline that floats hold exactly, moved with its tile by whole pixels,
// keeps its mask to the byte however far from the origin: the scan lines
// fall on quarter pixels and the odd-count moves on hundredths, which
// floats far off cannot hold.
TEST(ScanLineFill, FarTilesGiveTheMaskOfTheOutlineAtTheOrigin)
{
    using Pts = std::vector<std::pair<float, float>>;
    // Even coordinates, so that 2^24 off they are still floats.
    const Pts square = {{4, 4}, {12, 4}, {12, 12}, {4, 12}};
    const Pts sloped = {{4, 2}, {14, 6}, {8, 14}, {2, 10}};
    // The line y = 10 meets the vertex (4, 10): an odd count, moved.
    const Pts vertex = {{8, 4}, {14, 4}, {14, 14}, {8, 14}, {4, 10}};
    const int64_t origins[][2] = {
        {1 << 22, 0}, {0, 1 << 22}, {1 << 22, 1 << 22}, {1 << 24, 1 << 24}, {-(1 << 24), 1 << 23},
        {(1 << 22) - 8, 6}, {-(1 << 22) - 3, 5},
    };
    auto moved = [](const Pts& p, int64_t ox, int64_t oy) {
        std::vector<LineSeg> segs;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            segs.push_back(LineSeg{float(double(a.first) + double(ox)), float(double(a.second) + double(oy)),
                                   b.first - a.first, b.second - a.second});
        }
        return segs;
    };
    // How many bytes differ, and where the first does.
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0, first = -1;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i] && n++ == 0)
                first = int(i);
        return testing::Message() << n << " bytes differ, the first at " << first;
    };
    const std::pair<const char*, const Pts*> shapes[] = {{"square", &square}, {"sloped", &sloped}, {"vertex", &vertex}};
    for (const auto& [name, shape] : shapes) {
        const auto want = scanTestMask(moved(*shape, 0, 0), ilTile(0, 0, 16, 16));
        for (const auto& o : origins) {
            SCOPED_TRACE(testing::Message() << o[0] << "," << o[1] << " " << name);
            const ilTile tile(static_cast<int>(o[0]), static_cast<int>(o[1]), 16, 16);
            const auto got = scanTestMask(moved(*shape, o[0], o[1]), tile);
            EXPECT_TRUE(want == got) << differing(want, got);
            // The rows alone, before the columns refine them.
            const auto rows = scanTestMask(moved(*shape, 0, 0), ilTile(0, 0, 16, 16), false);
            const auto gotRows = scanTestMask(moved(*shape, o[0], o[1]), tile, false);
            EXPECT_TRUE(rows == gotRows) << differing(rows, gotRows);
        }
    }
}

// Quarter lines are floats only up to 2^22 pixels into a tile, and a pixel
// past 2^31 has no coordinate: such tiles are refused, not filled roughly.
TEST(ScanLineFill, TilesTheScanCannotHoldExactlyAreRefused)
{
    const auto segs = scanTestOutline({{1, 0}, {5, 0}, {5, 1}, {1, 1}});
    std::vector<InvDelta> inv(segs.size());
    ComputeInvDeltas(segs.data(), inv.data(), int(segs.size()));
    const int n = int(segs.size());
    for (const ilTile& tile : {ilTile(0, 0, (1 << 22) + 1, 1), ilTile(0, 0, 1, (1 << 22) + 1),
                               ilTile(INT32_MAX - 8, 0, 16, 16), ilTile(0, INT32_MAX - 8, 16, 16)}) {
        SCOPED_TRACE(testing::Message() << tile.x << "," << tile.y << " " << tile.nx << "x" << tile.ny);
        std::vector<uint8_t> mask(size_t(tile.nx) * size_t(tile.ny), 7);
        EXPECT_FALSE(HorizontalScan(segs.data(), inv.data(), n, tile, mask.data()));
        EXPECT_FALSE(VerticalScan(segs.data(), inv.data(), n, tile, mask.data()));
        EXPECT_EQ(std::vector<uint8_t>(mask.size(), 7), mask);
        EXPECT_FALSE(ScanLineFilling(segs.data(), n, tile));
    }
    // The widest tile that is held.
    const ilTile widest(0, 0, 1 << 22, 1);
    std::vector<uint8_t> mask(size_t(widest.nx), 0);
    EXPECT_TRUE(HorizontalScan(segs.data(), inv.data(), n, widest, mask.data()));
}
