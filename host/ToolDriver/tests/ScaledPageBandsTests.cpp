// A large part of the pane drawn zoomed out is drawn in bands of rows on
// the helper threads at once; it must give the pixels that the same part
// drawn a few rows at a time (one band each) gives, from the page, from its
// halvings and from a small picture of part of it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

#include "ScaledPage.h"

namespace {

constexpr QRgb kAround = 0xff606060u;

// No two neighbouring pixels alike, alpha varying too.
QImage bandsPattern(int width, int height)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(page.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint32_t a = 128u + uint32_t((x * 3 + y * 7) & 127);
            const uint32_t r = uint32_t((x * 37 + y * 11) & 255) * a / 255;
            const uint32_t g = uint32_t((x * 5 + y * 71) & 255) * a / 255;
            const uint32_t b = uint32_t((x ^ y) & 255) * a / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return page;
}

std::string bandsApart(const QImage& got, const QImage& want)
{
    int count = 0;
    std::string first;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y) && count++ == 0)
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return count ? std::to_string(count) + " pixels differ;" + first : std::string();
}

struct BandsView {
    double scale, ox, oy;
};

// The desktop's zooms out: between halvings (a pane pixel over two or
// three of its level's), on one, and far out, where a pane pixel spans
// many of the page's pixels; the page placed off whole pixels, partly
// above or left of the pane, and short of its bottom.
const std::vector<BandsView>& bandsViews()
{
    static const std::vector<BandsView> views = {
        {0.7, 3.3, -41.7}, {0.5, -11.75, 20.125}, {0.2603, 7.25, 3.5}, {0.19531, 61.0, 40.3},
        {0.3, -20.5, 100.25}, {0.125, 1.5, 2.5}, {0.05, 90.5, 70.1},
    };
    return views;
}

} // namespace

TEST(ScaledPageBands, ALargePartDrawnAtOnceIsThePartDrawnAFewRowsAtATime)
{
    const QImage page = bandsPattern(1531, 1117);
    for (const BandsView& v : bandsViews())
        for (const bool withLevels : {false, true}) {
            SCOPED_TRACE(testing::Message() << "zoom " << v.scale << " at " << v.ox << ", " << v.oy
                                            << (withLevels ? " from the levels" : ""));
            krHost::ScaledPageLevels levels;
            krHost::ScaledPageLevels* from = withLevels ? &levels : nullptr;
            QImage whole(731, 547, QImage::Format_ARGB32_Premultiplied);
            whole.fill(0xff102030u);
            // Held elsewhere as well: the bands write the pane's own copy.
            const QImage held = whole;
            krHost::drawScaledPage(whole, page, v.scale, v.ox, v.oy, whole.rect(), kAround, from);
            EXPECT_EQ(held.pixel(300, 300), 0xff102030u) << "the copy held elsewhere was written";
            QImage rows(731, 547, QImage::Format_ARGB32_Premultiplied);
            rows.fill(0xff102030u);
            for (int y = 0; y < rows.height(); y += 3)
                krHost::drawScaledPage(rows, page, v.scale, v.ox, v.oy, QRect(0, y, rows.width(), 3), kAround, from);
            EXPECT_EQ(bandsApart(whole, rows), "");
        }
}

TEST(ScaledPageBands, ASmallPictureDrawnAtOnceIsThePictureDrawnAFewRowsAtATime)
{
    const QSize page(3000, 2200);
    for (const BandsView& v : bandsViews()) {
        const int level = v.scale < 0.5 ? (v.scale < 0.25 ? (v.scale < 0.125 ? 3 : 2) : 1) : 1;
        SCOPED_TRACE(testing::Message() << "zoom " << v.scale << ", level " << level);
        const int step = 1 << level;
        // Part of the page, from whole pixels of the level within it.
        const QPoint at(96 / step * step, 160 / step * step);
        const QImage small = bandsPattern(2400 / step, 1800 / step);
        QImage whole(731, 547, QImage::Format_ARGB32_Premultiplied);
        whole.fill(0xff102030u);
        krHost::drawScaledLevel(whole, small, level, at, page, v.scale, v.ox, v.oy, whole.rect());
        QImage rows(731, 547, QImage::Format_ARGB32_Premultiplied);
        rows.fill(0xff102030u);
        for (int y = 0; y < rows.height(); y += 3)
            krHost::drawScaledLevel(rows, small, level, at, page, v.scale, v.ox, v.oy, QRect(0, y, rows.width(), 3));
        EXPECT_EQ(bandsApart(whole, rows), "");
    }
}
