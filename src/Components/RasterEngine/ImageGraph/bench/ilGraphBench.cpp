// Copy engine and tile sets beside their peers: memcpy for same-layout
// copies, babl for 8-bit to float conversion, pixman regions for tile sets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

#if defined(KR_HAVE_BABL)
#include <babl/babl.h>
#endif
#if defined(KR_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

// ---------------------------------------------------------------- copies

struct Planes {
    int n;
    std::vector<uint8_t> src, dst;
    std::vector<float> fdst;
    explicit Planes(int side, bool floats = false)
        : n(side), src(size_t(side) * side * 4), dst(floats ? 0 : size_t(side) * side * 4),
          fdst(floats ? size_t(side) * side * 4 : 0)
    {
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
};

ilBufferView rgba(void* data, ilType type, int n, const int32_t* list = nullptr)
{
    ilBufferView v;
    v.describe(data, type, ilOrderInterleaved, 4, list, n, n, 1, 0, 0, 0, 0);
    return v;
}

void BM_Copy_Same_kr(benchmark::State& state)
{
    Planes p(static_cast<int>(state.range(0)));
    ilBufferView s = rgba(p.src.data(), ilTypeUChar, p.n), d = rgba(p.dst.data(), ilTypeUChar, p.n);
    for (auto _ : state) {
        d.copyFrom(s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.src.size()));
}
BENCHMARK(BM_Copy_Same_kr)->Arg(4096)->Unit(benchmark::kMillisecond);

// Peer: one memcpy of the whole block, the best a same-layout copy can do.
void BM_Copy_Same_memcpy(benchmark::State& state)
{
    Planes p(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::memcpy(p.dst.data(), p.src.data(), p.src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.src.size()));
}
BENCHMARK(BM_Copy_Same_memcpy)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_Copy_U8ToFloat_kr(benchmark::State& state)
{
    Planes p(static_cast<int>(state.range(0)), true);
    ilBufferView s = rgba(p.src.data(), ilTypeUChar, p.n), d = rgba(p.fdst.data(), ilTypeFloat, p.n);
    for (auto _ : state) {
        d.copyFrom(s);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.n * p.n);
}
BENCHMARK(BM_Copy_U8ToFloat_kr)->Arg(4096)->Unit(benchmark::kMillisecond);

#if defined(KR_HAVE_BABL)
// Peer: babl's fish from "RGBA u8" to "RGBA float", made once and reused as
// its users do. babl also scales to 0..1; the memory traffic is the same.
void BM_Copy_U8ToFloat_babl(benchmark::State& state)
{
    static const bool ready = (babl_init(), true);  // once per process, as its users do
    (void)ready;
    Planes p(static_cast<int>(state.range(0)), true);
    const Babl* fish = babl_fish(babl_format("RGBA u8"), babl_format("RGBA float"));
    for (auto _ : state) {
        babl_process(fish, p.src.data(), p.fdst.data(), long(p.n) * p.n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.n * p.n);
}
BENCHMARK(BM_Copy_U8ToFloat_babl)->Arg(4096)->Unit(benchmark::kMillisecond);
#endif

// Rows reversed: one move per row.
void BM_Copy_FlipY_kr(benchmark::State& state)
{
    Planes p(static_cast<int>(state.range(0)));
    ilBufferView s = rgba(p.src.data(), ilTypeUChar, p.n), d = rgba(p.dst.data(), ilTypeUChar, p.n);
    d.setFlip(ilFlipY);
    for (auto _ : state) {
        d.copyFrom(s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.src.size()));
}
BENCHMARK(BM_Copy_FlipY_kr)->Arg(4096)->Unit(benchmark::kMillisecond);

// Channels reversed through a list: the element kernels.
void BM_Copy_ChannelList_kr(benchmark::State& state)
{
    Planes p(static_cast<int>(state.range(0)));
    static const int32_t reverse[4] = {3, 2, 1, 0};
    ilBufferView s = rgba(p.src.data(), ilTypeUChar, p.n), d = rgba(p.dst.data(), ilTypeUChar, p.n, reverse);
    for (auto _ : state) {
        d.copyFrom(s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.src.size()));
}
BENCHMARK(BM_Copy_ChannelList_kr)->Arg(4096)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- tile sets

const std::vector<ilTile>& randomTiles(int n)
{
    static std::vector<ilTile> tiles;
    if (int(tiles.size()) != n) {
        tiles.clear();
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pos(0, 4000), size(1, 64);
        for (int i = 0; i < n; ++i)
            tiles.emplace_back(pos(rng), pos(rng), 0, size(rng), size(rng), 1);
    }
    return tiles;
}

void BM_TileSet_Normal_kr(benchmark::State& state)
{
    const std::vector<ilTile>& in = randomTiles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ilTileManager m;
        for (const ilTile& t : in)
            m.appendTile(t, true);
        m.updateCachedUnionTile();
        benchmark::DoNotOptimize(m.getArea());
    }
}
BENCHMARK(BM_TileSet_Normal_kr)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
// Each append scans the list from the front: one run is seconds at 1e5.
BENCHMARK(BM_TileSet_Normal_kr)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TileSet_Quick_kr(benchmark::State& state)
{
    const std::vector<ilTile>& in = randomTiles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ilTileManager m;
        m.startQuickComputeMode();
        for (const ilTile& t : in)
            m.appendTile(t, true);
        m.endQuickComputeMode(10);
        benchmark::DoNotOptimize(m.getArea());
    }
}
BENCHMARK(BM_TileSet_Quick_kr)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

#if defined(KR_HAVE_PIXMAN)
// Peer: a pixman region grown one rectangle at a time, as a damage tracker
// built on pixman does. Each union walks the whole region, so it runs on
// 2000 rectangles only (1e4 takes half a minute, 1e5 minutes).
void BM_TileSet_pixman(benchmark::State& state)
{
    const std::vector<ilTile>& in = randomTiles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pixman_region32_t r;
        pixman_region32_init(&r);
        for (const ilTile& t : in)
            pixman_region32_union_rect(&r, &r, t.x, t.y, t.nx, t.ny);
        benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
        pixman_region32_fini(&r);
    }
}
BENCHMARK(BM_TileSet_pixman)->Arg(2000)->Unit(benchmark::kMillisecond);

// Peer at its best for bulk loading: every rectangle handed over at once
// (pixman_region32_init_rects sorts and merges them in one pass).
void BM_TileSet_pixmanBulk(benchmark::State& state)
{
    const std::vector<ilTile>& in = randomTiles(static_cast<int>(state.range(0)));
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(in.size());
    for (const ilTile& t : in)
        boxes.push_back({t.x, t.y, t.x + t.nx, t.y + t.ny});
    for (auto _ : state) {
        pixman_region32_t r;
        pixman_region32_init_rects(&r, boxes.data(), static_cast<int>(boxes.size()));
        benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
        pixman_region32_fini(&r);
    }
}
BENCHMARK(BM_TileSet_pixmanBulk)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

// Regrouping by page; the second and later inits reuse the pages.
void BM_PageTiles_Init_kr(benchmark::State& state)
{
    const std::vector<ilTile>& in = randomTiles(static_cast<int>(state.range(0)));
    ilTileManager m;
    m.startQuickComputeMode();
    for (const ilTile& t : in)
        m.appendTile(t, true);
    m.endQuickComputeMode(10);
    ilPageTileManager pages;
    pages.init(m);
    const int made = pages.numPagesMade();
    for (auto _ : state) {
        pages.init(m);
        benchmark::DoNotOptimize(pages.getPages().size());
    }
    state.counters["pages"] = pages.getPages().size();
    state.counters["pages_made_after_first"] = pages.numPagesMade() - made;
}
BENCHMARK(BM_PageTiles_Init_kr)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
