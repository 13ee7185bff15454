// The brush panel's pictures scale on the calling thread: a large picture
// scales when no new thread can start and the toolkit's pool has none. A
// picture whose image cannot be had is given up, no pixel written.
#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QThreadPool>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>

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

namespace {

// The toolkit's warnings while one lives: a picture given up writes no
// pixel into an image that has no memory.
class BrushPicturesWarnings {
public:
    BrushPicturesWarnings() { s_previous = qInstallMessageHandler(&BrushPicturesWarnings::note); s_count = 0; }
    ~BrushPicturesWarnings() { qInstallMessageHandler(s_previous); }
    BrushPicturesWarnings(const BrushPicturesWarnings&) = delete;
    BrushPicturesWarnings& operator=(const BrushPicturesWarnings&) = delete;
    static int count() { return s_count.load(); }

private:
    static void note(QtMsgType type, const QMessageLogContext&, const QString&)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            ++s_count;
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::atomic<int> s_count{0};
};

// Wider than any image Qt will make (its rows' bytes must fit an int): a
// null image as when the memory cannot be had, found without allocating.
constexpr int kBrushPicturesRefusedWidth = 70'000'000;

} // namespace

TEST(BrushPictures, PictureGivenUpWhenItsImageCannotBeHad)
{
    ASSERT_TRUE(QImage(kBrushPicturesRefusedWidth, 1, QImage::Format_RGB32).isNull());
    const QSize sizes[] = {{kBrushPicturesRefusedWidth, 1}, {kBrushPicturesRefusedWidth, 24}, {0, 24}, {96, -1}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        SCOPED_TRACE(size.height());
        BrushPicturesWarnings warnings;
        int asked = 0;
        QImage picture;
        // A pixel asked for means the loop ran over the null image.
        EXPECT_NO_THROW(picture = krHost::brushPictureOverWhite(size.width(), size.height(), [&](int, int) -> uint32_t {
            ++asked;
            throw std::runtime_error("a pixel asked for a picture with no image");
        }));
        EXPECT_TRUE(picture.isNull());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(warnings.count(), 0);
    }
}

TEST(BrushPictures, PictureOverWhiteRowsFromTheTop)
{
    // Two rows, the preview's bottom row red and opaque, its top one clear.
    const QImage picture = krHost::brushPictureOverWhite(2, 2, [](int, int y) -> uint32_t {
        return y == 0 ? 0xFF0000FFu : 0u;
    });
    ASSERT_EQ(picture.size(), QSize(2, 2));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(BrushPictures, NullPictureScalesToNull)
{
    BrushPicturesWarnings warnings;
    EXPECT_TRUE(krHost::brushPictureScaled(QImage(), 96, 24).isNull());
    EXPECT_EQ(warnings.count(), 0);
}

TEST(BrushPictures, GuidePenPictureGivenUpWhenItsImageCannotBeHad)
{
    BrushPicturesWarnings warnings;
    EXPECT_TRUE(krHost::guidePenPicture(0xFF2040C0u, kBrushPicturesRefusedWidth, 24).isNull());
    EXPECT_EQ(warnings.count(), 0);
}
