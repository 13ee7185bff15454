// Paged images beside GEGL buffers (copy-on-write duplicates, first writes,
// painting past the memory budget into swap) and the scan-line fill beside
// cairo's A8 fill. Both sides get the same tile size and cache size.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/ScanLineFill.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#if defined(KR_HAVE_GEGL)
#include <gegl.h>
#endif
#if defined(KR_HAVE_CAIRO)
#include <cairo.h>
#endif

namespace {

// --- shared set-up ------------------------------------------------------------------

constexpr int kPagedBenchTiles = 64;

// Distinct noise tiles of 128 x 128 four-byte pixels, made once.
const std::vector<uint32_t>& pagedNoise()
{
    // The lambda runs on the first call only and every later call returns the same vector, so
    // pointers into it stay valid for the whole run. It holds 64 x 128 x 128 pixels of four bytes,
    // 4 MiB.
    static const std::vector<uint32_t> noise = [] {
        std::vector<uint32_t> v(size_t(kPagedBenchTiles) * 128 * 128);
        uint32_t s = 0x9e3779b9u;
        for (uint32_t& p : v) {
            // One xorshift step. From a non-zero seed the state never reaches zero, and the fixed
            // seed gives the same noise in each run. The OR sets the top byte of the stored pixel
            // to 0xff but leaves s itself alone.
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            p = s | 0xff000000u;
        }
        return v;
    }();
    return noise;
}

// Picks one of the 64 tiles by position: (1, 0) gives tile 7, (0, 1) tile 13 and (10, 0) tile 70 %
// 64 = 6. As 7 and 64 share no factor, 64 neighbours in a row get 64 different tiles. Coordinates
// must not be negative, or the index could fall before the buffer.
inline const uint32_t* pagedNoiseTile(int tx, int ty)
{
    return pagedNoise().data() + size_t((tx * 7 + ty * 13) % kPagedBenchTiles) * 128 * 128;
}

// Declared ahead because pagedSwapDir registers it as an exit handler, while it calls pagedSwapDir
// itself to learn the name.
void pagedRemoveSwapDir();

// A private folder for both sides' swap files, removed at exit. The name
// outlives every exit handler: a static string registered after the handler
// would be gone by the time it runs, and the swap files would stay.
std::string& pagedSwapDir()
{
    // mkdtemp replaces the X's inside t and returns a pointer into it, so the name is copied to
    // the heap before t goes away. When no folder can be made the string is left empty and no
    // handler is registered.
    static std::string* dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/pagedbenchXXXXXX";
        const char* made = mkdtemp(t.data());
        std::string* d = new std::string(made ? made : "");
        if (made)
            std::atexit(pagedRemoveSwapDir);
        return d;
    }();
    return *dir;
}

void pagedRemoveSwapDir()
{
    const std::string& dir = pagedSwapDir();
    if (dir.empty())
        return;
    // The files go first because rmdir removes only an empty folder. Names that begin with a dot
    // are passed over, which covers "." and "..", and subfolders are not entered.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// The host size the callbacks report, in KB. It is a global because the callbacks take no
// arguments; pagedSetHost stores a new value before it has the budget worked out again.
int pagedHostKB = 16 * 1024 * 1024;
int pagedHostTotal() { return pagedHostKB; }
int pagedHostAvailable() { return 1024; }

// The cache budget a host of that many bytes gives; messages go nowhere.
void pagedSetHost(int64_t bytes)
{
    // The order matters: the swap folder, the size and the callbacks are in place before
    // ResetBudgetFromHost is called, so that the budget follows this host and not the one set by
    // an earlier benchmark. Counting in KB keeps the size within an int: 16 GiB becomes 16777216.
    setenv("WQM_TEMP_DIR", pagedSwapDir().c_str(), 1);
    pagedHostKB = int(bytes / 1024);
    ImageCoreCB().totalMemoryKB = pagedHostTotal;
    ImageCoreCB().availableMemoryKB = pagedHostAvailable;
    SetPagedImageMessageSink([](const char*) {});
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
}

// Peak resident size since the last reset, in bytes.
void pagedResetPeak()
{
    // On Linux, writing 5 to clear_refs sets the process's VmHWM back to its current resident
    // size. If the file cannot be opened nothing is reset, and the next reading still includes
    // earlier peaks.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

int64_t pagedPeakRss()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    // The number follows the six characters of "VmHWM:"; atoll skips the blanks before it and
    // stops at the unit. A line with 2048 kB gives 2048, returned as 2097152 bytes. Without such a
    // line the result is 0.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atoll(line + 6);
    std::fclose(f);
    return kb * 1024;
}

// Disk space held by the regular files directly in dir. It counts st_blocks in units of 512 bytes,
// not file lengths, so holes in a sparse file add nothing. A folder that cannot be opened gives 0.
int64_t pagedDirBytes(const std::string& dir)
{
    int64_t total = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            struct stat st;
            const std::string p = dir + "/" + e->d_name;
            if (e->d_name[0] != '.' && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                total += int64_t(st.st_blocks) * 512;
        }
        closedir(d);
    }
    return total;
}

kr::TempReference<ilSmartImage> pagedNoiseImage(int n)
{
    kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
    // Both boxes passed for a tile are the same, so each call hands over one whole tile from a
    // buffer of just that size; n = 4096 makes 32 x 32 = 1024 calls. n should be a multiple of
    // 128, as a remainder gets no pixels. The cast only meets the parameter type: the noise is
    // shared and must not change.
    for (int ty = 0; ty < n / 128; ++ty)
        for (int tx = 0; tx < n / 128; ++tx)
            img->setSubTile3D(tx * 128, ty * 128, 0, 128, 128, 1, const_cast<uint32_t*>(pagedNoiseTile(tx, ty)),
                              tx * 128, ty * 128, 0, 128, 128, 1);
    return img;
}

// --- seeding and first writes -----------------------------------------------------------

void BM_Seed_kr(benchmark::State& state)
{
    pagedSetHost(int64_t(16) << 30);
    const int n = int(state.range(0));
    // Built before the loop, so that only duplicating it is timed.
    kr::TempReference<ilSmartImage> source = pagedNoiseImage(n);
    for (auto _ : state) {
        ilSmartImage* copy = new ilSmartImage(source.get());
        // The raw pointer needs a reference of its own, given back by unref() in the paused part
        // so that letting go of the copy stays out of the time.
        copy->ref();
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy->unref();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Seed_kr)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeedFirstWrites_kr(benchmark::State& state)
{
    pagedSetHost(int64_t(16) << 30);
    const int n = int(state.range(0));
    kr::TempReference<ilSmartImage> source = pagedNoiseImage(n);
    for (auto _ : state) {
        ilSmartImage* copy = new ilSmartImage(source.get());
        copy->ref();
        // Writes one pixel, (5, 5), in each tile, so every write is the first its tile gets in
        // this copy. At n = 4096 that is 1024 first writes, timed together with the duplicate
        // itself.
        for (int y = 0; y < n; y += 128)
            for (int x = 0; x < n; x += 128)
                copy->SetPixel(x + 5, y + 5, 0xff0000ffu);
        benchmark::DoNotOptimize(copy->GetPixel(5, 5));
        state.PauseTiming();
        copy->unref();
        state.ResumeTiming();
    }
    // Items are tiles written, so the reported rate is first writes per second, not pixels.
    state.SetItemsProcessed(int64_t(state.iterations()) * (n / 128) * (n / 128));
}
BENCHMARK(BM_SeedFirstWrites_kr)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- painting past the budget --------------------------------------------------------------

void BM_PaintNoise_kr(benchmark::State& state)
{
    pagedSetHost(int64_t(1) << 30);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const int n = int(state.range(0));
    std::vector<uint32_t> back(128 * 128);
    double paintSec = 0, readSec = 0;
    int64_t disk = 0, peak = 0;
    uint64_t sum = 0;
    for (auto _ : state) {
        pagedResetPeak();
        // The amount swapped is the difference from this reading, so that what earlier benchmarks
        // wrote is not counted.
        const int64_t written0 = cache->BigSwap().BytesWritten() + cache->SmallSwap().BytesWritten();
        kr::TempReference<ilSmartImage> img = new ilSmartImage(NullPixel);
        const auto t0 = std::chrono::steady_clock::now();
        for (int ty = 0; ty < n / 128; ++ty)
            for (int tx = 0; tx < n / 128; ++tx)
                img->setSubTile3D(tx * 128, ty * 128, 0, 128, 128, 1, const_cast<uint32_t*>(pagedNoiseTile(tx, ty)),
                                  tx * 128, ty * 128, 0, 128, 128, 1);
        const auto t1 = std::chrono::steady_clock::now();
        // Reading starts only after the whole image is painted, so tiles pushed out on the way
        // have to come back. One pixel of each tile goes into sum to keep the result in use.
        for (int ty = 0; ty < n / 128; ++ty)
            for (int tx = 0; tx < n / 128; ++tx) {
                img->getSubTile3D(tx * 128, ty * 128, 0, 128, 128, 1, back.data(), tx * 128, ty * 128, 0, 128, 128, 1);
                sum += back[size_t(tx) & 127];
            }
        const auto t2 = std::chrono::steady_clock::now();
        paintSec += std::chrono::duration<double>(t1 - t0).count();
        readSec += std::chrono::duration<double>(t2 - t1).count();
        disk = cache->BigSwap().BytesWritten() + cache->SmallSwap().BytesWritten() - written0;
        peak = pagedPeakRss();
    }
    benchmark::DoNotOptimize(sum);
    const double bytes = double(n) * n * 4 * double(state.iterations());
    state.counters["paint_MBps"] = bytes / paintSec / 1e6;
    state.counters["read_MBps"] = bytes / readSec / 1e6;
    state.counters["disk_MB"] = double(disk) / 1e6;
    state.counters["peak_rss_MB"] = double(peak) / 1e6;
    state.counters["budget_MB"] = double(cache->MaxBytes()) / 1e6;
}
// 16384 x 16384 four-byte pixels are 1 GiB, as much as the whole host reported to the cache. The
// count is fixed at one pass; disk and peak are overwritten per pass and so would describe only
// the last of several.
BENCHMARK(BM_PaintNoise_kr)->Arg(16384)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(KR_HAVE_GEGL)

// GEGL with 128 x 128 tiles, the cache size our budget has, uncompressed swap
// in the same folder (noise does not compress).
void pagedGeglInit(int64_t cacheBytes)
{
    // gegl_init runs once, but the settings below are applied on every call, because the seeding
    // benchmarks ask for a 450 MiB cache and the painting one for the budget of our cache.
    static bool started = false;
    if (!started) {
        gegl_init(nullptr, nullptr);
        started = true;
    }
    // g_object_set is variadic: the cast passes the cache size in the 64-bit type the property
    // reads, and the closing nullptr ends the list.
    g_object_set(gegl_config(), "tile-cache-size", guint64(cacheBytes), "swap", pagedSwapDir().c_str(),
                 "tile-width", 128, "tile-height", 128, "swap-compression", "none", nullptr);
}

GeglBuffer* pagedGeglNoise(int n, const Babl* fmt)
{
    GeglBuffer* buf = gegl_buffer_new(GEGL_RECTANGLE(0, 0, n, n), fmt);
    // The last argument is the row stride, 128 * 4 = 512 bytes. Buffer and noise use the same
    // format, so no colour conversion enters the time.
    for (int ty = 0; ty < n / 128; ++ty)
        for (int tx = 0; tx < n / 128; ++tx)
            gegl_buffer_set(buf, GEGL_RECTANGLE(tx * 128, ty * 128, 128, 128), 0, fmt, pagedNoiseTile(tx, ty),
                            128 * 4);
    return buf;
}

void BM_Seed_gegl(benchmark::State& state)
{
    pagedGeglInit(int64_t(450) << 20);
    const int n = int(state.range(0));
    const Babl* fmt = babl_format("R'G'B'A u8");
    GeglBuffer* source = pagedGeglNoise(n, fmt);
    for (auto _ : state) {
        GeglBuffer* copy = gegl_buffer_dup(source);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        g_object_unref(copy);
        state.ResumeTiming();
    }
    g_object_unref(source);
}
BENCHMARK(BM_Seed_gegl)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeedFirstWrites_gegl(benchmark::State& state)
{
    pagedGeglInit(int64_t(450) << 20);
    const int n = int(state.range(0));
    const Babl* fmt = babl_format("R'G'B'A u8");
    GeglBuffer* source = pagedGeglNoise(n, fmt);
    // On a little-endian machine the bytes in memory are ff 00 00 ff, opaque red in R, G, B, A
    // order. It is the value the paged-image benchmark writes.
    const uint32_t red = 0xff0000ffu;
    uint32_t got = 0;
    for (auto _ : state) {
        GeglBuffer* copy = gegl_buffer_dup(source);
        for (int y = 0; y < n; y += 128)
            for (int x = 0; x < n; x += 128)
                gegl_buffer_set(copy, GEGL_RECTANGLE(x + 5, y + 5, 1, 1), 0, fmt, &red, 4);
        gegl_buffer_get(copy, GEGL_RECTANGLE(5, 5, 1, 1), 1.0, fmt, &got, 4, GEGL_ABYSS_NONE);
        benchmark::DoNotOptimize(got);
        state.PauseTiming();
        g_object_unref(copy);
        state.ResumeTiming();
    }
    g_object_unref(source);
    state.SetItemsProcessed(int64_t(state.iterations()) * (n / 128) * (n / 128));
}
BENCHMARK(BM_SeedFirstWrites_gegl)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintNoise_gegl(benchmark::State& state)
{
    pagedSetHost(int64_t(1) << 30);
    // Read after pagedSetHost, so that GEGL gets exactly the limit the paged images have on the
    // same 1 GiB host.
    const int64_t budget = SmartImageCache::GetInstance()->MaxBytes();
    pagedGeglInit(budget);
    const int n = int(state.range(0));
    const Babl* fmt = babl_format("R'G'B'A u8");
    std::vector<uint32_t> back(128 * 128);
    double paintSec = 0, readSec = 0;
    int64_t disk = 0, peak = 0;
    uint64_t sum = 0;
    for (auto _ : state) {
        pagedResetPeak();
        GeglBuffer* buf = gegl_buffer_new(GEGL_RECTANGLE(0, 0, n, n), fmt);
        const auto t0 = std::chrono::steady_clock::now();
        for (int ty = 0; ty < n / 128; ++ty)
            for (int tx = 0; tx < n / 128; ++tx)
                gegl_buffer_set(buf, GEGL_RECTANGLE(tx * 128, ty * 128, 128, 128), 0, fmt, pagedNoiseTile(tx, ty),
                                128 * 4);
        const auto t1 = std::chrono::steady_clock::now();
        for (int ty = 0; ty < n / 128; ++ty)
            for (int tx = 0; tx < n / 128; ++tx) {
                gegl_buffer_get(buf, GEGL_RECTANGLE(tx * 128, ty * 128, 128, 128), 1.0, fmt, back.data(), 128 * 4,
                                GEGL_ABYSS_NONE);
                sum += back[size_t(tx) & 127];
            }
        const auto t2 = std::chrono::steady_clock::now();
        paintSec += std::chrono::duration<double>(t1 - t0).count();
        readSec += std::chrono::duration<double>(t2 - t1).count();
        // Taken while buf still exists, before its swap space can be given back. This is space
        // allocated in the folder, whereas the paged-image run reports bytes written.
        disk = pagedDirBytes(pagedSwapDir());
        peak = pagedPeakRss();
        g_object_unref(buf);
    }
    benchmark::DoNotOptimize(sum);
    const double bytes = double(n) * n * 4 * double(state.iterations());
    state.counters["paint_MBps"] = bytes / paintSec / 1e6;
    state.counters["read_MBps"] = bytes / readSec / 1e6;
    state.counters["disk_MB"] = double(disk) / 1e6;
    state.counters["peak_rss_MB"] = double(peak) / 1e6;
    state.counters["budget_MB"] = double(budget) / 1e6;
}
BENCHMARK(BM_PaintNoise_gegl)->Arg(16384)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

// --- scan-line fill --------------------------------------------------------------------------

// A star-shaped closed outline of n segments inside a 512 x 512 tile.
std::vector<std::pair<float, float>> pagedOutline(int n)
{
    std::vector<std::pair<float, float>> pts;
    uint32_t s = 12345;
    for (int i = 0; i < n; ++i) {
        // The generator wraps at 2^32. s >> 8 leaves 24 bits, which a float holds exactly, so the
        // quotient lies in [0, 1) and r in about 60 to 240. Around the centre (256.3, 256.7) the
        // points stay between about 16 and 497, inside the tile.
        s = s * 1664525u + 1013904223u;
        const float r = 60.0f + 180.0f * float(s >> 8) / 16777216.0f;
        const float a = 6.2831853f * float(i) / float(n);
        pts.push_back({256.3f + r * std::cos(a), 256.7f + r * std::sin(a)});
    }
    return pts;
}

void BM_ScanFill_kr(benchmark::State& state)
{
    pagedSetHost(int64_t(16) << 30);
    const auto pts = pagedOutline(int(state.range(0)));
    std::vector<LineSeg> segs;
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        // The modulo closes the outline: with 200 points, segment 199 runs from point 199 back to
        // point 0. A segment is stored as its start and the step to its end, not as two points.
        const auto& b = pts[(i + 1) % pts.size()];
        segs.push_back(LineSeg{a.first, a.second, b.first - a.first, b.second - a.second});
    }
    for (auto _ : state) {
        // The mask is a new image on every pass, so making and releasing it is part of the time.
        kr::TempReference<ilSmartImage> mask = ScanLineFilling(segs.data(), int(segs.size()), ilTile(0, 0, 512, 512));
        benchmark::DoNotOptimize(mask.get());
    }
}
BENCHMARK(BM_ScanFill_kr)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);

#if defined(KR_HAVE_CAIRO)
// cairo's even-odd fill into an A8 surface made once and cleared per fill.
void BM_ScanFill_cairo(benchmark::State& state)
{
    const auto pts = pagedOutline(int(state.range(0)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 512, 512);
    cairo_t* cr = cairo_create(s);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        // CLEAR wipes the last mask, and OVER must be set again before the fill or the fill would
        // erase too. cairo_fill also drops the path, so each pass builds the outline anew.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_move_to(cr, pts[0].first, pts[0].second);
        for (size_t i = 1; i < pts.size(); ++i)
            cairo_line_to(cr, pts[i].first, pts[i].second);
        cairo_close_path(cr);
        cairo_fill(cr);
        // cairo asks for a flush before the surface's memory is read directly.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_ScanFill_cairo)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
