// A transform drag seen zoomed out shows at once drawn small at the level
// nearest the zoom, seen at 1:1 only its part in view is drawn; the full
// resolution caught up behind it, and the finished page, are the pixels
// the drag gives drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "Base/Linear/Point.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "PaintStraight.h"
#include "PaneLine.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using epIllustration::TransformWarpContext;
using krHost::DriverPage;
using krHost::ToolDriver;
using krHostTest::paneLine;
using krLinear::Point2;

constexpr int kPageWidth = 1024, kPageHeight = 768;

// A page of paper and ink, a ramp on the ink so that no two pixels of a row
// or a column are alike; in a folder or at an opacity when asked.
void transformPage(ToolDriver& d, bool folder, bool half)
{
    DriverPage p;
    p.width = kPageWidth;
    p.height = kPageHeight;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Ink", p.layers, why)) << why;
    p.active = "Ink";
    ASSERT_TRUE(d.open(p, why)) << why;
    krHostTest::paintStraight(d, "Ink", 180, 150, 700, 560, [](int x, int y) {
        return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
    });
    if (folder) {
        ASSERT_TRUE(d.play({"command add-folder Pair", "command into Ink Pair"}, why)) << why;
    }
    if (half) {
        ASSERT_TRUE(d.playLine("command opacity 0.5", why)) << why;
    }
}

// The page as a whole redraw of it draws it, rows from the bottom.
std::vector<uint32_t> wholePage(ToolDriver& d)
{
    epIllustration::PageView view(d.document());
    view.redrawAll();
    return std::vector<uint32_t>(view.pixels(), view.pixels() + size_t(kPageWidth) * size_t(kPageHeight));
}

// The window's view of the page and what it was handed drawn small.
struct TransformWindow {
    explicit TransformWindow(ToolDriver& d) : view(d.document())
    {
        krHost::evaluateLayers(d.document());
        view.redrawAll();
        d.sessions()->setReducedShow(
            [this](const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output) {
                if (!item) {
                    if (level < 0)
                        view.dropReduced();
                    shown.clear();
                    return true;
                }
                epIllustration::PageView::Area all;
                all.width = kPageWidth;
                all.height = kPageHeight;
                if (!view.drawReduced(all, level, item, output))
                    return false;
                const epIllustration::PageView::Reduced& r = view.reduced();
                // Where it says nothing changed, the picture is the last.
                if (!shown.empty() && shownLevel == level && shown.size() == r.pixels.size()) {
                    std::vector<uint8_t> said(r.pixels.size(), 0);
                    for (const epIllustration::PageView::Area& a : r.changed)
                        for (int y = std::max(a.y, r.area.y); y < std::min(a.y + a.height, r.area.y + r.area.height); ++y)
                            for (int x = std::max(a.x, r.area.x); x < std::min(a.x + a.width, r.area.x + r.area.width); ++x)
                                said[size_t((y - r.area.y) >> level) * size_t(r.width) + size_t((x - r.area.x) >> level)] = 1;
                    for (size_t i = 0; i < said.size(); ++i)
                        unsaid += !said[i] && r.pixels[i] != shown[i];
                }
                ++drawn;
                shownLevel = level;
                shown = r.pixels;
                return true;
            });
    }
    std::vector<uint32_t> picture()
    {
        view.update();
        return std::vector<uint32_t>(view.pixels(), view.pixels() + size_t(kPageWidth) * size_t(kPageHeight));
    }
    epIllustration::PageView view;
    int drawn = 0, shownLevel = 0;
    // Pixels that changed from one small picture to the next outside the
    // parts it said changed.
    int unsaid = 0;
    std::vector<uint32_t> shown;
};

// The ink page seen at a quarter of its size on one road, the road given
// back after.
struct QuarterView {
    explicit QuarterView(bool levelRoad) : was(epIllustration::PageView::setLevelRoad(levelRoad))
    {
        transformPage(d, false, false);
        window = std::make_unique<TransformWindow>(d);
        d.sessions()->setView(int(kPageWidth * 0.25), int(kPageHeight * 0.25), 0.25, Point2(0, 0));
    }
    ~QuarterView() { epIllustration::PageView::setLevelRoad(was); }
    const bool was;
    ToolDriver d;
    std::unique_ptr<TransformWindow> window;
};

// The first pixel at which two pictures part, rows from the top.
std::string firstApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            char at[96];
            std::snprintf(at, sizeof at, "(%d, %d): %08x against %08x", int(i % kPageWidth), int(i / kPageWidth),
                          a[i], b[i]);
            return at;
        }
    return a.size() == b.size() ? "" : "sizes";
}

}  // namespace

// Each warp mode's drag, zoomed out to a quarter and at 1:1 with part of
// the page in view, on a layer on its own, in a folder and at half its
// opacity: zoomed out on a layer at full opacity, the drag is drawn small
// (the full resolution waiting); at 1:1 the view's part is the whole
// drawing's already. Caught up, the page's picture is the drawing of the
// same drag done whole, pixel for pixel, and so is the finished page.
TEST(TransformReduced, EachDragShownSmallOrInViewEndsAsTheWholeDrawing)
{
    enum Drag { eMove, eScale, eDistort, eBend };
    struct Case {
        const char* what;
        Drag drag;
        double zoom;
        bool folder, half;
    };
    const Case cases[] = {
        {"move, a quarter", eMove, 0.25, false, false},
        {"scale, a quarter", eScale, 0.25, false, false},
        {"distort, a quarter", eDistort, 0.25, false, false},
        {"bend, a quarter", eBend, 0.25, false, false},
        {"move, 1:1", eMove, 1.0, false, false},
        {"distort, 1:1", eDistort, 1.0, false, false},
        {"bend, 1:1", eBend, 1.0, false, false},
        {"scale, a quarter, in a folder", eScale, 0.25, true, false},
        {"move, a quarter, half opacity", eMove, 0.25, false, true},
        {"distort, 1:1, in a folder", eDistort, 1.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        ToolDriver whole, d;
        transformPage(whole, c.folder, c.half);
        transformPage(d, c.folder, c.half);
        TransformWindow window(d);
        // At 1:1 the pane shows the page's middle, less than the layer.
        const int paneW = c.zoom < 1 ? int(kPageWidth * c.zoom) : 400;
        const int paneH = c.zoom < 1 ? int(kPageHeight * c.zoom) : 300;
        const Point2 origin = c.zoom < 1 ? Point2(0, 0) : Point2(300, 250);
        std::vector<uint32_t> reference;
        std::string referenceState;
        for (ToolDriver* each : {&whole, &d}) {
            each->sessions()->setView(paneW, paneH, c.zoom, origin);
            ASSERT_TRUE(each->playLine("tool transform", why)) << why;
            auto* warp = dynamic_cast<TransformWarpContext*>(each->sessions()->tool()->context());
            ASSERT_NE(warp, nullptr);
            const int mode = c.drag == eDistort ? 1 : c.drag == eBend ? 2 : 0;
            if (mode) {
                ASSERT_TRUE(each->playLine("set warp-mode " + std::to_string(mode), why)) << why;
            }
            const Point2 c0 = warp->getCornerPoint2(TransformWarpContext::eCorner0);
            const Point2 c1 = warp->getCornerPoint2(TransformWarpContext::eCorner1);
            const Point2 c2 = warp->getCornerPoint2(TransformWarpContext::eCorner2);
            const Point2 inside(0.6 * c0[0] + 0.4 * c2[0], 0.6 * c0[1] + 0.4 * c2[1]);
            switch (c.drag) {
            case eMove:
                ASSERT_TRUE(each->playLine(paneLine(*each, inside, inside + krLinear::Vector2(37, -23)), why)) << why;
                break;
            case eScale:
            case eDistort:
                ASSERT_TRUE(each->playLine(paneLine(*each, c2, c2 + krLinear::Vector2(61, 33)), why)) << why;
                break;
            case eBend: {
                const Point2 mid(0.5 * (c0[0] + c1[0]), 0.5 * (c0[1] + c1[1]));
                ASSERT_TRUE(each->playLine(paneLine(*each, mid, mid + krLinear::Vector2(29, 47)), why)) << why;
                break;
            }
            }
            double map[6];
            if (c.drag == eDistort || c.drag == eBend) {
                EXPECT_FALSE(warp->getWarpEngine()->getAffineMap(map)) << "the drag did not warp";
            }
            if (each == &whole) {
                // An edit of the tool draws the whole at once first.
                ASSERT_TRUE(each->playLine("set warp-mode " + std::to_string(mode), why)) << why;
                EXPECT_FALSE(each->behind());
                reference = wholePage(whole);
            }
        }
        // The page view lays a layer's change in through its folders and
        // runs the layer's own opacity on it.
        const bool small = c.zoom < 1;
        const std::vector<uint32_t> shownNow = window.picture();
        if (small) {
            EXPECT_FALSE(window.shown.empty()) << "nothing drawn small";
            EXPECT_EQ(window.shownLevel, 2);
            EXPECT_TRUE(d.behind());
        } else {
            EXPECT_TRUE(window.shown.empty());
        }
        if (c.zoom == 1.0) {
            // The part in view is the whole drawing's; the rest waits.
            EXPECT_TRUE(d.behind());
            for (int y = 0; y < kPageHeight; ++y)
                for (int x = 0; x < kPageWidth; ++x) {
                    const int cy = kPageHeight - 1 - y;
                    if (x < origin[0] || x >= origin[0] + paneW || cy < origin[1] || cy >= origin[1] + paneH)
                        continue;
                    const size_t i = size_t(y) * kPageWidth + size_t(x);
                    ASSERT_EQ(shownNow[i], reference[i]) << "in view at " << x << ", " << cy;
                }
        }
        int pieces = 0;
        while (d.catchUp() && pieces < 10000)
            ++pieces;
        EXPECT_FALSE(d.behind());
        EXPECT_TRUE(window.shown.empty()) << "the small picture stays over the full resolution";
        const std::vector<uint32_t> caught = window.picture();
        EXPECT_TRUE(caught == reference) << "caught up, the picture parts from the whole drawing at "
                                         << firstApart(caught, reference);
        ASSERT_TRUE(whole.playLine("finish", why)) << why;
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        EXPECT_EQ(d.pageState(), whole.pageState()) << "the finished page differs from the whole drawing's";
        const std::vector<uint32_t> now = window.picture();
        epIllustration::PageView fresh(d.document());
        fresh.redrawAll();
        EXPECT_TRUE(std::equal(now.begin(), now.end(), fresh.pixels()))
            << "the window's picture differs from the page drawn anew";
    }
}

namespace {

// The largest difference of a channel between the small picture and the
// full one reduced by the mean of each square of 2^level pixels.
int transformApart(const std::vector<uint32_t>& small, const std::vector<uint32_t>& full, int level)
{
    const int side = 1 << level, width = kPageWidth >> level;
    int worst = 0;
    for (int y = 0; y + side <= kPageHeight; y += side)
        for (int x = 0; x + side <= kPageWidth; x += side)
            for (int c = 0; c < 32; c += 8) {
                int sum = 0;
                for (int j = 0; j < side; ++j)
                    for (int i = 0; i < side; ++i)
                        sum += int((full[size_t(y + j) * kPageWidth + size_t(x + i)] >> c) & 0xFFu);
                const int mean = (sum + side * side / 2) / (side * side);
                const int got = int((small[size_t(y / side) * size_t(width) + size_t(x / side)] >> c) & 0xFFu);
                worst = std::max(worst, std::abs(got - mean));
            }
    return worst;
}

}  // namespace

// A gradient's end chip dragged zoomed out to a quarter: each motion shows
// the gradient drawn small, close to the full resolution reduced; caught up
// the page's picture is the whole drawing of the same gradient, pixel for
// pixel, and so is the applied fill.
TEST(TransformReduced, AGradientsChipDragShownSmallEndsAsTheWholeDrawing)
{
    std::string why;
    ToolDriver whole, d;
    transformPage(whole, false, false);
    transformPage(d, false, false);
    TransformWindow window(d);
    std::vector<uint32_t> reference;
    std::vector<uint32_t> small;
    for (ToolDriver* each : {&whole, &d}) {
        each->sessions()->setView(kPageWidth / 4, kPageHeight / 4, 0.25, Point2(0, 0));
        ASSERT_TRUE(each->play({"tool fill", "set fill-mode linear", "set colour 0 1 0 0 1", "set colour 1 0 0 1 1",
                                paneLine(*each, Point2(200, 380), Point2(800, 380))},
                               why))
            << why;
        ASSERT_TRUE(each->playLine(paneLine(*each, Point2(800, 380), Point2(700, 250)), why)) << why;
        if (each == &whole) {
            // An edit of the tool draws the whole at once first.
            ASSERT_TRUE(each->playLine("set tolerance 10", why)) << why;
            EXPECT_FALSE(each->behind());
            reference = wholePage(whole);
        }
    }
    ASSERT_FALSE(window.shown.empty()) << "nothing drawn small";
    EXPECT_EQ(window.shownLevel, 2);
    EXPECT_TRUE(d.behind());
    small = window.shown;
    // The small picture is the full one reduced.
    EXPECT_LE(transformApart(small, reference, 2), 2);
    int pieces = 0;
    while (d.catchUp() && pieces < 10000)
        ++pieces;
    EXPECT_FALSE(d.behind());
    EXPECT_TRUE(window.shown.empty()) << "the small picture stays over the full resolution";
    const std::vector<uint32_t> caught = window.picture();
    EXPECT_TRUE(caught == reference) << "caught up, the picture parts from the whole drawing at "
                                     << firstApart(caught, reference);
    ASSERT_TRUE(whole.playLine("finish", why)) << why;
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_EQ(d.pageState(), whole.pageState()) << "the applied fill differs from the whole drawing's";
    const std::vector<uint32_t> now = window.picture();
    epIllustration::PageView fresh(d.document());
    fresh.redrawAll();
    EXPECT_TRUE(std::equal(now.begin(), now.end(), fresh.pixels()))
        << "the window's picture differs from the page drawn anew";
}

namespace {

// Paint of one colour straight into a layer over a rectangle, as one step.
void heldFill(ToolDriver& d, const std::string& name, int x0, int y0, int x1, int y1, uint32_t colour)
{
    krHostTest::paintStraight(d, name, x0, y0, x1, y1, [colour](int, int) { return colour; });
}

// A page whose layers beneath the moved one show: green paper-wide, a blue
// band across it, and above them the ink, an opaque ramp block and a
// half-covering square; the ink in a folder over them when asked, with a
// layer of its own beneath it there.
void heldPage(ToolDriver& d, bool folder, bool emptyInk)
{
    DriverPage p;
    p.width = kPageWidth;
    p.height = kPageHeight;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Green,Band,Ink", p.layers, why)) << why;
    p.active = "Ink";
    ASSERT_TRUE(d.open(p, why)) << why;
    heldFill(d, "Green", 0, 0, kPageWidth, kPageHeight, 0xFF3CC828u);
    heldFill(d, "Band", 0, 300, kPageWidth, 420, 0xFFD02010u);
    if (!emptyInk) {
        epKernel::Transaction* t = epKernel::startTransaction(d.view(), krString::intern_dynamic(u"ink"));
        epIllustration::PaintLayer* layer = epIllustration::PaintLayer::getPaintLayer(d.layer("Ink"));
        ASSERT_NE(layer, nullptr);
        kr::TempReference<ilWQMImage> raster = layer->getPaintImg()->getWQMImage(false);
        ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(raster.get());
        ASSERT_NE(pixels, nullptr);
        // Smooth within: a level's warp of it is its warp's level.
        for (int y = 150; y < 560; ++y)
            for (int x = 180; x < 700; ++x)
                pixels->SetPixelExp(x, y, 0xFF800000u | uint32_t((y - 150) * 255 / 410) << 8 |
                                              uint32_t((x - 180) * 255 / 520));
        for (int y = 200; y < 320; ++y)
            for (int x = 720; x < 900; ++x)
                pixels->SetPixelExp(x, y, 0x80408080u);
        epKernel::endTransaction(d.view(), t);
        krHost::evaluateLayers(d.document());
    }
    if (folder) {
        ASSERT_TRUE(d.play({"command add-folder Pair", "command add-layer paint Inner", "command into Inner Pair",
                            "command into Ink Pair", "command select Ink"},
                           why))
            << why;
        heldFill(d, "Inner", 100, 500, 900, 640, 0xFF2020E0u);
    }
}

// The frames drawn small, each with the events the drag had delivered
// when it was drawn.
struct HeldFrames {
    explicit HeldFrames(ToolDriver& d) : window(d)
    {
        d.setPointerSeen([this](bool, const std::string&, bool) {
            ++events;
            if (drawn != window.drawn) {
                drawn = window.drawn;
                frames.push_back({events, window.shownLevel, window.shown});
            }
        });
    }
    struct Frame {
        int events;
        int level;
        std::vector<uint32_t> pixels;
    };
    TransformWindow window;
    int events = 0, drawn = 0;
    std::vector<Frame> frames;
};

// The small picture against the full one reduced by the mean of each
// square of 2^level pixels, over the squares the page covers whole: how
// many part by more than 16 levels, how many by more than 2 away from an
// edge (a pixel whose whole drawing steps by more than 24 levels to a
// neighbour's, or within two pixels of one: a bilinear sample of the level
// reaches that far), and how many lie at an edge.
struct HeldApart {
    int far = 0, near = 0, edges = 0;
    std::string where;
    // The page's corner pixels more than 2 levels off.
    int corners = 0;
};

HeldApart heldApart(const std::vector<uint32_t>& small, const std::vector<uint32_t>& full, int level)
{
    const int side = 1 << level, width = (kPageWidth + side - 1) >> level;
    const int nx = kPageWidth / side, ny = kPageHeight / side;
    std::vector<uint32_t> mean(size_t(nx) * size_t(ny), 0u);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            for (int c = 0; c < 24; c += 8) {
                int sum = 0;
                for (int j = 0; j < side; ++j)
                    for (int i = 0; i < side; ++i)
                        sum += int((full[size_t(y * side + j) * kPageWidth + size_t(x * side + i)] >> c) & 0xFFu);
                mean[size_t(y) * size_t(nx) + size_t(x)] |= uint32_t((sum + side * side / 2) / (side * side)) << c;
            }
    const auto step = [](uint32_t a, uint32_t b) {
        int worst = 0;
        for (int c = 0; c < 24; c += 8)
            worst = std::max(worst, std::abs(int((a >> c) & 0xFFu) - int((b >> c) & 0xFFu)));
        return worst;
    };
    std::vector<uint8_t> edge(mean.size(), 0);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int u = x + i, v = y + j;
                    if (u >= 0 && v >= 0 && u < nx && v < ny &&
                        step(mean[size_t(y) * size_t(nx) + size_t(x)], mean[size_t(v) * size_t(nx) + size_t(u)]) > 24)
                        edge[size_t(y) * size_t(nx) + size_t(x)] = 1;
                }
    HeldApart out;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            bool nearEdge = false;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    const int u = x + i, v = y + j;
                    nearEdge = nearEdge || (u >= 0 && v >= 0 && u < nx && v < ny && edge[size_t(v) * size_t(nx) + size_t(u)]);
                }
            out.edges += nearEdge;
            const uint32_t got = small[size_t(y) * size_t(width) + size_t(x)];
            const int apart = step(got, mean[size_t(y) * size_t(nx) + size_t(x)]);
            out.far += apart > 16;
            out.corners += apart > 2 && (x == 0 || x == nx - 1) && (y == 0 || y == ny - 1);
            if (apart > 2 && !nearEdge && out.near++ == 0) {
                char at[96];
                std::snprintf(at, sizeof at, "(%d, %d): %06x against %06x", x * side, y * side, got & 0xFFFFFFu,
                              mean[size_t(y) * size_t(nx) + size_t(x)]);
                out.where = at;
            }
        }
    return out;
}

}  // namespace

// Each frame a drag shows held zoomed out is the page with the layer where
// the drag put it: the layers beneath show where it uncovers them and
// through what it half covers, in a folder too, and the gradient a fill's
// chip drags over an empty layer covers them. Each frame is compared with
// the whole drawing of its state reduced to the level it is drawn at.
TEST(TransformReduced, EachHeldFrameIsTheWholeDrawingOfItsStateAtItsLevel)
{
    // A whole drawing of every motion's state: minutes under the
    // sanitizers, seconds optimised, where the test command runs it too.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "runs in the optimised build";
#endif
#endif
    enum Drag { eMove, eScale, eDistort, eBend, eGradient };
    struct Case {
        const char* what;
        Drag drag;
        double zoom;
        bool folder;
    };
    const Case cases[] = {
        {"move, a quarter", eMove, 0.25, false},
        {"scale, a quarter", eScale, 0.25, false},
        {"distort, a third", eDistort, 0.3, false},
        {"bend, a quarter", eBend, 0.25, false},
        {"move, an eighth", eMove, 0.125, false},
        {"scale, a third, in a folder", eScale, 0.3, true},
        {"a gradient's chip, a quarter", eGradient, 0.25, false},
        {"a gradient's chip, a third, in a folder", eGradient, 0.3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const int paneW = int(kPageWidth * c.zoom), paneH = int(kPageHeight * c.zoom);
        // The lines that lead to the drag, and the drag's points.
        const auto lead = [&](ToolDriver& each, std::vector<Point2>& points) {
            each.sessions()->setView(paneW, paneH, c.zoom, Point2(0, 0));
            if (c.drag == eGradient) {
                ASSERT_TRUE(each.play({"tool fill", "set fill-mode linear", "set colour 0 0 0 0 1",
                                       "set colour 1 1 1 1 1", paneLine(each, Point2(150, 380), Point2(850, 380))},
                                      why))
                    << why;
                points.clear();
                for (int i = 0; i <= 4; ++i)
                    points.push_back(Point2(850 - 37 * i, 380 - 30 * i));
                return;
            }
            ASSERT_TRUE(each.playLine("tool transform", why)) << why;
            auto* warp = dynamic_cast<TransformWarpContext*>(each.sessions()->tool()->context());
            ASSERT_NE(warp, nullptr);
            const int mode = c.drag == eDistort ? 1 : c.drag == eBend ? 2 : 0;
            if (mode) {
                ASSERT_TRUE(each.playLine("set warp-mode " + std::to_string(mode), why)) << why;
            }
            const Point2 c0 = warp->getCornerPoint2(TransformWarpContext::eCorner0);
            const Point2 c1 = warp->getCornerPoint2(TransformWarpContext::eCorner1);
            const Point2 c2 = warp->getCornerPoint2(TransformWarpContext::eCorner2);
            Point2 from = c2;
            krLinear::Vector2 by(61, 33);
            if (c.drag == eMove) {
                from = Point2(0.6 * c0[0] + 0.4 * c2[0], 0.6 * c0[1] + 0.4 * c2[1]);
                by = krLinear::Vector2(47, -31);
            } else if (c.drag == eBend) {
                from = Point2(0.5 * (c0[0] + c1[0]), 0.5 * (c0[1] + c1[1]));
                by = krLinear::Vector2(29, 47);
            }
            points.clear();
            for (int i = 0; i <= 4; ++i)
                points.push_back(from + by * (i / 4.0));
        };
        const auto mouseLine = [](ToolDriver& each, const std::vector<Point2>& points, size_t n) {
            std::string line = "mouse";
            for (size_t i = 0; i < n; ++i) {
                const Point2 p = each.sessions()->paneOf(points[i]);
                char at[64];
                std::snprintf(at, sizeof at, " %.3f %.3f", p[0], p[1]);
                line += at;
            }
            return line;
        };
        ToolDriver d;
        heldPage(d, c.folder, c.drag == eGradient);
        HeldFrames held(d);
        std::vector<Point2> points;
        lead(d, points);
        ASSERT_FALSE(points.empty());
        const int before = held.events;
        ASSERT_TRUE(d.playLine(mouseLine(d, points, points.size()), why)) << why;
        // A frame drawn small at each motion at least, the release's among them.
        ASSERT_GE(held.frames.size(), points.size() - 1) << "the drag was not drawn small at each motion";
        for (const HeldFrames::Frame& f : held.frames) {
            const int event = f.events - before;
            if (event < 2)
                continue;
            SCOPED_TRACE(testing::Message() << "the frame of event " << event);
            // The state the frame shows: the drag up to that point, done
            // whole (an edit of the tool draws the whole first).
            ToolDriver whole;
            heldPage(whole, c.folder, c.drag == eGradient);
            std::vector<Point2> same;
            lead(whole, same);
            ASSERT_TRUE(whole.playLine(mouseLine(whole, same, size_t(event)), why)) << why;
            ASSERT_TRUE(whole.playLine(c.drag == eGradient ? "set tolerance 10" : "set warp-mode 0", why)) << why;
            ASSERT_FALSE(whole.behind());
            const std::vector<uint32_t> reference = wholePage(whole);
            // Within 2 levels but beside an edge (the level's warp samples
            // the level, the whole drawing the page: a sharp edge falls
            // otherwise within a pixel of the level).
            const HeldApart apart = heldApart(f.pixels, reference, f.level);
            if (std::getenv("KR_HELD_COUNTS"))
                std::printf("%s event %d level %d: >16 %d, >2 off edges %d (%s), edges %d\n", c.what, event,
                            f.level, apart.far, apart.near, apart.where.c_str(), apart.edges);
            // The gradient's grids at the level meet its extension's
            // along its start with a pixel between them here and there.
            const int seams = c.drag == eGradient ? 4 : 0;
            EXPECT_LE(apart.near, seams) << "pixels more than 2 levels off away from an edge, the first at "
                                         << apart.where;
            EXPECT_LE(apart.far, apart.edges + seams) << "pixels more than 16 levels off";
            EXPECT_EQ(apart.corners, 0) << "the page's corners";
        }
        ASSERT_TRUE(d.playLine("finish", why)) << why;
    }
}

namespace {

// The transform tool's box around the active layer, and a point inside it.
bool heldInside(ToolDriver& d, Point2& inside, std::string& why)
{
    if (!d.playLine("tool transform", why))
        return false;
    auto* warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
    if (!warp) {
        why = "no transform";
        return false;
    }
    const Point2 c0 = warp->getCornerPoint2(TransformWarpContext::eCorner0);
    const Point2 c2 = warp->getCornerPoint2(TransformWarpContext::eCorner2);
    inside = Point2(0.6 * c0[0] + 0.4 * c2[0], 0.6 * c0[1] + 0.4 * c2[1]);
    return true;
}

std::string heldMouse(ToolDriver& d, const Point2& from, const std::vector<krLinear::Vector2>& by, size_t n)
{
    std::string line = "mouse";
    for (size_t i = 0; i < n && i < by.size(); ++i) {
        const Point2 p = d.sessions()->paneOf(from + by[i]);
        char at[64];
        std::snprintf(at, sizeof at, " %.3f %.3f", p[0], p[1]);
        line += at;
    }
    return line;
}

}  // namespace

// A view keeps what it made for a held drag: the frame a motion changes
// only where its output changed, what lies beneath across drags. Each
// frame of a drag that goes out and comes back over the same place, and of
// a second drag after an edit beneath the moved layer (paint on a layer
// beneath, one hidden, an undo) or at another level, is the whole drawing
// of its state at its level, and the view says where each frame changed.
TEST(TransformReduced, WhatAViewKeepsForHeldDragsStaysTheWholeDrawing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "runs in the optimised build";
#endif
#endif
    using Edit = void (*)(ToolDriver&);
    struct Case {
        const char* what;
        // Before the first drag; between the two (none: one drag, out and back).
        Edit before, between;
        double zoom, zoomAfter;
    };
    const auto none = [](ToolDriver&) {};
    // The band beneath filled with another colour by the fill tool, as a
    // person does, then the ink active again.
    const auto paint = [](ToolDriver& d) {
        std::string why;
        const Point2 at = d.sessions()->paneOf(Point2(500, 360));
        char click[96];
        std::snprintf(click, sizeof click, "mouse %.3f %.3f %.3f %.3f", at[0], at[1], at[0], at[1]);
        ASSERT_TRUE(d.play({"command select Band", "tool fill", "set colour 0 0.1 0.9 0.95 1", click, "finish",
                            "command select Ink"},
                           why))
            << why;
    };
    const Case cases[] = {
        {"out and back over the same place", none, nullptr, 0.25, 0.25},
        {"paint beneath between two drags", none, paint, 0.25, 0.25},
        {"a layer beneath hidden between two drags", none,
         [](ToolDriver& d) {
             std::string why;
             ASSERT_TRUE(d.playLine("command visible Band off", why)) << why;
         },
         0.25, 0.25},
        // The first drag's step, then the band's hiding, undone.
        {"a layer beneath shown again by an undo between two drags",
         [](ToolDriver& d) {
             std::string why;
             ASSERT_TRUE(d.playLine("command visible Band off", why)) << why;
         },
         [](ToolDriver& d) {
             std::string why;
             ASSERT_TRUE(d.play({"key Ctrl+Z", "key Ctrl+Z"}, why)) << why;
         },
         0.25, 0.25},
        {"another level for the second drag", none, none, 0.25, 0.125},
    };
    const std::vector<krLinear::Vector2> outAndBack = {
        {0, 0}, {60, -40}, {120, -80}, {180, -120}, {120, -80}, {60, -40}, {0, 0}, {-60, 40}};
    const std::vector<krLinear::Vector2> away = {{0, 0}, {40, -27}, {80, -53}, {120, -80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // Everything up to the checked drag, then its first n points.
        const auto play = [&](ToolDriver& each, size_t n) {
            heldPage(each, false, false);
            c.before(each);
            const auto view = [&](double zoom) {
                each.sessions()->setView(int(kPageWidth * zoom), int(kPageHeight * zoom), zoom, Point2(0, 0));
            };
            view(c.zoom);
            Point2 inside;
            if (c.between) {
                ASSERT_TRUE(heldInside(each, inside, why)) << why;
                ASSERT_TRUE(each.playLine(heldMouse(each, inside, away, away.size()), why)) << why;
                ASSERT_TRUE(each.playLine("finish", why)) << why;
                c.between(each);
                view(c.zoomAfter);
            }
            ASSERT_TRUE(heldInside(each, inside, why)) << why;
            if (n > 0) {
                ASSERT_TRUE(each.playLine(heldMouse(each, inside, c.between ? away : outAndBack, n), why)) << why;
            }
        };
        ToolDriver d;
        heldPage(d, false, false);
        c.before(d);
        HeldFrames held(d);
        // The window draws the page between the steps, as a window does.
        const auto drawPicture = [&] { held.window.picture(); };
        d.sessions()->setView(int(kPageWidth * c.zoom), int(kPageHeight * c.zoom), c.zoom, Point2(0, 0));
        Point2 inside;
        if (c.between) {
            ASSERT_TRUE(heldInside(d, inside, why)) << why;
            ASSERT_TRUE(d.playLine(heldMouse(d, inside, away, away.size()), why)) << why;
            ASSERT_FALSE(held.frames.empty()) << "the first drag was not drawn small";
            ASSERT_TRUE(d.playLine("finish", why)) << why;
            drawPicture();
            c.between(d);
            drawPicture();
            d.sessions()->setView(int(kPageWidth * c.zoomAfter), int(kPageHeight * c.zoomAfter), c.zoomAfter,
                                  Point2(0, 0));
        }
        const std::vector<krLinear::Vector2>& points = c.between ? away : outAndBack;
        ASSERT_TRUE(heldInside(d, inside, why)) << why;
        const size_t first = held.frames.size();
        const int before = held.events;
        ASSERT_TRUE(d.playLine(heldMouse(d, inside, points, points.size()), why)) << why;
        ASSERT_GE(held.frames.size() - first, points.size() - 1) << "the drag was not drawn small at each motion";
        EXPECT_EQ(held.window.unsaid, 0) << "pixels changed outside the parts the view said changed";
        for (size_t k = first; k < held.frames.size(); ++k) {
            const HeldFrames::Frame& f = held.frames[k];
            const int event = f.events - before;
            if (event < 2)
                continue;
            SCOPED_TRACE(testing::Message() << "the frame of event " << event);
            EXPECT_EQ(f.level, c.between ? ReducedLevels::heldLevelFor(c.zoomAfter, 0, 5) : 2);
            ToolDriver whole;
            play(whole, size_t(event));
            ASSERT_TRUE(whole.playLine("set warp-mode 0", why)) << why;
            ASSERT_FALSE(whole.behind());
            const std::vector<uint32_t> reference = wholePage(whole);
            const HeldApart apart = heldApart(f.pixels, reference, f.level);
            if (std::getenv("KR_HELD_COUNTS"))
                std::printf("%s event %d level %d: >16 %d, >2 off edges %d (%s), edges %d\n", c.what, event,
                            f.level, apart.far, apart.near, apart.where.c_str(), apart.edges);
            EXPECT_EQ(apart.near, 0) << "pixels more than 2 levels off away from an edge, the first at " << apart.where;
            EXPECT_LE(apart.far, apart.edges) << "pixels more than 16 levels off";
            EXPECT_EQ(apart.corners, 0) << "the page's corners";
        }
        ASSERT_TRUE(d.playLine("finish", why)) << why;
    }
}

// A press costs a motion: the images' levels are the page's, made when
// first shown at their level and kept up from each change since, so that
// after a first drag and a stroke (and the window's work between events
// once the tool starts) a press and its drag read no page of full
// resolution for a level, on either road to the held frame; the
// stroke's own pages were read as it was drawn, each once a level.
TEST(TransformReduced, APressReadsNoFullResolutionPageForALevelOnceTheLevelsAreMade)
{
    for (const bool levelRoad : {false, true}) {
        SCOPED_TRACE(levelRoad ? "the level road" : "the default road");
        QuarterView quarter(levelRoad);
        ToolDriver& d = quarter.d;
        TransformWindow& window = *quarter.window;
        std::string why;
        int64_t pressed = 0;
        const auto drag = [&](const Point2& from, const Point2& to) {
            ASSERT_TRUE(d.playLine("tool transform", why)) << why;
            // What the window does between events before the press.
            for (int pieces = 0; d.catchUp() && pieces < 100; ++pieces) {
            }
            const int64_t before = ReducedLevels::pagesRead();
            const int drawn = window.drawn;
            ASSERT_TRUE(d.playLine(paneLine(d, from, to, 4), why)) << why;
            pressed = ReducedLevels::pagesRead() - before;
            EXPECT_GE(window.drawn - drawn, 3) << "the drag was not held at the level";
            ASSERT_TRUE(d.playLine("finish", why)) << why;
            window.picture();
        };
        drag(Point2(400, 300), Point2(420, 310));
        // A stroke across a corner of the ink: its level pages brought up
        // as the window draws the stroke, from its own pages.
        const int64_t beforeStroke = ReducedLevels::pagesRead();
        ASSERT_TRUE(d.play({"tool pen", "brush Solidbrush 12", paneLine(d, Point2(200, 170), Point2(330, 200), 8)},
                           why))
            << why;
        window.picture();
        const int64_t stroke = ReducedLevels::pagesRead() - beforeStroke;
        // The stroke lies over 4 pages of 128 at most, each read once for
        // each level kept of the ink's input and output.
        EXPECT_LE(stroke, 4 * 2 * 2);
        drag(Point2(265, 185), Point2(255, 165));
        EXPECT_EQ(pressed, 0) << "a level made again at the press or a motion";
    }
}

// The level a press holds the layer at (of its pixels and of its output)
// is made between events once the tool starts, a row of its pages a
// piece (on the level road every layer's output too): the host is behind
// until they are whole, and the press then reads no page for a level, and
// none is made again; the drag ends as the whole drawing.
TEST(TransformReduced, ThePressFindsTheLayersLevelMadeBetweenEvents)
{
    for (const bool levelRoad : {false, true}) {
        SCOPED_TRACE(levelRoad ? "the level road" : "the default road");
        QuarterView quarter(levelRoad);
        ToolDriver& d = quarter.d;
        TransformWindow& window = *quarter.window;
        std::string why;
        ASSERT_TRUE(d.playLine("tool transform", why)) << why;
        epIllustration::PaintLayer* ink = epIllustration::PaintLayer::getPaintLayer(d.layer("Ink"));
        ASSERT_NE(ink, nullptr);
        epIllustration::PageLevels* levels = epIllustration::PageLevels::of(d.document());
        ASSERT_NE(levels, nullptr);
        const auto made = [&] {
            const ReducedLevels* kept = levels->keptOf(ink->getPaintImg());
            return kept && kept->keeps(2);
        };
        EXPECT_FALSE(made());
        EXPECT_TRUE(d.behind()) << "nothing made ahead of the press";
        int pieces = 0;
        const int64_t beforeIdle = ReducedLevels::pagesRead();
        while (d.catchUp() && pieces < 100)
            ++pieces;
        // 768 rows are 192 of level 2, two rows of its pages: the layer's
        // pixels and then its output, a row a call (the output's first
        // with the pixels' last), three calls, the last saying it is done;
        // on the level road the paper's output after them.
        EXPECT_EQ(pieces, levelRoad ? 3 : 2) << "made whole at once, or never";
        EXPECT_FALSE(d.behind());
        EXPECT_TRUE(made());
        EXPECT_GT(ReducedLevels::pagesRead() - beforeIdle, 8);
        const int64_t beforePress = ReducedLevels::pagesRead();
        const ReducedLevels* kept = levels->keptOf(ink->getPaintImg());
        ASSERT_NE(kept, nullptr);
        const ilSmartImage* level = kept->level(2);
        const int drawn = window.drawn;
        ASSERT_TRUE(d.playLine(paneLine(d, Point2(400, 300), Point2(420, 310), 4), why)) << why;
        EXPECT_GE(window.drawn - drawn, 3) << "the drag was not held at the level";
        EXPECT_EQ(kept->level(2), level) << "the level made again";
        EXPECT_EQ(ReducedLevels::pagesRead() - beforePress, 0) << "pages read for a level at the press";
        while (d.catchUp() && pieces < 10000)
            ++pieces;
        const std::vector<uint32_t> caught = window.picture();
        const std::vector<uint32_t> reference = wholePage(d);
        EXPECT_TRUE(caught == reference) << "caught up, the picture parts from the whole drawing at "
                                         << firstApart(caught, reference);
        ASSERT_TRUE(d.playLine("finish", why)) << why;
    }
}

// The level a drag is held at counts what it changes within the view and
// the page: none from zoom one half up, however large the change; below
// it the canvas's level, or coarser where what changes in view is past
// the budget.
TEST(TransformReduced, TheHeldLevelCountsTheChangeInViewAndOnThePage)
{
    constexpr int kSide = 4096;
    DriverPage p;
    p.width = p.height = kSide;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Ink", p.layers, why)) << why;
    p.active = "Ink";
    ToolDriver d;
    ASSERT_TRUE(d.open(p, why)) << why;
    const ilTile page(0, 0, 0, kSide, kSide, 1);
    struct Case {
        const char* what;
        double zoom;
        int paneW, paneH;
        Point2 origin;
        std::vector<ilTile> footprint;
        int level;
    };
    const Case cases[] = {
        {"1:1, the whole page moved", 1.0, 1920, 1080, Point2(1000, 1000), {page}, 0},
        {"twice the size, the whole page moved", 2.0, 1920, 1080, Point2(0, 0), {page, page}, 0},
        {"a half, the whole page moved", 0.5, 1920, 1080, Point2(0, 0), {page}, 0},
        {"fitted, nothing moved", 0.26, 1065, 1065, Point2(0, 0), {}, 1},
        {"fitted, a block moved", 0.26, 1065, 1065, Point2(0, 0), {ilTile(100, 100, 0, 500, 500, 1)}, 1},
        {"fitted, the whole page moved", 0.26, 1065, 1065, Point2(0, 0), {page}, 2},
        // A quarter of the page in view: what moves past it is not shown.
        {"a part in view, the whole page moved", 0.26, 500, 500, Point2(0, 0), {page}, 1},
        {"a part in view, the move out of it", 0.26, 500, 500, Point2(0, 0), {ilTile(2100, 2100, 0, 1900, 1900, 1)},
         1},
        // Past the page's edge nothing shows either.
        {"fitted, the move past the page", 0.26, 1065, 1065, Point2(0, 0),
         {ilTile(-4096, -4096, 0, 4096 + 1100, 4096 + 1100, 1)}, 1},
        {"fitted, where it lay and where it lies", 0.26, 1065, 1065, Point2(0, 0),
         {ilTile(0, 0, 0, 4096, 1100, 1), ilTile(0, 2996, 0, 4096, 1100, 1)}, 2},
        {"an eighth, the whole page moved", 0.125, 532, 532, Point2(0, 0), {page}, 3},
    };
    for (const Case& c : cases) {
        d.sessions()->setView(c.paneW, c.paneH, c.zoom, c.origin);
        EXPECT_EQ(d.sessions()->reducedLevel(c.footprint, d.document()), c.level) << c.what;
    }
}
