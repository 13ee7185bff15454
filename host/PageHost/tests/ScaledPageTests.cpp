// The page's picture on the pane at a zoom, drawn whole or part by part:
// every part gives the pixels of the whole drawing, at every zoom the
// desktop reaches and wherever the page lies.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "ScaledPage.h"

namespace {

// The halvings the canvas at rest draws the page from at the zoom.
int scaledLevel(double scale)
{
    return ReducedLevels::heldLevelFor(scale, 0, krHost::ScaledPageLevels::kMost);
}

constexpr QRgb kScaledAround = 0xff606060u;

// No two neighbouring pixels alike, so that a pixel drawn from its
// neighbour's column or row shows.
QImage scaledPagePattern(int width, int height)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(page.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000u | uint32_t((x * 37 + y * 11) & 255) << 16 |
                     uint32_t((x * 5 + y * 71) & 255) << 8 | uint32_t((x ^ y) & 255);
    }
    return page;
}

QImage scaledPagePane(int width, int height)
{
    QImage pane(width, height, QImage::Format_ARGB32_Premultiplied);
    pane.fill(0xff102030u);
    return pane;
}

// How many pixels differ, and the first of them.
std::string scaledPageApart(const QImage& got, const QImage& want)
{
    int count = 0;
    std::string first;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y) && count++ == 0)
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return count ? std::to_string(count) + " pixels differ;" + first : std::string();
}

struct ScaledView {
    double scale, ox, oy;
};

std::vector<std::pair<ScaledView, bool>> scaledPageViewsTwice(const std::vector<ScaledView>& views)
{
    std::vector<std::pair<ScaledView, bool>> out;
    for (bool withLevels : {false, true})
        for (const ScaledView& v : views)
            out.emplace_back(v, withLevels);
    return out;
}

// What a pane pixel shows zoomed out, worked out the long way: the
// centre's page pixel says whether it shows the page; its square's mean
// over the page pixels it covers, each by the part it covers, in each
// channel, unrounded. From the page halved `level` times: over the
// level's pixels, each the unrounded mean of the page pixels in it.
struct ScaledMean {
    bool onPage = false;
    double channel[4] = {0, 0, 0, 0};
};

ScaledMean scaledPageBruteMean(const QImage& page, double scale, double ox, double oy, int x, int y, int level)
{
    ScaledMean m;
    const double cx = (x + 0.5 - ox) / scale, cy = (y + 0.5 - oy) / scale;
    // The page pixel's right and bottom edges are its own.
    const double col = std::ceil(cx) - 1, row = std::ceil(cy) - 1;
    if (col < 0 || row < 0 || col >= page.width() || row >= page.height())
        return m;
    m.onPage = true;
    const int step = 1 << level;
    const double a0 = std::max(0.0, (x - ox) / scale), a1 = std::min(double(page.width()), (x + 1 - ox) / scale);
    const double b0 = std::max(0.0, (y - oy) / scale), b1 = std::min(double(page.height()), (y + 1 - oy) / scale);
    double total = 0;
    for (int j = int(std::floor(b0 / step)); j < int(std::ceil(b1 / step)); ++j)
        for (int i = int(std::floor(a0 / step)); i < int(std::ceil(a1 / step)); ++i) {
            const double w = (std::min(a1, (i + 1.0) * step) - std::max(a0, double(i * step))) *
                             (std::min(b1, (j + 1.0) * step) - std::max(b0, double(j * step)));
            double mean[4] = {0, 0, 0, 0};
            int n = 0;
            for (int py = j * step; py < std::min(page.height(), (j + 1) * step); ++py)
                for (int px = i * step; px < std::min(page.width(), (i + 1) * step); ++px, ++n) {
                    const uint32_t p = reinterpret_cast<const uint32_t*>(page.constScanLine(py))[px];
                    for (int ch = 0; ch < 4; ++ch)
                        mean[ch] += double((p >> (8 * ch)) & 0xffu);
                }
            for (int ch = 0; ch < 4; ++ch)
                m.channel[ch] += w * mean[ch] / n;
            total += w;
        }
    for (double& c : m.channel)
        c /= total;
    return m;
}

// How far the pane is from the long way's means, in levels; the colour
// around off the page. Many pixels apart or a pixel on the wrong side of
// the page's edge reads as far.
double scaledPageFarthest(const QImage& pane, const QImage& page, double scale, double ox, double oy, int level,
                          std::string& where)
{
    double worst = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            const ScaledMean m = scaledPageBruteMean(page, scale, ox, oy, x, y, level);
            const uint32_t got = pane.pixel(x, y);
            double apart = 0;
            if (!m.onPage)
                apart = got == kScaledAround ? 0 : 255;
            else
                for (int ch = 0; ch < 4; ++ch)
                    apart = std::max(apart, std::abs(double((got >> (8 * ch)) & 0xffu) - m.channel[ch]));
            if (apart > worst) {
                worst = apart;
                where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    return worst;
}

// A white page with black lines one pixel high across it, at its rows.
QImage scaledPageLines(int width, int height, const std::vector<int>& rows, int x0, int count)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(0xffffffffu);
    for (int r : rows)
        for (int x = x0; x < x0 + count; ++x)
            page.setPixel(x, r, 0xff000000u);
    return page;
}

// The process's address space now, in bytes; 0 where it cannot be read.
uint64_t scaledPageMappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            uint64_t kb = 0;
            status >> kb;
            return kb << 10;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Whether a sanitizer holds back address space of its own and ends the
// process where an allocation fails, instead of answering it.
constexpr bool scaledPageUnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

TEST(ScaledPage, PartsDrawnOneByOneGiveTheWholeDrawing)
{
    const QImage page = scaledPagePattern(173, 131);
    // The desktop's zooms, the page placed as a fit, a wheel turn at the
    // pointer and a pan leave it: fractions of a pixel among them.
    const std::vector<ScaledView> views = {
        {0.2603, 7.25, 3.5},  {0.5, -11.75, 20.125}, {1.0, 0.0, 121.5},     {1.0, 13.4, -7.6},
        {1.2, 3.3, 17.9},     {1.1999, -40.7, 5.05}, {1.25, 0.5, 0.5},      {2.1, -101.37, -33.3},
        {3.0, 2.999, -0.001}, {1.5047, 0.0, 0.66},   {0.19531, 61.0, 40.3}, {0.64, 5.2, 121.5},
        {0.512, -3.1, 60.25}, {0.8, 0.0, 0.0},     {0.05, 90.5, 70.1},    {0.1234, 3.0, 7.77},
    };
    // Damage as strokes leave it: small boxes here and there, a column, a
    // row, boxes that meet, a box off the pane's edge.
    QRegion damage;
    for (const QRect& r :
         {QRect(13, 9, 21, 17), QRect(40, 30, 1, 90), QRect(0, 77, 200, 1), QRect(100, 50, 33, 29),
          QRect(120, 60, 40, 40), QRect(190, 140, 30, 30), QRect(57, 101, 3, 2)})
        damage += r;
    // Zoomed out, from the page's own pixels and from its halvings.
    for (const auto& [v, withLevels] : scaledPageViewsTwice(views)) {
        SCOPED_TRACE(testing::Message() << "zoom " << v.scale << " at " << v.ox << ", " << v.oy
                                        << (withLevels ? " from the levels" : ""));
        krHost::ScaledPageLevels levels;
        krHost::ScaledPageLevels* from = withLevels ? &levels : nullptr;
        const auto draw = [&](QImage& pane, double scale, double ox, double oy, const QRect& r) {
            krHost::drawScaledPage(pane, page, scale, ox, oy, r, kScaledAround, from);
        };
        QImage whole = scaledPagePane(201, 151);
        draw(whole, v.scale, v.ox, v.oy, whole.rect());
        // The parts over a pane that showed another view.
        QImage parts = scaledPagePane(201, 151);
        draw(parts, v.scale * 1.01, v.ox + 0.37, v.oy - 0.41, parts.rect());
        for (const QRect& r : damage)
            draw(parts, v.scale, v.ox, v.oy, r);
        QImage wholeHere = whole;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (!damage.contains(QPoint(x, y)))
                    wholeHere.setPixel(x, y, parts.pixel(x, y));
        EXPECT_EQ(scaledPageApart(parts, wholeHere), "");
        // Strips of every width covering the pane give it whole.
        for (int strip : {1, 2, 7, 64}) {
            QImage strips = scaledPagePane(201, 151);
            for (int x = 0; x < strips.width(); x += strip)
                draw(strips, v.scale, v.ox, v.oy, QRect(x, x % 3, strip, strips.height()));
            for (int y = 0; y < 3; ++y)
                draw(strips, v.scale, v.ox, v.oy, QRect(0, y, strips.width(), 1));
            EXPECT_EQ(scaledPageApart(strips, whole), "") << "strips " << strip;
        }
    }
}

TEST(ScaledPage, AtOnePixelAPixelAndCloserEachPanePixelShowsThePagePixelUnderItsCentre)
{
    const QImage page = scaledPagePattern(40, 30);
    struct Case {
        ScaledView view;
        // Pane pixels and the page pixel each shows; (-1, -1) the colour around.
        std::vector<std::pair<QPoint, QPoint>> seen;
    };
    const std::vector<Case> cases = {
        // At one pixel a pixel on a half-pixel offset the page starts on
        // the pixel after (its edge is the pixel's centre).
        {{1.0, 2.0, 121.5},
         {{QPoint(2, 122), QPoint(0, 0)},
          {QPoint(2, 121), QPoint(-1, -1)},
          {QPoint(41, 151), QPoint(39, 29)},
          {QPoint(42, 151), QPoint(-1, -1)}}},
        // Closer: a page pixel covers 1.2 pane pixels.
        {{1.2, 0.0, 0.0},
         {{QPoint(0, 0), QPoint(0, 0)},
          {QPoint(1, 1), QPoint(1, 1)},
          {QPoint(5, 0), QPoint(4, 0)},
          {QPoint(6, 0), QPoint(5, 0)},
          {QPoint(47, 35), QPoint(39, 29)},
          {QPoint(48, 0), QPoint(-1, -1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "zoom " << c.view.scale << " at " << c.view.ox << ", " << c.view.oy);
        QImage pane = scaledPagePane(60, 160);
        krHost::drawScaledPage(pane, page, c.view.scale, c.view.ox, c.view.oy, pane.rect(), kScaledAround);
        for (const auto& [at, from] : c.seen)
            EXPECT_EQ(pane.pixel(at), from.x() < 0 ? kScaledAround : page.pixel(from))
                << "pane " << at.x() << ", " << at.y();
    }
}

TEST(ScaledPage, FartherEachPanePixelIsTheMeanOfThePagePixelsItCovers)
{
    const QImage page = scaledPagePattern(173, 131);
    // Below one pixel a pixel down to the desktop's farthest, between the
    // halvings and on them, the page placed off the pane's pixels.
    const std::vector<ScaledView> views = {
        {0.999, 0.25, 0.5},   {0.8, 3.0, -2.5},   {0.64, 5.2, 121.5}, {0.512, -3.1, 60.25}, {0.5, 0.0, 0.0},
        {0.4096, 7.7, 1.1},   {0.2603, 7.25, 3.5}, {0.25, 10.0, 0.0}, {0.19531, 61.0, 40.3}, {0.125, 1.5, 2.5},
        {0.0625, 20.2, 30.3}, {0.05, 90.5, 70.1},
    };
    for (const auto& [v, withLevels] : scaledPageViewsTwice(views)) {
        SCOPED_TRACE(testing::Message() << "zoom " << v.scale << " at " << v.ox << ", " << v.oy
                                        << (withLevels ? " from the levels" : ""));
        krHost::ScaledPageLevels levels;
        QImage pane = scaledPagePane(201, 151);
        krHost::drawScaledPage(pane, page, v.scale, v.ox, v.oy, pane.rect(), kScaledAround,
                               withLevels ? &levels : nullptr);
        std::string where;
        // From the level nearest the zoom at or above it, the last step
        // filtered: rounded once, and from the levels once more; the parts
        // each pixel covers are taken to 1/4096.
        const int level = withLevels ? scaledLevel(v.scale) : 0;
        EXPECT_LE(scaledPageFarthest(pane, page, v.scale, v.ox, v.oy, level, where), withLevels ? 1.1 : 0.6)
            << "at " << where << " from level " << level;
    }
}

TEST(ScaledPage, ThinLinesShowZoomedOutByTheirCoverage)
{
    // Six lines one pixel high eleven rows apart, 402 pixels long, on a
    // new page; seen two and three wheel notches out and fitted in a
    // small window, wherever the page lies against the pane's pixels.
    const std::vector<int> rows = {99, 110, 121, 132, 143, 154};
    const QImage page = scaledPageLines(640, 480, rows, 119, 402);
    const std::vector<ScaledView> views = {
        {0.64, 0.0, 121.5},   {0.64, 115.2, 164.7},  {0.512, 156.16, 196.28}, {0.512, 0.0, 0.0},
        {0.512, 0.3, 0.77},   {0.2603, 7.25, 3.5},   {0.3125, 0.0, 0.4},
    };
    for (const auto& [v, withLevels] : scaledPageViewsTwice(views)) {
        SCOPED_TRACE(testing::Message() << "zoom " << v.scale << " at " << v.ox << ", " << v.oy
                                        << (withLevels ? " from the levels" : ""));
        krHost::ScaledPageLevels levels;
        QImage pane = scaledPagePane(500, 420);
        krHost::drawScaledPage(pane, page, v.scale, v.ox, v.oy, pane.rect(), kScaledAround,
                               withLevels ? &levels : nullptr);
        // A pane column within the lines: each line's darkness, summed over
        // the pane rows it reaches, is its coverage of a pane pixel (the
        // zoom) of full black.
        const int x = static_cast<int>(v.ox + 300 * v.scale);
        for (int r : rows) {
            const int y0 = static_cast<int>(std::floor(v.oy + r * v.scale));
            int dark = 0, darkest = 0;
            for (int y = y0 - 1; y <= y0 + 1; ++y) {
                const int d = 255 - qGreen(pane.pixel(x, y));
                dark += d;
                darkest = std::max(darkest, d);
            }
            EXPECT_NEAR(dark, 255 * v.scale, 3) << "the line on row " << r << " at pane column " << x;
            EXPECT_GE(darkest, static_cast<int>(255 * v.scale / 2) - 1) << "the line on row " << r;
        }
        std::string where;
        const int level = withLevels ? scaledLevel(v.scale) : 0;
        EXPECT_LE(scaledPageFarthest(pane, page, v.scale, v.ox, v.oy, level, where), 1.0) << "at " << where;
    }
}

TEST(ScaledPage, TheLevelsFollowThePagesDamage)
{
    // The page changes in boxes; the levels are told, and the pane pixels
    // over each box drawn again (grown by a pixel, as the window does): the
    // pane is what a whole drawing of the changed page gives.
    QImage page = scaledPagePattern(301, 203);
    const std::vector<QRect> changes = {QRect(0, 0, 1, 1),     QRect(17, 30, 1, 120), QRect(64, 64, 64, 64),
                                        QRect(250, 190, 51, 13), QRect(3, 101, 290, 2), QRect(127, 0, 2, 203)};
    for (const ScaledView& v :
         std::vector<ScaledView>{{0.45, 3.3, 2.2}, {0.2603, 7.25, 3.5}, {0.125, 0.5, 0.5}, {0.05, 10.2, 3.7}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << v.scale);
        krHost::ScaledPageLevels levels;
        QImage pane = scaledPagePane(180, 120);
        krHost::drawScaledPage(pane, page, v.scale, v.ox, v.oy, pane.rect(), kScaledAround, &levels);
        uint32_t ink = 0xff000000u;
        for (const QRect& c : changes) {
            ink += 0x00351a07u;
            for (int y = c.top(); y <= c.bottom(); ++y)
                for (int x = c.left(); x <= c.right(); ++x)
                    page.setPixel(x, y, ink | 0xff000000u);
            levels.damage(c);
            const QRect shown = QRectF(v.ox + c.x() * v.scale, v.oy + c.y() * v.scale, c.width() * v.scale,
                                       c.height() * v.scale)
                                    .toAlignedRect()
                                    .adjusted(-1, -1, 1, 1);
            krHost::drawScaledPage(pane, page, v.scale, v.ox, v.oy, shown, kScaledAround, &levels);
            krHost::ScaledPageLevels fresh;
            QImage whole = scaledPagePane(180, 120);
            krHost::drawScaledPage(whole, page, v.scale, v.ox, v.oy, whole.rect(), kScaledAround, &fresh);
            EXPECT_EQ(scaledPageApart(pane, whole), "") << "after the change at " << c.x() << ", " << c.y();
        }
    }
}

TEST(ScaledPage, ASmallPictureOfTheLevelLooksAsTheFullResolutionThatReplacesIt)
{
    // Sharp strokes across the page: lines one and two pixels wide at
    // angles, a black box. The small picture of part of it (its halvings'
    // box means, as the live preview makes them) and the page drawn at
    // full resolution after it show the same within two levels.
    QImage page(517, 389, QImage::Format_ARGB32_Premultiplied);
    page.fill(0xffffffffu);
    for (int t = 0; t < 500; ++t) {
        page.setPixel(t, std::min(388, t * 3 / 4), 0xff000000u);
        page.setPixel(std::min(516, t), std::min(388, 300 - t / 3), 0xff102030u);
        page.setPixel(std::min(516, t), std::min(388, 301 - t / 3), 0xff102030u);
    }
    for (int y = 200; y < 263; ++y)
        for (int x = 333; x < 401; ++x)
            page.setPixel(x, y, 0xff000000u);
    for (const ScaledView& v : std::vector<ScaledView>{
             {0.45, 3.3, 2.2}, {0.2603, 7.25, 3.5}, {0.3, -20.0, 0.0}, {0.125, 0.5, 0.5}, {0.07, 10.2, 3.7}}) {
        const int level = scaledLevel(v.scale);
        SCOPED_TRACE(testing::Message() << "zoom " << v.scale << ", level " << level);
        const int step = 1 << level;
        // The small picture's reach: whole pixels of the level, past the
        // page's right edge.
        const QPoint at(32 / step * step, 0);
        QImage small((page.width() - at.x() + step - 1) / step, (page.height() + step - 1) / step,
                     QImage::Format_ARGB32_Premultiplied);
        for (int j = 0; j < small.height(); ++j)
            for (int i = 0; i < small.width(); ++i) {
                double sum[4] = {0, 0, 0, 0};
                int n = 0;
                for (int y = j * step; y < std::min(page.height(), (j + 1) * step); ++y)
                    for (int x = at.x() + i * step; x < std::min(page.width(), at.x() + (i + 1) * step); ++x, ++n)
                        for (int ch = 0; ch < 4; ++ch)
                            sum[ch] += (page.pixel(x, y) >> (8 * ch)) & 0xffu;
                uint32_t p = 0;
                for (int ch = 0; ch < 4; ++ch)
                    p |= uint32_t(std::lround(sum[ch] / n)) << (8 * ch);
                small.setPixel(i, j, p);
            }
        QImage preview = scaledPagePane(240, 180);
        krHost::drawScaledPage(preview, QImage(), v.scale, v.ox, v.oy, preview.rect(), kScaledAround);
        krHost::drawScaledLevel(preview, small, level, at, page.size(), v.scale, v.ox, v.oy, preview.rect());
        krHost::ScaledPageLevels levels;
        QImage full = scaledPagePane(240, 180);
        krHost::drawScaledPage(full, page, v.scale, v.ox, v.oy, full.rect(), kScaledAround, &levels);
        int worst = 0, shown = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                // The pane pixels whose centre falls within the small picture's reach.
                // (Its square within it: the small picture has nothing of the page before it.)
                if ((x - v.ox) / v.scale < at.x() || preview.pixel(x, y) == kScaledAround)
                    continue;
                ++shown;
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, std::abs(int((preview.pixel(x, y) >> (8 * ch)) & 0xffu) -
                                                     int((full.pixel(x, y) >> (8 * ch)) & 0xffu)));
            }
        EXPECT_GT(shown, 100);
        EXPECT_LE(worst, 2);
    }
}

TEST(ScaledPage, LevelsThatFindNoMemoryLeaveThePageDrawnFromItsPixels)
{
    // A large page drawn small under a limit on the address space that
    // leaves too little for its halvings (some 21 MB): the pane shows the
    // page drawn from its own pixels, and once memory is there again the
    // next draw makes the levels.
    if (scaledPageUnderSanitizer())
        GTEST_SKIP() << "the sanitizer's allocator ends the process where memory runs out";
    const QImage page = scaledPagePattern(4096, 4096);
    const ScaledView v{0.07, 3.3, 2.2};
    QImage want = scaledPagePane(320, 300);
    krHost::drawScaledPage(want, page, v.scale, v.ox, v.oy, want.rect(), kScaledAround);
    QImage pane = scaledPagePane(320, 300);
    krHost::ScaledPageLevels levels;
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &was), 0);
    const uint64_t mapped = scaledPageMappedBytes();
    ASSERT_GT(mapped, 0u);
    // Room for the drawing's own small buffers, not for the levels.
    rlimit limited = was;
    limited.rlim_cur = static_cast<rlim_t>(mapped + (uint64_t(4) << 20));
    if (was.rlim_cur != RLIM_INFINITY && limited.rlim_cur > was.rlim_cur)
        GTEST_SKIP() << "the address space is limited below what the test needs";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    // What the heap keeps free is taken too, a megabyte at a time, and a
    // few megabytes given back: no block as large as the levels is left.
    std::vector<void*> held;
    for (void* p = nullptr; held.size() < 4096 && (p = std::malloc(size_t(1) << 20)) != nullptr;)
        held.push_back(p);
    for (int i = 0; i < 3 && !held.empty(); ++i) {
        std::free(held.back());
        held.pop_back();
    }
    krHost::drawScaledPage(pane, page, v.scale, v.ox, v.oy, pane.rect(), kScaledAround, &levels);
    const bool none = levels.level(scaledLevel(v.scale)) == nullptr;
    for (void* p : held)
        std::free(p);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &was), 0);
    EXPECT_TRUE(none);
    EXPECT_EQ(scaledPageApart(pane, want), "");
    // With the memory back, the levels are made and drawn from.
    krHost::drawScaledPage(pane, page, v.scale, v.ox, v.oy, pane.rect(), kScaledAround, &levels);
    ASSERT_NE(levels.level(scaledLevel(v.scale)), nullptr);
    krHost::ScaledPageLevels fresh;
    QImage whole = scaledPagePane(320, 300);
    krHost::drawScaledPage(whole, page, v.scale, v.ox, v.oy, whole.rect(), kScaledAround, &fresh);
    EXPECT_EQ(scaledPageApart(pane, whole), "");
}
