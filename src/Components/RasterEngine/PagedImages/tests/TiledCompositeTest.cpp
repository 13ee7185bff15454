/*
 * Checks compositing of tiled images by comparing pixels, tile kinds and the way work is split.
 * The tests build small images out of empty, solid and filled tiles, run Composite on the calling
 * thread or a CompositeTask through a task queue, and read the result back as 32-bit words. Where
 * the task is compared with Composite, both start from equal pixels in separate images, because
 * compositing writes into its destination. Queued runs need a thread pool installed before the
 * queue is made and kept until the work is over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "Base/OS/TaskQueue.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/TiledComposite.h"

using namespace krTiledImage;

namespace {

using Image4 = TypedImage<krImage::Byte4>;

// Copies the bytes out rather than casting the pointer, so raw tile data can be read as a word
// whatever its alignment or declared type.
uint32_t compositeWord(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads through getPixelRect, so the caller need not know whether the tile under the point is
// empty, solid or filled.
uint32_t pixelAt(const Image& im, int x, int y)
{
    uint32_t v = 0;
    getPixelRect(im, &v, Rect(x, y, 1, 1));
    return v;
}

// Tiles of every kind with random premultiplied pixels.
kr::Reference<Image4> randomTiled(std::mt19937& rng, int tw, int th)
{
    kr::Reference<Image4> im = new Image4;
    im->reserve(tw * 128, th * 128);
    // Premultiplied like the random colours: alpha 0x40 with channels 0x10, 0x20 and 0x30, none
    // above it. Tiles left alone by kind 0 show this colour.
    const uint32_t def = 0x40102030u;
    im->setDefaultColor(&def);
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            TileNode* n = im->tileContainer().getTileNode(Pos(tx, ty));
            const unsigned kind = rng() % 3;
            if (kind == 1) {
                n->convertTileType(Tile::Solid, *im, false);
                const uint32_t a = rng() & 0xff;
                // Taking each channel modulo a + 1 keeps it at or below alpha, as premultiplied
                // colour requires; alpha 0 gives modulo 1, hence all zeros. The order of the rng()
                // calls within the expression is up to the compiler, so tests may compare images
                // made in one run but not rely on particular values.
                const uint32_t c = (a << 24) | ((rng() % (a + 1)) << 16) | ((rng() % (a + 1)) << 8) | (rng() % (a + 1));
                n->setColor(&c, *im);
            } else if (kind == 2) {
                n->convertTileType(Tile::Filled, *im, false);
                uint32_t* px = static_cast<uint32_t*>(n->rawData());
                // 16384 is 128 * 128, one word for each pixel of a tile.
                for (int i = 0; i < 16384; ++i) {
                    const uint32_t a = rng() & 0xff;
                    px[i] = (a << 24) | ((rng() % (a + 1)) << 16) | ((rng() % (a + 1)) << 8) | (rng() % (a + 1));
                }
            }
        }
    return im;
}

std::vector<uint32_t> readAll(const Image& im)
{
    std::vector<uint32_t> out(size_t(im.bnds().area()));
    getPixelRect(im, out.data(), im.bnds());
    return out;
}

// Returns only after wait(), so the caller may read the destination at once. The images given to
// the task must stay alive until then.
void runTask(krUtil::ThreadedTaskQueue& q, CompositeTask* task)
{
    q.acquire();
    q.submit(task);
    q.wait();
    q.release();
}

}  // namespace

TEST(TiledComposite, EmptyAndSolidTilesBlendAsOneColour)
{
    // No tile is converted here, so both images are composited from their default colours alone.
    kr::Reference<Image4> src = new Image4, dst = new Image4;
    src->reserve(128, 128);
    dst->reserve(128, 128);
    const uint32_t opaqueRed = 0xff0000ffu, blue = 0xffff0000u;
    src->setDefaultColor(&opaqueRed);
    dst->setDefaultColor(&blue);
    Composite(*src, *dst, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, Rect(0, 0, 128, 128));
    const TileNode* d = dst->tileContainer().getTileNode(Pos(0, 0));
    ASSERT_TRUE(d->isSolid());
    EXPECT_EQ(compositeWord(d->rawData()), opaqueRed);

    // A clear source leaves a solid destination's colour.
    kr::Reference<Image4> clear = new Image4;
    clear->reserve(128, 128);
    Composite(*clear, *dst, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, Rect(0, 0, 128, 128));
    EXPECT_TRUE(d->isSolid());
    EXPECT_EQ(compositeWord(d->rawData()), opaqueRed);

    // Half-transparent grey over opaque blue, within the fixed-point rounding.
    kr::Reference<Image4> half = new Image4;
    half->reserve(128, 128);
    const uint32_t grey = 0x80404040u;
    half->setDefaultColor(&grey);
    kr::Reference<Image4> under = new Image4;
    under->reserve(128, 128);
    under->setDefaultColor(&blue);
    Composite(*half, *under, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, Rect(0, 0, 128, 128));
    const uint32_t got = compositeWord(under->tileContainer().getTileNode(Pos(0, 0))->rawData());
    // Bytes from lowest to highest. Grey has alpha 128, so the destination keeps 127/255 of
    // itself: blue's third byte gives 64 + 127 = 191, and alpha gives 128 + 127 = 255.
    const int want[4] = {0x40, 0x40, 0x40 + 255 * 127 / 255, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(int((got >> (8 * i)) & 0xff), want[i], 1) << i;
}

TEST(TiledComposite, PixelSourceExpandsASolidDestination)
{
    kr::Reference<Image4> src = new Image4, dst = new Image4;
    src->reserve(128, 128);
    dst->reserve(128, 128);
    TileNode* s = src->tileContainer().getTileNode(Pos(0, 0));
    s->convertTileType(Tile::Filled, *src, true);  // all transparent
    const uint32_t white = 0xffffffffu, green = 0xff00ff00u;
    // Covers x and y from 10 to 14, so (12, 12) is white while both corners checked below keep a
    // transparent source.
    s->setColor(&white, Rect(10, 10, 5, 5), *src);
    TileNode* d = dst->tileContainer().getTileNode(Pos(0, 0));
    d->convertTileType(Tile::Solid, *dst, false);
    d->setColor(&green, *dst);
    Composite(*src, *dst, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, Rect(0, 0, 128, 128));
    ASSERT_TRUE(d->isFilled());
    EXPECT_EQ(pixelAt(*dst, 0, 0), green);
    EXPECT_EQ(pixelAt(*dst, 127, 127), green);
    EXPECT_EQ(pixelAt(*dst, 12, 12), white);
}

TEST(TiledComposite, TaskHandsOutChunksOfTiles)
{
    // The expected sizes fit four chunks per thread, but no more chunks than tiles, with the
    // remainder going to the first ones: 10 tiles on one thread make 4 chunks of 2 with 2 left
    // over, hence 3, 3, 2, 2. Three tiles on two threads stop at 3 chunks.
    const struct {
        int tiles, threads;
        std::vector<size_t> chunks;
    } cases[] = {{10, 1, {3, 3, 2, 2}}, {3, 2, {1, 1, 1}}, {8, 1, {2, 2, 2, 2}}, {1, 4, {1}}};
    for (const auto& c : cases) {
        kr::Reference<Image4> a = new Image4, b = new Image4;
        a->reserve(c.tiles * 128, 128);
        b->reserve(c.tiles * 128, 128);
        convertRectTileType(*a, a->bnds(), Tile::Filled, true);
        convertRectTileType(*b, b->bnds(), Tile::Filled, true);
        CompositeTask task(*a, *b, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, c.threads);
        std::vector<size_t> got;
        for (int i = 0;; ++i) {
            // Workers are only counted, never run. A null result ends the hand-out, and unique_ptr
            // frees each worker.
            std::unique_ptr<krUtil::ThreadedTask> w(task.preExecute(i));
            if (!w)
                break;
            got.push_back(static_cast<CompositeTaskWorker*>(w.get())->numPairs());
        }
        EXPECT_EQ(got, c.chunks) << c.tiles << " tiles, " << c.threads << " threads";
    }
    kr::Reference<Image4> a = new Image4, b = new Image4;
    // The images span x 0 to 127 and 256 to 383, so they share no tile and the very first request
    // must yield nothing.
    a->reserve(Rect(0, 0, 128, 128));
    b->reserve(Rect(256, 0, 128, 128));
    CompositeTask apart(*a, *b, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, 1);
    EXPECT_EQ(apart.preExecute(0), nullptr);
}

// Mixed tile kinds: the task on 1, 2, 4 and 8 threads gives exactly what
// Composite gives on the calling thread.
TEST(TiledComposite, TaskMatchesCompositeOnAnyThreadCount)
{
    std::mt19937 rng(3);
    kr::Reference<Image4> src = randomTiled(rng, 6, 5);
    kr::Reference<Image4> base = randomTiled(rng, 6, 5);
    // Copies by pixel value, so the new image shares no tile storage with the old one and can be
    // composited into on its own.
    auto copyOf = [](const Image4& from) {
        kr::Reference<Image4> to = new Image4;
        to->reserve(from.bnds());
        to->setDefaultColor(from.defaultColor());
        std::vector<uint32_t> px = readAll(from);
        convertRectTileType(*to, from.bnds(), Tile::Filled, false);
        setPixelRect(*to, px.data(), from.bnds());
        compactRect(*to, from.bnds(), from.defaultColor());
        return to;
    };
    for (int threads : {1, 2, 4, 8}) {
        kr::Reference<Image4> dst = copyOf(*base);
        // A destination tile shared with another slot is split before it is written.
        *dst->tileContainer().getTileNode(Pos(1, 1)) = *dst->tileContainer().getTileNode(Pos(0, 1));
        // Taken after the tile assignment above, so that both images start with the same pixels at
        // (1, 1).
        kr::Reference<Image4> wantShared = copyOf(*dst);
        Composite(*src, *wantShared, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, wantShared->bnds());
        krThread::Pool pool(threads);
        krUtil::ThreadPool::install(&pool);
        {
            // The inner scope destroys the queue before the pool is uninstalled and goes away.
            krThread::TaskQueue queue;
            runTask(queue, new CompositeTask(*src, *dst, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha,
                                             queue.getNumThreads()));
        }
        krUtil::ThreadPool::install(nullptr);
        EXPECT_EQ(readAll(*dst), readAll(*wantShared)) << threads << " threads";
        // Equal pixels alone would not show the split; the two slots must also end up with
        // different tiles.
        EXPECT_NE(dst->tileContainer().getTileNode(Pos(1, 1))->tilePtr(),
                  dst->tileContainer().getTileNode(Pos(0, 1))->tilePtr());
    }
}

// The task's painters take no paint mutex: held by a painter on this thread,
// it does not stop a task on four threads, which gives what Composite gives.
TEST(TiledComposite, TaskRunsWhileThePaintMutexIsHeld)
{
    std::mt19937 rng(11);
    kr::Reference<Image4> src = randomTiled(rng, 7, 3);
    kr::Reference<Image4> dst = randomTiled(rng, 7, 3);
    convertRectTileType(*dst, dst->bnds(), Tile::Filled, true);
    kr::Reference<Image4> want = new Image4;
    want->reserve(dst->bnds());
    convertRectTileType(*want, dst->bnds(), Tile::Filled, false);
    std::vector<uint32_t> px = readAll(*dst);
    setPixelRect(*want, px.data(), dst->bnds());
    // Done before the mutex is locked, so the expected result is ready whatever the lock does to
    // the task.
    Composite(*src, *want, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha, want->bnds());

    kr::TempReference<ilMemoryImg> target = new ilMemoryImg(ilSize(8, 8, 4), ilTypeUChar, ilOrderInterleaved, false);
    kr::Reference<PaintOps> holder = new PaintOps(kr::TempReference<ilImage>(target.get()), 1);
    holder->requestThreadSafety(true);
    holder->getMutexOp()->lock();
    krThread::Pool pool(4);
    krUtil::ThreadPool::install(&pool);
    // Runs on another thread so that this one can keep the mutex and give up waiting after a time
    // limit.
    auto done = std::async(std::launch::async, [&] {
        krThread::TaskQueue queue;
        runTask(queue, new CompositeTask(*src, *dst, BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha,
                                         queue.getNumThreads()));
    });
    const bool finished = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Unlocking comes before the unbounded wait: a task that did block on the mutex can then
    // finish, and the test fails on the flag instead of hanging. The pool is uninstalled only once
    // the task is over.
    holder->getMutexOp()->unlock();
    done.wait();
    krUtil::ThreadPool::install(nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(readAll(*dst), readAll(*want));
}
