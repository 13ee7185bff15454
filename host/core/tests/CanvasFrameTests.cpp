// What the canvas shows while a stroke is drawn: each frame adds the new
// samples' piece of line to the last one, so the frames must still show the
// whole stroke so far, and nothing of a stroke that went or of the view it
// was drawn at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>

#include "SketchCanvas.h"
#include "TestApplication.h"
#include "Widgets/QtInteractivePane.h"

namespace {

class CanvasFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        canvas = new krHost::SketchCanvas();
        pane = new krUI::QtInteractivePane(canvas.get(), nullptr);
        canvas->setQtInteractivePane(pane, pane);
        canvas->realizePane();
        pane->resize(320, 240);
        pane->show();
        canvas->camera().setView(0, 0, 1);
    }
    void TearDown() override
    {
        canvas->setLiveStroke(nullptr);
        delete pane;
        canvas = nullptr;
    }
    QImage frame() { return pane->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A wave across the pane, in canvas units (the view is 1 unit a pixel
    // about the origin).
    static void wave(std::vector<double>& points, int n, double dy)
    {
        points.clear();
        for (int i = 0; i < n; ++i) {
            points.push_back(-140 + 280.0 * i / (n - 1));
            points.push_back(dy + 60 * std::sin(6.283 * i / (n - 1)));
        }
    }
    // The stroke drawn whole: a stroke that starts afresh.
    QImage whole(const std::vector<double>& points)
    {
        static std::vector<double> copy;
        copy = points;
        canvas->setLiveStroke(&copy);
        QImage image = frame();
        canvas->setLiveStroke(nullptr);
        return image;
    }
    // Largest difference of a grey level between the two frames.
    static int largestDifference(const QImage& a, const QImage& b)
    {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                most = std::max(most, std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))));
        return most;
    }
    static int inked(const QImage& a)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += qGray(a.pixel(x, y)) < 128;
        return n;
    }

    kr::Reference<krHost::SketchCanvas> canvas;
    krUI::QtInteractivePane* pane = nullptr;
};

// Where the pieces meet, their edges' coverage adds a little.
constexpr int kJoinTolerance = 72;

TEST_F(CanvasFrames, AStrokeGrownSampleBySampleShowsAsDrawnWhole)
{
    std::vector<double> all;
    wave(all, 300, 0);
    for (int perFrame : {1, 3, 17}) {
        SCOPED_TRACE(perFrame);
        std::vector<double> live;
        canvas->setLiveStroke(&live);
        QImage last;
        for (size_t i = 0; i < all.size(); i += 2 * perFrame) {
            live.insert(live.end(), all.begin() + i, all.begin() + std::min(all.size(), i + 2 * perFrame));
            last = frame();
        }
        // A frame with no new sample shows the same.
        EXPECT_EQ(frame(), last);
        canvas->setLiveStroke(nullptr);
        const QImage reference = whole(all);
        EXPECT_GT(inked(reference), 300);
        EXPECT_LE(largestDifference(last, reference), kJoinTolerance);
        EXPECT_NEAR(inked(last), inked(reference), inked(reference) / 10);
    }
}

TEST_F(CanvasFrames, ANewStrokeShowsNothingOfTheOneBefore)
{
    // The stroke tool draws every stroke into the same sample list; a
    // stroke given up and one that ended both leave it, by a frame or not.
    for (bool frameBetween : {false, true}) {
        SCOPED_TRACE(frameBetween);
        std::vector<double> live, first, second;
        wave(first, 120, -60);
        wave(second, 40, 60);
        canvas->setLiveStroke(&live);
        for (size_t i = 0; i < first.size(); i += 2) {
            live.insert(live.end(), first.begin() + i, first.begin() + i + 2);
            frame();
        }
        canvas->setLiveStroke(nullptr);
        if (frameBetween)
            frame();
        live.clear();
        canvas->setLiveStroke(&live);
        QImage last;
        for (size_t i = 0; i < second.size(); i += 2) {
            live.insert(live.end(), second.begin() + i, second.begin() + i + 2);
            last = frame();
        }
        EXPECT_LE(largestDifference(last, whole(second)), kJoinTolerance);
        canvas->setLiveStroke(nullptr);
    }
}

TEST_F(CanvasFrames, AViewMoveDuringAStrokeShowsItWhereItLiesInTheNewView)
{
    std::vector<double> all, live;
    wave(all, 200, 0);
    canvas->setLiveStroke(&live);
    const size_t half = all.size() / 2;
    for (size_t i = 0; i < half; i += 2) {
        live.insert(live.end(), all.begin() + i, all.begin() + i + 2);
        frame();
    }
    // Zoomed out about the pane's centre while the pen is down.
    canvas->camera().zoomAt(160, 120, 0.8);
    for (size_t i = half; i < all.size(); i += 2) {
        live.insert(live.end(), all.begin() + i, all.begin() + i + 2);
        frame();
    }
    const QImage moving = frame();
    canvas->settleView();
    const QImage settled = frame();
    canvas->setLiveStroke(nullptr);
    const QImage reference = whole(all);
    EXPECT_GT(inked(reference), 200);
    EXPECT_LE(largestDifference(moving, reference), kJoinTolerance);
    EXPECT_LE(largestDifference(settled, reference), kJoinTolerance);
}

TEST_F(CanvasFrames, AViewAtRestIsDrawnAgainWithoutFurtherInput)
{
    std::vector<double> live;
    wave(live, 100, 0);
    canvas->setLiveStroke(&live);
    auto drawnAfter = [this](int frames) {
        for (QDeadlineTimer deadline(5000); canvas->frames() == frames && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return canvas->frames() > frames;
    };
    ASSERT_TRUE(canvas->frames() > 0 || drawnAfter(0));
    // A wheel step: its frame comes at once, as the wheel asks for it.
    canvas->camera().zoomAt(100, 80, 1.25);
    krUI::InteractivePane::updateAllPending();
    ASSERT_TRUE(drawnAfter(canvas->frames()));
    EXPECT_TRUE(canvas->isMoving());
    // Then nothing comes but the rest's timer, and the exact frame with it.
    const int beforeRest = canvas->frames();
    for (QDeadlineTimer deadline(5000); canvas->isMoving() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_FALSE(canvas->isMoving());
    EXPECT_TRUE(drawnAfter(beforeRest));
    EXPECT_FALSE(krUI::InteractivePane::isPending(canvas.get()));
}

TEST_F(CanvasFrames, OtherFramesDuringARestDoNotPutOffTheExactFrame)
{
    std::vector<double> live;
    wave(live, 100, 0);
    canvas->setLiveStroke(&live);
    frame();
    canvas->camera().zoomAt(100, 80, 1.25);
    frame();
    ASSERT_TRUE(canvas->isMoving());
    // Something else (a handle lighting up, say) asks for a frame every
    // 20 ms; the view itself stays where it is.
    QDeadlineTimer redraw(20);
    for (QDeadlineTimer deadline(5 * krHost::SketchCanvas::settleMilliseconds());
         canvas->isMoving() && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (redraw.hasExpired()) {
            canvas->addUpdate();
            krUI::InteractivePane::updateAllPending();
            redraw.setRemainingTime(20);
        }
    }
    EXPECT_FALSE(canvas->isMoving());
}

} // namespace
