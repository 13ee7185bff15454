/*
 * Checks three fills: the FloodFill base class through a boolean grid, FloodFillOperation on paged
 * images, and SketchFloodFillOperation, which adds graded rims. Expected results come from small
 * independent models (a breadth-first search, a walk pixel by pixel, OpenCV when built in), from
 * hand-written rows, or from stored checksums. An image test builds ilSmartImages from plain
 * vectors, wraps them in CachedSmartImages inside an inner block, fills, lets the caches end, and
 * reads the images back afterwards. Random inputs use fixed seeds, so a failing trial can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <random>
#include <vector>

#include "RasterEngine/BrushEngine/FloodFill.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/SketchFloodFill.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#ifdef KR_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A grid of booleans for the shadow fill: inside where the grid is true.
class GridFill : public FloodFill {
public:
    // The bounding box starts as the seed point, so it is valid before any growth. set_ is sized
    // from the parameters, not from w_ and h_, which are declared later and not yet set at that
    // point.
    GridFill(int w, int h, std::vector<uint8_t> in, int sx, int sy) : set_(size_t(w) * size_t(h)), w_(w), h_(h), in_(std::move(in))
    {
        minX = maxX = sx;
        minY = maxY = sy;
    }
    std::vector<uint8_t> set_;
    int sets = 0;

protected:
    // Bounds are tested before the index, so probes outside the grid simply count as not inside.
    // The answer comes from in_ alone and does not change when a point is set, so the fill has to
    // know by its own means where it has been.
    bool IsPointIn(int x, int y) override { return x >= 0 && y >= 0 && x < w_ && y < h_ && in_[size_t(y * w_ + x)]; }
    void SetPoint(int x, int y) override
    {
        ++sets;
        set_[size_t(y * w_ + x)] = 1;
    }

private:
    int w_, h_;
    std::vector<uint8_t> in_;
};

// The limits l, t, r and b are inclusive. A cell is marked when it is queued, not when it is taken
// out, so it enters the queue once. The seed has to lie in the grid and is marked without a look
// at the limits, so a caller with a seed outside them must expect an empty region itself.
std::vector<uint8_t> bfsRegion(int w, int h, const std::vector<uint8_t>& in, int sx, int sy, int l, int t, int r, int b)
{
    std::vector<uint8_t> out(in.size());
    if (!in[size_t(sy * w + sx)])
        return out;
    std::queue<std::pair<int, int>> q;
    q.push({sx, sy});
    out[size_t(sy * w + sx)] = 1;
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop();
        const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (auto& e : d) {
            const int nx = x + e[0], ny = y + e[1];
            if (nx < l || ny < t || nx > r || ny > b || nx < 0 || ny < 0 || nx >= w || ny >= h)
                continue;
            const size_t i = size_t(ny * w + nx);
            if (in[i] && !out[i]) {
                out[i] = 1;
                q.push({nx, ny});
            }
        }
    }
    return out;
}

// Pixels outside w x h read as the zero fill pixel, which lets a test see whether a fill went past
// its limits. The values go in as they lie in memory, so on a little-endian machine the low byte
// is the first channel.
kr::TempReference<ilSmartImage> floodRgba(int w, int h, const std::vector<uint32_t>& px)
{
    const uint8_t z[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    img->setSubTile3D(0, 0, 0, w, h, 1, const_cast<uint32_t*>(px.data()), 0, 0, 0, w, h, 1);
    return img;
}

// fill is what the mask reads as wherever nothing was written. An empty px leaves the whole image
// at that value, which is how the tests get a blank target.
kr::TempReference<ilSmartImage> floodMask(int w, int h, const std::vector<uint8_t>& px, uint8_t fill = 0)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, 1, &fill));
    if (!px.empty())
        img->setSubTile3D(0, 0, 0, w, h, 1, const_cast<uint8_t*>(px.data()), 0, 0, 0, w, h, 1);
    return img;
}

std::vector<uint8_t> readMask(ilSmartImage* img, int w, int h)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y * w + x)] = uint8_t(img->GetPixel(x, y));
    return out;
}

}  // namespace

TEST(ShadowFill, MatchesFourConnectedRegionOnRandomGrids)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
        const unsigned density = 40 + rng() % 50;
        std::vector<uint8_t> in(size_t(w) * size_t(h));
        for (auto& v : in)
            v = (rng() % 100) < density;
        const int sx = int(rng() % unsigned(w)), sy = int(rng() % unsigned(h));
        in[size_t(sy * w + sx)] = 1;
        // The limits cut in by up to two cells on each side, and on tiny grids they can cross:
        // with w = 1, l can be 2 and r -2. Such a fill, or one whose seed is outside the limits,
        // must still return true and set nothing.
        const int l = int(rng() % 3), t = int(rng() % 3);
        const int r = w - 1 - int(rng() % 3), b = h - 1 - int(rng() % 3);
        GridFill f(w, h, in, sx, sy);
        ASSERT_TRUE(f.DoFlood(sx, sy, l, t, r, b, false));
        const bool seedInside = sx >= l && sx <= r && sy >= t && sy <= b;
        std::vector<uint8_t> want = seedInside ? bfsRegion(w, h, in, sx, sy, l, t, r, b)
                                               : std::vector<uint8_t>(in.size());
        ASSERT_EQ(f.set_, want) << "trial " << trial;
    }
}

TEST(ShadowFill, PassageAndInclusiveLimits)
{
    // Two rooms joined by a one-pixel passage in column 5.
    const int w = 11, h = 7;
    std::vector<uint8_t> in(size_t(w * h), 1);
    for (int y = 0; y < h; ++y)
        if (y != 3)
            in[size_t(y * w + 5)] = 0;
    GridFill f(w, h, in, 0, 0);
    ASSERT_TRUE(f.DoFlood(0, 0, 0, 0, w - 1, h - 1, false));
    EXPECT_EQ(f.set_[size_t(w - 1)], 1);                  // far corner of the other room
    EXPECT_EQ(f.set_[size_t((h - 1) * w + w - 1)], 1);
    int mx, my, Mx, My;
    f.GetBoundingRect(mx, my, Mx, My);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    EXPECT_EQ(Mx, w - 1);
    EXPECT_EQ(My, h - 1);
}

TEST(SeedFloodFill, PassageLimitsAndFillColourBoundary)
{
    const int w = 20, h = 10;
    std::vector<uint32_t> px(size_t(w * h), 0xff000000u);
    for (int y = 0; y < h; ++y)
        if (y != 4)
            px[size_t(y * w + 10)] = 0xffffffffu;  // wall with a one-pixel gap
    px[size_t(2 * w + 15)] = 0xff0000ffu;  // already the fill colour: stops the fill like a wall
    kr::TempReference<ilSmartImage> img = floodRgba(w, h, px);
    PaintColor red(0xff0000ffu);
    {
        CachedSmartImage c(img, 0, 0);
        // This form has one cache, so the fill reads and writes the same image. At tolerance 0
        // both the white wall and the pixel that is already red differ from the black seed.
        FloodFillOperation f(0, 0, 0.0f, &red, &c, false);
        ASSERT_TRUE(f.DoFlood(0, 0, 0, 0, w - 1, h - 1, false));
        int mx, my, Mx, My;
        f.GetBoundingRect(mx, my, Mx, My);
        EXPECT_EQ(mx, 0);
        EXPECT_EQ(Mx, w - 1);
        EXPECT_EQ(my, 0);
        EXPECT_EQ(My, h - 1);
        EXPECT_FALSE(f.IsFillColorChanged());
    }
    EXPECT_EQ(img->GetPixel(w - 1, h - 1), 0xff0000ffu);  // corner through the passage
    EXPECT_EQ(img->GetPixel(0, h - 1), 0xff0000ffu);
    EXPECT_EQ(img->GetPixel(10, 0), 0xffffffffu);
    EXPECT_EQ(img->GetPixel(10, 4), 0xff0000ffu);
    EXPECT_EQ(img->GetPixel(w, 0), 0u);  // nothing beyond the limits
}

TEST(SeedFloodFill, ToleranceZeroTakesOnlyEqualPixels)
{
    const int w = 8, h = 1;
    // The third pixel differs by one in its lowest byte. That ends the run at tolerance 0, and the
    // equal pixels behind it must stay empty, as a single row offers no way round.
    std::vector<uint32_t> px = {0x10101010u, 0x10101010u, 0x10101011u, 0x10101010u,
                                0x10101010u, 0x10101010u, 0x10101010u, 0x10101010u};
    kr::TempReference<ilSmartImage> img = floodRgba(w, h, px);
    kr::TempReference<ilSmartImage> out = floodMask(w, h, {});
    PaintColor white(0xffffffffu);
    {
        CachedSmartImage src(img, 0, 0), dst(out, 0, 0);
        // Separate source and target: the last two flags say that the source has four bytes a
        // pixel and the target one. The mask gets the colour's top byte, here 255.
        FloodFillOperation f(0, 0, 0, 0, 0.0f, &white, &src, &dst, false, true);
        ASSERT_TRUE(f.DoFlood(0, 0, 0, 0, w - 1, h - 1, false));
    }
    EXPECT_EQ(readMask(out.get(), w, h), (std::vector<uint8_t>{255, 255, 0, 0, 0, 0, 0, 0}));
}

TEST(SeedFloodFill, ExtendFillsOutsideOnlyWhenALimitIsReached)
{
    const int w = 300, h = 50;
    std::vector<uint8_t> m(size_t(w * h), 0);
    for (int y = 0; y < h; ++y)
        m[size_t(y * w + 100)] = 200;  // a wall at column 100
    m[size_t((h - 1) * w + w - 1)] = 200;  // the region's bounding box holds a pixel outside it
    // The source reads 200 outside its data, so the region is closed even where no limit stops it.
    // In the first fill the limits are the image's edges, so the region reaches them and the
    // extension applies. In the second they lie further out, and the region ends by itself at the
    // wall and the image's edges without touching a limit.
    kr::TempReference<ilSmartImage> src = floodMask(w, h, m, 200);
    kr::TempReference<ilSmartImage> dst = floodMask(w, h, {});
    PaintColor c(0xff000000u);
    {
        CachedSmartImage s(src, 0, 0), d(dst, 0, 0);
        FloodFillOperation f(150, 10, 0, 0, 0.0f, &c, &s, &d, true, true);
        ASSERT_TRUE(f.DoFlood(150, 10, 0, 0, w - 1, h - 1, true));
        EXPECT_TRUE(f.IsFillColorChanged());
        int mx, my, Mx, My;
        f.GetBoundingRect(mx, my, Mx, My);
        EXPECT_EQ(mx, 101);
        EXPECT_EQ(Mx, w - 1);
        EXPECT_EQ(My, h - 1);
    }
    // The bounding box is kept as flooded, its last row and column too; the
    // snapped-out pages around it and the outside read as filled.
    EXPECT_EQ(dst->GetPixel(w - 1, h - 1), 0u);
    EXPECT_EQ(dst->GetPixel(w - 2, h - 1), 255u);
    // Column 50 lies behind the wall and was not flooded; it reads 255 because it is outside the
    // bounding box, which starts at 101.
    EXPECT_EQ(dst->GetPixel(50, 5), 255u);
    EXPECT_EQ(dst->GetPixel(300, 5), 255u);
    EXPECT_EQ(dst->GetPixel(150, 100), 255u);
    EXPECT_EQ(dst->GetPixel(5000, 5000), 255u);

    kr::TempReference<ilSmartImage> dst2 = floodMask(w, h, {});
    {
        CachedSmartImage s(src, 0, 0), d(dst2, 0, 0);
        FloodFillOperation f(150, 10, 0, 0, 0.0f, &c, &s, &d, true, true);
        ASSERT_TRUE(f.DoFlood(150, 10, 90, -10, w + 10, h + 10, true));  // the region stays inside
        EXPECT_FALSE(f.IsFillColorChanged());
    }
    EXPECT_EQ(dst2->GetPixel(150, 100), 0u);
    EXPECT_EQ(dst2->GetPixel(50, 5), 0u);
    EXPECT_EQ(dst2->GetPixel(150, 10), 255u);
}

// Mask mode: a one-byte source within the tolerance of the seed's byte,
// the same region as a breadth-first search over the same rule.
TEST(SeedFloodFill, MaskModeMatchesBreadthFirstRegions)
{
    std::mt19937 rng(21);
    for (int trial = 0; trial < 40; ++trial) {
        const int w = 20 + int(rng() % 150), h = 20 + int(rng() % 150);
        std::vector<uint8_t> px(size_t(w) * size_t(h));
        // Values fall into the bands 0-5, 20-25, 40-45 and 60-65, so tolerances of 0 to 29 cut
        // through a band or between two. With seed 23 and t = 17, a 40 is in, while a 5 is 18 away
        // and out.
        for (auto& v : px)
            v = uint8_t((rng() % 4) * 20 + rng() % 6);
        const int sx = int(rng() % unsigned(w)), sy = int(rng() % unsigned(h));
        const float tol = float(rng() % 30) / 255.0f;
        const int t = int(std::lround(tol * 255.0f));
        const int seed = px[size_t(sy * w + sx)];
        std::vector<uint8_t> in(px.size());
        // The comparison is with the seed, not with the neighbour, so a slow ramp cannot carry the
        // region further.
        for (size_t i = 0; i < px.size(); ++i)
            in[i] = std::abs(int(px[i]) - seed) <= t;
        const std::vector<uint8_t> want = bfsRegion(w, h, in, sx, sy, 0, 0, w - 1, h - 1);
        kr::TempReference<ilSmartImage> src = floodMask(w, h, px);
        kr::TempReference<ilSmartImage> out = floodMask(w, h, {});
        PaintColor white(0xffffffffu);
        {
            CachedSmartImage s(src, 0, 0), d(out, 0, 0);
            FloodFillOperation f(sx, sy, 0, 0, tol, &white, &s, &d, true, true);
            ASSERT_TRUE(f.DoFlood(sx, sy, 0, 0, w - 1, h - 1, false));
        }
        const std::vector<uint8_t> got = readMask(out.get(), w, h);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i] != 0, want[i] != 0) << "trial " << trial << " pixel " << i;
    }
}

#ifdef KR_HAVE_OPENCV
// OpenCV's fixed-range 4-connected fill selects the same region.
TEST(SeedFloodFill, SameRegionAsOpenCVFixedRange)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 30; ++trial) {
        const int w = 40 + int(rng() % 200), h = 40 + int(rng() % 200);
        const int levels = 2 + int(rng() % 4);
        const float tol = float(rng() % 60) / 255.0f;
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        cv::Mat rgb(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t c[3];
                for (auto& v : c)
                    v = uint8_t((rng() % unsigned(levels)) * 30 + rng() % 8);
                px[size_t(y * w + x)] = c[0] | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16) | 0xff000000u;
                rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(c[0], c[1], c[2]);
            }
        const int sx = int(rng() % unsigned(w)), sy = int(rng() % unsigned(h));
        kr::TempReference<ilSmartImage> img = floodRgba(w, h, px);
        kr::TempReference<ilSmartImage> out = floodMask(w, h, {});
        PaintColor white(0xffffffffu);
        {
            CachedSmartImage s(img, 0, 0), d(out, 0, 0);
            FloodFillOperation f(sx, sy, 0, 0, tol, &white, &s, &d, false, true);
            ASSERT_TRUE(f.DoFlood(sx, sy, 0, 0, w - 1, h - 1, false));
        }
        const int t = int(std::lround(tol * 255.0f));
        // OpenCV wants a mask two larger each way, so image pixel (x, y) is found at (x + 1, y +
        // 1).
        cv::Mat mask = cv::Mat::zeros(h + 2, w + 2, CV_8UC1);
        // With MASK_ONLY the image stays as it is and the new colour is ignored; 255 << 8 is the
        // value put into the mask. FIXED_RANGE compares with the seed instead of the neighbour.
        // Alpha is 0xff in the whole source, so leaving it out of the three-channel image changes
        // nothing.
        cv::floodFill(rgb, mask, cv::Point(sx, sy), cv::Scalar(), nullptr, cv::Scalar(t, t, t), cv::Scalar(t, t, t),
                      4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        const std::vector<uint8_t> ours = readMask(out.get(), w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(ours[size_t(y * w + x)], mask.at<uint8_t>(y + 1, x + 1)) << trial << " at " << x << "," << y;
    }
}
#endif

// ---------------------------------------------------------------- seed fill by runs

namespace {

// An image as plain bytes, addressed in the coordinates of the cache that
// reads it (image origin at (ox, oy)).
struct FloodRefImage {
    int w, h, bpp, ox, oy;
    std::vector<uint8_t> px;
    // Gives null outside the image. The walk below uses the pointer without a test, so the source
    // has to cover the limits, and the target the same area moved by its offset.
    uint8_t* at(int x, int y)
    {
        x -= ox;
        y -= oy;
        return x >= 0 && y >= 0 && x < w && y < h ? &px[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp)] : nullptr;
    }
};

// The seed fill walked pixel by pixel: pop a seed, set it, run right and
// left over pixels within tolerance, then push the last pixel of every
// open stretch (within tolerance, not yet the fill colour) of the
// neighbouring rows under the run.
struct FloodRefResult {
    int minX, minY, maxX, maxY;
};

// onMask compares one source byte instead of four, and wand writes the top byte of the fill into a
// one-byte target instead of the whole colour. Coordinates and limits are those of the source; ox
// and oy are added for the target alone. One image may be passed as both, since the tests read the
// current bytes.
FloodRefResult floodReference(FloodRefImage& src, FloodRefImage& dst, int sx, int sy, int ox, int oy, int tol,
                              uint32_t fill, bool onMask, bool wand, int l, int t, int r, int b)
{
    // The seed's value is copied before the first write; in place, the walk would otherwise
    // compare with the fill colour.
    const uint8_t* sp = src.at(sx, sy);
    uint32_t seed = 0;
    if (onMask)
        seed = sp[0];
    else
        std::memcpy(&seed, sp, 4);
    auto in = [&](int x, int y) {
        const uint8_t* p = src.at(x, y);
        for (int i = 0; i < (onMask ? 1 : 4); ++i)
            if (std::abs(int(p[i]) - int((seed >> (8 * i)) & 0xff)) > tol)
                return false;
        return true;
    };
    auto isFill = [&](int x, int y) {
        const uint8_t* p = dst.at(x + ox, y + oy);
        if (wand)
            return p[0] == uint8_t(fill >> 24);
        return std::memcmp(p, &fill, 4) == 0;
    };
    auto set = [&](int x, int y) {
        uint8_t* p = dst.at(x + ox, y + oy);
        if (wand)
            p[0] = uint8_t(fill >> 24);
        else
            std::memcpy(p, &fill, 4);
    };
    FloodRefResult res{sx, sy, sx, sy};
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        set(x, y);
        int rr = x + 1;
        // The run looks at tolerance alone, not at isFill, so it goes on over pixels that are
        // filled already. In place, with a fill out of tolerance, such pixels end the run instead.
        for (; rr <= r && in(rr, y); ++rr)
            set(rr, y);
        int ll = x - 1;
        for (; ll >= l && in(ll, y); --ll)
            set(ll, y);
        // Both loops stop one past the last good pixel, so step back to make the run ll to rr
        // inclusive.
        ++ll, --rr;
        res.minX = std::min(res.minX, ll);
        res.maxX = std::max(res.maxX, rr);
        if (y > res.maxY)
            res.maxY = y;
        else if (y < res.minY)
            res.minY = y;
        // Row y + 1 is pushed first, so seeds in row y - 1 are taken first. In place the order can
        // matter, as a run changes what later tests see.
        for (const int ny : {y + 1, y - 1}) {
            if (ny < t || ny > b)
                continue;
            bool stretch = false;
            int last = ll;
            // One seed stands for one open stretch. If columns 1, 2 and 4 are open next to a run
            // from 0 to 6, column 3 pushes 2 and column 5 pushes 4. Pixels already filled close a
            // stretch; without that, a fill within tolerance would be pushed again without end.
            for (int c = ll; c <= rr; ++c) {
                if (in(c, ny) && !isFill(c, ny)) {
                    stretch = true;
                    last = c;
                } else if (stretch) {
                    stack.push_back({last, ny});
                    stretch = false;
                }
            }
            if (stretch)
                stack.push_back({last, ny});
        }
    }
    return res;
}

// The bytes go to the image's own origin; ox and oy are left out because the cache that wraps the
// image gets them.
kr::TempReference<ilSmartImage> floodImageOf(const FloodRefImage& r)
{
    const uint8_t z[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, r.bpp, z));
    img->setSubTile3D(0, 0, 0, r.w, r.h, 1, const_cast<uint8_t*>(r.px.data()), 0, 0, 0, r.w, r.h, 1);
    return img;
}

std::vector<uint8_t> floodBytesOf(ilSmartImage* img, const FloodRefImage& r)
{
    std::vector<uint8_t> out(r.px.size());
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const uint32_t v = img->GetPixel(x, y);
            for (int i = 0; i < r.bpp; ++i)
                out[(size_t(y) * size_t(r.w) + size_t(x)) * size_t(r.bpp) + size_t(i)] = uint8_t(v >> (8 * i));
        }
    return out;
}

}  // namespace

// The fill walks rows page run by page run; it must fill what the walk
// pixel by pixel fills, with runs that end on and cross page edges, source
// caches and targets at offsets, one- and four-byte pixels, a source that
// is its own target, and fill colours inside the tolerance (runs then pass
// over filled pixels).
TEST(SeedFloodFill, RowRunsFillWhatThePixelWalkFills)
{
    struct Case {
        int w, h;           // the region under the limits
        int srcOx, srcOy;   // the source cache's offset
        int ox, oy;         // the target offset of the fill
        bool onMask, wand;  // one-byte source; one-byte target
        bool inPlace;       // the source is the target (offsets 0)
        uint32_t fill;
        float tol;
    };
    const Case cases[] = {
        {300, 270, 0, 0, 0, 0, false, true, false, 0xffffffffu, 0.1f},
        {260, 140, 13, -7, 0, 0, false, true, false, 0xffffffffu, 0.1f},
        {200, 200, 0, 0, 77, 3, false, true, false, 0xffffffffu, 0.05f},
        {129, 257, 128, 0, 127, 1, false, false, false, 0xff0000ffu, 0.1f},
        {300, 150, 0, 0, 0, 0, false, false, true, 0xff0000ffu, 0.1f},
        {300, 150, 0, 0, 0, 0, false, false, true, 0x12121212u, 0.1f},  // fill within tolerance
        {256, 130, 0, 0, 0, 0, true, true, true, 0x14000000u, 0.08f},   // mask fill within tolerance
        {256, 130, 0, 0, 0, 0, true, true, true, 0xc8000000u, 0.08f},
        {140, 140, 5, 5, 1, 0, true, true, false, 0xff000000u, 0.0f},
        {140, 140, 0, 0, 0, 0, true, false, false, 0xff00ff00u, 0.05f},
        {1, 300, 0, 0, 0, 0, false, true, false, 0xffffffffu, 0.1f},
        {3, 200, 127, 0, 0, 0, false, true, false, 0xffffffffu, 0.1f},
        {9, 150, 0, 0, 120, 0, true, true, false, 0xff000000u, 0.1f},
        {131, 2, 0, 0, 0, 0, false, false, true, 0xff0000ffu, 0.1f},
    };
    std::mt19937 rng(89);
    int caseNo = 0;
    for (const Case& k : cases) {
        ++caseNo;
        const int sb = k.onMask ? 1 : 4, tb = k.wand ? 1 : 4;
        if (k.inPlace) {
            ASSERT_EQ(sb, tb);
        }
        // Near colours around 16, walls far away, and a sprinkle of the
        // fill colour, which stops the spread into a row.
        FloodRefImage src{k.w, k.h, sb, k.srcOx, k.srcOy, std::vector<uint8_t>(size_t(k.w) * size_t(k.h) * size_t(sb))};
        // Rolls below 30 give a wall of 200 to 219, the rest 12 to 20. Rolls 97 to 99 then take
        // the fill colour where the pixel sizes agree: for one-byte pixels its top byte, otherwise
        // its four bytes from the low end.
        for (size_t i = 0; i < src.px.size(); i += size_t(sb)) {
            const unsigned roll = rng() % 100;
            for (int c = 0; c < sb; ++c)
                src.px[i + size_t(c)] = roll < 30 ? uint8_t(200 + rng() % 20) : uint8_t(12 + rng() % 9);
            if (roll >= 97 && sb == tb)
                for (int c = 0; c < sb; ++c)
                    src.px[i + size_t(c)] = uint8_t(k.fill >> (sb == 1 ? 24 : 8 * c));
        }
        // The limits are in the cache's coordinates. For the second case, with offsets 13 and -7,
        // they run from 13 to 272 and from -7 to 132.
        const int l = k.srcOx, t = k.srcOy, r = l + k.w - 1, b = t + k.h - 1;
        for (int trial = 0; trial < 4; ++trial) {
            const int sx = l + int(rng() % unsigned(k.w)), sy = t + int(rng() % unsigned(k.h));
            FloodRefImage refSrc = src;
            // The target covers the filled columns from 0 and the filled
            // rows from the lower of 0 and their first row.
            const int dstTop = std::min(0, k.srcOy + k.oy);
            // In the second case dstTop is -7, the width 13 + 260 = 273 and the height -7 + 140 +
            // 7 = 140.
            FloodRefImage dstInit{k.srcOx + k.w + k.ox, k.srcOy + k.h + k.oy - dstTop, tb, 0, dstTop, {}};
            dstInit.px.assign(size_t(dstInit.w) * size_t(dstInit.h) * size_t(tb), 0);
            // About a third of the bytes start as the fill's top byte, so a one-byte target
            // already holds filled pixels that stop the spread into a row. The rest is noise,
            // against which a write to a wrong place shows up in the final comparison.
            for (auto& v : dstInit.px)
                v = uint8_t(rng() % 3 == 0 ? (k.fill >> 24) : rng());
            FloodRefImage refDst = dstInit;
            FloodRefResult want{};
            if (k.inPlace)
                want = floodReference(refSrc, refSrc, sx, sy, 0, 0, int(std::lround(k.tol * 255.0f)), k.fill, k.onMask,
                                      k.wand, l, t, r, b);
            else
                want = floodReference(refSrc, refDst, sx, sy, k.ox, k.oy, int(std::lround(k.tol * 255.0f)), k.fill,
                                      k.onMask, k.wand, l, t, r, b);

            kr::TempReference<ilSmartImage> simg = floodImageOf(src);
            kr::TempReference<ilSmartImage> dimg = floodImageOf(dstInit);
            PaintColor fill(k.fill);
            bool ok = false;
            int mx = 0, my = 0, Mx = 0, My = 0;
            {
                CachedSmartImage cs(simg, k.srcOx, k.srcOy), cd(dimg, 0, dstInit.oy);
                if (k.inPlace) {
                    FloodFillOperation f(sx, sy, k.tol, &fill, &cs, k.onMask);
                    ok = f.DoFlood(sx, sy, l, t, r, b, false);
                    f.GetBoundingRect(mx, my, Mx, My);
                } else {
                    FloodFillOperation f(sx, sy, k.ox, k.oy, k.tol, &fill, &cs, &cd, k.onMask, k.wand);
                    ok = f.DoFlood(sx, sy, l, t, r, b, false);
                    f.GetBoundingRect(mx, my, Mx, My);
                }
            }
            ASSERT_TRUE(ok) << "case " << caseNo;
            EXPECT_EQ(mx, want.minX) << "case " << caseNo;
            EXPECT_EQ(my, want.minY) << "case " << caseNo;
            EXPECT_EQ(Mx, want.maxX) << "case " << caseNo;
            EXPECT_EQ(My, want.maxY) << "case " << caseNo;
            if (k.inPlace)
                ASSERT_EQ(floodBytesOf(simg.get(), src), refSrc.px) << "case " << caseNo << " trial " << trial;
            else
                ASSERT_EQ(floodBytesOf(dimg.get(), dstInit), refDst.px) << "case " << caseNo << " trial " << trial;
        }
    }
}

// ---------------------------------------------------------------- colour distance

namespace {

struct SketchRun {
    std::vector<uint8_t> mask;
    ilTile region;
    bool ok = false;
};

// The tiles' nx and ny count from the first to the last column and row, one less than the number
// of pixels: (0, 0, 9, 9) covers ten by ten. The region comes back with true sizes, 10 and 10.
// smooth goes to DoFlood while always goes to the constructor, and the region is asked for after
// the flood.
SketchRun sketchFlood(const std::vector<uint8_t>& src, int w, int h, int sx, int sy, float tol, ilTile flood,
                      ilTile outer, bool soft, bool smooth = false, bool always = false)
{
    kr::TempReference<ilSmartImage> s = floodMask(w, h, src);
    kr::TempReference<ilSmartImage> out = floodMask(w, h, {});
    SketchRun r;
    {
        CachedSmartImage cs(s, 0, 0);
        SketchFloodFillOperation f(&cs, flood, outer, true, out.get(), nullptr, always, soft);
        r.ok = f.DoFlood(sx, sy, tol, smooth, false);
        f.GetFillBoundingRegion(r.region);
    }
    r.mask = readMask(out.get(), w, h);
    return r;
}

}  // namespace

TEST(SketchFlood, RunsClimbToTheCrestAndStopOnPlateaus)
{
    // One row: inside, a stroke rising to a crest at 5 and falling, inside again.
    const std::vector<uint8_t> row = {0, 0, 0, 40, 90, 200, 90, 40, 0, 0};
    const int w = int(row.size());
    // From the seed at 0 the values 40, 90 and 200 keep rising, so they are marked; the drop to 90
    // ends the climb. Columns 8 and 9 match the seed but lie behind the stroke.
    SketchRun r = sketchFlood(row, w, 1, 0, 0, 0.0f, ilTile(0, 0, w - 1, 0), ilTile(0, 0, w - 1, 0), false);
    ASSERT_TRUE(r.ok);
    // Inside 255, rim 1 up to and including the crest; nothing behind it.
    EXPECT_EQ(r.mask, (std::vector<uint8_t>{255, 255, 255, 1, 1, 1, 0, 0, 0, 0}));

    const std::vector<uint8_t> plateau = {0, 0, 50, 50, 50, 0, 0};
    SketchRun p = sketchFlood(plateau, 7, 1, 0, 0, 0.0f, ilTile(0, 0, 6, 0), ilTile(0, 0, 6, 0), false);
    EXPECT_EQ(p.mask, (std::vector<uint8_t>{255, 255, 1, 0, 0, 0, 0}));
}

TEST(SketchFlood, ToleranceZeroAndSoftEdges)
{
    // The seed's value is 7, so at tolerance 0 the 8 is rim already and the 255 is its crest.
    // Their distances from the seed are 1 and 248.
    const std::vector<uint8_t> row = {7, 7, 8, 255, 0};
    SketchRun hard = sketchFlood(row, 5, 1, 0, 0, 0.0f, ilTile(0, 0, 4, 0), ilTile(0, 0, 4, 0), false);
    EXPECT_EQ(hard.mask, (std::vector<uint8_t>{255, 255, 1, 1, 0}));
    // Soft edges: coverage falls with distance in single precision.
    auto cover = [](int d) { return uint8_t(int(float(1.0f - float(d) * 0.003921568859368563f) * 255.0f)); };
    SketchRun soft = sketchFlood(row, 5, 1, 0, 0, 0.0f, ilTile(0, 0, 4, 0), ilTile(0, 0, 4, 0), true);
    EXPECT_EQ(soft.mask, (std::vector<uint8_t>{255, 255, cover(1), cover(248), 0}));
    // Coverage that truncates to 0 or 1 ends as 0.
    const std::vector<uint8_t> far = {0, 0, 253, 255};
    SketchRun faint = sketchFlood(far, 4, 1, 0, 0, 0.0f, ilTile(0, 0, 3, 0), ilTile(0, 0, 3, 0), true);
    EXPECT_EQ(faint.mask, (std::vector<uint8_t>{255, 255, 0, 0}));
}

TEST(SketchFlood, SeedPlacement)
{
    const std::vector<uint8_t> img(size_t(10 * 10), 0);
    // The last column, 9, still belongs to the flood tile. A seed at column 11 is outside: the
    // call succeeds, writes nothing and reports a 1 x 1 region at the origin.
    SketchRun onEdge = sketchFlood(img, 10, 10, 9, 5, 0.0f, ilTile(0, 0, 9, 9), ilTile(0, 0, 9, 9), false);
    ASSERT_TRUE(onEdge.ok);
    EXPECT_EQ(onEdge.mask[size_t(5 * 10 + 9)], 255);
    SketchRun outside = sketchFlood(img, 10, 10, 11, 5, 0.0f, ilTile(0, 0, 9, 9), ilTile(0, 0, 9, 9), false);
    EXPECT_TRUE(outside.ok);
    EXPECT_EQ(outside.mask, std::vector<uint8_t>(100, 0));
    EXPECT_EQ(outside.region, ilTile(0, 0, 0, 1, 1, 1));
}

TEST(SketchFlood, RunsFromInsideReachBothEdgeColumns)
{
    // A uniform image floods whole from any seed: the edge columns belong to
    // the region and to the rectangle copied into the target.
    const std::vector<uint8_t> img(size_t(10 * 10), 0);
    for (const int sx : {0, 1, 5, 8, 9}) {
        SketchRun r = sketchFlood(img, 10, 10, sx, 5, 0.0f, ilTile(0, 0, 9, 9), ilTile(0, 0, 9, 9), false);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.mask, std::vector<uint8_t>(100, 255)) << "seed column " << sx;
        EXPECT_EQ(r.region, ilTile(0, 0, 0, 10, 10, 1)) << "seed column " << sx;
    }
}

TEST(SketchFlood, OverflowFillsTheBandToTheOuterTile)
{
    // A closed box 20..40 x 20..40 whose left wall is the flood tile's edge.
    const int w = 64, h = 64;
    std::vector<uint8_t> img(size_t(w * h), 0);
    // Three walls are drawn: rows 19 and 41 and column 41. The left side stays open, so the region
    // runs up to column 20, where the flood tile starts. The outer tile starts at 10, which leaves
    // columns 10 to 19 as the band.
    for (int i = 19; i <= 41; ++i) {
        img[size_t(19 * w + i)] = img[size_t(41 * w + i)] = 255;
        img[size_t(i * w + 41)] = 255;
    }
    SketchRun r = sketchFlood(img, w, h, 30, 30, 0.0f, ilTile(20, 0, 40, 63), ilTile(10, 0, 50, 63), false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.region.x, 10);
    // Every row of the region (the wall rows it reached as rim included,
    // its last row too) gets the band; rows beyond it do not.
    for (int y = 19; y <= 41; ++y)
        for (int x = 10; x < 20; ++x)
            ASSERT_EQ(r.mask[size_t(y * w + x)], 255) << x << "," << y;
    EXPECT_EQ(r.mask[size_t(18 * w + 15)], 0);
    EXPECT_EQ(r.mask[size_t(42 * w + 15)], 0);
    EXPECT_EQ(r.mask[size_t(30 * w + 41)], 1);  // the wall's crest, reached as rim
    EXPECT_EQ(r.mask[size_t(30 * w + 30)], 255);
}

TEST(SketchFlood, NoisyMasksRevertToTheBasicFill)
{
    auto hasRimMarks = [](const std::vector<uint8_t>& m) { return std::count(m.begin(), m.end(), 1) != 0; };
    // A clean box: no spikes, the graded mask stays unless smoothing is forced.
    const int w = 40, h = 40;
    std::vector<uint8_t> box(size_t(w * h), 0);
    for (int i = 5; i <= 30; ++i)
        box[size_t(5 * w + i)] = box[size_t(30 * w + i)] = box[size_t(i * w + 5)] = box[size_t(i * w + 30)] = 200;
    const ilTile all(0, 0, w - 1, h - 1);
    // The last two flags are smooth and always. The box keeps its rim marks with smooth alone and
    // loses them when always is set too.
    EXPECT_TRUE(hasRimMarks(sketchFlood(box, w, h, 15, 15, 0.0f, all, all, false, true).mask));
    EXPECT_FALSE(hasRimMarks(sketchFlood(box, w, h, 15, 15, 0.0f, all, all, false, true, true).mask));
    // A comb of one-pixel teeth: every wall pixel between two teeth is a spike.
    std::vector<uint8_t> comb(size_t(w * h), 0);
    // The teeth stand on the odd columns in rows 10 to 29 and join a solid row 30, leaving gaps
    // one pixel wide on the even columns. The seed at (2, 2) is in the open area above.
    for (int y = 10; y < 30; ++y)
        for (int x = 1; x < w; x += 2)
            comb[size_t(y * w + x)] = 255;
    for (int x = 0; x < w; ++x)
        comb[size_t(30 * w + x)] = 255;
    SketchRun plain = sketchFlood(comb, w, h, 2, 2, 0.0f, all, all, false, false);
    EXPECT_TRUE(hasRimMarks(plain.mask));
    SketchRun smooth = sketchFlood(comb, w, h, 2, 2, 0.0f, all, all, false, true);
    EXPECT_FALSE(hasRimMarks(smooth.mask));
    EXPECT_EQ(smooth.mask[size_t(20 * w + 2)], 255);
}

TEST(SketchFlood, BlendSolidColorMixesBySoftCoverage)
{
    const int w = 4, h = 1;
    const uint32_t seedColour = 0xff204080u;
    std::vector<uint32_t> px(size_t(w), seedColour);
    kr::TempReference<ilSmartImage> img = floodRgba(w, h, px);
    const uint8_t m[4] = {255, 128, 0, 128};
    kr::TempReference<ilSmartImage> target = floodMask(w, h, std::vector<uint8_t>(m, m + 4));
    {
        CachedSmartImage c(img, 0, 0);
        // Flood the uniform row so that the fill rectangle covers it, then
        // blend through the test mask 255, 128, 0, 128.
        SketchFloodFillOperation b(&c, ilTile(0, 0, 3, 0), ilTile(0, 0, 3, 0), false, target.get(), nullptr, false,
                                   false);
        ASSERT_TRUE(b.DoFlood(0, 0, 0.0f, false, false));
        // DoFlood has to run first: it sets the rectangle and writes the target itself, so the
        // test mask goes in afterwards, over what the flood left.
        target->setSubTile3D(0, 0, 0, w, h, 1, const_cast<uint8_t*>(m), 0, 0, 0, w, h, 1);
        b.BlendSolidColor(PaintColor(0xff00ff00u), &c);
    }
    EXPECT_EQ(img->GetPixel(0, 0), 0xff00ff00u);
    EXPECT_EQ(img->GetPixel(2, 0), seedColour);
    const float f = 128.0f * 0.003921568859368563f;
    const uint8_t seedB[4] = {0x80, 0x40, 0x20, 0xff}, col[4] = {0x00, 0xff, 0x00, 0xff};
    uint32_t want = 0;
    for (int i = 0; i < 4; ++i) {
        // The seed colour is lowered by the covered share, the fill's share is added, and the sum
        // is cut to a whole number. For the second byte, with f about 0.502: 64 - 32.13 + 128 =
        // 159.87, which gives 159.
        const float t = std::max(0.0f, float(seedB[i]) - float(seedB[i]) * f);
        want |= uint32_t(uint8_t(int(std::min(255.0f, t + float(col[i]) * f)))) << (8 * i);
    }
    EXPECT_EQ(img->GetPixel(1, 0), want);
    EXPECT_EQ(img->GetPixel(3, 0), want);  // the last column of the rectangle is blended too
}

// Strokes with soft rims over faint noise on three by three pages: the
// masks of fills of one- and four-byte sources, with and without soft
// edges, pinned by checksum, so that reworking the walks must keep every
// byte where runs meet page edges.
TEST(SketchFlood, MasksAcrossPagesKeepTheirBytes)
{
    const int w = 300, h = 270;
    std::mt19937 rng(35);
    std::vector<uint8_t> grey(size_t(w) * size_t(h));
    for (uint8_t& v : grey)
        v = uint8_t(rng() % 9);
    for (int s = 0; s < 40; ++s) {
        const float x0 = float(rng() % unsigned(w)), y0 = float(rng() % unsigned(h));
        const float x1 = float(rng() % unsigned(w)), y1 = float(rng() % unsigned(h));
        const float r = 1.5f + float(rng() % 5);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float dx = x1 - x0, dy = y1 - y0;
                // t is the place of the nearest point along the stroke, clamped to its ends below;
                // the 1e-6 avoids a division by zero when both ends fall on one pixel.
                float t = ((float(x) - x0) * dx + (float(y) - y0) * dy) / (dx * dx + dy * dy + 1e-6f);
                t = std::min(1.0f, std::max(0.0f, t));
                const float ex = float(x) - (x0 + t * dx), ey = float(y) - (y0 + t * dy);
                const float d = std::sqrt(ex * ex + ey * ey);
                if (d < r) {
                    uint8_t& v = grey[size_t(y) * size_t(w) + size_t(x)];
                    v = std::max(v, uint8_t(255.0f * (1.0f - d / r)));
                }
            }
    }
    std::vector<uint32_t> rgba(grey.size());
    // The factor 0x010101 repeats the grey in three colour bytes: 0x12 becomes 0xff121212.
    for (size_t i = 0; i < grey.size(); ++i)
        rgba[i] = 0xff000000u | uint32_t(grey[i]) * 0x010101u;
    // The XOR before the multiply makes the result depend on the order of the bytes, so a moved
    // pixel shows as well. A change to either constant would void the stored values.
    auto hash = [](const std::vector<uint8_t>& m) {
        uint64_t v = 1469598103934665603ull;
        for (uint8_t b : m)
            v = (v ^ b) * 1099511628211ull;
        return v;
    };
    // Seeds on the background, away from any rim.
    auto background = [&](int x, int y) {
        // Moves on by 7 columns and 3 rows, wrapping, until a 7 x 7 window clamped to the image
        // holds nothing above 8, the highest noise value.
        for (;; x = (x + 7) % w, y = (y + 3) % h) {
            bool clear = true;
            for (int j = -3; j <= 3 && clear; ++j)
                for (int i = -3; i <= 3 && clear; ++i) {
                    const int u = std::min(w - 1, std::max(0, x + i)), v = std::min(h - 1, std::max(0, y + j));
                    clear = grey[size_t(v) * size_t(w) + size_t(u)] < 9;
                }
            if (clear)
                return std::pair<int, int>{x, y};
        }
    };
    const std::pair<int, int> seeds[] = {background(150, 140), background(5, 260)};
    const ilTile all(0, 0, w - 1, h - 1);
    std::vector<uint64_t> got;
    for (const bool four : {false, true})
        for (const bool soft : {false, true})
            for (const auto& seed : seeds) {
                kr::TempReference<ilSmartImage> src = four ? floodRgba(w, h, rgba) : floodMask(w, h, grey);
                kr::TempReference<ilSmartImage> out = floodMask(w, h, {});
                ilTile region;
                {
                    CachedSmartImage cs(src, 0, 0);
                    SketchFloodFillOperation f(&cs, all, all, !four, out.get(), nullptr, false, soft);
                    ASSERT_TRUE(f.DoFlood(seed.first, seed.second, 0.05f, false, false));
                    f.GetFillBoundingRegion(region);
                }
                const std::vector<uint8_t> m = readMask(out.get(), w, h);
                int filled = 0;
                for (uint8_t b : m)
                    filled += b != 0;
                EXPECT_GT(filled, 10000);
                // True if the span starts before the edge and goes past it: 60 pixels from 100
                // cross 128, while a span that starts at 128 does not.
                auto over = [](int at, int n, int edge) { return at < edge && at + n > edge; };
                EXPECT_TRUE(over(region.x, region.nx, 128) || over(region.x, region.nx, 256))
                    << "the region must reach over a page edge";
                got.push_back(hash(m));
                if (!four) {
                    // The fully covered pixels are exactly the seed's
                    // 4-connected region of in-tolerance pixels (13 of 255),
                    // edge columns included.
                    const int sv = grey[size_t(seed.second) * size_t(w) + size_t(seed.first)];
                    std::vector<uint8_t> region(grey.size(), 0);
                    std::queue<std::pair<int, int>> open;
                    region[size_t(seed.second) * size_t(w) + size_t(seed.first)] = 255;
                    open.push(seed);
                    while (!open.empty()) {
                        const auto [x, y] = open.front();
                        open.pop();
                        const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
                        for (const auto& [u, v] : next) {
                            if (u < 0 || v < 0 || u >= w || v >= h)
                                continue;
                            const size_t i = size_t(v) * size_t(w) + size_t(u);
                            // Tolerance 0.05 is 12.75 of 255, rounded to 13. The noise stays at 8
                            // or below, so the unpainted background passes whole and just the
                            // strokes can stop the search.
                            if (region[i] == 0 && std::abs(int(grey[i]) - sv) <= 13) {
                                region[i] = 255;
                                open.push({u, v});
                            }
                        }
                    }
                    // Rim pixels are dropped here: they hold 1, or a soft coverage below 255.
                    std::vector<uint8_t> full(m.size());
                    for (size_t i = 0; i < m.size(); ++i)
                        full[i] = m[i] == 255 ? 255 : 0;
                    EXPECT_TRUE(full == region) << "soft " << soft << " seed " << seed.first << "," << seed.second;
                }
            }
    // The order is that of the loops: one byte hard, one byte soft, four bytes hard, four bytes
    // soft, with two seeds for each. Reordering the loops or drawing more numbers from rng before
    // the image is done would change the list.
    const std::vector<uint64_t> want = {0xc18a12edb2f19a39ull, 0xa8643ddbfadd3de3ull, 0x5f13cae107f769a1ull,
                                        0xfb2163e5ab3f5af6ull, 0xdc17760a64f2fec7ull, 0x18b1ce97576b3231ull,
                                        0x780d5bc959c7843full, 0x32f9b6f9b3289720ull};
    EXPECT_EQ(want, got);
}
