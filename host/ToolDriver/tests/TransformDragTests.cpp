// A transform drag whose last point presses the box flat ends as the box
// lies, so that what the frames showed, the layer after the end and the
// undo agree.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "Base/Linear/Point.h"
#include "PaintStraight.h"
#include "PanePicture.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using epIllustration::TransformWarpContext;
using krHost::ToolDriver;
using krLinear::Point2;

// A page of paper and a ramp of ink, seen at the zoom.
void dragPage(ToolDriver& d, double zoom, std::string& why)
{
    krHost::DriverPage p;
    p.width = 1024;
    p.height = 768;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper,Ink", p.layers, why)) << why;
    p.active = "Ink";
    ASSERT_TRUE(d.open(p, why)) << why;
    krHostTest::paintStraight(d, "Ink", 180, 150, 700, 560, [](int x, int y) {
        return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
    });
    d.setPaneDrawn(true);
    char view[64];
    std::snprintf(view, sizeof view, "view %g 120 60", zoom);
    ASSERT_TRUE(d.playLine(view, why)) << why;
    d.redrawPane();
}

// The pane after each pointer event of a line.
std::vector<QImage> framesOf(ToolDriver& d, const std::string& line, std::string& why)
{
    std::vector<QImage> frames;
    d.setPointerSeen([&](bool, const std::string&, bool) {
        d.redrawPane();
        frames.push_back(d.panePicture() ? d.panePicture()->image().copy() : QImage());
    });
    EXPECT_TRUE(d.playLine(line, why)) << why;
    d.setPointerSeen(nullptr);
    return frames;
}

std::string mouseLine(ToolDriver& d, const std::vector<Point2>& canvas)
{
    std::string line = "mouse";
    for (const Point2& c : canvas) {
        const Point2 p = d.sessions()->paneOf(c);
        char at[64];
        std::snprintf(at, sizeof at, " %.3f %.3f", p[0], p[1]);
        line += at;
    }
    return line;
}

}  // namespace

// The box's corner dragged in the Scale mode until its height or its
// width is nothing at the last point (a motion there, then the release),
// held small and at 1:1: that motion's frame shows the box pressed, and
// the layer after the end is the box as it lies, however thin, as the same
// drag drawn whole gives it, not the layer as it was at the press; the
// undo gives that back.
TEST(TransformSqueeze, ADragPressingTheBoxFlatEndsAsTheBoxLies)
{
    const struct {
        const char* what;
        double zoom;
        bool height;
    } cases[] = {{"its height to nothing, a quarter", 0.25, true},
                 {"its width to nothing, a quarter", 0.25, false},
                 {"its height to nothing, 1:1", 1.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // Held as the window holds it, and drawn whole (no pane to hold it
        // small, nothing left owed).
        ToolDriver held, whole;
        dragPage(held, c.zoom, why);
        dragPage(whole, c.zoom, why);
        whole.setPaneDrawn(false);
        const std::string atPress = held.pageState();
        std::vector<QImage> frames;
        std::string ended[2];
        int k = 0;
        for (ToolDriver* d : {&held, &whole}) {
            ASSERT_TRUE(d->playLine("tool transform", why)) << why;
            auto* warp = dynamic_cast<TransformWarpContext*>(d->sessions()->tool()->context());
            ASSERT_NE(warp, nullptr);
            // The corner opposite the first, toward the first's row or column.
            const Point2 c0 = warp->getCornerPoint2(TransformWarpContext::eCorner0);
            const Point2 c2 = warp->getCornerPoint2(TransformWarpContext::eCorner2);
            const Point2 flat = c.height ? Point2(c2[0], c0[1]) : Point2(c0[0], c2[1]);
            std::vector<Point2> points;
            for (int i = 0; i <= 6; ++i)
                points.emplace_back(c2[0] + (flat[0] - c2[0]) * i / 6, c2[1] + (flat[1] - c2[1]) * i / 6);
            points.push_back(flat);
            const std::vector<QImage> seen = framesOf(*d, mouseLine(*d, points), why);
            if (d == &held)
                frames = seen;
            ASSERT_TRUE(d->playLine("finish", why)) << why;
            while (d->catchUp()) {
            }
            ended[k++] = d->pageState();
        }
        ASSERT_EQ(frames.size(), 8u);
        EXPECT_FALSE(frames[6] == frames[5]) << "the motion to the flat box showed nothing new";
        EXPECT_NE(ended[0], atPress) << "the end kept the layer as it was at the press";
        EXPECT_EQ(ended[0], ended[1]) << "the end differs from the same drag drawn whole";
        ASSERT_TRUE(held.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(held.pageState(), atPress) << "the undo did not give back the layer at the press";
    }
}
