// A transform drag let go: the pane's idle time refines the page a piece a
// call, what the pane shows first; every part refined is the drag drawn
// whole, and so is the end, on either road of the held picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "Base/Linear/Point.h"
#include "PaintStraight.h"
#include "PanePicture.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;
using krLinear::Point2;

constexpr int kWidth = 1024, kHeight = 768;
// A piece's pixels and the few its stages reach past it.
constexpr int64_t kPieceReach = (256 + 2 * 16) * (256 + 2 * 16);

// Paper and a ramp of ink over most of the page: no two pixels alike.
void rampPage(ToolDriver& d)
{
    DriverPage p;
    p.width = kWidth;
    p.height = kHeight;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Ink", p.layers, why)) << why;
    p.active = "Ink";
    ASSERT_TRUE(d.open(p, why)) << why;
    krHostTest::paintStraight(d, "Ink", 120, 100, 900, 660, [](int x, int y) {
        return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
    });
}

std::string dragLine(ToolDriver& d, const Point2& from, const Point2& to)
{
    std::string line = "mouse";
    for (int i = 0; i <= 6; ++i) {
        const Point2 p = d.sessions()->paneOf(from + (to - from) * (i / 6.0));
        char at[64];
        std::snprintf(at, sizeof at, " %.3f %.3f", p[0], p[1]);
        line += at;
    }
    return line;
}

std::vector<uint32_t> pictureOf(const epIllustration::PageView& view)
{
    return std::vector<uint32_t>(view.pixels(), view.pixels() + size_t(kWidth) * size_t(kHeight));
}

// Where the picture parts from the reference outside what it still owes.
std::string refinedApart(const epIllustration::PageView& view, const std::vector<uint32_t>& reference)
{
    const std::vector<epIllustration::PageView::Area> owed = view.owed();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            if (view.pixels()[i] == reference[i])
                continue;
            const bool owing = std::any_of(owed.begin(), owed.end(), [&](const epIllustration::PageView::Area& a) {
                return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
            });
            if (!owing)
                return "refined at " + std::to_string(x) + ", " + std::to_string(y) + " yet apart";
        }
    return "";
}

struct OnRoad {
    bool was;
    explicit OnRoad(bool level) : was(epIllustration::PageView::setLevelRoad(level)) {}
    ~OnRoad() { epIllustration::PageView::setLevelRoad(was); }
};

} // namespace

// Let go, the drag owes its full resolution; each call of the pane's idle
// time draws one piece of it, the part in view first; every part drawn is
// the drag drawn whole, the end is, and so is the finished page.
TEST(ReleaseRefine, TheIdleTimeRefinesAPieceACallTheViewFirstToTheWholeDrawing)
{
    struct Case {
        const char* what;
        bool levelRoad;
        double zoom;
    };
    const Case cases[] = {
        {"1:1", false, 1.0},
        {"a quarter", false, 0.25},
        {"a quarter, the level road", true, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnRoad road(c.levelRoad);
        std::string why;
        ToolDriver whole, d;
        rampPage(whole);
        rampPage(d);
        d.setPaneDrawn(true);
        // At 1:1 the pane shows part of the page, less than the layer.
        const int paneW = c.zoom < 1 ? int(kWidth * c.zoom) : 300;
        const int paneH = c.zoom < 1 ? int(kHeight * c.zoom) : 200;
        const Point2 origin = c.zoom < 1 ? Point2(0, 0) : Point2(600, 400);
        for (ToolDriver* each : {&whole, &d}) {
            each->sessions()->setView(paneW, paneH, c.zoom, origin);
            ASSERT_TRUE(each->playLine("tool transform", why)) << why;
            ASSERT_TRUE(each->playLine(dragLine(*each, Point2(500, 380), Point2(541, 353)), why)) << why;
        }
        // The drag drawn whole: an edit ends the hold.
        ASSERT_TRUE(whole.playLine("set warp-mode 0", why)) << why;
        epIllustration::PageView fresh(whole.document());
        fresh.redrawAll();
        const std::vector<uint32_t> reference = pictureOf(fresh);

        d.redrawPane();
        ASSERT_NE(d.panePicture(), nullptr);
        const epIllustration::PageView& page = d.panePicture()->page();
        ASSERT_TRUE(d.behind()) << "the release drew all of it at once";
        ASSERT_EQ(refinedApart(page, reference), "") << "released";
        // The pane's part of the page, picture rows from the top.
        const int vx0 = int(origin[0]), vx1 = std::min(kWidth, vx0 + int(paneW / c.zoom));
        const int vy1 = kHeight - int(origin[1]), vy0 = std::max(0, vy1 - int(paneH / c.zoom));
        const auto viewExact = [&] {
            for (int y = vy0; y < vy1; ++y)
                for (int x = vx0; x < vx1; ++x)
                    if (page.pixels()[size_t(y) * kWidth + size_t(x)] != reference[size_t(y) * kWidth + size_t(x)])
                        return false;
            return true;
        };
        int calls = 0, beforeView = -1;
        while (d.catchUp() && calls < 1000) {
            ++calls;
            EXPECT_LE(page.refined().pieces, 1) << "call " << calls;
            EXPECT_LE(page.refined().most, kPieceReach) << "call " << calls;
            ASSERT_EQ(refinedApart(page, reference), "") << "after call " << calls;
            if (beforeView < 0 && viewExact())
                beforeView = calls;
        }
        EXPECT_FALSE(d.behind());
        EXPECT_GT(calls, 2) << "not refined by pieces";
        if (c.zoom == 1.0) {
            // The view's own pages first: two pieces across it at most.
            EXPECT_GE(beforeView, 0);
            EXPECT_LE(beforeView, 2);
        }
        EXPECT_EQ(pictureOf(page), reference);
        EXPECT_FALSE(d.panePicture()->showsReduced() && !page.owed().empty());
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        ASSERT_TRUE(whole.playLine("finish", why)) << why;
        EXPECT_EQ(d.pageState(), whole.pageState());
    }
}
