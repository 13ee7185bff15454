// A live change seen zoomed out: shown at once drawn small from the
// layers' reduced levels, the full resolution caught up behind it, and the
// finished page the same pixels as the change made at full resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "Base/Linear/Point.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "PanePicture.h"
#include "ScaledPage.h"
#include "PaintStraight.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;
using krLinear::Point2;

constexpr int kReducedWidth = 512, kReducedHeight = 384;

// Rectangles painted straight into layers, as one step: opaque ones with
// red rising along x and green along y, others of one colour.
void reducedPaint(ToolDriver& d, const std::string& name, int x0, int y0, int w, int h, uint32_t colour)
{
    const bool ramp = colour >> 24 == 0xFFu;
    krHostTest::paintStraight(d, name, x0, y0, x0 + w, y0 + h, [ramp, colour](int x, int y) {
        return ramp ? (colour & 0xFFFF0000u) | uint32_t((colour + x / 2) & 0xFFu) |
                          (uint32_t(((colour >> 8) + y / 3) & 0xFFu) << 8)
                    : colour;
    });
}

// Ink across most of the page, a half-covering layer above it, a hidden
// one that must not show.
void reducedPage(ToolDriver& d)
{
    DriverPage p;
    p.width = kReducedWidth;
    p.height = kReducedHeight;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Ink,Top,Hidden", p.layers, why)) << why;
    p.active = "Ink";
    ASSERT_TRUE(d.open(p, why)) << why;
    reducedPaint(d, "Ink", 20, 16, 440, 332, 0xFF2040C0u);
    reducedPaint(d, "Top", 200, 100, 200, 200, 0x80402010u);
    reducedPaint(d, "Hidden", 0, 0, kReducedWidth, kReducedHeight, 0xFF00FF00u);
    ASSERT_TRUE(d.playLine("command visible Hidden off", why)) << why;
}

// The window's part: its view of the page, and what it was handed drawn
// small, as the desktop's canvas takes it.
struct ReducedWindow {
    explicit ReducedWindow(ToolDriver& d) : view(d.document())
    {
        krHost::evaluateLayers(d.document());
        view.redrawAll();
        d.sessions()->setReducedShow(
            [this](const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output) {
                if (!item) {
                    drops += level >= 0;
                    ends += level < 0;
                    if (level < 0)
                        view.dropReduced();
                    shown.clear();
                    return true;
                }
                epIllustration::PageView::Area all;
                all.width = kReducedWidth;
                all.height = kReducedHeight;
                if (!view.drawReduced(all, level, item, output))
                    return false;
                shownLevel = level;
                shown = view.reduced().pixels;
                width = view.reduced().width;
                height = view.reduced().height;
                shownAt = QPoint(view.reduced().area.x, view.reduced().area.y);
                return true;
            });
    }
    // The page's picture at full resolution, rows from the top.
    std::vector<uint32_t> picture()
    {
        view.update();
        return std::vector<uint32_t>(view.pixels(),
                                     view.pixels() + size_t(kReducedWidth) * size_t(kReducedHeight));
    }
    epIllustration::PageView view;
    int drops = 0, ends = 0, shownLevel = 0, width = 0, height = 0;
    QPoint shownAt;
    std::vector<uint32_t> shown;
};

// The largest difference of a channel between the small picture and the
// full one reduced by the mean of each square of 2^level pixels, over the
// squares the page covers whole.
int reducedApart(const std::vector<uint32_t>& small, int width, const std::vector<uint32_t>& full, int level,
                 std::string& where)
{
    const int side = 1 << level;
    int worst = 0;
    for (int y = 0; y + side <= kReducedHeight; y += side)
        for (int x = 0; x + side <= kReducedWidth; x += side)
            for (int c = 0; c < 32; c += 8) {
                int sum = 0;
                for (int j = 0; j < side; ++j)
                    for (int i = 0; i < side; ++i)
                        sum += int((full[size_t(y + j) * kReducedWidth + size_t(x + i)] >> c) & 0xFFu);
                const int mean = (sum + side * side / 2) / (side * side);
                const int got =
                    int((small[size_t(y / side) * size_t(width) + size_t(x / side)] >> c) & 0xFFu);
                if (std::abs(got - mean) > worst) {
                    worst = std::abs(got - mean);
                    char at[96];
                    std::snprintf(at, sizeof at, "(%d, %d) channel %d: %d against %d", x, y, c / 8, got,
                                  mean);
                    where = at;
                }
            }
    return worst;
}

} // namespace

// Seen at a quarter and an eighth of its size, a change of a filter that
// reads only its own pixel shows at once drawn small at that level, close
// to the full resolution reduced; the full resolution catches up behind
// it, the small picture goes once the view is whole, and the finished or
// caught-up page is the one the same change makes with nothing drawn small.
// Close up, or with a filter that reads around its pixels, nothing is
// drawn small.
TEST(ReducedPreview, AChangeShowsSmallAtOnceAndEndsAsTheFullResolution)
{
    struct Case {
        const char* what;
        double zoom;
        std::vector<std::string> lines;
        int level;
        bool finishBehind;
    };
    const Case cases[] = {
        {"a quarter, caught up",
         0.25,
         {"tool effect-colour-correction", "set brightness 30", "set hue 40"},
         2,
         false},
        {"an eighth, finished behind",
         0.125,
         {"tool effect-colour-correction", "set brightness -25"},
         3,
         true},
        {"a third, caught up",
         0.3,
         {"tool effect-colour-replace", "set hue 120", "set tolerance 1"},
         1,
         false},
        {"close up", 0.6, {"tool effect-colour-correction", "set brightness 30"}, 0, false},
        {"a shadow", 0.25, {"tool effect-shadow", "set distance 6"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // The same change with no window to draw small: the whole computation.
        ToolDriver whole;
        reducedPage(whole);
        whole.sessions()->setView(int(kReducedWidth * c.zoom), int(kReducedHeight * c.zoom), c.zoom,
                                  Point2(0, 0));
        for (const std::string& line : c.lines)
            ASSERT_TRUE(whole.playLine(line, why)) << why;
        ASSERT_TRUE(whole.playLine("finish", why)) << why;

        ToolDriver d;
        reducedPage(d);
        ReducedWindow window(d);
        d.sessions()->setView(int(kReducedWidth * c.zoom), int(kReducedHeight * c.zoom), c.zoom,
                              Point2(0, 0));
        const std::vector<uint32_t> before = window.picture();
        for (const std::string& line : c.lines)
            ASSERT_TRUE(d.playLine(line, why)) << why;
        if (c.level == 0) {
            // Asked or not, the page draws none small.
            EXPECT_TRUE(window.shown.empty()) << "drawn small";
        } else {
            ASSERT_FALSE(window.shown.empty()) << "nothing drawn small";
            EXPECT_EQ(window.shownLevel, c.level);
            // Shown small, the full resolution has not moved yet.
            EXPECT_EQ(window.picture(), before);
        }
        const std::vector<uint32_t> small = window.shown;
        if (!c.finishBehind) {
            int pieces = 0;
            while (d.catchUp() && pieces < 10000)
                ++pieces;
            EXPECT_FALSE(d.behind());
            EXPECT_TRUE(window.shown.empty()) << "the small picture stays over the full resolution";
            if (c.level > 0) {
                std::string where;
                const int apart = reducedApart(small, window.width, window.picture(), c.level, where);
                EXPECT_LE(apart, 3) << "the small picture parts from the full resolution at " << where;
            }
        }
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        EXPECT_TRUE(window.shown.empty());
        EXPECT_EQ(window.drops, c.level > 0 ? 1 : 0);
        EXPECT_EQ(window.ends, c.level > 0 ? 1 : 0) << "the levels outlive the operation";
        EXPECT_EQ(d.pageState(), whole.pageState()) << "the finished page differs from the whole computation";
        const std::vector<uint32_t> now = window.picture();
        epIllustration::PageView fresh(d.document());
        fresh.redrawAll();
        EXPECT_TRUE(std::equal(now.begin(), now.end(), fresh.pixels()))
            << "the window's picture differs from the page drawn anew";
    }
}

// A layer at an opacity, within a folder (at an opacity of its own too),
// or over a layer blended by another mode: its change shows at once drawn
// small, close to the full resolution reduced, without the layers beneath
// it being read. A layer itself blended otherwise, or under one that is,
// changes the page by what lies beneath it: drawn at full resolution
// alone. Either way the caught-up picture is the page drawn anew and the
// finished page is the change made with nothing drawn small, pixel for
// pixel.
TEST(ReducedPreview, ALayerAtAnOpacityInAFolderOrNearAModeEndsAsTheFullResolution)
{
    struct Case {
        const char* what;
        std::vector<std::string> setup;
        bool small;
    };
    const Case cases[] = {
        {"at 50 %", {"command opacity 0.5"}, true},
        {"in a folder", {"command add-folder Pair", "command into Ink Pair"}, true},
        {"at 70 % in a folder at 60 %",
         {"command add-folder Pair", "command into Ink Pair", "command select Pair", "command opacity 0.6",
          "command select Ink", "command opacity 0.7"},
         true},
        {"over a layer in multiply",
         {"command blend Top multiply", "command move Ink up", "command select Ink"},
         true},
        {"in multiply", {"command blend Ink multiply"}, false},
        {"under a layer in multiply", {"command blend Top multiply"}, false},
    };
    const std::vector<std::string> lines = {"tool effect-colour-correction", "set brightness 30", "set hue 40"};
    const double zoom = 0.25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        ToolDriver whole;
        reducedPage(whole);
        ASSERT_TRUE(whole.play(c.setup, why)) << why;
        whole.sessions()->setView(int(kReducedWidth * zoom), int(kReducedHeight * zoom), zoom, Point2(0, 0));
        for (const std::string& line : lines)
            ASSERT_TRUE(whole.playLine(line, why)) << why;
        ASSERT_TRUE(whole.playLine("finish", why)) << why;
        epIllustration::PageView wholePicture(whole.document());
        wholePicture.redrawAll();

        ToolDriver d;
        reducedPage(d);
        ASSERT_TRUE(d.play(c.setup, why)) << why;
        ReducedWindow window(d);
        d.sessions()->setView(int(kReducedWidth * zoom), int(kReducedHeight * zoom), zoom, Point2(0, 0));
        const std::vector<uint32_t> before = window.picture();
        for (const std::string& line : lines)
            ASSERT_TRUE(d.playLine(line, why)) << why;
        const std::vector<uint32_t> small = window.shown;
        if (c.small) {
            ASSERT_FALSE(small.empty()) << "not drawn small";
            EXPECT_EQ(window.shownLevel, 2);
            EXPECT_EQ(window.picture(), before) << "the full resolution moved before catching up";
        } else {
            EXPECT_TRUE(small.empty()) << "drawn small";
        }
        int pieces = 0;
        while (d.catchUp() && pieces < 10000)
            ++pieces;
        EXPECT_FALSE(d.behind());
        EXPECT_TRUE(window.shown.empty()) << "the small picture stays over the full resolution";
        const std::vector<uint32_t> caughtUp = window.picture();
        if (c.small) {
            std::string where;
            EXPECT_LE(reducedApart(small, window.width, caughtUp, 2, where), 3)
                << "the small picture parts from the full resolution at " << where;
        }
        {
            epIllustration::PageView fresh(d.document());
            fresh.redrawAll();
            EXPECT_TRUE(std::equal(caughtUp.begin(), caughtUp.end(), fresh.pixels()))
                << "the caught-up picture differs from the page drawn anew";
        }
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        EXPECT_EQ(d.pageState(), whole.pageState()) << "the finished page differs from the whole computation";
        const std::vector<uint32_t> now = window.picture();
        EXPECT_TRUE(std::equal(now.begin(), now.end(), wholePicture.pixels()))
            << "the window's picture differs from the change made with nothing drawn small";
    }
}

// The page drawn small with no item changing is the page's picture
// reduced, whatever its layers' blend modes, exactly where the page is
// whole under each small pixel; a changing layer within a folder is drawn
// so too, one in another mode than normal is not.
TEST(ReducedPreview, ThePageDrawnSmallIsItsPictureReducedAndALayerUnderAnotherModeIsNotDrawnSo)
{
    ToolDriver d;
    reducedPage(d);
    ReducedWindow window(d);
    epIllustration::PageView::Area all;
    all.width = kReducedWidth;
    all.height = kReducedHeight;
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(window.view.drawReduced(all, level, nullptr, nullptr));
        const epIllustration::PageView::Reduced& r = window.view.reduced();
        EXPECT_EQ(r.level, level);
        EXPECT_EQ(r.width, kReducedWidth >> level);
        EXPECT_EQ(r.height, kReducedHeight >> level);
        EXPECT_EQ(r.area.width, kReducedWidth);
        std::string where;
        EXPECT_EQ(reducedApart(r.pixels, r.width, window.picture(), level, where), 0) << where;
    }
    std::string why;
    const epIllustration::LayerGroupItem* ink = epIllustration::LayerGroupItem::getLayerGroupItem(d.layer("Ink"));
    ASSERT_NE(ink, nullptr);
    ASSERT_TRUE(window.view.drawReduced(all, 2, ink, nullptr));
    ASSERT_TRUE(d.play({"command add-folder Pair", "command into Ink Pair"}, why)) << why;
    krHost::evaluateLayers(d.document());
    window.view.update();
    EXPECT_TRUE(window.view.drawReduced(all, 2, ink, nullptr));
    ASSERT_TRUE(d.playLine("command blend Top multiply", why)) << why;
    krHost::evaluateLayers(d.document());
    window.view.update();
    // The small picture follows the page's drawing.
    ASSERT_TRUE(window.view.drawReduced(all, 2, nullptr, nullptr));
    std::string where;
    EXPECT_EQ(reducedApart(window.view.reduced().pixels, window.view.reduced().width, window.picture(), 2, where), 0)
        << where;
    const epIllustration::LayerGroupItem* top = epIllustration::LayerGroupItem::getLayerGroupItem(d.layer("Top"));
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(window.view.drawReduced(all, 2, top, nullptr)) << "a layer in multiply";
    EXPECT_TRUE(window.view.reduced().pixels.empty());
}

// Sharp strokes across the page seen zoomed out while a filter changes:
// the small picture on the canvas, and the full resolution that replaces
// it once caught up, drawn as the window draws them, look alike to two
// levels at every pane pixel the small picture reaches.
TEST(ReducedPreview, TheCanvasShowsTheSmallPictureAsTheFullResolutionThatReplacesIt)
{
    for (const double zoom : {0.3, 0.2603, 0.19531, 0.125}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        ToolDriver d;
        DriverPage p;
        p.width = kReducedWidth;
        p.height = kReducedHeight;
        std::string why;
        ASSERT_TRUE(ToolDriver::parseLayers("Paper,Ink", p.layers, why)) << why;
        p.active = "Ink";
        ASSERT_TRUE(d.open(p, why)) << why;
        {
            // Lines one and two pixels wide at angles, in a red and a blue.
            epKernel::Transaction* t = epKernel::startTransaction(d.view(), krString::intern_dynamic(u"lines"));
            epIllustration::PaintLayer* layer = epIllustration::PaintLayer::getPaintLayer(d.layer("Ink"));
            ASSERT_NE(layer, nullptr);
            kr::TempReference<ilWQMImage> raster = layer->getPaintImg()->getWQMImage(false);
            ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(raster.get());
            ASSERT_NE(pixels, nullptr);
            for (int x = 0; x < kReducedWidth; ++x) {
                pixels->SetPixelExp(x, x * 3 / 4 % kReducedHeight, 0xFF1010E0u);
                for (int w = 0; w < 2; ++w)
                    pixels->SetPixelExp(x, std::clamp(300 - x / 3 + w, 0, kReducedHeight - 1), 0xFFC02010u);
                pixels->SetPixelExp(x, 5 + x / 7, 0xFF1010E0u);
            }
            epKernel::endTransaction(d.view(), t);
            krHost::evaluateLayers(d.document());
        }
        ReducedWindow window(d);
        const int paneWidth = int(kReducedWidth * zoom), paneHeight = int(kReducedHeight * zoom);
        d.sessions()->setView(paneWidth, paneHeight, zoom, Point2(0, 0));
        ASSERT_TRUE(d.play({"tool effect-colour-correction", "set hue 120"}, why)) << why;
        ASSERT_FALSE(window.shown.empty()) << "nothing drawn small";
        const QImage small(reinterpret_cast<const uchar*>(window.shown.data()), window.width, window.height,
                           window.width * 4, QImage::Format_ARGB32_Premultiplied);
        const QRgb around = 0xff606060u;
        QImage preview(paneWidth, paneHeight, QImage::Format_ARGB32_Premultiplied);
        // The driver's view keeps the page's bottom left at the pane's.
        const double top = paneHeight - kReducedHeight * zoom;
        krHost::drawScaledPage(preview, QImage(), zoom, 0, top, preview.rect(), around);
        krHost::drawScaledLevel(preview, small, window.shownLevel, window.shownAt,
                                QSize(kReducedWidth, kReducedHeight), zoom, 0, top, preview.rect());
        int pieces = 0;
        while (d.catchUp() && pieces < 10000)
            ++pieces;
        ASSERT_TRUE(window.shown.empty());
        const std::vector<uint32_t> full = window.picture();
        const QImage page(reinterpret_cast<const uchar*>(full.data()), kReducedWidth, kReducedHeight,
                          kReducedWidth * 4, QImage::Format_ARGB32_Premultiplied);
        krHost::ScaledPageLevels levels;
        QImage caughtUp(paneWidth, paneHeight, QImage::Format_ARGB32_Premultiplied);
        krHost::drawScaledPage(caughtUp, page, zoom, 0, top, caughtUp.rect(), around, &levels);
        int worst = 0, shown = 0;
        std::string where;
        for (int y = 0; y < paneHeight; ++y)
            for (int x = 0; x < paneWidth; ++x) {
                if (preview.pixel(x, y) == around)
                    continue;
                ++shown;
                for (int c = 0; c < 32; c += 8) {
                    const int apart = std::abs(int((preview.pixel(x, y) >> c) & 0xFFu) -
                                               int((caughtUp.pixel(x, y) >> c) & 0xFFu));
                    if (apart > worst) {
                        worst = apart;
                        where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    }
                }
            }
        EXPECT_GT(shown, paneWidth * paneHeight / 2);
        EXPECT_LE(worst, 2) << "at " << where;
        ASSERT_TRUE(d.playLine("finish", why)) << why;
    }
}

// A page just opened on the pane: its level first, over the part in view;
// refined piece by piece, the pane ends as the exact page drawn whole.
TEST(ReducedPreview, AnOpenedPageShowsItsLevelThenRefinesToTheExactPane)
{
    ToolDriver d;
    reducedPage(d);
    const double zoom = 0.25;
    const int w = int(kReducedWidth * zoom), h = int(kReducedHeight * zoom);
    krHost::PanePicture pane(d.document());
    pane.setView(w, h, zoom, 0.0, 0.0);
    ASSERT_TRUE(pane.showOpened(2));
    EXPECT_TRUE(pane.showsReduced());
    const QImage first = pane.image().copy();
    int pieces = 0;
    while (pane.refine(epIllustration::PageView::kPieceMs) && pieces < 10000)
        ++pieces;
    EXPECT_FALSE(pane.showsReduced());
    epIllustration::PageView whole(d.document());
    whole.redrawAll();
    const std::vector<uint32_t> pixels(whole.pixels(), whole.pixels() + size_t(whole.width()) * size_t(whole.height()));
    const QImage wanted =
        krHost::PanePicture::drawnWhole(pixels, whole.width(), whole.height(), w, h, zoom, 0.0, 0.0);
    EXPECT_TRUE(pane.image() == wanted) << "the pane at rest is not the exact page";
    // The first frame was the page, near the exact pane: most pixels
    // within 2 of it.
    int near = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = first.pixel(x, y), b = wanted.pixel(x, y);
            near += std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
                    std::abs(qBlue(a) - qBlue(b)) <= 2;
        }
    EXPECT_GE(near, w * h * 9 / 10);
}
