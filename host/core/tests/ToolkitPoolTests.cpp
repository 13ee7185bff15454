// The toolkit's large image work, once the program has started its pool,
// ends when no new thread can start (the address space run short).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSemaphore>
#include <QThreadPool>
#include <chrono>
#include <functional>

#include "HostApp.h"
#include "TestApplication.h"
#include "ThreadStartSwitch.h"

namespace {

// Left half red, right half blue: what each piece of the work makes is seen
// in the result.
QImage toolkitPoolHalves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width / 2; ++x)
            row[x] = qRgb(255, 0, 0);
    }
    return image;
}

struct ToolkitPoolWork {
    const char* name;
    // The work; false with what it made wrong.
    std::function<bool()> run;
};

} // namespace

TEST(ToolkitPool, LargeImageWorkEndsWhenNoThreadCanStart)
{
    testApplication();
    // Large enough that the toolkit splits each over its pool.
    const QImage picture = toolkitPoolHalves(2048, 1024);
    const ToolkitPoolWork cases[] = {
        {"smooth scaling",
         [&] {
             const QImage s = picture.scaled(512, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
             return s.size() == QSize(512, 256) && s.pixel(10, 128) == qRgb(255, 0, 0) &&
                    s.pixel(500, 128) == qRgb(0, 0, 255);
         }},
        {"format conversion",
         [&] {
             const QImage c = picture.convertToFormat(QImage::Format_RGB888);
             return c.size() == picture.size() && c.pixel(0, 1023) == qRgb(255, 0, 0) &&
                    c.pixel(2047, 0) == qRgb(0, 0, 255);
         }},
        {"pieces on the global pool",
         [] {
             QThreadPool* pool = QThreadPool::globalInstance();
             const int pieces = 2 * pool->maxThreadCount() + 1;
             QSemaphore done(0);
             for (int i = 0; i < pieces; ++i)
                 pool->start([&done] { done.release(); });
             done.acquire(pieces);
             return true;
         }},
    };
    // As at the program's start: no pool thread yet.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone());
    krHost::startToolkitPool();
    for (const ToolkitPoolWork& work : cases) {
        SCOPED_TRACE(work.name);
        krHostThreadTest::HangWatchdog watchdog(work.name, std::chrono::seconds(60));
        const int refused = krHostThreadTest::refusedThreadStarts();
        bool right = false;
        {
            krHostThreadTest::ThreadStartsRefused noThreads;
            right = work.run();
        }
        EXPECT_TRUE(right);
        // The pool's own threads did it all.
        EXPECT_EQ(krHostThreadTest::refusedThreadStarts(), refused);
    }
}
