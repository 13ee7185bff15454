// A layer held at a level while it moves or its effect is tried is shown
// through its own chain there: its opacity, its mask, its mode, its
// effects (a shadow's figures scaled to the level). Pressed without a
// motion, the held picture is the still page's level bit for bit; every
// held frame is what a fresh view of the same state composes and keeps
// the held frame's contract with the drag done whole.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "Base/Linear/Point.h"
#include "HeldFrameCheck.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "PaneLine.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "PaintStraight.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using epIllustration::PageView;
using krHost::DriverPage;
using krHost::ToolDriver;
using krHostTest::paneLine;
using krLinear::Point2;

constexpr int kWidth = 512, kHeight = 384;

struct LevelRoad {
    bool was = PageView::setLevelRoad(true);
    ~LevelRoad() { PageView::setLevelRoad(was); }
};

void paintInto(ToolDriver& d, const std::string& name, int x0, int y0, int w, int h, bool ramp)
{
    krHostTest::paintStraight(d, name, x0, y0, x0 + w, y0 + h, [ramp](int x, int y) {
        return ramp ? 0xFF000000u | uint32_t((x / 2) & 0xFF) << 16 | uint32_t((y / 2) & 0xFF) << 8 |
                          uint32_t(((x + y) / 4) & 0xFF)
                    : 0xFF202020u;
    });
}

// The kinds of layer whose chain is more than its pixels.
struct Kind {
    const char* what;
    std::vector<std::string> lines;
    bool masked;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"at half opacity", {"command opacity 0.5"}, false},
        {"in multiply", {"command blend Ink multiply"}, false},
        {"masked", {"command add-mask Ink"}, true},
        {"with a per-pixel effect", {"command effect colour-correction brightness 30"}, false},
        {"with a drop shadow", {"command effect shadow distance 12 size 6 opacity 80"}, false},
        {"blurred", {"command effect sharpen-blur kind 2 blur 6"}, false},
    };
    return all;
}

// The kind set on the ink, the active layer.
void setKind(ToolDriver& d, const Kind& kind)
{
    std::string why;
    for (const std::string& line : kind.lines)
        ASSERT_TRUE(d.playLine(line, why)) << why;
    if (kind.masked) {
        // Dark in the mask hides the ink there.
        paintInto(d, "Ink mask", 200, 150, 80, 60, false);
        ASSERT_TRUE(d.playLine("command select Ink", why)) << why;
    }
    krHost::evaluateLayers(d.document());
}

// Paper, a ramp under a ramp of ink, each channel rising across the page
// (no step of colour within the ramp); the kind set on the ink.
void livePage(ToolDriver& d, const Kind& kind)
{
    DriverPage p;
    p.width = kWidth;
    p.height = kHeight;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Under,Ink", p.layers, why)) << why;
    p.active = "Ink";
    ASSERT_TRUE(d.open(p, why)) << why;
    paintInto(d, "Under", 40, 60, 300, 200, true);
    paintInto(d, "Ink", 150, 100, 230, 170, true);
    setKind(d, kind);
}

PageView::Area wholeArea()
{
    PageView::Area all;
    all.width = kWidth;
    all.height = kHeight;
    return all;
}

// What the page's composition at the level shows with nothing live.
std::vector<uint32_t> stillLevel(ToolDriver& d, int level)
{
    PageView still(d.document());
    still.redrawAll();
    if (!still.drawReduced(wholeArea(), level, nullptr, nullptr))
        return {};
    return still.reduced().pixels;
}

// How the ink held at the level, handed its own level, parts from the
// still page's level there; empty where it does not.
std::string heldApartFromStill(ToolDriver& d, int level)
{
    const std::vector<uint32_t> still = stillLevel(d, level);
    if (still.empty())
        return "the still page is not drawn at the level";
    epIllustration::PaintLayer* ink = epIllustration::PaintLayer::getPaintLayer(d.layer("Ink"));
    if (!ink)
        return "no ink layer";
    epIllustration::Image* input = ink->getPaintImg();
    kr::TempReference<ilWQMImage> raster = input->getWQMImage(false);
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(raster.get());
    ilSmartImage* at = smart ? epIllustration::PageLevels::of(d.document())->level(input, *smart, level) : nullptr;
    if (!at)
        return "the ink has no level";
    PageView view(d.document());
    view.redrawAll();
    if (!view.drawReduced(wholeArea(), level, ink, at))
        return "the live layer is not drawn at the level";
    return view.reduced().pixels == still ? "" : "the held picture parts from the still page's level";
}

// The window's view, every held frame kept and checked against a fresh
// view handed the same input.
struct LiveWindow {
    explicit LiveWindow(ToolDriver& d) : view(d.document())
    {
        krHost::evaluateLayers(d.document());
        view.redrawAll();
        d.sessions()->setReducedShow(
            [this, &d](const epIllustration::LayerGroupItem* item, int level, ilSmartImage* input) {
                if (!item) {
                    if (level < 0)
                        view.dropReduced();
                    return true;
                }
                if (!view.drawReduced(wholeArea(), level, item, input))
                    return false;
                PageView fresh(d.document());
                fresh.redrawAll();
                if (!fresh.drawReduced(wholeArea(), level, item, input))
                    freshApart.push_back("a fresh view draws no frame");
                else if (fresh.reduced().pixels != view.reduced().pixels)
                    freshApart.push_back("frame " + std::to_string(frames.size()) + " parts from a fresh view's");
                frames.push_back(view.reduced());
                return true;
            });
    }
    PageView view;
    std::vector<PageView::Reduced> frames;
    std::vector<std::string> freshApart;
};

// A held frame (0xAARRGGBB rows from the top, over the whole page) as the
// pane shows it at the zoom, against the contract with the exact picture.
std::string contractApart(const PageView::Reduced& frame, ToolDriver& exact, double zoom)
{
    const std::vector<uint32_t> picture = krHostTest::heldWholeDrawing(exact.document());
    QImage small(frame.width, frame.height, QImage::Format_ARGB32_Premultiplied);
    for (int j = 0; j < frame.height; ++j)
        std::memcpy(small.scanLine(j), frame.pixels.data() + size_t(j) * size_t(frame.width),
                    size_t(frame.width) * 4);
    krHostTest::HeldView v;
    v.scale = zoom;
    v.level = frame.level;
    v.area = QRect(frame.area.x, frame.area.y, frame.area.width, frame.area.height);
    const int paneW = int(kWidth * zoom), paneH = int(kHeight * zoom);
    const QImage got = krHostTest::heldReference(picture, kWidth, kHeight, small, frame.level, v.area.topLeft(),
                                                 paneW, paneH, zoom, 0, 0);
    const krHostTest::HeldEdges edges(exact.document(), kWidth, kHeight);
    return krHostTest::heldDifference(got, picture, kWidth, kHeight, edges, v);
}

Point2 insideInk(ToolDriver& d)
{
    auto* warp = dynamic_cast<epIllustration::TransformWarpContext*>(d.sessions()->tool()->context());
    if (!warp)
        return Point2(0, 0);
    const Point2 c0 = warp->getCornerPoint2(epIllustration::TransformWarpContext::eCorner0);
    const Point2 c2 = warp->getCornerPoint2(epIllustration::TransformWarpContext::eCorner2);
    return Point2(0.6 * c0[0] + 0.4 * c2[0], 0.6 * c0[1] + 0.4 * c2[1]);
}

}  // namespace

// The layer's own chain given its input at the level: with nothing moved
// it is the still page's level, bit for bit, at each level a zoom below
// one half holds.
TEST(LiveChainAtLevel, TheInputHandedWithNothingMovedIsTheStillPagesLevel)
{
    const LevelRoad road;
    for (const Kind& kind : kinds())
        for (int level : {1, 2}) {
            SCOPED_TRACE(std::string(kind.what) + ", level " + std::to_string(level));
            ToolDriver d;
            livePage(d, kind);
            EXPECT_EQ(heldApartFromStill(d, level), "");
        }
}

// Among other layers: a folder and a layer in multiply beneath the held
// one, a half-covering layer above it. The held picture given the layer's
// own level is the still page's level.
TEST(LiveChainAtLevel, TheLayerHeldAmongOthersIsTheStillPagesLevel)
{
    const LevelRoad road;
    const auto halfCover = [](int x, int y) {
        // Premultiplied at half coverage, red in the low byte.
        return 0x80000000u | uint32_t((x / 3) & 0x7F) << 16 | uint32_t((y / 3) & 0x7F) << 8 |
               uint32_t(((x + y) / 5) & 0x7F);
    };
    for (const Kind& kind : kinds())
        for (int level : {1, 2}) {
            SCOPED_TRACE(std::string(kind.what) + ", level " + std::to_string(level));
            std::string why;
            ToolDriver d;
            DriverPage p;
            p.width = kWidth;
            p.height = kHeight;
            ASSERT_TRUE(ToolDriver::parseLayers("Paper,Base,Box{,Inside,},Under,Ink,Over,Top", p.layers, why)) << why;
            p.active = "Ink";
            ASSERT_TRUE(d.open(p, why)) << why;
            paintInto(d, "Base", 10, 10, 490, 360, true);
            ASSERT_TRUE(d.playLine("command blend Base multiply", why)) << why;
            paintInto(d, "Inside", 90, 30, 200, 300, true);
            paintInto(d, "Under", 40, 60, 300, 200, true);
            paintInto(d, "Ink", 150, 100, 230, 170, true);
            krHostTest::paintStraight(d, "Over", 120, 40, 420, 240, halfCover);
            krHostTest::paintStraight(d, "Top", 260, 150, 470, 330, halfCover);
            ASSERT_TRUE(d.playLine("command select Ink", why)) << why;
            setKind(d, kind);
            EXPECT_EQ(heldApartFromStill(d, level), "");
        }
}

// Through the tool: a press without a motion zoomed out to 0.26 shows the
// still page's level; a drag's every held frame, at 0.26, 0.5, 1 and 2, is
// a fresh view's of the same state and keeps the contract with the drag
// done whole; caught up and finished, the page is the whole drawing's.
TEST(LiveChainAtLevel, EveryHeldFrameOfADragIsAFreshViewsAndKeepsTheContract)
{
    const LevelRoad road;
    for (const Kind& kind : kinds())
        for (double zoom : {0.26, 0.5, 1.0, 2.0}) {
            SCOPED_TRACE(std::string(kind.what) + ", zoom " + std::to_string(zoom));
            std::string why;
            ToolDriver whole, d;
            livePage(whole, kind);
            livePage(d, kind);
            LiveWindow window(d);
            const int paneW = int(kWidth * zoom), paneH = int(kHeight * zoom);
            // The page at rest, before the tool holds the layer.
            const std::vector<uint32_t> still[] = {stillLevel(d, 1), stillLevel(d, 2)};
            for (ToolDriver* each : {&whole, &d}) {
                each->sessions()->setView(paneW, paneH, zoom, Point2(0, 0));
                ASSERT_TRUE(each->playLine("tool transform", why)) << why;
            }
            // The press alone.
            const Point2 from = insideInk(d);
            ASSERT_TRUE(d.playLine(paneLine(d, from, from, 1), why)) << why;
            ASSERT_TRUE(whole.playLine(paneLine(whole, from, from, 1), why)) << why;
            if (zoom < 0.5) {
                ASSERT_FALSE(window.frames.empty()) << "the press shows nothing held";
                const PageView::Reduced& pressed = window.frames.front();
                EXPECT_TRUE(pressed.pixels == (pressed.level == 1 ? still[0] : still[1]))
                    << "the press parts from the still page's level " << pressed.level;
                EXPECT_EQ(contractApart(pressed, whole, zoom), "");
            }
            // A drag in one motion: its held frame against the drag done whole.
            window.frames.clear();
            const Point2 to = from + krLinear::Vector2(37, -23);
            ASSERT_TRUE(d.playLine(paneLine(d, from, to, 1), why)) << why;
            ASSERT_TRUE(whole.playLine(paneLine(whole, from, to, 1), why)) << why;
            while (whole.catchUp()) {
            }
            if (zoom < 0.5) {
                ASSERT_FALSE(window.frames.empty()) << "the drag shows nothing held";
                EXPECT_EQ(contractApart(window.frames.back(), whole, zoom), "");
            }
            for (const std::string& apart : window.freshApart)
                ADD_FAILURE() << apart;
            int pieces = 0;
            while (d.catchUp() && pieces < 10000)
                ++pieces;
            ASSERT_TRUE(whole.playLine("finish", why)) << why;
            ASSERT_TRUE(d.playLine("finish", why)) << why;
            EXPECT_EQ(d.pageState(), whole.pageState()) << "the finished page differs from the whole drawing's";
        }
}

// An effect tried zoomed out is drawn at the level by the page through the
// layer's chain, a shadow too; each frame a fresh view's, within the
// contract with the effect applied whole.
TEST(LiveChainAtLevel, AnEffectTriedZoomedOutIsTheLayersChainAtTheLevel)
{
    const LevelRoad road;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool opacity;
    };
    const Case cases[] = {
        {"a correction", {"tool effect-colour-correction", "set brightness 30", "set hue 40"}, false},
        {"a correction at half opacity", {"tool effect-colour-correction", "set brightness 30"}, true},
        {"a shadow", {"tool effect-shadow", "set distance 12", "set size 6"}, false},
        {"a blur", {"tool effect-sharpen-blur", "set kind 2", "set blur 8"}, false},
    };
    const double zoom = 0.26;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const Kind plain{"plain", c.opacity ? std::vector<std::string>{"command opacity 0.5"} : std::vector<std::string>{},
                         false};
        ToolDriver whole, d;
        livePage(whole, plain);
        livePage(d, plain);
        LiveWindow window(d);
        for (ToolDriver* each : {&whole, &d}) {
            each->sessions()->setView(int(kWidth * zoom), int(kHeight * zoom), zoom, Point2(0, 0));
            for (const std::string& line : c.lines)
                ASSERT_TRUE(each->playLine(line, why)) << why;
        }
        while (whole.catchUp()) {
        }
        ASSERT_FALSE(window.frames.empty()) << "nothing drawn at the level";
        EXPECT_EQ(contractApart(window.frames.back(), whole, zoom), "");
        for (const std::string& apart : window.freshApart)
            ADD_FAILURE() << apart;
        ASSERT_TRUE(whole.playLine("finish", why)) << why;
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        EXPECT_EQ(d.pageState(), whole.pageState());
    }
}

// Between two drags of the ink, another layer edited as a person edits it
// (a brush stroke, a stroke undone, a fill) while the window's view keeps
// its composition: every held frame of the next drag is a fresh view's of
// the page as it is then.
TEST(LiveChainAtLevel, AnEditOfAnotherLayerBetweenDragsShowsInTheNextDrag)
{
    const LevelRoad road;
    const auto stroke = [](ToolDriver& d) {
        // Across the under layer, beneath the ink and beside it.
        std::string line = "pen";
        for (int i = 0; i <= 40; ++i) {
            const Point2 p = d.sessions()->paneOf(Point2(60 + 6.5 * i, 140 + 1.5 * i));
            char at[64];
            std::snprintf(at, sizeof at, " %.3f %.3f 0.9", p[0], p[1]);
            line += at;
        }
        return std::vector<std::string>{"command select Under", "tool paint", "brush Solidbrush 24", line,
                                        "command select Ink"};
    };
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(ToolDriver&)> lines;
    };
    const Case cases[] = {
        {"a brush stroke", stroke},
        {"a stroke undone",
         [&stroke](ToolDriver& d) {
             std::vector<std::string> lines = stroke(d);
             lines.insert(lines.end() - 1, "key Ctrl+Z");
             return lines;
         }},
        {"a fill",
         [](ToolDriver& d) {
             const Point2 p = d.sessions()->paneOf(Point2(60, 80));
             char click[96];
             std::snprintf(click, sizeof click, "mouse %.3f %.3f %.3f %.3f", p[0], p[1], p[0], p[1]);
             return std::vector<std::string>{"command select Under", "tool fill", "set colour 0 0.9 0.2 0.1 1",
                                             click, "finish", "command select Ink"};
         }},
    };
    const double zoom = 0.26;
    for (const Case& c : cases)
        for (const bool half : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (half ? ", the ink at half opacity" : ""));
            std::string why;
            ToolDriver d;
            livePage(d, Kind{"plain", half ? std::vector<std::string>{"command opacity 0.5"} : std::vector<std::string>{},
                             false});
            LiveWindow window(d);
            d.sessions()->setView(int(kWidth * zoom), int(kHeight * zoom), zoom, Point2(0, 0));
            const auto drag = [&](krLinear::Vector2 by) {
                ASSERT_TRUE(d.playLine("tool transform", why)) << why;
                const Point2 from = insideInk(d);
                ASSERT_TRUE(d.playLine(paneLine(d, from, from + by, 3), why)) << why;
                while (d.catchUp()) {
                }
                ASSERT_TRUE(d.playLine("finish", why)) << why;
                // The window draws the page as it stands after each change.
                window.view.update();
            };
            drag(krLinear::Vector2(21, -13));
            const std::vector<uint32_t> before = stillLevel(d, 2);
            for (const std::string& line : c.lines(d))
                ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
            while (d.catchUp()) {
            }
            window.view.update();
            if (std::string(c.what) != "a stroke undone")
                ASSERT_NE(stillLevel(d, 2), before) << "the edit changed nothing at the level";
            window.frames.clear();
            window.freshApart.clear();
            drag(krLinear::Vector2(-17, 11));
            EXPECT_FALSE(window.frames.empty()) << "the second drag shows nothing held";
            for (const std::string& apart : window.freshApart)
                ADD_FAILURE() << apart;
        }
}
