// The held frame's contract (HeldFrameCheck.h) against frames that are
// not their state's: on a page of a ramp under a stroke at half opacity,
// the exact level of the state passes, and a level of another state
// fails, whichever brush drew the stroke and whichever view shows it.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "HeldFrameCheck.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "ScaledPage.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

// A frame held at a level is checked against the exact picture reduced to
// that level and shown as the pane shows a level: an exact level passes at
// a part-pixel scroll zoomed out and at 1:1; a level whose grid is a pixel
// off, one with a layer's opacity dropped and one without a layer fail.
TEST(HeldFrameContract, AnExactLevelPassesAndAShiftedGridADroppedOpacityOrAMissingLayerFail)
{
    ToolDriver d;
    DriverPage page;
    page.width = 96;
    page.height = 72;
    page.active = "Base";
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Base,Top", page.layers, why)) << why;
    ASSERT_TRUE(d.open(page, why)) << why;
    // A ramp across the page under a broad stroke at half opacity: the
    // ramp shows a grid's shift away from every edge, the stroke's middle
    // its opacity and its layer.
    ASSERT_TRUE(d.play({"tool fill", "set fill-mode linear", "set colour 0 0.1 0.2 0.9 1",
                        "set colour 1 0.9 0.8 0.1 1", "mouse 0 36 96 36", "finish", "command select Top"},
                       why))
        << why;
    if (epIllustration::Brushes* brushes = epIllustration::Brushes::get())
        brushes->setColor(PaintColor{0.8f, 0.1f, 0.1f, 1.0f});
    ASSERT_TRUE(d.play({"tool pen", "brush Pen 24", "mouse 10 30 86 42", "command opacity 0.5"}, why)) << why;
    krHost::evaluateLayers(d.document());
    const int w = 96, h = 72;
    const std::vector<uint32_t> exact = krHostTest::heldWholeDrawing(d.document());
    const krHostTest::HeldEdges edges(d.document(), w, h);
    // The same page with the stroke's layer at full opacity, and without it.
    ASSERT_TRUE(d.play({"command opacity 1"}, why)) << why;
    krHost::evaluateLayers(d.document());
    const std::vector<uint32_t> opaque = krHostTest::heldWholeDrawing(d.document());
    ASSERT_TRUE(d.play({"command visible Top off"}, why)) << why;
    krHost::evaluateLayers(d.document());
    const std::vector<uint32_t> without = krHostTest::heldWholeDrawing(d.document());
    ASSERT_NE(exact, opaque);
    ASSERT_NE(exact, without);
    std::vector<uint32_t> shifted(exact.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shifted[size_t(y) * w + size_t(x)] = exact[size_t(y) * w + size_t(std::min(w - 1, x + 1))];

    const struct {
        double scale, left, top;
        int level;
    } views[] = {{0.5, -3.3, 1.7, 1}, {0.5, 2.25, -0.6, 2}, {1.0, 0.5, -0.25, 1}, {0.26, 1.1, 0.4, 2}};
    for (const auto& v : views) {
        SCOPED_TRACE("zoom " + std::to_string(v.scale) + ", level " + std::to_string(v.level));
        const krHostTest::HeldView view{v.scale, v.left, v.top, v.level, QRect(0, 0, w, h)};
        const int pw = int(std::ceil(w * v.scale)) + 4, ph = int(std::ceil(h * v.scale)) + 4;
        // The page's halvings as the window's canvas makes them (their grid
        // from the page's corner, which the page view's meets on a page of
        // these sides): an exact level made apart from the check's own.
        const QImage picture(reinterpret_cast<const uchar*>(exact.data()), w, h, w * 4,
                             QImage::Format_ARGB32_Premultiplied);
        krHost::ScaledPageLevels halvings;
        halvings.update(picture);
        ASSERT_NE(halvings.level(v.level), nullptr);
        const auto shownAt = [&](const QImage& small) {
            return krHostTest::heldReference(exact, w, h, small, v.level, QPoint(0, 0), pw, ph, v.scale, v.left,
                                             v.top);
        };
        EXPECT_EQ(krHostTest::heldDifference(shownAt(*halvings.level(v.level)), exact, w, h, edges, view), "");
        const auto levelOf = [&](const std::vector<uint32_t>& p) {
            return shownAt(krHostTest::heldLevelOf(p, w, h, v.level, view.area));
        };
        EXPECT_NE(krHostTest::heldDifference(levelOf(shifted), exact, w, h, edges, view), "");
        EXPECT_NE(krHostTest::heldDifference(levelOf(opaque), exact, w, h, edges, view), "");
        EXPECT_NE(krHostTest::heldDifference(levelOf(without), exact, w, h, edges, view), "");
    }
}

constexpr int kWidth = 96, kHeight = 72;

// How far a stroke moves in a motion, in page pixels: a slow drag's to a
// fast one's.
constexpr double kMotions[] = {0.5, 1, 2, 4, 8};

// The page's states, one brush's stroke in each: where it is, moved a
// motion back and on, missing, and fainter.
struct ContractStates {
    std::vector<uint32_t> own, without, fainter;
    std::vector<std::vector<uint32_t>> back, on;  // by kMotions
    std::unique_ptr<krHostTest::HeldEdges> edges;
};

// The stroke's line in pane pixels at 1:1, moved by `by` page pixels
// across it and along it at once.
std::string contractStroke(double by)
{
    const double dx = 0.6 * by, dy = 0.8 * by;
    char line[96];
    std::snprintf(line, sizeof line, "mouse %.2f %.2f %.2f %.2f", 10 + dx, 30 + dy, 86 + dx, 42 + dy);
    return line;
}

// Each state a layer of its own at half opacity over the ramp, shown
// alone.
std::unique_ptr<ContractStates> contractStates(const std::string& brush, std::string& why)
{
    std::vector<double> at{0};
    for (const double m : kMotions)
        at.insert(at.end(), {-m, m});
    std::string names = "Base";
    for (size_t i = 0; i < at.size(); ++i)
        names += ",S" + std::to_string(i);
    ToolDriver d;
    DriverPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.active = "Base";
    if (!ToolDriver::parseLayers(names, page.layers, why) || !d.open(page, why))
        return nullptr;
    if (!d.play({"tool fill", "set fill-mode linear", "set colour 0 0.1 0.2 0.9 1", "set colour 1 0.9 0.8 0.1 1",
                 "mouse 0 36 96 36", "finish"},
                why))
        return nullptr;
    if (epIllustration::Brushes* brushes = epIllustration::Brushes::get())
        brushes->setColor(PaintColor{0.8f, 0.1f, 0.1f, 1.0f});
    for (size_t i = 0; i < at.size(); ++i) {
        const std::string layer = "S" + std::to_string(i);
        if (!d.play({"command select " + layer, "tool pen", "brush " + brush, contractStroke(at[i]),
                     "command opacity 0.5", "command visible " + layer + " off"},
                    why))
            return nullptr;
    }
    const auto shown = [&](size_t i, const std::vector<std::string>& then) {
        const std::string layer = "S" + std::to_string(i);
        std::vector<std::string> lines{"command visible " + layer + " on", "command select " + layer};
        lines.insert(lines.end(), then.begin(), then.end());
        if (!d.play(lines, why))
            return std::vector<uint32_t>();
        krHost::evaluateLayers(d.document());
        std::vector<uint32_t> picture = krHostTest::heldWholeDrawing(d.document());
        d.play({"command visible " + layer + " off"}, why);
        return picture;
    };
    auto s = std::make_unique<ContractStates>();
    krHost::evaluateLayers(d.document());
    s->without = krHostTest::heldWholeDrawing(d.document());
    for (size_t i = 1; i < at.size(); i += 2) {
        s->back.push_back(shown(i, {}));
        s->on.push_back(shown(i + 1, {}));
    }
    s->fainter = shown(0, {"command opacity 0.45"});
    d.play({"command opacity 0.5", "command visible S0 on"}, why);
    krHost::evaluateLayers(d.document());
    s->own = krHostTest::heldWholeDrawing(d.document());
    s->edges = std::make_unique<krHostTest::HeldEdges>(d.document(), kWidth, kHeight);
    return s;
}

// The desktop's zooms at part-pixel scrolls, each at a level a drag is
// held at there: the first halving from a quarter to 1:1, the page's own
// pixels from a half up.
struct ContractView {
    double scale, left, top;
    int level;
};
constexpr ContractView kViews[] = {
    {0.26, 1.1, 0.4, 1}, {0.5, -3.3, 1.7, 1}, {0.5, 2.25, -0.6, 0}, {1.0, 0.5, -0.25, 1}, {2.1, -6.4, -3.3, 0}};

// The state's level as the window's canvas makes it, its grid from the
// page's corner, shown as the pane shows a level.
QImage contractFrame(const std::vector<uint32_t>& picture, const ContractView& v)
{
    const QImage page(reinterpret_cast<const uchar*>(picture.data()), kWidth, kHeight, kWidth * 4,
                      QImage::Format_ARGB32_Premultiplied);
    krHost::ScaledPageLevels halvings;
    QImage small = page.copy();
    if (v.level > 0) {
        halvings.update(page);
        if (const QImage* level = halvings.level(v.level))
            small = *level;
    }
    const int pw = int(std::ceil(kWidth * v.scale)) + 4, ph = int(std::ceil(kHeight * v.scale)) + 4;
    return krHostTest::heldReference(picture, kWidth, kHeight, small, v.level, QPoint(0, 0), pw, ph, v.scale, v.left,
                                     v.top);
}

std::string contractDifference(const QImage& frame, const ContractStates& s, const ContractView& v,
                               const std::vector<uint32_t>* back, const std::vector<uint32_t>* on)
{
    const krHostTest::HeldView view{v.scale, v.left, v.top, v.level, QRect(0, 0, kWidth, kHeight)};
    return krHostTest::heldDifference(frame, s.own, kWidth, kHeight, *s.edges, view, {back, on});
}

// A 2-pixel pen, a pencil, a soft airbrush and a broad pen, each in every
// view: the exact level passes beside its motion's neighbours, however
// slow or fast the motion; a frame a motion late or early fails (the
// first motion's too, which has no previous one but the press), and so
// do a frame without the stroke's layer and one with it at 45 % for 50 %.
TEST(HeldFrameContract, AFrameAMotionLateOrEarlyWithoutTheStrokeOrFainterFails)
{
    const char* const brushes[] = {"Pen 2", "Pencil 5", "Airbrush 10", "Pen 24"};
    for (const char* brush : brushes) {
        std::string why;
        const std::unique_ptr<ContractStates> s = contractStates(brush, why);
        ASSERT_NE(s, nullptr) << brush << ": " << why;
        for (size_t m = 0; m < std::size(kMotions); ++m) {
            ASSERT_NE(s->back[m], s->own) << brush;
            ASSERT_NE(s->on[m], s->own) << brush;
        }
        ASSERT_NE(s->without, s->own) << brush;
        ASSERT_NE(s->fainter, s->own) << brush;
        for (const ContractView& v : kViews) {
            SCOPED_TRACE(std::string(brush) + ", zoom " + std::to_string(v.scale) + ", level " +
                         std::to_string(v.level));
            const QImage exact = contractFrame(s->own, v), without = contractFrame(s->without, v),
                         fainter = contractFrame(s->fainter, v);
            for (size_t m = 0; m < std::size(kMotions); ++m) {
                SCOPED_TRACE("a motion of " + std::to_string(kMotions[m]) + " page pixels");
                const std::vector<uint32_t>* back = &s->back[m];
                const std::vector<uint32_t>* on = &s->on[m];
                const QImage late = contractFrame(*back, v), early = contractFrame(*on, v);
                EXPECT_EQ(contractDifference(exact, *s, v, back, on), "");
                EXPECT_EQ(contractDifference(exact, *s, v, back, nullptr), "");
                EXPECT_NE(contractDifference(late, *s, v, back, on), "");
                EXPECT_NE(contractDifference(late, *s, v, back, nullptr), "");
                EXPECT_NE(contractDifference(early, *s, v, back, on), "");
                EXPECT_NE(contractDifference(without, *s, v, back, on), "");
                EXPECT_NE(contractDifference(fainter, *s, v, back, on), "");
            }
            // A frame after the release has no neighbours.
            EXPECT_EQ(contractDifference(exact, *s, v, nullptr, nullptr), "");
        }
    }
}

} // namespace
