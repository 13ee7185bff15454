// The page's picture on the pane at a zoom, drawn whole or part by part:
// every part gives the pixels of the whole drawing, at every zoom the
// desktop reaches and wherever the page lies.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ScaledPage.h"

namespace {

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

} // namespace

TEST(ScaledPage, PartsDrawnOneByOneGiveTheWholeDrawing)
{
    const QImage page = scaledPagePattern(173, 131);
    // The desktop's zooms, the page placed as a fit, a wheel turn at the
    // pointer and a pan leave it: fractions of a pixel among them.
    const std::vector<ScaledView> views = {
        {0.2603, 7.25, 3.5},  {0.5, -11.75, 20.125}, {1.0, 0.0, 121.5},     {1.0, 13.4, -7.6},
        {1.2, 3.3, 17.9},     {1.1999, -40.7, 5.05}, {1.25, 0.5, 0.5},      {2.1, -101.37, -33.3},
        {3.0, 2.999, -0.001}, {1.5047, 0.0, 0.66},   {0.19531, 61.0, 40.3},
    };
    // Damage as strokes leave it: small boxes here and there, a column, a
    // row, boxes that meet, a box off the pane's edge.
    QRegion damage;
    for (const QRect& r :
         {QRect(13, 9, 21, 17), QRect(40, 30, 1, 90), QRect(0, 77, 200, 1), QRect(100, 50, 33, 29),
          QRect(120, 60, 40, 40), QRect(190, 140, 30, 30), QRect(57, 101, 3, 2)})
        damage += r;
    for (const ScaledView& v : views) {
        SCOPED_TRACE(testing::Message() << "zoom " << v.scale << " at " << v.ox << ", " << v.oy);
        QImage whole = scaledPagePane(201, 151);
        krHost::drawScaledPage(whole, page, v.scale, v.ox, v.oy, whole.rect(), kScaledAround);
        // The parts over a pane that showed another view.
        QImage parts = scaledPagePane(201, 151);
        krHost::drawScaledPage(parts, page, v.scale * 1.01, v.ox + 0.37, v.oy - 0.41, parts.rect(),
                               kScaledAround);
        for (const QRect& r : damage)
            krHost::drawScaledPage(parts, page, v.scale, v.ox, v.oy, r, kScaledAround);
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
                krHost::drawScaledPage(strips, page, v.scale, v.ox, v.oy,
                                       QRect(x, x % 3, strip, strips.height()), kScaledAround);
            for (int y = 0; y < 3; ++y)
                krHost::drawScaledPage(strips, page, v.scale, v.ox, v.oy, QRect(0, y, strips.width(), 1),
                                       kScaledAround);
            EXPECT_EQ(scaledPageApart(strips, whole), "") << "strips " << strip;
        }
    }
}

TEST(ScaledPage, EachPanePixelShowsThePagePixelUnderItsCentre)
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
        // Farther: every fourth column.
        {{0.25, 10.0, 0.0},
         {{QPoint(10, 0), QPoint(1, 1)},
          {QPoint(9, 0), QPoint(-1, -1)},
          {QPoint(11, 2), QPoint(5, 9)},
          {QPoint(19, 7), QPoint(37, 29)},
          {QPoint(20, 0), QPoint(-1, -1)}}},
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
