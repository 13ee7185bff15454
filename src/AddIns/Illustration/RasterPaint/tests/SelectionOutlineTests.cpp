// Boundary pixels of masks and masks rebuilt from outlines: side bits
// against direct neighbour tests, solid pages, the round trip through the
// boundary, and lasso fills against OpenCV's polygon fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>
#include <tuple>
#include <vector>

#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"
#include "AddIns/Illustration/RasterPaint/SelectionMaskGenerator.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::ImageToLineSegsConvertor;
using epIllustration::LineSeg;
using epIllustration::SelectionMaskGenerator;
using epIllustration::SequencePoint;

namespace outlinetest {

// Builds one-byte masks pixel by pixel or page by page, turns them into boundary pixels with side
// bits, and turns boundaries or lasso outlines back into masks. In the side bits, 1 stands for an
// open left side, 2 for right, 4 for the row below (y + 1) and 8 for the row above. The conversion
// tests run a mask through convert and compare it with boundaryOracle or with fixed entries. The
// generator tests start from an empty mask, let the generator write into it, and read it back with
// pixelsOf, rowSpan or GetPixel.
kr::TempReference<ilSmartImage> emptyMask()
{
    unsigned char zero = 0;
    return new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
}

// A one-byte mask of w by h from a row-major buffer.
kr::TempReference<ilSmartImage> maskOf(const std::vector<uint8_t>& pixels, int w, int h)
{
    kr::TempReference<ilSmartImage> m = emptyMask();
    // Zero pixels are skipped, so they keep the fill value of emptyMask and no write is made for
    // them.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels[size_t(y) * w + x])
                m->SetPixelExp(x, y, pixels[size_t(y) * w + x]);
    return m;
}

std::vector<uint8_t> pixelsOf(kr::TempReference<ilSmartImage> m, int w, int h)
{
    std::vector<uint8_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] = uint8_t(m->GetPixel(x, y) & 0xFFu);
    return out;
}

std::vector<LineSeg> convert(kr::TempReference<ilSmartImage> m, int w, int h, bool sort = true)
{
    ImageToLineSegsConvertor c(m, ilTile(0, 0, w, h));
    kr::vector<kr::vector<LineSeg>> lists = c.doConvert(w, h, sort);
    // The converter may return no list at all or a single one. An empty result becomes an empty
    // vector here, so callers compare plain vectors and need not tell the two apart.
    EXPECT_LE(lists.size(), 1u);
    return lists.empty() ? std::vector<LineSeg>() : std::vector<LineSeg>(lists[0].begin(), lists[0].end());
}

// Side bits by direct tests of the four neighbours, row by row.
std::vector<LineSeg> boundaryOracle(const std::vector<uint8_t>& p, int w, int h)
{
    // The range tests come first because they guard the index into p. They also make everything
    // beyond the canvas count as outside. The threshold is strict: 128 is out, 129 is in.
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && p[size_t(y) * w + x] > 128; };
    std::vector<LineSeg> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!in(x, y))
                continue;
            const int s = (in(x - 1, y) ? 0 : 1) | (in(x + 1, y) ? 0 : 2) | (in(x, y + 1) ? 0 : 4) |
                (in(x, y - 1) ? 0 : 8);
            // A pixel whose four neighbours are all inside has s equal to 0 and gives no entry.
            if (s)
                out.push_back(LineSeg(x, y, s));
        }
    return out;
}

// Positions may repeat in single-column solid pages; compare as ordered
// (row, column, sides) triples.
std::vector<std::tuple<int, int, int>> keyed(const std::vector<LineSeg>& v)
{
    std::vector<std::tuple<int, int, int>> k;
    for (const LineSeg& s : v)
        k.emplace_back(s.y, s.x, s.edgeFlags);
    // Sorting removes only the order of output. Duplicates stay in the list, so a pixel emitted
    // once too often still makes a comparison fail.
    std::sort(k.begin(), k.end());
    return k;
}

// Makes one 128 x 128 page hold a single value; px and py are the page's origin, so callers pass
// multiples of 128. A failed ASSERT leaves only this helper, and the calling test goes on.
void fillPage(kr::TempReference<ilSmartImage> m, int px, int py, unsigned value)
{
    m->AddToBounds_(ilTile(px, py, 0, 128, 128, 1));
    SmartImgPage* page = m->FindPageFromOrigin(px, py, 1);
    ASSERT_NE(page, nullptr);
    page->MakeFilled(value, 1);
    // Without this check a page that stored its pixels one by one could still pass the
    // comparisons, and the solid-page path would go untested.
    ASSERT_TRUE(page->IsSolidFilled());
}

TEST(ImageToLineSegs, SmallMasksGiveTheirSides)
{
    struct Case {
        const char* what;
        int x, y;
        uint8_t value;
        int w, h;
        std::vector<LineSeg> expected;
    };
    const Case cases[] = {
        {"one inside pixel", 5, 5, 255, 20, 20, {LineSeg(5, 5, 15)}},
        {"128 is outside", 5, 5, 128, 20, 20, {}},
        {"129 is inside", 5, 5, 129, 20, 20, {LineSeg(5, 5, 15)}},
        {"corner pixel of the canvas", 0, 0, 255, 1, 1, {LineSeg(0, 0, 15)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> p(size_t(c.w) * c.h, 0);
        p[size_t(c.y) * c.w + c.x] = c.value;
        EXPECT_EQ(convert(maskOf(p, c.w, c.h), c.w, c.h), c.expected);
    }
    // An untouched mask gives an empty outer list, not a list holding one empty list.
    ImageToLineSegsConvertor none(emptyMask(), ilTile(0, 0, 300, 300));
    EXPECT_TRUE(none.doConvert(300, 300, true).empty());
}

TEST(ImageToLineSegs, CanvasEdgesCountAsOutside)
{
    // A full 10 x 6 canvas: only its frame is boundary, the edges outside.
    const int w = 10, h = 6;
    std::vector<uint8_t> p(size_t(w) * h, 255);
    const std::vector<LineSeg> got = convert(maskOf(p, w, h), w, h);
    EXPECT_EQ(keyed(got), keyed(boundaryOracle(p, w, h)));
    ASSERT_FALSE(got.empty());
    // The first and last entries depend on sorted output. The top-left pixel is open to the left
    // and above, 1 + 8 = 9; the bottom-right pixel (9, 5) is open to the right and below, 2 + 4 =
    // 6.
    EXPECT_EQ(got.front(), LineSeg(0, 0, 9));
    EXPECT_EQ(got.back(), LineSeg(w - 1, h - 1, 6));
}

TEST(ImageToLineSegs, RandomMasksMatchNeighbourTests)
{
    // Pixels straddling page borders, including pages of one solid value.
    std::mt19937 rng(7);
    // With pages of 128 this size needs three pages each way, the last ones only partly on the
    // canvas: 300 - 256 = 44 columns and 270 - 256 = 14 rows.
    const int w = 300, h = 270;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> p(size_t(w) * h);
        std::uniform_int_distribution<int> coin(0, 9);
        // About six pixels in ten are inside. The rest split evenly between 128 and 0, so the
        // random masks also exercise the largest value that still counts as outside.
        for (uint8_t& v : p)
            v = coin(rng) < 6 ? 255 : (coin(rng) < 5 ? 128 : 0);
        kr::TempReference<ilSmartImage> m = maskOf(p, w, h);
        // Solid pages: inside, outside and one at the bottom-right edge.
        const int solids[][3] = {{128, 0, 255}, {0, 128, 0}, {256, 256, 200}, {128, 128, 255}};
        for (const auto& s : solids) {
            fillPage(m, s[0], s[1], unsigned(s[2]));
            // The page fill overwrites the random pixels in the mask, so p must receive the same
            // values before the oracle reads it. The loops stop at the canvas edge because p holds
            // nothing beyond it, while the page at (256, 256) does reach beyond.
            for (int y = s[1]; y < std::min(h, s[1] + 128); ++y)
                for (int x = s[0]; x < std::min(w, s[0] + 128); ++x)
                    p[size_t(y) * w + x] = uint8_t(s[2]);
        }
        EXPECT_EQ(keyed(convert(m, w, h, false)), keyed(boundaryOracle(p, w, h)));
        const std::vector<LineSeg> sorted = convert(m, w, h, true);
        // Only row and column are compared, so entries that share a position may follow each other
        // in either order of sides.
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const LineSeg& a, const LineSeg& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        }));
    }
}

TEST(ImageToLineSegs, SolidPageAmongSolidPagesGivesNothing)
{
    // Nine solid-inside pages on a larger canvas: the middle page lies wholly
    // inside, so every boundary pixel lies in the frame of the 3 x 3 block.
    kr::TempReference<ilSmartImage> m = emptyMask();
    // Page indices 1 to 3 put the block at pixels 128 to 511 both ways, clear of the canvas edge,
    // so its open sides come from empty pages and not from the canvas limit.
    for (int py = 0; py < 3; ++py)
        for (int px = 0; px < 3; ++px)
            fillPage(m, 128 * (px + 1), 128 * (py + 1), 255);
    const std::vector<LineSeg> got = convert(m, 640, 640);
    ASSERT_FALSE(got.empty());
    for (const LineSeg& s : got) {
        EXPECT_FALSE(s.x >= 256 && s.x < 384 && s.y >= 256 && s.y < 384) << s.x << "," << s.y;
        EXPECT_TRUE(s.x == 128 || s.x == 511 || s.y == 128 || s.y == 511) << s.x << "," << s.y;
    }
    // The block is 384 pixels wide. Each side has 382 pixels without its corners, and the four
    // corners count once each: 1532 entries.
    EXPECT_EQ(got.size(), size_t(4 * 382 + 4));
    // Unsorted, the first page gives its upper run, its left run (the pages
    // below and to the right are inside), then its corners.
    const std::vector<LineSeg> raw = convert(m, 640, 640, false);
    // Each run leaves out the page's two corners and so has 126 entries, 129 to 254. The upper run
    // takes indices 0 to 125, the left run 126 to 251, and the corners start at 252.
    ASSERT_GT(raw.size(), 254u);
    EXPECT_EQ(raw[0], LineSeg(129, 128, 8));
    EXPECT_EQ(raw[126], LineSeg(128, 129, 1));
    EXPECT_EQ(raw[252], LineSeg(128, 128, 9));
    EXPECT_EQ(raw[253], LineSeg(128, 255, 1));
    EXPECT_EQ(raw[254], LineSeg(255, 128, 8));
}

// Masks that the boundary describes exactly.
std::vector<uint8_t> shape(const char* which, int w, int h)
{
    std::vector<uint8_t> p(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The centre lies near the page border at 128, so the disc and the ring spread over
            // several pages. A name other than disc or ring gives the L.
            const double r = std::hypot(x - 140.0, y - 135.0);
            bool in = false;
            if (std::string(which) == "disc")
                in = r < 100;
            else if (std::string(which) == "ring")
                in = r < 110 && r > 60;
            else
                in = (x >= 20 && x < 60 && y >= 10 && y < 250) || (x >= 20 && x < 270 && y >= 200 && y < 250);
            p[size_t(y) * w + x] = in ? 255 : 0;
        }
    return p;
}

TEST(SelectionMaskGenerator, BoundaryRebuildsItsMask)
{
    const int w = 290, h = 280;
    for (const char* which : {"disc", "ring", "L"}) {
        SCOPED_TRACE(which);
        const std::vector<uint8_t> p = shape(which, w, h);
        // The boundary is handed over unsorted, so the rebuild may not count on entries arriving
        // row by row.
        ImageToLineSegsConvertor c(maskOf(p, w, h), ilTile(0, 0, w, h));
        const kr::vector<kr::vector<LineSeg>> lists = c.doConvert(w, h, false);
        kr::TempReference<ilSmartImage> rebuilt = emptyMask();
        ASSERT_TRUE(epIllustration::selectionMaskGenerateImage(rebuilt, lists));
        EXPECT_EQ(pixelsOf(rebuilt, w, h), p);
    }
}

TEST(SelectionMaskGenerator, BoundaryPixelsWithBothSidesAddNoCrossing)
{
    // A one-pixel-wide column: each pixel faces out left and right, and is
    // not refilled; a list of a single pixel is ignored.
    kr::vector<kr::vector<LineSeg>> lists(2);
    // 11 is left, right and above; 7 is left, right and below. Together they describe a column two
    // pixels high with both flanks open.
    lists[0].push_back(LineSeg(3, 1, 11));
    lists[0].push_back(LineSeg(3, 2, 7));
    lists[1].push_back(LineSeg(8, 8, 15));
    // Neither side: the pixel is crossed twice and fills itself.
    lists[0].push_back(LineSeg(6, 4, 8));
    kr::TempReference<ilSmartImage> m = emptyMask();
    ASSERT_TRUE(epIllustration::selectionMaskGenerateImage(m, lists));
    std::vector<uint8_t> expected(100, 0);
    expected[4 * 10 + 6] = 255;
    EXPECT_EQ(pixelsOf(m, 10, 10), expected);
}

// Each point carries its position and the vector to the next one, and the last wraps round to the
// first, so the outline is closed. For (20, 5), (30, 15), (10, 15) the last entry is (10, 15) with
// vector (10, -10).
kr::vector<SequencePoint> outlineOf(const std::vector<std::pair<double, double>>& v)
{
    kr::vector<SequencePoint> out;
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& a = v[i];
        const auto& b = v[(i + 1) % v.size()];
        out.push_back(SequencePoint{a.first, a.second, b.first - a.first, b.second - a.second});
    }
    return out;
}

// Collects the columns from x0 to x1, both included, that hold exactly 255. Returning the columns
// and not a count lets a test see gaps and misplaced ends.
std::vector<int> rowSpan(kr::TempReference<ilSmartImage> m, int y, int x0, int x1)
{
    std::vector<int> xs;
    for (int x = x0; x <= x1; ++x)
        if ((m->GetPixel(x, y) & 0xFFu) == 255)
            xs.push_back(x);
    return xs;
}

TEST(SelectionMaskGenerator, LassoCases)
{
    {
        SCOPED_TRACE("apex of a triangle with a flat base: the single crossing's span");
        kr::TempReference<ilSmartImage> m = emptyMask();
        SelectionMaskGenerator(m).generateImage(outlineOf({{20, 5}, {30, 15}, {10, 15}}));
        EXPECT_EQ(rowSpan(m, 5, 0, 40), std::vector<int>{20});
        // Columns 10 to 30 with both ends included make 21 pixels.
        EXPECT_EQ(rowSpan(m, 15, 0, 40).size(), 21u);
    }
    {
        SCOPED_TRACE("apex of a triangle of three slanted edges: two equal crossings");
        kr::TempReference<ilSmartImage> m = emptyMask();
        SelectionMaskGenerator(m).generateImage(outlineOf({{20, 5}, {30, 15}, {10, 25}}));
        EXPECT_EQ(rowSpan(m, 5, 0, 40), std::vector<int>{20});
        EXPECT_EQ(rowSpan(m, 25, 0, 40), std::vector<int>{10});
    }
    {
        SCOPED_TRACE("a rectangle fills whole, its flat edges included");
        kr::TempReference<ilSmartImage> m = emptyMask();
        SelectionMaskGenerator(m).generateImage(outlineOf({{2, 3}, {9, 3}, {9, 7}, {2, 7}}));
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(rowSpan(m, y, -5, 20).size(), (y >= 3 && y <= 7) ? 8u : 0u) << y;
    }
    {
        SCOPED_TRACE("-0.7 rounds to 0");
        kr::TempReference<ilSmartImage> m = emptyMask();
        SelectionMaskGenerator(m).generateImage(outlineOf({{-0.7, -0.7}, {4.2, -0.7}, {4.2, 3.2}, {-0.7, 3.2}}));
        // Rounding to nearest would give -1. The expected result fits adding a half and dropping
        // the fraction: -0.7 + 0.5 = -0.2 becomes 0, and 4.2 + 0.5 = 4.7 becomes 4.
        EXPECT_EQ(rowSpan(m, 0, -3, 8), (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_TRUE(rowSpan(m, -1, -3, 8).empty());
        EXPECT_EQ(rowSpan(m, 1, -3, 8).front(), 0);
    }
    {
        SCOPED_TRACE("an empty outline writes nothing");
        kr::TempReference<ilSmartImage> m = emptyMask();
        EXPECT_TRUE(epIllustration::selectionMaskGenerateImage(m, kr::vector<SequencePoint>()));
        EXPECT_EQ(pixelsOf(m, 8, 8), std::vector<uint8_t>(64, 0));
    }
}

TEST(SelectionMaskGenerator, LassoMatchesPolygonFillAwayFromEdges)
{
    std::mt19937 rng(11);
    const int w = 400, h = 400;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // A star-shaped polygon around the centre, self-crossings included
        // in odd rounds (even-odd rule on both sides).
        std::uniform_real_distribution<double> radius(40.0, 180.0);
        const int n = 5 + round * 7;
        std::vector<std::pair<double, double>> v;
        std::vector<cv::Point> pts;
        for (int i = 0; i < n; ++i) {
            // Odd rounds have n = 12, 26 or 40, all even, so i * 2 % n walks twice round the
            // centre and visits each angle two times with different radii. That is where the
            // self-crossings come from.
            const double a = 2 * M_PI * (round % 2 ? (i * 2 % n) : i) / n;
            const double r = radius(rng);
            // Whole coordinates give both fills identical vertices, since cv::Point holds
            // integers. Radii up to 180 around 200 keep the polygon within 20 to 380, inside the
            // 400 x 400 canvas.
            const double x = std::round(200 + r * std::cos(a)), y = std::round(200 + r * std::sin(a));
            v.emplace_back(x, y);
            pts.emplace_back(int(x), int(y));
        }
        kr::TempReference<ilSmartImage> m = emptyMask();
        SelectionMaskGenerator(m).generateImage(outlineOf(v));
        cv::Mat ref(h, w, CV_8UC1, cv::Scalar(0));
        std::vector<std::vector<cv::Point>> polys{pts};
        cv::fillPoly(ref, polys, cv::Scalar(255), cv::LINE_8);
        // Pixels farther than 1.5 from every edge must agree.
        cv::Mat edges(h, w, CV_8UC1, cv::Scalar(0));
        cv::polylines(edges, polys, true, cv::Scalar(255), 1, cv::LINE_8);
        cv::Mat near;
        // The 5 x 5 box widens the drawn edges by two pixels each way. Pixels under it are
        // skipped, because the two fills may treat edge pixels differently.
        cv::dilate(edges, near, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
        int compared = 0, differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (near.at<uint8_t>(y, x))
                    continue;
                ++compared;
                if (uint8_t(m->GetPixel(x, y) & 0xFFu) != ref.at<uint8_t>(y, x))
                    ++differ;
            }
        // Guards against a vacuous pass: more than 80000 of the 160000 pixels must really have
        // been compared.
        EXPECT_GT(compared, w * h / 2);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace outlinetest
