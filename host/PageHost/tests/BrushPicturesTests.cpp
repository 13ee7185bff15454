// The brush panel's pictures scale on the calling thread: a large picture
// scales when no new thread can start and the toolkit's pool has none.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSize>
#include <QThreadPool>
#include <chrono>

#include "BrushPictures.h"
#include "ThreadStartSwitch.h"

namespace {

// Columns of black and white, one pixel each, the left half's red channel
// kept at 255: every picture pixel's mean is known.
QImage brushPicturesColumns(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int v = x % 2 ? 255 : 0;
            row[x] = qRgb(x < width / 2 ? 255 : v, v, v);
        }
    }
    return image;
}

} // namespace

TEST(BrushPictures, LargePictureScalesWhenNoThreadCanStart)
{
    struct Case {
        QSize from, fit, made;
    };
    const Case cases[] = {
        {{3072, 768}, {96, 24}, {96, 24}},  // wide, 32 source columns a pixel
        {{768, 3072}, {96, 24}, {6, 24}},   // tall: its shape kept
    };
    // No pool thread to hand work to, and none can start.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.width());
        const QImage from = brushPicturesColumns(c.from.width(), c.from.height());
        QImage to;
        {
            krHostThreadTest::HangWatchdog watchdog("the brush picture's scaling", std::chrono::seconds(60));
            krHostThreadTest::ThreadStartsRefused noThreads;
            to = krHost::brushPictureScaled(from, c.fit.width(), c.fit.height());
        }
        ASSERT_EQ(to.size(), c.made);
        // Each pixel the mean of its even count of black and white columns.
        const int x0 = 0, x1 = to.width() - 1, y = to.height() / 2;
        EXPECT_EQ(to.pixel(x0, y), qRgb(255, 128, 128));
        EXPECT_EQ(to.pixel(x1, y), qRgb(128, 128, 128));
    }
}

TEST(BrushPictures, PictureOfTheSizeIsKept)
{
    const QImage from = brushPicturesColumns(96, 24);
    EXPECT_EQ(krHost::brushPictureScaled(from, 96, 24), from);
}
