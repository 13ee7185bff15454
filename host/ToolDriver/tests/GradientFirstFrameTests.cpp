// A gradient laid zoomed out shows its first frame at the level the view
// holds it at: the gradient drawn there over the layer's level, no pixel
// filled at full resolution before that frame; the full resolution
// follows once the button is up and ends as the gradient drawn whole.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "HeldFrameCheck.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "PaintStraight.h"
#include "PanePicture.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

constexpr int kWidth = 512, kHeight = 384;

// A page of the size and layers (bottom first), the named one active.
void openPage(ToolDriver& d, int width, int height, const char* layers, const char* active)
{
    DriverPage p;
    p.width = width;
    p.height = height;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers(layers, p.layers, why)) << why;
    p.active = active;
    ASSERT_TRUE(d.open(p, why)) << why;
}

// Paper, a grey ramp on a layer under the ink, and an ink layer of white
// with a black square outline, 8 pixels wide on the level's grid, that
// bounds the flood; a grey band outside it. `how` composes the ink.
void outlinedPage(ToolDriver& d, const std::vector<std::string>& how = {})
{
    openPage(d, kWidth, kHeight, "Paper,Under,Ink", "Ink");
    std::string why;
    krHostTest::paintStraight(
        d, "Under", 96, 128, 416, 288,
        [](int x, int y) { return 0xFF000000u | ((uint32_t((x / 2) & 0xFF) * 0x010101u) ^ uint32_t(y & 0x3F)); },
        u"under");
    krHostTest::paintStraight(
        d, "Ink", 0, 0, kWidth, kHeight,
        [](int x, int y) {
            const bool wall = x >= 64 && x < 448 && y >= 64 && y < 320 && (x < 72 || x >= 440 || y < 72 || y >= 312);
            const bool band = y >= 336 && y < 360;
            return wall ? 0xFF000000u : band ? 0xFF808080u : 0xFFFFFFFFu;
        },
        u"ink");
    for (const std::string& line : how)
        ASSERT_TRUE(d.playLine(line, why)) << why;
}

const std::vector<std::string> kLead = {"view 0.25 0 0", "tool fill", "set fill-mode linear",
                                        "set colour 0 1 0 0 1", "set colour 1 0 0 1 1"};

// The gradient's press at (100, 190) of the page, a motion to (400, 190)
// and the release there, in pane pixels at a quarter: inside the outline.
const char* const kDrag = "mouse 25 47.5 100 47.5 100 47.5";

// The pane's first frame held at a level while the drag plays, and its
// view; a null picture where none was.
struct FirstHeld {
    QImage image;
    krHostTest::HeldView view;
};
bool playFirstHeld(ToolDriver& d, const char* drag, FirstHeld& first, std::string& why)
{
    d.setPointerSeen([&](bool, const std::string&, bool) {
        const krHost::PanePicture* pane = d.panePicture();
        if (!first.image.isNull() || !pane || !pane->showsReduced())
            return;
        d.redrawPane();
        first.image = pane->image().copy();
        first.view = {pane->scale(), pane->left(), pane->top(), pane->reducedLevel(), pane->reducedArea()};
    });
    const bool played = d.playLine(drag, why);
    d.setPointerSeen(nullptr);
    return played;
}

}  // namespace

// The press and the first motion's frame fill no pixel at full
// resolution, and that frame, held at level 2, is the whole drawing of its
// state at that level, the ink composed as it is, at half opacity or in
// multiply over the ramp; caught up, the page is the gradient drawn whole.
TEST(GradientFirstFrame, TheFirstFrameIsTheLevelAndTheFullResolutionFollows)
{
    // The default road's page holds no live layer in a mode: multiply is
    // held on the level road.
    const struct {
        const char* what;
        std::vector<std::string> how;
        bool levelRoad;
    } kinds[] = {{"as it is", {}, false},
                 {"as it is, on the level road", {}, true},
                 {"at half opacity", {"command opacity 0.5"}, false},
                 {"at half opacity, on the level road", {"command opacity 0.5"}, true},
                 {"in multiply, on the level road", {"command blend Ink multiply"}, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const bool road = epIllustration::PageView::setLevelRoad(kind.levelRoad);
        struct Restore {
            bool was;
            ~Restore() { epIllustration::PageView::setLevelRoad(was); }
        } restore{road};
        std::string why;
        ToolDriver d;
        outlinedPage(d, kind.how);
        d.setPaneDrawn(true);
        ASSERT_TRUE(d.play(kLead, why)) << why;
        d.redrawPane();
        const int64_t before = epIllustration::FillWarpOperator::fullResolutionFilled();
        struct Frame {
            bool held = false;
            int64_t work = 0;
            QImage image;
            krHostTest::HeldView view;
        };
        std::vector<Frame> frames;
        d.setPointerSeen([&](bool, const std::string&, bool) {
            Frame f;
            f.work = epIllustration::FillWarpOperator::fullResolutionFilled() - before;
            const krHost::PanePicture* pane = d.panePicture();
            if (pane && pane->showsReduced()) {
                d.redrawPane();
                f.held = true;
                f.image = pane->image().copy();
                f.view = {pane->scale(), pane->left(), pane->top(), pane->reducedLevel(), pane->reducedArea()};
            }
            frames.push_back(f);
        });
        ASSERT_TRUE(d.playLine(kDrag, why)) << why;
        d.setPointerSeen(nullptr);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].work, 0) << "the press filled at full resolution";
        EXPECT_EQ(frames[1].work, 0) << "the first frame filled at full resolution";
        ASSERT_TRUE(frames[1].held) << "the first motion was not shown at a level";
        EXPECT_EQ(frames[1].view.level, 2);

        // Its state drawn whole: the same drag (an edit of the tool draws
        // the whole first).
        ToolDriver whole;
        outlinedPage(whole, kind.how);
        ASSERT_TRUE(whole.play(kLead, why)) << why;
        ASSERT_TRUE(whole.play({kDrag, "set tolerance 10"}, why)) << why;
        ASSERT_FALSE(whole.behind());
        const std::vector<uint32_t> exact = krHostTest::heldWholeDrawing(whole.document());
        const krHostTest::HeldEdges edges(whole.document(), kWidth, kHeight);
        EXPECT_EQ(krHostTest::heldDifference(frames[1].image, exact, kWidth, kHeight, edges, frames[1].view), "");

        // Caught up: the full resolution, as the whole drawing.
        for (int pieces = 0; d.catchUp() && pieces < 100000;)
            ++pieces;
        EXPECT_FALSE(d.behind());
        EXPECT_GT(epIllustration::FillWarpOperator::fullResolutionFilled(), before)
            << "the full resolution never followed";
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        ASSERT_TRUE(whole.playLine("finish", why)) << why;
        EXPECT_EQ(d.pageState(), whole.pageState()) << "the applied gradient differs from the one drawn whole";
    }
}

// A gradient's press lays no pixel: the layer shows through the fill as it
// is, so the pane draws nothing again for it, and what it shows stays.
TEST(GradientFirstFrame, ThePressDrawsNothingAgain)
{
    std::string why;
    ToolDriver d;
    outlinedPage(d);
    d.setPaneDrawn(true);
    ASSERT_TRUE(d.play(kLead, why)) << why;
    d.redrawPane();
    const krHost::PanePicture* pane = d.panePicture();
    ASSERT_NE(pane, nullptr);
    const QImage before = pane->image().copy();
    const int drawsBefore = pane->partDraws() + pane->wholeDraws();
    int drawsAtPress = -1;
    QImage atPress;
    d.setPointerSeen([&](bool, const std::string&, bool) {
        if (drawsAtPress >= 0)
            return;
        d.redrawPane();
        drawsAtPress = pane->partDraws() + pane->wholeDraws();
        atPress = pane->image().copy();
    });
    ASSERT_TRUE(d.playLine(kDrag, why)) << why;
    d.setPointerSeen(nullptr);
    EXPECT_EQ(drawsAtPress, drawsBefore) << "the press drew the page again";
    EXPECT_TRUE(atPress == before) << "the press changed what the pane shows";
    // The gradient laid after it still ends as the gradient drawn whole.
    for (int pieces = 0; d.catchUp() && pieces < 100000;)
        ++pieces;
    ToolDriver whole;
    outlinedPage(whole);
    ASSERT_TRUE(whole.play(kLead, why)) << why;
    ASSERT_TRUE(whole.play({kDrag, "set tolerance 10"}, why)) << why;
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    ASSERT_TRUE(whole.playLine("finish", why)) << why;
    EXPECT_EQ(d.pageState(), whole.pageState());
}

// What the fill keeps of a clear layer is clear: its first frame on an
// empty layer above the ink reads none of the layer's pixels, and is
// still the whole drawing of its state at the level.
TEST(GradientFirstFrame, AClearLayerIsReadForNothing)
{
    const auto page = [](ToolDriver& d) {
        openPage(d, kWidth, kHeight, "Paper,Ink,Top", "Top");
        krHostTest::paintStraight(
            d, "Ink", 0, 0, kWidth, kHeight,
            [](int x, int y) { return (x / 32 + y / 32) % 2 ? 0xFF000000u : 0xFFFFFFFFu; }, u"ink");
    };
    std::string why;
    ToolDriver d;
    page(d);
    d.setPaneDrawn(true);
    ASSERT_TRUE(d.play(kLead, why)) << why;
    d.redrawPane();
    const int64_t before = epIllustration::FillWarpOperator::keptPixelsRead();
    FirstHeld held;
    ASSERT_TRUE(playFirstHeld(d, kDrag, held, why)) << why;
    ASSERT_FALSE(held.image.isNull()) << "the first motion was not shown at a level";
    EXPECT_EQ(epIllustration::FillWarpOperator::keptPixelsRead() - before, 0) << "the clear layer was read";
    ToolDriver whole;
    page(whole);
    ASSERT_TRUE(whole.play(kLead, why)) << why;
    ASSERT_TRUE(whole.play({kDrag, "set tolerance 10"}, why)) << why;
    const std::vector<uint32_t> exact = krHostTest::heldWholeDrawing(whole.document());
    const krHostTest::HeldEdges edges(whole.document(), kWidth, kHeight);
    EXPECT_EQ(krHostTest::heldDifference(held.image, exact, kWidth, kHeight, edges, held.view), "");
}

// Zoomed in, a drag of a gradient over all of a large page is held at the
// canvas's own level: each motion fills only the pages in view, the rest
// follows once the button is up, and the page ends as the gradient drawn
// whole.
TEST(GradientFirstFrame, ZoomedInEachMotionFillsOnlyWhatIsInView)
{
    constexpr int kSide = 1024;
    const auto page = [](ToolDriver& d) {
        openPage(d, kSide, kSide, "Paper,Ink", "Ink");
        krHostTest::paintStraight(d, "Ink", 0, 0, kSide, kSide, [](int, int) { return 0xFFFFFFFFu; }, u"ink");
    };
    // The page's top right corner in view, at 2: its last 384 pixels each way.
    const std::vector<std::string> lead = {"view 2 640 640", "tool fill", "set fill-mode linear",
                                           "set colour 0 1 0 0 1", "set colour 1 0 0 1 1"};
    // In pane pixels: the press, motions along the view, the release.
    const char* const drag = "mouse 100 300 300 300 500 310 600 320";
    std::string why;
    ToolDriver d;
    page(d);
    d.setPaneDrawn(true);
    ASSERT_TRUE(d.play(lead, why)) << why;
    d.redrawPane();
    // Whole 128-pixel pages around the part of the page in view.
    const krLinear::Point2 o = d.sessions()->shownOrigin();
    const auto pages = [](double from, double to) {
        return int64_t(std::ceil(std::min(double(kSide), to) / 128.0) - std::floor(from / 128.0)) * 128;
    };
    const int64_t inView =
        pages(o[0], o[0] + d.sessions()->shownWidth()) * pages(o[1], o[1] + d.sessions()->shownHeight());
    ASSERT_LT(inView, int64_t(kSide) * kSide / 4) << "the view shows most of the page";
    std::vector<int64_t> work;
    int64_t last = epIllustration::FillWarpOperator::fullResolutionFilled();
    d.setPointerSeen([&](bool, const std::string&, bool) {
        const int64_t now = epIllustration::FillWarpOperator::fullResolutionFilled();
        work.push_back(now - last);
        last = now;
    });
    ASSERT_TRUE(d.playLine(drag, why)) << why;
    d.setPointerSeen(nullptr);
    ASSERT_GE(work.size(), 4u);
    // The motions before the release (whose frame is the release's).
    for (size_t i = 1; i + 1 < work.size(); ++i) {
        EXPECT_GT(work[i], 0) << "motion " << i << " showed no change";
        EXPECT_LE(work[i], inView) << "motion " << i << " filled beyond the view";
    }
    for (int pieces = 0; d.catchUp() && pieces < 100000;)
        ++pieces;
    EXPECT_FALSE(d.behind());
    ToolDriver whole;
    page(whole);
    ASSERT_TRUE(whole.play(lead, why)) << why;
    ASSERT_TRUE(whole.play({drag, "set tolerance 10"}, why)) << why;
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    ASSERT_TRUE(whole.playLine("finish", why)) << why;
    EXPECT_EQ(d.pageState(), whole.pageState()) << "the applied gradient differs from the one drawn whole";
}

// A radial gradient flooded over the white round the outline, a region
// that meets the page's edges on a page whose sides are no multiple of
// the level's: held at level 2, the frame is the page at rest at that
// level, whose level pixels across the page's edges are the means of the
// layer's whole squares, the part past the page too, where the fill lays
// nothing. On the page composed at a level (the page at rest reads the
// layers' levels).
TEST(GradientFirstFrame, ARadialGradientMeetingThePagesEdgesIsItsStateAtTheLevel)
{
    const bool road = epIllustration::PageView::setLevelRoad(true);
    struct Restore {
        bool was;
        ~Restore() { epIllustration::PageView::setLevelRoad(was); }
    } restore{road};
    constexpr int kOddWidth = 510, kOddHeight = 382;
    const auto page = [](ToolDriver& d) {
        openPage(d, kOddWidth, kOddHeight, "Paper,Ink", "Ink");
        krHostTest::paintStraight(
            d, "Ink", 0, 0, kOddWidth, kOddHeight,
            [](int x, int y) {
                const bool wall =
                    x >= 64 && x < 448 && y >= 64 && y < 320 && (x < 72 || x >= 440 || y < 72 || y >= 312);
                return wall ? 0xFF000000u : 0xFFFFFFFFu;
            },
            u"ink");
    };
    const std::vector<std::string> lead = {"view 0.25 0 0", "tool fill", "set fill-mode radial",
                                           "set colour 0 1 0 0 1", "set colour 1 0 0 1 1"};
    // Pressed outside the outline, dragged towards the page's middle.
    const char* const drag = "mouse 120 90 100 70 100 70";
    std::string why;
    ToolDriver d;
    page(d);
    d.setPaneDrawn(true);
    ASSERT_TRUE(d.play(lead, why)) << why;
    d.redrawPane();
    FirstHeld held;
    ASSERT_TRUE(playFirstHeld(d, drag, held, why)) << why;
    ASSERT_FALSE(held.image.isNull()) << "the first motion was not shown at a level";
    EXPECT_EQ(held.view.level, 2);
    ToolDriver whole;
    page(whole);
    ASSERT_TRUE(whole.play(lead, why)) << why;
    ASSERT_TRUE(whole.play({drag, "set tolerance 10"}, why)) << why;
    const std::vector<uint32_t> exact = krHostTest::heldWholeDrawing(whole.document());
    const krHostTest::HeldEdges edges(whole.document(), kOddWidth, kOddHeight);
    const QImage atRest =
        krHostTest::heldLevelAtRest(whole.document(), held.view.level, held.view.area, kOddWidth, kOddHeight);
    ASSERT_FALSE(atRest.isNull()) << "the page at rest drew no level there";
    EXPECT_EQ(krHostTest::heldDifference(held.image, exact, kOddWidth, kOddHeight, edges, held.view, {}, &atRest), "");
}
