// Tiled compositing beside pixman (premultiplied over, one
// pixman_image_composite32 per tile pair over the same tile memory, the
// tiles split among the same number of threads), and a cached-pixel walk
// over a paged image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "Base/OS/Pool.h"
#include "Base/OS/TaskQueue.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/BlendKernels/bench/PaintedPixels.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/TiledComposite.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#if defined(KR_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using krTiledImage::Image;
using krTiledImage::Pos;
using krTiledImage::TypedImage;
using TiledImage4 = TypedImage<krImage::Byte4>;

// 64 x 64 tiles of 128 x 128 pixels; at four bytes a pixel, one such image takes 256 MiB.
constexpr int kTiledBenchSide = 8192;

// Two 8192^2 images of pixel-data tiles with premultiplied noise, made once.
struct TiledBenchPair {
    // The composites write into dst and nothing restores it, so each pass starts from what the one
    // before left, also across benchmarks. src is only read.
    kr::Reference<TiledImage4> src, dst;
    TiledBenchPair()
    {
        src = new TiledImage4;
        dst = new TiledImage4;
        std::mt19937 rng(1);
        // Both images draw from the one generator in turn, so their noise differs but is the same
        // in every run. The tiles are converted to Filled before rawData() is written through.
        for (TiledImage4* im : {src.get(), dst.get()}) {
            im->reserve(kTiledBenchSide, kTiledBenchSide);
            krTiledImage::convertRectTileType(*im, im->bnds(), krTiledImage::Tile::Filled, false);
            const krTiledImage::Rect t = Image::pixelSpcToTileSpc(im->bnds());
            for (int y = 0; y < t.ny; ++y)
                for (int x = 0; x < t.nx; ++x) {
                    uint32_t* px = static_cast<uint32_t*>(im->tileContainer().getTileNode(Pos(x, y))->rawData());
                    for (int i = 0; i < 16384; ++i) {
                        // Premultiplied colour must not exceed alpha, hence the modulo by a + 1: a
                        // = 128 gives c from 0 to 128. With a = 0 the colour is 0 as well. The
                        // three channels share c, so the noise is grey.
                        const uint32_t a = rng() & 0xff;
                        const uint32_t c = a ? rng() % (a + 1) : 0;
                        px[i] = (a << 24) | (c << 16) | (c << 8) | c;
                    }
                }
        }
    }
};

TiledBenchPair& tiledBenchPair()
{
    // Built on first use, so a run filtered to other benchmarks does not pay for these images.
    // Callers fetch it before their timed loop.
    static TiledBenchPair pair;
    return pair;
}

// A painted 8192^2 source (strokes on a clear layer in every tile) over the
// noise destination of the pair.
struct TiledBenchPainted {
    kr::Reference<TiledImage4> src;
    TiledBenchPainted()
    {
        src = new TiledImage4;
        src->reserve(kTiledBenchSide, kTiledBenchSide);
        krTiledImage::convertRectTileType(*src, src->bnds(), krTiledImage::Tile::Filled, false);
        const krTiledImage::Rect t = Image::pixelSpcToTileSpc(src->bnds());
        // The seed differs for every tile: (1, 0) gives 7920 and (0, 1) gives 104730. As 7919 and
        // 104729 are primes far larger than the 64 tiles of a side, no two positions meet.
        for (int y = 0; y < t.ny; ++y)
            for (int x = 0; x < t.nx; ++x)
                benchPaintedTile(static_cast<uint32_t*>(src->tileContainer().getTileNode(Pos(x, y))->rawData()), 128,
                                 128, uint32_t(x * 7919 + y * 104729 + 1), 2);
    }
};

TiledBenchPainted& tiledBenchPainted()
{
    static TiledBenchPainted painted;
    return painted;
}

// Twenty painted 4096^2 layers over one noise background, as a document of
// many layers composites them. The layers share the tiles of one painted
// layer (each at its own offset), so that they cost the memory of one.
constexpr int kLayersSide = 4096, kLayers = 20;
struct TiledBenchLayers {
    // The tiles of base are the ones all layers share; dst is the background, and the composites
    // accumulate in it.
    kr::Reference<TiledImage4> base, dst;
    std::vector<kr::Reference<TiledImage4>> layers;
    TiledBenchLayers()
    {
        base = new TiledImage4;
        base->reserve(kLayersSide, kLayersSide);
        krTiledImage::convertRectTileType(*base, base->bnds(), krTiledImage::Tile::Filled, false);
        const krTiledImage::Rect t = Image::pixelSpcToTileSpc(base->bnds());
        for (int y = 0; y < t.ny; ++y)
            for (int x = 0; x < t.nx; ++x)
                benchPaintedTile(static_cast<uint32_t*>(base->tileContainer().getTileNode(Pos(x, y))->rawData()),
                                 128, 128, uint32_t(x * 613 + y * 4099 + 7), 2);
        // Tile (x, y) of layer k is the base tile (x + 7k, y + 3k), wrapped at 32: for k = 1, (0,
        // 0) shows base tile (7, 3), and for k = 19 it shows (5, 25). Since 7 is odd, 7k differs
        // modulo 32 for all twenty layers, so no tile position sees the same base tile twice.
        // Writing pixels through one layer's raw data would change the others.
        for (int k = 0; k < kLayers; ++k) {
            kr::Reference<TiledImage4> l = new TiledImage4;
            l->reserve(kLayersSide, kLayersSide);
            for (int y = 0; y < t.ny; ++y)
                for (int x = 0; x < t.nx; ++x)
                    *l->tileContainer().getTileNode(Pos(x, y)) =
                        *base->tileContainer().getTileNode(Pos((x + 7 * k) % t.nx, (y + 3 * k) % t.ny));
            layers.push_back(l);
        }
        dst = new TiledImage4;
        dst->reserve(kLayersSide, kLayersSide);
        krTiledImage::convertRectTileType(*dst, dst->bnds(), krTiledImage::Tile::Filled, false);
        std::mt19937 rng(5);
        for (int y = 0; y < t.ny; ++y)
            for (int x = 0; x < t.nx; ++x) {
                uint32_t* px = static_cast<uint32_t*>(dst->tileContainer().getTileNode(Pos(x, y))->rawData());
                // The background is opaque in every pixel, and premultiplied over keeps it so: a +
                // 1 * (1 - a) = 1.
                for (int i = 0; i < 16384; ++i)
                    px[i] = 0xFF000000u | (rng() & 0x00FFFFFFu);
            }
    }
    int tiles() const { return (kLayersSide / 128) * (kLayersSide / 128); }
    // Maps a running index to a tile row by row: i = 33 is tile (1, 1). The 32 is kLayersSide /
    // 128 written out, so it has to follow a change of that size, here and in layerTile.
    uint32_t* dstTile(int i) const
    {
        return static_cast<uint32_t*>(dst->tileContainer().getTileNode(Pos(i % 32, i / 32))->rawData());
    }
    // Const because the pixels belong to base as well as to this layer.
    const uint32_t* layerTile(int k, int i) const
    {
        return static_cast<const uint32_t*>(layers[size_t(k)]->tileContainer().getTileNode(Pos(i % 32, i / 32))->rawData());
    }
};

TiledBenchLayers& tiledBenchLayers()
{
    static TiledBenchLayers layers;
    return layers;
}

// The twenty layers through the row kernel tile by tile: the floor of what
// the engine adds around it.
void BM_CompositeLayers_Row_kr(benchmark::State& state)
{
    TiledBenchLayers& L = tiledBenchLayers();
    // A tile's 16384 pixels lie in one piece, so the kernel takes them as a single long row. The
    // layer loop is outside the tile loop, which keeps the order of layers at every tile and walks
    // memory as the task-based run does, one whole layer after another.
    for (auto _ : state)
        for (int k = 0; k < kLayers; ++k)
            for (int i = 0; i < L.tiles(); ++i)
                BlendState::over_row_32(L.dstTile(i), L.layerTile(k, i), 128 * 128);
    // Items are layer pixels: 20 x 4096 x 4096, about 335.5 million per pass.
    state.SetItemsProcessed(state.iterations() * int64_t(kLayers) * kLayersSide * kLayersSide);
}
BENCHMARK(BM_CompositeLayers_Row_kr)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the engine's task on one thread.
void BM_CompositeLayers_kr(benchmark::State& state)
{
    TiledBenchLayers& L = tiledBenchLayers();
    krThread::Pool pool(1);
    // The pool is installed before the queue is made, and the inner block destroys the queue
    // before the pool is taken out again. Uninstalling matters because the pool is a local: the
    // global pointer would otherwise outlive it.
    krUtil::ThreadPool::install(&pool);
    {
        krThread::TaskQueue queue;
        for (auto _ : state)
            for (int k = 0; k < kLayers; ++k) {
                // Each layer is waited for before the next is submitted, since both write the same
                // destination tiles and over depends on the order. The factors One and
                // OneMinusSrcAlpha make premultiplied over: source + destination * (1 - source
                // alpha).
                queue.acquire();
                queue.submit(new krTiledImage::CompositeTask(*L.layers[size_t(k)], *L.dst, BlendState::BlendOne,
                                                             BlendState::BlendOneMinusSrcAlpha, queue.getNumThreads()));
                queue.wait();
                queue.release();
            }
    }
    krUtil::ThreadPool::install(nullptr);
    state.SetItemsProcessed(state.iterations() * int64_t(kLayers) * kLayersSide * kLayersSide);
}
BENCHMARK(BM_CompositeLayers_kr)->Unit(benchmark::kMillisecond)->UseRealTime();

// Common body of the noise and painted runs. Only the source changes; both composite into the
// pair's dst, so the source must have the same tile layout as that image.
void tiledBenchCompositeKr(benchmark::State& state, const TiledImage4& source)
{
    TiledBenchPair& p = tiledBenchPair();
    const int threads = int(state.range(0));
    krThread::Pool pool(threads);
    krUtil::ThreadPool::install(&pool);
    {
        // Pool and queue are made once outside the loop, so starting the pool's threads is not
        // timed. The queue has to be gone before the pool is uninstalled below.
        krThread::TaskQueue queue;
        for (auto _ : state) {
            queue.acquire();
            queue.submit(new krTiledImage::CompositeTask(source, *p.dst, BlendState::BlendOne,
                                                         BlendState::BlendOneMinusSrcAlpha, queue.getNumThreads()));
            queue.wait();
            queue.release();
        }
    }
    krUtil::ThreadPool::install(nullptr);
    state.SetItemsProcessed(state.iterations() * int64_t(kTiledBenchSide) * kTiledBenchSide);
}
void BM_Composite_kr(benchmark::State& state) { tiledBenchCompositeKr(state, *tiledBenchPair().src); }
void BM_CompositePainted_kr(benchmark::State& state) { tiledBenchCompositeKr(state, *tiledBenchPainted().src); }
BENCHMARK(BM_CompositePainted_kr)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Composite_kr)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(KR_HAVE_PIXMAN)
void tiledBenchCompositePixman(benchmark::State& state, const TiledImage4& source)
{
    TiledBenchPair& p = tiledBenchPair();
    const int threads = int(state.range(0));
    const krTiledImage::Rect t = Image::pixelSpcToTileSpc(source.bnds());
    const int n = t.nx * t.ny;
    // The pixman images wrap the tiles once, as a user would keep them.
    auto s = std::vector<pixman_image_t*>(static_cast<size_t>(n));
    auto d = std::vector<pixman_image_t*>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Pos pos(i % t.nx, i / t.nx);
        // The stride is 512 bytes, 128 pixels of four. pixman takes a non-const pointer even for
        // an image it only reads, hence the cast.
        s[size_t(i)] = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, 128, 128,
            static_cast<uint32_t*>(const_cast<void*>(source.tileContainer().getTileNode(pos)->rawData())), 512);
        d[size_t(i)] = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, 128, 128, static_cast<uint32_t*>(p.dst->tileContainer().getTileNode(pos)->rawData()), 512);
    }
    for (auto _ : state) {
        // The threads are started and joined inside the timed loop, so that cost is part of the
        // result. k is captured by value because it changes while earlier threads run; the rest
        // may go by reference, as all are joined before it ends.
        std::vector<std::thread> workers;
        for (int k = 0; k < threads; ++k)
            workers.emplace_back([&, k] {
                // Thread k takes every threads-th tile: with 4 threads, thread 1 does tiles 1, 5,
                // 9 and so on. No two threads share a destination tile, so no locking is needed.
                for (int i = k; i < n; i += threads)
                    pixman_image_composite32(PIXMAN_OP_OVER, s[size_t(i)], nullptr, d[size_t(i)], 0, 0, 0, 0, 0, 0,
                                             128, 128);
            });
        for (auto& w : workers)
            w.join();
    }
    // This drops only the pixman wrappers. Memory handed to pixman_image_create_bits stays with
    // the caller, so the tiles live on in their images.
    for (int i = 0; i < n; ++i) {
        pixman_image_unref(s[size_t(i)]);
        pixman_image_unref(d[size_t(i)]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kTiledBenchSide) * kTiledBenchSide);
}
void BM_Composite_pixman(benchmark::State& state) { tiledBenchCompositePixman(state, *tiledBenchPair().src); }
void BM_CompositePainted_pixman(benchmark::State& state)
{
    tiledBenchCompositePixman(state, *tiledBenchPainted().src);
}
BENCHMARK(BM_CompositePainted_pixman)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The twenty layers by pixman, one composite per tile pair, images made once.
void BM_CompositeLayers_pixman(benchmark::State& state)
{
    TiledBenchLayers& L = tiledBenchLayers();
    const int n = L.tiles();
    // s holds the layers one after another, tile i of layer k at k * n + i: with n = 1024, tile 5
    // of layer 2 is at 2053. The composite loop below relies on the same layout.
    std::vector<pixman_image_t*> d(static_cast<size_t>(n)), s(static_cast<size_t>(n) * kLayers);
    for (int i = 0; i < n; ++i) {
        d[size_t(i)] = pixman_image_create_bits(PIXMAN_a8r8g8b8, 128, 128, L.dstTile(i), 512);
        for (int k = 0; k < kLayers; ++k)
            s[size_t(k) * size_t(n) + size_t(i)] = pixman_image_create_bits(
                PIXMAN_a8r8g8b8, 128, 128, const_cast<uint32_t*>(L.layerTile(k, i)), 512);
    }
    for (auto _ : state)
        for (int k = 0; k < kLayers; ++k)
            for (int i = 0; i < n; ++i)
                pixman_image_composite32(PIXMAN_OP_OVER, s[size_t(k) * size_t(n) + size_t(i)], nullptr, d[size_t(i)],
                                         0, 0, 0, 0, 0, 0, 128, 128);
    for (pixman_image_t* im : d)
        pixman_image_unref(im);
    for (pixman_image_t* im : s)
        pixman_image_unref(im);
    state.SetItemsProcessed(state.iterations() * int64_t(kLayers) * kLayersSide * kLayersSide);
}
BENCHMARK(BM_CompositeLayers_pixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Composite_pixman)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The composite's memory traffic alone: every source and destination tile
// read and the destination written back unchanged, the tiles split among the
// threads as in the pixman run. No composite of these tiles can be faster.
void BM_CompositeStream(benchmark::State& state)
{
    TiledBenchPair& p = tiledBenchPair();
    const int threads = int(state.range(0));
    const krTiledImage::Rect t = Image::pixelSpcToTileSpc(p.src->bnds());
    const int n = t.nx * t.ny;
    std::vector<const uint32_t*> s(static_cast<size_t>(n));
    std::vector<uint32_t*> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Pos pos(i % t.nx, i / t.nx);
        s[size_t(i)] = static_cast<const uint32_t*>(p.src->tileContainer().getTileNode(pos)->rawData());
        d[size_t(i)] = static_cast<uint32_t*>(p.dst->tileContainer().getTileNode(pos)->rawData());
    }
    // Zero, but not known to be: the loads and stores stay.
    volatile uint32_t hidden = 0;
    // Read from the volatile once, outside the loops, so the compiler cannot assume its value
    // while the inner loop is free of volatile reads.
    const uint32_t keep = hidden;
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int k = 0; k < threads; ++k)
            workers.emplace_back([&, k] {
                // A local: a store through b must not make the loop reload it.
                const uint32_t mask = keep;
                for (int i = k; i < n; i += threads) {
                    const uint32_t* a = s[size_t(i)];
                    uint32_t* b = d[size_t(i)];
                    // With a zero mask the sum is b[j] itself, so dst keeps its pixels and this
                    // benchmark leaves the shared pair as it found it.
                    for (int j = 0; j < 16384; ++j)
                        b[j] = b[j] + (a[j] & mask);
                }
            });
        for (auto& w : workers)
            w.join();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kTiledBenchSide) * kTiledBenchSide);
}
BENCHMARK(BM_CompositeStream)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every pixel of a 16K^2 one-byte paged image, row by row through the
// cache's next-pixel step; reported in pixels per second.
void BM_CachedWalk_kr(benchmark::State& state)
{
    // The pixel given at construction is 0 and the fill then sets the whole square to 1, so each
    // pixel read adds one to sum.
    const int side = int(state.range(0));
    const uint8_t zero = 0;
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    const uint8_t one = 1;
    img->fillTile3D(0, 0, 0, side, side, 1, &one);
    uint64_t sum = 0;
    for (auto _ : state) {
        // A new cache object per pass, so each pass starts without a page held from the last.
        CachedSmartImage c(img, 0, 0);
        for (int y = 0; y < side; ++y) {
            // The first pixel of a row is fetched by position, which sets where the stepping
            // starts. GetNextPixel then goes on from there, so the inner loop begins at x = 1 and
            // takes side - 1 steps, never past the row's end.
            sum += *c.GetReadOnlyPixel(0, y);
            for (int x = 1; x < side; ++x)
                sum += *c.GetNextPixel();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_CachedWalk_kr)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
