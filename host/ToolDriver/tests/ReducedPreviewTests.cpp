// A live change seen zoomed out: shown at once drawn small from the
// layers' reduced levels, the full resolution caught up behind it, and the
// finished page the same pixels as the change made at full resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "HeldFrameCheck.h"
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
                const epIllustration::PageView::Area& a = view.reduced().area;
                shownAt = QPoint(a.x, a.y);
                shownArea = QRect(a.x, a.y, a.width, a.height);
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
    QRect shownArea;
    std::vector<uint32_t> shown;
};

// A picture of the page, rows from the top.
std::vector<uint32_t> reducedWhole(epIllustration::Illustration* doc)
{
    krHost::evaluateLayers(doc);
    return krHostTest::heldWholeDrawing(doc);
}

// The page before a change, as a held frame's neighbour: its picture and
// its levels as the page at rest shows them over the whole page.
struct ReducedBefore {
    explicit ReducedBefore(epIllustration::Illustration* doc) : picture(reducedWhole(doc))
    {
        for (int level = 1; level <= 3; ++level)
            levels.push_back(krHostTest::heldLevelAtRest(doc, level, QRect(0, 0, kReducedWidth, kReducedHeight),
                                                         kReducedWidth, kReducedHeight));
    }
    std::vector<uint32_t> picture;
    std::vector<QImage> levels;
};

// Where a held frame parts from the state it shows; empty where it keeps
// the held frame's contract. The frame is the small picture drawn on the
// pane at the zoom over the full resolution it hides (the page's bottom
// left at the pane's, as the driver's view keeps it), weighed against the
// exact picture of the state at its level and, where given, against the
// page before the change: it must lie nearer its own state.
std::string reducedContract(const std::vector<uint32_t>& small, int smallWidth, int smallHeight, int level,
                            const QRect& area, const std::vector<uint32_t>& under,
                            epIllustration::Illustration* state, double zoom, const ReducedBefore* before = nullptr)
{
    const int pw = int(std::ceil(kReducedWidth * zoom)), ph = int(std::ceil(kReducedHeight * zoom));
    const double top = ph - kReducedHeight * zoom;
    QImage got = krHost::PanePicture::drawnWhole(under, kReducedWidth, kReducedHeight, pw, ph, zoom, 0, top);
    const QImage shown(reinterpret_cast<const uchar*>(small.data()), smallWidth, smallHeight, smallWidth * 4,
                        QImage::Format_ARGB32_Premultiplied);
    krHost::drawScaledLevel(got, shown, level, area.topLeft(), QSize(kReducedWidth, kReducedHeight), zoom, 0, top,
                            got.rect());
    const std::vector<uint32_t> picture = reducedWhole(state);
    const krHostTest::HeldEdges edges(state, kReducedWidth, kReducedHeight);
    const QImage atRest = krHostTest::heldLevelAtRest(state, level, area, kReducedWidth, kReducedHeight);
    krHostTest::HeldNeighbours around;
    const bool whole = area == QRect(0, 0, kReducedWidth, kReducedHeight);
    if (before) {
        around.previous = &before->picture;
        if (whole && level >= 1 && level <= int(before->levels.size()))
            around.previousLevel = &before->levels[size_t(level - 1)];
    }
    return krHostTest::heldDifference(got, picture, kReducedWidth, kReducedHeight, edges,
                                      {zoom, 0, top, level, area}, around, &atRest);
}

// The window's last frame held small, checked so.
std::string reducedContract(const ReducedWindow& w, const std::vector<uint32_t>& under,
                            epIllustration::Illustration* state, double zoom, const ReducedBefore* before = nullptr)
{
    return reducedContract(w.shown, w.width, w.height, w.shownLevel, w.shownArea, under, state, zoom, before);
}

} // namespace

// Whether a change is drawn small: on every road, on none (close up), or
// where the road can (a filter that reads around its pixels runs at a
// level on one road and at full resolution on the other).
enum class ReducedShown { always, never, either };

// Seen at a quarter and an eighth of its size, a change of a filter shows
// at once drawn small at that level, its frame the state it shows at its
// level and nearer it than the page before; the full resolution catches up
// behind it, the small picture goes once the view is whole, and the
// finished or caught-up page is the one the same change makes with nothing
// drawn small. Close up nothing is drawn small.
TEST(ReducedPreview, AChangeShowsSmallAtOnceAndEndsAsTheFullResolution)
{
    struct Case {
        const char* what;
        double zoom;
        std::vector<std::string> lines;
        int level;
        ReducedShown small;
        bool finishBehind;
    };
    const Case cases[] = {
        {"a quarter, caught up",
         0.25,
         {"tool effect-colour-correction", "set brightness 30", "set hue 40"},
         2,
         ReducedShown::always,
         false},
        {"an eighth, finished behind",
         0.125,
         {"tool effect-colour-correction", "set brightness -25"},
         3,
         ReducedShown::always,
         true},
        {"a third, caught up",
         0.3,
         {"tool effect-colour-replace", "set hue 120", "set tolerance 1"},
         1,
         ReducedShown::always,
         false},
        {"close up", 0.6, {"tool effect-colour-correction", "set brightness 30"}, 0, ReducedShown::never, false},
        {"a shadow", 0.25, {"tool effect-shadow", "set distance 6"}, 2, ReducedShown::either, true},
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
        const ReducedBefore pageBefore(d.document());
        for (const std::string& line : c.lines)
            ASSERT_TRUE(d.playLine(line, why)) << why;
        const bool drawnSmall = !window.shown.empty();
        if (c.small == ReducedShown::never) {
            // Asked or not, the page draws none small.
            EXPECT_FALSE(drawnSmall) << "drawn small";
        } else if (c.small == ReducedShown::always) {
            ASSERT_TRUE(drawnSmall) << "nothing drawn small";
        }
        if (drawnSmall) {
            EXPECT_EQ(window.shownLevel, c.level);
            // Shown small, the full resolution has not moved yet.
            EXPECT_EQ(window.picture(), before);
            EXPECT_EQ(reducedContract(window, before, whole.document(), c.zoom, &pageBefore), "");
        }
        if (!c.finishBehind) {
            int pieces = 0;
            while (d.catchUp() && pieces < 10000)
                ++pieces;
            EXPECT_FALSE(d.behind());
            EXPECT_TRUE(window.shown.empty()) << "the small picture stays over the full resolution";
        }
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        EXPECT_TRUE(window.shown.empty());
        EXPECT_EQ(window.drops, drawnSmall ? 1 : 0);
        EXPECT_EQ(window.ends, drawnSmall ? 1 : 0) << "the levels outlive the operation";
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
// small, its frame the state it shows at its level. A layer itself blended otherwise, or under one that is,
// changes the page by what lies beneath it: drawn small where the road
// composes the page at the level, and then held to the same contract.
// Either way the caught-up picture is the page drawn anew and the
// finished page is the change made with nothing drawn small, pixel for
// pixel.
TEST(ReducedPreview, ALayerAtAnOpacityInAFolderOrNearAModeEndsAsTheFullResolution)
{
    struct Case {
        const char* what;
        std::vector<std::string> setup;
        ReducedShown small;
    };
    const Case cases[] = {
        {"at 50 %", {"command opacity 0.5"}, ReducedShown::always},
        {"in a folder", {"command add-folder Pair", "command into Ink Pair"}, ReducedShown::always},
        {"at 70 % in a folder at 60 %",
         {"command add-folder Pair", "command into Ink Pair", "command select Pair", "command opacity 0.6",
          "command select Ink", "command opacity 0.7"},
         ReducedShown::always},
        {"over a layer in multiply",
         {"command blend Top multiply", "command move Ink up", "command select Ink"},
         ReducedShown::always},
        {"in multiply", {"command blend Ink multiply"}, ReducedShown::either},
        {"under a layer in multiply", {"command blend Top multiply"}, ReducedShown::either},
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
        const bool drawnSmall = !window.shown.empty();
        if (c.small == ReducedShown::always)
            ASSERT_TRUE(drawnSmall) << "not drawn small";
        if (drawnSmall) {
            EXPECT_EQ(window.shownLevel, 2);
            EXPECT_EQ(window.picture(), before) << "the full resolution moved before catching up";
            // Per pixel alone (the ramp tells a stale frame everywhere): the
            // reduced picture patched with the layer's change lies up to 0.7
            // of a level one way off the page at its level in a folder and
            // over the layer in multiply, which weighed against the page
            // before it counts as a frame off its own state.
            EXPECT_EQ(reducedContract(window, before, whole.document(), zoom), "");
        }
        int pieces = 0;
        while (d.catchUp() && pieces < 10000)
            ++pieces;
        EXPECT_FALSE(d.behind());
        EXPECT_TRUE(window.shown.empty()) << "the small picture stays over the full resolution";
        const std::vector<uint32_t> caughtUp = window.picture();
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

// The page drawn small with no item changing is the page at its level
// whatever its layers' blend modes and folders, each frame held to the
// held frame's contract at the zoom of its level; after an edit it follows
// the page's drawing, nearer the page as it is than as it was.
TEST(ReducedPreview, ThePageDrawnSmallIsThePageAtItsLevelWhateverItsModesAndFolders)
{
    ToolDriver d;
    reducedPage(d);
    ReducedWindow window(d);
    epIllustration::PageView::Area all;
    all.width = kReducedWidth;
    all.height = kReducedHeight;
    // The view's last small picture against the page as it stands.
    const auto contract = [&](int level, const ReducedBefore* before = nullptr) {
        const epIllustration::PageView::Reduced& r = window.view.reduced();
        return reducedContract(r.pixels, r.width, r.height, level,
                               QRect(r.area.x, r.area.y, r.area.width, r.area.height), window.picture(),
                               d.document(), 1.0 / double(1 << level), before);
    };
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(window.view.drawReduced(all, level, nullptr, nullptr));
        const epIllustration::PageView::Reduced& r = window.view.reduced();
        EXPECT_EQ(r.level, level);
        EXPECT_EQ(r.width, kReducedWidth >> level);
        EXPECT_EQ(r.height, kReducedHeight >> level);
        EXPECT_EQ(r.area.width, kReducedWidth);
        EXPECT_EQ(contract(level), "");
    }
    // A changing layer is drawn small within a folder too (its output
    // given by the operation, none here).
    std::string why;
    const epIllustration::LayerGroupItem* ink = epIllustration::LayerGroupItem::getLayerGroupItem(d.layer("Ink"));
    ASSERT_NE(ink, nullptr);
    ASSERT_TRUE(window.view.drawReduced(all, 2, ink, nullptr));
    ASSERT_TRUE(d.play({"command add-folder Pair", "command into Ink Pair"}, why)) << why;
    krHost::evaluateLayers(d.document());
    window.view.update();
    EXPECT_TRUE(window.view.drawReduced(all, 2, ink, nullptr));
    ASSERT_TRUE(window.view.drawReduced(all, 2, nullptr, nullptr));
    EXPECT_EQ(contract(2), "") << "the page with its ink in a folder";
    const ReducedBefore normal(d.document());
    ASSERT_TRUE(d.playLine("command blend Top multiply", why)) << why;
    krHost::evaluateLayers(d.document());
    window.view.update();
    ASSERT_TRUE(window.view.drawReduced(all, 2, nullptr, nullptr));
    EXPECT_EQ(contract(2, &normal), "") << "the page with a layer in multiply";
    // A layer in multiply changing: drawn small where the road composes
    // the page at the level, refused with nothing shown where it patches.
    const epIllustration::LayerGroupItem* top = epIllustration::LayerGroupItem::getLayerGroupItem(d.layer("Top"));
    ASSERT_NE(top, nullptr);
    if (!window.view.drawReduced(all, 2, top, nullptr))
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
