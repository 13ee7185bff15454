// Dabs into a 4096^2 paged image beside libmypaint's draw_dab on its fixed
// tiled surface (the same dabs: radius, hardness 0.8, aspect 1.5, turned by
// 30 degrees, half opacity), the stamp cache's reuse over a pressure stroke,
// and the replay of a recorded 30-second stroke.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/Observer.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/BrushEngine/StampImpl.h"
#include "RasterEngine/BrushEngine/StampStroke.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#if defined(KR_HAVE_MYPAINT)
#if defined(KR_HAVE_OPENMP)
#include <omp.h>
#endif
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
}
#endif

namespace {

// The scattered centres run from about 200 to 3800, so even the largest dab, radius 128, stays
// inside the image.
constexpr int kBrushBenchSide = 4096;
// Both centre lists must hold this many pairs: the benchmarks walk the whole list but report this
// count as the items of a pass.
constexpr int kBrushBenchDabs = 256;

// The same dab centres for both sides, spread over the image.
const std::vector<float>& brushBenchCentres()
{
    // Built on the first call and shared from then on. The seed is fixed, so runs are comparable,
    // and it must not be zero: a xorshift generator started at zero stays there.
    static const std::vector<float> v = [] {
        std::vector<float> c;
        uint32_t s = 0x2545f491u;
        for (int i = 0; i < kBrushBenchDabs; ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // The random part is a whole number, so x always ends near .37 and y near .61. The
            // scattered dabs therefore share almost one sub-pixel offset, while those along the
            // pen path do not.
            c.push_back(200.0f + float(s % 3600u) + 0.37f);
            c.push_back(200.0f + float((s >> 12) % 3600u) + 0.61f);
        }
        return c;
    }();
    return v;
}

// Centres along a pen path instead: consecutive dabs 1.5 px apart (a
// stroke's spacing at radius 4), so they mostly share pages.
const std::vector<float>& brushBenchStrokeCentres()
{
    // The heading turns 0.02 radians per dab, so the path bends along a circle of about 1.5 / 0.02
    // = 75 px radius. 256 dabs make 384 px of path, a little short of one full turn.
    static const std::vector<float> v = [] {
        std::vector<float> c;
        float x = 1000.37f, y = 1000.61f;
        for (int i = 0; i < kBrushBenchDabs; ++i) {
            const float a = 0.02f * float(i);
            x += 1.5f * std::cos(a);
            y += 1.5f * std::sin(a);
            c.push_back(x);
            c.push_back(y);
        }
        return c;
    }();
    return v;
}

// Area of the dab's ellipse, with half axes radius and radius / 1.5: radius 4 gives about 33.5 px.
// It is a nominal figure, not a count of touched pixels, and both sides use it so that their
// covered_px rates compare.
double brushBenchCoveredPerDab(float radius) { return 3.14159265 * radius * radius / 1.5; }

// A cleared four-channel image bounded to the bench size, a painter on it and the stamp it draws
// with. A benchmark makes its own, so neither pixels nor stamp settings carry over from another
// one.
struct BrushBenchPainter {
    kr::TempReference<ilSmartImage> image;
    kr::Reference<PaintOps> painter;
    kr::Reference<Stamp> stamp;

    explicit BrushBenchPainter(float radius)
    {
        const uint32_t clear = 0;
        image = new ilSmartImage(ilPixel(ilTypeUChar, 4, &clear));
        image->SetForcedBounds(ilTile(0, 0, 0, kBrushBenchSide, kBrushBenchSide, 1));
        image->EnableForcedBounds(1);
        painter = new PaintOps(kr::TempReference<ilImage>(image.get()), 1);
        // Source plus destination times one minus source alpha: the usual "over" blend for
        // premultiplied colour.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        stamp = new Stamp;
        stamp->setMaxRadius(radius);
        stamp->set_radius(radius);
        // Squish is the inverse of the aspect ratio given to draw_dab: 1 / 1.5 here stands against
        // 1.5 there.
        stamp->set_squish(1.0f / 1.5f);
        stamp->set_angle(30);
        stamp->set_opacity(0.5f);
        stamp->set_color(0.8f, 0.3f, 0.1f, 1);
        stamp->set_profile(kr::Reference<GenericFunction>(new SolidProfile(0.8f, false)));
        painter->set_stamp(stamp);
    }
};

// The timed body for both centre lists. The list holds x and y in turn, so it is first repacked
// into positions, outside the timing.
void brushBenchDabsKr(benchmark::State& state, const std::vector<float>& c)
{
    const float radius = float(state.range(0));
    BrushBenchPainter p(radius);
    std::vector<ilXYobj> pts;
    for (size_t i = 0; i < c.size(); i += 2)
        pts.push_back(ilXYobj{c[i], c[i + 1]});
    // Warm: pages realised and the dab rendered once.
    p.painter->draw_stamps(pts.data(), int(pts.size()), nullptr);
    for (auto _ : state) {
        // Opening and closing the operation is timed along with the dabs, as begin_atomic and
        // end_atomic are on the libmypaint side.
        p.painter->BeginOperation();
        benchmark::DoNotOptimize(p.painter->draw_stamps(pts.data(), int(pts.size()), nullptr));
        p.painter->EndOperation();
        // The damage is reset between passes with the clock stopped, so its cost stays out of the
        // figure.
        state.PauseTiming();
        p.painter->resetDamagedTile();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBrushBenchDabs);
    // As a rate, the total is divided by the elapsed time, which gives covered pixels per second.
    state.counters["covered_px"] = benchmark::Counter(
        double(state.iterations()) * kBrushBenchDabs * brushBenchCoveredPerDab(radius), benchmark::Counter::kIsRate);
}
void BM_Dabs_kr(benchmark::State& state)
{
    brushBenchDabsKr(state, brushBenchCentres());
}
// The arguments are dab radii, read back through state.range(0).
BENCHMARK(BM_Dabs_kr)->Arg(4)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
void BM_DabsStroke_kr(benchmark::State& state)
{
    brushBenchDabsKr(state, brushBenchStrokeCentres());
}
// Radius 4 alone, because the path's 1.5 px spacing was laid out for that radius.
BENCHMARK(BM_DabsStroke_kr)->Arg(4)->Unit(benchmark::kMicrosecond);

// The steps of one dab apart, 256 dabs a pass at the scattered centres (or
// along the stroke, arg 1), to show what each costs of a whole dab of
// radius 4 (a 9 x 9 box here): the stamp-cache lookup with the caller's
// memo, the sub-pixel shift of the coverage, locking and unlocking the
// target page, the coverage blend of the box and the damage record.
constexpr int kDabStepSide = 9;

const std::vector<float>& brushBenchStepCentres(int64_t stroke)
{
    return stroke ? brushBenchStrokeCentres() : brushBenchCentres();
}

void BM_DabStep_CacheLookup_kr(benchmark::State& state)
{
    BrushBenchPainter p(4);
    // The memo outlives the loop, so each lookup gets the one the previous lookup used.
    StampCacheMemo memo;
    StampImplCache* cache = StampImplCache::instance();
    const std::vector<float>& c = brushBenchCentres();
    for (auto _ : state)
        for (size_t i = 0; i < c.size(); i += 2) {
            // The offsets are about 0.37 and exactly 0.5 for every dab, so this times repeated
            // lookups of nearly one position, not the rendering of new stamps. The use object ends
            // with the loop body, so letting go of the image is timed too.
            StampImageUse use = cache->get_stamp_image(p.stamp, c[i] - std::floor(c[i]), 0.5f, &memo);
            benchmark::DoNotOptimize(use.get());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBrushBenchDabs);
}
BENCHMARK(BM_DabStep_CacheLookup_kr)->Unit(benchmark::kMicrosecond);

void BM_DabStep_Shift_kr(benchmark::State& state)
{
    const int w = kDabStepSide, h = kDabStepSide;
    // The source has one extra row and column, left at zero above and to the left of the 9 x 9
    // box: 10 x 10 bytes in, 81 out.
    std::vector<uint8_t> pad(size_t(w + 1) * (h + 1), 0), out(size_t(w) * h);
    // A pyramid of coverage: 255 at the middle (5, 5), 20 less per pixel of distance along either
    // axis. The corners get 255 - 80 - 80 = 95, so no value drops below zero before the cast.
    for (int j = 1; j <= h; ++j)
        for (int i = 1; i <= w; ++i)
            pad[size_t(j) * (w + 1) + size_t(i)] = uint8_t(255 - 20 * std::abs(i - 5) - 20 * std::abs(j - 5));
    // The same kind of weights in two scales: the first four add up to 256, the second four to
    // 65535. Keep those sums when changing a weight.
    const uint32_t w8[4] = {40, 60, 70, 86}, w16[4] = {10000, 15000, 18000, 22535};
    for (auto _ : state)
        for (int d = 0; d < kBrushBenchDabs; ++d) {
            stampShiftCoverage(pad.data(), w, h, w16, w8, out.data());
            // Makes the compiler treat the output as read. Without it, repeated shifts of the same
            // input could be dropped.
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBrushBenchDabs);
}
BENCHMARK(BM_DabStep_Shift_kr)->Unit(benchmark::kMicrosecond);

void BM_DabStep_PageLock_kr(benchmark::State& state)
{
    BrushBenchPainter p(4);
    BlendState st;
    ilImage* img = p.image.get();
    const std::vector<float>& c = brushBenchStepCentres(state.range(0));
    for (auto _ : state)
        for (size_t i = 0; i < c.size(); i += 2) {
            ilStatus status = ilStatusOk;
            // The page is looked up by the dab's centre pixel, and the unlock sits in the same
            // loop, so the figure is for the pair.
            ilPage* page = st.lock_image_page_(img, int(c[i]), int(c[i + 1]), status, 512);
            benchmark::DoNotOptimize(page);
            st.unlock_image_page_(img, page);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBrushBenchDabs);
}
BENCHMARK(BM_DabStep_PageLock_kr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DabStep_Blend_kr(benchmark::State& state)
{
    BrushBenchPainter p(4);
    BlendState st;
    ilImage* img = p.image.get();
    const std::vector<float>& c = brushBenchStepCentres(state.range(0));
    // 81 coverage bytes: every seventh is zero and the rest rise from 42 to 200, so the blend
    // meets both empty and partly covered pixels.
    std::vector<uint8_t> cov(size_t(kDabStepSide) * kDabStepSide);
    for (size_t i = 0; i < cov.size(); ++i)
        cov[i] = uint8_t(i % 7 == 0 ? 0 : 40 + i * 2);
    // The boxes' pages locked once, outside the timing.
    std::vector<ilPage*> pages;
    // These point into page memory, so the pages must stay locked until the timed loop is over.
    // Boxes that share a page lock it once per box, and the list of pages repeats it so that the
    // unlocks match.
    std::vector<uint32_t*> at;
    for (size_t i = 0; i < c.size(); i += 2) {
        // Four pixels back from the centre pixel puts it in the middle of the 9 wide box.
        const int x = int(c[i]) - 4, y = int(c[i + 1]) - 4;
        ilStatus status = ilStatusOk;
        ilPage* page = st.lock_image_page_(img, x, y, status, 512);
        pages.push_back(page);
        // The offset below treats a page as rows of 128 pixels of 32 bits, with x & 127 as the
        // column. A box starting at column 125 is moved to 118 and ends at 126.
        uint32_t* data = static_cast<uint32_t*>(page->getData());
        // Boxes stay inside their page: pushed back from its far edges.
        at.push_back(data + std::min(y & 127, 127 - kDabStepSide) * 128 + std::min(x & 127, 127 - kDabStepSide));
    }
    for (auto _ : state) {
        for (uint32_t* d : at)
            BlendState::over_masked_const_rect_32(d, 128, 0x80264c66u, cov.data(), kDabStepSide, kDabStepSide,
                                                  kDabStepSide, 77);
        benchmark::ClobberMemory();
    }
    for (ilPage* page : pages)
        st.unlock_image_page_(img, page);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBrushBenchDabs);
}
BENCHMARK(BM_DabStep_Blend_kr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DabStep_Damage_kr(benchmark::State& state)
{
    const std::vector<float>& c = brushBenchStepCentres(state.range(0));
    CheckAllDamageControl damage;
    for (auto _ : state) {
        for (size_t i = 0; i < c.size(); i += 2)
            damage.damage(ilTile(int(c[i]) - 4, int(c[i + 1]) - 4, 0, kDabStepSide, kDabStepSide, 1));
        // Reset with the clock stopped, so the timed part is the recording of 256 boxes alone.
        state.PauseTiming();
        damage.resetDamaged();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBrushBenchDabs);
}
BENCHMARK(BM_DabStep_Damage_kr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#if defined(KR_HAVE_MYPAINT)
// libmypaint at its best: one surface made once, dabs queued and then
// processed by end_atomic, which is where its pixel work happens. That step
// spreads tiles over OpenMP threads: one thread gives the per-core figure
// beside ours, the full width (wide) what a user's machine gives.
void brushBenchDabsMypaint(benchmark::State& state, const std::vector<float>& c, bool wide)
{
#if defined(KR_HAVE_OPENMP)
    // Static, so the width is read once, before the first call below changes it.
    // omp_get_max_threads returns what omp_set_num_threads last set, so reading it again after a
    // one-thread run would give 1 for the wide runs.
    static const int fullWidth = omp_get_max_threads();
    omp_set_num_threads(wide ? fullWidth : 1);
    state.counters["threads"] = wide ? fullWidth : 1;
#else
    (void)wide;
#endif
    const float radius = float(state.range(0));
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kBrushBenchSide, kBrushBenchSide);
    // The interface is another view of the same object, not a second one, so the single unref at
    // the end releases the surface.
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    auto batch = [&]() {
        mypaint_surface_begin_atomic(surface);
        // After the colour come opacity 0.5, hardness 0.8, an eraser alpha of 1 (paint, do not
        // erase), aspect 1.5 and 30 degrees. The two zeros leave alpha lock and colorize off.
        for (size_t i = 0; i < c.size(); i += 2)
            mypaint_surface_draw_dab(surface, c[i], c[i + 1], radius, 0.8f, 0.3f, 0.1f, 0.5f, 0.8f, 1.0f, 1.5f,
                                     30.0f, 0.0f, 0.0f);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
    };
    // An untimed first pass, matching the warm pass on our side.
    batch();
    for (auto _ : state)
        batch();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBrushBenchDabs);
    state.counters["covered_px"] = benchmark::Counter(
        double(state.iterations()) * kBrushBenchDabs * brushBenchCoveredPerDab(radius), benchmark::Counter::kIsRate);
    mypaint_surface_unref(surface);
}
void BM_Dabs_mypaint(benchmark::State& state)
{
    brushBenchDabsMypaint(state, brushBenchCentres(), false);
}
BENCHMARK(BM_Dabs_mypaint)->Arg(4)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
void BM_DabsStroke_mypaint(benchmark::State& state)
{
    brushBenchDabsMypaint(state, brushBenchStrokeCentres(), false);
}
BENCHMARK(BM_DabsStroke_mypaint)->Arg(4)->Unit(benchmark::kMicrosecond);
void BM_Dabs_mypaintWide(benchmark::State& state)
{
    brushBenchDabsMypaint(state, brushBenchCentres(), true);
}
// Wall time, because the work is spread over several threads and the calling thread's CPU time
// would miss most of it.
BENCHMARK(BM_Dabs_mypaintWide)->Arg(4)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_DabsStroke_mypaintWide(benchmark::State& state)
{
    brushBenchDabsMypaint(state, brushBenchStrokeCentres(), true);
}
BENCHMARK(BM_DabsStroke_mypaintWide)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

// A recorded pen stroke: samples at 200 per second with pressure.
std::vector<StrokePoint> brushBenchRecordedStroke(int samples)
{
    std::vector<StrokePoint> v;
    plantSeedRand(77);
    for (int i = 0; i < samples; ++i) {
        // t runs from 0 to just under 1 whatever the sample count, so 800 and 6000 samples trace
        // the same curve, the longer one 7.5 times as densely.
        const float t = float(i) / float(samples);
        const float x = 300 + 3400 * t + 200 * std::sin(t * 40);
        const float y = 2048 + 1500 * std::sin(t * 9) + float(strokeRand() % 5) - 2;
        // Pressure swings between 0.2 and 1.0, which makes the radius below run from 2 + 18 * 0.2
        // = 5.6 to 20. That upper end is the radius the callers give the painter.
        const float pressure = 0.2f + 0.8f * (0.5f + 0.5f * std::sin(t * 70));
        v.push_back(StrokePoint(x, y, 2 + 18 * pressure, pressure, 1, 0));
    }
    return v;
}

void brushBenchPlay(const std::vector<StrokePoint>& pts, BrushBenchPainter& p)
{
    // Replaces the turned ellipse set by the painter's constructor with a round dab, in line with
    // the squish 1 and angle 0 of the recorded points.
    p.stamp->set_squish(1);
    p.stamp->set_angle(0);
    p.painter->BeginOperation();
    {
        // The inner block destroys the stroke before EndOperation, so whatever its destructor does
        // still falls within the operation.
        StampStroke stroke(p.painter.get(), p.stamp.get(), StampStroke::Parms(),
                           kr::Reference<Interpolate2D>(new SmoothInterpolate2D(0.9f, 0.921f, 6)));
        for (const StrokePoint& s : pts) {
            stroke.add_point(s.x, s.y, s.radius, s.opacity, s.squish, s.angle);
            stroke.update();
        }
    }
    p.painter->EndOperation();
    // Not paused here, unlike in the dab benchmarks: this reset counts towards the replay's time.
    p.painter->resetDamagedTile();
}

// How often a pressure stroke finds its dab in the cache.
void BM_StampCacheHits_kr(benchmark::State& state)
{
    const std::vector<StrokePoint> pts = brushBenchRecordedStroke(800);
    double rate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Dropped before the painter is made, so the hit rate describes one stroke and not what
        // earlier iterations or benchmarks left behind.
        StampImplCache::destroy();
        BrushBenchPainter p(20);
        state.ResumeTiming();
        brushBenchPlay(pts, p);
        StampImplCache* cache = StampImplCache::instance();
        // Overwritten on each iteration, so the last one is reported. No lookups gives 0 rather
        // than a division by zero.
        rate = cache->lookups() ? double(cache->hits()) / double(cache->lookups()) : 0;
    }
    state.counters["hit_rate"] = rate;
}
BENCHMARK(BM_StampCacheHits_kr)->Unit(benchmark::kMillisecond)->Iterations(3);

// 30 seconds of pen input at 200 samples a second, replayed.
void BM_ReplayStroke30s_kr(benchmark::State& state)
{
    const std::vector<StrokePoint> pts = brushBenchRecordedStroke(6000);
    for (auto _ : state) {
        state.PauseTiming();
        // Made with the clock stopped but destroyed at the end of the loop body, after it has
        // resumed. The stamp cache is not dropped here, unlike in the hit-rate benchmark.
        BrushBenchPainter p(20);
        state.ResumeTiming();
        brushBenchPlay(pts, p);
    }
}
BENCHMARK(BM_ReplayStroke30s_kr)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

