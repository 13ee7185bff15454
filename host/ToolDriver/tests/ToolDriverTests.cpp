// The tool driver end to end: the kernel started as the host starts it, a
// page with its layer stack, scripts played through the pane and the
// window's command controller,
// each stroke and command one step of the history, undo and redo giving
// back the page, and no painting of locked or hidden layers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "HeadlessPane.h"
#include "HostKernel.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"
#include "ToolDriver.h"
#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/Commands.h"
#include "UICommands/Document.h"
#include "UICommands/Errors.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

// A page of two paint layers, "Ink" on top of "Paper", Ink active.
DriverPage page(const std::string& layers = "Paper,Ink", const std::string& active = "Ink")
{
    DriverPage p;
    p.width = 200;
    p.height = 160;
    std::string why;
    EXPECT_TRUE(ToolDriver::parseLayers(layers, p.layers, why)) << why;
    p.active = active;
    return p;
}

// The pixels of a paint layer, row by row.
std::vector<uint32_t> pixels(ToolDriver& d, const std::string& name, int width = 200)
{
    std::vector<uint32_t> out;
    epIllustration::PaintLayer* layer = epIllustration::PaintLayer::getPaintLayer(d.layer(name));
    if (!layer)
        return out;
    kr::TempReference<ilWQMImage> raster = layer->getPaintImg()->getWQMImage(false);
    ilSmartImage* image = ilSmartImage::As_ilSmartImage(raster.get());
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(image->GetPixel(x, y));
    return out;
}

std::vector<uint8_t> saved(ToolDriver& d)
{
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_TRUE(d.save(bytes, why)) << why;
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// What the page holds; it saves too.
std::string state(ToolDriver& d)
{
    saved(d);
    return d.pageState();
}

// A tablet stroke of n events from left to right, the pressure rising.
std::string rampStroke(int n)
{
    std::string line = "pen";
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        char sample[64];
        std::snprintf(sample, sizeof sample, " %.3f %.3f %.3f", 20 + 160 * t, 60 + 40 * t, 0.05 + 0.95 * t);
        line += sample;
    }
    return line;
}

TEST(ToolDriverStroke, ATabletStrokeIsOneStrokeOperationOfItsLayerAndUndoRedoGiveThePageBack)
{
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page(), why)) << why;
    const std::vector<uint32_t> paper = pixels(d, "Paper"), ink = pixels(d, "Ink");
    ASSERT_FALSE(ink.empty());
    const std::vector<std::string> stepsBefore = d.doneSteps();
    const std::string before = state(d);

    ASSERT_TRUE(d.play({"tool paint", "brush Solidbrush 4", rampStroke(200)}, why)) << why;
    std::vector<std::string> steps = d.doneSteps();
    ASSERT_EQ(steps.size(), stepsBefore.size() + 1);
    EXPECT_EQ(steps.back(), "Stroke Operation");
    EXPECT_EQ(pixels(d, "Paper"), paper);
    EXPECT_NE(pixels(d, "Ink"), ink);
    // Press, every move and the release asked for a redraw, and each redraw
    // brought the stroke up to date.
    EXPECT_EQ(d.redraws(), 200);
    const std::vector<std::string> expected = {"create Stroke Operation", "initialize", "start", "startStroke",
                                               "addStrokePoint", "applyStroke"};
    ASSERT_GE(d.log().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(d.log()[i], expected[i]);
    const size_t n = d.log().size();
    EXPECT_EQ(d.log()[n - 4], "addStrokePoint");
    EXPECT_EQ(d.log()[n - 3], "endStroke");
    EXPECT_EQ(d.log()[n - 2], "apply");
    EXPECT_EQ(d.log()[n - 1], "end");
    const std::string after = state(d);
    EXPECT_NE(after, before);

    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(state(d), before);
    EXPECT_EQ(pixels(d, "Ink"), ink);
    ASSERT_TRUE(d.playLine("key Ctrl+Y", why)) << why;
    EXPECT_EQ(state(d), after);
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
    EXPECT_EQ(state(d), after);
}

TEST(ToolDriverStroke, ARestingPenHasItsStrokeDrawnUpToIt)
{
    // Samples close together and soon after each other wait for the next
    // drawing; a resting pen does not wait.
    using epIllustration::StrokeEngine;
    const double pace = StrokeEngine::getCatchupThreshold();
    StrokeEngine::setCatchupThreshold(1e6);
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page(), why)) << why;
    ASSERT_TRUE(d.playLine("brush Solidbrush 3", why)) << why;
    const std::vector<uint32_t> blank = pixels(d, "Ink");
    krUI::TabletEvent press(krUI::TabletEvent::Press, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen,
                            krLinear::Point2(60, 80), krLinear::Point2(60, 80), krLinear::Point2(60, 80),
                            krLinear::Vector2(0, 0), 1.0, 0.0, true, 0, 0);
    ASSERT_TRUE(d.deliver(press, why)) << why;
    for (int x = 64; x <= 96; x += 4) {
        const krLinear::Point2 at(x, 80);
        krUI::TabletEvent move(krUI::TabletEvent::Move, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at,
                               at, krLinear::Vector2(0, 0), 1.0, 0.0, true, 0, 0);
        ASSERT_TRUE(d.deliver(move, why)) << why;
    }
    // (85, 80): between the last samples but one.
    const size_t end = 80 * 200 + 85;
    EXPECT_EQ(pixels(d, "Ink")[end], blank[end]);
    d.settle();
    EXPECT_NE(pixels(d, "Ink")[end], blank[end]);
    StrokeEngine::setCatchupThreshold(pace);
}

// The same samples paint the same pixels however often the engine is
// brought up to date while they stream in and whenever the page is drawn
// meanwhile: a busy machine draws less often and at other moments, and a
// stroke must not show it. Drawing the page evaluates its masks, which the
// paint tool follows. Each brush of the list, a zigzag of rising pressure
// across pages: drawn only at its end, at every sample, and with the page
// drawn after two samples of every three.
TEST(ToolDriverStroke, TheSameSamplesPaintTheSamePixelsWhateverIsDrawnMeanwhile)
{
    using epIllustration::StrokeEngine;
    const double pace = StrokeEngine::getCatchupThreshold();
    const char* brushes[] = {"Airbrush", "Marker", "PaintBrush", "Pen", "Pencil", "Solidbrush"};
    enum Meanwhile { kNothing, kEverySample, kPageDrawn };
    for (int i = 0; i < 6; ++i) {
        const std::string brush = std::string("brush ") + brushes[i] + " " + std::to_string(10 + 14 * i);
        std::vector<std::vector<uint32_t>> painted;
        for (Meanwhile meanwhile : {kNothing, kEverySample, kPageDrawn}) {
            StrokeEngine::setCatchupThreshold(meanwhile == kEverySample ? 0.0 : 1e6);
            ToolDriver d;
            std::string why;
            DriverPage p = page();
            p.width = 640;
            ASSERT_TRUE(d.open(p, why)) << why;
            epIllustration::PageView view(d.document());
            (void)view.update();
            ASSERT_TRUE(d.play({"tool paint", brush}, why)) << why;
            for (int k = 0; k <= 40; ++k) {
                const krLinear::Point2 at(30 + 14.0 * k, 60 + 20 * ((k % 7) / 7.0));
                const auto type = k == 0    ? krUI::TabletEvent::Press
                                  : k == 40 ? krUI::TabletEvent::Release
                                            : krUI::TabletEvent::Move;
                krUI::TabletEvent e(type, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at, at,
                                    krLinear::Vector2(0, 0), 0.2 + 0.8 * k / 40, 0.0, k != 40, 0, 0);
                ASSERT_TRUE(d.deliver(e, why)) << why;
                if (meanwhile == kPageDrawn && k < 40 && k % 3 != 1) {
                    d.settle();
                    (void)view.update();
                }
            }
            painted.push_back(pixels(d, "Ink", 640));
        }
        ASSERT_NE(painted[0], std::vector<uint32_t>(painted[0].size(), painted[0].front())) << brush;
        for (size_t t = 1; t < painted.size(); ++t) {
            size_t differ = 0;
            for (size_t j = 0; j < painted[0].size(); ++j)
                differ += painted[0][j] != painted[t][j];
            EXPECT_EQ(differ, 0u) << brush << (t == kEverySample ? ", drawn at every sample" : ", page drawn");
        }
    }
    StrokeEngine::setCatchupThreshold(pace);
}

TEST(ToolDriverStroke, AMouseStrokePaintsAtFullPressureThroughThePaneToCanvasMap)
{
    ToolDriver d;
    std::string why;
    DriverPage p = page();
    p.zoom = 2.0;  // pane pixel (2x, 2y) is canvas pixel (x, y)
    ASSERT_TRUE(d.open(p, why)) << why;
    ASSERT_TRUE(d.playLine("brush Solidbrush 3", why)) << why;
    ASSERT_TRUE(d.playLine("mouse 100 100 140 100 180 100 220 100", why)) << why;
    EXPECT_EQ(d.doneSteps().back(), "Stroke Operation");
    const std::vector<uint32_t> ink = pixels(d, "Ink");
    EXPECT_NE(ink[50 * 200 + 80], ink[150 * 200 + 10]);   // on the stroke (80, 50)
    EXPECT_EQ(ink[100 * 200 + 80], ink[150 * 200 + 10]);  // pane row 100 unscaled is off it
}

TEST(ToolDriverStroke, ACurveStrokeShowsItsSamplesUntilItsReleaseMakesTheCurve)
{
    // The pen makes a curve on a vector layer only at the release: until
    // then the canvas draws the samples, in canvas units. On a paint layer
    // the stroke paints as it goes and has none.
    struct Case {
        const char* layers;
        bool curve;
    };
    for (const Case c : {Case{"Paper,Ink", false}, Case{"Paper", true}}) {
        SCOPED_TRACE(c.layers);
        ToolDriver d;
        std::string why;
        DriverPage p = page(c.layers, c.curve ? "Paper" : "Ink");
        p.zoom = 2.0;
        ASSERT_TRUE(d.open(p, why)) << why;
        if (c.curve)
            ASSERT_TRUE(d.playLine("command add-layer vector Curves", why)) << why;
        ASSERT_TRUE(d.playLine("tool pen", why)) << why;
        const size_t steps = d.doneSteps().size();
        EXPECT_EQ(d.ink(), nullptr);
        auto event = [](krUI::TabletEvent::Type type, double x, double y) {
            const krLinear::Point2 at(x, y);
            return krUI::TabletEvent(type, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at, at,
                                     krLinear::Vector2(0, 0), 0.5, 0.0, true, 0, 0);
        };
        krUI::TabletEvent press = event(krUI::TabletEvent::Press, 40, 100);
        ASSERT_TRUE(d.deliver(press, why)) << why;
        for (int x = 60; x <= 300; x += 20) {
            krUI::TabletEvent move = event(krUI::TabletEvent::Move, x, 100 + x / 10);
            ASSERT_TRUE(d.deliver(move, why)) << why;
        }
        if (!c.curve) {
            EXPECT_EQ(d.ink(), nullptr);
        } else {
            ASSERT_NE(d.ink(), nullptr);
            const std::vector<krHost::PenSample>& ink = *d.ink();
            ASSERT_EQ(ink.size(), 14u);
            EXPECT_DOUBLE_EQ(ink.front().canvas[0], 20.0);
            EXPECT_DOUBLE_EQ(ink.back().canvas[0], 150.0);
            EXPECT_DOUBLE_EQ(ink.back().pressure, 0.5);
        }
        krUI::TabletEvent release = event(krUI::TabletEvent::Release, 300, 130);
        ASSERT_TRUE(d.deliver(release, why)) << why;
        EXPECT_EQ(d.ink(), nullptr);
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        EXPECT_EQ(d.doneSteps().back(), c.curve ? "KCurve Stroke Operation" : "Stroke Operation");
    }
}

TEST(ToolDriverStroke, AToolThatCannotStartStaysChosenAndItsPressesPaintNothing)
{
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page("Paper,Ink:locked", "Ink"), why)) << why;
    ASSERT_TRUE(d.playLine("brush Solidbrush 6", why)) << why;
    const std::vector<uint32_t> ink = pixels(d, "Ink");
    const size_t steps = d.doneSteps().size();
    EXPECT_FALSE(d.playLine("tool fill", why));
    EXPECT_NE(why.find("locked"), std::string::npos) << why;
    EXPECT_EQ(d.refusedTool(), "fill");
    // The press reaches neither the pen nor the fill, and says why.
    EXPECT_FALSE(d.playLine("mouse 20 20 60 60 100 100", why));
    EXPECT_NE(why.find("locked"), std::string::npos) << why;
    EXPECT_EQ(pixels(d, "Ink"), ink);
    EXPECT_EQ(d.doneSteps().size(), steps);
    // Unlocked, the next press starts the chosen tool and is its first.
    ASSERT_TRUE(d.playLine("command lock Ink off", why)) << why;
    ASSERT_TRUE(d.playLine("mouse 50 50 50 50", why)) << why;
    EXPECT_TRUE(d.refusedTool().empty());
    ASSERT_TRUE(d.sessions()->running());
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_NE(pixels(d, "Ink"), ink);
    EXPECT_NE(d.doneSteps().back(), "Stroke Operation");
    // Choosing the pen drops a refused tool.
    ASSERT_TRUE(d.playLine("command lock Ink on", why)) << why;
    EXPECT_FALSE(d.playLine("tool fill", why));
    ASSERT_TRUE(d.playLine("tool pen", why)) << why;
    EXPECT_TRUE(d.refusedTool().empty());
}

TEST(ToolDriverStroke, LockedOrHiddenLayersAreNotPainted)
{
    struct Case {
        const char* layers;
        const char* active;
        const char* refusal;
    };
    const Case cases[] = {
        {"Paper,Ink:locked", "Ink", "locked"},
        {"Paper,Ink:hidden", "Ink", "hidden"},
        {"Paper,Folder:locked{,Ink,}", "Ink", "locked"},
        {"Paper,Folder:hidden{,Ink,}", "Ink", "hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        ToolDriver d;
        std::string why;
        DriverPage p = page(c.layers, c.active);
        ASSERT_TRUE(d.open(p, why)) << why;
        const std::vector<uint32_t> ink = pixels(d, "Ink");
        const size_t steps = d.doneSteps().size();
        EXPECT_FALSE(d.playLine("pen 20 20 1 60 60 1 100 100 1", why));
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        EXPECT_EQ(d.doneSteps().size(), steps);
        EXPECT_EQ(pixels(d, "Ink"), ink);
        EXPECT_EQ(d.log().back(), std::string("refused: ") + c.refusal + " layer");
        // The layer unlocked or shown, the same stroke paints.
        const std::string fix = std::string("command ") + (c.refusal == std::string("locked") ? "lock " : "visible ") +
                                (std::string(c.layers).find('{') == std::string::npos ? "Ink" : "Folder") +
                                (c.refusal == std::string("locked") ? " off" : " on");
        ASSERT_TRUE(d.playLine(fix, why)) << fix << ": " << why;
        ASSERT_TRUE(d.playLine("pen 20 20 1 60 60 1 100 100 1", why)) << why;
        EXPECT_NE(pixels(d, "Ink"), ink);
    }
}

TEST(ToolDriverCommands, EachIsOneNamedStepAndUndoRedoGiveThePageBack)
{
    struct Case {
        const char* line;
        const char* operation;
    };
    const Case cases[] = {
        {"command select Paper", "Select Layer Operation"},
        {"command delete-layer", "Delete Layer Operation"},
        {"command lock Ink on", "Set Layer Lock Operation"},
        {"command visible Paper off", "Set Layer Visibility Operation"},
        {"command opacity 0.5", "Change Opacity Operation"},
        {"command crop 10 10 100 80", "Crop Operation"},
        {"command canvas-size 220 170 4", "CanvasSize Operation"},
        {"command lasso 10 10 60 10 60 60 10 60", "Lasso Operation"},
        {"command merge-below", "Merge Layer Operation"},
        {"command clear-layer", "Clear Layer Operation"},
        {"command add-layer paint Sketch", "New Layer"},
        {"command add-layer vector Lines", "New Layer"},
        {"command rename Ink Outline", "Rename Layer"},
        {"command move Ink down", "Reorder Layer Operation"},
        {"command move Paper up", "Reorder Layer Operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ToolDriver d;
        std::string why;
        ASSERT_TRUE(d.open(page(), why)) << why;
        ASSERT_TRUE(d.playLine("pen 20 20 1 60 60 1 100 100 1", why)) << why;
        const size_t steps = d.doneSteps().size();
        const std::string before = state(d);
        ASSERT_TRUE(d.playLine(c.line, why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        EXPECT_EQ(d.doneSteps().back(), c.operation);
        const std::string after = state(d);
        EXPECT_NE(after, before);
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(state(d), before);
        ASSERT_TRUE(d.playLine("key Ctrl+Y", why)) << why;
        EXPECT_EQ(state(d), after);
    }
}

// A lasso command's selection is what the next command takes, with no
// pane drawn between them (a script's lines): a cut and a delete clear the
// stroke inside the lasso and keep the rest, a copy pastes only the inside.
// (The mask was made only by a redraw: the cut was refused, the copy took
// the whole stroke, the delete cleared it.)
TEST(ToolDriverCommands, ALassosSelectionIsWhatTheNextCommandTakesWithNoRedrawBetween)
{
    struct Case {
        const char* command;
        const char* layer;  // the layer to look at after it
        bool leftInked, rightInked;
    } cases[] = {{"command cut", "Ink", false, true},
                 {"command delete-selection", "Ink", false, true},
                 {"command copy", "Ink 1", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ToolDriver d;
        std::string why;
        ASSERT_TRUE(d.open(page(), why)) << why;
        // A stroke across x 30 to 150; the lasso holds its part left of 90.
        ASSERT_TRUE(d.play({"tool pen", "brush Marker 8", "mouse 30 80 70 80 110 80 150 80"}, why)) << why;
        krHost::evaluateLayers(d.document());
        ASSERT_TRUE(d.play({"command lasso 10 40 90 40 90 120 10 120", c.command}, why)) << why;
        if (std::string(c.command) == "command copy") {
            ASSERT_TRUE(d.playLine("command paste", why)) << why;
        }
        krHost::evaluateLayers(d.document());
        const std::vector<uint32_t> px = pixels(d, c.layer);
        ASSERT_EQ(px.size(), size_t(200 * 160)) << "no layer " << c.layer;
        int left = 0, right = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x)
                if (px[size_t(y) * 200 + size_t(x)] >> 24) {
                    left += x < 85;
                    right += x > 95;
                }
        EXPECT_EQ(left > 0, c.leftInked) << left << " inked pixels left of the lasso's edge";
        EXPECT_EQ(right > 0, c.rightInked) << right << " inked pixels right of it";
    }
}

TEST(ToolDriverCommands, LayerEditsLandWhereAskedAndRefusalsRecordNothing)
{
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page("Paper,Middle,Ink"), why)) << why;
    ASSERT_TRUE(d.playLine("command move Ink down", why)) << why;
    ASSERT_TRUE(d.playLine("command add-layer paint Top", why)) << why;
    ASSERT_TRUE(d.playLine("command rename Paper Ground", why)) << why;
    // Top first, the new layer on top and the one the tools act on.
    const std::string s = d.pageState();
    const size_t top = s.find("Top layer"), middle = s.find("Middle layer"), ink = s.find("Ink layer"),
                 ground = s.find("Ground layer");
    ASSERT_NE(ground, std::string::npos) << s;
    EXPECT_TRUE(top < middle && middle < ink && ink < ground) << s;
    EXPECT_NE(s.find("Top layer lock 0 visible 1 channels 0 opacity 1 selected 1 active 1"), std::string::npos) << s;

    const size_t steps = d.doneSteps().size();
    const char* refused[] = {"command move Top up", "command move Ground down", "command move Nobody up",
                             "command move Ink sideways", "command rename Ink Middle", "command rename Nobody X",
                             "command add-layer paint Ink", "command add-layer folder X", "command add-layer paint"};
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(d.playLine(line, why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(d.doneSteps().size(), steps);
        EXPECT_EQ(d.pageState(), s);
    }
}

// A page read back from its file is the page that was saved: its layers'
// names, locks, visibility and pixels come with it, not their summaries.
// A page's texts are drawn with Qt's fonts, which abort the program
// without a GUI application: a run that opens a page with a text before
// any text tool began gets one. The page is opened in a fresh process,
// where no earlier test made the application.
TEST(ToolDriverPage, APageWithATextOpensInARunThatMadeNoTextBefore)
{
    // The process the page is opened in runs this test again up to the
    // opening: it makes nothing, and reads the file its parent made.
    const bool opener = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const std::string path =
        "/tmp/tooldriver-text-" + std::to_string(opener ? int(getppid()) : int(getpid())) + ".ils";
    std::string why;
    if (!opener) {
        ToolDriver d;
        ASSERT_TRUE(d.open(page("Paper,Ink"), why)) << why;
        ASSERT_TRUE(d.play({"command add-layer vector Words", "tool text", "mouse 30 40 30 40", "key Shift+H",
                            "key I", "finish"},
                           why))
            << why;
        ASSERT_TRUE(d.saveTo(path, why)) << why;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ToolDriver again;
            std::string failed;
            const bool opened = again.openFile(path, failed);
            if (opened)
                krHost::evaluateLayers(again.document());
            // Straight out: the kernel is stopped by the parent's run, not here.
            std::_Exit(opened && again.pageState().find("Words layer") != std::string::npos ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

TEST(ToolDriverPage, APageReadFromItsFileIsTheOneSaved)
{
    char folder[] = "/tmp/tooldriverXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/page.ils";
    std::string why, saved;
    {
        ToolDriver d;
        ASSERT_TRUE(d.open(page("Paper,Ink,Notes:hidden,Top:locked"), why)) << why;
        ASSERT_TRUE(d.play({"command select Ink", "pen 20 20 1 60 60 1 100 100 1"}, why)) << why;
        ASSERT_TRUE(d.saveTo(path, why)) << why;
        saved = d.pageState();
    }
    ToolDriver again;
    ASSERT_TRUE(again.openFile(path, why)) << why;
    // The file keeps no active layer: a page read back starts on its top one.
    auto withoutChoice = [](std::string state) {
        for (const char* mark : {" selected 1 active 1", " selected 0 active 0"})
            for (size_t at; (at = state.find(mark)) != std::string::npos;)
                state.erase(at, std::strlen(mark));
        return state;
    };
    EXPECT_EQ(withoutChoice(again.pageState()), withoutChoice(saved));
    EXPECT_NE(again.pageState().find("Top layer lock 1 visible 1 channels 0 opacity 1 selected 1 active 1"),
              std::string::npos);
    // And the tools work on it.
    ASSERT_TRUE(again.play({"command select Ink", "pen 20 100 1 100 20 1"}, why)) << why;
    EXPECT_EQ(again.doneSteps().back(), "Stroke Operation");
    EXPECT_FALSE(again.adopt(kr::Reference<epIllustration::Illustration>(), why));
    EXPECT_FALSE(why.empty());
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// One driver, pages opened one after the other: its commands and tools
// work on the page it holds now, a tool left running on the last one ends
// with it.
TEST(ToolDriverPage, ThePageOpenedInPlaceOfAnotherTakesTheCommandsAndTools)
{
    char folder[] = "/tmp/tooldriverXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/page.ils";
    std::string why;
    ToolDriver d;
    ASSERT_TRUE(d.open(page(), why)) << why;
    // Folders, masks and curves: the view holds occurrences of each.
    ASSERT_TRUE(d.play({"command add-layer paint First", "pen 20 20 1 60 60 1", "command add-mask First",
                        "command add-layer vector Lines", "tool curve", "mouse 20 30 60 40 100 30", "tool paint"},
                       why))
        << why;
    ASSERT_TRUE(d.saveTo(path, why)) << why;
    struct Case {
        const char* running;  // a tool left running as the next page opens
    } cases[] = {{nullptr}, {"tool transform"}, {"tool fill"}};
    for (const Case& c : cases) {
        if (c.running)
            ASSERT_TRUE(d.playLine(c.running, why)) << why;
        ASSERT_TRUE(d.openFile(path, why)) << why;
        const std::string name = std::string("After") + (c.running ? c.running + 5 : "");
        ASSERT_TRUE(d.play({"command add-layer paint " + name, "pen 20 100 1 100 20 1", "command opacity 0.5"}, why))
            << why;
        EXPECT_NE(d.pageState().find(name + " layer"), std::string::npos);
        EXPECT_EQ(d.doneSteps().back(), "Change Opacity Operation");
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

TEST(ToolDriverCommands, APenFileImportsAboveTheActiveLayerAndCopiedLayersPaste)
{
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page("Paper,Ink,Top", "Ink"), why)) << why;
    char folder[] = "/tmp/tooldriverpenXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string pens(folder);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" KR_PEN_FIXTURES "' '" + pens + "' > /dev/null").c_str()), 0);
    ASSERT_EQ(std::rename((pens + "/backfill_cpc.wpi").c_str(), (pens + "/sketch.wpi").c_str()), 0);
    ASSERT_TRUE(d.playLine("command import " + pens + "/sketch.wpi", why)) << why;
    EXPECT_EQ(d.doneSteps().back(), "Import Vandrel Operation");
    const std::string state = d.pageState();
    // Top first: the new folder sits between Top and Ink.
    EXPECT_NE(state.find("sketch.wpi folder"), std::string::npos) << state;
    EXPECT_LT(state.find("Top layer"), state.find("sketch.wpi folder"));
    EXPECT_LT(state.find("sketch.wpi folder"), state.find("Ink layer"));
    // A file without a stroke, or without anything, is refused and records
    // nothing.
    const size_t imported = d.doneSteps().size();
    for (const char* file : {"descriptor_only.wpi", "empty.wpi"}) {
        SCOPED_TRACE(file);
        why.clear();
        EXPECT_FALSE(d.playLine("command import " + pens + "/" + file, why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(d.doneSteps().size(), imported);
        EXPECT_EQ(d.pageState(), state);
    }
    std::system(("rm -rf '" + pens + "'").c_str());

    ASSERT_TRUE(d.play({"command select Ink", "pen 20 20 1 60 60 1 100 100 1",
                        "command lasso 10 10 120 10 120 120 10 120", "command copy"}, why)) << why;
    EXPECT_EQ(d.doneSteps().back(), "Copy Layer Operation");
    const size_t layers = d.doneSteps().size();
    const std::string copied = d.pageState();
    ASSERT_TRUE(d.playLine("command paste", why)) << why;
    EXPECT_EQ(d.doneSteps().size(), layers + 1);
    EXPECT_EQ(d.doneSteps().back(), "Paste Layer Operation");
    const std::string pasted = d.pageState();
    EXPECT_NE(pasted, state);
    // The paste undoes and redoes as one step.
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(d.pageState(), copied);
    ASSERT_TRUE(d.playLine("key Ctrl+Y", why)) << why;
    EXPECT_EQ(d.pageState(), pasted);
}

TEST(ToolDriverScript, BadLinesAreRefusedWithTheirReason)
{
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"shot canvas.png", "does not play \"shot\""},
        {"pen 10 10 1", "at least two points"},
        {"pen 10 10 1 20 20", "at least two points"},
        {"pen 10 10 1.5 20 20 1", "pressure from 0 to 1"},
        {"mouse 10 ten 20 20", "\"ten\" is no number"},
        {"key Ctrl+Q", "does nothing here"},
        {"key Hyper+Z", "key <keys>"},
        {"tool airbrush", "no pen tool \"airbrush\""},
        {"command frobnicate", "no command \"frobnicate\""},
        {"command lock Nobody on", "no layer \"Nobody\""},
        {"command lock Ink maybe", "neither on nor off"},
        {"command opacity 2", "opacity from 0 to 1"},
        {"command crop 1 2 3", "4 arguments wanted"},
        {"interval 0", "above 0"},
        {"key Ctrl+Y", "nothing to redo"},
        {"brush NoSuchBrush", "no brush \"NoSuchBrush\""},
        {"brush CustomBrush 4", "has no size"},
        {"brush Pencil -1", "brush <name> [size above 0]"},
    };
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page(), why)) << why;
    for (const Case& c : cases) {
        why.clear();
        EXPECT_FALSE(d.playLine(c.line, why)) << c.line;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.line << ": " << why;
    }
    EXPECT_TRUE(d.playLine("   ", why));
    EXPECT_TRUE(d.playLine("# a comment", why));
    std::string failed;
    EXPECT_FALSE(d.play({"# first", "shot x.png"}, failed));
    EXPECT_EQ(failed.rfind("line 2 (shot x.png): ", 0), 0u) << failed;
}

TEST(ToolDriverPage, LayerStacksParseAndBadOnesAreRefused)
{
    std::vector<krHost::DriverLayer> layers;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("A,B:locked:hidden,F{,C,}", layers, why)) << why;
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_TRUE(layers[1].locked && layers[1].hidden);
    EXPECT_TRUE(layers[2].folder);
    EXPECT_TRUE(layers[4].end);
    for (const char* bad : {"A,}", "F{,A", "A:shiny", ",A"})
        EXPECT_FALSE(ToolDriver::parseLayers(bad, layers, why)) << bad;
    ToolDriver d;
    DriverPage p = page("A,B", "C");
    EXPECT_FALSE(d.open(p, why));
    EXPECT_NE(why.find("no layer \"C\""), std::string::npos) << why;
}

}  // namespace

// The curve tools' edits through the driver: curves drawn with the curve
// pen, a copy, a delete and a break of a selected segment, each one undo
// step of its own. Every undo gives the page back as it was, and so does
// its file read back (each save carries fresh identifiers, so files are
// compared by the page they read back as, not byte for byte).
class CurveEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(m_folder), nullptr);
        ASSERT_TRUE(d.open(page("Paper", "Paper"), why)) << why;
        ASSERT_TRUE(d.play({"command add-layer vector Curves", "tool curve",
                            "mouse 20 40 60 42 100 44 140 46 180 48", "mouse 20 120 60 110 100 100 140 90 180 80"},
                           why))
            << why;
    }
    void TearDown() override { std::system(("rm -rf '" + std::string(m_folder) + "'").c_str()); }

    // The page as its saved file reads back, without the active layer the file does not keep.
    std::string fromFile()
    {
        const std::string path = std::string(m_folder) + "/page" + std::to_string(m_saves++) + ".ils";
        EXPECT_TRUE(d.saveTo(path, why)) << why;
        ToolDriver again;
        if (!again.openFile(path, why))
            return "unread: " + why;
        return withoutChoice(again.pageState());
    }
    static std::string withoutChoice(std::string state)
    {
        for (const char* mark : {" selected 1 active 1", " selected 0 active 0", " selected 1 active 0",
                                 " selected 0 active 1"})
            for (size_t at; (at = state.find(mark)) != std::string::npos;)
                state.erase(at, std::strlen(mark));
        return state;
    }
    // A file keeps the curves' vertices to float precision: equal up to
    // two thousandths of a pixel.
    static void expectSame(const std::string& a, const std::string& b)
    {
        std::istringstream x(a), y(b);
        std::vector<std::string> p{std::istream_iterator<std::string>(x), {}}, q{std::istream_iterator<std::string>(y), {}};
        ASSERT_EQ(p.size(), q.size()) << a << "\n---\n" << b;
        for (size_t i = 0; i < p.size(); ++i) {
            long px = 0, py = 0, qx = 0, qy = 0;
            char c1 = 0, c2 = 0;
            if (p[i] != q[i] && std::sscanf(p[i].c_str(), "%ld%c%ld", &px, &c1, &py) == 3 && c1 == ',' &&
                std::sscanf(q[i].c_str(), "%ld%c%ld", &qx, &c2, &qy) == 3 && c2 == ',') {
                EXPECT_LE(std::labs(px - qx), 2) << p[i] << " vs " << q[i];
                EXPECT_LE(std::labs(py - qy), 2) << p[i] << " vs " << q[i];
            } else {
                EXPECT_EQ(p[i], q[i]) << "word " << i;
            }
        }
    }
    static int curves(const std::string& state)
    {
        int n = 0;
        for (size_t at = 0; (at = state.find("\n  curve ", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }

    ToolDriver d;
    std::string why;
    char m_folder[32] = "/tmp/tooldriverXXXXXX";
    int m_saves = 0;
};

TEST_F(CurveEdits, EachEditIsOneStepAndItsUndoGivesThePageAndItsFileBack)
{
    ASSERT_EQ(curves(d.pageState()), 2);
    struct Step {
        std::vector<std::string> lines;
        int curvesAfter;
    };
    const Step steps[] = {
        {{"command select-curve 1", "command duplicate"}, 3},
        {{"command select-none", "command select-curve 0", "command delete"}, 2},
        {{"command select-none", "command select-segment 0 0.3 0.6", "command break"}, 4},
        {{"command select-none", "command select-segment 1 0.4 0.6", "command delete"}, 5},
        {{"command reshape 0 2 20 10 0 12"}, 5},
        {{"command combine 0 0 1 0"}, 4},
    };
    struct Before {
        std::string state, file;
        size_t done;
    };
    std::vector<Before> befores;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.lines.back());
        befores.push_back({d.pageState(), fromFile(), d.doneSteps().size()});
        ASSERT_TRUE(d.play(s.lines, why)) << why;
        EXPECT_EQ(d.doneSteps().size(), befores.back().done + 1) << "one step";
        EXPECT_EQ(curves(d.pageState()), s.curvesAfter) << d.pageState();
        // A file rebuilds each curve's vertices from its spline, so a
        // reshaped curve reads back as its fit: files compare with files.
        EXPECT_NE(fromFile(), befores.back().file) << "the file shows the step";
    }
    for (size_t i = befores.size(); i-- > 0;) {
        SCOPED_TRACE(steps[i].lines.back());
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(d.pageState(), befores[i].state);
        expectSame(fromFile(), befores[i].file);
    }
}

TEST_F(CurveEdits, EditsNeedASelectionAndAVectorLayer)
{
    const std::string before = d.pageState();
    const size_t done = d.doneSteps().size();
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"command break", "no selected segment"},
        {"command delete", "nothing is selected"},
        {"command duplicate", "nothing is selected"},
        {"command select-segment 2 0 1", "select-segment <curve index>"},
        {"command select-segment 0 0.6 0.4", "select-segment <curve index>"},
        {"command select-curve x", "select-curve <curve index>"},
        {"command reshape 0 2 20 30 0 12", "the grip inside the zone"},
        {"command reshape 0 2 20", "reshape <curve>"},
        {"command combine 0 0 7 0", "two curves and a vertex"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(d.playLine(c.line, why)) << c.line;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.line << ": " << why;
    }
    ASSERT_TRUE(d.playLine("command select Paper", why)) << why;
    EXPECT_FALSE(d.playLine("command select-curve 0", why));
    EXPECT_NE(why.find("no vector layer"), std::string::npos) << why;
    EXPECT_FALSE(d.playLine("mouse 20 20 60 60", why));
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;  // the layer choice
    EXPECT_EQ(d.pageState(), before);
    EXPECT_EQ(d.doneSteps().size(), done);
}

namespace {

// A window of the test's own, as a program's: the driver is shown on its
// pane, and every call its controller makes into a command is recorded.
struct ControllerWatch {
    ControllerWatch()
    {
        try {
            app = &krUI::Application::getInstance();
        } catch (const krUI::ImplError&) {
            app = kr::Reference<krUI::Application>(new krUI::Application());
        }
        doc = kr::Reference<krUI::Document>(new krUI::Document(app.get()));
        instance = kr::Reference<krUI::DocumentInstance>(new krUI::DocumentInstance(doc.get()));
        pane = kr::Reference<krHost::HeadlessPane>(new krHost::HeadlessPane());
        window = new krHost::HeadlessWindow(instance.get(), pane.get());
        pane->setWindow(window);
        controller().clientSignal.connect(this, &ControllerWatch::on, client);
    }
    ~ControllerWatch()
    {
        controller().select(nullptr, nullptr);
        const int at = app->findDocument(doc.get());
        if (at >= 0)
            app->removeDocument(at);
    }
    krUI::CommandController& controller() { return instance->getCommandController(); }
    std::string current()
    {
        krUI::CommandInstance* c = controller().getCurrentContinuousCommand();
        return c ? c->getCommand()->nameAsChar() : "none";
    }
    void on(krUI::CommandController::CallType type, krUI::CallInfo& call, bool begin)
    {
        krUI::CommandInstance* c = call.getCommandInstance();
        if (begin && type != krUI::CommandController::SelectCommand)
            calls.push_back(std::string(krUI::enumName(type)) + " " +
                            (c ? c->getCommand()->nameAsChar() : "none"));
    }
    // How many recorded calls are of the kind.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }

    kr::Reference<krUI::Application> app;
    kr::Reference<krUI::Document> doc;
    kr::Reference<krUI::DocumentInstance> instance;
    kr::Reference<krHost::HeadlessPane> pane;
    krUI::DocumentWindow* window = nullptr;
    std::vector<std::string> calls;
    krRTB::SignalClient client;
};

} // namespace

TEST(ToolDriverRoad, TheWindowsControllerRoutesEveryEventAndCommandToTheSelectedTool)
{
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page(), why)) << why;
    ControllerWatch w;
    d.showOn(w.pane.get());
    // As a program's window selects the page's tool when it opens.
    w.controller().select(w.window, d.tool());
    EXPECT_EQ(w.current(), "paint");

    const std::vector<uint32_t> blank = pixels(d, "Ink");
    ASSERT_TRUE(d.play({"brush Solidbrush 4", "pen 20 20 1 60 40 1 100 60 1"}, why)) << why;
    EXPECT_NE(pixels(d, "Ink"), blank);
    EXPECT_EQ(w.count("TabletEvent paint"), 3);
    EXPECT_EQ(d.doneSteps().back(), "Stroke Operation");

    // A one-shot command is the controller's to run; the pen stays chosen.
    ASSERT_TRUE(d.playLine("command add-layer paint Extra", why)) << why;
    EXPECT_EQ(w.count("Execute add-layer"), 1);
    EXPECT_EQ(w.current(), "paint");
    EXPECT_NE(d.layer("Extra"), nullptr);
    ASSERT_TRUE(d.playLine("command select Ink", why)) << why;

    // A tool that runs until its end is the controller's current command;
    // the keys reach it there.
    ASSERT_TRUE(d.playLine("tool transform", why)) << why;
    EXPECT_EQ(w.current(), "transform");
    ASSERT_TRUE(d.playLine("mouse 30 30 50 50", why)) << why;
    EXPECT_GE(w.count("MouseEvent transform"), 2);
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_EQ(w.current(), "paint");

    // Another command chosen on the window ends the running tool, committed.
    ASSERT_TRUE(d.playLine("tool transform", why)) << why;
    ASSERT_TRUE(d.sessions()->running());
    w.controller().select(w.window, nullptr);
    EXPECT_FALSE(d.sessions()->running());
    EXPECT_EQ(w.count("Unselected transform"), 2);
    EXPECT_EQ(w.count("Unselected paint"), 2);
}

// What the page is told after each event on the pane's own road, as the
// window system's events take it (no script resets the result between
// them): a modifier pressed before its key is never refused, a refused
// key is said once as it is refused, and the next press or motion of a
// stroke ends the refusal.
TEST(ToolDriverRoad, ARefusalIsSaidOnceAndEndsWithTheNextThingDone)
{
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page(), why)) << why;
    ControllerWatch w;
    d.showOn(w.pane.get());
    w.controller().select(w.window, d.tool());
    std::vector<std::string> said;
    d.setPointerSeen(
        [&said](bool ok, const std::string& reason, bool) { said.push_back(ok ? "ok" : reason); });
    auto key = [&w](krUI::KeyName name, krUI::KeyModifier modifierKey, int32_t modifiers,
                    const char16_t* text) {
        krUI::KeyEvent e(true, krString::IString(text), name, modifierKey, modifiers, false);
        w.pane->provideEvent(e);
    };
    auto pen = [&w](krUI::TabletEvent::Type type, double x, double y) {
        const krLinear::Point2 at(x, y);
        krUI::TabletEvent e(type, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at, at,
                            krLinear::Vector2(0, 0), 1.0, 0.0, type != krUI::TabletEvent::Release, 0, 0);
        w.pane->provideEvent(e);
    };
    auto stroke = [&pen](double y) {
        pen(krUI::TabletEvent::Press, 20, y);
        pen(krUI::TabletEvent::Move, 60, y + 10);
        pen(krUI::TabletEvent::Move, 100, y + 20);
        pen(krUI::TabletEvent::Release, 140, y + 30);
    };
    const size_t steps = d.doneSteps().size();
    stroke(20);
    ASSERT_EQ(d.doneSteps().size(), steps + 1);
    said.clear();

    // Ctrl, Shift, Alt and Meta by themselves, and AltGr or Caps Lock, which
    // come as no key of the table and type nothing.
    struct Alone {
        krUI::KeyModifier key;
        int32_t modifiers;
    };
    for (const Alone& a : {Alone{krUI::ControlKey, krUI::ControlModifier},
                           Alone{krUI::ShiftKey, krUI::ShiftModifier}, Alone{krUI::AltKey, krUI::AltModifier},
                           Alone{krUI::MetaKey, krUI::MetaModifier}, Alone{krUI::NoModifierKey, 0}}) {
        SCOPED_TRACE(a.key);
        key(krUI::Key_None, a.key, a.modifiers, u"");
        EXPECT_TRUE(said.empty()) << said.front();
    }
    // Ctrl pressed, then Ctrl+Z: the undo is done and nothing refused, and
    // neither is anything along the next stroke.
    key(krUI::Key_None, krUI::ControlKey, krUI::ControlModifier, u"");
    key(krUI::Key_Z, krUI::NoModifierKey, krUI::ControlModifier, u"");
    EXPECT_EQ(d.doneSteps().size(), steps);
    key(krUI::Key_None, krUI::ShiftKey, krUI::ShiftModifier, u"");
    stroke(100);
    EXPECT_EQ(d.doneSteps().size(), steps + 1);
    EXPECT_EQ(said, std::vector<std::string>(5, "ok"));

    // A key that does nothing is said once, at once; the next press on the
    // canvas ends it.
    said.clear();
    key(krUI::KeyName('Q'), krUI::NoModifierKey, 0, u"q");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "the key does nothing here");
    stroke(150);
    EXPECT_EQ(said, (std::vector<std::string>{"the key does nothing here", "ok", "ok", "ok", "ok"}));

    // A key while a stroke runs is refused there, and over with its next motion.
    said.clear();
    pen(krUI::TabletEvent::Press, 20, 200);
    key(krUI::KeyName('Q'), krUI::NoModifierKey, 0, u"q");
    pen(krUI::TabletEvent::Move, 60, 210);
    pen(krUI::TabletEvent::Release, 100, 220);
    EXPECT_EQ(said, (std::vector<std::string>{"ok", "a key while a stroke runs", "ok", "ok"}));
    d.setPointerSeen(nullptr);
}

TEST(ToolDriverRoad, AHeadlessDriverDrawsThroughThePaneItsEventsGoThrough)
{
    // The pen's events reach the tool only through the pane: one the pane
    // drops (a release with no press) reaches no tool and asks no redraw.
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.open(page(), why)) << why;
    const krLinear::Point2 at(40, 40);
    krUI::TabletEvent release(krUI::TabletEvent::Release, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen,
                              at, at, at, krLinear::Vector2(0, 0), 1.0, 0.0, false, 0, 0);
    ASSERT_TRUE(d.deliver(release, why)) << why;
    EXPECT_EQ(d.redraws(), 0);
    EXPECT_TRUE(d.log().empty());
    ASSERT_TRUE(d.playLine("pen 20 20 1 60 40 1", why)) << why;
    EXPECT_EQ(d.redraws(), 2);
    EXPECT_EQ(d.doneSteps().back(), "Stroke Operation");
}

TEST(ToolDriverRoad, APenWorksARunningToolAsTheMouseDoes)
{
    // The same drag with the mouse and with the pen, on the transform tool:
    // the same page, and no stroke painted by the pen.
    std::string states[2];
    const char* drags[2] = {"mouse 30 30 60 40 90 50", "pen 30 30 1 60 40 1 90 50 1"};
    for (int i = 0; i < 2; ++i) {
        ToolDriver d;
        std::string why;
        ASSERT_TRUE(d.open(page(), why)) << why;
        ASSERT_TRUE(d.play({"brush Solidbrush 6", "pen 20 20 1 100 60 1"}, why)) << why;
        const std::string painted = d.pageState();
        ASSERT_TRUE(d.play({"tool transform", drags[i], "finish"}, why)) << why;
        states[i] = d.pageState();
        EXPECT_NE(states[i], painted) << drags[i];
        EXPECT_NE(d.doneSteps().back(), "Stroke Operation") << drags[i];
    }
    EXPECT_EQ(states[1], states[0]);
}

// A page saved by the document model alone, as a program without the
// desktop's window saves it, opens in the desktop.
namespace modelsaved {

using namespace epIllustration;

krString::IString wideOf(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

struct Folder {
    std::string path;
    Folder()
    {
        char name[] = "/tmp/modelsavedXXXXXX";
        const char* made = ::mkdtemp(name);
        path = made ? made : "";
    }
    ~Folder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

uint32_t paintAt(int x, int y, int layer)
{
    const uint32_t a = uint32_t((x + y + layer * 40) % 256);
    return (uint32_t(x) % (a + 1)) | (uint32_t(y) % (a + 1)) << 8 | (uint32_t(layer * 30) % (a + 1)) << 16 | a << 24;
}

}  // namespace modelsaved

TEST(ModelSavedPage, OpensInTheDesktop)
{
    using namespace modelsaved;
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/model.ils";
    constexpr int kSide = 300, kLayers = 3;
    {
        kr::Reference<epIllustration::Illustration> doc = epIllustration::Illustration::create(2);
        RootLayerGroup* root = doc->getRootLayerGroup();
        doc->setSize(kSide, kSide);
        root->createDefaultLayers(false, false);
        for (int i = 0; i < kLayers; ++i) {
            PaintLayer* layer = PaintLayer::getPaintLayer(root->createPaintLayer(-1, eChannelModeColor));
            ASSERT_NE(layer, nullptr);
            auto* image = ilSmartImage::As_ilSmartImage(layer->getPaintImg()->getWQMImage(false).get());
            ASSERT_NE(image, nullptr);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    image->SetPixelExp(x, y, paintAt(x, y, i));
        }
        doc->setFilename(wideOf(path));
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(doc->save(false, false));
    }
    ToolDriver d;
    std::string why;
    ASSERT_TRUE(d.openFile(path, why)) << why;
}

// The desktop's own file opened through the document model alone, as a
// program without the desktop's window opens it: every group loaded, the
// stored pixels read, the page drawn; it shows the page the desktop saved.
TEST(ModelSavedPage, TheDesktopsFileOpensThroughTheDocumentModel)
{
    modelsaved::Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/desktop.ils";
    std::string why;
    std::vector<uint32_t> shown;
    int width = 0, height = 0;
    {
        ToolDriver d;
        ASSERT_TRUE(d.open(page("Paper,Ink"), why)) << why;
        ASSERT_TRUE(d.play({"command select Ink", "pen 20 20 1 60 60 1 100 100 1"}, why)) << why;
        ASSERT_TRUE(d.saveTo(path, why)) << why;
        epIllustration::PageView view(d.document());
        view.update();
        width = view.width();
        height = view.height();
        shown.assign(view.pixels(), view.pixels() + size_t(width) * size_t(height));
    }
    ASSERT_GT(width, 0);
    ASSERT_NE(shown, std::vector<uint32_t>(shown.size(), shown.front()));
    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(modelsaved::wideOf(path));
    ASSERT_FALSE(reader.isNull());
    epKernel::IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    kr::vector<epKernel::Entity*> members;
    doc->getAllMembers(members);
    for (epKernel::Entity* member : members)
        if (auto* group = dynamic_cast<epKernel::Group*>(member))
            if (group->getLoadStatus() == epKernel::Group::eSummaryOnly)
                ASSERT_TRUE(doc->load(group));
    epIllustration::Illustration* illustration = epIllustration::Illustration::getAsIllustration(doc.get());
    ASSERT_NE(illustration, nullptr);
    epIllustration::RootLayerGroup* root = illustration->getRootLayerGroup();
    krString::IString damaged;
    ASSERT_TRUE(root->loadStoredPixels(damaged));
    root->rebuildOptimizer(true);
    epIllustration::PageView view(illustration);
    view.update();
    ASSERT_EQ(width, view.width());
    ASSERT_EQ(height, view.height());
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differ += view.pixels()[i] != shown[i];
    EXPECT_EQ(0u, differ);
}
